#pragma once
// FastPropertyName: the 32-bit id by which shader properties are addressed at run time instead of
// their names. Names become ids once; sheets, materials and programs compare ids only.
//
//   -1                       not initialised ("<noninit>")
//   0x00000000-0x3FFFFFFF    ordinary property: the order in which its name was first seen
//   0x40000000 | i           built-in vector parameter i of the graphics device
//   0x80000000 | i           built-in matrix parameter i
//   0xC0000000 | i           built-in texture parameter i
//
// Ordinary ids come from one process-wide counter that only grows (a clean-up of the name map
// does not reset it, so an id handed out before stays unique). Once 0x3FFFFFFF has been handed
// out the range is full: a new ordinary name is then reported as an error naming it, gets -1 and
// is not stored (built-in names and names already held still get their ids). The built-in ranges are filled from
// the graphics device's parameter tables, which are registered with SetBuiltinShaderParameters;
// while none are registered every name is an ordinary property.
//
// Stored form: a record "FastPropertyName" with the one field "name" (a string); reading turns the
// name back into an id with Init.
//
// Main thread only; the name map and the counter are not locked.

#include <cstdint>

struct FastPropertyName
{
    static constexpr int kNotInitialized = -1;
    static constexpr uint32_t kBuiltinVectorBit = 0x40000000u;
    static constexpr uint32_t kBuiltinMatrixBit = 0x80000000u;
    static constexpr uint32_t kBuiltinTextureBit = 0xC0000000u;
    static constexpr uint32_t kBuiltinMask = 0xC0000000u;
    static constexpr uint32_t kIndexMask = 0x3FFFFFFFu;

    int index = kNotInitialized;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // The id of the name (created when new, see above), stored into index and returned; -1 when
    // the name is new and the ordinary range is full. A null name is taken as "".
    int Init(const char* name);
    // The name of this id.
    const char* GetName() const { return GetName(index); }
    // "<noninit>" for -1 and for ids never handed out; a built-in id gives the device table's
    // canonical name.
    static const char* GetName(int id);
    // The id whose name hashes to hash (ComputePropertyNameHash); the last such name in name order
    // wins. -1 when none or while the name map does not exist.
    static int InitByHash(uint32_t hash);
    // Frees every stored name and the map (the counter is kept).
    static void CleanupNameMap();

    // The ordinary-id counter, for tests of the range's end (which would need 2^30 names).
    static int GetNextOrdinaryIDForTests();
    static void SetNextOrdinaryIDForTests(int next);

    bool IsValid() const { return index != kNotInitialized; }
    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The 28-bit hash of a property name: the standard CRC-32 of its bytes (reflected polynomial
// 0xEDB88320, initial value and final complement all ones) with the top four bits cleared.
uint32_t ComputePropertyNameHash(const char* name);

#include "Runtime/Serialization/Transfer/SerializeTraits.h"

#include <string>

#include "Runtime/Services/BuiltinShaderParameters.h"

template <class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    std::string name;
    if constexpr (TransferFunction::IsWriting())
        name = GetName();
    transfer.Transfer(name, "name");
    if constexpr (TransferFunction::IsReading())
        Init(name.c_str());
}
