/*
 * Holds a video picture in main memory and mirrors it into a device texture. A new size passes
 * through InitVideoMemory, which picks the layout and zeroes the frame; SetFrame then copies the
 * rows, fills the border and hands over to UploadFrame, which chooses between a whole upload and a
 * sub-image. The flag and size of the last whole upload steer that choice, so unloading makes the
 * next SetFrame upload whole. A list of live textures, kept by constructor and destructor, feeds
 * the static walks.
 */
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

// Leaves the list, then deletes the device texture. The derived part is already gone here, so the
// virtual unload inside resolves to this class's version.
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

// The argument is ignored: the device texture goes either way. The pixels stay in m_Frame, so
// UploadToGfxDevice can send them again.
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

// For 640 x 480 without non-power-of-two support the texture is 1024 x 512, the padded frame 641 x
// 481 and the UV scale 0.625 by 0.9375. A side of 512 fills its texture, so the limit leaves it no
// border; with the support no side has one.
VideoTextureLayout ComputeVideoTextureLayout(int width, int height, bool nonPowerOfTwo)
{
    VideoTextureLayout layout;
    // The upper limit of 32768 is itself a power of two, so the doubling below ends there;
    // negative sizes become 0.
    width = std::clamp(width, 0, 1 << 15);
    height = std::clamp(height, 0, 1 << 15);
    const auto side = [nonPowerOfTwo](int size) {
        int power = 1;
        while (power < size)
            power <<= 1;
        return nonPowerOfTwo ? size : power;
    };
    layout.textureWidth = side(width);
    layout.textureHeight = side(height);
    layout.paddedWidth = std::min(width + 1, layout.textureWidth);
    layout.paddedHeight = std::min(height + 1, layout.textureHeight);
    layout.uvScaleX = layout.textureWidth > 0 ? static_cast<float>(width) / static_cast<float>(layout.textureWidth) : 1.0f;
    layout.uvScaleY = layout.textureHeight > 0 ? static_cast<float>(height) / static_cast<float>(layout.textureHeight) : 1.0f;
    return layout;
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    if (width == m_Width && height == m_Height && !m_Frame.empty())
        return;
    m_Width = std::max(0, width);
    m_Height = std::max(0, height);
    m_Layout = ComputeVideoTextureLayout(m_Width, m_Height, gGraphicsCaps.npotTextures != 0);
    m_Frame.assign(static_cast<size_t>(m_Layout.paddedWidth) * static_cast<size_t>(m_Layout.paddedHeight) * 4, 0);
    UpdateTexelSize();
    SetUVScale(m_Layout.uvScaleX, m_Layout.uvScaleY);
}

void BaseVideoTexture::SetFrame(const uint8_t* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    InitVideoMemory(width, height);
    SetFrame(pixels);
}

void BaseVideoTexture::SetFrame(const uint8_t* pixels)
{
    if (pixels == nullptr || m_Frame.empty() || m_Width <= 0 || m_Height <= 0)
        return;
    // The video's rows into the padded frame, then its last column and row into the border.
    const size_t pitch = static_cast<size_t>(m_Layout.paddedWidth) * 4;
    const size_t row = static_cast<size_t>(m_Width) * 4;
    // The source rows are tightly packed while the frame's rows are pitch bytes apart: at 640
    // pixels and a padded width of 641 that is 2560 against 2564 bytes, hence one copy per row.
    for (int y = 0; y < m_Height; ++y)
        std::memcpy(m_Frame.data() + static_cast<size_t>(y) * pitch, pixels + static_cast<size_t>(y) * row, row);
    // The column goes first, so the row copied below, pitch bytes long, brings the corner pixel
    // with it.
    if (m_Layout.paddedWidth > m_Width)
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(m_Frame.data() + static_cast<size_t>(y) * pitch + row, m_Frame.data() + static_cast<size_t>(y) * pitch + row - 4, 4);
    if (m_Layout.paddedHeight > m_Height)
        std::memcpy(m_Frame.data() + static_cast<size_t>(m_Height) * pitch, m_Frame.data() + static_cast<size_t>(m_Height - 1) * pitch, pitch);
    UploadFrame(!m_Uploaded || m_UploadedWidth != m_Width || m_UploadedHeight != m_Height);
}

void BaseVideoTexture::UploadFrame(bool whole)
{
    if (m_TextureID == 0 || !IsGfxDevice() || m_Frame.empty())
        return;
    m_UploadFormat = DevicePixelOrder() == VideoPixelOrder::BGRA ? kTexFormatBGRA32 : kTexFormatRGBA32;
    GfxDevice& device = GetGfxDevice();
    const int size = static_cast<int>(m_Frame.size());
    const bool padded = m_Layout.textureWidth != m_Layout.paddedWidth || m_Layout.textureHeight != m_Layout.paddedHeight;
    if (whole)
    {
        if (padded)
        {
            // A texture larger than the frame: filled first, the frame follows as a sub-image.
            const std::vector<uint32_t> filler(static_cast<size_t>(m_Layout.textureWidth) * m_Layout.textureHeight, 255u);
            device.UploadTexture2D(TextureID(m_TextureID), 2, reinterpret_cast<const uint8_t*>(filler.data()),
                                   static_cast<int>(filler.size() * 4), m_Layout.textureWidth, m_Layout.textureHeight, m_UploadFormat, 1, 0, 0, 0, 0);
        }
        else
            device.UploadTexture2D(TextureID(m_TextureID), 2, m_Frame.data(), size, m_Layout.textureWidth, m_Layout.textureHeight,
                                   m_UploadFormat, 1, 0, 0, 0, 0);
        m_Uploaded = true;
        m_UploadedWidth = m_Width;
        m_UploadedHeight = m_Height;
        ApplySettings();
    }
    // This sends the frame in two cases: an update at the same size, and the picture over the
    // filler of a padded whole upload. An unpadded whole upload has already sent it.
    if (!whole || padded)
        device.UploadTextureSubData2D(TextureID(m_TextureID), m_Frame.data(), size, 0, 0, 0, m_Layout.paddedWidth, m_Layout.paddedHeight,
                                      m_UploadFormat, 0);
    ++m_UploadCount;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    // A texture's update may not add or remove textures; a copy keeps the walk safe all the same.
    const std::vector<BaseVideoTexture*> live = LiveVideoTextures();
    for (BaseVideoTexture* texture : live)
    {
        // Cleared for paused and stopped textures too, so a frame reported earlier does not count
        // as new again.
        texture->m_DidUpdateThisFrame = false;
        if (texture->IsPlaying())
            texture->Update();
    }
}

void BaseVideoTexture::PauseVideoTextures()
{
    const std::vector<BaseVideoTexture*> live = LiveVideoTextures();
    // Stopped textures are passed over, since the base Pause would set their paused flag. One that
    // is already paused gets the call again.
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
