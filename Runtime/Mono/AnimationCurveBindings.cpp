#include "Runtime/Mono/AnimationCurveBindings.h"

#include <cstring>
#include <unordered_map>

#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
static_assert(sizeof(Keyframe) == 16, "a managed Keyframe is four floats: time, value, in and out tangent");

// The managed curve's m_Ptr slot. Only the engine's (sealed) AnimationCurve class qualifies: another
// class's m_Ptr would point at something else. m_Ptr is its first field, where GetRef reads.
AnimationCurve** CurveSlot(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoObject* object = ToMonoObject(wrapper);
    MonoClass* klass = mono_object_get_class(object);
    if (std::strcmp(mono_class_get_name(klass), "AnimationCurve") != 0 ||
        std::strcmp(mono_class_get_namespace(klass), "OrvelEngine") != 0)
        return nullptr;
    MonoClassField* field = mono_class_get_field_from_name(klass, "m_Ptr");
    if (field == nullptr)
        return nullptr;
    return reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(object) + mono_field_get_offset(field));
}

AnimationCurve* NewCurve() { return ORVEL_NEW(kMemScriptManager, AnimationCurve)(kMemScriptManager); }
void DeleteCurve(AnimationCurve* curve)
{
    if (curve != nullptr)
        ORVEL_DELETE(curve, kMemScriptManager);
}

// Every native curve a managed curve holds: the finalizers that free them do not run once the
// scripts have ended, so the end of the scripting runtime frees what is left. The finalizer thread
// changes it too, hence the lock (held across each change of a slot).
struct HeldCurves
{
    Mutex mutex;
    std::unordered_map<AnimationCurve*, MonoObject*> curves;
};

HeldCurves& GetHeldCurves()
{
    static HeldCurves s_Held;
    return s_Held;
}

// Stores curve (or null) into the slot and frees the curve it replaces, once nothing points at it.
void ReplaceCurve(AnimationCurve** slot, MonoObject* wrapper, AnimationCurve* curve)
{
    AnimationCurve* previous = nullptr;
    {
        HeldCurves& held = GetHeldCurves();
        Mutex::AutoLock lock(held.mutex);
        previous = *slot;
        if (previous != nullptr)
            held.curves.erase(previous);
        *slot = curve;
        if (curve != nullptr)
            held.curves[curve] = wrapper;
    }
    DeleteCurve(previous);
}

// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
AnimationCurve& CurveOrRaise(MonoObject* self) { return *GetRef<AnimationCurve>(self); }

// Index checks: a negative index raises before the curve is looked at, one past the keys after.
void CheckIndexBeforeCurve(int index, const char* operation)
{
    if (index < 0)
        RaiseOutOfRangeException("%s", operation);
}
AnimationCurve& CurveWithKeyOrRaise(MonoObject* self, int index, const char* operation)
{
    CheckIndexBeforeCurve(index, operation);
    AnimationCurve& curve = CurveOrRaise(self);
    if (index >= curve.GetKeyCount())
        RaiseOutOfRangeException("%s", operation);
    return curve;
}

ScriptingClass* KeyframeClass()
{
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        if (ScriptingClass* klass = manager->GetCommonClasses().keyframe)
            return klass;
    return GetLoadedEngineModuleClass("OrvelEngine", "Keyframe");
}

void SetKeysFromArray(AnimationCurve& curve, MonoArray* keys)
{
    const int count = keys != nullptr ? ScriptingArrayLength(keys) : 0;
    const auto* first = count > 0 ? static_cast<const Keyframe*>(ScriptingArrayElementAddress(keys, 0, sizeof(Keyframe))) : nullptr;
    // Assign copies the keys, sorts them by time and drops the caches; a key whose time is not a
    // finite number is dropped with a report (it has no place in the order, and a sort over it
    // would not be one).
    curve.Assign(first, first + count);
    curve.InvalidateCache();
}

// --- Bodies ---

// Init makes the curve; a curve the handle held before (a second Init) is freed, not leaked.
void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    AnimationCurve** slot = CurveSlot(self);
    if (slot == nullptr)
        return;
    AnimationCurve* curve = NewCurve();
    if (keys != nullptr)
        SetKeysFromArray(*curve, keys);
    ReplaceCurve(slot, self, curve);
}

void AnimationCurve_Cleanup(MonoObject* self)
{
    if (AnimationCurve** slot = CurveSlot(self); slot != nullptr && *slot != nullptr)
        ReplaceCurve(slot, self, nullptr);
}

float AnimationCurve_Evaluate(MonoObject* self, float time) { return CurveOrRaise(self).Evaluate(time); }

