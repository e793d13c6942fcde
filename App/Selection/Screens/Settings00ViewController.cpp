/*
 * Lets the player pick a dancer and a stage from two carousels, saves the pair and closes with the
 * result in m_Outcome. The root view passes each clock tick to the screen, which steps the
 * carousels for held arrows, fades in the shop button and polls the shop request. A decision goes
 * through doneSettingsView and an animation, a cancel goes straight on, and both end in
 * dismissViewController, which tells the container's delegate. BuildViews must run before
 * ViewDidLoad, which wires the views together. Animation completions that use the screen's members
 * first test a weak copy of m_Alive.
 */
#include "App/Selection/Screens/Settings00ViewController.h"

#include <algorithm>
#include <cmath>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/Localize.h"
#include "App/Main/MainButtons.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "Platform/Services/UsageReports.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"

namespace
{
// Fixed step of the arrow timer, 50 steps a second whatever the frame rate.
constexpr double kArrowTimerSeconds = 0.02;

// A text missing from the table falls back to its key, so a button still gets a readable title.
std::string Localized(const char* key) { return CLocalize::stringForKey(key, "Main").value_or(key); }

// The screen's root view: it hands the window's clock to the screen.
class CSettingsRootView : public UIView
{
public:
    using UIView::UIView;
    // Not owned. LoadView sets it and the screen's destructor clears it, so Tick has to test it.
    CSettings00ViewController* owner = nullptr;
    bool Tick(double seconds) override
    {
        if (owner != nullptr)
            owner->tick(seconds);
        return false;
    }
};

// The container: its view holds the screen's; it forwards the appearance.
class CSettingsNavigationController : public CNavigationController
{
public:
    // The container owns the screen; the screen gets only a plain pointer back, so the two do not
    // keep each other alive.
    std::shared_ptr<CSettings00ViewController> top;
    void LoadView() override
    {
        auto view = std::make_shared<UIView>(GetMainScreen().bounds);
        view->AddSubview(top->GetView());
        SetView(view);
    }
    void viewWillAppear() override { top->viewWillAppear(); }
    void viewDidAppear() override { top->viewDidAppear(); }
    void viewWillDisappear() override { top->viewWillDisappear(); }
};

std::shared_ptr<UIButton> MakeTextButton(const std::string& title, const UIRect& frame)
{
    auto button = std::make_shared<UIButton>(frame);
    button->SetTitle(title);
    return button;
}
} // namespace

bool CSettings00ViewController::uses3_5InchLayout(const UISize& size)
{
    // Sorting the sides makes the answer independent of orientation. At 320 points wide, a length
    // of 480 is compact and 568 is not; at any other width the limit is 960, so 375 by 667 counts
    // as compact too.
    const float longer = std::max(size.width, size.height), shorter = std::min(size.width, size.height);
    return shorter == 320.0f ? longer <= 480.0f : longer <= 960.0f;
}

// The screen keeps the only strong reference and callbacks take weak ones, so it is expired(), not
// the stored bool, that tells them the screen is gone.
CSettings00ViewController::CSettings00ViewController() : m_Alive(std::make_shared<bool>(true)) {}

CSettings00ViewController::~CSettings00ViewController()
{
    *m_Alive = false;
    // The root view may outlive the screen in a view tree that still ticks: it stops handing the
    // clock to it.
    if (IsViewLoaded())
        if (auto* root = dynamic_cast<CSettingsRootView*>(GetView().get()))
            root->owner = nullptr;
    if (m_CharacterSelect != nullptr)
        m_CharacterSelect->delegate = nullptr;
    if (m_StageSelect != nullptr)
        m_StageSelect->delegate = nullptr;
}

// Indices 0 and 1 are the dancer's left and right arrows, 2 and 3 the stage's; any other index
// gives null.
CHoldButton* CSettings00ViewController::arrow(int which) const { return which >= 0 && which < 4 ? m_Arrows[which].get() : nullptr; }

void CSettings00ViewController::LoadView()
{
    auto root = std::make_shared<CSettingsRootView>(GetMainScreen().bounds);
    root->owner = this;
    // BuildViews adds its views to GetView(), so the root has to be set before it runs.
    SetView(root);
    BuildViews();
}

