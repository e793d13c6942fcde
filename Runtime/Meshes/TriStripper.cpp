#include "Runtime/Meshes/TriStripper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;
constexpr uint32_t kLinkFaceMask = 0x3FFFFFFFu;
constexpr uint32_t kMaxFaces = kLinkFaceMask; // a link names its face in 30 bits
constexpr uint8_t kNoEdge = 255;

// The working memory of the calls on one thread.
//
// A call needs about a hundred bytes of scratch per triangle, in blocks far above what the heap
// keeps for reuse: fresh blocks of that size are mapped from the system on every call and their
// pages are faulted in one by one, which cost a third of a call's time. So each thread keeps the
// chunks its calls bumped through: a call takes everything back at its end, and the next call finds
// the pages mapped. After a call that needed more than one chunk, the chunks are swapped for a
// single one of their total size at the next call, so that a thread settles on one chunk. What is
// above kRetainedBytes is given back to the heap when the call ends.
//
// Calls take memory from the arena only (never free block by block) and may run out: a null from
// Allocate fails the call.
class StripifyArena
{
    struct Chunk;

public:
    static constexpr size_t kRetainedBytes = 32u << 20;
    static constexpr size_t kMinChunkBytes = 64u << 10;
    static constexpr size_t kAlignment = 64; // a cache line: arrays walked in parallel do not share one

    StripifyArena() = default;
    StripifyArena(const StripifyArena&) = delete;
    StripifyArena& operator=(const StripifyArena&) = delete;
    ~StripifyArena() { ReleaseChunks(); }

    // The calling thread's arena.
    static StripifyArena& Get()
    {
        static thread_local StripifyArena s_Arena;
        return s_Arena;
    }

    // Bytes of working memory at kAlignment, or null when no chunk could be had.
    void* Allocate(size_t bytes)
    {
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        for (;;)
        {
            if (m_Current != nullptr && m_Current->capacity - m_Current->used >= bytes)
            {
                void* p = m_Current->Data() + m_Current->used;
                m_Current->used += bytes;
                return p;
            }
            // Chunks after the current one are empty (a rewind emptied them); one too small for
            // this request is passed over.
            if (m_Current != nullptr && m_Current->next != nullptr)
            {
                m_Current = m_Current->next;
                continue;
            }
            if (!AppendChunk(bytes))
                return nullptr;
        }
    }
    template <class T>
    T* Allocate(size_t count)
    {
        return static_cast<T*>(Allocate(count * sizeof(T)));
    }

    // A point to go back to: what was allocated after it is given back by Rewind.
    struct Mark
    {
        Chunk* chunk;
        size_t used;
    };
    Mark GetMark() const { return {m_Current, m_Current != nullptr ? m_Current->used : 0}; }
    void Rewind(const Mark& mark)
    {
        Chunk* chunk = mark.chunk != nullptr ? mark.chunk : m_First;
        if (chunk == nullptr)
            return;
        chunk->used = mark.chunk != nullptr ? mark.used : 0;
        for (Chunk* later = chunk->next; later != nullptr; later = later->next)
            later->used = 0;
        m_Current = chunk;
    }

    // Ends a call: everything is given back. More than one chunk becomes one chunk of their total
    // size at the next allocation; beyond kRetainedBytes the chunks go back to the heap.
    void EndCall()
    {
        Rewind({nullptr, 0});
        if (m_First != nullptr && (m_First->next != nullptr || m_TotalBytes > kRetainedBytes))
        {
            const size_t total = m_TotalBytes;
            ReleaseChunks();
            m_NextChunkBytes = total <= kRetainedBytes ? total : 0;
        }
    }

private:
    struct Chunk
    {
        Chunk* next;
        size_t capacity; // bytes after the header
        size_t used;
        char* Data() { return reinterpret_cast<char*>(this) + kHeaderBytes; }
    };
    static constexpr size_t kHeaderBytes = kAlignment; // keeps Data() on a cache line

