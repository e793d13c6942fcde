// Per-object light selection over hand-made active-light records of real lights: the importance
// ranking, the forward light block (main light, pixel and vertex lights with their fades, SH), the
// SH constants, the base and vertex-lit set-ups, the vertex-lit list and the light scissor.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/TestSupport/LightProbeTestMesh.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
class LayerRenderer final : public BaseRenderer
{
public:
    explicit LayerRenderer(RendererKind kind = kRendererMesh) : BaseRenderer(kind) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    int layer = 0;
};

constexpr float kAmbientToSH0 = 3.5449077f;

class ForwardLightsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        if (Object::ClassIDToClassRecord(Light::kClassID) == nullptr)
            Light::RegisterClassID();
        if (Object::ClassIDToClassRecord(LightmapSettings::kClassID) == nullptr)
            LightmapSettings::RegisterClassID();
        Object::InitializeAllClasses();
    }
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        m_SavedKeywords = GetGlobalShaderKeywords();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Light::InitializeClass();
        InitializeMessageHandlers();
        m_OwnLightManager = GetLightManagerPtr() == nullptr;
        if (m_OwnLightManager)
            CreateLightManager();
        m_Caps->maxLights = 4;
        m_Node.renderer = &m_Renderer;
        m_Node.worldAABB = AABB(Vector3f::zero(), Vector3f(0.5f, 0.5f, 0.5f));
        m_Node.localAABB = AABB(Vector3f::zero(), Vector3f(0.5f, 0.5f, 0.5f));
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        if (m_OwnLightManager)
            DestroyLightManager();
        Light::CleanupClass();
        GameObject::CleanupClass();
        GetGlobalShaderKeywords() = m_SavedKeywords;
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    Light& NewLight(LightType type, const Vector3f& position, float intensity = 1.0f, float range = 10.0f,
                    const ColorRGBAf& color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f))
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
        m_GameObjects.push_back(gameObject);
        Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
        light.SetType(type);
        light.SetColor(color);
        light.SetIntensity(intensity);
        light.SetRange(range);
        gameObject->GetTransformPtr()->SetPosition(position);
        return light;
    }
    // A directional light shining down (towards it: +y).
    Light& NewDownLight(float intensity = 1.0f)
    {
        Light& light = NewLight(kLightDirectional, Vector3f::zero(), intensity);
        light.GetGameObjectPtr()->GetTransformPtr()->SetRotation(
            AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 3.14159265f * 0.5f));
        return light;
    }
    // A record as light culling makes it.
    ActiveLight& AddRecord(Light& light, int renderMode = kLightRenderModeAuto)
    {
        ActiveLight& record = m_Active.lights.emplace_back();
        record.light = &light;
        record.lightType = light.GetType();
        record.renderMode = renderMode;
        record.cullingMask = 0xFFFFFFFFu;
        m_Indices.push_back(m_Active.size() - 1);
        return record;
    }
    const ForwardLightBlock& Compute(ForwardLightBlockArgs args)
    {
        args.lightIndices = m_Indices.data();
        args.lightCount = static_cast<int>(m_Indices.size());
        args.activeLights = &m_Active;
        args.node = &m_Node;
        m_Buffer.resize_uninitialized(0);
        const size_t offset = ComputeForwardLightBlock(m_Buffer, args);
        return *reinterpret_cast<const ForwardLightBlock*>(m_Buffer.data() + offset);
    }
    static ForwardLightBlockArgs Budget(int budget)
    {
        ForwardLightBlockArgs args;
        args.pixelLightBudget = budget;
        return args;
    }
    std::vector<const Light*> LightsOf(const ForwardLightBlock& block, int first, int count) const
    {
        std::vector<const Light*> out;
        for (int i = first; i < first + count; ++i)
            out.push_back(block.GetLights()[i]->light);
        return out;
    }
    std::vector<float> Importances()
    {
        dynamic_array<LightImportance> sorted;
        SortLightsByImportance(sorted, m_Indices.data(), static_cast<int>(m_Indices.size()), m_Active,
                               m_Node.worldAABB.m_Center);
        std::vector<float> out;
        for (const LightImportance& entry : sorted)
            out.push_back(entry.importance);
        return out;
    }
    static void ExpectAmbientOnly(const ForwardLightBlock& block, const ColorRGBAf& ambient)
    {
        for (int i = 0; i < 27; ++i)
        {
            const float expected = i == 0 ? ambient.r * kAmbientToSH0 : i == 1 ? ambient.g * kAmbientToSH0
                                                           : i == 2 ? ambient.b * kAmbientToSH0 : 0.0f;
            EXPECT_NEAR(block.sh[i], expected, 1e-6f) << "sh " << i;
        }
    }
    struct Vector4
    {
        float v[4];
    };
    Vector4 Vec(int index) const
    {
        const BuiltinVector& b = m_Device.GetBuiltinParamValues().GetVectorParam(index);
        return {{b.x, b.y, b.z, b.w}};
    }

    QuillanTestDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    ScopedGraphicsCaps m_Caps;
    ShaderKeywordSet m_SavedKeywords;
    bool m_OwnLightManager = false;
    std::vector<GameObject*> m_GameObjects;
    int m_ObjectCountAtStart = 0;
    LayerRenderer m_Renderer;
    VisibleNode m_Node;
    ActiveLights m_Active;
    std::vector<int32_t> m_Indices;
    dynamic_array<uint8_t> m_Buffer;
};

