/*
 * Slides a pair of bars off their screen edges and back, and spreads the buttons inside them.
 * Touch handlers and the hide and show calls set a target, a displacement and flags in one shared
 * state; update then turns the displacement into each bar's centre, mirrored by sign, and steps it
 * towards the target. isDuring and hasControl belong to the single bar, so the bar that started a
 * movement advances it while its opposite follows by reading the same displacement. A layout pass
 * has to come before update, because it works out the rest centres.
 */
#include "App/Main/PanningView.h"

#include <cmath>

#include "App/Selection/SaveData.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"

namespace
{
PanningStageSequenceCameraLookup& PanningSequenceCameraLookup()
{
    static PanningStageSequenceCameraLookup lookup;
    return lookup;
}

constexpr float kPanningRestInset = 26.0f;
constexpr float kPanningStepRate = 0.25f;
// Counted in bar heights, negative being away from the screen's inside. A 44-point bar resting 26
// points from its edge ends with its centre 40 points beyond the edge, so even its inner side is
// 18 points outside.
constexpr float kPanningHiddenTarget = -1.5f;
constexpr float kPanningButtonWidth = 50.0f;
constexpr float kPanningButtonHeight = 44.0f;
constexpr float kPanningMargin = 5.0f;
} // namespace

void SetPanningStageHasSequenceCamera(PanningStageSequenceCameraLookup lookup) { PanningSequenceCameraLookup() = std::move(lookup); }

bool PanningStageHasSequenceCamera(const std::string& stageName)
{
    const PanningStageSequenceCameraLookup& lookup = PanningSequenceCameraLookup();
    return lookup ? lookup(stageName) : false;
}

CPanningView::CPanningView(const UIRect& frame) : UIView(frame) {}

CPanningView::Shared& CPanningView::shared()
{
    static Shared state;
    return state;
}

void CPanningView::resetShared() { shared() = Shared(); }

void CPanningView::layoutSubviews()
{
    const UIRect& screen = GetMainScreen().bounds;
    const float w = screen.size.width, h = screen.size.height;
    if (isNegative())
    {
        // The screen's bounds are taken as portrait, so landscape swaps the two sides. On a 320 x
        // 480 screen the bottom bar rests at (160, 454) in portrait and (240, 294) in landscape.
        defaultPortraitCenter = {w * 0.5f, h - kPanningRestInset};
        defaultLandscapeCenter = {h * 0.5f, w - kPanningRestInset};
    }
    else
    {
        defaultPortraitCenter = {w * 0.5f, kPanningRestInset};
        defaultLandscapeCenter = {h * 0.5f, kPanningRestInset};
    }
    setDefaultCenterFromDeviceOrientation(orientation());
    shared().ready = true;
}

void CPanningView::setDefaultCenterFromDeviceOrientation(int orientation)
{
    defaultCenter = orientation == kUIInterfaceOrientationLandscapeRight || orientation == kUIInterfaceOrientationLandscapeLeft
                        ? defaultLandscapeCenter
                        : defaultPortraitCenter;
}

void CPanningView::willRotate(int orientation)
{
    // Stops update from placing the bar during the rotation; the new rest centre is chosen now but
    // first applied by the update after didRotate.
    isRotate = true;
    shared().ready = false;
    setDefaultCenterFromDeviceOrientation(orientation);
}

void CPanningView::didRotate()
{
    isRotate = false;
    shared().ready = true;
}

float CPanningView::lerpf(float a, float b, float t) { return b * t + a * (1.0f - t); }

