/*
 * Turns the alpha of a texture rectangle into polygons, a triangle mesh, a tight rectangle and a
 * texture-coordinate rule. Pixels above the tolerance are grown and set as bits in a corner grid.
 * Contours are traced from a work copy of it, and each traced region is inverted, so that its
 * holes and the islands inside them turn up later in the same scan. A kept contour becomes an
 * OutlinePath, straightened and pushed away from the pixels, whose points are then reduced,
 * clipped and rounded. Work is done in pixels from the crop's bottom left; local units come in
 * with the outputs.
 */
#include "Runtime/Textures/SpriteOutline.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <queue>

#include "Platform/Tessellation/PolygonTessellator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// One vertex of an outline. The unit normal points to the right of the direction of travel. The
// rest serves vertex removal: vertexClass 1 is a vertex whose removal fills a notch, -1 one whose
// neighbours must move out first; a negative removalCost means it cannot be removed now; push is
// how far those neighbours move along their normals.
struct OutlinePoint
{
    float x = 0.0f, y = 0.0f;
    float nx = 0.0f, ny = 0.0f;
    int vertexClass = -1;
    float accumulatedCost = 0.0f;
    float removalCost = -1.0f;
    float push = 0.0f;
};

constexpr int kSignSolid = '+';
constexpr int kSignHole = '-';

// source keeps the polygon as BuildPath made it, and points is the copy that gets reduced. area
// has no sign, since sign tells solid from hole. work lists the vertices whose normal, class and
// cost must be made again before the next removal.
struct OutlinePath
{
    std::vector<OutlinePoint> points;
    std::vector<OutlinePoint> source;
    int sign = kSignSolid;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    std::vector<int> work;
};

// The eight neighbour steps in their cyclic order.
constexpr int kSteps[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

// Gives the place of a step in kSteps, where neighbouring entries are 45 degrees apart, so that
// turns become arithmetic modulo 8. A step of (0, 0), as from a contour of one point, gives -1.
int StepIndex(int dx, int dy)
{
    for (int i = 0; i < 8; ++i)
        if (kSteps[i][0] == dx && kSteps[i][1] == dy)
            return i;
    return -1;
}

// A bit per corner cell, (w + 1) × (h + 1) cells for w × h pixels, row by row; each row starts on
// a 64-bit word, so that whole rows can be combined word by word.
class CornerGrid
{
public:
    CornerGrid(int width, int height)
        : m_Width(width), m_Height(height), m_RowWords((static_cast<size_t>(width) + 63) / 64),
          m_Words(m_RowWords * static_cast<size_t>(height), 0u)
    {
    }
    // Cells outside the grid read as clear, so tracing can look around a border cell without tests
    // of its own. Set, Clear, Toggle and Row need coordinates within the grid.
    bool Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
            return false;
        return (Word(x, y) >> (x & 63)) & 1u;
    }
    void Set(int x, int y) { Word(x, y) |= uint64_t(1) << (x & 63); }
    void Clear(int x, int y) { Word(x, y) &= ~(uint64_t(1) << (x & 63)); }
    void Toggle(int x, int y) { Word(x, y) ^= uint64_t(1) << (x & 63); }
    // Toggles cells begin .. end - 1 of row y.
    void ToggleRange(int begin, int end, int y)
    {
        uint64_t* row = Row(y);
        while (begin < end)
        {
            // Goes through the range a word at a time: cells 60 to 69 take 4 bits of the first
            // word, then 6 of the second. A full word has its own case because shifting a 64-bit
            // value by 64 is undefined.
            const int bit = begin & 63;
            const int count = std::min(64 - bit, end - begin);
            const uint64_t bits = count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1) << bit;
            row[begin >> 6] ^= bits;
            begin += count;
        }
    }
    // The first set cell in row order (smallest y, then smallest x), searching from word first.
    bool FindFirst(int& x, int& y, size_t& firstWord) const
    {
        // firstWord is left on the word that held the cell, as that word may hold more of them.
        // With two words a row, bit 5 of word 3 is y = 1, x = 64 + 5 = 69.
        for (; firstWord < m_Words.size(); ++firstWord)
            if (m_Words[firstWord] != 0)
            {
                y = static_cast<int>(firstWord / m_RowWords);
                x = static_cast<int>((firstWord % m_RowWords) * 64) + __builtin_ctzll(m_Words[firstWord]);
                return true;
            }
        return false;
    }
    uint64_t* Row(int y) { return &m_Words[static_cast<size_t>(y) * m_RowWords]; }
    size_t RowWords() const { return m_RowWords; }

private:
    uint64_t& Word(int x, int y) { return m_Words[static_cast<size_t>(y) * m_RowWords + (static_cast<size_t>(x) >> 6)]; }
    const uint64_t& Word(int x, int y) const { return m_Words[static_cast<size_t>(y) * m_RowWords + (static_cast<size_t>(x) >> 6)]; }
    int m_Width;
    int m_Height;
    size_t m_RowWords;
    std::vector<uint64_t> m_Words;
};

// out = in | in shifted one bit up (bit x also sets bit x + 1), over a row of words.
void OrShiftedUp(const uint64_t* in, uint64_t* out, size_t words)
{
    uint64_t carry = 0;
    for (size_t i = 0; i < words; ++i)
    {
        const uint64_t word = in[i];
        out[i] = word | (word << 1) | carry;
        carry = word >> 63;
    }
}

