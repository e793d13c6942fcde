#include "Runtime/Serialization/ObjectMemoryCopy.h"

#include <vector>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t transferFlags)
{
    buffer.clear();
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer(transferFlags);
    CachedWriter& writer = transfer.GetCachedWriter();
    writer.InitWrite(cacher);
    object.RunTransfer(transfer);
    // The position is read before completing: completion unlocks the last block and hands its
    // position to the cache as the stream's length, so both must agree afterwards.
    const size_t position = writer.GetPosition();
    const bool completed = writer.CompleteWriting();
    if (!completed || position != buffer.size())
        ORVEL_ERROR("Error while writing serialized data.");
}

void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t transferFlags)
{
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(transferFlags);
    CachedReader& reader = transfer.GetCachedReader();
    reader.InitRead(cacher, 0, buffer.size());
    object.RunTransfer(transfer);
    const size_t end = reader.End();
    // A read past the end is cut short by the reader (it yields zeros and keeps its position), so
    // its out-of-bounds flag says as much as the end position does.
    if (end > buffer.size() || reader.IsOutOfBounds())
        ORVEL_ERROR("Error while reading serialized data.");
}

namespace
{
bool StoredLayoutsMatch(Object& source, Object& destination)
{
    if (source.GetClassID() != destination.GetClassID())
        return false;
    // Only classes whose stored layout varies per instance can differ beyond the class id; for
    // every other class the class id fixes the layout and the tree build is skipped.
    if (!source.IsScriptComponent())
        return true;
    TypeTree sourceTree;
    TypeTree destinationTree;
    BuildTypeTree(source, sourceTree, kTransferMemoryCopy);
    BuildTypeTree(destination, destinationTree, kTransferMemoryCopy);
    return IsEqual(sourceTree, destinationTree);
}
} // namespace

void CopySerializedState(Object* source, Object* destination)
{
    if (source == nullptr || destination == nullptr)
    {
        ORVEL_ERROR("CopySerializedState: the source and the destination must both be objects; nothing is copied");
        return;
    }
    if (!StoredLayoutsMatch(*source, *destination))
    {
        ORVEL_ERROR("Source and Destination Types do not match");
        return;
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    WriteObjectToBuffer(*source, buffer, kTransferMemoryCopy);
    ReadObjectFromBuffer(*destination, buffer, kTransferMemoryCopy);
    destination->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

int IDCollectorFunctor::RemapInstanceID(int instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kMetaStrongPointer) == 0)
        return instanceID;
    Object* object = PPtr<Object>::Dereference(instanceID);
    if (object == nullptr)
        return instanceID;
    if (!m_IDs->insert(instanceID).second)
        return instanceID;
    // Recursion depth follows the longest chain of strong references, as the reference graph of
    // real data is shallow (a prefab's hierarchy, a material's textures).
    PPtrRemapTransfer transfer(0, this, false);
    object->RunTransfer(transfer);
    return instanceID;
}

void CollectStrongReferences(Object* object, InstanceIDSet& ids)
{
    if (object == nullptr)
    {
        ORVEL_ERROR("CollectStrongReferences: the object is null; nothing is collected");
        return;
    }
    IDCollectorFunctor collector(ids);
    collector.RemapInstanceID(object->GetInstanceID(), kMetaStrongPointer);
}

namespace
{
// Enters every id it is shown once, for the walk of CollectReferencedObjectIDs.
class ReferencedIDCollector : public GenerateIDFunctor
{
public:
    ReferencedIDCollector(InstanceIDSet& ids, std::vector<int>& pending) : m_IDs(ids), m_Pending(pending) {}

    int RemapInstanceID(int instanceID, uint32_t) override
    {
        if (instanceID != 0 && m_IDs.insert(instanceID).second)
            m_Pending.push_back(instanceID);
        return instanceID;
    }

private:
    InstanceIDSet& m_IDs;
    std::vector<int>& m_Pending;
};
} // namespace

void CollectReferencedObjectIDs(Object& object, InstanceIDSet& ids)
{
    std::vector<int> pending;
    ReferencedIDCollector collector(ids, pending);
    collector.RemapInstanceID(object.GetInstanceID(), 0);
    while (!pending.empty())
    {
        const int instanceID = pending.back();
        pending.pop_back();
        Object* referenced = Object::IDToPointer(instanceID);
        if (referenced == nullptr)
            continue;
        PPtrRemapTransfer transfer(0, &collector, false);
        referenced->RunTransfer(transfer);
    }
}
