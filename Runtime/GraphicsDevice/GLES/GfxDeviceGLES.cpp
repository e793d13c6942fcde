/*
 * Implements the graphics device for OpenGL ES 2.0 and 3.0. Most setters record values in m_State,
 * while texture binds and render-state changes go to GL when they differ from the record;
 * BeforeDrawCall then chooses the program and uploads matrices, constants and material overrides.
 * With a GLSL program set, that program draws; otherwise one is generated from the fixed-function
 * inputs and the texture units. Calls are skipped by comparing with the records, so code that
 * changes GL without updating them must be followed by InvalidateState.
 */
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"
#include "Runtime/GraphicsDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GraphicsDevice/GLES/GpuSkinningGLES30.h"
#include "Runtime/GraphicsDevice/GLES/TextureUploadGLES.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Not owned: it points to the state constructed last and is cleared by that state's own
// destructor.
GLESDeviceState* s_CurrentDeviceState = nullptr;

const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ES 3.0 texture targets by dimension; 0 for a dimension that binds nothing.
unsigned TextureTarget(int dimension, bool openGLES3)
{
    switch (dimension)
    {
    case kTexDim2D:
        return GL_TEXTURE_2D;
    case kTexDim3D:
        // On ES 2.0 a 3D texture has no target, so SetTexture records it without a bind call.
        return openGLES3 ? GL_TEXTURE_3D : 0;
    case kTexDimCUBE:
        return GL_TEXTURE_CUBE_MAP;
    default:
        return 0;
    }
}

unsigned GLNameOf(TextureID texture)
{
    // 0 means that the texture has no GL object yet; SetTextureParams then creates one.
    return static_cast<unsigned>(TextureIdMap::QueryNativeTexture(texture));
}

void* TextureMemoryKey(unsigned glName)
{
    // A key for the memory bookkeeping and never an address to read: name 5 gives 0x80000005.
    // Registration and removal must build it in the same way.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(glName) | 0x80000000u);
}
} // namespace

GLESDeviceState::GLESDeviceState(bool openGLES3) : render(openGLES3)
{
    // Stays null on ES 2.0, which has no uniform blocks. The rest of the device tests this pointer
    // instead of the version.
    if (openGLES3)
        constantBuffers = std::make_unique<ConstantBufferSet>();
    s_CurrentDeviceState = this;
}

GLESDeviceState::~GLESDeviceState()
{
    if (constantBuffers != nullptr)
        constantBuffers->Clear();
    constantBuffers.reset();
    // A newer state may have taken the place already; destroying the older one must not clear it.
    if (s_CurrentDeviceState == this)
        s_CurrentDeviceState = nullptr;
}

GLESDeviceState* GetCurrentGLESDeviceState()
{
    return s_CurrentDeviceState;
}

GfxDeviceGLES::GfxDeviceGLES(bool openGLES3) : m_ES3(openGLES3), m_State(openGLES3)
{
    PrintToConsoleAbout(kConsoleTopicStartup, openGLES3 ? "Creating OpenGL ES 3.0 graphics device\n" : "Creating OpenGLES2.0 graphics device\n");
    m_Stats.ResetFrameStats();
    m_InsideFrame = false;
    m_Renderer = openGLES3 ? kGfxRendererOpenGLES30 : kGfxRendererOpenGLES20;
    m_IsThreadable = true;
    m_RenderTargetsBottomUp = true;
    m_HalfTexelOffset = false;
    GLint depthBits = 0;
    // Needs a current context and loaded GL functions, so the device can be constructed only after
    // the surface.
    g_GL.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    // No depth gives 0, up to 16 bits give 1 and more give 2, so a 24-bit buffer is kind 2.
    m_BackBufferDepthKind = depthBits == 0 ? 0 : (depthBits <= 16 ? 1 : 2);
    // Has to come before InvalidateState, which starts by applying the pending render target.
    InitRenderSurfaces();
    InvalidateState();
    // Program creation binds programs for a moment; through the record it keeps this device's
    // idea of the current program true.
    SetCurrentProgramRecord(&m_State.render.CurrentProgram());
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    ShutdownRenderSurfaces();
    // The record points into m_State, which dies with this object; left in place, a later program
    // creation would write to freed memory.
    SetCurrentProgramRecord(nullptr);
    if (m_ES3)
    {
        // The cache is static and outlives the device, so its GL programs are given back here,
        // while the context can still delete them.
        GetFixedFunctionCache(true).Clear();
        DestroyTransformFeedbackPrograms();
    }
}

FixedFunctionProgramCache& GfxDeviceGLES::GetFixedFunctionCache(bool openGLES3)
{
    // One cache per ES version for the whole process, made at first use and shared by successive
    // devices. Whoever ends a context must clear the cache or make it forget its names.
    static FixedFunctionProgramCache caches[2];
    return caches[openGLES3 ? 1 : 0];
}

void GfxDeviceGLES::SetBackBuffer(unsigned framebuffer, int width, int height)
{
    // The name need not be 0: a headless surface can draw into a framebuffer object of its own.
    // The new name and size are stored before the change is announced.
    m_BackBufferFramebuffer = framebuffer;
    m_BackBufferWidth = width;
    m_BackBufferHeight = height;
    m_Stats.SetScreenParams(width, height, 4, 4, 4, 0);
    NoteBackBufferChanged();
}

void GfxDeviceGLES::UseProgramCachedGLES3(unsigned program)
{
    // A reference into the render state, so the assignment below updates the record that the other
    // program paths compare with. After an invalidation it holds -1, which makes the next program
    // go to GL.
    int& current = m_State.render.CurrentProgram();
    if (current != static_cast<int>(program))
    {
        g_GL.UseProgram(program);
        current = static_cast<int>(program);
    }
}

// ---------------------------------------------------------------------------------------------
// Render state

