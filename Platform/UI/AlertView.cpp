/*
 * Builds the buttons once in the constructor, with titles and button views held in two vectors
 * that share one index. A tap passes that index to DismissWithClickedButtonIndex, which takes the
 * alert off its superview and then calls the delegate. LayoutSubviews and Draw each work out the
 * same centred box from the bounds, so a change to its size must be made in both. The alert must
 * be owned by a shared_ptr, since showing and dismissing call shared_from_this.
 */
#include "Platform/UI/AlertView.h"

#include <cairo.h>

#include "Platform/UI/Window.h"

namespace
{
constexpr float kAlertWidth = 270.0f;
constexpr float kAlertButtonHeight = 44.0f;
} // namespace

UIAlertView::UIAlertView(std::string title, std::string message, UIAlertViewDelegate* delegate, std::string cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : m_Title(std::move(title)), m_Message(std::move(message)), m_Delegate(delegate)
{
    // The cancel title goes in first so that it gets index 0, which GetCancelButtonIndex relies
    // on.
    if (!cancelButtonTitle.empty())
    {
        m_HasCancel = true;
        m_ButtonTitles.push_back(std::move(cancelButtonTitle));
    }
    for (std::string& other : otherButtonTitles)
        m_ButtonTitles.push_back(std::move(other));
    SetBackgroundColor(UIColor::RGBA(0, 0, 0, 0.4f));
    for (size_t i = 0; i < m_ButtonTitles.size(); ++i)
    {
        auto button = std::make_shared<UIButton>();
        button->SetTitle(m_ButtonTitles[i]);
        const int index = static_cast<int>(i);
        // The action holds its own copy of the index. It captures a plain this, since a shared
        // pointer would tie the alert to itself through its own buttons.
        button->SetTouchUpInsideAction([this, index] { DismissWithClickedButtonIndex(index); });
        m_Buttons.push_back(button);
        AddSubview(button);
    }
}

std::string UIAlertView::ButtonTitleAtIndex(int index) const
{
    return index >= 0 && index < GetNumberOfButtons() ? m_ButtonTitles[static_cast<size_t>(index)] : std::string();
}

UIButton* UIAlertView::ButtonAtIndex(int index) const
{
    return index >= 0 && index < GetNumberOfButtons() ? m_Buttons[static_cast<size_t>(index)].get() : nullptr;
}

void UIAlertView::Show() { ShowInView(UIWindow::GetKeyWindow()); }

void UIAlertView::ShowInView(UIView* view)
{
    if (view == nullptr)
        return;
    // The alert takes up the view's whole bounds, not just the box, so its translucent background
    // dims what lies behind.
    SetFrame(view->GetBounds());
    view->AddSubview(shared_from_this());
    SetNeedsLayout();
}

void UIAlertView::DismissWithClickedButtonIndex(int index)
{
    // The delegate may drop the last reference: keep this alive until it returns.
    std::shared_ptr<UIView> keep = shared_from_this();
    RemoveFromSuperview();
    if (m_Delegate != nullptr && index >= 0 && index < GetNumberOfButtons())
        m_Delegate->AlertViewClickedButtonAtIndex(*this, index);
}

void UIAlertView::LayoutSubviews()
{
    // The box in the middle; buttons side by side at its bottom (one above the other when more than two).
    const UIRect& b = GetBounds();
    const size_t n = m_Buttons.size();
    const bool stacked = n > 2;
    const float buttonsHeight = n == 0 ? 0.0f : stacked ? kAlertButtonHeight * static_cast<float>(n) : kAlertButtonHeight;
    // Three buttons give 100 + 3 * 44 = 232 points; with none, the 100 points for the texts
    // remain.
    const float boxHeight = 100.0f + buttonsHeight;
    const float x = b.MidX() - kAlertWidth * 0.5f, y = b.MidY() - boxHeight * 0.5f;
    for (size_t i = 0; i < n; ++i)
    {
        // Gaps of 10 points lie around and between the buttons: two get (270 - 30) / 2 = 120 each,
        // at x + 10 and x + 140, and a stacked one gets 250.
        const float w = stacked ? kAlertWidth - 20.0f : (kAlertWidth - 10.0f * static_cast<float>(n + 1)) / static_cast<float>(n);
        const float bx = stacked ? x + 10.0f : x + 10.0f + static_cast<float>(i) * (w + 10.0f);
        const float by = stacked ? y + 100.0f + kAlertButtonHeight * static_cast<float>(i) : y + 100.0f;
        m_Buttons[i]->SetFrame(UIRect::Make(bx, by, w, kAlertButtonHeight - 6.0f));
    }
}

void UIAlertView::Draw(cairo_t* cr)
{
    const UIRect& b = GetBounds();
    const size_t n = m_Buttons.size();
    const float buttonsHeight = n == 0 ? 0.0f : n > 2 ? kAlertButtonHeight * static_cast<float>(n) : kAlertButtonHeight;
    const float boxHeight = 100.0f + buttonsHeight;
    const float x = b.MidX() - kAlertWidth * 0.5f, y = b.MidY() - boxHeight * 0.5f;
    cairo_rectangle(cr, x, y, kAlertWidth, boxHeight);
    cairo_set_source_rgba(cr, 0.95, 0.95, 0.97, 1.0);
    cairo_fill(cr);
    UITextStyle title;
    title.font = "Sans Bold 16";
    title.color = UIColor::RGBA(0, 0, 0, 1);
    title.alignment = UITextAlignment::kCenter;
    DrawText(cr, m_Title, UIRect::Make(x + 10, y + 12, kAlertWidth - 20, 24), title);
    UITextStyle message = title;
    message.font = "Sans 13";
    DrawText(cr, m_Message, UIRect::Make(x + 10, y + 40, kAlertWidth - 20, 56), message);
}