TEST_F(ForwardLightsTest, ImportanceFollowsLuminanceIntensityDistanceShadowsAndRenderMode)
{
    struct Case
    {
        const char* what;
        LightType type;
        Vector3f position;
        int shadows;
        int renderMode;
        float expected;
    };
    // Colour (1, 0.5, 0.25): luminance 0.3 + 0.295 + 0.0275 = 0.6225; intensity 2; range 10.
    constexpr float kFull = 2.0f * 0.6225f;
    const Case cases[] = {
        {"point at the centre", kLightPoint, Vector3f::zero(), 0, kLightRenderModeAuto, kFull},
        {"point at its range", kLightPoint, Vector3f(10.0f, 0.0f, 0.0f), 0, kLightRenderModeAuto, kFull / 26.0f},
        {"spot half its range away", kLightSpot, Vector3f(0.0f, 5.0f, 0.0f), 0, kLightRenderModeAuto,
         kFull / (1.0f + 25.0f * 0.25f)},
        {"directional, far", kLightDirectional, Vector3f(1000.0f, 0.0f, 0.0f), 0, kLightRenderModeAuto, kFull},
        {"directional with shadows", kLightDirectional, Vector3f::zero(), 1, kLightRenderModeAuto, kFull * 16.0f},
        {"important", kLightPoint, Vector3f::zero(), 0, kLightRenderModeImportant, kFull + 1000.0f},
        {"not important", kLightPoint, Vector3f::zero(), 0, kLightRenderModeNotImportant, kFull - 1000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Active.Reset();
        m_Indices.clear();
        Light& light = NewLight(c.type, c.position, 2.0f, 10.0f, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        light.SetShadows(c.shadows);
        AddRecord(light, c.renderMode);
        const std::vector<float> importance = Importances();
        ASSERT_EQ(importance.size(), 1u);
        EXPECT_NEAR(importance[0], c.expected, 1e-4f);
    }

    // Sorted highest first, whatever the list order; a light of range 0 reaches nothing and still
    // sorts (no NaN).
    m_Active.Reset();
    m_Indices.clear();
    AddRecord(NewLight(kLightPoint, Vector3f(3.0f, 0.0f, 0.0f)));
    AddRecord(NewLight(kLightPoint, Vector3f(1.0f, 0.0f, 0.0f)));
    AddRecord(NewLight(kLightPoint, Vector3f(1.0f, 0.0f, 0.0f), 1.0f, 0.0f));
    AddRecord(NewLight(kLightPoint, Vector3f(2.0f, 0.0f, 0.0f)));
    dynamic_array<LightImportance> sorted;
    SortLightsByImportance(sorted, m_Indices.data(), 4, m_Active, Vector3f::zero());
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ((std::vector<int>{sorted[0].lightIndex, sorted[1].lightIndex, sorted[2].lightIndex, sorted[3].lightIndex}),
              (std::vector<int>{1, 3, 0, 2}));
    EXPECT_FALSE(std::isnan(sorted[3].importance));
    EXPECT_NEAR(sorted[3].importance, 0.0f, 1e-6f);
}

TEST_F(ForwardLightsTest, MainDirectionalLightAloneLeavesTheAmbientSH)
{
    Light& sun = NewDownLight();
    AddRecord(sun);
    m_Active.hasMainLight = true;
    m_Active.numDirLights = 1;
    const ColorRGBAf ambient(0.1f, 0.2f, 0.3f, 1.0f);
    ForwardLightBlockArgs args;
    args.ambient = ambient;
    const ForwardLightBlock& block = Compute(args);
    EXPECT_EQ(block.mainLight, &m_Active.lights[0]);
    EXPECT_EQ(block.numPixelLights, 0);
    EXPECT_EQ(block.numVertexLights, 0);
    EXPECT_EQ(block.pixelFade, 1.0f);
    EXPECT_EQ(block.vertexFade, 1.0f);
    ExpectAmbientOnly(block, ambient);

    // With a cookie it is no main light but an ordinary directional light: beyond the pixel budget
    // it goes to SH.
    m_Active.lights[0].hasCookie = true;
    const ForwardLightBlock& cookie = Compute(Budget(0));
    EXPECT_EQ(cookie.mainLight, nullptr);
    EXPECT_EQ(cookie.numPixelLights + cookie.numVertexLights, 0);
    EXPECT_LT(cookie.sh[1 * 3], -1e-3f) << "a light from +y reaches SH coefficient 1 (-0.488603 y)";
}

TEST_F(ForwardLightsTest, PixelBudgetSpillsIntoVertexLightsWithFades)
{
    struct Case
    {
        const char* what;
        int lights;
        int expectedVertex; // vertex lights by sorted position
        std::vector<int> vertexOrder;
        bool vertexFaded;
    };
    const Case cases[] = {
        // Two pixel lights; the second is also the first vertex light: four vertex lights in all.
        {"five lights", 5, 4, {1, 2, 3, 4}, false},
        // Six: the faded-in pixel light pushes the last vertex light out, which then fades.
        {"six lights", 6, 4, {1, 2, 3, 4}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Active.Reset();
        m_Indices.clear();
        std::vector<Light*> lights;
        // Falling importance by distance; listed in reverse so that the sort has work to do.
        for (int i = c.lights - 1; i >= 0; --i)
            lights.insert(lights.begin(), &NewLight(kLightPoint, Vector3f(1.0f + static_cast<float>(i), 0.0f, 0.0f)));
        for (int i = c.lights - 1; i >= 0; --i)
            AddRecord(*lights[i]);
        const std::vector<float> imp = Importances();
        const ForwardLightBlock& block = Compute(Budget(2));
        EXPECT_EQ(block.mainLight, nullptr);
        EXPECT_EQ(block.numPixelLights, 2);
        EXPECT_EQ(LightsOf(block, 0, 2), (std::vector<const Light*>{lights[0], lights[1]}));
        ASSERT_EQ(block.numVertexLights, c.expectedVertex);
        std::vector<const Light*> expectedVertex;
        for (int i : c.vertexOrder)
            expectedVertex.push_back(lights[i]);
        EXPECT_EQ(LightsOf(block, 2, block.numVertexLights), expectedVertex);
        EXPECT_NEAR(block.pixelFade, (imp[1] - imp[2]) / (imp[0] - imp[2] + 0.001f), 1e-6f);
        EXPECT_GT(block.pixelFade, 0.0f);
        EXPECT_LT(block.pixelFade, 1.0f);
        if (c.vertexFaded)
            EXPECT_NEAR(block.vertexFade, (imp[4] - imp[5]) / (imp[3] - imp[5] + 0.001f), 1e-6f);
        else
            EXPECT_EQ(block.vertexFade, 1.0f);
        ExpectAmbientOnly(block, ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    }

    // Beyond four vertex lights the rest go to SH.
    m_Active.Reset();
    m_Indices.clear();
    for (int i = 0; i < 7; ++i)
        AddRecord(NewLight(kLightPoint, Vector3f(1.0f + static_cast<float>(i), 0.0f, 0.0f)));
    const ForwardLightBlock& spilled = Compute(Budget(0));
    EXPECT_EQ(spilled.numPixelLights, 0);
    EXPECT_EQ(spilled.numVertexLights, 4);
    EXPECT_LT(spilled.sh[3 * 3], -1e-4f) << "lights along +x reach SH coefficient 3 (-0.488603 x)";
}

TEST_F(ForwardLightsTest, RenderModesLightmapsAndMissingAddPassDecideWhatIsPerPixel)
{
    Light& weakImportant = NewLight(kLightPoint, Vector3f(9.0f, 0.0f, 0.0f));
    Light& strongAuto = NewLight(kLightPoint, Vector3f(1.0f, 0.0f, 0.0f));
    Light& strongest = NewLight(kLightPoint, Vector3f::zero(), 4.0f);
    AddRecord(weakImportant, kLightRenderModeImportant);
    AddRecord(strongAuto);
    AddRecord(strongest, kLightRenderModeNotImportant);

    // The important light is per pixel even beyond the budget; the not-important one never is.
    const ForwardLightBlock& block = Compute(Budget(0));
    EXPECT_EQ(LightsOf(block, 0, block.numPixelLights), (std::vector<const Light*>{&weakImportant}));
    EXPECT_EQ(LightsOf(block, block.numPixelLights, block.numVertexLights),
              (std::vector<const Light*>{&strongAuto, &strongest}));
    EXPECT_EQ(block.pixelFade, 1.0f);

    // A lightmapped object keeps its pixel lights and nothing else: no vertex or SH lights.
    ForwardLightBlockArgs lightmapped = Budget(2);
    lightmapped.lightmapped = true;
    const ForwardLightBlock& baked = Compute(lightmapped);
    EXPECT_EQ(LightsOf(baked, 0, baked.numPixelLights), (std::vector<const Light*>{&weakImportant, &strongAuto}));
    EXPECT_EQ(baked.numVertexLights, 0);
    ExpectAmbientOnly(baked, ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));

    // Without an additive pass every light goes to vertex lights.
    ForwardLightBlockArgs noAdd = Budget(4);
    noAdd.noAddPass = true;
    const ForwardLightBlock& vertexOnly = Compute(noAdd);
    EXPECT_EQ(vertexOnly.numPixelLights, 0);
    EXPECT_EQ(vertexOnly.numVertexLights, 3);

    // Offscreen records (last in the list) take part only in vertex-only mode, which ranks every
    // light, caps the count at the device's lights and leaves sh zero.
    Light& offscreen = NewLight(kLightPoint, Vector3f(0.5f, 0.0f, 0.0f), 8.0f);
    AddRecord(offscreen).isOffscreen = true;
    EXPECT_EQ(Compute(Budget(0)).numVertexLights, 2);
    m_Caps->maxLights = 2;
    ForwardLightBlockArgs vertexFallback;
    vertexFallback.vertexOnly = true;
    const ForwardLightBlock& fallback = Compute(vertexFallback);
    EXPECT_EQ(LightsOf(fallback, 0, fallback.numVertexLights), (std::vector<const Light*>{&weakImportant, &offscreen}));
    for (float coefficient : fallback.sh)
        EXPECT_EQ(coefficient, 0.0f);
}

TEST_F(ForwardLightsTest, LightProbesAddTheirBlendAtTheRenderersPosition)
{
    // A cube of eight probes whose coefficients are linear in position: the blend at a point inside
    // is the same function at that point.
    LightProbes probes;
    BuildLightProbeGrid(2, 2, 2, 2.0f, 0.0f, 7).LoadInto(probes);
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(LightmapSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    settings->SetLightProbes(&probes);
    SetManagerInContext(ManagerContext::kLightmapSettings, settings);
    struct Restore
    {
        LightmapSettings* settings;
        ~Restore()
        {
            SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
            Object::DestroySingleObject(settings);
        }
    } restore{settings};

    const Vector3f p(1.0f, 0.9f, 1.2f);
    m_Node.worldAABB.m_Center = p;
    m_Renderer.SetUseLightProbes(true);
    ForwardLightBlockArgs args;
    args.ambient = ColorRGBAf(0.1f, 0.0f, 0.0f, 1.0f);
    const ForwardLightBlock& block = Compute(args);
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(block.sh[i], LightProbeTestCoefficient(p, i) + (i == 0 ? 0.1f * kAmbientToSH0 : 0.0f), 1e-4f) << i;
    EXPECT_GE(m_Renderer.GetLastLightProbeTetIndex(), 0) << "the cell found is kept for the next frame";

    // Not for a renderer that does not ask, nor for a one-frame renderer.
    LayerRenderer oneFrame(kRendererIntermediate);
    oneFrame.SetUseLightProbes(true);
    m_Node.renderer = &oneFrame;
    ExpectAmbientOnly(Compute(args), args.ambient);
    m_Node.renderer = &m_Renderer;
    m_Renderer.SetUseLightProbes(false);
    ExpectAmbientOnly(Compute(args), args.ambient);
}

TEST_F(ForwardLightsTest, LightsReachSHByDirectionAndDistance)
{
    // A point light at the object's centre has no direction: only the constant band and the z^2
    // term take it.
    Light& centre = NewLight(kLightPoint, Vector3f::zero(), 1.0f, 10.0f, ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    float sh[27] = {};
    AddLightToSH(m_Node, centre, sh, 1.0f);
    // r2o = |(0.5, 0.5, 0.5)|^2 = 0.75; I = 1 / (1 + 0.75 * 25 / 100).
    const float weight = 2.0f * 2.956793f / (1.0f + 0.75f * 0.25f);
    for (int k = 0; k < 9; ++k)
    {
        const float basis = k == 0 ? 0.282095f : k == 6 ? -0.315392f : 0.0f;
        EXPECT_NEAR(sh[k * 3 + 0], weight * basis, 1e-5f) << "coefficient " << k;
        EXPECT_NEAR(sh[k * 3 + 1], weight * basis * 0.5f, 1e-5f) << "coefficient " << k;
        EXPECT_EQ(sh[k * 3 + 2], 0.0f) << "coefficient " << k;
    }

    // A directional light from +y at half weight: bands 0, 1 (-0.488603 y), 6 and 8.
    Light& sun = NewDownLight(2.0f);
    float shSun[27] = {};
    AddLightToSH(m_Node, sun, shSun, 0.5f);
    const float sunWeight = 2.0f * 2.0f * 0.5f * 2.956793f;
    const float basis[9] = {0.282095f, -0.488603f, 0.0f, 0.0f, 0.0f, 0.0f, 0.946175f * (-1.0f / 3.0f), 0.0f, -0.546274f};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(shSun[k * 3], sunWeight * basis[k], 1e-4f) << "coefficient " << k;

    // A light smaller than the object is spread over it: range 0.5 against r2o 0.75.
    Light& small = NewLight(kLightPoint, Vector3f(0.1f, 0.0f, 0.0f), 1.0f, 0.5f);
    float shSmall[27] = {};
    AddLightToSH(m_Node, small, shSmall, 1.0f);
    const float smallIntensity = (0.25f / 0.75f) / (1.0f + 0.75f * 25.0f / 0.25f);
    EXPECT_NEAR(shSmall[0], 2.0f * 2.956793f * smallIntensity * 0.282095f, 1e-6f);
}

TEST_F(ForwardLightsTest, SHConstantsSpreadEachCoefficientToItsShaderVector)
{
    struct Case
    {
        int coefficient;
        int vector; // of the red channel; green is the next vector
        int component;
        float value;
    };
    // c0 = 1 / (2 sqrt(pi)), c1 = sqrt(3) / (3 sqrt(pi)), c2 = sqrt(5) / (16 sqrt(pi)),
    // c3 = sqrt(15) / (8 sqrt(pi)), c4 = 3 c2, c5 = c3 / 2.
    const Case cases[] = {
        {0, kShaderVecSHAr, 3, 0.2820948f},  {1, kShaderVecSHAr, 1, -0.3257350f}, {2, kShaderVecSHAr, 2, 0.3257350f},
        {3, kShaderVecSHAr, 0, -0.3257350f}, {4, kShaderVecSHBr, 0, 0.2731371f},  {5, kShaderVecSHBr, 1, -0.2731371f},
        {6, kShaderVecSHBr, 2, 0.2365437f},  {6, kShaderVecSHAr, 3, -0.0788479f}, {7, kShaderVecSHBr, 3, -0.2731371f},
    };
    BuiltinParamValues& values = m_Device.GetBuiltinParamValues();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.coefficient);
        float sh[27] = {};
        sh[c.coefficient * 3 + 0] = 1.0f;
        sh[c.coefficient * 3 + 1] = 2.0f;
        SetSHConstants(sh, values);
        EXPECT_NEAR(Vec(c.vector).v[c.component], c.value, 1e-6f);
        EXPECT_NEAR(Vec(c.vector + 1).v[c.component], 2.0f * c.value, 1e-6f);
        EXPECT_EQ(Vec(c.vector + 2).v[c.component], 0.0f);
    }
    // Coefficient 8 goes to orvel_SHC (all three channels), whose w is 1.
    float sh[27] = {};
    sh[24] = 1.0f;
    sh[25] = 2.0f;
    sh[26] = 4.0f;
    SetSHConstants(sh, values);
    const Vector4 shcVector = Vec(kShaderVecSHC);
    const float* shc = shcVector.v;
    EXPECT_NEAR(shc[0], 0.1365686f, 1e-6f);
    EXPECT_NEAR(shc[1], 0.2731371f, 1e-6f);
    EXPECT_NEAR(shc[2], 0.5462742f, 1e-6f);
    EXPECT_EQ(shc[3], 1.0f);

    // The ambient term alone evaluates to the ambient colour: SHAr.w = ambient.
    float ambientSH[27] = {0.4f * kAmbientToSH0};
    SetSHConstants(ambientSH, values);
    EXPECT_NEAR(Vec(kShaderVecSHAr).v[3], 0.4f, 1e-6f);
}

TEST_F(ForwardLightsTest, BaseSetUpLoadsVertexLightsMainLightAndTheKeyword)
{
    // Five lights by importance, budget 2: vertex lights [L1 (faded in), L2, L3, L4].
    std::vector<Light*> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(&NewLight(kLightPoint, Vector3f(1.0f + static_cast<float>(i), 0.0f, 0.0f), 0.5f,
                                   5.0f + static_cast<float>(i), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f)));
    for (Light* light : lights)
        AddRecord(*light);
    const ForwardLightBlock& block = Compute(Budget(2));
    ASSERT_EQ(block.numVertexLights, 4);
    ASSERT_LT(block.pixelFade, 1.0f);
    SetupForwardBaseLights(m_Device, block);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordVertexLightOn));
    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE(j);
        const Light& light = *lights[j + 1];
        const float scale = 2.0f * 0.5f * (j == 0 ? 1.0f - block.pixelFade : j == 3 ? block.vertexFade : 1.0f);
        const Vector4 colorVector = Vec(kShaderVecLightColor0 + j);
        const float* color = colorVector.v;
        EXPECT_NEAR(color[0], scale, 1e-6f);
        EXPECT_NEAR(color[1], 0.5f * scale, 1e-6f);
        EXPECT_NEAR(color[3], scale, 1e-6f);
        EXPECT_EQ(Vec(kShaderVec4LightPosX0).v[j], light.GetWorldPosition().x);
        EXPECT_NEAR(Vec(kShaderVec4LightAtten0).v[j], 25.0f / (light.GetRange() * light.GetRange()), 1e-6f);
    }
    // No main light: its colour is black.
    EXPECT_EQ(Vec(kShaderVecLightColor0Forward).v[0], 0.0f);

    // Two vertex lights leave two empty slots; a main light sets its direction, colour and keyword.
    m_Active.Reset();
    m_Indices.clear();
    Light& sun = NewDownLight(0.75f);
    AddRecord(sun);
    m_Active.hasMainLight = true;
    AddRecord(*lights[0]);
    AddRecord(*lights[1]);
    const ForwardLightBlock& twoLights = Compute(Budget(0));
    ASSERT_EQ(twoLights.numVertexLights, 2);
    SetupForwardBaseLights(m_Device, twoLights);
    for (int j = 2; j < 4; ++j)
    {
        EXPECT_EQ(Vec(kShaderVecLightColor0 + j).v[0], 0.0f);
        EXPECT_EQ(Vec(kShaderVec4LightPosX0).v[j], 0.0f);
        EXPECT_EQ(Vec(kShaderVec4LightAtten0).v[j], 1.0f);
    }
    EXPECT_NEAR(Vec(kShaderVecWorldSpaceLightPos0).v[1], 1.0f, 1e-5f);
    EXPECT_EQ(Vec(kShaderVecWorldSpaceLightPos0).v[3], 0.0f);
    EXPECT_NEAR(Vec(kShaderVecLightColor0Forward).v[0], 0.75f, 1e-6f);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordDirectional));

    // A directional last pixel light fades into SH, not into the vertex lights: the first vertex
    // light is another light and keeps its full strength.
    m_Active.Reset();
    m_Indices.clear();
    AddRecord(sun).light->SetIntensity(1.0f);
    m_Active.hasMainLight = true;
    Light& second = NewDownLight(0.7f);
    AddRecord(second);
    Light& near = NewLight(kLightPoint, Vector3f(2.0f, 0.0f, 0.0f));
    AddRecord(near);
    AddRecord(NewLight(kLightPoint, Vector3f(3.0f, 0.0f, 0.0f)));
    const ForwardLightBlock& fadedDirectional = Compute(Budget(1));
    ASSERT_EQ(LightsOf(fadedDirectional, 0, 1), (std::vector<const Light*>{&second}));
    ASSERT_LT(fadedDirectional.pixelFade, 1.0f);
    ASSERT_EQ(fadedDirectional.GetLights()[1]->light, &near);
    EXPECT_LT(fadedDirectional.sh[3], -1e-3f) << "the rest of the faded light, from +y, in SH";
    SetupForwardBaseLights(m_Device, fadedDirectional);
    EXPECT_NEAR(Vec(kShaderVecLightColor0).v[0], 2.0f, 1e-6f);

    // No vertex lights: VERTEXLIGHT_ON goes off.
    m_Active.Reset();
    m_Indices.clear();
    AddRecord(sun);
    m_Active.hasMainLight = true;
    SetupForwardBaseLights(m_Device, Compute(Budget(4)));
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(kKeywordVertexLightOn));
}

