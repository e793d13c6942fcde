// One camera's lens flares in one frame: the flare manager's brightness update (viewport test and
// one occlusion ray per visible entry) and the geometry it builds for every flare that is not
// fully faded (one quad chunk per flare, eight elements each), on the null device with a
// dynamic buffer in plain memory, so that the row measures the manager's own work and not a driver.
//
// The scene: 100 lens flares spread over the camera's view at depths 10 to 60, one flare asset of
// eight elements (some rotating, zoomed or tinted by the source colour). The raycast
// answers every fourth ray with a hit, so a quarter of the flares stay faded out and are not built.
// The row reports flares per second; "drawn" is the number of flares drawn in a frame.
#include <benchmark/benchmark.h>

#include <string>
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
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/FlareManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr int kFlares = 100;
constexpr int kElements = 8;

// The null device over a dynamic buffer in plain memory: chunks are written and released, and
// drawing only counts (no clearing or records, so that the frame's own work is what is timed).
class FlareBenchDevice final : public GfxNullDevice
{
public:
    FlareBenchDevice()
    {
        vbo.clearChunks = false;
        vbo.keepDraws = false;
    }
    DynamicVBO& GetDynamicVBO() override { return vbo; }
    MemoryDynamicVBO vbo;
};

// Every fourth ray hits.
struct EveryFourthRayHits final : IRaycast
{
    int BatchedRaycast(const BatchedRay*, int, BatchedRaycastHit*, uint32_t, bool) override { return 0; }
    bool Raycast(const Vector3f&, const Vector3f&, float maxDistance, uint32_t, RaycastHit& hit) override
    {
        hit.distance = maxDistance;
        return (++rays & 3) == 0;
    }
    uint32_t rays = 0;
};

struct FlareScene
{
    FlareBenchDevice device;
    EveryFourthRayHits raycast;
    // The raycaster the program had (the physics world's), put back when the scene goes.
    IRaycast* previousRaycast = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    std::vector<GameObject*> sources;
    Shader* shader = nullptr;
    ScriptMapper* mapper = nullptr;
    RenderTexture* atlas = nullptr;
    Flare* flare = nullptr;
    TimeManager* time = nullptr;
    std::string error;

    FlareScene()
    {
        EnsureEngineObjectsStarted();
        SetGfxDevice(&device);
        if (GetRenderManagerPtr() == nullptr)
            CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 512.0f, 512.0f));
        time = GetTimeManager();
        if (time == nullptr)
        {
            time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            SetManagerInContext(ManagerContext::kTimeManager, time);
        }
        mapper = GetScriptMapper();
        if (mapper == nullptr)
        {
            mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        }
        shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        shader->Reset();
        shader->SetScript("Shader \"Hidden/Internal-Flare\" { SubShader { Pass { ZWrite Off Blend One One "
                          "Color (1, 1, 1, 1) } } }",
                          false);
        mapper->AddShader(shader, "Hidden/Internal-Flare");

        atlas = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        atlas->SetWidth(256);
        atlas->SetHeight(256);
        flare = static_cast<Flare*>(Object::Produce(Flare::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        flare->Reset();
        std::vector<FlareElement> elements(kElements);
        for (int e = 0; e < kElements; ++e)
        {
            FlareElement& element = elements[static_cast<size_t>(e)];
            element.m_ImageIndex = static_cast<uint32_t>(e);
            element.m_Position = static_cast<float>(e) * 0.3f - 0.4f;
            element.m_Size = 0.2f + 0.1f * static_cast<float>(e);
            element.m_Rotate = (e % 3) == 0;
            element.m_Zoom = (e % 2) == 0;
            element.m_UseLightColor = e != 5;
        }
        flare->SetElements(std::move(elements));
        flare->SetTextureLayout(1);
        flare->SetTexture(PPtr<Texture>(atlas->GetInstanceID()));

        cameraObject = CreateGameObjectWithComponentIDs("Flare Camera", {Camera::kClassID, FlareLayer::kClassID});
        if (cameraObject == nullptr)
        {
            error = "the camera could not be made";
            return;
        }
        camera = static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID));
        camera->SetFar(100.0f);
        for (int i = 0; i < kFlares; ++i)
        {
            GameObject* source = CreateGameObjectWithComponentIDs("Lens Flare", {LensFlare::kClassID});
            sources.push_back(source);
            const float depth = 10.0f + static_cast<float>(i % 50);
            const float x = (static_cast<float>(i % 10) - 4.5f) * 0.08f * depth;
            const float y = (static_cast<float>(i / 10) - 4.5f) * 0.08f * depth;
            source->GetTransformPtr()->SetPosition(Vector3f(x, y, depth));
            auto* lensFlare = static_cast<LensFlare*>(source->GetComponentExactClassID(LensFlare::kClassID));
            lensFlare->SetColor(ColorRGBAf(1.0f, 0.9f, 0.7f, 1.0f));
            lensFlare->SetFlare(PPtr<Flare>(flare->GetInstanceID()));
        }
        if (GetFlareManager().GetBrightness(camera->GetInstanceID(), 0) < 0.0f)
            error = "the flare layer did not register its camera";
    }
    ~FlareScene()
    {
        for (GameObject* source : sources)
            DestroyObjectChecked(source);
        DestroyObjectChecked(cameraObject);
        SetRaycastInterface(previousRaycast);
        CleanupFlareManager();
        Object::DestroySingleObject(flare);
        Object::DestroySingleObject(atlas);
        SetGfxDevice(nullptr);
    }

    // One frame: the game clock a 60th of a second on, the flares updated and drawn.
    void Frame()
    {
        time->SetTime(time->GetCurTime() + 1.0 / 60.0);
        GetRenderManager().SetCurrentCamera(camera);
        GetFlareManager().RenderFlares();
        GetRenderManager().SetCurrentCamera(nullptr);
    }
};

void BM_LensFlareFrame(benchmark::State& state)
{
    FlareScene scene;
    if (!scene.error.empty())
    {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    scene.previousRaycast = GetRaycastInterface();
    SetRaycastInterface(&scene.raycast);
    // Fade the visible flares in first, so the frames measured draw them at full brightness.
    for (int i = 0; i < 30; ++i)
        scene.Frame();
    scene.device.vbo.drawCount = 0;
    for (auto _ : state)
        scene.Frame();
    const double frames = static_cast<double>(state.iterations());
    state.counters["drawn"] = static_cast<double>(scene.device.vbo.drawCount) / (frames > 0 ? frames : 1.0);
    state.SetItemsProcessed(state.iterations() * kFlares);
}
BENCHMARK(BM_LensFlareFrame)->Unit(benchmark::kMicrosecond);
} // namespace
