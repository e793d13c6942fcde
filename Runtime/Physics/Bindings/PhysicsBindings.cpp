/*
 * Implements the native side of the script calls for 3D and 2D physics and lists them in one table
 * for registration. Each function receives managed pointers, resolves the native object or
 * manager, makes the call and converts the result back. Raycast results need the most work,
 * because managed hits carry a collider wrapper where native ones carry a pointer: 3D hits are
 * copied field by field, while 2D hits are written straight into the script's array and then
 * converted in place by ConvertRaycastHit2DColliders.
 */
#include "Runtime/Physics/Bindings/PhysicsBindings.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "Runtime/Core/AABB.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// A direction not longer than this (the float nearest 1e-5) casts no ray.
constexpr float kPhysicsMinDirectionLength = 0.00001f;

// The managed RaycastHit: the native record with the collider's wrapper in the collider's place.
struct ManagedRaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID;
    float distance;
    Vector2f uv;
    MonoObject* collider;
};
// Compares the total size only; a field reordered on one side would pass unnoticed.
static_assert(sizeof(ManagedRaycastHit) == sizeof(ColliderRaycastHit), "one layout on both sides");

struct ManagedRaycastHit2D
{
    Vector2f centroid, point, normal;
    float distance, fraction;
    MonoObject* collider;
};
// The 2D manager writes native records straight into the managed array, so the sizes must agree
// and the collider must sit at the same offset for the in-place conversion.
static_assert(sizeof(ManagedRaycastHit2D) == sizeof(RaycastHit2DRecord) &&
                  offsetof(ManagedRaycastHit2D, collider) == offsetof(RaycastHit2DRecord, collider),
              "one layout on both sides");

// The ray (origin, direction / length) when the direction is long enough to cast.
bool PhysicsFormRay(const Vector3f& origin, const Vector3f& direction, PhysicsRay& ray)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated test so that a length that is not a number is refused too. On refusal
    // ray is left untouched.
    if (!(length > kPhysicsMinDirectionLength))
        return false;
    ray.origin = origin;
    // Normalised so that hit distances are in world units whatever length the script passed: (0,
    // 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    ray.direction = direction * (1.0f / length);
    return true;
}

MonoObject* PhysicsWrapperOf(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }

// The engine module's RaycastHit: the script manager's, else the one of the loaded engine module
// (a runtime started without the manager, as the test programs do).
ScriptingClass* ColliderRaycastHitClass()
{
    // The class can still be missing after both lookups; RaycastHitsToManagedArray then returns
    // null.
    if (ScriptingClass* klass = GetEngineClass("RaycastHit", true))
        return klass;
    MonoImage* engine = mono_image_loaded("OrvelEngine");
    MonoClass* klass = engine != nullptr ? mono_class_from_name(engine, "OrvelEngine", "RaycastHit") : nullptr;
    return klass != nullptr ? FromMonoClass(klass) : nullptr;
}

// --- Physics -----------------------------------------------------------------------------------
void Physics_INTERNAL_get_gravity(Vector3f* value)
{
    // Without a physics manager a script reads the default gravity, while the setter below drops
    // its value.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : PhysicsManager::kDefaultGravity;
}
void Physics_INTERNAL_set_gravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}

MonoBoolean Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* hit,
                                                   float distance, int layerMask)
{
    // Cleared before any early return, so a miss leaves a null collider. The other fields of hit
    // keep what the caller had in them.
    hit->collider = nullptr;
    PhysicsRay ray;
    if (!PhysicsFormRay(*origin, *direction, ray))
        return 0;
    // The ray is cast into a native local, and the managed hit is filled from it after success, so
    // a native collider pointer never lands in the managed reference.
    ColliderRaycastHit found;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // The cast keeps the bits of the mask: -1 from a script becomes a mask with all 32 layers set.
    if (manager == nullptr || !manager->Raycast(ray, distance, static_cast<uint32_t>(layerMask), found))
        return 0;
    hit->point = found.point;
    hit->normal = found.normal;
    hit->faceID = found.faceID;
    hit->distance = found.distance;
    hit->uv = found.uv;
    hit->collider = PhysicsWrapperOf(found.collider);
    return 1;
}

MonoArray* Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance, int layerMask)
{
    PhysicsRay ray;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A missing manager or a direction too short gives the script an empty array, so it can loop
    // over the result without a null test.
    if (manager == nullptr || !PhysicsFormRay(*origin, *direction, ray))
        return RaycastHitsToManagedArray({});
    return RaycastHitsToManagedArray(manager->RaycastAll(ray, distance, static_cast<uint32_t>(layerMask)));
}

