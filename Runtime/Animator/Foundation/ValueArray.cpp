/*
 * Builds, copies, combines and frees sets of typed values that are stored as one array per kind. A
 * constant lists the entries, each with an id, a type and an index into the array of its kind;
 * counting its entries per kind sizes the value arrays and masks. Copies work by position within a
 * kind, through mask flags, or from entry to entry through a map, where the constants turn an
 * entry number into a kind and a slot. A non-zero count means its array exists, so loops rely on
 * counts, not on null checks. Objects must be destroyed with the allocator that created them.
 */
#include "Runtime/Animator/Foundation/ValueArray.h"

#include <algorithm>
#include <cstring>

namespace tarvok
{
using math::float4;

namespace
{
// The six kinds in the order of the records' arrays.
enum Kind
{
    kBoolKind,
    kIntKind,
    kFloatKind,
    kPositionKind,
    kQuaternionKind,
    kScaleKind,
    // Sizes the per-kind counter arrays, so a new kind must be added above it.
    kKindCount,
    // Not a valid array index: test for it before using a kind as a subscript.
    kNoKind = -1,
};

// Booleans and triggers share one kind and so one array, which is why they are also numbered
// together. An unknown type code gets no storage.
int KindOfType(uint32_t type)
{
    switch (type)
    {
    case kBoolType:
    case kTriggerType: return kBoolKind;
    case kIntType: return kIntKind;
    case kFloatType: return kFloatKind;
    case kPositionType: return kPositionKind;
    case kQuaternionType: return kQuaternionKind;
    case kScaleType: return kScaleKind;
    default: return kNoKind;
    }
}

struct KindCounts
{
    uint32_t n[kKindCount] = {};
};

// Gives the array lengths for value arrays and masks. A null constant counts as one without
// entries, so creating from null yields an object with empty arrays.
KindCounts CountKinds(const ValueArrayConstant* constant)
{
    KindCounts counts;
    if (constant == nullptr)
        return counts;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_Count; ++i)
    {
        const int kind = KindOfType(entries[i].m_Type);
        // Without this test an unknown type would increment n[-1].
        if (kind != kNoKind)
            ++counts.n[kind];
    }
    return counts;
}

// Allocates n elements and sets them all to value. The count is raised only once the array exists,
// so a failed allocation looks the same as a kind without entries and later loops skip it.
template <class T>
void FillArray(uint32_t& count, OffsetPtr<T>& array, uint32_t n, const T& value, memory::Allocator& allocator, size_t alignment)
{
    count = 0;
    array = nullptr;
    if (n == 0)
        return;
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * n, alignment));
    if (items == nullptr)
        return;
    std::fill(items, items + n, value);
    array = items;
    count = n;
}

// Serves both value arrays and masks, since they use the same member names. The element type
// differs from call to call, so f has to be generic.
template <class Record, class F>
void ForEachArray(Record& r, F&& f)
{
    f(r.m_BoolCount, r.m_BoolValues);
    f(r.m_IntCount, r.m_IntValues);
    f(r.m_FloatCount, r.m_FloatValues);
    f(r.m_PositionCount, r.m_PositionValues);
    f(r.m_QuaternionCount, r.m_QuaternionValues);
    f(r.m_ScaleCount, r.m_ScaleValues);
}

// Copies the elements both sides have and leaves the rest of a longer destination as it was: 3
// source and 5 destination elements change the first 3.
template <class T>
void CopyPrefix(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t destinationCount, OffsetPtr<T>& destination)
{
    const uint32_t n = std::min(sourceCount, destinationCount);
    // An empty kind has a null array, and memcpy must not get a null pointer even for zero bytes.
    if (n != 0)
        std::memcpy(static_cast<void*>(destination.Get()), source.Get(), sizeof(T) * n);
}

// The smallest of the three counts bounds the loop, so a short mask leaves the elements beyond it
// untouched. Any non-zero flag counts as on.
template <class T>
void CopyMasked(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t destinationCount, OffsetPtr<T>& destination,
                uint32_t maskCount, const OffsetPtr<uint8_t>& mask)
{
    const uint32_t n = std::min({sourceCount, destinationCount, maskCount});
    const T* from = source.Get();
    T* to = destination.Get();
    const uint8_t* flags = mask.Get();
    for (uint32_t i = 0; i < n; ++i)
        if (flags[i] != 0)
            to[i] = from[i];
}

