// The managed Application, Debug and OrvelLogWriter through the runtime: the table names internal
// calls of the engine module, and a test script ("OrvelApplicationTests.dll") reads and writes the
// player's state through them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Scene/GameManager.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/ApplicationBindings.h"
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
// The frame rate hook in the last part of the fixture's tests is a lambda without captures, so it
// counts through these file-level variables.
int s_FrameRateNotices = 0;
int s_LastNoticedRate = 0;

// Shares one test world and one pair of loaded modules among its tests, while the player levels,
// the build settings and the log callback are set up or dropped again for each test. Probe calls
// answer with one line of text, so a single comparison covers several managed properties at once.
class ApplicationScripting : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // UseBuildLevels produces its BuildSettings by class ID, so the class has to be registered
        // when the world starts.
        StartTestWorld({.registerClasses = [] {
            GameManager::RegisterClassID();
            BuildSettings::RegisterClassID();
        }});
        AddInternalCallTable(GetApplicationInternalCalls().calls, GetApplicationInternalCalls().count);
        AddInternalCallTable(GetPlayerLevelInternalCalls().calls, GetPlayerLevelInternalCalls().count);
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelApplicationTests.dll");
        ASSERT_NE(s_Image, nullptr);
    }

    void SetUp() override { InitializePlayerLevels(); }

    // Undoes what a test may have left behind, even when it stopped half way at a failed
    // assertion.
    void TearDown() override
    {
        if (m_Build != nullptr)
        {
            // The context lets go of the settings before they are destroyed, so it does not keep a
            // pointer to a dead object. Tests that never called UseBuildLevels skip this step.
            SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
            Object::DestroySingleObject(m_Build);
        }
        CleanupPlayerLevels();
        // Drops a receiver that a test subscribed and did not unsubscribe, so later reports do not
        // reach the test script.
        SetManagedLogCallback(nullptr, false);
    }

    // Puts a build with two levels (indices 0 and 1) and a version into the manager context. Tests
    // call it half way on purpose, to compare the answers with and without build settings. Call it
    // at most once per test: m_Build remembers a single object for TearDown to destroy.
    void UseBuildLevels()
    {
        m_Build = static_cast<BuildSettings*>(
            Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Build->SetLevels({"Scenes/Stage.orvel", "Scenes/Finale.orvel"});
        m_Build->SetVersion("4.5.3f3");
        SetManagerInContext(ManagerContext::kBuildSettings, m_Build);
    }

    // Runs a static method of the probe class and returns its text. The arguments follow Mono's
    // convention: a value type is passed by its address, a string as the object itself. A null
    // result and an empty managed string both come back as an empty text.
    static std::string Call(const char* method, void** arguments = nullptr)
    {
        ScriptingObjectPtr result =
            ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelApplicationTests", "ApplicationProbe"), method, arguments);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string();
    }

    // A static engine method by name and argument count (internal ones too); the exception, if
    // any, in *exception.
    static MonoObject* Engine(const char* className, const char* method, int count, void** arguments, MonoObject** exception)
    {
        MonoClass* klass = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", className));
        MonoMethod* found = klass != nullptr ? mono_class_get_method_from_name(klass, method, count) : nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so compiles only in
        // void functions. The null check below then keeps a missing method from being invoked.
        EXPECT_NE(found, nullptr) << className << "." << method;
        *exception = nullptr;
        return found != nullptr ? mono_runtime_invoke(found, nullptr, arguments, exception) : nullptr;
    }
    // Mono returns an int as a boxed object, so the value is read through the unboxed pointer. The
    // odd fallback number makes a missing result fail the comparison instead of passing for a real
    // 0.
    static int EngineInt(const char* className, const char* method, int count, void** arguments)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = Engine(className, method, count, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return result != nullptr ? *static_cast<int*>(mono_object_unbox(result)) : -12345;
    }

    static inline ScriptingImagePtr s_Image = nullptr;
    // Null until UseBuildLevels ran; TearDown uses that to tell whether there is anything to
    // destroy.
    BuildSettings* m_Build = nullptr;
};

TEST_F(ApplicationScripting, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetApplicationInternalCalls());
    ExpectEngineInternalCalls(GetPlayerLevelInternalCalls());
}

TEST_F(ApplicationScripting, ThePlayerAnswersAsAPlayerOfItsPlatformAndVersion)
{
    // The version is already answered here, before any build settings are in the context.
    EXPECT_EQ(Call("Player"), "4.5.3f3 8 IPhonePlayer editor False web False security False '' playing True");
    EXPECT_EQ(Call("Settings"), "'' ''") << "no player settings";
    // The folders depend on the machine, so the script's answer is compared with the native
    // getters instead of fixed text.
    EXPECT_EQ(Call("Folders"),
              GetDataFolderPath() + "|" + GetStreamingAssetsPath() + "|" + GetPersistentDataPath() + "|" + GetTemporaryCachePath());
    // The method takes no parameters, so Mono reads nothing from this array.
    void* noArguments[1] = {nullptr};
    EXPECT_EQ(EngineInt("Application", "GetBuildOrvelVersion", 0, noArguments), 0) << "no build settings";
    UseBuildLevels();
    EXPECT_EQ(EngineInt("Application", "GetBuildOrvelVersion", 0, noArguments),
              static_cast<int>(VersionStringToNumber("4.5.3f3")));
    // A string is a reference type, so the element is the string object itself and not an address
    // of a variable.
    void* version[1] = {ScriptingStringNew("4.5.3f3")};
    EXPECT_EQ(EngineInt("Application", "GetNumericOrvelVersion", 1, version), static_cast<int>(VersionStringToNumber("4.5.3f3")));
}

