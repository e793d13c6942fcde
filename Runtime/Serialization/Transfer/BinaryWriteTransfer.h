#pragma once
// BinaryWriteTransfer: the pass that appends every field's bytes to a CachedWriter, in the native
// byte order: basic values as their bytes, strings and sequences as a 4-byte signed count then the
// elements, references as (m_FileID, m_PathID). Alignment happens only where a class transfer
// calls Align.
//
// The caller binds the writer to a sink, runs an object's write slot and completes the writer:
//     BinaryWriteTransfer transfer(flags);
//     transfer.GetCachedWriter().InitWrite(cacher);
//     object.RunTransfer(transfer);
//     transfer.GetCachedWriter().CompleteWriting();

#include <cstdint>

#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class BinaryWriteTransfer : public TransferBase
{
public:
    // Every caller writes for the running platform (-2).
    static constexpr int kRunningPlatform = -2;

    explicit BinaryWriteTransfer(uint32_t flags = 0, int targetPlatform = kRunningPlatform, int reserved = 0)
        : TransferBase(flags), m_TargetPlatform(targetPlatform), m_Reserved(reserved)
    {
    }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    int GetTargetPlatform() const { return m_TargetPlatform; }
    int GetReserved() const { return m_Reserved; }
    CachedWriter& GetCachedWriter() { return m_Writer; }

    template <class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* /*name*/, const char* /*typeName*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, *this);
    }

    template <class T>
    void TransferBasicData(T& data)
    {
        m_Writer.Write(data);
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        const int32_t count = static_cast<int32_t>(data.size());
        m_Writer.Write(count);
        if constexpr (SerializeTraitsDetail::IsContiguousBasicSequence<Container>())
        {
            if (count > 0)
                m_Writer.Write(data.data(), static_cast<size_t>(count) * sizeof(typename Container::value_type));
        }
        else
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
    }

    template <class Container, class Element>
    void TransferSTLStyleMap(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        const int32_t count = static_cast<int32_t>(data.size());
        m_Writer.Write(count);
        for (auto& element : data)
        {
            // Keys of ordered containers are const; writing reads them only.
            if constexpr (SerializeTraitsDetail::IsPair<Element>::value)
            {
                Transfer(const_cast<typename Element::first_type&>(element.first), "first");
                Transfer(element.second, "second");
            }
            else
            {
                Transfer(const_cast<Element&>(element), "data");
            }
        }
    }

    void Align() { m_Writer.Align(); }

    // A raw blob in two steps, so that a reader can allocate between them: the 4-byte count...
    void TransferTypeless(uint32_t* byteCount, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        m_Writer.Write(*byteCount);
    }
    // ...then the bytes and the alignment (also after an empty blob).
    void TransferTypelessData(uint32_t byteCount, const void* data)
    {
        if (byteCount != 0)
            m_Writer.Write(data, byteCount);
        m_Writer.Align();
    }

private:
    CachedWriter m_Writer;
    int m_TargetPlatform;
    int m_Reserved;
};
