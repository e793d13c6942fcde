/*
 * Builds the catalogue's and news's web pages, documents and pictures from text literals and cairo
 * drawings, taking only the dancers from the catalogue passed in. WriteCatalogueContent makes the
 * resources folder, then sends pages and JSON through WriteText and drawings through WritePicture;
 * the news list goes through the property list writer. A failed step clears a shared result flag
 * but does not stop the later ones. The short version of the main bundle numbers the entries
 * document and marks the news items, so that bundle must be reachable before the build runs.
 */
#include "Tools/CatalogueContentBuild.h"

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "App/Main/LaunchWebPage.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/PathNameUtility.h"

namespace
{
// The || chain matters: the version key is looked up only once the file has been found and read. A
// missing file, a failed read and an empty key all end in "1.0", so callers always get a non-empty
// string.
std::string ShortVersion()
{
    PropertyList version;
    const std::string path = GetMainBundle().PathForResource("Version", "plist");
    if (path.empty() || !ReadPropertyListFile(path, version).ok || version.Get("CFBundleShortVersionString").AsString().empty())
        return "1.0";
    return version.Get("CFBundleShortVersionString").AsString();
}

// Makes the parent folders itself, so callers can name a page in a folder that does not exist yet.
// An existing file is replaced.
bool WriteText(const std::string& path, const std::string& text)
{
    std::error_code error;
    // The error code is not looked at here: if the folder could not be made, the stream fails to
    // open and the check after close reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing comes before the check because it flushes the buffer; a write that fails only at
    // that point, as on a full disk, still sets the stream's fail state.
    out.close();
    if (!out)
    {
        ORVEL_ERROR("Data build: the catalogue's file \"%s\" cannot be written", path.c_str());
        return false;
    }
    return true;
}

// A picture drawn by the callback into a PNG file.
template <typename Draw>
bool WritePicture(const std::string& path, int width, int height, Draw draw)
{
    // A new cairo image surface starts fully transparent, so whatever the callback leaves
    // unpainted stays see-through in the PNG. Unlike WriteText this makes no folder; the target
    // folder must exist.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    draw(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        ORVEL_ERROR("Data build: the catalogue's picture \"%s\" cannot be written", path.c_str());
    return ok;
}

// A diagonal band of stripes across a row with a word on it.
void DrawTape(cairo_t* cr, int width, int height, double r, double g, double b, const char* word)
{
    cairo_save(cr);
    // The origin moves to the picture's middle, so the tilt turns about the centre and the
    // coordinates below are offsets from it.
    cairo_translate(cr, width / 2.0, height / 2.0);
    cairo_rotate(cr, -0.12);
    // The band reaches a full width to each side, twice what a level one needs, so its ends stay
    // outside the picture after the rotation.
    cairo_rectangle(cr, -width, -11, 2.0 * width, 22);
    cairo_set_source_rgba(cr, r, g, b, 0.92);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.1, 0.1, 0.1, 0.85);
    // Slanted stripes 10 wide, repeated every 24 units, the lower edge shifted 8 to the left. They
    // collect in one path and are filled together after the loop; at width 640 x runs from -640 to
    // 632, which makes 54 stripes.
    for (double x = -width; x < width; x += 24)
    {
        cairo_move_to(cr, x, -11);
        cairo_line_to(cr, x + 10, -11);
        cairo_line_to(cr, x + 2, 11);
        cairo_line_to(cr, x - 8, 11);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 13);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, word, &extents);
    // A plate in the opaque tape colour hides the stripes behind the word, with 6 units to spare
    // at each side of the measured text.
    cairo_rectangle(cr, -extents.width / 2 - 6, -9, extents.width + 12, 18);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill(cr);
    // Subtracting x_bearing centres the inked part of the word rather than its pen origin. The
    // baseline sits 5 below the middle.
    cairo_move_to(cr, -extents.width / 2 - extents.x_bearing, 5);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_show_text(cr, word);
    cairo_restore(cr);
}

// A round icon of one hue with the dancer's initial.
void DrawIcon(cairo_t* cr, int size, double hue, const std::string& initial)
{
    // The hue is an angle in radians and the channels are sines about a third of a turn apart, so
    // each stays between 0.1 and 0.9. A hue of 0.7 gives roughly (0.76, 0.63, 0.11), a dark
    // yellow.
    const double r = 0.5 + 0.4 * std::sin(hue), g = 0.5 + 0.4 * std::sin(hue + 2.1), b = 0.5 + 0.4 * std::sin(hue + 4.2);
    // The radius stops 2 short of the edge to leave room for the outline: half of its 3 units
    // falls outside the circle, so at size 120 it ends at 59.5 of 60.
    cairo_arc(cr, size / 2.0, size / 2.0, size / 2.0 - 2, 0, 6.2832);
    cairo_set_source_rgb(cr, r, g, b);
    // The path is kept so that the stroke below outlines the same circle; a plain fill would clear
    // it.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, r * 0.5, g * 0.5, b * 0.5);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size * 0.5);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, initial.c_str(), &extents);
    cairo_move_to(cr, size / 2.0 - extents.width / 2 - extents.x_bearing, size / 2.0 - extents.height / 2 - extents.y_bearing);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, initial.c_str());
}

