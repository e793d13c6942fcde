// Shadow caster culling and cascades: the cascade split table, the stable shadow sphere and the
// fade values, the receiver range test, the caster cull planes, the per-light caster cull and
// gathering, the cascade fit and the assignment of casters to cascades, and the state a camera cull
// prepares for its render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ShadowMap.h"
#include "Runtime/Rendering/Tests/QualityTestSupport.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Turns +z (a light's forward axis) straight down.
const Quaternionf kPointingDown = AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), kPi * 0.5f);

// A box at a place set by the test, with materials the test gives.
class CasterRenderer : public BaseRenderer
{
public:
    CasterRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int subMesh, const VertexChannelBindings&) override
    {
        if (s_Draws != nullptr)
            s_Draws->push_back({this, subMesh});
    }
    struct Draw
    {
        const CasterRenderer* renderer;
        int subMesh;
    };
    // Where the draws go while a test records them (null: nowhere).
    static inline std::vector<Draw>* s_Draws = nullptr;
    void UpdateTransformInfo() override
    {
        Matrix4x4f world;
        world.SetTRS(position, rotation, Vector3f::one());
        m_TransformInfo.worldMatrix = world;
        m_TransformInfo.localAABB = localBox;
        TransformAABB(localBox, world, m_TransformInfo.worldAABB);
        m_TransformInfo.invScale = 1.0f;
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    PPtr<Material> GetMaterial(int index) const override { return materials[static_cast<size_t>(index)]; }
    int GetSubsetIndex(int index) const override { return index + 10; }
    SceneHandle GetSceneHandle() const override { return handle; }
    void SetSceneHandle(SceneHandle h) override { handle = h; }

    SceneHandle handle = kInvalidSceneHandle;
    Vector3f position;
    Quaternionf rotation = Quaternionf::identity();
    AABB localBox{Vector3f::zero(), Vector3f(0.5f, 0.5f, 0.5f)};
    int layer = 0;
    std::vector<PPtr<Material>> materials;
};

class ShadowCullingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        RegisterMissingTestClasses({std::pair{Light::kClassID, &Light::RegisterClass},
                                    std::pair{QualitySettings::kClassID, &QualitySettings::RegisterClass},
                                    std::pair{Material::kClassID, &Material::RegisterClass}});
    }
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        Light::InitializeClass();
        InitializeMessageHandlers();
        // The graphics settings' class makes the render manager in the engine.
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
        CreateRendererScene();
        CreateLODGroupManager();
        CreateLightManager();
        UseQuality(2, 50.0f, 0, 1);
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        m_Camera = static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        m_Camera->SetNear(1.0f);
        m_Camera->SetFar(100.0f);
    }
    void TearDown() override
    {
        m_Results.reset();
        FreeVisibleLists(m_Lists);
        DestroyRendererScene();
        DestroyLODGroupManager();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        if (m_Quality != 0)
            Object::DestroyByInstanceID(m_Quality);
        if (m_UsedShaders)
        {
            Shader::CleanupErrorShader();
            Quillan::CleanupQuillanRuntime();
            m_ScopedDevice.reset();
        }
        DestroyLightManager();
        DestroyRenderManager();
        Light::CleanupClass();
        UnregisterRenderingServices();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // One quality level: shadows, distance, projection (0 close fit, 1 stable fit), cascades.
    void UseQuality(int shadows, float shadowDistance, int projection, int cascades)
    {
        QualitySetting level{};
        level.shadows = shadows;
        level.shadowDistance = shadowDistance;
        level.shadowProjection = projection;
        level.shadowCascades = cascades;
        QualitySettings& settings = InstallTestQualityLevel(m_Quality, level);
        // The level as given, also a cascade count the consistency check would not keep.
        const_cast<QualitySetting&>(settings.GetCurrent()).shadowCascades = cascades;
    }

    Light& AddLight(LightType type, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
        m_GameObjects.push_back(gameObject);
        Transform* transform = gameObject->GetTransformPtr();
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
        light.SetType(type);
        light.SetShadows(1);
        return light;
    }

    CasterRenderer& AddCaster(const Vector3f& position, int layer = 0)
    {
        m_Renderers.push_back(std::make_unique<CasterRenderer>());
        CasterRenderer& renderer = *m_Renderers.back();
        renderer.position = position;
        renderer.layer = layer;
        renderer.handle = GetRendererScene()->AddRenderer(&renderer);
        return renderer;
    }

    // Culls the camera; its results hold the shadow-culling state.
    const ShadowCullState& Cull()
    {
        if (!m_Results)
            m_Results = std::make_unique<CullResults>();
        m_Camera->Cull(*m_Results);
        EXPECT_TRUE(m_Results->isValid);
        EXPECT_NE(m_Results->shadowCullData, nullptr);
        return *m_Results->shadowCullData;
    }

    // The renderers CullLightShadowCasters keeps for the light, in list order.
    std::vector<const BaseRenderer*> CastersOf(const Light& light, bool lightmappedCastNoShadows = false)
    {
        const ShadowCullState& state = Cull();
        CullLightShadowCasters(light, state, lightmappedCastNoShadows, m_Lists);
        std::vector<const BaseRenderer*> out;
        for (int s = 0; s < kVisibleListCount; ++s)
            for (int i = 0; i < m_Lists[s].size; ++i)
                out.push_back(state.cullingInput->sources[s].nodes[m_Lists[s].indices[i]].renderer);
        return out;
    }

    Material* NewMaterial(const std::string& source)
    {
        // Shaders build and release their programs on a device, up to their destruction.
        if (!m_UsedShaders)
            m_ScopedDevice = std::make_unique<ScopedQuillanTestDevice>(m_Device);
        m_UsedShaders = true;
        Object* object = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        auto* shader = static_cast<Shader*>(object);
        shader->SetScript(source, false);
        Material* material = Material::CreateWithShader(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        return material;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<std::unique_ptr<CasterRenderer>> m_Renderers;
    std::vector<int> m_Objects;
    std::unique_ptr<CullResults> m_Results;
    IndexList m_Lists[kVisibleListCount];
    int m_Quality = 0;
    bool m_UsedShaders = false;
    QuillanTestDevice m_Device{kGfxRendererOpenGLES30};
    std::unique_ptr<ScopedQuillanTestDevice> m_ScopedDevice;
    int m_ObjectCountAtStart = 0;
    Camera* m_Camera = nullptr;
};

TEST(ShadowCascadeSplitTest, FractionsAndDistancesFollowTheTableAndTheRestGrowsByATenth)
{
    struct Case
    {
        int count;
        std::vector<float> fractions;
        std::vector<float> distances;
    };
    // near 1, far 31: a distance is 1 + 30 × the fraction.
    const Case cases[] = {
        {1, {0.0f, 1.0f}, {1.0f, 31.0f}},
        {3, {0.0f, 1.0f}, {1.0f, 31.0f}}, // no table for 3: one cascade
        {2, {0.0f, 1.0f / 3.0f, 1.0f, 1.1f, 1.21f}, {1.0f, 11.0f, 31.0f, 34.1f, 37.51f}},
        {4, {0.0f, 0.0666667f, 0.2f, 0.4666667f, 1.0f}, {1.0f, 3.0f, 7.0f, 15.0f, 31.0f}},
    };
    for (const Case& c : cases)
    {
        float distances[5] = {-7, -7, -7, -7, -7};
        float fractions[5] = {-7, -7, -7, -7, -7};
        SplitShadowCascades(1.0f, 31.0f, c.count, distances, fractions);
        for (size_t i = 0; i < 5; ++i)
        {
            const float wantFraction = i < c.fractions.size() ? c.fractions[i] : -7.0f;
            const float wantDistance = i < c.distances.size() ? c.distances[i] : -7.0f;
            EXPECT_NEAR(fractions[i], wantFraction, 1e-5f) << c.count << " cascades, fraction " << i;
            EXPECT_NEAR(distances[i], wantDistance, 1e-4f) << c.count << " cascades, distance " << i;
        }
    }
}

TEST_F(ShadowCullingTest, CascadeCountIsTheQualityLevelsForADirectionalLightOnAPerspectiveCameraOnly)
{
    struct Case
    {
        const char* what;
        int renderer;
        int quality;
        int lightKind;
        bool orthographic;
        int expected;
    };
    const Case cases[] = {
        {"null device, 4", kGfxRendererNull, 4, kLightDirectional, false, 4},
        {"null device, 2", kGfxRendererNull, 2, kLightDirectional, false, 2},
        {"null device, 3 is not in the table", kGfxRendererNull, 3, kLightDirectional, false, 1},
        {"OpenGL ES 2.0", kGfxRendererOpenGLES20, 4, kLightDirectional, false, 1},
        {"OpenGL ES 3.0", kGfxRendererOpenGLES30, 4, kLightDirectional, false, 1},
        {"renderer 12", 12, 4, kLightDirectional, false, 1},
        {"desktop OpenGL ES 2.0 profile", kGfxRendererOpenGLES20Desktop, 4, kLightDirectional, false, 4},
        {"spot light", kGfxRendererNull, 4, kLightSpot, false, 1},
        {"point light", kGfxRendererNull, 4, kLightPoint, false, 1},
        {"orthographic camera", kGfxRendererNull, 4, kLightDirectional, true, 1},
    };
    for (const Case& c : cases)
    {
        QuillanTestDevice device(c.renderer);
        ScopedQuillanTestDevice scoped(device);
        UseQuality(2, 50.0f, 1, c.quality);
        m_Camera->SetOrthographic(c.orthographic);
        EXPECT_EQ(GetShadowCascadeCount(*m_Camera, c.lightKind), c.expected) << c.what;
    }
}

TEST_F(ShadowCullingTest, StableFitMovesTheShadowSphereAheadAndTheFadeEndsAtItsEdge)
{
    // 60 degrees: k = 0.4 × (1 − 1/3).
    const float k = 0.4f * (2.0f / 3.0f);
    EXPECT_NEAR(StableSphereOffsetFactor(*m_Camera), k, 1e-6f);
    struct Case
    {
        const char* what;
        int projection;
        float shadowDistance;
        bool sphere;
        Vector3f centre;
        float distance;
        float lightShadowData[4];
    };
    const float r = 50.0f;
    const float d = (1.0f - k) * r;
    const Case cases[] = {
        {"stable fit", 1, 50.0f, true, Vector3f(0.0f, 0.0f, k * r), d, {0.25f, 2.0f, 1.0f / (0.2f * r), -(d - 0.2f * r) / (0.2f * r)}},
        {"close fit", 0, 50.0f, false, Vector3f::zero(), r, {0.25f, 2.0f, 0.1f, -4.0f}},
        {"stable, beyond the far plane", 1, 500.0f, true, Vector3f(0.0f, 0.0f, k * 100.0f), (1.0f - k) * 100.0f,
         {0.25f, 1.0f, 0.05f, -((1.0f - k) * 100.0f - 20.0f) / 20.0f}},
        {"no shadow distance", 1, 0.0f, true, Vector3f::zero(), 0.0f, {0.25f, kInf, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        UseQuality(2, c.shadowDistance, c.projection, 1);
        Vector3f centre = Vector3f::zero();
        float distance = std::min(c.shadowDistance, 100.0f);
        EXPECT_EQ(ComputeStableShadowSphere(*m_Camera, centre, distance), c.sphere) << c.what;
        EXPECT_NEAR(Magnitude(centre - c.centre), 0.0f, 1e-4f) << c.what;
        EXPECT_NEAR(distance, c.distance, 1e-4f) << c.what;

        float data[4];
        float fade[4];
        EXPECT_EQ(ComputeShadowFadeParams(*m_Camera, 0.75f, data, fade), c.sphere ? 1u : 0u) << c.what;
        for (int i = 0; i < 4; ++i)
        {
            if (std::isinf(c.lightShadowData[i]))
                EXPECT_TRUE(std::isinf(data[i]) && data[i] > 0.0f) << c.what << " " << i;
            else
                EXPECT_NEAR(data[i], c.lightShadowData[i], 1e-4f) << c.what << " " << i;
        }
        EXPECT_NEAR(Magnitude(Vector3f(fade[0], fade[1], fade[2]) - c.centre), 0.0f, 1e-4f) << c.what;
        EXPECT_EQ(fade[3], c.sphere ? 1.0f : 0.0f) << c.what;
    }
}

TEST_F(ShadowCullingTest, CameraCullPreparesTheStateAndLightCullingUsesItsSphere)
{
    UseQuality(2, 50.0f, 1, 1);
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    Light& unshadowed = AddLight(kLightDirectional, Vector3f::zero());
    unshadowed.SetShadows(0);
    const ShadowCullState& state = Cull();

    EXPECT_EQ(state.camera, m_Camera);
    EXPECT_EQ(state.cullingInput, &m_Results->sceneCullParameters);
    EXPECT_FLOAT_EQ(state.shadowDistance, 50.0f);
    EXPECT_FLOAT_EQ(state.distanceRatio, 0.5f);
    EXPECT_NEAR(Magnitude(state.viewDirection - Vector3f(0.0f, 0.0f, 1.0f)), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(state.viewportWidth, 200.0f);
    // Near plane at the camera's near distance, far plane at the shadow distance, range planes at
    // the far plane.
    EXPECT_NEAR(state.frustumPlanes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0, 0, 1)), 0.0f, 1e-5f);
    EXPECT_NEAR(state.frustumPlanes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(0, 0, 50)), 0.0f, 1e-4f);
    EXPECT_NEAR(state.rangePlanes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(0, 0, 100)), 0.0f, 1e-4f);
    EXPECT_TRUE(state.useRangeSphere);
    EXPECT_TRUE(m_Results->lightCullCamera.useShadowSphere);
    EXPECT_EQ(m_Results->lightCullCamera.shadowSphereCentre, state.rangeSphereCentre);
    EXPECT_FLOAT_EQ(m_Results->lightCullCamera.shadowSphereRadius, state.rangeSphereRadius);

    // The shadowed light's record is its active light.
    const ActiveLights& active = m_Results->activeLights;
    ASSERT_EQ(active.size(), 2);
    ASSERT_EQ(m_Results->shadowedLights.size(), 1u);
    const ActiveLight& record = active.lights[static_cast<size_t>(m_Results->shadowedLights[0])];
    EXPECT_EQ(record.light, &sun);
    EXPECT_EQ(GetShadowedLight(record.shadowedLight), &record);
    for (const ActiveLight& other : active.lights)
    {
        if (other.light == &unshadowed)
        {
            EXPECT_EQ(other.shadowedLight, nullptr);
        }
    }

    UseQuality(2, 50.0f, 0, 1);
    const ShadowCullState& close = Cull();
    EXPECT_FALSE(close.useRangeSphere);
    EXPECT_FLOAT_EQ(close.rangeSphereRadius, 1e15f);
    EXPECT_FALSE(m_Results->lightCullCamera.useShadowSphere);
}

TEST_F(ShadowCullingTest, ReceiversAreInRangeByTheFarPlaneOrByTheSphere)
{
    struct Case
    {
        const char* what;
        int projection;
        AABB box;
        bool inRange;
    };
    // Stable sphere: centre (0, 0, 13.33), radius 36.67; close fit: far plane at 50.
    const Case cases[] = {
        {"close, near", 0, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), true},
        {"close, beyond 50", 0, AABB(Vector3f(0, 0, 52), Vector3f(1, 1, 1)), false},
        {"close, straddling 50", 0, AABB(Vector3f(0, 0, 50.5f), Vector3f(1, 1, 1)), true},
        {"close, far to the side", 0, AABB(Vector3f(300, 0, 10), Vector3f(1, 1, 1)), true},
        {"stable, centre inside", 1, AABB(Vector3f(0, 0, 45), Vector3f(1, 1, 1)), true},
        {"stable, box reaches in", 1, AABB(Vector3f(0, 0, 51), Vector3f(1, 1, 1.5f)), true},
        {"stable, beyond the sphere", 1, AABB(Vector3f(0, 0, 52), Vector3f(1, 1, 1)), false},
        {"stable, far to the side", 1, AABB(Vector3f(40, 0, 10), Vector3f(1, 1, 1)), false},
    };
    for (const Case& c : cases)
    {
        UseQuality(2, 50.0f, c.projection, 1);
        EXPECT_EQ(IsBoundsInShadowRange(Cull(), c.box), c.inRange) << c.what;
    }
}

