#include "Classes/Screenshot/Screenshot.h"

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/Thread.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/Texture.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace
{
struct ScreenshotState
{
    bool pending = false;
    std::string path;
    int superSize = 0;
};

ScreenshotState& State()
{
    static ScreenshotState state;
    return state;
}

// A write job: the writer thread owns the path and the pixels from the moment the job is queued
// until it has ended; the pixels then go back to the main thread with the job. The record is the
// main thread's alone (the thread never reads it).
struct WriterJob
{
    std::string path;
    uint8_t* rgba = nullptr;
    uint64_t capacity = 0;
    int width = 0;
    int height = 0;
    bool ok = false; // set by the writer before it hands the job back
    StoredScreenshot record {};
    // A saved image (QueueImageSave): rows top-down, its completion on the main thread, the
    // writer's error text for it. Such a job is not a screenshot record.
    bool topDown = false;
    std::function<void(bool, const std::string&)> completion {};
    std::string error {};
};

// Pixel buffers of ended captures, kept for the next ones of a size they hold: reading back into
// fresh memory costs a page fault per 4 KiB and the unmapping afterwards, most of what a capture
// took on the main thread (5.5 ms against a 0.4 ms read-back for 1024 x 768). A few are kept so
// that a capture taken while the previous one is still encoding reuses one too; a buffer above
// kMaxKeptPixelBytes (large super sizes) is freed, and so are the smallest ones beyond
// kMaxKeptBuffers or the byte limit. Main thread only.
constexpr uint64_t kMaxKeptPixelBytes = 64ull * 1024 * 1024;
constexpr size_t kMaxKeptBuffers = 4;
struct KeptPixels
{
    struct Buffer
    {
        uint8_t* data = nullptr;
        uint64_t capacity = 0;
    };
    std::vector<Buffer> buffers;
    uint64_t totalBytes = 0;
    KeptPixels() = default;
    KeptPixels(const KeptPixels&) = delete;
    KeptPixels& operator=(const KeptPixels&) = delete;
    ~KeptPixels()
    {
        for (const Buffer& buffer : buffers)
            delete[] buffer.data;
    }
};
KeptPixels g_KeptPixels;

// A buffer of at least bytes: the smallest kept one that is large enough, else a new one (null
// when there is no memory); outCapacity is its size.
uint8_t* TakePixelBuffer(uint64_t bytes, uint64_t& outCapacity)
{
    std::vector<KeptPixels::Buffer>& buffers = g_KeptPixels.buffers;
    size_t best = buffers.size();
    for (size_t i = 0; i < buffers.size(); ++i)
        if (buffers[i].capacity >= bytes && (best == buffers.size() || buffers[i].capacity < buffers[best].capacity))
            best = i;
    if (best != buffers.size())
    {
        uint8_t* data = buffers[best].data;
        outCapacity = buffers[best].capacity;
        g_KeptPixels.totalBytes -= outCapacity;
        buffers.erase(buffers.begin() + static_cast<ptrdiff_t>(best));
        return data;
    }
    outCapacity = bytes;
    return new (std::nothrow) uint8_t[bytes];
}

// Keeps a buffer for a later capture, within the limits (the smallest go first).
void ReturnPixelBuffer(uint8_t* data, uint64_t capacity)
{
    if (data == nullptr)
        return;
    if (capacity > kMaxKeptPixelBytes)
    {
        delete[] data;
        return;
    }
    std::vector<KeptPixels::Buffer>& buffers = g_KeptPixels.buffers;
    buffers.push_back({data, capacity});
    g_KeptPixels.totalBytes += capacity;
    while (buffers.size() > kMaxKeptBuffers || g_KeptPixels.totalBytes > kMaxKeptPixelBytes)
    {
        size_t smallest = 0;
        for (size_t i = 1; i < buffers.size(); ++i)
            if (buffers[i].capacity < buffers[smallest].capacity)
                smallest = i;
        g_KeptPixels.totalBytes -= buffers[smallest].capacity;
        delete[] buffers[smallest].data;
        buffers.erase(buffers.begin() + static_cast<ptrdiff_t>(smallest));
    }
}

// The pixels of queued writes, at most: a capture that would pass it waits for the oldest writes
// to end first (a script capturing every frame must not grow memory without bound).
constexpr uint64_t kMaxQueuedPixelBytes = 256ull * 1024 * 1024;

// How the writer waits for work. Waking a thread that sleeps on a semaphore costs the thread that
// posts: on a virtual machine (the 15-core build machine) a capture's post took 0.4-0.7 ms of the
// frame on average (a median of 20 us, with stalls of 1 to 3 ms while the sleeping core is woken),
// as much as the read-back itself. So until kWriterPollSeconds have passed since its last job
// ended the writer looks for work on its own every kWriterPollInterval (its own timer wakes it) and
// a capture just queues; only a writer that has gone to sleep on the semaphore after that is
// signalled.
constexpr double kWriterPollInterval = 0.002;
constexpr double kWriterPollSeconds = 2.0;
std::atomic<double> g_WriterPollSeconds{kWriterPollSeconds};

// The writer thread and its queue. The thread starts with the first capture and stays until
// StopScreenshotWriter (or the end of the process, which drains the queue first): a capture hands
// its job over and returns, without waiting for the write before it, and the thread writes the
// jobs one after the other in the order they were queued. Ended jobs come back to the main thread
// in that order (CollectEndedWrites).
struct ScreenshotWriterQueue
{
    Thread thread;
    Mutex mutex;
    Semaphore jobQueued; // one signal per wake of the sleeping writer (asleep was set)
    Semaphore jobEnded;  // one signal per ended job (a waiter checks the count again)
    std::deque<WriterJob*> queued; // under mutex
    std::deque<WriterJob*> ended;  // under mutex
    bool stopping = false;         // under mutex
    bool asleep = false;           // under mutex: the writer waits on jobQueued and must be signalled

    // Main thread only: the jobs queued and not collected yet, their pixel bytes, and the last one
    // queued (its record takes what the caller adds about the capture).
    bool running = false;
    size_t outstanding = 0;
    uint64_t outstandingBytes = 0;
    WriterJob* lastQueued = nullptr;

    ScreenshotWriterQueue()
    {
        jobQueued.Create();
        jobEnded.Create();
    }
    ~ScreenshotWriterQueue();
};

ScreenshotWriterQueue& WriterQueue()
{
    static ScreenshotWriterQueue queue;
    return queue;
}

std::atomic<bool> g_LastWriteOk{true};
// The ended writes not taken yet.
std::deque<StoredScreenshot> g_Ended;
constexpr size_t kMaxEndedRecords = 64;
// The screenshots asked for by frame number, what became of each so far, and the last frame
// presented.
struct FrameShot
{
    long frame = 0;
    std::string file;
    FrameScreenshotOutcome outcome = FrameScreenshotOutcome::kNotReached;
    std::string path;
};
std::vector<FrameShot> g_FrameShots;
long g_LastPresentedFrame = 0;
// The screenshots that scripts asked for, taken at a present, that were not written (the capture
// or the write failed), with the frame they were taken in: they fail the run as the frames' own do.
struct FailedScriptShot
{
    long frame = 0;
    std::string path;
};
std::vector<FailedScriptShot> g_FailedScriptShots;

void WriteJob(WriterJob& job)
{
    std::string error;
    job.ok = WriteScreenshotPNG(job.path, job.rgba, job.width, job.height, &error, !job.topDown);
    job.error = error;
    // A saved image's owner reports its own failure (its completion hears why).
    if (!job.ok && !job.completion)
    {
        std::string message = "Failed to store screen shot";
        if (!error.empty())
            message += " (" + error + ")";
        ORVEL_ERROR("%s", message.c_str());
    }
}

// The writer thread: takes the queued jobs in order until asked to stop with none left.
void* ScreenshotWriterBody(void* userData)
{
    ScreenshotWriterQueue& queue = *static_cast<ScreenshotWriterQueue*>(userData);
    auto lastJobEnded = std::chrono::steady_clock::now();
    for (;;)
    {
        WriterJob* job = nullptr;
        bool sleep = false;
        const std::chrono::duration<double> pollWindow(g_WriterPollSeconds.load(std::memory_order_relaxed));
        {
            Mutex::AutoLock lock(queue.mutex);
            if (!queue.queued.empty())
            {
                job = queue.queued.front();
                queue.queued.pop_front();
            }
            else if (queue.stopping)
                break;
            else if (std::chrono::steady_clock::now() - lastJobEnded >= pollWindow)
                sleep = queue.asleep = true;
        }
        if (job == nullptr)
        {
            if (sleep)
                queue.jobQueued.WaitForSignal();
            else
                Thread::Sleep(kWriterPollInterval);
            continue;
        }
        WriteJob(*job);
        {
            Mutex::AutoLock lock(queue.mutex);
            queue.ended.push_back(job);
        }
        queue.jobEnded.Signal();
        lastJobEnded = std::chrono::steady_clock::now();
    }
    return nullptr;
}

// Takes back the jobs that have ended (never waits): their buffers are kept for later captures
// and their records join the ended writes, in the order the jobs were queued.
void CollectEndedWrites(ScreenshotWriterQueue& queue)
{
    std::deque<WriterJob*> ended;
    {
        Mutex::AutoLock lock(queue.mutex);
        ended.swap(queue.ended);
    }
    std::vector<std::pair<std::function<void(bool, const std::string&)>, std::pair<bool, std::string>>> completions;
    for (WriterJob* job : ended)
    {
        ReturnPixelBuffer(job->rgba, job->capacity);
        if (job->completion)
        {
            completions.push_back({std::move(job->completion), {job->ok, job->error}});
            --queue.outstanding;
            queue.outstandingBytes -= job->capacity;
            if (queue.lastQueued == job)
                queue.lastQueued = nullptr;
            delete job;
            continue;
        }
        job->record.stored = job->ok;
        g_LastWriteOk.store(job->ok, std::memory_order_relaxed);
        // A program that never asks keeps only the latest few.
        if (g_Ended.size() >= kMaxEndedRecords)
            g_Ended.pop_front();
        g_Ended.push_back(job->record);
        --queue.outstanding;
        queue.outstandingBytes -= job->capacity;
        if (queue.lastQueued == job)
            queue.lastQueued = nullptr;
        delete job;
    }
    // After the queue's books are straight: a completion may queue another save.
    for (auto& [completion, result] : completions)
        completion(result.first, result.second);
}

// Waits until at most maxOutstanding jobs are queued or being written, and their bytes plus
// moreBytes are within kMaxQueuedPixelBytes (or none is left), collecting what ended.
void WaitForWrites(ScreenshotWriterQueue& queue, size_t maxOutstanding, uint64_t moreBytes)
{
    CollectEndedWrites(queue);
    while (queue.outstanding > maxOutstanding ||
           (queue.outstanding > 0 && queue.outstandingBytes + moreBytes > kMaxQueuedPixelBytes))
    {
        queue.jobEnded.WaitForSignal();
        CollectEndedWrites(queue);
    }
}

void StopWriterThread(ScreenshotWriterQueue& queue)
{
    if (!queue.running)
        return;
    bool wake = false;
    {
        Mutex::AutoLock lock(queue.mutex);
        queue.stopping = true;
        wake = std::exchange(queue.asleep, false);
    }
    if (wake)
        queue.jobQueued.Signal();
    // The thread writes every job still queued before it sees the stop.
    queue.thread.WaitForExit(false);
    queue.running = false;
    queue.stopping = false;
    CollectEndedWrites(queue);
}

ScreenshotWriterQueue::~ScreenshotWriterQueue()
{
    // The process is ending: no screenshot already captured is lost.
    StopWriterThread(*this);
}

// Hands a job to the writer thread, starting it when it is not running.
void QueueWrite(WriterJob* job)
{
    ScreenshotWriterQueue& queue = WriterQueue();
    if (!queue.running)
    {
        queue.thread.SetName("Screenshot");
        queue.thread.Run(&ScreenshotWriterBody, &queue);
        queue.running = queue.thread.HasPlatformThread();
    }
    bool wake = false;
    if (!queue.running)
    {
        // No thread could be made: the write happens here, as the frame's cost.
        WriteJob(*job);
        Mutex::AutoLock lock(queue.mutex);
        queue.ended.push_back(job);
    }
    else
    {
        Mutex::AutoLock lock(queue.mutex);
        queue.queued.push_back(job);
        wake = std::exchange(queue.asleep, false);
    }
    ++queue.outstanding;
    queue.outstandingBytes += job->capacity;
    queue.lastQueued = job;
    // A polling writer finds the job itself; only a sleeping one is woken (see kWriterPollInterval).
    if (wake)
        queue.jobQueued.Signal();
}

// The record of the capture just queued, for the present path to add to; null when it has ended
// and was collected already.
StoredScreenshot* LastQueuedRecord()
{
    WriterJob* job = WriterQueue().lastQueued;
    return job != nullptr ? &job->record : nullptr;
}

void ReportCaptureFailure()
{
    ORVEL_ERROR("Failed to capture screen shot");
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// What a super-size capture changes and puts back: each camera's viewport and projection, the
// anisotropy limits and each texture's mip-map bias. Saved by instance id, so an object destroyed
// meanwhile (a script may, while the cameras render) is skipped.
struct SavedCamera
{
    int instanceID = 0;
    Rectf viewport;
    // A projection a script set is the base of the tile shifts and is put back afterwards; the
    // others go back to the computed one.
    bool explicitProjection = false;
    Matrix4x4f projection;
};
struct SavedTexture
{
    int instanceID = 0;
    float mipBias = 0.0f;
};
struct SavedRenderState
{
    std::vector<SavedCamera> cameras;
    std::vector<SavedTexture> textures;
    int minAniso = 1;
    int maxAniso = 16;
};

template <class T>
T* FindSaved(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), T::kClassID) ? static_cast<T*>(object) : nullptr;
}

