/*
 * Turns render-state descriptors into shared state objects and sends them to GL while leaving out
 * calls that would change nothing. The Create methods correct a descriptor, translate it to GL
 * values and keep one object per distinct descriptor, so the setters can recognise a repeated
 * state by its pointer. Members mirror what GL was last told, and a setter updates them together
 * with the call. GL changes made elsewhere make the mirror stale until Invalidate marks it
 * unknown. On ES 2.0 the viewport and scissor rectangle can be recorded first and sent later.
 */
#include "Runtime/GraphicsDevice/GLES/GLESRenderState.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/GraphicsDevice/GLES/GLESEntryPoints.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

#include <GLES2/gl2ext.h>

#include <bit>
#include <cstring>
#include <tuple>

namespace
{
// Comparison 0 is "test off". On both devices it maps to GL_ALWAYS: the depth setter turns the
// test off for it, and an ALWAYS alpha test passes everything. (Mapping it to GL_NEVER would make
// every draw of a pass without depth test vanish.)
const unsigned kCompare[kFuncCount] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const unsigned kStencilOps[kStencilOpCount] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                               GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The position in each of these tables is the engine's enum value, so the order must follow the
// enum. A value added to the enum without an entry here would compile and read as 0, which for a
// blend factor means GL_ZERO.
const unsigned kBlendFactors[kBlendModeCount] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR,
                                                 GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR,
                                                 GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                                 GL_ONE_MINUS_SRC_ALPHA};
const unsigned kBlendEquations[kBlendOpCount] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN,
                                                 GL_MAX};

// Reports an out-of-range field and answers the value to use instead.
int CheckRange(int value, int count, int fallback, const char* what)
{
    // count is exclusive: with a count of 9, the values 0 to 8 pass, while 9 and -1 are reported
    // and replaced.
    if (value >= 0 && value < count)
        return value;
    ORVEL_ERROR("Invalid %s %d in a render state; using %d", what, value, fallback);
    return fallback;
}

// Comparing bits gives a strict order even for NaN, which plain float comparison does not, and a
// NaN equals itself. In return 0.0 and -0.0 count as different.
uint32_t Bits(float f)
{
    return std::bit_cast<uint32_t>(f);
}

void EnableCap(unsigned cap, bool enable)
{
    if (enable)
        g_GL.Enable(cap);
    else
        g_GL.Disable(cap);
}
} // namespace

// This and the next three translators accept unchecked input: an index outside the table gets a
// fixed GL value instead of reading past the end, and nothing is reported. State objects pass
// through CheckRange first, so the fallbacks matter only to direct callers.
unsigned GLCompareFunction(int compare)
{
    return compare >= 0 && compare < kFuncCount ? kCompare[compare] : GL_ALWAYS;
}

unsigned GLStencilOperation(int op)
{
    return op >= 0 && op < kStencilOpCount ? kStencilOps[op] : GL_KEEP;
}

unsigned GLBlendFactor(int factor)
{
    return factor >= 0 && factor < kBlendModeCount ? kBlendFactors[factor] : GL_ONE;
}

unsigned GLBlendEquation(int op)
{
    return op >= 0 && op < kBlendOpCount ? kBlendEquations[op] : GL_FUNC_ADD;
}