void GfxDeviceGLES::InvalidateState()
{
    // Binding the target sends the rectangles stored for it, so this comes before the mirror is
    // forgotten; otherwise part of the mirror would be marked as known again.
    ApplyPendingRenderTarget();
    m_State.render.Invalidate();
    m_FogParams.mode = kFogUnknown;
    for (float& c : m_FogParams.color)
        c = -1.0f;
    m_FogParams.start = m_FogParams.end = m_FogParams.density = -1.0f;
    m_State.transform.MarkAllDirty();

    BuiltinParamValues& values = m_BuiltinParamValues;
    // Relies on the material entries, from emission to shininess, being consecutive in the
    // enumeration.
    for (int i = kShaderVecFFMatEmission; i <= kShaderVecFFMatShininess; ++i)
        values.SetVectorParam(i, 1.0f, 1.0f, 1.0f, 1.0f);
    values.SetVectorParam(kShaderVecFFAlphaTestRef, 0, 0, 0, 0);
    values.SetVectorParam(kShaderVecFFFogColor, 0, 0, 0, 0);
    values.SetVectorParam(kShaderVecFFFogParams, 0, 0, 0, 0);
    values.SetVectorParam(kShaderVecFFColor, 1, 1, 1, 1);
    for (int i = 0; i < 8; ++i)
        values.SetVectorParam(kShaderVecFFTextureEnvColor0 + i, 0, 0, 0, 0);

    m_State.ff.Reset();
    for (TextureUnitStateGLES& unit : m_State.units)
        unit.Reset();
    // SetTexture trusts a unit's record only below boundUnits, so 0 makes the next bind of a unit
    // go through. An active unit of -1 likewise forces the next ActiveTexture call.
    m_State.boundUnits = 0;
    m_State.activeUnit = -1;
    m_State.positionTexGenMask = m_State.normalTexGenMask = 0;
    // The device does not own the program or its parameters; dropping the pointers frees nothing.
    // Until a new program is set, draws take the generated path.
    m_State.program = nullptr;
    m_State.programParams = nullptr;
    m_State.programValues.clear();
    ResetBuiltinSlots();
    if (m_State.constantBuffers != nullptr)
        m_State.constantBuffers->ResetBindings();
    ResetVertexAttributeState();
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // A target change may still be waiting; without this the clear would hit the target bound
    // before it.
    ApplyPendingRenderTarget();
    m_State.render.Clear(clearFlags, color, depth, stencil, ColorTargetTakesColor());
}

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const BlendStateDesc& state)
{
    return m_State.render.CreateBlendState(state);
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const DepthStateDesc& state)
{
    return m_State.render.CreateDepthState(state);
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const StencilStateDesc& state)
{
    return m_State.render.CreateStencilState(state);
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const RasterStateDesc& state)
{
    return m_State.render.CreateRasterState(state);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    m_State.render.SetBlendState(state, alphaRef, gGraphicsCaps, ColorTargetTakesColor());
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    m_State.render.SetRasterState(state);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    m_State.render.SetDepthState(state);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    m_State.render.SetStencilState(state, stencilRef, gGraphicsCaps);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    m_State.render.SetUserBackfaceMode(enable);
}

void GfxDeviceGLES::SetNormalizationBackface(int normalizationMode, bool backface)
{
    m_State.render.SetNormalizationBackface(normalizationMode, backface);
}

void GfxDeviceGLES::SetViewport(int x, int y, int width, int height)
{
    m_State.render.SetViewport(x, y, width, height, IsRenderTargetBound());
}

void GfxDeviceGLES::GetViewport(int outRect[4]) const
{
    m_State.render.GetViewport(outRect);
}

void GfxDeviceGLES::SetScissorRect(int x, int y, int width, int height)
{
    m_State.render.SetScissorRect(x, y, width, height, IsRenderTargetBound());
}

void GfxDeviceGLES::DisableScissor()
{
    m_State.render.DisableScissor();
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return m_State.render.IsScissorEnabled();
}

void GfxDeviceGLES::GetScissorRect(int outRect[4]) const
{
    m_State.render.GetScissorRect(outRect);
}

// ---------------------------------------------------------------------------------------------
// Transforms, lights, material, fog

void GfxDeviceGLES::SetWorldMatrix(const float matrix[16])
{
    m_State.transform.SetWorldMatrix(matrix);
}

void GfxDeviceGLES::SetViewMatrix(const float matrix[16])
{
    m_State.transform.SetViewMatrix(matrix, m_BuiltinParamValues);
}

void GfxDeviceGLES::SetProjectionMatrix(const float matrix[16])
{
    m_State.transform.SetProjectionMatrix(matrix, m_BuiltinParamValues);
}

void GfxDeviceGLES::GetWorldViewMatrix(float outMatrix[16]) const
{
    std::memcpy(outMatrix, m_State.transform.GetWorldViewMatrix(m_BuiltinParamValues).m_Data, 16 * sizeof(float));
}

const float* GfxDeviceGLES::GetWorldMatrix() const
{
    return m_State.transform.GetWorldMatrix().m_Data;
}

const float* GfxDeviceGLES::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView).m;
}

const float* GfxDeviceGLES::GetProjectionMatrix() const
{
    return m_State.transform.GetProjectionMatrix().m_Data;
}

const float* GfxDeviceGLES::GetDeviceProjectionMatrix() const
{
    // The projection is handed back as it was set; this device makes no conversion of its own.
    return GetProjectionMatrix();
}

void GfxDeviceGLES::SetFFLighting(bool on, bool separateSpecular, int colorMaterialMode)
{
    m_State.ff.lightingOn = on;
    m_State.ff.separateSpecular = separateSpecular;
    m_State.ff.colorMaterial = colorMaterialMode;
}