// --- Rigidbody ---------------------------------------------------------------------------------
Rigidbody& RigidbodyOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Rigidbody>(self); }

// The Rigidbody calls resolve self through RigidbodyOrRaise, which returns a reference. There is
// no null to test for here: a failed lookup has to be dealt with inside that helper.
void Rigidbody_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = RigidbodyOrRaise(self).GetVelocity(); }
void Rigidbody_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { RigidbodyOrRaise(self).SetVelocity(*value); }
void Rigidbody_INTERNAL_get_angularVelocity(MonoObject* self, Vector3f* value) { *value = RigidbodyOrRaise(self).GetAngularVelocity(); }
MonoBoolean Rigidbody_get_isKinematic(MonoObject* self) { return RigidbodyOrRaise(self).GetIsKinematic() ? 1 : 0; }
// Booleans cross the border as MonoBoolean, where any value but 0 counts as true; getters hand
// back exactly 0 or 1.
void Rigidbody_set_isKinematic(MonoObject* self, MonoBoolean value) { RigidbodyOrRaise(self).SetIsKinematic(value != 0); }
void Rigidbody_set_freezeRotation(MonoObject* self, MonoBoolean value) { RigidbodyOrRaise(self).SetFreezeRotation(value != 0); }
// The force mode goes on as a plain integer, with no range check at this level.
void Rigidbody_INTERNAL_CALL_AddForce(MonoObject* self, const Vector3f* force, int mode) { RigidbodyOrRaise(self).AddForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddTorque(MonoObject* self, const Vector3f* torque, int mode) { RigidbodyOrRaise(self).AddTorque(*torque, mode); }
void Rigidbody_set_sleepVelocity(MonoObject* self, float value) { RigidbodyOrRaise(self).SetSleepVelocity(value); }
void Rigidbody_set_sleepAngularVelocity(MonoObject* self, float value) { RigidbodyOrRaise(self).SetSleepAngularVelocity(value); }
void Rigidbody_set_maxAngularVelocity(MonoObject* self, float value) { RigidbodyOrRaise(self).SetMaxAngularVelocity(value); }

// --- Collider, CapsuleCollider -----------------------------------------------------------------
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return PhysicsWrapperOf(ScriptingObjectToObjectOrRaise<Collider>(self).GetAttachedRigidbody());
}
// The bounds are written through a pointer to the script's own struct, so AABB must be laid out
// like its managed counterpart.
void Collider_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = ScriptingObjectToObjectOrRaise<Collider>(self).GetBounds(); }

CapsuleCollider& CapsuleOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<CapsuleCollider>(self); }
void CapsuleCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value) { *value = CapsuleOrRaise(self).GetCenter(); }
float CapsuleCollider_get_radius(MonoObject* self) { return CapsuleOrRaise(self).GetRadius(); }
float CapsuleCollider_get_height(MonoObject* self) { return CapsuleOrRaise(self).GetHeight(); }
int CapsuleCollider_get_direction(MonoObject* self) { return CapsuleOrRaise(self).GetDirection(); }

// --- Physics2D, Collider2D ---------------------------------------------------------------------
struct ManagedRay
{
    // Read through a pointer to the managed ray, so the origin must come first and the direction
    // directly after it.
    Vector3f origin, direction;
};

int Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const ManagedRay* ray, MonoArray* results, float distance, int layerMask)
{
    const int capacity = results != nullptr ? ScriptingArrayLength(results) : 0;
    // Covers a null array as well as an empty one, before the address of element 0 is taken.
    if (capacity == 0)
        return 0;
    Physics2DManager* manager = GetPhysics2DManager();
    if (manager == nullptr)
        return 0;
    auto* records = static_cast<RaycastHit2DRecord*>(ScriptingArrayElementAddress(results, 0, sizeof(RaycastHit2DRecord)));
    // Unlike the 3D calls, the direction is passed on without PhysicsFormRay, neither measured nor
    // normalised here. The capacity limits how many records the manager may write.
    const int copied = manager->GetRayIntersectionNonAlloc(ray->origin, ray->direction, distance, static_cast<uint32_t>(layerMask),
                                                           records, capacity);
    // Until this has run, the collider slots hold native pointers in place of managed references,
    // so nothing that touches the managed heap should be put between the two calls. Elements from
    // copied onwards keep their old content.
    ConvertRaycastHit2DColliders(results, copied);
    return copied;
}

MonoObject* Collider2D_get_attachedRigidbody(MonoObject* self)
{
    return PhysicsWrapperOf(ScriptingObjectToObjectOrRaise<Collider2D>(self).GetAttachedRigidbody());
}

