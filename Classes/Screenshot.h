#pragma once
// Screenshots: a script asks for one (RequestScreenshot); the request is only remembered, and the
// shell takes it at the end of the frame, with the finished frame bound for reading
// (CaptureScreenshotIfPending). With a super size n of 2 or more the frame is rendered n × n times
// more, each time shifted by a sub-pixel offset (the render-tile hook), and the tiles are
// interleaved into one image n times as wide and high. The PNG is encoded and written on a worker
// thread so the frame is not held up; at most one write is in flight.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class GfxDevice;

// Super sizes are clamped to 0..kMaxScreenshotSuperSize.
constexpr int kMaxScreenshotSuperSize = 16;
// The largest result image accepted (bytes of RGBA): larger captures are refused.
constexpr uint64_t kMaxScreenshotBytes = 512ull * 1024 * 1024;

// Renders the frame once more for tile (row, column) of an n × n super-size capture; dx, dy are the
// projection offsets (clip-space units) that shift the frame by the tile's sub-pixel position.
// Without a hook the tiles read the frame as it stands.
using ScreenshotRenderTileFunction = void (*)(int row, int column, int superSize, float dx, float dy, void* userData);
void SetScreenshotRenderTileHook(ScreenshotRenderTileFunction function, void* userData);

// fileName relative: joined to the documents folder; absolute: used as it stands. A new request
// replaces a pending one.
void RequestScreenshot(std::string_view fileName, int superSize);
bool IsScreenshotPending();
// The pending path ("" when none) and super size, for the shell and tests.
std::string GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();

// Takes the pending request from the frame of width × height at (x, y) read from device; the write
// starts on the worker thread. Reports "Failed to capture screen shot" when the image cannot be
// made or read. The request is cleared whatever the outcome. True when a write was started.
bool CaptureScreenshotIfPending(GfxDevice& device, int x, int y, int width, int height);
// Waits for the write in flight, if any. True when the last write finished well.
bool WaitForScreenshotWriter();

// The RGBA size of an n-times super-sized frame, in 64 bits; 0 when it is beyond
// kMaxScreenshotBytes or the dimensions are not positive.
uint64_t ComputeScreenshotBytes(int width, int height, int superSize);

// Writes rgba (width × height, rows top-down) as an RGB PNG (alpha dropped). False, with error
// set, when the file cannot be written.
bool WriteScreenshotPNG(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error);

// The player's --screenshot N:FILE: parses "N:FILE" (N from 1, FILE not empty); false otherwise.
bool ParseScreenshotFrameOption(const char* text, long& outFrame, std::string& outFile);
// Asks for a screenshot (super size 1) of frame number frame (counted from 1); 0 asks for none.
void SetScreenshotAtFrame(long frame, std::string file);
// The shell's present path, before the frame is shown: makes the frame's request when it is the
// asked-for frame, then takes any pending request from the process's device at its back buffer's
// size.
void CaptureScreenshotAtPresent(long frameNumber);
