#pragma once
// WebCamTexture (class id 158): a video texture that shows a camera's image. On Linux a camera is
// a video file given to the player (--camera FILE, SetWebCamFiles), captured by a camera capture
// controller (MyAVController) on its capture thread in real time, as a device camera runs on its
// own clock, and starting over at the file's end as a live camera goes on. The requested width
// picks the session preset, the requested frame rate the frame-rate range (MyAVController.h);
// the image has the preset's size, or the camera's own without a preset it can use.
//
// GetWebCamDevices lists the cameras, each named after its file, made unique within the list (a
// name taken gets " 1" appended, then " 2" appended to that, and so on), none front-facing.
// Without any camera there is no capture facility: the list is empty after the error "Video
// Capture is not available on this device. Make sure you are running iOS 4.0 or newer". Play on
// an unknown device name, or on a file that is no video, reports it, captures nothing and plays
// on (the scripts see it playing); a camera whose stream breaks later reports it once and keeps
// its last image.
//
// Each frame's update takes the newest frame the capture thread published (the hand-over never
// shares a buffer between the two threads), makes the video memory again when its size changed
// and copies no more than the frame holds. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MyAVController.h"

struct WebCamDeviceInfo
{
    std::string name;
    bool frontFacing = false;
};

// The cameras (video files) of this run; an empty list: no capture facility.
void SetWebCamFiles(const std::vector<std::string>& files);
const std::vector<std::string>& GetWebCamFiles();
std::vector<WebCamDeviceInfo> GetWebCamDevices();
// Names made unique within the list: a name already taken gets " 1" appended, then " 2" appended
// to that, and so on, until no earlier name has it.
std::vector<std::string> MakeWebCamNamesUnique(const std::vector<std::string>& names);

class WebCamTexture : public BaseVideoTexture
{
public:
    DECLARE_OBJECT_CLASS(WebCamTexture, BaseVideoTexture)
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    void Play() override;
    void Pause() override;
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
    bool IsCapturing() const { return m_Controller != nullptr; }
    const MyAVController* GetController() const { return m_Controller.get(); }
    // What the cameras did in this run, for the run's summary: cameras opened, frames their capture
    // threads delivered and frames the textures showed (up to their last update), and the last
    // opened camera's name and frame size.
    struct CaptureSummary
    {
        int cameras = 0;
        long delivered = 0, shown = 0;
        std::string device;
        int width = 0, height = 0;
    };
    static const CaptureSummary& GetCaptureSummary();
    // The clock the cameras run on (any thread calls it): the steady clock by default; null puts
    // it back.
    static void SetClockForTests(double (*clock)());

private:

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
    std::unique_ptr<MyAVController> m_Controller;
    bool m_ErrorReported = false;
    long m_DeliveredCounted = 0;
};
