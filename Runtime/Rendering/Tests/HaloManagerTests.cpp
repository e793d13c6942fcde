// The halo manager: the id rule of its records, the geometry one halo puts into the dynamic
// buffer (read back from a recording device's chunk), the fade near the camera, the halos a camera
// does not see, the cap of halos per render, a real light's halo through the light halo calls,
// and the renders that draw nothing (no halo shader, a replacement shader).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/TestSupport/MemoryDynamicVBO.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/LightTestSupport.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
using Vertex = HaloManager::Vertex;

constexpr const char* kHaloShaderSource = "Shader \"Hidden/Internal-Halo\" { SubShader { Pass { Color (1, 1, 1, 1) } } }";

class HaloRecordingDevice;

// Chunks in memory of its own; what was asked, released and drawn goes into the device's log.
class HaloRecordingVBO final : public MemoryDynamicVBO
{
public:
    explicit HaloRecordingVBO(HaloRecordingDevice& device) : m_Device(device) {}
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveType, void** outVertices,
                  void** outIndices) override
    {
        requests.push_back({channelMask, maxVertices, primitiveType});
        return MemoryDynamicVBO::GetChunk(channelMask, maxVertices, maxIndices, primitiveType, outVertices, outIndices);
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        if (m_Locked)
            released.push_back(vertexCount);
        MemoryDynamicVBO::ReleaseChunk(vertexCount, indexCount);
    }
    void DrawChunk(const VertexChannelBindings&) override;

    struct Request
    {
        uint32_t channelMask;
        uint32_t maxVertices;
        int primitiveType;
    };
    std::vector<Request> requests;
    std::vector<uint32_t> released;

private:
    HaloRecordingDevice& m_Device;
};

class HaloRecordingDevice final : public QuillanTestDevice
{
public:
    struct Draw
    {
        std::vector<Vertex> vertices;
        Matrix4x4f view;
        Matrix4x4f world;
    };

    HaloRecordingDevice() : vbo(*this) {}
    DynamicVBO& GetDynamicVBO() override { return vbo; }

    HaloRecordingVBO vbo;
    std::vector<Draw> draws;
};

void HaloRecordingVBO::DrawChunk(const VertexChannelBindings&)
{
    HaloRecordingDevice::Draw draw;
    draw.vertices.resize(m_VertexCount);
    std::memcpy(draw.vertices.data(), vertices.data(), size_t(m_VertexCount) * sizeof(Vertex));
    std::memcpy(draw.view.m_Data, m_Device.GetViewMatrix(), sizeof(draw.view.m_Data));
    std::memcpy(draw.world.m_Data, m_Device.GetWorldMatrix(), sizeof(draw.world.m_Data));
    m_Device.draws.push_back(std::move(draw));
}

std::vector<float> Values(const float* matrix) { return std::vector<float>(matrix, matrix + 16); }

class HaloManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureLightTestClassesRegistered();
        RegisterMissingTestClasses({{Material::kClassID, &Material::RegisterClass},
                                    {ScriptMapper::kClassID, &ScriptMapper::RegisterClass},
                                    {HaloManager::kClassID, &HaloManager::RegisterClass}});
    }
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Light::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        InitializeMessageHandlers();
        RenderSettings::InitializeClass();
        Quillan::InitializeQuillanRuntime();
        CreateRenderManager();
        HaloManager::InitializeClass();

        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Mapper->AddShader(NewTestShader(m_ObjectIDs, kHaloShaderSource), "Hidden/Internal-Halo");
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        m_Manager = NewManager();
        SetManagerInContext(ManagerContext::kHaloManager, m_Manager);

        // At the origin looking down +z: camera space is world space with z negated.
        GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(cameraObject);
        m_Camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        if (m_Manager != nullptr)
            Object::DestroySingleObject(m_Manager);
        // The halo material goes with the class clean-up, before the shader it was made from.
        HaloManager::CleanupClass();
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        Object::DestroySingleObject(m_Mapper);
        for (auto it = m_ObjectIDs.rbegin(); it != m_ObjectIDs.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
        DestroyRenderManager();
        RenderSettings::CleanupClass();
        Quillan::CleanupQuillanRuntime();
        UnregisterRenderingServices();
        Camera::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(GetLightHaloCalls(), nullptr) << "the rendering module's unregistration takes the light calls away";
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    static HaloManager* NewManager()
    {
        auto* manager =
            static_cast<HaloManager*>(Object::Produce(HaloManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        manager->Reset();
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
        return manager;
    }
    // A halo with its fields set.
    int Add(const Vector3f& position, float size, ColorRGBA32 color = ColorRGBA32(200, 100, 50, 240), uint32_t layers = 1)
    {
        const int id = m_Manager->AddHalo();
        m_Manager->UpdateHalo(id, position, color, size, layers);
        return id;
    }
    void Render()
    {
        m_Device.draws.clear();
        m_Device.vbo.requests.clear();
        m_Device.vbo.released.clear();
        m_Manager->Render(m_Results);
    }
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const HaloManager::Halo& halo : m_Manager->GetHalos())
            ids.push_back(halo.id);
        return ids;
    }

    HaloRecordingDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    CullResults m_Results;
    ScriptMapper* m_Mapper = nullptr;
    HaloManager* m_Manager = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_ObjectIDs;
    int m_ObjectCountAtStart = 0;
};

