/*
 * Exercises DisplaySurface against a real EGL and OpenGL ES driver, checking results by reading GL
 * state and pixels back rather than by trusting the class's getters alone. The fixture builds
 * options and supplies a clear-and-read check that the drawing tests share. Failures that a
 * working driver would not give are played through DisplaySurface's process-wide hooks, which have
 * to be set before Create and reset before an ordinary Create can follow. GL calls act on
 * whichever context is current on the thread, so with several surfaces alive the order of Create,
 * MakeCurrent and Destroy matters.
 */
#include "Platform/Display/DisplaySurface.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class DisplaySurfaceTest : public ::testing::Test
{
protected:
    // Runs even when a failed ASSERT leaves the test body early, so hooks set by one test cannot
    // reach the next.
    void TearDown() override { DisplaySurface::ResetHooks(); }

    static DisplaySurface::Options Make(int version, int width = 64, int height = 32)
    {
        DisplaySurface::Options options;
        options.glesMajorVersion = version;
        options.width = width;
        options.height = height;
        return options;
    }

    // Clears the bound back buffer to a colour and reads back every pixel; true when all match.
    static ::testing::AssertionResult ClearsTo(DisplaySurface& surface, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        surface.BindBackBuffer();
        // Each byte becomes a fraction that an 8-bit channel rounds back to the same byte: 128 /
        // 255 is about 0.502, stored as 128. That is why the comparison below can be exact.
        glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        // Four bytes a pixel, so 33x17 needs 2244 bytes. RGBA rows are multiples of 4 bytes long,
        // so GL's default pack alignment adds no padding.
        std::vector<uint8_t> pixels(static_cast<size_t>(surface.GetWidth()) * surface.GetHeight() * 4, 0);
        glReadPixels(0, 0, surface.GetWidth(), surface.GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL keeps an error until it is asked for, so one raised by earlier calls in the test also
        // shows up here.
        if (glGetError() != GL_NO_ERROR)
            return ::testing::AssertionFailure() << "GL error after clear and read";
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            // The pixel index in the message counts row by row from the bottom left: at width 33,
            // pixel 40 is column 7 of row 1.
            if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b || pixels[i + 3] != a)
                return ::testing::AssertionFailure()
                       << "pixel " << i / 4 << " is " << int(pixels[i]) << "," << int(pixels[i + 1]) << ","
                       << int(pixels[i + 2]) << "," << int(pixels[i + 3]);
        }
        return ::testing::AssertionSuccess();
    }
};

// Refuses version 3 alone, so a request for ES 3 still has ES 2 to fall back to; RefuseAll closes
// that way too.
bool RefuseES3(int version) { return version != 3; }
bool RefuseAll(int) { return false; }
void* NoDisplay() { return nullptr; }

// One row of the version test: the version requested, the hooks in force during Create, and the
// API level that must be granted.
struct VersionCase
{
    int asked;
    DisplaySurface::Hooks hooks;
    int expected;
};