    bool AppendChunk(size_t bytes)
    {
        const size_t capacity = std::max({bytes, m_NextChunkBytes, m_TotalBytes, kMinChunkBytes});
        void* memory = MallocWithLabel(kHeaderBytes + capacity, static_cast<int>(kAlignment), kMemGeometry,
                                       kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
        if (memory == nullptr)
            return false;
        Chunk* chunk = static_cast<Chunk*>(memory);
        chunk->next = nullptr;
        chunk->capacity = capacity;
        chunk->used = 0;
        Chunk* last = m_First;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        (last != nullptr ? last->next : m_First) = chunk;
        m_Current = chunk;
        m_TotalBytes += capacity;
        m_NextChunkBytes = 0;
        return true;
    }

    void ReleaseChunks()
    {
        for (Chunk* chunk = m_First; chunk != nullptr;)
        {
            Chunk* next = chunk->next;
            ORVEL_FREE(kMemGeometry, chunk);
            chunk = next;
        }
        m_First = m_Current = nullptr;
        m_TotalBytes = 0;
    }

    Chunk* m_First = nullptr;
    Chunk* m_Current = nullptr;
    size_t m_TotalBytes = 0;
    size_t m_NextChunkBytes = 0; // the size of the first chunk a later call asks for
};

// A growing buffer of 32-bit values in a chain of blocks (4096 bytes, then each block twice the
// previous one), so that a value once written never moves until the final flatten. The blocks come
// from the call's arena.
class BlockBuffer
{
public:
    explicit BlockBuffer(StripifyArena& arena) : m_Arena(arena) {}
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;

    // False once a block could not be had; later appends are dropped, and Failed stays true.
    bool Append(uint32_t value)
    {
        if (m_Cursor == m_End && !Grow())
            return false;
        *m_Cursor++ = value;
        return true;
    }
    bool Append(const uint32_t* values, size_t count)
    {
        while (count > 0)
        {
            if (m_Cursor == m_End && !Grow())
                return false;
            const size_t n = std::min(count, static_cast<size_t>(m_End - m_Cursor));
            std::memcpy(m_Cursor, values, n * sizeof(uint32_t));
            m_Cursor += n;
            values += n;
            count -= n;
        }
        return true;
    }

    size_t GetCount() const { return m_Count + static_cast<size_t>(m_Cursor - (m_Last != nullptr ? m_Last->Values() : m_Cursor)); }
    bool Failed() const { return m_Failed; }

    // Every value in order.
    void CopyTo(uint32_t* destination) const
    {
        for (const Block* block = m_First; block != nullptr; block = block->next)
        {
            const size_t n = static_cast<size_t>((block == m_Last ? m_Cursor : block->Values() + block->capacity) - block->Values());
            std::memcpy(destination, block->Values(), n * sizeof(uint32_t));
            destination += n;
        }
    }

    // One array of every value; null when the buffer is empty or the array could not be had.
    const uint32_t* Flatten()
    {
        const size_t count = GetCount();
        if (count == 0 || m_Failed)
            return nullptr;
        if (m_First == m_Last)
            return m_First->Values(); // one block is flat already
        uint32_t* flat = m_Arena.Allocate<uint32_t>(count);
        if (flat == nullptr)
        {
            m_Failed = true;
            return nullptr;
        }
        CopyTo(flat);
        return flat;
    }

private:
    struct Block
    {
        Block* next;
        size_t capacity; // in values
        uint32_t* Values() { return reinterpret_cast<uint32_t*>(this + 1); }
        const uint32_t* Values() const { return reinterpret_cast<const uint32_t*>(this + 1); }
    };
    static constexpr size_t kFirstBlockBytes = 4096;

    bool Grow()
    {
        if (m_Failed)
            return false;
        const size_t capacity = m_Last == nullptr ? kFirstBlockBytes / sizeof(uint32_t) : m_Last->capacity * 2;
        Block* block = static_cast<Block*>(m_Arena.Allocate(sizeof(Block) + capacity * sizeof(uint32_t)));
        if (block == nullptr)
        {
            m_Failed = true;
            return false;
        }
        block->next = nullptr;
        block->capacity = capacity;
        if (m_Last != nullptr)
        {
            m_Count += m_Last->capacity; // a block is left only when full
            m_Last->next = block;
        }
        else
            m_First = block;
        m_Last = block;
        m_Cursor = block->Values();
        m_End = m_Cursor + capacity;
        return true;
    }

