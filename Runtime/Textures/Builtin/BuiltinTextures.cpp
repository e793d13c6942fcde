/*
 * Makes the engine's small built-in textures in code, keeps them by instance id and binds them to
 * the shader's built-in texture slots. InitBuiltinTextures installs the texture callbacks for
 * Quillan and, once a graphics device exists, runs MakeAll and then SetBuiltinTextureParams. Every
 * later use goes through Resolve, which looks the id up again, so a texture destroyed elsewhere
 * gives null or texture id 0 rather than a stale pointer. CleanupBuiltinTextures undoes all of
 * this and allows another init. The functions at the end compute single texels or curve values and
 * touch no shared state, apart from the random generator, which advances its own.
 */
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/FilledTexture2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
constexpr int kDimensionCount = 6; // 0 none .. 5 any
// Written to all four channels of the default 2D, volume and cube textures, which gives a mid grey
// with half alpha.
constexpr uint8_t kDefaultTexelByte = 128;
constexpr int kDefault2DSize = 16;
constexpr int kSolidSize = 4;
// Must not exceed 256: the ramp writes x itself as the byte, so column 0 is 0 and column 255 is
// 255, and a wider ramp would wrap back to 0.
constexpr int kRampWidth = 256;
constexpr int kRampHeight = 2;
constexpr int kRandomRotationSize = 16;
constexpr int kDitherSize = 4;
// Must stay even, because DitherMaskTexel builds the upper half of the slices as the mirror of the
// lower half.
constexpr int kDitherSlices = 16;
constexpr float kPi = 3.14159265358979323846f;

// The built-in textures, by instance id: one destroyed elsewhere (the engine's shut-down deletes
// every live object) simply resolves to nothing.
enum BuiltinTexture
{
    kBuiltinWhite,
    kBuiltinBlack,
    kBuiltinRed,
    kBuiltinGray,
    kBuiltinBump,
    kBuiltinGrayscaleRamp,
    kBuiltinFalloff,
    kBuiltinAttenuation,
    kBuiltinRandomRotation,
    kBuiltinDefault2D,
    kBuiltinDefaultVolume,
    kBuiltinDefaultCube,
    kBuiltinDitherMask,
    kBuiltinCount
};

// True from a finished MakeAll until cleanup. It says that making was attempted, not that each
// texture exists: one that failed has id 0 and is not tried again before a cleanup.
bool s_Made = false;
int s_InstanceIDs[kBuiltinCount] = {};

// Null when the texture was not made (id 0), when its object is gone, or when the id belongs to
// something that is not a Texture. Callers must handle null each time and should not hold the
// pointer for long.
Texture* Resolve(BuiltinTexture which)
{
    const int id = s_InstanceIDs[which];
    if (id == 0)
        return nullptr;
    return dynamic_cast<Texture*>(Object::IDToPointer(id));
}

Texture2D* Resolve2D(BuiltinTexture which) { return dynamic_cast<Texture2D*>(Resolve(which)); }

