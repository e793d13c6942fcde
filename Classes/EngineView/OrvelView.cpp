/*
 * Keeps the engine's main view, its drawing surface and the screen's size and orientation in step.
 * On a rotation the controller first tells the view the new orientation; afterwards it lays the
 * view out, which marks the surface for recreation when the size changed, and didRotate then
 * rebuilds it and runs a frame. Outside rotations, recreateGLESSurfaceIfNeeded compares the main
 * display's surface with the current settings. The free functions supply those settings, with
 * defaults for when the manager behind them does not exist yet.
 */
#include "Classes/EngineView/OrvelView.h"

#include <cmath>
#include <utility>

#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
// Not owned: it has to be replaced or set to null before the view is destroyed, since the video
// controller and the surface size query go through it.
OrvelView* s_MainOrvelView = nullptr;
bool s_VideoControllerInitialized = false;

void PostViewNotification(const char* name, OrvelView* view) { NotificationCenter::GetDefault().Post(name, view); }

// Null without a display manager or a main display, so callers have to test it.
DisplayConnection* MainDisplay() { return DisplayManager::Exists() ? DisplayManager::Instance().mainDisplay() : nullptr; }

// The orientation travels as the pointer's value; a receiver converts it back and must not read
// through it.
void* OrientationArgument(int orientation) { return reinterpret_cast<void*>(static_cast<intptr_t>(orientation)); }
} // namespace

void SetMainOrvelView(OrvelView* view) { s_MainOrvelView = view; }
OrvelView* GetMainOrvelView() { return s_MainOrvelView; }

std::shared_ptr<OrvelView> OrvelView::initFromMainScreen()
{
    const UISize size = GetMainScreenSize();
    // At scale 1 the view's units and its pixels are the same.
    return std::make_shared<OrvelView>(UIRect::Make(0, 0, size.width, size.height), 1.0f);
}

// The scale is set before onUpdateSurfaceSize, which multiplies by it. That call also records the
// size, so a first layout with the same bounds asks for no new surface.
OrvelView::OrvelView(const UIRect& frame, float scale) : GLView(frame, true)
{
    SetMultipleTouchEnabled(true);
    SetExclusiveTouch(true);
    SetContentScaleFactor(scale);
    onUpdateSurfaceSize(frame.size);
}

// Takes the size in view units and reports whole pixels, the fraction cut off: a width of 80.5 at
// scale 1 is reported as 80.
void OrvelView::onUpdateSurfaceSize(UISize size)
{
    m_SurfaceSize = size;
    const float scale = GetContentScaleFactor();
    OrvelSetScreenSizeAndOrientation(static_cast<unsigned>(size.width * scale), static_cast<unsigned>(size.height * scale),
                                     m_CurOrientation);
}

void OrvelView::LayoutSubviews()
{
    // The comparison has to come before onUpdateSurfaceSize, which overwrites the recorded size.
    // The surface is not rebuilt here but in didRotate or recreateGLESSurfaceIfNeeded.
    const UISize bounds = GetBounds().size;
    if (m_SurfaceSize.width != bounds.width || m_SurfaceSize.height != bounds.height)
        m_RecreateView = true;
    onUpdateSurfaceSize(bounds);
}

void OrvelView::willRotateTo(int orientation)
{
    // Just recorded here; the screen hears of it with the next onUpdateSurfaceSize, which the
    // layout after the rotation brings.
    m_CurOrientation = orientation;
    RenderPluginMethodWithArg(kSelectorOnOrientationChange, OrientationArgument(orientation));
    PostViewNotification(kOrvelViewWillRotate, this);
}

void OrvelView::didRotate()
{
    // Without a size change the old surface still fits. Otherwise a frame is run on the new one
    // before the observers hear that the rotation is over.
    if (m_RecreateView)
    {
        recreateGLESSurface();
        if (GetShellState().playerLoop != nullptr)
            GetShellState().playerLoop();
    }
    PostViewNotification(kOrvelViewDidRotate, this);
}

void OrvelView::recreateGLESSurfaceIfNeeded()
{
    DisplayConnection* main = MainDisplay();
    if (main == nullptr)
        return;
    const RenderingSurface& surface = main->surface;
    unsigned requestedW = 0, requestedH = 0, systemW = 0, systemH = 0;
    OrvelGetRequestedRenderingSize(&requestedW, &requestedH);
    OrvelGetSystemSurfaceSize(&systemW, &systemH);
    // The sample count is compared when the device can multisample; on one that cannot, the
    // setting and the surface could differ for good and force a new surface at each call.
    const bool changed = OrvelUse32BitDisplayBuffer() != surface.use32bitColor || OrvelUse24BitDepthBuffer() != surface.use24bitDepth ||
                         requestedW != surface.targetW || requestedH != surface.targetH || systemW != surface.systemW ||
                         systemH != surface.systemH ||
                         (GetGLESCapabilityFlags().multisample && OrvelGetAntiAliasing() != surface.msaaSamples) || m_RecreateView;
    if (changed)
        recreateGLESSurface();
}