TEST_F(ShadowCullingTest, CasterCullPlanesKeepTheLightFacingPlanesWithSilhouettesAndNeverMoreThanTen)
{
    const ShadowCullState& state = Cull();
    const bool skipNone[6] = {};
    Plane planes[12];

    // Sun straight down: the bottom plane faces it; the near, far and top planes turn away.
    const int downCount = BuildCasterCullPlanes(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, 1.0f,
                                                state.distanceRatio, kLightDirectional, Vector3f(0, -1, 0), skipNone, planes);
    ASSERT_GE(downCount, 1);
    EXPECT_EQ(planes[0].normal, state.frustumPlanes[kFrustumPlaneBottom].normal);
    // A caster high above the view still shadows it; one below the floor of the view does not; one
    // beyond the shadow distance is dropped by the silhouettes.
    EXPECT_TRUE(IntersectAABBPlaneBounds(AABB(Vector3f(0, 500, 20), Vector3f::one()), planes, downCount));
    EXPECT_FALSE(IntersectAABBPlaneBounds(AABB(Vector3f(0, -40, 20), Vector3f::one()), planes, downCount));
    EXPECT_FALSE(IntersectAABBPlaneBounds(AABB(Vector3f(0, 500, 70), Vector3f::one()), planes, downCount));

    // Over many lights and places: never more than ten, and ten is reached.
    std::mt19937 engine(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int reachedCap = 0;
    for (int trial = 0; trial < 2000; ++trial)
    {
        const int kind = trial % 2 == 0 ? kLightDirectional : kLightPoint;
        const Vector3f v = kind == kLightDirectional ? NormalizeSafe(Vector3f(unit(engine), unit(engine), unit(engine)))
                                                     : Vector3f(unit(engine) * 80.0f, unit(engine) * 80.0f, unit(engine) * 80.0f);
        const int count = BuildCasterCullPlanes(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, 1.0f,
                                                state.distanceRatio, kind, v, skipNone, planes);
        ASSERT_LE(count, 10);
        reachedCap += count == 10 ? 1 : 0;
    }
    EXPECT_GT(reachedCap, 0);
}

TEST_F(ShadowCullingTest, ALightOnAFrustumPlaneGivesNoSilhouetteThroughItAndBehindItMovesThePlaneToTheLight)
{
    const ShadowCullState& state = Cull();
    const Plane& left = state.frustumPlanes[kFrustumPlaneLeft];
    const bool skipNone[6] = {};
    // Beyond the shadow distance, so the far plane turns away from the light and its edges with the
    // side planes become silhouettes.
    const Vector3f onPlane(-(left.normal.z * 80.0f + left.distance) / left.normal.x, 0.0f, 80.0f);
    auto same = [](const Plane& a, const Plane& b) {
        return Magnitude(a.normal - b.normal) < 1e-4f && std::fabs(a.distance - b.distance) < 1e-3f;
    };
    for (float s : {-0.005f, 0.005f, 0.5f})
    {
        const Vector3f light = onPlane + left.normal * s;
        Plane planes[10];
        const int count = BuildCasterCullPlanes(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, 1.0f,
                                                state.distanceRatio, kLightPoint, light, skipNone, planes);
        // The left plane is copied first, moved through the light when the light is behind it.
        ASSERT_GE(count, 1);
        EXPECT_EQ(planes[0].normal, left.normal);
        EXPECT_NEAR(planes[0].GetDistanceToPoint(light), s < 0.0f ? 0.0f : s, 1e-5f) << s;
        // The far plane's silhouette with the right plane is there; with the left one only when the
        // light is clear of it.
        Plane farRight;
        Plane farLeft;
        ASSERT_TRUE(MakeSilhouettePlane(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, kFrustumPlaneFar,
                                        kFrustumPlaneRight, kFrustumPlaneTop, 1.0f, state.distanceRatio, kLightPoint,
                                        light, farRight));
        ASSERT_TRUE(MakeSilhouettePlane(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, kFrustumPlaneFar,
                                        kFrustumPlaneLeft, kFrustumPlaneBottom, 1.0f, state.distanceRatio, kLightPoint,
                                        light, farLeft));
        bool hasFarRight = false;
        bool hasFarLeft = false;
        for (int i = 0; i < count; ++i)
        {
            hasFarRight |= same(planes[i], farRight);
            hasFarLeft |= same(planes[i], farLeft);
        }
        EXPECT_TRUE(hasFarRight) << s;
        EXPECT_EQ(hasFarLeft, s == 0.5f) << s;
    }
}

TEST_F(ShadowCullingTest, CastersAreFilteredByFlagLayersLightmapsDistanceAndTheLightsReach)
{
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    sun.SetCullingMask(~(1u << 3));
    CasterRenderer& plain = AddCaster(Vector3f(0, 0, 10));
    CasterRenderer& above = AddCaster(Vector3f(0, 80, 20));
    CasterRenderer& noCast = AddCaster(Vector3f(0, 0, 12));
    noCast.SetCastShadows(false);
    CasterRenderer& lightmapped = AddCaster(Vector3f(0, 0, 14));
    lightmapped.SetLightmapIndex(0);
    CasterRenderer& lightLayer = AddCaster(Vector3f(0, 0, 16), 3);
    CasterRenderer& farLayer = AddCaster(Vector3f(0, 0, 40), 5);
    CasterRenderer& nearLayer = AddCaster(Vector3f(0, 0, 20), 5);
    CasterRenderer& beyond = AddCaster(Vector3f(0, 0, 70));
    float distances[32] = {};
    distances[5] = 30.0f;
    m_Camera->SetLayerCullDistances(distances);

    EXPECT_EQ(CastersOf(sun), (std::vector<const BaseRenderer*>{&plain, &above, &lightmapped, &nearLayer}));
    EXPECT_EQ(CastersOf(sun, true), (std::vector<const BaseRenderer*>{&plain, &above, &nearLayer}));
    m_Camera->SetLayerCullSpherical(true);
    farLayer.position = Vector3f(0, 0, 29);
    farLayer.SetTransformDirty();
    GetRendererScene()->SetDirtyAABB(farLayer.GetSceneHandle());
    EXPECT_EQ(CastersOf(sun), (std::vector<const BaseRenderer*>{&plain, &above, &lightmapped, &farLayer, &nearLayer}));
    (void)beyond;
    (void)lightLayer; // on a layer the light does not light

    // A point light takes the casters its range reaches.
    Light& lamp = AddLight(kLightPoint, Vector3f(0, 0, 10));
    lamp.SetRange(4.5f);
    EXPECT_EQ(CastersOf(lamp), (std::vector<const BaseRenderer*>{&plain, &lightmapped}));

    // A spot light down from above takes what its cone reaches; a box beside the cone whose world
    // box pokes in is still dropped by the test in its own space.
    Light& spot = AddLight(kLightSpot, Vector3f(0, 10, 10), kPointingDown);
    spot.SetRange(20.0f);
    spot.SetSpotAngle(30.0f);
    CasterRenderer& turned = AddCaster(Vector3f(3.4f, 0, 10));
    turned.localBox = AABB(Vector3f(0, 0, 0), Vector3f(1.2f, 0.05f, 0.05f));
    turned.rotation = AxisAngleToQuaternion(Vector3f(0, 0, 1), -kPi * 0.25f);
    turned.SetTransformDirty();
    GetRendererScene()->SetDirtyAABB(turned.GetSceneHandle());
    EXPECT_EQ(CastersOf(spot), (std::vector<const BaseRenderer*>{&plain}));
    turned.position = Vector3f(2.4f, 0, 10);
    turned.SetTransformDirty();
    GetRendererScene()->SetDirtyAABB(turned.GetSceneHandle());
    EXPECT_EQ(CastersOf(spot), (std::vector<const BaseRenderer*>{&plain, &turned})) << "moved into the cone";
}

TEST_F(ShadowCullingTest, AnOrthographicCameraKeepsTheCastersAboveTheSidesOfItsView)
{
    // Size 5, aspect 2: the view spans x -10..10 all the way to the shadow distance.
    m_Camera->SetOrthographic(true);
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    CasterRenderer& aboveTheLeftEdge = AddCaster(Vector3f(-9.0f, 10.0f, 45.0f));
    CasterRenderer& besideTheView = AddCaster(Vector3f(-12.0f, 10.0f, 45.0f));
    (void)besideTheView;
    EXPECT_EQ(CastersOf(sun), (std::vector<const BaseRenderer*>{&aboveTheLeftEdge}));
}

TEST_F(ShadowCullingTest, TheOcclusionQueryOfTheNullKitFallsBackToThePlanes)
{
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    CasterRenderer& plain = AddCaster(Vector3f(0, 0, 10));
    ShadowCullState state = Cull();
    // Pretend the camera was occlusion culled: the null kit cannot answer the caster query.
    state.owner = m_Results.get();
    CullingParameters params = *state.cullingInput;
    params.useOcclusionCulling = true;
    state.cullingInput = &params;
    CullLightShadowCasters(sun, state, false, m_Lists);
    ASSERT_EQ(m_Lists[kDynamicRenderers].size, 1);
    EXPECT_EQ(params.sources[kDynamicRenderers].nodes[m_Lists[kDynamicRenderers].indices[0]].renderer, &plain);
}

TEST_F(ShadowCullingTest, OnlyMaterialSlotsWithAShadowCasterPassAreGathered)
{
    Material* caster = NewMaterial("Shader \"Test/Caster\" { SubShader { Pass { Color (1, 0, 0, 1) } "
                                   "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (0, 1, 0, 1) } } }");
    Material* plainMaterial = NewMaterial("Shader \"Test/Plain\" { SubShader { Pass { Color (1, 0, 0, 1) } } }");
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    CasterRenderer& twoSlots = AddCaster(Vector3f(0, 0, 10));
    twoSlots.materials = {PPtr<Material>(plainMaterial), PPtr<Material>(caster)};
    CasterRenderer& none = AddCaster(Vector3f(0, 0, 12));
    none.materials = {PPtr<Material>(plainMaterial), PPtr<Material>()};
    // Above the view: it casts into it, but lies outside the camera's range planes.
    CasterRenderer& beyondRange = AddCaster(Vector3f(0, 80, 20));
    beyondRange.materials = {PPtr<Material>(caster)};

    const ShadowCullState& state = Cull();
    CullLightShadowCasters(sun, state, false, m_Lists);
    MinMaxAABB casterBounds;
    ShadowCasterEntries entries;
    ShadowCasterPasses passes;
    GatherShadowCasters(sun, state, m_Lists, casterBounds, entries, passes);

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].node->renderer, &twoSlots);
    EXPECT_EQ(entries[0].firstPass, 0);
    EXPECT_EQ(entries[0].endPass, 1);
    EXPECT_EQ(entries[0].cascadeMask, 1u);
    EXPECT_EQ(entries[1].node->renderer, &beyondRange);
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0].material, caster);
    EXPECT_EQ(passes[0].shader, caster->GetShader());
    EXPECT_EQ(passes[0].subMeshIndex, 11);
    EXPECT_EQ(passes[0].subShaderIndex, 0);
    // The caster bounds grow only by the casters inside the camera's range.
    EXPECT_EQ(casterBounds.m_Min, Vector3f(-0.5f, -0.5f, 9.5f));
    EXPECT_EQ(casterBounds.m_Max, Vector3f(0.5f, 0.5f, 10.5f));
}

