/*
 * Checks the catalogue from its date and anchor helpers up to whole screens driven against a local
 * HTTP server. The fixture serves a status document and a catalogue, fixes the current time at
 * kNow and pushes real screens onto a navigation controller. Two kinds of time run side by side:
 * Advance moves the window's clock for fades and delays, while Thread::Sleep gives the network
 * real time to answer. Several settings and counters are static, so SetUp resets them and TearDown
 * puts the hosts and hooks back.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "App/Main/LaunchWebPage.h"
#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Catalogue/AnnouncementAnchors.h"
#include "App/Selection/Catalogue/AppStoreManager.h"
#include "App/Selection/Catalogue/Shop00ViewController.h"
#include "App/Selection/Catalogue/ShopDemoViewController.h"
#include "App/Selection/Catalogue/ShopEntries.h"
#include "App/Selection/Catalogue/ShopTableViewCell.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "App/Selection/Views/TestSupport/SelectionFixture.h"
#include "Platform/Net/TestSupport/LoopbackHTTPServer.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
// 2026-06-01T00:00:00Z: the moment the lists are checked against.
constexpr std::time_t kNow = 1780272000;

// A catalogue server: the shop status, the announcement entries, their pages and the video
// site's embed pages, each answer replaceable; it records what was asked.
class CatalogueServer
{
public:
    // The handler runs while the test goes on, so the answers and the log are touched under the
    // mutex. A target is logged before it is looked up, so Asked also counts requests that end in
    // a 404.
    CatalogueServer()
        : m_Server([this](const LoopbackHTTPServer::Request& request) {
              std::lock_guard<std::mutex> lock(m_Mutex);
              m_Targets.push_back(request.target);
              const auto found = m_Answers.find(request.target);
              return found == m_Answers.end() ? LoopbackHTTPServer::Reply("404 Not Found", "")
                                              : LoopbackHTTPServer::Reply("200 OK", found->second, "Content-Type: text/html\r\n");
          })
    {
    }
    // Replaces an earlier answer for the same target, which lets a test change a document between
    // two requests.
    void Answer(const std::string& target, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Answers[target] = body;
    }
    void Forget(const std::string& target)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Answers.erase(target);
    }
    int Asked(const std::string& target)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return static_cast<int>(std::count(m_Targets.begin(), m_Targets.end(), target));
    }
    std::string URL(const std::string& target) const { return m_Server.URL(target); }

private:
    std::mutex m_Mutex;
    std::map<std::string, std::string> m_Answers;
    std::vector<std::string> m_Targets;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the
    // handler never finds the mutex, the answers or the log missing.
    LoopbackHTTPServer m_Server;
};

// SetUp answers the status path, but the entries path gives a 404 until a test calls ServeEntries,
// so a test that does not call it sees no announcement.
const char kStatusPath[] = "/miravo/Shop/Status/ShopStatus0129_ja.json";
const char kEntriesPath[] = "/miravo/Shop/Entries/ShopEntry0129_ja.json";

std::string StatusDocument(int entryVersion)
{
    // One record for each outcome of the listing. At kNow marmot is open without an end, plain is
    // under maintenance with no window, and prep is in preparation inside its window. The others
    // must be dropped: future starts in 2099, gone has a status below -2, and baddate has a month
    // 13. The product org.orvel.nothing is left without a record.
    return R"({"APP_VERSION": "1.3", "ALL_STATUS": 0, "ENTRY_VERSION": )" + std::to_string(entryVersion) + R"(, "CONTENTS_STATUS": [
        {"KEY": "org.orvel.marmot", "STATUS": 0, "START_DATE": "2020-01-01T00:00:00+0900", "EXPIRE_DATE": "Unlimited", "YOUTUBE": "vidM", "Detail": "page_marmot"},
        {"KEY": "org.orvel.plain", "STATUS": -2, "YOUTUBE": "vidP"},
        {"KEY": "org.orvel.future", "STATUS": 0, "START_DATE": "2099-01-01T00:00:00+0000", "EXPIRE_DATE": "Unlimited"},
        {"KEY": "org.orvel.gone", "STATUS": -3},
        {"KEY": "org.orvel.prep", "STATUS": -1, "START_DATE": "2020-01-01T00:00:00Z", "EXPIRE_DATE": "2030-01-01T00:00:00Z"},
        {"KEY": "org.orvel.baddate", "STATUS": 0, "START_DATE": "2020-13-45", "EXPIRE_DATE": "Unlimited"}]})";
}

class CatalogueTest : public SelectionFixture
{
protected:
    CapturedReports m_Quiet; // the screens' log lines
    UIWindow m_Window {UIRect::Make(0, 0, 320, 480)};
    std::shared_ptr<CNavigationController> m_Navigation = std::make_shared<CNavigationController>();
    CatalogueServer m_Server;

    // The order matters. The base set-up comes first, the catalogue file is written before it is
    // loaded, and the server's address and status answer are in place before FetchStatus asks for
    // them.
    void SetUp() override
    {
        SelectionFixture::SetUp();
        Write("Resource00-Res.plist", ShopCatalogue());
        CResources00Accessor::sharedInstance().loadFromFile((m_Root / "bundle/Resource00-Res.plist").string());
        Write("page_marmot.html", "<html><body>Marmot's page</body></html>");
        GetMainScreen().bounds = UIRect::Make(0, 0, 320, 480);
        m_Navigation->SetView(std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480)));
        auto root = std::make_shared<UIViewController>();
        // The root controller and the navigation controller share one view, so screens pushed
        // later appear inside the window.
        root->SetView(m_Navigation->GetView());
        m_Window.SetRootViewController(root);
        m_Window.MakeKeyAndVisible();
        // Advance now drives this window, which is where the fades and delays of the screens run.
        m_Clock = &m_Window;
        CShopStatusManager::setNetworkWaitStep([] {});
        // Fixes the time the screen checks windows against, so the result does not depend on the
        // day the tests run.
        CShop00ViewController::setNow([] { return kNow; });
        CLaunchWebPage::setStaticFileHost(m_Server.URL(""));
        m_Server.Answer(kStatusPath, StatusDocument(7));
        // Both values are run-wide and would otherwise carry the rotation and the counts of one
        // test into the next.
        CShopEntries::lastShownID() = -1;
        CShop00ViewController::shown() = {};
        FetchStatus();
    }
    void TearDown() override
    {
        // The screens are popped while the hooks are still set, and a running status request is
        // waited for before those hooks and the host are cleared. Clearing them first could let a
        // late request meet the wrong settings.
        while (!m_Navigation->pushedViewControllers().empty())
            m_Navigation->popViewController();
        m_Navigation->pushViewController(nullptr); // lets the popped screen go
        CShopStatusManager::sharedInstance().waitForRequest();
        CShopStatusManager::setNetworkWaitStep(nullptr);
        CShop00ViewController::setNow(nullptr);
        CLaunchWebPage::setStaticFileHost("");
        SelectionFixture::TearDown();
    }
    static void FetchStatus()
    {
        CapturedReports quiet;
        CShopStatusManager& shop = CShopStatusManager::sharedInstance();
        shop.reloadAppVersion();
        shop.requestShopStatusFromServer();
        shop.waitForRequest();
        // ASSERT_TRUE leaves only this function. If the fetch fails the test is marked as failed,
        // but SetUp and the test body still run on.
        ASSERT_TRUE(shop.isSuccessGetShopStatus());
    }
    // Writes one item as a property list fragment. The "NO" label makes the row look up
    // Groove0000, so its dance text reads "Groove". The name goes in unescaped and must not
    // contain markup characters.
    static std::string ShopItem(int shopID, const char* name, const char* product, const char* version)
    {
        return std::string("<dict><key>ID</key><integer>") + std::to_string(shopID) + "</integer><key>ShopID</key><integer>" +
               std::to_string(shopID) + "</integer><key>Name</key><string>" + name + "</string><key>Product ID</key><string>" + product +
               "</string><key>Shop Image</key><string>shop_icon</string><key>Version</key><string>" + version +
               "</string><key>Force Dance Label</key><string>NO</string><key>Dance Name</key><string>Groove0000</string>"
               "<key>Select Image</key><string>select_alpaca</string></dict>";
    }
    // The items are written out of shop order, with the IDs 0, 5, 2, 1, 3, 4, 6, 7, so a listing
    // that merely kept the file's order would fail. Alpaca is the built-in item, and Marmot's name
    // holds the full-width parenthesis that splits it into two sizes.
    static std::string ShopCatalogue()
    {
        return "<plist><dict><key>Character Resource</key><dict>"
               "<key>Alpaca0000</key>" + ShopItem(0, "Alpaca", "default", "1.0") +
               "<key>Plain0000</key>" + ShopItem(5, "Plain", "org.orvel.plain", "1.3") +
               "<key>Marmot0000</key>" + ShopItem(2, "Marmot\xEF\xBC\x88" "gift)", "org.orvel.marmot", "1.3") +
               "<key>Future0000</key>" + ShopItem(1, "Future", "org.orvel.future", "1.3") +
               "<key>Gone0000</key>" + ShopItem(3, "Gone", "org.orvel.gone", "1.3") +
               "<key>Prep0000</key>" + ShopItem(4, "Prep", "org.orvel.prep", "1.2") +
               "<key>BadDate0000</key>" + ShopItem(6, "Bad", "org.orvel.baddate", "1.3") +
               "<key>Nothing0000</key>" + ShopItem(7, "Nothing", "org.orvel.nothing", "1.3") +
               "</dict><key>Dance Resource</key><dict><key>Groove0000</key><dict><key>ID</key><integer>0</integer>"
               "<key>Name</key><string>Groove</string></dict></dict></dict></plist>";
    }

    // Pushes a catalogue screen and runs the clock until its announcement fetch has ended and
    // the page (if any) has loaded and faded in.
    std::shared_ptr<CShop00ViewController> OpenShop()
    {
        auto shop = std::make_shared<CShop00ViewController>();
        shop->setNavigationController(m_Navigation.get());
        m_Navigation->pushViewController(shop);
        shop->viewWillAppear();
        CapturedReports quiet;
        Advance(0.6);
        // Waits at most about one second of real time, 200 times 5 ms. If the fetch hangs, the
        // loop ends and the test's own expectations fail instead of blocking the run.
        for (int i = 0; i < 200 && shop->isFetchingEntries(); ++i)
            Thread::Sleep(0.005);
        Settle(shop.get());
        return shop;
    }
    // Steps the clock a frame at a time until there is no overlay or its page has stopped loading,
    // at most 100 frames. The last 0.6 seconds let a fade in or out finish, which PageShown relies
    // on.
    void Settle(CShop00ViewController* shop)
    {
        for (int i = 0; i < 100; ++i)
        {
            Advance(1.0 / 60.0);
            if (shop->webViewController() == nullptr || !shop->webViewController()->webView().isLoading())
                break;
            Thread::Sleep(0.005);
        }
        Advance(0.6);
    }
    // Leaves the screen by its own back button and gives the clock a moment to finish the
    // departure. The caller's pointer still keeps the screen alive.
    void Close(const std::shared_ptr<CShop00ViewController>& shop)
    {
        shop->onButtonBack();
        Advance(0.1);
    }
    void ServeEntries(const std::string& entries)
    {
        // The argument is the inside of the JSON array, so several entries are joined with commas
        // by the caller.
        m_Server.Answer(kEntriesPath, R"({"Entries": [)" + entries + "]}");
    }
    std::string Entry(const std::string& id, const char* page, const char* start = "2020-01-01T00:00:00Z", const char* expire = "Unlimited")
    {
        // The ID is pasted in as raw JSON, so "1" gives a number while "\"8\"" gives a text, which
        // makes a damaged entry. The page is turned into a full address on the local server.
        return std::string(R"({"ID": )") + id + R"(, "START_DATE": ")" + start + R"(", "EXPIRE_DATE": ")" + expire + R"(", "URL": ")" +
               m_Server.URL(page) + "\"}";
    }
    static std::string PageShown(CShop00ViewController& shop)
    {
        CWebViewController* overlay = shop.webViewController();
        // An overlay that is still fading counts as not shown, so callers have to let the clock
        // run first.
        if (overlay == nullptr || overlay->GetView()->GetAlpha() < 1.0f)
            return "";
        const std::string& url = overlay->webView().pageURL();
        // Keeps what follows the last slash, so a page served as "/a.html" is reported as
        // "a.html".
        return url.substr(url.rfind('/') + 1);
    }
};

TEST(ShopEntriesTest, DatesQueriesAndBooleans)
{
    std::time_t t = 0;
    // 09:00 at an offset of nine hours is midnight UTC, the same moment as the "Z" form below.
    ASSERT_TRUE(CShopEntries::parseDate("2026-06-01T09:00:00+0900", t));
    EXPECT_EQ(t, kNow);
    ASSERT_TRUE(CShopEntries::parseDate("2026-06-01T00:00:00Z", t));
    EXPECT_EQ(t, kNow);
    // Each text breaks the format in its own way: no time, month 13, no zone, an offset without
    // its minutes, free text and nothing at all.
    for (const char* bad : {"2026-06-01", "2026-13-01T00:00:00Z", "2026-06-01T00:00:00", "2026-06-01T00:00:00+09", "June 1st", ""})
        EXPECT_FALSE(CShopEntries::parseDate(bad, t)) << bad;
    EXPECT_TRUE(CShopEntries::windowContains("2026-06-01T00:00:00Z", "2026-06-01T00:00:00Z", kNow)) << "both ends belong to the window";
    EXPECT_TRUE(CShopEntries::windowContains("2020-01-01T00:00:00Z", "Unlimited", kNow));
    // One second past kNow is already outside. The next case shows that an end which is neither a
    // date nor "Unlimited" closes the window instead of leaving it open.
    EXPECT_FALSE(CShopEntries::windowContains("2026-06-01T00:00:01Z", "Unlimited", kNow));
    EXPECT_FALSE(CShopEntries::windowContains("2020-01-01T00:00:00Z", "never", kNow));

    EXPECT_EQ(CShopEntries::queryValue("checked=YES"), std::optional<std::string>("YES"));
    EXPECT_EQ(CShopEntries::queryValue("a=b=c"), std::optional<std::string>("b=c"));
    EXPECT_EQ(CShopEntries::queryValue("checked"), std::nullopt) << "no '=': no value";
    struct Case
    {
        const char* text;
        bool value;
    };
    // Covers words, single letters and digits in both senses. "007" shows that leading zeros do
    // not hide a non-zero digit, and an empty text is false.
    for (const Case& c : {Case {"YES", true}, {"y", true}, {"true", true}, {"T", true}, {"1", true}, {"007", true}, {"NO", false}, {"0", false},
                          {"", false}, {"false", false}})
        EXPECT_EQ(CShopEntries::boolValue(c.text), c.value) << c.text;
}

TEST(AnnouncementAnchorsTest, OnlyWindowCloseHandlersAreRewritten)
{
    // The handler has to start with the window object and contain a close call. The call may go
    // through a parent and be followed by more code, but a leading blank or another object is
    // enough to refuse it.
    EXPECT_TRUE(IsCloseHandler("window.close()"));
    EXPECT_TRUE(IsCloseHandler("window.parent.close(); return false;")) << "contains, need not end in it";
    EXPECT_FALSE(IsCloseHandler("self.close()"));
    EXPECT_FALSE(IsCloseHandler(" window.close()"));
    EXPECT_FALSE(IsCloseHandler("window.open()"));
    // Mixes quoting styles, upper-case markup, a foreign handler and an anchor that is never
    // closed. Three of the four anchors close the window, so changed is 3.
    const CloseAnchorRewrite rewrite = RewriteCloseAnchors(
        "<html><body><p><a href='#' onclick=\"window.close()\">Close</a><A HREF='x.html' ONCLICK='window.top.close();'>Also</A>"
        "<a href='keep.html' onclick='alert(1)'>Keep</a><div><a onclick='window.close()'>nested, unclosed<div></body>");
    EXPECT_EQ(rewrite.changed, 3);
    CWebView view;
    // The result is loaded into a web view so that the links are checked as the page parser sees
    // them, not as text.
    view.loadHTMLString(rewrite.html, "about:blank");
    // ASSERT rather than EXPECT, because the lines below index the four links.
    ASSERT_EQ(view.links().size(), 4u);
    EXPECT_EQ(view.links()[0].href, "command:close");
    EXPECT_EQ(view.links()[0].onclick, "");
    EXPECT_EQ(view.links()[1].href, "command:close");
    EXPECT_EQ(view.links()[2].href, "keep.html");
    EXPECT_EQ(view.links()[2].onclick, "alert(1)");
    EXPECT_EQ(view.links()[3].href, "command:close");
    const std::string plain = "<p>No links <b>here";
    EXPECT_EQ(RewriteCloseAnchors(plain).html, plain) << "an unchanged page comes back as it was";
    EXPECT_EQ(RewriteCloseAnchors("").changed, 0);
}

// Starts from the fixture's eight items and follows them to the rows. Three pass, ordered by shop
// ID as Marmot 2, Prep 4 and Plain 5, and the rows are then checked for each state.
TEST_F(CatalogueTest, RowsListTheOfferedItemsWithTheirTapes)
{
    std::shared_ptr<CShop00ViewController> shop = OpenShop();
    std::vector<std::string> keys;
    for (const CShopEntries::ListedItem& item : shop->sortedCharacterResource())
        keys.push_back(item.key);
    // Shop order; built-in, future, -3, unparsable dates and items without a record are left out.
    EXPECT_EQ(keys, (std::vector<std::string> {"Marmot0000", "Prep0000", "Plain0000"}));
    EXPECT_EQ(shop->numberOfRows(), 5) << "the coming-soon and footer rows follow";
    EXPECT_EQ(CShop00ViewController::shown().rows, 3);
    // Prep and Plain are taped, Marmot is not.
    EXPECT_EQ(CShop00ViewController::shown().taped, 2);

    // The reference belongs to the screen's cell, so shop must stay alive as long as it is used.
    CShopTableViewCell& marmot = *shop->getTableCellWithTag(0);
    EXPECT_EQ(marmot.state(), CShopTableViewCell::State::kAvailable);
    EXPECT_TRUE(marmot.imageThankYou()->IsHidden());
    EXPECT_FALSE(marmot.imageNew()->IsHidden()) << "its Version equals the app's";
    EXPECT_FALSE(marmot.buttonDemo()->IsHidden());
    EXPECT_FALSE(marmot.buttonDetail()->IsHidden()) << "its record has a Detail";
    EXPECT_EQ(marmot.viewGroup00()->GetAlpha(), 1.0f);
    EXPECT_EQ(marmot.forceBackgroundColor(), UIColor::RGBA(1, 1, 1, 1));
    EXPECT_EQ(marmot.labelDance()->GetText(), "Groove");
    // The run count is asserted first, since the next checks read the second run.
    ASSERT_EQ(marmot.label00()->attributedText().runs().size(), 2u) << "the tail from the full-width parenthesis is smaller";
    EXPECT_EQ(marmot.label00()->attributedText().runs()[1].text, "\xEF\xBC\x88gift)");
    EXPECT_EQ(marmot.label00()->attributedText().runs()[1].style.font, "Sans Bold 10");

    CShopTableViewCell& prep = *shop->getTableCellWithTag(1);
    EXPECT_EQ(prep.state(), CShopTableViewCell::State::kPreparation);
    EXPECT_FALSE(prep.imageThankYou()->IsHidden());
    EXPECT_TRUE(prep.buttonDemo()->IsHidden());
    EXPECT_TRUE(prep.buttonDetail()->IsHidden());
    EXPECT_TRUE(prep.imageNew()->IsHidden());
    EXPECT_EQ(prep.viewGroup00()->GetAlpha(), 0.5f);
    EXPECT_EQ(prep.imageViewIcon()->GetAlpha(), 0.5f);
    EXPECT_EQ(prep.forceBackgroundColor(), UIColor::RGBA(0.902f, 0.902f, 0.871f, 1));
    EXPECT_EQ(shop->getTableCellWithTag(2)->state(), CShopTableViewCell::State::kMaintenance);

    // A row without a record: available, no detail button; an ASCII parenthesis keeps one size.
    CShopTableViewCell lone(UIRect::Make(0, 0, 320, CShopTableViewCell::kHeight));
    PropertyList entry = PropertyList::MakeDictionary();
    entry.Set("Name", PropertyList::String("Lone (one)"));
    entry.Set("Version", PropertyList::String("1.2"));
    lone.setCharacterInfo(entry);
    lone.setShopStatus(nullptr);
    lone.SetProductText();
    EXPECT_EQ(lone.state(), CShopTableViewCell::State::kAvailable);
    EXPECT_FALSE(lone.buttonDemo()->IsHidden());
    EXPECT_TRUE(lone.buttonDetail()->IsHidden());
    EXPECT_TRUE(lone.imageNew()->IsHidden()) << "1.2 is older than the app's 1.3";
    EXPECT_EQ(lone.label00()->attributedText().runs().size(), 1u);
}

TEST_F(CatalogueTest, AnnouncementsRotateAndSkipDamagedEntries)
{
    for (const char* page : {"/a.html", "/b.html", "/c.html", "/late.html", "/bad.html"})
        m_Server.Answer(page, std::string("<html><body>") + page + "</body></html>");
    // IDs 1, 2 and 3 are displayable and sit at indices 0, 2 and 5. Between them lie an ID sent as
    // a text, a start that does not parse and an entry that opens in 2027, after kNow.
    ServeEntries(Entry("1", "/a.html") + "," + Entry("\"8\"", "/bad.html") + "," + Entry("2", "/b.html") + "," +
                 Entry("9", "/bad.html", "tomorrow") + "," + Entry("4", "/late.html", "2027-01-01T00:00:00Z") + "," + Entry("3", "/c.html"));
    std::vector<std::string> shown;
    // The first opening starts from -1 and takes index 0. The second passes over the text ID to
    // index 2, the third over both unusable dates to index 5, and the fourth finds nothing after
    // ID 3 and wraps to the first.
    for (int opening = 0; opening < 4; ++opening)
    {
        std::shared_ptr<CShop00ViewController> shop = OpenShop();
        shown.push_back(PageShown(*shop));
        Close(shop);
    }
    EXPECT_EQ(shown, (std::vector<std::string> {"a.html", "b.html", "c.html", "a.html"}));
    EXPECT_EQ(m_Server.Asked("/bad.html"), 0) << "a string ID and an unparsable date are never shown";
    // The run-wide count adds up over the four screens, although each screen was a new object.
    EXPECT_EQ(CShop00ViewController::shown().announcements, 4);
}

TEST_F(CatalogueTest, ATickedCheckBoxHidesItsEntryForGood)
{
    // The check box is an ordinary link in the page, and the screen learns of the tick from the
    // navigation it causes.
    m_Server.Answer("/a.html", "<html><body>A <a href='shopwv://clickedCheckBox?checked=YES'>do not show again</a></body></html>");
    m_Server.Answer("/b.html", "<html><body>B</body></html>");
    ServeEntries(Entry("1", "/a.html") + "," + Entry("2", "/b.html"));
    std::shared_ptr<CShop00ViewController> shop = OpenShop();
    ASSERT_EQ(PageShown(*shop), "a.html");
    CWebView& page = shop->webViewController()->webView();
    // A query without "=" carries no value: the box stays unticked.
    page.clickLink("shopwv://clickedCheckBox?YES");
    EXPECT_FALSE(shop->isNowWebViewNotDisplay());
    page.clickLink("shopwv://clickedCheckBox?checked=YES");
    EXPECT_TRUE(shop->isNowWebViewNotDisplay());
    // The page has no close link, so a touch closes it. The saved list is read after that, once
    // the fade is over.
    page.touchesEnded();
    Advance(0.6);
    EXPECT_EQ(shop->webViewController(), nullptr);
    // What is saved is the entry's ID, not its position, so it still fits when the server reorders
    // the list.
    const PropertyList saved = CSaveData::sharedInstance().getSaveData(kSaveDataShopNotDisplayKey);
    ASSERT_EQ(saved.Items().size(), 1u);
    EXPECT_EQ(saved.Items()[0].AsInteger(), 1);
    Close(shop);
    // Never again, also in a new run (the last-shown ID starts afresh).
    CShopEntries::lastShownID() = -1;
    // With ID 1 hidden, entry 2 is the sole candidate. The second opening finds nothing after it
    // and falls back to the first displayable entry, which is entry 2 again.
    for (int opening = 0; opening < 2; ++opening)
    {
        shop = OpenShop();
        EXPECT_EQ(PageShown(*shop), "b.html");
        Close(shop);
    }
}

TEST_F(CatalogueTest, ClosePagesLinksAndTouches)
{
    // This page brings its own close link, the other one does not, and that difference decides
    // whether a touch closes it.
    m_Server.Answer("/own.html", "<html><body><a href='#' onclick='window.close()'>Close</a> <a href='https://example.org/more'>More</a></body></html>");
    m_Server.Answer("/plain.html", "<html><body>Touch to close</body></html>");
    ServeEntries(Entry("1", "/own.html") + "," + Entry("2", "/plain.html"));
    std::vector<std::string> opened;

    std::shared_ptr<CShop00ViewController> shop = OpenShop();
    // Collects outside addresses in a list, so no browser is opened and the test can compare them.
    shop->openURL = [&](const std::string& url) { opened.push_back(url); };
    ASSERT_EQ(PageShown(*shop), "own.html");
    CWebView& own = shop->webViewController()->webView();
    ASSERT_EQ(own.links().size(), 2u);
    EXPECT_EQ(own.links()[0].href, "command:close");
    EXPECT_EQ(own.webViewDelegate(), nullptr) << "the page closes through its link, not on a touch";
    // Both actions must leave the overlay alone: with no delegate the touch has no effect, and the
    // outside link is handed to openURL.
    own.touchesEnded();
    own.clickLink("https://example.org/more");
    Advance(0.6);
    EXPECT_EQ(opened, std::vector<std::string> {"https://example.org/more"});
    ASSERT_EQ(PageShown(*shop), "own.html") << "a touch and an outside link leave it in place";
    own.clickLink("command:close");
    Advance(0.6);
    EXPECT_EQ(shop->webViewController(), nullptr);
    Close(shop);

    shop = OpenShop();
    ASSERT_EQ(PageShown(*shop), "plain.html");
    shop->webViewController()->webView().touchesEnded();
    Advance(0.6);
    EXPECT_EQ(shop->webViewController(), nullptr) << "a page without close links closes on a touch";
    Close(shop);

    // Leaving before the entries arrive: nothing shows afterwards.
    auto early = std::make_shared<CShop00ViewController>();
    early->setNavigationController(m_Navigation.get());
    m_Navigation->pushViewController(early);
    CapturedReports quiet;
    // Slightly shorter than the 0.6 seconds OpenShop allows, so the back button is pressed early
    // in the screen's life.
    Advance(0.55);
    early->onButtonBack();
    // A running fetch is still waited for, so that a late answer gets its chance to open a page by
    // mistake before the checks.
    for (int i = 0; i < 200 && early->isFetchingEntries(); ++i)
        Thread::Sleep(0.005);
    Advance(0.6);
    EXPECT_FALSE(early->isEnableOpenWebView());
    // Either outcome will do: no overlay at all, or one that was never given a page.
    EXPECT_TRUE(early->webViewController() == nullptr || early->webViewController()->webView().pageURL().empty());
}

TEST_F(CatalogueTest, TheDemoButtonChecksTheEntryListAndTheVideo)
{
    // A failed page load removes the overlay at once; the detail page comes from the bundle.
    ServeEntries(Entry("1", "/missing.html"));
    std::shared_ptr<CShop00ViewController> shop = OpenShop();
    EXPECT_EQ(shop->webViewController(), nullptr);
    // Row 0 is Marmot, whose "Detail" names page_marmot, the file SetUp wrote into the bundle.
    shop->handleButtonDetail(0);
    ASSERT_NE(shop->webViewController(), nullptr);
    EXPECT_NE(shop->webViewController()->webView().html().find("Marmot's page"), std::string::npos);
    EXPECT_EQ(shop->webViewController()->webView().webViewDelegate(), nullptr) << "a touch does not close a detail page";
    shop->hideWebView();
    Advance(0.6);

    // Presses the demo button and pumps both kinds of time until the waiting indicator is gone, at
    // most 400 steps. The extra 0.1 seconds let what follows, an alert or a pushed page, settle.
    const auto press = [&](int row) {
        CapturedReports quiet;
        shop->handleButtonDemo(row);
        for (int i = 0; i < 400 && (shop->indicatorViewController() != nullptr); ++i)
        {
            Advance(1.0 / 60.0);
            Thread::Sleep(0.002);
        }
        Advance(0.1);
    };
    // The video does not exist: the alert, the screen stays.
    press(0);
    ASSERT_NE(shop->currentAlert(), nullptr);
    EXPECT_EQ(shop->currentAlert()->GetMessage(), "Shop Demo Error");
    EXPECT_EQ(shop->alertType(), 0);
    shop->currentAlert()->DismissWithClickedButtonIndex(0);
    EXPECT_EQ(m_Navigation->topPushedViewController(), shop.get());

    m_Server.Answer("/embed/vidM", "<html>player</html>");
    press(0);
    // Counts the failed request of the first press as well as this one, so each press asks the
    // server again.
    EXPECT_EQ(m_Server.Asked("/embed/vidM"), 2);
    // The cast yields null when the top screen is something else, and the assertion below stops
    // the test before it is used.
    auto* demo = dynamic_cast<CShopDemoViewController*>(m_Navigation->topPushedViewController());
    ASSERT_NE(demo, nullptr) << "the demo page is pushed";
    EXPECT_EQ(demo->strURL(), "vidM");
    demo->onButtonBack();
    EXPECT_EQ(m_Navigation->topPushedViewController(), shop.get());

    // The entry list changed on the server: the alert, then the screen is gone.
    m_Server.Answer(kStatusPath, StatusDocument(8));
    press(0);
    ASSERT_NE(shop->currentAlert(), nullptr);
    EXPECT_EQ(shop->currentAlert()->GetMessage(), "Shop EntryCheck Invalid");
    EXPECT_EQ(shop->currentAlert()->GetTitle(), "Title Caution");
    EXPECT_EQ(shop->checkShopEntryVersion(), 1);
    // Dismissing this alert also leaves the screen, unlike the video alert above, after which the
    // screen stayed.
    shop->currentAlert()->DismissWithClickedButtonIndex(0);
    EXPECT_TRUE(m_Navigation->pushedViewControllers().empty());
}

TEST_F(CatalogueTest, TheDemoPageGetsTheScreenDoubledAndFollowsThePlayer)
{
    // The template asks for width and height twice, so the order of the four numbers matters. The
    // 320 by 480 screen is doubled to 640 by 960, and "%%" must come out as one percent sign.
    Write("YoutubeTemplate.html", "<html><div id='p' style='width:%.0fpx;height:%.0fpx'></div><script>var w=%.0f,h=%.0f,"
                                  "id='%@';/* 100%% */</script></html>");
    CShopDemoViewController demo;
    // The identifier is set before GetView, because building the view fills the template with it.
    demo.setStrURL("vidM");
    CapturedReports quiet;
    demo.GetView();
    const std::string& html = demo.webView()->html();
    EXPECT_NE(html.find("width:640px;height:960px"), std::string::npos) << html;
    EXPECT_NE(html.find("w=640,h=960,id='vidM'"), std::string::npos) << html;
    EXPECT_NE(html.find("100%"), std::string::npos);
    const double n[4] = {1, 2, 3, 4};
    // "%f" takes 1 and "%.2f" takes 2, since "%d" is not a conversion here and uses up no number.
    // There is a single text, so the second "%@" stays as it stands.
    EXPECT_EQ(CShopDemoViewController::fillTemplate("%f %@ %d %@ %.2f", n, "x"), "1.000000 x %d %@ 2.00") << "only the contract's conversions";

    demo.webView()->clickLink("ytplayer://onReady?data=");
    ASSERT_FALSE(demo.webView()->scriptsRun().empty());
    EXPECT_EQ(demo.webView()->scriptsRun().back(), "ytPlayer.playVideo();") << "ready: playing without a touch";
    demo.webView()->clickLink("ytplayer://onStateChange?data=2");
    demo.webView()->clickLink("ytplayer://onGetInfo");
    // An empty value keeps its "=", as in "onReady=", while an event without a query is logged by
    // its bare name.
    EXPECT_EQ(demo.events(), (std::vector<std::string> {"onReady=", "onStateChange=2", "onGetInfo"}));
    bool popped = false;
    // The page has no container here, so pop is replaced. Checking the last script inside the
    // callback proves the order, because afterwards one could not tell whether the pause came
    // before the departure.
    demo.pop = [&] {
        popped = true;
        EXPECT_EQ(demo.webView()->scriptsRun().back(), "ytPlayer.pauseVideo();") << "paused before the page goes";
    };
    demo.onButtonBack();
    // Without this, a callback that never ran would let the check inside it go unnoticed.
    EXPECT_TRUE(popped);
}

