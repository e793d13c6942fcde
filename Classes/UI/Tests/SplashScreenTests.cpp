/*
 * Checks the launch splash in two ways. The plain tests feed values to the rules for image names,
 * orientation flags and tall variants, with no window or files. The fixture tests write a small
 * bundle to disk, point the main bundle and the main screen at it, and show the real splash and
 * indicator in a window. Bundle path, screen, traits and the shown views are process-wide, so the
 * fixture sets them up before each of its tests and takes the views, path and screen back after.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <set>

#include "Classes/UI/SplashScreen.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace
{
// Builds an information dictionary that holds nothing but the orientation array, so the flags read
// from it depend on the given strings alone.
PropertyList InfoWith(std::vector<std::string> orientations)
{
    PropertyList list = PropertyList::MakeArray();
    for (const std::string& o : orientations)
        list.Append(PropertyList::String(o));
    PropertyList info;
    info.Set("UISupportedInterfaceOrientations", list);
    return info;
}

TEST(SplashScreen, LaunchImageNamesFollowTheDevice)
{
    struct Case
    {
        SplashDeviceTraits traits;
        bool portrait;
        const char* name;
    };
    // The traits are given in the order system 7, iPad, height, scale. The first case builds up as
    // "LaunchImage", "-700", "-568h", "@2x". The portrait value shows up in the iPad names only:
    // the phone cases with false get no "-Landscape".
    const Case cases[] = {
        {{true, false, 568, 2}, true, "LaunchImage-700-568h@2x"}, // a 4-inch phone, system 7.1, scale 2
        {{false, true, 1024, 1}, false, "LaunchImage-Landscape~ipad"}, // iPad, system 6.1, scale 1, landscape
        {{true, true, 1024, 2}, true, "LaunchImage-700-Portrait@2x~ipad"},
        {{true, false, 480, 1}, true, "LaunchImage-700"},
        {{false, false, 480, 2}, false, "LaunchImage@2x"},
        {{true, false, 568, 1}, false, "LaunchImage-700-568h"},
        {{true, true, 568, 1}, true, "LaunchImage-700-Portrait~ipad"}, // an iPad's height does not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplashImageName(c.traits, c.portrait), c.name) << c.name;
}

TEST(SplashScreen, OrientationFlagsMasksAndTheIPadImageChoice)
{
    const LaunchOrientationFlags landscapeOnly =
        ReadLaunchOrientationFlags(InfoWith({"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}));
    EXPECT_TRUE(landscapeOnly.autorotate);
    EXPECT_FALSE(landscapeOnly.portrait);
    EXPECT_EQ(LaunchOrientationMask(landscapeOnly), 8u + 16u);
    EXPECT_FALSE(SplashChoosesPortrait(landscapeOnly, 1)) << "launched in portrait, landscape only: landscape image";

    const LaunchOrientationFlags portraitOnly = ReadLaunchOrientationFlags(InfoWith({"UIInterfaceOrientationPortrait"}));
    EXPECT_FALSE(portraitOnly.autorotate) << "one entry does not autorotate";
    EXPECT_EQ(LaunchOrientationMask(portraitOnly), 2u);
    EXPECT_TRUE(SplashChoosesPortrait(portraitOnly, 3)) << "landscape asked, none supported";
    EXPECT_TRUE(SplashChoosesPortrait(portraitOnly, 0));

    // "Sideways" is no known orientation and must add nothing: 2 + 4 + 8 + 16 = 30.
    const LaunchOrientationFlags all = ReadLaunchOrientationFlags(
        InfoWith({"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
                  "UIInterfaceOrientationLandscapeRight", "UIInterfaceOrientationLandscapeLeft", "Sideways"}));
    EXPECT_EQ(LaunchOrientationMask(all), 30u);
    EXPECT_TRUE(SplashChoosesPortrait(all, 2));
    EXPECT_FALSE(SplashChoosesPortrait(all, 4));
    EXPECT_TRUE(SplashChoosesPortrait(all, 5)) << "auto-rotation: portrait when supported";
    // Each answer is turned into an int so that one comparison covers all six. Orientations 0 and
    // 5 lie outside 1..4 and are refused even when every flag is set.
    const int answers[] = {LaunchOrientationAllows(portraitOnly, 1), LaunchOrientationAllows(portraitOnly, 2),
                           LaunchOrientationAllows(landscapeOnly, 3), LaunchOrientationAllows(landscapeOnly, 4),
                           LaunchOrientationAllows(all, 0), LaunchOrientationAllows(all, 5)};
    EXPECT_EQ(std::vector<int>(std::begin(answers), std::end(answers)), (std::vector<int>{1, 0, 1, 1, 0, 0}));

    // A dictionary without the orientation array is valid input and gives no flags at all.
    const LaunchOrientationFlags none = ReadLaunchOrientationFlags(PropertyList());
    EXPECT_EQ(LaunchOrientationMask(none), 0u);
    EXPECT_FALSE(none.autorotate);
}

// TallVariantImageName takes a plain function pointer, which cannot carry captured state, so the
// set that Has looks in must live at file scope.
std::set<std::string> s_Resources;
bool Has(const std::string& name) { return s_Resources.count(name) != 0; }

TEST(SplashScreen, TheTallVariantRule)
{
    // The set holds names with "@2x", while the rule returns them without it. "Background.png"
    // loses ".png", is looked up as "Background-568h@2x", and comes back as "Background-568h". For
    // "Button@2x" the "-568h" goes in before the "@2x" that is already there.
    s_Resources = {"Background-568h@2x", "Button-568h@2x"};
    EXPECT_EQ(TallVariantImageName("Background.png", &Has), "Background-568h");
    EXPECT_EQ(TallVariantImageName("Background", &Has), "Background-568h");
    EXPECT_EQ(TallVariantImageName("Button@2x", &Has), "Button-568h");
    EXPECT_EQ(TallVariantImageName("Other.png", &Has), "Other.png") << "no tall variant: the name as given";
    EXPECT_EQ(TallVariantImageName("Icon.png.png", &Has), "Icon.png.png") << "only one trailing .png goes";
    // Both calls are refused, one for the height of 480 and one for the iPad, so image loading
    // stays unrouted for the tests that follow.
    EXPECT_FALSE(InstallTallImageLookup({true, false, 480, 2}));
    EXPECT_FALSE(InstallTallImageLookup({true, true, 568, 2})) << "never on an iPad";
}

// Gives each test a bundle with a portrait-only Info.plist and a single image,
// LaunchImage-700.png, on a screen of 32 by 48 points at scale 1.
class SplashFixture : public testing::Test
{
protected:
    fs::path m_Bundle = fs::path(testing::TempDir()) / "orvel_splash_bundle";
    // The order matters at the end: GetSplashDeviceTraits reads the main screen, so the screen is
    // set first. A phone of height 48 and scale 1 on system 7 yields exactly the name of the file
    // written here.
    void SetUp() override
    {
        fs::remove_all(m_Bundle);
        fs::create_directories(m_Bundle);
        std::ofstream(m_Bundle / "Info.plist") << WritePropertyList(InfoWith({"UIInterfaceOrientationPortrait"}));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 48);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.2, 0.1, 0.4);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (m_Bundle / "LaunchImage-700.png").c_str());
        cairo_surface_destroy(surface);
        SetMainBundlePath(m_Bundle.string());
        GetMainScreen() = UIScreen{UIRect::Make(0, 0, 32, 48), 1.0f, false};
        SetSplashDeviceTraits(GetSplashDeviceTraits(true));
    }
    // The indicator goes before the splash, since the splash may be its parent. Both hides also
    // run after a test that has already hidden its views.
    void TearDown() override
    {
        HideActivityIndicator();
        HideSplashScreen();
        SetMainBundlePath("");
        GetMainScreen() = UIScreen();
        fs::remove_all(m_Bundle);
    }
};

TEST_F(SplashFixture, TheSplashFillsTheWindowUntilHiddenAndAMissingImageLeavesItEmpty)
{
    UIWindow window(GetMainScreen().bounds);
    window.MakeKeyAndVisible();
    ShowSplashScreen(&window);
    ASSERT_NE(SplashScreen::Instance(), nullptr);
    ASSERT_NE(SplashScreenController::Instance(), nullptr);
    EXPECT_EQ(window.GetRootViewController().get(), SplashScreenController::Instance());
    EXPECT_EQ(SplashScreen::Instance()->GetSuperview(), &window);
    EXPECT_EQ(SplashScreen::Instance()->GetSplashImageOrient(), 1);
    EXPECT_NE(SplashScreen::Instance()->GetImage(), nullptr);
    EXPECT_FALSE(SplashScreenController::Instance()->ShouldAutorotate());
    EXPECT_EQ(SplashScreenController::Instance()->SupportedInterfaceOrientations(), 2u);
    const UIWindow::Overlay overlay = window.Compose(1.0f);
    // This is the alpha of the bottom right pixel: row 47, column 31 of a 32-wide image gives
    // pixel 1535, and byte 1535 * 4 + 3 = 6143 is the last of 6144. An opaque value there shows
    // that the image reaches the far corner.
    EXPECT_EQ(overlay.rgba[(47 * 32 + 31) * 4 + 3], 255) << "the launch image covers the window";

    SplashScreen::Instance()->UnloadImage();
    EXPECT_EQ(SplashScreen::Instance()->GetImage(), nullptr);
    // An iPad-style device finds no such image here: the splash stays, empty.
    SetSplashDeviceTraits({true, true, 48, 1});
    // Orientation 3 is asked for, but the bundle supports portrait only, so the portrait name is
    // chosen. The orientation is still recorded as 3 although no image was found.
    EXPECT_EQ(SplashScreen::Instance()->UpdateOrientation(3), "LaunchImage-700-Portrait~ipad");
    EXPECT_EQ(SplashScreen::Instance()->GetImage(), nullptr);
    EXPECT_EQ(SplashScreen::Instance()->GetSplashImageOrient(), 3);

    HideSplashScreen();
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(SplashScreenController::Instance(), nullptr);
    EXPECT_TRUE(window.GetSubviews().empty());
    HideSplashScreen(); // a second hide does nothing
}

TEST_F(SplashFixture, OneIndicatorCentredInItsParentAndNoneForANegativeStyle)
{
    UIWindow window(GetMainScreen().bounds);
    window.MakeKeyAndVisible();
    ShowSplashScreen(&window);
    ShowActivityIndicator(SplashScreen::Instance(), -1);
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr);
    ShowActivityIndicator(SplashScreen::Instance(), kUIActivityIndicatorViewStyleGray);
    ActivityIndicator* first = ActivityIndicator::Instance();
    ASSERT_NE(first, nullptr);
    // Both parent and style differ from the first call, so the checks below would notice if either
    // were taken over.
    ShowActivityIndicator(&window, kUIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_EQ(ActivityIndicator::Instance(), first) << "a second call leaves the first in place";
    EXPECT_EQ(first->GetStyle(), kUIActivityIndicatorViewStyleGray);
    EXPECT_EQ(first->GetParent(), SplashScreen::Instance());
    EXPECT_TRUE(first->IsAnimating());
    // The centre is read after a Compose. The splash fills the window, so half its bounds is 32 /
    // 2 = 16 and 48 / 2 = 24.
    window.Compose(1.0f);
    EXPECT_EQ(first->GetCenter(), (UIPoint{16, 24}));

    HideActivityIndicator();
    EXPECT_EQ(ActivityIndicator::Instance(), nullptr);
    // Hiding must also take the indicator out of its parent, not just clear the instance.
    EXPECT_EQ(SplashScreen::Instance()->GetSubviews().size(), 0u);
}
} // namespace
