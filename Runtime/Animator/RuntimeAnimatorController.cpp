/*
 * Maintains a controller's links to its clips and to its users, and registers the class.
 * UpdateClipDependencies rebuilds the clip links from the list the derived class supplies.
 */
#include "Runtime/Animator/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageIdentifier.h"

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this), m_ClipLinks(this)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    // The users must be told before the list is cleared. The derived part is already destroyed
    // here, so a receiver must not call the controller's pure virtual operations.
    m_Users.SendBuiltinMessageToAll(kDidModifyAnimatorController);
    m_ClipLinks.Clear();
    m_Users.Clear();
}

void RuntimeAnimatorController::UpdateClipDependencies()
{
    const AnimationClipVector clips = GetDependentClips();
    // Dropping the old links first keeps repeated calls from linking a clip twice.
    m_ClipLinks.Clear();
    m_ClipLinks.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
        if (AnimationClip* clip = reference.Get())
            clip->AddObjectUser(m_ClipLinks);
}

void RuntimeAnimatorController::SendMessageToUsers(const MessageIdentifier& message)
{
    m_Users.SendBuiltinMessageToAll(message);
}

void RuntimeAnimatorController::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(RuntimeAnimatorController),
                              &ProduceNothing, true);
}

void RuntimeAnimatorController::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &RuntimeAnimatorController::RegisterClass, nullptr, nullptr, nullptr);
}