// Builds the name and the function from the same two words: PHYSICS_CALL(Rigidbody,
// get_isKinematic) yields the name ending in "Rigidbody::get_isKinematic" and the address of
// Rigidbody_get_isKinematic. The cast discards the signature, so the compiler cannot notice when a
// function's parameters differ from the managed declaration.
#define PHYSICS_CALL(klass, name) {"OrvelEngine." #klass "::" #name, reinterpret_cast<const void*>(&klass##_##name)}
const ScriptingInternalCall kPhysicsInternalCalls[] = {
    PHYSICS_CALL(Physics, INTERNAL_get_gravity),
    PHYSICS_CALL(Physics, INTERNAL_set_gravity),
    PHYSICS_CALL(Physics, INTERNAL_CALL_Internal_Raycast),
    PHYSICS_CALL(Physics, INTERNAL_CALL_RaycastAll),
    PHYSICS_CALL(Rigidbody, INTERNAL_get_velocity),
    PHYSICS_CALL(Rigidbody, INTERNAL_set_velocity),
    PHYSICS_CALL(Rigidbody, INTERNAL_get_angularVelocity),
    PHYSICS_CALL(Rigidbody, get_isKinematic),
    PHYSICS_CALL(Rigidbody, set_isKinematic),
    PHYSICS_CALL(Rigidbody, set_freezeRotation),
    PHYSICS_CALL(Rigidbody, INTERNAL_CALL_AddForce),
    PHYSICS_CALL(Rigidbody, INTERNAL_CALL_AddTorque),
    PHYSICS_CALL(Rigidbody, set_sleepVelocity),
    PHYSICS_CALL(Rigidbody, set_sleepAngularVelocity),
    PHYSICS_CALL(Rigidbody, set_maxAngularVelocity),
    PHYSICS_CALL(Collider, get_attachedRigidbody),
    PHYSICS_CALL(Collider, INTERNAL_get_bounds),
    PHYSICS_CALL(CapsuleCollider, INTERNAL_get_center),
    PHYSICS_CALL(CapsuleCollider, get_radius),
    PHYSICS_CALL(CapsuleCollider, get_height),
    PHYSICS_CALL(CapsuleCollider, get_direction),
    PHYSICS_CALL(Physics2D, INTERNAL_CALL_GetRayIntersectionNonAlloc),
    PHYSICS_CALL(Collider2D, get_attachedRigidbody),
};
#undef PHYSICS_CALL
} // namespace

ScriptingArrayPtr RaycastHitsToManagedArray(const std::vector<ColliderRaycastHit>& hits)
{
    ScriptingClass* hitClass = ColliderRaycastHitClass();
    if (hitClass == nullptr)
        return nullptr;
    // The array has one element per hit, in the order of the vector; an empty vector gives an
    // array of length 0.
    ScriptingArrayPtr array = ScriptingArrayNew(hitClass, static_cast<int>(hits.size()));
    for (int i = 0; i < static_cast<int>(hits.size()); ++i)
    {
        auto* element = static_cast<ManagedRaycastHit*>(ScriptingArrayElementAddress(array, i, sizeof(ManagedRaycastHit)));
        const ColliderRaycastHit& hit = hits[static_cast<size_t>(i)];
        element->point = hit.point;
        element->normal = hit.normal;
        element->faceID = hit.faceID;
        element->distance = hit.distance;
        element->uv = hit.uv;
        // The array lives on the managed heap: the reference is stored through the barrier.
        mono_gc_wbarrier_generic_store(&element->collider, PhysicsWrapperOf(hit.collider));
    }
    return array;
}

// Run this once per filled array and with count no larger than the number of records written. A
// second pass would read the wrappers as native objects, and a larger count would do the same with
// elements left from earlier use.
void ConvertRaycastHit2DColliders(ScriptingArrayPtr results, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The element holds the native record the 2D manager copied in; its collider becomes the
        // collider's managed wrapper in place.
        void* address = ScriptingArrayElementAddress(results, i, sizeof(RaycastHit2DRecord));
        // The native pointer must be read first, because the store below overwrites the very same
        // slot with the wrapper.
        Object* collider = static_cast<const RaycastHit2DRecord*>(address)->collider;
        mono_gc_wbarrier_generic_store(&static_cast<ManagedRaycastHit2D*>(address)->collider, PhysicsWrapperOf(collider));
    }
}

ScriptingInternalCallTable GetPhysicsInternalCalls()
{
    // The count comes from the array itself, so a new PHYSICS_CALL line is enough to add a call.
    // The table is static, so the returned pointer stays valid.
    return {kPhysicsInternalCalls, static_cast<int>(sizeof(kPhysicsInternalCalls) / sizeof(kPhysicsInternalCalls[0]))};
}
