/*
 * Cuts box obstacles out of a navigation mesh tile and can put the stored tile back. carveTile
 * turns each box into a convex set of planes grown by the agent's size, loads the tile's polygons
 * into a dtCarveMesh, cuts them, relinks them and writes a new tile blob, which then replaces the
 * old one in the mesh under the same handle. The geometry in between is relative to the tile
 * centre and snapped to a 0.01 grid, so that shared corners compare equal. restoreStoredTile,
 * storedTileEntries and storedTileHeader instead read a tile set blob, which they walk through
 * carveSetEntry.
 */
#include "Runtime/Navigation/Core/NavCarve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

inline namespace orvelnav
{

namespace
{
constexpr float kCarveCos10 = 0.9848077f;
constexpr float kCarveAxisEpsilon = 0.00000001f;
constexpr float kCarveValidityFactor = 0.00000001f;
constexpr float kCarveBorderEpsilon = 0.01f;

float carveDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Exact comparison works for welding only because both sides have gone through carveQuantize.
bool carveSame(const dtCarveVec& a, const dtCarveVec& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The fan term of the mesh winding: positive for a corner turning the way tile polygons turn.
float carveTurn(const dtCarveVec& f, const dtCarveVec& a, const dtCarveVec& b)
{
    // This is twice the signed area in the XZ plane. With f at the origin, a at z = 1 and b at x =
    // 1 it gives 1; swapping a and b gives -1.
    return (a.z - f.z) * (b.x - f.x) - (a.x - f.x) * (b.z - f.z);
}

uint32_t carveReadU32(const uint8_t* p)
{
    // The copy avoids an unaligned read, because entries follow each other without padding and may
    // start at any byte.
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Walks the tile set to entry n; false when the set or the entries are unusable.
bool carveSetEntry(const uint8_t* blob, size_t size, int n, size_t& offset, dtPolyHandle& handle, int32_t& dataSize)
{
    if (!blob || size < 40 || carveReadU32(blob) != kTileSetMagic || int32_t(carveReadU32(blob + 4)) != kTileSetVersion)
        return false;
    const int32_t count = int32_t(carveReadU32(blob + 8));
    if (n < 0 || n >= count)
        return false;
    // Entries start after the 40 byte set header, each with 8 bytes of handle and size before its
    // data.
    offset = 40;
    for (int i = 0;; ++i)
    {
        // offset never passes size, since each step has been checked against the bytes left, so
        // this unsigned subtraction cannot wrap.
        if (size - offset < 8)
            return false;
        handle = carveReadU32(blob + offset);
        dataSize = int32_t(carveReadU32(blob + offset + 4));
        if (dataSize < 0 || size_t(dataSize) > size - offset - 8)
            return false;
        if (i == n)
        {
            // On success offset points at the tile data, past the 8 bytes of handle and size.
            offset += 8;
            return true;
        }
        offset += 8 + size_t(dataSize);
    }
}
// The detail vertices of polygon i that lie inside the tile's detail vertex array (the stored
// count is not checked on load).
int carveDetailVerts(const dtMeshTile& tile, int i)
{
    const dtDetailRange& range = tile.details[i];
    const uint32_t total = uint32_t(tile.header->detailVertCount);
    // With 10 detail vertices in the tile, a range of 5 starting at 8 is cut to 2. buildTileData
    // uses this same count for sizing and for copying, so the two agree.
    return range.firstVert <= total ? int(std::min<uint32_t>(range.vertCount, total - range.firstVert)) : 0;
}
} // namespace

// Rounds to the nearest 0.01, halves upwards: 1.234 becomes 1.23. Corners computed separately for
// neighbouring polygons land on the same value if they round to the same grid step, which the
// exact comparisons in welding and merging rely on.
dtCarveVec carveQuantize(const dtCarveVec& v)
{
    return {std::floor(v.x * 100.0f + 0.5f) * 0.01f, std::floor(v.y * 100.0f + 0.5f) * 0.01f, std::floor(v.z * 100.0f + 0.5f) * 0.01f};
}

// Accepts a polygon that turns the right way in XZ and is not a sliver. sum is twice the area and
// largest the squared distance to the farthest corner from corner 0. For a flat triangle whose
// longest edge starts at corner 0, the test means a height above 0.0001, whatever the length.
bool carveIsValidPolygon(const dtCarveVec* verts, int count)
{
    if (count < 3)
        return false;
    const dtCarveVec& f = verts[0];
    float sum = 0.0f, largest = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        const float dx = verts[i].x - f.x, dy = verts[i].y - f.y, dz = verts[i].z - f.z;
        largest = std::max(largest, dx * dx + dy * dy + dz * dz);
        if (i + 1 < count)
            sum += carveTurn(f, verts[i], verts[i + 1]);
    }
    return sum > 0.0f && sum * sum > largest * kCarveValidityFactor;
}

// Builds planes with n·p + d <= 0 inside, relative to c, for an oriented box. m holds the box axes
// in elements 0, 4 and 8 onwards and the translation from 12; bounds holds the world minimum, then
// the maximum. An axis shorter than 0.0001 gives an empty hull, which carveTile drops.
std::vector<dtCarvePlane> buildCarveHull(const float* m, const float* e, const float* bounds, const float* c, float r, float h)
{
    std::vector<dtCarvePlane> hull;
    hull.reserve(12);
    float axes[3][3], lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        for (int k = 0; k < 3; ++k)
            axes[i][k] = m[4 * i + k];
        const float sq = carveDot(axes[i], axes[i]);
        if (sq < kCarveAxisEpsilon)
            return {};
        lengths[i] = std::sqrt(sq);
    }
    const float t[3] = {m[12] - c[0], m[13] - c[1], m[14] - c[2]};
    // How far the agent's shape widens the box along v: r sideways in x and z, and h only for
    // planes facing down, because the agent stands above the point being tested. A box from y 0.5
    // to 1.5 with h = 2 blocks floor from y -1.5 to 1.5.
    auto support = [r, h](const float* v) { return r * std::fabs(v[0]) + r * std::fabs(v[2]) + h * std::max(-v[1], 0.0f); };
    bool covered[3] = {false, false, false};
    for (int i = 0; i < 3; ++i)
    {
        const float n[3] = {axes[i][0] / lengths[i], axes[i][1] / lengths[i], axes[i][2] / lengths[i]};
        const float neg[3] = {-n[0], -n[1], -n[2]};
        const float centre = carveDot(n, t), reach = e[i] * lengths[i];
        hull.push_back({{neg[0], neg[1], neg[2]}, centre - reach - support(neg)});
        hull.push_back({{n[0], n[1], n[2]}, -(centre + reach + support(n))});
        // A box axis within 10 degrees of a world axis already bounds the hull there, so no extra
        // pair of planes is needed for it.
        for (int w = 0; w < 3; ++w)
            if (std::fabs(n[w]) > kCarveCos10)
                covered[w] = true;
    }
    const float lo[3] = {bounds[0] - c[0], bounds[1] - c[1], bounds[2] - c[2]};
    const float hi[3] = {bounds[3] - c[0], bounds[4] - c[1], bounds[5] - c[2]};
    // Lower and upper growth for x, y and z, matching support: y grows by h downwards and not at
    // all upwards.
    const float grow[3][2] = {{r, r}, {h, 0.0f}, {r, r}};
    // The world aligned planes cut off the long corners that a tilted box gets when it is widened.
    // A box turned 45 degrees about y gets x and z pairs, 10 planes in all; with no axis covered
    // it is 12, the size reserved above.
    for (int w = 0; w < 3; ++w)
    {
        if (covered[w])
            continue;
        dtCarvePlane back = {{0, 0, 0}, lo[w] - grow[w][0]};
        back.n[w] = -1.0f;
        dtCarvePlane front = {{0, 0, 0}, -(hi[w] + grow[w][1])};
        front.n[w] = 1.0f;
        hull.push_back(back);
        hull.push_back(front);
    }
    return hull;
}

// Keeps the part of a convex polygon with distance <= 0, in the same corner order. Corners exactly
// on the plane are kept and add no crossing point, so a polygon that merely touches the plane from
// outside still returns those corners.
std::vector<dtCarveVec> clipPolygonByPlane(const std::vector<dtCarveVec>& poly, const dtCarvePlane& plane)
{
    std::vector<dtCarveVec> out;
    const size_t n = poly.size();
    if (n == 0)
        return out;
    out.reserve(n + 1);
    auto dist = [&plane](const dtCarveVec& p) { return plane.n[0] * p.x + plane.n[1] * p.y + plane.n[2] * p.z + plane.d; };
    dtCarveVec prev = poly[n - 1];
    float dprev = dist(prev);
    for (size_t i = 0; i < n; ++i)
    {
        const dtCarveVec& cur = poly[i];
        const float dcur = dist(cur);
        if ((dprev > 0.0f && dcur < 0.0f) || (dprev < 0.0f && dcur > 0.0f))
        {
            // Both branches interpolate from the inside corner towards the outside one. Two
            // polygons that walk a shared edge in opposite directions thus compute the same point.
            // With distances -1 inside and 3 outside, s is 0.25, a quarter of the way out.
            if (dcur <= 0.0f)
            {
                const float s = -dcur / (dprev - dcur);
                out.push_back({prev.x * s + cur.x * (1 - s), prev.y * s + cur.y * (1 - s), prev.z * s + cur.z * (1 - s)});
            }
            else
            {
                const float s = -dprev / (dcur - dprev);
                out.push_back({cur.x * s + prev.x * (1 - s), cur.y * s + prev.y * (1 - s), cur.z * s + prev.z * (1 - s)});
            }
        }
        if (dcur <= 0.0f)
            out.push_back(cur);
        prev = cur;
        dprev = dcur;
    }
    return out;
}

// A hull without planes returns the polygon whole, which is why cutByHulls skips empty hulls:
// otherwise the entire polygon would count as covered.
std::vector<dtCarveVec> clipPolygonByHull(const std::vector<dtCarveVec>& poly, const std::vector<dtCarvePlane>& hull)
{
    std::vector<dtCarveVec> result = poly;
    for (const dtCarvePlane& plane : hull)
    {
        result = clipPolygonByPlane(result, plane);
        if (result.empty())
            break;
    }
    return result;
}

// Builds triangles from the part of p outside inner, which must be p clipped and keep its corner
// order. Triangles that carveIsValidPolygon refuses are left out. When inner equals p, no corner
// of p lies outside an edge of inner, so the result is empty and the polygon disappears.
std::vector<std::vector<dtCarveVec>> subtractConvex(const std::vector<dtCarveVec>& p, const std::vector<dtCarveVec>& inner)
{
    std::vector<std::vector<dtCarveVec>> tris;
    const int n = int(p.size()), k = int(inner.size());
    if (n < 3 || k == 0)
        return tris;
    std::vector<dtCarveVec> in(inner.size());
    for (int i = 0; i < k; ++i)
        in[i] = carveQuantize(inner[i]);
    auto add = [&tris](const dtCarveVec& a, const dtCarveVec& b, const dtCarveVec& c) {
        const dtCarveVec t[3] = {a, b, c};
        if (!carveIsValidPolygon(t, 3))
            return false;
        tris.push_back({a, b, c});
        return true;
    };
    // A single common point has no edges to work from, so the edges of p are fanned around it.
    if (k == 1)
    {
        for (int v = 0; v < n; ++v)
            add(p[v], p[(v + 1) % n], in[0]);
        return tris;
    }
    // For corner i, startApex is the corner of p joined to the inner edge arriving at i, and
    // endApex the one joined to the edge leaving i. -1 means that no corner of p lies outside that
    // edge.
    std::vector<int> startApex(k, -1), endApex(k, -1);
    for (int i = 0; i < k; ++i)
    {
        const int ip = i == 0 ? k - 1 : i - 1;
        int best = -1;
        float bestValue = 0.0f;
        for (int a = 0; a < n; ++a)
        {
            const float f = (in[ip].z - in[i].z) * (p[a].x - in[i].x) - (in[ip].x - in[i].x) * (p[a].z - in[i].z);
            // f grows with the distance from the inner edge, so the farthest outside corner wins;
            // on a tie the lower index stays.
            if (f > 0.0f && (best < 0 || f > bestValue))
            {
                best = a;
                bestValue = f;
            }
        }
        if (best < 0)
            continue;
        startApex[i] = best;
        endApex[ip] = best;
        add(in[i], in[ip], p[best]);
    }
    // Marks edges of p by their first corner, so that none gets two triangles from the forward and
    // backward walks or from different inner corners.
    std::vector<uint8_t> used(n, 0);
    for (int i = 0; i < k; ++i)
    {
        if (startApex[i] < 0)
            continue;
        int v = startApex[i];
        // Fans the edges of p between the two apexes around in[i]. The walk stops at the first
        // refused triangle, and the step limit ends it when endApex is -1.
        for (int steps = 0; v != endApex[i] && steps < n; ++steps, v = (v + 1) % n)
        {
            if (used[v])
                continue;
            if (!add(p[v], p[(v + 1) % n], in[i]))
                break;
            used[v] = 1;
        }
        if (endApex[i] < 0)
            continue;
        v = endApex[i];
        // Walks back from the other apex to pick up edges that the forward walk did not reach. The
        // edge runs from u to v, so its mark is at u.
        for (int steps = 0; v != startApex[i] && steps < n; ++steps, v = (v + n - 1) % n)
        {
            const int u = (v + n - 1) % n;
            if (used[u])
                continue;
            if (!add(p[u], p[v], in[i]))
                break;
            used[u] = 1;
        }
    }
    return tris;
}

// Joins two polygons over one shared edge, which b must walk in the opposite direction. Two
// triangles give a quad, since na + nb - 2 = 4. merged is cleared while a and b are still being
// read, so it must be a separate vector; after a false result its content has no use.
bool mergeConvexPair(const std::vector<dtCarveVec>& a, const std::vector<dtCarveVec>& b, std::vector<dtCarveVec>& merged)
{
    const int na = int(a.size()), nb = int(b.size());
    if (na < 3 || nb < 3 || na + nb - 2 > kMaxPolyVerts)
        return false;
    for (int i = 0; i < na; ++i)
    {
        const dtCarveVec& a0 = a[i];
        const dtCarveVec& a1 = a[(i + 1) % na];
        for (int j = 0; j < nb; ++j)
        {
            if (!carveSame(b[j], a0) || !carveSame(b[(j + nb - 1) % nb], a1))
                continue;
            merged.clear();
            // Starts at a1 and leaves out a0, which then comes in as b[j]; b leaves out its own
            // copy of a1. Each shared corner thus appears once.
            for (int s = 1; s < na; ++s)
                merged.push_back(a[(i + s) % na]);
            for (int s = 0; s < nb - 1; ++s)
                merged.push_back(b[(j + s) % nb]);
            const int m = int(merged.size());
            // Every corner must turn strictly, so a result with a straight corner is refused along
            // with concave ones. Only the first shared edge found is tried.
            for (int q = 0; q < m; ++q)
                if (!(carveTurn(merged[(q + m - 1) % m], merged[q], merged[(q + 1) % m]) > 0.0f))
                    return false;
            return true;
        }
    }
    return false;
}

void mergeConvexPieces(std::vector<std::vector<dtCarveVec>>& pieces)
{
    std::vector<dtCarveVec> merged;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        std::vector<dtCarveVec> current = pieces[i];
        // Walking down from the end means that erasing j does not move the pieces still to be
        // visited. A piece refused once is not tried again after current has grown.
        for (size_t j = pieces.size() - 1; j > i; --j)
        {
            if (mergeConvexPair(current, pieces[j], merged))
            {
                current = merged;
                pieces.erase(pieces.begin() + long(j));
            }
        }
        pieces[i] = current;
    }
}

