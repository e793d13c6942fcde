#include "Runtime/Serialization/CachingManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Foundation/Digest.h"
#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/GUID.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
constexpr const char kCacheRootFolderName[] = "OrvelCache";

struct RootState
{
    Mutex mutex;
    std::string rootOverride;
    // The paths whose refusal was reported since the override last changed: said once, not at
    // every use.
    std::set<std::string> reportedRefusals;
};

// Reached from worker threads and during shutdown, so never destroyed.
RootState& GetRootState()
{
    static RootState* s_State = new RootState();
    return *s_State;
}

std::atomic<CacheClockFunction> s_Clock {nullptr};

Mutex& GetManagerMutex()
{
    static Mutex* s_Mutex = new Mutex();
    return *s_Mutex;
}

CachingManager* s_Manager = nullptr;

// A whole decimal number of at most 64 bits; a sign only when allowed.
bool ParseInteger(const std::string& text, bool allowSign, long long& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    size_t i = 0;
    if (allowSign && text[0] == '-')
        i = 1;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    errno = 0;
    char* end = nullptr;
    value = strtoll(text.c_str(), &end, 10);
    return errno == 0 && end == text.c_str() + text.size();
}

bool ParseInt32(const std::string& text, bool allowSign, int& value)
{
    long long wide = 0;
    if (!ParseInteger(text, allowSign, wide) || wide < INT32_MIN || wide > INT32_MAX)
        return false;
    value = static_cast<int>(wide);
    return true;
}

