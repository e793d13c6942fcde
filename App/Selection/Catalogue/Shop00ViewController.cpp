/*
 * Runs the catalogue screen: a scrolling list of items with demo and detail buttons, and an
 * overlay web page for announcements and details. ViewDidLoad builds the rows and notes the entry
 * version; after that the root view's clock calls tick, which starts the announcement fetch,
 * collects what the background jobs have left and carries a demo request through its two checks.
 * The jobs do their network work on other threads and leave the views to tick and the callbacks.
 * Overlay pages stay transparent until loaded and report back through delegates that must be
 * cleared before the screen goes.
 */
#include "App/Selection/Catalogue/Shop00ViewController.h"

#include <algorithm>
#include <cmath>

#include "App/Main/LaunchWebPage.h"
#include "App/Main/Localize.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/Catalogue/AnnouncementAnchors.h"
#include "App/Selection/Catalogue/ShopDemoViewController.h"
#include "App/Selection/Catalogue/ShopTableViewCell.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/ScreenClock.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "App/Selection/Screens/UsageEvents.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Animation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"

namespace
{
constexpr double kLaunchDelaySeconds = 0.5;
constexpr double kFadeSeconds = 0.5;
constexpr long kEntriesTimeoutMilliseconds = 30000;
constexpr long kVideoTimeoutMilliseconds = 10000;
constexpr float kTableTop = 44.0f;
constexpr float kPlainRowHeight = 44.0f;
const char kDashes[] = "------------------------------------------------------";

std::string Localized(const char* key) { return CLocalize::stringForKey(key, "Main").value_or(key); }

std::string& VideoHostSetting()
{
    static std::string host;
    return host;
}

std::function<std::time_t()>& NowSetting()
{
    static std::function<std::time_t()> now;
    return now;
}

// The clock given to setNow wins when there is one; listing the items and choosing the
// announcement both take their time from here.
std::time_t Now() { return NowSetting() ? NowSetting()() : std::time(nullptr); }

// "scheme:rest" split (the scheme lower-cased); an address without ":" has no scheme.
std::pair<std::string, std::string> SplitScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = url.substr(0, colon);
    // The parameter is an unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {scheme, url.substr(colon + 1)};
}
} // namespace

// ---- The background job ----

void CShopBackgroundJob::start(std::function<void()> work)
{
    // Assigning to a std::thread that is still joinable ends the program, so the earlier thread is
    // joined first; the caller waits here if that work is still going on.
    join();
    m_Running.store(true, std::memory_order_release);
    m_Thread = std::thread([this, work = std::move(work)] {
        work();
        m_Running.store(false, std::memory_order_release);
    });
}

// Can be called repeatedly, or with no job started. The work itself must not call it, as a thread
// cannot join itself.
void CShopBackgroundJob::join()
{
    if (m_Thread.joinable())
        m_Thread.join();
}

// ---- The base ----

CShopBaseViewController::CShopBaseViewController() : mShopStatusManager(&CShopStatusManager::sharedInstance()) {}

void CShopBaseViewController::showIndicatorView(const std::string& text)
{
    ShowIndicatorOver(m_Indicator, *GetView(), m_Navigation != nullptr ? m_Navigation->GetView().get() : nullptr, text);
    ORVEL_LOG("Show Indicator");
}

void CShopBaseViewController::closeIndicatorView()
{
    ORVEL_LOG("Close Indicator");
    CloseIndicator(m_Indicator);
}

void CShopBaseViewController::setTextIndicatorView(const std::string& text)
{
    if (m_Indicator != nullptr)
        m_Indicator->setText(text);
}

// ---- The screen ----

CShop00ViewController::CShop00ViewController() : m_Alive(std::make_shared<bool>(true)) {}

// Both jobs and the web view hold plain pointers to this screen. The joins come first, while the
// members the jobs write to still exist, and may wait for a running request. Then the web view
// loses its delegates, since a running fade can keep it alive longer than the screen.
CShop00ViewController::~CShop00ViewController()
{
    m_EnableOpenWebView = false;
    m_EntriesJob.join();
    m_YoutubeJob.join();
    if (m_WebViewController != nullptr)
    {
        m_WebViewController->webView().setDelegate(nullptr);
        m_WebViewController->webView().setWebViewDelegate(nullptr);
    }
}