TEST_F(HaloManagerTest, IdsFollowTheLastRecordSoTheHighestIdComesBackAfterItsDeletion)
{
    EXPECT_EQ(m_Manager->AddHalo(), 1);
    const HaloManager::Halo& fresh = m_Manager->GetHalos()[0];
    EXPECT_EQ(fresh.position, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(fresh.color, ColorRGBA32(0, 0, 0, 255));
    EXPECT_EQ(fresh.size, 1.0f);
    EXPECT_EQ(fresh.layers, 1u);

    EXPECT_EQ(m_Manager->AddHalo(), 2);
    EXPECT_EQ(m_Manager->AddHalo(), 3);
    m_Manager->DeleteHalo(3);
    EXPECT_EQ(m_Manager->AddHalo(), 3) << "the deleted highest id is handed out again";
    m_Manager->DeleteHalo(1);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3})) << "later records move down";
    EXPECT_EQ(m_Manager->AddHalo(), 4);

    // Unknown ids change nothing.
    m_Manager->UpdateHalo(9, Vector3f(1.0f, 2.0f, 3.0f), ColorRGBA32(1, 2, 3, 4), 5.0f, 8u);
    m_Manager->DeleteHalo(9);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 4}));
    for (const HaloManager::Halo& halo : m_Manager->GetHalos())
        EXPECT_EQ(halo.size, 1.0f);

    m_Manager->UpdateHalo(3, Vector3f(1.0f, 2.0f, 3.0f), ColorRGBA32(1, 2, 3, 4), 5.0f, 8u);
    const HaloManager::Halo& updated = m_Manager->GetHalos()[1];
    EXPECT_EQ(updated.position, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(updated.color, ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(updated.size, 5.0f);
    EXPECT_EQ(updated.layers, 8u);

    for (int id : {2, 3, 4})
        m_Manager->DeleteHalo(id);
    EXPECT_EQ(m_Manager->AddHalo(), 1) << "an empty manager starts again at 1";
}

TEST_F(HaloManagerTest, TheManagerIsACameraRenderableAtQueue3000WhileItLives)
{
    auto entries = [] {
        std::vector<std::pair<int, Renderable*>> found;
        for (const auto& entry : GetRenderManager().GetCameraRenderables())
            found.push_back(entry);
        return found;
    };
    m_Manager->AwakeAfterLoad(kAwakeMadeFromCode); // a second wake adds no second entry
    EXPECT_EQ(entries(), (std::vector<std::pair<int, Renderable*>>{{3000, m_Manager}}));
    Object::DestroySingleObject(m_Manager);
    m_Manager = nullptr;
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(GetHaloManager(), nullptr) << "the slot is cleared with it";
}

// The 21 vertices of a halo at camera-space (x, y, z) of size s, as the strip must hold them.
std::vector<Vertex> ExpectedStrip(float x, float y, float z, float s, ColorRGBA32 color)
{
    const Vertex c{x, y, z + 0.333f * s, color, 0.5f, 0.5f};
    auto rim = [&](float dx, float dy, float u, float v) { return Vertex{x + dx, y + dy, z, color, u, v}; };
    return {c,
            c,
            rim(-s, 0, 0, 0.5f),
            c,
            rim(-s, -s, 0, 0),
            c,
            rim(0, -s, 0.5f, 0),
            c,
            rim(s, -s, 1, 0),
            c,
            rim(s, 0, 1, 0.5f),
            c,
            rim(s, s, 1, 1),
            c,
            rim(0, s, 0.5f, 1),
            c,
            rim(-s, s, 0, 1),
            c,
            rim(-s, 0, 0, 0.5f),
            c,
            c};
}

void ExpectVertices(const std::vector<Vertex>& actual, size_t first, const std::vector<Vertex>& expected)
{
    ASSERT_GE(actual.size(), first + expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const Vertex& a = actual[first + i];
        const Vertex& e = expected[i];
        SCOPED_TRACE("vertex " + std::to_string(first + i));
        EXPECT_FLOAT_EQ(a.x, e.x);
        EXPECT_FLOAT_EQ(a.y, e.y);
        EXPECT_FLOAT_EQ(a.z, e.z);
        EXPECT_EQ(a.u, e.u);
        EXPECT_EQ(a.v, e.v);
        EXPECT_EQ(a.color, e.color);
    }
}

TEST_F(HaloManagerTest, OneHaloIsAFanOfEightTrianglesInCameraSpaceDrawnUnderAnIdentityView)
{
    Add(Vector3f(1.0f, 2.0f, 10.0f), 2.0f, ColorRGBA32(200, 100, 50, 240), 1u << 3);
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    const float world[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);
    Render();

    ASSERT_EQ(m_Device.vbo.requests.size(), 1u);
    EXPECT_EQ(m_Device.vbo.requests[0].channelMask, 13u);
    EXPECT_EQ(m_Device.vbo.requests[0].maxVertices, 21u);
    EXPECT_EQ(m_Device.vbo.requests[0].primitiveType, kDrawTriangleStrip);
    EXPECT_EQ(m_Device.vbo.GetChunkStride(), 24u);
    EXPECT_EQ(m_Device.vbo.released, std::vector<uint32_t>{21});
    ASSERT_EQ(m_Device.draws.size(), 1u);
    const HaloRecordingDevice::Draw& draw = m_Device.draws[0];
    ExpectVertices(draw.vertices, 0, ExpectedStrip(1.0f, 2.0f, -10.0f, 2.0f, ColorRGBA32(200, 100, 50, 240)));
    EXPECT_EQ(Values(draw.view.m_Data), Values(Matrix4x4f::identity().m_Data));
    EXPECT_EQ(Values(draw.world.m_Data), Values(Matrix4x4f::identity().m_Data));
    EXPECT_EQ(Values(m_Device.GetViewMatrix()), Values(view)) << "the view comes back";
    EXPECT_EQ(Values(m_Device.GetWorldMatrix()), Values(world)) << "the world comes back";

    // The camera's pose moves the halo in camera space: a camera at (0, 0, -5) sees it 15 away.
    m_Camera->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -5.0f));
    Render();
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ExpectVertices(m_Device.draws[0].vertices, 0, ExpectedStrip(1.0f, 2.0f, -15.0f, 2.0f, ColorRGBA32(200, 100, 50, 240)));

    Material* material = GetHaloMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), 13);
    EXPECT_EQ(material->GetShader(), m_Mapper->FindShader("Hidden/Internal-Halo"));
}

