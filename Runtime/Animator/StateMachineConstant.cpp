/*
 * Builds, frees, searches, evaluates and repairs the records of a state machine: a machine links
 * states and any-state transitions, a state links transitions and one blend tree per motion set,
 * and a transition links conditions. The creating functions store the pointers they are given
 * instead of copying the records, and the destroying functions walk down from the parent and free
 * them, so parent and children must come from the same allocator. Counts are kept in step with
 * their arrays, dropping to 0 when an array could not be made. ValidateStateMachineConstant
 * changes the records in place and is meant to come before evaluation, where a transition is taken
 * only through its conditions.
 */
#include "Runtime/Animator/StateMachineConstant.h"

#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace tarvok
{
namespace
{
// Copies the pointers, not the records, so the new array refers to the caller's own objects. Null
// stands both for an empty list and for a failed allocation; callers handle the two alike by
// setting their count to 0, and in the failed case the records stay with the caller.
template <class T>
OffsetPtr<T>* MakeStateMachineLinks(T* const* records, uint32_t count, memory::Allocator& allocator)
{
    if (records == nullptr || count == 0)
        return nullptr;
    OffsetPtr<T>* links = allocator.ConstructArray<OffsetPtr<T>>(count, 4);
    if (links != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
            links[i] = records[i];
    }
    return links;
}

// Frees the transitions as well as the array that links them, so a transition must not be linked
// from two places.
void DestroyTransitionLinks(OffsetPtr<TransitionConstant>* links, uint32_t count, memory::Allocator& allocator)
{
    if (links == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
        DestroyTransitionConstant(links[i].Get(), allocator);
    allocator.Deallocate(links);
}

// The parameter a condition tests, when it is among the values: its type code and where its value
// lies in the array of its kind.
const ValueConstant* FindConditionParameter(const ValueArrayConstant* valueConstant, uint32_t id)
{
    const int32_t index = FindValueIndex(valueConstant, id);
    return index < 0 ? nullptr : &valueConstant->m_ValueArray[static_cast<uint32_t>(index)];
}

// Triggers are stored among the booleans and read the same way; reading one does not reset it.
// False means the parameter is of another type or its index lies past the array, and value is then
// left alone.
bool ReadBoolParameter(const ValueConstant& parameter, const ValueArray* values, bool& value)
{
    if ((parameter.m_Type != kBoolType && parameter.m_Type != kTriggerType) || parameter.m_Index >= values->m_BoolCount)
        return false;
    value = values->m_BoolValues[parameter.m_Index];
    return true;
}

bool ReadIntParameter(const ValueConstant& parameter, const ValueArray* values, float& value)
{
    if (parameter.m_Type != kIntType || parameter.m_Index >= values->m_IntCount)
        return false;
    // Integers are compared as floats because thresholds are floats. Beyond 16777216 neighbouring
    // integers can fall together: 16777217 becomes 16777216.
    value = static_cast<float>(values->m_IntValues[parameter.m_Index]);
    return true;
}

// Accepts both floats and integers. A float whose index is out of range also reaches the integer
// reader, which refuses it by type.
bool ReadNumberParameter(const ValueConstant& parameter, const ValueArray* values, float& value)
{
    if (parameter.m_Type == kFloatType && parameter.m_Index < values->m_FloatCount)
    {
        value = values->m_FloatValues[parameter.m_Index];
        return true;
    }
    return ReadIntParameter(parameter, values, value);
}

} // namespace

// Goes through two steps: the motion set picks an entry of the index array, and that entry picks
// the tree. With indices {0, −1, 1}, motion set 2 plays tree 1 and motion set 1 plays nothing. The
// index array has no count of its own and is bounded by m_LeafInfoCount, so the two arrays must be
// equally long.
const BlendTreeConstant* StateConstant::GetBlendTree(uint32_t motionSet) const
{
    if (motionSet >= m_LeafInfoCount || m_BlendTreeConstantIndexArray.IsNull())
        return nullptr;
    const int32_t index = m_BlendTreeConstantIndexArray[motionSet];
    if (index < 0 || static_cast<uint32_t>(index) >= m_BlendTreeCount)
        return nullptr;
    return m_BlendTreeConstantArray[static_cast<uint32_t>(index)].Get();
}

// Gives the one count that is valid for both per-motion-set arrays: with 3 indices and 2 leaf
// infos the answer is 2, and the third index is out of reach.
uint32_t StateConstant::KeepSharedMotionSetCount(uint32_t indexCount, uint32_t leafInfoCount)
{
    if (indexCount == leafInfoCount)
        return indexCount;
    ORVEL_ERROR("State constant stores %u blend tree indices but %u leaf infos (one of each per motion set); only the "
                "first %u motion sets are kept.",
                indexCount, leafInfoCount, indexCount < leafInfoCount ? indexCount : leafInfoCount);
    return indexCount < leafInfoCount ? indexCount : leafInfoCount;
}

ConditionConstant* CreateConditionConstant(uint32_t mode, uint32_t eventID, float threshold, float exitTime,
                                           memory::Allocator& allocator)
{
    ConditionConstant* condition = allocator.Construct<ConditionConstant>(4);
    if (condition != nullptr)
    {
        condition->m_ConditionMode = mode;
        condition->m_EventID = eventID;
        condition->m_EventThreshold = threshold;
        condition->m_ExitTime = exitTime;
    }
    return condition;
}

void DestroyConditionConstant(ConditionConstant* condition, memory::Allocator& allocator)
{
    allocator.Deallocate(condition);
}

// The new transition takes over the conditions, which DestroyTransitionConstant later frees. If
// the transition itself cannot be allocated, they stay with the caller.
TransitionConstant* CreateTransitionConstant(ConditionConstant* const* conditions, uint32_t conditionCount,
                                             uint32_t destination, uint32_t id, memory::Allocator& allocator)
{
    TransitionConstant* transition = allocator.Construct<TransitionConstant>(4);
    if (transition == nullptr)
        return nullptr;
    transition->m_ConditionConstantArray = MakeStateMachineLinks(conditions, conditionCount, allocator);
    // Without the array the count must be 0, as readers index it by the count alone. Such a
    // transition is never taken, because TransitionConditionsHold refuses an empty list.
    transition->m_ConditionConstantCount = transition->m_ConditionConstantArray.IsNull() ? 0 : conditionCount;
    transition->m_DestinationState = destination;
    transition->m_ID = id;
    return transition;
}

void DestroyTransitionConstant(TransitionConstant* transition, memory::Allocator& allocator)
{
    if (transition == nullptr)
        return;
    // The conditions and their links go first, since they can be reached only through the
    // transition.
    if (OffsetPtr<ConditionConstant>* links = transition->m_ConditionConstantArray.Get())
    {
        for (uint32_t i = 0; i < transition->m_ConditionConstantCount; ++i)
            DestroyConditionConstant(links[i].Get(), allocator);
        allocator.Deallocate(links);
    }
    allocator.Deallocate(transition);
}

// The transitions and blend trees pass to the state through the two setters, each of which leaves
// its part empty if its arrays cannot be allocated. A state that is returned can therefore lack
// them, while null means that not even the state was made.
StateConstant* CreateStateConstant(TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   bool ikOnFeet, bool mirror, float cycleOffset, BlendTreeConstant* const* blendTrees,
                                   uint32_t motionSetCount, uint32_t nameID, uint32_t pathID, uint32_t tagID, bool loop,
                                   memory::Allocator& allocator)
{
    StateConstant* state = allocator.Construct<StateConstant>(4);
    if (state == nullptr)
        return nullptr;
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_TagID = tagID;
    state->m_Speed = speed;
    state->m_CycleOffset = cycleOffset;
    state->m_IKOnFeet = ikOnFeet;
    state->m_Loop = loop;
    state->m_Mirror = mirror;
    SetStateTransitions(*state, transitions, transitionCount, allocator);
    SetStateBlendTrees(*state, blendTrees, motionSetCount, allocator);
    return state;
}

StateConstant* CreateStateConstant(uint32_t nameID, BlendTreeConstant* blendTree, memory::Allocator& allocator)
{
    // The address of the parameter serves as an array of one tree. That is enough because the
    // pointer is copied into the state's own links before this call returns.
    return CreateStateConstant(nullptr, 0, 1.0f, true, false, 0.0f, blendTree != nullptr ? &blendTree : nullptr,
                               blendTree != nullptr ? 1 : 0, nameID, 0, 0, false, allocator);
}

// Replaces the link to the transitions without freeing what was there, so it is meant for a state
// that holds none yet.
void SetStateTransitions(StateConstant& state, TransitionConstant* const* transitions, uint32_t count,
                         memory::Allocator& allocator)
{
    state.m_TransitionConstantArray = MakeStateMachineLinks(transitions, count, allocator);
    state.m_TransitionConstantCount = state.m_TransitionConstantArray.IsNull() ? 0 : count;
}

// Stores the trees compactly, with an index per motion set. For {A, null, B} the links are {A, B},
// the indices {0, −1, 1} and m_LeafInfoCount is 3. Each motion set also gets the clip IDs of its
// tree's leaves, in node order.
void SetStateBlendTrees(StateConstant& state, BlendTreeConstant* const* trees, uint32_t count,
                        memory::Allocator& allocator)
{
    // Everything is cleared first, so an early return leaves a consistent state with no motion
    // sets.
    state.m_BlendTreeConstantArray.Reset();
    state.m_BlendTreeCount = 0;
    state.m_LeafInfoCount = 0;
    state.m_BlendTreeConstantIndexArray.Reset();
    state.m_LeafInfoArray.Reset();
    if (trees == nullptr || count == 0)
        return;
    // Null trees get no link, so the links are counted apart from the motion sets. When every tree
    // is null there are no links at all, which the check below must not mistake for a failed
    // allocation.
    uint32_t treeCount = 0;
    for (uint32_t m = 0; m < count; ++m)
        treeCount += trees[m] != nullptr ? 1 : 0;
    int32_t* indices = allocator.ConstructArray<int32_t>(count, 4);
    LeafInfoConstant* leafInfos = allocator.ConstructArray<LeafInfoConstant>(count, 4);
    OffsetPtr<BlendTreeConstant>* links =
        treeCount != 0 ? allocator.ConstructArray<OffsetPtr<BlendTreeConstant>>(treeCount, 4) : nullptr;
    // The three arrays are needed together. If one is missing, those obtained are given back and
    // the trees stay with the caller.
    if (indices == nullptr || leafInfos == nullptr || (treeCount != 0 && links == nullptr))
    {
        allocator.Deallocate(indices);
        allocator.Deallocate(leafInfos);
        allocator.Deallocate(links);
        return;
    }
    // The trees are numbered in motion-set order, skipping the motion sets that play nothing.
    uint32_t next = 0;
    for (uint32_t m = 0; m < count; ++m)
    {
        const BlendTreeConstant* tree = trees[m];
        if (tree == nullptr)
        {
            indices[m] = -1;
            continue;
        }
        indices[m] = static_cast<int32_t>(next);
        links[next++] = trees[m];
        // A first pass over the nodes counts the leaves so that the ID array has exactly the right
        // size; the second pass applies the same test and therefore cannot write past it.
        uint32_t leaves = 0;
        for (uint32_t n = 0; n < tree->m_NodeCount; ++n)
            leaves += tree->GetNode(n) != nullptr && tree->GetNode(n)->IsLeaf() ? 1 : 0;
        uint32_t* ids = leaves != 0 ? allocator.ConstructArray<uint32_t>(leaves, 4) : nullptr;
        uint32_t written = 0;
        for (uint32_t n = 0; ids != nullptr && n < tree->m_NodeCount; ++n)
        {
            const BlendTreeNodeConstant* node = tree->GetNode(n);
            if (node != nullptr && node->IsLeaf())
                ids[written++] = node->m_ClipID;
        }
        leafInfos[m].m_IDArray = ids;
        // If the ID array could not be allocated, the motion set keeps its tree but lists no IDs,
        // and the count of 0 keeps readers off the null array.
        leafInfos[m].m_Count = ids != nullptr ? written : 0;
    }
    // The state is pointed at the arrays only once they are complete.
    state.m_BlendTreeConstantArray = links;
    state.m_BlendTreeCount = treeCount;
    state.m_BlendTreeConstantIndexArray = indices;
    state.m_LeafInfoArray = leafInfos;
    state.m_LeafInfoCount = count;
}

// Frees each part before the record that leads to it. The trees are freed by their links rather
// than by motion set, so a tree handed to SetStateBlendTrees twice, or to two states, would be
// freed twice: each motion set needs a tree of its own.
void DestroyStateConstant(StateConstant* state, memory::Allocator& allocator)
{
    if (state == nullptr)
        return;
    DestroyTransitionLinks(state->m_TransitionConstantArray.Get(), state->m_TransitionConstantCount, allocator);
    if (LeafInfoConstant* leafInfos = state->m_LeafInfoArray.Get())
    {
        for (uint32_t m = 0; m < state->m_LeafInfoCount; ++m)
            allocator.Deallocate(leafInfos[m].m_IDArray.Get());
        allocator.Deallocate(leafInfos);
    }
    allocator.Deallocate(state->m_BlendTreeConstantIndexArray.Get());
    if (OffsetPtr<BlendTreeConstant>* trees = state->m_BlendTreeConstantArray.Get())
    {
        for (uint32_t t = 0; t < state->m_BlendTreeCount; ++t)
            DestroyBlendTreeConstant(trees[t].Get(), allocator);
        allocator.Deallocate(trees);
    }
    allocator.Deallocate(state);
}

// Takes over the states and any-state transitions. Neither the default state nor the transitions'
// destinations are checked here; ValidateStateMachineConstant does that.
StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 uint32_t defaultState, TransitionConstant* const* anyStateTransitions,
                                                 uint32_t anyStateTransitionCount, uint32_t motionSetCount,
                                                 memory::Allocator& allocator)
{
    StateMachineConstant* stateMachine = allocator.Construct<StateMachineConstant>(4);
    if (stateMachine == nullptr)
        return nullptr;
    stateMachine->m_StateConstantArray = MakeStateMachineLinks(states, stateCount, allocator);
    stateMachine->m_StateConstantCount = stateMachine->m_StateConstantArray.IsNull() ? 0 : stateCount;
    SetAnyStateTransitions(*stateMachine, anyStateTransitions, anyStateTransitionCount, allocator);
    stateMachine->m_DefaultState = defaultState;
    stateMachine->m_MotionSetCount = motionSetCount;
    return stateMachine;
}

StateMachineConstant* CreateStateMachineConstant(StateConstant* const* states, uint32_t stateCount,
                                                 memory::Allocator& allocator)
{
    // The first state stands for all of them, so the states should agree on their number of motion
    // sets. It is 0 when there are no states or the first is null.
    const uint32_t motionSets = stateCount != 0 && states != nullptr && states[0] != nullptr ? states[0]->m_LeafInfoCount : 0;
    return CreateStateMachineConstant(states, stateCount, 0, nullptr, 0, motionSets, allocator);
}

void SetAnyStateTransitions(StateMachineConstant& stateMachine, TransitionConstant* const* transitions,
                            uint32_t count, memory::Allocator& allocator)
{
    // As with a state's transitions, an earlier array is not freed here, and the count follows
    // whether the new one exists.
    stateMachine.m_AnyStateTransitionConstantArray = MakeStateMachineLinks(transitions, count, allocator);
    stateMachine.m_AnyStateTransitionConstantCount = stateMachine.m_AnyStateTransitionConstantArray.IsNull() ? 0 : count;
}

void DestroyStateMachineConstant(StateMachineConstant* stateMachine, memory::Allocator& allocator)
{
    if (stateMachine == nullptr)
        return;
    // The any-state transitions belong to the machine itself, while the other transitions are
    // freed along with their states.
    DestroyTransitionLinks(stateMachine->m_AnyStateTransitionConstantArray.Get(),
                           stateMachine->m_AnyStateTransitionConstantCount, allocator);
    if (OffsetPtr<StateConstant>* states = stateMachine->m_StateConstantArray.Get())
    {
        for (uint32_t s = 0; s < stateMachine->m_StateConstantCount; ++s)
            DestroyStateConstant(states[s].Get(), allocator);
        allocator.Deallocate(states);
    }
    allocator.Deallocate(stateMachine);
}

// The hash may be that of the name or the path. The lowest index wins, so when several states
// share a name the path is needed to reach the later ones.
int32_t FindStateIndex(const StateMachineConstant* stateMachine, uint32_t hash)
{
    if (stateMachine == nullptr)
        return -1;
    for (uint32_t s = 0; s < stateMachine->m_StateConstantCount; ++s)
    {
        const StateConstant* state = stateMachine->GetState(s);
        if (state != nullptr && (state->m_NameID == hash || state->m_PathID == hash))
            return static_cast<int32_t>(s);
    }
    return -1;
}

// The current state's transitions are searched first, so one of them wins over an any-state
// transition with the same ID. When currentState yields no state, the any-state transitions are
// still searched.
const TransitionConstant* FindTransitionByID(const StateMachineConstant* stateMachine, uint32_t currentState,
                                             uint32_t id)
{
    if (stateMachine == nullptr)
        return nullptr;
    if (const StateConstant* state = stateMachine->GetState(currentState))
    {
        for (uint32_t t = 0; t < state->m_TransitionConstantCount; ++t)
        {
            const TransitionConstant* transition = state->m_TransitionConstantArray[t].Get();
            if (transition != nullptr && transition->m_ID == id)
                return transition;
        }
    }
    for (uint32_t t = 0; t < stateMachine->m_AnyStateTransitionConstantCount; ++t)
    {
        const TransitionConstant* transition = stateMachine->m_AnyStateTransitionConstantArray[t].Get();
        if (transition != nullptr && transition->m_ID == id)
            return transition;
    }
    return nullptr;
}

// Reports whether the step from previousTime to currentTime crossed the exit time, and by how
// much. The previous end is excluded and the current end included, so landing exactly on the exit
// time counts in that step and not again in the next. On false, overshoot is left alone.
bool ExitTimeReached(float exitTime, float previousTime, float currentTime, float& overshoot)
{
    const float e = exitTime;
    // Above 1 the exit time is a point on the whole timeline and is crossed once: 2.5 is met in
    // the third cycle. Up to and including 1 it is a point within the cycle and can be met in
    // every cycle.
    if (e > 1.0f)
    {
        if (previousTime < e && currentTime >= e)
        {
            overshoot = currentTime - e;
            return true;
        }
        return false;
    }
    // Only the fractions are compared from here on, which supposes that time moves forward by less
    // than one cycle per step.
    const float a = std::fmod(previousTime, 1.0f);
    const float b = std::fmod(currentTime, 1.0f);
    // A step that wrapped past the end of a cycle: compare the exit time with both ends shifted by
    // one cycle.
    const bool wrapped = a > b;
    // Stepping from 0.8 to 1.1 gives a = 0.8 and b = 0.1, which becomes −0.2 to 0.1 seen from the
    // new cycle and 0.8 to 1.1 seen from the old one. An exit time of 0.05 is found in the first
    // view with an overshoot of 0.05, and 0.9 in the second with an overshoot of 0.2. An exit time
    // of exactly 1 can be met only in the second, since b stays below 1.
    const float aShifted = wrapped ? a - 1.0f : a;
    const float bShifted = wrapped ? b + 1.0f : b;
    if (aShifted < e && b >= e)
    {
        overshoot = b - e;
        return true;
    }
    if (a < e && bShifted >= e)
    {
        overshoot = bShifted - e;
        return true;
    }
    return false;
}

bool ConditionHolds(const ConditionConstant& condition, const ValueArrayConstant* valueConstant,
                    const ValueArray* values, float previousTime, float currentTime)
{
    // Exit time is settled first, as it needs no parameters and must work when values is null.
    if (condition.m_ConditionMode == kConditionModeExitTime)
    {
        float overshoot = 0.0f;
        return ExitTimeReached(condition.m_ExitTime, previousTime, currentTime, overshoot);
    }
    if (condition.m_ConditionMode < kConditionModeIf || condition.m_ConditionMode > kConditionModeNotEqual)
        return false;
    if (values == nullptr)
        return false;
    const ValueConstant* parameter = FindConditionParameter(valueConstant, condition.m_EventID);
    // A condition on a missing parameter fails whatever its mode, the negative ones included: "if
    // not" on an unknown parameter is false, not true.
    if (parameter == nullptr)
        return false;
    bool flag = false;
    float number = 0.0f;
    switch (condition.m_ConditionMode)
    {
    // Each case needs a successful read as well as the comparison, so a parameter of the wrong
    // type fails the condition instead of being judged by the initial false or 0.
    case kConditionModeIf: return ReadBoolParameter(*parameter, values, flag) && flag;
    case kConditionModeIfNot: return ReadBoolParameter(*parameter, values, flag) && !flag;
    case kConditionModeGreater: return ReadNumberParameter(*parameter, values, number) && number > condition.m_EventThreshold;
    case kConditionModeLess: return ReadNumberParameter(*parameter, values, number) && number < condition.m_EventThreshold;
    // Equality is offered for integers alone; a float parameter fails both this mode and the next.
    // A threshold such as 2.5 equals no integer.
    case kConditionModeEquals: return ReadIntParameter(*parameter, values, number) && number == condition.m_EventThreshold;
    case kConditionModeNotEqual: return ReadIntParameter(*parameter, values, number) && number != condition.m_EventThreshold;
    default: return false;
    }
}

bool TransitionConditionsHold(const TransitionConstant& transition, const ValueArrayConstant* valueConstant,
                              const ValueArray* values, float previousTime, float currentTime)
{
    // An empty list counts as not holding, contrary to the usual reading of "all of none".
    // Creation and validation rely on this to switch a transition off by setting its count to 0.
    if (transition.m_ConditionConstantCount == 0)
        return false;
    // All conditions must hold, and the first that fails ends the test. A null link counts as a
    // failure.
    for (uint32_t c = 0; c < transition.m_ConditionConstantCount; ++c)
    {
        const ConditionConstant* condition = transition.m_ConditionConstantArray[c].Get();
        if (condition == nullptr || !ConditionHolds(*condition, valueConstant, values, previousTime, currentTime))
            return false;
    }
    return true;
}

namespace
{
// True means nothing had to be changed. ownerIndex is the state's index for a state's transition,
// but the transition's own position for an any-state one, which is why that caller words its owner
// differently.
bool RepairTransitionDestination(TransitionConstant* transition, uint32_t stateCount, const char* owner, uint32_t ownerIndex)
{
    // A transition without conditions is never taken, so where it would lead does not matter.
    if (transition == nullptr || transition->m_DestinationState < stateCount || transition->m_ConditionConstantCount == 0)
        return true;
    ORVEL_ERROR("State machine transition %u of %s %u leads to state %u of %u; the transition is never taken.",
                transition->m_ID, owner, ownerIndex, transition->m_DestinationState, stateCount);
    // Setting the count to 0 is what disables the transition. The destination keeps its bad
    // number, so it must not be followed without testing the conditions first, and a second
    // validation lets the transition pass.
    transition->m_ConditionConstantCount = 0;
    transition->m_ConditionConstantArray.Reset();
    return false;
}
} // namespace

// Repairs what it finds and carries on, so one call reports every problem. False means something
// was changed, not that the machine is unusable.
bool ValidateStateMachineConstant(StateMachineConstant& stateMachine)
{
    bool valid = true;
    const uint32_t stateCount = stateMachine.m_StateConstantCount;
    // A machine without states has no valid default to fall back on, so its default is left as it
    // is.
    if (stateCount != 0 && stateMachine.m_DefaultState >= stateCount)
    {
        ORVEL_ERROR("State machine default state %u is not one of its %u states; state 0 is entered first.",
                    stateMachine.m_DefaultState, stateCount);
        stateMachine.m_DefaultState = 0;
        valid = false;
    }
    // The result is gathered with &= rather than &&, which would skip the remaining repairs after
    // the first failure.
    for (uint32_t t = 0; t < stateMachine.m_AnyStateTransitionConstantCount; ++t)
        valid &= RepairTransitionDestination(stateMachine.m_AnyStateTransitionConstantArray[t].Get(), stateCount,
                                             "any state, transition", t);
    for (uint32_t s = 0; s < stateCount; ++s)
    {
        StateConstant* state = stateMachine.m_StateConstantArray[s].Get();
        if (state == nullptr)
            continue;
        for (uint32_t t = 0; t < state->m_TransitionConstantCount; ++t)
            valid &= RepairTransitionDestination(state->m_TransitionConstantArray[t].Get(), stateCount, "state", s);
        for (uint32_t m = 0; m < state->m_LeafInfoCount; ++m)
        {
            // Taken by reference so that the repair lands in the array. With 2 blend trees the
            // accepted values are −1, 0 and 1, where −1 is the normal mark for a motion set that
            // plays nothing.
            int32_t& index = state->m_BlendTreeConstantIndexArray[m];
            if (index >= -1 && index < static_cast<int32_t>(state->m_BlendTreeCount))
                continue;
            ORVEL_ERROR("State %u plays blend tree %d in motion set %u but has %u blend trees; the motion set plays "
                        "nothing.",
                        s, index, m, state->m_BlendTreeCount);
            index = -1;
            valid = false;
        }
    }
    return valid;
}

// Lets state data stored with the field name m_ID be read into m_PathID. It has to be called
// before such data is loaded.
void RegisterStateConstantRenames()
{
    RegisterFieldNameConversion("StateConstant", "m_ID", "m_PathID");
}
} // namespace tarvok
