// Render surfaces and framebuffers of both GLES devices on the real Mesa driver: drawing into a
// render texture, lazy and counted target switches, cube faces, destroying a surface that a
// framebuffer uses, grabs, incomplete framebuffers, the ES 3.0 read-back format check, and the
// ES 2.0 multisample extensions through a fake entry-point table.
#include "Runtime/GraphicsDevice/GLES/Tests/SurfacesTestSupport.h"

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/FramebufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GLESCapabilities.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/RenderSurfaceGLES30.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <string>

using surfacetest::Pixel;

namespace
{
// Half intensity is 0.5 * 255 = 127.5 and is expected to read back as 127. Pixels are compared
// exactly, with no tolerance.
const Pixel kOrange = {255, 127, 0, 255};
const Pixel kBlack = {0, 0, 0, 255};

// The ES 3.0 cache belongs to the device, while the ES 2.0 one is reached through a free function.
// The tests compare sizes before and after a step.
size_t FramebufferCacheSize(GfxDeviceGLES& device)
{
    return device.IsOpenGLES3() ? device.GetFramebufferCacheGLES30().GetFramebufferCount() : GetFramebufferCacheSizeGLES2();
}

int RenderTargetChanges(GfxDeviceGLES& device)
{
    return device.GetFrameStats().stateChanges[GfxDeviceStats::kRenderTargetChanges];
}

// Asks about whatever framebuffer GL has bound now. On ES 2.0 a new target is bound lazily, so a
// clear, read or ApplyPendingRenderTarget has to come first. The value stays 0, which equals
// GL_NONE, if GL refuses the query.
GLint AttachmentParameter(GLenum attachment, GLenum name)
{
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
    return value;
}

// A 64x64 RGBA32 render texture with a 24-bit depth renderbuffer.
struct RenderTexture
{
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;

    // Colour gets a fresh texture ID and is a texture. Depth gets the default TextureID, which
    // makes it a renderbuffer.
    RenderTexture(GfxDeviceGLES& device, int format = kRTFormatARGB32, int size = 64)
    {
        color = device.CreateRenderColorSurface(device.CreateTextureID(), size, size, 1, 0, kTexDim2D, format, 0);
        depth = device.CreateRenderDepthSurface(TextureID(), size, size, 1, kTexDim2D, kDepthFormat24, 0);
    }
    void Bind(GfxDeviceGLES& device) { device.SetRenderTargets(1, &color, depth, 0, 0); }
    // There is no destructor that does this, so each test must call it while the device is alive.
    // Tests bind the back buffer first to avoid destroying the current target.
    void Destroy(GfxDeviceGLES& device)
    {
        device.DestroyRenderSurface(color);
        device.DestroyRenderSurface(depth);
    }
};

// SetRenderTargets takes a pointer to an array of colour handles, hence the local variable.
void BindBackBuffer(GfxDeviceGLES& device)
{
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    device.SetRenderTargets(1, &color, device.GetBackBufferDepthSurface(), 0, 0);
}

// Clears depth to 1 together with colour. On ES 2.0 this also performs the pending target switch,
// and several tests call it for that reason.
void ClearColor(GfxDeviceGLES& device, float r, float g, float b)
{
    const float color[4] = {r, g, b, 1.0f};
    device.Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
}
} // namespace

using SurfacesES2 = GLES20DeviceTest;
using SurfacesES3 = GLES30DeviceTest;

// The type parameter is the whole device fixture, so each test body runs once per device. As the
// base class depends on that parameter, its members are reached through this->.
template <class DeviceFixture>
class SurfacesBothDevices : public DeviceFixture
{
};
using SurfaceDeviceKinds = ::testing::Types<GLES20DeviceTest, GLES30DeviceTest>;
TYPED_TEST_SUITE(SurfacesBothDevices, SurfaceDeviceKinds);

