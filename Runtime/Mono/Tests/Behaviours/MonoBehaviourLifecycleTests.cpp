/*
 * Pins down which messages a script receives, and in which order, from waking through the frames
 * to destruction. A test adds scripts, drives them with SetEnabled, Activate and Frame, and
 * compares the log with the exact sequence; since TakeLog also empties the log, each comparison
 * covers only the steps since the one before. Awake and OnEnable arrive inside the call that adds
 * or activates, while Start waits in the delayed-call queue for the next frame, which is why some
 * tests look into m_Calls.
 */
#include "Runtime/Mono/Tests/Behaviours/BehaviourTestSupport.h"

#include "Runtime/Serialization/Loading/CloneObject.h"

namespace
{
// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LifecycleTest : public BehaviourTest
{
};

TEST_F(LifecycleTest, AnEnabledBehaviourOnAnActiveObjectGetsTheWholeOrder)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    MonoBehaviour* behaviour = AddScript(*gameObject, "LifecycleLogger");
    EXPECT_EQ(TakeLog(), "LifecycleLogger.Awake LifecycleLogger.OnEnable");

    // Start comes with the frame-start pass, before the first fixed step.
    Frame();
    // The frame moves the clock from 10.0 to 10.03125, which is one fixed step of 0.03125, so
    // FixedUpdate appears exactly once and ahead of Update.
    EXPECT_EQ(TakeLog(), "LifecycleLogger.Start LifecycleLogger.FixedUpdate LifecycleLogger.Update "
                         "LifecycleLogger.LateUpdate");
    Frame();
    EXPECT_EQ(TakeLog(), "LifecycleLogger.FixedUpdate LifecycleLogger.Update LifecycleLogger.LateUpdate");

    behaviour->SetEnabled(false);
    EXPECT_EQ(TakeLog(), "LifecycleLogger.OnDisable");
    // A whole frame without an entry shows that disabling took the script out of the fixed, normal
    // and late updates alike.
    Frame();
    EXPECT_EQ(TakeLog(), "");
    // Enabled again: OnEnable, and no second Awake or Start.
    behaviour->SetEnabled(true);
    Frame();
    EXPECT_EQ(TakeLog(), "LifecycleLogger.OnEnable LifecycleLogger.FixedUpdate LifecycleLogger.Update "
                         "LifecycleLogger.LateUpdate");

    DestroyObjectChecked(gameObject);
    EXPECT_EQ(TakeLog(), "LifecycleLogger.OnDisable LifecycleLogger.OnDestroy");
    // A frame after the destruction would reach any entry that the behaviour had left behind in
    // the update lists or the call queue.
    Frame();
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(LifecycleTest, ACloneIsBoundToTheSameScriptAndWokenLikeALoad)
{
    GameObject* source = MakeGameObject("Dancer");
    MonoBehaviour* original = AddScript(*source, "LifecycleLogger");
    // Drops the original's Awake and OnEnable, so the pair expected after the cloning belongs to
    // the clone alone.
    TakeLog();

    auto* copy = static_cast<GameObject*>(CloneObject(source));
    ASSERT_NE(copy, nullptr);
    auto* cloned = static_cast<MonoBehaviour*>(copy->GetComponentExactClassID(MonoBehaviour::kClassID));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetClass(), original->GetClass());
    EXPECT_NE(cloned->GetInstance(), nullptr);
    // The class is shared but the instance must not be, or both behaviours would work on the same
    // script state.
    EXPECT_NE(cloned->GetInstance(), original->GetInstance());
    EXPECT_EQ(TakeLog(), "LifecycleLogger.Awake LifecycleLogger.OnEnable");

    // Both start in the next frame (the original had not started either), in the order they
    // were enabled.
    Frame();
    // The calls are grouped by phase and not by object: both scripts finish one phase before
    // either enters the next.
    EXPECT_EQ(TakeLog(), "LifecycleLogger.Start LifecycleLogger.Start LifecycleLogger.FixedUpdate "
                         "LifecycleLogger.FixedUpdate LifecycleLogger.Update LifecycleLogger.Update "
                         "LifecycleLogger.LateUpdate LifecycleLogger.LateUpdate");
    DestroyObjectChecked(copy);
    DestroyObjectChecked(source);
    TakeLog();
}