int32_t TextureIDOf(BuiltinTexture which)
{
    const Texture* texture = Resolve(which);
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// Tells whether pixel uploads are worth making. The device test comes first because GetGfxDevice
// may only be asked once a device exists; the null renderer counts as not keeping data.
bool DeviceKeepsTextureData() { return IsGfxDevice() && GetGfxDevice().GetRenderer() != kGfxRendererNull; }

// Clamped sampling, sent to the device.
void ClampAndApply(Texture& texture)
{
    texture.GetSettings().m_WrapMode = 1;
    texture.ApplySettings();
}

// Overwrites the old id without destroying its texture, so MakeAll must not run again before
// CleanupBuiltinTextures has released the earlier set.
void Remember(BuiltinTexture which, Object* texture) { s_InstanceIDs[which] = texture != nullptr ? texture->GetInstanceID() : 0; }

// The fill captures the pointer, not the four bytes, so the caller's array must outlive the call.
// The texel is in R, G, B, A order.
Texture2D* MakeSolid(const uint8_t texel[4], bool mipMaps)
{
    return CreateFilledTexture2D<uint8_t>(kSolidSize, kSolidSize, kTexFormatRGBA32, mipMaps,
                                          [texel](uint8_t* pixel, int, int, int, int) { std::memcpy(pixel, texel, 4); });
}

// Bakes LightAttenuationCurve into a one-row texture, with 16 bits where the device supports them
// because the tail of the curve is so dark: at d = 0.64 the value is 1/17, which is step 3855 of
// 65535 but only step 15 of 255.
Texture2D* MakeAttenuation()
{
    const bool sixteenBits = gGraphicsCaps.textureFormats[kTexFormatAlphaLum16];
    const auto value = [](int x, int width) {
        // Divides by the width, not width - 1, so texel 0 holds d = 0 and the last texel stops one
        // step short of d = 1.
        return std::clamp(LightAttenuationCurve(static_cast<float>(x) / static_cast<float>(width)), 0.0f, 1.0f);
    };
    Texture2D* texture =
        sixteenBits ? CreateFilledTexture2D<uint16_t>(kLightAttenuationTextureWidth, 1, kTexFormatAlphaLum16, false,
                                                      [&](uint16_t* pixel, int x, int, int width, int) {
                                                          *pixel = static_cast<uint16_t>(value(x, width) * 65535.0f + 0.5f);
                                                      })
                    : CreateFilledTexture2D<uint8_t>(kLightAttenuationTextureWidth, 1, kTexFormatAlpha8, false,
                                                     [&](uint8_t* pixel, int x, int, int width, int) {
                                                         *pixel = static_cast<uint8_t>(value(x, width) * 255.0f + 0.5f);
                                                     });
    // Without clamping, a lookup past the dark end would wrap round to the bright texel at d = 0.
    if (texture != nullptr)
        ClampAndApply(*texture);
    return texture;
}

// Creates an object of the engine class and takes it through the start-up steps by hand: instance
// id, Reset, awake, then the flags that hide it and keep it from being saved. The texture has no
// pixels yet; the caller has to call InitTexture and destroy the object if that fails.
template <class T>
T* ProduceHidden()
{
    // The engine's own class, whatever a program registered under its class id.
    Object* object = ProduceObjectOfClass<T>(kMemBaseObject, kCreationModeMainThread);
    if (object == nullptr)
        return nullptr;
    Object::AllocateAndAssignInstanceID(object);
    auto* texture = static_cast<T*>(object);
    texture->Reset();
    texture->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    texture->SetHideFlags(kHideFlagsHideAndDontSave);
    return texture;
}

// Makes a volume without mip maps and calls fill once per voxel with its address, position and the
// volume's size. Only the CPU-side data is written here; the caller sends it with UploadVolume,
// after changing settings if it needs to.
template <class Fill>
Texture3D* MakeVolume(int width, int height, int depth, int format, Fill&& fill)
{
    Texture3D* texture = ProduceHidden<Texture3D>();
    if (texture == nullptr)
        return nullptr;
    if (!texture->InitTexture(width, height, depth, format, false))
    {
        // The object already has an instance id, so it must be destroyed through Object rather
        // than just dropped.
        Object::DestroySingleObject(texture);
        return nullptr;
    }
    uint8_t* data = texture->GetImageData();
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    // Voxels lie x first, then y, then z. In a 4 × 4 × 16 volume of one byte per voxel, (1, 2, 3)
    // is at (3 * 4 + 2) * 4 + 1 = 57.
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                fill(data + ((static_cast<size_t>(z) * height + y) * width + x) * bytesPerPixel, x, y, z, width, height, depth);
    return texture;
}

void UploadVolume(Texture3D& texture)
{
    if (DeviceKeepsTextureData())
        texture.UploadTexture(false);
    else
        texture.ApplySettings();
}

// The faces in the device's order (+X, -X, +Y, -Y, +Z, -Z): the direction of a face's pixel
// centre (u, v in -1..1, v up) is major axis × sign plus u × the u axis plus v × the v axis.
struct CubeFaceAxes
{
    float major[3], u[3], v[3];
};
constexpr CubeFaceAxes kCubeFaces[Cubemap::kFaceCount] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
};

