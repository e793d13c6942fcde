#include "Runtime/Serialization/CachingManager.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "Platform/Foundation/Digest.h"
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
    if (name.empty() || name == "." || name == ".." || name == kCacheInfoFileName || name == kCacheLockFileName)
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
    File file;
    if (!file.Open(JoinPath(folder, kCacheInfoFileName), kWritePermission, kSilentReturnOnOpenFail))
        return 0;
    const bool written = file.Write(0, text.data(), text.size());
    file.Close();
    return written ? text.size() : 0;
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
        if (DirectoryExists(path))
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
    const std::string path = JoinPath(JoinPath(root, m_Name), relativePath);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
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
        DeleteFileOrDirectory(absolute);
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
        if (DirectoryExists(it->folder) && !DeleteFileOrDirectory(it->folder))
            continue; // could not be deleted: passed over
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
    const std::string folder = JoinPath(JoinPath(root, kCacheTempFolderName), GUIDToString(GenerateGUID()));
    return CreateDirectoryRecursive(folder) ? folder : std::string();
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
    File file;
    if (file.Open(JoinPath(folder, kCacheInfoFileName), kWritePermission, kRetryOnOpenFail))
        file.Write(0, text.data(), text.size());
}

void CachingManager::CleanTempFolders()
{
    const std::string root = GetCacheRootFolder();
    if (root.empty())
        return;
    const std::string temp = JoinPath(root, kCacheTempFolderName);
    std::set<std::string> folders;
    if (!DirectoryExists(temp) || !ListDirectory(temp, folders))
        return;
    for (const std::string& folder : folders)
    {
        if (!DirectoryExists(folder))
            continue;
        const std::string lock = JoinPath(folder, kCacheLockFileName);
        if (!IsPathInUse(lock)) // a missing lock is not in use
            DeleteFileOrDirectory(folder);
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
