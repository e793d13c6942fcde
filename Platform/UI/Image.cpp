/*
 * Loads PNG files into shared images and paints one of them in a view. A look-up by name goes from
 * ImageNamed through the replaceable s_Lookup or straight to ImageNamedDirect, which finds a
 * bundle path and hands it to ImageWithContentsOfFile. Load failures come back as null, and a
 * UIImage is made only around a surface that Cairo reports as good. The image owns one reference
 * to that surface and gives it up in its destructor.
 */
#include "Platform/UI/Image.h"

#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Window.h"

namespace
{
// Null means that no replacement is set. A replacement must fall back on ImageNamedDirect, since
// calling ImageNamed from inside it would come back to itself without end.
UIImage::NamedLookup s_Lookup = nullptr;

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Each unreadable path is reported once: a look-up repeated every frame must not flood the log.
void ReportOnce(const std::string& path, const char* why)
{
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(mutex);
    // The key is the path alone, so a second reason for the same path stays unprinted.
    if (reported.insert(path).second)
        std::fprintf(stderr, "The image \"%s\" cannot be read (%s)\n", path.c_str(), why);
}
} // namespace

UIImage::UIImage(cairo_surface_t* surface, std::string path, float scale)
    : m_Surface(surface), m_Path(std::move(path)), m_Scale(scale)
{
}

UIImage::~UIImage() { cairo_surface_destroy(m_Surface); }

std::shared_ptr<UIImage> UIImage::ImageWithSurface(cairo_surface_t* surface, float scale)
{
    if (surface == nullptr)
        return nullptr;
    // The reference was handed over, so a refused surface is released here. The negated test also
    // turns away a NaN scale, which scale <= 0 would let through.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || !(scale > 0.0f))
    {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<UIImage>(new UIImage(surface, std::string(), scale));
}

std::shared_ptr<UIImage> UIImage::ImageWithContentsOfFile(const std::string& path)
{
    if (!IsRegularFile(path))
    {
        ReportOnce(path, "no such file");
        return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo does not return null on a failed load but a surface in an error state, so the status
    // must be asked.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        ReportOnce(path, cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Only the file name counts, so a folder with "@2x" in its name does not change the scale.
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole
    // path.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    const float scale = file.find("@2x") != std::string::npos ? 2.0f : 1.0f;
    return std::shared_ptr<UIImage>(new UIImage(surface, path, scale));
}

std::shared_ptr<UIImage> UIImage::ImageNamed(std::string_view name)
{
    return s_Lookup != nullptr ? s_Lookup(name) : ImageNamedDirect(name);
}

std::shared_ptr<UIImage> UIImage::ImageNamedDirect(std::string_view name)
{
    std::string base(name);
    if (base.ends_with(".png"))
        base.resize(base.size() - 4);
    // On a screen of more than one pixel per point the "@2x" file is preferred, as the platform's
    // look-up by name does.
    std::string path;
    // On a screen of scale 2, "play.png" tries "play@2x" and then "play"; a name that already
    // holds "@2x" is looked up once, as it stands.
    if (GetMainScreen().scale > 1.0f && base.find("@2x") == std::string::npos)
        path = GetMainBundle().PathForResource(base + "@2x", "png");
    if (path.empty())
        path = GetMainBundle().PathForResource(base, "png");
    if (path.empty())
        return nullptr;
    return ImageWithContentsOfFile(path);
}

UIImage::NamedLookup UIImage::ExchangeImageNamedLookup(NamedLookup lookup)
{
    const NamedLookup former = s_Lookup;
    s_Lookup = lookup;
    return former;
}

int UIImage::GetPixelWidth() const { return cairo_image_surface_get_width(m_Surface); }
int UIImage::GetPixelHeight() const { return cairo_image_surface_get_height(m_Surface); }
UISize UIImage::GetSize() const { return {GetPixelWidth() / m_Scale, GetPixelHeight() / m_Scale}; }

UIImageView::UIImageView(const UIRect& frame) : UIView(frame) {}

void UIImageView::SetImage(std::shared_ptr<UIImage> image)
{
    if (image == m_Image)
        return;
    m_Image = std::move(image);
    SetNeedsDisplay();
}

void UIImageView::Draw(cairo_t* cr)
{
    if (m_Image == nullptr)
        return;
    const UIRect& bounds = GetBounds();
    const double iw = m_Image->GetPixelWidth(), ih = m_Image->GetPixelHeight();
    if (iw <= 0 || ih <= 0 || bounds.size.width <= 0 || bounds.size.height <= 0)
        return;
    // Fills the bounds, aspect kept, centred; what overhangs is cut off.
    const double scale = std::max(bounds.size.width / iw, bounds.size.height / ih);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    // A 200 x 100 image in 100 x 100 bounds gets scale max(0.5, 1) = 1 and moves by (100 - 200) *
    // 0.5 = -50, so 50 pixels are cut off at the left and at the right.
    cairo_translate(cr, bounds.origin.x + (bounds.size.width - iw * scale) * 0.5,
                    bounds.origin.y + (bounds.size.height - ih * scale) * 0.5);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, m_Image->GetSurface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); // edges do not fade into nothing
    cairo_paint(cr);
}