TEST_F(DisplaySurfaceTest, CreatesContextOfAskedVersionWithWorkingBackBuffer)
{
    DisplaySurface::Hooks refuse3;
    refuse3.allowContext = RefuseES3;
    const VersionCase cases[] = {
        {3, DisplaySurface::Hooks(), 3},
        {2, DisplaySurface::Hooks(), 2},
        {3, refuse3, 2}, // ES 3 refused: falls back to ES 2
    };
    for (const VersionCase& c : cases)
    {
        SCOPED_TRACE("asked ES " + std::to_string(c.asked) + ", expecting ES " + std::to_string(c.expected));
        DisplaySurface::SetHooks(c.hooks);
        DisplaySurface surface;
        ASSERT_TRUE(surface.Create(Make(c.asked))) << surface.GetError();
        EXPECT_TRUE(surface.GetError().empty());
        EXPECT_EQ(surface.GetGLESMajorVersion(), c.expected);
        // EGL may hand out any version compatible with the one asked (Mesa gives 3.2 for an ES 2
        // request), so the driver's version is at least the one granted.
        const std::string& version = surface.GetVersionString();
        // Searching backwards from position 0 can match only at the start, making this a prefix
        // test. The prefix is 10 characters long, so the next check's atoi starts at the digit:
        // "OpenGL ES 3.2" gives 3, stopping at the dot.
        ASSERT_EQ(version.rfind("OpenGL ES ", 0), 0u) << version;
        EXPECT_GE(std::atoi(version.c_str() + 10), c.expected) << version;
        EXPECT_FALSE(surface.GetRendererString().empty());
        EXPECT_FALSE(surface.GetVendorString().empty());

        // The back buffer is the bound target, with the asked formats behind it.
        GLint bound = 0;
        // Nothing has called BindBackBuffer yet, so this holds only if Create itself leaves the
        // back buffer bound. The bit counts below are likewise those of the bound framebuffer.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), surface.GetBackBufferFramebuffer());
        EXPECT_NE(surface.GetBackBufferFramebuffer(), 0u);
        GLint depth = 0, stencil = 0, red = 0, alpha = 0;
        glGetIntegerv(GL_RED_BITS, &red);
        glGetIntegerv(GL_ALPHA_BITS, &alpha);
        glGetIntegerv(GL_DEPTH_BITS, &depth);
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(red, 8);
        EXPECT_EQ(alpha, 8);
        EXPECT_EQ(depth, 24);
        EXPECT_EQ(stencil, 8);

        EXPECT_TRUE(ClearsTo(surface, 255, 0, 0, 255));
        EXPECT_TRUE(ClearsTo(surface, 10, 200, 30, 128));
        DisplaySurface::ResetHooks();
    }
}

TEST_F(DisplaySurfaceTest, ResizeChangesTheBackBufferAndRejectsBadSizes)
{
    DisplaySurface surface;
    ASSERT_TRUE(surface.Create(Make(3, 16, 16))) << surface.GetError();
    ASSERT_TRUE(surface.Resize(33, 17)) << surface.GetError();
    EXPECT_EQ(surface.GetWidth(), 33);
    EXPECT_EQ(surface.GetHeight(), 17);
    GLint viewport[4] = {};
    // Read before any BindBackBuffer, so Resize itself has to have set the viewport to the new
    // size.
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 33);
    EXPECT_EQ(viewport[3], 17);
    EXPECT_TRUE(ClearsTo(surface, 1, 2, 3, 4));

    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    // One size for each way to be refused: zero, negative, and a single pixel over the driver's
    // limit.
    const int bad[][2] = {{0, 10}, {10, -1}, {limit + 1, 8}};
    for (const auto& size : bad)
    {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        EXPECT_FALSE(surface.Resize(size[0], size[1]));
        EXPECT_NE(surface.GetError().find("cannot resize"), std::string::npos) << surface.GetError();
        // The surface keeps its former size and still draws.
        EXPECT_EQ(surface.GetWidth(), 33);
        EXPECT_EQ(surface.GetHeight(), 17);
        EXPECT_TRUE(ClearsTo(surface, 9, 8, 7, 6));
    }
}

TEST_F(DisplaySurfaceTest, ContextsOneAfterTheOtherAndSideBySide)
{
    // Each round's surface is destroyed before the next begins, so the second Create has to open
    // the display afresh, this time for ES 2.
    for (int round = 0; round < 2; ++round)
    {
        DisplaySurface surface;
        ASSERT_TRUE(surface.Create(Make(round == 0 ? 3 : 2))) << surface.GetError();
        EXPECT_TRUE(ClearsTo(surface, 50, 60, 70, 255));
    }

    // Two alive at once share the display: destroying the first must leave the second working.
    DisplaySurface first;
    DisplaySurface second;
    ASSERT_TRUE(first.Create(Make(3, 8, 8))) << first.GetError();
    ASSERT_TRUE(second.Create(Make(3, 12, 4))) << second.GetError();
    // The second surface was created last, so its context is already current; the first needs
    // MakeCurrent before it can be drawn to.
    EXPECT_TRUE(ClearsTo(second, 0, 0, 255, 255));
    ASSERT_TRUE(first.MakeCurrent());
    EXPECT_TRUE(ClearsTo(first, 255, 255, 0, 255));
    // Making the second current first means the context destroyed next is not the one in use on
    // this thread.
    ASSERT_TRUE(second.MakeCurrent());
    first.Destroy();
    EXPECT_FALSE(first.IsCreated());
    {
        // Another surface coming and going takes the second's context off this thread, so the
        // second must truly be made current again on a display that is still alive.
        DisplaySurface third;
        ASSERT_TRUE(third.Create(Make(2, 4, 4))) << third.GetError();
        EXPECT_TRUE(ClearsTo(third, 1, 1, 1, 1));
    }
    ASSERT_TRUE(second.MakeCurrent()) << second.GetError();
    EXPECT_TRUE(ClearsTo(second, 0, 128, 0, 255));
}

