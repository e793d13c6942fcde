// The halos of one camera render: HaloManager::Render over 3,000 halos (the projection of each
// into camera space, the near, behind and layer checks, the fade and the 21 vertices of its fan
// into one chunk of the device's dynamic buffer), on the null device with a dynamic buffer in plain
// memory, so that the row measures building the geometry and not a driver. The halos stand on a
// 60 x 50 grid in front of the camera at 8 to 40 units, a few of them inside their fade distance.
//
// Rows: BM_HaloGeometry (every halo seen), BM_HaloGeometry with culledLayers:1 (every other halo
// on a layer the camera does not render), and as the floor a copy of the same 63,000 finished
// vertices into the chunk (BM_HaloGeometry_CopyFloor): what writing the chunk costs without
// building anything. Rows report halos per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/GraphicsDevice/TestSupport/MemoryDynamicVBO.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/HaloManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kHalos = 3000;
constexpr int kHaloColumns = 60;
constexpr uint32_t kHaloLayer = 1u << 0;
constexpr uint32_t kCulledLayer = 1u << 9;

// The null device over a dynamic buffer in plain memory: chunks are written and released, and
// drawing only counts (no clearing or records, so that the frame's own work is what is timed).
class HaloBenchDevice final : public GfxNullDevice
{
public:
    HaloBenchDevice()
    {
        vbo.clearChunks = false;
        vbo.keepDraws = false;
    }
    DynamicVBO& GetDynamicVBO() override { return vbo; }
    MemoryDynamicVBO vbo;
};

// Made and destroyed by each row: left in the world, its script mapper would be a second one for a
// level load to find, and a level switch would destroy its camera under the next row.
struct HaloScene
{
    HaloBenchDevice device;
    CullResults results;
    Shader* shader = nullptr;
    HaloManager* manager = nullptr;
    ScriptMapper* mapper = nullptr;
    Camera* camera = nullptr;
    GameObject* cameraObject = nullptr;
    bool valid = false;

    HaloScene()
    {
        EnsureEngineObjectsStarted();
        if (GetRenderManagerPtr() == nullptr)
            return;
        shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        manager = static_cast<HaloManager*>(Object::Produce(HaloManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        cameraObject = CreateGameObjectWithComponentIDs("HaloCamera", {Camera::kClassID});
        if (shader == nullptr || manager == nullptr || mapper == nullptr || cameraObject == nullptr)
            return;
        GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&device);
        shader->Reset();
        shader->SetScript("Shader \"Hidden/Internal-Halo\" { SubShader { Pass { ZWrite Off Blend One One Color (1, 1, 1, 1) } } }",
                          false);
        SetGfxDevice(previous);
        mapper->AddShader(shader, "Hidden/Internal-Halo");
        camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        manager->Reset();
        for (int i = 0; i < kHalos; ++i)
        {
            const int id = manager->AddHalo();
            const float x = static_cast<float>(i % kHaloColumns) - 30.0f;
            const float y = static_cast<float>(i / kHaloColumns) * 0.8f - 20.0f;
            const float size = 1.0f + 0.25f * static_cast<float>(i % 5);
            // Every 17th halo within two sizes of the camera, so that the fade runs too.
            const float z = i % 17 == 0 ? 1.5f * size : 8.0f + static_cast<float>((i * 7) % 33);
            const ColorRGBA32 color(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 3), 200, 255);
            manager->UpdateHalo(id, Vector3f(x, y, z), color, size, kHaloLayer);
        }
        DropHaloMaterial();
        valid = true;
    }
    ~HaloScene()
    {
        if (valid)
            DropHaloMaterial();
        DestroyObjectChecked(cameraObject);
        for (Object* object : {static_cast<Object*>(manager), static_cast<Object*>(mapper), static_cast<Object*>(shader)})
            DestroyObjectChecked(object);
    }
    // The halo material the engine makes on first use and keeps for the process, from the shader
    // of the script mapper of that moment: one made by another row would hold that row's shader,
    // and one made from this scene's shader would name a destroyed shader in the next row (both
    // draw nothing here). Destroyed as the scene is made and again as it goes.
    void DropHaloMaterial()
    {
        GameManager* savedMapper = GetManagerFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        DestroyObjectChecked(GetHaloMaterial());
        SetManagerInContext(ManagerContext::kScriptMapper, savedMapper);
    }
    HaloScene(const HaloScene&) = delete;
    HaloScene& operator=(const HaloScene&) = delete;
    // Layer of every other halo: the camera's or one it culls.
    void SetCulledLayers(bool culled)
    {
        const std::vector<HaloManager::Halo> halos = manager->GetHalos();
        for (size_t i = 0; i < halos.size(); ++i)
        {
            const HaloManager::Halo& halo = halos[i];
            manager->UpdateHalo(halo.id, halo.position, halo.color, halo.size, culled && i % 2 == 1 ? kCulledLayer : kHaloLayer);
        }
    }
};

