/*
 * Native bodies that script code calls directly, and the static table that names them. A body that
 * takes a managed self first resolves it to its native Animator, raising when it can't, then
 * converts the remaining arguments and hands over to the animator. Calls that take a parameter
 * name share one path: text, hash, operation, error report. Structs travel through pointers into
 * the caller's memory, and objects go back as managed wrappers. The bodies keep no state and sit
 * in an unnamed namespace, so the table is the way to reach them.
 */
#include "Runtime/Animator/AnimatorBindings.h"

#include <string>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Bindings/ScriptBindingServices.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Animator& AnimatorOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Animator>(self); }

// A null managed string becomes empty text, so callers can hash and print the name without a null
// check of their own.
std::string AnimatorNameArgument(MonoString* name) { return name != nullptr ? ScriptingStringToStdString(name) : std::string(); }

// The managed structs have the native layouts: Vector3 three floats, Quaternion four,
// MatchTargetWeightMask a Vector3 and a float, the two info records six and three words.
static_assert(sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16 && sizeof(MatchTargetWeightMask) == 16);
// The info records are filled in place through the script's pointer, so a field added on the
// native side alone would write past the managed struct; the build stops here instead. Six words
// of 4 bytes give 24, three give 12.
static_assert(sizeof(AnimatorStateInfo) == 24 && sizeof(AnimatorTransitionInfo) == 12);

// Runs a parameter operation on the hashed name and reports what failed, by the name.
template <class Operation>
void WithAnimatorParameter(MonoString* name, Operation operation)
{
    // This string owns memory, which is why callers resolve self before they come here: a raise
    // while it is alive would unwind past its destructor. It is kept beside the hash because the
    // report needs the readable name.
    const std::string text = AnimatorNameArgument(name);
    const AnimatorParameterError kind = operation(StringToHash(text));
    // The kind goes no further than this report: the setters return nothing, and the getter
    // returns whatever its value holds.
    if (kind != kParameterOK)
        Animator::ReportParameterError(kind, text.c_str());
}

void Animator_SetFloatString(MonoObject* self, MonoString* name, float value)
{
    Animator& animator = AnimatorOrRaise(self);
    // The lambda captures by reference, which holds because it runs before WithAnimatorParameter
    // returns.
    WithAnimatorParameter(name, [&](uint32_t id) { return animator.SetFloat(id, value); });
}

void Animator_SetBoolString(MonoObject* self, MonoString* name, MonoBoolean value)
{
    Animator& animator = AnimatorOrRaise(self);
    // MonoBoolean is not a C++ bool, so the comparison folds every non-zero value to true.
    WithAnimatorParameter(name, [&](uint32_t id) { return animator.SetBool(id, value != 0); });
}

void Animator_SetIntegerString(MonoObject* self, MonoString* name, int value)
{
    Animator& animator = AnimatorOrRaise(self);
    WithAnimatorParameter(name, [&](uint32_t id) { return animator.SetInteger(id, value); });
}

int Animator_GetIntegerString(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOrRaise(self);
    // Starts at 0 so that the script gets a defined result even when the operation fails without
    // storing one.
    int32_t value = 0;
    WithAnimatorParameter(name, [&](uint32_t id) { return animator.GetInteger(id, value); });
    return value;
}

void Animator_SetTriggerString(MonoObject* self, MonoString* name)
{
    Animator& animator = AnimatorOrRaise(self);
    WithAnimatorParameter(name, [&](uint32_t id) { return animator.SetTrigger(id); });
}

// The hash is unsigned here but an int in scripts; the 32 bits stay the same. A hash of 0x80000000
// reaches the script as −2147483648, and the cast in Animator_Play turns it back into 0x80000000.
int Animator_StringToHash(MonoString* name) { return static_cast<int>(StringToHash(AnimatorNameArgument(name))); }

void Animator_Play(MonoObject* self, int stateNameHash, int layer, float normalizedTime)
{
    // Layer and time pass through unchanged, so the markers −1 and −infinity reach GotoState
    // intact. Both transition words are zero because this call carries no transition data.
    AnimatorOrRaise(self).GotoState(layer, static_cast<uint32_t>(stateNameHash), normalizedTime, 0, 0);
}

