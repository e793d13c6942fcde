// Vertex welding of a 1,000,000-vertex triangle soup (every triangle with its own three corners, as
// a mesh's collision copy arrives), the engine's weld against a plain weld through
// std::unordered_map, in the same run.
//
// The engine's weld works on 16-bit indices and refuses more than 65,536 vertices, so the million
// vertices are welded as 16 chunks of at most 65,535 vertices each (whole triangles); the peer
// welds the same chunks. Both rows copy each chunk's positions and indices into the work arrays
// before welding, since the weld changes them in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "Benchmarks/GlibcAllocator.h"

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/VertexWelding.h"

namespace
{
constexpr size_t kWeldVertexCount = 1000000;
constexpr size_t kChunkVertexCount = 65535; // 21,845 triangles

struct Chunk
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
};

// A height field of quads, two triangles each, written out as a soup: each interior grid point is
// the corner of six triangles, so welding leaves about one vertex in six.
std::vector<Chunk> MakeChunks()
{
    std::vector<Vector3f> soup;
    soup.reserve(kWeldVertexCount);
    const int side = 410; // 168,100 quads: enough for a million corners
    auto point = [](int x, int z) { return Vector3f(x * 0.5f, static_cast<float>((x * 7 + z * 13) % 5) * 0.1f, z * 0.5f); };
    for (int quad = 0; soup.size() + 6 <= kWeldVertexCount; ++quad)
    {
        const int x = quad % side, z = quad / side;
        const Vector3f a = point(x, z), b = point(x + 1, z), c = point(x, z + 1), d = point(x + 1, z + 1);
        for (const Vector3f& corner : {a, b, c, b, d, c})
            soup.push_back(corner);
    }
    while (soup.size() < kWeldVertexCount)
        soup.push_back(point(0, 0));

    std::vector<Chunk> chunks;
    for (size_t first = 0; first < soup.size(); first += kChunkVertexCount)
    {
        const size_t count = std::min(kChunkVertexCount, soup.size() - first);
        Chunk chunk;
        chunk.positions.assign(soup.begin() + first, soup.begin() + first + count);
        for (size_t i = 0; i + 2 < count; i += 3)
        {
            for (size_t k = 0; k < 3; ++k)
                chunk.indices.push_back(static_cast<uint16_t>(i + k));
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

const std::vector<Chunk>& GetChunks()
{
    static const std::vector<Chunk> s_Chunks = MakeChunks();
    return s_Chunks;
}

struct PositionKey
{
    float x, y, z;
    bool operator==(const PositionKey& other) const { return x == other.x && y == other.y && z == other.z; }
};
struct PositionKeyHash
{
    size_t operator()(const PositionKey& key) const
    {
        const std::hash<float> hash;
        return hash(key.x) ^ (hash(key.y) * 31) ^ (hash(key.z) * 131);
    }
};

// The peer's map takes its nodes from glibc's malloc, as a plain program's would, not from the
// engine's replacement of operator new.
using PeerWeldMap = std::unordered_map<PositionKey, uint16_t, PositionKeyHash, std::equal_to<PositionKey>,
                                       GlibcAllocator<std::pair<const PositionKey, uint16_t>>>;

// The peer: the same contract (first-seen order, in-place compaction, indices rewritten).
bool UnorderedMapWeld(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap,
                      PeerWeldMap& seen)
{
    seen.clear();
    seen.reserve(vertices.size());
    remap.resize_uninitialized(vertices.size());
    uint16_t unique = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const Vector3f p = vertices[i];
        const auto inserted = seen.emplace(PositionKey {p.x, p.y, p.z}, unique);
        if (inserted.second)
            vertices[unique++] = p;
        remap[i] = inserted.first->second;
    }
    if (unique == vertices.size())
        return false;
    vertices.resize_uninitialized(unique);
    for (uint16_t& index : indices)
        index = remap[index];
    return true;
}

void Load(const Chunk& chunk, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices)
{
    vertices.assign(chunk.positions.begin(), chunk.positions.end());
    indices.assign(chunk.indices.begin(), chunk.indices.end());
}

void BM_VertexWelding_WeldVertices(benchmark::State& state)
{
    const std::vector<Chunk>& chunks = GetChunks();
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
    size_t kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        for (const Chunk& chunk : chunks)
        {
            Load(chunk, vertices, indices);
            benchmark::DoNotOptimize(WeldVertices(vertices, indices, remap));
            kept += vertices.size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWeldVertexCount));
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_VertexWelding_WeldVertices)->Unit(benchmark::kMillisecond);

void BM_VertexWelding_UnorderedMapPeer(benchmark::State& state)
{
    const std::vector<Chunk>& chunks = GetChunks();
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
    PeerWeldMap seen;
    size_t kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        for (const Chunk& chunk : chunks)
        {
            Load(chunk, vertices, indices);
            benchmark::DoNotOptimize(UnorderedMapWeld(vertices, indices, remap, seen));
            kept += vertices.size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWeldVertexCount));
    state.counters["kept"] = static_cast<double>(kept);
}
BENCHMARK(BM_VertexWelding_UnorderedMapPeer)->Unit(benchmark::kMillisecond);
} // namespace
