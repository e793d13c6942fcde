// Light culling through a camera's cull: which lights become active and in which group, the main
// directional light, the fade band outside the view, screen rectangles and near-plane reach, the
// shadow range of auto-lightmapped lights, the occlusion kit's say, the per-object light lists
// and the shadowed lights.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/QualityTestSupport.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{

// A renderer with a pose and local box set by the test, placed straight into the renderer scene.
class PosedRenderer : public BaseRenderer
{
public:
    explicit PosedRenderer(RendererKind kind) : BaseRenderer(kind) {}
    void Render(int, const VertexChannelBindings&) override {}
    // Rebuilds the matrix and both boxes from the public fields. The half extent of the world box
    // is 0.5 * scale, so scale 4 gives an extent of 2. The scale must not be 0, as its inverse is
    // stored as well.
    void UpdateTransformInfo() override
    {
        Matrix4x4f world;
        world.SetTRS(position, Quaternionf::identity(), Vector3f(scale, scale, scale));
        m_TransformInfo.worldMatrix = world;
        m_TransformInfo.localAABB = localBox;
        TransformAABB(localBox, world, m_TransformInfo.worldAABB);
        m_TransformInfo.invScale = 1.0f / scale;
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    SceneHandle GetSceneHandle() const override { return handle; }
    void SetSceneHandle(SceneHandle h) override { handle = h; }

    // Written by the scene through SetSceneHandle and needed again when a test takes the renderer
    // out of the scene.
    SceneHandle handle = kInvalidSceneHandle;
    Vector3f position;
    float scale = 1.0f;
    AABB localBox{Vector3f::zero(), Vector3f(0.5f, 0.5f, 0.5f)};
    int layer = 0;
};

// A kit that sees light boxes starting right of a given x and whose local-light query drops the
// lights whose sphere lies above a given y.
class LightOcclusionKit : public OcclusionKit
{
public:
    OcclusionData* LoadOcclusionData(const uint8_t*, size_t) override { return nullptr; }
    int GetOcclusionDataStatus(const OcclusionData*) const override { return 0; }
    const uint8_t* GetOcclusionDataBytes(const OcclusionData*) const override { return nullptr; }
    size_t GetOcclusionDataSize(const OcclusionData*) const override { return 0; }
    void ReleaseOcclusionData(OcclusionData*) override {}
    int GetObjectCount(const OcclusionData*) const override { return 0; }
    int GetObjectUserIndex(const OcclusionData*, int) const override { return 0; }
    int GetClusterCount(const OcclusionData*) const override { return 0; }
    // The handles only have to be non-null: they point at a plain int, nothing may be read through
    // them as a query or buffer, and releasing them does nothing.
    OcclusionQuery* CreateQuery() override { return reinterpret_cast<OcclusionQuery*>(&m_Word); }
    void ReleaseQuery(OcclusionQuery*) override {}
    OcclusionBuffer* CreateBuffer() override { return reinterpret_cast<OcclusionBuffer*>(&m_Word); }
    void ReleaseBuffer(OcclusionBuffer*) override {}
    int QueryPortalVisibility(OcclusionQuery*, const OcclusionData*, uint32_t, OcclusionVisibility& visibility,
                              const OcclusionCamera&) override
    {
        // No object is reported visible; the tests steer the kit through the return value alone,
        // where kOcclusionQueryFailed plays a query that did not work.
        visibility.objects->count = 0;
        return answer;
    }
    bool IsBoxVisible(const OcclusionBuffer*, const OcclusionBox& box) const override { return box.min[0] > visibleRightOf; }
    int QueryShadowCasters(OcclusionQuery*, const OcclusionData*, const OcclusionVisibility&, OcclusionShadowCasterQuery&) override
    {
        return kOcclusionQueryFailed;
    }
    // Compacts the index list in place and returns the new count. Each index is written to the
    // next free slot, and the slot is kept only if the light's y, the second of its four floats,
    // is not above the limit. With y values 0, 5, 0 and limit 1, the indices 0, 1, 2 become 0, 2
    // and the result is 2. The write position never passes the read position, so no unread index
    // is lost.
    int QueryLocalLights(OcclusionQuery*, const OcclusionData*, const OcclusionVisibility&, const float* spheres, int,
                         int* lightIndices, int lightCount) override
    {
        ++localQueries;
        int kept = 0;
        for (int i = 0; i < lightCount; ++i)
        {
            lightIndices[kept] = lightIndices[i];
            kept += spheres[lightIndices[i] * 4 + 1] <= droppedAboveY ? 1 : 0;
        }
        return kept;
    }