// The records start zeroed, so a failed query hands the script an all-zero value.
void Animator_GetCurrentAnimatorStateInfo(MonoObject* self, int layer, AnimatorStateInfo* info)
{
    // Resolved before the record is cleared, so a raise leaves the caller's memory untouched.
    Animator& animator = AnimatorOrRaise(self);
    *info = AnimatorStateInfo();
    // The returned bool is dropped; the zeroed record is the script's only sign of failure. The
    // flag true selects the current state, and the next body passes false for the next one.
    animator.GetAnimatorStateInfo(layer, true, *info);
}

void Animator_GetNextAnimatorStateInfo(MonoObject* self, int layer, AnimatorStateInfo* info)
{
    Animator& animator = AnimatorOrRaise(self);
    *info = AnimatorStateInfo();
    animator.GetAnimatorStateInfo(layer, false, *info);
}

void Animator_GetAnimatorTransitionInfo(MonoObject* self, int layer, AnimatorTransitionInfo* info)
{
    Animator& animator = AnimatorOrRaise(self);
    *info = AnimatorTransitionInfo();
    animator.GetAnimatorTransitionInfo(layer, *info);
}

MonoBoolean Animator_IsInTransition(MonoObject* self, int layer) { return AnimatorOrRaise(self).IsInTransition(layer) ? 1 : 0; }

// Struct results are written through the caller's pointer, and the INTERNAL_CALL bodies receive
// struct arguments by pointer too, so no struct crosses the managed border by value.
void Animator_GetIKPosition(MonoObject* self, int goal, Vector3f* value) { *value = AnimatorOrRaise(self).GetGoalPosition(goal); }
void Animator_INTERNAL_CALL_SetIKPosition(MonoObject* self, int goal, const Vector3f* value)
{
    AnimatorOrRaise(self).SetGoalPosition(goal, *value);
}
void Animator_GetIKRotation(MonoObject* self, int goal, Quaternionf* value) { *value = AnimatorOrRaise(self).GetGoalRotation(goal); }
void Animator_SetIKPositionWeight(MonoObject* self, int goal, float value) { AnimatorOrRaise(self).SetGoalWeightPosition(goal, value); }
void Animator_INTERNAL_CALL_SetLookAtPosition(MonoObject* self, const Vector3f* value)
{
    AnimatorOrRaise(self).SetLookAtPosition(*value);
}

// Lane 1 the body, 2 the head and 3 the eyes, each scaled by the weight; lane 0 the clamp.
void Animator_SetLookAtWeight(MonoObject* self, float weight, float bodyWeight, float headWeight, float eyesWeight,
                              float clampWeight)
{
    Animator& animator = AnimatorOrRaise(self);
    // With weight 0.5, body 0.4, head 1, eyes 0 and clamp 0.7, lanes 1 to 3 become 0.2, 0.5 and 0,
    // while lane 0 stays 0.7. A weight of 0 therefore clears the three scaled lanes but leaves the
    // clamp as given.
    animator.SetLookAtWeightY(weight * bodyWeight);
    animator.SetLookAtWeightZ(weight * headWeight);
    animator.SetLookAtWeightW(weight * eyesWeight);
    animator.SetLookAtWeightX(clampWeight);
}

void Animator_INTERNAL_CALL_MatchTarget(MonoObject* self, const Vector3f* position, const Quaternionf* rotation, int target,
                                        const MatchTargetWeightMask* mask, float startNormalizedTime, float targetNormalizedTime)
{
    AnimatorOrRaise(self).MatchTarget(*position, *rotation, target, *mask, startNormalizedTime, targetNormalizedTime);
}

MonoObject* Animator_GetBoneTransform(MonoObject* self, int humanBone)
{
    // Scripts hold managed wrappers rather than native pointers, so the transform leaves through
    // its wrapper.
    return ToMonoObject(GetOrCreateManagedWrapperDirect(AnimatorOrRaise(self).GetBoneTransform(humanBone)));
}

