/*
 * Bakes small hand-made scenes down to tile set bytes, then loads them again to check a route
 * round a block, and checks that input without a walkable surface is refused.
 */
#include <gtest/gtest.h>

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/NavMeshSummary.h"
#include "Tools/NavBake/NavMeshBake.h"

namespace
{
// The floor is 10 by 10 at height 0; the block covers x 2 to 8 and z 4 to 6 and is 2 high, far
// above the default climb.
NavBakeInput floorWithBlock()
{
    NavBakeInput input;
    input.verts = {0, 0, 0, 0, 0, 10, 10, 0, 10, 10, 0, 0};
    input.tris = {0, 1, 2, 0, 2, 3};
    const float block[3] = {5, 1, 5}, half[3] = {3, 1, 1};
    AddNavBakeBox(input, block, half);
    return input;
}
} // namespace

TEST(NavMeshBake, BakedTilesLoadAndRouteAroundObstacles)
{
    std::vector<uint8_t> set;
    std::string error;
    ASSERT_TRUE(BakeNavTileSet(floorWithBlock(), NavBakeSettings(), set, error)) << error;
    // Straight through the block would be 8 m; the way round is longer and bends.
    const float from[3] = {5, 0, 1}, to[3] = {5, 0, 9};
    const NavPathSummary summary = SummariseNavMeshPath(set.data(), set.size(), from, to);
    EXPECT_EQ(kNavSuccess, summary.loadStatus);
    EXPECT_EQ(1, summary.tiles);
    EXPECT_GT(summary.polygons, 2);
    ASSERT_TRUE(summary.pathFound);
    // Passing the block's corners at the agent's radius of 0.3 takes about 4.3 + 2.6 + 4.3 = 11.1
    // m, well inside these limits.
    EXPECT_GT(summary.length, 8.5f);
    EXPECT_LT(summary.length, 13.0f);
    EXPECT_GE(summary.corners, 2);
    EXPECT_NE(std::string::npos, FormatNavMeshSummary(summary).find("1 tile, "));
}

TEST(NavMeshBake, NothingWalkableIsAnError)
{
    NavBakeInput wall;
    wall.verts = {0, 0, 0, 0, 10, 0, 10, 10, 0};
    wall.tris = {0, 1, 2};
    std::vector<uint8_t> set;
    std::string error;
    // The wall has no depth in z, so its grid has no rows.
    EXPECT_FALSE(BakeNavTileSet(wall, NavBakeSettings(), set, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(BakeNavTileSet(NavBakeInput(), NavBakeSettings(), set, error));
}
