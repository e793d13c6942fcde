// State-machine records: defaults of records read from missing links, the shared motion-set count
// of a state when the stored counts differ, damaged indices in written machines, the condition
// modes, the look-ups by hash and by transition id, creation and destruction, and the renamed
// field of older files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/StateMachineConstant.h"
#include "Runtime/Animator/Tests/ConstantRecordTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"

namespace state_machine_record_tests
{
using namespace tarvok;
using namespace constant_test;
using namespace tarvok::builder;

namespace
{
// The two transition ids are unusual words on purpose: several tests search the written bytes for
// them and reckon the offsets of nearby fields from there. Adding a field or a condition, or
// changing their order, moves those offsets.
StateMachineDesc TwoStateMachineDesc()
{
    StateMachineDesc desc;
    desc.name = "Base";
    desc.motionSetCount = 2;
    StateDesc idle;
    idle.name = "Idle";
    // One motion for each motion set. Run's first set is a blend of two clips, so the sets of one
    // state can differ in their number of leaves.
    idle.motions = {MotionDesc::Clip(11), MotionDesc::Clip(12)};
    TransitionDesc toRun;
    // The destination is an index into `desc.states`, which is filled below in the order Idle,
    // Run.
    toRun.destination = 1;
    toRun.id = 0x7A7A0001u;
    toRun.conditions = {{kConditionModeGreater, "Speed", 0.5f, 0.0f}};
    idle.transitions = {toRun};
    StateDesc run;
    run.name = "Run";
    run.motions = {MotionDesc::Blend1D("Speed", {{21, 0.0f}, {22, 1.0f}}), MotionDesc::Clip(23)};
    TransitionDesc anyToIdle;
    anyToIdle.destination = 0;
    anyToIdle.id = 0x7A7A0002u;
    anyToIdle.conditions = {{kConditionModeIf, "Stop", 0.0f, 0.0f}};
    desc.states = {idle, run};
    desc.anyStateTransitions = {anyToIdle};
    // Not 0, so a default state that was lost on the way would be noticed.
    desc.defaultState = 1;
    return desc;
}

// A machine whose state links and transition links are all missing.
StateMachineConstant MachineOfMissingLinks(memory::Allocator& allocator)
{
    StateMachineConstant machine;
    // The array has one link that is never set, and the count of 1 makes the writer go through it.
    // A count of 0 would leave no record to be given defaults.
    machine.m_StateConstantArray = allocator.ConstructArray<OffsetPtr<StateConstant>>(1, 4);
    machine.m_StateConstantCount = 1;
    machine.m_AnyStateTransitionConstantArray = allocator.ConstructArray<OffsetPtr<TransitionConstant>>(1, 4);
    machine.m_AnyStateTransitionConstantCount = 1;
    return machine;
}
} // namespace

TEST(StateMachineRecords, RecordsWrittenFromMissingLinksReadBackWithTheirDefaults)
{
    TrackingAllocator allocator;
    StateMachineConstant machine = MachineOfMissingLinks(allocator);
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(machine);

    StateMachineConstant read;
    CapturedReports reports;
    // The reader returns the number of bytes it used. Equality with the size shows that writer and
    // reader agree on the layout of a missing record, and the empty report list shows that such a
    // link is not treated as damage.
    EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    const StateConstant* state = read.GetState(0);
    ASSERT_NE(state, nullptr);
    // Speed 1 and foot IK on are the defaults that differ from zero. A record that was merely
    // cleared would fail here, and a state with speed 0 would stand still.
    EXPECT_EQ(state->m_Speed, 1.0f);
    EXPECT_TRUE(state->m_IKOnFeet);
    EXPECT_FALSE(state->m_Loop);
    EXPECT_FALSE(state->m_Mirror);
    EXPECT_EQ(state->m_CycleOffset, 0.0f);
    // One sum stands for four checks: none of the unsigned fields is expected to hold anything.
    EXPECT_EQ(state->m_NameID + state->m_PathID + state->m_TagID + state->m_LeafInfoCount, 0u);
    ASSERT_EQ(read.m_AnyStateTransitionConstantCount, 1u);
    const TransitionConstant* transition = read.m_AnyStateTransitionConstantArray[0].Get();
    ASSERT_NE(transition, nullptr);
    EXPECT_TRUE(transition->m_Atomic);
    EXPECT_FALSE(transition->m_CanTransitionToSelf);
    EXPECT_EQ(transition->m_ConditionConstantCount, 0u);

    // A missing condition link gives mode 1 (a boolean that must be true).
    TransitionConstant withMissingCondition;
    // The same arrangement one level lower: a condition array with one link that stays unset.
    withMissingCondition.m_ConditionConstantArray = allocator.ConstructArray<OffsetPtr<ConditionConstant>>(1, 4);
    withMissingCondition.m_ConditionConstantCount = 1;
    TransitionConstant readTransition;
    ReadConstantBytes(readTransition, WriteConstantBytes(withMissingCondition), &allocator);
    ASSERT_EQ(readTransition.m_ConditionConstantCount, 1u);
    EXPECT_EQ(readTransition.m_ConditionConstantArray[0]->m_ConditionMode, 1u);
}

TEST(StateMachineRecords, AWrittenMachineComesBackAsWrittenAndAlignsEachRecord)
{
    TrackingAllocator allocator;
    StateMachineConstant* machine = BuildStateMachine(TwoStateMachineDesc(), allocator);
    const dynamic_array<uint8_t> bytes = WriteConstantBytes(*machine);
    // The bool flags take single bytes, so the writer must pad after them; without that the words
    // that follow would not start at multiples of 4.
    EXPECT_EQ(bytes.size() % 4, 0u);
    StateMachineConstant read;
    ReadConstantBytes(read, bytes, &allocator);
    // Writing the read machine again compares every stored field at once. A field that the
    // transfer skipped in both directions would still go unnoticed, so some values are also
    // checked one by one below.
    const dynamic_array<uint8_t> again = WriteConstantBytes(read);
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(read.m_DefaultState, 1u);
    EXPECT_EQ(read.m_MotionSetCount, 2u);
    const StateConstant* run = read.GetState(1);
    ASSERT_EQ(run->m_LeafInfoCount, 2u);
    // Run's first motion set has the leaves 21 and 22, and its second the single clip 23, which is
    // node 0 of its own tree.
    EXPECT_EQ(run->m_LeafInfoArray[0].m_Count, 2u);
    EXPECT_EQ(run->m_LeafInfoArray[0].m_IDArray[1], 22u);
    EXPECT_EQ(run->GetBlendTree(1)->GetNode(0)->m_ClipID, 23u);

    TypeTree tree;
    BuildRecordTypeTree(read, "data", tree);
    // The second `data` steps through the link to the record it points to. Leaf infos are stored
    // by value, so their path below has only one.
    const TypeTree* state = FindTypeTreeByPath(tree, "m_StateConstantArray.Array.data.data");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->m_TypeName, "StateConstant");
    // The align flag sits on the last of a run of bools, so that the padding comes once after the
    // run and not after each bool.
    EXPECT_NE(FindTypeTreeByPath(*state, "m_Mirror")->m_MetaFlags & kMetaAlignAfter, 0u);
    EXPECT_NE(FindTypeTreeByPath(*state, "m_TransitionConstantArray.Array.data.data.m_CanTransitionToSelf")->m_MetaFlags &
                  kMetaAlignAfter,
              0u);
    EXPECT_EQ(FindTypeTreeByPath(*state, "m_LeafInfoArray.Array.data")->m_TypeName, "LeafInfoConstant");
    DestroyStateMachineConstant(machine, allocator);
}

