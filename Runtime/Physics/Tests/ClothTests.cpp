// The cloth base, the interactive cloth and the cloth renderer on the kit's soft bodies.

#include <cmath>

#include "Platform/Physics/PhysicsCloth.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/GraphicsDevice/Tests/GfxTestDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

using Orvel::Cloth;
using Orvel::InteractiveCloth;

namespace
{
// A vertex buffer that keeps what it is given and the last draw.
class RecordingVBO : public VBO
{
public:
    void UpdateVertexData(const VertexBufferData& buffer) override
    {
        VBO::UpdateVertexData(buffer);
        channels = buffer.currentChannels;
        vertexCount = buffer.vertexCount;
        ++vertexUploads;
    }
    void DrawVBO(const VertexChannelBindings&, size_t, uint32_t indices, int, uint32_t, uint32_t vertices) override
    {
        drawnIndices = indices, drawnVertices = vertices;
    }
    uint32_t channels = 0, vertexCount = 0, drawnIndices = 0, drawnVertices = 0;
    int vertexUploads = 0;
};

class ClothTestDevice : public GfxTestDevice
{
public:
    VBO* CreateVBO() override
    {
        auto* vbo = new RecordingVBO;
        RegisterVBO(*this, vbo);
        return vbo;
    }
};

class ClothTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        SetGfxDevice(&m_Device);
        Cloth::InitializeClass();
    }
    void TearDown() override
    {
        PhysicsWorldTest::TearDown();
        Cloth::CleanupClass();
        SetGfxDevice(nullptr);
    }
    // An n x n grid of vertices one unit apart: in the XY plane below y = 0 (normals toward +Z),
    // or flat in the XZ plane toward -Z (normals up),
    // and after them `duplicates` copies of its first vertices (same UVs) that the last row's
    // triangles use in place of the originals.
    Mesh& NewGrid(int n, int duplicates = 0, bool normals = true, bool flat = false)
    {
        std::vector<Vector3f> v;
        std::vector<Vector2f> uv;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                v.push_back(flat ? Vector3f(float(x), 0, -float(y)) : Vector3f(float(x), -float(y), 0)), uv.push_back({x / float(n - 1), y / float(n - 1)});
        for (int d = 0; d < duplicates; ++d)
            v.push_back(v[size_t(d)]), uv.push_back(uv[size_t(d)]);
        std::vector<int32_t> indices;
        auto id = [&](int x, int y) { return y == 0 && x < duplicates ? n * n + x : y * n + x; };
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                indices.insert(indices.end(), {id(x, y), id(x, y + 1), id(x + 1, y), id(x + 1, y), id(x, y + 1), id(x + 1, y + 1)});
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(mesh->GetInstanceID());
        EXPECT_TRUE(mesh->SetVertices(v));
        if (normals)
            EXPECT_TRUE(mesh->SetNormals(std::vector<Vector3f>(v.size(), flat ? Vector3f(0, 1, 0) : Vector3f(0, 0, 1))));
        EXPECT_TRUE(mesh->SetUV(uv));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), indices.size(), 0, kMeshTopologyTriangles));
        return *mesh;
    }
    // A cloth object (not yet woken) with the mesh; the caller sets it up, then Wake.
    GameObject& MakeCloth(Mesh& mesh, const Vector3f& position = {0, 0, 0})
    {
        GameObject* gameObject = CreateGameObjectNoComponents("Cloth");
        AddComponent(*gameObject, Transform::kClassID);
        gameObject->GetTransformPtr()->SetPosition(position);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        AddComponent(*gameObject, InteractiveCloth::kClassID);
        AddComponent(*gameObject, ClothRenderer::kClassID);
        Get<InteractiveCloth>(*gameObject).SetMesh(PPtr<Mesh>(&mesh));
        return *gameObject;
    }
    void Wake(GameObject& gameObject)
    {
        gameObject.Activate();
        Get<InteractiveCloth>(gameObject).AwakeAfterLoad(kAwakeMadeFromCode);
        Get<ClothRenderer>(gameObject).AwakeAfterLoad(kAwakeMadeFromCode);
    }
    static void Draw(ClothRenderer& renderer,
                     uint32_t channels = kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTexCoord0)
    {
        VertexChannelBindings bindings;
        for (int c = 0; c < kVertexChannelCount; ++c)
            if (channels & (1u << c))
                bindings.Bind(c, c + 1);
        renderer.Render(0, bindings);
    }
    ClothTestDevice m_Device;
};

