#pragma once
// The managed Collision of the collision messages (kind 100004): made from the physics manager's
// contact record for the party the record's side names, with the other party's body and collider
// as their wrappers and one ContactPoint per contact point (seen from the told party: its own
// collider first, the normal pointing towards it).

#include "Runtime/Services/ScriptingTypes.h"

struct ContactRecord;
struct ControllerColliderHitRecord;

// A new managed Collision (null without the engine module's class).
ScriptingObjectPtr CreateManagedCollisionFromRecord(const ContactRecord& record);
// A new managed ControllerColliderHit of the record (null without the engine module's class): the
// argument of "OnControllerColliderHit".
void* CreateManagedControllerColliderHit(const ControllerColliderHitRecord& record);

// Registers the script-call module that makes the managed records of collision messages (and the
// maker of controller hits), and takes them out again.
void RegisterCollisionScriptModule();
void UnregisterCollisionScriptModule();
