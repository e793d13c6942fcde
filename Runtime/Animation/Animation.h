#pragma once
// Animation (class id 111, a Behaviour): the legacy animation component. It plays legacy
// AnimationClips on its game object and the object's descendants through one AnimationState per
// clip of its clip list (plus temporary clones made for queued requests). Once per update it
// advances its enabled states, starts the queued requests whose turn has come, and samples and
// blends the clips' curves into the bound targets (AnimationBinder.h for the bindings,
// SampleAndApply for the blend).
//
// The component is updated by the AnimationManager from one of two lists: the normal list, walked
// once per frame, or the physics list (m_AnimatePhysics), walked in every fixed step. With culling
// type 1 it leaves its list while none of the renderers below it is visible and rejoins it (and
// catches up at once) when one becomes visible; renderers report visibility through their event
// callbacks, so culling costs nothing per frame.
//
// States are built lazily from m_Animations by the first operation that needs them. The states
// array is kept sorted by layer (highest first), then by name in descending byte order; a flag asks
// for the sort before the next sampling.
//
// Stored form (version 3), after the Behaviour part: m_Animation (PPtr<AnimationClip>),
// m_Animations (vector of PPtr<AnimationClip>), m_WrapMode (int), m_PlayAutomatically (bool),
// m_AnimatePhysics (bool), align, m_CullingType (int; 2 and 3 read as 1).
//
// Main thread only.

#include <cstdint>
#include <string>

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

class Animation;
class AnimationState;
class Renderer;
class Transform;

// The intrusive link of a component in one of the AnimationManager's lists; both links null while
// the component is in no list.
struct AnimationListNode
{
    AnimationListNode* previous = nullptr;
    AnimationListNode* next = nullptr;
    Animation* owner = nullptr;
    bool IsLinked() const { return previous != nullptr; }
};

// A doubly linked ring with a sentinel head; nodes are appended at the end.
class AnimationList
{
public:
    AnimationList();
    AnimationList(const AnimationList&) = delete;
    AnimationList& operator=(const AnimationList&) = delete;
    ~AnimationList() { Clear(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    void PushBack(AnimationListNode& node);
    static void Unlink(AnimationListNode& node);
    AnimationListNode* Front() { return IsEmpty() ? nullptr : m_Head.next; }
    // Moves every node of this list to the end of other, in order.
    void MoveAllTo(AnimationList& other);
    // Unlinks every node.
    void Clear();
    int Count() const;

private:
    AnimationListNode m_Head;
};

// A pending queued request: the clone it will play, with the play mode and fade length.
struct QueuedAnimation
{
    int32_t mode = 0;
    int32_t reserved = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

class Animation : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Animation, Behaviour)
    // The class's init callback: installs the clip-changed hook, creates the AnimationManager and
    // fills the legacy animation's module steps, creates the network state provider and registers
    // the renamed fields. CleanupClass undoes all of it.
    static void InitializeClass();
    static void CleanupClass();

    // Play modes.
    enum PlayMode : int32_t
    {
        kStopSameLayer = 0,
        kPlayQueued = 1,
        kStopAll = 4,
    };
    // Queue modes.
    enum QueueMode : int32_t
    {
        kCompleteOthers = 0,
        kPlayNow = 1,
    };
    enum CullingType : int32_t
    {
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1,
    };
    enum DirtyFlags : uint32_t
    {
        kRebuildBindings = 1,
        kSortStates = 2,
    };
    static constexpr int kMaxSampledStates = 32;
    // The frame pair of AddClip meaning the whole clip.
    static constexpr int kWholeClipFirstFrame = -2147483647 - 1;
    static constexpr int kWholeClipLastFrame = 2147483647;

    using States = dynamic_array<AnimationState*>;
    using Clips = dynamic_array<PPtr<AnimationClip>>;

    Animation(MemoryLabel label, ObjectCreationMode mode);
    // Clears the renderer cache, destroys every state, frees the bindings and unlinks.
    ~Animation() override;

    DECLARE_OBJECT_SERIALIZE()
    // The Behaviour part, then the renderer cache, then the automatic play of the default clip.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    // Mode 1 does nothing; any other stops every state and drops the bindings. The component keeps
    // its list membership.
    void Deactivate(int deactivateMode) override;

    // --- Playback (names compare byte for byte) ---
    // Mode 1 queues; any other cross-fades with length 0. True in every case.
    bool Play(const std::string& name, int mode);
    // Plays the state of m_Animation; false when there is none.
    bool PlayDefault(int mode);
    void CrossFade(const std::string& name, float fadeLength, int mode);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    // The queued clone, or null.
    AnimationState* CrossFadeQueued(const std::string& name, float fadeLength, int queueMode, int mode);
    AnimationState* PlayQueued(const std::string& name, int queueMode, int mode)
    {
        return CrossFadeQueued(name, 0.0f, queueMode, mode);
    }
    // Stops every state and discards the queue.
    void Stop();
    void StopByName(const std::string& name);
    void Rewind();
    void RewindByName(const std::string& name);
    // Applies the states as they stand, without advancing time.
    void Sample();
    bool IsPlaying() const;
    bool IsPlayingByName(const std::string& name);

    // --- Clips ---
    void AddClip(AnimationClip* clip, const std::string& name, int firstFrame = kWholeClipFirstFrame,
                 int lastFrame = kWholeClipLastFrame, bool addLoopFrame = false);
    void RemoveClip(AnimationClip* clip);
    void RemoveClipByName(const std::string& name);
    int GetClipCount() const { return static_cast<int>(m_Animations.size()); }
    const Clips& GetClips() const { return m_Animations; }
    // Replaces the clip list (before the states are built; for loading and building scenes).
    void SetClips(const Clips& clips) { m_Animations = clips; }
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);

