// Touch delivery of the kit: points between views, hit testing, the views' default touch
// handling and the window's delivery to recognisers and views.

#include <algorithm>
#include <cmath>

#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Window.h"

namespace
{
// A point of the view's bounds in its parent's coordinates.
UIPoint TouchesToParent(const UIView& view, const UIPoint& p)
{
    // The point is measured from the bounds' centre because the transform turns and scales about
    // it; taking off the bounds origin accounts for scrolled content. With bounds 0,0,100,50,
    // centre 200,100 and no transform, 10,5 becomes -40,-20 and then 160,80.
    const UIRect& b = view.GetBounds();
    const double x = p.x - b.origin.x - b.size.width * 0.5, y = p.y - b.origin.y - b.size.height * 0.5;
    const UIAffineTransform& t = view.GetTransform();
    return {static_cast<float>(view.GetCenter().x + t.a * x + t.c * y + t.tx), static_cast<float>(view.GetCenter().y + t.b * x + t.d * y + t.ty)};
}

UIPoint TouchesFromParent(const UIView& view, const UIPoint& p)
{
    // Undoes TouchesToParent in reverse order: the centre comes off first, then the inverse
    // transform applies, then half the size and the bounds origin go back on.
    const UIAffineTransform t = view.GetTransform().Inverted();
    const double x = p.x - view.GetCenter().x, y = p.y - view.GetCenter().y;
    const UIRect& b = view.GetBounds();
    return {static_cast<float>(t.a * x + t.c * y + t.tx + b.origin.x + b.size.width * 0.5),
            static_cast<float>(t.b * x + t.d * y + t.ty + b.origin.y + b.size.height * 0.5)};
}

// Recognisers that finished and hold no touch go back to possible.
void TouchesResetFinished(const std::vector<std::shared_ptr<UIGestureRecognizer>>& recognizers)
{
    // A finished recogniser that still holds a finger keeps its state, so the rest of the same
    // gesture can't start it afresh.
    for (const auto& recognizer : recognizers)
        if (recognizer->IsFinished() && recognizer->NumberOfTouches() == 0)
            recognizer->Reset();
}

void TouchesCollectRecognizers(UIView* view, std::vector<std::shared_ptr<UIGestureRecognizer>>& out)
{
    // Shared pointers are copied out, parent before children, so callers can run callbacks that
    // change the tree without losing a recogniser or upsetting their loop.
    for (const auto& recognizer : view->GetGestureRecognizers())
        out.push_back(recognizer);
    for (const auto& child : view->GetSubviews())
        TouchesCollectRecognizers(child.get(), out);
}
} // namespace

UIPoint UITouch::LocationInView(const UIView* v) const { return v != nullptr ? v->ConvertPointFromWindow(location) : location; }
UIPoint UITouch::PreviousLocationInView(const UIView* v) const
{
    return v != nullptr ? v->ConvertPointFromWindow(previousLocation) : previousLocation;
}

UIPoint UIView::ConvertPointToWindow(const UIPoint& point) const
{
    UIPoint p = point;
    // The top view is left out: its bounds coordinates are the window's points, so its own centre
    // and transform don't count. In a tree without a window the result is in the top ancestor's
    // bounds.
    for (const UIView* v = this; v != nullptr && v->GetSuperview() != nullptr; v = v->GetSuperview())
        p = TouchesToParent(*v, p);
    return p;
}

UIPoint UIView::ConvertPointFromWindow(const UIPoint& point) const
{
    // The chain is gathered from this view upwards but used from the top down, since each step
    // needs the point in the parent's coordinates first.
    std::vector<const UIView*> chain;
    for (const UIView* v = this; v != nullptr && v->GetSuperview() != nullptr; v = v->GetSuperview())
        chain.push_back(v);
    UIPoint p = point;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = TouchesFromParent(**it, p);
    return p;
}

UIPoint UIView::ConvertPointToView(const UIPoint& point, const UIView* view) const
{
    const UIPoint window = ConvertPointToWindow(point);
    return view != nullptr ? view->ConvertPointFromWindow(window) : window;
}