void GfxDeviceGLES::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4],
                                const float emissive[4], float shininess)
{
    FixedFunctionInputsGLES& ff = m_State.ff;
    for (int i = 0; i < 3; ++i)
    {
        ff.matAmbient[i] = ambient[i];
        ff.matSpecular[i] = specular[i];
        ff.matEmissive[i] = emissive[i];
    }
    // Only the diffuse alpha is taken from the caller; the other three alphas are fixed at 1.
    ff.matAmbient[3] = ff.matSpecular[3] = ff.matEmissive[3] = 1.0f;
    std::memcpy(ff.matDiffuse, diffuse, 4 * sizeof(float));
    // Maps 0..1 to an exponent of 0..128 and clamps outside it: 0.5 gives 64, 2 gives 128 and -1
    // gives 0.
    ff.shininess = shininess < 0.0f ? 0.0f : std::min(shininess, 1.0f) * 128.0f;
}

void GfxDeviceGLES::SetColor(const float color[4])
{
    // The colour goes to two places: the record, which becomes a uniform of the generated programs
    // at the next draw, and the current colour of immediate-mode vertices.
    std::memcpy(m_State.ff.color, color, 4 * sizeof(float));
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

void GfxDeviceGLES::SetAmbient(const float ambient[4])
{
    std::memcpy(m_State.ff.ambient, ambient, 4 * sizeof(float));
    m_BuiltinParamValues.SetVectorParam(kShaderVecLightModelAmbient, ambient[0], ambient[1], ambient[2], ambient[3]);
}

void GfxDeviceGLES::DisableLights(int startIndex)
{
    // The first disabled index doubles as the number of lights in use, so lights have to fill the
    // slots from 0 upwards. With four lights allowed, a start of 6 becomes 4 and clears nothing,
    // and -1 becomes 0 and clears all four.
    const int start = std::clamp(std::min(startIndex, gGraphicsCaps.maxLights), 0, 4);
    m_State.ff.lightCount = start;
    for (int i = start; i < 4; ++i)
    {
        // Programs that add up four lights regardless of the count get black from the unused ones.
        // The position is a direction of length 1, so normalising it stays defined.
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightColor0 + i, 0, 0, 0, 0);
        m_BuiltinParamValues.SetVectorParam(kShaderVecLightPosition0 + i, 0, 0, 1, 0);
    }
}

void GfxDeviceGLES::SetLight(int index, const VertexLightDesc& light)
{
    // Other indices are ignored. The light count is not raised here: it comes from DisableLights,
    // so a light set beyond that count does not reach a generated program's key.
    if (index < 0 || index > 3)
        return;
    m_State.ff.lightTypes[index] = light.type;
    SetupVertexLightParams(*this, index, light);
}

void GfxDeviceGLES::EnableFog(const FogParams& fog)
{
    // Nothing is sent yet. BeforeDrawCall works out the fog vector and picks the program or
    // variant for the mode.
    m_FogParams = fog;
}

