/*
 * Turns loose world triangles into the bytes of a stored navigation tile set holding a single
 * tile. BakeNavPolys runs Recast's stages in their fixed order, each reading what the one before
 * it built, and converts the result to our winding and neighbour numbering. NavTileFromBake
 * regroups that by polygon and adds the agent's sizes, and BakeNavTileSet chains the two and packs
 * the blob. A stage that fails ends the bake with false and a reason in error, and the caller's
 * output is only written once the bake has succeeded.
 */
#include "Tools/NavBake/NavMeshBake.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Runtime/Navigation/Core/NavMesh.h"

namespace
{
// Owns Recast's intermediate results, so that each early return of the bake frees what was made so
// far; the pointers of stages not reached stay null, which Recast's free functions accept. Do not
// copy it: both copies would free the same pointers.
struct RecastParts
{
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* polys = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    ~RecastParts()
    {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polys);
        rcFreePolyMeshDetail(detail);
    }
};
} // namespace

void AddNavBakeBox(NavBakeInput& input, const float* c, const float* h)
{
    // Taken before the corners are appended, so the box's indices follow whatever the input
    // already holds. Bits 0, 1 and 2 of i pick the positive x, y and z side: corner 5 is (+x, -y,
    // +z).
    const int base = int(input.verts.size() / 3);
    for (int i = 0; i < 8; ++i)
    {
        input.verts.push_back(c[0] + ((i & 1) ? h[0] : -h[0]));
        input.verts.push_back(c[1] + ((i & 2) ? h[1] : -h[1]));
        input.verts.push_back(c[2] + ((i & 4) ? h[2] : -h[2]));
    }
    // Faces wound so that their normals point out of the box (the top one faces up).
    const int faces[6][4] = {{2, 6, 7, 3}, {0, 1, 5, 4}, {0, 4, 6, 2}, {1, 3, 7, 5}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    for (const auto& f : faces)
    {
        // Each face is split along its first diagonal, which keeps the winding in both halves. The
        // winding matters because Recast judges the slope by the normal's y: a top face wound the
        // other way would not count as walkable.
        input.tris.insert(input.tris.end(), {base + f[0], base + f[1], base + f[2]});
        input.tris.insert(input.tris.end(), {base + f[0], base + f[2], base + f[3]});
    }
}

bool BakeNavPolys(const NavBakeInput& input, const NavBakeSettings& s, NavBakedPolys& out, std::string& error,
                  const NavRecastMeshesSeen& seen)
{
    const int vertCount = int(input.verts.size() / 3);
    const int triCount = int(input.tris.size() / 3);
    if (vertCount == 0 || triCount == 0)
    {
        error = "no triangles to bake";
        return false;
    }
    rcContext context(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlopeDegrees;
    // Recast wants these in whole cells. Height and radius round up and climb rounds down, so that
    // the rounding never lets the agent through too tight a gap or up too high a step. The default
    // settings give 2.0 / 0.05 = 40 cells of height, 0.4 / 0.05 = 8 of climb and 0.3 / 0.1 = 3 of
    // radius.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    // The settings give the side of a square and Recast takes its area: 8 becomes 64 cells and 20
    // becomes 400.
    cfg.minRegionArea = s.minRegionCells * s.minRegionCells;
    cfg.mergeRegionArea = s.mergeRegionCells * s.mergeRegionCells;
    cfg.maxVertsPerPoly = kMaxPolyVerts;
    cfg.detailSampleDist = s.detailSampleDistance * cfg.cs;
    cfg.detailSampleMaxError = s.detailSampleMaxError * cfg.ch;
    rcCalcBounds(input.verts.data(), vertCount, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // A flat vertical wall has no extent along x or z and ends here with a zero grid side. The
    // upper limit allows 8192 cells a side, which is 819.2 units at the default cell size.
    if (cfg.width < 1 || cfg.height < 1 || cfg.width > 8192 || cfg.height > 8192)
    {
        error = "the triangles cover no walkable grid (or one too large for one tile)";
        return false;
    }

    RecastParts parts;
    // Zero is Recast's unwalkable area. The marking below only sets the triangles that are flat
    // enough, so the others must start at zero; they are still rasterised and stand as obstacles.
    std::vector<unsigned char> areas(size_t(triCount), 0);
    parts.solid = rcAllocHeightfield();
    if (!parts.solid || !rcCreateHeightfield(&context, *parts.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    {
        error = "the height field could not be made";
        return false;
    }
    rcMarkWalkableTriangles(&context, cfg.walkableSlopeAngle, input.verts.data(), vertCount, input.tris.data(), triCount, areas.data());
    if (!rcRasterizeTriangles(&context, input.verts.data(), vertCount, input.tris.data(), areas.data(), triCount, *parts.solid,
                              cfg.walkableClimb))
    {
        error = "the triangles could not be rasterised";
        return false;
    }
    // This filter can turn spans walkable (low kerbs within the climb), so it runs before the two
    // that take away ledges and spans with too little headroom.
    rcFilterLowHangingWalkableObstacles(&context, cfg.walkableClimb, *parts.solid);
    rcFilterLedgeSpans(&context, cfg.walkableHeight, cfg.walkableClimb, *parts.solid);
    rcFilterWalkableLowHeightSpans(&context, cfg.walkableHeight, *parts.solid);
    parts.compact = rcAllocCompactHeightfield();
    // The order inside the condition counts: the area is eroded by the agent's radius before
    // distances are measured, and the regions grow from that distance field. The border size is 0
    // because a lone tile has no neighbours to overlap.
    if (!parts.compact || !rcBuildCompactHeightfield(&context, cfg.walkableHeight, cfg.walkableClimb, *parts.solid, *parts.compact) ||
        !rcErodeWalkableArea(&context, cfg.walkableRadius, *parts.compact) || !rcBuildDistanceField(&context, *parts.compact) ||
        !rcBuildRegions(&context, *parts.compact, 0, cfg.minRegionArea, cfg.mergeRegionArea))
    {
        error = "the walkable regions could not be found";
        return false;
    }
    parts.contours = rcAllocContourSet();
    parts.polys = rcAllocPolyMesh();
    parts.detail = rcAllocPolyMeshDetail();
    // The detail mesh samples its heights from the compact field, so that field has to live until
    // this step is done.
    if (!parts.contours || !parts.polys || !parts.detail ||
        !rcBuildContours(&context, *parts.compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *parts.contours) ||
        !rcBuildPolyMesh(&context, *parts.contours, cfg.maxVertsPerPoly, *parts.polys) ||
        !rcBuildPolyMeshDetail(&context, *parts.polys, *parts.compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *parts.detail))
    {
        error = "the polygons could not be built";
        return false;
    }
    const rcPolyMesh& pm = *parts.polys;
    const rcPolyMeshDetail& dm = *parts.detail;
    // Recast reports success for an empty mesh too, so this case needs its own check.
    if (pm.npolys == 0)
    {
        error = "nothing is walkable";
        return false;
    }
    // Recast's polygons hold 16-bit vertex indices with 0xFFFF as the empty mark. With 0xFFFF
    // vertices the highest index is 0xFFFE, which still leaves the mark free.
    if (pm.nverts > 0xFFFF)
    {
        error = "too many vertices for one tile";
        return false;
    }
    // Called only for a mesh that passed the checks above. The references end with this function,
    // when parts is destroyed.
    if (seen)
        seen(pm, dm);
    out = NavBakedPolys{};
    for (int k = 0; k < 3; ++k)
    {
        out.boundsMin[k] = cfg.bmin[k];
        out.boundsMax[k] = cfg.bmax[k];
    }
    for (int i = 0; i < pm.nverts; ++i)
    {
        const unsigned short* v = &pm.verts[i * 3];
        // Recast's vertices are whole cell steps from the mesh's minimum corner: step 35 at a cell
        // size of 0.1 lies 3.5 units from it.
        out.verts.push_back(pm.bmin[0] + v[0] * pm.cs);
        out.verts.push_back(pm.bmin[1] + v[1] * pm.ch);
        out.verts.push_back(pm.bmin[2] + v[2] * pm.cs);
    }
    const int nvp = pm.nvp;
    for (int p = 0; p < pm.npolys; ++p)
    {
        // Each polygon takes 2 * nvp entries: first its vertex indices, padded with the null
        // index, then one neighbour entry for each edge.
        const unsigned short* poly = &pm.polys[p * nvp * 2];
        int n = 0;
        while (n < nvp && poly[n] != RC_MESH_NULL_IDX)
            ++n;
        std::vector<uint16_t> verts(poly, poly + n);
        std::vector<uint16_t> neighbours(size_t(n), 0);
        for (int j = 0; j < n; ++j)
        {
            const unsigned short nei = poly[nvp + j];
            // Entries with the top bit set name a tile border and not a polygon, so they become
            // walls as well. The shift by one frees 0 for the wall: polygon 0 is stored as 1.
            neighbours[j] = (nei == RC_MESH_NULL_IDX || (nei & 0x8000)) ? 0 : uint16_t(nei + 1);
        }
        // Our polygons run so that the inside lies where (p - a) x (b - a) >= 0 in xz: a negative
        // shoelace sum. The other winding is reversed, edges and detail indices with it.
        float area = 0.0f;
        for (int j = 0; j < n; ++j)
        {
            const float* a = &out.verts[verts[j] * 3];
            const float* b = &out.verts[verts[(j + 1) % n] * 3];
            // Twice the signed area in xz, of which only the sign is used. The square (0,0),
            // (1,0), (1,1), (0,1) sums to 2 and is therefore reversed.
            area += a[0] * b[2] - b[0] * a[2];
        }
        const bool flip = area > 0.0f;
        if (flip)
        {
            std::vector<uint16_t> v2(static_cast<size_t>(n)), n2(static_cast<size_t>(n));
            for (int k = 0; k < n; ++k)
            {
                v2[k] = verts[n - 1 - k];
                // Edge k now runs from old vertex n-1-k to old vertex n-2-k, which was old edge
                // n-2-k. With n = 4, new edge 0 is old edge 2, and new edge 3 wraps round to old
                // edge 3.
                n2[k] = neighbours[(n - 2 - k + n) % n];
            }
            verts.swap(v2);
            neighbours.swap(n2);
        }
        const unsigned int* mesh = &dm.meshes[p * 4];
        const unsigned int vertBase = mesh[0], vertCountInMesh = mesh[1], triBase = mesh[2], trisInMesh = mesh[3];
        std::vector<float> detailVerts;
        // Recast's detail vertices begin with the polygon's own n corners, so only those after
        // them are stored.
        for (unsigned int k = unsigned(n); k < vertCountInMesh; ++k)
            detailVerts.insert(detailVerts.end(), &dm.verts[(vertBase + k) * 3], &dm.verts[(vertBase + k) * 3] + 3);
        std::vector<uint16_t> detailTris;
        for (unsigned int t = 0; t < trisInMesh; ++t)
        {
            const unsigned char* tri = &dm.tris[(triBase + t) * 4];
            for (int k = 0; k < 3; ++k)
            {
                uint16_t index = tri[k];
                // Indices below n mean polygon corners and must follow the reversal: with n = 4,
                // corner 0 is now corner 3. The extra vertices keep their numbers. The fourth byte
                // of each triangle, its edge flags, is not carried over.
                if (flip && index < n)
                    index = uint16_t(n - 1 - index);
                detailTris.push_back(index);
            }
        }
        out.polys.push_back(std::move(verts));
        out.neighbours.push_back(std::move(neighbours));
        out.detailVerts.push_back(std::move(detailVerts));
        out.detailTris.push_back(std::move(detailTris));
    }
    return true;
}

// Pass the settings the polygons were baked with: the agent's sizes and the cell size are written
// into the tile from here, not from the bake. The per-polygon arrays must be of equal length, as
// one index walks them all.
NavTileSource NavTileFromBake(const NavBakedPolys& baked, const NavBakeSettings& s)
{
    NavTileSource tile;
    for (int k = 0; k < 3; ++k)
    {
        tile.boundsMin[k] = baked.boundsMin[k];
        tile.boundsMax[k] = baked.boundsMax[k];
    }
    tile.verts = baked.verts;
    tile.agentHeight = s.agentHeight;
    tile.agentRadius = s.agentRadius;
    tile.agentClimb = s.agentClimb;
    tile.quantCell = s.cellSize;
    for (size_t i = 0; i < baked.polys.size(); ++i)
    {
        NavTilePoly p;
        p.verts = baked.polys[i];
        p.neighbours = baked.neighbours[i];
        p.detailVerts = baked.detailVerts[i];
        p.detailTris = baked.detailTris[i];
        tile.polys.push_back(std::move(p));
    }
    return tile;
}

bool BakeNavTileSet(const NavBakeInput& input, const NavBakeSettings& settings, std::vector<uint8_t>& tileSet, std::string& error)
{
    NavBakedPolys baked;
    if (!BakeNavPolys(input, settings, baked, error))
        return false;
    const NavTileSource tile = NavTileFromBake(baked, settings);
    const float width = baked.boundsMax[0] - baked.boundsMin[0];
    const float depth = baked.boundsMax[2] - baked.boundsMin[2];
    // The grid's origin and tile size are the bake's own bounds, so the tile at cell 0, 0 covers
    // all of the input. The polygon limit leaves 64 spare above the baked count.
    dtNavMeshSetup setup{{baked.boundsMin[0], baked.boundsMin[1], baked.boundsMin[2]}, width, depth, 1,
                         int32_t(tile.polys.size() + 64)};
    // One tile: no tile bits; handle = salt 1 above the polygon bits.
    const int polyBits = navLog2NextPow2(uint32_t(setup.polyLimit));
    if (polyBits > 22)
    {
        error = "too many polygons for one tile";
        return false;
    }
    // For example 10 polygons give a limit of 74, which rounds up to 128 and takes 7 bits, so the
    // tile's handle is 128.
    tileSet = buildTileSetBlob(setup, {{dtPolyHandle(1u << polyBits), buildTileBlob(tile)}});
    return true;
}
