#pragma once
// The stage terrain's grass and trees: a waving-grass and a billboard-grass detail layer on the
// ground around the stage, a tree prefab (trunk and crown, drawn with "Nature/Terrain Tree") and
// some fifty trees on the slopes at the sides and at the back, and a steady directional wind
// source in which the trees lean and sway. The terrain's tree distances make the trees near the
// stage meshes and the ones at the back billboards.
//
// Main thread only.

#include <string>
#include <vector>

#include "Runtime/Core/Vector3f.h"

class TerrainData;
class TerrainEntry;

// Fills the data's detail and tree databases (before its after-load step) and appends the
// objects it made (textures, meshes, materials, the hidden prefab) to objects; starts the wind.
void AddStageGreenery(TerrainData& data, const Vector3f& terrainOrigin, std::vector<int>& objects);
// The terrain's tree and detail distances for the performance.
void ApplyStageGreeneryDistances(TerrainEntry& entry);
// Stops the wind (the objects go with the caller's list).
void StopStageGreenery();
// "; 52 trees (34 as meshes, 18 as billboards), 40 detail patches" from the first frame that drew
// trees.
std::string DescribeStageGreenery(int trees, int meshTrees, int billboardTrees, int detailPatches);