// The gathered casters are drawn once per shadow-caster pass whose entry has the slice's bit,
// grouped by material and front to back within one; the sort records live on the stack for a few
// passes and in a heap block for many (the choice goes by their count), with the same draws.
TEST_F(ShadowCullingTest, CastersDrawOncePerPassGroupedByMaterialAndFrontToBack)
{
    Material* first = NewMaterial("Shader \"Test/CasterA\" { SubShader { "
                                  "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (0, 1, 0, 1) } } }");
    Material* second = NewMaterial("Shader \"Test/CasterB\" { SubShader { "
                                   "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (0, 0, 1, 1) } } }");
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    // 150 casters ahead of the camera, the nearest last, the first 30 with both materials: 180
    // passes, far more than the stack holds.
    constexpr int kCasters = 150;
    for (int i = kCasters - 1; i >= 0; --i)
    {
        CasterRenderer& caster = AddCaster(Vector3f(0.0f, 0.0f, 2.0f + 0.25f * static_cast<float>(i)));
        caster.materials = {PPtr<Material>(first)};
        if (i < 30)
            caster.materials.push_back(PPtr<Material>(second));
    }
    ShadowCullState& state = const_cast<ShadowCullState&>(Cull());
    CullLightShadowCasters(sun, state, false, m_Lists);
    MinMaxAABB casterBounds;
    ShadowCasterEntries entries;
    ShadowCasterPasses passes;
    GatherShadowCasters(sun, state, m_Lists, casterBounds, entries, passes);
    ASSERT_EQ(entries.size(), static_cast<size_t>(kCasters));
    ASSERT_EQ(passes.size(), 180u);

    std::vector<CasterRenderer::Draw> draws;
    CasterRenderer::s_Draws = &draws;
    const int countedBefore = m_Device.GetFrameStats().shadowCasters;
    DrawShadowCasters(0, entries, passes, state);
    EXPECT_EQ(m_Device.GetFrameStats().shadowCasters - countedBefore, 180);
    ASSERT_EQ(draws.size(), 180u);
    // One run per material (sub-mesh 10 is the first material's slot, 11 the second's), each
    // front to back.
    int runs = 1;
    for (size_t i = 1; i < draws.size(); ++i)
    {
        if (draws[i].subMesh != draws[i - 1].subMesh)
            ++runs;
        else
            EXPECT_LE(draws[i - 1].renderer->position.z, draws[i].renderer->position.z) << i;
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(), [](const auto& d) { return d.subMesh == 11; }), 30);

    // A few entries marked for slice 1: drawn from the stack records, the others left out.
    for (size_t e = 0; e < entries.size(); ++e)
        entries[e].cascadeMask = e % 50 == 0 ? 3u : 1u;
    draws.clear();
    DrawShadowCasters(1, entries, passes, state);
    CasterRenderer::s_Draws = nullptr;
    ASSERT_EQ(draws.size(), 3u);
    for (const auto& draw : draws)
        EXPECT_EQ(draw.subMesh, 10);
}

