#pragma once
// The navigation bake: walkable polygons and detail meshes from world triangles (Recast), written
// as our stored tiles. One tile covers the whole input.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Navigation/NavTileBuilder.h"

struct NavBakeInput
{
    std::vector<float> verts; // x, y, z
    std::vector<int> tris;    // three indices a triangle
};

struct NavBakeSettings
{
    float cellSize = 0.1f;
    float cellHeight = 0.05f;
    float agentHeight = 2.0f;
    float agentRadius = 0.3f;
    float agentClimb = 0.4f;
    float maxSlopeDegrees = 45.0f;
    float maxEdgeLength = 12.0f;
    float maxSimplificationError = 1.3f;
    int minRegionCells = 8;
    int mergeRegionCells = 20;
    float detailSampleDistance = 6.0f; // in cells
    float detailSampleMaxError = 1.0f; // in cell heights
};

// The walkable polygons of one bake, in world units, as Recast leaves them (before our format).
struct NavBakedPolys
{
    std::vector<float> verts;
    std::vector<std::vector<uint16_t>> polys;        // vertex indices, in our winding
    std::vector<std::vector<uint16_t>> neighbours;   // per edge: 0 wall, else index + 1
    std::vector<std::vector<float>> detailVerts;     // per polygon: its extra detail vertices
    std::vector<std::vector<uint16_t>> detailTris;   // per polygon: three indices a triangle
    float boundsMin[3];
    float boundsMax[3];
};

struct rcPolyMesh;
struct rcPolyMeshDetail;
// Sees Recast's own polygon and detail meshes of a bake before they are freed (the benchmarks
// build their peer's mesh from them).
using NavRecastMeshesSeen = std::function<void(const rcPolyMesh&, const rcPolyMeshDetail&)>;

// Bakes the triangles; false with the reason in error when Recast fails or finds nothing walkable.
bool BakeNavPolys(const NavBakeInput& input, const NavBakeSettings& settings, NavBakedPolys& out, std::string& error,
                  const NavRecastMeshesSeen& seen = nullptr);
// Our tile (cell 0, 0) from baked polygons.
NavTileSource NavTileFromBake(const NavBakedPolys& baked, const NavBakeSettings& settings);
// The tile set of one baked tile over the bounds of the input: the stored form a mesh loads.
bool BakeNavTileSet(const NavBakeInput& input, const NavBakeSettings& settings, std::vector<uint8_t>& tileSet, std::string& error);

// Adds an axis-aligned box to the bake's input.
void AddNavBakeBox(NavBakeInput& input, const float* centre, const float* halfSize);
