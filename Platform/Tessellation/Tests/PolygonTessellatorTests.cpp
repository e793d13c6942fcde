// The tessellator: covered area and winding of the triangles for a plain square, a square with a
// hole wound the other way, overlapping contours under non-zero winding, and degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "Platform/Tessellation/PolygonTessellator.h"

namespace
{
// Signed area of each triangle summed; allCounterClockwise false when one winds clockwise (a
// sliver of no area where contours cross counts as neither).
double TriangleArea(const PolygonTessellator& tess, bool& allCounterClockwise)
{
    double total = 0.0;
    allCounterClockwise = true;
    const float* v = tess.GetVertices();
    for (int t = 0; t < tess.GetElementCount(); ++t)
    {
        const int* e = tess.GetElements() + t * 3;
        const double ax = v[e[0] * 2], ay = v[e[0] * 2 + 1];
        const double bx = v[e[1] * 2], by = v[e[1] * 2 + 1];
        const double cx = v[e[2] * 2], cy = v[e[2] * 2 + 1];
        const double area = 0.5 * ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax));
        allCounterClockwise = allCounterClockwise && area > -1e-9;
        total += area;
    }
    return total;
}

std::vector<float> Square(float x0, float y0, float side, bool counterClockwise)
{
    std::vector<float> s = {x0, y0, x0 + side, y0, x0 + side, y0 + side, x0, y0 + side};
    if (!counterClockwise)
        s = {x0, y0, x0, y0 + side, x0 + side, y0 + side, x0 + side, y0};
    return s;
}

TEST(PolygonTessellatorTest, CoversTheContoursUnderNonZeroWinding)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> contours;
        double area;
    };
    const Case cases[] = {
        {"square", {Square(0, 0, 4, true)}, 16.0},
        {"square with hole", {Square(0, 0, 4, true), Square(1, 1, 2, false)}, 12.0},
        {"overlapping squares", {Square(0, 0, 4, true), Square(2, 2, 4, true)}, 28.0},
        {"one triangle", {{0, 0, 3, 0, 0, 3}}, 4.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonTessellator tess;
        for (const std::vector<float>& contour : c.contours)
            tess.AddContour(contour.data(), 2 * sizeof(float), static_cast<int>(contour.size() / 2));
        ASSERT_TRUE(tess.Tessellate());
        bool counterClockwise = false;
        EXPECT_NEAR(TriangleArea(tess, counterClockwise), c.area, 1e-4);
        EXPECT_TRUE(counterClockwise);
        for (int i = 0; i < tess.GetElementCount() * 3; ++i)
            EXPECT_LT(tess.GetElements()[i], tess.GetVertexCount());
    }
}

TEST(PolygonTessellatorTest, StridedInputAndDegenerateContours)
{
    // x, y and one more float per vertex.
    const float strided[] = {0, 0, 9, 2, 0, 9, 2, 2, 9, 0, 2, 9};
    const float line[] = {0, 0, 1, 1};
    PolygonTessellator tess;
    tess.AddContour(strided, 3 * sizeof(float), 4);
    tess.AddContour(line, 2 * sizeof(float), 2); // fewer than 3 vertices: ignored
    ASSERT_TRUE(tess.Tessellate());
    bool counterClockwise = false;
    EXPECT_NEAR(TriangleArea(tess, counterClockwise), 4.0, 1e-5);
    EXPECT_EQ(tess.GetVertexCount(), 4);

    PolygonTessellator empty;
    EXPECT_TRUE(empty.Tessellate());
    EXPECT_EQ(empty.GetElementCount(), 0);
}
} // namespace

namespace
{
// Signed area of each convex polygon of the convex form; false when one is not convex and
// counter-clockwise or is longer than the size.
bool ConvexPieces(const PolygonTessellator& tess, int size, double& area)
{
    area = 0.0;
    const float* v = tess.GetVertices();
    for (int p = 0; p < tess.GetElementCount(); ++p)
    {
        const int* e = tess.GetElements() + p * size;
        int n = 0;
        while (n < size && e[n] != PolygonTessellator::kUndefined)
            ++n;
        if (n < 3)
            return false;
        for (int i = 0; i < n; ++i)
        {
            const int a = e[i], b = e[(i + 1) % n], c = e[(i + 2) % n];
            const double cross = (v[b * 2] - v[a * 2]) * (v[c * 2 + 1] - v[a * 2 + 1]) - (v[b * 2 + 1] - v[a * 2 + 1]) * (v[c * 2] - v[a * 2]);
            if (cross < -1e-9)
                return false;
            area += 0.5 * (static_cast<double>(v[a * 2]) * v[b * 2 + 1] - static_cast<double>(v[b * 2]) * v[a * 2 + 1]);
        }
    }
    return true;
}
} // namespace

TEST(PolygonTessellatorTest, OddWindingMakesAnyInnerContourAHole)
{
    // The inner square winds the same way as the outer one: non-zero fills it, odd leaves it empty.
    const std::vector<float> outer = Square(0.0f, 0.0f, 4.0f, true);
    const std::vector<float> inner = Square(1.0f, 1.0f, 2.0f, true);
    for (const auto& [rule, expected] : {std::pair{PolygonTessellator::kWindingNonZero, 16.0}, std::pair{PolygonTessellator::kWindingOdd, 12.0}})
    {
        PolygonTessellator tess;
        tess.AddContour(outer.data(), 2 * sizeof(float), 4);
        tess.AddContour(inner.data(), 2 * sizeof(float), 4);
        ASSERT_TRUE(tess.Tessellate(rule, 3));
        bool ccw = false;
        EXPECT_NEAR(TriangleArea(tess, ccw), expected, 1e-4) << "rule " << rule;
    }
}

TEST(PolygonTessellatorTest, TrianglesMergeIntoConvexPiecesOfTheGivenSize)
{
    // A "C": an outline of 8 corners that is not convex, clockwise so the pieces must be turned.
    std::vector<float> c = {0, 0, 3, 0, 3, 1, 1, 1, 1, 2, 3, 2, 3, 3, 0, 3};
    std::vector<float> clockwise;
    for (int i = 7; i >= 0; --i)
        clockwise.insert(clockwise.end(), {c[i * 2], c[i * 2 + 1]});
    PolygonTessellator tess;
    tess.AddContour(clockwise.data(), 2 * sizeof(float), 8);
    ASSERT_TRUE(tess.Tessellate(PolygonTessellator::kWindingOdd, 8));
    EXPECT_EQ(tess.GetPolygonSize(), 8);
    double area = 0.0;
    EXPECT_TRUE(ConvexPieces(tess, 8, area));
    EXPECT_NEAR(area, 7.0, 1e-4);
    // 6 triangles become at most 3 convex pieces (the C has 2 reflex corners).
    EXPECT_GE(tess.GetElementCount(), 2);
    EXPECT_LE(tess.GetElementCount(), 3);

    // A convex octagon is one piece at size 8 and more than one at size 4.
    std::vector<float> octagon;
    for (int i = 0; i < 8; ++i)
        octagon.insert(octagon.end(), {std::cos(i * 0.785398f), std::sin(i * 0.785398f)});
    PolygonTessellator whole;
    whole.AddContour(octagon.data(), 2 * sizeof(float), 8);
    ASSERT_TRUE(whole.Tessellate(PolygonTessellator::kWindingOdd, 8));
    EXPECT_EQ(whole.GetElementCount(), 1);
    ASSERT_TRUE(whole.Tessellate(PolygonTessellator::kWindingOdd, 4));
    EXPECT_GT(whole.GetElementCount(), 1);
    EXPECT_TRUE(ConvexPieces(whole, 4, area));
}