// Descriptors are ordered field by field (floats by their bits), which makes equal descriptors
// meet in one map entry without reading the padding bytes between fields.
template <>
bool GLESRenderState::DescLess<BlendStateDesc>::operator()(const BlendStateDesc& a, const BlendStateDesc& b) const
{
    // A field left out of this comparison would make descriptors that differ only there count as
    // equal, and the second caller would be given the first one's state object. A new descriptor
    // field therefore has to be added on both sides.
    return std::tie(a.srcBlend, a.dstBlend, a.srcBlendAlpha, a.dstBlendAlpha, a.blendOp, a.blendOpAlpha,
                    a.renderTargetWriteMask, a.alphaTest, a.alphaToMask) <
           std::tie(b.srcBlend, b.dstBlend, b.srcBlendAlpha, b.dstBlendAlpha, b.blendOp, b.blendOpAlpha,
                    b.renderTargetWriteMask, b.alphaTest, b.alphaToMask);
}
template <>
bool GLESRenderState::DescLess<DepthStateDesc>::operator()(const DepthStateDesc& a, const DepthStateDesc& b) const
{
    return std::tie(a.depthWrite, a.depthFunc) < std::tie(b.depthWrite, b.depthFunc);
}
template <>
bool GLESRenderState::DescLess<StencilStateDesc>::operator()(const StencilStateDesc& a, const StencilStateDesc& b) const
{
    return std::tie(a.stencilEnable, a.readMask, a.writeMask, a.stencilFuncFront, a.stencilPassOpFront,
                    a.stencilFailOpFront, a.stencilZFailOpFront, a.stencilFuncBack, a.stencilPassOpBack,
                    a.stencilFailOpBack, a.stencilZFailOpBack) <
           std::tie(b.stencilEnable, b.readMask, b.writeMask, b.stencilFuncFront, b.stencilPassOpFront,
                    b.stencilFailOpFront, b.stencilZFailOpFront, b.stencilFuncBack, b.stencilPassOpBack,
                    b.stencilFailOpBack, b.stencilZFailOpBack);
}
template <>
bool GLESRenderState::DescLess<RasterStateDesc>::operator()(const RasterStateDesc& a, const RasterStateDesc& b) const
{
    // Bits returns temporaries, which std::tie cannot bind to, so this comparison builds tuples of
    // values.
    return std::make_tuple(a.cullMode, Bits(a.depthBias), Bits(a.slopeScaledDepthBias)) <
           std::make_tuple(b.cullMode, Bits(b.depthBias), Bits(b.slopeScaledDepthBias));
}

// The flag changes five decisions: whether min and max blending needs a capability, whether
// near-zero alpha tests may be dropped, whether an ALWAYS depth test without writes is skipped,
// and whether viewport and scissor rectangles are sent at once.
GLESRenderState::GLESRenderState(bool openGLES3) : m_ES3(openGLES3)
{
}

// The state objects are freed with the maps, so pointers from the Create methods must not be used
// after this.
GLESRenderState::~GLESRenderState() = default;

