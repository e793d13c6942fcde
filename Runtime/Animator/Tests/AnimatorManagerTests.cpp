// The animator manager over real animators: the two lists, the frame gate (a zero delta at time
// scale 1 does not run, a zero time scale with real time does, and the unscaled mode advances),
// fixed-step animators, an invisible animator that keeps walking with its bones still, the three
// ways root motion goes (a script's OnAnimatorMove, a body that takes OnAnimatorMoveBuiltin, the
// transform), OnAnimatorIK per IK layer in order, SampleClip, the module step entries, the
// target-matching correction landing at full progress, and a few frames that allocate nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animator/AnimatorManager.h"
#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorRegistration.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/StateMachineMemory.h"
#include "Runtime/Animator/TargetMatching.h"
#include "Runtime/Animator/Tests/AnimatorDancerFixture.h"
#include "Runtime/Animator/Tests/AvatarTestSupport.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/ScriptCalls.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/ModuleCallbackTable.h"

namespace animator_manager_tests
{
using namespace dancerfixture;
using tarvok::math::float4;
using tarvok::math::xform;

// The seconds that the time manager sees as real time. Only Frame() moves them on, so the deltas
// do not depend on how fast the machine runs.
double s_ManagerClock = 0.0;
double ManagerTestClock()
{
    return s_ManagerClock;
}

// The log shared by the message handlers below, in the order of the calls. SetUp clears it, and a
// test clears it again between its own steps.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// What the recorder does when the animator moves: for "OnAnimatorMove", put the transform at
// (5, 0, 0); for "OnAnimatorMoveBuiltin", take the move when asked to.
bool s_TakeBuiltinMove = false;

// Moves the object to a place that root motion would not reach, so a test can tell the script's
// position from the animator's.
void OnRecorderAnimatorMove(Object* receiver, int, MessageData&)
{
    Calls().push_back("move");
    auto* recorder = static_cast<Component*>(receiver);
    recorder->GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(5, 0, 0));
}

// Logs whether the offered move goes forward: std::to_string of the comparison gives "1" or "0",
// hence "builtin dz>0 1".
void OnRecorderAnimatorMoveBuiltin(Object*, int, MessageData& data)
{
    AnimatorMovePayload* payload = GetAnimatorMovePayload(data);
    ASSERT_NE(payload, nullptr);
    Calls().push_back("builtin dz>0 " + std::to_string(payload->m_DeltaPosition.z > 0.0f));
    // This is the answer to the animator: when true, the receiver has taken the move and the
    // animator leaves the transform alone.
    payload->m_Handled = s_TakeBuiltinMove;
}

// The message carries the layer index as its int, so the log shows which layers sent it and in
// what order.
void OnRecorderAnimatorIK(Object*, int, MessageData& data)
{
    Calls().push_back("ik " + std::to_string(data.GetInt()));
}

// Reads the time of the first state machine, or -1 without controller memory, which can't be
// mistaken for the 0 of a state just entered. The tests compare it with elapsed seconds, which
// works because the dancers' clips last 1 s.
float CurrentStateTime(Animator& animator)
{
    const auto* memory = animator.GetRuntimeSet().m_ControllerMemory;
    if (memory == nullptr || memory->m_StateMachineCount == 0)
        return -1.0f;
    return memory->m_StateMachineMemory[0].Get()->m_CurrentStatePreviousTime;
}

// Searches depth first below the given transform, which is not itself compared, and returns the
// first match or null.
Transform* FindDancerBone(Transform& transform, const std::string& name)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform* child = transform.GetChild(i);
        if (child == nullptr)
            continue;
        // The name is a std::string, so this compares the text and not two pointers.
        if (name == child->GetGameObjectPtr()->GetName())
            return child;
        if (Transform* found = FindDancerBone(*child, name))
            return found;
    }
    return nullptr;
}

