#pragma once
// Decodes compressed texture data with the GL driver itself: uploads one level with
// glCompressedTexImage2D and draws it texel for texel (texelFetch) into an RGBA8 framebuffer of the
// same size, then reads the pixels back (rows bottom-up as uploaded, bytes R, G, B, A). On Mesa
// this is the driver's own ETC2 / EAC decoding, which the tests and benchmarks hold the engine's
// software decoders to. Signed formats come back clamped at 0, as any 8-bit target stores them.
//
// Needs a current ES 3.0 context. Works with raw GL calls (not the device's GL table), and leaves
// the program, texture, vertex array and framebuffer bindings at 0 and the viewport as it found it.

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <vector>

class CompressedTextureSampler
{
public:
    CompressedTextureSampler() = default;
    CompressedTextureSampler(const CompressedTextureSampler&) = delete;
    CompressedTextureSampler& operator=(const CompressedTextureSampler&) = delete;
    ~CompressedTextureSampler() { Destroy(); }

    // Compiles the program; false (and the log in GetError) on failure.
    bool Create()
    {
        if (m_Program != 0)
            return true;
        static const char* kVertex = "#version 300 es\n"
                                     "void main() {\n"
                                     "  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));\n"
                                     "  gl_Position = vec4(p, 0.0, 1.0);\n"
                                     "}\n";
        static const char* kFragment = "#version 300 es\n"
                                       "precision highp float;\n"
                                       "uniform highp sampler2D u_Texture;\n"
                                       "out vec4 o_Colour;\n"
                                       "void main() { o_Colour = texelFetch(u_Texture, ivec2(gl_FragCoord.xy), 0); }\n";
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertex);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragment);
        if (vertex == 0 || fragment == 0)
            return false;
        m_Program = glCreateProgram();
        glAttachShader(m_Program, vertex);
        glAttachShader(m_Program, fragment);
        glLinkProgram(m_Program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        GLint linked = 0;
        glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
        if (!linked)
        {
            m_Error = "the sampling program did not link";
            glDeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
        return true;
    }

    void Destroy()
    {
        if (m_Program != 0)
            glDeleteProgram(m_Program);
        m_Program = 0;
    }

    // The width × height pixels the driver decodes from data; empty (and GetError set) when the
    // driver refused the data or the framebuffer.
    std::vector<uint8_t> Sample(GLenum internalFormat, const void* data, size_t bytes, int width, int height)
    {
        std::vector<uint8_t> pixels;
        if (!Create())
            return pixels;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLuint textures[2] = {};
        glGenTextures(2, textures);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glCompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, static_cast<GLsizei>(bytes), data);
        const GLenum uploadError = glGetError();

        glBindTexture(GL_TEXTURE_2D, textures[1]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[1], 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (uploadError == GL_NO_ERROR && complete)
        {
            glBindTexture(GL_TEXTURE_2D, textures[0]);
            glBindVertexArray(0);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            glDisable(GL_BLEND);
            glDisable(GL_DEPTH_TEST);
            glDisable(GL_SCISSOR_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_STENCIL_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glUseProgram(m_Program);
            glUniform1i(glGetUniformLocation(m_Program, "u_Texture"), 0);
            glViewport(0, 0, width, height);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            glUseProgram(0);
        }
        else
            m_Error = uploadError != GL_NO_ERROR ? "the driver refused the compressed data" : "the framebuffer is not complete";
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(2, textures);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        return pixels;
    }

    const std::string& GetError() const { return m_Error; }

private:
    GLuint Compile(GLenum kind, const char* source)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint compiled = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled)
            return shader;
        char log[512] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        m_Error = log;
        glDeleteShader(shader);
        return 0;
    }

    GLuint m_Program = 0;
    std::string m_Error;
};
