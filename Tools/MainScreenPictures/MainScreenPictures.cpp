/*
 * Draws a set of button icons with cairo and saves each one as two PNG files. A constant table
 * pairs each file name with a glyph; the writer walks it twice per row, at scale 1 and 2, and each
 * pass makes its own surface, paints the plate and glyph, and saves. The drawing code works in one
 * 50 x 44 space with y pointing down, and a scale on the context does the rest. The helpers share
 * only that context, so they draw with whatever source colour was set last.
 */
#include "Tools/MainScreenPictures/MainScreenPictures.h"

#include <cairo.h>
#include <cmath>
#include <cstdio>

namespace
{
// The switch in MainPictureGlyphDraw has no default, so a value without a case there would give a
// bare plate.
enum class MainPictureGlyph
{
    kRepeatOff,
    kRepeatAll,
    kRepeatOne,
    kPlay,
    kPause,
    kNext,
    kPrevious,
    kMusic,
    kCamera,
    kCameraSwitch,
    kSettings,
    kHelp,
    kPostBird,
    kPostBook,
    kContest,
};

struct MainPicture
{
    const char* name;
    MainPictureGlyph glyph;
};

// Each name is the stem of the written files, and both public functions read this table, so a new
// row reaches the name list and the output together.
constexpr MainPicture kMainPictures[] = {
    {"F_PLAY-RepeatNO", MainPictureGlyph::kRepeatOff}, {"F_PLAY-Repeat", MainPictureGlyph::kRepeatAll},
    {"F_PLAY-Repeat1", MainPictureGlyph::kRepeatOne},  {"F_PLAY-Play", MainPictureGlyph::kPlay},
    {"F_PLAY-Pause", MainPictureGlyph::kPause},        {"F_PLAY-Next", MainPictureGlyph::kNext},
    {"F_PLAY-Prev", MainPictureGlyph::kPrevious},      {"F_PLAY-Music", MainPictureGlyph::kMusic},
    {"F_CAMERA", MainPictureGlyph::kCamera},           {"F_CAMERA-Switch", MainPictureGlyph::kCameraSwitch},
    {"F_SETTING", MainPictureGlyph::kSettings},        {"F_HELP", MainPictureGlyph::kHelp},
    {"F_POST-Twitter", MainPictureGlyph::kPostBird},   {"F_POST-Facebook", MainPictureGlyph::kPostBook},
    {"F_POST-Contest", MainPictureGlyph::kContest},
};

// Here x is the upright left edge, y the middle height and size half the height: 19, 22, 10 gives
// corners (19, 12), (31, 22) and (19, 32).
void MainPictureTriangle(cairo_t* cr, double x, double y, double size)
{
    cairo_move_to(cr, x, y - size);
    cairo_line_to(cr, x + size * 1.2, y);
    cairo_line_to(cr, x, y + size);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The repeat arrows: a loop with an arrow head; crossed out when off, with a "1" for one song.
void MainPictureRepeat(cairo_t* cr, MainPictureGlyph glyph)
{
    cairo_set_line_width(cr, 3);
    // cairo_arc joins itself by a line to a current point if there is one; an empty path keeps the
    // loop clean.
    cairo_new_path(cr);
    // The loop stays open by 0.6 radians at its right side, and the arrow head sits over the upper
    // end, near (35.5, 18.7).
    cairo_arc(cr, 25, 22, 11, 0.3, 2 * M_PI - 0.3);
    cairo_stroke(cr);
    cairo_move_to(cr, 37, 14);
    cairo_line_to(cr, 37, 24);
    cairo_line_to(cr, 29, 19);
    cairo_close_path(cr);
    cairo_fill(cr);
    if (glyph == MainPictureGlyph::kRepeatOff)
    {
        // The red stays set on return, which is harmless only because nothing is drawn after the
        // repeat glyph.
        cairo_set_source_rgba(cr, 0.95, 0.3, 0.3, 1);
        cairo_move_to(cr, 12, 36);
        cairo_line_to(cr, 38, 8);
        cairo_stroke(cr);
    }
    else if (glyph == MainPictureGlyph::kRepeatOne)
    {
        cairo_move_to(cr, 25, 15);
        cairo_line_to(cr, 25, 29);
        cairo_stroke(cr);
    }
}

void MainPictureGlyphDraw(cairo_t* cr, MainPictureGlyph glyph)
{
    // A dark rounded square, the glyph in light grey over it.
    cairo_new_sub_path(cr);
    // The four corner arcs run clockwise and cairo links them with straight edges, so the plate
    // covers 2 to 48 across and 2 to 42 down.
    cairo_arc(cr, 42, 8, 6, -M_PI / 2, 0);
    cairo_arc(cr, 42, 36, 6, 0, M_PI / 2);
    cairo_arc(cr, 8, 36, 6, M_PI / 2, M_PI);
    cairo_arc(cr, 8, 8, 6, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.16, 0.75);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.92, 0.92, 0.96, 1);
    switch (glyph)
    {
    case MainPictureGlyph::kRepeatOff:
    case MainPictureGlyph::kRepeatAll:
    case MainPictureGlyph::kRepeatOne: MainPictureRepeat(cr, glyph); break;
    case MainPictureGlyph::kPlay: MainPictureTriangle(cr, 19, 22, 10); break;
    case MainPictureGlyph::kPause:
        cairo_rectangle(cr, 16, 12, 6, 20);
        cairo_rectangle(cr, 28, 12, 6, 20);
        cairo_fill(cr);
        break;
    case MainPictureGlyph::kNext:
        MainPictureTriangle(cr, 14, 22, 9);
        MainPictureTriangle(cr, 25, 22, 9);
        break;
    case MainPictureGlyph::kPrevious:
        // Mirrors the next glyph, x becoming 50 - x: the edge at 14 lands at 36 and points left.
        // The save and restore keep the flip from later drawing.
        cairo_save(cr);
        cairo_translate(cr, 50, 0);
        cairo_scale(cr, -1, 1);
        MainPictureTriangle(cr, 14, 22, 9);
        MainPictureTriangle(cr, 25, 22, 9);
        cairo_restore(cr);
        break;
    case MainPictureGlyph::kMusic:
        cairo_arc(cr, 19, 31, 5, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_rectangle(cr, 22, 10, 3, 21);
        cairo_rectangle(cr, 22, 10, 10, 4);
        cairo_fill(cr);
        break;
    case MainPictureGlyph::kCamera:
    case MainPictureGlyph::kCameraSwitch:
        cairo_rectangle(cr, 11, 14, 28, 19);
        cairo_rectangle(cr, 19, 10, 12, 5);
        cairo_fill(cr);
        // The lens is painted in the plate's colour so that it looks like a hole in the light
        // body.
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.16, 1);
        cairo_arc(cr, 25, 23.5, 6, 0, 2 * M_PI);
        cairo_fill(cr);
        if (glyph == MainPictureGlyph::kCameraSwitch)
        {
            // The lens left the dark colour set, so the light one must return before the open ring
            // is stroked inside it.
            cairo_set_source_rgba(cr, 0.92, 0.92, 0.96, 1);
            cairo_set_line_width(cr, 2);
            cairo_arc(cr, 25, 23.5, 3, 0, 1.5 * M_PI);
            cairo_stroke(cr);
        }
        break;
    case MainPictureGlyph::kSettings:
        cairo_set_line_width(cr, 4);
        // Six teeth, 60 degrees apart, run from radius 7 to 13; the ring stroked next spans 6.5 to
        // 9.5 and covers their inner ends.
        for (int i = 0; i < 6; ++i)
        {
            const double a = i * M_PI / 3;
            cairo_move_to(cr, 25 + 7 * std::cos(a), 22 + 7 * std::sin(a));
            cairo_line_to(cr, 25 + 13 * std::cos(a), 22 + 13 * std::sin(a));
        }
        cairo_stroke(cr);
        cairo_arc(cr, 25, 22, 8, 0, 2 * M_PI);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        break;
    case MainPictureGlyph::kHelp:
        cairo_set_line_width(cr, 3);
        // Angles grow clockwise here, so the hook goes from the left over the top to the lower
        // right, and the next line runs from there to the stem's foot.
        cairo_arc(cr, 25, 17, 6, M_PI, 2.3 * M_PI);
        cairo_line_to(cr, 25, 27);
        cairo_stroke(cr);
        cairo_arc(cr, 25, 33, 2, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case MainPictureGlyph::kPostBird:
        // A speech bubble: the short post.
        cairo_arc(cr, 25, 20, 10, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, 17, 26);
        cairo_line_to(cr, 13, 35);
        cairo_line_to(cr, 23, 29);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    case MainPictureGlyph::kPostBook:
        // A page with lines: the long post.
        cairo_set_line_width(cr, 2.5);
        cairo_rectangle(cr, 15, 10, 20, 25);
        cairo_stroke(cr);
        for (double y : {17.0, 22.0, 27.0})
        {
            cairo_move_to(cr, 19, y);
            cairo_line_to(cr, 31, y);
        }
        cairo_stroke(cr);
        break;
    case MainPictureGlyph::kContest:
        // A five-pointed star.
        for (int i = 0; i < 10; ++i)
        {
            // Steps of 36 degrees from straight up, with radii alternating between 12 and 5: point
            // 0 is (25, 10), point 1 about (27.9, 18).
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 == 0 ? 12 : 5;
            if (i == 0)
                cairo_move_to(cr, 25 + radius * std::cos(angle), 22 + radius * std::sin(angle));
            else
                cairo_line_to(cr, 25 + radius * std::cos(angle), 22 + radius * std::sin(angle));
        }
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
    }
}

// The new surface starts transparent, so the area outside the rounded plate stays see-through.
// Scale 2 gives 100 x 88 pixels.
bool MainPictureWrite(const std::string& path, MainPictureGlyph glyph, int scale)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 50 * scale, 44 * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    MainPictureGlyphDraw(cr, glyph);
    cairo_destroy(cr);
    // Cairo returns an error object rather than null when a surface cannot be created, so that
    // failure also shows up in this status.
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written)
        std::fprintf(stderr, "The main screen's picture %s cannot be written\n", path.c_str());
    return written;
}
} // namespace

const std::vector<std::string>& MainScreenPictureNames()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const MainPicture& picture : kMainPictures)
            all.emplace_back(picture.name);
        return all;
    }();
    return names;
}

bool WriteMainScreenPictures(const std::string& folder)
{
    bool written = true;
    for (const MainPicture& picture : kMainPictures)
    {
        // The &= does not short-circuit: after a failure the remaining pictures are still written,
        // and the result stays false.
        written &= MainPictureWrite(folder + "/" + picture.name + ".png", picture.glyph, 1);
        written &= MainPictureWrite(folder + "/" + picture.name + "@2x.png", picture.glyph, 2);
    }
    return written;
}
