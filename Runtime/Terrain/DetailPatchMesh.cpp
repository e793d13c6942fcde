// The detail patch mesh generator: one combined mesh of every instance of one render mode in one
// patch. Counts come from the stored cell counts times the density with an 8 x 8 ordered dither;
// positions, rotations, sizes and colours from a generator reseeded per cell and from gradient
// noise, so the same patch, mode and density always give the same mesh. At most 50,000 vertices.
#include <algorithm>
#include <cmath>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Noise/PerlinNoise.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
// Triangles use 16-bit indices, so this must not exceed 65,536. For the four-vertex grass quad it
// allows 12,500 instances in a mesh.
constexpr int kDetailVertexBudget = 50000;
constexpr uint32_t kDetailSeedMultiplier = 1013;
constexpr int kPatchMeshHideFlags = 13;

constexpr float kDetailDitherTable[64] = {
    1,  49, 13, 61, 4,  52, 16, 64, 33, 17, 45, 29, 36, 20, 48, 32, 9,  57, 5,  53, 12, 60,
    8,  56, 41, 25, 37, 21, 44, 28, 40, 24, 3,  51, 15, 63, 2,  50, 14, 62, 35, 19, 47, 31,
    34, 18, 46, 30, 11, 59, 7,  55, 10, 58, 6,  54, 43, 27, 39, 23, 42, 26, 38, 22,
};

// Gives a cell a threshold from about 0.008 to 0.992, added before truncation so that fractions
// round up in a matching share of cells. With 3 stored and density 0.5 the sum starts at 1.5: in
// an 8 x 8 tile, 32 cells reach 2 and the other 32 stay at 1. At density 1 the stored count comes
// out unchanged.
float DetailDither(int col, int row) { return (kDetailDitherTable[(col % 8) * 8 + (row % 8)] - 0.5f) / 64.0f; }

// Clamps first, because converting an out-of-range float to a byte is undefined. The result is
// truncated: 0.5 gives 127.
uint8_t DetailColorByte(float c) { return uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f); }
} // namespace

// Sizes the arrays that GenerateMesh fills, so both must skip the same layers, walk the cells
// alike and use the same dither.
void DetailDatabase::CountPatchGeometry(const DetailPatch& patch, int renderMode, float density, int& vertexCount,
                                        int& indexCount) const
{
    vertexCount = indexCount = 0;
    const int ps = patchSamples;
    const size_t cells = size_t(ps) * size_t(ps);
    // Counts that do not match the layers leave both outputs at zero. BuildPatchMesh then stops
    // before GenerateMesh, which indexes the counts without checking their size.
    if (ps <= 0 || ps > 256 || patch.numberOfObjects.size() != patch.layerIndices.size() * cells)
        return;
    for (size_t i = 0; i < patch.layerIndices.size(); ++i)
    {
        const size_t proto = patch.layerIndices[i];
        if (proto >= prototypes.size() || proto >= prototypeMeshes.size() || prototypes[proto].renderMode != renderMode)
            continue;
        const PrototypeMesh& mesh = prototypeMeshes[proto];
        const int n = int(mesh.vertices.size());
        if (n == 0)
            continue;
        int total = 0;
        for (int row = 0; row < ps; ++row)
            for (int col = 0; col < ps; ++col)
            {
                // Counts are stored layer by layer, then row by row. At 16 samples, layer 1, row
                // 2, column 3 is 256 + 32 + 3 = 291.
                const int c = patch.numberOfObjects[i * cells + size_t(row) * size_t(ps) + size_t(col)];
                if (c != 0)
                    total += int(float(c) * density + DetailDither(col, row));
            }
        // Only whole instances fit: with 49,990 vertices taken and a four-vertex mesh, 10 / 4
        // leaves room for 2. Earlier layers use up the budget first.
        const int d = std::min(total, (kDetailVertexBudget - vertexCount) / n);
        vertexCount += d * n;
        indexCount += d * int(mesh.triangles.size());
    }
}

Mesh* DetailDatabase::BuildPatchMesh(int x, int z, const Vector3f& terrainSize, int renderMode, float density)
{
    if (IsPatchEmpty(x, z))
        return nullptr;
    const DetailPatch& patch = patches[size_t(x) + size_t(z) * size_t(patchCount)];
    int vertexCount = 0, indexCount = 0;
    CountPatchGeometry(patch, renderMode, density, vertexCount, indexCount);
    // Null means this mode has nothing to draw here, and it is returned before a Mesh object is
    // created.
    if (vertexCount == 0 || indexCount == 0)
        return nullptr;
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemTerrain, kCreationModeMainThread));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeAfterLoad(AwakeFromLoadMode(4));
    mesh->SetHideFlags(kPatchMeshHideFlags);
    mesh->SetName("Detail Patch");
    GenerateMesh(*mesh, x, z, terrainSize, renderMode, density, vertexCount, indexCount);
    return mesh;
}

