// A frame of the dance app's stage on the real Mesa driver (llvmpipe, headless, the frame
// benchmarks' ES 3.0 device), at 1280 x 720, against a raw GLES program drawing the same triangles
// in the same run.
//
// The scene, as the app's lobby lays it out: a 10 x 10 m floor (the built-in plane), the demo's
// humanoid dancer (its blocky skinned body over the humanoid's bones, as the data builder makes
// it, posed with bent arms and legs; four bones per vertex) centre stage, a cube plinth in front
// of it, one camera at eye height looking along +Z; a low sun (directional, hard shadows of strength 0.8 onto the floor, which alone
// receives them) and a red and a blue lamp (point lights, range 4) on either side of the dancer,
// drawn in additive passes (a quality level of two pixel lights, shadows on, 40 m shadow distance).
// Everything is drawn with the built-in "Diffuse" shader into a 1280 x 720 render texture.
//
// Rows (one iteration is one frame ended by glFinish):
// - Engine: the player loop's skinning step (the dancer skinned into its vertex buffer by the
//   skinning batch), then the render manager's camera loop (culling, the sun's shadow map, the
//   forward loop with its base and additive passes), with the device's frame begin and end around
//   them.
// - RawGLESPeer: the same passes by raw GLES 3 calls, no engine: the sun's shadow map (2048 x 2048
//   depth, the two casters with the Diffuse shadow-caster program), the base pass (the casters with
//   the Diffuse base program, the floor with its shadowed variant sampling the map), and each
//   lamp's additive pass (the Diffuse POINT program, blended, one draw per object the lamp reaches,
//   under the scissor of the part of the object's box its sphere reaches, narrowed by the engine's
//   own rectangle functions) into a 1280 x 720 framebuffer of the same formats. One draw per
//   object and pass, uniforms set per draw, the programs and textures of the same kinds. The
//   peer skins the dancer itself each frame, on the main thread: every vertex's four weighted
//   bone matrices (the bones' world matrices times the bind poses, from the engine's own bones)
//   applied to its position and normal, into world space, uploaded with glBufferSubData before the
//   shadow map; it draws the skinned triangles with an identity object matrix.
// Counters of both, from one more frame after the timed ones: draw calls, triangles, state changes
// (the GL calls of the frame other than draws, through the device's call table for both rows),
// render-target changes, and pixel_bound: the pixels under the draws' viewport and scissor
// rectangles, an upper bound of the pixels shaded (the shadow map's draws count its viewport).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tools/DemoHumanoidBuild.h"

namespace StageFrameBench
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// The layer of the scene and the only one its camera draws and its lights light.
constexpr int kStageLayer = 29;