    // The defaults let everything through: queries succeed, any ordinary box starts right of -1e30
    // and no ordinary light lies above 1e30. A test narrows only the limit it is about.
    int answer = kOcclusionQueryOK;
    float visibleRightOf = -1e30f;
    float droppedAboveY = 1e30f;
    // Tells a light hidden by the local-light query apart from one for which the query never ran.
    int localQueries = 0;

private:
    int m_Word = 0;
};

// The data source is a plain function pointer and cannot carry a fixture with it, so the data
// lives at file scope. A test that uses it must reset it first, since it outlasts the fixture.
RendererSceneOcclusionData s_OcclusionData;
const RendererSceneOcclusionData* GetLightTestOcclusionData() { return &s_OcclusionData; }

// SetUp builds the services and one camera, the Add helpers fill the scene, and Cull runs the
// camera's culling into m_Results, which the other helpers read. Game objects stay until TearDown,
// so a test that loops over cases deactivates its lights itself; otherwise they would count in the
// next case.
class LightCullingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        // The suite setup runs again when the tests are repeated within one process, while the
        // class registrations from the first run are still there.
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        RegisterMissingTestClasses({std::pair{Light::kClassID, &Light::RegisterClass},
                                    std::pair{QualitySettings::kClassID, &QualitySettings::RegisterClass},
                                    std::pair{LightmapSettings::kClassID, &LightmapSettings::RegisterClass}});
    }
    void SetUp() override
    {
        // Taken before anything is created, so that the comparison at the end of TearDown covers
        // the managers and settings as well as the test's own objects.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        Light::InitializeClass();
        InitializeMessageHandlers();
        // The 2:1 window gives the camera its aspect of 2, on which the expected widths of the
        // screen rectangles depend.
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
        CreateRendererScene();
        CreateLODGroupManager();
        CreateLightManager();
        // Shadows are off but the distance of 15 still applies: it decides inShadowRange, and with
        // it whether auto-lightmapped lights stay visible.
        UseQuality(0, 15.0f);
        m_Camera = &NewCamera();
    }
    void TearDown() override
    {
        // The scene goes first, while the kit is still installed, because it hands its query back
        // to that kit. Only then are the data source and the kit taken away.
        DestroyRendererScene();
        SetRendererSceneOcclusionDataSource(nullptr);
        SetOcclusionKit(nullptr);
        DestroyLODGroupManager();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        // The context lets go of the settings before the object is destroyed, so it never holds a
        // pointer to a dead object.
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        if (m_Quality != 0)
            Object::DestroyByInstanceID(m_Quality);
        // Mode -1 takes the lightmap settings out of the context and destroys them without making
        // new ones.
        UseLightmaps(-1, false);
        DestroyLightManager();
        DestroyRenderManager();
        Light::CleanupClass();
        UnregisterRenderingServices();
        GameObject::CleanupClass();
        // Comes last, when the game objects, both settings objects and the managers are gone; a
        // count above the start means that something was left behind.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // One quality level with the given shadows setting and distance.
    void UseQuality(int shadows, float shadowDistance)
    {
        QualitySetting level{};
        level.shadows = shadows;
        level.shadowDistance = shadowDistance;
        // m_Quality is the instance id under which TearDown finds the settings object again; 0
        // means that there is none to destroy.
        InstallTestQualityLevel(m_Quality, level);
    }

    // Lightmap settings of the mode (-1: none), with light probes of one cell or none.
    void UseLightmaps(int mode, bool probeCells)
    {
        // Can be called repeatedly: the old settings leave the context and are destroyed before
        // the new ones are made, so at most one object exists at a time and m_Lightmaps names it.
        SetManagerInContext(ManagerContext::kLightmapSettings, nullptr);
        if (m_Lightmaps != 0)
            Object::DestroyByInstanceID(m_Lightmaps);
        m_Lightmaps = 0;
        if (mode < 0)
            return;
        Object* object = Object::Produce(LightmapSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Lightmaps = object->GetInstanceID();
        auto* settings = static_cast<LightmapSettings*>(object);
        settings->SetLightmapsMode(mode);
        // Starts from empty probes, so cells from an earlier call do not carry over into a case
        // that wants none.
        m_Probes = LightProbes();
        if (probeCells)
        {
            // The smallest set with a cell: four corners of one tetrahedron, with one block of
            // coefficients per probe. The coefficients are all 0 because the tests look at which
            // lights are listed, not at the lighting that the probes give.
            dynamic_array<Vector3f> positions;
            for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)})
                positions.push_back(p);
            dynamic_array<float> coefficients;
            coefficients.resize_initialized(4 * kLightProbeCoefficientCount, 0.0f);
            dynamic_array<Tetrahedron> cells;
            Tetrahedron& cell = cells.emplace_back();
            for (int k = 0; k < 4; ++k)
                cell.indices[k] = k;
            m_Probes.SetData(std::move(positions), std::move(coefficients), std::move(cells), dynamic_array<Vector3f>());
        }
        // The settings get the address of the fixture's member, so m_Probes must not go away
        // before they do.
        settings->SetLightProbes(&m_Probes);
        SetManagerInContext(ManagerContext::kLightmapSettings, settings);
    }

    // A camera at the origin looking along +z: near 1, far 100, 60 degrees, aspect 2.
    Camera& NewCamera()
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        // Component 0 is the transform that the game object comes with; the requested component
        // follows it.
        Camera& camera = *static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        camera.SetNear(1.0f);
        camera.SetFar(100.0f);
        return camera;
    }

    // A light of the type at the position, its forward axis turned by rotation (from +z).
    Light& AddLight(LightType type, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        // Intensity, range and spot angle keep the component's defaults unless a test sets them.
        // The numbers expected for spot lights rest on a full angle of 30 degrees, that is 15
        // degrees to either side of the axis.
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
        m_GameObjects.push_back(gameObject);
        Transform* transform = gameObject->GetTransformPtr();
        transform->SetPosition(position);
        transform->SetRotation(rotation);
        Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
        light.SetType(type);
        return light;
    }

    PosedRenderer& AddRenderer(const Vector3f& position, float scale = 1.0f, RendererKind kind = kRendererMesh, int layer = 0)
    {
        // The scene keeps the address of the renderer, so each one is allocated on its own; stored
        // by value, they would move when the vector grows. The pose is set before the scene gets
        // to see the renderer.
        m_Renderers.push_back(std::make_unique<PosedRenderer>(kind));
        PosedRenderer& renderer = *m_Renderers.back();
        renderer.position = position;
        renderer.scale = scale;
        renderer.layer = layer;
        GetRendererScene()->AddRenderer(&renderer);
        return renderer;
    }

    // Returns a reference into m_Results, not a copy. The next call overwrites it, so results of
    // an earlier cull have to be checked before culling again.
    const ActiveLights& Cull()
    {
        m_Camera->Cull(m_Results);
        EXPECT_TRUE(m_Results.isValid);
        return m_Results.activeLights;
    }

    // The lights of the records, in order.
    static std::vector<Light*> LightsOf(const ActiveLights& active)
    {
        std::vector<Light*> out;
        for (const ActiveLight& record : active.lights)
            out.push_back(record.light);
        return out;
    }

    // The active-light indices of visible renderer i's list.
    std::vector<int32_t> LightIndicesOf(const BaseRenderer& renderer) const
    {
        // The lists lie one after the other in a single array, and node i owns the range from
        // offset i up to offset i + 1. Offsets 0, 2, 3 give node 0 two lights and node 1 one. This
        // is why there is one more offset than there are nodes.
        for (size_t i = 0; i < m_Results.nodes.size(); ++i)
        {
            if (m_Results.nodes[i].renderer == &renderer)
                return std::vector<int32_t>(m_Results.objectLightIndices.begin() + m_Results.objectLightOffsets[i],
                                            m_Results.objectLightIndices.begin() + m_Results.objectLightOffsets[i + 1]);
        }
        // Without the failure, a renderer that was culled by mistake would pass wherever an empty
        // list is expected.
        ADD_FAILURE() << "the renderer is not visible";
        return {};
    }

    // Outlives the renderer scene, which gives its query back to the kit that made it.
    LightOcclusionKit m_Kit;
    // Its address serves as the opaque occlusion data, which only has to be non-null.
    int m_DataWord = 0;
    std::vector<GameObject*> m_GameObjects;
    std::vector<std::unique_ptr<PosedRenderer>> m_Renderers;
    int m_Quality = 0;
    int m_Lightmaps = 0;
    LightProbes m_Probes;
    int m_ObjectCountAtStart = 0;
    Camera* m_Camera = nullptr;
    CullResults m_Results;
};