void GfxDeviceGLES::DisableFog()
{
    if (m_FogParams.mode != kFogDisabled)
    {
        m_FogParams.mode = kFogDisabled;
        m_FogParams.density = 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Textures and combiners

void GfxDeviceGLES::ActivateTextureUnit(int unit)
{
    if (m_State.activeUnit != unit)
    {
        g_GL.ActiveTexture(GL_TEXTURE0 + unit);
        m_State.activeUnit = unit;
    }
}

void GfxDeviceGLES::UpdateTexGenMasks(int unit)
{
    // One bit per unit, so unit 3 is 8. The masks let the "any unit" queries answer without a loop
    // and must be refreshed whenever a unit's generation flags change.
    const uint32_t bit = 1u << unit;
    const TextureUnitStateGLES& record = m_State.units[unit];
    m_State.positionTexGenMask = record.positionNeeded ? (m_State.positionTexGenMask | bit) : (m_State.positionTexGenMask & ~bit);
    m_State.normalTexGenMask = record.normalNeeded ? (m_State.normalTexGenMask | bit) : (m_State.normalTexGenMask & ~bit);
}

void GfxDeviceGLES::SetTexture(int shaderType, int unit, int samplerUnit, TextureID texture, int dimension, float mipBias)
{
    // Two limits apply: the size of the record array and the number of units the driver offers.
    if (unit < 0 || unit >= kMaxTextureUnitsGLES || unit >= gGraphicsCaps.maxTextureUnits)
    {
        ORVEL_ERROR("Texture unit %d is beyond the device's %d units", unit, gGraphicsCaps.maxTextureUnits);
        return;
    }
    const unsigned glName = GLNameOf(texture);
    TextureUnitStateGLES& record = m_State.units[unit];
    const unsigned target = TextureTarget(dimension, m_ES3);
    if (m_ES3)
    {
        // Without a target or a GL object the call changes nothing on ES 3.0: the unit keeps its
        // earlier texture and record.
        if (target == 0 || glName == 0)
            return;
        // The record counts only below boundUnits. On this early return the dimension and mip bias
        // of the earlier call stay as well.
        if (unit < m_State.boundUnits && record.texture == static_cast<int>(glName))
            return;
        ActivateTextureUnit(unit);
        g_GL.BindTexture(target, glName);
    }
    else
    {
        // On ES 2.0 the unit is made active before the comparison, so it is the active one on
        // return even when no bind was needed.
        ActivateTextureUnit(unit);
        if (unit < m_State.boundUnits && record.texture == static_cast<int>(glName))
            return;
        // A name of 0 is bound here too, which empties the unit; ES 3.0 has returned before that
        // point.
        if (target != 0)
            g_GL.BindTexture(target, glName);
    }

    // A high-water mark and not a count of binds: binding unit 3 first makes it 4.
    // SetTextureCombinersThreadable and InvalidateState are what lower it.
    m_State.boundUnits = std::max(m_State.boundUnits, unit + 1);
    record.texture = static_cast<int>(glName);
    record.dimension = dimension;
    // The first bind after a reset turns "unknown" into no generation; a mode already chosen by
    // SetTextureTransform is kept.
    if (record.texGen == -1)
        record.SetTexGen(0);
    UpdateTexGenMasks(unit);
    // Infinity stands for "leave the bias alone", which is what SetTextureParams passes.
    if (m_ES3 && mipBias != std::numeric_limits<float>::infinity())
        record.mipBias = mipBias;
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, int dimension, int filterMode, int wrapMode, int anisoLevel,
                                     bool hasMipMaps, int colorSpace)
{
    if (!texture.IsValid())
        return;
    unsigned glName = GLNameOf(texture);
    if (glName == 0)
    {
        // The first use of a texture creates its GL name and enters it in the map before
        // SetTexture looks it up there.
        g_GL.GenTextures(1, &glName);
        TextureIdMap::UpdateTexture(texture, glName);
    }
    SetTexture(kShaderFragment, 0, 0, texture, dimension, std::numeric_limits<float>::infinity());

    const unsigned target = TextureTarget(dimension, m_ES3);
    if (target == 0)
        return;
    // The level is kept between 1, which means no anisotropy, and the driver's limit: 0 becomes 1,
    // and 16 on a driver that allows 8 becomes 8.
    if (gGraphicsCaps.anisotropicFiltering)
        g_GL.TexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(gGraphicsCaps.maxAnisotropy, std::max(anisoLevel, 1)));
    const GLint wrap = wrapMode == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    g_GL.TexParameteri(target, GL_TEXTURE_WRAP_T, wrap);

    int filter = std::clamp(filterMode, 0, 2);
    // Filter 2 blends between mip levels, so without mips it falls back to plain linear filtering.
    if (filter == 2 && !hasMipMaps)
        filter = 1;
    const GLint magnification = filter == 0 ? GL_NEAREST : GL_LINEAR;
    // A mipmap filter on a texture without its mip chain makes it incomplete in GL, and it would
    // sample as black. So the mipmap variants are chosen only when mips exist; magnification has
    // no such variants.
    GLint minification = magnification;
    if (hasMipMaps)
        minification = filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : (filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
    g_GL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    g_GL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);

    if (!m_ES3)
    {
        // Leaves unit 0 empty, as the ES 2.0 upload paths expect.
        g_GL.BindTexture(target, 0);
        // The record must follow the direct bind above, or the next SetTexture of the same texture
        // on unit 0 would be skipped while the unit is empty.
        m_State.units[0].texture = 0;
    }
}

void GfxDeviceGLES::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= kMaxTextureUnitsGLES)
        return;
    TextureUnitStateGLES& record = m_State.units[unit];
    record.SetTexGen(texGen);
    // A null matrix counts as the identity, whatever the flag says.
    std::memcpy(record.matrix, identity || matrix == nullptr ? kIdentityMatrix : matrix, sizeof(record.matrix));
    record.identityMatrix = identity || matrix == nullptr;
    // A 2D lookup needs a divide by q only when the matrix's bottom row differs from 0, 0, 0, 1.
    // For example, a matrix with 1 in element 11 makes q depend on the third coordinate, while a
    // plain scale and offset does not count as projected.
    record.projected = dimension == kTexDim2D && !record.identityMatrix &&
                       !(record.matrix[3] == 0.0f && record.matrix[7] == 0.0f && record.matrix[11] == 0.0f &&
                         record.matrix[15] == 1.0f);
    UpdateTexGenMasks(unit);
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                                    int mipCount, uint32_t)
{
    if (m_ES3)
    {
        UploadTexture3DFromDeviceGLES3(*this, texture, data, dataSize, width, height, depth, format, mipCount);
        return;
    }
    ORVEL_ERROR("3D textures are not supported by OpenGLES!");
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    const unsigned glName = GLNameOf(texture);
    // A texture that never got a GL object has nothing to delete or unregister.
    if (glName == 0)
        return;
    void* key = TextureMemoryKey(glName);
    if (IsAllocationRegistered(key))
        UnregisterAllocation(key);
    g_GL.DeleteTextures(1, &glName);
    if (m_ES3 && gGraphicsCaps.maliEmulator)
    {
        // That emulator hands a deleted name out again while the old texture is still in use.
        GLuint throwAway = 0;
        // The generated name is deliberately kept and never used, so that the next real texture
        // receives a different one.
        g_GL.GenTextures(1, &throwAway);
    }
    // GL unbinds a deleted texture from the current context's units and may reuse its name. A
    // stale record would make SetTexture take a new texture of that name for one already bound.
    for (TextureUnitStateGLES& unit : m_State.units)
    {
        if (unit.texture == static_cast<int>(glName))
            unit.Reset();
    }
    TextureIdMap::RemoveTexture(texture);
}

uintptr_t GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    return TextureIdMap::QueryNativeTexture(texture);
}

// Answers null when the stages do not fit, and callers must expect that: with 8 vertex attributes,
// 4 stages pass (4 + 3 < 8) and 5 do not. The list of pointers is copied but the stages are not,
// so they must outlive the record.
TextureCombiners* GfxDeviceGLES::CreateTextureCombiners(int count, const TextureCombinerStage* const* stages,
                                                        const ShaderPropertySheet*, bool, bool)
{
    // The generated programs need three attributes besides one per unit.
    if (count < 0 || count + 3 >= gGraphicsCaps.maxVertexAttributes || (count > 0 && stages == nullptr))
        return nullptr;
    TextureCombiners* combiners = new TextureCombiners();
    combiners->count = count;
    // The caller's list is often a temporary: the record keeps its own.
    if (count > 0)
        combiners->stages.assign(stages, stages + count);
    return combiners;
}

void GfxDeviceGLES::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    // Taking the pointer by reference lets it be cleared for the caller, so a second call deletes
    // null and does nothing.
    delete combiners;
    combiners = nullptr;
}