// The shared generator's words after seeding with 1, and its first draw worked out by hand.
uint32_t FirstDrawOfSeedOne()
{
    uint32_t x = 1, y = 0x6C078966u, z = 0x714ACB3Fu, w = 0xDBFFE6DCu;
    const uint32_t t = x ^ (x << 11);
    x = y, y = z, z = w;
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}
} // namespace

TEST_F(ClothTest, GridPinnedAtTwoCornersHangsAndDrawsTheWeldedVertices)
{
    // 10 x 10 vertices, 4 of them duplicated (same position and UV): 100 simulation vertices, no
    // render remap.
    Mesh& grid = NewGrid(10, 4, true, true);
    GameObject& left = Make("Left Pin", {0, 0, 0}, {BoxCollider::kClassID});
    GameObject& right = Make("Right Pin", {9, 0, 0}, {BoxCollider::kClassID});
    Get<BoxCollider>(left).SetSize({0.2f, 0.2f, 0.2f});
    Get<BoxCollider>(right).SetSize({0.2f, 0.2f, 0.2f});
    GameObject& object = MakeCloth(grid);
    auto& cloth = Get<InteractiveCloth>(object);
    cloth.m_AttachedColliders = {{PPtr<Collider>(&Get<BoxCollider>(left)), false, false},
                                 {PPtr<Collider>(&Get<BoxCollider>(right)), true, true},
                                 {PPtr<Collider>(), false, false}}; // a missing collider is skipped
    Wake(object);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetSimulationVertexCount(), 100u);
    EXPECT_FALSE(cloth.UsesRemapForRender());
    EXPECT_EQ(cloth.GetKitCloth()->GetAttachmentCount(), 2);
    Steps(60);
    std::vector<PhysicsVec3> p;
    cloth.GetKitCloth()->GetPositions(p);
    EXPECT_NEAR(p[0].y, 0, 1e-3);   // pinned corners stay
    EXPECT_NEAR(p[9].x, 9, 1e-3);
    EXPECT_LT(p[95].y, -3.0f);      // the far edge swings down
    auto& renderer = Get<ClothRenderer>(object);
    Draw(renderer);
    EXPECT_EQ(renderer.GetLastDrawnVertexCount(), 100u);
    EXPECT_EQ(renderer.GetLastDrawnIndexCount(), 9u * 9u * 6u);
    EXPECT_EQ(cloth.GetKitVertexCount(), 0u) << "the draw takes the fresh data";
    // The bounds follow the simulated vertices.
    EXPECT_LT(renderer.GetClothBounds().GetMin().y, -3.0f);
    // The pass's channels that the cloth has; colour is white without the mesh's own.
    EXPECT_EQ(renderer.GetBufferChannels(), kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor | kVertexMaskTexCoord0);
    EXPECT_EQ(cloth.GetColors()[0], ColorRGBA32(255, 255, 255, 255));
    // A pass wanting tangents the mesh lacks, with nothing new simulated, does not refill.
    auto* vbo = static_cast<RecordingVBO*>(renderer.GetVBO());
    const int uploads = vbo->vertexUploads;
    Draw(renderer, kVertexMaskPosition | kVertexMaskTangent);
    EXPECT_EQ(vbo->vertexUploads, uploads);
    EXPECT_EQ(vbo->drawnVertices, 100u);
}

