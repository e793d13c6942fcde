// Flares: the atlas table, the brightness fades of the flare manager (viewport test, far plane,
// occlusion ray, layers, handle reuse), the quads it draws, its silent failures, the camera's
// flare call, the lights' use of the manager and the stored form of the flare asset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/TestSupport/MemoryDynamicVBO.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/LightTestSupport.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// A chunk vertex as the flare manager writes it.
struct DrawnVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};
static_assert(sizeof(DrawnVertex) == 24);

struct FlareDraw
{
    uint32_t channels = 0;
    std::vector<DrawnVertex> vertices;
};

class FlareRecordingDevice;

// Chunks in memory of its own, each drawn one recorded as a FlareDraw.
class FlareRecordingVBO final : public MemoryDynamicVBO
{
public:
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType, void** outVertices,
                  void** outIndices) override
    {
        primitive = primitiveType;
        return MemoryDynamicVBO::GetChunk(channelMask, maxVertices, maxIndices, primitiveType, outVertices, outIndices);
    }
    void DrawChunk(const VertexChannelBindings&) override
    {
        FlareDraw draw;
        draw.channels = m_ChannelMask;
        draw.vertices.resize(m_VertexCount);
        std::memcpy(draw.vertices.data(), vertices.data(), size_t(m_VertexCount) * sizeof(DrawnVertex));
        draws.push_back(draw);
    }

    std::vector<FlareDraw> draws;
    int primitive = -1;
};

class FlareRecordingDevice final : public QuillanTestDevice
{
public:
    DynamicVBO& GetDynamicVBO() override { return vbo; }
    FlareRecordingVBO vbo;
};

// Answers every ray with the chosen outcome and keeps what it was asked.
struct RecordingRaycast final : IRaycast
{
    struct Ray
    {
        Vector3f origin, direction;
        float maxDistance;
        uint32_t layerMask;
    };
    int BatchedRaycast(const BatchedRay*, int, BatchedRaycastHit*, uint32_t, bool) override { return 0; }
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                 RaycastHit& outHit) override
    {
        rays.push_back({origin, direction, maxDistance, layerMask});
        if (hits)
            outHit.distance = maxDistance * 0.5f;
        return hits;
    }
    std::vector<Ray> rays;
    bool hits = false;
};

constexpr const char* kFlareShaderText =
    "Shader \"Hidden/Internal-Flare\" { SubShader { Pass { Color (0.5, 0, 0, 1) } } }";
constexpr float kFrame = 1.0f / 60.0f;

