#pragma once
// BinaryReadTransfer: the pass that fills every field from a CachedReader, reading what the write
// pass wrote. Every string and sequence count goes through CachedReader::ReadCheckedCount: a count
// below 0, or one whose elements could not fit in the bytes left in the reader's range, reports the
// corrupted-file message once and leaves the field empty, so a corrupt count never allocates what
// it claims. Reads past the range yield zeros (the reader reports them), so every field ends in a
// defined state.
//
//     BinaryReadTransfer transfer(flags);
//     transfer.GetCachedReader().InitRead(cacher, position, size);
//     object.RunTransfer(transfer);
//     transfer.GetCachedReader().End();

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "Runtime/Serialization/Transfer/CachedReader.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class BinaryReadTransfer : public TransferBase
{
public:
    explicit BinaryReadTransfer(uint32_t flags = 0) : TransferBase(flags) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    CachedReader& GetCachedReader() { return m_Reader; }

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
        if constexpr (std::is_same_v<T, bool>)
        {
            // A stored bool is one byte; any byte but 0 is true. Copying the byte into the bool
            // would make every other value an invalid bool.
            uint8_t byte = 0;
            m_Reader.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Reader.Read(data);
        }
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = typename Container::value_type;
        if (m_Reader.GetActiveResourceImage() != nullptr)
        {
            // The bytes lie in the resource image: the stream holds their count and offset. Only
            // arrays built to live in the image take them; any other array consumes both words
            // and keeps what it held.
            uint32_t ignoredCount = 0;
            m_Reader.ReadResourceImageArray(sizeof(Element), ignoredCount);
            return;
        }

        int32_t count = 0;
        if (!m_Reader.ReadCheckedCount(count, SerializeTraits<Element>::kMinimalByteSize))
        {
            SerializeTraitsDetail::ResizeSequence(data, 0);
            return;
        }
        if constexpr (std::is_same_v<Container, std::string>)
        {
            // A string whose bytes lie in the locked block takes them as they are, without first
            // filling the characters it is resized to.
            if (const unsigned char* bytes = m_Reader.ReadInPlace(static_cast<size_t>(count)))
            {
                data.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
                return;
            }
        }
        SerializeTraitsDetail::ResizeSequence(data, static_cast<size_t>(count));
        if constexpr (SerializeTraitsDetail::IsContiguousBasicSequence<Container>())
        {
            if (count > 0)
                m_Reader.Read(data.data(), static_cast<size_t>(count) * sizeof(Element));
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
        data.clear();
        int32_t count = 0;
        if (!m_Reader.ReadCheckedCount(count, SerializeTraits<Element>::kMinimalByteSize))
            return;
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            Transfer(element, "data");
            data.insert(data.end(), std::move(element));
        }
    }

    void Align() { m_Reader.Align(); }

    // The 4-byte count of a raw blob; the caller allocates, then reads the bytes with
    // TransferTypelessData. The count is not trusted here: the caller checks it against
    // GetCachedReader().GetBytesLeftInRange() before allocating.
    void TransferTypeless(uint32_t* byteCount, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        m_Reader.Read(*byteCount);
    }
    // The blob's bytes into the buffer, or skipped without one; then the alignment, which the
    // write pass also makes after an empty blob. (Skipping it for 0 bytes would read every field
    // after an empty blob at an unaligned count from the wrong place.)
    void TransferTypelessData(uint32_t byteCount, void* data)
    {
        if (byteCount != 0)
        {
            if (data != nullptr)
                m_Reader.Read(data, byteCount);
            else
                m_Reader.Skip(byteCount);
        }
        m_Reader.Align();
    }

private:
    CachedReader m_Reader;
};