namespace
{
// The state object interned for desc: the one made before for an equal descriptor, else a new one
// from make(desc), kept in the map for the cache's lifetime.
template <class Map, class Make>
auto* Intern(Map& states, const typename Map::key_type& desc, Make make)
{
    // The key is the descriptor as passed in, before correction. A bad descriptor is therefore
    // reported when its object is first made and not on later requests, and it gets a separate
    // object from the corrected descriptor it ends up equal to.
    auto found = states.find(desc);
    if (found != states.end())
        return found->second.get();
    // The object lives on the heap behind a unique_ptr, so the returned pointer stays valid as
    // more states are added.
    return states.emplace(desc, make(desc)).first->second.get();
}

std::unique_ptr<DeviceBlendStateGLES> MakeBlendState(const BlendStateDesc& desc)
{
    auto state = std::make_unique<DeviceBlendStateGLES>();
    BlendStateDesc& d = state->sourceState;
    // The whole descriptor is copied first so that fields without a range check, here alphaToMask,
    // carry over too.
    d = desc;
    // The fallbacks of One for the source and Zero for the destination, together with Add, write
    // the source colour unchanged, so a wholly invalid blend acts as an opaque one.
    d.srcBlend = CheckRange(desc.srcBlend, kBlendModeCount, kBlendOne, "blend factor");
    d.dstBlend = CheckRange(desc.dstBlend, kBlendModeCount, kBlendZero, "blend factor");
    d.srcBlendAlpha = CheckRange(desc.srcBlendAlpha, kBlendModeCount, kBlendOne, "blend factor");
    d.dstBlendAlpha = CheckRange(desc.dstBlendAlpha, kBlendModeCount, kBlendZero, "blend factor");
    d.blendOp = CheckRange(desc.blendOp, kBlendOpCount, kBlendOpAdd, "blend operation");
    d.blendOpAlpha = CheckRange(desc.blendOpAlpha, kBlendOpCount, kBlendOpAdd, "blend operation");
    d.alphaTest = CheckRange(desc.alphaTest, kFuncCount, kFuncDisabled, "alpha-test comparison");
    // The full mask is itself a valid value, so the exclusive count is one above it.
    d.renderTargetWriteMask = CheckRange(desc.renderTargetWriteMask, kColorWriteAll + 1, kColorWriteAll, "colour mask");

    state->srcFactor = GLBlendFactor(d.srcBlend);
    state->dstFactor = GLBlendFactor(d.dstBlend);
    state->srcFactorAlpha = GLBlendFactor(d.srcBlendAlpha);
    state->dstFactorAlpha = GLBlendFactor(d.dstBlendAlpha);
    state->equation = GLBlendEquation(d.blendOp);
    state->equationAlpha = GLBlendEquation(d.blendOpAlpha);
    // This is asked of the corrected descriptor, so that the answer agrees with the factors stored
    // above.
    state->blendingOff = d.IsBlendingOff();
    // Core ES 2.0 lacks the MIN and MAX equations. The flag lets SetBlendState check for support
    // without looking at the operations on every call.
    state->usesMinMax = d.blendOp == kBlendOpMin || d.blendOp == kBlendOpMax || d.blendOpAlpha == kBlendOpMin ||
                        d.blendOpAlpha == kBlendOpMax;
    return state;
}

std::unique_ptr<DeviceDepthStateGLES> MakeDepthState(const DepthStateDesc& desc)
{
    auto state = std::make_unique<DeviceDepthStateGLES>();
    state->sourceState = desc;
    // The corrected comparison is kept beside the GL value because SetDepthState needs it: both
    // "test off" and Always translate to GL_ALWAYS, so glFunc alone cannot tell them apart.
    state->sourceState.depthFunc = CheckRange(desc.depthFunc, kFuncCount, kFuncDisabled, "depth comparison");
    state->glFunc = GLCompareFunction(state->sourceState.depthFunc);
    return state;
}

std::unique_ptr<DeviceStencilStateGLES> MakeStencilState(const StencilStateDesc& desc)
{
    auto state = std::make_unique<DeviceStencilStateGLES>();
    StencilStateDesc& d = state->sourceState;
    d = desc;
    // Always with Keep is the neutral fallback: the stencil test passes and the buffer stays as it
    // was. The read and write masks are copied without a check.
    d.stencilFuncFront = CheckRange(desc.stencilFuncFront, kFuncCount, kFuncAlways, "stencil comparison");
    d.stencilFuncBack = CheckRange(desc.stencilFuncBack, kFuncCount, kFuncAlways, "stencil comparison");
    d.stencilPassOpFront = CheckRange(desc.stencilPassOpFront, kStencilOpCount, kStencilOpKeep, "stencil operation");
    d.stencilFailOpFront = CheckRange(desc.stencilFailOpFront, kStencilOpCount, kStencilOpKeep, "stencil operation");
    d.stencilZFailOpFront = CheckRange(desc.stencilZFailOpFront, kStencilOpCount, kStencilOpKeep, "stencil operation");
    d.stencilPassOpBack = CheckRange(desc.stencilPassOpBack, kStencilOpCount, kStencilOpKeep, "stencil operation");
    d.stencilFailOpBack = CheckRange(desc.stencilFailOpBack, kStencilOpCount, kStencilOpKeep, "stencil operation");
    d.stencilZFailOpBack = CheckRange(desc.stencilZFailOpBack, kStencilOpCount, kStencilOpKeep, "stencil operation");

    // Index 0 is the front face and index 1 the back face, the order in which SetStencilState
    // reads the arrays.
    const int funcs[2] = {d.stencilFuncFront, d.stencilFuncBack};
    const int fails[2] = {d.stencilFailOpFront, d.stencilFailOpBack};
    const int depthFails[2] = {d.stencilZFailOpFront, d.stencilZFailOpBack};
    const int passes[2] = {d.stencilPassOpFront, d.stencilPassOpBack};
    for (int face = 0; face < 2; ++face)
    {
        state->glFunc[face] = GLCompareFunction(funcs[face]);
        state->glFail[face] = GLStencilOperation(fails[face]);
        state->glDepthFail[face] = GLStencilOperation(depthFails[face]);
        state->glPass[face] = GLStencilOperation(passes[face]);
    }
    return state;
}

std::unique_ptr<DeviceRasterStateGLES> MakeRasterState(const RasterStateDesc& desc)
{
    auto state = std::make_unique<DeviceRasterStateGLES>();
    state->sourceState = desc;
    // There are no translated GL values for this state; SetRasterState reads the corrected
    // descriptor directly.
    state->sourceState.cullMode = CheckRange(desc.cullMode, kCullCount, kCullOff, "cull mode");
    return state;
}
} // namespace