void ExpectVector(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

class FlareTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureLightTestClassesRegistered();
        RegisterMissingTestClasses({{Material::kClassID, &Material::RegisterClass},
                                    {ScriptMapper::kClassID, &ScriptMapper::RegisterClass},
                                    {LensFlare::kClassID, &LensFlare::RegisterClass},
                                    {FlareLayer::kClassID, &FlareLayer::RegisterClass}});
    }
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        Light::InitializeClass();
        // The lens flares' "OnTransformChanged" handler and the lights' flare calls.
        LensFlare::InitializeClass();
        InitializeMessageHandlers();
        RenderSettings::InitializeClass();
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
        GetRenderManager().SetCameraRenderFunction([](Camera&, const CullResults&, void*) {}, nullptr);

        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);

        GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID, FlareLayer::kClassID});
        m_GameObjects.push_back(cameraObject);
        m_Camera = static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID));
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        SetRaycastInterface(nullptr);
        CleanupFlareManager();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        Object::DestroySingleObject(m_Mapper);
        Object::DestroySingleObject(m_Time);
        std::vector<Shader*> shaders;
        Shader::UnloadAllParsedShaders(shaders);
        Shader::CleanupErrorShader();
        Quillan::CleanupQuillanRuntime();
        DestroyRenderManager();
        LensFlare::CleanupClass();
        RenderSettings::CleanupClass();
        UnregisterRenderingServices();
        Camera::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    void InstallFlareShader() { m_Mapper->AddShader(NewTestShader(m_Objects, kFlareShaderText), "Hidden/Internal-Flare"); }

    LightTestTexture& NewAtlas(int width = 64, int height = 32)
    {
        LightTestTexture* texture = NewLightTestTexture(kTexture2DClassID, width, height);
        m_Objects.push_back(texture->GetInstanceID());
        return *texture;
    }
    Flare& NewFlare(Texture* atlas, std::vector<FlareElement> elements = {FlareElement()})
    {
        auto* flare = static_cast<Flare*>(Object::Produce(Flare::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        flare->Reset();
        m_Objects.push_back(flare->GetInstanceID());
        flare->SetElements(std::move(elements));
        flare->SetTexture(PPtr<Texture>(atlas != nullptr ? atlas->GetInstanceID() : 0));
        return *flare;
    }
    LensFlare& NewLensFlare(const Vector3f& position, Flare* flare, int layer = 0)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Lens Flare", {LensFlare::kClassID});
        m_GameObjects.push_back(gameObject);
        gameObject->SetLayer(layer);
        gameObject->GetTransformPtr()->SetPosition(position);
        auto* lensFlare = static_cast<LensFlare*>(gameObject->GetComponentExactClassID(LensFlare::kClassID));
        // Hands the layer and the position to the entry as well.
        lensFlare->SetFlare(PPtr<Flare>(flare != nullptr ? flare->GetInstanceID() : 0));
        return *lensFlare;
    }
    // One frame of the game at 60 frames a second, then the flare update for the current camera.
    void Frame(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            m_Time->SetTime(m_Time->GetCurTime() + kFrame);
            GetFlareManager().Update();
        }
    }
    float Brightness(const LensFlare& flare, const Camera* camera = nullptr) const
    {
        return GetFlareManager().GetBrightness((camera != nullptr ? camera : m_Camera)->GetInstanceID(),
                                               flare.GetFlareHandle());
    }
    std::vector<FlareDraw> Render()
    {
        m_Device.vbo.draws.clear();
        m_Device.colorCalls.clear();
        GetFlareManager().RenderFlares();
        return m_Device.vbo.draws;
    }

    FlareRecordingDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    ScriptMapper* m_Mapper = nullptr;
    TimeManager* m_Time = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<int> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};

// --- The atlas ---------------------------------------------------------------------------------------

TEST(FlareAtlas, EachLayoutCutsItsImagesWithTheHalfTexelInset)
{
    const float hx = 0.01f, hy = 0.02f;
    const struct
    {
        int layout;
        uint32_t index;
        FlareAtlasRect rect;
    } cases[] = {
        {0, 0, {hx, 1 - hx, hy, 0.5f - hy}},
        {0, 1, {hx, 0.5f - hx, 0.5f + hy, 0.75f - hy}},
        {0, 4, {0.5f + hx, 1 - hx, 0.75f + hy, 1 - hy}},
        // The large and medium images of layout 1 have no inset on their lower edges.
        {1, 0, {0, 1 - hx, 0, 0.5f - hy}},
        {1, 1, {0, 0.5f - hx, 0.5f, 0.75f - hy}},
        {1, 2, {0, 0.5f - hx, 0.75f, 1 - hy}},
        {1, 3, {0.5f + hx, 0.75f - hx, 0.5f + hy, 0.625f - hy}},
        {1, 10, {0.75f + hx, 1 - hx, 0.875f + hy, 1 - hy}},
        {2, 0, {hx, 1 - hx, hy, 1 - hy}},
        // Layout 3 is a 2 x 2 grid: index 3 is its cell c = 1, r = 1.
        {3, 3, {0.5f + hx, 1 - hx, 0.5f + hy, 1 - hy}},
        {3, 1, {0.5f + hx, 1 - hx, hy, 0.5f - hy}},
        {5, 6, {0.5f + hx, 0.75f - hx, 0.25f + hy, 0.5f - hy}},
        // A layout below 0 has no row of its own: it cuts as layout 0.
        {-1, 0, {hx, 1 - hx, hy, 0.5f - hy}},
        {-7, 2, {0.5f + hx, 1 - hx, 0.5f + hy, 0.75f - hy}},
    };
    for (const auto& c : cases)
    {
        const FlareAtlasRect rect = GetFlareAtlasRect(c.layout, c.index, hx, hy);
        SCOPED_TRACE(::testing::Message() << "layout " << c.layout << " index " << c.index);
        EXPECT_NEAR(rect.uMin, c.rect.uMin, 1e-6f);
        EXPECT_NEAR(rect.uMax, c.rect.uMax, 1e-6f);
        EXPECT_NEAR(rect.vMin, c.rect.vMin, 1e-6f);
        EXPECT_NEAR(rect.vMax, c.rect.vMax, 1e-6f);
    }
}