    StripifyArena& m_Arena;
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    uint32_t* m_Cursor = nullptr;
    uint32_t* m_End = nullptr;
    size_t m_Count = 0; // values in the blocks before the last
    bool m_Failed = false;
};

// One triangle with its three neighbours. Edge 0 is {A, B}, edge 1 {A, C}, edge 2 {B, C}; link k
// holds the neighbour across edge k (face index in the low 30 bits, the neighbour's own edge
// number in the top 2), or kNoNeighbour on a border.
struct AdjacentFace
{
    uint32_t v[3];
    uint32_t link[3];
};

// The three tests below are written without branches (bitwise & and | of the comparisons): along a
// strip the edge a walk leaves by changes from face to face, and branching on it mispredicted at
// almost every step.

// Bit k set when edge k of the face has the vertices {v0, v1}; bit 3 always, so that the lowest set
// bit is the first matching edge, or 3 for none.
inline uint32_t EdgeMatches(const AdjacentFace& face, uint32_t v0, uint32_t v1)
{
    const uint32_t a = face.v[0], b = face.v[1], c = face.v[2];
    const uint32_t a0 = a == v0, a1 = a == v1, b0 = b == v0, b1 = b == v1, c0 = c == v0, c1 = c == v1;
    return ((a0 & b1) | (a1 & b0)) | (((a0 & c1) | (a1 & c0)) << 1) | (((b0 & c1) | (b1 & c0)) << 2) | 8u;
}

// The first edge of the face with the vertices {v0, v1} (0, 1 or 2), or kNoEdge.
inline uint8_t FindEdge(const AdjacentFace& face, uint32_t v0, uint32_t v1)
{
    const uint32_t edge = static_cast<uint32_t>(__builtin_ctz(EdgeMatches(face, v0, v1)));
    return edge < 3 ? static_cast<uint8_t>(edge) : kNoEdge;
}

// The face's directed edges are A → B, C → A and B → C.
inline bool FindDirectedEdge(const AdjacentFace& face, uint32_t from, uint32_t to)
{
    const uint32_t a = face.v[0], b = face.v[1], c = face.v[2];
    return ((a == from) & (b == to)) | ((c == from) & (a == to)) | ((b == from) & (c == to));
}

// The vertex facing the first edge {v0, v1} (edge k faces vertex 2 - k); for a degenerate face any
// edge with those vertices gives the same vertex set, so the strip triangle is the face's own
// vertices either way.
inline bool OppositeVertex(const AdjacentFace& face, uint32_t v0, uint32_t v1, uint32_t& opposite)
{
    const uint8_t edge = FindEdge(face, v0, v1);
    if (edge == kNoEdge)
        return false;
    opposite = face.v[2 - edge];
    return true;
}

// One edge of a face as the edge sort sees it: the vertex pair packed into one key (the larger
// reference above the smaller, so that keys order as larger, then smaller vertex), and the face
// index << 2 with the face's first edge of that pair (FindEdge's answer: a degenerate face can
// have one pair on two edges).
template <class Key>
struct EdgeRecord
{
    Key key;
    uint32_t faceEdge;
};

// Least-significant-digit-first radix sort of edge records by their keys, moving the records
// themselves: every pass reads its source in order and writes to one running position per digit
// value. Digits are 11 bits (2,048 bins: few passes, and the bins' write positions still fit in the
// first-level cache); only the digits below keyBits are sorted, a digit that every key shares is
// skipped, and nothing moves when the keys are in order already. Every pass is stable, so records
// of equal keys keep the order they were added in (by face). Returns the array that holds the
// sorted records (the records' or the spare one), or null when the histograms could not be had.
template <class Key>
EdgeRecord<Key>* RadixSortEdges(EdgeRecord<Key>* records, EdgeRecord<Key>* spare, uint32_t count, int keyBits, StripifyArena& arena)
{
    constexpr int kDigitBits = 11;
    constexpr uint32_t kBins = 1u << kDigitBits;
    constexpr int kMaxDigits = (static_cast<int>(sizeof(Key)) * 8 + kDigitBits - 1) / kDigitBits;
    const int digits = std::max(1, (keyBits + kDigitBits - 1) / kDigitBits);
    uint32_t(*histograms)[kBins] = reinterpret_cast<uint32_t(*)[kBins]>(arena.Allocate<uint32_t>(static_cast<size_t>(kMaxDigits) * kBins));
    if (histograms == nullptr)
        return nullptr;
    std::memset(histograms, 0, static_cast<size_t>(digits) * kBins * sizeof(uint32_t));

    bool ascending = true;
    Key previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Key key = records[i].key;
        ascending &= key >= previous;
        previous = key;
        for (int d = 0; d < digits; ++d)
            ++histograms[d][static_cast<uint32_t>(key >> (d * kDigitBits)) & (kBins - 1)];
    }
    if (ascending)
        return records;

    EdgeRecord<Key>* source = records;
    EdgeRecord<Key>* target = spare;
    for (int d = 0; d < digits; ++d)
    {
        const uint32_t* histogram = histograms[d];
        const int shift = d * kDigitBits;
        if (histogram[static_cast<uint32_t>(source[0].key >> shift) & (kBins - 1)] == count)
            continue; // every key has this digit: it orders nothing
        uint32_t offsets[kBins];
        uint32_t running = 0;
        for (uint32_t bin = 0; bin < kBins; ++bin)
        {
            offsets[bin] = running;
            running += histogram[bin];
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            const EdgeRecord<Key> record = source[i];
            target[offsets[static_cast<uint32_t>(record.key >> shift) & (kBins - 1)]++] = record;
        }
        std::swap(source, target);
    }
    return source;
}

