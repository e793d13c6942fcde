// The LOD group table: per-camera selection of the levels and the cross-fade (perspective and
// orthographic cameras, bias, maximum level), the fade band, and removal by moving the last
// record into the freed slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Rendering/LODGroupManager.h"

namespace
{
// Owners are only stored and handed back by the table, never dereferenced.
LODGroup* FakeOwner(uintptr_t n) { return reinterpret_cast<LODGroup*>(n * 16); }

// The description holds a bare pointer into heights, so the vector must stay alive for as long as
// the description is in use. The tests keep it in a local that outlives the table calls.
LODGroupDescription Describe(const std::vector<float>& heights, float transition = 0.0f)
{
    LODGroupDescription description;
    description.screenRelativeHeights = heights.data();
    description.lodCount = static_cast<int>(heights.size());
    description.screenRelativeTransitionHeight = transition;
    return description;
}

struct Selection
{
    // Bit i stands for level i, so 2 is level 1 alone and 6 is levels 1 and 2 during a cross-fade.
    // A fade from the last level sets the bit after it too: with three levels, 4 becomes 12.
    uint8_t mask;
    // 1 for a level shown alone, 0 for a culled group, and in a fade band the remaining distance
    // divided by the width of the band.
    float fade;
};

// The selection of record 1 of a table with one group at the origin.
Selection SelectOne(LODGroupManager& manager, const LODParameters& camera)
{
    // Both arrays start with values that no selection here yields, so an entry the table fails to
    // write shows up as a mismatch. The count includes the reserved record 0, which is why one
    // group needs two entries.
    std::vector<uint8_t> masks(manager.GetLODGroupCount(), 0xff);
    std::vector<float> fades(manager.GetLODGroupCount(), -1.0f);
    manager.ComputeLODMasks(camera, masks.data(), fades.data());
    // The reserved record is never selected.
    EXPECT_EQ(masks[0], 0);
    EXPECT_EQ(fades[0], 0.0f);
    return {masks[1], fades[1]};
}

// The camera sits on the z axis, so the argument is its distance only from a group at the origin.
// For a group elsewhere the caller has to allow for the offset.
LODParameters PerspectiveAt(float distance, float fieldOfView = 60.0f)
{
    LODParameters camera;
    camera.cameraPosition = Vector3f(0.0f, 0.0f, distance);
    camera.fieldOfView = fieldOfView;
    camera.isOrthographic = false;
    return camera;
}

// The size term is twice orthoSize: size 1 compares as 2, size 6 as 12. With the distance
// multiplied in, 5000 would lie beyond the last level of the groups used here, and the cases that
// expect a level would fail.
LODParameters OrthographicOfSize(float orthoSize)
{
    LODParameters camera;
    // Far away: an orthographic camera's selection does not depend on its distance.
    camera.cameraPosition = Vector3f(0.0f, 0.0f, 5000.0f);
    camera.orthoSize = orthoSize;
    camera.isOrthographic = true;
    return camera;
}

// Size term of a 60 degree perspective camera: 2 tan 30 degrees.
const float kSize60 = 2.0f * std::tan(30.0f * static_cast<float>(M_PI) / 180.0f);

TEST(LODGroupManager, SelectsTheLevelForTheCameraAndCrossFadesNearALevelDistance)
{
    // Levels 0.6 / 0.3 / 0.1 of a group of world size 1: level distances 1/0.6, 1/0.3 and 10,
    // compared with the camera's size term times its distance.
    const std::vector<float> heights = {0.6f, 0.3f, 0.1f};
    // About 0.1515: the gap between the first level's distance, 1.667, and the distance at which
    // the height has dropped by the transition, 1.818. The same width is used at the other levels
    // too.
    const float fadeWidth = 1.0f / 0.55f - 1.0f / 0.6f; // transition 0.05 below 0.6
    struct Case
    {
        const char* what;
        LODParameters camera;
        float transition;
        float bias;
        int maximumLevel;
        uint8_t mask;
        float fade;
    };
    // Dividing by kSize60 cancels the size term, so PerspectiveAt(9.9f / kSize60) compares as
    // exactly 9.9. The bias divides the product: 2.309 becomes 1.155 with bias 2 (below 1.667,
    // level 0) and 4.619 with bias 0.5 (above 3.333, level 2). A field of view of 30 degrees has
    // the term 0.536, and at distance 2 that gives 1.07, level 0 again.
    const Case cases[] = {
        {"2.309 lies between 1.667 and 3.333: level 1", PerspectiveAt(2.0f), 0.0f, 1.0f, 0, 2, 1.0f},
        {"close: the finest level", PerspectiveAt(1.0f), 0.0f, 1.0f, 0, 1, 1.0f},
        {"just inside the last distance", PerspectiveAt(9.9f / kSize60), 0.0f, 1.0f, 0, 4, 1.0f},
        {"beyond the last distance: culled", PerspectiveAt(10.5f / kSize60), 0.0f, 1.0f, 0, 0, 0.0f},
        {"camera on the reference point", PerspectiveAt(0.0f), 0.0f, 1.0f, 0, 1, 1.0f},
        {"bias 2 halves the size term: level 0 at distance 2", PerspectiveAt(2.0f), 0.0f, 2.0f, 0, 1, 1.0f},
        {"bias 0.5 doubles it: level 2", PerspectiveAt(2.0f), 0.0f, 0.5f, 0, 4, 1.0f},
        {"narrow field of view keeps finer levels", PerspectiveAt(2.0f, 30.0f), 0.0f, 1.0f, 0, 1, 1.0f},
        {"maximum level 1: near the camera level 1", PerspectiveAt(0.5f), 0.0f, 1.0f, 1, 2, 1.0f},
        {"maximum level 2: only the coarsest", PerspectiveAt(0.5f), 0.0f, 1.0f, 2, 4, 1.0f},
        {"maximum level 3 with three levels: culled", PerspectiveAt(0.5f), 0.0f, 1.0f, 3, 0, 0.0f},
        {"maximum level 8: culled", PerspectiveAt(0.5f), 0.0f, 1.0f, 8, 0, 0.0f},
        {"0.1 short of level 1's distance: levels 1 and 2 fading",
         PerspectiveAt((1.0f / 0.3f - 0.1f) / kSize60), 0.05f, 1.0f, 0, 6, 0.1f / fadeWidth},
        {"0.2 short: outside the band", PerspectiveAt((1.0f / 0.3f - 0.2f) / kSize60), 0.05f, 1.0f, 0, 2, 1.0f},
        {"0.1 short of the last distance: fades towards no level",
         PerspectiveAt((10.0f - 0.1f) / kSize60), 0.05f, 1.0f, 0, 12, 0.1f / fadeWidth},
        {"orthographic: size term 2 selects level 1", OrthographicOfSize(1.0f), 0.0f, 1.0f, 0, 2, 1.0f},
        {"orthographic: size term 12 is culled", OrthographicOfSize(6.0f), 0.0f, 1.0f, 0, 0, 0.0f},
        {"orthographic with bias 4: level 0", OrthographicOfSize(1.5f), 0.0f, 4.0f, 0, 1, 1.0f},
        {"orthographic 0.1 short of level 1: fading", OrthographicOfSize((1.0f / 0.3f - 0.1f) / 2.0f), 0.05f, 1.0f,
         0, 6, 0.1f / fadeWidth},
        {"orthographic maximum level 1", OrthographicOfSize(0.1f), 0.0f, 1.0f, 1, 2, 1.0f},
    };
    for (const Case& c : cases)
    {
        // Bias and maximum level belong to the manager, so a new one for each case keeps the
        // settings of one row from reaching the next.
        LODGroupManager manager;
        manager.SetLODBias(c.bias);
        manager.SetMaximumLODLevel(c.maximumLevel);
        ASSERT_EQ(manager.AddLODGroup(FakeOwner(1), Describe(heights, c.transition), Vector3f(0, 0, 0), 1.0f), 1);
        const Selection selection = SelectOne(manager, c.camera);
        EXPECT_EQ(selection.mask, c.mask) << c.what;
        // Dividing by the narrow band magnifies rounding errors of the distance about 6.6 times,
        // hence a wider tolerance than for the stored distances.
        EXPECT_NEAR(selection.fade, c.fade, 1e-3f) << c.what;
    }
    // Checks the numbers that the case texts rely on: 2 * 1.1547 is the 2.309 of the first row,
    // and 0.1 / 0.1515 is the 0.66 of the fading rows.
    EXPECT_NEAR(kSize60, 1.1547f, 1e-4f);
    EXPECT_NEAR(0.1f / fadeWidth, 0.66f, 1e-3f);
}

TEST(LODGroupManager, RecordHoldsDistancesAndTheFadeBandWhichVanishesWhenTheTransitionReachesTheFirstLevel)
{
    const std::vector<float> heights = {0.6f, 0.3f, 0.1f};
    struct Case
    {
        float transition;
        float fadeWidth;
    };
    const Case cases[] = {
        {0.05f, 1.0f / 0.55f - 1.0f / 0.6f},
        {0.0f, 0.0f},
        // Not above 0.00001: no cross-fade.
        {0.00001f, 0.0f},
        {-0.2f, 0.0f},
        // At or beyond the first level's height the band would be infinite or negative.
        {0.6f, 0.0f},
        {0.9f, 0.0f},
    };
    for (const Case& c : cases)
    {
        LODGroupManager manager;
        // World size 2 doubles the distances and the band alike: 2 / 0.6 = 3.333, 2 / 0.1 = 20
        // with the square 400, and a band of 0.303 for transition 0.05.
        manager.AddLODGroup(FakeOwner(1), Describe(heights, c.transition), Vector3f(1, 2, 3), 2.0f);
        const LODGroupRecord& record = manager.GetRecord(1);
        EXPECT_NEAR(record.fadeDistance, 2.0f * c.fadeWidth, 1e-5f) << c.transition;
        EXPECT_GE(record.fadeDistance, 0.0f) << c.transition;
        EXPECT_EQ(record.lodCount, 3);
        EXPECT_EQ(record.owner, FakeOwner(1));
        EXPECT_EQ(record.forceMask, 0);
        EXPECT_EQ(record.worldReferencePoint, Vector3f(1, 2, 3));
        EXPECT_NEAR(record.distances[0], 2.0f / 0.6f, 1e-5f);
        EXPECT_NEAR(record.distances[2], 20.0f, 1e-5f);
        // The slot after the last level in use reads 0.
        EXPECT_EQ(record.distances[3], 0.0f);
        EXPECT_NEAR(record.maxDistanceSqr, 400.0f, 1e-3f);

        // Every camera gets a defined selection: a mask of the group's levels and a fade in 0..1.
        for (float distance : {0.0f, 1.0f, 2.9f, 3.0f, 8.6f, 17.3f, 30.0f})
        {
            // The added 3 makes up for the z of the reference point. Its x of 1 and y of 2 remain,
            // so the true distance is the root of distance squared plus 5: 2.24 at the nearest,
            // which selects level 0, and 17.44 for 17.3, which compares as 20.14 and is culled.
            const Selection selection = SelectOne(manager, PerspectiveAt(distance + 3.0f));
            EXPECT_FALSE(std::isnan(selection.fade)) << c.transition << " at " << distance;
            EXPECT_GE(selection.fade, 0.0f) << c.transition << " at " << distance;
            EXPECT_LE(selection.fade, 1.0f) << c.transition << " at " << distance;
        }
    }
}

TEST(LODGroupManager, MovingChangesOnlyThePointAndUpdatingRecomputesTheDistances)
{
    const std::vector<float> heights = {0.5f, 0.25f};
    LODGroupManager manager;
    manager.AddLODGroup(FakeOwner(1), Describe(heights), Vector3f(0, 0, 0), 1.0f);
    // The level distances stay 1 / 0.5 = 2 and 1 / 0.25 = 4. Measured from the old point, the
    // camera at z 11 would compare as 12.7 and the group would be culled, so the mask of 1 below
    // proves that the new point is used.
    manager.UpdateLODGroupPosition(1, Vector3f(0, 0, 10));
    EXPECT_EQ(manager.GetRecord(1).worldReferencePoint, Vector3f(0, 0, 10));
    EXPECT_NEAR(manager.GetRecord(1).distances[1], 4.0f, 1e-6f);
    // The camera at distance 1 from the moved point.
    EXPECT_EQ(SelectOne(manager, PerspectiveAt(11.0f)).mask, 1);

    // Size 3 gives 3 / 0.5 = 6 and 3 / 0.25 = 12, and the squared maximum has to follow: 144.
    manager.UpdateLODGroupParameters(1, FakeOwner(1), Describe(heights), Vector3f(0, 0, 10), 3.0f);
    EXPECT_NEAR(manager.GetRecord(1).distances[0], 6.0f, 1e-6f);
    EXPECT_NEAR(manager.GetRecord(1).distances[1], 12.0f, 1e-6f);
    EXPECT_NEAR(manager.GetRecord(1).maxDistanceSqr, 144.0f, 1e-3f);
}

TEST(LODGroupManager, RemovingMovesTheLastRecordIntoTheFreedSlotAndNamesItsOwner)
{
    const std::vector<float> heights = {0.5f};
    LODGroupManager manager;
    for (uintptr_t owner = 1; owner <= 3; ++owner)
        EXPECT_EQ(manager.AddLODGroup(FakeOwner(owner), Describe(heights), Vector3f(float(owner), 0, 0), 1.0f),
                  static_cast<int>(owner));
    EXPECT_EQ(manager.GetLODGroupCount(), 4);

    // The returned owner is the one whose index has changed, here from 3 to 1, so that the caller
    // can correct the index it keeps. Null means that no record moved, which covers both removing
    // the last record and a refused index.
    EXPECT_EQ(manager.RemoveLODGroup(1), FakeOwner(3));
    ASSERT_EQ(manager.GetLODGroupCount(), 3);
    EXPECT_EQ(manager.GetRecord(1).owner, FakeOwner(3));
    EXPECT_EQ(manager.GetRecord(1).worldReferencePoint, Vector3f(3, 0, 0));
    EXPECT_EQ(manager.GetRecord(2).owner, FakeOwner(2));
    // The last record: nothing moves.
    EXPECT_EQ(manager.RemoveLODGroup(2), nullptr);
    EXPECT_EQ(manager.GetLODGroupCount(), 2);

    // Indices that name no real record are refused and change nothing.
    for (int index : {0, 2, -1, 7})
    {
        // Index 0 is the reserved record and 2 is now one past the end. The capture is made anew
        // for each index, so that a report from an earlier one cannot satisfy the check.
        CapturedReports reports;
        EXPECT_EQ(manager.RemoveLODGroup(index), nullptr) << index;
        EXPECT_TRUE(reports.Contains("no LOD group record")) << index;
        EXPECT_EQ(manager.GetLODGroupCount(), 2) << index;
    }
    for (int index : {0, 2, -1})
    {
        CapturedReports reports;
        // Owner 9 occurs nowhere else, so a write through a refused index would show in the owners
        // read below.
        manager.UpdateLODGroupParameters(index, FakeOwner(9), Describe(heights), Vector3f(0, 0, 0), 1.0f);
        EXPECT_TRUE(reports.Contains("no LOD group record")) << index;
        EXPECT_EQ(manager.GetRecord(0).owner, nullptr) << index;
        EXPECT_EQ(manager.GetRecord(1).owner, FakeOwner(3)) << index;
    }
}

TEST(LODGroupManager, ANegativeMaximumLevelIsTakenAsZeroAndMoreThanEightLevelsAsEight)
{
    // Ten heights, two more than a record holds. Level 8 would reach to distance 10, so the camera
    // that compares as 5.5 is culled only if that level was really left out.
    const std::vector<float> heights = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f};
    LODGroupManager manager;
    manager.SetMaximumLODLevel(-3);
    EXPECT_EQ(manager.GetMaximumLODLevel(), 0);
    manager.AddLODGroup(FakeOwner(1), Describe(heights), Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(manager.GetRecord(1).lodCount, kMaximumLODLevels);
    // Level 7 (height 0.2, distance 5) is the last kept; levels 8 and 9 are not read.
    EXPECT_NEAR(manager.GetRecord(1).maxDistanceSqr, 25.0f, 1e-3f);
    EXPECT_EQ(SelectOne(manager, PerspectiveAt(0.5f)).mask, 1);
    // Level 7's bit is the top bit of the byte.
    EXPECT_EQ(SelectOne(manager, PerspectiveAt(4.5f / kSize60)).mask, 0x80);
    EXPECT_EQ(SelectOne(manager, PerspectiveAt(5.5f / kSize60)).mask, 0);
}
} // namespace