SavedRenderState SaveAndSharpen(int superSize)
{
    SavedRenderState saved;
    if (const RenderManager* manager = GetRenderManagerPtr())
        for (Camera* camera : manager->GetCameras())
            saved.cameras.push_back({camera->GetInstanceID(), camera->GetNormalizedViewportRect(),
                                     !camera->IsImplicitProjection(), camera->GetProjectionMatrix()});
    Texture::GetAnisoLimits(saved.minAniso, saved.maxAniso);
    Texture::SetAnisoLimits(16, 16);
    // n × n samples per final pixel: the mip level n times finer is log2(n) levels down, one more
    // for the sharpness the box filter of the interleave loses.
    const float biasChange = 1.0f + std::log2(static_cast<float>(superSize));
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindAllDerivedObjectPtrs(Texture::kClassID, &textures, false);
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        saved.textures.push_back({texture->GetInstanceID(), texture->GetMipMapBias()});
        if (texture->HasMipMap())
            texture->GetSettings().m_MipBias -= biasChange;
        texture->ApplySettings();
    }
    return saved;
}

void Restore(const SavedRenderState& saved)
{
    Texture::SetAnisoLimits(saved.minAniso, saved.maxAniso);
    for (const SavedTexture& entry : saved.textures)
        if (Texture* texture = FindSaved<Texture>(entry.instanceID))
        {
            texture->GetSettings().m_MipBias = entry.mipBias;
            texture->ApplySettings();
        }
    for (const SavedCamera& entry : saved.cameras)
        if (Camera* camera = FindSaved<Camera>(entry.instanceID))
        {
            camera->SetNormalizedViewportRect(entry.viewport);
            camera->ResetMatrices();
            if (entry.explicitProjection)
                camera->SetProjectionMatrix(entry.projection);
        }
}