// The scene's device, script mapper and camera for the row's length, then what was there before.
class ScopedHaloFrame
{
public:
    explicit ScopedHaloFrame(HaloScene& scene)
        : m_Device(IsGfxDevice() ? &GetGfxDevice() : nullptr),
          m_Mapper(GetManagerFromContext(ManagerContext::kScriptMapper)),
          m_Camera(GetRenderManager().GetCurrentCamera())
    {
        SetGfxDevice(&scene.device);
        SetManagerInContext(ManagerContext::kScriptMapper, scene.mapper);
        GetRenderManager().SetCurrentCamera(scene.camera);
        scene.camera->SetCullingMask(~kCulledLayer);
    }
    ~ScopedHaloFrame()
    {
        GetRenderManager().SetCurrentCamera(m_Camera);
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        SetGfxDevice(m_Device);
    }
    ScopedHaloFrame(const ScopedHaloFrame&) = delete;
    ScopedHaloFrame& operator=(const ScopedHaloFrame&) = delete;

private:
    GfxDevice* m_Device;
    GameManager* m_Mapper;
    Camera* m_Camera;
};

void BM_HaloGeometry(benchmark::State& state)
{
    HaloScene scene;
    if (!scene.valid)
    {
        state.SkipWithError("the halo scene could not be made");
        return;
    }
    const bool culled = state.range(0) != 0;
    scene.SetCulledLayers(culled);
    ScopedHaloFrame frame(scene);
    scene.device.vbo.releasedVertices = 0;
    scene.device.vbo.drawCount = 0;
    for (auto _ : state)
    {
        scene.manager->Render(scene.results);
        benchmark::ClobberMemory();
    }
    const int64_t expected = static_cast<int64_t>(state.iterations()) * (culled ? kHalos / 2 : kHalos) *
                             HaloManager::kVerticesPerHalo;
    if (scene.device.vbo.releasedVertices != expected)
        state.SkipWithError("the chunks did not hold every seen halo's vertices");
    else if (scene.device.vbo.drawCount != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the halos were not drawn once a frame");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHalos);
}
BENCHMARK(BM_HaloGeometry)->ArgName("culledLayers")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HaloGeometry_CopyFloor(benchmark::State& state)
{
    HaloScene scene;
    if (!scene.valid)
    {
        state.SkipWithError("the halo scene could not be made");
        return;
    }
    // The finished vertices of one frame, built once.
    const uint32_t vertexCount = kHalos * HaloManager::kVerticesPerHalo;
    std::vector<HaloManager::Vertex> finished(vertexCount);
    {
        ScopedHaloFrame frame(scene);
        const Matrix4x4f& worldToCamera = scene.camera->GetWorldToCameraMatrix();
        for (int i = 0; i < kHalos; ++i)
            HaloManager::BuildHaloVertices(scene.manager->GetHalos()[static_cast<size_t>(i)], worldToCamera, ~0u,
                                           &finished[static_cast<size_t>(i) * HaloManager::kVerticesPerHalo]);
    }
    DynamicVBO& vbo = scene.device.vbo;
    for (auto _ : state)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.GetChunk(HaloManager::kHaloChannels, vertexCount, 0, kDrawTriangleStrip, &vertices, &indices))
        {
            state.SkipWithError("no chunk");
            break;
        }
        std::memcpy(vertices, finished.data(), finished.size() * sizeof(HaloManager::Vertex));
        vbo.ReleaseChunk(vertexCount, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kHalos);
}
BENCHMARK(BM_HaloGeometry_CopyFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
