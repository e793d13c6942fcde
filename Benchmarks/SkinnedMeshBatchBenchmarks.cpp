// The per-frame skinning batch of 20 dancers (10,000 vertices each, 4 bones per vertex out of 32,
// positions, normals and tangents) on the shared ES 3.0 device (Mesa llvmpipe, headless): the
// batch across the job scheduler's workers (SkinnedMeshRenderer::UpdateAllSkinning, writing into
// the mapped vertex buffers), the same work items run one after another on the main thread, and
// the batch with the player setting "gpuSkinning" on (transform feedback; each iteration waits
// with glFinish). Then the blend shapes of a 5,000-vertex face with 40 shapes against a plain
// sparse axpy loop compiled at -O3 (BlendShapePeer.cpp).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/Meshes/BlendShapes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/PlayerSettings.h"

// The peer (BlendShapePeer.cpp, -O3): out = source, then out[index] += weight × delta for every
// record of every shape, positions and normals.
void BlendShapeSparseAxpyPeer(const float* source, float* out, int vertexCount, int strideFloats, const float* deltas,
                              const uint32_t* indices, const int* shapeFirst, const int* shapeCount, const float* weights,
                              int shapes);

namespace
{
constexpr int kSkinnedDancers = 20;
constexpr int kDancerVertices = 10000;
constexpr int kDancerBones = 32;

// Owns the scene that one skinning benchmark runs on. The order is construct, Ready, Use, then the
// timed loop; the destructor takes the scene apart again. Without a device the constructor stops
// early and leaves mesh and settings null, which is why Ready has to be asked before Use.
struct DancerBatch
{
    Mesh* mesh = nullptr;
    // Dancers and bones together, each dancer followed by its own 32 bones: 20 × 33 = 660 objects
    // for the destructor to destroy.
    std::vector<GameObject*> gameObjects;
    std::vector<SkinnedMeshRenderer*> renderers;
    PlayerSettings* settings = nullptr;
    // What the context held before Use puts this batch's own settings there.
    GameManager* savedSettings = nullptr;
    const FrameBenchDevice* device = nullptr;
    std::string error;

    DancerBatch()
    {
        device = GetFrameBenchDevice(error);
        if (device == nullptr)
            return;
        MakeBenchSurfaceCurrent(*device->surface);
        SetGfxDevice(device->device);
        EnsureEngineObjectsStarted();
        // The fixed seed gives each benchmark that builds a batch the same mesh and the same
        // poses, so their times can be compared.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        std::vector<Vector3f> positions(kDancerVertices), normals(kDancerVertices);
        std::vector<MeshTangent> tangents(kDancerVertices);
        std::vector<BoneInfluence> skin(kDancerVertices);
        for (int v = 0; v < kDancerVertices; ++v)
        {
            positions[v] = Vector3f(unit(random), unit(random) + 1.0f, unit(random));
            normals[v] = Vector3f(0, 0, 1);
            tangents[v] = MeshTangent {1, 0, 0, 1};
            float total = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // The four draws are independent, so a vertex may name the same bone twice; the
                // index stays within 0 to 31, matching the 32 bind poses and bones.
                skin[v].boneIndex[k] = static_cast<int>(random() % kDancerBones);
                // The raw weight lies between 0.01 and about 1.01. The 0.01 floor keeps total
                // above zero for the division below.
                total += skin[v].weight[k] = 0.5f * (unit(random) + 1.0f) + 0.01f;
            }
            // Scales the four weights to sum to 1: raw weights 0.8, 0.4, 0.2 and 0.2 total 1.6 and
            // become 0.5, 0.25, 0.125 and 0.125.
            for (float& w : skin[v].weight)
                w /= total;
        }
        std::vector<uint16_t> indices;
        // The bound stops before an incomplete triangle: the last start is 9996, giving 3,333
        // triangles, and vertex 9999 belongs to none. It is still part of the mesh's vertex data.
        // The 10,000 vertices fit 16-bit indices.
        for (int v = 0; v + 2 < kDancerVertices; v += 3)
            indices.insert(indices.end(), {uint16_t(v), uint16_t(v + 1), uint16_t(v + 2)});
        mesh->SetVertices(positions);
        mesh->SetNormals(normals);
        mesh->SetTangents(tangents);
        mesh->SetIndices(0, indices, kMeshTopologyTriangles);
        mesh->SetBoneWeights(skin);
        mesh->SetBindposes(std::vector<Matrix4x4f>(kDancerBones, Matrix4x4f::identity()));

        settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Has to be read before Use replaces the entry, or the destructor would have nothing of
        // the earlier state to put back.
        savedSettings = GetManagerFromContext(ManagerContext::kPlayerSettings);
        for (int d = 0; d < kSkinnedDancers; ++d)
        {
            GameObject* dancer = CreateGameObjectWithComponents("Dancer", {"Transform", "SkinnedMeshRenderer"});
            gameObjects.push_back(dancer);
            std::vector<PPtr<Transform>> bones;
            for (int b = 0; b < kDancerBones; ++b)
            {
                GameObject* bone = CreateGameObjectWithComponents("Bone", {"Transform"});
                gameObjects.push_back(bone);
                bone->GetTransformPtr()->SetPosition(Vector3f(unit(random), unit(random), unit(random)));
                bone->GetTransformPtr()->SetLocalEulerAngles(Vector3f(30 * unit(random), 30 * unit(random), 30 * unit(random)));
                bones.push_back(PPtr<Transform>(bone->GetTransformPtr()));
            }
            auto* renderer = static_cast<SkinnedMeshRenderer*>(dancer->GetComponentExactClassID(SkinnedMeshRenderer::kClassID));
            // Four influences per vertex, as many as the skin data above fills in.
            renderer->SetQuality(4);
            renderer->SetBones(bones);
            renderer->SetMesh(mesh);
            renderer->RendererBecameVisible(); // as a camera's culling would
            renderers.push_back(renderer);
        }
    }

    // The dancers leave with the benchmark that made them: left in the scene, every later frame of
    // another benchmark (the player loop's empty frame) would skin them too.
    ~DancerBatch()
    {
        // The earlier manager goes back before settings is destroyed below, so the context does
        // not keep a pointer to a destroyed object.
        SetManagerInContext(ManagerContext::kPlayerSettings, savedSettings);
        if (device != nullptr)
        {
            MakeBenchSurfaceCurrent(*device->surface);
            SetGfxDevice(device->device);
        }
        // The renderers go with their game objects first, while the mesh they were given still
        // exists.
        for (GameObject* gameObject : gameObjects)
            DestroyObjectChecked(gameObject);
        if (mesh != nullptr)
            Object::DestroySingleObject(mesh);
        if (settings != nullptr)
            Object::DestroySingleObject(settings);
    }
    // The destructor destroys what the raw pointers name, so a copy would destroy the same objects
    // twice.
    DancerBatch(const DancerBatch&) = delete;
    DancerBatch& operator=(const DancerBatch&) = delete;

    // On false the benchmark is already marked as skipped, and the caller must return at once: Use
    // dereferences device and settings without checking them.
    bool Ready(benchmark::State& state) const
    {
        if (device != nullptr && mesh != nullptr)
            return true;
        state.SkipWithError(error.empty() ? "the dancers could not be made" : error.c_str());
        return false;
    }
    // Makes the batch's surface and device current, then installs its settings with the chosen
    // skinning path. It belongs before the timed loop, since the skinning calls there take no
    // settings argument.
    void Use(bool gpuSkinning)
    {
        MakeBenchSurfaceCurrent(*device->surface);
        SetGfxDevice(device->device);
        device->device->InvalidateState();
        settings->SetGPUSkinning(gpuSkinning);
        SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    }
};

