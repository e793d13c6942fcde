// Transform, lighting and texture-stage state of the GLES devices.
#include "Runtime/GraphicsDevice/GLES/Tests/DevicesTestSupport.h"

#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GLES/GLESTransformState.h"
#include "Runtime/GraphicsDevice/TextureIdMap.h"

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>

namespace
{
// Elements 12 to 14 hold the translation, so the matrices are column-major and act on column
// vectors. That is why the tests read offsets from index 12 and axis scales from 0, 5 and 10.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Element 15 stays 1, so this scales x, y and z without changing w.
Matrix4x4f Scale(float s)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// Uses EXPECT rather than ASSERT, so one run reports every element that differs. The tolerance is
// absolute, which suits the small values used here.
void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
}
} // namespace

// --- Plain state (no GL) ---

TEST(TransformState, ViewResetsTheWorldAndDerivesViewProjection)
{
    BuiltinParamValues builtins;
    GLESTransformState state;
    const Matrix4x4f projection = Scale(2.0f);
    const Matrix4x4f view = Translation(0, 0, -5);
    // The projection goes in first because SetViewMatrix derives the view-projection product from
    // the projection already stored.
    state.SetProjectionMatrix(projection.m_Data, builtins);
    // A world matrix other than identity has to be in place before the view is set. Otherwise the
    // identity check below would pass without any reset.
    state.SetWorldMatrix(Translation(1, 2, 3).m_Data);
    state.SetViewMatrix(view.m_Data, builtins);
    ExpectMatrixNear(state.GetWorldMatrix(), Matrix4x4f::identity(), "world");
    Matrix4x4f viewProjection;
    // The product is read back from the shader builtins, not from the state object, so this also
    // checks that SetViewMatrix published it there.
    std::memcpy(viewProjection.m_Data, builtins.GetMatrixParam(kShaderMatViewProj).m, sizeof(viewProjection.m_Data));
    ExpectMatrixNear(viewProjection, projection * view, "view-projection");
}

TEST(TransformState, WorldViewIsComputedOncePerChange)
{
    BuiltinParamValues builtins;
    GLESTransformState state;
    state.SetViewMatrix(Translation(0, 0, -5).m_Data, builtins);
    // The world is set after the view, because setting the view resets the world to identity.
    state.SetWorldMatrix(Translation(1, 0, 0).m_Data);
    // The count is compared with this starting value, so computations made before this point do
    // not matter.
    const int before = state.GetWorldViewComputeCount();
    const Matrix4x4f first = state.GetWorldViewMatrix(builtins);
    state.GetWorldViewMatrix(builtins);
    EXPECT_EQ(state.GetWorldViewComputeCount(), before + 1);
    // Both matrices are pure translations, so they add up: x is 0 + 1 and z is -5 + 0.
    ExpectMatrixNear(first, Translation(1, 0, -5), "world-view");
    state.SetProjectionMatrix(Scale(3).m_Data, builtins); // the projection does not stale it
    state.GetWorldViewMatrix(builtins);
    EXPECT_EQ(state.GetWorldViewComputeCount(), before + 1);
}

