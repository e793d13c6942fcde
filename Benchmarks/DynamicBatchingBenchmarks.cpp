// Dynamic batching of 10,000 small meshes a frame: 10,000 mesh renderers of a 24-vertex box
// (position, normal, texture coordinate; 36 indices), each with its own world matrix, handed one by
// one to a batch renderer and flushed, against a plain Eigen transform of the same vertices.
//
// Rows (items_per_second counts vertices):
// - MeshRenderers: the real path. BatchRenderer::Add per renderer, then Flush: the mesh renderers'
//   multi-draw splits the 10,000 into runs (at most 32,000 indices each, 888 boxes) and each run
//   goes through the device's dynamic batching (GfxDeviceBatching) into a dynamic buffer in memory
//   that keeps what was written (the null device draws nothing): positions and normals
//   transformed, texture coordinates copied, indices offset.
// - EigenPeer: the same 240,000 vertices transformed by the same matrices with Eigen (3x3 block
//   times the positions plus the translation, 3x3 block times the normals, texture coordinates
//   copied) into one interleaved buffer of the same layout; no indices, no run splitting.
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <cmath>
#include <cstring>
#include <vector>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/TestSupport/BatchingTestDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Rendering/BatchRenderer.h"

namespace
{
constexpr int kMeshes = 10000;

RecordingBatchVBO* s_VBO = nullptr;
VBO* GetBenchmarkVBO(Mesh&, uint32_t) { return s_VBO; }

// Made and destroyed by each row: 10,000 renderers left in the world would be culled and drawn by
// every later frame row.
struct BatchingScene
{
    std::vector<GameObject*> gameObjects;
    Mesh* box = nullptr;
    std::vector<MeshRenderer*> renderers;
    std::vector<Matrix4x4f> matrices;
    VertexChannelBindings channels;

    BatchingScene()
    {
        EnsureEngineObjectsStarted();
        box = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        AssignPrimitiveMeshData(*box, MakeCubeMeshData());
        for (int i = 0; i < kMeshes; ++i)
        {
            GameObject* gameObject = CreateGameObjectWithComponents("Box", {"Transform", "MeshRenderer"});
            gameObjects.push_back(gameObject);
            auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
            renderer->SetSharedMesh(PPtr<Mesh>(box));
            renderers.push_back(renderer);
            Matrix4x4f matrix;
            const float f = static_cast<float>(i);
            matrix.SetTRS(Vector3f(f * 0.01f, std::sin(f), std::cos(f)), AxisAngleToQuaternion({0.3f, 1.0f, 0.2f}, 0.001f * f),
                          Vector3f(1, 1, 1));
            matrices.push_back(matrix);
        }
        channels.Bind(kShaderChannelVertex, kVertexInputVertex);
        channels.Bind(kShaderChannelNormal, kVertexInputNormal);
        channels.Bind(kShaderChannelTexCoord0, kVertexInputTexCoord0);
    }
    ~BatchingScene()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
        DestroyObjectChecked(box);
    }
    BatchingScene(const BatchingScene&) = delete;
    BatchingScene& operator=(const BatchingScene&) = delete;
};


void BM_DynamicBatching_MeshRenderers(benchmark::State& state)
{
    BatchingScene scene;
    BatchingTestDevice device;
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    RecordingBatchVBO vbo;
    s_VBO = &vbo;
    const MeshVertexBufferSource previousSource = GetMeshVertexBufferSource();
    SetMeshVertexBufferSource(&GetBenchmarkVBO);

    BatchRenderer batch;
    for (auto _ : state)
    {
        device.dynamicVBO.drawn.clear();
        for (int i = 0; i < kMeshes; ++i)
            batch.Add(scene.renderers[i], 0, &scene.channels, scene.matrices[i], 0);
        batch.Flush();
        benchmark::DoNotOptimize(device.dynamicVBO.vertices.data());
        benchmark::ClobberMemory();
    }
    uint32_t batches = 0, vertices = 0;
    for (const auto& drawn : device.dynamicVBO.drawn)
    {
        ++batches;
        vertices += drawn.vertexCount;
    }
    if (vertices != uint32_t(kMeshes) * scene.box->GetVertexCount() || !vbo.rangeDraws.empty())
        state.SkipWithError("not every box went through a dynamic batch");
    state.counters["batches"] = batches;
    state.SetItemsProcessed(int64_t(state.iterations()) * vertices);

    SetMeshVertexBufferSource(previousSource);
    s_VBO = nullptr;
    SetGfxDevice(previous);
}
BENCHMARK(BM_DynamicBatching_MeshRenderers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DynamicBatching_EigenPeer(benchmark::State& state)
{
    BatchingScene scene;
    const Mesh& box = *scene.box;
    const int n = static_cast<int>(box.GetVertexCount());
    Eigen::Matrix3Xf positions(3, n), normals(3, n);
    Eigen::Matrix2Xf uv(2, n);
    for (int v = 0; v < n; ++v)
    {
        positions.col(v) = Eigen::Map<const Eigen::Vector3f>(&box.GetVertices()[v].x);
        normals.col(v) = Eigen::Map<const Eigen::Vector3f>(&box.GetNormals()[v].x);
        uv.col(v) = Eigen::Map<const Eigen::Vector2f>(&box.GetUV()[v].x);
    }
    // Interleaved output: position (3), normal (3), texture coordinate (2) floats a vertex.
    constexpr int kStride = 8;
    std::vector<float> out(size_t(kMeshes) * n * kStride);
    using Strided = Eigen::Map<Eigen::Matrix3Xf, 0, Eigen::OuterStride<kStride>>;
    using Strided2 = Eigen::Map<Eigen::Matrix2Xf, 0, Eigen::OuterStride<kStride>>;
    for (auto _ : state)
    {
        for (int i = 0; i < kMeshes; ++i)
        {
            const Eigen::Map<const Eigen::Matrix4f> m(scene.matrices[i].GetPtr());
            float* base = out.data() + size_t(i) * n * kStride;
            Strided(base, 3, n) = (m.topLeftCorner<3, 3>() * positions).colwise() + m.block<3, 1>(0, 3);
            Strided(base + 3, 3, n) = m.topLeftCorner<3, 3>() * normals;
            Strided2(base + 6, 2, n) = uv;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * n);
}
BENCHMARK(BM_DynamicBatching_EigenPeer)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
