// The selection screen's content as the data builder writes it, read back through the screen's own
// look-ups (the main bundle with the data folder's app resources added, as the player does): every
// picture decodes, every sound decodes, every dancer's extension reaches its tile and styles the
// panels, the detail pages exist, the shop status answers from the file host folder. Then the same
// content damaged: a truncated extension, a rectangle of three parts, a missing tile picture, a
// damaged or non-object status, each with its message and the default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/LaunchWebPage.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/Settings00ViewController.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Tools/MainScreenDataBuild.h"
#include "Tools/SelectionContentBuild.h"

namespace
{
namespace fs = std::filesystem;

class SelectionContentTest : public testing::Test
{
protected:
    fs::path m_Root = fs::path(testing::TempDir()) / "orvel_selection_content";
    fs::path m_Data = m_Root / "Data";
    fs::path m_Resources = m_Data / kDataFolderResourcesName;
    PropertyList m_Catalogue = MainScreenCatalogue();
    UIWindow m_Window {UIRect::Make(0, 0, 640, 480)};
    std::shared_ptr<UIView> m_RootView = std::make_shared<UIView>(UIRect::Make(0, 0, 640, 480));
    std::shared_ptr<CNavigationController> m_Navigation;
    std::shared_ptr<CSettings00ViewController> m_Screen;

    void SetUp() override
    {
        fs::remove_all(m_Root);
        fs::create_directories(m_Root / "bundle");
        // The bundle's own lists: the version 1.3 (its status file is number 129) and a suffix.
        std::ofstream(m_Root / "bundle/Version.plist")
            << "<plist><dict><key>CFBundleShortVersionString</key><string>1.3</string></dict></plist>";
        std::ofstream(m_Root / "bundle/Localizable.strings.plist") << "<plist><dict><key>JSON Suffix</key><string>en</string></dict></plist>";
        SetMainBundlePath((m_Root / "bundle").string());
        ASSERT_TRUE(WriteSelectionContent(m_Data.string(), m_Catalogue));
        GetMainBundle().AddResourceFolder(m_Resources.string());
        std::string error;
        ASSERT_TRUE(WritePropertyListFile((m_Data / "Resource00-Res.plist").string(), m_Catalogue, &error)) << error;
        CResources00Accessor::sharedInstance().loadFromFile((m_Data / "Resource00-Res.plist").string());
        setenv("XDG_CONFIG_HOME", (m_Root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_Root / "share").c_str(), 1);
        StartShellPreferences();
        UIView::SetAnimationsEnabled(true);
        GetMainScreen().bounds = UIRect::Make(0, 0, 640, 480);
        auto controller = std::make_shared<UIViewController>();
        controller->SetView(m_RootView);
        m_Window.SetRootViewController(controller);
        m_Window.MakeKeyAndVisible();
        CShopStatusManager::setNetworkWaitStep([] {});
    }
    void TearDown() override
    {
        CShopStatusManager::sharedInstance().waitForRequest();
        CShopStatusManager::setNetworkWaitStep(nullptr);
        CLaunchWebPage::setStaticFileHost("");
        WaitForEggSounds();
        m_Navigation.reset();
        m_Screen.reset();
        Advance(5.0);
        CSaveData::sharedInstance().removeAll();
        StopShellPreferences();
        CResources00Accessor::sharedInstance().loadFromFile("");
        GetMainScreen().bounds = UIRect::Make(0, 0, 320, 480);
        SetMainBundlePath("");
        fs::remove_all(m_Root);
    }
    void Advance(double seconds)
    {
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0 + 0.5); ++frame)
            m_Window.Advance(1.0 / 60.0);
    }
    // The selection screen on the dancer and stage, as the main screen opens it.
    void Open(const char* dancer, const char* stage)
    {
        CSaveData& save = CSaveData::sharedInstance();
        save.setSaveData(std::string_view(dancer), kSaveDataCharacterMainNameKey);
        save.setSaveData(std::string_view(stage), kSaveDataStageNameKey);
        save.setSaveData(true, kSaveDataTipsShopKey);
        m_Navigation = MakeSettingsNavigationController(&m_Screen);
        m_RootView->AddSubview(m_Navigation->GetView());
        m_Navigation->viewWillAppear();
        m_Navigation->viewDidAppear();
        Advance(0.5);
    }
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Replace(const fs::path& path, const std::string& from, const std::string& to)
    {
        std::string text = Read(path);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << path;
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::trunc) << text;
    }
    CShopStatusManager& RequestShopStatus()
    {
        CShopStatusManager& shop = CShopStatusManager::sharedInstance();
        shop.reloadAppVersion();
        CLaunchWebPage::setStaticFileHost("file://" + (m_Data / kStaticFileHostFolderName).string());
        shop.requestShopStatusFromServer();
        shop.waitForRequest();
        return shop;
    }
};

