/*
 * Orders the vertex-lit loop's pass items by sorting small flat records instead of the items
 * themselves. BuildVertexLitSortRecords copies the sort fields out of each item's render entry,
 * SortVertexLitRecords then picks the opaque or transparent comparator, and a record's item index
 * leads back to its pass item. Both comparators share the head and material comparisons and differ
 * in where depth comes relative to the material fields.
 */
#include "Runtime/Rendering/VertexLitRenderSort.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Shaders/Material.h"

namespace
{
// Positive floats already compare correctly as unsigned integers, so setting the top bit just
// lifts them above the negatives. The bits of negatives grow with magnitude, so inverting them all
// reverses their order. For example -2 gives 0x3FFFFFFF, -1 gives 0x407FFFFF and 1 gives
// 0xBF800000, while -0 lands just below +0.
uint32_t FloatOrder(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

// The fields both orders share after their heads: first pass, lightmap, static batch, material
// index when neither is statically batched, material id, pass index. 0 when equal.
int CompareMaterialFields(const VertexLitSortRecord& a, const VertexLitSortRecord& b)
{
    if (a.notFirstPass != b.notFirstPass)
        return a.notFirstPass < b.notFirstPass ? -1 : 1;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex < b.staticBatchIndex ? -1 : 1;
    // The batch indices are equal by now, so testing a alone covers both records.
    if (a.staticBatchIndex == 0 && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex ? -1 : 1;
    if (a.materialInstanceID != b.materialInstanceID)
        return a.materialInstanceID < b.materialInstanceID ? -1 : 1;
    if (a.passIndex != b.passIndex)
        return a.passIndex < b.passIndex ? -1 : 1;
    return 0;
}

int CompareHead(const VertexLitSortRecord& a, const VertexLitSortRecord& b)
{
    if (a.sortingLayerValue != b.sortingLayerValue)
        return a.sortingLayerValue < b.sortingLayerValue ? -1 : 1;
    if (a.sortingOrder != b.sortingOrder)
        return a.sortingOrder < b.sortingOrder ? -1 : 1;
    if (a.queue != b.queue)
        return a.queue < b.queue ? -1 : 1;
    return 0;
}
} // namespace

bool VertexLitOpaqueLess::operator()(const VertexLitSortRecord& a, const VertexLitSortRecord& b) const
{
    if (const int head = CompareHead(a, b))
        return head < 0;
    if (const int fields = CompareMaterialFields(a, b))
        return fields < 0;
    // Depth comes after the material fields: passes that share state stay together, and front to
    // back orders only among them.
    if (a.depthOrder != b.depthOrder)
        return a.depthOrder > b.depthOrder; // larger sort depth is nearer: front to back
    return a.objectIndex < b.objectIndex;
}

bool VertexLitTransparentLess::operator()(const VertexLitSortRecord& a, const VertexLitSortRecord& b) const
{
    if (const int head = CompareHead(a, b))
        return head < 0;
    // Blending depends on draw order, so depth outranks the material fields, which only break ties
    // between equal depths.
    if (a.depthOrder != b.depthOrder)
        return a.depthOrder < b.depthOrder; // back to front
    if (const int fields = CompareMaterialFields(a, b))
        return fields < 0;
    return a.objectIndex < b.objectIndex;
}

void BuildVertexLitSortRecords(const RenderObjectDataList& list, const VertexLitPassItem* items, int count,
                               std::vector<VertexLitSortRecord>& outRecords)
{
    outRecords.resize(static_cast<size_t>(std::max(count, 0)));
    // Consecutive items mostly share a material: its id is looked up once per run of them.
    const Material* lastMaterial = nullptr;
    // 0 matches the null starting material, so leading entries without a material get id 0 with no
    // lookup.
    int32_t materialID = 0;
    for (int i = 0; i < count; ++i)
    {
        const VertexLitPassItem& item = items[i];
        const RenderObjectData& entry = list[static_cast<size_t>(item.objectIndex)];
        if (entry.material != lastMaterial)
        {
            lastMaterial = entry.material;
            materialID = entry.material != nullptr ? entry.material->GetInstanceID() : 0;
        }
        VertexLitSortRecord& record = outRecords[static_cast<size_t>(i)];
        record.sortingLayerValue = entry.sortingLayerValue;
        record.sortingOrder = entry.sortingOrder;
        record.queue = entry.queue;
        record.notFirstPass = (item.passData & kVertexLitPassFirst) != 0 ? 0 : 1;
        record.passIndex = static_cast<uint8_t>(GetVertexLitPassIndex(item.passData));
        record.lightmapIndex = entry.lightmapIndex;
        record.materialIndex = entry.materialIndex;
        record.staticBatchIndex = entry.staticBatchIndex;
        record.materialInstanceID = materialID;
        record.depthOrder = FloatOrder(entry.sortDepth);
        record.objectIndex = item.objectIndex;
        // Sorting moves the records but not the items, so this keeps the way back.
        record.item = static_cast<uint32_t>(i);
    }
}

void SortVertexLitRecords(std::vector<VertexLitSortRecord>& records, bool opaque)
{
    if (opaque)
        std::sort(records.begin(), records.end(), VertexLitOpaqueLess());
    else
        std::sort(records.begin(), records.end(), VertexLitTransparentLess());
}
