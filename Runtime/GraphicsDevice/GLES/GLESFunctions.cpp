#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"

// The thunks' way to the counters.
struct GLESCounterAccess
{
    static void Count();
};

namespace
{
const GLESFunctions kRealFunctions = {
#define ORVEL_GLES_REAL_ENTRY(name) &::gl##name,
    ORVEL_GLES_CORE_FUNCTIONS(ORVEL_GLES_REAL_ENTRY)
#undef ORVEL_GLES_REAL_ENTRY
};

// The innermost counting counter; its thunks count on it and on every outer one.
GLESCallCounter* s_Innermost = nullptr;
// Where the thunks forward to: the table that was in place when counting started.
GLESFunctions s_Forward{};

template <class Function>
struct CountingThunk;

template <class Result, class... Args>
struct CountingThunk<Result(GL_APIENTRY*)(Args...)>
{
    template <Result(GL_APIENTRY* GLESFunctions::*Member)(Args...)>
    static Result GL_APIENTRY Call(Args... args)
    {
        GLESCounterAccess::Count();
        return (s_Forward.*Member)(args...);
    }
};
} // namespace

GLESFunctions g_GL = kRealFunctions;

const GLESFunctions& GetRealGLESFunctions()
{
    return kRealFunctions;
}

GLESCallCounter::GLESCallCounter(bool start)
{
    if (start)
        Start();
}

GLESCallCounter::~GLESCallCounter()
{
    Stop();
}

void GLESCallCounter::Start()
{
    if (m_Counting)
        return;
    m_Previous = g_GL;
    m_Outer = s_Innermost;
    s_Innermost = this;
    m_Counting = true;
    if (m_Outer == nullptr)
    {
        // The outermost counter installs the thunks; inner ones only join the chain, so each call
        // is counted once per active counter rather than once per nesting level of thunks.
        s_Forward = g_GL;
#define ORVEL_GLES_COUNTING_ENTRY(name) g_GL.name = &CountingThunk<decltype(GLESFunctions::name)>::template Call<&GLESFunctions::name>;
        ORVEL_GLES_CORE_FUNCTIONS(ORVEL_GLES_COUNTING_ENTRY)
#undef ORVEL_GLES_COUNTING_ENTRY
    }
}

void GLESCallCounter::Stop()
{
    if (!m_Counting)
        return;
    m_Counting = false;
    if (s_Innermost == this)
        s_Innermost = m_Outer;
    if (m_Outer == nullptr)
        g_GL = m_Previous;
    m_Outer = nullptr;
}

void GLESCounterAccess::Count()
{
    for (GLESCallCounter* counter = s_Innermost; counter != nullptr; counter = counter->m_Outer)
        ++counter->m_Count;
}