TEST(TransformState, TexGenMatrices)
{
    // The scale applies first, so the offsets 4, 5, 6 stay unscaled while each axis column gets
    // length 2. The scale of the world matrix below differs on purpose, so a result shows which of
    // the two was used.
    const Matrix4x4f worldView = Translation(4, 5, 6) * Scale(2.0f); // first column length 2
    const Matrix4x4f world = Scale(4.0f);
    TextureUnitStateGLES unit;
    const Matrix4x4f texture = Translation(0.25f, 0, 0);
    std::memcpy(unit.matrix, texture.m_Data, sizeof(unit.matrix));
    // The matrix was written straight into the unit, so the flag that describes it has to be
    // corrected by hand.
    unit.identityMatrix = false;

    unit.SetTexGen(kTexGenNone);
    ExpectMatrixNear(ComputeTexGenMatrix(unit, true, worldView, world), texture, "none");
    ExpectMatrixNear(ComputeTexGenMatrix(unit, false, worldView, world), Matrix4x4f::identity(), "unbound unit");

    unit.SetTexGen(kTexGenSphereMap);
    const Matrix4x4f sphere = ComputeTexGenMatrix(unit, true, worldView, world);
    // k = 0.5 / 2: the normal's x (2 after the world-view scale) lands at 0.5 · 0.25 · 2 + 0.5 + 0.25.
    EXPECT_NEAR(sphere[0], 0.25f * 2.0f, 1e-6f);
    EXPECT_NEAR(sphere[12], 0.5f + 0.25f, 1e-6f) << "bias plus the texture matrix's translation, no eye translation";
    // The normal's z adds nothing to the third output, since sphere mapping looks up a 2D texture.
    EXPECT_NEAR(sphere[10], 0.0f, 1e-6f);

    unit.SetTexGen(kTexGenEyeLinear);
    // The texture matrix is on the left, so positions go to eye space first and are shifted by
    // 0.25 afterwards.
    ExpectMatrixNear(ComputeTexGenMatrix(unit, true, worldView, world), texture * worldView, "eye linear");

    unit.SetTexGen(kTexGenCubeReflect);
    const Matrix4x4f cube = ComputeTexGenMatrix(unit, true, worldView, world);
    EXPECT_NEAR(cube[0], 2.0f / 4.0f, 1e-6f) << "world-view scaled by 1 / |world x axis|, texture matrix not applied";
    // The world-view offset of 4 must not show up here: a reflection lookup uses directions, and a
    // translation would bend them.
    EXPECT_NEAR(cube[12], 0.0f, 1e-6f);

    CapturedReports reports;
    // Assigned directly instead of through SetTexGen, so that only ComputeTexGenMatrix meets the
    // unknown mode. It has to report it and fall back to identity.
    unit.texGen = 9;
    ExpectMatrixNear(ComputeTexGenMatrix(unit, true, worldView, world), Matrix4x4f::identity(), "unknown mode");
    EXPECT_TRUE(reports.Contains("Unknown TexGen mode 9"));
}

// Mode 0 needs neither input, modes 2 and 3 need the position, and modes 1, 4 and 5 need the
// normal. No mode in the table needs both.
TEST(TransformState, TexGenModesNeedPositionOrNormal)
{
    const struct
    {
        int mode;
        bool position;
        bool normal;
    } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, true, false}, {4, false, true}, {5, false, true}};
    for (const auto& c : cases)
    {
        TextureUnitStateGLES unit;
        unit.SetTexGen(c.mode);
        EXPECT_EQ(unit.positionNeeded, c.position) << c.mode;
        EXPECT_EQ(unit.normalNeeded, c.normal) << c.mode;
    }
}

TEST(TransformState, NormalMatricesUndoUniformScale)
{
    const Matrix4x4f worldView = Translation(1, 2, 3) * Scale(2.0f);
    // Mode 1 (uniform scale) with inverse scale 0.5: the normal matrix is the pure rotation.
    float normal[9];
    // The axis length 2 times the inverse scale 0.5 gives the expected 1 on the diagonal.
    ComputeNormalMatrix(worldView, kNormalizationScale, 0.5f, normal);
    EXPECT_NEAR(normal[0], 1.0f, 1e-6f);
    EXPECT_NEAR(normal[4], 1.0f, 1e-6f);
    // With normalization disabled the inverse scale of 0.5 is ignored, so the diagonal keeps the
    // world-view scale of 2.
    ComputeNormalMatrix(worldView, kNormalizationDisabled, 0.5f, normal);
    EXPECT_NEAR(normal[0], 2.0f, 1e-6f);

    // The inverse maps x to (x - 1) / 2, so its scale is 0.5 and its x offset -0.5. Transposing
    // moves that offset from element 12 to element 3.
    const Matrix4x4f invTrans = ComputeInverseTransposeWorldView(worldView, kNormalizationDisabled, 1.0f);
    EXPECT_NEAR(invTrans[0], 0.5f, 1e-6f);
    EXPECT_NEAR(invTrans[3], -0.5f, 1e-6f) << "the inverse's translation ends up in the bottom row";
    const Matrix4x4f worldToObject = ComputeWorldToObject(worldView, kNormalizationDisabled, 1.0f);
    ExpectMatrixNear(worldToObject * worldView, Matrix4x4f::identity(), "inverse");
}