// Checks both slots against the real array lengths, because the indices come from constants that
// may not match the arrays. A slot out of range copies nothing and gives false.
template <class T>
bool CopyElement(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t s, uint32_t destinationCount,
                 OffsetPtr<T>& destination, uint32_t d)
{
    if (s >= sourceCount || d >= destinationCount)
        return false;
    destination[d] = source[s];
    return true;
}

// Copies source entry s into destination entry d when both exist and have one type.
void CopyEntry(const ValueArrayConstant& sourceConstant, const ValueArray& source, uint32_t s,
               const ValueArrayConstant& destinationConstant, ValueArray& destination, uint32_t d)
{
    if (s >= sourceConstant.m_Count || d >= destinationConstant.m_Count)
        return;
    const ValueConstant& from = sourceConstant.m_ValueArray[s];
    const ValueConstant& to = destinationConstant.m_ValueArray[d];
    // The type codes must be equal, not just the kinds: a trigger is not copied to a boolean
    // although both are stored in the same array.
    if (from.m_Type != to.m_Type)
        return;
    // From here on the entry numbers no longer matter; these are slots in the array of the kind.
    const uint32_t si = from.m_Index;
    const uint32_t di = to.m_Index;
    // One switch is enough for both sides because their types were found equal.
    switch (KindOfType(from.m_Type))
    {
    case kBoolKind: CopyElement(source.m_BoolCount, source.m_BoolValues, si, destination.m_BoolCount, destination.m_BoolValues, di); break;
    case kIntKind: CopyElement(source.m_IntCount, source.m_IntValues, si, destination.m_IntCount, destination.m_IntValues, di); break;
    case kFloatKind: CopyElement(source.m_FloatCount, source.m_FloatValues, si, destination.m_FloatCount, destination.m_FloatValues, di); break;
    case kPositionKind:
        CopyElement(source.m_PositionCount, source.m_PositionValues, si, destination.m_PositionCount, destination.m_PositionValues, di);
        break;
    case kQuaternionKind:
        CopyElement(source.m_QuaternionCount, source.m_QuaternionValues, si, destination.m_QuaternionCount,
                    destination.m_QuaternionValues, di);
        break;
    case kScaleKind: CopyElement(source.m_ScaleCount, source.m_ScaleValues, si, destination.m_ScaleCount, destination.m_ScaleValues, di); break;
    default: break;
    }
}

// The five flagged arrays of two masks, pairwise, over the destination's counts (and the source's).
template <class F>
void ForEachFlagPair(ValueArrayMask& destination, const ValueArrayMask& source, F&& f)
{
    // Calls f with the destination flag first and the source flag second and stores the result in
    // the destination. The order matters to callers that treat the two differently.
    auto pair = [&f](uint32_t dn, OffsetPtr<uint8_t>& d, uint32_t sn, const OffsetPtr<uint8_t>& s) {
        // Destination flags past the end of the source keep their value, whatever the operation.
        const uint32_t n = std::min(dn, sn);
        uint8_t* to = d.Get();
        const uint8_t* from = s.Get();
        for (uint32_t i = 0; i < n; ++i)
            to[i] = f(to[i], from[i]);
    };
    pair(destination.m_IntCount, destination.m_IntValues, source.m_IntCount, source.m_IntValues);
    pair(destination.m_FloatCount, destination.m_FloatValues, source.m_FloatCount, source.m_FloatValues);
    pair(destination.m_PositionCount, destination.m_PositionValues, source.m_PositionCount, source.m_PositionValues);
    pair(destination.m_QuaternionCount, destination.m_QuaternionValues, source.m_QuaternionCount, source.m_QuaternionValues);
    pair(destination.m_ScaleCount, destination.m_ScaleValues, source.m_ScaleCount, source.m_ScaleValues);
}

