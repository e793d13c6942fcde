/*
 * Calls camera renderables by queue range, finds a node's run in the per-object light lists and
 * picks the passes of a vertex-lit subshader. The three functions do not call each other. The
 * first keeps its progress in the caller's context, so calls over overlapping ranges share it; the
 * other two only read their arguments.
 */
#include "Runtime/Rendering/RenderLoopShared.h"

#include <algorithm>
#include <utility>

#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Quillan/Pass.h"

int InvokeCameraRenderables(RenderLoopContext& context, int minQueue, int maxQueue)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || context.cullResults == nullptr)
        return 0;
    // The due ones are collected first: a renderable may add or remove renderables while it draws.
    const RenderManager::CameraRenderables& renderables = manager->GetCameraRenderables();
    const size_t firstDue = context.invokedRenderables.size();
    for (auto it = renderables.lower_bound(minQueue); it != renderables.end() && it->first <= maxQueue; ++it)
    {
        // Queue and pointer together are the key: a renderable registered at two queues runs once
        // for each, while the same pair registered twice runs once.
        const std::pair<int, const Renderable*> entry(it->first, it->second);
        if (std::find(context.invokedRenderables.begin(), context.invokedRenderables.end(), entry) ==
            context.invokedRenderables.end())
            context.invokedRenderables.push_back(entry);
    }
    int invoked = 0;
    for (size_t i = firstDue; i < context.invokedRenderables.size(); ++i)
    {
        // Copied, since a nested call with this context could grow the vector and move its
        // storage. An entry no longer registered is skipped but stays recorded.
        const std::pair<int, const Renderable*> due = context.invokedRenderables[i];
        // Still registered at that queue (an earlier one of this walk may have removed it).
        const auto [begin, end] = manager->GetCameraRenderables().equal_range(due.first);
        for (auto it = begin; it != end; ++it)
            if (it->second == due.second)
            {
                it->second->Render(*context.cullResults);
                ++invoked;
                // Render may have changed the map, so the iterators must not be used after it.
                break;
            }
    }
    return invoked;
}

const int32_t* FindObjectLightIndices(const CullResults* results, const VisibleNode* node, int& outCount)
{
    outCount = 0;
    if (results == nullptr || node == nullptr || results->nodes.empty() || results->objectLightOffsets.empty())
        return nullptr;
    // Entries of lists built by hand (tests, tools) may point at nodes the results do not hold.
    const VisibleNode* first = results->nodes.data();
    if (node < first || node >= first + results->nodes.size())
        return nullptr;
    // Run i goes from offsets[i] up to, but not including, offsets[i + 1]. With offsets {0, 2, 5},
    // node 1 gets count 3, starting at index 2.
    const size_t nodeIndex = static_cast<size_t>(node - first);
    if (nodeIndex + 1 >= results->objectLightOffsets.size())
        return nullptr;
    const int32_t begin = results->objectLightOffsets[nodeIndex];
    const int32_t end = results->objectLightOffsets[nodeIndex + 1];
    if (begin < 0 || end < begin || static_cast<size_t>(end) > results->objectLightIndices.size())
        return nullptr;
    // An empty run gets here with count 0 and a pointer that may be non-null, so callers go by the
    // count.
    outCount = end - begin;
    return results->objectLightIndices.data() + begin;
}

bool VertexLitShouldRenderPass(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped,
                               bool rgbm)
{
    if ((requiredOptions & ~availableOptions) != 0)
        return false;
    switch (lightMode)
    {
    case Quillan::kLightModeAlways: return true;
    // For each combination of the two flags exactly one of these three modes draws; rgbm has no
    // effect without a lightmap.
    case Quillan::kLightModeVertex: return !lightmapped;
    case Quillan::kLightModeVertexLM: return lightmapped && !rgbm;
    case Quillan::kLightModeVertexLMRGBM: return lightmapped && rgbm;
    default: return false;
    }
}
