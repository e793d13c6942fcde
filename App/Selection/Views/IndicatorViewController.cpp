/*
 * Shows a waiting overlay: a dimmed backdrop with a centred box that holds a spinner and a line of
 * text. ShowIndicatorOver creates it on the first call and just changes its text while it is up;
 * CloseIndicator fades it out and empties the caller's pointer. The spinner, box and label are
 * made in LoadView, so the view has to be loaded before they are used.
 */
#include "App/Selection/Views/IndicatorViewController.h"

#include "Platform/UI/Animation.h"
#include "Platform/UI/Window.h"

namespace
{
// The overlay's view: it takes every touch over the screen (nothing beneath reacts meanwhile).
class CIndicatorBackdrop : public CMaskingView
{
public:
    using CMaskingView::CMaskingView;
};
} // namespace

void CIndicatorViewController::LoadView()
{
    const UIRect& screen = GetMainScreen().bounds;
    auto view = std::make_shared<CIndicatorBackdrop>(screen);
    view->SetBackgroundColor(UIColor::RGBA(0, 0, 0, 0.3f));
    m_Box = std::make_shared<UIView>(UIRect::Make((screen.size.width - 200) * 0.5f, (screen.size.height - 100) * 0.5f, 200, 100));
    m_Box->SetBackgroundColor(UIColor::RGBA(0, 0, 0, 0.75f));
    m_Spinner = std::make_shared<UIActivityIndicatorView>(kUIActivityIndicatorViewStyleWhiteLarge);
    m_Spinner->SetCenter({100, 40});
    m_Label = std::make_shared<UILabel>(UIRect::Make(10, 66, 180, 24));
    UITextStyle style = m_Label->GetStyle();
    style.font = "Sans 13";
    style.alignment = UITextAlignment::kCenter;
    m_Label->SetStyle(style);
    m_Box->AddSubview(m_Spinner);
    m_Box->AddSubview(m_Label);
    view->AddSubview(m_Box);
    SetView(view);
}

void CIndicatorViewController::ViewDidLoad()
{
    m_Spinner->StartAnimating();
    m_Box->SetCornerRadius(10.0f);
    m_Label->SetText("");
    // Starts fully transparent, so that viewDidAppear can fade the overlay in.
    GetView()->SetAlpha(0.0f);
}

void CIndicatorViewController::setText(const std::string& text)
{
    // Called for its effect, not its result: the view must be loaded before m_Label exists.
    GetView();
    m_Label->SetText(text);
}

void CIndicatorViewController::setCenter(UIViewController& controller) { GetView()->SetFrame(controller.GetView()->GetFrame()); }

void CIndicatorViewController::viewDidAppear()
{
    if (m_Navigation != nullptr)
    {
        const UIRect frame = m_Navigation->GetFrame();
        auto mask = std::make_shared<CMaskingView>(UIRect::Make(frame.origin.x, frame.origin.y, frame.size.width, 46));
        // The tag is how closeView finds the mask again, as no pointer to it is kept.
        mask->SetTag(kIndicatorMaskTag);
        mask->SetBackgroundColor(UIColor::Clear());
        mask->delegate = this;
        m_Navigation->AddSubview(std::move(mask));
    }
    UIView* view = GetView().get();
    UIAnimateWithDuration(0.1, [view] { view->SetAlpha(1.0f); });
}

void CIndicatorViewController::closeView()
{
    m_Spinner->StopAnimating();
    if (m_Navigation != nullptr)
        for (const std::shared_ptr<UIView>& view : m_Navigation->GetSubviews())
            if (view->GetTag() == kIndicatorMaskTag)
            {
                // Removal changes the list being walked, so the loop must stop here. The mask has
                // to go now because its delegate is this controller, which may be released right
                // after.
                view->RemoveFromSuperview();
                break;
            }
    // The view stays alive through its fade (the completion holds it).
    std::shared_ptr<UIView> view = GetView();
    UIAnimateWithDuration(0.1, [v = view.get()] { v->SetAlpha(0.0f); }, [view](bool) { view->RemoveFromSuperview(); });
}

void ShowIndicatorOver(std::shared_ptr<CIndicatorViewController>& indicator, UIView& screen, UIView* navigation, const std::string& text)
{
    if (indicator == nullptr)
    {
        indicator = std::make_shared<CIndicatorViewController>();
        indicator->setNaviController(navigation != nullptr ? navigation : &screen);
        UIRect frame = screen.GetFrame();
        // The overlay becomes a child of the screen, so the screen's own vertical position must
        // not be added again.
        frame.origin.y = 0;
        indicator->GetView()->SetFrame(frame);
        screen.AddSubview(indicator->GetView());
        indicator->viewDidAppear();
    }
    indicator->setText(text);
}

void CloseIndicator(std::shared_ptr<CIndicatorViewController>& indicator)
{
    if (indicator == nullptr)
        return;
    indicator->closeView();
    // The fade holds just the view, so the controller can go at once; an empty pointer makes the
    // next ShowIndicatorOver build a new overlay.
    indicator.reset();
}