// The faces of the list with their links across shared edges. Built by sorting every face's three
// edges so that the faces of one edge meet side by side; which sort is used only changes the
// order in which edges are met, and the links are the same whatever that order.
class TriangleAdjacency
{
public:
    explicit TriangleAdjacency(StripifyArena& arena) : m_Arena(arena) {}
    TriangleAdjacency(const TriangleAdjacency&) = delete;
    TriangleAdjacency& operator=(const TriangleAdjacency&) = delete;

    // Links the faces (triples of indices). False when an edge has three or more faces, or when
    // memory runs out.
    template <class Index>
    bool Init(const Index* indices, uint32_t faceCount)
    {
        m_FaceCount = faceCount;
        m_Faces = m_Arena.Allocate<AdjacentFace>(faceCount);
        if (m_Faces == nullptr)
            return false;
        uint32_t smallest = 0xFFFFFFFFu, largest = 0;
        for (uint32_t f = 0; f < faceCount; ++f)
        {
            const uint32_t a = indices[f * 3], b = indices[f * 3 + 1], c = indices[f * 3 + 2];
            AdjacentFace& face = m_Faces[f];
            face.v[0] = a;
            face.v[1] = b;
            face.v[2] = c;
            face.link[0] = face.link[1] = face.link[2] = kNoNeighbour;
            smallest = std::min({smallest, a, b, c});
            largest = std::max({largest, a, b, c});
        }
        // Vertex references are sorted relative to the smallest one (a sub-mesh uses a range of a
        // larger vertex buffer). The edge records are given back once the links are made.
        const uint32_t range = largest - smallest;
        const StripifyArena::Mark mark = m_Arena.GetMark();
        bool linked;
        if (static_cast<uint64_t>(range) < 4ull * faceCount)
            linked = LinkByVertexBuckets(smallest, range);
        else
        {
            // A key holds both vertex references of an edge: 32 bits when the references need no
            // more than 16 bits each, 64 otherwise.
            const int referenceBits = range == 0 ? 1 : 32 - __builtin_clz(range);
            linked = referenceBits <= 16 ? LinkByRadixSort<uint32_t>(smallest, referenceBits)
                                         : LinkByRadixSort<uint64_t>(smallest, referenceBits);
        }
        m_Arena.Rewind(mark);
        return linked;
    }

    uint32_t GetFaceCount() const { return m_FaceCount; }
    const AdjacentFace* GetFaces() const { return m_Faces; }

private:
    // Edge k of the face as (first vertex, second vertex, the face's first edge with that pair: its
    // FindEdge answer). {A, C} has the pair of {A, B} when B = C; {B, C} has it when C = A, and
    // the pair of {A, C} when B = A.
    struct FaceEdge
    {
        uint32_t v0, v1, edge;
    };
    static void GetFaceEdges(const AdjacentFace& face, FaceEdge (&edges)[3])
    {
        const uint32_t a = face.v[0], b = face.v[1], c = face.v[2];
        edges[0] = {a, b, 0};
        edges[1] = {a, c, b == c ? 0u : 1u};
        edges[2] = {b, c, c == a ? 0u : b == a ? 1u : 2u};
    }

    // Links the two faces of one edge, given as face index << 2 | the face's edge number.
    void LinkPair(uint32_t faceEdge0, uint32_t faceEdge1)
    {
        const uint32_t f0 = faceEdge0 >> 2, e0 = faceEdge0 & 3;
        const uint32_t f1 = faceEdge1 >> 2, e1 = faceEdge1 & 3;
        m_Faces[f0].link[e0] = f1 | (e1 << 30);
        m_Faces[f1].link[e1] = f0 | (e0 << 30);
    }

