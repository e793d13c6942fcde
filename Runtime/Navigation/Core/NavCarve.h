#pragma once
// Carving: cuts obstacle boxes out of one tile of a dtNavMesh and swaps the result back into the
// same slot under the same handle, so polygon handles of the other tiles and the tile's salt stay
// as they were. Each box becomes a convex hull of planes grown by the agent body of the tile's
// header (radius r, height h), every ground polygon a hull touches is replaced by its remainder
// (clipped, split into triangles, merged back into convex polygons of at most 6 vertices), the
// adjacency is rebuilt and a stored tile blob is written with the tile's off-mesh connections.
// Geometry is relative to the tile centre and quantised to a 0.01 grid so that shared vertices weld.
//
// The swap never loses a tile: a blob that cannot be made, or a carved polygon count the handle's
// polygon bits cannot address, keeps the tile as it is; a failed insertion puts the old blob back.

#include <vector>

#include "Runtime/Navigation/Core/NavMesh.h"

inline namespace orvelnav
{

struct dtCarvePlane
{
    float n[3];
    float d; // inside when n . p + d <= 0
};

struct dtCarveVec
{
    float x, y, z;
};

// Coordinates become floor(v * 100 + 0.5) * 0.01.
dtCarveVec carveQuantize(const dtCarveVec& v);
// The fan area test of the mesh winding with the size-relative threshold.
bool carveIsValidPolygon(const dtCarveVec* verts, int count);

// The planes of one obstacle box (column-major 4x4 matrix, local half-extents, world bounds as
// min xyz, max xyz) relative to the centre c, grown by the agent radius and height; empty when
// an axis is degenerate.
std::vector<dtCarvePlane> buildCarveHull(const float* matrix, const float* halfExtents, const float* bounds, const float* c,
                                         float radius, float height);

std::vector<dtCarveVec> clipPolygonByPlane(const std::vector<dtCarveVec>& poly, const dtCarvePlane& plane);
std::vector<dtCarveVec> clipPolygonByHull(const std::vector<dtCarveVec>& poly, const std::vector<dtCarvePlane>& hull);
// Triangles covering p minus the convex i (every vertex taken from i quantised).
std::vector<std::vector<dtCarveVec>> subtractConvex(const std::vector<dtCarveVec>& p, const std::vector<dtCarveVec>& i);
bool mergeConvexPair(const std::vector<dtCarveVec>& a, const std::vector<dtCarveVec>& b, std::vector<dtCarveVec>& merged);
void mergeConvexPieces(std::vector<std::vector<dtCarveVec>>& pieces);

struct dtCarvePoly
{
    uint16_t neighbours[kMaxPolyVerts];
    uint16_t verts[kMaxPolyVerts];
    int vertCount;
    int carved;
};

class dtCarveMesh
{
public:
    bool initFromTile(const dtMeshTile& tile, const float* c);
    bool cutByHulls(const std::vector<std::vector<dtCarvePlane>>& hulls);
    void removeInvalid();
    void buildAdjacency();
    // A new blob (navAlloc) in the stored tile format, null (size 0) when memory runs out.
    uint8_t* buildTileData(const dtMeshTile& tile, const float* c, int32_t* outSize) const;

    std::vector<dtCarveVec> verts;
    std::vector<dtCarvePoly> polys;
    std::vector<int> source;

private:
    void addPiece(const std::vector<dtCarveVec>& piece, int src);
    std::vector<dtCarveVec> positionsOf(const dtCarvePoly& poly) const;
    bool polyIsValid(const dtCarvePoly& poly) const;
};

enum dtCarveResult
{
    kCarveUnchanged = 0, // nothing to cut, or no hull touched a ground polygon
    kCarveSwapped = 1,   // the carved tile is in the slot under the same handle
    kCarveRefused = 2,   // the carved tile could not be made or inserted; the tile is as it was
};

// Cuts count boxes (matrices 16 floats each, half-extents 3, world bounds 6) out of the tile.
dtCarveResult carveTile(dtNavMesh& mesh, dtMeshTile* tile, int count, const float* matrices, const float* halfExtents,
                        const float* bounds);

// Puts the stored tile of entry n of the tile set back under the entry's own handle (slot and
// salt), erasing whatever the slot holds; the carving restores tiles through it.
dtNavStatus restoreStoredTile(dtNavMesh& mesh, const uint8_t* blob, size_t size, int entry);
// For every slot the index of the tile-set entry whose handle names it (-1 where none).
std::vector<int> storedTileEntries(const dtNavMesh& mesh, const uint8_t* blob, size_t size);
// The header of entry n's stored tile (null when the entry is unusable).
const dtTileHeader* storedTileHeader(const uint8_t* blob, size_t size, int entry, dtTileHeader* out);
} // namespace orvelnav
