#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

TEST_F(SaveDataTest, TheCatalogueNativesAnswerEmptyValuesAndSetTheirCounts)
{
    int32_t length = 99;
    EXPECT_EQ(GetArrayFromCharacterResouces("name", &length), nullptr);
    EXPECT_EQ(length, 0);
    length = 99;
    EXPECT_EQ(GetArrayFromStageResouces("name", &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GetArrayFromStageResouces(nullptr, nullptr), nullptr);
    EXPECT_EQ(GetFromCharacterResources("c1", "name"), nullptr);
    EXPECT_EQ(GetFromDanceResources(nullptr, nullptr), nullptr);
    EXPECT_EQ(GetFromStageResources("s1", "name"), nullptr);
    EXPECT_EQ(GetIntFromStageResources("s1", "price"), 0);
    length = 5;
    EXPECT_EQ(GetArrayFromSaveData("owned", &length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GetIntFromSaveData(nullptr), 0);
    EXPECT_EQ(GetBoolFromSaveData("missing"), 0);
}
} // namespace
