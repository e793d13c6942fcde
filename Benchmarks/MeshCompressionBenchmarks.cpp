// Decompressing a 60,000-vertex mesh (positions, normals, tangents, one UV channel, interleaved
// in one 48-byte vertex stream as the mesh's vertex data holds them), the engine's compressed
// mesh against the meshoptimizer vertex codec (Debian's libmeshoptimizer-dev, a benchmark peer
// here) in the same run.
//
// Both rows decode into the same interleaved stream and report the bytes of that stream per
// second. The engine's rows run the stored record's check as the read pass does, then decode at
// each compression level (lossy; the record's size is reported beside it); the peer's row
// decodes meshopt_encodeVertexBuffer's output of the same float vertices (lossless, the size of
// its encoding reported likewise). The index buffer is left out of both.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <meshoptimizer.h>

#include "Runtime/Meshes/MeshCompression.h"

namespace
{
constexpr uint32_t kVertexCount = 60000;

struct Vertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    float uv[2];
};
static_assert(sizeof(Vertex) == 48, "one interleaved vertex");

// A wavy grid of 250 x 240 vertices: smooth positions, normals and UVs, as a scanned or sculpted
// surface gives them.
std::vector<Vertex> MakeVertices()
{
    std::vector<Vertex> vertices(kVertexCount);
    const uint32_t side = 250;
    for (uint32_t v = 0; v < kVertexCount; ++v)
    {
        const float x = float(v % side) * 0.1f, z = float(v / side) * 0.1f;
        const float y = 0.5f * std::sin(x) * std::cos(z);
        float n[3] = {-0.5f * std::cos(x) * std::cos(z), 1.0f, 0.5f * std::sin(x) * std::sin(z)};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        Vertex& vertex = vertices[v];
        vertex.position[0] = x;
        vertex.position[1] = y;
        vertex.position[2] = z;
        for (int k = 0; k < 3; ++k)
            vertex.normal[k] = n[k] / length;
        vertex.tangent[0] = 1.0f;
        vertex.tangent[1] = 0.0f;
        vertex.tangent[2] = 0.0f;
        vertex.tangent[3] = (v & 1) ? 1.0f : -1.0f;
        vertex.uv[0] = x / 25.0f;
        vertex.uv[1] = z / 24.0f;
    }
    return vertices;
}

template <class Byte>
StridedChannelOf<Byte> Channel(Byte* base, size_t offset)
{
    StridedChannelOf<Byte> channel;
    channel.data = base + offset;
    channel.stride = sizeof(Vertex);
    return channel;
}

size_t RecordBytes(const CompressedMesh& c)
{
    return c.m_Vertices.m_Data.size() + c.m_UV.m_Data.size() + c.m_Normals.m_Data.size() +
           c.m_NormalSigns.m_Data.size() + c.m_Tangents.m_Data.size() + c.m_TangentSigns.m_Data.size();
}

void BM_MeshDecompression_CompressedMesh(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    const std::vector<Vertex> vertices = MakeVertices();
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices.data());
    MeshCompressionSource source;
    source.vertexCount = kVertexCount;
    source.positions = Channel(base, offsetof(Vertex, position));
    source.normals = Channel(base, offsetof(Vertex, normal));
    source.tangents = Channel(base, offsetof(Vertex, tangent));
    source.uv0 = Channel(base, offsetof(Vertex, uv));
    CompressedMesh compressed;
    CompressMesh(compressed, source, level);

    std::vector<Vertex> decoded(kVertexCount);
    uint8_t* out = reinterpret_cast<uint8_t*>(decoded.data());
    MeshDecompressionTarget target;
    target.positions = Channel(out, offsetof(Vertex, position));
    target.normals = Channel(out, offsetof(Vertex, normal));
    target.tangents = Channel(out, offsetof(Vertex, tangent));
    target.uv0 = Channel(out, offsetof(Vertex, uv));
    for (auto _ : state)
    {
        CompressedMeshShape shape;
        std::string reason;
        if (!CheckCompressedMesh(compressed, shape, reason))
        {
            state.SkipWithError(reason.c_str());
            break;
        }
        DecompressMeshInto(compressed, shape, target);
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexCount * int64_t(sizeof(Vertex)));
    state.counters["encoded_bytes"] = double(RecordBytes(compressed));
    state.SetLabel("engine, level " + std::to_string(level));
}
BENCHMARK(BM_MeshDecompression_CompressedMesh)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_MeshDecompression_MeshoptimizerPeer(benchmark::State& state)
{
    const std::vector<Vertex> vertices = MakeVertices();
    std::vector<unsigned char> encoded(meshopt_encodeVertexBufferBound(kVertexCount, sizeof(Vertex)));
    encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), vertices.data(), kVertexCount, sizeof(Vertex)));
    std::vector<Vertex> decoded(kVertexCount);
    for (auto _ : state)
    {
        if (meshopt_decodeVertexBuffer(decoded.data(), kVertexCount, sizeof(Vertex), encoded.data(), encoded.size()) != 0)
        {
            state.SkipWithError("meshopt_decodeVertexBuffer refused its own encoding");
            break;
        }
        benchmark::DoNotOptimize(decoded.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexCount * int64_t(sizeof(Vertex)));
    state.counters["encoded_bytes"] = double(encoded.size());
    state.SetLabel("meshoptimizer vertex codec (lossless)");
}
BENCHMARK(BM_MeshDecompression_MeshoptimizerPeer)->Unit(benchmark::kMicrosecond);
} // namespace
