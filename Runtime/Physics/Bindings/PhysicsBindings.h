#pragma once
// The script side of 3D and 2D physics: the internal calls behind the managed Physics, Rigidbody,
// Collider, CapsuleCollider, Physics2D and Collider2D (Managed/Engine/*.Bindings.cs). The shell
// adds the table with AddInternalCallTable before the runtime starts.
//
// Ray hits reach scripts as the managed RaycastHit (ten words of hit data, then the collider's
// wrapper at byte 40) and RaycastHit2D (eight words, then the wrapper): the physics managers fill
// the records with native colliders, which are replaced by their wrappers before a script sees
// them.

#include <vector>

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Services/ScriptingTypes.h"

struct ColliderRaycastHit;
struct RaycastHit2DRecord;

// The table ({"OrvelEngine.<Class>::Method", function}); lives as long as the process.
ScriptingInternalCallTable GetPhysicsInternalCalls();

// A new managed RaycastHit array with the hits in their order, each collider as its wrapper (null
// for none). Null when the engine module has no RaycastHit.
ScriptingArrayPtr RaycastHitsToManagedArray(const std::vector<ColliderRaycastHit>& hits);

// Replaces the native collider of each of the first count records of a managed RaycastHit2D
// array by its wrapper.
void ConvertRaycastHit2DColliders(ScriptingArrayPtr results, int count);
