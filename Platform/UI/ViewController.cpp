/*
 * Holds a controller's view, creating it on first request, runs rotations between the will and did
 * hooks, and answers orientation and status bar questions from a run-time handler when one is set,
 * else from a default. A subclass that overrides an answer bypasses the handler too, unless it
 * calls the base method. Separately, a mutex-guarded map from name to factory makes the initial
 * controllers.
 */
#include "Platform/UI/ViewController.h"

#include <map>
#include <mutex>

#include "Platform/UI/Window.h"

UIViewController::UIViewController() = default;
UIViewController::~UIViewController() = default;

const std::shared_ptr<UIView>& UIViewController::GetView()
{
    // ViewDidLoad runs after m_View is set, so its override may call GetView without starting
    // another load. An override of LoadView may not do so before setting the view, as it would
    // recurse. A view given earlier through SetView skips both hooks.
    if (m_View == nullptr)
    {
        LoadView();
        // An override of LoadView may leave the view unset; this fallback keeps the returned
        // pointer from being null.
        if (m_View == nullptr)
            m_View = std::make_shared<UIView>(GetMainScreen().bounds);
        ViewDidLoad();
    }
    return m_View;
}

void UIViewController::SetView(std::shared_ptr<UIView> view) { m_View = std::move(view); }

void UIViewController::LoadView() { m_View = std::make_shared<UIView>(GetMainScreen().bounds); }

bool UIViewController::RotateToInterfaceOrientation(int orientation, double duration)
{
    if (orientation < kUIInterfaceOrientationPortrait || orientation > kUIInterfaceOrientationLandscapeLeft ||
        (SupportedInterfaceOrientations() & UIInterfaceOrientationMaskOf(orientation)) == 0)
        return false;
    const int from = m_InterfaceOrientation;
    WillRotateToInterfaceOrientation(orientation, duration);
    m_InterfaceOrientation = orientation;
    DidRotateFromInterfaceOrientation(from);
    return true;
}

unsigned UIViewController::SupportedInterfaceOrientations()
{
    if (m_Handlers.supportedInterfaceOrientations)
        return m_Handlers.supportedInterfaceOrientations(*this);
    return kUIInterfaceOrientationMaskAll & ~kUIInterfaceOrientationMaskPortraitUpsideDown;
}

bool UIViewController::ShouldAutorotate()
{
    if (m_Handlers.shouldAutorotate)
        return m_Handlers.shouldAutorotate(*this);
    return true;
}

bool UIViewController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    if (m_Handlers.shouldAutorotateToInterfaceOrientation)
        return m_Handlers.shouldAutorotateToInterfaceOrientation(*this, orientation);
    // The mask comes from the virtual call, so an override or handler for the supported
    // orientations changes this answer as well.
    return orientation >= 1 && orientation <= 4 && (SupportedInterfaceOrientations() & UIInterfaceOrientationMaskOf(orientation)) != 0;
}

bool UIViewController::PrefersStatusBarHidden()
{
    if (m_Handlers.prefersStatusBarHidden)
        return m_Handlers.prefersStatusBarHidden(*this);
    return false;
}

int UIViewController::PreferredStatusBarStyle()
{
    if (m_Handlers.preferredStatusBarStyle)
        return m_Handlers.preferredStatusBarStyle(*this);
    return 0;
}

void UIViewController::SetOrientationHandlers(const OrientationHandlers& handlers)
{
    // Fields are merged one by one, so a later call that fills only shouldAutorotate keeps the
    // other four, and an empty function cannot remove a handler set before.
    if (handlers.supportedInterfaceOrientations)
        m_Handlers.supportedInterfaceOrientations = handlers.supportedInterfaceOrientations;
    if (handlers.shouldAutorotate)
        m_Handlers.shouldAutorotate = handlers.shouldAutorotate;
    if (handlers.shouldAutorotateToInterfaceOrientation)
        m_Handlers.shouldAutorotateToInterfaceOrientation = handlers.shouldAutorotateToInterfaceOrientation;
    if (handlers.prefersStatusBarHidden)
        m_Handlers.prefersStatusBarHidden = handlers.prefersStatusBarHidden;
    if (handlers.preferredStatusBarStyle)
        m_Handlers.preferredStatusBarStyle = handlers.preferredStatusBarStyle;
}

namespace
{
std::mutex s_StoryboardMutex;
std::map<std::string, StoryboardFactory>& Storyboards()
{
    // Built on the first call, so a registration made while another file's statics are initialised
    // finds a constructed map.
    static std::map<std::string, StoryboardFactory> storyboards;
    return storyboards;
}
} // namespace

void RegisterStoryboard(const std::string& name, StoryboardFactory factory)
{
    std::lock_guard<std::mutex> lock(s_StoryboardMutex);
    // An empty factory removes the name, so a factory found in the map can be called.
    if (factory)
        Storyboards()[name] = std::move(factory);
    else
        Storyboards().erase(name);
}

std::shared_ptr<UIViewController> InstantiateInitialViewController(const std::string& storyboardName)
{
    StoryboardFactory factory;
    {
        std::lock_guard<std::mutex> lock(s_StoryboardMutex);
        const auto found = Storyboards().find(storyboardName);
        if (found == Storyboards().end())
            return nullptr;
        factory = found->second;
    }
    // The copy is called after the lock is released: a factory may then register or instantiate
    // storyboards itself, which would deadlock on this non-recursive mutex.
    return factory();
}
