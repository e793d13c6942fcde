/*
 * Produces the content of a selection screen from a catalogue: PNG pictures, JSON extensions, HTML
 * pages, three sounds and a shop status file. WriteSelectionContent drives the work; it hands
 * drawing functions to WritePicture, which owns the cairo surface, and sends texts through
 * WriteText. Item colours are computed from the catalogue keys and the noise starts from a fixed
 * seed, so neither changes from one build to the next. A failed write is reported and lowers the
 * final result, but the later ones are still tried. The naming helpers are shared between the
 * writing code and the functions that list or locate the files, which keeps both sides in step.
 */
#include "Tools/SelectionContentBuild.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/Screens/ShopStatusManager.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/UI/TextDrawing.h"
#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kSoundRate = 44100;

struct SelectionColour
{
    double r, g, b;
};

// Each item's own colour, from its key (the same key, the same colour in every build).
SelectionColour ItemColour(const std::string& key)
{
    // An FNV-1a hash over the key's bytes. The product is meant to wrap at 32 bits, and the cast
    // to uint8_t gives the same hash whether char is signed or not.
    uint32_t hash = 2166136261u;
    for (const char c : key)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    // The hue runs from 0 to just under 6, one unit for each sector of the colour wheel. A
    // remainder of 90 gives hue 1.5 and x = 1 - |1.5 - 1| = 0.5; sector 1 is then {0.5, 1, 0}, and
    // the returned colour is 0.625, 0.9, 0.35.
    const double hue = static_cast<double>(hash % 360u) / 60.0;
    const double x = 1.0 - std::fabs(std::fmod(hue, 2.0) - 1.0);
    const SelectionColour sectors[6] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    const SelectionColour& c = sectors[static_cast<int>(hue) % 6];
    // Soft, bright tones.
    return {0.35 + 0.55 * c.r, 0.35 + 0.55 * c.g, 0.35 + 0.55 * c.b};
}

// Draws opaque text with centre alignment in the box x, y, w, h. The font string carries family,
// style and pixel size together, as in "Sans Bold 12px".
void Text(cairo_t* cr, const std::string& text, double x, double y, double w, double h, const char* font, double r, double g, double b)
{
    UITextStyle style;
    style.font = font;
    style.color = UIColor::RGBA(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
    style.alignment = UITextAlignment::kCenter;
    DrawText(cr, text, UIRect::Make(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)), style);
}

// Draws one picture of w × h pixels into "<folder>/<name>.png".
bool WritePicture(const std::string& folder, const std::string& name, int w, int h, const std::function<void(cairo_t*)>& draw)
{
    // A new ARGB32 surface is fully transparent, so whatever draw leaves alone stays see-through
    // in the PNG. A failed creation needs no check here: cairo returns an inert object with an
    // error status, drawing on it does nothing, and the PNG write reports the error.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const std::string path = JoinPath(folder, name + ".png");
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written)
        ORVEL_ERROR("Data build: the selection picture \"%s\" cannot be written", path.c_str());
    return written;
}

// The error text is filled in by the atomic writer and goes into the report with the path; the
// caller gets only true or false.
bool WriteText(const std::string& path, const std::string& text)
{
    std::string error;
    if (WriteFileAtomically(path, text.data(), text.size(), &error))
        return true;
    ORVEL_ERROR("Data build: \"%s\" cannot be written (%s)", path.c_str(), error.c_str());
    return false;
}

// ---- The tiles ----

