// The animator's script operations on a runtime set the test lays out itself (a built controller,
// its memory, the avatar input and output), so each case can put the state machines where it
// needs them: parameter writes and their error kinds, the parameter messages, goto-state, the state
// and transition queries, target-matching scheduling and the IK goals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/Tests/ZlibCrc.h"
#include "Runtime/Bindings/ScriptBindingServices.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"

using namespace tarvok;
using namespace tarvok::animation;

namespace
{
// Negative infinity as the time argument of GotoState means that no time is given: the current
// state then simply goes on playing, and another state starts at 0.
constexpr float kNoTime = -std::numeric_limits<float>::infinity();

// Two layers on two machines ("Base": Idle, Walk; "Upper": Wave) and a third layer synchronized
// to the first machine's second motion set. Parameters: Speed (float), Mode (int), Jump (bool),
// Fire (trigger) and Driven (float, which a clip curve animates).
builder::ControllerDesc MakeParameterControllerDesc()
{
    builder::ControllerDesc desc;
    // The order here fixes every index the tests use. A parameter's place in this list is its
    // place in m_Links, so Driven is 4. The values themselves sit in arrays by type: Speed and
    // Driven are floats 0 and 1, Mode is integer 0, and Jump and Fire are booleans 0 and 1, since
    // a trigger is stored as a boolean.
    desc.parameters = {{"Speed", kFloatType}, {"Mode", kIntType}, {"Jump", kBoolType}, {"Fire", kTriggerType}, {"Driven", kFloatType}};
    builder::StateMachineDesc base;
    base.name = "Base";
    // Each state of this machine lists two motions, one for each motion set. The synchronized
    // layer picks index 1, so it uses clip 2 where layer 0 uses clip 1.
    base.motionSetCount = 2;
    builder::StateDesc idle;
    idle.name = "Idle";
    idle.loop = true;
    idle.tag = "Calm";
    idle.motions = {builder::MotionDesc::Clip(1), builder::MotionDesc::Clip(2)};
    // Idle's only transition. The transition info test expects its id 77 and user id 5 back, so
    // the two values must stay distinct and nonzero to tell a hit from the zero ids of a miss.
    builder::TransitionDesc toWalk;
    toWalk.destination = 1;
    toWalk.id = 77;
    toWalk.userID = 5;
    idle.transitions = {toWalk};
    builder::StateDesc walk;
    walk.name = "Walk";
    walk.motions = {builder::MotionDesc::Clip(1), builder::MotionDesc::Clip(2)};
    base.states = {idle, walk};
    builder::StateMachineDesc upper;
    upper.name = "Upper";
    builder::StateDesc wave;
    wave.name = "Wave";
    wave.motions = {builder::MotionDesc::Clip(3)};
    upper.states = {wave};
    desc.stateMachines = {base, upper};
    builder::LayerDesc synchronized;
    synchronized.stateMachineIndex = 0;
    synchronized.motionSetIndex = 1;
    // Layer indices and machine indices agree for layers 0 and 1 only. Layer 2 has no machine of
    // its own: it shares Base, which is why GotoState refuses it.
    desc.layers = {builder::LayerDesc{}, builder::LayerDesc{}, synchronized};
    desc.layers[1].stateMachineIndex = 1;
    return desc;
}

// The world's class callbacks are cleared at each stop, so every start registers them again.
void RegisterAnimatorTestClasses()
{
    GameObject::RegisterClassID();
    Component::RegisterClassID();
    Transform::RegisterClassID();
    Avatar::RegisterClassID();
    Animator::RegisterClassID();
}

// The fixture owns the controller, its memory and the avatar input and output, while the
// animator's runtime set only points at them. Tests can therefore change the state machine memory
// directly, call the animator, and read the result from the same memory. The set has to be emptied
// before that memory is freed.
class AnimatorParametersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartTestWorld({&RegisterAnimatorTestClasses});
        GameObject* gameObject = CreateGameObjectWithComponents("Dancer", {"Transform"});
        // The id is kept rather than the pointer, so that TearDown can ask whether the object
        // still exists before it destroys it.
        m_GameObjectID = gameObject->GetInstanceID();
        m_Animator = static_cast<Animator*>(AddComponent(*gameObject, Animator::kClassID));
        ASSERT_NE(m_Animator, nullptr);
        // The set the animator built for itself makes way for the test's.
        m_Animator->ClearBindings();