TEST_F(ForwardLightsTest, AddLightSetUpPlacesTheLightAndScalesItsColour)
{
    Light& point = NewLight(kLightPoint, Vector3f(1.0f, 2.0f, 3.0f), 2.0f);
    SetupForwardAddLight(m_Device, point, 0.25f);
    EXPECT_EQ(Vec(kShaderVecWorldSpaceLightPos0).v[0], 1.0f);
    EXPECT_EQ(Vec(kShaderVecWorldSpaceLightPos0).v[2], 3.0f);
    EXPECT_EQ(Vec(kShaderVecWorldSpaceLightPos0).v[3], 1.0f);
    EXPECT_NEAR(Vec(kShaderVecLightColor0Forward).v[0], 0.5f, 1e-6f);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordPoint));
    // The light matrix maps the light's range to the unit sphere.
    const float* m = m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatLightMatrix).m;
    EXPECT_NEAR(m[12], -0.1f, 1e-6f);
    EXPECT_NEAR(m[14], -0.3f, 1e-6f);

    Light& sun = NewDownLight();
    SetupForwardAddLight(m_Device, sun, 1.0f);
    EXPECT_NEAR(Vec(kShaderVecWorldSpaceLightPos0).v[1], 1.0f, 1e-5f);
    EXPECT_EQ(Vec(kShaderVecWorldSpaceLightPos0).v[3], 0.0f);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordDirectional));
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(kKeywordPoint));
}

