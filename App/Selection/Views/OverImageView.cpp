/*
 * Builds the carousel's tiles as views that judge their own touches, carry a badge and fall back
 * to shapes drawn with cairo when a picture is missing. A tile keeps its original picture apart
 * from the one on show: darkening derives a new picture from the original, the egg takes the shown
 * one away, and erasing the egg brings a picture back. The touch handlers share two flags, one
 * that permits taps and one that records that the current touch is spoiled. The eggState field is
 * only read here, so whoever puts up or erases an egg must set it too.
 */
#include "App/Selection/Views/OverImageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "Runtime/Core/ErrorReporting.h"

CImageViewWithBadge::CImageViewWithBadge(std::shared_ptr<UIImage> image, const UIRect& frame) : UIImageView(frame)
{
    // A frame at (10, 20) of 40 by 60 gives the size 40 by 60 and the origin (30, 80). A later
    // setFrame leaves both values as they were.
    SetImage(std::move(image));
    m_DefaultSize = frame.size;
    m_Origin = {frame.origin.x + frame.size.width * 0.5f, frame.origin.y + frame.size.height};
}

CViewBadge* CImageViewWithBadge::badge()
{
    // The first subview with the tag decides: if it is no badge, the search ends there and no
    // badge is made beside it.
    for (const std::shared_ptr<UIView>& view : GetSubviews())
    {
        if (view->GetTag() != kBadgeViewTag)
            continue;
        if (auto* found = dynamic_cast<CViewBadge*>(view.get()))
            return found;
        ORVEL_LOG("Unexpected view of class %s found with badge tag.", typeid(*view).name());
        return nullptr;
    }
    auto made = std::make_shared<CViewBadge>(UIRect {});
    made->SetTag(kBadgeViewTag);
    // Taken before the move, which leaves made empty; the subview list then keeps the badge alive.
    CViewBadge* raw = made.get();
    AddSubview(std::move(made));
    return raw;
}

void CImageViewWithBadge::setFrame(const UIRect& frame)
{
    SetFrame(frame);
    // Looking for the badge also makes it, so a tile has one after its first setFrame. The result
    // is null when another view holds the tag.
    if (CViewBadge* b = badge())
        b->updateCenter();
}

void CImageViewWithBadge::touchesImage()
{
    if (delegate != nullptr)
        delegate->touchesImage(*this);
}

void CImageViewWithBadge::TouchesBegan(const UITouchList& touches, const UIEvent& event)
{
    // A tile that may not be tapped keeps the mark of its last touch.
    if (isTouch)
        isTouchCancel = false;
    UIView::TouchesBegan(touches, event);
}

void CImageViewWithBadge::TouchesMoved(const UITouchList& touches, const UIEvent& event)
{
    // There is no tolerance: a single move event, however short, spoils the tap.
    isTouchCancel = true;
    // The strip under the tile follows the finger.
    UIView::TouchesMoved(touches, event);
}

void CImageViewWithBadge::TouchesEnded(const UITouchList& touches, const UIEvent& event)
{
    if (isTouch && !isTouchCancel)
        touchesImage();
    UIView::TouchesEnded(touches, event);
}

void CImageViewWithBadge::TouchesCancelled(const UITouchList& touches, const UIEvent& event)
{
    isTouchCancel = true;
    UIView::TouchesCancelled(touches, event);
}

