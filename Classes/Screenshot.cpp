/*
 * Takes a screenshot in two halves: the request is only stored, and the pixels are read when a
 * frame is presented, then handed to a thread that encodes the PNG. State() holds the single
 * pending request, so a newer one replaces it. A super size of 2 or more renders the frame n x n
 * times with sub-pixel shifts and interleaves the results. One writer thread is reused, so a
 * capture first waits for the previous file. WaitForScreenshotWriter must be called before relying
 * on the file or its result.
 */
#include "Classes/Screenshot.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Thread.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

namespace
{
struct ScreenshotState
{
    bool pending = false;
    std::string path;
    int superSize = 0;
    ScreenshotRenderTileFunction renderTile = nullptr;
    void* renderTileUser = nullptr;
};

ScreenshotState& State()
{
    static ScreenshotState state;
    return state;
}

// The writer job: the thread owns the path and the pixels until it ends.
struct WriterJob
{
    std::string path;
    uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
};

// One Thread object serves all captures, so it must have finished before it is run again;
// CaptureScreenshotIfPending waits for that.
Thread& Writer()
{
    static Thread thread;
    return thread;
}
// Starts as true, so waiting when nothing has been written reports success.
std::atomic<bool> g_LastWriteOk{true};
bool g_WriterStarted = false;

// Runs on the writer thread and frees both the job and its pixels whether or not the write
// succeeded. The release store pairs with the acquire load in WaitForScreenshotWriter.
void* WriterBody(void* userData)
{
    WriterJob* job = static_cast<WriterJob*>(userData);
    std::string error;
    const bool ok = WriteScreenshotPNG(job->path, job->rgba, job->width, job->height, &error);
    if (!ok)
    {
        std::string message = "Failed to store screen shot";
        if (!error.empty())
            message += " (" + error + ")";
        ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError);
    }
    else
    {
        const std::string message = "Saved screen shot " + std::to_string(job->width) + "x" + std::to_string(job->height) +
                                    " PNG to '" + job->path + "'";
        ReportLogMessage(message.c_str(), 0, "", 0, kLogModeLog);
    }
    g_LastWriteOk.store(ok, std::memory_order_release);
    delete[] job->rgba;
    delete job;
    return nullptr;
}

void ReportCaptureFailure()
{
    ReportLogMessage("Failed to capture screen shot", 0, "", 0, kLogModeError);
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

struct PngWriteContext
{
    std::string error;
};

// libpng requires that an error handler does not return. The message is saved in the context
// first, then control jumps back to the setjmp in WriteScreenshotPNG.
void PngError(png_structp png, png_const_charp message)
{
    static_cast<PngWriteContext*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}
// Drops warnings; without a handler libpng would print them to stderr.
void PngWarning(png_structp, png_const_charp) {}
} // namespace

void SetScreenshotRenderTileHook(ScreenshotRenderTileFunction function, void* userData)
{
    State().renderTile = function;
    State().renderTileUser = userData;
}

// Only stores the request; nothing is read or written until the capture. An empty name is refused
// and leaves an earlier pending request as it was.
void RequestScreenshot(std::string_view fileName, int superSize)
{
    ScreenshotState& state = State();
    if (fileName.empty())
    {
        ErrorString("A screen shot needs a file name");
        return;
    }
    if (IsAbsolute(fileName))
        state.path = std::string(fileName);
    else
    {
        // The documents folder is made on first use; a folder the caller names is not.
        const std::string documents = GetDocumentsPath();
        // A failure to make the folder is ignored here because opening the file then fails too,
        // and the writer reports that.
        std::error_code ignored;
        if (!documents.empty())
            std::filesystem::create_directories(documents, ignored);
        state.path = JoinPath(documents, fileName);
    }
    // A negative super size becomes 0, which the capture treats like 1.
    state.superSize = std::clamp(superSize, 0, kMaxScreenshotSuperSize);
    state.pending = true;
}

bool IsScreenshotPending() { return State().pending; }
std::string GetPendingScreenshotPath() { return State().pending ? State().path : std::string(); }
// Unlike the path, this still gives the last requested value after the capture.
int GetPendingScreenshotSuperSize() { return State().superSize; }