// The lines of text, each ended by "\n"; an unfinished last line is left out (a file cut short
// while being written must not yield a shortened name or number).
std::vector<std::string> SplitCompleteLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin))
    {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

int64_t FolderSize(const std::string& path)
{
    std::set<std::string> entries;
    if (!ListDirectory(path, entries))
        return 0;
    int64_t total = 0;
    for (const std::string& entry : entries)
    {
        struct stat info;
        if (lstat(entry.c_str(), &info) != 0)
            continue; // vanished since the listing
        if (S_ISDIR(info.st_mode))
            total += FolderSize(entry);
        else if (S_ISREG(info.st_mode))
            total += static_cast<int64_t>(info.st_size);
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Descriptor-relative folder work: nothing below the root is reached through a link.

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A folder descriptor, closed when it goes.
class FolderHandle
{
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : m_Fd(fd) {}
    ~FolderHandle() { Reset(-1); }
    FolderHandle(FolderHandle&& other) noexcept : m_Fd(other.m_Fd) { other.m_Fd = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept
    {
        if (this != &other)
        {
            Reset(other.m_Fd);
            other.m_Fd = -1;
        }
        return *this;
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int Get() const { return m_Fd; }
    bool IsOpen() const { return m_Fd >= 0; }
    void Reset(int fd)
    {
        if (m_Fd >= 0)
            close(m_Fd);
        m_Fd = fd;
    }

private:
    int m_Fd = -1;
};

// Says a refusal once per path (until the override changes).
void ReportRefusal(const std::string& path, const char* why)
{
    RootState& state = GetRootState();
    {
        Mutex::AutoLock lock(state.mutex);
        if (!state.reportedRefusals.insert(path).second)
            return;
    }
    ORVEL_WARNING("Bundle cache: %s %s; the cache does not use it, so nothing is cached, written or deleted there "
                  "and downloads stay in memory",
                  path.c_str(), why);
}

bool IsRegularFileAt(int folderFd, const char* name)
{
    struct stat info;
    return fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// The names in the open folder other than "." and ".."; false when it cannot be read.
bool ListFolderAt(int folderFd, std::vector<std::string>& names)
{
    const int listFd = openat(folderFd, ".", kFolderOpenFlags);
    if (listFd < 0)
        return false;
    DIR* folder = fdopendir(listFd);
    if (folder == nullptr)
    {
        close(listFd);
        return false;
    }
    for (;;)
    {
        errno = 0;
        const dirent* entry = readdir(folder);
        if (entry == nullptr)
            break;
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    const bool read = errno == 0;
    closedir(folder);
    return read;
}

// A folder the cache made: it holds the marker, or (an entry) its information file.
bool IsCacheOwnedFolder(int folderFd)
{
    return IsRegularFileAt(folderFd, kCacheMarkerFileName) || IsRegularFileAt(folderFd, kCacheInfoFileName);
}

// Removes name inside the open folder parentFd: a folder with everything below it, anything else
// unlinked. A folder is entered only through a descriptor opened without following links, so a
// folder swapped for a link midway is unlinked, never entered. path is for messages.
bool RemoveTreeAt(int parentFd, const std::string& name, const std::string& path)
{
    struct stat info;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    {
        if (errno == ENOENT)
            return true;
        ORVEL_ERROR("Bundle cache: could not examine %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    int flags = 0;
    if (S_ISDIR(info.st_mode))
    {
        FolderHandle folder(openat(parentFd, name.c_str(), kFolderOpenFlags));
        if (folder.IsOpen())
        {
            std::vector<std::string> children;
            if (!ListFolderAt(folder.Get(), children))
            {
                ORVEL_ERROR("Bundle cache: could not read folder %s: %s", path.c_str(), strerror(errno));
                return false;
            }
            for (const std::string& child : children)
                if (!RemoveTreeAt(folder.Get(), child, JoinPath(path, child)))
                    return false;
            flags = AT_REMOVEDIR;
        }
        else if (errno == ENOENT)
            return true;
        else if (errno != ELOOP && errno != ENOTDIR)
        {
            ORVEL_ERROR("Bundle cache: could not open folder %s: %s", path.c_str(), strerror(errno));
            return false;
        }
        // ELOOP or ENOTDIR: swapped for a link or a file since it was examined; unlink that.
    }
    if (unlinkat(parentFd, name.c_str(), flags) == 0 || errno == ENOENT)
        return true;
    ORVEL_ERROR("Bundle cache: could not delete %s: %s", path.c_str(), strerror(errno));
    return false;
}

// The empty marker file that makes a folder the cache's own.
bool WriteMarker(const std::string& folder)
{
    std::string error;
    if (WriteFileAtomically(JoinPath(folder, kCacheMarkerFileName), "", 0, &error))
        return true;
    ORVEL_ERROR("Bundle cache: could not mark %s as the cache's own: %s", folder.c_str(), error.c_str());
    return false;
}

// A download folder of the cache's under "Temp": named by a GUID's text, and holding the marker,
// an "__info" file or the download's "__lock" (what a download of a cache written before the
// marker holds), or nothing at all (a download cut off as it began).
bool IsCacheDownloadFolder(int tempFd, const std::string& name)
{
    OrvelGUID guid;
    if (!StringToGUID(name, guid) || GUIDToString(guid) != name)
        return false;
    FolderHandle folder(openat(tempFd, name.c_str(), kFolderOpenFlags));
    if (!folder.IsOpen())
        return false;
    if (IsCacheOwnedFolder(folder.Get()) || IsRegularFileAt(folder.Get(), kCacheLockFileName))
        return true;
    std::vector<std::string> children;
    return ListFolderAt(folder.Get(), children) && children.empty();
}

// A root without the marker is still the cache's when it is empty, or when it holds only what a
// cache root holds: its info file, the temporary folder holding only download folders of the
// cache's, and entry folders with their info file. Caches written before the marker existed are
// such roots; they are claimed, not refused, so that an upgrade does not lose what was
// downloaded. Anything else (a user's folder whose only contents are under "Temp", say) is not.
bool IsUnmarkedCacheRoot(int rootFd, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
    {
        if (name == kCacheInfoFileName)
        {
            if (!IsRegularFileAt(rootFd, name.c_str()))
                return false;
            continue;
        }
        FolderHandle folder(openat(rootFd, name.c_str(), kFolderOpenFlags));
        if (!folder.IsOpen())
            return false;
        if (name != kCacheTempFolderName)
        {
            if (!IsCacheOwnedFolder(folder.Get()))
                return false;
            continue;
        }
        std::vector<std::string> downloads;
        if (!ListFolderAt(folder.Get(), downloads))
            return false;
        for (const std::string& download : downloads)
            if (!IsCacheDownloadFolder(folder.Get(), download))
                return false;
    }
    return true;
}

enum class RootAccess
{
    Open,    // the cache's own root, opened
    Missing, // not there (and not made): nothing to read or delete
    Refused  // there, but not the cache's own (reported)
};

// Opens the cache root without following a link at it. A missing root is made with its parents
// when create is set; a missing or empty one is claimed with the marker. Any other folder is the
// cache's only when the marker is inside.
RootAccess OpenCacheRoot(const std::string& root, bool create, FolderHandle& handle)
{
    handle.Reset(open(root.c_str(), kFolderOpenFlags));
    if (!handle.IsOpen() && errno == ENOENT && create)
    {
        const std::string parent = ParentDirectory(root);
        if ((parent.empty() || CreateDirectoryRecursive(parent)) && mkdir(root.c_str(), 0755) != 0 && errno != EEXIST)
            ORVEL_ERROR("Bundle cache: could not create the cache folder %s: %s", root.c_str(), strerror(errno));
        handle.Reset(open(root.c_str(), kFolderOpenFlags));
    }
    if (!handle.IsOpen())
    {
        const int error = errno;
        struct stat info;
        if (error == ENOENT)
            return RootAccess::Missing;
        if (lstat(root.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            ReportRefusal(root, "is a symbolic link");
        else if (error == ENOTDIR)
            ReportRefusal(root, "is not a folder");
        else
            ReportRefusal(root, FormatString("cannot be opened (%s)", strerror(error)).c_str());
        return RootAccess::Refused;
    }
    if (IsRegularFileAt(handle.Get(), kCacheMarkerFileName))
        return RootAccess::Open;
    // Claiming is done by one thread at a time: the scan and a download may open a fresh root at
    // once, and one must not list the other's half-made folders and marker as foreign files.
    static Mutex s_ClaimMutex;
    Mutex::AutoLock claim(s_ClaimMutex);
    if (IsRegularFileAt(handle.Get(), kCacheMarkerFileName))
        return RootAccess::Open;
    std::vector<std::string> names;
    if (ListFolderAt(handle.Get(), names) && IsUnmarkedCacheRoot(handle.Get(), names) && WriteMarker(root))
        return RootAccess::Open;
    handle.Reset(-1);
    ReportRefusal(root, FormatString("holds files and no %s marker, so it is not a folder the cache made",
                                     kCacheMarkerFileName)
                            .c_str());
    return RootAccess::Refused;
}

// Opens (with create: makes when missing) the folder name inside the open folder parentFd,
// never through a link. missing is set, and false returned, when it is not there; a link or a
// file at the name is reported (path names it) and false returned.
bool OpenSubfolderAt(int parentFd, const std::string& name, const std::string& path, bool create,
                     FolderHandle& handle, bool& missing)
{
    missing = false;
    handle.Reset(openat(parentFd, name.c_str(), kFolderOpenFlags));
    if (!handle.IsOpen() && errno == ENOENT && create)
    {
        if (mkdirat(parentFd, name.c_str(), 0755) != 0 && errno != EEXIST)
        {
            ORVEL_ERROR("Bundle cache: could not create folder %s: %s", path.c_str(), strerror(errno));
            return false;
        }
        handle.Reset(openat(parentFd, name.c_str(), kFolderOpenFlags));
    }
    if (handle.IsOpen())
        return true;
    if (errno == ENOENT)
    {
        missing = true;
        return false;
    }
    const int error = errno;
    struct stat info;
    // A link opened with O_NOFOLLOW | O_DIRECTORY fails with ELOOP or ENOTDIR, as a file does.
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        ReportRefusal(path, "is a symbolic link");
    else if (error == ENOTDIR || error == ELOOP)
        ReportRefusal(path, "is not a folder");
    else
        ORVEL_ERROR("Bundle cache: could not open folder %s: %s", path.c_str(), strerror(error));
    return false;
}

enum class FolderAccess
{
    Open,
    Missing, // not there: nothing to read or delete, which is no error
    Refused  // the root is not the cache's own, or a folder on the way is a link or no folder
};

// Opens root/relative (one or more components) below the cache's own root, each folder relative
// to its parent's descriptor. With create, the root and the folders on the way are made.

FolderAccess OpenCacheFolder(const std::string& root, const std::string& relative, bool create, FolderHandle& handle)
{
    FolderHandle current;
    switch (OpenCacheRoot(root, create, current))
    {
        case RootAccess::Open:
            break;
        case RootAccess::Missing:
            return create ? FolderAccess::Refused : FolderAccess::Missing;
        case RootAccess::Refused:
            return FolderAccess::Refused;
    }
    std::string path = root;
    for (const std::string& component : SplitByChar(relative.data(), relative.size(), '/'))
    {
        if (component == "." || component == "..")
            return FolderAccess::Refused;
        path = JoinPath(path, component);
        FolderHandle next;
        bool missing = false;
        if (!OpenSubfolderAt(current.Get(), component, path, create, next, missing))
            return missing ? FolderAccess::Missing : FolderAccess::Refused;
        current = std::move(next);
    }
    handle = std::move(current);
    return FolderAccess::Open;
}

// Whether the temporary folder's "__lock" is held by a live download (one that cannot be opened
// as a plain file counts as held, so the folder stays).
bool IsLockHeldAt(int folderFd)
{
    const int fd = openat(folderFd, kCacheLockFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno != ENOENT;
    struct stat info;
    bool held = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    if (!held)
    {
        int result;
        do
            result = flock(fd, LOCK_EX | LOCK_NB);
        while (result != 0 && errno == EINTR);
        held = result != 0;
        if (!held)
            flock(fd, LOCK_UN);
    }
    close(fd);
    return held;
}

// Deletes parent/name when it is a folder the cache made; a link or file at the name is
// unlinked when unlinkOthers is set (it is never followed). True when it is gone.
bool RemoveOwnedFolderAt(int parentFd, const std::string& name, const std::string& path, bool unlinkOthers)
{
    struct stat info;
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
    {
        if (unlinkOthers)
            return RemoveTreeAt(parentFd, name, path);
        ORVEL_WARNING("Bundle cache: %s is not a folder the cache made; it is left as it is", path.c_str());
        return false;
    }
    {
        FolderHandle folder(openat(parentFd, name.c_str(), kFolderOpenFlags));
        if (!folder.IsOpen())
            return errno == ENOENT;
        if (!IsCacheOwnedFolder(folder.Get()))
        {
            ORVEL_WARNING("Bundle cache: %s holds neither the cache's %s marker nor an %s file, so the cache did not "
                          "make it; it is not deleted",
                          path.c_str(), kCacheMarkerFileName, kCacheInfoFileName);
            return false;
        }
    }
    return RemoveTreeAt(parentFd, name, path);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Root, clock, helpers

std::string GetCacheRootFolder()
{
    {
        RootState& state = GetRootState();
        Mutex::AutoLock lock(state.mutex);
        if (!state.rootOverride.empty())
            return state.rootOverride;
    }
    const std::string caches = GetCachesPath();
    // Without a caches folder "OrvelCache" alone would name a folder under the working folder.
    return caches.empty() ? std::string() : JoinPath(caches, kCacheRootFolderName);
}

void SetCacheRootFolderOverride(const std::string& path)
{
    RootState& state = GetRootState();
    Mutex::AutoLock lock(state.mutex);
    state.rootOverride = path;
    state.reportedRefusals.clear();
}

CacheClockFunction SetCacheClock(CacheClockFunction clock)
{
    return s_Clock.exchange(clock);
}

int64_t GetCacheTime()
{
    CacheClockFunction clock = s_Clock.load();
    return clock != nullptr ? clock() : static_cast<int64_t>(time(nullptr));
}

std::string ComputeSHA1Hex(const void* bytes, size_t length)
{
    uint8_t digest[kSHA1DigestSize];
    ComputeSHA1(bytes, length, digest);
    return BytesToHexString(digest, kSHA1DigestSize);
}

int64_t GetFolderSize(const std::string& path)
{
    return FolderSize(MakeAbsolutePath(path));
}

bool IsSafeCacheFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name == kCacheInfoFileName || name == kCacheLockFileName ||
        name == kCacheMarkerFileName)
        return false;
    return name.find_first_of(std::string("/\n\r\0", 4)) == std::string::npos;
}

size_t WriteEntryInfoFile(const std::string& folder, const std::vector<std::string>& fileNames, int time)
{
    std::string text = FormatString("-1\n%d\n%d\n", time, static_cast<int>(fileNames.size()));
    for (const std::string& name : fileNames)
    {
        if (name.empty() || name.find_first_of(std::string("\n\0", 2)) != std::string::npos)
            return 0;
        text += name;
        text += '\n';
    }
    return WriteFileAtomically(JoinPath(folder, kCacheInfoFileName), text.data(), text.size()) ? text.size() : 0;
}

bool ParseEntryInfoText(const std::string& text, int& time, std::vector<std::string>& fileNames)
{
    time = 0;
    fileNames.clear();
    const std::vector<std::string> lines = SplitCompleteLines(text);
    int storedTime = 0;
    int count = 0;
    if (lines.size() < 3 || lines[0] != "-1" || !ParseInt32(lines[1], true, storedTime) ||
        !ParseInt32(lines[2], false, count) || lines.size() - 3 < static_cast<size_t>(count))
        return false;
    for (int i = 0; i < count; ++i)
        if (!IsSafeCacheFileName(lines[3 + i]))
            return false;
    fileNames.assign(lines.begin() + 3, lines.begin() + 3 + count);
    time = storedTime;
    return true;
}

bool ReadEntryInfoFile(const std::string& folder, int& time, std::vector<std::string>& fileNames)
{
    std::string text;
    if (!ReadTextFile(JoinPath(folder, kCacheInfoFileName), text))
    {
        time = 0;
        fileNames.clear();
        return false;
    }
    return ParseEntryInfoText(text, time, fileNames);
}

bool IsCompleteCacheEntry(const std::string& folder)
{
    int time = 0;
    std::vector<std::string> names;
    if (!ReadEntryInfoFile(folder, time, names))
        return false;
    for (const std::string& name : names)
        if (!FileExists(JoinPath(folder, name)))
            return false;
    return true;
}

bool ReadCacheInfoFile(const std::string& folder, int& expiry)
{
    std::string text;
    if (!ReadTextFile(JoinPath(folder, kCacheInfoFileName), text))
        return false;
    return ParseCacheInfoText(text, expiry);
}

bool ParseCacheInfoText(const std::string& text, int& expiry)
{
    const std::vector<std::string> lines = SplitCompleteLines(text);
    if (lines.empty())
        return false;
    // The expiry is written as the unsigned text of its sign-widened 64-bit value, so a negative
    // one appears as a number near 2^64.
    const std::string& line = lines[0];
    if (line.empty() || line.size() > 20 || line.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long value = strtoull(line.c_str(), nullptr, 10);
    if (errno != 0)
        return false;
    const int64_t widened = static_cast<int64_t>(value);
    if (widened < INT32_MIN || widened > INT32_MAX)
        return false;
    expiry = static_cast<int>(widened);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Cache

CachingManager::Cache::Cache() = default;

CachingManager::Cache::~Cache()
{
    m_Ready.store(true, std::memory_order_release);
    WaitForScan();
    Mutex::AutoLock lock(m_Mutex);
    m_Entries.clear();
    m_UsedBytes = 0;
}

void CachingManager::Cache::Start(const std::string& name, bool scan)
{
    WaitForScan(); // a scan of an earlier start must not run on
    m_Name = name;
    m_Expiry.store(static_cast<int32_t>(GetCacheTime() + m_ExpirationDelay), std::memory_order_release);
    const std::string folder = GetFolder("", false);
    int expiry = 0;
    if (!folder.empty() && ReadCacheInfoFile(folder, expiry))
        m_Expiry.store(expiry, std::memory_order_release);

    if (!scan || folder.empty())
    {
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    m_Ready.store(false, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_UsedBytes = 0;
        m_Entries.clear();
    }
    m_Scanner.SetName("OrvelCacheScan");
    m_Scanner.Run(ScannerEntry, this);
    if (!m_Scanner.HasPlatformThread())
        Scan(); // the thread could not be made (reported): list the entries here
}

void CachingManager::Cache::WaitForScan()
{
    Mutex::AutoLock lock(m_ScannerJoinMutex);
    m_Scanner.WaitForExit(false);
}

void* CachingManager::Cache::ScannerEntry(void* self)
{
    static_cast<Cache*>(self)->Scan();
    return nullptr;
}

void CachingManager::Cache::Scan()
{
    std::set<std::string> paths;
    const std::string folder = GetFolder("", false);
    if (!folder.empty() && DirectoryExists(folder))
        ListDirectory(folder, paths);
    for (const std::string& path : paths)
    {
        if (IsReady() || m_Scanner.IsQuitSignaled())
            break;
        FolderHandle entry(open(path.c_str(), kFolderOpenFlags));
        if (entry.IsOpen() && IsCacheOwnedFolder(entry.Get()))
            AddEntry(path, GetFolderSize(path));
    }
    Mutex::AutoLock lock(m_Mutex);
    WriteInfoFile(*this, false);
    m_Ready.store(true, std::memory_order_release);
}

std::string CachingManager::Cache::GetFolder(const std::string& relativePath, bool create) const
{
    const std::string root = GetCacheRootFolder();
    if (root.empty() || m_Name.empty())
        return std::string();
    // Every folder on the way is opened without following a link (and made with create); a
    // folder not there yet is fine for a reader, who then finds nothing.
    // Without create the last component of relativePath is what the caller examines (an entry
    // folder, a file), so only the folders above it are walked.
    std::string walked = m_Name;
    if (create)
        walked = JoinPath(m_Name, relativePath);
    else if (!ParentDirectory(relativePath).empty())
        walked = JoinPath(m_Name, ParentDirectory(relativePath));
    FolderHandle folder;
    if (OpenCacheFolder(root, walked, create, folder) == FolderAccess::Refused)
        return std::string();
    return JoinPath(JoinPath(root, m_Name), relativePath);
}

bool CachingManager::Cache::DeleteEntryFolder(const std::string& folder) const
{
    const std::string absolute = MakeAbsolutePath(folder);
    const std::string cacheFolder = GetFolder("", false);
    const std::string name = LastPathComponent(absolute);
    if (cacheFolder.empty() || ParentDirectory(absolute) != cacheFolder || !IsSafeCacheFileName(name))
    {
        ORVEL_WARNING("Bundle cache: %s is not an entry of the cache %s; it is not deleted", absolute.c_str(),
                      cacheFolder.empty() ? m_Name.c_str() : cacheFolder.c_str());
        return false;
    }
    FolderHandle parent;
    switch (OpenCacheFolder(GetCacheRootFolder(), m_Name, false, parent))
    {
        case FolderAccess::Open:
            return RemoveOwnedFolderAt(parent.Get(), name, absolute, true);
        case FolderAccess::Missing:
            return true;
        case FolderAccess::Refused:
            break;
    }
    return false;
}

bool CachingManager::Cache::RemoveEntry(const std::string& folder)
{
    const std::string absolute = MakeAbsolutePath(folder);
    Mutex::AutoLock lock(m_Mutex);
    if (!DeleteEntryFolder(absolute))
        return false;
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        if (it->folder == absolute)
        {
            m_UsedBytes -= it->size;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
    return true;
}

void CachingManager::Cache::AddEntry(const std::string& folder, int64_t size)
{
    int time = 0;
    std::vector<std::string> names;
    if (!ReadEntryInfoFile(folder, time, names))
        time = 0; // missing or another layout: never expires by age

    const std::string absolute = MakeAbsolutePath(folder);
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        if (it->folder == absolute)
        {
            m_UsedBytes -= it->size;
            it = m_Entries.erase(it);
        }
        else
            ++it;
    }
    if (time > 0 && static_cast<int64_t>(time) < GetCacheTime() - m_ExpirationDelay)
    {
        DeleteEntryFolder(absolute); // expired: not listed, even when it cannot be deleted
        return;
    }
    m_UsedBytes += size;
    m_Entries.insert(CacheEntry {absolute, size, static_cast<int32_t>(time)});
}

bool CachingManager::Cache::FreeSpace(int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_MaximumBytes - m_UsedBytes >= bytes)
        return true;

    // Work out first whether evicting what may go would be enough: a download that cannot fit
    // anyway must not cost the cache its entries.
    std::vector<std::multiset<CacheEntry, EntryOrder>::iterator> victims;
    int64_t freed = 0;
    for (auto it = m_Entries.begin(); it != m_Entries.end() && m_MaximumBytes - (m_UsedBytes - freed) < bytes; ++it)
    {
        if (IsPathInUse(it->folder)) // a folder that no longer exists is not in use
            continue;
        victims.push_back(it);
        freed += it->size;
    }
    if (m_MaximumBytes - (m_UsedBytes - freed) < bytes)
        return false;

    for (auto it : victims)
    {
        if (!DeleteEntryFolder(it->folder))
            continue; // not the cache's own, or could not be deleted: passed over
        m_UsedBytes -= it->size;
        m_Entries.erase(it);
    }
    return m_MaximumBytes - m_UsedBytes >= bytes;
}

int64_t CachingManager::Cache::GetUsedBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_UsedBytes;
}

int64_t CachingManager::Cache::GetMaximumBytes() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MaximumBytes;
}

void CachingManager::Cache::SetMaximumBytes(int64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    m_MaximumBytes = bytes;
}

std::vector<CachingManager::CacheEntry> CachingManager::Cache::GetEntries() const
{
    Mutex::AutoLock lock(m_Mutex);
    return std::vector<CacheEntry>(m_Entries.begin(), m_Entries.end());
}

int32_t CachingManager::Cache::GetOldestEntryTime() const
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries.empty() ? 0 : m_Entries.begin()->time;
}

// ---------------------------------------------------------------------------------------------
// Manager

CachingManager::CachingManager()
{
    SetCurrentCache(kSharedCacheName, kCacheUnlimitedBytes);
    CleanTempFolders();
}

CachingManager::~CachingManager()
{
    delete m_CurrentCache;
}

void CachingManager::SetCurrentCache(const std::string& name, int64_t maximumBytes)
{
    delete m_CurrentCache;
    m_CurrentCache = new Cache();
    m_CurrentCache->m_Name = name;
    const std::string folder = m_CurrentCache->GetFolder("", false);
    if (!folder.empty() && DirectoryExists(folder))
        WriteInfoFile(*m_CurrentCache, true);
    m_CurrentCache->SetMaximumBytes(maximumBytes);
    m_CurrentCache->Start(name, true);
}

std::string CachingManager::GetCacheEntryName(const Cache& cache, const std::string& url, int version)
{
    // The query goes first, so that a "/" inside it cannot pick the name.
    const std::string withoutQuery = url.substr(0, url.find('?'));
    std::string text = LastPathComponent(withoutQuery);
    if (version != 0)
        text += FormatString("@%d", version);
    return ComputeSHA1Hex(text.data(), text.size());
}

std::string CachingManager::CreateTempFolder()
{
    const std::string root = GetCacheRootFolder();
    if (root.empty())
        return std::string();
    FolderHandle temp;
    if (OpenCacheFolder(root, kCacheTempFolderName, true, temp) != FolderAccess::Open)
        return std::string();
    const std::string name = GUIDToString(GenerateGUID());
    const std::string folder = JoinPath(JoinPath(root, kCacheTempFolderName), name);
    // Made here and now (never an existing folder), and marked before anyone uses it.
    if (mkdirat(temp.Get(), name.c_str(), 0755) != 0)
    {
        ORVEL_ERROR("Bundle cache: could not create the download folder %s: %s", folder.c_str(), strerror(errno));
        return std::string();
    }
    if (!WriteMarker(folder))
    {
        RemoveTreeAt(temp.Get(), name, folder);
        return std::string();
    }
    return folder;
}

bool CachingManager::DeleteTempFolder(const std::string& folder)
{
    const std::string root = GetCacheRootFolder();
    const std::string absolute = MakeAbsolutePath(folder);
    const std::string name = LastPathComponent(absolute);
    if (root.empty() || ParentDirectory(absolute) != JoinPath(root, kCacheTempFolderName) || name.empty() ||
        name == "." || name == "..")
    {
        ORVEL_WARNING("Bundle cache: %s is not a download folder of the cache; it is not deleted", absolute.c_str());
        return false;
    }
    FolderHandle temp;
    switch (OpenCacheFolder(root, kCacheTempFolderName, false, temp))
    {
        case FolderAccess::Open:
            return RemoveOwnedFolderAt(temp.Get(), name, absolute, false);
        case FolderAccess::Missing:
            return true;
        case FolderAccess::Refused:
            break;
    }
    return false;
}

void CachingManager::WriteInfoFile(Cache& cache, bool renewExpiry)
{
    const std::string folder = cache.GetFolder("", false);
    if (folder.empty() || !DirectoryExists(folder))
        return;
    if (renewExpiry)
        cache.SetExpiry(static_cast<int32_t>(GetCacheTime() + cache.GetExpirationDelay()));
    const int64_t expiry = cache.GetExpiry();
    const int64_t oldest = cache.GetOldestEntryTime();
    const std::string text = FormatString("%llu\n%d\n%llu\n", static_cast<unsigned long long>(expiry), 1,
                                          static_cast<unsigned long long>(oldest));
    const std::string path = JoinPath(folder, kCacheInfoFileName);
    std::string error;
    if (!WriteFileAtomically(path, text.data(), text.size(), &error))
        ORVEL_WARNING("Bundle cache: could not write %s (%s); the cache's expiry is not kept", path.c_str(),
                      error.c_str());
}

void CachingManager::CleanTempFolders()
{
    const std::string root = GetCacheRootFolder();
    if (root.empty())
        return;
    FolderHandle temp;
    if (OpenCacheFolder(root, kCacheTempFolderName, false, temp) != FolderAccess::Open)
        return;
    std::vector<std::string> names;
    if (!ListFolderAt(temp.Get(), names))
        return;
    const std::string tempPath = JoinPath(root, kCacheTempFolderName);
    for (const std::string& name : names)
    {
        bool ended = false;
        {
            FolderHandle folder(openat(temp.Get(), name.c_str(), kFolderOpenFlags));
            // Links, files and folders the cache did not make stay; so does a live download's.
            ended = folder.IsOpen() && IsRegularFileAt(folder.Get(), kCacheMarkerFileName) && !IsLockHeldAt(folder.Get());
        }
        if (ended)
            RemoveTreeAt(temp.Get(), name, JoinPath(tempPath, name));
    }
}

CachingManager& GetCachingManager()
{
    Mutex::AutoLock lock(GetManagerMutex());
    if (s_Manager == nullptr)
        s_Manager = new CachingManager();
    return *s_Manager;
}

void DestroyCachingManager()
{
    Mutex::AutoLock lock(GetManagerMutex());
    delete s_Manager;
    s_Manager = nullptr;
}
