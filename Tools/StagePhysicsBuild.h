#pragma once
// The stage's physics: static colliders under the floor, the plinth and the dancer's capsule, and
// a few balls with rigid bodies above the dancer's shoulders that fall when the show starts,
// glance off the dancer's capsule and come to rest on the floor either side of it.
//
// The collider objects and the balls are children of the lobby's renderers ("Floor", "Plinth",
// "Dancer"), so they go with them when the caller destroys the renderers after the write.

#include <vector>

#include "Runtime/Core/Vector3f.h"

class GameObject;
class SerializedFileWriter;

// Adds the colliders and the balls to the file; nothing when the physics classes or the named
// renderers are missing. The balls share the "Globe" renderer's mesh and material.
void AddStagePhysics(SerializedFileWriter& writer, const std::vector<GameObject*>& lobbyRenderers);

// Where the balls start (world positions; radius 0.25), for the checks of the run.
struct StagePropStart
{
    float x, y, z;
};
const std::vector<StagePropStart>& StagePropStarts();

// The stage banner, a board hung from the world by two hinges along its top edge, above the left
// of the stage; a ball dropped onto its top edge knocks it swinging and breaks its right hinge
// (break force kStageBannerHingeBreakForce). The walking extra, the dancer's capsule at half size
// with a character controller, which the player walks round the plinth. Nothing when the joint or
// controller classes or the named renderers are missing.
void AddStageBannerAndWalker(SerializedFileWriter& writer, const std::vector<GameObject*>& lobbyRenderers);
inline constexpr const char* kStageBannerName = "Hinged Banner";
inline constexpr const char* kStageWalkerName = "Walking Extra";
inline constexpr Vector3f kStageBannerPosition{-1.3f, 1.4f, 7.5f};
inline constexpr Vector3f kStageBannerBallStart{-1.55f, 3.0f, 7.32f};
inline constexpr float kStageBannerHingeBreakForce = 12.0f;
inline constexpr Vector3f kStageWalkerStart{2.6f, -0.45f, 3.4f};
