// The choice of a sub-mesh's simplified list from the view that draws it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Meshes/MeshLod.h"

namespace
{
// A sphere of radius 0.5 and lists whose errors are 1, 4 and 16 thousandths.
const AABB kBounds(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
// Errors are lengths in mesh units and grow from list to list. The longestEdge fields keep their
// defaults, which leave the table below to be decided by error alone.
SubMeshLods ThreeLevels()
{
    SubMeshLods lods;
    lods.count = 3;
    lods.levels[0].error = 0.001f;
    lods.levels[1].error = 0.004f;
    lods.levels[2].error = 0.016f;
    return lods;
}

struct Case
{
    const char* name;
    float distance;    // along the view direction; negative: behind the camera
    float scale;       // of the drawing matrix
    float fovDegrees;  // vertical; 0: orthographic, 10 units high
    int width, height;
    // 0 is the full mesh; n stands for levels[n - 1], so 3 is the coarsest list.
    int expected;
};

TEST(MeshLodChoiceTest, TheCoarsestListUnderHalfAPixelAtTheNearestPointIsDrawn)
{
    // 60 degrees over 480 pixels: 415.7 pixels per unit at depth 1.
    const Case cases[] = {
        {"near: only the finest list stays under half a pixel", 2, 1, 60, 640, 480, 1},
        {"at the centre's depth the second list would pass: the nearest point's does not", 3.5f, 1, 60, 640, 480, 1},
        {"farther", 10, 1, 60, 640, 480, 2},
        {"far", 40, 1, 60, 640, 480, 3},
        {"a scale of 4 moves the nearest point and the error", 10, 4, 60, 640, 480, 1},
        {"a tenth of the viewport", 2, 1, 60, 64, 48, 3},
        {"a narrow field of view magnifies", 2, 1, 10, 640, 480, 0},
        {"orthographic: one pixel size everywhere (48 per unit)", 10, 1, 0, 640, 480, 2},
        {"orthographic, a larger target: a finer list", 10, 1, 0, 2560, 1920, 1},
        {"orthographic, a far larger target: the full mesh", 10, 1, 0, 10240, 7680, 0},
        {"the camera inside the bounds", 0.3f, 1, 60, 640, 480, 0},
        {"the bounds reach the camera plane", 0.5f, 1, 60, 640, 480, 0},
        {"behind the camera", -10, 1, 60, 640, 480, 0},
        {"no viewport", 10, 1, 60, 0, 0, 0},
    };
    const SubMeshLods lods = ThreeLevels();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Column-major: elements 12 to 14 are the translation, and the camera looks along negative
        // z, hence -distance.
        float worldView[16] = {c.scale, 0, 0, 0, 0, c.scale, 0, 0, 0, 0, c.scale, 0, 0, 0, -c.distance, 1};
        float projection[16] = {};
        // The substitute height of 1 keeps the row without a viewport from dividing zero by zero.
        const float aspect = float(c.width) / float(c.height > 0 ? c.height : 1);
        if (c.fovDegrees > 0)
        {
            // The cotangent of half the angle: 1.732 for 60 degrees, times half of 480 pixels
            // gives the 415.7 above.
            const float f = 1.0f / std::tan(c.fovDegrees * 0.5f * 3.14159265f / 180.0f);
            projection[0] = f / aspect;
            projection[5] = f;
            projection[10] = -1.002f;
            // With element 15 left at zero, this makes w the depth in front of the camera, so
            // sizes shrink with distance.
            projection[11] = -1;
            projection[14] = -0.2f;
        }
        else
        {
            // 0.2 is 2 / 10 units of height; times 240 pixels it gives 48 per unit. The third
            // list's error is then 0.77 pixels and the second's 0.19, hence 2.
            projection[0] = 0.2f / aspect;
            projection[5] = 0.2f;
            projection[10] = -0.02f;
            projection[14] = -1.0f;
            // w stays 1 at every depth, so distance has no part in the orthographic rows.
            projection[15] = 1;
        }
        MeshLodView view{worldView, projection, c.width, c.height};
        EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, lods), c.expected);
    }

    // Far (10.5 pixels per unit): edges of 0.2, 0.5 and 2.1 pixels. A shaded view takes the
    // coarsest list whose longest edge is at most a pixel; a depth-only view (no edge bound) the
    // coarsest by error alone.
    float worldView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -40, 1};
    float projection[16] = {1.299f, 0, 0, 0, 0, 1.732f, 0, 0, 0, 0, -1.002f, -1, 0, 0, -0.2f, 0};
    SubMeshLods edged = lods;
    edged.levels[0].longestEdge = 0.02f;
    edged.levels[1].longestEdge = 0.05f;
    edged.levels[2].longestEdge = 0.2f;
    const MeshLodView far{worldView, projection, 640, 480};
    EXPECT_EQ(ChooseMeshLodLevel(far, kBounds, edged), 2);
    // The last argument is the edge bound, and 0 turns it off: the third list's error of 0.17
    // pixels is then enough.
    EXPECT_EQ(ChooseMeshLodLevel(far, kBounds, edged, kMeshLodPixelThreshold, 0.0f), 3);
    // The finest list now fails with an edge of 2.1 pixels while the second still passes with 0.5.
    // A failing finer list must not end the search.
    edged.levels[0].longestEdge = 0.2f;
    EXPECT_EQ(ChooseMeshLodLevel(far, kBounds, edged), 2) << "each list by its own edge";
}