// Solid pixels (alpha above the tolerance), grown by extrude pixels of city-block distance, each
// setting the four corners of its cell. A pixel lies within city-block distance e of a solid one
// exactly when e steps of growth to the four neighbours reach it, so the growth is done on rows of
// bits: each step ors every row with itself shifted one pixel either way and with the rows above
// and below.
void BuildGrid(const uint8_t* alpha, int w, int h, int alphaTolerance, int extrude, CornerGrid& grid)
{
    // The pixel rows use the word count of the corner rows, so that the last loop can combine both
    // word by word. grid must be made for w + 1 by h + 1 cells; its old content is overwritten.
    const size_t words = grid.RowWords();
    std::vector<uint64_t> mask(words * static_cast<size_t>(h), 0u), grown(mask.size(), 0u);
    for (int y = 0; y < h; ++y)
    {
        uint64_t* row = &mask[static_cast<size_t>(y) * words];
        const uint8_t* from = alpha + static_cast<size_t>(y) * w;
        for (int first = 0; first < w; first += 64)
        {
            const int count = std::min(64, w - first);
            uint64_t bits = 0;
            for (int b = 0; b < count; ++b)
                bits |= static_cast<uint64_t>(from[first + b] > alphaTolerance) << b;
            row[static_cast<size_t>(first) >> 6] = bits;
        }
    }
    // The bits of columns 0 .. w - 1 in each word of a row (a row has room for w + 1 columns).
    std::vector<uint64_t> columns(words);
    // With w = 70 the second word keeps its low 6 bits. With w = 64 a row still has two words, the
    // second for corner 64 alone, and its mask is 0.
    for (size_t i = 0; i < words; ++i)
    {
        const int first = static_cast<int>(i) * 64;
        columns[i] = first + 64 <= w ? ~uint64_t(0) : first >= w ? 0u : (uint64_t(1) << (w - first)) - 1;
    }
    for (int step = 0; step < extrude; ++step)
    {
        // Each step reads mask and writes grown: growing in place would let a pixel set in this
        // step spread further within the same step.
        for (int y = 0; y < h; ++y)
        {
            const uint64_t* row = &mask[static_cast<size_t>(y) * words];
            uint64_t* out = &grown[static_cast<size_t>(y) * words];
            for (size_t i = 0; i < words; ++i)
            {
                const uint64_t word = row[i];
                uint64_t value = word | (word << 1) | (word >> 1);
                if (i > 0)
                    value |= row[i - 1] >> 63;
                if (i + 1 < words)
                    value |= row[i + 1] << 63;
                if (y > 0)
                    value |= row[i - words];
                if (y + 1 < h)
                    value |= row[i + words];
                // The shift to the left can set bit w, which is a corner but no pixel; left in, it
                // would count as solid beyond the crop's right edge.
                out[i] = value & columns[i];
            }
        }
        mask.swap(grown);
    }
    // Corner row y takes pixel rows y - 1 and y, each pixel also setting the corner to its right.
    std::vector<uint64_t> both(words);
    for (int y = 0; y <= h; ++y)
    {
        // A lone pixel (2, 3) is seen from corner rows 3 and 4 and sets cells 2 and 3 in both, the
        // four corners of its square.
        for (size_t i = 0; i < words; ++i)
            both[i] = (y < h ? mask[static_cast<size_t>(y) * words + i] : 0u) | (y > 0 ? mask[static_cast<size_t>(y - 1) * words + i] : 0u);
        OrShiftedUp(both.data(), grid.Row(y), words);
    }
}

// The alpha bytes of columns x0 .. x0 + w - 1 of rows y0 .. y0 + h - 1 of level 0, row 0 first.
// Formats that carry an 8-bit alpha are read in place; the others through the RGBA32 read.
bool ReadAlpha(const Texture2D& texture, int x0, int y0, int w, int h, std::vector<uint8_t>& alpha)
{
    // The same readability the RGBA32 read asks for.
    if (texture.GetRawImageData() == nullptr || !texture.IsReadable())
        return false;
    const int format = texture.GetTextureFormat();
    const int textureWidth = texture.GetDataWidth();
    alpha.resize(static_cast<size_t>(w) * h);
    int pixelBytes = 0, alphaByte = 0;
    switch (format)
    {
    case kTexFormatAlpha8: pixelBytes = 1, alphaByte = 0; break;
    case kTexFormatRGBA32: pixelBytes = 4, alphaByte = 3; break;
    case kTexFormatARGB32: pixelBytes = 4, alphaByte = 0; break;
    case kTexFormatBGRA32: pixelBytes = 4, alphaByte = 3; break;
    default: break;
    }
    // The size test covers all of level 0 before rows are addressed; shorter data goes to
    // GetPixels32, as formats with pixelBytes 0 do. The rectangle must already lie inside the
    // texture.
    if (pixelBytes != 0 && texture.GetPixelDataSize() >= static_cast<size_t>(textureWidth) * texture.GetDataHeight() * pixelBytes)
    {
        const uint8_t* pixels = texture.GetRawImageData();
        for (int y = 0; y < h; ++y)
        {
            const uint8_t* row = pixels + (static_cast<size_t>(y0 + y) * textureWidth + x0) * pixelBytes + alphaByte;
            uint8_t* to = &alpha[static_cast<size_t>(y) * w];
            for (int x = 0; x < w; ++x)
                to[x] = row[static_cast<size_t>(x) * pixelBytes];
        }
        return true;
    }
    std::vector<uint8_t> whole;
    if (!texture.GetPixels32(0, whole))
        return false;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[static_cast<size_t>(y) * w + x] = whole[(static_cast<size_t>(y0 + y) * textureWidth + x0 + x) * 4 + 3];
    return true;
}

struct GridPoint
{
    int x, y;
};

// Inverts the region a contour encloses in the work grid (its solid cells cleared, its holes' cells
// set) by toggling, for every row the contour crosses, the cells between the start column and the
// crossing; a row where the contour turns back is toggled twice. Then clears the contour's cells.
void InvertEnclosedRegion(const std::vector<GridPoint>& contour, CornerGrid& grid)
{
    // Needs the contour as it was traced, towards larger y on the right side and back on the left,
    // starting at the leftmost cell of its lowest row. For a solid block with x 2 to 4 and y 1 to
    // 3, the right crossing in row 2 toggles cells 2 and 3; the left one toggles none, as it lies
    // on the start column.
    const size_t n = contour.size();
    const int ref = contour[0].x;
    int prevY = contour[n - 1].y;
    auto toggleRow = [&](int cx, int cy) { grid.ToggleRange(std::min(ref, cx), std::max(ref, cx), cy); };
    size_t i = 0;
    while (i < n)
    {
        int cx = contour[i].x;
        const int cy = contour[i].y;
        size_t next = i + 1;
        while (next < n && contour[next].y == cy)
        {
            // Points on one row form a run with a single crossing: its largest x when the contour
            // came from a smaller y, its smallest x when it came from a larger one.
            if ((contour[next].x > cx && prevY < cy) || (contour[next].x < cx && prevY > cy))
                cx = contour[next].x;
            ++next;
        }
        toggleRow(cx, cy);
        // The point that ends the run: the next one, or the first when the run closes the contour.
        const GridPoint& ending = contour[next < n ? next : 0];
        // A run entered from and left to the same row is a local top or bottom, and the second
        // toggle undoes the first. In the block above, this is row 3, with row 2 on both sides of
        // the run.
        if (ending.y != cy && prevY != cy && ending.y == prevY)
            toggleRow(cx, cy);
        prevY = cy;
        i = next;
    }
    for (const GridPoint& point : contour)
        grid.Clear(point.x, point.y);
}