// ---------------------------------------------------------------------------------------------

bool dtCarveMesh::initFromTile(const dtMeshTile& tile, const float* c)
{
    verts.clear();
    polys.clear();
    source.clear();
    if (!tile.header)
        return false;
    const dtTileHeader& h = *tile.header;
    verts.reserve(size_t(h.vertCount));
    // All tile vertices are copied in order, including the off-mesh end points, so the polygons
    // can keep their vertex indices unchanged.
    for (int i = 0; i < h.vertCount; ++i)
    {
        const float* v = &tile.verts[3 * i];
        verts.push_back(carveQuantize({v[0] - c[0], v[1] - c[1], v[2] - c[2]}));
    }
    polys.reserve(size_t(h.polyCount));
    for (int i = 0; i < h.polyCount; ++i)
    {
        const dtMeshPoly& src = tile.polys[i];
        // Off-mesh connections are not cut; buildTileData copies them over from the tile. source
        // stays parallel to polys and holds each polygon's index in the tile, which differs from
        // its place here once one is skipped.
        if (src.isOffMesh())
            continue;
        dtCarvePoly poly = {};
        poly.vertCount = std::min<int>(src.vertCount, kMaxPolyVerts);
        for (int k = 0; k < poly.vertCount; ++k)
            poly.verts[k] = src.verts[k];
        polys.push_back(poly);
        source.push_back(i);
    }
    return true;
}