// Makes a square-faced cube map and calls fill for each pixel with its address and its direction
// from the centre. Unlike MakeVolume it also uploads the pixels and applies clamped sampling, so
// the result is ready to use.
template <class Fill>
Cubemap* MakeCube(int size, int format, Fill&& fill)
{
    Cubemap* cube = ProduceHidden<Cubemap>();
    if (cube == nullptr)
        return nullptr;
    if (!cube->InitTexture(size, size, format, 0, Cubemap::kFaceCount))
    {
        Object::DestroySingleObject(cube);
        return nullptr;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
    {
        uint8_t* data = cube->GetFaceData(face);
        const CubeFaceAxes& axes = kCubeFaces[face];
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                // Pixel centres are mapped to -1..1: size 1 gives u = v = 0, exactly the major
                // axis, and size 2 gives -0.5 and 0.5. For size 2, pixel (0, 0) of the +X face
                // gets direction (1, 0.5, 0.5). The direction is not normalised.
                const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
                const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
                float direction[3];
                for (int i = 0; i < 3; ++i)
                    direction[i] = axes.major[i] + u * axes.u[i] + v * axes.v[i];
                fill(data + (static_cast<size_t>(y) * size + x) * bytesPerPixel, direction[0], direction[1], direction[2]);
            }
    }
    if (DeviceKeepsTextureData())
        cube->UpdateImageDataDontTouchMipmap();
    ClampAndApply(*cube);
    return cube;
}

// Makes and remembers every texture, needing a device and its caps. A failed creation is
// remembered as id 0 and the rest still go ahead.
void MakeAll()
{
    const uint8_t white[4] = {255, 255, 255, 255};
    // Alpha is 0 here and in red, so only white is fully opaque among these solid colours.
    const uint8_t black[4] = {0, 0, 0, 0};
    const uint8_t red[4] = {255, 0, 0, 0};
    const uint8_t gray[4] = {127, 127, 127, 127};
    // In the usual encoding of c * 2 - 1 this is a normal pointing straight out along z: 127
    // decodes to about 0 and 255 to 1.
    const uint8_t bump[4] = {127, 127, 255, 127};
    Remember(kBuiltinWhite, MakeSolid(white, false));
    Remember(kBuiltinBlack, MakeSolid(black, false));
    Remember(kBuiltinRed, MakeSolid(red, true));
    Remember(kBuiltinGray, MakeSolid(gray, false));
    Remember(kBuiltinBump, MakeSolid(bump, false));

    Texture2D* ramp = CreateFilledTexture2D<uint8_t>(kRampWidth, kRampHeight, kTexFormatRGBA32, false,
                                                     [](uint8_t* pixel, int x, int, int, int) { std::memset(pixel, x, 4); });
    if (ramp != nullptr)
        ClampAndApply(*ramp);
    Remember(kBuiltinGrayscaleRamp, ramp);

    Texture2D* falloff = CreateFilledTexture2D<uint8_t>(kHaloFalloffTextureSize, kHaloFalloffTextureSize, kTexFormatAlpha8, false,
                                                        [](uint8_t* pixel, int x, int y, int, int) { *pixel = HaloFalloffTexel(x, y); });
    if (falloff != nullptr)
        ClampAndApply(*falloff);
    Remember(kBuiltinFalloff, falloff);
    Remember(kBuiltinAttenuation, MakeAttenuation());

    // The generator starts from its seed for every making, so the texture is the same each time.
    BuiltinTextureRandom random;
    // The generator is captured by reference so that its state moves on from texel to texel; the
    // result therefore also depends on the order in which the texels are filled.
    Remember(kBuiltinRandomRotation,
             CreateFilledTexture2D<uint8_t>(kRandomRotationSize, kRandomRotationSize, kTexFormatRGBA32, false,
                                            [&random](uint8_t* pixel, int, int, int, int) { RandomRotationTexel(random.Next(), pixel); }));

    Remember(kBuiltinDefault2D,
             CreateFilledTexture2D<uint8_t>(kDefault2DSize, kDefault2DSize, kTexFormatRGBA32, false,
                                            [](uint8_t* pixel, int, int, int, int) { std::memset(pixel, kDefaultTexelByte, 4); }));
    // The trailing auto... swallows whatever position or direction arguments follow, so one fill
    // serves both MakeVolume and MakeCube. It writes four bytes and so fits only four-byte
    // formats.
    const auto fillDefault = [](uint8_t* voxel, auto...) { std::memset(voxel, kDefaultTexelByte, 4); };
    // Without 3D texture support the volume and dither ids stay 0: their lookups give nothing and
    // the dither slot is bound as empty.
    if (gGraphicsCaps.textures3D)
    {
        Texture3D* volume = MakeVolume(1, 1, 1, kTexFormatRGBA32, fillDefault);
        if (volume != nullptr)
            UploadVolume(*volume);
        Remember(kBuiltinDefaultVolume, volume);
    }
    Remember(kBuiltinDefaultCube, MakeCube(1, kTexFormatRGBA32, fillDefault));
    if (gGraphicsCaps.textures3D)
    {
        // Depth selects the dither pattern and x, y the pixel within its 4 × 4 block, numbered row
        // by row: x = 1, y = 2 is pixel 9.
        Texture3D* dither = MakeVolume(kDitherSize, kDitherSize, kDitherSlices, kTexFormatAlpha8,
                                       [](uint8_t* voxel, int x, int y, int z, int, int, int) {
                                           *voxel = DitherMaskTexel(z, y * kDitherSize + x);
                                       });
        if (dither != nullptr)
        {
            dither->GetSettings().m_Aniso = 0;
            dither->GetSettings().m_FilterMode = 0;
            dither->ApplySettings();
            UploadVolume(*dither);
        }
        Remember(kBuiltinDitherMask, dither);
    }
}

