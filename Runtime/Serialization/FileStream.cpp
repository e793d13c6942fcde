/*
 * Receives a downloaded web-file payload and keeps it in memory blocks, decoding it first when it
 * is LZMA-compressed, with one dictionary buffer reused between decoders. Compressed input goes
 * from Write through the decoder to StoreStep and WriteDecompressed, plain input through
 * AcceptIncoming and CommitReceived; both publish byte counts after the copy, so other threads may
 * read what lies below them. TryReadDirectory rebuilds the entry list from the first block, and
 * Finish does so a last time before the CRC test. One mutex per stream covers entries, error text
 * and table allocation; nested calls lock it again, so it has to be re-entrant.
 */
#include "Runtime/Serialization/FileStream.h"

#include <new>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"

// ---------------------------------------------------------------------------------------------
// LZMA dictionary cache

namespace
{
// The mutex guards both other fields. inUse is set only together with a non-null buffer, so an
// empty cache is never marked as taken.
struct LzmaDictionaryCache
{
    Mutex mutex;
    // Stays allocated after its user frees it, ready for the next decoder; null before the first
    // matching request and after clean-up.
    void* buffer = nullptr;
    bool inUse = false;
};

// Built on first use and never destroyed, so a decoder freeing its dictionary during process exit
// (after static destructors may have run) still finds a valid mutex.
LzmaDictionaryCache& GetLzmaDictionaryCache()
{
    alignas(LzmaDictionaryCache) static unsigned char s_Storage[sizeof(LzmaDictionaryCache)];
    // A function-local static is initialised once even when several threads arrive together, and a
    // plain pointer has no destructor that could tear the object down.
    static LzmaDictionaryCache* s_Cache = new (s_Storage) LzmaDictionaryCache();
    return *s_Cache;
}

void CleanupLzmaDictionaryCache()
{
    LzmaDictionaryCache& cache = GetLzmaDictionaryCache();
    Mutex::AutoLock lock(cache.mutex);
    // A buffer still held by a decoder is only forgotten: its owner's free is then a plain one.
    if (cache.buffer != nullptr && !cache.inUse)
        FreeWithLabel(cache.buffer, kMemFile);
    // With the pointer cleared, a late free no longer matches the cache and reaches FreeWithLabel.
    // A matching request after this point would build a new buffer.
    cache.buffer = nullptr;
    cache.inUse = false;
}

RegisterRuntimeInitializeAndCleanup s_LzmaDictionaryCacheCallbacks(nullptr, &CleanupLzmaDictionaryCache);
} // namespace

// Only an exact size match may use the cache. If two decoders ask for 8388608 bytes at once, the
// first gets the cached buffer and the second falls through to the plain allocation, as does a
// request for 4194304 bytes or one whose cached allocation failed.
void* LzmaDictionaryCacheAllocate(size_t size)
{
    if (size == kLzmaCachedDictionarySize)
    {
        LzmaDictionaryCache& cache = GetLzmaDictionaryCache();
        Mutex::AutoLock lock(cache.mutex);
        if (!cache.inUse)
        {
            // Allocated under the lock, so two first requests cannot both build a buffer and lose
            // one.
            if (cache.buffer == nullptr)
                cache.buffer = WebFileAllocate(size, kMemFile);
            if (cache.buffer != nullptr)
            {
                cache.inUse = true;
                return cache.buffer;
            }
        }
    }
    return WebFileAllocate(size, kMemFile);
}

// Recognises the cached buffer by its address, so the caller need not know which kind of
// allocation it holds. The lock's scope ends before the plain free.
void LzmaDictionaryCacheFree(void* p)
{
    if (p == nullptr)
        return;
    {
        LzmaDictionaryCache& cache = GetLzmaDictionaryCache();
        Mutex::AutoLock lock(cache.mutex);
        if (p == cache.buffer)
        {
            // Only the mark is dropped; the memory stays for the next request.
            cache.inUse = false;
            return;
        }
    }
    FreeWithLabel(p, kMemFile);
}

bool IsLzmaDictionaryCacheInUse()
{
    LzmaDictionaryCache& cache = GetLzmaDictionaryCache();
    Mutex::AutoLock lock(cache.mutex);
    return cache.inUse;
}

// ---------------------------------------------------------------------------------------------
// FileStream

FileStream::FileStream() : m_Entries(kMemFile) {}

FileStream::~FileStream() = default;