void GfxDeviceGLES::SetTextureCombiners(TextureCombiners* combiners, const ShaderPropertySheet* sheet)
{
    if (combiners == nullptr)
        return;
    // The stages' values are resolved from the property sheet here, so the second half works on
    // plain bindings and colours without the sheet. Stages beyond the device's limits are left
    // out.
    const int count = std::min({combiners->count, gGraphicsCaps.maxTextureCoords, kMaxTextureUnitsGLES});
    TextureUnitBinding bindings[kMaxTextureUnitsGLES];
    float colors[kMaxTextureUnitsGLES][4] = {};
    for (int i = 0; i < count; ++i)
    {
        combiners->stages[i]->PrepareData(sheet, bindings[i]);
        combiners->stages[i]->ResolveConstantColor(sheet, colors[i]);
    }
    SetTextureCombinersThreadable(combiners, bindings, &colors[0][0]);
}

void GfxDeviceGLES::SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureUnitBinding* bindings,
                                                  const float* texEnvColors)
{
    if (combiners == nullptr)
        return;
    const int maxUnits = std::min(gGraphicsCaps.maxTextureCoords, kMaxTextureUnitsGLES);
    const int count = std::min(combiners->count, maxUnits);
    // Set outright because SetTexture can only raise it; this is how a combiner set with fewer
    // units than the one before takes the extra units out of use.
    m_State.boundUnits = count;
    for (int i = 0; i < count; ++i)
    {
        ApplyTextureUnitBinding(i, i, bindings[i]);
        TextureUnitStateGLES& record = m_State.units[i];
        // The colours arrive as one flat array of four floats per unit, so unit 2 starts at
        // element 8.
        std::memcpy(record.envColor, texEnvColors + 4 * i, sizeof(record.envColor));
        record.colorCombiner = static_cast<int>(combiners->stages[i]->colorCombiner);
        record.alphaCombiner = static_cast<int>(combiners->stages[i]->alphaCombiner);
    }
    // The units above the count keep their records but lose their mask bits; otherwise the "any
    // unit" queries would still ask for positions or normals on behalf of units no longer in use.
    for (int i = count; i < maxUnits; ++i)
    {
        m_State.positionTexGenMask &= ~(1u << i);
        m_State.normalTexGenMask &= ~(1u << i);
    }
    // Combiners and a GLSL program exclude each other: clearing the program sends BeforeDrawCall
    // down the generated path.
    m_State.program = nullptr;
    m_State.programParams = nullptr;
    if (m_State.activeUnit != 0)
    {
        g_GL.ActiveTexture(GL_TEXTURE0);
        m_State.activeUnit = 0;
    }
}

bool GfxDeviceGLES::IsPositionRequiredForTexGen(int unit) const
{
    // Texture generation belongs to the generated programs. With a GLSL program set the answer is
    // no, whatever the unit's record says.
    if (unit < 0 || unit >= m_State.boundUnits || m_State.program != nullptr)
        return false;
    return m_State.units[unit].positionNeeded;
}

bool GfxDeviceGLES::IsNormalRequiredForTexGen(int unit) const
{
    if (unit < 0 || unit >= m_State.boundUnits || m_State.program != nullptr)
        return false;
    return m_State.units[unit].normalNeeded;
}

bool GfxDeviceGLES::IsPositionRequiredForTexGenAny() const
{
    return m_State.positionTexGenMask != 0 && m_State.program == nullptr;
}

bool GfxDeviceGLES::IsNormalRequiredForTexGenAny() const
{
    return m_State.normalTexGenMask != 0 && m_State.program == nullptr;
}

// ---------------------------------------------------------------------------------------------
// Programs

bool GfxDeviceGLES::IsShaderActive(int) const
{
    // The shader type is ignored, since a single program record stands for all stages.
    return m_State.program != nullptr;
}

void GfxDeviceGLES::DestroySubProgram(ShaderSubProgram* subProgram)
{
    delete subProgram;
}

void GfxDeviceGLES::SetConstantBufferInfo(int nameId, int size)
{
    if (m_State.constantBuffers != nullptr)
        m_State.constantBuffers->EnsureBuffer(nameId, size);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         const uint8_t* const paramsBuffer[kShaderTypeCount])
{
    GpuProgram* program = programs[kShaderVertex];
    const GpuProgramParameters* parameters = params[kShaderVertex];
    // Only the vertex slot is read, and the kind has to be checked before the cast below. Any
    // other kind, or a missing parameter set, leaves the device without a GLSL program.
    if (program != nullptr && program->GetKind() == kGpuProgramKindGLSLES && parameters != nullptr)
    {
        // The program and its parameters are kept as plain pointers and must stay alive until they
        // are replaced. The value stream is copied, so the caller may reuse its buffer at once.
        m_State.program = static_cast<GlslGpuProgramGLES*>(program);
        m_State.programParams = parameters;
        const uint8_t* buffer = paramsBuffer[kShaderVertex];
        // A null buffer gives size 0, which leaves the copy empty; BeforeDrawCall then passes a
        // null stream.
        const size_t size = buffer != nullptr ? static_cast<size_t>(parameters->GetValuesSize()) : 0;
        m_State.programValues.assign(buffer, buffer + size);
    }
    else
    {
        m_State.program = nullptr;
        m_State.programParams = nullptr;
        m_State.programValues.clear();
    }
}

int GfxDeviceGLES::CreateShaderProgramForFog(GpuProgramSet& programs, int fogMode)
{
    ShaderSubProgram* sub = programs.programs[kShaderVertex];
    if (sub == nullptr || sub->GetGpuProgram() == nullptr || sub->GetGpuProgram()->GetKind() != kGpuProgramKindGLSLES)
        return 0;
    // Only the modes strictly between "disabled" and the end of the enumeration have a variant to
    // make. 0 is also the answer when the set holds no GLSL program.
    if (fogMode <= kFogDisabled || fogMode >= kFogModeCount)
        return 0;
    GlslGpuProgramGLES& program = static_cast<GlslGpuProgramGLES&>(*sub->GetGpuProgram());
    return CreateFogVariant(program, fogMode, sub->GetParams(fogMode), sub->GetChannels());
}

