// The ads: the banner's layout rule (code by code, standard banner and medium rectangle), its
// hiding while a rotation runs and after a failed load, the pause around an ad's action, the
// interstitial's reloads, and the local ad service's records and answers.
#include "Classes/Ads/AdBanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Services/AdService.h"
#include "Platform/Services/Outbox.h"
#include "Platform/UI/AdBannerView.h"
#include "Platform/UI/View.h"

namespace fs = std::filesystem;

namespace
{
// The hooks append to one list in call order, so tests can check the sequence of events as well as
// their presence; error lines are collected apart.
class AdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Records left by an interrupted run would upset the count of requests, so the folder is
        // cleared before the test as well as after it.
        fs::remove_all(m_Outbox);
        SetOutboxFolder(m_Outbox.string());
        // The expected positions below are worked out from this 320 × 480 parent.
        m_Parent = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
        m_Hooks.pause = [this](bool paused) { m_Events.push_back(paused ? "pause" : "resume"); };
        m_Hooks.restoreOrientation = [this] { m_Events.push_back("orientation"); };
        m_Hooks.bannerLoaded = [this] { m_Events.push_back("loaded"); };
        m_Hooks.bannerClicked = [this] { m_Events.push_back("clicked"); };
        m_Hooks.interstitialLoaded = [this] { m_Events.push_back("interstitial loaded"); };
        m_Hooks.print = [this](const std::string& line) { m_Printed.push_back(line); };
    }
    void TearDown() override
    {
        SetOutboxFolder("");
        fs::remove_all(m_Outbox);
    }
    // Parses each recorded file into JSON, in path order; an outbox folder that does not exist
    // gives an empty list.
    std::vector<nlohmann::json> OutboxRequests() const
    {
        std::vector<fs::path> files;
        if (fs::exists(m_Outbox))
            for (const auto& entry : fs::directory_iterator(m_Outbox))
                files.push_back(entry.path());
        // Directory iteration has no set order, and the service test reads the requests by index.
        std::sort(files.begin(), files.end());
        std::vector<nlohmann::json> requests;
        for (const fs::path& file : files)
            requests.push_back(nlohmann::json::parse(std::ifstream(file)));
        return requests;
    }

    fs::path m_Outbox = fs::path(testing::TempDir()) / "orvel_ads_outbox";
    std::shared_ptr<UIView> m_Parent;
    AdShellHooks m_Hooks;
    std::vector<std::string> m_Events, m_Printed;
};

// A medium rectangle is 300 × 250 and a standard banner 320 × 50, so the edge positions are half
// those sizes in from the parent's edges: code 5 gives 320 - 150 = 170 and 480 - 125 = 355, and
// code 13 on a standard banner gives 480 - 25 = 455.
TEST_F(AdTest, BannersSitWhereTheLayoutCodePutsThem)
{
    const struct
    {
        int type, code;
        float x, y;
    } cases[] = {
        {kAdTypeMediumRectangle, 5, 170, 355},  // bottom right
        {kAdTypeMediumRectangle, 0, 150, 125},  // top left
        {kAdTypeMediumRectangle, 10, 160, 240}, // centre, centre
        {kAdTypeBanner, 2, 160, 25},            // 2 & 1 is 0: the top, centred whatever the code
        {kAdTypeBanner, 13, 160, 455},          // bottom
        {kAdTypeMediumRectangle, -1, 40, 60},   // the user's point
        {kAdTypeMediumRectangle, 15, 40, 60},   // both fields the user's point
    };
    for (const auto& c : cases)
    {
        OrvelADBanner banner(m_Parent.get(), c.code, c.type, m_Hooks);
        // Set in every case, also where the code should ignore it: 40, 60 matches no edge or
        // centre position, so a wrong use of the point would show.
        banner.PositionForUserLayout(UIPoint{40, 60});
        banner.ShowBanner(true);
        const UIPoint center = banner.GetView()->GetCenter();
        EXPECT_EQ(center.x, c.x) << c.type << " " << c.code;
        EXPECT_EQ(center.y, c.y) << c.type << " " << c.code;
        // The view is made with the parent's bounds, so the width of 300 shows that the fitting
        // size replaced them.
        EXPECT_EQ(banner.GetView()->GetBounds().size.width, c.type == kAdTypeMediumRectangle ? 300 : 320);
    }
}