// Returns 0 both for an empty size and for an image above kMaxScreenshotBytes, so callers need to
// test for 0 only. 640 x 480 with a super size of 2 gives 2 * 640 * 2 * 480 * 4 = 4,915,200 bytes,
// if the limit allows it.
uint64_t ComputeScreenshotBytes(int width, int height, int superSize)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t n = static_cast<uint64_t>(std::max(superSize, 1));
    const uint64_t bytes = n * static_cast<uint64_t>(width) * n * static_cast<uint64_t>(height) * 4u;
    return bytes > kMaxScreenshotBytes ? 0 : bytes;
}

// True means that the writer was started, not that the file was saved. False means either that
// nothing was pending or that the capture failed, which is also reported.
bool CaptureScreenshotIfPending(GfxDevice& device, int x, int y, int width, int height)
{
    ScreenshotState& state = State();
    if (!state.pending)
        return false;
    const std::string path = state.path;
    const int n = state.superSize < 2 ? 1 : state.superSize;
    // Cleared before any step that can fail, so a failed capture is not tried again every frame.
    state.pending = false;
    state.path.clear();

    // The size in 64 bits: n up to 16 over a large frame is beyond 32 bits.
    const uint64_t bytes = ComputeScreenshotBytes(width, height, n);
    uint8_t* result = bytes == 0 ? nullptr : new (std::nothrow) uint8_t[bytes];
    if (result == nullptr)
    {
        ReportCaptureFailure();
        return false;
    }

    if (n == 1)
    {
        if (!device.ReadPixels(x, y, width, height, result))
        {
            delete[] result;
            ReportCaptureFailure();
            return false;
        }
    }
    else
    {
        const size_t tileBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
        uint8_t* tile = new (std::nothrow) uint8_t[tileBytes];
        if (tile == nullptr)
        {
            delete[] result;
            ReportCaptureFailure();
            return false;
        }
        const size_t resultWidth = static_cast<size_t>(width) * n;
        bool readOk = true;
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
            {
                // Shifts of up to half a pixel, scaled so that the full width spans 2 units. With
                // n = 2 and a width of 640, j = 0 gives -0.5 / 320 = -0.0015625 and j = 1 gives 0.
                const float dx = (static_cast<float>(j) / n - 0.5f) / (width * 0.5f);
                const float dy = (static_cast<float>(i) / n - 0.5f) / (height * 0.5f);
                // Without a hook every pass reads the same frame, so each pixel is merely repeated
                // as an n x n block.
                if (state.renderTile != nullptr)
                    state.renderTile(i, j, n, dx, dy, state.renderTileUser);
                if (!device.ReadPixels(x, y, width, height, tile))
                    readOk = false;
                for (int ty = 0; ty < height; ++ty)
                {
                    const uint8_t* source = tile + static_cast<size_t>(ty) * width * 4u;
                    // Pass (i, j) fills every n-th row from i and every n-th column from j. With n
                    // = 2, i = 1 and j = 0, tile pixel (3, 5) lands in column 6, row 11.
                    uint8_t* row = result + (static_cast<size_t>(ty) * n + i) * resultWidth * 4u;
                    for (int tx = 0; tx < width; ++tx)
                        std::memcpy(row + (static_cast<size_t>(tx) * n + j) * 4u, source + static_cast<size_t>(tx) * 4u, 4);
                }
            }
        }
        delete[] tile;
        // A tile that did not read would leave garbage in the image: refuse the capture.
        if (!readOk)
        {
            delete[] result;
            ReportCaptureFailure();
            return false;
        }
    }

    // The frame is read bottom-up; the PNG is written top-down.
    const size_t fullWidth = static_cast<size_t>(width) * n;
    const size_t fullHeight = static_cast<size_t>(height) * n;
    const size_t rowBytes = fullWidth * 4u;
    std::vector<uint8_t> swap(rowBytes);
    // Swaps rows from both ends towards the middle; with an odd height the middle row stays where
    // it is.
    for (size_t r = 0; r < fullHeight / 2; ++r)
    {
        uint8_t* a = result + r * rowBytes;
        uint8_t* b = result + (fullHeight - 1 - r) * rowBytes;
        std::memcpy(swap.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, swap.data(), rowBytes);
    }

    // Blocks until an earlier file is finished. From here on the pixels belong to the job, and
    // WriterBody deletes them.
    WaitForScreenshotWriter();
    WriterJob* job = new WriterJob{path, result, static_cast<int>(fullWidth), static_cast<int>(fullHeight)};
    Thread& writer = Writer();
    writer.SetName("Screenshot");
    g_WriterStarted = true;
    writer.Run(&WriterBody, job);
    return true;
}

