// The selection screen's dancer carousel of 200 items scrolled for 600 frames: each frame the
// strip moves (the four tiles around the middle are re-scaled and faded) and the window's overlay
// is composed. Rows (one iteration is the 600 frames):
//   BM_SelectionCarousel_Scroll600       the kit: the carousel's scroll feedback and the overlay
//   BM_SelectionCarousel_CairoDirect600  the same 200 tiles at the same places, scales and
//                                        opacities painted straight into a Cairo image surface
//                                        (a bound: no views, no hit of the tile list)
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "App/Selection/Resources00Accessor.h"
#include "App/Selection/Views/ImageScrollView.h"
#include "Classes/Preferences/ShellPreferences.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Window.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"

namespace
{
// Both rows build a CarouselWorld, which writes a small bundle into a private folder and points
// the process-wide bundle path, preferences and resource accessor at it until its destructor runs.
// CarouselOffset then gives both rows the same scroll positions, and the page and tile sizes here
// are shared by them too, so a change to either moves both. Building the world, the views and the
// surfaces happens before the timed loops. Each frame ends by reading one byte of the pixels into
// a sum handed to DoNotOptimize, so the drawn result is used.
constexpr int kCarouselItems = 200;
constexpr int kCarouselFrames = 600;
constexpr float kCarouselPage = 150.0f, kCarouselLarge = 180.0f, kCarouselSmall = 100.0f;

// A bundle of the benchmark's own: one tile picture and a catalogue of 200 dancers.
struct CarouselWorld
{
    // Declared first, so it is destroyed last, after the destructor body below has run.
    PrivateHomeFolders home {"orvel-bench-carousel"};
    std::filesystem::path bundle;
    // Set only at the end of the constructor. While it is false no process-wide state was touched,
    // so the destructor has nothing to undo and the benchmarks skip.
    bool ok = false;
    CarouselWorld()
    {
        if (!home.IsMade())
            return;
        bundle = home.Root() / "bundle";
        std::filesystem::create_directories(bundle);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 180);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 0.9, 0.6, 0.2, 0.9);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (bundle / "select_bench.png").c_str());
        cairo_surface_destroy(surface);
        std::ofstream catalogue(bundle / "Resource00-Res.plist");
        catalogue << "<plist><dict><key>Character Resource</key><dict>";
        // All entries share the one picture and differ in key, ID and name. The keys Bench0 to
        // Bench199 must match those the scroll benchmark puts in availableKeys.
        for (int i = 0; i < kCarouselItems; ++i)
            catalogue << "<key>Bench" << i << "</key><dict><key>ID</key><integer>" << i << "</integer><key>Name</key><string>Dancer " << i
                      << "</string><key>Select Image</key><string>select_bench</string><key>Product ID</key><string>default</string>"
                         "<key>Extension Data</key><string>---</string></dict>";
        catalogue << "</dict></dict></plist>";
        // Closing flushes the stream; the accessor reads this file back a few lines below and
        // could otherwise find it cut short.
        catalogue.close();
        SetMainBundlePath(bundle.string());
        StartShellPreferences();
        CResources00Accessor::sharedInstance().loadFromFile((bundle / "Resource00-Res.plist").string());
        ok = true;
    }
    ~CarouselWorld()
    {
        if (!ok)
            return;
        // Undone in the reverse order of the constructor: resources, preferences, bundle path.
        CResources00Accessor::sharedInstance().loadFromFile("");
        StopShellPreferences();
        SetMainBundlePath("");
    }
};

// The strip's offset at frame f: a third of a page a frame, back and forth over the 200 pages.
float CarouselOffset(int frame)
{
    // The span is 150 * 199 = 29850 and a frame moves 50, so frame 597 reaches the last tile.
    // Frame 599 gives 29950, which folds back to 59700 - 29950 = 29750.
    const float span = kCarouselPage * (kCarouselItems - 1);
    const float x = std::fmod(frame * kCarouselPage / 3.0f, 2.0f * span);
    return x <= span ? x : 2.0f * span - x;
}

