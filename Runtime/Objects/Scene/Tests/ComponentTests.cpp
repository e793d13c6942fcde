// Components: names, the consistency repair, adding by class id, and the dispatch of built-in
// messages through game objects (inheritance, forward-all handlers, parameter checks, handlers
// that change the component list). Also the engine's start-up, scene and shut-down sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/Tests/SceneTestSupport.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

namespace
{
using Events = std::vector<std::string>;
using Components = SceneTest;
} // namespace

// A component keeps no name of its own: GetName and SetName pass through to the game object that
// owns it. Detached, GetName falls back to the class name and SetName has no effect, which is why
// the last check finds the game object still called "Renamed".
TEST_F(Components, NameIsTheGameObjectsOrTheClassNameWhenDetached)
{
    // The created game object holds a Transform at index 0 that was not asked for, so the first
    // requested class sits at index 1.
    GameObject* player = CreateGameObjectWithComponentIDs("Player", {TestRecorder::kClassID});
    Component* recorder = player->GetComponentAtIndex(1);
    EXPECT_STREQ(recorder->GetName(), "Player");
    recorder->SetName("Renamed");
    EXPECT_STREQ(player->GetName(), "Renamed");

    player->RemoveComponentAtIndex(1);
    EXPECT_STREQ(recorder->GetName(), "TestRecorder");
    recorder->SetName("Ignored"); // a detached component has no name to set
    EXPECT_STREQ(recorder->GetName(), "TestRecorder");
    EXPECT_STREQ(player->GetName(), "Renamed");
    // Removing a component only unlinks it. The recorder is still alive and its former game object
    // no longer destroys it, so each needs its own destroy.
    DestroyObjectChecked(recorder);
    DestroyObjectChecked(player);
}

TEST_F(Components, CheckConsistencyAddsAComponentItsGameObjectDoesNotList)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Owner", {TestRecorder::kClassID});
    {
        // The control half: a recorder and a Transform that are linked from both sides must pass
        // the check without any report.
        CapturedReports reports;
        gameObject->GetComponentAtIndex(1)->CheckConsistency();
        gameObject->GetTransformPtr()->CheckConsistency();
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    auto* stray = static_cast<TestRecorder*>(Object::Produce(TestRecorder::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // This sets only the component's side of the link. The recorder now names an owner whose list
    // does not hold it, the one-sided state the repair looks for.
    stray->SetGameObjectInternal(gameObject);
    {
        CapturedReports reports;
        stray->CheckConsistency();
        EXPECT_TRUE(reports.Contains("CheckConsistency: GameObject does not reference component TestRecorder. Fixing."));
    }
    // The stray is appended behind the Transform (0) and the first recorder (1). The repair lists
    // it even though the game object already holds a component of the same class.
    EXPECT_EQ(gameObject->GetComponentIndex(stray), 2);
    // A detached component has nothing to repair.
    gameObject->RemoveComponentAtIndex(2);
    CapturedReports reports;
    stray->CheckConsistency();
    EXPECT_TRUE(reports.Empty());
    DestroyObjectChecked(stray);
    DestroyObjectChecked(gameObject);
}

TEST_F(Components, AddComponentWakesAndAnnouncesTheNewComponent)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
    TestRecorder* first = Recorder(*gameObject, "first");
    // Drops the events from adding "first", so the list below holds only what adding the second
    // recorder causes.
    SceneEvents().clear();
    // The new component has no label until AddComponent has returned, so its own events carry "?"
    // while those of the first recorder are named.
    Component* second = AddComponent(*gameObject, TestRecorderDerived::kClassID);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetGameObjectPtr(), gameObject);
    EXPECT_EQ(gameObject->GetComponentCount(), 3);
    // Woken as active (8) inside AddComponentInternal, the add message reaches both recorders
    // (the new one through its base's handler), then the wake of an object added from code (4).
    EXPECT_EQ(SceneEvents(), (Events{"?:awake8 listed1", "first:OnDidAddComponent(TestRecorderDerived)",
                                     "?:OnDidAddComponent(TestRecorderDerived)", "?:awake4 listed1"}));
    (void)first;
    DestroyObjectChecked(gameObject);
}