namespace
{
// The caller must hold the stream's entry mutex. Null blocks mark an entry whose data is not in
// memory, and a null name is stored as empty text.
void AppendEntry(dynamic_array<FileEntry>& entries, const char* name, uint32_t start, uint32_t end, uint8_t** blocks)
{
    FileEntry& entry = entries.emplace_back();
    entry.name = name != nullptr ? name : "";
    entry.end = end;
    entry.blocks = blocks;
    entry.start = start;
}
} // namespace

void FileStream::AddFileEntry(const char* name, uint32_t start, uint32_t end)
{
    Mutex::AutoLock lock(m_EntryMutex);
    AppendEntry(m_Entries, name, start, end, nullptr);
}

void FileStream::AddHeldFileEntry(const WebFileBlocks& blocks, uint32_t heldSize, const char* name, uint32_t start,
                                  uint32_t end)
{
    // The range excludes end: with 1000 bytes held, a file at 400 to 1000 is kept and one at 400
    // to 1001 is left out. A file left out gets another chance at the next directory read, which
    // rebuilds the list.
    if (end > heldSize || !blocks.IsAllocated())
        return;
    Mutex::AutoLock lock(m_EntryMutex);
    AppendEntry(m_Entries, name, start, end, blocks.GetTable());
}

bool FileStream::TryReadDirectory(bool) { return true; }

bool FileStream::ReadDirectoryInto(const uint8_t* data, size_t length, std::string& error, uint32_t payloadSize)
{
    dynamic_array<WebFileDirectoryEntry> directory(kMemFile);
    bool ok = ReadWebFileDirectory(data, length, directory, error);

    // Held from the clearing to the last entry, so CopyEntries in another thread never sees a
    // half-built list. AddFileEntry locks the same mutex again inside the loop.
    Mutex::AutoLock lock(m_EntryMutex);
    // Streaming reads repeat as data arrives; without this each would add the same files again.
    m_Entries.clear();
    for (const WebFileDirectoryEntry& entry : directory)
    {
        uint32_t end = entry.offset + entry.size; // cannot wrap: the directory reader refused that
        // A payloadSize of 0 switches the test off. With 1000, an entry at offset 900 passes with
        // size 100 and is refused with size 101; the entries after a refused one are still
        // offered.
        if (payloadSize != 0 && end > payloadSize)
        {
            // A file said to lie past the end of the payload cannot be read from it.
            error = kWebFileCantReadDirectoryError;
            ok = false;
            continue;
        }
        // A virtual call: the memory kinds apply their held-bytes test here and may leave the
        // entry out.
        AddFileEntry(entry.name.c_str(), entry.offset, end);
    }
    return ok;
}

bool FileStream::ReadDirectory(const uint8_t* data, size_t length)
{
    std::string error;
    if (ReadDirectoryInto(data, length, error, 0))
        return true;
    SetFirstErrorText(error);
    return false;
}

// Only the first block goes to the reader, so the directory must lie wholly inside it. A false
// result while streaming just means that the caller may try again later.
bool FileStream::ReadDirectoryFromBlocks(const WebFileBlocks& blocks, uint32_t available, uint32_t totalSize,
                                         bool streaming)
{
    Mutex::AutoLock lock(m_EntryMutex); // the table only changes under this lock
    if (available == 0 || !blocks.IsAllocated() || blocks.GetTable()[0] == nullptr)
    {
        if (streaming)
            return true;
        // The download ended without a byte of payload data: there is no directory at all.
        SetFirstErrorText(kWebFileCantReadDirectoryError);
        return false;
    }
    uint32_t length = available < kWebFileBlockSize ? available : kWebFileBlockSize;
    std::string error;
    // While the download runs the directory may simply not have arrived in full: that is no
    // error, and the stream's error text is never touched (the worker must not see a passing one).
    if (ReadDirectoryInto(blocks.GetTable()[0], length, error, streaming ? 0 : totalSize))
        return true;
    if (!streaming)
        SetFirstErrorText(error);
    return false;
}

bool FileStream::CheckCRC()
{
    // Held for the whole calculation, so the entries cannot change under it; other threads asking
    // for entries or error text wait meanwhile.
    Mutex::AutoLock lock(m_EntryMutex);
    std::string error;
    if (CheckWebFileCRC(m_Entries.data(), m_Entries.size(), GetExpectedCRC(), error))
        return true;
    SetFirstErrorText(error);
    return false;
}

std::string FileStream::GetErrorText() const
{
    // The returned copy is made before the lock is released, so the worker cannot change the
    // string halfway through.
    Mutex::AutoLock lock(m_EntryMutex);
    return m_ErrorText;
}

bool FileStream::HasError() const
{
    Mutex::AutoLock lock(m_EntryMutex);
    return !m_ErrorText.empty();
}