void CSettings00ViewController::BuildViews()
{
    UIView& view = *GetView();
    const UISize size = view.GetBounds().size;
    // The design is 320 points wide, centred; the stage's picture fills the screen behind it.
    const float left = std::floor((size.width - 320.0f) * 0.5f);
    // Only vertical measures stretch with the screen; horizontal ones keep their size and shift by
    // `left`. At a height of 568 the factor is about 1.183, so the dancer carousel's top of 120
    // lands at 142.
    const float scaleY = size.height / 480.0f;
    const auto at = [&](float x, float y, float w, float h) { return UIRect::Make(left + x, y * scaleY, w, h); };

    // Added first so that it lies behind everything added after it.
    m_StageBackground = std::make_shared<UIImageView>(UIRect::Make(0, 0, size.width, size.height));
    view.AddSubview(m_StageBackground);
    m_WindowBackground = std::make_shared<UIImageView>(at(110, 40, 100, 76));
    view.AddSubview(m_WindowBackground);
    m_ImageOfNew = std::make_shared<UIImageView>(at(150, 54, 18, 6));
    m_ImageOfNew->SetImage(UIImage::ImageNamed("F_MENU-new.png"));
    view.AddSubview(m_ImageOfNew);

    const auto label = [&](const UIRect& frame, const char* font) {
        auto made = std::make_shared<CAttributedLabel>(frame);
        UITextStyle style = made->GetStyle();
        style.font = font;
        style.alignment = UITextAlignment::kCenter;
        made->SetStyle(style);
        made->setAttributedText(CAttributedText(" ", style));
        view.AddSubview(made);
        return made;
    };
    m_CharacterName = label(at(115, 63, 88, 21), "Sans Bold 15");
    m_DanceName = label(at(114, 80, 91, 32), "Sans 12");
    m_StageName = label(at(60, 410 , 200, 24), "Sans Bold 14");

    m_CharacterSelect = std::make_shared<CImageScrollView>(at(0, 120, 320, 200));
    m_CharacterSelect->SetTag(0);
    m_CharacterSelect->pageHorizontal = 150;
    m_CharacterSelect->imageLargeSize = 180;
    m_CharacterSelect->imageSmallSize = 100;
    m_CharacterSelect->scaleOffset = {0, 40};
    view.AddSubview(m_CharacterSelect);
    m_StageSelect = std::make_shared<CImageScrollView>(at(0, 335, 320, 76));
    m_StageSelect->SetTag(1);
    m_StageSelect->pageHorizontal = 110;
    m_StageSelect->imageLargeSize = 70;
    m_StageSelect->imageSmallSize = 46;
    view.AddSubview(m_StageSelect);

    // The order matters: even indices point left and odd ones right, and ViewDidLoad hands each
    // carousel a neighbouring pair by its first index, 0 or 2.
    const UIRect arrows[4] = {at(4, 200, 36, 44), at(280, 200, 36, 44), at(4, 352, 36, 44), at(280, 352, 36, 44)};
    const char* arrowPictures[4] = {"F_MENU-arrowL.png", "F_MENU-arrowR.png", "F_MENU-arrowL.png", "F_MENU-arrowR.png"};
    for (int i = 0; i < 4; ++i)
    {
        m_Arrows[i] = std::make_shared<CHoldButton>(arrows[i]);
        m_Arrows[i]->SetImage(UIImage::ImageNamed(arrowPictures[i]));
        m_Arrows[i]->SetTitle(i % 2 == 0 ? "<" : ">");
        view.AddSubview(m_Arrows[i]);
    }

    m_DescriptionLabel = std::make_shared<CLabelWithBlurShadow>(at(0, 408, 320, 20));
    m_DescriptionLabel->SetTextAlignment(UITextAlignment::kCenter);
    view.AddSubview(m_DescriptionLabel);
    m_DescriptionLabel->SetHidden(true);

    m_CancelButton = MakeTextButton(Localized("Cancel"), at(6, 6, 80, 30));
    m_CancelButton->SetTouchUpInsideAction([this] { cancelButton(); });
    m_DecideButton = MakeTextButton(Localized("Decide"), at(234, 6, 80, 30));
    m_DecideButton->SetTouchUpInsideAction([this] { onDecideButton(); });
    view.AddSubview(m_CancelButton);
    view.AddSubview(m_DecideButton);

    // The catalogue button at the top, right of the middle (the bottom of the screen is the
    // banner ad's), its one-time tip under it.
    m_ButtonShop = std::make_shared<CButtonOverlay>(at(174, 4, 56, 32));
    m_ButtonShop->SetTitle(Localized("Shop"));
    m_ButtonShop->SetTouchUpInsideAction([this] { shopButton(); });
    view.AddSubview(m_ButtonShop);
    // The news button beside the cancel button.
    m_NewsButton = MakeTextButton(Localized("News"), at(88, 6, 60, 30));
    m_NewsButton->SetTouchUpInsideAction([this] { newsButton(); });
    view.AddSubview(m_NewsButton);
    m_TipsShopImage = std::make_shared<UIImageView>(at(196, 38, 120, 40));
    m_TipsShopImage->SetImage(UIImage::ImageNamed("F_Tutorial-fukidashi-01.png"));
    m_TipsShopLabel = std::make_shared<UILabel>(at(202, 42, 108, 26));
    m_TipsShopLabel->SetText(Localized("Tips Shop"));
    view.AddSubview(m_TipsShopImage);
    view.AddSubview(m_TipsShopLabel);
}

