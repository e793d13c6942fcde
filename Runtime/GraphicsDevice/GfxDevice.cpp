/*
 * Implements the base graphics device and the free functions around the process's current device.
 * Most operations here are fallbacks that do nothing, answer null, false or zero, or log an error,
 * while built-in shader values, statistics, identifiers and the vertex buffer list are really
 * kept. Callers reach the device through GetGfxDevice, which answers the null device when none is
 * set. File-level state holds the current device, the identifier counters, the time source and the
 * resource hooks through which textures, shaders and plugins are called. Devices link vertex
 * buffers into a circular list, which the recreate and mark-lost walks follow.
 */
#include "Runtime/GraphicsDevice/GfxDevice.h"

#include "Runtime/GraphicsDevice/GfxNullDevice.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GpuProgram.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"
#include "Runtime/GraphicsDevice/VBO.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// Not owned: SetGfxDevice replaces the pointer without deleting the earlier device, and a device's
// destructor clears it when it points to that device.
GfxDevice* s_Device = nullptr;
// Never set here: there is no secondary device in this system.
GfxDevice* s_RealDevice = nullptr;

// Texture identifiers start above 10 (the first is 11); identifiers of CreateIdentifier at 1.
std::atomic<int32_t> s_TextureIdCounter{10};
std::atomic<int32_t> s_IdentifierCounter{0};

GfxDeviceResourceHooks s_ResourceHooks;

double DefaultTimeSource()
{
    // The clock starts at the first call, so that call answers about zero and later ones the
    // seconds since then.
    static const std::chrono::steady_clock::time_point s_Start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - s_Start).count();
}
GfxTimeSourceFunction s_TimeSource = nullptr;

void ReportNoRecording()
{
    ORVEL_ERROR("GfxDevice does not support recording");
}

// Reported once per process: the base device does not do the operation (a real device overrides it).
void ReportUnavailableOnce(bool& reported, const char* what)
{
    if (reported)
        return;
    // The flag belongs to the caller, usually a static inside one method, so each such method logs
    // its own message once, however many devices exist.
    reported = true;
    ORVEL_ERROR("%s", what);
}

DynamicVBO& GetNullDynamicVBO()
{
    // Built on first use and shared by every device that falls back to it.
    static DynamicVBO s_NullDynamicVBO;
    return s_NullDynamicVBO;
}

// Flips a float's sign bit (so -0 and NaN payloads survive the round trip unchanged otherwise).
void FlipSign(float& value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    bits ^= 0x80000000u;
    std::memcpy(&value, &bits, sizeof(bits));
}
} // namespace

// One zero-initialised table stands in wherever no program has supplied its own slots, so the
// pointers in m_BuiltinSlots can be followed without a null test.
const BuiltinShaderParamSlot GfxDevice::m_DefaultBuiltinSlots[kBuiltinSlotCount] = {};

void SetGfxDeviceResourceHooks(const GfxDeviceResourceHooks& hooks)
{
    // The whole set is replaced, not merged: a hook left null in the new set is off afterwards.
    // The places that call a hook test it for null first.
    s_ResourceHooks = hooks;
}

const GfxDeviceResourceHooks& GetGfxDeviceResourceHooks()
{
    return s_ResourceHooks;
}

void SetGfxTimeSource(GfxTimeSourceFunction function)
{
    s_TimeSource = function;
}

double GetGfxTime()
{
    // The installed function is looked up on each call, so changing it between BeginFrameStats and
    // EndFrameStats would subtract times from two different clocks.
    return s_TimeSource != nullptr ? s_TimeSource() : DefaultTimeSource();
}

