// The main screen's overlay (80 views: the two tool bars' buttons, the marquee, labels and
// panels) drawn each frame, one label changing every frame so that the whole overlay is composed
// and uploaded again (the worst case). Rows:
//   BM_MainOverlay_FrameWithout   a GL frame of the screen's size: clear, finish
//   BM_MainOverlay_FrameWith      the same frame with the overlay composed and uploaded
//   BM_MainOverlay_Compose        the overlay's composing alone (layout, Cairo, Pango, RGBA bytes)
//   BM_MainOverlay_CairoPangoDirect  the same rectangles and texts drawn with Cairo and Pango
//                                 directly into an image surface (a bound)
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>
#include <cairo.h>
#include <memory>
#include <string>
#include <vector>

#include "App/Main/LabelWithBlurShadow.h"
#include "App/Main/PanningView.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/UI/TextDrawing.h"
#include "Platform/UI/Window.h"

namespace
{
// One list of 79 rectangles feeds two ways of drawing: MainOverlayScreen turns it into views in a
// window and adds the marquee, while the direct row draws the same list itself.
// MainOverlayScreen::Frame sets a label's text, advances the window and composes it; MainOverlayGL
// clears its surface and puts the composed pixels into a texture. Screens, surfaces and layouts
// are built before the timing loops, so the rows hold the work per frame. The difference between
// the two frame rows is the overlay's cost.
constexpr int kMainOverlayWidth = 320, kMainOverlayHeight = 480;

struct MainOverlayRect
{
    UIRect frame;
    UIColor color;
    std::string text; // empty: a panel
};

// The 80 views' frames, colours and texts (as both the kit and the direct drawing use them).
std::vector<MainOverlayRect> MainOverlayLayout()
{
    std::vector<MainOverlayRect> rects;
    // The first five stand in the top bar at x = 5 to 145, the other four in the bottom bar, going
    // on from x = 180 to 285, so the last one ends at 315, inside the width of 320.
    for (int i = 0; i < 9; ++i) // the bars' buttons
        rects.push_back({UIRect::Make(5.0f + 35.0f * i, i < 5 ? 4.0f : 432.0f, 30, 44), UIColor::RGBA(0.1f, 0.1f, 0.2f, 0.8f), ""});
    // The column is i % 5 and the row i / 5 in whole numbers: panel 34 lands in column 4, row 6,
    // at (250, 360). The labels use the same grid 22 lower, 2 below their panel's bottom edge.
    for (int i = 0; i < 35; ++i) // panels
        rects.push_back({UIRect::Make(10.0f + (i % 5) * 60.0f, 60.0f + (i / 5) * 50.0f, 50, 20), UIColor::RGBA(0.2f, 0.3f, 0.5f, 0.5f), ""});
    for (int i = 0; i < 35; ++i) // labels
        rects.push_back({UIRect::Make(10.0f + (i % 5) * 60.0f, 82.0f + (i / 5) * 50.0f, 58, 20), UIColor::RGBA(1, 1, 1, 1),
                         "Item " + std::to_string(i)});
    return rects;
}

struct MainOverlayScreen
{
    UIWindow window {UIRect::Make(0, 0, kMainOverlayWidth, kMainOverlayHeight)};
    std::shared_ptr<UIView> root = std::make_shared<UIView>();
    // Not owning: the constructor's own shared_ptr to a label ends with its loop turn, so these
    // pointers hold only while the view tree keeps the labels.
    std::vector<UILabel*> labels;
    std::shared_ptr<CLabelScrollView> marquee;
    long frame = 0;
    MainOverlayScreen()
    {
        auto controller = std::make_shared<UIViewController>();
        controller->SetView(root);
        window.SetRootViewController(controller);
        window.MakeKeyAndVisible();
        for (const MainOverlayRect& r : MainOverlayLayout())
        {
            if (r.text.empty())
            {
                auto view = std::make_shared<UIView>(r.frame);
                view->SetBackgroundColor(r.color);
                root->AddSubview(view);
                continue;
            }
            auto label = std::make_shared<UILabel>(r.frame);
            label->SetText(r.text);
            label->SetFont("Sans 12px");
            labels.push_back(label.get());
            root->AddSubview(label);
        }
        marquee = std::make_shared<CLabelScrollView>(UIRect::Make(60, 400, 200, 24)); // the 80th view
        marquee->setText("A song title long enough to scroll - An artist");
        root->AddSubview(marquee);
    }
    // One frame: a label changes, the overlay is composed.
    UIWindow::Overlay Frame()
    {
        // The counter takes the labels in turn: frame 37 gives label 2 (37 % 35) the text "Item
        // 37", which stays there until frame 72.
        labels[static_cast<size_t>(frame % static_cast<long>(labels.size()))]->SetText("Item " + std::to_string(frame));
        ++frame;
        // A fixed step rather than measured time, so what moves in the window moves equally far
        // per frame on a slow or a fast machine.
        window.Advance(1.0 / 60.0);
        return window.Compose(1.0f);
    }
};

// If Create fails, ok stays false and no texture is made, so callers test ok before Clear or
// Upload.
struct MainOverlayGL
{
    DisplaySurface surface;
    GLuint texture = 0;
    bool ok = false;
    MainOverlayGL()
    {
        DisplaySurface::Options options;
        options.width = kMainOverlayWidth;
        options.height = kMainOverlayHeight;
        ok = surface.Create(options);
        if (!ok)
            return;
        surface.MakeCurrent();
        glGenTextures(1, &texture);
    }
    ~MainOverlayGL()
    {
        if (ok)
        {
            // GL deletes from whichever context is current, so this one is selected first. The
            // surface member still exists here, since members are destroyed after the destructor's
            // body.
            surface.MakeCurrent();
            glDeleteTextures(1, &texture);
        }
    }
    void Clear()
    {
        surface.BindBackBuffer();
        glClearColor(0.1f, 0.1f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void Upload(const UIWindow::Overlay& overlay)
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        // This sets the texture's storage anew on each call, so the overlay's size may differ
        // between calls. Nothing draws with the texture: the row measures the upload, not a
        // blended quad.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, overlay.width, overlay.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, overlay.rgba);
    }
};

void BM_MainOverlay_FrameWithout(benchmark::State& state)
{
    MainOverlayGL gl;
    if (!gl.ok)
    {
        state.SkipWithError("no GL surface");
        return;
    }
    for (auto _ : state)
    {
        gl.Clear();
        // Waits until GL has carried out the commands; without it the loop would time little more
        // than queuing them.
        glFinish();
    }
}
BENCHMARK(BM_MainOverlay_FrameWithout);

void BM_MainOverlay_FrameWith(benchmark::State& state)
{
    MainOverlayGL gl;
    if (!gl.ok)
    {
        state.SkipWithError("no GL surface");
        return;
    }
    MainOverlayScreen screen;
    for (auto _ : state)
    {
        gl.Clear();
        const UIWindow::Overlay overlay = screen.Frame();
        if (overlay.changed)
            gl.Upload(overlay);
        glFinish();
    }
}
BENCHMARK(BM_MainOverlay_FrameWith);

void BM_MainOverlay_Compose(benchmark::State& state)
{
    MainOverlayScreen screen;
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.Frame().rgba);
}
BENCHMARK(BM_MainOverlay_Compose);

void BM_MainOverlay_CairoPangoDirect(benchmark::State& state)
{
    const std::vector<MainOverlayRect> rects = MainOverlayLayout();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kMainOverlayWidth, kMainOverlayHeight);
    UITextStyle style;
    style.font = "Sans 12px";
    style.wrap = false;
    UITextStyle marquee;
    marquee.font = CLabelScrollView::MarqueeFont();
    marquee.wrap = false;
    long frame = 0;
    for (auto _ : state)
    {
        cairo_t* cr = cairo_create(surface);
        // The image surface is reused, so the last frame's pixels are cleared to transparent
        // first. OVER must then be set again, or the fills and texts below would erase instead of
        // blend.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        size_t label = 0;
        for (const MainOverlayRect& r : rects)
        {
            if (r.text.empty())
            {
                cairo_rectangle(cr, r.frame.origin.x, r.frame.origin.y, r.frame.size.width, r.frame.size.height);
                cairo_set_source_rgba(cr, r.color.r, r.color.g, r.color.b, r.color.a);
                cairo_fill(cr);
                continue;
            }
            // Panels have left the loop turn by now, so label counts texts only. The 35 must match
            // the number of labels in MainOverlayLayout. Unlike in the kit's screen, a changed
            // text lasts one frame here, as r.text stays as it was.
            const std::string text = label++ == static_cast<size_t>(frame % 35) ? "Item " + std::to_string(frame) : r.text;
            DrawText(cr, text, r.frame, style);
        }
        DrawText(cr, "A song title long enough to scroll - An artist          A song title", UIRect::Make(60, 400, 200, 24), marquee);
        cairo_destroy(cr);
        // Cairo asks for a flush before an image surface's bytes are read directly, so that
        // pending drawing has reached them.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        ++frame;
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_MainOverlay_CairoPangoDirect);
} // namespace
