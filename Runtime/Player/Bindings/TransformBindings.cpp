/*
 * Gives scripts their access to native transforms: each bound function turns the managed self into
 * a Transform, makes the matching native call and hands the result back through a pointer, as a
 * plain value or as a managed wrapper. Failure to resolve self ends the call by raising, so the
 * native calls work on a live reference. The only logic kept here is the child index check, the
 * choice between lenient and strict parent arguments, and the look-at fallback. A macro-built
 * static table ties the functions to their managed names.
 */
#include "Runtime/Player/Bindings/TransformBindings.h"

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// The managed Vector3, Quaternion and Matrix4x4 have the layouts of the math records.
static_assert(sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16 && sizeof(Matrix4x4f) == 64);

// Every body resolves self first; a raise leaves the body before anything is made.
Transform& TransformSelf(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Transform>(self); }
// Parent, root, child and find results all take this path. Null is not tested here; it goes on to
// the wrapper call as it is.
MonoObject* WrapTransform(Transform* transform) { return ToMonoObject(GetOrCreateManagedWrapperDirect(transform)); }

// --- Placement ---
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = TransformSelf(self).GetPosition(); }
void Transform_INTERNAL_set_position(MonoObject* self, const Vector3f* value) { TransformSelf(self).SetPosition(*value); }
// The getters write through value only once self has resolved and the native getter has returned,
// so a raise leaves the caller's struct as it was.
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value) { *value = TransformSelf(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value) { TransformSelf(self).SetLocalPosition(*value); }
void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value) { *value = TransformSelf(self).GetLocalEulerAngles(); }
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value) { TransformSelf(self).SetLocalEulerAngles(*value); }
void Transform_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value) { *value = TransformSelf(self).GetRotation(); }
void Transform_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value) { TransformSelf(self).SetRotation(*value); }
// The stored quaternion as it is; the setter normalises.
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value) { *value = TransformSelf(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value) { TransformSelf(self).SetLocalRotation(*value); }
void Transform_INTERNAL_get_localScale(MonoObject* self, Vector3f* value) { *value = TransformSelf(self).GetLocalScale(); }
void Transform_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value) { TransformSelf(self).SetLocalScale(*value); }
void Transform_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value) { *value = TransformSelf(self).GetLossyScale(); }
void Transform_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* value) { *value = TransformSelf(self).GetWorldToLocalMatrix(); }
void Transform_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* value) { *value = TransformSelf(self).GetLocalToWorldMatrix(); }

