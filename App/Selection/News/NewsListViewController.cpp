/*
 * Builds the scrolling news list and opens the item behind a tapped row. Loading the view leads to
 * reloadData(), which throws away the old cells and makes one per item, each with a button that
 * calls selectRow() with its row number. selectRow() either hands a web address to openURL or
 * creates a page, connects its callbacks, marks the item read and shows the page. Both leaving
 * methods call viewWillDisappear(false) first, which plays the return sound, and then close the
 * screen through the navigation controller or a fallback.
 */
#include "App/Selection/News/NewsListViewController.h"

#include <algorithm>
#include <regex>

#include "App/Main/Localize.h"
#include "App/Main/SoundEffects.h"
#include "App/Selection/News/NewsListManager.h"
#include "App/Selection/News/NewsViewController.h"
#include "App/Selection/Screens/ScreenClock.h"
#include "App/Selection/Screens/UsageEvents.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
constexpr float kTitleInset = 12.0f;
constexpr float kTableTop = 44.0f;
constexpr float kContentInsetTop = 15.0f;
const UIPoint kDesignedNewCenter {280.0f, CNewsListTableViewCell::kHeight / 2.0f};

// A text without an entry in the "News" category is shown as it stands, so the property list may
// hold either a key or the final wording.
std::string NewsText(const std::string& key) { return CLocalize::stringForKey(key.c_str(), "News").value_or(key); }

// Trailing digits and dots are taken as the old size: "Sans 15" is cut to "Sans " and becomes
// "Sans 12". A font without a size gets a space first, so "Sans" also becomes "Sans 12".
std::string FontAtSize(const std::string& font, int size)
{
    size_t end = font.size();
    while (end > 0 && (std::isdigit(static_cast<unsigned char>(font[end - 1])) || font[end - 1] == '.'))
        --end;
    return (end < font.size() ? font.substr(0, end) : font + " ") + std::to_string(size);
}
} // namespace

CNewsListTableViewCell::CNewsListTableViewCell(const UIRect& frame) : UIView(frame)
{
    m_Button = std::make_shared<UIButton>(UIRect::Make(8, 2, frame.size.width - 16, frame.size.height - 4));
    m_Title = std::make_shared<CAttributedLabel>(UIRect::Make(kTitleInset, 0, frame.size.width - 16 - kTitleInset, frame.size.height - 4));
    // The title lies on top of the button, so it must let touches through for the row to react.
    m_Title->SetUserInteractionEnabled(false);
    m_Button->AddSubview(m_Title);
    m_IconNew = std::make_shared<UIImageView>(UIRect::Make(0, 0, 28, 16));
    m_IconNew->SetUserInteractionEnabled(false);
    m_NewCenter = kDesignedNewCenter;
    AddSubview(m_Button);
    AddSubview(m_IconNew);
}

// setNewCenter() just stores the point and requests a layout; the mark moves here, so a new layout
// puts it back in the same place.
void CNewsListTableViewCell::LayoutSubviews() { m_IconNew->SetCenter(m_NewCenter); }

CNewsListViewController::CNewsListViewController() : mNewsListManager(&CNewsListManager::sharedInstance())
{
    m_Normal.font = "Sans 15";
    m_Normal.color = UIColor::RGBA(0.2f, 0.16f, 0.12f, 1);
    m_Normal.wrap = false;
    // Copied after font and wrapping are set, so the two styles differ in colour alone.
    m_Highlight = m_Normal;
    m_Highlight.color = UIColor::RGBA(0.97f, 0.58f, 0.12f, 1);
}

void CNewsListViewController::LoadView()
{
    const UIRect bounds = GetMainScreen().bounds;
    auto root = std::make_shared<CScreenClockView>(bounds);
    root->SetBackgroundColor(UIColor::RGBA(0.93f, 0.9f, 0.84f, 1));
    root->SetClipsToBounds(true);
    m_Table = std::make_shared<UIScrollView>(UIRect::Make(0, kTableTop, bounds.size.width, bounds.size.height - kTableTop));
    m_BackButton = std::make_shared<UIButton>(UIRect::Make(6, 6, 80, 32));
    m_BackButton->SetTitle(CLocalize::stringForKey("Back", "Main").value_or("Back"));
    m_BackButton->SetTouchUpInsideAction([this] { backToMenuButton(); });
    root->AddSubview(m_Table);
    root->AddSubview(m_BackButton);
    SetView(root);
}

void CNewsListViewController::ViewDidLoad()
{
    m_NavigationTitle = CLocalize::stringForKey("News", "Main").value_or("News");
    reloadData();
}

void CNewsListViewController::viewWillAppear() { ReportScreenView("View will appear: News List"); }

void CNewsListViewController::viewWillDisappear(bool stillInStack)
{
    if (!stillInStack)
        CAudioManager::playSound("return");
}

int CNewsListViewController::numberOfRows() const { return mNewsListManager->getNewsCount(); }

CNewsListTableViewCell* CNewsListViewController::cellForRow(int row) const
{
    return row >= 0 && row < static_cast<int>(m_Cells.size()) ? m_Cells[row].get() : nullptr;
}

