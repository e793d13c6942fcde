// Render state of the GLES devices: interning, the mirror of GL state (no call for an unchanged
// value), the ES 2.0 / ES 3.0 differences, and what reaches GL (read back with glGet).
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GLESRenderState.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/GLES/Tests/GfxTestSupport.h"

#include <GLES3/gl3.h>

#include <vector>

namespace
{
// Reads the value back from GL itself, not from m_State, so an expectation built on it checks what
// reached the driver. Use it for single-valued names only: GL_SCISSOR_BOX writes four integers,
// which is why the scissor tests query into arrays. A name GL rejects leaves 0 here and an error
// that TearDown reports.
GLint GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

bool IsOn(GLenum cap)
{
    return glIsEnabled(cap) == GL_TRUE;
}

// Gives colour and alpha the same factors and operation, so a test may read back either the RGB or
// the ALPHA query. The fields not set here, such as the write mask and the alpha test, keep the
// defaults of BlendStateDesc.
BlendStateDesc Blend(int src, int dst, int op = kBlendOpAdd)
{
    BlendStateDesc desc;
    desc.srcBlend = desc.srcBlendAlpha = src;
    desc.dstBlend = desc.dstBlendAlpha = dst;
    desc.blendOp = desc.blendOpAlpha = op;
    return desc;
}

DepthStateDesc Depth(int func, bool write)
{
    DepthStateDesc desc;
    desc.depthFunc = func;
    desc.depthWrite = write;
    return desc;
}
} // namespace

// Both device kinds run on the ES 3 test context: the differences are the device's own rules.
class RenderStateTest : public GfxGLTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        GfxGLTest::SetUp();
        // The test parameter picks the device rules: false is ES 2.0, true is ES 3.0.
        m_State = std::make_unique<GLESRenderState>(GetParam());
        // Both optional features start on; a test of the fallback turns one off itself. The caps
        // are passed with each Set call, so such a change counts from the next call without a new
        // m_State.
        m_Caps.blendMinMax = true;
        m_Caps.twoSidedStencil = true;
        // The mirror must start out knowing nothing about the shared context. Otherwise a first
        // Set call could be skipped as unchanged, and the call counts below would depend on the
        // test that ran before.
        m_State->Invalidate();
    }
    void TearDown() override
    {
        // Checked before the clean-up calls, so an error found here comes from the test and not
        // from the resets.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a GL error left behind";
        // Leave the shared context as the next test expects it.
        glDisable(GL_BLEND);
        // These resets go straight to GL and leave m_State out of date. That does no harm, because
        // gtest builds a new fixture for each test and SetUp invalidates its new mirror.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CCW);
    }
    bool ES3() const { return GetParam(); }

    // The Create calls return raw pointers that the tests compare and pass back but never delete.
    std::unique_ptr<GLESRenderState> m_State;
    GraphicsCaps m_Caps;
};
// Runs each TEST_P below twice, with the suffix ES20 for false and ES30 for true.
INSTANTIATE_TEST_SUITE_P(Devices, RenderStateTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ES30" : "ES20"; });

// Sharing is checked by pointer: an equal descriptor must return the same address, even when it is
// built afresh for the second call.
TEST_P(RenderStateTest, EqualDescriptorsShareOneObject)
{
    const DeviceBlendState* a = m_State->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    EXPECT_EQ(m_State->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha)), a);
    EXPECT_NE(m_State->CreateBlendState(Blend(kBlendOne, kBlendOne)), a);
    const DeviceDepthState* d = m_State->CreateDepthState(Depth(kFuncLess, true));
    EXPECT_EQ(m_State->CreateDepthState(Depth(kFuncLess, true)), d);
    RasterStateDesc raster;
    raster.depthBias = 1.0f;
    EXPECT_EQ(m_State->CreateRasterState(raster), m_State->CreateRasterState(raster));
    StencilStateDesc stencil;
    stencil.stencilEnable = true;
    EXPECT_EQ(m_State->CreateStencilState(stencil), m_State->CreateStencilState(stencil));
    // Two blend states (alpha blending and One/One) plus one each for depth, raster and stencil
    // make 5; the repeated requests add none.
    EXPECT_EQ(m_State->GetStateObjectCount(), 5u);
}

