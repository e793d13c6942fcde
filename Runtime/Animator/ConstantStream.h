#pragma once
// ConstantStream: moves a relocatable constant (a tree of plain records linked by OffsetPtrs and
// counted arrays, carved from a tarvok allocator) through the stream passes of an asset: the
// binary write and read passes, the type-tree pass, and a measuring pass that adds up the bytes
// the records take in memory (the size an asset stores to reserve one block before reading).
//
// A record describes its stored fields once:
//     template <class Stream> void Transfer(Stream& stream)
//     {
//         stream.Value(m_Scale, "m_Scale");            // a number, bool, float4 or xform
//         stream.Link(m_Skeleton, "m_Skeleton");       // "OffsetPtr" with the record as "data"
//         stream.Vector(m_Count, m_Items, "m_Items");  // "vector": count, then the elements
//         stream.StaticVector(m_BoneIndex, "m_Bone");  // "staticvector" of a fixed capacity
//         stream.Align();
//     }
// and names its stored type with `static const char* GetTypeString()`; `kStreamSize` gives the
// fewest stream bytes one record takes, which bounds what a stored count may claim.
//
// The stored form:
// - a link is always stored: a null link is first given a new record with its defaults (reading
//   and writing alike), so the stream holds the record in full;
// - a vector is a signed 32-bit count then the elements; reading allocates a new array of the
//   stored count (the old one stays in the allocator, which frees only as a whole). A count that
//   is negative, or claims more elements than the bytes left can hold, is reported once by the
//   reader and read as empty;
// - a staticvector is stored like a vector; reading keeps at most its capacity and reads and
//   drops the surplus, so the fields after it are read where the writer put them. Entries a
//   shorter stored count does not reach keep what they held.
//
// Not thread safe; a stream runs on one thread with its own allocator.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok
{
// The pass that only measures: sizes and alignments of the records and arrays reached.
struct ConstantMeasure
{
    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }
    size_t bytes = 0;

    void Add(size_t size, size_t alignment)
    {
        bytes = (bytes + alignment - 1) & ~(alignment - 1);
        bytes += size;
    }
};

namespace constant_stream_detail
{
template <class T>
constexpr bool IsStreamRecord()
{
    return requires { T::GetTypeString(); };
}
template <class T>
constexpr size_t StreamSizeOf()
{
    if constexpr (requires { T::kStreamSize; })
        return T::kStreamSize;
    else if constexpr (std::is_same_v<T, math::float4>)
        return 16;
    else if constexpr (std::is_same_v<T, math::xform>)
        return 48;
    else
        return sizeof(T);
}
template <class T>
constexpr size_t AllocAlignment()
{
    return alignof(T) < 4 ? 4 : alignof(T);
}
} // namespace constant_stream_detail

template <class TransferFunction>
class ConstantStream
{
public:
    ConstantStream(TransferFunction& transfer, memory::Allocator& allocator) : m_Transfer(transfer), m_Allocator(allocator) {}

    TransferFunction& GetTransfer() { return m_Transfer; }
    memory::Allocator& GetAllocator() { return m_Allocator; }
    static constexpr bool IsReading() { return TransferFunction::IsReading(); }
    static constexpr bool IsWriting() { return TransferFunction::IsWriting(); }
    static constexpr bool IsBuildingTypeTree() { return TransferFunction::IsBuildingTypeTree(); }
    static constexpr bool IsMeasuring() { return std::is_same_v<TransferFunction, ConstantMeasure>; }

    // The root record itself ("m_Avatar" of an Avatar): opened as a field of the given name.
    template <class T>
    void Root(T& record, const char* name)
    {
        if constexpr (IsMeasuring())
            m_Transfer.Add(sizeof(T), constant_stream_detail::AllocAlignment<T>());
        Element(record, name);
    }

    // A record stored inline in its parent (a field of record type).
    template <class T>
    void Record(T& record, const char* name)
    {
        Element(record, name);
    }

    // A number, a bool, a float4 or an xform.
    template <class T>
    void Value(T& value, const char* name)
    {
        if constexpr (std::is_same_v<T, math::float4>)
        {
            Open(name, "float4", &value);
            Value(value.x, "x");
            Value(value.y, "y");
            Value(value.z, "z");
            Value(value.w, "w");
            Close();
        }
        else if constexpr (std::is_same_v<T, math::xform>)
        {
            Open(name, "xform", &value);
            Value(value.t, "t");
            Value(value.q, "q");
            Value(value.s, "s");
            Close();
        }
        else if constexpr (IsMeasuring())
        {
        }
        else
        {
            static_assert(std::is_arithmetic_v<T>, "a stored value is a number, a bool, a float4 or an xform");
            m_Transfer.Transfer(value, name);
        }
    }

    // A link to one record: "OffsetPtr" with the record as "data".
    template <class T>
    void Link(OffsetPtr<T>& link, const char* name)
    {
        Open(name, "OffsetPtr", &link);
        if constexpr (IsBuildingTypeTree())
        {
            T sample;
            Element(sample, "data");
        }
        else if constexpr (IsMeasuring())
        {
            // A null link is stored (and read back) as a record with its defaults.
            m_Transfer.Add(sizeof(T), constant_stream_detail::AllocAlignment<T>());
            if (!link.IsNull())
            {
                Element(*link, "data");
            }
            else
            {
                T sample;
                Element(sample, "data");
            }
        }
        else
        {
            if (link.IsNull())
                link = m_Allocator.Construct<T>(constant_stream_detail::AllocAlignment<T>());
            Element(*link, "data");
        }
        Close();
    }