TEST_F(ClothTest, RandomAccelerationFollowsTheSeedOneSequenceAfterEveryLoad)
{
    Cloth::InitializeClass();
    auto& random = Orvel::GetClothRandom();
    EXPECT_EQ(random.x, 1u);
    EXPECT_EQ(random.y, 0x6C078966u);
    EXPECT_EQ(random.z, 0x714ACB3Fu);
    EXPECT_EQ(random.w, 0xDBFFE6DCu);
    GameObject& object = MakeCloth(NewGrid(3));
    auto& cloth = Get<InteractiveCloth>(object);
    cloth.SetRandomAcceleration({1, 0, 0});
    Wake(object);
    for (int load = 0; load < 2; ++load)
    {
        random.Next(); // some other draw, then a level load restarts the sequence
        GetGlobalCallbacks().levelWasLoaded().Invoke();
        cloth.FixedUpdate();
        const float o = float(FirstDrawOfSeedOne() & 0x7FFFFF) * 1.1920930e-7f;
        const PhysicsVec3 a = cloth.GetKitCloth()->GetExternalAcceleration();
        EXPECT_FLOAT_EQ(a.x, 1 - 2 * o) << load;
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_EQ(a.z, 0.0f);
    }
    // The largest draw may round to 1 in float: the acceleration stays within [-1, 1].
    random.w = 0x7FFFFF, random.x = random.y = random.z = 0;
    EXPECT_LE(random.NextFloat(), 1.0f);
}

TEST_F(ClothTest, DisabledOrInvisibleClothSleepsUntilNoReasonRemains)
{
    GameObject& object = MakeCloth(NewGrid(4));
    auto& cloth = Get<InteractiveCloth>(object);
    auto& renderer = Get<ClothRenderer>(object);
    Wake(object);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    cloth.SetEnabled(false);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    EXPECT_TRUE(cloth.GetKitCloth()->GetFlags() & kClothStatic);
    std::vector<PhysicsVec3> before, after;
    cloth.GetKitCloth()->GetPositions(before);
    Steps(10);
    cloth.GetKitCloth()->GetPositions(after);
    EXPECT_EQ(before[15].y, after[15].y) << "a disabled cloth does not move";
    renderer.RendererBecameInvisible();
    cloth.SetEnabled(true);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping()) << "the invisible renderer still holds it";
    renderer.RendererBecameVisible();
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
    EXPECT_EQ(cloth.GetSuspendCount(), 0);
    Steps(10);
    cloth.GetKitCloth()->GetPositions(after);
    EXPECT_LT(after[15].y, before[15].y);
    // Not paused on invisibility when the renderer is told so.
    renderer.SetPauseWhenNotVisible(false);
    renderer.RendererBecameInvisible();
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
}

TEST_F(ClothTest, SettersClampAndKeepTheKitCreatable)
{
    GameObject& object = MakeCloth(NewGrid(3));
    auto& cloth = Get<InteractiveCloth>(object);
    Wake(object);
    struct Case
    {
        const char* what;
        void (*set)(InteractiveCloth&);
        float (*get)(InteractiveCloth&);
        const char* message;
        float stored;
    } cases[] = {
        {"thickness -1", [](InteractiveCloth& c) { c.SetThickness(-1); }, [](InteractiveCloth& c) { return c.GetThickness(); },
         "value must be greater than 0", 0.00001f},
        {"stretching 0", [](InteractiveCloth& c) { c.SetStretchingStiffness(0); }, [](InteractiveCloth& c) { return c.GetStretchingStiffness(); },
         "value must be greater than 0", 0.00001f},
        {"density 0", [](InteractiveCloth& c) { c.SetDensity(0); }, [](InteractiveCloth& c) { return c.GetDensity(); },
         "value must be greater than 0", 0.00001f},
        {"friction 2", [](InteractiveCloth& c) { c.SetFriction(2); }, [](InteractiveCloth& c) { return c.GetFriction(); },
         "value must be smaller than or equal to 1", 1.0f},
        {"attachment tear -1", [](InteractiveCloth& c) { c.SetAttachmentTearFactor(-1); },
         [](InteractiveCloth& c) { return c.GetAttachmentTearFactor(); }, "value must be greater than or equal to 0", 0.0f},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        c.set(cloth);
        EXPECT_TRUE(reports.Contains(c.message)) << c.what;
        EXPECT_FLOAT_EQ(c.get(cloth), c.stored) << c.what;
        EXPECT_NE(cloth.GetKitCloth(), nullptr) << c.what << ": the kit still takes the cloth";
    }
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetDesc().thickness, 0.00001f);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetDesc().density, 0.00001f);
}