// The name must be a bone of this dancer, as the result is dereferenced. The default dancer of 7
// bones has "Hips" and "B1" to "B6".
Transform& BoneTransform(Animator& animator, const char* name)
{
    Transform* found = FindDancerBone(*animator.GetGameObjectPtr()->GetTransformPtr(), name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// Runs the real manager on a clock that the tests control. The helpers make dancers from shared
// assets and drive them in two ways: Frame() followed by the manager's passes, or Evaluate() on
// one animator directly.
class AnimatorManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureSceneClassesRegistered();
        EnsureAvatarClassRegistered();
        // Classes stay registered for the life of the program, so this block runs only if no
        // earlier suite has registered Animator.
        if (Object::ClassIDToClassRecord(Animator::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Animator::kClassID, &Animator::RegisterClass, nullptr, nullptr, nullptr);
            RegisterClassCallbacks(AnimatorController::kClassID, &AnimatorController::RegisterClass, nullptr, nullptr, nullptr);
            if (Object::ClassIDToClassRecord(AnimationClip::kClassID) == nullptr)
                RegisterClassCallbacks(AnimationClip::kClassID, &AnimationClip::RegisterClass, nullptr, nullptr, nullptr);
            TimeManager::RegisterClassID();
            Object::InitializeAllClasses();
            Object::CallClassCleanupFunctions();
        }
    }

    // The order counts: registry first, then the classes and services, then the recorder's
    // handlers, then InitializeMessageHandlers. The clock is replaced before the time manager is
    // made and reset, so that it starts from 0.
    void SetUp() override
    {
        Calls().clear();
        s_TakeBuiltinMove = false;
        // Taken before the fixture makes its own objects, so TearDown can compare against it.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        AnimatorController::InitializeClass();
        Animator::InitializeClass();
        RegisterAnimatorServices();
        RegisterMessageHandler(TestRecorder::kClassID, kAnimatorMove, &OnRecorderAnimatorMove, 0);
        // Each handler is registered with the kind of parameter it reads from the message data:
        // the root-motion payload here, an int for IK.
        RegisterMessageHandler(TestRecorder::kClassID, kAnimatorMoveBuiltin, &OnRecorderAnimatorMoveBuiltin,
                               kMessageParameterRootMotion);
        RegisterMessageHandler(TestRecorder::kClassID, kAnimatorIK, &OnRecorderAnimatorIK, kMessageParameterInt);
        InitializeMessageHandlers();
        m_Manager = GetAnimatorManagerPtr();
        ASSERT_NE(m_Manager, nullptr);
        m_Scheduler = std::make_unique<JobScheduler>(2);
        // The manager only borrows the scheduler; the fixture owns it and takes it back in
        // TearDown.
        m_Manager->SetJobScheduler(m_Scheduler.get());

        // The former clock is kept, because the function is global and other suites need it back.
        m_PreviousClock = SetTimeSinceStartupFunction(&ManagerTestClock);
        s_ManagerClock = 0.0;
        m_Time = static_cast<TimeManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Time->Reset();
        m_Time->AwakeAfterLoad(kAwakeMadeFromCode);
        // The passes read their deltas from the time manager found in the context, so it has to be
        // this one.
        SetManagerInContext(ManagerContext::kTimeManager, m_Time);
        m_Time->ResetTime();
        m_Time->Update(); // the first frame after a reset stands still,
        m_Time->Update(); // the next takes one nominal step
    }

    // Takes things down from user to used: dancers before the avatars, controllers and clips they
    // refer to, then the time manager, the scheduler and the classes.
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_Assets.Destroy();
        m_Humans.Destroy();
        // Cleared before the object is destroyed, so that the context never points at a dead
        // manager.
        SetManagerInContext(ManagerContext::kTimeManager, nullptr);
        Object::DestroySingleObject(m_Time);
        SetTimeSinceStartupFunction(m_PreviousClock);
        // The manager has to let go of the scheduler before reset() destroys it.
        m_Manager->SetJobScheduler(nullptr);
        m_Scheduler.reset();
        Animator::CleanupClass();
        UnregisterAnimatorServices();
        GameObject::CleanupClass();
        // Compares with the count from SetUp, so a helper that makes an object must also have it
        // destroyed here.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // The next frame: real time moves by realDelta at the given time scale.
    void Frame(double realDelta, float timeScale = 1.0f)
    {
        // Scale and clock are set before Update(), which works out this frame's delta from them.
        // Frame(0.25, 0) gives a scaled delta of 0 while 0.25 s of real time pass.
        m_Time->SetTimeScale(timeScale);
        s_ManagerClock += realDelta;
        m_Time->Update();
    }

    // The first call builds the assets, 7 bones, 2 layers and 3 clips, and later dancers share
    // them. A test that fills m_Assets itself must therefore not mix its dancers with these.
    Animator& Dancer(const char* name = "Dancer", std::initializer_list<const char*> extra = {})
    {
        if (m_Assets.avatar == nullptr)
            m_Assets.Build(7, 2, 3);
        Animator& animator = MakeDancer(m_Assets, name, m_GameObjects, extra);
        // Without this the bones would not be posed, as the test of the invisible animator shows.
        animator.SetVisible(true);
        return animator;
    }

    // Adds a recorder whose mask says which script messages it takes. A mask of 0 still receives
    // the built-in move.
    TestRecorder& Recorder(Animator& animator, uint32_t mask)
    {
        auto* recorder = static_cast<TestRecorder*>(AddComponent(*animator.GetGameObjectPtr(), TestRecorder::kClassID));
        recorder->m_Label = "recorder";
        recorder->m_Mask = mask;
        // Needed after the mask is set, because the game object keeps a summary of what its
        // components support.
        animator.GetGameObjectPtr()->UpdateSupportedMessages();
        return *recorder;
    }

    // Hands one animator straight to the manager, past the lists and the frame gate, so the delta
    // is exactly the one given. The two flags choose which passes run.
    void Evaluate(Animator& animator, float delta, bool controller = true, bool pose = true)
    {
        Animator* list[] = {&animator};
        m_Manager->UpdateAnimators(list, 1, delta, controller, pose, delta);
    }

    AnimatorManager* m_Manager = nullptr;
    std::unique_ptr<JobScheduler> m_Scheduler;
    TimeManager* m_Time = nullptr;
    TimeSinceStartupFunction m_PreviousClock = nullptr;
    // Separate sets, because a test may need a humanoid with layers of its own; an unused set has
    // no ids and its Destroy() does nothing.
    DancerAssets m_Assets;
    DancerAssets m_Humans;
    // Instance ids of the dancers' root objects; those already destroyed are skipped in TearDown.
    std::vector<int> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};
} // namespace animator_manager_tests