    // A counted array: "vector" ("Array": "size", then each element as "data").
    template <class T>
    void Vector(uint32_t& count, OffsetPtr<T>& data, const char* name)
    {
        Open(name, "vector", &data);
        if constexpr (IsBuildingTypeTree())
        {
            int32_t size = static_cast<int32_t>(count);
            m_Transfer.BeginArray("Array", "Array", &size, 0);
            T sample;
            Element(sample, "data");
            m_Transfer.EndArray();
        }
        else if constexpr (IsMeasuring())
        {
            if (count != 0 && !data.IsNull())
            {
                m_Transfer.Add(count * sizeof(T), constant_stream_detail::AllocAlignment<T>());
                for (uint32_t i = 0; i < count; ++i)
                    Element(data[i], "data");
            }
        }
        else if constexpr (IsReading())
        {
            int32_t stored = 0;
            if (!m_Transfer.GetCachedReader().ReadCheckedCount(stored, constant_stream_detail::StreamSizeOf<T>()))
                stored = 0;
            count = static_cast<uint32_t>(stored);
            T* elements = stored > 0 ? m_Allocator.ConstructArray<T>(count, constant_stream_detail::AllocAlignment<T>()) : nullptr;
            if (elements == nullptr)
                count = 0;
            data = elements;
            ReadElements(elements, count);
        }
        else
        {
            T* elements = data.Get();
            int32_t stored = elements != nullptr ? static_cast<int32_t>(count) : 0;
            m_Transfer.GetCachedWriter().Write(stored);
            for (int32_t i = 0; i < stored; ++i)
                Element(elements[i], "data");
        }
        Close();
    }

    // A fixed-capacity array inside its record: "staticvector", stored as a count and the elements.
    template <class T, size_t N>
    void StaticVector(T (&array)[N], const char* name)
    {
        Open(name, "staticvector", &array);
        if constexpr (IsBuildingTypeTree())
        {
            int32_t size = static_cast<int32_t>(N);
            m_Transfer.BeginArray("Array", "Array", &size, 0);
            T sample{};
            Element(sample, "data");
            m_Transfer.EndArray();
        }
        else if constexpr (IsMeasuring())
        {
        }
        else if constexpr (IsReading())
        {
            int32_t stored = 0;
            if (!m_Transfer.GetCachedReader().ReadCheckedCount(stored, constant_stream_detail::StreamSizeOf<T>()))
                stored = 0;
            const size_t kept = static_cast<size_t>(stored) < N ? static_cast<size_t>(stored) : N;
            ReadElements(array, static_cast<uint32_t>(kept));
            // The surplus is read and dropped: the record has room for N.
            if (static_cast<size_t>(stored) > N)
                ORVEL_WARNING("The stored %s holds %d entries, more than its capacity of %zu; the rest are skipped", name, stored, N);
            for (size_t i = kept; i < static_cast<size_t>(stored); ++i)
            {
                T surplus{};
                Element(surplus, "data");
            }
        }
        else
        {
            int32_t stored = static_cast<int32_t>(N);
            m_Transfer.GetCachedWriter().Write(stored);
            for (size_t i = 0; i < N; ++i)
                Element(array[i], "data");
        }
        Close();
    }

    void Align()
    {
        if constexpr (!IsMeasuring())
            m_Transfer.Align();
    }
    void SetVersion(int version)
    {
        if constexpr (!IsMeasuring())
            m_Transfer.SetVersion(version);
    }

private:
    template <class T>
    void Element(T& element, const char* name)
    {
        if constexpr (constant_stream_detail::IsStreamRecord<T>())
        {
            Open(name, T::GetTypeString(), &element);
            element.Transfer(*this);
            Close();
        }
        else
        {
            Value(element, name);
        }
    }

    template <class T>
    void ReadElements(T* elements, uint32_t count)
    {
        if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        {
            if (count != 0)
                m_Transfer.GetCachedReader().Read(elements, count * sizeof(T));
        }
        else
        {
            for (uint32_t i = 0; i < count; ++i)
                Element(elements[i], "data");
        }
    }

    void Open(const char* name, const char* typeName, const void* data)
    {
        if constexpr (IsBuildingTypeTree())
            m_Transfer.BeginField(name, typeName, data, 0);
    }
    void Close()
    {
        if constexpr (IsBuildingTypeTree())
            m_Transfer.EndField();
    }

    TransferFunction& m_Transfer;
    memory::Allocator& m_Allocator;
};

// The bytes a constant's records take in memory, alignment included, plus the 15 bytes of slack
// that a chained allocator asks of a request's worst-case alignment: a block of this size holds
// the whole constant when its records are carved in the order the stream visits them.
template <class T>
size_t MeasureConstant(T& root, memory::Allocator& allocator)
{
    ConstantMeasure measure;
    ConstantStream<ConstantMeasure> stream(measure, allocator);
    stream.Root(root, "Base");
    return measure.bytes + 15;
}
} // namespace tarvok
