/*
 * Turns a process-wide list of video files into named cameras and shows their frames on video
 * textures. Play resolves the device name to a file by its index in the list, opens a capture
 * controller and starts it. Update then pulls the newest frame into the texture and adds to the
 * run's counters. Pause keeps the controller for a later Play, while Stop destroys it, so the next
 * Play resolves the device again. The file list and the counters are shared by the textures
 * without a lock.
 */
#include "Runtime/Video/WebCamTexture.h"

#include "Runtime/Core/ErrorReporting.h"
#include <algorithm>
#include <cmath>

namespace
{
// The counters add up over the whole run, while device, width and height are overwritten by each
// successful open.
WebCamTexture::CaptureSummary s_CaptureSummary;

std::vector<std::string>& WebCamFileList()
{
    static std::vector<std::string> files;
    return files;
}

std::string WebCamBaseName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place is not taken as an extension: "/b/Front.mov" gives "Front", but ".mp4"
    // stays whole. A path ending in a slash leaves nothing and becomes "Camera".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name.empty() ? "Camera" : name;
}
}  // namespace

void SetWebCamFiles(const std::vector<std::string>& files) { WebCamFileList() = files; }

const std::vector<std::string>& GetWebCamFiles() { return WebCamFileList(); }

std::vector<std::string> MakeWebCamNamesUnique(const std::vector<std::string>& names)
{
    std::vector<std::string> unique;
    for (const std::string& name : names)
    {
        std::string candidate = name;
        for (int n = 1;; ++n)
        {
            bool taken = false;
            // Only names already given out are compared, so an earlier entry keeps its name and a
            // later one yields: "A", "A", "A 1" becomes "A", "A 1", "A 1 1".
            for (const std::string& other : unique)
                taken |= other == candidate;
            if (!taken)
                break;
            candidate += " " + std::to_string(n);
        }
        unique.push_back(candidate);
    }
    return unique;
}

// The result keeps the order and count of the file list; Play relies on this to use a device's
// index as its file's index.
std::vector<WebCamDeviceInfo> GetWebCamDevices()
{
    const std::vector<std::string>& files = WebCamFileList();
    if (files.empty())
    {
        ORVEL_ERROR("Video Capture is not available on this device. Make sure you are running iOS 4.0 or newer");
        return {};
    }
    std::vector<std::string> names;
    for (const std::string& file : files)
        names.push_back(WebCamBaseName(file));
    names = MakeWebCamNamesUnique(names);
    std::vector<WebCamDeviceInfo> devices;
    for (const std::string& name : names)
        devices.push_back({name, false});
    return devices;
}

WebCamTexture::WebCamTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}

WebCamTexture::~WebCamTexture() { m_Controller.reset(); }

const WebCamTexture::CaptureSummary& WebCamTexture::GetCaptureSummary() { return s_CaptureSummary; }

void WebCamTexture::SetClockForTests(double (*clock)()) { CameraCapture::SetClock(clock); }