int64_t GfxDevice::GetTicks()
{
    // The steady clock's starting point is arbitrary, so only the difference between two tick
    // values means anything. It does not go through the replaceable time source.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The list head is a VBO of its own that holds no mesh. It marks both ends of the circular list,
// so inserting and unlinking need no special case for an empty list.
GfxDevice::GfxDevice() : m_VBOList(new VBO())
{
    // Names seen from here on get their built-in ids even if a test removed the registration.
    RegisterBuiltinShaderParameters();
    m_Stats.ResetFrameStats();
    m_SavedStats.ResetFrameStats();
    ResetBuiltinSlots();
    TextureIdMap::Initialize();
}

GfxDevice::~GfxDevice()
{
    // Buffers still listed belong to their owners; only the head is ours. Unlink them from it so
    // that a buffer destroyed later does not touch the freed head.
    while (m_VBOList->IsInList())
        m_VBOList->GetNext()->Unlink();
    delete m_VBOList;
    // Another device may have become current in the meantime, so the pointer is cleared only when
    // it still names this one.
    if (s_Device == this)
        s_Device = nullptr;
}

void GfxDevice::ResetBuiltinSlots()
{
    // The loop variable is a reference to the pointer, so the assignment changes the array entry
    // itself. After this no entry points at slots of a program that may be deleted.
    for (const BuiltinShaderParamSlot*& slots : m_BuiltinSlots)
        slots = m_DefaultBuiltinSlots;
}

// Cached state is dropped both before and after a plugin draws, since a plugin can change the
// graphics API's state behind the device's back.
void GfxDevice::BeforePluginRender() { InvalidateState(); }
void GfxDevice::AfterPluginRender() { InvalidateState(); }
void GfxDevice::SetPlatformValue(void* value) { m_PlatformValue = value; }

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The flips below are toggles, so a repeated request with the same value must stop here or it
    // would undo the first one.
    if (enable == m_InvertProjection)
        return;
    m_InvertProjection = enable;
    m_BuiltinParamValues.GetWritableVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    float* projection = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj).m;
    // In this column-major matrix, elements 5 and 13 are the y scale and the y translation.
    // Flipping the sign bit instead of recomputing means that switching on and off again restores
    // exactly the same bits.
    FlipSign(projection[5]);
    FlipSign(projection[13]);
}

void GfxDevice::RecordSetBlendState(const DeviceBlendState*, int, const ShaderPropertySheet*) { ReportNoRecording(); }
void GfxDevice::RecordSetMaterial(const int[5], const ShaderPropertySheet*) { ReportNoRecording(); }
void GfxDevice::RecordSetColor(int, const ShaderPropertySheet*) { ReportNoRecording(); }
void GfxDevice::RecordEnableFog(int, int, int, int, int, const ShaderPropertySheet*) { ReportNoRecording(); }

void GfxDevice::SetWorldMatrixAndType(const float matrix[16], int transformType)
{
    SetWorldMatrix(matrix);
    // One integer carries both settings: the low bits under kNormalizationMask give the
    // normalization mode and bit 2 the backface flag. A transformType with 4 added, for example,
    // gives (4 >> 2) & 1 = 1, so backface is true.
    SetNormalizationBackface(transformType & kNormalizationMask, ((transformType >> 2) & 1) != 0);
}

void GfxDevice::SetInverseScale(float invScale)
{
    m_BuiltinParamValues.GetWritableScale().Set(0.0f, 0.0f, 0.0f, invScale);
}

void GfxDevice::SetMaterialProperties(const MaterialPropertyBlockView& block)
{
    // The block is copied, so the caller's arrays need not live on after the call. A null array
    // counts as empty whatever its count says, and an empty block clears what an earlier call
    // stored.
    m_MaterialPropertyRecords.assign(block.records, block.records + (block.records != nullptr ? block.recordCount : 0));
    m_MaterialPropertyValues.assign(block.values, block.values + (block.values != nullptr ? block.valueCount : 0));
}

GpuProgram* GfxDevice::CreateGpuProgram(const std::string& source, GpuProgramCreation& creation)
{
    return CreateGpuProgramFromSource(source, creation, m_Renderer);
}

void GfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    delete program;
}

