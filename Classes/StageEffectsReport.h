#pragma once
// The main job's first-frame report of the effects each camera adds to the stage: every
// projector that falls on something it sees, every lens flare (and light flare) it shows, and
// every GUI texture its GUI layer draws, one line each:
//   Orvel player: camera "PhotoBooth" draws the projector "BlobShadow" onto "Floor"
//   Orvel player: camera "PhotoBooth" draws the lens flare "Blue Lamp Flare" (flare "Stage Flare", 5 elements)
//   Orvel player: camera "PhotoBooth" draws the GUI texture "Logo" at (568, 8, 64, 64)
//
// Main thread only.

struct CullResults;
class Camera;

// The projector lines, from the camera's culling results: called from within its render.
void ReportStageProjectors(const Camera& camera, const CullResults& results);
// The flare and GUI texture lines: called once the camera's render is over, so that its flares
// have the brightness they were drawn with and its GUI layer has taken in the elements added
// since the last draw.
void ReportStageOverlays(Camera& camera);