        // The controller comes first because the rest is sized from it: the controller memory is
        // created from it, and the goto-state records take one entry for each of its layers.
        m_Controller = builder::BuildController(MakeParameterControllerDesc(), m_Allocator);
        m_Memory = CreateControllerMemory(m_Controller, nullptr, nullptr, nullptr, m_Allocator);
        m_AvatarMemory = CreateAvatarMemory(nullptr, m_Allocator);
        m_Input = CreateAvatarInput(nullptr, m_Allocator);
        ASSERT_TRUE(CreateGotoStateRecords(*m_Input, m_Controller->m_LayerCount, m_Allocator));
        // The pose is a member of the fixture, so whatever the animator writes to the human pose
        // can be read straight from m_Pose.
        m_Output.m_HumanPoseOutput = &m_Pose;
        // Driven (value 4) is animated by the set's float binding 0.
        m_Links = {-1, -1, -1, -1, 0};
        // The set borrows the storage of m_Links, so the vector must not be resized after this
        // point. A link of -1 means that no curve drives the parameter.
        m_Set.m_ParameterCount = uint32_t(m_Links.size());
        m_Set.m_ParameterLinks = m_Links.data();
        m_Bindings.m_AnimationSet = &m_Set;
        Bind();
    }

    void TearDown() override
    {
        // The animator is still alive here and is destroyed only with its game object further
        // down. Emptying its set first keeps it from reaching, during its own destruction, the
        // memory freed in the next lines.
        m_Animator->GetRuntimeSet() = AnimatorRuntimeSet();
        DestroyAvatarInput(m_Input, m_Allocator);
        FreeIfNotNull(m_AvatarMemory, m_Allocator);
        DestroyControllerMemory(m_Memory, m_Allocator);
        builder::DestroyBuiltController(m_Controller, m_Allocator);
        if (Object* object = Object::IDToPointer(m_GameObjectID))
            DestroyObjectChecked(object);
        StopTestWorld();
    }

    // Copies pointers only, so it can be called again after Unbind: the animator then sees the
    // same memory with the values it held before, not a fresh state.
    void Bind()
    {
        AnimatorRuntimeSet& set = m_Animator->GetRuntimeSet();
        set.m_AvatarMemory = m_AvatarMemory;
        set.m_AvatarInput = m_Input;
        set.m_AvatarOutput = &m_Output;
        set.m_ControllerConstant = m_Controller;
        set.m_ControllerMemory = m_Memory;
        set.m_AnimationSetBindings = &m_Bindings;
    }
    // Empties the set without freeing anything. The fixture's own pointers stay valid, so a test
    // can still inspect the memory while the animator is unbound.
    void Unbind() { m_Animator->GetRuntimeSet() = AnimatorRuntimeSet(); }

    // The index is that of a state machine, not of a layer: 0 is Base and 1 is Upper. Goto below,
    // in contrast, takes a layer.
    StateMachineMemory& Machine(uint32_t index) { return *m_Memory->m_StateMachineMemory[index]; }
    ValueArray& Values() { return *m_Memory->m_Values; }
    const GotoStateRecord& Goto(int layer) const { return m_Input->m_GotoStateInfos[layer]; }

    int m_GameObjectID = 0;
    Animator* m_Animator = nullptr;
    memory::TarvokAllocator m_Allocator{kMemAnimation};
    ControllerConstant* m_Controller = nullptr;
    ControllerMemory* m_Memory = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarInput* m_Input = nullptr;
    AvatarOutput m_Output;
    human::HumanPose m_Pose;
    std::vector<int32_t> m_Links;
    AnimationSet m_Set;
    AnimationSetBindings m_Bindings;
};

