#pragma once
// Screenshots: a script asks for one (RequestScreenshot); the request is only remembered, and the
// shell takes it at the end of the frame, with the finished frame bound for reading
// (CaptureScreenshotIfPending). With a super size n of 2 or more the render manager's cameras
// render the frame n × n times more, each time with its projection shifted by a sub-pixel offset,
// and the tiles are interleaved into one image n times as wide and high; meanwhile textures sample
// sharper mip levels (bias lowered by 1 + log2(n), anisotropy 16), and everything is put back
// afterwards. The PNG is encoded (zlib's fastest level, the Sub filter) and written on a writer
// thread so the frame pays for the read-back alone: captures queue their pixels and return
// (without waking the thread while it still looks for work by itself), the thread writes them one
// after the other in the order taken (each file whole or not at all), and
// the main thread learns of finished writes (TakeStoredScreenshot). A capture waits for earlier
// writes only when their queued pixels would pass 256 MiB.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class GfxDevice;

// Super sizes are clamped to 0..kMaxScreenshotSuperSize.
constexpr int kMaxScreenshotSuperSize = 16;
// The largest result image accepted (bytes of RGBA): larger captures are refused.
constexpr uint64_t kMaxScreenshotBytes = 512ull * 1024 * 1024;

// fileName relative: joined to the documents folder; absolute: used as it stands. A new request
// replaces a pending one.
void RequestScreenshot(std::string_view fileName, int superSize);
bool IsScreenshotPending();
// Drops the pending request, if any (nothing is captured for it).
void CancelScreenshotRequest();
// The pending path ("" when none) and super size, for the shell and tests.
std::string GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();

// Takes the pending request from the frame of width × height at (x, y) read from device (the render
// manager's window rect); the write starts on the worker thread. A super-size capture renders its
// tiles through the render manager (none: every tile reads the frame as it stands) and the GUI
// repaint of the player loop's services. Reports "Failed to capture screen shot" when the image cannot be
// made or read. The request is cleared whatever the outcome. True when a write was started.
bool CaptureScreenshotIfPending(GfxDevice& device, int x, int y, int width, int height);
// Waits for every queued write to end. True when the last write finished well.
bool WaitForScreenshotWriter();
// Waits for every queued write, then ends the writer thread (the next capture starts it again).
// The end of the process does the same for writes still queued.
void StopScreenshotWriter();
// How long the writer thread goes on looking for new writes by itself after its last one ended
// (2 s; meanwhile a capture queues its write without waking the thread, which would cost the
// frame as much as the read-back); then it sleeps until a capture wakes it. 0 sleeps as soon as
// the queue is empty; a negative value puts back the 2 s. For tests.
void SetScreenshotWriterPollWindow(double seconds);

// A write that has ended, for the main thread to report: the file, whether it was stored, the
// size its PNG header gives, and the capture's super size (1 for a plain one) and frame size.
struct StoredScreenshot
{
    std::string path;
    bool stored = false;
    int width = 0;
    int height = 0;
    int superSize = 1;
    int frameWidth = 0;
    int frameHeight = 0;
    bool requestedByFrame = false; // the capture of a frame asked for by number
    int frameShotIndex = -1;       // which of them (in the order asked)
    bool takenAtPresent = false;   // a script's request, taken at the shell's present
    long presentedFrame = 0;       // the frame it was taken in
};
// The oldest ended write not taken yet (never waits for one in flight); false when there is none.
bool TakeStoredScreenshot(StoredScreenshot& out);
// Prints "Screenshot stored: PATH (WxH PNG, super size N of FWxFH)" for every stored write taken
// (the super-size part only for n of 2 or more); a failed one was reported by the writer.
void ReportStoredScreenshots();
// The size in a PNG file's header (signature and IHDR); false when the file is not a PNG.
bool ReadPNGSize(const std::string& path, int& outWidth, int& outHeight);

// The RGBA size of an n-times super-sized frame, in 64 bits; 0 when it is beyond
// kMaxScreenshotBytes or the dimensions are not positive.
uint64_t ComputeScreenshotBytes(int width, int height, int superSize);