// Draws into a render texture, then checks that the back buffer kept its own contents and that the
// target switch happened at the moment each device promises.
TYPED_TEST(SurfacesBothDevices, QuadDrawnIntoRenderTextureReadsBack)
{
    GfxDeviceGLES& device = this->Device();
    CapturedReports reports;
    RenderTexture target(device);
    ASSERT_NE(target.color, nullptr);
    ASSERT_NE(target.depth, nullptr);

    device.BeginFrame();
    target.Bind(device);
    device.SetViewport(0, 0, 64, 64);
    ClearColor(device, 0, 0, 0);
    surfacetest::PrepareFlatDrawing(device);
    // The quad spans x from -1 to 0 in clip space, which is pixels 0 to 31 of 64. Pixel 16 is
    // therefore orange and pixel 48 keeps the black clear.
    surfacetest::DrawImmediateQuad(device, 1.0f, 0.5f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 1.0f);
    EXPECT_EQ(surfacetest::ReadPixel(device, 16, 32), kOrange);
    EXPECT_EQ(surfacetest::ReadPixel(device, 48, 32), kBlack);

    // The back buffer was cleared by the frame begin and never drawn into.
    BindBackBuffer(device);
    // Compares two truths: the back buffer must already be bound on ES 3.0 and must not yet be
    // bound on ES 2.0. The read that follows then forces the ES 2.0 switch.
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING) == static_cast<GLint>(this->Surface().GetBackBufferFramebuffer()),
              device.IsOpenGLES3())
        << "ES 2.0 binds the back buffer only at the next draw, clear or read";
    EXPECT_EQ(surfacetest::ReadPixel(device, 16, 32), kBlack);
    device.EndFrame();
    target.Destroy(device);
    EXPECT_EQ(target.color, nullptr);
    // The text matches both "Error" and "error".
    EXPECT_FALSE(reports.Contains("rror")) << reports.Text();
}

// Repeating the current targets must not count as a change, so four calls add two: one for the
// render texture and one for the back buffer.
TYPED_TEST(SurfacesBothDevices, SwitchingToTheSameTargetsCountsOnce)
{
    GfxDeviceGLES& device = this->Device();
    RenderTexture target(device);
    const int before = RenderTargetChanges(device);
    target.Bind(device);
    target.Bind(device);
    EXPECT_EQ(RenderTargetChanges(device), before + 1);
    BindBackBuffer(device);
    BindBackBuffer(device);
    EXPECT_EQ(RenderTargetChanges(device), before + 2);
    // Makes the back buffer really bound on ES 2.0 before the render texture is destroyed.
    ClearColor(device, 0, 0, 0);
    target.Destroy(device);
}

// Follows a surface through both cases: destroyed while another target is bound, and destroyed
// while it is the one being rendered to.
TYPED_TEST(SurfacesBothDevices, DestroyingASurfaceDropsItsFramebuffersAndFallsBackToTheBackBuffer)
{
    GfxDeviceGLES& device = this->Device();
    const GLint backBuffer = static_cast<GLint>(this->Surface().GetBackBufferFramebuffer());

    // Not current: only its framebuffer goes; the same set-up later builds a new one.
    RenderTexture first(device);
    first.Bind(device);
    ClearColor(device, 0, 0, 0);
    BindBackBuffer(device);
    ClearColor(device, 0, 0, 0);
    // The clears above made ES 2.0 build both framebuffers, so the size taken here includes the
    // one that is about to go.
    const size_t cached = FramebufferCacheSize(device);
    // The depth surface outlives its colour partner and is paired with the next colour surface.
    // That pairing needs a new framebuffer, which brings the cache back to the size noted above.
    RenderSurfaceHandle keptDepth = first.depth;
    device.DestroyRenderSurface(first.color);
    EXPECT_EQ(FramebufferCacheSize(device), cached - 1);
    RenderSurfaceHandle second = device.CreateRenderColorSurface(device.CreateTextureID(), 64, 64, 1, 0, kTexDim2D, 0, 0);
    device.SetRenderTargets(1, &second, keptDepth, 0, 0);
    ClearColor(device, 1, 0, 0);
    EXPECT_EQ(FramebufferCacheSize(device), cached);
    EXPECT_EQ(surfacetest::ReadPixel(device, 1, 1), (Pixel{255, 0, 0, 255}));

    // Current: rendering falls back to the back buffer.
    CapturedReports reports;
    // This surface is the current target. The green clear after it must therefore land in the back
    // buffer, which the binding and the pixel both confirm.
    device.DestroyRenderSurface(second);
    ClearColor(device, 0, 1, 0);
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), backBuffer);
    EXPECT_EQ(surfacetest::ReadPixel(device, 1, 1), (Pixel{0, 255, 0, 255}));
    // The devices show the fallback differently: ES 3.0 has no active colour surface, while ES 2.0
    // reports a warning.
    if (device.IsOpenGLES3())
        EXPECT_EQ(device.GetActiveRenderColorSurface(0), nullptr);
    else
        EXPECT_TRUE(reports.Contains("RenderTexture warning: Destroying active render texture. Switching to main context."))
            << reports.Text();
    device.DestroyRenderSurface(keptDepth);

    // The back buffer's own surfaces are never destroyed through the device.
    RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    // Destroying takes the handle by reference and may reset it, so a copy is passed and backColor
    // stays available for the comparison.
    RenderSurfaceHandle handle = backColor;
    device.DestroyRenderSurface(handle);
    EXPECT_EQ(device.GetBackBufferColorSurface(), backColor);
    BindBackBuffer(device);
    ClearColor(device, 0, 0, 1);
    EXPECT_EQ(surfacetest::ReadPixel(device, 1, 1), (Pixel{0, 0, 255, 255}));
}

