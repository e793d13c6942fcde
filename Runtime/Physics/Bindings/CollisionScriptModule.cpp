/*
 * Turns native 3D contact and character controller hit records into managed objects for the script
 * messages. RegisterCollisionScriptModule hands the bridge a static module for collisions and a
 * plain function for controller hits. For a collision, CreateManagedCollisionFromRecord first
 * settles which party is being told, then chooses bodies, colliders and signs from that, so both
 * parties can be served from one record. Fields of the managed objects are set by name through
 * SetCollisionField.
 */
#include "Runtime/Physics/Bindings/CollisionScriptModule.h"

#include <cstddef>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// The managed ContactPoint as it lies in an array on 64 bits.
struct ManagedContactPoint
{
    Vector3f point;
    Vector3f normal;
    MonoObject* thisCollider;
    MonoObject* otherCollider;
};
// Two 12-byte vectors and two 8-byte references make 40 with no padding. The contact array is
// filled through this struct, so a change in the managed type has to be repeated here.
static_assert(sizeof(ManagedContactPoint) == 40, "the managed ContactPoint is 40 bytes on 64 bits");
static_assert(offsetof(ManagedContactPoint, thisCollider) == 24, "its colliders follow the two vectors");

MonoObject* CollisionWrapperOf(Object* object) { return object != nullptr ? ToMonoObject(GetOrCreateManagedWrapperDirect(object)) : nullptr; }

// The engine module's class: the script manager's, else the one of the loaded engine module (a
// runtime started without the manager, as the test programs do).
MonoClass* CollisionEngineClass(const char* name)
{
    if (ScriptingClass* klass = GetEngineClass(name, true))
        return ToMonoClass(klass);
    MonoImage* engine = mono_image_loaded("OrvelEngine");
    return engine != nullptr ? mono_class_from_name(engine, "OrvelEngine", name) : nullptr;
}

void SetCollisionField(MonoObject* object, MonoClass* klass, const char* name, void* value)
{
    // A name the managed class lacks is passed over without an error, so a renamed managed field
    // would simply stay at its default. Callers pass the object for reference fields and an
    // address for values.
    if (MonoClassField* field = mono_class_get_field_from_name(klass, name))
        mono_field_set_value(object, field, value);
}

class CollisionScriptModule final : public IScriptCollisionModule
{
public:
    ScriptingObjectPtr CreateManagedCollision(void* collision) override
    {
        // The untyped pointer is cast without a check: the caller must pass a ContactRecord.
        return collision != nullptr ? CreateManagedCollisionFromRecord(*static_cast<const ContactRecord*>(collision)) : nullptr;
    }
    // The 2D records belong to the 2D physics module.
    ScriptingObjectPtr CreateManagedCollision2D(void*) override { return nullptr; }
};

// Registered by address, so it has static lifetime and nobody frees it.
CollisionScriptModule s_CollisionScriptModule;
} // namespace

ScriptingObjectPtr CreateManagedCollisionFromRecord(const ContactRecord& record)
{
    MonoClass* collisionClass = CollisionEngineClass("Collision");
    MonoClass* pointClass = CollisionEngineClass("ContactPoint");
    if (collisionClass == nullptr || pointClass == nullptr)
        return nullptr;
    // Every side other than 0 counts as 1, which keeps both indices within the two-entry arrays.
    // Side 0 gives told 0 and other 1.
    const int told = record.side == 0 ? 0 : 1;
    const int other = 1 - told;
    MonoObject* collision = mono_object_new(mono_domain_get(), collisionClass);
    // The told party's view: the other one's velocity relative to it.
    Vector3f relative = told == 0 ? -record.relativeVelocity : record.relativeVelocity;
    SetCollisionField(collision, collisionClass, "m_RelativeVelocity", &relative);
    // A party without a body leaves m_Rigidbody null, since the wrapper helper maps null to null.
    SetCollisionField(collision, collisionClass, "m_Rigidbody", CollisionWrapperOf(record.bodies[other]));
    SetCollisionField(collision, collisionClass, "m_Collider", CollisionWrapperOf(record.colliders[other]));
    // A record without points gets an empty array, not null.
    MonoArray* contacts = mono_array_new(mono_domain_get(), pointClass, record.points.size());
    for (size_t i = 0; i < record.points.size(); ++i)
    {
        const ContactPointRecord& point = record.points[i];
        auto* element = static_cast<ManagedContactPoint*>(ScriptingArrayElementAddress(contacts, static_cast<int>(i), sizeof(ManagedContactPoint)));
        element->point = point.point;
        // The stored normal fits party 0 as it is; party 1 gets it reversed, so (0, 1, 0) becomes
        // (0, -1, 0).
        element->normal = told == 0 ? point.normal : -point.normal;
        // The array lives on the managed heap: references are stored through the barrier.
        mono_gc_wbarrier_generic_store(&element->thisCollider, CollisionWrapperOf(told == 0 ? point.thisCollider : point.otherCollider));
        // The two colliders swap along with the normal, so thisCollider belongs to the party being
        // told.
        mono_gc_wbarrier_generic_store(&element->otherCollider, CollisionWrapperOf(told == 0 ? point.otherCollider : point.thisCollider));
    }
    SetCollisionField(collision, collisionClass, "m_Contacts", contacts);
    return collision;
}

void* CreateManagedControllerColliderHit(const ControllerColliderHitRecord& record)
{
    MonoClass* hitClass = CollisionEngineClass("ControllerColliderHit");
    if (hitClass == nullptr)
        return nullptr;
    MonoObject* hit = mono_object_new(mono_domain_get(), hitClass);
    SetCollisionField(hit, hitClass, "m_Controller", CollisionWrapperOf(record.controller));
    SetCollisionField(hit, hitClass, "m_Collider", CollisionWrapperOf(record.collider));
    // Copied into locals because the record is const and the field setter takes a non-const
    // pointer.
    Vector3f point = record.point, normal = record.normal, direction = record.moveDirection;
    float length = record.moveLength;
    // The record supplies no push value, so m_Push is set to 0.
    int push = 0;
    SetCollisionField(hit, hitClass, "m_Point", &point);
    SetCollisionField(hit, hitClass, "m_Normal", &normal);
    SetCollisionField(hit, hitClass, "m_MoveDirection", &direction);
    SetCollisionField(hit, hitClass, "m_MoveLength", &length);
    SetCollisionField(hit, hitClass, "m_Push", &push);
    return hit;
}

void RegisterCollisionScriptModule()
{
    SetScriptCollisionModule(&s_CollisionScriptModule);
    SetControllerHitObjectMaker(&CreateManagedControllerColliderHit);
}

void UnregisterCollisionScriptModule()
{
    // Another module may have been registered over this one, as the 2D one does; then the
    // registration is left alone, and a module that wraps this one keeps forwarding to it. The hit
    // maker is cleared in either case.
    if (GetScriptCollisionModule() == &s_CollisionScriptModule)
        SetScriptCollisionModule(nullptr);
    SetControllerHitObjectMaker(nullptr);
}
