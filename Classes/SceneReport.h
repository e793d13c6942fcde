#pragma once
// The main job's account of the scene and camera work: the start scene's Initializer (on "Start")
// and the scene it asked for, the frames until that scene's camera rig ("Camera Rig") was there,
// the time the introduction handed the camera over, the rig's rail and the main camera's field
// of view, how often the dance managers (the lobby's "Dance Manager" and a stage scene's own
// "Streaming Dance Manager") set up another dancer after their first, and the frames their touch
// controllers turned the dancers' heads:
//     Orvel player: scene: start → "Stage" in 31 frames; introduction done at 4.2 s; camera: rail 2 of 3, fov 60 → 30; dancers changed 1 time; heads turned 99 frames
// (parts the run did not reach say so: "introduction not done", "no camera rig"; "no introduction
// on the stage's manager" when the manager that runs the stage carries none).
//
// Main thread only.

// Samples the scene after a player-loop pass.
void SampleSceneWork();
void PrintSceneSummary();