void CShop00ViewController::setVideoHost(std::string host) { VideoHostSetting() = std::move(host); }

std::string CShop00ViewController::videoHost()
{
    // Without a host of its own the video check uses the static file host. Slashes at the end go
    // because checkYoutubeURL adds "/embed/".
    std::string host = VideoHostSetting().empty() ? CLaunchWebPage::staticFileHost() : VideoHostSetting();
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host;
}

void CShop00ViewController::setNow(std::function<std::time_t()> now) { NowSetting() = std::move(now); }

CShop00ViewController::Shown& CShop00ViewController::shown()
{
    static Shown counts;
    return counts;
}

void CShop00ViewController::LoadView()
{
    const UIRect bounds = GetMainScreen().bounds;
    auto root = std::make_shared<CScreenClockView>(bounds);
    // This clock is what moves the screen on: without it neither the announcement nor a demo
    // request would get past its start.
    root->tick = [this](double seconds) { tick(seconds); };
    root->SetBackgroundColor(UIColor::RGBA(0.96f, 0.93f, 0.86f, 1));
    root->SetClipsToBounds(true);
    m_BackButton = std::make_shared<UIButton>(UIRect::Make(6, 6, 80, 32));
    m_BackButton->SetTitle(Localized("Back"));
    m_BackButton->SetTouchUpInsideAction([this] { onButtonBack(); });
    m_Table = std::make_shared<UIScrollView>(UIRect::Make(0, kTableTop, bounds.size.width, bounds.size.height - kTableTop));
    root->AddSubview(m_Table);
    root->AddSubview(m_BackButton);
    SetView(root);
}

void CShop00ViewController::ViewDidLoad()
{
    mShopStatusManager = &CShopStatusManager::sharedInstance();
    m_BackButton->SetExclusiveTouch(true);
    mSortedCharacterResource = CShopEntries::listedItems(*mShopStatusManager, Now());
    BuildTable();
    // Kept as the version the rows were built from; FinishEntryCheck compares it with the one
    // fetched when a demo is asked for.
    mEntryVersion = mShopStatusManager->getEntryVersion();
    m_EnableOpenWebView = true;
    // Zero starts the countdown in tick; a negative value means it is over.
    m_LaunchClock = 0.0;
    mWebViewIDNotDisplay.clear();
    // The IDs of announcements the user has ticked away, as saved by hideWebView; checkEntries
    // passes them to its search.
    const PropertyList hidden = CSaveData::sharedInstance().getSaveData(kSaveDataShopNotDisplayKey);
    for (const PropertyList& id : hidden.Items())
        mWebViewIDNotDisplay.push_back(static_cast<int>(id.AsInteger()));
}

void CShop00ViewController::viewWillAppear() { ReportScreenView("View will appear: Shop"); }

