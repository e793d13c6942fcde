/*
 * Gives OpenGL ES a place to draw without a window: a context on Mesa's surfaceless EGL platform
 * with a framebuffer object as the back buffer. Create opens and counts the shared display, makes
 * the context, then allocates the renderbuffers; a failure along the way goes through Fail, which
 * undoes the finished steps by Destroy and leaves the text in m_Error. Resize gives the same GL
 * objects new storage. The display count is shared between surfaces under a mutex, while GL calls
 * act on the calling thread's current context, which must be this surface's.
 */
#include "Platform/Display/DisplaySurface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "Runtime/Core/Mutex.h"

namespace
{
// Replacements for opening the display and for allowing a context; a null member leaves the real
// EGL path in use.
DisplaySurface::Hooks g_Hooks;

// EGL displays are process-wide: eglGetPlatformDisplayEXT hands every caller the same handle for
// the same platform, and eglTerminate ends it for all of them. So the surfaces share each display
// through a count and only the last one terminates it; otherwise destroying one surface would pull
// the display from under a second one still alive.
struct DisplayUse
{
    EGLDisplay display;
    int users;
};

Mutex& DisplayMutex()
{
    static Mutex mutex;
    return mutex;
}

std::vector<DisplayUse>& DisplayUses()
{
    static std::vector<DisplayUse> uses;
    return uses;
}

const char* EGLErrorName(EGLint code)
{
    switch (code)
    {
        case EGL_SUCCESS: return "EGL_SUCCESS";
        case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
        case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
        case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
        case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
        case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
        case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
        case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
        case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
        case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
        case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
        default: return "unknown EGL error";
    }
}

// eglGetError also clears the stored error, so this must run right after the failing call, before
// another EGL call on the thread, and once per failure.
std::string EGLFailure(const char* call)
{
    const EGLint code = eglGetError();
    char text[160];
    // The hexadecimal code keeps errors without a listed name identifiable, as in "eglInitialize
    // failed (EGL_NOT_INITIALIZED, 0x3001)".
    std::snprintf(text, sizeof(text), "%s failed (%s, 0x%04x)", call, EGLErrorName(code), static_cast<unsigned>(code));
    return text;
}

// Looks for a whole word in a space-separated list. A bare strstr would also accept a longer name:
// EGL_KHR_image is found inside EGL_KHR_image_base, but the next character there is '_', so the
// search goes on from one character later. A null list counts as empty.
bool HasExtension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at != nullptr; at = std::strstr(at + 1, name))
    {
        const bool startsWord = at == list || at[-1] == ' ';
        const bool endsWord = at[length] == '\0' || at[length] == ' ';
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

std::string GLString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Looks up Mesa's surfaceless display. The text explains what is missing when it fails.
EGLDisplay OpenSurfacelessDisplay(std::string& failure)
{
    if (g_Hooks.getDisplay != nullptr)
    {
        EGLDisplay display = static_cast<EGLDisplay>(g_Hooks.getDisplay());
        if (display == EGL_NO_DISPLAY)
            failure = "the EGL surfaceless platform refused to give a display";
        return display;
    }
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (clientExtensions == nullptr)
    {
        failure = "no EGL implementation answers (install libegl-mesa0)";
        return EGL_NO_DISPLAY;
    }
    if (!HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        failure = "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless missing; install libegl-mesa0)";
        return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
    {
        failure = "EGL has no eglGetPlatformDisplayEXT entry point";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        failure = EGLFailure("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA)");
    return display;
}

// Initializes the display on its first user; later users only count.
bool AcquireDisplay(EGLDisplay display, std::string& failure)
{
    // The lock stays held through eglInitialize, so a second thread cannot find the display
    // counted before it is initialized. If that call fails no entry is added, and the caller must
    // not call ReleaseDisplay.
    Mutex::AutoLock lock(DisplayMutex());
    for (DisplayUse& use : DisplayUses())
    {
        if (use.display == display)
        {
            ++use.users;
            return true;
        }
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (eglInitialize(display, &major, &minor) != EGL_TRUE)
    {
        failure = EGLFailure("eglInitialize");
        return false;
    }
    DisplayUses().push_back({display, 1});
    return true;
}

#if defined(__SANITIZE_ADDRESS__)
// The OpenGL driver keeps process-wide blocks to the end of the process (its JIT code heap), held
// by its own globals. eglTerminate unloads it, and the sanitizer's leak check at exit then finds
// those blocks held by nothing and without a module to name them by. Under the sanitizer the
// driver libraries (the loaded ".../dri/..." objects) stay mapped instead, so that their globals
// still hold their blocks.
void KeepDriverLibrariesLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) -> int {
            // RTLD_NOLOAD loads nothing new and RTLD_NODELETE marks the library already mapped as
            // permanent, so the returned handle is not needed. Returning 0 lets the iteration go
            // on to the next object.
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "/dri/") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
#endif

// Counterpart of a successful AcquireDisplay. With two surfaces the count goes 2, 1, 0, and
// eglTerminate runs only at 0; a display not in the list is left alone.
void ReleaseDisplay(EGLDisplay display)
{
    Mutex::AutoLock lock(DisplayMutex());
    std::vector<DisplayUse>& uses = DisplayUses();
    for (size_t i = 0; i < uses.size(); ++i)
    {
        if (uses[i].display != display)
            continue;
        if (--uses[i].users == 0)
        {
#if defined(__SANITIZE_ADDRESS__)
            KeepDriverLibrariesLoaded();
#endif
            eglTerminate(display);
            uses.erase(uses.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}
} // namespace

void DisplaySurface::SetHooks(const Hooks& hooks)
{
    g_Hooks = hooks;
}

void DisplaySurface::ResetHooks()
{
    g_Hooks = Hooks();
}

DisplaySurface::DisplaySurface() = default;

DisplaySurface::~DisplaySurface()
{
    Destroy();
}

// Destroy resets the surface but not m_Error. Callers build the text, including EGLFailure's error
// code, before this runs, so the EGL calls of the cleanup cannot replace that code.
bool DisplaySurface::Fail(const std::string& text)
{
    Destroy();
    m_Error = "Display: " + text + ".";
    return false;
}

bool DisplaySurface::Create(const Options& options)
{
    // Returns directly instead of through Fail, which would destroy the existing surface.
    if (IsCreated())
    {
        m_Error = "Display: the surface is already created.";
        return false;
    }
    m_Error.clear();
    if (options.glesMajorVersion != 2 && options.glesMajorVersion != 3)
        return Fail("OpenGL ES " + std::to_string(options.glesMajorVersion) + " is not offered (ask for 2 or 3)");
    if (options.width <= 0 || options.height <= 0)
        return Fail("the back buffer size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                    " is not positive");

    std::string failure;
    EGLDisplay display = OpenSurfacelessDisplay(failure);
    if (display == EGL_NO_DISPLAY)
        return Fail("no EGL display: " + failure);
    if (!AcquireDisplay(display, failure))
        return Fail("no EGL display: " + failure);
    // Recorded as soon as the display is counted: from here on a failure must give the share back,
    // and Destroy does so only when m_HoldsDisplay is set.
    m_Display = display;
    m_HoldsDisplay = true;

    // Drawing with no EGL surface at all needs this extension; without it nothing can be current.
    if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        return Fail("no EGL context: the display cannot make a context current without a surface "
                    "(EGL_KHR_surfaceless_context missing)");
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE)
        return Fail("no EGL context: " + EGLFailure("eglBindAPI(EGL_OPENGL_ES_API)"));

    // A request for ES 3 falls back to ES 2, while a request for ES 2 makes one attempt. The ES 3
    // failure is kept apart so that the final message can name both causes; m_GLESMajorVersion
    // tells which version was obtained.
    std::string es3Failure;
    bool created = false;
    if (options.glesMajorVersion == 3)
        created = CreateContext(3, es3Failure);
    if (!created)
    {
        if (!CreateContext(2, failure))
        {
            if (!es3Failure.empty())
                failure = "OpenGL ES 3: " + es3Failure + "; OpenGL ES 2: " + failure;
            return Fail("no EGL context: " + failure);
        }
    }

    // The GL queries and object creation below need a current context. It stays current when
    // Create returns true.
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(m_Context)) != EGL_TRUE)
        return Fail("no EGL context: " + EGLFailure("eglMakeCurrent"));

    m_Version = GLString(GL_VERSION);
    m_Renderer = GLString(GL_RENDERER);
    m_Vendor = GLString(GL_VENDOR);

    if (m_GLESMajorVersion == 2)
    {
        // ES 2 has neither RGBA8 nor packed depth/stencil renderbuffers in its core.
        const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        for (const char* needed : {"GL_OES_rgb8_rgba8", "GL_OES_packed_depth_stencil"})
        {
            if (!HasExtension(extensions, needed))
                return Fail(std::string("no back buffer: OpenGL ES 2 lacks ") + needed);
        }
    }

    glGenFramebuffers(1, &m_Framebuffer);
    glGenRenderbuffers(1, &m_ColorBuffer);
    glGenRenderbuffers(1, &m_DepthStencilBuffer);
    if (!AllocateBackBuffer(options.width, options.height, failure))
        return Fail("no back buffer: " + failure);
    BindBackBuffer();
    return true;
}

// The members are written only after every step has succeeded, so a refused ES 3 attempt leaves
// nothing to undo before ES 2 is tried.
bool DisplaySurface::CreateContext(int glesMajorVersion, std::string& failure)
{
    EGLDisplay display = static_cast<EGLDisplay>(m_Display);
    if (g_Hooks.allowContext != nullptr && !g_Hooks.allowContext(glesMajorVersion))
    {
        failure = "the driver refused the context";
        return false;
    }
    const EGLint renderable = glesMajorVersion == 3 ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_ES2_BIT;
    // The back buffer is our own framebuffer object, so the config's own buffers do not matter;
    // only what it can render counts.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // EGL_SURFACE_TYPE defaults to window support when left out, which a surfaceless display may
    // not offer, so the list sets it to EGL_DONT_CARE. The call also succeeds when nothing
    // matches, which is why count is checked separately.
    if (eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE)
    {
        failure = EGLFailure("eglChooseConfig");
        return false;
    }
    if (count < 1)
    {
        failure = "no EGL config renders OpenGL ES " + std::to_string(glesMajorVersion);
        return false;
    }
    // ES 3 is asked with the major-version attribute (EGL 1.5 / EGL_KHR_create_context); ES 2
    // with the older client-version one, which every EGL knows.
    const EGLint es3Attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    const EGLint es2Attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, config, EGL_NO_CONTEXT, glesMajorVersion == 3 ? es3Attributes : es2Attributes);
    if (context == EGL_NO_CONTEXT)
    {
        failure = EGLFailure("eglCreateContext");
        return false;
    }
    m_Config = config;
    m_Context = context;
    m_GLESMajorVersion = glesMajorVersion;
    return true;
}

// Gives both renderbuffers storage of the new size and attaches them. It needs the surface's
// context current and the three GL names made. m_Width and m_Height change only at the end, so
// after a failure they still hold the former size. On success m_Framebuffer stays bound.
bool DisplaySurface::AllocateBackBuffer(int width, int height, std::string& failure)
{
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    // The limit itself is allowed: with 8192, a width of 8192 passes and 8193 is refused before
    // any storage is touched.
    if (width <= 0 || height <= 0 || width > limit || height > limit)
    {
        failure = "the size " + std::to_string(width) + "x" + std::to_string(height) +
                  " is outside 1.." + std::to_string(limit);
        return false;
    }
    // glGetError reports one recorded error per call, so the loop clears leftovers from earlier GL
    // work; otherwise the check after the allocation would blame them on the storage.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // GL_RGBA8 and GL_DEPTH24_STENCIL8 share their values with the ES 2 extension names.
    glBindRenderbuffer(GL_RENDERBUFFER, m_ColorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_DepthStencilBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum storageError = glGetError();
    if (storageError != GL_NO_ERROR)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "renderbuffer storage failed (GL error 0x%04x)", storageError);
        failure = text;
        return false;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ColorBuffer);
    // ES 2 has no GL_DEPTH_STENCIL_ATTACHMENT: the packed buffer goes on both points.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencilBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_DepthStencilBuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "the framebuffer is incomplete (status 0x%04x)", status);
        failure = text;
        return false;
    }
    m_Width = width;
    m_Height = height;
    return true;
}