// An acceleration the solver cannot take (a damaged file's 1e30, or not a number) is limited
// with a message: at 1e30 a few steps carried the particles past the float range and the
// soft-body solver crashed on its bounds.
TEST_F(ClothTest, AccelerationsTheSolverCannotTakeAreLimited)
{
    GameObject& object = MakeCloth(NewGrid(3));
    auto& cloth = Get<InteractiveCloth>(object);
    Wake(object);
    {
        CapturedReports reports;
        cloth.SetRandomAcceleration({0, 0, 1e30f});
        EXPECT_TRUE(reports.Contains("acceleration must be at most 10000"));
        EXPECT_FLOAT_EQ(cloth.GetRandomAcceleration().z, 1e4f);
    }
    {
        CapturedReports reports;
        cloth.SetExternalAcceleration({std::nanf(""), 0, 0});
        EXPECT_TRUE(reports.Contains("acceleration must be finite"));
        EXPECT_EQ(cloth.GetExternalAcceleration().x, 0.0f);
    }
    {
        CapturedReports reports;
        cloth.SetExternalAcceleration({0, -3, 2});
        EXPECT_FALSE(reports.Contains("acceleration")) << "a usual value is taken as it is";
        EXPECT_EQ(cloth.GetExternalAcceleration().y, -3.0f);
    }
    Steps(10);
    std::vector<PhysicsVec3> positions;
    cloth.GetKitCloth()->GetPositions(positions);
    for (const PhysicsVec3& p : positions)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST_F(ClothTest, BadMeshesMakeNoKitCloth)
{
    {
        CapturedReports reports;
        GameObject& object = MakeCloth(NewGrid(3, 0, false));
        Wake(object);
        EXPECT_TRUE(reports.Contains("Cloth simulation requires normals!"));
        EXPECT_NE(Get<InteractiveCloth>(object).GetKitCloth(), nullptr) << "it simulates with zero normals";
    }
    {
        // 200 x 200 = 40,000 vertices with room for tearing: 80,000 do not fit 16-bit indices.
        CapturedReports reports;
        GameObject& object = MakeCloth(NewGrid(200));
        Get<InteractiveCloth>(object).SetTearFactor(0.5f);
        Wake(object);
        EXPECT_TRUE(reports.Contains("keep 16-bit indices")) << reports.Text();
        EXPECT_EQ(Get<InteractiveCloth>(object).GetKitCloth(), nullptr);
        Draw(Get<ClothRenderer>(object));
        EXPECT_EQ(Get<ClothRenderer>(object).GetLastDrawnVertexCount(), 0u);
    }
    {
        // A mesh of points only cooks no cloth.
        CapturedReports reports;
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(mesh->GetInstanceID());
        mesh->SetVertices(std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        const int32_t points[] = {0, 1, 2};
        mesh->SetIndices(points, 3, 0, kMeshTopologyPoints);
        GameObject& object = MakeCloth(*mesh);
        Wake(object);
        EXPECT_TRUE(reports.Contains("non-triangle mesh"));
        EXPECT_EQ(Get<InteractiveCloth>(object).GetKitCloth(), nullptr);
    }
    // Cooking refuses what the kit cannot simulate.
    std::vector<uint8_t> out;
    const PhysicsVec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t bad[3] = {0, 1, 3};
    EXPECT_FALSE(PhysicsCookClothMesh({3, 1, v, bad, 2}, out));
    EXPECT_EQ(PhysicsCreateClothMesh(out.data(), out.size()), nullptr);
}

TEST_F(ClothTest, RenderViewMapsEveryMeshVertexThroughTheRemap)
{
    // Duplicates whose UVs differ from their first occurrence keep a render view, and that view
    // shows each mesh vertex at its own simulation vertex, wherever the duplicates stand.
    Mesh& grid = NewGrid(4, 2);
    std::vector<Vector2f> uv = grid.GetUV(0);
    uv[16].x = 0.75f; // the duplicate of vertex 0 has its own UV (a seam)
    grid.SetUV(uv);
    GameObject& object = MakeCloth(grid);
    auto& cloth = Get<InteractiveCloth>(object);
    Wake(object);
    ASSERT_TRUE(cloth.UsesRemapForRender());
    Steps(5);
    Draw(Get<ClothRenderer>(object));
    const auto& remap = cloth.GetRemap();
    ASSERT_EQ(remap.size(), 18u);
    for (size_t i = 0; i < remap.size(); ++i)
        ExpectWorldNear(cloth.GetRenderPositions()[i], cloth.GetSimulationPositions()[remap[i]]);
    EXPECT_EQ(Get<ClothRenderer>(object).GetLastDrawnVertexCount(), 18u);
    for (uint32_t k = 0; k < cloth.GetRenderIndexCount(); ++k)
        EXPECT_LT(cloth.GetRenderIndices()[k], 18u);

    // A duplicate before a distinct vertex (A B A' C, A' agreeing with A in UV): welding moves C to
    // simulation vertex 2, so mesh vertex 2 cannot be drawn from the simulation arrays.
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Assets.push_back(mesh->GetInstanceID());
    mesh->SetVertices(std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, -1, 0}});
    mesh->SetNormals(std::vector<Vector3f>(4, Vector3f(0, 0, 1)));
    mesh->SetUV(std::vector<Vector2f>{{0, 0}, {1, 0}, {0, 0}, {0, 1}});
    const int32_t triangles[] = {0, 3, 1, 2, 3, 1};
    mesh->SetIndices(triangles, 6, 0, kMeshTopologyTriangles);
    GameObject& other = MakeCloth(*mesh);
    auto& small = Get<InteractiveCloth>(other);
    Wake(other);
    ASSERT_EQ(small.GetSimulationVertexCount(), 3u);
    EXPECT_TRUE(small.UsesRemapForRender());
    Steps(3);
    Draw(Get<ClothRenderer>(other));
    ASSERT_EQ(small.GetRenderVertexCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
        ExpectWorldNear(small.GetRenderPositions()[i], small.GetSimulationPositions()[small.GetRemap()[i]]);
    EXPECT_EQ(small.GetUV()[3].y, 1.0f) << "mesh vertex 3 keeps its own UV";
}

TEST_F(ClothTest, TearingAddsVerticesAndEndsPressure)
{
    GameObject& top = Make("Top", {3.5f, 0, 0}, {BoxCollider::kClassID});
    Get<BoxCollider>(top).SetSize({8, 0.2f, 0.2f});
    GameObject& object = MakeCloth(NewGrid(8));
    auto& cloth = Get<InteractiveCloth>(object);
    cloth.m_AttachedColliders = {{PPtr<Collider>(&Get<BoxCollider>(top)), false, false}};
    cloth.SetTearFactor(0.01f);
    cloth.SetPressure(1);
    cloth.SetExternalAcceleration({0, -400, 0});
    Wake(object);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_TRUE(cloth.GetKitCloth()->GetFlags() & kClothTearable);
    EXPECT_FLOAT_EQ(cloth.GetKitCloth()->GetDesc().tearFactor, 1.01f);
    Steps(30);
    EXPECT_GT(cloth.GetKitCloth()->GetParticleCount(), 64);
    EXPECT_TRUE(cloth.IsTorn());
    EXPECT_FALSE(cloth.GetKitCloth()->GetFlags() & kClothPressure);
    cloth.SetPressure(1);
    EXPECT_FALSE(cloth.GetKitCloth()->GetFlags() & kClothPressure) << "a torn cloth gets no pressure back";
    Draw(Get<ClothRenderer>(object));
    const uint32_t drawn = Get<ClothRenderer>(object).GetLastDrawnVertexCount();
    EXPECT_EQ(drawn, uint32_t(cloth.GetKitCloth()->GetParticleCount()));
    for (uint32_t k = 0; k < cloth.GetRenderIndexCount(); ++k)
        ASSERT_LT(cloth.GetRenderIndices()[k], drawn);
    // Lowering the tear factor to 0 makes the cloth anew without tearing.
    cloth.SetTearFactor(0);
    EXPECT_FALSE(cloth.GetKitCloth()->GetFlags() & kClothTearable);
    EXPECT_EQ(cloth.GetKitCloth()->GetParticleCount(), 64);
}

TEST_F(ClothTest, ClothLiesOnTheFloorAndWakesWhenABodyComes)
{
    MakeFloor(); // top at y 0.5
    GameObject& object = MakeCloth(NewGrid(6, 0, true, true), {-2.5f, 1.5f, 2.5f});
    auto& cloth = Get<InteractiveCloth>(object);
    Wake(object);
    Steps(100);
    std::vector<PhysicsVec3> p;
    cloth.GetKitCloth()->GetPositions(p);
    EXPECT_GT(p[14].y, 0.45f) << "the cloth lies on the floor";
    EXPECT_LT(p[14].y, 0.9f);
    // Put to sleep, it wakes when a body comes within its bounds.
    cloth.GetKitCloth()->PutToSleep();
    GameObject& ball = Make("Ball", {0, 1.2f, 0}, {SphereCollider::kClassID, Rigidbody::kClassID});
    Get<SphereCollider>(ball).SetRadius(0.4f);
    Steps(2);
    EXPECT_FALSE(cloth.GetKitCloth()->IsSleeping());
}

TEST_F(ClothTest, ABallRolledIntoAHangingCurtainPushesItBack)
{
    // A 1 x 1.3 curtain hung from a rail above the floor, and a ball rolled into its lower half.
    MakeFloor(); // top at y 0.5
    GameObject& rail = Make("Rail", {0, 2.0f, 0}, {BoxCollider::kClassID});
    Get<BoxCollider>(rail).SetSize({1.1f, 0.05f, 0.05f});
    GameObject& object = MakeCloth(NewGrid(11, 0, true, false), {-0.5f, 2.0f, 0});
    object.GetTransformPtr()->SetLocalScale({0.1f, 0.13f, 1});
    auto& cloth = Get<InteractiveCloth>(object);
    cloth.SetThickness(0.04f);
    cloth.SetBendingStiffness(0.2f);
    cloth.SetDensity(0.4f);
    cloth.m_AttachedColliders = {{PPtr<Collider>(&Get<BoxCollider>(rail)), false, false}};
    Wake(object);
    Steps(50);
    EXPECT_LT(cloth.GetPeakDisplacement(), 0.1f) << "hanging still";
    GameObject& ball = Make("Ball", {0.2f, 1.65f, -0.4f}, {SphereCollider::kClassID, Rigidbody::kClassID, ConstantForce::kClassID});
    Get<SphereCollider>(ball).SetRadius(0.25f);
    Get<Rigidbody>(ball).SetMass(0.5f);
    Get<ConstantForce>(ball).m_Force = {0, 0, 1.0f};
    Steps(150);
    EXPECT_GT(cloth.GetPeakDisplacement(), 0.4f) << "the ball pushed the curtain back";
    EXPECT_GT(ball.GetTransformPtr()->GetPosition().z, 0.5f) << "and rolled on under it";
    EXPECT_LT(cloth.GetLargestDisplacement(), cloth.GetPeakDisplacement()) << "which swung back";
}
