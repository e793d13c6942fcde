// A deferred lighting frame against a forward frame of the same scene, on the real Mesa driver
// (llvmpipe, headless, the frame benchmarks' 512 x 512 ES 3.0 device), both rows in one run.
//
// The scene: a 20 x 20 m floor with 64 cubes and spheres on it, seen from above at 45 degrees,
// lit by 16 coloured point lights 1.2 m above the floor in a 4 x 4 grid (range 4.5 m, so each
// object is touched by a few of them and the floor by all), all drawn with the built-in "Diffuse"
// shader from the engine's script mapper (which also holds the hidden shaders the deferred loop
// finds by name). No shadows, no HDR.
//
// Rows (one iteration is one frame through the render manager's camera loop, ended by glFinish):
// - path:1, forward: one quality level with 16 pixel lights, so that every light that touches an
//   object is drawn per pixel in its own additive pass (none falls back to vertex or SH lighting;
//   with 16 lights there is no last automatic pixel light to fade either).
// - path:2, deferred lighting: the normals and depth of the base pass, each light as a sphere mesh
//   (the light-volume meshes made by their generators, as the data builder stores them) into the
//   light buffer, then the final pass.
// Counters: the draw calls the device counted in the frame.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Meshes/LightVolumeMeshes.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace PointLightFrameBench
{
// The layer of the scene and the only one its camera draws, so that objects other rows leave in
// the scene stay out of the frame.
constexpr int kDeferredLayer = 30;
constexpr int kLightGrid = 4;
constexpr int kObjectGrid = 8;
constexpr int kPixelLights = kLightGrid * kLightGrid;

const ColorRGBAf kLightColors[4] = {
    {1.0f, 0.4f, 0.3f, 1.0f}, {0.3f, 1.0f, 0.4f, 1.0f}, {0.4f, 0.5f, 1.0f, 1.0f}, {1.0f, 0.9f, 0.5f, 1.0f}};

template <class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

struct DeferredScene
{
    ScriptMapper* mapper = nullptr;
    QualitySettings* quality = nullptr;
    Mesh* volumeMeshes[kLightVolumeMeshCount] = {};
    Camera* camera = nullptr;
    // Active only while a row of this file runs, so that the other rows' cameras and light culling
    // never see them.
    std::vector<GameObject*> objects;
    std::string error;

    Shader* AddShaders()
    {
        mapper = Produce<ScriptMapper>();
        // A shader finds its fallback in the context's mapper as it is parsed, so those that name
        // one come last.
        GameManager* saved = GetManagerFromContext(ManagerContext::kScriptMapper);
        SetManagerInContext(ManagerContext::kScriptMapper, mapper);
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
        SetManagerInContext(ManagerContext::kScriptMapper, saved);
        return mapper->FindShader("Diffuse");
    }

    GameObject& AddRenderer(Mesh& mesh, Material& material, const Vector3f& position, float scale)
    {
        GameObject* object = CreateGameObjectWithComponents("Object", {"Transform", "MeshFilter", "MeshRenderer"});
        objects.push_back(object);
        // Kept with the device: a level load or switch of another row must not destroy it.
        DontDestroyOnLoad(object);
        object->SetLayer(kDeferredLayer);
        object->GetTransformPtr()->SetPosition(position);
        object->GetTransformPtr()->SetLocalScale(Vector3f(scale, scale, scale));
        static_cast<MeshFilter*>(object->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(&mesh));
        static_cast<MeshRenderer*>(object->GetComponentExactClassID(MeshRenderer::kClassID))
            ->SetMaterial(PPtr<Material>(&material), 0);
        return *object;
    }

    bool Create()
    {
        Shader* diffuse = AddShaders();
        if (diffuse == nullptr || !diffuse->IsSupported())
        {
            error = "the built-in shader \"Diffuse\" is missing or not supported on this device";
            return false;
        }
        quality = Produce<QualitySettings>();
        quality->Reset();
        std::vector<QualitySetting> levels(1);
        levels[0].shadows = 0;
        levels[0].pixelLightCount = kPixelLights;
        quality->SetQualitySettings(levels);

        const PrimitiveMeshData volumes[kLightVolumeMeshCount] = {
            MakeIcosahedronMeshData(), MakeIcosphereMeshData(kIcosphereSubdivisions), MakePyramidMeshData()};
        for (int i = 0; i < kLightVolumeMeshCount; ++i)
        {
            volumeMeshes[i] = Produce<Mesh>();
            AssignPrimitiveMeshData(*volumeMeshes[i], volumes[i]);
            volumeMeshes[i]->SetName(kLightVolumeMeshNames[i]);
        }

        Material* grey = Material::CreateWithShader(diffuse, 0);
        grey->SetColor(FastPropertyName("_Color").index, ColorRGBAf(0.8f, 0.8f, 0.8f, 1.0f));
        Material* white = Material::CreateWithShader(diffuse, 0);
        white->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        Mesh* plane = Produce<Mesh>();
        AssignPrimitiveMeshData(*plane, MakePrimitiveMeshData(PrimitiveMeshShape::kPlane));
        Mesh* cube = Produce<Mesh>();
        AssignPrimitiveMeshData(*cube, MakePrimitiveMeshData(PrimitiveMeshShape::kCube));
        Mesh* sphere = Produce<Mesh>();
        AssignPrimitiveMeshData(*sphere, MakePrimitiveMeshData(PrimitiveMeshShape::kSphere));

        AddRenderer(*plane, *grey, Vector3f(0.0f, 0.0f, 0.0f), 2.0f);
        for (int i = 0; i < kObjectGrid * kObjectGrid; ++i)
        {
            const float x = -7.0f + 2.0f * static_cast<float>(i % kObjectGrid);
            const float z = -7.0f + 2.0f * static_cast<float>(i / kObjectGrid);
            AddRenderer(i % 2 == 0 ? *cube : *sphere, *white, Vector3f(x, 0.5f, z), 0.8f);
        }
        for (int i = 0; i < kLightGrid * kLightGrid; ++i)
        {
            GameObject* object = CreateGameObjectWithComponentIDs("PointLight", {Light::kClassID});
            objects.push_back(object);
            DontDestroyOnLoad(object);
            object->SetLayer(kDeferredLayer);
            const float x = -6.0f + 4.0f * static_cast<float>(i % kLightGrid);
            const float z = -6.0f + 4.0f * static_cast<float>(i / kLightGrid);
            object->GetTransformPtr()->SetPosition(Vector3f(x, 1.2f, z));
            auto* light = static_cast<Light*>(object->GetComponentExactClassID(Light::kClassID));
            light->SetType(kLightPoint);
            light->SetColor(kLightColors[i % 4]);
            light->SetIntensity(1.0f);
            light->SetRange(4.5f);
        }

        GameObject* cameraObject = CreateGameObjectWithComponentIDs("PointLightCamera", {Camera::kClassID});
        objects.push_back(cameraObject);
        DontDestroyOnLoad(cameraObject);
        cameraObject->GetTransformPtr()->SetPositionAndRotation(Vector3f(0.0f, 12.0f, -12.0f),
                                                                 EulerToQuaternion(Vector3f(0.7854f, 0.0f, 0.0f)));
        camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.05f, 0.05f, 0.08f, 1.0f));
        camera->SetFieldOfView(60.0f);
        camera->SetNear(0.3f);
        camera->SetFar(60.0f);
        camera->SetCullingMask(1u << kDeferredLayer);
        SetActive(false);
        return true;
    }

    void SetActive(bool active)
    {
        for (GameObject* object : objects)
            object->SetActive(active);
        // Renderers that became active enter the scene at the pending pass before rendering.
        UpdatePendingRenderers();
    }
};

