#pragma once
// TypeTreeBuildTransfer: the pass that describes fields instead of moving their bytes. The first
// field opened fills the root given at construction; every later one becomes a child of the field
// being built. Byte sizes add up towards the root (-1 as soon as anything varies), meta flags are
// inherited from the father, and Align marks the field after which the stream is aligned.
#include <cstdint>

#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

class TypeTreeBuildTransfer : public TransferBase
{
public:
    // objectBase and objectSize locate the described object, so that fields inside it get their
    // byte offsets; both may be null/0.
    TypeTreeBuildTransfer(TypeTree& root, uint32_t flags, const void* objectBase = nullptr, int objectSize = 0);

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsBuildingTypeTree() { return true; }

    // The node being built; null before the first field and after the root is closed.
    TypeTree* GetActiveNode() const { return m_ActiveFather; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0)
    {
        BeginField(name, SerializeTraits<T>::GetTypeString(), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = 0)
    {
        BeginField(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndField();
    }

    template <class T>
    void TransferBasicData(T&)
    {
        if (m_ActiveFather == nullptr)
        {
            ReportNoOpenField();
            return;
        }
        m_ActiveFather->m_ByteSize = static_cast<int32_t>(sizeof(T));
    }

    // One "Array" node with its "size" child and one element, described from a temporary.
    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = 0)
    {
        int32_t size = static_cast<int32_t>(data.size());
        BeginArray("Array", "Array", &size, metaFlags);
        typename Container::value_type element{};
        Transfer(element, "data");
        EndArray();
    }
    template <class Container, class Element>
    void TransferSTLStyleMap(Container& data, uint32_t metaFlags = 0)
    {
        int32_t size = static_cast<int32_t>(data.size());
        BeginArray("Array", "Array", &size, metaFlags);
        Element element{};
        Transfer(element, "data");
        EndArray();
    }

    // The build operations the field transfers reach through the pass.
    void BeginField(const char* name, const char* typeName, const void* data, uint32_t metaFlags);
    void EndField();
    void BeginArray(const char* name, const char* typeName, const void* sizeData, uint32_t metaFlags);
    void EndArray();
    void SetVersion(int version);
    void Align();
    // ORs flags into the node being built (the math records mark their own node this way).
    void AddMetaFlag(uint32_t flags);
    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags = 0);
    void TransferTypelessData(uint32_t, const void*) {}

private:
    void ReportNoOpenField();

    TypeTree* m_Root;
    TypeTree* m_ActiveFather = nullptr;
    const char* m_ObjectBase;
    int m_ObjectSize;
    int m_NextIndex = 0;
};