// Turns +z to -z.
const Quaternionf kFacingBack = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), kPi);
// Turns +z to +x.
const Quaternionf kFacingRight = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), kPi * 0.5f);

TEST_F(LightCullingTest, OnlyLightsThatCanLightTheCameraBecomeActive)
{
    struct Case
    {
        const char* what;
        // A lambda without captures converts to this plain function pointer, so a row can carry
        // its own change to the light.
        void (*change)(Light&);
        bool active;
    };
    // The rows pin both sides of a limit: intensity 0.01 still counts and 0.009 does not. A
    // baked-only light is left out only once it has actually been lightmapped; until then it has
    // to light the scene itself.
    const Case cases[] = {
        {"a plain light", [](Light&) {}, true},
        {"intensity 0.01", [](Light& l) { l.SetIntensity(0.01f); }, true},
        {"intensity 0.009", [](Light& l) { l.SetIntensity(0.009f); }, false},
        {"an area light", [](Light& l) { l.SetType(kLightArea); }, false},
        {"baked only", [](Light& l) { l.SetActuallyLightmapped(true); l.SetLightmappingMode(kLightmappingBakedOnly); }, false},
        {"baked only but not baked yet", [](Light& l) { l.SetLightmappingMode(kLightmappingBakedOnly); }, true},
        {"a layer the camera does not draw", [](Light& l) { l.SetCullingMask(0); }, false},
        {"a point light of range 0", [](Light& l) { l.SetType(kLightPoint); l.SetRange(0.0f); }, false},
    };
    for (const Case& c : cases)
    {
        Light& light = AddLight(kLightDirectional, Vector3f::zero());
        c.change(light);
        const ActiveLights& active = Cull();
        EXPECT_EQ(active.size(), c.active ? 1 : 0) << c.what;
        // Takes the light out of the following cases, whose expected size counts only their own
        // light.
        light.GetGameObjectPtr()->Deactivate();
    }
}

TEST_F(LightCullingTest, NoLightsGiveEmptyResults)
{
    // Stale values from an imagined earlier cull; a cull that returned early without clearing them
    // would fail the checks below.
    m_Results.activeLights.hasMainLight = true;
    m_Results.activeLights.numDirLights = 4;
    PosedRenderer& renderer = AddRenderer(Vector3f(0.0f, 0.0f, 10.0f));
    const ActiveLights& active = Cull();
    EXPECT_EQ(active.size(), 0);
    EXPECT_FALSE(active.hasMainLight);
    EXPECT_EQ(active.numDirLights + active.numOnscreenSpot + active.numOnscreenPoint + active.numOffscreenSpot + active.numOffscreenPoint, 0);
    EXPECT_TRUE(LightIndicesOf(renderer).empty());
    // One visible renderer still needs two offsets, the start and the end of its empty list.
    EXPECT_EQ(m_Results.objectLightOffsets.size(), 2u);
}

