#include "Runtime/Serialization/CachingManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/FileStreamDiskCache.h"
#include "Runtime/Serialization/Tests/WebFileTestWriter.h"

namespace
{
constexpr int64_t kNow = 1800000000; // a fixed "now" for every test
constexpr int64_t kDay = 86400;
int64_t s_Now = kNow;
int64_t FakeClock() { return s_Now; }
void NoWait(double) {}

std::string s_Console;
int CaptureConsole(int, const char* format, va_list args)
{
    char buffer[4096];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console += buffer;
    return 0;
}

std::string ReadText(const std::string& path)
{
    std::string text;
    ReadTextFile(path, text);
    return text;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t seed)
{
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 5));
    return out;
}

// A private cache root per test, a fixed clock and no waits between open retries.
class CacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyCachingManager();
        m_Root = MakeTemporaryFolder("orvel-cache-test");
        ASSERT_FALSE(m_Root.empty());
        // A root the cache made in an earlier run.
        ASSERT_TRUE(WriteBytesToFile("", 0, JoinPath(m_Root, kCacheMarkerFileName)));
        SetCacheRootFolderOverride(m_Root);
        s_Now = kNow;
        m_PreviousClock = SetCacheClock(&FakeClock);
        m_PreviousWait = File::SetOpenRetryWait(&NoWait);
        s_Console.clear();
    }

    void TearDown() override
    {
        DestroyCachingManager();
        SetConsolePrintCallback(nullptr);
        SetCacheRootFolderOverride("");
        SetCacheClock(m_PreviousClock);
        File::SetOpenRetryWait(m_PreviousWait);
        DeleteFileOrDirectory(m_Root);
    }

    std::string Shared() const { return JoinPath(m_Root, "Shared"); }

    // An entry folder as an earlier run left it: its information file and one data file.
    std::string MakeEntry(const std::string& name, int64_t time, size_t dataBytes)
    {
        const std::string folder = JoinPath(Shared(), name);
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        const std::vector<uint8_t> data = Bytes(dataBytes, 1);
        EXPECT_TRUE(WriteBytesToFile(data.data(), data.size(), JoinPath(folder, "data")));
        if (time >= 0)
        {
            EXPECT_GT(WriteEntryInfoFile(folder, {"data"}, static_cast<int>(time)), 0u);
        }
        return folder;
    }

    CachingManager::Cache& StartScanned()
    {
        CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
        cache.WaitForScan();
        EXPECT_TRUE(cache.IsReady());
        return cache;
    }

    std::string m_Root;
    CacheClockFunction m_PreviousClock = nullptr;
    File::RetryWaitFunction m_PreviousWait = nullptr;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// Names and information files

