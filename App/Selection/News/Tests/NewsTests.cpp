/*
 * Exercises the news feature from the list file to the page on screen, with read marks kept in the
 * save data. Before each test the fixture writes a news list and its pages and puts a navigation
 * stack into a 320 x 480 window, which gives the pages their size. A test then pushes a page or
 * the list, lets time run and looks at the views, the links handed to openURL and the saved bits.
 * Whenever a test changes the list file it resets the accessor before reading through the manager
 * again.
 */
#include <gtest/gtest.h>

#include "App/Main/SecondaryScreens.h"
#include "App/Selection/News/NewsListManager.h"
#include "App/Selection/News/NewsListViewController.h"
#include "App/Selection/News/NewsViewController.h"
#include "App/Selection/SaveData.h"
#include "App/Selection/Views/TestSupport/SelectionFixture.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace
{
class NewsTest : public SelectionFixture
{
protected:
    CapturedReports m_Quiet;
    UIWindow m_Window {UIRect::Make(0, 0, 320, 480)};
    std::shared_ptr<CNavigationController> m_Navigation = std::make_shared<CNavigationController>();

    void SetUp() override
    {
        SelectionFixture::SetUp();
        GetMainScreen().bounds = UIRect::Make(0, 0, 320, 480);
        m_Navigation->SetView(std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480)));
        auto root = std::make_shared<UIViewController>();
        // The root shares the navigation controller's view, so what the stack puts into that view
        // is inside the window.
        root->SetView(m_Navigation->GetView());
        m_Window.SetRootViewController(root);
        m_Window.MakeKeyAndVisible();
        m_Clock = &m_Window;
        // The tests address items by list index, not by id: indices 0 to 4 hold the ids 0, 3, 40,
        // 5 and 6. Id 40 lies beyond the 32 read bits, index 3 has another version than the 1.3
        // saved below, and index 4 names a web address instead of a page file.
        WriteNews(Item(0, "1.3", "First", "first.html") + Item(3, "1.3", "Second (short) tail", "second.txt") +
                  Item(40, "1.3", "Forty", "forty.nib") + Item(5, "1.2", "Old", "first.html") + Item(6, "1.3", "Web", "https://example.org/news"));
        // The saved version matches the "1.3" items and no read bit is set, so those items start
        // out as new.
        CSaveData::sharedInstance().setSaveData(std::string_view("1.3"), kSaveDataNewsLastVersionKey);
        CSaveData::sharedInstance().setSaveData(0, kSaveDataNewsReadIdKey);
        Write("first.html", "<html><body style='height:$(HEIGHT)'><div style='height:$(HEIGHT-30px)'>First news</div>"
                            "<a href='https://example.org/more'>more</a></body></html>");
        Write("second.txt", "Second news, in plain text.");
        Write("forty.layout", R"({"view": {"class": "UIView", "frame": [0, 0, 200, 100], "subviews": [{"class": "UILabel", "text": "Forty"}]}})");
    }
    void TearDown() override
    {
        while (!m_Navigation->pushedViewControllers().empty())
            m_Navigation->popViewController();
        m_Navigation->pushViewController(nullptr);
        CNewsListAccessor::reset();
        SelectionFixture::TearDown();
    }
    static std::string Item(int id, const char* version, const char* title, const char* text)
    {
        return std::string("<dict><key>id</key><integer>") + std::to_string(id) + "</integer><key>version</key><string>" + version +
               "</string><key>title</key><string>" + title + "</string><key>heading</key><string>" + title +
               " heading</string><key>text</key><string>" + text + "</string></dict>";
    }
    void WriteNews(const std::string& items)
    {
        Write("NewsList.plist", "<plist><array>" + items + "</array></plist>");
        // Reset after the write, not before it: a read between the two would bring back the old
        // list.
        CNewsListAccessor::reset();
    }
    // A page pushed as the list pushes it, shown after its 0.1 s delay.
    std::shared_ptr<CNewsViewController> ShowPage(const std::string& file, int backTo = 0)
    {
        // File, heading and return target are set before the push, so they are there whenever the
        // page builds its views. The 0.4 s run past the delay but stay far below
        // kLoadTimeLimitSeconds, so a load that has finished here was not ended by the time limit.
        auto page = std::make_shared<CNewsViewController>();
        page->setWebFileName(file);
        page->setHeading("Heading");
        page->setBackTo(backTo);
        m_Navigation->pushViewController(page);
        page->viewWillAppear();
        Advance(0.4);
        return page;
    }
};