// The score is the intensity, times sixteen with shadows, and 0 for a light marked not important.
// So 0.5 with shadows scores 8 and beats 4.0 without. A light has to score above 0 to become the
// main one, and an equal score does not displace an earlier light.
TEST_F(LightCullingTest, TheMainDirectionalLightIsTheMostImportantOne)
{
    struct Setup
    {
        float intensity;
        int renderMode;
        int shadows;
    };
    struct Case
    {
        const char* what;
        std::vector<Setup> lights;
        int main; // -1: none
        // Indices into lights, in the order expected in the active array. The main light comes
        // first even if it was added later.
        std::vector<int> order;
    };
    const Case cases[] = {
        {"equal scores: the first added", {{0.5f, 0, 0}, {0.5f, 0, 0}}, 0, {0, 1}},
        {"the brighter", {{0.5f, 0, 0}, {0.8f, 0, 0}, {0.2f, 0, 0}}, 1, {1, 0, 2}},
        {"shadows count sixteen times", {{4.0f, 0, 0}, {0.5f, 0, 1}}, 1, {1, 0}},
        {"never the not-important one", {{0.2f, 0, 0}, {8.0f, kLightRenderModeNotImportant, 0}}, 0, {0, 1}},
        {"all score 0: none, list order kept", {{1.0f, 2, 0}, {2.0f, 2, 0}}, -1, {0, 1}},
    };
    for (const Case& c : cases)
    {
        std::vector<Light*> lights;
        for (const Setup& s : c.lights)
        {
            Light& light = AddLight(kLightDirectional, Vector3f::zero());
            light.SetIntensity(s.intensity);
            light.SetRenderMode(static_cast<LightRenderMode>(s.renderMode));
            light.SetShadows(s.shadows);
            lights.push_back(&light);
        }
        const ActiveLights& active = Cull();
        EXPECT_EQ(active.hasMainLight, c.main >= 0) << c.what;
        EXPECT_EQ(active.numDirLights, static_cast<int>(c.lights.size())) << c.what;
        std::vector<Light*> expected;
        for (int index : c.order)
            expected.push_back(lights[static_cast<size_t>(index)]);
        EXPECT_EQ(LightsOf(active), expected) << c.what;
        for (const ActiveLight& record : active.lights)
        {
            // A directional light reaches everywhere, so whichever one is main, each record has
            // the full-screen rectangle, infinite bounds and no fading.
            EXPECT_TRUE(record.visible && record.inShadowRange && !record.isOffscreen) << c.what;
            EXPECT_EQ(record.fade, 1.0f);
            EXPECT_EQ(std::vector<float>(record.screenRect, record.screenRect + 4), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
            EXPECT_TRUE(std::isinf(record.bounds.m_Extent.x));
        }
        for (Light* light : lights)
            light->GetGameObjectPtr()->Deactivate();
    }
}

TEST_F(LightCullingTest, APointLightJustOutsideTheViewFadesAndFurtherOutIsDropped)
{
    // The far plane lies at z 100; a point light of range 1 beyond it.
    struct Case
    {
        float z;
        int onscreen, offscreen;
        float fade;
    };
    // The fade is 1 minus the gap between sphere and view, measured in ranges. At z 101.5 the
    // sphere begins at 100.5, half a range beyond the far plane, which gives 0.5; at 101.75 it
    // gives 0.25. At 102 the gap is a whole range and the light is dropped. At 100.5 the sphere
    // still reaches in to 99.5.
    const Case cases[] = {
        {100.5f, 1, 0, 1.0f},
        {101.5f, 0, 1, 0.5f},
        {101.75f, 0, 1, 0.25f},
        {102.0f, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        Light& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, c.z));
        light.SetRange(1.0f);
        const ActiveLights& active = Cull();
        EXPECT_EQ(active.numOnscreenPoint, c.onscreen) << c.z;
        EXPECT_EQ(active.numOffscreenPoint, c.offscreen) << c.z;
        // Has to stop the test on a mismatch, because the checks below read the first record.
        ASSERT_EQ(active.size(), c.onscreen + c.offscreen) << c.z;
        if (c.offscreen == 1)
        {
            const ActiveLight& record = active.lights[0];
            EXPECT_NEAR(record.fade, c.fade, 1e-5f) << c.z;
            EXPECT_TRUE(record.isOffscreen);
            EXPECT_FALSE(record.visible);
            // Element 2 is the width; 0 means that no rectangle was formed.
            EXPECT_EQ(record.screenRect[2], 0.0f);
            EXPECT_EQ(record.bounds.m_Center.z, c.z) << "offscreen lights keep their bounds for the object lists";
        }
        if (c.onscreen == 1)
        {
            EXPECT_TRUE(active.lights[0].intersectsFar) << c.z;
        }
        light.GetGameObjectPtr()->Deactivate();
    }
}

TEST_F(LightCullingTest, ScreenRectanglesAndNearPlaneReach)
{
    // In front: the cube's near face z 9 spans y +-1 / (9 tan 30) and x half of that (aspect 2).
    Light& ahead = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    ahead.SetRange(1.0f);
    // Around the camera: the whole view.
    Light& around = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 0.5f));
    around.SetRange(3.0f);
    const ActiveLights& active = Cull();
    ASSERT_EQ(active.numOnscreenPoint, 2);

    const ActiveLight& a = active.lights[0];
    EXPECT_EQ(a.light, &ahead);
    // About 0.1925, half the height in a clip space that runs from -1 to 1. The rectangle is
    // measured from 0 to 1, so this is also its full height, and half of it, 0.0962, its width.
    // Centred on 0.5, it starts at x 0.4519 and y 0.4038.
    const float halfHeight = 1.0f / (9.0f * std::tan(kPi / 6.0f));
    EXPECT_NEAR(a.screenRect[3], halfHeight, 1e-4f);
    EXPECT_NEAR(a.screenRect[2], halfHeight * 0.5f, 1e-4f);
    EXPECT_NEAR(a.screenRect[0], 0.5f - halfHeight * 0.25f, 1e-4f);
    EXPECT_NEAR(a.screenRect[1], 0.5f - halfHeight * 0.5f, 1e-4f);
    EXPECT_FALSE(a.intersectsNear);
    EXPECT_FALSE(a.intersectsFar);
    EXPECT_EQ(a.bounds.m_Extent.x, 1.0f);

    const ActiveLight& b = active.lights[1];
    EXPECT_EQ(b.light, &around);
    EXPECT_TRUE(b.visible);
    EXPECT_FALSE(b.isOffscreen);
    // The light's box runs from z -2.5 to 3.5 and so crosses the near plane at 1. A projection of
    // its corners would mean nothing there, and the rectangle is the whole view.
    EXPECT_TRUE(b.intersectsNear);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(b.screenRect[i], i < 2 ? 0.0f : 1.0f, 1e-5f) << i;
}