// Within two sizes of the camera a halo fades: k = 255 (d / s - 1) rounded half up, and each
// channel c becomes (c (k + 1)) >> 8.
TEST_F(HaloManagerTest, AHaloFadesOverItsLastSizeOfDistance)
{
    const struct
    {
        float distanceInSizes;
        ColorRGBA32 expected;
    } cases[] = {
        {1.5f, ColorRGBA32(128, 100, 64, 128)}, // k = 128: x 129 / 256
        {1.25f, ColorRGBA32(64, 50, 32, 64)},   // k = 64 (63.75 rounded): x 65 / 256
        {1.0f, ColorRGBA32(0, 0, 0, 0)},        // k = 0, just not too close
        {2.0f, ColorRGBA32(255, 200, 128, 255)}, // at two sizes: unchanged
        {3.0f, ColorRGBA32(255, 200, 128, 255)},
    };
    const float size = 4.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distanceInSizes);
        const int id = Add(Vector3f(0.0f, 0.0f, c.distanceInSizes * size), size, ColorRGBA32(255, 200, 128, 255));
        Render();
        ASSERT_EQ(m_Device.draws.size(), 1u);
        ASSERT_EQ(m_Device.draws[0].vertices.size(), 21u);
        for (const Vertex& vertex : m_Device.draws[0].vertices)
            ASSERT_EQ(vertex.color, c.expected);
        m_Manager->DeleteHalo(id);
    }
}