// Keeps the texts of one log type in the order they were reported, so a comparison with a list
// checks the number and the order of messages as well as their wording.
std::vector<std::string> ReportedTexts(const CapturedReports& reports, int logType)
{
    std::vector<std::string> texts;
    for (const CapturedReports::ManagedLog& log : reports.Managed())
        if (log.logType == logType)
            texts.push_back(log.message);
    return texts;
}
} // namespace

TEST(ScriptBindingServices, StringToHashIsTheZlibCrcOfTheName)
{
    // A path is hashed as plain text, with its dot, and a name with its spaces. No character is
    // treated specially.
    for (const char* name : {"", "Speed", "Base.Idle", "Left Thumb Proximal"})
        EXPECT_EQ(StringToHash(name), ZlibCrc32(name)) << name;
    // The builder must give states and parameters the same ids that callers compute with
    // StringToHash, or no lookup by name in the tests below would find anything.
    EXPECT_EQ(StringToHash("Idle"), builder::NameID("Idle"));
}

TEST_F(AnimatorParametersTest, ParameterWritesReturnTheirKindAndStoreOnlyOnSuccess)
{
    enum Operation
    {
        kSetFloat,
        kSetInteger,
        kSetBool,
        kSetTrigger,
        kGetInteger,
    };
    struct Case
    {
        Operation operation;
        const char* name;
        AnimatorParameterError kind;
    };
    // 11 differs from the 0 that a failed read gives and from the -1 that the read variable starts
    // with, so each outcome of GetInteger can be told apart. It also shows whether a mistyped
    // write to Mode got through.
    Values().m_IntValues[0] = 11;
    const Case cases[] = {
        {kSetFloat, "Speed", kParameterOK},
        {kSetFloat, "Mode", kParameterTypeMismatch},
        {kSetInteger, "Speed", kParameterTypeMismatch},
        {kSetBool, "Mode", kParameterTypeMismatch},
        {kSetBool, "Fire", kParameterOK}, // a trigger is a boolean
        {kSetTrigger, "Jump", kParameterOK},
        {kSetTrigger, "Speed", kParameterTypeMismatch},
        {kSetFloat, "Missing", kParameterDoesNotExist},
        {kGetInteger, "Missing", kParameterDoesNotExist},
        {kSetFloat, "Driven", kParameterControlledByCurve},
        {kSetInteger, "Driven", kParameterControlledByCurve}, // the curve is found before the type
        {kGetInteger, "Driven", kParameterTypeMismatch},      // reading asks no curve
        {kGetInteger, "Mode", kParameterOK},
    };
    // The same cases run twice. In the unbound round every operation must give the not-bound
    // error, even for a missing name or a wrong type, so that check has to come before the others.
    for (bool bound : {true, false})
    {
        if (!bound)
            Unbind();
        for (const Case& c : cases)
        {
            const uint32_t id = StringToHash(c.name);
            // Starts at a value no outcome should leave behind: a failed read must actively set
            // the result to 0, not leave it untouched.
            int32_t read = -1;
            AnimatorParameterError kind = kParameterOK;
            switch (c.operation)
            {
            case kSetFloat: kind = m_Animator->SetFloat(id, 2.5f); break;
            case kSetInteger: kind = m_Animator->SetInteger(id, 9); break;
            case kSetBool: kind = m_Animator->SetBool(id, true); break;
            case kSetTrigger: kind = m_Animator->SetTrigger(id); break;
            case kGetInteger:
                kind = m_Animator->GetInteger(id, read);
                EXPECT_EQ(read, kind == kParameterOK ? 11 : 0) << c.name;
                break;
            }
            EXPECT_EQ(kind, bound ? c.kind : kParameterAnimatorNotBound) << c.name << " bound " << bound;
        }
        Bind();
    }
    // Floats: Speed, Driven; the failed writes left Driven and Mode alone.
    EXPECT_FLOAT_EQ(Values().m_FloatValues[0], 2.5f);
    EXPECT_FLOAT_EQ(Values().m_FloatValues[1], 0.0f);
    EXPECT_EQ(Values().m_IntValues[0], 11);
    // Jump was written through SetTrigger and Fire through SetBool, so both setters reach the same
    // boolean array.
    EXPECT_TRUE(Values().m_BoolValues[0]); // Jump
    EXPECT_TRUE(Values().m_BoolValues[1]); // Fire
}

