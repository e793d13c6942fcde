#include "Runtime/Serialization/WebFileLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/FileStreamDiskCache.h"

namespace
{
const char* const kWorkerThreadName = "OrvelWebLoader";
const char* const kWorkerStartError = "The web-file loader's thread could not be started.";
// A level record that names more payload data than the finished stream holds would keep the
// request waiting for ever; it fails the download instead.
const char* const kLevelBeyondDataError = "Invalid Orvel Web File (level data beyond the end of the payload).";

void DefaultSleep(double seconds) { Thread::Sleep(seconds); }
std::atomic<WebFileLoaderSleepFunction> s_Sleep {&DefaultSleep};

void Wait(double seconds) { s_Sleep.load(std::memory_order_acquire)(seconds); }

struct LoaderState
{
    Mutex globalMutex; // the live list, the reference counts, stream creation and deletion
    WebFileLoader* first = nullptr;
    WebFileLoader* last = nullptr;
    int liveCount = 0;

    Mutex poolMutex;
    std::vector<uint8_t*> freeBuffers;
};

// Made by the init callback (or by the first loader, should one be created before it ran) and
// freed by the clean-up callback. Loaders that outlive it lock nothing any more.
std::atomic<LoaderState*> s_State {nullptr};

LoaderState* CurrentState() { return s_State.load(std::memory_order_acquire); }

LoaderState* GetOrCreateState()
{
    LoaderState* state = CurrentState();
    if (state == nullptr)
    {
        state = new LoaderState();
        s_State.store(state, std::memory_order_release);
    }
    return state;
}

// Locks the global loader mutex when the state exists.
class GlobalLock
{
public:
    GlobalLock() : m_State(CurrentState())
    {
        if (m_State != nullptr)
            m_State->globalMutex.Lock();
    }
    ~GlobalLock()
    {
        if (m_State != nullptr)
            m_State->globalMutex.Unlock();
    }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;
    LoaderState* State() const { return m_State; }

private:
    LoaderState* m_State;
};

void FreeChunkBuffer(uint8_t* buffer) { FreeWithLabel(buffer, kMemFile); }

RegisterRuntimeInitializeAndCleanup s_LoaderCallbacks(&WebFileLoader::InitializeLoaders,
                                                      &WebFileLoader::ShutdownLoaders);
} // namespace

