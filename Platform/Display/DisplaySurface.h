#pragma once
// DisplaySurface: the drawing surface the engine renders into. This headless form opens EGL on
// Mesa's surfaceless platform, so it needs no window system and no display server: it creates an
// OpenGL ES context, makes it current with no EGL surface at all, and owns the back buffer as a
// framebuffer object (an RGBA8 colour renderbuffer plus a packed depth24/stencil8 one). The
// engine binds that framebuffer where it would bind a window's default framebuffer, and reads
// frames back from it with glReadPixels. A windowed form comes later, beside this one.
//
// Every failure (no EGL library entry points, no surfaceless platform, no matching config, no
// context, an incomplete framebuffer, a bad size) makes Create or Resize return false with a
// clear text in GetError(); nothing aborts and nothing is left half made.
//
//     DisplaySurface surface;
//     DisplaySurface::Options options;   // ES 3 with a fall-back to ES 2, 640x480
//     if (!surface.Create(options)) ORVEL_ERROR("%s", surface.GetError().c_str());
//     surface.BindBackBuffer();          // draw ...
//
// EGL and GL types stay out of this header; handles are kept as opaque pointers.

#include <string>

class DisplaySurface
{
public:
    struct Options
    {
        // 3 asks for OpenGL ES 3 and falls back to ES 2 when that is refused; 2 asks for ES 2 only.
        int glesMajorVersion = 3;
        int width = 640;
        int height = 480;
    };

    // Test seams. getDisplay stands in for the surfaceless display lookup (returning an EGL
    // display, or null to play a refused platform); allowContext is asked before a context of a
    // major version is requested (false plays a driver that refuses that version). Null members
    // use the real path. The hooks are process-wide; tests set them and reset them.
    struct Hooks
    {
        void* (*getDisplay)() = nullptr;
        bool (*allowContext)(int glesMajorVersion) = nullptr;
    };
    static void SetHooks(const Hooks& hooks);
    static void ResetHooks();

    DisplaySurface();
    // Destroys the framebuffer, the context and, with the last surface, the EGL display.
    ~DisplaySurface();
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    // Creates the context, makes it current on the calling thread with no surface, and makes the
    // back buffer of the given size. False, with GetError() set and nothing kept, on any failure
    // or when the surface is already created.
    bool Create(const Options& options);
    // Releases everything Create made. Safe to call more than once.
    void Destroy();
    bool IsCreated() const { return m_Context != nullptr; }

    // Makes this surface's context current on the calling thread (after another surface's was).
    bool MakeCurrent();
    // Gives the back buffer a new size; its contents are undefined afterwards. False, keeping the
    // old size, for a size that is not positive or exceeds the driver's renderbuffer limit.
    bool Resize(int width, int height);
    // Binds the back buffer as the draw and read target and sets the viewport to its size.
    void BindBackBuffer();

    // An entry point of GL or EGL by name (extensions included), or null.
    static void* GetProcAddress(const char* name);

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // The ES API level granted (3, or 2 when asked or fallen back to), 0 before Create. EGL may
    // hand out a newer compatible context for an ES 2 request (Mesa gives 3.2), so the renderer
    // keeps to this level rather than to the version string.
    int GetGLESMajorVersion() const { return m_GLESMajorVersion; }
    unsigned GetBackBufferFramebuffer() const { return m_Framebuffer; }
    const std::string& GetVersionString() const { return m_Version; }
    const std::string& GetRendererString() const { return m_Renderer; }
    const std::string& GetVendorString() const { return m_Vendor; }
    const std::string& GetError() const { return m_Error; }

private:
    bool Fail(const std::string& text);
    bool CreateContext(int glesMajorVersion, std::string& failure);
    bool AllocateBackBuffer(int width, int height, std::string& failure);

    void* m_Display = nullptr;
    void* m_Config = nullptr;
    void* m_Context = nullptr;
    bool m_HoldsDisplay = false;
    unsigned m_Framebuffer = 0;
    unsigned m_ColorBuffer = 0;
    unsigned m_DepthStencilBuffer = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_GLESMajorVersion = 0;
    std::string m_Version;
    std::string m_Renderer;
    std::string m_Vendor;
    std::string m_Error;
};
