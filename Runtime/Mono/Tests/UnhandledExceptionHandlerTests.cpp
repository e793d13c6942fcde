/*
 * Checks what the managed unhandled-exception handler logs when it is called away from the main
 * thread. The two handler tests load the engine module, start a capture, let a probe method build
 * the event arguments on a worker, and then read the captured managed logs. The last test calls
 * the registration method directly and expects no report from it.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
// Runs the engine's handler of the domain's unhandled-exception event on a worker thread attached
// to the runtime (on the main thread the handler ends the process), with the arguments that the
// probe method makes.
void RunHandlerOnWorker(const char* probeMethod)
{
    // Lives on this function's stack, which is long enough because WaitForExit comes before the
    // frame is left.
    struct Work
    {
        const char* probe;
    } work{probeMethod};
    Thread thread;
    thread.Run(
        [](void* data) -> void* {
            // A native thread has to be attached before it may run managed code, so this precedes
            // both invokes and the detach follows them.
            MonoThread* attached = mono_thread_attach(mono_get_root_domain());
            MonoObject* thrown = nullptr;
            MonoMethod* probe =
                mono_class_get_method_from_name(ToMonoClass(GetMonoTestsClass("UnhandledProbe")), static_cast<Work*>(data)->probe, 0);
            MonoObject* arguments = mono_runtime_invoke(probe, nullptr, nullptr, &thrown);
            MonoMethod* handler = mono_class_get_method_from_name(
                ToMonoClass(GetLoadedEngineModuleClass("OrvelEngine", "UnhandledExceptionHandler")), "OnUnhandledException", 2);
            // The sender is null. Reference arguments go to mono_runtime_invoke as the object
            // pointers themselves, so the probe's result is passed on unchanged.
            void* parameters[2] = {nullptr, arguments};
            mono_runtime_invoke(handler, nullptr, parameters, &thrown);
            mono_thread_detach(attached);
            return nullptr;
        },
        &work);
    thread.WaitForExit();
}
} // namespace

TEST(UnhandledExceptionHandler, LogsEveryLevelOfTheChainAndReturnsOffTheMainThread)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    CapturedReports reports(true);
    RunHandlerOnWorker("NestedArgs");
    const auto logs = reports.Managed();
    ASSERT_EQ(logs.size(), 3u) << reports.Text();
    // With position 0, rfind can match only at the start, so this tests the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(logs[0].message.rfind("Unhandled Exception: System.ApplicationException: outer", 0), 0u) << logs[0].message;
    EXPECT_EQ(logs[1].message.rfind("Inner Exception: System.InvalidOperationException: middle", 0), 0u) << logs[1].message;
    EXPECT_EQ(logs[2].message.rfind("Inner Exception: System.ArgumentException: innermost", 0), 0u) << logs[2].message;
    for (const auto& log : logs)
    {
        EXPECT_EQ(log.logType, kLogTypeError);
        EXPECT_FALSE(log.onMainThread);
    }
}

TEST(UnhandledExceptionHandler, AnObjectThatIsNoExceptionLogsNothing)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    CapturedReports reports(true);
    RunHandlerOnWorker("NotAnExceptionArgs");
    EXPECT_TRUE(reports.Managed().empty()) << reports.Text();
}

TEST(UnhandledExceptionHandler, RegisteredByNameOnceTheModulesAreLoaded)
{
    ASSERT_NE(LoadEngineModuleForTests(), nullptr);
    CapturedReports reports;
    EXPECT_EQ(CallStaticMethodInEngine("UnhandledExceptionHandler", "RegisterUECatcher"), nullptr);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
}