TEST_F(CacheTest, EntryNameHashesTheLastPathComponentAndTheVersion)
{
    EXPECT_EQ(ComputeSHA1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");

    struct Case
    {
        const char* url;
        int version;
        const char* hashedText;
    };
    const Case cases[] = {
        {"http://one.example/a/b/level.bundle", 0, "level.bundle"},
        {"https://two.example/other/level.bundle?session=42", 0, "level.bundle"}, // other host, query
        {"http://one.example/a/level.bundle", 3, "level.bundle@3"},
        {"http://one.example/a/level.bundle?x=1", -2, "level.bundle@-2"},
        {"http://one.example/a/level.bundle?path=/x/y", 0, "level.bundle"}, // a "/" in the query
        {"level.bundle", 0, "level.bundle"},
    };
    CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
    for (const Case& c : cases)
        EXPECT_EQ(CachingManager::GetCacheEntryName(cache, c.url, c.version),
                  ComputeSHA1Hex(c.hashedText, strlen(c.hashedText)))
            << c.url << " version " << c.version;
    EXPECT_NE(CachingManager::GetCacheEntryName(cache, "http://h/level.bundle", 3),
              CachingManager::GetCacheEntryName(cache, "http://h/level.bundle", 0));
}

TEST_F(CacheTest, InformationFilesHaveTheirExactLayout)
{
    ASSERT_TRUE(CreateDirectoryRecursive(Shared()));
    EXPECT_EQ(WriteEntryInfoFile(Shared(), {"CAB-1", "sharedassets0.assets"}, 1700000000), 43u);
    EXPECT_EQ(ReadText(JoinPath(Shared(), "__info")), "-1\n1700000000\n2\nCAB-1\nsharedassets0.assets\n");
    int time = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(ReadEntryInfoFile(Shared(), time, names));
    EXPECT_EQ(time, 1700000000);
    EXPECT_EQ(names, (std::vector<std::string> {"CAB-1", "sharedassets0.assets"}));
    // A name that would not read back is never written.
    EXPECT_EQ(WriteEntryInfoFile(Shared(), {"two\nlines"}, 1), 0u);

    // The cache's file: expiry (sign-widened), 1, the oldest entry's time.
    CachingManager::Cache& cache = StartScanned();
    cache.SetExpiry(-5);
    CachingManager::WriteInfoFile(cache, false);
    EXPECT_EQ(ReadText(JoinPath(Shared(), "__info")), "18446744073709551611\n1\n0\n");
    int expiry = 0;
    ASSERT_TRUE(ReadCacheInfoFile(Shared(), expiry));
    EXPECT_EQ(expiry, -5);

    CachingManager::WriteInfoFile(cache, true);
    EXPECT_EQ(cache.GetExpiry(), kNow + kCacheExpirationDelay);
    EXPECT_EQ(ReadText(JoinPath(Shared(), "__info")), std::to_string(kNow + kCacheExpirationDelay) + "\n1\n0\n");
}

// A link at an information file's name is replaced by the file, its target left as it was.
TEST_F(CacheTest, InformationFilesAreNeverWrittenThroughALink)
{
    TemporaryFolder outside;
    const std::string victim = JoinPath(outside.Path(), "victim");
    ASSERT_TRUE(WriteBytesToFile("precious", 8, victim));
    CachingManager::Cache& cache = StartScanned();
    const std::string entry = MakeEntry("entry", kNow, 1);
    for (const std::string& folder : {Shared(), entry})
    {
        SCOPED_TRACE(folder);
        const std::string info = JoinPath(folder, "__info");
        DeleteFileOrDirectory(info);
        ASSERT_EQ(symlink(victim.c_str(), info.c_str()), 0);
        if (folder == entry)
            EXPECT_GT(WriteEntryInfoFile(folder, {"data"}, 5), 0u);
        else
            CachingManager::WriteInfoFile(cache, true);
        EXPECT_EQ(ReadText(victim), "precious");
        struct stat status;
        ASSERT_EQ(lstat(info.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_NE(ReadText(info), "precious");
    }
}

// Whatever an information file holds, reading it gives a layout or time 0, never a crash or a
// name that leaves the folder.
TEST_F(CacheTest, CorruptEntryInformationIsRejected)
{
    const char* rejected[] = {
        "",
        "-1\n",
        "1\n5\n0\n",           // not this layout
        "-1\nnoon\n0\n",       // time is no number
        "-1\n5\n2\na\n",       // a name missing
        "-1\n5\n1\nname",      // cut off while being written
        "-1\n5\n-1\n",         // negative count
        "-1\n5\n1\n../x\n",    // a name leaving the folder
        "-1\n5\n1\n__lock\n",  // one of the cache's own files
        "-1\n99999999999\n0\n" // beyond 32 bits
    };
    for (const char* text : rejected)
    {
        int time = 7;
        std::vector<std::string> names {"stale"};
        EXPECT_FALSE(ParseEntryInfoText(text, time, names)) << text;
        EXPECT_EQ(time, 0) << text;
        EXPECT_TRUE(names.empty()) << text;
    }
    int time = 0;
    std::vector<std::string> names;
    EXPECT_TRUE(ParseEntryInfoText("-1\n5\n0\n", time, names));
    EXPECT_EQ(time, 5);

    int expiry = 3;
    ASSERT_TRUE(CreateDirectoryRecursive(Shared()));
    for (const char* text : {"", "12x\n", "-4\n", "4294967296\n", "123"})
    {
        ASSERT_TRUE(WriteBytesToFile(text, strlen(text), JoinPath(Shared(), "__info")));
        EXPECT_FALSE(ReadCacheInfoFile(Shared(), expiry)) << text;
        EXPECT_EQ(expiry, 3);
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up and the scan

TEST_F(CacheTest, MissingCacheInfoFileGetsExpiryNowPlusDelayWrittenAtTheEndOfTheScan)
{
    MakeEntry("old", kNow - 10 * kDay, 50);
    CachingManager::Cache& cache = StartScanned();
    EXPECT_EQ(cache.GetExpiry(), kNow + kCacheExpirationDelay);
    EXPECT_EQ(ReadText(JoinPath(Shared(), "__info")),
              std::to_string(kNow + kCacheExpirationDelay) + "\n1\n" + std::to_string(kNow - 10 * kDay) + "\n");

    // The next set-up renews the expiry from the file's folder.
    DestroyCachingManager();
    s_Now += kDay;
    EXPECT_EQ(StartScanned().GetExpiry(), s_Now + kCacheExpirationDelay);
}

TEST_F(CacheTest, ScanDeletesEntriesOlderThanTheDelayAndKeepsTheRestByAge)
{
    const std::string expired = MakeEntry("a-expired", kNow - 151 * kDay, 10);
    const std::string kept = MakeEntry("b-kept", kNow - 149 * kDay, 20);
    const std::string corrupt = MakeEntry("c-no-info", -1, 30);
    ASSERT_TRUE(WriteBytesToFile("garbage", 7, JoinPath(corrupt, "__info")));
    const std::string recent = MakeEntry("d-recent", kNow - kDay, 40);

    CachingManager::Cache& cache = StartScanned();
    EXPECT_FALSE(DirectoryExists(expired));
    EXPECT_TRUE(DirectoryExists(kept));
    EXPECT_TRUE(DirectoryExists(corrupt));

    const std::vector<CachingManager::CacheEntry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    // Oldest first; the undated entry counts as time 0.
    EXPECT_EQ(entries[0].folder, corrupt);
    EXPECT_EQ(entries[0].time, 0);
    EXPECT_EQ(entries[1].folder, kept);
    EXPECT_EQ(entries[2].folder, recent);
    EXPECT_EQ(cache.GetUsedBytes(), GetFolderSize(kept) + GetFolderSize(corrupt) + GetFolderSize(recent));
    EXPECT_FALSE(IsCompleteCacheEntry(corrupt));
    EXPECT_TRUE(IsCompleteCacheEntry(kept));

    // An undated entry never expires by age.
    DestroyCachingManager();
    s_Now = kNow + 365 * 100 * kDay;
    EXPECT_EQ(StartScanned().GetEntries().size(), 1u);
    EXPECT_TRUE(DirectoryExists(corrupt));
}

TEST_F(CacheTest, EqualTimesKeepTheOrderInWhichTheyWereAdded)
{
    CachingManager::Cache& cache = StartScanned();
    const std::string first = MakeEntry("z", kNow, 1);
    const std::string second = MakeEntry("a", kNow, 1);
    cache.AddEntry(first, 1);
    cache.AddEntry(second, 1);
    cache.AddEntry(first, 5); // listed again: replaces, does not count twice
    const std::vector<CachingManager::CacheEntry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].folder, second);
    EXPECT_EQ(entries[1].folder, first);
    EXPECT_EQ(cache.GetUsedBytes(), 6);
}

// Temporary folders of earlier runs go at set-up; the folder of a live download (here or in
// another process: its "__lock" is locked) stays, and so does anything the cache did not make.
TEST_F(CacheTest, TempCleanupDeletesOnlyItsOwnFoldersOfEndedDownloads)
{
    const std::string temp = JoinPath(m_Root, "Temp");
    const std::string noLock = GetCachingManager().CreateTempFolder();
    const std::string deadLock = GetCachingManager().CreateTempFolder();
    ASSERT_FALSE(noLock.empty());
    ASSERT_FALSE(deadLock.empty());
    EXPECT_EQ(ParentDirectory(noLock), temp);
    EXPECT_TRUE(FileExists(JoinPath(noLock, kCacheMarkerFileName)));
    ASSERT_TRUE(WriteBytesToFile("x", 1, JoinPath(noLock, "partial")));
    ASSERT_TRUE(WriteBytesToFile("", 0, JoinPath(deadLock, "__lock")));
    // Someone else's files under "Temp": no marker, so never the cache's to delete.
    const std::string photos = JoinPath(temp, "photos");
    ASSERT_TRUE(CreateDirectoryRecursive(photos));
    ASSERT_TRUE(WriteBytesToFile("jpg", 3, JoinPath(photos, "p1.jpg")));

    UncompressedFileStreamDiskCache live("http://h/live.bundle", 0);
    ASSERT_FALSE(live.HasError()) << live.GetErrorText();
    const std::string liveFolder = live.GetTempFolder();
    ASSERT_TRUE(DirectoryExists(liveFolder));
    // A second open of the lock, as another process's clean-up makes it, finds it in use.
    EXPECT_TRUE(IsPathInUse(JoinPath(liveFolder, "__lock")));

    DestroyCachingManager();
    GetCachingManager(); // a new set-up, as a second process would make
    EXPECT_FALSE(DirectoryExists(noLock));
    EXPECT_FALSE(DirectoryExists(deadLock));
    EXPECT_TRUE(DirectoryExists(liveFolder));
    EXPECT_TRUE(FileExists(JoinPath(photos, "p1.jpg")));

    // A folder the cache made cannot be deleted as a temporary folder from anywhere else.
    EXPECT_FALSE(GetCachingManager().DeleteTempFolder(photos));
    EXPECT_TRUE(DirectoryExists(photos));
}

// Links below the root are never followed by a deletion: "Temp" or "Shared" replaced by a link to
// another folder leaves that folder's contents alone, however much they look like the cache's.
TEST_F(CacheTest, DeletionsNeverGoThroughALink)
{
    TemporaryFolder elsewhere;
    const auto makeMarked = [&](const char* name, int64_t time) {
        const std::string folder = JoinPath(elsewhere.Path(), name);
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        EXPECT_TRUE(WriteBytesToFile("", 0, JoinPath(folder, kCacheMarkerFileName)));
        EXPECT_GT(WriteEntryInfoFile(folder, {}, static_cast<int>(time)), 0u);
        return folder;
    };
    const std::string expired = makeMarked("0123456789abcdef0123456789abcdef", kNow - 400 * kDay);
    const std::string recent = makeMarked("fedcba9876543210fedcba9876543210", kNow - kDay);

    ASSERT_EQ(symlink(elsewhere.Path().c_str(), JoinPath(m_Root, "Temp").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), Shared().c_str()), 0);
    {
        CapturedReports reports;
        CachingManager::Cache& cache = StartScanned(); // the clean-up and the scan
        EXPECT_TRUE(DirectoryExists(expired));
        EXPECT_TRUE(DirectoryExists(recent));
        EXPECT_TRUE(cache.GetEntries().empty());
        EXPECT_EQ(cache.GetFolder("", false), "");
        EXPECT_EQ(GetCachingManager().CreateTempFolder(), "");
        EXPECT_TRUE(reports.Contains(Shared())) << reports.Text();

        // Asked outright through the link's path, or listed and evicted: still nothing goes.
        const std::string throughLink = JoinPath(Shared(), LastPathComponent(recent));
        EXPECT_FALSE(cache.RemoveEntry(throughLink));
        EXPECT_FALSE(
            GetCachingManager().DeleteTempFolder(JoinPath(JoinPath(m_Root, "Temp"), LastPathComponent(recent))));
        cache.AddEntry(throughLink, 300);
        cache.AddEntry(JoinPath(Shared(), LastPathComponent(expired)), 300);
        cache.SetMaximumBytes(100);
        EXPECT_FALSE(cache.FreeSpace(50));
        EXPECT_TRUE(DirectoryExists(expired));
        EXPECT_TRUE(DirectoryExists(recent));
    }

    // A link at an entry's name inside the real cache folder is unlinked itself.
    ASSERT_EQ(unlink(Shared().c_str()), 0);
    ASSERT_TRUE(CreateDirectoryRecursive(Shared()));
    const std::string linkEntry = JoinPath(Shared(), "linked");
    ASSERT_EQ(symlink(recent.c_str(), linkEntry.c_str()), 0);
    EXPECT_TRUE(GetCachingManager().GetCurrentCache().RemoveEntry(linkEntry));
    struct stat info;
    EXPECT_NE(lstat(linkEntry.c_str(), &info), 0);
    EXPECT_TRUE(FileExists(JoinPath(recent, "__info")));
}

// Eviction and explicit removal take the cache's own entries only: a folder in "Shared" with
// neither marker nor "__info", or a folder outside the cache that was listed, stays.
TEST_F(CacheTest, OnlyTheCachesOwnEntriesAreRemoved)
{
    CachingManager::Cache& cache = StartScanned();
    const std::string own = MakeEntry("own", kNow - 2 * kDay, 1);
    const std::string foreign = JoinPath(Shared(), "foreign");
    ASSERT_TRUE(CreateDirectoryRecursive(foreign));
    ASSERT_TRUE(WriteBytesToFile("keep", 4, JoinPath(foreign, "notes.txt")));
    TemporaryFolder outside;
    ASSERT_GT(WriteEntryInfoFile(outside.Path(), {}, static_cast<int>(kNow - kDay)), 0u);

    cache.SetMaximumBytes(1000);
    cache.AddEntry(foreign, 300);
    cache.AddEntry(own, 300);
    cache.AddEntry(outside.Path(), 300);
    {
        CapturedReports reports;
        EXPECT_FALSE(cache.FreeSpace(1000)); // only the own entry may go: 600 bytes stay
        EXPECT_FALSE(cache.RemoveEntry(foreign));
        EXPECT_TRUE(reports.Contains(foreign)) << reports.Text();
        EXPECT_FALSE(cache.RemoveEntry(outside.Path()));
    }
    EXPECT_TRUE(FileExists(JoinPath(foreign, "notes.txt")));
    EXPECT_TRUE(FileExists(JoinPath(outside.Path(), "__info")));
    EXPECT_FALSE(DirectoryExists(own));
    EXPECT_EQ(cache.GetEntries().size(), 2u);
    EXPECT_EQ(cache.GetUsedBytes(), 600);
    EXPECT_TRUE(cache.RemoveEntry(own)); // gone already

    const std::string second = MakeEntry("second", kNow, 1);
    cache.AddEntry(second, 10);
    EXPECT_TRUE(cache.RemoveEntry(second));
    EXPECT_FALSE(DirectoryExists(second));
    EXPECT_EQ(cache.GetUsedBytes(), 600);
}

// A root the cache did not make is refused, with its path in the message, and then nothing is
// written, listed or deleted there; a missing or empty root becomes the cache's own.
TEST_F(CacheTest, ARootThatIsNotTheCachesOwnIsRefused)
{
    TemporaryFolder place;
    const std::string foreign = JoinPath(place.Path(), "foreign");
    ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(foreign, "Temp/photos")));
    ASSERT_TRUE(WriteBytesToFile("jpg", 3, JoinPath(foreign, "Temp/photos/p1.jpg")));
    ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(foreign, "Shared/album")));
    ASSERT_GT(WriteEntryInfoFile(JoinPath(foreign, "Shared/album"), {}, static_cast<int>(kNow - 400 * kDay)), 0u);
    const std::string target = JoinPath(place.Path(), "target");
    ASSERT_TRUE(CreateDirectoryRecursive(target));
    const std::string link = JoinPath(place.Path(), "link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string file = JoinPath(place.Path(), "file");
    ASSERT_TRUE(WriteBytesToFile("x", 1, file));

    for (const std::string& root : {foreign, link, file})
    {
        SCOPED_TRACE(root);
        DestroyCachingManager();
        SetCacheRootFolderOverride(root);
        CapturedReports reports;
        CachingManager::Cache& cache = StartScanned();
        EXPECT_TRUE(reports.Contains(root)) << reports.Text();
        EXPECT_EQ(cache.GetFolder("", true), "");
        EXPECT_EQ(GetCachingManager().CreateTempFolder(), "");
        EXPECT_TRUE(cache.GetEntries().empty());
        // The refusal is said once, not at every use.
        EXPECT_EQ(reports.Text().find(root), reports.Text().rfind(root)) << reports.Text();
    }
    EXPECT_TRUE(FileExists(JoinPath(foreign, "Temp/photos/p1.jpg")));
    EXPECT_TRUE(FileExists(JoinPath(foreign, "Shared/album/__info")));
    EXPECT_FALSE(FileExists(JoinPath(foreign, kCacheMarkerFileName)));
    EXPECT_FALSE(FileExists(JoinPath(target, kCacheMarkerFileName)));
    EXPECT_FALSE(FileExists(JoinPath(foreign, "Shared/__info")));

    // A root written before the marker existed (the cache's information file in "Shared", an
    // entry, a temporary folder) is the cache's own: it is claimed and its entry kept.
    const std::string earlier = JoinPath(place.Path(), "earlier");
    ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(earlier, "Temp")));
    ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(earlier, "Shared/album")));
    ASSERT_GT(WriteEntryInfoFile(JoinPath(earlier, "Shared/album"), {}, static_cast<int>(kNow - kDay)), 0u);
    ASSERT_TRUE(WriteBytesToFile("", 0, JoinPath(earlier, "Shared/__info")));
    {
        DestroyCachingManager();
        SetCacheRootFolderOverride(earlier);
        CapturedReports reports;
        CachingManager::Cache& cache = StartScanned();
        EXPECT_FALSE(reports.Contains(earlier)) << reports.Text();
        EXPECT_TRUE(FileExists(JoinPath(earlier, kCacheMarkerFileName)));
        EXPECT_EQ(cache.GetEntries().size(), 1u);
    }

    // Missing: made and marked at its first use. Empty: marked.
    for (const std::string& root : {JoinPath(place.Path(), "new/OrvelCache"), target})
    {
        SCOPED_TRACE(root);
        DestroyCachingManager();
        SetCacheRootFolderOverride(root);
        EXPECT_FALSE(GetCachingManager().CreateTempFolder().empty());
        EXPECT_TRUE(FileExists(JoinPath(root, kCacheMarkerFileName)));
    }
}

