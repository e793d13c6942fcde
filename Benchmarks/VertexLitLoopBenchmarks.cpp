// The vertex-lit loop over one camera's opaque list of 2,000 entries, against the forward loop over
// the same list in the same run, on the null device (so that the rows measure the loops: records,
// light selection, sort, runs and set-ups, not a driver).
//
// The scene: 2,000 renderers in a 40 x 50 grid over 80 x 100 units, 16 point lights of range 12
// above it, each object listing the lights whose range reaches it (about five); four materials of
// one shader whose only subshader is vertex-lit (one VERTEX pass of fixed-function colour). Both
// loops draw that pass for every object: the vertex-lit loop with its per-object light lists and
// its order, the forward loop through its vertex fallback with a full forward light block per
// object and its packed-key sort. The renderers draw nothing (the device is the null device).
//
// Rows (sharedLights:0, the lists as above, where almost every object has lights of its own or in
// an order of its own; sharedLights:1, every object listing the same one light, so that the
// vertex-lit loop's objects of one material form one run) report entries per second; the "runs"
// counter is the number of pass set-ups in a frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kLoopColumns = 40;
constexpr int kLoopRows = 50;
constexpr int kLoopObjects = kLoopColumns * kLoopRows;
constexpr int kLoopLights = 16;
constexpr float kLightRange = 12.0f;

// Counts what the loops hand it; draws nothing.
class LoopRenderer final : public BaseRenderer
{
public:
    LoopRenderer() : BaseRenderer(kRendererUnknown) {}
    void Render(int, const VertexChannelBindings&) override { ++s_Draws; }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    static inline int64_t s_Draws = 0;
};

// Counts the pass set-ups: every pass sets its colour once.
class SetUpCountingDevice final : public GfxNullDevice
{
public:
    void SetColor(const float color[4]) override
    {
        ++setUps;
        GfxNullDevice::SetColor(color);
    }
    int64_t setUps = 0;
};

// Made and destroyed by each row: lights left in the world would be lit by later rows, and a level
// switch would destroy them under this one.
struct LoopScene
{
    SetUpCountingDevice device;
    std::vector<GameObject*> lights;
    std::vector<LoopRenderer> renderers;
    CullResults results;
    // The lists of the two rows: each object's own, and light 0 alone for every object.
    dynamic_array<int32_t> ownIndices, ownOffsets, sharedIndices, sharedOffsets;
    RenderObjectDataList list;
    Shader* shader = nullptr;
    std::vector<Material*> materials;
    bool valid = false;

