// The main screen's layout files as the data builder writes them: each one loads through the
// kit's loader without an error, "Main" holds every part the screen finds by tag (of the class it
// casts to), and the tutorial pages carry their page and panel tags.
#include <gtest/gtest.h>

#include <string>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/MainButtons.h"
#include "App/Main/MainScreenKit.h"
#include "App/Main/PanningView.h"
#include "Platform/UI/LayoutFile.h"
#include "Tools/MainScreenDataBuild.h"

namespace
{
TEST(MainScreenLayouts, EachLoadsWholeAndMainHoldsEveryTaggedPart)
{
    RegisterMainScreenLayoutClasses();
    std::string errors;
    const LayoutErrorReporter former = SetLayoutErrorReporter([&errors](const std::string& message) { errors += message + "\n"; });
    std::shared_ptr<UIView> main = LoadLayoutText(MainScreenLayoutText("Main"), "Main");
    ASSERT_NE(main, nullptr) << errors;
    EXPECT_NE(dynamic_cast<CUpperBarView*>(main->ViewWithTag(kMainLayoutUpperBarTag)), nullptr);
    EXPECT_NE(dynamic_cast<CLowerBarView*>(main->ViewWithTag(kMainLayoutLowerBarTag)), nullptr);
    EXPECT_NE(dynamic_cast<CLabelScrollView*>(main->ViewWithTag(kMainLayoutSongLineTag)), nullptr);
    EXPECT_NE(dynamic_cast<CThreeImageButton*>(main->ViewWithTag(kMainLayoutRepeatTag)), nullptr);
    for (int tag : {kMainLayoutArtworkTag, kMainLayoutCameraButtonTag, kMainLayoutListButtonTag, kMainLayoutMenuButtonTag,
                    kMainLayoutInformationButtonTag, kMainLayoutRecordMovieTag, kMainLayoutScreenshotTag, kMainLayoutPlayMusicTag,
                    kMainLayoutRewindTag, kMainLayoutForwardTag})
        EXPECT_NE(main->ViewWithTag(tag), nullptr) << tag;
    // The upper bar's first button is the camera button (the one its layout moves off).
    const UIView* upper = main->ViewWithTag(kMainLayoutUpperBarTag);
    ASSERT_FALSE(upper->GetSubviews().empty());
    EXPECT_EQ(upper->GetSubviews().front()->GetTag(), kMainLayoutCameraButtonTag);

    for (const char* page : {"Tutorial001", "Tutorial002_i4S", "Tutorial003"})
    {
        std::shared_ptr<UIView> view = LoadLayoutText(MainScreenLayoutText(page), page);
        ASSERT_NE(view, nullptr) << page << errors;
        EXPECT_EQ(view->GetTag(), 2048) << page;
        EXPECT_NE(view->ViewWithTag(2049), nullptr) << page;
    }
    for (const char* tips : {"TipsShake", "Tips2Swipe", "TipsLongPressOut", "TipsLongPressIn", "TipsUnlockCharacter"})
        EXPECT_NE(LoadLayoutText(MainScreenLayoutText(tips), tips), nullptr) << tips;
    EXPECT_TRUE(errors.empty()) << errors;
    EXPECT_EQ(MainScreenLayoutText("Tutorial004"), "");
    SetLayoutErrorReporter(former);
}
} // namespace
