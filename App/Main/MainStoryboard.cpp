/*
 * Supplies the view controller of the storyboard "Main" and hands its life cycle, rotation answers
 * and rotation events to the one shared CMainViewController. LoadView makes an empty view,
 * ViewDidLoad fills it and starts the screen, and later calls are passed on as they come.
 */
#include "App/Main/MainStoryboard.h"

#include "App/Main/MainScreenKit.h"
#include "App/Main/MainViewController.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

namespace
{
class CMainStoryboardController : public UIViewController
{
public:
    void LoadView() override
    {
        auto view = std::make_shared<UIView>(GetMainScreen().bounds);
        // With both sizes flexible the view follows its parent when the screen turns.
        view->SetAutoresizingMask(kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight);
        view->SetMultipleTouchEnabled(true);
        SetView(view);
    }
    void ViewDidLoad() override
    {
        CMainViewController& main = CMainViewController::sharedInstance();
        // The screen's views and recognisers from its layout file, then its own set-up.
        CMainScreenKit::shared().install(GetView());
        // The view must be handed over before viewDidLoad, which measures its frame to choose the
        // 3.5-inch layout.
        main.setMainView(GetView());
        main.viewDidLoad();
        // The storyboard's controller is shown as soon as it is made.
        main.viewWillAppear();
        main.viewDidAppear();
    }
    unsigned SupportedInterfaceOrientations() override { return CMainViewController::sharedInstance().supportedInterfaceOrientations(); }
    bool ShouldAutorotate() override { return CMainViewController::sharedInstance().shouldAutorotate(); }
    bool PrefersStatusBarHidden() override { return CMainViewController::sharedInstance().prefersStatusBarHidden(); }
    void WillRotateToInterfaceOrientation(int orientation, double) override
    {
        CMainViewController::sharedInstance().willAnimateRotationToInterfaceOrientation(orientation);
    }
    void DidRotateFromInterfaceOrientation(int) override { CMainViewController::sharedInstance().didRotateFromInterfaceOrientation(); }
};
} // namespace

void RegisterMainStoryboard()
{
    // The storyboard gets a factory, so a controller is made when the factory is called, not at
    // registration.
    RegisterStoryboard("Main", [] { return std::make_shared<CMainStoryboardController>(); });
}
