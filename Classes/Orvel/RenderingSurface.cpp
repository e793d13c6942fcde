/*
 * Builds, presents and tears down the GL objects behind a display: the layer's system framebuffer,
 * an optional offscreen texture, an optional multisample framebuffer and a depth buffer for
 * whichever of them the engine draws into. They are created in that order, and the engine's names
 * are picked last. Presenting runs the other way: samples are resolved into the texture or the
 * system buffer, the texture is drawn over the system buffer, and contents no longer needed are
 * discarded. The copy program behind that draw also serves overlays and a kept picture. It, the
 * capability flags and the tracked current context are shared by the surfaces.
 */
#include "Classes/Orvel/RenderingSurface.h"

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstring>

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Player/PlayerSettings.h"

// The do-while makes the macro one statement, so it works as the unbraced body of an if; the file
// and line printed are those of the place of use.
#define GLES_CHK(call)                          \
    do                                          \
    {                                           \
        call;                                   \
        CheckGLESError(__FILE__, __LINE__);     \
    } while (0)

namespace
{
GLESCapabilityFlags s_Caps;
// The context last set through SetCurrentContext. ContextGuard compares against it and skips the
// switch when they match, so a bare MakeCurrent elsewhere must put this one back, as CreateContext
// does.
DisplaySurface* s_CurrentContext = nullptr;

int ContextAPI(const RenderingSurface& surface)
{
    return surface.context != nullptr ? surface.context->GetGLESMajorVersion() : 0;
}

bool HasExtension(const char* name)
{
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr)
        return false;
    // Matches whole words only: a name that is a prefix of a longer extension fails the test for a
    // space or the end after it, and the search moves on by one character. at[-1] is read only
    // past the start of the string.
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name))
        if ((at == extensions || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// Discards attachments of the bound framebuffer of the target: the core call for API 3, the
// discard extension's otherwise, nothing when neither exists.
void DiscardAttachments(int api, GLenum target, int count, const GLenum* attachments)
{
    if (api >= 3)
    {
        GLES_CHK(glInvalidateFramebuffer(target, count, attachments));
        return;
    }
    static auto discard = reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(DisplaySurface::GetProcAddress("glDiscardFramebufferEXT"));
    if (discard != nullptr)
        GLES_CHK(discard(target == GL_READ_FRAMEBUFFER ? GL_FRAMEBUFFER : target, count, attachments));
}

// Allocates for the renderbuffer bound at the time, so the caller binds first.
void MultisampleStorage(int api, int samples, GLenum format, unsigned width, unsigned height)
{
    if (api >= 3)
    {
        GLES_CHK(glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, static_cast<GLsizei>(width),
                                                  static_cast<GLsizei>(height)));
        return;
    }
    static auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>(
        DisplaySurface::GetProcAddress("glRenderbufferStorageMultisampleAPPLE"));
    if (storage != nullptr)
        GLES_CHK(storage(GL_RENDERBUFFER, samples, format, static_cast<GLsizei>(width), static_cast<GLsizei>(height)));
}

// The copy of the offscreen target to the system buffer: one textured triangle pair over the
// whole system buffer, linear filtering, no depth test (the engine's own copy is what draws the
// lower-resolution target on the device; this is its shell-side form, for both APIs).
struct CopyProgram
{
    DisplaySurface* context = nullptr;
    GLuint program = 0;
    GLint textureLocation = -1;
    GLint flipLocation = -1;
    GLuint overlayTexture = 0;
    int overlayWidth = 0, overlayHeight = 0;
    bool lastDrawUploaded = false;
    GLuint keptTexture = 0; // the picture kept for the frames presented while the engine is paused
    // A size of 0 marks that no picture is kept, even while keptTexture still exists.
    int keptWidth = 0, keptHeight = 0;
};
CopyProgram s_Copy;

GLuint CompileShader(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Needs the context to be current. A failure leaves program at 0, so the next call tries again.
bool PrepareCopyProgram(DisplaySurface* context)
{
    if (s_Copy.program != 0 && s_Copy.context == context)
        return true;
    // The reset also drops the overlay size and the kept picture, so after a change of context the
    // overlay is uploaded again and DrawKeptPicture returns false.
    s_Copy = CopyProgram();
    // Corner positions -1 and 1 become texture coordinates 0 and 1; with flip at 1, a v of 0
    // becomes 1. The sources have no version line, so they are GLSL ES 1.00, which API 2 and 3
    // contexts both accept.
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "attribute vec2 p; uniform float flip; varying vec2 uv;\n"
                                                          "void main() { uv = p * 0.5 + 0.5; uv.y = mix(uv.y, 1.0 - uv.y, flip);\n"
                                                          "  gl_Position = vec4(p, 0.0, 1.0); }\n");
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, "precision mediump float; varying vec2 uv; uniform sampler2D t;\n"
                                                              "void main() { gl_FragColor = texture2D(t, uv); }\n");
    if (vertex == 0 || fragment == 0)
        return false;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // A location binding takes effect at link time, so it precedes glLinkProgram; the draw relies
    // on index 0.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        glDeleteProgram(program);
        return false;
    }
    s_Copy.context = context;
    s_Copy.program = program;
    s_Copy.textureLocation = glGetUniformLocation(program, "t");
    s_Copy.flipLocation = glGetUniformLocation(program, "flip");
    return true;
}

