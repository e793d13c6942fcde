/*
 * Keeps a DisplayConnection for each OrvelScreen, builds its view and GL surface on demand,
 * presents the frames and reports the screen list to an observer or to the scripts. Queries about
 * a display go through EnsureDisplaySurface, which creates what is still missing. A resolution
 * request for a display other than the main one is only recorded, and present applies it once the
 * frame is out. The main screen size is read when the manager is constructed and the view factory
 * when the main view is made, so both have to be set earlier. Connections hold raw pointers to
 * screens the manager owns.
 */
#include "Classes/Orvel/DisplayManager.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <utility>

#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
DisplayManager* s_Instance = nullptr;
UISize s_MainScreenSize {640.0f, 480.0f};
std::function<std::shared_ptr<GLView>()> s_MainViewFactory;
std::function<void(const std::vector<OrvelScreen*>&)> s_DisplayListObserver;

bool PlayerUses32BitColor()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings == nullptr || settings->m_Use32BitDisplayBuffer;
}

bool PlayerUses24BitDepth()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings == nullptr || settings->m_Use24BitDepthBuffer;
}
} // namespace

void SetMainScreenSize(UISize size) { s_MainScreenSize = size; }
UISize GetMainScreenSize() { return s_MainScreenSize; }
void SetMainViewFactory(std::function<std::shared_ptr<GLView>()> factory) { s_MainViewFactory = std::move(factory); }
void SetDisplayListObserver(std::function<void(const std::vector<OrvelScreen*>&)> observer)
{
    s_DisplayListObserver = std::move(observer);
}

// Points are rounded before the scale is applied: a width of 640.4 at scale 2 gives 1280 pixels,
// not 1280.8.
DisplayConnection::DisplayConnection(OrvelScreen* screenOfConnection) : screen(screenOfConnection)
{
    // The screen's current mode is its preferred one: its bounds at its scale.
    screenSize[0] = std::round(screen->bounds.width) * screen->scale;
    screenSize[1] = std::round(screen->bounds.height) * screen->scale;
}

// The view can be shared with the factory's owner and outlive this object, so its layer pointer is
// cleared; an owned context has just been deleted by DestroyAllRenderingSurface.
DisplayConnection::~DisplayConnection()
{
    DestroyAllRenderingSurface(surface);
    if (view != nullptr)
        view->SetLayer(nullptr);
}

void DisplayConnection::UpdateScreenSize()
{
    // A drawable that exists has the screen's pixel size (the resolution the screen manager set):
    // a rotated view's bounds do not resize a headless surface.
    if (surface.layer != nullptr && surface.layer->IsCreated())
    {
        screenSize[0] = static_cast<float>(surface.layer->GetWidth());
        screenSize[1] = static_cast<float>(surface.layer->GetHeight());
        return;
    }
    // Before a drawable exists the size comes from the view, or from the screen while there is no
    // view; createContext relies on this for its first size.
    const UISize bounds = view != nullptr ? view->GetBounds().size : screen->bounds;
    screenSize[0] = std::round(bounds.width) * screen->scale;
    screenSize[1] = std::round(bounds.height) * screen->scale;
}

// A second call returns at once, so it does not change the visibility flags either;
// shouldShowWindow does that.
void DisplayConnection::createView(bool useForRendering, bool showRightAway)
{
    if (view != nullptr)
        return;
    if (screen->isMain)
    {
        view = s_MainViewFactory ? s_MainViewFactory() : nullptr;
        // Without the delegate's engine view (a test), a drawable view of the screen's bounds.
        if (view == nullptr)
            view = std::make_shared<GLView>(UIRect::Make(0, 0, screen->bounds.width, screen->bounds.height), true);
    }
    else
    {
        view = std::make_shared<GLView>(UIRect::Make(0, 0, screen->bounds.width, screen->bounds.height), useForRendering);
        view->SetContentScaleFactor(screen->scale);
    }
    if (showRightAway)
    {
        windowVisible = true;
        windowAttached = true;
    }
    UpdateScreenSize();
}