// A root without the marker whose only contents are under "Temp" is claimed only when "Temp" holds
// download folders of the cache's alone (named by a GUID, empty or with the marker, an "__info" or
// a "__lock" file); a user's folder with photos under "Temp" is refused, and nothing is written or
// deleted there.
TEST_F(CacheTest, ARootWhoseOnlyContentsAreUnderTempIsClaimedOnlyWhenTheyAreTheCaches)
{
    const std::string download = "0123456789abcdef0123456789abcdef";
    struct Case
    {
        const char* what;
        std::vector<std::string> files;   // made with their folders, each holding its own name
        std::vector<std::string> folders; // made empty
        bool claimed;
    };
    const Case cases[] = {
        {"a user's photos", {"Temp/photos/p1.jpg"}, {}, false},
        {"a user's file", {"Temp/notes.txt"}, {}, false},
        {"a user's file in a folder named like a download", {"Temp/" + download + "/p1.jpg"}, {}, false},
        {"a download folder named by no GUID", {"Temp/download/__lock"}, {}, false},
        {"a user's empty folder", {}, {"Temp/photos"}, false},
        {"an earlier cache's download", {"Temp/" + download + "/__lock", "Temp/" + download + "/part.bin"}, {}, true},
        {"a marked download", {"Temp/" + download + "/__orvelcache"}, {}, true},
        {"a download cut off as it began", {}, {"Temp/" + download}, true},
        {"an empty temporary folder", {}, {"Temp"}, true},
    };
    TemporaryFolder place;
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string root = JoinPath(place.Path(), "root" + std::to_string(index++));
        for (const std::string& folder : c.folders)
            ASSERT_TRUE(CreateDirectoryRecursive(JoinPath(root, folder)));
        for (const std::string& file : c.files)
        {
            ASSERT_TRUE(CreateDirectoryRecursive(ParentDirectory(JoinPath(root, file))));
            ASSERT_TRUE(WriteBytesToFile(file.data(), file.size(), JoinPath(root, file)));
        }
        DestroyCachingManager();
        SetCacheRootFolderOverride(root);
        CapturedReports reports;
        CachingManager::Cache& cache = StartScanned();
        EXPECT_EQ(FileExists(JoinPath(root, kCacheMarkerFileName)), c.claimed);
        EXPECT_EQ(reports.Contains(root + " holds files and no __orvelcache marker"), !c.claimed) << reports.Text();
        EXPECT_EQ(cache.GetFolder("", true).empty(), !c.claimed);
        if (!c.claimed)
        {
            EXPECT_EQ(GetCachingManager().CreateTempFolder(), "");
            GetCachingManager().CleanTempFolders();
            std::set<std::string> entries;
            ListDirectory(root, entries);
            EXPECT_EQ(entries, std::set<std::string>{JoinPath(root, "Temp")}) << "nothing is written there";
            for (const std::string& file : c.files)
                EXPECT_TRUE(FileExists(JoinPath(root, file))) << file;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Space

class CacheSpaceTest : public CacheTest
{
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        CachingManager::Cache& cache = StartScanned();
        cache.SetMaximumBytes(1000);
        m_Oldest = MakeEntry("oldest", kNow - 3 * kDay, 1);
        m_InUse = MakeEntry("in-use", kNow - 2 * kDay, 1);
        m_Newest = MakeEntry("newest", kNow - kDay, 1);
        cache.AddEntry(m_Newest, 300);
        cache.AddEntry(m_Oldest, 300);
        cache.AddEntry(m_InUse, 300);
        // Someone holds a lock on a file of this entry: it must not be evicted.
        ASSERT_TRUE(m_Held.Open(JoinPath(m_InUse, "data"), kReadPermission));
        ASSERT_EQ(flock(m_Held.GetDescriptor(), LOCK_EX | LOCK_NB), 0);
    }

    std::string m_Oldest, m_InUse, m_Newest;
    File m_Held;
};

TEST_F(CacheSpaceTest, FreeSpaceEvictsTheOldestEntriesNotInUse)
{
    CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
    EXPECT_TRUE(cache.FreeSpace(100)); // fits already: nothing goes
    EXPECT_EQ(cache.GetEntries().size(), 3u);

    EXPECT_TRUE(cache.FreeSpace(600));
    EXPECT_FALSE(DirectoryExists(m_Oldest));
    EXPECT_TRUE(DirectoryExists(m_InUse));
    EXPECT_FALSE(DirectoryExists(m_Newest));
    ASSERT_EQ(cache.GetEntries().size(), 1u);
    EXPECT_EQ(cache.GetEntries()[0].folder, m_InUse);
    EXPECT_EQ(cache.GetUsedBytes(), 300);
}

TEST_F(CacheSpaceTest, RefusalEvictsNothing)
{
    CachingManager::Cache& cache = GetCachingManager().GetCurrentCache();
    EXPECT_FALSE(cache.FreeSpace(800)); // 300 bytes stay in use: at most 700 can be had
    EXPECT_EQ(cache.GetEntries().size(), 3u);
    EXPECT_TRUE(DirectoryExists(m_Oldest));
    EXPECT_TRUE(DirectoryExists(m_Newest));

    // An entry whose folder vanished frees its bytes without a deletion.
    ASSERT_TRUE(DeleteFileOrDirectory(m_Oldest));
    EXPECT_TRUE(cache.FreeSpace(400));
    EXPECT_TRUE(DirectoryExists(m_Newest));
    EXPECT_EQ(cache.GetUsedBytes(), 600);
}

// ---------------------------------------------------------------------------------------------
// The disk-cache streams, fed with real web files

namespace
{
struct WebFileParts
{
    std::vector<uint8_t> file;
    uint32_t headerSize = 0;
    uint32_t payloadDataSize = 0;
    uint32_t crc = 0;
};

std::vector<webfiletest::Entry> SampleEntries()
{
    return {{"CAB-first", Bytes(70000, 3)}, {"empty", {}}, {"sharedassets0.assets", Bytes(150000, 9)}};
}

WebFileParts MakeParts(bool compressed, const std::vector<webfiletest::Entry>& entries)
{
    WebFileParts parts;
    const std::vector<uint8_t> payload = webfiletest::MakePayloadData(entries, 5);
    webfiletest::Layout layout;
    layout.compressed = compressed;
    parts.file = webfiletest::MakeWebFile(layout, payload);
    WebFileHeader header;
    EXPECT_EQ(ParseWebFileHeader(header, parts.file.data(), parts.file.data() + parts.file.size()),
              WebFileParseResult::Complete);
    parts.headerSize = header.headerSize;
    parts.payloadDataSize = static_cast<uint32_t>(payload.size());
    parts.crc = webfiletest::CRCOfEntries(entries);
    return parts;
}

std::unique_ptr<FileStream> MakeStream(bool compressed, const std::string& url, int version, const WebFileParts& parts,
                                       bool sizeKnown = true)
{
    if (compressed)
        return std::make_unique<CompressedFileStreamDiskCache>(url, version);
    auto stream = std::make_unique<UncompressedFileStreamDiskCache>(url, version);
    stream->SetExpectedSize(sizeKnown ? static_cast<uint32_t>(parts.file.size()) - parts.headerSize : 0);
    return stream;
}

std::string TempFolderOf(const FileStream& stream)
{
    if (auto* c = dynamic_cast<const CompressedFileStreamDiskCache*>(&stream))
        return c->GetTempFolder();
    return dynamic_cast<const UncompressedFileStreamDiskCache&>(stream).GetTempFolder();
}

// Feeds the payload from `begin` up to `end`: a first piece big enough for the directory, then
// pieces of an odd size.
void Feed(FileStream& stream, const WebFileParts& parts, size_t end = SIZE_MAX)
{
    end = std::min(end, parts.file.size());
    size_t at = parts.headerSize;
    size_t piece = 4000;
    while (at < end && !stream.HasError())
    {
        const size_t n = std::min(piece, end - at);
        stream.Write(parts.file.data() + at, static_cast<uint32_t>(n));
        at += n;
        piece = 7777;
    }
}

class DiskCacheStreamTest : public CacheTest, public ::testing::WithParamInterface<bool>
{
protected:
    bool Compressed() const { return GetParam(); }
    std::string EntryFolder(const std::string& url, int version)
    {
        return JoinPath(Shared(),
                        CachingManager::GetCacheEntryName(GetCachingManager().GetCurrentCache(), url, version));
    }
    std::string TempRoot() const { return JoinPath(m_Root, "Temp"); }
    bool TempIsEmpty() const
    {
        std::set<std::string> left;
        ListDirectory(TempRoot(), left);
        return left.empty();
    }
};
} // namespace

TEST_P(DiskCacheStreamTest, CompleteDownloadBecomesAnEntry)
{
    for (bool sizeKnown : {true, false})
    {
        if (Compressed() && !sizeKnown)
            continue; // the LZMA header always names the size
        SCOPED_TRACE(sizeKnown ? "size known" : "size unknown");
        StartScanned();
        SetConsolePrintCallback(&CaptureConsole);
        const std::vector<webfiletest::Entry> entries = SampleEntries();
        const WebFileParts parts = MakeParts(Compressed(), entries);
        const std::string url = "http://host.example/bundles/level.bundle?token=1";
        auto stream = MakeStream(Compressed(), url, 3, parts, sizeKnown);
        stream->SetExpectedCRC(parts.crc);
        EXPECT_EQ(stream->GetKind(), Compressed() ? 1 : 3);
        Feed(*stream, parts);
        ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
        EXPECT_EQ(stream->GetProcessedSize(), parts.payloadDataSize);
        stream->Finish();
        SetConsolePrintCallback(nullptr);
        ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();

        const std::string folder = EntryFolder(url, 3);
        ASSERT_TRUE(IsCompleteCacheEntry(folder));
        int time = 0;
        std::vector<std::string> names;
        ASSERT_TRUE(ReadEntryInfoFile(folder, time, names));
        EXPECT_EQ(time, kNow);
        EXPECT_EQ(names, (std::vector<std::string> {"CAB-first", "empty", "sharedassets0.assets"}));
        for (const webfiletest::Entry& entry : entries)
        {
            dynamic_array<uint8_t> bytes(kMemFile);
            ASSERT_TRUE(ReadFileIntoArray(JoinPath(folder, entry.name), bytes));
            EXPECT_TRUE(std::equal(entry.bytes.begin(), entry.bytes.end(), bytes.begin(), bytes.end())) << entry.name;
        }
        EXPECT_FALSE(FileExists(JoinPath(folder, "__lock")));
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_NE(s_Console.find(url + " cached to " + folder + "\n"), std::string::npos) << s_Console;

        const std::vector<CachingManager::CacheEntry> listed = GetCachingManager().GetCurrentCache().GetEntries();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].folder, folder);
        EXPECT_EQ(listed[0].size, 220000 + static_cast<int64_t>(ReadText(JoinPath(folder, "__info")).size()));
        stream.reset();
        EXPECT_TRUE(IsCompleteCacheEntry(folder)); // destroying the stream leaves the entry
        DestroyCachingManager();
        DeleteFileOrDirectory(m_Root);
        s_Console.clear();
    }
}