// ---------------------------------------------------------------------------------------------
// Before a draw

void GfxDeviceGLES::FillFixedFunctionState(FixedFunctionState& state) const
{
    // Collects what shapes the generated program's code, such as light types, combiners and the
    // alpha-test function. Colours, matrices and the alpha reference stay out because they travel
    // as uniforms; in the key they would ask for a new program at each change of value.
    const FixedFunctionInputsGLES& ff = m_State.ff;
    state.lightingOn = ff.lightingOn;
    state.separateSpecular = ff.separateSpecular;
    state.colorMaterialMode = ff.colorMaterial;
    state.lightCount = ff.lightCount;
    for (int i = 0; i < kFixedFunctionMaxLights; ++i)
        state.lightTypes[i] = ff.lightTypes[i];
    state.vertexColorSupplied = ff.vertexColorSupplied;
    state.topology = ff.topology;
    state.alphaTestFunc = m_State.render.GetAlphaTestFunction();
    // The device may hold more bound units than a generated program can use; the surplus is
    // ignored.
    state.unitCount = std::min(m_State.boundUnits, kFixedFunctionMaxUnits);
    for (int i = 0; i < state.unitCount; ++i)
    {
        const TextureUnitStateGLES& unit = m_State.units[i];
        FixedFunctionUnitState& out = state.units[i];
        out.colorCombiner = unit.colorCombiner;
        out.alphaCombiner = unit.alphaCombiner;
        out.dimension = unit.dimension;
        // An unknown mode (-1) counts as 0, so both give the same key and share a program.
        out.texGenMode = std::max(unit.texGen, 0);
        out.identityMatrix = unit.identityMatrix;
        out.projected = unit.projected;
    }
}

void GfxDeviceGLES::ApplyBuiltinMatrices(const GpuProgramParameters& params, bool constantBuffersInUse, UniformCache* cache)
{
    const BuiltinShaderParamSlot* slots = params.GetBuiltinSlots();
    const Matrix4x4f& worldView = m_State.transform.GetWorldViewMatrix(m_BuiltinParamValues);
    const Matrix4x4f& world = m_State.transform.GetWorldMatrix();
    const Matrix4x4f& projection = m_State.transform.GetProjectionMatrix();
    const int normalization = m_State.render.GetNormalizationMode();
    const float inverseScale = m_BuiltinParamValues.GetScale().w;
    // Null when the program's blocks cannot be filled; slots that lie in a block are then skipped
    // and plain uniforms are still sent.
    ConstantBufferSet* buffers = constantBuffersInUse ? m_State.constantBuffers.get() : nullptr;
    const std::vector<GpuProgramParameters::ConstantBuffer>& blocks = params.GetConstantBuffers();

    // A value goes into its uniform block's CPU copy (ES 3.0) or straight to its uniform.
    auto send = [&](const BuiltinShaderParamSlot& slot, const float* data, bool normalMatrix) {
        // An index of 0 or more places the value in a uniform block, and the slot's location is
        // then its position inside that block instead of a uniform location.
        if (slot.constantBufferIndex >= 0)
        {
            if (buffers == nullptr || slot.constantBufferIndex >= static_cast<int>(blocks.size()))
                return;
            const GpuProgramParameters::ConstantBuffer& block = blocks[slot.constantBufferIndex];
            const int index = buffers->FindBuffer(block.nameId, block.bindIndex, block.size);
            if (index < 0)
                return;
            if (normalMatrix)
            {
                // A mat3 in a block takes three columns of a vec4 each.
                float padded[12] = {data[0], data[1], data[2], 0, data[3], data[4], data[5], 0, data[6], data[7], data[8], 0};
                // The nine floats become twelve, so data[3], the start of the second column, moves
                // to padded[4]. Without the padding the shader would read the second and third
                // columns shifted.
                buffers->SetValue(index, slot.location, padded, sizeof(padded));
            }
            else
            {
                buffers->SetValue(index, slot.location, data, 16 * sizeof(float));
            }
        }
        else if (normalMatrix)
            g_GL.UniformMatrix3fv(slot.location, 1, GL_FALSE, data);
        else if (cache != nullptr)
            // Many draws in a row keep a matrix (the projection, an identity texture matrix, an
            // object drawn by several passes): an unchanged one costs no call.
            SetUniformMatrix4Cached(*cache, slot.location, data);
        else
            g_GL.UniformMatrix4fv(slot.location, 1, GL_FALSE, data);
    };

    // The matrices are tested one by one so that products and inverses are computed only for
    // programs that read them.
    if (slots[kShaderInstanceMatMVP].IsBound())
        send(slots[kShaderInstanceMatMVP], (projection * worldView).m_Data, false);
    if (slots[kShaderInstanceMatMV].IsBound())
        send(slots[kShaderInstanceMatMV], worldView.m_Data, false);
    if (slots[kShaderInstanceMatTransMV].IsBound())
    {
        // The copy is needed because worldView refers to the transform state's cached product,
        // which later draws use again.
        Matrix4x4f transposed = worldView;
        send(slots[kShaderInstanceMatTransMV], transposed.Transpose().m_Data, false);
    }
    if (slots[kShaderInstanceMatInvTransMV].IsBound())
        send(slots[kShaderInstanceMatInvTransMV], ComputeInverseTransposeWorldView(worldView, normalization, inverseScale).m_Data, false);
    if (slots[kShaderInstanceMatM].IsBound())
        send(slots[kShaderInstanceMatM], world.m_Data, false);
    if (slots[kShaderInstanceMatInvM].IsBound())
        send(slots[kShaderInstanceMatInvM], ComputeWorldToObject(world, normalization, inverseScale).m_Data, false);
    if (slots[kShaderInstanceMatNormalMatrix].IsBound())
    {
        float normalMatrix[9];
        ComputeNormalMatrix(worldView, normalization, inverseScale, normalMatrix);
        send(slots[kShaderInstanceMatNormalMatrix], normalMatrix, true);
    }
    const BuiltinShaderParamSlot& scale = slots[kBuiltinSlotScale];
    if (scale.IsBound() && scale.constantBufferIndex < 0)
    {
        const float* v = m_BuiltinParamValues.GetScale().GetPtr();
        // GL rejects a call whose component count does not match the declared uniform, so the
        // slot's column count picks the function. All of them read from the same four floats.
        switch (std::clamp<int>(scale.columns, 1, 4))
        {
        case 1: g_GL.Uniform1fv(scale.location, 1, v); break;
        case 2: g_GL.Uniform2fv(scale.location, 1, v); break;
        case 3: g_GL.Uniform3fv(scale.location, 1, v); break;
        default: g_GL.Uniform4fv(scale.location, 1, v); break;
        }
    }
    for (int unit = 0; unit < 8; ++unit)
    {
        const BuiltinShaderParamSlot& slot = slots[kShaderInstanceMatTexture0 + unit];
        if (!slot.IsBound())
            continue;
        // A unit that is not bound gets the identity, which replaces any matrix an earlier draw
        // left in the uniform.
        const Matrix4x4f texture =
            ComputeTexGenMatrix(m_State.units[unit], unit < m_State.boundUnits, worldView, world);
        send(slot, texture.m_Data, false);
    }

    if (buffers != nullptr)
    {
        // Goes over the blocks that received no matrix as well, so that each one the program
        // declares has been looked up before the commit.
        for (const GpuProgramParameters::ConstantBuffer& block : blocks)
            buffers->FindBuffer(block.nameId, block.bindIndex, block.size);
        // Must follow the last SetValue: until the commit the new values exist only in the CPU
        // copies.
        buffers->Commit();
    }
}