float Cross(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

// The unit normal of vertex i from its two edges (0, 0 where they cancel).
void NormalFromNeighbours(const OutlinePoint& a, OutlinePoint& v, const OutlinePoint& b)
{
    // Each edge adds its unit normal (dy, -dx), so long and short edges weigh the same. From (0,
    // 0) over (10, 0) to (10, 10) the sum is (0, -1) + (1, 0), which gives about (0.71, -0.71),
    // out of the lower right corner. Edges too short to have a direction are left out.
    float sx = 0.0f, sy = 0.0f;
    const float inLength = std::sqrt((v.x - a.x) * (v.x - a.x) + (v.y - a.y) * (v.y - a.y));
    if (inLength > 0.00001f)
    {
        sx += (v.y - a.y) / inLength;
        sy += (a.x - v.x) / inLength;
    }
    const float outLength = std::sqrt((b.x - v.x) * (b.x - v.x) + (b.y - v.y) * (b.y - v.y));
    if (outLength > 0.00001f)
    {
        sx += (b.y - v.y) / outLength;
        sy += (v.x - b.x) / outLength;
    }
    const float length = std::sqrt(sx * sx + sy * sy);
    if (length > 0.00001f)
    {
        v.nx = sx / length;
        v.ny = sy / length;
    }
    else
        v.nx = v.ny = 0.0f;
}

void ComputeNormal(std::vector<OutlinePoint>& points, int i)
{
    const int n = static_cast<int>(points.size());
    NormalFromNeighbours(points[static_cast<size_t>((i - 1 + n) % n)], points[static_cast<size_t>(i)], points[static_cast<size_t>((i + 1) % n)]);
}

// Douglas-Peucker between indices a and b (b may exceed n: indices are taken modulo n).
void Straighten(const std::vector<GridPoint>& p, int a, int b, std::vector<int>& kept)
{
    const int n = static_cast<int>(p.size());
    const GridPoint& pa = p[static_cast<size_t>(a % n)];
    const GridPoint& pb = p[static_cast<size_t>(b % n)];
    // Appends the end of a span and not its start, which the span before it appends; spans chained
    // round the contour thus list a kept vertex once.
    if (b == a + 1 || a == b)
    {
        kept.push_back(b % n);
        return;
    }
    float best = -1.0f;
    int split = a;
    for (int i = a; i <= b; ++i)
    {
        const GridPoint& q = p[static_cast<size_t>(i % n)];
        // This is the distance from the chord times the chord's length, so no root is needed.
        // Between (0, 0) and (10, 1) the point (5, 0) gives 5, not above the limit of 5, and the
        // one-pixel step becomes a straight edge; (8, 0) gives 8 and splits the span.
        const float value = std::fabs(static_cast<float>((pb.x - pa.x) * (q.y - pa.y) - (pb.y - pa.y) * (q.x - pa.x)));
        if (value > best)
        {
            best = value;
            split = i;
        }
    }
    const float limit = 0.5f * static_cast<float>(std::max(std::abs(pa.y - pb.y), std::abs(pb.x - pa.x)));
    if (best > limit && split != a && split != b)
    {
        Straighten(p, a, split, kept);
        Straighten(p, split, b, kept);
    }
    else
        kept.push_back(b % n);
}

// The polygon of a traced contour: straightened within runs of similar directions, pushed one
// pixel along its normals, with its bounds clamped to the grid.
void BuildPath(const std::vector<GridPoint>& contour, int w, int h, OutlinePath& path)
{
    const int n = static_cast<int>(contour.size());
    std::vector<int> breaks{0};
    int d0 = -1;
    int seen[3];
    int seenCount = 0;
    for (int i = 0; i < n; ++i)
    {
        const GridPoint& a = contour[static_cast<size_t>(i)];
        const GridPoint& b = contour[static_cast<size_t>((i + 1) % n)];
        const int direction = StepIndex(a.x - b.x, a.y - b.y);
        if (direction < 0)
            continue;
        if (seenCount == 0)
        {
            d0 = direction;
            seen[seenCount++] = direction;
            continue;
        }
        // A run may hold its first direction and the two beside it. A sharper turn ends the run at
        // this vertex, and since Straighten keeps the ends of a span, the corner stays. The third
        // distinct direction ends a run too: a straight line on the grid needs just two.
        if (direction != d0 && direction != (d0 + 1) % 8 && direction != (d0 + 7) % 8)
        {
            if (i != breaks.back())
                breaks.push_back(i);
            seenCount = 0;
            continue;
        }
        if (std::find(seen, seen + seenCount, direction) == seen + seenCount)
            seen[seenCount++] = direction;
        if (seenCount == 3)
        {
            if (i != breaks.back())
                breaks.push_back(i);
            seenCount = 0;
        }
    }
    std::vector<int> kept;
    for (size_t i = 0; i + 1 < breaks.size(); ++i)
        Straighten(contour, breaks[i], breaks[i + 1], kept);
    Straighten(contour, breaks.back(), breaks.front() + n, kept);

    std::vector<OutlinePoint> points(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
    {
        points[i].x = static_cast<float>(contour[static_cast<size_t>(kept[i])].x);
        points[i].y = static_cast<float>(contour[static_cast<size_t>(kept[i])].y);
    }
    // All normals are made before the first point moves; with both steps in one loop, normals
    // would come from neighbours already pushed.
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        ComputeNormal(points, i);
    path.minX = path.minY = FLT_MAX;
    path.maxX = path.maxY = FLT_MIN;
    for (OutlinePoint& point : points)
    {
        point.x += point.nx;
        point.y += point.ny;
        path.minX = std::min(path.minX, point.x);
        path.minY = std::min(path.minY, point.y);
        path.maxX = std::max(path.maxX, point.x);
        path.maxY = std::max(path.maxY, point.y);
    }
    path.minX = std::clamp(path.minX, 0.0f, static_cast<float>(w));
    path.maxX = std::clamp(path.maxX, 0.0f, static_cast<float>(w));
    path.minY = std::clamp(path.minY, 0.0f, static_cast<float>(h));
    path.maxY = std::clamp(path.maxY, 0.0f, static_cast<float>(h));
    path.points = points;
    path.source = std::move(points);
}

bool SegmentsCross(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    // Solves for the place of the crossing along both segments, s on the first and t on the
    // second. Ends count, so a touch is a crossing; parallel segments, overlapping ones too, count
    // as not crossing.
    const float denominator = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    if (std::fabs(denominator) < 0.00001f)
        return false;
    const float s = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / denominator;
    const float t = ((cx - ax) * (by - ay) - (cy - ay) * (bx - ax)) / denominator;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

bool NotUsableDot(float dot)
{
    // Negated so that NaN lands here as well. A vertex whose neighbours' normals are at right
    // angles or more, or practically parallel, is not removed by pushing.
    if (!(dot > 0.0f))
        return true;
    uint32_t bits, oneBits;
    const float one = 1.0f;
    std::memcpy(&bits, &dot, 4);
    std::memcpy(&oneBits, &one, 4);
    if (bits <= 10)
        return true; // one of the ten smallest positive floats
    const int64_t ulps = static_cast<int64_t>(bits) - static_cast<int64_t>(oneBits);
    return ulps >= -10 && ulps <= 10;
}

// A polygon under vertex removal: the points keep their ids (their positions at the start), linked
// in a ring, so that the order of ids is the order of the polygon and "the lowest index" is the
// lowest id. The edges (each named by the id it starts at) are filed in a uniform grid of cells
// over the polygon's extent, so that a new edge is tested only against the edges near it.
class ReducingPolygon
{
public:
    explicit ReducingPolygon(std::vector<OutlinePoint>& points) : m_Points(points)
    {
        const int n = static_cast<int>(points.size());
        m_Prev.resize(static_cast<size_t>(n));
        m_Next.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            m_Prev[static_cast<size_t>(i)] = (i - 1 + n) % n;
            m_Next[static_cast<size_t>(i)] = (i + 1) % n;
        }
        m_Count = n;
        float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
        for (const OutlinePoint& p : points)
        {
            minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
        }
        // About one cell per edge: 100 points give a grid of 10 x 10. Cells are at least one pixel
        // wide, which also keeps a flat polygon from dividing by zero in CellRange.
        m_Side = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n)))), 1, 256);
        m_OriginX = minX, m_OriginY = minY;
        m_CellX = std::max((maxX - minX) / static_cast<float>(m_Side), 1.0f);
        m_CellY = std::max((maxY - minY) / static_cast<float>(m_Side), 1.0f);
        m_Cells.resize(static_cast<size_t>(m_Side) * m_Side);
        m_EdgeCells.resize(static_cast<size_t>(n));
        m_Visited.assign(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i)
            FileEdge(i);
    }

    int Count() const { return m_Count; }
    int Prev(int id) const { return m_Prev[static_cast<size_t>(id)]; }
    int Next(int id) const { return m_Next[static_cast<size_t>(id)]; }
    OutlinePoint& At(int id) { return m_Points[static_cast<size_t>(id)]; }

    // Whether the segment from vertex i (at a) to vertex j (at b) crosses an edge of the polygon
    // that has neither i nor j as an end.
    bool Crosses(int i, int j, float ax, float ay, float bx, float by)
    {
        // An edge can be filed in several cells; marking it with the number of this query tests it
        // once. The first query is number 1, so the zeros set by the constructor match none.
        ++m_Query;
        int x0, y0, x1, y1;
        CellRange(ax, ay, bx, by, x0, y0, x1, y1);
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                for (int e : m_Cells[static_cast<size_t>(cy) * m_Side + cx])
                {
                    if (m_Visited[static_cast<size_t>(e)] == m_Query)
                        continue;
                    m_Visited[static_cast<size_t>(e)] = m_Query;
                    const int f = Next(e);
                    // Edges that end at i or j meet the segment there or are about to move with
                    // it, so they would give false crossings. The positions come as arguments
                    // because a move is tried before it is made.
                    if (e == i || e == j || f == i || f == j)
                        continue;
                    if (SegmentsCross(ax, ay, bx, by, At(e).x, At(e).y, At(f).x, At(f).y))
                        return true;
                }
        return false;
    }

    // Removes vertex v, moving its neighbours to (px, py) and (qx, qy) first.
    void Remove(int v, float px, float py, float qx, float qy)
    {
        // Four edges touch a moved or removed vertex: those starting at Prev(p), p, v and q. They
        // leave the cells first; three are filed again after the positions and links are new,
        // because FileEdge reads both. Links of -1 mark v as gone for Result and the candidate
        // loop.
        const int p = Prev(v), q = Next(v);
        UnfileEdge(Prev(p));
        UnfileEdge(p);
        UnfileEdge(v);
        UnfileEdge(q);
        At(p).x = px, At(p).y = py;
        At(q).x = qx, At(q).y = qy;
        m_Next[static_cast<size_t>(p)] = q;
        m_Prev[static_cast<size_t>(q)] = p;
        m_Prev[static_cast<size_t>(v)] = m_Next[static_cast<size_t>(v)] = -1;
        --m_Count;
        FileEdge(Prev(p));
        FileEdge(p);
        FileEdge(q);
    }

    // The points left, from the lowest id on.
    std::vector<OutlinePoint> Result() const
    {
        int first = 0;
        while (m_Next[static_cast<size_t>(first)] < 0)
            ++first;
        std::vector<OutlinePoint> result;
        result.reserve(static_cast<size_t>(m_Count));
        int id = first;
        do
        {
            result.push_back(m_Points[static_cast<size_t>(id)]);
            id = m_Next[static_cast<size_t>(id)];
        } while (id != first);
        return result;
    }