TEST(StateMachineRecords, DifferingStoredMotionSetCountsKeepTheSmallerOne)
{
    // A state of two motion sets stores two blend-tree indices (from offset 4, after its empty
    // transition array); one index more or one fewer makes the stored counts differ.
    TrackingAllocator allocator;
    StateDesc desc;
    desc.name = "Walk";
    desc.motions = {MotionDesc::Clip(31), MotionDesc::Clip(32)};
    StateMachineDesc machineDesc;
    machineDesc.states = {desc};
    StateMachineConstant* machine = BuildStateMachine(machineDesc, allocator);
    // Only the state is written, so offsets count from its own start: transition count at 0, index
    // count at 4, the two indices at 8 and 12.
    dynamic_array<uint8_t> bytes = WriteConstantBytes(*machine->m_StateConstantArray[0]);
    // Checks the assumed layout before anything is cut or inserted, so a changed field order fails
    // here and not with a puzzling report later.
    ASSERT_EQ(ConstantWord(bytes, 4), 2);

    struct Case
    {
        int32_t indexCount;
        uint32_t kept;
    };
    for (const Case c : {Case{1, 1u}, Case{3, 2u}})
    {
        // One index fewer removes the word at 12; one more puts a 0 in at 16, behind the second
        // index. Both places lie after the count at 4, so the count can be set afterwards at its
        // old offset.
        SCOPED_TRACE(c.indexCount);
        dynamic_array<uint8_t> damaged = c.indexCount < 2 ? SpliceConstantWords(bytes, 12, -1, 0)
                                                          : SpliceConstantWords(bytes, 16, 1, 0);
        SetConstantWord(damaged, 4, c.indexCount);
        StateConstant read;
        CapturedReports reports;
        // The surplus index or leaf info is still read to its end before it is dropped; otherwise
        // the reader would lose its place for all that follows.
        EXPECT_EQ(ReadConstantBytes(read, damaged, &allocator), damaged.size());
        EXPECT_TRUE(reports.Contains("only the first " + std::to_string(c.kept) + " motion sets are kept"))
            << reports.Text();
        ASSERT_EQ(read.m_LeafInfoCount, c.kept);
        // The clips are 31 and 32, so the last set kept has clip 30 + kept: 31 when one set is
        // left, 32 when both are.
        EXPECT_EQ(read.m_LeafInfoArray[c.kept - 1].m_IDArray[0], 30u + c.kept);
        EXPECT_EQ(read.GetBlendTree(c.kept - 1)->GetNode(0)->m_ClipID, 30u + c.kept);
        // Asking for a motion set past the last one gives null, so callers can use the index
        // without checking it first.
        EXPECT_EQ(read.GetBlendTree(c.kept), nullptr);
    }
    DestroyStateMachineConstant(machine, allocator);
}