// Copies the texture's id, dimension and sizes into the device's parameters. These are values, not
// a link to the texture, so the slot must be bound again after the texture is remade or destroyed.
void BindSlot(GfxDevice& device, int slot, const Texture* texture)
{
    BuiltinTextureSlot& binding = device.GetBuiltinParamValues().GetWritableTextureParam(slot);
    if (texture == nullptr)
    {
        // An empty slot still gets a defined texel size of (1, 1, 0, 0), so nothing from the
        // previous texture is left behind.
        binding.textureID = 0;
        binding.dimension = BuiltinTextureSlot::kTexDimAnyValue;
        binding.texelSize[0] = binding.texelSize[1] = 1.0f;
        binding.texelSize[2] = binding.texelSize[3] = 0.0f;
        return;
    }
    binding.textureID = texture->GetTextureID();
    binding.dimension = texture->GetDimension();
    binding.texelSize[0] = texture->GetTexelSizeX();
    binding.texelSize[1] = texture->GetTexelSizeY();
    binding.texelSize[2] = static_cast<float>(texture->GetGLWidth());
    binding.texelSize[3] = static_cast<float>(texture->GetGLHeight());
}

struct SlotBinding
{
    int slot;
    BuiltinTexture texture;
};
// Several slots share a texture: both spellings of grey, and all the lightmap slots, which use the
// same black as GetDefaultLightmapTexture. The array has a fixed size, so a new slot needs its own
// row here: a missing row would be zero-filled and silently bind white to slot 0.
constexpr SlotBinding kSlotBindings[kShaderTexEnvCount] = {
    {kShaderTexEnvWhite, kBuiltinWhite},
    {kShaderTexEnvBlack, kBuiltinBlack},
    {kShaderTexEnvRed, kBuiltinRed},
    {kShaderTexEnvGray, kBuiltinGray},
    {kShaderTexEnvGrey, kBuiltinGray},
    {kShaderTexEnvGrayscaleRamp, kBuiltinGrayscaleRamp},
    {kShaderTexEnvGreyscaleRamp, kBuiltinGrayscaleRamp},
    {kShaderTexEnvBump, kBuiltinBump},
    {kShaderTexEnvLightmap, kBuiltinBlack},
    {kShaderTexEnvOrvelLightmap, kBuiltinBlack},
    {kShaderTexEnvOrvelLightmapInd, kBuiltinBlack},
    {kShaderTexEnvOrvelLightmapThird, kBuiltinBlack},
    {kShaderTexEnvDitherMaskLOD, kBuiltinDitherMask},
    {kShaderTexEnvRandomRotation16, kBuiltinRandomRotation},
};

