/*
 * Exercises the operations scripts use on engine objects: delayed destruction, asset unloading,
 * searches by type, component lookup by name, and the creation of engine objects for managed ones.
 * Some tests call the native functions directly, others go through static methods of a managed
 * helper class to cover the managed API as well. Destruction ends in a test hook that only records
 * the ID and the delay, so the objects stay alive for further checks and the tests destroy them
 * themselves. The record is cleared in the fixture's SetUp, so its counts start at zero in each
 * test.
 */
#include "Runtime/Mono/ScriptingObjectUtility.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"

namespace
{
ScriptingObjectPtr TypeOf(ScriptingClass* klass) { return ScriptingClassToSystemType(klass); }

// Calls a static method of ScriptTests.ScriptCalls with the arguments the setter adds.
template <class AddArguments> ScriptingObjectPtr CallScript(const char* method, AddArguments addArguments)
{
    ScriptingInvocation invocation(GetScriptTestClass("ScriptCalls"), method);
    // The setter adds the arguments in the order of the managed method's parameters, and has to
    // run before the call below.
    addArguments(invocation.arguments);
    return invocation.InvokeChecked();
}

// Keeps the order of the array, so comparing the result checks the sort order as well as the
// contents.
std::vector<int> InstanceIDsOf(ScriptingArrayPtr array)
{
    std::vector<int> ids;
    for (int i = 0; i < ScriptingArrayLength(array); ++i)
        ids.push_back(ScriptingObjectGetInstanceID(ScriptingArrayGetElement(array, i)));
    return ids;
}
} // namespace

class ScriptingObjectUtilityTest : public ScriptTest
{
};

TEST_F(ScriptingObjectUtilityTest, DestroyWithADelayLeavesBehavioursEnabledUntilThen)
{
    // Three levels deep, since disabling reaches the direct children and stops there.
    GameObject* parent = MakeGameObject("Parent");
    GameObject* child = MakeGameObject("Child", parent);
    GameObject* grandchild = MakeGameObject("Grandchild", child);
    TestBehaviour* own = AddBehaviour(*parent);
    TestBehaviour* childs = AddBehaviour(*child);
    TestBehaviour* grandchilds = AddBehaviour(*grandchild);

    // The hook only records this request and destroys nothing, so the same parent can be used
    // again below.
    DestroyObjectDelayedFromScript(PPtr<Object>(parent), 2.0F);
    EXPECT_TRUE(own->GetEnabled());
    EXPECT_TRUE(childs->GetEnabled());
    // The element is read on the next line, so a wrong count has to stop the test here.
    ASSERT_EQ(GetRecordedHooks().delayedDestroys.size(), 1u);
    EXPECT_EQ(GetRecordedHooks().delayedDestroys[0], std::make_pair(parent->GetInstanceID(), 2.0F));

    // Without a delay nothing of the game object runs any more this frame: its behaviours and its
    // direct children's are disabled at once (grandchildren are not visited).
    DestroyObjectDelayedFromScript(PPtr<Object>(parent), 0.0F);
    EXPECT_FALSE(own->GetEnabled());
    EXPECT_FALSE(childs->GetEnabled());
    EXPECT_TRUE(grandchilds->GetEnabled());
    // The request without a delay reaches the hook too; disabling the behaviours comes on top of
    // it and does not replace it.
    ASSERT_EQ(GetRecordedHooks().delayedDestroys.size(), 2u);

    // A behaviour alone is disabled too; a reference to nothing does nothing.
    DestroyObjectDelayedFromScript(PPtr<Object>(grandchilds), -1.0F);
    EXPECT_FALSE(grandchilds->GetEnabled());
    DestroyObjectDelayedFromScript(PPtr<Object>(0), 0.0F);
    // Two requests for the parent and one for the grandchild's behaviour; the null reference added
    // none.
    EXPECT_EQ(GetRecordedHooks().delayedDestroys.size(), 3u);
    // The child and the grandchild go with the parent, which the object count in TearDown
    // confirms.
    DestroyObjectChecked(parent);
}