std::vector<dtCarveVec> dtCarveMesh::positionsOf(const dtCarvePoly& poly) const
{
    std::vector<dtCarveVec> out(size_t(poly.vertCount));
    // An index beyond the vertex array yields the tile centre instead of a read past the end.
    for (int k = 0; k < poly.vertCount; ++k)
        out[k] = poly.verts[k] < verts.size() ? verts[poly.verts[k]] : dtCarveVec{0, 0, 0};
    return out;
}

bool dtCarveMesh::polyIsValid(const dtCarvePoly& poly) const
{
    if (poly.vertCount < 3)
        return false;
    const std::vector<dtCarveVec> p = positionsOf(poly);
    return carveIsValidPolygon(p.data(), int(p.size()));
}

// Welds a piece into the shared vertex array and appends it with the tile polygon it came from.
// Pieces with too many corners or too little area are dropped. Validity is tested again after
// welding, because snapping can collapse a thin piece that passed the first test.
void dtCarveMesh::addPiece(const std::vector<dtCarveVec>& piece, int src)
{
    if (piece.size() > size_t(kMaxPolyVerts) || !carveIsValidPolygon(piece.data(), int(piece.size())))
        return;
    dtCarvePoly poly = {};
    poly.carved = 1;
    for (const dtCarveVec& raw : piece)
    {
        const dtCarveVec v = carveQuantize(raw);
        size_t index = 0;
        while (index < verts.size() && !carveSame(verts[index], v))
            ++index;
        if (index == verts.size())
        {
            // Vertex indices are 16 bit, so a piece that needs a vertex beyond 0xFFFF entries is
            // dropped.
            if (verts.size() >= 0xFFFF)
                return;
            verts.push_back(v);
        }
        // Two corners that weld into one vertex would leave an edge of no length.
        if (poly.vertCount > 0 && poly.verts[poly.vertCount - 1] == index)
            continue;
        poly.verts[poly.vertCount++] = uint16_t(index);
    }
    // The loop compares only consecutive corners, so the closing edge from last to first is
    // checked here.
    if (poly.vertCount > 1 && poly.verts[0] == poly.verts[poly.vertCount - 1])
        --poly.vertCount;
    if (!polyIsValid(poly))
        return;
    polys.push_back(poly);
    source.push_back(src);
}

