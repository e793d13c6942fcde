#include "Runtime/Meshes/TriStripper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "Runtime/Core/MemoryManager.h"

// All working memory is per-call scratch (TempAlloc, which any thread may use) and may run out:
// every allocation asks for null instead of stopping the program, and a null fails the call.
namespace
{
constexpr uint32_t kNoNeighbour = 0xFFFFFFFFu;
constexpr uint32_t kLinkFaceMask = 0x3FFFFFFFu;
constexpr uint32_t kMaxFaces = kLinkFaceMask; // a link names its face in 30 bits
constexpr uint8_t kNoEdge = 255;

template <class T>
T* AllocateScratch(size_t count)
{
    return static_cast<T*>(ORVEL_MALLOC_NULL(kMemTempAlloc, count * sizeof(T)));
}

void FreeScratch(void* p) { ORVEL_FREE(kMemTempAlloc, p); }

// A growing buffer of 32-bit values in a chain of blocks (4096 bytes, then each block twice the
// previous one), so that a value once written never moves until the final flatten.
class BlockBuffer
{
public:
    BlockBuffer() = default;
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    ~BlockBuffer()
    {
        for (Block* block = m_First; block != nullptr;)
        {
            Block* next = block->next;
            FreeScratch(block);
            block = next;
        }
        FreeScratch(m_Flat);
    }

    // False once a block could not be had; later appends are dropped, and Failed stays true.
    bool Append(uint32_t value)
    {
        if (m_Cursor == m_End && !Grow())
            return false;
        *m_Cursor++ = value;
        ++m_Count;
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
            m_Count += n;
            values += n;
            count -= n;
        }
        return true;
    }

    size_t GetCount() const { return m_Count; }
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

    // One array of every value, owned by the buffer (an earlier one is replaced); null when the
    // buffer is empty or the array could not be had.
    const uint32_t* Flatten()
    {
        FreeScratch(m_Flat);
        m_Flat = nullptr;
        if (m_Count == 0 || m_Failed)
            return nullptr;
        m_Flat = AllocateScratch<uint32_t>(m_Count);
        if (m_Flat == nullptr)
        {
            m_Failed = true;
            return nullptr;
        }
        CopyTo(m_Flat);
        return m_Flat;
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
        Block* block = static_cast<Block*>(ORVEL_MALLOC_NULL(kMemTempAlloc, sizeof(Block) + capacity * sizeof(uint32_t)));
        if (block == nullptr)
        {
            m_Failed = true;
            return false;
        }
        block->next = nullptr;
        block->capacity = capacity;
        (m_Last != nullptr ? m_Last->next : m_First) = block;
        m_Last = block;
        m_Cursor = block->Values();
        m_End = m_Cursor + capacity;
        return true;
    }

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    uint32_t* m_Cursor = nullptr;
    uint32_t* m_End = nullptr;
    size_t m_Count = 0;
    uint32_t* m_Flat = nullptr;
    bool m_Failed = false;
};

// Least-significant-byte-first radix sort of 32-bit signed keys that leaves its result as ranks
// (indices into the keys). The ranks of one call are the starting order of the next on the same
// sorter, and every pass is stable, so successive calls sort by several keys at once, the last
// call's key most significant.
class RadixSorter
{
public:
    RadixSorter() = default;
    RadixSorter(const RadixSorter&) = delete;
    RadixSorter& operator=(const RadixSorter&) = delete;
    ~RadixSorter() { FreeArrays(); }

    // False when the rank arrays could not be had.
    bool Sort(const uint32_t* keys, uint32_t count) { return Sort(keys, sizeof(uint32_t), count); }

    // Keys read in place from records: key i at byte offset i × stride from the first, so that
    // sorting records by one of their fields needs no copy of the records.
    bool Sort(const uint32_t* firstKey, size_t stride, uint32_t count)
    {
        const uint8_t* base = reinterpret_cast<const uint8_t*>(firstKey);
        if (m_Capacity < count)
        {
            FreeArrays();
            m_Ranks = AllocateScratch<uint32_t>(count);
            m_Ranks2 = AllocateScratch<uint32_t>(count);
            if (m_Ranks == nullptr || m_Ranks2 == nullptr)
            {
                FreeArrays();
                return false;
            }
            m_Capacity = count;
            ResetRanks(count);
        }
        else if (count != m_Count)
        {
            // Ranks of another count are no order of these keys.
            ResetRanks(count);
        }
        if (count < 2)
            return true;

        auto key = [base, stride](uint32_t i) { return *reinterpret_cast<const uint32_t*>(base + i * stride); };
        std::memset(m_Histogram, 0, sizeof(m_Histogram));
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t k = key(i);
            ++m_Histogram[0][k & 0xFF];
            ++m_Histogram[1][(k >> 8) & 0xFF];
            ++m_Histogram[2][(k >> 16) & 0xFF];
            ++m_Histogram[3][k >> 24];
        }
        bool ascending = true;
        for (uint32_t i = 1; i < count && ascending; ++i)
            ascending = static_cast<int32_t>(key(m_Ranks[i])) >= static_cast<int32_t>(key(m_Ranks[i - 1]));
        if (ascending)
            return true;

