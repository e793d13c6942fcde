#pragma once
// Geometry and intersection maths on boxes, planes, frusta, rays and convex polygons, shared by
// the render pipeline's culling, light culling and shadows and by the mesh, particle, physics and
// GUI code. They sit in the core so that every layer can use them.
//
// Conventions: boxes are axis-aligned, as AABB (centre and half extents) or MinMaxAABB (corners),
// see AABB.h; planes keep the inside at a non-negative signed distance (Plane.h); matrices are
// column-major and a point is transformed as M x (x, y, z, 1). Everything works on 32-bit floats
// and nothing allocates except ComputeFocusedHull's point list.
//
// Corner orders:
//   GetBoundsCorners and GetFrustumCorners: (-,-,-), (+,-,-), (+,+,-), (-,+,-), (-,-,+), (+,-,+),
//   (+,+,+), (-,+,+) in x, y, z; the first four are the near face in clip space.
//   GetAABBCorners: binary order, corner k has +x when bit 0 of k is set, +y for bit 1, +z for
//   bit 2.
//
// The centre/extent form (six floats: centre x, y, z, then half extents x, y, z) is the layout of
// the engine's stored bounds, so IntersectAABBAABB also accepts any type with m_Center and
// m_Extent members (CenterExtentAABB is the plain record the physics interface passes).

#include <cstdint>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Vector3f.h"

struct Matrix4x4f;
struct Quaternionf;
template <class T>
class dynamic_array;

// An axis-aligned box given by its centre and half extents, with no members of its own.
struct CenterExtentAABB
{
    Vector3f m_Center;
    Vector3f m_Extent;
};

// ---------------------------------------------------------------------------------------------
// Box tests

// True when the boxes overlap on all three axes: on every axis the distance of the centres is at
// most the sum of the extents, so boxes that touch on a face, edge or corner overlap. A NaN in
// either box makes the test false.
bool IntersectAABBAABB(const Vector3f& centerA, const Vector3f& extentA, const Vector3f& centerB,
                       const Vector3f& extentB);
// The same with a strict comparison: boxes that only touch do not overlap.
bool IntersectAABBAABBStrict(const Vector3f& centerA, const Vector3f& extentA, const Vector3f& centerB,
                             const Vector3f& extentB);

template <class BoxA, class BoxB>
inline bool IntersectAABBAABB(const BoxA& a, const BoxB& b)
{
    return IntersectAABBAABB(a.m_Center, a.m_Extent, b.m_Center, b.m_Extent);
}
template <class BoxA, class BoxB>
inline bool IntersectAABBAABBStrict(const BoxA& a, const BoxB& b)
{
    return IntersectAABBAABBStrict(a.m_Center, a.m_Extent, b.m_Center, b.m_Extent);
}

// True when the box comes closer to center than radius (box.SqrDistanceToPoint < radius²): a
// sphere that only touches the box does not intersect it.
bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius);

// False as soon as one of the count planes has the whole box outside it (the box's corner that
// lies furthest inside the plane, dot(n, c) + d + |nx|·ex + |ny|·ey + |nz|·ez, is below 0);
// true otherwise, also for count <= 0. Conservative: a box outside the region but not outside
// any single plane passes.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
// IntersectAABBPlaneBounds against the six planes of a frustum.
bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6]);
// The same test on the planes whose bit is set in mask (bit i for planes[i]); mask 0 tests
// nothing and gives true.
bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask);

// ---------------------------------------------------------------------------------------------
// Distances and intersections

// How deep point lies behind the planes: among the planes with a negative signed distance, the
// one closest to 0, negated (so a positive depth). 0 when no plane has the point behind it and
// for count <= 0.
float DeepestPlanePenetration(const Vector3f& point, const Plane* planes, int count);

// The ray origin + t·direction against plane: t = -(dot(n, origin) + d) / dot(n, direction).
// False, with t unwritten, when the ray runs parallel to the plane (|dot(n, direction)| < 1e-6);
// otherwise t is written and the result is whether it lies ahead of the origin (t > 0).
bool IntersectRayPlane(const Vector3f& origin, const Vector3f& direction, const Plane& plane, float& t);

// The point where the segment a -> b crosses plane. False, with point unwritten, when the segment
// runs parallel to the plane (|dot(n, b - a)| < 1e-6) or crosses it beyond either end.
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point);

// One slab of a ray-box test, for a plane whose signed distance along the ray is
// numerator - denominator·t: t = numerator / denominator enters the slab when denominator < 0
// (tmin rises to t; false when t > tmax) and leaves it when denominator > 0 (tmax falls to t;
// false when t < tmin). A ray parallel to the plane (|denominator| <= 1e-10) keeps its range
// exactly when it lies inside (numerator >= 0).
bool ClipRaySlab(float& tmin, float& tmax, float denominator, float numerator);

// Half the length of cross(b - a, c - a).
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);

// ---------------------------------------------------------------------------------------------
// Box construction and transformation