TEST_F(Components, AddComponentRefusesWhatIsNoConcreteComponent)
{
    // Host holds only its Transform, which is what makes the Transform case below a duplicate.
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
    struct Case
    {
        int classID;
        const char* message;
    };
    // The first three ids fail for one reason reached in three ways: 219 is inside the id range
    // but has no class, kClassIDCount (236 in the message) is the first id past the range, and -5
    // lies below it. The other three are existing classes, each refused by a different rule.
    const Case cases[] = {
        {219, "Can't add component because class '219' doesn't exist!"},
        {Object::kClassIDCount, "Can't add component because class '236' doesn't exist!"},
        {-5, "Can't add component because class '-5' doesn't exist!"},
        {GameObject::kClassID, "Can't add component because 'GameObject' is not derived from Component."},
        {Transform::kClassID, "Can't add component 'Transform' to Host because such a component is already added to the "
                              "game object!"},
        {kTestAbstractClassID, "Cannot add component of type 'TestAbstractComponent' because it is abstract. Add component of type that "
              "is derived from 'TestAbstractComponent' instead."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        std::string error;
        EXPECT_EQ(AddComponent(*gameObject, c.classID, &error), nullptr);
        EXPECT_EQ(error, c.message);
        // Without an error text the refusal is only the null result.
        CapturedReports reports;
        EXPECT_EQ(AddComponent(*gameObject, c.classID), nullptr);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    // Twelve refused calls, two for each case, must leave the Transform as the only component.
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    DestroyObjectChecked(gameObject);
}

// --- Dispatch ---

TEST_F(Components, AClassWithoutHandlersReceivesItsBasesMessages)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
    Recorder(*gameObject, "derived", TestRecorderDerived::kClassID);
    Recorder(*gameObject, "plain", kTestRemoverClassID); // last, so it has nothing to remove
    SceneEvents().clear();
    // SetLayer sends kLayerChanged to the components in list order, so "derived" is recorded
    // before "plain".
    gameObject->SetLayer(2);
    EXPECT_EQ(SceneEvents(), (Events{"derived:OnLayersChanged", "plain:OnLayersChanged"}));
    EXPECT_TRUE(gameObject->WillHandleMessage(kLayerChanged));
    EXPECT_FALSE(gameObject->WillHandleMessage(kTransformChanged));
    DestroyObjectChecked(gameObject);
}

TEST_F(Components, AForwardAllHandlerReceivesOnlyScriptMessages)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Scripted", {});
    Recorder(*gameObject, "script", kTestScriptLikeClassID);
    SceneEvents().clear();
    // Of the three sends only the one with option 1 may arrive; the two with option 0 must leave
    // nothing in the events.
    gameObject->SendBuiltinMessage(kApplicationQuit); // option 1
    gameObject->SendBuiltinMessage(kLayerChanged);    // option 0
    gameObject->SendBuiltinMessage(kDidModifyMesh);   // option 0
    EXPECT_EQ(SceneEvents(), (Events{"script:OnApplicationQuit", "script:forwarded"}));

    // Will it handle: only a script message, and only when the test says so.
    EXPECT_FALSE(gameObject->WillHandleMessage(kApplicationQuit));
    // A forward-all class does not answer WillHandleMessage by its registration alone. The same
    // query gives false before this flag is set and true after it, while an option 0 message stays
    // refused either way.
    s_ScriptCanHandle = true;
    EXPECT_TRUE(gameObject->WillHandleMessage(kApplicationQuit));
    EXPECT_FALSE(gameObject->WillHandleMessage(kLayerChanged));
    DestroyObjectChecked(gameObject);
}

TEST_F(Components, AHandlerWithTheWrongParameterClassIsNeverCalled)
{
    // The mismatch is reported while the fixture sets up the handlers, before the test body runs,
    // so it has to be looked up in the text saved from the set-up.
    EXPECT_NE(m_SetUpReports.find("The message: OnLayersChanged in the class with classID: 226 uses a parameter type "
                                  "that is different from the message's parameter type: 1 != 0."),
              std::string::npos)
        << m_SetUpReports;
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
    Recorder(*gameObject, "mismatch", kTestMismatchClassID);
    SceneEvents().clear();
    // SetLayer sends kLayerChanged, the message whose handler was reported above, so no event may
    // follow.
    gameObject->SetLayer(1);
    EXPECT_TRUE(SceneEvents().empty());
    // Its other handler declared no parameter class, so it is taken.
    MessageData data;
    data.SetInt(0x20);
    gameObject->SendBuiltinMessage(kTransformChanged, data);
    EXPECT_EQ(SceneEvents(), (Events{"mismatch:OnTransformChanged"}));
    DestroyObjectChecked(gameObject);
}

TEST_F(Components, AHandlerThatRemovesTheNextComponentKeepsItFromBeingCalled)
{
    // The list becomes Transform, remover, removed, last. When the remover takes out index 2
    // during the dispatch, "last" moves from index 3 to 2, and the loop must neither call the
    // removed component nor pass over the one that took its place.
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
    Recorder(*gameObject, "remover", kTestRemoverClassID);
    TestRecorder* removed = Recorder(*gameObject, "removed");
    // Derived, since a game object holds one TestRecorder; it takes its base's handler.
    Recorder(*gameObject, "last", TestRecorderDerived::kClassID);
    SceneEvents().clear();
    gameObject->SetLayer(3);
    EXPECT_EQ(SceneEvents(), (Events{"remover:OnLayersChanged", "last:OnLayersChanged"}));
    EXPECT_EQ(removed->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 3);
    // Removal left this component alive and without an owner, so destroying the game object would
    // not reach it.
    DestroyObjectChecked(removed);
    DestroyObjectChecked(gameObject);
}

