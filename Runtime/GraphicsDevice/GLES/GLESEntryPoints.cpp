/*
 * Finds the optional GL ES functions and stores them in one of two static tables, one for ES 2.0
 * and one for ES 3.0, with a pointer to the table in use. Each load empties its table, runs a
 * shared step, adds the entries of its own kind and makes the table current. Lookups by name go
 * through LookupGLProc, so an override must be set before a load to affect it; entries already
 * stored do not change. The tables, the pointer and the override are plain statics without a lock.
 */
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"

#include "Platform/Display/DisplaySurface.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace
{
GLESEntryPoints s_GLES2EntryPoints;
GLESEntryPoints s_GLES3EntryPoints;
// Points at one of the two static tables above, so it owns nothing.
GLESEntryPoints* s_Current = nullptr;
// All members are null through their default initialisers. It gives GLESEntries something to refer
// to before the first load.
const GLESEntryPoints kNoEntryPoints;

GLProcLookupFunction s_LookupOverride = nullptr;

void* ProcessSymbols()
{
    static std::once_flag s_Once;
    static void* s_Handle = nullptr;
    // The handle is opened once and never closed. If dlopen fails, the null result stays for good,
    // and LookupGLProc then relies on EGL alone.
    std::call_once(s_Once, [] { s_Handle = dlopen(nullptr, RTLD_LOCAL | RTLD_LAZY); });
    return s_Handle;
}

template <class Pointer>
void Resolve(Pointer& entry, const char* name)
{
    // The cast takes its type from the table member, so the compiler cannot notice a name that
    // belongs to a function with another signature. Name and member must be matched by hand.
    entry = reinterpret_cast<Pointer>(LookupGLProc(name));
}

template <class Pointer>
void ResolveWithSuffixes(Pointer& entry, const char* name)
{
    entry = reinterpret_cast<Pointer>(LookupGLProcWithSuffixes(name));
}

// Step one of both tables: markers, the QCOM alpha test, timer queries and debug output.
void LoadCommonEntryPoints(GLESEntryPoints& table)
{
    Resolve(table.glPushGroupMarker, "glPushGroupMarkerEXT");
    Resolve(table.glPopGroupMarker, "glPopGroupMarkerEXT");
    Resolve(table.glAlphaFunc, "glAlphaFuncQCOM");
    Resolve(table.glQueryCounter, "glQueryCounterEXT");
    // The NV name is tried only when the EXT one gave nothing, and it fills the same slot, so
    // callers need not know which was found.
    if (table.glQueryCounter == nullptr)
        Resolve(table.glQueryCounter, "glQueryCounterNV");
    Resolve(table.glGetQueryObjectui64v, "glGetQueryObjectui64vEXT");
    if (table.glGetQueryObjectui64v == nullptr)
        Resolve(table.glGetQueryObjectui64v, "glGetQueryObjectui64vNV");
    Resolve(table.glDebugMessageControl, "glDebugMessageControlKHR");
    Resolve(table.glDebugMessageCallback, "glDebugMessageCallbackKHR");
    // The unsuffixed names are tried only when both KHR names are missing, so the pair never mixes
    // the two forms. If just one KHR name resolves, the other entry stays null.
    if (table.glDebugMessageControl == nullptr && table.glDebugMessageCallback == nullptr)
    {
        Resolve(table.glDebugMessageControl, "glDebugMessageControl");
        Resolve(table.glDebugMessageCallback, "glDebugMessageCallback");
    }
}
} // namespace

// LoadGLES2EntryPoints sets or clears these five; LoadGLES3EntryPoints leaves them as they are.
PFNGLDISCARDFRAMEBUFFEREXTPROC g_glDiscardFramebufferEXT = nullptr;
PFNGLMAPBUFFEROESPROC g_glMapBufferOES = nullptr;
PFNGLDRAWBUFFERSNVPROC g_glDrawBuffersNV = nullptr;
PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC g_glResolveMultisampleFramebufferAPPLE = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC g_glFramebufferTexture2DMultisample = nullptr;

GLESEntryPoints& GetGLES2EntryPoints() { return s_GLES2EntryPoints; }
GLESEntryPoints& GetGLES3EntryPoints() { return s_GLES3EntryPoints; }
GLESEntryPoints* GetCurrentGLESEntryPoints() { return s_Current; }
// The reference names the table that is current now. After a load of the other kind, a kept
// reference still shows the old table, so fetch it again for each use.
const GLESEntryPoints& GLESEntries() { return s_Current != nullptr ? *s_Current : kNoEntryPoints; }

GLProcLookupFunction SetGLProcLookupFunction(GLProcLookupFunction function)
{
    // The previous override is handed back so that a caller can put it back afterwards, which lets
    // replacements nest.
    GLProcLookupFunction previous = s_LookupOverride;
    s_LookupOverride = function;
    return previous;
}

