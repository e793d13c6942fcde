#pragma once
// WebCamTexture (class id 158): a video texture that shows a camera's image. On Linux a camera is
// a video file given to the player (--camera FILE, SetWebCamFiles): it is read through the same
// decoder as movies, on the game clock, and starts over at its end as a live camera goes on. The
// requested size and frame rate are stored as asked; the image has the camera's own size, as a
// device camera picks its nearest mode.
//
// GetWebCamDevices lists the cameras, each named after its file (names made unique within the
// list), none front-facing. Without any camera there is no capture facility: the list is empty
// after the error "Video Capture is not available on this device. Make sure you are running iOS
// 4.0 or newer". Play on an unknown device name, or on a file that no longer decodes, reports it
// and captures nothing; a camera whose stream breaks later reports it once and keeps its last
// image. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Video/BaseVideoTexture.h"

struct WebCamDeviceInfo
{
    std::string name;
    bool frontFacing = false;
};

// The cameras (video files) of this run; an empty list: no capture facility.
void SetWebCamFiles(const std::vector<std::string>& files);
const std::vector<std::string>& GetWebCamFiles();
std::vector<WebCamDeviceInfo> GetWebCamDevices();
// Names made unique within the list: a repeated name gets " 2", " 3", ... in order.
std::vector<std::string> MakeWebCamNamesUnique(const std::vector<std::string>& names);

class WebCamTexture : public BaseVideoTexture
{
public:
    DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture)
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    void Play() override;
    void Stop() override;
    void Update() override;

    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    void SetDevice(const std::string& name) { m_DeviceName = name; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    const std::string& GetDevice() const { return m_DeviceName; }
    bool IsCapturing() const { return m_Decoder != nullptr; }
    // The clock the cameras run on: the game time by default; null puts it back.
    static void SetClockForTests(double (*clock)());

private:
    double Now() const;

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
    std::unique_ptr<VideoDecoder> m_Decoder;
    double m_StartTime = 0.0;
    double m_LoopOffset = 0.0; // seconds of the stream already shown in earlier rounds
    bool m_ErrorReported = false;
};