// The box that holds box transformed by the affine matrix: centre M × c, extent_i the sum over j
// of |M(i, j)|·e_j. Exact (the same as TransformAABBByCorners up to rounding); out may be box.
void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out);
// The min/max of the eight corners transformed affinely, as centre and extents; out may be box.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out);
// With R the rotation matrix of rotation: centre R × c + position, extents |R| × e (element-wise
// absolute values). out may be box.
void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                     AABB& out);
// The inverse of the above: -position applied first, then the conjugate rotation. out may be box.
void InverseTransformAABBByPositionRotation(const AABB& box, const Vector3f& position,
                                            const Quaternionf& rotation, AABB& out);
// out = the min/max union of a and b. An empty input is ignored; two empty inputs give an empty
// box. out may be a or b.
void UnionBounds(MinMaxAABB& out, const MinMaxAABB& a, const MinMaxAABB& b);

// The eight corners of box in binary order (see above).
void GetAABBCorners(const AABB& box, Vector3f corners[8]);
// The eight corners of box in frustum order (see above).
void GetBoundsCorners(const MinMaxAABB& box, Vector3f corners[8]);

// ---------------------------------------------------------------------------------------------
// Frusta, hulls and spheres

// The corners of the clip cube (x, y, z each -1 or 1) transformed by clipToWorld with the divide
// by w, in frustum order. A corner whose |w| <= 1e-7 (a projection that maps it to infinity)
// becomes (0, 0, 0).
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);

// The part of a frustum between the fractions t0 and t1 of its near-to-far edges: for each edge i
// (0 to 3), out[i] = lerp(corners[i], corners[i + 4], t0) and out[i + 4] = the same at t1. out may
// be corners.
void SliceFrustumCorners(const Vector3f corners[8], float t0, float t1, Vector3f out[8]);

// A spot light's cone as a pyramid: points[0] is the apex, the translation of lightMatrix; points
// 1 to 4 are the base corners apex + forward·distance ± right·distance/cotangent ±
// up·distance/cotangent, with forward, right and up the matrix's z, x and y axes (a matrix without
// scale), in the order (-right, -up), (+right, -up), (+right, +up), (-right, +up).
void GetSpotPyramidPoints(float distance, float cotangent, const Matrix4x4f& lightMatrix, Vector3f points[5]);

// Clips the polygon of vertexCount vertices by plane, keeping the part inside it (signed distance
// >= 0). Each edge j -> j + 1 (wrapping) in order: inside -> inside emits its end vertex; inside ->
// outside emits the crossing point; outside -> inside emits the crossing point, then the end
// vertex; outside -> outside emits nothing. Every crossing point is also appended to capPoints at
// capCount, which rises by one for each (capPoints may be null to collect nothing). Polygons of
// fewer than three vertices give no output. True when at least one vertex was emitted.
//
// outVertices needs room for vertexCount + 1 vertices when the polygon is convex (4·vertexCount/3
// + 1 in general), capPoints for one point per edge. Counts are 8-bit: a result that would exceed
// 255 vertices is reported and cut there.
bool ClipPolygonByPlane(uint8_t vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                        Vector3f* outVertices, int& capCount, Vector3f* capPoints);

// The screen rectangle of a volume given as polygons: every polygon (vertexCounts[i] vertices,
// stored one after the other in vertices) is clipped by plane, the surviving vertices are
// transformed by matrix (divided by w where |w| > 1e-7), their x and y clamped to -1..1, and box
// grows to hold them. box keeps what the caller put in; nothing surviving leaves it unchanged.
void ClipPolygonsAndProject(const Vector3f* vertices, const uint8_t* vertexCounts, int polygonCount,
                            const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& box);

// The points that bound what a shadow slice can cast onto receivers: the slice (eight corners in
// frustum order) cut by the receiver box, then every surviving vertex, and for each vertex the
// point where the ray from it toward the light (against lightDirection, the light's forward
// direction) leaves the receiver box. The slice polyhedron is clipped face by face by the box's
// planes y >= min.y, y <= max.y, x >= min.x, x <= max.x, z >= min.z, z <= max.z, closing each of
// the first five cuts with a face of its cut points (ordered around their centre). Each vertex is
// followed by its exit point. points is cleared first (its storage kept) and reserved for twice
// the vertex count; empty when the slice misses the box. Faces are held in fixed storage; should
// rounding ever grow one past it, the extra vertices are left out and a warning says so.
void ComputeFocusedHull(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& receiverBounds,
                        dynamic_array<Vector3f>& points);

// A sphere around a frustum slice (eight corners in frustum order), from its corners 0, 3, 5 and
// 7: the sphere on 5-7 as diameter when it holds 0 and 3, else the one on 0-3 when it holds 5 and
// 7, else the sphere through all four (SphereThroughFourPoints).
void SliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);

// The sphere through four points, solved exactly (Cramer's rule on 4x4 determinants in double
// precision). Points that lie in one plane (or nearly: no single sphere passes through them)
// give false, with the centre of their bounding box and the distance from it to the furthest
// point, a sphere that still holds all four.
bool SphereThroughFourPoints(const Vector3f points[4], Vector3f& center, float& radius);
