/*
 * Tests the life of the embedded runtime within one process: its state after start-up, the sorting
 * of assemblies into platform and other ones, the registration of internal call tables, the final
 * shutdown and the refusal of bad modules. No test here performs the first start; they expect a
 * runtime that is already running and share it, along with the list of call tables. Shutdown is
 * irreversible, so that test skips itself unless it is the only one selected. Captured reports
 * show which path a call took where its return value alone would not tell.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Core/File.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

TEST(MonoRuntime, StartedWithTheDefaultFolders)
{
    // An assertion, not an expectation, because everything after it queries the running runtime.
    ASSERT_TRUE(IsMonoRuntimeInitialized());
    EXPECT_EQ(GetScriptingRootDomain(), mono_get_root_domain());
    EXPECT_STREQ(mono_domain_get_friendly_name(mono_get_root_domain()), "Orvel Root Domain");
    EXPECT_EQ(GetRuntimeFolderList(), GetDefaultRuntimeFolders(GetTestManagedFolder()));
    // The core library came from the class library folder of the list.
    EXPECT_EQ(std::string(mono_image_get_filename(mono_get_corlib())),
              std::string(kDefaultRuntimeClassLibraryFolder) + "/mscorlib.dll");
    // A second start-up is refused without harm.
    CapturedReports reports;
    // While the runtime is up, the call returns true and ignores its arguments: the folder list
    // checked next is still the default one, without "/nowhere".
    EXPECT_TRUE(InitializeMonoRuntime({"/nowhere"}, "/nowhere"));
    EXPECT_EQ(GetRuntimeFolderList(), GetDefaultRuntimeFolders(GetTestManagedFolder()));
}

// The folder decides, not the file name: OrvelEngine.dll counts as a platform assembly in the
// managed folder but not in /tmp or without a folder. A subfolder such as Facades does not inherit
// the status of its parent, and an empty path is accepted and gives false.
TEST(MonoRuntime, PlatformAssembliesByFolder)
{
    const std::string managed = GetTestManagedFolder();
    const std::string classLibrary = kDefaultRuntimeClassLibraryFolder;
    // The same class library folder with its separators turned round, to show that both kinds of
    // slash match.
    std::string backslashed = classLibrary;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    struct Case
    {
        std::string path;
        bool platform;
    };
    const Case cases[] = {
        {classLibrary + "/mscorlib.dll", true},
        {managed + "/OrvelEngine.dll", true},
        {backslashed + "\\System.dll", true},
        {classLibrary + "/Facades/System.Runtime.dll", false},
        {"/tmp/OrvelEngine.dll", false},
        {"OrvelEngine.dll", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // A fresh capture for each case, so a report from an earlier path cannot satisfy the
        // check.
        CapturedReports reports;
        EXPECT_EQ(IsPlatformAssembly(c.path.c_str()), c.platform);
        EXPECT_TRUE(reports.Contains(std::string(c.platform ? "Platform assembly: " : "Non platform assembly: "))) << reports.Text();
    }
    CapturedReports reports;
    InstallRuntimeSecuritySettings();
    EXPECT_TRUE(reports.Empty());
}

namespace
{
// Only the addresses of these two functions matter; the test registers them and never calls them.
int NativeAnswer() { return 42; }
int NativeOtherAnswer() { return 43; }
} // namespace

TEST(MonoRuntime, InternalCallTablesAreAddedOnce)
{
    // Static because the registered entries keep a pointer to the array, which must stay valid
    // after the test body returns.
    static const ScriptingInternalCall table[] = {{"OrvelMonoTests.Nothing::Answer", reinterpret_cast<const void*>(&NativeAnswer)}};
    static const ScriptingInternalCall other[] = {{"OrvelMonoTests.Nothing::Other", reinterpret_cast<const void*>(&NativeOtherAnswer)}};
    // Other tables are already registered, so the test measures growth: three additions, one of
    // them a repeat, make two new entries.
    const size_t before = GetInternalCallTables().size();
    AddInternalCallTable(table);
    AddInternalCallTable(table);
    AddInternalCallTable(other);
    EXPECT_EQ(GetInternalCallTables().size(), before + 2);
    // The subsystem's own table was added at start-up.
    bool ownTableAdded = false;
    // Tables are recognised by the address of their call array, not by comparing contents.
    for (const ScriptingInternalCallTable& added : GetInternalCallTables())
        ownTableAdded |= added.calls == GetMonoInternalCalls().calls;
    EXPECT_TRUE(ownTableAdded);
}

// Ending the runtime cannot be undone in the process, so this runs only when it is the one test of
// the process (as ctest runs every test).
TEST(MonoRuntime, CleanupEndsTheRuntimeForGood)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "ends the runtime: runs alone only";
    // Fetched before the cleanup, since this getter returns null afterwards and the value is
    // needed for the comparison with the runtime's own root domain.
    ScriptingDomainPtr domain = GetScriptingRootDomain();
    CleanupMonoRuntime();
    EXPECT_FALSE(IsMonoRuntimeInitialized());
    EXPECT_EQ(GetScriptingRootDomain(), nullptr);
    EXPECT_TRUE(GetRuntimeFolderList().empty());
    EXPECT_TRUE(mono_runtime_is_shutting_down());
    // The runtime's data is left to the process's exit: what the engine releases afterwards
    // still finds its domain and classes.
    EXPECT_EQ(mono_get_root_domain(), domain);
    EXPECT_NE(mono_get_object_class(), nullptr);
    // A repeated cleanup must be harmless.
    CleanupMonoRuntime();
    {
        CapturedReports reports;
        // The default folders are passed, so the refusal comes from the earlier shutdown and not
        // from bad paths. Unlike a second start while the runtime is up, this one returns false.
        EXPECT_FALSE(InitializeMonoRuntime(GetDefaultRuntimeFolders(GetTestManagedFolder()), kDefaultRuntimeConfigFolder));
        EXPECT_TRUE(reports.Contains("cannot be started again")) << reports.Text();
    }
    EXPECT_FALSE(IsMonoRuntimeInitialized());
}

TEST(MonoRuntime, ModulesThatAreMissingOrCorruptAreRefused)
{
    std::string module;
    // A real module supplies the bytes, so the cut copies below begin with a genuine header and
    // fail only for what is missing after it.
    ASSERT_TRUE(ReadTextFile(GetTestManagedModulePath("OrvelMonoTests.dll"), module));
    const std::string folder = ::testing::TempDir();
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage.dll", "not a module at all"},
        {"header-only.dll", module.substr(0, 128)},
        {"truncated.dll", module.substr(0, module.size() / 2)},
        {"empty.dll", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // These files lie in the temporary folder, so the loader gets a full path here instead of
        // a bare module name.
        const std::string path = folder + "/" + c.name;
        ASSERT_TRUE(WriteBytesToFile(c.bytes.data(), c.bytes.size(), path));
        CapturedReports reports;
        EXPECT_EQ(LoadTestModule(path.c_str()), nullptr);
        // Either message will do, because the test does not fix the stage at which each kind of
        // damage is noticed.
        EXPECT_TRUE(reports.Contains("is not a valid module") || reports.Contains("could not be loaded")) << reports.Text();
    }
    CapturedReports reports;
    // No case above writes this file, and its absence must be reported differently from damaged
    // content.
    EXPECT_EQ(LoadTestModule((folder + "/missing.dll").c_str()), nullptr);
    EXPECT_TRUE(reports.Contains("could not be read")) << reports.Text();
    // The runtime goes on: a valid module still loads.
    EXPECT_NE(LoadTestModule("OrvelMonoTests.dll"), nullptr);
}