TEST_F(ForwardLightsTest, VertexLitListTakesTheMostImportantLightsUpToTheDevice)
{
    std::vector<Light*> lights;
    for (int i = 0; i < 6; ++i)
        lights.push_back(&NewLight(kLightPoint, Vector3f(6.0f - static_cast<float>(i), 0.0f, 0.0f)));
    for (Light* light : lights)
        AddRecord(*light);
    m_Active.lights[0].isOffscreen = true; // offscreen lights count here
    m_Active.lights[5].isOffscreen = true;

    dynamic_array<uint8_t> buffer;
    buffer.push_back(7); // a list need not start the buffer: it starts at the next aligned offset
    const size_t offset = ComputeVertexLitLights(buffer, m_Indices.data(), 6, m_Active, m_Node);
    EXPECT_EQ(offset, sizeof(void*));
    int count = 0;
    const ActiveLight* const* listed = GetVertexLitLights(buffer.data() + offset, count);
    ASSERT_EQ(count, 4);
    for (int j = 0; j < count; ++j)
        EXPECT_EQ(listed[j]->light, lights[5 - j]) << j;

    // The device's slots get the first lights, each with its record's fade; the rest are off.
    m_Active.lights[5].fade = 0.5f;
    m_Caps->maxLights = 3;
    SetupVertexLights(m_Device, count, listed);
    VertexLightDesc first;
    lights[5]->GetVertexLight(first);
    EXPECT_NEAR(Vec(kShaderVecLightColor0).v[0], first.color[0] * 0.5f, 1e-6f);
    EXPECT_GT(Vec(kShaderVecLightColor0 + 2).v[0], 0.0f);
    EXPECT_EQ(Vec(kShaderVecLightColor0 + 3).v[0], 0.0f) << "beyond the device's three lights";

    // No list at all: an empty list.
    const size_t empty = ComputeVertexLitLights(buffer, nullptr, 3, m_Active, m_Node);
    GetVertexLitLights(buffer.data() + empty, count);
    EXPECT_EQ(count, 0);
}

