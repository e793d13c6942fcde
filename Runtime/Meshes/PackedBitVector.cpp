#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Meshes/PackedBits.h"

void PackFloats(PackedFloatVector& vector, const float* data, int itemsPerChunk, size_t chunkStride, int chunkCount,
                int bitSize, bool adjustBitSize)
{
    const size_t perChunk = itemsPerChunk > 0 ? static_cast<size_t>(itemsPerChunk) : 0;
    const size_t chunks = chunkCount > 0 ? static_cast<size_t>(chunkCount) : 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);

    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (size_t c = 0; c < chunks; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(bytes + c * chunkStride);
        for (size_t i = 0; i < perChunk; ++i)
        {
            minimum = std::min(minimum, chunk[i]);
            maximum = std::max(maximum, chunk[i]);
        }
    }
    vector.m_Range = maximum - minimum;
    vector.m_Start = minimum;

    int bits = bitSize;
    // Only a positive range adjusts: 0 keeps the given size, and the range of no values
    // (-infinity) has no logarithm. An infinite range asks for every bit there is.
    if (adjustBitSize && vector.m_Range > 0.0f)
    {
        const double extra = std::ceil(std::log2(static_cast<double>(vector.m_Range)));
        bits = std::isfinite(extra) ? bitSize + static_cast<int>(std::clamp(extra, -64.0, 64.0)) : 32;
        // A range under 2^-bitSize would take the size to 0 or below, which packs nothing and
        // unpacks as a division by 0: one bit is the least a value gets.
        bits = std::max(bits, 1);
    }
    bits = std::clamp(bits, 0, 32);
    vector.m_NumItems = static_cast<uint32_t>(perChunk * chunks);
    // Items of 0 bits would take no bytes, and a count no bytes bound reads as damage.
    if (vector.m_NumItems != 0)
        bits = std::max(bits, 1);
    vector.m_BitSize = static_cast<uint8_t>(bits);

    vector.m_Data.assign(PackedByteCount(vector.m_NumItems, bits), 0);

    const double maxValue = static_cast<double>(PackedBits::Mask(bits));
    const float scale = 1.0f / vector.m_Range;
    PackedBits::Writer writer(vector.m_Data.data(), vector.m_Data.size(), bits);
    for (size_t c = 0; c < chunks; ++c)
    {
        const float* chunk = reinterpret_cast<const float*>(bytes + c * chunkStride);
        for (size_t i = 0; i < perChunk; ++i)
        {
            float x = (chunk[i] - vector.m_Start) * scale;
            // NaN (a NaN value, or 0 x infinity for an infinite range) packs as the start.
            if (!(x > 0.0f))
                x = 0.0f;
            else if (x > 1.0f)
                x = 1.0f;
            // In double: 2^32 - 1 in float is 2^32, which does not convert back to 32 bits.
            writer.Append(static_cast<uint32_t>(static_cast<double>(x) * maxValue));
        }
    }
}

namespace
{
// Items are taken from the bit reader in groups of this many, turned into floats together, then
// placed into their chunks.
constexpr size_t kUnpackGroup = 64;

// values[k] = q[k] / divisor + start: one conversion, one division and one addition in single
// precision per value, exactly as one value at a time gives them (the vector instructions round
// each lane as the scalar ones do). Items of 32 bits may not fit a signed 32-bit lane and take the
// scalar conversion.
void DequantiseGroup(const uint32_t* q, float* values, size_t count, float divisor, float start, bool itemsBelow2To31)
{
    size_t k = 0;
#if defined(__SSE2__)
    if (itemsBelow2To31)
    {
        const __m128 d = _mm_set1_ps(divisor);
        const __m128 s = _mm_set1_ps(start);
        for (; k + 4 <= count; k += 4)
        {
            const __m128i items = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
            _mm_storeu_ps(values + k, _mm_add_ps(_mm_div_ps(_mm_cvtepi32_ps(items), d), s));
        }
    }
#else
    (void)itemsBelow2To31;
#endif
    for (; k < count; ++k)
        values[k] = static_cast<float>(q[k]) / divisor + start;
}
} // namespace