// Title and body go in as they stand, without escaping, which is what lets callers pass markup as
// the body. The title appears twice, in the head and as the heading.
std::string Page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
           "</title></head>\n<body style=\"font-family: sans-serif; background: #fdf6e3;\">\n<h1>" + title + "</h1>\n" + body + "\n</body></html>\n";
}

// The player page: the screen's size doubled four times and the video, as the demo page fills it.
constexpr const char kPlayerTemplate[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=%.0f, height=%.0f\">\n"
    "<style>body { margin: 0; background: #000; } #player { width: %.0fpx; height: %.0fpx; }</style></head>\n"
    "<body><div id=\"player\" data-video=\"%@\">The demo video plays here.</div>\n"
    "<script>\n"
    "// Reports the player's events to the app as ytplayer://<event>?data=<value>.\n"
    "function report(event, value) { window.location.href = 'ytplayer://' + event + '?data=' + value; }\n"
    "var ytPlayer = {\n"
    "  playVideo: function () { report('onStateChange', 2); },\n"
    "  pauseVideo: function () { report('onStateChange', 3); }\n"
    "};\n"
    "window.onload = function () { report('onReady', ''); };\n"
    "</script></body></html>\n";
} // namespace

// The name depends on the main bundle's version and its localized suffix, so a reader finds the
// document only with the same two values. The number is padded to four digits: 100 gives
// "ShopEntry0100_".
std::string CatalogueEntriesPath(const std::string& dataFolder)
{
    const int number = CLaunchWebPage::versionNumber(ShortVersion());
    return JoinPath(JoinPath(dataFolder, kStaticFileHostFolderName),
                    FormatString("miravo/Shop/Entries/ShopEntry%04d_%s.json", number, GetMainBundle().LocalizedString("JSON Suffix", "").c_str()));
}

