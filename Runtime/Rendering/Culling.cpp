#include "Runtime/Rendering/Culling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVEL_CULL_AVX 1
#endif

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Services/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Material.h"

namespace
{
ShadowCullingHooks g_ShadowCullingHooks;

// Whether the shader has a subshader for the deferred-lighting path. The shader build keeps no
// subshaders yet, so no shader has one: a material with a shader asks for per-object light lists.
bool ShaderHasDeferredSubShader(const Shader& /*shader*/) { return false; }

// Deferred lighting still needs per-object light lists when some material of the sources' renderers
// is drawn without a deferred subshader. Missing materials and shaders are skipped.
bool SourcesNeedPerObjectLightLists(const CullingSource* sources)
{
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        for (int k = 0; k < sources[s].count; ++k)
        {
            const BaseRenderer* renderer = sources[s].nodes[k].renderer;
            if (renderer == nullptr)
                continue;
            const int materialCount = renderer->GetMaterialCount();
            for (int m = 0; m < materialCount; ++m)
            {
                const Material* material = renderer->GetMaterial(m);
                const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
                if (shader != nullptr && !ShaderHasDeferredSubShader(*shader))
                    return true;
            }
        }
    }
    return false;
}

#if defined(ORVEL_CULL_AVX)
// The loop of CullBoxesByPlanes eight boxes at a time, for CPUs with AVX (chosen at run time: the
// build targets the x86-64 baseline). The same operations in the same order as the four-wide loop,
// without contraction into fused multiply-adds, so both answer alike for a box on a plane. A
// directional light's caster planes number up to ten, and with ten the plane arithmetic is nearly
// all of the cost: twice the lanes halve it. Returns the count written; next is the first box left.
__attribute__((target("avx"))) int CullBoxesByPlanesEightWide(const AABB* boxes, int count, const Plane* planes,
                                                              int planeCount, int* out, int& next)
{
    struct PlaneLanes
    {
        __m256 nx, ny, nz, d, ax, ay, az;
    };
    PlaneLanes lanes[CullingParameters::kMaxPlanes];
    for (int p = 0; p < planeCount; ++p)
    {
        const Plane& plane = planes[p];
        lanes[p] = {_mm256_set1_ps(plane.normal.x),           _mm256_set1_ps(plane.normal.y),
                    _mm256_set1_ps(plane.normal.z),           _mm256_set1_ps(plane.distance),
                    _mm256_set1_ps(std::fabs(plane.normal.x)), _mm256_set1_ps(std::fabs(plane.normal.y)),
                    _mm256_set1_ps(std::fabs(plane.normal.z))};
    }
    const __m256 zero = _mm256_setzero_ps();
    int written = 0;
    int i = 0;
    // As in the four-wide loop, the last group would read two floats past the array: it is left to
    // the loops after this one.
    for (; i + 8 < count; i += 8)
    {
        const float* base = reinterpret_cast<const float*>(boxes + i);
        __m128 c[2][4];
        __m128 ey[2];
        __m128 ez[2];
        for (int half = 0; half < 2; ++half)
        {
            const float* b = base + half * 24;
            __m128 r0 = _mm_loadu_ps(b + 0);
            __m128 r1 = _mm_loadu_ps(b + 6);
            __m128 r2 = _mm_loadu_ps(b + 12);
            __m128 r3 = _mm_loadu_ps(b + 18);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            c[half][0] = r0;
            c[half][1] = r1;
            c[half][2] = r2;
            c[half][3] = r3;
            const __m128 lo01 = _mm_unpacklo_ps(_mm_loadu_ps(b + 4), _mm_loadu_ps(b + 10));
            const __m128 lo23 = _mm_unpacklo_ps(_mm_loadu_ps(b + 16), _mm_loadu_ps(b + 22));
            ey[half] = _mm_movelh_ps(lo01, lo23);
            ez[half] = _mm_movehl_ps(lo23, lo01);
        }
        const __m256 cx = _mm256_set_m128(c[1][0], c[0][0]);
        const __m256 cy = _mm256_set_m128(c[1][1], c[0][1]);
        const __m256 cz = _mm256_set_m128(c[1][2], c[0][2]);
        const __m256 ex = _mm256_set_m128(c[1][3], c[0][3]);
        const __m256 eyy = _mm256_set_m128(ey[1], ey[0]);
        const __m256 ezz = _mm256_set_m128(ez[1], ez[0]);
        int outside = 0;
        for (int p = 0; p < planeCount; ++p)
        {
            const PlaneLanes& l = lanes[p];
            __m256 dist = _mm256_add_ps(_mm256_mul_ps(cx, l.nx), _mm256_mul_ps(cy, l.ny));
            dist = _mm256_add_ps(dist, _mm256_add_ps(_mm256_mul_ps(cz, l.nz), l.d));
            __m256 reach = _mm256_add_ps(_mm256_mul_ps(ex, l.ax), _mm256_mul_ps(eyy, l.ay));
            reach = _mm256_add_ps(reach, _mm256_mul_ps(ezz, l.az));
            outside |= _mm256_movemask_ps(_mm256_cmp_ps(_mm256_add_ps(dist, reach), zero, _CMP_LT_OQ));
        }
        for (int k = 0; k < 8; ++k)
        {
            out[written] = i + k;
            written += (outside >> k & 1) == 0;
        }
    }
    next = i;
    return written;
}

