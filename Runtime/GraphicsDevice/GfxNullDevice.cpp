/*
 * Answers the device interface without calling a graphics API. Matrices, viewport, scissor and fog
 * are remembered; the view matrix lives in the built-in shader parameters, while world and
 * projection have arrays of their own. Setting the view resets the world matrix, so the view has
 * to be set first. State objects are interned in a store that the device owns and frees with
 * itself. Setters with nothing to remember, such as those for blend state or textures, do nothing.
 */
#include "Runtime/GraphicsDevice/GfxNullDevice.h"

#include "Runtime/GraphicsDevice/GpuProgram.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One object per distinct descriptor, as every device hands them out.
template <class State, class Desc>
const State* Intern(std::vector<std::unique_ptr<State>>& states, const Desc& desc)
{
    // The descriptors are compared field by field through their defaulted operator==, so padding
    // bytes do not matter. The scan is linear in the number of distinct states.
    for (const std::unique_ptr<State>& state : states)
        if (state->sourceState == desc)
            return state.get();
    // The vector holds pointers to the states, so when it grows the states themselves stay put and
    // addresses handed out earlier remain valid.
    states.push_back(std::make_unique<State>());
    states.back()->sourceState = desc;
    return states.back().get();
}
} // namespace

// Owns the state objects, one list for each kind. The header only declares this type, so code that
// touches its members or deletes it has to stay in this file.
struct GfxNullDevice::StateStore
{
    std::vector<std::unique_ptr<DeviceBlendState>> blend;
    std::vector<std::unique_ptr<DeviceDepthState>> depth;
    std::vector<std::unique_ptr<DeviceStencilState>> stencil;
    std::vector<std::unique_ptr<DeviceRasterState>> raster;
};

GfxNullDevice::GfxNullDevice() : m_States(new StateStore())
{
    m_Renderer = kGfxRendererNull;
    m_IsThreadable = true;
    // The header gives these two arrays no initial value, so they must be filled before a getter
    // or GetWorldViewMatrix reads them.
    std::memcpy(m_World, kIdentity, sizeof(m_World));
    std::memcpy(m_Projection, kIdentity, sizeof(m_Projection));
}

GfxNullDevice::~GfxNullDevice()
{
    // This frees the state objects too, so pointers returned by the Create functions end with the
    // device.
    delete m_States;
}

// The unknown mode differs from kFogDisabled, so the next DisableFog writes its values again.
// Matrices, viewport and scissor are kept.
void GfxNullDevice::InvalidateState() { m_FogParams.mode = kFogUnknown; }
void GfxNullDevice::Clear(uint32_t, const float[4], float, int) {}
// These four return real objects instead of null, so code can read sourceState through the result
// even on this device.
const DeviceBlendState* GfxNullDevice::CreateBlendState(const BlendStateDesc& state) { return Intern(m_States->blend, state); }
const DeviceDepthState* GfxNullDevice::CreateDepthState(const DepthStateDesc& state) { return Intern(m_States->depth, state); }
const DeviceStencilState* GfxNullDevice::CreateStencilState(const StencilStateDesc& state) { return Intern(m_States->stencil, state); }
const DeviceRasterState* GfxNullDevice::CreateRasterState(const RasterStateDesc& state) { return Intern(m_States->raster, state); }
void GfxNullDevice::SetBlendState(const DeviceBlendState*, float) {}
void GfxNullDevice::SetRasterState(const DeviceRasterState*) {}
void GfxNullDevice::SetDepthState(const DeviceDepthState*) {}
void GfxNullDevice::SetStencilState(const DeviceStencilState*, int) {}
void GfxNullDevice::SetSRGBWrite(bool) {}
bool GfxNullDevice::GetSRGBWrite() { return false; }
void GfxNullDevice::SetUserBackfaceMode(bool) {}
void GfxNullDevice::SetWireframe(bool) {}
bool GfxNullDevice::GetWireframe() const { return false; }
void GfxNullDevice::SetWorldMatrix(const float matrix[16]) { std::memcpy(m_World, matrix, sizeof(m_World)); }

void GfxNullDevice::SetViewMatrix(const float matrix[16])
{
    // The view matrix has no member of its own; GetViewMatrix and GetWorldViewMatrix read it back
    // from this parameter.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // A world matrix set before the view is lost here and has to be set again afterwards.
    std::memcpy(m_World, kIdentity, sizeof(m_World));
}

void GfxNullDevice::SetProjectionMatrix(const float matrix[16])
{
    // The projection is kept twice, in the member that both projection getters return and in the
    // built-in parameter. Write both together, or they disagree.
    std::memcpy(m_Projection, matrix, sizeof(m_Projection));
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
}

void GfxNullDevice::GetWorldViewMatrix(float out[16]) const
{
    // Computes view * world with element (r, c) stored at r + 4 * c. If the view moves z by -10
    // and the world moves it by 3, out[14] is v[10] * 3 + v[14] * 1 = 3 - 10 = -7. The inputs are
    // read while out is written, so out must not overlap them.
    const float* v = m_BuiltinParamValues.GetMatrixParam(kShaderMatView).m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += v[r + 4 * k] * m_World[k + 4 * c];
            out[r + 4 * c] = sum;
        }
}

