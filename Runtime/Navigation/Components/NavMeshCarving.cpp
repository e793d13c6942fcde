/*
 * Cuts moving obstacles out of the navigation mesh by rebuilding the tiles they touch. Each
 * obstacle has one record and keeps that record's index, which changes when another record is
 * removed. An update collects new shapes from obstacles that ask for it, queues the boxes they
 * left in m_Dirty, then restores affected tiles from the stored tile set and carves all
 * overlapping obstacles again. Starting from the stored tile keeps earlier cuts from piling up.
 */
#include "Runtime/Navigation/Components/NavMeshCarving.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Navigation/Core/NavCarve.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Components/NavMeshObstacle.h"

namespace
{
// Strict overlap on all three axes: boxes that only touch do not overlap.
bool CarveBoxesOverlap(const float* a, const float* b)
{
    for (int k = 0; k < 3; ++k)
    {
        const float ca = (a[k] + a[k + 3]) * 0.5f, cb = (b[k] + b[k + 3]) * 0.5f;
        const float ha = (a[k + 3] - a[k]) * 0.5f, hb = (b[k + 3] - b[k]) * 0.5f;
        // Ranges 0 to 2 and 2 to 5 have centres 2.5 apart and half sizes adding to 2.5, so they do
        // not overlap. The negated test also makes a NaN bound count as no overlap.
        if (!(std::fabs(ca - cb) < ha + hb))
            return false;
    }
    return true;
}
} // namespace

void NavMeshCarving::AddObstacle(NavMeshObstacle& obstacle, int& outIndex)
{
    NavCarveRecord record;
    std::fill(record.matrix.m_Data, record.matrix.m_Data + 16, 0.0f);
    record.owner = &obstacle;
    outIndex = int(m_Records.size());
    m_Records.push_back(record);
}

void NavMeshCarving::RemoveObstacle(int& index)
{
    if (index < 0 || size_t(index) >= m_Records.size())
    {
        index = -1;
        return;
    }
    // The box is copied before the record is overwritten; the next update uses it to restore the
    // tiles the obstacle had cut.
    m_Dirty.emplace_back(m_Records[size_t(index)].bounds, m_Records[size_t(index)].bounds + 6);
    // The last record fills the gap, so its owner must learn its new index. Removing index 0 of
    // three moves record 2 to slot 0. When the last record itself is removed, nothing has moved
    // and the size check skips the notice.
    m_Records[size_t(index)] = m_Records.back();
    m_Records.pop_back();
    if (size_t(index) < m_Records.size() && m_Records[size_t(index)].owner != nullptr)
        m_Records[size_t(index)].owner->CarveIndex() = index;
    index = -1;
}

void NavMeshCarving::ComputeBounds(NavCarveRecord& record)
{
    const float* m = record.matrix.m_Data;
    const Vector3f& e = record.extents;
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of the corner number pick the sign on x, y and z: corner 5 is (+x, -y,
        // +z). Taking the extremes of all eight transformed corners keeps the box axis-aligned
        // under rotation.
        const float p[3] = {(corner & 1) ? e.x : -e.x, (corner & 2) ? e.y : -e.y, (corner & 4) ? e.z : -e.z};
        for (int k = 0; k < 3; ++k)
        {
            const float w = m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k];
            lo[k] = std::min(lo[k], w);
            hi[k] = std::max(hi[k], w);
        }
    }
    for (int k = 0; k < 3; ++k)
    {
        record.bounds[k] = lo[k];
        record.bounds[k + 3] = hi[k];
    }
}

bool NavMeshCarving::Update()
{
    NavMeshSettings* settings = GetNavMeshSettings();
    NavMesh* asset = settings != nullptr ? settings->GetNavMesh() : nullptr;
    // Returning before UpdateMesh leaves recarve requests and queued boxes pending until a mesh is
    // there.
    if (asset == nullptr || asset->GetNavMesh() == nullptr)
        return false;
    return UpdateMesh(*asset->GetNavMesh(), asset->GetMeshData().data(), asset->GetMeshData().size());
}