void CSettings00ViewController::ViewDidLoad()
{
    // Marks the first appearance: viewWillAppear shrinks the compact layout only while this is
    // false and looks for new eggs only once it is true.
    isInitialized = false;
    isEggAnimationNow = false;
    // The shop button's fade runs once per loaded view; viewDidAppear clears this.
    isAnimateShopButton = true;
    m_ButtonShop->SetExclusiveTouch(true);
    // Fixed here for the life of the view; the carousel sizes and the position of the egg's light
    // depend on it.
    is3_5Inch = uses3_5InchLayout(GetView()->GetFrame().size);

    // Each carousel: its labels, its catalogue section, saved key and flags' kind, its arrows.
    const auto wire = [this](CImageScrollView& carousel, UIView* label1, UIView* label2, const char* section, const char* preference,
                             const char* kind, int firstArrow) {
        carousel.label1 = label1;
        carousel.label2 = label2;
        carousel.keyForResource = section;
        carousel.keyForPreference = preference;
        carousel.prefixFlags = kind;
        carousel.delegate = this;
        carousel.imageViewWithBadgeDelegate = this;
        carousel.arrowL = m_Arrows[firstArrow].get();
        carousel.arrowR = m_Arrows[firstArrow + 1].get();
        // Called last, when the labels, keys, delegates and arrows are all in place.
        carousel.didLoad();
    };
    wire(*m_CharacterSelect, m_CharacterName.get(), m_DanceName.get(), kCharacterResourceSection, kSaveDataCharacterMainNameKey,
         kSaveDataCharacterKind, 0);
    // The stage shows only its name, so it has no second label.
    wire(*m_StageSelect, m_StageName.get(), nullptr, kStageResourceSection, kSaveDataStageNameKey, kSaveDataStageKind, 2);

    UIView& view = *GetView();
    view.SetClipsToBounds(true);
    view.SetBackgroundColor(UIColor::RGBA(0.12f, 0.1f, 0.16f, 1.0f)); // under the pattern picture "F_MENU-BG.png"
    // If the picture cannot be loaded, the plain dark background colour remains.
    if (std::shared_ptr<UIImage> pattern = UIImage::ImageNamed("F_MENU-BG.png"))
        m_StageBackground->SetImage(pattern);
    m_TipsShopImage->SetHidden(true);
    m_TipsShopLabel->SetHidden(true);
    isShowTipsDancerDetail = !CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataTipsDancerDetailKey);
    BuildDetailButton();
}

