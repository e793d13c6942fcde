#pragma once
// File streams: the receiving end of a web-file download. The loader's worker thread writes the
// payload into a stream piece by piece as it arrives; the stream decodes it (LZMA payloads),
// keeps the payload data (in memory blocks here, in the bundle cache for the disk-cache kinds),
// learns the directory and tests the CRC when the download has ended. The main thread only reads
// the sizes, the entries and the error text, and (memory kinds) reads the directory as the data
// arrives.
//
// Failures are never reported from here: they become the stream's error text, which the loader
// turns into the download's error. The first error sticks; later writes are ignored.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/WebFile.h"

enum FileStreamKind
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedDiskCache = 1,
    kFileStreamUncompressedMemory = 2,
    kFileStreamUncompressedDiskCache = 3,
};

// Error text of a memory stream that could not get memory for the data that arrived; nothing of
// that write is kept.
inline constexpr const char* kFileStreamOutOfMemoryError = "Not enough memory to hold the downloaded web file.";

class FileStream
{
public:
    FileStream();
    // Offered every directory entry by ReadDirectory. The base keeps it without blocks (the data
    // is not held in memory); the memory kinds keep only files whose last byte has arrived.
    virtual void AddFileEntry(const char* name, uint32_t start, uint32_t end);
    virtual ~FileStream();
    // Called once, after the last Write, or when the download is abandoned (see SetAbandoned).
    virtual void Finish() = 0;
    // The next payload bytes, in order; ignored once the error text is set.
    virtual void Write(const uint8_t* data, uint32_t size) = 0;
    virtual int GetKind() const = 0;
    // Payload data size expected in all, and payload data bytes produced so far. Written by the
    // worker, read from any thread without a lock.
    virtual uint32_t GetTotalSize() const = 0;
    virtual uint32_t GetProcessedSize() const = 0;
    // Memory kinds: reads the directory from the first block, while the download runs
    // (streaming = true: an incomplete directory is no error then) or at its end. True when no
    // data has arrived yet or when the directory was read. The base has nothing to read: true.
    virtual bool TryReadDirectory(bool streaming);

    // Reads the directory from [data, data + length) and offers each entry to AddFileEntry; the
    // entry list is rebuilt under the entry mutex. On failure the error text is set (unless an
    // earlier error is already there) and false returned.
    bool ReadDirectory(const uint8_t* data, size_t length);
    // Tests the expected CRC over the entries (CheckWebFileCRC); sets the error text on mismatch.
    bool CheckCRC();

    // The download stopped before its end (the loader quit early): Finish then keeps nothing.
    void SetAbandoned() { m_Abandoned.store(true, std::memory_order_release); }
    bool IsAbandoned() const { return m_Abandoned.load(std::memory_order_acquire); }

    std::string GetErrorText() const;
    bool HasError() const;
    void SetErrorText(const std::string& text);
    void SetExpectedCRC(uint32_t crc) { m_ExpectedCRC.store(crc, std::memory_order_relaxed); }
    uint32_t GetExpectedCRC() const { return m_ExpectedCRC.load(std::memory_order_relaxed); }
    // A copy of the entries (complete contained files only, for the memory kinds). The blocks
    // of a copied entry stay valid until the stream is destroyed.
    void CopyEntries(dynamic_array<FileEntry>& out) const;
    Mutex& GetEntryMutex() const { return m_EntryMutex; }

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

protected:
    // Runs the directory reader with the error kept apart; ReadDirectory and TryReadDirectory
    // decide whether it becomes the stream's error. On failure the entries read before it are
    // still offered. payloadSize > 0 refuses (as a failure) entries that reach past it.
    bool ReadDirectoryInto(const uint8_t* data, size_t length, std::string& error, uint32_t payloadSize);
    // The directory step of the memory kinds over their blocks, `available` bytes of which hold
    // data (see TryReadDirectory). At the end of the download (streaming false) having no data,
    // or a directory entry reaching past totalSize, is an error.
    bool ReadDirectoryFromBlocks(const WebFileBlocks& blocks, uint32_t available, uint32_t totalSize, bool streaming);
    // The memory kinds' AddFileEntry: keeps the entry, with the blocks' table, only when the file's
    // last byte is among the first heldSize bytes of allocated blocks, so the list never hands out
    // data still to come.
    void AddHeldFileEntry(const WebFileBlocks& blocks, uint32_t heldSize, const char* name, uint32_t start,
                          uint32_t end);
    // Sets the error text only when none is set yet.
    void SetFirstErrorText(const std::string& text);
    // Drops every entry (an abandoned stream keeps nothing).
    void ClearEntries();

    dynamic_array<FileEntry> m_Entries;
    mutable Mutex m_EntryMutex; // guards m_Entries and m_ErrorText
    std::string m_ErrorText;
    std::atomic<uint32_t> m_ExpectedCRC{0};
    std::atomic<bool> m_Abandoned{false};
};

