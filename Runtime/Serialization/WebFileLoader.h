#pragma once
// WebFileLoader: turns a web file that is being downloaded into its contained files while it
// arrives. The web request feeds every received byte (header included) on the main thread; the
// loader queues them in 131,072-byte chunks, and a worker thread of its own parses the header from
// the first chunk, creates the matching file stream (memory, or the bundle cache on disk for a
// cached request) and writes each chunk into it. Once per frame the main thread updates every
// live loader (UpdateAll): it reads the directory of a memory stream as the data arrives and
// counts the leading levels whose data is complete, which tells the request when the file is
// usable (IsReady).
//
// Loaders are reference-counted under one global loader mutex, which also guards the list of
// live loaders and the creation and deletion of every loader's stream; the chunk buffers come
// from a small shared pool. Both are process-wide state set up and freed through the runtime's
// init / clean-up registry.
//
// Failures never go to the error reporter: they become the loader's error text (the header
// parse, with the field and value of a header field out of range, "Bad file length.", every
// stream error), which the request turns into its own error.
//
//     WebFileLoader* loader = new WebFileLoader(nullptr, 0, 0); // memory download, no CRC test
//     loader->Retain();
//     loader->Feed(bytes, count, false); ... loader->Feed(nullptr, 0, true);
//     while (!loader->IsReady()) WebFileLoader::UpdateAll();
//     loader->Release();

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Serialization/WebFile.h"

class FileStream;

// The waits of the loader (the worker waiting for data, Feed waiting for a chunk buffer) go
// through this function, so tests can make them short. Null restores the default (Thread::Sleep).
using WebFileLoaderSleepFunction = void (*)(double seconds);
void SetWebFileLoaderSleepFunction(WebFileLoaderSleepFunction function);

class WebFileLoader
{
public:
    static constexpr uint32_t kChunkSize = 131072;
    // A loader holds at most this many chunk buffers (queued or being processed).
    static constexpr int kMaxChunksInFlight = 9;
    // The length of one wait for data or for a free chunk.
    static constexpr double kWaitSeconds = 0.05;

    // cacheName: the request's URL when the download goes into the bundle cache, null or empty
    // for a memory download. expectedCRC 0 means no test. Starts the worker and links the loader
    // into the live list; the reference count is 0 until the creator retains it.
    WebFileLoader(const char* cacheName, int cacheVersion, uint32_t expectedCRC);
    WebFileLoader(const WebFileLoader&) = delete;
    WebFileLoader& operator=(const WebFileLoader&) = delete;

    void Retain();
    // Destroys the loader when the count drops to 0 or below: waits for the worker first.
    void Release();

    // Main thread: appends bytes to the chunk queue; last = true marks the download complete.
    // Waits while the loader holds kMaxChunksInFlight chunks; an error on the loader drops the
    // rest of the bytes. Bytes fed after the download was marked complete, or once the worker was
    // told to quit (shutdown), are ignored.
    void Feed(const uint8_t* data, uint32_t size, bool last);

    // True once the error flag is set; otherwise false while an expected CRC is set and the
    // worker has not finished; otherwise whether the ready levels are complete (a web file
    // without level records is refused at its header).
    bool IsReady() const;

    // Once per frame, main thread: Update for every live loader, under the global mutex.
    static void UpdateAll();
    // Waits until the worker has ended (the download must have been marked complete), then
    // runs Update once. For a request that blocks until it is done.
    void WaitAndUpdate();
    // Main thread: advances the levels done and the ready flag; unlinks the loader from the live
    // list when every level is done.
    void Update();

    bool HasError() const { return m_Error.load(std::memory_order_acquire); }
    // The error text when the error flag is set, else empty.
    std::string GetErrorText() const;
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    // Valid once IsHeaderParsed.
    const WebFileHeader& GetHeader() const { return m_Header; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsDownloadComplete() const { return m_DownloadComplete.load(std::memory_order_acquire); }
    int GetLevelsDone() const { return m_LevelsDone; }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC; }
    bool IsLinked() const;
    int GetChunksInFlight() const { return m_ChunksInFlight.load(std::memory_order_acquire); }

    // Under the global mutex: the stream's kind (-1 before it exists) and, optionally, a copy of
    // its entries. A disk-cache download that fell back to memory reports a memory kind.
    int GetStreamKind() const;
    int CopyStreamEntries(dynamic_array<FileEntry>& out) const;
    // Bytes of payload data the stream has produced so far (0 before it exists).
    uint32_t GetProcessedSize() const;

    void SetThreadPriority(int priority) { m_Worker.SetPriority(priority); }

    // The process-wide state (live list, global mutex, chunk-buffer pool). The runtime's
    // init / clean-up registry calls these; Shutdown quits every live worker and unlinks every
    // loader (loaders still referenced stay usable but are no longer updated).
    static void InitializeLoaders();
    static void ShutdownLoaders();
    static int GetLiveLoaderCount();

private:
    friend class ChunkBufferPool;
    struct Chunk
    {
        uint32_t size;
        uint8_t* buffer;
    };

    ~WebFileLoader();

    static void* WorkerEntry(void* self);
    void RunWorker();
    bool ProcessChunk(const uint8_t* data, uint32_t size);
    void CreateStream();
    bool PassesLengthTest();
    void FinishStream();
    void SetError(const std::string& text);
    void Unlink();

    WebFileLoader* m_Previous = nullptr;
    WebFileLoader* m_Next = nullptr;
    bool m_Linked = false;
    std::atomic<int> m_ChunksInFlight {0};
    std::string m_CacheName; // worker only after construction (emptied by the memory fall-back)
    int m_CacheVersion = 0;
    int m_LevelsDone = 0; // main thread
    int m_RefCount = 0;   // global mutex
    uint32_t m_ExpectedCRC = 0;
    std::atomic<bool> m_Ready {false};
    std::atomic<bool> m_HeaderParsed {false};
    std::atomic<bool> m_Quit {false};
    std::atomic<bool> m_DownloadComplete {false};
    std::atomic<bool> m_Finished {false};
    std::atomic<bool> m_Error {false};
    std::string m_ErrorText; // written before m_Error is set, read after it is seen
    WebFileHeader m_Header;  // written by the worker before m_HeaderParsed is set
    std::atomic<uint64_t> m_FedSize {0}; // bytes queued by Feed
    bool m_FeedStopped = false;          // main thread: a chunk buffer could not be had
    Thread m_Worker;
    FileStream* m_Stream = nullptr; // created and deleted under the global mutex
    std::deque<Chunk> m_Chunks;
    Mutex m_ChunkMutex;
};

// The shared pool of chunk buffers: at most 4 free buffers of WebFileLoader::kChunkSize bytes are
// kept for the next download; the rest are freed as they come back.
class ChunkBufferPool
{
public:
    static constexpr int kMaxFreeBuffers = 4;
    // Takes a buffer for the loader, waiting while it holds its maximum; null when the loader has
    // an error (or has finished) or no memory could be had.
    static uint8_t* Get(WebFileLoader& loader);
    static void Put(WebFileLoader& loader, uint8_t* buffer);
    static int GetFreeBufferCount();
};
