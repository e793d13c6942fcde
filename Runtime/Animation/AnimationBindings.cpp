/*
 * Carries script calls on the legacy animation component and its playback states into native code.
 * An entry function turns the managed self into a native reference, raising a managed exception
 * when it can't, then forwards to the native object and converts strings, clips or states on the
 * way. Components and clips go through the general object wrappers, whereas a state gets its own
 * wrapper, which holds the raw state pointer in a managed field while the state holds a handle
 * back to the wrapper. A static table pairs the managed method names with these functions and is
 * handed out whole for registration.
 */
#include "Runtime/Animation/AnimationBindings.h"

#include <cstdint>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Animation& LegacyAnimationOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<Animation>(self); }

// Copies a managed string into an owned std::string. A null reference becomes the empty string, so
// the native methods that take names can't tell null from empty text.
std::string LegacyAnimationString(MonoString* text)
{
    return text != nullptr ? ScriptingStringToStdString(text) : std::string();
}

// Finds the field that holds the native state pointer, on the wrapper's own class. Writing and
// reading the pointer both come through here, so they agree on one field name. The lookup by name
// is repeated on each call, and the result is null when the class has no such field.
MonoClassField* AnimationStatePointerField(MonoObject* wrapper)
{
    return mono_class_get_field_from_name(mono_object_get_class(wrapper), "m_CachedPtr");
}

// Used by the state accessors to get their native object. A null wrapper, a wrapper class without
// the pointer field and a wrapper whose pointer is still null all end in the same null exception.
AnimationState& StateOrRaise(MonoObject* self)
{
    AnimationState* state = AnimationStateFromWrapper(self);
    // The dereference below relies on the raise not returning.
    if (state == nullptr)
        RaiseNullException("GetRef");
    return *state;
}

// A null state becomes a null managed reference rather than an exception, so the methods that
// return states can report "none" to script.
MonoObject* StateWrapper(AnimationState* state) { return ToMonoObject(GetOrCreateAnimationStateWrapper(state)); }

// --- Animation ---

