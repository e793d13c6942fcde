// Whole frames of 2,000 small meshes on the real Mesa driver (llvmpipe, headless, an ES 3.0 device),
// against a minimal raw-GLES loop drawing the same geometry with the same program in the same run.
//
// Rows (one iteration is one frame, ended by glFinish so that the driver's work is inside it):
// - Engine/batching:1, Engine/batching:0: 2,000 cubes (24 vertices, 36 indices each) as mesh
//   renderers of one shared mesh, with four materials of the built-in "Diffuse" shader (built from
//   its embedded text for this device), one camera. The frame is the render manager's camera loop: culling, Camera::Render,
//   the render loop, the forward loop, the batch renderer (dynamic batching may merge the cubes:
//   the engine's normal behaviour; batching:0 turns it off in the build settings, so that each cube
//   is one draw as in the peer) and the device. Counters: the draw calls and the batched draw
//   calls the device counted in the frame.
// - RawGLESPeer (a bound): the cube's vertices and indices in GL buffers, the Diffuse shader's
//   "!!GLES3" program text compiled and linked directly, the objects drawn grouped by their four
//   colours; per object, the model-view-projection and world-to-object matrices set as uniforms and
//   one glDrawElements. Same clear, depth test, culling, surface and matrices as the engine's frame.
// - DynamicBatching1000/batching:1 against batching:0: the same frame with only the first 1,000
//   cubes active (the other 1,000 inactive), with dynamic batching on and off; the draw calls and
//   the main thread's CPU time of the frame (the "CPU" column) are what batching changes. Its peer
//   is the unbatched row: the same renderers drawn one by one.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Benchmarks/PeerGLProgram.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/GraphicsDevice/GLES/GfxBackEndGLES.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/ProgramBinaryCacheGLES.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"

namespace
{
constexpr int kObjects = 2000;
constexpr int kColumns = 50;
constexpr int kMaterials = 4;
constexpr int kSize = 512;
constexpr float kSpacing = 1.5f;
constexpr float kDistance = 80.0f;
// The layer of the cubes and the only one the camera draws: objects other rows leave in the scene
// are rejected by the camera's culling mask and stay out of the frame.
constexpr int kLayer = 31;

const ColorRGBAf kColors[kMaterials] = {
    {0.9f, 0.3f, 0.2f, 1.0f}, {0.2f, 0.8f, 0.3f, 1.0f}, {0.3f, 0.4f, 0.9f, 1.0f}, {0.9f, 0.9f, 0.3f, 1.0f}};

// Object i: a cube on a 50 x 40 grid facing the camera, turned a little, and its material.
Matrix4x4f ObjectMatrix(int i)
{
    const float x = (static_cast<float>(i % kColumns) - kColumns * 0.5f) * kSpacing;
    const float y = (static_cast<float>(i / kColumns) - (kObjects / kColumns) * 0.5f) * kSpacing;
    Matrix4x4f matrix;
    matrix.SetTR(Vector3f(x, y, kDistance), AxisAngleToQuaternion(Vector3f(0.3f, 1.0f, 0.2f), 0.01f * static_cast<float>(i)));
    return matrix;
}
int ObjectMaterial(int i)
{
    return (i * 7) % kMaterials;
}

const Quillan::BuiltinShaderSource* FindDiffuseSource()
{
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
        if (std::string_view(source.fileName) == "Diffuse.shader")
            return &source;
    return nullptr;
}

// The device's program-binary cache goes to a private temporary folder, removed at exit, not the
// user's cache folder.
std::string& CacheFolder()
{
    static std::string folder;
    return folder;
}
void RemoveCacheFolder()
{
    if (!CacheFolder().empty())
        DeleteFileOrDirectory(CacheFolder());
}

struct FrameBench
{
    DisplaySurface surface;
    GfxDeviceGLES30* device = nullptr;
    Shader* shader = nullptr;
    Mesh* cube = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    // The cubes and the camera: active only while the engine's row runs, so that the rest of the
    // run's cameras and culling never see them.
    std::vector<GameObject*> sceneObjects;
    std::string error;

