#include "Runtime/Objects/VertexWelding.h"

#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Hash of the raw bit patterns, so the bucket of a position is the same on every platform. The
// bits of 0 and -0 differ only in bit 31, and every coefficient keeps that difference a multiple of
// 0x80000000, which the mask removes: positions that differ only in the sign of a zero coordinate
// share a bucket, so the float compare of the chain walk welds them.
uint32_t HashPosition(const Vector3f& p, uint32_t bucketMask)
{
    uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7fffffffu;
    h = h ^ (h >> 12) ^ (h >> 22);
    return h & bucketMask;
}

uint32_t BucketCountFor(size_t vertexCount)
{
    uint32_t buckets = 1;
    while (buckets < vertexCount)
        buckets <<= 1;
    return buckets;
}
} // namespace

bool WeldVertices(dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const size_t n = vertices.size();

    // Every check comes before the first write: the compaction below works in place, so a weld
    // that stopped half way would leave the mesh corrupted rather than merely unwelded.
    if (&indices == &remap)
    {
        ORVEL_ERROR("WeldVertices: the index list and the remap table must be different arrays");
        return false;
    }
    if (n > kMaxWeldVertexCount)
    {
        ORVEL_ERROR(
            "WeldVertices: %zu vertices exceed the %zu that 16-bit indices can address; the mesh is left unwelded", n,
            kMaxWeldVertexCount);
        return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
    {
        if (indices[i] >= n)
        {
            ORVEL_ERROR(
                "WeldVertices: index %u at position %zu is out of range for %zu vertices; the mesh is left unwelded",
                static_cast<unsigned>(indices[i]), i, n);
            return false;
        }
    }

    remap.resize_uninitialized(n);

    // One block: bucket heads first, then one chain link per unique vertex. A link of -1 ends a
    // chain; with n at most 65536 every slot number fits a signed 32-bit value.
    const uint32_t bucketCount = BucketCountFor(n);
    const uint32_t bucketMask = bucketCount - 1;
    int32_t* scratch = new int32_t[bucketCount + n];
    int32_t* heads = scratch;
    int32_t* links = scratch + bucketCount;
    for (uint32_t b = 0; b < bucketCount; ++b)
        heads[b] = -1;

    Vector3f* positions = vertices.data();
    uint32_t unique = 0;
    for (size_t i = 0; i < n; ++i)
    {
        // A copy: vertex i may be overwritten below only when unique == i, after it was read.
        const Vector3f p = positions[i];
        const uint32_t bucket = HashPosition(p, bucketMask);

        int32_t match = heads[bucket];
        while (match != -1)
        {
            const Vector3f& candidate = positions[match];
            if (candidate.x == p.x && candidate.y == p.y && candidate.z == p.z)
                break;
            match = links[match];
        }

        if (match != -1)
        {
            remap[i] = static_cast<uint16_t>(match);
            continue;
        }
        // Unique so far: compacted to slot `unique`, which is never past i, so no vertex still
        // to be read is overwritten.
        remap[i] = static_cast<uint16_t>(unique);
        positions[unique] = p;
        links[unique] = heads[bucket];
        heads[bucket] = static_cast<int32_t>(unique);
        ++unique;
    }

    delete[] scratch;

    if (unique == n)
        return false;

    vertices.resize_uninitialized(unique);
    uint16_t* index = indices.data();
    for (size_t i = 0; i < indices.size(); ++i)
        index[i] = remap[index[i]];
    return true;
}
