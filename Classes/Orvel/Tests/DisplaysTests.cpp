#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

#include "Classes/Orvel/DisplayLink.h"
#include "Classes/Orvel/DisplayManager.h"
#include "Classes/Orvel/RenderingSurface.h"
#include "Platform/UI/Window.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/Tests/CapturedReports.h"

// The display link's interval rule: at creation a target of 0 or less counts as 30 frames a
// second and one above 60 as 60; a later change to 0 or less gives 60.
TEST(DisplayLink, TheFrameIntervalFollowsTheTargetFrameRate)
{
    struct Case
    {
        int target;
        bool atCreation;
        int interval;
    };
    const Case cases[] = {
        {-1, true, 2}, {45, true, 1}, {25, true, 2}, {100, true, 1}, {0, true, 2}, {60, true, 1}, {30, true, 2}, {1, true, 60},
        {20, false, 3}, {0, false, 1}, {-5, false, 1}, {100, false, 1}, {25, false, 2}, {45, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "target " << c.target << (c.atCreation ? " at creation" : " later"));
        EXPECT_EQ(c.atCreation ? FrameIntervalAtCreation(c.target) : FrameIntervalAfterChange(c.target), c.interval);
    }
}

// The timer ticks at 60 Hz over the interval: six ticks of interval 2 take about 0.2 s.
TEST(DisplayLink, TheTimerTicksAtTheRefreshOverTheInterval)
{
    DisplayLink link;
    ASSERT_TRUE(link.Start(2));
    EXPECT_EQ(DisplayLink::PeriodNanoseconds(2), 33333333);
    const auto start = std::chrono::steady_clock::now();
    uint64_t refreshes = 0;
    for (int i = 0; i < 6; ++i)
        refreshes += link.WaitForTick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(refreshes, 6u);
    EXPECT_GT(seconds, 0.19);
    EXPECT_LT(seconds, 0.5);
    link.SetFrameInterval(0); // never below 1
    EXPECT_EQ(link.GetFrameInterval(), 1);
    link.Stop();
    EXPECT_EQ(link.WaitForTick(), 0u);
}

namespace
{
GLint AttachmentName(unsigned framebuffer, GLenum attachment)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

// One display's surface on the real Mesa context.
class Surfaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DisplaySurface::Options options;
        options.width = 64;
        options.height = 48;
        ASSERT_TRUE(m_Layer.Create(options)) << m_Layer.GetError();
        SetCurrentContext(&m_Layer);
        InitGLESExtensions(m_Layer.GetGLESMajorVersion());
        m_Surface.layer = m_Surface.context = &m_Layer;
        m_Surface.systemW = 64;
        m_Surface.systemH = 48;
    }
    void TearDown() override
    {
        DestroyAllRenderingSurface(m_Surface);
        SetCurrentContext(nullptr);
    }
    // The four groups as a display recreates them.
    void CreateAll(unsigned targetW, unsigned targetH, int samples, bool use24bitDepth)
    {
        m_Surface.targetW = targetW;
        m_Surface.targetH = targetH;
        m_Surface.msaaSamples = samples;
        m_Surface.use32bitColor = true;
        m_Surface.use24bitDepth = use24bitDepth;
        CreateSystemRenderingSurface(m_Surface);
        CreateRenderingSurface(m_Surface);
        CreateSharedDepthbuffer(m_Surface);
        CreateEngineRenderBuffers(m_Surface);
    }

    DisplaySurface m_Layer;
    RenderingSurface m_Surface;
};
} // namespace

// The target at the system size without a cache is the system buffer itself: no offscreen
// framebuffer, no system-side engine buffers; the packed depth buffer is depth and stencil.
TEST_F(Surfaces, ATargetOfTheSystemSizeDrawsIntoTheSystemBuffer)
{
    CreateAll(64, 48, 0, true);
    EXPECT_EQ(m_Surface.targetFB, 0u);
    EXPECT_EQ(m_Surface.systemFB, m_Layer.GetBackBufferFramebuffer());
    EXPECT_EQ(m_Surface.engineFB, m_Surface.systemFB);
    EXPECT_EQ(m_Surface.systemColorBuffer, 0u);
    EXPECT_FALSE(m_Surface.systemBuffersSet);
    EXPECT_EQ(m_Surface.colorFormat, kGLColorFormatRGBA8);
    EXPECT_EQ(m_Surface.depthFormat, kGLDepthFormat24Stencil8);
    EXPECT_EQ(AttachmentName(m_Surface.systemFB, GL_DEPTH_ATTACHMENT), static_cast<GLint>(m_Surface.depthRB));
    EXPECT_EQ(AttachmentName(m_Surface.systemFB, GL_STENCIL_ATTACHMENT), static_cast<GLint>(m_Surface.depthRB));
    glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.systemFB);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