namespace
{
// An egg picture; without the picture an egg drawn in code (an oval, its shadow a flat one).
class CEggPictureView : public UIImageView
{
public:
    using UIImageView::UIImageView;
    void Draw(cairo_t* cr) override
    {
        // With a picture the plain image view does the work; the oval stands in only when loading
        // gave none.
        if (GetImage() != nullptr)
        {
            UIImageView::Draw(cr);
            return;
        }
        const UIRect& b = GetBounds();
        cairo_save(cr);
        cairo_translate(cr, b.MidX(), b.MidY());
        // The unit circle becomes an oval that fills the bounds. Cairo fixes path points as they
        // are added, so restoring the matrix before the fill keeps the oval's shape.
        cairo_scale(cr, b.size.width * 0.5, b.size.height * 0.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
        // The proportions tell the two uses apart: on a tile 60 high the fallback egg is 30 by
        // 39.6 and its shadow 30 by 6.
        if (b.size.height < b.size.width)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        else
            cairo_set_source_rgba(cr, 0.97, 0.94, 0.85, 1);
        cairo_fill(cr);
    }
};
} // namespace

// The base is initialised first and takes a copy of the pointer, so moving the parameter into the
// member afterwards is in order.
COverImageView::COverImageView(std::shared_ptr<UIImage> image, const UIRect& frame) : CImageViewWithBadge(image, frame), m_OriginalImage(std::move(image))
{
}

std::shared_ptr<UIImage> COverImageView::darkenImage(const UIImage& image, float d)
{
    const int w = image.GetPixelWidth(), h = image.GetPixelHeight();
    // Sized in pixels; passing the source's scale on at the end keeps the size in points the same.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, image.GetSurface(), 0, 0);
    cairo_paint(cr);
    // |x − x| is 0 where the copy covers it: at opacity d the colour goes to (1 − d) x while the
    // alpha channel (the union of two equal alphas) stays as it was.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_surface(cr, image.GetSurface(), 0, 0);
    cairo_paint_with_alpha(cr, d);
    cairo_destroy(cr);
    return UIImage::ImageWithSurface(surface, image.GetScale());
}

void COverImageView::setDarkness(float darkness)
{
    if (darkness == m_Darkness)
        return;
    // The value is kept and counted even while an egg state holds the picture back. Each darkening
    // starts from the original, so 0.6 followed by 0.3 shows 70 % brightness, not 28 %.
    m_Darkness = darkness;
    ++m_DarkenCount;
    if (m_OriginalImage != nullptr && eggState == 0)
        SetImage(darkness == 0.0f ? m_OriginalImage : darkenImage(*m_OriginalImage, darkness));
}

void COverImageView::Draw(cairo_t* cr)
{
    // The base also draws while an egg covers the tile, as the missing picture is intended then
    // and the card would show behind the egg.
    if (GetImage() != nullptr || eggState != 0 || (m_EggImage != nullptr && !m_EggImage->IsHidden()))
    {
        UIImageView::Draw(cr);
        return;
    }
    const UIRect& b = GetBounds();
    const double shade = 1.0 - m_Darkness;
    const double r = std::min(b.size.width, b.size.height) * 0.12;
    cairo_new_path(cr);
    // Cairo joins each arc to the end of the one before with a straight line, so four corner arcs,
    // clockwise from the top right, make the whole outline.
    cairo_arc(cr, b.origin.x + b.size.width - r, b.origin.y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, b.origin.x + b.size.width - r, b.origin.y + b.size.height - r, r, 0, M_PI / 2);
    cairo_arc(cr, b.origin.x + r, b.origin.y + b.size.height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, b.origin.x + r, b.origin.y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.25 * shade, 0.35 * shade, 0.6 * shade, 0.9);
    cairo_fill(cr);
    UITextStyle style;
    style.font = "Sans Bold 16px";
    style.color = UIColor::RGBA(static_cast<float>(shade), static_cast<float>(shade), static_cast<float>(shade), 1);
    style.alignment = UITextAlignment::kCenter;
    DrawText(cr, name.empty() ? key : name, UIRect::Make(b.origin.x + 4, b.MidY() - 10, b.size.width - 8, b.size.height * 0.5f), style);
}

void COverImageView::setEgg(bool present)
{
    isPresent = present;
    const auto picture = [](const char* name, UISize fallback) {
        auto view = std::make_shared<CEggPictureView>();
        std::shared_ptr<UIImage> image = UIImage::ImageNamed(name);
        const UISize size = image != nullptr ? image->GetSize() : fallback;
        view->SetFrame(UIRect::Make(0, 0, size.width, size.height));
        view->SetImage(std::move(image));
        return view;
    };
    // Without the pictures, an egg two thirds of the tile high over a flat shadow.
    const UISize tileSize = GetBounds().size;
    m_EggShadow = picture("egg_shadow.png", {tileSize.height * 0.5f, tileSize.height * 0.1f});
    m_EggImage = picture(present ? "egg-g_00.png" : "egg_00.png", {tileSize.height * 0.5f, tileSize.height * 0.66f});
    const UISize tile = GetBounds().size;
    const float shadowHeight = m_EggShadow->GetBounds().size.height;
    // On a tile 60 high without pictures the shadow is centred at 57 and the egg at 37.2, so the
    // egg's lower edge, at 57, meets the middle of the shadow.
    m_EggShadow->SetCenter({tile.width * 0.5f, tile.height - shadowHeight * 0.5f});
    m_EggImage->SetCenter({tile.width * 0.5f, tile.height - m_EggImage->GetBounds().size.height * 0.5f - shadowHeight * 0.5f});
    // The shadow goes in first so that the egg lies over it.
    AddSubview(m_EggShadow);
    AddSubview(m_EggImage);
    SetImage(nullptr);
}

void COverImageView::eraseEgg(std::shared_ptr<UIImage> image)
{
    if (m_EggImage != nullptr)
        m_EggImage->SetHidden(true);
    if (m_EggShadow != nullptr)
        m_EggShadow->SetHidden(true);
    // Without a picture the old original stays, but the tile shows none and Draw can fall back to
    // the card. The copy must come before the move below.
    if (image != nullptr)
        m_OriginalImage = image;
    SetImage(std::move(image));
}
