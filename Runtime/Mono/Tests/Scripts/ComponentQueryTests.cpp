/*
 * Checks how components are looked up by managed class, from the bare query up to the calls that
 * scripts make. A managed class is first turned into a ComponentQuery, which is then matched
 * against the components of a game object, its children or its parents. The same lookup is tested
 * at several levels: as native pointers, as managed arrays, through methods of a managed test
 * class, and for a prefab registered under a resource path. Expected lists are compared element by
 * element, so the order of the walk is tested too.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
ScriptingObjectPtr TypeOf(ScriptingClass* klass) { return ScriptingClassToSystemType(klass); }

// Copies the result into a std::vector so that EXPECT_EQ can compare elements and order at once,
// and so that the result outlives the temporary array.
std::vector<Component*> Collect(GameObject& gameObject, ScriptingClass* klass, bool recursive, bool includeInactive,
                                bool searchParents)
{
    dynamic_array<Component*> found(kMemTempAlloc);
    CollectComponentsOfManagedClass(gameObject, ClassToComponentQuery(klass), recursive, includeInactive, searchParents,
                                    found);
    return std::vector<Component*>(found.begin(), found.end());
}

// Reads the element type from the array's own class and not from an element, so it works for empty
// arrays too.
MonoClass* ElementClass(ScriptingArrayPtr array)
{
    return mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(array)));
}
} // namespace

// Adds nothing to ScriptTest; it gives these tests a suite name of their own, which GoogleTest
// takes from the fixture class.
class ComponentQueryTest : public ScriptTest
{
};

TEST_F(ComponentQueryTest, EngineClassesAreQueriedByClassIDAndScriptClassesByClass)
{
    const ComponentQuery transform = ClassToComponentQuery(GetEngineTestClass("Transform"));
    EXPECT_EQ(transform.kind, ComponentQuery::kClassID);
    EXPECT_EQ(transform.classID, Transform::kClassID);
    // The scripts added in these tests share one native class, TestScriptBehaviour, so a class ID
    // could not tell them apart and the query has to keep the managed class.
    const ComponentQuery script = ClassToComponentQuery(GetScriptTestClass("PlainBehaviour"));
    EXPECT_EQ(script.kind, ComponentQuery::kScriptClass);
    EXPECT_EQ(script.klass, GetScriptTestClass("PlainBehaviour"));

    // Transform, Camera and Animation match only exactly; other engine classes match derived ones.
    // (224 stands for any class derived from Transform.)
    ComponentQuery exact;
    // Only the class ID is set, so these checks also rely on a new ComponentQuery selecting by
    // class ID. Such a query gets by without a managed class, hence the null second argument.
    exact.classID = Transform::kClassID;
    EXPECT_TRUE(exact.Matches(Transform::kClassID, nullptr));
    EXPECT_FALSE(exact.Matches(224, nullptr));
    ComponentQuery component;
    component.classID = Component::kClassID;
    EXPECT_TRUE(component.Matches(Transform::kClassID, nullptr));
    // Matched through inheritance: a script behaviour is a component, while a game object, checked
    // next, is not.
    EXPECT_TRUE(component.Matches(TestScriptBehaviour::kClassID, nullptr));
    EXPECT_FALSE(component.Matches(GameObject::kClassID, nullptr));
}

TEST_F(ComponentQueryTest, AScriptBaseClassOrInterfaceFindsTheDerivedScript)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    // Matches none of the searches below but is added before the scripts that do, so a lookup that
    // simply returned the first script would fail.
    AddScript(*gameObject, GetScriptTestClass("PlainBehaviour"));
    TestScriptBehaviour* derived = AddScript(*gameObject, GetScriptTestClass("DerivedFromBase"));
    TestScriptBehaviour* dancer = AddScript(*gameObject, GetScriptTestClass("InterfaceDancer"));
    EXPECT_EQ(FindFirstComponentOfManagedClass(*gameObject, GetScriptTestClass("BaseWithAwake")), derived);
    EXPECT_EQ(FindFirstComponentOfManagedClass(*gameObject, GetScriptTestClass("IDancing")), dancer);
    // No component of this class is attached. That and a null class both give null, not some other
    // component.
    EXPECT_EQ(FindFirstComponentOfManagedClass(*gameObject, GetScriptTestClass("ValueMessages")), nullptr);
    EXPECT_EQ(FindFirstComponentOfManagedClass(*gameObject, nullptr), nullptr);
    // An inactive game object still answers for itself.
    gameObject->SetActive(false);
    // This lookup has no flag for inactive objects. Collect differs: with includeInactive false it
    // drops even the object it starts from.
    EXPECT_EQ(FindFirstComponentOfManagedClass(*gameObject, GetEngineTestClass("Transform")),
              gameObject->GetTransformPtr());
    DestroyObjectChecked(gameObject);
}

TEST_F(ComponentQueryTest, WalksOverChildrenAndParents)
{
    GameObject* root = MakeGameObject("Root");
    // The tree is Root with ActiveChild and InactiveChild, and Grandchild below InactiveChild.
    // ActiveChild is made first, and the expected lists name it before its sibling.
    GameObject* activeChild = MakeGameObject("ActiveChild", root);
    GameObject* inactiveChild = MakeGameObject("InactiveChild", root);
    GameObject* grandchild = MakeGameObject("Grandchild", inactiveChild);
    // Only this object is switched off. Grandchild is not touched itself, yet it counts as
    // inactive because of its parent, as the active-only cases show.
    inactiveChild->SetActive(false);
    ScriptingClass* base = GetScriptTestClass("BaseWithAwake");
    // Root gets a derived class and the others the base itself, so a search for the base has to
    // accept both inherited and exact matches.
    TestScriptBehaviour* onRoot = AddScript(*root, GetScriptTestClass("DerivedFromBase"));
    TestScriptBehaviour* onActive = AddScript(*activeChild, base);
    TestScriptBehaviour* onInactive = AddScript(*inactiveChild, base);
    TestScriptBehaviour* onGrandchild = AddScript(*grandchild, base);

    const struct
    {
        const char* name;
        GameObject* from;
        // False keeps the search on the starting object, also when searchParents is set.
        bool recursive;
        // Applies to the starting object as well: starting at InactiveChild with false gives an
        // empty list.
        bool includeInactive;
        // Turns the walk upwards, nearest first. From Grandchild it gives Grandchild,
        // InactiveChild and Root, but not ActiveChild, which is on another branch.
        bool searchParents;
        std::vector<Component*> expected;
    } cases[] = {
        {"alone", root, false, false, false, {onRoot}},
        // An inactive child gives nothing, and neither do its children.
        {"children, active only", root, true, false, false, {onRoot, onActive}},
        {"children, depth first", root, true, true, false, {onRoot, onActive, onInactive, onGrandchild}},
        {"parents alone without recursion", grandchild, false, true, true, {onGrandchild}},
        {"parents up to the root", grandchild, true, true, true, {onGrandchild, onInactive, onRoot}},
        // The inactive ones are skipped; the root above them is still visited.
        {"parents, active only", grandchild, true, false, true, {onRoot}},
        {"an inactive game object alone", inactiveChild, false, false, false, {}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Collect(*entry.from, base, entry.recursive, entry.includeInactive, entry.searchParents),
                  entry.expected)
            << entry.name;

    // Managed arrays: of the searched class when typed, else of Component.
    ScriptingArrayPtr typed = GameObjectGetComponentsManaged(*root, TypeOf(base), true, true, true, false);
    // The first flag asks for a typed array; the other three are those of Collect, here all
    // children with the inactive ones. This is an assertion because element 0 is read below.
    ASSERT_EQ(ScriptingArrayLength(typed), 4);
    EXPECT_EQ(ElementClass(typed), ToMonoClass(base));
    // For a script, the element is the script's own managed instance.
    EXPECT_EQ(ScriptingArrayGetElement(typed, 0), onRoot->GetCachedScriptingObject());
    ScriptingArrayPtr untyped = GameObjectGetComponentsManaged(*root, TypeOf(base), false, true, true, false);
    // The same four results as before; the flag changes only the element type of the array.
    EXPECT_EQ(ScriptingArrayLength(untyped), 4);
    EXPECT_EQ(ElementClass(untyped), ToMonoClass(GetEngineTestClass("Component")));
    ScriptingArrayPtr transforms =
        GameObjectGetComponentsManaged(*root, TypeOf(GetEngineTestClass("Transform")), true, true, true, false);
    EXPECT_EQ(ScriptingArrayLength(transforms), 4);
    // Each of the four game objects gives one Transform, and the depth-first walk puts
    // Grandchild's at the last index, 3.
    EXPECT_EQ(ScriptingArrayGetElement(transforms, 3), GetOrCreateManagedWrapperDirect(grandchild->GetTransformPtr()));
    // A type without class collects nothing into a Component array.
    ScriptingArrayPtr none = GameObjectGetComponentsManaged(*root, nullptr, true, true, true, false);
    // The result is an empty array and not null, so its length and class can still be read.
    EXPECT_EQ(ScriptingArrayLength(none), 0);
    EXPECT_EQ(ElementClass(none), ToMonoClass(GetEngineTestClass("Component")));
    DestroyObjectChecked(root);
}

TEST_F(ComponentQueryTest, LinksThatStillHoldAnInstanceIDAreResolvedAndWrittenBack)
{
    GameObject* source = MakeGameObject("Source");
    TestScriptBehaviour* script = AddScript(*source, GetScriptTestClass("PlainBehaviour"));
    // A copy read from the source's stored form lists the same components by instance ID.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(buffer);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        source->RunTransfer(transfer);
        // The cached writer may hold bytes back until this call, so it has to come before the
        // buffer is read.
        transfer.GetCachedWriter().CompleteWriting();
    }
    auto* copy =
        static_cast<GameObject*>(Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    {
        MemoryCacheReader cacher(buffer);
        BinaryReadTransfer transfer(0);
        // The range is the whole buffer, from 0 to its size, so the copy reads exactly what the
        // source wrote.
        transfer.GetCachedReader().InitRead(cacher, 0, buffer.size());
        copy->RunTransfer(transfer);
        transfer.GetCachedReader().End();
    }
    ASSERT_EQ(copy->GetComponentCount(), 2);
    // The test needs an unresolved link to start from. Had reading the data already resolved it,
    // the checks after the search would prove nothing.
    ASSERT_FALSE(copy->GetComponentContainer()[1].m_Component.IsResolved());
    EXPECT_EQ(Collect(*copy, GetScriptTestClass("PlainBehaviour"), false, true, false),
              std::vector<Component*>{script});
    // Only one of the two components is in the result, yet both links are resolved: the search
    // writes back the links it passes, not just the match.
    EXPECT_TRUE(copy->GetComponentContainer()[0].m_Component.IsResolved());
    EXPECT_TRUE(copy->GetComponentContainer()[1].m_Component.IsResolved());
    // The copy only points at the source's components; it does not own them.
    Object::DestroySingleObject(copy);
    DestroyObjectChecked(source);
}

TEST_F(ComponentQueryTest, ScriptsAskThroughTheManagedAPI)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    GameObject* child = MakeGameObject("Child", gameObject);
    // Switched off so that the search in children, which asks for active objects only, has
    // something to leave out.
    child->SetActive(false);
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(gameObject);
    ScriptingClass* calls = GetScriptTestClass("ScriptCalls");

    ScriptingInvocation getComponent(calls, "GetComponentOfType");
    // Arguments go by position, so they are added in the order of the managed method's parameters.
    getComponent.arguments.AddObject(wrapper);
    getComponent.arguments.AddObject(TypeOf(GetEngineTestClass("Transform")));
    EXPECT_EQ(getComponent.InvokeChecked(), GetOrCreateManagedWrapperDirect(gameObject->GetTransformPtr()));

    ScriptingInvocation nullType(calls, "GetComponentOfNullType");
    nullType.arguments.AddObject(wrapper);
    // The managed method answers with a string here, and its text is compared word for word.
    EXPECT_EQ(MonoStringToStdString(static_cast<ScriptingStringPtr>(nullType.InvokeChecked())), "Type cannot be null.");

    ScriptingInvocation inChildren(calls, "GetComponentsInChildren");
    inChildren.arguments.AddObject(wrapper);
    inChildren.arguments.AddObject(TypeOf(GetEngineTestClass("Transform")));
    // False leaves out inactive objects. The child has a Transform as well, but the count is 1 and
    // not 2.
    inChildren.arguments.AddBoolean(false);
    EXPECT_EQ(ScriptingArrayLength(static_cast<ScriptingArrayPtr>(inChildren.InvokeChecked())), 1);

    ScriptingInvocation fromComponent(calls, "GetTransformsOf");
    // Asks through a component instead of a game object. One Transform comes back although the
    // child is inactive.
    fromComponent.arguments.AddObject(GetOrCreateManagedWrapperDirect(child->GetTransformPtr()));
    auto transforms = static_cast<ScriptingArrayPtr>(fromComponent.InvokeChecked());
    ASSERT_EQ(ScriptingArrayLength(transforms), 1);
    EXPECT_EQ(ElementClass(transforms), ToMonoClass(GetEngineTestClass("Transform")));
    DestroyObjectChecked(gameObject);
}

TEST_F(ComponentQueryTest, ResourcesLoadGivesAComponentOfThePrefabAtThePath)
{
    ResourceManager* resources = GetResourceManager();
    ASSERT_NE(resources, nullptr);
    GameObject* prefab = MakeGameObject("Dancer");
    // A derived class, so that the table can also ask for it by its base.
    TestScriptBehaviour* script = AddScript(*prefab, GetScriptTestClass("DerivedFromBase"));
    // Registered with capitals, while the table asks for the same path in lower case and in mixed
    // case: case does not matter in a lookup.
    resources->AddResource("Prefabs/Dancer", PPtr<Object>(prefab));

    const struct
    {
        const char* name;
        const char* path;
        ScriptingClass* klass;
        // Null where nothing fits. Comparing pointers is enough because an object keeps one
        // wrapper, so the lookup has to return the very one obtained here.
        ScriptingObjectPtr expected;
    } cases[] = {
        {"the game object", "prefabs/dancer", GetEngineTestClass("GameObject"),
         GetOrCreateManagedWrapperDirect(prefab)},
        {"any object", "PREFABS/Dancer", GetEngineTestClass("Object"), GetOrCreateManagedWrapperDirect(prefab)},
        {"an engine component of it", "prefabs/dancer", GetEngineTestClass("Transform"),
         GetOrCreateManagedWrapperDirect(prefab->GetTransformPtr())},
        {"a script of it by a base class", "prefabs/dancer", GetScriptTestClass("BaseWithAwake"),
         script->GetCachedScriptingObject()},
        {"a script it does not have", "prefabs/dancer", GetScriptTestClass("ValueMessages"), nullptr},
        {"a type of which nothing is there", "prefabs/dancer", GetEngineTestClass("Texture"), nullptr},
        {"a type that is no engine object", "prefabs/dancer", GetScriptTestClass("NotAScript"), nullptr},
        {"a path with nothing", "prefabs/nobody", GetEngineTestClass("GameObject"), nullptr},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(LoadResourceOfManagedType(entry.path, TypeOf(entry.klass)), entry.expected) << entry.name;
    // No type: any object.
    EXPECT_EQ(LoadResourceOfManagedType("prefabs/dancer", nullptr), GetOrCreateManagedWrapperDirect(prefab));
    // The manager is not the test's own, so the entry has to go before the prefab it points at is
    // destroyed.
    resources->ClearResources();
    DestroyObjectChecked(prefab);
}