MonoObject* Animation_get_clip(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(LegacyAnimationOrRaise(self).GetClip()));
}
// A clip argument that resolves to an object of another type turns into null in the dynamic_cast
// and reaches SetClip as null. Only self can raise here, unlike AddClip and RemoveClip, which
// demand a live clip.
void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    LegacyAnimationOrRaise(self).SetClip(dynamic_cast<AnimationClip*>(WrapperToObject(clip)));
}
// The property accessors from here to isPlaying are plain forwards once self is resolved. Wrap
// mode and culling type cross the boundary as bare integers, with no range check at this level.
bool Animation_get_playAutomatically(MonoObject* self) { return LegacyAnimationOrRaise(self).GetPlayAutomatically(); }
void Animation_set_playAutomatically(MonoObject* self, bool value) { LegacyAnimationOrRaise(self).SetPlayAutomatically(value); }
int Animation_get_wrapMode(MonoObject* self) { return LegacyAnimationOrRaise(self).GetWrapMode(); }
void Animation_set_wrapMode(MonoObject* self, int value) { LegacyAnimationOrRaise(self).SetWrapMode(value); }
bool Animation_get_animatePhysics(MonoObject* self) { return LegacyAnimationOrRaise(self).GetAnimatePhysics(); }
void Animation_set_animatePhysics(MonoObject* self, bool value) { LegacyAnimationOrRaise(self).SetAnimatePhysics(value); }
bool Animation_get_animateOnlyIfVisible(MonoObject* self) { return LegacyAnimationOrRaise(self).GetAnimateOnlyIfVisible(); }
void Animation_set_animateOnlyIfVisible(MonoObject* self, bool value) { LegacyAnimationOrRaise(self).SetAnimateOnlyIfVisible(value); }
int Animation_get_cullingType(MonoObject* self) { return LegacyAnimationOrRaise(self).GetCullingType(); }
void Animation_set_cullingType(MonoObject* self, int value) { LegacyAnimationOrRaise(self).SetCullingType(value); }
bool Animation_get_isPlaying(MonoObject* self) { return LegacyAnimationOrRaise(self).IsPlaying(); }
void Animation_INTERNAL_CALL_Stop(MonoObject* self) { LegacyAnimationOrRaise(self).Stop(); }
void Animation_Internal_StopByName(MonoObject* self, MonoString* name) { LegacyAnimationOrRaise(self).StopByName(LegacyAnimationString(name)); }
void Animation_INTERNAL_CALL_Rewind(MonoObject* self) { LegacyAnimationOrRaise(self).Rewind(); }
void Animation_Internal_RewindByName(MonoObject* self, MonoString* name) { LegacyAnimationOrRaise(self).RewindByName(LegacyAnimationString(name)); }
void Animation_INTERNAL_CALL_Sample(MonoObject* self) { LegacyAnimationOrRaise(self).Sample(); }
bool Animation_IsPlaying(MonoObject* self, MonoString* name) { return LegacyAnimationOrRaise(self).IsPlayingByName(LegacyAnimationString(name)); }
bool Animation_Play(MonoObject* self, MonoString* name, int mode) { return LegacyAnimationOrRaise(self).Play(LegacyAnimationString(name), mode); }
bool Animation_PlayDefaultAnimation(MonoObject* self, int mode) { return LegacyAnimationOrRaise(self).PlayDefault(mode); }
void Animation_CrossFade(MonoObject* self, MonoString* name, float fadeLength, int mode)
{
    LegacyAnimationOrRaise(self).CrossFade(LegacyAnimationString(name), fadeLength, mode);
}
void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    LegacyAnimationOrRaise(self).Blend(LegacyAnimationString(name), targetWeight, fadeLength);
}
// The native call returns the state it queued, and script receives that state's wrapper, not the
// one for the name it passed in.
MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int queue, int mode)
{
    return StateWrapper(LegacyAnimationOrRaise(self).CrossFadeQueued(LegacyAnimationString(name), fadeLength, queue, mode));
}
MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, int queue, int mode)
{
    return StateWrapper(LegacyAnimationOrRaise(self).PlayQueued(LegacyAnimationString(name), queue, mode));
}
// Both references are resolved in statements of their own before the name is converted. A raise
// for a dead component or clip therefore happens while no std::string exists whose destructor
// would be skipped.
void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int firstFrame, int lastFrame, bool addLoopFrame)
{
    Animation& animation = LegacyAnimationOrRaise(self);
    AnimationClip& native = WrapperToObjectOrRaise<AnimationClip>(clip);
    animation.AddClip(&native, LegacyAnimationString(name), firstFrame, lastFrame, addLoopFrame);
}
void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    // Resolving the component first fixes which exception script sees when both arguments are
    // dead: the one for self.
    Animation& animation = LegacyAnimationOrRaise(self);
    animation.RemoveClip(&WrapperToObjectOrRaise<AnimationClip>(clip));
}
void Animation_RemoveClip2(MonoObject* self, MonoString* name) { LegacyAnimationOrRaise(self).RemoveClipByName(LegacyAnimationString(name)); }
int Animation_GetClipCount(MonoObject* self) { return LegacyAnimationOrRaise(self).GetClipCount(); }
// Adds the layer to the sorted set of synced layers (once).
void Animation_INTERNAL_CALL_SyncLayer(MonoObject* self, int layer) { LegacyAnimationOrRaise(self).SyncLayer(layer); }
MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    return StateWrapper(LegacyAnimationOrRaise(self).GetState(LegacyAnimationString(name)));
}
MonoObject* Animation_GetStateAtIndex(MonoObject* self, int index)
{
    Animation& animation = LegacyAnimationOrRaise(self);
    // The index comes straight from script, so it is checked before the native lookup. With three
    // states, 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || index >= animation.GetStateCount())
        RaiseOrvelException("Animation State out of bounds!");
    return StateWrapper(animation.GetStateAtIndex(index));
}
int Animation_GetStateCount(MonoObject* self) { return LegacyAnimationOrRaise(self).GetStateCount(); }
// The component keeps no bounds of its own: the zero bounds, and a set changes nothing (self is
// still resolved, so a dead component raises).
void Animation_INTERNAL_get_localBounds(MonoObject* self, AABB* value)
{
    // Resolved before the output is written, so a raise leaves the caller's value untouched.
    LegacyAnimationOrRaise(self);
    *value = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}
void Animation_INTERNAL_set_localBounds(MonoObject* self, const AABB*) { LegacyAnimationOrRaise(self); }

// --- AnimationState ---