// A caster narrower than the map's texel along every axis is left out of the slice; one as wide
// as a texel, or long along a single axis (a rod's shadow is a line of texels), is drawn.
TEST_F(ShadowCullingTest, CastersNarrowerThanATexelOnEveryAxisAreLeftOut)
{
    Material* material = NewMaterial("Shader \"Test/CasterSmall\" { SubShader { "
                                     "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (0, 1, 0, 1) } } }");
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    struct Case
    {
        Vector3f halfSize;
        bool drawn;
    };
    const Case cases[] = {{Vector3f(0.06f, 0.05f, 0.05f), false},
                          {Vector3f(0.09f, 0.09f, 0.09f), false},
                          {Vector3f(0.1f, 0.1f, 0.1f), true},
                          {Vector3f(0.02f, 0.6f, 0.02f), true},
                          {Vector3f(0.5f, 0.5f, 0.5f), true}};
    std::vector<const CasterRenderer*> expected;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        CasterRenderer& caster = AddCaster(Vector3f(0.0f, 0.0f, 4.0f + static_cast<float>(i)));
        caster.localBox = AABB(Vector3f::zero(), cases[i].halfSize);
        caster.SetTransformDirty();
        GetRendererScene()->SetDirtyAABB(caster.GetSceneHandle());
        caster.materials = {PPtr<Material>(material)};
        if (cases[i].drawn)
            expected.push_back(&caster);
    }
    ShadowCullState& state = const_cast<ShadowCullState&>(Cull());
    CullLightShadowCasters(sun, state, false, m_Lists);
    MinMaxAABB casterBounds;
    ShadowCasterEntries entries;
    ShadowCasterPasses passes;
    GatherShadowCasters(sun, state, m_Lists, casterBounds, entries, passes);
    ASSERT_EQ(entries.size(), std::size(cases));

    std::vector<CasterRenderer::Draw> draws;
    CasterRenderer::s_Draws = &draws;
    DrawShadowCasters(0, entries, passes, state, 0.2f);
    std::vector<const CasterRenderer*> drawn;
    for (const auto& draw : draws)
        drawn.push_back(draw.renderer);
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
    // Without a texel size every caster is drawn.
    draws.clear();
    DrawShadowCasters(0, entries, passes, state);
    CasterRenderer::s_Draws = nullptr;
    EXPECT_EQ(draws.size(), std::size(cases));
}

