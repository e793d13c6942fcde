#include "Runtime/Core/Intersection.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/dynamic_array.h"

// ---------------------------------------------------------------------------------------------
// Box tests

bool IntersectAABBAABB(const Vector3f& centerA, const Vector3f& extentA, const Vector3f& centerB,
                       const Vector3f& extentB)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Written as "not within" so that a NaN on an axis counts as no overlap.
        if (!(std::fabs(centerA[axis] - centerB[axis]) <= extentA[axis] + extentB[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBAABBStrict(const Vector3f& centerA, const Vector3f& extentA, const Vector3f& centerB,
                             const Vector3f& extentB)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!(std::fabs(centerA[axis] - centerB[axis]) < extentA[axis] + extentB[axis]))
            return false;
    }
    return true;
}

bool IntersectAABBSphere(const AABB& box, const Vector3f& center, float radius)
{
    return box.SqrDistanceToPoint(center) < radius * radius;
}

namespace
{
// The signed distance of the box corner that lies furthest along the plane's normal.
inline float FurthestCornerDistance(const AABB& box, const Plane& plane)
{
    const Vector3f& n = plane.normal;
    return Dot(n, box.m_Center) + plane.distance + std::fabs(n.x) * box.m_Extent.x +
           std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
}
} // namespace

bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (FurthestCornerDistance(box, planes[i]) < 0.0f)
            return false;
    }
    return true;
}

bool IntersectAABBFrustumFull(const AABB& box, const Plane planes[6])
{
    return IntersectAABBPlaneBounds(box, planes, 6);
}

bool IntersectAABBPlaneMask(const AABB& box, const Plane* planes, uint32_t mask)
{
    // Bits from 1 upward while the bit does not exceed the mask; the index bound stops the walk
    // at bit 31, where doubling the bit would wrap to 0.
    uint32_t bit = 1;
    for (int i = 0; i < 32 && bit <= mask; ++i, bit <<= 1)
    {
        if ((mask & bit) != 0 && FurthestCornerDistance(box, planes[i]) < 0.0f)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Distances and intersections

float DeepestPlanePenetration(const Vector3f& point, const Plane* planes, int count)
{
    // The negative distance closest to 0; stays -inf when no plane has the point behind it.
    float closest = -__builtin_huge_valf();
    for (int i = 0; i < count; ++i)
    {
        const float distance = planes[i].GetDistanceToPoint(point);
        if (distance < 0.0f && distance > closest)
            closest = distance;
    }
    return closest == -__builtin_huge_valf() ? 0.0f : -closest;
}

bool IntersectRayPlane(const Vector3f& origin, const Vector3f& direction, const Plane& plane, float& t)
{
    const float along = Dot(plane.normal, direction);
    if (!(std::fabs(along) >= 1e-6f))
        return false;
    t = -plane.GetDistanceToPoint(origin) / along;
    return t > 0.0f;
}

bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& point)
{
    const Vector3f ab = b - a;
    const float along = Dot(plane.normal, ab);
    if (!(std::fabs(along) >= 1e-6f))
        return false;
    const float t = -plane.GetDistanceToPoint(a) / along;
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    point = a + ab * t;
    return true;
}

bool ClipRaySlab(float& tmin, float& tmax, float denominator, float numerator)
{
    if (denominator < -1e-10f)
    {
        const float t = numerator / denominator;
        if (t > tmax)
            return false;
        tmin = std::max(tmin, t);
        return true;
    }
    if (denominator > 1e-10f)
    {
        const float t = numerator / denominator;
        if (t < tmin)
            return false;
        tmax = std::min(tmax, t);
        return true;
    }
    return numerator >= 0.0f;
}

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * Magnitude(Cross(b - a, c - a));
}

// ---------------------------------------------------------------------------------------------
// Box construction and transformation

void TransformAABB(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    const Vector3f center = matrix.MultiplyPoint3(box.m_Center);
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
    {
        extent[i] = std::fabs(matrix.Get(i, 0)) * box.m_Extent.x + std::fabs(matrix.Get(i, 1)) * box.m_Extent.y +
                    std::fabs(matrix.Get(i, 2)) * box.m_Extent.z;
    }
    out.m_Center = center;
    out.m_Extent = extent;
}

