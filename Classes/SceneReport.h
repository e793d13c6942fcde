#pragma once
// The main job's account of the scene and camera work: the start scene's Initializer (on "Start")
// and the scene it asked for, the frames until that scene's camera rig ("Camera Rig") was there,
// the time the introduction handed the camera over, the rig's rail and the main camera's field
// of view, and how often the dance manager set up another dancer after the first:
//     Orvel player: scene: start → "Stage" in 31 frames; introduction done at 4.2 s; camera: rail 2 of 3, fov 60 → 30; dancers changed 1 time
// (parts the run did not reach say so: "introduction not done", "no camera rig").
//
// Main thread only.

// Samples the scene after a player-loop pass.
void SampleSceneWork();
void PrintSceneSummary();
