#include "Runtime/Animator/StateMachineMemory.h"

#include "Runtime/Animator/StateMachineConstant.h"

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
        memory->m_MotionSetAutoWeightArray = weights;
        memory->m_MotionSetCount = stateMachine->m_MotionSetCount;
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    allocator.Deallocate(memory->m_MotionSetAutoWeightArray.Get());
    allocator.Deallocate(memory);
}

namespace
{
// count lists, each with capacity leaves; false (with what was made still linked) on a failure.
bool MakeStateMachineLeafLists(StateMachineLeafList*& lists, uint32_t count, uint32_t capacity,
                               memory::Allocator& allocator)
{
    if (count == 0)
        return true;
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
