/*
 * Plays a video file as if it were a live camera. Open wraps a decoder, and Start hands that
 * decoder to a capture thread whose loop calls DeliverDue about every two milliseconds. DeliverDue
 * works out from the clock how many frames are due, decodes up to the newest and publishes it
 * through the lock-free exchange, then runs the callback. m_Mutex guards the quit flag and the
 * error text and pairs with m_Wake; it is released while frames are decoded. Preset, durations and
 * callback are read by the capture thread without that lock, so they must be set before Start.
 */
#include "Platform/Media/CameraCapture.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Atomic because capture threads read it while another thread may replace it.
std::atomic<CameraCapture::Clock> s_CameraClock {nullptr};
} // namespace

// An index into this list is what ChooseCameraPreset returns and SetPreset accepts, so the order
// matters to both.
const std::vector<CameraPreset>& GetCameraPresets()
{
    static const std::vector<CameraPreset> presets = {
        {192, 144, "low"}, {480, 360, "medium"}, {640, 480, "640x480"}, {1280, 720, "1280x720"}, {1920, 1080, "1920x1080"},
    };
    return presets;
}

// For a request of 1000, 1280 is nearest (280 away) and wins if usable; if not, 640 (360 away)
// stays. On a tie, such as 560 between 480 and 640, the earlier preset is kept. An empty canUse
// accepts every preset.
int ChooseCameraPreset(int requestedWidth, const std::function<bool(const CameraPreset&)>& canUse)
{
    const std::vector<CameraPreset>& presets = GetCameraPresets();
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(presets.size()); ++i)
    {
        const bool candidate =
            chosen < 0 || std::abs(static_cast<long>(presets[i].width) - requestedWidth) < std::abs(static_cast<long>(presets[chosen].width) - requestedWidth);
        if (candidate && (!canUse || canUse(presets[i])))
            chosen = i;
    }
    return chosen;
}

int ChooseFrameRateRange(const std::vector<CameraFrameRateRange>& ranges, double fps)
{
    int chosen = -1;
    double best = 0.0;
    for (int i = 0; i < static_cast<int>(ranges.size()); ++i)
    {
        const CameraFrameRateRange& range = ranges[i];
        // For 24 fps, a range of 1 to 15 clamps to 15, a distance of 9, while 1 to 30 leaves 24 at
        // distance 0 and wins.
        const double clamped = fps > range.maxRate ? range.maxRate : fps <= range.minRate ? range.minRate : fps;
        const double distance = std::fabs(clamped - fps);
        if (chosen < 0 || distance < best)
        {
            chosen = i;
            best = distance;
        }
    }
    return chosen;
}

// ---- CameraFrameExchange -------------------------------------------------------------------------

void CameraFrameExchange::Publish()
{
    // The written buffer becomes the one in between, marked fresh; the writer takes the old one.
    const uint8_t previous = m_Middle.exchange(static_cast<uint8_t>(m_Write | kFresh), std::memory_order_acq_rel);
    // Masking strips the fresh flag and leaves the buffer index. From write 0 and middle 2, the
    // middle becomes 4 (buffer 0, fresh) and the writer gets 2. If the reader had not taken the
    // previous frame, that buffer comes back here and is overwritten.
    m_Write = previous & 3;
}

const CameraFrame* CameraFrameExchange::Take()
{
    // Without this check the reader would swap its current frame for an older buffer.
    if (!HasNewFrame())
        return nullptr;
    // The index goes back without the fresh flag, so the same frame is not taken twice.
    const uint8_t previous = m_Middle.exchange(static_cast<uint8_t>(m_Read), std::memory_order_acq_rel);
    m_Read = previous & 3;
    return &m_Buffers[m_Read];
}

// ---- CameraCapture -------------------------------------------------------------------------------

void CameraCapture::SetClock(Clock clock) { s_CameraClock.store(clock); }

double CameraCapture::Now()
{
    if (Clock clock = s_CameraClock.load())
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<CameraCapture> CameraCapture::Open(const std::string& path, VideoPixelOrder order, std::string& error)
{
    std::unique_ptr<VideoDecoder> decoder = VideoDecoder::Open(path, order, error);
    if (decoder == nullptr)
        return nullptr;
    std::unique_ptr<CameraCapture> capture(new CameraCapture());
    capture->m_Path = path;
    capture->m_NativeWidth = decoder->StreamWidth();
    capture->m_NativeHeight = decoder->StreamHeight();
    // DeliverDue divides by this rate, so a file that reports none is taken as 25 fps.
    capture->m_FileRate = decoder->FrameRate() > 0.0 ? decoder->FrameRate() : 25.0;
    capture->m_Decoder = std::move(decoder);
    return capture;
}

// The thread uses this object's members and must be joined before they go; destroying a joinable
// std::thread would also end the program.
CameraCapture::~CameraCapture() { Stop(); }

std::vector<CameraFrameRateRange> CameraCapture::GetFrameRateRanges() const { return {{1.0, m_FileRate}}; }

// Both sides must fit, so frames are not scaled up to a preset: a 640 x 360 video cannot use 640 x
// 480.
bool CameraCapture::CanUsePreset(const CameraPreset& preset) const
{
    return preset.width <= m_NativeWidth && preset.height <= m_NativeHeight;
}

void CameraCapture::SetPreset(int presetIndex)
{
    m_Preset = presetIndex >= 0 && presetIndex < static_cast<int>(GetCameraPresets().size()) ? presetIndex : -1;
}

// Infinite or NaN values become 0 for the minimum and the minimum itself for the maximum. The
// maximum is raised to the minimum if smaller: 0.1 and 0.05 give 0.1 for both.
void CameraCapture::SetActiveFrameDurations(double minimum, double maximum)
{
    m_MinFrameDuration = std::isfinite(minimum) ? std::max(minimum, 0.0) : 0.0;
    m_MaxFrameDuration = std::isfinite(maximum) ? std::max(maximum, m_MinFrameDuration) : m_MinFrameDuration;
}

int CameraCapture::FrameWidth() const { return m_Preset >= 0 ? GetCameraPresets()[m_Preset].width : m_NativeWidth; }

int CameraCapture::FrameHeight() const { return m_Preset >= 0 ? GetCameraPresets()[m_Preset].height : m_NativeHeight; }

void CameraCapture::SetFrameCallback(std::function<void()> callback) { m_Callback = std::move(callback); }

std::string CameraCapture::LastError() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Error;
}

