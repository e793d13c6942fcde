// Terrain trees and details from a moving camera: 50,000 trees on a 1,000 x 1,000 m terrain. The
// tree renderer's cull (the tree groups' distances and frustum tests, group billboards reordered
// per sector, the far trees of near groups sorted far to near) against a plain loop testing every
// tree's box against the six planes (a bound: it neither classifies nor sorts) and against
// Bullet's dynamic AABB tree frustum query (btDbvt::collideKDOP over a tree of the same boxes built
// top-down beforehand); the whole per-frame tree work (the cull and the per-frame billboard mesh of
// the far trees); and the build of one detail patch mesh of a full grass layer (four instances in
// every cell), the work a patch costs when it comes into range.
//
// The camera circles the terrain's centre at 300 m, 2 m up, looking along its path (60 degrees,
// 16:9, 0.3 to 1,000); each iteration moves it on by a thousandth of the circle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeGroups.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Builds one fixed scene of trees and measures how fast the visible ones are found, with two peers
// testing the same bounds. TreeScene owns the setup and is shared by all rows through
// GetTreeScene; CameraAt turns an iteration number into a position and six planes, so equal
// iteration numbers mean equal views. The renderer rows set their distances before culling,
// because the renderer is shared. The detail row uses the same terrain and fills its grass layer
// on its first call.
constexpr int kTreeCount = 50000;
constexpr float kTerrainSize = 1000.0f;

struct TreeScene
{
    // data and renderer are never deleted here and live to process exit. boxes has one entry per
    // tree, in the order of the instances, so an index into it is also the tree's number.
    TerrainData* data = nullptr;
    TreeRenderer* renderer = nullptr;
    std::vector<AABB> boxes;

    TreeScene()
    {
        EnsureEngineObjectsStarted();
        data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Level 3 means 16 * 8 + 1 = 129 samples a side; the 128 cells of 7.8125 m add up to 1000
        // m. All heights are 0.
        std::vector<int16_t> heights(129 * 129, 0);
        data->GetHeightmap().SetHeights(3, Vector3f(kTerrainSize / 128.0f, 50.0f, kTerrainSize / 128.0f), heights);

        auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        mesh->Reset();
        mesh->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        // A single triangle is enough, since no row draws the trees: its corners span x and z from
        // -1 to 1 and y from 0 to 4. The bounds are recalculated after the vertices are set, so
        // they cover that 2 x 4 x 2 box.
        mesh->SetVertices(std::vector<Vector3f>{{-1, 0, -1}, {1, 4, 1}, {-1, 4, 1}});
        mesh->SetTriangles(std::vector<uint16_t>{0, 1, 2});
        mesh->RecalculateBounds();
        Material* material = Material::CreateWithString("Shader \"Bench/Tree\" { SubShader { Pass { } } }", 0);
        GameObject* prefab =
            CreateGameObjectWithComponentIDs("Bench Tree", {Transform::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID});
        prefab->SetActive(false);
        static_cast<MeshFilter*>(prefab->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(mesh));
        static_cast<MeshRenderer*>(prefab->GetComponentExactClassID(MeshRenderer::kClassID))->SetMaterial(PPtr<Material>(material), 0);

        TreeDatabase& trees = data->GetTreeDatabase();
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(prefab);
        trees.prototypes = {prototype};
        uint32_t seed = 12345;
        // Yields a float from 0 up to but not including 1, using the top 24 bits of the state. The
        // seed is fixed, so every run places the same forest.
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / 16777216.0f;
        };
        for (int i = 0; i < kTreeCount; ++i)
        {
            TreeInstance tree;
            // Positions are fractions of the terrain, not metres; GetWorldPosition is given the
            // terrain size to convert them. The width and height scales lie between 0.8 and 1.2.
            tree.position = Vector3f(next(), 0, next());
            tree.widthScale = 0.8f + 0.4f * next();
            tree.heightScale = 0.8f + 0.4f * next();
            trees.instances.push_back(tree);
        }
        // Runs once the prototype and all instances are in place, and before the renderer and
        // GetTreeBounds use the database.
        trees.RefreshPrototypes();
        renderer = new TreeRenderer(trees, Vector3f(0, 0, 0), -1);
        const Vector3f size = data->GetHeightmap().GetSize();
        for (const TreeInstance& tree : trees.instances)
            boxes.push_back(trees.GetTreeBounds(tree, trees.GetWorldPosition(tree, Vector3f(0, 0, 0), size)));
    }
};

TreeScene& GetTreeScene()
{
    // Constructed by whichever row runs first, ahead of that row's timed loop, so no measurement
    // includes the setup.
    static TreeScene scene;
    return scene;
}