bool UIView::PointInside(const UIPoint& p, const UIEvent*) const
{
    // Right and bottom edges lie outside, so with neighbours at x 0 to 100 and 100 to 200, x 100
    // belongs to the second alone; a view of zero size holds no point.
    const UIRect& b = m_Bounds;
    return p.x >= b.origin.x && p.y >= b.origin.y && p.x < b.origin.x + b.size.width && p.y < b.origin.y + b.size.height;
}

UIView* UIView::HitTest(const UIPoint& point, const UIEvent* event)
{
    // A point outside the bounds rejects the whole subtree, so a child that sticks out of its
    // parent can't be hit there, even where it is drawn.
    if (m_Hidden || !m_UserInteraction || m_Alpha < 0.01f || !PointInside(point, event))
        return nullptr;
    // Later subviews are drawn on top, so the search runs from the end of the list.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        UIView* child = it->get();
        if (UIView* hit = child->HitTest(TouchesFromParent(*child, point), event))
            return hit;
    }
    return this;
}

void UIView::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    // The touch climbs until an override keeps it or the root is reached, where it is dropped. Its
    // view field still names the view that was hit.
    if (m_Superview != nullptr)
        m_Superview->TouchesBegan(touches, event);
}
void UIView::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesMoved(touches, event);
}
void UIView::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesEnded(touches, event);
}
void UIView::TouchesCancelled(const UITouchList& touches, const UIEvent& event)
{
    if (m_Superview != nullptr)
        m_Superview->TouchesCancelled(touches, event);
}

void UIView::AddGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer)
{
    if (recognizer == nullptr)
        return;
    // A recogniser sits on one view at a time. Adding it again to the same view moves it to the
    // end of the list; the by-value parameter keeps it alive while the old list lets go.
    if (UIView* old = recognizer->GetView())
        old->RemoveGestureRecognizer(recognizer.get());
    recognizer->AttachToView(this);
    m_GestureRecognizers.push_back(std::move(recognizer));
}

void UIView::RemoveGestureRecognizer(UIGestureRecognizer* recognizer)
{
    auto it = std::find_if(m_GestureRecognizers.begin(), m_GestureRecognizers.end(),
                           [recognizer](const auto& r) { return r.get() == recognizer; });
    if (it == m_GestureRecognizers.end())
        return;
    (*it)->DetachFromView();
    // Erasing may drop the last reference, which is why the recogniser is detached before this.
    m_GestureRecognizers.erase(it);
}

void UIWindow::AdvanceTouchClock(double seconds)
{
    // The negated test turns away NaN as well as zero and negative steps, so the clock can't run
    // backwards.
    if (!(seconds > 0.0))
        return;
    m_TouchClock += seconds;
    std::vector<std::shared_ptr<UIGestureRecognizer>> all;
    TouchesCollectRecognizers(this, all);
    for (const auto& recognizer : all)
        if (recognizer->IsEnabled())
            recognizer->ClockAdvanced(m_TouchClock);
    // Covers a recogniser that finishes on the clock alone, when no touch delivery would follow to
    // reset it.
    TouchesResetFinished(all);
}

void UIWindow::SendShake()
{
    std::vector<std::shared_ptr<UIGestureRecognizer>> all;
    TouchesCollectRecognizers(this, all);
    for (const auto& recognizer : all)
        recognizer->Shaken();
}