// Counts skinned vertices, 20 × 10,000 = 200,000 per iteration, so the reported rate is vertices
// per second. The cast keeps the product in 64 bits.
void SetVertexCounters(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSkinnedDancers * kDancerVertices);
}

// Building and destroying the batch falls outside the timed loop. UpdateAllSkinning is handed no
// list of renderers; it works on those in the scene, so dancers must stay alive until the loop
// ends. Wall-clock time is used because the main thread's CPU time would leave out the workers'
// share.
void BM_SkinnedBatch20_Jobs(benchmark::State& state)
{
    DancerBatch dancers;
    if (!dancers.Ready(state))
        return;
    DancerBatch* batch = &dancers;
    batch->Use(false);
    for (auto _ : state)
        SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
    SetVertexCounters(state);
}
BENCHMARK(BM_SkinnedBatch20_Jobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same preparation and work items, each deformed on the main thread as it is committed (a
// skinning pass that expects no jobs runs every item at once).
void BM_SkinnedBatch20_Serial(benchmark::State& state)
{
    DancerBatch dancers;
    if (!dancers.Ready(state))
        return;
    DancerBatch* batch = &dancers;
    batch->Use(false);
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        device.BeginSkinning(0);
        for (SkinnedMeshRenderer* renderer : batch->renderers)
        {
            SkinningWorkItem item;
            // An item is committed only if its preparation succeeded; a renderer that returns
            // false is passed over for this iteration. Both calls get the same flags.
            if (renderer->PrepareSkinning(0, SkinnedMeshRenderer::kSkinAllowGPU, item, nullptr))
                renderer->CommitSkinning(item, false, 0, SkinnedMeshRenderer::kSkinAllowGPU);
        }
        // Closes the pass opened by BeginSkinning in the same iteration, whether or not any item
        // was committed.
        device.EndSkinning();
    }
    SetVertexCounters(state);
}
BENCHMARK(BM_SkinnedBatch20_Serial)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SkinnedBatch20_TransformFeedback(benchmark::State& state)
{
    DancerBatch dancers;
    if (!dancers.Ready(state))
        return;
    DancerBatch* batch = &dancers;
    batch->Use(true);
    // Asked once the setting is on and the context current. The dancers share one mesh and have
    // equal bone counts, so the first renderer answers for the rest.
    if (batch->renderers[0]->GetGPUSkinningInfo() == nullptr)
    {
        state.SkipWithError("the device offers no transform-feedback skinning");
        return;
    }
    for (auto _ : state)
    {
        SkinnedMeshRenderer::UpdateAllSkinning(1, nullptr);
        // GL commands may still be queued when the update returns; without this wait the loop
        // would mostly time their submission.
        glFinish();
    }
    SetVertexCounters(state);
}
BENCHMARK(BM_SkinnedBatch20_TransformFeedback)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- Blend shapes: a face of 5,000 vertices, 40 shapes of 400 to 1,200 vertices each ---------

struct Face
{
    static constexpr int kVertices = 5000;
    static constexpr int kShapes = 40;
    // 3 + 3 + 4 floats, or 40 bytes per vertex.
    static constexpr int kStrideFloats = 10; // position, normal, tangent
    BlendShapeData data;
    std::vector<float> source, out;
    std::vector<float> weights;
    // The peer's flat arrays.
    std::vector<float> deltas;
    std::vector<uint32_t> indices;
    // Shape s owns the records from first[s] up to, but not including, first[s] + count[s]; a
    // record is one entry in indices and six floats in deltas.
    std::vector<int> first, count;
    std::vector<float> peerWeights;

    Face()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        source.resize(kVertices * kStrideFloats);
        for (float& f : source)
            f = unit(random);
        out.resize(source.size());
        for (int s = 0; s < kShapes; ++s)
        {
            MeshBlendShape shape;
            // Taken before this shape's records are appended, so it is the offset of its first
            // one.
            shape.firstVertex = static_cast<uint32_t>(data.vertices.size());
            shape.hasNormals = true;
            const int touched = 400 + static_cast<int>(random() % 800);
            // Each shape moves one unbroken run of 400 to 1,199 vertices. The modulus keeps the
            // run inside the face: with 1,199 touched, start is at most 3,800 and the last index
            // 4,998.
            const int start = static_cast<int>(random() % (kVertices - touched));
            first.push_back(static_cast<int>(data.vertices.size()));
            for (int i = 0; i < touched; ++i)
            {
                BlendShapeVertex delta;
                delta.index = static_cast<uint32_t>(start + i);
                delta.vertex = Vector3f(unit(random), unit(random), unit(random));
                delta.normal = Vector3f(unit(random), unit(random), unit(random));
                data.vertices.push_back(delta);
                indices.push_back(delta.index);
                // The same record again for the peer, position delta before normal delta; this
                // order and the six-float size are the layout its loop reads.
                for (float f : {delta.vertex.x, delta.vertex.y, delta.vertex.z, delta.normal.x, delta.normal.y, delta.normal.z})
                    deltas.push_back(f);
            }
            shape.vertexCount = static_cast<uint32_t>(touched);
            count.push_back(touched);
            // One channel per shape with a single frame, so channel s refers to shape s and to
            // entry s of fullWeights.
            MeshBlendShapeChannel channel;
            channel.frameIndex = s;
            channel.frameCount = 1;
            data.channels.push_back(channel);
            data.shapes.push_back(shape);
            data.fullWeights.push_back(100.0f);
            // Weights run from 5 to 95 against a full weight of 100, so no shape has zero weight.
            // A draw of 0 gives 50 here and a factor of 0.5 for the peer.
            weights.push_back(5.0f + 90.0f * 0.5f * (unit(random) + 1.0f));
            peerWeights.push_back(weights.back() / 100.0f);
        }
    }
};