bool CpuHasAvx()
{
    static const bool s_HasAvx = __builtin_cpu_supports("avx");
    return s_HasAvx;
}
#endif

// Appends to out the index of every box that no plane has wholly outside it (the box-and-planes
// test of Intersection.h) and returns how many it appended. out has room for count indices.
//
// Four boxes at a time: their centres and extents are transposed into one register per component,
// so each plane costs seven multiplies for four boxes. Every plane is tested, without branches: an
// early stop once all four boxes are outside depends on scattered boxes and was mispredicted so
// often that it cost more than the planes it skipped (one camera over 100,000 boxes: 500 to 350
// us). The indices are written without branches too.
int CullBoxesByPlanes(const AABB* boxes, int count, const Plane* planes, int planeCount, int* out)
{
    int written = 0;
    int i = 0;
#if defined(__SSE2__)
    static_assert(sizeof(AABB) == 24, "the box layout the transpose reads");
    struct PlaneLanes
    {
        __m128 nx, ny, nz, d, ax, ay, az;
    };
    PlaneLanes lanes[CullingParameters::kMaxPlanes];
    const int laneCount = std::min(planeCount, static_cast<int>(CullingParameters::kMaxPlanes));
    for (int p = 0; p < laneCount; ++p)
    {
        const Plane& plane = planes[p];
        lanes[p] = {_mm_set1_ps(plane.normal.x),           _mm_set1_ps(plane.normal.y),
                    _mm_set1_ps(plane.normal.z),           _mm_set1_ps(plane.distance),
                    _mm_set1_ps(std::fabs(plane.normal.x)), _mm_set1_ps(std::fabs(plane.normal.y)),
                    _mm_set1_ps(std::fabs(plane.normal.z))};
    }
    if (laneCount == planeCount)
    {
#if defined(ORVEL_CULL_AVX)
        if (CpuHasAvx())
            written = CullBoxesByPlanesEightWide(boxes, count, planes, planeCount, out, i);
#endif
        const __m128 zero = _mm_setzero_ps();
        // The last group reads two floats past its fourth box's first four: it is left to the
        // scalar tail, so nothing is read beyond the array.
        for (; i + 4 < count; i += 4)
        {
            const float* base = reinterpret_cast<const float*>(boxes + i);
            // cx cy cz ex of each box, transposed into CX CY CZ EX.
            __m128 r0 = _mm_loadu_ps(base + 0);
            __m128 r1 = _mm_loadu_ps(base + 6);
            __m128 r2 = _mm_loadu_ps(base + 12);
            __m128 r3 = _mm_loadu_ps(base + 18);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            // ey ez of each box (the next four floats, of which the first two are taken).
            const __m128 h0 = _mm_loadu_ps(base + 4);
            const __m128 h1 = _mm_loadu_ps(base + 10);
            const __m128 h2 = _mm_loadu_ps(base + 16);
            const __m128 h3 = _mm_loadu_ps(base + 22);
            const __m128 lo01 = _mm_unpacklo_ps(h0, h1); // ey0 ey1 ez0 ez1
            const __m128 lo23 = _mm_unpacklo_ps(h2, h3); // ey2 ey3 ez2 ez3
            const __m128 ey = _mm_movelh_ps(lo01, lo23);
            const __m128 ez = _mm_movehl_ps(lo23, lo01);
            int outside = 0;
            for (int p = 0; p < planeCount; ++p)
            {
                const PlaneLanes& l = lanes[p];
                __m128 dist = _mm_add_ps(_mm_mul_ps(r0, l.nx), _mm_mul_ps(r1, l.ny));
                dist = _mm_add_ps(dist, _mm_add_ps(_mm_mul_ps(r2, l.nz), l.d));
                __m128 reach = _mm_add_ps(_mm_mul_ps(r3, l.ax), _mm_mul_ps(ey, l.ay));
                reach = _mm_add_ps(reach, _mm_mul_ps(ez, l.az));
                outside |= _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(dist, reach), zero));
            }
            out[written] = i;
            written += (outside & 1) == 0;
            out[written] = i + 1;
            written += (outside & 2) == 0;
            out[written] = i + 2;
            written += (outside & 4) == 0;
            out[written] = i + 3;
            written += (outside & 8) == 0;
        }
    }