void GfxDeviceGLES::ApplyMaterialPropertyOverrides(bool glslProgramApplied)
{
    // Only into a GLSL program that is current: a program whose variant could not be bound must
    // not have its uniforms set while another program is current.
    if (glslProgramApplied && m_State.program != nullptr && m_State.programParams != nullptr)
    {
        GpuProgramParameters& params = const_cast<GpuProgramParameters&>(*m_State.programParams);
        // Each fog variant is a GL program of its own with its own uniform values, so the cache
        // must be that of the variant BeforeDrawCall has just applied.
        UniformCache& cache = m_State.program->GetUniformCache(std::clamp(m_AppliedFogMode, 0, 3));
        const std::vector<float>& values = m_MaterialPropertyValues;
        for (const MaterialPropertyRecord& record : m_MaterialPropertyRecords)
        {
            // A record whose offset lies outside the value array is skipped; the number of floats
            // left after the offset is checked again before a vector or matrix is read.
            if (record.offset < 0 || static_cast<size_t>(record.offset) >= values.size())
                continue;
            const float* value = values.data() + record.offset;
            const size_t available = values.size() - static_cast<size_t>(record.offset);
            if (record.texDimension != 0)
            {
                const GpuProgramParameters::TextureParameter* texture = params.FindTextureParam(record.nameId, record.texDimension);
                if (texture == nullptr)
                    continue;
                int32_t textureId = 0;
                // The texture id is stored as raw bits among the floats, so it is copied bitwise;
                // a conversion from float would change it.
                std::memcpy(&textureId, value, sizeof(textureId));
                SetSamplerTexture(*this, kShaderFragment, texture->textureUnit, texture->samplerUnit, texture->dimension, textureId);
                continue;
            }
            int constantBuffer = -1;
            const GpuProgramParameters::ValueParameter* param = params.FindValueParam(record.nameId, &constantBuffer);
            // Overrides reach plain uniforms only. A parameter that lives in a constant buffer, or
            // that the linked program gives no location, is passed over.
            if (param == nullptr || constantBuffer != -1 || param->location < 0)
                continue;
            const bool recordIsMatrix = record.rows == 4 && record.columns == 4;
            const bool paramIsMatrix = param->rows == 4 && param->columns == 4;
            // The shapes must agree: a 4x4 record goes to a 4x4 parameter and any other record to
            // a single-row one. A vector record needs four floats even when the parameter uses
            // fewer columns.
            if (recordIsMatrix && paramIsMatrix && available >= 16)
                // Through the cache too, for the same reason as the vectors below.
                SetUniformMatrix4Cached(cache, param->location, value);
            else if (!recordIsMatrix && param->rows == 1 && available >= 4)
                // Through the program's cache, so the next draw's upload sees the value sent here.
                SetUniformByColumns(cache, param->type != kShaderParamFloat, param->location, value, param->columns);
        }
    }
    // Cleared even when nothing could be applied, so overrides last for one draw and cannot leak
    // into the next object.
    m_MaterialPropertyRecords.clear();
    m_MaterialPropertyValues.clear();
}