// Shifts every saved camera's projection by tile (row, column)'s sub-pixel offset: a perspective
// projection through its row 0/1 column 2 (scaled by depth with the divide), an orthographic one
// through its translation.
void ShiftProjections(const SavedRenderState& saved, int row, int column, int superSize)
{
    for (const SavedCamera& entry : saved.cameras)
    {
        Camera* camera = FindSaved<Camera>(entry.instanceID);
        if (camera == nullptr)
            continue;
        Matrix4x4f projection = entry.projection;
        if (!entry.explicitProjection)
        {
            camera->ResetMatrices();
            projection = camera->GetProjectionMatrix();
        }
        const Rectf rect = camera->GetScreenViewportRect(false);
        const float dx = (static_cast<float>(column) / superSize - 0.5f) / (rect.width * 0.5f);
        const float dy = (static_cast<float>(row) / superSize - 0.5f) / (rect.height * 0.5f);
        if (camera->GetOrthographic())
        {
            projection.Get(0, 3) -= dx;
            projection.Get(1, 3) -= dy;
        }
        else
        {
            projection.Get(0, 2) += dx;
            projection.Get(1, 2) += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

// Renders and reads the n × n tiles into result (n·width wide): tile (row i, column j) pixel
// (x, y) goes to result pixel (x·n + j, y·n + i). False when a tile could not be read.
bool RenderAndReadTiles(GfxDevice& device, int x, int y, int width, int height, int n, uint8_t* tile, uint8_t* result)
{
    // The capture runs at the present, after the frame ended: the tiles are drawn inside a frame of
    // their own, as a camera rendered by hand is (outside one the forward loops draw nothing).
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    const SavedRenderState saved = SaveAndSharpen(n);
    const size_t resultWidth = static_cast<size_t>(width) * n;
    bool readOk = true;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            ShiftProjections(saved, i, j, n);
            if (RenderManager* manager = GetRenderManagerPtr())
                manager->RenderCameras();
            // What the frame draws over its cameras: the screen-space canvases, then the GUI.
            if (ModuleStepFunction canvases = GetModuleCallbackTable().canvasAfterCamerasStep)
                canvases();
            if (GetPlayerLoopServices().repaintGUI != nullptr)
                GetPlayerLoopServices().repaintGUI();
            if (!device.ReadPixels(x, y, width, height, tile))
                readOk = false;
            for (int ty = 0; ty < height; ++ty)
            {
                const uint8_t* source = tile + static_cast<size_t>(ty) * width * 4u;
                uint8_t* row = result + (static_cast<size_t>(ty) * n + i) * resultWidth * 4u;
                for (int tx = 0; tx < width; ++tx)
                    std::memcpy(row + (static_cast<size_t>(tx) * n + j) * 4u, source + static_cast<size_t>(tx) * 4u, 4);
            }
        }
    }
    if (beganFrame)
        device.EndFrame();
    Restore(saved);
    return readOk;
}

struct PngWriteContext
{
    std::string error;
    AtomicFileWriter file;
};

void PngError(png_structp png, png_const_charp message)
{
    static_cast<PngWriteContext*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}
// libpng's output goes to the temporary file of the atomic writer; a failed write ends the
// encoding (the writer keeps the platform's reason).
void PngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    PngWriteContext* context = static_cast<PngWriteContext*>(png_get_io_ptr(png));
    if (!context->file.Write(data, length))
        png_error(png, context->file.GetError().c_str());
}
void PngFlush(png_structp) {}
void PngWarning(png_structp, png_const_charp) {}
} // namespace