TEST_F(HaloManagerTest, HalosTheCameraDoesNotSeeAddNoVertices)
{
    m_Camera->SetCullingMask(~(1u << 5));
    const ColorRGBA32 seen(10, 20, 30, 40);
    const ColorRGBA32 skipped(99, 99, 99, 99);
    Add(Vector3f(0.0f, 0.0f, 0.5f), 1.0f, skipped);               // closer than its size
    Add(Vector3f(3.0f, 0.0f, 20.0f), 1.0f, seen, 1u);             // seen
    Add(Vector3f(0.0f, 0.0f, -10.0f), 1.0f, skipped);             // behind the camera
    Add(Vector3f(0.0f, 0.0f, 20.0f), 1.0f, skipped, 1u << 5);     // on a layer the camera culls
    Add(Vector3f(-3.0f, 1.0f, 30.0f), 2.0f, seen, (1u << 5) | 2u); // one of its layers is rendered
    Render();
    ASSERT_EQ(m_Device.vbo.requests.size(), 1u);
    EXPECT_EQ(m_Device.vbo.requests[0].maxVertices, 5u * 21u) << "room for every halo considered";
    EXPECT_EQ(m_Device.vbo.released, std::vector<uint32_t>{2 * 21});
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].vertices.size(), 42u);
    ExpectVertices(m_Device.draws[0].vertices, 0, ExpectedStrip(3.0f, 0.0f, -20.0f, 1.0f, seen));
    ExpectVertices(m_Device.draws[0].vertices, 21, ExpectedStrip(-3.0f, 1.0f, -30.0f, 2.0f, seen));

    // Nothing seen: the chunk goes back empty and nothing is drawn.
    m_Camera->SetCullingMask(1u << 7);
    Render();
    EXPECT_EQ(m_Device.vbo.released, std::vector<uint32_t>{0});
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(HaloManagerTest, OnlyTheFirst3120HalosOfARenderAreConsidered)
{
    // Halo i at x = i: the last one written tells which records were walked.
    for (int i = 0; i < 3200; ++i)
        Add(Vector3f(static_cast<float>(i), 0.0f, 100.0f), 1.0f);
    Render();
    ASSERT_EQ(m_Device.vbo.requests.size(), 1u);
    EXPECT_EQ(m_Device.vbo.requests[0].maxVertices, 65520u);
    EXPECT_EQ(m_Device.vbo.released, std::vector<uint32_t>{65520});
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ASSERT_EQ(m_Device.draws[0].vertices.size(), 65520u);
    EXPECT_FLOAT_EQ(m_Device.draws[0].vertices.back().x, 3119.0f);
    EXPECT_FLOAT_EQ(m_Device.draws[0].vertices[20 * 21].x, 20.0f);

    // With the first 200 behind the camera, records 3120 on still stay out.
    for (int i = 0; i < 200; ++i)
        m_Manager->UpdateHalo(i + 1, Vector3f(0.0f, 0.0f, -5.0f), ColorRGBA32(1, 1, 1, 1), 1.0f, 1u);
    Render();
    EXPECT_EQ(m_Device.vbo.released, std::vector<uint32_t>{2920 * 21});
}

