/*
 * Answers closest-point, height, containment, overlap and clipping questions for triangles and
 * polygons held in bare float arrays, and keeps no state between calls. Apart from the
 * closest-point routine, the tests work in the xz plane. Edge loops walk i with j one behind,
 * starting at n - 1, so edge j runs from vertex j to the next one and per-edge results are indexed
 * by j. Containment and clipping rely on one winding, such as (0,0), (0,1), (1,1), (1,0) in x and
 * z; the overlap and distance tests take either.
 */
#include "Runtime/Navigation/Core/NavGeometry.h"

inline namespace orvelnav
{

// The first region that matches returns, so the order matters: each later test counts on the
// earlier ones having failed.
void closestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    // Voronoi regions: vertices, edges, then the face.
    float ab[3], ac[3], ap[3];
    vsub(ab, b, a);
    vsub(ac, c, a);
    vsub(ap, p, a);
    const float d1 = vdot(ab, ap), d2 = vdot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        vcopy(closest, a);
        return;
    }
    float bp[3];
    vsub(bp, p, b);
    const float d3 = vdot(ab, bp), d4 = vdot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        vcopy(closest, b);
        return;
    }
    // vc, vb and va are proportional to the weights of c, b and a; a value at or below zero puts p
    // on or beyond the edge opposite that vertex.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        const float v = d1 / (d1 - d3);
        vmad(closest, a, ab, v);
        return;
    }
    float cp[3];
    vsub(cp, p, c);
    const float d5 = vdot(ab, cp), d6 = vdot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        vcopy(closest, c);
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        const float w = d2 / (d2 - d6);
        vmad(closest, a, ac, w);
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        float bc[3];
        vsub(bc, c, b);
        vmad(closest, b, bc, w);
        return;
    }
    // Dividing by the sum makes the three weights add up to 1, so that of a is implied.
    const float denom = 1.0f / (va + vb + vc);
    const float v = vb * denom, w = vc * denom;
    closest[0] = a[0] + ab[0] * v + ac[0] * w;
    closest[1] = a[1] + ab[1] * v + ac[1] * w;
    closest[2] = a[2] + ab[2] * v + ac[2] * w;
}

// Solves p = a + u * ac + v * ab in xz and applies the same u and v to the heights. h is written
// only on success.
bool heightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& h)
{
    const float acx = c[0] - a[0], acz = c[2] - a[2];
    const float abx = b[0] - a[0], abz = b[2] - a[2];
    const float apx = p[0] - a[0], apz = p[2] - a[2];
    const float acac = acx * acx + acz * acz, acab = acx * abx + acz * abz, acap = acx * apx + acz * apz;
    const float abab = abx * abx + abz * abz, abap = abx * apx + abz * apz;
    const float d = acac * abab - acab * acab;
    if (d == 0.0f)
        return false; // a triangle with no extent in xz holds no point
    const float u = (abab * acap - acab * abap) / d;
    const float v = (acac * abap - acab * acap) / d;
    // The slack keeps a point on an edge shared by two triangles from being refused by both
    // through rounding.
    const float eps = 1e-4f;
    if (u >= -eps && v >= -eps && (u + v) <= 1.0f + eps)
    {
        h = a[1] + (c[1] - a[1]) * u + (b[1] - a[1]) * v;
        return true;
    }
    return false;
}

// A point exactly on an edge counts as inside, since only a strictly negative side fails.
bool pointInConvexXZ(const float* p, const float* verts, int n)
{
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* a = &verts[j * 3];
        const float* b = &verts[i * 3];
        if ((p[0] - a[0]) * (b[2] - a[2]) < (p[2] - a[2]) * (b[0] - a[0]))
            return false;
    }
    return true;
}

// The distances are squared, as distToSegmentXZ returns them. Inside is decided by counting edge
// crossings towards +x.
bool edgeDistancesXZ(const float* p, const float* verts, int n, float* distances, float* params)
{
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        // The first condition also guarantees that the two z values differ, so the division is
        // never by zero.
        if (((vi[2] > p[2]) != (vj[2] > p[2])) && (p[0] < (vj[0] - vi[0]) * (p[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            inside = !inside;
        // Edge j runs from vertex j to vertex j + 1.
        distances[j] = distToSegmentXZ(p, vj, vi, params[j]);
    }
    return inside;
}

static void projectPolygon(const float* axis, const float* verts, int n, float& rmin, float& rmax)
{
    rmin = rmax = axis[0] * verts[0] + axis[1] * verts[2];
    for (int i = 1; i < n; ++i)
    {
        const float d = axis[0] * verts[i * 3] + axis[1] * verts[i * 3 + 2];
        if (d < rmin)
            rmin = d;
        if (d > rmax)
            rmax = d;
    }
}

static bool separatedOnEdgesOf(const float* a, int na, const float* b, int nb)
{
    const float eps = 1e-4f;
    for (int i = 0, j = na - 1; i < na; j = i++)
    {
        const float* va = &a[j * 3];
        const float* vb = &a[i * 3];
        const float axis[2] = {vb[2] - va[2], -(vb[0] - va[0])};
        float amin, amax, bmin, bmax;
        projectPolygon(axis, a, na, amin, amax);
        projectPolygon(axis, b, nb, bmin, bmax);
        // Touching is not overlap: for unit squares sharing the side x = 1, the axis (-1, 0) gives
        // a -1..0 and b -2..-1, and -1 < -1 + eps separates them.
        if (bmax < amin + eps || bmin > amax - eps)
            return true;
    }
    return false;
}

bool polygonsOverlapXZ(const float* a, int na, const float* b, int nb)
{
    return !separatedOnEdgesOf(a, na, b, nb) && !separatedOnEdgesOf(b, nb, a, na);
}

// Narrows the range 0..1 edge by edge. An edge index left at -1 means the segment starts or ends
// inside. Going from (0.5, 0.5) to (2.5, 0.5) in the unit square leaves tmin 0, tmax 0.25, entry
// -1 and exit 2.
bool clipSegmentByPolygon(const float* p0, const float* p1, const float* verts, int n, float& tmin, float& tmax,
                          int& entryEdge, int& exitEdge)
{
    tmin = 0.0f;
    tmax = 1.0f;
    entryEdge = exitEdge = -1;
    float dir[3];
    vsub(dir, p1, p0);
    for (int i = 0, j = n - 1; i < n; j = i++)
    {
        float e[3], w[3];
        vsub(e, &verts[i * 3], &verts[j * 3]);
        vsub(w, p0, &verts[j * 3]);
        const float num = e[2] * w[0] - e[0] * w[2];
        const float den = dir[2] * e[0] - dir[0] * e[2];
        // A segment parallel to this edge cannot cross it, so only the side it lies on matters.
        if (std::fabs(den) < 1e-8f)
        {
            if (num < 0.0f)
                return false;
            continue;
        }
        const float t = num / den;
        // A negative den means the segment is heading inwards across this edge, a positive one
        // outwards.
        if (den < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                entryEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else
        {
            if (t < tmax)
            {
                tmax = t;
                exitEdge = j;
                if (tmax < tmin)
                    return false;
            }
        }
    }
    return true;
}
} // namespace orvelnav
