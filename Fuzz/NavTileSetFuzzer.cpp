// Fuzzes the navigation mesh's tile-set and tile-blob reader, which reads stored blobs in place.
// The input is taken two ways: as a whole tile set, and as edits (offset, byte) laid over a sound
// tile set of two linked tiles with an off-mesh connection, so that the damage reaches the
// polygons, links, detail, tree and off-mesh sections. A mesh that loads is then queried
// (nearest polygons, a path, its straight path, a ray, a surface walk, walls); the sanitizers
// watch every read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/NavTileBuilder.h"

namespace
{
NavTileSource grid(int cx, int nx)
{
    NavTileSource s;
    s.x = cx;
    s.boundsMin[0] = cx * 10.0f;
    s.boundsMax[0] = cx * 10.0f + 10.0f;
    s.boundsMax[2] = 10.0f;
    for (int k = 0; k <= 2; ++k)
        for (int i = 0; i <= nx; ++i)
        {
            s.verts.push_back(cx * 10.0f + 10.0f * i / nx);
            s.verts.push_back(0.0f);
            s.verts.push_back(5.0f * k);
        }
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < nx; ++i)
        {
            NavTilePoly p;
            p.verts = {uint16_t(k * (nx + 1) + i), uint16_t((k + 1) * (nx + 1) + i), uint16_t((k + 1) * (nx + 1) + i + 1),
                       uint16_t(k * (nx + 1) + i + 1)};
            s.polys.push_back(p);
        }
    return s;
}

const std::vector<uint8_t>& soundTileSet()
{
    static const std::vector<uint8_t> set = [] {
        NavTileSource a = grid(0, 3);
        a.offMesh.push_back({{2, 0, 2}, {15, 0, 8}, 0.5f, true});
        const NavTileSource b = grid(1, 2);
        dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 4, 64};
        // Slot 0 salt 1 and slot 1 salt 1 with 2 tile bits and 6 polygon bits.
        return buildTileSetBlob(setup, {{(1u << 8) | (0u << 6), buildTileBlob(a)}, {(1u << 8) | (1u << 6), buildTileBlob(b)}});
    }();
    return set;
}

void exercise(const uint8_t* blob, size_t size)
{
    dtNavStatus status = 0;
    dtNavMesh* mesh = createNavMeshFromTileSet(blob, size, &status);
    FuzzCheck((mesh != nullptr) == navSucceeded(status));
    if (!mesh)
        return;
    dtNavMeshQuery* query = allocNavMeshQuery(mesh, 128);
    FuzzCheck(query != nullptr);
    dtQueryFilter filter;
    const float a[3] = {1, 0, 1}, b[3] = {18, 0, 9}, ext[3] = {3, 3, 3};
    dtPolyHandle start = 0, end = 0;
    float pa[3], pb[3];
    query->findNearestPoly(a, ext, filter, &start, pa);
    query->findNearestPoly(b, ext, filter, &end, pb);
    dtPolyHandle path[32];
    int count = 0;
    if (start && end && navSucceeded(query->findPath(start, end, pa, pb, filter, path, &count, 32)) && count > 0)
    {
        float points[3 * 16];
        uint8_t flags[16];
        dtPolyHandle handles[16];
        int n = 0;
        query->straightenPath(pa, pb, path, count, points, flags, handles, &n, 16);
        FuzzCheck(n <= 16);
    }
    if (start)
    {
        float t, hit[3], normal[3], result[3];
        dtPolyHandle visited[16];
        int n = 0;
        query->castRay(start, pa, pb, filter, &t, hit, normal, visited, &n, 16);
        query->walkSurface(start, pa, pb, filter, result, visited, &n, 16);
        float segments[6 * 16];
        query->polyWallSegments(start, filter, segments, visited, &n, 16);
        query->gatherLocalPolys(start, pa, 5.0f, filter, visited, nullptr, &n, 16);
        const dtPolyHandle link = mesh->addRuntimeLink(pa, pb, 0, true, 0);
        mesh->removeRuntimeLink(link);
    }
    // Erasing every tile must leave nothing behind.
    for (int i = 0; i < mesh->slotCount(); ++i)
        if (mesh->slot(i)->header)
            FuzzCheck(navSucceeded(mesh->eraseTile(mesh->tileHandle(mesh->slot(i)), nullptr, nullptr)));
    FuzzCheck(mesh->tileCount() == 0);
    freeNavMeshQuery(query);
    freeNavMesh(mesh);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As a whole tile set, copied to a buffer of exactly its size.
    std::vector<uint8_t> whole(data, data + size);
    exercise(whole.data(), whole.size());

    // As edits of three bytes each (offset high, offset low, value) over the sound set.
    std::vector<uint8_t> edited = soundTileSet();
    for (size_t i = 0; i + 2 < size; i += 3)
    {
        const size_t offset = ((size_t(data[i]) << 8) | data[i + 1]) % edited.size();
        edited[offset] = data[i + 2];
    }
    if (size % 3 == 1)
        edited.resize(edited.size() - data[size - 1] % 64); // and sometimes cut short
    exercise(edited.data(), edited.size());
    return 0;
}