// A light with m_DrawHalo keeps its record through the light halo calls: size = halo strength x
// range, colour = the light's colour x strength x intensity x alpha, layer mask of its game object.
TEST_F(HaloManagerTest, ALightsHaloFollowsItsRangeAndTheHaloStrength)
{
    auto* settings =
        static_cast<RenderSettings*>(Object::Produce(RenderSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    settings->Reset();
    m_ObjectIDs.push_back(settings->GetInstanceID());
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    settings->SetHaloStrength(0.4f);

    GameObject* gameObject = CreateGameObjectWithComponentIDs("Lamp", {Light::kClassID});
    m_GameObjects.push_back(gameObject);
    gameObject->SetLayer(6);
    gameObject->GetTransformPtr()->SetPosition(Vector3f(2.0f, 1.0f, 30.0f));
    Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
    light.SetType(kLightPoint);
    light.SetRange(15.0f);
    light.SetColor(ColorRGBAf(1.0f, 0.5f, 0.2f, 1.0f));
    light.SetIntensity(1.0f);
    EXPECT_TRUE(m_Manager->GetHalos().empty()) << "no halo until m_DrawHalo";
    light.SetDrawHalo(true);
    ASSERT_EQ(m_Manager->GetHalos().size(), 1u);
    const HaloManager::Halo& halo = m_Manager->GetHalos()[0];
    EXPECT_EQ(light.GetHaloHandle(), halo.id);
    EXPECT_FLOAT_EQ(halo.size, 6.0f);
    EXPECT_EQ(halo.color, ColorRGBA32(102, 51, 20, 102));
    EXPECT_EQ(halo.layers, 1u << 6);
    EXPECT_EQ(halo.position, Vector3f(2.0f, 1.0f, 30.0f));

    // Drawn where the light stands, as big as its halo.
    Render();
    ASSERT_EQ(m_Device.draws.size(), 1u);
    ExpectVertices(m_Device.draws[0].vertices, 0, ExpectedStrip(2.0f, 1.0f, -30.0f, 6.0f, ColorRGBA32(102, 51, 20, 102)));

    // A stronger halo and a longer range follow at the light's next refresh.
    settings->SetHaloStrength(1.0f);
    light.SetRange(20.0f);
    EXPECT_FLOAT_EQ(m_Manager->GetHalos()[0].size, 20.0f);
    EXPECT_EQ(m_Manager->GetHalos()[0].color, ColorRGBA32(255, 128, 51, 255));

    light.SetEnabled(false);
    EXPECT_TRUE(m_Manager->GetHalos().empty()) << "a disabled light takes its halo away";
    EXPECT_EQ(light.GetHaloHandle(), 0);
    light.SetEnabled(true);
    EXPECT_EQ(m_Manager->GetHalos().size(), 1u);

    // The scene's manager goes (a level switch) while the light lives on: the light's id is cleared
    // rather than left to name a record of the next manager, and its next refresh adds a new halo
    // there. Another light's record in the new manager is not touched by it.
    Object::DestroySingleObject(m_Manager);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_EQ(GetLightHaloCalls(), &GetHaloManagerLightCalls()) << "the calls stay registered";
    m_Manager = NewManager();
    SetManagerInContext(ManagerContext::kHaloManager, m_Manager);
    const int other = Add(Vector3f(0.0f, 0.0f, 50.0f), 1.0f);
    GetGlobalCallbacks().levelWasLoaded().Invoke(); // the level switch's end refreshes every light
    EXPECT_EQ(Ids(), (std::vector<int>{other, other + 1}));
    EXPECT_EQ(m_Manager->GetHalos()[0].size, 1.0f) << "the other light's halo is left alone";
    EXPECT_EQ(light.GetHaloHandle(), other + 1);

    // Without a manager a light has no halo.
    SetManagerInContext(ManagerContext::kHaloManager, nullptr);
    light.SetEnabled(false);
    light.SetEnabled(true);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    SetManagerInContext(ManagerContext::kHaloManager, m_Manager);
}

TEST_F(HaloManagerTest, WithoutTheHaloShaderNothingIsDrawnAndNothingIsSaid)
{
    Add(Vector3f(0.0f, 0.0f, 10.0f), 1.0f);
    m_Mapper->ClearShaders();
    {
        CapturedReports reports;
        Render();
        EXPECT_TRUE(m_Device.vbo.requests.empty());
        EXPECT_TRUE(m_Device.draws.empty());
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    EXPECT_EQ(GetHaloMaterial(), nullptr) << "no material without the shader";

    // The shader found later: the next render makes the material and draws.
    m_Mapper->AddShader(NewTestShader(m_ObjectIDs, kHaloShaderSource), "Hidden/Internal-Halo");
    Render();
    EXPECT_EQ(m_Device.draws.size(), 1u);
}

TEST_F(HaloManagerTest, AReplacementShaderRenderAndAnEmptyManagerDrawNothing)
{
    Render();
    EXPECT_TRUE(m_Device.vbo.requests.empty()) << "no halos";

    Add(Vector3f(0.0f, 0.0f, 10.0f), 1.0f);
    m_Results.replacementShader = NewTestShader(m_ObjectIDs, "Shader \"Test/Replace\" { SubShader { Pass { } } }");
    Render();
    EXPECT_TRUE(m_Device.vbo.requests.empty());
    EXPECT_TRUE(m_Device.draws.empty());
    m_Results.replacementShader = nullptr;

    // Without a current camera there is nothing to draw for either.
    GetRenderManager().SetCurrentCamera(nullptr);
    Render();
    EXPECT_TRUE(m_Device.vbo.requests.empty());
}
} // namespace
