#pragma once
// GfxDevice: the one graphics device of the process. Every renderer, camera, material, texture and
// mesh reaches the GPU through it. It owns the render state (interned state objects, matrices,
// lights, fog, textures, render targets), the built-in shader parameter values, the per-frame draw
// statistics, texture identifiers and the vertex-light set-up for fixed-function lighting.
//
// The concrete devices are the OpenGL ES 2.0 and 3.0 devices of the back end (GLES/, a library
// above this one that registers itself through GfxBackEnd.h); both derive from
// GfxThreadableDevice. All device work happens on the
// main thread; only CreateTextureID and CreateIdentifier may be called from any thread.
//
// The virtual operations keep a fixed order (179 here, six more in GfxThreadableDevice). Each is
// either implemented here (the comment says what the base does) or pure. The operations a device
// may lack (vertex buffers, dynamic buffers, render surfaces, texture upload, the frame cycle and
// read-back, GPU skinning, batching and CPU skinning) have a safe default here, so that a device
// without them (the null device, the test devices) still works: the default does nothing, answers
// null / false, or reports that the operation is not available. The GLES devices override them.
//
// Higher subsystems' types come in as records or interfaces owned by this folder
// (ShaderPropertySheet, TextureCombinerStage, ShaderSubProgram, GfxDeviceResourceHooks below) or
// as forward-declared types that this folder only passes along.

#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDeviceStats.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GpuProgramParameters.h"
#include "Runtime/GraphicsDevice/ShaderPropertySheet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Services/GfxDeviceResourceHooks.h"
#include "Runtime/Services/GfxTimeSource.h"

class GpuProgram;
class GpuProgramCreation;
struct GpuProgramSet;
class ShaderSubProgram;
class VertexChannelBindings;
class VBO;
class DynamicVBO;
class RenderSurfaceBase;
class GPUSkinningInfo;
struct SkinningWorkItem;
struct BatchMeshSource;
struct BatchSpriteSource;
class ImageReference;

// A render surface handle as the device hands it out (null is none).
using RenderSurfaceHandle = RenderSurfaceBase*;

double GetGfxTime();

class GfxDevice
{
public:
    GfxDevice();
    // Frees the vertex-buffer list head, the material-property arrays and the texture slots.
    // Derived devices run their own destructor first.
    virtual ~GfxDevice();

    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // --- State ---
    // Forget every cached API state so the next setter re-issues it; the fog mode becomes -1.
    virtual void InvalidateState() = 0;
    // Base: InvalidateState. A native render plugin is about to / did touch the API directly.
    virtual void BeforePluginRender();
    virtual void AfterPluginRender();
    // Stores the value in platformValue; nothing reads it.
    virtual void SetPlatformValue(void* value);
    // Clears the current target: clearFlags is a ClearFlags mask; color four floats.
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    // Base: flips the built-in projection (see the .cpp); the GLES devices render bottom-up and
    // replace it with nothing.
    virtual void SetInvertProjectionMatrix(bool enable);