TEST_F(Components, MessagesToADetachedComponentOrASingleObject)
{
    auto* detached = static_cast<TestRecorder*>(Object::Produce(TestRecorder::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    detached->m_Label = "detached";
    MessageData data;
    // A component sends through its game object. With none, the message is dropped although the
    // class has a handler for it.
    detached->SendBuiltinMessage(kLayerChanged, data);
    EXPECT_TRUE(SceneEvents().empty());
    // Held directly, the object gets the message when its class handles it, and only then.
    SendBuiltinMessageToObject(*detached, kLayerChanged, data);
    // TestRecorder has no handler for kTransformChanged, so the direct send has nothing to call
    // and adds no event.
    SendBuiltinMessageToObject(*detached, kTransformChanged, data);
    EXPECT_EQ(SceneEvents(), (Events{"detached:OnLayersChanged"}));
    DestroyObjectChecked(detached);
}

// --- The engine's sequence: stubs, classes, registry, init callbacks, handlers, a scene, shut-down ---

namespace
{
// The handler below is a lambda without captures, so its count has to live outside it.
int s_LayerMessages = 0;

// The init callback of the counting class: its handler is registered the way engine classes
// register theirs, between the registry's creation and InitializeMessageHandlers.
void InitializeCountingClass()
{
    RegisterMessageHandler(kTestRecorderClassID, kLayerChanged, [](Object*, int, MessageData&) { ++s_LayerMessages; }, 0);
}
} // namespace

// A plain TEST without the fixture, because it starts and stops the object model itself.
TEST(SceneStartUp, TheMainJobSequenceBuildsSendsAndDestroysAScene)
{
    // The start-up creates the handler registry, so none may be left over from an earlier test.
    ASSERT_EQ(GetMessageHandlerRegistry(), nullptr);
    // Object counts below are relative to this number, since other objects may already be loaded.
    const int loadedBefore = Object::GetLoadedObjectCount();
    StartTestWorld({.registerClasses = [] {
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Transform::RegisterClassID();
        // Pairs TestRecorder's own class registration with the counting init callback, so on these
        // recorders a layer message raises the counter.
        RegisterClassCallbacks(kTestRecorderClassID, &TestRecorder::RegisterClass, &InitializeCountingClass, nullptr, nullptr);
    }});
    ASSERT_NE(GetActiveGameObjectLists().m_Untagged, nullptr);

    CapturedReports reports;
    GameObject* stage = CreateGameObjectWithComponentIDs("Stage", {kTestRecorderClassID});
    GameObject* dancer = CreateGameObjectWithComponentIDs("Dancer", {kTestRecorderClassID});
    GameObject* light = CreateGameObjectWithComponentIDs("Light", {kTestRecorderClassID});
    // Builds the chain Stage, Dancer, Light, so destroying Stage alone has to reach all three.
    ASSERT_TRUE(dancer->GetTransformPtr()->SetParent(stage->GetTransformPtr()));
    ASSERT_TRUE(light->GetTransformPtr()->SetParent(dancer->GetTransformPtr()));
    // Nine objects: three game objects, each with a Transform and a recorder.
    EXPECT_EQ(Object::GetLoadedObjectCount(), loadedBefore + 9);
    EXPECT_EQ(CountActiveList(GetActiveGameObjectLists().m_Untagged), 3);

    s_LayerMessages = 0;
    for (GameObject* gameObject : {stage, dancer, light})
        gameObject->SetLayer(5);
    EXPECT_EQ(s_LayerMessages, 3);

    SceneEvents().clear();
    DestroyObjectChecked(stage);
    // All three deactivations come before the first willDestroy: the whole hierarchy is switched
    // off before any part of it is told of its destruction.
    EXPECT_EQ(SceneEvents(), (Events{"?:deactivate3", "?:deactivate3", "?:deactivate3", "?:willDestroy",
                                     "?:willDestroy", "?:willDestroy"}));
    EXPECT_EQ(Object::GetLoadedObjectCount(), loadedBefore);
    EXPECT_EQ(CountActiveList(GetActiveGameObjectLists().m_Untagged), 0);
    EXPECT_TRUE(reports.Empty()) << reports.Text();

    // Stopping must leave the registry and both active lists null, the state this test demanded at
    // its start.
    StopTestWorld();
    EXPECT_EQ(GetMessageHandlerRegistry(), nullptr);
    EXPECT_EQ(GetActiveGameObjectLists().m_Tagged, nullptr);
    EXPECT_EQ(GetActiveGameObjectLists().m_Untagged, nullptr);
}