// A spot light is tested first by the sphere around its apex, of radius range / cos 15 degrees,
// and then by the depth of its pyramid. The sphere of the one behind has radius 5.18 and reaches z
// 4.68, inside the view, but its pyramid spans only -5.5 to -0.5. The one beyond reaches back to
// 96.86, while its pyramid starts at 101.
TEST_F(LightCullingTest, SpotLights)
{
    // Its sphere reaches the view, its pyramid lies wholly behind the near plane.
    Light& behind = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, -0.5f), kFacingBack);
    behind.SetRange(5.0f);
    // Looking down the view: the apex is nearest.
    Light& ahead = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 20.0f));
    ahead.SetRange(10.0f);
    // Looking back at the camera: it reaches the near plane.
    Light& facing = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 5.0f), kFacingBack);
    facing.SetRange(10.0f);
    // Beyond the far plane, pointing away; its sphere still reaches in, its depth does not.
    Light& beyond = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 101.0f));
    beyond.SetRange(4.0f);
    const ActiveLights& active = Cull();

    EXPECT_EQ(active.numOnscreenSpot, 3);
    EXPECT_EQ(active.numOffscreenSpot, 1);
    ASSERT_EQ(active.size(), 4);
    // The light behind was added first but comes last, because the offscreen spots follow the
    // on-screen ones. The others keep the order in which they were added.
    EXPECT_EQ(LightsOf(active), (std::vector<Light*>{&ahead, &facing, &beyond, &behind}));

    const ActiveLight& a = active.lights[0];
    EXPECT_TRUE(a.visible);
    EXPECT_FALSE(a.intersectsNear);
    EXPECT_FALSE(a.intersectsFar);
    // Half the width of the pyramid's base, 2.68 at range 10. The box encloses the pyramid from
    // the apex at z 20 to the base at 30, hence centre 25 and half depth 5.
    const float half = 10.0f * std::tan(kPi / 12.0f);
    EXPECT_NEAR(a.bounds.m_Center.z, 25.0f, 1e-4f);
    EXPECT_NEAR(a.bounds.m_Extent.x, half, 1e-4f);
    EXPECT_NEAR(a.bounds.m_Extent.z, 5.0f, 1e-4f);

    // The light at z 5 shines back over a range of 10, to z -5, and so passes the near plane at 1.
    EXPECT_TRUE(active.lights[1].intersectsNear);
    EXPECT_TRUE(active.lights[1].visible);

    const ActiveLight& c = active.lights[2];
    // It stays in the on-screen group, since its sphere passed the planes, but without a
    // rectangle. Group and visibility are separate answers, and code that draws lights has to look
    // at visible too.
    EXPECT_FALSE(c.visible) << "nothing of it lies before the far plane";
    EXPECT_EQ(c.screenRect[2], 0.0f);
    EXPECT_FALSE(c.isOffscreen);

    const ActiveLight& d = active.lights[3];
    EXPECT_TRUE(d.isOffscreen);
    // No fade band applies here: the sphere is inside the view and only the pyramid misses it, so
    // the light keeps its full strength for the object lists.
    EXPECT_EQ(d.fade, 1.0f);
    EXPECT_FALSE(d.visible);
}

TEST_F(LightCullingTest, AutoLightmappedLightsBeyondTheShadowDistanceAreLeftToTheLightmaps)
{
    UseQuality(0, 15.0f);
    struct Case
    {
        float z;
        bool actuallyLightmapped;
        LightmappingMode mode;
        bool inShadowRange, visible;
    };
    // Only the first row hides the light: it takes an actual lightmap, the auto mode and a place
    // beyond the shadow distance all together. At z 50 with range 2 the light begins at 48, beyond
    // 15; at z 10 it begins at 8.
    const Case cases[] = {
        {50.0f, true, kLightmappingAuto, false, false},
        {10.0f, true, kLightmappingAuto, true, true},
        {50.0f, false, kLightmappingAuto, false, true},
        {50.0f, true, kLightmappingRealtimeOnly, false, true},
    };
    for (const Case& c : cases)
    {
        Light& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, c.z));
        light.SetRange(2.0f);
        light.SetActuallyLightmapped(c.actuallyLightmapped);
        light.SetLightmappingMode(c.mode);
        const ActiveLights& active = Cull();
        // Even the hidden light is counted in its group; what it loses is visibility and its
        // rectangle.
        ASSERT_EQ(active.numOnscreenPoint, 1) << c.z;
        const ActiveLight& record = active.lights[0];
        // The mode is recorded only for a light that really is in the lightmaps; otherwise the
        // kind is 0, whatever mode was set.
        EXPECT_EQ(record.lightmappingKind, c.actuallyLightmapped ? c.mode : 0) << c.z;
        EXPECT_EQ(record.inShadowRange, c.inShadowRange) << c.z;
        EXPECT_EQ(record.visible, c.visible) << c.z << " " << c.actuallyLightmapped << " " << c.mode;
        EXPECT_EQ(record.screenRect[3] > 0.0f, c.visible) << c.z;
        light.GetGameObjectPtr()->Deactivate();
    }
}

