#pragma once
// The OpenGL ES devices' shared class. GfxDeviceGLES20 and GfxDeviceGLES30 are this class with
// the device kind fixed; they differ only where the OpenGL ES version does (texture targets, the
// comparison of a disabled depth test, the viewport rule, uniform blocks for the generated
// programs, the overrides each adds). Every GL state the device touches is mirrored in its
// GLESDeviceState, and a GL call is made only when a value changes.
//
// The device's work is spread over files by topic: render state, transforms, lights and texture
// stages here; vertex and index buffers, the dynamic buffer, batching, CPU skinning and shapes in
// GfxDeviceGLESBuffers.cpp; render surfaces, the frame cycle, immediate mode and read-back in
// GfxDeviceGLESFrame.cpp; texture upload in TextureUploadGLES.cpp and GPU skinning in
// GpuSkinningGLES30.cpp.
//
// Start-up and shut-down of the process's device: the back end's table (GfxBackEndGLES.h), which
// InitializeGfxDevice / CleanupGfxDevice of the interface (GfxBackEnd.h) call.
//
// Main thread only.

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GLES/GLESRenderState.h"
#include "Runtime/GraphicsDevice/GLES/GLESTransformState.h"

#include <cstdint>
#include <memory>
#include <vector>

class ConstantBufferSet;
class FramebufferCacheGLES30;
class FramebufferGLES30;
class RenderSurfaceGLES30;
class FixedFunctionProgramCache;
class GlslGpuProgramGLES;
struct FixedFunctionState;
struct UniformCache;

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
    std::unique_ptr<ConstantBufferSet> constantBuffers; // ES 3.0 only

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

    // --- frame cycle (GfxDeviceGLESFrame.cpp) ---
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
    // Buffers of the device's kind (GLES2VBO / GLES3VBO, VBOGLES.h), linked into its list; the
    // dynamic buffer (DynamicGLES2VBO / DynamicGLES3VBO) is made on first request.
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;
    // The CPU skinning pass (SkinMesh.h) and batching (GfxDeviceBatching.h).
    void BeginSkinning(int expectedCount) override;
    bool SkinMesh(const SkinningWorkItem& item, VBO* vbo) override;
    void EndSkinning() override;
    bool BeginStaticBatching(const VertexChannelBindings& channels, int topology) override;
    int StaticBatchMesh(int firstVertex, int vertexCount, const void* const* indexSource, size_t indexByteOffset,
                        int indexCount) override;
    void EndStaticBatching(VBO& vbo, const float worldMatrix[16], int transformType) override;
    bool BeginDynamicBatching(const VertexChannelBindings& channels, uint32_t channelMask, int maxVertices, int maxIndices,
                              int topology) override;
    int DynamicBatchMesh(const BatchMeshSource& mesh, const float worldMatrix[16], int firstVertex, int vertexCount,
                         const void* const* indexSource, size_t indexByteOffset, int indexCount) override;
    void EndDynamicBatching(int transformType) override;
    int DynamicBatchSprite(const BatchSpriteSource& sprite, const float worldMatrix[16], int vertexCount,
                           const uint16_t* indices, int indexCount, uint32_t color) override;
    void ImmediateShape(float x, float y, float z, float size, int shape) override;
    // The dynamic buffer when it exists (null before the first GetDynamicVBO).
    DynamicVBO* GetDynamicVBOIfCreated() const;

    // --- render surfaces, framebuffers, the frame cycle, immediate mode, read-back ---
    // (GfxDeviceGLESFrame.cpp; the surfaces and framebuffers underneath are RenderSurfaceGLES20.h
    // on ES 2.0 and RenderSurfaceGLES30.h / FramebufferGLES30.h on ES 3.0.)
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                 int dimension, int colorFormat, uint32_t createFlags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension,
                                                 int depthFormat, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void SetRenderTargets(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, int mipLevel,
                          int cubeFace) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(int topology) override;
    void ImmediateEnd() override;
    // Vertices collected since ImmediateBegin (tests).
    int GetImmediateVertexCount() const;

    // Read the bound target (the pending one on ES 2.0) bottom-up as RGBA32.
    bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba32Destination) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int x, int y, int width,
                               int height) override;

    // ES 2.0: binds the pending render target (draws, clears, state invalidation call it first).
    void ApplyPendingRenderTarget();
    // Whether GL has the requested target bound (viewport and scissor go to GL only then).
    bool IsRenderTargetBound() const;
    // ES 3.0: the current framebuffer record (null: the back buffer) and the cache.
    FramebufferGLES30* GetCurrentFramebufferGLES30() const { return m_CurrentFramebuffer; }
    FramebufferCacheGLES30& GetFramebufferCacheGLES30();
    // ES 2.0: an auxiliary framebuffer name (slot 0 or 1), generated on first need.
    unsigned EnsureAuxFramebuffer(int slot);

    // --- texture upload, GPU skinning ---
    // Texture upload (TextureUploadGLES.h): the data is checked against the format, size and level
    // count (an error and no upload when it is short), then handed to the version's upload.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                         int mipCount, uint32_t uploadFlags, int skipMipLevels, int usage, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override;
    // Transform-feedback skinning (GpuSkinningGLES30.h), ES 3.0 only: the ES 2.0 device offers no
    // info and ignores the other four.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertices, const void* boneInfluences, bool dirty) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const float* poses) override;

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

    // Whether the bound colour target can take colour: not a depth-only render texture or a
    // framebuffer without colour attachment.
    bool ColorTargetTakesColor() const;

private:
    void ActivateTextureUnit(int unit);
    void UpdateTexGenMasks(int unit);
    // cache: the applied program's uniform cache, through which its matrices go (null: uncached).
    void ApplyBuiltinMatrices(const GpuProgramParameters& params, bool constantBuffersInUse, UniformCache* cache);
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
    // The dynamic buffer, the batching state and the skinning pass; made on first use, destroyed
    // with the device (the holder's destructor, while the context is still current).
    struct BufferWork;
    struct BufferWorkHolder
    {
        BufferWork* work = nullptr;
        ~BufferWorkHolder();
    };
    BufferWork& GetBufferWork();
    // Disables every vertex attribute array and clears the buffers' remembered mask (state
    // invalidation).
    void ResetVertexAttributeState();
    BufferWorkHolder m_BufferWork;

    // State of the render surfaces, frame cycle, immediate mode and read-back work:
    struct ImmediateModeGLES;
    void InitRenderSurfaces();
    void ShutdownRenderSurfaces();
    void NoteBackBufferChanged();
    void ForgetRenderSurfacesAfterContextLoss();
    void BindBackBufferGLES30();
    RenderSurfaceGLES30* ResolveSourceForRead(int x, int y, int width, int height, bool& resolved);
    unsigned m_AuxFramebuffers[2] = {0, 0};
    FramebufferCacheGLES30* m_FramebufferCache = nullptr;
    FramebufferGLES30* m_CurrentFramebuffer = nullptr;
    RenderSurfaceGLES30* m_DummyColorSurface = nullptr;
    RenderSurfaceGLES30* m_DummyDepthSurface = nullptr;
    ImmediateModeGLES* m_Immediate = nullptr;

    // State of the texture upload and GPU skinning work:
};
