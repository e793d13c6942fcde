#pragma once
// PolygonTessellator: triangulates a set of closed 2D contours, taken together under the
// non-zero winding rule (a point is inside where the contours wind round it a non-zero number of
// times, so holes wound the other way stay empty) or, on request, the odd rule (inside where the
// contours wind round it an odd number of times, so any contour inside another is a hole
// whichever way it winds). On request the triangles are then merged into convex polygons of at
// most a given number of vertices: neighbours across a shared edge are joined while the union
// stays convex and small enough; a polygon shorter than the size ends with kUndefined. The calls follow the usual order of a
// tessellator: add one contour at a time, tessellate once, then read the elements (three vertex
// indices per triangle) and the vertex array (x, y pairs, the contour vertices used plus any made
// where edges cross).
//
// The triangles come from GLU's tessellator, in its own order; each winds the way of the contour
// region it fills (counter-clockwise for counter-clockwise outer contours). Nothing is shared
// between objects; one object is used from one thread.

#include <cstddef>
#include <vector>

class PolygonTessellator
{
public:
    PolygonTessellator() = default;
    PolygonTessellator(const PolygonTessellator&) = delete;
    PolygonTessellator& operator=(const PolygonTessellator&) = delete;

    // count vertices of size 2 floats, strideBytes apart (at least 2 floats). A contour of fewer
    // than 3 vertices is ignored.
    void AddContour(const float* vertices, size_t strideBytes, int count);
    // Tessellates every contour added into triangles (the only output kind: polygons of 3 vertices
    // of 2 coordinates, non-zero winding). False when the tessellator reports an error; the
    // outputs are then empty. Contours are kept, so a second call gives the same result.
    bool Tessellate();

    enum WindingRule
    {
        kWindingNonZero,
        kWindingOdd,
    };
    static constexpr int kUndefined = -1;
    // Tessellates under the rule into convex polygons of at most maxPolygonSize (3 or more)
    // vertices, each counter-clockwise, GetPolygonSize() indices an element (kUndefined after the
    // last vertex of a shorter one). False, outputs empty, when the tessellator reports an error.
    bool Tessellate(WindingRule rule, int maxPolygonSize);
    // Indices per element: 3 after Tessellate(), the maximum size after the convex form.
    int GetPolygonSize() const { return m_PolygonSize; }

    int GetElementCount() const { return static_cast<int>(m_Elements.size() / static_cast<size_t>(m_PolygonSize)); }
    const int* GetElements() const { return m_Elements.data(); }
    int GetVertexCount() const { return static_cast<int>(m_Vertices.size() / 2); }
    const float* GetVertices() const { return m_Vertices.data(); }

private:
    std::vector<std::vector<double>> m_Contours; // x, y, z triples, as GLU takes them
    std::vector<int> m_Elements;
    std::vector<float> m_Vertices;
    int m_PolygonSize = 3;
};