TEST_P(DiskCacheStreamTest, ReplacesAnExistingEntryFolder)
{
    StartScanned();
    const std::string url = "http://host.example/level.bundle";
    const std::string folder = EntryFolder(url, 0);
    ASSERT_TRUE(CreateDirectoryRecursive(folder));
    ASSERT_TRUE(WriteBytesToFile("stale", 5, JoinPath(folder, "stale-file")));
    ASSERT_GT(WriteEntryInfoFile(folder, {"stale-file"}, static_cast<int>(kNow - kDay)), 0u); // an older entry
    GetCachingManager().GetCurrentCache().AddEntry(folder, 5);

    const WebFileParts parts = MakeParts(Compressed(), SampleEntries());
    auto stream = MakeStream(Compressed(), url, 0, parts);
    Feed(*stream, parts);
    stream->Finish();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    EXPECT_FALSE(FileExists(JoinPath(folder, "stale-file")));
    EXPECT_TRUE(IsCompleteCacheEntry(folder));
    const std::vector<CachingManager::CacheEntry> listed = GetCachingManager().GetCurrentCache().GetEntries();
    ASSERT_EQ(listed.size(), 1u); // the old listing went with the old folder
    EXPECT_EQ(GetCachingManager().GetCurrentCache().GetUsedBytes(), listed[0].size);
}