// Lays the rows out from top to bottom. It appends to m_Cells and to the table, so it must run
// once per screen. A row's number is its index in both mSortedCharacterResource and m_Cells and
// also its tag, so the button handlers can use it for either list.
void CShop00ViewController::BuildTable()
{
    const float width = m_Table->GetBounds().size.width;
    float y = 0;
    Shown& counts = shown();
    ++counts.openings;
    // Rows and taped rows describe the latest opening, while openings adds up over the run.
    counts.rows = counts.taped = 0;
    for (size_t row = 0; row < mSortedCharacterResource.size(); ++row)
    {
        const CShopEntries::ListedItem& item = mSortedCharacterResource[row];
        auto cell = std::make_shared<CShopTableViewCell>(UIRect::Make(0, y, width, CShopTableViewCell::kHeight));
        const int tag = static_cast<int>(row);
        cell->SetTag(tag);
        cell->buttonDemo()->SetExclusiveTouch(true);
        cell->buttonDemo()->SetTag(tag);
        cell->buttonDetail()->SetTag(tag);
        cell->setCharacterInfo(item.entry);
        cell->setShopStatus(mShopStatusManager->getShopContentsDictionary(item.entry.Get("Product ID").AsString()));
        cell->buttonDemo()->SetTouchUpInsideAction([this, tag] { handleButtonDemo(tag); });
        cell->buttonDetail()->SetTouchUpInsideAction([this, tag] { handleButtonDetail(tag); });
        cell->SetProductText();
        // The row's colour, set again before it shows (a table would reset it).
        cell->SetBackgroundColor(cell->forceBackgroundColor());
        m_Table->AddSubview(cell);
        m_Cells.push_back(cell);
        y += CShopTableViewCell::kHeight + 1;
        ++counts.rows;
        if (cell->state() != CShopTableViewCell::State::kAvailable)
            ++counts.taped;
    }
    for (const char* text : {"Coming Soon", "More dancers are on their way."})
    {
        auto label = std::make_shared<UILabel>(UIRect::Make(0, y, width, kPlainRowHeight));
        // -1 is no row number, so these labels cannot be taken for an item; they are not in
        // m_Cells either.
        label->SetTag(-1);
        label->SetText(Localized(text));
        label->SetTextAlignment(UITextAlignment::kCenter);
        label->SetTextColor(UIColor::RGBA(0.4f, 0.35f, 0.3f, 1));
        m_Table->AddSubview(label);
        y += kPlainRowHeight;
    }
    m_Table->SetContentSize({width, y});
}

// Gives the row's cell, or null when the number is out of range or the row is scrolled out of
// sight, so callers must be ready for null even with a valid row.
CShopTableViewCell* CShop00ViewController::getTableCellWithTag(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_Cells.size()))
        return nullptr;
    CShopTableViewCell* cell = m_Cells[row].get();
    // Visible: inside the table's scrolled bounds.
    const UIRect visible = m_Table->GetBounds();
    // Rows that merely touch an edge count as hidden: with the table scrolled to 100, a cell
    // ending at 100 is out and one ending at 101 is in.
    const UIRect frame = cell->GetFrame();
    if (frame.origin.y + frame.size.height <= visible.origin.y || frame.origin.y >= visible.origin.y + visible.size.height)
        return nullptr;
    return cell;
}

// Each event is acted on once: the launch clock turns negative, the arrived list is moved out, and
// the waiting flags are lowered before their handlers run.
void CShop00ViewController::tick(double seconds)
{
    if (m_LaunchClock >= 0.0)
    {
        m_LaunchClock += seconds;
        if (m_LaunchClock >= kLaunchDelaySeconds)
        {
            m_LaunchClock = -1.0;
            showLaunchWebView();
        }
    }
    std::unique_ptr<nlohmann::json> entries;
    {
        std::lock_guard<std::mutex> lock(m_EntriesMutex);
        // The move leaves m_ArrivedEntries null, and the lock is held just for the move, not while
        // checkEntries builds views.
        entries = std::move(m_ArrivedEntries);
    }
    if (entries != nullptr)
        checkEntries(*entries);
    if (m_WaitingEntryCheck && !mShopStatusManager->isCheckingNow())
    {
        // Lowered first because FinishEntryCheck may pass the request on to the video check, which
        // has a waiting flag of its own, tested below.
        m_WaitingEntryCheck = false;
        FinishEntryCheck();
    }
    if (m_WaitingYoutube && !isCheckingYoutube())
    {
        m_WaitingYoutube = false;
        FinishYoutubeCheck();
    }
}

// ---- The demo and detail buttons ----

void CShop00ViewController::handleButtonDemo(int row)
{
    // One demo request at a time: m_DemoRow, the results and the indicator are shared, so a press
    // during either check is ignored.
    if (m_WaitingEntryCheck || m_WaitingYoutube)
        return;
    m_DemoRow = row;
    showIndicatorView(Localized("Indicator Access"));
    m_EntryCheckResult = -1;
    mShopStatusManager->requestShopStatusFromServer();
    m_WaitingEntryCheck = true;
}

