#pragma once
// Remapper: the two-way table between the instance ids by which the engine knows the objects of
// serialized files and their place in those files, {serialized file index, local id}. The file
// index is the one under which the persistent manager registered the file's path.
//
// It hands out every positive instance id of the engine: 2, 4, 6, ... each 2 above the highest id
// handed out or reserved so far, never reused (run-time objects take negative ids). For one file
// being loaded whole it can hold a preallocated range, in which ids are computed as
// base + 2 x local id instead of being stored, so that a level of thousands of objects enters no
// map entry. An object of that file that already had a stored id (an asset of the global data file
// reached through a global manager before its scene part is loaded as the first level) keeps it.
//
// The range is refused for a file whose local ids do not all fit it: a negative local id would fall
// below the base, onto ids already handed out, and a large one would carry base + 2 x local id past
// the int32 range. Such a file is loaded with stored ids instead (SetPreallocatedRange answers
// false).
//
// No lock of its own: every access runs under the persistent manager's main mutex, on the main
// thread or on the loading thread. Map nodes come from one fixed-size pool ("Remapper pool"), so
// that loading many objects does not call the general allocator for each entry; the record and the
// pool's bubbles live under the Serialization label.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

class MemoryPool;

// The pool side of RemapperPoolAllocator: a request of at most one block comes from the pool,
// anything else from the heap under the Serialization label.
void* RemapperPoolAllocate(MemoryPool* pool, size_t bytes);
void RemapperPoolFree(MemoryPool* pool, void* p, size_t bytes);

// The place of a stored object. A file index of -1 names no object.
struct SerializedObjectIdentifier
{
    int32_t serializedFileIndex = -1;
    int32_t localID = 0;

    SerializedObjectIdentifier() = default;
    SerializedObjectIdentifier(int32_t fileIndex, int32_t local) : serializedFileIndex(fileIndex), localID(local) {}

    // By file index, then local id, both signed: the entries of one file are one contiguous run.
    bool operator<(const SerializedObjectIdentifier& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return localID < other.localID;
    }
    bool operator==(const SerializedObjectIdentifier& other) const
    {
        return serializedFileIndex == other.serializedFileIndex && localID == other.localID;
    }
};

// A standard-library allocator that serves single nodes from a MemoryPool and anything else (or
// anything larger than a block) from the heap under the Serialization label. Containers that share
// a pool must be destroyed before it.
template <class T>
class RemapperPoolAllocator
{
public:
    using value_type = T;

    explicit RemapperPoolAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template <class U>
    RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) : m_Pool(other.GetPool())
    {
    }

    T* allocate(size_t count) { return static_cast<T*>(RemapperPoolAllocate(m_Pool, count * sizeof(T))); }
    void deallocate(T* p, size_t count) { RemapperPoolFree(m_Pool, p, count * sizeof(T)); }

    MemoryPool* GetPool() const { return m_Pool; }
    template <class U>
    bool operator==(const RemapperPoolAllocator<U>& other) const
    {
        return m_Pool == other.GetPool();
    }
    template <class U>
    bool operator!=(const RemapperPoolAllocator<U>& other) const
    {
        return m_Pool != other.GetPool();
    }

private:
    MemoryPool* m_Pool;
};

class Remapper
{
public:
    // The size of one map node of either map: the tree links plus a 12-byte entry, rounded to the
    // pointer size (28 bytes with 32-bit pointers, 48 with 64-bit ones).
    static constexpr int kPoolBlockSize =
        static_cast<int>((4 * sizeof(void*) + 12 + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));
    static constexpr int kPoolBubbleSize = 16384;

    using IdentifierMap = std::map<SerializedObjectIdentifier, int32_t, std::less<SerializedObjectIdentifier>,
                                   RemapperPoolAllocator<std::pair<const SerializedObjectIdentifier, int32_t>>>;
    using InstanceMap = std::map<int32_t, SerializedObjectIdentifier, std::less<int32_t>,
                                 RemapperPoolAllocator<std::pair<const int32_t, SerializedObjectIdentifier>>>;

    // The pool, empty maps, highest id 0, no preallocated range.
    Remapper();
    // Returns every node to the pool, then frees the pool.
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // The id of the identifier, made (highest + 2) on first request. File index -1 gives 0; an
    // identifier of the preallocated file whose local id the range covers gives base + 2 x local
    // id and enters no map entry (other local ids of that file take stored ids), unless it has a
    // stored id from before the range: one stored object keeps one id, however it is reached. When
    // the id space is used up, 0 is answered and reported.
    int32_t GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);
    // The stored id of the identifier (never a computed one of the range), or false.
    bool FindStoredInstanceID(const SerializedObjectIdentifier& identifier, int32_t& outInstanceID) const;
    // The identifier of an id: inside the active range {range file, (id - base) / 2}, else the
    // stored one. An unknown id answers {-1, 0} and false.
    bool Lookup(int32_t instanceID, SerializedObjectIdentifier& outIdentifier) const;
    // Forgets the id's stored entry (both directions). An unknown id, or one of the preallocated
    // range, changes nothing.
    void Remove(int32_t instanceID);
    // Forgets every stored entry of the file and appends their ids to outInstanceIDs, in local id
    // order.
    void RemoveFile(int32_t serializedFileIndex, dynamic_array<int32_t>& outInstanceIDs);
    // Inserts into outInstanceIDs the ids of the file's stored entries whose object is alive in the
    // id-to-object map. Reads the map without its lock (the caller is on the main thread or holds
    // it).
    void CollectLoadedInstanceIDs(int32_t serializedFileIndex, std::set<int32_t>& outInstanceIDs) const;

    // Raises the highest id to at least minimum; it never goes down.
    void ReserveInstanceIDsUpTo(int32_t minimum);
    int32_t GetHighestInstanceID() const { return m_HighestID; }

    // Sets the preallocated range of a file about to be loaded whole over the given local ids: with
    // L the largest of them and of 0, base = highest + 2, end = base + 2 x L, and the highest id
    // becomes end. Refused (false, nothing changed) when a range is already active, when the file
    // index is negative, or when a local id is negative or too large for base + 2 x local id to
    // stay within int32: the caller then gives that file stored ids.
    bool SetPreallocatedRange(int32_t serializedFileIndex, const int32_t* localIDs, size_t count);
    // Ends the range (base 0, end 0, file index -1): its ids no longer map back to the file.
    void ClearPreallocatedRange();
    bool HasPreallocatedRange() const { return m_PreallocatedFileIndex != -1; }
    // The active range covers the id (base <= id <= end).
    bool IsInPreallocatedRange(int32_t instanceID) const;
    int32_t GetPreallocatedBase() const { return m_PreallocatedBase; }
    int32_t GetPreallocatedEnd() const { return m_PreallocatedEnd; }
    int32_t GetPreallocatedFileIndex() const { return m_PreallocatedFileIndex; }

    size_t GetStoredCount() const { return m_InstanceMap.size(); }

private:
    MemoryPool* m_Pool;
    IdentifierMap m_IdentifierMap;
    InstanceMap m_InstanceMap;
    int32_t m_HighestID = 0;
    int32_t m_PreallocatedBase = 0;
    int32_t m_PreallocatedEnd = 0;
    int32_t m_PreallocatedFileIndex = -1;
};
