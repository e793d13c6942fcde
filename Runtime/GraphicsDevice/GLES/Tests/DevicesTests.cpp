// The GLES devices: the capability record and its routines, device creation and start-up, and a
// triangle drawn through a generated fixed-function program.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include "Runtime/Core/CommandLine.h"
#include "Runtime/GraphicsDevice/GLES/GLESCapabilities.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GfxBackEnd.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/TestSupport/FlatDrawingState.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

#include <GLES3/gl3.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Matrices are column-major, so the translation is in elements 12 to 14. The draw test below
// prints element 12 to tell its cases apart.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
} // namespace

// --- Capability record: the derivations that need no driver ---

TEST(DevicesCaps, DriverVersionIsTheTextAfterTheThirdWord)
{
    // Three words are skipped and the rest is returned as it stands: "OpenGL", "ES" and "3.2"
    // leave "Mesa 22.3.6". When nothing follows, or the second or third word has the wrong form,
    // the answer is "n/a".
    const struct
    {
        const char* version;
        const char* driver;
    } cases[] = {
        {"OpenGL ES 2.0", "n/a"},
        {"OpenGL ES 2.0 build 1.8@905891", "build 1.8@905891"},
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6"},
        {"OpenGL ES-CM 1.1 x", "x"},   // the second word only has to begin with ES
        {"OpenGL 4.6 Mesa", "n/a"},    // second word is not ES
        {"OpenGL ES x.0 foo", "n/a"},  // third word does not start with a digit
        {"", "n/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDriverVersion(c.version), c.driver) << '"' << c.version << '"';
}

TEST(DevicesCaps, VideoMemoryIsTheNextPowerOfTwoQuartered)
{
    // 1000 rounds up to 1024 and a quarter of that is 256. 1024 is already a power of two and
    // stays, while 1025 goes up to 2048 and gives 512. For 1 the integer division ends at 0, and
    // zero or negative input gives 0 too.
    const int cases[][2] = {{1000, 256}, {1024, 256}, {1025, 512}, {1, 0}, {0, 0}, {-5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(VideoMemoryMBFromPhysicalMemory(c[0]), c[1]) << c[0] << " MB";
}

TEST(DevicesCaps, DeferredLightingNeedsEveryFeatureAndEnoughMemory)
{
    // Every needed feature is switched on first, so in the loop the memory size alone decides.
    GraphicsCaps caps;
    caps.shaderLevel = 30;
    caps.renderTextures = true;
    caps.renderTextureFormats[1] = true;
    caps.depthTextureStencilAttach = true;
    caps.twoSidedStencil = true;
    // The limit lies between 449 and 450 MB. A size of 0 does not count as too little and passes.
    const int memory[][2] = {{400, 0}, {449, 0}, {450, 1}, {0, 1}, {2048, 1}};
    for (const auto& m : memory)
    {
        UpdateDeferredLightingCap(caps, m[0]);
        EXPECT_EQ(caps.deferredLighting, m[1] != 0) << m[0] << " MB";
    }
    // The flag is true from the last loop step. One missing feature must clear it again despite
    // plenty of memory, so the routine has to write the flag both ways.
    caps.twoSidedStencil = false;
    UpdateDeferredLightingCap(caps, 2048);
    EXPECT_FALSE(caps.deferredLighting);
}

TEST(DevicesCaps, ExtensionTestMatchesWholeWordsOnly)
{
    // The wanted GL_EXT_texture_rg first turns up inside GL_EXT_texture_rgb_x. The search has to
    // go on after that partial match to find the whole word at the end.
    const char* extensions = "GL_EXT_texture_rgb_x GL_OES_depth24 GL_EXT_texture_rg";
    EXPECT_TRUE(IsExtensionInString(extensions, "GL_EXT_texture_rg")); // at the very end
    EXPECT_TRUE(IsExtensionInString(extensions, "GL_OES_depth24"));
    EXPECT_FALSE(IsExtensionInString("GL_EXT_texture_rgb_x", "GL_EXT_texture_rg")); // only a prefix
    EXPECT_FALSE(IsExtensionInString("XGL_OES_depth24", "GL_OES_depth24"));          // only a suffix
    EXPECT_FALSE(IsExtensionInString(extensions, ""));
    EXPECT_FALSE(IsExtensionInString(extensions, nullptr));
    // This text does occur in the string, but a name with a space in it is two words and must not
    // match.
    EXPECT_FALSE(IsExtensionInString(extensions, "GL_OES_depth24 GL_EXT_texture_rg"));
    EXPECT_FALSE(IsExtensionInString(nullptr, "GL_OES_depth24"));
}

TEST(DevicesCaps, DefaultsBeforeAnyDevice)
{
    // A fresh record, not gGraphicsCaps, which an earlier test's device may have filled.
    const GraphicsCaps caps;
    EXPECT_EQ(caps.shaderLevel, 20);
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_TRUE(caps.fixedFunctionPasses);
    for (int i = 0; i < GraphicsCaps::kTextureFormatCount; ++i)
        EXPECT_EQ(caps.textureFormats[i], i <= 14) << i;
    for (int i = 0; i < GraphicsCaps::kRenderTextureFormatCount; ++i)
        EXPECT_EQ(caps.renderTextureFormats[i], i == 7 || i == 9) << i;
}

// --- Capability routines on the real driver ---

class DevicesCapsGL : public GfxGLTest
{
protected:
    // The string overrides last for the whole process, so they are dropped here; otherwise the
    // next test would see a made-up renderer instead of the real driver.
    void TearDown() override
    {
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error left behind";
        ResetGLESCapsOverrides();
        devicetest::ForgetPrivateProgramCache();
    }
    // Runs one capability routine into a record of its own and leaves gGraphicsCaps out of the
    // assignment. Any overrides must be set before the call, since the routine reads the renderer
    // and extension strings while it runs. The text it logs is kept in m_Log for the tests that
    // check it.
    GraphicsCaps Run(bool openGLES3)
    {
        devicetest::UsePrivateProgramCache();
        GraphicsCaps caps;
        CapturedReports quiet;
        if (openGLES3)
            InitGraphicsCapsGLES30(caps);
        else
            InitGraphicsCapsGLES20(caps);
        // Copied while the capture is still in scope.
        m_Log = quiet.Text();
        return caps;
    }
    std::string m_Log;
};

TEST_F(DevicesCapsGL, ES3RecordFromMesa)
{
    const GraphicsCaps caps = Run(true);
    EXPECT_NE(caps.versionText.find("OpenGL ES 3"), std::string::npos) << caps.versionText;
    EXPECT_EQ(caps.fixedVersionText, caps.versionText);
    EXPECT_NE(caps.driverVersionText, "n/a");
    EXPECT_EQ(caps.shaderLevel, 30);
    EXPECT_EQ(caps.maxLights, 4);
    EXPECT_TRUE(caps.glsl300Shaders);
    EXPECT_TRUE(caps.highpFragmentDefault);
    EXPECT_TRUE(caps.gpuPowerVR) << "the tile-based vendor rules are forced on";
    // The limits depend on the driver, so the tests check the range the routine keeps them in: 8
    // to 11 attributes, 1 to 16 texture units and 1 to 4 draw buffers.
    EXPECT_GE(caps.maxVertexAttributes, 8);
    EXPECT_LE(caps.maxVertexAttributes, 11);
    EXPECT_GE(caps.maxTextureUnits, 1);
    EXPECT_LE(caps.maxTextureUnits, 16);
    EXPECT_EQ(caps.maxTextureCoords, caps.maxTextureUnits);
    EXPECT_GE(caps.maxDrawBuffers, 1);
    EXPECT_LE(caps.maxDrawBuffers, 4);
    // The ES 3.0 core value. The ES 2.0 extension has a different number for the same type, which
    // the next test checks.
    EXPECT_EQ(caps.halfFloatType, static_cast<uint32_t>(GL_HALF_FLOAT));
    EXPECT_EQ(caps.maxSamplesQuery, static_cast<uint32_t>(GL_MAX_SAMPLES));
    EXPECT_TRUE(caps.textures3D && caps.transformFeedbackSkinning && caps.multisampleRenderTargets);
    EXPECT_FALSE(caps.srgbTextures || caps.noShadowCascades || caps.renderTextureMipmaps);
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19})
        EXPECT_TRUE(caps.renderTextureFormats[i]) << i;
    EXPECT_FALSE(caps.renderTextureFormats[10]);
    for (int i = 37; i <= 40; ++i)
        EXPECT_FALSE(caps.textureFormats[i]) << i;
    for (int i = 41; i <= 47; ++i)
        EXPECT_TRUE(caps.textureFormats[i]) << i;
    EXPECT_GT(caps.maxUniformBlockSize, 0);
    // The log must show the strings that went into the record, each on a line of its own.
    EXPECT_NE(m_Log.find("Renderer: " + caps.rendererName + "\n"), std::string::npos);
    EXPECT_NE(m_Log.find("Version:  " + caps.versionText + "\n"), std::string::npos);
}

// The fixture's context is the same one that reports ES 3 above. The ES 2.0 routine must still
// leave out what ES 3 adds, because the device built on the record uses ES 2.0 rules.
TEST_F(DevicesCapsGL, ES2RecordKeepsToES2EvenOnANewerContext)
{
    const GraphicsCaps caps = Run(false);
    EXPECT_FALSE(caps.glsl300Shaders);
    EXPECT_FALSE(caps.textures3D);
    EXPECT_TRUE(caps.noShadowCascades);
    EXPECT_TRUE(caps.renderTextureMipmaps);
    // GL_HALF_FLOAT_OES (0x8D61) and GL_HALF_FLOAT (0x140B) are different enums, so the wrong one
    // would be rejected as a type for the API in use.
    EXPECT_EQ(caps.halfFloatType, static_cast<uint32_t>(GL_HALF_FLOAT_OES));
    EXPECT_TRUE(caps.dropNearZeroAlphaTest) << "follows the forced tile-based vendor flag";
    EXPECT_TRUE(caps.clientMemoryIndices);
    EXPECT_FALSE(caps.textureFormats[5] || caps.textureFormats[8] || caps.textureFormats[9]);
    // The probed formats answer what the driver's framebuffer check says; RGB565 always renders.
    EXPECT_TRUE(caps.renderTextureFormats[0]);
    EXPECT_TRUE(caps.renderTextureFormats[4]);
    // The depth render-texture format follows the depth-texture flag, which is known by then.
    EXPECT_EQ(caps.renderTextureFormats[1], caps.depthTextures);
    EXPECT_EQ(caps.renderTextureFormats[3], caps.shadowSamplers);
    EXPECT_FALSE(caps.renderTextureFormats[8] || caps.renderTextureFormats[10]);
}

TEST_F(DevicesCapsGL, ES2VendorAndExtensionRulesFollowTheStrings)
{
    // One overrides object serves the whole test. A field that is not assigned again keeps its
    // last value, and nothing takes effect until it is passed to SetGLESCapsOverrides and a new
    // record is made.
    GLESCapsOverrides overrides;
    overrides.renderer = "Adreno (TM) 330";
    overrides.extensions = "GL_OES_packed_depth_stencil GL_OES_depth_texture GL_EXT_texture_rgb_x "
                           "GL_OES_texture_float GL_EXT_color_buffer_float GL_EXT_shadow_samplers";
    SetGLESCapsOverrides(overrides);
    const GraphicsCaps adreno = Run(false);
    EXPECT_TRUE(adreno.gpuAdreno);
    EXPECT_TRUE(adreno.packedDepthStencil);
    // Packed depth-stencil alone is enough on Mali further down, but an Adreno renderer also needs
    // the cube-map depth extension. The next case adds it and both flags turn on.
    EXPECT_FALSE(adreno.depthTextureStencilAttach) << "Adreno without GL_OES_depth_texture_cube_map";
    EXPECT_FALSE(adreno.depthStencilTextures);
    EXPECT_TRUE(adreno.depthTextures);
    EXPECT_TRUE(adreno.highpFragmentDefault);
    EXPECT_TRUE(adreno.flushAfterTextureUpload);
    // The list holds GL_EXT_texture_rgb_x, so a plain substring search for GL_EXT_texture_rg would
    // wrongly turn this format on.
    EXPECT_FALSE(adreno.renderTextureFormats[16]) << "texture_rg only as the start of a longer name";
    EXPECT_FALSE(adreno.renderTextureFormats[12] || adreno.renderTextureFormats[14]);
    EXPECT_FALSE(adreno.anisotropicFiltering);
    EXPECT_EQ(adreno.maxAnisotropy, 1);

    overrides.renderer = "Adreno (TM) 330";
    overrides.extensions = "GL_OES_packed_depth_stencil GL_OES_depth_texture GL_OES_depth_texture_cube_map";
    SetGLESCapsOverrides(overrides);
    const GraphicsCaps withCubeDepth = Run(false);
    EXPECT_TRUE(withCubeDepth.depthTextureStencilAttach);
    EXPECT_TRUE(withCubeDepth.depthStencilTextures);

    overrides.renderer = "Mali-T760";
    overrides.extensions = "GL_OES_packed_depth_stencil";
    SetGLESCapsOverrides(overrides);
    const GraphicsCaps mali = Run(false);
    EXPECT_TRUE(mali.gpuMali);
    EXPECT_FALSE(mali.gpuAdreno);
    // The same packed depth-stencil extension without the cube-map one: the extra Adreno condition
    // must not reach another vendor.
    EXPECT_TRUE(mali.depthTextureStencilAttach);
    EXPECT_FALSE(mali.highpFragmentDefault);
    EXPECT_FALSE(mali.renderTextureFormats[1]) << "no depth textures";

    // Anisotropic filtering where the extension says so, except on the software rasterizer, whose
    // anisotropic sampler can leave a draw unfinished.
    overrides.extensions = "GL_EXT_texture_filter_anisotropic";
    SetGLESCapsOverrides(overrides);
    // The renderer is still the Mali one set above; only the extension list has changed.
    const GraphicsCaps maliAniso = Run(false);
    EXPECT_TRUE(maliAniso.anisotropicFiltering);
    EXPECT_GT(maliAniso.maxAnisotropy, 1);
    // The anisotropic extension stays in the list, so the renderer name alone turns the feature
    // off and brings the maximum back to 1.
    overrides.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    SetGLESCapsOverrides(overrides);
    const GraphicsCaps software = Run(false);
    EXPECT_FALSE(software.anisotropicFiltering);
    EXPECT_EQ(software.maxAnisotropy, 1);
}

TEST_F(DevicesCapsGL, ES3AdrenoAndEmulatorRules)
{
    GLESCapsOverrides overrides;
    overrides.renderer = "Adreno (TM) 540";
    overrides.extensions = "GL_KHR_texture_compression_astc_ldr";
    SetGLESCapsOverrides(overrides);
    const GraphicsCaps adreno = Run(true);
    EXPECT_FALSE(adreno.invalidatingBufferMaps);
    EXPECT_FALSE(adreno.uniformBufferSkinning);
    EXPECT_TRUE(adreno.noDynamicBufferMapping);
    // The one ASTC extension turns on all twelve formats from 48 to 59.
    for (int i = 48; i <= 59; ++i)
        EXPECT_TRUE(adreno.textureFormats[i]) << i;
    EXPECT_FALSE(adreno.renderTextureFormats[2]) << "no GL_EXT_color_buffer_float";

    overrides.renderer = "Mali OpenGL ES Emulator";
    overrides.extensions = "GL_EXT_color_buffer_float";
    SetGLESCapsOverrides(overrides);
    // The emulator's renderer string also begins with Mali, so it needs a rule of its own. It
    // keeps the invalidating maps that the Adreno case lost, and the float extension turns on
    // format 2, which was off there.
    const GraphicsCaps emulator = Run(true);
    EXPECT_TRUE(emulator.maliEmulator);
    EXPECT_TRUE(emulator.invalidatingBufferMaps);
    for (int i : {2, 9, 11, 12, 13, 14, 15})
        EXPECT_TRUE(emulator.renderTextureFormats[i]) << i;
}

TEST_F(DevicesCapsGL, RenderFormatProbeRestoresTheBindings)
{
    // A framebuffer other than 0 is bound first. If the probe simply ended by binding 0, the check
    // below would catch it.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    RenderFormatProbe probe;
    BeginRenderFormatProbe(probe);
    EXPECT_TRUE(ProbeRenderTextureFormat(probe, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE));
    // Luminance is not a colour-renderable format, so the framebuffer check has to refuse it. This
    // also shows that the probe does not keep the answer of the format before.
    EXPECT_FALSE(ProbeRenderTextureFormat(probe, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE));
    EndRenderFormatProbe(probe);
    EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
}

// --- Device creation and start-up ---

TEST_F(GLES30DeviceTest, CreationSetsUpTheES3Device)
{
    EXPECT_TRUE(Device().IsOpenGLES3());
    EXPECT_EQ(Device().GetRenderer(), kGfxRendererOpenGLES30);
    EXPECT_TRUE(Device().IsThreadable());
    EXPECT_TRUE(Device().GetRenderTargetsBottomUp());
    EXPECT_FALSE(Device().GetHalfTexelOffset());
    EXPECT_EQ(Device().GetFogParams().mode, kFogUnknown);
    // The code that works on the current state must reach the very object this device owns, not a
    // copy.
    EXPECT_EQ(GetCurrentGLESDeviceState(), &Device().GetState());
    EXPECT_EQ(Device().GetDefaultRenderTextureFormat(), 0);
    EXPECT_EQ(Device().GetDefaultHDRRenderTextureFormat(), 2);
    EXPECT_EQ(CheckGpuSupported(), "");
}

TEST_F(GLES20DeviceTest, CreationSetsUpTheES2Device)
{
    EXPECT_FALSE(Device().IsOpenGLES3());
    EXPECT_EQ(Device().GetRenderer(), kGfxRendererOpenGLES20);
    EXPECT_FALSE(gGraphicsCaps.glsl300Shaders);
    // The ES 2.0 device takes the float format when the driver can render to it and otherwise
    // falls back to format 0, so both answers are allowed here.
    EXPECT_EQ(Device().GetDefaultHDRRenderTextureFormat(), gGraphicsCaps.renderTextureFormats[2] ? 2 : 0);
}

namespace
{
// The back end registered for one start-up test, and the registration before it restored after.
class ScopedBackEndGLES
{
public:
    // The member is initialised before the constructor's body runs, so it holds the earlier
    // registration and not the one made here. The destructor puts it back even when an ASSERT
    // leaves the test early.
    ScopedBackEndGLES() : m_Saved(GetGfxBackEnd()) { RegisterGfxBackEndGLES(); }
    ~ScopedBackEndGLES() { SetGfxBackEnd(m_Saved); }

private:
    const GfxBackEnd* m_Saved;
};
} // namespace

// Version 0 means that the option was not given and the choice is left open. A wrong value and a
// missing one both fail with the same message.
TEST(DevicesStartup, GlesOptionTakesTwoOrThree)
{
    const struct
    {
        std::vector<const char*> argv;
        bool ok;
        int version;
    } cases[] = {
        {{"player"}, true, 0},
        {{"player", "--gles", "2"}, true, 2},
        {{"player", "--gles", "3"}, true, 3},
        {{"player", "--gles", "4"}, false, 0},
        {{"player", "--gles"}, false, 0},
    };
    for (const auto& c : cases)
    {
        ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
        GfxDeviceOptions options;
        CapturedReports reports;
        EXPECT_EQ(GetGfxDeviceOptionsFromCommandLine(options), c.ok) << c.argv.size();
        if (c.ok)
        {
            EXPECT_EQ(options.glesVersion, c.version);
        }
        else
        {
            EXPECT_TRUE(reports.Contains("--gles takes 2 or 3")) << reports.Text();
        }
    }
    // The parsed command line stays in place for the process, and the last case left it with an
    // incomplete option. Parsing a plain one keeps that out of later tests.
    const char* plain[] = {"player"};
    ParseCommandLine(1, plain);
}

TEST(DevicesStartup, NoDisplayFailsCleanly)
{
    const ScopedBackEndGLES backEnd;
    DisplaySurface::Hooks hooks;
    // Stands in for a machine without a display. The hooks are process-wide, so they are reset
    // right after the attempt, before any of the checks.
    hooks.getDisplay = []() -> void* { return nullptr; };
    DisplaySurface::SetHooks(hooks);
    GfxDeviceOptions options;
    CapturedReports reports;
    EXPECT_FALSE(InitializeGfxDevice(options));
    DisplaySurface::ResetHooks();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetGfxDisplaySurface(), nullptr);
    EXPECT_TRUE(reports.Contains("No OpenGL ES context")) << reports.Text();
    // Start-up has already cleaned up after itself at this point, so this is a call with no device
    // and no surface.
    CleanupGfxDevice(); // nothing to clean; must not crash
}

TEST(DevicesStartup, RefusedES3WithGles3FailsWithoutFallingBack)
{
    const ScopedBackEndGLES backEnd;
    DisplaySurface::Hooks hooks;
    // Refuses ES 3 and nothing else, so an ES 2 context could still be had. The explicit request
    // for version 3 must fail instead of quietly using it.
    hooks.allowContext = [](int major) { return major != 3; };
    DisplaySurface::SetHooks(hooks);
    GfxDeviceOptions options;
    options.glesVersion = 3;
    CapturedReports reports;
    EXPECT_FALSE(InitializeGfxDevice(options));
    DisplaySurface::ResetHooks();
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_TRUE(reports.Contains("--gles 3")) << reports.Text();
}

TEST(DevicesStartup, CreatesPresentsAndCleansUp)
{
    const ScopedBackEndGLES backEnd;
    // Start-up fills the global capability record anew for each version, so the old one is kept
    // here and put back at the end.
    const GraphicsCaps saved = gGraphicsCaps;
    devicetest::UsePrivateProgramCache();
    // 0 leaves the choice to start-up, which takes ES 3.0 on this driver; the checks therefore
    // treat 0 and 3 alike.
    for (int version : {0, 2, 3})
    {
        GfxDeviceOptions options;
        options.glesVersion = version;
        options.width = 32;
        options.height = 16;
        {
            CapturedReports reports;
            ASSERT_TRUE(InitializeGfxDevice(options)) << reports.Text();
            EXPECT_TRUE(reports.Contains(version == 2 ? "Creating OpenGLES2.0 graphics device\n"
                                                      : "Creating OpenGL ES 3.0 graphics device\n"));
        }
        ASSERT_TRUE(IsGfxDevice());
        // The cast holds because the back end registered above creates GLES devices.
        GfxDeviceGLES& device = static_cast<GfxDeviceGLES&>(GetGfxDevice());
        EXPECT_EQ(device.IsOpenGLES3(), version != 2) << version;
        ASSERT_NE(GetGfxDisplaySurface(), nullptr);
        // Starting from framebuffer 0, the binding checked below is the one BeginFrame made and
        // not a leftover of device creation.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        device.BeginFrame();
        EXPECT_TRUE(device.IsInsideFrame());
        EXPECT_EQ(devicetest::GetInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(GetGfxDisplaySurface()->GetBackBufferFramebuffer()));
        int viewport[4];
        device.GetViewport(viewport);
        // The array is x, y, width, height, so elements 2 and 3 must be the 32 and 16 asked for in
        // the options.
        EXPECT_EQ(viewport[2], 32);
        EXPECT_EQ(viewport[3], 16);
        device.EndFrame();
        device.Present();
        EXPECT_EQ(device.GetPresentedFrameCount(), 1);
        // Inside the loop, so the next version starts with no device and no surface, as the first
        // one did.
        CleanupGfxDevice();
        EXPECT_FALSE(IsGfxDevice());
        EXPECT_EQ(GetGfxDisplaySurface(), nullptr);
    }
    gGraphicsCaps = saved;
    devicetest::ForgetPrivateProgramCache();
}

// --- The triangle: a generated fixed-function program applied by BeforeDrawCall ---

namespace
{
// Draws a triangle over the middle of the back buffer with the device's fixed-function state and
// a constant colour, with raw vertex attributes, and reads back the centre and a corner.
void DrawConstantColorTriangle(GfxDeviceGLES& device, DisplaySurface& surface, const float color[4],
                               unsigned char centre[4], unsigned char corner[4])
{
    device.BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
    // Sets the fixed-function state before the colour, so that the colour set next is the one in
    // force at the draw.
    SetFlatDrawingState(device);
    device.SetColor(color);
    // The draw has no colour array. The generated program must therefore take the constant from
    // SetColor, not a vertex attribute that nobody feeds.
    device.SetFFVertexColorSupplied(false);
    // Picks or builds the program for the state set so far and makes it current. It has to come
    // after the setters and before the raw GL draw, which uses whatever program is bound.
    device.BeforeDrawCall(false);

    // The triangle spans -0.8 to 0.8. At y = 0 it is still 0.4 wide on either side, so it covers
    // the centre pixel, while the top left corner that is read below stays outside.
    const float vertices[] = {-0.8f, -0.8f, 0.0f, 0.8f, -0.8f, 0.0f, 0.0f, 0.8f, 0.0f};
    // With a buffer bound, the pointer in the next call would be taken as an offset into that
    // buffer instead of an address in memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices); // _glesVertex is location 0
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
    // Read before EndFrame and Present, while the back buffer still holds this frame.
    glReadPixels(surface.GetWidth() / 2, surface.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    glReadPixels(1, surface.GetHeight() - 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    device.EndFrame();
    device.Present();
}

// Shared by the ES 2.0 and ES 3.0 fixtures. It needs Device and Surface from outside the class, so
// a fixture passed here must make both public.
template <class Fixture>
void CheckTriangle(Fixture& test)
{
    CapturedReports reports;
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    unsigned char centre[4] = {};
    unsigned char corner[4] = {};
    DrawConstantColorTriangle(test.Device(), test.Surface(), green, centre, corner);
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 255);
    EXPECT_EQ(centre[2], 0);
    EXPECT_EQ(corner[1], 0) << "the triangle does not reach the corner";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The cache belongs to the ES version and not to the device. The fixture clears it in
    // TearDown, so exactly one program can be there after the first draw.
    EXPECT_EQ(GfxDeviceGLES::GetFixedFunctionCache(test.Device().IsOpenGLES3()).GetProgramCount(), 1u);
    EXPECT_FALSE(reports.Contains("error")) << reports.Text();

    // The same state again reuses the program; another colour is only a uniform.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // If the colour were part of the program's key, this draw would add a second program and the
    // count below would be 2.
    DrawConstantColorTriangle(test.Device(), test.Surface(), red, centre, corner);
    EXPECT_EQ(centre[0], 255);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(GfxDeviceGLES::GetFixedFunctionCache(test.Device().IsOpenGLES3()).GetProgramCount(), 1u);
}
} // namespace

// The base fixture keeps these two members protected; the using declarations make them public for
// CheckTriangle.
class DevicesTriangle30 : public GLES30DeviceTest
{
public:
    using GLES30DeviceTest::Device;
    using GLES30DeviceTest::Surface;
};
class DevicesTriangle20 : public GLES20DeviceTest
{
public:
    using GLES20DeviceTest::Device;
    using GLES20DeviceTest::Surface;
};

TEST_F(DevicesTriangle30, FixedFunctionTriangleColoursTheCentre)
{
    CheckTriangle(*this);
}

TEST_F(DevicesTriangle20, FixedFunctionTriangleColoursTheCentre)
{
    CheckTriangle(*this);
}

// --- A GLSL program bound through SetShadersThreadable and applied by BeforeDrawCall ---

TEST_F(DevicesTriangle30, GlslProgramGetsItsMatricesAndPerDrawOverrides)
{
    // Both stages are in one source, each under its own define. The vertex part has one matrix and
    // the fragment part one colour, which keeps the GL call counts at the end predictable.
    const std::string source = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform highp mat4 glstate_matrix_mvp;\n"
                               "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"
                               "#ifdef FRAGMENT\nuniform lowp vec4 _Tint;\n"
                               "void main() { gl_FragColor = _Tint; }\n#endif\n";
    GpuProgramCreation creation;
    GlslGpuProgramGLES* program = new GlslGpuProgramGLES(source, creation);
    ASSERT_TRUE(program->IsSupported());
    // Ownership passes to the test, which deletes the parameters together with the program at the
    // end.
    GpuProgramParameters* params = creation.ReleaseParams();
    ASSERT_NE(params, nullptr);
    params->Finalize();
    // The matrix has to be recognised as a built-in, or the device would have no slot to send it
    // to and the moved draws would not move.
    ASSERT_TRUE(params->GetBuiltinSlot(kShaderInstanceMatMVP).IsBound());
    // The program's own values: no sheet, so _Tint is zero.
    std::vector<uint8_t> values(static_cast<size_t>(params->GetValuesSize()) + 16);
    params->PrepareValues(nullptr, values.data(), values.data(), nullptr, nullptr);

    const int tintId = FastPropertyName("_Tint").index;
    const float green[4] = {0, 1, 0, 1};
    const MaterialPropertyRecord tint{tintId, 1, 4, 1, 0, 0};
    // The view holds pointers to the record and to the colour, not copies, so both are declared
    // outside the loop and outlive the draws.
    MaterialPropertyBlockView block;
    block.records = &tint;
    block.recordCount = 1;
    block.values = green;
    block.valueCount = 4;

    // world: one draw as it is, one moved off the screen, one without the override.
    const Matrix4x4f inPlace = Matrix4x4f::identity();
    // Moved by 3, the triangle covers x from 2.2 to 3.8, beyond the clip edge at 1, so the centre
    // keeps the clear colour.
    const Matrix4x4f offScreen = Translation(3, 0, 0);
    // The order matters. The third draw comes after two with the override and must show the
    // program's own zero colour, so a leftover override would be seen. The last repeats the first,
    // to show that the override works again after draws without it.
    const struct
    {
        const float* world;
        bool override;
        unsigned char expectedGreen;
    } draws[] = {{inPlace.m_Data, true, 255}, {offScreen.m_Data, true, 0}, {inPlace.m_Data, false, 0},
                 {offScreen.m_Data, false, 0}, {inPlace.m_Data, true, 255}};
    CapturedReports reports;
    Device().BeginFrame();
    for (const auto& draw : draws)
    {
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearColor, black, 1.0f, 0);
        // One GLSL program holds both stages and is bound through the fragment slot; the vertex
        // slot stays empty.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
        const GpuProgramParameters* paramSets[kShaderTypeCount] = {nullptr, params};
        const uint8_t* buffers[kShaderTypeCount] = {nullptr, values.data()};
        Device().SetShadersThreadable(programs, paramSets, buffers);
        EXPECT_TRUE(Device().IsShaderActive(kShaderFragment));
        const Matrix4x4f identity = Matrix4x4f::identity();
        Device().SetProjectionMatrix(identity.m_Data);
        Device().SetViewMatrix(identity.m_Data);
        Device().SetWorldMatrix(draw.world);
        if (draw.override)
            Device().SetMaterialProperties(block);
        Device().BeforeDrawCall(false);
        // The block is used up by the draw it was set for. A draw that wants it again has to set
        // it again, as the loop does.
        EXPECT_TRUE(Device().GetMaterialPropertyRecords().empty()) << "the overrides last one draw";

        const float vertices[] = {-0.8f, -0.8f, 0.0f, 0.8f, -0.8f, 0.0f, 0.0f, 0.8f, 0.0f};
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices);
        glEnableVertexAttribArray(0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray(0);
        unsigned char centre[4] = {};
        glReadPixels(Surface().GetWidth() / 2, Surface().GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
        EXPECT_EQ(centre[1], draw.expectedGreen) << "world " << draw.world[12] << " override " << draw.override;
    }
    // The matrices pass the program's cache: the same draw again makes no GL call, a moved one
    // sends the one matrix. (The first draw below puts back the program's own _Tint, which the
    // last draw's override had replaced.)
    Device().BeforeDrawCall(false);
    {
        // Counts from here, after the extra draw above has brought the program's uniforms back to
        // their own values.
        GLESCallCounter counter;
        Device().BeforeDrawCall(false);
        EXPECT_EQ(counter.GetCount(), 0u) << "nothing changed";
        Device().SetWorldMatrix(offScreen.m_Data);
        Device().BeforeDrawCall(false);
        // The MVP matrix is the one matrix the program declares, so a new world matrix costs a
        // single uniform call. Sending unused matrices as well would raise the count.
        EXPECT_EQ(counter.GetCount(), 1u) << "the moved matrix";
    }
    Device().EndFrame();
    EXPECT_FALSE(reports.Contains("error")) << reports.Text();
    // Unbinds the program before it is deleted below, so the device is not left pointing at freed
    // objects. The temporary arrays live until the call returns.
    Device().SetShadersThreadable(std::array<GpuProgram*, kShaderTypeCount>{}.data(),
                                  std::array<const GpuProgramParameters*, kShaderTypeCount>{}.data(),
                                  std::array<const uint8_t*, kShaderTypeCount>{}.data());
    EXPECT_FALSE(Device().IsShaderActive(kShaderFragment));
    delete program;
    delete params;
}

// A program that failed to compile is bound like any other; the draw goes on without a program and
// the per-draw overrides reach no other program.
TEST_F(DevicesTriangle30, BrokenGlslProgramLeavesTheDrawWithoutProgram)
{
    GpuProgramCreation creation;
    GlslGpuProgramGLES* program;
    {
        CapturedReports quiet; // the compiler's log
        // The name oops is not declared, so the vertex stage does not compile. The fragment stage
        // is valid, and one bad stage is enough to make the program unsupported.
        program = new GlslGpuProgramGLES("#ifdef VERTEX\nvoid main() { gl_Position = oops; }\n#endif\n"
                                         "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n",
                                         creation);
    }
    EXPECT_FALSE(program->IsSupported());
    GpuProgramParameters params;
    // This call goes past the device's record of what is bound. InvalidateState makes the device
    // forget that record, so it does not rely on a stale current program.
    glUseProgram(0);
    Device().InvalidateState();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* paramSets[kShaderTypeCount] = {nullptr, &params};
    const uint8_t* buffers[kShaderTypeCount] = {};
    Device().SetShadersThreadable(programs, paramSets, buffers);
    // An override is set although no program can take it. The draw must still use it up, or it
    // would reach the program of a later draw.
    const float value[4] = {1, 1, 1, 1};
    const MaterialPropertyRecord record{FastPropertyName("_Tint").index, 1, 4, 1, 0, 0};
    Device().SetMaterialProperties(MaterialPropertyBlockView{&record, 1, value, 4});
    Device().BeforeDrawCall(false);
    // The broken program must not be made current, and no earlier one may be put back in its
    // place.
    EXPECT_EQ(devicetest::GetInt(GL_CURRENT_PROGRAM), 0);
    EXPECT_EQ(Device().GetBuiltinSlots(kShaderVertex), GfxDevice::GetDefaultBuiltinSlots());
    EXPECT_TRUE(Device().GetMaterialPropertyRecords().empty());
    // As in the test above, the slots are emptied before the program is deleted.
    GpuProgram* none[kShaderTypeCount] = {};
    const GpuProgramParameters* noParams[kShaderTypeCount] = {};
    Device().SetShadersThreadable(none, noParams, buffers);
    delete program;
}

// --- Texture combiners and the lost-context reload ---

namespace
{
// A stage that samples one texture and replaces the colour with it (both channels).
class ReplaceTextureStage : public TextureCombinerStage
{
public:
    // Colour and alpha get the same word, 0x01010000, so alpha is replaced by the texture in the
    // same way as colour.
    explicit ReplaceTextureStage(TextureID texture) : m_Texture(texture)
    {
        // Argument A = this unit's texture (source kind 1, bits 16-17), operation replace, scale 1.
        colorCombiner = alphaCombiner = (1u << 24) | (1u << 16);
    }
    void PrepareData(const ShaderPropertySheet*, TextureUnitBinding& binding) const override
    {
        // Resets the whole binding first, so nothing left from an earlier use of the unit survives
        // in fields that are not set here.
        binding = TextureUnitBinding();
        binding.texture = m_Texture;
        binding.SetFlags(kTexDim2D, kTexGenNone, true);
    }
    void ResolveConstantColor(const ShaderPropertySheet*, float color[4]) const override
    {
        // Four different values, so a component that ends up in the wrong place shows in the test,
        // which looks at the second and the third.
        color[0] = 0.25f;
        color[1] = 0.5f;
        color[2] = 0.75f;
        color[3] = 1.0f;
    }

private:
    TextureID m_Texture;
};

// Makes the GL texture directly and then ties its name to the device's id, which is what the
// stages and DeleteTexture work with. A 1x1 image is its whole mip chain, so the texture is
// complete even with GL's default mipmapped filter. Being one solid colour, it also gives the same
// result at any coordinate.
TextureID MakeSolidTexture(GfxDevice& device, const unsigned char rgba[4])
{
    const TextureID id = device.CreateTextureID();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    device.RegisterNativeTexture(id, name);
    device.SetTextureParams(id, kTexDim2D, 0, 1, 1, false, 0);
    return id;
}

// The triangle of DrawConstantColorTriangle with texture coordinates on unit 0.
unsigned char DrawTexturedTriangleCentreRed(GfxDeviceGLES& device, DisplaySurface& surface, TextureCombiners* combiners)
{
    device.BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearColor, black, 1.0f, 0);
    // With identity projection and view, the corners below stay at the same places as in the
    // constant-colour triangle, and the centre pixel is covered again.
    const Matrix4x4f identity = Matrix4x4f::identity();
    device.SetProjectionMatrix(identity.m_Data);
    device.SetViewMatrix(identity.m_Data);
    device.SetTextureCombiners(combiners, nullptr);
    device.SetFFVertexColorSupplied(false);
    // The generated program now depends on the combiner stages, so this has to follow
    // SetTextureCombiners.
    device.BeforeDrawCall(false);
    const float vertices[] = {-0.8f, -0.8f, 0.0f, 0.8f, -0.8f, 0.0f, 0.0f, 0.8f, 0.0f};
    const float uvs[] = {0, 0, 1, 0, 0.5f, 1};
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, uvs); // _glesMultiTexCoord0 is location 3
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(3);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
    // Left enabled, this attribute would keep pointing at the local array after the function
    // returns, and a later draw that sets positions alone would read from it.
    glDisableVertexAttribArray(3);
    unsigned char centre[4] = {};
    glReadPixels(surface.GetWidth() / 2, surface.GetHeight() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    device.EndFrame();
    return centre[0];
}

// The hooks below capture nothing, so they record their calls in these file-level variables. The
// count may pass 3 while the index wraps around, so a surplus call shows up in the count without
// writing past the array.
int s_ReloadOrder[3];
int s_ReloadCount = 0;
} // namespace

TEST_F(DevicesTriangle30, CombinerStageTexturesTheTriangle)
{
    const unsigned char red[4] = {255, 0, 0, 255};
    const unsigned char green[4] = {0, 255, 0, 255};
    const TextureID texture = MakeSolidTexture(Device(), red);
    // Green has no red in it. If the record followed the changed list to this texture, the red
    // value read back would be 0 instead of 255.
    const TextureID otherTexture = MakeSolidTexture(Device(), green);
    ReplaceTextureStage stage(texture);
    ReplaceTextureStage otherStage(otherTexture);
    // The caller's list is a temporary (a pass builds it on the stack of its support check): the
    // record keeps its own copy, so a list changed or freed afterwards changes nothing.
    std::vector<const TextureCombinerStage*> stages {&stage};
    TextureCombiners* combiners = Device().CreateTextureCombiners(1, stages.data(), nullptr, false, false);
    ASSERT_NE(combiners, nullptr);
    // Changes the list after the record was made. The first draw must still use the red stage; the
    // second then repeats it with the list's memory given back.
    stages[0] = &otherStage;
    CapturedReports reports;
    EXPECT_EQ(DrawTexturedTriangleCentreRed(Device(), Surface(), combiners), 255);
    stages.clear();
    stages.shrink_to_fit();
    EXPECT_EQ(DrawTexturedTriangleCentreRed(Device(), Surface(), combiners), 255);
    // Without its first letter, the text matches both "Error" and "error".
    EXPECT_FALSE(reports.Contains("rror")) << reports.Text();

    const GLESDeviceState& state = Device().GetState();
    EXPECT_EQ(state.boundUnits, 1);
    EXPECT_EQ(state.activeUnit, 0);
    // The third component of the stage's constant, so ResolveConstantColor was asked during the
    // draw even though the replace operation does not use the colour.
    EXPECT_EQ(state.units[0].envColor[2], 0.75f);
    EXPECT_EQ(state.units[0].colorCombiner, static_cast<int>(stage.colorCombiner));
    // The state keeps the native GL name, not the device's texture id, so the id is translated
    // before comparing.
    EXPECT_EQ(state.units[0].texture, static_cast<int>(Device().GetNativeTexturePointer(texture)));
    EXPECT_FALSE(Device().IsShaderActive(kShaderFragment)) << "combiners unbind any GLSL program";
    const BuiltinVector& envColor = Device().GetBuiltinParamValues().GetVectorParam(kShaderVecFFTextureEnvColor0);
    EXPECT_EQ(envColor.y, 0.5f) << "the stage's constant colour reaches the generated program";
    // The record goes first, while the stages and textures it refers to still exist.
    Device().DeleteTextureCombiners(combiners);
    Device().DeleteTexture(texture);
    Device().DeleteTexture(otherTexture);
}

TEST_F(DevicesTriangle30, ReloadAfterALostContextRebuildsWhatItNeeds)
{
    GfxDeviceResourceHooks hooks;
    // Each hook writes its own number: 4 for textures, 2 for shaders, 1 for render textures. The
    // array then shows the order in which the reload called them.
    hooks.reloadAllTextures = [] { s_ReloadOrder[s_ReloadCount++ % 3] = 4; };
    hooks.reloadAllShaders = [] { s_ReloadOrder[s_ReloadCount++ % 3] = 2; };
    hooks.recreateAllRenderTextures = [] { s_ReloadOrder[s_ReloadCount++ % 3] = 1; };
    SetGfxDeviceResourceHooks(hooks);
    s_ReloadCount = 0;

    const float green[4] = {0, 1, 0, 1};
    unsigned char centre[4] = {};
    unsigned char corner[4] = {};
    // Fills the program cache with one entry, so the reload has something to forget.
    DrawConstantColorTriangle(Device(), Surface(), green, centre, corner);
    FixedFunctionProgramCache& cache = GfxDeviceGLES::GetFixedFunctionCache(true);
    ASSERT_EQ(cache.GetProgramCount(), 1u);
    // The context stays alive here, so the forgotten program object is simply left to it.
    glUseProgram(0);
    Device().ReloadResources();
    // Reset before the checks. The hooks are global, and a failed assertion must not leave them in
    // place for other tests.
    SetGfxDeviceResourceHooks(GfxDeviceResourceHooks());

    EXPECT_EQ(s_ReloadCount, 3);
    EXPECT_EQ(s_ReloadOrder[0], 4);
    EXPECT_EQ(s_ReloadOrder[1], 2);
    EXPECT_EQ(s_ReloadOrder[2], 1);
    // The cached program would be a dead name in a new context, so the reload empties the cache
    // and leaves it to the next draw to build the program again.
    EXPECT_EQ(cache.GetProgramCount(), 0u);
    EXPECT_EQ(Device().GetFogParams().mode, kFogUnknown) << "ends with InvalidateState";
    DrawConstantColorTriangle(Device(), Surface(), green, centre, corner);
    EXPECT_EQ(centre[1], 255) << "the generated program is made again";
    EXPECT_EQ(cache.GetProgramCount(), 1u);
}