void CShop00ViewController::FinishEntryCheck()
{
    // 2 when the status could not be fetched, 1 when the entry version has changed since the rows
    // were built, 0 to go on. With rows built at version 7 and 8 fetched now, the result is 1. The
    // failure is tested first, as the version says nothing without an answer.
    m_EntryCheckResult = !mShopStatusManager->isSuccessGetShopStatus() ? 2 : mShopStatusManager->getEntryVersion() != mEntryVersion ? 1 : 0;
    if (m_EntryCheckResult == 1)
    {
        closeIndicatorView();
        showAlert(Localized("Shop EntryCheck Invalid"), Localized("Title Caution"), 2);
        ReportUsageEvent("Shop", "DemoButton_EntryCheck_Invalid", "");
        return;
    }
    if (m_EntryCheckResult == 2)
    {
        closeIndicatorView();
        showAlert(Localized("Enter Shop Failed Error"), Localized("Store Error"), 2);
        ReportUsageEvent("Shop", "DemoButton_EntryCheck_CantGetData", "");
        return;
    }
    // The row is looked up again because time has passed since the press: if it was scrolled out
    // of sight meanwhile, the request ends here without a message.
    CShopTableViewCell* cell = getTableCellWithTag(m_DemoRow);
    if (cell == nullptr || !cell->shopStatus().has_value())
    {
        closeIndicatorView();
        return;
    }
    const nlohmann::json& record = *cell->shopStatus();
    const auto video = record.find("YOUTUBE");
    // A record without a text under "YOUTUBE" gives an empty ID, and the address checked then ends
    // in "/embed/".
    mSelectedDemoURL = video != record.end() && video->is_string() ? video->get<std::string>() : std::string();
    showIndicatorView(Localized("Indicator Access"));
    checkYoutubeURL(mSelectedDemoURL);
    m_WaitingYoutube = true;
}

void CShop00ViewController::checkYoutubeURL(const std::string& videoID)
{
    // The flag goes up before the thread starts, otherwise tick could take the check for finished
    // in the same pass. m_YoutubeSuccess is reset before the start and read after the flag has
    // fallen, so the two threads do not use it at once.
    m_CheckingYoutube.store(true, std::memory_order_release);
    m_YoutubeSuccess = false;
    const std::string address = videoHost() + "/embed/" + videoID;
    m_YoutubeJob.start([this, address] {
        const ShopFetchResult fetched = ShopFetch(address, kVideoTimeoutMilliseconds);
        if (fetched.ok)
        {
            ORVEL_LOG("Youtube: Success request!!");
            ORVEL_LOG("Status code = %d", static_cast<int>(fetched.status));
            m_YoutubeSuccess = true;
        }
        m_CheckingYoutube.store(false, std::memory_order_release);
    });
}

void CShop00ViewController::FinishYoutubeCheck()
{
    closeIndicatorView();
    // The key goes into the usage events below; a row number out of range gives an empty one.
    const std::string key = m_DemoRow >= 0 && m_DemoRow < static_cast<int>(mSortedCharacterResource.size()) ? mSortedCharacterResource[m_DemoRow].key
                                                                                                           : std::string();
    if (!m_YoutubeSuccess)
    {
        showAlert(Localized("Shop Demo Error"), Localized("Store Error"), 0);
        ReportUsageEvent("Shop", "Button_Demo_Error", key);
        return;
    }
    // The segue "ToShopMovie": the demo page gets the video.
    auto demo = std::make_shared<CShopDemoViewController>();
    demo->setStrURL(mSelectedDemoURL);
    CNavigationController* navigation = m_Navigation;
    // The view is held weakly, so the closure neither keeps it alive nor touches it once it is
    // gone.
    demo->pop = [navigation, view = std::weak_ptr<UIView>(demo->GetView())] {
        if (navigation != nullptr)
            navigation->popViewController();
        else if (auto alive = view.lock())
            alive->RemoveFromSuperview();
    };
    if (navigation != nullptr)
        navigation->pushViewController(demo);
    else
        GetView()->AddSubview(demo->GetView());
    demo->viewWillAppear();
    ReportUsageEvent("Shop", "Button_Demo_Success", key);
}

