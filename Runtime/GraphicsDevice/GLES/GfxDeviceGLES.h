#pragma once
// The OpenGL ES devices' shared class. GfxDeviceGLES20 and GfxDeviceGLES30 are this class with
// the device kind fixed; they differ only where the OpenGL ES version does (texture targets, the
// comparison of a disabled depth test, the viewport rule, uniform blocks for the generated
// programs, the overrides each adds). Every GL state the device touches is mirrored in its
// GLESDeviceState, and a GL call is made only when a value changes.
//
// Which later work completes what: vertex buffers, dynamic buffers, render surfaces, texture
// upload, immediate-mode drawing, read-back and GPU skinning keep the base device's defaults; the
// frame cycle does the least a headless run needs (BeginFrame binds the display's back buffer,
// PresentFrame flushes and calls the present hook).
//
// Start-up and shut-down of the process's device: InitializeGfxDevice / CleanupGfxDevice
// (declared in GfxDevice.h; the options form and the display surface are below).
//
// Main thread only.

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GLES/GLESRenderState.h"
#include "Runtime/GraphicsDevice/GLES/GLESTransformState.h"

#include <cstdint>
#include <vector>

class ConstantBufferSet;
class DisplaySurface;
class FixedFunctionProgramCache;
class GlslGpuProgramGLES;
struct FixedFunctionState;

// The per-device state record: transforms, texture units, fixed-function inputs, the bound GLSL
// program, the mirrored GL state and the ES 3.0 uniform buffers. The record of the device made
// last is the process-wide current one (other device code reaches the active unit through it).
struct GLESDeviceState
{
    explicit GLESDeviceState(bool openGLES3);
    ~GLESDeviceState();
    GLESDeviceState(const GLESDeviceState&) = delete;
    GLESDeviceState& operator=(const GLESDeviceState&) = delete;

    GLESTransformState transform;
    GLESRenderState render;
    ConstantBufferSet* constantBuffers = nullptr; // ES 3.0 only

    TextureUnitStateGLES units[kMaxTextureUnitsGLES];
    int boundUnits = 0;
    int activeUnit = -1;
    uint32_t positionTexGenMask = 0;
    uint32_t normalTexGenMask = 0;

    FixedFunctionInputsGLES ff;

    // The bound GLSL program (null: fixed function) and a copy of its value buffer.
    GlslGpuProgramGLES* program = nullptr;
    const GpuProgramParameters* programParams = nullptr;
    std::vector<uint8_t> programValues;
};
GLESDeviceState* GetCurrentGLESDeviceState();

class GfxDeviceGLES : public GfxThreadableDevice
{
public:
    ~GfxDeviceGLES() override;

    bool IsOpenGLES3() const { return m_ES3; }
    GLESDeviceState& GetState() { return m_State; }
    const GLESDeviceState& GetState() const { return m_State; }

    // The framebuffer that stands for the window (the display surface's back buffer) and its size;
    // BeginFrame binds it. 0 is the default framebuffer.
    void SetBackBuffer(unsigned framebuffer, int width, int height);
    // Called by PresentFrame after the flush (the shell's present). Null: none.
    using PresentCallback = void (*)(GfxDeviceGLES& device);
    static void SetPresentCallback(PresentCallback callback);
    int GetPresentedFrameCount() const { return m_PresentedFrames; }

    // Draw paths call these before BeforeDrawCall: whether the draw feeds the colour input from
    // the mesh, and its topology (points change the generated program).
    void SetFFVertexColorSupplied(bool supplied) { m_State.ff.vertexColorSupplied = supplied; }
    void SetDrawTopology(int topology) { m_State.ff.topology = topology; }
    // glUseProgram only when the name differs from the device's current program.
    void UseProgramCachedGLES3(unsigned program);

    // The process-wide fixed-function program caches, one per device kind.
    static FixedFunctionProgramCache& GetFixedFunctionCache(bool openGLES3);

