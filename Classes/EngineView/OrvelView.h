#pragma once
// The engine view: the view whose drawable layer the main display renders into. It tracks its
// size and the content orientation, decides when the main display's rendering surface must be
// recreated (recreateGLESSurfaceIfNeeded), and hands its touches to the engine's touch input.
// Around it the view controllers that host it: OrvelViewControllerBase (rotation callbacks into the
// view), OrvelDefaultViewController (the root controller; its rotation and status-bar answers are
// given at run time, Orientation.h) and OrvelVideoViewController (the full-screen movie's).
//
// Main thread only.

#include <functional>
#include <vector>

#include "Classes/EngineView/Orientation.h"
#include "Classes/Orvel/GLView.h"
#include "Classes/Orvel/RenderingSurface.h"
#include "Platform/UI/ViewController.h"

// The view posts "kOrvelViewWillRotate" and "kOrvelViewDidRotate" (Platform/Foundation's names)
// on the default notification centre with itself as sender.

class OrvelView : public GLView
{
public:
    // The main screen's bounds and scale (DisplayManager's main screen).
    static std::shared_ptr<OrvelView> initFromMainScreen();
    OrvelView(const UIRect& frame, float scale);

    void LayoutSubviews() override;
    void onUpdateSurfaceSize(UISize size);
    void willRotateTo(int orientation);
    void didRotate();
    int contentOrientation() const { return m_CurOrientation; }
    void recreateGLESSurfaceIfNeeded();
    void recreateGLESSurface();
    // Touches go to the engine's touch input (the window's pointer is fed by the window feed).
    void touchesBegan() {}
    void touchesMoved() {}
    void touchesEnded() {}
    void touchesCancelled() {}

    UISize surfaceSize() const { return m_SurfaceSize; }
    bool recreateViewPending() const { return m_RecreateView; }
    // How many times the main display's surface was recreated through this view.
    int surfaceRecreations() const { return m_SurfaceRecreations; }

private:
    UISize m_SurfaceSize;
    int m_CurOrientation = kOrientationPortrait;
    bool m_RecreateView = false;
    int m_SurfaceRecreations = 0;
};

class OrvelViewControllerBase : public UIViewController
{
public:
    explicit OrvelViewControllerBase(ViewControllerClass* controllerClass);
    void assignOrvelView(OrvelView* view) { m_OrvelView = view; }
    OrvelView* orvelView() const { return m_OrvelView; }
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
    ViewControllerClass* controllerClass() const { return m_Class; }

private:
    ViewControllerClass* m_Class = nullptr;
    OrvelView* m_OrvelView = nullptr;
};

// The root controller's class, extended at run time (AddOrientationAndStatusBarMethods); a
// controller takes the class's answers when it is made.
ViewControllerClass& OrvelDefaultViewControllerClass();
class OrvelDefaultViewController : public OrvelViewControllerBase
{
public:
    OrvelDefaultViewController() : OrvelViewControllerBase(&OrvelDefaultViewControllerClass()) {}
};

ViewControllerClass& OrvelVideoViewControllerClass();
class OrvelVideoViewController : public OrvelViewControllerBase
{
public:
    OrvelVideoViewController() : OrvelViewControllerBase(&OrvelVideoViewControllerClass()) {}
    // Gives the class its default orientation answers, once.
    static void Initialize();
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int fromOrientation) override;
    // The movie is gone: the engine resumes.
    void viewDidDisappear();
};

// Rotates the view to the target orientation: its transform becomes the orientation's, its bounds
// follow (a quarter turn swaps width and height).
void OrientView(UIViewController* controller, UIView* view, int target);
// Asks the platform to re-check the interface orientation (nothing rotates a headless surface; the
// screen manager's orientation follows the request at once).
void AttemptRotationToDeviceOrientation();

// The screen-state accessors of the shell.
void OrvelGetRequestedRenderingSize(unsigned* outWidth, unsigned* outHeight);
void OrvelGetSystemSurfaceSize(unsigned* outWidth, unsigned* outHeight);
void OrvelSetScreenSizeAndOrientation(unsigned width, unsigned height, int orientation);
void OrvelSetRenderingResolution(unsigned width, unsigned height);
bool OrvelUse32BitDisplayBuffer();
bool OrvelUse24BitDepthBuffer();
bool OrvelUseAnimatedAutorotation();
int OrvelGetTargetResolution();
int OrvelGetAccelerometerFrequency();
// The current quality level's anti-aliasing, clamped to 0..4 (0 without quality settings).
int OrvelGetAntiAliasing();
void OrvelFinishRendering();

// The delegate's engine view (set by the application delegate).
void SetMainOrvelView(OrvelView* view);
OrvelView* GetMainOrvelView();