    bool Create()
    {
        CacheFolder() = MakeTemporaryFolder("orvel-frame");
        if (CacheFolder().empty())
        {
            error = "no temporary folder for the program cache";
            return false;
        }
        std::atexit(&RemoveCacheFolder);
        ShutdownProgramBinaryCache();
        SetProgramBinaryCacheFolderOverride(CacheFolder() + "/OrvelShaderCache");
        // The back end makes the device's GLSL ES programs from the shaders' program texts.
        RegisterGfxBackEndGLES();
        DisplaySurface::Options options;
        options.glesMajorVersion = 3;
        options.width = options.height = kSize;
        if (!surface.Create(options))
        {
            error = surface.GetError();
            return false;
        }
        device = CreateGfxDeviceGLES30();
        if (device == nullptr)
        {
            error = "the ES 3.0 device could not be made";
            return false;
        }
        device->SetBackBuffer(surface.GetBackBufferFramebuffer(), kSize, kSize);
        SetGfxDevice(device);
        EnsureEngineObjectsStarted();
        Quillan::InitializeQuillanRuntime();
        InitBuiltinTextures();
        Shader::InstallRuntimeCalls();
        const Quillan::BuiltinShaderSource* source = FindDiffuseSource();
        if (source == nullptr)
        {
            error = "the built-in shader \"Diffuse\" is missing";
            return false;
        }
        shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, 0, kMemResource, kCreationModeMainThread));
        shader->Reset();
        shader->SetScript(std::string(source->text, source->length), true);
        if (!shader->IsSupported())
        {
            error = "the built-in shader \"Diffuse\" is not supported on this device";
            return false;
        }
        std::array<Material*, kMaterials> materials {};
        for (int m = 0; m < kMaterials; ++m)
        {
            materials[m] = Material::CreateWithShader(shader, 0);
            materials[m]->SetColor(FastPropertyName("_Color").index, kColors[m]);
        }
        cube = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        AssignPrimitiveMeshData(*cube, MakeCubeMeshData());
        for (int i = 0; i < kObjects; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
            sceneObjects.push_back(object);
            // Kept with the device: a level load or switch of another row must not destroy it.
            DontDestroyOnLoad(object);
            object->SetLayer(kLayer);
            static_cast<MeshFilter*>(object->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(cube));
            static_cast<MeshRenderer*>(object->GetComponentExactClassID(MeshRenderer::kClassID))
                ->SetMaterial(PPtr<Material>(materials[ObjectMaterial(i)]), 0);
            const Matrix4x4f matrix = ObjectMatrix(i);
            Transform* transform = object->GetTransformPtr();
            transform->SetPosition(Vector3f(matrix.m_Data[12], matrix.m_Data[13], matrix.m_Data[14]));
            transform->SetRotation(AxisAngleToQuaternion(Vector3f(0.3f, 1.0f, 0.2f), 0.01f * static_cast<float>(i)));
        }
        cameraObject = CreateGameObjectWithComponentIDs("BenchCamera", {Camera::kClassID});
        DontDestroyOnLoad(cameraObject);
        camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f));
        camera->SetFieldOfView(60.0f);
        camera->SetNear(0.3f);
        camera->SetFar(200.0f);
        camera->SetCullingMask(1u << kLayer);
        sceneObjects.push_back(cameraObject);
        SetSceneActive(false);
        return true;
    }

    // The cubes from first on (count of them, all when negative) and the camera.
    void SetSceneActive(bool active, int count = -1)
    {
        for (size_t i = 0; i < sceneObjects.size(); ++i)
        {
            const bool isCamera = sceneObjects[i] == cameraObject;
            sceneObjects[i]->SetActive(active && (isCamera || count < 0 || static_cast<int>(i) < count));
        }
        // Renderers that became active enter the scene at the pending pass before rendering.
        UpdatePendingRenderers();
    }

    void Bind(int count = -1)
    {
        MakeBenchSurfaceCurrent(surface);
        surface.BindBackBuffer();
        SetGfxDevice(device);
        // Whatever ran on this context before (the peer row) left the device's cached view of
        // the GL state stale.
        device->InvalidateState();
        // The meshes' own device buffers, as the player installs them.
        InstallMeshVertexBuffers();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, float(kSize), float(kSize)));
        SetSceneActive(true, count);
    }

    void Unbind()
    {
        SetSceneActive(false);
        ReleaseMeshVertexBuffers();
        SetGfxDevice(nullptr);
    }
};