void TransformAABBByCorners(const AABB& box, const Matrix4x4f& matrix, AABB& out)
{
    Vector3f corners[8];
    GetAABBCorners(box, corners);
    MinMaxAABB bounds;
    for (const Vector3f& corner : corners)
        bounds.Encapsulate(matrix.MultiplyPoint3(corner));
    out = bounds.ToAABB();
}

namespace
{
void TransformAABBByRotationMatrix(const AABB& box, const Matrix3x3f& rotation, AABB& out)
{
    const Vector3f center = rotation.MultiplyVector3(box.m_Center);
    Vector3f extent;
    for (int i = 0; i < 3; ++i)
    {
        extent[i] = std::fabs(rotation.Get(i, 0)) * box.m_Extent.x + std::fabs(rotation.Get(i, 1)) * box.m_Extent.y +
                    std::fabs(rotation.Get(i, 2)) * box.m_Extent.z;
    }
    out.m_Center = center;
    out.m_Extent = extent;
}
} // namespace

void TransformAABBByPositionRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation,
                                     AABB& out)
{
    TransformAABBByRotationMatrix(box, QuaternionToMatrix3x3(rotation), out);
    out.m_Center += position;
}

void InverseTransformAABBByPositionRotation(const AABB& box, const Vector3f& position,
                                            const Quaternionf& rotation, AABB& out)
{
    const AABB moved(box.m_Center - position, box.m_Extent);
    TransformAABBByRotationMatrix(moved, QuaternionToMatrix3x3(Conjugate(rotation)), out);
}

void UnionBounds(MinMaxAABB& out, const MinMaxAABB& a, const MinMaxAABB& b)
{
    if (a.IsEmpty())
    {
        out = b;
        return;
    }
    if (b.IsEmpty())
    {
        out = a;
        return;
    }
    MinMaxAABB result;
    for (int axis = 0; axis < 3; ++axis)
    {
        result.m_Min[axis] = std::min(a.m_Min[axis], b.m_Min[axis]);
        result.m_Max[axis] = std::max(a.m_Max[axis], b.m_Max[axis]);
    }
    out = result;
}

void GetAABBCorners(const AABB& box, Vector3f corners[8])
{
    const Vector3f lo = box.GetMin();
    const Vector3f hi = box.GetMax();
    for (int k = 0; k < 8; ++k)
        corners[k] = Vector3f((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
}

namespace
{
// Signs of the corners in frustum order: (-,-,-), (+,-,-), (+,+,-), (-,+,-), then the same at +z.
constexpr float kCornerSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
} // namespace

void GetBoundsCorners(const MinMaxAABB& box, Vector3f corners[8])
{
    for (int k = 0; k < 8; ++k)
    {
        for (int axis = 0; axis < 3; ++axis)
            corners[k][axis] = kCornerSigns[k][axis] < 0.0f ? box.m_Min[axis] : box.m_Max[axis];
    }
}

// ---------------------------------------------------------------------------------------------
// Frusta, hulls and spheres

void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    for (int k = 0; k < 8; ++k)
    {
        const Vector3f clip(kCornerSigns[k][0], kCornerSigns[k][1], kCornerSigns[k][2]);
        // The divide is skipped, and the corner is the origin, when |w| <= 1e-7.
        clipToWorld.PerspectiveMultiplyPoint3(clip, corners[k]);
    }
}

void SliceFrustumCorners(const Vector3f corners[8], float t0, float t1, Vector3f out[8])
{
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f nearCorner = corners[i];
        const Vector3f farCorner = corners[i + 4];
        out[i] = Lerp(nearCorner, farCorner, t0);
        out[i + 4] = Lerp(nearCorner, farCorner, t1);
    }
}

void GetSpotPyramidPoints(float distance, float cotangent, const Matrix4x4f& lightMatrix, Vector3f points[5])
{
    const Vector3f apex = lightMatrix.GetPosition();
    const Vector3f forward = lightMatrix.GetAxisZ() * distance;
    const float halfSize = distance / cotangent;
    const Vector3f right = lightMatrix.GetAxisX() * halfSize;
    const Vector3f up = lightMatrix.GetAxisY() * halfSize;
    const Vector3f base = apex + forward;
    points[0] = apex;
    points[1] = base - right - up;
    points[2] = base + right - up;
    points[3] = base + right + up;
    points[4] = base - right + up;
}

