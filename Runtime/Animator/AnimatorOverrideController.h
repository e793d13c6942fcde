#pragma once
// AnimatorOverrideController (class id 221, base RuntimeAnimatorController, concrete): a
// controller that plays another controller's state machines, layers and parameters with some of
// its clips replaced. An animator that uses it evaluates the other controller's constant as it is;
// the clip indices of that constant point into this controller's effective clip list, where every
// clip of the other controller that has an override is replaced by it.
//
//   - m_Controller: the controller whose clips are replaced (it may be an override controller);
//   - m_Clips: the override pairs (original clip, override clip) in insertion order, matched by
//     the original clip's instance id; an override may be null (the pair then plays the original);
//   - the animation-set bindings of the constant to the effective clip list, built on first
//     demand in the object's own allocator and dropped whenever the controller, one of the pairs,
//     a clip or the other controller changes;
//   - the controller link: this object's entry in the user list of m_Controller, through which it
//     hears "OnDidModifyAnimatorController" from it.
//
// Any change that drops the bindings (SetClip, SetController, a changed clip, a changed or
// destroyed controller) is passed on to this controller's own users as
// "OnDidModifyAnimatorController", so the animators drop what they built on the bindings before
// they are used again; without that an animator would keep reading bindings that are gone.
//
// A controller chain that leads back to this object (A overrides B, B overrides A) is never
// followed: SetController refuses it with an error, and a chain read from a file that loops is
// treated as a controller that does not resolve (no constant, no clips, no link).
//
// Stored form ("AnimatorOverrideController"): m_Name, m_Controller
// (PPtr<RuntimeAnimatorController>), m_Clips (vector of "AnimationClipOverride": m_OriginalClip,
// m_OverrideClip, each a PPtr<AnimationClip>). A read inside a resource image takes the pairs from
// the image.
//
// Main thread only, but for the read pass.

#include <cstdint>
#include <string>

#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/TransferDeclaration.h"

// One override pair.
struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static const char* GetTypeString() { return "AnimationClipOverride"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
public:
    DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController)

    using OverrideVector = dynamic_array<AnimationClipOverride>;

    AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode);
    // Tells the users, drops the bindings and the controller link, frees the pairs.
    ~AnimatorOverrideController() override;

    DECLARE_OBJECT_SERIALIZE()
    // Links into the controller's user list (when it resolves), then tells this object's users.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Registers the handlers of "OnDidModifyAnimatorController" and "OnDidModifyMotion".
    static void InitializeClass();

    // The other controller's constant; null when it does not resolve.
    tarvok::ControllerConstant* GetAsset() override;
    // The cached bindings, built first when none are cached (null without a controller).
    tarvok::animation::AnimationSetBindings* GetAnimationSetBindings() override;
    // The effective clip list: one entry per clip of GetOriginalClips(), the override when its
    // pair has one that resolves, else the original.
    AnimationClipVector GetAnimationClips() const override;
    std::string StringFromID(uint32_t id) const override;
    // The same walk, but a pair always gives its override, also when that is null or gone.
    AnimationClipVector GetDependentClips() const override;

    // Drops the cached bindings and builds them again from the controller's constant and the
    // effective clip list; without a controller (or constant) the pairs are emptied instead.
    void BuildAnimationSetBindings();
    // Frees the cached bindings; the next GetAnimationSetBindings builds new ones.
    void ClearAnimationSetBindings();

    // The other controller's clips (GetAnimationClips of m_Controller), empty when it does not
    // resolve.
    AnimationClipVector GetOriginalClips() const;

    PPtr<RuntimeAnimatorController> GetController() const { return m_Controller; }
    // Points the override at another controller (null allowed); nothing when it is the current
    // one. A controller whose chain leads back to this object is refused with an error.
    void SetController(PPtr<RuntimeAnimatorController> controller);

    // The override of the original clip named like the given one: null when the given clip or
    // the named original does not resolve or has no pair. With effective set, a pair whose
    // override does not resolve gives its original.
    PPtr<AnimationClip> GetClip(PPtr<AnimationClip> originalClip, bool effective) const;
    // Sets (or, with a null override, clears but keeps) the pair of the original clip named like
    // the given one; nothing when either does not resolve. Drops the bindings and tells the users.
    void SetClip(PPtr<AnimationClip> originalClip, PPtr<AnimationClip> overrideClip);

    const OverrideVector& GetOverrides() const { return m_Clips; }
    bool HasAnimationSetBindings() const { return m_AnimationSetBindings != nullptr; }
    ObjectLinkNode& GetControllerLink() { return m_ControllerLink; }

    // The handlers' work: drop the bindings, then tell the users.
    void OnControllerOrClipModified();

private:
    // m_Controller when it resolves and its chain of override controllers does not lead back to
    // this object; else null.
    RuntimeAnimatorController* ResolveController() const;
    // Whether following controller and its override controllers reaches this object.
    bool LeadsBackToThis(const RuntimeAnimatorController* controller) const;
    // The first resolving clip of GetOriginalClips() named like the given clip; originals that do
    // not resolve are skipped. Null when the given clip does not resolve or none matches.
    AnimationClip* FindOriginalClipByName(PPtr<AnimationClip> clip) const;
    AnimationClipOverride* FindOverride(int originalInstanceID);
    const AnimationClipOverride* FindOverride(int originalInstanceID) const;

    PPtr<RuntimeAnimatorController> m_Controller;
    OverrideVector m_Clips;
    tarvok::animation::AnimationSetBindings* m_AnimationSetBindings = nullptr;
    tarvok::memory::TarvokAllocator m_Allocator;
    ObjectLinkNode m_ControllerLink;
};

// The "m_Clips" field of the stored form; a read inside a resource image takes the pairs (two
// stored references of 8 bytes each) from the image. The read pass is the one instantiated for
// callers outside the class.
template <class TransferFunction>
void TransferAnimationClipOverrides(AnimatorOverrideController::OverrideVector& pairs, TransferFunction& transfer);