FrameBench* GetFrameBench(std::string& error)
{
    // Kept to process exit on purpose: tearing EGL down from a static destructor races the
    // driver's own exit handlers.
    static FrameBench* bench = nullptr;
    static std::string s_Error;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        auto* made = new FrameBench();
        if (made->Create())
            bench = made;
        else
        {
            s_Error = made->error;
            ORVEL_ERROR("Forward frame benchmark: %s; its rows are skipped", s_Error.c_str());
            SetGfxDevice(nullptr);
        }
    }
    error = s_Error;
    return bench;
}

// One engine frame row: count cubes active (all when negative), dynamic batching as state.range(0).
void RunEngineFrames(benchmark::State& state, int count)
{
    std::string error;
    FrameBench* bench = GetFrameBench(error);
    if (bench == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    bench->Bind(count);
    // Dynamic batching is the engine's default; with it off in the build settings every cube is
    // drawn alone, as the peer draws them.
    const bool batching = state.range(0) != 0;
    GameManager* savedSettings = GetManagerFromContext(ManagerContext::kBuildSettings);
    BuildSettings* settings = nullptr;
    if (!batching)
    {
        settings = static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        settings->SetEnableDynamicBatching(false);
        SetManagerInContext(ManagerContext::kBuildSettings, settings);
    }
    GfxDeviceGLES30& device = *bench->device;
    const auto renderFrame = [&device] {
        device.BeginFrame();
        device.ResetFrameStats();
        GetRenderManager().RenderCameras();
        const GfxDeviceStats stats = device.GetFrameStats();
        device.EndFrame();
        device.FinishRendering();
        return stats;
    };
    // The first frame compiles the programs and fills the caches: not part of a frame's time.
    renderFrame();
    int drawCalls = 0;
    int batchedDrawCalls = 0;
    for (auto _ : state)
    {
        const GfxDeviceStats stats = renderFrame();
        drawCalls = stats.drawCalls;
        batchedDrawCalls = stats.batchedDrawCalls;
    }
    state.counters["draw_calls"] = drawCalls;
    state.counters["batched_draw_calls"] = batchedDrawCalls;
    state.SetItemsProcessed(state.iterations() * (count < 0 ? kObjects : count));
    if (settings != nullptr)
    {
        SetManagerInContext(ManagerContext::kBuildSettings, savedSettings);
        Object::DestroySingleObject(settings);
    }
    bench->Unbind();
}
void BM_ForwardFrame_Engine(benchmark::State& state) { RunEngineFrames(state, -1); }

void BM_DynamicBatching1000(benchmark::State& state) { RunEngineFrames(state, 1000); }

BENCHMARK(BM_ForwardFrame_Engine)->ArgName("batching")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DynamicBatching1000)->ArgName("batching")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Diffuse shader's "!!GLES3" program for one stage: its text after the marker, with the
// stage's define after the version line.
std::string StageText(std::string_view program, const char* define)
{
    const size_t newline = program.find('\n');
    return std::string(program.substr(0, newline + 1)) + "#define " + define + "\n" + std::string(program.substr(newline + 1));
}