// GL numbers the cube faces in sequence: +X, -X, +Y, -Y, +Z, -Z. Face 3 is therefore -Y, -1 is
// clamped to 0 (+X) and 7 is clamped to 5 (-Z).
TYPED_TEST(SurfacesBothDevices, CubeFacesOutsideTheRangeAreClamped)
{
    GfxDeviceGLES& device = this->Device();
    RenderSurfaceHandle cube = device.CreateRenderColorSurface(device.CreateTextureID(), 16, 16, 1, 0, kTexDimCUBE, 0, 0);
    ASSERT_NE(cube, nullptr);
    const struct
    {
        int face;
        GLenum attached;
    } cases[] = {{-1, GL_TEXTURE_CUBE_MAP_POSITIVE_X},
                 {0, GL_TEXTURE_CUBE_MAP_POSITIVE_X},
                 {3, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y},
                 {5, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
                 {7, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}};
    for (const auto& c : cases)
    {
        device.SetRenderTargets(1, &cube, nullptr, 0, c.face);
        ClearColor(device, 0, 0, 0); // binds the pending target on ES 2.0
        EXPECT_EQ(AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE),
                  static_cast<GLint>(c.attached))
            << "face " << c.face;
        EXPECT_EQ(AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL), 0);
    }
    // Leaves the cube before destroying it, so the fallback for a current surface is not involved.
    BindBackBuffer(device);
    device.DestroyRenderSurface(cube);
}

