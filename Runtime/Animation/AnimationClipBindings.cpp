/*
 * Gives managed code its calls on animation clips, their events and the smoothing edits of
 * animation curves, as plain functions bound by name through one table. A call finds the native
 * object behind its managed argument, converts strings, types and object references, and forwards
 * to the engine class, which does the real work. The clip calls go through ClipOrRaise; the event
 * calls work on the record the managed event points at, which AnimationEvent_Create makes and
 * AnimationEvent_Destroy releases. Because a raise skips destructors, native objects are looked up
 * before any std::string is made. GetAnimationClipInternalCalls hands out the table for
 * registration.
 */
#include "Runtime/Animation/AnimationClipBindings.h"

#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/AnimationCurveBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
AnimationClip& ClipOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<AnimationClip>(self); }

std::string ClipStringArgument(MonoString* text)
{
    // Null becomes an empty string, so a property set to null cannot be told apart afterwards from
    // one set to "".
    return text != nullptr ? ScriptingStringToStdString(text) : std::string();
}

// The managed object has no native clip yet, so this call does not use ClipOrRaise. The order
// matters: Reset gives the new clip its defaults, the wrapper is bound to it, and AwakeAfterLoad
// comes last because it notifies users and calls the clip-changed hook, which should meet a
// complete clip.
void AnimationClip_Internal_CreateAnimationClip(MonoObject* self)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    clip->Reset();
    BindManagedWrapper(self, clip);
    clip->AwakeAfterLoad(kAwakeMadeFromCode);
}

// Length is not stopTime minus startTime for a clip without animator data: with keys from 1 to 3
// seconds, startTime is 1, stopTime is 3 and length is 3. With animator data the length comes from
// that data, while startTime and stopTime still come from the curves and events.
float AnimationClip_get_length(MonoObject* self) { return ClipOrRaise(self).GetLength(); }
float AnimationClip_get_startTime(MonoObject* self) { return ClipOrRaise(self).GetRange().first; }
float AnimationClip_get_stopTime(MonoObject* self) { return ClipOrRaise(self).GetRange().second; }
float AnimationClip_get_frameRate(MonoObject* self) { return ClipOrRaise(self).GetSampleRate(); }
// Stores the rate as given. Like the wrap mode and bounds setters, it neither resets the cached
// range nor calls the clip-changed hook.
void AnimationClip_set_frameRate(MonoObject* self, float value) { ClipOrRaise(self).SetSampleRate(value); }
int AnimationClip_get_wrapMode(MonoObject* self) { return ClipOrRaise(self).GetWrapMode(); }
void AnimationClip_set_wrapMode(MonoObject* self, int value) { ClipOrRaise(self).SetWrapMode(value); }
void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self) { ClipOrRaise(self).EnsureQuaternionContinuity(); }
void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self) { ClipOrRaise(self).ClearCurves(); }
// The managed Bounds has the layout of AABB: centre then extents, three floats each.
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* value) { *value = ClipOrRaise(self).GetBounds(); }
// Copies the value into the clip, so the pointer is needed only during the call.
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* value) { ClipOrRaise(self).SetBounds(*value); }

// The engine class of the type (-1 when it is not a component) and, for a script class, its
// script asset; false (reported) for a script class that has no script asset.
bool ClassAndScriptOfType(MonoReflectionType* type, int& classID, int& scriptInstanceID)
{
    // Set first, so that the early returns below leave (-1, 0). That outcome still counts as
    // success: judging a class that is no component is left to AnimationClip::SetCurve.
    classID = -1;
    scriptInstanceID = 0;
    ScriptingClass* klass = ScriptingTypeGetClass(type);
    if (klass == nullptr)
        return true;
    const int engineClass = EngineClassIDForScriptingClass(klass);
    // The tests run in this order so that IsDerivedFrom is asked only about an id that has a class
    // record.
    if (engineClass < 0 || Object::ClassIDToClassRecord(engineClass) == nullptr || !IsDerivedFrom(engineClass, kComponentClassID))
        return true;
    classID = engineClass;
    // Script classes share this one engine class id, so the id alone cannot say which script a
    // curve belongs to; the script asset's instance id tells them apart. For a built-in component
    // the script id stays 0.
    if (engineClass == kMonoBehaviourClassID)
    {
        MonoScript* script = FindMonoScriptByClassDirect(klass);
        if (script == nullptr)
        {
            ORVEL_ERROR("The script class couldn't be found");
            // classID is already set here, so a caller must not use the outputs after false.
            return false;
        }
        scriptInstanceID = script->GetInstanceID();
    }
    return true;
}

