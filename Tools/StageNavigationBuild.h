#pragma once
// The demo stage's navigation mesh: the lobby floor with the props that stand on it baked into one
// stored tile set, written as "stage.navmesh" beside the levels.

#include <string>

#include "Tools/NavBake/NavMeshBake.h"

inline constexpr const char* kStageNavMeshFileName = "stage.navmesh";

// The floor (10 x 10 at y -1, x -5..5, z 0..10) and the plinth, column and globe as boxes.
NavBakeInput StageNavigationGeometry();
bool WriteStageNavMesh(const std::string& path);
