#pragma once
// Shared pieces of the GLSL program tests: the capability record filled from the test context's
// real limits (and put back afterwards), and a fixture per ES version that does so.

#include <algorithm>

#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GfxTestSupport.h"

// Keeps a copy of the capability record and restores it on destruction; in between the fields
// the program code reads hold the current context's limits.
class GlslCapsScope
{
public:
    explicit GlslCapsScope(int glesMajorVersion) : m_Saved(gGraphicsCaps)
    {
        GraphicsCaps& caps = gGraphicsCaps;
        GLint value = 0;
        g_GL.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &value);
        caps.maxVertexAttributes = glesMajorVersion == 3 ? std::min(value, 11) : value;
        g_GL.GetIntegerv(GL_MAX_VARYING_VECTORS, &value);
        caps.maxVaryingVectors = value;
        g_GL.GetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &value);
        caps.maxVertexTextureUnits = value;
        g_GL.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
        caps.maxTextureUnits = std::clamp(value, 1, 16);
        caps.glsl300Shaders = glesMajorVersion == 3;
        caps.highpFragmentDefault = glesMajorVersion == 3;
        if (glesMajorVersion == 3)
            LoadGLES3EntryPoints();
        else
            LoadGLES2EntryPoints();
    }
    ~GlslCapsScope() { gGraphicsCaps = m_Saved; }
    GlslCapsScope(const GlslCapsScope&) = delete;
    GlslCapsScope& operator=(const GlslCapsScope&) = delete;

private:
    GraphicsCaps m_Saved;
};

template <int GLESMajorVersion>
class GlslContextTest : public GfxContextTest<GLESMajorVersion>
{
protected:
    void SetUp() override
    {
        GfxContextTest<GLESMajorVersion>::SetUp();
        if (this->m_Surface != nullptr)
            m_Caps = new GlslCapsScope(GLESMajorVersion);
    }
    void TearDown() override
    {
        delete m_Caps;
        m_Caps = nullptr;
        g_GL.UseProgram(0);
    }

    GlslCapsScope* m_Caps = nullptr;
};
using GlslGLTest = GlslContextTest<3>;
using GlslGLES2Test = GlslContextTest<2>;