#endif
    for (; i < count; ++i)
    {
        out[written] = i;
        written += IntersectAABBPlaneBounds(boxes[i], planes, planeCount) ? 1 : 0;
    }
    return written;
}

// Copies the renderer's transform info into the node (the renderer refreshes it first when dirty).
void CopyTransformInfo(VisibleNode& node)
{
    const RendererTransformInfo& info = node.renderer->GetTransformInfo();
    node.worldMatrix = info.worldMatrix;
    node.worldAABB = info.worldAABB;
    node.localAABB = info.localAABB;
    node.invScale = info.invScale;
    node.transformType = info.transformType;
}

// After the will-render handlers: every node when nothing was copied yet, else only those whose
// renderer the handlers moved. A scene node whose removal a handler asked for is left alone: its
// renderer may already be gone.
void RefreshVisibleNodesAfterCallbacks(const CullingParameters& params, const CullResults& results,
                                       dynamic_array<VisibleNode>& nodes, bool onlyMoved)
{
    size_t first = 0;
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        const IndexList& list = results.visibleLists[s];
        const SceneNode* sourceNodes = params.sources[s].nodes;
        const bool sceneSource = s == kStaticRenderers || s == kDynamicRenderers;
        for (int i = 0; i < list.size; ++i)
        {
            VisibleNode& node = nodes[first + static_cast<size_t>(i)];
            if (sceneSource && sourceNodes[list.indices[i]].pendingRemoval)
                continue;
            if (!onlyMoved || node.renderer->IsTransformDirty() || node.renderer->IsBoundsDirty())
                CopyTransformInfo(node);
        }
        first += static_cast<size_t>(list.size);
    }
}

void SetSource(CullingSource& source, const AABB* bounds, const SceneNode* nodes, int count)
{
    source.bounds = count > 0 ? bounds : nullptr;
    source.nodes = count > 0 ? nodes : nullptr;
    source.count = std::max(count, 0);
}

void FillOcclusionCamera(const CullingParameters& params, OcclusionCamera& camera, float* extraPlanes)
{
    std::memcpy(camera.worldToClip, params.worldToClipMatrix.GetPtr(), sizeof(camera.worldToClip));
    camera.position[0] = params.position.x;
    camera.position[1] = params.position.y;
    camera.position[2] = params.position.z;
    const int extra = std::max(0, params.cullingPlaneCount - 6);
    for (int p = 0; p < extra; ++p)
    {
        const Plane& plane = params.cullingPlanes[6 + p];
        extraPlanes[p * 4 + 0] = plane.normal.x;
        extraPlanes[p * 4 + 1] = plane.normal.y;
        extraPlanes[p * 4 + 2] = plane.normal.z;
        extraPlanes[p * 4 + 3] = plane.distance;
    }
    camera.extraPlanes = extra > 0 ? extraPlanes : nullptr;
    camera.extraPlaneCount = extra;
}

OcclusionBox ToOcclusionBox(const AABB& bounds)
{
    const Vector3f lo = bounds.GetMin();
    const Vector3f hi = bounds.GetMax();
    return OcclusionBox{{lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
}
} // namespace

void SetShadowCullingHooks(const ShadowCullingHooks& hooks) { g_ShadowCullingHooks = hooks; }
const ShadowCullingHooks& GetShadowCullingHooks() { return g_ShadowCullingHooks; }

void AllocateVisibleLists(const CullingSource* sources, IndexList* lists)
{
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        IndexList& list = lists[s];
        list.size = 0;
        if (list.reservedSize >= sources[s].count && list.indices != nullptr)
            continue;
        FreeWithLabel(list.indices, kMemCulling);
        list.indices = nullptr;
        list.reservedSize = 0;
        if (sources[s].count <= 0)
            continue;
        list.indices = static_cast<int*>(MallocWithLabel(sizeof(int) * static_cast<size_t>(sources[s].count), 16, kMemCulling));
        list.reservedSize = sources[s].count;
    }
}

void FreeVisibleLists(IndexList* lists)
{
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        FreeWithLabel(lists[s].indices, kMemCulling);
        lists[s] = IndexList();
    }
}