void CSettings00ViewController::viewWillAppear()
{
    // Makes sure the view is loaded, since the carousels and labels used below exist only after
    // BuildViews.
    GetView();
    if (UsageReportTracker* tracker = UsageReports::Get().GetDefaultTracker())
        tracker->Send("screenview", {{"cd", "View will appear: Settings"}});
    CImageScrollView& dancers = *m_CharacterSelect;
    if (!isInitialized && is3_5Inch)
    {
        // Done on the first appearance only, because the factors multiply: the page width goes
        // from 150 to 112.5, and a second pass would make it 84.375.
        dancers.pageHorizontal *= 0.75f;
        dancers.imageLargeSize *= 0.75f;
        dancers.imageSmallSize *= 0.75f;
        dancers.height = 264.0f * GetView()->GetBounds().size.height / 480.0f;
    }
    CResources00Accessor& catalogue = CResources00Accessor::sharedInstance();
    // Read again at every appearance and set before willAppear, so the carousels start from the
    // catalogue's current items.
    dancers.availableKeys = catalogue.getArray(catalogue.getSortedArray(catalogue.resources(kCharacterResourceSection)), "Key", false);
    m_StageSelect->availableKeys = catalogue.getArray(catalogue.getSortedArray(catalogue.resources(kStageResourceSection)), "Key", false);
    dancers.willAppear();
    if (isInitialized)
    {
        // Back from the catalogue: a newly available dancer's egg comes first.
        CSaveData& save = CSaveData::sharedInstance();
        for (const std::string& key : dancers.availableKeys)
        {
            // Dancers whose product is "default" are passed over in the search for an egg.
            if (catalogue.characterResorces(key, "Product ID").AsString() == "default")
                continue;
            // A flag never saved reads as empty text and so counts as an unbroken egg. The search
            // stops at the first one in catalogue order, so one egg is brought forward per visit.
            if (save.getSaveDataStringForKey(SaveDataItemKey(kSaveDataEggFormat, kSaveDataCharacterKind, key)) != kSaveDataEggOpen)
            {
                dancers.willAppearSelect(key);
                break;
            }
        }
    }
    // Set only after the search above, so the first appearance keeps the saved dancer in front.
    isInitialized = true;
    m_StageSelect->willAppear();
    dancers.updateArrow(dancers.selectionIndex());
    m_StageSelect->updateArrow(m_StageSelect->selectionIndex());
    // The panels follow the front tiles from the start.
    if (COverImageView* tile = dancers.currentImageView())
        imageScrollViewChangeItem(dancers, tile->key, tile);
    if (COverImageView* tile = m_StageSelect->currentImageView())
        imageScrollViewChangeItem(*m_StageSelect, tile->key, tile);
}

void CSettings00ViewController::viewDidAppear()
{
    if (m_Navigation != nullptr && m_Navigation->settingsViewDelegate() != nullptr)
        m_Navigation->settingsViewDelegate()->startSettingsView();
    m_TimerRunning = true;
    // Starts from zero so that time left over from an earlier appearance does not cause an extra
    // arrow step.
    m_TimerAccumulated = 0.0;
    if (isAnimateShopButton)
    {
        isAnimateShopButton = false;
        m_ButtonShop->primaryImage = UIImage::ImageNamed("btn_shop_00.png");
        m_ButtonShop->secondaryImage = UIImage::ImageNamed("btn_shop_02.png");
        m_ButtonShop->SetImage(m_ButtonShop->primaryImage);
        // The overlay is built from both pictures, so it is left out when either is missing.
        if (m_ButtonShop->primaryImage != nullptr && m_ButtonShop->secondaryImage != nullptr)
            m_ButtonShop->createOverlayImage();
        m_ButtonShop->setOpacity(0.0f);
        // A clock of 0 or more is what makes tick() run the fade; the overlay has just been made
        // transparent for it.
        m_ShopFadeClock = 0.0;
    }
    if (!CSaveData::sharedInstance().getSaveDataBoolForKey(kSaveDataTipsShopKey))
        ShowShopTip();
}

// Stops only the arrow steps; tick() goes on with the shop button's fade and a pending shop
// request.
void CSettings00ViewController::viewWillDisappear() { m_TimerRunning = false; }

