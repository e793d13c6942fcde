#pragma once
// CollisionCache: the voxel cache of particle world collision. A hash map from a 64-bit key (the
// voxel cell of a position, cells four times taller than wide, with the direction class of a
// motion mixed into the low word) to the plane last hit there and the ids of what was hit. Open
// addressing with linear probing; an empty and a deleted key mark free slots; the table starts
// with 32 buckets and doubles when half full. Entries are overwritten, never removed.
//
// One thread at a time (the owning particle system's update job).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector3f.h"

struct CollisionCacheEntry
{
    Vector3f normal;
    float distance = 0.0f;
    int32_t colliderInstanceID = 0;
    int32_t rigidbodyInstanceID = 0;
};

class CollisionCache
{
public:
    static constexpr size_t kInitialBuckets = 32;
    // The smallest cell size used for keys: 0, a negative or a NaN size would make the cell index
    // an infinite or undefined float-to-int conversion.
    static constexpr float kMinVoxelSize = 1e-4f;

    CollisionCache();

    // The key of position p moving along direction, for cells of voxelSize.
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);
    // 0 .. 5: the axis of direction's largest absolute component (x before y before z on ties),
    // twice over plus 1 when that component is not positive.
    static int DirectionClass(const Vector3f& direction);

    // Stores the value under the key of (position, direction), overwriting an existing one.
    void Insert(const Vector3f& position, const Vector3f& direction, const CollisionCacheEntry& entry, float voxelSize);
    // True with the stored value when the key exists.
    bool Find(const Vector3f& position, const Vector3f& direction, CollisionCacheEntry& outEntry, float voxelSize) const;

    size_t GetCount() const { return m_Count; }
    size_t GetBucketCount() const { return m_Keys.size(); }
    void Clear();

private:
    static constexpr uint64_t kEmptyKey = ~uint64_t(0);
    static constexpr uint64_t kDeletedKey = ~uint64_t(0) - 1;
    void InsertKey(uint64_t key, const CollisionCacheEntry& entry);
    void Grow();
    static uint64_t Mix(uint64_t key);

    std::vector<uint64_t> m_Keys;
    std::vector<CollisionCacheEntry> m_Values;
    size_t m_Count = 0;
};
