// Skinned cloth: the hand-over of skinned vertices, the ties and their fade, the root's drag and
// inertia, the write-back in the root's orientation, and the physics manager's cloth scenes.

#include "Platform/Physics/PhysicsCloth.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Physics/Tests/PhysicsWorldTestSupport.h"

using Orvel::Cloth;
using Orvel::SkinnedCloth;

namespace
{
// One vertex of a skinned renderer's CPU copy: position, normal (the stride the cloth is given).
struct SkinnedVertex
{
    Vector3f position;
    Vector3f normal;
};

class SkinnedClothTest : public PhysicsWorldTest
{
protected:
    void SetUp() override
    {
        PhysicsWorldTest::SetUp();
        Cloth::InitializeClass();
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Time->SetTime(1.0);
        m_Assets.push_back(m_Time->GetInstanceID());
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        PhysicsWorldTest::TearDown();
        Cloth::CleanupClass();
    }
    // An n x n grid one unit apart, flat in the XZ plane toward -Z, facing up, on one bone; after
    // it, copies of its first `seams` vertices that the first row's triangles use.
    Mesh& NewSkinnedGrid(int n, int seams = 0)
    {
        std::vector<Vector3f> v;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                v.push_back(Vector3f(float(x), 0, -float(y)));
        for (int d = 0; d < seams; ++d)
            v.push_back(v[size_t(d)]);
        std::vector<int32_t> indices;
        auto id = [&](int x, int y) { return y == 0 && x < seams ? n * n + x : y * n + x; };
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                indices.insert(indices.end(), {id(x, y), id(x + 1, y), id(x, y + 1), id(x + 1, y), id(x + 1, y + 1), id(x, y + 1)});
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Assets.push_back(mesh->GetInstanceID());
        BoneInfluence one;
        one.weight[0] = 1;
        EXPECT_TRUE(mesh->SetVertices(v));
        EXPECT_TRUE(mesh->SetNormals(std::vector<Vector3f>(v.size(), Vector3f(0, 1, 0))));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), indices.size(), 0, kMeshTopologyTriangles));
        EXPECT_TRUE(mesh->SetBoneWeights(std::vector<BoneInfluence>(v.size(), one)));
        const Matrix4x4f identity = Matrix4x4f::identity();
        mesh->SetBindposes(&identity, 1);
        return *mesh;
    }
    // A skinned renderer with the mesh and a skinned cloth; the first row (z = 0) tied, the others
    // free to swing `freedom` from their skinned places.
    GameObject& MakeSkinned(Mesh& mesh, float freedom = 0.5f, const Vector3f& position = {0, 0, 0})
    {
        GameObject& object = Make("Skirt", position, {SkinnedMeshRenderer::kClassID, SkinnedCloth::kClassID});
        Get<SkinnedMeshRenderer>(object).SetMesh(&mesh);
        SkinnedCloth& cloth = Get<SkinnedCloth>(object);
        cloth.AwakeAfterLoad(kAwakeMadeFromCode);
        std::vector<Orvel::ClothConstrainCoefficients>& coefficients = cloth.GetCoefficients();
        const std::vector<Vector3f>& simulated = cloth.GetSimulationPositions();
        for (size_t k = 0; k < coefficients.size(); ++k)
        {
            coefficients[k].maxDistance = simulated[k].z > -0.5f ? 0.0f : freedom;
            coefficients[k].collisionSphereRadius = 0; // free to fall below the skinned surface
        }
        cloth.ApplyCoefficients();
        return object;
    }
    // What the renderer's cloth pass hands over: the mesh's vertices turned by rotation and moved by
    // offset (the skinning relative to the root's position), normals turned alike.
    static std::vector<SkinnedVertex> Skinned(Mesh& mesh, const Quaternionf& rotation = Quaternionf::identity(),
                                              const Vector3f& offset = {0, 0, 0})
    {
        std::vector<SkinnedVertex> out;
        for (const Vector3f& p : mesh.GetVertices())
            out.push_back({rotation * p + offset, rotation * Vector3f(0, 1, 0)});
        return out;
    }
    // One rendered frame of 0.02 s as the player loop runs it for skinned cloth.
    void Frame(SkinnedCloth& cloth, std::vector<SkinnedVertex>& buffer)
    {
        m_Time->SetTime(m_Time->GetCurTime() + 0.02);
        cloth.LateUpdate();
        cloth.ReceiveSkinnedVertices(&buffer[0].position, &buffer[0].normal, nullptr, int(sizeof(SkinnedVertex)));
        m_Manager->BeginClothStep();
        m_Manager->EndClothStep();
    }
    static int CountClothScenes()
    {
        int count = 0;
        for (PhysicsScene* scene : GetClothScenes())
            count += scene != nullptr ? 1 : 0;
        return count;
    }
    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(SkinnedClothTest, TiedRowStaysOnTheSkinningWhileTheFreeRowsHangWithinTheirReach)
{
    // 5 x 5 vertices and two seam copies: 25 simulation vertices, the copies drawn as their twins.
    Mesh& grid = NewSkinnedGrid(5, 2);
    GameObject& object = MakeSkinned(grid, 0.5f);
    SkinnedCloth& cloth = Get<SkinnedCloth>(object);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetSimulationVertexCount(), 25u);
    EXPECT_EQ(cloth.GetCoefficients().size(), 25u);
    EXPECT_EQ(Get<SkinnedMeshRenderer>(object).GetCloth(), &cloth);
    const Vector3f offset(0.5f, 2.0f, 0.0f);
    std::vector<SkinnedVertex> buffer;
    for (int frame = 0; frame < 60; ++frame)
    {
        buffer = Skinned(grid, Quaternionf::identity(), offset);
        Frame(cloth, buffer);
        if (frame == 0)
            // The first hand-over places the particles on the skinning, and the fade starts at 0.
            for (const SkinnedVertex& v : buffer)
                EXPECT_LT(Magnitude(v.position - (Skinned(grid, Quaternionf::identity(), offset)[&v - &buffer[0]].position)), 0.05f);
    }
    EXPECT_FLOAT_EQ(cloth.GetConstraintWeight(), 1.0f);
    const std::vector<SkinnedVertex> ties = Skinned(grid, Quaternionf::identity(), offset);
    for (size_t i = 0; i < buffer.size(); ++i)
    {
        const float away = Magnitude(buffer[i].position - ties[i].position);
        if (ties[i].position.z > offset.z - 0.5f)
            EXPECT_LT(away, 1e-4f) << "tied vertex " << i;
        else
        {
            EXPECT_LE(away, 0.5f + 1e-3f) << "free vertex " << i;
            EXPECT_LT(buffer[i].position.y, ties[i].position.y - 0.2f) << "free vertex " << i << " hangs";
        }
    }
    // The seam copies show their twins' simulated places.
    EXPECT_EQ(buffer[25].position, buffer[0].position);
    EXPECT_EQ(buffer[26].position, buffer[1].position);
    EXPECT_GT(SkinnedCloth::LargestSwing(), 0.2f);
    EXPECT_EQ(SkinnedCloth::CountKitCloths(), 1);
}