TEST_F(ShadowCullingTest, CascadesFitTheirSlicesAndAreInvalidWithoutARangeOrAHull)
{
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), kPointingDown);
    const MinMaxAABB receivers(Vector3f(-30, -1, 0), Vector3f(30, 0, 60));
    const MinMaxAABB casters(Vector3f(-2, 0, 8), Vector3f(2, 4, 12));
    struct Case
    {
        const char* what;
        int projection;
        float shadowDistance;
        MinMaxAABB receivers;
        bool valid;
    };
    const Case cases[] = {
        {"close fit", 0, 50.0f, receivers, true},
        {"stable fit", 1, 50.0f, receivers, true},
        {"close fit, no shadow distance", 0, 0.0f, receivers, false},
        {"stable fit, no shadow distance", 1, 0.0f, receivers, false},
        {"close fit, receivers outside every slice", 0, 50.0f, MinMaxAABB(Vector3f(-30, -1, -60), Vector3f(30, 0, -40)), false},
    };
    for (const Case& c : cases)
    {
        UseQuality(2, c.shadowDistance, c.projection, 4);
        ShadowCullState state = Cull();
        state.cascadeCount = 4;
        SplitShadowCascades(state.nearClip, state.shadowDistance, 4, state.splitDistances, state.splitFractions);
        for (int i = 0; i < 4; ++i)
        {
            CascadeSlice slice;
            slice.valid = true;
            EXPECT_EQ(FitShadowCascade(i, state, sun, casters, c.receivers, 512, 512, slice), c.valid) << c.what << " " << i;
            EXPECT_EQ(slice.valid, c.valid) << c.what << " " << i;
            if (!c.valid)
            {
                EXPECT_EQ(std::memcmp(slice.worldToShadow.GetPtr(), Matrix4x4f::identity().GetPtr(), 64), 0) << c.what;
                EXPECT_EQ(std::memcmp(slice.viewMatrix.GetPtr(), Matrix4x4f::identity().GetPtr(), 64), 0) << c.what;
                continue;
            }
            // The casters map into the shadow map and its depth range, seen down the light.
            for (const Vector3f& p : {casters.m_Min, casters.m_Max})
            {
                const Vector3f uvz = slice.worldToShadow.MultiplyPoint3(p);
                EXPECT_GT(uvz.z, 0.0f) << c.what << " " << i;
                EXPECT_LT(uvz.z, 1.0f) << c.what << " " << i;
            }
            EXPECT_NEAR(Magnitude(slice.lightForward - Vector3f(0, -1, 0)), 0.0f, 1e-5f);
            EXPECT_GT(slice.lightPosition.y, casters.m_Max.y) << "the light stands above the casters";
            // The slice's own stretch of the view, whose points fall inside its map.
            const Vector3f inSlice(0.0f, -0.5f, 0.5f * (slice.splitNear + slice.splitFar));
            const Vector3f uv = slice.worldToShadow.MultiplyPoint3(inSlice);
            EXPECT_GE(uv.x, 0.0f) << c.what << " " << i;
            EXPECT_LE(uv.x, 1.0f) << c.what << " " << i;
            EXPECT_GE(uv.y, 0.0f) << c.what << " " << i;
            EXPECT_LE(uv.y, 1.0f) << c.what << " " << i;
            if (c.projection == 1)
            {
                EXPECT_GT(slice.sphereRadius, 0.0f);
            }
        }
    }
}

