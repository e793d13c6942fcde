#pragma once
// Interface of the kit's window and its overlay (Platform/UI): a window is the top of a view tree
// the size of the screen; its root view controller's view fills it. Compose draws the tree with
// Cairo into an RGBA overlay image (straight bytes R, G, B, A per pixel, rows top first, alpha
// premultiplied, as a GL texture upload with blending ONE, ONE_MINUS_SRC_ALPHA expects) that the
// engine view shows over the frame. Compose redraws only when something changed since the last
// compose (a view's drawing state, the hierarchy, a tick that changed content) and says so, so the
// caller uploads the texture only then.

#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

class UIWindow : public UIView
{
public:
    explicit UIWindow(const UIRect& frame);
    ~UIWindow() override;

    const std::shared_ptr<UIViewController>& GetRootViewController() const { return m_RootController; }
    // Puts the controller's view in the window, filling it (the former root view leaves).
    void SetRootViewController(std::shared_ptr<UIViewController> controller);
    void MakeKeyAndVisible();
    bool IsKeyWindow() const { return s_KeyWindow == this; }
    static UIWindow* GetKeyWindow() { return s_KeyWindow; }

    struct Overlay
    {
        int width = 0;  // pixels: the window's bounds times the scale, rounded
        int height = 0;
        const uint8_t* rgba = nullptr; // width * height * 4 bytes
        bool changed = false;          // true when rgba differs from the last compose
    };
    // Lays out, redraws when needed, and gives the pixels; scale is pixels per point.
    Overlay Compose(float scale);
    // Advances the tree's time-driven content (the indicator's spin); marks a change when one changed.
    void Advance(double seconds);
    void MarkChanged() { m_Changed = true; }

    // Touch delivery (Touches.cpp). A finger's change, in window points: a began touch is hit
    // tested and stays with its view; the gesture recognisers of that view and its ancestors see
    // it first, then the view (unless a recogniser that cancels touches has recognised). A moved,
    // ended or cancelled touch of a finger that is not down is ignored.
    void SendTouch(int identity, UITouchPhase phase, const UIPoint& location);
    // A shake of the device: the shake recognisers of the window's tree recognise.
    void SendShake();
    // The touch clock: seconds, advanced by Advance (and by the input feed between the steps of a
    // gesture); recognisers that wait (double tap, long press) look at it.
    double GetTouchClock() const { return m_TouchClock; }
    void AdvanceTouchClock(double seconds);
    int GetActiveTouchCount() const { return static_cast<int>(m_Touches.size()); }

private:
    std::shared_ptr<UIViewController> m_RootController;
    std::vector<uint8_t> m_Pixels;
    int m_PixelWidth = 0, m_PixelHeight = 0;
    bool m_Changed = true;
    double m_TouchClock = 0.0;
    std::vector<std::unique_ptr<UITouch>> m_Touches;
    static UIWindow* s_KeyWindow;
};

// The main screen: bounds in points and scale (pixels per point). The shell sets them from the
// player's size at start; by default 320 x 480 points at scale 1.
struct UIScreen
{
    UIRect bounds = UIRect::Make(0, 0, 320, 480);
    float scale = 1.0f;
    bool isPad = false; // the shell's idiom: large-screen layout (the splash's "~ipad" rule)
};
UIScreen& GetMainScreen();