// Must run before a draw, after its state has been set. The order matters: the target first, then
// the built-in values, then the program that reads them, then the matrices for that program's
// slots, and the per-object overrides at the end.
void GfxDeviceGLES::BeforeDrawCall(bool immediateMode)
{
    ApplyPendingRenderTarget();
    BuiltinParamValues& values = m_BuiltinParamValues;
    const FixedFunctionInputsGLES& ff = m_State.ff;
    // Called for its effect: it brings the cached product up to date and clears the world and view
    // dirty bits.
    m_State.transform.GetWorldViewMatrix(values);

    // Without lighting the material values of an earlier draw stay in place.
    if (ff.lightingOn)
    {
        values.SetVectorParam(kShaderVecFFMatEmission, BuiltinVector{ff.matEmissive[0], ff.matEmissive[1], ff.matEmissive[2], ff.matEmissive[3]});
        values.SetVectorParam(kShaderVecFFMatAmbient, BuiltinVector{ff.matAmbient[0], ff.matAmbient[1], ff.matAmbient[2], ff.matAmbient[3]});
        values.SetVectorParam(kShaderVecFFMatDiffuse, BuiltinVector{ff.matDiffuse[0], ff.matDiffuse[1], ff.matDiffuse[2], ff.matDiffuse[3]});
        values.SetVectorParam(kShaderVecFFMatSpecular, BuiltinVector{ff.matSpecular[0], ff.matSpecular[1], ff.matSpecular[2], ff.matSpecular[3]});
        values.SetVectorParam(kShaderVecFFMatShininess, ff.shininess, ff.shininess, ff.shininess, ff.shininess);
    }
    if (m_FogParams.mode >= kFogLinear)
    {
        values.SetVectorParam(kShaderVecFFFogColor, BuiltinVector{m_FogParams.color[0], m_FogParams.color[1], m_FogParams.color[2], m_FogParams.color[3]});
        float fog[4];
        ComputeFogParamsVector(m_FogParams.mode, m_FogParams.start, m_FogParams.end, m_FogParams.density, fog);
        values.SetVectorParam(kShaderVecFFFogParams, fog[0], fog[1], fog[2], fog[3]);
    }
    const float alphaRef = m_State.render.GetAlphaTestReference();
    // The reference fills all four components, so a program can read it from whichever one it
    // likes. The same holds for the shininess above.
    values.SetVectorParam(kShaderVecFFAlphaTestRef, alphaRef, alphaRef, alphaRef, alphaRef);

    ConstantBufferSet* buffers = m_State.constantBuffers.get();
    const GpuProgramParameters* applied = nullptr;
    UniformCache* appliedCache = nullptr;
    bool glslApplied = false;
    if (m_State.program != nullptr && m_State.programParams != nullptr)
    {
        const uint8_t* stream = m_State.programValues.empty() ? nullptr : m_State.programValues.data();
        const int fogUsed = ApplyGlslProgram(*m_State.program, *m_State.programParams, stream, m_FogParams,
                                             m_State.render.CurrentProgram(), buffers);
        // A negative answer means that no variant could be made current. Nothing counts as applied
        // then, so no matrices are sent, and the overrides are dropped instead of landing in
        // another program's uniforms.
        if (fogUsed >= 0)
        {
            // The mode the program really used can differ from the requested one; the override
            // step needs the real one to find the right uniform cache.
            m_AppliedFogMode = fogUsed;
            applied = m_State.programParams;
            appliedCache = &m_State.program->GetUniformCache(std::clamp(fogUsed, 0, 3));
            glslApplied = true;
        }
    }
    else
    {
        // Written before the program is applied, because Apply takes its uniform values from this
        // table.
        values.SetVectorParam(kShaderVecFFColor, BuiltinVector{ff.color[0], ff.color[1], ff.color[2], ff.color[3]});
        // The built-in table has eight environment colours while the device keeps sixteen unit
        // records, hence the limit.
        for (int i = 0; i < std::min(m_State.boundUnits, 8); ++i)
        {
            const float* c = m_State.units[i].envColor;
            values.SetVectorParam(kShaderVecFFTextureEnvColor0 + i, c[0], c[1], c[2], c[3]);
        }
        FixedFunctionState state;
        FillFixedFunctionState(state);
        FixedFunctionKey key;
        BuildFixedFunctionKey(state, m_FogParams.mode, gGraphicsCaps.qcomAlphaTest, key);
        FixedFunctionProgram* program =
            GetFixedFunctionCache(m_ES3).GetProgram(key, m_ES3 ? 300 : 200, gGraphicsCaps.glsl300Shaders);
        // When generation failed, applied stays null and the built-in slots are cleared below.
        if (program != nullptr && program->GetGLProgram() != 0)
        {
            program->Apply(m_State.render.CurrentProgram(), values, buffers);
            applied = &program->GetParameters();
            appliedCache = &program->GetUniformCache();
        }
    }

    if (applied != nullptr)
    {
        SetBuiltinSlots(kShaderVertex, applied->GetBuiltinSlots());
        ApplyBuiltinMatrices(*applied, buffers != nullptr, appliedCache);
    }
    else
    {
        // Slots left from the previous draw would hold locations of a program that this draw does
        // not use.
        SetBuiltinSlots(kShaderVertex, nullptr);
    }
    // Comes last so that the overrides replace the material's own values, which ApplyGlslProgram
    // has just sent.
    ApplyMaterialPropertyOverrides(glslApplied);
}

// ---------------------------------------------------------------------------------------------
// Frame cycle (begin, end and present are in GfxDeviceGLESFrame.cpp)

void GfxDeviceGLES::FinishRendering()
{
    // Blocks until the GPU has carried out everything sent so far.
    g_GL.Finish();
}

void GfxDeviceGLES::ReloadResources()
{
    // After a context loss the old names are forgotten, not deleted: in the new context the same
    // numbers may belong to new objects, and a delete would destroy those.
    ForgetRenderSurfacesAfterContextLoss();
    if (m_ES3)
    {
        // Comes before the vertex buffers are made again, so that the pool cannot hand them names
        // from the lost context.
        GetDataBufferPool().ForgetAll();
        ForEachVBORecreate(*this);
        ForgetTransformFeedbackPrograms();
    }
    else
    {
        // The ES 2.0 path marks the vertex buffers as lost instead of making them again here; the
        // shared dynamic buffer is recreated at once.
        ForEachVBOMarkLost(*this);
        GetDynamicVBO().Recreate();
    }
    ReloadGraphicsResources(7);
    // The context is gone: the cached names mean nothing any more.
    GetFixedFunctionCache(m_ES3).ForgetAll();
    if (m_State.constantBuffers != nullptr)
        m_State.constantBuffers->ForgetAll();
    // Comes last because the reloading above binds textures and programs itself. The records then
    // start as unknown, and the next draw sends its state in full.
    InvalidateState();
}
