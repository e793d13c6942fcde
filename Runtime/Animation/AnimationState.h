#pragma once
// AnimationState: the playback record of one clip inside a legacy Animation component: its time,
// speed, wrap mode, weight and fades, layer and blend mode, the cursor into the clip's events and
// the clip's curves bound to the component's targets. The component creates, advances, stops and
// destroys its states; scripts see them through the managed AnimationState wrapper.
//
// Time runs unwrapped in double precision; the wrapped time (where the curves are sampled) follows
// the wrap mode. While the state advances it fires the clip's events it passes, once per crossing,
// forwards and backwards, across loop and ping-pong turns. An event handler may set the time
// (the remaining events of that update are skipped) or reverse the speed (the state then stands
// exactly at that event in the new direction; speed 0 pauses it on the event).

#include <cstdint>
#include <string>
#include <utility>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Services/ScriptingTypes.h"

class Component;

// Wrap modes of states and clips.
enum AnimationWrapMode : int32_t
{
    kAnimationWrapDefault = 0,
    kAnimationWrapOnce = 1,
    kAnimationWrapLoop = 2,
    kAnimationWrapPingPong = 4,
    kAnimationWrapClampForever = 8,
};

// The clip time of unwrapped time t in the range [start, stop] (single precision). A range of no
// length (every key at one time) gives start for the wrapping modes.
float WrapTime(float t, float start, float stop, int wrapMode);

class AnimationState
{
public:
    enum Flags : uint16_t
    {
        kFading = 0x0001,
        kEnabled = 0x0002,
        kStopWhenFaded = 0x0004,
        kQueuedClone = 0x0008,
        kOwnsCurves = 0x0010,
        kAutoFadeOutStarted = 0x0020,
        kDestroyAtNextUpdate = 0x0040,
        kHasEvents = 0x0080,
        kIsClone = 0x0100,
        kCursorMask = 0x0600,
    };
    // Event cursor values (in kCursorMask).
    enum EventCursor : uint16_t
    {
        kCursorValid = 0x0000,
        kCursorReseek = 0x0200,
        kCursorNoEventLeft = 0x0400,
        kCursorPaused = 0x0600,
    };
    enum DirtyMask : int32_t
    {
        kRebuildBindings = 1,
        kSortStates = 2,
    };
    enum BlendMode : int32_t
    {
        kBlend = 0,
        kAdditive = 1,
    };

    // One slot per bound target of the component: the clip's keyframe curve for that target
    // (QuaternionKeyframeCurve, Vector3KeyframeCurve or AnimationCurve by the target's kind), or
    // null when the clip has none.
    using Curves = const void**;

    // How an event is fired; FireAnimationEvent by default. Tests and tools may observe firing.
    using EventDispatch = void (*)(AnimationEvent& event, AnimationState& state, Component& component);

    AnimationState();
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);

    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    // Length of the range (stop - start).
    float GetLength() const { return m_RangeStop - m_RangeStart; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetRangeStop() const { return m_RangeStop; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    // Resumes a state paused on an event when x is not 0; a change of direction re-seeks the
    // event cursor.
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    float GetSyncedSpeed() const { return m_SyncedSpeed; }
    // The component's synced layers override the speed that advances time.
    void SetSyncedSpeed(float speed) { m_SyncedSpeed = speed; }
    float GetStopTime() const { return m_StopTime; }

    // Enabling a disabled state takes the current global time as its last update, so that it
    // does not jump.
    void SetEnabled(bool enabled);
    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    // Disables and rewinds; a queued clone playing is marked to be destroyed. The weight stays.
    void Stop();

    float GetWeight() const { return m_Weight; }
    void Fade(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    bool IsFading() const { return (m_Flags & kFading) != 0; }
    float GetFadeTarget() const { return m_FadeTarget; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    float GetAutoFadeOutLength() const { return m_AutoFadeOutLength; }
    void SetAutoFadeOutLength(float length) { m_AutoFadeOutLength = length; }
    float GetStopWrappedTime() const { return m_StopWrappedTime; }
    // The component's last-pose sampling of a state that stopped in this update samples it at the
    // wrapped time it had when it stopped, and exchanges back afterwards.
    void ExchangeWrappedAndStopWrappedTime() { std::swap(m_WrappedTime, m_StopWrappedTime); }
    // Sets the weight alone: no fade or flag changes.
    void SetWeightDirect(float weight) { m_Weight = weight; }

    // Advances to global time and fires the events passed; true when a stop-fade stopped the
    // state in this update.
    bool UpdateAnimation(double globalTime, Component& component);

    void ShareCurves(const AnimationState& source);
    void AllocateCurves(int count);
    void FreeCurves();
    Curves GetCurves() const { return m_Curves; }

    // The clip-changed hook of AnimationClip: ranges and event flags follow the clip; a null clip
    // (being destroyed) leaves every state without clip, and the list empty.
    static void OnClipChanged(AnimationClip* clip, AnimationClipStateNode& states);
    static void SetEventDispatch(EventDispatch dispatch);

    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetSourceName() const { return m_SourceName; }
    void SetSourceName(const std::string& name) { m_SourceName = name; }
    int GetLayer() const { return m_Layer; }
    void SetLayer(int layer) { m_Layer = layer; }
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }
    uint16_t GetFlags() const { return m_Flags; }
    void SetFlags(uint16_t flags, bool on) { m_Flags = on ? uint16_t(m_Flags | flags) : uint16_t(m_Flags & ~flags); }
    uint16_t GetEventCursor() const { return m_Flags & kCursorMask; }
    int GetNextEventIndex() const { return m_NextEventIndex; }
    int32_t GetDirtyMask() const { return m_DirtyMask; }
    // Asks the component for a rebuild of the bindings or a sort of its states.
    void MarkDirty(int32_t mask) { m_DirtyMask |= mask; }
    void ClearDirtyMask() { m_DirtyMask = 0; }
    float GetSavedWeight() const { return m_SavedWeight; }
    void SetSavedWeight(float weight) { m_SavedWeight = weight; }
    ScriptingGCHandle GetManagedHandle() const { return m_ManagedHandle; }
    void SetManagedHandle(ScriptingGCHandle handle) { m_ManagedHandle = handle; }

private:
    // The node of the clip's list of states; m_Owner finds the state from the node.
    struct ClipLink : AnimationClipStateNode
    {
        AnimationState* m_Owner = nullptr;
    };

    void SetCursor(uint16_t cursor) { m_Flags = uint16_t((m_Flags & ~kCursorMask) | cursor); }
    void UpdateStopTime();
    // The index of the turn count of a time: even going forwards, odd backwards (ping-pong).
    int CycleIndex(double time) const;
    bool FireEvents(float limit, bool forward, float base, double offset, bool negate, Component& component);
    // Returns true when the state stopped.
    bool FadeStep(float dt, bool immediate);
    bool UpdateFading(float dt);

    ScriptingGCHandle m_ManagedHandle = 0;
    Curves m_Curves = nullptr;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_SyncedSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_AutoFadeOutLength = 0.0f;
    float m_FadeTarget = 0.0f;
    uint16_t m_Flags = 0;
    int32_t m_NextEventIndex = -1;
    int32_t m_DirtyMask = kRebuildBindings | kSortStates;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = kBlend;
    float m_FadeSpeed = 0.0f;
    float m_StopWrappedTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeStop = 0.0f;
    AnimationClip* m_Clip = nullptr;
    ClipLink m_ClipLink;
    std::string m_Name;
    std::string m_SourceName;
};
