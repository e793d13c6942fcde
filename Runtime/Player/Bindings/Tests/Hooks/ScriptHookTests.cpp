// The runtime hooks of the managed API seen from a test script ("OrvelHookTests.dll"): the stack
// trace texts, the attribute queries, rectangles, offsets and rays, the page-call literals, the log
// receiver and the engine's exception and console writer. Each table of Managed/HookCases.cs
// answers the cases that failed, empty when all held.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/ApplicationBindings.h"

namespace
{
ScriptingImagePtr HookModule()
{
    static ScriptingImagePtr s_Image = [] {
        StartTestWorld({});
        AddInternalCallTable(GetApplicationInternalCalls().calls, GetApplicationInternalCalls().count);
        LoadEngineModuleForTests();
        return LoadTestModule("OrvelHookTests.dll");
    }();
    return s_Image;
}

// The failures a table reports, or what went wrong calling it.
std::string Table(const char* method)
{
    ScriptingImagePtr image = HookModule();
    if (image == nullptr)
        return "the test module did not load";
    MonoClass* klass = ToMonoClass(GetTestClass(image, "HookTests", "HookCases"));
    MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(klass, method, 0) : nullptr;
    if (found == nullptr)
        return std::string("no method ") + method;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(found, nullptr, nullptr, &thrown);
    if (thrown != nullptr)
        return std::string(method) + " threw " + ScriptingStringToStdString(mono_object_to_string(thrown, nullptr));
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : std::string("(no result)");
}

TEST(ScriptHooks, CaseTablesHold)
{
    for (const char* table : {"StackTraceFormatting", "StackTracePostprocessing", "AttributeQueries", "RectanglesAndRays",
                              "ScriptLiterals", "EngineExceptions", "RecordSizes",
                              "NamedCalls"})
        EXPECT_EQ(Table(table), "") << table;
}

// The records with a reference keep their field order and take the x86-64 sizes: the collider of
// a hit follows its 40 bytes of values as an 8-byte reference.
TEST(ScriptHooks, RecordsWithReferencesFollowTheABI)
{
    ScriptingImagePtr engine = (HookModule(), LoadEngineModuleForTests());
    MonoClass* hit = ToMonoClass(GetTestClass(engine, "OrvelEngine", "RaycastHit"));
    MonoClass* bone = ToMonoClass(GetTestClass(engine, "OrvelEngine", "HumanBone"));
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(bone, nullptr);
    uint32_t alignment = 0;
    EXPECT_EQ(mono_class_value_size(hit, &alignment), 48);
    EXPECT_EQ(mono_field_get_offset(mono_class_get_field_from_name(hit, "m_Collider")) - sizeof(MonoObject), 40U);
    // Two texts, then the 44-byte limit record.
    EXPECT_EQ(mono_field_get_offset(mono_class_get_field_from_name(bone, "limit")) - sizeof(MonoObject), 16U);
    EXPECT_EQ(mono_class_value_size(bone, &alignment), 64);
}

// Debug's three levels reach the receiver (the table checks what it heard) and the log as a log,
// a warning and an error, and a null message of any level is the placeholder.
TEST(ScriptHooks, TheLogReceiverHearsEveryLevel)
{
    HookModule();
    CapturedReports reports;
    EXPECT_EQ(Table("LogCallback"), "");
    const auto console = reports.Console();
    ASSERT_EQ(console.size(), 6U) << reports.Text();
    EXPECT_EQ(console[0].consoleType, kConsoleTypeLog);
    EXPECT_EQ(console[1].consoleType, kConsoleTypeWarning);
    EXPECT_EQ(console[1].text.rfind("Null", 0), 0U) << console[1].text;
    EXPECT_EQ(console[2].consoleType, kConsoleTypeError);
    EXPECT_EQ(console[2].text.rfind("Null", 0), 0U) << console[2].text;
}

// Once the start-up entry ran, the console is the engine's log, one write at a time.
TEST(ScriptHooks, TheStartUpEntrySendsTheConsoleToTheLog)
{
    HookModule();
    CapturedReports reports;
    MonoClass* startup = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "ManagedLibraryStartup"));
    MonoMethod* init = startup != nullptr ? mono_class_get_method_from_name(startup, "Init", 0) : nullptr;
    ASSERT_NE(init, nullptr);
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(init, nullptr, nullptr, &thrown);
    EXPECT_EQ(thrown, nullptr);
    EXPECT_EQ(Table("ConsoleCharacter"), "");
    const auto console = reports.Console();
    ASSERT_EQ(console.size(), 2U) << reports.Text();
    EXPECT_EQ(console[0].text, "x");
    EXPECT_EQ(console[1].text, "yz");
}
} // namespace