void CSettings00ViewController::ShowShopTip()
{
    // Saved before the tip is shown, so it does not come back even if the screen closes during the
    // fade.
    CSaveData::sharedInstance().setSaveData(true, kSaveDataTipsShopKey);
    for (UIView* tip : {static_cast<UIView*>(m_TipsShopImage.get()), static_cast<UIView*>(m_TipsShopLabel.get())})
    {
        tip->SetAlpha(0.0f);
        tip->SetHidden(false);
        // The tip is a plain pointer to a view the screen holds, so the second fade starts only
        // while the screen lives.
        UIAnimateWithDuration(0.5, [tip] { tip->SetAlpha(1.0f); }, [tip, alive = std::weak_ptr<bool>(m_Alive)](bool) {
            if (alive.expired())
                return;
            UIAnimateWithDuration(
                0.5, [tip] { tip->SetAlpha(0.0f); }, [tip](bool) { tip->SetHidden(true); }, 3.0);
        });
    }
}

void CSettings00ViewController::FadeInShopButton()
{
    // After 0.5 s, every 0.033 s the overlay grows by 0.2 while it stays below 1; the step that
    // would reach 1 shows the lit picture instead.
    if (m_ShopFadeClock < 0.5)
        return;
    // Subtracting the step instead of clearing the clock lets a long frame catch up. The first
    // step comes at 0.533 s; four steps bring the overlay to 0.8, and the fifth, at about 0.665 s,
    // switches to the lit picture.
    while (m_ShopFadeClock >= 0.5 + 0.033)
    {
        m_ShopFadeClock -= 0.033;
        const float next = m_ButtonShop->opacity + 0.2f;
        // The margin absorbs rounding: four additions of 0.2f may leave the next sum a hair below
        // 1, which would cost an extra step.
        if (next < 1.0f - 1e-4f)
            m_ButtonShop->setOpacity(next);
        else
        {
            if (std::shared_ptr<UIImage> lit = UIImage::ImageNamed("btn_shop_01.png"))
                m_ButtonShop->SetImage(lit);
            // A negative clock ends the fade, because tick() then no longer calls this method.
            // That holds even if the lit picture is missing.
            m_ShopFadeClock = -1.0;
            return;
        }
    }
}

void CSettings00ViewController::tick(double seconds)
{
    if (m_TimerRunning)
    {
        m_TimerAccumulated += seconds;
        // Runs as many fixed steps as the elapsed time holds and keeps the rest: a frame of 0.05 s
        // gives two steps and leaves 0.01 s. The tiny margin stops rounding from delaying a step
        // that is due.
        while (m_TimerAccumulated >= kArrowTimerSeconds - 1e-9)
        {
            m_TimerAccumulated -= kArrowTimerSeconds;
            const auto held = [this](int i) { return m_Arrows[i] != nullptr && m_Arrows[i]->isHold(); };
            // Bit 1 means the left arrow is held and bit 2 the right, so both together give 3. The
            // update runs with 0 as well, when neither is held.
            m_CharacterSelect->update((held(0) ? 1 : 0) | (held(1) ? 2 : 0));
            m_StageSelect->update((held(2) ? 1 : 0) | (held(3) ? 2 : 0));
        }
    }
    if (m_ShopFadeClock >= 0.0)
    {
        m_ShopFadeClock += seconds;
        FadeInShopButton();
    }
    // The request has no callback here; its end is noticed by asking the manager at each tick.
    if (m_ShopWaiting && !CShopStatusManager::sharedInstance().isCheckingNow())
    {
        // Cleared before the result is handled, so each request is finished once.
        m_ShopWaiting = false;
        FinishShopRequest();
    }
}

void CSettings00ViewController::SendUsageEvent(const std::string& category, const std::string& action, const std::string& label)
{
    // Without a default tracker the event is dropped.
    if (UsageReportTracker* tracker = UsageReports::Get().GetDefaultTracker())
        tracker->Send("event", {{"ec", category}, {"ea", action}, {"el", label}});
}

// ---- Deciding and closing ----

