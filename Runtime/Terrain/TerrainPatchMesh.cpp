/*
 * Makes the index strips and vertex data that a terrain patch is drawn with. BuildPatchTriangles
 * writes one edge pattern as a triangle list in three parts, stitched edges, corners and interior,
 * whose ranges must fit together so that no quad is missed or covered twice. GetPatchIndexStrip
 * turns a pattern into a strip the first time it is asked for and keeps it in a shared cache until
 * ClearPatchIndexStrips empties it. FillPatchVertexBuffer does not depend on the mask: the same
 * vertices serve all the patterns, so a changed edge needs new indices only.
 */
#include "Runtime/Terrain/TerrainPatchMesh.h"

#include <array>
#include <memory>

#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Terrain/Heightmap.h"

namespace
{
// i runs along x and j along z, so a step of 17 moves in x and a step of 1 in z. The largest
// index, V(16, 16) = 288, fits the 16-bit strips.
constexpr uint32_t V(int i, int j) { return uint32_t(17 * i + j); }

struct Tri
{
    uint32_t a, b, c;
};

void Add(std::vector<uint32_t>& out, std::initializer_list<Tri> tris)
{
    for (const Tri& t : tris)
    {
        out.push_back(t.a);
        out.push_back(t.b);
        out.push_back(t.c);
    }
}

// A null entry is a pattern not built yet. The array never moves, so a strip's address holds until
// its entry is reset.
std::array<std::unique_ptr<std::vector<uint16_t>>, 16>& Cache()
{
    static std::array<std::unique_ptr<std::vector<uint16_t>>, 16> cache;
    return cache;
}
} // namespace

void BuildPatchTriangles(int mask, std::vector<uint32_t>& out)
{
    out.clear();
    mask &= 15;
    // True means stitched, the reverse of the mask bit.
    const bool minusX = (mask & 1) == 0, plusX = (mask & 2) == 0, plusZ = (mask & 4) == 0, minusZ = (mask & 8) == 0;
    // Stitched edges: the even edge vertices 2..14 only.
    for (int a = 2; a <= 12; a += 2)
        if (minusX)
            Add(out, {{V(1, a), V(0, a), V(1, a + 1)}, {V(0, a), V(0, a + 2), V(1, a + 1)}, {V(0, a + 2), V(1, a + 2), V(1, a + 1)}});
    // Each step covers two quads with three triangles instead of four; the middle one spans V(16,
    // a) to V(16, a + 2) and so passes over the odd vertex. Six steps save 6 triangles and the two
    // corners save one each, which makes the 8 per edge.
    for (int a = 2; a <= 12; a += 2)
        if (plusX)
            Add(out, {{V(15, a), V(15, a + 1), V(16, a)}, {V(16, a), V(15, a + 1), V(16, a + 2)}, {V(16, a + 2), V(15, a + 1), V(15, a + 2)}});
    for (int a = 2; a <= 12; a += 2)
        if (plusZ)
            Add(out, {{V(a, 16), V(a + 1, 15), V(a, 15)}, {V(a + 1, 15), V(a, 16), V(a + 2, 16)}, {V(a + 2, 16), V(a + 2, 15), V(a + 1, 15)}});
    for (int a = 2; a <= 12; a += 2)
        if (minusZ)
            Add(out, {{V(a, 0), V(a, 1), V(a + 1, 1)}, {V(a + 1, 1), V(a + 2, 0), V(a, 0)}, {V(a + 2, 0), V(a + 1, 1), V(a + 2, 1)}});

    // Corners where at least one of the two edges is stitched.
    // A: -X (first) and +Z (second).
    if (minusX && plusZ)
        Add(out, {{V(0, 14), V(1, 15), V(1, 14)}, {V(1, 15), V(2, 16), V(2, 15)}, {V(0, 16), V(1, 15), V(0, 14)}, {V(2, 16), V(1, 15), V(0, 16)}});
    else if (plusZ)
        Add(out, {{V(0, 16), V(1, 15), V(0, 15)}, {V(1, 15), V(2, 16), V(2, 15)}, {V(2, 16), V(1, 15), V(0, 16)}});
    else if (minusX)
        Add(out, {{V(1, 15), V(1, 14), V(0, 14)}, {V(0, 16), V(1, 15), V(0, 14)}, {V(1, 15), V(0, 16), V(1, 16)}});
    // B: +X and +Z.
    if (plusX && plusZ)
        Add(out, {{V(15, 15), V(16, 14), V(15, 14)}, {V(14, 16), V(15, 15), V(14, 15)}, {V(15, 15), V(16, 16), V(16, 14)}, {V(15, 15), V(14, 16), V(16, 16)}});
    else if (plusZ)
        Add(out, {{V(15, 15), V(16, 16), V(16, 15)}, {V(14, 16), V(15, 15), V(14, 15)}, {V(15, 15), V(14, 16), V(16, 16)}});
    else if (plusX)
        Add(out, {{V(15, 14), V(15, 15), V(16, 14)}, {V(15, 15), V(16, 16), V(16, 14)}, {V(16, 16), V(15, 15), V(15, 16)}});
    // C: -X and -Z.
    if (minusX && minusZ)
        Add(out, {{V(1, 1), V(0, 2), V(1, 2)}, {V(2, 0), V(1, 1), V(2, 1)}, {V(1, 1), V(0, 0), V(0, 2)}, {V(1, 1), V(2, 0), V(0, 0)}});
    else if (minusZ)
        Add(out, {{V(1, 1), V(0, 0), V(0, 1)}, {V(2, 0), V(1, 1), V(2, 1)}, {V(1, 1), V(2, 0), V(0, 0)}});
    else if (minusX)
        Add(out, {{V(1, 2), V(1, 1), V(0, 2)}, {V(1, 1), V(0, 0), V(0, 2)}, {V(0, 0), V(1, 1), V(1, 0)}});
    // D: +X and -Z.
    if (plusX && minusZ)
        Add(out, {{V(16, 2), V(15, 1), V(15, 2)}, {V(15, 1), V(14, 0), V(14, 1)}, {V(16, 0), V(15, 1), V(16, 2)}, {V(14, 0), V(15, 1), V(16, 0)}});
    else if (minusZ)
        Add(out, {{V(16, 0), V(15, 1), V(16, 1)}, {V(15, 1), V(14, 0), V(14, 1)}, {V(14, 0), V(15, 1), V(16, 0)}});
    else if (plusX)
        Add(out, {{V(15, 1), V(15, 2), V(16, 2)}, {V(16, 0), V(15, 1), V(16, 2)}, {V(15, 1), V(16, 0), V(15, 0)}});

    // Interior quads.
    const int i0 = minusX ? 1 : 0, i1 = plusX ? 15 : 16, j0 = minusZ ? 1 : 0, j1 = plusZ ? 15 : 16;
    // The ranges leave out the one-quad border along each stitched edge, which the triangles above
    // cover. Mask 0 gives 14 x 14 quads, 392 triangles, plus 4 x 18 for the edges and 4 x 4 for
    // the corners: 480, or 512 less 4 x 8.
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i)
        {
            const uint32_t d = V(i, j);
            Add(out, {{d, d + 1, d + 18}, {d, d + 18, d + 17}});
        }
}