TEST_P(RenderStateTest, OutOfRangeDescriptorIsReportedAndMadeSafe)
{
    CapturedReports reports;
    // Source factor 42 and operation 9 are out of range while the destination factor is valid, so
    // the correction has to work field by field: 42 becomes kBlendOne, 9 becomes kBlendOpAdd and
    // alpha test -3 becomes kFuncDisabled.
    BlendStateDesc blend = Blend(42, kBlendZero, 9);
    blend.alphaTest = -3;
    const DeviceBlendState* b = m_State->CreateBlendState(blend);
    EXPECT_EQ(b->sourceState.srcBlend, kBlendOne);
    EXPECT_EQ(b->sourceState.blendOp, kBlendOpAdd);
    EXPECT_EQ(b->sourceState.alphaTest, kFuncDisabled);
    const DeviceDepthState* d = m_State->CreateDepthState(Depth(99, true));
    RasterStateDesc raster;
    raster.cullMode = 7;
    const DeviceRasterState* r = m_State->CreateRasterState(raster);
    EXPECT_TRUE(reports.Contains("Invalid blend factor 42")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Invalid depth comparison 99"));
    EXPECT_TRUE(reports.Contains("Invalid cull mode 7"));

    // The same bad descriptor is interned: reported once.
    CapturedReports again;
    // The same pointer comes back although the stored state was corrected, so the lookup must
    // still match the descriptor as the caller passed it.
    EXPECT_EQ(m_State->CreateDepthState(Depth(99, true)), d);
    EXPECT_TRUE(again.Empty());

    // The corrected values must also be harmless in GL. The blend state is now One/Zero with Add,
    // which is plain overwriting, so blending is off; the bad comparison and the bad cull mode end
    // up as depth test off and culling off.
    m_State->SetBlendState(b, 0.0f, m_Caps, true);
    m_State->SetDepthState(d);
    m_State->SetRasterState(r);
    EXPECT_FALSE(IsOn(GL_BLEND));
    EXPECT_FALSE(IsOn(GL_DEPTH_TEST));
    EXPECT_FALSE(IsOn(GL_CULL_FACE));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RenderStateTest, SameBlendStateSendsNothingAndAReferenceOnlyReachesTheAlphaTest)
{
    const DeviceBlendState* state = m_State->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    {
        GLESCallCounter counter;
        m_State->SetBlendState(state, 0.5f, m_Caps, true);
        // All four are sent because SetUp invalidated the mirror, so no value is known to match
        // yet.
        EXPECT_EQ(counter.GetCount(), 4u); // colour mask, factors, equations, enable
    }
    EXPECT_TRUE(IsOn(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    GLESCallCounter counter;
    m_State->SetBlendState(state, 0.5f, m_Caps, true);
    // Only the reference changes here, from 0.5 to 0.25. It has no GL call of its own and is just
    // stored for GetAlphaTestReference, so the count stays 0 while the getter returns the new
    // value.
    m_State->SetBlendState(state, 0.25f, m_Caps, true);
    EXPECT_EQ(counter.GetCount(), 0u);
    EXPECT_EQ(m_State->GetAlphaTestReference(), 0.25f);
}

TEST_P(RenderStateTest, OneZeroFactorsDisableBlendingWithoutAFunction)
{
    // Blending is turned on first, so that the next state has something to turn off and leaves a
    // function that can be recognised afterwards.
    m_State->SetBlendState(m_State->CreateBlendState(Blend(kBlendOne, kBlendOne)), 0.0f, m_Caps, true);
    ASSERT_TRUE(IsOn(GL_BLEND));
    GLESCallCounter counter;
    // One/Zero yields the source colour with subtraction too, since source * 1 - target * 0 is the
    // source. The operation differs from the Add before it, yet neither factors nor equation are
    // sent; had the factors been sent, the destination query below would read GL_ZERO.
    m_State->SetBlendState(m_State->CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOpSub)), 0.0f, m_Caps, true);
    EXPECT_EQ(counter.GetCount(), 1u); // glDisable(GL_BLEND) only
    EXPECT_FALSE(IsOn(GL_BLEND));
    EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), GL_ONE) << "the function is left as it was";
}

TEST_P(RenderStateTest, MinMaxWithoutTheExtensionKeepsTheEquationOnES2)
{
    m_Caps.blendMinMax = false;
    // Subtract is set first so that a kept equation can be told from the GL default, which is add.
    m_State->SetBlendState(m_State->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOpSub)), 0.0f, m_Caps, true);
    m_State->SetBlendState(m_State->CreateBlendState(Blend(kBlendOne, kBlendOne, kBlendOpMax)), 0.0f, m_Caps, true);
    // GL_MAX is core in ES 3.0, so that device ignores the missing capability; on ES 2.0 the
    // previous equation stays.
    EXPECT_EQ(GetInt(GL_BLEND_EQUATION_RGB), ES3() ? GL_MAX : GL_FUNC_SUBTRACT);
}