int AnimationCurve_INTERNAL_CALL_AddKey_Internal(MonoObject* self, const Keyframe* key)
{
    AnimationCurve& curve = CurveOrRaise(self);
    if (key == nullptr)
        RaiseNullException("(null)");
    return curve.AddKey(*key);
}

void AnimationCurve_RemoveKey(MonoObject* self, int index)
{
    AnimationCurve& curve = CurveWithKeyOrRaise(self, index, "RemoveKey");
    curve.RemoveKeys(index, index + 1);
}

int AnimationCurve_get_length(MonoObject* self) { return CurveOrRaise(self).GetKeyCount(); }

void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys) { SetKeysFromArray(CurveOrRaise(self), keys); }

Keyframe AnimationCurve_GetKey_Internal(MonoObject* self, int index) { return CurveWithKeyOrRaise(self, index, "GetKey").GetKey(index); }

MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = CurveOrRaise(self);
    const int count = curve.GetKeyCount();
    auto* array = static_cast<MonoArray*>(ScriptingArrayNew(KeyframeClass(), count));
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Keyframe)), curve.GetKeys().data(), count * sizeof(Keyframe));
    return array;
}

int AnimationCurve_get_preWrapMode(MonoObject* self) { return CurveOrRaise(self).GetPreInfinity(); }
void AnimationCurve_set_preWrapMode(MonoObject* self, int mode) { CurveOrRaise(self).SetPreInfinity(mode); }
int AnimationCurve_get_postWrapMode(MonoObject* self) { return CurveOrRaise(self).GetPostInfinity(); }
void AnimationCurve_set_postWrapMode(MonoObject* self, int mode) { CurveOrRaise(self).SetPostInfinity(mode); }

template <class Function>
const void* CurveEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

#define ORVEL_CURVE_CALL(method) {"OrvelEngine.AnimationCurve::" #method, CurveEntry(&AnimationCurve_##method)}

const ScriptingInternalCall kAnimationCurveInternalCalls[] = {
    ORVEL_CURVE_CALL(Cleanup),
    ORVEL_CURVE_CALL(Evaluate),
    ORVEL_CURVE_CALL(INTERNAL_CALL_AddKey_Internal),
    ORVEL_CURVE_CALL(RemoveKey),
    ORVEL_CURVE_CALL(get_length),
    ORVEL_CURVE_CALL(SetKeys),
    ORVEL_CURVE_CALL(GetKey_Internal),
    ORVEL_CURVE_CALL(GetKeys),
    ORVEL_CURVE_CALL(get_preWrapMode),
    ORVEL_CURVE_CALL(set_preWrapMode),
    ORVEL_CURVE_CALL(get_postWrapMode),
    ORVEL_CURVE_CALL(set_postWrapMode),
    ORVEL_CURVE_CALL(Init),
};
#undef ORVEL_CURVE_CALL
} // namespace

AnimationCurve* GetScriptAnimationCurve(ScriptingObjectPtr wrapper)
{
    AnimationCurve** slot = CurveSlot(wrapper);
    return slot != nullptr ? *slot : nullptr;
}

AnimationCurve* GetOrCreateScriptAnimationCurve(ScriptingObjectPtr wrapper)
{
    AnimationCurve** slot = CurveSlot(wrapper);
    if (slot == nullptr)
        return nullptr;
    if (*slot == nullptr)
        ReplaceCurve(slot, ToMonoObject(wrapper), NewCurve());
    return *slot;
}

void FreeScriptAnimationCurvesHeldByWrappers()
{
    std::unordered_map<AnimationCurve*, MonoObject*> curves;
    {
        HeldCurves& held = GetHeldCurves();
        Mutex::AutoLock lock(held.mutex);
        curves.swap(held.curves);
        // The managed curves still point at theirs: cleared, so that a finalizer that still runs
        // frees nothing.
        for (const auto& [curve, wrapper] : curves)
            if (AnimationCurve** slot = CurveSlot(wrapper); slot != nullptr && *slot == curve)
                *slot = nullptr;
    }
    for (const auto& entry : curves)
        DeleteCurve(entry.first);
}

int GetScriptAnimationCurveCount()
{
    HeldCurves& held = GetHeldCurves();
    Mutex::AutoLock lock(held.mutex);
    return static_cast<int>(held.curves.size());
}

ScriptingInternalCallTable GetAnimationCurveInternalCalls()
{
    return {kAnimationCurveInternalCalls, static_cast<int>(sizeof(kAnimationCurveInternalCalls) / sizeof(kAnimationCurveInternalCalls[0]))};
}