DeferredScene* GetDeferredScene(std::string& error)
{
    // Kept to process exit, as the device it draws on.
    static DeferredScene* scene = nullptr;
    static std::string s_Error;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        auto* made = new DeferredScene();
        if (made->Create())
            scene = made;
        else
        {
            s_Error = made->error;
            ORVEL_ERROR("Point-light frame benchmark: %s; its rows are skipped", s_Error.c_str());
        }
    }
    error = s_Error;
    return scene;
}

// What a row changes in the process, put back when it ends.
class RowState
{
public:
    RowState(const FrameBenchDevice& device, DeferredScene& scene)
        : m_Device(device)
        , m_SavedCaps(gGraphicsCaps)
        , m_SavedMapper(GetManagerFromContext(ManagerContext::kScriptMapper))
        , m_SavedQuality(GetManagerFromContext(ManagerContext::kQualitySettings))
    {
        MakeBenchSurfaceCurrent(*device.surface);
        device.surface->BindBackBuffer();
        SetGfxDevice(device.device);
        // Whatever ran on this context before left the device's cached view of the GL state stale.
        device.device->InvalidateState();
        InstallMeshVertexBuffers();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, float(device.size), float(device.size)));
        // As the player's device start-up decides it: whether cameras may draw deferred.
        UpdateDeferredLightingCap(gGraphicsCaps);
        if (GetRenderBufferManagerPtr() == nullptr)
        {
            InitRenderBufferManager();
            m_MadeBufferManager = true;
        }
        SetManagerInContext(ManagerContext::kScriptMapper, scene.mapper);
        SetManagerInContext(ManagerContext::kQualitySettings, scene.quality);
        // The light volumes draw through the meshes, as the player's graphics start-up installs.
        RegisterLightVolumeMeshDrawing();
        for (int i = 0; i < kLightVolumeMeshCount; ++i)
            SetLightVolumeMeshForTests(i, scene.volumeMeshes[i]);
        scene.SetActive(true);
        m_Scene = &scene;
    }
    ~RowState()
    {
        m_Scene->SetActive(false);
        for (int i = 0; i < kLightVolumeMeshCount; ++i)
            SetLightVolumeMeshForTests(i, nullptr);
        SetManagerInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        SetManagerInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        // The pool's textures live on this context: no later row on another device may get them.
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
    const FrameBenchDevice& m_Device;
    GraphicsCaps m_SavedCaps;
    GameManager* m_SavedMapper;
    GameManager* m_SavedQuality;
    DeferredScene* m_Scene = nullptr;
    bool m_MadeBufferManager = false;
};

