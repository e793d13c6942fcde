// Fuzzes the NavMesh asset's load: the read pass over its stored record (a real record holding a
// two-tile set with an off-mesh connection, overlaid with the fuzzed bytes from the first byte's
// offset on, or the fuzzed bytes alone), then the after-load build of the run-time mesh from the
// stored tile set, and carving over whatever loaded: a box cut through the middle of every tile
// (the cut reads the tile's polygons, detail meshes and off-mesh records in place and writes a new
// blob) and the restore of each stored tile. The sanitizers watch every read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Core/NavCarve.h"
#include "Runtime/Navigation/NavTileBuilder.h"

namespace
{
NavTileSource FuzzGridTile(int cx)
{
    NavTileSource s;
    s.x = cx;
    s.boundsMin[0] = cx * 10.0f;
    s.boundsMax[0] = cx * 10.0f + 10.0f;
    s.boundsMax[2] = 10.0f;
    for (int k = 0; k <= 2; ++k)
        for (int i = 0; i <= 2; ++i)
            s.verts.insert(s.verts.end(), {cx * 10.0f + 5.0f * i, 0.0f, 5.0f * k});
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 2; ++i)
        {
            NavTilePoly p;
            p.verts = {uint16_t(k * 3 + i), uint16_t(k * 3 + 3 + i), uint16_t(k * 3 + 4 + i), uint16_t(k * 3 + 1 + i)};
            s.polys.push_back(p);
        }
    return s;
}

const dynamic_array<uint8_t>& RealRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        const dtNavMeshSetup setup{{0, 0, 0}, 10, 10, 2, 256};
        NavTileSource a = FuzzGridTile(0), b = FuzzGridTile(1);
        a.offMesh.push_back({{1, 0, 1}, {8, 0, 8}});
        dtNavMesh* probe = allocNavMesh();
        probe->initFromSetup(setup, 2);
        const std::vector<uint8_t> set = buildTileSetBlob(
            setup, {{probe->encodeHandle(1, 0, 0), buildTileBlob(a)}, {probe->encodeHandle(1, 1, 0), buildTileBlob(b)}});
        freeNavMesh(probe);
        NavMesh* mesh = static_cast<NavMesh*>(Object::Produce(NavMesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        mesh->SetName("Fuzz");
        mesh->SetMeshData(set.data(), set.size());
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*mesh);
        Object::DestroySingleObject(mesh);
        return bytes;
    }();
    return s_Record;
}

void CarveEveryTile(NavMesh& asset)
{
    dtNavMesh* mesh = asset.GetNavMesh();
    if (mesh == nullptr)
        return;
    const std::vector<uint8_t>& set = asset.GetMeshData();
    const std::vector<int> entries = storedTileEntries(*mesh, set.data(), set.size());
    for (int slot = 0; slot < mesh->slotCount(); ++slot)
    {
        dtMeshTile* tile = mesh->slot(slot);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        const dtTileHeader& h = *tile->header;
        const float c[3] = {(h.boundsMin[0] + h.boundsMax[0]) * 0.5f, (h.boundsMin[1] + h.boundsMax[1]) * 0.5f,
                            (h.boundsMin[2] + h.boundsMax[2]) * 0.5f};
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c[0], c[1], c[2], 1};
        const float extents[3] = {1.0f, 1.0f, 1.0f};
        const float bounds[6] = {c[0] - 1, c[1] - 1, c[2] - 1, c[0] + 1, c[1] + 1, c[2] + 1};
        carveTile(*mesh, tile, 1, matrix, extents, bounds);
        if (size_t(slot) < entries.size() && entries[size_t(slot)] >= 0)
            restoreStoredTile(*mesh, set.data(), set.size(), entries[size_t(slot)]);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&NavMesh::RegisterClassID});
    if (size < 1)
        return 0;
    NavMesh* asset = static_cast<NavMesh*>(Object::Produce(NavMesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ReadObjectForFuzzing(*asset, StoredBytesFromFuzzInput(data, size, RealRecord()));
    asset->AwakeAfterLoad(kAwakeMadeFromCode);
    CarveEveryTile(*asset);
    Object::DestroySingleObject(asset);
    return 0;
}