// --- Hierarchy ---
MonoObject* Transform_get_parent(MonoObject* self) { return WrapTransform(TransformSelf(self).GetParent()); }
// A null or dead parent makes self a root; SetParent's refusals leave the hierarchy as it was.
void Transform_set_parent(MonoObject* self, MonoObject* parent)
{
    // Self is resolved in a statement of its own, so a dead self raises before the parent is
    // looked at. The parent takes the conversion that does not raise, because null is a valid
    // argument here.
    Transform& transform = TransformSelf(self);
    transform.SetParent(ScriptingObjectToObject<Transform>(parent));
}
MonoObject* Transform_get_root(MonoObject* self) { return WrapTransform(TransformSelf(self).GetRoot()); }
int Transform_get_childCount(MonoObject* self) { return TransformSelf(self).GetChildrenCount(); }
// Same body as get_childCount. The table binds both names, so a change to one belongs in the other
// too.
int Transform_GetChildCount(MonoObject* self) { return TransformSelf(self).GetChildrenCount(); }
MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform& transform = TransformSelf(self);
    // With three children the indices 0 to 2 pass, while -1 and 3 raise; a transform without
    // children refuses every index. The native GetChild is reached only with an index in range.
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseOrvelException("Transform child out of bounds");
    return WrapTransform(transform.GetChild(index));
}
// Stops at the first child the hierarchy refuses to let go (Transform::DetachChildren).
void Transform_DetachChildren(MonoObject* self) { TransformSelf(self).DetachChildren(); }
void Transform_SetAsFirstSibling(MonoObject* self) { TransformSelf(self).SetAsFirstSibling(); }
void Transform_SetAsLastSibling(MonoObject* self) { TransformSelf(self).SetAsLastSibling(); }
// Unlike in GetChild, the index is passed on unchecked; handling of a value outside the sibling
// range is left to the native call.
void Transform_SetSiblingIndex(MonoObject* self, int index) { TransformSelf(self).SetSiblingIndex(index); }
int Transform_GetSiblingIndex(MonoObject* self) { return TransformSelf(self).GetSiblingIndex(); }
MonoObject* Transform_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = TransformSelf(self);
    // The string is built after self has resolved, so a raise there has no std::string to leave
    // behind. The local also keeps the characters alive while the search reads them through
    // c_str(), which ends at the first zero character in the name.
    const std::string path = ScriptingStringToStdString(name);
    return WrapTransform(transform.FindRelativeTransformWithPath(path.c_str()));
}
// The parent is required: null or dead raises.
MonoBoolean Transform_IsChildOf(MonoObject* self, MonoObject* parent)
{
    // When both objects are dead, self is the one that raises, since it is resolved first.
    Transform& transform = TransformSelf(self);
    return transform.IsChildOf(&ScriptingObjectToObjectOrRaise<Transform>(parent)) ? 1 : 0;
}
MonoBoolean Transform_get_hasChanged(MonoObject* self) { return TransformSelf(self).GetHasChanged() ? 1 : 0; }
// The argument is received as a full 32-bit value and reduced to a bool by ScriptingBoolArgument,
// while the getter returns a MonoBoolean of exactly 1 or 0.
void Transform_set_hasChanged(MonoObject* self, uint32_t value) { TransformSelf(self).SetHasChanged(ScriptingBoolArgument(value)); }

// --- Conversions and turns ---
Vector3f Transform_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f* d) { return TransformSelf(self).TransformDirection(*d); }
Vector3f Transform_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f* d)
{
    return TransformSelf(self).InverseTransformDirection(*d);
}
// The conversions return the vector by value, whereas the placement getters write through a
// pointer. The managed declarations must follow the same split, because a table row carries no
// signature to check against.
Vector3f Transform_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f* p) { return TransformSelf(self).TransformPoint(*p); }
Vector3f Transform_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f* p) { return TransformSelf(self).InverseTransformPoint(*p); }
// Angles in radians (the managed side converts degrees).
void Transform_INTERNAL_CALL_RotateAroundInternal(MonoObject* self, const Vector3f* axis, float angle)
{
    TransformSelf(self).RotateAround(*axis, angle);
}
// Makes the same native call as RotateAroundInternal; both names have a row in the table. The axis
// is passed on as given, without being normalised here.
void Transform_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float angle) { TransformSelf(self).RotateAround(*axis, angle); }
void Transform_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float angle)
{
    TransformSelf(self).RotateAroundLocal(*axis, angle);
}

// Turns the forward axis toward the world position. Where the look rotation has no answer (the
// target straight along the up vector) the rotation that turns (0, 0, 1) onto the direction is
// used; a target at self's own position changes nothing.
void Transform_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = TransformSelf(self);
    // World space, from self to the target: self at (1, 0, 0) and a target at (1, 0, 5) give (0,
    // 0, 5).
    const Vector3f direction = *worldPosition - transform.GetPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (!LookRotation(direction, *worldUp, rotation))
    {
        const float length = Magnitude(direction);
        // Written as a negated comparison so that a NaN length also returns: every comparison with
        // NaN is false, and a test for length <= kEpsilon would let it through to the division.
        if (!(length > kEpsilon))
            return;
        // For a target 5 units straight up, (0, 5, 0) / 5 gives (0, 1, 0), and the result is a
        // quarter turn about the x axis. The up vector plays no part here, so the roll is whatever
        // the shortest-turn matrix yields.
        rotation = MatrixToQuaternion(FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), direction / length));
    }
    // The direction was measured in world space, so the world rotation is set, not the local one.
    transform.SetRotation(rotation);
}