bool AnimationState_get_enabled(MonoObject* self) { return StateOrRaise(self).GetEnabled(); }
void AnimationState_set_enabled(MonoObject* self, bool value) { StateOrRaise(self).SetEnabled(value); }
float AnimationState_get_weight(MonoObject* self) { return StateOrRaise(self).GetWeight(); }
void AnimationState_set_weight(MonoObject* self, float value) { StateOrRaise(self).SetWeightImmediate(value, false); }
int AnimationState_get_wrapMode(MonoObject* self) { return StateOrRaise(self).GetWrapMode(); }
void AnimationState_set_wrapMode(MonoObject* self, int value) { StateOrRaise(self).SetWrapMode(value); }
// The state's time is narrowed to the float that script sees, so reading it and setting it back
// can lose precision.
float AnimationState_get_time(MonoObject* self) { return static_cast<float>(StateOrRaise(self).GetTime()); }
void AnimationState_set_time(MonoObject* self, float value) { StateOrRaise(self).SetTime(value); }
// A range of no length has no normalised time: 0, and setting one goes to time 0.
float AnimationState_get_normalizedTime(MonoObject* self)
{
    AnimationState& state = StateOrRaise(self);
    const float length = state.GetLength();
    // The quotient is not wrapped or clamped: a state of length 2 at time 3 reports 1.5. The
    // division comes before the narrowing to float, so a long running time loses precision only
    // once, in the result.
    return length > 0.0f ? static_cast<float>(state.GetTime() / length) : 0.0f;
}
void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    AnimationState& state = StateOrRaise(self);
    const float length = state.GetLength();
    // The value is widened before multiplying, so the product is formed in double. For a length of
    // 2, setting 0.25 goes to time 0.5.
    state.SetTime(length > 0.0f ? double(value) * length : 0.0);
}
float AnimationState_get_speed(MonoObject* self) { return StateOrRaise(self).GetSpeed(); }
void AnimationState_set_speed(MonoObject* self, float value) { StateOrRaise(self).SetSpeed(value); }
// Speed as lengths per second instead of clip seconds per second: speed 1 on a state of length 2
// reads 0.5. A state of no length reads 0, which avoids dividing by zero.
float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    AnimationState& state = StateOrRaise(self);
    const float length = state.GetLength();
    return length > 0.0f ? state.GetSpeed() / length : 0.0f;
}
void AnimationState_set_normalizedSpeed(MonoObject* self, float value)
{
    AnimationState& state = StateOrRaise(self);
    // The inverse of the getter: 0.5 on a length of 2 gives speed 1. No guard is needed for a
    // multiplication, but any finite value set on a state of no length stores speed 0.
    state.SetSpeed(value * state.GetLength());
}
float AnimationState_get_length(MonoObject* self) { return StateOrRaise(self).GetLength(); }
int AnimationState_get_layer(MonoObject* self) { return StateOrRaise(self).GetLayer(); }
void AnimationState_set_layer(MonoObject* self, int value)
{
    AnimationState& state = StateOrRaise(self);
    // Assigning the same layer leaves the states' order valid, so the early return avoids
    // requesting a sort for nothing.
    if (state.GetLayer() == value)
        return;
    state.SetLayer(value);
    // Marked after the new layer is stored. Without this mark, the changed layer would not request
    // a new sort of the states from here.
    state.MarkDirty(AnimationState::kSortStates);
}
MonoObject* AnimationState_get_clip(MonoObject* self) { return ToMonoObject(GetOrCreateManagedWrapperDirect(StateOrRaise(self).GetClip())); }
MonoString* AnimationState_get_name(MonoObject* self) { return ScriptingStringNew(StateOrRaise(self).GetName()); }
int AnimationState_get_blendMode(MonoObject* self) { return StateOrRaise(self).GetBlendMode(); }
void AnimationState_set_blendMode(MonoObject* self, int value) { StateOrRaise(self).SetBlendMode(value); }

// --- AnimationInfo ---

// The clip instance of an AnimationInfo record is the clip's instance id widened to the pointer's
// size: a value a script can forge is only ever looked up, never dereferenced. Null for an id that
// names no live clip.
MonoObject* AnimationInfo_ClipInstanceToScriptingObject(intptr_t clipInstance)
{
    // Checked before narrowing, because a cut-off value could name an unrelated object: with
    // 64-bit pointers, 4294967301 would become id 5. Negative ids within the int range are let
    // through to the lookup.
    if (clipInstance < INT32_MIN || clipInstance > INT32_MAX)
        return nullptr;
    Object* object = Object::IDToPointer(static_cast<int>(clipInstance));
    // The id may belong to an object of any class, so the class is tested too. Classes derived
    // from the clip class pass.
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), AnimationClip::kClassID))
        return nullptr;
    return ToMonoObject(GetOrCreateManagedWrapperDirect(object));
}