TEST_F(ApplicationScripting, LevelsOfTheBuildAreFullyStreamedAndOthersNot)
{
    struct Case
    {
        int index;
        const char* name;
        const char* expected;
    };
    // Without build settings there is no level at all.
    int zero = 0;
    // With an empty context even index 0 is outside the build, so this row asks for a level that
    // exists only after UseBuildLevels.
    void* none[2] = {&zero, ScriptingStringNew("Stage")};
    EXPECT_EQ(Call("Streaming", none), "0 progress 0/1 can False/False bytes 0");
    UseBuildLevels();
    // Each row asks by index and by name together. The name "finale" finds "Scenes/Finale.orvel",
    // so folder, extension and letter case do not count, while the full path "Scenes/Stage.orvel"
    // finds nothing. Index 2 is one past the last level and -1 lies before the first.
    const Case cases[] = {
        {0, "Stage", "2 progress 1/1 can True/True bytes 0"},
        {1, "finale", "2 progress 1/1 can True/True bytes 0"},
        {2, "Encore", "2 progress 0/1 can False/False bytes 0"},
        {-1, "Scenes/Stage.orvel", "2 progress 0/1 can False/False bytes 0"},
    };
    for (const Case& c : cases)
    {
        // The case is const and Mono takes a plain pointer, so the index is copied into a local.
        int index = c.index;
        void* arguments[2] = {&index, ScriptingStringNew(c.name)};
        EXPECT_EQ(Call("Streaming", arguments), c.expected) << c.index << " " << c.name;
    }
}

TEST_F(ApplicationScripting, ScriptMessagesAreReportedWithTheirLevelsModeAndTheBindingsSource)
{
    CapturedReports reports;
    Call("LogAtEveryLevel");
    const auto managed = reports.Managed();
    // ASSERT, because the lines below index the three entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(managed.size(), 3U) << reports.Text();
    EXPECT_EQ(managed[0].logType, kLogTypeLog);
    EXPECT_EQ(managed[1].logType, kLogTypeWarning);
    EXPECT_EQ(managed[2].logType, kLogTypeError);
    const auto console = reports.Console();
    ASSERT_EQ(console.size(), 3U);
    EXPECT_EQ(console[0].consoleType, kConsoleTypeLog);
    EXPECT_EQ(console[1].consoleType, kConsoleTypeWarning);
    EXPECT_EQ(console[2].consoleType, kConsoleTypeError);
    // The console text is the script's message followed by a source location.
    EXPECT_EQ(console[0].text, "plain (Filename: Runtime/Bindings/OrvelEngineDebug.cpp Line: 49)\n");
    // Any level beyond warning is an error; the modes carry the script-log bits.
    EXPECT_EQ(DebugLogModeForLevel(7), 0x4100U);
    EXPECT_EQ(DebugLogModeForLevel(0), 0x4400U);
    EXPECT_EQ(DebugLogModeForLevel(1), 0x4200U);
}

TEST_F(ApplicationScripting, AnExternalCallIsLoggedAndNothingRuns)
{
    CapturedReports reports;
    Call("CallThePage");
    // Without the C++ escapes the arguments read 1, "a\"b", "True" and null: the number and null
    // stand bare, while texts are quoted and a quote inside one is escaped.
    EXPECT_TRUE(reports.Contains("External Call: show(1,\"a\\\"b\",\"True\",null);")) << reports.Text();
}

TEST_F(ApplicationScripting, LogHandlersReceiveTheEnginesReportsWhileSubscribed)
{
    Call("Subscribe");
    // The native macros report here, not the script. The receiver gets the finished text, "first
    // 1", and not the format.
    ORVEL_WARNING("first %d", 1);
    ORVEL_ERROR("second");
    ORVEL_LOG("third");
    EXPECT_EQ(Call("Received"), "Warning:first 1|Error:second|Log:third|");
    Call("Unsubscribe");
    ORVEL_ERROR("not heard");
    // The empty answer shows two things: the last error was not recorded, and the three earlier
    // reports are no longer held.
    EXPECT_EQ(Call("Received"), "");
}

