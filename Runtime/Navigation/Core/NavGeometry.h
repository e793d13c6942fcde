#pragma once
// Small 2D (xz) and 3D geometry routines shared by the navigation mesh and its queries. Points are
// float[3]; polygons are flat arrays of n points.

#include <cmath>

inline namespace orvelnav
{

inline void vcopy(float* d, const float* a) { d[0] = a[0]; d[1] = a[1]; d[2] = a[2]; }
inline void vset(float* d, float x, float y, float z) { d[0] = x; d[1] = y; d[2] = z; }
inline void vsub(float* d, const float* a, const float* b) { d[0] = a[0] - b[0]; d[1] = a[1] - b[1]; d[2] = a[2] - b[2]; }
inline void vadd(float* d, const float* a, const float* b) { d[0] = a[0] + b[0]; d[1] = a[1] + b[1]; d[2] = a[2] + b[2]; }
inline void vmad(float* d, const float* a, const float* b, float s) { d[0] = a[0] + b[0] * s; d[1] = a[1] + b[1] * s; d[2] = a[2] + b[2] * s; }
inline void vlerp(float* d, const float* a, const float* b, float t)
{
    d[0] = a[0] + (b[0] - a[0]) * t;
    d[1] = a[1] + (b[1] - a[1]) * t;
    d[2] = a[2] + (b[2] - a[2]) * t;
}
inline float vdot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float vdistSqr(const float* a, const float* b)
{
    const float x = b[0] - a[0], y = b[1] - a[1], z = b[2] - a[2];
    return x * x + y * y + z * z;
}
inline float vdist(const float* a, const float* b) { return std::sqrt(vdistSqr(a, b)); }
inline float vdistSqrXZ(const float* a, const float* b)
{
    const float x = b[0] - a[0], z = b[2] - a[2];
    return x * x + z * z;
}
inline bool vequal(const float* a, const float* b) { return vdistSqr(a, b) < 3.7252903e-9f; } // 2^-28
// Signed area in xz used by the funnel: (c.x - a.x)(b.z - a.z) - (b.x - a.x)(c.z - a.z).
inline float triArea2D(const float* a, const float* b, const float* c)
{
    return (c[0] - a[0]) * (b[2] - a[2]) - (b[0] - a[0]) * (c[2] - a[2]);
}

void closestPointOnTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);
bool heightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& h);
// Inline: the path search's estimate calls it for every edge of every polygon it reaches.
inline float distToSegmentXZ(const float* p, const float* a, const float* b, float& t)
{
    const float px = b[0] - a[0], pz = b[2] - a[2];
    const float dx = p[0] - a[0], dz = p[2] - a[2];
    const float d = px * px + pz * pz;
    t = px * dx + pz * dz;
    if (d > 0.0f)
        t /= d;
    else
        t = 0.0f;
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const float ex = a[0] + t * px - p[0], ez = a[2] + t * pz - p[2];
    return ex * ex + ez * ez;
}
bool pointInConvexXZ(const float* p, const float* verts, int n);
bool edgeDistancesXZ(const float* p, const float* verts, int n, float* distances, float* params);
bool polygonsOverlapXZ(const float* a, int na, const float* b, int nb);
bool clipSegmentByPolygon(const float* p0, const float* p1, const float* verts, int n, float& tmin, float& tmax,
                          int& entryEdge, int& exitEdge);
} // namespace orvelnav
