/*
 * Works out what the current GL context can do and writes it into GraphicsCaps, through one
 * routine for ES 2.0 and one for ES 3.0. Each loads its entry points first, settles the
 * multisample flags, then lets QueryGLESDeviceInfo read strings and vendor flags that the later
 * rules depend on. The ES 2.0 routine decides mostly by extension names, function pointers and
 * trial framebuffers, while the ES 3.0 routine takes much as given by the core version. Extension
 * tests share one kept copy of the extension string, which must be forgotten when the context or
 * the overrides change.
 */
#include "Runtime/GraphicsDevice/GLES/GLESCapabilities.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"


#include <algorithm>
#include <cstring>

namespace
{
// Holds the caller's pointers, not copies of the text, so overriding strings must outlive their
// use here.
GLESCapsOverrides s_Overrides;
std::string s_ExtensionString;
// Kept apart from the string itself so that a driver answering with an empty list still counts as
// fetched and is not asked again.
bool s_HaveExtensionString = false;

// The result may be null when GL has no answer, for example without a current context, so it goes
// through StringOrUnknown before use.
const char* RendererString()
{
    if (s_Overrides.renderer != nullptr)
        return s_Overrides.renderer;
    return reinterpret_cast<const char*>(g_GL.GetString(GL_RENDERER));
}

const char* ExtensionString()
{
    if (s_Overrides.extensions != nullptr)
        return s_Overrides.extensions;
    return reinterpret_cast<const char*>(g_GL.GetString(GL_EXTENSIONS));
}

// Building a std::string from a null pointer is undefined, so a failed GL string query is turned
// into a visible placeholder here.
std::string StringOrUnknown(const char* text)
{
    return text != nullptr ? std::string(text) : std::string("<unknown>");
}

int GetInteger(GLenum name)
{
    // GL leaves the output untouched when it rejects a query, so an unknown enum reads as 0 rather
    // than as stack garbage.
    GLint value = 0;
    g_GL.GetIntegerv(name, &value);
    return value;
}

bool Has(const char* name)
{
    return IsGLExtensionSupported(name);
}

void* Proc(const char* name)
{
    return LookupGLProc(name);
}
} // namespace

void SetGLESCapsOverrides(const GLESCapsOverrides& overrides)
{
    s_Overrides = overrides;
    // The kept extension string may come from the previous source. Dropping it makes the next test
    // read the override, or the driver again after a reset.
    ForgetGLExtensionString();
}

void ResetGLESCapsOverrides()
{
    SetGLESCapsOverrides(GLESCapsOverrides());
}