private:
    void CellRange(float ax, float ay, float bx, float by, int& x0, int& y0, int& x1, int& y1) const
    {
        // Points pushed beyond the first extent fall into the border cells. Filing and searching
        // clamp in the same way, so two segments whose boxes overlap still share a cell out there.
        auto cellX = [&](float x) { return std::clamp(static_cast<int>(std::floor((x - m_OriginX) / m_CellX)), 0, m_Side - 1); };
        auto cellY = [&](float y) { return std::clamp(static_cast<int>(std::floor((y - m_OriginY) / m_CellY)), 0, m_Side - 1); };
        x0 = cellX(std::min(ax, bx)), x1 = cellX(std::max(ax, bx));
        y0 = cellY(std::min(ay, by)), y1 = cellY(std::max(ay, by));
    }
    void FileEdge(int e)
    {
        const int f = Next(e);
        int x0, y0, x1, y1;
        CellRange(At(e).x, At(e).y, At(f).x, At(f).y, x0, y0, x1, y1);
        m_EdgeCells[static_cast<size_t>(e)] = {x0, y0, x1, y1};
        for (int cy = y0; cy <= y1; ++cy)
            for (int cx = x0; cx <= x1; ++cx)
                m_Cells[static_cast<size_t>(cy) * m_Side + cx].push_back(e);
    }
    void UnfileEdge(int e)
    {
        // Uses the range noted when the edge was filed, so the entry is found whatever the
        // positions are now. Order within a cell carries no meaning.
        const std::array<int, 4>& range = m_EdgeCells[static_cast<size_t>(e)];
        for (int cy = range[1]; cy <= range[3]; ++cy)
            for (int cx = range[0]; cx <= range[2]; ++cx)
            {
                std::vector<int>& cell = m_Cells[static_cast<size_t>(cy) * m_Side + cx];
                auto it = std::find(cell.begin(), cell.end(), e);
                if (it != cell.end())
                {
                    *it = cell.back();
                    cell.pop_back();
                }
            }
    }

    std::vector<OutlinePoint>& m_Points;
    std::vector<int> m_Prev, m_Next;
    int m_Count = 0;
    int m_Side = 1;
    float m_OriginX = 0.0f, m_OriginY = 0.0f, m_CellX = 1.0f, m_CellY = 1.0f;
    std::vector<std::vector<int>> m_Cells;
    std::vector<std::array<int, 4>> m_EdgeCells;
    std::vector<uint32_t> m_Visited;
    uint32_t m_Query = 0;
};