const DeviceBlendState* GLESRenderState::CreateBlendState(const BlendStateDesc& desc)
{
    // Equal descriptors give the same pointer, which is what the early return in SetBlendState
    // relies on. The depth and stencil setters depend on their Create methods in the same way.
    return Intern(m_BlendStates, desc, &MakeBlendState);
}

const DeviceDepthState* GLESRenderState::CreateDepthState(const DepthStateDesc& desc)
{
    return Intern(m_DepthStates, desc, &MakeDepthState);
}

const DeviceStencilState* GLESRenderState::CreateStencilState(const StencilStateDesc& desc)
{
    return Intern(m_StencilStates, desc, &MakeStencilState);
}

const DeviceRasterState* GLESRenderState::CreateRasterState(const RasterStateDesc& desc)
{
    return Intern(m_RasterStates, desc, &MakeRasterState);
}

size_t GLESRenderState::GetStateObjectCount() const
{
    // Counts distinct descriptors across the four maps; asking again for a known one adds nothing.
    return m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() + m_RasterStates.size();
}

void GLESRenderState::SetBlendState(const DeviceBlendState* base, float alphaRef, const GraphicsCaps& caps,
                                    bool colorTargetTakesColor)
{
    if (base == m_CurrentBlend && Bits(alphaRef) == Bits(m_AlphaRef))
        return;
    // A null state is remembered but sends nothing, so GL keeps its settings. The next non-null
    // state then gets past the early return, and the mirrors below still filter out calls that are
    // not needed.
    m_CurrentBlend = base;
    if (base == nullptr)
        return;
    const DeviceBlendStateGLES& state = static_cast<const DeviceBlendStateGLES&>(*base);
    const BlendStateDesc& desc = state.sourceState;

    // A target that takes no colour gets an empty mask whatever the descriptor asks for.
    int mask = colorTargetTakesColor ? desc.renderTargetWriteMask : 0;
    // The multisampled-surface colour-mask work-around needs a device generation this platform
    // does not have (the capability is never set); it would force the mask to 15 here.
    if (mask != m_ColorWriteMask)
    {
        g_GL.ColorMask((mask & kColorWriteR) != 0, (mask & kColorWriteG) != 0, (mask & kColorWriteB) != 0,
                    (mask & kColorWriteA) != 0);
        m_ColorWriteMask = mask;
    }

    if (state.blendingOff)
    {
        // The mirror holds 0, 1 or -1 for unknown, so after Invalidate both this test and the one
        // for enabling succeed. Factors and equations are left alone, since GL ignores them while
        // blending is off, and their mirrors stay correct for the next blended state.
        if (m_BlendEnabled != 0)
        {
            g_GL.Disable(GL_BLEND);
            m_BlendEnabled = 0;
        }
    }
    else
    {
        // The mirrors are signed so that -1 can mean unknown, which no GL factor equals. One
        // differing factor resends all four, because GL takes them in a single call.
        if (static_cast<int>(state.srcFactor) != m_SrcFactor || static_cast<int>(state.dstFactor) != m_DstFactor ||
            static_cast<int>(state.srcFactorAlpha) != m_SrcFactorAlpha ||
            static_cast<int>(state.dstFactorAlpha) != m_DstFactorAlpha)
        {
            g_GL.BlendFuncSeparate(state.srcFactor, state.dstFactor, state.srcFactorAlpha, state.dstFactorAlpha);
            m_SrcFactor = static_cast<int>(state.srcFactor);
            m_DstFactor = static_cast<int>(state.dstFactor);
            m_SrcFactorAlpha = static_cast<int>(state.srcFactorAlpha);
            m_DstFactorAlpha = static_cast<int>(state.dstFactorAlpha);
        }
        // Without MIN and MAX support the equation call is skipped and the mirror left unchanged,
        // so it still describes the equation GL really has.
        const bool equationAvailable = m_ES3 || !state.usesMinMax || caps.blendMinMax;
        if (equationAvailable &&
            (static_cast<int>(state.equation) != m_Equation || static_cast<int>(state.equationAlpha) != m_EquationAlpha))
        {
            g_GL.BlendEquationSeparate(state.equation, state.equationAlpha);
            m_Equation = static_cast<int>(state.equation);
            m_EquationAlpha = static_cast<int>(state.equationAlpha);
        }
        if (m_BlendEnabled != 1)
        {
            g_GL.Enable(GL_BLEND);
            m_BlendEnabled = 1;
        }
    }

    int alphaFunc = desc.alphaTest;
    // On ES 2.0 with this capability, a Greater test against a reference of 0.01 or less is
    // treated as off. A reference of 0.005 drops the test, while 0.5 keeps it.
    if (!m_ES3 && caps.dropNearZeroAlphaTest && alphaFunc == kFuncGreater && alphaRef <= 0.01f)
        alphaFunc = kFuncDisabled;
    // A changed reference alone is enough to get here, because GL takes the comparison and the
    // reference in one call.
    if (caps.qcomAlphaTest && (alphaFunc != m_AlphaFunc || Bits(alphaRef) != Bits(m_AlphaRef)))
    {
        if (alphaFunc != kFuncDisabled)
        {
            if (GLESEntries().glAlphaFunc != nullptr)
                GLESEntries().glAlphaFunc(GLCompareFunction(alphaFunc), alphaRef);
            g_GL.Enable(GL_ALPHA_TEST_QCOM);
        }
        else
        {
            g_GL.Disable(GL_ALPHA_TEST_QCOM);
        }
    }
    // The comparison stored is the effective one, after a possible drop to disabled, so that the
    // next check compares with what was applied.
    m_AlphaFunc = alphaFunc;
    m_AlphaRef = alphaRef;
}

