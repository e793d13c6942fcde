#include "Runtime/Animation/AnimationClipBindings.h"

#include "Runtime/Animation/AnimationClip.h"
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
    return text != nullptr ? ScriptingStringToStdString(text) : std::string();
}

void AnimationClip_Internal_CreateAnimationClip(MonoObject* self)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    clip->Reset();
    BindManagedWrapper(self, clip);
    clip->AwakeAfterLoad(kAwakeMadeFromCode);
}

float AnimationClip_get_length(MonoObject* self) { return ClipOrRaise(self).GetLength(); }
float AnimationClip_get_startTime(MonoObject* self) { return ClipOrRaise(self).GetRange().first; }
float AnimationClip_get_stopTime(MonoObject* self) { return ClipOrRaise(self).GetRange().second; }
float AnimationClip_get_frameRate(MonoObject* self) { return ClipOrRaise(self).GetSampleRate(); }
void AnimationClip_set_frameRate(MonoObject* self, float value) { ClipOrRaise(self).SetSampleRate(value); }
int AnimationClip_get_wrapMode(MonoObject* self) { return ClipOrRaise(self).GetWrapMode(); }
void AnimationClip_set_wrapMode(MonoObject* self, int value) { ClipOrRaise(self).SetWrapMode(value); }
void AnimationClip_INTERNAL_CALL_EnsureQuaternionContinuity(MonoObject* self) { ClipOrRaise(self).EnsureQuaternionContinuity(); }
void AnimationClip_INTERNAL_CALL_ClearCurves(MonoObject* self) { ClipOrRaise(self).ClearCurves(); }
// The managed Bounds has the layout of AABB: centre then extents, three floats each.
void AnimationClip_INTERNAL_get_localBounds(MonoObject* self, AABB* value) { *value = ClipOrRaise(self).GetBounds(); }
void AnimationClip_INTERNAL_set_localBounds(MonoObject* self, const AABB* value) { ClipOrRaise(self).SetBounds(*value); }

// The engine class of the type (-1 when it is not a component) and, for a script class, its
// script asset; false (reported) for a script class that has no script asset.
bool ClassAndScriptOfType(MonoReflectionType* type, int& classID, int& scriptInstanceID)
{
    classID = -1;
    scriptInstanceID = 0;
    ScriptingClass* klass = ScriptingTypeGetClass(type);
    if (klass == nullptr)
        return true;
    const int engineClass = EngineClassIDForScriptingClass(klass);
    if (engineClass < 0 || Object::ClassIDToClassRecord(engineClass) == nullptr || !IsDerivedFrom(engineClass, kComponentClassID))
        return true;
    classID = engineClass;
    if (engineClass == kMonoBehaviourClassID)
    {
        MonoScript* script = FindMonoScriptByClassDirect(klass);
        if (script == nullptr)
        {
            ORVEL_ERROR("The script class couldn't be found");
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
    if (!ClassAndScriptOfType(type, classID, script))
        return;
    AnimationClip& clip = ClipOrRaise(self);
    // A null curve removes the curve of that path, type and property; so does a managed curve
    // whose native curve is gone.
    const AnimationCurve* native = curve != nullptr ? GetScriptAnimationCurve(curve) : nullptr;
    clip.SetCurve(ClipStringArgument(path), classID, script, ClipStringArgument(property), native);
}

// The managed event's fields, by name.
template <class T>
void ReadEventField(MonoObject* event, const char* name, T& value)
{
    if (MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(event), name))
        mono_field_get_value(event, field, &value);
}

void AnimationClip_AddEvent(MonoObject* self, MonoObject* managedEvent)
{
    if (managedEvent == nullptr)
        RaiseNullException("(null)");
    AnimationClip& clip = ClipOrRaise(self);
    AnimationEvent event;
    ReadEventField(managedEvent, "m_Time", event.time);
    ReadEventField(managedEvent, "m_FloatParameter", event.floatParameter);
    ReadEventField(managedEvent, "m_IntParameter", event.intParameter);
    MonoString* functionName = nullptr;
    MonoString* stringParameter = nullptr;
    MonoObject* object = nullptr;
    ReadEventField(managedEvent, "m_FunctionName", functionName);
    ReadEventField(managedEvent, "m_StringParameter", stringParameter);
    ReadEventField(managedEvent, "m_ObjectReferenceParameter", object);
    event.functionName = ClipStringArgument(functionName);
    event.stringParameter = ClipStringArgument(stringParameter);
    event.objectReferenceParameter = PPtr<Object>(WrapperToObject(object));
    clip.AddEvent(event);
}

// --- AnimationCurve: the editing calls that smooth tangents, on the native curve the managed
// curve holds (Runtime/Mono/AnimationCurveBindings.h has the rest of its calls). A negative index
// raises before the curve is looked at, one past the keys after.

AnimationCurve& EditedCurveWithKeyOrRaise(MonoObject* self, int index, const char* operation)
{
    if (index < 0)
        RaiseOutOfRangeException("%s", operation);
    AnimationCurve& curve = *GetRef<AnimationCurve>(self);
    if (index >= curve.GetKeyCount())
        RaiseOutOfRangeException("%s", operation);
    return curve;
}

int AnimationCurve_AddKey(MonoObject* self, float time, float value) { return AddKeySmoothed(*GetRef<AnimationCurve>(self), time, value); }

int AnimationCurve_INTERNAL_CALL_MoveKey(MonoObject* self, int index, const Keyframe* key)
{
    AnimationCurve& curve = EditedCurveWithKeyOrRaise(self, index, "MoveKey");
    return MoveKey(curve, index, *key);
}

void AnimationCurve_SmoothTangents(MonoObject* self, int index, float weight)
{
    SmoothTangents(EditedCurveWithKeyOrRaise(self, index, "SmoothTangents"), index, weight);
}

template <class Function>
const void* ClipEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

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
    {"OrvelEngine.AnimationCurve::AddKey", ClipEntry(&AnimationCurve_AddKey)},
    {"OrvelEngine.AnimationCurve::INTERNAL_CALL_MoveKey", ClipEntry(&AnimationCurve_INTERNAL_CALL_MoveKey)},
    {"OrvelEngine.AnimationCurve::SmoothTangents", ClipEntry(&AnimationCurve_SmoothTangents)},
};
} // namespace

ScriptingInternalCallTable GetAnimationClipInternalCalls()
{
    return {kAnimationClipInternalCalls, static_cast<int>(sizeof(kAnimationClipInternalCalls) / sizeof(kAnimationClipInternalCalls[0]))};
}