bool dtCarveMesh::cutByHulls(const std::vector<std::vector<dtCarvePlane>>& hulls)
{
    bool cut = false;
    for (const std::vector<dtCarvePlane>& hull : hulls)
    {
        if (hull.empty())
            continue;
        // count covers the polygons present before this hull. A cut one is erased at j and its
        // pieces go to the end, beyond count, so they are tested by later hulls but not by this
        // one. Cutting index 2 of 5 leaves count at 4, and j stays at 2, now the old index 3.
        size_t count = polys.size();
        for (size_t j = 0; j < count;)
        {
            const std::vector<dtCarveVec> p = positionsOf(polys[j]);
            const std::vector<dtCarveVec> inner = clipPolygonByHull(p, hull);
            // Contact in a single point already gives a non-empty result, and the polygon is then
            // rebuilt as well.
            if (inner.empty())
            {
                ++j;
                continue;
            }
            std::vector<std::vector<dtCarveVec>> pieces = subtractConvex(p, inner);
            mergeConvexPieces(pieces);
            const int src = source[j];
            polys.erase(polys.begin() + long(j));
            source.erase(source.begin() + long(j));
            --count;
            for (const std::vector<dtCarveVec>& piece : pieces)
                addPiece(piece, src);
            cut = true;
        }
    }
    return cut;
}

