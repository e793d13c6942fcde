#pragma once
// Interface of the user-interface kit (Platform/UI), its chief header: views in a hierarchy,
// drawn with Cairo into the window's overlay (Window.h) that the engine view shows over the frame.
//
// A view has bounds (its own coordinates; origin usually 0,0), a centre in its parent's
// coordinates and a transform about its centre; its frame is the parent-space box of the
// transformed bounds (SetFrame with an identity transform sets centre and bounds size). Views are
// owned by their parent (AddSubview takes a shared pointer; RemoveFromSuperview drops the parent's
// reference). Drawing: a view fills its background colour (none by default: transparent), calls
// Draw, then its subviews back to front. Views are used on the main thread only.
//
// The engine view is a view of this kit that draws nothing: where it lies, the overlay stays
// transparent and the rendered frame shows through; the app's screens over it draw into the overlay.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/Geometry.h"

typedef struct _cairo cairo_t;

struct UIColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    static UIColor Clear() { return {}; }
    static UIColor RGBA(float r, float g, float b, float a) { return {r, g, b, a}; }
    bool operator==(const UIColor&) const = default;
};

class UIWindow;
class UIGestureRecognizer;
class UIView;

// Adds a closed rounded rectangle to the path (a new sub-path: four quarter arcs of radius r
// inside x, y, w, h), for the views and pictures drawn in code.
void UIAddRoundedRectanglePath(cairo_t* cr, double x, double y, double w, double h, double r);

// A finger on the window (Touches.cpp): its locations are in the window's points; the view is the
// one the touch began in (hit testing), null when none took it.
enum UITouchPhase : int
{
    kUITouchPhaseBegan,
    kUITouchPhaseMoved,
    kUITouchPhaseStationary,
    kUITouchPhaseEnded,
    kUITouchPhaseCancelled,
};
struct UITouch
{
    int identity = 0;
    UITouchPhase phase = kUITouchPhaseBegan;
    UIPoint location;         // window points
    UIPoint previousLocation; // window points
    double timestamp = 0.0;   // the window's touch clock, seconds
    int tapCount = 1;
    UIView* view = nullptr;
    // The window's delivery: the view's liveness, the recognisers that see this touch, and
    // whether the view's touches were cancelled by a recogniser.
    std::weak_ptr<UIView> viewAlive;
    std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers;
    bool viewCancelled = false;
    UIPoint LocationInView(const UIView* view) const;
    UIPoint PreviousLocationInView(const UIView* view) const;
};
using UITouchList = std::vector<UITouch*>;
struct UIEvent
{
    UITouchList allTouches;
    double timestamp = 0.0;
};

