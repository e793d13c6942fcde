#pragma once
// A GLES device of either kind on the shared test context: made (with its capability routine) in
// SetUp, destroyed in TearDown, stored as the process's device meanwhile. The capability record is
// put back afterwards, so the device's view of the driver does not leak into other tests.

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES20.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GfxTestSupport.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

namespace devicetest
{
// The program-binary cache of a device made in a test lives in the test process's own temporary
// folder (the one the program-cache tests use too), never in the user's cache folder; the
// override stays in place for the rest of the process.
inline void UsePrivateProgramCache()
{
    SetProgramBinaryCacheFolderOverride(::testing::TempDir() + "OrvelShaderCache");
}
inline void ForgetPrivateProgramCache()
{
    ShutdownProgramBinaryCache();
}
} // namespace devicetest

template <int GLESMajorVersion>
class GLESDeviceTest : public GfxContextTest<GLESMajorVersion>
{
protected:
    void SetUp() override
    {
        GfxContextTest<GLESMajorVersion>::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        m_SavedCaps = gGraphicsCaps;
        devicetest::UsePrivateProgramCache();
        {
            CapturedReports quiet; // the creation lines and the extension list
            if (GLESMajorVersion == 3)
                m_Device = CreateGfxDeviceGLES30();
            else
                m_Device = CreateGfxDeviceGLES20();
        }
        DisplaySurface& surface = this->Surface();
        m_Device->SetBackBuffer(surface.GetBackBufferFramebuffer(), surface.GetWidth(), surface.GetHeight());
        SetGfxDevice(m_Device);
    }

    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error left behind";
        // No program of this test stays current once the caches delete their programs.
        glUseProgram(0);
        GfxDeviceGLES::GetFixedFunctionCache(GLESMajorVersion == 3).Clear();
        SetGfxDevice(nullptr);
        delete m_Device;
        m_Device = nullptr;
        gGraphicsCaps = m_SavedCaps;
        devicetest::ForgetPrivateProgramCache();
        this->Surface().BindBackBuffer();
    }

    GfxDeviceGLES& Device() { return *m_Device; }

    GfxDeviceGLES* m_Device = nullptr;
    GraphicsCaps m_SavedCaps;
};

using GLES30DeviceTest = GLESDeviceTest<3>;
using GLES20DeviceTest = GLESDeviceTest<2>;

namespace devicetest
{
inline GLint GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
} // namespace devicetest
