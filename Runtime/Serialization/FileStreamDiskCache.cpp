#include "Runtime/Serialization/FileStreamDiskCache.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/file.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Serialization/CachingManager.h"

// ---------------------------------------------------------------------------------------------
// DiskCacheWriter

DiskCacheWriter::DiskCacheWriter(const std::string& cacheName, int version) : m_CacheName(cacheName), m_Version(version)
{
    m_TempFolder = GetCachingManager().CreateTempFolder();
    if (m_TempFolder.empty())
    {
        m_ConstructionError = kDiskCacheTempFolderError;
        return;
    }
    if (!m_LockFile.Open(JoinPath(m_TempFolder, kCacheLockFileName), kWritePermission, kSilentReturnOnOpenFail))
    {
        CachingManager::DeleteTempFolder(m_TempFolder);
        m_TempFolder.clear();
        m_ConstructionError = kDiskCacheTempFolderError;
        return;
    }
    // The clean-up's in-use test is an exclusive lock attempt: holding the lock is what tells it
    // that this folder belongs to a live download. A file system without locks still caches; its
    // folders are then only safe from a clean-up running while no download is in progress.
    int result;
    do
        result = flock(m_LockFile.GetDescriptor(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
}

DiskCacheWriter::~DiskCacheWriter()
{
    Discard();
}

bool DiskCacheWriter::SetEntries(const dynamic_array<FileEntry>& entries, std::string& error)
{
    // The names come from the downloaded directory: each must stay a plain file inside the
    // temporary folder, and two files of one name would overwrite each other.
    std::set<std::string> names;
    m_Targets.clear();
    for (const FileEntry& entry : entries)
    {
        if (!IsSafeCacheFileName(entry.name) || !names.insert(entry.name).second)
        {
            error = kDiskCacheWriteError;
            m_Targets.clear();
            return false;
        }
        Target target;
        target.name = entry.name;
        target.start = entry.start;
        target.end = entry.end;
        m_Targets.push_back(target);
    }
    m_HasEntries = true;
    return true;
}

bool DiskCacheWriter::OpenTarget(size_t index, std::string& error)
{
    Target& target = m_Targets[index];
    // A file closed before its end (its range overlaps another's) is reopened without truncation.
    const int mode = target.created ? kReadWritePermission : kWritePermission;
    if (!m_DataFile.Open(JoinPath(m_TempFolder, target.name), mode, kSilentReturnOnOpenFail))
    {
        error = kDiskCacheWriteError;
        return false;
    }
    target.created = true;
    m_OpenTarget = static_cast<long>(index);
    m_DataFileName = target.name;
    return true;
}

void DiskCacheWriter::CloseDataFile()
{
    if (m_DataFile.IsOpen())
        m_DataFile.Close();
    m_OpenTarget = -1;
    m_DataFileName.clear();
}

bool DiskCacheWriter::WritePiece(uint32_t position, const uint8_t* data, uint32_t size, std::string& error)
{
    if (size == 0 || m_TempFolder.empty())
        return size == 0;
    const uint64_t pieceEnd = static_cast<uint64_t>(position) + size;
    std::vector<char> handled(m_Targets.size());
    for (size_t i = 0; i < m_Targets.size(); ++i)
    {
        const Target& target = m_Targets[i];
        handled[i] = !(target.start < target.end && target.start < pieceEnd && target.end > position);
    }

    // Passes over the entries in directory order; one contained file is open at a time, and an
    // entry waits for the next pass while another file still has bytes of this piece to take.
    // Every pass that leaves an entry waiting also handles the open file, so the passes end.
    for (;;)
    {
        bool waiting = false;
        for (size_t i = 0; i < m_Targets.size(); ++i)
        {
            if (handled[i])
                continue;
            if (m_OpenTarget >= 0 && static_cast<size_t>(m_OpenTarget) != i)
            {
                if (!handled[m_OpenTarget])
                {
                    waiting = true;
                    continue;
                }
                // The open file is done with this piece but not complete: ranges overlap. It is
                // reopened when its next bytes arrive.
                CloseDataFile();
            }
            if (m_OpenTarget < 0 && !OpenTarget(i, error))
                return false;

            Target& target = m_Targets[i];
            const uint32_t from = std::max(position, target.start);
            const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(pieceEnd, target.end));
            const uint32_t count = to - from;
            if (!m_DataFile.Write(from - target.start, data + (from - position), count))
            {
                error = kDiskCacheWriteError;
                return false;
            }
            m_BytesWritten += count;
            target.written += count;
            handled[i] = 1;
            if (to == target.end)
                CloseDataFile();
        }
        if (!waiting)
            return true;
    }
}

bool DiskCacheWriter::ComputeCRC(uint32_t& crc) const
{
    static constexpr size_t kChunk = 65536;
    std::vector<uint8_t> buffer(kChunk);
    crc = CRC32Begin();
    for (const Target& target : m_Targets)
    {
        if (target.start >= target.end)
            continue;
        File file;
        if (!file.Open(JoinPath(m_TempFolder, target.name), kReadPermission, kSilentReturnOnOpenFail))
            return false;
        const uint32_t length = target.end - target.start;
        for (uint32_t offset = 0; offset < length;)
        {
            const size_t want = std::min<size_t>(kChunk, length - offset);
            const size_t got = file.Read(offset, buffer.data(), want);
            if (got != want)
                return false;
            crc = CRC32Update(crc, buffer.data(), got);
            offset += static_cast<uint32_t>(got);
        }
    }
    crc = CRC32End(crc);
    return true;
}

bool DiskCacheWriter::Commit(uint32_t processedSize, uint32_t totalSize, uint32_t expectedCRC, std::string& error)
{
    if (m_TempFolder.empty())
    {
        error = m_ConstructionError.empty() ? std::string(kDiskCacheTempFolderError) : m_ConstructionError;
        return false;
    }
    if (!m_HasEntries)
    {
        error = kWebFileCantReadDirectoryError;
        return false;
    }
    // A download that stopped short must never pass for a complete entry.
    bool complete = processedSize == totalSize;
    for (const Target& target : m_Targets)
        complete = complete && (target.start >= target.end || target.written == target.end - target.start);
    if (!complete)
    {
        error = kWebFileBadFileLengthError;
        return false;
    }
    CloseDataFile();
    for (size_t i = 0; i < m_Targets.size(); ++i)
    {
        if (m_Targets[i].created)
            continue;
        // An empty contained file gets no bytes, so it is made here.
        if (!OpenTarget(i, error))
            return false;
        CloseDataFile();
    }
    if (expectedCRC != 0)
    {
        uint32_t crc = 0;
        if (!ComputeCRC(crc))
        {
            error = kDiskCacheWriteError;
            return false;
        }
        if (crc != expectedCRC)
        {
            error = FormatString(
                "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                expectedCRC, crc);
            return false;
        }
    }

    CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
    const std::string cacheFolder = cache.GetFolder("", true);
    if (cacheFolder.empty())
    {
        error = kDiskCacheMoveError;
        return false;
    }
    std::vector<std::string> names;
    for (const Target& target : m_Targets)
        names.push_back(target.name);
    const size_t infoBytes = WriteEntryInfoFile(m_TempFolder, names, static_cast<int>(GetCacheTime()));
    if (infoBytes == 0)
    {
        error = kDiskCacheHeaderError;
        return false;
    }
    m_BytesWritten += static_cast<uint32_t>(infoBytes);

    const std::string entryFolder =
        JoinPath(cacheFolder, CachingManager::GetCacheEntryName(cache, m_CacheName, m_Version));
    // An earlier entry of the name goes first; the cache deletes only a folder it made.
    if (!cache.RemoveEntry(entryFolder))
    {
        error = kDiskCacheRemoveError;
        return false;
    }
    // The rename is the commit. The lock goes with the folder and is removed after it: a folder
    // under "Temp" without its lock could be taken by another process's clean-up meanwhile.
    if (!RenameFile(m_TempFolder, entryFolder))
    {
        error = kDiskCacheMoveError;
        return false;
    }
    m_TempFolder.clear();
    DeleteFileOrDirectory(JoinPath(entryFolder, kCacheLockFileName));
    m_LockFile.Close();

    for (const std::string& name : names)
        ExcludeFileFromBackup(JoinPath(entryFolder, name));
    PrintToConsole("%s cached to %s\n", m_CacheName.c_str(), entryFolder.c_str());
    cache.AddEntry(entryFolder, m_BytesWritten);
    return true;
}

void DiskCacheWriter::Discard()
{
    CloseDataFile();
    if (m_LockFile.IsOpen())
        m_LockFile.Close();
    if (!m_TempFolder.empty() && DirectoryExists(m_TempFolder))
        CachingManager::DeleteTempFolder(m_TempFolder);
    m_TempFolder.clear();
}

// ---------------------------------------------------------------------------------------------
// CompressedFileStreamDiskCache

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& cacheName, int version)
    : m_Writer(cacheName, version)
{
    if (!m_Writer.GetConstructionError().empty())
        SetErrorText(m_Writer.GetConstructionError());
}

CompressedFileStreamDiskCache::~CompressedFileStreamDiskCache() = default;

bool CompressedFileStreamDiskCache::WriteDecompressed(uint32_t size)
{
    const uint8_t* data = GetDecompressedData();
    const uint32_t position = GetProcessedSize();
    std::string error;
    if (!m_Writer.HasEntries())
    {
        if (!GetCachingManager().GetCurrentCache().FreeSpace(GetTotalSize()))
        {
            SetFirstErrorText(kDiskCacheNoSpaceError);
            return false;
        }
        dynamic_array<FileEntry> entries(kMemFile);
        if (!ReadDirectoryInto(data, size, error, GetTotalSize()) ||
            (CopyEntries(entries), !m_Writer.SetEntries(entries, error)))
        {
            SetFirstErrorText(error);
            return false;
        }
    }
    if (!m_Writer.WritePiece(position, data, size, error))
    {
        SetFirstErrorText(error);
        return false;
    }
    return true;
}

void CompressedFileStreamDiskCache::Finish()
{
    std::string error;
    if (IsAbandoned())
        ClearEntries();
    else if (!HasError() && !m_Writer.Commit(GetProcessedSize(), GetTotalSize(), GetExpectedCRC(), error))
        SetFirstErrorText(error);
    m_Writer.Discard(); // nothing is left once the entry is in place
    ReleaseDecoder();
}

// ---------------------------------------------------------------------------------------------
// UncompressedFileStreamDiskCache

UncompressedFileStreamDiskCache::UncompressedFileStreamDiskCache(const std::string& cacheName, int version)
    : m_Writer(cacheName, version)
{
    if (!m_Writer.GetConstructionError().empty())
        SetErrorText(m_Writer.GetConstructionError());
}

UncompressedFileStreamDiskCache::~UncompressedFileStreamDiskCache() = default;

void UncompressedFileStreamDiskCache::AddFileEntry(const char* name, uint32_t start, uint32_t end)
{
    FileStream::AddFileEntry(name, start, end); // every entry, without blocks
}

void UncompressedFileStreamDiskCache::Write(const uint8_t* data, uint32_t size)
{
    // Bytes past a known expected size are reported and dropped there.
    if (!AcceptIncoming(data, size))
        return;
    const uint32_t position = m_StoredSize.load(std::memory_order_relaxed);
    for (uint32_t offset = 0; offset < size;)
    {
        const uint32_t piece = std::min(kDiskCachePieceSize, size - offset);
        if (!HandlePiece(position + offset, data + offset, piece))
            return;
        CommitReceived(piece);
        offset += piece;
    }
}

bool UncompressedFileStreamDiskCache::HandlePiece(uint32_t position, const uint8_t* data, uint32_t size)
{
    std::string error;
    if (!m_DirectoryRead)
    {
        dynamic_array<FileEntry> entries(kMemFile);
        if (!ReadDirectoryInto(data, size, error, GetExpectedSize()))
        {
            SetFirstErrorText(error);
            return false;
        }
        CopyEntries(entries);
        // While the size is unknown the directory tells how much is coming.
        uint32_t needed = GetExpectedSize();
        if (needed == 0)
            for (const FileEntry& entry : entries)
                needed = std::max(needed, entry.end);
        if (!GetCachingManager().GetCurrentCache().FreeSpace(needed))
        {
            SetFirstErrorText(kDiskCacheNoSpaceError);
            return false;
        }
        if (!m_Writer.SetEntries(entries, error))
        {
            SetFirstErrorText(error);
            return false;
        }
        m_DirectoryRead = true;
    }
    if (!m_Writer.WritePiece(position, data, size, error))
    {
        SetFirstErrorText(error);
        return false;
    }
    return true;
}

void UncompressedFileStreamDiskCache::Finish()
{
    std::string error;
    if (IsAbandoned())
        ClearEntries();
    else if (!HasError() && !m_Writer.Commit(GetProcessedSize(), GetTotalSize(), GetExpectedCRC(), error))
        SetFirstErrorText(error);
    m_Writer.Discard();
}