// Builds the new surface from the current settings, between the plugin's before and after calls.
// Until the graphics are ready and a main display exists, nothing is built.
void OrvelView::recreateGLESSurface()
{
    OrvelShellState& state = GetShellState();
    DisplayConnection* main = MainDisplay();
    if (state.graphicsReady && main != nullptr)
    {
        RenderingSurfaceParams params;
        params.msaaSamples = OrvelGetAntiAliasing();
        unsigned width = 0, height = 0;
        OrvelGetRequestedRenderingSize(&width, &height);
        params.renderW = static_cast<int>(width);
        params.renderH = static_cast<int>(height);
        params.use32bitColor = OrvelUse32BitDisplayBuffer();
        params.use24bitDepth = OrvelUse24BitDepthBuffer();
        params.useCVTextureCache = false;
        // The plugin gets the address of the very parameters used next, so what it changes in them
        // goes into the new surface.
        RenderPluginMethodWithArg(kSelectorOnBeforeMainDisplaySurfaceRecreate, &params);
        main->recreateSurface(params);
        // The back buffer is set again because it has to refer to the surface just built.
        SetRenderingSurfaceAsBackBuffer(main->surface);
        ++m_SurfaceRecreations;
        OrvelSetRenderingResolution(main->surface.targetW, main->surface.targetH);
        RenderPluginMethod(kSelectorOnAfterMainDisplaySurfaceRecreate);
        if (state.started)
        {
            // Once the player has started, a frame is run on the new surface with the flag up. The
            // flag goes down after the device has finished, so both the frame and the wait fall
            // under it.
            state.presentSuppressed = true;
            if (state.playerLoop != nullptr)
                state.playerLoop();
            OrvelFinishRendering();
            state.presentSuppressed = false;
        }
    }
    m_RecreateView = false;
}

// The handlers are taken over here, so the class has to be filled before its controllers are made.
// With no class the controller keeps the kit's answers.
OrvelViewControllerBase::OrvelViewControllerBase(ViewControllerClass* controllerClass) : m_Class(controllerClass)
{
    if (m_Class != nullptr)
        SetOrientationHandlers(m_Class->handlers);
}

void OrvelViewControllerBase::WillRotateToInterfaceOrientation(int orientation, double)
{
    // The switch is shared by all views, not held by this one; DidRotateFromInterfaceOrientation
    // turns it on again, so the two calls belong together.
    UIView::SetAnimationsEnabled(OrvelUseAnimatedAutorotation());
    if (m_OrvelView != nullptr)
        m_OrvelView->willRotateTo(ConvertToEngineOrientation(orientation));
}

void OrvelViewControllerBase::DidRotateFromInterfaceOrientation(int)
{
    // The layout has to precede didRotate: it finds the changed size and sets the mark that
    // didRotate acts on.
    if (IsViewLoaded())
        GetView()->LayoutSubviews();
    if (m_OrvelView != nullptr)
        m_OrvelView->didRotate();
    UIView::SetAnimationsEnabled(true);
}

// Made at the first call with empty handlers and kept for the rest of the process, so callers may
// hold the reference.
ViewControllerClass& OrvelDefaultViewControllerClass()
{
    static ViewControllerClass controllerClass {"OrvelDefaultViewController", {}};
    return controllerClass;
}

ViewControllerClass& OrvelVideoViewControllerClass()
{
    static ViewControllerClass controllerClass {"OrvelVideoViewController", {}};
    return controllerClass;
}

void OrvelVideoViewController::Initialize()
{
    // A repeated call returns at once and so does not overwrite handlers that were changed in the
    // meantime.
    if (s_VideoControllerInitialized)
        return;
    s_VideoControllerInitialized = true;
    AddDefaultOrientationMethods(OrvelVideoViewControllerClass());
}

// This controller has no engine view of its own and reaches the main one through the global, which
// may be null.
void OrvelVideoViewController::WillRotateToInterfaceOrientation(int orientation, double)
{
    if (OrvelView* engineView = GetMainOrvelView())
        engineView->willRotateTo(ConvertToEngineOrientation(orientation));
}

void OrvelVideoViewController::DidRotateFromInterfaceOrientation(int)
{
    if (OrvelView* engineView = GetMainOrvelView())
    {
        // The root view (the engine view) lays out, then hears of the rotation.
        engineView->LayoutSubviews();
        engineView->didRotate();
    }
}

void OrvelVideoViewController::viewDidDisappear()
{
    if (GetShellState().pause != nullptr)
        GetShellState().pause(false);
}