    // Vertex references within a few per face: one counting pass puts every edge in the bucket of
    // its smaller vertex (a radix sort of a single digit as wide as the references), so that the
    // faces of one edge share a bucket. A bucket holds the few edges around one vertex; sorted by
    // the larger vertex (stably, in face order), its equal edges meet side by side.
    bool LinkByVertexBuckets(uint32_t smallest, uint32_t range)
    {
        const uint32_t edgeCount = m_FaceCount * 3;
        uint32_t* bucketEnds = m_Arena.Allocate<uint32_t>(static_cast<size_t>(range) + 1);
        BucketEdge* edges = m_Arena.Allocate<BucketEdge>(edgeCount);
        if (bucketEnds == nullptr || edges == nullptr)
            return false;
        std::memset(bucketEnds, 0, (static_cast<size_t>(range) + 1) * sizeof(uint32_t));
        FaceEdge faceEdges[3];
        for (uint32_t f = 0; f < m_FaceCount; ++f)
        {
            GetFaceEdges(m_Faces[f], faceEdges);
            for (const FaceEdge& e : faceEdges)
                ++bucketEnds[std::min(e.v0, e.v1) - smallest];
        }
        // Bucket starts, which the scatter below moves on to the bucket ends.
        uint32_t running = 0;
        for (uint32_t v = 0; v <= range; ++v)
        {
            const uint32_t n = bucketEnds[v];
            bucketEnds[v] = running;
            running += n;
        }
        for (uint32_t f = 0; f < m_FaceCount; ++f)
        {
            GetFaceEdges(m_Faces[f], faceEdges);
            for (const FaceEdge& e : faceEdges)
                edges[bucketEnds[std::min(e.v0, e.v1) - smallest]++] = {std::max(e.v0, e.v1), (f << 2) | e.edge};
        }

        uint32_t begin = 0;
        for (uint32_t v = 0; v <= range; ++v)
        {
            const uint32_t end = bucketEnds[v];
            BucketEdge* bucket = edges + begin;
            const uint32_t count = end - begin;
            begin = end;
            if (count < 2)
                continue;
            SortBucket(bucket, count);
            for (uint32_t i = 0; i + 1 < count;)
            {
                const uint32_t larger = bucket[i].larger;
                if (bucket[i + 1].larger != larger)
                {
                    ++i;
                    continue;
                }
                if (i + 2 < count && bucket[i + 2].larger == larger)
                    return false;
                LinkPair(bucket[i].faceEdge, bucket[i + 1].faceEdge);
                i += 2;
            }
        }
        return true;
    }

    struct BucketEdge
    {
        uint32_t larger;   // the edge's larger vertex reference
        uint32_t faceEdge; // face index << 2 | the face's edge number
    };

    // Stable by the larger vertex. The face-edge values of a bucket are distinct and ascending as
    // placed, so ordering by (larger, faceEdge) is the stable order.
    static void SortBucket(BucketEdge* bucket, uint32_t count)
    {
        auto less = [](const BucketEdge& x, const BucketEdge& y) { return x.larger != y.larger ? x.larger < y.larger : x.faceEdge < y.faceEdge; };
        if (count > 16)
        {
            std::sort(bucket, bucket + count, less); // a vertex of many edges (a fan's centre)
            return;
        }
        for (uint32_t i = 1; i < count; ++i)
        {
            const BucketEdge edge = bucket[i];
            uint32_t j = i;
            for (; j > 0 && less(edge, bucket[j - 1]); --j)
                bucket[j] = bucket[j - 1];
            bucket[j] = edge;
        }
    }

    // Vertex references spread wider: the edge records, keyed by both references, go through an
    // LSD radix sort (RadixSortEdges), and runs of one key are the faces of one edge.
    template <class Key>
    bool LinkByRadixSort(uint32_t smallest, int referenceBits)
    {
        const uint32_t edgeCount = m_FaceCount * 3;
        EdgeRecord<Key>* records = m_Arena.Allocate<EdgeRecord<Key>>(edgeCount);
        EdgeRecord<Key>* spare = m_Arena.Allocate<EdgeRecord<Key>>(edgeCount);
        if (records == nullptr || spare == nullptr)
            return false;
        EdgeRecord<Key>* record = records;
        FaceEdge faceEdges[3];
        for (uint32_t f = 0; f < m_FaceCount; ++f)
        {
            GetFaceEdges(m_Faces[f], faceEdges);
            for (const FaceEdge& e : faceEdges)
                *record++ = {PackEdge<Key>(e.v0 - smallest, e.v1 - smallest, referenceBits), (f << 2) | e.edge};
        }
        const EdgeRecord<Key>* sorted = RadixSortEdges(records, spare, edgeCount, referenceBits * 2, m_Arena);
        if (sorted == nullptr)
            return false;

        // Runs of one key: one face is a border edge, two faces are linked, more fail the build.
        for (uint32_t i = 0; i + 1 < edgeCount;)
        {
            const Key key = sorted[i].key;
            if (sorted[i + 1].key != key)
            {
                ++i;
                continue;
            }
            if (i + 2 < edgeCount && sorted[i + 2].key == key)
                return false;
            LinkPair(sorted[i].faceEdge, sorted[i + 1].faceEdge);
            i += 2;
        }
        return true;
    }

