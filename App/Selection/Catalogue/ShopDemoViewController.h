#pragma once
// CShopDemoViewController: the demo page of a catalogue item. Its web view holds the player page,
// the bundle's template "YoutubeTemplate.html" filled with the main screen's size doubled (width,
// height, width, height) and the video identifier. The page reports its player's events by
// navigating to "ytplayer://<event>?<name>=<value>": "onReady" starts playing
// ("ytPlayer.playVideo();"), "onStateChange" 1, 2 and 3 are logged as end, start and pause,
// "onPlaybackQualityChange" and "onGetInfo" are logged. Nothing plays headless: the web view runs
// no page scripts, so the commands are recorded (CWebView::scriptsRun) and the events arrive
// through its link path (CWebView::clickLink), as a page's navigation would.
//
// The template is filled by our own formatter, never handed to printf: it takes "%f" (with an
// optional precision, "%.0f"), "%@" and "%%" in order and leaves anything else as it stands.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Main/SecondaryScreens.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ViewController.h"

class CShopDemoViewController : public UIViewController, public CWebViewLoadDelegate
{
public:
    CShopDemoViewController();
    ~CShopDemoViewController() override;
    void LoadView() override;
    void ViewDidLoad() override;
    void viewWillAppear();
    void viewWillDisappear();

    void setStrURL(const std::string& videoID) { m_StrURL = videoID; }
    const std::string& strURL() const { return m_StrURL; }
    void setupVideoPlayer(const std::string& videoID);
    std::string stringFromEvaluatingJavaScript(const std::string& script);
    void startPlay() { stringFromEvaluatingJavaScript("ytPlayer.playVideo();"); }
    void onButtonBack();
    // Pops the page (its container's; none: the view leaves its parent).
    std::function<void()> pop;

    bool webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked) override;
    CWebView* webView() const { return m_WebView.get(); }
    UIButton* backButton() const { return m_BackButton.get(); }
    // The events the page heard, in order ("onReady", "onStateChange=2" ...), for the run's log.
    const std::vector<std::string>& events() const { return m_Events; }

    // The template filled with the four numbers and the text (see above).
    static std::string fillTemplate(const std::string& format, const double numbers[4], const std::string& text);

private:
    std::string m_StrURL;
    std::shared_ptr<CWebView> m_WebView;
    std::shared_ptr<UIButton> m_BackButton;
    std::vector<std::string> m_Events;
};