    // One object per distinct descriptor, alive as long as the device. Out-of-range values are
    // clamped to a safe state and reported by the device.
    virtual const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) = 0;

    // Base: error "GfxDevice does not support recording".
    virtual void RecordSetBlendState(const DeviceBlendState* state, int alphaRefPropertyId, const ShaderPropertySheet* sheet);
    // No API call when state and reference equal the current ones; null records null.
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    // Flips the front face on top of the transform's own flip.
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetWireframe(bool enable) = 0;
    virtual bool GetWireframe() const = 0;

    // --- Transforms ---
    // Base: SetWorldMatrix(matrix), then SetNormalizationBackface(type & 3, (type >> 2) & 1).
    virtual void SetWorldMatrixAndType(const float matrix[16], int transformType);
    virtual void SetWorldMatrix(const float matrix[16]) = 0;
    // Also derives the view-projection and resets the world matrix to identity.
    virtual void SetViewMatrix(const float matrix[16]) = 0;
    virtual void SetProjectionMatrix(const float matrix[16]) = 0;
    virtual void GetWorldViewMatrix(float outMatrix[16]) const = 0;
    virtual const float* GetWorldMatrix() const = 0;
    virtual const float* GetViewMatrix() const = 0;
    virtual const float* GetProjectionMatrix() const = 0;
    virtual const float* GetDeviceProjectionMatrix() const = 0;
    // Base: orvel_Scale := (0, 0, 0, s).
    virtual void SetInverseScale(float invScale);
    virtual void SetNormalizationBackface(int normalizationMode, bool backface) = 0;

    // --- Fixed-function lighting, material and colour ---
    virtual void SetFFLighting(bool on, bool separateSpecular, int colorMaterialMode) = 0;
    // Base: error "GfxDevice does not support recording". The five ids are ambient, diffuse,
    // specular, emission and shininess properties.
    virtual void RecordSetMaterial(const int propertyIds[5], const ShaderPropertySheet* sheet);
    // Colours are four floats each; shininess is clamped to 0..1 and times 128 by the devices.
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                             float shininess) = 0;
    // Base: error "GfxDevice does not support recording".
    virtual void RecordSetColor(int colorPropertyId, const ShaderPropertySheet* sheet);
    virtual void SetColor(const float color[4]) = 0;

    // --- Viewport and scissor ---
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void GetViewport(int outRect[4]) const = 0;
    virtual void SetScissorRect(int x, int y, int width, int height) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int outRect[4]) const = 0;

    // --- Textures and texture combiners ---
    // Null when the device cannot run that many stages (count + 3 reaching the vertex attribute
    // limit on the GLES devices). The record holds a copy of the list of count stage pointers, so
    // the list may be freed once this returns; the stages themselves stay the caller's.
    virtual TextureCombiners* CreateTextureCombiners(int count, const TextureCombinerStage* const* stages,
                                                     const ShaderPropertySheet* sheet, bool usesVertexColorOrLighting,
                                                     bool separateSpecular) = 0;
    // Frees and nulls.
    virtual void DeleteTextureCombiners(TextureCombiners*& combiners) = 0;
    virtual void SetTextureCombiners(TextureCombiners* combiners, const ShaderPropertySheet* sheet) = 0;
    virtual void SetTexture(int shaderType, int unit, int samplerUnit, TextureID texture, int dimension, float mipBias) = 0;
    // filterMode 0 point, 1 bilinear, 2 trilinear; wrapMode 0 repeat, 1 clamp; colorSpace 0
    // gamma, 1 linear.
    virtual void SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                  bool hasMipMaps, int colorSpace) = 0;
    virtual void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) = 0;
    virtual void ReservedOperation1() = 0;
    // Base: copies the block's records and values into materialPropertyRecords/Values.
    virtual void SetMaterialProperties(const MaterialPropertyBlockView& block);

    // --- Programs ---
    // Base: CreateGpuProgramFromSource with this device's renderer type.
    virtual GpuProgram* CreateGpuProgram(const std::string& source, GpuProgramCreation& creation);
    // The non-threadable way to bind a pass's programs.
    virtual void SetShadersMainThread(const GpuProgramSet& programs, const ShaderPropertySheet* sheet) = 0;
    virtual bool IsShaderActive(int shaderType) const = 0;
    // Destroys and frees the sub-program object.
    virtual void DestroySubProgram(ShaderSubProgram* subProgram) = 0;
    // Base: deletes a non-null program.
    virtual void DestroyGpuProgram(GpuProgram* program);
    // Base: nothing. The ES 3.0 device makes sure a uniform buffer of that name and size exists.
    virtual void SetConstantBufferInfo(int nameId, int size);

    // --- Lights and fog ---
    virtual void DisableLights(int startIndex) = 0;
    virtual void SetLight(int index, const VertexLightDesc& light) = 0;
    virtual void SetAmbient(const float ambient[4]) = 0;
    // Base: error "GfxDevice does not support recording".
    virtual void RecordEnableFog(int fogMode, int fogStartId, int fogEndId, int fogDensityId, int fogColorId,
                                 const ShaderPropertySheet* sheet);
    virtual void EnableFog(const FogParams& fog) = 0;
    virtual void DisableFog() = 0;

    // --- Vertex buffers ---
    // Default: null with an error; a device makes its buffer kind and registers it (RegisterVBO).
    virtual VBO* CreateVBO();
    // Default: unregisters and deletes it.
    virtual void DeleteVBO(VBO* vbo);
    // Releases a recorded-draw handle that a renderer stored for a mesh. No device here hands
    // such handles out, so none releases anything.
    virtual void ReleaseDrawHandle(uintptr_t /*handle*/) {}
    // Default: a stand-in that holds nothing and draws nothing (reported once).
    virtual DynamicVBO& GetDynamicVBO();

    // --- CPU skinning and batching ---
    // Defaults: no skinning pass (SkinMesh false), no batching (Begin... false, counts 0), so
    // callers draw each object on its own.
    virtual void BeginSkinning(int expectedCount);
    virtual bool SkinMesh(const SkinningWorkItem& item, VBO* vbo);
    virtual void EndSkinning();
    virtual bool BeginStaticBatching(const VertexChannelBindings& channels, int topology);
    virtual int StaticBatchMesh(int firstVertex, int vertexCount, const void* const* indexSource, size_t indexByteOffset,
                                int indexCount);
    virtual void EndStaticBatching(VBO& vbo, const float worldMatrix[16], int transformType);
    virtual bool BeginDynamicBatching(const VertexChannelBindings& channels, uint32_t channelMask, int maxVertices,
                                      int maxIndices, int topology);
    virtual int DynamicBatchMesh(const BatchMeshSource& mesh, const float worldMatrix[16], int firstVertex, int vertexCount,
                                 const void* const* indexSource, size_t indexByteOffset, int indexCount);
    virtual void EndDynamicBatching(int transformType);
    virtual int DynamicBatchSprite(const BatchSpriteSource& sprite, const float worldMatrix[16], int vertexCount,
                                   const uint16_t* indices, int indexCount, uint32_t color);
    // Base: batches += 1 and the batched figures grow by the arguments.
    virtual void AddBatchingStats(int primitives, int vertices, int drawCalls);

    // --- GPU skinning ---
    // Defaults: no info (null); the others do nothing.
    virtual GPUSkinningInfo* CreateGPUSkinningInfo();
    virtual void DeleteGPUSkinningInfo(GPUSkinningInfo* info);
    virtual void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame);
    virtual void UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertices, const void* boneInfluences, bool dirty);
    virtual void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const float* poses);

    // --- Render surfaces ---
    // Defaults: null surfaces (with an error), nothing bound; SetRenderTargets counts the change.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth,
                                                         int dimension, int colorFormat, uint32_t createFlags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
                                                         int dimension, int depthFormat, uint32_t createFlags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void SetRenderTargets(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface,
                                  int mipLevel, int cubeFace);
    // Base: SetRenderTargets without the flags.
    virtual void SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface,
                                           int mipLevel, int cubeFace, uint32_t flags);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination);
    virtual void DiscardContents(RenderSurfaceHandle& surface);
    // Base: nothing.
    virtual void RenderTargetHint();
    virtual void SurfaceHint(RenderSurfaceHandle surface);
    // Base: nothing. The ES 3.0 device blits the depth.
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface);
    // Defaults: the back buffer's surfaces.
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index);
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface();
    // Base: the stored back-buffer handles.
    virtual RenderSurfaceHandle GetBackBufferColorSurface();
    virtual RenderSurfaceHandle GetBackBufferDepthSurface();
    virtual void SetBackBufferColorSurface(RenderSurfaceHandle surface);
    virtual void SetBackBufferDepthSurface(RenderSurfaceHandle surface);
    // Base: width and height both at most the capability record's maxRenderTextureSize; the
    // formats are not consulted.
    virtual bool SupportsRenderTextureSize(int width, int height, int colorFormat, int depthFormat) const;
    // Default: nothing.
    virtual void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t keepMask);

    // --- Texture identifiers and upload ---
    // Base: atomically raises the process-wide counter (first value 11); never reused.
    virtual TextureID CreateTextureID();
    // Base: nothing.
    virtual void FreeTextureID(TextureID texture);
    // Base: returns its argument.
    virtual uintptr_t NativeTextureFromPointer(uintptr_t nativePointer);
    // Base: inserts or overwrites the pair in the TextureIdMap.
    virtual void RegisterNativeTexture(TextureID texture, uintptr_t nativeName);
    // Defaults report that upload is not available.
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height,
                                 int format, int mipCount, uint32_t uploadFlags, int skipMipLevels, int usage, int colorSpace);
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y,
                                        int width, int height, int format, int colorSpace);
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                                   int mipCount, uint32_t uploadFlags, int colorSpace);
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 int format, int mipCount, uint32_t uploadFlags);
    // Deletes the API texture and forgets it on every unit.
    virtual void DeleteTexture(TextureID texture) = 0;
    // Base: (1, 1).
    virtual std::pair<int, int> ReservedPairQuery();
    virtual void ReservedOperation2();

    // --- Frame cycle ---
    // Defaults: presents itself (true); BeginFrame / EndFrame set and clear insideFrame;
    // PresentFrame does nothing; the state is always valid; FinishRendering does nothing.
    virtual bool IsPresentExternal();
    virtual void BeginFrame();
    virtual void EndFrame();
    virtual void PresentFrame();
    // Base: PresentFrame.
    virtual void Present();
    virtual bool IsValidState();
    // Base: true.
    virtual bool HandleInvalidState();
    virtual void ReservedOperation3();
    virtual void FinishRendering();
    // Base: no fences (nothing, 0, nothing).
    virtual void InsertFence();
    virtual uint32_t GetNextFence();
    virtual void WaitOnFence(uint32_t fence);
    // Base: nothing.
    virtual void PlatformEvent1(int value);
    virtual void PlatformEvent2(int value);

    // --- Immediate mode ---
    // Default: nothing (a device draws the debug shapes with DrawImmediateShape, GfxDeviceBatching.h).
    virtual void ImmediateShape(float x, float y, float z, float size, int shape);
    // Defaults collect nothing and draw nothing.
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(int topology);
    virtual void ImmediateEnd();

    // --- Read-back ---
    // Defaults: false with an error; Grab does nothing.
    virtual bool ReadPixels(int x, int y, int width, int height, uint8_t* rgba32Destination);
    virtual bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY);
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle colorSurface, RenderSurfaceHandle depthSurface, int x, int y,
                                       int width, int height);

    // Applies transforms, built-in values, the fixed-function program or the bound program's
    // uniforms before a draw.
    virtual void BeforeDrawCall(bool immediateMode) = 0;
    virtual void ReservedOperation4();

    virtual bool IsPositionRequiredForTexGen(int unit) const = 0;
    virtual bool IsNormalRequiredForTexGen(int unit) const = 0;
    virtual bool IsPositionRequiredForTexGenAny() const = 0;
    virtual bool IsNormalRequiredForTexGenAny() const = 0;
    virtual void ReservedOperation5();

    // --- Statistics ---
    // Base: zeroes the current statistics' counters.
    virtual void ResetFrameStats();
    // Base: inClientFrame := true, clientFrameStart := now.
    virtual void BeginFrameStats();
    // Base: inClientFrame := false, clientFrameTime += now - clientFrameStart.
    virtual void EndFrameStats();
    // Base: saved := current / current := saved (the fields GfxDeviceStats::CopyFrameStatsFrom names).
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void ReservedOperation6();

    // Releases or re-creates every API object the device owns after a lost context, then
    // InvalidateState.
    virtual void ReloadResources() = 0;
    // Base: 0 and 2.
    virtual int GetDefaultRenderTextureFormat();
    virtual int GetDefaultHDRRenderTextureFormat();
    virtual int ReservedQuery1();
    // Base: 0. The GLES devices look the identifier up in the TextureIdMap.
    virtual uintptr_t GetNativeTexturePointer(TextureID texture);
    // Base: the TextureIdMap's name of the identifier, 0 when absent.
    virtual uintptr_t GetNativeTextureID(TextureID texture);
    // Base: for every render plugin: BeforePluginRender, its callback with eventId, AfterPluginRender.
    virtual void InsertCustomMarker(int eventId);
    // Base: atomically raises the second process-wide counter (first value 1).
    virtual int CreateIdentifier();
    virtual void FreeIdentifier(int identifier);

    // Seventeen reserved hooks; none has an effect (the seventh answers 0).
    virtual void ReservedHook1();
    virtual void ReservedHook2();
    virtual void ReservedHook3();
    virtual void ReservedHook4();
    virtual void ReservedHook5();
    virtual void ReservedHook6();
    virtual int ReservedHook7();
    virtual void ReservedHook8();
    virtual void ReservedHook9();
    virtual void ReservedHook10();
    virtual void ReservedHook11();
    virtual void ReservedHook12();
    virtual void ReservedHook13();
    virtual void ReservedHook14();
    virtual void ReservedHook15();
    virtual void ReservedHook16();
    virtual void ReservedHook17();

    // Base: nothing; stereo rendering calls it with 1 before the second eye, 0 afterwards.
    virtual void SetStereoEye(int eye);
    virtual int ReservedQuery2();
    // Base: nothing; no secondary display exists here.
    virtual void SetDisplayTarget(int displayIndex);

    // --- Not virtual ---
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }

    BuiltinParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    const FogParams& GetFogParams() const { return m_FogParams; }
    FogParams& GetWritableFogParams() { return m_FogParams; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    // The memory the device's storage takes, in bytes: two counters (one kept in 32 bits, one in
    // 64 bits, for the callers that count in either) whose sum is the memory in use. The shadow
    // maps size themselves against it.
    void ChangeMemoryUsage32(int32_t deltaBytes) { m_MemoryUsage32 += deltaBytes; }
    void ChangeMemoryUsage64(int64_t deltaBytes) { m_MemoryUsage64 += deltaBytes; }
    int64_t GetMemoryUsage() const { return static_cast<int64_t>(m_MemoryUsage32) + m_MemoryUsage64; }

    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
    bool IsRecording() const { return m_IsRecording; }
    bool IsThreadable() const { return m_IsThreadable; }
    // Dynamic batching is refused while either of two states is set: a display list is being
    // recorded (IsRecording), or a caller turned batching off for what it draws next (the draws
    // then go one by one, each with its own world matrix).
    void SetDynamicBatchingDisabled(bool disabled) { m_DynamicBatchingDisabled = disabled; }
    bool IsDynamicBatchingDisabled() const { return m_DynamicBatchingDisabled; }
    bool IsDynamicBatchingAllowed() const { return !m_IsRecording && !m_DynamicBatchingDisabled; }

    void* GetActiveRenderTexture() const { return m_ActiveRenderTexture; }
    void SetActiveRenderTexture(void* renderTexture) { m_ActiveRenderTexture = renderTexture; }

    // The per-object built-in slot tables, one per shader type; all point at the default table
    // (sixteen unbound records) after construction and after ResetBuiltinSlots. BeforeDrawCall
    // points the vertex entry at the applied program's table.
    const BuiltinShaderParamSlot* GetBuiltinSlots(int shaderType) const { return m_BuiltinSlots[shaderType]; }
    void SetBuiltinSlots(int shaderType, const BuiltinShaderParamSlot* slots)
    {
        m_BuiltinSlots[shaderType] = slots != nullptr ? slots : m_DefaultBuiltinSlots;
    }
    void ResetBuiltinSlots();
    static const BuiltinShaderParamSlot* GetDefaultBuiltinSlots() { return m_DefaultBuiltinSlots; }

    const std::vector<MaterialPropertyRecord>& GetMaterialPropertyRecords() const { return m_MaterialPropertyRecords; }
    const std::vector<float>& GetMaterialPropertyValues() const { return m_MaterialPropertyValues; }

    int GetRenderer() const { return m_Renderer; }
    bool UsesOpenGLTextureCoords() const { return m_RenderTargetsBottomUp; }
    bool GetRenderTargetsBottomUp() const { return m_RenderTargetsBottomUp; }
    bool GetHalfTexelOffset() const { return m_HalfTexelOffset; }
    void* GetPlatformValue() const { return m_PlatformValue; }
    int GetBackBufferDepthKind() const { return m_BackBufferDepthKind; }

    // The device's vertex buffers, an intrusive circular list (see VBO.h).
    VBO& GetVBOList() { return *m_VBOList; }

    // Ticks of the device's time source (nanoseconds) for the draw and batching times.
    static int64_t GetTicks();

protected:
    BuiltinParamValues m_BuiltinParamValues;
    FogParams m_FogParams;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    int32_t m_MemoryUsage32 = 0;
    int64_t m_MemoryUsage64 = 0;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    bool m_DynamicBatchingDisabled = false;
    void* m_ActiveRenderTexture = nullptr;
    const BuiltinShaderParamSlot* m_BuiltinSlots[kShaderTypeCount];
    static const BuiltinShaderParamSlot m_DefaultBuiltinSlots[kBuiltinSlotCount];
    std::vector<MaterialPropertyRecord> m_MaterialPropertyRecords;
    std::vector<float> m_MaterialPropertyValues;
    bool m_InvertProjection = false;
    int32_t m_Renderer = kGfxRendererNull;
    bool m_RenderTargetsBottomUp = false;
    bool m_HalfTexelOffset = false;
    void* m_PlatformValue = nullptr;
    // 0 no depth buffer, 1 16-bit depth, 2 deeper.
    int32_t m_BackBufferDepthKind = 0;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    VBO* m_VBOList;
};

