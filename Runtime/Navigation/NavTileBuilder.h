#pragma once
// Writes stored tile blobs and tile set blobs from polygons given in code (the data builder's bake,
// the tests' fixtures). Neighbours are found from shared vertex pairs and from edges that lie on
// the tile's bounds; detail triangles default to each polygon's vertex fan; the bounding-volume
// tree is built over the ground polygons.

#include <cstdint>
#include <vector>

#include "Runtime/Navigation/Core/NavTypes.h"

struct NavTilePoly
{
    std::vector<uint16_t> verts; // indices into NavTileSource::verts, in the mesh's winding
    uint8_t area = 0;
    uint32_t flags = 0; // 0: 1 << area
    // Per edge when given: 0 wall, else neighbour index + 1 (border edges are still found from
    // the bounds); none: found from shared vertex pairs.
    std::vector<uint16_t> neighbours;
    // Detail triangles (indices below verts.size() name polygon vertices, others detailVerts);
    // none: the vertex fan.
    std::vector<float> detailVerts;
    std::vector<uint16_t> detailTris; // three a triangle
};

struct NavOffMeshSource
{
    float start[3];
    float end[3];
    float radius = 0.5f;
    bool bidirectional = true;
    uint8_t area = 0;
    uint32_t userValue = 0;
};

struct NavTileSource
{
    int x = 0, y = 0, layer = 0;
    uint32_t userValue = 0;
    float boundsMin[3] = {0, 0, 0}; // the tile's cell: border edges lie on its x and z limits
    float boundsMax[3] = {0, 0, 0};
    std::vector<float> verts;
    std::vector<NavTilePoly> polys;
    std::vector<NavOffMeshSource> offMesh;
    float agentHeight = 2.0f;
    float agentRadius = 0.5f;
    float agentClimb = 0.5f;
    uint32_t flags = 0;
    bool boundsTree = true;
    float quantCell = 0.05f; // world size of one quantisation step of the tree
};

std::vector<uint8_t> buildTileBlob(const NavTileSource& source);

struct NavTileSetEntry
{
    dtPolyHandle handle;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> buildTileSetBlob(const dtNavMeshSetup& setup, const std::vector<NavTileSetEntry>& tiles);