TEST(MeshLodChoiceTest, FaultyViewsAndListsDrawTheFullMesh)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float worldView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -40, 1};
    float projection[16] = {1.3f, 0, 0, 0, 0, 1.73f, 0, 0, 0, 0, -1.002f, -1, 0, 0, -0.2f, 0};
    const SubMeshLods lods = ThreeLevels();
    // The view points at the two arrays, so the later writes to them change what it describes
    // without rebuilding it.
    MeshLodView view{worldView, projection, 640, 480};
    // The unspoiled view must give the coarsest list, or the zeros expected below would prove
    // nothing about the faults.
    ASSERT_EQ(ChooseMeshLodLevel(view, kBounds, lods), 3);
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, SubMeshLods()), 0) << "no lists";
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, lods, 0.0f), 0) << "a zero threshold";
    EXPECT_EQ(ChooseMeshLodLevel(MeshLodView{nullptr, projection, 640, 480}, kBounds, lods), 0) << "no matrix";
    EXPECT_EQ(ChooseMeshLodLevel(MeshLodView{worldView, projection, -640, 480}, kBounds, lods), 0) << "a negative viewport";

    SubMeshLods negative = lods;
    // Only the coarsest list is spoiled, so the choice falls back to the next finer one and not to
    // the full mesh.
    negative.levels[2].error = -1.0f;
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, negative), 2) << "a list with a negative error is never taken";
    SubMeshLods tooMany = lods;
    tooMany.count = 99;
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, tooMany), 3) << "a count beyond the lists";

    float oblique[16];
    for (int i = 0; i < 16; ++i)
        oblique[i] = projection[i];
    // Elements 11 and 15 are now both zero, so w is zero for every point and no pixel size follows
    // from it.
    oblique[11] = 0;  // neither perspective nor orthographic
    EXPECT_EQ(ChooseMeshLodLevel(MeshLodView{worldView, oblique, 640, 480}, kBounds, lods), 0);
    worldView[14] = nan;
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, lods), 0) << "a position of NaN";
    // Each fault is undone before the next, so that a result of 0 has a single cause.
    worldView[14] = -40;
    worldView[0] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, lods), 0) << "an infinite scale";
    worldView[0] = 1;
    projection[5] = nan;
    EXPECT_EQ(ChooseMeshLodLevel(view, kBounds, lods), 0) << "a projection of NaN";
}
} // namespace
