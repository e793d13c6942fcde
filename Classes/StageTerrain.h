#pragma once
// The stage's terrain: a splat-textured terrain (grass on the flat, rock on the slopes) whose hills
// surround the stage at its sides and behind the camera (on layer 12, which the stage monitor leaves out), with grass, trees
// and a breeze (StageTerrainGreenery.h), a terrain collider, and a ball that rolls from the slope on the right
// down onto the stage floor. The layer wraps the 3D physics' frame step in the player loop so that
// it makes its objects again after a level load took them; the run summary gets a terrain line.
//
// Main thread only.

#include <string>

// Makes the terrain and the ball and takes the loop's physics frame step; false without the
// terrain module or its shaders.
bool StartStageTerrain();
void StopStageTerrain();
// "terrain: 65 x 65 samples (24 x 24 m, 2 levels, 2 splat layers), 7 patches drawn in the first
// frame; 40 trees (26 as meshes, 14 as billboards), 51 detail patches; the ball rolled 7.8 m down
// onto the stage"; empty without the layer.
std::string DescribeStageTerrain();