TEST_F(AnimatorParametersTest, ParameterErrorsAreWarningsNamingTheParameter)
{
    CapturedReports reports;
    // Kinds are passed as plain integers here. Three of the five yield a text, and the expected
    // list follows ascending kind, so renumbering the error enumeration would break this test.
    for (int kind : {0, 1, 2, 3, 4})
        Animator::ReportParameterError(kind, "Speed");
    EXPECT_EQ(ReportedTexts(reports, kLogTypeWarning),
              (std::vector<std::string>{"Parameter type 'Speed' does not match.", "Parameter 'Speed' does not exist.",
                                        "Parameter 'Speed' is controlled by a curve."}));
    // Counts logs of every type, so the two kinds without a text must not be reported as errors or
    // plain messages either.
    EXPECT_EQ(reports.Managed().size(), 3u);
}

TEST_F(AnimatorParametersTest, GotoStateWritesTheLayersRecordOrReports)
{
    const uint32_t idle = StringToHash("Idle");
    const uint32_t walk = StringToHash("Base.Walk");
    const uint32_t wave = StringToHash("Wave");
    {
        // The current state without a time keeps playing; with time 0 it restarts.
        CapturedReports reports;
        // Idle is the current state of the fresh memory, so this call asks for nothing new. The
        // record keeps state id 0, which stands for no request.
        m_Animator->GotoState(0, idle, kNoTime, 0, 0);
        EXPECT_FALSE(Machine(0).m_ActiveGotoState);
        EXPECT_EQ(Goto(0).m_StateID, 0u);
        m_Animator->GotoState(0, idle, 0.0f, 0, 0);
        EXPECT_TRUE(Machine(0).m_ActiveGotoState);
        EXPECT_EQ(Goto(0).m_StateID, idle);
        // Another state by its path, no time: from its start; the transition words are passed on.
        m_Animator->GotoState(0, walk, kNoTime, 3, 4);
        // The record keeps the hash the caller passed, here that of the full path, and not the
        // state's index or the hash of its short name.
        EXPECT_EQ(Goto(0).m_StateID, walk);
        EXPECT_EQ(Goto(0).m_NormalizedTime, 0.0f);
        EXPECT_EQ(Goto(0).m_TransitionWord0, 3u);
        EXPECT_EQ(Goto(0).m_TransitionWord1, 4u);
        // Layer −1 finds the layer whose machine has the state.
        m_Animator->GotoState(-1, wave, 0.5f, 0, 0);
        EXPECT_TRUE(Machine(1).m_ActiveGotoState);
        EXPECT_EQ(Goto(1).m_StateID, wave);
        EXPECT_EQ(Goto(1).m_NormalizedTime, 0.5f);
        // None of the four requests above may report anything, including the first one, which is
        // ignored.
        EXPECT_TRUE(reports.Managed().empty());
    }
    struct Case
    {
        int layer;
        uint32_t state;
        std::vector<std::string> errors;
    };
    // Only -1 asks for a search through the layers; -2 is simply out of range, and 3 is one past
    // the last of the three layers. A failed search gives two errors, in this order. Layer 2 is a
    // valid index but is refused because it is synchronized.
    const Case cases[] = {
        {-1, StringToHash("Nowhere"), {"Animator.GotoState: State could not be found", "Invalid Layer Index"}},
        {3, idle, {"Invalid Layer Index"}},
        {-2, idle, {"Invalid Layer Index"}},
        {2, idle, {"Calling Animator.GotoState on Synchronize layer"}},
    };
    for (const Case& c : cases)
    {
        CapturedReports reports;
        m_Animator->GotoState(c.layer, c.state, 0.0f, 0, 0);
        EXPECT_EQ(ReportedTexts(reports, kLogTypeError), c.errors) << c.layer;
        EXPECT_EQ(Goto(2).m_StateID, 0u);
    }
    Unbind();
    CapturedReports quiet;
    // Layer 5 would be an invalid index on a bound animator. Unbound, the call has to return
    // before that check and stay silent.
    m_Animator->GotoState(5, idle, 0.0f, 0, 0);
    EXPECT_TRUE(quiet.Managed().empty());
}

