// The download self-check on the real dancer bundle that the data builder writes: a cached entry
// is reused, and one whose file was damaged is dropped from the cache and downloaded again.
#include "Classes/WebRequest/DownloadSelfCheck.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerRegistration.h"
#include "Runtime/Serialization/CachingManager.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/WebFileLoader.h"
#include "Tools/DataBuild.h"
#include "Tools/Tests/DataBuildTestSupport.h"

namespace
{
void ShortWait(double) { Thread::Sleep(0.001); }

class DamagedCacheEntryTest : public SceneTest
{
protected:
    static void SetUpTestSuite() { EnsureDataBuildClassesRegistered(); }

    void SetUp() override
    {
        SceneTest::SetUp();
        InitPathNamePersistentManager();
        SetWebFileLoaderSleepFunction(&ShortWait);
        DestroyCachingManager();
        ASSERT_TRUE(BuildDancerBundle(m_Data / "dancers.bundle"));
        ASSERT_TRUE(FileExists(m_Data / "dancers.web"));
    }
    void TearDown() override
    {
        DestroyCachingManager();
        SetCacheRootFolderOverride("");
        SetWebFileLoaderSleepFunction(nullptr);
        // The self-check keeps the fetched dancer alive, as the player does until it unloads
        // unused assets.
        UnloadUnusedAssetsImmediate(false);
        UnregisterPlayerServices();
        if (GameManager* settings = GetManagerFromContext(ManagerContext::kBuildSettings))
            Object::DestroySingleObject(settings);
        DeletePersistentManager();
        SceneTest::TearDown();
    }

    // The self-check as the player runs it; its console text goes to output.
    int Run(std::string& output)
    {
        CapturedReports reports;
        const int result = RunDownloadSelfCheck(m_Data.Path(), m_Cache.Path());
        output = reports.Text();
        return result;
    }

    // The single entry folder of the cache and its first contained file.
    std::string CachedFile()
    {
        std::set<std::string> entries;
        ListDirectory(JoinPath(m_Cache.Path(), kSharedCacheName), entries);
        for (const std::string& entry : entries)
        {
            int time = 0;
            std::vector<std::string> names;
            if (DirectoryExists(entry) && ReadEntryInfoFile(entry, time, names) && !names.empty())
                return JoinPath(entry, names.front());
        }
        return std::string();
    }

    static std::vector<uint8_t> Read(const std::string& path)
    {
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(ReadFileIntoArray(path, bytes)) << path;
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    }

    TemporaryFolder m_Data;
    TemporaryFolder m_Cache;
};
} // namespace

TEST_F(DamagedCacheEntryTest, ADamagedEntryIsDroppedAndDownloadedAgain)
{
    std::string output;
    ASSERT_EQ(Run(output), 0) << output;
    EXPECT_NE(output.find("downloaded ("), std::string::npos) << output;
    const std::string cached = CachedFile();
    ASSERT_FALSE(cached.empty());
    const std::vector<uint8_t> good = Read(cached);
    ASSERT_GT(good.size(), 8u);

    ASSERT_EQ(Run(output), 0) << output;
    EXPECT_NE(output.find("nothing downloaded"), std::string::npos) << output;

    // One changed byte in the serialized file's header (its file size): it no longer reads.
    std::vector<uint8_t> damaged = good;
    damaged[4] ^= 0x10;
    Write(cached, damaged);
    ASSERT_EQ(Run(output), 0) << output;
    EXPECT_NE(output.find("because it is corrupted"), std::string::npos) << output;
    EXPECT_NE(output.find("the cache entry " + ParentDirectory(cached) + " of "), std::string::npos) << output;
    EXPECT_NE(output.find("downloaded ("), std::string::npos) << output;
    EXPECT_EQ(Read(cached), good);

    // Once mended, the entry serves again.
    ASSERT_EQ(Run(output), 0) << output;
    EXPECT_NE(output.find("nothing downloaded"), std::string::npos) << output;
}

// When the source no longer downloads the damaged entry still goes, and only then is the check a
// failure.
TEST_F(DamagedCacheEntryTest, ADamagedEntryWithoutItsSourceIsAnError)
{
    std::string output;
    ASSERT_EQ(Run(output), 0) << output;
    const std::string cached = CachedFile();
    ASSERT_FALSE(cached.empty());
    std::vector<uint8_t> damaged = Read(cached);
    damaged[4] ^= 0x10;
    Write(cached, damaged);
    std::vector<uint8_t> source = Read(m_Data / "dancers.web");
    source.resize(source.size() / 2); // cut: the download fails
    Write(m_Data / "dancers.web", source);

    EXPECT_EQ(Run(output), 1) << output;
    EXPECT_NE(output.find("does not load"), std::string::npos) << output;
    EXPECT_FALSE(DirectoryExists(ParentDirectory(cached)));
}