void PrepareSceneCulling(const CullArgs& args, int renderingPath, CullResults& results)
{
    CullingParameters& params = results.sceneCullParameters;
    RendererScene* scene = GetRendererScene();

    // The scene's occlusion data, when asked for.
    const RendererSceneOcclusionData* occlusion = nullptr;
    if ((args.cullFlags & kCullFlagOcclusionCull) != 0 && scene != nullptr)
        occlusion = scene->GetOcclusionData();
    params.occlusionData = occlusion != nullptr ? occlusion->kitData : nullptr;
    params.occlusionDataSecondWord = occlusion != nullptr ? occlusion->kitDataSecondWord : 0;
    const bool useOcclusion = params.occlusionData != nullptr || params.occlusionDataSecondWord != 0;

    // The five sources.
    const int staticCount = useOcclusion ? scene->GetStaticNodeCount() : 0;
    if (scene != nullptr)
    {
        SetSource(params.sources[kStaticRenderers], scene->GetBounds(), scene->GetNodes(), staticCount);
        SetSource(params.sources[kDynamicRenderers], scene->GetBounds() + staticCount, scene->GetNodes() + staticCount,
                  scene->GetNodeCount() - staticCount);
        IntermediateRenderers& sceneIntermediate = scene->GetIntermediateRenderers();
        SetSource(params.sources[kSceneIntermediateRenderers], sceneIntermediate.GetBoundingBoxes(),
                  sceneIntermediate.GetSceneNodes(), static_cast<int>(sceneIntermediate.size()));
    }
    else
    {
        for (int s = kStaticRenderers; s <= kSceneIntermediateRenderers; ++s)
            params.sources[s] = CullingSource();
    }
    if (args.camera != nullptr)
    {
        IntermediateRenderers& cameraIntermediate = args.camera->GetIntermediateRenderers();
        SetSource(params.sources[kCameraIntermediateRenderers], cameraIntermediate.GetBoundingBoxes(),
                  cameraIntermediate.GetSceneNodes(), static_cast<int>(cameraIntermediate.size()));
    }
    else
    {
        params.sources[kCameraIntermediateRenderers] = CullingSource();
    }
    results.treeSceneNodes.resize_uninitialized(0);
    results.treeBoundingBoxes.resize_uninitialized(0);
    if (ITerrainManager* terrain = GetTerrainManager())
    {
        // The results are made anew for each camera's cull: room for as many trees as the
        // largest cull so far saves the arrays growing one doubling at a time every cull.
        static size_t s_MostTrees = 0;
        results.treeSceneNodes.reserve(s_MostTrees);
        results.treeBoundingBoxes.reserve(s_MostTrees);
        terrain->CollectTreeRenderers(results.treeSceneNodes, results.treeBoundingBoxes);
        s_MostTrees = std::max(s_MostTrees, results.treeSceneNodes.size());
    }
    // A terrain that hands over unequal arrays gives the nodes that have both.
    const int treeCount = static_cast<int>(std::min(results.treeSceneNodes.size(), results.treeBoundingBoxes.size()));
    SetSource(params.sources[kTreeRenderers], results.treeBoundingBoxes.data(), results.treeSceneNodes.data(), treeCount);

    // The visible lists, and the occlusion visibility over the static one.
    AllocateVisibleLists(params.sources, results.visibleLists);
    if (useOcclusion)
    {
        OcclusionKit& kit = GetOcclusionKit();
        if (results.occlusionVisibility != nullptr && results.occlusionVisibility->kit != &kit)
        {
            delete results.occlusionVisibility;
            results.occlusionVisibility = nullptr;
        }
        if (results.occlusionVisibility == nullptr)
        {
            results.occlusionVisibility = new CullingOcclusionVisibility();
            results.occlusionVisibility->kit = &kit;
            results.occlusionVisibility->buffer = kit.CreateBuffer();
        }
        CullingOcclusionVisibility& visibility = *results.occlusionVisibility;
        IndexList& staticList = results.visibleLists[kStaticRenderers];
        visibility.objects.indices = staticList.indices;
        visibility.objects.capacity = staticList.reservedSize;
        visibility.objects.count = 0;
        visibility.clusterStorage.resize_uninitialized(static_cast<size_t>(std::max(occlusion->clusterCount, 0)));
        visibility.clusters.indices = visibility.clusterStorage.data();
        visibility.clusters.capacity = static_cast<int>(visibility.clusterStorage.size());
        visibility.clusters.count = 0;
        visibility.visibility.objects = &visibility.objects;
        visibility.visibility.clusters = &visibility.clusters;
        visibility.visibility.buffer = visibility.buffer;
    }
    else
    {
        delete results.occlusionVisibility;
        results.occlusionVisibility = nullptr;
    }

    // The camera's planes, LOD values and layer distances.
    if (args.camera != nullptr)
        args.camera->CalculateCullingParameters(params);

    // Occlusion and lighting flags.
    params.useOcclusionCulling = useOcclusion;
    params.occlusionForStaticObjects = useOcclusion && params.occlusionData != nullptr;
    params.occlusionForLights = params.occlusionForStaticObjects;
    params.owner = &results;
    params.occlusionQueryInput = args.occlusionQueryInput;
    params.occlusionQueryFlags = args.occlusionQueryFlags;
    params.occlusionQuery = scene != nullptr && useOcclusion ? scene->GetOcclusionQuery() : nullptr;
    params.cullLightsAndShadows = (args.cullFlags & kCullFlagNeedsLighting) != 0;

    // Dual lightmaps are not built: in the forward path lightmapped objects cast no shadows.
    params.lightmappedObjectsCastNoShadows = renderingPath == kRenderPathForward;

    // Per-object light lists.
    if (renderingPath == kRenderPathDeferredLighting)
        params.needsPerObjectLightLists = SourcesNeedPerObjectLightLists(params.sources);
    else
        params.needsPerObjectLightLists = true;

    params.renderPath = renderingPath;

    // The camera's LOD selection.
    const LODGroupManager* lodGroups = GetLODGroupManager();
    const int groupCount = lodGroups != nullptr ? lodGroups->GetLODGroupCount() : 0;
    results.lodMasks.resize_uninitialized(static_cast<size_t>(groupCount));
    results.lodFades.resize_uninitialized(static_cast<size_t>(groupCount));
    if (groupCount > 0)
    {
        LODParameters lod;
        lod.cameraPosition = params.lodPosition;
        lod.fieldOfView = params.lodFieldOfView;
        lod.orthoSize = params.lodOrthoSize;
        lod.cameraPixelHeight = params.cameraPixelHeight;
        lod.isOrthographic = params.isOrthographic;
        lodGroups->ComputeLODMasks(lod, results.lodMasks.data(), results.lodFades.data());
    }
    params.lodMasks = results.lodMasks.data();
    params.lodMaskCount = groupCount;
}

