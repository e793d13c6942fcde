#pragma once
// MyAVController: connects one camera (Platform/Media's CameraCapture, a video file standing for
// a device camera) to one WebCamTexture. InitCapture opens the device and configures its session:
// the frame-rate range closest to the request (its minimum and maximum frame durations become the
// device's), the session preset nearest the requested width that the device can use (the
// requested height is not used), 32-bit frames (BGRA, or RGBA on a device without BGRA textures)
// delivered on the capture thread. The frames
// reach the main thread through the capture's frame exchange: IsUpdated says a frame was published
// since the last TakeFrame (acquire), and the frame taken is the main thread's alone until the next
// TakeFrame, whatever the capture thread does meanwhile.
//
// Linux has no texture cache (CanUseTextureCache is false), so every camera hands its frames over
// in the texture's image buffer, the readable way, and UpdateTexture has nothing to do.
//
// Main thread only (the capture thread stays inside CameraCapture).

#include <memory>
#include <string>

#include "Platform/Media/CameraCapture.h"

// Whether the platform has a texture cache that turns camera frames into textures: none here.
inline bool CanUseTextureCache() { return false; }

class MyAVController
{
public:
    MyAVController() = default;
    ~MyAVController() { Stop(); }
    MyAVController(const MyAVController&) = delete;
    MyAVController& operator=(const MyAVController&) = delete;

    // Opens the camera file and configures its session; false with the reason when it is no video.
    // The frames come in the byte order given (BGRA where the device takes it).
    bool InitCapture(const std::string& devicePath, int width, int height, int fps, bool readable, VideoPixelOrder order,
                     std::string& error);
    // True while neither a texture cache nor an image buffer is set.
    bool NeedInitTexture() const { return !m_HasTextureCache && !m_HasImageBuffer; }
    // With an image buffer the frames go there; without one a texture cache would be made (none
    // here: the texture then takes the image-buffer way on its next frame).
    void InitTexture(bool imageBuffer);
    // The texture-cache path's update of the engine texture: nothing without a cache.
    void UpdateTexture(int /*textureID*/) {}

    bool IsUpdated() const { return m_Capture != nullptr && m_Capture->Frames().HasNewFrame(); }
    // The newest frame (null when none came since the last one taken).
    const CameraFrame* TakeFrame();
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool IsFrontFacing() const { return m_IsFrontFacing; }

    void Start();
    void Pause();
    void Stop();
    bool IsRunning() const { return m_Capture != nullptr && m_Capture->IsRunning(); }

    // What InitCapture chose (-1: none), and the capture itself (its error, its counts).
    int GetPreset() const { return m_Capture != nullptr ? m_Capture->GetPreset() : -1; }
    int GetFrameRateRange() const { return m_FrameRateRange; }
    CameraCapture* GetCapture() const { return m_Capture.get(); }

private:
    std::unique_ptr<CameraCapture> m_Capture;
    bool m_HasImageBuffer = false;
    bool m_HasTextureCache = false;
    int m_Width = 0, m_Height = 0;
    bool m_IsFrontFacing = false;
    int m_FrameRateRange = -1;
};
