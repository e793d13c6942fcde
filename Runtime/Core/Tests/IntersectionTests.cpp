// Geometry and intersection maths: box, sphere and plane tests with their boundary cases, ray and
// segment crossings, box transforms checked against the corner form, frustum corners and slices,
// polygon clipping with its cap points, the focused shadow hull and the slice bounding spheres.
#include "Runtime/Core/Intersection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float tolerance = 1e-5f)
{
    for (int k = 0; k < 3; ++k)
    {
        // The comparison is negated so that a NaN component fails: ordered comparisons with NaN
        // are false, and a plain "difference > tolerance" would let it through.
        if (!(std::fabs(a[k] - b[k]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                                 << b.y << ", " << b.z << ")";
    }
    return ::testing::AssertionSuccess();
}

// The six planes of the box [lo, hi], inside facing, in the order left, right, bottom, top, near
// (z = lo), far (z = hi).
void BoxPlanes(const Vector3f& lo, const Vector3f& hi, Plane planes[6])
{
    // A point p is inside a plane when normal . p + d >= 0. For lo.x = -1 the left plane is (1, 0,
    // 0, 1), which gives 0 at x = -1 and 2 at x = 1.
    planes[0] = Plane(1, 0, 0, -lo.x);
    planes[1] = Plane(-1, 0, 0, hi.x);
    planes[2] = Plane(0, 1, 0, -lo.y);
    planes[3] = Plane(0, -1, 0, hi.y);
    planes[4] = Plane(0, 0, 1, -lo.z);
    planes[5] = Plane(0, 0, -1, hi.z);
}

// The corners of [lo, hi] in frustum order.
void BoxCorners(const Vector3f& lo, const Vector3f& hi, Vector3f corners[8])
{
    GetBoundsCorners(MinMaxAABB(lo, hi), corners);
}

bool Contains(const dynamic_array<Vector3f>& points, const Vector3f& p, float tolerance = 1e-5f)
{
    for (const Vector3f& q : points)
    {
        if (Near(q, p, tolerance))
            return true;
    }
    return false;
}

MinMaxAABB BoundsOf(const dynamic_array<Vector3f>& points)
{
    // A default box is empty, so the first point sets both corners; an empty list leaves the box
    // empty.
    MinMaxAABB bounds;
    for (const Vector3f& p : points)
        bounds.Encapsulate(p);
    return bounds;
}
} // namespace

TEST(IntersectionTest, BoxOverlapIsInclusiveAndTheStrictFormIsNot)
{
    struct Case
    {
        const char* what;
        AABB a, b;
        bool inclusive, strict;
    };
    // Boxes are given as centre and half size. They overlap on an axis when the distance of the
    // centres is at most the sum of the half sizes, or less than it in the strict form: touching
    // on a face is 2 against 1 + 1. The flat box passes the strict form as its centre distance 0
    // is below 1 + 0. A NaN distance fails both.
    const Case cases[] = {
        {"overlapping", {{0, 0, 0}, {1, 1, 1}}, {{1.5f, 0.5f, 0}, {1, 1, 1}}, true, true},
        {"touching on a face", {{0, 0, 0}, {1, 1, 1}}, {{2, 0, 0}, {1, 1, 1}}, true, false},
        {"touching on a corner", {{0, 0, 0}, {1, 1, 1}}, {{2, 2, 2}, {1, 1, 1}}, true, false},
        {"apart on one axis only", {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 2.01f}, {1, 1, 1}}, false, false},
        {"flat box inside", {{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {0.5f, 0.5f, 0}}, true, true},
        {"NaN centre", {{0, 0, 0}, {1, 1, 1}}, {{kNaN, 0, 0}, {1, 1, 1}}, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBAABB(c.a, c.b), c.inclusive) << c.what;
        EXPECT_EQ(IntersectAABBAABB(c.b, c.a), c.inclusive) << c.what << " (swapped)";
        EXPECT_EQ(IntersectAABBAABBStrict(c.a, c.b), c.strict) << c.what;
        EXPECT_EQ(IntersectAABBAABBStrict(c.b, c.a), c.strict) << c.what << " (swapped)";
    }
}

TEST(IntersectionTest, SqrDistanceToPointAndTheSphereTest)
{
    // Spans 0 to 2, 0 to 4 and 0 to 6. A point's distance on an axis counts only beyond these
    // limits, so (3, -1, 7) is off by 1 on each and gives 3, while (4, 2, 3) is off by 2 on x
    // alone and gives 4.
    const AABB box({1, 2, 3}, {1, 2, 3});
    struct Case
    {
        Vector3f point;
        float sqrDistance;
    };
    const Case cases[] = {
        {{1, 2, 3}, 0.0f},      // the centre
        {{2, 4, 6}, 0.0f},      // a corner
        {{0.5f, 0, 5}, 0.0f},   // inside near a face
        {{4, 2, 3}, 4.0f},      // beyond +x by 2
        {{-1, 2, 3}, 1.0f},     // beyond -x by 1
        {{3, -1, 7}, 1 + 1 + 1}, // beyond on all three axes
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(box.SqrDistanceToPoint(c.point), c.sqrDistance) << c.point.x << ", " << c.point.y << ", " << c.point.z;

    // The sphere must reach into the box: one that only touches it misses.
    EXPECT_FALSE(IntersectAABBSphere(box, {4, 2, 3}, 2.0f));
    EXPECT_TRUE(IntersectAABBSphere(box, {4, 2, 3}, 2.001f));
    EXPECT_TRUE(IntersectAABBSphere(box, {1, 2, 3}, 0.001f));
    // 1.7 squared is 2.89, just under the squared distance 3 of this point.
    EXPECT_FALSE(IntersectAABBSphere(box, {3, -1, 7}, 1.7f));
}

TEST(IntersectionTest, EncapsulateAndTheEmptyMinMaxBox)
{
    // ZeroAABB is the single point at the origin, not an empty box, so the origin stays inside:
    // adding (2, -4, 0) spans x 0 to 2 and y -4 to 0, with centre (1, -2, 0) and half size (1, 2,
    // 0).
    AABB box = AABB::ZeroAABB;
    EXPECT_EQ(box.m_Center, Vector3f::zero());
    EXPECT_EQ(box.m_Extent, Vector3f::zero());
    box.Encapsulate({2, -4, 0});
    EXPECT_TRUE(Near(box.m_Center, {1, -2, 0}));
    EXPECT_TRUE(Near(box.m_Extent, {1, 2, 0}));
    box.Encapsulate({0.5f, -1, 0}); // already inside: unchanged
    EXPECT_TRUE(Near(box.m_Center, {1, -2, 0}));
    EXPECT_TRUE(Near(box.m_Extent, {1, 2, 0}));

    MinMaxAABB bounds;
    EXPECT_TRUE(bounds.IsEmpty());
    bounds.Encapsulate({1, 2, 3});
    EXPECT_FALSE(bounds.IsEmpty());
    EXPECT_EQ(bounds.m_Min, Vector3f(1, 2, 3));
    EXPECT_EQ(bounds.m_Max, Vector3f(1, 2, 3));
    // Either corner left at its empty value makes the box empty.
    EXPECT_TRUE(MinMaxAABB(Vector3f(kInf, kInf, kInf), Vector3f(1, 1, 1)).IsEmpty());
    EXPECT_TRUE(MinMaxAABB(Vector3f(0, 0, 0), Vector3f(-kInf, -kInf, -kInf)).IsEmpty());
    // All three components of a corner must be infinite; here y of the minimum is 0.
    EXPECT_FALSE(MinMaxAABB(Vector3f(kInf, 0, kInf), Vector3f(1, 1, 1)).IsEmpty());
}

TEST(IntersectionTest, UnionBoundsIgnoresEmptyBoxes)
{
    const MinMaxAABB empty;
    const MinMaxAABB a({-1, 0, 0}, {1, 1, 1});
    const MinMaxAABB b({0, -2, 0.5f}, {3, 0.5f, 4});
    struct Case
    {
        const char* what;
        MinMaxAABB first, second;
        bool expectEmpty;
        Vector3f min, max;
    };
    const Case cases[] = {
        {"empty and box", empty, a, false, a.m_Min, a.m_Max},
        {"box and empty", a, empty, false, a.m_Min, a.m_Max},
        {"two empty", empty, empty, true, {}, {}},
        {"two boxes", a, b, false, {-1, -2, 0}, {3, 1, 4}},
        // A box with only one corner at its empty value counts as empty, not as infinite.
        {"half-empty and box", MinMaxAABB({kInf, kInf, kInf}, {5, 5, 5}), a, false, a.m_Min, a.m_Max},
    };
    for (const Case& c : cases)
    {
        MinMaxAABB out({9, 9, 9}, {9, 9, 9});
        UnionBounds(out, c.first, c.second);
        EXPECT_EQ(out.IsEmpty(), c.expectEmpty) << c.what;
        if (!c.expectEmpty)
        {
            EXPECT_EQ(out.m_Min, c.min) << c.what;
            EXPECT_EQ(out.m_Max, c.max) << c.what;
        }
    }
    MinMaxAABB grown = a; // out may alias an input
    UnionBounds(grown, grown, b);
    EXPECT_EQ(grown.m_Min, Vector3f(-1, -2, 0));
    EXPECT_EQ(grown.m_Max, Vector3f(3, 1, 4));
}

TEST(IntersectionTest, PlaneBoundsFrustumAndMask)
{
    Plane planes[6];
    BoxPlanes({-1, -1, -1}, {1, 1, 1}, planes);
    struct Case
    {
        const char* what;
        AABB box;
        bool inside;
    };
    // A box fails when its centre lies further behind one plane than the box reaches along that
    // plane's normal. At the far plane z = 1, a half size of 1 with centre z = 2 gives 1 - 2 + 1 =
    // 0 and passes, while 2.01 gives -0.01 and fails.
    const Case cases[] = {
        {"inside", {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, true},
        {"straddling the right plane", {{1, 0, 0}, {0.5f, 0.5f, 0.5f}}, true},
        {"touching the far plane from outside", {{0, 0, 2}, {1, 1, 1}}, true},
        {"beyond the far plane", {{0, 0, 2.01f}, {1, 1, 1}}, false},
        {"beyond the left plane", {{-3, 0, 0}, {1, 1, 1}}, false},
        // Outside the region near an edge, but not wholly behind any one plane: passes.
        {"outside near an edge", {{1.9f, 1.9f, 0}, {1, 1, 1}}, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IntersectAABBPlaneBounds(c.box, planes, 6), c.inside) << c.what;
        EXPECT_EQ(IntersectAABBFrustumFull(c.box, planes), c.inside) << c.what;
        // 0x3f sets bits 0 to 5, one for each of the six planes, so all three forms must agree.
        EXPECT_EQ(IntersectAABBPlaneMask(c.box, planes, 0x3f), c.inside) << c.what;
    }

    const AABB beyondFar({0, 0, 5}, {1, 1, 1});
    EXPECT_TRUE(IntersectAABBPlaneBounds(beyondFar, planes, 0));
    EXPECT_TRUE(IntersectAABBPlaneBounds(beyondFar, planes, -3));
    EXPECT_TRUE(IntersectAABBPlaneMask(beyondFar, planes, 0)) << "mask 0 tests nothing";
    EXPECT_TRUE(IntersectAABBPlaneMask(beyondFar, planes, 0x1f)) << "every plane but the far one";
    EXPECT_FALSE(IntersectAABBPlaneMask(beyondFar, planes, 0x20)) << "the far plane alone";

    // Bit 31 selects the last of 32 planes, and the walk ends there instead of wrapping.
    Plane many[32];
    for (Plane& plane : many)
        plane = Plane(0, 0, 1, 100);
    // This plane keeps z <= -100 and rejects the box, while the other 31 keep z >= -100 and accept
    // it, so mask bit 31 alone decides the answer.
    many[31] = Plane(0, 0, -1, -100);
    const AABB box({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(IntersectAABBPlaneMask(box, many, 0x80000000u));
    EXPECT_TRUE(IntersectAABBPlaneMask(box, many, 0x7fffffffu));
}

TEST(IntersectionTest, DeepestPlanePenetration)
{
    const Plane planes[3] = {Plane(1, 0, 0, 0), Plane(0, 1, 0, 0), Plane(0, 0, 1, 0)};
    struct Case
    {
        Vector3f point;
        int count;
        float depth;
    };
    // The expected depth is the smallest distance among the planes the point is behind; planes it
    // is in front of add nothing. For (-3, -1, 2) the distances behind are 3 and 1, so 1 is
    // returned, and (-3, 5, 5) is behind x alone and gives 3.
    const Case cases[] = {
        {{1, 1, 1}, 3, 0.0f},     // in front of every plane
        {{-3, -1, 2}, 3, 1.0f},   // behind two: the shallower
        {{-3, -1, -0.25f}, 3, 0.25f},
        {{-3, 5, 5}, 3, 3.0f},
        {{-3, -1, -1}, 0, 0.0f},  // no planes
        {{-3, -1, -1}, -1, 0.0f},
        {{0, 0, 0}, 3, 0.0f},     // on all three planes: not behind
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DeepestPlanePenetration(c.point, planes, c.count), c.depth)
            << c.point.x << ", " << c.point.y << ", " << c.point.z << " count " << c.count;
}

TEST(IntersectionTest, RayAndSegmentAgainstAPlane)
{
    const Plane floor(0, 1, 0, -2); // y = 2
    float t = 42.0f;
    // t counts in lengths of the direction vector, which need not be normalized: the plane is 2 up
    // and the direction is 2 long, so t is 1.
    EXPECT_TRUE(IntersectRayPlane({0, 0, 0}, {0, 2, 0}, floor, t));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_FALSE(IntersectRayPlane({0, 0, 0}, {0, -1, 0}, floor, t)) << "the plane is behind the ray";
    // t is written even though the call returned false, unlike the parallel case below, which
    // leaves it alone.
    EXPECT_FLOAT_EQ(t, -2.0f);
    t = 42.0f;
    EXPECT_FALSE(IntersectRayPlane({0, 0, 0}, {1, 1e-7f, 0}, floor, t)) << "parallel";
    EXPECT_EQ(t, 42.0f);

    Vector3f point(9, 9, 9);
    EXPECT_TRUE(IntersectSegmentPlane({1, 0, 0}, {1, 4, 2}, floor, point));
    EXPECT_TRUE(Near(point, {1, 2, 1}));
    EXPECT_TRUE(IntersectSegmentPlane({1, 2, 0}, {1, 4, 2}, floor, point)) << "starts on the plane";
    EXPECT_TRUE(Near(point, {1, 2, 0}));
    point = Vector3f(9, 9, 9);
    EXPECT_FALSE(IntersectSegmentPlane({0, 0, 0}, {0, 1.5f, 0}, floor, point)) << "ends short of the plane";
    EXPECT_FALSE(IntersectSegmentPlane({0, 3, 0}, {0, 5, 0}, floor, point)) << "the plane lies behind a";
    EXPECT_FALSE(IntersectSegmentPlane({0, 2, 0}, {5, 2, 0}, floor, point)) << "lies in the plane";
    EXPECT_EQ(point, Vector3f(9, 9, 9));
}

TEST(IntersectionTest, ClipRaySlab)
{
    struct Case
    {
        const char* what;
        float denominator, numerator;
        bool keeps;
        float tmin, tmax; // after, starting from [1, 10]
    };
    // Each case keeps the part of the ray where denominator * t <= numerator. A negative
    // denominator makes that a lower bound, -t <= -4 or t >= 4, which can raise tmin; a positive
    // one makes an upper bound, 2t <= 10 or t <= 5, which can lower tmax. Near zero the sign of
    // the numerator alone decides. A rejected ray leaves the range unchanged.
    const Case cases[] = {
        {"entering inside the range", -1.0f, -4.0f, true, 4, 10},
        {"entering before the range", -1.0f, -0.5f, true, 1, 10},
        {"entering after the range", -1.0f, -11.0f, false, 1, 10},
        {"leaving inside the range", 2.0f, 10.0f, true, 1, 5},
        {"leaving after the range", 1.0f, 20.0f, true, 1, 10},
        {"leaving before the range", 1.0f, 0.5f, false, 1, 10},
        {"parallel, inside", 0.0f, 3.0f, true, 1, 10},
        {"parallel, on the plane", 1e-11f, 0.0f, true, 1, 10},
        {"parallel, outside", -1e-11f, -1e-3f, false, 1, 10},
    };
    for (const Case& c : cases)
    {
        float tmin = 1.0f, tmax = 10.0f;
        EXPECT_EQ(ClipRaySlab(tmin, tmax, c.denominator, c.numerator), c.keeps) << c.what;
        EXPECT_FLOAT_EQ(tmin, c.tmin) << c.what;
        EXPECT_FLOAT_EQ(tmax, c.tmax) << c.what;
    }
}

TEST(IntersectionTest, TriangleArea)
{
    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {3, 0, 0}, {0, 4, 0}), 6.0f);
    // Edges (0, 0, 3) and (0, 4, 0) meet at a right angle, giving 3 * 4 / 2; the triangle faces
    // along x, so the area cannot come from x and y alone.
    EXPECT_FLOAT_EQ(TriangleArea({1, 1, 1}, {1, 1, 4}, {1, 5, 1}), 6.0f);
    EXPECT_FLOAT_EQ(TriangleArea({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0.0f);
}

TEST(IntersectionTest, TransformAABBMatchesTheCornerForm)
{
    const AABB box({1, -2, 0.5f}, {1, 2, 3});
    struct Case
    {
        const char* what;
        Vector3f position, axis, scale;
        float angle;
        bool axisAligned; // a quarter or half turn: the box's faces stay axis-aligned
    };
    const Case cases[] = {
        {"identity", {0, 0, 0}, {0, 0, 1}, {1, 1, 1}, 0.0f, true},
        {"quarter turn about z", {5, 0, -1}, {0, 0, 1}, {1, 1, 1}, kPi / 2, true},
        {"half turn about x, scaled", {0, 3, 0}, {1, 0, 0}, {2, 1, 0.5f}, kPi, true},
        {"oblique turn", {1, 2, 3}, {1, 2, -1}, {1, 1, 1}, 0.7f, false},
        {"oblique turn, negative scale", {-4, 0, 2}, {0, 1, 1}, {-1, 2, 1}, 2.1f, false},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f matrix;
        matrix.SetTRS(c.position, AxisAngleToQuaternion(c.axis, c.angle), c.scale);
        AABB exact, byCorners;
        TransformAABB(box, matrix, exact);
        TransformAABBByCorners(box, matrix, byCorners);
        EXPECT_TRUE(Near(exact.m_Center, byCorners.m_Center, 1e-4f)) << c.what;
        EXPECT_TRUE(Near(exact.m_Extent, byCorners.m_Extent, 1e-4f)) << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(byCorners.m_Extent[k], exact.m_Extent[k] - 1e-4f) << c.what << " axis " << k;
        // An oblique turn makes the enclosing box larger than the turned box, so the volume is
        // compared only for turns that keep the faces on the axes.
        if (c.axisAligned)
        {
            // The box's volume is kept exactly up to the scale.
            const float volume = exact.m_Extent.x * exact.m_Extent.y * exact.m_Extent.z;
            const float scaleVolume = std::fabs(c.scale.x * c.scale.y * c.scale.z);
            EXPECT_NEAR(volume, box.m_Extent.x * box.m_Extent.y * box.m_Extent.z * scaleVolume, 1e-3f) << c.what;
        }
        // Every transformed corner lies in the result.
        Vector3f corners[8];
        GetAABBCorners(box, corners);
        for (const Vector3f& corner : corners)
            EXPECT_LE(exact.SqrDistanceToPoint(matrix.MultiplyPoint3(corner)), 1e-8f) << c.what;
    }

    // A quarter turn about z swaps the x and y extents.
    Matrix4x4f quarter;
    quarter.SetTR({5, 0, -1}, AxisAngleToQuaternion({0, 0, 1}, kPi / 2));
    AABB turned;
    TransformAABB(box, quarter, turned);
    // The centre (1, -2) turns to (2, 1) and is then moved by (5, 0, -1); z goes from 0.5 to -0.5.
    EXPECT_TRUE(Near(turned.m_Center, {7, 1, -0.5f}));
    EXPECT_TRUE(Near(turned.m_Extent, {2, 1, 3}));
}

TEST(IntersectionTest, TransformByPositionRotationAndBack)
{
    const AABB box({1, 0, 0}, {1, 2, 3});
    const Quaternionf quarter = AxisAngleToQuaternion({0, 0, 1}, kPi / 2);
    AABB out;
    // The rotation is applied before the position: the centre (1, 0, 0) turns to (0, 1, 0) and is
    // then moved by 10 along x.
    TransformAABBByPositionRotation(box, {10, 0, 0}, quarter, out);
    EXPECT_TRUE(Near(out.m_Center, {10, 1, 0}));
    EXPECT_TRUE(Near(out.m_Extent, {2, 1, 3}));
    AABB back;
    // A quarter turn only swaps extents, so going back restores the box up to rounding; after an
    // oblique turn the box would come back larger.
    InverseTransformAABBByPositionRotation(out, {10, 0, 0}, quarter, back);
    EXPECT_TRUE(Near(back.m_Center, box.m_Center));
    EXPECT_TRUE(Near(back.m_Extent, box.m_Extent));

    // The same as the matrix form for any rotation; out may be the input.
    const Quaternionf oblique = AxisAngleToQuaternion({1, -2, 0.5f}, 1.3f);
    Matrix4x4f matrix;
    matrix.SetTR({3, 4, 5}, oblique);
    AABB viaMatrix;
    TransformAABB(box, matrix, viaMatrix);
    AABB inPlace = box;
    // Input and output are the same object, so the function has to finish reading the box before
    // it overwrites it.
    TransformAABBByPositionRotation(inPlace, {3, 4, 5}, oblique, inPlace);
    EXPECT_TRUE(Near(inPlace.m_Center, viaMatrix.m_Center, 1e-4f));
    EXPECT_TRUE(Near(inPlace.m_Extent, viaMatrix.m_Extent, 1e-4f));
    Matrix4x4f inverse;
    inverse.SetTRInverse({3, 4, 5}, oblique);
    TransformAABB(box, inverse, viaMatrix);
    InverseTransformAABBByPositionRotation(box, {3, 4, 5}, oblique, out);
    EXPECT_TRUE(Near(out.m_Center, viaMatrix.m_Center, 1e-4f));
    EXPECT_TRUE(Near(out.m_Extent, viaMatrix.m_Extent, 1e-4f));
}

TEST(IntersectionTest, CornerOrders)
{
    Vector3f corners[8];
    GetAABBCorners(AABB({0, 0, 0}, {1, 2, 3}), corners);
    for (int k = 0; k < 8; ++k)
    {
        // Bit 0 of the index picks the side on x, bit 1 on y and bit 2 on z: corner 5 is binary
        // 101, so (1, -2, 3).
        const Vector3f expected((k & 1) ? 1 : -1, (k & 2) ? 2 : -2, (k & 4) ? 3 : -3);
        EXPECT_EQ(corners[k], expected) << "binary corner " << k;
    }
    GetBoundsCorners(MinMaxAABB({-1, -2, -3}, {1, 2, 3}), corners);
    // This order walks round each face, near first, so neighbours within a face share an edge;
    // corners 2 and 3, and 6 and 7, are swapped against the binary order.
    const Vector3f frustumOrder[8] = {{-1, -2, -3}, {1, -2, -3}, {1, 2, -3}, {-1, 2, -3},
                                      {-1, -2, 3},  {1, -2, 3},  {1, 2, 3},  {-1, 2, 3}};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(corners[k], frustumOrder[k]) << "frustum corner " << k;
}

TEST(IntersectionTest, FrustumCornersOfAPerspectiveCamera)
{
    // A 90 degree square frustum from 1 to 10 along -z: the near face is 2 wide, the far 20.
    Matrix4x4f projection;
    ASSERT_TRUE(projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f));
    Matrix4x4f clipToWorld;
    // GetFrustumCorners takes clip space to world space, so the projection has to be inverted;
    // with no camera transform the corners come out in camera space.
    ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToWorld));
    Vector3f corners[8];
    GetFrustumCorners(clipToWorld, corners);
    const Vector3f expected[8] = {{-1, -1, -1},   {1, -1, -1},   {1, 1, -1},   {-1, 1, -1},
                                  {-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}};
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(Near(corners[k], expected[k], 1e-3f)) << "corner " << k;

    Vector3f slice[8];
    SliceFrustumCorners(corners, 0.0f, 0.5f, slice);
    EXPECT_TRUE(Near(slice[0], corners[0], 1e-4f));
    // Corner 6 of the slice lies halfway along the edge from corner 2 to corner 6: 1 + 0.5 * (10 -
    // 1) = 5.5.
    EXPECT_TRUE(Near(slice[6], {5.5f, 5.5f, -5.5f}, 1e-3f));
    // Both ends of an edge must be read before either is written, as the source is overwritten
    // here. The near corners move to the halfway point and the far ones stay.
    SliceFrustumCorners(corners, 0.5f, 1.0f, corners); // in place
    EXPECT_TRUE(Near(corners[2], {5.5f, 5.5f, -5.5f}, 1e-3f));
    EXPECT_TRUE(Near(corners[7], {-10, 10, -10}, 1e-3f));
}

TEST(IntersectionTest, FrustumCornerWithZeroWIsTheOrigin)
{
    // w = (z + 1) / 2: 0 on the near face of the clip cube, 1 on the far face.
    Matrix4x4f matrix = Matrix4x4f::identity();
    matrix.Get(3, 2) = 0.5f;
    matrix.Get(3, 3) = 0.5f;
    // The shift makes x 2 or 4 before the division, so the zero near corners cannot come from the
    // matrix rows alone.
    matrix.SetPosition({3, 0, 0});
    Vector3f corners[8];
    // NaN compares unequal to everything, so a corner the function skipped would fail the checks.
    for (Vector3f& corner : corners)
        corner = Vector3f(kNaN, kNaN, kNaN);
    GetFrustumCorners(matrix, corners);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(corners[k], Vector3f::zero()) << "near corner " << k;
    EXPECT_TRUE(Near(corners[4], {2, -1, 1}));
    EXPECT_TRUE(Near(corners[6], {4, 1, 1}));
}

TEST(IntersectionTest, SpotPyramid)
{
    // Turned a quarter about y, the light's forward (its z axis) is +x and its right is -z.
    Matrix4x4f light;
    light.SetTR({1, 2, 3}, AxisAngleToQuaternion({0, 1, 0}, kPi / 2));
    Vector3f points[5];
    // The base centre is 4 along +x from the apex, at (5, 2, 3). Its corners go round as (-right,
    // -up), (+right, -up), (+right, +up), (-right, +up), each step 2 long; as right is -z, -right
    // means z = 3 + 2 = 5.
    GetSpotPyramidPoints(4.0f, 2.0f, light, points); // half size 4 / 2
    EXPECT_TRUE(Near(points[0], {1, 2, 3}));
    EXPECT_TRUE(Near(points[1], {5, 0, 5}));
    EXPECT_TRUE(Near(points[2], {5, 0, 1}));
    EXPECT_TRUE(Near(points[3], {5, 4, 1}));
    EXPECT_TRUE(Near(points[4], {5, 4, 5}));
}

TEST(IntersectionTest, ClipPolygonByPlane)
{
    const Vector3f square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    struct Case
    {
        const char* what;
        Plane plane;
        bool any;
        std::vector<Vector3f> out;
        std::vector<Vector3f> caps;
    };
    // The output follows the edges: an edge adds its crossing point, if it has one, and then its
    // end vertex if that is inside. This is why an uncut square starts with vertex 1 and ends with
    // vertex 0. Points on the plane count as inside and yield no cap here. For x >= 0 the edge 0-1
    // gives (0, -1, 0) and vertex 1, the next gives vertex 2, and the edge 2-3 gives only (0, 1,
    // 0).
    const Case cases[] = {
        {"through the middle", Plane(1, 0, 0, 0), true,
         {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, -1, 0}, {0, 1, 0}}},
        {"cutting a corner", Plane(-1, -1, 0, 1.5f), true,
         {{1, -1, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}, {{1, 0.5f, 0}, {0.5f, 1, 0}}},
        {"keeping a corner", Plane(1, 1, 0, -1.5f), true, {{1, 0.5f, 0}, {1, 1, 0}, {0.5f, 1, 0}},
         {{1, 0.5f, 0}, {0.5f, 1, 0}}},
        {"wholly inside", Plane(0, 0, 1, 1), true, {square[1], square[2], square[3], square[0]}, {}},
        {"in the plane", Plane(0, 0, 1, 0), true, {square[1], square[2], square[3], square[0]}, {}},
        {"wholly outside", Plane(0, 0, -1, -0.5f), false, {}, {}},
    };
    for (const Case& c : cases)
    {
        Vector3f out[8];
        Vector3f caps[8];
        caps[0] = caps[1] = Vector3f(7, 7, 7);
        int capCount = 2; // appended after what the caller already holds
        uint8_t outCount = 99;
        EXPECT_EQ(ClipPolygonByPlane(4, square, c.plane, outCount, out, capCount, caps), c.any) << c.what;
        ASSERT_EQ(capCount, 2 + int(c.caps.size())) << c.what;
        for (size_t i = 0; i < c.caps.size(); ++i)
            EXPECT_TRUE(Near(caps[2 + i], c.caps[i])) << c.what << " cap " << i;
        EXPECT_EQ(caps[0], Vector3f(7, 7, 7)) << c.what;
        ASSERT_EQ(outCount, c.out.size()) << c.what;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_TRUE(Near(out[i], c.out[i])) << c.what << " vertex " << i;
    }

    // Fewer than three vertices is no polygon; a null cap list collects nothing.
    Vector3f out[4];
    int capCount = 0;
    uint8_t outCount = 99;
    EXPECT_FALSE(ClipPolygonByPlane(2, square, Plane(0, 0, 1, 1), outCount, out, capCount, nullptr));
    EXPECT_EQ(outCount, 0);
    EXPECT_TRUE(ClipPolygonByPlane(3, square, Plane(1, 0, 0, 0), outCount, out, capCount, nullptr));
    EXPECT_EQ(capCount, 0);
    // Vertices 0, 1 and 2 cut by x >= 0 leave (0, -1, 0), vertex 1, vertex 2 and (0, 0, 0), which
    // fills out exactly.
    EXPECT_EQ(outCount, 4);
}

TEST(IntersectionTest, ClippedPolygonOverTheVertexCountIsCut)
{
    // In, in, out, repeated: each three vertices give four, so 240 vertices would give 320.
    Vector3f zigzag[240];
    // y is -1 for every third vertex. A group keeps its two inside vertices and gains the two
    // crossings beside the outside one, and there are 80 groups.
    for (int i = 0; i < 240; ++i)
        zigzag[i] = Vector3f(float(i), i % 3 == 2 ? -1.0f : 1.0f, 0);
    Vector3f out[256];
    // outCount is a uint8_t and stops at 255, so the last index written is 254 and this slot has
    // to keep its value.
    out[255] = Vector3f(7, 7, 7);
    int capCount = 0;
    uint8_t outCount = 0;
    CapturedReports reports;
    EXPECT_TRUE(ClipPolygonByPlane(240, zigzag, Plane(0, 1, 0, 0), outCount, out, capCount, nullptr));
    EXPECT_EQ(outCount, 255);
    EXPECT_EQ(out[255], Vector3f(7, 7, 7));
    EXPECT_TRUE(reports.Contains("more than 255 vertices")) << reports.Text();
}

TEST(IntersectionTest, ClipPolygonsAndProject)
{
    // Two triangles stored one after the other: the first straddles z = 0 and is cut there, the
    // second lies wholly behind it.
    const Vector3f vertices[6] = {{0, 0, -1}, {4, 0, 1}, {0, 4, 1}, {0, 0, -5}, {1, 0, -5}, {0, 1, -5}};
    const uint8_t counts[2] = {3, 3};
    const Plane keepFront(0, 0, 1, 0);

    // A plain scale: x and y are clamped into -1..1, z is not.
    Matrix4x4f scale;
    scale.SetScale({0.25f, 0.5f, 3.0f});
    MinMaxAABB box;
    // The cut triangle has the corners (2, 0, 0), (4, 0, 1), (0, 4, 1) and (0, 2, 0). Scaled, (0,
    // 4, 1) becomes (0, 2, 3): y is clamped to 1 while z stays 3.
    ClipPolygonsAndProject(vertices, counts, 2, keepFront, scale, box);
    EXPECT_TRUE(Near(box.m_Min, {0, 0, 0}));
    EXPECT_TRUE(Near(box.m_Max, {1, 1, 3}));

    // w = 2 halves every point; the box grows from what the caller passed in.
    Matrix4x4f halve = Matrix4x4f::identity();
    halve[15] = 2.0f;
    box = MinMaxAABB({-0.5f, 0, 0}, {-0.5f, 0, 0});
    ClipPolygonsAndProject(vertices, counts, 2, keepFront, halve, box);
    EXPECT_TRUE(Near(box.m_Min, {-0.5f, 0, 0}));
    EXPECT_TRUE(Near(box.m_Max, {1, 1, 0.5f}));

    // w = 0 everywhere: the points are taken undivided.
    Matrix4x4f flat = Matrix4x4f::identity();
    flat[15] = 0.0f;
    box.Init();
    ClipPolygonsAndProject(vertices, counts, 1, keepFront, flat, box);
    EXPECT_TRUE(Near(box.m_Max, {1, 1, 1}));

    // Nothing in front: the box is left as it was.
    box.Init();
    // The vertices of a polygon start after those of the polygons before it, so the second
    // triangle is reached by skipping counts[0] = 3 vertices and one count.
    ClipPolygonsAndProject(vertices + 3, counts + 1, 1, keepFront, scale, box);
    EXPECT_TRUE(box.IsEmpty());
}

TEST(IntersectionTest, FocusedHull)
{
    const Vector3f down(0, -1, 0); // the light shines down: rays toward it run up
    struct Case
    {
        const char* what;
        Vector3f sliceMin, sliceMax;
        float sliceTurn; // about y, radians
        Vector3f receiverMin, receiverMax;
        Vector3f lightDirection;
        // The bounds of the surviving vertices, and of all points with the exit points.
        Vector3f vertexMin, vertexMax, allMin, allMax;
        std::vector<Vector3f> mustHold;
    };
    // Half the diagonal of a 2 by 2 square: how far the turned cube reaches along x and z.
    const float r = std::sqrt(2.0f);
    // In the first case the vertices send rays against the light, up to the receiver's top at y =
    // 2, so the maximum grows from (1, 1, 1) to (1, 2, 1). In the third, the cut at x = 0.5 meets
    // the cube's side at z = sqrt 2 - 0.5, about 0.914; the exit points at z = -0.5 do not widen
    // the bounds.
    const Case cases[] = {
        {"slice inside the receiver", {-1, -1, -1}, {1, 1, 1}, 0.0f, {-2, -2, -2}, {2, 2, 2}, down,
         {-1, -1, -1}, {1, 1, 1}, {-1, -1, -1}, {1, 2, 1}, {{-1, -1, -1}, {1, 1, 1}, {1, 2, -1}, {-1, 2, 1}}},
        // Only the caps of the cuts reach the receiver's own corners.
        {"receiver inside the slice", {-2, -2, -2}, {2, 2, 2}, 0.0f, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f},
         {0, 0, 1}, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f},
         {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
          {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}},
        // A cube turned 45 degrees (|x| + |z| <= sqrt 2) cut by x >= 0.5 and then z >= -0.5.
        {"turned slice, partly inside", {-1, -1, -1}, {1, 1, 1}, kPi / 4, {0.5f, -5, -0.5f}, {5, 5, 5},
         {0, 0, 1}, {0.5f, -1, -0.5f}, {r, 1, r - 0.5f}, {0.5f, -1, -0.5f}, {r, 1, r - 0.5f},
         {{0.5f, 1, -0.5f}, {0.5f, -1, r - 0.5f}, {r, 1, 0}, {r - 0.5f, -1, -0.5f}}},
    };
    for (const Case& c : cases)
    {
        Vector3f corners[8];
        BoxCorners(c.sliceMin, c.sliceMax, corners);
        const Quaternionf turn = AxisAngleToQuaternion({0, 1, 0}, c.sliceTurn);
        for (Vector3f& corner : corners)
            corner = RotateVectorByQuat(turn, corner);
        dynamic_array<Vector3f> points;
        points.push_back({99, 99, 99}); // cleared first
        ComputeFocusedHull(corners, c.lightDirection, MinMaxAABB(c.receiverMin, c.receiverMax), points);
        ASSERT_FALSE(points.empty()) << c.what;

        // Vertices lie in the slice; exit points on the receiver's face toward the light.
        dynamic_array<Vector3f> vertices;
        for (const Vector3f& p : points)
        {
            // Turning the point back by the conjugate brings it into the slice's own frame, where
            // the slice is the plain box sliceMin to sliceMax again.
            const Vector3f local = RotateVectorByQuat(Conjugate(turn), p);
            bool inSlice = true;
            for (int k = 0; k < 3; ++k)
                inSlice &= local[k] >= c.sliceMin[k] - 1e-4f && local[k] <= c.sliceMax[k] + 1e-4f;
            // An exit point that happens to fall in the slice is counted here too, which leaves
            // the bounds as they are, since it lies in the same clipped region.
            if (inSlice)
                vertices.push_back(p);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_GE(p[k], c.receiverMin[k] - 1e-4f) << c.what;
                EXPECT_LE(p[k], c.receiverMax[k] + 1e-4f) << c.what;
            }
        }
        const MinMaxAABB vertexBounds = BoundsOf(vertices);
        EXPECT_TRUE(Near(vertexBounds.m_Min, c.vertexMin, 1e-4f)) << c.what;
        EXPECT_TRUE(Near(vertexBounds.m_Max, c.vertexMax, 1e-4f)) << c.what;
        const MinMaxAABB allBounds = BoundsOf(points);
        EXPECT_TRUE(Near(allBounds.m_Min, c.allMin, 1e-4f)) << c.what;
        EXPECT_TRUE(Near(allBounds.m_Max, c.allMax, 1e-4f)) << c.what;
        // mustHold is not a full list: the hull may have other points, and the order is left open.
        for (const Vector3f& p : c.mustHold)
            EXPECT_TRUE(Contains(points, p, 1e-4f)) << c.what << ": " << p.x << ", " << p.y << ", " << p.z;
    }

    // A slice wholly outside the receiver bounds, or empty bounds, give no points.
    Vector3f corners[8];
    BoxCorners({-1, -1, -1}, {1, 1, 1}, corners);
    dynamic_array<Vector3f> points;
    ComputeFocusedHull(corners, down, MinMaxAABB({5, 5, 5}, {6, 6, 6}), points);
    EXPECT_TRUE(points.empty());
    ComputeFocusedHull(corners, down, MinMaxAABB(), points);
    EXPECT_TRUE(points.empty());
}

TEST(IntersectionTest, FocusedHullOfCameraSlicesStaysInTheReceiver)
{
    // Slices of turned perspective frusta against boxes around them: every point lies in the
    // receiver bounds, a slice whose centre is inside them gives points, and no face outgrows
    // its storage (that would be reported).
    uint32_t state = 12345;
    auto random = [&](float lo, float hi) {
        // A small generator that relies on unsigned wrap-around. The fixed starting state repeats
        // the same sequence in every run, so a reported round can be run again. The top 24 bits
        // divided by 2^24 give a fraction below 1 that a float holds exactly.
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(state >> 8) / float(1u << 24);
    };
    CapturedReports reports;
    dynamic_array<Vector3f> points;
    for (int round = 0; round < 200; ++round)
    {
        Matrix4x4f projection;
        ASSERT_TRUE(projection.SetPerspective(random(20, 120), random(0.5f, 2), random(0.1f, 1), random(5, 50)));
        Matrix4x4f camera;
        camera.SetTR({random(-3, 3), random(-3, 3), random(-3, 3)},
                     AxisAngleToQuaternion({random(-1, 1), random(-1, 1), random(-1, 1)}, random(0, 6)));
        Matrix4x4f clipToWorld;
        ASSERT_TRUE(InvertMatrix4x4Full(projection, clipToWorld));
        // The product applies its right factor first: clip space to camera space, then camera to
        // world.
        clipToWorld = camera * clipToWorld;
        Vector3f corners[8];
        GetFrustumCorners(clipToWorld, corners);
        // t0 is at most 0.5 and the slice at most 0.5 deep, so its end does not pass the far plane
        // at 1.
        const float t0 = random(0, 0.5f);
        SliceFrustumCorners(corners, t0, t0 + random(0.05f, 0.5f), corners);

        const Vector3f lo(random(-8, 0), random(-8, 0), random(-8, 0));
        const MinMaxAABB receiver(lo, lo + Vector3f(random(0.5f, 10), random(0.5f, 10), random(0.5f, 10)));
        const Vector3f light = Normalize(Vector3f(random(-1, 1), random(-1, 0), random(-1, 1)));
        ComputeFocusedHull(corners, light, receiver, points);

        Vector3f centre = Vector3f::zero();
        for (const Vector3f& corner : corners)
            centre += corner * 0.125f;
        // The slice is convex and holds the mean of its corners. If the receiver holds that point
        // too, the two overlap and the hull cannot be empty; otherwise either result is allowed.
        if (AABB(receiver.GetCenter(), receiver.GetExtent()).SqrDistanceToPoint(centre) == 0.0f)
        {
            EXPECT_FALSE(points.empty()) << "round " << round;
        }
        // This is 0.006, wider than the 1e-4 used for the small boxes above, because the corners
        // here can lie tens of units from the origin.
        const float tolerance = 1e-4f * 60.0f;
        for (const Vector3f& p : points)
        {
            for (int k = 0; k < 3; ++k)
            {
                ASSERT_GE(p[k], receiver.m_Min[k] - tolerance) << "round " << round;
                ASSERT_LE(p[k], receiver.m_Max[k] + tolerance) << "round " << round;
            }
        }
    }
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}

TEST(IntersectionTest, SphereThroughFourPoints)
{
    struct Case
    {
        const char* what;
        Vector3f center;
        float radius;
        Vector3f directions[4];
    };
    const Case cases[] = {
        {"around the origin", {0, 0, 0}, 1.0f, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -1, -1}}},
        {"far from the origin", {1000, -2000, 3000}, 5.0f, {{1, 2, 3}, {-2, 1, 0.5f}, {0, -1, 2}, {3, -1, -2}}},
        {"small and off-centre", {0.5f, 0.25f, -0.125f}, 0.01f, {{1, 1, 0}, {-1, 0, 1}, {0, -1, -1}, {1, -1, 1}}},
    };
    for (const Case& c : cases)
    {
        Vector3f points[4];
        for (int i = 0; i < 4; ++i)
            points[i] = c.center + Normalize(c.directions[i]) * c.radius;
        Vector3f center;
        float radius = 0;
        ASSERT_TRUE(SphereThroughFourPoints(points, center, radius)) << c.what;
        // Float steps near 3000 are about 0.00024, coarser than 1e-4, so the tolerance grows with
        // the distance of the centre: about 0.37 for the second case. It never drops below 1e-4.
        const float tolerance = 1e-4f * std::max(1.0f, Magnitude(c.center));
        EXPECT_TRUE(Near(center, c.center, tolerance)) << c.what;
        EXPECT_NEAR(radius, c.radius, tolerance) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Magnitude(points[i] - center), radius, tolerance) << c.what << " point " << i;
    }

    // Four points in one plane: no single sphere; the answer still holds all four.
    const Vector3f flat[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 3, 0}};
    Vector3f center;
    float radius = 0;
    EXPECT_FALSE(SphereThroughFourPoints(flat, center, radius));
    for (const Vector3f& p : flat)
        EXPECT_LE(Magnitude(p - center), radius + 1e-5f);
    const Vector3f same[4] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_FALSE(SphereThroughFourPoints(same, center, radius));
    EXPECT_EQ(center, Vector3f(1, 1, 1));
    EXPECT_EQ(radius, 0.0f);
}