// Another size makes an offscreen target the engine draws into, copied to the system buffer at
// present; 16-bit depth has no stencil and the framebuffer stays complete.
TEST_F(Surfaces, AnotherSizeDrawsOffscreenAndIsCopiedAtPresent)
{
    CreateAll(32, 24, 0, false);
    ASSERT_NE(m_Surface.targetFB, 0u);
    EXPECT_EQ(m_Surface.engineFB, m_Surface.targetFB);
    EXPECT_EQ(m_Surface.systemColorBuffer, m_Surface.systemColorRB);
    EXPECT_EQ(m_Surface.depthFormat, kGLDepthFormat16);
    EXPECT_EQ(AttachmentName(m_Surface.targetFB, GL_STENCIL_ATTACHMENT), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.targetFB);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // A red target reaches the whole system buffer through the copy.
    glViewport(0, 0, 32, 24);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    PreparePresentRenderingSurface(m_Surface, &m_Layer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.systemFB);
    unsigned char pixel[4] = {};
    glReadPixels(63, 47, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
}

// Multisampling: with the capability (API 3) a multisampled buffer is the engine's and is
// resolved at present; without it (API 2 without the extension) none is made and the depth
// storage is plain.
TEST_F(Surfaces, MultisamplingNeedsTheCapability)
{
    CreateAll(64, 48, 4, true);
    if (m_Layer.GetGLESMajorVersion() >= 3)
    {
        EXPECT_NE(m_Surface.msaaFB, 0u);
        EXPECT_EQ(m_Surface.engineFB, m_Surface.msaaFB);
        PreparePresentRenderingSurface(m_Surface, &m_Layer);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    DestroyAllRenderingSurface(m_Surface);
    m_Surface.layer = m_Surface.context = &m_Layer;
    m_Surface.systemW = 64;
    m_Surface.systemH = 48;
    SetGLESCapabilityFlagsForTests(GLESCapabilityFlags {true, false, true});
    CreateAll(64, 48, 4, true);
    EXPECT_EQ(m_Surface.msaaFB, 0u);
    EXPECT_EQ(m_Surface.engineFB, m_Surface.systemFB);
    glBindRenderbuffer(GL_RENDERBUFFER, m_Surface.depthRB);
    GLint samples = -1;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
    InitGLESExtensions(m_Layer.GetGLESMajorVersion());
}

// A GL error in creation is one line with the source location, and creation goes on; destroying
// twice leaves the record zeroed and changes nothing more.
TEST_F(Surfaces, AGLErrorInCreationIsOneLineAndCreationGoesOn)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    CapturedReports reports;
    CreateAll(static_cast<unsigned>(largest) + 1, 16, 0, true);
    int errorLines = 0;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
        errorLines += line.text.rfind("OpenGLES error 0x0501 in ", 0) == 0 ? 1 : 0;
    EXPECT_GE(errorLines, 1) << reports.Text();
    EXPECT_TRUE(reports.Contains("RenderingSurface.cpp:")) << reports.Text();
    // The creation went on past the error: the depth buffer and the engine's buffers exist.
    EXPECT_NE(m_Surface.depthRB, 0u);
    EXPECT_EQ(m_Surface.engineFB, m_Surface.targetFB);
    DestroyAllRenderingSurface(m_Surface);
    DestroyAllRenderingSurface(m_Surface);
    EXPECT_EQ(m_Surface.context, nullptr);
    EXPECT_EQ(m_Surface.targetFB, 0u);
}

namespace
{
struct ManagerReset
{
    ~ManagerReset()
    {
        DisplayManager::Destroy();
        SetDisplayListObserver(nullptr);
    }
};
} // namespace

// --displays 3: the main screen first, then two virtual ones; each other display's resolution
// request is applied at its next present; connecting and disconnecting screens updates the
// scripts' list.
TEST(Displays, VirtualDisplaysArePresentedAndFollowRequests)
{
    ManagerReset reset;
    std::vector<size_t> lists;
    SetDisplayListObserver([&](const std::vector<OrvelScreen*>& screens) { lists.push_back(screens.size()); });
    SetMainScreenSize(UISize {80.0f, 60.0f});
    DisplayManager::Initialize(3);
    DisplayManager& manager = DisplayManager::Instance();
    ASSERT_EQ(manager.displayCount(), 3);
    EXPECT_TRUE(manager.mainDisplay()->screen->isMain);
    {
        CapturedReports reports;
        DisplayManager::Initialize(2);
        EXPECT_TRUE(reports.Contains("[DisplayManager Initialize] called after creating handler"));
    }
    EXPECT_EQ(manager.displayCount(), 3);

    DisplayConnection* other = manager.displayAt(1);
    OrvelScreen* screen = other->screen;
    int width = 0, height = 0;
    GetDisplayExtent(screen, &width, &height); // makes the view and the surface first
    EXPECT_EQ(width, 80);
    EXPECT_EQ(height, 60);
    ASSERT_NE(other->surface.context, nullptr);
    other->requestRenderingResolution(40.0f, 30.0f);
    EXPECT_EQ(other->surface.targetW, 80u);
    manager.presentAllButMain();
    EXPECT_EQ(other->surface.targetW, 40u);
    EXPECT_EQ(other->surface.targetH, 30u);
    EXPECT_EQ(other->requestedRenderingSize[0], 40.0f);
    EXPECT_EQ(other->presentedFrames, 1);
    EXPECT_EQ(manager.mainDisplay()->presentedFrames, 0);
    EXPECT_EQ(ActivateDisplay(screen, 1, 1, 60), 0);

    OrvelScreen* added = manager.screenDidConnect(UISize {32.0f, 32.0f});
    EXPECT_EQ(manager.displayCount(), 4);
    manager.screenDidDisconnect(added);
    manager.screenDidDisconnect(screen);
    EXPECT_EQ(manager.displayCount(), 2);
    EXPECT_EQ(lists, (std::vector<size_t> {4, 3, 2}));
}

// The window's overlay (premultiplied RGBA, rows top first) is blended over the system buffer:
// an opaque red top row lands at the top of the frame, a transparent rest leaves the frame as it
// was, a half-transparent pixel mixes.
TEST_F(Surfaces, TheOverlayIsBlendedOverTheFrameTopRowFirst)
{
    CreateAll(64, 48, 0, true);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.systemFB);
    glViewport(0, 0, 64, 48);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> overlay(64 * 48 * 4, 0);
    for (int x = 0; x < 64; ++x)
    {
        overlay[static_cast<size_t>(x) * 4 + 0] = 255;
        overlay[static_cast<size_t>(x) * 4 + 3] = 255;
    }
    // Row 24 from the top: red at half coverage, premultiplied.
    for (int x = 0; x < 64; ++x)
    {
        overlay[(24u * 64u + static_cast<size_t>(x)) * 4 + 0] = 128;
        overlay[(24u * 64u + static_cast<size_t>(x)) * 4 + 3] = 128;
    }
    DrawOverlayOnRenderingSurface(m_Surface, overlay.data(), 64, 48, true);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.systemFB);
    unsigned char top[4] = {}, bottom[4] = {}, middle[4] = {};
    glReadPixels(10, 47, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    glReadPixels(10, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    glReadPixels(10, 23, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, middle);
    EXPECT_EQ(top[0], 255);
    EXPECT_EQ(top[2], 0);
    EXPECT_EQ(bottom[0], 0);
    EXPECT_EQ(bottom[2], 255);
    EXPECT_NEAR(middle[0], 128, 3);
    EXPECT_NEAR(middle[2], 127, 3);
}

// The kit's window composited over a rendered frame in the engine's own buffer (the present's
// overlay, before the frame's screenshots): a red view at the top left lands there, the rest of
// the frame stays; a second draw of an unchanged overlay does not upload the texture again.
TEST_F(Surfaces, TheWindowsOverlayIsCompositedIntoTheEngineBufferAndUploadedOnlyWhenChanged)
{
    CreateAll(32, 24, 0, true); // an offscreen engine target, smaller than the system buffer
    ASSERT_NE(m_Surface.engineFB, m_Surface.systemFB);
    UIWindow window(UIRect::Make(0, 0, 16, 12));
    window.MakeKeyAndVisible();
    auto red = std::make_shared<UIView>(UIRect::Make(0, 0, 8, 6));
    red->SetBackgroundColor(UIColor::RGBA(1, 0, 0, 1));
    window.AddSubview(red);
    auto frameColour = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.engineFB);
        glViewport(0, 0, 32, 24);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    auto pixel = [&](int x, int y) {
        std::array<unsigned char, 4> p {};
        glBindFramebuffer(GL_FRAMEBUFFER, m_Surface.engineFB);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    };
    frameColour();
    UIWindow::Overlay overlay = window.Compose(2.0f);
    ASSERT_TRUE(overlay.changed);
    DrawOverlayIntoFramebuffer(m_Surface, overlay.rgba, overlay.width, overlay.height, overlay.changed, m_Surface.engineFB, 32, 24);
    EXPECT_TRUE(IsOverlayUploadOfLastDraw());
    EXPECT_EQ(pixel(4, 20)[0], 255) << "the view at the top left";
    EXPECT_EQ(pixel(4, 20)[1], 0);
    EXPECT_EQ(pixel(28, 4)[0], 0) << "the frame shows through elsewhere";
    EXPECT_EQ(pixel(28, 4)[1], 255);

    // Unchanged: the texture is not uploaded again (other bytes passed are not read).
    frameColour();
    overlay = window.Compose(2.0f);
    ASSERT_FALSE(overlay.changed);
    const std::vector<uint8_t> blank(static_cast<size_t>(overlay.width) * overlay.height * 4, 0);
    DrawOverlayIntoFramebuffer(m_Surface, blank.data(), overlay.width, overlay.height, overlay.changed, m_Surface.engineFB, 32, 24);
    EXPECT_FALSE(IsOverlayUploadOfLastDraw());
    EXPECT_EQ(pixel(4, 20)[0], 255) << "drawn from the texture as uploaded before";
}