TEST_F(AdTest, ABannerNotShownOrThatFailedSitsBelowTheBottomEdge)
{
    OrvelADBanner banner(m_Parent.get(), 5, kAdTypeMediumRectangle, m_Hooks);
    // The event is there already because the constructor asks for the ad and handles the answer
    // itself.
    EXPECT_EQ(m_Events, std::vector<std::string>{"loaded"});
    EXPECT_EQ(banner.GetView()->GetCenter().y, 480 + 250); // made hidden below the parent
    banner.ShowBanner(true);
    // Calls the event handler directly, so the failure path is tested without the service having
    // to refuse.
    banner.BannerViewDidFailToReceiveAd("no fill");
    EXPECT_EQ(m_Printed, std::vector<std::string>{"ADBannerView error: no fill\n"});
    EXPECT_FALSE(banner.IsAdVisible());
    EXPECT_EQ(banner.GetView()->GetCenter().y, 480 + 250);
}

// Both banners share a parent and hear the same notifications, so only their shown state can
// explain the different outcome.
TEST_F(AdTest, ARotationHidesTheBannerWhichComesBackOnlyWhenShown)
{
    OrvelADBanner shown(m_Parent.get(), 1, kAdTypeBanner, m_Hooks);
    OrvelADBanner hidden(m_Parent.get(), 1, kAdTypeBanner, m_Hooks);
    shown.ShowBanner(true);
    hidden.ShowBanner(false);
    NotificationCenter::GetDefault().Post(kOrvelViewWillRotate, nullptr);
    EXPECT_TRUE(shown.GetView()->IsHidden());
    // ShowBanner(false) had cleared the hidden flag, so it is the rotation that sets it here.
    EXPECT_TRUE(hidden.GetView()->IsHidden());
    NotificationCenter::GetDefault().Post(kOrvelViewDidRotate, nullptr);
    EXPECT_FALSE(shown.GetView()->IsHidden());
    EXPECT_TRUE(hidden.GetView()->IsHidden());
}

TEST_F(AdTest, AnAdsActionPausesTheEngineUntilItFinishes)
{
    OrvelADBanner banner(m_Parent.get(), 1, kAdTypeBanner, m_Hooks);
    // Drops the "loaded" event raised during construction.
    m_Events.clear();
    EXPECT_TRUE(banner.BannerViewActionShouldBegin(true)); // leaving the application: no pause
    EXPECT_TRUE(banner.BannerViewActionShouldBegin(false));
    banner.BannerViewActionDidFinish();
    // Two actions began but there is a single "pause", because the one leaving the application
    // adds none. The orientation is restored before the engine resumes, and the click comes last.
    EXPECT_EQ(m_Events, (std::vector<std::string>{"pause", "orientation", "resume", "clicked"}));
}

TEST_F(AdTest, InterstitialsReloadAfterDismissalOnlyWithAutoReload)
{
    OrvelInterstitialAd reloading(m_Parent.get(), true, m_Hooks);
    OrvelInterstitialAd once(m_Parent.get(), false, m_Hooks);
    EXPECT_TRUE(reloading.IsLoaded() && once.IsLoaded());
    once.Show();
    EXPECT_TRUE(once.IsShowing());
    // The ad is added on top, so it is the parent's last subview, and it covers the full height of
    // 480.
    EXPECT_EQ(m_Parent->GetSubviews().back()->GetFrame().size.height, 480);
    once.InterstitialAdActionDidFinish();
    EXPECT_FALSE(once.IsShowing());
    EXPECT_FALSE(once.HasAd());
    reloading.Show();
    // Uses the other closing event than the ad above; both lead to the same dismissal.
    reloading.InterstitialAdDidUnload();
    EXPECT_TRUE(reloading.IsLoaded());
    // A failure reloads even without auto-reload.
    once.InterstitialAdDidFail("no fill");
    // The dismissal had left this ad unloaded, so being loaded now comes from the reload that the
    // failure started.
    EXPECT_TRUE(once.IsLoaded());
    // The reload succeeded, so no second error line follows this one.
    EXPECT_EQ(m_Printed.back(), "ADInterstitialAd error: no fill\n");
}

TEST_F(AdTest, TheServiceRecordsEveryRequestAndRefusesSizesItDoesNotOffer)
{
    EXPECT_TRUE(RequestBannerAd(kAdTypeMediumRectangle, 300, 250).loaded);
    // 728 x 90 is not a size offered for this type, and the error has to name the size asked for.
    const AdLoadResult unknown = RequestBannerAd(kAdTypeBanner, 728, 90);
    EXPECT_FALSE(unknown.loaded);
    EXPECT_NE(unknown.error.find("728 x 90"), std::string::npos);
    EXPECT_TRUE(RequestInterstitialAd().loaded);
    const std::vector<nlohmann::json> requests = OutboxRequests();
    // The refused request is recorded too, with its answer, which makes three records in the order
    // of the calls.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["service"], "ads");
    EXPECT_EQ(requests[0]["body"]["type"], "mediumRectangle");
    EXPECT_EQ(requests[1]["body"]["answer"], "unknown size");
    EXPECT_EQ(requests[2]["kind"], "interstitial");
}
} // namespace
