#include "Runtime/Textures/SpriteOutline.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <queue>

#include "Platform/Tessellation/PolygonTessellator.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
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

int StepIndex(int dx, int dy)
{
    for (int i = 0; i < 8; ++i)
        if (kSteps[i][0] == dx && kSteps[i][1] == dy)
            return i;
    return -1;
}

// A bit per corner cell, (w + 1) × (h + 1) cells for w × h pixels, row by row.
class CornerGrid
{
public:
    CornerGrid(int width, int height) : m_Width(width), m_Height(height), m_Words((static_cast<size_t>(width) * height + 31) / 32, 0u) {}
    bool Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
            return false;
        const size_t bit = static_cast<size_t>(x) + static_cast<size_t>(y) * m_Width;
        return (m_Words[bit >> 5] >> (bit & 31)) & 1u;
    }
    void Set(int x, int y) { m_Words[Bit(x, y) >> 5] |= 1u << (Bit(x, y) & 31); }
    void Clear(int x, int y) { m_Words[Bit(x, y) >> 5] &= ~(1u << (Bit(x, y) & 31)); }
    void Toggle(int x, int y) { m_Words[Bit(x, y) >> 5] ^= 1u << (Bit(x, y) & 31); }
    // The first set cell in bit order (smallest y, then smallest x), searching from word first.
    bool FindFirst(int& x, int& y, size_t& firstWord) const
    {
        for (; firstWord < m_Words.size(); ++firstWord)
            if (m_Words[firstWord] != 0)
            {
                const size_t bit = firstWord * 32 + static_cast<size_t>(__builtin_ctz(m_Words[firstWord]));
                x = static_cast<int>(bit % static_cast<size_t>(m_Width));
                y = static_cast<int>(bit / static_cast<size_t>(m_Width));
                return true;
            }
        return false;
    }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    size_t Bit(int x, int y) const { return static_cast<size_t>(x) + static_cast<size_t>(y) * m_Width; }
    int m_Width;
    int m_Height;
    std::vector<uint32_t> m_Words;
};