TEST(StateMachineRecords, DamagedIndicesOfAWrittenMachineAreRepairedWithAnError)
{
    struct Case
    {
        const char* name;
        int32_t (*locate)(const dynamic_array<uint8_t>&, size_t&); // the offset and the word it held
        int32_t value;
        const char* report;
    };
    // Each `locate` gives the offset of one index and the word expected there. The value put in
    // its place is at or past the count of two states, and 2 itself is the first one out of range.
    const Case cases[] = {
        {"default state past the states",
         [](const dynamic_array<uint8_t>& b, size_t& at) {
             // The default state is the last word but one of a written machine, so a field added
             // at the end would move it.
             at = b.size() - 8;
             return 1;
         },
         5, "default state 5 is not one of its 2 states"},
        {"transition to a missing state",
         [](const dynamic_array<uint8_t>& b, size_t& at) {
             // A transition stores its destination in the word just before its id.
             at = FindConstantWord(b, 0x7A7A0001u) - 4;
             return 1;
         },
         7, "leads to state 7 of 2"},
        {"any-state transition to a missing state",
         [](const dynamic_array<uint8_t>& b, size_t& at) {
             at = FindConstantWord(b, 0x7A7A0002u) - 4;
             return 0;
         },
         2, "leads to state 2 of 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TrackingAllocator allocator;
        StateMachineConstant* machine = BuildStateMachine(TwoStateMachineDesc(), allocator);
        dynamic_array<uint8_t> bytes = WriteConstantBytes(*machine);
        size_t at = 0;
        const int32_t held = c.locate(bytes, at);
        // Compares with the word the layout promises before overwriting it, so a wrong offset is
        // not mistaken for a failed repair.
        ASSERT_EQ(ConstantWord(bytes, at), held);
        SetConstantWord(bytes, at, c.value);

        StateMachineConstant read;
        CapturedReports reports;
        // An index with a wrong value does not change any length, so the reader must still come
        // out exactly at the end.
        EXPECT_EQ(ReadConstantBytes(read, bytes, &allocator), bytes.size());
        EXPECT_TRUE(reports.Contains(c.report)) << reports.Text();
        EXPECT_LT(read.m_DefaultState, read.m_StateConstantCount);
        for (uint32_t s = 0; s < read.m_StateConstantCount; ++s)
        {
            const StateConstant* state = read.GetState(s);
            for (uint32_t t = 0; t < state->m_TransitionConstantCount; ++t)
            {
                const TransitionConstant* transition = state->m_TransitionConstantArray[t].Get();
                // A transition to a missing state may keep its bad destination if it has lost its
                // conditions, because a transition without conditions never holds and so the
                // destination is never used.
                EXPECT_TRUE(transition->m_DestinationState < 2 || transition->m_ConditionConstantCount == 0);
            }
        }
        EXPECT_TRUE(ValidateStateMachineConstant(read));
        DestroyStateMachineConstant(machine, allocator);
    }
}

TEST(StateMachineRecords, ABlendTreeIndexPastTheStatesTreesPlaysNothing)
{
    TrackingAllocator allocator;
    StateMachineConstant* machine = BuildStateMachine(TwoStateMachineDesc(), allocator);
    dynamic_array<uint8_t> bytes = WriteConstantBytes(*machine);
    // Idle's blend-tree indices follow its transition array: state count, then Idle's transition
    // count 1 and that transition (conditions count 1, the condition's four words, destination,
    // id, user id, duration, offset, two flags).
    const size_t indexCount = FindConstantWord(bytes, 0x7A7A0001u) + 4 * 5;
    ASSERT_EQ(ConstantWord(bytes, indexCount), 2);
    ASSERT_EQ(ConstantWord(bytes, indexCount + 8), 1);
    // 4 is past Idle's two trees. The index is changed and not the count, so the rest of the state
    // still reads normally.
    SetConstantWord(bytes, indexCount + 8, 4);
    StateMachineConstant read;
    CapturedReports reports;
    ReadConstantBytes(read, bytes, &allocator);
    EXPECT_TRUE(reports.Contains("plays blend tree 4 in motion set 1 but has 2 blend trees")) << reports.Text();
    // The bad index becomes -1, which means a motion set without a tree; motion set 0 keeps its
    // tree.
    EXPECT_EQ(read.GetState(0)->m_BlendTreeConstantIndexArray[1], -1);
    EXPECT_EQ(read.GetState(0)->GetBlendTree(1), nullptr);
    EXPECT_NE(read.GetState(0)->GetBlendTree(0), nullptr);
    DestroyStateMachineConstant(machine, allocator);
}

TEST(StateMachineRecords, ConditionsHoldByModeAndParameterKind)
{
    TrackingAllocator allocator;
    const uint32_t types[] = {kBoolType, kIntType, kFloatType, kTriggerType};
    ValueArrayConstant* constant = CreateValueArrayConstant(types, 4, allocator);
    const uint32_t kFlag = 10, kCount = 11, kSpeed = 12, kJump = 13, kMissing = 99;
    // In the same order as `types`, since the loop below pairs them by position: 10 is the bool,
    // 11 the integer, 12 the float, 13 the trigger. 99 is left out, so it is found nowhere.
    const uint32_t ids[] = {kFlag, kCount, kSpeed, kJump};
    for (uint32_t i = 0; i < 4; ++i)
        constant->m_ValueArray[i].m_ID = ids[i];
    ValueArray* values = CreateValueArray(constant, allocator);
    // Values are stored by kind and numbered within the kind. Bool and trigger share the bool
    // array, so the trigger, fourth in the list, has index 1 there, while the integer and the
    // float each start at 0.
    values->m_BoolValues[0] = true;  // kFlag
    values->m_BoolValues[1] = false; // kJump
    values->m_IntValues[0] = 2;      // kCount
    values->m_FloatValues[0] = 0.75f;

    struct Case
    {
        uint32_t mode;
        uint32_t parameter;
        float threshold;
        bool holds;
    };
    // Modes 1 and 2 ask for true and false, 3 and 4 for greater and less, 6 and 7 for equal and
    // not equal. Greater is strict: 0.75 over 0.75 fails. Equality is for integers only and the
    // threshold is not rounded, so 2 is not equal to 2.5. A mode that does not suit the kind
    // fails, as does an unknown mode. A missing parameter fails even in mode 2, so it does not
    // count as false.
    const Case cases[] = {
        {1, kFlag, 0, true},       {1, kJump, 0, false},      {2, kJump, 0, true},     {2, kFlag, 0, false},
        {1, kCount, 0, false},     {3, kSpeed, 0.5f, true},   {3, kSpeed, 0.75f, false}, {4, kSpeed, 1.0f, true},
        {3, kCount, 1.5f, true},   {4, kCount, 1.5f, false},  {3, kFlag, -1.0f, false},  {4, kFlag, 9.0f, false},
        {6, kCount, 2.0f, true},   {6, kCount, 2.5f, false},  {7, kCount, 2.0f, false},  {7, kCount, 3.0f, true},
        {6, kSpeed, 0.75f, false}, {1, kMissing, 0, false},   {2, kMissing, 0, false},   {3, kMissing, -1.0f, false},
        {0, kFlag, 0, false},      {8, kFlag, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " parameter " + std::to_string(c.parameter));
        const ConditionConstant condition{c.mode, c.parameter, c.threshold, 0.0f};
        EXPECT_EQ(ConditionHolds(condition, constant, values, 0.0f, 0.1f), c.holds);
    }
    // Without values no condition on a parameter can hold; the null must be noticed before the
    // flag is read.
    EXPECT_FALSE(ConditionHolds(ConditionConstant{1, kFlag, 0, 0}, constant, nullptr, 0, 0));

    // A transition holds when all its conditions do, never without conditions.
    ConditionConstant* both[] = {CreateConditionConstant(1, kFlag, 0, 0, allocator),
                                 CreateConditionConstant(6, kCount, 2.0f, 0, allocator)};
    TransitionConstant* transition = CreateTransitionConstant(both, 2, 0, 1, allocator);
    EXPECT_TRUE(TransitionConditionsHold(*transition, constant, values, 0, 0));
    // The flag is still true but the count no longer equals 2, so one failed condition is enough
    // to hold the transition back.
    values->m_IntValues[0] = 3;
    EXPECT_FALSE(TransitionConditionsHold(*transition, constant, values, 0, 0));
    TransitionConstant* unconditional = CreateTransitionConstant(nullptr, 0, 0, 2, allocator);
    EXPECT_FALSE(TransitionConditionsHold(*unconditional, constant, values, 0, 0));

    // Destroying the transition frees its two conditions as well. They must not be destroyed
    // separately, and the live count of 0 at the end confirms that nothing was left over.
    DestroyTransitionConstant(transition, allocator);
    DestroyTransitionConstant(unconditional, allocator);
    DestroyValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

TEST(StateMachineRecords, ExitTimesAtMostOneHoldOncePerLoopLargerOnesOnTheTimeItself)
{
    struct Case
    {
        float exitTime;
        float from;
        float to;
        bool holds;
    };
    // The span from `from` to `to` leaves out its start and includes its end, so two frames that
    // meet at 0.75 pass it once: 0.6 to 0.75 holds, 0.75 to 0.9 does not. Exit time 0.75 comes
    // again at 1.75, hence 1.5 to 1.8 holds. Exit time 2.5 is met only at 2.5 itself, not at 0.5
    // or 1.5. A span that is empty or runs backwards never holds.
    const Case cases[] = {
        {0.75f, 0.5f, 0.8f, true},  {0.75f, 0.75f, 0.9f, false}, {0.75f, 0.6f, 0.75f, true},
        {0.75f, 1.5f, 1.8f, true},  {0.75f, 1.8f, 2.1f, false},  {0.75f, 2.7f, 2.74f, false},
        {0.25f, 0.9f, 1.3f, true},  {1.0f, 0.9f, 1.05f, true},   {1.0f, 1.9f, 2.0f, true},
        {2.5f, 2.4f, 2.6f, true},   {2.5f, 0.4f, 0.6f, false},   {2.5f, 1.4f, 1.6f, false},
        {0.5f, 0.6f, 0.4f, false},  {0.5f, 0.3f, 0.3f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.exitTime) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        const ConditionConstant condition{kConditionModeExitTime, 0, 0.0f, c.exitTime};
        // The constant and the values are null: an exit-time condition looks at the two times
        // alone and must not reach for a parameter.
        EXPECT_EQ(ConditionHolds(condition, nullptr, nullptr, c.from, c.to), c.holds);
    }
}

TEST(StateMachineRecords, LookUpsByStateHashAndTransitionID)
{
    TrackingAllocator allocator;
    StateMachineConstant* machine = BuildStateMachine(TwoStateMachineDesc(), allocator);
    // A state is found by the hash of its short name as well as by that of its path with the
    // machine's name in front.
    EXPECT_EQ(FindStateIndex(machine, NameID("Run")), 1);
    EXPECT_EQ(FindStateIndex(machine, NameID("Base.Run")), 1);
    EXPECT_EQ(FindStateIndex(machine, NameID("Base.Idle")), 0);
    EXPECT_EQ(FindStateIndex(machine, NameID("Jump")), -1);
    EXPECT_EQ(FindStateIndex(nullptr, 0), -1);

    const TransitionConstant* own = FindTransitionByID(machine, 0, 0x7A7A0001u);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_DestinationState, 1u);
    // The search covers the given state's own transitions and the any-state ones, not those of
    // other states.
    EXPECT_EQ(FindTransitionByID(machine, 1, 0x7A7A0001u), nullptr); // another state's transition
    EXPECT_EQ(FindTransitionByID(machine, 1, 0x7A7A0002u), machine->m_AnyStateTransitionConstantArray[0].Get());
    // State 9 does not exist. Its own transitions are skipped and the any-state ones are still
    // searched, so the state index need not be valid.
    EXPECT_EQ(FindTransitionByID(machine, 9, 0x7A7A0002u), machine->m_AnyStateTransitionConstantArray[0].Get());
    EXPECT_EQ(FindTransitionByID(machine, 0, 0x12345u), nullptr);
    EXPECT_EQ(FindTransitionByID(nullptr, 0, 0x7A7A0002u), nullptr);
    DestroyStateMachineConstant(machine, allocator);
}

TEST(StateMachineRecords, CreatedStatesAndMachinesHaveTheirDefaultsAndAreFreedWhole)
{
    TrackingAllocator allocator;
    BlendTreeConstant* tree = BuildBlendTree(MotionDesc::Blend1D("Speed", {{41, 0.0f}, {42, 1.0f}}), allocator);
    StateConstant* state = CreateStateConstant(0xABCu, tree, allocator);
    EXPECT_EQ(state->m_NameID, 0xABCu);
    EXPECT_EQ(state->m_Speed, 1.0f);
    EXPECT_EQ(state->m_TransitionConstantCount, 0u);
    ASSERT_EQ(state->m_LeafInfoCount, 1u);
    // The state keeps the very tree it was given and does not copy it. From here on the tree
    // belongs to the state and goes with it.
    EXPECT_EQ(state->GetBlendTree(0), tree);
    EXPECT_EQ(state->m_LeafInfoArray[0].m_Count, 2u);
    EXPECT_EQ(state->m_LeafInfoArray[0].m_IDArray[0], 41u);

    StateConstant* empty = CreateStateConstant(0xDEFu, nullptr, allocator);
    // A null tree gives a state with no motion sets at all, not one set that is empty.
    EXPECT_EQ(empty->m_LeafInfoCount, 0u);
    StateConstant* states[] = {state, empty};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, allocator);
    EXPECT_EQ(machine->m_StateConstantCount, 2u);
    EXPECT_EQ(machine->m_DefaultState, 0u);
    // The machine has one motion set although `empty` has none, so its states need not all agree
    // with its count.
    EXPECT_EQ(machine->m_MotionSetCount, 1u);
    DestroyStateMachineConstant(machine, allocator);
    DestroyStateMachineConstant(BuildStateMachine(TwoStateMachineDesc(), allocator), allocator);

    // Motion sets (T0, none, T1): indices (0, −1, 1), trees (T0, T1), the leaves of each tree.
    BlendTreeConstant* t0 = BuildBlendTree(MotionDesc::Clip(51), allocator);
    BlendTreeConstant* t1 = BuildBlendTree(MotionDesc::Blend1D("Speed", {{52, 0.0f}, {53, 1.0f}}), allocator);
    // The null in the middle must keep its place, or T1 would be played for motion set 1 instead
    // of 2.
    BlendTreeConstant* trees[] = {t0, nullptr, t1};
    TransitionConstant* away[] = {CreateTransitionConstant(nullptr, 0, 0, 7, allocator), nullptr};
    // The arguments are easy to mix up: after the transitions come speed -0.5, foot IK off and
    // mirror on; after the three trees come the ids, with 2 the path and 3 the tag; the last flag
    // is loop.
    StateConstant* full = CreateStateConstant(away, 2, -0.5f, false, true, 0.25f, trees, 3, 1, 2, 3, true, allocator);
    ASSERT_EQ(full->m_LeafInfoCount, 3u);
    EXPECT_EQ(full->m_BlendTreeConstantIndexArray[0], 0);
    EXPECT_EQ(full->m_BlendTreeConstantIndexArray[1], -1);
    EXPECT_EQ(full->m_BlendTreeConstantIndexArray[2], 1);
    // Only real trees are stored, so the tree array is shorter than the index array. Motion set 2
    // reaches T1 through index 1.
    ASSERT_EQ(full->m_BlendTreeCount, 2u);
    EXPECT_EQ(full->m_BlendTreeConstantArray[0].Get(), t0);
    EXPECT_EQ(full->m_BlendTreeConstantArray[1].Get(), t1);
    EXPECT_EQ(full->GetBlendTree(1), nullptr);
    EXPECT_EQ(full->GetBlendTree(2), t1);
    // Leaf infos go by motion set and not by tree: the empty set has one too, with no leaves, and
    // T1's leaves are at 2.
    EXPECT_EQ(full->m_LeafInfoArray[1].m_Count, 0u);
    ASSERT_EQ(full->m_LeafInfoArray[2].m_Count, 2u);
    EXPECT_EQ(full->m_LeafInfoArray[2].m_IDArray[1], 53u);
    EXPECT_EQ(full->m_TransitionConstantCount, 2u);
    // The second link was null when passed in and is kept as null, so the count includes it and
    // code that walks the transitions must check each link.
    EXPECT_EQ(full->m_TransitionConstantArray[1].Get(), nullptr);
    EXPECT_EQ(full->m_Speed, -0.5f);
    EXPECT_FALSE(full->m_IKOnFeet);
    EXPECT_TRUE(full->m_Mirror);
    EXPECT_TRUE(full->m_Loop);
    EXPECT_EQ(full->m_PathID, 2u);
    EXPECT_EQ(full->m_TagID, 3u);
    TransitionConstant* anyState[] = {CreateTransitionConstant(nullptr, 0, 0, 8, allocator)};
    // `&full` serves as an array of one state. The motion-set count is given here and matches the
    // three sets of that state.
    StateMachineConstant* built = CreateStateMachineConstant(&full, 1, 0, anyState, 1, 3, allocator);
    EXPECT_EQ(built->m_MotionSetCount, 3u);
    EXPECT_EQ(built->m_AnyStateTransitionConstantCount, 1u);
    DestroyStateMachineConstant(built, allocator);
    // Each machine was destroyed once and nothing else was, so 0 shows that machines free their
    // states, trees, leaf infos and transitions, empty and null ones included.
    EXPECT_EQ(allocator.LiveCount(), 0u);
    // All three accept null and do nothing, so a caller can clean up after a failed creation
    // without checking.
    DestroyStateMachineConstant(nullptr, allocator);
    DestroyStateConstant(nullptr, allocator);
    DestroyTransitionConstant(nullptr, allocator);
}

TEST(StateMachineRecords, OlderFilesPathIDFieldIsRegisteredAsRenamed)
{
    ASSERT_TRUE(NameConversionRegistryExists());
    RegisterStateConstantRenames();
    // The look-up goes by type name and current field name as text, so renaming either without the
    // registration would cut the link to the old name. A stored `m_ID` is meant for the path id
    // and not for the name id.
    const NameConversionOldNames* oldNames = GetFieldNameConversions("StateConstant", "m_PathID");
    ASSERT_NE(oldNames, nullptr);
    EXPECT_EQ(oldNames->count("m_ID"), 1u);
}
} // namespace state_machine_record_tests
