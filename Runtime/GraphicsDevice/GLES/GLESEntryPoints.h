#pragma once
// GLESEntryPoints: the optional OpenGL ES entry points, found at run time. The ES 2.0 device looks
// extension functions up under several names (plain, then KHR, OES, EXT, NV suffixes); the ES 3.0
// device takes the core functions. The rest of the device code calls through the current table
// and tests an entry for null first: an entry that resolved under no name stays null, and the
// capability set-up turns the matching capability off.
//
// Lookup: the process's own symbols (dlopen of the null path, once), then EGL's proc lookup
// (DisplaySurface::GetProcAddress) because the GL dispatch library exports no extension functions.
// EGL may answer a dispatch stub for a name the driver lacks, so an entry being non-null does not
// prove the extension: the capability set-up checks the extension strings before relying on one.

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

using GLProcLookupFunction = void* (*)(const char* name);

struct GLESEntryPoints
{
    // 1. debug markers
    PFNGLPUSHGROUPMARKEREXTPROC glPushGroupMarker = nullptr;
    PFNGLPOPGROUPMARKEREXTPROC glPopGroupMarker = nullptr;
    // 2. queries
    PFNGLGENQUERIESEXTPROC glGenQueries = nullptr;
    PFNGLDELETEQUERIESEXTPROC glDeleteQueries = nullptr;
    PFNGLBEGINQUERYEXTPROC glBeginQuery = nullptr;
    PFNGLENDQUERYEXTPROC glEndQuery = nullptr;
    PFNGLGETQUERYOBJECTUIVEXTPROC glGetQueryObjectuiv = nullptr;
    // 3. program binaries
    PFNGLGETPROGRAMBINARYOESPROC glGetProgramBinary = nullptr;
    PFNGLPROGRAMBINARYOESPROC glProgramBinary = nullptr;
    // 4. uniform blocks (ES 3.0 only; null on ES 2.0)
    PFNGLGETACTIVEUNIFORMBLOCKIVPROC glGetActiveUniformBlockiv = nullptr;
    PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC glGetActiveUniformBlockName = nullptr;
    PFNGLUNIFORMBLOCKBINDINGPROC glUniformBlockBinding = nullptr;
    PFNGLGETACTIVEUNIFORMSIVPROC glGetActiveUniformsiv = nullptr;
    PFNGLBINDBUFFERBASEPROC glBindBufferBase = nullptr;
    // 5. buffer mapping
    PFNGLMAPBUFFERRANGEEXTPROC glMapBufferRange = nullptr;
    PFNGLUNMAPBUFFEROESPROC glUnmapBuffer = nullptr;
    PFNGLFLUSHMAPPEDBUFFERRANGEEXTPROC glFlushMappedBufferRange = nullptr;
    // 6. multisampled renderbuffers (ES 2.0: filled by the multisample detection)
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC glRenderbufferStorageMultisample = nullptr;
    // 7. alpha test (QCOM)
    PFNGLALPHAFUNCQCOMPROC glAlphaFunc = nullptr;
    // 8. debug output
    PFNGLDEBUGMESSAGECONTROLKHRPROC glDebugMessageControl = nullptr;
    PFNGLDEBUGMESSAGECALLBACKKHRPROC glDebugMessageCallback = nullptr;
    // 9. timer queries
    PFNGLQUERYCOUNTEREXTPROC glQueryCounter = nullptr;
    PFNGLGETQUERYOBJECTUI64VEXTPROC glGetQueryObjectui64v = nullptr;
};

// The two tables and the current one (null until a Load... ran).
GLESEntryPoints& GetGLES2EntryPoints();
GLESEntryPoints& GetGLES3EntryPoints();
GLESEntryPoints* GetCurrentGLESEntryPoints();
// The current table, or an all-null table before any Load... ran (never null).
const GLESEntryPoints& GLESEntries();

// ES 2.0 extension entry points outside the table; the multisample ones are set by the
// capability set-up's multisample detection.
extern PFNGLDISCARDFRAMEBUFFEREXTPROC g_glDiscardFramebufferEXT;
extern PFNGLMAPBUFFEROESPROC g_glMapBufferOES;
extern PFNGLDRAWBUFFERSNVPROC g_glDrawBuffersNV;
extern PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC g_glResolveMultisampleFramebufferAPPLE;
extern PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC g_glFramebufferTexture2DMultisample;

// An entry point by name (see the lookup order above), or null.
void* LookupGLProc(const char* name);
// The first of name, nameKHR, nameOES, nameEXT, nameNV that resolves, or null.
void* LookupGLProcWithSuffixes(const char* name);
// Replaces the lookup (null restores the real one); returns the one in place (null for the real
// one). A test seam: it plays drivers that export only some names.
GLProcLookupFunction SetGLProcLookupFunction(GLProcLookupFunction function);

// Fill the table of that kind, in the order the device needs, and make it current. Run first by
// the capability set-up of the device of that kind, with its context current.
void LoadGLES2EntryPoints();
void LoadGLES3EntryPoints();
