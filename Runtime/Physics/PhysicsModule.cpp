#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Physics/PrimitiveColliders.h"

namespace
{
PhysicsModule* s_Module = nullptr;
} // namespace

void PhysicsModule::SetColliderFloat(Component& collider, float value)
{
    if (!IsDerivedFrom(collider.GetClassID(), CapsuleCollider::kClassID))
    {
        ORVEL_ERROR_OBJECT(collider.GetInstanceID(),
                           "SetColliderFloat: '%s' is a %s, not a CapsuleCollider; nothing was set", collider.GetName(),
                           Object::GetClassName(&collider));
        return;
    }
    // SetHeight re-applies the attached rigidbody's mass properties itself.
    static_cast<CapsuleCollider&>(collider).SetHeight(value);
}

void CreatePhysicsModule()
{
    if (s_Module != nullptr)
        return;
    s_Module = ORVEL_NEW(kMemPhysics, PhysicsModule)();
    SetPhysicsModule(s_Module);
}

void DestroyPhysicsModule()
{
    if (s_Module == nullptr)
        return;
    if (GetPhysicsModule() == s_Module)
        SetPhysicsModule(nullptr);
    ORVEL_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
}