void UnpackFloats(const PackedFloatVector& vector, float* data, int itemsPerChunk, size_t chunkStride, int startItem,
                  int chunkCount)
{
    if (itemsPerChunk <= 0)
        return;
    const size_t perChunk = static_cast<size_t>(itemsPerChunk);
    const size_t chunks = chunkCount < 0 ? vector.m_NumItems / perChunk : static_cast<size_t>(chunkCount);
    const int bits = std::min<int>(vector.m_BitSize, 32);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(data);

    if (vector.m_Range == 0.0f || bits == 0)
    {
        for (size_t c = 0; c < chunks; ++c)
        {
            float* chunk = reinterpret_cast<float*>(bytes + c * chunkStride);
            for (size_t i = 0; i < perChunk; ++i)
                chunk[i] = vector.m_Start;
        }
        return;
    }

    const float divisor = (1.0f / vector.m_Range) * static_cast<float>(PackedBits::Mask(bits));
    PackedBits::Reader reader(vector.m_Data.data(), vector.m_Data.size(), bits,
                              static_cast<uint64_t>(startItem > 0 ? startItem : 0) * bits);
    uint32_t items[kUnpackGroup];
    float values[kUnpackGroup];
    const size_t total = chunks * perChunk;
    uint8_t* chunk = bytes;
    size_t i = 0;
    for (size_t done = 0; done < total;)
    {
        const size_t count = std::min(kUnpackGroup, total - done);
        reader.NextGroup(items, count);
        DequantiseGroup(items, values, count, divisor, vector.m_Start, bits < 32);
        // Whole chunks of two or three floats (UVs, normal and tangent pairs, positions) are placed
        // one chunk at a time.
        size_t k = 0;
        if (i == 0 && (perChunk == 2 || perChunk == 3))
        {
            for (; k + perChunk <= count; k += perChunk, chunk += chunkStride)
            {
                if (perChunk == 2)
                    std::memcpy(chunk, values + k, 2 * sizeof(float));
                else
                    std::memcpy(chunk, values + k, 3 * sizeof(float));
            }
        }
        for (; k < count; ++k)
        {
            std::memcpy(chunk + i * sizeof(float), &values[k], sizeof(float));
            if (++i == perChunk)
            {
                i = 0;
                chunk += chunkStride;
            }
        }
        done += count;
    }
}

namespace
{
template <class T>
void PackUnsigned(PackedIntVector& vector, const T* values, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    // Zeros take one bit each: items of 0 bits would take no bytes, and a count that no bytes
    // bound reads as damage.
    const int bits = count != 0 ? std::max(BitsForValue(largest), 1) : 0;
    vector.m_NumItems = static_cast<uint32_t>(count);
    vector.m_BitSize = static_cast<uint8_t>(bits);
    vector.m_Data.assign(PackedByteCount(count, bits), 0);
    PackedBits::Writer writer(vector.m_Data.data(), vector.m_Data.size(), bits);
    for (size_t i = 0; i < count; ++i)
        writer.Append(values[i]);
}
} // namespace

void PackInts(PackedIntVector& vector, const uint32_t* values, size_t count)
{
    PackUnsigned(vector, values, count);
}

void PackIndices16(PackedIntVector& vector, const uint16_t* values, size_t count)
{
    PackUnsigned(vector, values, count);
}

void UnpackInts(const PackedIntVector& vector, uint32_t* values)
{
    PackedBits::Reader reader(vector.m_Data.data(), vector.m_Data.size(), std::min<int>(vector.m_BitSize, 32), 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        values[i] = reader.Next();
}

void UnpackIndices16(const PackedIntVector& vector, uint16_t* values)
{
    PackedBits::Reader reader(vector.m_Data.data(), vector.m_Data.size(), std::min<int>(vector.m_BitSize, 32), 0);
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        values[i] = static_cast<uint16_t>(reader.Next());
}

uint32_t MaxPackedInt(const PackedIntVector& vector)
{
    if (vector.m_BitSize == 0)
        return 0;
    PackedBits::Reader reader(vector.m_Data.data(), vector.m_Data.size(), std::min<int>(vector.m_BitSize, 32), 0);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        largest = std::max(largest, reader.Next());
    return largest;
}