// Replaces whatever text is there, unlike SetFirstErrorText.
void FileStream::SetErrorText(const std::string& text)
{
    Mutex::AutoLock lock(m_EntryMutex);
    m_ErrorText = text;
}

void FileStream::SetFirstErrorText(const std::string& text)
{
    Mutex::AutoLock lock(m_EntryMutex);
    // Keeps the root cause: when storing a step fails for lack of memory, Write afterwards offers
    // the decoder's own error, which must not replace the first one.
    if (m_ErrorText.empty())
        m_ErrorText = text;
}

void FileStream::CopyEntries(dynamic_array<FileEntry>& out) const
{
    Mutex::AutoLock lock(m_EntryMutex);
    out.assign(m_Entries.begin(), m_Entries.end());
}

void FileStream::ClearEntries()
{
    Mutex::AutoLock lock(m_EntryMutex);
    m_Entries.clear();
}

// ---------------------------------------------------------------------------------------------
// CompressedFileStream

CompressedFileStream::CompressedFileStream() : m_Decoder(&CompressedFileStream::StoreStep, this, kMemFile)
{
    // The two functions belong together: a dictionary from the first may be the shared buffer,
    // which the second hands back instead of freeing.
    m_Decoder.SetAllocator(&LzmaDictionaryCacheAllocate, &LzmaDictionaryCacheFree,
                           static_cast<uint32_t>(kLzmaCachedDictionarySize));
}

CompressedFileStream::~CompressedFileStream() { ReleaseDecoder(); }

// Runs from Finish and again from the destructor, so finishing the decoder twice has to be
// harmless.
void CompressedFileStream::ReleaseDecoder() { m_Decoder.Finish(); }

bool CompressedFileStream::StoreStep(void* userData, uint32_t position, const uint8_t* data, size_t size)
{
    CompressedFileStream* self = static_cast<CompressedFileStream*>(userData);
    // Must come before WriteDecompressed, which sizes the block table from GetTotalSize() at the
    // first step.
    self->m_TotalSize.store(self->m_Decoder.GetTotalSize(), std::memory_order_release);
    self->m_PendingOutput = data;
    bool stored = self->WriteDecompressed(static_cast<uint32_t>(size));
    self->m_PendingOutput = nullptr;
    if (!stored)
        return false;
    // Published after the bytes are stored: a reader that sees the size sees the data.
    self->m_DecodedSize.store(position + static_cast<uint32_t>(size), std::memory_order_release);
    return true;
}

void CompressedFileStream::Write(const uint8_t* data, uint32_t size)
{
    if (HasError())
        return;
    bool ok = m_Decoder.Write(data, size);
    // Covers a call that completes the header but yields no decoded step, where StoreStep would
    // not have published the size.
    if (m_Decoder.IsReady())
        m_TotalSize.store(m_Decoder.GetTotalSize(), std::memory_order_release);
    if (!ok)
        SetFirstErrorText(m_Decoder.GetError());
}

// ---------------------------------------------------------------------------------------------
// CompressedFileStreamMemory

CompressedFileStreamMemory::CompressedFileStreamMemory() : m_Blocks(kMemFile) {}

CompressedFileStreamMemory::~CompressedFileStreamMemory() = default;

void CompressedFileStreamMemory::AddFileEntry(const char* name, uint32_t start, uint32_t end)
{
    AddHeldFileEntry(m_Blocks, GetProcessedSize(), name, start, end);
}

bool CompressedFileStreamMemory::WriteDecompressed(uint32_t size)
{
    if (!m_Blocks.IsAllocated())
    {
        // Readers look at the table under this mutex, so it must not appear while they test it.
        Mutex::AutoLock lock(m_EntryMutex);
        if (!m_Blocks.Allocate(GetTotalSize()))
        {
            SetFirstErrorText(kFileStreamOutOfMemoryError);
            return false;
        }
    }
    // Every block the step touches is allocated before anything is copied, so a failure keeps
    // the stream as it was.
    if (!m_Blocks.Write(GetProcessedSize(), GetDecompressedData(), size))
    {
        SetFirstErrorText(kFileStreamOutOfMemoryError);
        return false;
    }
    return true;
}

bool CompressedFileStreamMemory::TryReadDirectory(bool streaming)
{
    return ReadDirectoryFromBlocks(m_Blocks, GetProcessedSize(), GetTotalSize(), streaming);
}

// The directory is read before the CRC test because the test runs over the entries that reading
// rebuilds. The decoder is released on every path, even after an error or an abandoned download.
void CompressedFileStreamMemory::Finish()
{
    if (IsAbandoned())
        ClearEntries();
    else if (!HasError() && TryReadDirectory(false))
        CheckCRC();
    ReleaseDecoder();
}