// Draws the texture over a framebuffer (the system buffer unless one is named): a copy (clearing
// first), or the overlay blended over what is there (premultiplied alpha, rows top first).
void DrawTextureOverSystem(RenderingSurface& surface, GLuint texture, bool overlay, GLuint framebuffer = 0, int width = 0,
                           int height = 0)
{
    if (!PrepareCopyProgram(surface.context))
    {
        PrintToConsole("Orvel player: the offscreen target could not be copied to the screen (no copy program)\n");
        return;
    }
    // Framebuffer 0 stands for the system framebuffer, and the width and height arguments are then
    // ignored.
    const bool system = framebuffer == 0;
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, system ? surface.systemFB : framebuffer));
    GLES_CHK(glViewport(0, 0, static_cast<GLsizei>(system ? surface.systemW : static_cast<unsigned>(width)),
                        static_cast<GLsizei>(system ? surface.systemH : static_cast<unsigned>(height))));
    // The engine's leftover state could cut or tint the picture: a scissor box or colour mask
    // would limit the clear as well as the draw. So each setting is forced here.
    GLES_CHK(glDisable(GL_DEPTH_TEST));
    GLES_CHK(glDepthMask(GL_FALSE));
    GLES_CHK(glDisable(GL_BLEND));
    GLES_CHK(glDisable(GL_SCISSOR_TEST));
    GLES_CHK(glDisable(GL_CULL_FACE));
    GLES_CHK(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
    if (overlay)
    {
        GLES_CHK(glEnable(GL_BLEND));
        // The source is already multiplied by its alpha: a source of 0.25 with alpha 0.5 over 0.8
        // gives 0.25 + 0.8 * 0.5 = 0.65.
        GLES_CHK(glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    }
    else
    {
        GLES_CHK(glClearColor(0.0f, 0.0f, 0.0f, 0.0f));
        GLES_CHK(glClear(GL_COLOR_BUFFER_BIT));
    }
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    GLES_CHK(glUseProgram(s_Copy.program));
    GLES_CHK(glActiveTexture(GL_TEXTURE0));
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, texture));
    GLES_CHK(glUniform1i(s_Copy.textureLocation, 0));
    // Overlay rows start at the top, while GL's row 0 is the bottom, so only the overlay is
    // flipped.
    GLES_CHK(glUniform1f(s_Copy.flipLocation, overlay ? 1.0f : 0.0f));
    static const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    GLint previousBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    // The corners are in client memory. With a buffer bound, GL would read the pointer as an
    // offset into it, and in API 3 client arrays work only with vertex array 0.
    GLES_CHK(glBindBuffer(GL_ARRAY_BUFFER, 0));
    if (ContextAPI(surface) >= 3)
        GLES_CHK(glBindVertexArray(0));
    GLES_CHK(glEnableVertexAttribArray(0));
    GLES_CHK(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners));
    GLES_CHK(glDrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    GLES_CHK(glDisableVertexAttribArray(0));
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, 0));
    // Program and array buffer are put back for the caller; other state changed here is left to
    // InvalidateState below.
    GLES_CHK(glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer)));
    GLES_CHK(glUseProgram(static_cast<GLuint>(previousProgram)));
    GLES_CHK(glDepthMask(GL_TRUE));
    GLES_CHK(glDisable(GL_BLEND));
    // The device's cached state no longer matches what the copy set.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
}
} // namespace

