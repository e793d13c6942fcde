#pragma once
// Cameras for the engine's webcam texture: a capture device that reads its frames from a video file
// (the player's --camera FILE) through VideoDecoder, delivering them on a capture thread of its own
// ("cameraQueue") in real time, as a device camera delivers on its own clock.
//
// - A device has a name (the file's base name), a facing (never front), its frames' own size and
//   the frame-rate ranges of its active format (one: 1 to the file's frame rate). It can use the
//   session presets no larger than its frames (1920 x 1080 only when its frames are that wide);
//   frames are scaled to the chosen preset's size, or kept at their own size without one.
// - A session runs the device: Start delivers, Pause stops delivering (the thread waits), Stop
//   ends the thread. Frames are due every minimum frame duration (never faster than the file's
//   rate) from the start; late frames are decoded and dropped, so the one delivered is the one for
//   the time; at the file's end it starts over, as a live camera goes on. A file that breaks while
//   capturing ends the delivery; LastError says why.
// - CameraFrameExchange hands frames from the capture thread to the reader without copying twice
//   and without ever sharing a buffer: three buffers, one the writer fills, one the reader holds
//   and one in between, swapped by an atomic exchange (release by the writer, acquire by the
//   reader), so each buffer is only ever touched by one side; a frame carries its own size.
//
// The clock may be replaced (tests): a function of seconds that any thread may call.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Media/VideoDecoder.h"

struct CameraPreset
{
    int width, height;
    const char* name;
};
// The session presets in the order they are searched: 192 x 144 low, 480 x 360 medium, 640 x 480,
// 1280 x 720, 1920 x 1080.
const std::vector<CameraPreset>& GetCameraPresets();
// The preset for a requested width: visiting the presets in order, one is a candidate when none is
// chosen yet or its width is strictly closer to the request than the chosen one's; a candidate the
// session can use becomes the chosen one. -1 when none can be used.
int ChooseCameraPreset(int requestedWidth, const std::function<bool(const CameraPreset&)>& canUse);

struct CameraFrameRateRange
{
    double minRate = 0.0, maxRate = 0.0; // frames per second
};
// The range for a requested rate: the rate clamped into each range (its maximum above it, its
// minimum at or below the minimum); the range whose clamped rate is strictly closest wins, the first
// of equals staying. -1 for no ranges.
int ChooseFrameRateRange(const std::vector<CameraFrameRateRange>& ranges, double fps);

struct CameraFrame
{
    std::vector<uint8_t> pixels; // width x height x 4 bytes, rows top first
    int width = 0, height = 0;
    long sequence = 0; // 1 for the first frame delivered
};

class CameraFrameExchange
{
public:
    // The writer's buffer (capture thread): fill it, then Publish.
    CameraFrame& WriteBuffer() { return m_Buffers[m_Write]; }
    // Hands the written frame over (release); the writer gets the buffer in between in exchange.
    void Publish();
    // Whether a frame was published since the reader last took one (acquire).
    bool HasNewFrame() const { return (m_Middle.load(std::memory_order_acquire) & kFresh) != 0; }
    // The newest published frame (reader), or null when none came since the last Take; it stays
    // the reader's until the next Take.
    const CameraFrame* Take();
    // For tests: the buffers the two sides hold.
    const CameraFrame* WriterBufferForTests() const { return &m_Buffers[m_Write]; }
    const CameraFrame* ReaderBufferForTests() const { return &m_Buffers[m_Read]; }

private:
    static constexpr uint8_t kFresh = 4;
    CameraFrame m_Buffers[3];
    int m_Write = 0;                  // capture thread only
    int m_Read = 1;                   // reader only
    std::atomic<uint8_t> m_Middle {2}; // index | kFresh
};

class CameraCapture
{
public:
    using Clock = double (*)();
    // The clock of every capture (null: the steady clock).
    static void SetClock(Clock clock);
    static double Now();

    // Opens the file as a camera device delivering 32-bit pixels in the byte order: null and the
    // reason when it is no video.
    static std::unique_ptr<CameraCapture> Open(const std::string& path, VideoPixelOrder order, std::string& error);
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    const std::string& Path() const { return m_Path; }
    bool IsFrontFacing() const { return false; }
    int NativeWidth() const { return m_NativeWidth; }
    int NativeHeight() const { return m_NativeHeight; }
    std::vector<CameraFrameRateRange> GetFrameRateRanges() const;
    // Whether the device can set its active frame durations (a file camera can).
    bool CanSetActiveFrameDuration() const { return true; }
    bool CanUsePreset(const CameraPreset& preset) const;

    // Configuration before Start: the session preset (-1: the frames' own size) and the active
    // frame durations in seconds (0: the file's own rate).
    void SetPreset(int presetIndex);
    int GetPreset() const { return m_Preset; }
    void SetActiveFrameDurations(double minimum, double maximum);
    double GetMinFrameDuration() const { return m_MinFrameDuration; }
    double GetMaxFrameDuration() const { return m_MaxFrameDuration; }
    // The size frames are delivered at.
    int FrameWidth() const;
    int FrameHeight() const;

    // Every delivered frame goes into the exchange's write buffer and is published there.
    CameraFrameExchange& Frames() { return m_Frames; }
    // Called on the capture thread after each published frame (may be empty).
    void SetFrameCallback(std::function<void()> callback);

    // Starts (or resumes) delivering; false when the thread could not start.
    bool Start();
    // Stops delivering; Start resumes from the frame due then.
    void Pause();
    // Ends the capture thread.
    void Stop();
    bool IsRunning() const { return m_Running.load(); }
    long FramesDelivered() const { return m_Delivered.load(); }
    std::string LastError() const;

private:
    CameraCapture() = default;
    void CaptureLoop();
    bool DeliverDue(double now);

    std::string m_Path;
    std::unique_ptr<VideoDecoder> m_Decoder; // capture thread once started
    int m_NativeWidth = 0, m_NativeHeight = 0;
    double m_FileRate = 0.0;
    int m_Preset = -1;
    double m_MinFrameDuration = 0.0, m_MaxFrameDuration = 0.0;
    CameraFrameExchange m_Frames;
    std::function<void()> m_Callback;

    std::thread m_Thread;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Quit = false;
    std::atomic<bool> m_Running {false};
    std::atomic<long> m_Delivered {0};
    std::string m_Error;
    // Capture thread: when delivery (re)started, the frames delivered since, the file's round.
    double m_StartTime = 0.0;
    long m_FramesSinceStart = 0;
    bool m_Restarted = true;
};