// Searches for the name as plain text and accepts a hit only when both its ends fall on a space or
// on the end of the string. Looking for "GL_EXT_foo" in "GL_EXT_foobar GL_EXT_foo", the first hit
// is followed by 'b' and is skipped, and the second ends at the terminator and is accepted.
bool IsExtensionInString(const char* extensions, const char* name)
{
    // An empty name must be turned away here: its length of 0 would never advance the loop below.
    if (extensions == nullptr || name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const size_t length = std::strlen(name);
    const char* at = extensions;
    while ((at = std::strstr(at, name)) != nullptr)
    {
        // The test for the start of the string comes first, so at[-1] is never read before the
        // buffer.
        const bool startsWord = at == extensions || at[-1] == ' ';
        const char end = at[length];
        if (startsWord && (end == '\0' || end == ' '))
            return true;
        // Stepping over the whole hit cannot miss a match, since the name has no spaces and so no
        // new word can begin inside it. The step lands on the terminator at the furthest.
        at += length;
    }
    return false;
}

bool IsGLExtensionSupported(const char* name)
{
    if (!s_HaveExtensionString)
    {
        const char* extensions = ExtensionString();
        // Returning before the flag is set is what lets a later call try the fetch again.
        if (extensions == nullptr)
            return false;
        s_ExtensionString = extensions;
        s_HaveExtensionString = true;
    }
    return IsExtensionInString(s_ExtensionString.c_str(), name);
}

void ForgetGLExtensionString()
{
    s_ExtensionString.clear();
    s_HaveExtensionString = false;
}

// Needs loaded entry points and a settled multisampleRenderTargets flag, because the sample limit
// is read only when that flag is set. The vendor flags and rendererName it leaves behind are read
// by the rest of both init routines, so it has to run before those rules.
void QueryGLESDeviceInfo(GraphicsCaps& caps)
{
    caps.rendererName = StringOrUnknown(RendererString());
    caps.vendorName = StringOrUnknown(reinterpret_cast<const char*>(g_GL.GetString(GL_VENDOR)));
    caps.versionText = StringOrUnknown(reinterpret_cast<const char*>(g_GL.GetString(GL_VERSION)));
    caps.driverVersionText = ParseDriverVersion(caps.versionText);
    caps.fixedVersionText = caps.versionText;

    caps.videoMemoryMB = static_cast<float>(VideoMemoryMBFromPhysicalMemory(GetPhysicalMemoryMB()));

    caps.maxVertexAttributes = GetInteger(GL_MAX_VERTEX_ATTRIBS);
    caps.maxVaryingVectors = GetInteger(GL_MAX_VARYING_VECTORS);
    caps.maxVertexTextureUnits = GetInteger(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS);
    // DetectMultisampleSupport may already have chosen a vendor-specific enum for the limit. Zero
    // means nothing was chosen, as on the ES 3.0 path, and the core enum is used.
    if (caps.maxSamplesQuery == 0)
        caps.maxSamplesQuery = GL_MAX_SAMPLES;
    if (caps.multisampleRenderTargets)
        caps.maxSamples = GetInteger(caps.maxSamplesQuery);

    const std::string& renderer = caps.rendererName;
    caps.gpuPowerVR = renderer.find("PowerVR") != std::string::npos;
    // Forced on: the tile-based GPU rules are wanted on every device of this platform.
    caps.gpuPowerVR = true;
    caps.gpuMali = renderer.find("Mali") != std::string::npos;
    caps.gpuAdreno = renderer.find("Adreno") != std::string::npos;
    caps.gpuTegra = renderer.find("Tegra") != std::string::npos;
    caps.clearTargetsBeforeUse = true;

    // A listed extension is not enough for the debug flags: the function pointers must have been
    // resolved too, since callers that trust a flag would otherwise call through null.
    const GLESEntryPoints& entries = GLESEntries();
    caps.debugMarkers =
        Has("GL_EXT_debug_marker") && entries.glPushGroupMarker != nullptr && entries.glPopGroupMarker != nullptr;
    caps.qcomAlphaTest = Has("GL_QCOM_alpha_test") && entries.glAlphaFunc != nullptr;
    caps.khrDebug =
        Has("GL_KHR_debug") && entries.glDebugMessageControl != nullptr && entries.glDebugMessageCallback != nullptr;
    caps.alternateBufferUpload = false;

    // The driver and its extensions are the start-up's detail.
    const ConsoleTopicScope startupDetail(kConsoleTopicStartup);
    PrintToConsole("Renderer: %s\n", caps.rendererName.c_str());
    PrintToConsole("Vendor:   %s\n", caps.vendorName.c_str());
    PrintToConsole("Version:  %s\n", caps.versionText.c_str());
    // Asks for the string afresh instead of using the kept copy, so that a null answer can be told
    // apart and reported.
    const char* extensions = ExtensionString();
    if (extensions != nullptr)
        PrintLongText(extensions, 1023);
    else
        PrintToConsole("glGetString(GL_EXTENSIONS) - failure\n");
}

// Clears both flags and the three entry points before looking, so nothing from an earlier context
// survives. Each extension family counts only when both of its functions are found, which keeps a
// flag from being set beside a missing pointer. maxSamplesQuery is left as passed in when neither
// family is usable.
void DetectMultisampleSupport(bool& resolveFlag, bool& renderToTextureFlag, unsigned& maxSamplesQuery)
{
    GLESEntryPoints& entries = GetGLES2EntryPoints();
    resolveFlag = false;
    renderToTextureFlag = false;
    entries.glRenderbufferStorageMultisample = nullptr;
    g_glResolveMultisampleFramebufferAPPLE = nullptr;
    g_glFramebufferTexture2DMultisample = nullptr;

    if (Has("GL_APPLE_framebuffer_multisample"))
    {
        void* storage = Proc("glRenderbufferStorageMultisampleAPPLE");
        void* resolve = Proc("glResolveMultisampleFramebufferAPPLE");
        if (storage != nullptr && resolve != nullptr)
        {
            entries.glRenderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(storage);
            g_glResolveMultisampleFramebufferAPPLE = reinterpret_cast<PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC>(resolve);
            resolveFlag = true;
            maxSamplesQuery = GL_MAX_SAMPLES;
        }
    }

    // When both names are listed the IMG variant wins, and the function names and the sample-limit
    // enum follow that choice together.
    const bool img = Has("GL_IMG_multisampled_render_to_texture");
    if (img || Has("GL_EXT_multisampled_render_to_texture"))
    {
        void* storage = Proc(img ? "glRenderbufferStorageMultisampleIMG" : "glRenderbufferStorageMultisampleEXT");
        void* attach = Proc(img ? "glFramebufferTexture2DMultisampleIMG" : "glFramebufferTexture2DMultisampleEXT");
        if (storage != nullptr && attach != nullptr)
        {
            entries.glRenderbufferStorageMultisample = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(storage);
            g_glFramebufferTexture2DMultisample = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DMULTISAMPLEEXTPROC>(attach);
            renderToTextureFlag = true;
            maxSamplesQuery = img ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES;
        }
    }
}

// Leaves the scratch framebuffer and renderbuffer bound, which ProbeRenderTextureFormat and
// EndRenderFormatProbe both rely on. No other framebuffer may be bound between Begin and End.
void BeginRenderFormatProbe(RenderFormatProbe& probe)
{
    g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &probe.savedFramebuffer);
    g_GL.GetIntegerv(GL_RENDERBUFFER_BINDING, &probe.savedRenderbuffer);
    g_GL.GenFramebuffers(1, &probe.framebuffer);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, probe.framebuffer);
    g_GL.GenRenderbuffers(1, &probe.renderbuffer);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, probe.renderbuffer);
    // The depth buffer is 8 by 8 to match the probe texture, because ES 2.0 calls a framebuffer
    // with attachments of different sizes incomplete, whatever the colour format.
    g_GL.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 8, 8);
    g_GL.GenTextures(1, &probe.texture);
}

