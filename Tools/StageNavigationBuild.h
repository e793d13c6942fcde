#pragma once
// The demo stage's navigation mesh: the lobby floor with the props that stand on it baked into one
// stored tile set, written as "stage.navmesh" beside the levels and stored in "mainData" as the
// scene's NavMesh asset (named by its NavMeshSettings).

#include <cstdint>
#include <string>
#include <vector>

#include "Tools/NavBake/NavMeshBake.h"

inline constexpr const char* kStageNavMeshFileName = "stage.navmesh";

// The floor (10 x 10 at y -1, x -5..5, z 0..10) and the plinth, column and globe as boxes.
NavBakeInput StageNavigationGeometry();
// The stored tile set of that bake; false (reported) when Recast finds nothing.
bool BakeStageNavTileSet(std::vector<uint8_t>& tileSet);
bool WriteStageNavMesh(const std::string& path);