TEST_F(ForwardLightsTest, LightScissorIsTheScreenRectInViewportPixels)
{
    struct Case
    {
        const char* what;
        float rect[4];
        bool noOffset;
        int expected[4];
    };
    const Case cases[] = {
        {"offset by the viewport", {0.25f, 0.5f, 0.5f, 0.25f}, false, {60, 70, 100, 25}},
        {"no offset", {0.25f, 0.5f, 0.5f, 0.25f}, true, {50, 50, 100, 25}},
        // Edges round so that neighbours share them.
        {"rounded edges", {65.0f / 256.0f, 0.1f, 0.3f, 0.3f}, false, {61, 30, 60, 30}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetLightScissorRect(m_Device, c.rect, 10.0f, 20.0f, 200.0f, 100.0f, c.noOffset);
        int rect[4];
        m_Device.GetScissorRect(rect);
        EXPECT_TRUE(m_Device.IsScissorEnabled());
        EXPECT_EQ(std::vector<int>(rect, rect + 4), std::vector<int>(c.expected, c.expected + 4));
    }
    const int saved[4] = {1, 2, 3, 4};
    SetOrDisableScissor(m_Device, true, saved);
    int rect[4];
    m_Device.GetScissorRect(rect);
    EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{1, 2, 3, 4}));
    SetOrDisableScissor(m_Device, false, saved);
    EXPECT_FALSE(m_Device.IsScissorEnabled());
}
} // namespace