        for (int pass = 0; pass < 4; ++pass)
        {
            const uint32_t* histogram = m_Histogram[pass];
            const bool signedPass = pass == 3;
            // A byte that every key shares orders nothing.
            const uint32_t firstBin = signedPass ? FirstNonEmptySigned(histogram) : FirstNonEmpty(histogram);
            if (histogram[firstBin] == count)
                continue;
            // A local array, so that the stores into the next arrays cannot be taken for stores
            // into the offsets (all are 32-bit values) and the loop keeps them where they are.
            uint32_t offsets[256];
            if (signedPass)
            {
                // Top bytes 128 to 255 are the negative keys: they go first.
                offsets[128] = 0;
                for (int bin = 129; bin < 256; ++bin)
                    offsets[bin] = offsets[bin - 1] + histogram[bin - 1];
                offsets[0] = offsets[255] + histogram[255];
                for (int bin = 1; bin < 128; ++bin)
                    offsets[bin] = offsets[bin - 1] + histogram[bin - 1];
            }
            else
            {
                offsets[0] = 0;
                for (int bin = 1; bin < 256; ++bin)
                    offsets[bin] = offsets[bin - 1] + histogram[bin - 1];
            }
            const uint32_t* ranks = m_Ranks;
            uint32_t* next = m_Ranks2;
            const int shift = pass * 8;
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t rank = ranks[i];
                next[offsets[(key(rank) >> shift) & 0xFF]++] = rank;
            }
            std::swap(m_Ranks, m_Ranks2);
        }
        return true;
    }

    const uint32_t* GetRanks() const { return m_Ranks; }

private:
    void FreeArrays()
    {
        for (uint32_t** array : {&m_Ranks, &m_Ranks2})
        {
            FreeScratch(*array);
            *array = nullptr;
        }
        m_Capacity = 0;
    }
    void ResetRanks(uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            m_Ranks[i] = i;
        m_Count = count;
    }
    static uint32_t FirstNonEmpty(const uint32_t* histogram)
    {
        uint32_t bin = 0;
        while (bin < 255 && histogram[bin] == 0)
            ++bin;
        return bin;
    }
    static uint32_t FirstNonEmptySigned(const uint32_t* histogram)
    {
        for (uint32_t bin = 128; bin < 256; ++bin)
            if (histogram[bin] != 0)
                return bin;
        return FirstNonEmpty(histogram);
    }

    uint32_t m_Histogram[4][256];
    uint32_t* m_Ranks = nullptr;
    uint32_t* m_Ranks2 = nullptr;
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
};

// One triangle with its three neighbours. Edge 0 is {A, B}, edge 1 {A, C}, edge 2 {B, C}; link k
// holds the neighbour across edge k (face index in the low 30 bits, the neighbour's own edge
// number in the top 2), or kNoNeighbour on a border.
struct AdjacentFace
{
    uint32_t v[3];
    uint32_t link[3];
};

struct AdjacencyEdge
{
    uint32_t ref0; // the smaller vertex reference
    uint32_t ref1; // the larger
    uint32_t face;
};

uint8_t FindEdge(const AdjacentFace& face, uint32_t v0, uint32_t v1)
{
    const uint32_t a = face.v[0], b = face.v[1], c = face.v[2];
    if ((a == v0 && b == v1) || (a == v1 && b == v0))
        return 0;
    if ((a == v0 && c == v1) || (a == v1 && c == v0))
        return 1;
    if ((b == v0 && c == v1) || (b == v1 && c == v0))
        return 2;
    return kNoEdge;
}

// The face's directed edges are A → B, C → A and B → C.
bool FindDirectedEdge(const AdjacentFace& face, uint32_t from, uint32_t to)
{
    const uint32_t a = face.v[0], b = face.v[1], c = face.v[2];
    return (a == from && b == to) || (c == from && a == to) || (b == from && c == to);
}