void GfxDevice::SetConstantBufferInfo(int, int) {}

// --- Vertex buffers: defaults until the buffer code is in ---
VBO* GfxDevice::CreateVBO()
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device makes no vertex buffers yet");
    return nullptr;
}

void GfxDevice::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // The buffer has to leave the device's list before it is freed, or the next walk over the list
    // would follow a dangling pointer.
    UnregisterVBO(vbo);
    delete vbo;
}

DynamicVBO& GfxDevice::GetDynamicVBO()
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device has no dynamic vertex buffer yet");
    return GetNullDynamicVBO();
}

// --- Skinning and batching: no skinning pass and no batching until that code is in ---
void GfxDevice::BeginSkinning(int) {}
// False and 0 in this group tell the caller that nothing was skinned or batched and no output was
// written.
bool GfxDevice::SkinMesh(const SkinningWorkItem&, VBO*) { return false; }
void GfxDevice::EndSkinning() {}
bool GfxDevice::BeginStaticBatching(const VertexChannelBindings&, int) { return false; }
int GfxDevice::StaticBatchMesh(int, int, const void* const*, size_t, int) { return 0; }
void GfxDevice::EndStaticBatching(VBO&, const float[16], int) {}
bool GfxDevice::BeginDynamicBatching(const VertexChannelBindings&, uint32_t, int, int, int) { return false; }
int GfxDevice::DynamicBatchMesh(const BatchMeshSource&, const float[16], int, int, const void* const*, size_t, int) { return 0; }
void GfxDevice::EndDynamicBatching(int) {}
int GfxDevice::DynamicBatchSprite(const BatchSpriteSource&, const float[16], int, const uint16_t*, int, uint32_t) { return 0; }

void GfxDevice::AddBatchingStats(int primitives, int vertices, int drawCalls)
{
    // Each call counts as one batch, whatever it merged. Merging 5 draw calls of 200 triangles in
    // total adds 1 to batches, 5 to batchedDrawCalls and 200 to batchedTriangles.
    m_Stats.batches += 1;
    m_Stats.batchedDrawCalls += drawCalls;
    m_Stats.batchedTriangles += primitives;
    m_Stats.batchedVertices += vertices;
}

// --- GPU skinning ---
GPUSkinningInfo* GfxDevice::CreateGPUSkinningInfo() { return nullptr; }
// CreateGPUSkinningInfo answers null in this class, so there is no object to free here. A device
// that does create them has to supply the matching delete.
void GfxDevice::DeleteGPUSkinningInfo(GPUSkinningInfo*) {}
void GfxDevice::SkinOnGPU(GPUSkinningInfo*, bool) {}
void GfxDevice::UpdateSkinSourceData(GPUSkinningInfo*, const void*, const void*, bool) {}
void GfxDevice::UpdateSkinBonePoses(GPUSkinningInfo*, int, const float*) {}

// --- Render surfaces ---
RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID, int, int, int, int, int, int, uint32_t)
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device makes no render surfaces yet");
    return nullptr;
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID, int, int, int, int, int, uint32_t)
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device makes no render surfaces yet");
    return nullptr;
}

// Nothing was allocated by this class, so only the caller's handle is cleared, which keeps it from
// being used again.
void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface) { surface = nullptr; }
void GfxDevice::SetRenderTargets(int, RenderSurfaceHandle*, RenderSurfaceHandle, int, int) {}

void GfxDevice::SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface,
                                          int mipLevel, int cubeFace, uint32_t)
{
    // The flags are ignored at this level and the call becomes a plain SetRenderTargets.
    SetRenderTargets(count, colorSurfaces, depthSurface, mipLevel, cubeFace);
}

