#pragma once
// The stage's cloth: a curtain at the back left of the stage, hung from a rail (a static box collider)
// along its top edge, and a ball dropped just in front of it that brushes it down and sets it
// swaying. The curtain is an interactive cloth drawn by a cloth renderer with the "Column"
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
inline constexpr Vector3f kStageCurtainBallStart{-3.8f, 0.15f, 8.5f};