void DisplayConnection::shouldShowWindow(bool show)
{
    windowVisible = show;
    windowAttached = show;
}

// With ownsContext false the teardown leaves the graphics device's surface alive. No framebuffer
// is looked up here: systemFB is still 0 on a fresh surface, which makes the next recreateSurface
// build it.
void DisplayConnection::adoptMainContext(DisplaySurface* context)
{
    surface.layer = context;
    surface.context = context;
    surface.ownsContext = false;
    if (view != nullptr)
        view->SetLayer(context);
    SetCurrentContext(context);
}

// An existing context, adopted or owned, is kept. When creation fails, layer and context stay
// null, ownsContext is false and recreateSurface gives up before building anything.
void DisplayConnection::createContext(DisplaySurface* share)
{
    if (surface.context != nullptr)
        return;
    UpdateScreenSize();
    DisplaySurface* context = CreateContext(share, static_cast<int>(screenSize[0]), static_cast<int>(screenSize[1]));
    surface.layer = context;
    surface.context = context;
    surface.ownsContext = context != nullptr;
    if (view != nullptr)
        view->SetLayer(context);
}

// Compares the parameters with what the surface holds, stores the new values, then rebuilds just
// the groups affected. The order is system, target, depth, engine names: the depth buffer attaches
// to a framebuffer left by the first two steps, and the engine names are copied from all of them.
void DisplayConnection::recreateSurface(const RenderingSurfaceParams& params)
{
    DisplayManager* manager = DisplayManager::Exists() ? &DisplayManager::Instance() : nullptr;
    DisplayConnection* main = manager != nullptr ? manager->mainDisplay() : nullptr;
    createContext(main != nullptr && main != this ? main->surface.context : nullptr);
    if (surface.context == nullptr)
        return;
    UpdateScreenSize();
    const GLESCapabilityFlags& caps = GetGLESCapabilityFlags();
    const unsigned systemW = static_cast<unsigned>(screenSize[0]);
    const unsigned systemH = static_cast<unsigned>(screenSize[1]);
    const bool systemSizeChanged = systemW != surface.systemW || systemH != surface.systemH;
    // A requested side of 0 or less means follow the system size. With a target of 320 on an old
    // system size of 640, a request of -1 counts as changed, and so does 640, while 320 does not.
    auto targetSideChanged = [](int requested, unsigned target, unsigned oldSystem) {
        return requested > 0 ? static_cast<unsigned>(requested) != target : target != oldSystem;
    };
    const bool targetSizeChanged = targetSideChanged(params.renderW, surface.targetW, surface.systemW) ||
                                   targetSideChanged(params.renderH, surface.targetH, surface.systemH);
    // Without multisampling the stored count is 0, so a request for 4 samples must not count as a
    // change on each call.
    const bool msaaChanged = caps.multisample && params.msaaSamples != surface.msaaSamples;
    const bool colorFormatChanged = params.use32bitColor != surface.use32bitColor;
    const bool depthFormatChanged = params.use24bitDepth != surface.use24bitDepth;
    const bool cvCacheChanged = params.useCVTextureCache != surface.useCVTextureCache;
    const bool noSystemFB = surface.systemFB == 0;

    // The comparisons above need the old values, so the surface is overwritten only from here on.
    surface.use32bitColor = params.use32bitColor;
    surface.use24bitDepth = params.use24bitDepth;
    surface.useCVTextureCache = params.useCVTextureCache;
    surface.systemW = systemW;
    surface.systemH = systemH;
    surface.targetW = params.renderW > 0 ? static_cast<unsigned>(params.renderW) : systemW;
    surface.targetH = params.renderH > 0 ? static_cast<unsigned>(params.renderH) : systemH;
    surface.msaaSamples = caps.multisample ? params.msaaSamples : 0;

    const bool systemRecreated = systemSizeChanged || colorFormatChanged || noSystemFB;
    // A change of sample count alone keeps the system framebuffer but replaces the target group
    // and the depth buffer, whose sample counts have to agree.
    const bool targetRecreated = systemSizeChanged || targetSizeChanged || msaaChanged || colorFormatChanged || cvCacheChanged;
    const bool depthRecreated = systemSizeChanged || targetSizeChanged || msaaChanged || depthFormatChanged;
    if (systemRecreated)
        CreateSystemRenderingSurface(surface);
    if (targetRecreated)
        CreateRenderingSurface(surface);
    if (depthRecreated || systemRecreated || targetRecreated)
    {
        // A new system or target framebuffer has no depth attachment yet: the depth buffer follows.
        if (depthRecreated || systemRecreated || targetRecreated)
            CreateSharedDepthbuffer(surface);
        CreateEngineRenderBuffers(surface);
    }
}