// Compacts polys and source together and keeps their order. This must come before buildAdjacency,
// whose links are polygon indices and would go stale. It also drops tile polygons that became too
// thin when initFromTile snapped them.
void dtCarveMesh::removeInvalid()
{
    size_t out = 0;
    for (size_t i = 0; i < polys.size(); ++i)
    {
        if (!polyIsValid(polys[i]))
            continue;
        polys[out] = polys[i];
        source[out] = source[i];
        ++out;
    }
    polys.resize(out);
    source.resize(out);
}

void dtCarveMesh::buildAdjacency()
{
    // Each edge joins a polygon that walks it one way to one that walks it the other way. A sliver
    // left by the cut can lie along an edge as well and walk it the same way as the polygon it lies
    // against: of those, the larger polygon takes the link, so the sliver does not cut the floor.
    struct Side
    {
        int poly = -1;
        int edge = -1;
        float area = 0.0f;
    };
    struct Edge
    {
        Side forward, backward;
    };
    std::unordered_map<uint32_t, Edge> edges;
    edges.reserve(polys.size() * 4);
    for (size_t p = 0; p < polys.size(); ++p)
    {
        dtCarvePoly& poly = polys[p];
        // 0 means no neighbour; links are stored as the polygon index plus 1.
        std::fill(std::begin(poly.neighbours), std::end(poly.neighbours), uint16_t(0));
        float area = 0.0f;
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const dtCarveVec& a = verts[poly.verts[e]];
            const dtCarveVec& b = verts[poly.verts[(e + 1) % poly.vertCount]];
            area += a.x * b.z - b.x * a.z;
        }
        area = std::fabs(area);
        for (int e = 0; e < poly.vertCount; ++e)
        {
            const uint16_t a = poly.verts[e], b = poly.verts[(e + 1) % poly.vertCount];
            // Both directions of an edge share one key: 3 to 7 and 7 to 3 both give (3 << 16) | 7,
            // the first as forward and the second as backward.
            const uint32_t key = (uint32_t(std::min(a, b)) << 16) | std::max(a, b);
            Side& side = a < b ? edges[key].forward : edges[key].backward;
            // With equal areas the earlier polygon keeps the side. A polygon that loses it keeps 0
            // on that edge.
            if (side.poly < 0 || area > side.area)
                side = Side{int(p), e, area};
        }
    }
    for (const auto& [key, edge] : edges)
    {
        // An edge walked in one direction only is a border and keeps 0, which buildTileData may
        // turn into a link across the tile border.
        if (edge.forward.poly < 0 || edge.backward.poly < 0)
            continue;
        polys[size_t(edge.forward.poly)].neighbours[edge.forward.edge] = uint16_t(edge.backward.poly + 1);
        polys[size_t(edge.backward.poly)].neighbours[edge.backward.edge] = uint16_t(edge.forward.poly + 1);
    }
}

