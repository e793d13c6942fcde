/*
 * Maps a position and a motion direction to a stored collision plane through an open-addressed
 * hash table. Insert and Find build the same key from voxel cell and direction class, then probe
 * from the same mixed start slot. Both must therefore be given the same voxelSize to meet. Keys
 * and values sit in parallel arrays whose size stays a power of two.
 */
#include "Runtime/Core/CollisionCache.h"

#include <cmath>
#include <limits>

namespace
{
// A cell index as a 32-bit integer: floor of the scaled coordinate, clamped so that far or
// non-finite positions give a defined value (NaN goes to cell 0).
int32_t CellIndex(float value)
{
    const float f = std::floor(value);
    if (!(f == f))
        return 0;
    // 2147483520 is the largest float below 2^31; converting anything larger to int32_t would be
    // undefined.
    if (f >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    if (f <= -2147483520.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(f);
}
} // namespace

CollisionCache::CollisionCache() : m_Keys(kInitialBuckets, kEmptyKey), m_Values(kInitialBuckets) {}

// For example (0, -2, 1) has y largest and not positive, so class 3; a zero vector gives class 1.
int CollisionCache::DirectionClass(const Vector3f& v)
{
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az)
        return v.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return v.y > 0.0f ? 2 : 3;
    return v.z > 0.0f ? 4 : 5;
}

uint64_t CollisionCache::ComputeKey(const Vector3f& p, const Vector3f& direction, float voxelSize)
{
    const float size = voxelSize >= kMinVoxelSize ? voxelSize : kMinVoxelSize;
    const uint32_t x = static_cast<uint32_t>(CellIndex(p.x / size));
    // With size 0.5, a coordinate of 3 is cell 6 along x or z but cell 1 along y (3 / 2, floored).
    const uint32_t y = static_cast<uint32_t>(CellIndex(p.y / (4.0f * size)));
    const uint32_t z = static_cast<uint32_t>(CellIndex(p.z / size));
    // Three large odd multipliers spread the cells over 64 bits (neighbouring cells differ in
    // many bits), then the direction class goes into the low word.
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull;
    h ^= uint64_t(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= uint64_t(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(DirectionClass(direction));
    // The two marker keys are never stored.
    if (h >= kDeletedKey)
        h -= 2;
    return h;
}

// The bucket index uses only the low bits, so the high bits are folded down into them first.
uint64_t CollisionCache::Mix(uint64_t key)
{
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    return key;
}

void CollisionCache::InsertKey(uint64_t key, const CollisionCacheEntry& entry)
{
    // Masking replaces a modulo and works only because the size is a power of two.
    const size_t mask = m_Keys.size() - 1;
    size_t firstFree = m_Keys.size();
    // The search must run to the key or an empty slot before writing, or a key could be stored
    // twice.
    for (size_t i = Mix(key) & mask, probes = 0; probes < m_Keys.size(); i = (i + 1) & mask, ++probes)
    {
        if (m_Keys[i] == key)
        {
            m_Values[i] = entry;
            return;
        }
        if (m_Keys[i] == kDeletedKey && firstFree == m_Keys.size())
            firstFree = i;
        if (m_Keys[i] == kEmptyKey)
        {
            if (firstFree == m_Keys.size())
                firstFree = i;
            break;
        }
    }
    m_Keys[firstFree] = key;
    m_Values[firstFree] = entry;
    ++m_Count;
}

void CollisionCache::Grow()
{
    std::vector<uint64_t> keys(m_Keys.size() * 2, kEmptyKey);
    std::vector<CollisionCacheEntry> values(keys.size());
    keys.swap(m_Keys);
    values.swap(m_Values);
    // InsertKey counts each entry again. Entries must be reinserted, not copied, as their start
    // slot depends on the new mask.
    m_Count = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != kEmptyKey && keys[i] != kDeletedKey)
            InsertKey(keys[i], values[i]);
}

void CollisionCache::Insert(const Vector3f& position, const Vector3f& direction, const CollisionCacheEntry& entry, float voxelSize)
{
    // With 32 buckets, 16 entries fit; the next call finds 17 * 2 > 32 and grows to 64, even if it
    // only overwrites.
    if ((m_Count + 1) * 2 > m_Keys.size())
        Grow();
    InsertKey(ComputeKey(position, direction, voxelSize), entry);
}

bool CollisionCache::Find(const Vector3f& position, const Vector3f& direction, CollisionCacheEntry& outEntry, float voxelSize) const
{
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    const size_t mask = m_Keys.size() - 1;
    for (size_t i = Mix(key) & mask, probes = 0; probes < m_Keys.size(); i = (i + 1) & mask, ++probes)
    {
        if (m_Keys[i] == key)
        {
            outEntry = m_Values[i];
            return true;
        }
        // Linear probing would have placed the key here at the latest, so it is absent.
        if (m_Keys[i] == kEmptyKey)
            return false;
    }
    return false;
}

void CollisionCache::Clear()
{
    m_Keys.assign(kInitialBuckets, kEmptyKey);
    m_Values.assign(kInitialBuckets, CollisionCacheEntry());
    m_Count = 0;
}
