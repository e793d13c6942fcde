/*
 * Makes a small set of device textures, keeps their ids in file statics and points the device's
 * built-in texture slots at them. InitBuiltinTextures first hands the shader runtime a table of
 * calls that forward to Texture, then, if there is a device, creates the textures and binds the
 * slots; the getters only read the stored ids. CleanupBuiltinTextures takes the table back, clears
 * the slots, deletes the textures and zeroes the ids. s_Made keeps a second set from being made
 * before a cleanup.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr int kDimensionCount = 6; // 0 none .. 5 any
constexpr uint8_t kDefaultTexelByte = 128;
constexpr int kDefault2DSize = 16;
constexpr int kBytesPerTexel = 4; // RGBA32

// Covers the textures only, not the registered calls, so an Init without a device leaves it false
// and a later Init can still make them.
bool s_Made = false;
// Indexed by dimension, 0 meaning no texture. The entry for "any" repeats the 2D id and owns
// nothing.
int32_t s_DefaultTextureIDs[kDimensionCount] = {};

// The solid 2D textures the device's built-in texture properties name ("white", "black", "bump"
// ...), so that a texture property whose default is one of them samples that colour while no
// texture is assigned. "gray"/"grey" share the mid-grey default texture.
enum SolidTexture
{
    // The values index both kSolidTexels and s_SolidTextureIDs, so a new colour needs its row at
    // the same position, before kSolidCount.
    kSolidWhite,
    kSolidBlack,
    kSolidRed,
    kSolidBump,
    kSolidCount
};
constexpr uint8_t kSolidTexels[kSolidCount][4] = {{255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}, {128, 128, 255, 128}};
constexpr int kSolidSize = 4;
int32_t s_SolidTextureIDs[kSolidCount] = {};
int32_t s_AttenuationTextureID = 0;
int32_t s_FalloffTextureID = 0;

// The sampling settings of a built-in texture: bilinear without anisotropy, no mip maps.
void ApplyBuiltinSettings(TextureID texture, int dimension, int wrapMode)
{
    // Only anisotropy and wrap mode are set here; the filter stays as GLTextureSettings constructs
    // it. Callers pass wrap mode 0 to repeat and 1 to clamp.
    GLTextureSettings settings;
    settings.m_Aniso = 0;
    settings.m_WrapMode = wrapMode;
    settings.Apply(texture.m_ID, dimension, false, 0);
}

int32_t MakeDefault2D(GfxDevice& device, bool upload)
{
    // The id is created and given its settings even when upload is false; the other Make functions
    // do the same.
    const TextureID texture = device.CreateTextureID();
    uint8_t texels[kDefault2DSize * kDefault2DSize * kBytesPerTexel];
    std::memset(texels, kDefaultTexelByte, sizeof(texels));
    if (upload)
        device.UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), kDefault2DSize, kDefault2DSize, kTexFormatRGBA32, 1,
                               0, 0, 0, 0);
    ApplyBuiltinSettings(texture, kTexDim2D, 0);
    return texture.m_ID;
}

int32_t MakeDefault3D(GfxDevice& device, bool upload)
{
    const TextureID texture = device.CreateTextureID();
    uint8_t texel[kBytesPerTexel];
    std::memset(texel, kDefaultTexelByte, sizeof(texel));
    if (upload)
        device.UploadTexture3D(texture, texel, sizeof(texel), 1, 1, 1, kTexFormatRGBA32, 1, 0);
    ApplyBuiltinSettings(texture, kTexDim3D, 0);
    return texture.m_ID;
}

int32_t MakeDefaultCube(GfxDevice& device, bool upload)
{
    const TextureID texture = device.CreateTextureID();
    constexpr int kFaceBytes = kBytesPerTexel;
    // The faces lie one after another, 6 x 4 = 24 bytes in all, and the upload is given the size
    // of one face as well as the total.
    uint8_t faces[6 * kFaceBytes];
    std::memset(faces, kDefaultTexelByte, sizeof(faces));
    if (upload)
        device.UploadTextureCube(texture, faces, sizeof(faces), kFaceBytes, 1, kTexFormatRGBA32, 1, 0, 0);
    ApplyBuiltinSettings(texture, kTexDimCUBE, 1); // clamped, so that no face's edge samples another
    return texture.m_ID;
}

int32_t MakeSolid2D(GfxDevice& device, bool upload, const uint8_t texel[4])
{
    const TextureID texture = device.CreateTextureID();
    uint8_t texels[kSolidSize * kSolidSize * kBytesPerTexel];
    // The channels can differ (red is 255, 0, 0, 255), so whole texels are copied, 16 of them,
    // where the grey textures manage with a memset.
    for (int i = 0; i < kSolidSize * kSolidSize; ++i)
        std::memcpy(texels + i * kBytesPerTexel, texel, kBytesPerTexel);
    if (upload)
        device.UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), kSolidSize, kSolidSize, kTexFormatRGBA32, 1, 0, 0,
                               0, 0);
    ApplyBuiltinSettings(texture, kTexDim2D, 0);
    return texture.m_ID;
}

// The texels are one byte each, so width * height is also the byte size the caller must supply:
// 1024 for the attenuation row, 4096 for the halo square.
int32_t MakeAlpha2D(GfxDevice& device, bool upload, const uint8_t* texels, int width, int height)
{
    const TextureID texture = device.CreateTextureID();
    if (upload)
        device.UploadTexture2D(texture, kTexDim2D, texels, width * height, width, height, kTexFormatAlpha8, 1, 0, 0, 0, 0);
    // Clamped: the lookups' last texel holds for every u beyond the range.
    ApplyBuiltinSettings(texture, kTexDim2D, 1);
    return texture.m_ID;
}

int32_t MakeAttenuationTexture(GfxDevice& device, bool upload)
{
    uint8_t texels[kLightAttenuationTextureWidth];
    for (int i = 0; i < kLightAttenuationTextureWidth; ++i)
    {
        // Sampled at texel centres. Texel 0 has u = 0.5 / 1024, where the curve gives about 0.988
        // and the byte is 252; the last texel rounds to 0, so clamping gives no light beyond the
        // range.
        const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(kLightAttenuationTextureWidth);
        texels[i] = static_cast<uint8_t>(std::lround(std::clamp(LightAttenuationCurve(u), 0.0f, 1.0f) * 255.0f));
    }
    return MakeAlpha2D(device, upload, texels, kLightAttenuationTextureWidth, 1);
}

int32_t MakeFalloffTexture(GfxDevice& device, bool upload)
{
    uint8_t texels[kHaloFalloffTextureSize * kHaloFalloffTextureSize];
    for (int y = 0; y < kHaloFalloffTextureSize; ++y)
        for (int x = 0; x < kHaloFalloffTextureSize; ++x)
            texels[y * kHaloFalloffTextureSize + x] = HaloFalloffTexel(x, y);
    return MakeAlpha2D(device, upload, texels, kHaloFalloffTextureSize, kHaloFalloffTextureSize);
}

// Binds a 2D texture of size x size texels to a built-in texture property of the device.
void BindBuiltinSlot(GfxDevice& device, int slot, int32_t textureID, int size)
{
    // Edits the device's values in place. Size 16 gives texelSize (0.0625, 0.0625, 16, 16); id 0
    // puts the slot back to any dimension with (1, 1, 0, 0), whatever size is passed.
    BuiltinTextureSlot& binding = device.GetBuiltinParamValues().GetWritableTextureParam(slot);
    binding.textureID = textureID;
    binding.dimension = textureID != 0 ? kTexDim2D : BuiltinTextureSlot::kTexDimAnyValue;
    binding.texelSize[0] = textureID != 0 ? 1.0f / static_cast<float>(size) : 1.0f;
    binding.texelSize[1] = binding.texelSize[0];
    binding.texelSize[2] = textureID != 0 ? static_cast<float>(size) : 0.0f;
    binding.texelSize[3] = binding.texelSize[2];
}

struct BuiltinSlotBinding
{
    int slot;
    int solid; // a SolidTexture, or -1 for the mid-grey default texture
};
// Binding and unbinding both walk this table, so a slot added here is also cleared at cleanup.
constexpr BuiltinSlotBinding kSlotBindings[] = {
    {kShaderTexEnvWhite, kSolidWhite}, {kShaderTexEnvBlack, kSolidBlack}, {kShaderTexEnvRed, kSolidRed},
    {kShaderTexEnvGray, -1},           {kShaderTexEnvGrey, -1},           {kShaderTexEnvBump, kSolidBump},
    {kShaderTexEnvLightmap, kSolidBlack}, {kShaderTexEnvOrvelLightmap, kSolidBlack}};

void BindBuiltinSlots(GfxDevice& device, bool bind)
{
    for (const BuiltinSlotBinding& binding : kSlotBindings)
    {
        // The test for -1 comes before the lookup in s_SolidTextureIDs, which must not be indexed
        // with it.
        const int32_t id = !bind ? 0 : binding.solid < 0 ? s_DefaultTextureIDs[kTexDim2D] : s_SolidTextureIDs[binding.solid];
        BindBuiltinSlot(device, binding.slot, id, binding.solid < 0 ? kDefault2DSize : kSolidSize);
    }
}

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
// Takes a position in the user list, not the user. When a user leaves from the middle, the last
// one moves into its slot, so the caller must pass the current index.
void RemoveUser(Texture& texture, int index) { texture.RemoveTexEnvUser(index); }

// Needs static lifetime because the runtime is given its address, which cleanup later compares to
// see whether this table is still the registered one.
const Quillan::TextureCalls kTextureCalls = {&DescribeTexture, &AddUser, &RemoveUser, &GetDefaultTextureForDimension};
} // namespace

void InitBuiltinTextures()
{
    // Done before the early return, so the calls are registered without a device and again on
    // repeated calls.
    Quillan::SetTextureCalls(&kTextureCalls);
    if (s_Made || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The null device keeps no texture data: the ids and settings are enough there.
    const bool upload = device.GetRenderer() != kGfxRendererNull;
    s_DefaultTextureIDs[kTexDim2D] = MakeDefault2D(device, upload);
    s_DefaultTextureIDs[kTexDim3D] = gGraphicsCaps.textures3D ? MakeDefault3D(device, upload) : 0;
    s_DefaultTextureIDs[kTexDimCUBE] = MakeDefaultCube(device, upload);
    // Shares the 2D texture instead of making another, so the 2D one has to exist by now.
    s_DefaultTextureIDs[kTexDimAny] = s_DefaultTextureIDs[kTexDim2D];
    for (int solid = 0; solid < kSolidCount; ++solid)
        s_SolidTextureIDs[solid] = MakeSolid2D(device, upload, kSolidTexels[solid]);
    s_AttenuationTextureID = MakeAttenuationTexture(device, upload);
    s_FalloffTextureID = MakeFalloffTexture(device, upload);
    // Must follow the creation of the default and solid textures: a slot bound while its id is
    // still 0 would be reset instead.
    BindBuiltinSlots(device, true);
    s_Made = true;
}

void CleanupBuiltinTextures()
{
    // A table registered by someone else in the meantime is left in place.
    if (Quillan::GetTextureCalls() == &kTextureCalls)
        Quillan::SetTextureCalls(nullptr);
    if (!s_Made)
        return;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        // The slots let go of the ids before the textures behind them are deleted.
        BindBuiltinSlots(device, false);
        // Each texture is listed once. The "any" entry is left out because it would delete the 2D
        // texture a second time.
        const int32_t made[] = {s_DefaultTextureIDs[kTexDim2D], s_DefaultTextureIDs[kTexDim3D], s_DefaultTextureIDs[kTexDimCUBE],
                                s_SolidTextureIDs[kSolidWhite], s_SolidTextureIDs[kSolidBlack], s_SolidTextureIDs[kSolidRed],
                                s_SolidTextureIDs[kSolidBump], s_AttenuationTextureID, s_FalloffTextureID};
        for (const int32_t id : made)
        {
            const TextureID texture(id);
            if (texture.m_ID == 0)
                continue;
            device.DeleteTexture(texture);
            device.FreeTextureID(texture);
        }
    }
    // Runs without a device too, so the getters answer 0 and a later Init starts afresh.
    std::memset(s_DefaultTextureIDs, 0, sizeof(s_DefaultTextureIDs));
    std::memset(s_SolidTextureIDs, 0, sizeof(s_SolidTextureIDs));
    s_AttenuationTextureID = 0;
    s_FalloffTextureID = 0;
    s_Made = false;
}

int32_t GetDefaultTextureForDimension(int dimension)
{
    if (dimension < 0 || dimension >= kDimensionCount)
    {
        ORVEL_ERROR("GetDefaultTextureForDimension: texture dimension %d is not one of 0..5; no default texture", dimension);
        return 0;
    }
    return s_DefaultTextureIDs[dimension];
}

float LightAttenuationCurve(float d)
{
    if (d > 1.0f)
        return 0.0f;
    if (d < 0.0f)
        return 1.0f;
    // At d = 0.25 this is 1 / 7.25, about 0.138.
    const float a = 1.0f / (1.0f + 25.0f * d);
    constexpr float kFadeStart = 0.64f;
    if (d < kFadeStart)
        return a;
    // The factor is 1 at 0.64 and 0 at 1, so the curve has no step at either end. At d = 0.82 it
    // is 0.5, halving 0.0465 to 0.0233.
    return a * (1.0f - (d - kFadeStart) / (1.0f - kFadeStart));
}

int32_t GetLightAttenuationTexture() { return s_AttenuationTextureID; }

int32_t GetBuiltinFalloffTexture() { return s_FalloffTextureID; }

uint8_t HaloFalloffTexel(int x, int y)
{
    // Texel centres, measured from the texture's centre in units of half its size.
    const float half = static_cast<float>(kHaloFalloffTextureSize) * 0.5f;
    // With half = 32, x = 0 gives -0.984 and x = 32 gives 0.0156. No texel lies exactly on the
    // centre, but the four around it still round to 255.
    const float dx = (static_cast<float>(x) + 0.5f - half) / half;
    const float dy = (static_cast<float>(y) + 0.5f - half) / half;
    const float r2 = dx * dx + dy * dy;
    // Needed because the square below would grow again past the rim: corner (0, 0) has r2 of about
    // 1.94 and would get 224 instead of 0.
    if (r2 >= 1.0f)
        return 0;
    const float falloff = (1.0f - r2) * (1.0f - r2);
    return static_cast<uint8_t>(std::lround(falloff * 255.0f));
}

// The id belongs to the shared black texture, which CleanupBuiltinTextures deletes.
int32_t GetDefaultLightmapTexture() { return s_SolidTextureIDs[kSolidBlack]; }