// One past the limit in either direction, zero and negative sizes must all give null handles and a
// message.
TYPED_TEST(SurfacesBothDevices, OversizedOrEmptySurfacesAreRefusedWithoutAGLError)
{
    GfxDeviceGLES& device = this->Device();
    const int tooLarge = gGraphicsCaps.maxRenderTextureSize + 1;
    EXPECT_FALSE(device.SupportsRenderTextureSize(tooLarge, 64, 0, 0));
    const struct
    {
        int width, height;
    } sizes[] = {{tooLarge, 64}, {64, tooLarge}, {0, 64}, {64, -1}};
    for (const auto& size : sizes)
    {
        CapturedReports reports;
        EXPECT_EQ(device.CreateRenderColorSurface(device.CreateTextureID(), size.width, size.height, 1, 0, kTexDim2D, 0, 0),
                  nullptr);
        EXPECT_EQ(device.CreateRenderDepthSurface(TextureID(), size.width, size.height, 1, kTexDim2D, kDepthFormat24, 0),
                  nullptr);
        EXPECT_TRUE(reports.Contains("is not supported")) << reports.Text();
        // GL_NO_ERROR shows that the bad size was not turned into a failing GL call. An error
        // would otherwise stay queued and surface in a later check.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Covers grabs from the back buffer and from a render texture, each with the strip starting at x 0
// and at x 16.
TYPED_TEST(SurfacesBothDevices, GrabCopiesTheCurrentTargetIntoARenderTexture)
{
    GfxDeviceGLES& device = this->Device();
    CapturedReports reports;
    // Source: the left half orange, the right half black; the grab copies a 32-pixel-wide strip
    // starting at x into the destination's origin.
    const struct
    {
        // Destination pixel p comes from source pixel x + p, and orange ends at 31. With x = 0,
        // pixels 8 and 24 are both orange. With x = 16 they come from 24 (orange) and 40 (black).
        bool fromRenderTexture;
        int x;
        Pixel at8;
        Pixel at24;
    } cases[] = {{false, 0, kOrange, kOrange}, {false, 16, kOrange, kBlack}, {true, 0, kOrange, kOrange}, {true, 16, kOrange, kBlack}};
    for (const auto& c : cases)
    {
        RenderTexture source(device);
        RenderTexture destination(device);
        device.BeginFrame();
        // Without this bind the back buffer is the current target and so the source of the grab.
        if (c.fromRenderTexture)
            source.Bind(device);
        device.SetViewport(0, 0, 64, 64);
        ClearColor(device, 0, 0, 0);
        surfacetest::PrepareFlatDrawing(device);
        surfacetest::DrawImmediateQuad(device, 1.0f, 0.5f, 0.0f, 1.0f, -1.0f, -1.0f, 0.0f, 1.0f);
        device.GrabIntoRenderTexture(destination.color, nullptr, c.x, 0, 32, 64);
        // ReadPixels reads the current target, so the destination has to be bound before its
        // pixels can be checked.
        destination.Bind(device);
        EXPECT_EQ(surfacetest::ReadPixel(device, 8, 32), c.at8) << c.fromRenderTexture << " x " << c.x;
        EXPECT_EQ(surfacetest::ReadPixel(device, 24, 32), c.at24) << c.fromRenderTexture << " x " << c.x;
        BindBackBuffer(device);
        device.EndFrame();
        source.Destroy(device);
        destination.Destroy(device);
    }
    EXPECT_FALSE(reports.Contains("rror")) << reports.Text();
}

// --- ES 2.0 ---

TEST_F(SurfacesES2, DepthOnlyRenderTextureAttachesNoColourStorage)
{
    GfxDeviceGLES& device = Device();
    ASSERT_TRUE(gGraphicsCaps.renderTextureFormats[kRTFormatDepth]) << "the driver has no depth textures";
    CapturedReports reports;
    // One ID is shared by both surfaces, which is why the depth attachment is expected to be a
    // texture and not a renderbuffer.
    const TextureID texture = device.CreateTextureID();
    RenderSurfaceHandle color = device.CreateRenderColorSurface(texture, 32, 32, 1, 0, kTexDim2D, kRTFormatDepth, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(texture, 32, 32, 1, kTexDim2D, kDepthFormat24, 0);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(static_cast<ColorSurfaceGLES2*>(color)->renderBuffer, 0u);
    device.SetRenderTargets(1, &color, depth, 0, 0);
    const float black[4] = {0, 0, 0, 1};
    // Clearing depth alone is enough to bind the pending target, so the attachment queries below
    // see this framebuffer.
    device.Clear(kGfxClearDepth, black, 1.0f, 0);
    EXPECT_EQ(AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(AttachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_FALSE(reports.Contains("not complete")) << reports.Text();
    BindBackBuffer(device);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

// An incomplete framebuffer is reported when it is built and still enters the cache, so using it
// again neither rebuilds it nor repeats the message.
TEST_F(SurfacesES2, IncompleteFramebufferIsReportedAndKeptInTheCache)
{
    GfxDeviceGLES& device = Device();
    ASSERT_TRUE(gGraphicsCaps.renderTextureFormats[kRTFormatDepth]);
    // A depth-format colour record without its depth surface: nothing is attached at all.
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 32, 32, 1, 0, kTexDim2D, kRTFormatDepth, 0);
    const size_t cached = GetFramebufferCacheSizeGLES2();
    {
        CapturedReports reports;
        device.SetRenderTargets(1, &color, nullptr, 0, 0);
        // Setting the target only records it on ES 2.0. This call builds and checks the
        // framebuffer without drawing anything.
        device.ApplyPendingRenderTarget();
        EXPECT_TRUE(reports.Contains("Framebuffer is not complete: INCOMPLETE_MISSING_ATTACHMENT")) << reports.Text();
    }
    EXPECT_EQ(GetFramebufferCacheSizeGLES2(), cached + 1);
    // Switching away, and applying the switch, makes the second use of the surface a real change
    // of target and not a repeat of the current one.
    BindBackBuffer(device);
    device.ApplyPendingRenderTarget();
    {
        CapturedReports reports;
        device.SetRenderTargets(1, &color, nullptr, 0, 0);
        device.ApplyPendingRenderTarget();
        EXPECT_FALSE(reports.Contains("not complete")) << "the cached framebuffer is reused";
    }
    BindBackBuffer(device);
    device.ApplyPendingRenderTarget();
    device.DestroyRenderSurface(color);
}

// The target holds red when it is discarded, so reading black after it is bound again proves that
// it was cleared and did not merely keep its old contents.
TEST_F(SurfacesES2, DiscardedTargetIsClearedWhenItBecomesActiveAgain)
{
    GfxDeviceGLES& device = Device();
    ASSERT_TRUE(gGraphicsCaps.clearTargetsBeforeUse);
    RenderTexture target(device);
    target.Bind(device);
    ClearColor(device, 1, 0, 0);
    BindBackBuffer(device);
    device.DiscardContents(target.color);
    target.Bind(device);
    // The read applies the pending switch on ES 2.0, and the clear of the discarded target comes
    // with it.
    EXPECT_EQ(surfacetest::ReadPixel(device, 3, 3), kBlack);
    // Once cleared, it keeps what is drawn into it.
    ClearColor(device, 1, 0, 0);
    // The second round trip has no discard, so the red must survive. This shows that the clear is
    // owed once per discard and not at every activation.
    BindBackBuffer(device);
    target.Bind(device);
    EXPECT_EQ(surfacetest::ReadPixel(device, 3, 3), (Pixel{255, 0, 0, 255}));
    BindBackBuffer(device);
    device.ApplyPendingRenderTarget();
    target.Destroy(device);
}

// --- ES 3.0 ---

TEST_F(SurfacesES3, ReadPixelsRefusesAFloatTarget)
{
    GfxDeviceGLES& device = Device();
    ASSERT_TRUE(gGraphicsCaps.renderTextureFormats[kRTFormatARGBFloat]) << "the driver renders no float colour";
    RenderTexture target(device, kRTFormatARGBFloat);
    target.Bind(device);
    uint8_t pixel[4] = {};
    CapturedReports reports;
    EXPECT_FALSE(device.ReadPixels(0, 0, 1, 1, pixel));
    EXPECT_TRUE(reports.Contains("Active FBO is not compatible with screenshots")) << reports.Text();
    BindBackBuffer(device);
    target.Destroy(device);
}

// A colour surface created with kSurfaceCreateNeverUsed still yields a valid handle and can be
// passed to SetRenderTargets, but the framebuffer has only depth attached.
TEST_F(SurfacesES3, NeverUsedColourSurfaceIsADummyThatIsNotAttached)
{
    GfxDeviceGLES& device = Device();
    RenderSurfaceHandle color =
        device.CreateRenderColorSurface(device.CreateTextureID(), 32, 32, 1, 0, kTexDim2D, 0, kSurfaceCreateNeverUsed);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), 32, 32, 1, kTexDim2D, kDepthFormat24, 0);
    ASSERT_NE(color, nullptr);
    device.SetRenderTargets(1, &color, depth, 0, 0);
    // ES 3.0 binds in SetRenderTargets, so the attachments can be queried without a clear first.
    EXPECT_EQ(AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_NONE);
    EXPECT_EQ(AttachmentParameter(GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_RENDERBUFFER);
    // Clearing colour into a target without colour leaves the colour mask alone.
    const float red[4] = {1, 0, 0, 1};
    device.Clear(kGfxClearColor | kGfxClearDepth, red, 1.0f, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    BindBackBuffer(device);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
}

// Discarding the current target costs one GL call at once. For a surface that is not bound, only a
// flag is set, and the next activation consumes it.
TEST_F(SurfacesES3, DiscardOfACurrentSurfaceInvalidatesAndOfAnotherOneWaitsForActivation)
{
    GfxDeviceGLES& device = Device();
    RenderTexture target(device);
    target.Bind(device);
    ClearColor(device, 1, 0, 0);
    // Created after the clear, so that the single call counted below is the one made by
    // DiscardContents.
    GLESCallCounter counter;
    device.DiscardContents(target.color); // current: invalidated at once
    EXPECT_EQ(counter.GetCount(), 1u);
    BindBackBuffer(device);
    device.DiscardContents(target.depth); // not current: marked
    EXPECT_EQ(static_cast<RenderSurfaceGLES30*>(target.depth)->pendingInvalidate, 1u);
    target.Bind(device);
    // Binding the target again has carried out the pending work and reset the flag.
    EXPECT_EQ(static_cast<RenderSurfaceGLES30*>(target.depth)->pendingInvalidate, 0u);
    counter.Stop();
    BindBackBuffer(device);
    target.Destroy(device);
}

// Multisampled pixels cannot be read directly, so reads and resolves go through single-sample
// storage. Each of them must leave the caller's framebuffer bound.
TEST_F(SurfacesES3, MultisampledTargetsResolveForReadsAndRefuseGrabs)
{
    GfxDeviceGLES& device = Device();
    ASSERT_GE(gGraphicsCaps.maxSamples, 2);
    CapturedReports reports;
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 64, 64, 4, 0, kTexDim2D, 0, 0);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(TextureID(), 64, 64, 4, kTexDim2D, kDepthFormat24, 0);
    ASSERT_NE(color, nullptr);
    // The request for 4 samples is capped by the driver: a limit of 2 gives 2, and a limit of 8
    // gives 4.
    EXPECT_EQ(color->samples, std::min(4, gGraphicsCaps.maxSamples));
    device.SetRenderTargets(1, &color, depth, 0, 0);
    ClearColor(device, 0, 1, 0);
    // Read through a shared single-sample renderbuffer; the target stays bound.
    const GLint bound = devicetest::GetInt(GL_FRAMEBUFFER_BINDING);
    EXPECT_EQ(surfacetest::ReadPixel(device, 5, 60), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), bound);
    // The read above needed one single-sample renderbuffer, which the cache keeps for sharing.
    EXPECT_EQ(device.GetFramebufferCacheGLES30().GetSharedRenderBufferCount(), 1u);

    // Resolving it into a render texture, and its depth into a depth texture.
    RenderTexture resolved(device);
    // A real texture ID makes this depth surface a texture, as resolving depth into a texture
    // requires. The depth inside RenderTexture is a renderbuffer.
    RenderSurfaceHandle depthTexture =
        device.CreateRenderDepthSurface(device.CreateTextureID(), 64, 64, 1, kTexDim2D, kDepthFormat24, 0);
    device.ResolveColorSurface(color, resolved.color);
    device.ResolveDepthIntoTexture(resolved.color, depthTexture);
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), bound);
    resolved.Bind(device);
    EXPECT_EQ(surfacetest::ReadPixel(device, 32, 32), (Pixel{0, 255, 0, 255}));

    // A multisampled destination cannot be grabbed into.
    device.GrabIntoRenderTexture(color, nullptr, 0, 0, 8, 8);
    EXPECT_TRUE(reports.Contains("GrabIntoRenderTexture(): Grabbing to MSAA RenderSurfaces is not supported")) << reports.Text();
    BindBackBuffer(device);
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    device.DestroyRenderSurface(depthTexture);
    resolved.Destroy(device);
}

// --- ES 2.0 multisample extensions (absent on Mesa) through a fake entry-point table ---

namespace
{
// What the fake entry points saw. The framebuffer bindings start at -1 because 0 is a valid
// binding, so -1 means that no resolve has run.
struct FakeMultisampleCalls
{
    int storageCalls = 0;
    int storageSamples = 0;
    int resolveCalls = 0;
    GLint resolveDraw = -1;
    GLint resolveRead = -1;
    int attachCalls = 0;
    int attachSamples = 0;
};
// GL entry points are plain functions with no user argument, so their records have to be global.
// SetUp resets them for each test.
FakeMultisampleCalls s_Fake;

void GL_APIENTRY FakeStorageMultisample(GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    // Records the call, then allocates real storage through the ES 3.0 function, so later clears
    // and resolves work on actual multisampled data.
    ++s_Fake.storageCalls;
    s_Fake.storageSamples = samples;
    glRenderbufferStorageMultisample(target, samples, format == GL_RGBA8_OES ? GL_RGBA8 : format, width, height);
}

// Resolves as the extension would: the whole bound read framebuffer into the draw framebuffer.
void GL_APIENTRY FakeResolveMultisample()
{
    ++s_Fake.resolveCalls;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s_Fake.resolveDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s_Fake.resolveRead);
    // The rectangle is fixed at 64x64, so surfaces resolved through this fake must have that size,
    // as those in the Apple test do.
    glBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void GL_APIENTRY FakeTexture2DMultisample(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level,
                                          GLsizei samples)
{
    // The sample count is only recorded. The texture itself is attached in the ordinary
    // single-sample way.
    ++s_Fake.attachCalls;
    s_Fake.attachSamples = samples;
    glFramebufferTexture2D(target, attachment, textarget, texture, level);
}

// Replaces the multisample functions by name and passes every other name to the platform's lookup,
// so the rest of the device runs on the real driver.
void* FakeLookup(const char* name)
{
    const std::string n = name;
    if (n == "glRenderbufferStorageMultisampleAPPLE" || n == "glRenderbufferStorageMultisampleEXT")
        return reinterpret_cast<void*>(&FakeStorageMultisample);
    if (n == "glResolveMultisampleFramebufferAPPLE")
        return reinterpret_cast<void*>(&FakeResolveMultisample);
    if (n == "glFramebufferTexture2DMultisampleEXT")
        return reinterpret_cast<void*>(&FakeTexture2DMultisample);
    return DisplaySurface::GetProcAddress(name);
}

// The driver's extensions without the multisample ones, plus the given ones.
std::string ExtensionsWith(const char* added)
{
    // Needs a current context: glGetString returns null without one, and the list would then hold
    // only the added name.
    const char* real = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    std::string out;
    std::string word;
    const std::string text = real != nullptr ? real : "";
    // Runs one step past the last character so that the final word is flushed too. With "GL_A
    // GL_B_multisample" the result is "GL_A " followed by the added name.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i == text.size() || text[i] == ' ')
        {
            // The empty check skips doubled or trailing spaces. Each kept word is followed by a
            // space, which keeps the added name a separate word.
            if (!word.empty() && word.find("multisample") == std::string::npos)
                out += word + " ";
            word.clear();
        }
        else
        {
            word += text[i];
        }
    }
    return out + added;
}
} // namespace