using namespace animator_manager_tests;

TEST_F(AnimatorManagerTest, ListsFollowTheUpdateModeAndRemovalMovesTheLastEntry)
{
    Animator& a = Dancer("A");
    Animator& b = Dancer("B");
    Animator& c = Dancer("C");
    ASSERT_EQ(m_Manager->GetAnimators().size(), 3u);
    EXPECT_EQ(c.GetNormalListIndex(), 2);

    // The list goes from [A, B, C] to [C, B]. Nothing is shifted, so only the index stored in C
    // has to change. An index of -1 means not in that list.
    m_Manager->RemoveAnimator(a);
    EXPECT_EQ(a.GetNormalListIndex(), -1);
    EXPECT_EQ(c.GetNormalListIndex(), 0) << "the last entry takes the freed place";
    EXPECT_EQ(m_Manager->GetAnimators()[0], &c);
    EXPECT_EQ(b.GetNormalListIndex(), 1);

    // Update mode 1 goes to the physics list; an animator without a controller to none.
    a.SetUpdateMode(Animator::kUpdateAnimatePhysics);
    // The list is chosen from the update mode at the time of adding, which is why the mode is set
    // first.
    m_Manager->AddAnimator(a);
    EXPECT_EQ(a.GetPhysicsListIndex(), 0);
    EXPECT_EQ(a.GetNormalListIndex(), -1);
    m_Manager->RemoveAnimator(b);
    b.SetRuntimeAnimatorController(nullptr);
    m_Manager->AddAnimator(b);
    EXPECT_FALSE(b.IsInManagerList());
}