// Solid pixels (alpha above the tolerance), grown by extrude pixels of city-block distance, each
// setting the four corners of its cell.
void BuildGrid(const std::vector<uint8_t>& pixels, int w, int h, int alphaTolerance, int extrude, CornerGrid& grid)
{
    std::vector<int> distance(static_cast<size_t>(w) * h);
    const int far = w + h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const size_t at = static_cast<size_t>(y) * w + x;
            if (pixels[at * 4 + 3] > alphaTolerance)
            {
                distance[at] = 0;
                continue;
            }
            int d = far;
            if (y > 0)
                d = std::min(d, distance[at - static_cast<size_t>(w)] + 1);
            if (x > 0)
                d = std::min(d, distance[at - 1] + 1);
            distance[at] = d;
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x)
        {
            const size_t at = static_cast<size_t>(y) * w + x;
            int d = distance[at];
            if (y < h - 1)
                d = std::min(d, distance[at + static_cast<size_t>(w)] + 1);
            if (x < w - 1)
                d = std::min(d, distance[at + 1] + 1);
            distance[at] = d;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (distance[static_cast<size_t>(y) * w + x] <= extrude)
            {
                grid.Set(x, y);
                grid.Set(x + 1, y);
                grid.Set(x, y + 1);
                grid.Set(x + 1, y + 1);
            }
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
    const size_t n = contour.size();
    const int ref = contour[0].x;
    int prevY = contour[n - 1].y;
    auto toggleRow = [&](int cx, int cy) {
        for (int x = std::min(ref, cx); x < std::max(ref, cx); ++x)
            grid.Toggle(x, cy);
    };
    size_t i = 0;
    while (i < n)
    {
        int cx = contour[i].x;
        const int cy = contour[i].y;
        size_t next = i + 1;
        while (next < n && contour[next].y == cy)
        {
            if ((contour[next].x > cx && prevY < cy) || (contour[next].x < cx && prevY > cy))
                cx = contour[next].x;
            ++next;
        }
        toggleRow(cx, cy);
        // The point that ends the run: the next one, or the first when the run closes the contour.
        const GridPoint& ending = contour[next < n ? next : 0];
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
void ComputeNormal(std::vector<OutlinePoint>& points, int i)
{
    const int n = static_cast<int>(points.size());
    const OutlinePoint& a = points[static_cast<size_t>((i - 1 + n) % n)];
    OutlinePoint& v = points[static_cast<size_t>(i)];
    const OutlinePoint& b = points[static_cast<size_t>((i + 1) % n)];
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

// Douglas-Peucker between indices a and b (b may exceed n: indices are taken modulo n).
void Straighten(const std::vector<GridPoint>& p, int a, int b, std::vector<int>& kept)
{
    const int n = static_cast<int>(p.size());
    const GridPoint& pa = p[static_cast<size_t>(a % n)];
    const GridPoint& pb = p[static_cast<size_t>(b % n)];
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
    const float denominator = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    if (std::fabs(denominator) < 0.00001f)
        return false;
    const float s = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / denominator;
    const float t = ((cx - ax) * (by - ay) - (cy - ay) * (bx - ax)) / denominator;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

// Whether the segment from vertex i (at a) to vertex j (at b) crosses an edge of the polygon that
// has neither i nor j as an end.
bool CrossesPolygon(const std::vector<OutlinePoint>& points, int i, int j, float ax, float ay, float bx, float by)
{
    const int n = static_cast<int>(points.size());
    for (int e = 0; e < n; ++e)
    {
        const int f = (e + 1) % n;
        if (e == i || e == j || f == i || f == j)
            continue;
        if (SegmentsCross(ax, ay, bx, by, points[static_cast<size_t>(e)].x, points[static_cast<size_t>(e)].y, points[static_cast<size_t>(f)].x,
                          points[static_cast<size_t>(f)].y))
            return true;
    }
    return false;
}

bool NotUsableDot(float dot)
{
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

void ComputeClass(std::vector<OutlinePoint>& pts, int i)
{
    const int n = static_cast<int>(pts.size());
    const OutlinePoint& a = pts[static_cast<size_t>((i - 1 + n) % n)];
    OutlinePoint& v = pts[static_cast<size_t>(i)];
    const OutlinePoint& b = pts[static_cast<size_t>((i + 1) % n)];
    const float c = (b.x - a.x) * (v.y - a.y) - (b.y - a.y) * (v.x - a.x);
    v.vertexClass = (c > 0.0f || (c == 0.0f && (a.y - b.y) < 0.0f) || (c == 0.0f && a.y == b.y && (b.x - a.x) < 0.0f)) ? 1 : -1;
}

void ComputeCost(std::vector<OutlinePoint>& pts, int i)
{
    const int n = static_cast<int>(pts.size());
    OutlinePoint& v = pts[static_cast<size_t>(i)];
    const OutlinePoint& p = pts[static_cast<size_t>((i - 1 + n) % n)];
    const OutlinePoint& nx = pts[static_cast<size_t>((i + 1) % n)];
    if (v.vertexClass == 1)
    {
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
    const OutlinePoint& p2 = pts[static_cast<size_t>((i - 2 + 2 * n) % n)];
    const OutlinePoint& n2 = pts[static_cast<size_t>((i + 2) % n)];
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
        s = (r0 > 0.0f && r1 > 0.0f) ? std::min(r0, r1) : std::max(r0, r1);
    }
    if (!(s >= 0.0f))
        return;
    const float px = p.x + s * p.nx, py = p.y + s * p.ny;
    const float qx = nx.x + s * nx.nx, qy = nx.y + s * nx.ny;
    v.removalCost = Cross(v.x - px, v.y - py, p.x - px, p.y - py) + Cross(px - p2.x, py - p2.y, p.x - p2.x, p.y - p2.y) +
                    Cross(qx - v.x, qy - v.y, nx.x - v.x, nx.y - v.y) + Cross(n2.x - qx, n2.y - qy, nx.x - qx, nx.y - qy);
    v.push = s;
}

// Mode 1: vertices removed one at a time, cheapest area added first, until target - 1 remain or
// none can go without the outline crossing itself.
void ReduceByVertexRemoval(OutlinePath& path, int target)
{
    std::vector<OutlinePoint>& pts = path.points;
    const int minimum = std::max(target, 5);
    path.work.resize(pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        path.work[i] = static_cast<int>(i);
    for (;;)
    {
        for (int i : path.work)
            ComputeNormal(pts, i), ComputeClass(pts, i);
        for (int i : path.work)
            ComputeCost(pts, i);
        path.work.clear();

        const int n = static_cast<int>(pts.size());
        bool removed = false;
        for (;;)
        {
            int best = -1;
            for (int i = 0; i < n; ++i)
                if (pts[static_cast<size_t>(i)].removalCost >= 0.0f &&
                    (best < 0 || pts[static_cast<size_t>(i)].removalCost + pts[static_cast<size_t>(i)].accumulatedCost <
                                     pts[static_cast<size_t>(best)].removalCost + pts[static_cast<size_t>(best)].accumulatedCost))
                    best = i;
            if (best < 0)
                break;
            const int ip = (best - 1 + n) % n, in = (best + 1) % n, ip2 = (best - 2 + 2 * n) % n, in2 = (best + 2) % n;
            OutlinePoint& v = pts[static_cast<size_t>(best)];
            OutlinePoint& p = pts[static_cast<size_t>(ip)];
            OutlinePoint& q = pts[static_cast<size_t>(in)];
            const float cost = v.removalCost;
            if (v.vertexClass == 1)
            {
                if (CrossesPolygon(pts, ip, in, p.x, p.y, q.x, q.y))
                {
                    v.removalCost = -1.0f;
                    continue;
                }
                p.accumulatedCost += cost;
                q.accumulatedCost += cost;
                path.work = {ip, in};
            }
            else
            {
                const float px = p.x + v.push * p.nx, py = p.y + v.push * p.ny;
                const float qx = q.x + v.push * q.nx, qy = q.y + v.push * q.ny;
                const OutlinePoint& p2 = pts[static_cast<size_t>(ip2)];
                const OutlinePoint& q2 = pts[static_cast<size_t>(in2)];
                if (CrossesPolygon(pts, ip2, ip, p2.x, p2.y, px, py) || CrossesPolygon(pts, ip, in, px, py, qx, qy) ||
                    CrossesPolygon(pts, in, in2, qx, qy, q2.x, q2.y))
                {
                    v.removalCost = -1.0f;
                    continue;
                }
                p.x = px, p.y = py, q.x = qx, q.y = qy;
                p.accumulatedCost += cost;
                q.accumulatedCost += cost;
                path.work = {ip2, ip, in, in2};
            }
            pts.erase(pts.begin() + best);
            for (int& index : path.work)
                if (index > best)
                    --index;
            std::sort(path.work.begin(), path.work.end());
            path.work.erase(std::unique(path.work.begin(), path.work.end()), path.work.end());
            removed = true;
            break;
        }
        if (!removed || n <= minimum)
            break;
    }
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
    auto covered = [&](int a, int b) { return ((b - a) % n + n) % n; };
    std::vector<bool> keep(static_cast<size_t>(n), false);
    keep[static_cast<size_t>(hi)] = keep[static_cast<size_t>(lo)] = true;
    std::priority_queue<Span> heap;
    heap.push({covered(hi, lo), hi, lo});
    heap.push({covered(lo, hi), lo, hi});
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
    std::vector<uint8_t> whole;
    if (texture->GetRawImageData() == nullptr || !texture->GetPixels32(0, whole))
    {
        ORVEL_ERROR("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&pixels[static_cast<size_t>(y) * w * 4], &whole[(static_cast<size_t>(y0 + y) * textureWidth + x0) * 4], static_cast<size_t>(w) * 4);
    std::vector<uint8_t>().swap(whole);

    // B. Parameters.
    float reduction = detail >= 0.0f ? 1.0f - std::min(1.0f, detail) : detail;
    const int grow = extrude == 0 ? 1 : extrude > 32 ? 32 : static_cast<int>(extrude);
    const float p = pixelsPerUnit;
    const float shiftX = offset.x + static_cast<float>(w) * 0.5f - (rect.x - static_cast<float>(x0));
    const float shiftY = offset.y + static_cast<float>(h) * 0.5f - (rect.y - static_cast<float>(y0));

    // C. The reference grid and the work grid that tracing consumes.
    CornerGrid reference(w + 1, h + 1);
    BuildGrid(pixels, w, h, alphaTolerance, grow, reference);
    CornerGrid work = reference;
    std::vector<uint8_t>().swap(pixels);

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
        int prevX = sx - 1, prevY = sy, curX = sx, curY = sy;
        float area = 0.0f;
        for (size_t steps = 0; steps < stepLimit; ++steps)
        {
            contour.push_back({curX, curY});
            const int k = StepIndex(prevX - curX, prevY - curY);
            int nextX = 0, nextY = 0;
            bool found = false;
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
            area += 0.5f * static_cast<float>(curX * nextY - curY * nextX);
            if (nextX == sx && nextY == sy)
                break;
            prevX = curX, prevY = curY, curX = nextX, curY = nextY;
        }
        InvertEnclosedRegion(contour, work);
        if (std::fabs(area) < 4.0f)
            continue;
        if ((sign == kSignSolid && area < 0.0f) || (sign == kSignHole && area > 0.0f))
            std::reverse(contour.begin(), contour.end());
        area = std::fabs(area);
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
        reduction = spans > 0.0f ? 1.0f - K * netArea / spans : 0.0f;
        reduction = std::clamp(reduction, 0.0f, 1.0f);
    }

    // H, I. Reduction, clipping and rounding.
    for (OutlinePath& path : paths)
    {
        path.points = path.source;
        const int n = static_cast<int>(path.points.size());
        const int target = static_cast<int>(static_cast<float>(n) * (1.0f - std::min(1.0f, std::max(0.0f, reduction))));
        if (simplifyMode == kSpriteOutlineVertexRemoval)
        {
            if (n >= 5)
                ReduceByVertexRemoval(path, target);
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
            vertices->clear();
            indices->clear();
            indices->reserve(meshIndices.size());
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