    // --- States (each builds first) ---
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateAtIndex(int index);
    int GetStateCount();

    // Inserts layer into the synced layers.
    void SyncLayer(int layer);
    const dynamic_array<int32_t>& GetSyncedLayers() const { return m_SyncedLayers; }

    // --- Settings ---
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    int GetWrapMode() const { return m_WrapMode; }
    // Stores the mode and gives it to every state, clones included.
    void SetWrapMode(int mode);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    // Moves a listed component to the end of the list of the new value.
    void SetAnimatePhysics(bool value);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    bool GetAnimateOnlyIfVisible() const { return m_CullingType == kCullingBasedOnRenderers; }
    void SetAnimateOnlyIfVisible(bool value) { SetCullingType(value ? kCullingBasedOnRenderers : kCullingAlwaysAnimate); }
    bool IsVisible() const { return m_Visible; }

    // --- Internal operations ---
    void PlayState(AnimationState* state, int mode);
    void CrossFadeState(AnimationState* state, float fadeLength, int mode, bool cleanQueue);
    void BlendState(AnimationState* state, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFadeState(AnimationState* state, float fadeLength, int queueMode, int mode);
    AnimationState* CloneStateForQueue(AnimationState* state);
    void BuildAnimationStates();
    // The clip when null or legacy; else a warning and null.
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    // The per-update step at time (seconds; the fixed-step time inside a fixed step).
    void UpdateAnimation(double time);
    // Starts the queued requests whose turn has come; true when one started.
    bool UpdateQueuedAnimations();
    // The largest remaining time of the enabled states, over all states and over layer.
    void GetQueueTimeRemaining(int layer, float& outAllStates, float& outLayer) const;
    // Blends the states into the bound targets (AnimationBlending.cpp).
    void SampleAndApply();
    // Drops every binding when a bound object died or was replaced.
    void ValidateBoundCurves();
    void RebuildBoundCurves();
    // Sorts the states by layer (highest first), then by name descending.
    void SortStates();

    // --- Culling ---
    void SetVisible(bool visible);
    void RecomputeVisibility();
    void RebuildRendererCache();
    void ClearRendererCache();
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }
    // The event callback given to the cached renderers (userData is the component).
    static void OnRendererEvent(void* userData, Object* sender, int eventKind);

    // --- What sampling and its tests read ---
    const States& GetStates() const { return m_States; }
    AnimationState* const* GetSampledStates() const { return m_SampledStates; }
    int GetSampledCount() const { return m_SampledCount; }
    const dynamic_array<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    uint32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetDirtyFlags(uint32_t flags) { m_DirtyFlags |= flags; }
    const dynamic_array<QueuedAnimation>& GetQueue() const { return m_Queue; }
    // Whether the component is in one of the manager's lists.
    bool IsInManagerList() const { return m_UpdateNode.IsLinked(); }
    AnimationListNode& GetUpdateNode() { return m_UpdateNode; }
    // True while UpdateAnimation runs (states removed then are marked, not freed).
    bool IsUpdating() const { return m_UpdateDepth > 0; }

    // Game object name, for messages.
    std::string GetComponentName() const;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Destroys a state now, or marks it to be destroyed at the next update while updating.
    void DestroyOrMarkState(int index);
    void DestroyAllStates();
    void ClearBoundCurves();
    void RemoveQueuedFor(const std::string* sourceName);
    bool IsStateAffected(const AnimationState& q, const AnimationState& played, int mode) const;
    void ApplySyncedLayers();

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int32_t m_CullingType = kCullingAlwaysAnimate;
    dynamic_array<Transform*> m_AnimatedTransforms;
    uint32_t m_TransformChangeMask = 0;
    dynamic_array<Renderer*> m_CachedRenderers;
    dynamic_array<BoundCurve> m_BoundCurves;
    States m_States;
    AnimationState* m_SampledStates[kMaxSampledStates] = {};
    int32_t m_SampledCount = 0;
    uint32_t m_DirtyFlags = 0;
    AnimationListNode m_UpdateNode;
    dynamic_array<int32_t> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    dynamic_array<QueuedAnimation> m_Queue;
    int32_t m_UpdateDepth = 0;
};

// The one manager of the legacy components, made by Animation::InitializeClass.
class AnimationManager
{
public:
    enum ListIndex
    {
        kNormalList = 0,
        kPhysicsList = 1,
    };
    AnimationManager() = default;
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    AnimationList& GetList(int index) { return m_Lists[index]; }
    // The module step: the physics list inside a fixed step, else the normal list, each component
    // updated at the current time. Tolerates components joining and leaving the lists meanwhile.
    static void Update();
    // Updates the given list at time.
    void UpdateList(int index, double time);

private:
    AnimationList m_Lists[2];
};

// The manager, or null outside the class's lifetime.
AnimationManager* GetAnimationManager();

// The module's services (AnimationManager.cpp), installed by its registration
// (AnimationRegistration.h): the two legacy animation steps of the ModuleCallbackTable (the
// manager's Update, which does nothing while there is no manager) and the network state provider.
// Removing clears both steps and the provider it made.
void InstallLegacyAnimationServices();
void RemoveLegacyAnimationServices();
