/*
 * Runs the saved data, the catalogue and the native functions together against real property list
 * files in a temporary folder. The fixture builds a small bundle, points the settings folders into
 * the same tree and restarts the preferences around each test. The accessor and the saved data are
 * shared instances that outlive a test, so tests which write a catalogue reload it afterwards.
 * Blocks returned by the native functions are freed by the test that asked for them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/SelectionNatives.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace fs = std::filesystem;

namespace
{
// Gives each test a bundle at version 1.0 with a settings file, and preferences that start from an
// empty folder. Tests add a catalogue themselves when they need one.
class SaveDataTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_savedata";
    void SetUp() override
    {
        // Clears what an interrupted earlier run may have left, since its saved values would make
        // a first launch look like a later one.
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "bundle/Settings.bundle");
        WriteVersion("1.0");
        std::ofstream(m_Root / "bundle/Settings.bundle/Root.plist")
            << "<plist><dict><key>PreferenceSpecifiers</key><array>"
               "<dict><key>Key</key><string>provide_information_preference</string><key>DefaultValue</key><true/></dict>"
               "<dict><key>Key</key><string>Version</string><key>DefaultValue</key><string>none</string></dict>"
               "</array></dict></plist>";
        // Both XDG base directories are moved into the test's tree before the preferences start,
        // which keeps code that follows that standard away from the user's own files.
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        StartShellPreferences();
    }
    void TearDown() override
    {
        // The preferences stop while their folder still exists; the tree is deleted last.
        StopShellPreferences();
        SetMainBundlePath("");
        fs::remove_all(m_Root);
    }
    void WriteVersion(const char* version)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the bundle path is set again and the version can be read.
        std::ofstream(m_Root / "bundle/Info.plist") << "<plist><dict><key>CFBundleShortVersionString</key><string>"
                                                    << version << "</string></dict></plist>";
        SetMainBundlePath((m_Root / "bundle").string()); // drops the information list read before
    }
};

// The seeding's catalogue: a built-in dancer, one announced ("ComingSoon") and a stage announced.
constexpr char kSeedCatalogue[] =
    "<plist><dict>"
    "<key>Character Resource</key><dict>"
    "<key>Alpaca0000</key><dict><key>ID</key><integer>0</integer><key>Product ID</key><string>default</string></dict>"
    "<key>Soon0000</key><dict><key>ID</key><integer>1</integer><key>Status</key><string>ComingSoon</string></dict>"
    "</dict>"
    "<key>Stage Resource</key><dict>"
    "<key>EqualizerW0000</key><dict><key>ID</key><integer>0</integer></dict>"
    "<key>Later0000</key><dict><key>ID</key><integer>1</integer><key>Status</key><string>ComingSoon</string></dict>"
    "</dict></dict></plist>";

// Follows one installation through its life: not initialised, seeded at 1.0, launched again at
// 1.0, launched at 1.1, restarted, and wiped. The steps build on each other's saved values, so
// their order matters.
TEST_F(SaveDataTest, AFirstLaunchSeedsAndAVersionChangeResetsOnlyTheStage)
{
    std::ofstream(m_Root / "bundle/Resource00-Res.plist") << kSeedCatalogue;
    CResources00Accessor::sharedInstance().loadFromFile("");
    CSaveData& data = CSaveData::sharedInstance();
    EXPECT_FALSE(data.check()) << "not initialised yet";
    data.setSaveData(false, kSaveDataInitializedKey);
    EXPECT_FALSE(data.check()) << "present but NO is seeded again";
    data.initializeUserDefaults();
    EXPECT_TRUE(data.getSaveDataBoolForKey(kSaveDataInitializedKey));
    EXPECT_TRUE(data.getSaveDataBoolForKey("provide_information_preference")) << "the settings bundle's default is stored";
    EXPECT_EQ(data.getSaveDataStringForKey("Version"), "none");
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataCharacterMainNameKey), "Alpaca0000");
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataStageNameKey), "EqualizerW0000");
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataLastLaunchVersionKey), "1.0");
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataNewsLastVersionKey), "1.0");
    EXPECT_TRUE(data.checkForKey(kSaveDataNewsReadIdKey));
    EXPECT_TRUE(data.getSaveDataBoolForKey("prefix_comingsoon_character_Soon0000"));
    EXPECT_TRUE(data.getSaveDataBoolForKey("prefix_comingsoon_stage_Later0000"));
    EXPECT_FALSE(data.checkForKey("prefix_comingsoon_character_Alpaca0000")) << "only announced items get the flag";
    EXPECT_FALSE(data.checkForKey("prefix_comingsoon_stage_EqualizerW0000"));

    // Both names now differ from the seeded ones, which lets the later checks tell a reset value
    // from a kept one. The string_view is spelled out because a bare literal is a pointer, and
    // overload resolution prefers its built-in conversion to bool over constructing a string_view.
    data.setSaveData(std::string_view("Plain"), kSaveDataStageNameKey);
    data.setSaveData(std::string_view("Other0000"), kSaveDataCharacterMainNameKey);
    {
        // Each launch gets its own capture in its own scope, so the text searched belongs to that
        // one check() call.
        CapturedReports reports;
        EXPECT_TRUE(data.check());
        EXPECT_EQ(reports.Text().find("Update LAST_LAUNCH_VERSION"), std::string::npos) << "same version";
    }
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataStageNameKey), "Plain");

    WriteVersion("1.1");
    {
        CapturedReports reports;
        // A version change is not a failed check: the result stays true while the stored version
        // moves from 1.0 to 1.1 and the stage name is reset.
        EXPECT_TRUE(data.check());
        EXPECT_NE(reports.Text().find("Update LAST_LAUNCH_VERSION: 1.1"), std::string::npos) << reports.Text();
    }
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataStageNameKey), "EqualizerW0000");
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataCharacterMainNameKey), "Other0000") << "the dancer survives an update";
    EXPECT_EQ(GetBoolFromSaveData(kSaveDataInitializedKey), 1);

    // Every write is synchronised: the file holds it without a stop.
    StopShellPreferences();
    StartShellPreferences();
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataLastLaunchVersionKey), "1.1");
    // Wiping also removes the initialised flag, so the next check asks for seeding again.
    data.removeAll();
    EXPECT_FALSE(data.check());
    CResources00Accessor::sharedInstance().loadFromFile("");
}

TEST_F(SaveDataTest, WithoutASettingsBundleTheSeedStoresOnlyItsOwnKeys)
{
    // SetUp has already written the settings file, so it has to go before the seeding runs.
    fs::remove_all(m_Root / "bundle/Settings.bundle");
    CSaveData& data = CSaveData::sharedInstance();
    data.initializeUserDefaults();
    EXPECT_FALSE(data.checkForKey("provide_information_preference"));
    // This test writes no catalogue, yet the stage name is seeded: the default does not depend on
    // a catalogue entry.
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataStageNameKey), "EqualizerW0000");
    EXPECT_TRUE(data.check());

    // An empty saved array counts as absent; a number reads as its text.
    data.setSaveData(PropertyList::MakeArray(), "list");
    EXPECT_FALSE(data.checkForKey("list"));
    data.setSaveData(PropertyList::MakeArray({PropertyList::Integer(1)}), "list");
    EXPECT_TRUE(data.checkForKey("list"));
    data.setSaveData(42, "number");
    EXPECT_EQ(data.getSaveDataStringForKey("number"), "42");
    data.removeAll();
}

// A small catalogue through the real load path: items out of "ID" order, a character without a
// model, a field some items lack, a stage with the main screen's fields.
constexpr char kCatalogueFixture[] =
    "<plist><dict>"
    "<key>Character Resource</key><dict>"
    "<key>c2</key><dict><key>ID</key><integer>2</integer><key>ShopID</key><integer>1</integer><key>Name</key><string>Bea</string>"
    "<key>Model Name</key><string>bea</string><key>Product ID</key><string>default</string><key>Dance Name</key><string>d2</string></dict>"
    "<key>c1</key><dict><key>ID</key><integer>1</integer><key>ShopID</key><integer>3</integer><key>Name</key><string>Ann</string>"
    "<key>Model Name</key><string>ann</string><key>Product ID</key><string>pack.c1</string><key>Dance Name</key><string>d1</string></dict>"
    "<key>c3</key><dict><key>ID</key><integer>3</integer><key>ShopID</key><integer>2</integer><key>Model Name</key><string>---</string>"
    "<key>Product ID</key><string>default</string></dict>"
    "</dict>"
    "<key>Dance Resource</key><dict><key>d1</key><dict><key>Product ID</key><string>pack.d1</string></dict></dict>"
    "<key>Stage Resource</key><dict>"
    "<key>EqualizerW0000</key><dict><key>ID</key><integer>0</integer><key>HasSequenceCamera</key><integer>1</integer>"
    "<key>IsUseOrientation</key><true/><key>Title</key><string>Equalizer</string></dict>"
    "<key>Plain</key><dict><key>ID</key><integer>1</integer><key>HasSequenceCamera</key><string>0</string></dict>"
    "</dict>"
    "</dict></plist>";

// Undoes the packing of a text list. It walks by length and not to the first NUL, because NULs
// separate the texts: the 8 bytes of "Ann" and "Bea" with their NULs give two entries, and length
// 0 gives none without touching the block.
std::vector<std::string> SplitList(const char* block, int32_t length)
{
    std::vector<std::string> texts;
    std::string text;
    for (int32_t i = 0; i < length; ++i)
        if (block[i] == '\0')
            texts.push_back(std::exchange(text, std::string()));
        else
            text += block[i];
    EXPECT_TRUE(text.empty()) << "every text ends with its NUL";
    return texts;
}

// Reads single fields, then lists whose content changes as an egg opens and a package appears,
// then a damaged file. The later list checks rely on the flag and the package set earlier in the
// test.
TEST_F(SaveDataTest, TheCatalogueAnswersFieldsListsAndNoneForWhatIsMissing)
{
    const fs::path catalogue = m_Root / "bundle/Resource00-Res.plist";
    std::ofstream(catalogue) << kCatalogueFixture;
    CResources00Accessor& accessor = CResources00Accessor::sharedInstance();
    accessor.loadFromFile("");

    char* text = GetFromCharacterResources("c1", "Name");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Ann");
    std::free(text);
    EXPECT_EQ(GetFromCharacterResources("c9", "Name"), nullptr) << "a missing item";
    EXPECT_EQ(GetFromCharacterResources("c3", "Name"), nullptr) << "a missing field";
    EXPECT_EQ(GetFromStageResources("Nowhere", "Title"), nullptr);
    // A null key is answered with null, like an item that does not exist.
    EXPECT_EQ(GetFromDanceResources(nullptr, "Product ID"), nullptr);
    EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "HasSequenceCamera"), 1);
    EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "IsUseOrientation"), 1) << "a boolean counts as 1";
    EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "IsUseSystemShutter"), 0);
    EXPECT_EQ(GetIntFromStageResources("Nowhere", "HasSequenceCamera"), 0);

    // Start values that no call should return, so an out parameter left unwritten shows up.
    char* block = reinterpret_cast<char*>(1);
    int32_t length = -1;
    GetArrayFromCharacterResouces("Name", &block, &length);
    // Ann is listed although the egg of c1 is still closed: this field is not narrowed by
    // availability, unlike the "Key" list below.
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"Ann", "Bea"})) << "by ID, the item without the field left out";
    std::free(block);
    // Available: built in or hatched, and with a model. The unhatched c1 comes in once its egg opens.
    GetArrayFromCharacterResouces("Key", &block, &length);
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"c2"})) << "the egg of c1 is closed, c3 has no model";
    std::free(block);
    // The flag's key is a fixed prefix followed by the item key, and its value is a text, not a
    // boolean.
    CSaveData::sharedInstance().setSaveData(std::string_view("OPEN"), "prefix_egg_character_c1");
    GetArrayFromCharacterResouces("Key", &block, &length);
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"c1", "c2"}));
    std::free(block);
    // A bought dancer's dance is offered only when its package is in the content folder.
    {
        CapturedReports reports;
        // d2 has no entry in the dance section and is offered without a package, while d1 has a
        // product of its own and is held back with a report.
        EXPECT_EQ(accessor.getArrayAtCharacterResources("Dance Name", true), (std::vector<std::string>{"d2"}));
        EXPECT_TRUE(reports.Contains("dance disable use value = d1 arrayforkey = Dance Name")) << reports.Text();
    }
    std::ofstream(fs::path(GetContentPackagesFolder()) / "d1.orvel3d") << "package";
    // The same call now includes d1 without a reload, so the folder is consulted again for each
    // list. The file's content is no real package; its presence is enough here.
    EXPECT_EQ(accessor.getArrayAtCharacterResources("Dance Name", true), (std::vector<std::string>{"d1", "d2"}));
    // c3 appears here although it has no model, so this filter does not apply the model condition
    // of the "Key" list above.
    EXPECT_EQ(accessor.getArrayAtCharacterResourcesFilteredByPurchase("Key", true), (std::vector<std::string>{"c1", "c2", "c3"}));
    // Sorted by "ShopID", not "ID": c2 has 1, c3 has 2 and c1 has 3.
    EXPECT_EQ(accessor.getArrayAtCharacterResourcesByShopID("Key"), (std::vector<std::string>{"c2", "c3", "c1"}));
    GetArrayFromStageResouces("Key", &block, &length);
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"EqualizerW0000", "Plain"}));
    std::free(block);
    GetArrayFromStageResouces("Nothing", &block, &length);
    EXPECT_NE(block, nullptr) << "an empty list is still a block";
    EXPECT_EQ(length, 0);
    std::free(block);
    // With all three null, the empty block is freed inside and the call just has to return.
    GetArrayFromStageResouces(nullptr, nullptr, nullptr);

    // A damaged catalogue: one error, and everything reads as missing.
    std::ofstream(catalogue, std::ios::trunc) << "<plist><dict><key>Stage";
    accessor.loadFromFile("");
    {
        // The capture opens after loadFromFile and still expects the error, so the file is parsed
        // at the first lookup. Two lookups with one report show that the failed parse is not
        // repeated.
        CapturedReports reports;
        EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "HasSequenceCamera"), 0);
        EXPECT_EQ(GetFromStageResources("EqualizerW0000", "Title"), nullptr);
        EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
    }
    // Leaves the shared accessor to load afresh at its next lookup, so the damaged state does not
    // reach another test.
    accessor.loadFromFile("");
}

// Covers one element of each kind the conversion distinguishes, then the cases that must give no
// block.
TEST_F(SaveDataTest, ASavedArrayBecomesIntegersElementByElement)
{
    CSaveData& data = CSaveData::sharedInstance();
    PropertyList owned = PropertyList::MakeArray();
    // The loop takes copies because the elements of an initializer list are const; each copy can
    // then be moved into the array.
    for (PropertyList element : {PropertyList::Integer(7), PropertyList::String("x"), PropertyList::Real(2.7), PropertyList::Boolean(true),
                                 PropertyList::String("12"), PropertyList::MakeDictionary()})
        owned.Append(std::move(element));
    data.setSaveData(owned, "owned");
    int32_t* list = nullptr;
    int32_t count = -1;
    GetArrayFromSaveData("owned", &list, &count);
    // Fatal checks, because the vector below reads count integers from list and would run out of
    // bounds if either were wrong.
    ASSERT_EQ(count, 6);
    ASSERT_NE(list, nullptr);
    // In order: 7 stays, "x" has no digits and gives 0, 2.7 is cut to 2, true becomes 1, "12" is
    // parsed, and the dictionary gives 0.
    EXPECT_EQ(std::vector<int32_t>(list, list + count), (std::vector<int32_t>{7, 0, 2, 1, 12, 0}));
    std::free(list);

    // Not an array, or nothing saved: no block and the count 0.
    data.setSaveData(5, "owned");
    for (const char* key : {"owned", "missing"})
    {
        // Stale values on purpose: the call must overwrite both, even when it finds nothing to
        // return.
        list = reinterpret_cast<int32_t*>(1);
        count = 9;
        GetArrayFromSaveData(key, &list, &count);
        EXPECT_EQ(list, nullptr) << key;
        EXPECT_EQ(count, 0) << key;
    }
    GetArrayFromSaveData("owned", nullptr, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetIntFromSaveData(nullptr), 0);
    EXPECT_EQ(GetBoolFromSaveData("missing"), 0);
    EXPECT_EQ(data.currentStageName(), kSaveDataDefaultStageName) << "no stage saved: the default stage";
    EXPECT_EQ(data.currentCharacterName(), kSaveDataDefaultCharacterName) << "no dancer saved: the default dancer";
}
} // namespace