// A download that stops half-way, is abandoned, or fails its CRC leaves no entry and no
// temporary folder.
TEST_P(DiskCacheStreamTest, OnlyAWholeVerifiedDownloadIsCommitted)
{
    struct Case
    {
        const char* what;
        bool abandon;
        bool half;
        bool wrongCRC;
        const char* error; // null: no error text
        bool sizeUnknown = false; // plain streams only: completeness then rests on the directory
    };
    const Case cases[] = {
        {"stopped half-way", false, true, false, kWebFileBadFileLengthError},
        {"stopped half-way, size unknown", false, true, false, kWebFileBadFileLengthError, true},
        {"abandoned", true, true, false, nullptr},
        {"abandoned after the last byte", true, false, false, nullptr},
        {"CRC mismatch", false, false, true, "CRC Mismatch. Provided"},
    };
    StartScanned();
    const WebFileParts parts = MakeParts(Compressed(), SampleEntries());
    const std::string url = "http://host.example/level.bundle";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.sizeUnknown && Compressed())
            continue;
        auto stream = MakeStream(Compressed(), url, 0, parts, !c.sizeUnknown);
        stream->SetExpectedCRC(c.wrongCRC ? parts.crc ^ 1 : parts.crc);
        const std::string temp = TempFolderOf(*stream);
        Feed(*stream, parts, c.half ? parts.headerSize + parts.file.size() / 2 : SIZE_MAX);
        ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
        if (c.abandon)
            stream->SetAbandoned();
        stream->Finish();
        if (c.error == nullptr)
            EXPECT_FALSE(stream->HasError()) << stream->GetErrorText();
        else
            EXPECT_EQ(stream->GetErrorText().rfind(c.error, 0), 0u) << stream->GetErrorText();
        EXPECT_FALSE(DirectoryExists(temp));
        EXPECT_FALSE(DirectoryExists(EntryFolder(url, 0)));
        EXPECT_TRUE(GetCachingManager().GetCurrentCache().GetEntries().empty());
        dynamic_array<FileEntry> left(kMemFile);
        if (c.abandon)
        {
            stream->CopyEntries(left);
            EXPECT_EQ(left.size(), 0u);
        }
    }
    // A stream destroyed without Finish deletes its folder too.
    {
        auto stream = MakeStream(Compressed(), url, 0, parts);
        Feed(*stream, parts, parts.headerSize + 9000);
    }
    EXPECT_TRUE(TempIsEmpty());
}