TEST_F(SelectionContentTest, EveryPictureSoundPageAndExtensionReadsBackThroughTheScreensLookUps)
{
    // The pictures by name, as the screen and its tiles ask for them.
    const std::vector<std::string> pictures = SelectionPictureNames(m_Catalogue);
    for (const char* expected : {"select_alpaca", "select_heron", "select_marmot", "select_random", "select_equalizer", "select_hall",
                                 "stage_equalizer", "stage_equalizer_i4S", "stage_hall_i4S", "egg_00", "egg-g_03", "egg_shadow", "egg_hikari",
                                 "Alpaca0000_detail_button", "F_MENU-txtbox", "btn_shop_01"})
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), expected), pictures.end()) << expected;
    for (const std::string& name : pictures)
    {
        const std::shared_ptr<UIImage> image = UIImage::ImageNamed(name + ".png");
        ASSERT_NE(image, nullptr) << name;
        EXPECT_GT(image->GetPixelWidth(), 0) << name;
        EXPECT_EQ(image->GetPath().rfind(m_Resources.string(), 0), 0u) << name << " from the data's app resources";
    }
    // The egg sounds decode (the screen's player reads them whole).
    for (const std::string& name : SelectionSoundNames())
    {
        const std::string path = GetMainBundle().PathForResource(name, "caf");
        ASSERT_FALSE(path.empty()) << name;
        std::string error;
        std::unique_ptr<AudioReader> reader = AudioReader::Open(path, error, 44100, 2);
        ASSERT_NE(reader, nullptr) << name << ": " << error;
        std::vector<float> samples, chunk;
        while (reader->Read(chunk))
            samples.insert(samples.end(), chunk.begin(), chunk.end());
        EXPECT_GT(samples.size(), 44100u / 10) << name;
    }

    // Each dancer with "Extension Data" gets its extension on its tile; its detail picture and
    // page are there.
    Open("Alpaca0000", "MirrorHall0000");
    CImageScrollView& dancers = *m_Screen->characterSelect();
    for (int i = 0; i < dancers.tileCount(); ++i)
    {
        const COverImageView& tile = *dancers.tileAt(i);
        const std::string extension = m_Catalogue.Get(kCharacterResourceSection).Get(tile.key).Get("Extension Data").AsString();
        if (extension == "---")
        {
            EXPECT_TRUE(tile.extension.is_null()) << tile.key;
            continue;
        }
        ASSERT_TRUE(tile.extension.is_object()) << tile.key;
        const nlohmann::json& detail = tile.extension["Detail"];
        EXPECT_NE(UIImage::ImageNamed(detail["Image"].get<std::string>() + ".png"), nullptr) << tile.key;
        EXPECT_FALSE(GetMainBundle().PathForResource(detail["FileName"].get<std::string>(), "html").empty()) << tile.key;
        EXPECT_TRUE(tile.extension["Window"]["NameSize"].is_array()) << tile.key;
    }
    EXPECT_FALSE(GetMainBundle().PathForResource("baseURL", "html").empty());
    // The panels of the front dancer, placed in the centred design column of the 640-point view.
    ASSERT_TRUE(m_Screen->is3_5Inch);
    EXPECT_EQ(m_Screen->descriptionLabel()->GetText(), "Alpaca dances Groove");
    EXPECT_EQ(m_Screen->descriptionLabel()->GetFrame(), UIRect::Make(160, 318, 320, 18));
    EXPECT_FALSE(m_Screen->detailButtonView()->IsHidden());
    EXPECT_EQ(m_Screen->detailButtonView()->GetFrame(), UIRect::Make(174, 262, 48, 48));
    EXPECT_EQ(m_Screen->detailFileName(), "Alpaca0000_detail");
    EXPECT_NE(m_Screen->stageBackgroundImage()->GetImage()->GetPath().find("stage_hall_i4S.png"), std::string::npos);
    // The bought dancer shows its egg picture; the tiles their pictures' proportions.
    const COverImageView* marmot = dancers.tileAt(2);
    ASSERT_NE(marmot->eggImage(), nullptr);
    EXPECT_NE(marmot->eggImage()->GetImage(), nullptr) << "egg-g_00.png";
    EXPECT_FLOAT_EQ(dancers.tileAt(0)->GetBounds().size.width, dancers.imageLargeSize * 120.0f / 180.0f);

    // The shop status from the file host folder, numbered by the version × 100 rule.
    EXPECT_NE(SelectionShopStatusPath(m_Data.string()).find("FileHost/miravo/Shop/Status/ShopStatus0129_en.json"), std::string::npos);
    CShopStatusManager& shop = RequestShopStatus();
    ASSERT_TRUE(shop.isSuccessGetShopStatus());
    EXPECT_EQ(shop.getAllStatus(), 0);
    EXPECT_TRUE(shop.isLatestVersion());
    const nlohmann::json* record = shop.getShopContentsDictionary("org.orvel.dance.marmot");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)["EXPIRE_DATE"], "Unlimited");
    EXPECT_FALSE(GetMainBundle().PathForResource((*record)["Detail"].get<std::string>(), "html").empty());
}