// --- Brightness --------------------------------------------------------------------------------------

// Speed 3 at 60 frames a second: in over 20 frames while in view, out over 40 once it leaves.
TEST_F(FlareTest, AFlareFadesInOverTwentyFramesAndOutOverFortyAtSpeedThree)
{
    LensFlare& lensFlare = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), nullptr);
    ASSERT_NE(lensFlare.GetFlareHandle(), -1);
    EXPECT_EQ(Brightness(lensFlare), 0.0f) << "a new flare starts dark";
    Frame(19);
    EXPECT_LT(Brightness(lensFlare), 0.99f);
    Frame(1);
    EXPECT_NEAR(Brightness(lensFlare), 1.0f, 1e-4f);
    Frame(1);
    EXPECT_EQ(Brightness(lensFlare), 1.0f) << "held at 1";

    // Out of the viewport to the right.
    lensFlare.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(100.0f, 0.0f, 10.0f));
    lensFlare.UpdateFlareEntry();
    Frame(39);
    EXPECT_GT(Brightness(lensFlare), 0.01f);
    Frame(1);
    EXPECT_NEAR(Brightness(lensFlare), 0.0f, 1e-4f);
    Frame(1);
    EXPECT_EQ(Brightness(lensFlare), 0.0f) << "held at 0";
}

// The viewport test, the far plane and the ray, for sources of both kinds.
TEST_F(FlareTest, PointSourcesNeedTheViewportAndFarPlaneAndDirectionalOnesCastALongRay)
{
    RecordingRaycast raycast;
    SetRaycastInterface(&raycast);
    m_Camera->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    m_Camera->SetFar(50.0f);
    LensFlare& nearPoint = NewLensFlare(Vector3f(1.0f, 2.0f, 13.0f), nullptr);
    LensFlare& beyondFar = NewLensFlare(Vector3f(1.0f, 2.0f, 63.0f), nullptr);
    LensFlare& directional = NewLensFlare(Vector3f(0.0f, 0.0f, 0.0f), nullptr);
    directional.SetDirectional(true);
    directional.SetIgnoreLayers(0x10u);
    Frame();
    EXPECT_GT(Brightness(nearPoint), 0.0f);
    EXPECT_EQ(Brightness(beyondFar), 0.0f) << "beyond the far plane: no ray, no light";
    EXPECT_GT(Brightness(directional), 0.0f) << "a directional source has no far plane";
    ASSERT_EQ(raycast.rays.size(), 2u);
    ExpectVector(raycast.rays[0].origin, Vector3f(1.0f, 2.0f, 3.0f), "from the camera");
    ExpectVector(raycast.rays[0].direction, Vector3f(0.0f, 0.0f, 1.0f), "towards the source");
    EXPECT_NEAR(raycast.rays[0].maxDistance, 10.0f, 1e-4f);
    EXPECT_EQ(raycast.rays[0].layerMask, ~LensFlare::kDefaultIgnoreLayers);
    ExpectVector(raycast.rays[1].direction, Vector3f(0.0f, 0.0f, -1.0f), "against the direction");
    EXPECT_EQ(raycast.rays[1].maxDistance, 10000.0f);
    EXPECT_EQ(raycast.rays[1].layerMask, ~0x10u);

    // A far plane nearer than the directional test point changes nothing for it.
    m_Camera->SetFar(0.5f);
    const float before = Brightness(directional);
    Frame();
    EXPECT_GT(Brightness(directional), before);

    // Hit: everything in view fades out.
    raycast.hits = true;
    m_Camera->SetFar(50.0f);
    const float lit = Brightness(directional);
    Frame();
    EXPECT_LT(Brightness(directional), lit);
    EXPECT_EQ(Brightness(nearPoint), 0.0f);

    // Without an interface nothing hides a source.
    SetRaycastInterface(nullptr);
    const float hidden = Brightness(nearPoint);
    Frame();
    EXPECT_GT(Brightness(nearPoint), hidden);
}

