#include "Runtime/Video/BaseVideoTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

namespace
{
std::vector<BaseVideoTexture*>& LiveVideoTextures()
{
    static std::vector<BaseVideoTexture*> textures;
    return textures;
}
}  // namespace

BaseVideoTexture::BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
    LiveVideoTextures().push_back(this);
}

BaseVideoTexture::~BaseVideoTexture()
{
    auto& live = LiveVideoTextures();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    BaseVideoTexture::ReleaseDeviceResources();
}

VideoPixelOrder BaseVideoTexture::DevicePixelOrder()
{
    return gGraphicsCaps.textureFormats[kTexFormatBGRA32] ? VideoPixelOrder::BGRA : VideoPixelOrder::RGBA;
}

bool BaseVideoTexture::ReleaseDeviceResources()
{
    UnloadFromGfxDevice(true);
    return Texture::ReleaseDeviceResources();
}

void BaseVideoTexture::UnloadFromGfxDevice(bool)
{
    if (m_Uploaded && m_TextureID != 0 && IsGfxDevice())
        GetGfxDevice().DeleteTexture(TextureID(m_TextureID));
    m_Uploaded = false;
}

void BaseVideoTexture::UploadToGfxDevice()
{
    if (m_Width > 0 && m_Height > 0)
        UploadFrame(true);
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if (width == m_Width && height == m_Height && !m_Frame.empty())
        return;
    m_Width = std::max(0, width);
    m_Height = std::max(0, height);
    m_Frame.assign(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height) * 4, 0);
    UpdateTexelSize();
}

void BaseVideoTexture::SetFrame(const uint8_t* pixels)
{
    if (pixels == nullptr || m_Frame.empty())
        return;
    std::memcpy(m_Frame.data(), pixels, m_Frame.size());
    UploadFrame(!m_Uploaded || m_UploadedWidth != m_Width || m_UploadedHeight != m_Height);
}

void BaseVideoTexture::UploadFrame(bool whole)
{
    if (m_TextureID == 0 || !IsGfxDevice() || m_Frame.empty())
        return;
    m_UploadFormat = DevicePixelOrder() == VideoPixelOrder::BGRA ? kTexFormatBGRA32 : kTexFormatRGBA32;
    GfxDevice& device = GetGfxDevice();
    const int size = static_cast<int>(m_Frame.size());
    if (whole)
    {
        device.UploadTexture2D(TextureID(m_TextureID), 2, m_Frame.data(), size, m_Width, m_Height, m_UploadFormat, 1, 0, 0, 0, 0);
        m_Uploaded = true;
        m_UploadedWidth = m_Width;
        m_UploadedHeight = m_Height;
        ApplySettings();
    }
    else
        device.UploadTextureSubData2D(TextureID(m_TextureID), m_Frame.data(), size, 0, 0, 0, m_Width, m_Height, m_UploadFormat, 0);
    ++m_UploadCount;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    // A texture's update may not add or remove textures; a copy keeps the walk safe all the same.
    const std::vector<BaseVideoTexture*> live = LiveVideoTextures();
    for (BaseVideoTexture* texture : live)
    {
        texture->m_DidUpdateThisFrame = false;
        if (texture->IsPlaying())
            texture->Update();
    }
}

void BaseVideoTexture::PauseVideoTextures()
{
    const std::vector<BaseVideoTexture*> live = LiveVideoTextures();
    for (BaseVideoTexture* texture : live)
        if (texture->m_IsPlaying)
            texture->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    const std::vector<BaseVideoTexture*> live = LiveVideoTextures();
    for (BaseVideoTexture* texture : live)
        texture->Stop();
}

int BaseVideoTexture::CountVideoTextures() { return static_cast<int>(LiveVideoTextures().size()); }

void BaseVideoTexture::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Texture::kClassID) == nullptr)
        Texture::RegisterClass();
    Object::RegisterClassInfo(kClassID, Texture::kClassID, kClassName, sizeof(BaseVideoTexture), nullptr, true);
}

void BaseVideoTexture::RegisterClassID() { RegisterClassCallbacks(kClassID, &BaseVideoTexture::RegisterClass, nullptr, nullptr, nullptr); }