TEST_F(ScriptingObjectUtilityTest, ScriptsDestroyThroughTheManagedAPI)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    TestBehaviour* behaviour = AddBehaviour(*gameObject);
    // The managed method takes the wrapper of the game object, not the native pointer.
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(gameObject);
    CallScript("Destroy", [&](ScriptingArguments& arguments) {
        arguments.AddObject(wrapper);
        arguments.AddFloat(0.0F);
    });
    // The zero delay passed from the script takes the path that disables behaviours immediately.
    EXPECT_FALSE(behaviour->GetEnabled());
    ASSERT_EQ(GetRecordedHooks().delayedDestroys.size(), 1u);
    EXPECT_EQ(GetRecordedHooks().delayedDestroys[0].first, gameObject->GetInstanceID());
    DestroyObjectChecked(gameObject);
}

TEST_F(ScriptingObjectUtilityTest, UnloadingAnAssetDeletesItButRefusesSceneObjects)
{
    // A MonoScript serves as the asset, as it belongs to no game object.
    MonoScript* asset =
        static_cast<MonoScript*>(Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // Read before unloading, because the pointer must not be used afterwards.
    const int assetID = asset->GetInstanceID();
    UnloadAssetObject(asset);
    EXPECT_EQ(Object::IDToPointer(assetID), nullptr);
    UnloadAssetObject(nullptr);

    GameObject* gameObject = MakeGameObject("Dancer");
    CapturedReports reports;
    // The Transform and the game object are each refused with one report, which makes the two
    // lines expected below. Both must still exist afterwards.
    UnloadAssetObject(gameObject->GetTransformPtr());
    UnloadAssetObject(gameObject);
    EXPECT_EQ(ReportLines(reports).size(), 2u);
    EXPECT_NE(Object::IDToPointer(gameObject->GetInstanceID()), nullptr);
    EXPECT_NE(gameObject->GetTransformPtr(), nullptr);
    DestroyObjectChecked(gameObject);
}

TEST_F(ScriptingObjectUtilityTest, FindingObjectsByTypeGivesThemInInstanceIDOrder)
{
    // A positive ID, as objects read from files have, comes after those made at run time.
    auto* fromFile =
        static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 20002, kMemBaseObject, kCreationModeMainThread));
    // Produce is called directly to choose the ID, so the reset and the activation are done by
    // hand here.
    fromFile->Reset();
    fromFile->Activate();
    // Run-time IDs fall, so in ascending order the later objects come first: "Second" before
    // "First", and both before 20002.
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    GameObject* inactive = MakeGameObject("Inactive");
    inactive->Deactivate();
    inactive->SetActive(false);
    // Made last, this object has the lowest ID and would lead any list that held it. The first
    // list starts with "Inactive", which shows that even kFindAnything leaves it out.
    GameObject* dontSave = MakeGameObject("DontSave");
    dontSave->SetHideFlags(4);

    ScriptingArrayPtr all = FindAllObjectsOfType(TypeOf(GetEngineTestClass("GameObject")), kFindAnything);
    EXPECT_EQ(InstanceIDsOf(all),
              (std::vector<int>{inactive->GetInstanceID(), second->GetInstanceID(), first->GetInstanceID(), 20002}));
    // The array must have the asked class as its element type, so that managed code can use it as
    // an array of game objects.
    EXPECT_EQ(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(all))),
              ToMonoClass(GetEngineTestClass("GameObject")));

    // What scripts find: no inactive and no DontSave objects.
    auto found = static_cast<ScriptingArrayPtr>(CallScript("FindObjectsOfType", [](ScriptingArguments& arguments) {
        arguments.AddObject(TypeOf(GetEngineTestClass("GameObject")));
    }));
    EXPECT_EQ(InstanceIDsOf(found), (std::vector<int>{second->GetInstanceID(), first->GetInstanceID(), 20002}));
    // Only mode 2 keeps the DontSave ones.
    EXPECT_EQ(InstanceIDsOf(FindAllObjectsOfType(TypeOf(GetEngineTestClass("GameObject")), kFindAssets)).front(),
              dontSave->GetInstanceID());

    for (GameObject* gameObject : {fromFile, first, second, inactive, dontSave})
        DestroyObjectChecked(gameObject);
}

