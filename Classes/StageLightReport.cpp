/*
 * Prints console lines about the stage's lighting: the lights chosen for the dancer, cameras that
 * use or ask for the deferred path, shadow-casting lights and the music effects. For the dancer it
 * finds a node in the culling results, takes that node's slice of the light index list, runs the
 * vertex-lit or forward light selection on it and turns the chosen lights into names. The effects
 * lines are text read from PlayerPrefs; two file-level variables remember the last second and the
 * last text, so that neither is printed twice.
 */
#include "Classes/StageLightReport.h"

#include <cstring>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderSettings.h"

namespace
{
constexpr const char* kDancerName = "Dancer";
constexpr const char* kEffectsSummaryKey = "OrvelDemo@effects";
constexpr const char* kEffectsSecondKey = "OrvelDemo@effects-second";
// The last whole second for which the text was looked up. It starts at 0, so second 0 prints
// nothing and the first line can come at second 1.
long s_EffectsReportSecond = 0;
std::string s_LastEffectsSecond;

// Falls back to "?" when the light or its game object is gone, so the result can go straight into
// a %s.
const char* LightName(const ActiveLight* light)
{
    if (light == nullptr || light->light == nullptr)
        return "?";
    const GameObject* gameObject = light->light->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "?";
}

// "none", or the quoted names joined by ", ".
std::string LightList(const ActiveLight* const* lights, int count)
{
    // A count of 0 returns before the list is touched, so the pointer may be null in that case.
    if (count <= 0)
        return "none";
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        if (i != 0)
            text += ", ";
        text += FormatString("\"%s\"", LightName(lights[i]));
    }
    return text;
}

// The index of the dancer's node among the visible nodes, or -1.
int FindDancerNode(const CullResults& results)
{
    for (size_t i = 0; i < results.nodes.size(); ++i)
    {
        // A visible node's renderer need not be a component, so the cast is checked at run time;
        // one that is not gives null and is passed over.
        const Component* component = dynamic_cast<const Component*>(results.nodes[i].renderer);
        const GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        // The first match in node order wins: a second visible object of the same name is not
        // reported.
        if (gameObject != nullptr && std::strcmp(gameObject->GetName(), kDancerName) == 0)
            return static_cast<int>(i);
    }
    return -1;
}
} // namespace

// Works the light choice out again from the culling results instead of reading it from the render
// loop, so it must be given the results of the very render it describes.
void ReportDancerLights(Camera& camera, const CullResults& results, int frame)
{
    const int node = FindDancerNode(results);
    if (node < 0)
        return;
    const VisibleNode& visible = results.nodes[static_cast<size_t>(node)];
    // The node's light list; none when the culling kept no per-object lists.
    const int32_t* indices = nullptr;
    int count = 0;
    // Node i owns the indices from offsets[i] up to offsets[i + 1], so the table needs one entry
    // more than there are nodes. With offsets 0, 2, 5, node 1 begins at 2 and has 3 lights.
    if (static_cast<size_t>(node) + 1 < results.objectLightOffsets.size())
    {
        const int32_t begin = results.objectLightOffsets[static_cast<size_t>(node)];
        indices = results.objectLightIndices.data() + begin;
        count = results.objectLightOffsets[static_cast<size_t>(node) + 1] - begin;
    }
    const Vector3f centre = visible.worldAABB.m_Center;
    const int path = results.sceneCullParameters.renderPath;
    // The light selection writes into this buffer and the lists read below point into it, so it
    // has to live until the text is built.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    std::string lights;
    if (path == 0)
    {
        // The result is an offset, added to data() only after the call, because filling the buffer
        // can move its storage.
        const size_t offset = ComputeVertexLitLights(buffer, indices, count, results.activeLights, visible);
        int lightCount = 0;
        const ActiveLight* const* list = GetVertexLitLights(buffer.data() + offset, lightCount);
        lights = "vertex lights " + LightList(list, lightCount);
    }
    else
    {
        // Every path other than 0 comes here, so a deferred camera is described by its forward
        // light block too.
        ForwardLightBlockArgs args;
        args.lightIndices = indices;
        args.lightCount = count;
        args.activeLights = &results.activeLights;
        args.node = &visible;
        args.pixelLightBudget = GetPixelLightBudget();
        args.ambient = GetSceneAmbientLight();
        const size_t offset = ComputeForwardLightBlock(buffer, args);
        const auto* block = reinterpret_cast<const ForwardLightBlock*>(buffer.data() + offset);
        const ActiveLight* const* list = block->GetLights();
        // One list holds both kinds, pixel lights first: with 2 pixel lights and 1 vertex light,
        // the vertex light is entry 2. The temporary strings behind c_str() last until the whole
        // FormatString call is done.
        lights = FormatString("main light %s, pixel lights %s, vertex lights %s",
                              block->mainLight != nullptr ? FormatString("\"%s\"", LightName(block->mainLight)).c_str()
                                                          : "none",
                              LightList(list, block->numPixelLights).c_str(),
                              LightList(list + block->numPixelLights, block->numVertexLights).c_str());
    }
    PrintToConsole("Orvel player: frame %d, camera \"%s\" (%s): the dancer at (%.2f, %.2f, %.2f): %s\n", frame,
                   camera.GetName(), path == 0 ? "vertex-lit" : path == 2 ? "deferred" : "forward", centre.x, centre.y,
                   centre.z, lights.c_str());
}