TEST_F(ApplicationScripting, TheFrameRateReachesTheShellEveryTime)
{
    PlayerEngineServices services;
    services.applyTargetFrameRate = [](int rate) {
        ++s_FrameRateNotices;
        s_LastNoticedRate = rate;
    };
    SetPlayerEngineServices(&services);
    // Zeroed after the services are in place, so that only the two calls below are counted.
    s_FrameRateNotices = 0;
    int rate = 45;
    void* arguments[1] = {&rate};
    EXPECT_EQ(Call("FrameRate", arguments), "45");
    EXPECT_EQ(Call("FrameRate", arguments), "45");
    EXPECT_EQ(s_FrameRateNotices, 2) << "the same value again is still passed on";
    EXPECT_EQ(s_LastNoticedRate, 45);
    // The services are process-wide, so they are taken away again before the test ends.
    SetPlayerEngineServices(nullptr);
    EXPECT_EQ(Call("Background"), "Low back to True");
    DeletePreloadManager();
}

TEST_F(ApplicationScripting, AuthorizationRequestsAreAnsweredAtOnceWithoutADialog)
{
    // The default setting grants the camera; the microphone is refused, nobody could answer.
    EXPECT_EQ(Call("Authorization"), "none True camera True/True microphone False/True both False");
    void* noArguments[1] = {nullptr};
    EXPECT_EQ(EngineInt("Application", "GetUserAuthorizationRequestMode_Internal", 0, noArguments), 0);
}

TEST_F(ApplicationScripting, TheLogWriterPrintsTextAndIgnoresNull)
{
    MonoClass* writer = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "OrvelLogWriter"));
    ASSERT_NE(writer, nullptr);
    MonoMethod* write = mono_class_get_method_from_name(writer, "WriteStringToOrvelLog", 1);
    ASSERT_NE(write, nullptr);
    CapturedReports reports;
    MonoObject* exception = nullptr;
    // The percent sign is the point of this text: used as a printf format, "% o" would be read as
    // a conversion and the output would change.
    void* text[1] = {ScriptingStringNew("100% ok\n")};
    mono_runtime_invoke(write, nullptr, text, &exception);
    EXPECT_EQ(exception, nullptr);
    void* null[1] = {nullptr};
    mono_runtime_invoke(write, nullptr, null, &exception);
    EXPECT_EQ(exception, nullptr);
    const auto console = reports.Console();
    // One entry for two calls: the null text neither raised an exception nor wrote an empty entry.
    ASSERT_EQ(console.size(), 1U) << reports.Text();
    EXPECT_EQ(console[0].text, "100% ok\n");
    EXPECT_EQ(console[0].consoleType, kConsoleTypePlain);
}

TEST_F(ApplicationScripting, CommitSuicideOfKindOneReportsAFatalErrorAndOthersDoNothing)
{
    CapturedReports reports;
    // Kind 1 returns after its report, so the loop goes on to 3 and -1. The single entry counted
    // below shows that those two reported nothing.
    for (int kind : {1, 3, -1})
    {
        void* arguments[1] = {&kind};
        MonoObject* exception = nullptr;
        Engine("Application", "CommitSuicide", 1, arguments, &exception);
        EXPECT_EQ(exception, nullptr);
    }
    const auto managed = reports.Managed();
    ASSERT_EQ(managed.size(), 1U) << reports.Text();
    EXPECT_EQ(managed[0].message, "Intentionally caused fatal error");
    EXPECT_EQ(managed[0].logType, kLogTypeError);
}

// Kinds 0 and 2 end the process at once, abnormally (the test runs them in a child process).
TEST_F(ApplicationScripting, CommitSuicideOfKindsZeroAndTwoEndsTheProcessAbnormally)
{
    // In this style the child runs the test program again from its start instead of going on from
    // a fork, which matters in a process where the Mono runtime has threads of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int kind : {0, 2})
    {
        // If CommitSuicide returned, the child would reach std::exit(0) and end normally, and the
        // check for SIGABRT would fail.
        EXPECT_EXIT(
            {
                // The runtime's crash handler would spend seconds on a native backtrace.
                std::signal(SIGABRT, SIG_DFL);
                void* arguments[1] = {&kind};
                MonoObject* exception = nullptr;
                Engine("Application", "CommitSuicide", 1, arguments, &exception);
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGABRT), "")
            << kind;
    }
}

TEST_F(ApplicationScripting, AHandleWithoutAnOperationRaisesGetRef)
{
    MonoClass* klass = ToMonoClass(GetTestClass(LoadEngineModuleForTests(), "OrvelEngine", "AsyncOperation"));
    ASSERT_NE(klass, nullptr);
    // mono_object_new allocates the object without running a constructor, so its native pointer is
    // still zero.
    MonoObject* handle = mono_object_new(mono_domain_get(), klass);
    MonoMethod* destroy = mono_class_get_method_from_name(klass, "InternalDestroy", 0);
    ASSERT_NE(destroy, nullptr);
    MonoObject* exception = nullptr;
    mono_runtime_invoke(destroy, handle, nullptr, &exception);
    // ASSERT, because the class name and the message below are read from the exception object.
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    MonoString* message = mono_object_to_string(exception, nullptr);
    EXPECT_NE(MonoStringToStdString(message).find("GetRef"), std::string::npos);
}
} // namespace