void ComputeClass(ReducingPolygon& poly, int i)
{
    const OutlinePoint& a = poly.At(poly.Prev(i));
    OutlinePoint& v = poly.At(i);
    const OutlinePoint& b = poly.At(poly.Next(i));
    // c is positive when v lies to the left of the line from a to b, which is the solid side: a
    // notch. On a straight run the direction from a to b decides: class 1 going up or straight
    // left, -1 otherwise.
    const float c = (b.x - a.x) * (v.y - a.y) - (b.y - a.y) * (v.x - a.x);
    v.vertexClass = (c > 0.0f || (c == 0.0f && (a.y - b.y) < 0.0f) || (c == 0.0f && a.y == b.y && (b.x - a.x) < 0.0f)) ? 1 : -1;
}

void ComputeCost(ReducingPolygon& poly, int i)
{
    OutlinePoint& v = poly.At(i);
    const OutlinePoint& p = poly.At(poly.Prev(i));
    const OutlinePoint& nx = poly.At(poly.Next(i));
    if (v.vertexClass == 1)
    {
        // Filling a notch costs twice the area of its triangle: p = (0, 0), v = (4, 1) and next
        // (8, 0) give 8 for a triangle of 4.
        const float c = (nx.x - p.x) * (v.y - p.y) - (nx.y - p.y) * (v.x - p.x);
        v.removalCost = c >= 0.0f ? c : -1.0f;
        v.push = 0.0f;
        return;
    }
    v.removalCost = -1.0f;
    v.push = 0.0f;
    const float dot = p.nx * nx.nx + p.ny * nx.ny;
    if (NotUsableDot(dot))
        return;
    const OutlinePoint& p2 = poly.At(poly.Prev(poly.Prev(i)));
    const OutlinePoint& n2 = poly.At(poly.Next(poly.Next(i)));
    // A vertex that sticks out is removed by moving both neighbours the same distance s along
    // their normals, until the line between them runs through v. Setting the cross product for
    // that to zero gives A*s*s - B*s + C = 0, which is linear when A is near zero.
    const float A = p.ny * nx.nx - nx.ny * p.nx;
    const float B = Cross(nx.nx - p.nx, nx.ny - p.ny, v.x - p.x, v.y - p.y) - Cross(nx.x - p.x, nx.y - p.y, p.nx, p.ny);
    const float C = -Cross(nx.x - p.x, nx.y - p.y, v.x - p.x, v.y - p.y);
    float s;
    if (std::fabs(A) < 0.00001f)
    {
        if (std::fabs(B) <= 0.00001f)
            return;
        s = C / B;
    }
    else
    {
        const float D = B * B - 4.0f * A * C;
        if (D < 0.0f)
            return;
        const float r0 = (B - std::sqrt(D)) / (2.0f * A);
        const float r1 = (B + std::sqrt(D)) / (2.0f * A);
        // Takes the lesser of two positive roots, otherwise the greater one. For p = (0, 0), v =
        // (5, -1) and next (10, 0), with normals (-0.6, -0.8) and (0.6, -0.8), the roots are about
        // 1.25 and -8.33; 1.25 puts both neighbours at y = -1, level with v.
        s = (r0 > 0.0f && r1 > 0.0f) ? std::min(r0, r1) : std::max(r0, r1);
    }
    if (!(s >= 0.0f))
        return;
    const float px = p.x + s * p.nx, py = p.y + s * p.ny;
    const float qx = nx.x + s * nx.nx, qy = nx.y + s * nx.ny;
    // Twice the areas of the four triangles the moves add, one on each side of each neighbour. The
    // notch cost is in the same unit, so both classes can share one heap.
    v.removalCost = Cross(v.x - px, v.y - py, p.x - px, p.y - py) + Cross(px - p2.x, py - p2.y, p.x - p2.x, p.y - p2.y) +
                    Cross(qx - v.x, qy - v.y, nx.x - v.x, nx.y - v.y) + Cross(n2.x - qx, n2.y - qy, nx.x - qx, nx.y - qy);
    v.push = s;
}