// The same frame (batching on) with a planar reflection: before the cameras render, a second,
// disabled camera renders the scene mirrored in the plane y = -5 into a 256 x 256 render texture
// (16-bit depth) with the winding reversed, as a reflecting floor's script does for each viewing
// camera. Its peer is BM_ForwardFrame_Engine/batching:1: the ratio is the extra camera's cost.
void BM_ForwardFrame_PlanarReflection(benchmark::State& state)
{
    std::string error;
    FrameBench* bench = GetFrameBench(error);
    if (bench == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    static RenderTexture* s_Texture = nullptr;
    static Camera* s_Reflection = nullptr;
    if (s_Texture == nullptr)
    {
        s_Texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        s_Texture->SetWidth(256);
        s_Texture->SetHeight(256);
        s_Texture->SetDepthFormat(kDepthFormat16);
        GameObject* reflectionObject = CreateGameObjectWithComponentIDs("BenchReflection", {Camera::kClassID});
        DontDestroyOnLoad(reflectionObject);
        s_Reflection = static_cast<Camera*>(reflectionObject->GetComponentAtIndex(1));
        s_Reflection->SetEnabled(false);
        s_Reflection->SetClearFlags(kCameraClearSolidColor);
        s_Reflection->SetFieldOfView(60.0f);
        s_Reflection->SetNear(0.3f);
        s_Reflection->SetFar(200.0f);
        s_Reflection->SetCullingMask(1u << kLayer);
        s_Reflection->SetTargetTexture(PPtr<RenderTexture>(s_Texture));
    }
    bench->Bind();
    // The reflection in the plane y = -5 (normal up): y' = -10 - y.
    Matrix4x4f mirror = Matrix4x4f::identity();
    mirror.m_Data[5] = -1.0f;
    mirror.m_Data[13] = -10.0f;
    GfxDeviceGLES30& device = *bench->device;
    const auto renderFrame = [&device, &bench, &mirror] {
        device.BeginFrame();
        s_Reflection->SetWorldToCameraMatrix(bench->camera->GetWorldToCameraMatrix() * mirror);
        device.SetUserBackfaceMode(true);
        s_Reflection->StandaloneRender(device, 0, nullptr, "");
        device.SetUserBackfaceMode(false);
        GetRenderManager().RenderCameras();
        device.EndFrame();
        device.FinishRendering();
    };
    renderFrame();
    for (auto _ : state)
        renderFrame();
    state.SetItemsProcessed(state.iterations() * kObjects);
    bench->Unbind();
}
BENCHMARK(BM_ForwardFrame_PlanarReflection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForwardFrame_RawGLESPeer(benchmark::State& state)
{
    std::string error;
    FrameBench* bench = GetFrameBench(error);
    if (bench == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    MakeBenchSurfaceCurrent(bench->surface);
    bench->surface.BindBackBuffer();
    const GLuint program = CompileDiffusePeerProgram();
    if (program == 0)
    {
        state.SkipWithError("the Diffuse shader's GLES3 program did not compile or link");
        return;
    }
    const PrimitiveMeshData data = MakeCubeMeshData();
    const size_t vertexCount = data.vertices.size();
    std::vector<float> vertices;
    vertices.reserve(vertexCount * 8);
    for (size_t v = 0; v < vertexCount; ++v)
        vertices.insert(vertices.end(), {data.vertices[v].x, data.vertices[v].y, data.vertices[v].z, data.normals[v].x,
                                         data.normals[v].y, data.normals[v].z, data.uv[v].x, data.uv[v].y});
    GLuint vao = 0, buffers[2] = {}, texture = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                 data.indices.data(), GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    for (GLuint attribute = 0; attribute < 3; ++attribute)
    {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, attribute == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(attribute * 3 * sizeof(float))));
    }
    // The default texture's kind: 16 x 16 mid-grey.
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
    glUniform4f(glGetUniformLocation(program, "_WorldSpaceLightPos0"), 0, 0, -1, 0);
    glUniform4f(glGetUniformLocation(program, "_LightColor0"), 0, 0, 0, 0);
    // The default ambient 0.2 as the engine's light block gives it: the SH's constant term alone.
    for (const char* name : {"orvel_SHAr", "orvel_SHAg", "orvel_SHAb"})
        glUniform4f(glGetUniformLocation(program, name), 0, 0, 0, 0.2f);
    for (const char* name : {"orvel_SHBr", "orvel_SHBg", "orvel_SHBb"})
        glUniform4f(glGetUniformLocation(program, name), 0, 0, 0, 0);
    glUniform4f(glGetUniformLocation(program, "orvel_SHC"), 0, 0, 0, 1);

    // The engine's own camera matrices, so that the same cubes cover the same pixels.
    const Matrix4x4f viewProjection = bench->camera->GetProjectionMatrix() * bench->camera->GetWorldToCameraMatrix();
    std::vector<Matrix4x4f> mvp(kObjects), worldToObject(kObjects);
    std::array<std::vector<int>, kMaterials> byMaterial;
    for (int i = 0; i < kObjects; ++i)
    {
        const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.3f, 1.0f, 0.2f), 0.01f * static_cast<float>(i));
        const Matrix4x4f world = ObjectMatrix(i);
        mvp[i] = viewProjection * world;
        worldToObject[i].SetTRInverse(Vector3f(world.m_Data[12], world.m_Data[13], world.m_Data[14]), rotation);
        byMaterial[ObjectMaterial(i)].push_back(i);
    }
    glViewport(0, 0, kSize, kSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClearDepthf(1.0f);
    const GLsizei indexCount = static_cast<GLsizei>(data.indices.size());
    const auto renderFrame = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int m = 0; m < kMaterials; ++m)
        {
            glUniform4f(colorLocation, kColors[m].r, kColors[m].g, kColors[m].b, kColors[m].a);
            for (int i : byMaterial[m])
            {
                glUniformMatrix4fv(mvpLocation, 1, GL_FALSE, mvp[i].m_Data);
                glUniformMatrix4fv(worldToObjectLocation, 1, GL_FALSE, worldToObject[i].m_Data);
                glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
            }
        }
        glFinish();
    };
    // As for the engine's row: the driver's first draw of the program is not a frame's time.
    renderFrame();
    for (auto _ : state)
        renderFrame();
    state.counters["draw_calls"] = kObjects;
    state.SetItemsProcessed(state.iterations() * kObjects);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glDeleteTextures(1, &texture);
    glUseProgram(0);
    glDeleteProgram(program);
}
BENCHMARK(BM_ForwardFrame_RawGLESPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

namespace
{
// The "!!GLES3" text of the Diffuse shader's sub-program for the pass of that light mode whose
// keyword list is exactly keywords (as written in the source, e.g. "\"POINT\""; empty for the
// sub-program without one). False when there is none.
bool FindDiffuseGles3SubProgram(std::string_view lightMode, std::string_view keywords, std::string& program)
{
    const Quillan::BuiltinShaderSource* source = FindDiffuseSource();
    if (source == nullptr)
        return false;
    const std::string_view text(source->text, source->length);
    const size_t mode = text.find("\"LightMode\" = \"" + std::string(lightMode) + "\"");
    if (mode == std::string_view::npos)
        return false;
    const size_t passEnd = std::min(text.find("        Pass {", mode), text.size());
    for (size_t at = text.find("SubProgram \"gles3\"", mode); at < passEnd; at = text.find("SubProgram \"gles3\"", at + 1))
    {
        const size_t start = text.find("\"!!GLES3", at);
        if (start == std::string_view::npos || start >= passEnd)
            return false;
        const std::string_view header = text.substr(at, start - at);
        const size_t list = header.find("Keywords { ");
        const std::string_view found =
            list == std::string_view::npos ? std::string_view()
                                           : header.substr(list + 11, header.find(" }", list) - (list + 11));
        if (found != keywords)
            continue;
        const size_t body = start + std::strlen("\"!!GLES3");
        const size_t end = text.find('"', body);
        if (end == std::string_view::npos)
            return false;
        program = std::string(text.substr(body, end - body));
        return true;
    }
    return false;
}

} // namespace

unsigned CompileDiffusePeerProgram(const char* lightMode, const char* keywords)
{
    std::string text;
    if (!FindDiffuseGles3SubProgram(lightMode, keywords, text))
        return 0;
    const std::string vertex = StageText(text, "VERTEX");
    const std::string fragment = StageText(text, "FRAGMENT");
    return LinkPeerProgram(vertex.c_str(), fragment.c_str(), {"_glesVertex", "_glesNormal", "_glesMultiTexCoord0"});
}

unsigned CompileDiffusePeerProgram() { return CompileDiffusePeerProgram("ForwardBase", ""); }

const FrameBenchDevice* GetFrameBenchDevice(std::string& error)
{
    static FrameBenchDevice s_Device;
    FrameBench* bench = GetFrameBench(error);
    if (bench == nullptr)
        return nullptr;
    s_Device.surface = &bench->surface;
    s_Device.device = bench->device;
    s_Device.size = kSize;
    return &s_Device;
}