TEST_F(LightCullingTest, TheShadowRangeOfLocalLights)
{
    // A point light ahead, and a spot light beside it pointing along +x (its sphere, centred on
    // the apex, reaches 5.18 back towards -x; its pyramid only forward).
    Light& point = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    point.SetRange(2.0f);
    Light& spot = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 30.0f), kFacingRight);
    spot.SetRange(5.0f);
    // This cull only fills in the camera and scene parameters. The cases then change a copy of the
    // camera and call CullLights directly, which allows shadow spheres that the quality settings
    // of this test would not produce.
    Cull();
    struct Case
    {
        const char* what;
        float shadowDistance;
        bool sphere;
        Vector3f centre;
        float radius;
        bool pointInRange, spotInRange;
    };
    // With a range of 5 the spot's pyramid covers x 0 to 5 and z 28.66 to 31.34. It therefore
    // begins beyond a distance of 20. A shadow sphere of radius 2 at x -6 ends at -4, inside the
    // spot's own sphere but short of the pyramid; at x 6 it begins at 4 and meets the pyramid.
    const Case cases[] = {
        {"within the distance", 40.0f, false, Vector3f::zero(), 0.0f, true, true},
        {"the spot begins beyond it", 20.0f, false, Vector3f::zero(), 0.0f, true, false},
        {"a distance short of the near plane", 0.5f, false, Vector3f::zero(), 0.0f, false, false},
        {"the sphere holds the point light", 40.0f, true, Vector3f(0.0f, 0.0f, 10.0f), 3.0f, true, false},
        {"the spot's sphere reaches it, its pyramid does not", 40.0f, true, Vector3f(-6.0f, 0.0f, 30.0f), 2.0f, false, false},
        {"the spot's pyramid reaches it", 40.0f, true, Vector3f(6.0f, 0.0f, 30.0f), 2.0f, false, true},
    };
    for (const Case& c : cases)
    {
        LightCullCamera camera = m_Results.lightCullCamera;
        camera.shadowDistance = c.shadowDistance;
        camera.useShadowSphere = c.sphere;
        camera.shadowSphereCentre = c.centre;
        camera.shadowSphereRadius = c.radius;
        // Radius and squared radius are separate fields, so a change to one has to be made to
        // both.
        camera.shadowSphereRadiusSq = c.radius * c.radius;
        ActiveLights active;
        CullLights(m_Results.sceneCullParameters, camera, active);
        // The spot comes first although it was added second, since on-screen spots precede
        // on-screen points. The indices of the two checks below depend on this.
        ASSERT_EQ(LightsOf(active), (std::vector<Light*>{&spot, &point})) << c.what;
        EXPECT_EQ(active.lights[1].inShadowRange, c.pointInRange) << c.what;
        EXPECT_EQ(active.lights[0].inShadowRange, c.spotInRange) << c.what;
    }
}

TEST_F(LightCullingTest, TheGroupsComeInTheirOrder)
{
    // Added in this order; the array holds the groups main, directional, on-screen spot, on-screen
    // point, offscreen spot (fade band first, then those whose rectangle was not formed),
    // offscreen point.
    Light& dimSun = AddLight(kLightDirectional, Vector3f::zero());
    dimSun.SetIntensity(0.2f);
    Light& point1 = AddLight(kLightPoint, Vector3f(1.0f, 0.0f, 10.0f));
    Light& spotBehind = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, -0.5f), kFacingBack);
    spotBehind.SetRange(5.0f);
    Light& spot1 = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 20.0f));
    Light& sun = AddLight(kLightDirectional, Vector3f::zero());
    Light& pointFade = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 101.5f));
    pointFade.SetRange(1.0f);
    // The spot's sphere (range times sec 15 degrees) ends 0.5 short of reaching the far plane.
    Light& spotFade = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, 100.0f + 1.0f / std::cos(kPi / 12.0f) * 1.5f));
    spotFade.SetRange(1.0f);
    Light& point2 = AddLight(kLightPoint, Vector3f(-1.0f, 0.0f, 10.0f));
    const ActiveLights& active = Cull();

    EXPECT_EQ(LightsOf(active),
              (std::vector<Light*>{&sun, &dimSun, &spot1, &point1, &point2, &spotFade, &spotBehind, &pointFade}));
    EXPECT_TRUE(active.hasMainLight);
    EXPECT_EQ(active.numDirLights, 2);
    EXPECT_EQ(active.numOnscreenSpot, 1);
    EXPECT_EQ(active.numOnscreenPoint, 2);
    EXPECT_EQ(active.numOffscreenSpot, 2);
    EXPECT_EQ(active.numOffscreenPoint, 1);
    // The sphere's radius is 1.035 and its centre lies 1.5 radii beyond the far plane, so the gap
    // is half a radius. This light was added after spotBehind but goes before it, because the fade
    // band leads its group.
    EXPECT_NEAR(active.lights[5].fade, 0.5f, 1e-4f);
    EXPECT_EQ(active.lights[6].fade, 1.0f);
}

TEST_F(LightCullingTest, AnUnsupportedLightTypeIsReportedAndSkipped)
{
    // Sits at the same place as the valid light, so only its type can account for its absence.
    Light& odd = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    odd.SetType(static_cast<LightType>(7));
    Light& point = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    // Has to exist before the cull, as the report is made while the lights are being gathered.
    CapturedReports reports;
    const ActiveLights& active = Cull();
    EXPECT_EQ(LightsOf(active), std::vector<Light*>{&point});
    EXPECT_NE(reports.Text().find("Unsupported light type"), std::string::npos) << reports.Text();
}