// The moving camera of iteration i: its position and planes.
Vector3f CameraAt(int64_t i, Plane planes[6])
{
    // One lap takes 1000 iterations. At i = 250 the angle is a quarter turn: the camera is at
    // (500, 2, 800) and looks along (-1, 0, 0), the tangent of the circle.
    const float angle = float(i % 1000) / 1000.0f * 6.2831853f;
    const Vector3f position(500.0f + 300.0f * std::cos(angle), 2.0f, 500.0f + 300.0f * std::sin(angle));
    const Vector3f forward(-std::sin(angle), 0.0f, std::cos(angle));
    Quaternionf rotation;
    LookRotation(forward, Vector3f(0, 1, 0), rotation);
    Matrix4x4f view;
    view.SetTRInverse(position, rotation);
    // LookRotation points the camera's +z forward, while the projection looks down -z, so z is
    // negated between the view and the projection. The product applies view first, then flip, then
    // projection; another order would give wrong planes.
    Matrix4x4f flip = Matrix4x4f::identity();
    flip.Get(2, 2) = -1.0f;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    ExtractProjectionPlanes(projection * (flip * view), planes);
    return position;
}

void BM_TerrainTreeCull(benchmark::State& state)
{
    TreeScene& scene = GetTreeScene();
    scene.renderer->SetDistances(50.0f, 1000.0f, 5.0f, true);
    std::vector<int> far;
    int64_t i = 0;
    size_t meshes = 0, farCount = 0;
    for (auto _ : state)
    {
        Plane planes[6];
        // Computing the camera is inside the timed loop, here and in the other tree rows, so it
        // weighs on all of them alike.
        const Vector3f camera = CameraAt(i++, planes);
        scene.renderer->Cull(camera, planes, far);
        meshes = scene.renderer->GetMeshTrees().size();
        farCount = far.size();
        benchmark::DoNotOptimize(far.data());
    }
    state.SetItemsProcessed(state.iterations() * kTreeCount);
    // These counters describe the last iteration's camera only. Rows run different numbers of
    // iterations, so their counts may belong to different places on the circle.
    state.counters["mesh trees"] = double(meshes);
    state.counters["far billboards"] = double(farCount);
    state.counters["billboard groups"] = double(scene.renderer->GetBillboardGroupCount());
}
BENCHMARK(BM_TerrainTreeCull)->Unit(benchmark::kMicrosecond);

// The cull and the per-frame billboard mesh of the far trees of near groups.
void BM_TerrainTreeFrame(benchmark::State& state)
{
    TreeScene& scene = GetTreeScene();
    scene.renderer->SetDistances(50.0f, 1000.0f, 5.0f, true);
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mesh->Reset();
    mesh->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    // The same mesh is refilled with billboards on every iteration.
    mesh->MarkDynamic();
    std::vector<int> far;
    int64_t i = 0;
    for (auto _ : state)
    {
        Plane planes[6];
        const Vector3f camera = CameraAt(i++, planes);
        scene.renderer->Cull(camera, planes, far);
        // Must follow Cull, which has just filled far for this camera; the mesh is built from that
        // list in the order Cull left it.
        GenerateBillboardMesh(scene.renderer->MakeContext(), *mesh, far.data(), far.size(), true);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    state.SetItemsProcessed(state.iterations() * kTreeCount);
    Object::DestroySingleObject(mesh);
}
BENCHMARK(BM_TerrainTreeFrame)->Unit(benchmark::kMicrosecond);

void BM_TerrainTreeCull_PlainLoopPeer(benchmark::State& state)
{
    TreeScene& scene = GetTreeScene();
    // Sized for the case that every tree is visible, so the writes below need no bounds check and
    // nothing is allocated while timing.
    std::vector<int> found(kTreeCount);
    int64_t i = 0;
    int visible = 0;
    for (auto _ : state)
    {
        Plane planes[6];
        CameraAt(i++, planes);
        visible = 0;
        for (int t = 0; t < kTreeCount; ++t)
        {
            const AABB& box = scene.boxes[size_t(t)];
            bool inside = true;
            // Stops at the first plane that rejects the box, so a tree outside an early plane
            // costs less than a visible one.
            for (int p = 0; p < 6 && inside; ++p)
            {
                const Vector3f& n = planes[p].normal;
                const float distance = Dot(n, box.m_Center) + planes[p].distance;
                // The box's half-size measured along the plane's normal. The box is rejected only
                // when even its farthest point in that direction lies behind the plane: with
                // normal (0.6, 0, 0.8) and extent (1, 2, 1) the reach is 1.4, so a centre at -1 is
                // kept and one at -2 is not. A box that merely crosses a plane counts as inside.
                const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
                inside = distance + reach >= 0.0f;
            }
            if (inside)
                found[size_t(visible++)] = t;
        }
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * kTreeCount);
    state.counters["visible"] = double(visible);
}
BENCHMARK(BM_TerrainTreeCull_PlainLoopPeer)->Unit(benchmark::kMicrosecond);

// Receives each leaf the query accepts and appends its tree number. The leaf's data pointer
// carries the number itself and must never be dereferenced; out has to be set before the query.
struct CollectTrees : btDbvt::ICollide
{
    std::vector<int>* out = nullptr;
    void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<int>(reinterpret_cast<intptr_t>(leaf->data))); }
};