template <class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(T::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// One object of the stage: its mesh, place, scale and colour.
struct StageObject
{
    PrimitiveMeshShape shape;
    Vector3f position;
    float scale;
    ColorRGBAf colour;
    bool receivesShadows;
};
const StageObject kObjects[] = {
    {PrimitiveMeshShape::kPlane, {0.0f, -1.0f, 5.0f}, 1.0f, {0.9f, 0.9f, 0.8f, 1.0f}, true},
    {PrimitiveMeshShape::kCube, {0.0f, -0.5f, 4.0f}, 1.0f, {1.0f, 0.6f, 0.1f, 1.0f}, false},
};
constexpr int kObjectCount = sizeof(kObjects) / sizeof(kObjects[0]);
// The dancer: its root on the floor centre stage, turned to face the camera, in the tint the
// demo's first dancer wears; a casting non-receiver as the builder makes it.
const Vector3f kDancerPosition(0.0f, -1.0f, 7.0f);
const ColorRGBAf kDancerColour(0.95f, 0.8f, 0.7f, 1.0f);
// The pose: these local rotations (radians) on every bone in turn, so that the limbs bend and
// each segment's vertices move with their own bones.
const Vector3f kDancerBends[] = {{0.0f, 0.0f, 0.35f}, {0.25f, 0.0f, 0.0f}, {0.0f, 0.2f, -0.3f}, {-0.2f, 0.0f, 0.0f}};
// The sun (its rotation in radians) and the two lamps.
const Vector3f kSunEuler(0.698f, 0.524f, 0.0f);
const Vector3f kLampPositions[2] = {{-1.0f, 0.8f, 6.5f}, {1.0f, 0.8f, 6.5f}};
const ColorRGBAf kLampColours[2] = {{1.0f, 0.1f, 0.1f, 1.0f}, {0.1f, 0.3f, 1.0f, 1.0f}};
constexpr float kLampRange = 4.0f;
constexpr float kLampIntensity = 3.0f;
// The sun's shadow map as the engine sizes it for a 1280 pixel wide view at the medium shadow
// resolution (the next power of two above 3.8 widths, a quarter of that), and the peer's falloff
// texture's width.
constexpr int kShadowMapSize = 2048;
constexpr int kAttenuationSize = 1024;

// What one frame asks of the driver, counted in a frame of its own after the timed ones: the GL
// calls through the device's table (the draws apart), and the pixels under each draw's viewport
// and scissor rectangle, an upper bound of the pixels it shades that the driver can give without
// a per-sample count (ES occlusion queries only answer whether any sample passed).
struct FrameCounts
{
    uint64_t draws = 0;
    uint64_t stateCalls = 0;
    uint64_t pixels = 0;
};
class FrameCounter
{
public:
    FrameCounter()
    {
        s_Counts = FrameCounts();
        s_Saved = g_GL;
        g_GL.DrawElements = &CountedDrawElements;
        g_GL.DrawArrays = &CountedDrawArrays;
        g_GL.DrawRangeElements = &CountedDrawRangeElements;
        m_Calls.Start();
    }
    ~FrameCounter() { Stop(); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;
    FrameCounts Take()
    {
        Stop();
        FrameCounts counts = s_Counts;
        counts.stateCalls = m_Calls.GetCount() - counts.draws;
        return counts;
    }

private:
    void Stop()
    {
        if (!m_Calls.IsCounting())
            return;
        m_Calls.Stop();
        g_GL.DrawElements = s_Saved.DrawElements;
        g_GL.DrawArrays = s_Saved.DrawArrays;
        g_GL.DrawRangeElements = s_Saved.DrawRangeElements;
    }
    static void CountDraw()
    {
        ++s_Counts.draws;
        GLint viewport[4] = {};
        s_Saved.GetIntegerv(GL_VIEWPORT, viewport);
        int64_t x0 = viewport[0], y0 = viewport[1], x1 = int64_t(viewport[0]) + viewport[2], y1 = int64_t(viewport[1]) + viewport[3];
        if (s_Saved.IsEnabled(GL_SCISSOR_TEST))
        {
            GLint box[4] = {};
            s_Saved.GetIntegerv(GL_SCISSOR_BOX, box);
            x0 = std::max<int64_t>(x0, box[0]);
            y0 = std::max<int64_t>(y0, box[1]);
            x1 = std::min<int64_t>(x1, int64_t(box[0]) + box[2]);
            y1 = std::min<int64_t>(y1, int64_t(box[1]) + box[3]);
        }
        if (x1 > x0 && y1 > y0)
            s_Counts.pixels += uint64_t((x1 - x0) * (y1 - y0));
    }
    static void GL_APIENTRY CountedDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
    {
        CountDraw();
        s_Saved.DrawElements(mode, count, type, indices);
    }
    static void GL_APIENTRY CountedDrawArrays(GLenum mode, GLint first, GLsizei count)
    {
        CountDraw();
        s_Saved.DrawArrays(mode, first, count);
    }
    static void GL_APIENTRY CountedDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                                     const void* indices)
    {
        CountDraw();
        s_Saved.DrawRangeElements(mode, start, end, count, type, indices);
    }
    static inline FrameCounts s_Counts;
    static inline GLESFunctions s_Saved;
    GLESCallCounter m_Calls{false};
};

// Half the size of a mesh's bounds about its centre (the primitives are centred on their origin).
Vector3f HalfExtents(const PrimitiveMeshData& data)
{
    Vector3f low = data.vertices.front(), high = data.vertices.front();
    for (const Vector3f& v : data.vertices)
    {
        low = Vector3f(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
        high = Vector3f(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
    }
    return Vector3f(std::max(std::fabs(low.x), std::fabs(high.x)), std::max(std::fabs(low.y), std::fabs(high.y)),
                    std::max(std::fabs(low.z), std::fabs(high.z)));
}

struct StageScene
{
    ScriptMapper* mapper = nullptr;
    QualitySettings* quality = nullptr;
    RenderTexture* target = nullptr;
    Camera* camera = nullptr;
    PrimitiveMeshData meshData[kObjectCount];
    SkinnedMeshRenderer* dancer = nullptr;
    std::vector<GameObject*> objects;
    std::string error;

    Shader* AddShaders()
    {
        mapper = Produce<ScriptMapper>();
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

    GameObject* AddLight(const char* name, LightType type, const Vector3f& position, const Quaternionf& rotation,
                         const ColorRGBAf& colour, float intensity)
    {
        GameObject* object = CreateGameObjectWithComponentIDs(name, {Light::kClassID});
        objects.push_back(object);
        // Kept with the device: a level load or switch of another row must not destroy it.
        DontDestroyOnLoad(object);
        object->GetTransformPtr()->SetPositionAndRotation(position, rotation);
        auto* light = static_cast<Light*>(object->GetComponentExactClassID(Light::kClassID));
        light->SetType(type);
        light->SetColor(colour);
        light->SetIntensity(intensity);
        light->SetRange(kLampRange);
        light->SetCullingMask(1u << kStageLayer);
        return object;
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
        levels[0].pixelLightCount = 2;
        levels[0].shadows = 2;
        levels[0].shadowResolution = 1;
        levels[0].shadowProjection = 1;
        levels[0].shadowCascades = 2;
        levels[0].shadowDistance = 40.0f;
        quality->SetQualitySettings(levels);

        for (int i = 0; i < kObjectCount; ++i)
        {
            const StageObject& entry = kObjects[i];
            meshData[i] = MakePrimitiveMeshData(entry.shape);
            Mesh* mesh = Produce<Mesh>();
            AssignPrimitiveMeshData(*mesh, meshData[i]);
            Material* material = Material::CreateWithShader(diffuse, 0);
            material->SetColor(FastPropertyName("_Color").index, entry.colour);
            GameObject* object = CreateGameObjectWithComponents("Stage", {"Transform", "MeshFilter", "MeshRenderer"});
            objects.push_back(object);
            DontDestroyOnLoad(object);
            object->SetLayer(kStageLayer);
            object->GetTransformPtr()->SetPosition(entry.position);
            object->GetTransformPtr()->SetLocalScale(Vector3f(entry.scale, entry.scale, entry.scale));
            static_cast<MeshFilter*>(object->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(mesh));
            auto* renderer = static_cast<MeshRenderer*>(object->GetComponentExactClassID(MeshRenderer::kClassID));
            renderer->SetMaterial(PPtr<Material>(material), 0);
            renderer->SetCastShadows(!entry.receivesShadows);
            renderer->SetReceiveShadows(entry.receivesShadows);
        }
        std::vector<Object*> made;
        GameObject* dancerObject = MakeHumanoidModel("Stage Dancer", 1.0f, kDancerColour, diffuse, nullptr, made);
        if (dancerObject == nullptr)
        {
            error = "the demo's humanoid dancer could not be made";
            return false;
        }
        objects.push_back(dancerObject);
        DontDestroyOnLoad(dancerObject);
        dancerObject->SetLayer(kStageLayer);
        dancerObject->GetTransformPtr()->SetPositionAndRotation(kDancerPosition, EulerToQuaternion(Vector3f(0.0f, 3.14159f, 0.0f)));
        dancer = static_cast<SkinnedMeshRenderer*>(dancerObject->GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
        dancer->SetCastShadows(true);
        const std::vector<PPtr<Transform>>& bones = dancer->GetBones();
        for (size_t b = 1; b < bones.size(); ++b)
            if (Transform* bone = bones[b])
                bone->SetLocalRotation(EulerToQuaternion(kDancerBends[b % (sizeof(kDancerBends) / sizeof(kDancerBends[0]))]));
        GameObject* sun = AddLight("Sun", kLightDirectional, Vector3f(0.0f, 3.0f, 0.0f), EulerToQuaternion(kSunEuler),
                                   ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f), 0.35f);
        auto* sunLight = static_cast<Light*>(sun->GetComponentExactClassID(Light::kClassID));
        sunLight->SetShadows(1);
        sunLight->GetWritableShadowSettings().m_Strength = 0.8f;
        AddLight("Red Lamp", kLightPoint, kLampPositions[0], Quaternionf::identity(), kLampColours[0], kLampIntensity);
        AddLight("Blue Lamp", kLightPoint, kLampPositions[1], Quaternionf::identity(), kLampColours[1], kLampIntensity);

        target = Produce<RenderTexture>();
        target->SetWidth(kWidth);
        target->SetHeight(kHeight);
        target->SetDepthFormat(kDepthFormat24);
        GameObject* cameraObject = CreateGameObjectWithComponentIDs("StageCamera", {Camera::kClassID});
        objects.push_back(cameraObject);
        DontDestroyOnLoad(cameraObject);
        camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.55f, 0.12f, 0.42f, 1.0f));
        camera->SetFieldOfView(60.0f);
        camera->SetNear(0.3f);
        camera->SetFar(100.0f);
        camera->SetCullingMask(1u << kStageLayer);
        camera->SetRenderingPath(kRenderPathForward);
        camera->SetTargetTexture(PPtr<RenderTexture>(target->GetInstanceID()));
        SetActive(false);
        return true;
    }

    void SetActive(bool active)
    {
        for (GameObject* object : objects)
            object->SetActive(active);
        UpdatePendingRenderers();
    }
};

StageScene* GetStageScene(std::string& error)
{
    // Kept to process exit, as the device it draws on.
    static StageScene* scene = nullptr;
    static std::string s_Error;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        auto* made = new StageScene();
        if (made->Create())
            scene = made;
        else
        {
            s_Error = made->error;
            ORVEL_ERROR("Stage frame benchmark: %s; its rows are skipped", s_Error.c_str());
        }
    }
    error = s_Error;
    return scene;
}

// What the engine's row changes in the process, put back when it ends.
class RowState
{
public:
    RowState(const FrameBenchDevice& device, StageScene& scene)
        : m_SavedCaps(gGraphicsCaps)
        , m_SavedMapper(GetManagerFromContext(ManagerContext::kScriptMapper))
        , m_SavedQuality(GetManagerFromContext(ManagerContext::kQualitySettings))
        , m_Scene(scene)
    {
        MakeBenchSurfaceCurrent(*device.surface);
        device.surface->BindBackBuffer();
        SetGfxDevice(device.device);
        device.device->InvalidateState();
        InstallMeshVertexBuffers();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, float(device.size), float(device.size)));
        if (GetRenderBufferManagerPtr() == nullptr)
        {
            InitRenderBufferManager();
            m_MadeBufferManager = true;
        }
        SetManagerInContext(ManagerContext::kScriptMapper, scene.mapper);
        SetManagerInContext(ManagerContext::kQualitySettings, scene.quality);
        scene.SetActive(true);
    }
    ~RowState()
    {
        m_Scene.SetActive(false);
        SetManagerInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        SetManagerInContext(ManagerContext::kQualitySettings, m_SavedQuality);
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
    GameManager* m_SavedQuality;
    StageScene& m_Scene;
    bool m_MadeBufferManager = false;
};

