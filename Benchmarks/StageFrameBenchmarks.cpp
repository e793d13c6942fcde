// A frame of the dance app's stage on the real Mesa driver (llvmpipe, headless, the frame
// benchmarks' ES 3.0 device), at 1280 x 720, against a raw GLES program drawing the same triangles
// in the same run.
//
// The scene, as the app's lobby lays it out: a 10 x 10 m floor (the built-in plane), the dancer
// (the built-in capsule) centre stage, a cube plinth in front of it, one camera at eye height
// looking along +Z; a low sun (directional, hard shadows of strength 0.8 onto the floor, which alone
// receives them) and a red and a blue lamp (point lights, range 4) on either side of the dancer,
// drawn in additive passes (a quality level of two pixel lights, shadows on, 40 m shadow distance).
// Everything is drawn with the built-in "Diffuse" shader into a 1280 x 720 render texture.
//
// Rows (one iteration is one frame ended by glFinish):
// - Engine: the render manager's camera loop (culling, the sun's shadow map, the forward loop with
//   its base and additive passes). Counters: draw calls, triangles, render-target changes and
//   shadow-caster draws the device counted, and the pixels of the frame.
// - RawGLESPeer (a bound): the same three meshes in GL buffers, the Diffuse shader's first "!!GLES3"
//   program (its base pass without shadows) compiled and linked directly, one glDrawElements per
//   object into a 1280 x 720 framebuffer of the same formats: no shadow map, no additive passes. It
//   is what the frame's triangles cost at the least; the engine's row draws the sun's shadows and
//   the lamps on top of it.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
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
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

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
    {PrimitiveMeshShape::kCapsule, {0.0f, 0.0f, 7.0f}, 1.0f, {0.95f, 0.95f, 0.95f, 1.0f}, false},
    {PrimitiveMeshShape::kCube, {0.0f, -0.5f, 4.0f}, 1.0f, {1.0f, 0.6f, 0.1f, 1.0f}, false},
};
constexpr int kObjectCount = sizeof(kObjects) / sizeof(kObjects[0]);

