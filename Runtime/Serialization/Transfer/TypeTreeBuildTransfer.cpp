#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

#include <cstdint>

#include "Runtime/Core/ErrorReporting.h"

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& root, uint32_t flags, const void* objectBase, int objectSize)
    : TransferBase(flags)
    , m_Root(&root)
    , m_ObjectBase(static_cast<const char*>(objectBase))
    , m_ObjectSize(objectSize < 0 ? 0 : objectSize)
{
}

void TypeTreeBuildTransfer::BeginField(const char* name, const char* typeName, const void* data, uint32_t metaFlags)
{
    const char* fieldName = name != nullptr ? name : "";
    const char* fieldType = typeName != nullptr ? typeName : "";

    TypeTree* node;
    if (m_ActiveFather == nullptr)
    {
        // The first field is the root itself; its own flags are not inherited from anything.
        node = m_Root;
        node->m_Father = nullptr;
        node->m_MetaFlags = metaFlags;
        // Assignment keeps a node's own offset, so a reused root could still hold the offset of
        // an earlier build; only this build's answer may stand.
        node->m_ByteOffset = -1;
    }
    else
    {
        TypeTree& child = m_ActiveFather->m_Children.emplace_back();
        child.m_Father = m_ActiveFather;
        // The child-aligned bit describes what lies below a node, so it is never inherited: it comes
        // back up through EndField from the children that are actually aligned.
        child.m_MetaFlags = (m_ActiveFather->m_MetaFlags | metaFlags) & ~static_cast<uint32_t>(kMetaChildAligned);
        node = &child;
    }
    node->m_TypeName.assign(fieldType);
    node->m_FieldName.assign(fieldName);
    node->m_ByteSize = 0;

    if ((node->m_MetaFlags & kMetaUnindexed) != 0 && HasFlag(kTransferSkipUnindexed))
        node->m_Index = -1;
    else
        node->m_Index = m_NextIndex++;

    m_ActiveFather = node;

    // Compared as integers: the storage of an array element is a temporary on the stack, unrelated
    // to the object, and a pointer difference between unrelated objects is not defined.
    if (data != nullptr && m_ObjectBase != nullptr)
    {
        const intptr_t offset =
            static_cast<intptr_t>(reinterpret_cast<uintptr_t>(data) - reinterpret_cast<uintptr_t>(m_ObjectBase));
        if (offset >= 0 && offset < m_ObjectSize)
            node->m_ByteOffset = static_cast<int32_t>(offset);
    }
    node->m_DirectData = const_cast<void*>(data);
}

void TypeTreeBuildTransfer::EndField()
{
    TypeTree* node = m_ActiveFather;
    if (node == nullptr)
    {
        ORVEL_ERROR("TypeTreeBuildTransfer: EndField without an open field.");
        return;
    }
    TypeTree* father = node->m_Father;
    m_ActiveFather = father;
    if (father == nullptr)
        return;

    if (node->m_ByteSize == -1)
        father->m_ByteSize = -1;
    else if (father->m_ByteSize != -1)
        father->m_ByteSize += node->m_ByteSize;

    if ((node->m_MetaFlags & kMetaChildAligned) != 0)
        father->m_MetaFlags |= kMetaChildAligned;
}

void TypeTreeBuildTransfer::BeginArray(const char* name, const char* typeName, const void* sizeData,
                                       uint32_t metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    m_ActiveFather->m_IsArray = 1;

    BeginField("size", "int", sizeData, 0);
    m_ActiveFather->m_ByteSize = 4;
    EndField();
}

void TypeTreeBuildTransfer::EndArray()
{
    if (m_ActiveFather == nullptr)
    {
        ORVEL_ERROR("TypeTreeBuildTransfer: EndArray without an open array.");
        return;
    }
    m_ActiveFather->m_ByteSize = -1;
    EndField();
}

void TypeTreeBuildTransfer::SetVersion(int version)
{
    if (m_ActiveFather == nullptr)
    {
        ORVEL_ERROR("TypeTreeBuildTransfer: SetVersion without an open field.");
        return;
    }
    m_ActiveFather->m_Version = version;
}

void TypeTreeBuildTransfer::Align()
{
    // Aligning before any field is opened, or inside a field with no children yet, has no field to
    // mark; the stream passes align at the same point regardless, so nothing is lost.
    if (m_ActiveFather == nullptr || m_ActiveFather->m_Children.empty())
        return;
    m_ActiveFather->m_Children.back().m_MetaFlags |= kMetaAlignAfter;
    m_ActiveFather->m_MetaFlags |= kMetaChildAligned;
}

void TypeTreeBuildTransfer::AddMetaFlag(uint32_t flags)
{
    if (m_ActiveFather == nullptr)
    {
        ORVEL_ERROR("TypeTreeBuildTransfer: AddMetaFlag without an open field.");
        return;
    }
    m_ActiveFather->m_MetaFlags |= flags;
}

void TypeTreeBuildTransfer::TransferTypeless(uint32_t* byteCount, const char* name, uint32_t metaFlags)
{
    BeginArray(name, "TypelessData", byteCount, metaFlags);
    BeginField("data", "UInt8", nullptr, metaFlags);
    m_ActiveFather->m_ByteSize = 1;
    EndField();
    EndArray();
    Align();
}

void TypeTreeBuildTransfer::ReportNoOpenField()
{
    ORVEL_ERROR("TypeTreeBuildTransfer: a value was described outside any field.");
}