void DisplayConnection::present()
{
    if (surface.context == nullptr)
        return;
    DisplayManager* manager = DisplayManager::Exists() ? &DisplayManager::Instance() : nullptr;
    DisplaySurface* mainContext =
        manager != nullptr && manager->mainDisplay() != nullptr ? manager->mainDisplay()->surface.context : surface.context;
    PreparePresentRenderingSurface(surface, mainContext);
    {
        ContextGuard guard(surface.context);
        // The system colour buffer is the presented image: headless, the frame is complete when
        // the GPU has the commands (the window's copy reads it back from there).
        glBindRenderbuffer(GL_RENDERBUFFER, surface.systemColorRB);
        glFlush();
        CheckGLESError(__FILE__, __LINE__);
    }
    ++presentedFrames;
    // The request waits until the frame is flushed, because recreateSurface deletes the buffers
    // that frame was drawn into. Sample count and formats are carried over, so the size is what
    // changes.
    if (needRecreateSurface)
    {
        RenderingSurfaceParams params;
        params.msaaSamples = surface.msaaSamples;
        params.renderW = static_cast<int>(requestedRenderingSize[0]);
        params.renderH = static_cast<int>(requestedRenderingSize[1]);
        params.use32bitColor = surface.use32bitColor;
        params.use24bitDepth = surface.use24bitDepth;
        params.useCVTextureCache = surface.cvTextureCache != nullptr;
        recreateSurface(params);
        needRecreateSurface = false;
        // The size in effect replaces the request: -1 by -1 on a 640 by 480 system reads 640 by
        // 480 afterwards.
        requestedRenderingSize[0] = static_cast<float>(surface.targetW);
        requestedRenderingSize[1] = static_cast<float>(surface.targetH);
    }
}

void DisplayConnection::requestRenderingResolution(float width, float height)
{
    requestedRenderingSize[0] = width;
    requestedRenderingSize[1] = height;
    needRecreateSurface = true;
}

// Screens sit behind unique_ptr, so the raw pointers given to the connections stay valid while the
// vector grows. A count of 0 or less becomes 1, which keeps front() below valid; a count of 3
// gives indexes 0 to 2 with 0 as main.
DisplayManager::DisplayManager(int displayCount)
{
    const int count = displayCount < 1 ? 1 : displayCount;
    for (int i = 0; i < count; ++i)
    {
        auto screen = std::make_unique<OrvelScreen>();
        screen->index = i;
        screen->bounds = s_MainScreenSize;
        screen->isMain = i == 0;
        m_Screens.push_back(std::move(screen));
    }
    for (const std::unique_ptr<OrvelScreen>& screen : m_Screens)
        registerScreen(screen.get());
    m_MainDisplay = display(m_Screens.front().get());
}

// Instance also creates the manager, with one display, so calling it earlier makes this call
// report an error and leaves displayCount unused.
void DisplayManager::Initialize(int displayCount)
{
    if (s_Instance != nullptr)
    {
        ORVEL_ERROR("[DisplayManager Initialize] called after creating handler");
        return;
    }
    s_Instance = new DisplayManager(displayCount);
}

DisplayManager& DisplayManager::Instance()
{
    if (s_Instance == nullptr)
        s_Instance = new DisplayManager(1);
    return *s_Instance;
}