TEST_F(ShadowCullingTest, CastersLoseTheCascadesTheyCannotShadow)
{
    UseQuality(2, 50.0f, 1, 4);
    // A sun shining down and back toward the camera, so the slices' near planes face it.
    const Quaternionf towardCamera = AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi * 0.75f);
    Light& sun = AddLight(kLightDirectional, Vector3f::zero(), towardCamera);
    ShadowCullState state = Cull();
    state.cascadeCount = 4;
    SplitShadowCascades(state.nearClip, state.shadowDistance, 4, state.splitDistances, state.splitFractions);
    const MinMaxAABB receivers(Vector3f(-40, -1, 0), Vector3f(40, 0, 60));
    CascadeSlice slices[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(FitShadowCascade(i, state, sun, receivers, receivers, 512, 512, slices[i]));

    // Boxes: near the camera; far down the view; at the slice-1 near split, just in front of it;
    // far to the side.
    const float split1 = slices[1].splitNear;
    const AABB boxes[] = {
        AABB(Vector3f(0, 0, 2), Vector3f(0.2f, 0.2f, 0.2f)),
        AABB(Vector3f(0, 0, 40), Vector3f(0.2f, 0.2f, 0.2f)),
        AABB(Vector3f(0, 0, split1 - 0.3f), Vector3f(0.2f, 0.2f, 0.2f)),
        AABB(Vector3f(300, 0, 20), Vector3f(0.2f, 0.2f, 0.2f)),
    };
    ShadowCasterEntries entries;
    for (const AABB& box : boxes)
    {
        ShadowCasterEntry& entry = entries.emplace_back();
        entry.worldAABB = &box;
    }
    AssignCastersToCascades(entries, slices, 4, towardCamera, state);
    // Near the camera: cascade 0 only (nothing further down the view lies under it on the way to the
    // camera); far down the view: the far cascades; at the split, light travelling toward the
    // camera: slice 1 is behind it, so only slice 0.
    EXPECT_EQ(entries[0].cascadeMask & 1u, 1u);
    EXPECT_EQ(entries[0].cascadeMask & 0b1110u, 0u);
    EXPECT_EQ(entries[1].cascadeMask & 0b0011u, 0u);
    EXPECT_NE(entries[1].cascadeMask & 0b1000u, 0u);
    EXPECT_EQ(entries[2].cascadeMask & 0b0010u, 0u);
    EXPECT_EQ(entries[2].cascadeMask & 0b0001u, 1u);
    EXPECT_EQ(entries[3].cascadeMask, 0u) << "outside every slice's cylinder along the light";

    // Light going away from the camera: the same box at the split now throws its shadow onto
    // slice 1 and keeps it.
    const Quaternionf awayFromCamera = AxisAngleToQuaternion(Vector3f(1, 0, 0), kPi * 0.25f);
    sun.GetGameObjectPtr()->GetTransformPtr()->SetRotation(awayFromCamera);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(FitShadowCascade(i, state, sun, receivers, receivers, 512, 512, slices[i]));
    AssignCastersToCascades(entries, slices, 4, awayFromCamera, state);
    EXPECT_NE(entries[2].cascadeMask & 0b0010u, 0u);

    // One cascade: no plane test, only the cylinder through the first slice's sphere.
    AssignCastersToCascades(entries, slices, 1, awayFromCamera, state);
    EXPECT_EQ(entries[0].cascadeMask, 1u);
    EXPECT_EQ(entries[3].cascadeMask, 0u);
}
} // namespace
