#pragma once
// The bundle cache on disk: downloads marked for caching are written by the disk-cache file
// streams (FileStreamDiskCache.h) into a temporary folder and then renamed into place as one
// entry folder per download. The manager owns the cache "Shared": its folders, the information
// files, the list of entries by age, the space limit with eviction of the oldest entries, the
// removal of entries older than the expiration delay, and the clean-up of temporary folders that
// earlier runs left behind.
//
// Layout under the root (GetCacheRootFolder):
//   root/"Shared"/"__info"               the cache's information file
//   root/"Shared"/<entry name>/          one folder per cached download
//   root/"Shared"/<entry name>/"__info"  the entry's information file (written before the rename)
//   root/"Temp"/<GUID text>/             a download in progress
//   root/"Temp"/<GUID text>/"__lock"     held open and exclusively locked while it runs
//
// A complete entry: the rename of the temporary folder is the commit, so an entry folder only
// ever appears whole, with its "__info" already inside. A folder under the cache whose "__info"
// is missing or does not read back (ReadEntryInfoFile false), or lists a file that is missing,
// is not a complete entry (IsCompleteCacheEntry); readers treat it as absent. Such folders still
// count towards the space used and are evicted like any other, as long as they hold the cache's
// marker or an "__info" file; a folder with neither is not the cache's and is not listed.
//
// Ownership: the cache deletes and writes only inside a root that is its own, which it marks with
// an empty "__orvelcache" file when it makes the root (or finds it empty, or finds only what a
// cache root written before the marker holds: its temporary folder holding only download folders
// named by GUIDs, each empty or with the marker, an "__info" or a "__lock" file, and folders with
// an "__info" file, such as "Shared"). A root that is a symbolic link, no folder, or any other
// folder without that file (one whose only contents are a user's files under "Temp" too) is
// refused once with a
// message naming it; the cache then works on nothing (no entries, no temporary folders, no
// deletions) and downloads stay in memory. Every folder the cache makes under "Temp" gets the
// marker too, so an entry folder carries it from its rename on. Below the root nothing is
// reached through a link: folders are opened with O_NOFOLLOW relative to their parent's
// descriptor, deletions are unlinkat calls inside those descriptors, and only a folder that holds
// the marker or an "__info" file is deleted as an entry or temporary folder. The files the cache
// writes (information files, markers) are written through WriteFileAtomically, which replaces a
// link at their name instead of writing into its target.
//
// Times are seconds since 1970 from the cache clock (SetCacheClock), so tests can age entries
// without waiting.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/Thread.h"

inline constexpr const char* kCacheInfoFileName = "__info";
inline constexpr const char* kCacheLockFileName = "__lock";
inline constexpr const char* kCacheMarkerFileName = "__orvelcache";
inline constexpr const char* kCacheTempFolderName = "Temp";
inline constexpr const char* kSharedCacheName = "Shared";
// 150 days.
inline constexpr int32_t kCacheExpirationDelay = 12960000;
inline constexpr int64_t kCacheUnlimitedBytes = INT64_MAX;

class CachingManager
{
public:
    struct CacheEntry
    {
        std::string folder;
        // Bytes below the folder. Kept at 64 bits so that a large entry cannot wrap the used bytes.
        int64_t size = 0;
        // From the entry's information file; 0 when the file gives none (never expires by age).
        int32_t time = 0;
    };

    class Cache
    {
    public:
        Cache();
        // Stops the scan (sets the ready flag and waits for the scanner) and frees the entries.
        ~Cache();
        Cache(const Cache&) = delete;
        Cache& operator=(const Cache&) = delete;

        // Stores the name, sets the expiry (now + delay, or the first line of the cache's
        // information file) and, with scan, lists the existing entries on the scanner thread;
        // without, the cache is ready at once.
        void Start(const std::string& name, bool scan);

        // The root joined with the cache's name and relativePath. With create the folder is made
        // with its parents (the root claimed with its marker when it is made), and the empty path
        // is returned when that fails. Empty when there is no root (no caches folder), when the
        // root is not the cache's own, or when a folder on the way below the root (the cache's
        // folder and, without create, relativePath's folders above its last component) is a link
        // or no folder: nothing is then cached there.
        std::string GetFolder(const std::string& relativePath, bool create) const;
        // Deletes the entry folder (a folder right below the cache's folder that holds the marker
        // or an "__info" file; a link or file at its name is unlinked, never followed) and drops
        // it from the list. True when it is gone (or was never there); false, reported with the
        // folder's path, when it is not the cache's own or could not be deleted.
        bool RemoveEntry(const std::string& folder);
        // True when at least `bytes` fit under the limit, after evicting the oldest entries that
        // are not in use when needed.
        bool FreeSpace(int64_t bytes);
        // Lists a newly cached or scanned entry: an entry whose information file is older than the
        // expiration delay is deleted instead. An entry already listed under the same folder is
        // replaced (its size no longer counts).
        void AddEntry(const std::string& folder, int64_t size);

        bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
        // Waits until the scanner thread has ended (tests and shutdown).
        void WaitForScan();

