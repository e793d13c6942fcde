#pragma once
// The animator's values that are not skeleton poses (controller parameters, float curves, generic
// transform positions, rotations and scales) and the three records that carry them:
// - ValueArrayConstant: what each value is (its id, its type code, its index in the array of its kind);
// - ValueArray: the current values, one typed array per kind;
// - ValueArrayMask: one flag per value (integer, float, position, rotation, scale; never boolean).
// Entry e of a constant describes element e.m_Index of the array of kind e.m_Type of every value
// array and mask made from that constant. Each array is a count followed by an OffsetPtr to its
// elements (null when the count is 0), so the records live in relocatable blobs.
//
// Create functions allocate through the given allocator; destroy functions free the arrays, then
// the record, through the same allocator and accept null. Copies and mask operations allocate
// nothing and never read or write outside the counts of the records they are given: an index, a
// map entry or a count that does not fit is skipped, so a record built for a different constant
// degrades to fewer copies.

#include <cstdint>

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"

namespace tarvok
{
enum ValueType : uint32_t
{
    kFloatType = 1,
    kIntType = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9, // a boolean of the trigger kind, in the boolean array
    kLastType = 10,   // not set: the type of a new ValueConstant
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0; // carried for the binding, not read here
    uint32_t m_Type = kLastType;
    uint32_t m_Index = 0;
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;
};

struct ValueArray
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<math::float4> m_ScaleValues;
};

// Flags are bytes: 0 off, 1 on. The boolean array is always empty.
struct ValueArrayMask
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
};

// Entry j gets typeCodes[j] and, as its index, the number of earlier entries of its kind (codes 4
// and 9 share the boolean counter; codes without an array keep index 0). Ids are 0.
ValueArrayConstant* CreateValueArrayConstant(const uint32_t* typeCodes, uint32_t count, memory::Allocator& allocator);
// count entries of typeCode, indexed 0, 1, 2, …
ValueArrayConstant* CreateUniformValueArrayConstant(uint32_t typeCode, uint32_t count, memory::Allocator& allocator);
void InitUniformValueArrayConstant(ValueArrayConstant* constant, uint32_t typeCode, uint32_t count, memory::Allocator& allocator);
// A copy of the first count entries of source (at most the entries source has).
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant* source, uint32_t count, memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
// The index of the first entry with the id; −1 when there is none or constant is null.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// Values of every kind the constant has: booleans false, integers and floats 0, positions 0,
// rotations the identity (0, 0, 0, 1), scales (1, 1, 1, 1).
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// The common prefix of each kind.
void CopyValueArray(const ValueArray* source, ValueArray* destination);
// Integer, float, position, rotation and scale element i comes from the source where the mask's
// flag i is on. Booleans are left as they are: masks carry no boolean flags.
void CopyValueArrayMasked(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);
// For each destination entry d with map[d] ≠ −1 (map has one entry per destination entry), the
// value of source entry map[d] when its type is the same.
void CopyValuesByDestinationMap(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                                const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map);
// For each source entry s with map[s] ≠ −1 (one entry per source entry), into destination entry
// map[s] when its type is the same.
void CopyValuesBySourceMap(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                           const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map);

// Every flag off.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
void SetValueArrayMask(ValueArrayMask* mask, uint8_t flag);
// Over the destination's counts (the source made from the same constant).
void CopyValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source);
void OrValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source);
void AndValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source);
void InvertValueArrayMask(ValueArrayMask* mask);
} // namespace tarvok