void RequestScreenshot(std::string_view fileName, int superSize)
{
    ScreenshotState& state = State();
    if (fileName.empty())
    {
        ORVEL_ERROR("A screen shot needs a file name");
        return;
    }
    if (IsAbsolute(fileName))
        state.path = std::string(fileName);
    else
    {
        // The documents folder is made on first use; a folder the caller names is not.
        const std::string documents = GetDocumentsPath();
        std::error_code ignored;
        if (!documents.empty())
            std::filesystem::create_directories(documents, ignored);
        state.path = JoinPath(documents, fileName);
    }
    state.superSize = std::clamp(superSize, 0, kMaxScreenshotSuperSize);
    state.pending = true;
}

bool IsScreenshotPending() { return State().pending; }
void CancelScreenshotRequest()
{
    State().pending = false;
    State().path.clear();
    State().superSize = 0;
}
std::string GetPendingScreenshotPath() { return State().pending ? State().path : std::string(); }
int GetPendingScreenshotSuperSize() { return State().superSize; }

uint64_t ComputeScreenshotBytes(int width, int height, int superSize)
{
    if (width <= 0 || height <= 0)
        return 0;
    const uint64_t n = static_cast<uint64_t>(std::max(superSize, 1));
    const uint64_t bytes = n * static_cast<uint64_t>(width) * n * static_cast<uint64_t>(height) * 4u;
    return bytes > kMaxScreenshotBytes ? 0 : bytes;
}

