// The animator's script interface through the real runtime (the test module
// "OrvelAnimatorTests.dll", Managed/AnimatorProbe.cs): a script on the animator's game object finds
// it with GetComponent<Animator>(), sets its parameters by name and reads the state of a layer
// back through the managed records; Play, the IK and look-at calls, target matching and the
// settings reach the animator with their values intact.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Tests/Scripts/AnimationScriptWorld.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorController.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/ControllerBuilder.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Bindings/ScriptBindingServices.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"

using namespace tarvok;

namespace
{
// Drives a bound animator from a managed probe script and checks both ends: the text the script
// returns and the native memory behind the animator. The fixture builds a controller with two
// states and two clips, puts the animator and the probe on one game object, and binds the animator
// before a test runs. Tests write layer times straight into the state machine memory instead of
// advancing frames, then call probe methods by name. Errors and warnings raised on the way are
// captured and compared as ordered lists.
constexpr const char* kAnimatorTestsModule = "OrvelAnimatorTests.dll";

MonoManager* EnsureAnimatorScriptWorld()
{
    // The animator's own classes are registered in the callback, since the fixture produces a
    // controller by class ID and adds an animator as soon as the world is up.
    return StartAnimationScriptWorld(kAnimatorTestsModule, {GetAnimatorInternalCalls()}, [] {
        Avatar::RegisterClassID();
        RuntimeAnimatorController::RegisterClassID();
        AnimatorController::RegisterClassID();
        Animator::RegisterClassID();
    });
}

// Keeps the order in which the messages were logged, so comparing the result with a list checks
// the sequence and the number of messages as well as their text.
std::vector<std::string> LoggedTexts(const CapturedReports& reports, int logType)
{
    std::vector<std::string> texts;
    for (const CapturedReports::ManagedLog& log : reports.Managed())
        if (log.logType == logType)
            texts.push_back(log.message);
    return texts;
}

// The script prints a hash as a signed 32-bit number, so the unsigned one is converted before it
// becomes text: 3000000000 would read as -1294967296.
std::string SignedHash(const char* name) { return std::to_string(static_cast<int32_t>(StringToHash(name))); }

class AnimatorScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(EnsureAnimatorScriptWorld(), nullptr) << "the test module did not load";
        // One layer of two looping states (L0S0, L0S1), one clip each; Speed, Go and Mode.
        builder::ControllerDesc desc = builder::MakeLayeredControllerDesc(1, 2, 1);
        // The flag has to be set on the description before BuildController turns it into the
        // controller's data.
        for (builder::StateDesc& state : desc.stateMachines[0].states)
            state.loop = true;
        m_Controller = static_cast<AnimatorController*>(
            Object::Produce(AnimatorController::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_ObjectIDs.push_back(m_Controller->GetInstanceID());
        RuntimeAnimatorController::AnimationClipVector clips;
        // One clip for each of the two states. The clips are produced directly, so Reset and
        // AwakeAfterLoad are called by hand.
        for (int i = 0; i < 2; ++i)
        {
            auto* clip = static_cast<AnimationClip*>(Object::Produce(AnimationClip::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            clip->Reset();
            clip->AwakeAfterLoad(kAwakeMadeFromCode);
            m_ObjectIDs.push_back(clip->GetInstanceID());
            clips.emplace_back(clip);
        }
        // The data is built with the controller's own allocator and handed over with the clips;
        // the controller is awakened only once it has both.
        m_Controller->SetAsset(builder::BuildController(desc, m_Controller->GetAllocator()), clips);
        m_Controller->AwakeAfterLoad(kAwakeMadeFromCode);

        GameObject* dancer = CreateGameObjectWithComponents("Dancer", {"Transform"});
        m_GameObjectID = dancer->GetInstanceID();
        m_Animator = static_cast<Animator*>(AddComponent(*dancer, Animator::kClassID));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        // Binding makes the runtime set, whose memory, input and output the tests reach into
        // directly, so nothing below can work if it fails.
        ASSERT_TRUE(m_Animator->EnsureBound());
        std::string error;
        m_Probe = static_cast<MonoBehaviour*>(AddComponent(*dancer, MonoBehaviour::kClassID, ProbeClass(), &error));
        ASSERT_NE(m_Probe, nullptr) << error;
    }
    void TearDown() override
    {
        // The game object goes first, and with it the animator and the probe, so the controller
        // and the clips are destroyed only when the animator no longer uses them.
        if (Object* object = Object::IDToPointer(m_GameObjectID))
            DestroyObjectChecked(object);
        for (int id : m_ObjectIDs)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
    }

    static ScriptingClass* ProbeClass()
    {
        return EnsureAnimatorScriptWorld()->GetMonoClass("AnimatorProbe", "AnimatorTests", kAnimatorTestsModule);
    }
    // Calls a probe method; its text, or "" for a method without one.
    std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        // The lookup goes by name and number of arguments, not by their types. A method that is
        // not found fails the test and gives "" instead of being invoked.
        MonoMethod* runtimeMethod = mono_class_get_method_from_name(ToMonoClass(ProbeClass()), method, int(arguments.size()));
        EXPECT_NE(runtimeMethod, nullptr) << method;
        if (runtimeMethod == nullptr)
            return "";
        MonoObject* thrown = nullptr;
        MonoObject* result = mono_runtime_invoke(runtimeMethod, ToMonoObject(m_Probe->GetInstance()),
                                                 arguments.empty() ? nullptr : arguments.data(), &thrown);
        EXPECT_EQ(thrown, nullptr) << method << " threw";
        // The result is read as a string without a check of its type, so a probe method called
        // this way must return a string or nothing.
        return result != nullptr && thrown == nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : "";
    }

    // A reference into the live memory, for writing as well as reading. It needs a bound animator
    // and is fetched afresh on each use rather than kept.
    StateMachineMemory& Layer0() { return *m_Animator->GetRuntimeSet().m_ControllerMemory->m_StateMachineMemory[0]; }

    std::vector<int> m_ObjectIDs;
    int m_GameObjectID = 0;
    AnimatorController* m_Controller = nullptr;
    Animator* m_Animator = nullptr;
    MonoBehaviour* m_Probe = nullptr;
};
} // namespace

TEST_F(AnimatorScriptTest, EveryInternalCallNamesAnEngineMethod) { ExpectEngineInternalCalls(GetAnimatorInternalCalls()); }

TEST_F(AnimatorScriptTest, ScriptSetsParametersByNameAndReadsTheLayersState)
{
    // No frame is evaluated, so the times are planted by hand; they come back in the script's text
    // as 0.50 and 1.50.
    Layer0().m_CurrentStatePreviousTime = 0.5f;
    Layer0().m_CurrentStateDuration = 1.5f;
    float speed = 0.75f;
    CapturedReports reports;
    const std::string text = Call("Drive", {&speed});
    EXPECT_EQ(text, "mode=7 current=" + SignedHash("L0S0") + " 0.50 1.50 0 True isIdle=True next=0 0.00 0.00 0 False" +
                        " transition=0 0.00 inTransition=False");
    EXPECT_EQ(LoggedTexts(reports, kLogTypeWarning),
              (std::vector<std::string>{"Parameter type 'Mode' does not match.", "Parameter 'Missing' does not exist."}));
    // Speed is the controller's first float.
    EXPECT_EQ(m_Animator->GetRuntimeSet().m_ControllerMemory->m_Values->m_FloatValues[0], 0.75f);
}

// A state record answers to the state's name and to its full path, and reads its name hash from
// the second; a tag it does not carry does not match.
TEST_F(AnimatorScriptTest, TheStateRecordAnswersToItsNameAndItsPath)
{
    // No state has been played, so the record is that of the state the layer starts in, L0S0.
    EXPECT_EQ(Call("StateNames", {ScriptingStringNew("Layer0.L0S0")}), "True True False True False False False");
}

TEST_F(AnimatorScriptTest, PlayWritesTheGotoRecordOrReportsTheMissingState)
{
    {
        // The capture ends with this block, so the errors provoked here stay apart from the valid
        // call below.
        CapturedReports reports;
        // An unknown name together with layer -1 gives two errors, first for the state and then
        // for the layer, and must leave no request behind.
        int layer = -1;
        Call("PlayState", {ScriptingStringNew("Nowhere"), &layer});
        EXPECT_EQ(LoggedTexts(reports, kLogTypeError),
                  (std::vector<std::string>{"Animator.GotoState: State could not be found", "Invalid Layer Index"}));
    }
    EXPECT_FALSE(Layer0().m_ActiveGotoState);
    int layer = 0;
    Call("PlayState", {ScriptingStringNew("L0S1"), &layer});
    EXPECT_TRUE(Layer0().m_ActiveGotoState);
    // The records are indexed by layer. No update runs between the call and this read, so the
    // request is still pending and can be inspected.
    const animation::GotoStateRecord& record = m_Animator->GetRuntimeSet().m_AvatarInput->m_GotoStateInfos[0];
    EXPECT_EQ(record.m_StateID, StringToHash("L0S1"));
    EXPECT_EQ(record.m_NormalizedTime, 0.0f);
    // A plain Play asks for no transition, so both words stay zero.
    EXPECT_EQ(record.m_TransitionWord0, 0u);
    EXPECT_EQ(record.m_TransitionWord1, 0u);
}

TEST_F(AnimatorScriptTest, GoalsAndLookAtWeightsReachTheHumanPose)
{
    // The animator has no human; the test lends its output a pose for the call.
    human::HumanPose pose;
    animation::AvatarOutput& output = *m_Animator->GetRuntimeSet().m_AvatarOutput;
    ASSERT_EQ(output.m_HumanPoseOutput, nullptr);
    // The pose lives on the stack, so the pointer is taken back right after the calls and before
    // the checks. The assertion above makes sure that null is the right value to restore.
    output.m_HumanPoseOutput = &pose;
    CapturedReports reports;
    Call("LookAt");
    const std::string goals = Call("Goals");
    output.m_HumanPoseOutput = nullptr;
    EXPECT_EQ(pose.m_LookAtWeight.x, 0.3f);
    EXPECT_EQ(pose.m_LookAtWeight.y, 0.5f);
    EXPECT_EQ(pose.m_LookAtWeight.z, 0.5f);
    EXPECT_EQ(pose.m_LookAtWeight.w, 0.5f);
    // The valid goal returns the position and rotation it was given; the refused index reads back
    // as zeros and accounts for the single error.
    EXPECT_EQ(goals, "1.00 2.00 3.00 invalid=0.00 0.00 0.00 rotation=0.71 0.00 0.71 0.00");
    EXPECT_EQ(LoggedTexts(reports, kLogTypeError), std::vector<std::string>{"Invalid Goal Index"});
}

TEST_F(AnimatorScriptTest, MatchTargetPassesItsRecordsIntact)
{
    // 1.3 means the state is 0.3 into its second loop. The start 0.2 has already passed in that
    // loop, so the request starts at the current 1.3; the target 0.6 is still ahead and becomes 1
    // + 0.6 = 1.6.
    Layer0().m_CurrentStatePreviousTime = 1.3f;
    float start = 0.2f;
    float target = 0.6f;
    Call("Match", {&start, &target});
    const MatchTargetRequest& request = m_Animator->GetMatchTargetRequest();
    EXPECT_NEAR(request.m_StartTime, 1.3f, 1e-5f);
    EXPECT_EQ(request.m_Position, Vector3f(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(request.m_Rotation.w, 1.0f);
    EXPECT_EQ(request.m_Mask.m_PositionXYZWeight, Vector3f(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(request.m_Mask.m_RotationWeight, 0.5f);
    // The call's values are split: position, rotation, mask and start time are kept in the
    // animator's request, while the target's index and time go into the avatar input.
    EXPECT_EQ(m_Animator->GetRuntimeSet().m_AvatarInput->m_TargetIndex, 2);
    EXPECT_NEAR(m_Animator->GetRuntimeSet().m_AvatarInput->m_TargetTime, 1.6f, 1e-5f);
}

TEST_F(AnimatorScriptTest, SettingsAndTheControllerGoThroughTheirProperties)
{
    MonoObject* controller = ToMonoObject(GetOrCreateManagedWrapperDirect(m_Controller));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(Call("Settings", {controller}),
              "same=True cleared=True back=True speed=2.50 culling=BasedOnRenderers bone=True feet=0.00 delta=0.00");
    // Read on the native side as well, so a property that only remembered its value in managed
    // code would not pass. The controller was cleared and set back by the script, so the same
    // pointer must be here again.
    EXPECT_EQ(m_Animator->GetSpeed(), 2.5f);
    EXPECT_EQ(m_Animator->GetCullingMode(), Animator::kCullBasedOnRenderers);
    EXPECT_EQ(m_Animator->GetRuntimeAnimatorController(), m_Controller);
}

TEST_F(AnimatorScriptTest, RefusedIndicesAreReportedAndADeadAnimatorRaises)
{
    // The goals are checked where a human pose exists: the test lends the output one.
    human::HumanPose pose;
    animation::AvatarOutput& output = *m_Animator->GetRuntimeSet().m_AvatarOutput;
    output.m_HumanPoseOutput = &pose;
    CapturedReports reports;
    EXPECT_EQ(Call("Refusals"), "True True hash=-873187034 empty=0 null=0");
    // Taken back before the animator is destroyed below, so that its output does not go down
    // holding the address of a local variable.
    output.m_HumanPoseOutput = nullptr;
    // Two refused goal calls and then two refused target calls, one error for each, in the order
    // the script makes them.
    EXPECT_EQ(LoggedTexts(reports, kLogTypeError), (std::vector<std::string>{"Invalid Goal Index", "Invalid Goal Index",
                                                                              "Invalid Target Index", "Invalid Target Index"}));
    EXPECT_EQ(LoggedTexts(reports, kLogTypeWarning), std::vector<std::string>{"Parameter 'nope' does not exist."});

    // The wrapper has to be fetched while the animator is alive, as it is made from the native
    // object. After the destruction m_Animator must not be used; the teardown goes by the game
    // object's ID instead.
    MonoObject* wrapper = ToMonoObject(GetOrCreateManagedWrapperDirect(m_Animator));
    ASSERT_NE(wrapper, nullptr);
    DestroyObjectChecked(m_Animator);
    void* arguments[] = {wrapper};
    MonoMethod* method = mono_class_get_method_from_name(ToMonoClass(ProbeClass()), "DeadAnimator", 1);
    ASSERT_NE(method, nullptr);
    MonoObject* thrown = nullptr;
    // Invoked without an instance because the method is static, which the Call helper does not
    // cover. The script catches the exception itself and returns it as text, so nothing may be
    // thrown out to here.
    MonoObject* result = mono_runtime_invoke(method, nullptr, arguments, &thrown);
    ASSERT_EQ(thrown, nullptr);
    EXPECT_EQ(ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)), "NullReferenceException []");
}
