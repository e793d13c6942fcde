// The game-object helpers: broadcasting to every active game object, finding components up and
// down the hierarchy, the component of a script, the script API's text of an object, component
// display names, and the reset-and-wake sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/Tests/RuleTestSupport.h"
#include "Runtime/Objects/Tests/TestClasses.h"

using namespace rules_test;

namespace
{
using Events = std::vector<std::string>;

// A receiver of the broadcast that records it and then changes other game objects.
constexpr int kBroadcastActorID = 233;
// The three ids are orders that ActOnBroadcast carries out on delivery. They name game objects by
// instance id, and 0 means no order, so a fresh actor only records its label.
class BroadcastActor : public Component
{
public:
    BroadcastActor(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kBroadcastActorID; }

    std::string m_Label;
    int m_DestroyID = 0;
    int m_DeactivateID = 0;
    int m_ActivateID = 0;
};

// The cast needs no class check because SetUp registers this handler for kBroadcastActorID alone.
void ActOnBroadcast(Object* receiver, int, MessageData&)
{
    auto* actor = static_cast<BroadcastActor*>(receiver);
    // The label is logged before the actor changes anything, so SceneEvents holds the order of
    // delivery whatever the orders do.
    SceneEvents().push_back(actor->m_Label);
    if (actor->m_DestroyID != 0)
        DestroyObjectChecked(Object::IDToPointer(actor->m_DestroyID));
    // The looked-up pointer is used at once, so the id must still name a live game object when the
    // broadcast arrives; the same holds for m_ActivateID.
    if (actor->m_DeactivateID != 0)
        static_cast<GameObject*>(Object::IDToPointer(actor->m_DeactivateID))->Deactivate();
    if (actor->m_ActivateID != 0)
        static_cast<GameObject*>(Object::IDToPointer(actor->m_ActivateID))->Activate();
}

// Run as the register callback of the set-up table. The final false marks the class as not
// abstract, so the factory can produce it.
void RegisterBroadcastActor()
{
    Object::RegisterClassInfo(kBroadcastActorID, Component::kClassID, "TestBroadcastActor", sizeof(BroadcastActor),
                              &ProduceObjectOfClass<BroadcastActor>, false);
}

// The scene fixture with the actor's handler in the message registry in place of the recorders'.
class Broadcast : public SceneTest
{
protected:
    static void SetUpTestSuite()
    {
        SceneTest::SetUpTestSuite();
        // The class record outlasts the suite, so a repeated run finds it and does not register
        // the id a second time.
        if (Object::ClassIDToClassRecord(kBroadcastActorID) == nullptr)
            RegisterThroughSetUpTable(kBroadcastActorID, &RegisterBroadcastActor);
    }
    // SceneTest::SetUp is not called; its place is taken by these steps. The registry has to exist
    // before the handler goes in, and InitializeMessageHandlers runs once the handler is
    // registered.
    void SetUp() override
    {
        SceneEvents().clear();
        // Counted before a test makes its first object, so the number covers only what was already
        // loaded.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        RegisterMessageHandler(kBroadcastActorID, kApplicationQuit, &ActOnBroadcast, 0);
        InitializeMessageHandlers();
    }

    BroadcastActor* Actor(const char* label)
    {
        // The Transform takes index 0, which puts the one requested component at index 1.
        GameObject* gameObject = CreateGameObjectWithComponentIDs(label, {kBroadcastActorID});
        auto* actor = static_cast<BroadcastActor*>(gameObject->GetComponentAtIndex(1));
        actor->m_Label = label;
        return actor;
    }

    // An actor on a game object with a positive id, as a file's objects get when they are loaded.
    BroadcastActor* LoadedActor(const char* label, int instanceID)
    {
        // The id is handed to Produce, whereas Actor leaves the choice to the run time. The
        // naming, waking and activating that follow are done by hand, since Produce is used
        // directly here.
        auto* gameObject = static_cast<GameObject*>(
            Object::Produce(GameObject::kClassID, instanceID, kMemBaseObject, kCreationModeMainThread));
        gameObject->Reset();
        gameObject->SetName(label);
        gameObject->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        gameObject->Activate();
        AddComponent(*gameObject, Transform::kClassID);
        auto* actor = static_cast<BroadcastActor*>(AddComponent(*gameObject, kBroadcastActorID));
        actor->m_Label = label;
        return actor;
    }
};

using Queries = ScriptRuleTest;
} // namespace