void* LookupGLProc(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // An override replaces the whole lookup: when it answers null, neither dlsym nor EGL is asked.
    if (s_LookupOverride != nullptr)
        return s_LookupOverride(name);
    void* handle = ProcessSymbols();
    // Some platforms define RTLD_DEFAULT as a null handle, so a failed dlopen is kept away from
    // dlsym.
    void* proc = handle != nullptr ? dlsym(handle, name) : nullptr;
    // The GL dispatch library exports core functions only; extensions come through EGL.
    if (proc == nullptr)
        proc = DisplaySurface::GetProcAddress(name);
    return proc;
}

void* LookupGLProcWithSuffixes(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The first hit wins, so the plain name beats the suffixed ones. If only glMapBufferRangeEXT
    // exists, the plain, KHR and OES forms miss and the fourth try finds it.
    for (const char* suffix : {"", "KHR", "OES", "EXT", "NV"})
    {
        const std::string full = std::string(name) + suffix;
        if (void* proc = LookupGLProc(full.c_str()))
            return proc;
    }
    return nullptr;
}

void LoadGLES2EntryPoints()
{
    GLESEntryPoints& table = s_GLES2EntryPoints;
    // Assigning a fresh table drops what an earlier load found, while references from
    // GetGLES2EntryPoints stay valid because the object itself remains.
    table = GLESEntryPoints();
    LoadCommonEntryPoints(table);
    ResolveWithSuffixes(table.glGenQueries, "glGenQueries");
    ResolveWithSuffixes(table.glDeleteQueries, "glDeleteQueries");
    ResolveWithSuffixes(table.glBeginQuery, "glBeginQuery");
    ResolveWithSuffixes(table.glEndQuery, "glEndQuery");
    ResolveWithSuffixes(table.glGetQueryObjectuiv, "glGetQueryObjectuiv");
    ResolveWithSuffixes(table.glMapBufferRange, "glMapBufferRange");
    ResolveWithSuffixes(table.glFlushMappedBufferRange, "glFlushMappedBufferRange");
    ResolveWithSuffixes(table.glUnmapBuffer, "glUnmapBuffer");
    // These two are asked for under the OES name alone, without trying other suffixes.
    Resolve(table.glGetProgramBinary, "glGetProgramBinaryOES");
    Resolve(table.glProgramBinary, "glProgramBinaryOES");
    // ES 3.0 only.
    table.glGetActiveUniformBlockiv = nullptr;
    table.glGetActiveUniformBlockName = nullptr;
    table.glUniformBlockBinding = nullptr;
    table.glGetActiveUniformsiv = nullptr;
    table.glBindBufferBase = nullptr;
    s_Current = &table;

    // These names already carry their suffix, so the empty suffix matches first; forms such as
    // glMapBufferOESKHR are tried only after a miss.
    ResolveWithSuffixes(g_glDiscardFramebufferEXT, "glDiscardFramebufferEXT");
    ResolveWithSuffixes(g_glMapBufferOES, "glMapBufferOES");
    ResolveWithSuffixes(g_glDrawBuffersNV, "glDrawBuffersNV");
    // Filled by the multisample detection of the capability set-up.
    table.glRenderbufferStorageMultisample = nullptr;
    g_glResolveMultisampleFramebufferAPPLE = nullptr;
    g_glFramebufferTexture2DMultisample = nullptr;
}

void LoadGLES3EntryPoints()
{
    GLESEntryPoints& table = s_GLES3EntryPoints;
    table = GLESEntryPoints();
    LoadCommonEntryPoints(table);
    // Core in ES 3.0: straight from the GL library.
    table.glGenQueries = &::glGenQueries;
    // These addresses are bound by the linker and not looked up by name, so an override has no
    // influence on them. It still affects the shared entries loaded above.
    table.glDeleteQueries = &::glDeleteQueries;
    table.glBeginQuery = &::glBeginQuery;
    table.glEndQuery = &::glEndQuery;
    table.glGetQueryObjectuiv = &::glGetQueryObjectuiv;
    table.glGetProgramBinary = &::glGetProgramBinary;
    table.glProgramBinary = &::glProgramBinary;
    table.glGetActiveUniformBlockiv = &::glGetActiveUniformBlockiv;
    table.glGetActiveUniformBlockName = &::glGetActiveUniformBlockName;
    table.glUniformBlockBinding = &::glUniformBlockBinding;
    table.glGetActiveUniformsiv = &::glGetActiveUniformsiv;
    table.glBindBufferBase = &::glBindBufferBase;
    table.glMapBufferRange = &::glMapBufferRange;
    table.glFlushMappedBufferRange = &::glFlushMappedBufferRange;
    table.glUnmapBuffer = &::glUnmapBuffer;
    table.glRenderbufferStorageMultisample = &::glRenderbufferStorageMultisample;
    s_Current = &table;
}
