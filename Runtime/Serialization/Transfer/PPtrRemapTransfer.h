#pragma once
// PPtrRemapTransfer: the pass that hands every persistent reference of an object to a
// GenerateIDFunctor, with the OR of the meta flags of every enclosing field, and (when made to
// write back) stores the functor's answer in place of the reference. Fields that cannot hold a
// reference are not visited at all.
//
// Meta flags accumulate on a stack that starts with one entry 0: a field given meta flags pushes
// (flags | top) around its transfer, so the functor sees, for example, 0x41 inside a field of 0x1
// inside a field of 0x40; an array's flags are pushed once around all its elements.

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/GenerateIDFunctor.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class PPtrRemapTransfer : public TransferBase
{
public:
    PPtrRemapTransfer(uint32_t flags, GenerateIDFunctor* functor, bool writeBack);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return true; }
    static constexpr bool IsBuildingTypeTree() { return false; }

    GenerateIDFunctor* GetIDFunctor() const { return m_Functor; }
    bool IsWritingBack() const { return m_WriteBack; }
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }

    // The functor's answer for a reference under the current meta flags; the caller stores it back
    // when IsWritingBack().
    int RemapInstanceID(int instanceID) { return m_Functor->RemapInstanceID(instanceID, m_CurrentMetaFlags); }

    template <class T>
    void Transfer(T& data, const char* /*name*/, uint32_t metaFlags = 0)
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* /*typeName*/, uint32_t metaFlags = 0)
    {
        Transfer(data, name, metaFlags);
    }

    template <class T>
    void TransferBasicData(T&)
    {
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (SerializeTraits<typename Container::value_type>::kMightContainPPtr)
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
    }

    // Elements of ordered containers are const in place: they are taken out, remapped and put
    // back, so that a changed reference also takes its sorted place.
    template <class Container, class Element>
    void TransferSTLStyleMap(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        if constexpr (SerializeTraits<Element>::kMightContainPPtr)
        {
            std::vector<Element> elements(data.begin(), data.end());
            for (auto& element : elements)
                Transfer(element, "data");
            if (m_WriteBack)
            {
                data.clear();
                for (auto& element : elements)
                    data.insert(data.end(), std::move(element));
            }
        }
    }

    void Align() {}
    void PushMetaFlag(uint32_t flags);
    void PopMetaFlag();

    void TransferTypeless(uint32_t*, const char*, uint32_t = 0) {}
    void TransferTypelessData(uint32_t, const void*) {}

private:
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags = 0;
    bool m_WriteBack;
};