void UIWindow::SendTouch(int identity, UITouchPhase phase, const UIPoint& location)
{
    auto it = std::find_if(m_Touches.begin(), m_Touches.end(), [identity](const auto& t) { return t->identity == identity; });
    UITouch* touch = it != m_Touches.end() ? it->get() : nullptr;
    if (phase == kUITouchPhaseBegan)
    {
        if (touch != nullptr)
            return; // the finger is down already
        auto fresh = std::make_unique<UITouch>();
        touch = fresh.get();
        touch->identity = identity;
        touch->location = touch->previousLocation = location;
        touch->timestamp = m_TouchClock;
        // The window's own bounds coordinates are the location's coordinates, so no conversion is
        // needed. The view found here stays the touch's view until the finger lifts, wherever it
        // moves.
        touch->view = HitTest(location, nullptr);
        if (touch->view != nullptr)
        {
            // The view may be destroyed while the finger is down, so delivery goes through this
            // weak pointer and not the raw one. The recogniser list is also fixed here: one
            // attached later doesn't see this touch.
            touch->viewAlive = touch->view->weak_from_this();
            // The recognisers of the view and its ancestors, nearest first.
            for (UIView* v = touch->view; v != nullptr; v = v->GetSuperview())
                for (const auto& recognizer : v->GetGestureRecognizers())
                    if (recognizer->IsEnabled())
                        touch->recognizers.push_back(recognizer);
        }
        // Moving the owner leaves the touch at the same address, so the raw pointer stays good.
        m_Touches.push_back(std::move(fresh));
    }
    else
    {
        // A move or end for a finger that isn't down is ignored.
        if (touch == nullptr)
            return;
        touch->previousLocation = touch->location;
        touch->location = location;
        touch->timestamp = m_TouchClock;
    }
    touch->phase = phase;

    // Built after the new touch joined the list and before an ended one leaves it, so allTouches
    // includes the touch being delivered in either case.
    UIEvent event;
    event.timestamp = m_TouchClock;
    for (const auto& t : m_Touches)
        event.allTouches.push_back(t.get());
    const UITouchList one {touch};

    std::vector<std::shared_ptr<UIGestureRecognizer>> seen;
    // Recognisers go before the view so that their states can decide below whether the view still
    // gets this touch.
    for (const auto& weak : touch->recognizers)
        if (std::shared_ptr<UIGestureRecognizer> recognizer = weak.lock())
        {
            if (!recognizer->IsEnabled() || recognizer->GetView() == nullptr)
                continue;
            // These strong references keep the recognisers alive for the state check and the
            // reset, even if a callback removes one from its view.
            seen.push_back(recognizer);
            switch (phase)
            {
            case kUITouchPhaseBegan: recognizer->TouchesBegan(one, event); break;
            case kUITouchPhaseMoved:
            case kUITouchPhaseStationary: recognizer->TouchesMoved(one, event); break;
            case kUITouchPhaseEnded: recognizer->TouchesEnded(one, event); break;
            case kUITouchPhaseCancelled: recognizer->TouchesCancelled(one, event); break;
            }
        }
    // A recogniser that took the gesture (and cancels touches) takes the touch from the view.
    bool taken = false;
    for (const auto& recognizer : seen)
    {
        // Ended counts as taking: a recogniser that succeeds as the finger lifts makes the view
        // get a cancel instead of an end.
        const UIGestureRecognizerState state = recognizer->GetState();
        if (recognizer->GetCancelsTouchesInView() &&
            (state == UIGestureRecognizerState::kBegan || state == UIGestureRecognizerState::kChanged ||
             state == UIGestureRecognizerState::kEnded))
            taken = true;
    }

    std::shared_ptr<UIView> view = touch->viewAlive.lock();
    if (view != nullptr && !touch->viewCancelled)
    {
        // A view gets its began even if a recogniser took the touch at once; the cancel then comes
        // with the next phase, so the view can undo what it started.
        if (taken && phase != kUITouchPhaseBegan)
        {
            touch->viewCancelled = true;
            // The view sees a cancelled phase, but the local phase is unchanged, so the touch
            // stays listed and recognisers keep getting it until the finger really lifts.
            touch->phase = kUITouchPhaseCancelled;
            view->TouchesCancelled(one, event);
        }
        else
            switch (phase)
            {
            case kUITouchPhaseBegan: view->TouchesBegan(one, event); break;
            case kUITouchPhaseMoved:
            case kUITouchPhaseStationary: view->TouchesMoved(one, event); break;
            case kUITouchPhaseEnded: view->TouchesEnded(one, event); break;
            case kUITouchPhaseCancelled: view->TouchesCancelled(one, event); break;
            }
    }
    if (phase == kUITouchPhaseEnded || phase == kUITouchPhaseCancelled)
    {
        // Searched again because the earlier iterator may be stale after the callbacks.
        auto gone = std::find_if(m_Touches.begin(), m_Touches.end(), [touch](const auto& t) { return t.get() == touch; });
        if (gone != m_Touches.end())
            m_Touches.erase(gone);
    }
    TouchesResetFinished(seen);
}