void CSettings00ViewController::doneSettingsView(COverImageView* sender)
{
    if (m_Closing)
        return;
    COverImageView* dancer = m_CharacterSelect->currentImageView();
    // The decision animation runs on the dancer's tile: a second decision is ignored.
    if (dancer != nullptr && UIHasAnimations(dancer))
        return;
    const int dancerStatus = m_CharacterSelect->currentItemsStatus();
    const int stageStatus = m_StageSelect->currentItemsStatus();
    // A status of -1 in either carousel ends the attempt before anything is played or saved.
    if (dancerStatus == -1 || stageStatus == -1)
        return;
    // Status 4 is an unbroken egg in front. A tap on the dancer's own tile cracks it; deciding in
    // any other way only brings an alert, and nothing is saved.
    if (dancerStatus == 4)
    {
        // The tile's parent view tells which carousel it belongs to.
        const bool fromDancerTile = sender != nullptr && sender->GetSuperview() == m_CharacterSelect->scrollView();
        if (fromDancerTile)
        {
            touchEggAnimation(*sender);
            return;
        }
        CAudioManager::playSound("advance");
        COverImageView* stageTile = sender != nullptr && sender->GetSuperview() == m_StageSelect->scrollView() ? sender : nullptr;
        // Held weakly because the alert may stay open longer than the tile exists. Its answer
        // removes the shade that touchesImage put on the stage.
        std::weak_ptr<UIView> stageAlive = stageTile != nullptr ? stageTile->weak_from_this() : std::weak_ptr<UIView>();
        showAlert("", Localized("Break an Egg"), Localized("Coming soon back"), {}, [stageAlive](int) {
            if (auto tile = std::dynamic_pointer_cast<COverImageView>(stageAlive.lock()))
                tile->setDarkness(0.0f);
        });
        return;
    }
    CAudioManager::playSound("advance");
    // Keeps the catalogue from being opened while the decision animation runs and the screen
    // closes.
    m_ButtonShop->SetEnabled(false);
    // Both choices are stored before the animation, so they last even if it never finishes. The
    // `done` part of m_Outcome follows in dismissViewController.
    m_CharacterSelect->saveToPreference();
    SendUsageEvent("Settings", "Chosen Character", m_CharacterSelect->currentKey());
    m_StageSelect->saveToPreference();
    SendUsageEvent("Settings", "Chosen Stage", m_StageSelect->currentKey());
    m_Outcome.character = m_CharacterSelect->currentKey();
    m_Outcome.stage = m_StageSelect->currentKey();
    RunDecisionAnimation(*dancer);
}

void CSettings00ViewController::RunDecisionAnimation(COverImageView& tile)
{
    // Over 0.5 s the tile grows until 0.15 s, rests until 0.2 s, shrinks to 0.3 of its size by
    // 0.35 s, and then only fades out.
    const std::vector<double> keyTimes {0, 0.3, 0.4, 0.7, 1};
    const std::vector<UITimingFunction> timings {UITimingFunction::kEaseOut, UITimingFunction::kLinear, UITimingFunction::kEaseIn,
                                                 UITimingFunction::kLinear};
    UIView* target = &tile;
    const UIPoint c = tile.GetCenter();
    // Measure for the vertical movement. A tile 180 points high gives 67.5: it rises by 13.5
    // points and then drops to 47.25 below its starting place.
    const double w = 0.375 * tile.GetBounds().size.height;
    UIKeyframeSpec scale;
    scale.duration = 0.5;
    scale.keyTimes = keyTimes;
    scale.values = {{1}, {1.2}, {1.2}, {0.3}, {0.3}};
    scale.timings = timings;
    // The tile keeps its final small and transparent state, so it does not jump back while the
    // container fades away.
    scale.removedOnCompletion = false;
    scale.apply = [target](const std::vector<double>& v) {
        UIAffineTransform t;
        t.a = t.d = v[0];
        target->SetTransform(t);
    };
    // The controller hears of the scale's end and closes itself with YES.
    scale.completion = [this, alive = std::weak_ptr<bool>(m_Alive)](bool) {
        if (!alive.expired())
            dismissViewController(true);
    };
    // The copies take over the duration, key times and timings, and have to be made before scale
    // is moved into its animation below.
    UIKeyframeSpec position = scale;
    position.values = {{c.x, c.y}, {c.x, c.y - 0.2 * w}, {c.x, c.y - 0.2 * w}, {c.x, c.y + 0.7 * w}, {c.x, c.y + 0.7 * w}};
    position.apply = [target](const std::vector<double>& v) {
        target->SetCenter({static_cast<float>(v[0]), static_cast<float>(v[1])});
    };
    // The copy brought the completion along; without clearing it in both copies, the end would be
    // reported three times.
    position.completion = nullptr;
    UIKeyframeSpec opacity = scale;
    opacity.values = {{1}, {1}, {1}, {0.5}, {0}};
    opacity.apply = [target](const std::vector<double>& v) { target->SetAlpha(static_cast<float>(v[0])); };
    opacity.completion = nullptr;
    UIStartKeyframeAnimation(target, std::move(scale));
    UIStartKeyframeAnimation(target, std::move(position));
    UIStartKeyframeAnimation(target, std::move(opacity));
}