void GfxDevice::ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) {}
void GfxDevice::DiscardContents(RenderSurfaceHandle&) {}
void GfxDevice::RenderTargetHint() {}
void GfxDevice::SurfaceHint(RenderSurfaceHandle) {}
void GfxDevice::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
// This class does not track which targets are set, so it reports the back buffer surfaces as the
// active ones, for any index.
RenderSurfaceHandle GfxDevice::GetActiveRenderColorSurface(int) { return m_BackBufferColor; }
RenderSurfaceHandle GfxDevice::GetActiveRenderDepthSurface() { return m_BackBufferDepth; }
RenderSurfaceHandle GfxDevice::GetBackBufferColorSurface() { return m_BackBufferColor; }
RenderSurfaceHandle GfxDevice::GetBackBufferDepthSurface() { return m_BackBufferDepth; }
void GfxDevice::SetBackBufferColorSurface(RenderSurfaceHandle surface) { m_BackBufferColor = surface; }
void GfxDevice::SetBackBufferDepthSurface(RenderSurfaceHandle surface) { m_BackBufferDepth = surface; }

bool GfxDevice::SupportsRenderTextureSize(int width, int height, int, int) const
{
    // Both sides must fit, and a side exactly at the limit is accepted. Format and the other
    // arguments play no part here.
    return width <= gGraphicsCaps.maxRenderTextureSize && height <= gGraphicsCaps.maxRenderTextureSize;
}

void GfxDevice::SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) {}

// --- Texture identifiers and upload ---
TextureID GfxDevice::CreateTextureID()
{
    // seq_cst add-and-fetch: the full barrier the identifier counters promise to other threads.
    return TextureID(s_TextureIdCounter.fetch_add(1, std::memory_order_seq_cst) + 1);
}

// Freed identifiers are not handed out again: the counter only moves forward, so an old identifier
// cannot start to mean a new texture through reuse.
void GfxDevice::FreeTextureID(TextureID) {}
uintptr_t GfxDevice::NativeTextureFromPointer(uintptr_t nativePointer) { return nativePointer; }

void GfxDevice::RegisterNativeTexture(TextureID texture, uintptr_t nativeName)
{
    // Records the pairing that GetNativeTextureID later looks up. No native texture is made here.
    TextureIdMap::UpdateTexture(texture, nativeName);
}

void GfxDevice::UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int, int)
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device uploads no textures yet");
}

void GfxDevice::UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int)
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device uploads no textures yet");
}

void GfxDevice::UploadTextureCube(TextureID, const uint8_t*, int, int, int, int, int, uint32_t, int)
{
    static bool s_Reported = false;
    ReportUnavailableOnce(s_Reported, "This graphics device uploads no textures yet");
}

void GfxDevice::UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t)
{
    // Unlike the uploads above, this is logged on every call.
    ORVEL_ERROR("3D textures are not supported by OpenGLES!");
}

std::pair<int, int> GfxDevice::ReservedPairQuery() { return {1, 1}; }
void GfxDevice::ReservedOperation2() {}

// --- Frame cycle ---
bool GfxDevice::IsPresentExternal() { return true; }
// The frame pair only keeps a flag in this class; it is not a counter, so nested begins are closed
// by a single end.
void GfxDevice::BeginFrame() { m_InsideFrame = true; }
void GfxDevice::EndFrame() { m_InsideFrame = false; }
void GfxDevice::PresentFrame() {}
void GfxDevice::Present() { PresentFrame(); }
bool GfxDevice::IsValidState() { return true; }
bool GfxDevice::HandleInvalidState() { return true; }
void GfxDevice::ReservedOperation3() {}
void GfxDevice::FinishRendering() {}
void GfxDevice::InsertFence() {}
uint32_t GfxDevice::GetNextFence() { return 0; }
void GfxDevice::WaitOnFence(uint32_t) {}
void GfxDevice::PlatformEvent1(int) {}
void GfxDevice::PlatformEvent2(int) {}