bool ClipPolygonByPlane(uint8_t vertexCount, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                        Vector3f* outVertices, int& capCount, Vector3f* capPoints)
{
    outCount = 0;
    if (vertexCount <= 2)
        return false;

    int emitted = 0;
    bool cut = false;
    auto emit = [&](const Vector3f& v) {
        if (emitted == 255)
        {
            cut = true;
            return;
        }
        outVertices[emitted++] = v;
    };
    // The crossing of the edge from -> to, which runs from one side to the other. Where the edge
    // is too close to parallel to the plane for IntersectSegmentPlane (both ends within rounding
    // of it), the end that is inside stands for the crossing.
    auto crossing = [&](const Vector3f& from, const Vector3f& to, const Vector3f& insideEnd) {
        Vector3f point;
        if (!IntersectSegmentPlane(from, to, plane, point))
            point = insideEnd;
        emit(point);
        if (capPoints != nullptr)
            capPoints[capCount++] = point;
    };

    // Edges j -> (j + 1) mod n in order, starting from the edge 0 -> 1.
    Vector3f previous = vertices[0];
    bool previousOutside = plane.GetDistanceToPoint(previous) < 0.0f;
    for (int j = 1; j <= vertexCount; ++j)
    {
        const Vector3f& current = vertices[j % vertexCount];
        const bool currentOutside = plane.GetDistanceToPoint(current) < 0.0f;
        if (!previousOutside && !currentOutside)
            emit(current);
        else if (!previousOutside && currentOutside)
            crossing(previous, current, previous);
        else if (previousOutside && !currentOutside)
        {
            crossing(previous, current, current);
            emit(current);
        }
        previous = current;
        previousOutside = currentOutside;
    }

    if (cut)
        ORVEL_ERROR("ClipPolygonByPlane: the clipped polygon of %d vertices has more than 255 vertices; it is cut at 255",
                    int(vertexCount));
    outCount = uint8_t(emitted);
    return emitted > 0;
}

void ClipPolygonsAndProject(const Vector3f* vertices, const uint8_t* vertexCounts, int polygonCount,
                            const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& box)
{
    // A polygon of at most 255 vertices clips to at most 4·255/3 + 1; the cut at 255 keeps the
    // result inside this buffer whatever the input.
    Vector3f clipped[256];
    int unusedCapCount = 0;
    for (int i = 0; i < polygonCount; ++i)
    {
        const uint8_t count = vertexCounts[i];
        uint8_t clippedCount = 0;
        if (ClipPolygonByPlane(count, vertices, plane, clippedCount, clipped, unusedCapCount, nullptr))
        {
            for (int v = 0; v < clippedCount; ++v)
            {
                const Vector3f& p = clipped[v];
                Vector3f projected = matrix.MultiplyPoint3(p);
                const float w = matrix[3] * p.x + matrix[7] * p.y + matrix[11] * p.z + matrix[15];
                if (std::fabs(w) > 1e-7f)
                    projected /= w;
                projected.x = std::clamp(projected.x, -1.0f, 1.0f);
                projected.y = std::clamp(projected.y, -1.0f, 1.0f);
                box.Encapsulate(projected);
            }
        }
        vertices += count;
    }
}