TEST_F(LightCullingTest, TheOcclusionKitHidesLocalLights)
{
    LightOcclusionKit& kit = m_Kit;
    SetOcclusionKit(&kit);
    s_OcclusionData = RendererSceneOcclusionData();
    // Any non-null address will do: the kit of this test ignores the data it is given.
    s_OcclusionData.kitData = reinterpret_cast<OcclusionData*>(&m_DataWord);
    // One occlusion object that names no renderer: the scene holds a placeholder for it.
    static const int32_t kNoRenderer[1] = {-1};
    s_OcclusionData.objectUserIndices = kNoRenderer;
    s_OcclusionData.objectCount = 1;
    SetRendererSceneOcclusionDataSource(&GetLightTestOcclusionData);
    // The scene has to build its occlusion nodes from the data just installed; this is done before
    // the first cull that uses the kit.
    GetRendererScene()->RebuildOcclusionNodes();
    m_Camera->SetOcclusionCulling(true);

    Light& left = AddLight(kLightPoint, Vector3f(-3.0f, 0.0f, 20.0f));  // its box starts at x -4
    Light& right = AddLight(kLightPoint, Vector3f(3.0f, 0.0f, 20.0f));  // at x 2
    Light& high = AddLight(kLightPoint, Vector3f(3.0f, 5.0f, 20.0f));   // dropped by the query
    for (Light* light : {&left, &right, &high})
        light->SetRange(1.0f);
    // Each limit removes one light. The left one's box starts at x -4, not right of 0, while both
    // others start at 2. The high one passes the box test, but its y of 5 is above 1, so the query
    // drops it.
    kit.visibleRightOf = 0.0f;
    kit.droppedAboveY = 1.0f;
    EXPECT_EQ(LightsOf(Cull()), std::vector<Light*>{&right});
    EXPECT_EQ(kit.localQueries, 1);

    // A query that fails leaves culling, and the lights, to the planes.
    kit.answer = kOcclusionQueryFailed;
    EXPECT_EQ(LightsOf(Cull()), (std::vector<Light*>{&left, &right, &high}));
    // Still 1: after the failed visibility query there is nothing to ask about local lights, so
    // that query is not made.
    EXPECT_EQ(kit.localQueries, 1);

    // Without the camera asking, the kit has no say.
    kit.answer = kOcclusionQueryOK;
    m_Camera->SetOcclusionCulling(false);
    EXPECT_EQ(LightsOf(Cull()).size(), 3u);
}

