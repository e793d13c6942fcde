#pragma once
// InstanceIDMap: the process-wide map from instance id to object, an open-addressing hash map
// (sparsehash's dense_hash_map) whose empty and deleted markers are the keys -1 and -2. Keys go
// through InstanceIDHash before they pick a bucket.
// The buckets are allocated under the label STL with 16-byte alignment.
//
// Only the object root's translation units include this header; everyone else goes through the
// Object functions.

#include <cstddef>
#include <cstdint>
#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/LabelledAllocator.h"
#include "Runtime/Objects/InstanceIDHash.h"

class Object;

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