// A dancer's tile: a glowing stage spot with the dancer's figure in its colour, the kind of
// animal told by its ears, and the name on a band at the bottom. "random" is a question mark.
void DrawDancerTile(cairo_t* cr, const std::string& key, const std::string& name, int w, int h)
{
    const SelectionColour c = ItemColour(key);
    // On a 120 × 180 tile the glow has a radius of 72 round (60, 99). Beyond its outer circle a
    // cairo gradient goes on with the last stop, which is clear here, so painting the whole tile
    // leaves the corners transparent.
    cairo_pattern_t* glow = cairo_pattern_create_radial(w * 0.5, h * 0.55, 4, w * 0.5, h * 0.55, w * 0.6);
    cairo_pattern_add_color_stop_rgba(glow, 0, c.r, c.g, c.b, 0.55);
    cairo_pattern_add_color_stop_rgba(glow, 1, c.r * 0.3, c.g * 0.3, c.b * 0.3, 0.0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    // cairo_set_source took its own reference, so this gives up just the one held here. The other
    // patterns are released in the same way.
    cairo_pattern_destroy(glow);
    // The floor's ellipse.
    cairo_save(cr);
    // Makes an ellipse from a unit circle. Path points are turned into device coordinates as they
    // are added, so the restore before the fill drops the scale but keeps the shape. The body and
    // the ears are made with the same steps.
    cairo_translate(cr, w * 0.5, h * 0.86);
    cairo_scale(cr, w * 0.38, h * 0.05);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    if (key == "random")
    {
        cairo_set_source_rgba(cr, c.r, c.g, c.b, 1);
        cairo_arc(cr, w * 0.5, h * 0.45, w * 0.32, 0, 2 * kPi);
        cairo_fill(cr);
        Text(cr, "?", 0, h * 0.22, w, h * 0.5, "Sans Bold 56px", 1, 1, 1);
    }
    else
    {
        const double cx = w * 0.5;
        // Body, head and the ears of its kind.
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_save(cr);
        cairo_translate(cr, cx, h * 0.66);
        cairo_scale(cr, w * 0.24, h * 0.2);
        cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
        cairo_restore(cr);
        cairo_fill(cr);
        // The fill before this emptied the path. With a current point left over, cairo_arc would
        // first draw a line from it to the start of the head.
        cairo_arc(cr, cx, h * 0.36, w * 0.19, 0, 2 * kPi);
        cairo_fill(cr);
        // The first letter alone tells the kind: 'H' has a beak and no ears, 'A' long ears, any
        // other letter round ones. The test is case-sensitive, and an empty key counts as 'A'.
        const char first = key.empty() ? 'A' : key[0];
        if (first == 'H')
        {
            // A heron's beak.
            cairo_set_source_rgb(cr, 0.95, 0.7, 0.2);
            cairo_move_to(cr, cx + w * 0.15, h * 0.34);
            cairo_line_to(cr, cx + w * 0.42, h * 0.37);
            cairo_line_to(cr, cx + w * 0.15, h * 0.4);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        else
        {
            // Long ears for an alpaca, round ones for the others.
            const bool tall = first == 'A';
            for (const double side : {-1.0, 1.0})
            {
                cairo_save(cr);
                // On a 120 × 180 tile a long ear is centred 36 down with a half-height of 14.4, a
                // round one 43.2 down with 7.2. Both end at 50.4, just below the head's edge at
                // that place (about 48), so no gap shows between ear and head.
                cairo_translate(cr, cx + side * w * 0.13, h * (tall ? 0.2 : 0.24));
                cairo_scale(cr, w * 0.06, h * (tall ? 0.08 : 0.04));
                cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
                cairo_restore(cr);
                cairo_fill(cr);
            }
        }
        // Eyes.
        cairo_set_source_rgb(cr, 0.1, 0.08, 0.12);
        for (const double side : {-1.0, 1.0})
        {
            cairo_arc(cr, cx + side * w * 0.07, h * 0.35, w * 0.025, 0, 2 * kPi);
            cairo_fill(cr);
        }
    }
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.1, 0.6);
    // On a 180-pixel tile the band runs from 162 to 178.2. The text below is given the same
    // rectangle, so the two have to be changed together.
    UIAddRoundedRectanglePath(cr, w * 0.08, h * 0.9, w * 0.84, h * 0.09, h * 0.03);
    cairo_fill(cr);
    Text(cr, name, w * 0.08, h * 0.9, w * 0.84, h * 0.09, "Sans Bold 12px", 1, 1, 1);
}

// A stage's look, used by its tile and by its full-size picture: a night sky in the stage's
// colour over a floor; the equalizer stage with its bars, the hall with its mirrors.
void DrawStage(cairo_t* cr, const std::string& key, double w, double h)
{
    // Places and sizes here are mostly fractions of w and h, which lets one function fill a 100 ×
    // 70 tile and a 640 × 1136 picture.
    const SelectionColour c = ItemColour(key);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, c.r * 0.15, c.g * 0.15, c.b * 0.25);
    cairo_pattern_add_color_stop_rgb(sky, 0.7, c.r * 0.5, c.g * 0.45, c.b * 0.6);
    cairo_pattern_add_color_stop_rgb(sky, 1, c.r * 0.25, c.g * 0.2, c.b * 0.3);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // The key decides the look, not the shown name: a key with "Hall" in it gets the mirrors, any
    // other the equalizer.
    const bool hall = key.find("Hall") != std::string::npos;
    if (hall)
    {
        // Arched mirrors along the back wall.
        for (int i = 0; i < 5; ++i)
        {
            // The row spans 0.06 to 0.95 of the width: the last mirror starts at 0.06 + 4 × 0.19 =
            // 0.82 and is 0.13 wide, which leaves gaps of 0.06 between mirrors.
            const double x = w * (0.06 + i * 0.19), mw = w * 0.13, top = h * 0.18, bottom = h * 0.66;
            cairo_move_to(cr, x, bottom);
            cairo_line_to(cr, x, top + mw * 0.5);
            // With y pointing down, the arc from pi to 2 pi goes over the top from left to right,
            // so it joins the left edge to the right one without a crossing line.
            cairo_arc(cr, x + mw * 0.5, top + mw * 0.5, mw * 0.5, kPi, 2 * kPi);
            cairo_line_to(cr, x + mw, bottom);
            cairo_close_path(cr);
            cairo_pattern_t* glass = cairo_pattern_create_linear(x, top, x + mw, bottom);
            cairo_pattern_add_color_stop_rgba(glass, 0, 0.85, 0.9, 1.0, 0.85);
            cairo_pattern_add_color_stop_rgba(glass, 1, c.r * 0.6, c.g * 0.6, c.b * 0.8, 0.7);
            cairo_set_source(cr, glass);
            // Keeps the path, which the stroke below needs again for the frame.
            cairo_fill_preserve(cr);
            cairo_pattern_destroy(glass);
            cairo_set_source_rgba(cr, 0.95, 0.85, 0.5, 1);
            // The lower limit matters on the tile, where 0.008 of 100 pixels would be a line of
            // 0.8; at a width of 640 it is 5.12.
            cairo_set_line_width(cr, std::max(1.0, w * 0.008));
            cairo_stroke(cr);
        }
    }
    else
    {
        // The equalizer's bars, taller towards the middle.
        for (int i = 0; i < 12; ++i)
        {
            // The first sine is an arch over the twelve bars, the second makes neighbours uneven.
            // Bar 0 gets a level of about 0.30 and so 3 cells, bar 5 about 0.51 and 5 cells, bar 6
            // about 0.83 and 8 cells. The level cannot pass 0.85, so 8 cells is the most.
            const double level = 0.25 + 0.6 * std::sin(kPi * (i + 0.5) / 12.0) * (0.7 + 0.3 * std::sin(i * 2.3));
            const double x = w * (0.05 + i * 0.076), bw = w * 0.056, bottom = h * 0.66;
            const int cells = static_cast<int>(level * 10);
            for (int k = 0; k < cells; ++k)
            {
                // The share of the way up, from 0 to 0.7 with at most 8 cells. Red grows with it
                // while green and blue fall.
                const double t = k / 10.0;
                cairo_set_source_rgba(cr, 0.3 + 0.7 * t, 1.0 - 0.6 * t, 0.4 + 0.4 * (1 - t), 0.9);
                // Cells are stacked upwards from the bar's bottom, hence k + 1 for the top edge.
                // They are 0.045 of the height apart but 0.035 high, which leaves a dark gap of
                // 0.01.
                cairo_rectangle(cr, x, bottom - (k + 1) * h * 0.045, bw, h * 0.035);
                cairo_fill(cr);
            }
        }
    }
    // The floor, with its lights.
    cairo_set_source_rgba(cr, 0.05, 0.04, 0.08, 0.85);
    // Starts at 0.68, a little below the 0.66 where the mirrors and bars end. At an alpha of 0.85
    // some of the sky's colour still comes through.
    cairo_rectangle(cr, 0, h * 0.68, w, h * 0.32);
    cairo_fill(cr);
    for (int i = 0; i < 6; ++i)
    {
        // Painted over the whole picture, but the gradient is clear from 0.12 of the width
        // outwards, so a round spot is what shows. The end stop repeats the colour with alpha 0,
        // which makes it fade without turning grey.
        cairo_pattern_t* spot = cairo_pattern_create_radial(w * (0.1 + i * 0.16), h * 0.8, 1, w * (0.1 + i * 0.16), h * 0.8, w * 0.12);
        cairo_pattern_add_color_stop_rgba(spot, 0, c.r, c.g, c.b, 0.6);
        cairo_pattern_add_color_stop_rgba(spot, 1, c.r, c.g, c.b, 0.0);
        cairo_set_source(cr, spot);
        cairo_paint(cr);
        cairo_pattern_destroy(spot);
    }
}