void BM_TerrainTreeCull_BulletDbvtPeer(benchmark::State& state)
{
    TreeScene& scene = GetTreeScene();
    btDbvt tree;
    for (int t = 0; t < kTreeCount; ++t)
    {
        const AABB& box = scene.boxes[size_t(t)];
        // FromCE takes a centre and half extents, which is what AABB stores, so the boxes match
        // those of the plain loop. The index t travels in the data pointer.
        tree.insert(btDbvtVolume::FromCE(btVector3(box.m_Center.x, box.m_Center.y, box.m_Center.z),
                                         btVector3(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z)),
                    reinterpret_cast<void*>(static_cast<intptr_t>(t)));
    }
    tree.optimizeTopDown();
    std::vector<int> found;
    // Room for every tree up front; clear keeps the capacity, so the timed queries do not
    // allocate.
    found.reserve(kTreeCount);
    CollectTrees collect;
    collect.out = &found;
    int64_t i = 0;
    for (auto _ : state)
    {
        Plane planes[6];
        CameraAt(i++, planes);
        btVector3 normals[6];
        btScalar offsets[6];
        for (int p = 0; p < 6; ++p)
        {
            // Bullet uses the same convention as the plain loop, with the inside where normal and
            // point give a dot product plus offset of at least 0, so the planes are copied without
            // a change of sign.
            normals[p] = btVector3(planes[p].normal.x, planes[p].normal.y, planes[p].normal.z);
            offsets[p] = planes[p].distance;
        }
        found.clear();
        btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, collect);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * kTreeCount);
    state.counters["visible"] = double(found.size());
}
BENCHMARK(BM_TerrainTreeCull_BulletDbvtPeer)->Unit(benchmark::kMicrosecond);

// One patch mesh of a full grass layer: 8 x 8 cells of four waving-grass quads.
void BM_TerrainDetailPatchBuild(benchmark::State& state)
{
    TreeScene& scene = GetTreeScene();
    DetailDatabase& details = scene.data->GetDetailDatabase();
    // The scene is shared and the library may call this function several times, so the layer is
    // set up only when there is none yet.
    if (details.prototypes.empty())
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->Reset();
        texture->InitTexture(8, 8, kTexFormatRGBA32, 0);
        DetailPrototype grass;
        grass.prototypeTexture = PPtr<Texture2D>(texture);
        details.prototypes = {grass};
        // 64 patches a side with 8 cells each give 512 cells across the terrain, and each patch
        // covers 15.625 m. Every patch gets layer 0 with 64 cells of 4 objects, 256 in all.
        details.patchCount = 64;
        details.patchSamples = 8;
        details.patches.assign(64 * 64, DetailPatch());
        for (DetailPatch& patch : details.patches)
        {
            patch.layerIndices = {0};
            patch.numberOfObjects.assign(64, 4);
        }
        // The pending update is carried out here, before the timed loop starts.
        details.SetDirty();
        details.UpdateIfDirty();
    }
    const Vector3f size = scene.data->GetHeightmap().GetSize();
    int64_t i = 0;
    for (auto _ : state)
    {
        // Walks all 4096 patches row by row and then starts again: patch 200 is column 8 of row 3.
        const int patch = int(i++ % (64 * 64));
        Mesh* mesh = details.BuildPatchMesh(patch % 64, patch / 64, size, kDetailWavingGrass, 1.0f);
        benchmark::DoNotOptimize(mesh);
        // The caller owns the built mesh. It is destroyed on each pass so that memory does not
        // grow, with the clock stopped so that only the build is measured.
        state.PauseTiming();
        Object::DestroySingleObject(mesh);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 64 * 4);
}
BENCHMARK(BM_TerrainDetailPatchBuild)->Unit(benchmark::kMicrosecond);
} // namespace
#pragma GCC diagnostic pop