TEST_F(SkinnedClothTest, EnablingFadesTheReachInAndDisablingUnlinksTheRenderer)
{
    Mesh& grid = NewSkinnedGrid(3);
    GameObject& object = MakeSkinned(grid);
    SkinnedCloth& cloth = Get<SkinnedCloth>(object);
    SkinnedMeshRenderer& renderer = Get<SkinnedMeshRenderer>(object);
    cloth.SetEnabled(false);
    EXPECT_EQ(renderer.GetCloth(), nullptr);
    EXPECT_TRUE(cloth.GetKitCloth()->IsSleeping());
    cloth.SetEnabled(true);
    EXPECT_EQ(renderer.GetCloth(), &cloth);
    EXPECT_FLOAT_EQ(cloth.GetConstraintWeight(), 0.0f);
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float weight : expected)
    {
        m_Time->SetTime(m_Time->GetCurTime() + 0.02);
        cloth.LateUpdate();
        EXPECT_NEAR(cloth.GetConstraintWeight(), weight, 1e-4f);
    }
}

TEST_F(SkinnedClothTest, RootMotionDragsAndPushesTheCloth)
{
    Mesh& grid = NewSkinnedGrid(3);
    GameObject& object = MakeSkinned(grid);
    SkinnedCloth& cloth = Get<SkinnedCloth>(object);
    cloth.SetExternalAcceleration({0, 0, 1});
    Transform& root = *object.GetTransformPtr();
    auto acceleration = [&] {
        m_Time->SetTime(m_Time->GetCurTime() + 0.02);
        cloth.LateUpdate();
        const PhysicsVec3 a = cloth.GetKitCloth()->GetExternalAcceleration();
        return Vector3f(a.x, a.y, a.z);
    };
    // Standing still: the cloth's own acceleration alone.
    ExpectWorldNear(acceleration(), {0, 0, 1});
    // Moving at 2 along X: the first frame also pushes back against the start (v - 0 over 0.02 s),
    // then only the drag -u |u| 0.5 is left.
    root.SetPosition(root.GetPosition() + Vector3f(0.04f, 0, 0));
    ExpectWorldNear(acceleration(), {-2.0f - 100.0f, 0, 1}, 1e-2f);
    root.SetPosition(root.GetPosition() + Vector3f(0.04f, 0, 0));
    ExpectWorldNear(acceleration(), {-2.0f, 0, 1}, 1e-2f);
}

