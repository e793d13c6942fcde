#pragma once
// RuntimeAnimatorController (class id 93, base NamedObject, abstract): what every controller an
// animator can play has in common. It keeps
//   - the user list: the animators bound to the controller (each links an ObjectLinkNode into it);
//   - the clip links: mutual links into the user lists of the clips the controller depends on, so
//     a clip's "OnDidModifyMotion" reaches the controller (which passes it on to its users as
//     "OnDidModifyAnimatorController").
// and declares the operations an animator reads a controller through. Its stored form is that of
// NamedObject alone.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Objects/Scene/ObjectLinkList.h"

class AnimationClip;
struct MessageIdentifier;

namespace tarvok
{
struct ControllerConstant;
namespace animation
{
struct AnimationSetBindings;
}
} // namespace tarvok

class RuntimeAnimatorController : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)

    using AnimationClipVector = std::vector<PPtr<AnimationClip>>;

    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode);
    // Tells the users still linked that the controller goes ("OnDidModifyAnimatorController"),
    // then drops the clip links and the user list.
    ~RuntimeAnimatorController() override;

    // The controller constant, or null.
    virtual tarvok::ControllerConstant* GetAsset() = 0;
    // The layout of the animated values of the controller's clips, or null before it is built.
    virtual tarvok::animation::AnimationSetBindings* GetAnimationSetBindings() = 0;
    // The clips the constant plays, in the order of the animation set's clip entries.
    virtual AnimationClipVector GetAnimationClips() const = 0;
    // The same list without a copy, for a controller that holds it as it is (null otherwise: take
    // GetAnimationClips). Valid until the controller changes.
    virtual const AnimationClipVector* GetAnimationClipsInPlace() const { return nullptr; }
    // The text behind a hash of the constant (a state, parameter or layer name), "" when unknown.
    virtual std::string StringFromID(uint32_t id) const = 0;
    // Re-links the controller with the user list of every loaded clip of GetDependentClips();
    // references that do not resolve are skipped.
    virtual void UpdateClipDependencies();
    virtual AnimationClipVector GetDependentClips() const = 0;

    // Sends a built-in message to every user (the last linked first).
    void SendMessageToUsers(const MessageIdentifier& message);

    ObjectLinkList& GetUsers() { return m_Users; }
    ObjectLinkList& GetClipLinks() { return m_ClipLinks; }

private:
    ObjectLinkList m_Users;
    ObjectLinkList m_ClipLinks;
};