bool WaitForScreenshotWriter()
{
    // Joins the thread once per start; a further call without a new capture just returns the last
    // result again.
    if (g_WriterStarted)
    {
        Writer().WaitForExit(true);
        g_WriterStarted = false;
    }
    return g_LastWriteOk.load(std::memory_order_acquire);
}

bool WriteScreenshotPNG(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error)
{
    auto fail = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (rgba == nullptr || width <= 0 || height <= 0)
        return fail("no image");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return fail("cannot write '" + path + "': " + std::strerror(errno));

    // RGB rows, alpha dropped.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3u);
    // Copies 3 of every 4 bytes: a 640 x 480 image shrinks from 1,228,800 to 921,600 bytes.
    for (size_t p = 0, count = static_cast<size_t>(width) * height; p < count; ++p)
        std::memcpy(&rgb[p * 3], rgba + p * 4, 3);

    PngWriteContext context;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, &PngError, &PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        // libpng accepts a pointer to a null structure here, so this serves both failures. The
        // file was already created by fopen and is removed so that no empty one remains.
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        std::remove(path.c_str());
        return fail("out of memory");
    }
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        rows[r] = rgb.data() + static_cast<size_t>(r) * width * 3u;
    // volatile: set between setjmp and a possible longjmp.
    volatile bool ok = false;
    // Returns 0 at first and non-zero when PngError jumps back, which skips the block and leaves
    // ok false. The vectors are built before this point so that the jump passes over no
    // destructor.
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show up only here; its result therefore
    // counts as part of the write.
    const bool closed = std::fclose(file) == 0;
    if (!ok || !closed)
    {
        std::remove(path.c_str());
        return fail(!ok ? "PNG encoding failed: " + context.error : "cannot finish '" + path + "'");
    }
    return true;
}

namespace
{
long g_ScreenshotFrame = 0;
std::string g_ScreenshotFrameFile;
} // namespace

// Splits at the first colon: "120:shot.png" gives 120 and "shot.png", and the file name may
// contain further colons. The outputs are written only on success.
bool ParseScreenshotFrameOption(const char* text, long& outFrame, std::string& outFile)
{
    if (text == nullptr)
        return false;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text || colon[1] == '\0')
        return false;
    long frame = 0;
    for (const char* c = text; c != colon; ++c)
    {
        // The limit is tested before the multiplication, so the largest result is 100000000 * 10 +
        // 9, which fits a 32-bit long.
        if (*c < '0' || *c > '9' || frame > 100000000)
            return false;
        frame = frame * 10 + (*c - '0');
    }
    if (frame < 1)
        return false;
    outFrame = frame;
    outFile = colon + 1;
    return true;
}

// A frame of 0 or less switches the automatic capture off.
void SetScreenshotAtFrame(long frame, std::string file)
{
    g_ScreenshotFrame = frame;
    g_ScreenshotFrameFile = std::move(file);
}

void CaptureScreenshotAtPresent(long frameNumber)
{
    // Goes through the normal request, so it replaces one that is still pending for this frame.
    if (g_ScreenshotFrame > 0 && frameNumber == g_ScreenshotFrame)
        RequestScreenshot(g_ScreenshotFrameFile, 1);
    // Without a device the request stays pending for a later call.
    if (!IsScreenshotPending() || !IsGfxDevice())
        return;
    DisplaySurface* surface = GetGfxDisplaySurface();
    // With no surface the size is 0 x 0, which the capture reports as a failure, dropping the
    // request.
    const int width = surface != nullptr ? surface->GetWidth() : 0;
    const int height = surface != nullptr ? surface->GetHeight() : 0;
    if (surface != nullptr)
        surface->BindBackBuffer();
    CaptureScreenshotIfPending(GetGfxDevice(), 0, 0, width, height);
}
