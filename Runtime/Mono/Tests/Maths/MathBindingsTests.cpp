// The managed maths types' native helpers and the Gizmos calls: every entry names an internal call
// of the engine module, and the test module's probe ("OrvelMathTests.dll") gets the known values
// of rotations, interpolations, Euler angles and matrices through them.
#include "Runtime/Mono/MathBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"

namespace
{
class MathBindingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        AddInternalCallTable(GetMathInternalCalls().calls, GetMathInternalCalls().count);
        ASSERT_NE(LoadEngineModuleForTests(), nullptr);
        s_Image = LoadTestModule("OrvelMathTests.dll");
    }

    static std::string Call(const char* method)
    {
        ScriptingObjectPtr result = ScriptingCallMethodByName(GetTestClass(s_Image, "OrvelMathTests", "MathProbe"), method, nullptr);
        return result != nullptr ? MonoStringToStdString(static_cast<ScriptingStringPtr>(result)) : std::string("(no result)");
    }

    static inline ScriptingImagePtr s_Image = nullptr;
};

TEST_F(MathBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule) { ExpectEngineInternalCalls(GetMathInternalCalls()); }

TEST_F(MathBindingsTest, ScriptsGetTheKnownValues)
{
    ASSERT_NE(s_Image, nullptr);
    const struct
    {
        const char* method;
        const char* expected;
    } cases[] = {
        {"AngleAxisZeroAxis", "(0 0 0 1)"},
        // The axis is normalized; w is cos of a float quarter turn (-4.37e-8).
        {"AngleAxisHalfTurnLongAxis", "(0 1 0 0)"},
        {"AngleAxisQuarterTurnX", "(0.7071 0 0 0.7071)"},
        // Half the turn, half way between the lengths 1 and 2.
        {"VectorSlerpHalfway", "(1.0607 1.0607 0)"},
        {"VectorSlerpClamped", "(0 1 0) (1 0 0)"},
        {"QuaternionSlerpClamped", "(0 0.7071 0 0.7071) (0 0 0 1) (0 0.3827 0 0.9239)"},
        {"InverseFlipsSignsOnly", "(-0 -0 -0 -1) (-1 -2 -3 4)"},
        {"LookRotationAlongX", "(0 0.7071 0 0.7071)"},
        {"LookRotationAlongUp", "(-0.7071 0 0 0.7071)"},
        {"FromToRotationQuarter", "(0 0 0.7071 0.7071)"},
        {"FromToRotationTiny", "(0 0 0 1)"},
        // The x angle is the arcsine of -m(1,2), a negative zero here.
        {"EulerRoundTrip", "(0 0.7071 0 0.7071) (-0 90 0) (-0 90 0) (-0 0 0)"},
        {"TRS", "[0 0 2 1 | 0 2 0 2 | -2 0 0 3 | 0 0 0 1]"},
        {"InverseOfTRS", "[0.5 0 0 -0.5 | 0 0.25 0 -0.5 | 0 0 2 -6 | 0 0 0 1]"},
        {"InverseOfSingular", "[0 0 0 0 | 0 0 0 0 | 0 0 0 0 | 0 0 0 0]"},
        {"Gizmos", "drawn"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(Call(entry.method), entry.expected) << entry.method;
}

TEST_F(MathBindingsTest, ALookRotationOfNoDirectionLogsAndGivesTheIdentity)
{
    ASSERT_NE(s_Image, nullptr);
    CapturedReports reports;
    EXPECT_EQ(Call("LookRotationZero"), "(0 0 0 1)");
    EXPECT_TRUE(reports.Contains("Look rotation viewing vector is zero")) << reports.Text();
    const std::string once = reports.Text();
    EXPECT_EQ(Call("LookRotationAlongX"), "(0 0.7071 0 0.7071)");
    EXPECT_EQ(reports.Text(), once) << "a direction logs nothing";
}
// The unhandled-exception hook (the subsystem's own table) ends the process on the main thread
// only: here the terminator records instead of ending.
int s_Terminations = 0;
void RecordTermination() { ++s_Terminations; }

TEST(UnhandledExceptionHookTest, EndsTheProcessOnTheMainThreadOnly)
{
    using Hook = void (*)();
    auto hook = reinterpret_cast<Hook>(
        const_cast<void*>(FindRegisteredInternalCall("OrvelEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler")));
    ASSERT_NE(hook, nullptr);
    SetUnhandledExceptionTerminator(&RecordTermination);
    s_Terminations = 0;
    std::thread worker(hook);
    worker.join();
    EXPECT_EQ(s_Terminations, 0) << "a worker thread's call returns without effect";
    hook();
    EXPECT_EQ(s_Terminations, 1);
    SetUnhandledExceptionTerminator(nullptr);
}
} // namespace
