#pragma once
// Texture contents read back from the real Mesa device through a framebuffer, for the tests of
// uploads.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <GLES3/gl3.h>

// The RGBA bytes of width x height texels of one level of a GL texture, rows bottom-up: of a 2D
// texture or cube face (target), or of one layer of a 3D texture (layer >= 0). The framebuffer
// bound before stays bound.
inline std::vector<uint8_t> ReadTextureLevel(unsigned glName, GLenum target, int level, int width, int height, int layer = -1)
{
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (layer >= 0)
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, glName, level, layer);
    else
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, glName, level);
    std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4, 0xCD);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
}