bool WriteCatalogueContent(const std::string& dataFolder, const PropertyList& catalogue)
{
    bool ok = true;
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(dataFolder, error).lexically_normal().string();
    const std::string host = JoinPath(absolute, kStaticFileHostFolderName);
    const std::string resources = JoinPath(dataFolder, kDataFolderResourcesName);
    // Needed before the first picture, since WritePicture does not create folders.
    std::filesystem::create_directories(resources, error);

    // The announcement entries and their pages.
    struct Announcement
    {
        // The id becomes the entry's "ID"; the letter names both the page file and its title, so
        // it must be unique, or one page would overwrite another.
        int id;
        const char* letter;
        const char* body;
    };
    const Announcement announcements[] = {
        {1, "A", "<p>New dancers are on their way to the catalogue. Touch the page to close it.</p>"},
        {2, "B", "<p>The catalogue's demo videos show every dancer at work.</p>\n<p><a href=\"#\" onclick=\"window.close()\">Close</a></p>"},
        {3, "C", "<p>The mirror hall opens its doors.</p>\n<p><a href=\"shopwv://clickedCheckBox?checked=YES\">Do not show this again</a></p>"},
    };
    // The ordered variant keeps keys in the order they are inserted, where the default nlohmann
    // type would sort them by name.
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const Announcement& a : announcements)
    {
        const std::string page = std::string("miravo/Shop/Pages/Entry") + a.letter + ".html";
        // With &= the call on the right still runs after an earlier failure, so one bad file does
        // not keep the others from being written.
        ok &= WriteText(JoinPath(host, page), Page(std::string("News ") + a.letter, a.body));
        entries.push_back({{"ID", a.id}, {"START_DATE", "2026-01-01T00:00:00+0000"}, {"EXPIRE_DATE", "Unlimited"}, {"URL", "file://" + JoinPath(host, page)}});
    }
    ok &= WriteText(CatalogueEntriesPath(absolute), nlohmann::ordered_json({{"Entries", entries}}).dump(1, '\t') + "\n");

    // The offered dancers: their embed pages and row icons.
    double hue = 0.7;
    for (const auto& [key, item] : catalogue.Get("Character Resource").Entries())
    {
        const std::string product = item.Get("Product ID").AsString();
        // Entries without a product of their own are not offered for sale: they get no page or
        // icon and do not advance the hue.
        if (product.empty() || product == "default")
            continue;
        ok &= WriteText(JoinPath(host, "embed/orvel-" + key), Page(item.Get("Name").AsString(key) + " demo", "<p>The demo video.</p>"));
        const std::string icon = item.Get("Shop Image").AsString();
        if (!icon.empty())
            ok &= WritePicture(JoinPath(resources, icon + ".png"), 120, 120, [&](cairo_t* cr) { DrawIcon(cr, 120, hue, item.Get("Name").AsString(key).substr(0, 1)); });
        // Advances for each offered dancer, with or without a picture: 0.7, 2.4, 4.1 and so on.
        // Colours therefore follow catalogue order, and inserting a dancer recolours those after
        // it.
        hue += 1.7;
    }
    ok &= WritePicture(JoinPath(resources, "tape_preparation.png"), 640, 72, [](cairo_t* cr) { DrawTape(cr, 640, 72, 0.98, 0.8, 0.2, "IN PREPARATION"); });
    ok &= WritePicture(JoinPath(resources, "tape_maintenance.png"), 640, 72, [](cairo_t* cr) { DrawTape(cr, 640, 72, 0.95, 0.55, 0.2, "MAINTENANCE"); });
    // An icon already in the folder is kept, unlike the other pictures, which are redrawn on each
    // run. Delete it to have this one drawn again.
    if (!std::filesystem::exists(JoinPath(resources, "icon_new.png")))
        ok &= WritePicture(JoinPath(resources, "icon_new.png"), 48, 32, [](cairo_t* cr) {
            cairo_rectangle(cr, 2, 4, 44, 24);
            cairo_set_source_rgb(cr, 0.9, 0.15, 0.1);
            cairo_fill(cr);
            cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, 15);
            cairo_move_to(cr, 6, 22);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_show_text(cr, "NEW");
        });

    // The news list and its pages, and the demo page's template.
    const std::string version = ShortVersion();
    struct News
    {
        int id;
        const char* title;
        // Names the item's page, not its words. It must match a file written below, apart from the
        // layout page, which is listed as .nib but stored as .layout.
        const char* text;
    };
    const News news[] = {{0, "The catalogue is open (new dancers)", "news_001.html"},
                         {1, "Tips for the stage", "news_002.txt"},
                         {2, "The mirror hall", "news_003.nib"},
                         {3, "Privacy policy", "privacy_policy.html"}};
    PropertyList list = PropertyList::MakeArray();
    for (const News& n : news)
    {
        PropertyList item = PropertyList::MakeDictionary();
        item.Set("id", PropertyList::Integer(n.id));
        item.Set("version", PropertyList::String(version));
        item.Set("title", PropertyList::String(n.title));
        item.Set("heading", PropertyList::String(n.title));
        item.Set("text", PropertyList::String(n.text));
        list.Append(std::move(item));
    }
    std::string written;
    ok &= WritePropertyListFile(JoinPath(resources, "NewsList.plist"), list, &written);
    // The $(HEIGHT) marks are written out literally; nothing here replaces them.
    ok &= WriteText(JoinPath(resources, "news_001.html"),
                    Page("The catalogue is open", "<div style=\"height: $(HEIGHT); overflow: hidden;\"><p>New dancers wait in the catalogue: "
                                                  "open it from the selection screen's catalogue button.</p>"
                                                  "<div style=\"height: $(HEIGHT-30px);\"><p>Each one has a demo video.</p></div></div>"));
    ok &= WriteText(JoinPath(resources, "news_002.txt"),
                    "Tips for the stage\n\nPinch to leave the camera's rails and orbit the dancer; swipe with two fingers for the next "
                    "dancer; hold a finger on the stage and the dancers look at it.\n");
    // Both labels keep a margin of 12 in the 300 by 160 view: 12 + 276 = 288 across, and the lower
    // one ends at 48 + 96 = 144.
    ok &= WriteText(JoinPath(resources, "news_003.layout"),
                    R"({"view": {"class": "UIView", "frame": [0, 0, 300, 160], "background": [0.98, 0.95, 0.88, 1], "subviews": [
  {"class": "UILabel", "frame": [12, 12, 276, 28], "text": "The mirror hall", "font": "Sans Bold 16", "color": [0.25, 0.2, 0.15, 1]},
  {"class": "UILabel", "frame": [12, 48, 276, 96], "text": "Dance between the mirrors: the hall's own cameras follow you.", "font": "Sans 13", "color": [0.3, 0.25, 0.2, 1]}
]}})"
                    "\n");
    ok &= WriteText(JoinPath(resources, "privacy_policy.html"),
                    Page("Privacy policy", "<p>The app keeps its usage data on the device unless you allow it to send them.</p>"));
    // Written without formatting, so the size and video placeholders remain in the file for the
    // demo page to fill.
    ok &= WriteText(JoinPath(resources, "YoutubeTemplate.html"), kPlayerTemplate);
    return ok;
}