// The additive pass's scissor: a lamp's box rectangle covers the screen, the narrowed one only the
// part of the object the lamp's box reaches. A camera at the origin looking along +Z with a
// perspective of 90 degrees (cotangent 1), aspect 1, near 1, far 100: a point (x, y, z) in front
// lands at viewport ((x / z + 1) / 2, (y / z + 1) / 2).
TEST(ForwardLightScissor, TheLightsRectIsNarrowedToThePartOfTheObjectItReaches)
{
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(1.0f, 1.0f, 100.0f);
    Matrix4x4f view;
    view.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    const Matrix4x4f worldToClip = projection * view;
    const float fullScreen[4] = {-0.5f, -0.5f, 2.0f, 2.0f};
    const float pad = 1.0f / 100.0f; // a pixel of the 100 x 100 viewport
    struct Case
    {
        const char* what;
        Vector3f objectMin, objectMax, lightMin, lightMax;
        bool drawn;
        float rect[4];
    };
    const Case cases[] = {
        // A floor from x -4 to 4 at y -1, z 2 to 10, lit by a lamp whose box reaches z 4 to 12 and
        // x -2 to 6: only the far part, x from -2 on.
        {"far part of a floor", {-4, -1, 2}, {4, -1, 10}, {-2, -5, 4}, {6, 3, 12}, true,
         {(-2.0f / 4.0f + 1) / 2 - pad, (-1.0f / 4.0f + 1) / 2 - pad, 0, 0}},
        // The lamp's box misses the object: nothing to draw.
        {"out of reach", {-1, -1, 20}, {1, 1, 22}, {-2, -2, 2}, {2, 2, 6}, false, {}},
        // The reached part crosses the eye's plane: its projection is unbounded, the light's rect stays.
        {"reaches behind the eye", {-1, -1, -1}, {1, 1, 3}, {-5, -5, -5}, {5, 5, 5}, true, {-0.5f, -0.5f, 2.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        float rect[4] = {};
        const bool drawn = NarrowLightRectToObject(fullScreen, worldToClip.GetPtr(), c.objectMin, c.objectMax, c.lightMin,
                                                   c.lightMax, 100.0f, 100.0f, rect);
        EXPECT_EQ(drawn, c.drawn) << c.what;
        if (!drawn)
            continue;
        EXPECT_NEAR(rect[0], c.rect[0], 1e-4f) << c.what;
        EXPECT_NEAR(rect[1], c.rect[1], 1e-4f) << c.what;
        if (c.rect[2] != 0.0f)
        {
            EXPECT_NEAR(rect[2], c.rect[2], 1e-4f) << c.what;
            EXPECT_NEAR(rect[3], c.rect[3], 1e-4f) << c.what;
        }
        else
        {
            // The far part of the floor: right edge at x 4 seen at z 4 (clamped to the viewport's
            // right by nothing: 4 / 4 = 1), top at y -1 seen at z 10.
            EXPECT_NEAR(rect[0] + rect[2], (4.0f / 4.0f + 1) / 2 + pad, 1e-4f) << c.what;
            EXPECT_NEAR(rect[1] + rect[3], (-1.0f / 10.0f + 1) / 2 + pad, 1e-4f) << c.what;
        }
    }
    // Within a light rect smaller than the object's: never wider than the light's.
    const float lamp[4] = {0.4f, 0.4f, 0.2f, 0.2f};
    float rect[4] = {};
    ASSERT_TRUE(NarrowLightRectToObject(lamp, worldToClip.GetPtr(), Vector3f(-4, -4, 2), Vector3f(4, 4, 10),
                                        Vector3f(-9, -9, 0), Vector3f(9, 9, 20), 100.0f, 100.0f, rect));
    EXPECT_FLOAT_EQ(rect[0], 0.4f);
    EXPECT_FLOAT_EQ(rect[2], 0.2f);
}

// A lamp of range 4 at (-1, 0.8, 6.5) over a floor at y -1 from x -5 to 5 and z 0 to 10 (the
// lobby's red lamp): on the floor its sphere is a circle of radius sqrt(16 - 1.8^2), less than its box.
TEST(ForwardLightScissor, APointLightReachesItsSphereWithinTheObjectsBox)
{
    Vector3f lo, hi;
    ASSERT_TRUE(GetPointLightReach(Vector3f(-1.0f, 0.8f, 6.5f), 4.0f, Vector3f(-5, -1, 0), Vector3f(5, -1, 10), lo, hi));
    const float circle = std::sqrt(16.0f - 1.8f * 1.8f);
    EXPECT_NEAR(lo.x, -1.0f - circle, 1e-4f);
    EXPECT_NEAR(hi.x, -1.0f + circle, 1e-4f);
    EXPECT_NEAR(lo.z, 6.5f - circle, 1e-4f);
    EXPECT_NEAR(hi.z, 6.5f + circle, 1e-4f);
    // Straight above the light the box keeps no distance on x and z: the whole range.
    EXPECT_NEAR(lo.y, 0.8f - 4.0f, 1e-4f);
    EXPECT_NEAR(hi.y, 0.8f + 4.0f, 1e-4f);
    // A box whose nearest corner lies beyond the range, though the light's box meets it.
    EXPECT_FALSE(GetPointLightReach(Vector3f(0, 0, 0), 1.0f, Vector3f(0.8f, 0.8f, -1), Vector3f(2, 2, 1), lo, hi));
    // A box around the light: the whole sphere's box.
    ASSERT_TRUE(GetPointLightReach(Vector3f(1, 2, 3), 2.0f, Vector3f(-9, -9, -9), Vector3f(9, 9, 9), lo, hi));
    EXPECT_NEAR(lo.x, -1.0f, 1e-5f);
    EXPECT_NEAR(hi.z, 5.0f, 1e-5f);
}

// The steps the additive draw of two lights rounds each light's part to, by the target's format.
TEST(ForwardAddTargetSteps, FollowTheTargetsChannelsAndAreNoneForFloatAndSRGBTargets)
{
    const struct
    {
        const char* what;
        int format;
        bool srgb;
        float steps[3];
    } cases[] = {
        {"back buffer", -1, false, {255, 255, 255}},
        {"ARGB32", kRTFormatARGB32, false, {255, 255, 255}},
        {"RGB565", kRTFormatRGB565, false, {31, 63, 31}},
        {"ARGB4444", kRTFormatARGB4444, false, {15, 15, 15}},
        {"10 bits", kRTFormatA2R10G10B10, false, {1023, 1023, 1023}},
        {"half", kRTFormatARGBHalf, false, {0, 0, 0}},
        {"float", kRTFormatARGBFloat, false, {0, 0, 0}},
        {"sRGB ARGB32", kRTFormatARGB32, true, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        float steps[3] = {-1, -1, -1};
        GetTargetChannelSteps(c.format, c.srgb, steps);
        EXPECT_EQ(steps[0], c.steps[0]);
        EXPECT_EQ(steps[1], c.steps[1]);
        EXPECT_EQ(steps[2], c.steps[2]);
    }
}