    // --- GfxDevice: render state ---
    void InvalidateState() override;
    void BeforePluginRender() override {}
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool) override {}
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    // --- transforms ---
    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const float matrix[16]) override;
    void GetWorldViewMatrix(float outMatrix[16]) const override;
    const float* GetWorldMatrix() const override;
    const float* GetViewMatrix() const override;
    const float* GetProjectionMatrix() const override;
    const float* GetDeviceProjectionMatrix() const override;
    void SetNormalizationBackface(int normalizationMode, bool backface) override;

    // --- fixed-function lighting, material, colour ---
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterialMode) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override;
    void SetColor(const float color[4]) override;

    // --- viewport and scissor ---
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int outRect[4]) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    void GetScissorRect(int outRect[4]) const override;

    // --- textures and combiners ---
    TextureCombiners* CreateTextureCombiners(int count, const TextureCombinerStage* const* stages,
                                             const ShaderPropertySheet* sheet, bool usesVertexColorOrLighting,
                                             bool separateSpecular) override;
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const ShaderPropertySheet* sheet) override;
    void SetTexture(int shaderType, int unit, int samplerUnit, TextureID texture, int dimension, float mipBias) override;
    void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel, bool hasMipMaps,
                          int colorSpace) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    void ReservedOperation1() override {}
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                         int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    uintptr_t GetNativeTexturePointer(TextureID texture) override;

    // --- programs ---
    bool IsShaderActive(int shaderType) const override;
    void DestroySubProgram(ShaderSubProgram* subProgram) override;
    void SetConstantBufferInfo(int nameId, int size) override;

    // --- lights and fog ---
    void DisableLights(int startIndex) override;
    void SetLight(int index, const VertexLightDesc& light) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const FogParams& fog) override;
    void DisableFog() override;

    // --- frame cycle (the headless least; completed by the frame-cycle work) ---
    bool IsPresentExternal() override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    void FinishRendering() override;

    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;

    void ReloadResources() override;

    // --- vertex and index buffers, the dynamic buffer, batching, CPU skinning, shapes ---

    // --- render surfaces, framebuffers, the frame cycle, immediate mode, read-back ---

    // --- texture upload, GPU skinning ---

    // --- GfxThreadableDevice ---
    void ThreadableReserved() override {}
    bool IsThreadableDeviceReady() const override { return true; }
    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureUnitBinding* bindings,
                                       const float* texEnvColors) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramsBuffer[kShaderTypeCount]) override;
    int CreateShaderProgramForFog(GpuProgramSet& programs, int fogMode) override;
    bool ThreadableQuery() const override { return false; }

protected:
    explicit GfxDeviceGLES(bool openGLES3);

    // Whether the bound colour target can take colour. Only the back buffer exists until render
    // surfaces are built, and it always can.
    bool ColorTargetTakesColor() const { return true; }

private:
    void ActivateTextureUnit(int unit);
    void UpdateTexGenMasks(int unit);
    void ApplyBuiltinMatrices(const GpuProgramParameters& params, bool constantBuffersInUse);
    void ApplyMaterialPropertyOverrides(bool glslProgramApplied);
    void FillFixedFunctionState(FixedFunctionState& state) const;

    const bool m_ES3;
    GLESDeviceState m_State;
    unsigned m_BackBufferFramebuffer = 0;
    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
    int m_PresentedFrames = 0;
    int m_AppliedFogMode = 0; // fog variant of the last applied GLSL program

    // State of the buffers, dynamic buffer, batching and skinning work:

    // State of the render surfaces, frame cycle, immediate mode and read-back work:

    // State of the texture upload and GPU skinning work:
};

// Start-up with explicit choices (InitializeGfxDevice() reads them from the command line:
// "--gles 2" or "--gles 3"; without it ES 3.0 with a fall-back to ES 2.0).
struct GfxDeviceOptions
{
    // 0: ES 3.0, falling back to ES 2.0; 2 or 3: only that version.
    int glesVersion = 0;
    int width = 640;
    int height = 480;
};
bool InitializeGfxDevice(const GfxDeviceOptions& options);
// The options InitializeGfxDevice() takes from the command line; false (reported) when the
// "--gles" value is neither 2 nor 3.
bool GetGfxDeviceOptionsFromCommandLine(GfxDeviceOptions& options);
// The display surface the device draws into (null before start-up or after shut-down).
DisplaySurface* GetGfxDisplaySurface();
// The line the shell prints (as "   %s\n") and exits with status 1 after a failed start-up.
inline constexpr const char* kGfxDeviceInitFailedMessage = "gfx device intialization failed";
