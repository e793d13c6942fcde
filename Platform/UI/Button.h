#pragma once
// Interface of the kit's button (Platform/UI): a rounded rectangle with a centred title; a
// touch-up inside sends its action.

#include <functional>
#include <string>

#include "Platform/UI/TextDrawing.h"

class UIImage;

class UIButton : public UIView
{
public:
    explicit UIButton(const UIRect& frame = {});
    void SetTitle(std::string title);
    const std::string& GetTitle() const { return m_Title; }
    // The target of touch-up-inside (one; a new one replaces it).
    void SetTouchUpInsideAction(std::function<void()> action) { m_Action = std::move(action); }
    // A touch that ended inside the button: sends the action.
    void SendTouchUpInside();
    // The picture of the normal state: drawn filling the bounds in place of the rounded box.
    void SetImage(std::shared_ptr<UIImage> image);
    const std::shared_ptr<UIImage>& GetImage() const { return m_Image; }
    bool IsHighlighted() const { return m_Highlighted; }
    // The selected state (drawn as the highlighted one).
    bool IsSelected() const { return m_Selected; }
    void SetSelected(bool selected);
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    // A touch that goes down and up inside sends the action (a disabled button sends nothing).
    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;
    void TouchesCancelled(const UITouchList& touches, const UIEvent& event) override;
    void Draw(cairo_t* cr) override;

private:
    std::shared_ptr<UIImage> m_Image;
    bool m_Highlighted = false;
    bool m_Selected = false;
    bool m_Enabled = true;
    bool m_Tracking = false;
    std::string m_Title;
    std::function<void()> m_Action;
};