    template <class Key>
    static Key PackEdge(uint32_t v0, uint32_t v1, int referenceBits)
    {
        return (static_cast<Key>(std::max(v0, v1)) << referenceBits) | std::min(v0, v1);
    }

    StripifyArena& m_Arena;
    uint32_t m_FaceCount = 0;
    AdjacentFace* m_Faces = nullptr;
};

struct StripifierResult
{
    uint32_t stripCount = 0;
    const uint32_t* lengths = nullptr;
    const uint32_t* vertices = nullptr;
};

class TriangleStripifier
{
public:
    TriangleStripifier(const TriangleAdjacency& adjacency, StripifyArena& arena)
        : m_Adjacency(adjacency), m_Arena(arena), m_Lengths(arena), m_Vertices(arena), m_Joined(arena)
    {
    }
    TriangleStripifier(const TriangleStripifier&) = delete;
    TriangleStripifier& operator=(const TriangleStripifier&) = delete;

    // Builds the strips and joins them; false when memory ran out.
    bool Compute()
    {
        const uint32_t faceCount = m_Adjacency.GetFaceCount();
        const AdjacentFace* faces = m_Adjacency.GetFaces();
        m_Marks = m_Arena.Allocate<uint32_t>(faceCount);
        uint32_t* order = m_Arena.Allocate<uint32_t>(faceCount);
        if (m_Marks == nullptr || order == nullptr || !AllocateWalkArrays(faceCount))
            return false;
        std::memset(m_Marks, 0, faceCount * sizeof(uint32_t));

        // Least connected faces first: they are the ones a strip would otherwise strand. The
        // connectivity (0 to 3 neighbours) is one digit of two bits: a single stable counting pass
        // sorts by it, equal connectivity keeping face order.
        uint32_t starts[4] = {};
        for (uint32_t f = 0; f < faceCount; ++f)
            ++starts[Connectivity(faces[f])];
        uint32_t running = 0;
        for (uint32_t& start : starts)
        {
            const uint32_t n = start;
            start = running;
            running += n;
        }
        for (uint32_t f = 0; f < faceCount; ++f)
            order[starts[Connectivity(faces[f])]++] = f;

        uint32_t placed = 0;
        uint32_t position = 0;
        while (placed < faceCount)
        {
            while (position < faceCount && m_Marks[order[position]] == kInStrip)
                ++position;
            if (position == faceCount)
                break;
            placed += BestStripFromFace(order[position]);
            ++m_Result.stripCount;
        }
        if (m_Lengths.Failed() || m_Vertices.Failed())
            return false;
        m_Result.lengths = m_Lengths.Flatten();
        m_Result.vertices = m_Vertices.Flatten();
        if (m_Result.stripCount > 0 && (m_Result.lengths == nullptr || m_Result.vertices == nullptr))
            return false;
        return JoinStrips();
    }

    size_t GetJoinedLength() const { return m_Joined.GetCount(); }
    void CopyJoinedStrip(uint32_t* destination) const { m_Joined.CopyTo(destination); }

private:
    // A face's mark: kInStrip once it belongs to an accepted strip, otherwise the stamp of the last
    // walk direction that passed it (0 for none). Every direction takes a new, larger stamp, so a
    // face is tagged for the current direction exactly when its mark is at least the stamp: the
    // direction's private copy of the tags costs what it walks, not a copy of every face's tag. The
    // stamps stay below kInStrip: three per strip, and at most 2^30 strips.
    static constexpr uint32_t kInStrip = 0xFFFFFFFFu;

    static uint32_t Connectivity(const AdjacentFace& face)
    {
        return (face.link[0] != kNoNeighbour) + (face.link[1] != kNoNeighbour) + (face.link[2] != kNoNeighbour);
    }

    bool AllocateWalkArrays(uint32_t faceCount)
    {
        for (int i = 0; i < 2; ++i)
        {
            m_StripVertices[i] = m_Arena.Allocate<uint32_t>(static_cast<size_t>(faceCount) + 5);
            m_StripFaces[i] = m_Arena.Allocate<uint32_t>(static_cast<size_t>(faceCount) + 2);
            if (m_StripVertices[i] == nullptr || m_StripFaces[i] == nullptr)
                return false;
        }
        return true;
    }

    bool IsTagged(uint32_t face) const { return m_Marks[face] >= m_Stamp; }