namespace
{
// The node test, inlined into the filter loop (the visible nodes of every cull pass through it).
inline bool NodePassesTests(const SceneNode& node, const AABB& bounds, const CullingParameters& params)
{
    if (node.layer < 0 || node.layer >= CullingParameters::kLayerCount)
        return false;
    if ((params.cullingMask & (1u << node.layer)) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    // Bounds that are not finite pass or fail the plane test by accident; such a renderer would
    // draw with a matrix that is not finite either, so it is never visible.
    if (!IsFinite(bounds))
        return false;
    if (node.lodIndexMask != 0)
    {
        // A group the table does not hold selects nothing, like the reserved record 0.
        if (node.lodGroup >= static_cast<uint32_t>(params.lodMaskCount) || (node.lodIndexMask & params.lodMasks[node.lodGroup]) == 0)
            return false;
    }
    const float layerDistance = params.layerCullDistances[node.layer];
    switch (params.layerCull)
    {
    case kLayerCullSpherical:
        if (layerDistance == 0.0f)
            return true;
        return SqrMagnitude(params.position - bounds.m_Center) <= layerDistance * layerDistance;
    case kLayerCullPlanar:
    {
        // The box against the far plane moved to the layer's distance: its furthest corner along
        // the plane's normal must not lie behind it.
        const Vector3f& n = params.cullingPlanes[kFrustumPlaneFar].normal;
        const float furthest = Dot(n, bounds.m_Center) + layerDistance + std::fabs(n.x) * bounds.m_Extent.x +
                               std::fabs(n.y) * bounds.m_Extent.y + std::fabs(n.z) * bounds.m_Extent.z;
        return furthest >= 0.0f;
    }
    default: return true;
    }
}
} // namespace

bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const CullingParameters& params)
{
    return NodePassesTests(node, bounds, params);
}

void FilterVisibleNodes(IndexList& list, const SceneNode* nodes, const AABB* bounds, const CullingParameters& params)
{
    // The kept indices are scattered over the node array: the wait on each node's line was the
    // cost of this loop, so the nodes a few places ahead are fetched early.
    constexpr int kPrefetchDistance = 8;
    int kept = 0;
    const int size = list.size;
    for (int i = 0; i < size; ++i)
    {
        if (i + kPrefetchDistance < size)
        {
            const int ahead = list.indices[i + kPrefetchDistance];
            __builtin_prefetch(&nodes[ahead]);
            __builtin_prefetch(&bounds[ahead]);
        }
        const int index = list.indices[i];
        list.indices[kept] = index;
        kept += NodePassesTests(nodes[index], bounds[index], params) ? 1 : 0;
    }
    list.size = kept;
}

void FrustumCullSources(const CullingParameters& params, IndexList* lists)
{
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        const CullingSource& source = params.sources[s];
        IndexList& list = lists[s];
        list.size = 0;
        if (source.count <= 0 || list.indices == nullptr)
            continue;
        const int count = std::min(source.count, list.reservedSize);
        list.size = CullBoxesByPlanes(source.bounds, count, params.cullingPlanes, params.cullingPlaneCount, list.indices);
        FilterVisibleNodes(list, source.nodes, source.bounds, params);
    }
}

