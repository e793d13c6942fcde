/*
 * Advances a state machine by one time step: it plays the current state, starts or continues a
 * transition, blends towards the next state and makes that state current once the transition is
 * complete. EvaluateStateMachine drives this and keeps what must last between steps in
 * StateMachineMemory, while StateMachineOutput receives the leaves, times and blend factor of the
 * step. The current state has to be evaluated first, because its times feed the exit-time tests
 * and its duration scales the transition. GotoStateRecord serves two purposes: a non-zero
 * m_StateID asks for a jump to that state, and 0 marks the start time that a transition just taken
 * hands to its next state. Leaves come from EvaluateStateBlendTrees, which copies blend-tree
 * results into lists per motion set and returns the state's duration before speed is applied.
 */
#include "Runtime/Animator/StateMachineEvaluation.h"

#include <bit>
#include <cmath>

namespace tarvok
{
// The record keeps its floats as raw bits in integer words, so these accessors copy bits and do
// not convert the number: 0.25f is stored as 0x3E800000. Reading a word as an integer, or
// assigning a float to it directly, would give a wrong value.
float GotoTransitionDuration(const animation::GotoStateRecord& record)
{
    return std::bit_cast<float>(record.m_TransitionWord0);
}
float GotoTransitionTime(const animation::GotoStateRecord& record)
{
    return std::bit_cast<float>(record.m_TransitionWord1);
}
// Seconds, not normalized time; EvaluateStateOfMachine divides the value by the duration of the
// state that receives it.
float GotoDenormalizedTimeOffset(const animation::GotoStateRecord& record)
{
    return std::bit_cast<float>(record.m_Reserved);
}
void SetGotoTransitionDuration(animation::GotoStateRecord& record, float duration)
{
    record.m_TransitionWord0 = std::bit_cast<uint32_t>(duration);
}
void SetGotoTransitionTime(animation::GotoStateRecord& record, float time)
{
    record.m_TransitionWord1 = std::bit_cast<uint32_t>(time);
}
void SetGotoDenormalizedTimeOffset(animation::GotoStateRecord& record, float seconds)
{
    record.m_Reserved = std::bit_cast<uint32_t>(seconds);
}

// Tests the conditions in order and stops at the first that fails. With several exit-time
// conditions the overshoot of the last one is kept. The overshoot can be set even though a later
// condition fails, so it has a meaning only when m_Holds is true.
void EvaluateTransitionConditions(const TransitionConstant& transition, const ValueArrayConstant* valuesConstant,
                                  const ValueArray* values, float previousTime, float currentTime,
                                  TransitionConditionResult& result)
{
    // A fresh result keeps the overshoot of a transition tried earlier from being attributed to
    // this one.
    result = TransitionConditionResult{};
    for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
    {
        // Cleared before each test, so that every early return below reports failure even when the
        // earlier conditions held.
        result.m_Holds = false;
        const ConditionConstant* condition = transition.m_ConditionConstantArray[c].Get();
        if (condition == nullptr)
            return;
        if (condition->m_ConditionMode == kConditionModeExitTime)
        {
            // Tested here and not through ConditionHolds because the overshoot is needed as well:
            // with exit time 0.75 and a step from 0.70 to 0.80 it is about 0.05.
            float overshoot = 0.0f;
            if (!ExitTimeReached(condition->m_ExitTime, previousTime, currentTime, overshoot))
                return;
            result.m_ExitTimeOvershoot = overshoot;
        }
        else if (!ConditionHolds(*condition, valuesConstant, values, previousTime, currentTime))
            return;
        result.m_Holds = true;
    }
}

// Transition ids share one number range. Ids below kAnyStateTransitionIdBase index the transitions
// of the current state, later ones index the any-state list after the base is subtracted, and ids
// from kGotoStateTransitionId on have no constant. The result can also be null for a null link, so
// callers have to check it.
const TransitionConstant* GetTransitionConstant(const StateMachineConstant& stateMachine, const StateConstant* current,
                                                uint32_t transitionId)
{
    if (transitionId >= kGotoStateTransitionId)
        return nullptr;
    if (transitionId < kAnyStateTransitionIdBase)
    {
        if (current == nullptr || transitionId >= current->m_TransitionConstantCount)
            return nullptr;
        return current->m_TransitionConstantArray[transitionId].Get();
    }
    const uint32_t index = transitionId - kAnyStateTransitionIdBase;
    if (index >= stateMachine.m_AnyStateTransitionConstantCount)
        return nullptr;
    return stateMachine.m_AnyStateTransitionConstantArray[index].Get();
}

namespace
{
float StateMachineTimingWeight(const StateMachineInput& input, uint32_t motionSet)
{
    // Without weights, motion set 0 alone determines the duration. When an array is given, it
    // needs an entry for each motion set that is evaluated.
    if (input.m_MotionSetTimingWeights == nullptr)
        return motionSet == 0 ? 1.0f : 0.0f;
    return input.m_MotionSetTimingWeights[motionSet];
}

// The parts of a StateMachineOutput that describe one state.
struct StateOutputView
{
    // May be null, in which case the state yields no leaves; the other three pointers are written
    // without a check.
    StateMachineLeafList* m_Leaves = nullptr;
    float* m_Time = nullptr;
    float* m_PreviousTime = nullptr;
    uint8_t* m_IKOnFeet = nullptr;
};

StateOutputView CurrentStateView(StateMachineOutput& output)
{
    // The values are matched to the fields by position. The two time pointers have the same type,
    // so swapping them would still compile.
    return {output.m_CurrentLeaves, &output.m_CurrentNormalizedTime, &output.m_CurrentPreviousNormalizedTime,
            &output.m_CurrentIKOnFeet};
}

StateOutputView NextStateView(StateMachineOutput& output)
{
    return {output.m_NextLeaves, &output.m_NextNormalizedTime, &output.m_NextPreviousNormalizedTime,
            &output.m_NextIKOnFeet};
}

uint32_t LeafCount(const StateMachineLeafList* lists, uint32_t motionSet)
{
    return lists != nullptr ? lists[motionSet].m_LeafCount : 0;
}

// Evaluates one state: its leaves, its time advanced by the step and its duration. Returns the
// duration in seconds.
float EvaluateStateOfMachine(const StateConstant& state, const ValueArrayConstant* valuesConstant,
                             const StateMachineInput& input, StateMachineMemory& memory,
                             animation::GotoStateRecord& gotoInfo, StateOutputView view, uint32_t motionSetCount,
                             StateMachineBlendTreeRecords& records, bool isCurrent, const BlendTreeClipLengths& clips)
{
    // EvaluateStateBlendTrees appends to these lists, so they must be emptied first. The lists of
    // motion sets that the state lacks then stay empty.
    if (view.m_Leaves != nullptr)
        for (uint32_t k = 0; k < motionSetCount; ++k)
            view.m_Leaves[k].m_LeafCount = 0;
    *view.m_IKOnFeet = state.m_IKOnFeet ? 1 : 0;

    // Time runs forward for a negative speed too; the sign is applied to the leaves, as their
    // reverse flag.
    const float speed = std::fabs(state.m_Speed);
    const float treeDuration =
        EvaluateStateBlendTrees(state, view.m_Leaves, motionSetCount, records, valuesConstant, input, 1.0f, clips);
    // A state of speed 0 does not advance; its duration is kept finite.
    const float duration = speed > 0.0f ? treeDuration / speed : 0.0f;
    // A duration of 0 would divide by zero, so one second stands in for it. Normally a 2 s tree at
    // speed 4 lasts 0.5 s, and a step of 0.1 s advances the normalized time by 0.2.
    const float timeBase = duration != 0.0f ? duration : 1.0f;
    const float increment = speed > 0.0f ? input.m_DeltaTime / timeBase : 0.0f;

    // The usual path continues from the time stored in the last step. It is also taken while a
    // jump request is pending, since the non-zero id shows that the record does not hold a start
    // time for this state.
    if (!memory.m_ActiveGotoState || gotoInfo.m_StateID != 0)
    {
        const float previous = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
        *view.m_Time = previous + increment;
        *view.m_PreviousTime = previous;
    }
    else
    {
        // The exit-time overshoot of the transition just taken, handed over in seconds.
        *view.m_Time = gotoInfo.m_NormalizedTime + GotoDenormalizedTimeOffset(gotoInfo) / timeBase;
        *view.m_PreviousTime = *view.m_Time - increment;
        // The start time applies once; from the next step on the state continues from its stored
        // time.
        memory.m_ActiveGotoState = false;
        SetGotoDenormalizedTimeOffset(gotoInfo, 0.0f);
    }

    if (isCurrent)
    {
        // The stored time is the start of the next step. The stored duration converts an exit-time
        // overshoot into seconds when a transition is taken.
        memory.m_CurrentStatePreviousTime = *view.m_Time;
        memory.m_CurrentStateDuration = duration;
    }
    else
    {
        memory.m_NextStatePreviousTime = *view.m_Time;
        memory.m_NextStateDuration = duration;
    }
    return duration;
}

// Whether the transition holds and may be taken from the current state.
bool TryStateMachineTransition(const TransitionConstant* transition, const ValueArrayConstant* valuesConstant,
                               const StateMachineInput& input, const StateMachineMemory& memory, float previousTime,
                               float currentTime, TransitionConditionResult& result)
{
    if (transition == nullptr)
        return false;
    EvaluateTransitionConditions(*transition, valuesConstant, input.m_Values, previousTime, currentTime, result);
    if (!result.m_Holds)
        return false;
    // The destination is compared with the current state, so an any-state transition whose
    // conditions stay true does not keep restarting the state it led to. The result can say that
    // the conditions hold although false is returned here.
    return transition->m_CanTransitionToSelf || transition->m_DestinationState != memory.m_CurrentStateIndex;
}

// Clears the triggers a completed transition tested with If conditions.
void ConsumeTransitionTriggers(const TransitionConstant& transition, const ValueArrayConstant* valuesConstant,
                               ValueArray* values)
{
    if (values == nullptr)
        return;
    // Called when a transition completes, not when it is taken, so a transition replaced by
    // another one before its end leaves its triggers set.
    for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
    {
        const ConditionConstant* condition = transition.m_ConditionConstantArray[c].Get();
        if (condition == nullptr || condition->m_ConditionMode != kConditionModeIf)
            continue;
        const int32_t index = FindValueIndex(valuesConstant, condition->m_EventID);
        if (index < 0)
            continue;
        const ValueConstant& parameter = valuesConstant->m_ValueArray[static_cast<uint32_t>(index)];
        // m_Index is a position among the boolean values, where triggers are stored, and not the
        // position in m_ValueArray. Plain booleans tested with If keep their value.
        if (parameter.m_Type == kTriggerType && parameter.m_Index < values->m_BoolCount)
            values->m_BoolValues[parameter.m_Index] = false;
    }
}
} // namespace

// Appends the leaves of the state's blend trees to leafLists, whose counts the caller must have
// reset, and returns the weighted duration in seconds.
float EvaluateStateBlendTrees(const StateConstant& state, StateMachineLeafList* leafLists, uint32_t motionSetCount,
                              StateMachineBlendTreeRecords& records, const ValueArrayConstant* valuesConstant,
                              const StateMachineInput& input, float leafWeight, const BlendTreeClipLengths& clips)
{
    // The smallest of the three counts is used, so that neither the state's arrays, the output
    // lists nor the records are indexed past their motion sets. Without leaf lists nothing is
    // evaluated and the duration is 0.
    uint32_t sets = state.m_LeafInfoCount;
    if (sets > motionSetCount)
        sets = motionSetCount;
    if (sets > records.m_MotionSetCount)
        sets = records.m_MotionSetCount;
    if (leafLists == nullptr)
        sets = 0;

    float duration = 0.0f;
    for (uint32_t k = 0; k < sets; ++k)
    {
        const BlendTreeConstant* tree = state.GetBlendTree(k);
        if (tree == nullptr)
            continue;
        BlendTreeInput* treeInput = records.m_Inputs[k];
        BlendTreeOutput* treeOutput = records.m_Outputs[k];
        if (treeInput == nullptr || treeOutput == nullptr)
            continue;
        // The same records serve the current and the next state within one step. The inputs are
        // therefore set each time, and the results are copied out below before another state
        // overwrites them.
        treeInput->m_ValuesConstant = valuesConstant;
        treeInput->m_Values = input.m_Values;
        const LeafInfoConstant& leafInfo = state.m_LeafInfoArray[k];
        EvaluateBlendTree(tree, treeInput, treeOutput, records.m_Workspaces[k], clips, leafInfo.m_IndexOffset);

        StateMachineLeafList& list = leafLists[k];
        uint32_t searchFrom = 0;
        for (uint32_t r = 0; r < treeOutput->m_LeafCapacity; ++r)
        {
            const BlendTreeLeaf& leaf = treeOutput->m_Leaves[r];
            // kBlendTreeNone ends the leaves when the tree produced fewer than the capacity.
            if (leaf.m_ClipID == kBlendTreeNone)
                break;
            if (list.m_LeafCount >= list.m_Capacity)
                break;
            // The slot is filled before the clip is looked up but counted only when the clip is
            // found; otherwise the next leaf reuses it.
            StateMachineLeaf& out = list.m_Leaves[list.m_LeafCount];
            out.m_Weight = leaf.m_Weight * leafWeight;
            // Two reversals cancel out: a reversed leaf in a state with negative speed plays
            // forward. Mirroring combines in the same way.
            out.m_Reverse = (leaf.m_Reverse != (state.m_Speed < 0.0f)) ? 1 : 0;
            out.m_Mirror = (state.m_Mirror != leaf.m_Mirror) ? 1 : 0;
            out.m_CycleOffset = leaf.m_CycleOffset + state.m_CycleOffset;
            // Leaves come in node order, so each one is searched after the previous match.
            while (searchFrom < leafInfo.m_Count && leafInfo.m_IDArray[searchFrom] != leaf.m_ClipID)
                ++searchFrom;
            if (searchFrom < leafInfo.m_Count)
            {
                // Moving past each match keeps repeated clips apart. With ids 7, 9, 7 and offset
                // 10, two leaves of clip 7 get the indices 10 and 12.
                out.m_ClipIndex = leafInfo.m_IndexOffset + searchFrom;
                ++searchFrom;
                ++list.m_LeafCount;
            }
        }

        // Each later motion set that has a tree takes its share from the earlier ones. With trees
        // of 2 s and 4 s and weights 1 and 0.25, the duration is 0.75 * 2 + 0.25 * 4 = 2.5 s.
        float timingWeight = StateMachineTimingWeight(input, k);
        for (uint32_t m = k + 1; m < sets; ++m)
            if (state.GetBlendTree(m) != nullptr)
                timingWeight *= 1.0f - StateMachineTimingWeight(input, m);
        duration += timingWeight * treeOutput->m_Duration;
    }
    return duration;
}

void EvaluateStateMachine(const StateMachineConstant& stateMachine, const ValueArrayConstant* valuesConstant,
                          StateMachineInput& input, StateMachineOutput& output, StateMachineMemory& memory,
                          StateMachineBlendTreeRecords& records, const BlendTreeClipLengths& clips)
{
    const uint32_t motionSetCount = output.m_MotionSetCount;
    output.m_BlendFactor = 0.0f;
    // Done before any return, so that a step without a current state or without a transition
    // leaves no leaves from an earlier step.
    for (uint32_t k = 0; k < motionSetCount; ++k)
    {
        if (output.m_CurrentLeaves != nullptr)
            output.m_CurrentLeaves[k].m_LeafCount = 0;
        if (output.m_NextLeaves != nullptr)
            output.m_NextLeaves[k].m_LeafCount = 0;
    }
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    const uint32_t autoWeightCount = memory.m_MotionSetCount;
    // Indices out of range (a damaged stored memory; reported when it was read) play state 0
    // without a transition.
    RepairStateMachineMemory(memory, stateMachine);
    const StateConstant* current = stateMachine.GetState(memory.m_CurrentStateIndex);
    if (stateMachine.m_StateConstantCount == 0 || current == nullptr)
    {
        for (uint32_t k = 0; autoWeights != nullptr && k < autoWeightCount; ++k)
            autoWeights[k] = 0.0f;
        return;
    }

    // A machine without an owning layer takes no jumps; its exit-time hand-overs use this record.
    animation::GotoStateRecord ownRecord;
    // A non-zero id keeps a flag left set in the memory from being read as a start time when the
    // current state is evaluated. The record lives for this call only, which is enough because a
    // transition taken below hands its start time over within the same step.
    ownRecord.m_StateID = 1;
    animation::GotoStateRecord& gotoInfo = input.m_GotoStateInfo != nullptr ? *input.m_GotoStateInfo : ownRecord;

    const float currentDuration = EvaluateStateOfMachine(*current, valuesConstant, input, memory, gotoInfo,
                                                         CurrentStateView(output), motionSetCount, records, true, clips);
    const float currentTime = output.m_CurrentNormalizedTime;
    const float previousTime = output.m_CurrentPreviousNormalizedTime;
    // Saved before a jump or a new transition changes the memory; it decides what may interrupt
    // and whether the new transition counts as an interruption.
    const bool wasInTransition = memory.m_InTransition;
    const TransitionConstant* active =
        wasInTransition ? GetTransitionConstant(stateMachine, current, memory.m_TransitionId) : nullptr;
    float overshoot = 0.0f;

    for (uint32_t k = 0; autoWeights != nullptr && k < autoWeightCount; ++k)
        autoWeights[k] = LeafCount(output.m_CurrentLeaves, k) != 0 && k < motionSetCount ? 1.0f : 0.0f;

    bool jumped = false;
    if (memory.m_ActiveGotoState && input.m_GotoStateInfo != nullptr)
    {
        // A hash that matches no state leaves the memory unchanged, and ordinary transitions can
        // still be tried below.
        const int32_t target = FindStateIndex(&stateMachine, gotoInfo.m_StateID);
        if (target >= 0)
        {
            // Accepts the request once; if the flag stayed set, the next step would start the jump
            // again.
            memory.m_ActiveGotoState = false;
            memory.m_InTransition = true;
            memory.m_NextStateIndex = static_cast<uint32_t>(target);
            memory.m_TransitionId = kGotoStateTransitionId;
            memory.m_TransitionDuration = GotoTransitionDuration(gotoInfo);
            memory.m_TransitionOffset = gotoInfo.m_NormalizedTime;
            // The blend may start part of the way through: a transition time of 0.5 begins half
            // blended.
            memory.m_TransitionTime = GotoTransitionTime(gotoInfo);
            memory.m_NextStatePreviousTime = GotoTransitionTime(gotoInfo) + gotoInfo.m_NormalizedTime;
            memory.m_InInterruptedTransition = wasInTransition;
            jumped = true;
        }
    }

    // While a jump is running no transition is tried, so only another jump can replace it.
    if (!jumped && memory.m_TransitionId != kGotoStateTransitionId)
    {
        const bool atomic = wasInTransition && active != nullptr && active->m_Atomic;
        const uint32_t id = memory.m_TransitionId;
        // Any-state transitions that may be tried: all of them, none during an atomic transition,
        // those before the running any-state transition while one runs.
        uint32_t anyLimit = stateMachine.m_AnyStateTransitionConstantCount;
        uint32_t stateLimit = current->m_TransitionConstantCount;
        // A running transition can be interrupted only by those ahead of it in priority. While the
        // state's transition 2 runs, all any-state transitions and the state's 0 and 1 may be
        // tried; while any-state transition 3 runs, only any-state 0 to 2. The strict limit also
        // keeps the running transition from restarting itself.
        if (wasInTransition)
        {
            if (atomic)
                anyLimit = stateLimit = 0;
            else if (id < kAnyStateTransitionIdBase)
            {
                if (stateLimit > id)
                    stateLimit = id;
            }
            else
            {
                if (anyLimit > id - kAnyStateTransitionIdBase)
                    anyLimit = id - kAnyStateTransitionIdBase;
                stateLimit = 0;
            }
        }

        const TransitionConstant* taken = nullptr;
        uint32_t takenId = 0;
        // Shared by both loops. They stop at the first transition taken, so the result still
        // belongs to that transition when its overshoot is read.
        TransitionConditionResult result;
        for (uint32_t t = 0; t < anyLimit && taken == nullptr; ++t)
        {
            const TransitionConstant* candidate = stateMachine.m_AnyStateTransitionConstantArray[t].Get();
            if (TryStateMachineTransition(candidate, valuesConstant, input, memory, previousTime, currentTime, result))
            {
                taken = candidate;
                takenId = kAnyStateTransitionIdBase + t;
            }
        }
        for (uint32_t t = 0; t < stateLimit && taken == nullptr; ++t)
        {
            const TransitionConstant* candidate = current->m_TransitionConstantArray[t].Get();
            if (TryStateMachineTransition(candidate, valuesConstant, input, memory, previousTime, currentTime, result))
            {
                taken = candidate;
                takenId = t;
            }
        }
        // The destination is checked before it is stored as the next state's index. If it is out
        // of range, nothing is taken in this step.
        if (taken != nullptr && taken->m_DestinationState < stateMachine.m_StateConstantCount)
        {
            memory.m_InTransition = true;
            memory.m_NextStateIndex = taken->m_DestinationState;
            memory.m_TransitionId = takenId;
            memory.m_TransitionDuration = taken->m_TransitionDuration;
            memory.m_TransitionOffset = taken->m_TransitionOffset;
            memory.m_TransitionTime = 0.0f;
            memory.m_InInterruptedTransition = wasInTransition;
            overshoot = result.m_ExitTimeOvershoot;
            // The next state starts at the transition's offset plus the overshoot, in seconds of
            // the source state.
            memory.m_ActiveGotoState = true;
            // Id 0 makes the evaluation of the next state, later in this call, read its start time
            // from the record.
            gotoInfo.m_StateID = 0;
            gotoInfo.m_NormalizedTime = memory.m_TransitionOffset;
            // The overshoot is a fraction of the source state and has to pass through seconds, as
            // the two durations may differ. For example, 0.05 of a 2 s source is 0.1 s, which is
            // 0.2 of a next state lasting 0.5 s.
            SetGotoDenormalizedTimeOffset(gotoInfo, overshoot * memory.m_CurrentStateDuration);
        }
    }

    // On this path the next state's times and foot IK flag are not written; its leaf lists are
    // empty and the blend factor is 0.
    if (!memory.m_InTransition)
        return;

    const float durationBase = currentDuration != 0.0f ? currentDuration : 1.0f;
    // The transition's duration is a fraction of the current state's duration. With a 2 s state, a
    // step of 0.1 s and a duration of 0.25, a step without overshoot adds 0.05 / 0.25 = 0.2. A
    // duration of 0 completes at once and avoids the division.
    const float increment = memory.m_TransitionDuration == 0.0f
                                ? 1.0f
                                : ((input.m_DeltaTime / durationBase) - overshoot) / memory.m_TransitionDuration;
    memory.m_TransitionTime += increment;
    // Only the output is clamped; the stored time may exceed 1, which the completion test below
    // accepts.
    output.m_BlendFactor = std::fmin(std::fmax(memory.m_TransitionTime, 0.0f), 1.0f);

    const StateConstant* next = stateMachine.GetState(memory.m_NextStateIndex);
    if (next != nullptr)
        EvaluateStateOfMachine(*next, valuesConstant, input, memory, gotoInfo, NextStateView(output), motionSetCount,
                               records, false, clips);

    // Only motion sets played by just one of the two states are faded: at blend factor 0.3 the
    // weight is 0.3 if only the next state plays and 0.7 if only the current one does. Where both
    // play, the weight stays 1.
    for (uint32_t k = 0; autoWeights != nullptr && k < autoWeightCount && k < motionSetCount; ++k)
    {
        const bool currentPlays = LeafCount(output.m_CurrentLeaves, k) != 0;
        const bool nextPlays = LeafCount(output.m_NextLeaves, k) != 0;
        if (!currentPlays && nextPlays)
            autoWeights[k] = output.m_BlendFactor;
        else if (currentPlays && !nextPlays)
            autoWeights[k] = 1.0f - output.m_BlendFactor;
    }

    // The outputs of this step still show the source as current and the destination as next, with
    // blend factor 1. Only the memory moves on, so the roles change in the next step.
    if (memory.m_TransitionTime >= 1.0f)
    {
        // Must come before m_TransitionId is reset. The id is resolved against the source state,
        // and a jump gives null and so clears no triggers.
        const TransitionConstant* finished = GetTransitionConstant(stateMachine, current, memory.m_TransitionId);
        if (finished != nullptr)
            ConsumeTransitionTriggers(*finished, valuesConstant, input.m_Values);
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        // Also lets ordinary transitions be tried again after a jump. 0 is a valid id as well, so
        // m_InTransition and not the id tells whether a transition is running.
        memory.m_TransitionId = 0;
        memory.m_TransitionDuration = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InInterruptedTransition = false;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        // Time and duration move along with the index, so the new current state continues where it
        // was as the next state.
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        output.m_BlendFactor = 1.0f;
    }
}
} // namespace tarvok
