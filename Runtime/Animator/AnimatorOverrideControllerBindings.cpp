/*
 * Connects the script class to the native override controller through a table of method names and
 * functions. Each function turns wrappers into objects, lets the controller do the work and turns
 * a resulting reference back into a wrapper. Apart from creation, which gives a wrapper its new
 * object, the calls raise when the receiver has no live object. Clip and controller arguments are
 * treated more mildly: a dead one or one of another type counts as null.
 */
#include "Runtime/Animator/AnimatorOverrideControllerBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimatorOverrideController.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
AnimatorOverrideController& OverrideOrRaise(MonoObject* self)
{
    return WrapperToObjectOrRaise<AnimatorOverrideController>(self);
}

// The argument as a clip reference: 0 for null, a dead wrapper or an object that is no clip.
PPtr<AnimationClip> OverrideClipArgument(MonoObject* value)
{
    // The class id is compared exactly, which is what makes the static_cast below valid.
    Object* object = WrapperToObject(value);
    return object != nullptr && object->GetClassID() == AnimationClip::kClassID
               ? PPtr<AnimationClip>(static_cast<AnimationClip*>(object))
               : PPtr<AnimationClip>();
}

MonoObject* OverrideWrapperOf(int instanceID)
{
    // Works from the id alone, so the caller does not have to resolve the reference; id 0 becomes
    // a script null.
    return instanceID != 0 ? ToMonoObject(GetOrCreateManagedWrapperFromInstanceID(instanceID)) : nullptr;
}

void AnimatorOverrideController_Internal_CreateAnimationSet(MonoObject* self)
{
    auto* controller = static_cast<AnimatorOverrideController*>(
        Object::Produce(AnimatorOverrideController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Defaults are set first, then the wrapper is bound, and the awake call comes last, so it runs
    // on an object that is complete and already known to its script side.
    controller->Reset();
    BindManagedWrapper(self, controller);
    controller->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
}

MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    return OverrideWrapperOf(OverrideOrRaise(self).GetController().GetInstanceID());
}

// A value that is no controller (or a dead one) sets null.
void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* value)
{
    AnimatorOverrideController& controller = OverrideOrRaise(self);
    Object* object = WrapperToObject(value);
    // Derived classes are accepted here, unlike for clips, because an override controller may
    // itself be overridden.
    const bool isController = object != nullptr && IsDerivedFrom(object->GetClassID(), RuntimeAnimatorController::kClassID);
    controller.SetController(isController ? PPtr<RuntimeAnimatorController>(static_cast<RuntimeAnimatorController*>(object))
                                          : PPtr<RuntimeAnimatorController>());
}

MonoObject* AnimatorOverrideController_Internal_GetClip(MonoObject* self, MonoObject* originalClip, MonoBoolean effective)
{
    AnimatorOverrideController& controller = OverrideOrRaise(self);
    return OverrideWrapperOf(controller.GetClip(OverrideClipArgument(originalClip), effective != 0).GetInstanceID());
}

void AnimatorOverrideController_Internal_SetClip(MonoObject* self, MonoObject* originalClip, MonoObject* overrideClip)
{
    AnimatorOverrideController& controller = OverrideOrRaise(self);
    // The two nulls differ: a null override clears the pair's replacement, while a null original
    // has no name to look up and leaves everything unchanged.
    controller.SetClip(OverrideClipArgument(originalClip), OverrideClipArgument(overrideClip));
}

// An AnimationClip[] with one entry per clip of the overridden controller (null for a clip that
// does not resolve).
MonoArray* AnimatorOverrideController_GetOriginalClips(MonoObject* self)
{
    const RuntimeAnimatorController::AnimationClipVector clips = OverrideOrRaise(self).GetOriginalClips();
    // The element class is looked up in the assembly image of the receiver's own class; the engine
    // class is used only when that lookup finds nothing.
    MonoClass* clipClass =
        mono_class_from_name(mono_class_get_image(mono_object_get_class(self)), "OrvelEngine", "AnimationClip");
    ScriptingClass* klass = clipClass != nullptr ? FromMonoClass(clipClass) : GetEngineClass("AnimationClip");
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, static_cast<int>(clips.size()));
    // New array elements start as null, so a clip that does not resolve is just skipped and the
    // others keep their index.
    for (size_t i = 0; i < clips.size(); ++i)
        if (AnimationClip* clip = clips[i].Get())
            ScriptingArraySetObjectElement(array, static_cast<int>(i), GetOrCreateManagedWrapperDirect(clip));
    return array;
}

template <class Function>
const void* OverrideEntry(Function* function)
{
    // Functions of different signatures share one pointer type in the table. The compiler
    // therefore cannot check them against the managed declarations; parameters and return types
    // have to be kept matching by hand.
    return reinterpret_cast<const void*>(function);
}

// Each key is namespace, class and method as the managed side declares them, so renaming a method
// there means changing its string here.
const ScriptingInternalCall kAnimatorOverrideControllerInternalCalls[] = {
    {"OrvelEngine.AnimatorOverrideController::Internal_CreateAnimationSet",
     OverrideEntry(&AnimatorOverrideController_Internal_CreateAnimationSet)},
    {"OrvelEngine.AnimatorOverrideController::get_runtimeAnimatorController",
     OverrideEntry(&AnimatorOverrideController_get_runtimeAnimatorController)},
    {"OrvelEngine.AnimatorOverrideController::set_runtimeAnimatorController",
     OverrideEntry(&AnimatorOverrideController_set_runtimeAnimatorController)},
    {"OrvelEngine.AnimatorOverrideController::Internal_GetClip", OverrideEntry(&AnimatorOverrideController_Internal_GetClip)},
    {"OrvelEngine.AnimatorOverrideController::Internal_SetClip", OverrideEntry(&AnimatorOverrideController_Internal_SetClip)},
    {"OrvelEngine.AnimatorOverrideController::GetOriginalClips", OverrideEntry(&AnimatorOverrideController_GetOriginalClips)},
};
} // namespace

ScriptingInternalCallTable GetAnimatorOverrideControllerInternalCalls()
{
    // The result points at the static array above and copies no entries; the count follows the
    // array when a row is added.
    return {kAnimatorOverrideControllerInternalCalls,
            static_cast<int>(sizeof(kAnimatorOverrideControllerInternalCalls) / sizeof(kAnimatorOverrideControllerInternalCalls[0]))};
}