TEST(IntersectionTest, SliceBoundingSphere)
{
    // The sphere bounds the slice's corners 0, 3, 5 and 7.
    struct Case
    {
        const char* what;
        Vector3f corners[8];
        Vector3f center;
        float radius;
    };
    // Corners 5 and 7 of the wide face are (10, -10, 1) and (-10, 10, 1), so the sphere has its
    // centre at (0, 0, 1) and half of sqrt(800) as radius. For the cube the same pair gives radius
    // sqrt 2 about (0, 0, 1), and corner 0 lies sqrt 6 away, so the sphere has to go through all
    // four.
    const Case cases[] = {
        // A slice whose far face is much larger than its near face: 5-7 as diameter holds 0 and 3.
        {"wide far face",
         {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-10, -10, 1}, {10, -10, 1}, {10, 10, 1}, {-10, 10, 1}},
         {0, 0, 1},
         std::sqrt(400.0f + 400.0f) * 0.5f},
        // The other way round: 0-3 as diameter holds 5 and 7.
        {"tall near face",
         {{-1, -10, 0}, {1, -10, 0}, {1, 10, 0}, {-1, 10, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
         {-1, 0, 0},
         10.0f},
        // A cube: neither pair holds the other; the sphere through the four is the cube's.
        {"cube",
         {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
         {0, 0, 0},
         std::sqrt(3.0f)},
    };
    for (const Case& c : cases)
    {
        Vector3f center;
        float radius = 0;
        SliceBoundingSphere(c.corners, center, radius);
        EXPECT_TRUE(Near(center, c.center, 1e-4f)) << c.what;
        EXPECT_NEAR(radius, c.radius, 1e-4f) << c.what;
        // Only these four are expected inside. With the tall near face, corner 1 at (1, -10, 0) is
        // sqrt(104), about 10.2, from the centre and lies outside the radius of 10.
        for (int i : {0, 3, 5, 7})
            EXPECT_LE(Magnitude(c.corners[i] - center), radius + 1e-4f) << c.what << " corner " << i;
    }
}