// Mode 1: vertices removed one at a time, cheapest area added first (cost plus what its
// neighbourhood has cost so far; the lowest index on ties), until target - 1 remain or none can go
// without the outline crossing itself. Candidates wait in a heap; an entry whose vertex changed
// since it was queued is stale and skipped.
void ReduceByVertexRemoval(OutlinePath& path, int target)
{
    ReducingPolygon poly(path.points);
    // The pass that starts with this many vertices is the last, so a target of 10 leaves 9 and the
    // floor of 5 leaves 4. The caller passes at least 5 points, enough for two different
    // neighbours on either side.
    const int minimum = std::max(target, 5);
    struct Candidate
    {
        float key;
        int id;
        uint32_t stamp;
        bool operator>(const Candidate& other) const { return key > other.key || (key == other.key && id > other.id); }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap;
    std::vector<uint32_t> stamps(path.points.size(), 0);
    auto queue = [&](int id) {
        const OutlinePoint& v = poly.At(id);
        // The stamp rises even when nothing is pushed, so an older entry of this vertex turns
        // stale and need not be searched for in the heap.
        ++stamps[static_cast<size_t>(id)];
        if (v.removalCost >= 0.0f)
            heap.push({v.removalCost + v.accumulatedCost, id, stamps[static_cast<size_t>(id)]});
    };
    std::vector<int>& work = path.work;
    work.resize(path.points.size());
    for (size_t i = 0; i < work.size(); ++i)
        work[i] = static_cast<int>(i);
    for (;;)
    {
        // work holds all vertices at first and later those touched by the last removal.
        // ComputeCost reads the neighbours' normals, so normals and classes are finished in a loop
        // of their own before costs start.
        for (int i : work)
        {
            NormalFromNeighbours(poly.At(poly.Prev(i)), poly.At(i), poly.At(poly.Next(i)));
            ComputeClass(poly, i);
        }
        for (int i : work)
            ComputeCost(poly, i);
        for (int i : work)
            queue(i);
        work.clear();

        const int countBefore = poly.Count();
        bool removed = false;
        while (!heap.empty())
        {
            const Candidate candidate = heap.top();
            heap.pop();
            if (candidate.stamp != stamps[static_cast<size_t>(candidate.id)] || poly.Next(candidate.id) < 0)
                continue;
            const int best = candidate.id;
            const int ip = poly.Prev(best), in = poly.Next(best), ip2 = poly.Prev(ip), in2 = poly.Next(in);
            OutlinePoint& v = poly.At(best);
            OutlinePoint& p = poly.At(ip);
            OutlinePoint& q = poly.At(in);
            const float cost = v.removalCost;
            float px = p.x, py = p.y, qx = q.x, qy = q.y;
            if (v.vertexClass == 1)
            {
                // Filling a notch makes one new edge; the other class moves three, and all are
                // tested before anything changes. A refused vertex drops out until a removal
                // nearby puts it in work and queues it again.
                if (poly.Crosses(ip, in, p.x, p.y, q.x, q.y))
                {
                    v.removalCost = -1.0f;
                    ++stamps[static_cast<size_t>(best)];
                    continue;
                }
                work = {ip, in};
            }
            else
            {
                px = p.x + v.push * p.nx, py = p.y + v.push * p.ny;
                qx = q.x + v.push * q.nx, qy = q.y + v.push * q.ny;
                const OutlinePoint& p2 = poly.At(ip2);
                const OutlinePoint& q2 = poly.At(in2);
                if (poly.Crosses(ip2, ip, p2.x, p2.y, px, py) || poly.Crosses(ip, in, px, py, qx, qy) ||
                    poly.Crosses(in, in2, qx, qy, q2.x, q2.y))
                {
                    v.removalCost = -1.0f;
                    ++stamps[static_cast<size_t>(best)];
                    continue;
                }
                work = {ip2, ip, in, in2};
            }
            // The neighbours carry the cost on, so removing one of them later looks dearer: after
            // a removal of cost 3, a neighbour whose own cost is 2 queues at 5. This spreads
            // removals round the outline.
            p.accumulatedCost += cost;
            q.accumulatedCost += cost;
            poly.Remove(best, px, py, qx, qy);
            ++stamps[static_cast<size_t>(best)];
            std::sort(work.begin(), work.end());
            work.erase(std::unique(work.begin(), work.end()), work.end());
            removed = true;
            break;
        }
        if (!removed || countBefore <= minimum)
            break;
    }
    path.points = poly.Result();
}

float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by)
{
    const float dx = bx - ax, dy = by - ay;
    const float lengthSq = dx * dx + dy * dy;
    float t = lengthSq > 0.0f ? ((px - ax) * dx + (py - ay) * dy) / lengthSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

// Other modes: the two vertices farthest apart are kept, then the spans between kept vertices
// covering most vertices are split at their farthest vertex, until the target is reached.
void ReduceBySpanSplitting(OutlinePath& path, int target)
{
    const std::vector<OutlinePoint>& pts = path.points;
    const int n = static_cast<int>(pts.size());
    auto distanceSq = [&](int a, int b) {
        const float dx = pts[static_cast<size_t>(a)].x - pts[static_cast<size_t>(b)].x, dy = pts[static_cast<size_t>(a)].y - pts[static_cast<size_t>(b)].y;
        return dx * dx + dy * dy;
    };
    int hi = 0;
    for (int i = 0; i < n; ++i)
        if (distanceSq(0, i) >= distanceSq(0, hi))
            hi = i;
    int lo = hi;
    for (int i = 0; i < n; ++i)
        if (distanceSq(hi, i) >= distanceSq(hi, lo))
            lo = i;
    struct Span
    {
        int key, a, b;
        bool operator<(const Span& other) const { return key < other.key; }
    };
    // Steps forward round the ring from a to b: with 10 vertices, from 7 to 2 is 5. It is also the
    // heap key, and a key of 1 means there is no vertex between the two.
    auto covered = [&](int a, int b) { return ((b - a) % n + n) % n; };
    std::vector<bool> keep(static_cast<size_t>(n), false);
    keep[static_cast<size_t>(hi)] = keep[static_cast<size_t>(lo)] = true;
    std::priority_queue<Span> heap;
    heap.push({covered(hi, lo), hi, lo});
    heap.push({covered(lo, hi), lo, hi});
    // Two vertices are kept already, so a target of 10 allows 8 splits. Below 5 there are at most
    // 2 splits, four vertices in all.
    int remaining = target < 5 ? 2 : target - 2;
    while (!heap.empty())
    {
        const Span span = heap.top();
        heap.pop();
        if (span.key <= 1)
            continue;
        int split = -1;
        float farthest = -1.0f;
        const OutlinePoint& a = pts[static_cast<size_t>(span.a)];
        const OutlinePoint& b = pts[static_cast<size_t>(span.b)];
        for (int k = 1; k < span.key; ++k)
        {
            const int i = (span.a + k) % n;
            const float d = DistanceToSegment(pts[static_cast<size_t>(i)].x, pts[static_cast<size_t>(i)].y, a.x, a.y, b.x, b.y);
            if (d >= farthest)
            {
                farthest = d;
                split = i;
            }
        }
        if (split < 0)
            continue;
        keep[static_cast<size_t>(split)] = true;
        if (--remaining <= 0)
            break;
        heap.push({covered(span.a, split), span.a, split});
        heap.push({covered(split, span.b), split, span.b});
    }
    std::vector<OutlinePoint> kept;
    for (int i = 0; i < n; ++i)
        if (keep[static_cast<size_t>(i)])
            kept.push_back(pts[static_cast<size_t>(i)]);
    path.points = std::move(kept);
}

// Sutherland-Hodgman against the path's bounds, one boundary after the other.
void ClipToBounds(OutlinePath& path)
{
    for (int boundary = 0; boundary < 4; ++boundary)
    {
        const bool onX = boundary < 2;
        const float limit = boundary == 0 ? path.minX : boundary == 1 ? path.maxX : boundary == 2 ? path.minY : path.maxY;
        auto inside = [&](const OutlinePoint& p) {
            const float value = onX ? p.x : p.y;
            return (boundary % 2 == 0) ? value >= limit : value <= limit;
        };
        auto crossing = [&](const OutlinePoint& a, const OutlinePoint& b) {
            OutlinePoint c = a;
            if (onX)
            {
                c.x = limit;
                // The edge is cut where it meets the limit: from (-2, 0) to (2, 4) with a limit of
                // 0 on x, the cut is (0, 2).
                c.y = (b.x == a.x) ? a.y : a.y + (b.y - a.y) * (limit - a.x) / (b.x - a.x);
            }
            else
            {
                c.y = limit;
                c.x = (b.y == a.y) ? a.x : a.x + (b.x - a.x) * (limit - a.y) / (b.y - a.y);
            }
            return c;
        };
        const std::vector<OutlinePoint> input = std::move(path.points);
        path.points.clear();
        const size_t n = input.size();
        for (size_t i = 0; i < n; ++i)
        {
            const OutlinePoint& from = input[(i + n - 1) % n];
            const OutlinePoint& to = input[i];
            const bool fromIn = inside(from), toIn = inside(to);
            if (fromIn && toIn)
                path.points.push_back(to);
            else if (fromIn)
                path.points.push_back(crossing(from, to));
            else if (toIn)
            {
                path.points.push_back(crossing(from, to));
                path.points.push_back(to);
            }
        }
    }
}

// A copy of the path's points without vertices that lie on the segment between their neighbours.
std::vector<Vector2f> WithoutNearDuplicates(const std::vector<OutlinePoint>& points)
{
    std::vector<Vector2f> p;
    p.reserve(points.size());
    for (const OutlinePoint& point : points)
        p.push_back({point.x, point.y});
    constexpr float kNear = 0.0001f;
    // i stays put after an erase, so the vertex that moved up is measured against the same
    // predecessor. The first and last vertices are neighbours across the end of the list and are
    // tested afterwards.
    for (size_t i = 1; i + 1 < p.size();)
    {
        if (DistanceToSegment(p[i].x, p[i].y, p[i - 1].x, p[i - 1].y, p[i + 1].x, p[i + 1].y) <= kNear)
            p.erase(p.begin() + static_cast<ptrdiff_t>(i));
        else
            ++i;
    }
    if (p.size() >= 3)
    {
        if (DistanceToSegment(p[0].x, p[0].y, p.back().x, p.back().y, p[1].x, p[1].y) <= kNear)
            p.erase(p.begin());
        if (p.size() >= 3 && DistanceToSegment(p.back().x, p.back().y, p[p.size() - 2].x, p[p.size() - 2].y, p[0].x, p[0].y) <= kNear)
            p.pop_back();
    }
    return p;
}
} // namespace