TEST_P(DiskCacheStreamTest, SpaceIsAskedForAtTheFirstDataAndEvictsOldEntries)
{
    CachingManager::Cache& cache = StartScanned();
    const std::vector<webfiletest::Entry> entries = {{"payload", Bytes(600, 5)}};
    const WebFileParts parts = MakeParts(Compressed(), entries);
    const int64_t needed = Compressed() ? parts.payloadDataSize : parts.file.size() - parts.headerSize;

    cache.SetMaximumBytes(1000);
    const std::string old1 = MakeEntry("old1", kNow - 2 * kDay, 1);
    const std::string old2 = MakeEntry("old2", kNow - kDay, 1);
    cache.AddEntry(old1, 300);
    cache.AddEntry(old2, 300);
    auto stream = MakeStream(Compressed(), "http://h/p.bundle", 0, parts);
    Feed(*stream, parts);
    stream->Finish();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    EXPECT_FALSE(DirectoryExists(old1)); // 400 bytes were free: the oldest had to go
    EXPECT_TRUE(DirectoryExists(old2));

    // No room even after evicting everything: refused at the first data, nothing written.
    cache.SetMaximumBytes(needed - 1);
    auto refused = MakeStream(Compressed(), "http://h/q.bundle", 0, parts);
    const std::string temp = TempFolderOf(*refused);
    Feed(*refused, parts);
    EXPECT_EQ(refused->GetErrorText(), kDiskCacheNoSpaceError);
    refused->Finish();
    EXPECT_FALSE(DirectoryExists(temp));
    EXPECT_FALSE(DirectoryExists(EntryFolder("http://h/q.bundle", 0)));
}