// The vertex facing the edge {v0, v1}; for a degenerate face any edge with those vertices gives
// the same vertex set, so the strip triangle is the face's own vertices either way.
bool OppositeVertex(const AdjacentFace& face, uint32_t v0, uint32_t v1, uint32_t& opposite)
{
    switch (FindEdge(face, v0, v1))
    {
        case 0: opposite = face.v[2]; return true;
        case 1: opposite = face.v[1]; return true;
        case 2: opposite = face.v[0]; return true;
        default: return false;
    }
}

class TriangleAdjacency
{
public:
    TriangleAdjacency() = default;
    TriangleAdjacency(const TriangleAdjacency&) = delete;
    TriangleAdjacency& operator=(const TriangleAdjacency&) = delete;
    ~TriangleAdjacency()
    {
        FreeScratch(m_Edges);
        FreeScratch(m_Faces);
    }

    // Links the faces (triples of indices). False when an edge has three or more faces, when a
    // shared edge is not found again in its face, or when memory runs out.
    template <class Index>
    bool Init(const Index* faces, uint32_t faceCount)
    {
        m_FaceCount = faceCount;
        m_Faces = AllocateScratch<AdjacentFace>(faceCount);
        m_Edges = AllocateScratch<AdjacencyEdge>(static_cast<size_t>(faceCount) * 3);
        if (m_Faces == nullptr || m_Edges == nullptr)
            return false;
        for (uint32_t f = 0; f < faceCount; ++f)
            AddFace(faces[f * 3], faces[f * 3 + 1], faces[f * 3 + 2]);
        const bool linked = CreateLinks();
        FreeScratch(m_Edges);
        m_Edges = nullptr;
        return linked;
    }

    uint32_t GetFaceCount() const { return m_FaceCount; }
    const AdjacentFace* GetFaces() const { return m_Faces; }

private:
    void AddFace(uint32_t a, uint32_t b, uint32_t c)
    {
        AdjacentFace& face = m_Faces[m_FacesAdded];
        face.v[0] = a;
        face.v[1] = b;
        face.v[2] = c;
        face.link[0] = face.link[1] = face.link[2] = kNoNeighbour;
        AddEdge(a, b, m_FacesAdded);
        AddEdge(a, c, m_FacesAdded);
        AddEdge(b, c, m_FacesAdded);
        ++m_FacesAdded;
    }
    void AddEdge(uint32_t v0, uint32_t v1, uint32_t face)
    {
        AdjacencyEdge& edge = m_Edges[m_EdgesAdded++];
        edge.ref0 = std::min(v0, v1);
        edge.ref1 = std::max(v0, v1);
        edge.face = face;
    }

    bool CreateLinks()
    {
        const uint32_t edgeCount = m_EdgesAdded;
        // Three stable sorts, least significant key first: equal edges end up side by side,
        // ordered by larger vertex, smaller vertex, face.
        RadixSorter sorter;
        const size_t stride = sizeof(AdjacencyEdge);
        if (!sorter.Sort(&m_Edges[0].face, stride, edgeCount) || !sorter.Sort(&m_Edges[0].ref0, stride, edgeCount) ||
            !sorter.Sort(&m_Edges[0].ref1, stride, edgeCount))
            return false;

        const uint32_t* ranks = sorter.GetRanks();
        uint32_t runStart = 0;
        while (runStart < edgeCount)
        {
            const AdjacencyEdge& first = m_Edges[ranks[runStart]];
            uint32_t runEnd = runStart + 1;
            while (runEnd < edgeCount && m_Edges[ranks[runEnd]].ref0 == first.ref0 && m_Edges[ranks[runEnd]].ref1 == first.ref1)
                ++runEnd;
            const uint32_t faces = runEnd - runStart;
            if (faces > 2)
                return false;
            if (faces == 2)
            {
                const uint32_t f0 = first.face;
                const uint32_t f1 = m_Edges[ranks[runStart + 1]].face;
                const uint8_t e0 = FindEdge(m_Faces[f0], first.ref0, first.ref1);
                const uint8_t e1 = FindEdge(m_Faces[f1], first.ref0, first.ref1);
                if (e0 == kNoEdge || e1 == kNoEdge)
                    return false;
                m_Faces[f0].link[e0] = f1 | (static_cast<uint32_t>(e1) << 30);
                m_Faces[f1].link[e1] = f0 | (static_cast<uint32_t>(e0) << 30);
            }
            runStart = runEnd;
        }
        return true;
    }