    LoopScene() : renderers(kLoopObjects)
    {
        EnsureEngineObjectsStarted();
        if (GetLightManagerPtr() == nullptr)
            return;
        GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&device);
        Build();
        SetGfxDevice(previous);
    }
    ~LoopScene()
    {
        for (GameObject* light : lights)
            DestroyObjectChecked(light);
        for (Material* material : materials)
            DestroyObjectChecked(material);
        DestroyObjectChecked(shader);
    }
    LoopScene(const LoopScene&) = delete;
    LoopScene& operator=(const LoopScene&) = delete;

    void Build()
    {
        for (int i = 0; i < kLoopLights; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
            if (gameObject == nullptr)
                return;
            lights.push_back(gameObject);
            Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
            light.SetType(kLightPoint);
            light.SetRange(kLightRange);
            const Vector3f position(static_cast<float>(i % 4) * 25.0f - 37.5f, 3.0f, static_cast<float>(i / 4) * 25.0f - 37.5f);
            gameObject->GetTransformPtr()->SetPosition(position);
            ActiveLight& record = results.activeLights.lights.emplace_back();
            record.light = &light;
            record.lightType = kLightPoint;
            record.cullingMask = 0xFFFFFFFFu;
            record.bounds = AABB(position, Vector3f(kLightRange, kLightRange, kLightRange));
        }
        results.activeLights.numOnscreenPoint = kLoopLights;

        shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        shader->Reset();
        shader->SetScript("Shader \"Benchmark/VertexOnly\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } "
                          "Color (1, 1, 1, 1) } } }",
                          false);
        for (int m = 0; m < 4; ++m)
            materials.push_back(Material::CreateWithShader(shader, 0));

        results.objectLightOffsets.push_back(0);
        for (int i = 0; i < kLoopObjects; ++i)
        {
            VisibleNode& node = results.nodes.emplace_back();
            const Vector3f centre(static_cast<float>(i % kLoopColumns) * 2.0f - 40.0f, 0.5f,
                                  static_cast<float>(i / kLoopColumns) * 2.0f - 50.0f);
            node.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.localAABB = AABB(Vector3f::zero(), Vector3f(0.5f, 0.5f, 0.5f));
            node.worldMatrix.SetTranslate(centre);
            node.renderer = &renderers[static_cast<size_t>(i)];
            for (int l = 0; l < kLoopLights; ++l)
            {
                const Vector3f d = centre - results.activeLights.lights[static_cast<size_t>(l)].bounds.m_Center;
                if (d.x * d.x + d.y * d.y + d.z * d.z < kLightRange * kLightRange)
                    results.objectLightIndices.push_back(l);
            }
            results.objectLightOffsets.push_back(static_cast<int32_t>(results.objectLightIndices.size()));
        }
        ownIndices = results.objectLightIndices;
        ownOffsets = results.objectLightOffsets;
        sharedOffsets.push_back(0);
        for (int i = 0; i < kLoopObjects; ++i)
        {
            sharedIndices.push_back(0);
            sharedOffsets.push_back(static_cast<int32_t>(sharedIndices.size()));
        }
        for (int i = 0; i < kLoopObjects; ++i)
        {
            RenderObjectData& entry = list.emplace_back();
            entry.material = materials[static_cast<size_t>(i % 4)];
            entry.shader = shader;
            entry.queue = 2000;
            entry.sortDepth = -static_cast<float>((i * 7919) % kLoopObjects);
            entry.visibleNode = &results.nodes[static_cast<size_t>(i)];
        }
        valid = true;
    }
};

template <bool kVertexLit>
void RunLoop(benchmark::State& state)
{
    LoopScene scene;
    if (!scene.valid)
    {
        state.SkipWithError("the scene's lights could not be made");
        return;
    }
    const bool shared = state.range(0) != 0;
    scene.results.objectLightIndices = shared ? scene.sharedIndices : scene.ownIndices;
    scene.results.objectLightOffsets = shared ? scene.sharedOffsets : scene.ownOffsets;
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&scene.device);
    RenderLoopContext context;
    context.cullResults = &scene.results;
    context.queueStart = 0;
    context.queueEnd = 2501;
    scene.device.setUps = 0;
    LoopRenderer::s_Draws = 0;
    for (auto _ : state)
    {
        if constexpr (kVertexLit)
            DoVertexLitRenderLoop(context, scene.list, true, scene.results.activeLights, false);
        else
            DoForwardShaderRenderLoop(context, scene.list, true, false, nullptr, false);
        benchmark::ClobberMemory();
    }
    if (LoopRenderer::s_Draws != static_cast<int64_t>(state.iterations()) * kLoopObjects)
        state.SkipWithError("not every entry was drawn once a frame");
    state.counters["runs"] = static_cast<double>(scene.device.setUps) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLoopObjects);
    SetGfxDevice(previous);
}

void BM_VertexLitLoop(benchmark::State& state) { RunLoop<true>(state); }
BENCHMARK(BM_VertexLitLoop)->ArgName("sharedLights")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VertexLitLoop_ForwardLoopPeer(benchmark::State& state) { RunLoop<false>(state); }
BENCHMARK(BM_VertexLitLoop_ForwardLoopPeer)->ArgName("sharedLights")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
