/*
 * Checks how managed exceptions become log text, from parsing a location out of a trace string to
 * extracting and logging a whole exception. Thrown supplies exceptions that were really raised by
 * managed test methods; other tests use plain strings, an exception that was only created, or an
 * object that is no exception. Results are read from an ExceptionInfo or from CapturedReports.
 * Tests that rely on the engine module's managed helpers load it first, and those that change the
 * base folder or the scripting services put them back themselves.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// Invokes a parameterless method of InvocationTargets by name and returns the exception that the
// call caught, or null if nothing was thrown.
ScriptingExceptionPtr Thrown(const char* methodName)
{
    ScriptingMethod method = MakeScriptingMethod(
        mono_class_get_method_from_name(ToMonoClass(GetMonoTestsClass("InvocationTargets")), methodName, 0));
    ScriptingInvocationNoArgs call(&method);
    // Keeps the invocation from logging the exception itself, so that a test counting reports sees
    // only those of the code it checks.
    call.logException = false;
    call.Invoke();
    return call.exception;
}
} // namespace

TEST(ExceptionText, FileAndLineOfTheFirstScriptEntry)
{
    const std::string base = "/data/project";
    SetBaseFolder(base);
    struct Case
    {
        const char* name;
        std::string trace;
        std::string file;
        int line;
    };
    const Case cases[] = {
        {"relative path", "A:B() (at Assets/Dancer.cs:12)\n", "Assets/Dancer.cs", 12},
        {"backslashes become slashes", "A:B() (at Assets\\Stage\\Lights.cs:3)\n", "Assets/Stage/Lights.cs", 3},
        {"inside the base folder", "A:B() (at " + base + "/Assets/X.cs:4)\nC:D() (at Other.cs:5)\n", base + "/Assets/X.cs", 4},
        {"absolute outside: the first later relative entry", "A:B() (at /usr/src/Engine.cs:9)\nC:D() (at /usr/src/More.cs:8)\nE:F() (at Assets/Script.cs:21)\n",
         "Assets/Script.cs", 21},
        {"absolute outside with no relative entry stays", "A:B() (at /usr/src/Engine.cs:9)\n", "/usr/src/Engine.cs", 9},
        {"no entry: unchanged", "A:B()\n", "unchanged", -7},
        {"entry without colon: unchanged", "A:B() (at nowhere)\n", "unchanged", -7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These starting values occur in no trace, so a case without a usable entry shows that the
        // outputs were left alone and not cleared.
        std::string file = "unchanged";
        int line = -7;
        ExtractFileAndLineFromStackTrace(c.trace, line, file);
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(line, c.line);
    }
    // The folder is global state. The checks above are all EXPECTs, so this is reached even when a
    // case fails.
    ClearBaseFolder();
}

TEST(ExceptionText, PostprocessTurnsRuntimeFramesIntoLogLines)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    // One frame for each treatment: the first loses its offset and keeps path and line, the
    // wrapper frame vanishes, and the last has no real source file and is cut down to its
    // signature.
    const std::string raw =
        "  at Dance.Step.Move (System.Int32 beat) [0x00007] in /work/Assets/Step.cs:31 \n"
        "  at (wrapper runtime-invoke) object.runtime_invoke_void (object,intptr,intptr,intptr) [0x00020] in <abc>:0 \n"
        "  at Dance.Step.Start () [0x00000] in <5d7f0e3b>:0 \n";
    std::string out = "unchanged";
    PostprocessStacktrace(raw.c_str(), out);
    EXPECT_EQ(out, "Dance.Step.Move (System.Int32 beat) (at /work/Assets/Step.cs:31)\nDance.Step.Start ()\n");
}

TEST(ExceptionText, NestedExceptionGivesInnermostMessageAndRethrowLines)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    ScriptingExceptionPtr exception = Thrown("ThrowsNested");
    ASSERT_NE(exception, nullptr);
    ExceptionInfo info;
    ExtractExceptionInfo(exception, info);
    EXPECT_EQ(info.message, "ArgumentException: innermost");
    EXPECT_EQ(info.errorNumber, 0);
    // The positions matter as well as the presence, since the rethrow lines run from the inner
    // exception outwards.
    const size_t middle = info.processedStackTrace.find("Rethrow as InvalidOperationException: middle");
    const size_t outer = info.processedStackTrace.find("Rethrow as ApplicationException: outer");
    // Both must be found before they are compared: npos is the largest size_t, so a missing outer
    // line would otherwise pass the order check.
    ASSERT_NE(middle, std::string::npos) << info.processedStackTrace;
    ASSERT_NE(outer, std::string::npos) << info.processedStackTrace;
    EXPECT_LT(middle, outer) << "the outermost exception comes last";
    EXPECT_NE(info.rawStackTrace.find("ThrowsNested"), std::string::npos);
    // Built without symbols: the frames carry no location.
    EXPECT_EQ(info.file, "");
    EXPECT_EQ(info.line, -1);
}

TEST(ExceptionText, ExceptionNeverThrownHasNoTrace)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    // Created natively and never raised, so the runtime has recorded no stack for it.
    MonoException* exception = mono_get_exception_argument("name", "never thrown");
    ExceptionInfo info;
    // A value other than -1 beforehand proves that the extraction resets the line.
    info.line = 5;
    ExtractExceptionInfo(exception, info);
    EXPECT_NE(info.message.find("never thrown"), std::string::npos) << info.message;
    EXPECT_EQ(info.rawStackTrace, "");
    EXPECT_EQ(info.processedStackTrace, "");
    EXPECT_EQ(info.file, "");
    EXPECT_EQ(info.line, -1);
}

TEST(ExceptionText, WithoutTheEngineModulesHelpersTheExceptionsOwnTextIsUsed)
{
    // Before the engine module's StackTraceUtility is there (or when its entries are not
    // registered), the message still reaches the log.
    const ScriptingManagerServices saved = GetScriptingManagerServices();
    // Only the two getters below are replaced; the rest of the services stay as they were.
    ScriptingManagerServices services = saved;
    services.getExtractStringFromExceptionInternal = []() -> ScriptingMethod* { return nullptr; };
    services.getPostprocessStacktrace = []() -> ScriptingMethod* { return nullptr; };
    SetScriptingManagerServices(&services);
    ExceptionInfo info;
    ExtractExceptionInfo(Thrown("Throws"), info);
    // Restored before the checks, so that they and later tests run with the saved services.
    SetScriptingManagerServices(&saved);
    EXPECT_EQ(info.message, "InvalidOperationException: thrown on purpose");
    EXPECT_NE(info.rawStackTrace.find("Throws"), std::string::npos);
}

TEST(ExceptionText, ExtractorThatThrowsIsReportedOnce)
{
    // A non-exception object makes the managed extractor throw its argument error.
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    CapturedReports reports;
    ExceptionInfo info;
    // Shows that a failed extraction leaves the earlier message in place.
    info.message = "kept";
    ExtractExceptionInfo(ScriptingInstantiateObject(GetMonoTestsClass("Stone")), info);
    EXPECT_EQ(info.message, "kept");
    EXPECT_TRUE(reports.Contains("Couldn't extract exception string from exception (another exception of class 'ArgumentException' was "
                                 "thrown while processing the stack trace)"))
        << reports.Text();
}

TEST(ExceptionText, LogManagedExceptionWithPrefix)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    CapturedReports reports;
    LogManagedException(Thrown("Throws"), 12, "While dancing: ");
    // A null exception must add no report, which is why the count below is one and not two.
    LogManagedException(nullptr);
    ASSERT_EQ(reports.Managed().size(), 1u);
    EXPECT_EQ(reports.Managed()[0].message, "While dancing: InvalidOperationException: thrown on purpose");
    EXPECT_EQ(reports.Managed()[0].logType, kLogTypeException);
    // The console shows the stack under the message.
    EXPECT_TRUE(reports.Contains("OrvelMonoTests.InvocationTargets.Throws ()")) << reports.Text();
}