void OcclusionCullSources(CullingParameters& params, IndexList* lists)
{
    CullingOcclusionVisibility* visibility = params.owner != nullptr ? params.owner->occlusionVisibility : nullptr;
    OcclusionKit& kit = GetOcclusionKit();
    int answer = kOcclusionQueryFailed;
    if (visibility != nullptr && visibility->kit == &kit)
    {
        OcclusionCamera camera;
        float extraPlanes[(CullingParameters::kMaxPlanes - 6) * 4];
        FillOcclusionCamera(params, camera, extraPlanes);
        visibility->objects.count = 0;
        visibility->clusters.count = 0;
        // The query input word and the fixed arguments of the query are the kit's own business: the
        // kit's call takes the flags (with bit 1 always set), the visibility and the camera.
        answer = kit.QueryPortalVisibility(params.occlusionQuery, params.occlusionData, params.occlusionQueryFlags | 2u,
                                           visibility->visibility, camera);
    }
    if (answer == kOcclusionQueryFailed)
    {
        params.useOcclusionCulling = false;
        params.occlusionForStaticObjects = false;
        FrustumCullSources(params, lists);
        return;
    }

    // The static source: what the query wrote into the static list.
    IndexList& staticList = lists[kStaticRenderers];
    const CullingSource& staticSource = params.sources[kStaticRenderers];
    staticList.size = std::clamp(visibility->objects.count, 0, staticList.reservedSize);
    // An index outside the static nodes is the kit's mistake; it names no node and is dropped.
    int kept = 0;
    for (int i = 0; i < staticList.size; ++i)
    {
        const int index = staticList.indices[i];
        staticList.indices[kept] = index;
        kept += index >= 0 && index < staticSource.count ? 1 : 0;
    }
    staticList.size = kept;
    FilterVisibleNodes(staticList, staticSource.nodes, staticSource.bounds, params);
    visibility->objects.count = staticList.size;

    // The other sources by the occlusion buffer.
    for (int s = kDynamicRenderers; s < kVisibleListCount; ++s)
    {
        const CullingSource& source = params.sources[s];
        IndexList& list = lists[s];
        list.size = 0;
        const int count = std::min(source.count, list.reservedSize);
        for (int k = 0; k < count; ++k)
        {
            list.indices[list.size] = k;
            list.size += kit.IsBoxVisible(visibility->buffer, ToOcclusionBox(source.bounds[k])) ? 1 : 0;
        }
        FilterVisibleNodes(list, source.nodes, source.bounds, params);
    }
}

bool OcclusionCullShadowCasters(const CullingParameters& params, IndexList* lists)
{
    for (int s = 0; s < kVisibleListCount; ++s)
        lists[s].size = 0;
    const CullResults* camera = params.owner;
    CullingOcclusionVisibility* visibility = camera != nullptr ? camera->occlusionVisibility : nullptr;
    OcclusionKit& kit = GetOcclusionKit();
    if (visibility == nullptr || visibility->kit != &kit)
        return false;

    // The dynamic sources in one numbering: source s starts at offsets[s].
    int offsets[kVisibleListCount] = {};
    int total = 0;
    int inputCount = 0;
    for (int s = kDynamicRenderers; s < kVisibleListCount; ++s)
    {
        offsets[s] = total;
        total += params.sources[s].count;
        inputCount += camera->visibleLists[s].size;
    }
    dynamic_array<OcclusionBox> boxes(kMemCulling);
    dynamic_array<int> input(kMemCulling);
    boxes.resize_uninitialized(static_cast<size_t>(total));
    input.resize_uninitialized(static_cast<size_t>(inputCount));
    int written = 0;
    for (int s = kDynamicRenderers; s < kVisibleListCount; ++s)
    {
        const CullingSource& source = params.sources[s];
        for (int k = 0; k < source.count; ++k)
            boxes[offsets[s] + k] = ToOcclusionBox(source.bounds[k]);
        const IndexList& visible = camera->visibleLists[s];
        for (int i = 0; i < visible.size; ++i)
            input[written++] = visible.indices[i] + offsets[s];
    }

    // Output: the static casters straight into list 0, the dynamic ones into one int per box (on
    // the stack while few).
    OcclusionIndexList staticCasters;
    staticCasters.indices = lists[kStaticRenderers].indices;
    staticCasters.capacity = lists[kStaticRenderers].reservedSize;
    constexpr int kStackCasters = 124 * 16 / static_cast<int>(sizeof(int));
    int stackCasters[kStackCasters];
    dynamic_array<int> heapCasters(kMemCulling);
    OcclusionIndexList dynamicCasters;
    if (total <= kStackCasters)
    {
        dynamicCasters.indices = stackCasters;
    }
    else
    {
        heapCasters.resize_uninitialized(static_cast<size_t>(total));
        dynamicCasters.indices = heapCasters.data();
    }
    dynamicCasters.capacity = total;

    constexpr size_t kWorkMemorySize = 40960;
    void* work = MallocWithLabel(kWorkMemorySize, 16, kMemCulling);
    OcclusionShadowCasterQuery query;
    query.lightDirection[0] = params.lightDir.x;
    query.lightDirection[1] = params.lightDir.y;
    query.lightDirection[2] = params.lightDir.z;
    query.boxes = boxes.data();
    query.inputIndices = input.data();
    query.inputCount = inputCount;
    query.staticCasters = &staticCasters;
    query.dynamicCasters = &dynamicCasters;
    query.workMemory = work;
    query.workMemorySize = kWorkMemorySize;
    const int answer = kit.QueryShadowCasters(params.occlusionQuery, params.occlusionData, visibility->visibility, query);
    FreeWithLabel(work, kMemCulling);
    if (answer == kOcclusionQueryFailed)
        return false;

    // Static casters: indices of the static source (others are dropped).
    IndexList& staticList = lists[kStaticRenderers];
    const int staticCount = std::clamp(staticCasters.count, 0, staticList.reservedSize);
    staticList.size = 0;
    for (int i = 0; i < staticCount; ++i)
    {
        const int index = staticList.indices[i];
        staticList.indices[staticList.size] = index;
        staticList.size += index >= 0 && index < params.sources[kStaticRenderers].count ? 1 : 0;
    }
    // Dynamic casters: back to the source each falls in, as an index within it.
    const int dynamicCount = std::clamp(dynamicCasters.count, 0, total);
    for (int i = 0; i < dynamicCount; ++i)
    {
        const int index = dynamicCasters.indices[i];
        if (index < 0 || index >= total)
            continue;
        int s = kTreeRenderers;
        while (s > kDynamicRenderers && offsets[s] > index)
            --s;
        IndexList& list = lists[s];
        if (list.size < list.reservedSize)
            list.indices[list.size++] = index - offsets[s];
    }
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        if (lists[s].size > 0)
            FilterVisibleNodes(lists[s], params.sources[s].nodes, params.sources[s].bounds, params);
    }
    return true;
}