// Gives the one scratch texture new storage in the asked format, attaches it with the shared depth
// buffer and takes the driver's completeness verdict. It can be called repeatedly between Begin
// and End, since each call replaces the previous storage. The 2D texture binding of the active
// unit is 0 afterwards, not what it was before, and GL errors still pending from earlier calls are
// dropped as well.
bool ProbeRenderTextureFormat(RenderFormatProbe& probe, unsigned internalFormat, unsigned format, unsigned type)
{
    g_GL.BindTexture(GL_TEXTURE_2D, probe.texture);
    // Only level 0 is specified, while GL's default minifying filter expects a full mip chain.
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), 8, 8, 0, format, type, nullptr);
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, probe.texture, 0);
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, probe.renderbuffer);
    const GLenum status = g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    g_GL.BindTexture(GL_TEXTURE_2D, 0);
    // A format the driver refuses leaves an error behind; the probe's answer is the status.
    while (g_GL.GetError() != GL_NO_ERROR)
    {
    }
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void EndRenderFormatProbe(RenderFormatProbe& probe)
{
    // Detaching acts on the bound framebuffer, so it has to happen while the scratch one is still
    // bound, before the saved binding returns.
    g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(probe.savedFramebuffer));
    g_GL.DeleteFramebuffers(1, &probe.framebuffer);
    g_GL.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(probe.savedRenderbuffer));
    g_GL.DeleteRenderbuffers(1, &probe.renderbuffer);
    g_GL.DeleteTextures(1, &probe.texture);
    // Zeroed names keep the struct from referring to deleted objects, whose numbers GL may hand
    // out again.
    probe.framebuffer = probe.renderbuffer = probe.texture = 0;
}