TEST_F(LightCullingTest, PerObjectLightListsHoldTheLightsThatReachEachObject)
{
    Light& sun = AddLight(kLightDirectional, Vector3f::zero());
    // All layers but 3, the layer of otherLayer below.
    sun.SetCullingMask(~(1u << 3));
    // Points along +x at height 0, centre z 10; its pyramid box reaches y +-2.68.
    Light& spot = AddLight(kLightSpot, Vector3f(-5.0f, 0.0f, 10.0f), kFacingRight);
    spot.SetRange(10.0f);
    // Diagonal to the scaled object at (0, 4, 20): its world box (extent 2) reaches the light's
    // box, and its sphere the box's corner at distance 0.707 when the range is 1.
    Light& near = AddLight(kLightPoint, Vector3f(2.5f, 6.5f, 20.0f));
    near.SetRange(1.0f);
    Light& short_ = AddLight(kLightPoint, Vector3f(-2.5f, 6.5f, 20.0f));
    short_.SetRange(0.6f);
    // Auto-lightmapped and baked: skipped for lightmapped objects.
    Light& baked = AddLight(kLightPoint, Vector3f(0.0f, -4.0f, 10.0f));
    baked.SetRange(3.0f);
    baked.SetActuallyLightmapped(true);
    baked.SetLightmappingMode(kLightmappingAuto);

    // The numbers expected below are positions in the active array: 0 sun, 1 spot, 2 near, 3
    // short_, 4 baked. This object lies on the spot's axis, 5 from the apex.
    PosedRenderer& inCone = AddRenderer(Vector3f(0.0f, 0.0f, 10.0f), 0.2f);
    // Two units ahead of the apex the cone is only 0.54 high, while this object lies 2.5 above the
    // axis. The spot's box, which reaches 2.68, still holds it, so it takes the finer test to
    // leave the light out.
    PosedRenderer& besideCone = AddRenderer(Vector3f(-3.0f, 2.5f, 10.0f), 0.2f);
    PosedRenderer& scaled = AddRenderer(Vector3f(0.0f, 4.0f, 20.0f), 4.0f);
    PosedRenderer& sprite = AddRenderer(Vector3f(0.0f, 4.0f, 20.0f), 4.0f, kRendererSprite);
    PosedRenderer& otherLayer = AddRenderer(Vector3f(0.0f, 0.0f, 10.0f), 0.2f, kRendererMesh, 3);
    // This object and the next have the same pose, so the lightmap index is the only thing that
    // can make their lists differ.
    PosedRenderer& bakedNear = AddRenderer(Vector3f(0.0f, -3.0f, 10.0f));
    PosedRenderer& lightmapped = AddRenderer(Vector3f(0.0f, -3.0f, 10.0f));
    lightmapped.SetLightmapIndex(0);

    const ActiveLights& active = Cull();
    ASSERT_EQ(LightsOf(active), (std::vector<Light*>{&sun, &spot, &near, &short_, &baked}));
    EXPECT_EQ(LightIndicesOf(inCone), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(LightIndicesOf(besideCone), (std::vector<int32_t>{0})) << "inside the spot's box, outside its cone";
    // The corner is 0.707 away: within the range of 1 of near, outside the 0.6 of short_. The
    // boxes do meet in both cases, since that of short_ starts at x -1.9 and y 5.9, which is why
    // the sprite below gets it as well.
    EXPECT_EQ(LightIndicesOf(scaled), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(LightIndicesOf(sprite), (std::vector<int32_t>{0, 2, 3})) << "a sprite takes every light its box meets";
    EXPECT_EQ(LightIndicesOf(otherLayer), (std::vector<int32_t>{1}));
    EXPECT_EQ(LightIndicesOf(bakedNear), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(LightIndicesOf(lightmapped), (std::vector<int32_t>{0}));
    EXPECT_EQ(m_Results.objectLightOffsets.size(), m_Results.nodes.size() + 1);
    EXPECT_EQ(static_cast<size_t>(m_Results.objectLightOffsets.back()), m_Results.objectLightIndices.size());
}

TEST_F(LightCullingTest, LightmapsAndLightProbesTakeOverAutoLightmappedLights)
{
    // Both lights share place and range, so the two can differ in a list only through their
    // lightmapping. The realtime one, index 1, is expected in every case.
    Light& baked = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    baked.SetActuallyLightmapped(true);
    baked.SetLightmappingMode(kLightmappingAuto);
    Light& realtime = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    struct Case
    {
        const char* what;
        int mode; // -1: no lightmap settings
        bool cells;
        int lightmapIndex;
        bool useProbes;
        RendererKind kind;
        int path;
        bool bakedKept;
    };
    // The baked light is dropped if its share already reaches the object by another way. That is a
    // lightmap in single mode, also when there are no settings, or light probes that have cells.
    // Dual mode keeps the light, as do vertex-lit rendering and one-frame renderers in the probe
    // cases.
    const Case cases[] = {
        {"plain", kSingleLightmapsMode, true, -1, false, kRendererMesh, kRenderPathForward, true},
        {"lightmapped", kSingleLightmapsMode, false, 0, false, kRendererMesh, kRenderPathForward, false},
        {"lightmapped, no settings", -1, false, 0, false, kRendererMesh, kRenderPathForward, false},
        {"index 254 draws unlightmapped", kSingleLightmapsMode, false, 254, false, kRendererMesh, kRenderPathForward, true},
        {"lightmapped, dual", kDualLightmapsMode, false, 0, false, kRendererMesh, kRenderPathForward, true},
        {"probes", kSingleLightmapsMode, true, -1, true, kRendererMesh, kRenderPathForward, false},
        {"probes without cells", kSingleLightmapsMode, false, -1, true, kRendererMesh, kRenderPathForward, true},
        {"probes, one-frame renderer", kSingleLightmapsMode, true, -1, true, kRendererIntermediate, kRenderPathForward, true},
        {"probes, vertex-lit", kSingleLightmapsMode, true, -1, true, kRendererMesh, kRenderPathVertexLit, true},
        {"probes, dual", kDualLightmapsMode, true, -1, true, kRendererMesh, kRenderPathForward, true},
    };
    for (const Case& c : cases)
    {
        UseLightmaps(c.mode, c.cells);
        m_Camera->SetRenderingPath(c.path);
        PosedRenderer& renderer = AddRenderer(Vector3f(0.0f, 0.0f, 10.0f), 1.0f, c.kind);
        renderer.SetLightmapIndex(c.lightmapIndex);
        renderer.SetUseLightProbes(c.useProbes);
        const ActiveLights& active = Cull();
        ASSERT_EQ(LightsOf(active), (std::vector<Light*>{&baked, &realtime})) << c.what;
        EXPECT_EQ(LightIndicesOf(renderer), c.bakedKept ? (std::vector<int32_t>{0, 1}) : (std::vector<int32_t>{1})) << c.what;
        // Only takes the renderer out of the scene; the object itself stays in m_Renderers until
        // the fixture goes.
        GetRendererScene()->RemoveRenderer(renderer.GetSceneHandle());
    }
}

TEST_F(LightCullingTest, ShadowedLightsAreTheVisibleOnesInRangeThatCastShadows)
{
    Light& sun = AddLight(kLightDirectional, Vector3f::zero());
    sun.SetShadows(1);
    Light& plainSun = AddLight(kLightDirectional, Vector3f::zero());
    Light& point = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f));
    point.SetShadows(1);
    // Casts shadows and is active, but begins beyond the shadow distance of 15, so it must be
    // missing from the list for its range alone.
    Light& farPoint = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 50.0f));
    farPoint.SetShadows(1);
    (void)plainSun;

    UseQuality(0, 15.0f);
    Cull();
    EXPECT_TRUE(m_Results.shadowedLights.empty()) << "the quality level has no shadows";

    UseQuality(2, 15.0f);
    const ActiveLights& active = Cull();
    ASSERT_EQ(LightsOf(active), (std::vector<Light*>{&sun, &plainSun, &point, &farPoint}));
    // The entries are positions in the active array. The second directional light, at 1, casts no
    // shadows and the far point light, at 3, is out of range, which leaves 0 and 2.
    EXPECT_EQ(std::vector<int32_t>(m_Results.shadowedLights.begin(), m_Results.shadowedLights.end()), (std::vector<int32_t>{0, 2}));
}
} // namespace