// Writes the polygons as one tile blob in two passes: the first counts, the second fills. It needs
// the links of buildAdjacency and the same c that initFromTile got. The caller owns the result and
// frees it with navFree; null comes back with a size of 0 when memory runs out.
uint8_t* dtCarveMesh::buildTileData(const dtMeshTile& tile, const float* c, int32_t* outSize) const
{
    *outSize = 0;
    const dtTileHeader& h = *tile.header;
    const bool heightMesh = (h.flags & 1u) != 0;
    const int N = int(polys.size()), D = int(verts.size()), G = h.offMeshCount;
    int C = 0, E = 0, F = 0;
    for (int i = 0; i < N; ++i)
    {
        C += polys[i].vertCount;
        const int src = source[i];
        // Uncarved polygons keep their detail triangles, and with the height mesh flag carved ones
        // do too, each piece getting its own copy. Other carved polygons get a plain fan of
        // vertCount - 2 triangles. The fill pass must make the same choice, or it would write past
        // the counted space.
        const bool copies = heightMesh || polys[i].carved == 0;
        if (copies && src < h.detailCount)
        {
            E += carveDetailVerts(tile, src);
            F += tile.details[src].triCount;
        }
        else if (!copies)
            F += polys[i].vertCount - 2;
    }
    // The terms stand in the order in which p moves through the blob below; changing one side
    // means changing the other.
    const size_t size = sizeof(dtTileHeader) + 12 * size_t(D + 2 * G) + 36 * size_t(N + G) + 12 * size_t(C + 4 * G) + 12 * size_t(N) +
                        12 * size_t(E) + 8 * size_t(F) + 40 * size_t(G);
    uint8_t* data = static_cast<uint8_t*>(navAlloc(size));
    if (!data)
        return nullptr;
    // Fields not written later rely on this zero fill, such as the link area and the range of a
    // polygon whose source has no detail entry.
    std::memset(data, 0, size);
    uint8_t* p = data;
    dtTileHeader* header = reinterpret_cast<dtTileHeader*>(p);
    *header = h;
    // The copied header keeps bounds, agent sizes and flags; only the counts change. Off-mesh
    // polygons follow the N ground ones, and each reserves 4 links and 2 vertices.
    header->polyCount = N + G;
    header->vertCount = D + 2 * G;
    header->linkCapacity = C + 4 * G;
    header->detailCount = N;
    header->detailVertCount = E;
    header->detailTriCount = F;
    header->boundsNodeCount = 0;
    header->offMeshCount = G;
    header->firstOffMeshPoly = N;
    p += sizeof(dtTileHeader);
    float* outVerts = reinterpret_cast<float*>(p);
    p += 12 * size_t(D + 2 * G);
    dtMeshPoly* outPolys = reinterpret_cast<dtMeshPoly*>(p);
    p += 36 * size_t(N + G);
    p += 12 * size_t(C + 4 * G); // links: filled by the mesh on insertion
    dtDetailRange* outDetails = reinterpret_cast<dtDetailRange*>(p);
    p += 12 * size_t(N);
    float* outDetailVerts = reinterpret_cast<float*>(p);
    p += 12 * size_t(E);
    dtDetailTri* outTris = reinterpret_cast<dtDetailTri*>(p);
    p += 8 * size_t(F);
    dtOffMeshRecord* outOffMesh = reinterpret_cast<dtOffMeshRecord*>(p);

    for (int i = 0; i < D; ++i)
    {
        outVerts[3 * i + 0] = verts[i].x + c[0];
        outVerts[3 * i + 1] = verts[i].y + c[1];
        outVerts[3 * i + 2] = verts[i].z + c[2];
    }
    // The tolerance has to absorb the snapping, which can move a border vertex by up to 0.005.
    auto near = [](float a, float b) { return std::fabs(a - b) <= kCarveBorderEpsilon; };
    int detailVert = 0, detailTri = 0;
    for (int i = 0; i < N; ++i)
    {
        const dtCarvePoly& poly = polys[i];
        const dtMeshPoly& src = tile.polys[source[i]];
        dtMeshPoly& out = outPolys[i];
        out.vertCount = uint8_t(poly.vertCount);
        out.areaAndKind = src.area();
        // The flag bit follows from the area: area 3 gives 8, and areas from 32 up give no flag.
        out.flags = src.area() < 32 ? (1u << src.area()) : 0u;
        for (int e = 0; e < poly.vertCount; ++e)
        {
            out.verts[e] = poly.verts[e];
            uint16_t nb = poly.neighbours[e];
            if (nb == 0)
            {
                const float* a = &outVerts[3 * poly.verts[e]];
                const float* b = &outVerts[3 * poly.verts[(e + 1) % poly.vertCount]];
                // An open edge with both ends on the same side of the tile bounds gets a border
                // code: 0x8000 for +x, 0x8002 for +z, 0x8004 for -x and 0x8006 for -z. An edge
                // inside the tile keeps 0, as along a cut.
                if (near(a[0], h.boundsMax[0]) && near(b[0], h.boundsMax[0]))
                    nb = 0x8000;
                else if (near(a[2], h.boundsMax[2]) && near(b[2], h.boundsMax[2]))
                    nb = 0x8002;
                else if (near(a[0], h.boundsMin[0]) && near(b[0], h.boundsMin[0]))
                    nb = 0x8004;
                else if (near(a[2], h.boundsMin[2]) && near(b[2], h.boundsMin[2]))
                    nb = 0x8006;
            }
            out.neighbours[e] = nb;
        }
        dtDetailRange& range = outDetails[i];
        const bool copies = heightMesh || poly.carved == 0;
        if (copies && source[i] < h.detailCount)
        {
            const dtDetailRange& from = tile.details[source[i]];
            range.firstVert = uint32_t(detailVert);
            range.firstTri = uint32_t(detailTri);
            const int fromVerts = carveDetailVerts(tile, source[i]);
            range.vertCount = uint16_t(fromVerts);
            range.triCount = from.triCount;
            if (fromVerts > 0)
                std::memcpy(&outDetailVerts[3 * detailVert], &tile.detailVerts[3 * from.firstVert], 12 * size_t(fromVerts));
            // The indices move by the difference in corner count. A quad's piece with 6 corners
            // has shift 2, so index 4 becomes 6; a piece with 3 has shift -1, and index 0 is held
            // at 0 instead of wrapping.
            const int shift = heightMesh ? poly.vertCount - src.vertCount : 0;
            for (int t = 0; t < from.triCount; ++t)
            {
                dtDetailTri tri = tile.detailTris[from.firstTri + t];
                if (heightMesh)
                {
                    for (uint16_t& v : tri.v)
                        v = uint16_t(std::max(0, int(v) + shift));
                    tri.unused = 0;
                }
                outTris[detailTri + t] = tri;
            }
            detailVert += fromVerts;
            detailTri += from.triCount;
        }
        else if (!copies)
        {
            const int count = poly.vertCount - 2;
            range.firstVert = 0;
            range.firstTri = uint32_t(detailTri);
            range.vertCount = 0;
            range.triCount = uint16_t(count);
            // Fans the polygon around corner 0 without detail vertices. Only the first and last
            // triangles have an edge from corner 0 on the outline, and they get the extra 1 and
            // 16: a quad yields 5 and 20, a single triangle 21.
            for (int j = 0; j < count; ++j)
            {
                dtDetailTri& tri = outTris[detailTri + j];
                tri.v[0] = 0;
                tri.v[1] = uint16_t(j + 1);
                tri.v[2] = uint16_t(j + 2);
                tri.unused = uint16_t(4 + (j == 0 ? 1 : 0) + (j == count - 1 ? 16 : 0));
            }
            detailTri += count;
        }
    }
    for (int g = 0; g < G; ++g)
    {
        // The copied connection still holds the old tile's numbering, so its link start, end point
        // indices and the polygon index in its record are set for the new layout.
        outPolys[N + g] = tile.polys[h.firstOffMeshPoly + g];
        outPolys[N + g].firstLink = 0;
        outPolys[N + g].verts[0] = uint16_t(D + 2 * g);
        outPolys[N + g].verts[1] = uint16_t(D + 2 * g + 1);
        outOffMesh[g] = tile.offMesh[g];
        outOffMesh[g].poly = uint16_t(N + g);
    }
    // The end points are the last 2 * G vertices of the tile. They are copied unrounded in world
    // coordinates, 24 bytes for each connection.
    if (G > 0)
        std::memcpy(&outVerts[3 * D], &tile.verts[3 * (h.vertCount - 2 * G)], 24 * size_t(G));
    *outSize = int32_t(size);
    return data;
}