// Ids fall with each creation, so ascending order is inactive, fourth, third, second, first. The
// first broadcast takes all but inactive, then fourth removes third, and second switches first off
// and inactive on, which leaves two labels in the log.
TEST_F(Broadcast, ReceiversAreTakenFirstAndServedInAscendingInstanceIDOrder)
{
    BroadcastActor* first = Actor("first");
    BroadcastActor* second = Actor("second");
    BroadcastActor* third = Actor("third");
    BroadcastActor* fourth = Actor("fourth");
    BroadcastActor* inactive = Actor("inactive");
    // Switched off before the broadcast, so it is not among the receivers when they are collected.
    inactive->GetGameObjectPtr()->Deactivate();
    // Run-time ids count down, so the newest game object comes first.
    fourth->m_DestroyID = third->GetGameObjectInstanceID();
    second->m_DeactivateID = first->GetGameObjectInstanceID();
    second->m_ActivateID = inactive->GetGameObjectInstanceID();

    MessageData data;
    SendMessageToAllActiveGameObjects(kApplicationQuit, data);
    // third was destroyed by fourth and first deactivated by second before their turns; inactive
    // was activated after the receivers were taken.
    EXPECT_EQ(SceneEvents(), (Events{"fourth", "second"}));
    // Shows that second's order was carried out, so the missing label comes from the receivers
    // being fixed beforehand and not from a failed activation.
    EXPECT_TRUE(inactive->GetGameObjectPtr()->IsActiveInHierarchy());

    // The orders are reset because third no longer exists and the second round should change
    // nothing. Now inactive is served, ahead of the others as the newest, while first stays silent
    // because it is still deactivated.
    SceneEvents().clear();
    second->m_ActivateID = 0;
    second->m_DeactivateID = 0;
    fourth->m_DestroyID = 0;
    SendMessageToAllActiveGameObjects(kApplicationQuit, data);
    EXPECT_EQ(SceneEvents(), (Events{"inactive", "fourth", "second"}));
    // third is left out because fourth already destroyed it.
    for (BroadcastActor* actor : {first, second, fourth, inactive})
        DestroyObjectChecked(actor->GetGameObjectPtr());
}

// Creation order is 90003, older, 90001, newer, and the expected order differs from it, so serving
// in creation order would fail. Ids that count down sort below the positive ones, and the newest
// of them is lowest.
TEST_F(Broadcast, RunTimeGameObjectsAreServedBeforeLoadedOnes)
{
    // Made out of id order: the loaded ones largest id first, the run-time ones counting down.
    BroadcastActor* loadedLater = LoadedActor("loaded 90003", 90003);
    BroadcastActor* older = Actor("run-time older");
    BroadcastActor* loadedEarlier = LoadedActor("loaded 90001", 90001);
    BroadcastActor* newer = Actor("run-time newer");
    // The expected order rests on the loaded objects keeping the ids they were given, so that is
    // checked before the broadcast.
    ASSERT_EQ(loadedEarlier->GetGameObjectInstanceID(), 90001);

    MessageData data;
    SendMessageToAllActiveGameObjects(kApplicationQuit, data);
    EXPECT_EQ(SceneEvents(), (Events{"run-time newer", "run-time older", "loaded 90001", "loaded 90003"}));
    for (BroadcastActor* actor : {loadedLater, older, loadedEarlier, newer})
        DestroyObjectChecked(actor->GetGameObjectPtr());
}

// Root, Middle and Leaf form a chain. Both Root and Middle carry a Light, which shows that the
// nearest match wins: from Leaf the search stops at Middle and never reaches Root's.
TEST_F(Queries, FindingUpTheHierarchyStartsAtTheGameObjectItself)
{
    GameObject* root = CreateGameObjectWithComponentIDs("Root", {kLightID, kBoxColliderID});
    GameObject* middle = CreateGameObjectWithComponentIDs("Middle", {kLightID});
    GameObject* leaf = CreateGameObjectWithComponentIDs("Leaf", {});
    ASSERT_TRUE(middle->GetTransformPtr()->SetParent(root->GetTransformPtr()));
    ASSERT_TRUE(leaf->GetTransformPtr()->SetParent(middle->GetTransformPtr()));
    GameObject* loose = CreateGameObjectNoComponents("Loose"); // no Transform: no parents

    struct Case
    {
        GameObject* from;
        int classID;
        bool exact;
        Component* expected;
    };
    // Collider is abstract and BoxCollider derives from it. The inexact search from Leaf therefore
    // accepts Root's BoxCollider, while the exact search for Collider finds nothing, as no
    // component has precisely that class.
    const Case cases[] = {
        {leaf, kLightID, false, middle->GetComponentExactClassID(kLightID)},
        {middle, kLightID, false, middle->GetComponentExactClassID(kLightID)},
        {root, kLightID, false, root->GetComponentExactClassID(kLightID)},
        {leaf, kColliderID, false, root->GetComponentExactClassID(kBoxColliderID)},
        {leaf, kColliderID, true, nullptr},
        {leaf, kBoxColliderID, true, root->GetComponentExactClassID(kBoxColliderID)},
        {leaf, Transform::kClassID, true, leaf->GetTransformPtr()},
        {leaf, kRigidbodyID, false, nullptr},
        {loose, Transform::kClassID, false, nullptr},
    };
    // The flag picks which of the two functions is tested, and the message names the start object,
    // class and flag so that a failing row can be told apart.
    for (const Case& c : cases)
    {
        Component* found = c.exact ? FindComponentExactInParents(*c.from, c.classID)
                                   : FindComponentInParents(*c.from, c.classID);
        EXPECT_EQ(found, c.expected) << c.from->GetName() << " " << Object::ClassIDToString(c.classID) << c.exact;
    }
    DestroyObjectChecked(root);
    DestroyObjectChecked(loose);
}