void CShop00ViewController::handleButtonDetail(int row)
{
    CShopTableViewCell* cell = getTableCellWithTag(row);
    if (cell == nullptr)
        return;
    // In range because getTableCellWithTag found a cell, and BuildTable adds one cell for each
    // item.
    const std::string& key = mSortedCharacterResource[row].key;
    ReportUsageEvent("Shop", "Button_Detail", key);
    ORVEL_LOG("button detail %s", key.c_str());
    // Without a status there is no end() to compare the iterator with, which is why has_value() is
    // asked first in the test below.
    const auto detail = cell->shopStatus().has_value() ? cell->shopStatus()->find("Detail") : nlohmann::json::const_iterator();
    if (cell->shopStatus().has_value() && detail != cell->shopStatus()->end() && detail->is_string())
        showDetailWebView(detail->get<std::string>());
}

void CShop00ViewController::onButtonBack()
{
    CAudioManager::playSound("return");
    // A page whose entry list arrives later is not shown.
    m_EnableOpenWebView = false;
    if (m_WebViewController != nullptr)
    {
        ORVEL_LOG("%s", kDashes);
        ORVEL_LOG("DontDisp WebView delegate = nil");
        ORVEL_LOG("%s", kDashes);
        m_WebViewController->webView().setDelegate(nullptr);
        m_WebViewController->webView().setWebViewDelegate(nullptr);
    }
    PopScreen();
}

// The screen may lose its last owner in this call, so callers make it their last step.
void CShop00ViewController::PopScreen()
{
    if (m_Navigation != nullptr)
        m_Navigation->popViewController();
    else
        GetView()->RemoveFromSuperview();
}

void CShop00ViewController::showAlert(const std::string& message, const std::string& title, int type)
{
    // Read when the button is pressed: 2 leaves the screen, while the 0 of a failed video check
    // keeps it open so that another row can be tried.
    mAlertType = type;
    m_Alert = std::make_shared<UIAlertView>(title, message, this, Localized("OK"), std::vector<std::string> {});
    m_Alert->ShowInView(GetView().get());
}

void CShop00ViewController::AlertViewClickedButtonAtIndex(UIAlertView&, int)
{
    if (mAlertType == 2)
        PopScreen();
}

// ---- The announcement and detail pages ----

void CShop00ViewController::showLaunchWebView()
{
    // Runs on the job's thread, so it leaves the list in m_ArrivedEntries for tick instead of
    // touching views. An announcement is optional: the failures return without a message to the
    // user.
    m_EntriesJob.start([this] {
        if (!mShopStatusManager->checkNetwork(10.0f))
            return;
        const std::string address = CShopStatusManager::versionedAddress("/miravo/Shop/Entries/ShopEntry%04d_%s.json");
        if (address.empty())
            return;
        ORVEL_LOG("%s", address.c_str());
        const ShopFetchResult fetched = ShopFetch(address, kEntriesTimeoutMilliseconds);
        if (!fetched.ok)
            return;
        ORVEL_LOG("Success request!!");
        ORVEL_LOG("Status code = %d", static_cast<int>(fetched.status));
        std::unique_ptr<nlohmann::json> document = ShopDecodeJSON(fetched.body);
        if (document == nullptr || !document->is_object())
            return;
        const auto entries = document->find("Entries");
        if (entries == document->end() || !entries->is_array() || entries->empty())
            return;
        // Locked for the hand-over alone; if the lock covered the fetch, tick would stall for as
        // long as the request takes.
        std::lock_guard<std::mutex> lock(m_EntriesMutex);
        m_ArrivedEntries = std::make_unique<nlohmann::json>(*entries);
    });
}

void CShop00ViewController::checkEntries(const nlohmann::json& entries)
{
    const int index = CShopEntries::searchIndexOfValidEntry(entries, mWebViewIDNotDisplay, Now(), CShopEntries::lastShownID());
    if (index < 0)
        return;
    // Remembered so that hideWebView can add this ID to the hidden list when the page's box is
    // ticked.
    mDispWebID = CShopEntries::lastShownID();
    showWebView(entries[index]["URL"].get<std::string>());
}

