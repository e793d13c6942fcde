#pragma once
// SerializeTraits<T>: how a value of type T is described to the four transfer passes.
//
// Every serializable class describes its stored fields once, in a member template
//     template <class TransferFunction> void Transfer(TransferFunction& transfer);
// that calls transfer.Transfer(field, "m_Name", metaFlags) for each field in order (base class
// first) and transfer.Align() where the stream is to be aligned. Each pass (BinaryWriteTransfer,
// BinaryReadTransfer, PPtrRemapTransfer, TypeTreeBuildTransfer) implements the same operations, so
// what is written, read, remapped and described is one list of fields and can never disagree.
//
// A pass's Transfer(field, name, metaFlags) opens the field (in the type-tree pass), then calls
// SerializeTraits<T>::Transfer(field, pass), which ends in one of the pass's primitives:
//   TransferBasicData(value)             a 1, 2, 4 or 8-byte value in native byte order
//   TransferSTLStyleArray(container, f)  a count, then each element as "data"
//   TransferSTLStyleMap(container, f)    a count, then each key-value pair as "data"
//   value.Transfer(pass)                 a record of named fields
//
// Traits members:
//   GetTypeString()      the type name stored in type trees ("int", "vector", "Vector3f", ...)
//   kIsBasicType         a fixed-size value copied as its bytes
//   kMightContainPPtr    false when the value cannot hold a reference, so the remap pass skips it
//   kMinimalByteSize     the fewest stream bytes one value takes; a read count of elements must
//                        fit in what is left of the stream at this size each
//
// A record type T provides `static const char* GetTypeString()` and the Transfer member template;
// it may set `static constexpr bool kMightContainPPtr = false` when it holds no reference.
//
// The traits of std::map, std::multimap and std::set are in AssociativeSerializeTraits.h, which a
// source that transfers one includes (most sources transfer none, and <map> and <set> are large).
// Without it such a field fails to compile: std::map has no Transfer member.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/dynamic_array.h"

namespace SerializeTraitsDetail
{
template <class T>
constexpr bool RecordMightContainPPtr()
{
    if constexpr (requires { T::kMightContainPPtr; })
        return T::kMightContainPPtr;
    else
        return true;
}
} // namespace SerializeTraitsDetail

// A record: a class or struct with its own field transfer.
template <class T>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraitsDetail::RecordMightContainPPtr<T>();
    static constexpr size_t kMinimalByteSize = 1;

    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Values copied as their bytes.
