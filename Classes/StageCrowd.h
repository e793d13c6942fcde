#pragma once
// The stage's extras: a small crowd that crosses the stage from side to side on its baked
// navigation mesh ("stage.navmesh"), around the props and the dancer, drawn as capsules. The crowd
// runs as the player loop's navigation step; the run summary adds its agents and arrivals to the
// navigation line.

#include <string>

// Loads the tile set at the path and takes the loop's navigation step; false (and no crowd) when
// the file is missing or unusable.
bool StartStageCrowd(const std::string& navMeshPath);
void StopStageCrowd();
// "crowd: 6 agents, all arrived, the last at 5.42 s" (or "not all arrived"); empty without a crowd.
std::string DescribeStageCrowd();
