#pragma once
// CSettings00ViewController: the selection screen, on which the user chooses the dancer (who
// brings the dance) and the stage of the next performance. Two carousels (CImageScrollView):
// the dancers (tag 0) and the stages (tag 1), each with hold-to-scroll arrows; around them the
// dancer's name window, dance name, description line and detail button with its balloon tip
// (styled by the dancer's extension JSON), the stage's picture, the eggs of newly available
// dancers (three taps break one), the catalogue button with its one-time tip, and a full-screen
// detail page.
//
// Deciding saves the dancer key under "Character Main Name" and the stage key under "Stage
// Name" (with their used flags), plays the chosen tile's jump and closes; the navigation
// container's delegate (the main screen) hears doneSettingsView(true) and sends
// "DoneSettingsView:YES" to the scripts. Cancelling saves nothing and reports false. While a
// dancer is still in its egg, deciding shows the "Break an Egg" alert instead.
//
// Waits never block the frame: the alerts answer through a completion (the screen stays usable
// meanwhile, the catalogue button disabled), and the shop status is polled on the screen's clock
// (tick), which also drives the 0.02 s arrow timer.
//
// How to use (the main screen's segue "Settings"):
//   std::shared_ptr<CNavigationController> nav = MakeSettingsNavigationController();
//   nav->setSettingsViewDelegate(&mainScreen);
//   window->AddSubview(nav->GetView()); settings->viewWillAppear(); settings->viewDidAppear();
//
// Main thread only (the egg's crack sounds play from a serial queue of their own).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Selection/Views/ImageScrollView.h"
#include "App/Selection/Views/IndicatorViewController.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/ViewController.h"

class CButtonOverlay;
class CHoldButton;
class CLabelWithBlurShadow;
class CNavigationController;
class CWebViewController;
class UIButton;
class UIImageView;

// The frame of a rectangle value ("x,y,w,h"); false (out untouched) for fewer than four parts.
bool CGRectFromNSString(const std::string& text, UIRect& out);
// The colour of "RRGGBBAA" ("FFFFFFFF" appended first, so six digits are opaque).
UIColor UIColorFromNSString(const std::string& text);

class CSettings00ViewController : public UIViewController, public CImageScrollViewDelegate, public CImageViewWithBadgeDelegate, public UIAlertViewDelegate
{
public:
    CSettings00ViewController();
    ~CSettings00ViewController() override;

    void LoadView() override;
    void ViewDidLoad() override;
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    // The screen's clock: the arrow timer, the catalogue button's fade-in, the shop status wait.
    void tick(double seconds);

    // The container (not retained) whose settingsViewDelegate hears of the screen.
    void setNavigationController(CNavigationController* navigation) { m_Navigation = navigation; }
    CNavigationController* navigationController() const { return m_Navigation; }

    // Actions.
    void onDecideButton() { doneSettingsView(nullptr); }
    void doneButton() { doneSettingsView(nullptr); }
    void cancelButton();
    void shopButton();
    // The decision, with the tapped tile (none: the decide button).
    void doneSettingsView(COverImageView* sender);
    void dismissViewController(bool done);

    // The carousels' delegate and the tiles' touch delegate.
    void imageScrollViewChangeItem(CImageScrollView& carousel, const std::string& key, COverImageView* tile) override;
    void touchesImage(CImageViewWithBadge& tile) override;

