#pragma once
// Displays: every screen is a DisplayConnection with its window, view and rendering surface
// (RenderingSurface.h). On Linux the screens are the main screen (the headless drawing surface of
// the graphics device, or the window with --window) and, with --displays N, N - 1 virtual screens
// of the main screen's size, each with a DisplaySurface of its own that is presented every frame
// like an external screen. DisplayManager keeps the connections in the screens' order, follows
// screens connected and disconnected, presents the displays and hands the list to the scripts
// (OrvelEngine.Display.RecreateDisplayList).
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "Classes/Orvel/GLView.h"
#include "Classes/Orvel/RenderingSurface.h"

// A platform screen: its index in the screen list, its size in points and its scale.
struct OrvelScreen
{
    int index = 0;
    UISize bounds;
    float scale = 1.0f;
    bool isMain = false;
};

class DisplayConnection
{
public:
    explicit DisplayConnection(OrvelScreen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Creates the window and the view (for the main screen the application delegate's engine
    // view, through the main view factory); the window is shown when show is true. Nothing when
    // the view exists.
    void createView(bool useForRendering, bool showRightAway);
    void createView(bool useForRendering) { createView(useForRendering, true); }
    void shouldShowWindow(bool show);
    // The surface's layer and context: for the main screen the graphics device's drawing surface
    // (adoptMainContext), for the others a context of their own made here.
    void createContext(DisplaySurface* share);
    void adoptMainContext(DisplaySurface* context);
    // Decides which groups of the surface to recreate for the parameters and recreates them.
    void recreateSurface(const RenderingSurfaceParams& params);
    // Readies the frame and presents it; applies a rendering-resolution request afterwards.
    void present();
    void requestRenderingResolution(float width, float height);

    OrvelScreen* screen = nullptr;
    bool windowVisible = false;
    bool windowAttached = false;
    std::shared_ptr<GLView> view; // for the main screen the delegate's engine view
    float screenSize[2] = {0.0f, 0.0f};
    RenderingSurface surface;
    bool needRecreateSurface = false;
    float requestedRenderingSize[2] = {-1.0f, -1.0f};
    // How many frames this display presented (the virtual screens' only visible effect).
    long presentedFrames = 0;

private:
    void UpdateScreenSize();
};

class DisplayManager
{
public:
    // Creates the instance; a second Initialize is an error (reported, the instance kept).
    static void Initialize(int displayCount = 1);
    static DisplayManager& Instance();
    static bool Exists();
    // Destroys the instance (the process end, or a test).
    static void Destroy();

    DisplayConnection* mainDisplay() const { return m_MainDisplay; }
    int displayCount() const { return static_cast<int>(m_Displays.size()); }
    bool displayAvailable(const OrvelScreen* screen) const { return display(screen) != nullptr; }
    DisplayConnection* display(const OrvelScreen* screen) const;
    DisplayConnection* displayAt(int index) const;
    void presentAll();
    void presentAllButMain();
    // A screen connected or disconnected (a virtual one here).
    OrvelScreen* screenDidConnect(UISize bounds);
    void screenDidDisconnect(OrvelScreen* screen);
    void updateDisplayListInOrvel();

    // The platform's screen list, in order.
    const std::vector<std::unique_ptr<OrvelScreen>>& screens() const { return m_Screens; }

private:
    explicit DisplayManager(int displayCount);
    void registerScreen(OrvelScreen* screen);

    std::vector<std::unique_ptr<OrvelScreen>> m_Screens;
    std::vector<std::unique_ptr<DisplayConnection>> m_Displays;
    DisplayConnection* m_MainDisplay = nullptr;
};

// The main screen's size in points (the drawing surface's, --width x --height) for the screen
// list; set by the shell before DisplayManager::Initialize.
void SetMainScreenSize(UISize size);
UISize GetMainScreenSize();
// The application delegate's engine view for the main screen (initOrvelView).
void SetMainViewFactory(std::function<std::shared_ptr<GLView>()> factory);

// The display function interface of the engine and the script bindings.
bool IsDisplayAvailable(const OrvelScreen* screen);
void GetDisplayExtent(OrvelScreen* screen, int* outWidth, int* outHeight);
void GetDisplayRenderingBuffers(OrvelScreen* screen, unsigned* outColorBuffer, unsigned* outDepthBuffer);
void SetDisplayRenderingResolution(OrvelScreen* screen, int width, int height);
int ActivateDisplay(OrvelScreen* screen, int width, int height, int refreshRate);
void* GetDisplayRenderSurface(OrvelScreen* screen);
void EnsureDisplaySurface(DisplayConnection& connection);
void OrvelRequestMainDisplayResolution(unsigned width, unsigned height);
// Waits for the GPU and lets every camera that renders into the buffers render to the back
// buffer instead.
void DetachCamerasFromBuffers(unsigned colorBuffer, unsigned depthBuffer);
// Hands the available screens to the scripts (a managed array of native pointers).
void UpdateDisplayListInScripts();
// Test seam: what UpdateDisplayListInScripts hands the scripts (null: the managed call).
void SetDisplayListObserver(std::function<void(const std::vector<OrvelScreen*>&)> observer);
