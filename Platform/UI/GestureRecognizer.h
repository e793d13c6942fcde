#pragma once
// Interface of the kit's gesture recognisers (Platform/UI): attached to a view
// (UIView::AddGestureRecognizer), fed by the window's touch delivery (UIWindow::SendTouch) with the
// touches that began in that view or its subviews, and timed by the window's touch clock.
//
// How to use:
//   auto tap = std::make_shared<UITapGestureRecognizer>([](UIGestureRecognizer& g) { ... });
//   tap->SetNumberOfTapsRequired(2);
//   view->AddGestureRecognizer(tap);
//   single->RequireGestureRecognizerToFail(tap.get()); // a single tap waits for the double to fail
//
// States: possible → began → changed … → ended (continuous: pan, pinch, rotation, long press) or
// possible → ended (discrete: tap, shake); failed or cancelled otherwise. The action runs on each
// change to began, changed, ended and cancelled. When all touches are up the recogniser goes back
// to possible. A disabled recogniser sees nothing (disabling one that is under way cancels it).
// A recogniser that requires another to fail holds its recognition until that one fails (then it
// recognises) or recognises (then it fails).

#include <functional>
#include <map>
#include <vector>

#include "Platform/UI/View.h"

enum class UIGestureRecognizerState : int
{
    kPossible,
    kBegan,
    kChanged,
    kEnded,
    kCancelled,
    kFailed,
};