void AnimationClip_SetCurve(MonoObject* self, MonoString* path, MonoReflectionType* type, MonoString* property, MonoObject* curve)
{
    if (type == nullptr)
        RaiseNullException("(null)");
    int classID = -1;
    int script = 0;
    // The failure has been reported by then, so the call ends without an exception and the clip is
    // unchanged.
    if (!ClassAndScriptOfType(type, classID, script))
        return;
    AnimationClip& clip = ClipOrRaise(self);
    // A null curve removes the curve of that path, type and property; so does a managed curve
    // whose native curve is gone.
    const AnimationCurve* native = curve != nullptr ? GetScriptAnimationCurve(curve) : nullptr;
    // Both strings are temporaries of this call, made after the clip lookup. Moved above
    // ClipOrRaise, they would leak when it raises.
    clip.SetCurve(ClipStringArgument(path), classID, script, ClipStringArgument(property), native);
}

void AnimationClip_AddEvent(MonoObject* self, MonoObject* managedEvent)
{
    // Checked before the clip is looked up, so an event without a record raises the null exception
    // whatever the state of the clip. After the call, edits to the managed event do not reach the
    // clip.
    AnimationEvent* record = GetManagedAnimationEventRecord(managedEvent);
    if (record == nullptr)
        RaiseNullException("(null)");
    // The clip keeps a copy.
    ClipOrRaise(self).AddEvent(*record);
}

// --- AnimationEvent: the record the managed event points at (GetRef). ---

AnimationEvent& EventOrRaise(MonoObject* self) { return *GetRef<AnimationEvent>(self); }

// Returns the bare address, which the managed event keeps as its handle and owns until
// AnimationEvent_Destroy.
void* AnimationEvent_Create() { return NewOwnedAnimationEventRecord(nullptr); }
// Frees the event's own record and clears the handle; nothing for a handle without a record or
// with a record it does not own (the clip's event lent to a handler).
void AnimationEvent_Destroy(MonoObject* self)
{
    AnimationEvent* record = GetManagedAnimationEventRecord(self);
    if (record == nullptr)
        return;
    ReleaseOwnedAnimationEventRecord(record);
    void* none = nullptr;
    // The handle is the first field after the object header, so it is cleared by offset; a managed
    // field declared ahead of it would break this. Once it is null, a second Destroy finds no
    // record and returns above instead of releasing the same record twice.
    std::memcpy(reinterpret_cast<char*>(self) + sizeof(MonoObject), &none, sizeof(none));
}
float AnimationEvent_get_time(MonoObject* self) { return EventOrRaise(self).time; }
// Writes to the record behind the handle; a copy the clip took earlier through AddEvent keeps its
// old time.
void AnimationEvent_set_time(MonoObject* self, float value) { EventOrRaise(self).time = value; }
MonoString* AnimationEvent_get_functionName(MonoObject* self) { return ScriptingStringNew(EventOrRaise(self).functionName); }
void AnimationEvent_set_functionName(MonoObject* self, MonoString* value)
{
    // Two statements on purpose: in a single assignment C++17 evaluates the right side first, so
    // the string would already exist when EventOrRaise raises and would leak.
    AnimationEvent& event = EventOrRaise(self);
    event.functionName = ClipStringArgument(value);
}
MonoString* AnimationEvent_get_stringParameter(MonoObject* self) { return ScriptingStringNew(EventOrRaise(self).stringParameter); }
void AnimationEvent_set_stringParameter(MonoObject* self, MonoString* value)
{
    // The record is looked up before the string is made, for the same reason as in the function
    // name setter.
    AnimationEvent& event = EventOrRaise(self);
    event.stringParameter = ClipStringArgument(value);
}
float AnimationEvent_get_floatParameter(MonoObject* self) { return EventOrRaise(self).floatParameter; }
void AnimationEvent_set_floatParameter(MonoObject* self, float value) { EventOrRaise(self).floatParameter = value; }
int AnimationEvent_get_intParameter(MonoObject* self) { return EventOrRaise(self).intParameter; }
void AnimationEvent_set_intParameter(MonoObject* self, int value) { EventOrRaise(self).intParameter = value; }
int AnimationEvent_get_messageOptions(MonoObject* self) { return EventOrRaise(self).messageOptions; }
void AnimationEvent_set_messageOptions(MonoObject* self, int value) { EventOrRaise(self).messageOptions = value; }
MonoObject* AnimationEvent_get_objectReferenceParameter(MonoObject* self)
{
    // The event stores a reference, not a managed object, so the target is resolved on each read
    // and its wrapper is made if it has none.
    return ToMonoObject(GetOrCreateManagedWrapperDirect(EventOrRaise(self).objectReferenceParameter.Get()));
}
void AnimationEvent_set_objectReferenceParameter(MonoObject* self, MonoObject* value)
{
    // Only the instance id is kept, so the event does not hold the managed object alive.
    EventOrRaise(self).objectReferenceParameter = PPtr<Object>(ScriptingObjectToInstanceID(value));
}

