#pragma once
// The managed Collision2D of the 2D collision messages, made from the 2D physics' contact record
// (ContactRecord2D, message argument type 100007): the other side's body and collider, one
// ContactPoint2D per contact point and the relative velocity, as the receiving side sees them
// (the record's flipped flag says the receiver is side A: the other side is B, the normals and the
// velocity turn round).
//
// Script2DCollisionModule is the script bridge's collision module for the 2D messages; the 3D
// messages go on to the module that was registered before it (none: null).
//
// Main thread only.

#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Services/ScriptingTypes.h"

struct ContactRecord2D;

// Null when the engine module has no Collision2D or ContactPoint2D.
ScriptingObjectPtr CreateManagedCollision2DFromRecord(const ContactRecord2D& record);

class Script2DCollisionModule final : public IScriptCollisionModule
{
public:
    explicit Script2DCollisionModule(IScriptCollisionModule* collision3D) : m_Collision3D(collision3D) {}
    ScriptingObjectPtr CreateManagedCollision(void* collision) override;
    ScriptingObjectPtr CreateManagedCollision2D(void* collision) override;

private:
    IScriptCollisionModule* m_Collision3D;
};

// Registers the module once (over the collision module registered so far).
void InstallScript2DCollisionModule();
