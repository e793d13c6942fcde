#pragma once
// Interface of the kit's button (Platform/UI): a rounded rectangle with a centred title; a
// touch-up inside sends its action.

#include <functional>
#include <string>

#include "Platform/UI/TextDrawing.h"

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
    void Draw(cairo_t* cr) override;

private:
    std::string m_Title;
    std::function<void()> m_Action;
};