void DrawStageTile(cairo_t* cr, const std::string& key, const std::string& name, int w, int h)
{
    cairo_save(cr);
    UIAddRoundedRectanglePath(cr, 0, 0, w, h, h * 0.12);
    // Confines the stage, the name band and the text to the rounded shape. The clip uses up the
    // path and lasts until the restore, so the outline below adds its own path and is drawn
    // unclipped.
    cairo_clip(cr);
    DrawStage(cr, key, w, h);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_rectangle(cr, 0, h * 0.74, w, h * 0.26);
    cairo_fill(cr);
    Text(cr, name, 0, h * 0.75, w, h * 0.25, "Sans Bold 10px", 1, 1, 1);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_set_line_width(cr, 2);
    UIAddRoundedRectanglePath(cr, 1, 1, w - 2, h - 2, h * 0.12);
    cairo_stroke(cr);
}

// ---- The eggs ----

// An egg of crack level 0-3: a cream egg (a gift egg: pink with a ribbon), its cracks growing.
void DrawEgg(cairo_t* cr, int level, bool gift, int w, int h)
{
    // The curves are laid out in a square from -1 to 1, widest at y = 0.45, below the middle,
    // which gives the egg its narrow top. On a 64 × 80 picture this is scaled by 28.16 and 35.2
    // round (32, 44).
    const auto outline = [&] {
        cairo_save(cr);
        cairo_translate(cr, w * 0.5, h * 0.55);
        cairo_scale(cr, w * 0.44, h * 0.44);
        cairo_move_to(cr, 0, -1);
        cairo_curve_to(cr, 0.62, -1, 1, 0.1, 1, 0.45);
        cairo_curve_to(cr, 1, 0.85, 0.55, 1, 0, 1);
        cairo_curve_to(cr, -0.55, 1, -1, 0.85, -1, 0.45);
        cairo_curve_to(cr, -1, 0.1, -0.62, -1, 0, -1);
        cairo_close_path(cr);
        cairo_restore(cr);
    };
    outline();
    // The small inner circle lies up and to the left of the outer one, so the light tone sits
    // there as a highlight and the darker one gathers on the far side.
    cairo_pattern_t* shell = cairo_pattern_create_radial(w * 0.38, h * 0.35, 2, w * 0.5, h * 0.55, w * 0.6);
    if (gift)
    {
        cairo_pattern_add_color_stop_rgb(shell, 0, 1.0, 0.9, 0.95);
        cairo_pattern_add_color_stop_rgb(shell, 1, 0.92, 0.5, 0.66);
    }
    else
    {
        cairo_pattern_add_color_stop_rgb(shell, 0, 1.0, 0.99, 0.94);
        cairo_pattern_add_color_stop_rgb(shell, 1, 0.86, 0.8, 0.66);
    }
    cairo_set_source(cr, shell);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shell);
    cairo_save(cr);
    cairo_clip(cr);
    if (gift)
    {
        // The ribbon round the egg.
        cairo_set_source_rgb(cr, 0.85, 0.15, 0.3);
        // Both bands run across the whole picture and are trimmed to the egg by the clip. They
        // share one path, and cairo's default winding rule fills their crossing as well.
        cairo_rectangle(cr, w * 0.44, 0, w * 0.12, h);
        cairo_rectangle(cr, 0, h * 0.58, w, h * 0.1);
        cairo_fill(cr);
    }
    else
    {
        // Spots.
        cairo_set_source_rgba(cr, 0.55, 0.7, 0.35, 0.55);
        // Centre x, centre y and radius of each spot, as fractions; the radius is a fraction of
        // the width, which keeps the spots round.
        const double spots[4][3] = {{0.3, 0.45, 0.06}, {0.62, 0.36, 0.05}, {0.55, 0.72, 0.07}, {0.28, 0.76, 0.04}};
        for (const auto& s : spots)
        {
            cairo_arc(cr, w * s[0], h * s[1], w * s[2], 0, 2 * kPi);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 0.4, 0.32, 0.25, 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The cracks: a zigzag across the egg, longer and with branches at each level.
    if (level > 0)
    {
        cairo_set_source_rgb(cr, 0.25, 0.18, 0.12);
        cairo_set_line_width(cr, level >= 3 ? 2.5 : 1.8);
        // The number of segments, and it must stay even: odd points lie at 0.44 of the height and
        // even ones at 0.5, so the zigzag ends level with its start. Level 1 has 4 segments from
        // 0.38 to 0.62 of the width, level 3 has 8 from 0.14 to 0.86.
        const int teeth = 2 + level * 2;
        const double from = 0.5 - 0.12 * level, to = 0.5 + 0.12 * level;
        cairo_move_to(cr, w * from, h * 0.5);
        for (int i = 1; i <= teeth; ++i)
            cairo_line_to(cr, w * (from + (to - from) * i / teeth), h * (i % 2 == 0 ? 0.5 : 0.44));
        if (level >= 2)
        {
            // Begins a new part of the same path, so the stroke below draws zigzag and branch
            // together in one width and colour.
            cairo_move_to(cr, w * 0.5, h * 0.47);
            cairo_line_to(cr, w * 0.46, h * 0.36);
            cairo_line_to(cr, w * 0.52, h * 0.28);
        }
        cairo_stroke(cr);
        if (level >= 3)
        {
            // The top comes loose: a light gap over the crack.
            cairo_set_source_rgba(cr, 1, 1, 0.85, 0.9);
            cairo_set_line_width(cr, 1.0);
            cairo_move_to(cr, w * from, h * 0.43);
            cairo_line_to(cr, w * to, h * 0.43);
            cairo_stroke(cr);
        }
    }
}

void DrawEggShadow(cairo_t* cr, int w, int h)
{
    cairo_save(cr);
    cairo_translate(cr, w * 0.5, h * 0.5);
    cairo_scale(cr, w * 0.5, h * 0.5);
    // A gradient is fixed to the user space in force when it becomes the source. Since the scale
    // is already set, both the gradient and the circle stretch to the ellipse, 35 by 8 pixels from
    // the centre on a 70 × 16 picture.
    cairo_pattern_t* shade = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(shade, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0.0);
    cairo_set_source(cr, shade);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    cairo_restore(cr);
}

// The light of the breaking egg: a warm glow with rays.
void DrawEggLight(cairo_t* cr, int w, int h)
{
    const double cx = w * 0.5, cy = h * 0.5, r = std::min(w, h) * 0.5;
    cairo_set_source_rgba(cr, 1, 0.95, 0.7, 0.55);
    for (int i = 0; i < 16; ++i)
    {
        // Sixteen rays stand 22.5 degrees apart. The spread of 0.07 radians to either side makes a
        // ray about 8 degrees wide, so clear gaps remain between them.
        const double a = i * kPi / 8, spread = 0.07;
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + r * std::cos(a - spread), cy + r * std::sin(a - spread));
        cairo_line_to(cr, cx + r * std::cos(a + spread), cy + r * std::sin(a + spread));
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    // Ends at 0.8 of the rays' length, so their tips stick out: on a 320-pixel picture the glow
    // reaches 128 from the centre and the rays 160.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r * 0.8);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 1);
    cairo_pattern_add_color_stop_rgba(glow, 0.4, 1, 0.95, 0.6, 0.8);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.9, 0.5, 0.0);
    cairo_set_source(cr, glow);
    cairo_paint(cr);
    cairo_pattern_destroy(glow);
}