    // Alerts: shown over the screen; the completion hears the button's index.
    void showAlert(const std::string& title, const std::string& message, const std::string& cancel, std::vector<std::string> others,
                   std::function<void(int)> completion);
    void AlertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) override;
    UIAlertView* currentAlert() const { return m_Alert.get(); }
    bool isFinishedAlertView = true;
    int alertViewButtonIndex = -1;

    void showIndicatorView(const std::string& text);
    void closeIndicatorView();
    CIndicatorViewController* indicatorViewController() const { return m_Indicator.get(); }

    // Panels (the front dancer's extension) and the detail page.
    void descriptionFromExtention(COverImageView& tile);
    void detailFromExtention(COverImageView& tile);
    void windowFromExtention(COverImageView& tile);
    void setStagePicture(const std::string& key);
    void showDetailButton(std::shared_ptr<UIImage> picture, const UIRect& frame);
    // With a picture and frame: slides out, then in with them; without: slides out and hides.
    void hideDetailButton(std::shared_ptr<UIImage> picture, const UIRect* frame);
    void showBalloon();
    void detailButton();
    void showWebView(const std::string& fileName);
    void hideWebView();
    // A link's fate: true when the page loads it.
    bool webViewShouldStartLoad(const std::string& url, bool linkClicked);
    CWebViewController* webViewController() const { return m_WebViewController.get(); }
    // The system opens http(s) links outside (the main screen's host; none: logged).
    std::function<void(const std::string&)> openURL;
    // Opens the catalogue screen (the segue "ToShop00"); none: logged.
    std::function<void()> openCatalogue;
    // The news button opens the news list (the segue "toNewsList", with the sound "advance");
    // none: logged.
    void newsButton();
    std::function<void()> openNewsList;
    UIButton* newsButtonView() const { return m_NewsButton.get(); }

    // Eggs.
    void touchEggAnimation(COverImageView& tile);
    bool isEggAnimationNow = false;

    // Parts, for the shell and tests.
    CImageScrollView* characterSelect() const { return m_CharacterSelect.get(); }
    CImageScrollView* stageSelect() const { return m_StageSelect.get(); }
    UIButton* detailButtonView() const { return m_DetailButton.get(); }
    UIImageView* balloonImage() const { return m_BalloonImage.get(); }
    UILabel* balloonLabel() const { return m_BalloonLabel.get(); }
    CLabelWithBlurShadow* descriptionLabel() const { return m_DescriptionLabel.get(); }
    UIImageView* stageBackgroundImage() const { return m_StageBackground.get(); }
    UIImageView* imageOfNew() const { return m_ImageOfNew.get(); }
    CAttributedLabel* characterNameLabel() const { return m_CharacterName.get(); }
    CButtonOverlay* buttonShop() const { return m_ButtonShop.get(); }
    CHoldButton* arrow(int which) const; // 0 dancer left, 1 dancer right, 2 stage left, 3 stage right
    UIButton* decideButtonView() const { return m_DecideButton.get(); }
    UIButton* cancelButtonView() const { return m_CancelButton.get(); }
    const std::string& detailFileName() const { return m_DetailFileName; }
    bool is3_5Inch = false;
    bool isInitialized = false;
    bool isAnimateShopButton = true;
    bool isShowTipsDancerDetail = false;
    // Whether the screen is closed (after its dismissal's completion).
    bool isClosed() const { return m_Closed; }
    // The 3.5-inch rule for a view of that size.
    static bool uses3_5InchLayout(const UISize& size);
    // What the screen did, for the run's summary.
    struct Outcome
    {
        bool done = false;
        std::string character, stage;
    };
    const Outcome& outcome() const { return m_Outcome; }

private:
    void BuildViews();
    void BuildDetailButton();
    void FadeInShopButton();
    void ShowShopTip();
    void FinishShopRequest();
    void RunDecisionAnimation(COverImageView& tile);
    void EggLevel(COverImageView& tile, int level);
    void EggLevel3Hold(COverImageView& tile);
    void EggLevel3Flash(COverImageView& tile);
    void SendUsageEvent(const std::string& category, const std::string& action, const std::string& label);

    CNavigationController* m_Navigation = nullptr;
    std::shared_ptr<CImageScrollView> m_CharacterSelect, m_StageSelect;
    std::shared_ptr<CAttributedLabel> m_CharacterName, m_DanceName, m_StageName;
    std::shared_ptr<UIImageView> m_ImageOfNew, m_WindowBackground, m_StageBackground;
    std::shared_ptr<CLabelWithBlurShadow> m_DescriptionLabel;
    std::shared_ptr<CHoldButton> m_Arrows[4];
    std::shared_ptr<CButtonOverlay> m_ButtonShop;
    std::shared_ptr<UIImageView> m_TipsShopImage;
    std::shared_ptr<UILabel> m_TipsShopLabel;
    std::shared_ptr<UIButton> m_DetailButton, m_DecideButton, m_CancelButton, m_NewsButton;
    std::shared_ptr<UIImageView> m_BalloonImage;
    std::shared_ptr<UILabel> m_BalloonLabel;
    std::shared_ptr<CWebViewController> m_WebViewController;
    std::shared_ptr<CIndicatorViewController> m_Indicator;
    std::shared_ptr<UIAlertView> m_Alert;
    std::function<void(int)> m_AlertCompletion;
    std::string m_DetailFileName;
    bool m_TimerRunning = false;
    double m_TimerAccumulated = 0.0;
    double m_ShopFadeClock = -1.0;
    bool m_ShopWaiting = false;
    bool m_Closed = false;
    bool m_Closing = false;
    Outcome m_Outcome;
    std::shared_ptr<bool> m_Alive;
};

// The container of the selection screen as the main screen's segue "Settings" makes it: a
// navigation controller whose view holds the screen's.
std::shared_ptr<CNavigationController> MakeSettingsNavigationController(std::shared_ptr<CSettings00ViewController>* screen = nullptr);
// Registers the storyboard "Settings" (its initial controller: the container above).
void RegisterSettingsStoryboard();
// Waits until the egg's crack sounds, which play from a queue of their own, are done (before the
// bundle they are looked up in goes).
void WaitForEggSounds();
