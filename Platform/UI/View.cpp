/*
 * Keeps views in a tree and turns the tree into a picture. The setters here skip values that
 * change nothing and report the rest through SetNeedsDisplay, which climbs to the window; frame,
 * centre and alpha are offered to the animation recorder first. A new bounds size also resizes
 * flexible subviews and marks the view for layout. Layout, drawing and ticking each walk the tree
 * from parent to children. A parent owns its children by shared pointer while a child points back
 * with a raw one, so both sides must change together.
 */
#include "Platform/UI/View.h"

#include <algorithm>
#include <cmath>
#include <cairo.h>

#include "Platform/UI/Animation.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Window.h"

namespace
{
bool s_AnimationsEnabled = true;
}

void UIAddRoundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Without a new sub-path, Cairo would draw a line from the current point to the first arc. The
    // straight sides need no calls, since each arc is joined to the end of the last. The radius
    // must not exceed half of either side.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

UIView::UIView(const UIRect& frame) { SetFrame(frame); }

UIView::~UIView()
{
    // Recognisers and subviews may outlive this view through other shared pointers, so their raw
    // pointers back to it are cleared.
    for (const std::shared_ptr<UIGestureRecognizer>& recognizer : m_GestureRecognizers)
        recognizer->DetachFromView();
    for (const std::shared_ptr<UIView>& child : m_Subviews)
        child->m_Superview = nullptr;
}

UIRect UIView::GetFrame() const
{
    const float w = m_Bounds.size.width, h = m_Bounds.size.height;
    if (m_Transform.IsIdentity())
        return UIRect::Make(m_Center.x - w * 0.5f, m_Center.y - h * 0.5f, w, h);
    // The parent-space box of the transformed bounds about the centre.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    const float xs[2] = {-w * 0.5f, w * 0.5f}, ys[2] = {-h * 0.5f, h * 0.5f};
    // The first corner seeds the box; starting from zeros would wrongly stretch it to the centre
    // when the transform shifts the view away. A 100 by 50 view turned a quarter gives corners at
    // x ±25 and y ±50, so a 50 by 100 frame.
    bool first = true;
    for (float x : xs)
        for (float y : ys)
        {
            const float px = static_cast<float>(m_Transform.a * x + m_Transform.c * y + m_Transform.tx);
            const float py = static_cast<float>(m_Transform.b * x + m_Transform.d * y + m_Transform.ty);
            minX = first ? px : std::min(minX, px);
            maxX = first ? px : std::max(maxX, px);
            minY = first ? py : std::min(minY, py);
            maxY = first ? py : std::max(maxY, py);
            first = false;
        }
    return UIRect::Make(m_Center.x + minX, m_Center.y + minY, maxX - minX, maxY - minY);
}

void UIView::SetFrame(const UIRect& frame)
{
    // When the recorder reports true, the setter stops without touching the geometry itself.
    if (UIRecordAnimatedFrame(*this, frame))
        return;
    const UIPoint center{frame.MidX(), frame.MidY()};
    if (!(center == m_Center))
    {
        m_Center = center;
        SetNeedsDisplay();
    }
    // The bounds origin is kept, so content scrolled inside the view stays where it was. SetBounds
    // then does the resizing of subviews.
    SetBounds(UIRect{m_Bounds.origin, frame.size});
}

void UIView::SetBounds(const UIRect& bounds)
{
    // A geometry set again each frame (a bar that pins itself in place) is no change: the
    // overlay is composed and uploaded again only when a pixel may have moved.
    if (bounds == m_Bounds)
        return;
    // The old size is needed below to work out by how much the subviews grow.
    const UISize old = m_Bounds.size;
    m_Bounds = bounds;
    // A new origin shifts what is shown but not the room for it, so subviews are neither resized
    // nor laid out.
    if (old == bounds.size)
    {
        SetNeedsDisplay();
        return;
    }
    // Subviews that resize with their parent take the change of size.
    if (m_AutoresizesSubviews)
        for (const std::shared_ptr<UIView>& child : m_Subviews)
        {
            const unsigned mask = child->m_AutoresizingMask;
            if ((mask & (kUIViewAutoresizingFlexibleWidth | kUIViewAutoresizingFlexibleHeight)) == 0)
                continue;
            // The whole difference goes to the size and the top left corner stays: a parent going
            // from 320 to 480 wide takes a child of 300 to 460. The floor at zero loses the
            // original: a child of 50 shrunk by 80 and grown by 80 ends at 80.
            UIRect frame = child->GetFrame();
            if (mask & kUIViewAutoresizingFlexibleWidth)
                frame.size.width = std::max(0.0f, frame.size.width + bounds.size.width - old.width);
            if (mask & kUIViewAutoresizingFlexibleHeight)
                frame.size.height = std::max(0.0f, frame.size.height + bounds.size.height - old.height);
            child->SetFrame(frame);
        }
    SetNeedsLayout();
    SetNeedsDisplay();
}

