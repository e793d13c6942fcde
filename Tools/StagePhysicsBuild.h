#pragma once
// The stage's physics: static colliders under the floor, the plinth and the dancer's capsule, and
// a few balls with rigid bodies above the dancer's shoulders that fall when the show starts,
// glance off the dancer's capsule and come to rest on the floor either side of it.
//
// The collider objects and the balls are children of the lobby's renderers ("Floor", "Plinth",
// "Dancer"), so they go with them when the caller destroys the renderers after the write.

#include <vector>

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
