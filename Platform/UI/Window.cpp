/*
 * Keeps the root controller's view in the window and renders the view tree through Cairo into an
 * RGBA buffer. MarkChanged sets m_Changed; Compose redraws when that flag is set or the pixel size
 * differs, then clears it. The returned overlay points into m_Pixels, which the window owns, so a
 * later Compose can overwrite or reallocate what it shows.
 */
#include "Platform/UI/Window.h"

#include "Platform/UI/Animation.h"

#include <cairo.h>
#include <cmath>
#include <cstring>

UIWindow* UIWindow::s_KeyWindow = nullptr;

UIWindow::UIWindow(const UIRect& frame) : UIView(frame) { SetHidden(true); }

UIWindow::~UIWindow()
{
    // The static pointer does not own the window, so a dying key window must clear it; another
    // window's destruction leaves it alone.
    if (s_KeyWindow == this)
        s_KeyWindow = nullptr;
}

void UIWindow::SetRootViewController(std::shared_ptr<UIViewController> controller)
{
    if (m_RootController != nullptr && m_RootController->IsViewLoaded())
    {
        const std::shared_ptr<UIView>& old = m_RootController->GetView();
        // A view shared by both controllers stays in place. Asking the new controller for its view
        // here may already load it.
        if (old->GetSuperview() == this && (controller == nullptr || controller->GetView() != old))
            old->RemoveFromSuperview();
    }
    m_RootController = std::move(controller);
    if (m_RootController != nullptr)
    {
        const std::shared_ptr<UIView>& view = m_RootController->GetView();
        if (view->GetSuperview() != this)
        {
            view->SetFrame(GetBounds());
            AddSubview(view);
        }
    }
    MarkChanged();
}

void UIWindow::MakeKeyAndVisible()
{
    s_KeyWindow = this;
    SetHidden(false);
    MarkChanged();
}

void UIWindow::Advance(double seconds)
{
    AdvanceTouchClock(seconds);
    // Tweens advance in their own statement: placed to the right of the || below, they would stand
    // still whenever TickTree returned true.
    const bool tweened = UIAdvanceTweens(seconds);
    if (TickTree(seconds) || tweened)
        MarkChanged();
}

UIWindow::Overlay UIWindow::Compose(float scale)
{
    // The negated comparison also catches NaN, which would pass a plain scale <= 0 test.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    // Layout comes before m_Changed is read, so a change marked during layout is drawn in this
    // same compose.
    LayoutTree();
    const int width = std::max(0, static_cast<int>(std::lround(GetBounds().size.width * scale)));
    const int height = std::max(0, static_cast<int>(std::lround(GetBounds().size.height * scale)));
    if (width != m_PixelWidth || height != m_PixelHeight)
    {
        m_PixelWidth = width;
        m_PixelHeight = height;
        m_Pixels.assign(static_cast<size_t>(width) * height * 4, 0);
        m_Changed = true;
    }
    Overlay overlay;
    overlay.width = width;
    overlay.height = height;
    overlay.changed = m_Changed;
    if (m_Changed && width > 0 && height > 0)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        // A new image surface is fully transparent, so a hidden window still overwrites the old
        // pixels, with zeros.
        if (!IsHidden())
        {
            cairo_scale(cr, scale, scale);
            // The window is the top of the tree: its own centre and transform place it at 0,0.
            DrawTree(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        // Cairo's ARGB32 is one native-endian 32-bit word per pixel (premultiplied); the overlay
        // is bytes R, G, B, A.
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y)
        {
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            uint8_t* out = m_Pixels.data() + static_cast<size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x)
            {
                // Opaque red is the word 0xFFFF0000 and comes out as the bytes 255, 0, 0, 255.
                const uint32_t p = row[x];
                out[x * 4 + 0] = static_cast<uint8_t>(p >> 16);
                out[x * 4 + 1] = static_cast<uint8_t>(p >> 8);
                out[x * 4 + 2] = static_cast<uint8_t>(p);
                out[x * 4 + 3] = static_cast<uint8_t>(p >> 24);
            }
        }
        cairo_surface_destroy(surface);
    }
    m_Changed = false;
    overlay.rgba = m_Pixels.empty() ? nullptr : m_Pixels.data();
    return overlay;
}

UIScreen& GetMainScreen()
{
    static UIScreen screen;
    return screen;
}
