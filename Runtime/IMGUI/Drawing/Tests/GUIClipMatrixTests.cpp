// The clip texture's matrix: a visible rect maps onto the inner 14/16 of the texture, and an
// empty one onto its transparent border.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/IMGUI/Drawing/GUIDrawing.h"

TEST(GUIClipMatrixTest, TheVisibleRectMapsOntoTheInnerTexelsAndAnEmptyOneOntoTheBorder)
{
    const Matrix4x4f m = CalculateGUIClipMatrix(Rectf(20, 30, 100, 50));
    const Vector3f corner = m.MultiplyPoint3(Vector3f(20, 30, 0));
    EXPECT_FLOAT_EQ(corner.x, 0.0625f);
    EXPECT_FLOAT_EQ(corner.y, 0.0625f);
    const Vector3f far = m.MultiplyPoint3(Vector3f(120, 80, 0));
    EXPECT_FLOAT_EQ(far.x, 0.9375f);
    EXPECT_FLOAT_EQ(far.y, 0.9375f);
    for (const Rectf& empty : {Rectf(5, 5, 0, 40), Rectf(5, 5, 40, -3)})
    {
        const Matrix4x4f none = CalculateGUIClipMatrix(empty);
        for (const Vector3f& p : {Vector3f(5, 5, 0), Vector3f(30, 20, 0), Vector3f(-100, 1e6f, 0)})
        {
            const Vector3f uv = none.MultiplyPoint3(p);
            EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
            EXPECT_LT(uv.x, 1.0f / 16.0f) << "on the border column";
            EXPECT_LT(uv.y, 1.0f / 16.0f);
        }
    }
}