TEST_F(DisplaySurfaceTest, FailuresGiveErrorTextAndLeaveNothingBehind)
{
    // One row for each failure: trace name, options and hooks that provoke it, and a piece of text
    // the error must contain.
    struct FailureCase
    {
        const char* name;
        DisplaySurface::Options options;
        DisplaySurface::Hooks hooks;
        const char* expected;
    };
    DisplaySurface::Hooks noDisplay;
    noDisplay.getDisplay = NoDisplay;
    DisplaySurface::Hooks noContext;
    noContext.allowContext = RefuseAll;
    const FailureCase cases[] = {
        {"platform refused", Make(3), noDisplay, "no EGL display"},
        {"every context refused", Make(3), noContext, "no EGL context"},
        {"unknown version", Make(4), DisplaySurface::Hooks(), "OpenGL ES 4"},
        {"empty size", Make(3, 0, 5), DisplaySurface::Hooks(), "not positive"},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        DisplaySurface::SetHooks(c.hooks);
        DisplaySurface surface;
        EXPECT_FALSE(surface.Create(c.options));
        EXPECT_FALSE(surface.IsCreated());
        // The text is checked before the calls below, because a failing Resize sets an error of
        // its own.
        EXPECT_EQ(surface.GetError().rfind("Display: ", 0), 0u) << surface.GetError();
        EXPECT_NE(surface.GetError().find(c.expected), std::string::npos) << surface.GetError();
        EXPECT_FALSE(surface.MakeCurrent());
        EXPECT_FALSE(surface.Resize(8, 8));
        // The retry below uses the same object, and with the hooks still in place it would be
        // refused again.
        DisplaySurface::ResetHooks();
        // The failure left no state behind: the same object creates fine now.
        EXPECT_TRUE(surface.Create(Make(3))) << surface.GetError();
        EXPECT_TRUE(ClearsTo(surface, 3, 3, 3, 3));
    }

    DisplaySurface surface;
    ASSERT_TRUE(surface.Create(Make(3)));
    // A second Create on a live surface must fail without harming it: the error is set, yet the
    // first context stays.
    EXPECT_FALSE(surface.Create(Make(3)));
    EXPECT_NE(surface.GetError().find("already created"), std::string::npos);
    EXPECT_TRUE(surface.IsCreated());
}

TEST_F(DisplaySurfaceTest, GetProcAddressFindsCallableEntryPoints)
{
    DisplaySurface surface;
    ASSERT_TRUE(surface.Create(Make(3))) << surface.GetError();
    using GetStringFunction = const GLubyte* (*)(GLenum);
    // The looked-up pointer is called for real, which needs the context created above: without a
    // current one glGetString returns null, and no string can be built from that.
    auto getString = reinterpret_cast<GetStringFunction>(DisplaySurface::GetProcAddress("glGetString"));
    ASSERT_NE(getString, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(getString(GL_VERSION))), surface.GetVersionString());
    EXPECT_NE(DisplaySurface::GetProcAddress("eglCreateImageKHR"), nullptr);
    EXPECT_EQ(DisplaySurface::GetProcAddress(""), nullptr);
    EXPECT_EQ(DisplaySurface::GetProcAddress(nullptr), nullptr);
}
} // namespace