bool CaptureScreenshotIfPending(GfxDevice& device, int x, int y, int width, int height)
{
    ScreenshotState& state = State();
    if (!state.pending)
        return false;
    const std::string path = state.path;
    const int n = state.superSize < 2 ? 1 : state.superSize;
    state.pending = false;
    state.path.clear();

    // The size in 64 bits: n up to 16 over a large frame is beyond 32 bits.
    const uint64_t bytes = ComputeScreenshotBytes(width, height, n);
    // The writes still queued go on meanwhile; only when their pixels and this capture's would pass
    // the limit does the capture wait for the oldest. The buffers of those that ended are reused.
    if (bytes != 0)
        WaitForWrites(WriterQueue(), SIZE_MAX, bytes);
    uint64_t capacity = 0;
    uint8_t* result = bytes == 0 ? nullptr : TakePixelBuffer(bytes, capacity);
    if (result == nullptr)
    {
        ReportCaptureFailure();
        return false;
    }

    if (n == 1)
    {
        if (!device.ReadPixels(x, y, width, height, result))
        {
            ReturnPixelBuffer(result, capacity);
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
            ReturnPixelBuffer(result, capacity);
            ReportCaptureFailure();
            return false;
        }
        const bool readOk = RenderAndReadTiles(device, x, y, width, height, n, tile, result);
        delete[] tile;
        // A tile that did not read would leave garbage in the image: refuse the capture.
        if (!readOk)
        {
            ReturnPixelBuffer(result, capacity);
            ReportCaptureFailure();
            return false;
        }
    }

    // The frame is read bottom-up; the writer hands libpng its rows in reverse (no flip here).
    const size_t fullWidth = static_cast<size_t>(width) * n;
    const size_t fullHeight = static_cast<size_t>(height) * n;

    WriterJob* job = new WriterJob{path, result, capacity, static_cast<int>(fullWidth), static_cast<int>(fullHeight)};
    job->record.path = path;
    job->record.superSize = n;
    job->record.frameWidth = width;
    job->record.frameHeight = height;
    QueueWrite(job);
    return true;
}

