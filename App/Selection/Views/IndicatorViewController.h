#pragma once
// CIndicatorViewController: the progress overlay of a screen that waits for the network: a
// rounded box with a spinner and a line of text over a view that takes the touches, and a strip
// (tag 6548) over the navigation area that blocks its buttons. Its view starts transparent and
// fades in when it has appeared; closeView removes the strip at once and fades the view out.
//
//   auto indicator = std::make_shared<CIndicatorViewController>();
//   indicator->setNaviController(navigationView);   // the view the strip covers the top of
//   screenView->AddSubview(indicator->GetView()); indicator->setText("Connecting"); indicator->viewDidAppear();
//   ... indicator->closeView();

#include <memory>
#include <string>

#include "App/Selection/Views/ViewBadge.h"
#include "Platform/UI/ActivityIndicatorView.h"
#include "Platform/UI/ViewController.h"

inline constexpr int kIndicatorMaskTag = 6548;

class CIndicatorViewController : public UIViewController, public CMaskingViewDelegate
{
public:
    void LoadView() override;
    void ViewDidLoad() override;
    // The view the masking strip goes on (not retained); none at creation.
    void setNaviController(UIView* navigation) { m_Navigation = navigation; }
    UIView* naviController() const { return m_Navigation; }
    void setText(const std::string& text);
    // The overlay's view takes the frame of that controller's view.
    void setCenter(UIViewController& controller);
    // Adds the strip (46 points high over the top of the navigation view) and fades in (0.1 s).
    void viewDidAppear();
    void closeView();

    UIView* subView() const { return m_Box.get(); }
    UIActivityIndicatorView* activityIndicator() const { return m_Spinner.get(); }
    UILabel* label() const { return m_Label.get(); }

private:
    std::shared_ptr<UIView> m_Box;
    std::shared_ptr<UIActivityIndicatorView> m_Spinner;
    std::shared_ptr<UILabel> m_Label;
    UIView* m_Navigation = nullptr;
};

// The screens' use of the overlay: shown over the screen's view (its frame at a vertical origin
// of 0), its strip on the navigation view (none: the screen's), with the text; an overlay that is
// already shown is reused. Closing asks it to close and forgets it.
void ShowIndicatorOver(std::shared_ptr<CIndicatorViewController>& indicator, UIView& screen, UIView* navigation, const std::string& text);
void CloseIndicator(std::shared_ptr<CIndicatorViewController>& indicator);