// Failures of the disk: each one is the stream's error text, and nothing is committed.
TEST_P(DiskCacheStreamTest, DiskFailuresBecomeErrorTexts)
{
    StartScanned();
    const WebFileParts parts = MakeParts(Compressed(), SampleEntries());

    // The disk is full while a contained file is written (the file leads to /dev/full).
    {
        auto stream = MakeStream(Compressed(), "http://h/full.bundle", 0, parts);
        ASSERT_EQ(symlink("/dev/full", JoinPath(TempFolderOf(*stream), "sharedassets0.assets").c_str()), 0);
        Feed(*stream, parts);
        EXPECT_EQ(stream->GetErrorText(), kDiskCacheWriteError);
        stream->Finish();
        EXPECT_FALSE(DirectoryExists(EntryFolder("http://h/full.bundle", 0)));
    }
    // The information file cannot be written (its name is taken by a folder).
    {
        auto stream = MakeStream(Compressed(), "http://h/header.bundle", 0, parts);
        ASSERT_TRUE(CreateDirectory(JoinPath(TempFolderOf(*stream), "__info")));
        Feed(*stream, parts);
        stream->Finish();
        EXPECT_EQ(stream->GetErrorText(), kDiskCacheHeaderError);
        EXPECT_FALSE(DirectoryExists(EntryFolder("http://h/header.bundle", 0)));
    }
    // The cache's folder cannot be made (its name is taken by a file).
    {
        auto stream = MakeStream(Compressed(), "http://h/move.bundle", 0, parts);
        Feed(*stream, parts);
        DeleteFileOrDirectory(Shared());
        ASSERT_TRUE(WriteBytesToFile("x", 1, Shared()));
        stream->Finish();
        EXPECT_EQ(stream->GetErrorText(), kDiskCacheMoveError);
        ASSERT_TRUE(DeleteFileOrDirectory(Shared()));
    }
    // No temporary folder can be made: the stream fails before its first data, so the loader
    // falls back to memory.
    {
        ASSERT_TRUE(DeleteFileOrDirectory(TempRoot()));
        ASSERT_TRUE(WriteBytesToFile("x", 1, TempRoot()));
        auto stream = MakeStream(Compressed(), "http://h/temp.bundle", 0, parts);
        EXPECT_EQ(stream->GetErrorText(), kDiskCacheTempFolderError);
        Feed(*stream, parts);
        stream->Finish();
        EXPECT_EQ(stream->GetErrorText(), kDiskCacheTempFolderError);
        ASSERT_TRUE(DeleteFileOrDirectory(TempRoot()));
    }
    EXPECT_TRUE(GetCachingManager().GetCurrentCache().GetEntries().empty());
}