// Erases a function's type so that entries of differing signatures fit one table. The compiler can
// no longer compare parameters after this, so each native signature must be kept in step with its
// managed declaration by hand.
template <class Function>
const void* LegacyAnimationEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

// Builds the managed name and the native function from the same two words: (Animation, get_clip)
// gives "OrvelEngine.Animation::get_clip" and &Animation_get_clip. An entry function must
// therefore be named class, underscore, method. A missing function fails to compile, but a managed
// name that doesn't exist goes unnoticed here.
#define ORVEL_ANIMATION_CALL(klass, method) {"OrvelEngine." #klass "::" #method, LegacyAnimationEntry(&klass##_##method)}

// A new entry function has to be listed here as well, since only listed functions are handed out
// by GetAnimationInternalCalls.
const ScriptingInternalCall kAnimationInternalCalls[] = {
    ORVEL_ANIMATION_CALL(Animation, get_clip),
    ORVEL_ANIMATION_CALL(Animation, set_clip),
    ORVEL_ANIMATION_CALL(Animation, get_playAutomatically),
    ORVEL_ANIMATION_CALL(Animation, set_playAutomatically),
    ORVEL_ANIMATION_CALL(Animation, get_wrapMode),
    ORVEL_ANIMATION_CALL(Animation, set_wrapMode),
    ORVEL_ANIMATION_CALL(Animation, get_animatePhysics),
    ORVEL_ANIMATION_CALL(Animation, set_animatePhysics),
    ORVEL_ANIMATION_CALL(Animation, get_animateOnlyIfVisible),
    ORVEL_ANIMATION_CALL(Animation, set_animateOnlyIfVisible),
    ORVEL_ANIMATION_CALL(Animation, get_cullingType),
    ORVEL_ANIMATION_CALL(Animation, set_cullingType),
    ORVEL_ANIMATION_CALL(Animation, get_isPlaying),
    ORVEL_ANIMATION_CALL(Animation, INTERNAL_CALL_Stop),
    ORVEL_ANIMATION_CALL(Animation, Internal_StopByName),
    ORVEL_ANIMATION_CALL(Animation, INTERNAL_CALL_Rewind),
    ORVEL_ANIMATION_CALL(Animation, Internal_RewindByName),
    ORVEL_ANIMATION_CALL(Animation, INTERNAL_CALL_Sample),
    ORVEL_ANIMATION_CALL(Animation, IsPlaying),
    ORVEL_ANIMATION_CALL(Animation, Play),
    ORVEL_ANIMATION_CALL(Animation, PlayDefaultAnimation),
    ORVEL_ANIMATION_CALL(Animation, CrossFade),
    ORVEL_ANIMATION_CALL(Animation, Blend),
    ORVEL_ANIMATION_CALL(Animation, CrossFadeQueued),
    ORVEL_ANIMATION_CALL(Animation, PlayQueued),
    ORVEL_ANIMATION_CALL(Animation, AddClip),
    ORVEL_ANIMATION_CALL(Animation, RemoveClip),
    ORVEL_ANIMATION_CALL(Animation, RemoveClip2),
    ORVEL_ANIMATION_CALL(Animation, GetClipCount),
    ORVEL_ANIMATION_CALL(Animation, INTERNAL_CALL_SyncLayer),
    ORVEL_ANIMATION_CALL(Animation, GetState),
    ORVEL_ANIMATION_CALL(Animation, GetStateAtIndex),
    ORVEL_ANIMATION_CALL(Animation, GetStateCount),
    ORVEL_ANIMATION_CALL(Animation, INTERNAL_get_localBounds),
    ORVEL_ANIMATION_CALL(Animation, INTERNAL_set_localBounds),
    ORVEL_ANIMATION_CALL(AnimationInfo, ClipInstanceToScriptingObject),
    ORVEL_ANIMATION_CALL(AnimationState, get_enabled),
    ORVEL_ANIMATION_CALL(AnimationState, set_enabled),
    ORVEL_ANIMATION_CALL(AnimationState, get_weight),
    ORVEL_ANIMATION_CALL(AnimationState, set_weight),
    ORVEL_ANIMATION_CALL(AnimationState, get_wrapMode),
    ORVEL_ANIMATION_CALL(AnimationState, set_wrapMode),
    ORVEL_ANIMATION_CALL(AnimationState, get_time),
    ORVEL_ANIMATION_CALL(AnimationState, set_time),
    ORVEL_ANIMATION_CALL(AnimationState, get_normalizedTime),
    ORVEL_ANIMATION_CALL(AnimationState, set_normalizedTime),
    ORVEL_ANIMATION_CALL(AnimationState, get_speed),
    ORVEL_ANIMATION_CALL(AnimationState, set_speed),
    ORVEL_ANIMATION_CALL(AnimationState, get_normalizedSpeed),
    ORVEL_ANIMATION_CALL(AnimationState, set_normalizedSpeed),
    ORVEL_ANIMATION_CALL(AnimationState, get_length),
    ORVEL_ANIMATION_CALL(AnimationState, get_layer),
    ORVEL_ANIMATION_CALL(AnimationState, set_layer),
    ORVEL_ANIMATION_CALL(AnimationState, get_clip),
    ORVEL_ANIMATION_CALL(AnimationState, get_name),
    ORVEL_ANIMATION_CALL(AnimationState, get_blendMode),
    ORVEL_ANIMATION_CALL(AnimationState, set_blendMode),
};
#undef ORVEL_ANIMATION_CALL
} // namespace