template <class Function>
const void* TransformEntry(Function* function)
{
    // The template accepts any signature and the cast drops it, so the compiler cannot notice a
    // parameter list that disagrees with the managed declaration.
    return reinterpret_cast<const void*>(function);
}

// Builds the managed name and the function name from one token: get_parent becomes
// "OrvelEngine.Transform::get_parent" paired with &Transform_get_parent. A row without a function
// of that name does not compile.
#define TRANSFORM_CALL(name) {"OrvelEngine.Transform::" #name, TransformEntry(&Transform_##name)}
// A function above is reachable from scripts only through its row here, so a new one needs both.
const ScriptingInternalCall kTransformInternalCalls[] = {
    TRANSFORM_CALL(INTERNAL_get_position),
    TRANSFORM_CALL(INTERNAL_set_position),
    TRANSFORM_CALL(INTERNAL_get_localPosition),
    TRANSFORM_CALL(INTERNAL_set_localPosition),
    TRANSFORM_CALL(INTERNAL_get_localEulerAngles),
    TRANSFORM_CALL(INTERNAL_set_localEulerAngles),
    TRANSFORM_CALL(INTERNAL_get_rotation),
    TRANSFORM_CALL(INTERNAL_set_rotation),
    TRANSFORM_CALL(INTERNAL_get_localRotation),
    TRANSFORM_CALL(INTERNAL_set_localRotation),
    TRANSFORM_CALL(INTERNAL_get_localScale),
    TRANSFORM_CALL(INTERNAL_set_localScale),
    TRANSFORM_CALL(get_parent),
    TRANSFORM_CALL(set_parent),
    TRANSFORM_CALL(INTERNAL_get_worldToLocalMatrix),
    TRANSFORM_CALL(INTERNAL_get_localToWorldMatrix),
    TRANSFORM_CALL(INTERNAL_CALL_RotateAroundInternal),
    TRANSFORM_CALL(INTERNAL_CALL_LookAt),
    TRANSFORM_CALL(INTERNAL_CALL_TransformDirection),
    TRANSFORM_CALL(INTERNAL_CALL_InverseTransformDirection),
    TRANSFORM_CALL(INTERNAL_CALL_TransformPoint),
    TRANSFORM_CALL(INTERNAL_CALL_InverseTransformPoint),
    TRANSFORM_CALL(get_root),
    TRANSFORM_CALL(get_childCount),
    TRANSFORM_CALL(DetachChildren),
    TRANSFORM_CALL(SetAsFirstSibling),
    TRANSFORM_CALL(SetAsLastSibling),
    TRANSFORM_CALL(SetSiblingIndex),
    TRANSFORM_CALL(GetSiblingIndex),
    TRANSFORM_CALL(Find),
    TRANSFORM_CALL(INTERNAL_get_lossyScale),
    TRANSFORM_CALL(IsChildOf),
    TRANSFORM_CALL(get_hasChanged),
    TRANSFORM_CALL(set_hasChanged),
    TRANSFORM_CALL(INTERNAL_CALL_RotateAround),
    TRANSFORM_CALL(INTERNAL_CALL_RotateAroundLocal),
    TRANSFORM_CALL(GetChild),
    TRANSFORM_CALL(GetChildCount),
};
#undef TRANSFORM_CALL
} // namespace

ScriptingInternalCallTable GetTransformInternalCalls()
{
    // Hands out a pointer to the static array, not a copy, with the count taken from the array's
    // size.
    return {kTransformInternalCalls, static_cast<int>(sizeof(kTransformInternalCalls) / sizeof(kTransformInternalCalls[0]))};
}