class UIGestureRecognizer
{
public:
    using Action = std::function<void(UIGestureRecognizer&)>;
    explicit UIGestureRecognizer(Action action = nullptr) : m_Action(std::move(action)) {}
    virtual ~UIGestureRecognizer();
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    void SetAction(Action action) { m_Action = std::move(action); }
    UIGestureRecognizerState GetState() const { return m_State; }
    UIView* GetView() const { return m_View; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetCancelsTouchesInView() const { return m_CancelsTouchesInView; }
    void SetCancelsTouchesInView(bool on) { m_CancelsTouchesInView = on; }
    void RequireGestureRecognizerToFail(UIGestureRecognizer* other);
    // The centroid of the gesture's touches in the view (the last one of a tap).
    UIPoint LocationInView(const UIView* view) const;
    int NumberOfTouches() const { return static_cast<int>(m_Touches.size()); }
    // The tag a delegate of the window's clients may use to tell recognisers apart.
    int tag = 0;

    // The window's delivery (Touches.cpp).
    virtual void TouchesBegan(const UITouchList& touches, const UIEvent& event);
    virtual void TouchesMoved(const UITouchList& touches, const UIEvent& event);
    virtual void TouchesEnded(const UITouchList& touches, const UIEvent& event);
    virtual void TouchesCancelled(const UITouchList& touches, const UIEvent& event);
    // The touch clock moved to now (recognisers that wait look at it).
    virtual void ClockAdvanced(double now) { (void)now; }
    // A shake (only the shake recogniser answers).
    virtual void Shaken() {}
    // Back to possible (when all touches are up, after an end, failure or cancel).
    virtual void Reset();

    void AttachToView(UIView* view) { m_View = view; }
    bool IsFinished() const
    {
        return m_State == UIGestureRecognizerState::kEnded || m_State == UIGestureRecognizerState::kCancelled ||
               m_State == UIGestureRecognizerState::kFailed;
    }
    void DetachFromView();

protected:
    // Moves to a state and runs the action as the rules above say; a discrete recognition held by
    // RequireGestureRecognizerToFail waits.
    void SetState(UIGestureRecognizerState state);
    void Fail() { SetState(UIGestureRecognizerState::kFailed); }
    // A continuous recognizer's move: a possible gesture begins once past its threshold, a begun
    // one changes.
    void BeginPastThresholdOrChange(bool pastThreshold);
    // A continuous recognizer's end: a begun gesture ends, a possible one fails when it may.
    void EndOrFail(bool mayFail);
    void TrackTouches(const UITouchList& touches, bool add);
    std::vector<UITouch*> m_Touches; // the touches down, in the order they began
    UIPoint m_LastLocation;          // window points

private:
    void OtherFinished(UIGestureRecognizer* other, bool recognized);
    void SendAction();
    Action m_Action;
    UIView* m_View = nullptr;
    UIGestureRecognizerState m_State = UIGestureRecognizerState::kPossible;
    bool m_Enabled = true;
    bool m_CancelsTouchesInView = true;
    bool m_WaitingToRecognize = false;
    std::vector<UIGestureRecognizer*> m_MustFail;  // this waits for these
    std::vector<UIGestureRecognizer*> m_Dependents; // these wait for this
};

// Taps: the number of taps (each a touch that goes up within 10 points of where it went down and
// within 0.5 s), each within 0.35 s of the last; recognised at the last tap's end.
class UITapGestureRecognizer : public UIGestureRecognizer
{
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    void SetNumberOfTapsRequired(int taps) { m_TapsRequired = taps < 1 ? 1 : taps; }
    int GetNumberOfTapsRequired() const { return m_TapsRequired; }
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void ClockAdvanced(double now) override;
    void Reset() override;
    static constexpr double kMaxTapInterval = 0.35;
    static constexpr double kMaxPressDuration = 0.5; // a touch held longer is no tap
    static constexpr float kAllowableMovement = 10.0f;

private:
    int m_TapsRequired = 1;
    int m_Taps = 0;
    double m_LastTime = 0.0;
    UIPoint m_Start;
    bool m_Waiting = false; // between taps
};

// A pan: a touch that moved 10 points begins it; translation and velocity in the view's points.
class UIPanGestureRecognizer : public UIGestureRecognizer
{
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    UIPoint TranslationInView(const UIView* view) const;
    void SetTranslation(const UIPoint& translation, const UIView* view);
    UIPoint VelocityInView(const UIView* view) const;
    UIPoint StartLocation() const { return m_Start; } // window points
    // More fingers than this make it fail (no limit by default).
    void SetMaximumNumberOfTouches(int touches) { m_MaximumTouches = touches < 1 ? 1 : touches; }
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    void Reset() override;

private:
    int m_MaximumTouches = 1 << 20;
    UIPoint m_Start;
    UIPoint m_Velocity;
    double m_LastTime = 0.0;  // the latest move's time
    double m_StepStart = 0.0; // the move before it's time
    UIPoint m_StepMove;       // the centroid's move between the two
};

// Two touches whose distance changes: the scale is the distance over the first distance.
class UIPinchGestureRecognizer : public UIGestureRecognizer
{
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    float GetScale() const { return m_Scale; }
    void SetScale(float scale) { m_Scale = scale; }
    float GetVelocity() const { return m_Velocity; }
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    void Reset() override;

private:
    float m_StartDistance = 0.0f;
    float m_Scale = 1.0f;
    float m_Velocity = 0.0f;
    double m_LastTime = 0.0;
};

// Two touches that turn about each other: the rotation in radians (clockwise on the screen positive).
class UIRotationGestureRecognizer : public UIGestureRecognizer
{
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    float GetRotation() const { return m_Rotation; }
    void SetRotation(float rotation) { m_Rotation = rotation; }
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    void Reset() override;

private:
    double m_StartAngle = 0.0;
    float m_Rotation = 0.0f;
};

// A touch held still (within 10 points) for the minimum duration (0.5 s) begins it; moving
// changes it; lifting ends it. Lifted earlier or moved farther before it began: it fails.
class UILongPressGestureRecognizer : public UIGestureRecognizer
{
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    void SetMinimumPressDuration(double seconds) { m_MinimumDuration = seconds; }
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    void ClockAdvanced(double now) override;
    void Reset() override;

private:
    double m_MinimumDuration = 0.5;
    double m_DownTime = 0.0;
    bool m_Down = false;
    UIPoint m_Start;
};

// A shake of the device (UIWindow::SendShake), recognised by every enabled one in the window.
class UIShakeGestureRecognizer : public UIGestureRecognizer
{
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    void Shaken() override;
};
