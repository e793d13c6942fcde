/*
 * Fills 2D contours with triangles through GLU and can merge those into larger convex polygons.
 * AddContour collects the outlines; Tessellate feeds them to GLU, whose callbacks gather vertex
 * indices and new crossing points in a TessellationRun. The result is then renumbered into
 * m_Vertices and m_Elements, so unused vertices drop out. For sizes above 3 the triangles are
 * turned counter-clockwise, merged greedily across shared edges and padded to a fixed size. The
 * contours stay in place between calls, while the outputs are rebuilt by each one.
 */
#include "Platform/Tessellation/PolygonTessellator.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace
{
// One run of the GLU tessellator: every vertex it may name (contour vertices and the ones its
// combine step makes) is an index into positions, passed to GLU as the vertex's data pointer.
struct TessellationRun
{
    std::vector<double> positions; // x, y per vertex index
    // Indices into positions, three in a row per triangle.
    std::vector<int> elements;
    int corner = 0; // corners of the current triangle seen
    // GLU reports errors only through OnError, so this is read once the polygon has ended.
    bool failed = false;
};

// The index travels inside the pointer itself, which is never dereferenced. Adding 1 keeps index 0
// from becoming a null pointer; DataToIndex takes it off again.
void* IndexToData(size_t index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index + 1)); }
size_t DataToIndex(void* data) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(data)) - 1; }

void GLAPIENTRY OnBegin(GLenum, void* run) { static_cast<TessellationRun*>(run)->corner = 0; }
// Set so that GLU gives separate triangles only, never fans or strips.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}
void GLAPIENTRY OnVertex(void* vertex, void* run)
{
    static_cast<TessellationRun*>(run)->elements.push_back(static_cast<int>(DataToIndex(vertex)));
}
// GLU calls this where edges cross or vertices coincide and needs a vertex for the spot. The new
// one goes behind the contour vertices: with two squares added (indices 0 to 7), the first made
// here is 8. The source vertices and weights are ignored because a vertex carries nothing but its
// position.
void GLAPIENTRY OnCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data)
{
    TessellationRun& run = *static_cast<TessellationRun*>(data);
    const size_t index = run.positions.size() / 2;
    run.positions.push_back(coords[0]);
    run.positions.push_back(coords[1]);
    *out = IndexToData(index);
}
void GLAPIENTRY OnError(GLenum, void* run) { static_cast<TessellationRun*>(run)->failed = true; }

struct TessDeleter
{
    void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};
} // namespace

void PolygonTessellator::AddContour(const float* vertices, size_t strideBytes, int count)
{
    // Also keeps out a negative count and a stride that would make neighbouring vertices overlap.
    if (vertices == nullptr || count < 3 || strideBytes < 2 * sizeof(float))
        return;
    std::vector<double> contour;
    contour.reserve(static_cast<size_t>(count) * 3);
    const uint8_t* at = reinterpret_cast<const uint8_t*>(vertices);
    for (int i = 0; i < count; ++i, at += strideBytes)
    {
        float xy[2];
        // Copied bytewise because a stride need not keep the floats aligned.
        std::memcpy(xy, at, sizeof(xy));
        contour.insert(contour.end(), {static_cast<double>(xy[0]), static_cast<double>(xy[1]), 0.0});
    }
    m_Contours.push_back(std::move(contour));
}

bool PolygonTessellator::Tessellate() { return Tessellate(kWindingNonZero, 3); }

namespace
{
// Twice the signed area of triangle o, a, b, worked out in double: positive when it runs
// counter-clockwise, 0 when the points lie on a line. (0,0), (1,0), (0,1) gives 1.
double TessCross(const std::vector<float>& v, int o, int a, int b)
{
    const double ox = v[static_cast<size_t>(o) * 2], oy = v[static_cast<size_t>(o) * 2 + 1];
    return (v[static_cast<size_t>(a) * 2] - ox) * (v[static_cast<size_t>(b) * 2 + 1] - oy) -
           (v[static_cast<size_t>(a) * 2 + 1] - oy) * (v[static_cast<size_t>(b) * 2] - ox);
}

// Tests the turn at each corner of a counter-clockwise polygon. A turn of exactly 0 passes, so
// vertices along a straight side do not block a merge.
bool TessIsConvex(const std::vector<float>& vertices, const std::vector<int>& polygon)
{
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i)
        if (TessCross(vertices, polygon[i], polygon[(i + 1) % n], polygon[(i + 2) % n]) < 0.0)
            return false;
    return true;
}

// Joins p and q across their shared edge p[i] -> p[i + 1] (which q runs the other way): p from
// its i + 1 round to i, then q's vertices strictly between the two ends.
std::vector<int> TessJoin(const std::vector<int>& p, size_t i, const std::vector<int>& q, size_t j)
{
    // q[j] == p[i + 1] and q[j + 1] == p[i].
    std::vector<int> joined;
    // The two ends of the shared edge are in both polygons but are kept once. With p = {0, 1, 2},
    // q = {0, 2, 3}, i = 2 and j = 0 the result is {0, 1, 2, 3}.
    joined.reserve(p.size() + q.size() - 2);
    for (size_t k = 0; k < p.size(); ++k)
        joined.push_back(p[(i + 1 + k) % p.size()]);
    for (size_t k = 2; k < q.size(); ++k)
        joined.push_back(q[(j + k) % q.size()]);
    return joined;
}