void GLESRenderState::SetRasterState(const DeviceRasterState* state)
{
    // Unlike the blend and depth setters, this one has no early return for a repeated pointer; the
    // field comparisons below do the filtering.
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const RasterStateDesc& desc = state->sourceState;
    if (desc.cullMode != m_CullMode)
    {
        if (desc.cullMode == kCullBack || desc.cullMode == kCullFront)
        {
            // The face is chosen before culling is enabled. Switching from back to front repeats
            // the Enable, which has no effect in GL.
            g_GL.CullFace(desc.cullMode == kCullBack ? GL_BACK : GL_FRONT);
            g_GL.Enable(GL_CULL_FACE);
        }
        else
        {
            g_GL.Disable(GL_CULL_FACE);
        }
        m_CullMode = desc.cullMode;
    }
    // The slope-scaled bias is GL's factor and the constant bias its units, hence the swapped
    // order against the descriptor. The pair is sent together, and the offset is enabled if either
    // is non-zero: 0 and 0 disable it, while 0 and 1 enable it.
    if (Bits(desc.slopeScaledDepthBias) != Bits(m_OffsetFactor) || Bits(desc.depthBias) != Bits(m_OffsetUnits))
    {
        g_GL.PolygonOffset(desc.slopeScaledDepthBias, desc.depthBias);
        EnableCap(GL_POLYGON_OFFSET_FILL, desc.slopeScaledDepthBias != 0.0f || desc.depthBias != 0.0f);
        m_OffsetFactor = desc.slopeScaledDepthBias;
        m_OffsetUnits = desc.depthBias;
    }
}

void GLESRenderState::SetDepthState(const DeviceDepthState* base)
{
    if (base == m_CurrentDepth)
        return;
    m_CurrentDepth = base;
    if (base == nullptr)
        return;
    const DeviceDepthStateGLES& state = static_cast<const DeviceDepthStateGLES&>(*base);
    const DepthStateDesc& desc = state.sourceState;

    // Comparison 0 turns the test off on both devices. ES 3.0 also skips an ALWAYS test, but only
    // while depth writes are off: with the test disabled GL writes no depth at all, so an ALWAYS
    // pass that writes depth must keep the test on.
    bool testOn = desc.depthFunc != kFuncDisabled;
    if (m_ES3 && desc.depthFunc == kFuncAlways && !desc.depthWrite)
        testOn = false;
    // While the test is off the comparison is not sent, as GL would not use it. The mirror keeps
    // the older value, so the right comparison goes out once a state turns the test on.
    if (testOn && static_cast<int>(state.glFunc) != m_DepthFunc)
    {
        g_GL.DepthFunc(state.glFunc);
        m_DepthFunc = static_cast<int>(state.glFunc);
    }
    if ((testOn ? 1 : 0) != m_DepthTest)
    {
        EnableCap(GL_DEPTH_TEST, testOn);
        m_DepthTest = testOn ? 1 : 0;
    }
    const int write = desc.depthWrite ? 1 : 0;
    // The write mask is handled apart from the test because a clear obeys it even with the depth
    // test disabled.
    if (write != m_DepthWrite)
    {
        g_GL.DepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
        m_DepthWrite = write;
    }
}