// Sets up an ES 2.0 device that believes it has one of two multisample extensions, chosen by the
// template flag. The extension list and the lookup must both be in place before the base SetUp
// creates the device.
template <bool Apple>
class FakeMultisampleES2Test : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        // The surface is acquired early because ExtensionsWith asks the driver for its extension
        // list, which needs a context.
        if (gfxtest::AcquireSurface(2, nullptr) == nullptr)
        {
            GLES20DeviceTest::SetUp(); // fails with the context error
            return;
        }
        s_Fake = FakeMultisampleCalls();
        // Kept in a member because the overrides receive only the c_str pointer, and the text has
        // to last as long as they are in force.
        m_Extensions = ExtensionsWith(Apple ? "GL_APPLE_framebuffer_multisample" : "GL_EXT_multisampled_render_to_texture");
        GLESCapsOverrides overrides;
        overrides.extensions = m_Extensions.c_str();
        SetGLESCapsOverrides(overrides);
        m_PreviousLookup = SetGLProcLookupFunction(&FakeLookup);
        GLES20DeviceTest::SetUp();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the device goes first, while the fake lookup and overrides it
        // was built with are still active.
        GLES20DeviceTest::TearDown();
        SetGLProcLookupFunction(m_PreviousLookup);
        ResetGLESCapsOverrides();
    }

    std::string m_Extensions;
    GLProcLookupFunction m_PreviousLookup = nullptr;
};
using SurfacesFakeAppleMultisampleES2 = FakeMultisampleES2Test<true>;
using SurfacesFakeRenderToTextureES2 = FakeMultisampleES2Test<false>;

