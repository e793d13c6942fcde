/*
 * Turns source polygons and off-mesh connections into the binary tile that the navigation core
 * reads in place, and packs such tiles into a tile set. Ground polygons come first and off-mesh
 * ones after them, and the header's counts let a reader find the sections. Edges get neighbours or
 * border marks, and the same pass adds up how many links to reserve. The header is written last of
 * the preparations, as it needs the final vertex, link and tree counts.
 */
#include "Runtime/Navigation/NavTileBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Navigation/Core/NavMesh.h"

namespace
{
// Appends the raw bytes of the value without alignment padding, so it suits only plain types whose
// memory layout is the stored layout.
template <typename T>
void put(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

struct BoundsItem
{
    uint16_t qmin[3];
    uint16_t qmax[3];
    int index;
};

// Writes the tree in depth-first order, a parent before its children. The range must not be empty,
// or the recursion would not end.
void buildTree(std::vector<BoundsItem>& items, int begin, int end, std::vector<dtBoundsNode>& nodes)
{
    const int at = int(nodes.size());
    nodes.push_back({});
    if (end - begin == 1)
    {
        dtBoundsNode& node = nodes[at];
        std::memcpy(node.qmin, items[begin].qmin, sizeof(node.qmin));
        std::memcpy(node.qmax, items[begin].qmax, sizeof(node.qmax));
        node.index = items[begin].index;
        return;
    }
    uint16_t qmin[3] = {0xFFFF, 0xFFFF, 0xFFFF}, qmax[3] = {0, 0, 0};
    for (int i = begin; i < end; ++i)
        for (int k = 0; k < 3; ++k)
        {
            qmin[k] = std::min(qmin[k], items[i].qmin[k]);
            qmax[k] = std::max(qmax[k], items[i].qmax[k]);
        }
    // Splits along the widest axis; on a tie the lower axis stays.
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (qmax[k] - qmin[k] > qmax[axis] - qmin[axis])
            axis = k;
    std::sort(items.begin() + begin, items.begin() + end,
              [axis](const BoundsItem& a, const BoundsItem& b) { return a.qmin[axis] < b.qmin[axis]; });
    // Splitting by count rather than position leaves neither half empty, even when the boxes
    // coincide, and keeps the depth logarithmic.
    const int mid = begin + (end - begin) / 2;
    buildTree(items, begin, mid, nodes);
    buildTree(items, mid, end, nodes);
    // Looked up only now, since the pushes in the recursion may have moved the vector.
    dtBoundsNode& node = nodes[at];
    std::memcpy(node.qmin, qmin, sizeof(qmin));
    std::memcpy(node.qmax, qmax, sizeof(qmax));
    // The subtree's node count, negated, tells a reader how far to jump when the box is missed.
    // Three leaves make five nodes: the root holds -5, and the inner node at position 2 holds -3.
    node.index = -(int(nodes.size()) - at);
}
} // namespace

std::vector<uint8_t> buildTileBlob(const NavTileSource& source)
{
    const int groundCount = int(source.polys.size());
    const int offCount = int(source.offMesh.size());
    const int polyCount = groundCount + offCount;
    // A copy, because the end points of off-mesh connections are appended to it below.
    std::vector<float> verts = source.verts;
    const int groundVerts = int(verts.size() / 3);

    // Neighbours: a shared vertex pair inside the tile, else an edge on the cell's x or z limit.
    std::vector<dtMeshPoly> polys(static_cast<size_t>(polyCount));
    const float eps = 1e-4f;
    int linkCapacity = 0;
    for (int i = 0; i < groundCount; ++i)
    {
        const NavTilePoly& p = source.polys[i];
        dtMeshPoly& poly = polys[i];
        std::memset(&poly, 0, sizeof(poly));
        poly.firstLink = kNullLink;
        poly.vertCount = uint8_t(std::min<size_t>(p.verts.size(), kMaxPolyVerts));
        for (int j = 0; j < poly.vertCount; ++j)
            poly.verts[j] = p.verts[j];
        poly.areaAndKind = p.area & 0x3F;
        // Given flags win; zero means derive them from the area, so area 3 becomes 8.
        poly.flags = p.flags ? p.flags : (p.area < 32 ? 1u << p.area : 0u);
        const int n = poly.vertCount;
        for (int j = 0; j < n; ++j)
        {
            const uint16_t a = poly.verts[j], b = poly.verts[(j + 1) % n];
            uint16_t nei = size_t(j) < p.neighbours.size() ? p.neighbours[j] : 0;
            // The search runs only if the source lists no neighbours at all for this polygon. With
            // a common winding, two polygons run along a shared edge in opposite directions, so
            // edge 5 to 6 here matches 6 to 5 there.
            for (int k = 0; k < groundCount && !nei && p.neighbours.empty(); ++k)
            {
                if (k == i)
                    continue;
                const std::vector<uint16_t>& q = source.polys[k].verts;
                for (size_t m = 0; m < q.size(); ++m)
                    if (q[m] == b && q[(m + 1) % q.size()] == a)
                    {
                        // Stored as index + 1, which leaves 0 free to mean a wall.
                        nei = uint16_t(k + 1);
                        break;
                    }
            }
            // Edges the source lists as 0 come here too. Both vertices must lie on the same cell
            // limit; the low byte then gives the direction: 0 for +x, 2 for +z, 4 for -x, 6 for
            // -z.
            if (!nei)
            {
                const float* va = &verts[a * 3];
                const float* vb = &verts[b * 3];
                if (std::fabs(va[0] - source.boundsMax[0]) < eps && std::fabs(vb[0] - source.boundsMax[0]) < eps)
                    nei = kBorderEdge | 0;
                else if (std::fabs(va[2] - source.boundsMax[2]) < eps && std::fabs(vb[2] - source.boundsMax[2]) < eps)
                    nei = kBorderEdge | 2;
                else if (std::fabs(va[0] - source.boundsMin[0]) < eps && std::fabs(vb[0] - source.boundsMin[0]) < eps)
                    nei = kBorderEdge | 4;
                else if (std::fabs(va[2] - source.boundsMin[2]) < eps && std::fabs(vb[2] - source.boundsMin[2]) < eps)
                    nei = kBorderEdge | 6;
            }
            poly.neighbours[j] = nei;
            // A border edge may meet several polygons across it, so it reserves four links against
            // one for an inner edge. A quad with two inner edges, one border and one wall adds 1 +
            // 1 + 4 = 6.
            if (nei & kBorderEdge)
                linkCapacity += 4;
            else if (nei)
                linkCapacity += 1;
        }
    }
    std::vector<dtOffMeshRecord> records(static_cast<size_t>(offCount));
    for (int i = 0; i < offCount; ++i)
    {
        const NavOffMeshSource& c = source.offMesh[i];
        dtMeshPoly& poly = polys[groundCount + i];
        std::memset(&poly, 0, sizeof(poly));
        poly.firstLink = kNullLink;
        // Taken before the two inserts, so it is the index of the start point, with the end point
        // right after it.
        const uint16_t v0 = uint16_t(verts.size() / 3);
        verts.insert(verts.end(), c.start, c.start + 3);
        verts.insert(verts.end(), c.end, c.end + 3);
        poly.verts[0] = v0;
        poly.verts[1] = uint16_t(v0 + 1);
        poly.vertCount = 2;
        // The kind sits above the six area bits: area 5 gives 0x45.
        poly.areaAndKind = uint8_t((c.area & 0x3F) | (kPolyKindOffMesh << 6));
        poly.flags = c.area < 32 ? 1u << c.area : 0u;
        dtOffMeshRecord& r = records[i];
        std::memset(&r, 0, sizeof(r));
        std::memcpy(r.start, c.start, sizeof(r.start));
        std::memcpy(r.end, c.end, sizeof(r.end));
        r.radius = c.radius;
        r.costOverride = -1.0f;
        r.poly = uint16_t(groundCount + i);
        r.flags = c.bidirectional ? 1 : 0;
        const int direction = directionOfPoint(c.end, source.boundsMin, source.boundsMax);
        // 255 when the end lies inside this tile's bounds, otherwise the direction of the tile to
        // look in.
        r.side = uint8_t(direction);
        r.userValue = c.userValue;
        // Two links of its own, one back from each ground end, one from a neighbour tile.
        linkCapacity += 4;
    }
    (void)groundVerts;

    // Detail records: the given triangles, else the polygon's fan.
    std::vector<dtDetailRange> details(static_cast<size_t>(groundCount));
    std::vector<float> detailVerts;
    std::vector<dtDetailTri> detailTris;
    for (int i = 0; i < groundCount; ++i)
    {
        const NavTilePoly& p = source.polys[i];
        dtDetailRange& d = details[i];
        // Both starts are taken before this polygon's data is appended; the triangle count further
        // down is measured from firstTri.
        d.firstVert = uint32_t(detailVerts.size() / 3);
        d.firstTri = uint32_t(detailTris.size());
        d.vertCount = uint16_t(p.detailVerts.size() / 3);
        detailVerts.insert(detailVerts.end(), p.detailVerts.begin(), p.detailVerts.end());
        if (!p.detailTris.empty())
        {
            for (size_t t = 0; t + 2 < p.detailTris.size(); t += 3)
                detailTris.push_back({{p.detailTris[t], p.detailTris[t + 1], p.detailTris[t + 2]}, 0});
        }
        else
        {
            // Five vertices give the triangles 0 1 2, 0 2 3 and 0 3 4. This is correct for convex
            // polygons.
            for (int k = 1; k + 1 < polys[i].vertCount; ++k)
                detailTris.push_back({{0, uint16_t(k), uint16_t(k + 1)}, 0});
        }
        d.triCount = uint16_t(detailTris.size() - d.firstTri);
    }

    dtTileHeader header;
    std::memset(&header, 0, sizeof(header));
    header.magic = kTileMagic;
    header.version = kTileVersion;
    header.x = source.x;
    header.y = source.y;
    header.layer = source.layer;
    header.userValue = source.userValue;
    header.polyCount = polyCount;
    header.vertCount = int32_t(verts.size() / 3);
    header.linkCapacity = linkCapacity;
    header.detailCount = groundCount;
    header.detailVertCount = int32_t(detailVerts.size() / 3);
    header.detailTriCount = int32_t(detailTris.size());
    header.offMeshCount = offCount;
    header.firstOffMeshPoly = groundCount;
    header.flags = source.flags;
    header.agentHeight = source.agentHeight;
    header.agentRadius = source.agentRadius;
    header.agentClimb = source.agentClimb;
    // Bounds: the cell in x and z, the polygons' heights in y.
    float ymin = source.boundsMin[1], ymax = source.boundsMax[1];
    // Reads the source vertices, not the extended copy, so off-mesh end points don't stretch the
    // height range.
    for (size_t i = 0; i < source.verts.size(); i += 3)
    {
        ymin = std::min(ymin, source.verts[i + 1]);
        ymax = std::max(ymax, source.verts[i + 1]);
    }
    for (size_t i = 0; i < detailVerts.size(); i += 3)
    {
        ymin = std::min(ymin, detailVerts[i + 1]);
        ymax = std::max(ymax, detailVerts[i + 1]);
    }
    header.boundsMin[0] = source.boundsMin[0];
    header.boundsMin[1] = ymin;
    header.boundsMin[2] = source.boundsMin[2];
    header.boundsMax[0] = source.boundsMax[0];
    header.boundsMax[1] = ymax;
    header.boundsMax[2] = source.boundsMax[2];
    float extent = 0.0f;
    for (int k = 0; k < 3; ++k)
        extent = std::max(extent, header.boundsMax[k] - header.boundsMin[k]);
    // The lower limit avoids a division by zero. A cell of 0.25 gives a factor of 4, but over an
    // extent of 20000 that would reach 80000, so the factor drops to 3.25 and the values fit 16
    // bits.
    float factor = 1.0f / std::max(source.quantCell, 1e-6f);
    if (extent * factor > 65000.0f)
        factor = 65000.0f / extent;
    header.quantFactor = factor;

    std::vector<dtBoundsNode> nodes;
    if (source.boundsTree && groundCount > 0)
    {
        std::vector<BoundsItem> items;
        // Only ground polygons enter the tree; off-mesh ones have no leaf.
        for (int i = 0; i < groundCount; ++i)
        {
            float lo[3] = {kNavFloatMax, kNavFloatMax, kNavFloatMax}, hi[3] = {-kNavFloatMax, -kNavFloatMax, -kNavFloatMax};
            auto grow = [&](const float* v) {
                for (int k = 0; k < 3; ++k)
                {
                    lo[k] = std::min(lo[k], v[k]);
                    hi[k] = std::max(hi[k], v[k]);
                }
            };
            for (int j = 0; j < polys[i].vertCount; ++j)
                grow(&verts[polys[i].verts[j] * 3]);
            for (size_t v = 0; v + 2 < source.polys[i].detailVerts.size(); v += 3)
                grow(&source.polys[i].detailVerts[v]);
            BoundsItem item;
            for (int k = 0; k < 3; ++k)
            {
                const float a = std::min(std::max((lo[k] - header.boundsMin[k]) * factor, 0.0f), 65535.0f);
                const float b = std::min(std::max((hi[k] - header.boundsMin[k]) * factor, 0.0f), 65535.0f);
                // Minimums round down and maximums up, so rounding can't shrink a box: with a
                // factor of 4, 1.3 to 2.1 becomes 5 to 9.
                item.qmin[k] = uint16_t(std::floor(a));
                item.qmax[k] = uint16_t(std::ceil(b));
            }
            item.index = i;
            items.push_back(item);
        }
        buildTree(items, 0, int(items.size()), nodes);
    }
    // Stays 0 when no tree was asked for or there is no ground.
    header.boundsNodeCount = int32_t(nodes.size());

    std::vector<uint8_t> out;
    // The order of the sections from here on is part of the format and has to agree with the
    // reader. Nothing but the header's counts marks where one ends.
    put(out, header);
    for (float v : verts)
        put(out, v);
    for (const dtMeshPoly& p : polys)
        put(out, p);
    // Zeroed entries only reserve room for links within the blob; the polygons' firstLink is still
    // kNullLink.
    dtPolyLink emptyLink;
    std::memset(&emptyLink, 0, sizeof(emptyLink));
    for (int i = 0; i < linkCapacity; ++i)
        put(out, emptyLink);
    for (const dtDetailRange& d : details)
        put(out, d);
    for (float v : detailVerts)
        put(out, v);
    for (const dtDetailTri& t : detailTris)
        put(out, t);
    for (const dtBoundsNode& n : nodes)
        put(out, n);
    for (const dtOffMeshRecord& r : records)
        put(out, r);
    return out;
}

// Writes magic, version, tile count and set-up, so the first tile entry begins at byte 4 + 4 + 4 +
// 28 = 40. An entry is its handle, its size in bytes and the blob, with no padding before the
// next.
std::vector<uint8_t> buildTileSetBlob(const dtNavMeshSetup& setup, const std::vector<NavTileSetEntry>& tiles)
{
    std::vector<uint8_t> out;
    put(out, kTileSetMagic);
    put(out, kTileSetVersion);
    put(out, int32_t(tiles.size()));
    put(out, setup);
    for (const NavTileSetEntry& tile : tiles)
    {
        put(out, tile.handle);
        put(out, int32_t(tile.data.size()));
        out.insert(out.end(), tile.data.begin(), tile.data.end());
    }
    return out;
}