// Replaces each flag by f of its old value, over the same five kinds as the pairwise version;
// booleans have no flags.
template <class F>
void ForEachFlag(ValueArrayMask& mask, F&& f)
{
    auto one = [&f](uint32_t n, OffsetPtr<uint8_t>& flags) {
        uint8_t* p = flags.Get();
        for (uint32_t i = 0; i < n; ++i)
            p[i] = f(p[i]);
    };
    one(mask.m_IntCount, mask.m_IntValues);
    one(mask.m_FloatCount, mask.m_FloatValues);
    one(mask.m_PositionCount, mask.m_PositionValues);
    one(mask.m_QuaternionCount, mask.m_QuaternionValues);
    one(mask.m_ScaleCount, mask.m_ScaleValues);
}
} // namespace

// Gives each entry its type and the next free slot of its kind. Ids keep their default and are for
// the caller to fill in. Null is returned only when the constant itself cannot be allocated.
ValueArrayConstant* CreateValueArrayConstant(const uint32_t* typeCodes, uint32_t count, memory::Allocator& allocator)
{
    auto* constant = allocator.Construct<ValueArrayConstant>(4);
    if (constant == nullptr)
        return nullptr;
    ValueConstant* entries = count != 0 ? allocator.ConstructArray<ValueConstant>(count, 4) : nullptr;
    // Both a zero count and a failed entry allocation end here with a constant that has no
    // entries, so callers should read m_Count and not assume the count they asked for.
    if (entries == nullptr)
        return constant;
    // One running counter per kind: float, boolean, float, trigger get the slots 0, 0, 1, 1.
    uint32_t next[kKindCount] = {};
    for (uint32_t j = 0; j < count; ++j)
    {
        entries[j].m_Type = typeCodes[j];
        const int kind = KindOfType(typeCodes[j]);
        // A type without a kind gets slot 0 and moves no counter, so the slots of the other
        // entries stay dense.
        entries[j].m_Index = kind != kNoKind ? next[kind]++ : 0;
    }
    constant->m_Count = count;
    constant->m_ValueArray = entries;
    return constant;
}

// Fills a constant the caller already has, for instance one embedded in a larger record. The old
// array pointer is overwritten without being freed, so the constant must not own entries yet.
void InitUniformValueArrayConstant(ValueArrayConstant* constant, uint32_t typeCode, uint32_t count, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    ValueConstant* entries = count != 0 ? allocator.ConstructArray<ValueConstant>(count, 4) : nullptr;
    // A failed allocation brings the count down to zero, which also keeps the loop below off the
    // null array.
    constant->m_Count = entries != nullptr ? count : 0;
    constant->m_ValueArray = entries;
    for (uint32_t j = 0; j < constant->m_Count; ++j)
    {
        entries[j].m_Type = typeCode;
        // All entries have one type, so the slot is simply the entry number.
        entries[j].m_Index = j;
    }
}

ValueArrayConstant* CreateUniformValueArrayConstant(uint32_t typeCode, uint32_t count, memory::Allocator& allocator)
{
    auto* constant = allocator.Construct<ValueArrayConstant>(4);
    // A failed allocation needs no test here: the call returns at once on null, and null is then
    // returned.
    InitUniformValueArrayConstant(constant, typeCode, count, allocator);
    return constant;
}

// Copies the first entries of source, at most as many as it holds: asking for 50 of 3 gives 3. A
// null source gives a constant without entries.
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant* source, uint32_t count, memory::Allocator& allocator)
{
    auto* constant = allocator.Construct<ValueArrayConstant>(4);
    if (constant == nullptr)
        return nullptr;
    const uint32_t n = source != nullptr ? std::min(count, source->m_Count) : 0;
    ValueConstant* entries = n != 0 ? allocator.ConstructArray<ValueConstant>(n, 4) : nullptr;
    if (entries == nullptr)
        return constant;
    // Ids, types and slots are copied unchanged. Slots were handed out in entry order, so those in
    // a prefix are still dense and fit the smaller arrays that will be counted from the clone.
    std::memcpy(entries, source->m_ValueArray.Get(), sizeof(ValueConstant) * n);
    constant->m_Count = n;
    constant->m_ValueArray = entries;
    return constant;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // The entries go first, because the pointer to them is stored inside the constant.
    allocator.Deallocate(constant->m_ValueArray.Get());
    allocator.Deallocate(constant);
}