// Greedy merge of counter-clockwise polygons that share an edge while the union stays convex.
void TessMergeConvex(const std::vector<float>& vertices, std::vector<std::vector<int>>& polygons, size_t maxSize)
{
    // Each pass joins one pair at most and then starts over, because the erase shifts the polygons
    // behind b. Every join leaves one polygon fewer, so the loop ends.
    bool merged = true;
    while (merged)
    {
        merged = false;
        for (size_t a = 0; a < polygons.size() && !merged; ++a)
        {
            for (size_t b = a + 1; b < polygons.size() && !merged; ++b)
            {
                const std::vector<int>& p = polygons[a];
                const std::vector<int>& q = polygons[b];
                // Two triangles make 3 + 3 - 2 = 4 vertices, so a limit of 4 lets them join but
                // stops a third.
                if (p.size() + q.size() - 2 > maxSize)
                    continue;
                for (size_t i = 0; i < p.size() && !merged; ++i)
                {
                    const int from = p[i], to = p[(i + 1) % p.size()];
                    for (size_t j = 0; j < q.size(); ++j)
                    {
                        // Edges match by vertex index and in opposite directions, which relies on
                        // all polygons winding the same way.
                        if (q[j] != to || q[(j + 1) % q.size()] != from)
                            continue;
                        std::vector<int> joined = TessJoin(p, i, q, j);
                        if (TessIsConvex(vertices, joined))
                        {
                            polygons[a] = std::move(joined);
                            // b is greater than a, so the joined polygon keeps its place; q must
                            // not be used after this.
                            polygons.erase(polygons.begin() + static_cast<std::ptrdiff_t>(b));
                            merged = true;
                        }
                        break;
                    }
                }
            }
        }
    }
}
} // namespace

bool PolygonTessellator::Tessellate(WindingRule rule, int maxPolygonSize)
{
    // Reset before any return, so that a failed call leaves no elements and GetElementCount
    // divides by a size that fits.
    m_PolygonSize = 3;
    m_Elements.clear();
    m_Vertices.clear();
    std::unique_ptr<GLUtesselator, TessDeleter> tess(gluNewTess());
    if (tess == nullptr)
        return false;
    TessellationRun run;
    // Contour vertices take the first indices, in the order added; the feeding loop below counts
    // the same way.
    for (const std::vector<double>& contour : m_Contours)
        for (size_t i = 0; i < contour.size(); i += 3)
        {
            run.positions.push_back(contour[i]);
            run.positions.push_back(contour[i + 1]);
        }
    gluTessProperty(tess.get(), GLU_TESS_WINDING_RULE, rule == kWindingOdd ? GLU_TESS_WINDING_ODD : GLU_TESS_WINDING_NONZERO);
    // With a fixed normal GLU need not derive one from the contours, whose winding would then
    // decide which way is up.
    gluTessNormal(tess.get(), 0.0, 0.0, 1.0);
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(tess.get(), GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));

    // GLU reads the coordinates through the pointers given until the polygon ends.
    std::vector<std::vector<double>> coordinates = m_Contours;
    // &run comes back as the last argument of each _DATA callback.
    gluTessBeginPolygon(tess.get(), &run);
    size_t index = 0;
    for (std::vector<double>& contour : coordinates)
    {
        gluTessBeginContour(tess.get());
        // index runs on across contours rather than restarting, to match run.positions.
        for (size_t i = 0; i < contour.size(); i += 3)
            gluTessVertex(tess.get(), &contour[i], IndexToData(index++));
        gluTessEndContour(tess.get());
    }
    gluTessEndPolygon(tess.get());
    if (run.failed || run.elements.size() % 3 != 0)
        return false;

    // Only the vertices that triangles use, renumbered in order of first use.
    std::vector<int> remap(run.positions.size() / 2, -1);
    m_Elements.reserve(run.elements.size());
    for (int element : run.elements)
    {
        // Elements 5, 2, 7, 5 become 0, 1, 2, 0: a vertex is copied out, as floats, when first
        // met.
        int& to = remap[static_cast<size_t>(element)];
        if (to < 0)
        {
            to = static_cast<int>(m_Vertices.size() / 2);
            m_Vertices.push_back(static_cast<float>(run.positions[static_cast<size_t>(element) * 2]));
            m_Vertices.push_back(static_cast<float>(run.positions[static_cast<size_t>(element) * 2 + 1]));
        }
        m_Elements.push_back(to);
    }
    if (maxPolygonSize <= 3)
        return true;

    // The convex form: every triangle counter-clockwise, then merged, then padded to the size.
    std::vector<std::vector<int>> polygons;
    polygons.reserve(m_Elements.size() / 3);
    for (size_t i = 0; i < m_Elements.size(); i += 3)
    {
        std::vector<int> triangle{m_Elements[i], m_Elements[i + 1], m_Elements[i + 2]};
        // Swapping two corners reverses the winding, which TessJoin and TessIsConvex depend on.
        if (TessCross(m_Vertices, triangle[0], triangle[1], triangle[2]) < 0.0)
            std::swap(triangle[1], triangle[2]);
        polygons.push_back(std::move(triangle));
    }
    TessMergeConvex(m_Vertices, polygons, static_cast<size_t>(maxPolygonSize));
    m_PolygonSize = maxPolygonSize;
    // Filling with kUndefined first leaves the padding in place: at size 6 a quad in slot 1 takes
    // entries 6 to 9, and 10 and 11 stay -1.
    m_Elements.assign(polygons.size() * static_cast<size_t>(maxPolygonSize), kUndefined);
    for (size_t p = 0; p < polygons.size(); ++p)
        std::copy(polygons[p].begin(), polygons[p].end(), m_Elements.begin() + static_cast<std::ptrdiff_t>(p * static_cast<size_t>(maxPolygonSize)));
    return true;
}
