#pragma once
// BaseVideoTexture: the common part of textures whose pixels come from a video source (the
// webcam texture; a movie texture would be another). It keeps one frame of 32-bit pixels, rows
// top first, in the byte order the device takes: BGRA where the device has the BGRA8888 format
// (GL_EXT_texture_format_BGRA8888, read from the graphics caps at run time), else RGBA. A new
// frame goes to the device under the texture's id: a whole upload at a new size, else a sub-image
// update.
//
// Every live video texture is in one list; the player loop's video step (UpdateVideoTextures)
// lets each that plays take its next frame, a level change pauses them and the shut-down stops
// them. Main thread only.

#include <cstdint>
#include <vector>

#include "Platform/Media/VideoDecoder.h"
#include "Runtime/Textures/Texture.h"

// Where a frame of the video's size sits in the device texture: the texture is the video's size
// where the device takes non-power-of-two textures, else each side rounded up to a power of two;
// the frame is kept with a border of one duplicated row and column (padded size = video size + 1,
// limited to the texture's), so that filtering at its edge picks up no stale texels; the UV scale
// is the video size over the texture size.
struct VideoTextureLayout
{
    int textureWidth = 0, textureHeight = 0;
    int paddedWidth = 0, paddedHeight = 0;
    float uvScaleX = 1.0f, uvScaleY = 1.0f;
};
VideoTextureLayout ComputeVideoTextureLayout(int width, int height, bool nonPowerOfTwo);

// The abstract base's class id (no stored object has it: the video textures are made by code).
inline constexpr int kBaseVideoTextureClassID = 149;

class BaseVideoTexture : public Texture
{
public:
    DECLARE_OBJECT_CLASS(BaseVideoTexture, Texture)
    BaseVideoTexture(MemoryLabel label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    bool ReleaseDeviceResources() override;
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNonPowerOfTwoAllowed() const override { return true; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // Capture or playback: start, stop, pause; the next frame (once per frame while playing).
    virtual void Play() { m_IsPlaying = true; m_IsPaused = false; }
    virtual void Stop() { m_IsPlaying = false; m_IsPaused = false; }
    virtual void Pause() { m_IsPaused = true; }
    virtual void Update() {}
    bool IsPlaying() const { return m_IsPlaying && !m_IsPaused; }
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }

    // The frame's byte order and texture format (BGRA32 or RGBA32) for the current device.
    static VideoPixelOrder DevicePixelOrder();
    // Sizes the frame (zeroed) and its texture (VideoTextureLayout by the device's caps); nothing
    // when the size is the same.
    void InitVideoMemory(int width, int height);
    // Copies a frame of the current size in the device's byte order and sends it to the device.
    void SetFrame(const uint8_t* pixels);
    // A frame of its own size: the video memory is made again when the size changed; a frame of no
    // pixels or no size is dropped.
    void SetFrame(const uint8_t* pixels, int width, int height);
    const VideoTextureLayout& GetLayout() const { return m_Layout; }
    // The padded frame (rows of padded width pixels).
    const uint8_t* GetFrame() const { return m_Frame.data(); }
    int GetUploadFormat() const { return m_UploadFormat; }
    long GetUploadCount() const { return m_UploadCount; }

    // The player loop's steps for every live video texture.
    static void UpdateVideoTextures();
    static void PauseVideoTextures();
    static void StopVideoTextures();
    static int CountVideoTextures();

protected:
    int m_Width = 0;
    int m_Height = 0;
    int m_UploadFormat = 0;
    bool m_IsPlaying = false;
    bool m_IsPaused = false;
    bool m_DidUpdateThisFrame = false;

private:
    void UploadFrame(bool whole);
    VideoTextureLayout m_Layout;
    std::vector<uint8_t> m_Frame; // padded width x padded height pixels
    bool m_Uploaded = false;
    int m_UploadedWidth = 0;
    int m_UploadedHeight = 0;
    long m_UploadCount = 0;
};
