// The component rules in use: adding (conflicts, classes allowed once, required components added
// first, abstract classes, script behaviours and their attributes), adding by name, creating game
// objects by component names, and the checked destruction with its refusals and dependencies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Services/PersistentManagerHooks.h"
#include "Runtime/Objects/Scene/Tests/RuleTestSupport.h"

using namespace rules_test;

namespace
{
using Events = std::vector<std::string>;

// A component whose deactivation and destruction notices run what the test sets.
constexpr int kCallbackComponentID = 232;
class CallbackComponent : public Component
{
public:
    CallbackComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kCallbackComponentID; }
    void Deactivate(int mode) override
    {
        SceneEvents().push_back("deactivate" + std::to_string(mode));
        if (m_OnDeactivate)
            m_OnDeactivate(*this);
    }
    void WillDestroyComponent() override
    {
        SceneEvents().push_back("willDestroy");
        if (m_OnWillDestroy)
            m_OnWillDestroy(*this);
    }
    std::function<void(CallbackComponent&)> m_OnDeactivate;
    std::function<void(CallbackComponent&)> m_OnWillDestroy;
};

void RegisterCallbackComponent()
{
    Object::RegisterClassInfo(kCallbackComponentID, Component::kClassID, "TestCallbackComponent",
                              sizeof(CallbackComponent), &ProduceObjectOfClass<CallbackComponent>, false);
}

class Rules : public ScriptRuleTest
{
protected:
    static void SetUpTestSuite()
    {
        ScriptRuleTest::SetUpTestSuite();
        if (Object::ClassIDToClassRecord(kCallbackComponentID) == nullptr)
            RegisterThroughSetUpTable(kCallbackComponentID, &RegisterCallbackComponent);
    }

    // The class ids of the game object's components, in list order.
    static std::vector<int> ClassIDs(GameObject& gameObject)
    {
        std::vector<int> ids;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            ids.push_back(gameObject.GetComponentClassIDAtIndex(i));
        return ids;
    }

    // A game object with a Transform and the listed components, added without the script bridge.
    GameObject* Host(std::initializer_list<int> classIDs, const char* name = "Host")
    {
        return CreateGameObjectWithComponentIDs(name, classIDs);
    }
};

// Without the fake runtime: the plain engine rules, and script requests with no runtime at all.
using RulesWithoutRuntime = RuleTest;
} // namespace

// --- Adding ---

