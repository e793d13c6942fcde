#include "Classes/StageAds.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "Classes/Ads/AdBanner.h"
#include "Classes/GraphicsStartup.h"
#include "Classes/OrvelAppController.h"
#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Platform/Display/DisplaySurface.h"
#include "Platform/UI/AdBannerView.h"
#include "Platform/UI/Window.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
std::unique_ptr<OrvelADBanner> s_StageBanner;
void (*s_StageAdsPresent)() = nullptr;
std::string s_StageAdsDescription;

// One rectangle of the frame, in pixels from the top left, cleared to the colour.
void StageAdsFillRect(int x, int y, int width, int height, int frameHeight, const UIColor& color)
{
    if (width <= 0 || height <= 0)
        return;
    glScissor(x, frameHeight - (y + height), width, height);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The shown banner into the back buffer, at its window frame scaled to the surface's pixels: its
// fill and a one-point border, as the view draws itself. The GL state it touches is put back.
void StageAdsDrawIntoFrame()
{
    UIAdBannerView* view = s_StageBanner != nullptr ? s_StageBanner->GetView() : nullptr;
    DisplaySurface* surface = GetGfxDisplaySurface();
    UIView* parent = view != nullptr ? view->GetSuperview() : nullptr;
    if (view == nullptr || surface == nullptr || parent == nullptr || view->IsHidden() || !s_StageBanner->IsAdVisible())
        return;
    const float parentWidth = parent->GetBounds().size.width, parentHeight = parent->GetBounds().size.height;
    if (!(parentWidth > 0.0f) || !(parentHeight > 0.0f))
        return;
    const int frameWidth = surface->GetWidth(), frameHeight = surface->GetHeight();
    const float sx = static_cast<float>(frameWidth) / parentWidth, sy = static_cast<float>(frameHeight) / parentHeight;
    const UIRect frame = view->GetFrame();
    const int x = static_cast<int>(std::lround(frame.origin.x * sx)), y = static_cast<int>(std::lround(frame.origin.y * sy));
    const int w = static_cast<int>(std::lround(frame.size.width * sx)), h = static_cast<int>(std::lround(frame.size.height * sy));
    const int border = std::max(1, static_cast<int>(std::lround(sx)));

    GLint oldBox[4];
    GLfloat oldClear[4];
    GLboolean oldMask[4];
    const GLboolean scissorWas = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, oldBox);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, oldClear);
    glGetBooleanv(GL_COLOR_WRITEMASK, oldMask);
    GLint oldFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFramebuffer);
    surface->BindBackBuffer();
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    StageAdsFillRect(x, y, w, h, frameHeight, UIAdBannerView::BorderColor());
    StageAdsFillRect(x + border, y + border, w - 2 * border, h - 2 * border, frameHeight, UIAdBannerView::FillColor());
    glColorMask(oldMask[0], oldMask[1], oldMask[2], oldMask[3]);
    glClearColor(oldClear[0], oldClear[1], oldClear[2], oldClear[3]);
    // Put back exactly as GL had them: the device sends a scissor rect only when it differs from
    // the one it last sent.
    glScissor(oldBox[0], oldBox[1], oldBox[2], oldBox[3]);
    if (!scissorWas)
        glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFramebuffer));
}

// The device's present with the banner drawn first, so that the frame's screenshot holds it. When
// the present composites the window's overlay (which holds the banner's view) it is not drawn here.
void StageAdsPresent()
{
    if (!IsPresentOverlaySet())
        StageAdsDrawIntoFrame();
    if (s_StageAdsPresent != nullptr)
        s_StageAdsPresent();
}
} // namespace

void StartStageAds(OrvelAppController& app, int layoutCode, int adType)
{
    StopStageAds();
    UIWindow* window = app.window();
    if (window == nullptr)
        return;
    AdShellHooks hooks;
    hooks.pause = [](bool paused) { OrvelPause(paused); };
    hooks.restoreOrientation = [&app] { app.updateOrientationFromController(app.rootViewController()); };
    hooks.bannerLoaded = [] { RequestBannerLoadedCallback(); };
    hooks.bannerClicked = [] { RequestBannerClickedCallback(); };
    hooks.interstitialLoaded = [] { RequestInterstitialLoadedCallback(); };
    s_StageBanner = std::make_unique<OrvelADBanner>(window, layoutCode, adType, hooks);
    s_StageBanner->ShowBanner(true);
    if (s_StageBanner->IsAdVisible())
    {
        const UIRect frame = s_StageBanner->GetView()->GetFrame();
        char text[128];
        std::snprintf(text, sizeof(text), "ad banner %.0fx%.0f at (%.0f, %.0f)", frame.size.width, frame.size.height, frame.MidX(),
                      frame.MidY());
        s_StageAdsDescription = text;
    }
    PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.devicePresent != &StageAdsPresent)
    {
        s_StageAdsPresent = loop.devicePresent;
        loop.devicePresent = &StageAdsPresent;
    }
}

void StopStageAds()
{
    PlayerLoopServices& loop = GetPlayerLoopServices();
    if (loop.devicePresent == &StageAdsPresent)
        loop.devicePresent = s_StageAdsPresent;
    s_StageAdsPresent = nullptr;
    s_StageBanner.reset();
    s_StageAdsDescription.clear();
}

const char* DescribeStageAds() { return s_StageAdsDescription.c_str(); }
