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
class SaveDataTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_savedata";
    void SetUp() override
    {
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "bundle/Settings.bundle");
        WriteVersion("1.0");
        std::ofstream(m_Root / "bundle/Settings.bundle/Root.plist")
            << "<plist><dict><key>PreferenceSpecifiers</key><array>"
               "<dict><key>Key</key><string>provide_information_preference</string><key>DefaultValue</key><true/></dict>"
               "<dict><key>Key</key><string>Version</string><key>DefaultValue</key><string>none</string></dict>"
               "</array></dict></plist>";
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        StartShellPreferences();
    }
    void TearDown() override
    {
        StopShellPreferences();
        SetMainBundlePath("");
        fs::remove_all(m_Root);
    }
    void WriteVersion(const char* version)
    {
        std::ofstream(m_Root / "bundle/Info.plist") << "<plist><dict><key>CFBundleShortVersionString</key><string>"
                                                    << version << "</string></dict></plist>";
        SetMainBundlePath((m_Root / "bundle").string()); // drops the information list read before
    }
};

TEST_F(SaveDataTest, SeededOnceThenAVersionChangeResetsTheStage)
{
    CSaveData& data = CSaveData::sharedInstance();
    EXPECT_FALSE(data.check()) << "not initialised yet";
    data.setSaveData(false, "provide_information_preference"); // the user's choice before the seed
    data.initializeUserDefaults();
    EXPECT_TRUE(data.getSaveDataBoolForKey(kSaveDataInitializedKey));
    EXPECT_FALSE(data.getSaveDataBoolForKey("provide_information_preference")) << "a saved choice beats a default";
    EXPECT_EQ(data.getSaveDataStringForKey("Version"), "none");
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataLastLaunchVersionKey), "1.0");

    data.setSaveData(3, kSaveDataStageKey);
    {
        CapturedReports reports;
        EXPECT_TRUE(data.check());
        EXPECT_EQ(reports.Text().find("Update LAST_LAUNCH_VERSION"), std::string::npos) << "same version";
    }
    EXPECT_EQ(data.getSaveDataIntForKey(kSaveDataStageKey), 3);

    WriteVersion("1.1");
    {
        CapturedReports reports;
        EXPECT_TRUE(data.check());
        EXPECT_NE(reports.Text().find("Update LAST_LAUNCH_VERSION: 1.1"), std::string::npos) << reports.Text();
    }
    EXPECT_EQ(data.getSaveDataIntForKey(kSaveDataStageKey), kSaveDataDefaultStage);
    EXPECT_EQ(GetIntFromSaveData(kSaveDataStageKey), kSaveDataDefaultStage);
    EXPECT_EQ(GetBoolFromSaveData(kSaveDataInitializedKey), 1);

    // Every write is synchronised: the file holds it without a stop.
    StopShellPreferences();
    StartShellPreferences();
    EXPECT_EQ(data.getSaveDataStringForKey(kSaveDataLastLaunchVersionKey), "1.1");
    data.removeAll();
    EXPECT_FALSE(data.check());
}

// A small catalogue through the real load path: items out of "ID" order, a character without a
// model, a field some items lack, a stage with the main screen's fields.
constexpr char kCatalogueFixture[] =
    "<plist><dict>"
    "<key>Character Resource</key><dict>"
    "<key>c2</key><dict><key>ID</key><integer>2</integer><key>Name</key><string>Bea</string><key>Model Name</key><string>bea</string>"
    "<key>Product ID</key><string>default</string></dict>"
    "<key>c1</key><dict><key>ID</key><integer>1</integer><key>Name</key><string>Ann</string><key>Model Name</key><string>ann</string></dict>"
    "<key>c3</key><dict><key>ID</key><integer>3</integer><key>Model Name</key><string>---</string></dict>"
    "</dict>"
    "<key>Dance Resource</key><dict><key>d1</key><dict><key>Product ID</key><string>pack.d1</string></dict></dict>"
    "<key>Stage Resource</key><dict>"
    "<key>EqualizerW0000</key><dict><key>ID</key><integer>0</integer><key>HasSequenceCamera</key><integer>1</integer>"
    "<key>IsUseOrientation</key><true/><key>Title</key><string>Equalizer</string></dict>"
    "<key>Plain</key><dict><key>ID</key><integer>1</integer><key>HasSequenceCamera</key><string>0</string></dict>"
    "</dict>"
    "</dict></plist>";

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
    EXPECT_EQ(GetFromDanceResources(nullptr, "Product ID"), nullptr);
    EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "HasSequenceCamera"), 1);
    EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "IsUseOrientation"), 1) << "a boolean counts as 1";
    EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "IsUseSystemShutter"), 0);
    EXPECT_EQ(GetIntFromStageResources("Nowhere", "HasSequenceCamera"), 0);

    char* block = reinterpret_cast<char*>(1);
    int32_t length = -1;
    GetArrayFromCharacterResouces("Name", &block, &length);
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"Ann", "Bea"})) << "by ID, the item without the field left out";
    std::free(block);
    GetArrayFromCharacterResouces("Key", &block, &length);
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"c1", "c2"})) << "the model-less character is not available";
    std::free(block);
    GetArrayFromStageResouces("Key", &block, &length);
    EXPECT_EQ(SplitList(block, length), (std::vector<std::string>{"EqualizerW0000", "Plain"}));
    std::free(block);
    GetArrayFromStageResouces("Nothing", &block, &length);
    EXPECT_NE(block, nullptr) << "an empty list is still a block";
    EXPECT_EQ(length, 0);
    std::free(block);
    GetArrayFromStageResouces(nullptr, nullptr, nullptr);

    // A damaged catalogue: one error, and everything reads as missing.
    std::ofstream(catalogue, std::ios::trunc) << "<plist><dict><key>Stage";
    accessor.loadFromFile("");
    {
        CapturedReports reports;
        EXPECT_EQ(GetIntFromStageResources("EqualizerW0000", "HasSequenceCamera"), 0);
        EXPECT_EQ(GetFromStageResources("EqualizerW0000", "Title"), nullptr);
        EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
    }
    accessor.loadFromFile("");
}

TEST_F(SaveDataTest, ASavedArrayBecomesIntegersElementByElement)
{
    CSaveData& data = CSaveData::sharedInstance();
    PropertyList owned = PropertyList::MakeArray();
    for (PropertyList element : {PropertyList::Integer(7), PropertyList::String("x"), PropertyList::Real(2.7), PropertyList::Boolean(true),
                                 PropertyList::String("12"), PropertyList::MakeDictionary()})
        owned.Append(std::move(element));
    data.setSaveData(owned, "owned");
    int32_t* list = nullptr;
    int32_t count = -1;
    GetArrayFromSaveData("owned", &list, &count);
    ASSERT_EQ(count, 6);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::vector<int32_t>(list, list + count), (std::vector<int32_t>{7, 0, 2, 1, 12, 0}));
    std::free(list);

    // Not an array, or nothing saved: no block and the count 0.
    data.setSaveData(5, "owned");
    for (const char* key : {"owned", "missing"})
    {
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
}
} // namespace