namespace
{
// Texture units, size limits, mip and blend flags: the part both paths share.
void QueryCommonLimits(GraphicsCaps& caps)
{
    caps.shaderLevel = 30;
    caps.maxLights = 4;

    // The software rasterizer (llvmpipe) offers anisotropic filtering, but its sampler's probe loop
    // now and then never ends for a fragment (a draw that never finishes: the frame, and the
    // program, hang inside the driver). Textures sample without anisotropy there.
    caps.anisotropicFiltering =
        Has("GL_EXT_texture_filter_anisotropic") && caps.rendererName.find("llvmpipe") == std::string::npos;
    // The anisotropy enum is valid only with the extension, so it is not queried otherwise; 1
    // means plain filtering.
    caps.maxAnisotropy = caps.anisotropicFiltering ? GetInteger(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) : 1;

    // The count is held between 1 and 16: a driver reporting 32 units gives 16, and one reporting
    // 8 gives 8. The same number serves all three unit limits.
    GLint units = 16;
    g_GL.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    units = std::clamp(units, 1, 16);
    caps.maxTextureUnits = caps.maxTextureImageUnits = caps.maxTextureCoords = units;

    caps.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxCubemapSize = GetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = GetInteger(GL_MAX_RENDERBUFFER_SIZE);

    // These blend and render-target abilities are core in ES 2.0, so neither path needs to test
    // for them.
    caps.blendColorFactors = true;
    caps.separateAlphaBlend = true;
    caps.blendSubtract = true;
    caps.renderTextures = true;
    caps.cubemapRenderTextures = true;
}

// Writes each of its entries whether supported or not, so no earlier value remains. The general
// s3tc extension turns on entries 10 to 12 together, while a narrower one turns on just its own:
// with only the dxt1 extension listed, 10 is true and 11 and 12 are false.
void SetCompressedFormatsCommon(GraphicsCaps& caps)
{
    const bool s3tc = Has("GL_EXT_texture_compression_s3tc");
    caps.textureFormats[10] = s3tc || Has("GL_EXT_texture_compression_dxt1");
    caps.textureFormats[11] = s3tc || Has("GL_CHROMIUM_texture_compression_dxt3");
    caps.textureFormats[12] = s3tc || Has("GL_CHROMIUM_texture_compression_dxt5");
    const bool pvrtc = Has("GL_IMG_texture_compression_pvrtc");
    for (int i = 30; i <= 33; ++i)
        caps.textureFormats[i] = pvrtc;
    const bool atc = Has("GL_AMD_compressed_ATC_texture") || Has("GL_ATI_texture_compression_atitc");
    caps.textureFormats[35] = caps.textureFormats[36] = atc;
}
} // namespace

