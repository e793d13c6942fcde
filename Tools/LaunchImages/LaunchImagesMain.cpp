// Writes the app's launch images into a bundle folder: our own drawing (a stage-lit gradient and
// the app's name), one PNG per name of the launch-image rule, at the size of its device.
//     orvel-launchimages <bundle folder>

#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <string>

#include "Platform/UI/TextDrawing.h"
#include "Tools/MainScreenPictures/MainScreenPictures.h"

namespace
{
struct LaunchImage
{
    const char* name;
    int width, height; // pixels
};

void Draw(cairo_t* cr, int width, int height)
{
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.05, 0.03, 0.12);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, 0.16, 0.05, 0.24);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.30, 0.08, 0.22);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);

    // A spotlight on the middle, where any crop of the image keeps it.
    const double side = width < height ? width : height;
    cairo_pattern_t* spot = cairo_pattern_create_radial(width / 2.0, height / 2.0, 0, width / 2.0, height / 2.0, side * 0.45);
    cairo_pattern_add_color_stop_rgba(spot, 0.0, 1.0, 0.85, 0.6, 0.55);
    cairo_pattern_add_color_stop_rgba(spot, 1.0, 1.0, 0.85, 0.6, 0.0);
    cairo_set_source(cr, spot);
    cairo_paint(cr);
    cairo_pattern_destroy(spot);

    UITextStyle style;
    style.font = "Sans Bold " + std::to_string(static_cast<int>(side * 0.09));
    style.color = UIColor::RGBA(1, 1, 1, 0.95f);
    style.alignment = UITextAlignment::kCenter;
    const UISize size = MeasureText(cr, "Orvel", style, static_cast<float>(width));
    DrawText(cr, "Orvel", UIRect::Make(0, (height - size.height) / 2.0f, static_cast<float>(width), size.height), style);
}
// The logo the photos carry at their top left: the app's name on a warm rounded plate, half
// transparent at its edge (drawn over any frame).
bool WriteCaptureLogo(const std::string& folder, const char* name, int scale)
{
    const int width = 96 * scale, height = 32 * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 88, 8, 8, -M_PI / 2, 0);
    cairo_arc(cr, 88, 24, 8, 0, M_PI / 2);
    cairo_arc(cr, 8, 24, 8, M_PI / 2, M_PI);
    cairo_arc(cr, 8, 8, 8, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_pattern_t* plate = cairo_pattern_create_linear(0, 0, 96, 0);
    cairo_pattern_add_color_stop_rgba(plate, 0.0, 0.95, 0.35, 0.25, 0.92);
    cairo_pattern_add_color_stop_rgba(plate, 1.0, 0.95, 0.70, 0.20, 0.92);
    cairo_set_source(cr, plate);
    cairo_fill(cr);
    cairo_pattern_destroy(plate);
    UITextStyle style;
    style.font = "Sans Bold 16";
    style.color = UIColor::RGBA(1, 1, 1, 1);
    style.alignment = UITextAlignment::kCenter;
    const UISize size = MeasureText(cr, "Orvel", style, 96.0f);
    DrawText(cr, "Orvel", UIRect::Make(0, (32.0f - size.height) / 2.0f, 96.0f, size.height), style);
    cairo_destroy(cr);
    const std::string path = folder + "/" + name + ".png";
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        std::fprintf(stderr, "orvel-launchimages: cannot write \"%s\" (%s)\n", path.c_str(), cairo_status_to_string(status));
    return status == CAIRO_STATUS_SUCCESS;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: orvel-launchimages <bundle folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The phone images are portrait; the plain ones are drawn large, since the window they fill
    // may be much larger than a phone.
    const LaunchImage images[] = {
        {"LaunchImage-700", 720, 1280},
        {"LaunchImage-700@2x", 640, 960},
        {"LaunchImage-700-568h", 320, 568},
        {"LaunchImage-700-568h@2x", 640, 1136},
        {"LaunchImage-700-Portrait~ipad", 768, 1024},
        {"LaunchImage-700-Landscape~ipad", 1024, 768},
        {"LaunchImage-700-Portrait@2x~ipad", 1536, 2048},
        {"LaunchImage-700-Landscape@2x~ipad", 2048, 1536},
        {"LaunchImage", 720, 1280},
        {"LaunchImage@2x", 640, 960},
        {"LaunchImage-568h", 320, 568},
        {"LaunchImage-568h@2x", 640, 1136},
        {"LaunchImage-Portrait~ipad", 768, 1024},
        {"LaunchImage-Landscape~ipad", 1024, 768},
        {"LaunchImage-Portrait@2x~ipad", 1536, 2048},
        {"LaunchImage-Landscape@2x~ipad", 2048, 1536},
    };
    for (const LaunchImage& image : images)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
        cairo_t* cr = cairo_create(surface);
        Draw(cr, image.width, image.height);
        cairo_destroy(cr);
        const std::string path = folder + "/" + image.name + ".png";
        const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
        {
            std::fprintf(stderr, "orvel-launchimages: cannot write \"%s\" (%s)\n", path.c_str(), cairo_status_to_string(status));
            return 1;
        }
    }
    if (!WriteCaptureLogo(folder, "LogoColor", 1) || !WriteCaptureLogo(folder, "LogoColor@2x", 2))
        return 1;
    // The main screen's button pictures beside them.
    return WriteMainScreenPictures(folder) ? 0 : 1;
}