TEST_F(NewsTest, ReadBitsPerIdAndVersion)
{
    CNewsListManager& news = CNewsListManager::sharedInstance();
    ASSERT_EQ(news.getNewsCount(), 5);
    const auto isNew = [&](int index) { return news.isNewNews(news.getNewsIndex(index)); };
    EXPECT_TRUE(isNew(0));
    EXPECT_FALSE(isNew(3)) << "another version's item is never new";
    // Index 1 holds id 3, so the saved integer becomes 1 << 3, which is 8.
    news.setNewsReaded(news.getNewsIndex(1));
    EXPECT_EQ(CSaveData::sharedInstance().getSaveDataIntForKey(kSaveDataNewsReadIdKey), 1 << 3);
    EXPECT_FALSE(isNew(1));
    EXPECT_TRUE(isNew(0)) << "one bit per id";
    news.setNewsReaded(news.getNewsIndex(2));
    EXPECT_TRUE(isNew(2)) << "id 40 has no bit and stays new";
    EXPECT_EQ(CSaveData::sharedInstance().getSaveDataIntForKey(kSaveDataNewsReadIdKey), 1 << 3) << "and sets none (no shift by 40)";
    EXPECT_EQ(news.readCount(), 1);
    // The bit comes from the id's low byte and must lie in 0 to 31. For 256 + 40 that byte is 40,
    // for -1 it is 255, and both are out of range; 256 + 31 below leaves 31, the highest bit.
    for (const int id : {-1, 32, 256 + 40})
    {
        PropertyList item = PropertyList::MakeDictionary();
        item.Set("id", PropertyList::Integer(id));
        EXPECT_EQ(CNewsListManager::readBit(item), -1) << id;
    }
    PropertyList item = PropertyList::MakeDictionary();
    item.Set("id", PropertyList::Integer(256 + 31));
    EXPECT_EQ(CNewsListManager::readBit(item), 31);
    // An item with nothing but an id can be marked. Bit 31 makes the saved int negative, so the
    // comparison goes through uint32_t; bit 3 from above must survive.
    news.setNewsReaded(item);
    EXPECT_EQ(static_cast<uint32_t>(CSaveData::sharedInstance().getSaveDataIntForKey(kSaveDataNewsReadIdKey)), (1u << 31) | (1u << 3));
}

TEST_F(NewsTest, DamagedListsAreReadAsFarAsTheyGo)
{
    // A repeated id, an id that is a text and an entry that is no dictionary are left out.
    WriteNews(Item(1, "1.3", "A", "a.html") + Item(1, "1.3", "Again", "b.html") +
              "<dict><key>id</key><string>2</string></dict><string>stray</string>" + Item(2, "1.3", "B", "b.html"));
    // The manager reference stays good across the rewrites below; only the accessor is reset.
    CNewsListManager& news = CNewsListManager::sharedInstance();
    ASSERT_EQ(news.getNewsCount(), 2);
    // Of two items with the same id the first one stays: "A", not "Again".
    EXPECT_EQ(news.getNewsIndex(0).Get("title").AsString(), "A");
    EXPECT_EQ(news.getNewsIndex(1).Get("title").AsString(), "B");
    // An index past the end answers none.
    EXPECT_TRUE(news.getNewsIndex(2).IsNone());
    // The first text breaks off inside an item, the second is well formed but has a dictionary
    // where the array belongs. Both give an empty list.
    for (const char* damaged : {"<plist><array><dict>", "<plist><dict/></plist>"})
    {
        Write("NewsList.plist", damaged);
        CNewsListAccessor::reset();
        EXPECT_EQ(news.getNewsCount(), 0) << damaged;
    }
    std::filesystem::remove(m_Root / "bundle/NewsList.plist");
    CNewsListAccessor::reset();
    EXPECT_EQ(news.getNewsCount(), 0) << "no file: an empty list";
}