// A source behind the camera gets no test of its own: the projection mirrors it through the
// camera, and its viewport place, the far plane and the ray (cast backwards to it) decide.
TEST_F(FlareTest, ASourceBehindTheCameraIsTestedLikeAnyOtherPoint)
{
    RecordingRaycast raycast;
    SetRaycastInterface(&raycast);
    LensFlare& behind = NewLensFlare(Vector3f(0.0f, 0.0f, -10.0f), nullptr);     // mirrored onto the centre
    LensFlare& behindAside = NewLensFlare(Vector3f(-40.0f, 0.0f, -10.0f), nullptr); // mirrored past the edge
    Frame();
    EXPECT_GT(Brightness(behind), 0.0f);
    EXPECT_EQ(Brightness(behindAside), 0.0f);
    ASSERT_EQ(raycast.rays.size(), 1u) << "only the source inside the viewport casts a ray";
    ExpectVector(raycast.rays[0].direction, Vector3f(0.0f, 0.0f, -1.0f), "backwards, towards the source");
    EXPECT_NEAR(raycast.rays[0].maxDistance, 10.0f, 1e-4f);
    raycast.hits = true;
    const float lit = Brightness(behind);
    Frame();
    EXPECT_LT(Brightness(behind), lit) << "a collider between the camera and the source hides it";
}

// The layer bit within the flare's own ignore layers: the entry is left as it is.
TEST_F(FlareTest, AFlareOnAnIgnoredLayerNeverChangesAndIsNeverDrawn)
{
    InstallFlareShader();
    Flare& flare = NewFlare(&NewAtlas());
    LensFlare& ignored = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flare, 2);
    LensFlare& shown = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flare, 0);
    Frame(10);
    EXPECT_EQ(Brightness(ignored), 0.0f);
    EXPECT_GT(Brightness(shown), 0.0f);
    EXPECT_EQ(Render().size(), 1u) << "only the flare on layer 0";
}

// A freed slot is taken by the next flare, whose brightness starts at 0 for every camera.
TEST_F(FlareTest, AReusedHandleRestartsDarkForEveryCamera)
{
    GameObject* second = CreateGameObjectWithComponentIDs("Second Camera", {Camera::kClassID, FlareLayer::kClassID});
    m_GameObjects.push_back(second);
    Camera* other = static_cast<Camera*>(second->GetComponentExactClassID(Camera::kClassID));
    LensFlare& first = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), nullptr);
    LensFlare& kept = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), nullptr);
    for (Camera* camera : {m_Camera, other})
    {
        GetRenderManager().SetCurrentCamera(camera);
        Frame(25);
    }
    const int handle = first.GetFlareHandle();
    EXPECT_EQ(Brightness(first, other), 1.0f);
    first.SetEnabled(false);
    EXPECT_EQ(first.GetFlareHandle(), -1);
    EXPECT_FALSE(GetFlareManager().IsUsed(handle));

    LensFlare& next = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), nullptr);
    EXPECT_EQ(next.GetFlareHandle(), handle) << "the freed slot is reused";
    EXPECT_EQ(GetFlareManager().GetEntryCount(), 2);
    EXPECT_EQ(Brightness(next, m_Camera), 0.0f);
    EXPECT_EQ(Brightness(next, other), 0.0f);
    EXPECT_EQ(Brightness(kept, other), 1.0f) << "the other entry keeps its brightness";

    // A flare layer switched off takes its camera's values away; on again, they start at 0.
    auto* layer = static_cast<FlareLayer*>(second->GetComponentExactClassID(FlareLayer::kClassID));
    layer->SetEnabled(false);
    EXPECT_EQ(Brightness(kept, other), -1.0f);
    layer->SetEnabled(true);
    EXPECT_EQ(Brightness(kept, other), 0.0f);
}

