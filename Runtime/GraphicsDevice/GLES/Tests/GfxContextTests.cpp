#include "Runtime/GraphicsDevice/GLES/Tests/GfxTestSupport.h"

#include <GLES3/gl3.h>

// The shared fixture gives a current context of the version asked for, with its back buffer
// bound: a clear reaches the pixels that are read back.
TEST_F(GfxGLTest, ContextIsCurrentAndBackBufferReadsBack)
{
    EXPECT_EQ(Surface().GetGLESMajorVersion(), 3);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxGLES2Test, ES2SurfaceKeepsItsOwnContext)
{
    EXPECT_EQ(Surface().GetGLESMajorVersion(), 2);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
}