TEST_P(RenderStateTest, NearZeroGreaterAlphaTestIsDroppedOnES2)
{
    m_Caps.dropNearZeroAlphaTest = true;
    BlendStateDesc desc = Blend(kBlendOne, kBlendZero);
    desc.alphaTest = kFuncGreater;
    const DeviceBlendState* state = m_State->CreateBlendState(desc);
    // The choice depends on the reference, so it is made when the state is set and not when it is
    // created. The same object gives kFuncDisabled at 0.005 and kFuncGreater at 0.5 on ES 2.0, so
    // a changed reference has to re-evaluate the function even for the current object.
    m_State->SetBlendState(state, 0.005f, m_Caps, true);
    EXPECT_EQ(m_State->GetAlphaTestFunction(), ES3() ? kFuncGreater : kFuncDisabled);
    m_State->SetBlendState(state, 0.5f, m_Caps, true);
    EXPECT_EQ(m_State->GetAlphaTestFunction(), kFuncGreater);
}

TEST_P(RenderStateTest, ColourMaskFollowsTheTarget)
{
    BlendStateDesc desc = Blend(kBlendOne, kBlendZero);
    desc.renderTargetWriteMask = kColorWriteR | kColorWriteA;
    m_State->SetBlendState(m_State->CreateBlendState(desc), 0.0f, m_Caps, true);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && !mask[2] && mask[3]);
    desc.renderTargetWriteMask = kColorWriteAll;
    // The descriptor now allows all channels, so the four false values can only come from the last
    // argument, which says whether the target has colour.
    m_State->SetBlendState(m_State->CreateBlendState(desc), 0.0f, m_Caps, false); // a target without colour
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(!mask[0] && !mask[1] && !mask[2] && !mask[3]);
}

// Comparison 0 turns the depth test off on both devices (it never becomes GL_NEVER, which would
// draw nothing); ALWAYS keeps the test on while it has depth to write.
TEST_P(RenderStateTest, DepthTestFollowsComparisonAndWrite)
{
    // The two devices differ in one row only: ALWAYS without depth writes, where ES 2.0 keeps the
    // test on and ES 3.0 turns it off. The cases run on one m_State, so each starts from what the
    // previous one left and the test is switched both ways.
    const struct
    {
        int func;
        bool write;
        bool testOnES2;
        bool testOnES3;
    } cases[] = {
        {kFuncLEqual, true, true, true},
        {kFuncDisabled, true, false, false},
        {kFuncAlways, true, true, true},
        {kFuncDisabled, false, false, false},
        {kFuncAlways, false, true, false},
        {kFuncLess, false, true, true},
    };
    for (const auto& c : cases)
    {
        m_State->SetDepthState(m_State->CreateDepthState(Depth(c.func, c.write)));
        EXPECT_EQ(IsOn(GL_DEPTH_TEST), ES3() ? c.testOnES3 : c.testOnES2) << c.func << " write " << c.write;
        if (IsOn(GL_DEPTH_TEST))
        {
            EXPECT_EQ(GetInt(GL_DEPTH_FUNC), static_cast<GLint>(GLCompareFunction(c.func)));
        }
        // The write mask follows the descriptor even while the test is off: the second case
        // expects GL_TRUE here, although GL writes no depth with the test disabled.
        EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), c.write ? GL_TRUE : GL_FALSE);
    }
}

TEST_P(RenderStateTest, ZeroBiasesTurnPolygonOffsetOff)
{
    RasterStateDesc biased;
    // Front culling differs from the GL default of GL_BACK, so reading GL_FRONT proves that the
    // mode was sent.
    biased.cullMode = kCullFront;
    biased.depthBias = 2.0f;
    biased.slopeScaledDepthBias = 1.0f;
    m_State->SetRasterState(m_State->CreateRasterState(biased));
    EXPECT_TRUE(IsOn(GL_POLYGON_OFFSET_FILL));
    EXPECT_TRUE(IsOn(GL_CULL_FACE));
    EXPECT_EQ(GetInt(GL_CULL_FACE_MODE), GL_FRONT);
    float units = 0, factor = 0;
    // depthBias arrives as the units and slopeScaledDepthBias as the factor. The values 2 and 1
    // differ so that swapped arguments would show.
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    EXPECT_EQ(units, 2.0f);
    EXPECT_EQ(factor, 1.0f);

    RasterStateDesc plain;
    plain.cullMode = kCullOff;
    m_State->SetRasterState(m_State->CreateRasterState(plain));
    EXPECT_FALSE(IsOn(GL_POLYGON_OFFSET_FILL));
    EXPECT_FALSE(IsOn(GL_CULL_FACE));
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    // The zero bias itself is sent as well, not just the disable, so the old 2.0 does not linger
    // in GL.
    EXPECT_EQ(units, 0.0f);
}

