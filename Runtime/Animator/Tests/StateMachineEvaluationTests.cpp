// State machine steps on controllers built from descriptions: transitions taken by conditions,
// exit times on the fractional time with the overshoot handed to the next state, transition
// progress and completion, interruption rules (atomic, any-state order), self transitions,
// triggers consumed on completion, and goto-state requests.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/StateMachineEvaluation.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/Tests/ConstantRecordTestSupport.h"
#include "Runtime/Core/Tests/CapturedReports.h"

namespace state_machine_step_tests
{
using namespace tarvok;
using namespace tarvok::builder;

namespace
{
// One controller with one state machine, its parameters and the per-animator records.
class StepFixture
{
public:
    // By default sixteen clips of 2 s each, so a 0.1 s step moves a state of speed 1 by 0.05 in
    // normalized time. Tests that need unequal clips pass their own lengths.
    explicit StepFixture(const ControllerDesc& desc, std::vector<float> clipLengths = std::vector<float>(16, 2.0f))
        : m_Lengths(std::move(clipLengths))
    {
        // The controller comes first because the machine and value constants point into it, and
        // the value array, memory, output and records are created from those constants. The
        // destructor releases everything in the reverse order.
        m_Controller = BuildController(desc, m_Allocator);
        m_Machine = m_Controller->GetStateMachine(0);
        m_ValuesConstant = m_Controller->m_Values.Get();
        m_Values = CreateValueArray(m_ValuesConstant, m_Allocator);
        m_Memory = CreateStateMachineMemory(m_Machine, m_Allocator);
        m_Output = CreateStateMachineOutput(m_Machine, 8, m_Allocator);
        m_Records = CreateStateMachineBlendTreeRecords(m_Machine, 8, m_Allocator);
        // The input refers to the fixture's own value array and goto record, so a change made
        // through Bool or m_Goto is seen by the next Step. A copied fixture would still point at
        // the original's record and would release the same objects twice.
        m_Input.m_Values = m_Values;
        m_Input.m_GotoStateInfo = &m_Goto;
    }
    ~StepFixture()
    {
        DestroyStateMachineBlendTreeRecords(m_Records, m_Allocator);
        DestroyStateMachineOutput(m_Output, m_Allocator);
        DestroyStateMachineMemory(m_Memory, m_Allocator);
        DestroyValueArray(m_Values, m_Allocator);
        DestroyBuiltController(m_Controller, m_Allocator);
    }

    // Runs one evaluation on the memory left by the previous call, so consecutive calls form one
    // timeline. Anything a test changes in the parameters, the goto record or the memory between
    // calls takes effect in the next one.
    void Step(float deltaTime)
    {
        m_Input.m_DeltaTime = deltaTime;
        EvaluateStateMachine(*m_Machine, m_ValuesConstant, m_Input, *m_Output, *m_Memory, *m_Records,
                             MakeBlendTreeClipLengths(m_Lengths.data(), static_cast<uint32_t>(m_Lengths.size())));
    }
    // Gives a writable reference to a parameter's current value. It serves triggers as well as
    // bools, since "Go" is read and set through it too. The name must be a parameter of the
    // controller, because the index found is used without a check.
    bool& Bool(const char* name)
    {
        const int32_t i = FindValueIndex(m_ValuesConstant, NameID(name));
        return m_Values->m_BoolValues[m_ValuesConstant->m_ValueArray[static_cast<uint32_t>(i)].m_Index];
    }

