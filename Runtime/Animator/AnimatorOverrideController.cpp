/*
 * Presents another controller's constant and names under a clip list in which some entries are
 * replaced. Constant, names and original clips are asked of the other controller on each call,
 * through ResolveController, which turns a looping chain into a missing controller. The
 * animation-set bindings are the one cached result: GetAnimationSetBindings builds them on demand
 * from the constant and the effective clips. SetClip, SetController and the two change messages
 * meet in OnControllerOrClipModified, which frees that cache and passes the change on to the
 * users.
 */
#include "Runtime/Animator/AnimatorOverrideController.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// A pair kept in a resource image: two stored references of (m_FileID, m_PathID) each.
constexpr size_t kStoredOverridePairSize = 16;

// One handler serves both registered messages; the message and its data are ignored, since the
// answer to either is the same. The cast holds because the handler is registered under this
// class's id.
void OnOverrideControllerModified(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorOverrideController*>(receiver)->OnControllerOrClipModified();
}
} // namespace

template <class TransferFunction>
void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_OriginalClip, "m_OriginalClip");
    transfer.Transfer(m_OverrideClip, "m_OverrideClip");
}

AnimatorOverrideController::AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Clips(kMemDynamicArray), m_Allocator(label), m_ControllerLink(this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // The users drop what they built on the bindings before the bindings go.
    SendMessageToUsers(kDidModifyAnimatorController);
    // The bindings are freed through m_Allocator, so this has to happen in the body, before the
    // members are destroyed.
    ClearAnimationSetBindings();
    m_ControllerLink.Clear();
    m_Clips.clear();
}

template <class TransferFunction>
void TransferAnimationClipOverrides(AnimatorOverrideController::OverrideVector& pairs, TransferFunction& transfer)
{
    // The branch is discarded at compile time for the other transfers, so they need not offer the
    // reader calls used in it.
    if constexpr (std::is_same_v<TransferFunction, BinaryReadTransfer>)
    {
        // Pairs kept in the active resource image: the stream holds their count and byte offset.
        // The stored references are converted as any read converts them; the list is a copy.
        CachedReader& reader = transfer.GetCachedReader();
        if (reader.GetActiveResourceImage() != nullptr)
        {
            uint32_t count = 0;
            const uint8_t* stored = reader.ReadResourceImageArray(kStoredOverridePairSize, count);
            pairs.clear();
            // A null array gives zero pairs whatever count says, so the loop below never reads
            // through a null pointer.
            pairs.resize_initialized(stored != nullptr ? count : 0);
            // Without remapping, the first word already is the instance id and the second is
            // ignored.
            const auto toInstanceID = [&](int32_t fileID, int32_t pathID) {
                return transfer.NeedsInstanceIDRemapping() ? FileIDAndPathIDToInstanceID(fileID, pathID) : fileID;
            };
            for (uint32_t i = 0; i < pairs.size(); ++i)
            {
                // Copying the bytes out assumes no alignment of the image data. Pair 2 starts at
                // byte 32; its words 0 and 1 refer to the original clip, words 2 and 3 to the
                // override.
                int32_t words[4];
                std::memcpy(words, stored + i * kStoredOverridePairSize, sizeof(words));
                pairs[i].m_OriginalClip.SetInstanceID(toInstanceID(words[0], words[1]));
                pairs[i].m_OverrideClip.SetInstanceID(toInstanceID(words[2], words[3]));
            }
            return;
        }
    }
    transfer.Transfer(pairs, "m_Clips");
}

template void TransferAnimationClipOverrides(AnimatorOverrideController::OverrideVector&, BinaryReadTransfer&);

template <class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    TransferAnimationClipOverrides(m_Clips, transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

template void AnimatorOverrideController::Transfer(BinaryWriteTransfer&);
template void AnimatorOverrideController::Transfer(BinaryReadTransfer&);
template void AnimatorOverrideController::Transfer(PPtrRemapTransfer&);
template void AnimatorOverrideController::Transfer(TypeTreeBuildTransfer&);

void AnimatorOverrideController::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The read only fills m_Controller, so the link is made here. A looping chain resolves to null
    // and gets no link; otherwise two override controllers in each other's user lists would send
    // the modified message back and forth without end.
    if (RuntimeAnimatorController* controller = ResolveController())
        m_ControllerLink.LinkTo(controller->GetUsers());
    else
        m_ControllerLink.Clear();
    SendMessageToUsers(kDidModifyAnimatorController);
}