class UIView : public std::enable_shared_from_this<UIView>
{
public:
    explicit UIView(const UIRect& frame = {});
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Geometry.
    UIRect GetFrame() const;
    void SetFrame(const UIRect& frame);
    const UIRect& GetBounds() const { return m_Bounds; }
    void SetBounds(const UIRect& bounds);
    const UIPoint& GetCenter() const { return m_Center; }
    void SetCenter(const UIPoint& center);
    const UIAffineTransform& GetTransform() const { return m_Transform; }
    void SetTransform(const UIAffineTransform& transform);
    float GetContentScaleFactor() const { return m_ContentScale; }
    void SetContentScaleFactor(float scale) { m_ContentScale = scale; }
    unsigned GetAutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(unsigned mask) { m_AutoresizingMask = mask; }
    bool GetAutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool on) { m_AutoresizesSubviews = on; }

    // Hierarchy.
    UIView* GetSuperview() const { return m_Superview; }
    const std::vector<std::shared_ptr<UIView>>& GetSubviews() const { return m_Subviews; }
    // Moves view here (out of its former parent), on top.
    void AddSubview(std::shared_ptr<UIView> view);
    void RemoveFromSuperview();
    void BringSubviewToFront(UIView* view);
    void SendSubviewToBack(UIView* view);
    bool IsDescendantOf(const UIView* view) const;
    // The window the view is in (through its top ancestor), null when none.
    UIWindow* GetWindow() const;
    // The first view with the tag in this view's tree (itself included), null when none.
    UIView* ViewWithTag(int tag);

    // Appearance and state.
    int GetTag() const { return m_Tag; }
    void SetTag(int tag) { m_Tag = tag; }
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden);
    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    const UIColor& GetBackgroundColor() const { return m_Background; }
    // The background's corner radius in points (0: square corners).
    float GetCornerRadius() const { return m_CornerRadius; }
    void SetCornerRadius(float radius)
    {
        m_CornerRadius = radius;
        SetNeedsDisplay();
    }
    void SetBackgroundColor(const UIColor& color);
    bool IsUserInteractionEnabled() const { return m_UserInteraction; }
    void SetUserInteractionEnabled(bool on) { m_UserInteraction = on; }
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool on) { m_MultipleTouch = on; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool on) { m_ExclusiveTouch = on; }

    // Layout: SetNeedsLayout marks it; LayoutIfNeeded runs LayoutSubviews on marked views of the
    // tree (the window does it before composing). A bounds size change marks the view.
    void SetNeedsLayout();
    void LayoutIfNeeded();
    virtual void LayoutSubviews() {}
    // Marks the window's overlay as changed (drawing state of this view changed).
    void SetNeedsDisplay();

    // Draws this view's own content in its bounds' coordinates (the context is already transformed).
    virtual void Draw(cairo_t* cr) { (void)cr; }
    // Advances time-driven content (the activity indicator's spin) by seconds; true when it changed.
    virtual bool Tick(double seconds) { (void)seconds; return false; }

    // Clipping: a view that clips draws its subviews only inside its bounds.
    bool GetClipsToBounds() const { return m_ClipsToBounds; }
    void SetClipsToBounds(bool on);

    // Points between this view's bounds and the window's points (through the ancestors' centres,
    // transforms and bounds origins); to another view of the same window.
    UIPoint ConvertPointToWindow(const UIPoint& point) const;
    UIPoint ConvertPointFromWindow(const UIPoint& point) const;
    UIPoint ConvertPointToView(const UIPoint& point, const UIView* view) const;
    // Hit testing (Touches.cpp): the deepest visible, interactive view whose bounds hold the point
    // (in this view's bounds), front to back; null when none.
    virtual UIView* HitTest(const UIPoint& point, const UIEvent* event);
    virtual bool PointInside(const UIPoint& point, const UIEvent* event) const;
    // Touch handling: by default a view passes its touches to its parent.
    virtual void TouchesBegan(const UITouchList& touches, const UIEvent& event);
    virtual void TouchesMoved(const UITouchList& touches, const UIEvent& event);
    virtual void TouchesEnded(const UITouchList& touches, const UIEvent& event);
    virtual void TouchesCancelled(const UITouchList& touches, const UIEvent& event);
    // Gesture recognisers attached to the view (GestureRecognizer.h); the view keeps them.
    void AddGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer);
    void RemoveGestureRecognizer(UIGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& GetGestureRecognizers() const { return m_GestureRecognizers; }

    // Whether view animations run (the delegate switches them off while it builds the hierarchy).
    static void SetAnimationsEnabled(bool enabled);
    static bool AreAnimationsEnabled();

    // Draws the tree rooted here: background, Draw, subviews (used by the window).
    void DrawTree(cairo_t* cr);
    bool TickTree(double seconds);

protected:
    virtual void DidMoveToSuperview() {}

private:
    friend class UIWindow;
    void LayoutTree();

    UIRect m_Bounds;
    UIPoint m_Center;
    UIAffineTransform m_Transform;
    float m_ContentScale = 1.0f;
    unsigned m_AutoresizingMask = 0;
    bool m_AutoresizesSubviews = true;
    UIView* m_Superview = nullptr;
    UIWindow* m_OwnerWindow = nullptr; // set on a window's root view
    std::vector<std::shared_ptr<UIView>> m_Subviews;
    int m_Tag = 0;
    bool m_Hidden = false;
    float m_Alpha = 1.0f;
    UIColor m_Background;
    float m_CornerRadius = 0.0f;
    bool m_UserInteraction = true;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    bool m_NeedsLayout = true;
    bool m_ClipsToBounds = false;
    std::vector<std::shared_ptr<::UIGestureRecognizer>> m_GestureRecognizers;
};