TEST_P(RenderStateTest, StencilIsSentPerFaceWhenTwoSided)
{
    StencilStateDesc desc;
    desc.stencilEnable = true;
    // There is one read mask and one write mask for both faces; only the comparison and the
    // operations are given per face.
    desc.readMask = 0x0F;
    desc.writeMask = 0x3C;
    desc.stencilFuncFront = kFuncEqual;
    desc.stencilPassOpFront = kStencilOpIncrWrap;
    desc.stencilFuncBack = kFuncNotEqual;
    desc.stencilFailOpBack = kStencilOpInvert;
    const DeviceStencilState* state = m_State->CreateStencilState(desc);
    // The reference value comes with the call and not from the descriptor, so one interned object
    // serves different references.
    m_State->SetStencilState(state, 3, m_Caps);
    EXPECT_TRUE(IsOn(GL_STENCIL_TEST));
    EXPECT_EQ(GetInt(GL_STENCIL_FUNC), GL_EQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_BACK_FUNC), GL_NOTEQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_PASS_DEPTH_PASS), GL_INCR_WRAP);
    EXPECT_EQ(GetInt(GL_STENCIL_BACK_FAIL), GL_INVERT);
    EXPECT_EQ(GetInt(GL_STENCIL_REF), 3);
    EXPECT_EQ(GetInt(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(GetInt(GL_STENCIL_WRITEMASK), 0x3C);
    {
        GLESCallCounter counter;
        m_State->SetStencilState(state, 3, m_Caps);
        EXPECT_EQ(counter.GetCount(), 0u);
    }
    m_Caps.twoSidedStencil = false;
    // The same object is set again without being rebuilt, so the capability is applied at this
    // point: the back comparison goes from GL_NOTEQUAL to GL_EQUAL and the new reference 5 reaches
    // the back face too.
    m_State->SetStencilState(state, 5, m_Caps); // one-sided: the front values for both faces
    EXPECT_EQ(GetInt(GL_STENCIL_BACK_FUNC), GL_EQUAL);
    EXPECT_EQ(GetInt(GL_STENCIL_BACK_REF), 5);
}

TEST_P(RenderStateTest, ClearingStencilOnlyLeavesMaskAndDepthWrite)
{
    BlendStateDesc blend = Blend(kBlendOne, kBlendZero);
    blend.renderTargetWriteMask = 0;
    m_State->SetBlendState(m_State->CreateBlendState(blend), 0.0f, m_Caps, true);
    const DeviceDepthState* noWrite = m_State->CreateDepthState(Depth(kFuncLess, false));
    m_State->SetDepthState(noWrite);
    const float color[4] = {0, 0, 0, 0};
    // glClear obeys the colour and depth write masks. A stencil-only clear needs neither of them
    // open, so it must leave the state as the caller set it.
    m_State->Clear(kGfxClearStencil, color, 1.0f, 0, true);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(m_State->GetColorWriteMask(), 0);
    EXPECT_EQ(m_State->GetCurrentDepthState(), noWrite);

    // A depth clear forces writes on and forgets the depth object, so setting it again re-applies it.
    m_State->Clear(kGfxClearDepth | kGfxClearColor, color, 1.0f, 0, true);
    EXPECT_EQ(m_State->GetCurrentDepthState(), nullptr);
    EXPECT_EQ(m_State->GetColorWriteMask(), kColorWriteAll);
    // If the clear had kept noWrite as the current object, this call would be skipped as unchanged
    // and depth writes would stay on.
    m_State->SetDepthState(noWrite);
    EXPECT_EQ(GetInt(GL_DEPTH_WRITEMASK), GL_FALSE);
}

// After InvalidateState (a plugin may have changed GL behind the cache) setting the very same
// objects sends them again.
TEST_P(RenderStateTest, InvalidateResendsTheCurrentObjects)
{
    const DeviceDepthState* depth = m_State->CreateDepthState(Depth(kFuncLess, true));
    const DeviceBlendState* blend = m_State->CreateBlendState(Blend(kBlendSrcAlpha, kBlendOne));
    m_State->SetDepthState(depth);
    m_State->SetBlendState(blend, 0.0f, m_Caps, true);
    // The mirror still believes both are enabled and both objects are current, so without
    // Invalidate the two Set calls below would send nothing.
    glDisable(GL_DEPTH_TEST); // behind the cache's back
    glDisable(GL_BLEND);
    m_State->Invalidate();
    m_State->SetDepthState(depth);
    m_State->SetBlendState(blend, 0.0f, m_Caps, true);
    EXPECT_TRUE(IsOn(GL_DEPTH_TEST));
    EXPECT_TRUE(IsOn(GL_BLEND));
    // With neither backface flag set, the front face of the device is GL_CW, the opposite of the
    // GL default that TearDown restores.
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
}

TEST_P(RenderStateTest, FrontFaceFlipsWhenTheFlagsDiffer)
{
    // The winding depends on whether the two flags differ: both false gives GL_CW, this one alone
    // gives GL_CCW, and both true gives GL_CW again.
    m_State->SetNormalizationBackface(kNormalizationScale, true);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(m_State->GetNormalizationMode(), kNormalizationScale);
    m_State->SetUserBackfaceMode(true);
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    GLESCallCounter counter;
    m_State->SetUserBackfaceMode(true);
    EXPECT_EQ(counter.GetCount(), 0u);
}

TEST_P(RenderStateTest, ScissorIsEnabledBySettingAndKeepsItsRectangle)
{
    EXPECT_FALSE(m_State->IsScissorEnabled());
    m_State->SetScissorRect(1, 2, 30, 40, true);
    EXPECT_TRUE(m_State->IsScissorEnabled());
    EXPECT_TRUE(IsOn(GL_SCISSOR_TEST));
    int rect[4];
    // The width is read from the mirror and the height from GL, so both copies of the rectangle
    // are covered.
    m_State->GetScissorRect(rect);
    EXPECT_EQ(rect[2], 30);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[3], 40);
    m_State->DisableScissor();
    EXPECT_FALSE(IsOn(GL_SCISSOR_TEST));
    GLESCallCounter counter;
    m_State->DisableScissor();
    EXPECT_EQ(counter.GetCount(), 0u);
}