TEST_F(AnimatorParametersTest, StateAndTransitionInfoFollowTheStateMachineMemory)
{
    StateMachineMemory& machine = Machine(0);
    // The normalized time counts cycles: 1.25 is a quarter into the second one. It must come back
    // as it is, not wrapped to 0.25.
    machine.m_CurrentStatePreviousTime = 1.25f;
    machine.m_CurrentStateDuration = 2.0f;
    AnimatorStateInfo info;
    // The flag chooses the state: true asks for the current one, false for the next one, which
    // exists only during a transition.
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, true, info));
    EXPECT_EQ(info.m_NameHash, StringToHash("Idle"));
    EXPECT_EQ(info.m_PathHash, StringToHash("Base.Idle"));
    EXPECT_EQ(info.m_NormalizedTime, 1.25f);
    EXPECT_EQ(info.m_Length, 2.0f);
    EXPECT_EQ(info.m_Tag, StringToHash("Calm"));
    EXPECT_EQ(info.m_Loop, 1);

    // Outside a transition there is no next state and no transition; the records stay as given.
    AnimatorStateInfo next;
    AnimatorTransitionInfo transition;
    EXPECT_FALSE(m_Animator->GetAnimatorStateInfo(0, false, next));
    EXPECT_FALSE(m_Animator->GetAnimatorTransitionInfo(0, transition));
    EXPECT_FALSE(m_Animator->IsInTransition(0));
    EXPECT_EQ(next.m_NameHash, 0u);
    EXPECT_EQ(transition.m_Name, 0u);

    // The transition is laid out by hand instead of being evaluated, so all the fields the queries
    // read must be set: the flag, the next state with its times, and the transition's id and time.
    machine.m_InTransition = true;
    machine.m_NextStateIndex = 1;
    machine.m_NextStatePreviousTime = 0.1f;
    machine.m_NextStateDuration = 1.0f;
    machine.m_TransitionId = 0; // the current state's first transition
    machine.m_TransitionTime = 0.4f;
    EXPECT_TRUE(m_Animator->IsInTransition(0));
    ASSERT_TRUE(m_Animator->GetAnimatorStateInfo(0, false, next));
    EXPECT_EQ(next.m_NameHash, StringToHash("Walk"));
    EXPECT_EQ(next.m_NormalizedTime, 0.1f);
    // Walk never sets its loop flag, unlike Idle, so this also shows that the values come from the
    // next state and not from the current one.
    EXPECT_EQ(next.m_Loop, 0);
    ASSERT_TRUE(m_Animator->GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_Name, 77u);
    EXPECT_EQ(transition.m_UserID, 5u);
    EXPECT_EQ(transition.m_NormalizedTime, 0.4f);

    // A damaged next state index is no state; an id no transition has gives zero ids.
    machine.m_NextStateIndex = 9;
    // Base has only two states, so index 9 must be rejected by a range check even though the
    // machine is still marked as in transition.
    EXPECT_FALSE(m_Animator->GetAnimatorStateInfo(0, false, next));
    machine.m_TransitionId = 12345;
    // The query still succeeds, because the machine is in a transition; only the ids of that
    // transition are unknown.
    ASSERT_TRUE(m_Animator->GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.m_Name, 0u);
    EXPECT_EQ(transition.m_UserID, 0u);

    CapturedReports reports;
    EXPECT_FALSE(m_Animator->GetAnimatorStateInfo(7, true, info));
    EXPECT_EQ(ReportedTexts(reports, kLogTypeError), std::vector<std::string>{"Invalid Layer Index"});
}