bool WaitForScreenshotWriter()
{
    WaitForWrites(WriterQueue(), 0, 0);
    return g_LastWriteOk.load(std::memory_order_relaxed);
}

void StopScreenshotWriter() { StopWriterThread(WriterQueue()); }

void SetScreenshotWriterPollWindow(double seconds)
{
    g_WriterPollSeconds.store(seconds >= 0.0 ? seconds : kWriterPollSeconds, std::memory_order_relaxed);
}

bool TakeStoredScreenshot(StoredScreenshot& out)
{
    CollectEndedWrites(WriterQueue());
    if (g_Ended.empty())
        return false;
    out = g_Ended.front();
    g_Ended.pop_front();
    // The size as the file says, not as the capture meant it.
    if (out.stored && !ReadPNGSize(out.path, out.width, out.height))
        out.stored = false;
    if (out.requestedByFrame && out.frameShotIndex >= 0 && static_cast<size_t>(out.frameShotIndex) < g_FrameShots.size())
        g_FrameShots[static_cast<size_t>(out.frameShotIndex)].outcome =
            out.stored ? FrameScreenshotOutcome::kStored : FrameScreenshotOutcome::kNotWritten;
    else if (out.takenAtPresent && !out.stored)
        g_FailedScriptShots.push_back({out.presentedFrame, out.path});
    return true;
}

void ReportStoredScreenshots()
{
    StoredScreenshot shot;
    while (TakeStoredScreenshot(shot))
    {
        if (!shot.stored)
            continue;
        std::string line = "Screenshot stored: " + shot.path + " (" + std::to_string(shot.width) + "x" +
                           std::to_string(shot.height) + " PNG";
        if (shot.superSize >= 2)
            line += ", super size " + std::to_string(shot.superSize) + " of " + std::to_string(shot.frameWidth) + "x" +
                    std::to_string(shot.frameHeight);
        line += ")";
        PrintToConsole("%s\n", line.c_str());
    }
}

bool ReadPNGSize(const std::string& path, int& outWidth, int& outHeight)
{
    // Signature (8), IHDR length (4) and type (4), width and height (4 each, big-endian).
    unsigned char header[24] = {};
    if (!ReadFileIntoBuffer(path, header, sizeof(header)))
        return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    const auto word = [&](int at) {
        return (uint32_t(header[at]) << 24) | (uint32_t(header[at + 1]) << 16) | (uint32_t(header[at + 2]) << 8) |
               uint32_t(header[at + 3]);
    };
    const uint32_t width = word(16);
    const uint32_t height = word(20);
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    outWidth = static_cast<int>(width);
    outHeight = static_cast<int>(height);
    return true;
}

bool WriteScreenshotPNG(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error,
                        bool bottomUp)
{
    auto fail = [&](const std::string& text) {
        if (error != nullptr)
            *error = text;
        return false;
    };
    if (rgba == nullptr || width <= 0 || height <= 0)
        return fail("no image");
    // The PNG goes to a temporary file beside the final name and is renamed into place: a link at
    // the name is replaced rather than written through, and an earlier file of that name stays
    // whole until the new one is complete (a write that fails or is killed never touches it).
    PngWriteContext context;
    if (!context.file.Begin(path))
        return fail(context.file.GetError());

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, &PngError, &PngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return fail("out of memory");
    }
    // The RGBA rows as they are: libpng drops the alpha byte (the filler) as it encodes.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r)
        rows[r] = const_cast<png_bytep>(rgba) + static_cast<size_t>(bottomUp ? height - 1 - r : r) * width * 4u;
    // volatile: set between setjmp and a possible longjmp.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_set_write_fn(png, &context, &PngWriteData, &PngFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // zlib's fastest level with the Sub filter on every row: a 640 x 480 frame of the stage
        // encodes about five times faster than at the default level with every filter tried per
        // row (26 against 131 ms), for a file a quarter larger. No filter at all is slower: the
        // deflate stage then has more to match.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(png, info);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (!ok)
    {
        // A failed write of the file gives the platform's reason; a failure of the encoder its own.
        const std::string reason = !context.file.IsOpen() && !context.file.GetError().empty()
                                       ? context.file.GetError()
                                       : "PNG encoding failed: " + context.error;
        context.file.Abandon();
        return fail(reason);
    }
    if (!context.file.Commit())
        return fail(context.file.GetError());
    return true;
}