// The order of steps matters throughout. Entry points come first because every query goes through
// them, then multisample detection, then the device query that reads its result, and only then the
// rules based on vendor flags.
void InitGraphicsCapsGLES20(GraphicsCaps& caps)
{
    LoadGLES2EntryPoints();
    bool resolve = false;
    bool renderToTexture = false;
    DetectMultisampleSupport(resolve, renderToTexture, caps.maxSamplesQuery);
    caps.resolveMultisample = resolve;
    caps.multisampleRenderToTextureExt = renderToTexture;
    caps.multisampleRenderToTexture = renderToTexture;
    // Either way of multisampling is enough here, and this flag decides whether
    // QueryGLESDeviceInfo reads maxSamples.
    caps.multisampleRenderTargets = resolve || renderToTexture;

    QueryGLESDeviceInfo(caps);
    caps.halfFloatType = GL_HALF_FLOAT_OES;
    // The binary cache is set up only when the extension is listed, and the flag also needs that
    // set-up to succeed.
    caps.programBinaries = Has("GL_OES_get_program_binary") && InitProgramBinaryCache();
    caps.glsl300Shaders = false;
    caps.highpFragmentDefault = caps.gpuTegra || caps.gpuAdreno;

    QueryCommonLimits(caps);
    caps.mipLodBias = Has("GL_EXT_texture_lod_bias");
    caps.mipMaxLevel = Has("GL_APPLE_texture_max_level");
    caps.blendMinMax = Has("GL_EXT_blend_minmax");
    caps.renderTextureMipmaps = true;
    const int npot = (Has("GL_OES_texture_npot") || Has("GL_ARB_texture_non_power_of_two")) ? 2 : 1;
    caps.npotTextures = caps.npotRenderTextures = npot;

    caps.textureFormats[14] = Has("GL_APPLE_texture_format_BGRA8888") || Has("GL_EXT_texture_format_BGRA8888");
    caps.textureFormats[5] = caps.textureFormats[8] = caps.textureFormats[9] = false;
    SetCompressedFormatsCommon(caps);
    caps.textureFormats[34] = Has("GL_OES_compressed_ETC1_RGB8_texture");

    // Depth and stencil flags first: the render-texture formats below read them.
    caps.packedDepthStencil = Has("GL_OES_packed_depth_stencil");
    // Packed depth-stencil normally suffices, but an Adreno must list the cube map depth texture
    // extension too. An Adreno with only the packed extension gets false here, and therefore false
    // for depthStencilTextures as well.
    caps.depthTextureStencilAttach = caps.packedDepthStencil && !(caps.gpuAdreno && !Has("GL_OES_depth_texture_cube_map"));
    caps.depthTextures = Has("GL_OES_depth_texture") || Has("GL_GOOGLE_depth_texture");
    caps.depthStencilTextures = caps.depthTextureStencilAttach ? caps.depthTextures : false;
    caps.shadowSamplers = Has("GL_EXT_shadow_samplers");
    caps.twoSidedStencil = caps.packedDepthStencil;

    const bool textureRG = Has("GL_EXT_texture_rg");
    caps.renderTextureFormats[0] = true;
    caps.renderTextureFormats[16] = textureRG;
    // An extension name does not settle whether these colour formats can be rendered to, so a real
    // framebuffer is tried for each one.
    RenderFormatProbe probe;
    BeginRenderFormatProbe(probe);
    caps.renderTextureFormats[4] = ProbeRenderTextureFormat(probe, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    caps.renderTextureFormats[5] = ProbeRenderTextureFormat(probe, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    caps.renderTextureFormats[6] = ProbeRenderTextureFormat(probe, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    // Float targets need one extension to create the texture and another to render to it. Without
    // both, nothing is probed and these entries keep the value they had on entry. The one- and
    // two-channel variants also need textureRG.
    if (Has("GL_OES_texture_float") && Has("GL_EXT_color_buffer_float"))
    {
        caps.renderTextureFormats[11] = ProbeRenderTextureFormat(probe, GL_RGBA, GL_RGBA, GL_FLOAT);
        if (textureRG)
        {
            caps.renderTextureFormats[14] = ProbeRenderTextureFormat(probe, GL_RED_EXT, GL_RED_EXT, GL_FLOAT);
            caps.renderTextureFormats[12] = ProbeRenderTextureFormat(probe, GL_RG_EXT, GL_RG_EXT, GL_FLOAT);
        }
    }
    if (Has("GL_OES_texture_half_float") && Has("GL_EXT_color_buffer_half_float"))
    {
        caps.renderTextureFormats[2] = ProbeRenderTextureFormat(probe, GL_RGBA, GL_RGBA, caps.halfFloatType);
        if (textureRG)
        {
            caps.renderTextureFormats[15] = ProbeRenderTextureFormat(probe, GL_RED_EXT, GL_RED_EXT, caps.halfFloatType);
            caps.renderTextureFormats[13] = ProbeRenderTextureFormat(probe, GL_RG_EXT, GL_RG_EXT, caps.halfFloatType);
        }
    }
    EndRenderFormatProbe(probe);
    // These entries copy flags worked out above, so they must follow the depth and shadow sampler
    // tests.
    caps.renderTextureFormats[1] = caps.depthTextures;
    caps.renderTextureFormats[3] = caps.shadowSamplers;
    caps.renderTextureFormats[8] = caps.renderTextureFormats[10] = false;

    caps.halfFloatVertexData = Has("GL_OES_vertex_half_float");
    caps.srgbTextures = Has("GL_EXT_sRGB") && Has("GL_NV_sRGB_formats");
    caps.noShadowCascades = true;
    caps.screenSpaceShadows = false;
    caps.noSoftShadows = true;
    caps.depthNonlinear = Has("GL_NV_depth_nonlinear");
    caps.depth24 = Has("GL_OES_depth24");

    const GLESEntryPoints& entries = GLESEntries();
    // Mapping is usable only if the buffer can also be unmapped, so both functions are required,
    // here and for range mapping.
    caps.bufferMapping = Has("GL_OES_mapbuffer") && g_glMapBufferOES != nullptr && entries.glUnmapBuffer != nullptr;
    caps.bufferRangeMapping =
        Has("GL_EXT_map_buffer_range") && entries.glMapBufferRange != nullptr && entries.glUnmapBuffer != nullptr;
    if (Has("GL_NV_draw_buffers") && Has("GL_NV_fbo_color_attachments"))
    {
        caps.nvDrawBuffers = g_glDrawBuffersNV != nullptr;
        // At most four targets are used even if the driver offers more, which fits the four colour
        // slots of FramebufferKeyGLES30. Without the function, maxDrawBuffers is not touched.
        if (caps.nvDrawBuffers)
            caps.maxDrawBuffers = std::clamp(GetInteger(GL_MAX_DRAW_BUFFERS_NV), 1, 4);
    }
    else
    {
        caps.nvDrawBuffers = false;
    }

    // No device generation exists on this platform, so the colour-mask work-around never applies.
    caps.ipad2ColorMaskWorkaround = false;
    // QueryGLESDeviceInfo forces gpuPowerVR on, so this flag and the next come out true on every
    // device. The Adreno-only flag further down still follows the real renderer string.
    caps.dropNearZeroAlphaTest = caps.gpuPowerVR || caps.gpuAdreno;
    caps.clientMemoryForSmallDynamicData = (caps.gpuPowerVR || caps.gpuAdreno) ? true : caps.gpuMali;
    caps.clientMemoryIndices = true;
    caps.flushAfterTextureUpload = caps.gpuAdreno;
    caps.discardFramebuffer = Has("GL_EXT_discard_framebuffer") && g_glDiscardFramebufferEXT != nullptr;
    caps.halfFloatLinearFiltering = Has("GL_OES_texture_half_float_linear");
    caps.textures3D = false;
    caps.runtimeTextureCompression = false;
    caps.mappedDynamicRings = false;
}

// Sets multisampleRenderTargets by hand before the device query, since multisampled renderbuffers
// are core in ES 3.0 and the sample limit should be read. DetectMultisampleSupport is not needed
// on this path.
void InitGraphicsCapsGLES30(GraphicsCaps& caps)
{
    LoadGLES3EntryPoints();
    caps.multisampleRenderTargets = true;
    QueryGLESDeviceInfo(caps);
    // Caps the attribute count at 11 without ever raising it: a driver reporting 16 gives 11.
    caps.maxVertexAttributes = std::min(caps.maxVertexAttributes, 11);
    caps.halfFloatType = GL_HALF_FLOAT;
    caps.programBinaries = InitProgramBinaryCache();
    caps.glsl300Shaders = true;
    caps.highpFragmentDefault = true;

    QueryCommonLimits(caps);
    caps.mipLodBias = true;
    caps.mipMaxLevel = true;
    caps.blendMinMax = true;
    caps.renderTextureMipmaps = false;
    caps.npotTextures = caps.npotRenderTextures = 2;
    GLint colorAttachments = 0;
    g_GL.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &colorAttachments);
    // Starting from 0 and capped at four, the count never exceeds the colour slots of
    // FramebufferKeyGLES30; a driver reporting 8 gives 4.
    caps.maxDrawBuffers = std::min(colorAttachments, 4);

    caps.textureFormats[14] = Has("GL_APPLE_texture_format_BGRA8888");
    SetCompressedFormatsCommon(caps);
    // The ES 2.0 path ties this entry to the ETC1 extension. ES 3.0 requires ETC2, whose decoder
    // also reads ETC1 data, so no test is needed.
    caps.textureFormats[34] = true;
    for (int i = 37; i <= 40; ++i)
        caps.textureFormats[i] = false;
    for (int i = 41; i <= 47; ++i)
        caps.textureFormats[i] = true;
    const bool astc = Has("GL_KHR_texture_compression_astc_ldr");
    for (int i = 48; i <= 59; ++i)
        caps.textureFormats[i] = astc;

    // Unlike the ES 2.0 path, these entries are set without trial framebuffers.
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19})
        caps.renderTextureFormats[i] = true;
    caps.renderTextureFormats[10] = false;
    // Core ES 3.0 can sample float textures but not render to them, so these entries wait for the
    // extension. They include 2 and 11 to 15, the float and half-float formats that the ES 2.0
    // path probes. Without the extension they are left as they were.
    if (Has("GL_EXT_color_buffer_float"))
    {
        for (int i : {2, 9, 11, 12, 13, 14, 15})
            caps.renderTextureFormats[i] = true;
    }

    caps.packedDepthStencil = true;
    caps.depthTextureStencilAttach = true;
    caps.depthTextures = true;
    caps.depthStencilTextures = true;
    caps.shadowSamplers = true;
    caps.twoSidedStencil = true;
    caps.halfFloatVertexData = true;
    caps.textures3D = true;
    caps.srgbTextures = false;
    caps.noShadowCascades = false;
    caps.screenSpaceShadows = false;
    caps.noSoftShadows = false;
    caps.runtimeTextureCompression = false;

    // The emulator's renderer string also contains "Mali", so gpuMali is true there too; code that
    // must tell them apart needs this flag.
    caps.maliEmulator = caps.rendererName.find("Mali OpenGL ES Emulator") != std::string::npos;
    // Adreno takes the opposite branch in all three buffer rules: no invalidating maps, no uniform
    // buffer skinning and no dynamic buffer mapping. Change them with that pairing in mind.
    caps.invalidatingBufferMaps = !caps.gpuAdreno;
    caps.uniformBufferSkinning = !caps.gpuAdreno;
    caps.noDynamicBufferMapping = caps.gpuAdreno;
    caps.transformFeedbackSkinning = true;
    caps.maxUniformBlockSize = GetInteger(GL_MAX_UNIFORM_BLOCK_SIZE);
    caps.maxVertexUniformComponents = GetInteger(GL_MAX_VERTEX_UNIFORM_COMPONENTS);
}
