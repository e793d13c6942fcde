#pragma once
// Interface of the kit's alert (Platform/UI): a box with a title, a message and a row of buttons
// over the key window's screen. Show puts it on top of the window; a button's tap (or
// DismissWithClickedButtonIndex) takes it away and tells the delegate which button, by index in
// the order given (the cancel button, when there is one, is index 0).
//
// How to use:
//   auto alert = std::make_shared<UIAlertView>("Title", "Message", delegate, "Cancel", {"OK"});
//   alert->SetTag(3);
//   alert->Show();          // on the key window (or ShowInView(view))
//   // delegate->AlertViewClickedButtonAtIndex(*alert, 1) when OK is tapped

#include <string>
#include <vector>

#include "Platform/UI/Button.h"
#include "Platform/UI/TextDrawing.h"

class UIAlertView;

class UIAlertViewDelegate
{
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void AlertViewClickedButtonAtIndex(UIAlertView& alert, int buttonIndex) = 0;
};

class UIAlertView : public UIView
{
public:
    // The delegate is not retained. An empty cancel title means no cancel button.
    UIAlertView(std::string title, std::string message, UIAlertViewDelegate* delegate, std::string cancelButtonTitle,
                std::vector<std::string> otherButtonTitles);
    const std::string& GetTitle() const { return m_Title; }
    const std::string& GetMessage() const { return m_Message; }
    int GetNumberOfButtons() const { return static_cast<int>(m_ButtonTitles.size()); }
    std::string ButtonTitleAtIndex(int index) const;
    int GetCancelButtonIndex() const { return m_HasCancel ? 0 : -1; }
    void SetDelegate(UIAlertViewDelegate* delegate) { m_Delegate = delegate; }
    bool IsVisible() const { return GetSuperview() != nullptr; }
    // On top of the key window (nothing without one) or of the view.
    void Show();
    void ShowInView(UIView* view);
    // Takes it away and tells the delegate (an index out of range: taken away, nobody told).
    void DismissWithClickedButtonIndex(int index);
    // The button views, in index order (for tests and the window's taps).
    UIButton* ButtonAtIndex(int index) const;
    void LayoutSubviews() override;
    void Draw(cairo_t* cr) override;

private:
    std::string m_Title;
    std::string m_Message;
    std::vector<std::string> m_ButtonTitles;
    bool m_HasCancel = false;
    UIAlertViewDelegate* m_Delegate = nullptr;
    std::vector<std::shared_ptr<UIButton>> m_Buttons;
};