void DetailDatabase::GenerateMesh(Mesh& mesh, int x, int z, const Vector3f& terrainSize, int renderMode, float density,
                                  int vertexCount, int indexCount)
{
    const DetailPatch& patch = patches[size_t(x) + size_t(z) * size_t(patchCount)];
    const Heightmap* heightmap = owner != nullptr ? &owner->GetHeightmap() : nullptr;
    const int ps = patchSamples, pc = patchCount;
    const size_t cells = size_t(ps) * size_t(ps);
    std::vector<Vector3f> positions(static_cast<size_t>(vertexCount)), normals(static_cast<size_t>(vertexCount));
    std::vector<ColorRGBA32> colors(static_cast<size_t>(vertexCount));
    std::vector<Vector2f> uv0(static_cast<size_t>(vertexCount)), uv1(static_cast<size_t>(vertexCount));
    std::vector<MeshTangent> tangents(renderMode == kDetailBillboardGrass ? size_t(vertexCount) : 0);
    std::vector<uint16_t> indices(static_cast<size_t>(indexCount));
    int vBase = 0, iBase = 0;
    float maxHalfWidth = 0, maxHeight = 0;
    const float cellsAcross = float(pc) * float(ps);
    for (size_t i = 0; i < patch.layerIndices.size(); ++i)
    {
        const size_t proto = patch.layerIndices[i];
        if (proto >= prototypes.size() || proto >= prototypeMeshes.size() || prototypes[proto].renderMode != renderMode)
            continue;
        const DetailPrototype& p = prototypes[proto];
        const PrototypeMesh& src = prototypeMeshes[proto];
        const int nV = int(src.vertices.size()), nI = int(src.triangles.size());
        if (nV == 0)
            continue;
        for (int row = 0; row < ps; ++row)
            for (int col = 0; col < ps; ++col)
            {
                const int c = patch.numberOfObjects[i * cells + size_t(row) * size_t(ps) + size_t(col)];
                if (c == 0)
                    continue;
                // Room is measured from the vertices written so far. When the mesh no longer fits,
                // cap is 0 and the dither alone, being below 1, truncates to no instances.
                const int cap = (kDetailVertexBudget - vBase) / nV;
                const int k = int(float(std::min(c, cap)) * density + DetailDither(col, row));
                // Reseeding per cell keeps its instances independent of how many were drawn in
                // earlier cells. A lower density then drops the last instances of a cell and
                // leaves the others where they were. The unsigned arithmetic may wrap, which is
                // harmless for a seed.
                random.Seed((uint32_t(x) * uint32_t(pc) + uint32_t(z)) * kDetailSeedMultiplier +
                            uint32_t(i * cells + size_t(row) * size_t(ps) + size_t(col)));
                for (int instance = 0; instance < k; ++instance)
                {
                    // Guards the ends of the arrays, which were sized by CountPatchGeometry. The
                    // break leaves only this cell's loop; later cells repeat the test.
                    if (vBase + nV > vertexCount || iBase + nI > indexCount)
                        break;
                    // The order of draws is part of the result: x offset, z offset, then a
                    // rotation in the mesh modes. An extra draw would move every later instance of
                    // the cell.
                    const float r1 = random.NextFloat(), r2 = random.NextFloat();
                    // Position as a fraction of the terrain. With 8 patches of 16 samples, patch
                    // 1, column 4 and r1 = 0.5 give 20.5 / 128 = 0.16.
                    const float u = (float(x * ps + col) + r1) / cellsAcross;
                    const float v = (float(z * ps + row) + r2) / cellsAcross;
                    const float h = heightmap != nullptr ? heightmap->InterpolateHeight(u, v) : 0.0f;
                    const Vector3f position(terrainSize.x * u, h, terrainSize.z * v);
                    // Shifts the noise so that -0.69 gives 0 and 0.793 gives 1. The same t blends
                    // dry to healthy colour and minimum to maximum size, so healthier plants are
                    // also nearer their maximum size.
                    const float t = (PerlinNoise2D(position.x * p.noiseSpread, position.z * p.noiseSpread) + 0.69f) / 1.483f;
                    const ColorRGBA32 tint(DetailColorByte(p.healthyColor.r * t + p.dryColor.r * (1 - t)),
                                           DetailColorByte(p.healthyColor.g * t + p.dryColor.g * (1 - t)),
                                           DetailColorByte(p.healthyColor.b * t + p.dryColor.b * (1 - t)),
                                           DetailColorByte(p.healthyColor.a * t + p.dryColor.a * (1 - t)));
                    const Vector3f terrainNormal =
                        heightmap != nullptr ? heightmap->InterpolateNormal(u, v) : Vector3f(0, 1, 0);
                    for (int j = 0; j < nV; ++j)
                    {
                        const ColorRGBA32 a = src.colors[size_t(j)];
                        // Multiplies bytes without a division; the + 1 lets a full tint of 255
                        // keep the colour intact. A grey of 160 under a tint of 128 gives 160 *
                        // 129 >> 8 = 80.
                        colors[size_t(vBase + j)] =
                            ColorRGBA32(uint8_t((a.r * (tint.r + 1)) >> 8), uint8_t((a.g * (tint.g + 1)) >> 8),
                                        uint8_t((a.b * (tint.b + 1)) >> 8), uint8_t((a.a * (tint.a + 1)) >> 8));
                        uv1[size_t(vBase + j)] = Vector2f(u, v);
                        uv0[size_t(vBase + j)] = src.uvs[size_t(j)];
                    }
                    if (renderMode == kDetailBillboardGrass)
                    {
                        // All vertices of a billboard sit at its root, and the corner offsets
                        // travel in the tangents. Widths 1 to 2 at t = 0.5 give a half width of
                        // 0.75, so a quad 1.5 wide.
                        const float halfWidth = p.minWidth / 2 + (p.maxWidth - p.minWidth) / 2 * t;
                        const float height = p.minHeight + (p.maxHeight - p.minHeight) * t;
                        const float corners[4][2] = {{-halfWidth, 0}, {-halfWidth, height}, {halfWidth, height}, {halfWidth, 0}};
                        for (int j = 0; j < nV; ++j)
                        {
                            positions[size_t(vBase + j)] = position;
                            normals[size_t(vBase + j)] = terrainNormal;
                            const float* corner = corners[j % 4];
                            tangents[size_t(vBase + j)] = MeshTangent{corner[0], corner[1], 0, 0};
                        }
                        maxHalfWidth = std::max(maxHalfWidth, halfWidth);
                        maxHeight = std::max(maxHeight, height);
                    }
                    else
                    {
                        const float r3 = random.NextFloat();
                        const float angle = r3 * 3.14159265358979f;
                        // A quaternion holds half the turn, so an angle of 0 to pi covers a full
                        // circle about the y axis: r3 = 0.25 turns the instance by 90 degrees.
                        const Quaternionf rotation(0, std::sin(angle), 0, std::cos(angle));
                        const float width = p.minWidth * (1 - t) + p.maxWidth * t;
                        const float height = p.minHeight * (1 - t) + p.maxHeight * t;
                        Matrix4x4f m;
                        m.SetTRS(position, rotation, Vector3f(width, height, width));
                        for (int j = 0; j < nV; ++j)
                        {
                            positions[size_t(vBase + j)] = m.MultiplyPoint3(src.vertices[size_t(j)]);
                            // Waving grass takes the terrain's normal; the other mesh mode turns
                            // the prototype's own normals with the instance.
                            normals[size_t(vBase + j)] = renderMode == kDetailWavingGrass
                                                             ? terrainNormal
                                                             : RotateVectorByQuat(rotation, src.normals[size_t(j)]);
                        }
                    }
                    // Prototype indices start at 0, so vBase moves them to this instance's
                    // vertices. It must not advance until they are written.
                    for (int j = 0; j < nI; ++j)
                        indices[size_t(iBase + j)] = uint16_t(src.triangles[size_t(j)] + vBase);
                    vBase += nV;
                    iBase += nI;
                }
            }
    }
    // Fewer instances may be placed than were counted, for example when cap cuts a cell short, so
    // the unused tail is trimmed before upload.
    positions.resize(size_t(vBase));
    normals.resize(size_t(vBase));
    colors.resize(size_t(vBase));
    uv0.resize(size_t(vBase));
    uv1.resize(size_t(vBase));
    if (!tangents.empty())
        tangents.resize(size_t(vBase));
    indices.resize(size_t(iBase));
    mesh.Clear(true);
    mesh.SetVertices(positions);
    mesh.SetNormals(normals);
    mesh.SetColors32(colors);
    mesh.SetUV(uv0);
    mesh.SetUV2(uv1);
    if (!tangents.empty())
        mesh.SetTangents(tangents);
    mesh.SetTriangles(indices);
    mesh.RecalculateBounds();
    if (renderMode == kDetailBillboardGrass)
    {
        // The quads open up in the shader: the bounds grow by the widest and tallest instance.
        AABB bounds = mesh.GetLocalAABB();
        // Raising centre and extent by half the height leaves the bottom of the box where it was
        // and lifts the top by the full height. Sideways it grows by the larger of half width and
        // height, as the box was computed from the roots alone.
        const float w = std::max(maxHalfWidth, maxHeight);
        bounds.m_Extent.x += w;
        bounds.m_Extent.z += w;
        bounds.m_Extent.y += maxHeight / 2;
        bounds.m_Center.y += maxHeight / 2;
        mesh.SetBounds(bounds);
    }
}