TEST_F(AnimatorManagerTest, FrameGate)
{
    struct Case
    {
        float delta;
        float scale;
        double real;
        bool opens;
    };
    // Passing scaled time opens the gate. With a delta of 0 it opens only if the time scale is
    // about 0 and real time has passed. 5e-7 still counts as zero, while 0.5 does not.
    const Case cases[] = {
        {0.02f, 1.0f, 0.02, true}, {0.0f, 1.0f, 0.02, false}, {0.0f, 0.0f, 0.02, true},
        {0.0f, 0.0f, 0.0, false},  {0.0f, 5e-7f, 0.02, true}, {0.0f, 0.5f, 0.02, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnimatorManager::FrameGateOpens(c.delta, c.scale, c.real), c.opens)
            << c.delta << " " << c.scale << " " << c.real;
}

TEST_F(AnimatorManagerTest, ZeroTimeScaleStillDrivesAnimatorsAndTheUnscaledOneAdvances)
{
    Animator& scaled = Dancer("Scaled");
    Animator& unscaled = Dancer("Unscaled");
    unscaled.SetUpdateMode(Animator::kUpdateUnscaledTime);

    // Time scale 1 with no time passing: the passes do not run.
    m_Time->SetTime(m_Time->GetCurTime());
    ASSERT_EQ(m_Time->GetDeltaTime(), 0.0f);
    // -1 is a mark that no pass would write. Finding it unchanged after the call shows that the
    // animator was not evaluated, which a 0 could not show.
    scaled.GetRuntimeSet().m_AvatarInput->m_DeltaTime = -1.0f;
    m_Manager->ControllerPass();
    EXPECT_EQ(scaled.GetRuntimeSet().m_AvatarInput->m_DeltaTime, -1.0f);
    const float before = CurrentStateTime(unscaled);
    // Both start from the same time, so one value serves for the two comparisons at the end.
    ASSERT_EQ(CurrentStateTime(scaled), before);

    // Paused: both are driven, only the unscaled one sees the real time.
    Frame(0.25, 0.0f);
    ASSERT_EQ(m_Time->GetDeltaTime(), 0.0f);
    m_Manager->ControllerPass();
    m_Manager->PosePass();
    EXPECT_TRUE(scaled.IsInManagerList());
    // A 0 in place of the earlier -1 proves that the pass did reach this animator and gave it a
    // delta of zero.
    EXPECT_EQ(scaled.GetRuntimeSet().m_AvatarInput->m_DeltaTime, 0.0f);
    EXPECT_NEAR(unscaled.GetRuntimeSet().m_AvatarInput->m_DeltaTime, 0.25f, 1e-6f);
    EXPECT_GT(CurrentStateTime(unscaled), before);
    EXPECT_FLOAT_EQ(CurrentStateTime(scaled), before);
}

TEST_F(AnimatorManagerTest, AnimatePhysicsModeEvaluatesOnlyInFixedSteps)
{
    Animator& animator = Dancer();
    // The animator was put in the normal list when it was made. It is taken out and added again so
    // that the new mode decides its list.
    m_Manager->RemoveAnimator(animator);
    animator.SetUpdateMode(Animator::kUpdateAnimatePhysics);
    m_Manager->AddAnimator(animator);
    ASSERT_EQ(m_Manager->GetFixedAnimators().size(), 1u);

    Frame(0.1);
    ASSERT_GT(m_Time->GetDeltaTime(), 0.0f);
    // The same mark as in the test above: a per-frame pass that touched this animator would
    // replace the -1.
    animator.GetRuntimeSet().m_AvatarInput->m_DeltaTime = -1.0f;
    m_Manager->ControllerPass();
    m_Manager->PosePass();
    EXPECT_EQ(animator.GetRuntimeSet().m_AvatarInput->m_DeltaTime, -1.0f) << "the per-frame passes never touch it";
    EXPECT_EQ(CurrentStateTime(animator), 0.0f);

    m_Manager->FixedControllerPass();
    // The step is the fixed one and not the 0.1 s of the frame before it.
    EXPECT_FLOAT_EQ(animator.GetRuntimeSet().m_AvatarInput->m_DeltaTime, m_Time->GetFixedDeltaTime());
    EXPECT_NEAR(CurrentStateTime(animator), m_Time->GetFixedDeltaTime(), 1e-5f);
}

TEST_F(AnimatorManagerTest, InvisibleAnimatorWalksOnWhileItsBonesKeepTheirPose)
{
    Animator& animator = Dancer();
    animator.SetVisible(false);
    Transform& bone = BoneTransform(animator, "B3");
    // The clips turn the bones about z, so the z part of the rotation is enough to see whether a
    // pose was written.
    const Quaternionf rest = bone.GetLocalRotation();
    Transform& root = *animator.GetGameObjectPtr()->GetTransformPtr();

    Evaluate(animator, 0.25f);
    Evaluate(animator, 0.25f);
    EXPECT_NEAR(CurrentStateTime(animator), 0.5f, 1e-5f) << "the state machine advances";
    // At "Speed" 0.5 the clips walking 1 and 2 units per second blend to about 1.5, so half a
    // second moves the object by roughly 0.75.
    EXPECT_GT(root.GetPosition().z, 0.1f) << "root motion moves the game object";
    // An exact comparison, since the value must not have been written at all.
    EXPECT_EQ(bone.GetLocalRotation().z, rest.z) << "the bones are not posed";

    animator.SetVisible(true);
    // This step ends at 0.75 s, where the bones are still turned. Another 0.25 s would close the
    // loop and bring them back to the rest pose, where the next check could not see a difference.
    Evaluate(animator, 0.25f);
    EXPECT_NE(bone.GetLocalRotation().z, rest.z) << "posed again once visible";
}

TEST_F(AnimatorManagerTest, RootMotionGoesToTheScriptOrTheBodyOrTheTransform)
{
    // The transform: the animator moves it itself.
    Animator& plain = Dancer("Plain");
    Evaluate(plain, 0.25f);
    const float moved = plain.GetGameObjectPtr()->GetTransformPtr()->GetPosition().z;
    // A quarter second at about 1.5 units per second gives roughly 0.375, well above the limit.
    EXPECT_GT(moved, 0.1f);

    // A body that takes the move: told of the forward delta, the transform stays where it was.
    Animator& body = Dancer("Body");
    // The mask of 0 leaves out OnAnimatorMove; with that bit set the script would take precedence
    // and the body would not be asked.
    Recorder(body, 0);
    s_TakeBuiltinMove = true;
    Evaluate(body, 0.25f);
    EXPECT_EQ(Calls(), std::vector<std::string>({"builtin dz>0 1"}));
    EXPECT_EQ(body.GetGameObjectPtr()->GetTransformPtr()->GetPosition().z, 0.0f);
    // The delta is still worked out and kept on the animator. It equals the distance the plain
    // dancer moved, as both share the assets and the step.
    EXPECT_NEAR(body.GetDeltaPosition().z, moved, 1e-5f);

    // A receiver of "OnAnimatorMove" stops the built-in motion; the body transform then follows
    // where the script put the object.
    Calls().clear();
    Animator& scripted = Dancer("Scripted");
    Recorder(scripted, kSupportsAnimatorMove);
    Evaluate(scripted, 0.25f);
    // No "builtin" entry appears even though s_TakeBuiltinMove is still true: the script's
    // receiver is served alone.
    EXPECT_EQ(Calls(), std::vector<std::string>({"move"}));
    EXPECT_FLOAT_EQ(scripted.GetAvatarPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(scripted.GetAvatarPosition().z, 0.0f);
}

TEST_F(AnimatorManagerTest, IKLayersSendOnAnimatorIKInLayerOrder)
{
    // A humanoid avatar with 3 layers and one clip each. The list turns the IK pass on for layers
    // 0 and 1 and off for layer 2.
    m_Humans.Build(tarvok::animation::DemoHumanoidHierarchy(), true, 3, 1, false, {true, true, false});
    ASSERT_TRUE(m_Humans.avatar->IsHuman());
    Animator& animator = MakeDancer(m_Humans, "Human", m_GameObjects);
    animator.SetVisible(true);
    Recorder(animator, kSupportsAnimatorIK);

    Evaluate(animator, 0.1f);
    // Only the pose pass runs this time, and the IK messages come again. They belong to that pass
    // and do not need a new controller pass.
    Evaluate(animator, 0.1f, false, true);
    std::vector<std::string> ik;
    // Keeps only the entries that start with "ik ", since root motion may log calls of its own.
    for (const std::string& call : Calls())
        if (call.rfind("ik ", 0) == 0)
            ik.push_back(call);
    EXPECT_EQ(ik, std::vector<std::string>({"ik 0", "ik 1", "ik 0", "ik 1"})) << "layer 2 has no IK pass";

    // Without the receiver bit nothing is sent.
    Calls().clear();
    Animator& silent = MakeDancer(m_Humans, "Silent", m_GameObjects);
    silent.SetVisible(true);
    Evaluate(silent, 0.1f);
    // The message is only built if the check fails, so front() is not called on an empty log.
    EXPECT_TRUE(Calls().empty()) << Calls().front();
}

TEST_F(AnimatorManagerTest, SampleClipPosesTheHierarchyOnlyWithAnAnimatorClip)
{
    Animator& animator = Dancer();
    Transform& bone = BoneTransform(animator, "B3");
    const Quaternionf rest = bone.GetLocalRotation();

    // Putting the id in m_Assets.ids lets TearDown destroy this clip together with the others.
    AnimationClip& legacy = *ProduceAsset<AnimationClip>(m_Assets.ids, "Legacy");
    legacy.SetAnimationType(AnimationClip::kLegacy);
    EXPECT_FALSE(animator.SampleClip(legacy, 0.5f));
    EXPECT_EQ(bone.GetLocalRotation().z, rest.z) << "nothing changed";

    // Clip 2 turns every bone by up to 0.6 radians: at half time the full turn.
    ASSERT_TRUE(animator.SampleClip(*m_Assets.clips[2], 0.5f));
    // Clip 2 has the angle 0.2 x (2 + 1) = 0.6. A rotation stores the sine of half the angle, so z
    // is sin(0.3), about 0.2955.
    EXPECT_NEAR(bone.GetLocalRotation().z, std::sin(0.3f), 1e-4f);
    // The hips rest at height 1 and clip 2 lifts them by 0.05 x 2 = 0.1 at half time.
    EXPECT_NEAR(BoneTransform(animator, "Hips").GetLocalPosition().y, 1.1f, 1e-4f);

    // A generic animator clip without animator data: false.
    AnimationClip& empty = *ProduceAsset<AnimationClip>(m_Assets.ids, "No data");
    empty.SetAnimationType(AnimationClip::kGeneric);
    EXPECT_FALSE(animator.SampleClip(empty, 0.5f));
}

TEST_F(AnimatorManagerTest, ModuleStepEntriesOfTheRegistrationDriveThePasses)
{
    const ModuleCallbackTable& table = GetModuleCallbackTable();
    // ASSERT, because the entries are called through these pointers further down.
    ASSERT_NE(table.animatorFixedWrite, nullptr);
    ASSERT_NE(table.animatorFrameWrite, nullptr);
    ASSERT_NE(table.animatorFrameUpdate, nullptr);
    ASSERT_NE(table.animatorFixedUpdate, nullptr);

    Animator& animator = Dancer();
    Frame(0.2);
    table.animatorFrameUpdate(); // entry 2: the controller pass
    EXPECT_NEAR(CurrentStateTime(animator), 0.2f, 1e-5f);
    // Read after the controller pass, so the change seen below comes from the pose pass alone.
    const Quaternionf rest = BoneTransform(animator, "B3").GetLocalRotation();
    table.animatorFrameWrite(); // entry 1: the pose pass
    EXPECT_NE(BoneTransform(animator, "B3").GetLocalRotation().z, rest.z);
}

TEST_F(AnimatorManagerTest, AFewFramesOfTheManagerAllocateNothing)
{
    for (int i = 0; i < 4; ++i)
        Dancer(("Dancer " + std::to_string(i)).c_str());
    // Time is moved on only once. The passes below all see the same delta of 0.02 s, so the gate
    // stays open without further updates.
    Frame(0.02);
    // The first frames bind the animators and grow the lists and the job arrays (each of the
    // scheduler's groups reserves its array on first use).
    for (int i = 0; i < JobScheduler::kDefaultGroupCount; ++i)
    {
        m_Manager->ControllerPass();
        m_Manager->PosePass();
    }
    // The workers set up their scratch stacks when they start, which is theirs, not the frames'.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Adds up the counts of all memory labels, so an allocation made by a worker thread or another
    // subsystem would show too. That is why the workers get time to settle first.
    auto countAllocations = [] {
        int64_t total = 0;
        for (int label = 0; label < kMemLabelCount; ++label)
            total += GetMemoryManager().GetLabelStats(static_cast<MemoryLabel>(label)).allocations;
        return total;
    };
    const int64_t before = countAllocations();
    // Goes round the scheduler's groups twice, so that a group's array which grew after its first
    // use would also be noticed.
    for (int i = 0; i < 2 * JobScheduler::kDefaultGroupCount; ++i)
    {
        m_Manager->ControllerPass();
        m_Manager->PosePass();
    }
    EXPECT_EQ(countAllocations() - before, 0);
    // Guards against an empty success: if the gate had closed, no pass would have run and nothing
    // would have been allocated either.
    EXPECT_GT(CurrentStateTime(*m_Manager->GetAnimators()[0]), 0.1f) << "the frames did run";
}

TEST(AnimatorTargetMatching, FullProgressLandsThePartOnTheTarget)
{
    using namespace tarvok::animation;
    // A body turned and scaled, a frame delta that turns too, and a part off the body's axis.
    xform avatar;
    avatar.t = float4(1, 0, 2, 0);
    // 0.3827 and 0.9239 are the sine and cosine of 22.5 degrees, so the body is turned by 45
    // degrees about y. The delta below adds about 0.2 radians about the same axis.
    avatar.q = tarvok::math::normalize(float4(0, 0.38268343f, 0, 0.9238795f));
    avatar.s = float4(1.5f, 1.5f, 1.5f, 1);
    xform delta;
    delta.t = float4(0, 0, 0.2f, 0);
    delta.q = tarvok::math::normalize(float4(0, 0.0998f, 0, 0.995f));
    xform part;
    part.t = float4(0.3f, 0.9f, 0.1f, 0);
    part.q = tarvok::math::normalize(float4(0.2f, 0, 0, 0.98f));
    TargetMatchGoal goal;
    goal.m_Position = float4(3, 1, -1, 0);
    goal.m_Rotation = tarvok::math::normalize(float4(0, 0.7f, 0.1f, 0.7f));
    goal.m_RotationWeight = 1.0f;

    // The correction changes its argument in place, so it works on a copy and leaves delta as the
    // starting point for the second half.
    xform corrected = delta;
    CorrectDeltaTowardsTarget(avatar, corrected, part, 1.2f, goal, 1.0f);
    // Applies the corrected delta to the body and gives where the part would end up, which is what
    // has to agree with the goal.
    const xform landed = PredictTargetX(avatar, corrected, part, 1.2f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(landed.t[i], goal.m_Position[i], 1e-4f) << "position lane " << i;
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1
    // and its absolute value is compared.
    const float alignment = std::fabs(tarvok::math::dot(tarvok::math::normalize(landed.q), goal.m_Rotation));
    EXPECT_NEAR(alignment, 1.0f, 1e-5f);

    // Half way with only x and z weighted: the height is left alone, the rest closes half the gap.
    goal.m_RotationWeight = 0.0f;
    goal.m_PositionWeight = float4(1, 0, 1, 0);
    // Where the part would land without correction. At a progress of 0.5 the weighted axes must
    // end midway between this and the goal.
    const xform start = PredictTargetX(avatar, delta, part, 1.2f);
    corrected = delta;
    CorrectDeltaTowardsTarget(avatar, corrected, part, 1.2f, goal, 0.5f);
    const xform half = PredictTargetX(avatar, corrected, part, 1.2f);
    EXPECT_NEAR(half.t.x, (start.t.x + goal.m_Position.x) / 2, 1e-4f);
    EXPECT_NEAR(half.t.y, start.t.y, 1e-5f);
    EXPECT_NEAR(half.t.z, (start.t.z + goal.m_Position.z) / 2, 1e-4f);
    // Compared exactly: with a weight of 0 the rotation has to be left alone and not merely turned
    // by very little.
    EXPECT_EQ(corrected.q, delta.q) << "no rotation weight, no turn";
}

TEST_F(AnimatorManagerTest, TargetMatchingInTheControllerPassLandsAndEndsTheMatch)
{
    m_Humans.Build(tarvok::animation::DemoHumanoidHierarchy(), true, 1, 1, false, {});
    Animator& animator = MakeDancer(m_Humans, "Matched", m_GameObjects);
    // The runtime set is filled by binding, so this must succeed before the set's input and memory
    // are used.
    ASSERT_TRUE(animator.EnsureBound());
    AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    // The root (target 0) to (0.5, 0, 2) by the time already reached: the full correction now.
    MatchTargetRequest& request = animator.GetMatchTargetRequest();
    request.m_StartTime = 0.0f;
    // The match applies to the state with this hash. "Dance" is the only state of the dancers'
    // machines.
    request.m_StateNameHash = tarvok::CRC32("Dance");
    request.m_Position = Vector3f(0.5f, 0.0f, 2.0f);
    set.m_AvatarInput->m_TargetIndex = 0;
    set.m_AvatarInput->m_TargetTime = 0.0f;
    // Called after the request and the target are set, and before the record is made, so that the
    // job sees this frame's input.
    animator.PrepareFrame(0.1f);

    AnimatorJobRecord record = MakeAnimatorJobRecord(animator);
    // A job must not run on a record its check refuses. Here the test calls both itself, without
    // the manager or its scheduler.
    ASSERT_TRUE(ControllerPassJobReady(record));
    ControllerPassJob(&record);
    const xform& body = set.m_AvatarMemory->m_AvatarX;
    // The target output is relative to the body, so it is multiplied by the body's transform to
    // give the place in the world.
    const xform landed = tarvok::math::xformMul(body, set.m_AvatarOutput->m_MotionOutput->m_TargetX);
    EXPECT_NEAR(landed.t.x, 0.5f, 1e-4f);
    EXPECT_NEAR(landed.t.z, 2.0f, 1e-4f);
    // A start time of -1 together with a hash of 0xFFFFFFFF means that no match is waiting.
    // Without this reset the next frame would correct again.
    EXPECT_EQ(request.m_StartTime, -1.0f) << "the match ends";
    EXPECT_EQ(request.m_StateNameHash, 0xFFFFFFFFu);
    // The body started at the origin, so its new position and the frame's delta are the same
    // number.
    EXPECT_NEAR(animator.GetDeltaPosition().x, body.t.x, 1e-4f) << "the frame's delta carries the correction";
}

// A job runs on its record alone: the controller pass over a record whose target-matching request
// and root delta are the test's own moves those and leaves the animator's untouched; records that
// lack something a job needs are refused before any job runs.
TEST_F(AnimatorManagerTest, AControllerPassJobRunsAloneOnItsRecord)
{
    m_Humans.Build(tarvok::animation::DemoHumanoidHierarchy(), true, 1, 1, false, {});
    Animator& animator = MakeDancer(m_Humans, "Alone", m_GameObjects);
    ASSERT_TRUE(animator.EnsureBound());
    AnimatorRuntimeSet& set = animator.GetRuntimeSet();
    set.m_AvatarInput->m_TargetIndex = 0;
    set.m_AvatarInput->m_TargetTime = 0.0f;
    animator.PrepareFrame(0.1f);
    // 7 here and 9 in the test's own delta are marks: afterwards they tell which of the two the
    // job has written to.
    animator.SetDeltaPosition(Vector3f(7.0f, 7.0f, 7.0f));

    MatchTargetRequest request;
    request.m_StartTime = 0.0f;
    request.m_StateNameHash = tarvok::CRC32("Dance");
    request.m_Position = Vector3f(0.5f, 0.0f, 2.0f);
    Vector3f delta(9.0f, 9.0f, 9.0f);
    AnimatorJobRecord record = MakeAnimatorJobRecord(animator);
    // Only these two pointers are turned to the test's own variables; the rest of the record still
    // points into the animator's runtime set.
    record.matchTarget = &request;
    record.deltaPosition = &delta;
    ASSERT_TRUE(ControllerPassJobReady(record));
    ControllerPassJob(&record);

    const xform& body = set.m_AvatarMemory->m_AvatarX;
    const xform landed = tarvok::math::xformMul(body, set.m_AvatarOutput->m_MotionOutput->m_TargetX);
    EXPECT_NEAR(landed.t.x, 0.5f, 1e-4f);
    EXPECT_NEAR(landed.t.z, 2.0f, 1e-4f);
    EXPECT_EQ(request.m_StartTime, -1.0f) << "the record's match ends";
    EXPECT_NEAR(delta.x, body.t.x, 1e-4f) << "the record's delta carries the correction";
    // The animator's request still holds its idle values, so the job neither read a match from it
    // nor put one there.
    EXPECT_EQ(animator.GetMatchTargetRequest().m_StartTime, -1.0f) << "the animator's own request was never set";
    EXPECT_EQ(animator.GetMatchTargetRequest().m_StateNameHash, 0xFFFFFFFFu);
    EXPECT_EQ(animator.GetDeltaPosition().x, 7.0f) << "the job wrote only through its record";

    // The checks: each job names what it cannot run without.
    const AnimatorJobRecord whole = MakeAnimatorJobRecord(animator);
    EXPECT_TRUE(ControllerPassJobReady(whole) && HumanPoseJobReady(whole) && IKJobReady(whole) && FinalPoseJobReady(whole));
    // One thing to remove from a whole record, and for each of the four jobs whether it should
    // still be ready without it.
    struct Missing
    {
        const char* what;
        void (*remove)(AnimatorJobRecord&);
        bool controller, human, ik, final;
    };
    // Read by row: without the scene binding or the root delta only the controller pass is
    // refused. Without the controller constant the human pose and IK are refused, but the
    // controller pass is still ready. The workspace is the only entry here that all four need.
    const Missing cases[] = {
        {"scene binding", [](AnimatorJobRecord& r) { r.sceneBinding = nullptr; }, false, true, true, true},
        {"root delta", [](AnimatorJobRecord& r) { r.deltaPosition = nullptr; }, false, true, true, true},
        {"controller constant", [](AnimatorJobRecord& r) { r.controllerConstant = nullptr; }, true, false, false, true},
        {"avatar memory", [](AnimatorJobRecord& r) { r.avatarMemory = nullptr; }, false, false, false, true},
        {"workspace", [](AnimatorJobRecord& r) { r.avatarWorkspace = nullptr; }, false, false, false, false},
    };
    for (const Missing& missing : cases)
    {
        // A fresh copy each time, so that exactly one thing is absent per case.
        AnimatorJobRecord damaged = whole;
        missing.remove(damaged);
        EXPECT_EQ(ControllerPassJobReady(damaged), missing.controller) << missing.what;
        EXPECT_EQ(HumanPoseJobReady(damaged), missing.human) << missing.what;
        EXPECT_EQ(IKJobReady(damaged), missing.ik) << missing.what;
        EXPECT_EQ(FinalPoseJobReady(damaged), missing.final) << missing.what;
    }
}

// A clip whose hips position is one constant curve beside an animated rotation: the controller
// pass writes the constant whenever the binding keeps it (the scene differs, or the constant-clip
// optimisation is off); a scene that already holds it lets the optimisation drop the value.
TEST_F(AnimatorManagerTest, TheControllerPassWritesAConstantCurveTheSceneDoesNotHold)
{
    // The assets are filled in by hand, because Build() makes clips of streamed curves only. Using
    // the same struct keeps MakeDancer and the clean-up in TearDown working.
    m_Assets.bones = DancerBones(3);
    m_Assets.avatar = ProduceAsset<Avatar>(m_Assets.ids, "Constant Avatar");
    ASSERT_TRUE(tarvok::animation::BuildAvatar(*m_Assets.avatar, m_Assets.bones, false));
    AnimationClip& clip = *ProduceAsset<AnimationClip>(m_Assets.ids, "Constant Hips");
    const std::string hips = tarvok::animation::BonePath(m_Assets.bones, 0);
    const AnimationCurve rotation[] = {DancerCurve(0, 0, 0), DancerCurve(0, 0, 0), DancerCurve(0, 0.1f, 0),
                                       DancerCurve(1, 0.995f, 1)};
    const AnimationCurve* streamed[] = {&rotation[0], &rotation[1], &rotation[2], &rotation[3]};
    // The constant position of the hips. Its y of 2.5 differs from the 1.0 that MakeDancer gives
    // them.
    const float constants[] = {0.0f, 2.5f, 0.0f};
    tarvok::animation::ClipCurveSet curves;
    curves.streamed = streamed;
    curves.streamedCount = 4;
    curves.constants = constants;
    curves.constantCount = 3;
    tarvok::memory::ChainedAllocator& clipAllocator = clip.GetClipAllocator();
    tarvok::animation::ClipMuscleConstant* muscle =
        tarvok::animation::CreateClipMuscleConstant(tarvok::animation::BuildClip(curves, clipAllocator), clipAllocator);
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    clip.SetMuscleClip(muscle, 4096);
    // A rotation takes four curves and a position three, so the bindings have to follow the order
    // of the clip's values: 4 streamed, then 3 constant.
    for (uint32_t attribute : {2u, 1u}) // the rotation's curves come first, the constant position's last
    {
        GenericBinding binding;
        binding.path = tarvok::CRC32(hips);
        binding.attribute = attribute;
        binding.classID = static_cast<uint16_t>(kTransformClassID);
        clip.GetClipBindingConstant().genericBindings.push_back(binding);
    }
    clip.SetAnimationType(AnimationClip::kGeneric);
    m_Assets.clips = {&clip};
    m_Assets.controller = ProduceAsset<AnimatorController>(m_Assets.ids, "Constant Controller");
    // With one clip the state plays it directly and not through a blend tree, so no other clip
    // mixes into the values.
    m_Assets.controller->SetAsset(tarvok::builder::BuildController(DancerControllerDesc(m_Assets.bones, 1, 1),
                                                                   m_Assets.controller->GetAllocator()),
                                  {PPtr<AnimationClip>(&clip)});
    m_Assets.controller->AwakeAfterLoad(kAwakeMadeFromCode);

    struct Case
    {
        bool optimisation;
        float sceneY;
        bool dropped;
    };
    // The constant is dropped only if the optimisation is on and the scene already holds 2.5. It
    // is kept in the first case because the scene differs, and in the second because the
    // optimisation is off.
    const Case cases[] = {{true, 1.0f, false}, {false, 1.0f, false}, {true, 2.5f, true}};
    for (const Case& c : cases)
    {
        Animator& animator = MakeDancer(m_Assets, "Constant Dancer", m_GameObjects);
        animator.SetVisible(true);
        Transform& bone = BoneTransform(animator, "Hips");
        bone.SetLocalPosition(Vector3f(0, c.sceneY, 0));
        animator.SetAllowConstantClipSamplingOptimization(c.optimisation);
        // The comparison with the scene happens while binding, so the position and the switch have
        // to be set before this.
        animator.Rebind();
        ASSERT_NE(animator.GetRuntimeSet().m_SceneBinding, nullptr);
        EXPECT_EQ(animator.GetRuntimeSet().m_SceneBinding->m_ConstantsMatch, c.dropped);
        Evaluate(animator, 0.25f);
        // The result is 2.5 in each case, either written by the pass or already there.
        // m_ConstantsMatch above is what tells the two ways apart.
        EXPECT_EQ(bone.GetLocalPosition(), Vector3f(0, 2.5f, 0)) << "optimisation " << c.optimisation << " scene y " << c.sceneY;
        EXPECT_GT(bone.GetLocalRotation().z, 0.01f) << "the animated rotation is written beside it";
        // Each case needs a new dancer with its own scene values, so this one goes now and its id
        // is removed from the list.
        if (Object* dancer = Object::IDToPointer(m_GameObjects.back()))
            DestroyObjectChecked(dancer);
        m_GameObjects.pop_back();
    }
}