        const std::string& GetName() const { return m_Name; }
        int32_t GetExpiry() const { return m_Expiry.load(std::memory_order_acquire); }
        void SetExpiry(int32_t expiry) { m_Expiry.store(expiry, std::memory_order_release); }
        int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
        int64_t GetUsedBytes() const;
        int64_t GetMaximumBytes() const;
        void SetMaximumBytes(int64_t bytes);
        // The entries, oldest first; equal times in the order they were added.
        std::vector<CacheEntry> GetEntries() const;
        // The time of the oldest entry, 0 when there is none.
        int32_t GetOldestEntryTime() const;
        Mutex& GetMutex() const { return m_Mutex; }

    private:
        friend class CachingManager;

        struct EntryOrder
        {
            bool operator()(const CacheEntry& a, const CacheEntry& b) const { return a.time < b.time; }
        };

        static void* ScannerEntry(void* self);
        void Scan();
        // The deletion of RemoveEntry without the list (the caller holds the mutex or has none).
        bool DeleteEntryFolder(const std::string& folder) const;

        std::string m_Name;
        std::atomic<int32_t> m_Expiry {INT32_MAX};
        int64_t m_UsedBytes = 0;
        int64_t m_MaximumBytes = kCacheUnlimitedBytes;
        int32_t m_ExpirationDelay = kCacheExpirationDelay;
        Thread m_Scanner;
        mutable Mutex m_Mutex; // guards the used bytes, the maximum and the entry set
        std::atomic<bool> m_Ready {false};
        // std::multiset places an element after those it compares equal to: insertion order.
        std::multiset<CacheEntry, EntryOrder> m_Entries;
        Mutex m_ScannerJoinMutex;
    };

    // Sets up the cache "Shared" without limit, then deletes the temporary folders of earlier runs.
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    Cache& GetCurrentCache() { return *m_CurrentCache; }
    // Replaces the current cache by a new one named `name` with the given limit: renews the
    // expiry in its information file when its folder exists, then starts it with a scan.
    void SetCurrentCache(const std::string& name, int64_t maximumBytes);

    // The SHA-1 hex digits of the URL's last path component (its query cut off), followed by
    // "@<version>" when the version is not 0. The host and the path before it do not count.
    static std::string GetCacheEntryName(const Cache& cache, const std::string& url, int version);
    // Makes root/"Temp"/<new GUID text> with the cache's marker inside and returns it; empty when
    // it cannot be made (no root, or one that is not the cache's own).
    std::string CreateTempFolder();
    // Deletes a folder that CreateTempFolder made (right below root/"Temp", holding the marker),
    // never through a link. True when it is gone.
    static bool DeleteTempFolder(const std::string& folder);
    // Writes the cache's information file when its folder exists; with renewExpiry the expiry is
    // first moved to now + the expiration delay.
    static void WriteInfoFile(Cache& cache, bool renewExpiry);
    // Deletes every folder under root/"Temp" that the cache made (it holds the marker) and that
    // has no "__lock" or whose "__lock" is not in use (a live download, of this process or
    // another, holds an exclusive lock on it). Anything else there stays, and nothing is done
    // when "Temp" or the root is a link.
    void CleanTempFolders();

private:
    Cache* m_CurrentCache = nullptr;
};

// The manager, made on first use.
CachingManager& GetCachingManager();
// Shutdown and tests: stops the scanner and frees the manager; the next GetCachingManager makes a
// new one.
void DestroyCachingManager();

// <caches folder>/"OrvelCache", or the override; "" when there is neither.
std::string GetCacheRootFolder();
// Tests and the player redirect the root; "" clears the override. A refused root is reported
// again after a change of the override.
void SetCacheRootFolderOverride(const std::string& path);

// The cache clock: seconds since 1970. Tests install their own; null restores the system clock.
// Returns the previous function (null for the system clock).
using CacheClockFunction = int64_t (*)();
CacheClockFunction SetCacheClock(CacheClockFunction clock);
int64_t GetCacheTime();

// The entry's information file: "-1", the time written, the file count, then one name a line.
// Returns the bytes written, 0 on failure (including a name that would not read back: empty, or
// holding a line break or a zero byte). Written atomically: a link at its name is replaced.
size_t WriteEntryInfoFile(const std::string& folder, const std::vector<std::string>& fileNames, int time);
// True when folder/"__info" holds that layout with all its lines and every name is a plain file
// name (no "/", not "." or ".."), so a reader may join the names to the folder safely. time and
// fileNames receive what was read (time 0 and no names on failure).
bool ReadEntryInfoFile(const std::string& folder, int& time, std::vector<std::string>& fileNames);
// The same over the text of such a file.
bool ParseEntryInfoText(const std::string& text, int& time, std::vector<std::string>& fileNames);
// True when folder/"__info" reads back and every file it lists exists in the folder.
bool IsCompleteCacheEntry(const std::string& folder);
// The first line of folder/"__info" as a signed 32-bit expiry (printed widened with its sign).
// False, leaving expiry unchanged, when the file is missing or the line is no such number.
bool ReadCacheInfoFile(const std::string& folder, int& expiry);
// The same over the text of such a file.
bool ParseCacheInfoText(const std::string& text, int& expiry);
// The sum of the sizes of the files below the folder, recursively (links are not followed).
int64_t GetFolderSize(const std::string& path);
// 40 lower-case hex digits of the SHA-1 digest.
std::string ComputeSHA1Hex(const void* bytes, size_t length);
// A name from a downloaded directory that may be written in a cache folder: one plain path
// component, not one of the cache's own file names (information file, lock, marker), no line break (the information file lists
// one name a line).
bool IsSafeCacheFileName(const std::string& name);
