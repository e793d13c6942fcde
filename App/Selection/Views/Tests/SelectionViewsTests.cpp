/*
 * Checks the selection screen's views from the outside: tagged strings and badges by their
 * resulting values, the masking strip, tiles and drags by touches sent through a window, and the
 * carousel by its offset, selection and saved keys. Tests that need pictures, a catalogue or
 * preferences build on SelectionFixture, which makes a fresh world for each of them. Time stands
 * still until a test advances it, either with Advance for the tweens or by calling the carousel's
 * update once per tick. Many expected numbers follow from the fixture's 40 by 60 pictures and from
 * the page width of 160 set in Build.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include "App/Main/MainButtons.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Views/ImageScrollView.h"
#include "App/Selection/Views/IndicatorViewController.h"
#include "App/Selection/Views/TaggedString.h"
#include "App/Selection/Views/TestSupport/SelectionFixture.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
const UIColor kRed = UIColor::RGBA(1, 0, 0, 1);
const UIColor kGreen = UIColor::RGBA(0, 1, 0, 1);

// The fields not set here keep their defaults, so two styles differ only in font and colour and a
// failed comparison points to one of these.
UITextStyle Style(const char* font, const UIColor& color)
{
    UITextStyle style;
    style.font = font;
    style.color = color;
    return style;
}

TEST(TaggedStringTest, MarksColourTheirTextOverTheLineStyles)
{
    const UITextStyle first = Style("Sans 10", UIColor::RGBA(1, 1, 1, 1));
    const UITextStyle second = Style("Sans 20", UIColor::RGBA(0, 0, 1, 1));
    const UITextStyle third = Style("Sans 30", UIColor::RGBA(0.5f, 0.5f, 0.5f, 1));
    CTaggedString tagged;
    tagged.setDefaultAttributes({first});
    tagged.setString("$FONT{#FF0000,Red} plain");
    ASSERT_EQ(tagged.attributedTexts().size(), 1u);
    const auto& runs = tagged.attributedTexts()[0].runs();
    // The mark and the text behind it differ in colour, which is what keeps them in separate runs.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "Red");
    EXPECT_EQ(runs[0].style.color, kRed);
    EXPECT_EQ(runs[1].text, " plain");
    EXPECT_EQ(runs[1].style.color, first.color);

    tagged.setString("$FONT{#FF0000#00ff00,Two}");
    EXPECT_EQ(tagged.attributedTexts()[0].runs()[0].style.color, kGreen) << "the last colour counts";
    // The first mark has no colour and the second no text, so "a", "none" and "b" all carry the
    // line's style and join into one run.
    tagged.setString("a$FONT{,none}$FONT{#FF0000,}b");
    ASSERT_EQ(tagged.attributedTexts()[0].runs().size(), 1u) << "no colour keeps the style; an empty mark adds nothing";
    EXPECT_EQ(tagged.attributedTexts()[0].string(), "anoneb");
    // Without the closing brace the pattern finds no match, and the whole text goes through as the
    // piece after the last mark.
    tagged.setString("$FONT{#FF0000,open");
    EXPECT_EQ(tagged.attributedTexts()[0].string(), "$FONT{#FF0000,open") << "an unfinished mark is plain text";
    tagged.setString("");
    EXPECT_TRUE(tagged.attributedTexts().empty());

    tagged.setDefaultAttributes({first, second, third});
    // Three styles allow two splits, so the first two lines become elements of their own and the
    // other three stay together with their breaks.
    tagged.setString("one\ntwo\nthree\nfour\nfive");
    ASSERT_EQ(tagged.attributedTexts().size(), 3u);
    EXPECT_EQ(tagged.attributedTexts()[0].string(), "one");
    EXPECT_EQ(tagged.attributedTexts()[1].string(), "two");
    EXPECT_EQ(tagged.attributedTexts()[2].string(), "three\nfour\nfive");
    // The line counter stops at the last style, so the fourth and fifth lines look like the third.
    for (const CAttributedRun& run : tagged.attributedTexts()[2].runs())
        EXPECT_EQ(run.style.font, third.font);

    // The break lies inside the mark: "across" ends the first element and "lines" begins the
    // second. The colour lasts to the end of the mark while the font changes at the break, and "
    // y" is back to the second style's own colour. One break gives two elements, although there
    // are three styles.
    tagged.setString("x $FONT{#FF0000,across\nlines} y");
    ASSERT_EQ(tagged.attributedTexts().size(), 2u);
    EXPECT_EQ(tagged.attributedTexts()[0].runs().back().style.color, kRed);
    const auto& next = tagged.attributedTexts()[1].runs();
    EXPECT_EQ(next.front().text, "lines");
    EXPECT_EQ(next.front().style.color, kRed);
    EXPECT_EQ(next.front().style.font, second.font) << "the line after the break takes the next style";
    EXPECT_EQ(next.back().style.color, second.color);
}

TEST(ViewBadgeTest, PlacementSizeAndBlankText)
{
    UIView parent(UIRect::Make(0, 0, 100, 80));
    auto badge = std::make_shared<CViewBadge>();
    parent.AddSubview(badge);
    badge->placement = 1;
    // The distance of the badge's centre from the parent's edges: at placement 1 in a parent of
    // 100 by 80 it gives (100 − 10, 80 − 12) = (90, 68).
    badge->adjust = {10, 12};
    badge->setBadgeString("");
    EXPECT_EQ(badge->GetFrame(), UIRect()) << "an empty text is a zero frame";
    EXPECT_FALSE(badge->isDrawn());
    // Setting the field alone changes nothing on screen; updateCenter lays the badge out again.
    badge->displayWhenBlank = true;
    badge->updateCenter();
    EXPECT_EQ(badge->GetBounds(), UIRect::Make(-3, -1, 34, 34)) << "blank but shown: the minimum size";
    EXPECT_EQ(badge->GetCenter(), (UIPoint {90, 68}));
    badge->displayWhenBlank = false;
    badge->font = "Sans Bold 10px";
    badge->setBadgeString("1");
    EXPECT_EQ(badge->GetBounds().size, (UISize {34, 34})) << "a short text keeps the minimum diameter";
    badge->font = "Sans Bold 13px";
    badge->setBadgeString("a much longer badge text");
    EXPECT_GT(badge->GetBounds().size.width, 34.0f);
    // The remaining corners: 0 is bottom left, 2 top left and 3 top right, with y growing
    // downwards.
    for (const auto& [placement, center] : std::vector<std::pair<int, UIPoint>> {{0, {10, 68}}, {2, {10, 12}}, {3, {90, 12}}})
    {
        badge->placement = placement;
        badge->updateCenter();
        EXPECT_EQ(badge->GetCenter(), center) << placement;
    }
    UIColor stops[4];
    // Hue 0 at full saturation and brightness is pure red, the last stop. At a fifth of the
    // saturation green rises to 1 − 0.2 = 0.8.
    CViewBadge::gradientArrayWithHue(0, 1, 1, stops);
    EXPECT_EQ(stops[3], kRed);
    EXPECT_NEAR(stops[0].g, 0.8f, 1e-5) << "the top stop is the colour at a fifth of its saturation";
}

// One object can serve both the strip and a tile, and separate counters show which of the two
// reported.
struct CountingDelegate : CMaskingViewDelegate, CImageViewWithBadgeDelegate
{
    int touches = 0, taps = 0;
    void maskingViewTouchesBegan(const UITouchList&, const UIEvent&) override { ++touches; }
    void touchesImage(CImageViewWithBadge&) override { ++taps; }
};

// A shown window whose root view fills it (views go into root).
struct TestWindow
{
    UIWindow window;
    std::shared_ptr<UIView> root;
    // The root takes the window's own frame, so with an origin of 0 a point sent to the window is
    // the same point in the root's coordinates.
    explicit TestWindow(const UIRect& frame) : window(frame), root(std::make_shared<UIView>(frame))
    {
        auto controller = std::make_shared<UIViewController>();
        controller->SetView(root);
        window.SetRootViewController(controller);
        window.MakeKeyAndVisible();
    }
};

// A finger's way through a window: down at a point, optional moves, up.
void Tap(UIWindow& window, UIPoint at, bool move = false)
{
    window.SendTouch(1, kUITouchPhaseBegan, at);
    // The finger also lifts 12 points further right. A tap at (20, 30) then ends at (32, 30),
    // still inside a tile 40 wide, so only the movement can spoil it.
    if (move)
        window.SendTouch(1, kUITouchPhaseMoved, {at.x + 12, at.y});
    window.SendTouch(1, kUITouchPhaseEnded, move ? UIPoint {at.x + 12, at.y} : at);
}

class SelectionViewsTest : public SelectionFixture
{
};

TEST_F(SelectionViewsTest, MaskingViewSwallowsTouchesWithoutADelegate)
{
    TestWindow shown(UIRect::Make(0, 0, 200, 200));
    UIWindow& window = shown.window;
    auto below = std::make_shared<UIButton>(UIRect::Make(0, 0, 200, 200));
    int pressed = 0;
    below->SetTouchUpInsideAction([&] { ++pressed; });
    auto mask = std::make_shared<CMaskingView>(UIRect::Make(0, 0, 200, 46));
    shown.root->AddSubview(below);
    // Added after the button and therefore above it; the strip covers y from 0 to 46, so the touch
    // at 20 meets it and the one at 100 reaches the button.
    shown.root->AddSubview(mask);
    Tap(window, {50, 20});
    EXPECT_EQ(pressed, 0) << "the strip takes the touch from the button under it";
    CountingDelegate delegate;
    mask->delegate = &delegate;
    Tap(window, {50, 20});
    // The delegate hears of the beginning of the touch only, so a whole tap counts once.
    EXPECT_EQ(delegate.touches, 1);
    Tap(window, {50, 100});
    EXPECT_EQ(pressed, 1);

    // The overlay's strip goes at once on closing; its view fades after.
    CIndicatorViewController indicator;
    // Must come before viewDidAppear, which puts the strip on this view.
    indicator.setNaviController(shown.root.get());
    shown.root->AddSubview(indicator.GetView());
    indicator.viewDidAppear();
    EXPECT_NE(window.ViewWithTag(kIndicatorMaskTag), nullptr);
    indicator.closeView();
    EXPECT_EQ(window.ViewWithTag(kIndicatorMaskTag), nullptr);
    EXPECT_NE(indicator.GetView()->GetSuperview(), nullptr) << "still fading out";
    // Twelve frames of 1/60 s. As m_Clock is not set, they advance the tweens alone, which is
    // enough to end the fade and take the view out.
    Advance(0.2);
    EXPECT_EQ(indicator.GetView()->GetSuperview(), nullptr);
}

TEST_F(SelectionViewsTest, TileDarknessTapsBadgeAndEgg)
{
    std::shared_ptr<UIImage> picture = UIImage::ImageNamed("select_alpaca.png");
    ASSERT_NE(picture, nullptr);
    // The frame has the size of the fixture's pictures, so the egg positions further down can be
    // worked out from 40 by 60.
    auto tile = std::make_shared<COverImageView>(picture, UIRect::Make(0, 0, 40, 60));
    tile->setDarkness(0.0f);
    EXPECT_EQ(tile->darkenCount(), 0) << "the value it has: no redraw";
    tile->setDarkness(0.6f);
    ASSERT_NE(tile->GetImage(), picture);
    cairo_surface_t* surface = tile->GetImage()->GetSurface();
    // Cairo may hold back drawing; the flush makes the bytes valid before they are read directly.
    cairo_surface_flush(surface);
    // On a little-endian machine the bytes of a pixel are blue, green, red, alpha, so index 1 is
    // green and index 3 alpha. The picture is grey, so one colour stands for all three.
    const uint8_t* pixel = cairo_image_surface_get_data(surface);
    // 0.8 grey (204) at 40 %: 82; alpha kept.
    EXPECT_NEAR(pixel[1], 82, 2);
    EXPECT_EQ(pixel[3], 255);
    // Compared by pointer: the tile must go back to the very image it was given, not to a copy
    // darkened by 0.
    tile->setDarkness(0.0f);
    EXPECT_EQ(tile->GetImage(), picture) << "0 shows the unchanged picture";

    CViewBadge* badge = tile->badge();
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(tile->badge(), badge) << "made once";
    auto clash = std::make_shared<COverImageView>(picture, UIRect::Make(0, 0, 40, 60));
    auto other = std::make_shared<UIView>();
    other->SetTag(kBadgeViewTag);
    // A plain view takes the tag before the tile has ever been asked for its badge, so the search
    // meets a view of the wrong type.
    clash->AddSubview(other);
    {
        CapturedReports reports;
        EXPECT_EQ(clash->badge(), nullptr);
        EXPECT_NE(reports.Text().find("found with badge tag"), std::string::npos);
    }

    TestWindow shown(UIRect::Make(0, 0, 100, 100));
    UIWindow& window = shown.window;
    shown.root->AddSubview(tile);
    CountingDelegate delegate;
    tile->delegate = &delegate;
    Tap(window, {20, 30});
    EXPECT_EQ(delegate.taps, 0) << "a tile without isTouch never taps";
    tile->isTouch = true;
    Tap(window, {20, 30}, true);
    EXPECT_EQ(delegate.taps, 0) << "a touch that moved is no tap";
    // The moved touch before left the tile marked as cancelled; this one also proves that a new
    // touch clears the mark.
    Tap(window, {20, 30});
    EXPECT_EQ(delegate.taps, 1);

    for (const auto& [gift, name] : std::vector<std::pair<bool, const char*>> {{true, "egg-g_00.png"}, {false, "egg_00.png"}})
    {
        auto egged = std::make_shared<COverImageView>(picture, UIRect::Make(0, 0, 40, 60));
        egged->setEgg(gift);
        ASSERT_NE(egged->eggImage()->GetImage(), nullptr);
        // The two names do not contain each other, so finding one in the path rules out the other.
        EXPECT_NE(egged->eggImage()->GetImage()->GetPath().find(name), std::string::npos) << name;
        EXPECT_EQ(egged->GetImage(), nullptr) << "the tile's picture goes while the egg shows";
        // The pictures are 60 high like the tile, so the shadow's centre is at 60 − 30 = 30 and
        // the egg's at 60 − 30 − 30 = 0.
        EXPECT_EQ(egged->eggShadow()->GetCenter(), (UIPoint {20, 30})) << "the shadow sits on the bottom edge";
        EXPECT_EQ(egged->eggImage()->GetCenter(), (UIPoint {20, 0}));
    }
}

TEST(ImageScrollViewTest, SavedKeyLookUpAndInterpolation)
{
    const std::vector<std::string> three {"a", "b", "c"};
    struct Case
    {
        std::vector<std::string> keys;
        const char* key;
        int index;
    };
    // A key that is found gives its place. Otherwise the second item is chosen, the first when
    // there is only one, and −1 for an empty list; an empty key counts as not found.
    for (const Case& c : std::vector<Case> {{three, "c", 2}, {three, "zz", 1}, {{"a"}, "zz", 0}, {{}, "zz", -1}, {{"a", "b"}, "", 1}})
        EXPECT_EQ(CImageScrollView::indexForKey(c.keys, c.key), c.index) << c.key << " in " << c.keys.size();
    // Half way, the end value weighs only a quarter, which gives 0.8 where a straight line would
    // give 0.6.
    EXPECT_FLOAT_EQ(CImageScrollView::lerpf(1.0f, 0.2f, 0.5f), 0.75f * 1.0f + 0.25f * 0.2f);
    EXPECT_FLOAT_EQ(CImageScrollView::lerpf(1.0f, 0.2f, 1.0f), 0.2f);
}

class CarouselTest : public SelectionFixture
{
protected:
    std::shared_ptr<CImageScrollView> m_Carousel;
    // Makes a new carousel and brings it to the state of a shown screen. The sizes and keys are
    // set before didLoad and the item list before willAppear, which chooses the selection and
    // fills the tiles. Without a saved key the preference stays as it is, so a second Build in the
    // same test still sees the key of the first.
    void Build(const std::vector<std::string>& keys, const char* saved = nullptr)
    {
        if (saved != nullptr)
            CSaveData::sharedInstance().setSaveData(std::string_view(saved), kSaveDataCharacterMainNameKey);
        m_Carousel = std::make_shared<CImageScrollView>(UIRect::Make(0, 0, 320, 200));
        m_Carousel->pageHorizontal = 160;
        m_Carousel->imageLargeSize = 160;
        m_Carousel->imageSmallSize = 80;
        m_Carousel->opacityMin = 0.2f;
        m_Carousel->keyForResource = kCharacterResourceSection;
        m_Carousel->keyForPreference = kSaveDataCharacterMainNameKey;
        m_Carousel->prefixFlags = kSaveDataCharacterKind;
        m_Carousel->didLoad();
        m_Carousel->availableKeys = keys;
        CapturedReports quiet; // the damaged extension's line
        m_Carousel->willAppear();
    }
    // At rest, item i lies at 160 · i, so the four dancers have their pages at 0, 160, 320 and
    // 480.
    float Offset() const { return m_Carousel->scrollView()->GetContentOffset().x; }
};

// In the catalogue's "ID" order; the tests address the tiles by these positions, 0 to 3.
const std::vector<std::string> kDancers {"Alpaca0000", "Marmot0000", "Plain0000", "random"};

TEST_F(CarouselTest, TheSavedSelectionTilesFlagsAndTheChoice)
{
    Build(kDancers, "Gone0000");
    EXPECT_EQ(m_Carousel->selectionIndex(), 1) << "a saved key not in the list: the second item";
    EXPECT_EQ(m_Carousel->currentKey(), "Marmot0000");
    EXPECT_EQ(m_Carousel->currentItemsStatus(), 4) << "the gift dancer is in its egg";
    EXPECT_TRUE(m_Carousel->tileAt(1)->isTouch);
    EXPECT_FALSE(m_Carousel->tileAt(0)->isTouch);
    EXPECT_FLOAT_EQ(m_Carousel->tileAt(1)->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(m_Carousel->tileAt(0)->GetAlpha(), 0.2f);
    EXPECT_EQ(m_Carousel->tileAt(0)->eggState, 0) << "built in";
    // An item that is neither built in nor opened starts with its egg; the catalogue's present
    // key, "gift" or "default", decides which kind it is.
    EXPECT_EQ(m_Carousel->tileAt(2)->eggState, 1);
    EXPECT_FALSE(m_Carousel->tileAt(2)->isPresent);
    EXPECT_TRUE(m_Carousel->tileAt(1)->isPresent);
    EXPECT_EQ(m_Carousel->tileAt(3)->eggState, 0) << "random never shows an egg";
    EXPECT_EQ(m_Carousel->tileAt(0)->text2.string(), "Groove") << "the dancer's dance";
    EXPECT_EQ(m_Carousel->tileAt(1)->text1.runs().back().style.color, kRed) << "the name's colour mark";
    // The extension's name sizes: the second line's size stays for the lines after.
    EXPECT_TRUE(m_Carousel->tileAt(0)->extension.is_object());
    // The extension lists the name sizes 20 and 12, and the first line must have taken the 20.
    EXPECT_NE(m_Carousel->tileAt(0)->text1.runs()[0].style.font.find("20"), std::string::npos);
    EXPECT_TRUE(m_Carousel->tileAt(2)->extension.is_null()) << "the damaged extension is left out";
    EXPECT_EQ(Offset(), 160.0f);

    // Later appearances keep the selection the carousel has.
    m_Carousel->setSelectionIndex(0);
    // The stored key now disagrees with the carousel. Only the first appearance may follow the
    // store, otherwise the choice just made would be lost.
    CSaveData::sharedInstance().setSaveData(std::string_view("Plain0000"), kSaveDataCharacterMainNameKey);
    m_Carousel->willAppear();
    EXPECT_EQ(m_Carousel->selectionIndex(), 0);
    m_Carousel->saveToPreference();
    CSaveData& save = CSaveData::sharedInstance();
    EXPECT_EQ(save.getSaveDataStringForKey(kSaveDataCharacterMainNameKey), "Alpaca0000");
    EXPECT_TRUE(save.getSaveDataBoolForKey("prefix_used_character_Alpaca0000"));
    // Chooses by key, whatever the carousel had selected before.
    m_Carousel->willAppearSelect("random");
    m_Carousel->saveToPreference();
    EXPECT_EQ(save.getSaveDataStringForKey(kSaveDataCharacterMainNameKey), "random");
    EXPECT_FALSE(save.checkForKey("prefix_used_character_random")) << "random never gets a used flag";
    // The flag written by the earlier save reaches the tile only when the carousel appears again.
    m_Carousel->willAppear();
    EXPECT_TRUE(m_Carousel->tileAt(0)->isUsed);

    // The opened mark is stored per item, under a key that ends in the item's own key.
    save.setSaveData(std::string_view("OPEN"), "prefix_egg_character_Marmot0000");
    m_Carousel->willAppear();
    EXPECT_EQ(m_Carousel->tileAt(1)->eggState, 0) << "an opened egg stays open";
}

TEST_F(CarouselTest, CorruptExtensionIsLoggedAndEmptyOrSingleLists)
{
    {
        CapturedReports reports;
        Build({"Plain0000"}, "Gone0000");
        EXPECT_NE(reports.Text().find("JSON error. reason = "), std::string::npos) << reports.Text();
    }
    EXPECT_EQ(m_Carousel->selectionIndex(), 0) << "the only item: selected, so that it can be decided";
    EXPECT_NE(m_Carousel->currentImageView(), nullptr);
    // With no items there is no selection, and the calls below must cope with that: a null view, a
    // status of −1 and an arrow that moves nothing.
    Build({});
    EXPECT_EQ(m_Carousel->currentImageView(), nullptr);
    EXPECT_EQ(m_Carousel->currentItemsStatus(), -1);
    m_Carousel->update(2);
    EXPECT_EQ(Offset(), 0.0f);
}

TEST_F(CarouselTest, HeldArrowsScrollSpeedUpAndStopOnAPage)
{
    Build(kDancers, "random");
    ASSERT_EQ(m_Carousel->selectionIndex(), 3);
    m_Carousel->update(2);
    EXPECT_EQ(Offset(), 480.0f) << "the right arrow on the last tile does nothing";
    EXPECT_EQ(m_Carousel->scrollSpeed, 0.0f);

    // The index and the offset are set together so that they agree: page 2 rests at 2 · 160 = 320.
    m_Carousel->setSelectionIndex(2);
    m_Carousel->scrollView()->SetContentOffset({320, 0});
    int ticks = 0;
    // The speed is 0 until the first update, so the test of it has to follow the call. The limit
    // of 100 keeps a scroll that never stops from hanging the test.
    do
    {
        m_Carousel->update(2);
        ++ticks;
    } while (m_Carousel->scrollSpeed != 0.0f && ticks < 100);
    EXPECT_EQ(ticks, 16) << "one page at 1/16 page a tick";
    EXPECT_EQ(Offset(), 480.0f);
    EXPECT_EQ(m_Carousel->selectionIndex(), 3);
    EXPECT_TRUE(m_Carousel->tileAt(3)->isTouch);

    // Held from the first tile: 10 points a tick, one more at each page crossed, at most 40.
    m_Carousel->setSelectionIndex(0);
    m_Carousel->scrollView()->SetContentOffset({0, 0});
    m_Carousel->update(2);
    EXPECT_EQ(m_Carousel->scrollSpeed, 10.0f);
    // With the update above these make 16 ticks of 10 points, exactly one page, and the crossing
    // raises the speed to 11.
    for (int i = 0; i < 15; ++i)
        m_Carousel->update(2);
    EXPECT_EQ(m_Carousel->scrollSpeed, 11.0f) << "one page crossed";
    // Released mid-page: it runs to the next boundary and selects it.
    for (int i = 0; i < 5; ++i)
        m_Carousel->update(2);
    ASSERT_GT(Offset(), 160.0f);
    ticks = 0;
    // No arrow is held now, yet the carousel must run on: stopping at once would leave it between
    // two tiles.
    while (m_Carousel->scrollSpeed != 0.0f && ticks++ < 100)
        m_Carousel->update(0);
    EXPECT_EQ(Offset(), 320.0f);
    EXPECT_EQ(m_Carousel->selectionIndex(), 2);
}

TEST_F(CarouselTest, ScrollFeedbackAndADragPastTheEnd)
{
    Build(kDancers, "Alpaca0000");
    // At 80 of 160 both tiles are half a page from the middle, so each has the alpha 0.8.
    m_Carousel->scrollView()->setContentOffsetNotifying({80, 0});
    // Half a page: both tiles at t = ±0.5.
    EXPECT_FLOAT_EQ(m_Carousel->tileAt(0)->GetAlpha(), 0.75f * 1.0f + 0.25f * 0.2f);
    // Tile 0 is now 79/160 ≈ 0.494 pages away and tile 1 about 0.506, so tile 0 is the nearer one.
    // The last subview is drawn on top; at 81 the two change places.
    m_Carousel->scrollView()->setContentOffsetNotifying({79, 0});
    EXPECT_EQ(m_Carousel->scrollView()->GetSubviews().back().get(), m_Carousel->tileAt(0));
    m_Carousel->scrollView()->setContentOffsetNotifying({81, 0});
    EXPECT_EQ(m_Carousel->scrollView()->GetSubviews().back().get(), m_Carousel->tileAt(1)) << "just below |t| = 0.5 it comes to the front";

    // The last page is at 480; 900 would be page 5 or 6, so the index has to be limited to the
    // list.
    m_Carousel->scrollView()->SetContentOffset({900, 0});
    m_Carousel->scrollViewDidEndDecelerating(*m_Carousel->scrollView());
    EXPECT_EQ(m_Carousel->selectionIndex(), 3) << "a drag past the last page selects the last tile";

    // A drag through a window: a long drag turns the page and settles on it.
    TestWindow shown(UIRect::Make(0, 0, 320, 200));
    UIWindow& window = shown.window;
    shown.root->AddSubview(m_Carousel);
    m_Carousel->setSelectionIndex(0);
    m_Carousel->scrollView()->SetContentOffset({0, 0});
    window.SendTouch(1, kUITouchPhaseBegan, {160, 100});
    // The finger moves 60 points to the left, less than half a page, and the page still has to
    // turn.
    window.SendTouch(1, kUITouchPhaseMoved, {100, 100});
    window.SendTouch(1, kUITouchPhaseEnded, {100, 100});
    // Thirty frames of tweens, enough for the carousel to settle on the page at 160.
    Advance(0.5);
    EXPECT_EQ(Offset(), 160.0f);
    EXPECT_EQ(m_Carousel->selectionIndex(), 1);
}
} // namespace