bool DisplayManager::Exists() { return s_Instance != nullptr; }

void DisplayManager::Destroy()
{
    // The other displays first: their contexts go before the main one's surface is forgotten.
    if (s_Instance == nullptr)
        return;
    DisplayManager* instance = s_Instance;
    // Index 0 is the main display, so going backwards resets it last. s_Instance is still set
    // meanwhile, and the emptied slots are why display tests for null.
    for (auto it = instance->m_Displays.rbegin(); it != instance->m_Displays.rend(); ++it)
        it->reset();
    s_Instance = nullptr;
    delete instance;
}

void DisplayManager::registerScreen(OrvelScreen* screen) { m_Displays.push_back(std::make_unique<DisplayConnection>(screen)); }

DisplayConnection* DisplayManager::display(const OrvelScreen* screen) const
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Displays)
        if (connection != nullptr && connection->screen == screen)
            return connection.get();
    return nullptr;
}

DisplayConnection* DisplayManager::displayAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_Displays.size()) ? m_Displays[static_cast<size_t>(index)].get() : nullptr;
}

void DisplayManager::presentAll()
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Displays)
        connection->present();
}

void DisplayManager::presentAllButMain()
{
    for (const std::unique_ptr<DisplayConnection>& connection : m_Displays)
        if (connection.get() != m_MainDisplay)
            connection->present();
}

OrvelScreen* DisplayManager::screenDidConnect(UISize bounds)
{
    auto screen = std::make_unique<OrvelScreen>();
    screen->index = static_cast<int>(m_Screens.size());
    screen->bounds = bounds;
    OrvelScreen* added = screen.get();
    m_Screens.push_back(std::move(screen));
    // The connection must exist before the list is sent, as a screen without one is not reported
    // as available.
    registerScreen(added);
    updateDisplayListInOrvel();
    return added;
}

// Removes the connection before the screen it points to. The main display is skipped in both
// loops, so m_MainDisplay stays valid. An unknown pointer is only compared, not read, and the list
// is still sent again.
void DisplayManager::screenDidDisconnect(OrvelScreen* screen)
{
    for (auto it = m_Displays.begin(); it != m_Displays.end(); ++it)
    {
        if ((*it)->screen != screen || it->get() == m_MainDisplay)
            continue;
        if ((*it)->surface.systemFB != 0)
            DetachCamerasFromBuffers((*it)->surface.engineColorBuffer, (*it)->surface.engineDepthBuffer);
        m_Displays.erase(it);
        break;
    }
    for (auto it = m_Screens.begin(); it != m_Screens.end(); ++it)
        if (it->get() == screen && !screen->isMain)
        {
            m_Screens.erase(it);
            break;
        }
    updateDisplayListInOrvel();
}

void DisplayManager::updateDisplayListInOrvel() { UpdateDisplayListInScripts(); }

bool IsDisplayAvailable(const OrvelScreen* screen)
{
    // Exists comes first because Instance would create a manager just to answer.
    return DisplayManager::Exists() && DisplayManager::Instance().displayAvailable(screen);
}

void EnsureDisplaySurface(DisplayConnection& connection)
{
    if (connection.view == nullptr)
        connection.createView(true);
    if (connection.surface.systemFB != 0)
        return;
    RenderingSurfaceParams params;
    params.msaaSamples = 0;
    // Both sides at -1 make the target follow the system size, so with no multisampling the engine
    // draws straight into the system framebuffer.
    params.renderW = params.renderH = -1;
    params.use32bitColor = PlayerUses32BitColor();
    params.use24bitDepth = PlayerUses24BitDepth();
    params.useCVTextureCache = false;
    connection.recreateSurface(params);
    // Building another display must not leave the engine drawing elsewhere, so the main display's
    // context and back buffer are set again.
    if (DisplayConnection* main = DisplayManager::Instance().mainDisplay())
    {
        SetCurrentContext(main->surface.context);
        SetRenderingSurfaceAsBackBuffer(main->surface);
    }
}