void BM_StageFrame_Engine(benchmark::State& state)
{
    std::string error;
    const FrameBenchDevice* device = GetFrameBenchDevice(error);
    StageScene* scene = device != nullptr ? GetStageScene(error) : nullptr;
    if (scene == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    RowState row(*device, *scene);
    GfxDeviceGLES30& gfx = *device->device;
    const auto renderFrame = [&gfx] {
        gfx.BeginFrame();
        gfx.ResetFrameStats();
        SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
        GetRenderManager().RenderOffscreenCameras();
        const GfxDeviceStats stats = gfx.GetFrameStats();
        gfx.EndFrame();
        gfx.FinishRendering();
        return stats;
    };
    // The first frame compiles the programs and makes the shadow map.
    renderFrame();
    GfxDeviceStats stats;
    for (auto _ : state)
        stats = renderFrame();
    FrameCounts counts;
    {
        FrameCounter counter;
        renderFrame();
        counts = counter.Take();
    }
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
    state.counters["state_changes"] = static_cast<double>(counts.stateCalls);
    state.counters["render_target_changes"] = stats.stateChanges[GfxDeviceStats::kRenderTargetChanges];
    state.counters["shadow_casters"] = stats.shadowCasters;
    state.counters["pixel_bound"] = static_cast<double>(counts.pixels);
    state.counters["frame_pixels"] = kWidth * kHeight;
}
BENCHMARK(BM_StageFrame_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer's skinning of the dancer: its mesh's positions, normals, UVs, four-bone influences and
// indices copied once, the skin matrices (each bone's world matrix times its bind pose, from the
// engine's bones) made once (the pose holds still), and each frame every vertex skinned into world
// space, interleaved as the peer's other meshes (position, normal, uv).
struct PeerSkin
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uv;
    std::vector<BoneInfluence> influences;
    std::vector<Matrix4x4f> matrices;
    std::vector<uint16_t> indices;
    std::vector<float> interleaved;
    Vector3f boundsMin, boundsMax;
    std::string error;

    explicit PeerSkin(SkinnedMeshRenderer& renderer)
    {
        Mesh* mesh = renderer.GetMesh();
        if (mesh == nullptr || mesh->GetSkin().size() != mesh->GetVertexCount())
        {
            error = "the dancer has no skinned mesh";
            return;
        }
        positions = mesh->GetVertices();
        normals = mesh->GetNormals();
        uv = mesh->GetUV(0);
        influences.assign(mesh->GetSkin().begin(), mesh->GetSkin().end());
        indices = mesh->GetIndices();
        const std::vector<PPtr<Transform>>& bones = renderer.GetBones();
        const dynamic_array<Matrix4x4f>& bindPoses = mesh->GetBindPoses();
        for (size_t b = 0; b < bones.size() && b < bindPoses.size(); ++b)
        {
            Transform* bone = bones[b];
            matrices.push_back(bone != nullptr ? bone->GetLocalToWorldMatrix() * bindPoses[b] : Matrix4x4f::identity());
        }
        interleaved.resize(positions.size() * 8);
    }

    void Skin()
    {
        const int boneCount = static_cast<int>(matrices.size());
        Vector3f low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
        for (size_t v = 0; v < positions.size(); ++v)
        {
            const BoneInfluence& influence = influences[v];
            Vector3f position(0, 0, 0), normal(0, 0, 0);
            for (int k = 0; k < 4; ++k)
            {
                const float weight = influence.weight[k];
                const int bone = influence.boneIndex[k];
                if (weight == 0.0f || bone < 0 || bone >= boneCount)
                    continue;
                position += matrices[size_t(bone)].MultiplyPoint3(positions[v]) * weight;
                normal += matrices[size_t(bone)].MultiplyVector3(normals[v]) * weight;
            }
            const float length = Magnitude(normal);
            if (length > 0.0f)
                normal = normal / length;
            float* out = &interleaved[v * 8];
            out[0] = position.x, out[1] = position.y, out[2] = position.z;
            out[3] = normal.x, out[4] = normal.y, out[5] = normal.z;
            out[6] = v < uv.size() ? uv[v].x : 0.0f, out[7] = v < uv.size() ? uv[v].y : 0.0f;
            low = Vector3f(std::min(low.x, position.x), std::min(low.y, position.y), std::min(low.z, position.z));
            high = Vector3f(std::max(high.x, position.x), std::max(high.y, position.y), std::max(high.z, position.z));
        }
        boundsMin = low;
        boundsMax = high;
    }
};

void BM_StageFrame_RawGLESPeer(benchmark::State& state)
{
    std::string error;
    const FrameBenchDevice* device = GetFrameBenchDevice(error);
    StageScene* scene = device != nullptr ? GetStageScene(error) : nullptr;
    if (scene == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    MakeBenchSurfaceCurrent(*device->surface);
    // The Diffuse shader's programs the engine's frame draws with: the shadow caster, the base
    // pass without and with the sun's shadow map (native comparison), the point lights' additive
    // pass.
    const GLuint caster = CompileDiffusePeerProgram("ShadowCaster", "");
    const GLuint base = CompileDiffusePeerProgram("ForwardBase", "");
    const GLuint shadowedBase = CompileDiffusePeerProgram("ForwardBase", "\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"");
    const GLuint additive = CompileDiffusePeerProgram("ForwardAdd", "\"POINT\"");
    if (caster == 0 || base == 0 || shadowedBase == 0 || additive == 0)
    {
        state.SkipWithError("a Diffuse GLES3 program did not compile or link");
        for (GLuint program : {caster, base, shadowedBase, additive})
            glDeleteProgram(program);
        return;
    }
    GLuint framebuffers[2] = {}, renderbuffers[2] = {}, textures[3] = {};
    glGenFramebuffers(2, framebuffers);
    glGenTextures(3, textures);
    const GLuint mainTexture = textures[0], shadowMap = textures[1], attenuation = textures[2];
    // The camera's target: colour and depth-stencil of the engine's render texture.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
    // The sun's shadow map: a comparing depth texture of the size the engine picks for a 1280
    // pixel wide view at the medium shadow resolution, drawn inside a one-texel border.
    glBindTexture(GL_TEXTURE_2D, shadowMap);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH24_STENCIL8, kShadowMapSize, kShadowMapSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ORVEL_ERROR("Stage frame benchmark: the peer's shadow map framebuffer is not complete");

    struct PeerMesh
    {
        GLuint vao = 0;
        GLuint buffers[2] = {};
        GLsizei indexCount = 0;
    };
    // The stage's objects, then the dancer (its vertices skinned into world space each frame).
    constexpr int kPeerObjects = kObjectCount + 1;
    constexpr int kDancer = kObjectCount;
    PeerSkin skin(*scene->dancer);
    if (!skin.error.empty())
    {
        state.SkipWithError(skin.error.c_str());
        for (GLuint program : {caster, base, shadowedBase, additive})
            glDeleteProgram(program);
        return;
    }
    skin.Skin();
    PeerMesh meshes[kPeerObjects];
    for (int i = 0; i < kPeerObjects; ++i)
    {
        std::vector<float> vertices;
        std::vector<uint16_t> dancerIndices;
        if (i == kDancer)
        {
            vertices = skin.interleaved;
            dancerIndices = skin.indices;
        }
        else
        {
            const PrimitiveMeshData& data = scene->meshData[i];
            for (size_t v = 0; v < data.vertices.size(); ++v)
                vertices.insert(vertices.end(), {data.vertices[v].x, data.vertices[v].y, data.vertices[v].z, data.normals[v].x,
                                                 data.normals[v].y, data.normals[v].z, data.uv[v].x, data.uv[v].y});
        }
        const std::vector<uint16_t>& indices = i == kDancer ? dancerIndices : scene->meshData[i].indices;
        PeerMesh& mesh = meshes[i];
        glGenVertexArrays(1, &mesh.vao);
        glBindVertexArray(mesh.vao);
        glGenBuffers(2, mesh.buffers);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                     i == kDancer ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                     GL_STATIC_DRAW);
        for (GLuint attribute = 0; attribute < 3; ++attribute)
        {
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, attribute == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(attribute * 3 * sizeof(float))));
        }
        mesh.indexCount = static_cast<GLsizei>(indices.size());
    }
    // The default texture's kind (16 x 16 mid-grey) and a point light's falloff along u by the
    // squared distance over the squared range, as the engine's attenuation texture lays it out.
    const std::vector<uint8_t> grey(16 * 16 * 4, 128);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, mainTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    std::vector<uint8_t> falloff(kAttenuationSize * 4, 255);
    for (int u = 0; u < kAttenuationSize; ++u)
        falloff[size_t(u) * 4 + 3] = static_cast<uint8_t>(255.0f / (1.0f + 25.0f * float(u) / float(kAttenuationSize - 1)) *
                                                          (u == kAttenuationSize - 1 ? 0.0f : 1.0f));
    glBindTexture(GL_TEXTURE_2D, attenuation);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kAttenuationSize, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, falloff.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    // The camera's matrices, so that the same triangles cover the same pixels; the sun's
    // orthographic view over the floor (the receiver the engine fits its map to).
    const Matrix4x4f view = scene->camera->GetWorldToCameraMatrix();
    const Matrix4x4f viewProjection = scene->camera->GetProjectionMatrix() * view;
    const Quaternionf sunRotation = EulerToQuaternion(kSunEuler);
    const Vector3f floorCentre = kObjects[0].position;
    Matrix4x4f sunView, sunProjection, toTexture;
    sunView.SetTRInverse(floorCentre - RotateVectorByQuat(sunRotation, Vector3f(0.0f, 0.0f, 1.0f)) * 20.0f, sunRotation);
    // The light looks along its +z; the projection's camera along -z.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    sunView = flipZ * sunView;
    sunProjection.SetOrtho(-7.1f, 7.1f, -7.1f, 7.1f, 0.1f, 40.0f);
    const Matrix4x4f sunViewProjection = sunProjection * sunView;
    toTexture.SetTranslate(Vector3f(0.5f, 0.5f, 0.5f));
    toTexture.Scale(Vector3f(0.5f, 0.5f, 0.5f));
    const Matrix4x4f worldToShadow = toTexture * sunViewProjection;

    struct ObjectMatrices
    {
        Matrix4x4f world, worldToObject, mvp, modelView, shadowMvp;
    };
    // Each object's place, colour, bounds and whether it receives the sun's shadow (the dancer
    // casts only, from its skinned vertices in world space).
    struct PeerObject
    {
        ColorRGBAf colour;
        bool receivesShadows = false;
        Vector3f boundsMin, boundsMax;
    };
    PeerObject objects[kPeerObjects];
    for (int i = 0; i < kObjectCount; ++i)
    {
        const Vector3f half = HalfExtents(scene->meshData[i]) * kObjects[i].scale;
        objects[i] = {kObjects[i].colour, kObjects[i].receivesShadows, kObjects[i].position - half, kObjects[i].position + half};
    }
    objects[kDancer] = {kDancerColour, false, skin.boundsMin, skin.boundsMax};
    ObjectMatrices matrices[kPeerObjects];
    long triangles = 0;
    for (int i = 0; i < kPeerObjects; ++i)
    {
        ObjectMatrices& m = matrices[i];
        if (i == kDancer)
            m.world = Matrix4x4f::identity();
        else
            m.world.SetTRS(kObjects[i].position, Quaternionf::identity(), Vector3f(kObjects[i].scale, kObjects[i].scale, kObjects[i].scale));
        InvertMatrix4x4Full(m.world, m.worldToObject);
        m.mvp = viewProjection * m.world;
        m.modelView = view * m.world;
        m.shadowMvp = sunViewProjection * m.world;
    }
    // Each lamp's additive draws go under the part of the object's box its sphere reaches, as the
    // engine narrows them (an object the lamp cannot reach is not drawn for it).
    struct AdditiveDraw
    {
        int object = 0;
        int lamp = 0;
        int scissor[4] = {};
    };
    std::vector<AdditiveDraw> additiveDraws;
    const float wholeView[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < kPeerObjects; ++i)
    {
        const Vector3f low = objects[i].boundsMin, high = objects[i].boundsMax;
        for (int l = 0; l < 2; ++l)
        {
            Vector3f reachMin, reachMax;
            float rect[4];
            if (!GetPointLightReach(kLampPositions[l], kLampRange, low, high, reachMin, reachMax) ||
                !NarrowLightRectToObject(wholeView, viewProjection.GetPtr(), low, high, reachMin, reachMax, float(kWidth),
                                         float(kHeight), rect))
                continue;
            AdditiveDraw draw;
            draw.object = i;
            draw.lamp = l;
            const int x0 = std::max(0, int(std::floor(rect[0] * kWidth)));
            const int y0 = std::max(0, int(std::floor(rect[1] * kHeight)));
            const int x1 = std::min(kWidth, int(std::ceil((rect[0] + rect[2]) * kWidth)));
            const int y1 = std::min(kHeight, int(std::ceil((rect[1] + rect[3]) * kHeight)));
            draw.scissor[0] = x0;
            draw.scissor[1] = y0;
            draw.scissor[2] = std::max(0, x1 - x0);
            draw.scissor[3] = std::max(0, y1 - y0);
            additiveDraws.push_back(draw);
        }
    }

    const auto location = [](GLuint program, const char* name) { return glGetUniformLocation(program, name); };
    // Constant uniforms, set once per program.
    for (GLuint program : {base, shadowedBase, additive})
    {
        glUseProgram(program);
        glUniform1i(location(program, "_MainTex"), 0);
        glUniform4f(location(program, "_MainTex_ST"), 1, 1, 0, 0);
    }
    for (GLuint program : {base, shadowedBase})
    {
        glUseProgram(program);
        // The sun's direction and colour as the base pass gets them, the default ambient in the SH.
        const Vector3f towardsSun = RotateVectorByQuat(sunRotation, Vector3f(0.0f, 0.0f, -1.0f));
        glUniform4f(location(program, "_WorldSpaceLightPos0"), towardsSun.x, towardsSun.y, towardsSun.z, 0);
        glUniform4f(location(program, "_LightColor0"), 0.7f, 0.665f, 0.595f, 1);
        for (const char* name : {"orvel_SHAr", "orvel_SHAg", "orvel_SHAb"})
            glUniform4f(location(program, name), 0, 0, 0, 0.2f);
        for (const char* name : {"orvel_SHBr", "orvel_SHBg", "orvel_SHBb"})
            glUniform4f(location(program, name), 0, 0, 0, 0);
        glUniform4f(location(program, "orvel_SHC"), 0, 0, 0, 1);
    }
    glUseProgram(shadowedBase);
    glUniform1i(location(shadowedBase, "_ShadowMapTexture"), 1);
    glUniformMatrix4fv(location(shadowedBase, "_World2Shadow"), 1, GL_FALSE, worldToShadow.GetPtr());
    // Strength 0.8; the fade from 32 to 40 m along the view axis.
    glUniform4f(location(shadowedBase, "_LightShadowData"), 0.2f, 40.0f, 1.0f / 8.0f, -32.0f / 8.0f);
    glUniform4f(location(shadowedBase, "orvel_ShadowFadeCenterAndType"), 0, 0, 0, 0);
    glUseProgram(additive);
    glUniform1i(location(additive, "_LightTexture0"), 1);
    glUseProgram(caster);
    glUniform4f(location(caster, "orvel_LightShadowBias"), 0.0005f, 0, 0, 0);
    const GLint casterMvp = location(caster, "glstate_matrix_mvp");
    struct ProgramSlots
    {
        GLint mvp, world, worldToObject, color, modelView;
    };
    const auto slots = [&](GLuint program) {
        return ProgramSlots{location(program, "glstate_matrix_mvp"), location(program, "_Object2World"),
                            location(program, "_World2Object"), location(program, "_Color"),
                            location(program, "glstate_matrix_modelview0")};
    };
    const ProgramSlots baseSlots = slots(base), shadowedSlots = slots(shadowedBase), additiveSlots = slots(additive);
    const GLint lampPosition = location(additive, "_WorldSpaceLightPos0");
    const GLint lampColour = location(additive, "_LightColor0");
    const GLint lampMatrix = location(additive, "_LightMatrix0");
    Matrix4x4f lampMatrices[2];
    for (int l = 0; l < 2; ++l)
    {
        lampMatrices[l].SetScale(Vector3f(1.0f / kLampRange, 1.0f / kLampRange, 1.0f / kLampRange));
        lampMatrices[l].Translate(-kLampPositions[l]);
    }

    // The frame through the device's GL table, so that the call counting sees the peer's calls as
    // it sees the engine's.
    const auto setObject = [&](const ProgramSlots& slot, int i) {
        g_GL.UniformMatrix4fv(slot.mvp, 1, GL_FALSE, matrices[i].mvp.GetPtr());
        g_GL.UniformMatrix4fv(slot.world, 1, GL_FALSE, matrices[i].world.GetPtr());
        g_GL.UniformMatrix4fv(slot.worldToObject, 1, GL_FALSE, matrices[i].worldToObject.GetPtr());
        if (slot.modelView >= 0)
            g_GL.UniformMatrix4fv(slot.modelView, 1, GL_FALSE, matrices[i].modelView.GetPtr());
        g_GL.Uniform4f(slot.color, objects[i].colour.r, objects[i].colour.g, objects[i].colour.b, objects[i].colour.a);
        g_GL.BindVertexArray(meshes[i].vao);
    };
    const auto renderFrame = [&] {
        // The dancer's skinning, into its vertex buffer.
        skin.Skin();
        g_GL.BindBuffer(GL_ARRAY_BUFFER, meshes[kDancer].buffers[0]);
        g_GL.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(skin.interleaved.size() * sizeof(float)),
                           skin.interleaved.data());
        // The shadow map: the casters' depth from the sun.
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        g_GL.Disable(GL_SCISSOR_TEST);
        g_GL.Disable(GL_BLEND);
        g_GL.DepthMask(GL_TRUE);
        g_GL.DepthFunc(GL_LEQUAL);
        g_GL.Enable(GL_DEPTH_TEST);
        g_GL.Enable(GL_CULL_FACE);
        g_GL.Viewport(0, 0, kShadowMapSize, kShadowMapSize);
        g_GL.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        g_GL.Viewport(1, 1, kShadowMapSize - 2, kShadowMapSize - 2);
        g_GL.UseProgram(caster);
        for (int i = 0; i < kPeerObjects; ++i)
        {
            if (objects[i].receivesShadows)
                continue;
            g_GL.UniformMatrix4fv(casterMvp, 1, GL_FALSE, matrices[i].shadowMvp.GetPtr());
            g_GL.BindVertexArray(meshes[i].vao);
            g_GL.DrawElements(GL_TRIANGLES, meshes[i].indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        // The base pass, front to back as the engine sorts it: the casters, then the floor with
        // the shadow map.
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        g_GL.Viewport(0, 0, kWidth, kHeight);
        g_GL.ClearColor(0.55f, 0.12f, 0.42f, 1.0f);
        g_GL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        g_GL.ActiveTexture(GL_TEXTURE0);
        g_GL.BindTexture(GL_TEXTURE_2D, mainTexture);
        g_GL.UseProgram(base);
        for (int i = 0; i < kPeerObjects; ++i)
            if (!objects[i].receivesShadows)
            {
                setObject(baseSlots, i);
                g_GL.DrawElements(GL_TRIANGLES, meshes[i].indexCount, GL_UNSIGNED_SHORT, nullptr);
            }
        g_GL.ActiveTexture(GL_TEXTURE1);
        g_GL.BindTexture(GL_TEXTURE_2D, shadowMap);
        g_GL.UseProgram(shadowedBase);
        for (int i = 0; i < kPeerObjects; ++i)
            if (objects[i].receivesShadows)
            {
                setObject(shadowedSlots, i);
                g_GL.DrawElements(GL_TRIANGLES, meshes[i].indexCount, GL_UNSIGNED_SHORT, nullptr);
            }
        // The lamps' additive passes, each under its scissor.
        g_GL.BindTexture(GL_TEXTURE_2D, attenuation);
        g_GL.UseProgram(additive);
        g_GL.Enable(GL_BLEND);
        g_GL.BlendFunc(GL_ONE, GL_ONE);
        g_GL.DepthMask(GL_FALSE);
        g_GL.Enable(GL_SCISSOR_TEST);
        for (const AdditiveDraw& draw : additiveDraws)
        {
            const Vector3f& lamp = kLampPositions[draw.lamp];
            const ColorRGBAf& colour = kLampColours[draw.lamp];
            g_GL.Uniform4f(lampPosition, lamp.x, lamp.y, lamp.z, 1.0f);
            g_GL.Uniform4f(lampColour, colour.r * kLampIntensity, colour.g * kLampIntensity, colour.b * kLampIntensity, 1.0f);
            g_GL.UniformMatrix4fv(lampMatrix, 1, GL_FALSE, lampMatrices[draw.lamp].GetPtr());
            g_GL.Scissor(draw.scissor[0], draw.scissor[1], draw.scissor[2], draw.scissor[3]);
            setObject(additiveSlots, draw.object);
            g_GL.DrawElements(GL_TRIANGLES, meshes[draw.object].indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        g_GL.Disable(GL_SCISSOR_TEST);
        g_GL.Disable(GL_BLEND);
        g_GL.DepthMask(GL_TRUE);
        g_GL.Finish();
    };
    renderFrame();
    for (auto _ : state)
        renderFrame();
    FrameCounts counts;
    {
        FrameCounter counter;
        renderFrame();
        counts = counter.Take();
    }
    for (int i = 0; i < kPeerObjects; ++i)
        triangles += meshes[i].indexCount / 3 * ((objects[i].receivesShadows ? 1 : 2));
    for (const AdditiveDraw& draw : additiveDraws)
        triangles += meshes[draw.object].indexCount / 3;
    state.counters["draw_calls"] = static_cast<double>(counts.draws);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["state_changes"] = static_cast<double>(counts.stateCalls);
    state.counters["render_target_changes"] = 2;
    state.counters["pixel_bound"] = static_cast<double>(counts.pixels);
    state.counters["frame_pixels"] = kWidth * kHeight;
    glBindVertexArray(0);
    for (PeerMesh& mesh : meshes)
    {
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(2, mesh.buffers);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteTextures(3, textures);
    glUseProgram(0);
    for (GLuint program : {caster, base, shadowedBase, additive})
        glDeleteProgram(program);
}
BENCHMARK(BM_StageFrame_RawGLESPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace StageFrameBench