template <class T, const char* const* TypeName>
struct BasicSerializeTraits
{
    static const char* GetTypeString() { return *TypeName; }
    static constexpr bool kIsBasicType = true;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = sizeof(T);

    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

namespace SerializeTypeNames
{
inline constexpr const char* kBool = "bool";
inline constexpr const char* kChar = "char";
inline constexpr const char* kSInt8 = "SInt8";
inline constexpr const char* kUInt8 = "UInt8";
inline constexpr const char* kSInt16 = "SInt16";
inline constexpr const char* kUInt16 = "UInt16";
inline constexpr const char* kInt = "int";
inline constexpr const char* kUnsignedInt = "unsigned int";
inline constexpr const char* kSInt64 = "SInt64";
inline constexpr const char* kUInt64 = "UInt64";
inline constexpr const char* kFloat = "float";
inline constexpr const char* kDouble = "double";
} // namespace SerializeTypeNames

// clang-format off
template <> struct SerializeTraits<bool> : BasicSerializeTraits<bool, &SerializeTypeNames::kBool> {};
template <> struct SerializeTraits<char> : BasicSerializeTraits<char, &SerializeTypeNames::kChar> {};
template <> struct SerializeTraits<int8_t> : BasicSerializeTraits<int8_t, &SerializeTypeNames::kSInt8> {};
template <> struct SerializeTraits<uint8_t> : BasicSerializeTraits<uint8_t, &SerializeTypeNames::kUInt8> {};
template <> struct SerializeTraits<int16_t> : BasicSerializeTraits<int16_t, &SerializeTypeNames::kSInt16> {};
template <> struct SerializeTraits<uint16_t> : BasicSerializeTraits<uint16_t, &SerializeTypeNames::kUInt16> {};
template <> struct SerializeTraits<int32_t> : BasicSerializeTraits<int32_t, &SerializeTypeNames::kInt> {};
template <> struct SerializeTraits<uint32_t> : BasicSerializeTraits<uint32_t, &SerializeTypeNames::kUnsignedInt> {};
template <> struct SerializeTraits<int64_t> : BasicSerializeTraits<int64_t, &SerializeTypeNames::kSInt64> {};
template <> struct SerializeTraits<uint64_t> : BasicSerializeTraits<uint64_t, &SerializeTypeNames::kUInt64> {};
template <> struct SerializeTraits<float> : BasicSerializeTraits<float, &SerializeTypeNames::kFloat> {};
template <> struct SerializeTraits<double> : BasicSerializeTraits<double, &SerializeTypeNames::kDouble> {};
// clang-format on

// Enumerations are stored as 4-byte ints.
template <class T>
    requires std::is_enum_v<T>
struct SerializeTraits<T>
{
    static_assert(sizeof(T) == 4, "stored enumerations are 4 bytes");
    static const char* GetTypeString() { return "int"; }
    static constexpr bool kIsBasicType = true;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 4;

    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

// Sequences: a count, then the elements in order, each named "data".
template <class Container, const char* const* TypeName>
struct SequenceSerializeTraits
{
    using value_type = typename Container::value_type;
    static const char* GetTypeString() { return *TypeName; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraits<value_type>::kMightContainPPtr;
    static constexpr size_t kMinimalByteSize = 4;

    template <class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, 0u);
    }
};

namespace SerializeTypeNames
{
inline constexpr const char* kVector = "vector";
inline constexpr const char* kPair = "pair";
inline constexpr const char* kString = "string";
} // namespace SerializeTypeNames

template <class T, class A>
struct SerializeTraits<std::vector<T, A>> : SequenceSerializeTraits<std::vector<T, A>, &SerializeTypeNames::kVector>
{
};
template <class T>
struct SerializeTraits<dynamic_array<T>> : SequenceSerializeTraits<dynamic_array<T>, &SerializeTypeNames::kVector>
{
};

// A string: a count and its bytes, no terminator, then alignment to 4. The Array node under it
// carries meta flag 1 and is marked as aligned after. Every pass aligns here, not only the class
// transfer after its own string fields: a string inside a pair or a sequence has no class
// transfer around it to align, and the stored bytes must match what the type tree says.
template <>
struct SerializeTraits<std::string>
{
    using value_type = char;
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimalByteSize = 4;

    template <class TransferFunction>
    static void Transfer(std::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, 1u);
        transfer.Align();
    }
};

// A pair: "first", then "second".
template <class First, class Second>
struct SerializeTraits<std::pair<First, Second>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr =
        SerializeTraits<First>::kMightContainPPtr || SerializeTraits<Second>::kMightContainPPtr;
    static constexpr size_t kMinimalByteSize =
        SerializeTraits<First>::kMinimalByteSize + SerializeTraits<Second>::kMinimalByteSize;

    template <class TransferFunction>
    static void Transfer(std::pair<First, Second>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

namespace SerializeTraitsDetail
{
template <class T>
struct IsPair : std::false_type
{
};
template <class First, class Second>
struct IsPair<std::pair<First, Second>> : std::true_type
{
};

// Resizing the sequences the read pass fills: new elements value-initialised, surplus destroyed.
template <class T, class A>
void ResizeSequence(std::vector<T, A>& data, size_t count)
{
    data.resize(count);
}
inline void ResizeSequence(std::string& data, size_t count)
{
    data.resize(count);
}
template <class T>
void ResizeSequence(dynamic_array<T>& data, size_t count)
{
    data.resize_initialized(count);
}

// Whether a sequence's elements lie contiguously as the stream holds them, so that a whole
// sequence of basic values is one copy.
template <class Container>
constexpr bool IsContiguousBasicSequence()
{
    using Element = typename Container::value_type;
    if constexpr (!SerializeTraits<Element>::kIsBasicType || std::is_same_v<Element, bool>)
        return false;
    else
        return requires(Container& c) { c.data(); };
}
} // namespace SerializeTraitsDetail