void GLESRenderState::SetStencilState(const DeviceStencilState* base, int stencilRef, const GraphicsCaps& caps)
{
    // Only the object and the reference are compared here, with no mirror per field. A change of
    // either one resends the whole stencil state, which makes six GL calls with two-sided stencil
    // and four without.
    if (base == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = base;
    if (base == nullptr)
        return;
    const DeviceStencilStateGLES& state = static_cast<const DeviceStencilStateGLES&>(*base);
    const StencilStateDesc& desc = state.sourceState;
    EnableCap(GL_STENCIL_TEST, desc.stencilEnable);
    if (caps.twoSidedStencil)
    {
        g_GL.StencilFuncSeparate(GL_FRONT, state.glFunc[0], stencilRef, desc.readMask);
        g_GL.StencilOpSeparate(GL_FRONT, state.glFail[0], state.glDepthFail[0], state.glPass[0]);
        g_GL.StencilFuncSeparate(GL_BACK, state.glFunc[1], stencilRef, desc.readMask);
        g_GL.StencilOpSeparate(GL_BACK, state.glFail[1], state.glDepthFail[1], state.glPass[1]);
    }
    else
    {
        // Without two-sided stencil the front settings apply to both faces and the back settings
        // of the descriptor are ignored.
        g_GL.StencilFunc(state.glFunc[0], stencilRef, desc.readMask);
        g_GL.StencilOp(state.glFail[0], state.glDepthFail[0], state.glPass[0]);
    }
    g_GL.StencilMask(desc.writeMask);
    m_StencilRef = stencilRef;
}

void GLESRenderState::ApplyFrontFace()
{
    // Each flag reverses the winding, so two reversals cancel out: both false or both true give
    // GL_CW, and exactly one true gives GL_CCW.
    g_GL.FrontFace(m_UserBackface == m_NormalizationBackface ? GL_CW : GL_CCW);
}

void GLESRenderState::SetUserBackfaceMode(bool enable)
{
    if (m_UserBackface == enable)
        return;
    m_UserBackface = enable;
    ApplyFrontFace();
}

void GLESRenderState::SetNormalizationBackface(int mode, bool backface)
{
    // The mode is recorded before the early return, so it is updated even when the winding stays
    // the same.
    m_NormalizationMode = mode;
    if (m_NormalizationBackface == backface)
        return;
    m_NormalizationBackface = backface;
    ApplyFrontFace();
}

void GLESRenderState::SetViewport(int x, int y, int width, int height, bool sendNow)
{
    // The rectangle is recorded in all cases, so GetViewport answers the latest request even if it
    // has not reached GL. On ES 2.0 without sendNow nothing is sent here.
    m_Viewport[0] = x;
    m_Viewport[1] = y;
    m_Viewport[2] = width;
    m_Viewport[3] = height;
    if (sendNow || m_ES3)
        g_GL.Viewport(x, y, width, height);
}

void GLESRenderState::GetViewport(int* rect) const
{
    // rect must have room for four ints: x, y, width and height.
    std::memcpy(rect, m_Viewport, sizeof(m_Viewport));
}

void GLESRenderState::SetScissorRect(int x, int y, int width, int height, bool sendNow)
{
    // The test is switched on at once even when the rectangle itself is held back on ES 2.0, in
    // which case GL keeps its old rectangle until SendScissorRect runs.
    if (m_ScissorEnabled != 1)
    {
        g_GL.Enable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 1;
    }
    m_ScissorRect[0] = x;
    m_ScissorRect[1] = y;
    m_ScissorRect[2] = width;
    m_ScissorRect[3] = height;
    if (sendNow || m_ES3)
        SendScissorRect();
}

void GLESRenderState::SendScissorRect()
{
    // The requested and the sent rectangle are kept apart, so several requests between two sends
    // cost one GL call at most. The known flag is needed because after Invalidate a matching
    // rectangle proves nothing about GL.
    if (m_SentScissorKnown && std::memcmp(m_SentScissorRect, m_ScissorRect, sizeof(m_ScissorRect)) == 0)
        return;
    g_GL.Scissor(m_ScissorRect[0], m_ScissorRect[1], m_ScissorRect[2], m_ScissorRect[3]);
    std::memcpy(m_SentScissorRect, m_ScissorRect, sizeof(m_ScissorRect));
    m_SentScissorKnown = true;
}

void GLESRenderState::DisableScissor()
{
    if (m_ScissorEnabled != 0)
    {
        // Both rectangles are kept, so turning the scissor on again with the same rectangle needs
        // only the Enable.
        g_GL.Disable(GL_SCISSOR_TEST);
        m_ScissorEnabled = 0;
    }
}

void GLESRenderState::GetScissorRect(int* rect) const
{
    std::memcpy(rect, m_ScissorRect, sizeof(m_ScissorRect));
}

void GLESRenderState::Clear(unsigned flags, const float color[4], float depth, int stencil, bool colorTargetTakesColor)
{
    GLbitfield bits = 0;
    if ((flags & kGfxClearColor) != 0 && colorTargetTakesColor)
    {
        // glClear obeys the colour mask, so a partial mask would leave some channels uncleared.
        if (m_ColorWriteMask != kColorWriteAll)
        {
            g_GL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            m_ColorWriteMask = kColorWriteAll;
            // Forgetting the blend object keeps SetBlendState from returning early for the same
            // state, so the mask opened here is set back to that state's own.
            m_CurrentBlend = nullptr;
        }
        g_GL.ClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & kGfxClearDepth) != 0)
    {
        // Depth writes must be on for the clear to reach the depth buffer. Dropping the current
        // depth object makes the next SetDepthState compare its write flag again and turn writes
        // off if needed.
        g_GL.DepthMask(GL_TRUE);
        m_DepthWrite = 1;
        m_CurrentDepth = nullptr;
        g_GL.ClearDepthf(depth);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & kGfxClearStencil) != 0)
    {
        g_GL.ClearStencil(stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Nothing is left to clear when, for example, only colour was asked for and the target takes
    // none.
    if (bits != 0)
        g_GL.Clear(bits);
}

void GLESRenderState::Invalidate()
{
    // The current objects are forgotten too: the reset exists because GL may have been changed
    // behind the mirror, so even the very same object must be sent again.
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_StencilRef = -1;
    // These values lie outside what a state can hold, so the next comparison differs and the value
    // is sent: 255 is no comparison, and -1 is neither an on/off flag nor a GL enum.
    m_AlphaFunc = 255;
    m_AlphaRef = -1.0f;
    m_DepthFunc = -1;
    m_DepthTest = -1;
    m_DepthWrite = -1;
    m_BlendEnabled = -1;
    m_SrcFactor = m_DstFactor = m_SrcFactorAlpha = m_DstFactorAlpha = -1;
    m_Equation = m_EquationAlpha = -1;
    m_CullMode = -1;
    m_OffsetFactor = m_OffsetUnits = -1000.0f;
    m_ColorWriteMask = -1;
    m_CurrentProgram = -1;
    m_ScissorEnabled = -1;
    m_NormalizationMode = -1;
    // The two winding flags are booleans with no unknown value, and their setters return early
    // when nothing changes. The winding is therefore sent right away, as the GL_CW that
    // ApplyFrontFace gives for two false flags.
    m_UserBackface = false;
    m_NormalizationBackface = false;
    g_GL.FrontFace(GL_CW);
    std::memset(m_Viewport, 0, sizeof(m_Viewport));
    std::memset(m_ScissorRect, 0, sizeof(m_ScissorRect));
    // Zeroing the requested rectangle is not enough to force a send, since the next request could
    // equal the one last sent. Clearing this flag makes SendScissorRect pass it on regardless.
    m_SentScissorKnown = false;
}