void Animator_get_deltaPosition(MonoObject* self, Vector3f* value) { *value = AnimatorOrRaise(self).GetDeltaPosition(); }
float Animator_get_leftFeetBottomHeight(MonoObject* self) { return AnimatorOrRaise(self).GetLeftFeetBottomHeight(); }
float Animator_get_speed(MonoObject* self) { return AnimatorOrRaise(self).GetSpeed(); }
void Animator_set_speed(MonoObject* self, float value) { AnimatorOrRaise(self).SetSpeed(value); }
int Animator_get_cullingMode(MonoObject* self) { return AnimatorOrRaise(self).GetCullingMode(); }
void Animator_set_cullingMode(MonoObject* self, int value) { AnimatorOrRaise(self).SetCullingMode(value); }

MonoObject* Animator_get_runtimeAnimatorController(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(AnimatorOrRaise(self).GetRuntimeAnimatorController()));
}

// Anything else than a live controller (null, a destroyed one, another kind of object) clears it.
void Animator_set_runtimeAnimatorController(MonoObject* self, MonoObject* value)
{
    Animator& animator = AnimatorOrRaise(self);
    // Unlike self, this argument may fail to resolve without a raise; object is then null.
    Object* object = WrapperToObject(value);
    // The class test is what makes the static_cast below valid, and it also accepts derived kinds
    // such as AnimatorController. Null is tested first because the class id is read from the
    // object.
    const bool isController = object != nullptr && IsDerivedFrom(object->GetClassID(), RuntimeAnimatorController::kClassID);
    animator.SetRuntimeAnimatorController(isController ? static_cast<RuntimeAnimatorController*>(object) : nullptr);
}

template <class Function>
const void* AnimatorEntry(Function* function)
{
    // The table stores one pointer type for functions of many signatures. The cast drops the
    // signature, so the compiler can't check a body against its managed declaration; both have to
    // be changed together.
    return reinterpret_cast<const void*>(function);
}

// ANIMATOR_CALL(Play) pairs the name ending in "::Play" with &Animator_Play. Both come from one
// word, so they can't drift apart, and a name without a matching body doesn't compile.
#define ANIMATOR_CALL(method) {"OrvelEngine.Animator::" #method, AnimatorEntry(&Animator_##method)}

// A new body needs a line here before scripts can reach it. Property accessors are listed under
// their get_ and set_ names.
const ScriptingInternalCall kAnimatorInternalCalls[] = {
    ANIMATOR_CALL(SetFloatString),
    ANIMATOR_CALL(SetBoolString),
    ANIMATOR_CALL(SetIntegerString),
    ANIMATOR_CALL(GetIntegerString),
    ANIMATOR_CALL(SetTriggerString),
    ANIMATOR_CALL(StringToHash),
    ANIMATOR_CALL(Play),
    ANIMATOR_CALL(GetCurrentAnimatorStateInfo),
    ANIMATOR_CALL(GetNextAnimatorStateInfo),
    ANIMATOR_CALL(GetAnimatorTransitionInfo),
    ANIMATOR_CALL(IsInTransition),
    ANIMATOR_CALL(GetIKPosition),
    ANIMATOR_CALL(INTERNAL_CALL_SetIKPosition),
    ANIMATOR_CALL(GetIKRotation),
    ANIMATOR_CALL(SetIKPositionWeight),
    ANIMATOR_CALL(INTERNAL_CALL_SetLookAtPosition),
    ANIMATOR_CALL(SetLookAtWeight),
    ANIMATOR_CALL(INTERNAL_CALL_MatchTarget),
    ANIMATOR_CALL(GetBoneTransform),
    ANIMATOR_CALL(get_deltaPosition),
    ANIMATOR_CALL(get_leftFeetBottomHeight),
    ANIMATOR_CALL(get_speed),
    ANIMATOR_CALL(set_speed),
    ANIMATOR_CALL(get_cullingMode),
    ANIMATOR_CALL(set_cullingMode),
    ANIMATOR_CALL(get_runtimeAnimatorController),
    ANIMATOR_CALL(set_runtimeAnimatorController),
};

#undef ANIMATOR_CALL
} // namespace

ScriptingInternalCallTable GetAnimatorInternalCalls()
{
    // The count follows from the array's size, so added lines are included without further edits.
    // The result points at the static array itself, so the caller must not free it.
    return {kAnimatorInternalCalls, static_cast<int>(sizeof(kAnimatorInternalCalls) / sizeof(kAnimatorInternalCalls[0]))};
}
