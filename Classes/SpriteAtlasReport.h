#pragma once
// The main job's first-frame report of the sprite atlases among the loaded objects: every texture
// that two or more loaded sprites are cut from, one line each (in the order of the first sprite of
// each) with its size and those sprites in load order, each with its rect in texels and its mesh:
//   Orvel player: sprite atlas "Stage Decorations" 128x256 packed 4 sprites: "Deco Star" (0, 0, 64x64: 17 vertices, 45 indices), ...
// or one line saying that there is none.
//
// Main thread only.

void ReportSpriteAtlases();
