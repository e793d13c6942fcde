/*
 * Keeps a navigation surface as a grid of tiles in slots and links their polygons into one graph.
 * A tile arrives as a single blob: validateTileBlob checks its sizes and indices, then insertTile
 * points into it in place, hangs the slot in a hash table keyed by grid cell, and links it to
 * itself, to other layers of its cell and to the eight cells around. eraseTile takes those steps
 * back and raises the slot's salt, so handles packed from salt, slot and polygon index go stale.
 * The linking step itself uses the box queries to find the ground under the ends of off-mesh
 * jumps. Set-up through initFromSetup or initFromTileSet has to come before any insertion.
 */
#include "Runtime/Navigation/Core/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Navigation/Core/NavGeometry.h"

inline namespace orvelnav
{

// ---------------------------------------------------------------------------------------------
// Memory.

static int gAllocationsBeforeFailure = -1;

// With n = 2 the next two allocations pass and the ones after them fail, until this is called
// again. A negative n switches the failures off.
void navFailAllocationAfter(int n) { gAllocationsBeforeFailure = n; }

static bool injectedFailure()
{
    if (gAllocationsBeforeFailure < 0)
        return false;
    // The counter stays at 0 once it gets there, so failure persists instead of hitting a single
    // call. That exercises code which allocates again while it cleans up.
    if (gAllocationsBeforeFailure == 0)
        return true;
    --gAllocationsBeforeFailure;
    return false;
}

// A null result means failure and nothing else, because a request for zero bytes is raised to one.
// Callers can therefore test the pointer without looking at the size, as initFromSetup does for a
// mesh with no slots.
void* navAlloc(size_t size)
{
    if (injectedFailure())
        return nullptr;
    return MallocWithLabel(size ? size : 1, 16, kMemNavigation, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void* navRealloc(void* p, size_t size)
{
    // An injected failure leaves the block at p untouched and still owned by the caller.
    if (injectedFailure())
        return nullptr;
    return ReallocWithLabel(p, size ? size : 1, 16, kMemNavigation, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void navFree(void* p)
{
    if (p)
        FreeWithLabel(p, kMemNavigation);
}

// ---------------------------------------------------------------------------------------------
// Small helpers.

uint32_t navNextPow2(uint32_t v)
{
    // Stepping down first keeps exact powers of two unchanged: 32 becomes 31, the shifts fill the
    // low bits to 31, and the final increment gives 32 again, while 33 gives 64. An input of 0
    // wraps to all ones and back to 0, which callers must allow for.
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    v++;
    return v;
}

// Gives the number of bits needed to number v different things: 100 rounds up to 128 and yields 7.
// Both 0 and 1 yield 0, so such a field takes no room in a handle.
int navLog2NextPow2(uint32_t v)
{
    v = navNextPow2(v);
    int r = 0;
    while (v > 1)
    {
        v >>= 1;
        ++r;
    }
    return r;
}

// Widths of 32 and above are handled apart because shifting a 32-bit value by its full width is
// undefined in C++. Width 12 gives 0xFFF.
static uint32_t maskOfWidth(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (bits <= 0 ? 0u : ((1u << bits) - 1u)); }
static uint32_t shiftLeft(uint32_t v, int bits) { return bits >= 32 ? 0u : v << bits; }

static int cellHash(int x, int y, int mask)
{
    // The products are unsigned so that they wrap in a defined way and negative cell coordinates
    // hash as well. The mask must be a power of two minus one, giving a bucket from 0 to mask.
    // Different cells can share a bucket, so whoever walks a chain has to compare the coordinates
    // too.
    const uint32_t h = 0x8DA6B343u * uint32_t(x) + 0xD8163841u * uint32_t(y);
    return int(h & uint32_t(mask));
}

// Directions run round the cell in eight steps: 0 is +x, 2 is +y, 4 is -x, 6 is -y, and odd values
// are the diagonals. From cell (5, 5) direction 3 leads to (4, 6). The opposite of d is therefore
// (d + 4) % 8, a rule the linking code relies on throughout.
static void neighbourCell(int x, int y, int direction, int& nx, int& ny)
{
    static const int dx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
    static const int dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    nx = x + dx[direction & 7];
    ny = y + dy[direction & 7];
}

// Free links form a list threaded through the next fields of the tile's own link array, so taking
// one needs no allocation. The capacity is fixed by the blob, and kNullLink reports that it is
// used up.
static uint32_t takeLink(dtMeshTile* tile)
{
    if (tile->freeLink == kNullLink)
        return kNullLink;
    const uint32_t i = tile->freeLink;
    tile->freeLink = tile->links[i].next;
    return i;
}

// The index must already be out of its polygon's list, since next is overwritten here to join the
// free list.
static void returnLink(dtMeshTile* tile, uint32_t i)
{
    tile->links[i].next = tile->freeLink;
    tile->freeLink = i;
}

// Puts the link at the front of the polygon's list, so the last one added is the first one
// visited. When the tile has no free link left, the connection is dropped without an error and the
// rest of the tile stays usable.
static void addLink(dtMeshTile* tile, dtMeshPoly* poly, dtPolyHandle target, uint8_t edge, uint8_t side, uint8_t start, uint8_t end)
{
    const uint32_t i = takeLink(tile);
    if (i == kNullLink)
        return;
    dtPolyLink& link = tile->links[i];
    link.target = target;
    link.edge = edge;
    link.side = side;
    link.portalStart = start;
    link.portalEnd = end;
    link.next = poly->firstLink;
    poly->firstLink = i;
}

// Classifies a point against a box in the x and z axes, using the same direction numbers as
// neighbourCell. The upper faces count as outside and the lower ones as inside, so a point on a
// border shared by two boxes is inside just one of them.
int directionOfPoint(const float* p, const float* bmin, const float* bmax)
{
    int code = 0;
    code |= p[0] >= bmax[0] ? 1 : 0;
    code |= p[2] >= bmax[2] ? 2 : 0;
    code |= p[0] < bmin[0] ? 4 : 0;
    code |= p[2] < bmin[2] ? 8 : 0;
    // Each bit stands for one face that was passed, and two neighbouring bits make a diagonal:
    // beyond both maxima gives 1 + 2 = 3, which is direction 1. A point inside gives code 0 and
    // falls to 255.
    switch (code)
    {
    case 1: return 0;
    case 3: return 1;
    case 2: return 2;
    case 6: return 3;
    case 4: return 4;
    case 12: return 5;
    case 8: return 6;
    case 9: return 7;
    default: return 255;
    }
}

// ---------------------------------------------------------------------------------------------
// Allocation and set-up.

dtNavMesh* allocNavMesh()
{
    void* memory = navAlloc(sizeof(dtNavMesh));
    if (!memory)
        return nullptr;
    // Zeroed memory is the empty state of a mesh: null tables and no slots. No constructor runs,
    // so a new field has to be valid as all zero bits or be set here, as the change counter is.
    std::memset(memory, 0, sizeof(dtNavMesh));
    dtNavMesh* mesh = static_cast<dtNavMesh*>(memory);
    mesh->m_ChangeCounter = 1;
    return mesh;
}

void dtNavMesh::releaseAll()
{
    for (int i = 0; i < m_SlotCount; ++i)
    {
        if (m_Pools)
        {
            navFree(m_Pools[i].heads);
            navFree(m_Pools[i].links);
            navFree(m_Pools[i].records);
        }
        // Tile data is freed only where the tile was inserted with kTileOwnsData. Other blobs
        // still belong to whoever supplied them. This has to happen before m_Tiles goes, since the
        // pointers live there.
        if (m_Tiles && (m_Tiles[i].flags & kTileOwnsData))
            navFree(m_Tiles[i].data);
    }
    navFree(m_Pools);
    navFree(m_Lookup);
    navFree(m_Tiles);
    // The counter is carried across the wipe so that its value does not go back when the mesh is
    // emptied. The object itself stays allocated and can be set up again.
    const uint32_t counter = m_ChangeCounter;
    std::memset(this, 0, sizeof(*this));
    m_ChangeCounter = counter;
}

void freeNavMesh(dtNavMesh* mesh)
{
    if (!mesh)
        return;
    mesh->releaseAll();
    navFree(mesh);
}

// Splits the 32 bits of a handle between polygon, slot and salt, then allocates the slot tables.
// It expects a mesh without tables, because the three pointers are overwritten. The limits decide
// the field widths, while slotCount decides how many slots exist.
dtNavStatus dtNavMesh::initFromSetup(const dtNavMeshSetup& setup, int slotCount)
{
    if (slotCount < 0 || setup.tileLimit < 0 || setup.polyLimit < 0)
        return kNavFailure | kNavInvalidParam;
    const int tileBits = navLog2NextPow2(uint32_t(setup.tileLimit));
    const int polyBits = navLog2NextPow2(uint32_t(setup.polyLimit));
    // Salt gets the bits that remain. With limits of 128 tiles and 4096 polygons, 7 and 12 bits
    // are taken and 13 are left for the salt. Large limits can make this zero or negative, which
    // the test below refuses along with anything under 10.
    int saltBits = 32 - tileBits - polyBits;
    if (saltBits > 31)
        saltBits = 31;
    // Slot indices beyond the tile bits could not be told apart in handles.
    if (saltBits < 10 || (tileBits < 31 && uint32_t(slotCount) > (1u << tileBits)))
        return kNavFailure | kNavInvalidParam;

    vcopy(m_Origin, setup.origin);
    m_TileWidth = setup.tileWidth;
    m_TileDepth = setup.tileDepth;
    m_SlotCount = slotCount;
    // Aims at about four slots per bucket and rounds up to a power of two, as the mask needs: 100
    // slots give 25, then 32 buckets and mask 31. Fewer than four slots give 0 here, which is
    // raised to a single bucket.
    m_LookupSize = int(navNextPow2(uint32_t(slotCount / 4)));
    if (m_LookupSize < 1)
        m_LookupSize = 1;
    m_LookupMask = m_LookupSize - 1;
    m_TileBits = tileBits;
    m_PolyBits = polyBits;
    m_SaltBits = saltBits;
    // Shifts of 32 or more would be undefined: such a field reads as 0 through a zero mask.
    m_PolyMask = maskOfWidth(polyBits);
    m_TileShift = polyBits < 32 ? polyBits : 0;
    m_TileMask = polyBits < 32 ? maskOfWidth(tileBits) : 0u;
    m_SaltShift = polyBits + tileBits < 32 ? polyBits + tileBits : 0;
    m_SaltMask = polyBits + tileBits < 32 ? maskOfWidth(saltBits) : 0u;

    m_Pools = static_cast<dtTileLinkPool*>(navAlloc(sizeof(dtTileLinkPool) * size_t(slotCount)));
    m_Tiles = static_cast<dtMeshTile*>(navAlloc(sizeof(dtMeshTile) * size_t(slotCount)));
    m_Lookup = static_cast<dtMeshTile**>(navAlloc(sizeof(dtMeshTile*) * size_t(m_LookupSize)));
    if (!m_Pools || !m_Tiles || !m_Lookup)
    {
        // Any of the three may have failed, and navFree accepts null. Clearing the pointers and
        // the slot count afterwards lets releaseAll run on this mesh without freeing anything
        // twice.
        navFree(m_Pools);
        navFree(m_Tiles);
        navFree(m_Lookup);
        m_Pools = nullptr;
        m_Tiles = nullptr;
        m_Lookup = nullptr;
        m_SlotCount = 0;
        return kNavFailure | kNavOutOfMemory;
    }
    std::memset(m_Pools, 0, sizeof(dtTileLinkPool) * size_t(slotCount));
    std::memset(m_Tiles, 0, sizeof(dtMeshTile) * size_t(slotCount));
    std::memset(m_Lookup, 0, sizeof(dtMeshTile*) * size_t(m_LookupSize));
    for (int i = 0; i < slotCount; ++i)
    {
        m_Pools[i].linkFree = m_Pools[i].recordFree = m_Pools[i].liveHead = kNullLink;
        // Salts start at 1, so the handle of slot 0 with polygon 0 is not 0, the value that means
        // no handle.
        m_Tiles[i].salt = 1;
    }
    m_FreeTiles = nullptr;
    // Pushing from the last slot to the first leaves slot 0 at the head, so a new mesh fills its
    // slots in ascending order.
    for (int i = slotCount - 1; i >= 0; --i)
    {
        m_Tiles[i].next = m_FreeTiles;
        m_FreeTiles = &m_Tiles[i];
    }
    return kNavSuccess;
}

// Copies the bytes because a tile set entry can start at any offset, where reading through an int
// pointer could be misaligned. The value is taken in the byte order of the machine.
static int32_t readInt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

static uint32_t readUInt(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The first 40 bytes hold magic, version, the entry count at byte 8 and the set-up values from
// byte 12. Both readers call this first, and their later subtraction of 40 from size depends on
// it.
static dtNavStatus checkTileSetHeader(const uint8_t* blob, size_t size)
{
    if (!blob || size < 40)
        return kNavFailure | kNavInvalidParam;
    if (readUInt(blob) != kTileSetMagic)
        return kNavFailure | kNavWrongMagic;
    if (readInt(blob + 4) != kTileSetVersion)
        return kNavFailure | kNavWrongVersion;
    return kNavSuccess;
}

// Walks to entry n; false when the entries run past the blob.
static bool tileSetEntry(const uint8_t* blob, size_t size, int n, size_t& offset, dtPolyHandle& handle, int32_t& dataSize)
{
    offset = 40;
    for (int i = 0;; ++i)
    {
        // The offset never passes size, so the unsigned subtraction cannot wrap: it starts at 40,
        // which the header check guarantees, and moves on only after the entry's data was found to
        // fit.
        if (size - offset < 8)
            return false;
        handle = readUInt(blob + offset);
        dataSize = readInt(blob + offset + 4);
        if (dataSize < 0 || size_t(dataSize) > size - offset - 8)
            return false;
        if (i == n)
        {
            offset += 8;
            return true;
        }
        offset += 8 + size_t(dataSize);
    }
}

// Creates one slot per stored entry and puts the tiles back under their stored handles, so that
// saved polygon handles still resolve. A failure midway leaves the tiles inserted so far in place,
// and createNavMeshFromTileSet then discards the whole mesh.
dtNavStatus dtNavMesh::initFromTileSet(const uint8_t* blob, size_t size)
{
    const dtNavStatus headerStatus = checkTileSetHeader(blob, size);
    if (navFailed(headerStatus))
        return headerStatus;
    const int32_t count = readInt(blob + 8);
    // Every entry takes at least 8 bytes: a count the blob cannot hold is refused before any
    // slot is allocated for it.
    if (count < 0 || uint64_t(count) > (size - 40) / 8)
        return kNavFailure | kNavInvalidParam;
    // An empty set is a success that allocates no tables. Lookups on such a mesh stop at the null
    // m_Lookup.
    if (count == 0)
    {
        m_TileCount = 0;
        return kNavSuccess;
    }
    dtNavMeshSetup setup;
    std::memcpy(&setup, blob + 12, sizeof(setup));
    const dtNavStatus setupStatus = initFromSetup(setup, count);
    if (navFailed(setupStatus))
        return setupStatus;
    size_t offset = 40;
    for (int i = 0; i < count; ++i)
    {
        // Each entry must fit in the bytes left, its data included.
        if (size - offset < 8)
            return kNavFailure | kNavInvalidParam;
        const dtPolyHandle handle = readUInt(blob + offset);
        const int32_t dataSize = readInt(blob + offset + 4);
        if (dataSize < 0 || size_t(dataSize) > size - offset - 8)
            return kNavFailure | kNavInvalidParam;
        const uint8_t* data = blob + offset + 8;
        offset += 8 + size_t(dataSize);
        // Such an entry stands for an empty slot. It is passed over, and the slot stays on the
        // free list.
        if (handle == 0 || dataSize == 0)
            continue;
        // The tile gets a copy of its own because insertTile keeps pointers into the data and
        // writes links and vertices there, while the blob is read-only and may go away after
        // loading.
        uint8_t* copy = static_cast<uint8_t*>(navAlloc(size_t(dataSize)));
        if (!copy)
            return kNavFailure | kNavOutOfMemory;
        std::memcpy(copy, data, size_t(dataSize));
        const dtNavStatus status = insertTile(copy, dataSize, kTileOwnsData, handle, nullptr);
        if (navFailed(status))
        {
            // insertTile returns its errors before it stores the data pointer, so after a failure
            // the copy still belongs to this function.
            navFree(copy);
            return status;
        }
    }
    return kNavSuccess;
}

// Replaces the tile in slot n by entry n of the set. The old tile is erased first, because
// insertTile refuses a cell and layer that are taken. If the entry then turns out to be empty or
// unreadable, the slot stays free.
dtNavStatus dtNavMesh::reloadTileFromSet(const uint8_t* blob, size_t size, int n)
{
    const dtNavStatus headerStatus = checkTileSetHeader(blob, size);
    if (navFailed(headerStatus))
        return headerStatus;
    const int32_t count = readInt(blob + 8);
    if (n < 0 || n >= count || n >= m_SlotCount)
        return kNavFailure;
    if (m_Tiles[n].header)
        eraseTile(tileHandle(&m_Tiles[n]), nullptr, nullptr);
    size_t offset;
    dtPolyHandle handle;
    int32_t dataSize;
    if (!tileSetEntry(blob, size, n, offset, handle, dataSize) || handle == 0 || dataSize == 0)
        return kNavFailure;
    uint8_t* copy = static_cast<uint8_t*>(navAlloc(size_t(dataSize)));
    if (!copy)
        return kNavFailure | kNavOutOfMemory;
    std::memcpy(copy, blob + offset, size_t(dataSize));
    // No handle is requested, so the head of the free list is used. If a tile was just erased,
    // that head is slot n itself, now with a raised salt: the tile returns to its slot, but
    // handles from before the reload no longer resolve.
    const dtNavStatus status = insertTile(copy, dataSize, kTileOwnsData, 0, nullptr);
    if (navFailed(status))
        navFree(copy);
    return status;
}

dtNavMesh* createNavMeshFromTileSet(const uint8_t* blob, size_t size, dtNavStatus* outStatus)
{
    dtNavMesh* mesh = allocNavMesh();
    dtNavStatus status = mesh ? mesh->initFromTileSet(blob, size) : (kNavFailure | kNavOutOfMemory);
    if (outStatus)
        *outStatus = status;
    if (navFailed(status))
    {
        // Also reached when the allocation failed and mesh is null, which freeNavMesh accepts. The
        // status was already written, so the caller learns the reason along with the null result.
        freeNavMesh(mesh);
        ORVEL_ERROR("Creating NavMesh failed");
        return nullptr;
    }
    return mesh;
}

// ---------------------------------------------------------------------------------------------
// The stored tile blob.

dtNavStatus validateTileBlob(const uint8_t* data, size_t size)
{
    // Checks run from the outside in: header, section sizes, then indices and coordinates. Each
    // step reads only bytes that earlier steps proved present. Values are copied out, so the blob
    // needs no particular alignment here.
    if (!data || size < sizeof(dtTileHeader))
        return kNavFailure | kNavInvalidParam;
    dtTileHeader h;
    std::memcpy(&h, data, sizeof(h));
    if (h.magic != kTileMagic)
        return kNavFailure | kNavWrongMagic;
    if (h.version != kTileVersion)
        return kNavFailure | kNavWrongVersion;
    const int32_t counts[] = {h.polyCount, h.vertCount, h.linkCapacity, h.detailCount, h.detailVertCount,
                              h.detailTriCount, h.boundsNodeCount, h.offMeshCount, h.firstOffMeshPoly};
    for (int32_t c : counts)
        if (c < 0)
            return kNavFailure | kNavInvalidParam;
    // Adds up the sections in their stored order, counts times record sizes. The sum is done in 64
    // bits, where nine terms built from non-negative 32-bit counts cannot overflow. A blob may be
    // longer than needed, but has to fit the signed 32-bit size that insertTile takes.
    const uint64_t need = uint64_t(sizeof(dtTileHeader)) + 12ull * uint64_t(h.vertCount) + 36ull * uint64_t(h.polyCount) +
                          12ull * uint64_t(h.linkCapacity) + 12ull * uint64_t(h.detailCount) + 12ull * uint64_t(h.detailVertCount) +
                          8ull * uint64_t(h.detailTriCount) + 16ull * uint64_t(h.boundsNodeCount) + 40ull * uint64_t(h.offMeshCount);
    if (need > size || size > 0x7FFFFFFF)
        return kNavFailure | kNavInvalidParam;
    // Polygons name vertices and neighbours in 16-bit fields, so larger counts could not be
    // addressed.
    if (h.polyCount > 0xFFFF || h.vertCount > 0xFFFF)
        return kNavFailure | kNavInvalidParam;
    if (uint64_t(h.firstOffMeshPoly) + uint64_t(h.offMeshCount) > uint64_t(h.polyCount))
        return kNavFailure | kNavInvalidParam;
    if (!std::isfinite(h.quantFactor) || h.quantFactor < 0.0f)
        return kNavFailure | kNavInvalidParam;

    // Every coordinate the queries compute with must be a finite number.
    auto finite = [](const uint8_t* at, size_t floats) {
        for (size_t i = 0; i < floats; ++i)
        {
            float v;
            std::memcpy(&v, at + 4 * i, 4);
            if (!std::isfinite(v))
                return false;
        }
        return true;
    };
    if (!finite(data + 64, 10))
        return kNavFailure | kNavInvalidParam;
    // From here p steps through the sections in the same order as the pointer set-up in
    // insertTile. A change to the layout has to be made in both places and in the size sum above.
    const uint8_t* p = data + sizeof(dtTileHeader);
    if (!finite(p, 3 * size_t(h.vertCount)))
        return kNavFailure | kNavInvalidParam;
    p += 12 * size_t(h.vertCount);
    const uint8_t* polyBytes = p;
    p += 36 * size_t(h.polyCount) + 12 * size_t(h.linkCapacity);
    const uint8_t* detailBytes = p;
    p += 12 * size_t(h.detailCount) + 12 * size_t(h.detailVertCount);
    if (!finite(detailBytes + 12 * size_t(h.detailCount), 3 * size_t(h.detailVertCount)))
        return kNavFailure | kNavInvalidParam;
    const uint8_t* triBytes = p;
    p += 8 * size_t(h.detailTriCount);
    const uint8_t* nodeBytes = p;
    p += 16 * size_t(h.boundsNodeCount);
    const uint8_t* offMeshBytes = p;

    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        dtMeshPoly poly;
        std::memcpy(&poly, polyBytes + 36 * size_t(i), sizeof(poly));
        if (poly.vertCount > kMaxPolyVerts)
            return kNavFailure | kNavInvalidParam;
        // Jump linking writes to the first two vertices of an off-mesh polygon, so both must
        // exist.
        if (poly.isOffMesh() && poly.vertCount < 2)
            return kNavFailure | kNavInvalidParam;
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if (poly.verts[j] >= h.vertCount)
                return kNavFailure | kNavInvalidParam;
            // A neighbour is stored as its index plus one, with 0 for none. In a tile of 10
            // polygons the value 10 means polygon 9 and is valid, while 11 is refused. Values with
            // kBorderEdge hold a direction instead and are not checked as indices.
            const uint16_t nei = poly.neighbours[j];
            if (nei != 0 && !(nei & kBorderEdge) && nei > h.polyCount)
                return kNavFailure | kNavInvalidParam;
        }
        if (i < h.detailCount && !poly.isOffMesh())
        {
            dtDetailRange range;
            std::memcpy(&range, detailBytes + 12 * size_t(i), sizeof(range));
            if (uint64_t(range.firstTri) + range.triCount > uint64_t(h.detailTriCount))
                return kNavFailure | kNavInvalidParam;
            for (uint32_t t = 0; t < range.triCount; ++t)
            {
                dtDetailTri tri;
                std::memcpy(&tri, triBytes + 8 * size_t(range.firstTri + t), sizeof(tri));
                // Corner numbers below the polygon's vertex count name its own vertices, and
                // higher ones count on into the detail vertices. With 4 vertices and firstVert 20,
                // corner 6 is detail vertex 20 + (6 - 4) = 22. The sum is made in 64 bits so a
                // large firstVert cannot wrap into range.
                for (uint16_t v : tri.v)
                    if (v >= poly.vertCount && uint64_t(range.firstVert) + (v - poly.vertCount) >= uint64_t(h.detailVertCount))
                        return kNavFailure | kNavInvalidParam;
            }
        }
    }
    for (int32_t i = 0; i < h.boundsNodeCount; ++i)
    {
        dtBoundsNode node;
        std::memcpy(&node, nodeBytes + 16 * size_t(i), sizeof(node));
        // A non-negative index names a polygon, and a negative one is the number of nodes to skip.
        // Bounding it by the node count keeps the negation and the addition in collectPolysInTile
        // from overflowing.
        if (node.index >= h.polyCount || node.index < -h.boundsNodeCount)
            return kNavFailure | kNavInvalidParam;
    }
    for (int32_t i = 0; i < h.offMeshCount; ++i)
    {
        dtOffMeshRecord record;
        std::memcpy(&record, offMeshBytes + 40 * size_t(i), sizeof(record));
        if (record.poly >= h.polyCount || !finite(offMeshBytes + 40 * size_t(i), 8))
            return kNavFailure | kNavInvalidParam;
        // The record must lead to an off-mesh polygon, because linking moves that polygon's
        // vertices. A record naming a ground polygon would bend the surface.
        dtMeshPoly poly;
        std::memcpy(&poly, polyBytes + 36 * size_t(record.poly), sizeof(poly));
        if (!poly.isOffMesh())
            return kNavFailure | kNavInvalidParam;
    }
    return kNavSuccess;
}

// Takes the tile into a slot and connects it to what is already there. All failures return before
// any list is changed or data is stored, so the caller still owns data after an error. On success
// the blob has to stay alive and in place until eraseTile.
dtNavStatus dtNavMesh::insertTile(uint8_t* data, int32_t size, int32_t flags, dtPolyHandle requested, dtPolyHandle* outHandle)
{
    if (!data || size < int32_t(sizeof(dtTileHeader)))
        return kNavFailure | kNavInvalidParam;
    dtTileHeader* header = reinterpret_cast<dtTileHeader*>(data);
    if (header->magic != kTileMagic)
        return kNavFailure | kNavWrongMagic;
    if (header->version != kTileVersion)
        return kNavFailure | kNavWrongVersion;
    // The blob is read in place: its counts must fit its size and its indices its counts.
    const dtNavStatus valid = validateTileBlob(data, size_t(size));
    if (navFailed(valid))
        return valid;
    // Every polygon must be addressable through the handle's polygon bits.
    if (m_PolyBits < 32 && uint64_t(header->polyCount) > (1ull << m_PolyBits))
        return kNavFailure | kNavInvalidParam;
    // A cell may hold several tiles, but one per layer. A tile that is to be replaced has to be
    // erased first.
    if (tileAtCell(header->x, header->y, header->layer))
        return kNavFailure;

    dtMeshTile* tile = nullptr;
    if (requested)
    {
        const uint32_t slotIndex = slotIndexOf(requested);
        if (slotIndex >= uint32_t(m_SlotCount))
            return kNavFailure | kNavOutOfMemory;
        dtMeshTile* target = &m_Tiles[slotIndex];
        dtMeshTile* previous = nullptr;
        // The free list is singly linked, so it is walked to find both the wanted slot and the one
        // before it. Running off the end means that the slot is in use.
        dtMeshTile* it = m_FreeTiles;
        while (it && it != target)
        {
            previous = it;
            it = it->next;
        }
        if (!it)
            return kNavFailure | kNavOutOfMemory;
        // The per-polygon heads of the run-time pool come first, so that no failure is left half done.
        if (navFailed(resetTileLinkPool(slotIndex, header->polyCount)))
            return kNavFailure | kNavOutOfMemory;
        if (previous)
            previous->next = it->next;
        else
            m_FreeTiles = it->next;
        tile = it;
        // Taking over the salt as well makes tileHandle return the requested handle again. Without
        // a request the slot keeps its current salt, which eraseTile raised if the slot was used
        // before.
        tile->salt = saltOf(requested);
    }
    else
    {
        if (!m_FreeTiles)
            return kNavFailure | kNavOutOfMemory;
        if (navFailed(resetTileLinkPool(uint32_t(m_FreeTiles - m_Tiles), header->polyCount)))
            return kNavFailure | kNavOutOfMemory;
        tile = m_FreeTiles;
        m_FreeTiles = tile->next;
    }
    tile->next = nullptr;

    const int bucket = cellHash(header->x, header->y, m_LookupMask);
    // The next field serves two lists, the free list and the bucket chain. This is sound because a
    // slot is in one of them at a time: it has left the free list by now.
    tile->next = m_Lookup[bucket];
    m_Lookup[bucket] = tile;

    // Nothing is copied: the tile's arrays are views into the blob. A null boundsNodes tells
    // collectPolysInTile to test the polygons one by one.
    uint8_t* p = data + sizeof(dtTileHeader);
    tile->header = header;
    tile->verts = reinterpret_cast<float*>(p);
    p += 12 * size_t(header->vertCount);
    tile->polys = reinterpret_cast<dtMeshPoly*>(p);
    p += 36 * size_t(header->polyCount);
    tile->links = reinterpret_cast<dtPolyLink*>(p);
    p += 12 * size_t(header->linkCapacity);
    tile->details = reinterpret_cast<dtDetailRange*>(p);
    p += 12 * size_t(header->detailCount);
    tile->detailVerts = reinterpret_cast<float*>(p);
    p += 12 * size_t(header->detailVertCount);
    tile->detailTris = reinterpret_cast<dtDetailTri*>(p);
    p += 8 * size_t(header->detailTriCount);
    tile->boundsNodes = header->boundsNodeCount ? reinterpret_cast<dtBoundsNode*>(p) : nullptr;
    p += 16 * size_t(header->boundsNodeCount);
    tile->offMesh = reinterpret_cast<dtOffMeshRecord*>(p);

    // Chains all links into the free list, overwriting whatever next values the blob held. With a
    // capacity of 3 the chain is 0, 1, 2, end. This must precede any linking, which draws from the
    // list.
    tile->freeLink = header->linkCapacity > 0 ? 0 : kNullLink;
    for (int32_t i = 0; i < header->linkCapacity; ++i)
        tile->links[i].next = i + 1 < header->linkCapacity ? uint32_t(i + 1) : kNullLink;
    tile->data = data;
    tile->dataSize = size;
    tile->flags = flags;

    // Inner edges go first because that pass also resets firstLink in each polygon. Links added by
    // the jumps beforehand would be lost.
    linkInnerEdges(tile);
    anchorJumps(tile);

    constexpr int kMaxNeighbours = 32;
    dtMeshTile* neighbours[kMaxNeighbours];
    // The tile is already in its bucket and finds itself here, hence the test in the loop. For
    // other layers of the same cell there is no direction between the tiles, so -1 lets border
    // edges of any side match.
    int count = tilesAtCell(header->x, header->y, neighbours, kMaxNeighbours);
    for (int i = 0; i < count; ++i)
    {
        if (neighbours[i] == tile)
            continue;
        linkTileEdges(tile, neighbours[i], -1);
        linkTileEdges(neighbours[i], tile, -1);
        linkTileJumps(tile, neighbours[i], -1);
        linkTileJumps(neighbours[i], tile, -1);
    }
    for (int d = 0; d < 8; ++d)
    {
        count = tilesBesideCell(header->x, header->y, d, neighbours, kMaxNeighbours);
        for (int i = 0; i < count; ++i)
        {
            // Links are one-way, so both tiles are processed. If the neighbour lies in direction
            // 1, it sees this tile in direction (1 + 4) % 8 = 5.
            linkTileEdges(tile, neighbours[i], d);
            linkTileEdges(neighbours[i], tile, (d + 4) % 8);
            linkTileJumps(tile, neighbours[i], d);
            linkTileJumps(neighbours[i], tile, (d + 4) % 8);
        }
    }

    if (outHandle)
        *outHandle = tileHandle(tile);
    ++m_TileCount;
    return kNavSuccess;
}

// Frees the slot and removes the links that other tiles hold into it. If the tile does not own its
// data, the pointer and size are handed back through outData and outSize. Otherwise the data is
// freed and those outputs become null and 0.
dtNavStatus dtNavMesh::eraseTile(dtPolyHandle handle, uint8_t** outData, int32_t* outSize)
{
    if (!handle)
        return kNavFailure | kNavInvalidParam;
    const uint32_t slotIndex = slotIndexOf(handle);
    if (slotIndex >= uint32_t(m_SlotCount))
        return kNavFailure | kNavInvalidParam;
    dtMeshTile* tile = &m_Tiles[slotIndex];
    // The salt test rejects handles to a former tile of this slot, and the header test rejects a
    // slot that is empty.
    if (tile->salt != saltOf(handle) || !tile->header)
        return kNavFailure | kNavInvalidParam;

    dropTileRuntimeLinks(slotIndex);

    const int bucket = cellHash(tile->header->x, tile->header->y, m_LookupMask);
    dtMeshTile* previous = nullptr;
    for (dtMeshTile* it = m_Lookup[bucket]; it; previous = it, it = it->next)
    {
        if (it == tile)
        {
            if (previous)
                previous->next = it->next;
            else
                m_Lookup[bucket] = it->next;
            break;
        }
    }

    // Looks at the same cells that insertTile linked. It has to run before the data is released,
    // as the cell coordinates are read from the header inside it. The erased tile's own links need
    // no unlinking, since they vanish with the blob.
    constexpr int kMaxNeighbours = 32;
    dtMeshTile* neighbours[kMaxNeighbours];
    int count = tilesAtCell(tile->header->x, tile->header->y, neighbours, kMaxNeighbours);
    for (int i = 0; i < count; ++i)
        if (neighbours[i] != tile)
            unlinkTileEdges(neighbours[i], tile);
    for (int d = 0; d < 8; ++d)
    {
        count = tilesBesideCell(tile->header->x, tile->header->y, d, neighbours, kMaxNeighbours);
        for (int i = 0; i < count; ++i)
            unlinkTileEdges(neighbours[i], tile);
    }

    if (tile->flags & kTileOwnsData)
    {
        navFree(tile->data);
        if (outData)
            *outData = nullptr;
        if (outSize)
            *outSize = 0;
    }
    else
    {
        if (outData)
            *outData = tile->data;
        if (outSize)
            *outSize = tile->dataSize;
    }
    // Clearing the slot nulls the header, which marks it as free, but the salt must survive to
    // tell old handles from new ones. It wraps within its bits and skips 0: with 10 bits, 1023 is
    // followed by 1. After a full round an old handle could match again.
    const uint32_t salt = tile->salt;
    std::memset(tile, 0, sizeof(*tile));
    tile->salt = (salt + 1) & maskOfWidth(m_SaltBits);
    if (tile->salt == 0)
        tile->salt = 1;
    tile->freeLink = kNullLink;
    tile->next = m_FreeTiles;
    m_FreeTiles = tile;
    --m_TileCount;
    return kNavSuccess;
}

// ---------------------------------------------------------------------------------------------
// Lookup and handles.

dtMeshTile* dtNavMesh::tileAtCell(int x, int y, int layer) const
{
    if (!m_Lookup)
        return nullptr;
    // Chains can mix cells that share a bucket, so the coordinates are compared as well as the
    // layer.
    for (dtMeshTile* tile = m_Lookup[cellHash(x, y, m_LookupMask)]; tile; tile = tile->next)
        if (tile->header && tile->header->x == x && tile->header->y == y && tile->header->layer == layer)
            return tile;
    return nullptr;
}

// Collects the layers of one cell, in chain order with the latest insertion first. It stops at max
// without reporting that more were there.
int dtNavMesh::tilesAtCell(int x, int y, dtMeshTile** out, int max) const
{
    if (!m_Lookup)
        return 0;
    int n = 0;
    for (dtMeshTile* tile = m_Lookup[cellHash(x, y, m_LookupMask)]; tile && n < max; tile = tile->next)
        if (tile->header && tile->header->x == x && tile->header->y == y)
            out[n++] = tile;
    return n;
}

int dtNavMesh::tilesBesideCell(int x, int y, int direction, dtMeshTile** out, int max) const
{
    int nx, ny;
    neighbourCell(x, y, direction, nx, ny);
    return tilesAtCell(nx, ny, out, max);
}

// Puts the salt in the high bits, the slot in the middle and the polygon in the low bits. With 12
// polygon bits and 7 tile bits, salt 3, slot 5 and polygon 9 give 3 * 524288 + 5 * 4096 + 9 =
// 1593353. Values too wide for their field are cut by the masks.
dtPolyHandle dtNavMesh::encodeHandle(uint32_t salt, uint32_t slotIndex, uint32_t poly) const
{
    return shiftLeft(salt & maskOfWidth(m_SaltBits), m_PolyBits + m_TileBits) | shiftLeft(slotIndex & maskOfWidth(m_TileBits), m_PolyBits) |
           (poly & maskOfWidth(m_PolyBits));
}

void dtNavMesh::decodeHandle(dtPolyHandle h, uint32_t& salt, uint32_t& slotIndex, uint32_t& poly) const
{
    salt = saltOf(h);
    slotIndex = slotIndexOf(h);
    poly = polyIndexOf(h);
}


// The polygon field is 0, so callers make a polygon handle by OR-ing an index into it. That works
// because insertTile refuses tiles with more polygons than the field can number. The tile must be
// an element of m_Tiles, since its slot is found by pointer subtraction.
dtPolyHandle dtNavMesh::tileHandle(const dtMeshTile* tile) const
{
    if (!tile)
        return 0;
    return encodeHandle(tile->salt, uint32_t(tile - m_Tiles), 0);
}

// Compares slot range and salt but not the header, so the slot returned can be one that holds no
// tile at present. resolveHandle is stricter.
dtMeshTile* dtNavMesh::tileOfHandle(dtPolyHandle h) const
{
    if (!h)
        return nullptr;
    const uint32_t slotIndex = slotIndexOf(h);
    if (slotIndex >= uint32_t(m_SlotCount) || m_Tiles[slotIndex].salt != saltOf(h))
        return nullptr;
    return &m_Tiles[slotIndex];
}

// Accepts a handle when its slot exists, the salt is current, a tile is present and the polygon
// index is in range. Either output may be null, and on failure neither is written.
dtNavStatus dtNavMesh::resolveHandle(dtPolyHandle h, const dtMeshTile** outTile, const dtMeshPoly** outPoly) const
{
    if (!h)
        return kNavFailure;
    const uint32_t slotIndex = slotIndexOf(h);
    if (slotIndex >= uint32_t(m_SlotCount))
        return kNavFailure | kNavInvalidParam;
    const dtMeshTile* tile = &m_Tiles[slotIndex];
    if (tile->salt != saltOf(h) || !tile->header || polyIndexOf(h) >= uint32_t(tile->header->polyCount))
        return kNavFailure | kNavInvalidParam;
    if (outTile)
        *outTile = tile;
    if (outPoly)
        *outPoly = &tile->polys[polyIndexOf(h)];
    return kNavSuccess;
}

// Skips the checks of resolveHandle, so the handle must be known to be live and both outputs must
// be given. A stale handle would index the arrays of another tile or of an empty slot.
void dtNavMesh::resolveHandleUnchecked(dtPolyHandle h, const dtMeshTile** outTile, const dtMeshPoly** outPoly) const
{
    const dtMeshTile* tile = &m_Tiles[slotIndexOf(h)];
    *outTile = tile;
    *outPoly = &tile->polys[polyIndexOf(h)];
}

bool dtNavMesh::isLiveHandle(dtPolyHandle h) const { return navSucceeded(resolveHandle(h, nullptr, nullptr)); }

// ---------------------------------------------------------------------------------------------
// Linking.

void dtNavMesh::linkInnerEdges(dtMeshTile* tile)
{
    const dtPolyHandle base = tileHandle(tile);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        dtMeshPoly* poly = &tile->polys[i];
        poly->firstLink = kNullLink;
        if (poly->isOffMesh())
            continue;
        // Goes backwards because addLink inserts at the front: the finished list then gives the
        // inner edges in ascending order.
        for (int j = poly->vertCount - 1; j >= 0; --j)
        {
            const uint16_t nei = poly->neighbours[j];
            if (nei == 0 || (nei & kBorderEdge))
                continue;
            // The stored neighbour is one too high, as 0 means none, so it is lowered before it
            // goes into the handle. Both portal limits are 0 for these links, as the whole edge is
            // shared.
            addLink(tile, poly, base | dtPolyHandle(nei - 1), uint8_t(j), kSideInTile, 0, 0);
        }
    }
}

// Ties off-mesh jumps to the ground inside their own tile. The start is handled here in any case,
// but the end only if it lies in this tile. Ends in other tiles are left to linkTileJumps, which
// runs as each such tile meets this one.
void dtNavMesh::anchorJumps(dtMeshTile* tile)
{
    const dtPolyHandle base = tileHandle(tile);
    for (int i = 0; i < tile->header->offMeshCount; ++i)
    {
        const dtOffMeshRecord& record = tile->offMesh[i];
        dtMeshPoly* offPoly = &tile->polys[record.poly];
        const float ext[3] = {record.radius, tile->header->agentClimb, record.radius};
        for (int end = 0; end < 2; ++end)
        {
            if (end == 1 && record.side != kSideInTile)
                continue;
            const float* p = end == 0 ? record.start : record.end;
            float nearest[3];
            const dtPolyHandle ref = findNearestPolyInTile(tile, p, ext, nearest);
            if (!ref)
                continue;
            // The search box is square and finds polygons whose bounds merely touch it, so the
            // point found may be farther off than the radius. With radius 1 a point at the box
            // corner is about 1.41 away and is refused.
            if (vdistSqrXZ(p, nearest) > record.radius * record.radius)
                continue;
            // Moves the jump's end onto the surface, in the blob itself. The search starts from
            // the record's point and not from this vertex, so linking again later does not drift.
            vcopy(&tile->verts[offPoly->verts[end] * 3], nearest);
            addLink(tile, offPoly, ref, uint8_t(end), kSideInTile, 0, 0);
            // The link from the ground into the jump exists at the start in any case, but at the
            // end only if bit 0 of the flags allows travel both ways. Edge 255 marks a link that
            // does not leave through an edge of the ground polygon.
            if (end == 0 || (record.flags & 1))
                addLink(tile, &tile->polys[polyIndexOf(ref)], base | record.poly, 255, kSideInTile, 0, 0);
        }
    }
}

// Reduces an edge to its slab: the along-border coordinate and the height.
static void edgeSlab(const float* a, const float* b, float* outMin, float* outMax, int direction)
{
    // Borders facing directions 2 and 6 run along x, and those facing 0 and 4 run along z.
    // Diagonal directions have no common border line and yield an all-zero slab, which
    // findEdgeNeighbours then rejects as too short.
    int axis;
    if (direction == 2 || direction == 6)
        axis = 0;
    else if (direction == 0 || direction == 4)
        axis = 2;
    else
    {
        outMin[0] = outMin[1] = outMax[0] = outMax[1] = 0.0f;
        return;
    }
    // Orders the end points along the border, so two edges can be compared whichever way round
    // their polygons list them.
    const float* lo = b[axis] <= a[axis] ? b : a;
    const float* hi = lo == a ? b : a;
    outMin[0] = lo[axis];
    outMin[1] = lo[1];
    outMax[0] = hi[axis];
    outMax[1] = hi[1];
}

static float borderCoordinate(const float* v, int direction)
{
    if (direction == 0 || direction == 4)
        return v[0];
    if (direction == 2 || direction == 6)
        return v[2];
    return 0.0f;
}

// Finds polygons of the given tile whose border edges lie against the edge va to vb, and writes up
// to max handles with the shared stretch of each. The direction is the one seen from that tile,
// opposite to the side of the caller's edge.
int dtNavMesh::findEdgeNeighbours(const float* va, const float* vb, const dtMeshTile* tile, int direction, dtPolyHandle* handles,
                                  float* spans, int max) const
{
    if (!tile)
        return 0;
    float amin[2], amax[2];
    edgeSlab(va, vb, amin, amax, direction);
    const float apos = borderCoordinate(va, direction);
    const float climb = tile->header->agentClimb;
    const dtPolyHandle base = tileHandle(tile);
    const uint16_t wanted = uint16_t(kBorderEdge | (direction & 0xFF));
    int n = 0;
    for (int i = 0; i < tile->header->polyCount && n < max; ++i)
    {
        const dtMeshPoly* poly = &tile->polys[i];
        for (int j = 0; j < poly->vertCount; ++j)
        {
            if (poly->neighbours[j] != wanted)
                continue;
            const float* vc = polyVertex(tile, poly, j);
            const float* vd = polyVertex(tile, poly, (j + 1) % poly->vertCount);
            // Both edges must lie on the same border line, within 0.01. Facing the right way is
            // not enough, as tiles in the same cell are tested as well.
            if (std::fabs(borderCoordinate(vc, direction) - apos) > 0.01f)
                continue;
            float bmin[2], bmax[2];
            edgeSlab(vc, vd, bmin, bmax, direction);
            // Shortening the overlap by 0.01 at each end rejects edges that merely touch at a
            // corner. Edges from 0 to 4 and 4 to 8 give 4.01 and 3.99 and are skipped. It also
            // rules out edges of practically no length before the slopes divide by their extent.
            const float start = std::max(amin[0], bmin[0]) + 0.01f;
            const float end = std::min(amax[0], bmax[0]) - 0.01f;
            if (start > end)
                continue;
            // Writes each edge as height = slope * position + constant, so the height gap can be
            // taken at both ends of the shared stretch even where the edges differ in length.
            const float aslope = (amax[1] - amin[1]) / (amax[0] - amin[0]);
            const float aconst = amin[1] - amin[0] * aslope;
            const float bslope = (bmax[1] - bmin[1]) / (bmax[0] - bmin[0]);
            const float bconst = bmin[1] - bmin[0] * bslope;
            const float dmin = (bslope * start + bconst) - (aslope * start + aconst);
            const float dmax = (bslope * end + bconst) - (aslope * end + aconst);
            const float reach = 2.0f * climb;
            // Joined if the edges cross, shown by gaps of opposite sign, or if the gap at either
            // end is within twice the climb height. With climb 0.9 the reach is 1.8: gaps of 2.5
            // and 1.5 connect, gaps of 2.5 and 2.0 do not.
            if (dmin * dmax < 0.0f || dmin * dmin <= reach * reach || dmax * dmax <= reach * reach)
            {
                handles[n] = base | dtPolyHandle(i);
                // The span is stored without the 0.01 trimming, which was for the test alone. One
                // match per polygon is enough, so the edge loop ends here.
                spans[n * 2] = std::max(amin[0], bmin[0]);
                spans[n * 2 + 1] = std::min(amax[0], bmax[0]);
                ++n;
                break;
            }
        }
    }
    return n;
}

// Maps a fraction of an edge to a byte, cutting off what lies outside 0 to 1. The conversion
// truncates: 0.5 becomes 127.
static uint8_t portalLimit(float t)
{
    if (t < 0.0f)
        return 0;
    if (t > 1.0f)
        return 255;
    return uint8_t(t * 255.0f);
}

// Adds one-way links from border edges of tile to polygons of target. A direction of -1 takes
// edges of any side, otherwise only those facing that direction. Links are stored in tile, so the
// reverse way needs a second call with the tiles swapped.
void dtNavMesh::linkTileEdges(dtMeshTile* tile, dtMeshTile* target, int direction)
{
    if (!tile || !target)
        return;
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        dtMeshPoly* poly = &tile->polys[i];
        if (poly->isOffMesh())
            continue;
        for (int j = 0; j < poly->vertCount; ++j)
        {
            const uint16_t nei = poly->neighbours[j];
            if (!(nei & kBorderEdge))
                continue;
            const int side = nei & 0xFF;
            if (direction != -1 && side != direction)
                continue;
            const float* va = polyVertex(tile, poly, j);
            const float* vb = polyVertex(tile, poly, (j + 1) % poly->vertCount);
            // An edge can border several polygons on the other side, of which at most 4 are
            // linked. Each takes two floats in spans.
            dtPolyHandle found[4];
            float spans[8];
            const int count = findEdgeNeighbours(va, vb, target, (side + 4) % 8, found, spans, 4);
            for (int k = 0; k < count; ++k)
            {
                const uint32_t li = takeLink(tile);
                if (li == kNullLink)
                    break;
                dtPolyLink& link = tile->links[li];
                link.target = found[k];
                link.edge = uint8_t(j);
                link.side = uint8_t(side);
                link.portalStart = link.portalEnd = 0;
                int axis = -1;
                if (side == 0 || side == 4)
                    axis = 2;
                else if (side == 2 || side == 6)
                    axis = 0;
                if (axis >= 0)
                {
                    // Turns the shared stretch into fractions along the edge from va to vb. An
                    // edge from 10 down to 0 with a stretch of 2 to 6 gives 0.8 and 0.4, which are
                    // swapped and stored as 102 and 204.
                    float t0 = (spans[k * 2] - va[axis]) / (vb[axis] - va[axis]);
                    float t1 = (spans[k * 2 + 1] - va[axis]) / (vb[axis] - va[axis]);
                    if (t0 > t1)
                        std::swap(t0, t1);
                    link.portalStart = portalLimit(t0);
                    link.portalEnd = portalLimit(t1);
                }
                link.next = poly->firstLink;
                poly->firstLink = li;
            }
        }
    }
}

// Connects jumps that start in target and end in tile, so the roles are reversed compared with
// linkTileEdges. The record's side is the direction in which the jump leaves its own tile, hence
// the opposite of direction.
void dtNavMesh::linkTileJumps(dtMeshTile* tile, dtMeshTile* target, int direction)
{
    if (!tile || !target)
        return;
    const uint8_t side = uint8_t((direction + 4) % 8);
    const dtPolyHandle targetBase = tileHandle(target);
    for (int i = 0; i < target->header->offMeshCount; ++i)
    {
        const dtOffMeshRecord& record = target->offMesh[i];
        if (record.side != side)
            continue;
        dtMeshPoly* offPoly = &target->polys[record.poly];
        const float ext[3] = {record.radius, target->header->agentClimb, record.radius};
        float nearest[3];
        const dtPolyHandle ref = findNearestPolyInTile(tile, record.end, ext, nearest);
        if (!ref)
            continue;
        if (vdistSqrXZ(record.end, nearest) > record.radius * record.radius)
            continue;
        vcopy(&target->verts[offPoly->verts[1] * 3], nearest);
        // Only the far end, vertex 1, is tied here, as anchorJumps dealt with the start. The link
        // back from the landing polygon is stored in tile and added only for jumps that work both
        // ways.
        addLink(target, offPoly, ref, 1, side, 0, 0);
        if (record.flags & 1)
            addLink(tile, &tile->polys[polyIndexOf(ref)], targetBase | record.poly, 255, uint8_t(direction & 0xFF), 0, 0);
    }
}

// Removes the links of tile that lead into target's slot and gives them back to tile's free list
// for later neighbours. Links marked kSideInTile are left alone.
void dtNavMesh::unlinkTileEdges(dtMeshTile* tile, dtMeshTile* target)
{
    if (!tile || !target)
        return;
    const uint32_t targetSlot = uint32_t(target - m_Tiles);
    for (int i = 0; i < tile->header->polyCount; ++i)
    {
        dtMeshPoly* poly = &tile->polys[i];
        uint32_t previous = kNullLink;
        uint32_t j = poly->firstLink;
        while (j != kNullLink)
        {
            // The successor is read before returnLink, which reuses the next field for the free
            // list. After a removal previous stays where it is, since the next link now follows it
            // directly.
            const uint32_t next = tile->links[j].next;
            if (tile->links[j].side != kSideInTile && slotIndexOf(tile->links[j].target) == targetSlot)
            {
                if (previous == kNullLink)
                    poly->firstLink = next;
                else
                    tile->links[previous].next = next;
                returnLink(tile, j);
            }
            else
                previous = j;
            j = next;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Box queries.

void dtNavMesh::collectPolysInTile(const dtMeshTile* tile, const float* centre, const float* ext, dtQueryCallback& callback) const
{
    constexpr int kBatch = 32;
    dtPolyHandle handles[kBatch];
    const dtMeshPoly* polys[kBatch];
    int n = 0;
    const dtPolyHandle base = tileHandle(tile);
    auto report = [&](int index) {
        // Hits go out in batches of 32 from arrays on the stack, so a callback must not keep the
        // pointers to them. A batch is sent when the next hit needs room: 70 hits arrive as 32, 32
        // and a final 6.
        if (n == kBatch)
        {
            callback.visitPolys(tile, handles, polys, n);
            n = 0;
        }
        handles[n] = base | dtPolyHandle(index);
        polys[n] = &tile->polys[index];
        ++n;
    };
    float qmin[3], qmax[3];
    for (int k = 0; k < 3; ++k)
    {
        qmin[k] = centre[k] - ext[k];
        qmax[k] = centre[k] + ext[k];
    }
    const dtTileHeader* h = tile->header;
    // A box wholly outside the tile's bounds touches none of its polygons (clamping alone would
    // pull it onto the tile's faces).
    if (qmin[0] > h->boundsMax[0] || qmax[0] < h->boundsMin[0] || qmin[1] > h->boundsMax[1] || qmax[1] < h->boundsMin[1] ||
        qmin[2] > h->boundsMax[2] || qmax[2] < h->boundsMin[2])
        return;
    if (tile->boundsNodes)
    {
        uint16_t bmin[3], bmax[3];
        for (int k = 0; k < 3; ++k)
        {
            const float lo = std::min(std::max(qmin[k], h->boundsMin[k]), h->boundsMax[k]);
            const float hi = std::min(std::max(qmax[k], h->boundsMin[k]), h->boundsMax[k]);
            // Clamped to the 16-bit range the nodes hold, so no conversion overflows.
            const float vlo = std::min(std::max((lo - h->boundsMin[k]) * h->quantFactor, 0.0f), 65534.0f);
            const float vhi = std::min(std::max((hi - h->boundsMin[k]) * h->quantFactor, 0.0f), 65534.0f);
            // Rounds the lower corner down to even and the upper one up to odd, so the box can
            // grow but not shrink and no overlap is lost to rounding. For 37.6 to 40.2 this gives
            // 36 to 41. The upper limit of 65534 leaves room for the added 1.
            bmin[k] = uint16_t(uint32_t(vlo) & 0xFFFEu);
            bmax[k] = uint16_t(uint32_t(vhi + 1.0f) | 1u);
        }
        int i = 0;
        const int end = h->boundsNodeCount;
        while (i < end)
        {
            const dtBoundsNode& node = tile->boundsNodes[i];
            const bool overlap = node.qmin[0] <= bmax[0] && node.qmax[0] >= bmin[0] && node.qmin[1] <= bmax[1] &&
                                 node.qmax[1] >= bmin[1] && node.qmin[2] <= bmax[2] && node.qmax[2] >= bmin[2];
            const bool leaf = node.index >= 0;
            // Off-mesh polygons are no ground to stand on: a leaf naming one is passed over.
            if (leaf && overlap && !tile->polys[node.index].isOffMesh())
                report(node.index);
            // Nodes are stored depth first, so going to the next node enters the subtree. An inner
            // node that misses the box skips its whole subtree: at node 3 with index -5 the walk
            // continues at node 8. Skips are at least 1, so the loop advances in any case.
            if (overlap || leaf)
                ++i;
            else
                i += -node.index;
        }
    }
    else
    {
        for (int i = 0; i < h->polyCount; ++i)
        {
            const dtMeshPoly* poly = &tile->polys[i];
            // Polygons without vertices are skipped because the bounds are started from vertex 0.
            if (poly->isOffMesh() || poly->vertCount == 0)
                continue;
            float pmin[3], pmax[3];
            vcopy(pmin, polyVertex(tile, poly, 0));
            vcopy(pmax, pmin);
            for (int j = 1; j < poly->vertCount; ++j)
            {
                const float* v = polyVertex(tile, poly, j);
                for (int k = 0; k < 3; ++k)
                {
                    pmin[k] = std::min(pmin[k], v[k]);
                    pmax[k] = std::max(pmax[k], v[k]);
                }
            }
            if (qmin[0] <= pmax[0] && qmax[0] >= pmin[0] && qmin[1] <= pmax[1] && qmax[1] >= pmin[1] && qmin[2] <= pmax[2] &&
                qmax[2] >= pmin[2])
                report(i);
        }
    }
    if (n > 0)
        callback.visitPolys(tile, handles, polys, n);
}

// Turns the box into a range of grid cells and queries the tiles in them. With tile width 32,
// origin 0, centre 30 and extent 5, x runs from 25 to 35 and covers cells 0 and 1. A mesh without
// tables or tile size reports nothing and still succeeds.
dtNavStatus dtNavMesh::collectPolys(const float* centre, const float* ext, dtQueryCallback& callback) const
{
    if (!m_Lookup || m_TileWidth <= 0.0f || m_TileDepth <= 0.0f)
        return kNavSuccess;
    const float fx0 = std::floor((centre[0] - ext[0] - m_Origin[0]) / m_TileWidth);
    const float fx1 = std::floor((centre[0] + ext[0] - m_Origin[0]) / m_TileWidth);
    const float fz0 = std::floor((centre[2] - ext[2] - m_Origin[2]) / m_TileDepth);
    const float fz1 = std::floor((centre[2] + ext[2] - m_Origin[2]) / m_TileDepth);
    // Cells far outside any integer range hold no tile; clamping keeps the loop finite.
    auto clampCell = [](float v) { return int(std::min(std::max(v, -1.0e6f), 1.0e6f)); };
    // Written as a negated comparison so that NaN, which fails every comparison, also ends the
    // query here instead of reaching the conversion to int.
    if (!(fx0 <= fx1) || !(fz0 <= fz1))
        return kNavSuccess;
    const int x0 = clampCell(fx0), x1 = clampCell(fx1), z0 = clampCell(fz0), z1 = clampCell(fz1);
    // Compares the work of both ways. With 10 slots the limit is 104 cells, so a box of 20 by 20
    // cells goes through the slots instead. After clamping a side can span about two million
    // cells, so the product needs 64 bits.
    if (int64_t(x1 - x0 + 1) * int64_t(z1 - z0 + 1) > int64_t(4) * m_SlotCount + 64 && m_TileCount > 0)
    {
        // A huge box: visit the inserted tiles instead of every empty cell.
        for (int i = 0; i < m_SlotCount; ++i)
        {
            const dtMeshTile* tile = &m_Tiles[i];
            if (tile->header && tile->header->x >= x0 && tile->header->x <= x1 && tile->header->y >= z0 && tile->header->y <= z1)
                collectPolysInTile(tile, centre, ext, callback);
        }
        return kNavSuccess;
    }
    constexpr int kMaxTiles = 32;
    dtMeshTile* tiles[kMaxTiles];
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            const int count = tilesAtCell(x, z, tiles, kMaxTiles);
            for (int i = 0; i < count; ++i)
                collectPolysInTile(tiles[i], centre, ext, callback);
        }
    return kNavSuccess;
}

// Measures in three dimensions against the polygon's triangles and keeps the nearest point. On
// equal distance the earlier triangle wins.
void dtNavMesh::closestPointInTilePoly(const dtMeshTile* tile, const dtMeshPoly* poly, const float* p, float* closest) const
{
    float best = kNavFloatMax;
    // With this header flag the polygon itself is the surface, split into a fan from vertex 0: a
    // quad becomes (0, 1, 2) and (0, 2, 3). Otherwise the finer detail triangles are used.
    if (tile->header->flags & 1)
    {
        vset(closest, kNavFloatMax, kNavFloatMax, kNavFloatMax);
        for (int i = 1; i + 1 < poly->vertCount; ++i)
        {
            float c[3];
            closestPointOnTriangle(c, p, polyVertex(tile, poly, 0), polyVertex(tile, poly, i), polyVertex(tile, poly, i + 1));
            const float d = vdistSqr(p, c);
            if (d < best)
            {
                best = d;
                vcopy(closest, c);
            }
        }
        return;
    }
    // Detail ranges run parallel to the polygons, so the polygon's position in its array selects
    // its range. The pointer must therefore come from this tile.
    const int index = int(poly - tile->polys);
    if (index >= tile->header->detailCount)
        return;
    const dtDetailRange& range = tile->details[index];
    for (uint32_t t = 0; t < range.triCount; ++t)
    {
        const dtDetailTri& tri = tile->detailTris[range.firstTri + t];
        const float* v[3];
        // Resolves a corner by the same rule that validateTileBlob checks: the polygon's own
        // vertices first, then the detail vertices from firstVert on. That check is why no bounds
        // are tested here.
        for (int k = 0; k < 3; ++k)
            v[k] = tri.v[k] < poly->vertCount ? polyVertex(tile, poly, tri.v[k])
                                              : &tile->detailVerts[(range.firstVert + (tri.v[k] - poly->vertCount)) * 3];
        float c[3];
        closestPointOnTriangle(c, p, v[0], v[1], v[2]);
        const float d = vdistSqr(p, c);
        if (d < best)
        {
            best = d;
            vcopy(closest, c);
        }
    }
}

namespace
{
// Keeps the nearest polygon over all batches of one query, as the results stay in members between
// calls. It holds the mesh by reference and so must not outlive it.
class TileNearestQuery final : public dtQueryCallback
{
public:
    TileNearestQuery(const dtNavMesh& mesh, const float* centre) : m_Mesh(mesh) { vcopy(m_Centre, centre); }
    void visitPolys(const dtMeshTile* tile, const dtPolyHandle* handles, const dtMeshPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            float c[3];
            vcopy(c, m_Centre);
            m_Mesh.closestPointInTilePoly(tile, polys[i], m_Centre, c);
            const float d = vdistSqr(m_Centre, c);
            // The strict comparison keeps the polygon reported first when two are equally near, as
            // on a shared edge.
            if (d < m_NearestDistance)
            {
                m_NearestDistance = d;
                m_Nearest = handles[i];
                vcopy(m_NearestPoint, c);
            }
        }
    }
    const dtNavMesh& m_Mesh;
    dtPolyHandle m_Nearest = 0;
    float m_NearestDistance = kNavFloatMax;
    float m_Centre[3];
    float m_NearestPoint[3] = {0, 0, 0};
};
} // namespace

// Chooses among polygons whose bounds overlap the box, so the nearest point itself may lie outside
// it. That is why the jump code checks the radius again.
dtPolyHandle dtNavMesh::findNearestPolyInTile(const dtMeshTile* tile, const float* centre, const float* ext, float* nearest) const
{
    TileNearestQuery query(*this, centre);
    if (tile && tile->header)
        collectPolysInTile(tile, centre, ext, query);
    // When nothing is found the point is (0, 0, 0) and the handle is 0. Callers must test the
    // handle before they use the point.
    if (nearest)
        vcopy(nearest, query.m_NearestPoint);
    return query.m_Nearest;
}
} // namespace orvelnav