// ---- The screen's own pictures ----

void DrawPanel(cairo_t* cr, int w, int h, double r, double g, double b, double a)
{
    // The inset of 1 pixel leaves room for the 0.75 pixels by which the outline below reaches past
    // its path.
    UIAddRoundedRectanglePath(cr, 1, 1, w - 2, h - 2, std::min(w, h) * 0.2);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, 0, 0, h);
    // The top is the given colour lightened by 0.25 and held at 1, the bottom the colour itself. A
    // red of 0.85, as on the lit shop button, would otherwise come to 1.1.
    cairo_pattern_add_color_stop_rgba(fill, 0, std::min(1.0, r + 0.25), std::min(1.0, g + 0.25), std::min(1.0, b + 0.25), a);
    cairo_pattern_add_color_stop_rgba(fill, 1, r, g, b, a);
    cairo_set_source(cr, fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fill);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void DrawArrow(cairo_t* cr, int w, int h, bool left)
{
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    UIAddRoundedRectanglePath(cr, 2, 2, w - 4, h - 4, 8);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 0.85, 0.3);
    // The two directions mirror each other about the middle, as 0.28 + 0.72 and 0.68 + 0.32 both
    // make 1. In a 36-pixel picture the left arrow's tip is at 10.08 and the right one's at 25.92.
    const double tip = left ? w * 0.28 : w * 0.72, back = left ? w * 0.68 : w * 0.32;
    cairo_move_to(cr, tip, h * 0.5);
    cairo_line_to(cr, back, h * 0.22);
    cairo_line_to(cr, back, h * 0.78);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A balloon with its tail pointing down-left, or up-left (the tips of the screen).