// In linear mode the last two components are -1 / (end - start) and end / (end - start). For 10 to
// 20 that is -0.1 and 2, so distance 10 gives -0.1 · 10 + 2 = 1 and distance 20 gives 0. Equal
// start and end give zeros instead of a division by zero, and the exponential mode leaves both at
// zero.
TEST(TransformState, FogParameterVector)
{
    const struct
    {
        int mode;
        float start, end, density;
        float expected[4];
    } cases[] = {
        {kFogLinear, 10, 20, 0.5f, {0.5f * 1.2011224f, 0.5f * 1.442695f, -0.1f, 2.0f}},
        {kFogLinear, 10, 10, 0.5f, {0.5f * 1.2011224f, 0.5f * 1.442695f, 0, 0}},
        {kFogExp, 10, 20, 2.0f, {2.0f * 1.2011224f, 2.0f * 1.442695f, 0, 0}},
    };
    for (const auto& c : cases)
    {
        float out[4];
        ComputeFogParamsVector(c.mode, c.start, c.end, c.density, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "mode " << c.mode << " component " << i;
    }
}

// --- Device operations (GL) ---

namespace
{
// A 2D texture of one white texel, registered under a new identifier.
TextureID MakeTexture(GfxDevice& device)
{
    const TextureID id = device.CreateTextureID();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const unsigned char white[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // These raw GL calls bypass the device's record of bound textures. Unbinding keeps the new
    // texture from staying bound without the device knowing, and the ES 2.0 test below relies on a
    // 2D binding of 0.
    glBindTexture(GL_TEXTURE_2D, 0);
    device.RegisterNativeTexture(id, name);
    return id;
}
} // namespace

TEST_F(GLES20DeviceTest, ThreeDTextureOnES2IsRecordedButNotBound)
{
    const TextureID id = MakeTexture(Device());
    const unsigned name = static_cast<unsigned>(Device().GetNativeTexturePointer(id));
    // ES 2.0 core has no 3D texture target. The unit's record and the active unit still change,
    // but the 2D binding has to stay 0.
    Device().SetTexture(kShaderFragment, 1, 1, id, kTexDim3D, 0.0f);
    const TextureUnitStateGLES& unit = Device().GetState().units[1];
    EXPECT_EQ(unit.texture, static_cast<int>(name));
    EXPECT_EQ(unit.dimension, kTexDim3D);
    EXPECT_EQ(unit.texGen, 0);
    // The count is the highest used unit plus one, so using unit 1 alone gives 2.
    EXPECT_EQ(Device().GetState().boundUnits, 2);
    EXPECT_EQ(devicetest::GetInt(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(devicetest::GetInt(GL_TEXTURE_BINDING_2D), 0);
    Device().DeleteTexture(id);
}

TEST_F(GLES30DeviceTest, TextureBindsOncePerUnitAndDeletionForgetsIt)
{
    const TextureID id = MakeTexture(Device());
    const unsigned name = static_cast<unsigned>(Device().GetNativeTexturePointer(id));
    Device().SetTexture(kShaderFragment, 2, 2, id, kTexDim2D, 0.5f);
    EXPECT_EQ(devicetest::GetInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(name));
    EXPECT_EQ(Device().GetState().units[2].mipBias, 0.5f);
    {
        // Repeating the same texture, dimension and bias has to be answered from the unit's
        // record, without a single GL call.
        GLESCallCounter counter;
        Device().SetTexture(kShaderFragment, 2, 2, id, kTexDim2D, 0.5f);
        EXPECT_EQ(counter.GetCount(), 0u);
    }
    // Dimension 1 or an unknown texture binds nothing on ES 3.0 and leaves the record alone.
    Device().SetTexture(kShaderFragment, 3, 3, id, 1, 0.0f);
    Device().SetTexture(kShaderFragment, 3, 3, TextureID(987654), kTexDim2D, 0.0f);
    // -1 is the record of a unit that holds no texture.
    EXPECT_EQ(Device().GetState().units[3].texture, -1);

    Device().DeleteTexture(id);
    // Deletion has to clear three places: the unit's record, the identifier's mapping and the GL
    // object. A record left behind could match a later texture that GL gives the same name, and
    // its bind would be skipped.
    EXPECT_EQ(Device().GetState().units[2].texture, -1);
    EXPECT_EQ(Device().GetNativeTexturePointer(id), 0u);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(GLES30DeviceTest, TextureParamsFilterAndWrap)
{
    const struct
    {
        int filter;
        bool mips;
        GLint mag;
        GLint min;
    } cases[] = {
        {0, false, GL_NEAREST, GL_NEAREST},
        {2, false, GL_LINEAR, GL_LINEAR}, // trilinear without mip maps is bilinear
        {0, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {1, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {2, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    const TextureID id = MakeTexture(Device());
    for (const auto& c : cases)
    {
        Device().SetTextureParams(id, kTexDim2D, c.filter, 1, 1, c.mips, 0);
        GLint mag = 0, min = 0, wrap = 0;
        // The queries read whatever is bound on the active unit. They see this texture only
        // because SetTextureParams leaves it bound.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        EXPECT_EQ(mag, c.mag) << c.filter << " mips " << c.mips;
        EXPECT_EQ(min, c.min) << c.filter << " mips " << c.mips;
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    }
    // An identifier without a GL name gets one.
    const TextureID fresh = Device().CreateTextureID();
    Device().SetTextureParams(fresh, kTexDim2D, 1, 0, 1, false, 0);
    EXPECT_NE(Device().GetNativeTexturePointer(fresh), 0u);
    Device().DeleteTexture(id);
    Device().DeleteTexture(fresh);
}

TEST_F(GLES30DeviceTest, TextureTransformFlagsAndTexGenQueries)
{
    const TextureID id = MakeTexture(Device());
    Device().SetTexture(kShaderFragment, 0, 0, id, kTexDim2D, 0.0f);
    Matrix4x4f projective = Matrix4x4f::identity();
    projective[3] = 0.5f; // fourth row not (0, 0, 0, 1)
    Device().SetTextureTransform(0, kTexDim2D, kTexGenEyeLinear, false, projective.m_Data);
    // This refers to the live state, so the checks after the second SetTextureTransform see its
    // changes through the same reference.
    const TextureUnitStateGLES& unit = Device().GetState().units[0];
    EXPECT_TRUE(unit.projected);
    EXPECT_FALSE(unit.identityMatrix);
    EXPECT_TRUE(Device().IsPositionRequiredForTexGen(0));
    EXPECT_FALSE(Device().IsNormalRequiredForTexGen(0));
    EXPECT_TRUE(Device().IsPositionRequiredForTexGenAny());
    EXPECT_FALSE(Device().IsPositionRequiredForTexGen(1)) << "beyond the bound units";

    // The matrix still has 0.5 in its fourth row, but the identity argument is now true and takes
    // precedence over its contents.
    Device().SetTextureTransform(0, kTexDim2D, kTexGenSphereMap, true, projective.m_Data);
    EXPECT_FALSE(unit.projected) << "an identity matrix never projects";
    EXPECT_TRUE(Device().IsNormalRequiredForTexGenAny());
    EXPECT_FALSE(Device().IsPositionRequiredForTexGenAny());
    Device().DeleteTexture(id);
}

TEST_F(GLES30DeviceTest, DisableLightsBlanksFromTheStart)
{
    VertexLightDesc light;
    light.type = kLightPoint;
    light.color[0] = light.color[1] = 1.0f;
    for (int i = 0; i < 4; ++i)
        Device().SetLight(i, light);
    // Blanking starts at the given index, so 4 touches none of the four lights. The call with 2
    // then blanks lights 2 and 3 and leaves 0 and 1 as they were set.
    Device().DisableLights(4);
    Device().DisableLights(2);
    const BuiltinParamValues& values = Device().GetBuiltinParamValues();
    for (int i = 0; i < 4; ++i)
    {
        const BuiltinVector& color = values.GetVectorParam(kShaderVecLightColor0 + i);
        const BuiltinVector& position = values.GetVectorParam(kShaderVecLightPosition0 + i);
        EXPECT_EQ(color.x, i < 2 ? 1.0f : 0.0f) << i;
        // A blanked light gets position z = 1 and w = 0, which makes it directional, while the
        // point lights keep z = 0 and w = 1.
        EXPECT_EQ(position.z, i < 2 ? 0.0f : 1.0f) << i;
        EXPECT_EQ(position.w, i < 2 ? 1.0f : 0.0f) << i;
    }
    EXPECT_EQ(Device().GetState().ff.lightCount, 2);
    Device().SetLight(4, light); // beyond the four lights: ignored
    EXPECT_EQ(Device().GetState().ff.lightTypes[3], kLightPoint);
}

TEST_F(GLES30DeviceTest, MaterialShininessAndFog)
{
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.9f};
    const float one[4] = {1, 1, 1, 1};
    // Shininess is limited to the range 0 to 128: an input of 2 ends at the upper limit and -1
    // below ends at 0.
    Device().SetMaterial(ambient, one, one, one, 2.0f);
    EXPECT_EQ(Device().GetState().ff.shininess, 128.0f);
    EXPECT_EQ(Device().GetState().ff.matAmbient[3], 1.0f) << "colours other than diffuse keep alpha 1";
    Device().SetMaterial(ambient, one, one, one, -1.0f);
    EXPECT_EQ(Device().GetState().ff.shininess, 0.0f);

    // The mode is unknown until fog is first enabled or disabled, which keeps that state apart
    // from fog that was switched off.
    EXPECT_EQ(Device().GetFogParams().mode, kFogUnknown);
    FogParams fog;
    fog.mode = kFogLinear;
    fog.density = 0.25f;
    Device().EnableFog(fog);
    // Disabling also drops the stored density of 0.25, not just the mode.
    Device().DisableFog();
    EXPECT_EQ(Device().GetFogParams().mode, kFogDisabled);
    EXPECT_EQ(Device().GetFogParams().density, 0.0f);
}

TEST_F(GLES30DeviceTest, CombinersNeedThreeSpareAttributes)
{
    ASSERT_EQ(gGraphicsCaps.maxVertexAttributes, 11) << "Mesa offers 16; the ES 3.0 device keeps 11";
    // Eight stages would leave only three of the 11 attributes, and the device answers with a null
    // pointer. Zero stages is a valid request and gives a real object.
    TextureCombiners* eight = Device().CreateTextureCombiners(8, nullptr, nullptr, false, false);
    EXPECT_EQ(eight, nullptr);
    const TextureCombinerStage* none[1] = {nullptr};
    TextureCombiners* zero = Device().CreateTextureCombiners(0, none, nullptr, false, false);
    ASSERT_NE(zero, nullptr);
    // The pointer is passed by reference and cleared, so the caller is not left with a dangling
    // one.
    Device().DeleteTextureCombiners(zero);
    EXPECT_EQ(zero, nullptr);
}

TEST_F(GLES30DeviceTest, InvalidateStateResetsFixedFunctionValues)
{
    BuiltinParamValues& values = Device().GetBuiltinParamValues();
    // The zeros differ from the default of 1, so the checks after InvalidateState can tell a reset
    // from a value that was never touched. For the same reason red has a green component of 0 and
    // index 1 is checked.
    values.SetVectorParam(kShaderVecFFMatDiffuse, 0, 0, 0, 0);
    values.SetVectorParam(kShaderVecFFColor, 0, 0, 0, 0);
    const float red[4] = {1, 0, 0, 1};
    Device().SetColor(red);
    Device().InvalidateState();
    EXPECT_EQ(values.GetVectorParam(kShaderVecFFMatDiffuse).y, 1.0f);
    EXPECT_EQ(values.GetVectorParam(kShaderVecFFColor).y, 1.0f);
    EXPECT_EQ(Device().GetState().ff.color[1], 1.0f);
    EXPECT_EQ(Device().GetFogParams().mode, kFogUnknown);
    EXPECT_EQ(Device().GetState().units[0].texture, -1);
    EXPECT_EQ(Device().GetBuiltinSlots(kShaderVertex), GfxDevice::GetDefaultBuiltinSlots());
}
