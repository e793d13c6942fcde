/*
 * Runs one capture from opening to stopping. InitCapture replaces the previous capture and must
 * succeed before Start, Pause or TakeFrame have an effect; until then m_Capture is null and they
 * do nothing. The size reported comes from the frames taken, not from the request, so it is 0
 * until TakeFrame first returns one.
 */
#include "Runtime/Video/MyAVController.h"

bool MyAVController::InitCapture(const std::string& devicePath, int width, int height, int fps, bool readable, VideoPixelOrder order,
                                 std::string& error)
{
    (void)height; // the preset is chosen by width alone
    (void)readable; // without a texture cache every camera delivers into the image buffer
    Stop();
    m_Capture.reset();
    m_HasImageBuffer = m_HasTextureCache = false;
    m_Width = m_Height = 0;
    m_FrameRateRange = -1;
    m_Capture = CameraCapture::Open(devicePath, order, error);
    if (m_Capture == nullptr)
        return false;
    m_IsFrontFacing = m_Capture->IsFrontFacing();
    if (m_Capture->CanSetActiveFrameDuration())
    {
        // The range closest to the request sets the device's frame durations.
        const std::vector<CameraFrameRateRange> ranges = m_Capture->GetFrameRateRanges();
        m_FrameRateRange = ChooseFrameRateRange(ranges, static_cast<double>(fps));
        if (m_FrameRateRange >= 0)
        {
            const CameraFrameRateRange& range = ranges[m_FrameRateRange];
            // A duration is the inverse of a rate, so the highest rate gives the shortest: 15 to
            // 30 frames a second become 1/30 and 1/15 of a second. A rate of 0 is passed on as 0
            // instead of being divided by.
            m_Capture->SetActiveFrameDurations(range.maxRate > 0.0 ? 1.0 / range.maxRate : 0.0, range.minRate > 0.0 ? 1.0 / range.minRate : 0.0);
        }
    }
    else if (fps > 0)
        m_Capture->SetActiveFrameDurations(1.0 / fps, 1.0 / fps);
    const CameraCapture& capture = *m_Capture;
    m_Capture->SetPreset(ChooseCameraPreset(width, [&capture](const CameraPreset& preset) { return capture.CanUsePreset(preset); }));
    return true;
}

// CanUseTextureCache is false, so a call without an image buffer sets neither flag and
// NeedInitTexture stays as it was.
void MyAVController::InitTexture(bool imageBuffer)
{
    if (imageBuffer)
        m_HasImageBuffer = true;
    else
        m_HasTextureCache = CanUseTextureCache();
}

const CameraFrame* MyAVController::TakeFrame()
{
    if (m_Capture == nullptr)
        return nullptr;
    const CameraFrame* frame = m_Capture->Frames().Take();
    if (frame != nullptr)
    {
        m_Width = frame->width;
        m_Height = frame->height;
    }
    return frame;
}

void MyAVController::Start()
{
    if (m_Capture != nullptr)
        m_Capture->Start();
}

void MyAVController::Pause()
{
    if (m_Capture != nullptr)
        m_Capture->Pause();
}

void MyAVController::Stop()
{
    if (m_Capture != nullptr)
        m_Capture->Stop();
}