// --- Immediate mode ---
void GfxDevice::ImmediateShape(float, float, float, float, int) {}
void GfxDevice::ImmediateVertex(float, float, float) {}
void GfxDevice::ImmediateNormal(float, float, float) {}
void GfxDevice::ImmediateColor(float, float, float, float) {}
void GfxDevice::ImmediateTexCoordAll(float, float, float) {}
void GfxDevice::ImmediateTexCoord(int, float, float, float) {}
void GfxDevice::ImmediateBegin(int) {}
void GfxDevice::ImmediateEnd() {}

// --- Read-back ---
bool GfxDevice::ReadPixels(int, int, int, int, uint8_t*)
{
    // The output buffer is left untouched, so a caller must check the result before reading it.
    ORVEL_ERROR("This graphics device reads no pixels back yet");
    return false;
}

bool GfxDevice::ReadbackImage(ImageReference&, int, int, int, int, int, int)
{
    ORVEL_ERROR("This graphics device reads no images back yet");
    return false;
}

void GfxDevice::GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) {}
void GfxDevice::ReservedOperation4() {}
void GfxDevice::ReservedOperation5() {}

// --- Statistics ---
void GfxDevice::ResetFrameStats() { m_Stats.ResetFrameStats(); }

void GfxDevice::BeginFrameStats()
{
    m_Stats.inClientFrame = true;
    m_Stats.clientFrameStart = GetGfxTime();
}

void GfxDevice::EndFrameStats()
{
    m_Stats.inClientFrame = false;
    // Time is added rather than assigned, so several begin and end pairs before a reset sum up.
    // Pairs of 2 ms and 3 ms give 5 ms, as long as each end follows its own begin.
    m_Stats.clientFrameTime += static_cast<float>(GetGfxTime() - m_Stats.clientFrameStart);
}

// There is one saved copy, so a second save overwrites the first and saves cannot be nested.
void GfxDevice::SaveStats() { m_SavedStats.CopyFrameStatsFrom(m_Stats); }
void GfxDevice::RestoreStats() { m_Stats.CopyFrameStatsFrom(m_SavedStats); }
void GfxDevice::ReservedOperation6() {}

int GfxDevice::GetDefaultRenderTextureFormat() { return 0; }
int GfxDevice::GetDefaultHDRRenderTextureFormat() { return 2; }
int GfxDevice::ReservedQuery1() { return 0; }
uintptr_t GfxDevice::GetNativeTexturePointer(TextureID) { return 0; }
uintptr_t GfxDevice::GetNativeTextureID(TextureID texture) { return TextureIdMap::QueryNativeTexture(texture); }

namespace
{
// The plugin hook takes a plain function pointer with no room for a device argument, so
// InsertCustomMarker passes the device through this variable.
GfxDevice* s_MarkerDevice = nullptr;

void CallPluginAroundState(void (*pluginCallback)(int), int eventId)
{
    if (pluginCallback == nullptr || s_MarkerDevice == nullptr)
        return;
    // The state calls surround each plugin separately, so one plugin's changes are not taken for
    // known state when the next one runs.
    s_MarkerDevice->BeforePluginRender();
    pluginCallback(eventId);
    s_MarkerDevice->AfterPluginRender();
}
} // namespace

void GfxDevice::InsertCustomMarker(int eventId)
{
    if (s_ResourceHooks.forEachRenderPluginEvent == nullptr)
        return;
    GfxDevice* previous = s_MarkerDevice;
    // The previous device is put back afterwards, so a marker inserted from inside a plugin
    // callback does not leave the outer loop without its device.
    s_MarkerDevice = this;
    s_ResourceHooks.forEachRenderPluginEvent(CallPluginAroundState, eventId);
    s_MarkerDevice = previous;
}

// fetch_add answers the value before the addition, so one is added to return the new value: the
// first call turns 0 into 1 and returns 1.
int GfxDevice::CreateIdentifier() { return s_IdentifierCounter.fetch_add(1, std::memory_order_seq_cst) + 1; }
void GfxDevice::FreeIdentifier(int) {}