// The rectangle reaches GL only when it changes; after code that set GL's scissor itself and
// invalidated the mirror (as the copy to the screen does) the same rectangle is sent again. A
// rectangle kept for a target not yet bound (ES 2.0) is sent once when the target is.
TEST_P(RenderStateTest, ScissorRectIsSentOnlyWhenGLDoesNotHoldIt)
{
    // Reads all four values from GL, so a rectangle that was only stored in the mirror would not
    // pass.
    const auto box = [] {
        GLint b[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, b);
        return std::vector<GLint>(b, b + 4);
    };
    m_State->SetScissorRect(1, 2, 30, 40, true);
    {
        GLESCallCounter counter;
        m_State->SetScissorRect(1, 2, 30, 40, true);
        m_State->SendScissorRect();
        EXPECT_EQ(counter.GetCount(), 0u) << "unchanged";
    }
    m_State->SetScissorRect(3, 2, 30, 40, true);
    EXPECT_EQ(box(), (std::vector<GLint>{3, 2, 30, 40}));

    // GL now holds a rectangle the mirror has not seen. Only Invalidate makes the next call send
    // 3, 2, 30, 40 again, since the mirror already has those values.
    glScissor(5, 6, 7, 8);
    m_State->Invalidate();
    m_State->SetScissorRect(3, 2, 30, 40, true);
    EXPECT_EQ(box(), (std::vector<GLint>{3, 2, 30, 40})) << "after a change behind the mirror";

    // The last argument false keeps the rectangle for later, and SendScissorRect delivers it. The
    // second send finds that GL already holds it and makes no call.
    m_State->SetScissorRect(9, 9, 10, 10, false);
    m_State->SendScissorRect();
    EXPECT_EQ(box(), (std::vector<GLint>{9, 9, 10, 10}));
    GLESCallCounter counter;
    m_State->SendScissorRect();
    EXPECT_EQ(counter.GetCount(), 0u) << "sent already";
    m_State->DisableScissor();
}