bool CameraCapture::Start()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (!m_Thread.joinable())
    {
        if (m_Decoder == nullptr)
            return false;
        // The size is set before the thread exists, since the decoder is the thread's afterwards.
        // A preset changed later takes effect after Stop and a new Start.
        m_Decoder->SetOutputSize(FrameWidth(), FrameHeight());
        m_Quit = false;
        try
        {
            // The new thread first waits for m_Mutex, held here until the end, so it finds
            // m_Restarted and m_Running already set.
            m_Thread = std::thread([this] { CaptureLoop(); });
        }
        catch (const std::system_error& failure)
        {
            m_Error = std::string("the capture thread could not start: ") + failure.what();
            return false;
        }
    }
    // Calling Start while running keeps the schedule; just a start from rest asks DeliverDue to
    // count from a new start time.
    if (!m_Running.load())
    {
        m_Restarted = true;
        m_Running.store(true);
    }
    m_Wake.notify_all();
    return true;
}

// Does not wait for the thread: a delivery already under way may still publish its frame.
void CameraCapture::Pause()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Running.store(false);
    m_Wake.notify_all();
}

// Must not be called from the frame callback, which runs on the capture thread, as a thread cannot
// join itself. The lock is let go before the join because the loop needs it to see m_Quit and
// leave.
void CameraCapture::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Quit = true;
        m_Running.store(false);
        m_Wake.notify_all();
    }
    if (m_Thread.joinable())
        m_Thread.join();
}

void CameraCapture::CaptureLoop()
{
    pthread_setname_np(pthread_self(), "cameraQueue");
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (!m_Quit)
    {
        if (!m_Running.load())
        {
            m_Wake.wait(lock, [this] { return m_Quit || m_Running.load(); });
            continue;
        }
        // DeliverDue locks m_Mutex itself to store an error, and the callback may call Pause, so
        // holding the lock here would deadlock.
        lock.unlock();
        const bool delivering = DeliverDue(Now());
        lock.lock();
        // A failure ends delivery but not the thread, which goes back to waiting; a later Start
        // lets it try again.
        if (!delivering)
        {
            m_Running.store(false);
            continue;
        }
        // Frames come tens of milliseconds apart: a short nap keeps the next one on time.
        m_Wake.wait_for(lock, std::chrono::milliseconds(2), [this] { return m_Quit || !m_Running.load(); });
    }
}

bool CameraCapture::DeliverDue(double now)
{
    // The longer of the two wins: at 25 fps, a minimum of 0 gives 0.04 s and a minimum of 0.1
    // gives 0.1 s.
    const double interval = std::max(m_MinFrameDuration, 1.0 / m_FileRate);
    if (m_Restarted)
    {
        m_Restarted = false;
        m_StartTime = now;
        m_FramesSinceStart = 0;
    }
    // The added 1 makes the first frame due at once. At 0.1 s with an interval of 0.04, floor(2.5)
    // + 1 makes 3 frames due. A clock that steps back counts as no time passed.
    const long due = static_cast<long>(std::floor(std::max(0.0, now - m_StartTime) / interval)) + 1;
    // Far behind (a clock that jumped): only the frame for now is decoded.
    if (due - m_FramesSinceStart > 1000)
        m_FramesSinceStart = due - 1;
    bool decoded = false;
    // Each due frame is read to keep the decoder in step, but just the last one read is copied and
    // published.
    while (m_FramesSinceStart < due)
    {
        VideoDecoder::Result result = m_Decoder->ReadFrame();
        if (result == VideoDecoder::Result::End)
        {
            // A camera goes on: the file starts over.
            if (!m_Decoder->Rewind() || (result = m_Decoder->ReadFrame()) != VideoDecoder::Result::Frame)
                result = VideoDecoder::Result::Error;
        }
        if (result != VideoDecoder::Result::Frame)
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Error = m_Decoder->LastError().empty() ? m_Path + ": the video cannot be read on" : m_Decoder->LastError();
            return false;
        }
        ++m_FramesSinceStart;
        decoded = true;
    }
    // Nothing is due yet, which is not a failure, so the loop goes on.
    if (!decoded)
        return true;
    CameraFrame& frame = m_Frames.WriteBuffer();
    frame.width = m_Decoder->Width();
    frame.height = m_Decoder->Height();
    frame.pixels.assign(m_Decoder->Pixels(), m_Decoder->Pixels() + static_cast<size_t>(frame.width) * frame.height * 4);
    const long sequence = m_Delivered.load() + 1;
    frame.sequence = sequence;
    // After Publish the buffer is the reader's to take: nothing of it is touched here again.
    m_Frames.Publish();
    // Counted after Publish and before the callback, so the callback finds both the frame and its
    // number in place.
    m_Delivered.store(sequence);
    if (m_Callback)
        m_Callback();
    return true;
}
