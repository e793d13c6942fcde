#pragma once
// The state-machine records of a controller constant: a state machine holds its states and the
// transitions that may leave any state; a state holds its transitions (tried in order), and per
// motion set the index of the blend tree it plays with that tree's leaf clips; a transition holds
// its conditions, all of which must hold for it to be taken.
//
// Memory as in every animator blob: an array is a count followed by an OffsetPtr, arrays of
// states, transitions, conditions and blend trees are arrays of links to separately placed
// records. Records allocate with alignment 4. A missing link reads as a record with the defaults
// below and is written as one.
//
// In a state, m_BlendTreeConstantIndexArray and m_LeafInfoArray share one count (one entry per
// motion set). The stream keeps a count for each; reading keeps the smaller one (and reports the
// difference), so neither array is read past its own elements. Reading also checks the indices
// the evaluation follows without checks (the default state, destinations, blend-tree indices;
// ValidateStateMachineConstant).

#include <cstdint>

#include "Runtime/Animator/BlendTreeConstant.h"
#include "Runtime/Animator/ConstantRecordTransfer.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok
{
enum ConditionMode : uint32_t
{
    kConditionModeIf = 1,       // the boolean parameter is true
    kConditionModeIfNot = 2,    // the boolean parameter is false
    kConditionModeGreater = 3,  // the float or integer parameter is above the threshold
    kConditionModeLess = 4,     // the float or integer parameter is below the threshold
    kConditionModeExitTime = 5, // the state's normalized time passes the exit time
    kConditionModeEquals = 6,   // the integer parameter, as a float, equals the threshold
    kConditionModeNotEqual = 7, // the integer parameter, as a float, differs from the threshold
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = kConditionModeIf;
    uint32_t m_EventID = 0; // the m_ID of the tested parameter in the controller's values
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;

    static const char* GetTypeString() { return "ConditionConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ConditionMode, "m_ConditionMode");
        transfer.Transfer(m_EventID, "m_EventID");
        transfer.Transfer(m_EventThreshold, "m_EventThreshold");
        transfer.Transfer(m_ExitTime, "m_ExitTime");
    }
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_Atomic = true;
    bool m_CanTransitionToSelf = false;

    static const char* GetTypeString() { return "TransitionConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
        transfer.Transfer(m_DestinationState, "m_DestinationState");
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_UserID, "m_UserID");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_Atomic, "m_Atomic");
        transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

// The leaf clips of one motion set's blend tree and where the first of them sits in the
// controller's flat leaf list (computed when the controller constant is made).
struct LeafInfoConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;

    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_Count, m_IDArray, "m_IDArray");
        transfer.Transfer(m_IndexOffset, "m_IndexOffset");
    }
};

struct StateConstant
{
    uint32_t m_TransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    // One entry per motion set in both arrays: the blend tree's index in m_BlendTreeConstantArray
    // (−1 when the motion set plays nothing) and its leaves.
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_TagID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    // The blend tree of a motion set, or null.
    const BlendTreeConstant* GetBlendTree(uint32_t motionSet) const;

    static const char* GetTypeString() { return "StateConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_TransitionConstantCount, m_TransitionConstantArray, "m_TransitionConstantArray");
        if constexpr (TransferFunction::IsReading())
        {
            uint32_t indexCount = 0;
            uint32_t leafInfoCount = 0;
            TransferConstantArray(transfer, indexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
            TransferConstantArray(transfer, leafInfoCount, m_LeafInfoArray, "m_LeafInfoArray");
            m_LeafInfoCount = KeepSharedMotionSetCount(indexCount, leafInfoCount);
        }
        else
        {
            uint32_t indexCount = m_LeafInfoCount;
            TransferConstantArray(transfer, indexCount, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
            uint32_t leafInfoCount = m_LeafInfoCount;
            TransferConstantArray(transfer, leafInfoCount, m_LeafInfoArray, "m_LeafInfoArray");
        }
        TransferConstantArray(transfer, m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        transfer.Transfer(m_NameID, "m_NameID");
        transfer.Transfer(m_PathID, "m_PathID");
        transfer.Transfer(m_TagID, "m_TagID");
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
        transfer.Transfer(m_Loop, "m_Loop");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Align();
    }

    // The count both motion-set arrays can give: the smaller of the two stored ones (a difference
    // is reported).
    static uint32_t KeepSharedMotionSetCount(uint32_t indexCount, uint32_t leafInfoCount);
};

struct StateMachineConstant;
bool ValidateStateMachineConstant(StateMachineConstant& stateMachine);

struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;

    const StateConstant* GetState(uint32_t index) const
    {
        return index < m_StateConstantCount ? m_StateConstantArray[index].Get() : nullptr;
    }

    static const char* GetTypeString() { return "StateMachineConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray");
        TransferConstantArray(transfer, m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                              "m_AnyStateTransitionConstantArray");
        transfer.Transfer(m_DefaultState, "m_DefaultState");
        transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
        if constexpr (TransferFunction::IsReading())
            ValidateStateMachineConstant(*this);
    }
};

// --- Creation and destruction (alignment 4; destroy frees children before parents, accepts null).

ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, float exitTime,
                                           memory::Allocator& allocator);