void CPanningView::update()
{
    if (isRotate)
        return;
    Shared& state = shared();
    float y = defaultCenter.y + state.displacement * sign();
    // An inward pull moves only the bar under the finger: its opposite has isDuring false and
    // stays at rest. A negative displacement passes this test, so both bars leave and return
    // together.
    if (state.displacement > 0.0f && !isDuring)
        y = defaultCenter.y;
    SetCenter({defaultCenter.x, y});
    if (state.touching || !isDuring)
        return;
    // Each call covers a quarter of the remaining gap, and the last tenth of a point is snapped.
    // With a 44-point bar the goal is -66, reached from rest in 23 calls when one bar is driving.
    const float goal = GetBounds().size.height * state.target;
    state.displacement = lerpf(state.displacement, goal, kPanningStepRate);
    const float gap = goal - state.displacement;
    if (gap * gap < 0.01f)
    {
        state.displacement = goal;
        isDuring = false;
        state.ready = true;
        // Hiding waits until the slide has ended, and takes the opposite bar along because that
        // bar may not be running this branch itself.
        if (state.target != 0.0f)
        {
            SetHidden(true);
            if (opposite != nullptr)
                opposite->SetHidden(true);
        }
    }
}

void CPanningView::hidePanningView()
{
    Shared& state = shared();
    state.target = kPanningHiddenTarget;
    isDuring = true;
    // The flag and the delegate's message mark the start of the slide, not its end; from here on
    // HitTest refuses touches.
    state.outOfScreen = true;
    onOutOfScreen();
}

void CPanningView::showPanningView()
{
    Shared& state = shared();
    state.target = 0.0f;
    isDuring = true;
    state.outOfScreen = false;
    // Both bars must be visible again before the return slide, since update hid them at the end of
    // the last one.
    SetHidden(false);
    if (opposite != nullptr)
        opposite->SetHidden(false);
    onInOfScreen();
}

bool CPanningView::isOutOfScreen() { return shared().outOfScreen; }

void CPanningView::onOutOfScreen()
{
    if (delegate != nullptr)
        delegate->panningViewOutOfScreen();
}

void CPanningView::onInOfScreen()
{
    if (delegate != nullptr)
        delegate->panningViewInOfScreen();
}

int CPanningView::orientation() { return delegate != nullptr ? delegate->orientation() : kUIInterfaceOrientationPortrait; }

void CPanningView::setTimeoutCount(int count) { m_TimeoutCount = count; }
bool CPanningView::isTimeout() { return shared().timeout != 0; }
bool CPanningView::isReset() { return shared().reset != 0; }
void CPanningView::updateFlags()
{
    shared().timeout = 0;
    shared().reset = 0;
}

float CPanningView::dragDistance(const UITouch& touch) const
{
    const UIPoint inParent = touch.LocationInView(GetSuperview());
    // Subtracting the grab offset gives the centre the bar would have under the finger. For a
    // bottom bar resting at y 454, a centre at 480 gives -26, outwards.
    return sign() * ((inParent.y - offset.y) - defaultCenter.y);
}

void CPanningView::TouchesBegan(const UITouchList& touches, const UIEvent&)
{
    Shared& state = shared();
    // The shared touching flag lets one bar at a time be dragged; hasControl then tells which bar
    // the later touch events belong to.
    if (state.outOfScreen || state.touching || touches.empty())
        return;
    const UIPoint inBar = touches.front()->LocationInView(this);
    const UISize& size = GetBounds().size;
    offset = {inBar.x - size.width * 0.5f, inBar.y - size.height * 0.5f};
    state.touching = true;
    isDuring = true;
    hasControl = true;
    state.ready = false;
}

void CPanningView::TouchesMoved(const UITouchList& touches, const UIEvent&)
{
    Shared& state = shared();
    if (state.outOfScreen || !hasControl || touches.empty())
        return;
    float d = dragDistance(*touches.front());
    if (d > 0.0f)
    {
        // Towards the screen's inside the pull is damped so that it never reaches the bar's height.
        const float h = GetBounds().size.height;
        // For a 44-point bar a pull of 44 points shows as 22.
        d = h * (1.0f - h / (d + h));
    }
    state.displacement = d;
}