TEST_F(Rules, EveryRefusalHasItsMessageAndLeavesTheGameObjectUnchanged)
{
    struct Case
    {
        std::vector<int> holds;
        int classID;
        const char* message;
    };
    const Case cases[] = {
        {{}, 219, "Can't add component because class '219' doesn't exist!"},
        {{}, GameObject::kClassID, "Can't add component because 'GameObject' is not derived from Component."},
        {{}, kMaterialID, "Can't add component because 'Material' is not derived from Component."},
        // Rule 2 names the existing component's class, not the conflict class it derives from.
        {{kBoxColliderID}, kRigidbody2DID,
         "Can't add component 'Rigidbody2D' to Host because it conflicts with the existing 'BoxCollider' derived "
         "component!"},
        {{kMeshFilterID}, kSpriteRendererID,
         "Can't add component 'SpriteRenderer' to Host because it conflicts with the existing 'MeshFilter' derived "
         "component!"},
        {{kRigidbodyID}, kRigidbodyID,
         "Can't add component 'Rigidbody' to Host because such a component is already added to the game object!"},
        {{}, Transform::kClassID,
         "Can't add component 'Transform' to Host because such a component is already added to the game object!"},
        // Allowed twice is the exact class only.
        {{kBoxColliderChildID}, kBoxColliderChildID,
         "Can't add component 'TestBoxColliderChild' to Host because such a component is already added to the game "
         "object!"},
        {{}, kRendererID,
         "Cannot add component of type 'Renderer' because it is abstract. Add component of type that is derived from "
         "'Renderer' instead."},
        // An abstract required class lists its concrete classes in id order.
        {{}, kAudioLowPassFilterID,
         "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game "
         "object 'Host' first."},
        // A required class that cannot be added fails the request with its own reason.
        {{kRigidbody2DID}, kHingeJointID,
         "Can't add component 'HingeJoint' to Host because it conflicts with the existing 'Rigidbody2D' derived "
         "component!"},
        {{kBoxColliderID}, kJoint2DID,
         "Can't add component 'Joint2D' to Host because it conflicts with the existing 'BoxCollider' derived "
         "component!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
        for (int classID : c.holds)
            ASSERT_NE(AddComponent(*gameObject, classID), nullptr);
        const std::vector<int> before = ClassIDs(*gameObject);
        CapturedReports reports;
        std::string error;
        EXPECT_EQ(AddComponent(*gameObject, c.classID, &error), nullptr);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(AddComponent(*gameObject, c.classID), nullptr);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        EXPECT_EQ(ClassIDs(*gameObject), before);
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(Rules, ClassesAllowedMoreThanOnceAndDerivedClassesAreAdded)
{
    struct Case
    {
        int holds;
        int classID;
    };
    const Case cases[] = {
        {kBoxColliderID, kBoxColliderID},
        {kAudioSourceID, kAudioSourceID},
        {kHingeJointID, kHingeJointID},
        {kBoxColliderChildID, kBoxColliderID},
        // What the game object holds is no instance of the derived class.
        {kBoxColliderID, kBoxColliderChildID},
        {kMonoBehaviourID, kMonoBehaviourID},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(Object::ClassIDToString(c.classID));
        GameObject* gameObject = Host({c.holds});
        const int count = gameObject->GetComponentCount();
        std::string error;
        EXPECT_NE(AddComponent(*gameObject, c.classID, &error), nullptr) << error;
        EXPECT_EQ(gameObject->GetComponentCount(), count + 1);
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(Rules, RequiredComponentsAreAddedFirstAndTheRequestedOneIsReturned)
{
    GameObject* gameObject = CreateGameObjectNoComponents("Bare");
    // The check alone: what will be added, in creation order, and what it planned.
    dynamic_array<ComponentAddRequest> toAdd(kMemTempAlloc);
    dynamic_array<ComponentAddRequest> planned(kMemTempAlloc);
    ASSERT_TRUE(CanAddComponent(*gameObject, kHingeJointID, nullptr, toAdd, planned, nullptr));
    std::vector<int> added;
    for (const ComponentAddRequest& request : toAdd)
        added.push_back(request.classID);
    std::vector<int> plannedIDs;
    for (const ComponentAddRequest& request : planned)
        plannedIDs.push_back(request.classID);
    EXPECT_EQ(added, (std::vector<int>{Transform::kClassID, kRigidbodyID, kHingeJointID}));
    EXPECT_EQ(plannedIDs, (std::vector<int>{kHingeJointID, kRigidbodyID, Transform::kClassID}));
    EXPECT_EQ(gameObject->GetComponentCount(), 0);

    Component* joint = AddComponent(*gameObject, kHingeJointID);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetClassID(), kHingeJointID);
    EXPECT_EQ(ClassIDs(*gameObject), (std::vector<int>{Transform::kClassID, kRigidbodyID, kHingeJointID}));
    // Present requirements are not added again; two rules of one class are both met.
    EXPECT_NE(AddComponent(*gameObject, kHingeJointID), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 4);

    GameObject* other = CreateGameObjectNoComponents("Other");
    EXPECT_NE(AddComponent(*other, kJoint2DID), nullptr);
    EXPECT_EQ(ClassIDs(*other), (std::vector<int>{Transform::kClassID, kRigidbody2DID, kJoint2DID}));
    DestroyObjectChecked(gameObject);
    DestroyObjectChecked(other);
}

TEST_F(Rules, AGeneratedPrefabGameObjectIsRefusedOnlyWhenItIsPersistent)
{
    GameObject* gameObject = Host({});
    gameObject->SetHideFlags(8);
    EXPECT_NE(AddComponent(*gameObject, kLightID), nullptr);
    gameObject->SetIsPersistent(true);
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, kBoxColliderID, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'BoxCollider' to Host because the game object is a generated prefab and can "
                     "only be modified through an AssetPostprocessor.");
    gameObject->SetIsPersistent(false);
    DestroyObjectChecked(gameObject);
}

TEST_F(Rules, AddComponentByNameDropsTheEnginePrefixAndFindsScripts)
{
    ScriptingClass* mover = Fake().ScriptClass("Mover");
    Fake().Script(mover);
    // A script asset whose class is not loaded cannot become a behaviour.
    ScriptingClass* unloaded = Fake().ScriptClass("Unloaded");
    Fake().Script(unloaded)->m_Class = nullptr;

    struct Case
    {
        const char* name;
        int classID; // -1: refused
        const char* message;
    };
    const Case cases[] = {
        {"OrvelEngine.Light", kLightID, ""},
        {"BoxCollider", kBoxColliderID, ""},
        {"Mover", kMonoBehaviourID, ""},
        {"OrvelEngine.Mover", kMonoBehaviourID, ""},
        {"Nope", -1, "Can't add component because class 'Nope' doesn't exist!"},
        {"", -1, "Can't add component because class '' doesn't exist!"},
        {"Material", -1, "Can't add component because 'Material' is not derived from Component."},
        {"OrvelEngine.GameObject", -1, "Can't add component because 'GameObject' is not derived from Component."},
        // The prefix is dropped only whole and only at the start.
        {"orvelengine.Light", -1, "Can't add component because class 'orvelengine.Light' doesn't exist!"},
        {"Unloaded", -1,
         "Script Unloaded has not finished compilation yet. Please wait until compilation of the script has finished "
         "and try again."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = Host({});
        std::string error;
        Component* component = AddComponentByName(*gameObject, c.name, &error);
        if (c.classID < 0)
        {
            EXPECT_EQ(component, nullptr);
            EXPECT_EQ(error, c.message);
            EXPECT_EQ(gameObject->GetComponentCount(), 1);
        }
        else
        {
            ASSERT_NE(component, nullptr) << error;
            EXPECT_EQ(component->GetClassID(), c.classID);
        }
        DestroyObjectChecked(gameObject);
    }
    GameObject* gameObject = Host({});
    std::string error;
    EXPECT_EQ(AddComponentByName(*gameObject, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class '' doesn't exist!");
    DestroyObjectChecked(gameObject);
}

TEST_F(Rules, CreatingByNamesAddsExactlyTheNamedComponentsAndWhatTheyRequire)
{
    CapturedReports reports;
    GameObject* filter = CreateGameObjectWithComponents("Filter", {"MeshFilter", "MeshRenderer"});
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->IsActive());
    EXPECT_STREQ(filter->GetName(), "Filter");
    // MeshFilter's requirement brings the Transform ahead of it.
    EXPECT_EQ(ClassIDs(*filter), (std::vector<int>{Transform::kClassID, kMeshFilterID, kMeshRendererID}));

    // Nothing named, nothing added; each failing name is reported and the next one still added.
    GameObject* empty = CreateGameObjectWithComponents("Empty", {});
    EXPECT_EQ(empty->GetComponentCount(), 0);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    GameObject* mixed = CreateGameObjectWithComponents("Mixed", {"Nope", "OrvelEngine.Light", "Material", "Light"});
    EXPECT_EQ(ClassIDs(*mixed), (std::vector<int>{Transform::kClassID, kLightID}));
    EXPECT_TRUE(reports.Contains("Can't add component because class 'Nope' doesn't exist!"));
    EXPECT_TRUE(reports.Contains("Can't add component because 'Material' is not derived from Component."));
    EXPECT_TRUE(reports.Contains("Can't add component 'Light' to Mixed because such a component is already added"));
    EXPECT_EQ(reports.Console().size(), 3u);

    // The second form: hide flags first, activation only when asked.
    GameObject* hidden = CreateGameObjectWithComponents("Hidden", 1, false, {"Light"});
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_EQ(hidden->GetHideFlags(), 1);
    EXPECT_EQ(hidden->GetComponentAtIndex(1)->GetHideFlags(), 1);
    GameObject* shown = CreateGameObjectWithComponents("Shown", 0, true, {"Transform"});
    EXPECT_TRUE(shown->IsActiveInHierarchy());
    EXPECT_EQ(ClassIDs(*shown), (std::vector<int>{Transform::kClassID}));
    for (GameObject* gameObject : {filter, empty, mixed, hidden, shown})
        DestroyObjectChecked(gameObject);
}

// --- Script behaviours ---

TEST_F(Rules, ScriptAssetsThatCannotBeAttachedAreRefusedInTheirOrder)
{
    struct Case
    {
        int typeCode;
        bool editor;
        const char* message; // null: added
    };
    const Case cases[] = {
        {0, false, nullptr},
        // The editor flag counts only for a script that is not usable anyway.
        {0, true, nullptr},
        {-3, true,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in "
         "the script!"},
        {-1, true,
         "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside "
         "the 'Editor' folder."},
        {-5, false, "Can't add script behaviour Mover. The script can't be an interface!"},
        {-4, false, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {-1, false,
         "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished "
         "and try again."},
        {-6, false, "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!"},
        {2, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typeCode);
        ScriptingClass* mover = Fake().ScriptClass("Mover");
        Fake().Script(mover, c.typeCode, c.editor);
        GameObject* gameObject = Host({});
        std::string error;
        Component* behaviour = AddComponent(*gameObject, kMonoBehaviourID, mover, &error);
        if (c.message == nullptr)
        {
            ASSERT_NE(behaviour, nullptr) << error;
            EXPECT_EQ(GetBehaviourClass(behaviour), mover);
        }
        else
        {
            EXPECT_EQ(behaviour, nullptr);
            EXPECT_EQ(error, c.message);
            EXPECT_EQ(gameObject->GetComponentCount(), 1);
        }
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(Rules, AScriptClassAllowingOneInstanceRefusesASecondOfItsFamily)
{
    ScriptingClass* single = Fake().ScriptClass("SingleBase");
    single->disallowing = single;
    ScriptingClass* left = Fake().ScriptClass("LeftFoot", single);
    ScriptingClass* right = Fake().ScriptClass("RightFoot", single);
    ScriptingClass* free = Fake().ScriptClass("Free");
    GameObject* gameObject = Host({});
    ASSERT_NE(AddComponent(*gameObject, kMonoBehaviourID, left, nullptr), nullptr);
    EXPECT_NE(AddComponent(*gameObject, kMonoBehaviourID, free, nullptr), nullptr);
    EXPECT_NE(AddComponent(*gameObject, kMonoBehaviourID, free, nullptr), nullptr);
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, kMonoBehaviourID, right, &error), nullptr);
    EXPECT_EQ(error, "Can't add 'RightFoot' to Host because a 'SingleBase' is already added to the game object!");
    EXPECT_EQ(AddComponent(*gameObject, kMonoBehaviourID, single, &error), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 4);
    DestroyObjectChecked(gameObject);
}

TEST_F(Rules, RequiredTypesOfAScriptClassAreAddedFirstOrFailTheRequest)
{
    ScriptingClass* helper = Fake().ScriptClass("Helper");
    Fake().Script(helper);
    ScriptingClass* noAsset = Fake().ScriptClass("NoAsset");
    ScriptingClass* rigidbody = Fake().EngineClass(kRigidbodyID);
    ScriptingClass* rigidbody2D = Fake().EngineClass(kRigidbody2DID);
    // An engine type matched by name, its namespace without regard to case.
    ScriptingClass* lowerCaseLight = Fake().NewClass("Light", nullptr, "orvelengine");
    // An engine namespace with a name this system does not register, and no script: skipped.
    ScriptingClass* unknownEngineType = Fake().NewClass("Halo", nullptr, "OrvelEngine");

    struct Case
    {
        const char* name;
        std::vector<ScriptingClass*> required;
        std::vector<int> holds;
        std::vector<int> expected; // empty: refused
        const char* message;
    };
    const Case cases[] = {
        {"NeedsBody", {rigidbody}, {}, {Transform::kClassID, kRigidbodyID, kMonoBehaviourID}, ""},
        {"NeedsBodyHeld", {rigidbody}, {kRigidbodyID}, {Transform::kClassID, kRigidbodyID, kMonoBehaviourID}, ""},
        {"NeedsLight", {lowerCaseLight, nullptr}, {}, {Transform::kClassID, kLightID, kMonoBehaviourID}, ""},
        {"NeedsHelper", {helper}, {}, {Transform::kClassID, kMonoBehaviourID, kMonoBehaviourID}, ""},
        {"NeedsUnknown", {noAsset, unknownEngineType}, {}, {Transform::kClassID, kMonoBehaviourID}, ""},
        // The abstract base is met by a derived component on the game object ...
        {"NeedsCollider", {Fake().EngineClass(kColliderID)}, {kBoxColliderID},
         {Transform::kClassID, kBoxColliderID, kMonoBehaviourID}, ""},
        // ... and cannot be added for the caller.
        {"NeedsColliderMissing", {Fake().EngineClass(kColliderID)}, {}, {},
         "Adding component failed. Add required component of type 'BoxCollider' or 'TestBoxColliderChild' to the "
         "game object 'Host' first."},
        // The second requirement conflicts with the first one's plan.
        {"NeedsBoth", {rigidbody, rigidbody2D}, {}, {},
         "Can't add component 'Rigidbody2D' to Host because it conflicts with the 'Rigidbody' derived component!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingClass* script = Fake().ScriptClass(c.name);
        script->required = c.required;
        GameObject* gameObject = Host(std::initializer_list<int>{});
        for (int classID : c.holds)
            ASSERT_NE(AddComponent(*gameObject, classID), nullptr);
        std::string error;
        Component* behaviour = AddComponent(*gameObject, kMonoBehaviourID, script, &error);
        if (c.expected.empty())
        {
            EXPECT_EQ(behaviour, nullptr);
            EXPECT_EQ(error, c.message);
            EXPECT_EQ(gameObject->GetComponentCount(), 1 + static_cast<int>(c.holds.size()));
        }
        else
        {
            ASSERT_NE(behaviour, nullptr) << error;
            EXPECT_EQ(ClassIDs(*gameObject), c.expected);
            EXPECT_EQ(GetBehaviourClass(behaviour), script);
            EXPECT_EQ(gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1), behaviour);
        }
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(Rules, AddingABehaviourBindsItsScriptBetweenTheTwoResets)
{
    ScriptingClass* withAsset = Fake().ScriptClass("WithAsset");
    Fake().Script(withAsset);
    ScriptingClass* withoutAsset = Fake().ScriptClass("WithoutAsset");
    GameObject* gameObject = Host({});
    SceneEvents().clear();
    Component* first = AddComponent(*gameObject, kMonoBehaviourID, withAsset, nullptr);
    Component* second = AddComponent(*gameObject, kMonoBehaviourID, withoutAsset, nullptr);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_EQ(Fake().calls, (Events{"setScript WithAsset", "setScriptFromClass WithoutAsset"}));
    EXPECT_EQ(SceneEvents(), (Events{"behaviour:reset", "behaviour:reset", "behaviour:reset", "behaviour:reset"}));
    // A behaviour without a script class is a plain behaviour.
    Component* plain = AddComponent(*gameObject, kMonoBehaviourID, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetBehaviourClass(plain), nullptr);
    EXPECT_EQ(Fake().calls.size(), 2u);

    // A script that destroys its behaviour while being bound leaves nothing behind.
    Fake().destroyOnBind = true;
    const int count = gameObject->GetComponentCount();
    std::string error;
    EXPECT_EQ(AddComponent(*gameObject, kMonoBehaviourID, withAsset, &error), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), count);
    DestroyObjectChecked(gameObject);
}

TEST_F(Rules, ARequiredComponentAddedFirstStaysWhenTheRequestedOneFails)
{
    ScriptingClass* needsBody = Fake().ScriptClass("NeedsBody");
    needsBody->required = {Fake().EngineClass(kRigidbodyID)};
    struct Case
    {
        const char* name;
        bool destroyOnBind;
        bool canBind;
        const char* message;
    };
    const Case cases[] = {
        {"destroyed while being bound", true, true, ""},
        {"the runtime cannot bind it", false, false,
         "Can't add script behaviour NeedsBody because the script runtime cannot bind it."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingBridge bridge = MakeFakeBridge();
        if (!c.canBind)
            bridge.behaviourSetScriptFromClass = nullptr;
        SetScriptingBridge(&bridge);
        Fake().destroyOnBind = c.destroyOnBind;
        GameObject* gameObject = Host({});
        std::string error;
        CapturedReports reports;
        EXPECT_EQ(AddComponent(*gameObject, kMonoBehaviourID, needsBody, &error), nullptr);
        EXPECT_EQ(error, c.message);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        EXPECT_EQ(ClassIDs(*gameObject), (std::vector<int>{Transform::kClassID, kRigidbodyID}));
        Fake().destroyOnBind = false;
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(RulesWithoutRuntime, AScriptRequestFailsCleanlyWithoutTheScriptRuntime)
{
    GameObject* gameObject = CreateGameObjectWithComponentIDs("Host", {});
    ScriptingClass* klass = reinterpret_cast<ScriptingClass*>(gameObject); // never looked into
    std::string error;
    CapturedReports reports;
    EXPECT_EQ(AddComponent(*gameObject, kMonoBehaviourID, klass, &error), nullptr);
    EXPECT_EQ(error, "Can't add a script behaviour because the script runtime is not running.");
    EXPECT_EQ(AddComponentByName(*gameObject, "Mover", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Mover' doesn't exist!");
    EXPECT_TRUE(reports.Empty());
    EXPECT_EQ(gameObject->GetComponentCount(), 1);
    DestroyObjectChecked(gameObject);
}

// --- Removing and destroying ---

TEST_F(Rules, ComponentsOthersDependOnCannotBeRemovedUnlessThereAreTwo)
{
    ScriptingClass* helper = Fake().ScriptClass("Helper");
    Fake().Script(helper);
    ScriptingClass* collider = Fake().EngineClass(kColliderID);
    ScriptingClass* mover = Fake().ScriptClass("Mover");
    mover->required = {collider, helper};
    Fake().Script(mover);

    struct Case
    {
        const char* name;
        std::vector<int> holds;
        int removedIndex;
        bool withMover;
        const char* message; // "": removable
    };
    const Case cases[] = {
        {"transform", {}, 0, false,
         "Can't destroy Transform component of 'Host'. If you want to destroy the game object, please call 'Destroy' "
         "on the game object instead. Destroying the transform component is not allowed."},
        {"joint needs body", {kHingeJointID}, 1, false, "Can't remove Rigidbody because HingeJoint depends on it"},
        {"two joints", {kHingeJointID, kHingeJointID}, 1, false,
         "Can't remove Rigidbody because HingeJoint, HingeJoint depends on it"},
        {"joint itself", {kHingeJointID}, 2, false, ""},
        // The rule names AudioBehaviour, not AudioSource: the exact class must be required.
        {"abstract requirement", {kAudioSourceID, kAudioLowPassFilterID}, 1, false, ""},
        {"script needs collider", {kBoxColliderID}, 1, true, "Can't remove BoxCollider because Mover (Script) depends on it"},
        // Another collider still meets the script's requirement.
        {"script collider elsewhere", {kBoxColliderID, kBoxColliderChildID}, 1, true, ""},
        {"two of the exact class", {kBoxColliderID, kBoxColliderID}, 1, true, ""},
        {"script needs script", {kBoxColliderID}, 2, true, "Can't remove Helper (Script) because Mover (Script) depends on it"},
        {"the dependant itself", {kBoxColliderID}, 3, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* gameObject = Host(std::initializer_list<int>{});
        for (int classID : c.holds)
            ASSERT_NE(AddComponent(*gameObject, classID), nullptr);
        if (c.withMover)
        {
            ASSERT_NE(AddComponent(*gameObject, kMonoBehaviourID, mover, nullptr), nullptr);
        }
        Component* removed = gameObject->GetComponentAtIndex(c.removedIndex);
        std::string error = "stale";
        EXPECT_EQ(CanRemoveComponent(*removed, &error), c.message[0] == '\0');
        EXPECT_EQ(error, c.message);

        // The checked destruction refuses with the same text.
        CapturedReports reports;
        const int count = gameObject->GetComponentCount();
        DestroyObjectChecked(removed);
        if (c.message[0] != '\0')
        {
            EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
            EXPECT_EQ(gameObject->GetComponentCount(), count);
        }
        else
        {
            EXPECT_TRUE(reports.Empty()) << reports.Text();
            EXPECT_EQ(gameObject->GetComponentCount(), count - 1);
        }
        DestroyObjectChecked(gameObject);
    }
}

TEST_F(Rules, SkippingTheDependencyCheckStillKeepsTheTransform)
{
    GameObject* gameObject = Host({kHingeJointID});
    Component* body = gameObject->GetComponentExactClassID(kRigidbodyID);
    DestroyObjectChecked(body, true);
    EXPECT_EQ(ClassIDs(*gameObject), (std::vector<int>{Transform::kClassID, kHingeJointID}));
    CapturedReports reports;
    DestroyObjectChecked(gameObject->GetTransformPtr(), true);
    EXPECT_TRUE(reports.Contains("Can't destroy Transform component of 'Host'."));
    EXPECT_NE(gameObject->GetTransformPtr(), nullptr);
    // A detached component, or one missing from its game object's list, is never removable.
    Component* joint = gameObject->GetComponentAtIndex(1);
    gameObject->RemoveComponentAtIndex(1);
    std::string error;
    EXPECT_FALSE(CanRemoveComponent(*joint, &error));
    EXPECT_TRUE(error.empty());
    DestroyObjectChecked(joint);
    DestroyObjectChecked(gameObject);
}

TEST_F(Rules, DestroyRefusalsAreReportedAndLeaveTheObjectAlive)
{
    constexpr const char* kMultiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    GameObject* gameObject = Host({kLightID});
    Component* light = gameObject->GetComponentAtIndex(1);
    auto* bundle = static_cast<Object*>(Object::Produce(kAssetBundleID, 0, kMemBaseObject, kCreationModeMainThread));
    auto* derivedBundle = Object::Produce(kAssetBundleChildID, 0, kMemBaseObject, kCreationModeMainThread);
    auto* behaviour = static_cast<FakeBehaviour*>(AddComponent(*gameObject, kMonoBehaviourID, nullptr, nullptr));
    ASSERT_TRUE(bundle != nullptr && derivedBundle != nullptr && behaviour != nullptr);

    struct Case
    {
        const char* name;
        Object* object;
        std::function<void(bool)> state;
        const char* message;
    };
    const Case cases[] = {
        {"bundle", bundle, nullptr,
         "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle."},
        {"derived bundle", derivedBundle, nullptr, "Destroying AssetBundle directly is not permitted."},
        {"game object, immediate disabled", gameObject, [](bool on) { Object::SetDisableImmediateDestroy(on); },
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {"component, immediate disabled", light, [](bool on) { Object::SetDisableImmediateDestroy(on); },
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {"behaviour being destroyed", behaviour, [behaviour](bool on) { behaviour->m_Destroying = on; }, kMultiple},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int instanceID = c.object->GetInstanceID();
        if (c.state)
            c.state(true);
        CapturedReports reports;
        DestroyObjectChecked(c.object);
        if (c.state)
            c.state(false);
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_EQ(reports.Console().size(), 1u);
        EXPECT_EQ(Object::IDToPointer(instanceID), c.object);
    }
    // Any other object is simply destroyed.
    Object* material = Object::Produce(kMaterialID, 0, kMemBaseObject, kCreationModeMainThread);
    const int materialID = material->GetInstanceID();
    DestroyObjectChecked(material);
    EXPECT_EQ(Object::IDToPointer(materialID), nullptr);
    Object::DestroySingleObject(bundle);
    Object::DestroySingleObject(derivedBundle);
    DestroyObjectChecked(nullptr);
    DestroyObjectChecked(gameObject);
}

TEST_F(Rules, CallbacksThatDestroyDuringTheDestructionAreHandled)
{
    constexpr const char* kMultiple =
        "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
    // A component that destroys itself while being deactivated is not destroyed a second time.
    GameObject* gameObject = Host({kCallbackComponentID});
    auto* callback = static_cast<CallbackComponent*>(gameObject->GetComponentAtIndex(1));
    callback->m_OnDeactivate = [](CallbackComponent& self) { Object::DestroySingleObject(&self); };
    const int callbackID = callback->GetInstanceID();
    SceneEvents().clear();
    {
        CapturedReports reports;
        DestroyObjectChecked(callback);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    EXPECT_EQ(SceneEvents(), (Events{"deactivate2"}));
    EXPECT_EQ(Object::IDToPointer(callbackID), nullptr);
    EXPECT_EQ(gameObject->GetComponentCount(), 1);

    // While its game object is being destroyed, destroying a component of it is refused.
    callback = static_cast<CallbackComponent*>(AddComponent(*gameObject, kCallbackComponentID));
    Component* light = AddComponent(*gameObject, kLightID);
    callback->m_OnWillDestroy = [light](CallbackComponent&) { DestroyObjectChecked(light); };
    const int gameObjectID = gameObject->GetInstanceID();
    const int lightID = light->GetInstanceID();
    CapturedReports reports;
    DestroyObjectChecked(gameObject);
    EXPECT_TRUE(reports.Contains(kMultiple)) << reports.Text();
    EXPECT_EQ(Object::IDToPointer(gameObjectID), nullptr);
    EXPECT_EQ(Object::IDToPointer(lightID), nullptr);
}

TEST_F(Rules, DestroyingFromADeactivationCallbackIsRefusedWhileThePassRuns)
{
    constexpr const char* kGameObjectRefusal = "Cannot destroy GameObject while it is being activated or deactivated.";
    GameObject* parent = Host({kCallbackComponentID, kLightID}, "Parent");
    GameObject* child = Host({}, "Child");
    ASSERT_TRUE(child->GetTransformPtr()->SetParent(parent->GetTransformPtr()));
    auto* callback = static_cast<CallbackComponent*>(parent->GetComponentAtIndex(1));
    Component* light = parent->GetComponentAtIndex(2);
    struct Case
    {
        const char* name;
        Object* target;
        const char* message;
    };
    const Case cases[] = {
        {"a component of the game object", light,
         "Cannot destroy Component while GameObject is being activated or deactivated."},
        {"the game object itself", parent, kGameObjectRefusal},
        // The child's own pass is over when its parent's components are deactivated; the
        // parent's pass still runs.
        {"a child of the game object", child, kGameObjectRefusal},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int targetID = c.target->GetInstanceID();
        callback->m_OnDeactivate = [&c](CallbackComponent&) { DestroyObjectChecked(c.target); };
        CapturedReports reports;
        parent->Deactivate(kDeactivateNormal);
        callback->m_OnDeactivate = nullptr;
        EXPECT_TRUE(reports.Contains(c.message)) << reports.Text();
        EXPECT_EQ(reports.Console().size(), 1u) << reports.Text();
        EXPECT_EQ(Object::IDToPointer(targetID), c.target);
        parent->Activate();
    }
    EXPECT_EQ(ClassIDs(*parent), (std::vector<int>{Transform::kClassID, kCallbackComponentID, kLightID}));
    EXPECT_EQ(child->GetTransformPtr()->GetParent(), parent->GetTransformPtr());
    DestroyObjectChecked(parent);
}

TEST_F(Rules, DestroyingAHierarchyKeepsTheBranchOfAChildUnderActivation)
{
    GameObject* root = Host({kLightID}, "Root");
    GameObject* child = Host({kCallbackComponentID}, "Child");
    GameObject* grandchild = Host({}, "Grandchild");
    ASSERT_TRUE(child->GetTransformPtr()->SetParent(root->GetTransformPtr()));
    ASSERT_TRUE(grandchild->GetTransformPtr()->SetParent(child->GetTransformPtr()));
    auto* callback = static_cast<CallbackComponent*>(child->GetComponentAtIndex(1));
    const std::vector<int> rootIDs = {root->GetInstanceID(), root->GetTransformPtr()->GetInstanceID(),
                                      root->GetComponentAtIndex(1)->GetInstanceID()};
    callback->m_OnDeactivate = [root](CallbackComponent&) { DestroyGameObjectHierarchy(*root); };
    SceneEvents().clear();
    CapturedReports reports;
    child->Deactivate(kDeactivateNormal);
    callback->m_OnDeactivate = nullptr;

    EXPECT_TRUE(reports.Contains("Cannot destroy GameObject while it is being activated or deactivated."))
        << reports.Text();
    for (int id : rootIDs)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    // The branch left out was told nothing and stays whole, detached from the destroyed root.
    EXPECT_EQ(SceneEvents(), (Events{"deactivate0"}));
    EXPECT_EQ(child->GetTransformPtr()->GetParent(), nullptr);
    EXPECT_EQ(grandchild->GetTransformPtr()->GetParent(), child->GetTransformPtr());
    EXPECT_EQ(ClassIDs(*child), (std::vector<int>{Transform::kClassID, kCallbackComponentID}));
    DestroyObjectChecked(child);
}

TEST_F(Rules, AComponentWithoutAGameObjectIsToldAndDestroyed)
{
    auto* callback = static_cast<CallbackComponent*>(
        Object::Produce(kCallbackComponentID, 0, kMemBaseObject, kCreationModeMainThread));
    const int instanceID = callback->GetInstanceID();
    SceneEvents().clear();
    // Refusals that need a game object do not apply.
    Object::SetDisableImmediateDestroy(true);
    DestroyObjectChecked(callback);
    Object::SetDisableImmediateDestroy(false);
    EXPECT_EQ(SceneEvents(), (Events{"willDestroy"}));
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
}

TEST_F(Rules, DestroyingAHierarchyDeletesChildrenFirstAndTakesPersistentObjectsOutOfTheirFile)
{
    GameObject* root = Host({kLightID}, "Root");
    GameObject* child = Host({kBoxColliderID}, "Child");
    ASSERT_TRUE(child->GetTransformPtr()->SetParent(root->GetTransformPtr()));
    static std::vector<int>* s_Log = nullptr;
    std::vector<int> unpersisted;
    std::vector<int> deleted;
    PersistentManagerHooks hooks;
    hooks.makeObjectUnpersistent = [](int instanceID, int mode) { s_Log->push_back(mode == 1 ? instanceID : 0); };
    s_Log = &unpersisted;
    SetPersistentManagerHooks(&hooks);
    Component* childCollider = child->GetComponentAtIndex(1);
    childCollider->SetIsPersistent(true);
    const std::vector<int> expectedOrder = {child->GetTransformPtr()->GetInstanceID(), childCollider->GetInstanceID(),
                                            child->GetInstanceID(), root->GetTransformPtr()->GetInstanceID(),
                                            root->GetComponentAtIndex(1)->GetInstanceID(), root->GetInstanceID()};
    const auto recordDeletion = [](void* log, Object* sender, int kind) {
        if (kind == kEventDestroyed)
            static_cast<std::vector<int>*>(log)->push_back(sender->GetInstanceID());
    };
    for (int id : expectedOrder)
        Object::IDToPointer(id)->AddEvent(recordDeletion, &deleted);

    DestroyGameObjectHierarchy(*root);
    SetPersistentManagerHooks(nullptr);
    s_Log = nullptr;
    EXPECT_EQ(unpersisted, (std::vector<int>{expectedOrder[1]}));
    EXPECT_EQ(deleted, expectedOrder);
    for (int id : expectedOrder)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
}