void WebCamTexture::Play()
{
    if (m_Controller == nullptr)
    {
        const std::vector<std::string>& files = WebCamFileList();
        const std::vector<WebCamDeviceInfo> devices = GetWebCamDevices();
        // The device count stands for "not found". An empty name takes camera 0, which also makes
        // the search loop end at once.
        size_t index = devices.size();
        if (m_DeviceName.empty() && !devices.empty())
            index = 0;
        for (size_t i = 0; i < devices.size() && index == devices.size(); ++i)
            if (devices[i].name == m_DeviceName)
                index = i;
        if (index >= devices.size() || index >= files.size())
        {
            // No camera: the texture plays on without one (the scripts see it playing).
            if (devices.empty())
                ORVEL_ERROR("No available webcams are found. Either there is no webcam connected, or they are all in use by other "
                            "applications (like Skype).");
            else
                ORVEL_ERROR("Cannot find webcam device %s.", m_DeviceName.c_str());
            BaseVideoTexture::Play();
            return;
        }
        // Held locally until InitCapture succeeds, so a failed open leaves m_Controller null and
        // the next Play tries again.
        auto controller = std::make_unique<MyAVController>();
        std::string error;
        // The finite test comes first because clamp lets a NaN through and converting that to int
        // is undefined. 29.97 becomes 29, and a negative or infinite rate becomes 0.
        const int fps = std::isfinite(m_RequestedFPS) ? static_cast<int>(std::clamp(m_RequestedFPS, 0.0f, 1000.0f)) : 0;
        if (!controller->InitCapture(files[index], m_RequestedWidth, m_RequestedHeight, fps, true, DevicePixelOrder(), error))
        {
            ORVEL_ERROR("Could not start the camera %s: %s", devices[index].name.c_str(), error.c_str());
            BaseVideoTexture::Play();
            return;
        }
        m_Controller = std::move(controller);
        m_ErrorReported = false;
        // The delivered count belongs to one capture, so the baseline restarts with each new
        // controller.
        m_DeliveredCounted = 0;
        ++s_CaptureSummary.cameras;
        s_CaptureSummary.device = devices[index].name;
        s_CaptureSummary.width = m_Controller->GetCapture()->FrameWidth();
        s_CaptureSummary.height = m_Controller->GetCapture()->FrameHeight();
    }
    // A Play after Pause comes straight here, so a changed device name or requested size takes
    // effect only after Stop.
    m_Controller->Start();
    BaseVideoTexture::Play();
}

void WebCamTexture::Pause()
{
    if (m_Controller != nullptr)
        m_Controller->Pause();
    BaseVideoTexture::Pause();
}

void WebCamTexture::Stop()
{
    m_Controller.reset();
    BaseVideoTexture::Stop();
}

void WebCamTexture::Update()
{
    if (m_Controller == nullptr)
        return;
    if (m_Controller->IsUpdated())
    {
        // SetFrame gets only a pointer and a size, so the buffer must hold four bytes a pixel: 16
        // x 8 needs 512. The cast widens the product before it is multiplied.
        if (const CameraFrame* frame = m_Controller->TakeFrame(); frame != nullptr && frame->width > 0 && frame->height > 0 &&
                                                                 frame->pixels.size() >= static_cast<size_t>(frame->width) * frame->height * 4)
        {
            if (m_Controller->NeedInitTexture())
            {
                InitVideoMemory(frame->width, frame->height);
                m_Controller->InitTexture(true);
            }
            // A frame of another size makes the video memory again; no more than the frame is copied.
            SetFrame(frame->pixels.data(), frame->width, frame->height);
            m_Controller->UpdateTexture(static_cast<int>(m_TextureID));
            m_DidUpdateThisFrame = true;
            ++s_CaptureSummary.shown;
        }
    }
    if (const CameraCapture* capture = m_Controller->GetCapture())
    {
        const long delivered = capture->FramesDelivered();
        // FramesDelivered is a running total, so only the growth is added: a total going from 2 to
        // 5 adds 3.
        s_CaptureSummary.delivered += delivered - m_DeliveredCounted;
        m_DeliveredCounted = delivered;
    }
    // A session that is merely not running has no error text and stays silent. The controller is
    // kept after the report, so IsCapturing stays true until Stop.
    if (!m_ErrorReported && !m_Controller->IsRunning() && m_Controller->GetCapture() != nullptr &&
        !m_Controller->GetCapture()->LastError().empty())
    {
        ORVEL_ERROR("The camera %s stopped delivering images: %s", m_DeviceName.c_str(), m_Controller->GetCapture()->LastError().c_str());
        m_ErrorReported = true;
    }
}

void WebCamTexture::RegisterClass()
{
    // The base record must exist before this class names it as its parent; the check avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(BaseVideoTexture::kClassID) == nullptr)
        BaseVideoTexture::RegisterClass();
    Object::RegisterClassInfo(kClassID, BaseVideoTexture::kClassID, kClassName, sizeof(WebCamTexture), &ProduceObjectOfClass<WebCamTexture>,
                              false);
}

void WebCamTexture::RegisterClassID() { RegisterClassCallbacks(kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr); }
