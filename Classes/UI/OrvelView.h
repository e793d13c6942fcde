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

#include "Classes/Orvel/GLView.h"
#include "Classes/Orvel/RenderingSurface.h"
#include "Classes/UI/Orientation.h"

// Notifications the view posts (through the observer SetViewNotificationObserver installs).
inline constexpr const char* kOrvelViewWillRotate = "kOrvelViewWillRotate";
inline constexpr const char* kOrvelViewDidRotate = "kOrvelViewDidRotate";

class OrvelView : public GLView
{
public:
    // The main screen's bounds and scale (DisplayManager's main screen).
    static OrvelView* initFromMainScreen();
    explicit OrvelView(ViewSize frame, float scale = 1.0f);

    void LayoutSubviews() override;
    void onUpdateSurfaceSize(ViewSize size);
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

    ViewSize surfaceSize() const { return m_SurfaceSize; }
    bool recreateViewPending() const { return m_RecreateView; }
    // How many times the main display's surface was recreated through this view.
    int surfaceRecreations() const { return m_SurfaceRecreations; }

private:
    ViewSize m_SurfaceSize;
    int m_CurOrientation = kOrientationPortrait;
    bool m_RecreateView = false;
    int m_SurfaceRecreations = 0;
};

class OrvelViewControllerBase
{
public:
    explicit OrvelViewControllerBase(ViewControllerClass* controllerClass) : m_Class(controllerClass) {}
    virtual ~OrvelViewControllerBase() = default;
    void assignOrvelView(OrvelView* view) { m_OrvelView = view; }
    OrvelView* orvelView() const { return m_OrvelView; }
    GLView* view = nullptr;
    bool wantsFullScreenLayout = false;
    // The interface orientation the controller shows (1..4).
    int interfaceOrientation = kOrientationPortrait;
    virtual void willRotateToInterfaceOrientation(int orientation);
    virtual void didRotateFromInterfaceOrientation(int fromOrientation);
    // The class's run-time answers (the platform's default when the class has none: all
    // orientations but upside down, rotating).
    int supportedInterfaceOrientations() const;
    bool shouldAutorotate() const;
    bool prefersStatusBarHidden() const;
    int preferredStatusBarStyle() const;
    ViewControllerClass* controllerClass() const { return m_Class; }

private:
    ViewControllerClass* m_Class = nullptr;
    OrvelView* m_OrvelView = nullptr;
};

// The root controller's class, extended at run time (AddOrientationAndStatusBarMethods).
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
    void willRotateToInterfaceOrientation(int orientation) override;
    void didRotateFromInterfaceOrientation(int fromOrientation) override;
    // The movie is gone: the engine resumes.
    void viewDidDisappear();
};

// Rotates the view to the target orientation: its transform becomes the orientation's, its bounds
// follow (a quarter turn swaps width and height).
void OrientView(OrvelViewControllerBase* controller, GLView* view, int target);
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

// The engine view's notifications and the delegate's view (set by the application delegate).
void SetViewNotificationObserver(std::function<void(const char* name, OrvelView* view)> observer);
void SetMainOrvelView(OrvelView* view);
OrvelView* GetMainOrvelView();