bool DisplaySurface::Resize(int width, int height)
{
    if (!IsCreated())
    {
        m_Error = "Display: Resize before Create.";
        return false;
    }
    if (!MakeCurrent())
        return false;
    // An equal size returns before any storage call, so the drawn contents stay; a real resize
    // leaves the new storage undefined until it is drawn.
    if (width == m_Width && height == m_Height)
        return true;
    const int oldWidth = m_Width;
    const int oldHeight = m_Height;
    std::string failure;
    if (!AllocateBackBuffer(width, height, failure))
    {
        m_Error = "Display: cannot resize the back buffer: " + failure + ".";
        // Put the old storage back so the surface stays usable at its former size.
        std::string ignored;
        // The result is ignored: m_Error already tells why the resize failed, and false is
        // returned even when the old size is restored. Only the size comes back, not the former
        // picture.
        if (oldWidth > 0 && oldHeight > 0)
            AllocateBackBuffer(oldWidth, oldHeight, ignored);
        return false;
    }
    BindBackBuffer();
    return true;
}

void DisplaySurface::BindBackBuffer()
{
    if (!IsCreated())
        return;
    // Acts on whichever context is current, as this method does not call MakeCurrent. The viewport
    // is set along with the binding because it is context state that drawing to another target may
    // have changed.
    glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    glViewport(0, 0, m_Width, m_Height);
}

