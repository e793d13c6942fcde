#pragma once
// Packed bit vectors: a run of items of one fixed bit size (0 to 32), packed without gaps. The
// compressed mesh (MeshCompression.h) and the compressed rotation curves
// (CompressedAnimationCurve.h) store their quantised values in them.
//
// Bit layout of m_Data: item i occupies bits i x b to i x b + b - 1 (b = m_BitSize), bit k of the
// array being bit (k mod 8) of byte k / 8; an item's own bits go from its least significant bit
// upward. The array holds (b x m_NumItems + 7) / 8 bytes, the spare high bits of the last byte 0.
//
// Three forms, all stored under the type name "PackedBitVector":
//   PackedIntVector    m_NumItems, m_Data, m_BitSize                 unsigned values as they are
//   PackedFloatVector  m_NumItems, m_Range, m_Start, m_Data, m_BitSize floats quantised over
//                                                                       [m_Start, m_Start + m_Range]
//   PackedQuatVector   m_NumItems, m_Data (32 bits a quaternion)     see CompressedAnimationCurve.h
// m_Data is a "vector" of "UInt8" followed by alignment; m_BitSize one byte, then alignment.
//
// Items take at least one bit each (the packers never write a bit size of 0 for items), so the
// bytes a record holds bound its item count: a bit size of 0 with items is damage, a count that
// nothing in the file would bound.
//
// The unpackers never read past m_Data: bits beyond its end read as 0. A record read from a file
// is checked against what its user needs before it is unpacked (CheckPackedBytes and the users'
// own checks), so those zeros only ever show on damaged data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Serialization/Transfer/SerializeTraits.h"

struct PackedIntVector
{
    uint32_t m_NumItems = 0;
    uint8_t m_BitSize = 0;
    std::vector<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedFloatVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    std::vector<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

// The bytes that count items of bitSize bits take, without overflow for any 32-bit count.
inline uint64_t PackedByteCount(uint64_t count, uint32_t bitSize)
{
    return (count * bitSize + 7) / 8;
}

// True when the record's bit size is 1 to 32 (0 without items) and m_Data holds every item's bits,
// so that the count is at most 8 items a byte held.
template <class Vector>
bool CheckPackedBytes(const Vector& vector)
{
    if (vector.m_BitSize > 32 || (vector.m_BitSize == 0 && vector.m_NumItems != 0))
        return false;
    return vector.m_Data.size() >= PackedByteCount(vector.m_NumItems, vector.m_BitSize);
}

// Packs chunkCount chunks of itemsPerChunk consecutive floats, chunk c starting chunkStride x c
// bytes after data, so that a strided vertex channel packs in place. The values are quantised to
// bitSize bits over their own range; with adjustBitSize the bit size grows by ceil(log2(range))
// (a range above 1 adds bits, below 1 removes them; a range of 0 changes nothing), kept within
// 1 to 32 (a bit size of 0 packs the items at 1 bit). Packing no values stores range -infinity
// and start +infinity.
void PackFloats(PackedFloatVector& vector, const float* data, int itemsPerChunk, size_t chunkStride, int chunkCount,
                int bitSize, bool adjustBitSize);
// The inverse, from item startItem of the vector into chunkCount strided chunks; chunkCount -1
// means m_NumItems / itemsPerChunk. A range of 0 gives m_Start for every value.
void UnpackFloats(const PackedFloatVector& vector, float* data, int itemsPerChunk, size_t chunkStride, int startItem,
                  int chunkCount = -1);

// Unsigned values, at the bits the largest one needs: 1 when all are 0, 0 when there are none.
void PackInts(PackedIntVector& vector, const uint32_t* values, size_t count);
// Writes m_NumItems values.
void UnpackInts(const PackedIntVector& vector, uint32_t* values);
// The same for 16-bit values (the index buffer); the unpacker keeps the low 16 bits of each item.
void PackIndices16(PackedIntVector& vector, const uint16_t* values, size_t count);
void UnpackIndices16(const PackedIntVector& vector, uint16_t* values);

// The largest item of an integer vector (0 without items), read without unpacking into memory.
uint32_t MaxPackedInt(const PackedIntVector& vector);

// The number of bits that hold value: ceil(log2(value + 1)).
inline int BitsForValue(uint32_t value)
{
    return value == 0 ? 0 : 32 - __builtin_clz(value);
}
