// The mesh's physics-shape cache against a counting physics module: one cook per shared mesh,
// failures not cached, stale after position or index changes only, released with the mesh, and
// the streams cooked on the loading thread made into meshes by the awake after a threaded read.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Player/TestSupport/CountingPhysics.h"

namespace
{
class MeshPhysicsCacheTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            if (mesh != nullptr)
                Object::DestroySingleObject(mesh);
        EXPECT_EQ(m_Physics.LiveMeshes(false) + m_Physics.LiveMeshes(true), 0u) << "every mesh made was released";
        EXPECT_TRUE(m_Physics.liveStreams.empty()) << "every stream cooked was released";
        EXPECT_EQ(m_Physics.misuse, 0);
    }
    Mesh& NewMesh()
    {
        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    Mesh& NewQuad()
    {
        Mesh& mesh = NewMesh();
        EXPECT_TRUE(mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
        EXPECT_TRUE(mesh.SetTriangles({0, 1, 2, 0, 2, 3}));
        return mesh;
    }
    // Destroys the mesh now (the fixture forgets it).
    void Destroy(Mesh& mesh)
    {
        for (Mesh*& kept : m_Meshes)
            if (kept == &mesh)
                kept = nullptr;
        Object::DestroySingleObject(&mesh);
    }
    CountingPhysics m_Physics;
    ScopedPhysicsModule m_Registered {&m_Physics};
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshPhysicsCacheTest, CollidersShareOneCookedMeshOfEachKind)
{
    Mesh& mesh = NewQuad();
    PhysicsMeshHandle triangles = mesh.GetSharedTriangleShape();
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(m_Physics.lastMesh, &mesh);
    EXPECT_EQ(m_Physics.lastTransformFlags, 0) << "the vertices are cooked untransformed";
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(m_Physics.lastTransform.Get(row, column), row == column ? 1.0f : 0.0f) << "the identity";
    EXPECT_EQ(mesh.GetSharedTriangleShape(), triangles);
    PhysicsMeshHandle convex = mesh.GetSharedConvexShape();
    EXPECT_NE(convex, nullptr);
    EXPECT_NE(convex, triangles);
    EXPECT_EQ(mesh.GetSharedConvexShape(), convex);
    EXPECT_EQ(m_Physics.cookAndCreate[0], 1);
    EXPECT_EQ(m_Physics.cookAndCreate[1], 1);

    // Each kind goes back through its own call, once, with the mesh.
    Destroy(mesh);
    EXPECT_EQ(m_Physics.released[0], 1);
    EXPECT_EQ(m_Physics.released[1], 1);
    EXPECT_FALSE(m_Physics.IsLive(triangles));
    EXPECT_FALSE(m_Physics.IsLive(convex));
}

TEST_F(MeshPhysicsCacheTest, AFailedCookIsNotKeptAndNoModuleCooksNothing)
{
    Mesh& mesh = NewQuad();
    m_Physics.failCooking = true;
    EXPECT_EQ(mesh.GetSharedTriangleShape(), nullptr);
    m_Physics.failCooking = false;
    EXPECT_NE(mesh.GetSharedTriangleShape(), nullptr) << "the next request cooks anew";
    EXPECT_EQ(m_Physics.cookAndCreate[0], 2);

    Mesh& other = NewQuad();
    {
        ScopedPhysicsModule none(nullptr);
        EXPECT_EQ(other.GetSharedConvexShape(), nullptr);
        other.SetMeshUsageFlags(kMeshUsagePrepareConvexShape | kMeshUsagePrepareTriangleShape);
        other.PrepareLoadedData();
        other.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    }
    EXPECT_EQ(m_Physics.cookAndCreate[1] + m_Physics.cookToStream[0] + m_Physics.cookToStream[1], 0);
    EXPECT_EQ(other.GetPhysicsCache().GetConvexMesh(), nullptr);
}

TEST_F(MeshPhysicsCacheTest, PositionAndIndexChangesMakeTheCacheStaleAndOtherChannelsDoNot)
{
    const struct
    {
        const char* change;
        bool stale;
        bool (*apply)(Mesh&);
    } cases[] = {
        {"new positions", true, [](Mesh& m) { return m.SetVertices({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}); }},
        {"new indices", true, [](Mesh& m) { return m.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles); }},
        {"fewer sub-meshes", true, [](Mesh& m) { m.SetSubMeshCount(0); return true; }},
        {"cleared", true, [](Mesh& m) { m.Clear(); return true; }},
        {"colours", false, [](Mesh& m) { return m.SetColors32(std::vector<ColorRGBA32>(4, ColorRGBA32(1, 2, 3, 4))); }},
        {"normals", false, [](Mesh& m) { m.RecalculateNormals(); return true; }},
        {"bounds", false, [](Mesh& m) { m.RecalculateBounds(); return true; }},
    };
    for (const auto& c : cases)
    {
        Mesh& mesh = NewQuad();
        PhysicsMeshHandle shared = mesh.GetSharedTriangleShape();
        ASSERT_TRUE(c.apply(mesh)) << c.change;
        EXPECT_EQ(mesh.GetPhysicsCache().IsStale(), c.stale) << c.change;
        EXPECT_EQ(mesh.GetSharedTriangleShape(), shared) << c.change << ": the colliders that took it keep it";
    }
    // Without a shared mesh there is nothing to be stale.
    Mesh& untouched = NewQuad();
    ASSERT_TRUE(untouched.SetVertices({{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}}));
    EXPECT_FALSE(untouched.GetPhysicsCache().IsStale());
}