// --- Drawing -----------------------------------------------------------------------------------------

// The camera at the origin looking down +z: camera space is world space with z negated.
TEST_F(FlareTest, ElementsLieOnTheLineFromTheSourceToTheScreenCentre)
{
    InstallFlareShader();
    LightTestTexture& atlas = NewAtlas(64, 32);
    FlareElement onSource;
    onSource.m_Size = 2.0f;
    onSource.m_Zoom = false;
    onSource.m_UseLightColor = false;
    onSource.m_Color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    FlareElement halfway = onSource;
    halfway.m_Position = 0.5f;
    FlareElement centre = onSource;
    centre.m_Position = 1.0f;
    centre.m_ImageIndex = 1;
    Flare& flare = NewFlare(&atlas, {onSource, halfway, centre});
    flare.SetUseFog(false);
    LensFlare& lensFlare = NewLensFlare(Vector3f(2.0f, 1.0f, 10.0f), &flare);
    Frame(10); // brightness 0.5
    const std::vector<FlareDraw> draws = Render();
    ASSERT_EQ(draws.size(), 1u) << "one chunk for the whole flare";
    EXPECT_EQ(m_Device.vbo.primitive, kDrawQuads);
    EXPECT_EQ(draws[0].channels, static_cast<uint32_t>(kVertexMaskPosition | kVertexMaskColor | kVertexMaskTexCoord0));
    ASSERT_EQ(draws[0].vertices.size(), 12u);
    EXPECT_NEAR(Brightness(lensFlare), 0.5f + 0.05f, 1e-4f) << "rendering updated the brightness first";

    // Source in camera space (2, 1, -10); half size 2 x -10 x 0.01 = -0.2.
    const float s = -0.2f;
    const struct
    {
        float cx, cy;
    } centres[] = {{2.0f, 1.0f}, {1.0f, 0.5f}, {0.0f, 0.0f}};
    for (int e = 0; e < 3; ++e)
    {
        SCOPED_TRACE(e);
        const DrawnVertex* v = &draws[0].vertices[size_t(e) * 4];
        const float expected[4][2] = {{-s, -s}, {s, -s}, {s, s}, {-s, s}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(v[i].x, centres[e].cx + expected[i][0], 1e-4f) << "vertex " << i;
            EXPECT_NEAR(v[i].y, centres[e].cy + expected[i][1], 1e-4f) << "vertex " << i;
            EXPECT_NEAR(v[i].z, -10.0f, 1e-4f);
        }
        // The element's own colour times the intensity 0.55 (brightness x the entry's 1).
        EXPECT_EQ(v[0].r, static_cast<uint8_t>(0.55f * 255.0f));
        EXPECT_EQ(v[0].g, static_cast<uint8_t>(0.5f * 0.55f * 255.0f));
        EXPECT_EQ(v[0].a, static_cast<uint8_t>(0.55f * 255.0f));
    }
    // Image 0 of layout 0 with the half texel (1/128, 1/64), v flipped.
    const DrawnVertex* first = &draws[0].vertices[0];
    EXPECT_NEAR(first[0].u, 1.0f - 1.0f / 128.0f, 1e-6f);
    EXPECT_NEAR(first[0].v, 1.0f - 1.0f / 64.0f, 1e-6f);
    EXPECT_NEAR(first[2].u, 1.0f / 128.0f, 1e-6f);
    EXPECT_NEAR(first[2].v, 1.0f - (0.5f - 1.0f / 64.0f), 1e-6f);
    // Image 1 is the first small one.
    EXPECT_NEAR(draws[0].vertices[8].v, 1.0f - (0.5f + 1.0f / 64.0f), 1e-6f);
}