// The base of both GLES devices: binds a pass's programs through SetShadersThreadable, with the
// values gathered beforehand, instead of SetShadersMainThread.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() = default;

    // Error "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead";
    // no program is bound.
    void SetShadersMainThread(const GpuProgramSet& programs, const ShaderPropertySheet* sheet) override;

    virtual void ThreadableReserved() = 0;
    virtual bool IsThreadableDeviceReady() const = 0;
    // Applies the unit bindings (ApplyTextureUnitBinding) and stores each unit's environment
    // colour (four floats per stage) and combiner words.
    virtual void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureUnitBinding* bindings,
                                               const float* texEnvColors) = 0;
    // programs, parameter sets and value buffers indexed by ShaderType; the vertex position holds
    // a combined GLSL ES program when there is one.
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const params[kShaderTypeCount],
                                      const uint8_t* const paramsBuffer[kShaderTypeCount]) = 0;
    // Makes the fog variant of the set's GLSL program; returns the fog mode made, or 0.
    virtual int CreateShaderProgramForFog(GpuProgramSet& programs, int fogMode) = 0;
    virtual bool ThreadableQuery() const = 0;
};

// --- The process's device ---
// The device. While none is set it reports the mistake once and answers the null device
// (GfxNullDevice.h); use IsGfxDevice first where there may legitimately be none.
GfxDevice& GetGfxDevice();
bool IsGfxDevice();
// Stores the device (null clears it); the caller keeps ownership.
void SetGfxDevice(GfxDevice* device);
// The device for work on API objects; there is no secondary device here, so this is the device.
GfxDevice& GetRealGfxDevice();