TEST_F(NewsTest, PagesOfTheThreeKinds)
{
    // 480 - 79 = 401 and 480 - 109 = 371. A placeholder that occurs twice is filled both times.
    EXPECT_EQ(CNewsViewController::fillHeights("$(HEIGHT) $(HEIGHT-30px) $(HEIGHT)", 480), "401px 371px 401px");

    std::shared_ptr<CNewsViewController> html = ShowPage("first.html");
    EXPECT_TRUE(html->isFinishedLoad());
    EXPECT_EQ(html->webView()->GetAlpha(), 1.0f);
    EXPECT_NE(html->webView()->html().find("height:401px"), std::string::npos);
    EXPECT_FALSE(html->backToNewsListButton()->IsHidden());
    EXPECT_TRUE(html->backToMainViewButton()->IsHidden());
    std::vector<std::string> opened;
    html->openURL = [&](const std::string& url) { opened.push_back(url); };
    // A clicked link goes to openURL, and the web view keeps its page instead of following the
    // link.
    html->webView()->clickLink("https://example.org/more");
    EXPECT_EQ(opened, std::vector<std::string> {"https://example.org/more"});
    EXPECT_NE(html->webView()->html().find("First news"), std::string::npos) << "the page stays";

    std::shared_ptr<CNewsViewController> text = ShowPage("second.txt", 1);
    EXPECT_EQ(text->webView()->GetSuperview(), nullptr) << "the web view is gone";
    EXPECT_FALSE(text->textView()->IsHidden());
    EXPECT_EQ(text->textView()->GetText(), "Second news, in plain text.");
    EXPECT_TRUE(text->backToNewsListButton()->IsHidden());
    EXPECT_FALSE(text->backToMainViewButton()->IsHidden());

    // Target 2 is neither the list (0) nor the main screen (1), so neither back button shows.
    std::shared_ptr<CNewsViewController> layout = ShowPage("forty.nib", 2);
    ASSERT_NE(layout->nibView(), nullptr);
    EXPECT_EQ(layout->GetView()->GetSubviews().front().get(), layout->nibView()) << "behind the page's other views";
    // The layout's own frame has its centre at y 50; the page moves it to half of the 480 px
    // height.
    EXPECT_EQ(layout->nibView()->GetCenter().y, 240.0f);
    EXPECT_TRUE(layout->backToNewsListButton()->IsHidden() && layout->backToMainViewButton()->IsHidden());
}

TEST_F(NewsTest, AMissingHtmlPageEndsTheWaitAndShowsEmpty)
{
    std::shared_ptr<CNewsViewController> page = ShowPage("missing.html");
    // The wait ended within ShowPage's 0.4 s, so the missing file itself ended it, not the
    // 10-second limit.
    EXPECT_TRUE(page->isFinishedLoad());
    EXPECT_EQ(page->webView()->GetAlpha(), 1.0f);
    EXPECT_EQ(page->webView()->html(), "");
}

TEST_F(NewsTest, TheListMarksNewItemsAndOpensTheirPages)
{
    auto list = std::make_shared<CNewsListViewController>();
    list->setNavigationController(m_Navigation.get());
    m_Navigation->pushViewController(list);
    list->viewWillAppear();
    ASSERT_EQ(list->numberOfRows(), 5);
    EXPECT_FALSE(list->cellForRow(0)->iconNew()->IsHidden());
    EXPECT_TRUE(list->cellForRow(3)->iconNew()->IsHidden());
    const std::vector<CAttributedRun>& runs = list->cellForRow(1)->titleLabel()->attributedText().runs();
    // The title "Second (short) tail" splits into the text before the parentheses, the
    // parenthesised part in its own font, and the text after it.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].text, "(short)");
    EXPECT_EQ(runs[1].style.font, "Sans 12");
    const CAttributedText nested = CNewsListViewController::attributedTitle("A (b (c) d)", UITextStyle());
    ASSERT_EQ(nested.runs().size(), 3u);
    EXPECT_EQ(nested.runs()[1].text, "(c)") << "only the innermost pair";
    EXPECT_LT(list->cellForRow(0)->newCenter().x, list->cellForRow(1)->newCenter().x) << "the mark follows the title";

    std::vector<std::string> opened;
    list->openURL = [&](const std::string& url) { opened.push_back(url); };
    // Row 4 is the item with the web address: it goes to openURL and pushes no page.
    list->selectRow(4);
    EXPECT_EQ(opened, std::vector<std::string> {"https://example.org/news"});
    EXPECT_FALSE(list->cellForRow(4)->iconNew()->IsHidden()) << "opened outside: still new";

    // The cell's button opens the row's page on the navigation stack. Row 1 is id 3, a text page.
    list->cellForRow(1)->button()->SendTouchUpInside();
    auto* page = dynamic_cast<CNewsViewController*>(m_Navigation->topPushedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->webFileName(), "second.txt");
    EXPECT_EQ(page->backTo(), 0);
    EXPECT_TRUE(list->cellForRow(1)->iconNew()->IsHidden()) << "read once opened";
    // Only the page opened in the app counts; the web item opened before it left no mark.
    EXPECT_EQ(CNewsListManager::sharedInstance().readCount(), 1);
    // The page is held by a raw pointer here and must not be used once it has been popped.
    page->backToNewsList();
    EXPECT_EQ(m_Navigation->topPushedViewController(), list.get());
}
} // namespace