// Reports the system size, not the rendering resolution. The outputs are left untouched for an
// unknown screen, so callers should preset them.
void GetDisplayExtent(OrvelScreen* screen, int* outWidth, int* outHeight)
{
    DisplayConnection* connection = DisplayManager::Exists() ? DisplayManager::Instance().display(screen) : nullptr;
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(*connection);
    if (outWidth != nullptr)
        *outWidth = static_cast<int>(connection->surface.systemW);
    if (outHeight != nullptr)
        *outHeight = static_cast<int>(connection->surface.systemH);
}

// The names hold only until the next recreateSurface of this display. The colour name is a texture
// or a renderbuffer, depending on which framebuffer CreateEngineRenderBuffers chose.
void GetDisplayRenderingBuffers(OrvelScreen* screen, unsigned* outColorBuffer, unsigned* outDepthBuffer)
{
    DisplayConnection* connection = DisplayManager::Exists() ? DisplayManager::Instance().display(screen) : nullptr;
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(*connection);
    if (outColorBuffer != nullptr)
        *outColorBuffer = connection->surface.engineColorBuffer;
    if (outDepthBuffer != nullptr)
        *outDepthBuffer = connection->surface.engineDepthBuffer;
}

// The main display's size goes through the screen manager; another display stores the request and
// its next present applies it.
void SetDisplayRenderingResolution(OrvelScreen* screen, int width, int height)
{
    DisplayConnection* connection = DisplayManager::Exists() ? DisplayManager::Instance().display(screen) : nullptr;
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(*connection);
    if (connection == DisplayManager::Instance().mainDisplay())
        OrvelRequestMainDisplayResolution(static_cast<unsigned>(width), static_cast<unsigned>(height));
    else
        connection->requestRenderingResolution(static_cast<float>(width), static_cast<float>(height));
}

int ActivateDisplay(OrvelScreen*, int, int, int) { return 0; }
void* GetDisplayRenderSurface(OrvelScreen*) { return nullptr; }

void OrvelRequestMainDisplayResolution(unsigned width, unsigned height)
{
    PrintToConsole("Requesting Resolution: %ux%u\n", width, height);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(static_cast<int>(width), static_cast<int>(height), 1, -1);
}

void DetachCamerasFromBuffers(unsigned /*colorBuffer*/, unsigned /*depthBuffer*/)
{
    // The GPU finishes with the buffers before they go. A display's buffers are GL names that no
    // camera is handed here (cameras render into render textures or the back buffer), so no
    // camera has one of them as its target to let go of.
    glFinish();
}

void UpdateDisplayListInScripts()
{
    std::vector<OrvelScreen*> available;
    if (DisplayManager::Exists())
        for (const std::unique_ptr<OrvelScreen>& screen : DisplayManager::Instance().screens())
            if (IsDisplayAvailable(screen.get()))
                available.push_back(screen.get());
    // An observer takes the place of the managed call and gets the list even when it is empty.
    if (s_DisplayListObserver)
    {
        s_DisplayListObserver(available);
        return;
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr)
        return;
    const CommonScriptingClasses& classes = manager->GetCommonClasses();
    if (classes.intPtr == nullptr || classes.recreateDisplayList == nullptr)
        return;
    ScriptingArrayPtr array = ScriptingArrayNew(classes.intPtr, static_cast<int>(available.size()));
    if (array == nullptr)
        return;
    // Each element is the address of an OrvelScreen owned by the manager, so an array handed out
    // earlier is stale once a screen is erased.
    for (size_t i = 0; i < available.size(); ++i)
        *static_cast<void**>(ScriptingArrayElementAddress(array, static_cast<int>(i), sizeof(void*))) = available[i];
    ScriptingInvocation recreate(classes.recreateDisplayList);
    recreate.arguments.AddArray(array);
    recreate.Invoke();
    // The scripts hear of the new list (Display.onDisplaysUpdated) in the player loop's next
    // pass, once however often the list changed before it.
    RequestDisplaysUpdatedCallback();
}
