/*
 * Checks that unloading unused assets spares those that scripts still reach. A test makes an asset
 * with a managed wrapper, makes it reachable in one particular way, mostly through a static of the
 * LivenessRoots class, unloads, and looks the asset up by instance ID: a null pointer means it was
 * unloaded. Where an asset was kept, the test then cuts the reference and unloads again, which
 * proves that nothing else held it. The hooks and the static outlast a single test, so the fixture
 * registers and clears them around each one.
 */
#include "Runtime/Mono/UnusedAssetsManagedWalk.h"

#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/Threads/ThreadTestWorld.h"
#include "Runtime/Serialization/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialization/Loading/UnloadUnusedAssets.h"

namespace
{
MonoClass* ThreadTestsClass(const char* name)
{
    return ToMonoClass(GetTestClass(LoadTestModule("OrvelThreadTests.dll"), "OrvelThreadTests", name));
}

// Calls a static method of LivenessRoots. A null argument selects the version without parameters,
// so null itself cannot be passed to a script method this way. A managed exception fails the test,
// but the call still returns.
MonoObject* CallLivenessRoot(const char* method, void* argument)
{
    MonoMethod* target = mono_class_get_method_from_name(ThreadTestsClass("LivenessRoots"), method, argument != nullptr ? 1 : 0);
    // Mono expects a reference argument as the object pointer itself, not as the address of a
    // variable holding it.
    void* args[] = {argument};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(target, nullptr, argument != nullptr ? args : nullptr, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

// The native record behind a reported object: one reference to an asset.
struct NativeRecord
{
    int assetInstanceID = 0;
};

// The unload calls this with the record of a reported object. The record arrives without a type,
// so the function may only be registered for a class whose objects carry a NativeRecord.
void TransferNativeRecord(void* record, PPtrRemapTransfer& transfer)
{
    transfer.RemapInstanceID(static_cast<NativeRecord*>(record)->assetInstanceID);
}

class UnusedAssetsManagedWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureThreadTestWorld();
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        ASSERT_NE(ThreadTestsClass("Asset"), nullptr);
        RegisterMonoScriptingBridge();
        RegisterMonoBehaviourBridgeEntries();
        RegisterUnusedAssetsManagedWalk();
        CallLivenessRoot("Clear", nullptr);
    }
    void TearDown() override
    {
        CallLivenessRoot("Clear", nullptr);
        // Some tests have unregistered the walk themselves, so this can be the second call in a
        // row.
        UnregisterUnusedAssetsManagedWalk();
        UnregisterMonoScriptingBridge();
    }

    // An asset bound to a wrapper of the test module's Asset class.
    static ThreadTestAsset* MakeAsset(MonoObject** outWrapper)
    {
        auto* asset = static_cast<ThreadTestAsset*>(
            Object::Produce(ThreadTestAsset::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // mono_object_new runs no constructor; the link between wrapper and asset comes from the
        // binding below.
        MonoObject* wrapper = mono_object_new(mono_domain_get(), ThreadTestsClass("Asset"));
        EXPECT_EQ(BindManagedWrapper(wrapper, asset), wrapper);
        *outWrapper = wrapper;
        return asset;
    }

    // With includeManagedHeap false, references held by scripts do not count and the asset goes
    // even while a static holds its wrapper.
    static int Unload(bool includeManagedHeap)
    {
        CapturedReports quiet;
        return UnloadUnusedAssetsImmediate(includeManagedHeap);
    }
};
} // namespace

TEST_F(UnusedAssetsManagedWalkTest, AnAssetAStaticReachesStaysUntilTheReferenceGoes)
{
    MonoObject* wrapper = nullptr;
    ThreadTestAsset* asset = MakeAsset(&wrapper);
    const int instanceID = asset->GetInstanceID();
    // The static holds a holder object and that holds the wrapper, so the walk has to follow more
    // than one reference.
    CallLivenessRoot("SetRoot", CallLivenessRoot("Hold", wrapper));

    Unload(true);
    ASSERT_EQ(Object::IDToPointer(instanceID), asset) << "an asset a script static reaches was unloaded";
    EXPECT_TRUE(IsNativeObjectAlive(wrapper));

    CallLivenessRoot("Clear", nullptr);
    Unload(true);
    // From here on only the ID is used, because the asset pointer no longer points to a live
    // object.
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
    EXPECT_FALSE(IsNativeObjectAlive(wrapper)) << "the wrapper still points at the unloaded asset";
}

TEST_F(UnusedAssetsManagedWalkTest, WithoutTheManagedHeapOrAfterUnregisteringTheStaticIsNotAsked)
{
    MonoObject* wrapper = nullptr;
    const int first = MakeAsset(&wrapper)->GetInstanceID();
    CallLivenessRoot("SetRoot", wrapper);
    Unload(false);
    EXPECT_EQ(Object::IDToPointer(first), nullptr);

    UnregisterUnusedAssetsManagedWalk();
    // No other part has filled an entry, so the whole table goes; the last test covers the case
    // where one has.
    EXPECT_EQ(GetUnloadUnusedAssetsScriptingHooks(), nullptr);
    const int second = MakeAsset(&wrapper)->GetInstanceID();
    CallLivenessRoot("SetRoot", wrapper);
    Unload(true);
    EXPECT_EQ(Object::IDToPointer(second), nullptr);
}

TEST_F(UnusedAssetsManagedWalkTest, AReportedObjectKeepsWhatItsNativeRecordReferences)
{
    MonoObject* wrapper = nullptr;
    ThreadTestAsset* asset = MakeAsset(&wrapper);
    const int instanceID = asset->GetInstanceID();
    // The asset has a wrapper, but only the native record names it.
    static NativeRecord s_Record;
    s_Record.assetInstanceID = instanceID;
    RegisterLivenessReportedClass(FromMonoClass(ThreadTestsClass("RecordCarrier")), &TransferNativeRecord);
    void* record = &s_Record;
    MonoMethod* carrier = mono_class_get_method_from_name(ThreadTestsClass("LivenessRoots"), "Carrier", 2);
    // The first parameter is a pointer-sized value, so Mono wants the address of the variable that
    // holds it; the second is a null reference.
    void* args[] = {&record, nullptr};
    MonoObject* exception = nullptr;
    CallLivenessRoot("SetRoot", mono_runtime_invoke(carrier, nullptr, args, &exception));
    ASSERT_EQ(exception, nullptr);

    Unload(true);
    EXPECT_EQ(Object::IDToPointer(instanceID), asset);
    // The class stays registered for reporting, but without a reachable carrier its record is no
    // longer visited.
    CallLivenessRoot("Clear", nullptr);
    Unload(true);
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
}

TEST_F(UnusedAssetsManagedWalkTest, AScriptsStyleKeepsTheTextureItsStateNames)
{
    MonoObject* wrapper = nullptr;
    ThreadTestAsset* asset = MakeAsset(&wrapper);
    const int instanceID = asset->GetInstanceID();
    // A style made by a script (its constructor registers the class), whose hover state alone
    // names the asset.
    MonoObject* style = ToMonoObject(ScriptingInstantiateObject(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "GUIStyle")));
    ASSERT_NE(style, nullptr);
    // Runs the constructor without parameters, which has to come before the native style is
    // fetched and filled.
    mono_runtime_object_init(style);
    ASSERT_NE(GetScriptGUIStyleNative(style), nullptr);
    // The reference is just an instance ID in native memory, so a walk over managed fields alone
    // would miss it.
    GetScriptGUIStyleNative(style)->m_Hover.m_Background = PPtr<GUIStyleTextureClass>(instanceID);
    CallLivenessRoot("SetRoot", style);

    Unload(true);
    EXPECT_EQ(Object::IDToPointer(instanceID), asset) << "the texture a script's style names was unloaded";
    CallLivenessRoot("Clear", nullptr);
    Unload(true);
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
}

TEST_F(UnusedAssetsManagedWalkTest, AScriptBehaviourKeepsWhatItsInstanceAndCoroutinesReach)
{
    MonoObject* wrapper = nullptr;
    const int inField = MakeAsset(&wrapper)->GetInstanceID();
    MonoObject* coroutineWrapper = nullptr;
    const int inCoroutine = MakeAsset(&coroutineWrapper)->GetInstanceID();

    // A script behaviour kept loaded (a root), bound to an instance that holds the first asset, and
    // running a coroutine whose enumerator holds the second.
    auto* behaviour = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    behaviour->SetHideFlags(4);
    MonoClass* scriptClass = ThreadTestsClass("ScriptHoldingAsset");
    MonoObject* instance = mono_object_new(mono_domain_get(), scriptClass);
    ASSERT_EQ(BindManagedWrapper(instance, behaviour), instance);
    MonoClassField* held = mono_class_get_field_from_name(scriptClass, "held");
    // For a field of reference type Mono takes the object itself as the value, and null clears the
    // field, as done further down.
    mono_field_set_value(instance, held, wrapper);
    auto* coroutine = new Coroutine();
    coroutine->m_CoroutineEnumerator = CallLivenessRoot("Hold", coroutineWrapper);
    behaviour->AppendCoroutine(*coroutine);

    Unload(true);
    EXPECT_NE(Object::IDToPointer(inField), nullptr) << "the script instance's field did not keep its asset";
    EXPECT_NE(Object::IDToPointer(inCoroutine), nullptr) << "the coroutine's enumerator did not keep its asset";

    // Cuts both references while the behaviour stays loaded, so the assets can only have been kept
    // by the field and the coroutine.
    mono_field_set_value(instance, held, nullptr);
    coroutine->RemoveFromList();
    Unload(true);
    EXPECT_EQ(Object::IDToPointer(inField), nullptr);
    EXPECT_EQ(Object::IDToPointer(inCoroutine), nullptr);
    // The test created the coroutine and deletes it, after it has left the behaviour's list.
    delete coroutine;
    // The unload treats the behaviour as a root and never removes it, so the test has to destroy
    // it.
    Object::DestroySingleObject(behaviour);
}

TEST_F(UnusedAssetsManagedWalkTest, RegisteringKeepsEntriesOthersFilled)
{
    // The fixture has already registered the walk; the test needs the foreign entry to be there
    // first.
    UnregisterUnusedAssetsManagedWalk();
    UnloadUnusedAssetsScriptingHooks other;
    other.callDisableBeforeUnload = [](Object*) { return true; };
    SetUnloadUnusedAssetsScriptingHooks(&other);
    RegisterUnusedAssetsManagedWalk();
    const UnloadUnusedAssetsScriptingHooks* hooks = GetUnloadUnusedAssetsScriptingHooks();
    ASSERT_NE(hooks, nullptr);
    // The walk adds its own entries to the table and leaves the foreign one as it was.
    EXPECT_EQ(hooks->callDisableBeforeUnload, other.callDisableBeforeUnload);
    EXPECT_NE(hooks->beginManagedWalk, nullptr);
    EXPECT_NE(hooks->forEachBehaviourManagedRoot, nullptr);
    UnregisterUnusedAssetsManagedWalk();
    // Unregistering clears only the walk's entries, and the table remains because one entry is
    // still in use.
    ASSERT_NE(GetUnloadUnusedAssetsScriptingHooks(), nullptr) << "another part's entry went with ours";
    EXPECT_EQ(GetUnloadUnusedAssetsScriptingHooks()->beginManagedWalk, nullptr);
    // Drops the table with the foreign entry, so later tests do not run this test's callback.
    SetUnloadUnusedAssetsScriptingHooks(nullptr);
}