namespace
{
// The faces of the slice being cut down by ComputeFocusedHull: the six of the slice and one cap
// for each of the first five cuts. A face of the slice starts with 4 vertices and each cut adds
// at most one to a convex face; a cap holds two points for each face the cut crossed (at most 22),
// so 64 leaves room for rounding on nearly flat faces.
constexpr int kHullMaxFaces = 11;
constexpr int kHullMaxFaceVertices = 64;

struct HullFace
{
    int count = 0;
    Vector3f vertices[kHullMaxFaceVertices];
};

// Orders the points of a cut, which lie in the plane across axis, by their angle around their
// centroid, so that they form a convex polygon that later cuts can clip as one.
void OrderCapPoints(Vector3f* points, int count, int axis)
{
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    float centerU = 0.0f;
    float centerV = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        centerU += points[i][u];
        centerV += points[i][v];
    }
    centerU /= float(count);
    centerV /= float(count);
    float angles[2 * kHullMaxFaceVertices];
    for (int i = 0; i < count; ++i)
        angles[i] = std::atan2(points[i][v] - centerV, points[i][u] - centerU);
    for (int i = 1; i < count; ++i)
    {
        const float angle = angles[i];
        const Vector3f point = points[i];
        int j = i - 1;
        for (; j >= 0 && angles[j] > angle; --j)
        {
            angles[j + 1] = angles[j];
            points[j + 1] = points[j];
        }
        angles[j + 1] = angle;
        points[j + 1] = point;
    }
}
} // namespace

