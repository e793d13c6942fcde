// The tessellator: covered area and winding of the triangles for a plain square, a square with a
// hole wound the other way, overlapping contours under non-zero winding, and degenerate input.
#include <gtest/gtest.h>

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
