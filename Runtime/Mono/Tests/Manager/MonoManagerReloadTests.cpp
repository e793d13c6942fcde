/*
 * Each test puts module files into a temporary project, makes a MonoManager with a list of module
 * names, triggers a load and then looks at the result code, the images, the class tables and the
 * captured reports. A module's place in the list is its index for GetAssemblyImage, so the order
 * of names matters throughout. AwakeAfterLoad drives the first load in most tests; one test then
 * calls BeginReloadAssembly and EndReloadAssembly itself with a shared record, and the last calls
 * LoadAssemblies with a mask of its own. CapturedReports has to exist before the load whose
 * messages are examined.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TestSupport/DamagedModules.h"
#include "Runtime/Mono/Tests/Manager/MonoManagerTestSupport.h"

namespace
{
// Counts matches that do not overlap: "aa" is found twice in "aaaa". The piece must not be empty,
// since the search position would then never move on.
int CountOccurrences(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size()))
        ++count;
    return count;
}

// A missing class becomes the text "(null)", so a comparison reports a plain mismatch instead of
// passing a null class to Mono.
std::string ClassFullName(ScriptingClass* klass)
{
    if (klass == nullptr)
        return "(null)";
    const std::string nameSpace = mono_class_get_namespace(ToMonoClass(klass));
    // A class in the global namespace gets its bare name, without a leading dot.
    return (nameSpace.empty() ? "" : nameSpace + ".") + mono_class_get_name(ToMonoClass(klass));
}

// The text of a static string field of a managed class.
std::string StaticStringField(ScriptingClass* klass, const char* fieldName)
{
    MonoClassField* field = mono_class_get_field_from_name(ToMonoClass(klass), fieldName);
    if (field == nullptr)
        return "(no field)";
    MonoString* value = nullptr;
    // Static fields are kept per domain, so the value is read through the class's vtable in the
    // current domain. The field is a reference, which is why the call gets the address of a
    // MonoString pointer and fills that in.
    mono_field_static_get_value(mono_class_vtable(mono_domain_get(), ToMonoClass(klass)), field, &value);
    return ScriptingStringToStdString(value);
}
} // namespace

// The player's usual case: the engine module, an editor module that exists but is never loaded,
// and a listed script module that is missing (silently skipped).
TEST_F(MonoManagerReloadTest, EngineModuleAloneBuildsTheCommonTableAndClassTables)
{
    CopyEngineModule();
    // The editor module is really put in place, so the null image at index 1 below cannot be put
    // down to a missing file. OrvelGame.dll is the opposite case: listed but not copied.
    CopyEngineModule("OrvelEditor.dll");
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelGame.dll"});
    CapturedReports reports;
    manager.AwakeAfterLoad(kAwakeMadeFromCode);

    // The result is success although two of the three slots stay null; neither a skipped nor an
    // absent module counts as a failure here.
    EXPECT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadSucceeded) << reports.Text();
    EXPECT_NE(manager.GetAssemblyImage(0), nullptr);
    EXPECT_EQ(manager.GetAssemblyImage(1), nullptr) << "index 1 is never loaded by the player";
    EXPECT_EQ(manager.GetAssemblyImage(2), nullptr);
    EXPECT_TRUE(reports.Contains("Begin MonoManager ReloadAssembly\n")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Loading " + ManagedPath("OrvelEngine.dll") + " into Orvel Child Domain\n")) << reports.Text();
    EXPECT_TRUE(reports.Contains("- Completed reload, in ")) << reports.Text();
    EXPECT_FALSE(reports.Contains("OrvelEditor.dll")) << reports.Text();
    // Every required class and method of the common table exists in the engine module, and a
    // missing script module is no error.
    EXPECT_FALSE(reports.Contains("Unable to find")) << reports.Text();
    EXPECT_FALSE(reports.Contains("couldn't be found")) << reports.Text();
    EXPECT_FALSE(reports.Contains("failed")) << reports.Text();

    const CommonScriptingClasses& common = manager.GetCommonClasses();
    // Entries are compared by full name, so one filled with the wrong class fails just as a null
    // one does.
    const struct
    {
        ScriptingClass* entry;
        const char* fullName;
    } classes[] = {
        {common.monoBehaviour, "OrvelEngine.MonoBehaviour"},
        {common.engineObject, "OrvelEngine.Object"},
        {common.systemObject, "System.Object"},
        {common.iEnumerator, "System.Collections.IEnumerator"},
        {common.enumClass, "System.Enum"},
        {common.event2, "OrvelEngine.Event"},
        {common.collision, "OrvelEngine.Collision"},
    };
    for (const auto& expected : classes)
        EXPECT_EQ(ClassFullName(expected.entry), expected.fullName);
    ASSERT_NE(common.floatSingleArray, nullptr);
    // An array class is told by its element type, so this compares the element with Mono's own
    // class for float.
    EXPECT_EQ(mono_class_get_element_class(ToMonoClass(common.floatSingleArray)), mono_get_single_class());
    // The engine module declares the game-service classes and their records.
    EXPECT_EQ(ClassFullName(common.gameCenterPlatform), "OrvelEngine.SocialPlatforms.GameCenter.GameCenterPlatform");
    EXPECT_EQ(ClassFullName(common.gcScoreData), "OrvelEngine.SocialPlatforms.GameCenter.GcScoreData");
    // An entry may stay null without a message: the checks above have already shown that nothing
    // was reported as not found.
    EXPECT_EQ(common.fireBannerWasClicked, nullptr);
    ASSERT_NE(common.iEnumerator_MoveNext, nullptr);
    EXPECT_STREQ(ScriptingMethodGetName(common.iEnumerator_MoveNext), "MoveNext");
    // The managed stack-trace clean-up was told the project folder.
    EXPECT_EQ(StaticStringField(manager.GetEngineClass("StackTraceUtility"), "projectFolder"), m_Folder + "/");

    // Class tables: own managed classes, and the nearest wrapped base for an engine class that
    // has none (the tag manager: GlobalGameManager and GameManager have none either).
    ScriptingClass* gameObjectClass = manager.GetEngineClass("GameObject");
    EXPECT_EQ(manager.ClassIDToScriptingClass(GameObject::kClassID), gameObjectClass);
    EXPECT_EQ(manager.ClassIDToScriptingClass(TextAsset::kClassID), manager.GetEngineClass("TextAsset"));
    EXPECT_EQ(manager.ClassIDToScriptingClass(TagManager::kClassID), common.engineObject);
    EXPECT_EQ(manager.ClassIDToScriptingClass(NamedObject::kClassID), common.engineObject);
    EXPECT_EQ(manager.ScriptingClassToClassID(gameObjectClass), GameObject::kClassID);
    // The reverse lookup has three kinds of answer: the engine class's own ID, 0 for the base
    // engine object, and -1 for a class that wraps no engine class, such as System.Object.
    EXPECT_EQ(manager.ScriptingClassToClassID(common.engineObject), 0);
    EXPECT_EQ(manager.ScriptingClassToClassID(common.systemObject), -1);
    // The forward table maps several IDs to one class, as TagManager and NamedObject both give
    // engineObject. The reverse table must not take up such borrowed entries, or engineObject
    // would answer with the ID of one of its fallbacks.
    for (const auto& [klass, classID] : manager.GetClassToClassIDTable())
        EXPECT_NE(classID, TagManager::kClassID);
    ASSERT_TRUE(std::is_sorted(manager.GetClassToClassIDTable().begin(), manager.GetClassToClassIDTable().end()));
    // The free function's table is indexed directly by class ID and must hold the same class as
    // the manager's lookup.
    EXPECT_EQ(GetClassIDToScriptingClassTable()[GameObject::kClassID], gameObjectClass);

    // Wrappers come from the vtables, without a constructor.
    ScriptingObjectPtr transform = CreateScriptingObjectForClassID(Transform::kClassID);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(transform), manager.GetEngineClass("Transform"));
    // The new wrapper is not tied to an engine object yet, so its instance ID is 0.
    EXPECT_EQ(ScriptingObjectGetInstanceID(transform), 0);
    // IDs below the range or without a class give null instead of a wrapper.
    EXPECT_EQ(CreateScriptingObjectForClassID(-1), nullptr);
    EXPECT_EQ(CreateScriptingObjectForClassID(5000), nullptr);

    // Classes of modules the list does not name: through an assembly the runtime has loaded.
    EXPECT_EQ(manager.GetMonoClass("Uri", "System", "System.dll"), nullptr) << "System.dll is not loaded yet";
    const std::string systemModule = JoinPath(kDefaultRuntimeClassLibraryFolder, "System.dll");
    ASSERT_NE(mono_domain_assembly_open(mono_domain_get(), systemModule.c_str()), nullptr);
    EXPECT_EQ(ClassFullName(manager.GetMonoClass("Uri", "System", "System.dll")), "System.Uri");
    EXPECT_EQ(manager.GetMonoClass("GameObject", "OrvelEngine", "OrvelEngine.dll"), gameObjectClass);
    EXPECT_EQ(manager.GetMonoClass("DancerScript", "ManagerTests", "OrvelGame.dll"), nullptr) << "listed, not loaded";
    EXPECT_EQ(manager.GetMonoClass("Anything", "", "NotLoaded.dll"), nullptr);

    // The caller gives no namespace, only a class and a method. An unknown method and an unknown
    // class both end in null.
    EXPECT_NE(FindStaticMethodInEngineNamespaces("StackTraceUtility", "ExtractStackTrace"), nullptr);
    EXPECT_EQ(FindStaticMethodInEngineNamespaces("StackTraceUtility", "NoSuchMethod"), nullptr);
    EXPECT_EQ(FindStaticMethodInEngineNamespaces("NoSuchClass", "ExtractStackTrace"), nullptr);
}

// A corrupt script module fails alone: its slot stays null and the modules after it load.
TEST_F(MonoManagerReloadTest, CorruptScriptModuleFailsAloneAndLaterModulesLoad)
{
    CopyEngineModule();
    WriteModuleBytes("Corrupt.dll", "MZ this is not a module");
    CopyModule(GetManagerTestModulePath("ManagerTestScripts.dll"), "ManagerTestScripts.dll");
    CopyModule(GetManagerTestModulePath("ManagerTestLater.dll"), "ManagerTestLater.dll");
    // The names take the indices 0 to 4, so Corrupt.dll is 2 and the two valid script modules are
    // 3 and 4, which the checks below rely on.
    MonoManager& manager =
        MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "Corrupt.dll", "ManagerTestScripts.dll", "ManagerTestLater.dll"});
    CapturedReports reports;
    manager.AwakeAfterLoad(kAwakeMadeFromCode);

    // The overall result reports the failure even though later modules did load, so it does not
    // say that the other slots are empty.
    EXPECT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadScriptModuleFailed);
    EXPECT_EQ(manager.GetAssemblyImage(2), nullptr);
    EXPECT_NE(manager.GetAssemblyImage(3), nullptr);
    EXPECT_NE(manager.GetAssemblyImage(4), nullptr);
    EXPECT_TRUE(reports.Contains("Failed loading assembly Managed/Corrupt.dll\n")) << reports.Text();
    EXPECT_EQ(CountOccurrences(reports.Text(), "Loading script assembly \"Managed/Corrupt.dll\" failed!"), 1) << reports.Text();
    // The count before this one shows that the corrupt module was reported once. This one shows
    // that no other message ends in the same way for another module.
    EXPECT_EQ(CountOccurrences(reports.Text(), "failed!"), 1) << reports.Text();
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(manager.GetAssemblyImage(4)), 4);
    // The lookup by image is the reverse of the lookup by index, and a null image gives -1 rather
    // than the index of an empty slot such as 2.
    EXPECT_EQ(manager.GetAssemblyIndexFromImage(nullptr), -1);

    ScriptingClass* dancer = manager.GetMonoClass("DancerScript", "ManagerTests", "ManagerTestScripts.dll");
    ASSERT_NE(dancer, nullptr);
    EXPECT_EQ(manager.ScriptingClassToClassID(dancer), -1) << "a script class is no engine wrapper";
    EXPECT_NE(manager.GetMonoClass("LaterScript", "ManagerTests", "ManagerTestLater.dll"), nullptr);

    // The script module declares its own System.Random; the core library's comes first.
    ScriptingClass* scriptRandom = manager.GetMonoClass("Random", "System", "ManagerTestScripts.dll");
    // Naming a module does not confine FindClass to it: the core library's class wins over the one
    // the named module declares. GetMonoClass, used for scriptRandom, does return the module's own
    // class.
    ScriptingClass* found = manager.FindClass("ManagerTestScripts.dll", "System", "Random");
    ASSERT_NE(scriptRandom, nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, scriptRandom);
    EXPECT_EQ(mono_class_get_image(ToMonoClass(found)), mono_get_corlib());
    // With no module named, the search still reaches a class in the last module of the list.
    EXPECT_EQ(manager.FindClass(nullptr, "ManagerTests", "LaterScript"),
              manager.GetMonoClass("LaterScript", "ManagerTests", "ManagerTestLater.dll"));
}

// Copies of a built script module with one count, size or index changed (what makes the runtime
// abort or read outside the file when it opens them) are refused like any module that cannot be
// loaded, each with the fault named, and the modules after them load.
TEST_F(MonoManagerReloadTest, DamagedScriptModulesAreRefusedBeforeTheRuntimeOpensThem)
{
    using namespace damaged_modules;
    CopyEngineModule();
    std::string built;
    ASSERT_TRUE(ReadTextFile(GetManagerTestModulePath("ManagerTestScripts.dll"), built));
    // The row count is read from the built module so that the first copy claims 4000 rows more
    // than are really there, whatever the module's size.
    const uint32_t typeDefRows = Read32(built, RowCountOffset(built, 0x02));
    const struct
    {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"MoreTypes.dll", WithRowCount(built, 0x02, typeDefRows + 4000)},
        {"NoFields.dll", WithRowCount(built, 0x04, 0)},
        {"ShortStrings.dll", WithStreamSize(built, "#Strings", 2)},
        {"FarTables.dll", WithStreamOffset(built, "#~", 0x40000000)},
        {"BadName.dll", WithModuleNameIndex(built, 0xFFFF)},
    };
    // Two names come before the damaged modules, which is where the offset of 2 in the index below
    // comes from.
    std::vector<std::string> names = {"OrvelEngine.dll", "OrvelEditor.dll"};
    for (const auto& module : damaged)
    {
        // Each copy is both written to disk and listed. A name that was listed without its file
        // would be skipped silently and would test nothing.
        WriteModuleBytes(module.name, module.bytes);
        names.push_back(module.name);
    }
    CopyModule(GetManagerTestModulePath("ManagerTestLater.dll"), "ManagerTestLater.dll");
    // The intact module goes last, so finding its class at the end shows that loading went on past
    // all the damaged ones.
    names.push_back("ManagerTestLater.dll");
    MonoManager& manager = MakeManager(names);
    CapturedReports reports;
    manager.AwakeAfterLoad(kAwakeMadeFromCode);

    EXPECT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadScriptModuleFailed);
    for (size_t i = 0; i < std::size(damaged); ++i)
    {
        const std::string path = std::string("Managed/") + damaged[i].name;
        // The damaged module i sits in slot i + 2: MoreTypes.dll is i = 0 and slot 2, BadName.dll
        // is i = 4 and slot 6.
        EXPECT_EQ(manager.GetAssemblyImage(static_cast<int>(i) + 2), nullptr) << path;
        // The text stops at the opening bracket, so this test does not depend on how the fault
        // itself is worded.
        EXPECT_TRUE(reports.Contains("The module " + path + " is damaged (")) << reports.Text();
        EXPECT_EQ(CountOccurrences(reports.Text(), "Loading script assembly \"" + path + "\" failed!"), 1) << reports.Text();
    }
    EXPECT_NE(manager.GetMonoClass("LaterScript", "ManagerTests", "ManagerTestLater.dll"), nullptr);
}

// The engine module missing or corrupt: nothing else is loaded and every table stays empty.
class MonoManagerEngineModuleFailure : public MonoManagerReloadTest, public ::testing::WithParamInterface<bool>
{
};

// Runs once with the engine module absent and once with a file of 300 bytes that is no module.
// Both must end in the same empty state and differ in one report line.
TEST_P(MonoManagerEngineModuleFailure, LeavesEveryTableEmpty)
{
    const bool corrupt = GetParam();
    if (corrupt)
        WriteModuleBytes("OrvelEngine.dll", std::string(300, 'x'));
    // A valid script module is present in both runs, so its empty slot shows that loading stopped
    // at the engine module and not that the file was missing.
    CopyModule(GetManagerTestModulePath("ManagerTestScripts.dll"), "ManagerTestScripts.dll");
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "ManagerTestScripts.dll"});
    CapturedReports reports;
    manager.AwakeAfterLoad(kAwakeMadeFromCode);

    EXPECT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadEngineModuleFailed);
    EXPECT_TRUE(reports.Contains("Loading script assembly \"Managed/OrvelEngine.dll\" failed!")) << reports.Text();
    // An unreadable file prints no "Failed loading" line; an invalid one does.
    EXPECT_EQ(reports.Contains("Failed loading assembly Managed/OrvelEngine.dll\n"), corrupt) << reports.Text();
    EXPECT_FALSE(reports.Contains("Completed reload")) << reports.Text();
    // The slots are still counted after the failure, but each must hold null, the script module's
    // included.
    for (int i = 0; i < manager.GetAssemblyCount(); ++i)
        EXPECT_EQ(manager.GetAssemblyImage(i), nullptr) << i;
    EXPECT_EQ(manager.GetClassIDToScriptingClassCount(), 0);
    EXPECT_EQ(GetClassIDToScriptingClassTableSize(), 0);
    EXPECT_EQ(CreateScriptingObjectForClassID(GameObject::kClassID), nullptr);
    // Counts the entries that are set in the common table, so 0 covers the whole table without
    // naming its members.
    EXPECT_EQ(CountSetCommonScriptingClasses(manager.GetCommonClasses()), 0);
    EXPECT_EQ(manager.GetEngineClass("GameObject", true), nullptr);
}

// Bool() supplies false and true, and the lambda turns them into the test name endings Missing and
// Corrupt.
INSTANTIATE_TEST_SUITE_P(MissingOrCorrupt, MonoManagerEngineModuleFailure, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Corrupt" : "Missing"; });

// An engine module without most of the managed API: each required entry reported once, with the
// module, namespace and name, and left null.
TEST_F(MonoManagerReloadTest, MissingEngineClassesAreReportedOnceEach)
{
    // The reduced module is copied under the usual name, so it is loaded as the engine module
    // would be.
    CopyModule(GetManagerTestModulePath("PartialEngine/OrvelEngine.dll"), "OrvelEngine.dll");
    MonoManager& manager = MakeManager({"OrvelEngine.dll"});
    CapturedReports reports;
    manager.AwakeAfterLoad(kAwakeMadeFromCode);

    // Missing classes do not fail the reload. They show only in the reports and in the null
    // entries checked below.
    EXPECT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadSucceeded);
    const std::string text = reports.Text();
    // The space at the end of the searched text is needed: without it, a longer class name that
    // begins with Camera would be counted as well.
    EXPECT_EQ(CountOccurrences(text, "Unable to find type [OrvelEngine.dll]OrvelEngine.Camera "), 1) << text;
    EXPECT_EQ(CountOccurrences(text, "Unable to find method InvokeMember in [OrvelEngine.dll]OrvelEngine.SetupCoroutine "), 1)
        << text;
    EXPECT_EQ(CountOccurrences(text, "Mono Class HideInInspector couldn't be found! This might lead to random crashes later on!"),
              1)
        << text;
    EXPECT_FALSE(reports.Contains("OrvelEngine.MonoBehaviour")) << "present classes are not reported";
    EXPECT_FALSE(reports.Contains("[mscorlib.dll]")) << "the core library has them all";
    // The game-service classes are optional: no message for them.
    EXPECT_FALSE(reports.Contains("GameCenterPlatform")) << text;

    const CommonScriptingClasses& common = manager.GetCommonClasses();
    // These three are the entries whose messages were counted above, so a report and a null entry
    // go together.
    EXPECT_EQ(common.camera, nullptr);
    EXPECT_EQ(common.invokeMember, nullptr);
    EXPECT_EQ(common.hideInInspector, nullptr);
    EXPECT_NE(common.monoBehaviour, nullptr);
    EXPECT_NE(common.systemString, nullptr);
    // An engine class whose managed class is missing falls back to its nearest wrapped base.
    EXPECT_EQ(manager.ClassIDToScriptingClass(Transform::kClassID), manager.GetEngineClass("Component"));
    // How far the fallback climbs depends on what the module declares: Transform stops at
    // Component, TextAsset goes on to the engine's base object, and GameObject needs no fallback.
    EXPECT_EQ(manager.ClassIDToScriptingClass(TextAsset::kClassID), common.engineObject);
    EXPECT_EQ(manager.ClassIDToScriptingClass(GameObject::kClassID), manager.GetEngineClass("GameObject"));
}

// A second reload in the player is reported and runs anyway; its begin step releases the script
// instances in script execution order and drops every cached wrapper, and its end step reports
// script objects that survived.
TEST_F(MonoManagerReloadTest, SecondReloadReleasesInstancesAndWrappers)
{
    CopyEngineModule();
    MonoManager& manager = MakeManager({"OrvelEngine.dll"});
    {
        // Takes the messages of the first load and ends with this block, so the reports captured
        // later belong to the second reload alone.
        CapturedReports quiet;
        manager.AwakeAfterLoad(kAwakeMadeFromCode);
    }
    ASSERT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadSucceeded);

    Object* first = Object::Produce(TestBehaviourStandIn::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    Object* second = Object::Produce(TestBehaviourStandIn::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    Object* third = Object::Produce(TestBehaviourStandIn::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    Object* wrapped = Object::Produce(GameObject::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
    // Gives the object a cached wrapper by hand, so that the reload has one to drop. The assertion
    // after it makes sure that the null seen later is a change.
    wrapped->SetCachedScriptingObject(CreateScriptingObjectForClassID(GameObject::kClassID));
    ASSERT_NE(wrapped->GetCachedScriptingObject(), nullptr);

    // Execution orders: first 5, second -1, third 5 (a tie, broken by instance ID).
    static std::vector<int> s_Released;
    // Static, so the hook lambdas below can use both variables without capturing anything. Statics
    // keep their values when the test is run again in one process, so both are set afresh before
    // use.
    static int s_SecondID;
    s_Released.clear();
    s_SecondID = second->GetInstanceID();
    MonoManagerReloadHooks hooks;
    hooks.getScriptExecutionOrder = [](Object* behaviour) { return behaviour->GetInstanceID() == s_SecondID ? -1 : 5; };
    // The hook only notes the ID and releases nothing. The three objects therefore still exist at
    // the end step, which is what brings about the report on surviving objects below.
    hooks.releaseScriptInstance = [](Object* behaviour) { s_Released.push_back(behaviour->GetInstanceID()); };
    // The address of a local is registered, so it has to be taken out again before the test
    // returns. The checks in between are EXPECT and not ASSERT, so a failure cannot leave early
    // with the pointer still set.
    SetMonoManagerReloadHooks(&hooks);

    CapturedReports reports;
    // Begin fills this record and End takes the same one, so the two calls belong together and in
    // this order.
    MonoManager::ReloadRecord record;
    EXPECT_EQ(manager.BeginReloadAssembly(record), MonoManager::kReloadSucceeded);
    EXPECT_EQ(manager.EndReloadAssembly(record, manager.GetAvailableDllAssemblyMask()), MonoManager::kReloadSucceeded);
    SetMonoManagerReloadHooks(nullptr);

    EXPECT_EQ(CountOccurrences(reports.Text(), "Reload Assembly may not be called multiple times in the player"), 1)
        << reports.Text();
    // The instance IDs are not known in advance, so the tie is sorted here. With the IDs 12, 10
    // and 8 for first, second and third, the expected order is 10, 8, 12: second by its order of
    // -1, then the lower ID of the two fives.
    const int lowFive = std::min(first->GetInstanceID(), third->GetInstanceID());
    const int highFive = std::max(first->GetInstanceID(), third->GetInstanceID());
    const std::vector<int> expectedOrder = {s_SecondID, lowFive, highFive};
    EXPECT_EQ(record.releasedBehaviourIDs, expectedOrder);
    // The record and the hook calls are checked separately: one is what the manager says it
    // released, the other is what it really passed to the hook.
    EXPECT_EQ(s_Released, expectedOrder);
    EXPECT_EQ(wrapped->GetCachedScriptingObject(), nullptr);
    EXPECT_TRUE(reports.Contains("Object::FindAllDerivedObjects (ClassID(MonoBehaviour), NULL) != 0")) << reports.Text();
    EXPECT_TRUE(reports.Contains("- Completed reload, in ")) << reports.Text();
    EXPECT_NE(manager.GetCommonClasses().monoBehaviour, nullptr) << "the tables are built again";

    // The test produced these objects itself and no reload step destroyed them, so it removes them
    // here.
    for (Object* object : {first, second, third, wrapped})
        Object::DestroySingleObject(object);
}

// Module names come from the data file: one that leaves the "Managed" folder is never loaded.
TEST_F(MonoManagerReloadTest, ModuleNamesOutsideTheManagedFolderAreRefused)
{
    CopyEngineModule();
    std::string bytes;
    ASSERT_TRUE(ReadTextFile(GetManagerTestModulePath("ManagerTestScripts.dll"), bytes));
    // A module that loads well in the tests above is written outside the folder, so its refusal is
    // due to the name and not to a missing or damaged file.
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), JoinPath(m_Folder, "Outside.dll")));
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "../Outside.dll"});

    const MonoManager::AssemblyMask mask = manager.GetAvailableDllAssemblyMask();
    // The editor module is left out as in any player load, and the third name is left out for
    // leading outside the folder.
    EXPECT_EQ(mask, (MonoManager::AssemblyMask {true, false, false}));
    CapturedReports reports;
    // This mask asks for the third module against the advice of the one above. Loading must check
    // the name again by itself, since it cannot count on the caller's mask.
    EXPECT_EQ(manager.LoadAssemblies({true, false, true}), 1);
    EXPECT_EQ(manager.GetAssemblyImage(2), nullptr);
    EXPECT_TRUE(reports.Contains("the module name \"../Outside.dll\" is not a file name inside \"Managed\"")) << reports.Text();
}