void SetWebFileLoaderSleepFunction(WebFileLoaderSleepFunction function)
{
    s_Sleep.store(function != nullptr ? function : &DefaultSleep, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Process-wide state

void WebFileLoader::InitializeLoaders() { GetOrCreateState(); }

void WebFileLoader::ShutdownLoaders()
{
    LoaderState* state = CurrentState();
    if (state == nullptr)
        return;
    // The quit flags are set under the global mutex, but the workers are joined outside it: a
    // worker that is about to create its stream needs that mutex to get there and end.
    std::vector<WebFileLoader*> loaders;
    {
        Mutex::AutoLock lock(state->globalMutex);
        for (WebFileLoader* loader = state->first; loader != nullptr; loader = loader->m_Next)
        {
            loader->m_Quit.store(true, std::memory_order_release);
            loaders.push_back(loader);
        }
    }
    for (WebFileLoader* loader : loaders)
        loader->m_Worker.WaitForExit(false);
    {
        Mutex::AutoLock lock(state->globalMutex);
        while (state->first != nullptr)
            state->first->Unlink();
    }
    s_State.store(nullptr, std::memory_order_release);
    for (uint8_t* buffer : state->freeBuffers)
        FreeChunkBuffer(buffer);
    delete state;
}

int WebFileLoader::GetLiveLoaderCount()
{
    GlobalLock lock;
    return lock.State() != nullptr ? lock.State()->liveCount : 0;
}

// ---------------------------------------------------------------------------------------------
// ChunkBufferPool

uint8_t* ChunkBufferPool::Get(WebFileLoader& loader)
{
    int inFlight = loader.m_ChunksInFlight.fetch_add(1, std::memory_order_acq_rel) + 1;
    while (inFlight > WebFileLoader::kMaxChunksInFlight)
    {
        loader.m_ChunksInFlight.fetch_sub(1, std::memory_order_acq_rel);
        // A worker that stopped (failed, finished, or told to quit at shutdown) gives no chunk
        // back: waiting would never end.
        if (loader.HasError() || loader.IsFinished() || loader.m_Quit.load(std::memory_order_acquire))
            return nullptr;
        Wait(WebFileLoader::kWaitSeconds);
        inFlight = loader.m_ChunksInFlight.fetch_add(1, std::memory_order_acq_rel) + 1;
    }

    uint8_t* buffer = nullptr;
    if (LoaderState* state = CurrentState())
    {
        Mutex::AutoLock lock(state->poolMutex);
        if (!state->freeBuffers.empty())
        {
            buffer = state->freeBuffers.back();
            state->freeBuffers.pop_back();
        }
    }
    if (buffer == nullptr)
        buffer = static_cast<uint8_t*>(MallocWithLabel(WebFileLoader::kChunkSize, 16, kMemFile,
                                                       kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (buffer == nullptr)
        loader.m_ChunksInFlight.fetch_sub(1, std::memory_order_acq_rel);
    return buffer;
}

void ChunkBufferPool::Put(WebFileLoader& loader, uint8_t* buffer)
{
    loader.m_ChunksInFlight.fetch_sub(1, std::memory_order_acq_rel);
    if (buffer == nullptr)
        return;
    if (LoaderState* state = CurrentState())
    {
        Mutex::AutoLock lock(state->poolMutex);
        if (static_cast<int>(state->freeBuffers.size()) < kMaxFreeBuffers)
        {
            state->freeBuffers.push_back(buffer);
            return;
        }
    }
    FreeChunkBuffer(buffer);
}

int ChunkBufferPool::GetFreeBufferCount()
{
    LoaderState* state = CurrentState();
    if (state == nullptr)
        return 0;
    Mutex::AutoLock lock(state->poolMutex);
    return static_cast<int>(state->freeBuffers.size());
}

// ---------------------------------------------------------------------------------------------
// Life cycle

WebFileLoader::WebFileLoader(const char* cacheName, int cacheVersion, uint32_t expectedCRC)
    : m_CacheName(cacheName != nullptr ? cacheName : ""), m_CacheVersion(cacheVersion), m_ExpectedCRC(expectedCRC)
{
    LoaderState* state = GetOrCreateState();
    m_Worker.SetName(kWorkerThreadName);
    m_Worker.Run(&WebFileLoader::WorkerEntry, this);
    if (!m_Worker.HasPlatformThread())
    {
        // Nothing would ever decode the bytes: the request sees an error at once.
        SetError(kWorkerStartError);
        m_Finished.store(true, std::memory_order_release);
    }

    Mutex::AutoLock lock(state->globalMutex);
    m_Previous = state->last;
    m_Next = nullptr;
    if (state->last != nullptr)
        state->last->m_Next = this;
    else
        state->first = this;
    state->last = this;
    m_Linked = true;
    ++state->liveCount;
}

WebFileLoader::~WebFileLoader()
{
    m_Quit.store(true, std::memory_order_release);
    m_Worker.WaitForExit(false);
    {
        GlobalLock lock;
        delete m_Stream;
        m_Stream = nullptr;
    }
    {
        Mutex::AutoLock lock(m_ChunkMutex);
        for (const Chunk& chunk : m_Chunks)
            ChunkBufferPool::Put(*this, chunk.buffer);
        m_Chunks.clear();
    }
    GlobalLock lock;
    if (m_Linked)
        Unlink();
}

void WebFileLoader::Retain()
{
    GlobalLock lock;
    ++m_RefCount;
}

void WebFileLoader::Release()
{
    bool destroy = false;
    {
        GlobalLock lock;
        --m_RefCount;
        destroy = m_RefCount <= 0;
    }
    // Destroyed outside the global mutex: the destructor waits for the worker, which may need
    // that mutex to create or replace its stream before it can end.
    if (destroy)
        delete this;
}

void WebFileLoader::Unlink()
{
    // Called under the global mutex.
    LoaderState* state = CurrentState();
    if (!m_Linked)
        return;
    if (state != nullptr)
    {
        if (m_Previous != nullptr)
            m_Previous->m_Next = m_Next;
        else
            state->first = m_Next;
        if (m_Next != nullptr)
            m_Next->m_Previous = m_Previous;
        else
            state->last = m_Previous;
        --state->liveCount;
    }
    m_Previous = nullptr;
    m_Next = nullptr;
    m_Linked = false;
}

bool WebFileLoader::IsLinked() const
{
    GlobalLock lock;
    return m_Linked;
}

// ---------------------------------------------------------------------------------------------
// Main thread

void WebFileLoader::Feed(const uint8_t* data, uint32_t size, bool last)
{
    if (m_DownloadComplete.load(std::memory_order_acquire) || m_Quit.load(std::memory_order_acquire))
        return;
    uint32_t offset = 0;
    while (offset < size && !m_FeedStopped && !HasError())
    {
        uint8_t* buffer = nullptr;
        uint32_t position = 0;
        m_ChunkMutex.Lock();
        if (m_Chunks.empty() || m_Chunks.back().size == kChunkSize)
        {
            m_ChunkMutex.Unlock();
            buffer = ChunkBufferPool::Get(*this);
            if (buffer == nullptr)
            {
                // The rest cannot be queued in order; what was queued ends as a short download.
                m_FeedStopped = true;
                break;
            }
        }
        else
        {
            // Taken out of the queue while it is filled, so the worker never reads a chunk that
            // is being written.
            buffer = m_Chunks.back().buffer;
            position = m_Chunks.back().size;
            m_Chunks.pop_back();
            m_ChunkMutex.Unlock();
        }
        const uint32_t count = std::min(kChunkSize - position, size - offset);
        std::memcpy(buffer + position, data + offset, count);
        offset += count;
        m_FedSize.fetch_add(count, std::memory_order_acq_rel);
        Mutex::AutoLock lock(m_ChunkMutex);
        m_Chunks.push_back(Chunk {position + count, buffer});
    }
    if (last)
        m_DownloadComplete.store(true, std::memory_order_release);
}

bool WebFileLoader::IsReady() const
{
    if (HasError())
        return true;
    if (m_ExpectedCRC != 0 && !IsFinished())
        return false;
    return m_Ready.load(std::memory_order_acquire);
}

std::string WebFileLoader::GetErrorText() const
{
    return HasError() ? m_ErrorText : std::string();
}

void WebFileLoader::UpdateAll()
{
    GlobalLock lock;
    if (lock.State() == nullptr)
        return;
    WebFileLoader* loader = lock.State()->first;
    while (loader != nullptr)
    {
        WebFileLoader* next = loader->m_Next; // Update may unlink the loader
        loader->Update();
        loader = next;
    }
}

void WebFileLoader::WaitAndUpdate()
{
    m_Worker.WaitForExit(false);
    Update();
}

void WebFileLoader::Update()
{
    GlobalLock lock;
    if (HasError() || m_Stream == nullptr)
        return;
    // The header parse refused a file without levels, so there is always one to count.
    const int levelCount = static_cast<int>(m_Header.levels.size());
    if (m_LevelsDone == levelCount)
        return;

    // Sampled before the size: a worker that finishes in between must not make a stale size look
    // final.
    const bool finished = IsFinished();
    const uint32_t processed = m_Stream->GetProcessedSize();
    int levelsDone = m_LevelsDone;
    while (levelsDone < levelCount && processed >= m_Header.levels[levelsDone].payloadEnd)
        ++levelsDone;
    if (levelsDone == m_LevelsDone)
    {
        // The worker has ended without error and a level is still not complete: it never will be.
        if (finished)
            SetError(kLevelBeyondDataError);
        return;
    }

    const int kind = m_Stream->GetKind();
    if (kind == kFileStreamCompressedMemory || kind == kFileStreamUncompressedMemory)
    {
        if (!m_Stream->TryReadDirectory(true))
            return;
    }
    else if (!finished)
    {
        // The disk-cache files are usable only once the entry has been committed.
        return;
    }
    m_LevelsDone = levelsDone;
    m_Ready.store(m_LevelsDone >= static_cast<int>(m_Header.readyLevelCount), std::memory_order_release);
    if (m_LevelsDone == levelCount && m_Linked)
        Unlink();
}

int WebFileLoader::GetStreamKind() const
{
    GlobalLock lock;
    return m_Stream != nullptr ? m_Stream->GetKind() : -1;
}

int WebFileLoader::CopyStreamEntries(dynamic_array<FileEntry>& out) const
{
    GlobalLock lock;
    out.clear();
    if (m_Stream == nullptr)
        return -1;
    m_Stream->CopyEntries(out);
    return m_Stream->GetKind();
}

uint32_t WebFileLoader::GetProcessedSize() const
{
    GlobalLock lock;
    return m_Stream != nullptr ? m_Stream->GetProcessedSize() : 0;
}

// ---------------------------------------------------------------------------------------------
// Worker

void* WebFileLoader::WorkerEntry(void* self)
{
    static_cast<WebFileLoader*>(self)->RunWorker();
    return nullptr;
}

void WebFileLoader::RunWorker()
{
    while (!m_Quit.load(std::memory_order_acquire))
    {
        const bool downloadComplete = m_DownloadComplete.load(std::memory_order_acquire);
        for (;;)
        {
            m_ChunkMutex.Lock();
            if (m_Chunks.empty())
            {
                m_ChunkMutex.Unlock();
                if (!downloadComplete)
                    break; // wait for data
                if (PassesLengthTest())
                    FinishStream();
                return;
            }
            // A partial chunk waits for more data until the download has ended, so decoding runs
            // in full chunks.
            if (m_Chunks.front().size < kChunkSize && !downloadComplete)
            {
                m_ChunkMutex.Unlock();
                break;
            }
            const Chunk chunk = m_Chunks.front();
            m_Chunks.pop_front();
            m_ChunkMutex.Unlock();

            const bool processed = ProcessChunk(chunk.buffer, chunk.size);
            ChunkBufferPool::Put(*this, chunk.buffer);
            if (!processed)
                return;
        }
        Wait(kWaitSeconds);
    }

    // Told to quit before the download was finished: whatever arrived is incomplete, so the
    // stream keeps nothing (a disk-cache stream commits no entry).
    if (m_Stream != nullptr)
    {
        m_Stream->SetAbandoned();
        m_Stream->Finish();
    }
}

void WebFileLoader::SetError(const std::string& text)
{
    m_ErrorText = text;
    m_Error.store(true, std::memory_order_release);
}

void WebFileLoader::CreateStream()
{
    FileStream* stream = nullptr;
    GlobalLock lock;
    const bool cached = !m_CacheName.empty();
    if (m_Header.compressed)
    {
        if (cached)
            stream = new CompressedFileStreamDiskCache(m_CacheName, m_CacheVersion);
        else
            stream = new CompressedFileStreamMemory();
    }
    else
    {
        UncompressedFileStream* plain = nullptr;
        if (cached)
            plain = new UncompressedFileStreamDiskCache(m_CacheName, m_CacheVersion);
        else
            plain = new UncompressedFileStream();
        // A file that names no size (format below 2) or a size below its own header has no
        // usable expected size: 0 lets the stream grow with the data.
        const uint32_t fileSize = m_Header.fileSize;
        plain->SetExpectedSize(fileSize > m_Header.headerSize ? fileSize - m_Header.headerSize : 0);
        stream = plain;
    }
    stream->SetExpectedCRC(m_ExpectedCRC);
    m_Stream = stream;
}

bool WebFileLoader::ProcessChunk(const uint8_t* data, uint32_t size)
{
    if (!m_HeaderParsed.load(std::memory_order_relaxed))
    {
        WebFileHeader header;
        std::string headerError;
        if (ParseWebFileHeader(header, data, data + size, &headerError) != WebFileParseResult::Complete)
        {
            SetError(headerError.empty() ? kWebFileCantParseHeaderError : headerError);
            m_Quit.store(true, std::memory_order_release);
            return false;
        }
        data += header.headerSize;
        size -= header.headerSize;
        m_Header = std::move(header);
        m_HeaderParsed.store(true, std::memory_order_release);
    }

    bool isNew = false;
    if (m_Stream == nullptr)
    {
        CreateStream();
        isNew = true;
    }
    if (size > 0)
        m_Stream->Write(data, size);
    if (!m_Stream->HasError())
        return true;

    if (isNew && !m_CacheName.empty())
    {
        // The disk cache refused the download from its first bytes (no space, an unwritable
        // folder, a directory that does not fit): the data is still delivered, from memory.
        m_Stream->SetAbandoned();
        m_Stream->Finish();
        {
            GlobalLock lock;
            delete m_Stream;
            m_Stream = nullptr;
        }
        m_CacheName.clear();
        CreateStream();
        if (size > 0)
            m_Stream->Write(data, size);
        if (!m_Stream->HasError())
            return true;
    }

    SetError(m_Stream->GetErrorText());
    m_Stream->SetAbandoned();
    m_Stream->Finish();
    return false;
}

bool WebFileLoader::PassesLengthTest()
{
    if (HasError())
        return true;
    if (!IsHeaderParsed() || m_Stream == nullptr)
    {
        // The download ended before a single chunk held a header.
        SetError(kWebFileCantParseHeaderError);
        m_Finished.store(true, std::memory_order_release);
        return false;
    }
    // Besides the stream's own count, a download shorter than the size its header names is cut:
    // a compressed stream cut inside its LZMA header would otherwise look complete and empty.
    const bool shortOfHeaderSize = m_Header.fileSize != 0 && m_FedSize.load(std::memory_order_acquire) < m_Header.fileSize;
    if (m_Stream->GetProcessedSize() == m_Stream->GetTotalSize() && !shortOfHeaderSize)
        return true;
    SetError(kWebFileBadFileLengthError);
    m_Stream->SetAbandoned();
    m_Stream->Finish();
    m_Finished.store(true, std::memory_order_release);
    return false;
}

void WebFileLoader::FinishStream()
{
    if (m_Stream != nullptr)
    {
        m_Stream->Finish();
        if (m_Stream->HasError())
            SetError(m_Stream->GetErrorText());
    }
    m_Finished.store(true, std::memory_order_release);
}