    // Tries the three edges of the face as the strip's first edge and keeps the longest strip
    // (the lowest direction on a tie); returns the number of faces it placed.
    uint32_t BestStripFromFace(uint32_t startFace)
    {
        const AdjacentFace& face = m_Adjacency.GetFaces()[startFace];
        const uint32_t starts[3][2] = {{face.v[0], face.v[1]}, {face.v[2], face.v[0]}, {face.v[1], face.v[2]}};
        uint32_t bestLength = 0;
        uint32_t bestForward = 0;
        for (int direction = 0; direction < 3; ++direction)
        {
            ++m_Stamp;
            uint32_t* vertices = m_StripVertices[0];
            uint32_t* stripFaces = m_StripFaces[0];
            const uint32_t forward = WalkStrip(startFace, starts[direction][0], starts[direction][1], vertices, stripFaces, 0);
            std::reverse(vertices, vertices + forward);
            std::reverse(stripFaces, stripFaces + (forward - 2));
            // Back from the start face: its third and second vertex now sit at forward - 3 and
            // forward - 2; the walk rewrites the start face there and goes on past the end.
            const uint32_t backward = WalkStrip(startFace, vertices[forward - 3], vertices[forward - 2], vertices + (forward - 3),
                                                stripFaces + (forward - 3), 1);
            const uint32_t length = forward + backward - 3;
            if (length > bestLength)
            {
                bestLength = length;
                bestForward = forward;
                std::swap(m_StripVertices[0], m_StripVertices[1]);
                std::swap(m_StripFaces[0], m_StripFaces[1]);
            }
        }

        uint32_t* strip = m_StripVertices[1];
        const uint32_t* stripFaces = m_StripFaces[1];
        for (uint32_t i = 0; i + 2 < bestLength; ++i)
            m_Marks[stripFaces[i]] = kInStrip;

        // The start face sits at position forward - 3 with its winding reversed; a triangle at
        // an odd position is read with its first two vertices swapped, so the strip is right as it
        // stands when that position is odd, and is turned otherwise.
        bool duplicateFirst = false;
        if ((bestForward & 1) != 0)
        {
            if (bestLength <= 4)
                std::swap(strip[1], strip[2]);
            else
            {
                std::reverse(strip, strip + bestLength);
                duplicateFirst = ((bestLength - bestForward) & 1) != 0;
            }
        }
        if (duplicateFirst)
            m_Vertices.Append(strip[0]);
        m_Vertices.Append(strip, bestLength);
        m_Lengths.Append(bestLength + (duplicateFirst ? 1 : 0));
        return bestLength - 2;
    }

    // Walks from the face across the edge after (a, b) while the next face is free and has the
    // winding the strip's parity asks for; returns the number of vertices written.
    uint32_t WalkStrip(uint32_t face, uint32_t a, uint32_t b, uint32_t* vertices, uint32_t* stripFaces, int parity)
    {
        const AdjacentFace* faces = m_Adjacency.GetFaces();
        vertices[0] = a;
        vertices[1] = b;
        uint32_t count = 2;
        uint32_t faceCount = 0;
        for (;;)
        {
            const AdjacentFace& current = faces[face];
            uint32_t c;
            if (!OppositeVertex(current, a, b, c))
                break;
            vertices[count++] = c;
            stripFaces[faceCount++] = face;
            m_Marks[face] = m_Stamp;
            const uint8_t edge = FindEdge(current, b, c);
            if (edge == kNoEdge)
                break;
            const uint32_t link = current.link[edge];
            parity ^= 1;
            if (link == kNoNeighbour)
                break;
            const uint32_t next = link & kLinkFaceMask;
            if (IsTagged(next))
                break;
            const AdjacentFace& candidate = faces[next];
            if (!(parity == 0 ? FindDirectedEdge(candidate, b, c) : FindDirectedEdge(candidate, c, b)))
                break;
            face = next;
            a = b;
            b = c;
        }
        return count;
    }

    // One strip of all: two degenerate joins between strips, and one more vertex (or one less, where
    // the strip starts with a doubled vertex) so that every strip starts at an even position.
    bool JoinStrips()
    {
        const uint32_t* source = m_Result.vertices;
        size_t running = 0;
        uint32_t last = 0;
        for (uint32_t s = 0; s < m_Result.stripCount; ++s)
        {
            const uint32_t* strip = source;
            uint32_t length = m_Result.lengths[s];
            source += length;
            if (s > 0)
            {
                m_Joined.Append(last);
                m_Joined.Append(strip[0]);
                running += 2;
                if ((running & 1) != 0)
                {
                    if (strip[0] == strip[1])
                    {
                        ++strip;
                        --length;
                    }
                    else
                    {
                        m_Joined.Append(strip[0]);
                        ++running;
                    }
                }
            }
            m_Joined.Append(strip, length);
            running += length;
            last = strip[length - 1];
        }
        return !m_Joined.Failed();
    }

