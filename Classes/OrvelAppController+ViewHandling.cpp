// The delegate's view handling: the engine view, the root view and controller, the splash screen
// and the activity indicator over them, and the orientation of the content.

#include "Classes/OrvelAppController.h"

#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/ShellState.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/EngineView/Orientation.h"
#include "Classes/EngineView/OrvelView.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// A view-hierarchy invariant: reported with the method and the source, then the process ends as
// the platform's assertion handler ends it.
void AssertViewHierarchy(bool holds, const char* method, int line, const char* text)
{
    if (holds)
        return;
    PrintToConsole("*** Assertion failure in %s, Classes/OrvelAppController+ViewHandling:%d: %s\n", method, line, text);
    std::abort();
}
} // namespace

std::shared_ptr<OrvelView> OrvelAppController::initOrvelView()
{
    m_OrvelView = OrvelView::initFromMainScreen();
    m_OrvelView->SetContentScaleFactor(GetMainScreen().scale);
    m_OrvelView->SetAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
    SetMainOrvelView(m_OrvelView.get());
    return m_OrvelView;
}

void OrvelAppController::createViewHierarchyImpl()
{
    m_RootView = m_OrvelView;
    m_RootController = std::make_shared<OrvelDefaultViewController>();
}

void OrvelAppController::createViewHierarchy()
{
    AddOrientationAndStatusBarMethods(OrvelDefaultViewControllerClass());
    AssertViewHierarchy(m_OrvelView != nullptr, "-[OrvelAppController(ViewHandling) createViewHierarchy]", 25,
                        "_orvelView should be inited at this point");
    AssertViewHierarchy(m_Window != nullptr, "-[OrvelAppController(ViewHandling) createViewHierarchy]", 26,
                        "_window should be inited at this point");
    createViewHierarchyImpl();
    AssertViewHierarchy(m_RootView != nullptr, "-[OrvelAppController(ViewHandling) createViewHierarchy]", 29,
                        "createViewHierarchyImpl must assign _rootView");
    AssertViewHierarchy(m_RootController != nullptr, "-[OrvelAppController(ViewHandling) createViewHierarchy]", 30,
                        "createViewHierarchyImpl must assign _rootController");
    m_RootView->SetContentScaleFactor(GetMainScreen().scale);
    m_RootView->SetAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
    m_RootController->SetWantsFullScreenLayout(true);
    m_RootController->SetView(m_RootView);
    m_RootController->assignOrvelView(m_OrvelView.get());
    // The window becomes key and visible, without view animations while the hierarchy is built;
    // the splash screen, then the activity indicator over it (style -1: none).
    m_Window->MakeKeyAndVisible();
    m_MainDisplay->shouldShowWindow(true);
    UIView::SetAnimationsEnabled(false);
    if (m_LaunchUI.showSplashScreen != nullptr)
        m_LaunchUI.showSplashScreen(m_Window.get());
    const int style = m_LaunchUI.loadingActivityIndicatorStyle != nullptr ? m_LaunchUI.loadingActivityIndicatorStyle() : -1;
    if (m_LaunchUI.showActivityIndicator != nullptr)
        m_LaunchUI.showActivityIndicator(m_Window.get(), style);
}

void OrvelAppController::releaseViewHierarchy()
{
    if (m_LaunchUI.hideActivityIndicator != nullptr)
        m_LaunchUI.hideActivityIndicator();
    if (m_LaunchUI.hideSplashScreen != nullptr)
        m_LaunchUI.hideSplashScreen();
}

void OrvelAppController::updateOrientationFromController(OrvelViewControllerBase*)
{
    // The content starts in portrait, whatever the controller shows; the requested orientation
    // follows in the frames (repaint).
    RenderPluginMethodWithArg(kSelectorOnOrientationChange, reinterpret_cast<void*>(static_cast<intptr_t>(kOrientationPortrait)));
    orientOrvel(kOrientationPortrait);
}

void OrvelAppController::orientOrvel(int orientation)
{
    if (GetShellState().started)
        OrvelFinishRendering();
    // The keyboard's re-orientation brackets the rotation (no on-screen keyboard here).
    onForcedOrientation(orientation);
}

void OrvelAppController::onForcedOrientation(int orientation)
{
    if (m_OrvelView != nullptr)
        m_OrvelView->willRotateTo(orientation);
    OrientView(m_RootController.get(), m_RootView.get(), orientation);
    if (m_RootView != nullptr)
        m_RootView->LayoutSubviews();
    if (m_OrvelView != nullptr)
        m_OrvelView->didRotate();
}