void SetupLightCullCamera(const Camera& camera, const Vector3f& position, LightCullCamera& out)
{
    out = LightCullCamera();
    out.camera = const_cast<Camera*>(&camera);
    out.position = position;
    const Vector3f back = camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(back);
    out.viewDirection = length > 0.00001f ? -back / length : Vector3f::zero();
    out.worldToClip = camera.GetWorldToClipMatrix();
    out.nearClip = camera.GetNear();
    out.farClip = camera.GetFar();
    const QualitySettings* quality = GetQualitySettingsPtr();
    out.shadowDistance = quality != nullptr ? quality->GetCurrentShadowDistance() : 0.0f;
    // A stable fit keeps shadows inside a sphere ahead of the camera; close fit has none.
    Vector3f centre = Vector3f::zero();
    float radius = out.shadowSphereRadius;
    out.useShadowSphere = ComputeStableShadowSphere(camera, centre, radius);
    if (out.useShadowSphere)
    {
        out.shadowSphereCentre = centre;
        out.shadowSphereRadius = radius;
        out.shadowSphereRadiusSq = radius * radius;
    }
}

void CullVisibleLights(const CullingParameters& params, CullResults& results)
{
    CullLights(params, results.lightCullCamera, results.activeLights);

    // The light lists read the visible nodes' bounds: bring their transforms up to date.
    RefreshVisibleNodes(results.nodes);

    // Per-object light lists: the active lights touching each visible node, with one offset per
    // node and one past the last.
    results.objectLightIndices.resize_uninitialized(0);
    results.objectLightOffsets.resize_uninitialized(0);
    if (params.needsPerObjectLightLists)
    {
        const size_t visibleCount = results.nodes.size();
        results.objectLightIndices.reserve(visibleCount * 3);
        results.objectLightOffsets.resize_uninitialized(visibleCount + 1);

        const LightmapSettings* lightmaps = GetLightmapSettings();
        const bool dual = lightmaps != nullptr && lightmaps->GetLightmapsMode() == kDualLightmapsMode;
        // Light probes light an object in place of the auto-lightmapped lights, as a lightmap
        // would; the vertex-lit path and dual lightmaps keep those lights.
        const bool probesLight = !dual && params.renderPath != kRenderPathVertexLit && SceneHasLightProbeCells();
        for (size_t i = 0; i < visibleCount; ++i)
        {
            results.objectLightOffsets[i] = static_cast<int32_t>(results.objectLightIndices.size());
            const VisibleNode& node = results.nodes[i];
            const BaseRenderer& renderer = *node.renderer;
            const bool lightmapped = renderer.IsLightmappedForRendering() ||
                                     (probesLight && renderer.GetRendererKind() != kRendererIntermediate && renderer.GetUseLightProbes());
            const int layer = renderer.GetLayer();
            const uint32_t layerBit = layer >= 0 && layer < 32 ? (1u << layer) : 0u;
            ComputeObjectLightIndices(results.activeLights, node.worldAABB, node.localAABB, node.worldMatrix, node.invScale,
                                      renderer.GetRendererKind(), layerBit, lightmapped, dual, results.objectLightIndices);
        }
        results.objectLightOffsets[visibleCount] = static_cast<int32_t>(results.objectLightIndices.size());
    }

    // Shadowed lights: the visible active lights in shadow range whose light casts shadows. Each one's
    // shadow record is the active light itself (GetShadowedLight, ShadowCulling.h): the array is not
    // resized again this frame.
    results.shadowedLights.resize_uninitialized(0);
    for (ActiveLight& active : results.activeLights.lights)
        active.shadowedLight = nullptr;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality != nullptr && quality->GetCurrent().shadows != 0)
    {
        const int count = results.activeLights.size();
        results.shadowedLights.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            ActiveLight& active = results.activeLights.lights[static_cast<size_t>(i)];
            if (active.visible && active.inShadowRange && active.light->GetShadows() != 0)
            {
                results.shadowedLights.push_back(i);
                active.shadowedLight = &active;
            }
        }
    }
}