namespace
{
} // namespace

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

void SetScreenshotAtFrame(long frame, std::string file)
{
    g_FrameShots.clear();
    g_FailedScriptShots.clear();
    g_LastPresentedFrame = 0;
    if (frame > 0)
        AddScreenshotAtFrame(frame, std::move(file));
}

void AddScreenshotAtFrame(long frame, std::string file)
{
    if (frame <= 0)
        return;
    FrameShot shot;
    shot.frame = frame;
    shot.file = std::move(file);
    g_FrameShots.push_back(std::move(shot));
}

FrameScreenshotOutcome GetScreenshotAtFrameOutcome(size_t index)
{
    return index < g_FrameShots.size() ? g_FrameShots[index].outcome : FrameScreenshotOutcome::kNotAsked;
}

bool FinishScreenshotAtFrame()
{
    WaitForScreenshotWriter();
    ReportStoredScreenshots();
    bool allWritten = true;
    for (const FrameShot& shot : g_FrameShots)
    {
        switch (shot.outcome)
        {
        case FrameScreenshotOutcome::kNotAsked:
        case FrameScreenshotOutcome::kStored: continue;
        case FrameScreenshotOutcome::kNotReached:
            ORVEL_ERROR("The screenshot of frame %ld (%s) was not written: the run ended after %ld frame%s, so frame %ld was "
                        "never reached",
                        shot.frame, shot.file.c_str(), g_LastPresentedFrame, PluralSuffix(g_LastPresentedFrame), shot.frame);
            allWritten = false;
            continue;
        case FrameScreenshotOutcome::kCapturing:
        case FrameScreenshotOutcome::kNotWritten: break;
        }
        ORVEL_ERROR("The screenshot of frame %ld was not written to %s", shot.frame, (shot.path.empty() ? shot.file : shot.path).c_str());
        allWritten = false;
    }
    for (const FailedScriptShot& shot : g_FailedScriptShots)
    {
        ORVEL_ERROR("The screenshot that a script asked for in frame %ld was not written to %s", shot.frame,
                    shot.path.c_str());
        allWritten = false;
    }
    g_FailedScriptShots.clear();
    return allWritten;
}

namespace
{
void (*g_PresentCaptureHook)() = nullptr;
}

void SetPresentCaptureHook(void (*hook)()) { g_PresentCaptureHook = hook; }

namespace
{
// The part of the display surface the frame is presented in: the render manager's window when
// there is one, else the whole surface.
void GetPresentedRect(DisplaySurface* surface, int& x, int& y, int& width, int& height)
{
    x = y = 0;
    width = surface != nullptr ? surface->GetWidth() : 0;
    height = surface != nullptr ? surface->GetHeight() : 0;
    if (const RenderManager* manager = GetRenderManagerPtr())
    {
        const Rectf& window = manager->GetWindowRect();
        x = static_cast<int>(window.x);
        y = static_cast<int>(window.y);
        width = static_cast<int>(window.width);
        height = static_cast<int>(window.height);
    }
}
} // namespace

bool ReadPresentedFrame(std::vector<uint8_t>& rgba, int& width, int& height)
{
    width = height = 0;
    if (!IsGfxDevice())
        return false;
    int x = 0, y = 0;
    GetPresentedRect(GetGfxDisplaySurface(), x, y, width, height);
    if (width <= 0 || height <= 0)
        return false;
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    if (!GetGfxDevice().ReadPixels(x, y, width, height, rgba.data()))
    {
        rgba.clear();
        return false;
    }
    return true;
}