TEST_F(LifecycleTest, InactiveObjectsAndDisabledBehavioursWaitForTheirTurn)
{
    // On an inactive game object: nothing until activation.
    GameObject* inactive = MakeGameObject("Inactive");
    // Must come before AddScript: on an active object the script would wake at once and there
    // would be nothing left to wait for.
    inactive->Deactivate(kDeactivateNormal);
    AddScript(*inactive, "LifecycleLogger");
    Frame();
    EXPECT_EQ(TakeLog(), "");
    // Activation wakes the script inside the call, without waiting for a frame.
    inactive->Activate();
    EXPECT_EQ(TakeLog(), "LifecycleLogger.Awake LifecycleLogger.OnEnable");
    DestroyObjectChecked(inactive);
    TakeLog();

    // Disabled on an active game object: Awake only; OnEnable and Start once it is enabled.
    GameObject* active = MakeGameObject("Active");
    // Uses MakeScript and adds the behaviour by hand, because AddScript would add it still enabled
    // and OnEnable would run before it could be disabled.
    MonoBehaviour* behaviour = MakeScript("SecondLogger");
    behaviour->SetEnabled(false);
    active->AddComponentInternal(behaviour);
    // The frame shows that a disabled behaviour gets no Start either, although it has been woken.
    Frame();
    EXPECT_EQ(TakeLog(), "SecondLogger.Awake");
    behaviour->SetEnabled(true);
    EXPECT_EQ(TakeLog(), "SecondLogger.OnEnable");
    Frame();
    EXPECT_EQ(TakeLog(), "SecondLogger.Start SecondLogger.FixedUpdate SecondLogger.Update SecondLogger.LateUpdate");
    DestroyObjectChecked(active);
    TakeLog();
}

TEST_F(LifecycleTest, StartRunsOnceWithoutUpdateEvenWhenTheBehaviourIsToggledFirst)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    MonoBehaviour* behaviour = AddScript(*gameObject, "StartOnly");
    // Disabling cancels the queued Start, enabling queues it again.
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    // One call and not two: the toggling must replace the queued Start, otherwise the script would
    // start twice in the next frame.
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 1);
    EXPECT_TRUE(m_Calls->HasDelayedCall(PPtr<Object>(behaviour), &MonoBehaviour::CallStartDelayed));
    // The script was woken, disabled and enabled by now, yet the log is empty: it logs nothing
    // before Start.
    EXPECT_EQ(TakeLog(), "");
    Frame();
    EXPECT_EQ(TakeLog(), "StartOnly.Start");
    // This state outlives disabling, which is why the second toggle below brings no further Start.
    EXPECT_TRUE(behaviour->GetDidStart());
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    Frame();
    EXPECT_EQ(TakeLog(), "");
    // A script without Update joins no update list.
    EXPECT_EQ(GetBehaviourManager().GetMemberCount(), 0);
    DestroyObjectChecked(gameObject);
}

TEST_F(LifecycleTest, AnExceptionInAwakeDisablesTheBehaviour)
{
    // Opened before AddScript, since Awake runs and throws inside it.
    CapturedReports reports;
    GameObject* gameObject = MakeGameObject("Dancer");
    MonoBehaviour* behaviour = AddScript(*gameObject, "ThrowsInAwake");
    // No OnEnable; OnDisable all the same, since Awake ran; the queued Start is cancelled.
    EXPECT_EQ(TakeLog(), "ThrowsInAwake.Awake ThrowsInAwake.OnDisable");
    // The behaviour is really switched off and not just left out of the update lists, so it stays
    // silent in later frames until something enables it.
    EXPECT_FALSE(behaviour->GetEnabled());
    EXPECT_FALSE(behaviour->IsAddedToManager());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
    Frame();
    EXPECT_EQ(TakeLog(), "");
    // A single report, although a frame has passed since: the failed Awake is not tried again.
    EXPECT_EQ(ReportFirstLines(reports), std::vector<std::string>{"InvalidOperationException: Awake failed"});
    DestroyObjectChecked(gameObject);
    // Destroyed while disabled: OnDestroy only.
    EXPECT_EQ(TakeLog(), "ThrowsInAwake.OnDestroy");
}

TEST_F(LifecycleTest, AnExceptionInUpdateIsLoggedAndTheFrameGoesOn)
{
    CapturedReports reports;
    GameObject* gameObject = MakeGameObject("Dancer");
    // The throwing script is added first, so the SecondLogger entries after it prove that the
    // update pass went on past the exception.
    AddScript(*gameObject, "ThrowsInUpdate");
    AddScript(*gameObject, "SecondLogger");
    TakeLog();
    Frame();
    Frame();
    // The part that both frames share. ThrowsInUpdate logs before it throws, and unlike a failure
    // in Awake this one leaves it enabled, so it is called and reported again in the second frame.
    const std::string frame = "ThrowsInUpdate.Update SecondLogger.Update SecondLogger.LateUpdate";
    EXPECT_EQ(TakeLog(), "SecondLogger.Start SecondLogger.FixedUpdate " + frame + " SecondLogger.FixedUpdate " + frame);
    EXPECT_EQ(ReportFirstLines(reports), (std::vector<std::string>{"InvalidOperationException: Update failed",
                                                                   "InvalidOperationException: Update failed"}));
    DestroyObjectChecked(gameObject);
    TakeLog();
}

