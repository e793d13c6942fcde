// The skinning kernels, vector against plain: 10,000 and 100,000 vertices, 1, 2 and 4 bones per
// vertex, positions only and positions with normals and tangents. 64 bones, influences drawn at
// random (the bone matrices stay in the first-level cache; the vertex streams of 100,000 vertices,
// 1.2 to 4 MB each way, do not). Source and destination are separate buffers, so every iteration
// skins the same input.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/SkinningKernels.h"

namespace
{
constexpr int kBoneCount = 64;

struct SkinningData
{
    std::vector<Matrix4x4f> matrices;
    std::vector<float> source;
    std::vector<unsigned char> influences;
    std::vector<float> destination;
};

// Rigid-looking bone matrices (entries in [-1, 1], translation in [-10, 10]), unit-range vertex
// channels and positive weights that sum to 1, as a character's skin has.
SkinningData MakeSkinningData(size_t vertices, int bones, int channels)
{
    std::mt19937 engine(42);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int32_t> bone(0, kBoneCount - 1);
    SkinningData data;
    data.matrices.resize(kBoneCount);
    for (Matrix4x4f& m : data.matrices)
    {
        for (int i = 0; i < 12; ++i)
            m[i] = unit(engine);
        m[3] = m[7] = m[11] = 0.0f;
        m[12] = 10.0f * unit(engine);
        m[13] = 10.0f * unit(engine);
        m[14] = 10.0f * unit(engine);
        m[15] = 1.0f;
    }
    const size_t floatsPerVertex = kSkinVertexStride[channels] / sizeof(float);
    data.source.resize(vertices * floatsPerVertex);
    for (float& f : data.source)
        f = unit(engine);
    data.destination.resize(data.source.size());

    const size_t influenceSize = bones == 1 ? 4 : bones == 2 ? sizeof(BoneInfluence2) : sizeof(BoneInfluence4);
    data.influences.resize(vertices * influenceSize);
    for (size_t v = 0; v < vertices; ++v)
    {
        unsigned char* record = data.influences.data() + v * influenceSize;
        if (bones == 1)
        {
            const int32_t index = bone(engine);
            std::memcpy(record, &index, 4);
            continue;
        }
        float weights[4];
        int32_t indices[4];
        float total = 0.0f;
        for (int k = 0; k < bones; ++k)
        {
            weights[k] = 0.5f * (unit(engine) + 1.0f) + 0.01f;
            total += weights[k];
            indices[k] = bone(engine);
        }
        for (int k = 0; k < bones; ++k)
            weights[k] /= total;
        std::memcpy(record, weights, 4 * bones);
        std::memcpy(record + 4 * bones, indices, 4 * bones);
    }
    return data;
}

// range(0): vertices, range(1): bones per vertex, range(2): channel set (0 positions, 2 positions,
// normals and tangents).
void BM_SkinVertices(benchmark::State& state, const SkinVerticesFunction (*table)[kVertexChannelSetCount],
                     const char* path)
{
    const size_t vertices = static_cast<size_t>(state.range(0));
    const int bones = static_cast<int>(state.range(1));
    const int channels = static_cast<int>(state.range(2));
    SkinningData data = MakeSkinningData(vertices, bones, channels);
    const SkinVerticesFunction skin = table[SkinBoneVariant(bones)][channels];
    const float* begin = data.source.data();
    const float* end = begin + data.source.size();
    for (auto _ : state)
    {
        skin(data.matrices.data(), begin, end, data.influences.data(), data.destination.data());
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * vertices));
    state.SetLabel(std::string(path) + ", " + std::to_string(bones) + (bones == 1 ? " bone, " : " bones, ") +
                   (channels == 0 ? "positions" : "positions+normals+tangents"));
}
} // namespace

BENCHMARK_CAPTURE(BM_SkinVertices, vector, kSkinVertices_Vector, "vector (SSE2)")
    ->ArgsProduct({{10000, 100000}, {1, 2, 4}, {kVertexPositions, kVertexPositionsNormalsTangents}});
BENCHMARK_CAPTURE(BM_SkinVertices, plain, kSkinVertices_Plain, "plain")
    ->ArgsProduct({{10000, 100000}, {1, 2, 4}, {kVertexPositions, kVertexPositionsNormalsTangents}});
