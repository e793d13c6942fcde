// The terrain's frame on the real Mesa driver (llvmpipe, headless, the frame benchmarks' 512 x 512
// ES 3.0 device): a 1025 x 1025 terrain of two splat layers under a directional light, seen by a
// camera flying across it, one position a frame. One iteration is one frame through the render
// manager's camera loop, ended by glFinish: the terrain manager's cull (quad-tree selection, the
// one-level rule, the patch renderers handed to the camera), the patches' vertex and index
// buffers refilled where their level or neighbours changed, and their draws through the built-in
// "Nature/Terrain/Diffuse" splat pass. BM_Terrain_QuadTreeSelection (TerrainBenchmarks.cpp) is the
// selection alone over the same flight.
// Counters: the patches drawn and the device's draw calls in the last frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/Texture2D.h"

namespace TerrainDrawBench
{
// The terrain's layer and the only one the row's camera draws.
constexpr int kTerrainLayer = 29;
constexpr int kLevels = 6; // 1025 samples
constexpr int kSamples = 16 * (1 << kLevels) + 1;
constexpr int kFlightFrames = 600;

template <class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

Texture2D* LayerTexture(const uint8_t colour[3])
{
    constexpr int kSize = 64;
    Texture2D* texture = Produce<Texture2D>();
    texture->Reset();
    texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (int i = 0; i < kSize * kSize; ++i)
    {
        const int shade = ((i % kSize) / 8 + (i / kSize) / 8) % 2 == 0 ? 16 : -16;
        for (int c = 0; c < 3; ++c)
            pixels[size_t(i) * 4 + size_t(c)] = uint8_t(std::max(0, std::min(255, int(colour[c]) + shade)));
        pixels[size_t(i) * 4 + 3] = 255;
    }
    texture->SetPixels32(0, pixels.data(), size_t(kSize) * kSize);
    texture->UpdateImageData();
    return texture;
}

struct TerrainScene
{
    ScriptMapper* mapper = nullptr;
    Camera* camera = nullptr;
    Terrain* terrain = nullptr;
    // Active only while the row runs, so that the other rows' cameras and light culling never see
    // them.
    std::vector<GameObject*> objects;
    std::string error;

    bool Create()
    {
        mapper = Produce<ScriptMapper>();
        GameManager* saved = GetManagerFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
        // A shader finds its fallback in the context's mapper as it is parsed, so those that name
        // one come last.
        for (const bool withFallback : {false, true})
            for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
            {
                const std::string_view text(source.text, source.length);
                if ((text.find("Fallback \"") != std::string_view::npos) != withFallback)
                    continue;
                Shader* shader = Produce<Shader>();
                shader->SetScript(std::string(text), false);
                mapper->AddShader(shader, shader->GetName());
            }
        Shader* splat = mapper->FindShader("Nature/Terrain/Diffuse");
        if (splat == nullptr || !splat->IsSupported())
        {
            SetManagerInContext(ManagerContext::kScriptMapper, saved);
            error = "the built-in shader \"Nature/Terrain/Diffuse\" is missing or not supported on this device";
            return false;
        }

        auto* data = Produce<TerrainData>();
        std::vector<int16_t> heights(size_t(kSamples) * kSamples);
        for (int x = 0; x < kSamples; ++x)
            for (int z = 0; z < kSamples; ++z)
                heights[size_t(x) * kSamples + size_t(z)] =
                    int16_t(16000 + 8000 * std::sin(x * 0.013) * std::cos(z * 0.017) + 3000 * std::sin(x * 0.11 + z * 0.07));
        data->GetHeightmap().SetHeights(kLevels, Vector3f(1, 200, 1), heights);
        const uint8_t grass[3] = {86, 140, 52}, rock[3] = {128, 112, 96};
        for (const uint8_t* colour : {grass, rock})
        {
            SplatPrototype layer;
            layer.texture = PPtr<Texture2D>(LayerTexture(colour));
            layer.tileSize = Vector2f(16, 16);
            data->GetSplatDatabase().GetSplatPrototypes().push_back(layer);
        }
        data->GetSplatDatabase().SetAlphamapResolution(256);
        data->GetSplatDatabase().SetBaseMapResolution(256);
        data->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);

        GameObject* object = CreateGameObjectWithComponentIDs("BenchTerrain", {});
        objects.push_back(object);
        DontDestroyOnLoad(object);
        object->SetLayer(kTerrainLayer);
        terrain = static_cast<Terrain*>(AddComponent(*object, Terrain::kClassID));
        Material* material = Material::CreateWithShader(splat, 0);
        terrain->SetMaterialTemplate(material);
        terrain->SetPixelError(5.0f);
        terrain->SetBasemapDistance(1000.0f);
        terrain->SetTerrainData(data);

