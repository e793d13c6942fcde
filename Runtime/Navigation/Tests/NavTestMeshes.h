#pragma once
// Small navigation meshes for the tests, written through the stored tile format.

#include <functional>
#include <vector>

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileBuilder.h"

namespace navtest
{
// A tile of nx by nz square polygons over the cell (x, y) of a mesh with the given tile size,
// at height y0; skip(i, k) leaves a hole, area(i, k) gives an area.
inline NavTileSource gridTile(int cx, int cy, float tileSize, int nx, int nz, float y0 = 0.0f,
                              std::function<bool(int, int)> skip = nullptr, std::function<uint8_t(int, int)> area = nullptr)
{
    NavTileSource s;
    s.x = cx;
    s.y = cy;
    const float x0 = cx * tileSize, z0 = cy * tileSize;
    s.boundsMin[0] = x0;
    s.boundsMin[1] = y0;
    s.boundsMin[2] = z0;
    s.boundsMax[0] = x0 + tileSize;
    s.boundsMax[1] = y0;
    s.boundsMax[2] = z0 + tileSize;
    for (int k = 0; k <= nz; ++k)
        for (int i = 0; i <= nx; ++i)
        {
            s.verts.push_back(x0 + tileSize * i / nx);
            s.verts.push_back(y0);
            s.verts.push_back(z0 + tileSize * k / nz);
        }
    auto v = [nx](int i, int k) { return uint16_t(k * (nx + 1) + i); };
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
        {
            if (skip && skip(i, k))
                continue;
            NavTilePoly p;
            p.verts = {v(i, k), v(i, k + 1), v(i + 1, k + 1), v(i + 1, k)};
            p.area = area ? area(i, k) : 0;
            s.polys.push_back(p);
        }
    return s;
}

// Three polygons in an L on a 10 by 10 cell: A x 0-2 z 0-8, B x 0-2 z 8-10, C x 2-10 z 8-10.
inline NavTileSource lCorridorTile()
{
    NavTileSource s;
    s.boundsMax[0] = 10;
    s.boundsMax[2] = 10;
    const float v[][2] = {{0, 0}, {0, 8}, {2, 8}, {2, 0}, {0, 10}, {2, 10}, {10, 10}, {10, 8}};
    for (auto& p : v)
    {
        s.verts.push_back(p[0]);
        s.verts.push_back(0.0f);
        s.verts.push_back(p[1]);
    }
    s.polys.resize(3);
    s.polys[0].verts = {0, 1, 2, 3};
    s.polys[1].verts = {1, 4, 5, 2};
    s.polys[2].verts = {2, 5, 6, 7};
    return s;
}

inline dtNavMeshSetup setupFor(float tileSize, int tileLimit = 64, int polyLimit = 1024)
{
    dtNavMeshSetup setup{{0, 0, 0}, tileSize, tileSize, tileLimit, polyLimit};
    return setup;
}

// A mesh owning copies of the given tiles, inserted in order; null when any insertion failed.
struct OwnedMesh
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    OwnedMesh() = default;
    OwnedMesh(const OwnedMesh&) = delete;
    OwnedMesh& operator=(const OwnedMesh&) = delete;
    ~OwnedMesh()
    {
        freeNavMeshQuery(query);
        freeNavMesh(mesh);
    }
};

inline dtNavStatus insertCopy(dtNavMesh* mesh, const std::vector<uint8_t>& blob, dtPolyHandle* out = nullptr)
{
    uint8_t* copy = static_cast<uint8_t*>(navAlloc(blob.size()));
    std::copy(blob.begin(), blob.end(), copy);
    const dtNavStatus status = mesh->insertTile(copy, int32_t(blob.size()), kTileOwnsData, 0, out);
    if (navFailed(status))
        navFree(copy);
    return status;
}

inline bool makeMesh(OwnedMesh& owned, const std::vector<NavTileSource>& tiles, float tileSize, int nodes = 256)
{
    owned.mesh = allocNavMesh();
    if (navFailed(owned.mesh->initFromSetup(setupFor(tileSize), 16)))
        return false;
    for (const NavTileSource& t : tiles)
        if (navFailed(insertCopy(owned.mesh, buildTileBlob(t))))
            return false;
    owned.query = allocNavMeshQuery(owned.mesh, nodes);
    return owned.query != nullptr;
}

inline dtPolyHandle polyAt(const OwnedMesh& m, float x, float y, float z, const dtQueryFilter& filter = dtQueryFilter())
{
    const float c[3] = {x, y, z}, ext[3] = {0.1f, 1.0f, 0.1f};
    dtPolyHandle h = 0;
    m.query->findNearestPoly(c, ext, filter, &h, nullptr);
    return h;
}
} // namespace navtest
