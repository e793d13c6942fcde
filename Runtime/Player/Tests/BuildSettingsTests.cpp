/*
 * Checks the stored bytes of BuildSettings, what a load rebuilds from them, and the lookups by
 * level and class ID. Objects come from Make, which records them for destruction in TearDown, and
 * RoundTrip carries one object's stored form into a second one and wakes it. Level data paths and
 * the unnamed default level are checked on that second object, since they depend on a load having
 * taken place. One test also places its settings in the global manager slot and has to empty the
 * slot again before the clean-up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/StringUtility.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/Tests/LevelTestSupport.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

namespace
{
// Owns the settings that a test creates, so a test that stops early at a failed assertion still
// leaves no object behind.
class BuildSettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitializeRuntime();
        EnsureLevelTestClassesRegistered();
    }

    void TearDown() override
    {
        for (BuildSettings* settings : m_Made)
            Object::DestroySingleObject(settings);
    }

    BuildSettings* Make()
    {
        auto* settings = static_cast<BuildSettings*>(
            Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Recorded straight away; a test must not destroy the object itself, since TearDown will
        // do so.
        m_Made.push_back(settings);
        return settings;
    }

    // Writes the settings and reads them into a fresh object, woken as after a load.
    BuildSettings* RoundTrip(BuildSettings& settings)
    {
        BuildSettings* read = Make();
        ReadObject(*read, WriteObject(settings, 0), 0);
        // Follows the read because the wake needs the stored fields in place.
        read->AwakeAfterLoad(kAwakeReadOnMainThread);
        return read;
    }

    std::vector<BuildSettings*> m_Made;
};

TEST_F(BuildSettingsTest, DefaultStoredFormByteByByte)
{
    BuildSettings* settings = Make();
    const dynamic_array<uint8_t> bytes = WriteObject(*settings, 0);
    // The flags and reserved bytes take 14 bytes after the 4-byte level count, ending at 18, so
    // two zero bytes bring the offset to 20. The version takes 4 + 5 + 3 = 12 more, and two empty
    // counts end the block at 40.
    const std::vector<uint8_t> expected = {
        0, 0, 0, 0,                      // levels: none
        1, 1,                            // hasRenderTexture, reserved
        0, 0, 0, 0, 1,                   // five reserved bytes
        1, 1, 1,                         // hasShadows, hasSoftShadows, hasLocalLightShadows
        1,                               // reserved
        1, 1, 1,                         // enableDynamicBatching, isDebugBuild, usesOnMouseEvents
        0, 0,                            // aligned
        5, 0, 0, 0, '1', '.', '6', '.', '0', 0, 0, 0, // m_Version, aligned
        0, 0, 0, 0,                      // reserved string
        0, 0, 0, 0,                      // runtimeClassHashes: none
    };
    // The comparison is made from the end, so bytes stored ahead of these fields are not checked.
    // The size test keeps the start iterator inside the array.
    ASSERT_GE(bytes.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<ptrdiff_t>(expected.size()), bytes.end()), expected);
    EXPECT_EQ(settings->GetVersionNumber(), static_cast<int32_t>(VersionStringToNumber("1.6.0")));

    TypeTree tree;
    BuildTypeTree(*settings, tree, 0);
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    const std::vector<std::string> named = {"levels", "hasRenderTexture", "hasShadows", "hasSoftShadows",
                                            "hasLocalLightShadows", "enableDynamicBatching", "isDebugBuild",
                                            "usesOnMouseEvents", "m_Version", "runtimeClassHashes"};
    // Walks the stored names once and advances only when the next expected name turns up. Reserved
    // fields are passed over, and a name out of order leaves the count short of ten.
    size_t at = 0;
    for (const std::string& name : names)
        if (at < named.size() && name == named[at])
            ++at;
    EXPECT_EQ(at, named.size()) << "the named fields in their stored order";
    // The eight are one after hasRenderTexture, the run of five, one after hasLocalLightShadows
    // and the string after m_Version.
    EXPECT_EQ(names.size(), named.size() + 8) << "and eight reserved fields";
    const TypeTree* hashes = FindTypeTreeByPath(tree, "runtimeClassHashes");
    ASSERT_NE(hashes, nullptr);
    EXPECT_EQ(std::string(hashes->m_TypeName.c_str()), "map");
    const TypeTree* flag = FindTypeTreeByPath(tree, "usesOnMouseEvents");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(std::string(flag->m_TypeName.c_str()), "bool");
    EXPECT_EQ(flag->m_ByteSize, 1);
}

TEST_F(BuildSettingsTest, EveryFieldRoundTripsAndTheLoadRebuildsDataPathsAndVersion)
{
    BuildSettings* settings = Make();
    settings->SetLevels({"Scenes/Intro.orvel", "Scenes/Main Stage.orvel", "Finale", "Encore.orvel"});
    // All these flags are true by default, so storing false shows that each one really travels
    // through the bytes.
    settings->SetHasRenderTexture(false);
    settings->SetEnableDynamicBatching(false);
    settings->SetHasShadows(false);
    settings->SetHasSoftShadows(false);
    settings->SetHasLocalLightShadows(false);
    settings->SetIsDebugBuild(false);
    settings->SetUsesOnMouseEvents(false);
    settings->SetVersion("4.5.3f3");
    // Passed in the order 78, 4, 1 and compared below as 1, 4, 78: the order of the entries given
    // does not matter.
    settings->SetClassHashes({{78, 3u}, {4, 2u}, {1, 1u}});

    const BuildSettings* read = RoundTrip(*settings);
    EXPECT_EQ(read->GetLevels(), settings->GetLevels());
    // The first level lives in "mainData", and each later level n in "level" followed by n - 1.
    EXPECT_EQ(read->GetLevelDataPaths(), (std::vector<std::string> {"mainData", "level0", "level1", "level2"}));
    EXPECT_FALSE(read->GetHasRenderTexture());
    EXPECT_FALSE(read->GetEnableDynamicBatching());
    EXPECT_FALSE(read->GetHasShadows());
    EXPECT_FALSE(read->GetHasSoftShadows());
    EXPECT_FALSE(read->GetHasLocalLightShadows());
    EXPECT_FALSE(read->GetIsDebugBuild());
    EXPECT_FALSE(read->GetUsesOnMouseEvents());
    EXPECT_EQ(read->GetVersion(), "4.5.3f3");
    // The number has no named field in the stored form, so it has to follow from the version
    // string.
    EXPECT_EQ(read->GetVersionNumber(), 0x04538003);
    EXPECT_EQ(read->GetClassHashes(), (BuildSettings::ClassHashes {{1, 1u}, {4, 2u}, {78, 3u}}));

    // Level 3's data file is "level2"; its shared assets are "sharedassets3.assets".
    EXPECT_EQ(read->GetLevelDataPath(3), "level2");
    EXPECT_EQ(read->GetSharedAssetsPathName(3), "sharedassets3.assets");
    // With four levels the valid indices are 0 to 3. An index on either side gives an empty path
    // instead of failing.
    EXPECT_EQ(read->GetLevelDataPath(4), "");
    EXPECT_EQ(read->GetLevelDataPath(-1), "");
}

TEST_F(BuildSettingsTest, ABuildWithoutLevelsHasOneUnnamedLevelInMainData)
{
    BuildSettings* settings = Make();
    EXPECT_EQ(settings->GetLevelCount(), 0) << "before any load";
    // The count goes from 0 to 1 through the load alone; the source object had no levels to store.
    const BuildSettings* read = RoundTrip(*settings);
    EXPECT_EQ(read->GetLevelCount(), 1);
    EXPECT_EQ(read->GetLevels(), (std::vector<std::string> {""}));
    EXPECT_EQ(read->GetLevelDataPath(0), "mainData");
    // An empty name is what an index out of range gives as well, so the name alone cannot tell the
    // two apart. The data path can: "mainData" here, empty for index 1.
    EXPECT_EQ(read->GetLevelName(0), "");
    EXPECT_EQ(read->GetLevelDataPath(1), "");
}

TEST_F(BuildSettingsTest, LevelsAreFoundByTheirBareNameInAnyCaseOnly)
{
    BuildSettings* settings = Make();
    // The first and third levels share the bare name "intro" once folder, extension and case are
    // ignored, which sets up the duplicate case below.
    settings->SetLevels({"Scenes/Intro.orvel", "Scenes/Main Stage.orvel", "Stages/intro.orvel"});
    struct Case
    {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"Main Stage", 1},
        {"MAIN stage", 1},
        {"intro", 0}, // the first of two equal names
        {"Scenes/Main Stage.orvel", -1},
        {"Main Stage.orvel", -1},
        {"Scenes/Main Stage", -1},
        {"Main", -1},
        {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(settings->GetLevelIndex(c.name), c.expected) << c.name;
    EXPECT_EQ(settings->GetLevelName(1), "Main Stage");
    EXPECT_EQ(settings->GetLevelName(3), "");
    EXPECT_EQ(settings->GetLevelName(-1), "");
}

TEST_F(BuildSettingsTest, ClassHashesAreLookedUpByClassIDAndAbsentOnesAreZero)
{
    BuildSettings* settings = Make();
    settings->SetClassHashes({{141, 0xdeadbeefu}, {1, 7u}, {4, 9u}});
    EXPECT_EQ(settings->GetClassHash(141), 0xdeadbeefu);
    EXPECT_EQ(settings->GetClassHash(1), 7u);
    // The missing IDs lie between stored ones (2), above the largest (500) and below the smallest
    // (-1). Zero stands for absence, so a stored hash of zero would look the same.
    EXPECT_EQ(settings->GetClassHash(2), 0u);
    EXPECT_EQ(settings->GetClassHash(500), 0u);
    EXPECT_EQ(settings->GetClassHash(-1), 0u);

    // The getter is null-safe before the manager is in its slot.
    EXPECT_EQ(GetBuildSettingsPtr(), nullptr);
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    EXPECT_EQ(GetBuildSettingsPtr(), settings);
    EXPECT_EQ(GetBuildSettings(), settings);
    // The slot holds a plain pointer to an object that TearDown destroys, so it must be emptied
    // first or it would be left dangling for later tests.
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
}
} // namespace