// Built on the first call and then shared, so both blend shape benchmarks read identical deltas
// and write to the same out buffer.
Face& GetFace()
{
    static Face s_Face;
    return s_Face;
}

void BM_BlendShapes_Face(benchmark::State& state)
{
    Face& face = GetFace();
    SkinningWorkItem item;
    item.vertexCount = Face::kVertices;
    item.sourceVertices = face.source.data();
    // The item takes strides and offsets in bytes: 10 floats are 40 bytes, with the normal after 3
    // floats at 12 and the tangent after 6 at 24.
    item.sourceStride = item.destinationStride = Face::kStrideFloats * 4;
    item.skinNormals = true; // the frames carry normals: positions and normals are blended
    item.normalOffset = 12;
    item.tangentOffset = 24;
    // The span only refers to the weights; the static face outlives the item.
    item.blendShapeWeights = std::span<const float>(face.weights.data(), Face::kShapes);
    item.blendShapes = &face.data;
    for (auto _ : state)
    {
        ApplyBlendShapes(item, face.out.data());
        benchmark::DoNotOptimize(face.out.data());
        benchmark::ClobberMemory();
    }
    // Items are delta records summed over the shapes, not the 5,000 vertices; the peer counts the
    // same way, so the two rates compare directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(face.data.vertices.size()));
}
BENCHMARK(BM_BlendShapes_Face)->Unit(benchmark::kMicrosecond);

void BM_BlendShapes_SparseAxpyPeer(benchmark::State& state)
{
    Face& face = GetFace();
    for (auto _ : state)
    {
        // The stride is passed in floats here, not in bytes as in the work item. The peer starts
        // again from source on each call, so results do not pile up over the iterations.
        BlendShapeSparseAxpyPeer(face.source.data(), face.out.data(), Face::kVertices, Face::kStrideFloats, face.deltas.data(),
                                 face.indices.data(), face.first.data(), face.count.data(), face.peerWeights.data(),
                                 Face::kShapes);
        benchmark::DoNotOptimize(face.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(face.data.vertices.size()));
}
BENCHMARK(BM_BlendShapes_SparseAxpyPeer)->Unit(benchmark::kMicrosecond);
} // namespace
