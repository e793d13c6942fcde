#pragma once
// GLESFunctions: the table of OpenGL ES core functions through which the device code makes its GL
// calls, and the seam that lets a test or benchmark see them.
//
// Device code calls g_GL.Enable(GL_BLEND) where it would call glEnable(GL_BLEND). The table starts
// out (static initialisation) holding the GL library's own functions, so there is no load step
// and no cost beyond one indirect call. Optional and extension entry points are not here: they
// are looked up at run time into GLESEntryPoints (GLESEntryPoints.h).
//
// Counting: GLESCallCounter swaps every entry for a thunk that adds one to a counter and forwards
// to the function that was in place, and restores the table when stopped or destroyed. Counters
// nest: while an inner one counts, every call counts on it and on each outer one. Main thread
// only, like the device.
//
//     GLESCallCounter counter;            // counting from here
//     device.SetBlendState(state, 0.0f);
//     EXPECT_EQ(counter.GetCount(), 0u);  // cached: no GL call
//
// GL calls made directly (glEnable without g_GL) are not counted, and neither are calls through the
// optional entries of GLESEntryPoints (queries, mapping, program binaries, uniform blocks): the
// device's per-draw state work all goes through g_GL. Device code makes no direct core GL call.

#include <GLES3/gl3.h>

#include <cstdint>

#include "Runtime/GraphicsDevice/GLES/GLESFunctionList.h"

struct GLESFunctions
{
#define ORVEL_GLES_DECLARE_ENTRY(name) decltype(&::gl##name) name;
    ORVEL_GLES_CORE_FUNCTIONS(ORVEL_GLES_DECLARE_ENTRY)
#undef ORVEL_GLES_DECLARE_ENTRY
};

// The table the device calls through.
extern GLESFunctions g_GL;

// The GL library's own functions (what g_GL holds at start).
const GLESFunctions& GetRealGLESFunctions();

class GLESCallCounter
{
public:
    // Starts counting at once unless start is false.
    explicit GLESCallCounter(bool start = true);
    ~GLESCallCounter();
    GLESCallCounter(const GLESCallCounter&) = delete;
    GLESCallCounter& operator=(const GLESCallCounter&) = delete;

    // Installs the counting thunks (no effect when already counting).
    void Start();
    // Puts back the table that was in place at Start (no effect when not counting). Counters must
    // be stopped in the reverse order of their start.
    void Stop();
    bool IsCounting() const { return m_Counting; }

    // GL calls made through g_GL while this counter counted (its own and nested counters' calls).
    uint64_t GetCount() const { return m_Count; }
    void Reset() { m_Count = 0; }

private:
    friend struct GLESCounterAccess;

    GLESFunctions m_Previous{};
    GLESCallCounter* m_Outer = nullptr;
    uint64_t m_Count = 0;
    bool m_Counting = false;
};
