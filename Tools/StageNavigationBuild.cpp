/*
 * Builds the stage's navigation mesh in steps that feed one another: fixed geometry, a bake into
 * memory, then an atomic file write. A failed bake or write logs its reason and returns false, and
 * the file is only written after a successful bake.
 */
#include "Tools/StageNavigationBuild.h"

#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"

NavBakeInput StageNavigationGeometry()
{
    NavBakeInput input;
    // The floor, facing up.
    input.verts = {-5, -1, 0, -5, -1, 10, 5, -1, 10, 5, -1, 0};
    // The winding makes the floor face up: for both triangles the cross product of the edges from
    // vertex 0 is (0, 100, 0).
    input.tris = {0, 1, 2, 0, 2, 3};
    // The props the dancers walk around (the dancer itself moves, so it is left out).
    const float plinth[3] = {0, -0.5f, 4}, plinthHalf[3] = {0.5f, 0.5f, 0.5f};
    const float column[3] = {1.5f, 0, 6}, columnHalf[3] = {0.5f, 1, 0.5f};
    // Spans y 0 to 1, one unit above the floor, whereas the plinth (-1 to 0) and column (-1 to 1)
    // rest on it.
    const float globe[3] = {-1.5f, 0.5f, 6}, globeHalf[3] = {0.5f, 0.5f, 0.5f};
    AddNavBakeBox(input, plinth, plinthHalf);
    AddNavBakeBox(input, column, columnHalf);
    AddNavBakeBox(input, globe, globeHalf);
    return input;
}

bool BakeStageNavTileSet(std::vector<uint8_t>& tileSet)
{
    std::string error;
    if (!BakeNavTileSet(StageNavigationGeometry(), NavBakeSettings(), tileSet, error))
    {
        ORVEL_ERROR("Data build: the stage's navigation mesh could not be baked (%s)", error.c_str());
        return false;
    }
    return true;
}

bool WriteStageNavMesh(const std::string& path)
{
    std::vector<uint8_t> tileSet;
    // The bake has already reported its error.
    if (!BakeStageNavTileSet(tileSet))
        return false;
    std::string error;
    if (!WriteFileAtomically(path, tileSet.data(), tileSet.size(), &error))
    {
        ORVEL_ERROR("Data build: could not write the navigation mesh '%s' (%s)", path.c_str(), error.c_str());
        return false;
    }
    return true;
}