void ComputeFocusedHull(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& receiverBounds,
                        dynamic_array<Vector3f>& points)
{
    points.resize_uninitialized(0);

    static constexpr int kSliceFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                              {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    HullFace facesA[kHullMaxFaces];
    HullFace facesB[kHullMaxFaces];
    HullFace* faces = facesA;
    HullFace* next = facesB;
    int faceCount = 6;
    for (int f = 0; f < 6; ++f)
    {
        faces[f].count = 4;
        for (int k = 0; k < 4; ++k)
            faces[f].vertices[k] = corners[kSliceFaces[f][k]];
    }

    const Vector3f& lo = receiverBounds.m_Min;
    const Vector3f& hi = receiverBounds.m_Max;
    const Plane cuts[6] = {Plane(0, 1, 0, -lo.y), Plane(0, -1, 0, hi.y), Plane(1, 0, 0, -lo.x),
                           Plane(-1, 0, 0, hi.x), Plane(0, 0, 1, -lo.z), Plane(0, 0, -1, hi.z)};
    static constexpr int kCutAxis[6] = {1, 1, 0, 0, 2, 2};

    bool overflowed = false;
    for (int c = 0; c < 6 && faceCount > 0; ++c)
    {
        // Each face's clipped polygon (a convex face of n vertices gives at most n + 1; the
        // buffer has room for the 4n/3 + 1 of any polygon), and each crossing as a cap point.
        Vector3f clipped[2 * kHullMaxFaceVertices];
        Vector3f cap[2 * kHullMaxFaceVertices];
        int capCount = 0;
        int nextCount = 0;
        for (int f = 0; f < faceCount; ++f)
        {
            // Collect cap points only while the cap has room for every edge of this face.
            const bool capRoom = capCount + faces[f].count <= 2 * kHullMaxFaceVertices;
            overflowed |= !capRoom;
            uint8_t clippedCount = 0;
            if (!ClipPolygonByPlane(uint8_t(faces[f].count), faces[f].vertices, cuts[c], clippedCount, clipped,
                                    capCount, capRoom ? cap : nullptr))
                continue;
            HullFace& face = next[nextCount++];
            face.count = std::min<int>(clippedCount, kHullMaxFaceVertices);
            overflowed |= clippedCount > kHullMaxFaceVertices;
            std::copy(clipped, clipped + face.count, face.vertices);
        }
        if (c < 5 && capCount >= 3 && nextCount < kHullMaxFaces)
        {
            OrderCapPoints(cap, capCount, kCutAxis[c]);
            HullFace& face = next[nextCount++];
            face.count = std::min(capCount, kHullMaxFaceVertices);
            overflowed |= capCount > kHullMaxFaceVertices;
            std::copy(cap, cap + capCount, face.vertices);
        }
        std::swap(faces, next);
        faceCount = nextCount;
    }
    if (overflowed)
        ORVEL_WARNING("ComputeFocusedHull: the slice cut by the receiver bounds has faces of more than %d vertices; "
                      "the extra vertices are left out of the hull",
                      kHullMaxFaceVertices);

    int vertexCount = 0;
    for (int f = 0; f < faceCount; ++f)
        vertexCount += faces[f].count;
    points.reserve(size_t(2 * vertexCount));
    for (int f = 0; f < faceCount; ++f)
    {
        for (int v = 0; v < faces[f].count; ++v)
        {
            const Vector3f& p = faces[f].vertices[v];
            points.push_back(p);
            // The ray p - L·t toward the light, narrowed by the box's slabs z, y, x. Along the ray
            // the distance to the plane "axis >= lo" is (p - lo) + L·t and to "axis <= hi" is
            // (hi - p) - L·t.
            float tmin = 0.0f;
            float tmax = 1e30f;
            bool hit = true;
            for (int axis = 2; axis >= 0 && hit; --axis)
            {
                hit = ClipRaySlab(tmin, tmax, lightDirection[axis], p[axis] - lo[axis]) &&
                      ClipRaySlab(tmin, tmax, -lightDirection[axis], hi[axis] - p[axis]);
            }
            if (hit)
                points.push_back(p - lightDirection * tmax);
        }
    }
}

namespace
{
double Determinant4x4(const double m[4][4])
{
    // Expansion by the 2x2 minors of the first two rows and the last two.
    const double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}
} // namespace

bool SphereThroughFourPoints(const Vector3f points[4], Vector3f& center, float& radius)
{
    // The sphere x² + y² + z² - 2a·x - 2b·y - 2c·z + e = 0 through the points; expanding the 5x5
    // determinant of the rows (x² + y² + z², x, y, z, 1) by its first row gives the centre as
    // ratios of four 4x4 minors. The points are taken relative to the first, in double precision,
    // so that the squared lengths keep their digits far from the origin.
    const Vector3f origin = points[0];
    double p[4][3];
    double s[4];
    double scale = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 3; ++k)
            p[i][k] = double(points[i][k]) - double(origin[k]);
        s[i] = p[i][0] * p[i][0] + p[i][1] * p[i][1] + p[i][2] * p[i][2];
        scale = std::max(scale, s[i]);
    }
    auto minor = [&](int skip) {
        // Columns of the 5x5 matrix: 0 = s, 1..3 = x, y, z, 4 = 1; skip one of 0..3.
        double m[4][4];
        for (int i = 0; i < 4; ++i)
        {
            int column = 0;
            for (int j = 0; j < 4; ++j)
            {
                if (j == skip)
                    continue;
                m[i][column++] = j == 0 ? s[i] : p[i][j - 1];
            }
            m[i][3] = 1.0;
        }
        return Determinant4x4(m);
    };
    const double m11 = minor(0);
    // m11 is six times the signed volume of the tetrahedron; against the cube of its longest edge
    // from the first point it tells points in (or within rounding of) one plane.
    const double edge = std::sqrt(scale);
    if (edge > 0.0 && std::fabs(m11) > 1e-9 * edge * edge * edge)
    {
        const double x = 0.5 * minor(1) / m11;
        const double y = -0.5 * minor(2) / m11;
        const double z = 0.5 * minor(3) / m11;
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z))
        {
            center = Vector3f(float(x + origin.x), float(y + origin.y), float(z + origin.z));
            radius = float(std::sqrt(x * x + y * y + z * z));
            return true;
        }
    }

    MinMaxAABB bounds;
    for (int i = 0; i < 4; ++i)
        bounds.Encapsulate(points[i]);
    center = bounds.GetCenter();
    float sqrRadius = 0.0f;
    for (int i = 0; i < 4; ++i)
        sqrRadius = std::max(sqrRadius, SqrMagnitude(points[i] - center));
    radius = std::sqrt(sqrRadius);
    return false;
}

void SliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f four[4] = {corners[0], corners[3], corners[5], corners[7]};
    // A sphere on one pair as its diameter, when it holds the other pair.
    auto tryDiameter = [&](const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& d) {
        const Vector3f middle = (a + b) * 0.5f;
        const float sqrRadius = SqrMagnitude(b - a) * 0.25f;
        if (SqrMagnitude(c - middle) <= sqrRadius && SqrMagnitude(d - middle) <= sqrRadius)
        {
            center = middle;
            radius = std::sqrt(sqrRadius);
            return true;
        }
        return false;
    };
    if (tryDiameter(four[2], four[3], four[0], four[1]) || tryDiameter(four[0], four[1], four[2], four[3]))
        return;
    SphereThroughFourPoints(four, center, radius);
}