// ---------------------------------------------------------------------------------------------

dtCarveResult carveTile(dtNavMesh& mesh, dtMeshTile* tile, int count, const float* matrices, const float* halfExtents,
                        const float* bounds)
{
    if (count <= 0 || !tile || !tile->header)
        return kCarveUnchanged;
    const dtTileHeader& h = *tile->header;
    const float c[3] = {(h.boundsMin[0] + h.boundsMax[0]) * 0.5f, (h.boundsMin[1] + h.boundsMax[1]) * 0.5f,
                        (h.boundsMin[2] + h.boundsMax[2]) * 0.5f};
    std::vector<std::vector<dtCarvePlane>> hulls;
    hulls.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        std::vector<dtCarvePlane> hull =
            buildCarveHull(matrices + 16 * i, halfExtents + 3 * i, bounds + 6 * i, c, h.agentRadius, h.agentHeight);
        if (!hull.empty())
            hulls.push_back(std::move(hull));
    }
    // The off-mesh polygons are the last ones and their end points the last vertices: a tile that
    // says otherwise is not carved.
    if (h.offMeshCount < 0 || int64_t(h.firstOffMeshPoly) + h.offMeshCount > h.polyCount || 2 * int64_t(h.offMeshCount) > h.vertCount)
        return kCarveRefused;
    dtCarveMesh carve;
    // With no usable hull cutByHulls returns false, so the tile is not rebuilt.
    if (!carve.initFromTile(*tile, c) || !carve.cutByHulls(hulls))
        return kCarveUnchanged;
    carve.removeInvalid();
    carve.buildAdjacency();
    // The handle addresses at most 2^polyBits polygons of a tile: a carved tile beyond that keeps
    // the baked one.
    const uint64_t polyCount = uint64_t(carve.polys.size()) + uint64_t(h.offMeshCount);
    // With 10 polygon bits the limit is 1024, off-mesh polygons included.
    if (mesh.polyBits() < 32 && polyCount > (1ull << mesh.polyBits()))
        return kCarveRefused;
    int32_t size = 0;
    uint8_t* blob = carve.buildTileData(*tile, c, &size);
    if (!blob)
        return kCarveRefused;
    // The handle is read while the tile is still in its slot, and both insertions below pass it
    // back. h refers into the tile, so it must not be read once the tile is erased.
    const dtPolyHandle handle = mesh.tileHandle(tile);
    // The old blob is taken back from the mesh, so that a failed insertion can return it.
    const int32_t oldFlags = tile->flags;
    tile->flags &= ~kTileOwnsData;
    uint8_t* old = nullptr;
    int32_t oldSize = 0;
    if (navFailed(mesh.eraseTile(handle, &old, &oldSize)))
    {
        tile->flags = oldFlags;
        navFree(blob);
        return kCarveRefused;
    }
    // On success the mesh owns the new blob. The old one is freed only if the mesh owned it
    // before; otherwise it still belongs to whoever supplied it.
    if (navSucceeded(mesh.insertTile(blob, size, kTileOwnsData, handle, nullptr)))
    {
        if (oldFlags & kTileOwnsData)
            navFree(old);
        return kCarveSwapped;
    }
    navFree(blob);
    // The old blob goes back with its former flags. If that fails too, an owned blob has no holder
    // left and is freed here.
    if (navFailed(mesh.insertTile(old, oldSize, oldFlags, handle, nullptr)) && (oldFlags & kTileOwnsData))
        navFree(old);
    return kCarveRefused;
}