// With A over B over A, asking A about B steps from B to A and answers true. With A over B over C
// over B, the walk meets B again and answers false for A; B's own ResolveController then gives
// null, which cuts the loop there.
bool AnimatorOverrideController::LeadsBackToThis(const RuntimeAnimatorController* controller) const
{
    // The chain is followed through the stored references, not through ResolveController, so a
    // loop elsewhere in it ends the walk instead of recursing; visited guards against that loop.
    std::vector<const RuntimeAnimatorController*> visited;
    while (controller != nullptr)
    {
        if (controller == this)
            return true;
        if (std::find(visited.begin(), visited.end(), controller) != visited.end())
            return false;
        visited.push_back(controller);
        // Anything but an override controller ends the chain; the test also makes the cast below
        // valid.
        if (controller->GetClassID() != kClassID)
            return false;
        controller = static_cast<const AnimatorOverrideController*>(controller)->m_Controller.Get();
    }
    return false;
}

RuntimeAnimatorController* AnimatorOverrideController::ResolveController() const
{
    RuntimeAnimatorController* controller = m_Controller.Get();
    return controller != nullptr && !LeadsBackToThis(controller) ? controller : nullptr;
}

tarvok::ControllerConstant* AnimatorOverrideController::GetAsset()
{
    // The call is virtual, so stacked override controllers pass it down: with A over B over a
    // plain C, A returns C's constant.
    RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetAsset() : nullptr;
}

tarvok::animation::AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    // A build that finds no constant leaves the pointer null, so the next call tries again. Such a
    // call also empties the pairs.
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
    return m_AnimationSetBindings;
}

std::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    const RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->StringFromID(id) : std::string();
}

RuntimeAnimatorController::AnimationClipVector AnimatorOverrideController::GetOriginalClips() const
{
    // The originals are the effective clips of the controller below. If B replaces Walk by Run, a
    // controller over B sees Run as an original and has to pair Run, not Walk.
    const RuntimeAnimatorController* controller = ResolveController();
    return controller != nullptr ? controller->GetAnimationClips() : AnimationClipVector();
}

const AnimationClipOverride* AnimatorOverrideController::FindOverride(int originalInstanceID) const
{
    // Ids are compared without resolving the clips. Should a list read from a file hold two pairs
    // for one original, the first one counts.
    for (const AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == originalInstanceID)
            return &pair;
    return nullptr;
}

AnimationClipOverride* AnimatorOverrideController::FindOverride(int originalInstanceID)
{
    // as_const selects the const overload; without it this function would call itself.
    return const_cast<AnimationClipOverride*>(std::as_const(*this).FindOverride(originalInstanceID));
}

RuntimeAnimatorController::AnimationClipVector AnimatorOverrideController::GetAnimationClips() const
{
    // Entries are replaced in place, never added or removed, because the constant refers to clips
    // by their index in this list.
    AnimationClipVector clips = GetOriginalClips();
    for (PPtr<AnimationClip>& clip : clips)
    {
        const AnimationClipOverride* pair = FindOverride(clip.GetInstanceID());
        if (pair != nullptr && pair->m_OverrideClip.Get() != nullptr)
            clip = pair->m_OverrideClip;
    }
    return clips;
}

RuntimeAnimatorController::AnimationClipVector AnimatorOverrideController::GetDependentClips() const
{
    AnimationClipVector clips = GetOriginalClips();
    for (PPtr<AnimationClip>& clip : clips)
        if (const AnimationClipOverride* pair = FindOverride(clip.GetInstanceID()))
            clip = pair->m_OverrideClip;
    return clips;
}

void AnimatorOverrideController::ClearAnimationSetBindings()
{
    tarvok::animation::DestroyAnimationSetBindings(m_AnimationSetBindings, m_Allocator);
    // GetAnimationSetBindings tests this pointer, so leaving it set would hand out freed bindings,
    // and the next clear would free them a second time.
    m_AnimationSetBindings = nullptr;
}

void AnimatorOverrideController::BuildAnimationSetBindings()
{
    // Dropping the old bindings first means the early return below leaves none cached.
    ClearAnimationSetBindings();
    RuntimeAnimatorController* controller = ResolveController();
    tarvok::ControllerConstant* constant = controller != nullptr ? controller->GetAsset() : nullptr;
    if (constant == nullptr)
    {
        // Without a controller there is nothing to override: the pairs go with their storage.
        m_Clips.clear();
        return;
    }
    UpdateClipDependencies();
    const AnimationClipVector clips = GetAnimationClips();
    m_AnimationSetBindings = tarvok::animation::CreateAnimationSetBindings(
        constant, clips.data(), static_cast<uint32_t>(clips.size()), m_Allocator);
}