const GLESCapabilityFlags& GetGLESCapabilityFlags() { return s_Caps; }
void SetGLESCapabilityFlagsForTests(const GLESCapabilityFlags& flags) { s_Caps = flags; }

// For API 2 this reads the extension string, so a context must be current. In API 3 the three
// features are core.
void InitGLESExtensions(int api)
{
    if (api >= 3)
    {
        s_Caps.discard = s_Caps.multisample = s_Caps.packedDepthStencil = true;
        return;
    }
    s_Caps.discard = HasExtension("GL_EXT_discard_framebuffer");
    s_Caps.multisample = HasExtension("GL_APPLE_framebuffer_multisample");
    s_Caps.packedDepthStencil = HasExtension("GL_OES_packed_depth_stencil");
}

// Returns whether an error was pending and leaves the error queue empty, so a following check sees
// only its own call; KeepFramebufferPicture depends on both.
bool CheckGLESError(const char* file, int line)
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return false;
    PrintToConsole("OpenGLES error 0x%04X in %s:%i\n", static_cast<unsigned>(error), file, line);
    // Only the first error is reported; the others of the same call are dropped with it.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    return true;
}

DisplaySurface* GetCurrentContext() { return s_CurrentContext; }

// A null context, or one not created yet, is recorded without a GL call, so whatever was current
// in GL stays so.
void SetCurrentContext(DisplaySurface* context)
{
    if (context != nullptr && context->IsCreated())
        context->MakeCurrent();
    s_CurrentContext = context;
}

// Null or the context already current changes nothing, which makes nested guards cheap and leaves
// their destructors idle.
ContextGuard::ContextGuard(DisplaySurface* context)
{
    m_Previous = s_CurrentContext;
    if (context != nullptr && context != s_CurrentContext)
    {
        SetCurrentContext(context);
        m_Changed = true;
    }
}

ContextGuard::~ContextGuard()
{
    // With no earlier context there is nothing to switch to; the record is cleared, so the next
    // guard makes its context current explicitly.
    if (m_Changed && m_Previous != nullptr)
        SetCurrentContext(m_Previous);
    else if (m_Changed)
        s_CurrentContext = nullptr;
}

bool AttachDrawableStorage(DisplaySurface* context, DisplaySurface* layer, unsigned width, unsigned height)
{
    if (context == nullptr || layer == nullptr || !layer->IsCreated())
        return false;
    if (static_cast<unsigned>(layer->GetWidth()) != width || static_cast<unsigned>(layer->GetHeight()) != height)
        return layer->Resize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

void DetachDrawableStorage(DisplaySurface* /*context*/)
{
    // The layer keeps its storage (it is the DisplaySurface's own); nothing is bound to it.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Looks up the layer's framebuffer rather than making one. The sizes and use32bitColor must be set
// beforehand, and colorFormat chosen here is what CreateRenderingSurface uses for its multisample
// buffer, so this step goes first when the colour format changes.
void CreateSystemRenderingSurface(RenderingSurface& surface)
{
    ContextGuard guard(surface.context);
    DestroySystemRenderingSurface(surface);
    surface.colorFormat = surface.use32bitColor ? kGLColorFormatRGBA8 : kGLColorFormatRGB565;
    if (!AttachDrawableStorage(surface.context, surface.layer, surface.systemW, surface.systemH))
        PrintToConsole("Orvel player: the display layer refused a %ux%u drawable\n", surface.systemW, surface.systemH);
    if (surface.layer == nullptr || !surface.layer->IsCreated())
        return;
    surface.systemFB = surface.layer->GetBackBufferFramebuffer();
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB));
    GLint colour = 0;
    GLES_CHK(glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &colour));
    surface.systemColorRB = static_cast<unsigned>(colour);
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, surface.systemColorRB));
}

