// Forward light selection: the light block of each of 1,000 objects (ComputeForwardLightBlock over
// the object's light list) among 64 lights, the way the forward loop builds them for one camera
// list into one packed buffer. Two rows: a pixel-light budget of 64, where every light is drawn per
// pixel and none reaches the spherical harmonics, and a budget of 2, where the lights spill into
// four vertex lights and the rest into the SH (AddLightToSH per light). Rows report objects per
// second and the mean number of lights per object. No peer: nothing outside does this selection.
//
// The scene: one main directional light and 63 point and spot lights of range 8 to 20 over an area
// of 60 x 60 units; the objects (boxes of 0.5 to 2 units) over the same area. An object's list
// holds the directional light and every local light whose range reaches its box: about a dozen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"

namespace
{
constexpr int kSelectionObjects = 1000;
constexpr int kLights = 64;

class SelectionRenderer : public BaseRenderer
{
public:
    SelectionRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
};

struct SelectionScene
{
    // By instance id: a later benchmark's level load destroys every scene object, these too, before
    // the scene itself goes at exit.
    std::vector<int> lightIDs;
    ActiveLights active;
    SelectionRenderer renderer;
    std::vector<VisibleNode> nodes;
    std::vector<int32_t> indices;
    std::vector<int32_t> offsets;
    bool valid = false;

    SelectionScene()
    {
        EnsureEngineObjectsStarted();
        if (GetLightManagerPtr() == nullptr)
            return;
        std::mt19937 random(20261216);
        std::uniform_real_distribution<float> across(-30.0f, 30.0f);
        std::uniform_real_distribution<float> height(1.0f, 6.0f);
        std::uniform_real_distribution<float> range(8.0f, 20.0f);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_real_distribution<float> extent(0.25f, 1.0f);
        for (int i = 0; i < kLights; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
            if (gameObject == nullptr)
                return;
            lightIDs.push_back(gameObject->GetInstanceID());
            Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
            const LightType type = i == 0 ? kLightDirectional : (i % 3 == 0 ? kLightSpot : kLightPoint);
            light.SetType(type);
            light.SetColor(ColorRGBAf(unit(random), unit(random), unit(random), 1.0f));
            light.SetIntensity(0.5f + unit(random));
            light.SetRange(range(random));
            gameObject->GetTransformPtr()->SetPosition(Vector3f(across(random), height(random), across(random)));
            ActiveLight& record = active.lights.emplace_back();
            record.light = &light;
            record.lightType = type;
            record.cullingMask = 0xFFFFFFFFu;
        }
        active.hasMainLight = true;
        active.numDirLights = 1;

        nodes.resize(kSelectionObjects);
        offsets.push_back(0);
        for (VisibleNode& node : nodes)
        {
            node.renderer = &renderer;
            const Vector3f size(extent(random), extent(random), extent(random));
            node.worldAABB = AABB(Vector3f(across(random), 0.0f, across(random)), size);
            node.localAABB = AABB(Vector3f::zero(), size);
            indices.push_back(0);
            for (int l = 1; l < kLights; ++l)
            {
                const Light& light = *active.lights[l].light;
                const float reach = light.GetRange() + Magnitude(size);
                if (SqrMagnitude(light.GetWorldPosition() - node.worldAABB.m_Center) < reach * reach)
                    indices.push_back(l);
            }
            offsets.push_back(static_cast<int32_t>(indices.size()));
        }
        valid = true;
    }
    ~SelectionScene()
    {
        for (int instanceID : lightIDs)
            if (Object* gameObject = Object::IDToPointer(instanceID))
                DestroyObjectChecked(gameObject);
    }
};

SelectionScene& GetSelectionScene()
{
    static SelectionScene scene;
    return scene;
}

void BM_ForwardLightSelection(benchmark::State& state)
{
    SelectionScene& scene = GetSelectionScene();
    if (!scene.valid)
    {
        state.SkipWithError("the lights could not be made (no light manager or no Light class)");
        return;
    }
    ForwardLightBlockArgs args;
    args.activeLights = &scene.active;
    args.pixelLightBudget = static_cast<int>(state.range(0));
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    int64_t vertexLights = 0;
    for (auto _ : state)
    {
        buffer.resize_uninitialized(0);
        buffer.reserve(static_cast<size_t>(kSelectionObjects) * sizeof(ForwardLightBlock));
        for (int i = 0; i < kSelectionObjects; ++i)
        {
            args.lightIndices = scene.indices.data() + scene.offsets[i];
            args.lightCount = scene.offsets[i + 1] - scene.offsets[i];
            args.node = &scene.nodes[i];
            const size_t offset = ComputeForwardLightBlock(buffer, args);
            vertexLights += reinterpret_cast<const ForwardLightBlock*>(buffer.data() + offset)->numVertexLights;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kSelectionObjects);
    state.counters["lights_per_object"] = static_cast<double>(scene.indices.size()) / kSelectionObjects;
    state.counters["vertex_lights_per_object"] =
        static_cast<double>(vertexLights) / static_cast<double>(state.iterations() * kSelectionObjects);
}
BENCHMARK(BM_ForwardLightSelection)->ArgName("budget")->Arg(64)->Arg(2);
} // namespace