    constant_test::TrackingAllocator m_Allocator;
    std::vector<float> m_Lengths;
    ControllerConstant* m_Controller = nullptr;
    const StateMachineConstant* m_Machine = nullptr;
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    ValueArray* m_Values = nullptr;
    StateMachineMemory* m_Memory = nullptr;
    StateMachineOutput* m_Output = nullptr;
    StateMachineBlendTreeRecords* m_Records = nullptr;
    animation::GotoStateRecord m_Goto;
    StateMachineInput m_Input;
};

// Builds a transition with a single condition. The duration is a fraction of the source state's
// length, not seconds: 0.25 from a 2 s state takes 0.5 s.
TransitionDesc When(uint32_t destination, uint32_t mode, const char* parameter, float duration = 0.0f)
{
    TransitionDesc t;
    t.destination = destination;
    // This id is not what m_TransitionId holds in the memory. For any-state transitions the tests
    // expect kAnyStateTransitionIdBase plus the index in the list.
    t.id = 100 + destination;
    t.duration = duration;
    t.conditions = {{mode, parameter, 0.0f, 0.0f}};
    return t;
}

// States A, B, C playing clips 1, 2, 3; parameters "Go" (trigger), "Stop" and "Flag" (bools).
ControllerDesc ThreeStates()
{
    ControllerDesc desc;
    desc.parameters = {{"Go", kTriggerType}, {"Stop", kBoolType}, {"Flag", kBoolType}};
    StateMachineDesc machine;
    for (const char* name : {"A", "B", "C"})
    {
        StateDesc state;
        state.name = name;
        // The size is read before the push, so A gets clip 1, B clip 2 and C clip 3. These numbers
        // start at one, while m_ClipIndex in the output leaves starts at zero.
        state.motions = {MotionDesc::Clip(static_cast<uint32_t>(machine.states.size() + 1))};
        machine.states.push_back(state);
    }
    desc.stateMachines = {machine};
    desc.layers = {LayerDesc{}};
    return desc;
}
} // namespace

// Calls the exit time rule directly, without a machine, giving it the previous and current
// normalized time of a state.
TEST(StateMachineStep, ExitTimeRuleOnFractionalAndUnwrappedTimes)
{
    struct Case
    {
        float exit, previous, current;
        bool holds;
        float overshoot;
    };
    // The previous time must lie before the exit time, while the current one may equal it: 0.5 to
    // 0.6 does not hold for 0.5, but 1.4 to 1.5 does, with overshoot 0. Exit times up to 1 repeat
    // in each loop, so 1.0 is reached again from 1.9 to 2.1. Above 1 the unwrapped time counts, so
    // 1.5 is reached from 1.4 to 1.6 but not from 2.4 to 2.6.
    const Case cases[] = {
        {0.5f, 0.4f, 0.6f, true, 0.1f},  {0.5f, 0.5f, 0.6f, false, 0.0f}, {1.0f, 0.9f, 1.1f, true, 0.1f},
        {1.0f, 1.9f, 2.1f, true, 0.1f},  {1.5f, 1.4f, 1.6f, true, 0.1f},  {1.5f, 2.4f, 2.6f, false, 0.0f},
        {0.0f, 0.9f, 1.1f, true, 0.1f},  {0.0f, 0.0f, 0.2f, false, 0.0f}, {0.5f, 1.4f, 1.5f, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        float overshoot = 0.0f;
        EXPECT_EQ(ExitTimeReached(c.exit, c.previous, c.current, overshoot), c.holds)
            << c.exit << " " << c.previous << " " << c.current;
        // The overshoot is compared only when the rule holds; its value in the other rows is not
        // part of the contract tested here.
        if (c.holds)
            EXPECT_NEAR(overshoot, c.overshoot, 1e-5f);
    }
}

// Evaluates hand-made transitions against the fixture's parameters without stepping, then looks up
// transitions by id.
TEST(StateMachineStep, ConditionResultAndTransitionLookups)
{
    StepFixture f(ThreeStates());
    TransitionConstant empty;
    TransitionConditionResult result;
    // Set to true beforehand, so the check below proves that the call writes false and does not
    // just leave the result alone.
    result.m_Holds = true;
    EvaluateTransitionConditions(empty, f.m_ValuesConstant, f.m_Values, 0.4f, 0.6f, result);
    EXPECT_FALSE(result.m_Holds); // no conditions: never taken

    ConditionConstant flag{kConditionModeIf, NameID("Flag"), 0.0f, 0.0f};
    ConditionConstant exit{kConditionModeExitTime, 0, 0.0f, 0.5f};
    // Sized up front and not grown later, because the transition keeps the address of the vector's
    // storage.
    std::vector<OffsetPtr<ConditionConstant>> links(2);
    links[0] = &exit;
    links[1] = &flag;
    TransitionConstant both;
    both.m_ConditionConstantCount = 2;
    both.m_ConditionConstantArray = links.data();
    EvaluateTransitionConditions(both, f.m_ValuesConstant, f.m_Values, 0.4f, 0.6f, result);
    // The exit time 0.5 is passed between 0.4 and 0.6, but Flag is still false: all conditions
    // have to hold together.
    EXPECT_FALSE(result.m_Holds);
    f.Bool("Flag") = true;
    EvaluateTransitionConditions(both, f.m_ValuesConstant, f.m_Values, 0.4f, 0.6f, result);
    EXPECT_TRUE(result.m_Holds);
    // The overshoot 0.6 - 0.5 comes from the exit time condition and survives the evaluation of
    // the Flag condition listed after it.
    EXPECT_NEAR(result.m_ExitTimeOvershoot, 0.1f, 1e-5f);

    // A jump has no transition constant, so its id gives null just like an index past the state's
    // list. Callers have to handle null for both.
    EXPECT_EQ(GetTransitionConstant(*f.m_Machine, f.m_Machine->GetState(0), kGotoStateTransitionId), nullptr);
    EXPECT_EQ(GetTransitionConstant(*f.m_Machine, f.m_Machine->GetState(0), 5), nullptr); // out of range
}

// Follows a triggered transition from an idle step through to its completion and checks when the
// trigger is cleared.
TEST(StateMachineStep, ConditionTakesTransitionAndTriggerIsConsumedOnCompletion)
{
    ControllerDesc desc = ThreeStates();
    desc.stateMachines[0].states[0].transitions = {When(1, kConditionModeIf, "Go", 0.25f)};
    StepFixture f(desc);

    f.Step(0.1f);
    EXPECT_EQ(f.m_Memory->m_CurrentStateIndex, 0u);
    EXPECT_FALSE(f.m_Memory->m_InTransition);
    ASSERT_EQ(f.m_Output->m_CurrentLeaves[0].m_LeafCount, 1u);
    EXPECT_EQ(f.m_Output->m_NextLeaves[0].m_LeafCount, 0u);
    EXPECT_NEAR(f.m_Output->m_CurrentNormalizedTime, 0.05f, 1e-6f); // 0.1 s of a 2 s clip
    EXPECT_FLOAT_EQ(f.m_Memory->m_CurrentStateDuration, 2.0f);

    f.Bool("Go") = true;
    // 0.25 of a 2 s state at 0.1 s per step: 0.2 per step, complete in the fifth step.
    for (int step = 1; step <= 4; ++step)
    {
        f.Step(0.1f);
        EXPECT_TRUE(f.m_Memory->m_InTransition) << step;
        EXPECT_NEAR(f.m_Output->m_BlendFactor, 0.2f * step, 1e-5f);
        EXPECT_EQ(f.m_Output->m_NextLeaves[0].m_LeafCount, 1u);
        EXPECT_TRUE(f.Bool("Go")) << "the trigger stays set while its transition runs";
    }
    f.Step(0.1f);
    EXPECT_FALSE(f.m_Memory->m_InTransition);
    EXPECT_EQ(f.m_Memory->m_CurrentStateIndex, 1u);
    EXPECT_EQ(f.m_Output->m_BlendFactor, 1.0f);
    // The trigger is cleared in the same step that makes B the current state. Until then it reads
    // true, as checked in each step of the loop.
    EXPECT_FALSE(f.Bool("Go"));
    EXPECT_EQ(f.m_Memory->m_TransitionId, 0u);
}

// Checks how the time by which a step passes the exit time is carried into the destination state,
// using clips of different length so that a mix-up of the two normalized scales would show.
TEST(StateMachineStep, ExitTimeOvershootStartsTheDestinationPastItsOffset)
{
    ControllerDesc desc = ThreeStates();
    TransitionDesc t;
    t.destination = 1;
    t.duration = 0.25f;
    t.offset = 0.2f;
    t.conditions = {{kConditionModeExitTime, "", 0.0f, 0.5f}};
    desc.stateMachines[0].states[0].transitions = {t};
    // Clip 1 (state A) lasts 2 s, clip 2 (state B) 4 s.
    StepFixture f(desc, {2.0f, 4.0f, 2.0f});
    for (int step = 0; step < 3; ++step)
        f.Step(0.3f); // A at 0.15, 0.3, 0.45
    EXPECT_FALSE(f.m_Memory->m_InTransition);
    f.Step(0.3f); // A reaches 0.6: overshoot 0.1 of 2 s
    ASSERT_TRUE(f.m_Memory->m_InTransition);
    // The overshoot is converted through seconds: 0.1 of A's 2 s is 0.2 s, which is 0.05 of B's 4
    // s. Added to the offset 0.2, B starts at 0.25.
    EXPECT_NEAR(f.m_Output->m_NextNormalizedTime, 0.2f + 0.2f / 4.0f, 1e-5f);
    // B's previous time lies one full step back, 0.25 - 0.075 = 0.175, and not at the offset.
    EXPECT_NEAR(f.m_Output->m_NextPreviousNormalizedTime, 0.25f - 0.3f / 4.0f, 1e-5f);
    EXPECT_NEAR(f.m_Memory->m_TransitionTime, (0.15f - 0.1f) / 0.25f, 1e-5f);
    EXPECT_FALSE(f.m_Memory->m_ActiveGotoState) << "the hand-over is consumed in the same step";
}

// Starts a transition to B, then makes an any-state transition to C possible while the first is
// still running.
TEST(StateMachineStep, InterruptionFollowsAtomicFlagAndAnyStateOrder)
{
    for (bool atomic : {true, false})
    {
        ControllerDesc desc = ThreeStates();
        // Ten times the 2 s state is 20 s, so neither transition can complete within these few
        // steps.
        TransitionDesc toB = When(1, kConditionModeIf, "Flag", 10.0f);
        toB.atomic = atomic;
        desc.stateMachines[0].states[0].transitions = {toB};
        desc.stateMachines[0].anyStateTransitions = {When(2, kConditionModeIf, "Stop", 10.0f)};
        StepFixture f(desc);
        f.Bool("Flag") = true;
        f.Step(0.1f);
        ASSERT_TRUE(f.m_Memory->m_InTransition);
        EXPECT_EQ(f.m_Memory->m_NextStateIndex, 1u);
        f.Bool("Stop") = true;
        f.Step(0.1f);
        EXPECT_EQ(f.m_Memory->m_NextStateIndex, atomic ? 1u : 2u) << atomic;
        EXPECT_EQ(f.m_Memory->m_InInterruptedTransition, !atomic);
        if (!atomic)
        {
            EXPECT_EQ(f.m_Memory->m_TransitionId, kAnyStateTransitionIdBase);
            // A running any-state transition 0 can be interrupted by nothing of lower index.
            f.Step(0.1f);
            EXPECT_EQ(f.m_Memory->m_TransitionId, kAnyStateTransitionIdBase);
        }
    }
}

// Each candidate waits for the same parameter, so only the order of evaluation and the self
// permission decide which one is taken.
TEST(StateMachineStep, AnyStateTransitionWinsAndSelfTransitionNeedsPermission)
{
    for (bool toSelf : {false, true})
    {
        ControllerDesc desc = ThreeStates();
        desc.stateMachines[0].states[0].transitions = {When(2, kConditionModeIf, "Flag", 0.5f)};
        TransitionDesc self = When(0, kConditionModeIf, "Flag", 0.5f);
        self.canTransitionToSelf = toSelf;
        desc.stateMachines[0].anyStateTransitions = {self, When(1, kConditionModeIf, "Flag", 0.5f)};
        StepFixture f(desc);
        f.Bool("Flag") = true;
        f.Step(0.1f);
        ASSERT_TRUE(f.m_Memory->m_InTransition);
        // Without permission the self transition is skipped and any-state transition 1 wins over
        // the state's own transition.
        EXPECT_EQ(f.m_Memory->m_NextStateIndex, toSelf ? 0u : 1u);
        EXPECT_EQ(f.m_Memory->m_TransitionId, kAnyStateTransitionIdBase + (toSelf ? 0u : 1u));
    }
}

// The test raises m_ActiveGotoState itself, as a request would. An unknown target leaves the flag
// set and the machine in its state, which is why the second request needs only a new record.
TEST(StateMachineStep, GotoRequestJumpsAndUnknownTargetStaysPending)
{
    StepFixture f(ThreeStates());
    f.Step(0.1f);
    f.m_Goto.m_StateID = NameID("no such state");
    f.m_Memory->m_ActiveGotoState = true;
    f.Step(0.1f);
    EXPECT_TRUE(f.m_Memory->m_ActiveGotoState);
    EXPECT_FALSE(f.m_Memory->m_InTransition);
    EXPECT_EQ(f.m_Memory->m_CurrentStateIndex, 0u);

    // A later valid request (the path id of C) replaces it; duration 0 completes at once.
    f.m_Goto.m_StateID = NameID("Base.C");
    f.m_Goto.m_NormalizedTime = 0.3f;
    SetGotoTransitionDuration(f.m_Goto, 0.0f);
    SetGotoTransitionTime(f.m_Goto, 0.0f);
    f.Step(0.1f);
    EXPECT_FALSE(f.m_Memory->m_ActiveGotoState);
    EXPECT_EQ(f.m_Memory->m_CurrentStateIndex, 2u);
    // C enters at 0.3 and still advances by this step, 0.1 s of 2 s, giving 0.35. As the jump
    // completes at once, the same value also becomes the previous time of the new current state.
    EXPECT_NEAR(f.m_Output->m_NextNormalizedTime, 0.35f, 1e-6f);
    EXPECT_NEAR(f.m_Memory->m_CurrentStatePreviousTime, 0.35f, 1e-6f);
}

// Here the target is named by the plain state name "C", whereas the test above uses the path
// "Base.C"; both ids are accepted.
TEST(StateMachineStep, JumpInProgressIsNotInterruptedAndMachineWithoutOwnerTakesNoJump)
{
    ControllerDesc desc = ThreeStates();
    desc.stateMachines[0].anyStateTransitions = {When(1, kConditionModeIf, "Flag", 0.5f)};
    StepFixture f(desc);
    f.m_Goto.m_StateID = NameID("C");
    SetGotoTransitionDuration(f.m_Goto, 5.0f);
    f.m_Memory->m_ActiveGotoState = true;
    f.Step(0.1f);
    ASSERT_EQ(f.m_Memory->m_TransitionId, kGotoStateTransitionId);
    f.Bool("Flag") = true;
    f.Step(0.1f);
    // The any-state transition to B now has its condition met, yet the running jump keeps heading
    // for C.
    EXPECT_EQ(f.m_Memory->m_NextStateIndex, 2u);

    StepFixture g(ThreeStates());
    // Without a goto record the raised flag has no effect: no transition starts and A plays on
    // normally to 0.05.
    g.m_Input.m_GotoStateInfo = nullptr;
    g.m_Memory->m_ActiveGotoState = true;
    g.Step(0.1f);
    EXPECT_FALSE(g.m_Memory->m_InTransition);
    EXPECT_NEAR(g.m_Output->m_CurrentNormalizedTime, 0.05f, 1e-6f);
}

// A negative speed plays the clip in reverse but still gives a positive state duration. The second
// half steps a machine that has no states at all.
TEST(StateMachineStep, SpeedSignAndMachineWithoutStates)
{
    ControllerDesc desc = ThreeStates();
    desc.stateMachines[0].states[0].speed = -2.0f;
    StepFixture f(desc);
    f.Step(0.1f);
    ASSERT_EQ(f.m_Output->m_CurrentLeaves[0].m_LeafCount, 1u);
    EXPECT_EQ(f.m_Output->m_CurrentLeaves[0].m_Leaves[0].m_Reverse, 1);
    EXPECT_FLOAT_EQ(f.m_Memory->m_CurrentStateDuration, 1.0f); // 2 s at speed 2
    EXPECT_EQ(f.m_Memory->m_MotionSetAutoWeightArray[0], 1.0f);

    ControllerDesc none;
    StateMachineDesc empty;
    none.stateMachines = {empty};
    none.layers = {LayerDesc{}};
    StepFixture g(none);
    // A value that is neither 0 nor 1, so the check shows that the step itself writes the weight 0
    // when there is no state to play.
    g.m_Memory->m_MotionSetAutoWeightArray[0] = 0.7f;
    g.Step(0.1f);
    EXPECT_EQ(g.m_Memory->m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(g.m_Output->m_CurrentLeaves[0].m_LeafCount, 0u);
}
// With speed 0 the state reports duration 0, so dividing the step by that duration would yield
// infinity or NaN. The test makes sure neither the held time nor the transition is affected.
TEST(StateMachineStep, SpeedZeroHoldsTheStateAndItsTransitionAdvancesPerSecond)
{
    ControllerDesc desc = ThreeStates();
    desc.stateMachines[0].states[0].speed = 0.0f;
    desc.stateMachines[0].states[0].transitions = {When(1, kConditionModeIf, "Flag", 0.5f)};
    StepFixture f(desc);
    for (int step = 0; step < 3; ++step)
        f.Step(0.1f);
    EXPECT_EQ(f.m_Output->m_CurrentNormalizedTime, 0.0f);
    EXPECT_EQ(f.m_Memory->m_CurrentStateDuration, 0.0f);
    f.Bool("Flag") = true;
    f.Step(0.1f);
    ASSERT_TRUE(f.m_Memory->m_InTransition);
    // A held state counts as one second long: 0.1 / 1 / 0.5 per step.
    EXPECT_NEAR(f.m_Output->m_BlendFactor, 0.2f, 1e-6f);
    EXPECT_FALSE(std::isnan(f.m_Output->m_CurrentNormalizedTime));
    EXPECT_FALSE(std::isnan(f.m_Output->m_NextNormalizedTime));
    EXPECT_EQ(f.m_Output->m_CurrentNormalizedTime, 0.0f);
}

// Covers two paths for the same bad indices: validation of memory that was read back, which
// repairs and reports, and a step on unvalidated memory, which must cope silently.
TEST(StateMachineStep, DamagedStoredMemoryIsReportedOnceAndPlaysStateZeroWithoutTransition)
{
    ControllerDesc desc = ThreeStates();
    desc.stateMachines[0].states[0].transitions = {When(1, kConditionModeIf, "Flag", 0.5f)};
    StepFixture f(desc);
    struct Case
    {
        uint32_t current, next, id;
        bool inTransition;
        uint32_t playing;
    };
    // Only a bad current state falls back to state 0. In the second row the current state 1 is
    // valid and kept, and just the transition toward state 9 is dropped.
    const Case cases[] = {
        {7, 1, 0, true, 0},                          // current state past the three
        {1, 9, 0, true, 1},                          // a transition toward no state
        {0, 1, 3, true, 0},                          // state A has one transition
        {0, 1, kAnyStateTransitionIdBase + 2, true, 0}, // and there are no any-state ones
        {2, 1, kGotoStateTransitionId, true, 2},     // a jump is a valid id: kept
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.next) + " " + std::to_string(c.id));
        // Resetting the memory would lose the weight array, which the fixture still has to
        // release, so the pointer is saved here and put back with its count.
        float* weights = f.m_Memory->m_MotionSetAutoWeightArray.Get();
        *f.m_Memory = StateMachineMemory{};
        f.m_Memory->m_MotionSetCount = 1;
        f.m_Memory->m_MotionSetAutoWeightArray = weights;
        f.m_Memory->m_CurrentStateIndex = c.current;
        f.m_Memory->m_NextStateIndex = c.next;
        f.m_Memory->m_TransitionId = c.id;
        f.m_Memory->m_InTransition = c.inTransition;
        // Long enough that the valid jump is still in transition after the single step below.
        f.m_Memory->m_TransitionDuration = 10.0f;

        // Through the stored form, then the check that comes with the controller.
        const dynamic_array<uint8_t> bytes = constant_test::WriteConstantBytes(*f.m_Memory);
        StateMachineMemory read;
        // The read must consume exactly the bytes written. It takes the weight array from the
        // fixture's allocator, hence the explicit Deallocate further down.
        ASSERT_EQ(constant_test::ReadConstantBytes(read, bytes, &f.m_Allocator), bytes.size());
        const bool kept = c.id == kGotoStateTransitionId;
        {
            CapturedReports reports;
            EXPECT_EQ(ValidateStateMachineMemory(read, *f.m_Machine, 0), kept);
            EXPECT_EQ(reports.Console().size(), kept ? 0u : 1u);
            // The first call has already corrected the memory, so a second one finds nothing wrong
            // and adds no report.
            EXPECT_TRUE(ValidateStateMachineMemory(read, *f.m_Machine, 0));
            EXPECT_EQ(reports.Console().size(), kept ? 0u : 1u) << "reported once";
            // This steps the fixture's own memory, which still holds the damaged values; only the
            // copy in read was validated.
            f.Step(0.1f);
            EXPECT_EQ(reports.Console().size(), kept ? 0u : 1u) << "the step reports nothing";
        }
        EXPECT_EQ(read.m_CurrentStateIndex, c.playing);
        EXPECT_EQ(read.m_InTransition, kept);
        f.m_Allocator.Deallocate(read.m_MotionSetAutoWeightArray.Get());

        // The step given the damaged memory itself (above) read nothing out of range.
        EXPECT_EQ(f.m_Memory->m_CurrentStateIndex, c.playing);
        EXPECT_EQ(f.m_Memory->m_InTransition, kept);
        EXPECT_EQ(f.m_Output->m_CurrentLeaves[0].m_LeafCount, 1u);
        // The zero-based clip index equals the state index, because state n plays clip n + 1. This
        // confirms that the leaves come from the corrected state.
        EXPECT_EQ(f.m_Output->m_CurrentLeaves[0].m_Leaves[0].m_ClipIndex, c.playing);
    }
}
} // namespace state_machine_step_tests