// Searches linearly from the front, so the lowest entry wins when an id occurs twice. The result
// is an entry number, not a slot in a value array; m_Index of that entry gives the slot.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.Get();
    for (uint32_t i = 0; i < constant->m_Count; ++i)
        if (entries[i].m_ID == id)
            return static_cast<int32_t>(i);
    return -1;
}

// Null is returned only when the record itself cannot be allocated. If one of the arrays fails,
// that kind has count 0 while the others are still filled.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    auto* values = allocator.Construct<ValueArray>(4);
    if (values == nullptr)
        return nullptr;
    const KindCounts counts = CountKinds(constant);
    FillArray(values->m_BoolCount, values->m_BoolValues, counts.n[kBoolKind], false, allocator, 1);
    FillArray(values->m_IntCount, values->m_IntValues, counts.n[kIntKind], int32_t(0), allocator, 4);
    FillArray(values->m_FloatCount, values->m_FloatValues, counts.n[kFloatKind], 0.0f, allocator, 4);
    // The float4 arrays are aligned to 16 bytes; the scalar ones need only the size of their
    // element.
    FillArray(values->m_PositionCount, values->m_PositionValues, counts.n[kPositionKind], float4(0, 0, 0, 0), allocator, 16);
    FillArray(values->m_QuaternionCount, values->m_QuaternionValues, counts.n[kQuaternionKind], float4(0, 0, 0, 1), allocator, 16);
    FillArray(values->m_ScaleCount, values->m_ScaleValues, counts.n[kScaleKind], float4(1, 1, 1, 1), allocator, 16);
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    // The arrays must be released before the record that holds their pointers. The parameter is
    // auto& because the element type differs per kind.
    ForEachArray(*values, [&allocator](uint32_t&, auto& array) { allocator.Deallocate(array.Get()); });
    allocator.Deallocate(values);
}

// Pairs elements by their position within a kind, without looking at ids or types. It is meant for
// arrays made from the same constant, or from one that begins with the same entries in each kind.
void CopyValueArray(const ValueArray* source, ValueArray* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    CopyPrefix(source->m_BoolCount, source->m_BoolValues, destination->m_BoolCount, destination->m_BoolValues);
    CopyPrefix(source->m_IntCount, source->m_IntValues, destination->m_IntCount, destination->m_IntValues);
    CopyPrefix(source->m_FloatCount, source->m_FloatValues, destination->m_FloatCount, destination->m_FloatValues);
    CopyPrefix(source->m_PositionCount, source->m_PositionValues, destination->m_PositionCount, destination->m_PositionValues);
    CopyPrefix(source->m_QuaternionCount, source->m_QuaternionValues, destination->m_QuaternionCount, destination->m_QuaternionValues);
    CopyPrefix(source->m_ScaleCount, source->m_ScaleValues, destination->m_ScaleCount, destination->m_ScaleValues);
}

// Like the whole copy, but an element moves only when its flag is on. Booleans and triggers are
// never copied here, since masks have no flags for them.
void CopyValueArrayMasked(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    if (source == nullptr || destination == nullptr || mask == nullptr)
        return;
    const ValueArray& s = *source;
    ValueArray& d = *destination;
    CopyMasked(s.m_PositionCount, s.m_PositionValues, d.m_PositionCount, d.m_PositionValues, mask->m_PositionCount, mask->m_PositionValues);
    CopyMasked(s.m_QuaternionCount, s.m_QuaternionValues, d.m_QuaternionCount, d.m_QuaternionValues, mask->m_QuaternionCount,
               mask->m_QuaternionValues);
    CopyMasked(s.m_ScaleCount, s.m_ScaleValues, d.m_ScaleCount, d.m_ScaleValues, mask->m_ScaleCount, mask->m_ScaleValues);
    CopyMasked(s.m_FloatCount, s.m_FloatValues, d.m_FloatCount, d.m_FloatValues, mask->m_FloatCount, mask->m_FloatValues);
    CopyMasked(s.m_IntCount, s.m_IntValues, d.m_IntCount, d.m_IntValues, mask->m_IntCount, mask->m_IntValues);
}