void DescribeTexture(const Texture& texture, Quillan::TexEnvTextureInfo& info)
{
    info.textureID = texture.GetTextureID();
    info.dimension = texture.GetDimension();
    info.uvScale[0] = texture.GetUVScaleX();
    info.uvScale[1] = texture.GetUVScaleY();
    info.mipBias = texture.GetMipMapBias();
    info.texelSize[0] = texture.GetTexelSizeX();
    info.texelSize[1] = texture.GetTexelSizeY();
    info.deviceWidth = texture.GetGLWidth();
    info.deviceHeight = texture.GetGLHeight();
}

int AddUser(Texture& texture, Quillan::TexEnv* user) { return texture.AddTexEnvUser(user); }
void RemoveUser(Texture& texture, int index) { texture.RemoveTexEnvUser(index); }

// Cleanup compares against this table's address to tell whether the installed callbacks are still
// these.
const Quillan::TextureCalls kTextureCalls = {&DescribeTexture, &AddUser, &RemoveUser, &GetDefaultTextureIDForDimension};
} // namespace

// May be called repeatedly. The callbacks are installed even without a device, and a call made
// before the device exists leaves s_Made false, so a later call makes the textures.
void InitBuiltinTextures()
{
    Quillan::SetTextureCalls(&kTextureCalls);
    if (s_Made || !IsGfxDevice())
        return;
    MakeAll();
    // Must be set before the next call, since SetBuiltinTextureParams returns at once while it is
    // false.
    s_Made = true;
    SetBuiltinTextureParams();
}

// Writes every built-in slot again from the textures that are alive now, and does nothing before
// they are made. A texture that no longer resolves leaves its slot empty.
void SetBuiltinTextureParams()
{
    if (!s_Made || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (const SlotBinding& binding : kSlotBindings)
        BindSlot(device, binding.slot, Resolve(binding.texture));
}

void CleanupBuiltinTextures()
{
    // Callbacks that someone else has installed since are left alone.
    if (Quillan::GetTextureCalls() == &kTextureCalls)
        Quillan::SetTextureCalls(nullptr);
    if (!s_Made)
        return;
    // The slots are emptied before the textures are destroyed, so the device's parameters never
    // name a deleted texture. With the device already gone there is nothing to unbind, but the
    // objects are still destroyed.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        for (const SlotBinding& binding : kSlotBindings)
            BindSlot(device, binding.slot, nullptr);
    }
    for (int which = 0; which < kBuiltinCount; ++which)
    {
        if (Texture* texture = Resolve(static_cast<BuiltinTexture>(which)))
            Object::DestroySingleObject(texture);
        // Cleared even if the object had already gone, so that an old id cannot resolve to
        // anything later.
        s_InstanceIDs[which] = 0;
    }
    s_Made = false;
}

int32_t GetDefaultTextureIDForDimension(int dimension)
{
    if (dimension < 0 || dimension >= kDimensionCount)
    {
        ORVEL_ERROR("GetDefaultTextureIDForDimension: texture dimension %d is not one of 0..5; no default texture", dimension);
        return 0;
    }
    switch (dimension)
    {
    case 2:
    case 5:
        return TextureIDOf(kBuiltinDefault2D);
    case 3:
        return TextureIDOf(kBuiltinDefaultVolume);
    case 4:
        return TextureIDOf(kBuiltinDefaultCube);
    default:
        return 0;
    }
}