void BM_SelectionCarousel_Scroll600(benchmark::State& state)
{
    // Declared before the window and views, so they are destroyed while the bundle and preferences
    // are still in place.
    CarouselWorld world;
    if (!world.ok)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    UIWindow window(UIRect::Make(0, 0, 320, 480));
    auto root = std::make_shared<UIView>(UIRect::Make(0, 0, 320, 480));
    auto controller = std::make_shared<UIViewController>();
    controller->SetView(root);
    window.SetRootViewController(controller);
    auto carousel = std::make_shared<CImageScrollView>(UIRect::Make(0, 120, 320, 200));
    carousel->pageHorizontal = kCarouselPage;
    carousel->imageLargeSize = kCarouselLarge;
    carousel->imageSmallSize = kCarouselSmall;
    carousel->keyForResource = kCharacterResourceSection;
    carousel->keyForPreference = "Character Main Name";
    carousel->prefixFlags = "character";
    carousel->didLoad();
    for (int i = 0; i < kCarouselItems; ++i)
        carousel->availableKeys.push_back("Bench" + std::to_string(i));
    carousel->willAppear();
    root->AddSubview(carousel);
    long long bytes = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kCarouselFrames; ++frame)
        {
            carousel->scrollView()->setContentOffsetNotifying({CarouselOffset(frame), 0});
            window.Advance(1.0 / 60.0);
            const UIWindow::Overlay overlay = window.Compose(1.0f);
            // The overlay may come without pixels, in which case the frame adds nothing.
            bytes += overlay.rgba != nullptr ? overlay.rgba[0] : 0;
        }
    }
    benchmark::DoNotOptimize(bytes);
    // Seconds per frame (the row's time is per 600 frames).
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kCarouselFrames),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SelectionCarousel_Scroll600)->Unit(benchmark::kMillisecond);

void BM_SelectionCarousel_CairoDirect600(benchmark::State& state)
{
    CarouselWorld world;
    if (!world.ok)
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    cairo_surface_t* picture = cairo_image_surface_create_from_png((world.bundle / "select_bench.png").c_str());
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 480);
    const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
    // Keeps the picture's proportions at the large height: 180 * 120 / 180 = 120 wide.
    const double width = kCarouselLarge * pw / ph;
    const double stripLeft = (320.0 - kCarouselLarge) * 0.5;
    long long bytes = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < kCarouselFrames; ++frame)
        {
            const double x = CarouselOffset(frame);
            cairo_t* cr = cairo_create(target);
            // The target is reused, so each frame first wipes it to transparent; OVER is then
            // restored for blending the tiles.
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            for (int i = 0; i < kCarouselItems; ++i)
            {
                // The tile's distance from the middle sets its scale and opacity, as the carousel's.
                const double t = i - x / kCarouselPage;
                // Clamped to 1, so tiles a page or more from the middle all get the small scale
                // and the lowest opacity. Half a page away, h is 0.5, the scale 0.75 + 0.556 *
                // 0.25 = 0.889 and the opacity 0.75 + 0.4 * 0.25 = 0.85.
                const double h = std::min(std::fabs(t), 1.0);
                const double s = 1.0 * (1 - h * h) + (kCarouselSmall / kCarouselLarge) * h * h;
                const double alpha = 1.0 * (1 - h * h) + 0.4 * h * h;
                // At x = 0 tile 0 is centred at 70 + 90 = 160, the middle of the 320 wide surface,
                // and tile 1 at 310.
                const double cx = stripLeft + kCarouselLarge * 0.5 + i * kCarouselPage - x;
                cairo_save(cr);
                // The vertical centre is the carousel's top, 120, plus half its height of 200.
                cairo_translate(cr, cx, 120 + 100);
                cairo_scale(cr, s * width / pw, s * kCarouselLarge / ph);
                // Moves the picture's own centre to the origin, so the scaling above works about
                // the tile's middle and not its corner.
                cairo_translate(cr, -pw * 0.5, -ph * 0.5);
                cairo_set_source_surface(cr, picture, 0, 0);
                cairo_paint_with_alpha(cr, alpha);
                cairo_restore(cr);
            }
            cairo_destroy(cr);
            // Cairo requires a flush before the pixels are read directly.
            cairo_surface_flush(target);
            bytes += cairo_image_surface_get_data(target)[0];
        }
    }
    benchmark::DoNotOptimize(bytes);
    // Rate and invert together give seconds per frame: an iteration of 30 ms shows as 0.03 / 600,
    // or 50 microseconds.
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * kCarouselFrames),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    cairo_surface_destroy(target);
    cairo_surface_destroy(picture);
}
BENCHMARK(BM_SelectionCarousel_CairoDirect600)->Unit(benchmark::kMillisecond);
} // namespace