TEST_F(SelectionContentTest, DamagedContentGivesItsMessageAndTheDefault)
{
    // A truncated extension: logged, and the dancer's panels keep their defaults (no description,
    // no detail button).
    const fs::path heron = m_Resources / "Heron0000_en.json";
    const std::string text = Read(heron);
    std::ofstream(heron, std::ios::trunc) << text.substr(0, text.size() / 2);
    // A rectangle of three parts (the small layout's, which the 640 × 480 view uses): the
    // description's default frame.
    Replace(m_Resources / "Alpaca0000_en.json", "\"Rect3.5\": \"0,318,320,18\"", "\"Rect3.5\": \"1,2,3\"");
    // A missing tile picture: a square tile; a missing egg: the egg drawn in code.
    fs::remove(m_Resources / "select_random.png");
    fs::remove(m_Resources / "egg-g_00.png");
    {
        CapturedReports reports;
        Open("Heron0000", "EqualizerW0000");
        EXPECT_NE(reports.Text().find("JSON error. reason = "), std::string::npos) << reports.Text();
    }
    CImageScrollView& dancers = *m_Screen->characterSelect();
    EXPECT_TRUE(dancers.tileAt(1)->extension.is_null());
    EXPECT_TRUE(m_Screen->descriptionLabel()->IsHidden());
    EXPECT_TRUE(m_Screen->detailButtonView()->IsHidden());
    EXPECT_FLOAT_EQ(dancers.tileAt(3)->GetBounds().size.width, dancers.imageLargeSize) << "a square tile without its picture";
    ASSERT_NE(dancers.tileAt(2)->eggImage(), nullptr);
    EXPECT_EQ(dancers.tileAt(2)->eggImage()->GetImage(), nullptr);
    EXPECT_GT(dancers.tileAt(2)->eggImage()->GetBounds().size.height, 0.0f) << "the egg drawn in code has a size";

    dancers.willAppearSelect("Alpaca0000");
    m_Screen->imageScrollViewChangeItem(dancers, "Alpaca0000", dancers.currentImageView());
    Advance(0.3);
    EXPECT_FALSE(m_Screen->descriptionLabel()->IsHidden());
    EXPECT_EQ(m_Screen->descriptionLabel()->GetFrame(), UIRect::Make(160, 408, 320, 20)) << "\"1,2,3\" keeps the default";
    EXPECT_FALSE(m_Screen->detailButtonView()->IsHidden()) << "the rest of the extension still counts";

    // A damaged status and a status that is no object: no dictionary, the message logged.
    const fs::path status = SelectionShopStatusPath(m_Data.string());
    const std::string document = Read(status);
    for (const std::string& damaged : {document.substr(0, document.size() / 2), std::string("[0, 1]")})
    {
        std::ofstream(status, std::ios::trunc) << damaged;
        CapturedReports reports;
        CShopStatusManager& shop = RequestShopStatus();
        EXPECT_FALSE(shop.isSuccessGetShopStatus()) << damaged;
        EXPECT_EQ(shop.getAllStatus(), 0);
        EXPECT_NE(reports.Text().find("JSON error. reason = "), std::string::npos) << reports.Text();
    }
    // The file missing from the host folder: a failure too.
    fs::remove(status);
    CapturedReports quiet;
    EXPECT_FALSE(RequestShopStatus().isSuccessGetShopStatus());
}
} // namespace
