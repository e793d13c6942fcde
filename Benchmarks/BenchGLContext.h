#pragma once
// The benchmark program's GL set-ups each have a display surface with its own context (not shared),
// while the ES devices keep some GL names process-wide, as a player has one context: the
// fixed-function programs and the transform-feedback programs. A row that made another set-up's
// context current would draw with names of the other context (a program that does not exist there,
// or a different object under the same name). MakeBenchSurfaceCurrent makes the surface's context
// current and, whenever the current context changes (or changed since its last call, as a surface's
// creation makes its own context current), drops those names without deleting them (they belong
// to the other context); the devices make their programs again on first use.

#include <EGL/egl.h>

#include "Platform/Display/DisplaySurface.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GLES/GpuSkinningGLES30.h"

inline bool MakeBenchSurfaceCurrent(DisplaySurface& surface)
{
    static EGLContext s_Last = EGL_NO_CONTEXT;
    const EGLContext before = eglGetCurrentContext();
    const bool made = surface.MakeCurrent();
    const EGLContext now = eglGetCurrentContext();
    if (before != now || now != s_Last)
    {
        GfxDeviceGLES::GetFixedFunctionCache(false).ForgetAll();
        GfxDeviceGLES::GetFixedFunctionCache(true).ForgetAll();
        ForgetTransformFeedbackPrograms();
        s_Last = now;
    }
    return made;
}