TEST_F(Queries, ComponentsInChildrenComeDepthFirstAndSkipInactiveOnesUnlessAsked)
{
    // Root holds two matches for Collider, at indices 1 and 2, the second of a class derived from
    // BoxCollider. This shows that one game object can contribute several components, in index
    // order.
    GameObject* root = CreateGameObjectWithComponentIDs("Root", {kBoxColliderID, kBoxColliderChildID});
    GameObject* first = CreateGameObjectWithComponentIDs("First", {kBoxColliderID});
    GameObject* grandchild = CreateGameObjectWithComponentIDs("Grandchild", {kBoxColliderID});
    GameObject* second = CreateGameObjectWithComponentIDs("Second", {kBoxColliderID});
    ASSERT_TRUE(first->GetTransformPtr()->SetParent(root->GetTransformPtr()));
    ASSERT_TRUE(grandchild->GetTransformPtr()->SetParent(first->GetTransformPtr()));
    ASSERT_TRUE(second->GetTransformPtr()->SetParent(root->GetTransformPtr()));
    auto collider = [](GameObject* gameObject, int index = 1) { return gameObject->GetComponentAtIndex(index); };

    dynamic_array<Component*> found(kMemTempAlloc);
    // Root's own two come first, then First with its Grandchild, and only then Second, so a
    // breadth-first walk would swap the last two.
    GetComponentsInChildren(*root, false, kColliderID, found);
    EXPECT_EQ(std::vector<Component*>(found.begin(), found.end()),
              (std::vector<Component*>{collider(root), collider(root, 2), collider(first), collider(grandchild),
                                       collider(second)}));

    // An inactive game object takes its subtree out unless inactive ones are included.
    first->Deactivate();
    // The array is not cleared between the next two calls, so the expected list is both results
    // joined: one entry for the derived class, then three for Collider. Grandchild is missing
    // although only First was deactivated.
    found.clear();
    GetComponentsInChildren(*root, false, kBoxColliderChildID, found);
    GetComponentsInChildren(*root, false, kColliderID, found);
    EXPECT_EQ(std::vector<Component*>(found.begin(), found.end()),
              (std::vector<Component*>{collider(root, 2), collider(root), collider(root, 2), collider(second)}));
    found.clear();
    GetComponentsInChildren(*root, true, kColliderID, found);
    EXPECT_EQ(found.size(), 5u);
    found.clear();
    // The search starts at a game object that is itself inactive and still returns its own
    // collider before its child's.
    GetComponentsInChildrenIncludingInactive(*first, kColliderID, found);
    EXPECT_EQ(std::vector<Component*>(found.begin(), found.end()),
              (std::vector<Component*>{collider(first), collider(grandchild)}));
    // The array appends; a class nothing derives from adds nothing.
    GetComponentsInChildrenIncludingInactive(*root, kRigidbodyID, found);
    // Still the two entries of the previous call, as no object here has a Rigidbody.
    EXPECT_EQ(found.size(), 2u);
    DestroyObjectChecked(root);
}

