// The forward loop's sort keys: every sort field of a pass item's entry packed into four words,
// most significant first, so that the sort compares flat words.

#include "Runtime/Rendering/ForwardRenderSort.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Signed values into unsigned ones of the same order.
inline uint64_t Ordered16(int v) { return static_cast<uint16_t>(static_cast<uint16_t>(v) ^ 0x8000u); }
inline uint64_t Ordered32(int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; }
inline uint64_t OrderedFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}
inline int InstanceID(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }
} // namespace

void BuildForwardSortKeys(const RenderObjectDataList& list, const ForwardPassItem* items, int count, bool opaque,
                          std::vector<ForwardSortKey>& outKeys, const uint32_t* laterPassKeys)
{
    outKeys.resize(count);
    // The last entry's ids are kept: consecutive items mostly share a material.
    const Material* lastMaterial = nullptr;
    const Shader* lastShader = nullptr;
    int materialID = 0, shaderID = 0;
    for (int i = 0; i < count; ++i)
    {
        const ForwardPassItem& item = items[i];
        const RenderObjectData& entry = list[item.objectIndex];
        if (entry.material != lastMaterial)
        {
            lastMaterial = entry.material;
            materialID = InstanceID(entry.material);
        }
        if (entry.shader != lastShader)
        {
            lastShader = entry.shader;
            shaderID = InstanceID(entry.shader);
        }
        const uint64_t notFirst = (item.passData & kForwardPassFirst) != 0 ? 0 : 1;
        const uint64_t lightmap = std::min<int>(entry.lightmapIndex, 0xFF);
        const uint64_t staticDescending = 0xFFFFFFFFull - Ordered32(entry.staticBatchIndex);
        const uint64_t materialIndex = entry.staticBatchIndex == 0 ? entry.materialIndex : 0;
        const uint64_t depth = OrderedFloat(entry.sortDepth);

        const uint64_t head = Ordered16(entry.sortingLayerValue) << 48 | Ordered16(entry.sortingOrder) << 32 |
                              Ordered16(entry.queue) << 16;
        const uint64_t shader = Ordered32(shaderID);
        const uint64_t material = Ordered32(materialID);
        const uint64_t pass = static_cast<uint64_t>(GetForwardPassIndex(item.passData));

        // The fields follow one another without gaps, most significant first (209 bits).
        ForwardSortKey& key = outKeys[i];
        if (opaque)
        {
            const uint64_t nearFirst = laterPassKeys != nullptr && notFirst != 0 && laterPassKeys[i] != 0
                                         ? laterPassKeys[i]
                                         : 0xFFFFFFFFull - depth;
            key.words[0] = head | notFirst << 15 | lightmap << 7 | staticDescending >> 25;
            key.words[1] = (staticDescending & 0x1FFFFFF) << 39 | materialIndex << 23 | shader >> 9;
            key.words[2] = (shader & 0x1FF) << 55 | material << 23 | pass << 15 | nearFirst >> 17;
            key.words[3] = (nearFirst & 0x1FFFF) << 47;
        }
        else
        {
            // Far (small sort depth) first.
            key.words[0] = head | depth >> 16;
            key.words[1] = (depth & 0xFFFF) << 48 | notFirst << 47 | lightmap << 39 | staticDescending << 7 |
                           materialIndex >> 9;
            key.words[2] = (materialIndex & 0x1FF) << 55 | shader << 23 | material >> 9;
            key.words[3] = (material & 0x1FF) << 55 | pass << 47;
        }
        key.item = static_cast<uint32_t>(i);
    }
}

namespace
{
// One word of a key with the key's position, the record the radix passes move.
struct RadixRecord
{
    uint64_t value;
    uint32_t key;
};

// A stable LSD radix sort by bytes of the records' values, skipping every byte that all records
// share (most of a key's fields take few values in a frame). records and scratch hold count records
// each; the sorted ones end in records (the two pointers are swapped).
void RadixSortRecords(RadixRecord*& records, RadixRecord*& scratch, uint32_t count, int byteCount)
{
    uint32_t histograms[8][256] = {};
    for (uint32_t i = 0; i < count; ++i)
        for (int b = 0; b < byteCount; ++b)
            ++histograms[b][(records[i].value >> (8 * b)) & 0xFF];
    for (int b = 0; b < byteCount; ++b)
    {
        uint32_t* histogram = histograms[b];
        if (histogram[(records[0].value >> (8 * b)) & 0xFF] == count)
            continue;
        uint32_t offset = 0;
        for (int digit = 0; digit < 256; ++digit)
        {
            const uint32_t n = histogram[digit];
            histogram[digit] = offset;
            offset += n;
        }
        const int shift = 8 * b;
        for (uint32_t i = 0; i < count; ++i)
            scratch[histogram[(records[i].value >> shift) & 0xFF]++] = records[i];
        std::swap(records, scratch);
    }
}
} // namespace

void SortForwardKeys(ForwardSortKey* keys, int count)
{
    // Small lists: a comparison sort costs less than the radix passes' fixed work.
    if (count < 512)
    {
        std::sort(keys, keys + count);
        return;
    }
    // The buffers are kept from call to call (main thread only), as the render-object lists are:
    // once grown to the scene's size, a frame's sorts allocate and fault in nothing.
    static dynamic_array<RadixRecord> s_Records(kMemRenderer);
    static dynamic_array<ForwardSortKey> s_Sorted(kMemRenderer);
    if (s_Records.size() < 2 * static_cast<size_t>(count))
        s_Records.resize_uninitialized(2 * static_cast<size_t>(count));
    if (s_Sorted.size() < static_cast<size_t>(count))
        s_Sorted.resize_uninitialized(count);
    RadixRecord* records = s_Records.data();
    RadixRecord* scratch = records + count;
    const uint32_t n = static_cast<uint32_t>(count);

    // The passes are stable, so keys already in item order need no pass over the item; others
    // are ordered by item first.
    bool inItemOrder = true;
    for (int i = 1; i < count && inItemOrder; ++i)
        inItemOrder = keys[i - 1].item < keys[i].item;
    for (int i = 0; i < count; ++i)
        records[i] = RadixRecord{keys[i].item, static_cast<uint32_t>(i)};
    if (!inItemOrder)
        RadixSortRecords(records, scratch, n, 4);

    // Least significant word first; each word's pass starts from the order the previous left.
    for (int word = 3; word >= 0; --word)
    {
        for (int i = 0; i < count; ++i)
            records[i].value = keys[records[i].key].words[word];
        RadixSortRecords(records, scratch, n, 8);
    }

    ForwardSortKey* sorted = s_Sorted.data();
    for (int i = 0; i < count; ++i)
        sorted[i] = keys[records[i].key];
    std::memcpy(keys, sorted, sizeof(ForwardSortKey) * static_cast<size_t>(count));
}