// Keeps one wrapper per state: while the stored handle still has a target, that same object is
// returned, so script can compare states by reference. Otherwise a wrapper is made and linked both
// ways, pointer in the wrapper and handle in the state. Returns null for a null state, or when the
// scripting class or a new instance can't be had.
ScriptingObjectPtr GetOrCreateAnimationStateWrapper(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    if (state->GetManagedHandle() != 0)
    {
        if (ScriptingObjectPtr existing = ScriptingGCHandleGetTarget(state->GetManagedHandle()))
            return existing;
        // The handle no longer leads to an object. It is freed first, while its value is still
        // known, then zeroed, so that an early return further down can't leave the state holding a
        // freed handle.
        ScriptingGCHandleFree(state->GetManagedHandle());
        state->SetManagedHandle(0);
    }
    ScriptingManager* manager = GetScriptingManagerPtr();
    // Without a scripting manager or the managed class no wrapper can be made. The state keeps
    // handle 0, so a later call simply tries again.
    ScriptingClass* klass = manager != nullptr ? manager->GetCommonClasses().animationState : nullptr;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingInstantiateObject(klass);
    if (wrapper == nullptr)
        return nullptr;
    MonoObject* object = ToMonoObject(wrapper);
    if (MonoClassField* field = AnimationStatePointerField(object))
    {
        void* pointer = state;
        // For a field of value type, Mono copies from the address it is given. That is why the
        // address of a local holding the pointer is passed, not the state pointer itself.
        mono_field_set_value(object, field, &pointer);
    }
    // Stored last, after the creation steps that can fail. The pinned handle keeps the wrapper
    // alive and at a fixed address even when script holds no reference, until the handle is freed.
    state->SetManagedHandle(ScriptingGCHandleNewPinned(wrapper));
    return wrapper;
}

// The reverse of the wrapper creation: reads back the pointer stored there. Null means no wrapper,
// no pointer field or a pointer never set; callers that need a state turn this into an exception
// through StateOrRaise.
AnimationState* AnimationStateFromWrapper(ScriptingObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    MonoObject* object = ToMonoObject(wrapper);
    MonoClassField* field = AnimationStatePointerField(object);
    if (field == nullptr)
        return nullptr;
    // Starts as null and is filled by Mono through its address, mirroring the way the field was
    // written.
    void* pointer = nullptr;
    mono_field_get_value(object, field, &pointer);
    return static_cast<AnimationState*>(pointer);
}

// The table points at static storage, so it stays valid for the whole run and the caller has
// nothing to free. The count is derived from the array's size and follows when entries are added
// or removed.
ScriptingInternalCallTable GetAnimationInternalCalls()
{
    return {kAnimationInternalCalls, static_cast<int>(sizeof(kAnimationInternalCalls) / sizeof(kAnimationInternalCalls[0]))};
}