void UIView::SetCenter(const UIPoint& center)
{
    if (UIRecordAnimatedCenter(*this, center))
        return;
    if (center == m_Center)
        return;
    m_Center = center;
    SetNeedsDisplay();
}

void UIView::SetTransform(const UIAffineTransform& transform)
{
    if (transform == m_Transform)
        return;
    m_Transform = transform;
    SetNeedsDisplay();
}

void UIView::AddSubview(std::shared_ptr<UIView> view)
{
    // Adding an ancestor would close a loop, in which upward walks such as GetWindow would not end
    // and the views would own each other.
    if (view == nullptr || view.get() == this || IsDescendantOf(view.get()))
        return;
    // Leaving the old parent first keeps a view in one list; re-adding it to the same parent
    // brings it to the top. A view that had a parent gets DidMoveToSuperview twice, first with no
    // parent.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
    view->DidMoveToSuperview();
    SetNeedsDisplay();
}

void UIView::RemoveFromSuperview()
{
    UIView* parent = m_Superview;
    if (parent == nullptr)
        return;
    // Keep this view alive until it is out of the list (the list may hold its last reference).
    std::shared_ptr<UIView> keep;
    auto& list = parent->m_Subviews;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == this)
        {
            keep = *it;
            list.erase(it);
            break;
        }
    m_Superview = nullptr;
    // The parent is asked because this view no longer reaches the window.
    parent->SetNeedsDisplay();
    DidMoveToSuperview();
}

void UIView::BringSubviewToFront(UIView* view)
{
    auto it = std::find_if(m_Subviews.begin(), m_Subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it == m_Subviews.end())
        return;
    // Moves one view to the end and keeps the order of the others: A,B,C with A brought forward
    // becomes B,C,A.
    std::rotate(it, it + 1, m_Subviews.end());
    SetNeedsDisplay();
}

void UIView::SendSubviewToBack(UIView* view)
{
    auto it = std::find_if(m_Subviews.begin(), m_Subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it == m_Subviews.end())
        return;
    // The same the other way: A,B,C with C sent back becomes C,A,B.
    std::rotate(m_Subviews.begin(), it, it + 1);
    SetNeedsDisplay();
}

bool UIView::IsDescendantOf(const UIView* view) const
{
    // The walk starts at this view, so a view counts as its own descendant.
    for (const UIView* v = this; v != nullptr; v = v->m_Superview)
        if (v == view)
            return true;
    return false;
}

UIWindow* UIView::GetWindow() const
{
    const UIView* top = this;
    while (top->m_Superview != nullptr)
        top = top->m_Superview;
    // The cast gives null when the top ancestor is a plain view, that is, when the tree is in no
    // window.
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(top));
}

UIView* UIView::ViewWithTag(int tag)
{
    // Tags start at 0, so searching for 0 finds the first view whose tag was not set, often this
    // one.
    if (m_Tag == tag)
        return this;
    for (const std::shared_ptr<UIView>& child : m_Subviews)
        if (UIView* found = child->ViewWithTag(tag))
            return found;
    return nullptr;
}

void UIView::SetHidden(bool hidden)
{
    if (m_Hidden == hidden)
        return;
    m_Hidden = hidden;
    SetNeedsDisplay();
}

void UIView::SetAlpha(float alpha)
{
    // Clamped before the recorder sees it, so an animation is also given a value from 0 to 1.
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    if (UIRecordAnimatedAlpha(*this, alpha))
        return;
    if (m_Alpha == alpha)
        return;
    m_Alpha = alpha;
    SetNeedsDisplay();
}

void UIView::SetBackgroundColor(const UIColor& color)
{
    if (m_Background == color)
        return;
    m_Background = color;
    SetNeedsDisplay();
}

void UIView::SetNeedsLayout() { m_NeedsLayout = true; }

void UIView::LayoutIfNeeded() { LayoutTree(); }

