/*
 * Checks the tie between a native object and its managed wrapper. The native object holds a
 * garbage collector handle to the wrapper, and the wrapper holds the instance ID and a pointer
 * back; the tests follow both directions from creation through repeated lookups to destruction.
 * Script behaviours are the exception: their wrapper is the script instance, and none is made on
 * demand. ManagedObjectHandle is a smaller tie of the same sort, with one handle on the native
 * side and the holder's address in a managed field.
 */
#include "Runtime/Mono/ManagedWrappers.h"

#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"

class ManagedWrapperTest : public ScriptTest
{
};

TEST_F(ManagedWrapperTest, AnObjectHasOneWrapperThatNamesIt)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    ScriptingObjectPtr wrapper = GetOrCreateManagedWrapperDirect(gameObject);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(GetOrCreateManagedWrapperDirect(gameObject), wrapper);
    EXPECT_EQ(GetOrCreateManagedWrapperFromInstanceID(gameObject->GetInstanceID()), wrapper);
    // The object model's bridge form reaches the same wrapper.
    EXPECT_EQ(GetOrCreateManagedWrapper(gameObject), wrapper);
    EXPECT_EQ(ScriptingObjectGetClass(wrapper), GetEngineTestClass("GameObject"));
    EXPECT_EQ(ScriptingObjectGetInstanceID(wrapper), gameObject->GetInstanceID());
    EXPECT_EQ(ScriptingObjectGetCachedPtr(wrapper), gameObject);
    // Zero stands for no handle, so this shows that the object itself holds on to its wrapper.
    EXPECT_NE(gameObject->GetScriptingGCHandle(), 0u);

    // A wrapper made meanwhile elsewhere loses to the bound one and stays unbound.
    ScriptingObjectPtr late = ScriptingInstantiateObject(GetEngineTestClass("GameObject"));
    // The return value is the wrapper to go on with; it need not be the one passed in.
    EXPECT_EQ(BindManagedWrapper(late, gameObject), wrapper);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(late), nullptr);
    EXPECT_EQ(BindManagedWrapper(nullptr, gameObject), nullptr);

    // A component of a class without a managed class of its own gets its nearest base's.
    Transform* transform = gameObject->GetTransformPtr();
    EXPECT_EQ(ScriptingObjectGetClass(GetOrCreateManagedWrapperDirect(transform)), GetEngineTestClass("Transform"));
    TestBehaviour* behaviour = AddBehaviour(*gameObject);
    EXPECT_EQ(ScriptingObjectGetClass(GetOrCreateManagedWrapperDirect(behaviour)), GetEngineTestClass("Behaviour"));
    DestroyObjectChecked(gameObject);
    EXPECT_EQ(GetOrCreateManagedWrapperDirect(nullptr), nullptr);
}

TEST_F(ManagedWrapperTest, AScriptBehaviourNeverGetsAWrapperMadeForIt)
{
    GameObject* gameObject = MakeGameObject("Dancer");
    // The last argument, false, leaves the behaviour without a managed instance. The lookup then
    // answers null and does not make a wrapper with no script behind it.
    TestScriptBehaviour* withoutInstance = AddScript(*gameObject, GetScriptTestClass("PlainBehaviour"), false);
    EXPECT_EQ(GetOrCreateManagedWrapperDirect(withoutInstance), nullptr);
    TestScriptBehaviour* withInstance = AddScript(*gameObject, GetScriptTestClass("PlainBehaviour"));
    ScriptingObjectPtr instance = withInstance->GetCachedScriptingObject();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(GetOrCreateManagedWrapperDirect(withInstance), instance);
    DestroyObjectChecked(gameObject);
}

TEST_F(ManagedWrapperTest, DestroyedObjectsCompareEqualToNull)
{
    GameObject* first = MakeGameObject("First");
    GameObject* second = MakeGameObject("Second");
    ScriptingObjectPtr a = GetOrCreateManagedWrapperDirect(first);
    ScriptingObjectPtr b = GetOrCreateManagedWrapperDirect(second);
    EXPECT_TRUE(IsNativeObjectAlive(a));
    EXPECT_TRUE(CompareBaseObjects(a, a));
    EXPECT_FALSE(CompareBaseObjects(a, b));
    EXPECT_FALSE(CompareBaseObjects(a, nullptr));
    EXPECT_TRUE(CompareBaseObjects(nullptr, nullptr));

    // The wrapper outlives its object (the test's stack keeps it for the conservative collector).
    const ScriptingGCHandle keep = ScriptingGCHandleNewPinned(b);
    // Destruction clears the native pointer inside the wrapper, which is what makes b compare
    // equal to null. The pinned handle keeps b itself readable for the checks below.
    DestroyObjectChecked(second);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(b), nullptr);
    EXPECT_FALSE(IsNativeObjectAlive(b));
    EXPECT_TRUE(CompareBaseObjects(nullptr, b));
    EXPECT_FALSE(CompareBaseObjects(a, b));
    EXPECT_FALSE(IsNativeObjectAlive(nullptr));
    // Has to come after the last use of b, which the handle keeps in place.
    ScriptingGCHandleFree(keep);

    // A wrapper without native pointer is alive while its instance ID names an object that is no
    // script behaviour (one that could be loaded again).
    ScriptingObjectPtr unbound = ScriptingInstantiateObject(GetEngineTestClass("GameObject"));
    // The wrapper now has an instance ID but still no native pointer. It equals a below although
    // they are two managed objects, because both name the same instance.
    ScriptingObjectSetInstanceID(unbound, first->GetInstanceID());
    EXPECT_TRUE(IsNativeObjectAlive(unbound));
    EXPECT_TRUE(CompareBaseObjects(unbound, a));
    TestScriptBehaviour* script = AddScript(*first, GetScriptTestClass("PlainBehaviour"), false);
    // The behaviour still exists, but its ID alone does not make a wrapper alive: without a native
    // pointer, a script's wrapper counts as destroyed.
    ScriptingObjectSetInstanceID(unbound, script->GetInstanceID());
    EXPECT_FALSE(IsNativeObjectAlive(unbound));
    DestroyObjectChecked(first);
}

TEST_F(ManagedWrapperTest, AHandleHolderKeepsOneObjectThatPointsBackAtIt)
{
    ManagedObjectHandle holder;
    ScriptingClass* klass = GetScriptTestClass("HandleTarget");
    // The managed object stores the holder's address, so the holder must stay where it is for as
    // long as the object uses it.
    ScriptingObjectPtr object = ManagedObjectHandle::GetOrCreate(&holder, klass);
    ASSERT_NE(object, nullptr);
    EXPECT_NE(holder.GetHandle(), 0u);
    EXPECT_EQ(ManagedObjectHandle::GetOrCreate(&holder, klass), object);
    // Reads the field through Mono to see the raw address that managed code would get.
    MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(klass), "holder");
    void* stored = nullptr;
    mono_field_get_value(ToMonoObject(object), field, &stored);
    EXPECT_EQ(stored, &holder);

    EXPECT_EQ(ManagedObjectHandle::GetOrCreate(nullptr, klass), nullptr);
    ManagedObjectHandle wrongHolder;
    // Has to exist before the call below, since it collects what is reported while it lives.
    CapturedReports reports;
    EXPECT_EQ(ManagedObjectHandle::GetOrCreate(&wrongHolder, GetScriptTestClass("NoAddressField")), nullptr);
    EXPECT_TRUE(reports.Contains("no first field that can hold an address"));
    // A failed attempt leaves no handle behind.
    EXPECT_EQ(wrongHolder.GetHandle(), 0u);
}