const float* GfxNullDevice::GetWorldMatrix() const { return m_World; }
const float* GfxNullDevice::GetViewMatrix() const { return m_BuiltinParamValues.GetMatrixParam(kShaderMatView).m; }
const float* GfxNullDevice::GetProjectionMatrix() const { return m_Projection; }
// With no API conventions to adapt to, the device projection is the one that was set.
const float* GfxNullDevice::GetDeviceProjectionMatrix() const { return m_Projection; }
void GfxNullDevice::SetNormalizationBackface(int, bool) {}
void GfxNullDevice::SetFFLighting(bool, bool, int) {}
void GfxNullDevice::SetMaterial(const float[4], const float[4], const float[4], const float[4], float) {}
void GfxNullDevice::SetColor(const float[4]) {}

void GfxNullDevice::SetViewport(int x, int y, int width, int height)
{
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
}

void GfxNullDevice::GetViewport(int out[4]) const { std::memcpy(out, m_Viewport, sizeof(m_Viewport)); }

void GfxNullDevice::SetScissorRect(int x, int y, int width, int height)
{
    m_Scissor[0] = x;
    m_Scissor[1] = y;
    m_Scissor[2] = width;
    m_Scissor[3] = height;
    // Setting a rectangle also turns the scissor on. DisableScissor clears only this flag, so
    // GetScissorRect still returns the last rectangle.
    m_ScissorEnabled = true;
}

void GfxNullDevice::DisableScissor() { m_ScissorEnabled = false; }
bool GfxNullDevice::IsScissorEnabled() const { return m_ScissorEnabled; }
void GfxNullDevice::GetScissorRect(int out[4]) const { std::memcpy(out, m_Scissor, sizeof(m_Scissor)); }

TextureCombiners* GfxNullDevice::CreateTextureCombiners(int count, const TextureCombinerStage* const* stages,
                                                        const ShaderPropertySheet*, bool, bool)
{
    TextureCombiners* combiners = new TextureCombiners();
    // The count is stored as given, even when the test below skips the copy because the array is
    // null or the count is not positive. The caller owns the result and gives it back through
    // DeleteTextureCombiners.
    combiners->count = count;
    if (count > 0 && stages != nullptr)
        combiners->stages.assign(stages, stages + count);
    return combiners;
}

void GfxNullDevice::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    delete combiners;
    // The argument refers to the caller's own pointer, so a second call with it finds null and
    // deletes nothing.
    combiners = nullptr;
}

void GfxNullDevice::SetTextureCombiners(TextureCombiners*, const ShaderPropertySheet*) {}
void GfxNullDevice::SetTexture(int, int, int, TextureID, int, float) {}
void GfxNullDevice::SetTextureParams(TextureID, int, int, int, int, bool, int) {}
void GfxNullDevice::SetTextureTransform(int, int, int, bool, const float[16]) {}
void GfxNullDevice::ReservedOperation1() {}
bool GfxNullDevice::IsShaderActive(int) const { return false; }
// The destructor frees the parameter lists and channels and passes the program to the current
// device, if there is one.
void GfxNullDevice::DestroySubProgram(ShaderSubProgram* subProgram) { delete subProgram; }
void GfxNullDevice::DisableLights(int) {}
void GfxNullDevice::SetLight(int index, const VertexLightDesc& light) { SetupVertexLightParams(*this, index, light); }
void GfxNullDevice::SetAmbient(const float ambient[4]) { m_BuiltinParamValues.SetVectorParam(kShaderVecLightModelAmbient, ambient[0], ambient[1], ambient[2], ambient[3]); }
void GfxNullDevice::EnableFog(const FogParams& fog) { m_FogParams = fog; }

void GfxNullDevice::DisableFog()
{
    if (m_FogParams.mode != kFogDisabled)
    {
        // Colour, start and end keep the values of the last EnableFog; only mode and density
        // change.
        m_FogParams.mode = kFogDisabled;
        m_FogParams.density = 0.0f;
    }
}

void GfxNullDevice::DeleteTexture(TextureID) {}
void GfxNullDevice::BeforeDrawCall(bool) {}
bool GfxNullDevice::IsPositionRequiredForTexGen(int) const { return false; }
bool GfxNullDevice::IsNormalRequiredForTexGen(int) const { return false; }
bool GfxNullDevice::IsPositionRequiredForTexGenAny() const { return false; }
bool GfxNullDevice::IsNormalRequiredForTexGenAny() const { return false; }
void GfxNullDevice::ReloadResources() { InvalidateState(); }
void GfxNullDevice::ThreadableReserved() {}
bool GfxNullDevice::IsThreadableDeviceReady() const { return true; }
void GfxNullDevice::SetTextureCombinersThreadable(TextureCombiners*, const TextureUnitBinding*, const float*) {}

void GfxNullDevice::SetShadersThreadable(GpuProgram* const[kShaderTypeCount], const GpuProgramParameters* const[kShaderTypeCount],
                                         const uint8_t* const[kShaderTypeCount])
{
}

int GfxNullDevice::CreateShaderProgramForFog(GpuProgramSet&, int) { return 0; }
bool GfxNullDevice::ThreadableQuery() const { return false; }

GfxNullDevice& GetNullGfxDevice()
{
    // The pointer is never deleted, so destructors that run at process exit can still reach the
    // device. The language runs this initialiser once even if two threads arrive together.
    static GfxNullDevice* s_NullDevice = new GfxNullDevice();
    return *s_NullDevice;
}