// The map has one element per destination entry and must be at least that long. Several
// destination entries may take the same source entry.
void CopyValuesByDestinationMap(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                                const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map)
{
    if (sourceConstant == nullptr || source == nullptr || destinationConstant == nullptr || destination == nullptr || map == nullptr)
        return;
    for (uint32_t d = 0; d < destinationConstant->m_Count; ++d)
        if (map[d] >= 0)
            CopyEntry(*sourceConstant, *source, static_cast<uint32_t>(map[d]), *destinationConstant, *destination, d);
}

// Here the map is indexed by source entry and holds destination entries. When two source entries
// name the same destination, the later one overwrites the earlier.
void CopyValuesBySourceMap(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                           const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map)
{
    if (sourceConstant == nullptr || source == nullptr || destinationConstant == nullptr || destination == nullptr || map == nullptr)
        return;
    for (uint32_t s = 0; s < sourceConstant->m_Count; ++s)
        if (map[s] >= 0)
            CopyEntry(*sourceConstant, *source, s, *destinationConstant, *destination, static_cast<uint32_t>(map[s]));
}

// Makes one flag per entry of the five flagged kinds, all off, so a fresh mask lets nothing
// through until flags are set.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    auto* mask = allocator.Construct<ValueArrayMask>(4);
    if (mask == nullptr)
        return nullptr;
    const KindCounts counts = CountKinds(constant);
    FillArray(mask->m_IntCount, mask->m_IntValues, counts.n[kIntKind], uint8_t(0), allocator, 1);
    FillArray(mask->m_FloatCount, mask->m_FloatValues, counts.n[kFloatKind], uint8_t(0), allocator, 1);
    FillArray(mask->m_PositionCount, mask->m_PositionValues, counts.n[kPositionKind], uint8_t(0), allocator, 1);
    FillArray(mask->m_QuaternionCount, mask->m_QuaternionValues, counts.n[kQuaternionKind], uint8_t(0), allocator, 1);
    FillArray(mask->m_ScaleCount, mask->m_ScaleValues, counts.n[kScaleKind], uint8_t(0), allocator, 1);
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    // Visits the boolean array as well, which creation leaves unfilled, so a null pointer is
    // passed to the allocator for it.
    ForEachArray(*mask, [&allocator](uint32_t&, auto& array) { allocator.Deallocate(array.Get()); });
    allocator.Deallocate(mask);
}

// Stores the given byte in each flag. Use 0 or 1, because inverting depends on those two values.
void SetValueArrayMask(ValueArrayMask* mask, uint8_t flag)
{
    if (mask != nullptr)
        ForEachFlag(*mask, [flag](uint8_t) { return flag; });
}

// Copies only the flags both masks have; the counts of the destination do not change.
void CopyValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source)
{
    if (destination != nullptr && source != nullptr)
        ForEachFlagPair(*destination, *source, [](uint8_t, uint8_t s) { return s; });
}

// A destination flag that is on becomes exactly 1; otherwise the source flag is taken over as it
// is.
void OrValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source)
{
    if (destination != nullptr && source != nullptr)
        ForEachFlagPair(*destination, *source, [](uint8_t d, uint8_t s) { return d != 0 ? uint8_t(1) : s; });
}

// A destination flag that is off stays 0; one that is on takes the value of the source flag. Flags
// beyond the end of the source are not cleared.
void AndValueArrayMask(ValueArrayMask* destination, const ValueArrayMask* source)
{
    if (destination != nullptr && source != nullptr)
        ForEachFlagPair(*destination, *source, [](uint8_t d, uint8_t s) { return d != 0 ? s : uint8_t(0); });
}

// Flips the lowest bit, which swaps 0 and 1. Flags must hold only those values: a 2 would become 3
// and still count as on.
void InvertValueArrayMask(ValueArrayMask* mask)
{
    if (mask != nullptr)
        ForEachFlag(*mask, [](uint8_t f) { return uint8_t(f ^ 1u); });
}
} // namespace tarvok
