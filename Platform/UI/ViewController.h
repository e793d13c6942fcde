#pragma once
// Interface of the kit's view controllers (Platform/UI): a controller owns one view, answers which
// interface orientations it supports and whether it autorotates, and hears of rotations. The
// answers are virtual, and a controller may also be given them at run time as functions
// (SetOrientationHandlers), which is how the shell adds its rotation answers to controller classes.

#include <functional>
#include <memory>
#include <string>

#include "Platform/UI/View.h"

class UIViewController : public std::enable_shared_from_this<UIViewController>
{
public:
    UIViewController();
    virtual ~UIViewController();
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // The view, made by LoadView (a plain full-screen view) on first use.
    const std::shared_ptr<UIView>& GetView();
    bool IsViewLoaded() const { return m_View != nullptr; }
    void SetView(std::shared_ptr<UIView> view);
    virtual void LoadView();
    virtual void ViewDidLoad() {}

    bool GetWantsFullScreenLayout() const { return m_WantsFullScreenLayout; }
    void SetWantsFullScreenLayout(bool on) { m_WantsFullScreenLayout = on; }

    // The interface orientation the controller's interface is in now (portrait at start).
    int GetInterfaceOrientation() const { return m_InterfaceOrientation; }
    // Rotation: calls WillRotateToInterfaceOrientation, sets the orientation, then
    // DidRotateFromInterfaceOrientation with the former one. Refused (false) when the orientation
    // is not 1..4 or not in SupportedInterfaceOrientations.
    bool RotateToInterfaceOrientation(int orientation, double duration = 0.0);

    // The answers (defaults: run-time handlers when set, else all but upside down, autorotate
    // true, any supported orientation).
    virtual unsigned SupportedInterfaceOrientations();
    virtual bool ShouldAutorotate();
    virtual bool ShouldAutorotateToInterfaceOrientation(int orientation);
    virtual bool PrefersStatusBarHidden();
    virtual int PreferredStatusBarStyle();
    virtual void WillRotateToInterfaceOrientation(int orientation, double duration) { (void)orientation; (void)duration; }
    virtual void DidRotateFromInterfaceOrientation(int fromOrientation) { (void)fromOrientation; }

    struct OrientationHandlers
    {
        std::function<unsigned(UIViewController&)> supportedInterfaceOrientations;
        std::function<bool(UIViewController&)> shouldAutorotate;
        std::function<bool(UIViewController&, int)> shouldAutorotateToInterfaceOrientation;
        std::function<bool(UIViewController&)> prefersStatusBarHidden;
        std::function<int(UIViewController&)> preferredStatusBarStyle;
    };
    // Handlers left empty keep the answer they replace.
    void SetOrientationHandlers(const OrientationHandlers& handlers);
    const OrientationHandlers& GetOrientationHandlers() const { return m_Handlers; }

private:
    std::shared_ptr<UIView> m_View;
    bool m_WantsFullScreenLayout = false;
    int m_InterfaceOrientation = kUIInterfaceOrientationPortrait;
    OrientationHandlers m_Handlers;
};

// Storyboards: named factories of an initial view controller (the app's screens register theirs;
// our own in place of the platform's storyboard files).
using StoryboardFactory = std::function<std::shared_ptr<UIViewController>()>;
void RegisterStoryboard(const std::string& name, StoryboardFactory factory);
// Null when no storyboard of that name is registered.
std::shared_ptr<UIViewController> InstantiateInitialViewController(const std::string& storyboardName);
