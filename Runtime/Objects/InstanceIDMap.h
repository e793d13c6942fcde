#pragma once
// InstanceIDMap: the process-wide map from instance id to object, an open-addressing hash map
// (sparsehash's dense_hash_map) whose empty and deleted markers are the keys -1 and -2. Keys go
// through Robert Jenkins' 32-bit integer mix before they pick a bucket: instance ids are even and
// dense, and the table's power-of-two bucket count would otherwise leave every odd bucket unused.
// The buckets are allocated under the label STL with 16-byte alignment.
//
// Only the object root's translation units include this header; everyone else goes through the
// Object functions.

#include <cstddef>
#include <cstdint>
#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/LabelledAllocator.h"

class Object;

struct InstanceIDHash
{
    size_t operator()(int key) const
    {
        uint32_t a = static_cast<uint32_t>(key);
        a = (a + 0x7ed55d16u) + (a << 12);
        a = (a ^ 0xc761c23cu) ^ (a >> 19);
        a = (a + 0x165667b1u) + (a << 5);
        a = (a + 0xd3a2646cu) ^ (a << 9);
        a = (a + 0xfd7046c5u) + (a << 3);
        a = (a ^ 0xb55a4f09u) ^ (a >> 16);
        return a;
    }
};

using InstanceIDMap = google::dense_hash_map<int, Object*, InstanceIDHash, std::equal_to<int>,
                                             LabelledAllocator<std::pair<const int, Object*>, kMemSTL>>;

// Sets up a map the way the object root's map is: kInstanceIDMapInitialBuckets buckets, empty key
// -1 and deleted key -2. The map object itself is allocated under BaseObject.
InstanceIDMap* CreateInstanceIDMap();
void DestroyInstanceIDMap(InstanceIDMap* map);
// True for the keys the map reserves as markers: such a key must never be inserted, looked up or
// erased (the table would take the marker for a real entry or assert).
inline bool IsReservedInstanceIDMapKey(int key) { return key == -1 || key == -2; }

// The process-wide map (null before Object::StaticInitialize and after Object::StaticDestroy).
InstanceIDMap* GetInstanceIDMap();