TEST_F(AnimatorParametersTest, MatchTargetSchedulesWithinTheCurrentCycle)
{
    struct Case
    {
        bool loop;
        float normalizedTime;
        float start;
        float target;
        bool stored;
        float expectedStart;
        float expectedTarget;
    };
    // Start and target are fractions of a cycle and are moved into the cycle being played. At 1.7
    // the window 0.2 to 0.6 becomes 1.2 to 1.6, which has passed, so a looping state gets 2.2 to
    // 2.6. At 1.3 the window has begun, so the start moves up to 1.3 and the target stays 1.6. A
    // target before its start, 0.8 and 0.3, ends one cycle later, at 1.3.
    const Case cases[] = {
        {true, 1.3f, 0.2f, 0.6f, true, 1.3f, 1.6f}, // started: matching starts now
        {true, 1.7f, 0.2f, 0.6f, true, 2.2f, 2.6f}, // both passed: the next cycle
        {true, 0.1f, 0.2f, 0.6f, true, 0.2f, 0.6f}, // both ahead
        {true, 0.5f, 0.8f, 0.3f, true, 0.8f, 1.3f}, // the target wraps into the next cycle
        {false, 0.7f, 0.2f, 0.6f, false, 0, 0},     // a state that does not loop never comes back
        {false, 1.3f, 0.2f, 0.6f, false, 0, 0},     // nor after its end
    };
    const MatchTargetWeightMask mask{Vector3f(1.0f, 0.0f, 1.0f), 0.5f};
    for (const Case& c : cases)
    {
        // A stored request blocks later ones, so each case must begin with an empty request and no
        // target index; otherwise only the first case would be scheduled.
        m_Animator->GetMatchTargetRequest() = MatchTargetRequest();
        m_Input->m_TargetIndex = -1;
        Machine(0).m_CurrentStatePreviousTime = c.normalizedTime;
        // The state is handed out as const, but it lies in the controller this fixture built and
        // owns, so its loop flag can be switched for each case.
        const_cast<StateConstant*>(m_Controller->GetStateMachine(0)->GetState(0))->m_Loop = c.loop;
        m_Animator->MatchTarget(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), 2, mask, c.start, c.target);
        const MatchTargetRequest& request = m_Animator->GetMatchTargetRequest();
        SCOPED_TRACE(c.normalizedTime);
        if (!c.stored)
        {
            // A start time of -1 marks an empty request. The target index on the input must stay
            // unset too, because the schedule is split over both places.
            EXPECT_EQ(request.m_StartTime, -1.0f);
            EXPECT_EQ(m_Input->m_TargetIndex, -1);
            continue;
        }
        // The start is kept in the animator's request, while the target time and index go to the
        // avatar input. The tolerance covers the rounding of sums such as 1.7 moved on to 2.2.
        EXPECT_NEAR(request.m_StartTime, c.expectedStart, 1e-5f);
        EXPECT_NEAR(m_Input->m_TargetTime, c.expectedTarget, 1e-5f);
        EXPECT_EQ(m_Input->m_TargetIndex, 2);
        // The request remembers which state it was made for by the hash of the state's short name,
        // not of its path.
        EXPECT_EQ(request.m_StateNameHash, StringToHash("Idle"));
        EXPECT_EQ(request.m_Position, Vector3f(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(request.m_Rotation.w, 1.0f); // a zero rotation becomes the identity
        EXPECT_EQ(request.m_Mask.m_RotationWeight, 0.5f);
        EXPECT_EQ(request.m_Mask.m_PositionXYZWeight.y, 0.0f);
    }

    // A pending match is kept; layer 0 in a transition, or a bad target index, stores nothing.
    const_cast<StateConstant*>(m_Controller->GetStateMachine(0)->GetState(0))->m_Loop = true;
    // The last case left the state not looping and at 1.3, where nothing can be scheduled. At 0.1
    // the window 0.2 to 0.6 lies ahead and is stored unchanged.
    Machine(0).m_CurrentStatePreviousTime = 0.1f;
    m_Animator->MatchTarget(Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 2, mask, 0.2f, 0.6f);
    const float pending = m_Animator->GetMatchTargetRequest().m_StartTime;
    ASSERT_NEAR(pending, 0.2f, 1e-5f);
    // Taken alone this call would be valid and would store a start of 0.9 and a position of 9, so
    // unchanged values prove that the pending match won.
    m_Animator->MatchTarget(Vector3f(9.0f, 9.0f, 9.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1, mask, 0.9f, 0.95f);
    EXPECT_EQ(m_Animator->GetMatchTargetRequest().m_StartTime, pending);
    EXPECT_EQ(m_Animator->GetMatchTargetRequest().m_Position.x, 1.0f);
    // The pending match has to go first, or it would be the reason for the refusal and the
    // transition would not be tested.
    m_Animator->GetMatchTargetRequest() = MatchTargetRequest();
    Machine(0).m_InTransition = true;
    m_Animator->MatchTarget(Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 1, mask, 0.9f, 0.95f);
    EXPECT_EQ(m_Animator->GetMatchTargetRequest().m_StartTime, -1.0f);
    // Likewise the transition ends here, so that the bad target index is the only thing left to
    // refuse the next call.
    Machine(0).m_InTransition = false;
    CapturedReports reports;
    m_Animator->MatchTarget(Vector3f(), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 6, mask, 0.9f, 0.95f);
    EXPECT_EQ(ReportedTexts(reports, kLogTypeError), std::vector<std::string>{"Invalid Target Index"});
    EXPECT_EQ(m_Animator->GetMatchTargetRequest().m_StartTime, -1.0f);
}

TEST_F(AnimatorParametersTest, GoalsAndLookAtWriteTheFullHumanPose)
{
    m_Animator->SetGoalPosition(human::kRightHandGoal, Vector3f(1.0f, 2.0f, 3.0f));
    m_Animator->SetGoalWeightPosition(human::kRightHandGoal, 0.75f);
    m_Animator->SetLookAtPosition(Vector3f(4.0f, 5.0f, 6.0f));
    m_Animator->SetLookAtWeightY(0.5f);
    EXPECT_EQ(m_Animator->GetGoalPosition(human::kRightHandGoal), Vector3f(1.0f, 2.0f, 3.0f));
    // The stored translation has four components; the fourth must be 0 after a write from a
    // three-component vector.
    EXPECT_EQ(m_Pose.m_GoalArray[human::kRightHandGoal].m_X.t.w, 0.0f);
    EXPECT_EQ(m_Pose.m_GoalArray[human::kRightHandGoal].m_WeightT, 0.75f);
    EXPECT_EQ(m_Pose.m_LookAtPosition.z, 6.0f);
    EXPECT_EQ(m_Pose.m_LookAtWeight.y, 0.5f);

    // The goal's rotation times its axis rotation: for an identity goal, the axis rotation.
    const Quaternionf feet = m_Animator->GetGoalRotation(human::kLeftFootGoal);
    // This goal was never written, so it still holds the identity and the result is the left
    // foot's axis rotation alone.
    EXPECT_NEAR(feet.x, 0.5f, 1e-5f);
    EXPECT_NEAR(feet.y, -0.5f, 1e-5f);
    EXPECT_NEAR(feet.w, 0.5f, 1e-5f);
    // A half turn about z makes the order of the product visible: with the axis rotation on the
    // left, x would come out as +0.707107 instead of -0.707107.
    m_Pose.m_GoalArray[human::kRightHandGoal].m_X.q = math::float4(0.0f, 0.0f, 1.0f, 0.0f);
    const Quaternionf hand = m_Animator->GetGoalRotation(human::kRightHandGoal);
    // (0, 0, 1, 0) · (0, s, 0, s) = (−s, 0, s, 0) with s = 0.707107.
    EXPECT_NEAR(hand.x, -0.707107f, 1e-5f);
    EXPECT_NEAR(hand.z, 0.707107f, 1e-5f);
    EXPECT_NEAR(hand.w, 0.0f, 1e-5f);

    CapturedReports reports;
    for (int goal : {4, -1})
    {
        EXPECT_EQ(m_Animator->GetGoalPosition(goal), Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(m_Animator->GetGoalRotation(goal).w, 1.0f);
        m_Animator->SetGoalPosition(goal, Vector3f(7.0f, 7.0f, 7.0f));
    }
    // Three calls for each of the two bad indices make six errors: the getters report as well as
    // the setter, besides returning zero or the identity.
    EXPECT_EQ(ReportedTexts(reports, kLogTypeError), std::vector<std::string>(6, "Invalid Goal Index"));

    // Without a human pose: zero, identity, and nothing written.
    m_Output.m_HumanPoseOutput = nullptr;
    EXPECT_EQ(m_Animator->GetGoalPosition(human::kRightHandGoal), Vector3f(0.0f, 0.0f, 0.0f));
    m_Animator->SetLookAtWeightY(0.9f);
    // The pose still holds the 0.5 from the earlier call. The write of 0.9 had no pose to go to
    // and was dropped.
    EXPECT_EQ(m_Pose.m_LookAtWeight.y, 0.5f);
    EXPECT_EQ(m_Animator->GetBoneTransform(10), nullptr); // no avatar
    EXPECT_EQ(m_Animator->GetLeftFeetBottomHeight(), 0.0f);
}

TEST_F(AnimatorParametersTest, BoneTransformIsTheTransformBoundToTheHumanBone)
{
    // The animator's own set, bound over a humanoid hierarchy below it.
    Unbind();
    const std::vector<BoneDescription> bones = DemoHumanoidHierarchy();
    std::vector<Transform*> transforms;
    std::vector<int> made;
    // A parent's transform is looked up in the list built so far, so the hierarchy must name each
    // parent before its children. A negative parent hangs the bone directly below the animator's
    // object.
    for (const BoneDescription& bone : bones)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(bone.name.c_str(), {"Transform"});
        made.push_back(gameObject->GetInstanceID());
        Transform* parent = bone.parent < 0 ? m_Animator->GetGameObjectPtr()->GetTransformPtr() : transforms[bone.parent];
        gameObject->GetTransformPtr()->SetParent(parent);
        transforms.push_back(gameObject->GetTransformPtr());
    }
    auto* avatar = static_cast<Avatar*>(Object::Produce(Avatar::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    const int avatarID = avatar->GetInstanceID();
    ASSERT_TRUE(BuildAvatar(*avatar, bones, true));
    // The transforms are already in place and the avatar is built, so the binding that must exist
    // after this call can find the bones in the hierarchy.
    m_Animator->SetAvatar(avatar);
    ASSERT_NE(m_Animator->GetRuntimeSet().m_AvatarBinding, nullptr);

    // The argument is a human bone index, not a position in the bone list: human bone 10 is entry
    // 4 of the hierarchy. For the hips both happen to be 0.
    EXPECT_EQ(m_Animator->GetBoneTransform(10), transforms[4]); // Head
    EXPECT_EQ(m_Animator->GetBoneTransform(0), transforms[0]);  // Hips
    for (int bone : {23, 54, -1}) // the jaw is not bound; past the bones; negative
        EXPECT_EQ(m_Animator->GetBoneTransform(bone), nullptr) << bone;
    EXPECT_EQ(m_Animator->GetLeftFeetBottomHeight(), avatar->GetLeftFeetBottomHeight());

    m_Animator->ClearBindings();
    EXPECT_EQ(m_Animator->GetBoneTransform(10), nullptr); // not bound: quietly none
    // The animator lets go of the avatar before the avatar is destroyed below. Setting an avatar
    // can create bindings, as seen above, so they are cleared once more afterwards.
    m_Animator->SetAvatar(nullptr);
    m_Animator->ClearBindings();
    // Ids are looked up again instead of using the stored transforms, so an object that is already
    // gone is skipped rather than destroyed twice.
    for (int id : made)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectChecked(object);
    if (Object* object = Object::IDToPointer(avatarID))
        Object::DestroySingleObject(object);
}
