// Skinning 10,000 and 100,000 vertices with 4 bones per vertex (positions, normals and tangents,
// 64 bones), three ways in the same run: the device's CPU skinning pass (the mesh handed over as
// one item, which the pass cuts into slices for 1, 2, 4 and 8 threads), transform-feedback skinning on the ES 3.0
// device (Mesa llvmpipe, headless: the "GPU" is the same processor's threads; each iteration
// uploads the poses, runs the feedback and waits with glFinish), and a single-thread Eigen blend
// of the same vertices as the peer (the blended 3x4 matrix applied to position, normal, tangent).
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Benchmarks/BenchGLContext.h"
#include "Benchmarks/FrameBenchDevice.h"
#include "Platform/Display/DisplaySurface.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/SkinningKernels.h"
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES30.h"
#include "Runtime/GraphicsDevice/GLES/GpuSkinningGLES30.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/GraphicsDevice/VBO.h"

namespace
{
constexpr int kBones = 64;
constexpr int kFloatsPerVertex = 10;
constexpr int kStride = kFloatsPerVertex * 4;

struct SkinData
{
    std::vector<Matrix4x4f> bones;
    std::vector<float> source;
    std::vector<BoneInfluence4> influences;
    std::vector<float> destination;
};

SkinData MakeData(int vertices)
{
    std::mt19937 engine(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int32_t> bone(0, kBones - 1);
    SkinData data;
    data.bones.resize(kBones);
    for (Matrix4x4f& m : data.bones)
    {
        m = Matrix4x4f::identity();
        for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            m[i] = unit(engine);
        for (int i : {12, 13, 14})
            m[i] = 10.0f * unit(engine);
    }
    data.source.resize(static_cast<size_t>(vertices) * kFloatsPerVertex);
    for (float& f : data.source)
        f = unit(engine);
    data.influences.resize(static_cast<size_t>(vertices));
    for (BoneInfluence4& influence : data.influences)
    {
        float total = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            total += influence.weight[k] = 0.5f * (unit(engine) + 1.0f) + 0.01f;
            influence.boneIndex[k] = bone(engine);
        }
        for (float& w : influence.weight)
            w /= total;
    }
    data.destination.resize(data.source.size());
    return data;
}

SkinData& DataFor(int vertices)
{
    static SkinData s_Small = MakeData(10000);
    static SkinData s_Large = MakeData(100000);
    return vertices == 10000 ? s_Small : s_Large;
}

void SetCounters(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The whole mesh as one item, as a renderer hands it over: the pass cuts it into slices for the
// threads. The threads are a scheduler of the benchmark's own (threads - 1 workers and the
// calling thread), made before the timing and joined after it.
void BM_Skinning4_CpuJobs(benchmark::State& state)
{
    SkinData& data = DataFor(static_cast<int>(state.range(0)));
    const int vertices = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    JobScheduler scheduler(threads - 1);
    CpuSkinningPass pass;
    pass.SetScheduler(&scheduler);
    for (auto _ : state)
    {
        pass.Begin(1);
        SkinningWorkItem item;
        item.bonesPerVertex = 4;
        item.influences = data.influences.data();
        item.boneMatrices = data.bones;
        item.sourceVertices = data.source.data();
        item.destinationVertices = data.destination.data();
        item.vertexCount = vertices;
        item.sourceStride = item.destinationStride = kStride;
        item.skinNormals = item.skinTangents = true;
        pass.SkinMesh(item, nullptr);
        pass.End();
        benchmark::DoNotOptimize(data.destination.data());
    }
    state.counters["threads"] = threads;
    SetCounters(state);
}
BENCHMARK(BM_Skinning4_CpuJobs)
    ->ArgNames({"vertices", "threads"})
    ->ArgsProduct({{10000, 100000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_Skinning4_TransformFeedback(benchmark::State& state)
{
    // The one ES 3.0 device of the program's GL rows: the device keeps its transform-feedback
    // programs in one process-wide cache, and a second device in a context of its own would find
    // there the names of the other context (a link without a fragment shader).
    std::string error;
    const FrameBenchDevice* bench = GetFrameBenchDevice(error);
    if (bench == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    MakeBenchSurfaceCurrent(*bench->surface);
    SetGfxDevice(bench->device);
    GfxDeviceGLES30& device = *bench->device;
    SkinData& data = DataFor(static_cast<int>(state.range(0)));
    const int vertices = static_cast<int>(state.range(0));

    VBO* destination = device.CreateVBO();
    destination->SetVertexStreamMode(0, kStreamModeDynamic);
    destination->MarkForGpuSkinning();
    VertexBufferData layout;
    BuildVertexLayout(layout, kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTangent, static_cast<uint32_t>(vertices));
    layout.data = reinterpret_cast<uint8_t*>(data.destination.data());
    destination->UpdateVertexData(layout);
    GPUSkinningInfo* info = device.CreateGPUSkinningInfo();
    if (info == nullptr)
    {
        device.DeleteVBO(destination);
        state.SkipWithError("the device offers no transform-feedback skinning");
        return;
    }
    info->SetVertexCount(vertices);
    info->SetChannelMask(GPUSkinningInfo::kChannelPosition | GPUSkinningInfo::kChannelNormal | GPUSkinningInfo::kChannelTangent);
    info->SetSourceStride(kStride);
    info->SetDestination(destination);
    info->SetBonesPerVertex(4);
    device.UpdateSkinSourceData(info, data.source.data(), data.influences.data(), true);
    for (auto _ : state)
    {
        device.BeginFrame();
        device.UpdateSkinBonePoses(info, kBones, data.bones[0].GetPtr());
        device.SkinOnGPU(info, true);
        glFinish();
        device.EndFrame();
    }
    device.DeleteGPUSkinningInfo(info);
    device.DeleteVBO(destination);
    SetCounters(state);
}
BENCHMARK(BM_Skinning4_TransformFeedback)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Skinning4_EigenPeer(benchmark::State& state)
{
    using Matrix34 = Eigen::Matrix<float, 3, 4>;
    SkinData& data = DataFor(static_cast<int>(state.range(0)));
    const int vertices = static_cast<int>(state.range(0));
    std::vector<Matrix34> bones(kBones);
    for (int b = 0; b < kBones; ++b)
        bones[b] = Eigen::Map<const Eigen::Matrix4f>(data.bones[b].GetPtr()).topRows<3>();
    for (auto _ : state)
    {
        for (int v = 0; v < vertices; ++v)
        {
            const BoneInfluence4& influence = data.influences[v];
            const Matrix34 m = bones[influence.boneIndex[0]] * influence.weight[0] + bones[influence.boneIndex[1]] * influence.weight[1] +
                               bones[influence.boneIndex[2]] * influence.weight[2] + bones[influence.boneIndex[3]] * influence.weight[3];
            const float* in = data.source.data() + static_cast<size_t>(v) * kFloatsPerVertex;
            float* out = data.destination.data() + static_cast<size_t>(v) * kFloatsPerVertex;
            Eigen::Map<Eigen::Vector3f> position(out), normal(out + 3), tangent(out + 6);
            position = m.leftCols<3>() * Eigen::Map<const Eigen::Vector3f>(in) + m.col(3);
            normal = m.leftCols<3>() * Eigen::Map<const Eigen::Vector3f>(in + 3);
            tangent = m.leftCols<3>() * Eigen::Map<const Eigen::Vector3f>(in + 6);
            out[9] = in[9];
        }
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_Skinning4_EigenPeer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The core's four-bone kernel on one thread, the same vertices as the Eigen peer.
void BM_Skinning4_Kernel(benchmark::State& state)
{
    SkinData& data = DataFor(static_cast<int>(state.range(0)));
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(data.source.data());
    const uint8_t* end = begin + data.source.size() * sizeof(float);
    for (auto _ : state)
    {
        kSkinVertices[SkinBoneVariant(4)][kVertexPositionsNormalsTangents](data.bones.data(), begin, end,
                                                                             data.influences.data(), data.destination.data());
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}
BENCHMARK(BM_Skinning4_Kernel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
} // namespace