void UIView::LayoutTree()
{
    if (m_NeedsLayout)
    {
        // Cleared before the call so that a SetNeedsLayout made during LayoutSubviews is kept for
        // the next pass. Parents go first, so children resized by them are laid out in this same
        // pass.
        m_NeedsLayout = false;
        LayoutSubviews();
    }
    // A copy: a layout may change the hierarchy.
    const std::vector<std::shared_ptr<UIView>> children = m_Subviews;
    for (const std::shared_ptr<UIView>& child : children)
        child->LayoutTree();
}

void UIView::SetNeedsDisplay()
{
    // A view in no window has nothing to mark; AddSubview marks the window when the view joins
    // one.
    if (UIWindow* window = GetWindow())
        window->MarkChanged();
}

void UIView::SetAnimationsEnabled(bool enabled) { s_AnimationsEnabled = enabled; }
bool UIView::AreAnimationsEnabled() { return s_AnimationsEnabled; }

void UIView::DrawTree(cairo_t* cr)
{
    if (m_Hidden || m_Alpha <= 0.0f)
        return;
    cairo_save(cr);
    // Cairo applies the last of these steps to a point first, which gives the same mapping as
    // TouchesToParent. The two must stay in step, or touches would miss what is drawn.
    cairo_translate(cr, m_Center.x, m_Center.y);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m_Transform.a, m_Transform.b, m_Transform.c, m_Transform.d, m_Transform.tx, m_Transform.ty);
    cairo_transform(cr, &matrix);
    cairo_translate(cr, -m_Bounds.size.width * 0.5 - m_Bounds.origin.x, -m_Bounds.size.height * 0.5 - m_Bounds.origin.y);
    // The view and its subviews are drawn together and faded once. Faded singly at 0.5, two
    // overlapping opaque children would cover 0.75 where they meet, and the lower would show
    // through.
    const bool group = m_Alpha < 1.0f;
    if (group)
        cairo_push_group(cr);
    if (m_Background.a > 0.0f)
    {
        // The radius is cut to half the shorter side, so a 20 by 10 view with radius 50 uses 5.
        if (m_CornerRadius > 0.0f)
        {
            // The layer's rounded corners: four quarter arcs inside the bounds.
            const double r = std::min({static_cast<double>(m_CornerRadius), m_Bounds.size.width * 0.5, m_Bounds.size.height * 0.5});
            const double x = m_Bounds.origin.x, y = m_Bounds.origin.y, w = m_Bounds.size.width, h = m_Bounds.size.height;
            UIAddRoundedRectanglePath(cr, x, y, w, h, r);
        }
        else
            cairo_rectangle(cr, m_Bounds.origin.x, m_Bounds.origin.y, m_Bounds.size.width, m_Bounds.size.height);
        cairo_set_source_rgba(cr, m_Background.r, m_Background.g, m_Background.b, m_Background.a);
        cairo_fill(cr);
    }
    // Keeps colour, line width or transform changes made by an override of Draw from reaching the
    // subviews.
    cairo_save(cr);
    Draw(cr);
    cairo_restore(cr);
    // Set after Draw, so it limits the subviews but not the view's own content. The clip is a
    // plain rectangle even when the corners are rounded.
    if (m_ClipsToBounds)
    {
        cairo_save(cr);
        cairo_rectangle(cr, m_Bounds.origin.x, m_Bounds.origin.y, m_Bounds.size.width, m_Bounds.size.height);
        cairo_clip(cr);
    }
    for (const std::shared_ptr<UIView>& child : m_Subviews)
        child->DrawTree(cr);
    // Must be undone before the group is popped, since Cairo's groups save and restore state too
    // and the pairs have to nest.
    if (m_ClipsToBounds)
        cairo_restore(cr);
    if (group)
    {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, m_Alpha);
    }
    cairo_restore(cr);
}

bool UIView::TickTree(double seconds)
{
    bool changed = Tick(seconds);
    // A view's tick may add or remove views (a controller dismissing its overlay): walk a copy,
    // which keeps each child alive, and skip children that were taken out meanwhile.
    const std::vector<std::shared_ptr<UIView>> children = m_Subviews;
    // The child's call stands before the "or", so it runs even when a change was already found.
    for (const std::shared_ptr<UIView>& child : children)
        if (child->GetSuperview() == this)
            changed = child->TickTree(seconds) || changed;
    return changed;
}

void UIView::SetClipsToBounds(bool on)
{
    if (m_ClipsToBounds == on)
        return;
    m_ClipsToBounds = on;
    SetNeedsDisplay();
}