// --- AnimationCurve: the editing calls that smooth tangents, on the native curve the managed
// curve holds (Runtime/Mono/AnimationCurveBindings.h has the rest of its calls). A negative index
// raises before the curve is looked at, one past the keys after.

AnimationCurve& EditedCurveWithKeyOrRaise(MonoObject* self, int index, const char* operation)
{
    // With three keys, 0 to 2 pass, while -1 raises here and 3 raises below. The operation name
    // goes through "%s" so that it is never read as a format itself.
    if (index < 0)
        RaiseOutOfRangeException("%s", operation);
    AnimationCurve& curve = *GetRef<AnimationCurve>(self);
    if (index >= curve.GetKeyCount())
        RaiseOutOfRangeException("%s", operation);
    return curve;
}

// There is no index to check, so a curve without keys is accepted too.
int AnimationCurve_AddKey(MonoObject* self, float time, float value) { return AddKeySmoothed(*GetRef<AnimationCurve>(self), time, value); }

int AnimationCurve_INTERNAL_CALL_MoveKey(MonoObject* self, int index, const Keyframe* key)
{
    AnimationCurve& curve = EditedCurveWithKeyOrRaise(self, index, "MoveKey");
    return MoveKey(curve, index, *key);
}

void AnimationCurve_SmoothTangents(MonoObject* self, int index, float weight)
{
    // The argument is evaluated before the call, so the index is known to be in range when the
    // smoothing starts. The weight is passed on unchecked.
    SmoothTangents(EditedCurveWithKeyOrRaise(self, index, "SmoothTangents"), index, weight);
}

// Erases the function's type so that different signatures fit one table. The compiler therefore
// cannot compare a function with its managed declaration: parameters and return type must be kept
// in step by hand.
template <class Function>
const void* ClipEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