TEST_F(Queries, TheComponentOfAScriptNeedsALiveInstanceOfItsClassOrADerivedOne)
{
    ScriptingClass* dancer = Fake().ScriptClass("Dancer");
    ScriptingClass* soloist = Fake().ScriptClass("Soloist", dancer);
    ScriptingClass* other = Fake().ScriptClass("Other");
    FakeScript* dancerScript = Fake().Script(dancer);
    FakeScript* otherScript = Fake().Script(other);
    FakeScript* uncompiled = Fake().Script(Fake().ScriptClass("Uncompiled"));
    // Only the asset's class is cleared. The runtime's script map still holds its id, so
    // DestroyScripts frees it in TearDown.
    uncompiled->m_Class = nullptr;

    GameObject* gameObject = CreateGameObjectWithComponentIDs("Stage", {kLightID});
    // idle is added before solo and is bound to exactly the class searched for, so the search must
    // pass over it once its instance is gone, not stop at the first class match.
    auto* idle = static_cast<FakeBehaviour*>(AddComponent(*gameObject, kMonoBehaviourID, dancer, nullptr));
    Component* solo = AddComponent(*gameObject, kMonoBehaviourID, soloist, nullptr);
    ASSERT_TRUE(idle != nullptr && solo != nullptr);
    idle->m_Instance = nullptr; // its script instance is gone

    // solo is found through its base: Soloist derives from Dancer, and its instance is still
    // alive.
    EXPECT_EQ(GetComponentWithScript(*gameObject, kMonoBehaviourID, dancerScript), solo);
    EXPECT_EQ(GetComponentWithScript(*gameObject, kMonoBehaviourID, otherScript), nullptr);
    EXPECT_EQ(GetComponentWithScript(*gameObject, kMonoBehaviourID, uncompiled), nullptr);
    EXPECT_EQ(GetComponentWithScript(*gameObject, kMonoBehaviourID, nullptr), nullptr);
    // Any other class ignores the script.
    EXPECT_EQ(GetComponentWithScript(*gameObject, kLightID, otherScript), gameObject->GetComponentAtIndex(1));
    EXPECT_EQ(GetComponentWithScript(*gameObject, kBehaviourID, nullptr), idle);
    DestroyObjectChecked(gameObject);
}

TEST_F(Queries, TextsOfObjectsAndComponentDisplayNames)
{
    ScriptingClass* mover = Fake().ScriptClass("Mover");
    // NewClass is called directly because ScriptClass has no parameter for a namespace.
    ScriptingClass* spinner = Fake().NewClass("Spinner", Fake().EngineClass(kMonoBehaviourID), "Dance.Moves");
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Main Camera", {kLightID});
    Component* light = gameObject->GetComponentAtIndex(1);
    Component* moverBehaviour = AddComponent(*gameObject, kMonoBehaviourID, mover, nullptr);
    Component* spinnerBehaviour = AddComponent(*gameObject, kMonoBehaviourID, spinner, nullptr);
    Object* material = Object::Produce(kMaterialID, 0, kMemBaseObject, kCreationModeMainThread);

    EXPECT_EQ(FormatObjectToString(nullptr), "null");
    // A component has no name of its own in this text: it shows its game object's name, then the
    // managed class with its namespace in parentheses.
    EXPECT_EQ(FormatObjectToString(light), "Main Camera (OrvelEngine.Light)");
    EXPECT_EQ(FormatObjectToString(gameObject), "Main Camera (OrvelEngine.GameObject)");
    EXPECT_EQ(FormatObjectToString(moverBehaviour), "Main Camera (Mover)");
    EXPECT_EQ(FormatObjectToString(spinnerBehaviour), "Main Camera (Dance.Moves.Spinner)");
    // The material was never named, so only the separating blank stands before the parenthesis.
    EXPECT_EQ(FormatObjectToString(material), " (OrvelEngine.Material)");

    // Display names drop the namespace, unlike the texts above, and script behaviours show their
    // script class followed by a "(Script)" suffix.
    EXPECT_EQ(GetComponentDisplayName(*light), "Light");
    EXPECT_EQ(GetComponentDisplayName(*gameObject->GetTransformPtr()), "Transform");
    EXPECT_EQ(GetComponentDisplayName(*moverBehaviour), "Mover (Script)");
    EXPECT_EQ(GetComponentDisplayName(*spinnerBehaviour), "Spinner (Script)");
    // The material is attached to no game object, so it is destroyed separately.
    DestroyObjectChecked(material);
    DestroyObjectChecked(gameObject);
}

namespace
{
// The overrides only write to the log and do not call the base versions, so m_Log shows the exact
// sequence of calls and nothing else.
class ResetLogger : public TestOther
{
public:
    ResetLogger(MemoryLabel label, ObjectCreationMode mode) : TestOther(label, mode) {}
    void Reset() override { m_Log.push_back("reset"); }
    void ResetFittedToObject() override { m_Log.push_back("fitted"); }
    // The mode is logged as its number, which lets the test check the argument as well as the
    // call: "awake0" means mode 0 was passed.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override { m_Log.push_back("awake" + std::to_string(mode)); }
    Events m_Log;
};
} // namespace

TEST(ResetAndAwake, RunsResetThenResetFittedThenTheWakeOfAnObjectMadeFromCode)
{
    ResetLogger* object = NewTestObject<ResetLogger>();
    ResetAndAwakeFromCode(*object);
    EXPECT_EQ(object->m_Log, (Events{"reset", "fitted", "awake0"}));
    Object::DestroySingleObject(object);
}