// The light colour, fade, zoom, rotation and fog rules of one element.
TEST_F(FlareTest, LightColourFadeZoomRotationAndFogShapeTheQuads)
{
    InstallFlareShader();
    LightTestTexture& atlas = NewAtlas();
    FlareElement lit; // light colour, faded, zoomed
    lit.m_Size = 1.0f;
    lit.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    FlareElement unfaded = lit;
    unfaded.m_Fade = false;
    FlareElement rotated = lit;
    rotated.m_Rotate = true;
    rotated.m_Zoom = false;
    Flare& flare = NewFlare(&atlas, {lit, unfaded, rotated});
    LensFlare& lensFlare = NewLensFlare(Vector3f(3.0f, 4.0f, 20.0f), &flare);
    lensFlare.SetColor(ColorRGBAf(0.8f, 0.4f, 1.0f, 1.0f));
    lensFlare.SetBrightness(0.5f);
    RenderSettings* settings = static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    settings->Reset();
    m_Objects.push_back(settings->GetInstanceID());
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    settings->SetUseFog(true);
    settings->SetFogDensity(0.05f);
    Frame(25); // brightness 1
    const std::vector<FlareDraw> draws = Render();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<DrawnVertex>& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 12u);
    // Intensity: brightness 1 x 0.5, dimmed by the fog at depth -20: exp(-(20 x 0.05)^2).
    const float k = 0.5f * std::exp(-1.0f);
    EXPECT_EQ(v[0].r, static_cast<uint8_t>(0.8f * k * 255.0f)) << "light colour, faded";
    EXPECT_EQ(v[0].g, static_cast<uint8_t>(0.4f * k * 255.0f));
    EXPECT_EQ(v[4].r, static_cast<uint8_t>(0.8f * 255.0f)) << "light colour, not faded";
    EXPECT_EQ(v[4].b, 255);
    // Zoomed: half size 1 x -20 x 0.01 x k.
    const float zoomed = -0.2f * k;
    EXPECT_NEAR(v[0].x - 3.0f, -zoomed, 1e-4f);
    // Rotated about the direction to the source (0.6, 0.8), 1.4 times the half size -0.2.
    const float s = -0.2f;
    const float a = 0.8f * 1.4f * s, b = 0.6f * 1.4f * s;
    EXPECT_NEAR(v[8].x, 3.0f - b, 1e-4f);
    EXPECT_NEAR(v[8].y, 4.0f - a, 1e-4f);
    EXPECT_NEAR(v[9].x, 3.0f + a, 1e-4f);
    EXPECT_NEAR(v[9].y, 4.0f - b, 1e-4f);
}

// The texture and pass are set only when the texture changes between consecutive flares; a flare
// without a texture, or an entry without a flare, is skipped but keeps fading.
TEST_F(FlareTest, ThePassIsSetPerTextureChangeAndFlaresWithoutTextureAreSkippedButStillFade)
{
    InstallFlareShader();
    LightTestTexture& atlasA = NewAtlas();
    LightTestTexture& atlasB = NewAtlas();
    Flare& flareA = NewFlare(&atlasA);
    Flare& flareB = NewFlare(&atlasB);
    Flare& bare = NewFlare(nullptr);
    NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flareA);
    NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flareA);
    LensFlare& untextured = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &bare);
    LensFlare& withoutFlare = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), nullptr);
    NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flareB);
    Frame(5);
    const std::vector<FlareDraw> draws = Render();
    EXPECT_EQ(draws.size(), 3u) << "the two flares of A and the one of B";
    EXPECT_EQ(m_Device.colorCalls.size(), 2u) << "one pass for A, one for B";
    EXPECT_NEAR(Brightness(untextured), 6 * 0.05f, 1e-4f);
    EXPECT_NEAR(Brightness(withoutFlare), 6 * 0.05f, 1e-4f);
}