void DestroyConditionConstant(ConditionConstant* condition, memory::Allocator& allocator);

// A transition to destination with the given conditions (linked and owned from then on) and the
// stored defaults otherwise (atomic, not to itself, duration and offset 0).
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                             uint32_t destination, uint32_t id, memory::Allocator& allocator);
void DestroyTransitionConstant(TransitionConstant* transition, memory::Allocator& allocator);

// A state with its transitions (links to them, owned from then on; a null entry gives a null link,
// never taken), playback speed, foot IK, mirror and cycle offset, one motion set per entry of
// blendTrees (a null entry: the motion set plays nothing, index −1; the others are numbered in
// order and each gets the tree's leaf clip ids as its leaves, at offset 0, for the controller
// constant to number), its name, path and tag ids and its loop flag.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   bool ikOnFeet, bool mirror, float cycleOffset, BlendTreeConstant* const* blendTrees,
                                   uint32_t motionSetCount, uint32_t nameID, uint32_t pathID, uint32_t tagID, bool loop,
                                   memory::Allocator& allocator);
// The same for a state with only a name id (path and tag ids 0), speed 1, foot IK, no transitions
// and, when blendTree is given, that tree played by its one motion set (else no motion sets).
StateConstant* CreateStateConstant(uint32_t nameID, BlendTreeConstant* blendTree, memory::Allocator& allocator);
// Replaces the transitions of a state (the old ones stay allocated and the caller frees them).
void SetStateTransitions(StateConstant& state, TransitionConstant* const* transitions, uint32_t count,
                         memory::Allocator& allocator);
// Gives a state count motion sets, motion set i playing trees[i] (null: nothing, index −1), each
// with its tree's leaves.
void SetStateBlendTrees(StateConstant& state, BlendTreeConstant* const* trees, uint32_t count,
                        memory::Allocator& allocator);
void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator);

// A state machine holding the given states and any-state transitions (linked, owned from then on;
// null entries stay null links), its default state and motion-set count.
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 uint32_t defaultState, TransitionConstant* const* anyStateTransitions,
                                                 uint32_t anyStateTransitionCount, uint32_t motionSetCount,
                                                 memory::Allocator& allocator);
// The same with default state 0, no any-state transitions and the motion-set count of its first
// state (0 without states).
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 memory::Allocator& allocator);
void SetAnyStateTransitions(StateMachineConstant& stateMachine, TransitionConstant* const* transitions,
                            uint32_t count, memory::Allocator& allocator);
void DestroyStateMachineConstant(StateMachineConstant* stateMachine, memory::Allocator& allocator);

// --- Lookups (−1 or null for none; nothing is reported).

// The first state whose m_PathID or m_NameID equals hash.
int32_t FindStateIndex(const StateMachineConstant* stateMachine, uint32_t hash);
// The transition with m_ID id among the current state's transitions, then the any-state ones.
const TransitionConstant* FindTransitionByID(const StateMachineConstant* stateMachine, uint32_t currentState,
                                             uint32_t id);

// --- Conditions.

// The exit-time test: whether the source state's normalized time passed exitTime on its way from
// previousTime to currentTime during the step, and by how much (overshoot). Exit times above 1 are
// tested on the unwrapped times (they fire once, in the cycle that reaches them); exit times of at
// most 1 on the fractional times, with a step that wraps past the end of a cycle compared with both
// ends shifted by one cycle (they fire in every cycle). Strict on the previous time, inclusive on
// the current one.
bool ExitTimeReached(float exitTime, float previousTime, float currentTime, float& overshoot);

// Whether a condition holds for the controller's parameters (their constant and current values)
// and the state's normalized time moving from previousTime to currentTime during the update. A
// parameter that is not among the values, or not of the kind the mode tests, fails the
// condition; modes 0 and above 7 never hold. Exit times follow ExitTimeReached.
bool ConditionHolds(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                    const ValueArray* values, float previousTime, float currentTime);
// Whether every condition of the transition holds; a transition without conditions never does.
bool TransitionConditionsHold(const TransitionConstant& transition, const ValueArrayConstant* valueConstant,
                              const ValueArray* values, float previousTime, float currentTime);

// The indices the evaluation follows without checks: the default state (the machine must have it
// when it has states), each transition's destination, each state's blend-tree indices (−1 or a tree
// of the state), the motion sets of each state against the machine's m_MotionSetCount. A default
// state out of range becomes 0, a transition to a missing state loses its conditions (so it is
// never taken), a blend-tree index out of range becomes −1; each repair is reported and false is
// returned. A state with fewer motion sets than the machine is accepted (its missing motion sets
// play nothing).
bool ValidateStateMachineConstant(StateMachineConstant& stateMachine);

// Files of older versions stored a state's m_PathID as "m_ID"; registers that renaming with the
// serialization's renamed-field registry. Run once with the animator classes' set-up.
void RegisterStateConstantRenames();
} // namespace tarvok