TEST_F(SkinnedClothTest, WriteBackIsInTheRootsOrientationWithOrWithoutAKit)
{
    const Quaternionf turn = AxisAngleToQuaternion({1, 0, 0}, kPi / 2);
    Mesh& grid = NewSkinnedGrid(3);
    {
        GameObject& object = MakeSkinned(grid, 0.0f);
        object.GetTransformPtr()->SetRotation(turn);
        SkinnedCloth& cloth = Get<SkinnedCloth>(object);
        ASSERT_NE(cloth.GetKitCloth(), nullptr);
        std::vector<SkinnedVertex> buffer = Skinned(grid, turn);
        Frame(cloth, buffer);
        // Every vertex is tied (reach 0): back in the root's frame, the mesh as it is.
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            ExpectWorldNear(buffer[i].position, grid.GetVertices()[i], 1e-3f);
            ExpectWorldNear(buffer[i].normal, {0, 1, 0}, 1e-3f);
        }
        DestroyObjectChecked(&object);
    }
    // Without a kit the cloth makes no kit cloth, and the renderer draws its plain skinning, in the
    // root's frame too.
    StopPhysics();
    SetPhysicsKitFactoryForTests(&NoPhysicsKit);
    StartPhysics();
    GameObject& object = MakeSkinned(grid, 0.0f);
    object.GetTransformPtr()->SetRotation(turn);
    SkinnedCloth& cloth = Get<SkinnedCloth>(object);
    EXPECT_EQ(cloth.GetKitCloth(), nullptr);
    std::vector<SkinnedVertex> buffer = Skinned(grid, turn);
    cloth.ReceiveSkinnedVertices(&buffer[0].position, &buffer[0].normal, nullptr, int(sizeof(SkinnedVertex)));
    for (size_t i = 0; i < buffer.size(); ++i)
        ExpectWorldNear(buffer[i].position, grid.GetVertices()[i], 1e-4f);
}

TEST_F(SkinnedClothTest, ANewMeshOnTheRendererRemakesTheClothAtTheNextHandOver)
{
    Mesh& small = NewSkinnedGrid(3);
    Mesh& large = NewSkinnedGrid(4);
    GameObject& object = MakeSkinned(small);
    SkinnedCloth& cloth = Get<SkinnedCloth>(object);
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    std::vector<SkinnedVertex> first = Skinned(small);
    Frame(cloth, first);
    Get<SkinnedMeshRenderer>(object).SetMesh(&large);
    const Vector3f offset(0, 3, 0);
    std::vector<SkinnedVertex> buffer = Skinned(large, Quaternionf::identity(), offset);
    Frame(cloth, buffer);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // The new cloth's first hand-over placed its particles on the skinning (not left where the
    // mesh has them, 3 below, and dragged to the edge of their reach).
    for (size_t i = 0; i < buffer.size(); ++i)
        EXPECT_LT(Magnitude(buffer[i].position - (large.GetVertices()[i] + offset)), 0.05f) << i;
    EXPECT_EQ(cloth.GetKitCloth()->GetParticleCount(), 16);
    EXPECT_EQ(cloth.GetCoefficients().size(), 16u);
    EXPECT_EQ(SkinnedCloth::CountKitCloths(), 1);
}

TEST_F(SkinnedClothTest, ClothsSpreadOverTheClothScenesAndAnEmptySceneIsReleased)
{
    const int processors = GetProcessorCount();
    EXPECT_EQ(int(GetClothScenes().size()), processors >= 2 ? std::min(4 * processors, 32) : 1);
    EXPECT_EQ(CountClothScenes(), 0) << "slots are filled on demand";
    Mesh& grid = NewSkinnedGrid(3);
    GameObject& first = MakeSkinned(grid);
    GameObject& second = MakeSkinned(grid);
    PhysicsCloth* a = Get<SkinnedCloth>(first).GetKitCloth();
    PhysicsCloth* b = Get<SkinnedCloth>(second).GetKitCloth();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    if (GetClothScenes().size() > 1)
    {
        EXPECT_NE(&a->GetScene(), &b->GetScene()) << "the second goes to the least loaded slot";
        EXPECT_EQ(CountClothScenes(), 2);
    }
    DestroyObjectChecked(&second);
    m_Time->SetTime(m_Time->GetCurTime() + 0.02);
    m_Manager->BeginClothStep();
    m_Manager->EndClothStep();
    EXPECT_EQ(CountClothScenes(), 1) << "the scene left without cloths is released";
}