bool DisplaySurface::MakeCurrent()
{
    if (!IsCreated())
    {
        m_Error = "Display: MakeCurrent before Create.";
        return false;
    }
    EGLContext context = static_cast<EGLContext>(m_Context);
    if (eglGetCurrentContext() == context)
        return true;
    if (eglMakeCurrent(static_cast<EGLDisplay>(m_Display), EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE)
    {
        m_Error = "Display: " + EGLFailure("eglMakeCurrent") + ".";
        return false;
    }
    return true;
}

// Undoes whatever part of Create was done, so it serves both the destructor and Fail, and a second
// call finds nothing to release. The order matters: GL objects go first, then the context, then
// the display share, because each needs the next one alive.
void DisplaySurface::Destroy()
{
    EGLDisplay display = static_cast<EGLDisplay>(m_Display);
    if (m_Context != nullptr)
    {
        EGLContext context = static_cast<EGLContext>(m_Context);
        // GL objects can only be deleted with their context current. Another surface's context
        // that was current before is made current again afterwards.
        EGLContext previous = eglGetCurrentContext();
        EGLDisplay previousDisplay = eglGetCurrentDisplay();
        // If the context cannot be made current the deletes are skipped; the objects then go with
        // the context, which was created sharing with no other.
        if (previous == context ||
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE)
        {
            if (m_Framebuffer != 0)
                glDeleteFramebuffers(1, &m_Framebuffer);
            if (m_ColorBuffer != 0)
                glDeleteRenderbuffers(1, &m_ColorBuffer);
            if (m_DepthStencilBuffer != 0)
                glDeleteRenderbuffers(1, &m_DepthStencilBuffer);
        }
        // The earlier context may belong to another display, so its own is passed. Otherwise
        // nothing is left current, as EGL puts off destroying a context while it is current.
        if (previous != context && previous != EGL_NO_CONTEXT)
            eglMakeCurrent(previousDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
        else
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
    }
    if (m_HoldsDisplay)
        ReleaseDisplay(display);
    m_Display = nullptr;
    m_Config = nullptr;
    m_Context = nullptr;
    m_HoldsDisplay = false;
    m_Framebuffer = 0;
    m_ColorBuffer = 0;
    m_DepthStencilBuffer = 0;
    m_Width = 0;
    m_Height = 0;
    m_GLESMajorVersion = 0;
    m_Version.clear();
    m_Renderer.clear();
    m_Vendor.clear();
}

void* DisplaySurface::GetProcAddress(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // EGL may return a non-null pointer even for a function the context does not support, so
    // callers need a version or extension check as well.
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}