        GameObject* sun = CreateGameObjectWithComponentIDs("BenchTerrainSun", {Light::kClassID});
        objects.push_back(sun);
        DontDestroyOnLoad(sun);
        sun->GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0.8f, -0.6f, 0.0f)));
        auto* light = static_cast<Light*>(sun->GetComponentExactClassID(Light::kClassID));
        light->SetType(kLightDirectional);
        light->SetIntensity(0.7f);

        GameObject* cameraObject = CreateGameObjectWithComponentIDs("BenchTerrainCamera", {Camera::kClassID});
        objects.push_back(cameraObject);
        DontDestroyOnLoad(cameraObject);
        camera = static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID));
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.5f, 0.6f, 0.8f, 1.0f));
        camera->SetFieldOfView(60.0f);
        camera->SetNear(0.5f);
        camera->SetFar(1500.0f);
        camera->SetCullingMask(1u << kTerrainLayer);
        SetManagerInContext(ManagerContext::kScriptMapper, saved);
        SetActive(false);
        return true;
    }

    void SetActive(bool active)
    {
        for (GameObject* object : objects)
            object->SetActive(active);
    }

    // The flight of the selection row: along the diagonal, 150 m up, looking ahead and down.
    void Fly(int frame)
    {
        const float t = float(frame % kFlightFrames) / float(kFlightFrames);
        camera->GetGameObjectPtr()->GetTransformPtr()->SetPositionAndRotation(Vector3f(100 + t * 800, 150, 200 + t * 600),
                                                                                EulerToQuaternion(Vector3f(0.5f, 0.93f, 0.0f)));
    }
};

TerrainScene* GetTerrainScene(std::string& error)
{
    // Kept to process exit, as the device it draws on.
    static TerrainScene* scene = nullptr;
    static std::string s_Error;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        StartTerrainModule();
        auto* made = new TerrainScene();
        if (made->Create())
            scene = made;
        else
        {
            s_Error = made->error;
            ORVEL_ERROR("Terrain frame benchmark: %s; its row is skipped", s_Error.c_str());
        }
    }
    error = s_Error;
    return scene;
}

// What the row changes in the process, put back when it ends.
class RowState
{
public:
    RowState(const FrameBenchDevice& device, TerrainScene& scene)
        : m_SavedCaps(gGraphicsCaps), m_SavedMapper(GetManagerFromContext(ManagerContext::kScriptMapper)), m_Scene(scene)
    {
        MakeBenchSurfaceCurrent(*device.surface);
        device.surface->BindBackBuffer();
        SetGfxDevice(device.device);
        // Whatever ran on this context before left the device's cached view of the GL state stale.
        device.device->InvalidateState();
        InstallMeshVertexBuffers();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, float(device.size), float(device.size)));
        if (GetRenderBufferManagerPtr() == nullptr)
        {
            InitRenderBufferManager();
            m_MadeBufferManager = true;
        }
        SetManagerInContext(ManagerContext::kScriptMapper, scene.mapper);
        scene.SetActive(true);
    }
    ~RowState()
    {
        m_Scene.SetActive(false);
        SetManagerInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        if (m_MadeBufferManager)
        {
            if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                pool->Cleanup();
            CleanupRenderBufferManager();
        }
        gGraphicsCaps = m_SavedCaps;
        ReleaseMeshVertexBuffers();
        SetGfxDevice(nullptr);
    }
    RowState(const RowState&) = delete;
    RowState& operator=(const RowState&) = delete;

private:
    GraphicsCaps m_SavedCaps;
    GameManager* m_SavedMapper;
    TerrainScene& m_Scene;
    bool m_MadeBufferManager = false;
};

void BM_Terrain_FrameDraw(benchmark::State& state)
{
    std::string error;
    const FrameBenchDevice* device = GetFrameBenchDevice(error);
    TerrainScene* scene = device != nullptr ? GetTerrainScene(error) : nullptr;
    if (scene == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    RowState row(*device, *scene);
    GfxDeviceGLES30& gfx = *device->device;
    int frame = 0;
    const auto renderFrame = [&] {
        scene->Fly(frame++);
        gfx.BeginFrame();
        gfx.ResetFrameStats();
        GetRenderManager().RenderCameras();
        const GfxDeviceStats stats = gfx.GetFrameStats();
        gfx.EndFrame();
        gfx.FinishRendering();
        return stats;
    };
    // The first frame compiles the programs and fills every patch's buffers.
    renderFrame();
    int drawCalls = 0;
    for (auto _ : state)
        drawCalls = renderFrame().drawCalls;
    state.counters["patches"] = scene->terrain->GetEntry().lastDrawnPatches;
    state.counters["draw_calls"] = drawCalls;
}
BENCHMARK(BM_Terrain_FrameDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace TerrainDrawBench