    const TriangleAdjacency& m_Adjacency;
    StripifyArena& m_Arena;
    uint32_t* m_Marks = nullptr;
    BlockBuffer m_Lengths;
    BlockBuffer m_Vertices;
    StripifierResult m_Result;
    BlockBuffer m_Joined;
    // The walks' working arrays: [0] the direction being tried, [1] the best one so far.
    uint32_t* m_StripVertices[2] = {nullptr, nullptr};
    uint32_t* m_StripFaces[2] = {nullptr, nullptr};
    uint32_t m_Stamp = 0;
};

void ResizeForWrite(std::vector<uint32_t>& v, size_t n) { v.resize(n); }
void ResizeForWrite(dynamic_array<uint32_t>& v, size_t n) { v.resize_uninitialized(n); }

template <class Output>
bool StripifyInto(const uint32_t* indices, size_t indexCount, Output& output)
{
    output.clear();
    const size_t faceCount = indexCount / 3;
    if (faceCount == 0 || faceCount > kMaxFaces)
        return false;
    StripifyArena& arena = StripifyArena::Get();
    bool stripified = false;
    {
        TriangleAdjacency adjacency(arena);
        if (adjacency.Init(indices, static_cast<uint32_t>(faceCount)))
        {
            TriangleStripifier stripifier(adjacency, arena);
            if (stripifier.Compute())
            {
                ResizeForWrite(output, stripifier.GetJoinedLength());
                stripifier.CopyJoinedStrip(output.data());
                stripified = true;
            }
        }
    }
    arena.EndCall();
    return stripified;
}

template <class Index>
inline bool IsRealTriangle(const Index* s)
{
    return s[0] != s[1] && s[0] != s[2] && s[1] != s[2];
}

template <class Index>
size_t CountTriangles(const Index* strip, size_t count)
{
    size_t triangles = 0;
    for (size_t i = 0; i + 2 < count; ++i)
        triangles += IsRealTriangle(strip + i) ? 1 : 0;
    return triangles;
}

template <class Index, class Destination>
void ConvertStrip(const Index* strip, size_t count, Destination* destination)
{
    for (size_t i = 0; i + 2 < count; ++i)
    {
        const Index* s = strip + i;
        if (!IsRealTriangle(s))
            continue;
        const size_t first = (i & 1) != 0 ? 1 : 0;
        destination[0] = static_cast<Destination>(s[first]);
        destination[1] = static_cast<Destination>(s[1 - first]);
        destination[2] = static_cast<Destination>(s[2]);
        destination += 3;
    }
}

template <class Index, class Output>
void AppendStrip(const Index* strip, size_t count, Output& triangles)
{
    const size_t old = triangles.size();
    ResizeForWrite(triangles, old + CountTriangles(strip, count) * 3);
    ConvertStrip(strip, count, triangles.data() + old);
}
} // namespace

bool Stripify(const uint32_t* indices, size_t indexCount, std::vector<uint32_t>& output)
{
    return StripifyInto(indices, indexCount, output);
}

bool Stripify(const uint32_t* indices, size_t indexCount, dynamic_array<uint32_t>& output)
{
    return StripifyInto(indices, indexCount, output);
}

size_t CountTrianglesInStrip(const uint16_t* strip, size_t count) { return CountTriangles(strip, count); }
size_t CountTrianglesInStrip(const uint32_t* strip, size_t count) { return CountTriangles(strip, count); }

void ConvertStripToTriangles(const uint16_t* strip, size_t count, uint32_t* destination) { ConvertStrip(strip, count, destination); }
void ConvertStripToTriangles(const uint32_t* strip, size_t count, uint32_t* destination) { ConvertStrip(strip, count, destination); }
void ConvertStripToTriangles16(const uint16_t* strip, size_t count, uint16_t* destination) { ConvertStrip(strip, count, destination); }

void AppendStripAsTriangles(const uint16_t* strip, size_t count, std::vector<uint32_t>& triangles) { AppendStrip(strip, count, triangles); }
void AppendStripAsTriangles(const uint32_t* strip, size_t count, std::vector<uint32_t>& triangles) { AppendStrip(strip, count, triangles); }
void AppendStripAsTriangles(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& triangles) { AppendStrip(strip, count, triangles); }
void AppendStripAsTriangles(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& triangles) { AppendStrip(strip, count, triangles); }