void DrawBalloon(cairo_t* cr, int w, int h, bool tailUp = false)
{
    // The body takes three quarters of the height and the tail the remaining quarter. In a picture
    // 40 high with the tail up, the body runs from 10 to 39 and the tail ends at 1; in one 34 high
    // with the tail down, it runs from 1 to 25.5 and the tail ends at 33.
    const double top = tailUp ? h * 0.25 : 1.0;
    UIAddRoundedRectanglePath(cr, 1, top, w - 2, h * 0.75 - 1, 8);
    const double base = tailUp ? h * 0.25 : h * 0.75;
    cairo_move_to(cr, w * 0.2, base);
    cairo_line_to(cr, w * 0.12, tailUp ? 1.0 : h - 1.0);
    cairo_line_to(cr, w * 0.36, base);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1, 0.98, 0.9);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.4, 0.37, 0.36);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// A detail button: a round badge in the dancer's colour with an "i".
void DrawDetailButton(cairo_t* cr, const std::string& key, int w, int h)
{
    const SelectionColour c = ItemColour(key);
    // On the 48-pixel button the radius is 22.08; with half of the 3-pixel outline it comes to
    // 23.58, just inside the edge at 24.
    cairo_arc(cr, w * 0.5, h * 0.5, std::min(w, h) * 0.46, 0, 2 * kPi);
    cairo_set_source_rgb(cr, c.r * 0.7, c.g * 0.7, c.b * 0.7);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    Text(cr, "i", 0, h * 0.16, w, h * 0.7, "Serif Bold Italic 34px", 1, 1, 1);
}

// ---- The sounds ----