void DestroySystemRenderingSurface(RenderingSurface& surface)
{
    ContextGuard guard(surface.context);
    if (surface.context == nullptr)
        return;
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, 0));
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    if (surface.systemColorRB != 0)
    {
        DetachDrawableStorage(surface.context);
        surface.systemColorRB = 0;
    }
    // With neither offscreen nor multisample framebuffer the depth buffer hangs on the system
    // framebuffer and goes with it. Otherwise it is left to DestroySharedDepthbuffer.
    if (surface.depthRB != 0 && surface.targetFB == 0 && surface.msaaFB == 0)
    {
        GLES_CHK(glDeleteRenderbuffers(1, &surface.depthRB));
        surface.depthRB = 0;
    }
    // The system framebuffer is the layer's own: it is forgotten, not deleted.
    surface.systemFB = 0;
}

void CreateRenderingSurface(RenderingSurface& surface)
{
    ContextGuard guard(surface.context);
    DestroyRenderingSurface(surface);
    const int api = ContextAPI(surface);
    // An offscreen texture is needed only when the sizes differ, such as 320 by 240 shown on 640
    // by 480, or when the flag asks for it. Otherwise targetFB stays 0 and drawing ends in the
    // system framebuffer.
    if (surface.targetW != surface.systemW || surface.targetH != surface.systemH || surface.useCVTextureCache)
    {
        // No video texture cache exists here, so the target is always a texture of our own.
        GLES_CHK(glGenTextures(1, &surface.targetColorRT));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, surface.targetColorRT));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        // The default minifying filter expects mipmaps; with a single level the texture would be
        // incomplete and sample as black.
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        const GLenum format = surface.use32bitColor ? GL_RGBA : GL_RGB;
        const GLenum type = surface.use32bitColor ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
        GLES_CHK(glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), static_cast<GLsizei>(surface.targetW),
                              static_cast<GLsizei>(surface.targetH), 0, format, type, nullptr));
        GLES_CHK(glGenFramebuffers(1, &surface.targetFB));
        GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFB));
        GLES_CHK(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface.targetColorRT, 0));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, 0));
    }
    // Counts of 0 and 1 mean no multisampling. The buffer has the target's size, so it resolves
    // one to one into the target or, without one, the system buffer.
    if (s_Caps.multisample && surface.msaaSamples > 1)
    {
        GLES_CHK(glGenRenderbuffers(1, &surface.msaaColorRB));
        GLES_CHK(glGenFramebuffers(1, &surface.msaaFB));
        GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.msaaFB));
        GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, surface.msaaColorRB));
        MultisampleStorage(api, surface.msaaSamples, surface.colorFormat, surface.targetW, surface.targetH);
        GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface.msaaColorRB));
    }
}

void DestroyRenderingSurface(RenderingSurface& surface)
{
    ContextGuard guard(surface.context);
    if (surface.context == nullptr)
        return;
    if (surface.targetColorRT != 0 && surface.cvColorTexture == nullptr)
        GLES_CHK(glDeleteTextures(1, &surface.targetColorRT));
    surface.targetColorRT = 0;
    surface.cvColorTexture = surface.cvPixelBuffer = surface.cvTextureCache = nullptr;
    if (surface.targetFB != 0)
        GLES_CHK(glDeleteFramebuffers(1, &surface.targetFB));
    if (surface.msaaColorRB != 0)
        GLES_CHK(glDeleteRenderbuffers(1, &surface.msaaColorRB));
    if (surface.msaaFB != 0)
        GLES_CHK(glDeleteFramebuffers(1, &surface.msaaFB));
    // Zeroed names tell CreateSharedDepthbuffer and CreateEngineRenderBuffers that a framebuffer
    // is absent, so none may be left behind.
    surface.targetFB = surface.msaaColorRB = surface.msaaFB = 0;
}