void ReportDeferredCamera(const Camera& camera, const CullResults& results)
{
    // The path culling recorded is the one the render loop runs; a camera that asks for the
    // deferred path draws forward where the device cannot give it one.
    if (results.sceneCullParameters.renderPath == kRenderPathDeferredLighting)
        PrintToConsole("Orvel player: camera \"%s\" renders with the deferred lighting loop\n", camera.GetName());
    else if (camera.GetStoredRenderingPath() == kRenderPathDeferredLighting)
        PrintToConsole("Orvel player: camera \"%s\" asks for the deferred lighting loop and renders with the %s loop: "
                       "the device has no deferred lighting path\n",
                       camera.GetName(), results.sceneCullParameters.renderPath == 0 ? "vertex-lit" : "forward");
}

void ReportShadowCastingLights()
{
    const LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (const Light& light : *manager)
    {
        const int shadows = light.GetShadows();
        if (shadows == 0)
            continue;
        const GameObject* gameObject = light.GetGameObjectPtr();
        PrintToConsole("Orvel player: light \"%s\" casts %s shadows\n", gameObject != nullptr ? gameObject->GetName() : "?",
                       shadows == 1 ? "hard" : shadows == 2 ? "soft" : "unknown");
    }
}

void ReportStageEffectsEachSecond(double gameTime)
{
    // The cast drops the fraction: a game time of 3.97 is second 3.
    const long second = static_cast<long>(gameTime);
    if (second <= s_EffectsReportSecond || !PlayerPrefs::HasKey(kEffectsSecondKey))
        return;
    // Recorded before the text is checked, so an empty or repeated text uses up this second. A
    // missing key returns above without recording, and is therefore looked for again on the next
    // call.
    s_EffectsReportSecond = second;
    // The monitor writes its line once a second of its own; a second it has not written yet is not repeated.
    const std::string detail = PlayerPrefs::GetString(kEffectsSecondKey, "");
    if (detail.empty() || detail == s_LastEffectsSecond)
        return;
    s_LastEffectsSecond = detail;
    PrintToConsole("Orvel player: effects at %ld s: %s\n", second, detail.c_str());
}

void PrintStageEffectsSummary()
{
    if (PlayerPrefs::HasKey(kEffectsSummaryKey))
        PrintToConsole("Orvel player: effects: %s\n", PlayerPrefs::GetString(kEffectsSummaryKey, "").c_str());
}
