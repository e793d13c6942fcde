#pragma once
// One evaluation step of a state machine: advances the current state's normalized time, turns the
// blend trees of the current state (and, during a transition, of the next state) into weighted
// clip leaves per motion set, starts, advances and completes transitions, and performs jumps
// requested through the animator's goto-state call.
//
// Transition ids stored in the memory: 0 to 19999 index the current state's transitions, 20000 to
// 29999 are 20000 plus an index of the any-state transitions, 30000 is a requested jump.
//
// A step allocates nothing and reports nothing; it touches only the memory, output, blend-tree
// records and parameter values it is given (it clears triggers when the transition testing them
// completes).

#include <cstdint>

#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/BlendTree.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Animator/StateMachineMemory.h"

namespace tarvok
{
inline constexpr uint32_t kAnyStateTransitionIdBase = 20000;
inline constexpr uint32_t kGotoStateTransitionId = 30000;

// The goto-state record of a layer (animation::GotoStateRecord): the target's path or name hash
// (0: the record only carries a time offset), the normalized time to start at, the transition's
// duration and time, and an offset in seconds; the three last are floats kept in 32-bit words.
float GotoTransitionDuration(const animation::GotoStateRecord& record);
float GotoTransitionTime(const animation::GotoStateRecord& record);
float GotoDenormalizedTimeOffset(const animation::GotoStateRecord& record);
void SetGotoTransitionDuration(animation::GotoStateRecord& record, float duration);
void SetGotoTransitionTime(animation::GotoStateRecord& record, float time);
void SetGotoDenormalizedTimeOffset(animation::GotoStateRecord& record, float seconds);

struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    ValueArray* m_Values = nullptr; // the controller's parameter values
    // One per motion set: 1 for the owning layer's motion set 0, a synchronized layer's weight
    // when its timing counts, else 0. Null: motion set 0 alone counts.
    const float* m_MotionSetTimingWeights = nullptr;
    // The owning layer's goto-state record; null for a machine no layer owns (no jump is then
    // taken; the exit-time hand-over uses a record of the step's own).
    animation::GotoStateRecord* m_GotoStateInfo = nullptr;
};

// Whether every condition of a transition holds, and by how much of the source state's
// normalized time the last holding exit-time condition was overshot (0 without one).
struct TransitionConditionResult
{
    bool m_Holds = false;
    float m_ExitTimeOvershoot = 0.0f;
};

void EvaluateTransitionConditions(const TransitionConstant& transition, const ValueArrayConstant* valuesConstant,
                                  const ValueArray* values, float previousTime, float currentTime,
                                  TransitionConditionResult& result);

// The transition a stored transition id names for the given current state; null for a jump, an
// id out of range or a missing state.
const TransitionConstant* GetTransitionConstant(const StateMachineConstant& stateMachine, const StateConstant* current,
                                                uint32_t transitionId);

// Fills the leaf lists (one per motion set, up to motionSetCount) of a state and returns its
// duration in seconds before speed: the motion sets' blended durations, each weighted by its timing
// weight.
float EvaluateStateBlendTrees(const StateConstant& state, StateMachineLeafList* leafLists, uint32_t motionSetCount,
                              StateMachineBlendTreeRecords& records, const ValueArrayConstant* valuesConstant,
                              const StateMachineInput& input, float leafWeight, const BlendTreeClipLengths& clips);

// One step. valuesConstant describes input.m_Values; clips gives the blend trees the lengths of
// the leaves' clips.
void EvaluateStateMachine(const StateMachineConstant& stateMachine, const ValueArrayConstant* valuesConstant,
                          StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineBlendTreeRecords& records, const BlendTreeClipLengths& clips);
} // namespace tarvok