void QueueImageSaveFilled(const std::string& path, int width, int height, const std::function<void(uint8_t* rgba)>& fill,
                          std::function<void(bool stored, const std::string& error)> completion)
{
    const uint64_t bytes = fill ? ComputeScreenshotBytes(width, height, 1) : 0;
    if (bytes != 0)
        WaitForWrites(WriterQueue(), SIZE_MAX, bytes);
    uint64_t capacity = 0;
    uint8_t* pixels = bytes == 0 ? nullptr : TakePixelBuffer(bytes, capacity);
    if (pixels == nullptr)
    {
        if (completion)
            completion(false, bytes == 0 ? "no image to save" : "out of memory for the image");
        return;
    }
    fill(pixels);
    WriterJob* job = new WriterJob{path, pixels, capacity, width, height};
    job->topDown = true;
    job->completion = completion ? std::move(completion) : [](bool, const std::string&) {};
    QueueWrite(job);
}

void QueueImageSave(const std::string& path, const uint8_t* rgba, int width, int height,
                    std::function<void(bool stored, const std::string& error)> completion)
{
    const size_t bytes = static_cast<size_t>(ComputeScreenshotBytes(width, height, 1));
    QueueImageSaveFilled(path, width, height,
                         rgba != nullptr ? std::function<void(uint8_t*)>([rgba, bytes](uint8_t* out) { std::memcpy(out, rgba, bytes); })
                                         : std::function<void(uint8_t*)>(),
                         std::move(completion));
}

void CollectImageSaves() { CollectEndedWrites(WriterQueue()); }

void CaptureScreenshotAtPresent(long frameNumber, void (*beforeFrameShots)())
{
    g_LastPresentedFrame = std::max(g_LastPresentedFrame, frameNumber);
    // A script's request waits while the frame's own screenshots are taken: they read the finished
    // frame as it stands, and a super-size capture renders the frame again in tiles.
    const bool scriptRequest = IsScreenshotPending();
    const std::string scriptPath = GetPendingScreenshotPath();
    const int scriptSuperSize = GetPendingScreenshotSuperSize();
    CancelScreenshotRequest();

    const bool device = IsGfxDevice();
    int x = 0, y = 0, width = 0, height = 0;
    if (device)
    {
        DisplaySurface* surface = GetGfxDisplaySurface();
        GetPresentedRect(surface, x, y, width, height);
        if (surface != nullptr)
            surface->BindBackBuffer();
    }
    // The app's own capture reads the frame before anything is drawn over it.
    if (device && g_PresentCaptureHook != nullptr)
    {
        g_PresentCaptureHook();
        if (DisplaySurface* surface = GetGfxDisplaySurface())
            surface->BindBackBuffer();
    }

    // The script's request goes before the overlay when the frame's own screenshots do not need
    // the frame as it stands first.
    bool frameShotsDue = false;
    for (const FrameShot& shot : g_FrameShots)
        frameShotsDue = frameShotsDue || (shot.frame == frameNumber && shot.outcome == FrameScreenshotOutcome::kNotReached);
    auto takeScriptRequest = [&] {
        RequestScreenshot(scriptPath, scriptSuperSize);
        if (device)
        {
            if (CaptureScreenshotIfPending(GetGfxDevice(), x, y, width, height))
            {
                if (StoredScreenshot* record = LastQueuedRecord())
                {
                    record->takenAtPresent = true;
                    record->presentedFrame = frameNumber;
                }
            }
            else
                g_FailedScriptShots.push_back({frameNumber, scriptPath});
        }
    };
    bool scriptTaken = false;
    if (beforeFrameShots != nullptr)
    {
        if (scriptRequest && (scriptSuperSize < 2 || !frameShotsDue))
        {
            takeScriptRequest();
            scriptTaken = true;
        }
        beforeFrameShots();
        if (device)
            if (DisplaySurface* surface = GetGfxDisplaySurface())
                surface->BindBackBuffer();
    }

    // Every screenshot asked for this frame, in the order asked (two may name the same frame).
    for (size_t i = 0; i < g_FrameShots.size(); ++i)
    {
        FrameShot& shot = g_FrameShots[i];
        if (shot.frame != frameNumber || shot.outcome != FrameScreenshotOutcome::kNotReached)
            continue;
        RequestScreenshot(shot.file, 1);
        // Until the write ends (or the capture fails) the frame's screenshot is not written.
        shot.outcome = FrameScreenshotOutcome::kCapturing;
        shot.path = GetPendingScreenshotPath();
        if (device && CaptureScreenshotIfPending(GetGfxDevice(), x, y, width, height))
        {
            if (StoredScreenshot* record = LastQueuedRecord())
            {
                record->requestedByFrame = true;
                record->frameShotIndex = static_cast<int>(i);
            }
        }
        CancelScreenshotRequest();
    }

    if (scriptRequest && !scriptTaken)
        takeScriptRequest();
    ReportStoredScreenshots();
}
