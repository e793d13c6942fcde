#include "Runtime/Video/WebCamTexture.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

namespace
{
double (*s_WebCamClock)() = nullptr;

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
        for (int n = 2;; ++n)
        {
            bool taken = false;
            for (const std::string& other : unique)
                taken |= other == candidate;
            // A later original name could equal a made one: it gets a number of its own then.
            if (!taken)
                break;
            candidate = name + " " + std::to_string(n);
        }
        unique.push_back(candidate);
    }
    return unique;
}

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

WebCamTexture::~WebCamTexture() = default;

void WebCamTexture::SetClockForTests(double (*clock)()) { s_WebCamClock = clock; }

double WebCamTexture::Now() const
{
    if (s_WebCamClock != nullptr)
        return s_WebCamClock();
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

void WebCamTexture::Play()
{
    if (m_Decoder != nullptr)
    {
        BaseVideoTexture::Play();
        return;
    }
    const std::vector<std::string>& files = WebCamFileList();
    const std::vector<WebCamDeviceInfo> devices = GetWebCamDevices();
    size_t index = devices.size();
    if (m_DeviceName.empty() && !devices.empty())
        index = 0;
    for (size_t i = 0; i < devices.size() && index == devices.size(); ++i)
        if (devices[i].name == m_DeviceName)
            index = i;
    if (index >= devices.size())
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
    std::string error;
    m_Decoder = VideoDecoder::Open(files[index], DevicePixelOrder(), error);
    if (m_Decoder == nullptr)
    {
        ORVEL_ERROR("Could not start the camera %s: %s", devices[index].name.c_str(), error.c_str());
        return;
    }
    InitVideoMemory(m_Decoder->Width(), m_Decoder->Height());
    m_StartTime = Now();
    m_LoopOffset = 0.0;
    m_ErrorReported = false;
    BaseVideoTexture::Play();
}

void WebCamTexture::Stop()
{
    m_Decoder.reset();
    BaseVideoTexture::Stop();
}

void WebCamTexture::Update()
{
    if (m_Decoder == nullptr)
        return;
    const double elapsed = Now() - m_StartTime;
    bool newFrame = false;
    // The frame for the time: every frame that starts by then is read, the last one shown. The
    // first frame shows at once.
    while (m_Decoder->FramesRead() == 0 || m_LoopOffset + m_Decoder->FrameTime() < elapsed)
    {
        const double shownBefore = m_Decoder->FramesRead() > 0 ? m_Decoder->FrameTime() : 0.0;
        const VideoDecoder::Result result = m_Decoder->ReadFrame();
        if (result == VideoDecoder::Result::Frame)
        {
            newFrame = true;
            if (m_LoopOffset + m_Decoder->FrameTime() >= elapsed)
                break;
            continue;
        }
        if (result == VideoDecoder::Result::End && m_Decoder->Rewind())
        {
            // A camera goes on: the file starts over after the time it took.
            const double frameLength = m_Decoder->FrameRate() > 0.0 ? 1.0 / m_Decoder->FrameRate() : 0.04;
            m_LoopOffset += shownBefore + frameLength;
            if (m_Decoder->FramesRead() == 0 && m_Decoder->ReadFrame() != VideoDecoder::Result::Frame)
                break;
            newFrame = true;
            continue;
        }
        if (!m_ErrorReported)
        {
            ORVEL_ERROR("The camera %s stopped delivering images: %s", m_DeviceName.c_str(), m_Decoder->LastError().c_str());
            m_ErrorReported = true;
        }
        break;
    }
    if (newFrame)
    {
        SetFrame(m_Decoder->Pixels(), m_Decoder->Width(), m_Decoder->Height());
        m_DidUpdateThisFrame = true;
    }
}

void WebCamTexture::RegisterClass()
{
    if (Object::ClassIDToClassRecord(BaseVideoTexture::kClassID) == nullptr)
        BaseVideoTexture::RegisterClass();
    Object::RegisterClassInfo(kClassID, BaseVideoTexture::kClassID, kClassName, sizeof(WebCamTexture), &ProduceObjectOfClass<WebCamTexture>,
                              false);
}

void WebCamTexture::RegisterClassID() { RegisterClassCallbacks(kClassID, &WebCamTexture::RegisterClass, nullptr, nullptr, nullptr); }