struct Noise
{
    // Starts from the same value in every Noise, so a sound comes out with the same noise each
    // time it is made.
    uint32_t state = 0x2468ace1u;
    double Next()
    {
        // A linear congruential step; it counts on the unsigned overflow to reduce the result
        // modulo 2 to the power of 32.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, 0 to 16777215, are divided by 2 to the power of 23 and moved down by
        // 1. The result runs from -1 to just under 1, and 8388608 gives 0.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// A knock, a crack and a breaking egg: noise bursts through a resonance (the shell's ring), the
// break with a rising chime after it. Stereo at 44,100 Hz.
std::vector<float> EggSound(int which)
{
    const double length = which == 3 ? 0.9 : 0.25;
    const size_t frames = static_cast<size_t>(length * kSoundRate);
    // Two samples per frame, left then right: 0.25 s is 11025 frames and 22050 floats. The caller
    // divides the size by 2 to get the frames back.
    std::vector<float> stereo(frames * 2, 0.0f);
    Noise noise;
    const double ring = which == 1 ? 900.0 : 1700.0;
    const int bursts = which == 1 ? 1 : which == 2 ? 3 : 5;
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / kSoundRate;
        double value = 0.0;
        for (int b = 0; b < bursts; ++b)
        {
            // Time since this burst began. Bursts start 25 ms apart, so the fifth comes in at 0.1
            // s, and one that has not begun is skipped without drawing a noise value.
            const double at = t - b * 0.025;
            if (at < 0.0)
                continue;
            // The fall is quick but bursts still overlap: at a rate of 60, one is down to about
            // 0.22 when the next starts 25 ms later.
            const double envelope = std::exp(-at * (which == 1 ? 35.0 : 60.0));
            // Each burst rings a tenth of the base pitch higher than the one before: for sound 2
            // that is 1700, 1870 and 2040 Hz. The noise is a single sequence shared by the bursts,
            // so changing their number or order changes the noise of the whole sound.
            value += envelope * (0.35 * noise.Next() + 0.5 * std::sin(2 * kPi * ring * (1.0 + 0.1 * b) * at));
        }
        if (which == 3 && t > 0.15)
        {
            // The chime of the dancer coming out.
            const double at = t - 0.15;
            // Notes are semitone numbers with 69 at 440 Hz, so 81 gives 880 Hz, 76 about 659 and
            // 88 about 1319. Their common decay brings them to about a tenth by the end of the 0.9
            // s.
            for (const int note : {76, 81, 88})
                value += 0.18 * std::sin(2 * kPi * 440.0 * std::pow(2.0, (note - 69) / 12.0) * at) * std::exp(-at * 3.0);
        }
        // Overlapping bursts and the chime can add up to more than 1. The tanh bends the sum into
        // -1 to 1 instead of cutting it off, and the factor then holds the sample within 0.7.
        const float sample = static_cast<float>(std::tanh(value * 0.8) * 0.7);
        stereo[i * 2] = sample;
        stereo[i * 2 + 1] = sample;
    }
    return stereo;
}

// ---- The texts ----

nlohmann::ordered_json DancerExtension(const std::string& button, const std::string& detailPage, const std::string& description)
{
    // Frames in the screen's 320 × 480-point design (the same in both layouts, whose heights the
    // screen scales): the description under the dancers, the detail button at the bottom left of
    // the dancers' strip with its balloon beside it.
    return {
        {"Description",
         {{"Text", description}, {"FontSize", 13}, {"FontColor", "FFF4D6"}, {"FontShadow", "000000C0"}, {"Rect", "0,318,320,18"},
          {"Rect3.5", "0,318,320,18"}}},
        {"Detail",
         {{"Image", button},
          {"Rect", "14,262,48,48"},
          {"Rect3.5", "14,262,48,48"},
          {"FileName", detailPage},
          {"BalloonLabel", "Profile"},
          {"BalloonLabelRect", "62,236,64,22"},
          {"BalloonLabelRect3.5", "62,236,64,22"},
          {"BalloonRect", "56,232,76,34"},
          {"BalloonRect3.5", "56,232,76,34"}}},
        {"Window",
         {{"BackgroundImage", "F_MENU-txtbox"},
          {"NewRect", "80,6,18,6"},
          {"NameLines", 1},
          {"NameRect", "5,23,88,21"},
          {"DanceRect", "4,40,91,32"},
          {"NameSize", {15}}}},
    };
}

std::string DetailPage(const std::string& name, const std::string& dance, const std::string& text, const SelectionColour& c)
{
    char colour[16];
    // ItemColour's parts stay at or below 0.9, so each comes to 229 at most and fits two hex
    // digits. A colour of 0.625, 0.9, 0.35 becomes 159, 229, 89 and is written as #9fe559.
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", static_cast<int>(c.r * 255), static_cast<int>(c.g * 255), static_cast<int>(c.b * 255));
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + name +
           "</title>\n<style>\nbody { background: #1c1826; color: #f4f0e8; font-family: sans-serif; margin: 16px; }\n"
           "h1 { color: " +
           colour +
           "; font-size: 22px; }\np { font-size: 14px; line-height: 1.4; }\na { color: #ffd24d; }\n</style>\n</head>\n<body>\n<h1>" +
           name + "</h1>\n<p>Dance: " + dance + "</p>\n<p>" + text +
           "</p>\n<p><a href=\"https://orvel.example.org/dancers\">More dancers on the web</a></p>\n"
           "<p><a href=\"command://close\">Close</a></p>\n</body>\n</html>\n";
}

// Passes the key as the fallback, so an item without a name is shown under its key.
std::string ItemName(const PropertyList& item, const std::string& key) { return item.Get("Name").AsString(key); }

// The dancer's "Extension Data", "" for none.
std::string DancerExtensionName(const PropertyList& item)
{
    const std::string extension = item.Get("Extension Data").AsString();
    // The catalogue may write "---" for no extension. Turning it into an empty string here lets
    // callers test for one case.
    return extension == "---" ? std::string() : extension;
}

// The "Version" list's short version, as the shop status service reads it ("1.0" without one).
std::string BundleShortVersion()
{
    PropertyList version;
    const std::string path = GetMainBundle().PathForResource("Version", "plist");
    // The order of the tests matters: the list is read only if a path was found, and its entry
    // looked up only after the read has filled it. A missing file, a failed read and an empty
    // entry end alike in "1.0".
    if (path.empty() || !ReadPropertyListFile(path, version).ok || version.Get("CFBundleShortVersionString").AsString().empty())
        return "1.0";
    return version.Get("CFBundleShortVersionString").AsString();
}
} // namespace

// This name goes into the page's file name, the extension's JSON and the shop record, which must
// agree. An extension "abc" gives the page "abc_detail" and, by the function below, the button
// picture "abc_detail_button".
std::string SelectionDetailPageName(const std::string& extension) { return extension + "_detail"; }
std::string SelectionDetailButtonName(const std::string& extension) { return extension + "_detail_button"; }

// Gives names without folder or ".png": first those from the catalogue, then the detail buttons,
// then the fixed ones. Repeated catalogue entries are not merged, so a name can occur twice.
std::vector<std::string> SelectionPictureNames(const PropertyList& catalogue)
{
    std::vector<std::string> names;
    for (const char* section : {kCharacterResourceSection, kStageResourceSection})
        for (const auto& [key, item] : catalogue.Get(section).Entries())
        {
            const std::string tile = item.Get("Select Image").AsString();
            if (!tile.empty())
                names.push_back(tile);
            const std::string sub = item.Get("Select Image Sub").AsString();
            if (!sub.empty())
            {
                names.push_back(sub);
                names.push_back(sub + "_i4S");
            }
        }
    for (const auto& [key, item] : catalogue.Get(kCharacterResourceSection).Entries())
        if (const std::string extension = DancerExtensionName(item); !extension.empty())
            names.push_back(SelectionDetailButtonName(extension));
    // Repeats the fixed names that WriteSelectionContent draws; a picture added or renamed there
    // has to be changed here too.
    for (const char* name : {"egg_00", "egg_01", "egg_02", "egg_03", "egg-g_00", "egg-g_01", "egg-g_02", "egg-g_03", "egg_shadow", "egg_hikari",
                             "F_MENU-BG", "F_MENU-txtbox", "F_MENU-new", "F_MENU-arrowL", "F_MENU-arrowR", "btn_shop_00", "btn_shop_01",
                             "btn_shop_02", "F_Tutorial-fukidashi-01", "F_Tutorial-fukidashi-02"})
        names.emplace_back(name);
    return names;
}