// Takes the overlay away at once, without the fade of hideWebView. The delegates go first, so a
// page kept alive elsewhere, such as by a running fade, no longer calls this screen.
void CShop00ViewController::RemoveWebView()
{
    if (m_WebViewController == nullptr)
        return;
    m_WebViewController->webView().setDelegate(nullptr);
    m_WebViewController->webView().setWebViewDelegate(nullptr);
    m_WebViewController->GetView()->RemoveFromSuperview();
    m_WebViewController.reset();
}

void CShop00ViewController::showWebView(const std::string& address)
{
    RemoveWebView();
    m_NowNotDisplay = false;
    m_EntryPage = true;
    m_WebViewController = std::make_shared<CWebViewController>();
    const UIRect bounds = GetMainScreen().bounds;
    m_WebViewController->GetView()->SetFrame(bounds);
    GetView()->AddSubview(m_WebViewController->GetView());
    // Transparent until webViewDidFinishLoad fades it in, so a page that fails to load is removed
    // without having been seen.
    m_WebViewController->GetView()->SetAlpha(0.0f);
    if (!m_EnableOpenWebView)
    {
        ORVEL_LOG("%s", kDashes);
        ORVEL_LOG("DontDisp WebView not setting");
        ORVEL_LOG("%s", kDashes);
        return;
    }
    CWebView& web = m_WebViewController->webView();
    web.setDelegate(this);
    web.setWebViewDelegate(this);
    // Centred on the screen (the page keeps its designed size).
    UIRect frame = web.GetFrame();
    // Rounded down to a whole point: a page 300 wide on a screen 375 wide starts at 37, not 37.5.
    frame.origin.x = std::floor((bounds.size.width - frame.size.width) / 2.0f);
    frame.origin.y = (bounds.size.height - frame.size.height) / 2.0f;
    web.SetFrame(frame);
    web.loadRequest(address, 30.0);
}

// Unlike showWebView this sets no web view delegate, so a touch does not close the page.
// m_EntryPage is false, which keeps the page out of the announcement count.
void CShop00ViewController::showDetailWebView(const std::string& fileName)
{
    RemoveWebView();
    m_EntryPage = false;
    m_WebViewController = std::make_shared<CWebViewController>();
    m_WebViewController->GetView()->SetFrame(GetMainScreen().bounds);
    GetView()->AddSubview(m_WebViewController->GetView());
    m_WebViewController->GetView()->SetAlpha(0.0f);
    CWebView& web = m_WebViewController->webView();
    web.setDelegate(this);
    const Bundle& bundle = GetMainBundle();
    const std::string path = bundle.PathForResource(fileName, "html");
    std::string html;
    if (path.empty() || !ReadTextFile(path, html))
    {
        ORVEL_LOG("Catalogue: the bundle has no detail page \"%s.html\"", fileName.c_str());
        RemoveWebView();
        return;
    }
    const std::string base = bundle.PathForResource("baseURL", "html");
    // Relative links in the page resolve against the bundled baseURL.html, or against the page
    // itself when that file is not there.
    web.loadHTMLString(html, "file://" + (base.empty() ? path : base));
}

void CShop00ViewController::webViewDidFinishLoad(CWebView& view)
{
    const CloseAnchorRewrite rewrite = RewriteCloseAnchors(view.html());
    // The click made below comes back through webViewShouldStartLoad, whose command branch drops
    // the delegate that reports touches.
    if (rewrite.changed > 0)
    {
        view.replaceDocument(rewrite.html);
        // The page closes through its own links from now on, not on a touch.
        view.clickLink("command:cancelAutoHide");
    }
    // The callback may come from a page that has since been replaced or removed; such a page is
    // neither counted nor faded in.
    if (m_WebViewController == nullptr || &m_WebViewController->webView() != &view)
        return;
    if (m_EntryPage)
        ++shown().announcements;
    UIView* overlay = m_WebViewController->GetView().get();
    UIAnimateWithDuration(kFadeSeconds, [overlay] { overlay->SetAlpha(1.0f); });
}

void CShop00ViewController::webViewDidFailLoadWithError(CWebView& view, const std::string& error)
{
    ORVEL_LOG("Catalogue: the page did not load (%s)", error.c_str());
    if (m_WebViewController != nullptr && &m_WebViewController->webView() == &view)
        RemoveWebView();
}