void CreateSharedDepthbuffer(RenderingSurface& surface)
{
    ContextGuard guard(surface.context);
    DestroySharedDepthbuffer(surface);
    const int api = ContextAPI(surface);
    const bool packed = surface.use24bitDepth && s_Caps.packedDepthStencil;
    // 24-bit depth comes with 8 bits of stencil where the packed format is supported, alone where
    // it is not; 16-bit depth has no stencil.
    surface.depthFormat = packed ? kGLDepthFormat24Stencil8 : surface.use24bitDepth ? kGLDepthFormat24 : kGLDepthFormat16;
    GLES_CHK(glGenRenderbuffers(1, &surface.depthRB));
    GLES_CHK(glBindRenderbuffer(GL_RENDERBUFFER, surface.depthRB));
    // The sample count must equal the colour buffer's, or the framebuffer is incomplete.
    if (!s_Caps.multisample || surface.msaaSamples <= 1)
        GLES_CHK(glRenderbufferStorage(GL_RENDERBUFFER, surface.depthFormat, static_cast<GLsizei>(surface.targetW),
                                       static_cast<GLsizei>(surface.targetH)));
    else
        MultisampleStorage(api, surface.msaaSamples, surface.depthFormat, surface.targetW, surface.targetH);
    // Picks the framebuffer the engine draws into, in the order CreateEngineRenderBuffers uses, so
    // both have to change together. The target and system steps must have run.
    const unsigned framebuffer = surface.msaaFB != 0 ? surface.msaaFB : surface.targetFB != 0 ? surface.targetFB : surface.systemFB;
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface.depthRB));
    // The stencil attachment is the packed buffer, or none: a stencil left from the layer's own
    // buffer beside another depth buffer would make the framebuffer unsupported.
    GLES_CHK(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, packed ? surface.depthRB : 0));
}

void DestroySharedDepthbuffer(RenderingSurface& surface)
{
    ContextGuard guard(surface.context);
    if (surface.context == nullptr)
        return;
    if (surface.depthRB != 0)
        GLES_CHK(glDeleteRenderbuffers(1, &surface.depthRB));
    surface.depthRB = 0;
}

// Copies names and allocates nothing, so it has to follow each rebuild of the groups, or the
// engine would keep names already deleted.
void CreateEngineRenderBuffers(RenderingSurface& surface)
{
    if (surface.msaaFB != 0)
    {
        surface.engineFB = surface.msaaFB;
        surface.engineColorBuffer = surface.msaaColorRB;
    }
    else if (surface.targetFB != 0)
    {
        surface.engineFB = surface.targetFB;
        surface.engineColorBuffer = surface.targetColorRT;
    }
    else
    {
        surface.engineFB = surface.systemFB;
        surface.engineColorBuffer = surface.systemColorRB;
    }
    surface.engineDepthBuffer = surface.depthRB;
    surface.systemBuffersSet = surface.msaaFB != 0 || surface.targetFB != 0;
    surface.systemColorBuffer = surface.systemBuffersSet ? surface.systemColorRB : 0;
    surface.systemDepthBuffer = 0; // the system buffer's depth surface has no renderbuffer
}

// These are second copies of names deleted elsewhere, so no GL call belongs here.
void DestroyEngineRenderBuffers(RenderingSurface& surface)
{
    surface.engineFB = surface.engineColorBuffer = surface.engineDepthBuffer = 0;
    surface.systemColorBuffer = surface.systemDepthBuffer = 0;
    surface.systemBuffersSet = false;
}

void DestroyAllRenderingSurface(RenderingSurface& surface)
{
    if (surface.context != nullptr)
    {
        DestroySystemRenderingSurface(surface);
        DestroyRenderingSurface(surface);
        DestroySharedDepthbuffer(surface);
        DestroyEngineRenderBuffers(surface);
        // The copy program lives in this context, so its objects are deleted before the context
        // is.
        if (s_Copy.context == surface.context)
        {
            ContextGuard guard(surface.context);
            glDeleteProgram(s_Copy.program);
            if (s_Copy.overlayTexture != 0)
                glDeleteTextures(1, &s_Copy.overlayTexture);
            if (s_Copy.keptTexture != 0)
                glDeleteTextures(1, &s_Copy.keptTexture);
            s_Copy = CopyProgram();
        }
        if (surface.ownsContext)
        {
            // Otherwise a later guard could restore or compare against a deleted context.
            if (s_CurrentContext == surface.context)
                s_CurrentContext = nullptr;
            delete surface.context;
        }
    }
    // Also drops the pointer to an adopted context, which stays alive with its owner; a second
    // call then finds no context and does nothing but this reset.
    surface = RenderingSurface();
}