// Names from the downloaded directory never leave the temporary folder nor replace the cache's
// own files.
TEST_P(DiskCacheStreamTest, HostileDirectoryNamesAreRefused)
{
    StartScanned();
    for (const char* name : {"../escape", "sub/file", "__lock", "__info", ".."})
    {
        SCOPED_TRACE(name);
        const WebFileParts parts = MakeParts(Compressed(), {{"fine", Bytes(100, 1)}, {name, Bytes(100, 2)}});
        auto stream = MakeStream(Compressed(), "http://h/evil.bundle", 0, parts);
        Feed(*stream, parts);
        EXPECT_EQ(stream->GetErrorText(), kDiskCacheWriteError);
        stream->Finish();
        EXPECT_FALSE(FileExists(JoinPath(m_Root, "escape")));
        EXPECT_FALSE(FileExists(JoinPath(JoinPath(m_Root, "Temp"), "escape")));
    }
    // Two files of one name would overwrite each other.
    const WebFileParts parts = MakeParts(Compressed(), {{"twice", Bytes(10, 1)}, {"twice", Bytes(10, 2)}});
    auto stream = MakeStream(Compressed(), "http://h/twice.bundle", 0, parts);
    Feed(*stream, parts);
    EXPECT_EQ(stream->GetErrorText(), kDiskCacheWriteError);
    stream->Finish();
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_TRUE(GetCachingManager().GetCurrentCache().GetEntries().empty());
}

// A directory whose contained files share bytes: each file still gets all of its bytes, in
// pieces that end inside both.
TEST_P(DiskCacheStreamTest, OverlappingContainedFilesAreWrittenWhole)
{
    StartScanned();
    const std::vector<uint8_t> body = Bytes(30000, 4);
    std::vector<webfiletest::DirectoryRecord> records = {{"whole", 0, 30000}, {"middle", 0, 10000}};
    const uint32_t directorySize = static_cast<uint32_t>(webfiletest::MakeDirectory(records).size());
    records[0].offset = directorySize;
    records[1].offset = directorySize + 5000;
    std::vector<uint8_t> payload = webfiletest::MakeDirectory(records);
    payload.insert(payload.end(), body.begin(), body.end());
    webfiletest::Layout layout;
    layout.compressed = Compressed();
    WebFileParts parts;
    parts.file = webfiletest::MakeWebFile(layout, payload);
    WebFileHeader header;
    ASSERT_EQ(ParseWebFileHeader(header, parts.file.data(), parts.file.data() + parts.file.size()),
              WebFileParseResult::Complete);
    parts.headerSize = header.headerSize;

    auto stream = MakeStream(Compressed(), "http://h/overlap.bundle", 0, parts);
    Feed(*stream, parts);
    stream->Finish();
    ASSERT_FALSE(stream->HasError()) << stream->GetErrorText();
    const std::string folder = EntryFolder("http://h/overlap.bundle", 0);
    dynamic_array<uint8_t> whole(kMemFile), middle(kMemFile);
    ASSERT_TRUE(ReadFileIntoArray(JoinPath(folder, "whole"), whole));
    ASSERT_TRUE(ReadFileIntoArray(JoinPath(folder, "middle"), middle));
    EXPECT_TRUE(std::equal(body.begin(), body.end(), whole.begin(), whole.end()));
    EXPECT_TRUE(std::equal(body.begin() + 5000, body.begin() + 15000, middle.begin(), middle.end()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiskCacheStreamTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Compressed" : "Uncompressed";
                         });