void CSettings00ViewController::touchesImage(CImageViewWithBadge& tile)
{
    auto* over = dynamic_cast<COverImageView*>(&tile);
    if (over == nullptr)
        return;
    // Only a stage tile is shaded when touched; a dancer tile goes on to the decision or the egg
    // unchanged.
    if (over->GetSuperview() == m_StageSelect->scrollView())
        over->setDarkness(0.6f);
    doneSettingsView(over);
}

void CSettings00ViewController::cancelButton()
{
    if (m_Closing)
        return;
    CAudioManager::playSound("return");
    m_ButtonShop->SetEnabled(false);
    // Drops the keys a decision still being animated may have put here. Preferences already saved
    // are left as they are.
    m_Outcome = Outcome();
    dismissViewController(false);
}

void CSettings00ViewController::dismissViewController(bool done)
{
    // A cancel can arrive during the decision animation, whose end also calls this; the first call
    // decides the result and later ones do nothing.
    if (m_Closing)
        return;
    m_Closing = true;
    m_Outcome.done = done;
    // Called directly so that the arrow timer stops at once and the carousels do not move during
    // the fade.
    viewWillDisappear();
    CNavigationController* navigation = m_Navigation;
    // With a container the whole of it fades; a screen used alone fades its own view.
    UIView* container = navigation != nullptr ? navigation->GetView().get() : GetView().get();
    // The container fades away, then the delegate hears of it (the main screen resumes the engine
    // and tells the scripts).
    UIAnimateWithDuration(
        0.25, [container] { container->SetAlpha(0.0f); },
        [this, navigation, done, alive = std::weak_ptr<bool>(m_Alive)](bool) {
            if (alive.expired())
                return;
            m_Closed = true;
            // Fetched before the container is dismissed: that may release the container and this
            // screen with it, so the report to the delegate below uses only local values.
            CSettings00ViewDelegate* delegate = navigation != nullptr ? navigation->settingsViewDelegate() : nullptr;
            // A container with its own way of closing uses that; otherwise the view is simply
            // taken out of its parent.
            if (navigation != nullptr && navigation->dismiss)
                navigation->dismiss();
            else if (navigation != nullptr)
                navigation->GetView()->RemoveFromSuperview();
            else
                GetView()->RemoveFromSuperview();
            if (delegate != nullptr)
                delegate->doneSettingsView(done);
        });
}

// ---- Alerts and the busy indicator ----

void CSettings00ViewController::showAlert(const std::string& title, const std::string& message, const std::string& cancel,
                                          std::vector<std::string> others, std::function<void(int)> completion)
{
    m_Alert = std::make_shared<UIAlertView>(title, message, this, cancel, std::move(others));
    // There is room for one alert: opening another replaces the completion of the one before,
    // which then never runs.
    m_AlertCompletion = std::move(completion);
    // While the alert is open these read as unfinished and -1; the click handler fills in the
    // answer.
    isFinishedAlertView = false;
    alertViewButtonIndex = -1;
    m_Alert->ShowInView(GetView().get());
}

void CSettings00ViewController::AlertViewClickedButtonAtIndex(UIAlertView&, int buttonIndex)
{
    alertViewButtonIndex = buttonIndex;
    isFinishedAlertView = true;
    // Taken out before it is called, so that a completion can open a new alert without its
    // callback being wiped afterwards. A moved-from function has no defined content, hence the
    // explicit null.
    std::function<void(int)> completion = std::move(m_AlertCompletion);
    m_AlertCompletion = nullptr;
    if (completion)
        completion(buttonIndex);
}

