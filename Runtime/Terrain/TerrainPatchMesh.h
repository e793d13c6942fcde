#pragma once
// The index patterns of a terrain patch (17 x 17 vertices, vertex (i, j) at 17 * i + j) and its
// vertex buffer filling. A patch uses one of 16 patterns chosen by its edge mask: bit 0 the -X
// edge, 1 +X, 2 +Z, 3 -Z; a set bit is an edge at full resolution, a clear one is stitched to a
// neighbour drawn one level coarser (only the even edge vertices are used there, so no cracks
// open). Every pattern covers the patch's 16 x 16 quads exactly once; 512 triangles for mask 15,
// 8 fewer per stitched edge. Patterns are built on first use and shared.
//
// Main thread only.

#include <cstdint>
#include <vector>

class Heightmap;
class VBO;

// The pattern's triangle list (three indices a triangle), every triangle counter-clockwise seen
// from +Y on a flat patch.
void BuildPatchTriangles(int mask, std::vector<uint32_t>& out);

// The pattern as one triangle strip (mask taken modulo 16); the strip lives until shutdown.
const std::vector<uint16_t>& GetPatchIndexStrip(int mask);
// Frees the cached strips (shutdown).
void ClearPatchIndexStrips();

// Interleaved vertex of a patch: position, normal, uv (the lightmap uv shares the uv).
struct TerrainPatchVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// Fills the patch's 289 vertices into the buffer (channels position, normal, uv0 and uv1 on the
// same data); neighbours as for Heightmap::FillPatchVertices.
void FillPatchVertexBuffer(const Heightmap& heightmap, int x, int z, int level, const Heightmap* const neighbours[4], VBO& vbo);
