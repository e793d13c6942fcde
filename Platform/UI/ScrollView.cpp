/*
 * Scrolls by moving the origin of the view's bounds. The start of a touch arms dragging, its moves
 * shift the offset, and its end disarms dragging again.
 */
#include "Platform/UI/ScrollView.h"

#include <algorithm>

UIScrollView::UIScrollView(const UIRect& frame) : UIView(frame) { SetClipsToBounds(true); }

void UIScrollView::SetContentOffset(const UIPoint& offset)
{
    UIRect bounds = GetBounds();
    bounds.origin = offset;
    SetBounds(bounds);
}

void UIScrollView::TouchesBegan(const UITouchList&, const UIEvent&) { m_Dragging = m_ScrollEnabled; }

void UIScrollView::TouchesMoved(const UITouchList& touches, const UIEvent&)
{
    if (!m_Dragging || touches.empty())
        return;
    // The content follows the finger: the offset moves against it, within the content.
    const UITouch* touch = touches.front();
    // Measured in the superview, since the view's own coordinates shift with the offset.
    const UIPoint now = touch->LocationInView(GetSuperview());
    const UIPoint before = touch->PreviousLocationInView(GetSuperview());
    const UISize& size = GetBounds().size;
    UIPoint offset = GetContentOffset();
    // With offset 50 and a finger going from 100 to 80 the result is 70, if the content reaches
    // that far. The inner max keeps the upper limit at 0 when the content is smaller than the
    // view.
    offset.x = std::clamp(offset.x - (now.x - before.x), 0.0f, std::max(0.0f, m_ContentSize.width - size.width));
    offset.y = std::clamp(offset.y - (now.y - before.y), 0.0f, std::max(0.0f, m_ContentSize.height - size.height));
    SetContentOffset(offset);
}

void UIScrollView::TouchesEnded(const UITouchList&, const UIEvent&) { m_Dragging = false; }
