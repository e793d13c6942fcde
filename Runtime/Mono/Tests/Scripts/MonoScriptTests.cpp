/*
 * Checks MonoScript, the asset that names a managed class by class name, namespace and assembly,
 * from its stored form to its binding and lookup. Scripts are made unbound by the helpers;
 * AwakeAfterLoad then resolves the names to a class, after which the searches by class can find
 * them. The serialization test sends an object through a memory buffer into a second one and
 * compares the fields. The tests share the process-wide manager of the fixture, whose teardown
 * compares object counts, so a test destroys the scripts it makes.
 */
#include "Runtime/Mono/MonoScript.h"

#include <atomic>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/Tests/Scripts/ScriptTestSupport.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Mono/Tests/GameScriptClasses.h"

namespace
{
// Runs the object's own transfer into a memory buffer. The writer is completed before the buffer
// is returned, so the size a caller measures is that of the finished stream.
dynamic_array<uint8_t> WriteObject(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter cacher(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    object.RunTransfer(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return buffer;
}

// The counterpart of WriteObject: the same transfer flags (0) and the whole buffer from offset 0,
// so that both sides agree on the layout.
void ReadObject(Object& object, const dynamic_array<uint8_t>& buffer)
{
    MemoryCacheReader cacher(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, buffer.size());
    object.RunTransfer(transfer);
    transfer.GetCachedReader().End();
}

// An instance ID of 0 leaves the choice of the ID to Produce. The caller has to destroy the script
// before its test ends.
MonoScript* NewScript()
{
    return static_cast<MonoScript*>(Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
}

// A script asset named after the test class.
MonoScript* NewScriptFor(const char* className, const char* nameSpace = kScriptTestsNamespace,
                         const char* assembly = kScriptTestsModule)
{
    MonoScript* script = NewScript();
    // Init takes the names without resolving them: GetClass stays null until the script is
    // awakened. The first argument is the script text, the last the editor flag.
    script->Init("", className, nameSpace, assembly, false);
    return script;
}
} // namespace

class MonoScriptTest : public ScriptTest
{
};

TEST_F(MonoScriptTest, TheStoredFormLeavesTheTextOutAndEndsWithTheEditorFlag)
{
    MonoScript* source = NewScriptFor("PlainBehaviour");
    source->SetName("Plain");
    source->SetScriptDefault("class PlainBehaviour {}");
    source->SetExecutionOrder(-5);
    source->SetPropertiesHash(0xCAFEu);
    // Replaces the names given by NewScriptFor, so the stored strings are those whose lengths are
    // counted below. The hash is set once more afterwards, so the value expected from the copy
    // does not depend on what Init does to it.
    source->Init("text", "Dancer", "Stage", "Game.dll", true);
    source->SetPropertiesHash(0xCAFEu);
    const dynamic_array<uint8_t> bytes = WriteObject(*source);
    // "Plain" (4 + 5, aligned to 12), 4 + 4, "Dancer" (4 + 6 -> 12), "Stage" (4 + 5 -> 12),
    // "Game.dll" (4 + 8), and one byte for the flag with no alignment after it.
    EXPECT_EQ(bytes.size(), 12u + 8u + 12u + 12u + 12u + 1u);
    // The sizes add up to 57, so this is byte 56: the editor flag passed to Init as true.
    EXPECT_EQ(bytes[bytes.size() - 1], 1u);

    MonoScript* copy = NewScript();
    ReadObject(*copy, bytes);
    EXPECT_STREQ(copy->GetName(), "Plain");
    // The source held "text", so the empty string shows that the text was not carried over.
    EXPECT_EQ(copy->GetScript(), "");
    EXPECT_EQ(copy->GetExecutionOrder(), -5);
    EXPECT_EQ(copy->GetPropertiesHash(), 0xCAFEu);
    EXPECT_EQ(copy->GetScriptClassNameRef(), "Dancer");
    EXPECT_EQ(copy->GetNameSpace(), "Stage");
    EXPECT_EQ(copy->GetAssemblyName(), "Game.dll");
    EXPECT_TRUE(copy->IsEditorScript());
    // The full name is not stored as a field; it is put together from the namespace and the class
    // name that were read.
    EXPECT_EQ(copy->GetScriptFullClassName(), "Stage.Dancer");

    // The type tree describes the same transfer by field name and type, so it must agree with the
    // bytes checked above.
    TypeTree tree;
    TypeTreeBuildTransfer treeTransfer(tree, 0);
    copy->RunTransfer(treeTransfer);
    EXPECT_EQ(std::string(tree.m_TypeName.c_str()), "MonoScript");
    EXPECT_EQ(tree.m_Version, 4);
    const struct
    {
        const char* field;
        const char* type;
        uint32_t metaFlags;
    } fields[] = {
        {"m_ExecutionOrder", "int", 16u}, {"m_PropertiesHash", "unsigned int", 16u}, {"m_ClassName", "string", 16u},
        {"m_Namespace", "string", 16u},   {"m_AssemblyName", "string", 16u},         {"m_IsEditorScript", "bool", 1u},
    };
    for (const auto& field : fields)
    {
        const TypeTree* node = FindTypeTreeByPath(tree, field.field);
        // The node is dereferenced next, so a missing field has to stop the test here.
        ASSERT_NE(node, nullptr) << field.field;
        EXPECT_EQ(std::string(node->m_TypeName.c_str()), field.type) << field.field;
        // Only the low eight bits are compared; higher flag bits may differ without failing the
        // test.
        EXPECT_EQ(node->m_MetaFlags & 0xFFu, field.metaFlags) << field.field;
    }
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Script"), nullptr);
    DestroyObjectChecked(source);
    DestroyObjectChecked(copy);
}

TEST_F(MonoScriptTest, WakingBindsTheClassUnlessTheModeSaysItIsBoundAlready)
{
    MonoScript* script = NewScriptFor("PlainBehaviour");
    EXPECT_EQ(script->GetClass(), nullptr);
    EXPECT_EQ(script->GetScriptType(), kScriptTypeNotInitialized);
    // Mode 3 (integrated after a threaded read) has the value 2 set: no rebind.
    script->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(script->GetClass(), nullptr);
    script->AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(script->GetClass(), GetScriptTestClass("PlainBehaviour"));
    EXPECT_EQ(script->GetScriptType(), kScriptTypeMonoBehaviourDerived);

    // A class that does not exist binds the missing-script cache.
    MonoScript* missing = NewScriptFor("NoSuchBehaviour");
    missing->AwakeAfterLoad(kAwakeMadeFromCode);
    // The class is null here as it was before waking, so only the script type tells a missing
    // class from a script not bound yet.
    EXPECT_EQ(missing->GetClass(), nullptr);
    EXPECT_EQ(missing->GetScriptType(), kScriptTypeScriptMissing);
    DestroyObjectChecked(script);
    DestroyObjectChecked(missing);

    // Classes the runtime sets up keep their own kinds, whatever they are, without a report.
    CapturedReports reports;
    // The capture starts after the missing script was awakened, so only the classes below can add
    // to it. An interface counts as abstract, and "`1" is the .NET metadata suffix for one type
    // parameter.
    const struct
    {
        const char* className;
        int type;
    } kinds[] = {
        {"AbstractBehaviour", kScriptTypeClassIsAbstract},
        {"IDancing", kScriptTypeClassIsAbstract},
        {"GenericBehaviour`1", kScriptTypeClassIsGeneric},
        {"NotAScript", kScriptTypeClassNotDerivedFromMonoBehaviour},
    };
    for (const auto& kind : kinds)
    {
        MonoScript* other = NewScriptFor(kind.className);
        other->AwakeAfterLoad(kAwakeMadeFromCode);
        // The class is bound even though it cannot serve as a behaviour; the script type carries
        // the reason.
        EXPECT_EQ(other->GetClass(), GetScriptTestClass(kind.className)) << kind.className;
        EXPECT_EQ(other->GetScriptType(), kind.type) << kind.className;
        DestroyObjectChecked(other);
    }
    EXPECT_FALSE(reports.Contains("cannot be loaded")) << reports.Text();
}

TEST_F(MonoScriptTest, AScriptReadOnTheLoadingThreadIsBoundOnTheMainThread)
{
    MonoScript* script = NewScriptFor("PlainBehaviour");
    // Starts as true, so a job that never ran would fail the check instead of passing it.
    std::atomic<bool> bound{true};
    Thread loader;
    // The thread entry has no captures and gets one pointer, so the job carries what it needs. It
    // lives on this stack frame, which is why the thread must have ended before the test goes on.
    struct Job
    {
        MonoScript* script;
        std::atomic<bool>* bound;
    } job{script, &bound};
    loader.Run(
        [](void* data) -> void* {
            auto* work = static_cast<Job*>(data);
            work->script->AwakeAfterLoadThreaded();
            work->bound->store(work->script->GetScriptCache() != nullptr);
            return nullptr;
        },
        &job);
    loader.WaitForExit();
    EXPECT_FALSE(bound.load()) << "the loading thread must not touch the scripting manager's tables";
    // The same mode left a script unbound in the test before, where AwakeAfterLoadThreaded had not
    // run. After that call, this step does the binding.
    script->AwakeAfterLoad(kAwakeIntegratedAfterThreadedRead);
    EXPECT_EQ(script->GetClass(), GetScriptTestClass("PlainBehaviour"));
    DestroyObjectChecked(script);
}

TEST_F(MonoScriptTest, LookUpsWalkTheKnownScriptsAndDropTheDeadOnes)
{
    MonoScript* plain = NewScriptFor("PlainBehaviour");
    MonoScript* other = NewScriptFor("PlainBehaviour", "Elsewhere", "Other.dll");
    MonoScript* values = NewScriptFor("ValueMessages");
    // "other" is left asleep on purpose: searches by name still find it, while the count of
    // scripts with a class must not include it.
    plain->AwakeAfterLoad(kAwakeMadeFromCode);
    values->AwakeAfterLoad(kAwakeMadeFromCode);

    // Instance-ID order: run-time IDs fall, so the newest script comes first.
    EXPECT_EQ(FindMonoScriptByClassName("PlainBehaviour"), other);
    EXPECT_EQ(FindMonoScriptByFullName("PlainBehaviour", kScriptTestsNamespace, kScriptTestsModule), plain);
    // All three parts must match one script: "plain" has this namespace but another module,
    // "other" has this module but another namespace.
    EXPECT_EQ(FindMonoScriptByFullName("PlainBehaviour", kScriptTestsNamespace, "Other.dll"), nullptr);
    EXPECT_EQ(FindMonoScriptByClassDirect(GetScriptTestClass("ValueMessages")), values);
    EXPECT_EQ(FindMonoScriptByClassDirect(nullptr), nullptr);
    // The bridge forms answer the same.
    EXPECT_EQ(FindMonoScriptByClass(GetScriptTestClass("PlainBehaviour")), plain);
    EXPECT_EQ(GetScriptClassOfScript(values), GetScriptTestClass("ValueMessages"));

    // "other" was never bound (and names a module that is not loaded).
    EXPECT_EQ(CountMonoScriptsWithClass(), 2);

    const size_t known = s_ScriptTestManager->GetScripts().size();
    // The ID is taken now because the object cannot be asked for it after its destruction.
    const int otherID = other->GetInstanceID();
    DestroyObjectChecked(other);
    // This search comes before the table is measured. "other" has a lower ID than "plain", so the
    // walk meets its dead entry first and has to pass it to reach "plain".
    EXPECT_EQ(FindMonoScriptByClassName("PlainBehaviour"), plain);
    EXPECT_EQ(s_ScriptTestManager->GetScripts().size(), known - 1);
    EXPECT_EQ(s_ScriptTestManager->GetScripts().count(PPtr<MonoScript>(otherID)), 0u);
    DestroyObjectChecked(plain);
    DestroyObjectChecked(values);
    EXPECT_EQ(FindMonoScriptByClassName("PlainBehaviour"), nullptr);
}

TEST_F(MonoScriptTest, AScriptMadeForAClassNamesItsModuleFile)
{
    MonoScript* script = CreateMonoScriptForClass(GetScriptTestClass("PlainBehaviour"));
    ASSERT_NE(script, nullptr);
    // A negative ID marks the script as made at run time and not read from a file.
    EXPECT_LT(script->GetInstanceID(), 0);
    EXPECT_EQ(script->GetAssemblyName(), kScriptTestsModule);
    EXPECT_EQ(script->GetScriptFullClassName(), "ScriptTests.PlainBehaviour");
    EXPECT_FALSE(script->IsEditorScript());
    // The script comes back bound already, with no AwakeAfterLoad call from the test.
    EXPECT_EQ(script->GetClass(), GetScriptTestClass("PlainBehaviour"));
    EXPECT_EQ(FindMonoScriptByClassDirect(GetScriptTestClass("PlainBehaviour")), script);
    // What the object model asks through the bridge.
    const ScriptingBridge* bridge = GetScriptingBridge();
    EXPECT_EQ(bridge->getScriptTypeCode(script), kScriptTypeMonoBehaviourDerived);
    EXPECT_STREQ(bridge->getScriptClassNameOfScript(script), "PlainBehaviour");
    DestroyObjectChecked(script);
}

// A listed class is a behaviour, or a scriptable object (the data assets the builder stores).
TEST_F(MonoScriptTest, EveryListedGameScriptClassIsABehaviourOfTheGameModule)
{
    // The assertion inside the lambda leaves only the lambda, so a missing class is reported and
    // the loops go on with the next entry.
    auto check = [](const GameScriptClass& entry, const char* module) {
        ScriptingClass* klass = s_ScriptTestManager->GetMonoClass(entry.className, entry.nameSpace, module);
        ASSERT_NE(klass, nullptr) << entry.nameSpace << "." << entry.className << " is not in " << module;
        const int type = ComputeScriptType(klass);
        EXPECT_TRUE(type == kScriptTypeMonoBehaviourDerived || type == kScriptTypeScriptableObjectDerived) << entry.className;
    };
    for (const GameScriptClass& entry : kGameScriptClasses)
        check(entry, kGameScriptAssemblyName);
    for (const GameScriptClass& entry : kGameBaseScriptClasses)
        check(entry, kGameBaseScriptAssemblyName);
}
