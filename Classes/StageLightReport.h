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

// The stage's music-driven effects, from the account their monitor script keeps in the
// preferences ("OrvelDemo@effects-second", "OrvelDemo@effects"): with --report effects, once a
// second of game time, the second's bar levels of the first equalizer row and the driven light,
//   Orvel player: effects at 3 s: bars 4.2 6.0 ...; light "Stage Effect Light" colour (0.42, 0.4, 1.0) intensity 0.74
// and the summary's line
//   Orvel player: effects: 96 bars, 12 channel effects, light "Stage Effect Light" intensity 0.3-1.0, particle set switches 5, bursts 3
// (nothing when no monitor ran).
void ReportStageEffectsEachSecond(double gameTime);
void PrintStageEffectsSummary();