void PreparePresentRenderingSurface(RenderingSurface& surface, DisplaySurface* mainContext)
{
    const int api = ContextAPI(surface);
    {
        ContextGuard guard(surface.context);
        if (surface.msaaSamples > 1 && s_Caps.multisample && surface.msaaFB != 0)
        {
            const unsigned destination = surface.targetFB != 0 ? surface.targetFB : surface.systemFB;
            GLES_CHK(glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.msaaFB));
            GLES_CHK(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destination));
            if (s_Caps.discard)
            {
                // Only colour is resolved, so depth and stencil are dropped first and a tiling GPU
                // need not write them out.
                const GLenum attachments[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
                DiscardAttachments(api, GL_READ_FRAMEBUFFER, 2, attachments);
            }
            // A multisample blit needs identical source and destination rectangles; the scaling is
            // left to the copy further down.
            if (api >= 3)
                GLES_CHK(glBlitFramebuffer(0, 0, static_cast<GLint>(surface.targetW), static_cast<GLint>(surface.targetH), 0, 0,
                                           static_cast<GLint>(surface.targetW), static_cast<GLint>(surface.targetH),
                                           GL_COLOR_BUFFER_BIT, GL_NEAREST));
            else if (auto resolve = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(
                         DisplaySurface::GetProcAddress("glResolveMultisampleFramebufferAPPLE")))
                GLES_CHK(resolve());
        }
        // The engine's screenshot of the frame is taken by the device's present (Classes/Screenshot)
        // from the back buffer, before this runs.
    }
    // Called after the resolve and before the copy, outside the guard, so the caller's context is
    // current again.
    RenderPluginMethod(kSelectorOnFrameResolved);
    if (surface.targetColorRT != 0)
    {
        ContextGuard guard(mainContext);
        if (PrepareCopyProgram(surface.context))
            DrawTextureOverSystem(surface, surface.targetColorRT, false);
        else
            PrintToConsole("Orvel player: the offscreen target could not be copied to the screen (no copy program)\n");
    }
    // The contents may be discarded only now, after the copy has read the target.
    if (s_Caps.discard)
    {
        ContextGuard guard(surface.context);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface.msaaFB != 0)
        {
            GLES_CHK(glBindFramebuffer(api >= 3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, surface.msaaFB));
            DiscardAttachments(api, api >= 3 ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER, 3, all);
        }
        if (surface.targetFB != 0)
        {
            GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.targetFB));
            DiscardAttachments(api, GL_FRAMEBUFFER, 3, all);
        }
        GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB));
        // all + 1 with a count of 2 names depth and stencil only; the system colour is the picture
        // being presented and must survive.
        DiscardAttachments(api, GL_FRAMEBUFFER, 2, all + 1);
    }
}

// Gives the device the target size, not the system size, because that is the size of the engine
// framebuffer. Nothing happens before the surface is built, or when the device is not a
// GfxDeviceGLES.
void SetRenderingSurfaceAsBackBuffer(RenderingSurface& surface)
{
    if (surface.engineFB == 0 || !IsGfxDevice())
        return;
    if (auto* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice()))
        device->SetBackBuffer(surface.engineFB, static_cast<int>(surface.targetW), static_cast<int>(surface.targetH));
}

// The caller owns the result, which is null when creation fails. The share argument supplies only
// the GLES major version.
DisplaySurface* CreateContext(DisplaySurface* share, int width, int height)
{
    DisplaySurface::Options options;
    options.width = width > 0 ? width : 640;
    options.height = height > 0 ? height : 480;
    if (share != nullptr)
        options.glesMajorVersion = share->GetGLESMajorVersion() >= 3 ? 3 : 2;
    else
    {
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        const int target = settings != nullptr ? settings->m_TargetGlesGraphics : -1;
        // -1, 2 and above choose API 3; 0, 1 and values below -1 choose API 2. Missing settings
        // count as -1.
        options.glesMajorVersion = target == -1 || target > 1 ? 3 : 2;
    }
    auto* context = new DisplaySurface();
    DisplaySurface* previous = s_CurrentContext;
    if (!context->Create(options))
    {
        delete context;
        context = nullptr;
    }
    // A new context is current on creation; the caller's stays current.
    if (previous != nullptr)
        previous->MakeCurrent();
    return context;
}

void DrawOverlayOnRenderingSurface(RenderingSurface& surface, const uint8_t* rgba, int width, int height, bool changed)
{
    DrawOverlayIntoFramebuffer(surface, rgba, width, height, changed, 0, 0, 0);
}

