// Shadow caster culling of 100,000 boxes for a directional light and one camera: the engine's caster
// cull planes (BuildCasterCullPlanes: the light-facing frustum planes with the silhouette planes,
// the far corners at the shadow distance), the plane and node test of the sources
// (FrustumCullSources) and the per-node caster filter (AcceptsShadowCaster), the planes rebuilt
// every iteration, against Bullet's dynamic AABB tree query of the same boxes with the same planes
// (btDbvt::collideKDOP over a tree built top-down beforehand, not counted). Both rows report nodes
// per second over the boxes they were given and how many casters they kept.
//
// The scene is the camera culling benchmark's: boxes of 0.5 to 4 units spread over 1,000 x 40 x
// 1,000 units around a camera at the centre (60 degrees, aspect 16:9, near 0.3, far 400) looking
// along +z; shadow distance 150; a low sun from the front left, 40 degrees above the horizon.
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
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/SceneNode.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ViewportUtility.h"

namespace
{
constexpr int kShadowBoxCount = 100000;
constexpr float kShadowDistance = 150.0f;
constexpr float kFarClip = 400.0f;

struct ShadowCullingScene
{
    std::vector<AABB> boxes;
    std::vector<SceneNode> nodes;
    BoxFieldRenderer renderer;
    // The camera's culling parameters (the light's are a copy with the caster planes).
    CullingParameters camera;
    // What shadow culling keeps of the camera.
    ShadowCullState state;
    Vector3f lightDirection;

    ShadowCullingScene()
    {
        MakeBoxField(kShadowBoxCount, renderer, boxes, nodes);

        const Vector3f position(0.0f, 2.0f, 0.0f);
        Matrix4x4f view;
        view.SetTRInverse(position, Quaternionf::identity());
        Matrix4x4f flip = Matrix4x4f::identity();
        flip.Get(2, 2) = -1.0f;
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, kFarClip);
        camera.worldToClipMatrix = projection * (flip * view);
        camera.cullingMask = 0xFFFFFFFFu;
        camera.position = position;
        camera.sources[kDynamicRenderers] = {boxes.data(), nodes.data(), kShadowBoxCount};

        // As PrepareShadowCullState leaves it for this camera: the far plane at the shadow distance.
        const Vector3f forward(0.0f, 0.0f, 1.0f);
        state.viewPosition = position;
        state.viewDirection = forward;
        state.shadowWorldToClip = camera.worldToClipMatrix;
        InvertMatrix4x4Full(state.shadowWorldToClip, state.shadowClipToWorld);
        ExtractProjectionPlanes(state.shadowWorldToClip, state.frustumPlanes);
        state.cameraPlaneDistance = Dot(forward, position);
        state.frustumPlanes[kFrustumPlaneFar] = Plane(-forward, state.cameraPlaneDistance + kShadowDistance);
        state.shadowDistance = kShadowDistance;
        state.farClip = kFarClip;
        state.nearClip = 0.3f;
        state.distanceRatio = kShadowDistance / kFarClip;
        state.cullingInput = &camera;

        // A low sun: 40 degrees down, coming from the front left.
        const float elevation = 40.0f * static_cast<float>(M_PI) / 180.0f;
        const float azimuth = 30.0f * static_cast<float>(M_PI) / 180.0f;
        lightDirection = Vector3f(std::cos(elevation) * std::sin(azimuth), -std::sin(elevation),
                                  -std::cos(elevation) * std::cos(azimuth));
    }

    int BuildPlanes(Plane planes[10]) const
    {
        const bool skipNone[kFrustumPlaneCount] = {};
        return BuildCasterCullPlanes(state.frustumPlanes, state.shadowClipToWorld, state.viewPosition, 1.0f,
                                     state.distanceRatio, kLightDirectional, lightDirection, skipNone, planes);
    }
};

const ShadowCullingScene& GetShadowCullingScene()
{
    static const ShadowCullingScene scene;
    return scene;
}

void BM_ShadowCasterCulling(benchmark::State& state)
{
    const ShadowCullingScene& scene = GetShadowCullingScene();
    IndexList lists[kVisibleListCount];
    AllocateVisibleLists(scene.camera.sources, lists);
    ShadowCasterFilter filter;
    filter.state = &scene.state;
    filter.layerMask = 0xFFFFFFFFu;
    CullingParameters params = scene.camera;
    int64_t kept = 0;
    for (auto _ : state)
    {
        Plane planes[10];
        const int planeCount = scene.BuildPlanes(planes);
        for (int p = 0; p < planeCount; ++p)
            params.cullingPlanes[p] = planes[p];
        params.cullingPlaneCount = planeCount;
        FrustumCullSources(params, lists);
        kept = 0;
        for (int s = 0; s < kVisibleListCount; ++s)
        {
            IndexList& list = lists[s];
            const CullingSource& source = params.sources[s];
            int size = 0;
            for (int i = 0; i < list.size; ++i)
            {
                const int index = list.indices[i];
                list.indices[size] = index;
                size += AcceptsShadowCaster(filter, source.nodes[index], source.bounds[index]) ? 1 : 0;
            }
            list.size = size;
            kept += size;
        }
        benchmark::DoNotOptimize(lists[kDynamicRenderers].indices);
        benchmark::ClobberMemory();
    }
    FreeVisibleLists(lists);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kShadowBoxCount);
    state.counters["casters"] = static_cast<double>(kept);
    Plane planes[10];
    state.counters["planes"] = scene.BuildPlanes(planes);
}
BENCHMARK(BM_ShadowCasterCulling)->Unit(benchmark::kMicrosecond);

struct CollectCasters : btDbvt::ICollide
{
    std::vector<int>* out = nullptr;
    void Process(const btDbvtNode* leaf) override { out->push_back(static_cast<int>(reinterpret_cast<intptr_t>(leaf->data))); }
};

void BM_ShadowCasterCulling_BulletDbvtPeer(benchmark::State& state)
{
    const ShadowCullingScene& scene = GetShadowCullingScene();
    btDbvt tree;
    for (int i = 0; i < kShadowBoxCount; ++i)
    {
        const AABB& box = scene.boxes[i];
        const btDbvtVolume volume = btDbvtVolume::FromCE(btVector3(box.m_Center.x, box.m_Center.y, box.m_Center.z),
                                                         btVector3(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z));
        tree.insert(volume, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
    tree.optimizeTopDown();
    Plane planes[10];
    const int planeCount = scene.BuildPlanes(planes);
    btVector3 normals[10];
    btScalar offsets[10];
    for (int p = 0; p < planeCount; ++p)
    {
        normals[p] = btVector3(planes[p].normal.x, planes[p].normal.y, planes[p].normal.z);
        offsets[p] = planes[p].distance;
    }
    std::vector<int> found;
    found.reserve(kShadowBoxCount);
    CollectCasters collect;
    collect.out = &found;
    for (auto _ : state)
    {
        found.clear();
        btDbvt::collideKDOP(tree.m_root, normals, offsets, planeCount, collect);
        benchmark::DoNotOptimize(found.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kShadowBoxCount);
    state.counters["casters"] = static_cast<double>(found.size());
    state.counters["planes"] = planeCount;
}
BENCHMARK(BM_ShadowCasterCulling_BulletDbvtPeer)->Unit(benchmark::kMicrosecond);
} // namespace
#pragma GCC diagnostic pop