TEST_F(ScriptingObjectUtilityTest, FindingScriptsKeepsThoseOfTheAskedClass)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    // The derived script is added after the base one and so has the lower ID, which puts it first
    // in the result below.
    TestScriptBehaviour* base = AddScript(*gameObject, GetScriptTestClass("BaseWithAwake"));
    TestScriptBehaviour* derived = AddScript(*gameObject, GetScriptTestClass("DerivedFromBase"));
    AddScript(*gameObject, GetScriptTestClass("PlainBehaviour"));
    // A scriptable object has no game object and is found all the same.
    auto* scriptable = static_cast<TestScriptBehaviour*>(
        Object::Produce(TestScriptBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    BindScript(*scriptable, GetScriptTestClass("ScriptableThing"));

    EXPECT_EQ(InstanceIDsOf(FindAllObjectsOfType(TypeOf(GetScriptTestClass("BaseWithAwake")), kFindActiveSceneObjects)),
              (std::vector<int>{derived->GetInstanceID(), base->GetInstanceID()}));
    EXPECT_EQ(
        InstanceIDsOf(FindAllObjectsOfType(TypeOf(GetScriptTestClass("ScriptableThing")), kFindActiveSceneObjects)),
        (std::vector<int>{scriptable->GetInstanceID()}));
    // The scripts on the game object are three: base, derived and plain. The scriptable object has
    // the same engine class but its managed class is no MonoBehaviour, so the search has to
    // compare managed classes too.
    EXPECT_EQ(ScriptingArrayLength(
                  FindAllObjectsOfType(TypeOf(GetEngineTestClass("MonoBehaviour")), kFindActiveSceneObjects)),
              3);
    DestroyObjectChecked(gameObject);
    // It is attached to no game object, so destroying "Dancer" does not remove it.
    DestroyObjectChecked(scriptable);
}

TEST_F(ScriptingObjectUtilityTest, FindingObjectsOfATypeThatIsNoEngineObjectIsReported)
{
    CapturedReports reports;
    // An invalid type gives a null array, not an empty one, along with one report. The two calls
    // fail for different reasons, and the messages are compared in call order.
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindAnything), nullptr);
    EXPECT_EQ(FindAllObjectsOfType(TypeOf(GetScriptTestClass("NotAScript")), kFindAnything), nullptr);
    EXPECT_EQ(ReportLines(reports), (std::vector<std::string>{"FindAllObjectsOfType: Invalid Type",
                                                              "FindAllObjectsOfType: The type has to be derived from "
                                                              "OrvelEngine.Object. Type is NotAScript."}));
}

TEST_F(ScriptingObjectUtilityTest, ManagedClassesMapToTheirEngineClasses)
{
    // The expected 0 and -1 differ in meaning: 0 is the ID of the base class Object, reached by
    // walking up from a managed class, while -1 says that the walk found no engine class at all.
    // Script behaviours and scriptable objects share one engine class.
    const struct
    {
        const char* name;
        ScriptingClass* klass;
        int expected;
    } cases[] = {
        {"GameObject", GetEngineTestClass("GameObject"), GameObject::kClassID},
        {"Transform", GetEngineTestClass("Transform"), Transform::kClassID},
        {"a script behaviour", GetScriptTestClass("DerivedFromBase"), TestScriptBehaviour::kClassID},
        {"a scriptable object", GetScriptTestClass("ScriptableThing"), TestScriptBehaviour::kClassID},
        // Texture has no engine class here: the walk goes on to its base, Object.
        {"a class without engine class", GetEngineTestClass("Texture"), 0},
        {"no engine object", GetScriptTestClass("NotAScript"), -1},
        {"null", nullptr, -1},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(EngineClassIDForScriptingClass(entry.klass), entry.expected) << entry.name;
}

TEST_F(ScriptingObjectUtilityTest, AScriptableObjectMadeWithNewGetsItsEngineObject)
{
    CapturedReports reports;
    // The script uses plain "new", which draws a report but still yields an object that works.
    ScriptingObjectPtr thing = CallScript("MakeScriptableThingWithNew", [](ScriptingArguments&) {});
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(ReportLines(reports),
              std::vector<std::string>{"ScriptTests.ScriptableThing must be instantiated using the "
                                       "ScriptableObject.CreateInstance method instead of new "
                                       "ScriptableThing."});
    const int instanceID = ScriptingObjectGetInstanceID(thing);
    // The cast gives null both when no engine object has this ID and when it is of another class.
    auto* behaviour = dynamic_cast<TestScriptBehaviour*>(Object::IDToPointer(instanceID));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetClass(), GetScriptTestClass("ScriptableThing"));
    // The link must hold both ways: the managed object gave the ID of the engine object, and that
    // one refers back to the same managed object.
    EXPECT_EQ(behaviour->GetCachedScriptingObject(), thing);
    // Initialised: the after-load step of a scriptable object attempted Awake.
    EXPECT_TRUE(behaviour->GetDidAwake());
    // A managed object that has its engine object already is left alone.
    CreateScriptableObjectFromManaged(thing);
    // Still the one report from the creation, so the second call added nothing.
    EXPECT_EQ(ReportLines(reports).size(), 1u);
    DestroyObjectChecked(behaviour);
}

