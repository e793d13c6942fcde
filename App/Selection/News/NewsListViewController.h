#pragma once
// CNewsListViewController: the news list, pushed over the selection screen ("toNewsList"). One
// row per item of CNewsListManager: a button with the item's localized title (category "News";
// each innermost parenthesised part set at size 12) and a new mark that follows the title's end.
// Selecting a row opens the item's page (CNewsViewController, pushed, "toNews"; a new item is
// marked read) or, for an item whose "text" is a web address, the system browser (the item stays
// new).
//
//   auto list = std::make_shared<CNewsListViewController>();
//   list->setNavigationController(nav); nav->pushViewController(list); list->viewWillAppear();

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/Main/SecondaryScreens.h"
#include "App/Selection/Views/AttributedText.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/ViewController.h"

class CNewsListManager;
class CNewsViewController;

// One row: a button showing the title and the new mark, centred on newCenter when laid out.
class CNewsListTableViewCell : public UIView
{
public:
    static constexpr float kHeight = 44.0f;
    explicit CNewsListTableViewCell(const UIRect& frame);
    UIButton* button() const { return m_Button.get(); }
    UIImageView* iconNew() const { return m_IconNew.get(); }
    CAttributedLabel* titleLabel() const { return m_Title.get(); }
    void setNewCenter(const UIPoint& center) { m_NewCenter = center; SetNeedsLayout(); }
    const UIPoint& newCenter() const { return m_NewCenter; }
    void LayoutSubviews() override;
    // The title as the highlighted row shows it (the whole title in the highlight attributes).
    CAttributedText highlightedTitle;

private:
    std::shared_ptr<UIButton> m_Button;
    std::shared_ptr<CAttributedLabel> m_Title;
    std::shared_ptr<UIImageView> m_IconNew;
    UIPoint m_NewCenter;
};

class CNewsListViewController : public UIViewController
{
public:
    CNewsListViewController();
    void LoadView() override;
    void ViewDidLoad() override;
    void viewWillAppear();
    void viewWillDisappear(bool stillInStack);
    void setNavigationController(CNavigationController* navigation) { m_Navigation = navigation; }

    int numberOfRows() const;
    CNewsListTableViewCell* cellForRow(int row) const;
    void reloadData();
    void selectRow(int row);
    void backToMenuButton();
    void backToMainView();
    // The system opens http(s) items outside (none: logged); backToMainView's dismissal.
    std::function<void(const std::string&)> openURL;
    std::function<void()> dismiss;
    CNewsViewController* newsPage() const { return m_Page.get(); }
    const std::string& navigationTitle() const { return m_NavigationTitle; }

    // The title in the row's normal attributes with each innermost "(...)" at size 12.
    static CAttributedText attributedTitle(const std::string& title, const UITextStyle& normal);

private:
    CNavigationController* m_Navigation = nullptr;
    CNewsListManager* mNewsListManager = nullptr;
    std::shared_ptr<UIScrollView> m_Table;
    std::shared_ptr<UIButton> m_BackButton;
    std::vector<std::shared_ptr<CNewsListTableViewCell>> m_Cells;
    std::shared_ptr<CNewsViewController> m_Page;
    int m_CurrentIndex = -1;
    std::string m_NavigationTitle;
    UITextStyle m_Normal, m_Highlight;
};