    uint32_t m_FacesAdded = 0;
    uint32_t m_EdgesAdded = 0;
    AdjacencyEdge* m_Edges = nullptr;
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
    explicit TriangleStripifier(const TriangleAdjacency& adjacency) : m_Adjacency(adjacency) {}
    TriangleStripifier(const TriangleStripifier&) = delete;
    TriangleStripifier& operator=(const TriangleStripifier&) = delete;
    ~TriangleStripifier()
    {
        FreeScratch(m_Tags);
        FreeScratch(m_Stamps);
        for (int i = 0; i < 2; ++i)
        {
            FreeScratch(m_StripVertices[i]);
            FreeScratch(m_StripFaces[i]);
        }
    }

    // Builds the strips and joins them; false when memory ran out.
    bool Compute()
    {
        const uint32_t faceCount = m_Adjacency.GetFaceCount();
        const AdjacentFace* faces = m_Adjacency.GetFaces();
        m_Tags = AllocateScratch<uint8_t>(faceCount);
        uint32_t* connectivity = AllocateScratch<uint32_t>(faceCount);
        if (m_Tags == nullptr || connectivity == nullptr || !AllocateWalkArrays(faceCount))
        {
            FreeScratch(connectivity);
            return false;
        }
        std::memset(m_Tags, 0, faceCount);
        for (uint32_t f = 0; f < faceCount; ++f)
            connectivity[f] = (faces[f].link[0] != kNoNeighbour) + (faces[f].link[1] != kNoNeighbour) + (faces[f].link[2] != kNoNeighbour);

        // Least connected faces first: they are the ones a strip would otherwise strand.
        RadixSorter sorter;
        const bool sorted = sorter.Sort(connectivity, faceCount);
        FreeScratch(connectivity);
        if (!sorted)
            return false;
        const uint32_t* order = sorter.GetRanks();

        uint32_t placed = 0;
        uint32_t position = 0;
        while (placed < faceCount)
        {
            while (position < faceCount && m_Tags[order[position]] != 0)
                ++position;
            if (position == faceCount)
                break;
            placed += BestStripFromFace(order[position]);
            ++m_Result.stripCount;
        }
        FreeScratch(m_Tags);
        m_Tags = nullptr;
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
    bool AllocateWalkArrays(uint32_t faceCount)
    {
        m_Stamps = AllocateScratch<uint32_t>(faceCount);
        if (m_Stamps == nullptr)
            return false;
        std::memset(m_Stamps, 0, faceCount * sizeof(uint32_t));
        for (int i = 0; i < 2; ++i)
        {
            m_StripVertices[i] = AllocateScratch<uint32_t>(static_cast<size_t>(faceCount) + 5);
            m_StripFaces[i] = AllocateScratch<uint32_t>(static_cast<size_t>(faceCount) + 2);
            if (m_StripVertices[i] == nullptr || m_StripFaces[i] == nullptr)
                return false;
        }
        return true;
    }

    // Tagged for the walk of the current direction: in an accepted strip, or walked in this
    // direction already. A stamp per face stands for the direction's private copy of the tags,
    // so that a direction costs what it walks, not a copy of every face's tag.
    bool IsTagged(uint32_t face) const { return m_Tags[face] != 0 || m_Stamps[face] == m_Stamp; }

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
            m_Tags[stripFaces[i]] = 1;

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
            m_Stamps[face] = m_Stamp;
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
            if (!(parity == 0 ? FindDirectedEdge(faces[next], b, c) : FindDirectedEdge(faces[next], c, b)))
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
    uint8_t* m_Tags = nullptr;
    BlockBuffer m_Lengths;
    BlockBuffer m_Vertices;
    StripifierResult m_Result;
    BlockBuffer m_Joined;
    // The walks' working arrays: [0] the direction being tried, [1] the best one so far.
    uint32_t* m_StripVertices[2] = {nullptr, nullptr};
    uint32_t* m_StripFaces[2] = {nullptr, nullptr};
    uint32_t* m_Stamps = nullptr;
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
    TriangleAdjacency adjacency;
    if (!adjacency.Init(indices, static_cast<uint32_t>(faceCount)))
        return false;
    TriangleStripifier stripifier(adjacency);
    if (!stripifier.Compute())
        return false;
    ResizeForWrite(output, stripifier.GetJoinedLength());
    stripifier.CopyJoinedStrip(output.data());
    return true;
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
