#pragma once
// The GL context of the graphics tests: one headless DisplaySurface per ES version for the whole
// test process, made on first use and kept to the end (making an EGL context costs more than most
// tests). Tests that need GL derive their fixture from GfxGLTest (ES 3) or GfxGLES2Test (ES 2),
// whose SetUp makes that version's context current, binds its back buffer and clears any GL error
// an earlier test left; a test process that
// cannot make a context fails those tests with the display layer's error, it never skips them.
// Tests that need no GL (text generation, descriptor mapping, statistics) use plain TEST.
//
// The ES 2 surface asks EGL for an ES 2 context; Mesa hands out a newer compatible one, so the
// ES 2.0 device keeps to ES 2.0 behaviour by itself (DisplaySurface::GetGLESMajorVersion is 2).

#include <gtest/gtest.h>

#include "Platform/Display/DisplaySurface.h"

#include <GLES3/gl3.h>

#include <string>

namespace gfxtest
{
// The process's surface for that ES major version (2 or 3), made current; null with error set when
// it cannot be made (the error is kept, so later tests fail fast with the same text).
inline DisplaySurface* AcquireSurface(int glesMajorVersion, std::string* error)
{
    struct Slot
    {
        DisplaySurface* surface = nullptr;
        std::string error;
        bool tried = false;
    };
    static Slot slots[2];
    Slot& slot = slots[glesMajorVersion == 2 ? 0 : 1];
    if (!slot.tried)
    {
        slot.tried = true;
        // Kept to process exit on purpose: tearing EGL down from a static destructor races the
        // driver's own exit handlers.
        DisplaySurface* surface = new DisplaySurface();
        DisplaySurface::Options options;
        options.glesMajorVersion = glesMajorVersion;
        options.width = 64;
        options.height = 64;
        if (surface->Create(options) && surface->GetGLESMajorVersion() == glesMajorVersion)
            slot.surface = surface;
        else
        {
            slot.error = surface->IsCreated() ? "an ES 2 context was asked for and another version granted" : surface->GetError();
            delete surface;
        }
    }
    if (slot.surface != nullptr && !slot.surface->MakeCurrent())
    {
        if (error != nullptr)
            *error = "the test context could not be made current";
        return nullptr;
    }
    if (slot.surface == nullptr && error != nullptr)
        *error = slot.error;
    return slot.surface;
}
} // namespace gfxtest

template <int GLESMajorVersion>
class GfxContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        m_Surface = gfxtest::AcquireSurface(GLESMajorVersion, &error);
        ASSERT_NE(m_Surface, nullptr) << "no OpenGL ES " << GLESMajorVersion << " context: " << error;
        m_Surface->BindBackBuffer();
        // Start clean: an error left by an earlier test of the process is not this test's.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i)
        {
        }
    }

    DisplaySurface& Surface() { return *m_Surface; }

    DisplaySurface* m_Surface = nullptr;
};

using GfxGLTest = GfxContextTest<3>;
using GfxGLES2Test = GfxContextTest<2>;
