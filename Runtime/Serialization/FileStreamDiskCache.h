#pragma once
// The disk-cache file streams: a download marked for caching writes each contained file straight
// into a temporary folder of the bundle cache (CachingManager.h) as its data is decoded, and at
// Finish moves the folder into place as the entry of its URL and version.
//
// Only a whole, verified download becomes an entry: Finish commits when no error is set, the
// stream was not abandoned, the directory was read, every payload byte arrived (processed ==
// total, every contained file complete) and the contained files read back with the expected CRC
// (when one is set). In every other case the temporary folder is deleted and nothing is listed.
//
// While the download runs, its temporary folder holds "__lock", open and exclusively locked, so
// the temporary-folder clean-up of another process (or a later manager) keeps it.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Serialization/FileStream.h"

inline constexpr const char* kDiskCacheNoSpaceError = "Not enough space in cache to write file.";
inline constexpr const char* kDiskCacheWriteError = "Couldn't write to cache file!";
inline constexpr const char* kDiskCacheHeaderError = "Couldn't write cache header file.";
inline constexpr const char* kDiskCacheRemoveError = "Couldn't remove existing cached file.";
inline constexpr const char* kDiskCacheMoveError = "Couldn't move cache data into place.";
inline constexpr const char* kDiskCacheTempFolderError = "Couldn't create a temporary cache folder.";
// The size of the pieces in which a plain stream handles its data; its directory must lie in the
// first one.
inline constexpr uint32_t kDiskCachePieceSize = 262144;

// The part both disk-cache kinds share: the temporary folder and its lock, the contained file
// being written, and the commit. Not thread-safe: the stream's worker thread drives it.
class DiskCacheWriter
{
public:
    // Creates the temporary folder and holds its "__lock"; on failure GetConstructionError names it.
    DiskCacheWriter(const std::string& cacheName, int version);
    // Deletes the temporary folder when it is still there (nothing was committed).
    ~DiskCacheWriter();
    DiskCacheWriter(const DiskCacheWriter&) = delete;
    DiskCacheWriter& operator=(const DiskCacheWriter&) = delete;

    const std::string& GetConstructionError() const { return m_ConstructionError; }
    const std::string& GetTempFolder() const { return m_TempFolder; }
    const std::string& GetCacheName() const { return m_CacheName; }
    int GetVersion() const { return m_Version; }
    uint32_t GetBytesWritten() const { return m_BytesWritten; }
    bool HasEntries() const { return m_HasEntries; }

    // Takes the directory read from the first data; false (error set) when a name may not be
    // written in a cache folder or appears twice.
    bool SetEntries(const dynamic_array<FileEntry>& entries, std::string& error);
    // Writes the bytes of payload [position, position + size) into the contained files they
    // belong to. False with the error set when a file cannot be opened or written.
    bool WritePiece(uint32_t position, const uint8_t* data, uint32_t size, std::string& error);
    // The checks and the steps of the commit (see the header comment). False with the error set
    // when the download is not committed; the temporary folder is then already deleted.
    bool Commit(uint32_t processedSize, uint32_t totalSize, uint32_t expectedCRC, std::string& error);
    // Closes both files and deletes the temporary folder with everything in it.
    void Discard();

private:
    struct Target
    {
        std::string name;
        uint32_t start = 0;
        uint32_t end = 0;
        uint32_t written = 0;
        bool created = false;
    };

    bool OpenTarget(size_t index, std::string& error);
    void CloseDataFile();
    bool ComputeCRC(uint32_t& crc) const;

    File m_DataFile;
    File m_LockFile;
    std::string m_DataFileName; // the contained file being written; empty between files
    std::string m_TempFolder;
    std::string m_CacheName;
    int m_Version = 0;
    uint32_t m_BytesWritten = 0;

    std::vector<Target> m_Targets;
    long m_OpenTarget = -1;
    bool m_HasEntries = false;
    std::string m_ConstructionError;
};

// LZMA payloads into the cache (kind 1).
class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& cacheName, int version);
    ~CompressedFileStreamDiskCache() override;

    void Finish() override;
    int GetKind() const override { return kFileStreamCompressedDiskCache; }
    bool WriteDecompressed(uint32_t size) override;

    const std::string& GetTempFolder() const { return m_Writer.GetTempFolder(); }

private:
    DiskCacheWriter m_Writer;
};

// Plain payloads into the cache (kind 3). The directory is read from the first piece of at most
// kDiskCachePieceSize bytes; only then is the space asked for (the expected size, or, while the
// size is unknown, the end of the last contained file).
class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const std::string& cacheName, int version);
    ~UncompressedFileStreamDiskCache() override;

    // Keeps every entry offered (the memory kind keeps only complete ones).
    void AddFileEntry(const char* name, uint32_t start, uint32_t end) override;
    void Finish() override;
    void Write(const uint8_t* data, uint32_t size) override;
    int GetKind() const override { return kFileStreamUncompressedDiskCache; }
    // The directory is read from the first data, never from memory blocks.
    bool TryReadDirectory(bool streaming) override { return true; }

    const std::string& GetTempFolder() const { return m_Writer.GetTempFolder(); }

private:
    bool HandlePiece(uint32_t position, const uint8_t* data, uint32_t size);

    DiskCacheWriter m_Writer;
    bool m_DirectoryRead = false;
};
