// The demo data's cache of the player tests (BuiltDemoData.h) on a cache folder of the test's own:
// the first use builds and publishes the entry, and an entry damaged since it was made (a file
// changed, one gone) is never what the test gets: the data comes from the builder again and the
// entry goes (the next use publishes a new one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(BuiltDemoData, ADamagedCacheEntryIsNeverWhatATestRunsOn)
{
    TemporaryFolder folder;
    const fs::path cache = folder / "cache";
    ASSERT_EQ(MakeDemoDataFolder(folder / "first", cache.string()), "");
    const std::string mainData = Bytes(folder / "first/mainData");
    ASSERT_GT(mainData.size(), 64u);
    EXPECT_TRUE(fs::is_regular_file(folder / "first/Managed/OrvelGame.dll"));
    EXPECT_EQ(Bytes(folder / "first/Managed/OrvelGame.dll"), Bytes(fs::path(ORVEL_BUILD_MANAGED_FOLDER) / "OrvelGame.dll"));
    const fs::path entry = cache / built_demo_data::BuilderStamp();
    ASSERT_TRUE(fs::is_regular_file(entry / "manifest"));

    const fs::path sound = folder / "sound-entry";
    fs::copy(entry, sound, fs::copy_options::recursive);

    const struct
    {
        const char* name;
        void (*damage)(const fs::path& entryData);
    } cases[] = {
        {"one byte changed",
         [](const fs::path& entryData) {
             std::fstream file(entryData / "mainData", std::ios::binary | std::ios::in | std::ios::out);
             file.seekp(40);
             file.put('\x5a');
         }},
        {"a file gone", [](const fs::path& entryData) { fs::remove(entryData / "level1"); }},
    };
    // Each damage is made to a copy of the sound entry in a cache folder of its own, so that the
    // cases run side by side: each builds the data again, and the builder's run is the test's cost.
    std::vector<fs::path> caches, damaged;
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        caches.push_back(folder / ("cache" + std::to_string(n)));
        damaged.push_back(folder / ("damaged" + std::to_string(n)));
        const fs::path caseEntry = caches[n] / entry.filename();
        fs::create_directories(caches[n]);
        fs::copy(sound, caseEntry, fs::copy_options::recursive);
        cases[n].damage(caseEntry / "Data");
    }
    std::vector<std::future<std::string>> made;
    for (size_t n = 0; n < std::size(cases); ++n)
        made.push_back(std::async(std::launch::async, [&, n] { return MakeDemoDataFolder(damaged[n].string(), caches[n].string()); }));
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        SCOPED_TRACE(cases[n].name);
        ASSERT_EQ(made[n].get(), "");
        EXPECT_EQ(Bytes(damaged[n] / "mainData"), mainData);
        EXPECT_TRUE(fs::is_regular_file(damaged[n] / "level1"));
        EXPECT_TRUE(fs::is_regular_file(damaged[n] / "Managed/OrvelEngine.dll"));
        EXPECT_FALSE(fs::exists(caches[n] / entry.filename())) << "the damaged entry is not used again";
    }
}

// A cache folder that cannot be made is said, with its path.
TEST(BuiltDemoData, ACacheFolderThatCannotBeMadeIsReported)
{
    TemporaryFolder folder;
    std::ofstream(folder / "file") << "x";
    const std::string cache = folder / "file/cache";
    const std::string error = MakeDemoDataFolder(folder / "data", cache);
    EXPECT_NE(error.find("the test data cache '" + cache + "' cannot be made"), std::string::npos) << error;
}
} // namespace
