/*
 * Reduces a position and direction to one 64-bit key and keeps a record under it in a dense hash
 * map, with two side slots for the keys the map reserves. Insert and Lookup check the cell size,
 * compute the key and choose between slot and map in the same way, and must stay in step. An entry
 * keeps neither its cell nor the cell size, so the key alone identifies it, and a lookup needs the
 * cell size used for the insert.
 */
#include "Runtime/Core/PositionCache.h"

#include <cmath>
#include <cstring>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Hash.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
struct Entry
{
    PositionCacheRecord record;
    int32_t a;
    int32_t b;
};

// The keys are already MurmurHash64 values; hashing them again would only cost time.
struct IdentityHash
{
    size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
};

uint64_t HashCells(int32_t x, int32_t y, int32_t z)
{
    // The bytes are written by shifts, so the key does not depend on the machine's byte order. A
    // cell of -1 becomes four 0xff bytes.
    unsigned char bytes[12];
    const int32_t cells[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        const uint32_t word = static_cast<uint32_t>(cells[i]);
        bytes[4 * i + 0] = static_cast<unsigned char>(word);
        bytes[4 * i + 1] = static_cast<unsigned char>(word >> 8);
        bytes[4 * i + 2] = static_cast<unsigned char>(word >> 16);
        bytes[4 * i + 3] = static_cast<unsigned char>(word >> 24);
    }
    return MurmurHash64(bytes, sizeof(bytes), PositionCache::kKeySeed);
}

// floor(value) as an int32 without the undefined float-to-int conversion of large or NaN values.
int32_t FloorToCell(float value)
{
    const float floored = std::floor(value);
    // NaN fails both range tests below and would reach the cast, so it is handled first.
    if (std::isnan(floored))
        return 0;
    // INT32_MAX has no exact float, so the upper test is against 2^31 itself. -2^31 is exact and
    // fits, hence the strict comparison for the lower bound.
    if (floored >= 2147483648.0f)
        return INT32_MAX;
    if (floored < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(floored);
}

bool CheckCellSize(float cellSize)
{
    // NaN fails the first test and infinity the second.
    if (cellSize > 0.0f && std::isfinite(cellSize))
        return true;
    ORVEL_ERROR("PositionCache: the cell size must be a positive number (got %g)", static_cast<double>(cellSize));
    return false;
}
} // namespace

struct PositionCache::Impl
{
    google::dense_hash_map<uint64_t, Entry, IdentityHash> map;
    // A real key can equal one of the two keys the table reserves (the deleted key is the key of
    // cell (0, 0, 0) facing +x, a common case), and the table cannot hold those. They live here.
    bool hasSpecial[2] = {false, false};
    // Slot 0 belongs to the empty key and slot 1 to the deleted key; a slot's content counts only
    // while its hasSpecial flag is set.
    Entry special[2] = {};

    Impl()
    {
        // dense_hash_map needs its empty key before the first insertion.
        map.set_empty_key(GetEmptyKey());
        map.set_deleted_key(GetDeletedKey());
    }

    // Index into special for a reserved key, or -1.
    static int SpecialIndex(uint64_t key)
    {
        if (key == GetEmptyKey())
            return 0;
        if (key == GetDeletedKey())
            return 1;
        return -1;
    }
};

// m_Impl must start null because Create passes it to ORVEL_DELETE before assigning it.
PositionCache::PositionCache(MemoryLabel label) : m_Impl(nullptr), m_Label(label)
{
    Create();
}

PositionCache::~PositionCache()
{
    ORVEL_DELETE(m_Impl, m_Label);
}

void PositionCache::Create()
{
    // The side slots and their flags live in Impl, so replacing it empties them together with the
    // map.
    ORVEL_DELETE(m_Impl, m_Label);
    m_Impl = ORVEL_NEW(m_Label, Impl)();
}

bool PositionCache::Insert(const float* position, const float* direction, const PositionCacheRecord& record,
                           int32_t a, int32_t b, float cellSize)
{
    if (!CheckCellSize(cellSize))
        return false;
    const uint64_t key = ComputeKey(position, direction, cellSize);
    const Entry entry{record, a, b};
    // Reserved keys must be diverted before the map is touched, here and in Lookup.
    const int special = Impl::SpecialIndex(key);
    if (special >= 0)
    {
        m_Impl->special[special] = entry;
        m_Impl->hasSpecial[special] = true;
        return true;
    }
    m_Impl->map[key] = entry;
    return true;
}

bool PositionCache::Lookup(const float* position, const float* direction, PositionCacheRecord& outRecord,
                           int32_t& outA, int32_t& outB, float cellSize) const
{
    if (!CheckCellSize(cellSize))
        return false;
    const uint64_t key = ComputeKey(position, direction, cellSize);
    const Entry* found = nullptr;
    const int special = Impl::SpecialIndex(key);
    if (special >= 0)
    {
        if (m_Impl->hasSpecial[special])
            found = &m_Impl->special[special];
    }
    else
    {
        const auto it = m_Impl->map.find(key);
        if (it != m_Impl->map.end())
            found = &it->second;
    }
    // On a miss the output arguments keep their old values.
    if (found == nullptr)
        return false;
    outRecord = found->record;
    outA = found->a;
    outB = found->b;
    return true;
}

size_t PositionCache::size() const
{
    // The map does not know of the side slots, so each one in use is added.
    return m_Impl->map.size() + (m_Impl->hasSpecial[0] ? 1 : 0) + (m_Impl->hasSpecial[1] ? 1 : 0);
}

size_t PositionCache::bucket_count() const
{
    return m_Impl->map.bucket_count();
}

uint32_t PositionCache::ComputeFace(const float* direction)
{
    const float ax = std::fabs(direction[0]);
    const float ay = std::fabs(direction[1]);
    const float az = std::fabs(direction[2]);
    // Using >= settles ties in axis order: (1, -1, 0) gives face 0, and so does a zero direction.
    if (ax >= ay && ax >= az)
        return direction[0] >= 0.0f ? 0u : 1u;
    if (ay >= az)
        return direction[1] >= 0.0f ? 2u : 3u;
    return direction[2] >= 0.0f ? 4u : 5u;
}

uint64_t PositionCache::ComputeKey(const float* position, const float* direction, float cellSize)
{
    // With a cell size of 1, position (2.5, 9, -0.5) gives cells 2, floor(2.25) = 2 and -1. Floor
    // rather than truncation keeps -0.5 and 0.5 in different cells.
    const uint64_t hash = HashCells(FloorToCell(position[0] / cellSize), FloorToCell(position[1] / (4.0f * cellSize)),
                                    FloorToCell(position[2] / cellSize));
    // Faces 0 to 5 change only the low three bits, so the six keys of one cell are distinct.
    return hash ^ ComputeFace(direction);
}

uint64_t PositionCache::GetEmptyKey()
{
    // A position that saturates upwards on all three axes and faces +x produces this key, so its
    // side slot is needed too.
    return HashCells(2147483647, 2147483647, 2147483647);
}

uint64_t PositionCache::GetDeletedKey()
{
    return HashCells(0, 0, 0);
}
