#pragma once
// The stage's cloth: a curtain at the back left of the stage, hung from a rail (a static box collider)
// along its top edge, and a ball dropped just in front of it and pushed (a constant force) into
// its lower half, which it swings back as it rolls under it. The curtain is an interactive cloth drawn by a cloth renderer with the "Column"
// renderer's material; its mesh (a grid with both windings, so both faces draw) is an asset of
// the file. Nothing when the cloth classes or the named renderers are missing.

#include <vector>

#include "Runtime/Core/Vector3f.h"

class GameObject;
class SerializedFileWriter;

void AddStageCurtain(SerializedFileWriter& writer, const std::vector<GameObject*>& lobbyRenderers);

inline constexpr const char* kStageCurtainName = "Stage Curtain";
// The curtain's top centre (world), its width and drop.
inline constexpr Vector3f kStageCurtainTop{-4.0f, 0.5f, 8.6f};
inline constexpr float kStageCurtainWidth = 1.0f;
inline constexpr float kStageCurtainDrop = 1.3f;
// The ball starts clear of the curtain (a ball that starts inside the cloth is thrown out at the
// first step and drops past it) and is pushed towards it along +Z.
inline constexpr Vector3f kStageCurtainBallStart{-3.8f, 0.15f, 8.15f};
inline constexpr Vector3f kStageCurtainBallPush{0.0f, 0.0f, 1.0f};