struct StageScene
{
    ScriptMapper* mapper = nullptr;
    QualitySettings* quality = nullptr;
    RenderTexture* target = nullptr;
    Camera* camera = nullptr;
    PrimitiveMeshData meshData[kObjectCount];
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
        object->GetTransformPtr()->SetPositionAndRotation(position, rotation);
        auto* light = static_cast<Light*>(object->GetComponentExactClassID(Light::kClassID));
        light->SetType(type);
        light->SetColor(colour);
        light->SetIntensity(intensity);
        light->SetRange(4.0f);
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
            object->SetLayer(kStageLayer);
            object->GetTransformPtr()->SetPosition(entry.position);
            object->GetTransformPtr()->SetLocalScale(Vector3f(entry.scale, entry.scale, entry.scale));
            static_cast<MeshFilter*>(object->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(mesh));
            auto* renderer = static_cast<MeshRenderer*>(object->GetComponentExactClassID(MeshRenderer::kClassID));
            renderer->SetMaterial(PPtr<Material>(material), 0);
            renderer->SetCastShadows(!entry.receivesShadows);
            renderer->SetReceiveShadows(entry.receivesShadows);
        }
        GameObject* sun = AddLight("Sun", kLightDirectional, Vector3f(0.0f, 3.0f, 0.0f),
                                   EulerToQuaternion(Vector3f(0.698f, 0.524f, 0.0f)), ColorRGBAf(1.0f, 0.95f, 0.85f, 1.0f), 0.35f);
        auto* sunLight = static_cast<Light*>(sun->GetComponentExactClassID(Light::kClassID));
        sunLight->SetShadows(1);
        sunLight->GetWritableShadowSettings().m_Strength = 0.8f;
        AddLight("Red Lamp", kLightPoint, Vector3f(-1.0f, 0.8f, 6.5f), Quaternionf::identity(), ColorRGBAf(1.0f, 0.1f, 0.1f, 1.0f), 3.0f);
        AddLight("Blue Lamp", kLightPoint, Vector3f(1.0f, 0.8f, 6.5f), Quaternionf::identity(), ColorRGBAf(0.1f, 0.3f, 1.0f, 1.0f), 3.0f);

        target = Produce<RenderTexture>();
        target->SetWidth(kWidth);
        target->SetHeight(kHeight);
        target->SetDepthFormat(kDepthFormat24);
        GameObject* cameraObject = CreateGameObjectWithComponentIDs("StageCamera", {Camera::kClassID});
        objects.push_back(cameraObject);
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
        device.surface->MakeCurrent();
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
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
    state.counters["render_target_changes"] = stats.stateChanges[GfxDeviceStats::kRenderTargetChanges];
    state.counters["shadow_casters"] = stats.shadowCasters;
    state.counters["frame_pixels"] = kWidth * kHeight;
}
BENCHMARK(BM_StageFrame_Engine)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    device->surface->MakeCurrent();
    const GLuint program = CompileDiffusePeerProgram();
    if (program == 0)
    {
        state.SkipWithError("the Diffuse shader's GLES3 program did not compile or link");
        return;
    }
    GLuint framebuffer = 0, renderbuffers[2] = {}, texture = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(2, renderbuffers);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);

    struct PeerMesh
    {
        GLuint vao = 0;
        GLuint buffers[2] = {};
        GLsizei indexCount = 0;
    };
    PeerMesh meshes[kObjectCount];
    long triangles = 0;
    for (int i = 0; i < kObjectCount; ++i)
    {
        const PrimitiveMeshData& data = scene->meshData[i];
        std::vector<float> vertices;
        for (size_t v = 0; v < data.vertices.size(); ++v)
            vertices.insert(vertices.end(), {data.vertices[v].x, data.vertices[v].y, data.vertices[v].z, data.normals[v].x,
                                             data.normals[v].y, data.normals[v].z, data.uv[v].x, data.uv[v].y});
        PeerMesh& mesh = meshes[i];
        glGenVertexArrays(1, &mesh.vao);
        glBindVertexArray(mesh.vao);
        glGenBuffers(2, mesh.buffers);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        for (GLuint attribute = 0; attribute < 3; ++attribute)
        {
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, attribute == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(attribute * 3 * sizeof(float))));
        }
        mesh.indexCount = static_cast<GLsizei>(data.indices.size());
        triangles += mesh.indexCount / 3;
    }
    const std::vector<uint8_t> grey(16 * 16 * 4, 128);
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, grey.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    glUseProgram(program);
    const GLint mvpLocation = glGetUniformLocation(program, "glstate_matrix_mvp");
    const GLint worldToObjectLocation = glGetUniformLocation(program, "_World2Object");
    const GLint colorLocation = glGetUniformLocation(program, "_Color");
    glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
    glUniform4f(glGetUniformLocation(program, "_MainTex_ST"), 1, 1, 0, 0);
    // The sun's direction and colour as the base pass gets them, the default ambient in the SH.
    glUniform4f(glGetUniformLocation(program, "_WorldSpaceLightPos0"), -0.38f, 0.64f, -0.66f, 0);
    glUniform4f(glGetUniformLocation(program, "_LightColor0"), 0.7f, 0.665f, 0.595f, 1);
    for (const char* name : {"orvel_SHAr", "orvel_SHAg", "orvel_SHAb"})
        glUniform4f(glGetUniformLocation(program, name), 0, 0, 0, 0.2f);
    for (const char* name : {"orvel_SHBr", "orvel_SHBg", "orvel_SHBb"})
        glUniform4f(glGetUniformLocation(program, name), 0, 0, 0, 0);
    glUniform4f(glGetUniformLocation(program, "orvel_SHC"), 0, 0, 0, 1);

    // The engine camera's matrices, so that the same triangles cover the same pixels.
    const Matrix4x4f viewProjection = scene->camera->GetProjectionMatrix() * scene->camera->GetWorldToCameraMatrix();
    Matrix4x4f mvp[kObjectCount], worldToObject[kObjectCount];
    for (int i = 0; i < kObjectCount; ++i)
    {
        Matrix4x4f world;
        world.SetTRS(kObjects[i].position, Quaternionf::identity(), Vector3f(kObjects[i].scale, kObjects[i].scale, kObjects[i].scale));
        mvp[i] = viewProjection * world;
        InvertMatrix4x4Full(world, worldToObject[i]);
    }
    glViewport(0, 0, kWidth, kHeight);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.55f, 0.12f, 0.42f, 1.0f);
    glClearDepthf(1.0f);
    const auto renderFrame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        for (int i = 0; i < kObjectCount; ++i)
        {
            glBindVertexArray(meshes[i].vao);
            glUniform4f(colorLocation, kObjects[i].colour.r, kObjects[i].colour.g, kObjects[i].colour.b, kObjects[i].colour.a);
            glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, mvp[i].m_Data);
            glUniformMatrix4fv(worldToObjectLocation, 1, GL_FALSE, worldToObject[i].m_Data);
            glDrawElements(GL_TRIANGLES, meshes[i].indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    };
    renderFrame();
    for (auto _ : state)
        renderFrame();
    state.counters["draw_calls"] = kObjectCount;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["render_target_changes"] = 1;
    state.counters["frame_pixels"] = kWidth * kHeight;
    glBindVertexArray(0);
    for (PeerMesh& mesh : meshes)
    {
        glDeleteVertexArrays(1, &mesh.vao);
        glDeleteBuffers(2, mesh.buffers);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(2, renderbuffers);
    glDeleteTextures(1, &texture);
    glUseProgram(0);
    glDeleteProgram(program);
}
BENCHMARK(BM_StageFrame_RawGLESPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace StageFrameBench