bool NavMeshCarving::UpdateMesh(dtNavMesh& mesh, const uint8_t* tileSet, size_t size)
{
    bool changed = false;
    for (NavCarveRecord& record : m_Records)
    {
        if (record.owner == nullptr || !record.owner->NeedsRecarve())
            continue;
        // The old box must be queued before ComputeBounds replaces it, or tiles the obstacle has
        // left would keep their hole.
        m_Dirty.emplace_back(record.bounds, record.bounds + 6);
        record.owner->TakeCarveShape(record.matrix, record.extents);
        ComputeBounds(record);
        changed = true;
    }
    // Removals change no record but do leave boxes in m_Dirty, so both conditions are needed.
    if (!changed && m_Dirty.empty())
        return false;
    return RebuildTiles(mesh, tileSet, size) > 0;
}

int NavMeshCarving::RebuildTiles(dtNavMesh& mesh, const uint8_t* tileSet, size_t size)
{
    // The slot-to-entry map is reused until the mesh or the data pointer changes.
    if (m_MappedMesh != &mesh || m_MappedSet != tileSet)
    {
        m_SlotEntries = storedTileEntries(mesh, tileSet, size);
        m_MappedMesh = &mesh;
        m_MappedSet = tileSet;
    }
    std::vector<int> overlapping;
    std::vector<float> matrices, extents, bounds;
    int rebuilt = 0;
    for (size_t slot = 0; slot < m_SlotEntries.size(); ++slot)
    {
        const int entry = m_SlotEntries[slot];
        if (entry < 0)
            continue;
        dtTileHeader stored;
        const dtMeshTile* tile = mesh.slot(int(slot));
        // A slot without a live tile still has a header in the stored data, so its bounds can be
        // tested and the tile restored.
        const dtTileHeader* h = tile != nullptr && tile->header != nullptr ? tile->header : storedTileHeader(tileSet, size, entry, &stored);
        if (h == nullptr)
            continue;
        const float r = h->agentRadius;
        // Widened by the agent radius sideways and upwards but not downwards: with radius 0.5, x
        // from 0 to 10 becomes -0.5 to 10.5, while the bottom stays put.
        const float box[6] = {h->boundsMin[0] - r, h->boundsMin[1], h->boundsMin[2] - r, h->boundsMax[0] + r, h->boundsMax[1] + r,
                              h->boundsMax[2] + r};
        overlapping.clear();
        for (size_t i = 0; i < m_Records.size(); ++i)
            if (CarveBoxesOverlap(m_Records[i].bounds, box))
                overlapping.push_back(int(i));
        bool dirty = false;
        // Vacated boxes matter only where no obstacle remains, since an overlap already forces the
        // rebuild, whether or not that obstacle moved.
        if (overlapping.empty())
            for (const std::vector<float>& d : m_Dirty)
                if (CarveBoxesOverlap(d.data(), box))
                {
                    dirty = true;
                    break;
                }
        if (overlapping.empty() && !dirty)
            continue;
        // Orders by position x, z, then y, with larger extents first at the same spot, so carving
        // order does not follow record order, which removals shuffle.
        std::sort(overlapping.begin(), overlapping.end(), [this](int a, int b) {
            const float* ma = m_Records[size_t(a)].matrix.m_Data;
            const float* mb = m_Records[size_t(b)].matrix.m_Data;
            if (ma[12] != mb[12])
                return ma[12] < mb[12];
            if (ma[14] != mb[14])
                return ma[14] < mb[14];
            if (ma[13] != mb[13])
                return ma[13] < mb[13];
            return SqrMagnitude(m_Records[size_t(a)].extents) > SqrMagnitude(m_Records[size_t(b)].extents);
        });
        if (navFailed(restoreStoredTile(mesh, tileSet, size, entry)))
            continue;
        ++rebuilt;
        // A tile that was only vacated is finished once restored.
        if (overlapping.empty())
            continue;
        matrices.clear();
        extents.clear();
        bounds.clear();
        for (int i : overlapping)
        {
            const NavCarveRecord& record = m_Records[size_t(i)];
            matrices.insert(matrices.end(), record.matrix.m_Data, record.matrix.m_Data + 16);
            extents.insert(extents.end(), {record.extents.x, record.extents.y, record.extents.z});
            bounds.insert(bounds.end(), record.bounds, record.bounds + 6);
        }
        // The slot is read again because the tile was restored after the earlier lookup. The
        // arrays hold 16, 3 and 6 floats per obstacle in the same order.
        carveTile(mesh, mesh.slot(int(slot)), int(overlapping.size()), matrices.data(), extents.data(), bounds.data());
    }
    // Cleared only after the loop, because one box can touch several tiles.
    m_Dirty.clear();
    m_TilesRebuilt += rebuilt;
    return rebuilt;
}
