/*
 * Checks the view kit from outside, mostly through the pixels a window composes. The usual path is
 * to build views, attach them to a window, make it visible, call Compose, and read the overlay's
 * bytes and its changed flag. Each Compose takes up the changes made so far, so the order of edits
 * and Compose calls decides what the next flag reports. Two tests need no window: they check
 * geometry and hierarchy directly, and the tick walk with small counting views. The image test
 * also writes its own bundle folder and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <filesystem>
#include <functional>

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/TextDrawing.h"
#include "Platform/UI/Window.h"

namespace fs = std::filesystem;

namespace
{
// Takes pixel coordinates, not points, with rows packed without padding at four bytes a pixel. In
// a 40 pixel wide overlay, (9, 9) lies at byte (9 * 40 + 9) * 4 = 1476. Nothing checks the range,
// so x and y must lie inside the overlay.
const uint8_t* PixelAt(const UIWindow::Overlay& overlay, int x, int y) { return overlay.rgba + (y * overlay.width + x) * 4; }

std::shared_ptr<UIViewController> ControllerWithView(std::shared_ptr<UIView> view)
{
    auto controller = std::make_shared<UIViewController>();
    controller->SetView(std::move(view));
    return controller;
}

TEST(UIWindow, TheOverlayIsComposedRGBAOnlyWhenSomethingChanged)
{
    UIWindow window(UIRect::Make(0, 0, 20, 10));
    auto root = std::make_shared<UIView>();
    window.SetRootViewController(ControllerWithView(root));
    EXPECT_EQ(root->GetFrame(), UIRect::Make(0, 0, 20, 10)) << "the root view fills the window";
    auto red = std::make_shared<UIView>(UIRect::Make(0, 0, 5, 5));
    red->SetBackgroundColor(UIColor::RGBA(1, 0, 0, 1));
    auto halfBlue = std::make_shared<UIView>(UIRect::Make(10, 0, 5, 5));
    halfBlue->SetBackgroundColor(UIColor::RGBA(0, 0, 1, 1));
    halfBlue->SetAlpha(0.5f);
    root->AddSubview(red);
    root->AddSubview(halfBlue);

    // Composed before the window is shown: the size is already points times scale, 20 x 10 at 2
    // giving 40 x 20, and the first overlay counts as changed although it is blank.
    UIWindow::Overlay overlay = window.Compose(2.0f);
    EXPECT_EQ(overlay.width, 40);
    EXPECT_EQ(overlay.height, 20);
    EXPECT_TRUE(overlay.changed);
    EXPECT_EQ(PixelAt(overlay, 0, 0)[3], 0) << "a hidden window draws nothing";

    window.MakeKeyAndVisible();
    EXPECT_EQ(UIWindow::GetKeyWindow(), &window);
    overlay = window.Compose(2.0f);
    ASSERT_TRUE(overlay.changed);
    // The red view covers points 0 to 5, which are pixels 0 to 9 at scale 2, so (9, 9) is its last
    // corner pixel and proves the scaling.
    const uint8_t* p = PixelAt(overlay, 9, 9);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255})) << "bytes R, G, B, A";
    // Pixel (25, 5) is point (12.5, 2.5), inside the blue view. Half of 255 is 127.5, hence the
    // tolerance of one for rounding either way.
    p = PixelAt(overlay, 25, 5);
    EXPECT_NEAR(p[2], 128, 1) << "premultiplied half blue";
    EXPECT_NEAR(p[3], 128, 1);
    EXPECT_EQ(PixelAt(overlay, 39, 19)[3], 0) << "no background: transparent, the frame shows through";

    EXPECT_FALSE(window.Compose(2.0f).changed) << "nothing changed";
    // Geometry set again to what it is (a bar that pins itself each frame) is no change; each
    // kind of move is one.
    const UIRect redFrame = red->GetFrame();
    red->SetCenter(red->GetCenter());
    red->SetFrame(redFrame);
    red->SetBounds(red->GetBounds());
    red->SetTransform(red->GetTransform());
    EXPECT_FALSE(window.Compose(2.0f).changed) << "geometry set to what it was";
    // Each edit from here on is followed by its own Compose, so that one kind of change cannot
    // hide behind another.
    red->SetFrame(UIRect::Make(1, 0, 5, 5));
    EXPECT_TRUE(window.Compose(2.0f).changed) << "a frame moved, same size";
    // The frame at x = 1 had its centre at (3.5, 2.5), so this puts the view back at the origin
    // with its size untouched.
    red->SetCenter({2.5f, 2.5f});
    EXPECT_TRUE(window.Compose(2.0f).changed) << "a centre moved";
    red->SetBounds(UIRect::Make(1, 0, 5, 5));
    EXPECT_TRUE(window.Compose(2.0f).changed) << "the bounds' origin scrolled the content";
    red->SetBounds(UIRect::Make(0, 0, 5, 5));
    red->SetTransform(UIAffineTransform::Rotation(0.5));
    EXPECT_TRUE(window.Compose(2.0f).changed) << "a transform";
    // This Compose is unchecked: it uses up the change made by undoing the rotation, so the next
    // flag can come from hiding the view alone.
    red->SetTransform(UIAffineTransform::Identity());
    window.Compose(2.0f);
    red->SetHidden(true);
    overlay = window.Compose(2.0f);
    EXPECT_TRUE(overlay.changed);
    EXPECT_EQ(PixelAt(overlay, 9, 9)[3], 0);
    // The local pointer still owns the view after its removal, which is why its superview can be
    // asked for below.
    halfBlue->RemoveFromSuperview();
    EXPECT_TRUE(window.Compose(2.0f).changed) << "a hierarchy change is a change";
    EXPECT_EQ(halfBlue->GetSuperview(), nullptr);
}

TEST(UIView, HierarchyTransformsAndAutoresizing)
{
    auto parent = std::make_shared<UIView>(UIRect::Make(0, 0, 100, 50));
    auto child = std::make_shared<UIView>(UIRect::Make(10, 10, 80, 30));
    child->SetAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
    child->SetTag(7);
    parent->AddSubview(child);
    parent->AddSubview(parent); // refused: a view is not its own child
    child->AddSubview(parent);  // refused: no cycles
    EXPECT_EQ(parent->GetSubviews().size(), 1u);
    EXPECT_EQ(parent->ViewWithTag(7), child.get());

    // The parent grows by 20 x 10, and the child takes all of it because only its width and height
    // are flexible: 80 x 30 becomes 100 x 40 while the origin stays.
    parent->SetBounds(UIRect::Make(0, 0, 120, 60));
    EXPECT_EQ(child->GetFrame(), UIRect::Make(10, 10, 100, 40)) << "flexible width and height take the change";

    // A quarter turn about the centre: the frame swaps width and height, the bounds do not.
    child->SetTransform(UIAffineTransform::Rotation(M_PI / 2));
    // The child is 100 x 40 about (60, 30), so the turned frame is 40 x 100 about the same centre.
    // The frame is derived through sine and cosine, hence the tolerances.
    const UIRect frame = child->GetFrame();
    EXPECT_NEAR(frame.size.width, 40, 1e-3);
    EXPECT_NEAR(frame.size.height, 100, 1e-3);
    EXPECT_NEAR(frame.MidX(), 60, 1e-3);
    EXPECT_EQ(child->GetBounds().size, (UISize{100, 40}));
    // Opposite turns cancel to the identity, where a is cos 0 = 1 and b is sin 0 = 0. For the
    // quarter turn below, b is 1, so its inverse has -1.
    const UIAffineTransform t = UIAffineTransform::Rotation(0.3).Concat(UIAffineTransform::Rotation(-0.3));
    EXPECT_NEAR(t.a, 1.0, 1e-12);
    EXPECT_NEAR(t.b, 0.0, 1e-12);
    const UIAffineTransform inverse = UIAffineTransform::Rotation(M_PI / 2).Inverted();
    EXPECT_NEAR(inverse.b, -1.0, 1e-12);

    auto sibling = std::make_shared<UIView>();
    parent->AddSubview(sibling);
    // The subview list runs from back to front, so the rearmost view is the first element and the
    // frontmost the last.
    parent->SendSubviewToBack(sibling.get());
    EXPECT_EQ(parent->GetSubviews().front(), sibling);
    parent->BringSubviewToFront(sibling.get());
    EXPECT_EQ(parent->GetSubviews().back(), sibling);
}

// A view whose tick takes views out of its parent (a controller dismissing its overlay): the
// walk goes on over the children it started with, still alive, and does not tick the one taken
// out; a view added meanwhile waits for the next tick.
TEST(UIView, ATickThatRemovesOrAddsViewsLeavesTheWalkSound)
{
    struct Counting : UIView
    {
        int ticks = 0;
        std::function<void()> onTick;
        bool Tick(double) override
        {
            // Counted before the callback runs, so a callback that rearranges the tree does not
            // affect the count.
            ++ticks;
            if (onTick)
                onTick();
            return false;
        }
    };
    auto parent = std::make_shared<UIView>();
    auto first = std::make_shared<Counting>();
    auto overlay = std::make_shared<Counting>();
    auto added = std::make_shared<Counting>();
    parent->AddSubview(first);
    parent->AddSubview(overlay);
    // A weak pointer lets the test see when the view dies without keeping it alive. The tick count
    // sits in a local variable for the same reason: the view is gone by the time it is read.
    std::weak_ptr<Counting> overlayAlive = overlay;
    int overlayTicks = 0;
    overlay->onTick = [&overlayTicks] { ++overlayTicks; };
    // Acts on the first walk only. On the second the weak pointer no longer locks, so nothing is
    // removed or added again.
    first->onTick = [&] {
        if (auto shown = overlayAlive.lock(); shown != nullptr && shown->GetSuperview() != nullptr)
        {
            shown->RemoveFromSuperview();
            parent->AddSubview(added);
        }
    };
    // From here the parent's list is the only owner, so removing the view in the middle of the
    // walk would destroy it at once unless the walk held its own reference.
    overlay.reset();
    parent->TickTree(1.0 / 60.0);
    EXPECT_EQ(first->ticks, 1);
    EXPECT_EQ(overlayTicks, 0) << "the view taken out is not ticked";
    EXPECT_TRUE(overlayAlive.expired()) << "the parent's walk let go of the view it took out";
    EXPECT_EQ(added->ticks, 0);
    parent->TickTree(1.0 / 60.0);
    EXPECT_EQ(added->ticks, 1);
}

TEST(UIActivityIndicatorView, SpinsWhileAnimatingAndHidesWhenStopped)
{
    UIWindow window(UIRect::Make(0, 0, 40, 40));
    window.MakeKeyAndVisible();
    auto indicator = std::make_shared<UIActivityIndicatorView>(kUIActivityIndicatorViewStyleWhiteLarge);
    EXPECT_EQ(indicator->GetBounds().size, (UISize{37, 37}));
    EXPECT_EQ(UIActivityIndicatorView(kUIActivityIndicatorViewStyleGray).GetBounds().size, (UISize{20, 20}));
    EXPECT_TRUE(indicator->IsHidden());
    window.AddSubview(indicator);
    indicator->StartAnimating();
    UIWindow::Overlay first = window.Compose(1.0f);
    // Copied out so that the first picture can still be compared after later Compose calls.
    std::vector<uint8_t> before(first.rgba, first.rgba + first.width * first.height * 4);
    EXPECT_GT(std::count_if(before.begin(), before.end(), [](uint8_t v) { return v != 0; }), 50);

    window.Advance(0.01);
    EXPECT_FALSE(window.Compose(1.0f).changed) << "within one spoke's time nothing moves";
    // Together with the 0.01 above, about 0.093 seconds have passed since the start, for which
    // exactly one step is expected.
    window.Advance(1.0 / 12);
    const UIWindow::Overlay after = window.Compose(1.0f);
    EXPECT_TRUE(after.changed);
    EXPECT_NE(std::vector<uint8_t>(after.rgba, after.rgba + after.width * after.height * 4), before);
    EXPECT_EQ(indicator->GetPhase(), 1);

    indicator->StopAnimating();
    EXPECT_TRUE(indicator->IsHidden());
    // Half a second is far longer than the time that turned it one step above, so a running
    // indicator would have moved on.
    window.Advance(0.5);
    EXPECT_EQ(indicator->GetPhase(), 1) << "a stopped indicator does not turn";
}

TEST(UIImage, PngsThroughTheBundleAndTextThroughPango)
{
    // The folder is cleared first so that files left by an interrupted run cannot satisfy the
    // lookups.
    const fs::path bundle = fs::path(testing::TempDir()) / "orvel_ui_bundle";
    fs::remove_all(bundle);
    fs::create_directories(bundle);
    // The file is 8 x 4 pixels. With the scale of 2 marked in its name, the image should report 4
    // x 2 points.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(surface, (bundle / "Green@2x.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    {
        // The content begins like a PNG signature and then departs from it, so the loader has to
        // cope with a failed decode and not just a missing file.
        std::FILE* junk = std::fopen((bundle / "Junk.png").c_str(), "wb");
        std::fputs("\x89PNG but not really", junk);
        std::fclose(junk);
    }
    SetMainBundlePath(bundle.string());
    const std::shared_ptr<UIImage> green = UIImage::ImageNamed("Green@2x");
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->GetScale(), 2.0f);
    EXPECT_EQ(green->GetSize(), (UISize{4, 2}));
    EXPECT_NE(UIImage::ImageNamed("Green@2x.png"), nullptr);
    // Captures whatever the two failing loads print, to keep it out of the test log. The text
    // itself is not checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(UIImage::ImageNamed("Junk"), nullptr) << "a damaged PNG is no image";
    EXPECT_EQ(UIImage::ImageNamed("Missing"), nullptr);
    testing::internal::GetCapturedStderr();

    UIWindow window(UIRect::Make(0, 0, 16, 8));
    window.MakeKeyAndVisible();
    auto view = std::make_shared<UIImageView>(UIRect::Make(0, 0, 16, 8));
    view->SetImage(green);
    window.AddSubview(view);
    UIWindow::Overlay overlay = window.Compose(1.0f);
    // The image is 4 x 2 points and the view 16 x 8, so green in the far corner shows that it is
    // stretched to the view.
    EXPECT_EQ(PixelAt(overlay, 15, 7)[1], 255) << "the image fills the view";
    EXPECT_EQ(PixelAt(overlay, 15, 7)[3], 255);

    // The image must go first: the count below takes every pixel with some alpha, and these should
    // come from the text alone.
    view->SetImage(nullptr);
    auto label = std::make_shared<UILabel>(UIRect::Make(0, 0, 16, 8));
    label->SetStyle(UITextStyle{"Sans 6", UIColor::RGBA(1, 1, 1, 1)});
    label->SetText(std::string("W\xFF", 2)); // invalid UTF-8 is drawn, not refused
    window.AddSubview(label);
    overlay = window.Compose(1.0f);
    int lit = 0;
    for (int i = 0; i < overlay.width * overlay.height; ++i)
        lit += overlay.rgba[i * 4 + 3] != 0;
    EXPECT_GT(lit, 3) << "the text drew pixels";
    SetMainBundlePath("");
    fs::remove_all(bundle);
}
} // namespace