// Names must match the managed class and method exactly and carry no parameter list. A new
// function above is unreachable from scripts until it has an entry here.
const ScriptingInternalCall kAnimationClipInternalCalls[] = {
    {"OrvelEngine.AnimationClip::Internal_CreateAnimationClip", ClipEntry(&AnimationClip_Internal_CreateAnimationClip)},
    {"OrvelEngine.AnimationClip::get_length", ClipEntry(&AnimationClip_get_length)},
    {"OrvelEngine.AnimationClip::get_startTime", ClipEntry(&AnimationClip_get_startTime)},
    {"OrvelEngine.AnimationClip::get_stopTime", ClipEntry(&AnimationClip_get_stopTime)},
    {"OrvelEngine.AnimationClip::get_frameRate", ClipEntry(&AnimationClip_get_frameRate)},
    {"OrvelEngine.AnimationClip::set_frameRate", ClipEntry(&AnimationClip_set_frameRate)},
    {"OrvelEngine.AnimationClip::SetCurve", ClipEntry(&AnimationClip_SetCurve)},
    {"OrvelEngine.AnimationClip::INTERNAL_CALL_EnsureQuaternionContinuity",
     ClipEntry(&AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity)},
    {"OrvelEngine.AnimationClip::INTERNAL_CALL_ClearCurves", ClipEntry(&AnimationClip_INTERNAL_CALL_ClearCurves)},
    {"OrvelEngine.AnimationClip::get_wrapMode", ClipEntry(&AnimationClip_get_wrapMode)},
    {"OrvelEngine.AnimationClip::set_wrapMode", ClipEntry(&AnimationClip_set_wrapMode)},
    {"OrvelEngine.AnimationClip::AddEvent", ClipEntry(&AnimationClip_AddEvent)},
    {"OrvelEngine.AnimationClip::INTERNAL_get_localBounds", ClipEntry(&AnimationClip_INTERNAL_get_localBounds)},
    {"OrvelEngine.AnimationClip::INTERNAL_set_localBounds", ClipEntry(&AnimationClip_INTERNAL_set_localBounds)},
    {"OrvelEngine.AnimationEvent::Destroy", ClipEntry(&AnimationEvent_Destroy)},
    {"OrvelEngine.AnimationEvent::Create", ClipEntry(&AnimationEvent_Create)},
    {"OrvelEngine.AnimationEvent::get_time", ClipEntry(&AnimationEvent_get_time)},
    {"OrvelEngine.AnimationEvent::set_time", ClipEntry(&AnimationEvent_set_time)},
    {"OrvelEngine.AnimationEvent::get_functionName", ClipEntry(&AnimationEvent_get_functionName)},
    {"OrvelEngine.AnimationEvent::set_functionName", ClipEntry(&AnimationEvent_set_functionName)},
    {"OrvelEngine.AnimationEvent::get_stringParameter", ClipEntry(&AnimationEvent_get_stringParameter)},
    {"OrvelEngine.AnimationEvent::set_stringParameter", ClipEntry(&AnimationEvent_set_stringParameter)},
    {"OrvelEngine.AnimationEvent::get_floatParameter", ClipEntry(&AnimationEvent_get_floatParameter)},
    {"OrvelEngine.AnimationEvent::set_floatParameter", ClipEntry(&AnimationEvent_set_floatParameter)},
    {"OrvelEngine.AnimationEvent::get_intParameter", ClipEntry(&AnimationEvent_get_intParameter)},
    {"OrvelEngine.AnimationEvent::set_intParameter", ClipEntry(&AnimationEvent_set_intParameter)},
    {"OrvelEngine.AnimationEvent::get_messageOptions", ClipEntry(&AnimationEvent_get_messageOptions)},
    {"OrvelEngine.AnimationEvent::set_messageOptions", ClipEntry(&AnimationEvent_set_messageOptions)},
    {"OrvelEngine.AnimationEvent::get_objectReferenceParameter", ClipEntry(&AnimationEvent_get_objectReferenceParameter)},
    {"OrvelEngine.AnimationEvent::set_objectReferenceParameter", ClipEntry(&AnimationEvent_set_objectReferenceParameter)},
    {"OrvelEngine.AnimationCurve::AddKey", ClipEntry(&AnimationCurve_AddKey)},
    {"OrvelEngine.AnimationCurve::INTERNAL_CALL_MoveKey", ClipEntry(&AnimationCurve_INTERNAL_CALL_MoveKey)},
    {"OrvelEngine.AnimationCurve::SmoothTangents", ClipEntry(&AnimationCurve_SmoothTangents)},
};
} // namespace

ScriptingInternalCallTable GetAnimationClipInternalCalls()
{
    // The count is taken from the array, so it follows added or removed entries. The array is
    // static, so the returned pointer stays valid.
    return {kAnimationClipInternalCalls, static_cast<int>(sizeof(kAnimationClipInternalCalls) / sizeof(kAnimationClipInternalCalls[0]))};
}
