#include "Runtime/Textures/BuiltinTextures.h"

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

bool s_Made = false;
int32_t s_DefaultTextureIDs[kDimensionCount] = {};

// The sampling settings of a built-in texture: bilinear without anisotropy, no mip maps.
void ApplyBuiltinSettings(TextureID texture, int dimension, int wrapMode)
{
    GLTextureSettings settings;
    settings.m_Aniso = 0;
    settings.m_WrapMode = wrapMode;
    settings.Apply(texture.m_ID, dimension, false, 0);
}

int32_t MakeDefault2D(GfxDevice& device, bool upload)
{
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
    uint8_t faces[6 * kFaceBytes];
    std::memset(faces, kDefaultTexelByte, sizeof(faces));
    if (upload)
        device.UploadTextureCube(texture, faces, sizeof(faces), kFaceBytes, 1, kTexFormatRGBA32, 1, 0, 0);
    ApplyBuiltinSettings(texture, kTexDimCUBE, 1); // clamped, so that no face's edge samples another
    return texture.m_ID;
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
void RemoveUser(Texture& texture, int index) { texture.RemoveTexEnvUser(index); }

const Quillan::TextureCalls kTextureCalls = {&DescribeTexture, &AddUser, &RemoveUser, &GetDefaultTextureForDimension};
} // namespace

void InitBuiltinTextures()
{
    Quillan::SetTextureCalls(&kTextureCalls);
    if (s_Made || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The null device keeps no texture data: the ids and settings are enough there.
    const bool upload = device.GetRenderer() != kGfxRendererNull;
    s_DefaultTextureIDs[kTexDim2D] = MakeDefault2D(device, upload);
    s_DefaultTextureIDs[kTexDim3D] = gGraphicsCaps.textures3D ? MakeDefault3D(device, upload) : 0;
    s_DefaultTextureIDs[kTexDimCUBE] = MakeDefaultCube(device, upload);
    s_DefaultTextureIDs[kTexDimAny] = s_DefaultTextureIDs[kTexDim2D];
    s_Made = true;
}

void CleanupBuiltinTextures()
{
    if (Quillan::GetTextureCalls() == &kTextureCalls)
        Quillan::SetTextureCalls(nullptr);
    if (!s_Made)
        return;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        for (const int dimension : {kTexDim2D, kTexDim3D, kTexDimCUBE})
        {
            const TextureID texture(s_DefaultTextureIDs[dimension]);
            if (texture.m_ID == 0)
                continue;
            device.DeleteTexture(texture);
            device.FreeTextureID(texture);
        }
    }
    std::memset(s_DefaultTextureIDs, 0, sizeof(s_DefaultTextureIDs));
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