TEST_F(ScriptingObjectUtilityTest, ComponentsByTypeName)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    TestScriptBehaviour* plain = AddScript(*gameObject, GetScriptTestClass("PlainBehaviour"));
    TestScriptBehaviour* derived = AddScript(*gameObject, GetScriptTestClass("DerivedFromBase"));
    const ScriptingObjectPtr transformWrapper = GetOrCreateManagedWrapperDirect(gameObject->GetTransformPtr());

    EXPECT_EQ(GameObjectGetComponentByName(*gameObject, "Transform"), transformWrapper);
    // A base class name matches as well: the Transform is a Component, and it is found ahead of
    // the scripts added after it.
    EXPECT_EQ(GameObjectGetComponentByName(*gameObject, "Component"), transformWrapper);
    // Without a script asset: the full class name of a behaviour of the game object.
    EXPECT_EQ(GameObjectGetComponentByName(*gameObject, "ScriptTests.DerivedFromBase"),
              derived->GetCachedScriptingObject());
    // No script asset exists yet, so the bare name without its namespace finds nothing.
    EXPECT_EQ(GameObjectGetComponentByName(*gameObject, "DerivedFromBase"), nullptr);
    EXPECT_EQ(GameObjectGetComponentByName(*gameObject, ""), nullptr);
    // With a script asset of that class name: its class, and behaviours derived from it.
    MonoScript* script = CreateMonoScriptForClass(GetScriptTestClass("BaseWithAwake"));
    // No script of exactly this class is attached; the derived one answers for its base.
    EXPECT_EQ(GameObjectGetComponentByName(*gameObject, "BaseWithAwake"), derived->GetCachedScriptingObject());
    auto byName = CallScript("GetComponentByName", [&](ScriptingArguments& arguments) {
        arguments.AddObject(GetOrCreateManagedWrapperDirect(gameObject));
        arguments.AddString("PlainBehaviour");
    });
    EXPECT_EQ(byName, nullptr) << "no script asset names PlainBehaviour";
    // The full name works where the bare one failed, as it is compared with the classes of the
    // attached behaviours and needs no script asset.
    byName = CallScript("GetComponentByName", [&](ScriptingArguments& arguments) {
        arguments.AddObject(GetOrCreateManagedWrapperDirect(gameObject));
        arguments.AddString("ScriptTests.PlainBehaviour");
    });
    EXPECT_EQ(byName, plain->GetCachedScriptingObject());
    // The script asset belongs to no game object and has to be destroyed separately.
    DestroyObjectChecked(script);
    DestroyObjectChecked(gameObject);
}

TEST_F(ScriptingObjectUtilityTest, StringArguments)
{
    ScriptingStringPtr text = ScriptingStringNew("Tänzer");
    EXPECT_EQ(ManagedStringArgToStdString(text), "Tänzer");
    // The length counts UTF-16 units, not bytes: "ä" is one unit but two bytes in UTF-8, so the
    // text has length 6 while its converted string holds 7 bytes.
    EXPECT_EQ(ManagedStringArgLength(text), 6);
    // A null string from managed code is read as an empty one, with length 0.
    EXPECT_EQ(ManagedStringArgToStdString(nullptr), "");
    EXPECT_EQ(ManagedStringArgLength(nullptr), 0);
}
