/*
 * Checks how a MonoBehaviour is tied to a script class and to the managed instance made from it.
 * The tests bind through a class, a script asset or a stored form, or cut the tie through a wrong
 * reference or the reload's hook, then compare the instance, the captured reports and the script
 * log. TakeLog empties a log that all scripts share, so every comparison covers what was logged
 * since the last call. Script assets count as loaded objects, so a test destroys them along with
 * its behaviours to pass the fixture's object count.
 */
#include "Runtime/Mono/Tests/Behaviours/BehaviourTestSupport.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Services/AwakeFromLoadQueueHooks.h"
#include "Runtime/Serialization/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialization/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuildTransfer.h"

namespace
{
class BindingTest : public BehaviourTest
{
protected:
    // The caller owns the asset and must destroy it. Tests that look up a behaviour's script make
    // the asset before the behaviour, since SetClass is handed only the class and the asset has to
    // be found from it.
    static MonoScript* MakeScriptAsset(const char* className)
    {
        return CreateMonoScriptForClass(GetBehaviourTestClass(className));
    }
};

TEST_F(BindingTest, TheSameScriptAgainKeepsTheInstanceAndAnotherObjectUnbinds)
{
    CapturedReports reports;
    MonoScript* script = MakeScriptAsset("Constructed");
    ASSERT_NE(script, nullptr);
    MonoBehaviour* behaviour = MakeScript("Constructed");
    // Bound through the script asset of its class; the constructor ran once, bound already.
    EXPECT_EQ(behaviour->GetScript(), PPtr<MonoScript>(script));
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    // The managed instance carries the ID of its native object. The end of the test sees this ID
    // go back to 0 when the tie is cut.
    EXPECT_EQ(ScriptingObjectGetInstanceID(instance), behaviour->GetInstanceID());
    EXPECT_EQ(TakeLog(), "Constructed.ctor");

    // A rebuilt instance would show twice: as another pointer, and as a second "Constructed.ctor"
    // in the log.
    behaviour->SetScript(PPtr<MonoScript>(script), nullptr);
    EXPECT_EQ(behaviour->GetInstance(), instance);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(reports.Console().empty());

    // A reference to an object that is no script asset: unbound, the old instance let go.
    GameObject* notAScript = MakeGameObject("NotAScript");
    // The reference leads to a live object of the wrong class, not to nothing, so this covers the
    // type check and not just a failed lookup.
    behaviour->SetScript(PPtr<MonoScript>(notAScript->GetInstanceID()), nullptr);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(behaviour->GetClass(), nullptr);
    // Managed code can still hold the old instance after the unbinding. Its cached pointer and its
    // ID must both be cleared, or it would still lead to the behaviour.
    EXPECT_EQ(ScriptingObjectGetCachedPtr(instance), nullptr);
    EXPECT_EQ(ScriptingObjectGetInstanceID(instance), 0);
    EXPECT_EQ(ReportFirstLines(reports), std::vector<std::string>{"The referenced script on this Behaviour is missing!"});

    // The list type is spelled out because the pointers have different types, from which a bare
    // braced list could not deduce one.
    for (Object* object : std::initializer_list<Object*>{behaviour, notAScript, script})
        DestroyObjectChecked(object);
}

// Runs each unusable class through a whole life: adding, a frame, disabling and destruction. The
// behaviour must get through it with no instance.
TEST_F(BindingTest, ClassesThatCannotBeScriptsLeaveTheBehaviourUnbound)
{
    const struct
    {
        const char* className;
        const char* message;
    } cases[] = {
        {"AbstractScript", "The class named 'BehaviourTests.AbstractScript' is abstract. The script class can't be abstract!"},
        {"NotAScript",
         "The class named 'BehaviourTests.NotAScript' is not derived from MonoBehaviour or ScriptableObject!"},
        {"NoSuchClass", "The referenced script on this Behaviour is missing!"},
    };
    for (const auto& entry : cases)
    {
        // A fresh capture per row, opened before the binding and compared after the destruction.
        // Comparing the whole list means one report for the whole life, so a message repeated by
        // the frame or by disabling would fail.
        CapturedReports reports;
        GameObject* gameObject = MakeGameObject("Dancer");
        MonoBehaviour* behaviour = AddScript(*gameObject, entry.className);
        EXPECT_EQ(behaviour->GetInstance(), nullptr) << entry.className;
        // Despite the "create" in its name, this call must return null here and not make a wrapper
        // for a behaviour without a usable class.
        EXPECT_EQ(GetOrCreateManagedWrapperDirect(behaviour), nullptr) << entry.className;
        // The lifecycle runs the behaviour part only.
        EXPECT_TRUE(behaviour->IsAddedToManager()) << entry.className;
        Frame();
        behaviour->SetEnabled(false);
        DestroyObjectChecked(gameObject);
        EXPECT_EQ(ReportFirstLines(reports), std::vector<std::string>{entry.message}) << entry.className;
    }
    EXPECT_EQ(TakeLog(), "");
}

// A managed object is allocated before its constructor runs, so after a throw there is still an
// object to keep. The exception must end up as a report and not escape from SetClass.
TEST_F(BindingTest, AThrowingConstructorIsLoggedAndTheInstanceKept)
{
    CapturedReports reports;
    MonoBehaviour* behaviour = MakeScript("ThrowsInConstructor");
    EXPECT_NE(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(ReportFirstLines(reports), std::vector<std::string>{"InvalidOperationException: constructor failed"});
    DestroyObjectChecked(behaviour);
}

// Three behaviours separate the sources of a name: one has a script asset, one has a class for
// which no asset is made here, and one has neither and so gets an empty class name.
TEST_F(BindingTest, NamesComeFromTheScriptTheClassAndTheGameObject)
{
    MonoScript* script = MakeScriptAsset("Constructed");
    MonoBehaviour* withScript = MakeScript("Constructed");
    MonoBehaviour* classOnly = MakeScript("StartOnly");
    MonoBehaviour* unbound = MakeScript("NoSuchClass");
    EXPECT_EQ(withScript->GetScriptClassName(), "Constructed");
    EXPECT_EQ(withScript->GetScriptFullClassName(), "BehaviourTests.Constructed");
    EXPECT_EQ(classOnly->GetScriptClassName(), "StartOnly");
    EXPECT_EQ(classOnly->GetScriptFullClassName(), "BehaviourTests.StartOnly");
    EXPECT_EQ(unbound->GetScriptClassName(), "");

    // Without game object the behaviour keeps its own name; with one, the game object's.
    classOnly->SetName("Loose");
    EXPECT_STREQ(classOnly->GetName(), "Loose");
    GameObject* gameObject = MakeGameObject("Dancer");
    gameObject->AddComponentInternal(classOnly);
    EXPECT_STREQ(classOnly->GetName(), "Dancer");
    // Once attached, SetName writes through to the game object, so renaming the component renames
    // the object it sits on.
    classOnly->SetName("Renamed");
    EXPECT_STREQ(gameObject->GetName(), "Renamed");

    // classOnly is left out because it now belongs to gameObject and is destroyed with it.
    for (Object* object : std::initializer_list<Object*>{withScript, unbound, gameObject, script})
        DestroyObjectChecked(object);
    TakeLog();
}

TEST_F(BindingTest, MethodsCalledByNameMustTakeNoParameters)
{
    MonoBehaviour* behaviour = MakeScript("Constructed");
    // Drops the constructor's entry, so that the last comparison holds nothing but the calls made
    // by name.
    TakeLog();
    EXPECT_TRUE(behaviour->CallMethodByName("Ping"));
    EXPECT_FALSE(behaviour->CallMethodByName("PingWith"));
    EXPECT_FALSE(behaviour->CallMethodByName("NoSuchMethod"));
    // The two refused calls must leave no trace: a false result means that the script was not
    // entered at all.
    EXPECT_EQ(TakeLog(), "Constructed.Ping");
    DestroyObjectChecked(behaviour);
}

// Writes one behaviour to memory and reads the bytes into another that was never given a class, so
// whatever the second one knows of script and name came from the bytes.
TEST_F(BindingTest, TheStoredFormCarriesTheScriptAndTheNameAndBindsOnRead)
{
    MonoScript* script = MakeScriptAsset("ScriptableLogger");
    MonoBehaviour* source = MakeScript("ScriptableLogger");
    source->SetName("Settings");

    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    {
        MemoryCacheWriter cacher(bytes);
        BinaryWriteTransfer transfer(0);
        transfer.GetCachedWriter().InitWrite(cacher);
        source->RunTransfer(transfer);
        // The writing must be completed before the bytes are used, and going on after a failure
        // would only test a broken buffer.
        ASSERT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    // Produced directly and not through MakeScript, which would bind it before the read.
    auto* target = static_cast<MonoBehaviour*>(
        Object::Produce(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    {
        MemoryCacheReader cacher(bytes);
        BinaryReadTransfer transfer(0);
        transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
        target->RunTransfer(transfer);
        // The read must end exactly where the write did. A field that is written but not read, or
        // read with another size, would move this position.
        EXPECT_EQ(transfer.GetCachedReader().End(), bytes.size());
    }
    EXPECT_EQ(target->GetScript(), PPtr<MonoScript>(script));
    EXPECT_STREQ(target->GetName(), "Settings");
    // Nothing has woken the target or set its class, so the read alone made this instance.
    ASSERT_NE(target->GetInstance(), nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(target->GetInstance()), GetBehaviourTestClass("ScriptableLogger"));
    EXPECT_TRUE(target->GetEnabled());

    for (Object* object : std::initializer_list<Object*>{source, target, script})
        DestroyObjectChecked(object);
    TakeLog();
}

// The behaviour is left unbound so that the tree holds the native fields alone.
TEST_F(BindingTest, TheTypeTreeNamesTheNativeFieldsAfterTheBehaviourOnes)
{
    MonoBehaviour* behaviour = MakeScript("NoSuchClass");
    TypeTree tree;
    TypeTreeBuildTransfer transfer(tree, 0);
    behaviour->RunTransfer(transfer);
    EXPECT_EQ(tree.m_FieldName, "Base");
    EXPECT_EQ(tree.m_TypeName, "MonoBehaviour");
    std::vector<std::string> names;
    // These pointers lead into tree.m_Children and hold only while the tree is not changed.
    std::vector<const TypeTree*> fields;
    for (const TypeTree& child : tree.m_Children)
    {
        names.emplace_back(child.m_FieldName.c_str());
        fields.push_back(&child);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_Script", "m_Name"}));
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2]->m_TypeName, "PPtr<MonoScript>");
    // The mask takes the lowest bit alone, so the other flags may differ without failing the test.
    EXPECT_EQ(fields[2]->m_MetaFlags & 1u, 0u);
    EXPECT_EQ(fields[3]->m_TypeName, "string");
    EXPECT_EQ(fields[3]->m_MetaFlags & 1u, 1u);
    DestroyObjectChecked(behaviour);
}

TEST_F(BindingTest, TheReloadReleasesInstancesAndTheReloadAndAwakeQueueReadTheExecutionOrder)
{
    const MonoManagerReloadHooks* hooks = GetMonoManagerReloadHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_NE(hooks->releaseScriptInstance, nullptr);
    MonoScript* script = MakeScriptAsset("Constructed");
    // A negative, nonzero order, so that a hook which merely returned 0 or lost the sign would be
    // caught.
    script->SetExecutionOrder(-5);
    GameObject* gameObject = MakeGameObject("Dancer");
    MonoBehaviour* behaviour = AddScript(*gameObject, "Constructed");
    EXPECT_EQ(hooks->getScriptExecutionOrder(behaviour), -5);
    // Loaded scripts wake in the same order as the reload's.
    const AwakeFromLoadQueueHooks* awakeHooks = GetAwakeFromLoadQueueHooks();
    ASSERT_NE(awakeHooks, nullptr);
    ASSERT_NE(awakeHooks->getScriptExecutionOrder, nullptr);
    EXPECT_EQ(awakeHooks->getScriptExecutionOrder(behaviour), -5);
    ScriptingObjectPtr instance = behaviour->GetInstance();
    ASSERT_NE(instance, nullptr);
    // Calls the hook by hand, since the world is loaded once per process and no reload runs here.
    // The behaviour itself must survive without its instance and cache.
    hooks->releaseScriptInstance(behaviour);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    EXPECT_EQ(behaviour->GetScriptCache(), nullptr);
    EXPECT_EQ(ScriptingObjectGetCachedPtr(instance), nullptr);
    // Destruction has to cope with a behaviour whose instance is already gone.
    DestroyObjectChecked(gameObject);
    DestroyObjectChecked(script);
    TakeLog();
}

TEST_F(BindingTest, ScriptsLogThroughTheEngineReporterWithTheModeOfTheirLogType)
{
    // Opened before AddScript, because the script wakes and logs inside that call.
    CapturedReports reports;
    GameObject* gameObject = MakeGameObject("Dancer");
    AddScript(*gameObject, "LogsInAwake");
    const struct
    {
        const char* text;
        uint32_t mode;
    } expected[] = {{"plain", kLogModeLog}, {"careful", kLogModeWarning}, {"Null", kLogModeError}};
    ASSERT_EQ(reports.Console().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ReportFirstLines(reports)[i], expected[i].text);
        // A captured report keeps a console type and not the mode, so the expected mode goes
        // through the same mapping before the comparison.
        EXPECT_EQ(reports.Console()[i].consoleType, ConsoleTypeFromMode(expected[i].mode)) << expected[i].text;
    }
    DestroyObjectChecked(gameObject);
}

} // namespace
