#pragma once
// The main job's per-frame report of the dancer's lighting: after each camera render, for the
// renderer on the game object "Dancer" when that camera sees it, the lights the camera's render
// loop chooses for it: on the forward path the main light, the pixel lights and the vertex lights
// of its light block, on the vertex-lit path the fixed-function lights. One line per camera and
// frame:
//   Orvel player: frame 12, camera "PhotoBooth" (forward): the dancer at (0.00, 0.00, 7.00): main
//   light "Sun", pixel lights "Red Lamp", "Blue Lamp", vertex lights none
//
// Main thread only.

struct CullResults;
class Camera;
class GfxDevice;

// The line for one camera render, or nothing when the camera does not see the dancer.
void ReportDancerLights(Camera& camera, const CullResults& results, int frame);

// Told once, in the first frame: a camera whose culling chose the deferred lighting path
//   Orvel player: camera "StageDeferred" renders with the deferred lighting loop
// (a camera that asks for it where the device has none is told the loop it renders with instead;
// nothing for the other paths), and every enabled light that casts shadows, in the light
// manager's order
//   Orvel player: light "Sun" casts hard shadows
void ReportDeferredCamera(const Camera& camera, const CullResults& results);
void ReportShadowCastingLights();