// Turns a view to the target orientation and fits its bounds. An 80 by 60 view without a
// transform, turned from portrait to 3, has a = d = 0 and b and c of size 1, so its bounds become
// 60 by 80.
void OrientView(UIViewController* controller, UIView* view, int target)
{
    if (view == nullptr)
        return;
    const int current = controller != nullptr ? ConvertToEngineOrientation(controller->GetInterfaceOrientation()) : kOrientationPortrait;
    const UIAffineTransform transform = TransformBetweenOrientations(current, target);
    const UISize bounds = view->GetBounds().size;
    // Taken from the old transform, so it has to come before SetTransform. It holds just the turn
    // still to be made: repeating the call with the same target gives identity and leaves the
    // width and height as they are.
    const UIAffineTransform relative = view->GetTransform().Inverted().Concat(transform);
    view->SetTransform(transform);
    // A turn can make the terms negative; a size needs the absolute value.
    const float width = static_cast<float>(std::fabs(bounds.width * relative.a + bounds.height * relative.c));
    const float height = static_cast<float>(std::fabs(bounds.width * relative.b + bounds.height * relative.d));
    view->SetBounds(UIRect::Make(0, 0, width, height));
}

// Empty: a call leaves the orientation as it is.
void AttemptRotationToDeviceOrientation() {}

void OrvelGetRequestedRenderingSize(unsigned* outWidth, unsigned* outHeight)
{
    // The Linux screen applies a requested resolution to the drawing surface itself (the player
    // loop's pending-resolution step), so the rendering size is the surface's.
    OrvelGetSystemSurfaceSize(outWidth, outHeight);
}

void OrvelGetSystemSurfaceSize(unsigned* outWidth, unsigned* outHeight)
{
    unsigned width = 0, height = 0;
    DisplayConnection* main = MainDisplay();
    // The created layer's own size comes first. Before that the main view's size times its scale
    // stands in, and with neither the answer is 0 by 0. A null output is skipped.
    if (main != nullptr && main->surface.layer != nullptr && main->surface.layer->IsCreated())
    {
        width = static_cast<unsigned>(main->surface.layer->GetWidth());
        height = static_cast<unsigned>(main->surface.layer->GetHeight());
    }
    else if (s_MainOrvelView != nullptr)
    {
        width = static_cast<unsigned>(s_MainOrvelView->surfaceSize().width * s_MainOrvelView->GetContentScaleFactor());
        height = static_cast<unsigned>(s_MainOrvelView->surfaceSize().height * s_MainOrvelView->GetContentScaleFactor());
    }
    if (outWidth != nullptr)
        *outWidth = width;
    if (outHeight != nullptr)
        *outHeight = height;
}

void OrvelSetScreenSizeAndOrientation(unsigned width, unsigned height, int orientation)
{
    // The view's size in pixels and the content's orientation, which the screen corrects by the
    // surface's shape; before the view has a size the screen keeps its own.
    ScreenManagerLinux* screen = dynamic_cast<ScreenManagerLinux*>(GetScreenManagerPtr());
    // Auto-rotation (5) is refused as well: the content needs a definite orientation. The cast
    // also gives null for another kind of screen manager.
    if (screen == nullptr || orientation < 1 || orientation > 4)
        return;
    // Width and height are replaced together: 80 by 0 takes both from the screen, so the two never
    // come from different sources.
    const int w = width > 0 && height > 0 ? static_cast<int>(width) : screen->GetWidth();
    const int h = width > 0 && height > 0 ? static_cast<int>(height) : screen->GetHeight();
    screen->SetScreenSizeAndOrientation(w, h, orientation);
}

void OrvelSetRenderingResolution(unsigned, unsigned)
{
    // The render manager's window follows the surface each frame (the player loop's camera pass).
}

// Without player settings the answer is the larger format, here and for the depth buffer.
bool OrvelUse32BitDisplayBuffer()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings == nullptr || settings->m_Use32BitDisplayBuffer;
}

bool OrvelUse24BitDepthBuffer()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings == nullptr || settings->m_Use24BitDepthBuffer;
}

// Without player settings the rotation is not animated, unlike the buffer questions, which default
// to true.
bool OrvelUseAnimatedAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->m_UseOSAutorotation;
}

int OrvelGetTargetResolution()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->m_TargetResolution : 0;
}

int OrvelGetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->m_AccelerometerFrequency : 0;
}

int OrvelGetAntiAliasing()
{
    const QualitySettings* quality = GetQualitySettings();
    // The list is tested before GetCurrent, which needs a level to return.
    if (quality == nullptr || quality->GetQualitySettings().empty())
        return 0;
    const int samples = quality->GetCurrent().antiAliasing;
    // Held to 0 to 4: -1 becomes 0 and 8 becomes 4, while a 3 passes as it is.
    return samples < 0 ? 0 : samples > 4 ? 4 : samples;
}

void OrvelFinishRendering()
{
    // May be called before the graphics device exists; there is then nothing to wait for.
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
}