TEST_F(MeshPhysicsCacheTest, ReleasingTheResourcesKeepsTheStaleFlagAndTheNextRequestCooksAgain)
{
    Mesh& mesh = NewQuad();
    ASSERT_NE(mesh.GetSharedTriangleShape(), nullptr);
    ASSERT_TRUE(mesh.SetVertices({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}));
    mesh.ReleaseResources();
    EXPECT_EQ(m_Physics.released[0], 1);
    EXPECT_EQ(mesh.GetPhysicsCache().GetTriangleMesh(), nullptr);
    EXPECT_TRUE(mesh.GetPhysicsCache().IsStale()) << "stale for the mesh's lifetime";
    EXPECT_NE(mesh.GetSharedTriangleShape(), nullptr);
    EXPECT_EQ(m_Physics.cookAndCreate[0], 2);
}

TEST_F(MeshPhysicsCacheTest, TheAwakeStepsFollowTheirMode)
{
    // An awake of a mesh not read from a file (mode bit 1 clear) while a shared mesh exists.
    for (AwakeFromLoadMode mode : {kAwakeMadeFromCode, kAwakeClonedOrAddedFromCode, kAwakeReadOnMainThread})
    {
        Mesh& mesh = NewQuad();
        ASSERT_NE(mesh.GetSharedConvexShape(), nullptr);
        mesh.AwakeAfterLoad(mode);
        EXPECT_EQ(mesh.GetPhysicsCache().IsStale(), (mode & 1) == 0) << "mode " << mode;
    }
    // A mesh loaded on the main thread with both usage flags prepares nothing; a collider cooks.
    Mesh& synchronous = NewQuad();
    synchronous.SetMeshUsageFlags(kMeshUsagePrepareConvexShape | kMeshUsagePrepareTriangleShape);
    synchronous.AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(m_Physics.cookToStream[0] + m_Physics.cookToStream[1], 0);
    EXPECT_EQ(synchronous.GetPhysicsCache().GetTriangleMesh(), nullptr);
    EXPECT_NE(synchronous.GetSharedTriangleShape(), nullptr);
}

// The loading thread reads the stored mesh (usage flags 4) and runs its loading-thread step; the
// main thread's awake after the threaded read makes the triangle mesh of the stream.
TEST_F(MeshPhysicsCacheTest, AMeshReadOnTheLoadingThreadHasItsSharedTriangleMeshRightAfterItsAwake)
{
    Mesh& stored = NewQuad();
    stored.SetMeshUsageFlags(kMeshUsagePrepareTriangleShape);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(stored);

    struct Load
    {
        Mesh* mesh;
        const dynamic_array<uint8_t>* bytes;
        size_t read = 0;
    } load {&NewMesh(), &bytes};
    Thread loadingThread;
    loadingThread.Run(
        [](void* data) -> void* {
            auto* work = static_cast<Load*>(data);
            work->read = ReadObjectBytes(*work->mesh, *work->bytes);
            work->mesh->AwakeAfterLoadThreaded();
            return nullptr;
        },
        &load);
    loadingThread.WaitForExit(false);
    ASSERT_EQ(load.read, bytes.size());
    Mesh& mesh = *load.mesh;
    EXPECT_EQ(mesh.GetMeshUsageFlags(), kMeshUsagePrepareTriangleShape);
    EXPECT_EQ(m_Physics.cookToStream[0], 1);
    EXPECT_EQ(m_Physics.cookToStream[1], 0);
    EXPECT_TRUE(mesh.GetPhysicsCache().HasTriangleStream());

    mesh.AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_FALSE(mesh.GetPhysicsCache().HasTriangleStream());
    PhysicsMeshHandle triangles = mesh.GetPhysicsCache().GetTriangleMesh();
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(m_Physics.create[0], 1);
    EXPECT_EQ(m_Physics.releasedStreams, 1) << "the stream is destroyed once its mesh is made";
    EXPECT_EQ(mesh.GetPhysicsCache().GetConvexMesh(), nullptr);
    EXPECT_EQ(mesh.GetSharedTriangleShape(), triangles);
    EXPECT_EQ(m_Physics.cookAndCreate[0], 0) << "nothing cooked on the main thread";
    EXPECT_FALSE(mesh.GetPhysicsCache().IsStale());
}

// A stream whose awake never came (an awake without the threaded-read bit) is no physics mesh:
// a request makes the mesh of it, and releasing the mesh destroys a stream still waiting.
TEST_F(MeshPhysicsCacheTest, AStreamLeftByALoadIsNeverHandedOutAsAMesh)
{
    Mesh& mesh = NewQuad();
    mesh.SetMeshUsageFlags(kMeshUsagePrepareConvexShape | kMeshUsagePrepareTriangleShape);
    mesh.PrepareLoadedData();
    mesh.AwakeAfterLoad(kAwakeReadOnMainThread);
    ASSERT_TRUE(mesh.GetPhysicsCache().HasConvexStream());
    PhysicsMeshHandle convex = mesh.GetSharedConvexShape();
    EXPECT_TRUE(m_Physics.IsLive(convex)) << "a handle the module made, not the stream";
    EXPECT_EQ(m_Physics.create[1], 1);
    EXPECT_EQ(m_Physics.cookAndCreate[1], 0);

    // The triangle stream is still waiting when the mesh goes; a second read on the loading
    // thread drops the first stream rather than leaking it.
    mesh.PrepareLoadedData();
    EXPECT_EQ(m_Physics.releasedStreams, 2) << "the convex stream made into its mesh, the first triangle stream";
    Destroy(mesh);
    EXPECT_EQ(m_Physics.releasedStreams, 4);
    EXPECT_EQ(m_Physics.released[1], 1);
}
} // namespace