// ---------------------------------------------------------------------------------------------
// UncompressedFileStream

UncompressedFileStream::UncompressedFileStream() : m_Blocks(kMemFile) {}

UncompressedFileStream::~UncompressedFileStream() = default;

uint32_t UncompressedFileStream::GetTotalSize() const
{
    // Read once, so the test and the returned value agree even if the size is set in between.
    uint32_t expected = GetExpectedSize();
    return expected != 0 ? expected : GetProcessedSize();
}

bool UncompressedFileStream::AcceptIncoming(const uint8_t* data, uint32_t size)
{
    if (size == 0 || HasError())
        return false;
    if (data == nullptr)
    {
        SetFirstErrorText(kWebFileDecompressionFailureError);
        return false;
    }
    uint32_t received = m_ReceivedSize.load(std::memory_order_relaxed);
    // Added in 64 bits: 0xFFFFFFF0 received plus 0x20 more would wrap to 0x10 in 32 bits and pass
    // both limits below.
    uint64_t newReceived = uint64_t(received) + size;
    uint32_t expected = GetExpectedSize();
    if (expected != 0 && newReceived > expected)
    {
        // Counted all the same, so the length test at the end of the download fails.
        uint32_t counted = newReceived > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(newReceived);
        m_ReceivedSize.store(counted, std::memory_order_release);
        ORVEL_ERROR("Processing more than expected, %d < %d", static_cast<int>(expected), static_cast<int>(counted));
        return false;
    }
    // Reached only while the expected size is unknown, since a known one is at most 0xFFFFFFFF and
    // was tested above.
    if (newReceived > 0xFFFFFFFFu)
    {
        SetFirstErrorText(FormatString("Invalid Orvel Web File (payload larger than %u bytes).", 0xFFFFFFFFu));
        return false;
    }
    return true;
}

// Call only after the bytes are in place, as the release stores make them visible to readers. The
// stored size goes first, so a thread that sees the new received size also sees the stored size
// behind it.
void UncompressedFileStream::CommitReceived(uint32_t size)
{
    uint32_t received = m_ReceivedSize.load(std::memory_order_relaxed) + size;
    m_StoredSize.store(m_StoredSize.load(std::memory_order_relaxed) + size, std::memory_order_release);
    m_ReceivedSize.store(received, std::memory_order_release);
}

void UncompressedFileStream::Write(const uint8_t* data, uint32_t size)
{
    if (!AcceptIncoming(data, size))
        return;

    // The stored size, not the received one, gives the position, because refused bytes are counted
    // but occupy no space.
    uint32_t position = m_StoredSize.load(std::memory_order_relaxed);
    uint32_t needed = position + size; // within 32 bits: AcceptIncoming refused more
    if (!m_Blocks.IsAllocated() || m_Blocks.GetTotalSize() < needed)
    {
        // A known size gets its whole table at once; an unknown one grows with the data.
        uint32_t expected = GetExpectedSize();
        Mutex::AutoLock lock(m_EntryMutex);
        // With the size unknown, writes of 1000 and 500 bytes allocate for 1000 and then grow to
        // 1500; with 1500 expected, the first write allocates for 1500 and the second changes
        // nothing.
        bool ok = m_Blocks.IsAllocated() ? m_Blocks.Grow(needed) : m_Blocks.Allocate(expected != 0 ? expected : needed);
        if (!ok)
        {
            SetFirstErrorText(kFileStreamOutOfMemoryError);
            return;
        }
    }
    // Runs without the mutex: the copy lands at or above the published stored size, where readers
    // do not look yet. A failure returns before CommitReceived, leaving both counts unchanged.
    if (!m_Blocks.Write(position, data, size))
    {
        SetFirstErrorText(kFileStreamOutOfMemoryError);
        return;
    }
    CommitReceived(size);
}

void UncompressedFileStream::AddFileEntry(const char* name, uint32_t start, uint32_t end)
{
    // Only bytes really held count (dropped overflow is counted but not kept).
    AddHeldFileEntry(m_Blocks, m_StoredSize.load(std::memory_order_acquire), name, start, end);
}

bool UncompressedFileStream::TryReadDirectory(bool streaming)
{
    // The acquire pairs with the release in CommitReceived, so the bytes counted here can be read.
    return ReadDirectoryFromBlocks(m_Blocks, m_StoredSize.load(std::memory_order_acquire), GetTotalSize(), streaming);
}

void UncompressedFileStream::Finish()
{
    if (IsAbandoned())
        ClearEntries();
    else if (!HasError() && TryReadDirectory(false))
        CheckCRC();
}
