/*
 * Plays legacy animation clips on a game object and everything below it. A list of clips is turned
 * on demand into states, which this component owns through raw pointers; play, blend and queue
 * calls change their weights and enabled flags, and UpdateAnimation advances them, starts queued
 * requests that are due and applies the pose. Changes that affect sorting or bindings are gathered
 * in m_DirtyFlags, and RebuildBoundCurves maps the curves of all states onto one shared array of
 * bound properties. The component sits in at most one of the manager's update lists, depending on
 * whether the world plays, its visibility, its culling type and whether it has states. Event
 * handlers can call back in during an update, so states removed then are marked and freed by the
 * update's own sweep.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CurveEditing.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
// Both placeholders take the same name, so callers pass it twice to FormatString.
constexpr const char* kLegacyStateNotFound =
    "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the "
    "name '%s' or call this function only for existing animations.";
constexpr const char* kLegacyStateNotAttached =
    "The animation state %s could not be played because it is not attached to the animation component!\nYou have to "
    "provide an animation state that is attached to the same animation component.";
constexpr const char* kLegacyDefaultClipMissing = "Default clip could not be found in attached animations list.";
constexpr const char* kLegacyClipNotLegacy =
    "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.";
// Appended to the source state's name for a queued copy. Lookups by the plain name therefore miss
// the copy, and code that wants it compares GetSourceName() instead.
constexpr const char* kQueuedCloneSuffix = " - Queued Clone";

double LegacyAnimationNow()
{
    // Without a time manager the clock reads 0, so states can still be created then.
    TimeManager* timeManager = GetTimeManager();
    return timeManager != nullptr ? timeManager->GetCurTime() : 0.0;
}

// A marked state stays in m_States until the sweep in UpdateAnimation frees it. Code that looks
// for a usable state has to skip it, as a replacement of the same name may already stand beside
// it.
bool IsLegacyStateMarkedForDestruction(const AnimationState& state)
{
    return (state.GetFlags() & AnimationState::kDestroyAtNextUpdate) != 0;
}

bool IsLegacyStateClone(const AnimationState& state)
{
    return (state.GetFlags() & AnimationState::kIsClone) != 0;
}

// The wrap mode a new state of clip gets.
int LegacyStateWrapMode(const AnimationClip& clip, int componentWrapMode)
{
    // The clip's own mode wins; 0 counts as not set and falls back to the component's mode.
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : componentWrapMode;
}

// Inserts the binding keys of every curve of clip.
void InsertLegacyClipKeys(AnimationClip& clip, CurveBindingKeyMap& keys)
{
    // The attribute strings have to match those in FillLegacyStateCurves, or its lookup misses the
    // key, and those RebuildBoundCurves compares when it builds the transform change mask.
    for (AnimationClip::QuaternionCurve& curve : clip.GetRotationCurves())
        keys.Insert(GetTransformCurveBindingKey(curve, "m_LocalRotation"));
    for (AnimationClip::Vector3Curve& curve : clip.GetPositionCurves())
        keys.Insert(GetTransformCurveBindingKey(curve, "m_LocalPosition"));
    for (AnimationClip::Vector3Curve& curve : clip.GetScaleCurves())
        keys.Insert(GetTransformCurveBindingKey(curve, "m_LocalScale"));
    for (AnimationClip::FloatCurve& curve : clip.GetFloatCurves())
        keys.Insert(GetCurveBindingKey(curve, static_cast<Object*>(curve.script.Get())));
}

// Points the state's slots at the clip's curves of two keys or more.
void FillLegacyStateCurves(AnimationState& state, AnimationClip& clip, const CurveBindingKeyMap& keys)
{
    // The slots run parallel to m_BoundCurves and receive addresses of curves inside the clip.
    // They hold only while the clip keeps those curves in place; after a change the bindings have
    // to be rebuilt.
    AnimationState::Curves slots = state.GetCurves();
    auto store = [&](const CurveBindingKey& key, const void* curve) {
        const int index = keys.Find(key);
        // A key whose target could not be bound was given index -1 by RebuildBoundCurves, so its
        // curve gets no slot.
        if (index >= 0)
            slots[index] = curve;
    };
    for (AnimationClip::QuaternionCurve& curve : clip.GetRotationCurves())
        if (curve.curve.GetKeyCount() >= 2)
            store(GetTransformCurveBindingKey(curve, "m_LocalRotation"), &curve.curve);
    for (AnimationClip::Vector3Curve& curve : clip.GetPositionCurves())
        if (curve.curve.GetKeyCount() >= 2)
            store(GetTransformCurveBindingKey(curve, "m_LocalPosition"), &curve.curve);
    for (AnimationClip::Vector3Curve& curve : clip.GetScaleCurves())
        if (curve.curve.GetKeyCount() >= 2)
            store(GetTransformCurveBindingKey(curve, "m_LocalScale"), &curve.curve);
    for (AnimationClip::FloatCurve& curve : clip.GetFloatCurves())
        if (curve.curve.GetKeyCount() >= 2)
            store(GetCurveBindingKey(curve, static_cast<Object*>(curve.script.Get())), &curve.curve);
}

// Appends the marked transforms below (and including) transform, not descending below a marked one.
void CollectLegacyAnimatedTransforms(Transform& transform, const std::unordered_set<Transform*>& marked,
                                     dynamic_array<Transform*>& out)
{
    if (marked.count(&transform) != 0)
    {
        out.push_back(&transform);
        // With a marked parent and a marked child, only the parent is listed: the subtree below it
        // is already covered.
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectLegacyAnimatedTransforms(*child, marked, out);
}

// Walks depth first from the given transform, itself included, and takes at most one renderer per
// game object. Inactive objects are not filtered out.
void CollectLegacyRenderers(Transform& transform, dynamic_array<Renderer*>& out)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
        if (Component* renderer = gameObject->GetComponentDerivedFrom(kRendererClassID))
            out.push_back(static_cast<Renderer*>(renderer));
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            CollectLegacyRenderers(*child, out);
}
} // namespace

// --- AnimationList ------------------------------------------------------------------------------

AnimationList::AnimationList()
{
    // The list is a ring closed by m_Head, and an empty list is the head pointing at itself.
    // Linking and unlinking therefore need no special case for the first or last node.
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

void AnimationList::PushBack(AnimationListNode& node)
{
    // A node can be in one list at a time. Leaving the old list first makes PushBack double as a
    // move between lists, which SetAnimatePhysics and MoveAllTo use.
    if (node.IsLinked())
        Unlink(node);
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

void AnimationList::Unlink(AnimationListNode& node)
{
    if (!node.IsLinked())
        return;
    node.previous->next = node.next;
    node.next->previous = node.previous;
    // The node forgets its neighbours once they are joined, so it keeps no pointers into a list it
    // has left, and unlinking it again does nothing.
    node.previous = nullptr;
    node.next = nullptr;
}

// PushBack takes the front node out of this list, so the loop ends when it is empty and the order
// is kept. The other list must be a different one, since moving a list into itself would never run
// dry.
void AnimationList::MoveAllTo(AnimationList& other)
{
    while (AnimationListNode* node = Front())
        other.PushBack(*node);
}

void AnimationList::Clear()
{
    while (AnimationListNode* node = Front())
        Unlink(*node);
}

int AnimationList::Count() const
{
    int count = 0;
    // Counts by walking the ring until it is back at the head, so the cost grows with the length.
    for (const AnimationListNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

// --- Animation ------------------------------------------------------------------------------------

Animation::Animation(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode)
{
    // The node is embedded in the component; owner leads back from a list entry to the component
    // to update.
    m_UpdateNode.owner = this;
}

Animation::~Animation()
{
    // The renderers hold this object as callback data and the update list holds its node, so both
    // ties are cut here; otherwise they would point at freed memory.
    ClearRendererCache();
    DestroyAllStates();
    ClearBoundCurves();
    AnimationList::Unlink(m_UpdateNode);
}

std::string Animation::GetComponentName() const
{
    return GetName();
}

void Animation::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    ClearRendererCache();
    // Before any state exists there is nothing to cull. BuildAnimationStates fills the cache
    // itself once it has made the states.
    if (m_CullingType == kCullingBasedOnRenderers && !m_States.empty())
        RebuildRendererCache();
    if (m_PlayAutomatically && (mode & 0xd) != 0 && IsWorldPlaying())
    {
        GameObject* gameObject = GetGameObjectPtr();
        // PlayDefault builds the states when needed, and building them also enters the component
        // in an update list, so neither has to be done here.
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            PlayDefault(kStopAll);
    }
}

void Animation::Deactivate(int deactivateMode)
{
    // The behaviour's own step is left out on purpose: the component keeps its list membership.
    if (deactivateMode == 1)
        return;
    // Stops the states and also drops the pending queue, so nothing queued starts after a later
    // activation.
    Stop();
    if (!m_BoundCurves.empty())
    {
        // The bound curves hold raw pointers to the animated objects. They are dropped while
        // inactive, and the flag asks for a rebuild before they are needed again.
        ClearBoundCurves();
        m_DirtyFlags |= kRebuildBindings;
    }
}

template <class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // A remap pass is concerned with object references alone, so it visits the two clip fields and
    // leaves out the plain values.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Animation, "m_Animation", kMetaSimpleEditor);
        transfer.Transfer(m_Animations, "m_Animations", kMetaSimpleEditor);
        return;
    }
    else
    {
        transfer.Transfer(m_Animation, "m_Animation", kMetaSimpleEditor);
        transfer.Transfer(m_Animations, "m_Animations", kMetaSimpleEditor);
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kMetaSimpleEditor);
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        // Pads after the two bools so that the culling type starts on an aligned offset. The order
        // of the fields and this padding are the binary layout, so neither can change without
        // affecting stored data.
        transfer.Align();
        transfer.Transfer(m_CullingType, "m_CullingType");
        if constexpr (TransferFunction::IsReading())
        {
            // Stored values 2 and 3 are folded into one, as in SetCullingType, so the rest of the
            // code has a single value to compare with.
            if (m_CullingType == 2 || m_CullingType == 3)
                m_CullingType = kCullingBasedOnRenderers;
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Animation)

template void Animation::Transfer(BinaryWriteTransfer&);
template void Animation::Transfer(BinaryReadTransfer&);
template void Animation::Transfer(PPtrRemapTransfer&);
template void Animation::Transfer(TypeTreeBuildTransfer&);

// --- States ---------------------------------------------------------------------------------------

void Animation::BuildAnimationStates()
{
    // Existing states make this a no-op, which lets each lookup call it first. If no clip in the
    // list is usable, m_States stays empty and the next call goes through the list again.
    if (!m_States.empty() || m_Animations.empty())
        return;
    const double now = LegacyAnimationNow();
    for (size_t i = 0; i < m_Animations.size(); ++i)
    {
        AnimationClip* clip = m_Animations[i].Get();
        if (clip == nullptr || CheckLegacyClip(clip) == nullptr)
            continue;
        auto* state = new AnimationState();
        state->Init(clip->GetName(), clip, now, LegacyStateWrapMode(*clip, m_WrapMode), false);
        m_States.push_back(state);
    }
    if (m_CullingType == kCullingBasedOnRenderers)
        RebuildRendererCache();
    // The new states have no curve slots yet, hence the rebuild flag. AddToManager comes after the
    // states are pushed because, in a playing world, it refuses a component without any.
    m_DirtyFlags |= kRebuildBindings;
    AddToManager();
}

// Returns the clip when it may be used, and null after a warning when it is not legacy. A null
// clip comes back as null without a warning.
AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr || clip->GetAnimationType() == AnimationClip::kLegacy)
        return clip;
    const std::string message = FormatString(kLegacyClipNotLegacy, clip->GetName(), GetComponentName().c_str());
    ReportLogMessage(message.c_str(), 0, "", 0, kLogModeWarning, clip->GetInstanceID());
    return nullptr;
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    // The first match in list order wins. Marked states are skipped so that, after AddClip
    // replaced a state during an update, the name finds the new one and not the one waiting to be
    // freed.
    for (AnimationState* state : m_States)
        if (!IsLegacyStateMarkedForDestruction(*state) && state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    // The index counts queued copies and marked states too, and it shifts when states are sorted
    // or swept, so it should not be kept across updates.
    if (index < 0 || index >= static_cast<int>(m_States.size()))
        return nullptr;
    return m_States[index];
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return static_cast<int>(m_States.size());
}

void Animation::SortStates()
{
    // Higher layers come first and, within a layer, names run in descending order: "Run" on layer
    // 1, then "Walk" and "Idle" on layer 0. The stable sort keeps states that tie on both in their
    // previous order.
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return a->GetName().compare(b->GetName()) > 0;
    });
}

void Animation::DestroyOrMarkState(int index)
{
    AnimationState* state = m_States[index];
    // Queue entries refer to states by raw pointer, so they go first in either case below. Walking
    // backwards keeps the remaining indices right while erasing.
    for (size_t i = m_Queue.size(); i-- > 0;)
        if (m_Queue[i].state == state)
            m_Queue.erase(m_Queue.begin() + i);
    if (IsUpdating())
    {
        // The state may be the one whose event handler is running, and the update walks the array
        // by index: it is freed by the update's own sweep instead.
        state->SetFlags(AnimationState::kEnabled, false);
        state->SetFlags(AnimationState::kDestroyAtNextUpdate, true);
        return;
    }
    m_SampledCount = 0;
    delete state;
    m_States.erase(m_States.begin() + index);
}

// Frees the states at once, without the marking DestroyOrMarkState does, so it must not run while
// UpdateAnimation is walking the array.
void Animation::DestroyAllStates()
{
    m_Queue.clear();
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_SampledCount = 0;
}

// The mask is reset along with the arrays because RebuildBoundCurves builds it up bit by bit.
// Callers that still need the bindings set kRebuildBindings themselves.
void Animation::ClearBoundCurves()
{
    m_BoundCurves.clear();
    m_AnimatedTransforms.clear();
    m_TransformChangeMask = 0;
}

// --- Playback -------------------------------------------------------------------------------------

bool Animation::Play(const std::string& name, int mode)
{
    // Playing is a cross-fade of length 0. The queued mode is handled apart because it says when
    // to start and not which states to stop, so the request gets kStopSameLayer for that. The
    // result is true even for an unknown name, which is only reported as an error.
    if (mode == kPlayQueued)
        CrossFadeQueued(name, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFade(name, 0.0f, mode);
    return true;
}

bool Animation::PlayDefault(int mode)
{
    AnimationClip* clip = m_Animation.Get();
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    for (AnimationState* state : m_States)
    {
        // The default is matched by clip and not by name. A default clip that is missing from the
        // clip list has no state, so it ends in the message below and false.
        if (!IsLegacyStateMarkedForDestruction(*state) && state->GetClip() == clip)
        {
            PlayState(state, mode);
            return true;
        }
    }
    ReportLogMessage(kLegacyDefaultClipMissing, 0, "", 0, kLogModeLog, GetInstanceID());
    return false;
}

void Animation::PlayState(AnimationState* state, int mode)
{
    if (mode == kPlayQueued)
        QueueCrossFadeState(state, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFadeState(state, 0.0f, mode, true);
}

void Animation::CrossFade(const std::string& name, float fadeLength, int mode)
{
    if (AnimationState* state = GetState(name))
    {
        CrossFadeState(state, fadeLength, mode, true);
        return;
    }
    const std::string message = FormatString(kLegacyStateNotFound, name.c_str(), name.c_str());
    ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    if (AnimationState* state = GetState(name))
    {
        BlendState(state, targetWeight, fadeLength);
        return;
    }
    const std::string message = FormatString(kLegacyStateNotFound, name.c_str(), name.c_str());
    ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
}

AnimationState* Animation::CrossFadeQueued(const std::string& name, float fadeLength, int queueMode, int mode)
{
    if (AnimationState* state = GetState(name))
        return QueueCrossFadeState(state, fadeLength, queueMode, mode);
    const std::string message = FormatString(kLegacyStateNotFound, name.c_str(), name.c_str());
    ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
    return nullptr;
}

bool Animation::IsStateAffected(const AnimationState& q, const AnimationState& played, int mode) const
{
    // kStopAll is tested as a bit and reaches across layers. Without it, playing a state on layer
    // 0 leaves those on layer 1 alone.
    return (mode & kStopAll) != 0 || q.GetLayer() == played.GetLayer();
}

void Animation::CrossFadeState(AnimationState* state, float fadeLength, int mode, bool cleanQueue)
{
    bool found = false;
    // Compared in single precision: a fade of 0.001 (as scripts pass it) is no fade.
    const bool fades = fadeLength > 0.001f;
    // One pass both raises the played state and lowers the others it affects, and it also shows
    // whether the state belongs to this component. A state that is not in m_States is never
    // started and leads to the error at the end.
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* q = m_States[i];
        if (!IsStateAffected(*q, *state, mode))
            continue;
        if (q == state)
        {
            state->SetEnabled(true);
            if (fades)
                state->Fade(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetAutoFadeOutLength(fadeLength);
            found = true;
        }
        else if (fades)
        {
            q->Fade(0.0f, fadeLength, true);
        }
        else
        {
            q->Stop();
            // Without a fade the weight drops to 0 at once, so the stopped state has no share left
            // in the blend.
            q->SetWeightDirect(0.0f);
        }
    }
    // An explicit play cancels the pending requests it affects. UpdateQueuedAnimations passes
    // false, because a request that has just come due must not throw out the ones waiting behind
    // it.
    if (cleanQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (IsStateAffected(*clone, *state, mode))
            {
                clone->Stop();
                // The copy is marked and not deleted, since this can run from an event handler
                // while the update is walking m_States. It leaves the queue right away so that it
                // cannot come due before the sweep frees it.
                clone->SetFlags(AnimationState::kQueuedClone | AnimationState::kDestroyAtNextUpdate, true);
                m_Queue.erase(m_Queue.begin() + i);
            }
            else
            {
                ++i;
            }
        }
    }
    if (!found)
    {
        const std::string message = FormatString(kLegacyStateNotAttached, state->GetName().c_str());
        ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
    }
}

void Animation::BlendState(AnimationState* state, float targetWeight, float fadeLength)
{
    // The state is searched by address, so one from another component is refused even if the name
    // matches. Unlike CrossFadeState, the rest leaves the weights of all other states as they are.
    if (std::find(m_States.begin(), m_States.end(), state) == m_States.end())
    {
        const std::string message = FormatString(kLegacyStateNotAttached, state->GetName().c_str());
        ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        return;
    }
    state->SetEnabled(true);
    state->Fade(targetWeight, fadeLength, false);
    state->SetAutoFadeOutLength(fadeLength);
}

// A queued request needs its own time and weight, because the source state may be playing at that
// moment. The copy joins m_States, which owns it, and lives until it is marked and swept.
AnimationState* Animation::CloneStateForQueue(AnimationState* state)
{
    BuildAnimationStates();
    if (state == nullptr || std::find(m_States.begin(), m_States.end(), state) == m_States.end())
        return nullptr;
    auto* clone = new AnimationState();
    clone->Init(state->GetName() + kQueuedCloneSuffix, state->GetClip(), LegacyAnimationNow(), state->GetWrapMode(), true);
    clone->SetSourceName(state->GetName());
    clone->SetLayer(state->GetLayer());
    // Both states use the same clip, so the curve slots of the source fit the copy and no rebuild
    // is needed. Clearing the dirty mask keeps the setup calls above from asking for one.
    clone->ShareCurves(*state);
    clone->ClearDirtyMask();
    m_States.push_back(clone);
    // The copy was appended at the end regardless of its layer and name, so the order has to be
    // restored.
    m_DirtyFlags |= kSortStates;
    return clone;
}

AnimationState* Animation::QueueCrossFadeState(AnimationState* state, float fadeLength, int queueMode, int mode)
{
    AnimationState* clone = CloneStateForQueue(state);
    if (clone == nullptr)
    {
        const std::string message =
            FormatString(kLegacyStateNotAttached, state != nullptr ? state->GetName().c_str() : "(null)");
        ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, GetInstanceID());
        return nullptr;
    }
    clone->SetFlags(AnimationState::kQueuedClone, true);
    if (queueMode != kCompleteOthers)
    {
        // An immediate start never enters m_Queue, so the queue clean-up in this call cannot
        // cancel the copy it is starting.
        CrossFadeState(clone, fadeLength, mode, true);
    }
    else
    {
        QueuedAnimation request;
        request.mode = mode;
        request.fadeLength = fadeLength;
        request.state = clone;
        m_Queue.push_back(request);
    }
    return clone;
}

void Animation::RemoveQueuedFor(const std::string* sourceName)
{
    for (size_t i = 0; i < m_Queue.size();)
    {
        AnimationState* clone = m_Queue[i].state;
        // A null name matches every request. Otherwise the source name is compared, as the copy's
        // own name carries the suffix.
        if (sourceName == nullptr || clone->GetSourceName() == *sourceName)
        {
            clone->Stop();
            clone->SetFlags(AnimationState::kQueuedClone | AnimationState::kDestroyAtNextUpdate, true);
            m_Queue.erase(m_Queue.begin() + i);
        }
        else
        {
            ++i;
        }
    }
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    RemoveQueuedFor(nullptr);
}

void Animation::StopByName(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        // Stopping "Jump" also stops a playing "Jump - Queued Clone", because a copy answers to
        // its source's name.
        const std::string& stateName = IsLegacyStateClone(*state) ? state->GetSourceName() : state->GetName();
        if (stateName == name)
            state->Stop();
    }
    RemoveQueuedFor(&name);
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

void Animation::RewindByName(const std::string& name)
{
    // GetState would build the states just to rewind them; without states there is no time to
    // reset.
    if (m_States.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0);
}

void Animation::Sample()
{
    bool needed = false;
    for (AnimationState* state : m_States)
    {
        // The loop runs to the end even once a sample is known to be needed, so that the changes
        // of every state reach m_DirtyFlags before the curves are read. No time is advanced here.
        m_DirtyFlags |= static_cast<uint32_t>(state->GetDirtyMask());
        state->ClearDirtyMask();
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needed = true;
    }
    if (needed)
        SampleAndApply();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlayingByName(const std::string& name)
{
    if (AnimationState* state = GetState(name); state != nullptr && state->GetEnabled())
        return true;
    // A copy counts under its source's name, but only once enabled; a request still waiting for
    // its turn does not.
    for (const AnimationState* state : m_States)
        if (IsLegacyStateClone(*state) && state->GetEnabled() && state->GetSourceName() == name)
            return true;
    return false;
}

// --- The update -----------------------------------------------------------------------------------

void Animation::ApplySyncedLayers()
{
    // Brings the states of a synced layer to one common phase and cycle rate, weighted by their
    // weights. Take two states of weight 1 and speed 1, with stops 1 and 2, both at time 0.5. Then
    // sum is 2, speeds 1 + 0.5 = 1.5 and times 0.5 + 0.25 = 0.75. The first gets speed 0.75 and
    // time 0.375, the second speed 1.5 and time 0.75, so both stand at phase 0.375.
    for (const int32_t layer : m_SyncedLayers)
    {
        float sum = 0.0f;
        float speeds = 0.0f;
        float times = 0.0f;
        for (const AnimationState* state : m_States)
        {
            // A clip whose keys all lie at one time stops at 0: it has no cycle to sync to.
            if (!state->GetEnabled() || state->GetLayer() != layer || !(state->GetRangeStop() > 0.0f))
                continue;
            const float w = state->GetWeight() > 0.0f ? state->GetWeight() : 0.0f;
            const float stop = state->GetRangeStop();
            sum += w;
            speeds += w * (state->GetSpeed() / stop);
            times += w * static_cast<float>(state->GetTime() / stop);
        }
        // The sum is a divisor below; a layer with practically no weight keeps its own times and
        // speeds.
        if (!(sum > 0.0001f))
            continue;
        for (AnimationState* state : m_States)
        {
            if (!state->GetEnabled() || state->GetLayer() != layer || !(state->GetRangeStop() > 0.0f))
                continue;
            const float stop = state->GetRangeStop();
            state->SetSyncedSpeed(stop * speeds / sum);
            state->SetTime(stop * times / sum);
        }
    }
}

// Gives the longest time left among all enabled states and among those of one layer. With nothing
// enabled both are 0, so a queued request can start at once.
void Animation::GetQueueTimeRemaining(int layer, float& outAllStates, float& outLayer) const
{
    outAllStates = 0.0f;
    outLayer = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        const int wrap = state->GetWrapMode();
        // Only a state that plays once has an end to wait for: with stop 2 and time 1.5 it has 0.5
        // left. Any other wrap mode gives infinity and holds the queue back for as long as that
        // state is enabled.
        const float remaining = (wrap == kAnimationWrapDefault || wrap == kAnimationWrapOnce)
                                    ? state->GetRangeStop() - static_cast<float>(state->GetTime())
                                    : std::numeric_limits<float>::infinity();
        outAllStates = std::max(outAllStates, remaining);
        if (state->GetLayer() == layer)
            outLayer = std::max(outLayer, remaining);
    }
}

bool Animation::UpdateQueuedAnimations()
{
    bool started = false;
    bool haveAll = false;
    bool haveLayer = false;
    int computedLayer = 0;
    float allRemaining = 0.0f;
    float layerRemaining = 0.0f;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased before its fields are used to start the state.
        const QueuedAnimation request = m_Queue[i];
        const int layer = request.state->GetLayer();
        float remaining;
        float unused;
        if (request.mode == kStopAll)
        {
            if (!haveAll)
            {
                GetQueueTimeRemaining(layer, allRemaining, unused);
                haveAll = true;
            }
            remaining = allRemaining;
        }
        else
        {
            // The result is kept for following requests on the same layer and worked out again
            // when the layer differs.
            if (!haveLayer || computedLayer != layer)
            {
                GetQueueTimeRemaining(layer, unused, layerRemaining);
                computedLayer = layer;
                haveLayer = true;
            }
            remaining = layerRemaining;
        }
        // The request starts early enough to overlap the ending state: with a fade of 0.25 it
        // begins when 0.25 is left. A fade of 0 waits for the very end.
        if (remaining <= request.fadeLength)
        {
            m_Queue.erase(m_Queue.begin() + i);
            CrossFadeState(request.state, request.fadeLength, request.mode, false);
            started = true;
            // The state just started changes the times left, so both cached values are stale. Its
            // own length now counts, which makes the next request wait for it instead of starting
            // in the same pass.
            haveAll = false;
            haveLayer = false;
        }
        else
        {
            ++i;
        }
    }
    return started;
}

// Runs one step in a fixed order: sync the layers, advance the states and sweep the marked ones,
// start due requests, then sample at most once. The queue comes after the advance so that it sees
// the new times.
void Animation::UpdateAnimation(double time)
{
    // Event handlers run inside this update: states they remove are only marked (DestroyOrMarkState)
    // and objects they destroy outright wait for the end of the frame, so that neither the state
    // being advanced nor this component goes away under the loop.
    ++m_UpdateDepth;
    // The previous setting is saved and put back at the end, so an update nested inside another
    // does not lift the protection too early.
    const bool wasImmediateDestroyDisabled = Object::GetDisableImmediateDestroy();
    Object::SetDisableImmediateDestroy(true);

    ApplySyncedLayers();

    dynamic_array<AnimationState*> stopped(kMemAnimation);
    bool sampleNeeded = false;
    // Walks by index and reads the size each time, because a handler may append states and move
    // the array's storage. States added that way are advanced in this same pass.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->GetEnabled())
        {
            // A state that ended in this step is remembered for one last sample, unless its own
            // handler has already had it removed.
            if (state->UpdateAnimation(time, *this) && !IsLegacyStateMarkedForDestruction(*state))
                stopped.push_back(state);
        }
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            sampleNeeded = true;
        m_DirtyFlags |= static_cast<uint32_t>(state->GetDirtyMask());
        state->ClearDirtyMask();
        if (IsLegacyStateMarkedForDestruction(*state))
        {
            // The queue and the stopped list both hold raw pointers, so each is cleared of this
            // state before it is deleted.
            for (size_t q = m_Queue.size(); q-- > 0;)
                if (m_Queue[q].state == state)
                    m_Queue.erase(m_Queue.begin() + q);
            // A state marked by a handler after it stopped here must not be touched again below.
            for (size_t s = stopped.size(); s-- > 0;)
                if (stopped[s] == state)
                    stopped.erase(stopped.begin() + s);
            delete state;
            m_States.erase(m_States.begin() + i);
            m_DirtyFlags |= kSortStates;
            m_SampledCount = 0;
            // The next state has moved into this index, so i stays where it is.
            continue;
        }
        ++i;
    }

    // A copy started here was not seen by the loop above, so the sample has to be asked for
    // separately.
    if (UpdateQueuedAnimations())
        sampleNeeded = true;
    // A handler of a later state may have changed the clip of an earlier one: its curves must be
    // rebound before they are read.
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= static_cast<uint32_t>(state->GetDirtyMask());
        state->ClearDirtyMask();
    }

    if (!stopped.empty())
    {
        // The states that ended in this update write the pose of their last time: alone on a target
        // they drive it fully, beside others their weight is negligible.
        for (AnimationState* state : stopped)
        {
            state->ExchangeWrappedAndStopWrappedTime();
            state->SetSavedWeight(state->GetWeight());
            // Just above the 0.0001 that the weight tests here use as their limit, so the state
            // still counts as contributing while hardly affecting a blend. The real weight is
            // saved first and put back after the sample.
            state->SetWeightDirect(0.0001001f);
            state->SetFlags(AnimationState::kEnabled, true);
        }
        // This one sample also covers the states that are still playing, which is why sampleNeeded
        // matters only when nothing has stopped.
        SampleAndApply();
        for (AnimationState* state : stopped)
        {
            // The second exchange undoes the first, so together with the weight and the enabled
            // flag the state is again as it was when it stopped.
            state->ExchangeWrappedAndStopWrappedTime();
            state->SetWeightDirect(state->GetSavedWeight());
            state->SetFlags(AnimationState::kEnabled, false);
        }
    }
    else if (sampleNeeded)
    {
        SampleAndApply();
    }

    Object::SetDisableImmediateDestroy(wasImmediateDestroyDisabled);
    --m_UpdateDepth;
}

// --- Clips ----------------------------------------------------------------------------------------

AnimationClip* Animation::GetClip() const
{
    return m_Animation.Get();
}

void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = PPtr<AnimationClip>(clip);
}

void Animation::AddClip(AnimationClip* clip, const std::string& name, int firstFrame, int lastFrame, bool addLoopFrame)
{
    if (clip == nullptr || CheckLegacyClip(clip) == nullptr)
        return;
    // The clip itself is used only when the full range is wanted under its own name. A cut or a
    // rename works on a copy, so the caller's clip is left unchanged.
    const bool whole = firstFrame == kWholeClipFirstFrame && lastFrame == kWholeClipLastFrame && !addLoopFrame;
    if (!whole || name != clip->GetName())
    {
        auto* copy = static_cast<AnimationClip*>(
            Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        copy->Reset();
        CopySerializedState(clip, copy);
        copy->SetName(name.c_str());
        if (!whole)
        {
            // The copy brought all curves with it, so they are emptied before the wanted range is
            // filled in from the source clip. Frames become seconds through the sample rate: at 30
            // frames per second, frames 15 to 45 give 0.5 to 1.5.
            copy->ClearCurves();
            const float rate = clip->GetSampleRate();
            CopyCurvesInRange(*clip, *copy, static_cast<float>(firstFrame) / rate, static_cast<float>(lastFrame) / rate,
                              addLoopFrame);
            copy->ClipWasModified(false);
        }
        clip = copy;
    }

    bool replaced = false;
    // The first entry of that name is replaced in its place, which keeps the list order; an
    // unknown name is appended below.
    for (size_t i = 0; i < m_Animations.size() && !replaced; ++i)
    {
        AnimationClip* entry = m_Animations[i].Get();
        if (entry != nullptr && name == entry->GetName())
        {
            m_Animations[i] = PPtr<AnimationClip>(clip);
            replaced = true;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));

    // Without states there is nothing to bring up to date, as BuildAnimationStates will read the
    // new list when it runs.
    if (m_States.empty())
        return;
    m_DirtyFlags |= kRebuildBindings;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        if (!IsLegacyStateMarkedForDestruction(*m_States[i]) && m_States[i]->GetName() == name)
        {
            // During an update the old state is only marked and stays beside the new one for a
            // while. The loop ends here because outside an update the array has just shrunk.
            DestroyOrMarkState(static_cast<int>(i));
            break;
        }
    }
    auto* state = new AnimationState();
    state->Init(name, clip, LegacyAnimationNow(), LegacyStateWrapMode(*clip, m_WrapMode), false);
    m_States.push_back(state);
}

void Animation::RemoveClip(AnimationClip* clip)
{
    int removed = 0;
    // Every entry of the clip is removed, going backwards so that erasing does not skip any.
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        if (m_Animations[i].Get() == clip)
        {
            m_Animations.erase(m_Animations.begin() + i);
            ++removed;
        }
    }
    if (removed == 0)
        return;
    // Matching by clip also catches queued copies, which share the clip of their source. Already
    // marked states are left to the sweep.
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetClip() == clip && !IsLegacyStateMarkedForDestruction(*m_States[i]))
            DestroyOrMarkState(static_cast<int>(i));
    m_DirtyFlags |= kRebuildBindings;
}

void Animation::RemoveClipByName(const std::string& name)
{
    int removed = 0;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* entry = m_Animations[i].Get();
        if (entry != nullptr && name == entry->GetName())
        {
            m_Animations.erase(m_Animations.begin() + i);
            ++removed;
        }
    }
    if (removed == 0)
        return;
    // States are matched by their own name here, so a queued copy, whose name has the suffix, is
    // not affected.
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetName() == name && !IsLegacyStateMarkedForDestruction(*m_States[i]))
            DestroyOrMarkState(static_cast<int>(i));
    m_DirtyFlags |= kRebuildBindings;
}

void Animation::SyncLayer(int layer)
{
    // The list is kept sorted and free of duplicates: the search relies on the order, and a layer
    // entered twice would be synced twice per update.
    auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at != m_SyncedLayers.end() && *at == layer)
        return;
    m_SyncedLayers.insert(at, layer);
}

// --- Settings -------------------------------------------------------------------------------------

void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // Existing states take the new mode even if their clip has its own; states made later prefer
    // the clip's mode again.
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    // PushBack moves the node out of the other list. A component that is not listed stays so, and
    // AddToManager reads the flag when it next links it.
    if (m_UpdateNode.IsLinked() && GetAnimationManager() != nullptr)
        GetAnimationManager()->GetList(value ? AnimationManager::kPhysicsList : AnimationManager::kNormalList).PushBack(m_UpdateNode);
}

void Animation::SetCullingType(int type)
{
    const int previous = m_CullingType;
    const int stored = (type == 2 || type == 3) ? kCullingBasedOnRenderers : type;
    // Visibility decides from here on, so the component leaves its list. If a renderer is visible,
    // the cache rebuild below enters it again through RecomputeVisibility and SetVisible.
    if (previous == kCullingAlwaysAnimate && stored != kCullingAlwaysAnimate)
        RemoveFromManager();
    if (previous == kCullingBasedOnRenderers && stored != kCullingBasedOnRenderers)
        ClearRendererCache();
    m_CullingType = stored;
    // Runs after m_CullingType is stored, because the rebuild ends in AddToManager, which reads
    // it.
    if (type >= 1 && type <= 3 && !m_States.empty())
        RebuildRendererCache();
    if (stored == kCullingAlwaysAnimate && !m_UpdateNode.IsLinked())
        AddToManager();
}

// --- Bindings -------------------------------------------------------------------------------------

void Animation::ValidateBoundCurves()
{
    for (const BoundCurve& bound : m_BoundCurves)
    {
        // A bound object may have been destroyed since the binding was made. Looking its ID up
        // again and comparing the result with the kept pointer shows this without touching the
        // object.
        if (Object::IDToPointer(bound.instanceID) != bound.object)
        {
            ClearBoundCurves();
            m_DirtyFlags |= kRebuildBindings;
            // One stale entry discards the whole set, and the array being walked is now empty, so
            // the loop cannot go on.
            return;
        }
    }
}

// Gathers the keys of all states' clips, binds each to an object below the root, packs the
// successful ones into m_BoundCurves and points every state's slots at its curves. Without a game
// object or transform nothing is bound, yet the flag is cleared all the same.
void Animation::RebuildBoundCurves()
{
    ClearBoundCurves();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (root != nullptr)
    {
        CurveBindingKeyMap keys;
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                InsertLegacyClipKeys(*clip, keys);

        const int count = keys.GetCount();
        // Parallel to the key indices for now; entries that fail to bind keep their place until
        // the packing step below.
        std::vector<BoundCurve> bound(static_cast<size_t>(count));
        std::unordered_set<Transform*> marked;
        AnimationTypeTreeCache& typeTrees = GetAnimationTypeTreeCache();
        for (int i = 0; i < count; ++i)
        {
            const CurveBindingKey& key = keys.GetKey(i);
            if (!BindCurveToObject(typeTrees, key, *root, bound[i]))
                continue;
            if (key.classID == kTransformClassID)
            {
                marked.insert(static_cast<Transform*>(bound[i].object));
                // Position sets 1, rotation 2 and scale 8, so animating position and scale
                // anywhere in the hierarchy gives 9.
                if (key.attribute == "m_LocalRotation")
                    m_TransformChangeMask |= 2;
                else if (key.attribute == "m_LocalPosition")
                    m_TransformChangeMask |= 1;
                else if (key.attribute == "m_LocalScale")
                    m_TransformChangeMask |= 8;
            }
        }
        CollectLegacyAnimatedTransforms(*root, marked, m_AnimatedTransforms);

        // Keep the bound entries in order; every key now names its entry's new position.
        for (int i = 0; i < count; ++i)
        {
            // A copy, so that the key handed to SetIndex is not a reference into the map being
            // changed.
            const CurveBindingKey key = keys.GetKey(i);
            if (GetBoundCurveKind(bound[i].kind) == kBindUnbound)
            {
                keys.SetIndex(key, -1);
                continue;
            }
            keys.SetIndex(key, static_cast<int>(m_BoundCurves.size()));
            // Closes the gaps left by failed keys: of three keys with the second unbound, the
            // indices become 0, -1 and 1, and m_BoundCurves holds two entries.
            m_BoundCurves.push_back(bound[i]);
        }

        for (AnimationState* state : m_States)
        {
            state->FreeCurves();
            // Each state gets a slot for every bound curve, including those its clip does not
            // have, so one index means the same property in all states.
            state->AllocateCurves(static_cast<int>(m_BoundCurves.size()));
            if (AnimationClip* clip = state->GetClip())
                FillLegacyStateCurves(*state, *clip, keys);
        }
    }
    m_SampledCount = 0;
    m_DirtyFlags &= ~static_cast<uint32_t>(kRebuildBindings);
}

// --- Culling --------------------------------------------------------------------------------------

void Animation::ClearRendererCache()
{
    // The function and user data must be the same pair that RebuildRendererCache registered.
    for (Renderer* renderer : m_CachedRenderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_CachedRenderers.clear();
}

void Animation::RebuildRendererCache()
{
    // Unregisters the old set first; a renderer found again would otherwise have the callback
    // twice.
    ClearRendererCache();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    if (root != nullptr)
        CollectLegacyRenderers(*root, m_CachedRenderers);
    for (Renderer* renderer : m_CachedRenderers)
        renderer->AddEvent(&Animation::OnRendererEvent, this);
    // With the new set known, visibility is worked out afresh, and that can enter the component in
    // an update list or take it out. No renderers at all counts as not visible.
    RecomputeVisibility();
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventKind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (eventKind)
    {
        case kEventBecameVisible:
            // One visible renderer is enough, so the others need not be asked.
            animation.SetVisible(true);
            break;
        case kEventBecameInvisible:
            // Another renderer may still be in view, so all of them are checked before the
            // component counts as hidden.
            animation.RecomputeVisibility();
            break;
        case kEventDestroyed:
        {
            dynamic_array<Renderer*>& cache = animation.m_CachedRenderers;
            for (size_t i = 0; i < cache.size(); ++i)
            {
                if (static_cast<Object*>(cache[i]) == sender)
                {
                    // Fills the gap with the last entry, as the order of the cache does not
                    // matter. This has to happen before the visibility check, which would
                    // otherwise call into the renderer being destroyed.
                    cache[i] = cache.back();
                    cache.pop_back();
                    break;
                }
            }
            animation.RecomputeVisibility();
            break;
        }
        default:
            break;
    }
}

void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_CachedRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    // Read before AddToManager, which always unlinks the node first and so loses the earlier
    // answer.
    const bool wasListed = m_UpdateNode.IsLinked();
    AddToManager();
    // A component that has just come back into a list is updated at once, so its pose is brought
    // to the current time instead of staying as it was when it left.
    if (m_UpdateNode.IsLinked() && !wasListed)
        UpdateAnimation(LegacyAnimationNow());
}

// --- Update lists ---------------------------------------------------------------------------------

void Animation::AddToManager()
{
    // Starts from the unlinked state and links again only if the conditions hold, so a call serves
    // equally to enter, leave or switch lists.
    AnimationList::Unlink(m_UpdateNode);
    AnimationManager* manager = GetAnimationManager();
    if (manager == nullptr)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    if (IsWorldPlaying())
    {
        // In a playing world the component must be enabled, active, have states, and be either
        // visible or set to animate regardless of visibility.
        if (GetEnabled() && (m_Visible || m_CullingType == kCullingAlwaysAnimate) && active && !m_States.empty())
            manager->GetList(m_AnimatePhysics ? AnimationManager::kPhysicsList : AnimationManager::kNormalList)
                .PushBack(m_UpdateNode);
    }
    else if (active)
    {
        // Outside a playing world being active is enough, and the physics setting is not
        // considered.
        manager->GetList(AnimationManager::kNormalList).PushBack(m_UpdateNode);
    }
}

void Animation::RemoveFromManager()
{
    AnimationList::Unlink(m_UpdateNode);
}