AnimationClip* AnimatorOverrideController::FindOriginalClipByName(PPtr<AnimationClip> clip) const
{
    const AnimationClip* given = clip.Get();
    if (given == nullptr)
        return nullptr;
    // The given clip stands for its name only: an equally named clip of the list is the one meant.
    // An original that does not resolve has no name to compare and is passed over.
    const char* name = given->GetName();
    // The first equally named original wins. The list is a temporary that lives as long as the
    // loop; the returned pointer refers to the clip itself, not into the list.
    for (const PPtr<AnimationClip>& reference : GetOriginalClips())
    {
        AnimationClip* original = reference.Get();
        if (original != nullptr && std::strcmp(original->GetName(), name) == 0)
            return original;
    }
    return nullptr;
}

PPtr<AnimationClip> AnimatorOverrideController::GetClip(PPtr<AnimationClip> originalClip, bool effective) const
{
    const AnimationClip* original = FindOriginalClipByName(originalClip);
    if (original == nullptr)
        return PPtr<AnimationClip>();
    const AnimationClipOverride* pair = FindOverride(original->GetInstanceID());
    if (pair == nullptr)
        return PPtr<AnimationClip>();
    if (!effective)
        return pair->m_OverrideClip;
    // A pair (Walk, null) gives Walk here and null when effective is false. A clip without a pair
    // gives null either way, even with effective set.
    return pair->m_OverrideClip.Get() != nullptr ? pair->m_OverrideClip : pair->m_OriginalClip;
}

void AnimatorOverrideController::SetClip(PPtr<AnimationClip> originalClip, PPtr<AnimationClip> overrideClip)
{
    AnimationClip* original = FindOriginalClipByName(originalClip);
    if (original == nullptr)
        return;
    // Reusing the pair found keeps one entry per original. The pair is keyed by the original found
    // by name, whose id may differ from that of the clip passed in.
    if (AnimationClipOverride* pair = FindOverride(original->GetInstanceID()))
        pair->m_OverrideClip = overrideClip;
    else
        m_Clips.push_back(AnimationClipOverride{PPtr<AnimationClip>(original), overrideClip});
    OnControllerOrClipModified();
}

void AnimatorOverrideController::SetController(PPtr<RuntimeAnimatorController> controller)
{
    if (controller.GetInstanceID() == m_Controller.GetInstanceID())
        return;
    RuntimeAnimatorController* resolved = controller.Get();
    // The walk starts at the new controller itself, so assigning this object to itself is refused
    // too. A reference that does not resolve skips the test and is stored without a link.
    if (resolved != nullptr && LeadsBackToThis(resolved))
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "AnimatorOverrideController \"%s\" cannot override \"%s\": that controller's chain leads "
                           "back to this one.",
                           GetName(), resolved->GetName());
        return;
    }
    // The old link goes before the new one is made, so the previous controller no longer reaches
    // this object. The pairs stay, and apply again wherever the new controller has the same
    // original clips.
    m_ControllerLink.Clear();
    m_Controller = controller;
    if (resolved != nullptr)
        m_ControllerLink.LinkTo(resolved->GetUsers());
    OnControllerOrClipModified();
}

void AnimatorOverrideController::OnControllerOrClipModified()
{
    // Cleared before the message goes out: a user that asks for the bindings while handling it
    // gets newly built ones.
    ClearAnimationSetBindings();
    SendMessageToUsers(kDidModifyAnimatorController);
}

void AnimatorOverrideController::RegisterClass()
{
    // The base class must have its record before a class naming it as parent is registered,
    // whichever of the two is asked for first.
    if (Object::ClassIDToClassRecord(RuntimeAnimatorController::kClassID) == nullptr)
        RuntimeAnimatorController::RegisterClass();
    Object::RegisterClassInfo(kClassID, RuntimeAnimatorController::kClassID, kClassName,
                              sizeof(AnimatorOverrideController), &ProduceObjectOfClass<AnimatorOverrideController>, false);
}

void AnimatorOverrideController::InitializeClass()
{
    // The overridden controller or one of the clips changed: the bindings are built again on the
    // next demand, and the animators of this controller rebuild what they built on them.
    RegisterMessageHandler(kClassID, kDidModifyAnimatorController, &OnOverrideControllerModified, 0);
    RegisterMessageHandler(kClassID, kDidModifyMotion, &OnOverrideControllerModified, 0);
}

void AnimatorOverrideController::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &AnimatorOverrideController::RegisterClass,
                           &AnimatorOverrideController::InitializeClass, nullptr, nullptr);
}
