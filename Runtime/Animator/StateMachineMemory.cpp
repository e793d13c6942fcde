/*
 * Makes and frees the memory and output records of a state machine, and brings stored indices back
 * within the machine's arrays. Creation and destruction are paired: a creator that fails halfway
 * hands its partly built record to the matching destroy function, so counts and pointers have to
 * agree at each point of failure. Repair works on a memory in place and returns bits for what it
 * changed. Validation wraps that repair, turning the bits into one error message that shows the
 * indices as they were before.
 */
#include "Runtime/Animator/StateMachineMemory.h"

#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Core/ErrorReporting.h"

namespace tarvok
{
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant* stateMachine, memory::Allocator& allocator)
{
    auto* memory = allocator.Construct<StateMachineMemory>(4);
    if (memory == nullptr)
        return nullptr;
    if (stateMachine == nullptr)
        return memory;
    memory->m_CurrentStateIndex = stateMachine->m_DefaultState;
    if (stateMachine->m_MotionSetCount != 0)
    {
        float* weights = allocator.ConstructArray<float>(stateMachine->m_MotionSetCount, 4);
        if (weights == nullptr)
        {
            DestroyStateMachineMemory(memory, allocator);
            return nullptr;
        }
        // The array and its count are set together, and only once the allocation has succeeded, so
        // the failure path above never leaves a count without an array behind it.
        memory->m_MotionSetAutoWeightArray = weights;
        memory->m_MotionSetCount = stateMachine->m_MotionSetCount;
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The array pointer is stored inside the record, so it has to be read before the record is
    // freed.
    allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

namespace
{
// These two values must stay equal to kAnyStateTransitionIdBase and kGotoStateTransitionId in
// StateMachineEvaluation.h, or repair would drop transitions the step considers valid.
constexpr uint32_t kMemoryAnyStateTransitionIdBase = 20000;
constexpr uint32_t kMemoryGotoStateTransitionId = 30000;

bool TransitionIdNamesATransition(const StateMachineConstant& stateMachine, const StateConstant* current,
                                  uint32_t transitionId)
{
    if (transitionId == kMemoryGotoStateTransitionId)
        return true;
    if (transitionId < kMemoryAnyStateTransitionIdBase)
        return current != nullptr && transitionId < current->m_TransitionConstantCount;
    // The test above has already returned for ids below 20000, so the subtraction cannot wrap.
    // With 4 any-state transitions, 20003 gives index 3 and passes, while 20004 gives 4 and fails.
    return transitionId < kMemoryGotoStateTransitionId &&
           transitionId - kMemoryAnyStateTransitionIdBase < stateMachine.m_AnyStateTransitionConstantCount;
}

// Leaves the current state, its times and m_ActiveGotoState untouched, so the current state simply
// plays on.
void DropTransition(StateMachineMemory& memory)
{
    memory.m_InTransition = false;
    memory.m_InInterruptedTransition = false;
    memory.m_TransitionId = 0;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionDuration = 0.0f;
    memory.m_TransitionOffset = 0.0f;
    memory.m_NextStateIndex = 0;
}
} // namespace

// At most one bit is set per call, because each repair also ends the transition that the later
// checks would examine. The current state comes first since the meaning of an id below 20000
// depends on it.
uint32_t RepairStateMachineMemory(StateMachineMemory& memory, const StateMachineConstant& stateMachine)
{
    const uint32_t stateCount = stateMachine.m_StateConstantCount;
    uint32_t repairs = 0;
    // A machine without states has no state 0 to fall back on, so its index is left alone and not
    // reported.
    if (memory.m_CurrentStateIndex >= stateCount && stateCount != 0)
    {
        memory.m_CurrentStateIndex = 0;
        memory.m_CurrentStatePreviousTime = 0.0f;
        if (memory.m_InTransition)
            DropTransition(memory);
        repairs |= kMemoryCurrentStateRepaired;
    }
    // Outside a transition the next index and the id are not checked and may hold leftover values.
    if (!memory.m_InTransition)
        return repairs;
    if (memory.m_NextStateIndex >= stateCount)
    {
        DropTransition(memory);
        return repairs | kMemoryNextStateRepaired;
    }
    // The current index is in range here: a machine with no states has already returned, as any
    // next index is at least 0.
    if (!TransitionIdNamesATransition(stateMachine, stateMachine.GetState(memory.m_CurrentStateIndex),
                                      memory.m_TransitionId))
    {
        DropTransition(memory);
        repairs |= kMemoryTransitionIdRepaired;
    }
    return repairs;
}

bool ValidateStateMachineMemory(StateMachineMemory& memory, const StateMachineConstant& stateMachine,
                                uint32_t machineIndex)
{
    // Copied first because the repair overwrites these fields and the message needs the values
    // that were stored.
    const uint32_t current = memory.m_CurrentStateIndex;
    const uint32_t next = memory.m_NextStateIndex;
    const uint32_t id = memory.m_TransitionId;
    const uint32_t repairs = RepairStateMachineMemory(memory, stateMachine);
    if (repairs == 0)
        return true;
    ORVEL_ERROR("Stored memory of state machine %u (%u states) names current state %u, next state %u and transition "
                "%u:%s%s%s.",
                machineIndex, stateMachine.m_StateConstantCount, current, next, id,
                (repairs & kMemoryCurrentStateRepaired) != 0 ? " the current state is no state, state 0 plays" : "",
                (repairs & kMemoryNextStateRepaired) != 0 ? " the transition leads to no state and is dropped" : "",
                (repairs & kMemoryTransitionIdRepaired) != 0 ? " the transition id names no transition and is dropped"
                                                             : "");
    return false;
}

namespace
{
// count lists, each with capacity leaves; false (with what was made still linked) on a failure.
bool MakeStateMachineLeafLists(StateMachineLeafList*& lists, uint32_t count, uint32_t capacity,
                               memory::Allocator& allocator)
{
    if (count == 0)
        return true;
    // Assigned through the reference before any leaves are made, so the caller's record already
    // owns the lists if a later allocation fails.
    lists = allocator.ConstructArray<StateMachineLeafList>(count, 4);
    if (lists == nullptr)
        return false;
    if (capacity == 0)
        return true;
    for (uint32_t i = 0; i < count; ++i)
    {
        lists[i].m_Leaves = allocator.ConstructArray<StateMachineLeaf>(capacity, 4);
        if (lists[i].m_Leaves == nullptr)
            return false;
        lists[i].m_Capacity = capacity;
    }
    return true;
}

void FreeStateMachineLeafLists(StateMachineLeafList* lists, uint32_t count, memory::Allocator& allocator)
{
    if (lists == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        allocator.Deallocate(lists[i].m_Leaves);
    allocator.Deallocate(lists);
}
} // namespace

StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant* stateMachine, uint32_t blendStateCount,
                                             memory::Allocator& allocator)
{
    auto* output = allocator.Construct<StateMachineOutput>(4);
    if (output == nullptr)
        return nullptr;
    const uint32_t motionSets = stateMachine != nullptr ? stateMachine->m_MotionSetCount : 0;
    // Set before the lists are made, because destruction walks this many lists; with 0 here, a
    // failure would leak the leaf arrays already made.
    output->m_MotionSetCount = motionSets;
    if (!MakeStateMachineLeafLists(output->m_CurrentLeaves, motionSets, blendStateCount, allocator) ||
        !MakeStateMachineLeafLists(output->m_NextLeaves, motionSets, blendStateCount, allocator))
    {
        DestroyStateMachineOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    FreeStateMachineLeafLists(output->m_NextLeaves, output->m_MotionSetCount, allocator);
    FreeStateMachineLeafLists(output->m_CurrentLeaves, output->m_MotionSetCount, allocator);
    allocator.Deallocate(output);
}
} // namespace tarvok