void CSettings00ViewController::showIndicatorView(const std::string& text)
{
    ShowIndicatorOver(m_Indicator, *GetView(), m_Navigation != nullptr ? m_Navigation->GetView().get() : nullptr, text);
}

void CSettings00ViewController::closeIndicatorView() { CloseIndicator(m_Indicator); }

// ---- The catalogue button ----

void CSettings00ViewController::shopButton()
{
    // A second press while a request is pending is ignored.
    if (m_ShopWaiting)
        return;
    CAudioManager::playSound("advance");
    // Stays disabled until FinishShopRequest, which enables it again on success and failure alike.
    m_ButtonShop->SetEnabled(false);
    showIndicatorView(Localized("Indicator Access"));
    CShopStatusManager::sharedInstance().requestShopStatusFromServer();
    m_ShopWaiting = true;
}

void CSettings00ViewController::FinishShopRequest()
{
    CShopStatusManager& shop = CShopStatusManager::sharedInstance();
    // The shared ending of every refusal: it frees the screen from the indicator, enables the
    // button again, reports the reason and then shows the alert.
    const auto fail = [this](const char* message, const char* title, const char* action, const std::string& label) {
        closeIndicatorView();
        m_ButtonShop->SetEnabled(true);
        SendUsageEvent("Shop", action, label);
        showAlert(Localized(title), Localized(message), "OK", {}, nullptr);
    };
    // The order matters: version and status are looked at only once the request has succeeded, and
    // an outdated app is told so before any shop status counts.
    if (!shop.isSuccessGetShopStatus())
        fail("Enter Shop Failed Error", "Store Error", "Button_Enter_cantGetVersion", "");
    else if (!shop.isLatestVersion())
        fail("Enter Shop Failed Version", "Title Notice", "Button_Enter_OldVersion",
             FormatString("latest = %d app = %d", shop.appStoreVersionIntValue(), shop.appVersionIntValue()));
    else if (shop.getAllStatus() != 0)
    {
        // Of the non-zero statuses only -2 is announced as maintenance; the others get the
        // preparation message.
        const bool maintenance = shop.getAllStatus() == -2;
        fail(maintenance ? "Enter Shop Failed Maintenance" : "Enter Shop Failed Preparation", "Title Notice",
             maintenance ? "Button_Enter_Maintenance" : "Button_Enter_Preparation", "");
    }
    else
    {
        if (openCatalogue)
            openCatalogue();
        else
            ORVEL_LOG("Selection screen: the catalogue is open, but this app has no catalogue screen (segue \"ToShop00\")");
        closeIndicatorView();
        SendUsageEvent("Shop", "Button_Enter_Success", "");
        m_ButtonShop->SetEnabled(true);
    }
}

// ---- The news button ----

void CSettings00ViewController::newsButton()
{
    // Ignored while the shop request is pending or the screen is closing, so the news list does
    // not open on top of either.
    if (m_ShopWaiting || m_Closing)
        return;
    // The segue "toNewsList".
    CAudioManager::playSound("advance");
    if (openNewsList)
        openNewsList();
    else
        ORVEL_LOG("Selection screen: this app has no news list (segue \"toNewsList\")");
}

// ---- The container ----

std::shared_ptr<CNavigationController> MakeSettingsNavigationController(std::shared_ptr<CSettings00ViewController>* screen)
{
    auto navigation = std::make_shared<CSettingsNavigationController>();
    navigation->top = std::make_shared<CSettings00ViewController>();
    // The screen needs the container to reach the delegate and to close, so this is set before
    // anything is shown.
    navigation->top->setNavigationController(navigation.get());
    // Gives the caller shared ownership of the screen in addition to the container's.
    if (screen != nullptr)
        *screen = navigation->top;
    // Has to follow the assignment of `top`, because the container's LoadView uses it.
    navigation->GetView(); // loads the screen's view with it
    return navigation;
}

void RegisterSettingsStoryboard()
{
    // The factory builds a fresh container and screen on each call, so no state is carried over
    // except what was saved.
    RegisterStoryboard("Settings", [] { return std::static_pointer_cast<UIViewController>(MakeSettingsNavigationController()); });
}
