#pragma once
// The stage's extras: six capsules with NavMeshAgents that cross the stage from side to side to
// their marks on its baked navigation mesh ("stage.navmesh", handed to the scene's
// NavMeshSettings as a NavMesh asset), around the props, the dancer (a crowd obstacle that
// follows it) and a crate that slides across their rows as a carving obstacle. The stage's step
// wraps the navigation module's in the player loop; the run summary adds the agents, their
// arrivals and the tiles re-carved to the navigation line.

#include <string>

// Loads the tile set at the path and takes the loop's navigation step; false (and no crowd) when
// the file is missing or unusable.
bool StartStageCrowd(const std::string& navMeshPath);
void StopStageCrowd();
// "crowd: 6 agents, all arrived, the last at 5.42 s; 40 tiles re-carved" (or "not all arrived");
// empty without a crowd.
std::string DescribeStageCrowd();
