/*
 * Builds button pictures on offscreen cairo surfaces, lets animated views hide and report
 * themselves when a tween stops, and draws a ring for a remaining share. An overlay button needs
 * its pictures set, then createOverlayImage, then setOpacity, which adds the stored overlay to the
 * shown picture. The two animated classes share their steps through templates, as their base
 * classes differ. The last function makes the views creatable by name.
 */
#include "App/Main/MainButtons.h"

#include <cairo.h>
#include <cmath>
#include <cxxabi.h>
#include <typeinfo>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/PanningView.h"
#include "Platform/UI/LayoutFile.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/ErrorReporting.h"

namespace
{
// A context of the picture's pixel size; null when there is no picture.
cairo_surface_t* MainButtonsSurfaceLike(const UIImage* image)
{
    if (image == nullptr || image->GetPixelWidth() <= 0 || image->GetPixelHeight() <= 0)
        return nullptr;
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image->GetPixelWidth(), image->GetPixelHeight());
}

// Stretches the picture without keeping its proportions: 50 by 50 pixels on 100 by 80 scale by 2
// and 1.6. Save and restore keep that scale out of the next call; the caller's operator still
// applies.
void MainButtonsPaintFilling(cairo_t* cr, const UIImage& image, int width, int height)
{
    cairo_save(cr);
    cairo_scale(cr, static_cast<double>(width) / image.GetPixelWidth(), static_cast<double>(height) / image.GetPixelHeight());
    cairo_set_source_surface(cr, image.GetSurface(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

std::string MainButtonsClassName(const UIView& view)
{
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return name;
}
} // namespace

void CButtonOverlay::createOverlayImage()
{
    cairo_surface_t* surface = MainButtonsSurfaceLike(primaryImage.get());
    if (surface == nullptr)
        return;
    const int w = primaryImage->GetPixelWidth(), h = primaryImage->GetPixelHeight();
    cairo_t* cr = cairo_create(surface);
    if (secondaryImage != nullptr)
        MainButtonsPaintFilling(cr, *secondaryImage, w, h);
    // Exclusion gives s + d - 2sd for opaque colours, so the secondary picture must be down first:
    // 0.25 over 0.75 gives 0.625. Without a secondary picture the primary lands unchanged on a
    // transparent surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_EXCLUSION);
    MainButtonsPaintFilling(cr, *primaryImage, w, h);
    cairo_destroy(cr);
    overlayImage = UIImage::ImageWithSurface(surface, primaryImage->GetScale());
}

void CButtonOverlay::setOpacity(float a)
{
    if (a == opacity)
        return;
    opacity = a;
    cairo_surface_t* surface = MainButtonsSurfaceLike(primaryImage.get());
    if (surface == nullptr)
        return;
    const int w = primaryImage->GetPixelWidth(), h = primaryImage->GetPixelHeight();
    cairo_t* cr = cairo_create(surface);
    MainButtonsPaintFilling(cr, *primaryImage, w, h);
    if (overlayImage != nullptr)
    {
        // Plus-lighter: the overlay's colours added, at alpha a.
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        // The group gathers the overlay first, so that one alpha applies to it as a whole; popping
        // it brings the add operator back. Primary 0.25 and overlay 0.625 at alpha 0.5 give
        // 0.5625.
        cairo_push_group(cr);
        MainButtonsPaintFilling(cr, *overlayImage, w, h);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, a);
    }
    cairo_destroy(cr);
    SetImage(UIImage::ImageWithSurface(surface, primaryImage->GetScale()));
}

namespace
{
// The animated views' shared steps: hidden as asked when a tween stops, the delegate told; and a
// tween whose completion reports the stop with its id while the view lives.
template <class AnimatedView>
void AnimatedViewDidStop(AnimatedView& view, int animation, bool finished, bool hiddenWhenDidStop)
{
    // Done before the delegate is told, so it hears the new state; an unfinished tween hides or
    // shows the view all the same.
    view.SetHidden(hiddenWhenDidStop);
    if (view.onDidStop != nullptr)
        view.onDidStop->canimationViewDidStop(animation, finished, view.IsHidden());
}

template <class AnimatedView>
int StartAnimatedViewTween(AnimatedView& view, UITweenSpec spec)
{
    // The completion has to exist before UIStartTween returns the id, so both share this integer,
    // which is filled in afterwards.
    auto id = std::make_shared<int>(0);
    std::weak_ptr<UIView> alive = view.weak_from_this();
    std::function<void(bool)> inner = std::move(spec.completion);
    AnimatedView* target = &view;
    spec.completion = [target, id, alive, inner](bool finished) {
        if (inner)
            inner(finished);
        // Tested after the inner completion, which may have released the view. A view not owned by
        // a shared_ptr has an empty weak pointer, so its stop is not reported.
        if (!alive.expired())
            target->animationDidStop(*id, finished);
    };
    *id = UIStartTween(&view, std::move(spec));
    return *id;
}
} // namespace

void CAnimationImageView::animationDidStop(int animation, bool finished)
{
    AnimatedViewDidStop(*this, animation, finished, m_HiddenWhenDidStop);
}

int CAnimationImageView::startAnimation(UITweenSpec spec) { return StartAnimatedViewTween(*this, std::move(spec)); }

void CAnimationButton::animationDidStop(int animation, bool finished)
{
    AnimatedViewDidStop(*this, animation, finished, m_HiddenWhenDidStop);
}

int CAnimationButton::startAnimation(UITweenSpec spec) { return StartAnimatedViewTween(*this, std::move(spec)); }

// None of these calls the base class. A finger that slides off still holds, until it lifts, is
// cancelled or cancelHold is called.
void CHoldButton::TouchesBegan(const UITouchList&, const UIEvent&) { m_Hold = true; }
void CHoldButton::TouchesMoved(const UITouchList&, const UIEvent&) {}
void CHoldButton::TouchesEnded(const UITouchList&, const UIEvent&) { m_Hold = false; }
void CHoldButton::TouchesCancelled(const UITouchList&, const UIEvent&) { m_Hold = false; }

CRemainView::CRemainView(const UIRect& frame) : UIView(frame) { SetBackgroundColor(UIColor::Clear()); }

void CRemainView::setRate(float value)
{
    rate = value;
    SetNeedsDisplay();
}

void CRemainView::Draw(cairo_t* cr)
{
    const UIRect& b = GetBounds();
    // Cairo strokes half the width on either side of the path, so the outer edge lies at radius:
    // 20 with width 4 puts the path at 18 and the ring from 16 to 20.
    const double r = static_cast<double>(radius) - static_cast<double>(width) / 2.0;
    if (!(r > 0.0) || !(width > 0.0f) || !(rate > 0.0f))
        return;
    // Angles grow clockwise on the screen (y down): -pi/2 is the top.
    const double start = -M_PI / 2.0, end = static_cast<double>(rate) * 2.0 * M_PI - M_PI / 2.0;
    // Rate 0.25 ends at angle 0, three o'clock. A path left in the context is dropped, or
    // cairo_arc would draw a line from its last point.
    cairo_new_path(cr);
    cairo_arc(cr, b.origin.x + b.size.width * 0.5, b.origin.y + b.size.height * 0.5, r, start, end);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

CRemainView* CRemainButton::remain()
{
    UIView* found = nullptr;
    for (const std::shared_ptr<UIView>& child : GetSubviews())
        if ((found = child->ViewWithTag(kRemainTag)) != nullptr)
            break;
    if (found != nullptr)
    {
        if (auto* ring = dynamic_cast<CRemainView*>(found))
            return ring;
        ORVEL_LOG("Unexpected view of class %s found with badge tag.", MainButtonsClassName(*found).c_str());
        return nullptr;
    }
    // The ring takes radius, width and color once, here; set them before the first call or change
    // them on the ring. Its frame is likewise the button's size at this moment.
    const UIRect& b = GetBounds();
    auto ring = std::make_shared<CRemainView>(UIRect::Make(0, 0, b.size.width, b.size.height));
    ring->SetTag(kRemainTag);
    ring->radius = radius;
    ring->width = width;
    ring->color = color;
    // The ring covers the button, so it must not take the touches.
    ring->SetUserInteractionEnabled(false);
    AddSubview(ring);
    return ring.get();
}

void CThreeImageButton::setStateOfButton(int state)
{
    if (state == m_State)
        return;
    m_State = state;
    updateImage();
}

void CThreeImageButton::setImageOfState(int state, std::shared_ptr<UIImage> image)
{
    // Pictures are compared by pointer, not by content. The state indexes the array, so it must be
    // 0 to 2.
    if (image == m_Images[state])
        return;
    m_Images[state] = std::move(image);
    if (state == m_State)
        updateImage();
}

void CThreeImageButton::loadImages(const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size() && i < 3; ++i)
        setImageOfState(static_cast<int>(i), UIImage::ImageNamed(names[i] + ".png"));
}

// setStateOfButton stores whatever it is given, so the range is tested here: state 3 shows no
// picture.
void CThreeImageButton::updateImage() { SetImage(m_State >= 0 && m_State <= 2 ? m_Images[m_State] : nullptr); }

const std::vector<std::string>& RepeatButtonImageNames()
{
    static const std::vector<std::string> names {"F_PLAY-RepeatNO", "F_PLAY-Repeat", "F_PLAY-Repeat1"};
    return names;
}

void RegisterMainViewLayoutClasses()
{
    // Layout files refer to these strings, so a renamed class must keep its string for existing
    // files, and a new view class needs its own entry.
    RegisterLayoutClass("CUpperBarView", [] { return std::make_shared<CUpperBarView>(); });
    RegisterLayoutClass("CLowerBarView", [] { return std::make_shared<CLowerBarView>(); });
    // Labels from a file start with zero shadow values and no colour.
    RegisterLayoutClass("CLabelWithBlurShadowBase", [] { return std::make_shared<CLabelWithBlurShadowBase>(UIRect {}, true); });
    RegisterLayoutClass("CLabelWithBlurShadow", [] { return std::make_shared<CLabelWithBlurShadow>(UIRect {}, true); });
    RegisterLayoutClass("CLabelScrollView", [] { return std::make_shared<CLabelScrollView>(); });
    RegisterLayoutClass("CShrinkLabel", [] { return std::make_shared<CShrinkLabel>(); });
    RegisterLayoutClass("CButtonOverlay", [] { return std::make_shared<CButtonOverlay>(); });
    RegisterLayoutClass("CAnimationImageView", [] { return std::make_shared<CAnimationImageView>(); });
    RegisterLayoutClass("CAnimationButton", [] { return std::make_shared<CAnimationButton>(); });
    RegisterLayoutClass("CHoldButton", [] { return std::make_shared<CHoldButton>(); });
    RegisterLayoutClass("CRemainView", [] { return std::make_shared<CRemainView>(); });
    RegisterLayoutClass("CRemainButton", [] { return std::make_shared<CRemainButton>(); });
    RegisterLayoutClass("CThreeImageButton", [] { return std::make_shared<CThreeImageButton>(); });
}