// Follows a multisampled renderbuffer through allocation, a full resolve, two refused resolves and
// a partial grab, using the recorded calls as evidence.
TEST_F(SurfacesFakeAppleMultisampleES2, MultisampledRenderbufferResolvesIntoATexture)
{
    GfxDeviceGLES& device = Device();
    ASSERT_TRUE(gGraphicsCaps.resolveMultisample);
    ASSERT_GE(gGraphicsCaps.maxSamples, 2);
    CapturedReports reports;
    // The default TextureID makes this a renderbuffer, so its storage comes from the fake
    // function. The destination has one sample and must not add to the storage count.
    RenderSurfaceHandle source = device.CreateRenderColorSurface(TextureID(), 64, 64, 4, 0, kTexDim2D, 0, 0);
    RenderTexture destination(device);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(s_Fake.storageCalls, 1);
    EXPECT_EQ(s_Fake.storageSamples, std::min(4, gGraphicsCaps.maxSamples));
    EXPECT_EQ(source->samples, std::min(4, gGraphicsCaps.maxSamples));

    device.SetRenderTargets(1, &source, nullptr, 0, 0);
    ClearColor(device, 1, 0, 0);
    const GLint sourceFramebuffer = devicetest::GetInt(GL_FRAMEBUFFER_BINDING);
    device.ResolveColorSurface(source, destination.color);
    EXPECT_EQ(s_Fake.resolveCalls, 1);
    // The extension resolves from the read framebuffer to the draw framebuffer, so the source must
    // be bound for reading and a different framebuffer for drawing.
    EXPECT_EQ(s_Fake.resolveRead, sourceFramebuffer);
    EXPECT_NE(s_Fake.resolveDraw, sourceFramebuffer);
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), sourceFramebuffer) << "the source stays bound";

    // Wrong surfaces resolve nothing.
    device.ResolveColorSurface(destination.depth, destination.color);
    device.ResolveColorSurface(destination.color, source);
    EXPECT_TRUE(reports.Contains("RenderTexture: Resolving non-color surfaces.")) << reports.Text();
    EXPECT_TRUE(reports.Contains("RenderTexture: Resolving NULL buffers.")) << reports.Text();
    EXPECT_EQ(s_Fake.resolveCalls, 1);

    // A sub-rectangle grab goes through a temporary resolved copy that is destroyed afterwards.
    const size_t textures = TextureIdMap::GetCount();
    const size_t framebuffers = GetFramebufferCacheSizeGLES2();
    device.GrabIntoRenderTexture(destination.color, nullptr, 8, 8, 16, 16);
    EXPECT_EQ(s_Fake.resolveCalls, 2);
    EXPECT_EQ(TextureIdMap::GetCount(), textures);
    EXPECT_EQ(GetFramebufferCacheSizeGLES2(), framebuffers);

    destination.Bind(device);
    // The 16x16 grab does not reach pixel (40, 40), so the red read here comes from the first full
    // resolve.
    EXPECT_EQ(surfacetest::ReadPixel(device, 40, 40), (Pixel{255, 0, 0, 255}));
    BindBackBuffer(device);
    device.ApplyPendingRenderTarget();
    device.DestroyRenderSurface(source);
    destination.Destroy(device);
}

// Here the surface has a texture ID, so the sample count is given when the texture is attached and
// not when renderbuffer storage is allocated.
TEST_F(SurfacesFakeRenderToTextureES2, MultisampledTextureAttachesWithItsSampleCount)
{
    GfxDeviceGLES& device = Device();
    ASSERT_TRUE(gGraphicsCaps.multisampleRenderToTextureExt);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(device.CreateTextureID(), 32, 32, 2, 0, kTexDim2D, 0, 0);
    ASSERT_NE(color, nullptr);
    device.SetRenderTargets(1, &color, nullptr, 0, 0);
    // The attach call happens only when the framebuffer is built, which ES 2.0 puts off until the
    // pending target is applied.
    device.ApplyPendingRenderTarget();
    EXPECT_EQ(s_Fake.attachCalls, 1);
    EXPECT_EQ(s_Fake.attachSamples, color->samples);
    // The inner max treats a limit of 0 as one sample. A limit of 0 or 1 therefore gives 1, and a
    // limit of 4 gives the requested 2.
    EXPECT_EQ(color->samples, std::min(2, std::max(gGraphicsCaps.maxSamples, 1)));
    BindBackBuffer(device);
    device.ApplyPendingRenderTarget();
    device.DestroyRenderSurface(color);
}