void CShop00ViewController::touchesEndedWebView(CWebView&) { hideWebView(); }

void CShop00ViewController::hideWebView()
{
    if (m_WebViewController == nullptr)
        return;
    // The copy keeps the overlay alive until the fade has ended, even if the member is reset or
    // given another page meanwhile.
    std::shared_ptr<CWebViewController> overlay = m_WebViewController;
    overlay->webView().setDelegate(nullptr);
    UIView* view = overlay->GetView().get();
    UIAnimateWithDuration(kFadeSeconds, [view] { view->SetAlpha(0.0f); },
                          [this, overlay, alive = std::weak_ptr<bool>(m_Alive)](bool) {
                              overlay->webView().setWebViewDelegate(nullptr);
                              overlay->GetView()->RemoveFromSuperview();
                              // The screen may be gone when the fade ends. The steps before this
                              // need the overlay alone; those after it use members, so they must
                              // stay behind this check.
                              if (alive.expired())
                                  return;
                              // A new page may have been put up during the fade, and it must not
                              // be dropped here.
                              if (m_WebViewController == overlay)
                                  m_WebViewController.reset();
                              // An ID is added once: with 3 and 5 hidden and announcement 8
                              // ticked, the stored list becomes 3, 5, 8, and ViewDidLoad reads it
                              // for the next screen.
                              if (m_NowNotDisplay &&
                                  std::find(mWebViewIDNotDisplay.begin(), mWebViewIDNotDisplay.end(), mDispWebID) == mWebViewIDNotDisplay.end())
                              {
                                  mWebViewIDNotDisplay.push_back(mDispWebID);
                                  PropertyList ids = PropertyList::MakeArray();
                                  for (int id : mWebViewIDNotDisplay)
                                      ids.Append(PropertyList::Integer(id));
                                  CSaveData::sharedInstance().setSaveData(ids, kSaveDataShopNotDisplayKey);
                              }
                          });
}

// Decides what happens to an address the page wants to load: false stops the load, true lets the
// web view go on. The "shopwv" scheme is answered before linkClicked is looked at, so the page can
// report its box without a click on a link.
bool CShop00ViewController::webViewShouldStartLoad(CWebView& view, const std::string& url, bool linkClicked)
{
    const auto [scheme, rest] = SplitScheme(url);
    if (scheme == "shopwv")
    {
        // "shopwv://clickedCheckBox?checked=YES"
        const std::string body = rest.rfind("//", 0) == 0 ? rest.substr(2) : rest;
        // In the example above the "?" is at position 15, so the host is "clickedCheckBox" and the
        // query "checked=YES". Without a "?" the whole body becomes the host and the box keeps its
        // state.
        const size_t question = body.find('?');
        const std::string host = body.substr(0, question);
        ORVEL_LOG("%s", host.c_str());
        if (host == "clickedCheckBox" && question != std::string::npos)
        {
            const std::string query = body.substr(question + 1);
            // A query without "=" has no value: the box reads as not ticked.
            const std::optional<std::string> value = CShopEntries::queryValue(query);
            m_NowNotDisplay = value.has_value() && CShopEntries::boolValue(*value);
            ORVEL_LOG("str = %s isChicked = %d", value.value_or("").c_str(), m_NowNotDisplay ? 1 : 0);
        }
        return false;
    }
    // Loads that no click caused, such as the page's own request, go ahead.
    if (!linkClicked)
        return true;
    if (scheme == "command")
    {
        if (rest == "close")
            hideWebView();
        else if (rest == "cancelAutoHide")
        {
            // Without this delegate touchesEndedWebView is no longer called, so a touch does not
            // hide the page and "command:close" has to.
            view.setWebViewDelegate(nullptr);
            ORVEL_LOG("Cancel automatic hiding.");
        }
        return false;
    }
    // Links to http and https fall through to be opened outside; other schemes, and addresses
    // without one, stay in the web view.
    if (scheme == "about" || (scheme != "http" && scheme != "https"))
        return true;
    if (openURL)
        openURL(url);
    else
        ORVEL_LOG("Catalogue: a link to open outside: %s", url.c_str());
    return false;
}