void BM_PointLightsFrame(benchmark::State& state)
{
    std::string error;
    const FrameBenchDevice* device = GetFrameBenchDevice(error);
    DeferredScene* scene = device != nullptr ? GetDeferredScene(error) : nullptr;
    if (scene == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    RowState row(*device, *scene);
    const int path = static_cast<int>(state.range(0));
    scene->camera->SetRenderingPath(path);
    if (scene->camera->GetRenderingPath() != path)
    {
        state.SkipWithError("the device does not allow this rendering path");
        return;
    }
    GfxDeviceGLES30& gfx = *device->device;
    const auto renderFrame = [&gfx] {
        gfx.BeginFrame();
        gfx.ResetFrameStats();
        GetRenderManager().RenderCameras();
        const GfxDeviceStats stats = gfx.GetFrameStats();
        gfx.EndFrame();
        gfx.FinishRendering();
        return stats;
    };
    // The first frame compiles the programs and makes the loop's textures and materials.
    renderFrame();
    int drawCalls = 0;
    for (auto _ : state)
        drawCalls = renderFrame().drawCalls;
    state.counters["draw_calls"] = drawCalls;
    state.counters["lights"] = kPixelLights;
}
BENCHMARK(BM_PointLightsFrame)
    ->ArgName("path")
    ->Arg(kRenderPathForward)
    ->Arg(kRenderPathDeferredLighting)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace PointLightFrameBench
