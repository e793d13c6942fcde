/*
 * Builds the managed Collision2D object for a 2D contact and hooks that conversion into the script
 * bridge. InstallScript2DCollisionModule wraps the collision module registered at that moment, so
 * 3D collisions pass through to it while 2D records go to CreateManagedCollision2DFromRecord. That
 * function looks up the managed classes, picks the receiver's side, fills the contact array and
 * finally sets the object's private fields by name.
 */
#include "Runtime/Physics/Bindings/Collision2DScripting.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// The managed ContactPoint2D as the engine writes it.
struct ManagedContactPoint2D
{
    Vector2f point;
    Vector2f normal;
    MonoObject* collider;
    MonoObject* otherCollider;
};
// Two 8-byte vectors and two 8-byte references; array elements are written through this struct, so
// its layout must match the managed one.
static_assert(sizeof(ManagedContactPoint2D) == 32, "the managed ContactPoint2D is 32 bytes on 64 bits");

MonoClass* Engine2DClass(const char* name)
{
    if (ScriptingClass* klass = GetEngineClass(name, true))
        return ToMonoClass(klass);
    MonoImage* engine = mono_image_loaded("OrvelEngine");
    return engine != nullptr ? mono_class_from_name(engine, "OrvelEngine", name) : nullptr;
}

MonoObject* Wrapper2D(Object* object) { return object != nullptr ? ToMonoObject(GetOrCreateManagedWrapperDirect(object)) : nullptr; }

void SetCollision2DField(MonoObject* collision, MonoClass* klass, const char* name, void* value)
{
    // A field missing from the managed class is skipped silently. Mono expects the object itself
    // as value for a reference field, but the address of the data for a value type.
    if (MonoClassField* field = mono_class_get_field_from_name(klass, name))
        mono_field_set_value(collision, field, value);
}

Script2DCollisionModule* s_Script2DCollisionModule = nullptr;
} // namespace

ScriptingObjectPtr CreateManagedCollision2DFromRecord(const ContactRecord2D& record)
{
    // Both classes are looked up before anything is allocated, so a missing one leaves no
    // half-filled object.
    MonoClass* collisionClass = Engine2DClass("Collision2D");
    MonoClass* pointClass = Engine2DClass("ContactPoint2D");
    if (collisionClass == nullptr || pointClass == nullptr)
        return nullptr;
    const bool flipped = record.flipped;
    Collider2D* self = flipped ? record.colliderA : record.colliderB;
    Collider2D* other = flipped ? record.colliderB : record.colliderA;
    Rigidbody2D* otherBody = flipped ? record.rigidbodyB : record.rigidbodyA;
    // The sign turns the normal and velocity together with the swapped sides: for a flipped record
    // the normal (0, 1) is handed over as (0, -1).
    const float sign = flipped ? -1.0f : 1.0f;

    MonoDomain* domain = mono_domain_get();
    MonoObject* collision = mono_object_new(domain, collisionClass);
    if (collision == nullptr)
        return nullptr;
    MonoObject* otherBodyWrapper = Wrapper2D(otherBody);
    MonoObject* otherWrapper = Wrapper2D(other);
    MonoObject* selfWrapper = Wrapper2D(self);
    // Clamped to the range 0..2 because the count sizes the array and bounds the reads from
    // record.points: -1 becomes 0 and 3 becomes 2.
    const int count = record.pointCount < 0 ? 0 : (record.pointCount > 2 ? 2 : record.pointCount);
    MonoArray* contacts = mono_array_new(domain, pointClass, static_cast<uintptr_t>(count));
    for (int i = 0; i < count && contacts != nullptr; ++i)
    {
        auto* element = reinterpret_cast<ManagedContactPoint2D*>(mono_array_addr_with_size(contacts, sizeof(ManagedContactPoint2D), static_cast<uintptr_t>(i)));
        element->point = record.points[i];
        element->normal = {record.normal.x * sign, record.normal.y * sign};
        // The array lives on the managed heap: references are stored through the barrier.
        mono_gc_wbarrier_generic_store(&element->collider, otherWrapper);
        mono_gc_wbarrier_generic_store(&element->otherCollider, selfWrapper);
    }
    Vector2f velocity{record.relativeVelocity.x * sign, record.relativeVelocity.y * sign};
    SetCollision2DField(collision, collisionClass, "m_Rigidbody", otherBodyWrapper);
    SetCollision2DField(collision, collisionClass, "m_Collider", otherWrapper);
    SetCollision2DField(collision, collisionClass, "m_Contacts", contacts);
    SetCollision2DField(collision, collisionClass, "m_RelativeVelocity", &velocity);
    return collision;
}

ScriptingObjectPtr Script2DCollisionModule::CreateManagedCollision(void* collision)
{
    return m_Collision3D != nullptr ? m_Collision3D->CreateManagedCollision(collision) : nullptr;
}

ScriptingObjectPtr Script2DCollisionModule::CreateManagedCollision2D(void* collision)
{
    return collision != nullptr ? CreateManagedCollision2DFromRecord(*static_cast<const ContactRecord2D*>(collision)) : nullptr;
}

void InstallScript2DCollisionModule()
{
    if (s_Script2DCollisionModule != nullptr)
        return;
    // The constructor captures the current module, so this must come before the registration
    // below. A 3D module has to be registered earlier to be forwarded to; with none, 3D collisions
    // yield null.
    static Script2DCollisionModule s_Module(GetScriptCollisionModule());
    s_Script2DCollisionModule = &s_Module;
    SetScriptCollisionModule(s_Script2DCollisionModule);
}