TEST_F(CatalogueTest, TheStoreLookUpComparesVersions)
{
    CAppStoreManager store;
    CAppStoreManager::setLookupHost("store.example.org");
    EXPECT_EQ(CAppStoreManager::lookupAddress(), "https://store.example.org/lookup?country=jp&id=407215963") << "HTTPS unless the host says otherwise";
    // Declared before the server because the handler refers to it and must not outlive it. It
    // changes only between requests.
    std::string body;
    LoopbackHTTPServer server([&](const LoopbackHTTPServer::Request& request) {
        EXPECT_EQ(request.target, "/lookup?country=jp&id=407215963");
        return LoopbackHTTPServer::Reply("200 OK", body);
    });
    CAppStoreManager::setLookupHost(server.URL(""));
    // Sets the next answer, runs one look-up to its end and returns the verdict. Waiting for the
    // request keeps body from being replaced while an answer is still being made.
    const auto lookUp = [&](const std::string& answer) {
        body = answer;
        CapturedReports quiet;
        store.reguestAppStoreInfo();
        store.waitForRequest();
        EXPECT_FALSE(store.isCheckingNow());
        return store.getAppVersionCheckResult();
    };
    // 2 stands for no usable verdict. Each damaged answer below must bring it back, even though
    // the good answer before them gave 0.
    EXPECT_EQ(store.getAppVersionCheckResult(), 2) << "before any look-up";
    EXPECT_EQ(lookUp(R"({"results": [{"version": "1.3"}]})"), 0) << "equal versions";
    for (const char* bad : {R"({"results": []})", R"({"results": [{"trackName": "no version"}]})", "{\"res", "[]"})
        EXPECT_EQ(lookUp(bad), 2) << bad;
    // The first result alone counts, so the version becomes 1.4 and not 9.9. It is newer than the
    // app's 1.3, hence 1.
    EXPECT_EQ(lookUp(R"({"results": [{"version": "1.4"}, {"version": "9.9"}]})"), 1);
    EXPECT_EQ(store.appStoreVersion(), "1.4");
    // An answer of 1.0 would not be newer than the app, so a result that stays 1 shows that the
    // earlier finding was kept.
    EXPECT_EQ(lookUp(R"({"results": [{"version": "1.0"}]})"), 1) << "a newer store version is known: no further request";
    // The host is static and would otherwise keep pointing at a server that ends with this test.
    CAppStoreManager::setLookupHost("");
}
} // namespace