// Writes rgba (width × height, rows top-down, or bottom-up as the frame is read when bottomUp) as
// an RGB PNG (alpha dropped), through an AtomicFileWriter: into a temporary file beside path,
// renamed over it once complete, so a link at path is replaced (never written through) and an
// earlier file of that name stays whole when the write fails or the process dies during it. False,
// with error set ("cannot write PATH: No such file or directory"), when the file cannot be written.
bool WriteScreenshotPNG(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error,
                        bool bottomUp = false);

// The player's --screenshot N:FILE: parses "N:FILE" (N from 1, FILE not empty); false otherwise.
bool ParseScreenshotFrameOption(const char* text, long& outFrame, std::string& outFile);
// Asks for a screenshot (super size 1) of frame number frame (counted from 1) in place of those
// asked for before; 0 asks for none.
void SetScreenshotAtFrame(long frame, std::string file);
// Asks for one more (the player's --screenshot may be given several times).
void AddScreenshotAtFrame(long frame, std::string file);
// What became of that screenshot so far.
enum class FrameScreenshotOutcome
{
    kNotAsked,   // no frame was asked for
    kNotReached, // the frame has not been presented
    kCapturing,  // the frame was presented; its write has not ended (or the capture failed)
    kStored,     // the file was written and reads back as a PNG
    kNotWritten, // the write failed (reported by the writer)
};
// Of the index-th screenshot asked for (kNotAsked past the last).
FrameScreenshotOutcome GetScreenshotAtFrameOutcome(size_t index = 0);
// At the end of the run: waits for the queued writes, reports the writes that ended, and answers
// whether every screenshot asked for by frame, and every one a script asked for that the present
// path took, was written. For each that was not, says so: "The screenshot of frame N (FILE) was
// not written: the run ended after M frames, so frame N was never reached", "The screenshot of
// frame N was not written to PATH", or "The screenshot that a script asked for in frame N was not
// written to PATH", after the capture's or the writer's own report of why. A script's failures
// are reported once (forgotten afterwards, and by SetScreenshotAtFrame).
bool FinishScreenshotAtFrame();
// The shell's present path, before the frame is shown: takes every screenshot asked for by the
// frame's number (several may name one frame: each is written), then a script's pending request,
// from the process's device at the render manager's window rect (the back buffer's size without a
// render manager), and reports the writes that ended.
// With beforeFrameShots: a script's pending request is taken first (the app's own capture, without
// what the call then draws), then the call runs (the window's overlay composited into the back
// buffer), then the frame's screenshots are taken, so they hold it. A super-size request of a
// frame that also has a frame screenshot is taken after those (it renders the frame again).
void CaptureScreenshotAtPresent(long frameNumber, void (*beforeFrameShots)() = nullptr);

// The app's capture at present: the hook runs in CaptureScreenshotAtPresent with the finished frame
// bound, before the window's overlay is drawn over it (null: none).
void SetPresentCaptureHook(void (*hook)());
// Reads the bound frame (the render manager's window rect, else the back buffer's size): width ×
// height RGBA rows, bottom-up as OpenGL reads them. False without a device or when it fails.
bool ReadPresentedFrame(std::vector<uint8_t>& rgba, int& width, int& height);
// The serial save queue: an image (width × height RGBA, rows top-down; the pixels are copied) is
// written as a PNG by the writer thread after every write queued before it, whole or not at all;
// the completion runs on the main thread with the outcome and the reason of a failure, when the
// main thread next collects ended writes (CollectImageSaves, or any screenshot call that does).
void QueueImageSave(const std::string& path, const uint8_t* rgba, int width, int height,
                    std::function<void(bool stored, const std::string& error)> completion);
// The same with the pixels written by fill straight into the queue's buffer (width × height × 4
// bytes), for an owner whose image is in another form: no copy of its own.
void QueueImageSaveFilled(const std::string& path, int width, int height, const std::function<void(uint8_t* rgba)>& fill,
                          std::function<void(bool stored, const std::string& error)> completion);
void CollectImageSaves();