void GfxDevice::ReservedHook1() {}
void GfxDevice::ReservedHook2() {}
void GfxDevice::ReservedHook3() {}
void GfxDevice::ReservedHook4() {}
void GfxDevice::ReservedHook5() {}
void GfxDevice::ReservedHook6() {}
int GfxDevice::ReservedHook7() { return 0; }
void GfxDevice::ReservedHook8() {}
void GfxDevice::ReservedHook9() {}
void GfxDevice::ReservedHook10() {}
void GfxDevice::ReservedHook11() {}
void GfxDevice::ReservedHook12() {}
void GfxDevice::ReservedHook13() {}
void GfxDevice::ReservedHook14() {}
void GfxDevice::ReservedHook15() {}
void GfxDevice::ReservedHook16() {}
void GfxDevice::ReservedHook17() {}
void GfxDevice::SetStereoEye(int) {}
int GfxDevice::ReservedQuery2() { return 0; }
void GfxDevice::SetDisplayTarget(int) {}

// --- GfxThreadableDevice ---
void GfxThreadableDevice::SetShadersMainThread(const GpuProgramSet&, const ShaderPropertySheet*)
{
    // No shader is set. The call is only reported, because a threadable device expects this work
    // to go through the helper.
    ORVEL_ERROR("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

// --- The process's device ---
GfxDevice& GetGfxDevice()
{
    if (s_Device == nullptr)
    {
        // A caller ran before graphics start-up or after shut-down. Say so once and answer the
        // device without graphics, so the mistake costs a log line rather than the process.
        static bool s_Reported = false;
        if (!s_Reported)
        {
            s_Reported = true;
            ORVEL_ERROR("GetGfxDevice called while no graphics device exists; using the null device");
        }
        return GetNullGfxDevice();
    }
    return *s_Device;
}

bool IsGfxDevice() { return s_Device != nullptr; }
void SetGfxDevice(GfxDevice* device) { s_Device = device; }

GfxDevice& GetRealGfxDevice()
{
    // With no secondary device set, this is the same as GetGfxDevice, including its fallback to
    // the null device.
    return s_RealDevice != nullptr ? *s_RealDevice : GetGfxDevice();
}

void ReloadGraphicsResources(uint32_t flags)
{
    // The bits are independent and handled in a fixed order: textures, shaders, then render
    // textures. A value of 5 reloads the textures and recreates the render textures, and a hook
    // that is not installed is skipped.
    if ((flags & 4) != 0 && s_ResourceHooks.reloadAllTextures != nullptr)
        s_ResourceHooks.reloadAllTextures();
    if ((flags & 2) != 0 && s_ResourceHooks.reloadAllShaders != nullptr)
        s_ResourceHooks.reloadAllShaders();
    if ((flags & 1) != 0 && s_ResourceHooks.recreateAllRenderTextures != nullptr)
        s_ResourceHooks.recreateAllRenderTextures();
}

void SetupVertexLightParams(GfxDevice& device, int index, const VertexLightDesc& light)
{
    if (index < 0 || index >= 8)
        return;
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    // Light data is stored in view space, so the view matrix must already be set for this camera.
    // Changing it later does not update lights set up before.
    const float* v = values.GetMatrixParam(kShaderMatView).m;

    // Adding the index to the first parameter relies on the eight light parameters of each kind
    // being numbered consecutively.
    values.GetWritableVectorParam(kShaderVecLightColor0 + index).Set(light.color);

    // R p (the view's rotation part applied to p), column-major.
    auto rotate = [v](const float* p, float out[3]) {
        out[0] = v[0] * p[0] + v[4] * p[1] + v[8] * p[2];
        out[1] = v[1] * p[0] + v[5] * p[1] + v[9] * p[2];
        out[2] = v[2] * p[0] + v[6] * p[1] + v[10] * p[2];
    };
    float r[3];
    rotate(light.position, r);
    BuiltinVector& position = values.GetWritableVectorParam(kShaderVecLightPosition0 + index);
    // A directional light is stored as the negated, rotated direction with w = 0, so the view's
    // translation does not affect it. Other lights are real points: the translation in elements 12
    // to 14 is added and w is 1.
    if (light.type == kLightDirectional)
        position.Set(-r[0], -r[1], -r[2], 0.0f);
    else
        position.Set(r[0] + v[12], r[1] + v[13], r[2] + v[14], 1.0f);

    BuiltinVector& spotDirection = values.GetWritableVectorParam(kShaderVecSpotDirection0 + index);
    BuiltinVector& atten = values.GetWritableVectorParam(kShaderVecLightAtten0 + index);
    const float rangeSquared = light.range * light.range;
    if (light.spotAngle > 0.0f)
    {
        float d[3];
        rotate(light.spotDirection, d);
        spotDirection.Set(-d[0], -d[1], -d[2], 0.0f);
        const double pi = 3.14159265358979323846;
        // spotAngle is the full cone in degrees, so dividing by 360 gives the half angle in
        // radians and by 720 half of that. For 60 degrees, outer is cos 30 = 0.866 and inner cos
        // 15 = 0.966, and the stored factor is 1 / 0.0999, about 10.
        const float outer = static_cast<float>(std::cos(light.spotAngle * pi / 360.0));
        const float inner = static_cast<float>(std::cos(light.spotAngle * pi / 720.0));
        const float diff = inner - outer;
        // For a very narrow cone both cosines can round to the same float. The factor is then 1,
        // which avoids a division by zero.
        atten.Set(outer, diff != 0.0f ? 1.0f / diff : 1.0f, light.quadAtten, rangeSquared);
    }
    else
    {
        spotDirection.Set(0.0f, 0.0f, 1.0f, 0.0f);
        // Lights without a cone still fill both vectors, so no values remain from a spot light
        // that used this index before. An outer cosine of -1 is the lowest possible, so as a cone
        // limit it excludes no direction.
        atten.Set(-1.0f, 1.0f, light.quadAtten, rangeSquared);
    }
}

void ApplyTextureUnitBinding(int unit, int samplerUnit, const TextureUnitBinding& binding)
{
    GfxDevice& device = GetRealGfxDevice();
    device.SetTexture(kShaderFragment, unit, samplerUnit, binding.texture, binding.GetDimension(), binding.mipBias);
    // The texture is set for any unit, but a texture transform is sent only for units 0 to 7.
    if (unit >= 0 && unit < 8)
        device.SetTextureTransform(unit, binding.GetDimension(), binding.GetTexGen(), binding.IsIdentityMatrix(), binding.matrix);
}

void RegisterVBO(GfxDevice& device, VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // Inserting before the head of a circular list appends at its end, so the walks below visit
    // buffers in the order they were registered.
    vbo->InsertBefore(device.GetVBOList());
}

void UnregisterVBO(VBO* vbo)
{
    if (vbo != nullptr)
        vbo->Unlink();
}

void ForEachVBORecreate(GfxDevice& device)
{
    VBO& head = device.GetVBOList();
    // The walk starts after the head and stops on returning to it, so an empty list does nothing.
    // The next link is read after Recreate returns, so Recreate must not unlink or delete its
    // buffer.
    for (VBO* vbo = head.GetNext(); vbo != &head; vbo = vbo->GetNext())
        vbo->Recreate();
    // The dynamic buffer is fetched from the device and recreated separately from the walk over
    // the list.
    device.GetDynamicVBO().Recreate();
}

void ForEachVBOMarkLost(GfxDevice& device)
{
    VBO& head = device.GetVBOList();
    // Marking follows the same rule as recreating: the buffer must stay linked during the call,
    // because its next link is read afterwards.
    for (VBO* vbo = head.GetNext(); vbo != &head; vbo = vbo->GetNext())
        vbo->MarkBuffersLost();
}