Texture2D* GetBuiltinWhiteTexture() { return Resolve2D(kBuiltinWhite); }
Texture2D* GetBuiltinBlackTexture() { return Resolve2D(kBuiltinBlack); }
Texture2D* GetLightAttenuationTexture2D() { return Resolve2D(kBuiltinAttenuation); }
Texture2D* GetBuiltinFalloffTexture2D() { return Resolve2D(kBuiltinFalloff); }
int32_t GetBuiltinBlackTextureID() { return TextureIDOf(kBuiltinBlack); }

float LightAttenuationCurve(float d)
{
    if (d > 1.0f)
        return 0.0f;
    if (d < 0.0f)
        return 1.0f;
    const float a = 1.0f / (1.0f + 25.0f * d);
    constexpr float kFadeStart = 0.64f;
    if (d < kFadeStart)
        return a;
    return a * (1.0f - (d - kFadeStart) / (1.0f - kFadeStart));
}

int32_t GetLightAttenuationTexture() { return TextureIDOf(kBuiltinAttenuation); }

int32_t GetBuiltinFalloffTexture() { return TextureIDOf(kBuiltinFalloff); }

// A round spot: one minus the squared distance from the centre texel, with the half size as unit.
// The centre is 255, halfway to the edge along an axis is 0.75, stored as 191, and column 0 and
// row 0 are 0. The min keeps the corners, where the sum exceeds 1, from going negative.
uint8_t HaloFalloffTexel(int x, int y)
{
    const int halfWidth = kHaloFalloffTextureSize / 2;
    const int halfHeight = kHaloFalloffTextureSize / 2;
    const float dx = static_cast<float>(x - halfWidth) / static_cast<float>(halfWidth);
    const float dy = static_cast<float>(y - halfHeight) / static_cast<float>(halfHeight);
    const float value = 1.0f - std::min(1.0f, dx * dx + dy * dy);
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

int32_t GetDefaultLightmapTexture() { return GetBuiltinBlackTextureID(); }

// One xorshift step over four words of state. t has to be taken from x before the words move down,
// and w is mixed last, after its old value has gone to z. A state of all zeros would yield zeros
// for ever.
uint32_t BuiltinTextureRandom::Next()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

// Stores a 2 × 2 rotation matrix as cos, -sin, sin, cos, each mapped from -1..1 to a byte, so a
// reader must expand it with c * 2 - 1. Angle 0 gives (255, 128, 128, 255).
void RandomRotationTexel(uint32_t random, uint8_t outTexel[4])
{
    // The low 23 bits divided by 2^23 give a fraction in [0, 1) that a float holds exactly, so the
    // angle covers one turn.
    const float angle = 2.0f * kPi * static_cast<float>(random & 0x7FFFFFu) * (1.0f / 8388608.0f);
    const auto toByte = [](float value) { return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    const uint8_t c = toByte(std::cos(angle) * 0.5f + 0.5f);
    const uint8_t s = toByte(std::sin(angle) * 0.5f + 0.5f);
    const uint8_t n = toByte(-std::sin(angle) * 0.5f + 0.5f);
    outTexel[0] = c;
    outTexel[1] = n;
    outTexel[2] = s;
    outTexel[3] = c;
}

// Lights more pixels of the block with each slice: none in slice 0, one in slice 1, seven in slice
// 7, nine in slice 8, all 16 in slice 15. Arguments out of range give 0.
uint8_t DitherMaskTexel(int slice, int j)
{
    // The ordered table: the order in which the pixels of a 4 × 4 block switch on.
    static constexpr int kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    if (slice < 0 || slice >= kDitherSlices || j < 0 || j >= 16)
        return 0;
    // In the lower half only the entries 0..6 can be below the slice number; the 9s never light
    // here.
    if (slice < kDitherSlices / 2)
        return kOrder[j] < slice ? 255 : 0;
    // Slice s is the exact inverse of slice 15 - s. Slice 8 has k = 7, so the seven pixels lit in
    // slice 7 are dark and the other nine are lit.
    const int k = kDitherSlices - 1 - slice;
    return kOrder[j] < k ? 0 : 255;
}
