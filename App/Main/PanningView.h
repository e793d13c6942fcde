#pragma once
// Interface of the main screen's sliding tool bars (App/Main): the bar along the top edge
// (CUpperBarView) and the one along the bottom edge (CLowerBarView), both CPanningView. A finger
// drags a bar away from its edge; released past half its height both bars slide off, else the bar
// springs back. The bars move one step per call of update (the main screen's 0.02 s timer) with an
// exponential approach, and take no touches for their buttons while they move.
//
// How to use:
//   auto upper = std::make_shared<CUpperBarView>(frame);  auto lower = std::make_shared<CLowerBarView>(frame);
//   upper->opposite = lower.get(); lower->opposite = upper.get();
//   upper->delegate = lower->delegate = &mainScreen;      // a CPanningViewDelegate, not retained
//   add them to the main view; its layout calls layoutSubviews (rest centres, button layout);
//   every 0.02 s: upper->update(); lower->update();
//   upper->showPanningView() / hidePanningView() bring both back or send them off.
// The top bar's layout reads the saved "camera_preference" and whether the saved stage has a
// sequence camera, through SetPanningStageHasSequenceCamera's look-up (none by default).

#include <functional>
#include <string>

#include "Platform/UI/View.h"

class CPanningViewDelegate
{
public:
    virtual ~CPanningViewDelegate() = default;
    virtual void panningViewOutOfScreen() = 0;
    virtual void panningViewInOfScreen() = 0;
    virtual int orientation() = 0;
};

class CPanningView : public UIView
{
public:
    explicit CPanningView(const UIRect& frame = {});

    UIPoint offset;
    UIPoint defaultPortraitCenter;
    UIPoint defaultLandscapeCenter;
    UIPoint defaultCenter;
    bool hasControl = false;
    bool isDuring = false;
    bool isRotate = false;
    CPanningViewDelegate* delegate = nullptr; // not retained
    CPanningView* opposite = nullptr;         // not retained

    // True for the bottom bar (it hides downwards).
    virtual bool isNegative() const { return false; }

    void LayoutSubviews() override { layoutSubviews(); }
    virtual void layoutSubviews();
    void setDefaultCenterFromDeviceOrientation(int orientation);
    void willRotate(int orientation);
    void didRotate();
    void update();
    void hidePanningView();
    void showPanningView();
    static bool isOutOfScreen();
    void onOutOfScreen();
    void onInOfScreen();
    int orientation();
    static float lerpf(float a, float b, float t);
    void setTimeoutCount(int count);
    static bool isTimeout();
    static bool isReset();
    static void updateFlags();
    static void resetFrameCount() {}
    static void updateFrameCount() {}

    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    UIView* HitTest(const UIPoint& point, const UIEvent* event) override;

    // The state all bars share (so that both move as one).
    struct Shared
    {
        bool ready = false;
        bool touching = false;
        bool outOfScreen = false;
        float displacement = 0.0f;
        float target = 0.0f;
        int timeoutCount = 0;
        int timeout = 0;
        int reset = 0;
    };
    static Shared& shared();
    // Back to the state at start (for a new main screen and tests).
    static void resetShared();

    // Button layout: the visible direct subviews, in order, spread over the width (see the .cpp).
    // movedOff: the first button goes left of the bar. Frames change in a 0.5 s view animation
    // when animate is true.
    void layoutButtonsInBar(bool movedOff, bool animate);

protected:
    // The drag's distance from rest for a touch, positive towards the screen's inside.
    float dragDistance(const UITouch& touch) const;
    float sign() const { return isNegative() ? -1.0f : 1.0f; }
    int m_TimeoutCount = 0;
};

class CUpperBarView : public CPanningView
{
public:
    using CPanningView::CPanningView;
    void layoutSubviews() override;
    void layoutButtons(int cameraSetting, bool hasSequenceCamera, bool animate);
};

class CLowerBarView : public CPanningView
{
public:
    using CPanningView::CPanningView;
    bool isNegative() const override { return true; }
    void layoutSubviews() override;
    void layoutButtons(bool animate);
};

// Whether the stage of that name has a sequence camera (the stage catalogue's "HasSequenceCamera").
// The main screen connects the catalogue; until then no stage has one.
using PanningStageSequenceCameraLookup = std::function<bool(const std::string& stageName)>;
void SetPanningStageHasSequenceCamera(PanningStageSequenceCameraLookup lookup);
bool PanningStageHasSequenceCamera(const std::string& stageName);

inline constexpr char kPanningCameraPreferenceKey[] = "camera_preference";
inline constexpr char kPanningStageNameKey[] = "Stage Name";
