#pragma once
// The forward loop's pass items and their sort. Each item is one pass of one render entry that the
// loop draws; it is sorted through a packed key that holds every sort field of the entry inline,
// so that the sort compares flat words and never follows the entry's material or shader.
//
// Opaque order: sorting layer, sorting order, queue, first-pass items first, lightmap index, static
// batch index descending, material index (only when neither entry is statically batched), shader
// instance id, material instance id, pass index, sort depth descending (front to back; or the
// caller's value for later passes, see BuildForwardSortKeys), object.
// Transparent order: sorting layer, sorting order, queue, sort depth ascending (back to front),
// first-pass items first, lightmap index, static batch index descending, material index (as
// above), shader instance id, material instance id, pass index, object.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Rendering/RenderLoop.h"

// Bits of ForwardPassItem::passData.
enum ForwardPassDataBits : uint32_t
{
    kForwardPassIndexMask = 0xFFu,       // bits 0-7: the pass's index in the subshader
    kForwardPassLightModeShift = 8,      // bits 8-15: the pass's light mode
    kForwardPassFirst = 1u << 24,        // the object's first rendered pass
    kForwardPassMultiple = 1u << 25,     // the object has two or more passes that render
};

struct ForwardPassItem
{
    int32_t objectIndex = 0; // into the render-object list
    uint32_t passData = 0;
};

inline int GetForwardPassIndex(uint32_t passData) { return static_cast<int>(passData & kForwardPassIndexMask); }
inline int GetForwardPassLightMode(uint32_t passData) { return static_cast<int>((passData >> kForwardPassLightModeShift) & 0xFF); }

// Four words compared most significant first, then the item's index in the pass list (items are
// appended in object order, so the index orders equal keys by object).
struct ForwardSortKey
{
    uint64_t words[4];
    uint32_t item;
};

inline bool operator<(const ForwardSortKey& a, const ForwardSortKey& b)
{
    for (int i = 0; i < 4; ++i)
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i];
    return a.item < b.item;
}

// One key per pass item, in the item order. With laterPassKeys (one per item), an opaque item that
// is not its object's first pass and has a value other than 0 sorts by it in place of the depth:
// such a pass (the forward loop's additive one, whose blending does not depend on the order) draws
// over the depth its queue's first passes completed, so front to back gains it nothing, while
// items of equal values (the same additional lights) side by side can share a draw.
void BuildForwardSortKeys(const RenderObjectDataList& list, const ForwardPassItem* items, int count, bool opaque,
                          std::vector<ForwardSortKey>& outKeys, const uint32_t* laterPassKeys = nullptr);
// Sorts the keys in place (the loop's own sort).
void SortForwardKeys(ForwardSortKey* keys, int count);