// Without the flare shader nothing is drawn and nothing is said; nor is the brightness updated.
TEST_F(FlareTest, WithoutTheFlareShaderNothingIsDrawnSilently)
{
    Flare& flare = NewFlare(&NewAtlas());
    LensFlare& lensFlare = NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flare);
    Frame(5);
    CapturedReports reports;
    EXPECT_TRUE(Render().empty());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    EXPECT_NEAR(Brightness(lensFlare), 5 * 0.05f, 1e-4f);
    // The shader found later is not looked for again: the manager decided at its first draw.
    InstallFlareShader();
    EXPECT_TRUE(Render().empty());
}

// The camera draws the flares after the scene only while its game object's flare layer is on.
TEST_F(FlareTest, ACameraDrawsFlaresOnlyWithAnEnabledFlareLayer)
{
    InstallFlareShader();
    Flare& flare = NewFlare(&NewAtlas());
    NewLensFlare(Vector3f(0.0f, 0.0f, 10.0f), &flare);
    Frame(2);
    m_Device.vbo.draws.clear();
    CullAndRender(*m_Camera, m_Device, 0);
    EXPECT_EQ(m_Device.vbo.draws.size(), 1u);
    auto* layer = static_cast<FlareLayer*>(m_Camera->GetGameObjectPtr()->GetComponentExactClassID(FlareLayer::kClassID));
    layer->SetEnabled(false);
    m_Device.vbo.draws.clear();
    CullAndRender(*m_Camera, m_Device, 0);
    EXPECT_TRUE(m_Device.vbo.draws.empty());
}

// A light with a flare keeps an entry in the same manager: a directional light's is its
// direction, with the render settings' strength and fade speed and the light's ignore layers.
TEST_F(FlareTest, LightsWithAFlareUseTheManager)
{
    InstallFlareShader();
    Flare& flare = NewFlare(&NewAtlas());
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Sun", {Light::kClassID});
    m_GameObjects.push_back(gameObject);
    Light& light = *static_cast<Light*>(gameObject->GetComponentExactClassID(Light::kClassID));
    light.SetType(kLightPoint);
    gameObject->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
    light.SetFlare(PPtr<Flare>(flare.GetInstanceID()));
    const int handle = light.GetFlareHandle();
    ASSERT_NE(handle, -1);
    EXPECT_TRUE(GetFlareManager().IsUsed(handle));
    Frame(3);
    EXPECT_NEAR(GetFlareManager().GetBrightness(m_Camera->GetInstanceID(), handle), 0.15f, 1e-4f);
    EXPECT_EQ(Render().size(), 1u);
    light.SetEnabled(false);
    EXPECT_FALSE(GetFlareManager().IsUsed(handle));
}

// --- The stored form ---------------------------------------------------------------------------------