void RefreshVisibleNodes(dynamic_array<VisibleNode>& nodes)
{
    for (VisibleNode& node : nodes)
        CopyTransformInfo(node);
}

void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    if (renderers.empty())
        return;
    // A handler may destroy another renderer's object: each one is looked up by its id again
    // before it is sent to. Ids are taken before any handler runs.
    dynamic_array<int> instanceIDs(kMemTempAlloc);
    instanceIDs.resize_uninitialized(renderers.size());
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        Component* component = dynamic_cast<Component*>(renderers[i]);
        instanceIDs[i] = component != nullptr ? component->GetInstanceID() : 0;
    }
    RendererScene* scene = GetRendererScene();
    if (scene != nullptr)
        scene->SetPreventAddRemove(true);
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (instanceIDs[i] == 0)
            continue;
        Component* component = dynamic_cast<Component*>(Object::IDToPointer(instanceIDs[i]));
        if (component == nullptr)
            continue;
        MessageData data;
        component->SendBuiltinMessage(kWillRenderObject, data);
    }
    if (RendererScene* after = GetRendererScene(); after != nullptr && after == scene)
        after->SetPreventAddRemove(false);
}

void CullScene(CullingParameters& params, CullResults& results)
{
    // The visible lists: through the occlusion kit, or by the planes.
    if (params.useOcclusionCulling)
        OcclusionCullSources(params, results.visibleLists);
    else
        FrustumCullSources(params, results.visibleLists);

    // The will-render list and the visible nodes, in source and index order.
    dynamic_array<BaseRenderer*> willRender(kMemTempAlloc);
    size_t visibleCount = 0;
    for (int s = 0; s < kVisibleListCount; ++s)
        visibleCount += static_cast<size_t>(results.visibleLists[s].size);
    results.nodes.resize_uninitialized(0);
    results.nodes.reserve(visibleCount);
    const float* fades = results.lodFades.data();
    const uint32_t groupCount = static_cast<uint32_t>(results.lodFades.size());
    for (int s = 0; s < kVisibleListCount; ++s)
    {
        const IndexList& list = results.visibleLists[s];
        const SceneNode* nodes = params.sources[s].nodes;
        for (int i = 0; i < list.size; ++i)
        {
            const SceneNode& node = nodes[list.indices[i]];
            if (node.needsCullCallback)
                willRender.push_back(node.renderer);
            VisibleNode& visible = results.nodes.emplace_back();
            visible.renderer = node.renderer;
            // Only a group that is cross-fading hands its fade on.
            float fade = 0.0f;
            if (node.lodGroup != 0 && node.lodGroup < groupCount)
            {
                const float groupFade = fades[node.lodGroup];
                if (groupFade > 0.0f && groupFade < 1.0f)
                    fade = groupFade;
            }
            visible.lodFade = fade;
        }
    }

    if (params.cullLightsAndShadows)
        CullVisibleLights(params, results);

    // The scene's visibility bytes. Without occlusion culling the static nodes are part of the
    // dynamic source, whose indices then count from the first node.
    RendererScene* visibilityScene = params.visibilityCallbacks ? GetRendererScene() : nullptr;
    if (RendererScene* scene = visibilityScene)
    {
        const IndexList& staticList = results.visibleLists[kStaticRenderers];
        const IndexList& dynamicList = results.visibleLists[kDynamicRenderers];
        if (params.sources[kStaticRenderers].count == scene->GetStaticNodeCount())
            scene->MarkVisible(staticList.indices, staticList.size, dynamicList.indices, dynamicList.size);
        else
            scene->MarkVisible(dynamicList.indices, dynamicList.size, nullptr, 0);
    }

    if (params.visibilityCallbacks)
        SendWillRenderObject(willRender);

    // Transforms are copied once; after the lights did it, only what the handlers moved.
    RefreshVisibleNodesAfterCallbacks(params, results, results.nodes, params.cullLightsAndShadows);
}