void DrawOverlayIntoFramebuffer(RenderingSurface& surface, const uint8_t* rgba, int width, int height, bool changed, unsigned framebuffer,
                                int framebufferWidth, int framebufferHeight)
{
    if (surface.context == nullptr || (framebuffer == 0 && surface.systemFB == 0) || rgba == nullptr || width <= 0 || height <= 0)
        return;
    if (framebuffer != 0 && (framebufferWidth <= 0 || framebufferHeight <= 0))
        return;
    ContextGuard guard(surface.context);
    if (!PrepareCopyProgram(surface.context))
        return;
    // Compared after PrepareCopyProgram, which can have set the recorded size to 0.
    const bool sizeChanged = width != s_Copy.overlayWidth || height != s_Copy.overlayHeight;
    if (s_Copy.overlayTexture == 0)
    {
        GLES_CHK(glGenTextures(1, &s_Copy.overlayTexture));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, s_Copy.overlayTexture));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        // A new texture has no storage yet, so the first draw uploads whatever the caller says.
        changed = true;
    }
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, s_Copy.overlayTexture));
    s_Copy.lastDrawUploaded = changed || sizeChanged;
    // An unchanged overlay is drawn from the last upload. New pixels of the same size are noticed
    // only through the changed argument.
    if (changed || sizeChanged)
    {
        // Rows of width * 4 bytes meet an alignment of 4 at any width, so the data is read without
        // padding: 3 pixels take 12 bytes.
        GLES_CHK(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
        GLES_CHK(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba));
        s_Copy.overlayWidth = width;
        s_Copy.overlayHeight = height;
    }
    DrawTextureOverSystem(surface, s_Copy.overlayTexture, true, framebuffer, framebufferWidth, framebufferHeight);
}

bool IsOverlayUploadOfLastDraw() { return s_Copy.lastDrawUploaded; }

bool KeepFramebufferPicture(RenderingSurface& surface, unsigned framebuffer, int width, int height)
{
    if (surface.context == nullptr || width <= 0 || height <= 0 || (framebuffer == 0 && surface.systemFB == 0))
        return false;
    ContextGuard guard(surface.context);
    if (!PrepareCopyProgram(surface.context))
        return false;
    if (s_Copy.keptTexture == 0)
    {
        GLES_CHK(glGenTextures(1, &s_Copy.keptTexture));
        GLES_CHK(glBindTexture(GL_TEXTURE_2D, s_Copy.keptTexture));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
    }
    // A copy on the GPU (no read-back), from any colour format of the framebuffer: RGB takes what
    // an opaque picture needs on both API 2 and 3.
    GLES_CHK(glBindFramebuffer(GL_FRAMEBUFFER, framebuffer != 0 ? framebuffer : surface.systemFB));
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, s_Copy.keptTexture));
    // Called without GLES_CHK, which would swallow the error that decides the result.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, width, height, 0);
    const bool copyFailed = CheckGLESError(__FILE__, __LINE__);
    GLES_CHK(glBindTexture(GL_TEXTURE_2D, 0));
    if (copyFailed)
    {
        // A zero size keeps DrawKeptPicture from showing a failed or older copy.
        s_Copy.keptWidth = s_Copy.keptHeight = 0;
        return false;
    }
    s_Copy.keptWidth = width;
    s_Copy.keptHeight = height;
    return true;
}

bool DrawKeptPicture(RenderingSurface& surface, unsigned framebuffer, int width, int height)
{
    // The picture is refused after a change of size or context, and false tells the caller that
    // nothing was drawn.
    if (surface.context == nullptr || s_Copy.keptTexture == 0 || s_Copy.context != surface.context || s_Copy.keptWidth != width ||
        s_Copy.keptHeight != height || (framebuffer == 0 && surface.systemFB == 0))
        return false;
    ContextGuard guard(surface.context);
    DrawTextureOverSystem(surface, s_Copy.keptTexture, false, framebuffer, width, height);
    return true;
}

// The texture itself stays for the next KeepFramebufferPicture, whose glCopyTexImage2D sets its
// storage anew.
void ForgetKeptPicture() { s_Copy.keptWidth = s_Copy.keptHeight = 0; }
