// Camera culling of 100,000 boxes against one camera and against four: the engine's frustum cull
// of a source (FrustumCullSources: the plane test and the node test of the visible nodes into the
// sized visible list) against Bullet's dynamic AABB tree frustum query (btDbvt::collideKDOP over a
// tree built top-down from the same boxes, not counted) and against a plain loop testing each box
// against the six planes. Every row reports nodes per second over the boxes it was given, and how
// many it found visible.
//
// The scene: boxes of 0.5 to 4 units spread over 1,000 x 40 x 1,000 units around the cameras, which
// stand at the centre (60 degrees, aspect 16:9, near 0.3, far 400) looking along +z, +x, -z and
// -x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Bullet's plane classification leaves two corners unset on a switch path the compiler cannot rule
// out once it is inlined here; the warning is about the peer's header.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "Benchmarks/BoxFieldForBenchmarks.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Rendering/ViewportUtility.h"

namespace
{
constexpr int kBoxCount = 100000;

struct CullingScene
{
    std::vector<AABB> boxes;
    std::vector<SceneNode> nodes;
    BoxFieldRenderer renderer;
    // Per camera its culling parameters (planes, mask, layer distances at the far plane).
    std::vector<CullingParameters> cameras;

    CullingScene()
    {
        MakeBoxField(kBoxCount, renderer, boxes, nodes);
        for (int c = 0; c < 4; ++c)
        {
            const float angle = c * static_cast<float>(M_PI) * 0.5f;
            const Quaternionf rotation(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f));
            Matrix4x4f view;
            view.SetTRInverse(Vector3f(0.0f, 2.0f, 0.0f), rotation);
            Matrix4x4f flip = Matrix4x4f::identity();
            flip.Get(2, 2) = -1.0f;
            Matrix4x4f projection;
            projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 400.0f);
            CullingParameters params;
            params.worldToClipMatrix = projection * (flip * view);
            ExtractProjectionPlanes(params.worldToClipMatrix, params.cullingPlanes);
            params.cullingPlaneCount = kFrustumPlaneCount;
            params.cullingMask = 0xFFFFFFFFu;
            // As a camera without per-layer distances gives them: every layer ends at the far plane.
            params.layerCull = kLayerCullPlanar;
            for (float& distance : params.layerCullDistances)
                distance = params.cullingPlanes[kFrustumPlaneFar].distance;
            params.sources[kDynamicRenderers] = {boxes.data(), nodes.data(), kBoxCount};
            cameras.push_back(params);
        }
    }
};

const CullingScene& GetCullingScene()
{
    static const CullingScene scene;
    return scene;
}

void BM_CullingFrustum(benchmark::State& state)
{
    const CullingScene& scene = GetCullingScene();
    const int cameraCount = static_cast<int>(state.range(0));
    // One set of sized visible lists per camera, made before the loop: a cull allocates nothing.
    std::vector<std::vector<IndexList>> lists(cameraCount, std::vector<IndexList>(kVisibleListCount));
    for (int c = 0; c < cameraCount; ++c)
        AllocateVisibleLists(scene.cameras[c].sources, lists[c].data());
    int64_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (int c = 0; c < cameraCount; ++c)
        {
            FrustumCullSources(scene.cameras[c], lists[c].data());
            visible += lists[c][kDynamicRenderers].size;
            benchmark::DoNotOptimize(lists[c][kDynamicRenderers].indices);
        }
        benchmark::ClobberMemory();
    }
    for (int c = 0; c < cameraCount; ++c)
        FreeVisibleLists(lists[c].data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount * cameraCount);
    state.counters["visible"] = static_cast<double>(visible);
}
BENCHMARK(BM_CullingFrustum)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Collects the leaves the query reaches.
struct CollectLeaves : btDbvt::ICollide
{
    std::vector<int>* out = nullptr;
    void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<int>(reinterpret_cast<intptr_t>(leaf->data))); }
};

void BM_CullingFrustum_BulletDbvtPeer(benchmark::State& state)
{
    const CullingScene& scene = GetCullingScene();
    const int cameraCount = static_cast<int>(state.range(0));
    btDbvt tree;
    for (int i = 0; i < kBoxCount; ++i)
    {
        const AABB& box = scene.boxes[i];
        const btDbvtVolume volume = btDbvtVolume::FromCE(btVector3(box.m_Center.x, box.m_Center.y, box.m_Center.z),
                                                         btVector3(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z));
        tree.insert(volume, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    tree.optimizeTopDown();
    std::vector<btVector3> normals(cameraCount * kFrustumPlaneCount);
    std::vector<btScalar> offsets(cameraCount * kFrustumPlaneCount);
    for (int c = 0; c < cameraCount; ++c)
    {
        for (int p = 0; p < kFrustumPlaneCount; ++p)
        {
            const Plane& plane = scene.cameras[c].cullingPlanes[p];
            normals[c * kFrustumPlaneCount + p] = btVector3(plane.normal.x, plane.normal.y, plane.normal.z);
            offsets[c * kFrustumPlaneCount + p] = plane.distance;
        }
    }
    std::vector<std::vector<int>> found(cameraCount);
    for (std::vector<int>& list : found)
        list.reserve(kBoxCount);
    CollectLeaves collect;
    int64_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (int c = 0; c < cameraCount; ++c)
        {
            found[c].clear();
            collect.out = &found[c];
            btDbvt::collideKDOP(tree.m_root, &normals[c * kFrustumPlaneCount], &offsets[c * kFrustumPlaneCount],
                                kFrustumPlaneCount, collect);
            visible += static_cast<int64_t>(found[c].size());
            benchmark::DoNotOptimize(found[c].data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount * cameraCount);
    state.counters["visible"] = static_cast<double>(visible);
}
BENCHMARK(BM_CullingFrustum_BulletDbvtPeer)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_CullingFrustum_PlainLoopPeer(benchmark::State& state)
{
    const CullingScene& scene = GetCullingScene();
    const int cameraCount = static_cast<int>(state.range(0));
    std::vector<std::vector<int>> found(cameraCount, std::vector<int>(kBoxCount));
    int64_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (int c = 0; c < cameraCount; ++c)
        {
            const Plane* planes = scene.cameras[c].cullingPlanes;
            int* out = found[c].data();
            int count = 0;
            for (int i = 0; i < kBoxCount; ++i)
            {
                const AABB& box = scene.boxes[i];
                bool inside = true;
                for (int p = 0; p < kFrustumPlaneCount && inside; ++p)
                {
                    const Vector3f& n = planes[p].normal;
                    const float distance = Dot(n, box.m_Center) + planes[p].distance;
                    const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
                    inside = distance + reach >= 0.0f;
                }
                if (inside)
                    out[count++] = i;
            }
            visible += count;
            benchmark::DoNotOptimize(out);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBoxCount * cameraCount);
    state.counters["visible"] = static_cast<double>(visible);
}
BENCHMARK(BM_CullingFrustum_PlainLoopPeer)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace
#pragma GCC diagnostic pop
