#pragma once
// CMainScreenKit: the main screen (CMainViewController) on the view kit. It loads the layout file
// "Main" into the main view and finds its parts by tag (MainScreenLayout.h): the tool bars, the
// song line, the artwork container and the buttons, whose actions it connects to the screen; it
// attaches the screen's gesture recognisers to the main view and turns their reports into the
// screen's gesture samples (the touch filter decides at a gesture's start whether it counts); it
// answers the screen as its host: the bars, the marquee, alerts, the layout files of the pages and
// balloons, the music picker.
//
// Layout files are looked up as "<name>.layout" in the main bundle, else in "Layouts" of the data
// folder. A missing or malformed "Main" leaves the screen without its bars (one error).
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Main/MainViewController.h"
#include "App/Main/PanningView.h"
#include "Platform/UI/AlertView.h"

class CLabelScrollView;
class CNavigationController;
class UIButton;
class UIGestureRecognizer;

// Makes the main screen's view classes known to layout files (the bars, the marquee, the buttons);
// again changes nothing.
void RegisterMainScreenLayoutClasses();

class CMainScreenKit : public CMainScreenHost, public CPanningViewDelegate, public UIAlertViewDelegate
{
public:
    static CMainScreenKit& shared();

    // Builds the screen's views and recognisers into the main view (once per view) and makes the
    // kit the screen's host.
    void install(const std::shared_ptr<UIView>& mainView);
    // Drops the views, recognisers and the host (the screen goes back to the headless host).
    void uninstall();
    bool isInstalled() const { return m_MainView != nullptr; }

    // The path of the layout file of that name ("" when there is none).
    static std::string layoutFilePath(const std::string& name);

    // The engine's pause (the shell's; none: not paused).
    std::function<void(bool)> pauseEngineHandler;
    // The system's opening of an address, the app controller's registration for remote
    // notifications and the privacy page (the shell's; none: logged only).
    std::function<void(const std::string&)> openURLHandler;
    std::function<void()> registerForRemoteNotificationHandler;
    std::function<void()> showPrivacyPolicyHandler;

    CUpperBarView* upperBar() const { return m_UpperBar; }
    CLowerBarView* lowerBar() const { return m_LowerBar; }
    CLabelScrollView* songLabel() const { return m_SongLabel; }
    UIView* part(int tag) const;
    UIView* pickerView() const { return m_Picker.get(); }
    UIAlertView* lastAlert() const { return m_LastAlert.get(); }
    // The menu button's segue "Settings": the storyboard "Settings" (registered by the selection
    // screen) gives the container, which goes over the main view; nothing without the storyboard.
    void presentSettingsView();
    // The selection screen's container while it is shown (or the last one, until the next).
    CNavigationController* settingsNavigation() const { return m_Settings.get(); }
    bool isSettingsViewShown() const { return m_SettingsShown; }

    // CMainScreenHost.
    bool upperBarIsOutOfScreen() override;
    void showPanningView() override;
    void layoutCameraButtons(int index, bool hasSequenceCamera, bool animate) override;
    void setUpperBarTimeoutCount(int count) override;
    void resetUpperBarFrameCount() override;
    void pairBars() override;
    void updateBars() override;
    void rotateBars(int orientation) override;
    void didRotateBars() override;
    void setPlayButtonSelected(bool selected) override;
    void setRepeatButtonImageState(int state) override;
    void setSongText(const std::string& text) override;
    float songTextOffset() override;
    void startSongAnimation(float duration, float delay, float speed) override;
    void showAlert(const std::string& message, const std::string& cancel, const std::vector<std::string>& others, int tag) override;
    std::shared_ptr<UIView> loadInterfaceFile(const std::string& name) override;
    void presentMusicPicker(const std::vector<std::shared_ptr<MediaItem>>& songs, bool multiple) override;
    void dismissMusicPicker() override;
    void pauseEngine(bool paused) override;
    void openURL(const std::string& url) override;
    std::shared_ptr<UIImage> artworkImage() override;
    CLabelWithBlurShadow* songInformationLabel() override;
    void registerForRemoteNotification() override;
    void showPrivacyPolicy() override;

    // CPanningViewDelegate.
    void panningViewOutOfScreen() override;
    void panningViewInOfScreen() override;
    int orientation() override;

    // UIAlertViewDelegate.
    void AlertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) override;

private:
    void ConnectButton(int tag, std::function<void()> action);
    void AttachRecognizers();
    void OnRecognizer(MainGesture gesture, UIGestureRecognizer& recognizer);

    std::shared_ptr<UIView> m_MainView;
    std::shared_ptr<UIView> m_Layout;
    CUpperBarView* m_UpperBar = nullptr;
    CLowerBarView* m_LowerBar = nullptr;
    CLabelScrollView* m_SongLabel = nullptr;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_Recognizers;
    UIGestureRecognizer* m_ByGesture[static_cast<int>(MainGesture::kCount)] = {};
    // A gesture the touch filter refused at its start, ignored to its end.
    bool m_Refused[static_cast<int>(MainGesture::kCount)] = {};
    bool m_Forcing = false;
    std::shared_ptr<UIView> m_Picker;
    std::shared_ptr<UIAlertView> m_LastAlert;
    // Kept after its dismissal until the next one: the screen dismisses itself from its own code.
    std::shared_ptr<CNavigationController> m_Settings;
    bool m_SettingsShown = false;
};