// Start-up and shut-down of the device (InitializeGfxDevice, CleanupGfxDevice) go through the
// registered back end: GfxBackEnd.h.

// After a lost context: flags 4 reload every texture, 2 reload all shaders, 1 re-create every
// render texture, handled in that order through GfxDeviceResourceHooks.
void ReloadGraphicsResources(uint32_t flags);
// Fills the built-in lighting vectors of light index (0..3) from light; V is the built-in view
// matrix.
void SetupVertexLightParams(GfxDevice& device, int index, const VertexLightDesc& light);
// SetTexture(fragment, unit, samplerUnit, ...) on the real device and, for units 0 to 7,
// SetTextureTransform with the binding's generation mode, identity flag and matrix.
void ApplyTextureUnitBinding(int unit, int samplerUnit, const TextureUnitBinding& binding);

// Vertex-buffer list of the device (VBO.h): link (after unlinking it from any list) and unlink.
void RegisterVBO(GfxDevice& device, VBO* vbo);
void UnregisterVBO(VBO* vbo);
// VBO::Recreate on every listed buffer, then DynamicVBO::Recreate on the device's dynamic buffer.
void ForEachVBORecreate(GfxDevice& device);
// VBO::MarkBuffersLost on every listed buffer.
void ForEachVBOMarkLost(GfxDevice& device);