const std::vector<uint16_t>& GetPatchIndexStrip(int mask)
{
    // The second modulo brings negative masks into range: -1 % 16 is -1, and adding 16 gives 15.
    mask = ((mask % 16) + 16) % 16;
    std::unique_ptr<std::vector<uint16_t>>& entry = Cache()[size_t(mask)];
    if (entry == nullptr)
    {
        std::vector<uint32_t> triangles, strip;
        BuildPatchTriangles(mask, triangles);
        Stripify(triangles.data(), triangles.size(), strip);
        entry = std::make_unique<std::vector<uint16_t>>(strip.begin(), strip.end());
    }
    return *entry;
}

// References returned earlier by GetPatchIndexStrip dangle after this; a later call builds its
// strip again.
void ClearPatchIndexStrips()
{
    for (auto& entry : Cache())
        entry.reset();
}

void FillPatchVertexBuffer(const Heightmap& heightmap, int x, int z, int level, const Heightmap* const neighbours[4], VBO& vbo)
{
    constexpr int kCount = Heightmap::kPatchVertices * Heightmap::kPatchVertices;
    std::vector<TerrainPatchVertex> vertices(kCount);
    constexpr int stride = int(sizeof(TerrainPatchVertex));
    // All three attributes step by the whole 32-byte vertex, so they land interleaved in one
    // array.
    heightmap.FillPatchVertices(x, z, level, vertices[0].position, stride, vertices[0].normal, stride, vertices[0].uv, stride,
                                neighbours);
    VertexBufferData data;
    auto channel = [&](int index, int offset, int dimension) {
        data.channels[index].stream = 0;
        data.channels[index].offset = uint8_t(offset);
        data.channels[index].format = kChannelFormatFloat;
        data.channels[index].dimension = uint8_t(dimension);
    };
    channel(kVertexChannelPosition, 0, 3);
    channel(kVertexChannelNormal, 12, 3);
    channel(kVertexChannelTexCoord0, 24, 2);
    channel(kVertexChannelTexCoord1, 24, 2);
    data.currentChannels = kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTexCoord0 | kVertexMaskTexCoord1;
    data.streams[0].channelMask = data.currentChannels;
    data.streams[0].offset = 0;
    data.streams[0].stride = uint8_t(stride);
    // Points into the local vector, so it is good only during the UpdateVertexData call.
    data.data = reinterpret_cast<uint8_t*>(vertices.data());
    data.vertexCount = kCount;
    data.dataSize = vertices.size() * sizeof(TerrainPatchVertex);
    vbo.UpdateVertexData(data);
}
