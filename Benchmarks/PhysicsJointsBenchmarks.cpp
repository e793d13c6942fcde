// Joints, character controllers and mesh cooking of the 3D physics (Runtime/Physics over the kit)
// against bare Bullet in the same run: a chain of 100 hinged bodies stepped 100 fixed steps; 50
// character controllers walking one frame each over a 20,000-triangle mesh with one fixed step,
// against btKinematicCharacterController capsules on a btBvhTriangleMeshShape of the same mesh;
// cooking that mesh as a triangle mesh and as a convex hull against btBvhTriangleMeshShape and
// btConvexHullComputer on its arrays directly.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Services/IPhysics.h"

namespace
{
// Every engine row here has a Bullet row that rebuilds the same setup by hand, so a change to a
// size, start position, damping or anchor on one side has to be carried to the other. The ground
// arrays and walker functions serve both sides, while the chain's numbers are written out twice.
// The engine rows share one lazily made physics manager and one ground mesh that outlive them, and
// they destroy their own game objects at the end. The bare rows keep everything in locals.
constexpr int kChainLinks = 100;
constexpr int kChainSteps = 100;
constexpr int kWalkers = 50;
// The grid has 101 x 101 = 10,201 vertices, which fits the 16-bit indices; more than 255 quads a
// side would overflow them.
constexpr int kGridQuads = 100; // 100 x 100 quads: 20,000 triangles
constexpr float kGridSpacing = 0.5f;
// Goes only to the bare worlds; the manager's FixedUpdate takes no step argument.
constexpr float kBenchStep = 0.02f;

// Makes the manager on first use and puts it in its context slot. If the slot is already filled,
// that manager is reused, so rows can run in any order or alone.
PhysicsManager& JointBenchManager()
{
    EnsureEngineObjectsStarted();
    if (GetPhysicsManagerPtr() == nullptr)
    {
        auto* manager = static_cast<PhysicsManager*>(Object::Produce(PhysicsManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    return *GetPhysicsManagerPtr();
}

// The rolling ground: heights of a gentle wave, the same for both sides.
float GroundHeight(int x, int z) { return 0.3f * std::sin(float(x) * 0.3f) * std::cos(float(z) * 0.3f); }

// Appends to both vectors, which must come in empty because the indices count from vertex 0. The
// grid is centred on the origin and runs from -25 to 25 in x and z.
void GroundArrays(std::vector<Vector3f>& vertices, std::vector<uint16_t>& indices)
{
    const int n = kGridQuads + 1;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            vertices.push_back({(float(x) - kGridQuads * 0.5f) * kGridSpacing, GroundHeight(x, z), (float(z) - kGridQuads * 0.5f) * kGridSpacing});
    for (int z = 0; z < kGridQuads; ++z)
        for (int x = 0; x < kGridQuads; ++x)
        {
            // Here a and b are neighbours along x, and c and d are the same pair one row further
            // in z. Quad (0, 0) gives 0, 1, 101 and 102, so its triangles are (0, 101, 1) and (1,
            // 101, 102), both wound so that their right-handed normals point up.
            const uint16_t a = uint16_t(z * n + x), b = uint16_t(a + 1), c = uint16_t(a + n), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

// Built once and kept for the life of the program, so the rows that use it do not pay for making
// it inside their loops.
Mesh& GroundMesh()
{
    static Mesh* s_Mesh = nullptr;
    if (s_Mesh == nullptr)
    {
        EnsureEngineObjectsStarted();
        std::vector<Vector3f> vertices;
        std::vector<uint16_t> indices;
        GroundArrays(vertices, indices);
        s_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        s_Mesh->SetVertices(vertices);
        s_Mesh->SetTriangles(indices);
    }
    return *s_Mesh;
}

// Ten walkers to a row, two units apart, so their capsules of radius 0.3 start clear of each
// other: walker 37 starts at (5, 2, 1).
Vector3f WalkerStart(int i) { return {float(i % 10) * 2.0f - 9.0f, 2.0f, float(i / 10) * 2.0f - 5.0f}; }
// The heading is i radians and callers pass i + frame, so a walker turns by one radian each frame.
// Its path closes into a circle of roughly 0.03 units radius, and it stays near its start however
// many iterations run.
Vector3f WalkerStep(int i) { return {0.03f * std::cos(float(i)), -0.2f, 0.03f * std::sin(float(i))}; }

void BM_PhysicsJoints_HingeChain(benchmark::State& state)
{
    PhysicsManager& manager = JointBenchManager();
    std::vector<GameObject*> links;
    Rigidbody* previous = nullptr;
    for (int i = 0; i < kChainLinks; ++i)
    {
        GameObject* link = CreateGameObjectWithComponentIDs("Link", {Transform::kClassID, BoxCollider::kClassID, Rigidbody::kClassID});
        link->GetTransformPtr()->SetPosition({float(i) * 0.5f, 50, 0});
        link->GetTransformPtr()->SetLocalScale({0.4f, 0.1f, 0.1f});
        auto* hinge = static_cast<HingeJoint*>(AddComponent(*link, HingeJoint::kClassID));
        hinge->SetAxis({0, 0, 1});
        // The anchor is scaled with the link: -0.625 x 0.4 = -0.25, half of the 0.5 spacing and
        // the same point as the peer's pivot.
        hinge->SetAnchor({-0.625f, 0, 0}); // halfway to the previous link, in the link's scaled space
        // Null for the first link; its counterpart in the peer is the one-body hinge that holds
        // link 0 to the world.
        hinge->SetConnectedBody(previous);
        hinge->Create();
        previous = static_cast<Rigidbody*>(link->GetComponentExactClassID(Rigidbody::kClassID));
        links.push_back(link);
    }
    // The chain is not rebuilt between iterations, so each one continues the swing where the last
    // left it. The peer's loop does the same.
    for (auto _ : state)
        for (int s = 0; s < kChainSteps; ++s)
            manager.FixedUpdate();
    benchmark::DoNotOptimize(links.back()->GetTransformPtr()->GetPosition());
    // Last link first, so that a hinge goes before the body it is connected to.
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        DestroyObjectChecked(*it);
}
BENCHMARK(BM_PhysicsJoints_HingeChain)->Unit(benchmark::kMillisecond);

void BM_PhysicsJoints_HingeChain_BareBulletPeer(benchmark::State& state)
{
    // The world the kit makes per scene.
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Matches the manager's default iteration count; the solver's cost grows with it.
    world.getSolverInfo().m_numIterations = 6;
    btBoxShape box(btVector3(0.2f, 0.05f, 0.05f));
    btVector3 inertia;
    box.calculateLocalInertia(1, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btHingeConstraint>> hinges;
    for (int i = 0; i < kChainLinks; ++i)
    {
        // There is no motion state, so the pose is set directly on the body, before it is added to
        // the world. All links share the one box shape, which must outlive them.
        bodies.push_back(std::make_unique<btRigidBody>(1, nullptr, &box, inertia));
        bodies.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(float(i) * 0.5f, 50, 0)));
        bodies.back()->setSleepingThresholds(0.15f, 0.14f);
        bodies.back()->setDamping(0, 0.05f);
        world.addRigidBody(bodies.back().get());
        // Pivots are in each body's own unscaled space. For link 1 at x = 0.5 the pivot lies at
        // 0.25, the same point as +0.25 on link 0.
        const btVector3 pivot(-0.25f, 0, 0), axis(0, 0, 1);
        if (i == 0)
            hinges.push_back(std::make_unique<btHingeConstraint>(*bodies.back(), pivot, axis));
        else
            hinges.push_back(std::make_unique<btHingeConstraint>(*bodies.back(), *bodies[size_t(i) - 1], pivot, btVector3(0.25f, 0, 0), axis, axis));
        // The flag turns off collision between the two linked bodies.
        world.addConstraint(hinges.back().get(), true);
    }
    // With zero substeps allowed, Bullet advances exactly one step of the given length per call
    // instead of accumulating time and interpolating.
    for (auto _ : state)
        for (int s = 0; s < kChainSteps; ++s)
            world.stepSimulation(kBenchStep, 0);
    benchmark::DoNotOptimize(bodies.back()->getWorldTransform().getOrigin());
    // The hinges and bodies are declared after the world and so are destroyed before it. They are
    // taken out first, constraints before the bodies they refer to, so the world is not left with
    // dangling pointers.
    for (auto& h : hinges)
        world.removeConstraint(h.get());
    for (auto& b : bodies)
        world.removeRigidBody(b.get());
}
BENCHMARK(BM_PhysicsJoints_HingeChain_BareBulletPeer)->Unit(benchmark::kMillisecond);

void BM_PhysicsJoints_ControllersOnMesh(benchmark::State& state)
{
    PhysicsManager& manager = JointBenchManager();
    GameObject* ground = CreateGameObjectWithComponentIDs("Ground", {Transform::kClassID, MeshCollider::kClassID});
    auto* collider = static_cast<MeshCollider*>(ground->GetComponentExactClassID(MeshCollider::kClassID));
    collider->SetSharedMesh(&GroundMesh());
    collider->Create(nullptr);
    std::vector<GameObject*> walkers;
    std::vector<CharacterController*> controllers;
    for (int i = 0; i < kWalkers; ++i)
    {
        GameObject* walker = CreateGameObjectWithComponentIDs("Walker", {Transform::kClassID});
        walker->GetTransformPtr()->SetPosition(WalkerStart(i));
        auto* controller = static_cast<CharacterController*>(AddComponent(*walker, CharacterController::kClassID));
        controller->Reset();
        controller->Create(nullptr);
        controllers.push_back(controller);
        walkers.push_back(walker);
    }
    int frame = 0;
    for (auto _ : state)
    {
        // One iteration is one frame: 50 moves, then a single fixed step. The downward 0.2 in each
        // move stands in for gravity, which the peer's controllers apply themselves.
        for (int i = 0; i < kWalkers; ++i)
            controllers[size_t(i)]->Move(WalkerStep(i + frame));
        manager.FixedUpdate();
        ++frame;
    }
    benchmark::DoNotOptimize(walkers.back()->GetTransformPtr()->GetPosition());
    for (GameObject* walker : walkers)
        DestroyObjectChecked(walker);
    DestroyObjectChecked(ground);
}
BENCHMARK(BM_PhysicsJoints_ControllersOnMesh)->Unit(benchmark::kMicrosecond);

void BM_PhysicsJoints_ControllersOnMesh_BareBulletPeer(benchmark::State& state)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    GroundArrays(vertices, indices);
    // Bullet reads these arrays in place without copying, so the vectors must stay alive and
    // unresized as long as the shape is used.
    btIndexedMesh part;
    part.m_numTriangles = int(indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
    // Three 16-bit indices of two bytes each; PHY_SHORT below has to agree, as Bullet would
    // otherwise read them as 32-bit.
    part.m_triangleIndexStride = 6;
    part.m_numVertices = int(vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
    part.m_vertexStride = sizeof(Vector3f);
    btTriangleIndexVertexArray arrays;
    arrays.addIndexedMesh(part, PHY_SHORT);
    btBvhTriangleMeshShape groundShape(&arrays, true);
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    // Without this callback the ghost objects' own pair caches stay empty, and the controllers
    // would find no ground to stand on.
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));
    btCollisionObject groundObject;
    groundObject.setCollisionShape(&groundShape);
    world.addCollisionObject(&groundObject, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
    // The engine's default controller: radius 0.3, 2 tall (1.4 between the caps), step 0.3.
    btCapsuleShape capsule(0.3f, 1.4f);
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> characters;
    for (int i = 0; i < kWalkers; ++i)
    {
        ghosts.push_back(std::make_unique<btPairCachingGhostObject>());
        const Vector3f at = WalkerStart(i);
        ghosts.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
        ghosts.back()->setCollisionShape(&capsule);
        ghosts.back()->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        characters.push_back(std::make_unique<btKinematicCharacterController>(ghosts.back().get(), &capsule, 0.3f, btVector3(0, 1, 0)));
        characters.back()->setGravity(btVector3(0, -9.81f, 0));
        characters.back()->setMaxSlope(btRadians(45));
        // The mask leaves out the character group, so walkers collide with the ground but not with
        // each other.
        world.addCollisionObject(ghosts.back().get(), btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        // The controllers are moved as actions inside stepSimulation; a ghost that is only added
        // as a collision object would stay where it is.
        world.addAction(characters.back().get());
    }
    int frame = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kWalkers; ++i)
        {
            const Vector3f step = WalkerStep(i + frame);
            // Bullet takes the walk direction as the displacement for one simulation step, not as
            // a velocity, so the step goes in undivided. Its y part is dropped because the
            // controller falls by its own gravity.
            characters[size_t(i)]->setWalkDirection(btVector3(step.x, 0, step.z));
        }
        world.stepSimulation(kBenchStep, 0);
        ++frame;
    }
    benchmark::DoNotOptimize(ghosts.back()->getWorldTransform().getOrigin());
    // As with the chain, these objects are destroyed before the world and must be removed from it
    // first.
    for (int i = 0; i < kWalkers; ++i)
    {
        world.removeAction(characters[size_t(i)].get());
        world.removeCollisionObject(ghosts[size_t(i)].get());
    }
    world.removeCollisionObject(&groundObject);
}
BENCHMARK(BM_PhysicsJoints_ControllersOnMesh_BareBulletPeer)->Unit(benchmark::kMicrosecond);

void BM_PhysicsJoints_CookTriangleMesh(benchmark::State& state)
{
    JointBenchManager();
    Mesh& mesh = GroundMesh();
    // The timed part covers making and destroying the game object as well as the cook. The
    // collider goes at the end of each iteration, so the next one starts without it.
    for (auto _ : state)
    {
        // The cook and the kit mesh; the tree is built when the first static shape takes it, so a
        // collider on the mesh is made as well (as a mesh collider on a loaded mesh would be).
        GameObject* ground = CreateGameObjectWithComponentIDs("Ground", {Transform::kClassID, MeshCollider::kClassID});
        auto* collider = static_cast<MeshCollider*>(ground->GetComponentExactClassID(MeshCollider::kClassID));
        ground->GetTransformPtr()->SetLocalScale({1.0f, 1.001f, 1.0f}); // scaled: cooked privately every time
        collider->SetSharedMesh(&mesh);
        collider->Create(nullptr);
        benchmark::DoNotOptimize(collider->GetKitMesh());
        DestroyObjectChecked(ground);
    }
}
BENCHMARK(BM_PhysicsJoints_CookTriangleMesh)->Unit(benchmark::kMillisecond);

void BM_PhysicsJoints_CookTriangleMesh_BareBulletPeer(benchmark::State& state)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    GroundArrays(vertices, indices);
    for (auto _ : state)
    {
        btIndexedMesh part;
        part.m_numTriangles = int(indices.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        part.m_triangleIndexStride = 6;
        part.m_numVertices = int(vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
        part.m_vertexStride = sizeof(Vector3f);
        btTriangleIndexVertexArray arrays;
        arrays.addIndexedMesh(part, PHY_SHORT);
        // The constructor builds the bounding volume tree, which is the work being measured; the
        // flag asks for quantized bounds.
        btBvhTriangleMeshShape shape(&arrays, true);
        benchmark::DoNotOptimize(shape.getOptimizedBvh());
    }
}
BENCHMARK(BM_PhysicsJoints_CookTriangleMesh_BareBulletPeer)->Unit(benchmark::kMillisecond);

void BM_PhysicsJoints_CookConvexMesh(benchmark::State& state)
{
    JointBenchManager();
    Mesh& mesh = GroundMesh();
    IPhysics* physics = GetPhysicsModule();
    for (auto _ : state)
    {
        // Goes straight to the physics module with an identity matrix, so no game object or
        // collider is part of the time. Each handle is released in the same iteration, or the
        // hulls would pile up.
        PhysicsMeshHandle handle = physics->CookAndCreateNxMesh(mesh, kPhysicsConvexMesh, Matrix4x4f::identity(), 0);
        benchmark::DoNotOptimize(handle);
        physics->ReleaseNxConvexMesh(handle);
    }
}
BENCHMARK(BM_PhysicsJoints_CookConvexMesh)->Unit(benchmark::kMillisecond);

void BM_PhysicsJoints_CookConvexMesh_BareBulletPeer(benchmark::State& state)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> indices;
    GroundArrays(vertices, indices);
    for (auto _ : state)
    {
        btConvexHullComputer hull;
        // Only the vertices are read. The two zeros ask for no shrinking, so the hull passes
        // through the outermost points, and a new computer per iteration carries nothing over.
        benchmark::DoNotOptimize(hull.compute(&vertices[0].x, sizeof(Vector3f), int(vertices.size()), 0, 0));
    }
}
BENCHMARK(BM_PhysicsJoints_CookConvexMesh_BareBulletPeer)->Unit(benchmark::kMillisecond);
} // namespace