TEST_F(LifecycleTest, AScriptThatDestroysItselfStopsItsOwnSequence)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    // Destroyed inside OnEnable: OnDisable and OnDestroy run inside the destruction, nothing after.
    MonoBehaviour* destroysItself = MakeScript("DestroysItselfInOnEnable");
    // Taken before the behaviour is added, because the pointer is dead once AddComponentInternal
    // returns. This is also why AddScript, which returns that pointer, is not used here.
    const int inEnable = destroysItself->GetInstanceID();
    gameObject->AddComponentInternal(destroysItself);
    EXPECT_EQ(TakeLog(), "DestroysItselfInOnEnable.Awake DestroysItselfInOnEnable.OnEnable "
                         "DestroysItselfInOnEnable.OnDisable DestroysItselfInOnEnable.OnDestroy");
    EXPECT_FALSE(Exists(inEnable));
    // Its queued Start went with it.
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);

    // Destroyed inside Update: the behaviour after it still updates; no LateUpdate for it.
    const int inUpdate = AddScript(*gameObject, "DestroysItselfInUpdate")->GetInstanceID();
    AddScript(*gameObject, "SecondLogger");
    TakeLog();
    Frame();
    // OnDisable and OnDestroy stand between the two Update entries, so the destruction happens in
    // the middle of the update pass, which must survive losing the member it is calling.
    EXPECT_EQ(TakeLog(), "DestroysItselfInUpdate.Start SecondLogger.Start DestroysItselfInUpdate.FixedUpdate "
                         "SecondLogger.FixedUpdate DestroysItselfInUpdate.Update DestroysItselfInUpdate.OnDisable "
                         "DestroysItselfInUpdate.OnDestroy SecondLogger.Update SecondLogger.LateUpdate");
    // The object is looked up by ID, since a pointer to it could no longer be used.
    EXPECT_FALSE(Exists(inUpdate));
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0);
    DestroyObjectChecked(gameObject);
    TakeLog();
}

TEST_F(LifecycleTest, DestroyingAgainWhileBeingDestroyedIsRefused)
{
    // From the script: the destruction already under way refuses the second one.
    {
        CapturedReports reports;
        // The script asks for its own destruction from inside OnDestroy. Each message must still
        // come once, and the refusal leaves one report.
        GameObject* gameObject = MakeGameObject("Dancer");
        AddScript(*gameObject, "DestroysItselfInOnDestroy");
        TakeLog();
        DestroyObjectChecked(gameObject);
        EXPECT_EQ(TakeLog(), "DestroysItselfInOnDestroy.OnDisable DestroysItselfInOnDestroy.OnDestroy");
        EXPECT_EQ(ReportFirstLines(reports).size(), 1u);
    }
    // The behaviour's own guard: a second destruction step calls nothing.
    CapturedReports reports;
    // A behaviour without a game object, so that the destruction step can be called directly and
    // twice.
    MonoBehaviour* scriptable = MakeScript("ScriptableLogger");
    // Woken first, so that the destruction step has OnDisable and OnDestroy to send.
    scriptable->AwakeAfterLoad(kAwakeMadeFromCode);
    TakeLog();
    // This step sends the messages and marks the behaviour but does not free it, so the state can
    // be read and the step repeated.
    scriptable->WillDestroyComponent();
    EXPECT_TRUE(scriptable->IsDestroying());
    EXPECT_EQ(TakeLog(), "ScriptableLogger.OnDisable ScriptableLogger.OnDestroy");
    scriptable->WillDestroyComponent();
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(ReportFirstLines(reports),
              std::vector<std::string>{
                  "DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour"});
    // The destruction step has already been run by hand, so only the object itself is left to
    // remove.
    Object::DestroySingleObject(scriptable);
}

TEST_F(LifecycleTest, AScriptableObjectIsWokenAndDisabledWithoutAGameObject)
{
    MonoBehaviour* scriptable = MakeScript("ScriptableLogger");
    EXPECT_EQ(scriptable->GetScriptType(), kScriptTypeScriptableObjectDerived);
    // There is no game object whose activation could wake it, so the test makes the call itself.
    scriptable->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(TakeLog(), "ScriptableLogger.Awake ScriptableLogger.OnEnable");
    // Waking it once more calls nothing again.
    scriptable->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(TakeLog(), "");
    // Destruction still sends OnDisable ahead of OnDestroy, the same pair that an enabled
    // behaviour on a game object gets.
    DestroyObjectChecked(scriptable);
    EXPECT_EQ(TakeLog(), "ScriptableLogger.OnDisable ScriptableLogger.OnDestroy");
}

} // namespace