CAttributedText CNewsListViewController::attributedTitle(const std::string& title, const UITextStyle& normal)
{
    CAttributedText text;
    UITextStyle small = normal;
    small.font = FontAtSize(normal.font, 12);
    // The class excludes both parentheses, so a match cannot contain a nested pair. For "A (b (c))
    // d" the match is "(c)": "A (b " and ") d" stay normal and "(c)" becomes small. An empty "()"
    // does not match.
    static const std::regex innermost("(\\([^()]+\\))");
    size_t at = 0;
    for (auto match = std::sregex_iterator(title.begin(), title.end(), innermost); match != std::sregex_iterator(); ++match)
    {
        const size_t start = static_cast<size_t>(match->position(0));
        text.append(title.substr(at, start - at), normal);
        text.append(match->str(0), small);
        at = start + static_cast<size_t>(match->length(0));
    }
    // The rest after the last match; a title without parentheses is appended whole here, since at
    // is still 0.
    text.append(title.substr(at), normal);
    return text;
}

void CNewsListViewController::reloadData()
{
    // The rows go into m_Table, which LoadView() creates, so the view has to exist before anything
    // below runs.
    GetView();
    for (const std::shared_ptr<CNewsListTableViewCell>& cell : m_Cells)
        cell->RemoveFromSuperview();
    m_Cells.clear();
    const float width = m_Table->GetBounds().size.width;
    float y = kContentInsetTop;
    for (int row = 0; row < numberOfRows(); ++row)
    {
        const PropertyList& item = mNewsListManager->getNewsIndex(row);
        auto cell = std::make_shared<CNewsListTableViewCell>(UIRect::Make(0, y, width, CNewsListTableViewCell::kHeight));
        const std::string title = NewsText(item.Get("title").AsString());
        cell->titleLabel()->SetText(title);
        cell->titleLabel()->SetStyle(m_Normal);
        cell->titleLabel()->setAttributedText(attributedTitle(title, m_Normal));
        cell->highlightedTitle = CAttributedText(title, m_Highlight);
        const bool isNew = mNewsListManager->isNewNews(item);
        cell->iconNew()->SetHidden(!isNew);
        if (isNew)
            cell->iconNew()->SetImage(UIImage::ImageNamed("icon_new.png"));
        // The mark follows a short title's end, never past its designed place.
        const float titleWidth = MeasureTextAlone(title, m_Normal, 10000.0f).width;
        // The sum is the mark's centre in cell coordinates. A title 100 wide gives 12 + 100 + 8 +
        // 28 + 4 = 152; from a width of 228 on, the limit of 280 holds. The whole title is
        // measured in the normal style, including parts drawn smaller.
        const float x = std::min(kTitleInset + titleWidth + cell->button()->GetFrame().origin.x + cell->iconNew()->GetBounds().size.width + 4.0f,
                                 kDesignedNewCenter.x);
        cell->setNewCenter({x, kDesignedNewCenter.y});
        cell->button()->SetTouchUpInsideAction([this, row] { selectRow(row); });
        m_Table->AddSubview(cell);
        m_Cells.push_back(cell);
        y += CNewsListTableViewCell::kHeight;
    }
    m_Table->SetContentSize({width, y});
}

void CNewsListViewController::selectRow(int row)
{
    const PropertyList& item = mNewsListManager->getNewsIndex(row);
    if (item.IsNone())
        return;
    m_CurrentIndex = row;
    const std::string text = item.Get("text").AsString();
    // rfind() with position 0 can match at the start alone, so this is a prefix test. The early
    // return skips the read mark below.
    if (text.rfind("http:", 0) == 0 || text.rfind("https:", 0) == 0)
    {
        if (openURL)
            openURL(text);
        else
            ORVEL_LOG("News list: an item to open outside: %s", text.c_str());
        return;
    }
    // The segue "toNews".
    CAudioManager::playSound("advance");
    m_Page = std::make_shared<CNewsViewController>();
    // Heading and back target must be set before GetView() below, because the page copies them
    // into its views in ViewDidLoad().
    m_Page->setHeading(NewsText(item.Get("heading").AsString()));
    m_Page->setWebFileName(text);
    m_Page->setBackTo(0);
    m_Page->openURL = openURL;
    CNavigationController* navigation = m_Navigation;
    // The callback is stored in the page and holds the view weakly, so it does not prolong the
    // view's life. It also copies the navigation pointer and so needs nothing from this list when
    // it runs.
    std::weak_ptr<UIView> pageView = m_Page->GetView();
    m_Page->pop = [navigation, pageView] {
        if (navigation != nullptr)
            navigation->popViewController();
        else if (auto view = pageView.lock())
            view->RemoveFromSuperview();
    };
    if (mNewsListManager->isNewNews(item))
    {
        mNewsListManager->setNewsReaded(item);
        // The rows are rebuilt so that the new mark is already gone when the user comes back.
        reloadData();
    }
    if (navigation != nullptr)
        navigation->pushViewController(m_Page);
    else
        GetView()->AddSubview(m_Page->GetView());
    // Starts the page's show delay; without this call the page's content would not be brought in.
    m_Page->viewWillAppear();
}

void CNewsListViewController::backToMenuButton()
{
    viewWillDisappear(false);
    if (m_Navigation != nullptr)
        m_Navigation->popViewController();
    else
        GetView()->RemoveFromSuperview();
}

void CNewsListViewController::backToMainView()
{
    viewWillDisappear(false);
    // The list's own callback takes precedence over the navigation controller's; with neither set,
    // the screen stays and just the sound is played.
    if (dismiss)
        dismiss();
    else if (m_Navigation != nullptr && m_Navigation->dismiss)
        m_Navigation->dismiss();
}