TEST_F(FlareTest, TheFlareStoresItsFieldsInOrderAndRefusesADamagedElementCount)
{
    LightTestTexture& atlas = NewAtlas();
    FlareElement element;
    element.m_ImageIndex = 3;
    element.m_Position = 0.25f;
    element.m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    element.m_Rotate = true;
    element.m_Fade = false;
    Flare& written = NewFlare(&atlas, {element, FlareElement()});
    written.SetTextureLayout(3);
    written.SetUseFog(false);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);

    Flare& read = NewFlare(nullptr);
    EXPECT_EQ(ReadObjectBytes(read, bytes), bytes.size());
    EXPECT_EQ(read.GetTexture().GetInstanceID(), atlas.GetInstanceID());
    EXPECT_EQ(read.GetTextureLayout(), 3);
    EXPECT_FALSE(read.GetUseFog());
    ASSERT_EQ(read.GetElements().size(), 2u);
    EXPECT_EQ(read.GetElements()[0].m_ImageIndex, 3u);
    EXPECT_EQ(read.GetElements()[0].m_Color, element.m_Color);
    EXPECT_TRUE(read.GetElements()[0].m_Rotate);
    EXPECT_FALSE(read.GetElements()[0].m_Fade);
    EXPECT_TRUE(read.GetElements()[1].m_Zoom);

    // Two elements of 32 bytes and the fog byte close the data, with no alignment between.
    const size_t countAt = bytes.size() - 1 - 2 * FlareElement::kStoredSize - 4;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + countAt, 4);
    ASSERT_EQ(count, 2) << "the element count sits right before the elements";

    // The count damaged past what the data holds: refused, the elements left empty.
    dynamic_array<uint8_t> damaged = bytes;
    const int32_t tooMany = 3;
    std::memcpy(damaged.data() + countAt, &tooMany, 4);
    {
        CapturedReports reports;
        ReadObjectBytes(read, damaged);
        EXPECT_TRUE(reports.Contains("Element count out of bounds!")) << reports.Text();
    }
    EXPECT_TRUE(read.GetElements().empty());

    TypeTree tree;
    BuildTypeTree(read, tree, 0);
    EXPECT_STREQ(tree.m_TypeName.c_str(), "Flare");
    constexpr uint32_t kAnyFlags = ~0u;
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    const std::vector<std::string> flareFields = {"m_Name", "m_FlareTexture", "m_TextureLayout", "m_Elements", "m_UseFog"};
    ASSERT_GE(names.size(), flareFields.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(flareFields.size()), names.end()),
              flareFields);
    const struct
    {
        const char* path;
        const char* type;
        uint32_t flags;
    } fields[] = {
        {"m_FlareTexture", "PPtr<Texture>", 0x800}, {"m_TextureLayout", "int", 0x800},
        {"m_Elements", "vector", 0x800},            {"m_UseFog", "bool", 0},
        // Inside the array the flags follow the array's.
        {"m_Elements.Array.data", "FlareElement", kAnyFlags},
        {"m_Elements.Array.data.m_ImageIndex", "unsigned int", kAnyFlags},
        {"m_Elements.Array.data.m_Color", "ColorRGBA", kAnyFlags},
        {"m_Elements.Array.data.m_Fade", "bool", kAnyFlags},
    };
    for (const auto& f : fields)
    {
        const TypeTree* field = FindTypeTreeByPath(tree, f.path);
        ASSERT_NE(field, nullptr) << f.path;
        EXPECT_STREQ(field->m_TypeName.c_str(), f.type) << f.path;
        if (f.flags != kAnyFlags)
        {
            EXPECT_EQ(field->m_MetaFlags & 0x800u, f.flags) << f.path;
        }
        EXPECT_EQ(field->m_MetaFlags & kMetaAlignAfter, 0u) << f.path << " is not aligned after";
    }
}

// A loaded flare recomputes its half texel from the atlas at its next draw.
TEST_F(FlareTest, ALoadedFlareTakesItsHalfTexelFromTheAtlas)
{
    LightTestTexture& atlas = NewAtlas(16, 8);
    Flare& flare = NewFlare(nullptr);
    flare.AwakeAfterLoad(kAwakeReadOnMainThread);
    float hx = 0, hy = 0;
    flare.GetHalfTexelSize(&atlas, hx, hy);
    EXPECT_EQ(hx, 0.5f / 16.0f);
    EXPECT_EQ(hy, 0.5f / 8.0f);
    atlas.SetSize(64, 64);
    flare.GetHalfTexelSize(&atlas, hx, hy);
    EXPECT_EQ(hx, 0.5f / 16.0f) << "kept until the next load";
}
} // namespace