// Runs in lettered phases whose order matters: the automatic reduction needs the totals of all
// paths, and the outputs need the rounded points. An output whose pointer is null is skipped, and
// the mesh needs both vertices and indices. The returns before tracing leave the outputs
// untouched, which is how GenerateMesh sees a failure.
void GenerateSpriteOutline(Texture2D* texture, float pixelsPerUnit, const SpriteOutlineRect& rect, const Vector2f& offset, float detail,
                           int alphaTolerance, bool holeDetection, unsigned extrude, int simplifyMode, SpriteOutlinePaths* outlines,
                           std::vector<SpriteVertex>* vertices, std::vector<uint16_t>* indices, SpriteOutlineRect* tightRect,
                           SpriteUVTransform* uvTransform)
{
    // A. The pixels of the rectangle, clipped to the texture.
    if (texture == nullptr)
        return;
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f))
        return;
    const int textureWidth = texture->GetDataWidth();
    const int textureHeight = texture->GetDataHeight();
    const int rectX0 = static_cast<int>(std::floor(rect.x));
    const int rectY0 = static_cast<int>(std::floor(rect.y));
    const int x0 = std::max(0, rectX0);
    const int y0 = std::max(0, rectY0);
    const int x1 = std::min(textureWidth, static_cast<int>(std::ceil(rect.x + rect.width)));
    const int y1 = std::min(textureHeight, static_cast<int>(std::ceil(rect.y + rect.height)));
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> alpha;
    if (!ReadAlpha(*texture, x0, y0, w, h, alpha))
    {
        ORVEL_ERROR("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        return;
    }

    // B. Parameters.
    float reduction = detail >= 0.0f ? 1.0f - std::min(1.0f, detail) : detail;
    const int grow = extrude == 0 ? 1 : extrude > 32 ? 32 : static_cast<int>(extrude);
    const float p = pixelsPerUnit;
    // The place of the origin in the crop, in pixels: a rect 64 wide, on whole pixels inside the
    // texture and with no offset, gives 32.
    const float shiftX = offset.x + static_cast<float>(w) * 0.5f - (rect.x - static_cast<float>(x0));
    const float shiftY = offset.y + static_cast<float>(h) * 0.5f - (rect.y - static_cast<float>(y0));

    // C. The reference grid and the work grid that tracing consumes.
    CornerGrid reference(w + 1, h + 1);
    BuildGrid(alpha.data(), w, h, alphaTolerance, grow, reference);
    // Tracing consumes the work copy, while reference keeps the first state to tell a solid start
    // cell from one that inversion has set.
    CornerGrid work = reference;
    std::vector<uint8_t>().swap(alpha);

    // D, E, F. Contours traced, selected and made into paths.
    std::vector<OutlinePath> paths;
    float netArea = 0.0f;
    // The inversion only touches cells after the start cell in bit order (the start is the contour's
    // lowest row's leftmost cell), so the search never goes back.
    size_t searchWord = 0;
    const size_t stepLimit = static_cast<size_t>(w + 1) * (h + 1) * 8 + 8;
    int sx, sy;
    while (work.FindFirst(sx, sy, searchWord))
    {
        const int sign = reference.Get(sx, sy) ? kSignSolid : kSignHole;
        std::vector<GridPoint> contour;
        // The cell left of the start is clear, since the search found the start first in its row;
        // pretending to come from there makes the scan begin outside the region.
        int prevX = sx - 1, prevY = sy, curX = sx, curY = sy;
        float area = 0.0f;
        for (size_t steps = 0; steps < stepLimit; ++steps)
        {
            contour.push_back({curX, curY});
            const int k = StepIndex(prevX - curX, prevY - curY);
            int nextX = 0, nextY = 0;
            bool found = false;
            // Looks round the current cell from one step beyond the cell it came from and takes
            // the first set one, which keeps the trace on the region's rim. j = 8 is the cell it
            // came from, so a line one cell thick is walked back.
            for (int j = 1; j <= 8; ++j)
            {
                const int* step = kSteps[(k + j) % 8];
                if (work.Get(curX + step[0], curY + step[1]))
                {
                    nextX = curX + step[0];
                    nextY = curY + step[1];
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            // The shoelace sum, taken before the test for the start so that the closing edge is
            // counted. It is positive for a counterclockwise contour, with y going up.
            area += 0.5f * static_cast<float>(curX * nextY - curY * nextX);
            if (nextX == sx && nextY == sy)
                break;
            prevX = curX, prevY = curY, curX = nextX, curY = nextY;
        }
        // Comes before the filters and the reversal: a skipped contour must leave the work grid
        // too, or the search would find it again, and the inversion depends on the traced
        // direction.
        InvertEnclosedRegion(contour, work);
        if (std::fabs(area) < 4.0f)
            continue;
        // Solids end up counterclockwise and holes clockwise, so the right-hand normals point away
        // from the solid pixels for both.
        if ((sign == kSignSolid && area < 0.0f) || (sign == kSignHole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        area = std::fabs(area);
        // Skipping a hole does not lose the islands in it: the inversion has run, and they come up
        // as solid contours of their own.
        if (sign == kSignHole && !holeDetection)
            continue;
        if (reduction < 0.0f && sign == kSignHole && area < static_cast<float>(w) * static_cast<float>(h) * 0.25f)
            continue;
        netArea += sign == kSignSolid ? area : -area;
        OutlinePath path;
        path.sign = sign;
        path.area = area;
        BuildPath(contour, w, h, path);
        paths.push_back(std::move(path));
    }

    // G. The automatic reduction.
    if (reduction < 0.0f)
    {
        float spans = 0.0f;
        for (const OutlinePath& path : paths)
            spans += path.sign == kSignSolid ? static_cast<float>(path.source.size()) - 2.0f : 2.0f;
        uint32_t kBits = 0x39D55555u;
        float K;
        std::memcpy(&K, &kBits, 4);
        // More area for each span lowers the reduction, so large plain shapes keep a larger share
        // of their vertices. Without spans nothing is reduced.
        reduction = spans > 0.0f ? 1.0f - K * netArea / spans : 0.0f;
        reduction = std::clamp(reduction, 0.0f, 1.0f);
    }

    // H, I. Reduction, clipping and rounding.
    for (OutlinePath& path : paths)
    {
        path.points = path.source;
        const int n = static_cast<int>(path.points.size());
        // Truncated: 30 points at a detail of 0.25 give 7.5, so a target of 7, which vertex
        // removal takes down to 6 unless crossings stop it earlier.
        const int target = static_cast<int>(static_cast<float>(n) * (1.0f - std::min(1.0f, std::max(0.0f, reduction))));
        if (simplifyMode == kSpriteOutlineVertexRemoval)
        {
            if (n >= 5)
                ReduceByVertexRemoval(path, target);
            // Removal moves vertices outward, possibly past the bounds noted before it; cutting
            // solids back keeps them inside the rectangle reported as tight.
            if (path.sign == kSignSolid)
                ClipToBounds(path);
        }
        else if (n >= 5)
            ReduceBySpanSplitting(path, target);
        for (OutlinePoint& point : path.points)
        {
            point.x = std::floor(point.x + 0.5f);
            point.y = std::floor(point.y + 0.5f);
        }
    }

    // J. Outputs.
    auto toLocal = [&](float px, float py) { return Vector2f((px - shiftX) / p, (py - shiftY) / p); };
    if (outlines != nullptr)
    {
        SpriteOutlinePaths result;
        result.reserve(paths.size());
        for (const OutlinePath& path : paths)
        {
            std::vector<Vector2f> points = WithoutNearDuplicates(path.points);
            for (Vector2f& point : points)
                point = toLocal(point.x, point.y);
            result.push_back(std::move(points));
        }
        *outlines = std::move(result);
    }
    if (vertices != nullptr && indices != nullptr && !paths.empty())
    {
        PolygonTessellator tess;
        for (const OutlinePath& path : paths)
        {
            const std::vector<Vector2f> points = WithoutNearDuplicates(path.points);
            tess.AddContour(&points[0].x, sizeof(Vector2f), static_cast<int>(points.size()));
        }
        std::vector<Vector2f> meshVertices;
        std::vector<int> meshIndices;
        if (tess.Tessellate())
        {
            const float* coords = tess.GetVertices();
            for (int e = 0; e < tess.GetElementCount() * 3; ++e)
            {
                const int corner = tess.GetElements()[e];
                const float cx = coords[corner * 2], cy = coords[corner * 2 + 1];
                int index = -1;
                for (size_t i = 0; i < meshVertices.size(); ++i)
                    if (std::fabs(meshVertices[i].x - cx) <= 0.00001f && std::fabs(meshVertices[i].y - cy) <= 0.00001f)
                    {
                        index = static_cast<int>(i);
                        break;
                    }
                if (index < 0)
                {
                    index = static_cast<int>(meshVertices.size());
                    meshVertices.push_back({cx, cy});
                }
                meshIndices.push_back(index);
            }
        }
        // 16-bit indices reach 65,535 vertices; a larger mesh would be stored wrapped.
        if (meshVertices.size() > 65535u)
            ORVEL_ERROR("Sprite outline mesh has %d vertices; at most 65535 fit its 16-bit indices", static_cast<int>(meshVertices.size()));
        else if (!meshIndices.empty())
        {
            // Cleared this late so that a failed tessellation, or a mesh that is too large, leaves
            // the caller's vectors as they came in.
            vertices->clear();
            indices->clear();
            indices->reserve(meshIndices.size());
            // Reading the list backwards turns each triangle over: 0, 1, 2 comes out as 2, 1, 0.
            // The vertices keep their numbers and are still written forwards.
            for (auto it = meshIndices.rbegin(); it != meshIndices.rend(); ++it)
                indices->push_back(static_cast<uint16_t>(*it));
            vertices->reserve(meshVertices.size());
            for (const Vector2f& v : meshVertices)
            {
                const Vector2f local = toLocal(std::floor(v.x + 0.5f), std::floor(v.y + 0.5f));
                SpriteVertex vertex;
                vertex.pos = Vector3f(local.x, local.y, 0.0f);
                vertices->push_back(vertex);
            }
        }
    }
    if (tightRect != nullptr)
    {
        if (paths.empty())
            *tightRect = {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
        else
        {
            // Joins the bounds noted by BuildPath, in pixels from the crop's bottom left;
            // GenerateMesh adds the crop's corner to get texels.
            float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
            for (const OutlinePath& path : paths)
            {
                minX = std::min(minX, path.minX);
                minY = std::min(minY, path.minY);
                maxX = std::max(maxX, path.maxX);
                maxY = std::max(maxY, path.maxY);
            }
            *tightRect = {minX, minY, maxX - minX, maxY - minY};
        }
    }
    if (uvTransform != nullptr)
    {
        // (p, SX + rect.x, ...) maps a corner px of the crop to rect.x + px texels; where the
        // rectangle was clipped at the texture's left or bottom edge the crop starts further right
        // or up, by x0 - floor(rect.x), and the rule moves with it.
        *uvTransform = {p, shiftX + rect.x + static_cast<float>(x0 - rectX0), p, shiftY + rect.y + static_cast<float>(y0 - rectY0)};
    }
}
