/*
 * Puts a ready-to-run Animator on the dancer and registers it with the file writer. Both checks
 * run before anything is made, so failing either leaves dancer and writer untouched. The settings
 * come first, then the attachment, then avatar and controller, and the writer last.
 */
#include "Tools/DemoAnimatorBuild.h"

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Tools/SerializedFileWriter.h"

bool AddDancerAnimator(SerializedFileWriter& writer, GameObject& dancer, Avatar* avatar, AnimatorController* controller,
                       bool applyRootMotion)
{
    if (Object::ClassIDToClassRecord(Animator::kClassID) == nullptr)
    {
        ORVEL_ERROR("Data build: the Animator class is not registered; \"%s\" keeps its scripted sway", dancer.GetName());
        return false;
    }
    // Only the controller is required here; the avatar is handed to SetAvatar as it comes, null
    // included.
    if (controller == nullptr)
    {
        ORVEL_ERROR("Data build: no demo controller for the animator of \"%s\"", dancer.GetName());
        return false;
    }
    auto* animator = static_cast<Animator*>(Object::Produce(Animator::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    if (animator == nullptr)
        return false;
    animator->Reset();
    animator->SetCullingMode(Animator::kCullAlwaysAnimate);
    animator->SetUpdateMode(Animator::kUpdateNormal);
    animator->SetApplyRootMotion(applyRootMotion);
    animator->SetHasTransformHierarchy(true);
    dancer.AddComponentInternal(animator);
    // Set once the animator sits on the dancer: binding (which these setters start) walks the
    // dancer's bones.
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    // The local ID is the writer's object count plus one: with 41 objects already added, the
    // animator gets 42. This relies on the IDs in use running from 1 without gaps.
    if (!writer.AddObject(animator, static_cast<int32_t>(writer.GetObjectCount()) + 1))
    {
        ORVEL_ERROR("Data build: the animator of \"%s\" could not be added to \"mainData\"", dancer.GetName());
        return false;
    }
    return true;
}
