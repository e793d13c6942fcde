#include "Runtime/Serialization/InstanceIDRemapper.h"

#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/MemoryPool.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
constexpr int32_t kMaxInstanceID = std::numeric_limits<int32_t>::max();
} // namespace

void* RemapperPoolAllocate(MemoryPool* pool, size_t bytes)
{
    if (pool != nullptr && bytes <= static_cast<size_t>(pool->GetBlockSize()))
        return pool->Allocate();
    return MallocWithLabel(bytes, kDefaultMemoryAlignment, kMemSerialization, kAllocateOptionNone, __FILE__, __LINE__);
}

void RemapperPoolFree(MemoryPool* pool, void* p, size_t bytes)
{
    // The same size test as the allocation, so a block always goes back where it came from.
    if (pool != nullptr && bytes <= static_cast<size_t>(pool->GetBlockSize()))
        pool->Deallocate(p);
    else
        FreeWithLabel(p, kMemSerialization);
}

Remapper::Remapper()
    : m_Pool(ORVEL_NEW(kMemSerialization, MemoryPool)(true, "Remapper pool", kPoolBlockSize, kPoolBubbleSize, kMemSerialization)),
      m_IdentifierMap(std::less<SerializedObjectIdentifier>(), IdentifierMap::allocator_type(m_Pool)),
      m_InstanceMap(std::less<int32_t>(), InstanceMap::allocator_type(m_Pool))
{
}

Remapper::~Remapper()
{
    // The maps hand their nodes back to the pool before it goes.
    m_IdentifierMap.clear();
    m_InstanceMap.clear();
    ORVEL_DELETE(m_Pool, kMemSerialization);
}

int32_t Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    // Only local ids the range covers are computed: one beyond it (an object of the file that is
    // not part of this load) would land on ids handed out after the range, one below 0 on ids
    // handed out before it. Those take stored ids like any other.
    IdentifierMap::iterator found = m_IdentifierMap.lower_bound(identifier);
    if (found != m_IdentifierMap.end() && found->first == identifier)
        return found->second;
    // A stored id, made before the range, wins over the computed one: otherwise the object would
    // be read a second time under a second id.
    if (m_PreallocatedFileIndex != -1 && identifier.serializedFileIndex == m_PreallocatedFileIndex &&
        identifier.localID >= 0 && identifier.localID <= (m_PreallocatedEnd - m_PreallocatedBase) / 2)
        return m_PreallocatedBase + 2 * identifier.localID;

    // Ids are never reused, so running out is final: refuse rather than wrap onto the negative
    // run-time ids.
    if (m_HighestID > kMaxInstanceID - 2)
    {
        ORVEL_ERROR("Out of instance ids for serialized objects (file index %d, local id %d)",
                    identifier.serializedFileIndex, identifier.localID);
        return 0;
    }
    m_HighestID += 2;
    m_IdentifierMap.emplace_hint(found, identifier, m_HighestID);
    m_InstanceMap.emplace(m_HighestID, identifier);
    return m_HighestID;
}

bool Remapper::FindStoredInstanceID(const SerializedObjectIdentifier& identifier, int32_t& outInstanceID) const
{
    IdentifierMap::const_iterator found = m_IdentifierMap.find(identifier);
    outInstanceID = found != m_IdentifierMap.end() ? found->second : 0;
    return found != m_IdentifierMap.end();
}

bool Remapper::Lookup(int32_t instanceID, SerializedObjectIdentifier& outIdentifier) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        outIdentifier = SerializedObjectIdentifier(m_PreallocatedFileIndex, (instanceID - m_PreallocatedBase) / 2);
        return true;
    }
    InstanceMap::const_iterator found = m_InstanceMap.find(instanceID);
    if (found != m_InstanceMap.end())
    {
        outIdentifier = found->second;
        return true;
    }
    outIdentifier = SerializedObjectIdentifier(-1, 0);
    return false;
}

void Remapper::Remove(int32_t instanceID)
{
    InstanceMap::iterator found = m_InstanceMap.find(instanceID);
    if (found == m_InstanceMap.end())
        return;
    m_IdentifierMap.erase(found->second);
    m_InstanceMap.erase(found);
}

void Remapper::RemoveFile(int32_t serializedFileIndex, dynamic_array<int32_t>& outInstanceIDs)
{
    const IdentifierMap::iterator begin =
        m_IdentifierMap.lower_bound(SerializedObjectIdentifier(serializedFileIndex, std::numeric_limits<int32_t>::min()));
    const IdentifierMap::iterator end =
        m_IdentifierMap.upper_bound(SerializedObjectIdentifier(serializedFileIndex, std::numeric_limits<int32_t>::max()));
    for (IdentifierMap::iterator i = begin; i != end; ++i)
    {
        if (i->first.serializedFileIndex != serializedFileIndex)
            ORVEL_ASSERT_FAILED("i->first.serializedFileIndex != serializedFileIndex");
        m_InstanceMap.erase(i->second);
        outInstanceIDs.push_back(i->second);
    }
    m_IdentifierMap.erase(begin, end);
}

void Remapper::CollectLoadedInstanceIDs(int32_t serializedFileIndex, std::set<int32_t>& outInstanceIDs) const
{
    IdentifierMap::const_iterator i =
        m_IdentifierMap.lower_bound(SerializedObjectIdentifier(serializedFileIndex, std::numeric_limits<int32_t>::min()));
    for (; i != m_IdentifierMap.end() && i->first.serializedFileIndex == serializedFileIndex; ++i)
    {
        if (Object::IDToPointerNoLock(i->second) != nullptr)
            outInstanceIDs.insert(i->second);
    }
}

void Remapper::ReserveInstanceIDsUpTo(int32_t minimum)
{
    if (m_HighestID < minimum)
        m_HighestID = minimum;
}

bool Remapper::SetPreallocatedRange(int32_t serializedFileIndex, const int32_t* localIDs, size_t count)
{
    if (m_PreallocatedFileIndex != -1 || serializedFileIndex < 0 || (localIDs == nullptr && count != 0))
        return false;

    int64_t largest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (localIDs[i] < 0)
            return false;
        if (localIDs[i] > largest)
            largest = localIDs[i];
    }
    // Computed in 64 bits: the end must still be a valid positive int32 id.
    const int64_t base = static_cast<int64_t>(m_HighestID) + 2;
    const int64_t end = base + 2 * largest;
    if (end > kMaxInstanceID)
        return false;

    m_PreallocatedBase = static_cast<int32_t>(base);
    m_PreallocatedEnd = static_cast<int32_t>(end);
    m_PreallocatedFileIndex = serializedFileIndex;
    m_HighestID = m_PreallocatedEnd;
    return true;
}

void Remapper::ClearPreallocatedRange()
{
    m_PreallocatedBase = 0;
    m_PreallocatedEnd = 0;
    m_PreallocatedFileIndex = -1;
}

bool Remapper::IsInPreallocatedRange(int32_t instanceID) const
{
    return m_PreallocatedFileIndex != -1 && instanceID >= m_PreallocatedBase && instanceID <= m_PreallocatedEnd;
}