// LZMA payloads ("OrvelWeb"). Write parses the 13-byte LZMA header from the first call's data and
// decodes in steps of at most kWebFileDecodeStepSize bytes, handing each step to
// WriteDecompressed. The decoder's dictionary comes from the shared dictionary cache.
class CompressedFileStream : public FileStream
{
public:
    CompressedFileStream();
    ~CompressedFileStream() override;
    void Write(const uint8_t* data, uint32_t size) override;
    // Stores the next `size` decoded bytes, GetDecompressedData(), which belong at payload
    // position GetProcessedSize(). Returns false to stop the stream (after setting the error
    // text; without one the stream fails with the decompression error).
    virtual bool WriteDecompressed(uint32_t size) = 0;

    uint32_t GetTotalSize() const override { return m_TotalSize.load(std::memory_order_acquire); }
    uint32_t GetProcessedSize() const override { return m_DecodedSize.load(std::memory_order_acquire); }
    bool IsDecoderReady() const { return m_Decoder.IsReady(); }

protected:
    // The decoded bytes of the step being stored (valid inside WriteDecompressed only).
    const uint8_t* GetDecompressedData() const { return m_PendingOutput; }
    // Frees the output buffer and the decoder's buffers (returning the dictionary to the cache);
    // the sizes and the error text stay. Called by Finish and the destructor.
    void ReleaseDecoder();

private:
    static bool StoreStep(void* userData, uint32_t position, const uint8_t* data, size_t size);

    WebFileLzmaDecoder m_Decoder;
    std::atomic<uint32_t> m_TotalSize{0};
    std::atomic<uint32_t> m_DecodedSize{0};
    const uint8_t* m_PendingOutput = nullptr;
};

// LZMA payload kept in memory blocks (kind 0). The block table is made at the first decoded
// output, blocks as data reaches them.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    CompressedFileStreamMemory();
    ~CompressedFileStreamMemory() override;
    void AddFileEntry(const char* name, uint32_t start, uint32_t end) override;
    void Finish() override;
    int GetKind() const override { return kFileStreamCompressedMemory; }
    bool WriteDecompressed(uint32_t size) override;
    bool TryReadDirectory(bool streaming) override;

    // The payload data received so far (bytes below GetProcessedSize() are final).
    const WebFileBlocks& GetBlocks() const { return m_Blocks; }

private:
    WebFileBlocks m_Blocks;
};

// Plain payloads ("OrvelRaw") kept in memory blocks (kind 2). The loader sets the expected size
// (fileSize - headerSize); 0 means unknown: the storage then grows with the data and the total
// size is whatever has arrived. Bytes beyond a known expected size are reported
// ("Processing more than expected") and dropped.
class UncompressedFileStream : public FileStream
{
public:
    UncompressedFileStream();
    ~UncompressedFileStream() override;
    void SetExpectedSize(uint32_t size) { m_ExpectedSize.store(size, std::memory_order_release); }
    uint32_t GetExpectedSize() const { return m_ExpectedSize.load(std::memory_order_acquire); }

    void AddFileEntry(const char* name, uint32_t start, uint32_t end) override;
    void Finish() override;
    void Write(const uint8_t* data, uint32_t size) override;
    int GetKind() const override { return kFileStreamUncompressedMemory; }
    // The expected size, or the received size while the size is unknown.
    uint32_t GetTotalSize() const override;
    // Every byte received, dropped overflow included (so a loader's length test sees it).
    uint32_t GetProcessedSize() const override { return m_ReceivedSize.load(std::memory_order_acquire); }
    bool TryReadDirectory(bool streaming) override;

    const WebFileBlocks& GetBlocks() const { return m_Blocks; }

protected:
    // Checks the next `size` bytes before they are stored. Nothing to store (no bytes, or an error
    // already set): false. A null data pointer sets the decompression-failure error: false. Bytes
    // beyond a known expected size are reported ("Processing more than expected", once per such
    // write), counted as received and must be dropped: false. Bytes beyond the 32-bit size range
    // set the error text: false.
    bool AcceptIncoming(const uint8_t* data, uint32_t size);
    // Counts `size` bytes, accepted and stored, as received.
    void CommitReceived(uint32_t size);

    std::atomic<uint32_t> m_ExpectedSize{0};
    std::atomic<uint32_t> m_ReceivedSize{0};
    std::atomic<uint32_t> m_StoredSize{0}; // bytes held in the blocks (no dropped overflow)

private:
    WebFileBlocks m_Blocks;
};

// The process-wide LZMA dictionary cache: a request of exactly kLzmaCachedDictionarySize bytes
// takes the one cached buffer when no other decoder holds it (allocated at the first such
// request, freed at shutdown); every other request is a plain allocation. Null on failure.
inline constexpr size_t kLzmaCachedDictionarySize = 8388608;
void* LzmaDictionaryCacheAllocate(size_t size);
void LzmaDictionaryCacheFree(void* p);
bool IsLzmaDictionaryCacheInUse(); // for tests