// Names without ".caf", matching the sounds 1 to 3 that the writing loop makes. Pictures of the
// same names exist and differ by extension.
std::vector<std::string> SelectionSoundNames() { return {"egg_01", "egg_02", "egg_03"}; }

std::string SelectionShopStatusPath(const std::string& dataFolder)
{
    const int number = CShopStatusManager::fileNumber(BundleShortVersion());
    // Drops the first character of the status path before joining it below the host folder. The
    // path must not be empty, as substr(1) throws on an empty string.
    return JoinPath(JoinPath(dataFolder, kStaticFileHostFolderName),
                    CShopStatusManager::statusPath(number, GetMainBundle().LocalizedString("JSON Suffix", "")).substr(1));
}

bool WriteSelectionContent(const std::string& dataFolder, const PropertyList& catalogue)
{
    const std::string folder = JoinPath(dataFolder, kDataFolderResourcesName);
    std::error_code made;
    // This overload puts an error into its argument instead of throwing. The value is not tested;
    // a folder that could not be made shows up as failed writes below.
    std::filesystem::create_directories(folder, made);
    // Gathered with &=, which runs its right side even when ok is already false, so one failure
    // does not hold back the files after it. With && they would be skipped.
    bool ok = true;
    // The tiles and the stages' full-size pictures.
    for (const auto& [key, item] : catalogue.Get(kCharacterResourceSection).Entries())
    {
        const std::string tile = item.Get("Select Image").AsString();
        const std::string name = ItemName(item, key);
        if (!tile.empty())
            ok &= WritePicture(folder, tile, 120, 180, [&](cairo_t* cr) { DrawDancerTile(cr, key, name, 120, 180); });
    }
    for (const auto& [key, item] : catalogue.Get(kStageResourceSection).Entries())
    {
        const std::string tile = item.Get("Select Image").AsString();
        const std::string name = ItemName(item, key);
        if (!tile.empty())
            ok &= WritePicture(folder, tile, 100, 70, [&](cairo_t* cr) { DrawStageTile(cr, key, name, 100, 70); });
        const std::string sub = item.Get("Select Image Sub").AsString();
        if (sub.empty())
            continue;
        // Behind the screen's views, under a veil that keeps them readable.
        const auto veiled = [&](int w, int h) {
            // The returned function outlives the call that makes it, so it copies w and h. The key
            // can stay a reference, because it belongs to the catalogue entry of the current
            // round.
            return [&key, w, h](cairo_t* cr) {
                DrawStage(cr, key, w, h);
                cairo_set_source_rgba(cr, 0.05, 0.03, 0.1, 0.55);
                cairo_paint(cr);
            };
        };
        ok &= WritePicture(folder, sub, 640, 1136, veiled(640, 1136));
        // The same stage at the same width but 960 high instead of 1136; DrawStage fits its layout
        // to the height, so nothing is cropped.
        ok &= WritePicture(folder, sub + "_i4S", 640, 960, veiled(640, 960));
    }
    // The eggs.
    for (int level = 0; level < 4; ++level)
        for (const bool gift : {false, true})
        {
            // The level is a single digit behind a fixed 0: level 2 gives "egg_02", or "egg-g_02"
            // for the gift egg.
            const std::string name = std::string(gift ? "egg-g_0" : "egg_0") + std::to_string(level);
            ok &= WritePicture(folder, name, 64, 80, [&](cairo_t* cr) { DrawEgg(cr, level, gift, 64, 80); });
        }
    ok &= WritePicture(folder, "egg_shadow", 70, 16, [](cairo_t* cr) { DrawEggShadow(cr, 70, 16); });
    ok &= WritePicture(folder, "egg_hikari", 320, 320, [](cairo_t* cr) { DrawEggLight(cr, 320, 320); });
    // The screen's own pictures.
    ok &= WritePicture(folder, "F_MENU-BG", 32, 32, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0.12, 0.1, 0.16);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.06);
        // Lightens two squares on the diagonal, so the 32 × 32 picture can be repeated as a
        // checkerboard without a seam.
        cairo_rectangle(cr, 0, 0, 16, 16);
        cairo_rectangle(cr, 16, 16, 16, 16);
        cairo_fill(cr);
    });
    ok &= WritePicture(folder, "F_MENU-txtbox", 100, 76, [](cairo_t* cr) { DrawPanel(cr, 100, 76, 0.1, 0.12, 0.3, 0.85); });
    ok &= WritePicture(folder, "F_MENU-new", 18, 6, [](cairo_t* cr) {
        UIAddRoundedRectanglePath(cr, 0, 0, 18, 6, 3);
        cairo_set_source_rgb(cr, 0.95, 0.2, 0.25);
        cairo_fill(cr);
    });
    ok &= WritePicture(folder, "F_MENU-arrowL", 36, 44, [](cairo_t* cr) { DrawArrow(cr, 36, 44, true); });
    ok &= WritePicture(folder, "F_MENU-arrowR", 36, 44, [](cairo_t* cr) { DrawArrow(cr, 36, 44, false); });
    // The catalogue button: dark, its overlay lit, and lit.
    ok &= WritePicture(folder, "btn_shop_00", 56, 32, [](cairo_t* cr) {
        DrawPanel(cr, 56, 32, 0.25, 0.2, 0.1, 0.9);
        Text(cr, "SHOP", 0, 8, 56, 18, "Sans Bold 12px", 0.7, 0.65, 0.55);
    });
    for (const char* lit : {"btn_shop_01", "btn_shop_02"})
        ok &= WritePicture(folder, lit, 56, 32, [](cairo_t* cr) {
            DrawPanel(cr, 56, 32, 0.85, 0.55, 0.1, 1.0);
            Text(cr, "SHOP", 0, 8, 56, 18, "Sans Bold 12px", 1, 1, 1);
        });
    ok &= WritePicture(folder, "F_Tutorial-fukidashi-01", 120, 40, [](cairo_t* cr) { DrawBalloon(cr, 120, 40, true); });
    ok &= WritePicture(folder, "F_Tutorial-fukidashi-02", 76, 34, [](cairo_t* cr) { DrawBalloon(cr, 76, 34); });

    // The dancers' extensions, detail buttons and pages.
    const std::string suffix = GetMainBundle().LocalizedString("JSON Suffix", "");
    const PropertyList& dancers = catalogue.Get(kCharacterResourceSection);
    const PropertyList& dances = catalogue.Get(kDanceResourceSection);
    for (const auto& [key, item] : dancers.Entries())
    {
        const std::string extension = DancerExtensionName(item);
        if (extension.empty())
            continue;
        const std::string name = ItemName(item, key);
        // Goes through two sections: the dancer's "Dance Name" is a key among the dances, and the
        // "Name" found there is the text shown, with "-" as the fallback.
        const std::string dance = dances.Get(item.Get("Dance Name").AsString()).Get("Name").AsString("-");
        const std::string page = SelectionDetailPageName(extension);
        const std::string button = SelectionDetailButtonName(extension);
        // The suffix comes from the bundle's localized strings, so the file name depends on the
        // language in use: "abc" with a suffix "en" would give "abc_en.json". The dump indents by
        // one tab per level.
        ok &= WriteText(JoinPath(folder, extension + "_" + suffix + ".json"),
                        DancerExtension(button, page, name + " dances " + dance).dump(1, '\t') + "\n");
        ok &= WritePicture(folder, button, 48, 48, [&](cairo_t* cr) { DrawDetailButton(cr, key, 48, 48); });
        ok &= WriteText(JoinPath(folder, page + ".html"),
                        DetailPage(name, dance, name + " has a dance of its own, \"" + dance + "\", which follows the beat of the song you play.",
                                   ItemColour(key)));
    }
    ok &= WriteText(JoinPath(folder, "baseURL.html"), "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body></body></html>\n");

    // The egg sounds.
    for (int which = 1; which <= 3; ++which)
    {
        const std::vector<float> stereo = EggSound(which);
        std::string error;
        const std::string path = JoinPath(folder, "egg_0" + std::to_string(which) + ".caf");
        if (!EncodeAudioFile(path, stereo.data(), stereo.size() / 2, kSoundRate, 2, error))
        {
            ORVEL_ERROR("Data build: the sound \"%s\" cannot be written (%s)", path.c_str(), error.c_str());
            ok = false;
        }
    }

    // The shop status on the static file host: open, the newest version the bundle's, every
    // offered dancer from the start of the year on without end; the lynx under maintenance
    // (status -2: listed under a tape).
    nlohmann::ordered_json contents = nlohmann::ordered_json::array();
    for (const auto& [key, item] : dancers.Entries())
    {
        const std::string product = item.Get("Product ID").AsString();
        // A dancer with no product ID, or with "default" for one, gets no record in the status
        // list.
        if (product.empty() || product == "default")
            continue;
        const int productStatus = product == "org.orvel.dance.lynx" ? -2 : 0;
        nlohmann::ordered_json record = {{"KEY", product}, {"STATUS", productStatus}, {"START_DATE", "2026-01-01T00:00:00+0000"},
                                         {"EXPIRE_DATE", "Unlimited"}, {"YOUTUBE", "orvel-" + key}};
        // Added only for a dancer that has an extension, since the page is written for those
        // alone. An ordered_json keeps the order of insertion, so "Detail" comes last in the
        // record.
        if (const std::string extension = DancerExtensionName(item); !extension.empty())
            record["Detail"] = SelectionDetailPageName(extension);
        contents.push_back(std::move(record));
    }
    // The contents began as an explicit array, so a catalogue without offered dancers gives []
    // here, not null.
    const nlohmann::ordered_json status = {{"APP_VERSION", BundleShortVersion()}, {"ALL_STATUS", 0}, {"ENTRY_VERSION", 1}, {"CONTENTS_STATUS", contents}};
    const std::string statusPath = SelectionShopStatusPath(dataFolder);
    // The status file lies under the static host's folder, not in the resources folder made above,
    // so its own parent folders are needed before the write.
    std::filesystem::create_directories(std::filesystem::path(statusPath).parent_path(), made);
    ok &= WriteText(statusPath, status.dump(1, '\t') + "\n");
    return ok;
}
