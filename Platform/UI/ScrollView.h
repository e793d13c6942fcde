#pragma once
// Interface of the kit's scroll view (Platform/UI): a view whose content (its subviews) is moved
// by the content offset; the offset is the bounds' origin, so a subview at content point p shows
// at p − offset. A finger dragging it scrolls while scrolling is enabled, clamped to the content.
//
// How to use:
//   auto scroll = std::make_shared<UIScrollView>(frame);
//   scroll->AddSubview(content);
//   scroll->SetContentSize({content width, height});
//   scroll->SetContentOffset({x, 0});

#include "Platform/UI/View.h"

class UIScrollView : public UIView
{
public:
    explicit UIScrollView(const UIRect& frame = {});
    UIPoint GetContentOffset() const { return GetBounds().origin; }
    void SetContentOffset(const UIPoint& offset);
    const UISize& GetContentSize() const { return m_ContentSize; }
    void SetContentSize(const UISize& size) { m_ContentSize = size; }
    bool IsScrollEnabled() const { return m_ScrollEnabled; }
    void SetScrollEnabled(bool on) { m_ScrollEnabled = on; }

    void TouchesBegan(const UITouchList& touches, const UIEvent& event) override;
    void TouchesMoved(const UITouchList& touches, const UIEvent& event) override;
    void TouchesEnded(const UITouchList& touches, const UIEvent& event) override;

private:
    UISize m_ContentSize;
    bool m_ScrollEnabled = true;
    bool m_Dragging = false;
};
