#pragma once
// The per-animator records of one state machine: its memory (what persists from frame to frame:
// the current and next state, the transition in progress, the times and durations, the automatic
// weights of its motion sets) and its output (what one evaluation hands to the layer blending:
// the weighted leaves of the current and the next state per motion set, their times, the blend
// factor of the transition and the IK-on-feet flags).
//
// The memory is kept in blob form (the automatic weights behind an OffsetPtr) and has a stored form
// "StateMachineMemory" with the field names below, so a whole controller memory can be written and
// read back. The output is a per-evaluation scratch linked by plain pointers.
//
// Every record is made through the given allocator and freed by the matching destroy through the
// same allocator; destroys accept null and free the arrays before the record.

#include <cstdint>

#include "Runtime/Animator/ConstantRecordTransfer.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Serialization/Transfer/OffsetPtr.h"

namespace tarvok
{
struct StateMachineConstant;

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray; // one per motion set, null for none
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_TransitionId = 0;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_ActiveGotoState = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferConstantArray(transfer, m_MotionSetCount, m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
        transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
        transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
        transfer.Transfer(m_TransitionId, "m_TransitionId");
        transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
        transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
        transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
        transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
        transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
        transfer.Transfer(m_TransitionTime, "m_TransitionTime");
        transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
        transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
        transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
        transfer.Transfer(m_InTransition, "m_InTransition");
        transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
        transfer.Align();
    }
};

// Zero-filled, with the constant's default state as the current state and one automatic weight
// (0) per motion set of the constant. A null constant gives a memory without motion sets. Null only
// when the allocator fails.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant* stateMachine, memory::Allocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator);

// What RepairStateMachineMemory found wrong in a memory (bits; 0 when nothing).
enum StateMachineMemoryRepair : uint32_t
{
    kMemoryCurrentStateRepaired = 1u << 0,    // the current state was not a state: state 0 plays
    kMemoryNextStateRepaired = 1u << 1,       // a running transition led to no state: dropped
    kMemoryTransitionIdRepaired = 1u << 2,    // a running transition's id named no transition: dropped
};
// Brings the state and transition indices of a memory within the machine's arrays: a current
// state out of range becomes state 0 (and any transition in progress is dropped), a transition in
// progress toward a missing state or under an id that names no transition (the current state's,
// 20000 + an any-state one's or 30000, a jump) is dropped. Reports nothing; the step runs it on
// every memory it is given, so a damaged memory never reads past an array.
uint32_t RepairStateMachineMemory(StateMachineMemory& memory, const StateMachineConstant& stateMachine);
// The same for a memory just read from its stored form, reporting once what was repaired; false
// when anything was.
bool ValidateStateMachineMemory(StateMachineMemory& memory, const StateMachineConstant& stateMachine,
                                uint32_t machineIndex);

// One weighted leaf of a state: the clip's index in the animation set, its weight and flags.
struct StateMachineLeaf
{
    uint32_t m_ClipIndex = 0;
    float m_Weight = 0.0f;
    uint8_t m_Reverse = 0;
    uint8_t m_Mirror = 0;
    float m_CycleOffset = 0.0f;
};

// The leaves a state plays in one motion set: the first m_LeafCount of m_Leaves (capacity the
// blend-state count). A next-state list with no leaves means no transition in that motion set.
struct StateMachineLeafList
{
    uint32_t m_LeafCount = 0;
    uint32_t m_Capacity = 0;
    StateMachineLeaf* m_Leaves = nullptr;
};

struct StateMachineOutput
{
    float m_BlendFactor = 0.0f; // the next state's weight during a transition, 0 to 1
    StateMachineLeafList* m_CurrentLeaves = nullptr; // one per motion set
    float m_CurrentNormalizedTime = 0.0f;
    float m_CurrentPreviousNormalizedTime = 0.0f;
    uint8_t m_CurrentIKOnFeet = 0;
    StateMachineLeafList* m_NextLeaves = nullptr; // one per motion set
    float m_NextNormalizedTime = 0.0f;
    float m_NextPreviousNormalizedTime = 0.0f;
    uint8_t m_NextIKOnFeet = 0;
    uint32_t m_MotionSetCount = 0;
};

// One current and one next leaf list per motion set of the constant, each with blendStateCount
// zero-filled leaves (no leaf array for 0); every count and time 0. Null only when the allocator
// fails.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant* stateMachine, uint32_t blendStateCount,
                                             memory::Allocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator);
} // namespace tarvok