void CPanningView::TouchesEnded(const UITouchList& touches, const UIEvent&)
{
    Shared& state = shared();
    if (state.outOfScreen)
    {
        showPanningView();
        return;
    }
    if (!hasControl || touches.empty())
        return;
    const float d = dragDistance(*touches.front());
    // The undamped distance decides, and strictly: a 44-point bar leaves at -23 points but springs
    // back at -22. The displacement stays as the last move left it, so update carries on from
    // there.
    if (d < -0.5f * GetBounds().size.height)
    {
        state.outOfScreen = true;
        state.target = kPanningHiddenTarget;
        onOutOfScreen();
    }
    else
        state.target = 0.0f;
    state.touching = false;
    hasControl = false;
}

void CPanningView::TouchesCancelled(const UITouchList&, const UIEvent&)
{
    // The target is still 0 here unless the bars were sent off, and isDuring stays set, so update
    // springs the bar back.
    shared().touching = false;
    hasControl = false;
}

UIView* CPanningView::HitTest(const UIPoint& point, const UIEvent*)
{
    const Shared& state = shared();
    if (IsHidden() || !IsUserInteractionEnabled() || state.outOfScreen || point.y < 0.0f || point.y >= GetBounds().size.height)
        return nullptr;
    // While the bars move the bar itself takes the touch: its buttons do not react.
    if (!state.ready)
        return this;
    for (const std::shared_ptr<UIView>& child : GetSubviews())
    {
        if (child->IsHidden() || !child->IsUserInteractionEnabled())
            continue;
        const UIRect frame = child->GetFrame();
        if (point.x >= frame.origin.x && point.x < frame.origin.x + frame.size.width && point.y >= frame.origin.y &&
            point.y < frame.origin.y + frame.size.height)
            return child.get();
    }
    return this;
}

void CPanningView::layoutButtonsInBar(bool movedOff, bool animate)
{
    std::vector<UIView*> buttons;
    for (const std::shared_ptr<UIView>& child : GetSubviews())
        if (!child->IsHidden())
            buttons.push_back(child.get());
    const int n = static_cast<int>(buttons.size());
    const int j = movedOff ? 1 : 0;
    const int k = n - j;
    const double width = GetBounds().size.width;
    // 50-point buttons with 5-point margins at both ends and equal gaps. One counted button has
    // no gap to share: it goes to the left margin, and a moved-off button a whole bar width left.
    double c = width;
    // A 320-point bar with five counted buttons gets a step of 65, so they start at 5, 70, 135,
    // 200 and 265 and the last ends at 315.
    if (k >= 2)
        c = (width - 10.0 - kPanningButtonWidth * k) / (k - 1) + kPanningButtonWidth;
    std::vector<UIRect> frames;
    // With the first button moved off, i - j is -1 for it, which puts it one step left of the
    // margin, while the second takes the margin.
    for (int i = 0; i < n; ++i)
        frames.push_back(UIRect::Make(static_cast<float>(c * (i - j) + kPanningMargin), 0.0f, kPanningButtonWidth, kPanningButtonHeight));
    auto apply = [buttons, frames] {
        for (size_t i = 0; i < buttons.size(); ++i)
            buttons[i]->SetFrame(frames[i]);
    };
    if (animate)
        UIAnimateWithDuration(0.5, apply);
    else
        apply();
}

void CUpperBarView::layoutSubviews()
{
    CPanningView::layoutSubviews();
    CSaveData& save = CSaveData::sharedInstance();
    const int camera = save.getSaveDataIntForKey(kPanningCameraPreferenceKey);
    const bool hasSequenceCamera = PanningStageHasSequenceCamera(save.getSaveDataStringForKey(kPanningStageNameKey));
    // Without a sequence camera the saved setting has no influence: the first visible button is
    // moved off in either case.
    layoutButtons(hasSequenceCamera ? camera : 1, hasSequenceCamera, false);
}

void CUpperBarView::layoutButtons(int cameraSetting, bool hasSequenceCamera, bool animate)
{
    layoutButtonsInBar(!hasSequenceCamera || cameraSetting == 0, animate);
}

void CLowerBarView::layoutSubviews()
{
    CPanningView::layoutSubviews();
    layoutButtons(false);
}

void CLowerBarView::layoutButtons(bool animate) { layoutButtonsInBar(false, animate); }