// Puts entry n of a tile set back into the slot that its handle names, replacing the tile there.
// Entries with handle 0 or no data are refused. The mesh gets its own copy, because it frees what
// it owns while blob stays with the caller.
dtNavStatus restoreStoredTile(dtNavMesh& mesh, const uint8_t* blob, size_t size, int entry)
{
    size_t offset = 0;
    dtPolyHandle handle = 0;
    int32_t dataSize = 0;
    if (!carveSetEntry(blob, size, entry, offset, handle, dataSize) || handle == 0 || dataSize == 0)
        return kNavFailure | kNavInvalidParam;
    const uint32_t slot = mesh.slotIndexOf(handle);
    dtMeshTile* tile = mesh.slot(int(slot));
    if (!tile)
        return kNavFailure | kNavInvalidParam;
    uint8_t* copy = static_cast<uint8_t*>(navAlloc(size_t(dataSize)));
    // The copy is made before the present tile is erased, so running out of memory leaves that
    // tile in place.
    if (!copy)
        return kNavFailure | kNavOutOfMemory;
    std::memcpy(copy, blob + offset, size_t(dataSize));
    if (tile->header)
        mesh.eraseTile(mesh.tileHandle(tile), nullptr, nullptr);
    const dtNavStatus status = mesh.insertTile(copy, dataSize, kTileOwnsData, handle, nullptr);
    if (navFailed(status))
        navFree(copy);
    return status;
}

// Maps each slot of the mesh to its entry in the set, or -1. When several entries name one slot,
// the first wins.
std::vector<int> storedTileEntries(const dtNavMesh& mesh, const uint8_t* blob, size_t size)
{
    std::vector<int> entries(size_t(std::max(0, mesh.slotCount())), -1);
    if (!blob || size < 40)
        return entries;
    const int32_t count = int32_t(carveReadU32(blob + 8));
    size_t offset = 0;
    dtPolyHandle handle = 0;
    int32_t dataSize = 0;
    // The first carveSetEntry call checks magic and version, so a blob of another kind ends the
    // loop with all slots at -1. Each call walks from the start, so the time grows with the square
    // of the count.
    for (int i = 0; i < count && carveSetEntry(blob, size, i, offset, handle, dataSize); ++i)
    {
        if (handle == 0 || dataSize == 0)
            continue;
        const uint32_t slot = mesh.slotIndexOf(handle);
        if (slot < entries.size() && entries[slot] < 0)
            entries[slot] = i;
    }
    return entries;
}

const dtTileHeader* storedTileHeader(const uint8_t* blob, size_t size, int entry, dtTileHeader* out)
{
    size_t offset = 0;
    dtPolyHandle handle = 0;
    int32_t dataSize = 0;
    // The header is copied out because the data in the blob may be unaligned. On failure out is
    // left untouched and null is returned.
    if (!carveSetEntry(blob, size, entry, offset, handle, dataSize) || size_t(dataSize) < sizeof(dtTileHeader))
        return nullptr;
    std::memcpy(out, blob + offset, sizeof(dtTileHeader));
    return out;
}
} // namespace orvelnav
