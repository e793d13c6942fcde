#pragma once
// The vertex-lit loop's pass items and their two orders. Each item is one pass of one render entry
// that the loop draws. The sort works on records that copy every sort field of the item's entry,
// so that comparisons never follow the entry's material.
//
// Opaque order (VertexLitOpaqueLess): sorting layer, sorting order, queue, first-pass items first,
// lightmap index, static batch index, material index (only when neither entry is statically
// batched), material instance id, pass index, sort depth descending (front to back), object.
// Transparent order (VertexLitTransparentLess): sorting layer, sorting order, queue, sort depth
// ascending (back to front), first-pass items first, lightmap index, static batch index, material
// index (as above), material instance id, pass index, object. All ascending unless told otherwise.
// The object index comes last, so both orders are total and the sort's result does not depend on
// the sort's algorithm.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Rendering/RenderLoop.h"

// Bits of VertexLitPassItem::passData.
enum VertexLitPassDataBits : uint32_t
{
    kVertexLitPassIndexMask = 0xFFu,    // bits 0-7: the pass's index in the subshader
    kVertexLitPassFirst = 1u << 16,     // the object's first rendered pass
    kVertexLitPassMultiple = 1u << 17,  // the object has two or more passes that render
    kVertexLitPassIgnoresLights = 1u << 18, // the pass reads none of the vertex lights
};

struct VertexLitPassItem
{
    int32_t objectIndex = 0; // into the render-object list
    uint32_t passData = 0;
};

inline int GetVertexLitPassIndex(uint32_t passData) { return static_cast<int>(passData & kVertexLitPassIndexMask); }

struct VertexLitSortRecord
{
    int16_t sortingLayerValue = 0;
    int16_t sortingOrder = 0;
    int16_t queue = 0;
    uint8_t notFirstPass = 0; // 0 for the object's first rendered pass
    uint8_t passIndex = 0;
    uint16_t lightmapIndex = 0;
    uint16_t materialIndex = 0;
    int32_t staticBatchIndex = 0;
    int32_t materialInstanceID = 0;
    // The sort depth's bits mapped so that unsigned order is float order (NaN included, so that
    // a broken depth cannot break the sort's ordering contract).
    uint32_t depthOrder = 0;
    int32_t objectIndex = 0;
    uint32_t item = 0; // index into the pass items
};

struct VertexLitOpaqueLess
{
    bool operator()(const VertexLitSortRecord& a, const VertexLitSortRecord& b) const;
};
struct VertexLitTransparentLess
{
    bool operator()(const VertexLitSortRecord& a, const VertexLitSortRecord& b) const;
};

// One record per pass item, in item order.
void BuildVertexLitSortRecords(const RenderObjectDataList& list, const VertexLitPassItem* items, int count,
                               std::vector<VertexLitSortRecord>& outRecords);
// Sorts the records in place in the order of the part (introsort).
void SortVertexLitRecords(std::vector<VertexLitSortRecord>& records, bool opaque);
