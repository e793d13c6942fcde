#pragma once
// CShop00ViewController: the catalogue screen, pushed over the selection screen ("ToShop00") once
// the shop status says the catalogue is open. One row per listed dancer (CShopTableViewCell, from
// the catalogue's dancers in shop order that the held status lists), then a coming-soon row and a
// footer row. A row's demo button checks that the entry list has not changed on the server and
// that the item's video exists, then pushes the demo page (CShopDemoViewController); its detail
// button shows the item's detail page from the bundle. Half a second after the screen opens it
// fetches the announcement entries ("/miravo/Shop/Entries/ShopEntry%04d_<suffix>.json" on the
// static file host) and shows the next valid one in an overlay web page that fades in; the page's
// check box ("shopwv://clickedCheckBox?checked=YES") hides its entry for good
// ("shop_webview_entryid_notdisplay"), its close links close it, a touch elsewhere closes a page
// that has none.
//
// Nothing here blocks the frame: the fetches run on threads of their own, and the screen's clock
// (the window's, through its root view) polls them, as the selection screen polls the status.
//
//   auto shop = std::make_shared<CShop00ViewController>();
//   shop->setNavigationController(nav); nav->pushViewController(shop); shop->viewWillAppear();

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Catalogue/ShopEntries.h"
#include "App/Selection/Views/IndicatorViewController.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/ViewController.h"

class CShopStatusManager;
class CShopTableViewCell;
class UIButton;

// A job on a thread of its own whose end the main thread polls; joined when it is replaced or
// destroyed.
class CShopBackgroundJob
{
public:
    ~CShopBackgroundJob() { join(); }
    void start(std::function<void()> work);
    bool running() const { return m_Running.load(std::memory_order_acquire); }
    void join();

private:
    std::thread m_Thread;
    std::atomic<bool> m_Running {false};
};

// The base of the catalogue's screens: the shared shop status service and the busy indicator.
class CShopBaseViewController : public UIViewController
{
public:
    CShopBaseViewController();
    void setNavigationController(CNavigationController* navigation) { m_Navigation = navigation; }
    CNavigationController* navigationController() const { return m_Navigation; }
    void showIndicatorView(const std::string& text);
    void closeIndicatorView();
    void setTextIndicatorView(const std::string& text);
    CIndicatorViewController* indicatorViewController() const { return m_Indicator.get(); }

protected:
    CShopStatusManager* mShopStatusManager = nullptr;
    CNavigationController* m_Navigation = nullptr;
    std::shared_ptr<CIndicatorViewController> m_Indicator;
};

class CShop00ViewController : public CShopBaseViewController, public UIAlertViewDelegate, public CWebViewDelegate, public CWebViewLoadDelegate
{
public:
    CShop00ViewController();
    ~CShop00ViewController() override;
    void LoadView() override;
    void ViewDidLoad() override;
    void viewWillAppear();
    void tick(double seconds);

    // Rows: the listed items, then the coming-soon and footer rows.
    int numberOfRows() const { return static_cast<int>(mSortedCharacterResource.size()) + 2; }
    const std::vector<CShopEntries::ListedItem>& sortedCharacterResource() const { return mSortedCharacterResource; }
    CShopTableViewCell* getTableCellWithTag(int row) const;
    UIScrollView* tableView00() const { return m_Table.get(); }
    UIButton* backButton() const { return m_BackButton.get(); }

    void handleButtonDemo(int row);
    void handleButtonDetail(int row);
    void onButtonBack();
    // 0 unchanged, 1 changed, 2 no status: the answer of the entry-list check (asynchronous: the
    // demo button waits for it on the clock); -1 while it runs.
    int checkShopEntryVersion() const { return m_EntryCheckResult; }
    void checkYoutubeURL(const std::string& videoID);
    bool isCheckingYoutube() const { return m_CheckingYoutube.load(std::memory_order_acquire); }
    bool isYoutubeSuccess() const { return m_YoutubeSuccess; }
    void showAlert(const std::string& message, const std::string& title, int type);
    void AlertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) override;
    UIAlertView* currentAlert() const { return m_Alert.get(); }
    int alertType() const { return mAlertType; }
    const std::string& selectedDemoURL() const { return mSelectedDemoURL; }
    int entryVersion() const { return mEntryVersion; }

    // The announcement and detail pages.
    void showLaunchWebView();
    void checkEntries(const nlohmann::json& entries);
    void showWebView(const std::string& address);
    void showDetailWebView(const std::string& fileName);
    void hideWebView();
    void touchesEndedWebView(CWebView& view) override;
    void webViewDidFinishLoad(CWebView& view) override;
    void webViewDidFailLoadWithError(CWebView& view, const std::string& error) override;
    bool webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked) override;
    CWebViewController* webViewController() const { return m_WebViewController.get(); }
    bool isEnableOpenWebView() const { return m_EnableOpenWebView; }
    bool isNowWebViewNotDisplay() const { return m_NowNotDisplay; }
    int dispWebID() const { return mDispWebID; }
    const std::vector<int>& webViewIDNotDisplay() const { return mWebViewIDNotDisplay; }
    // Whether the announcement fetch (wait, GET, decoding) still runs.
    bool isFetchingEntries() const { return m_EntriesJob.running(); }

    // The system opens http(s) links outside (none: logged).
    std::function<void(const std::string&)> openURL;
    // The demo page's video site (its embed pages at "<host>/embed/<id>"); by default the static
    // file host, so that no outside host is reached unless the setting names one.
    static void setVideoHost(std::string host);
    static std::string videoHost();
    // The moment the lists are checked against (tests; default: the clock).
    static void setNow(std::function<std::time_t()> now);

    // What the screen showed, for the run's summary.
    struct Shown
    {
        int openings = 0;
        int rows = 0, taped = 0; // of the last opening
        int announcements = 0;   // entry pages shown, over all openings
    };
    static Shown& shown();

private:
    void BuildTable();
    void FinishEntryCheck();
    void FinishYoutubeCheck();
    void RemoveWebView();
    void PopScreen();

    std::vector<CShopEntries::ListedItem> mSortedCharacterResource;
    std::vector<std::shared_ptr<CShopTableViewCell>> m_Cells;
    std::shared_ptr<UIScrollView> m_Table;
    std::shared_ptr<UIButton> m_BackButton;
    int mEntryVersion = 0;
    std::string mSelectedDemoURL;
    int m_DemoRow = -1;
    std::atomic<bool> m_CheckingYoutube {false};
    bool m_YoutubeSuccess = false;
    bool m_WaitingYoutube = false;
    int m_EntryCheckResult = 0;
    bool m_WaitingEntryCheck = false;
    int mAlertType = 0;
    std::shared_ptr<UIAlertView> m_Alert;

    std::shared_ptr<CWebViewController> m_WebViewController;
    bool m_EnableOpenWebView = false;
    int mDispWebID = -1;
    bool m_NowNotDisplay = false;
    bool m_EntryPage = false; // the overlay shows an announcement (not a detail page)
    std::vector<int> mWebViewIDNotDisplay;
    double m_LaunchClock = -1.0;

    CShopBackgroundJob m_EntriesJob, m_YoutubeJob;
    std::mutex m_EntriesMutex;
    std::unique_ptr<nlohmann::json> m_ArrivedEntries;
    std::shared_ptr<bool> m_Alive;
};
