// A test's shell command: its output and status, and a command that hangs ended at its time limit
// with what its processes were doing, instead of holding up the test until the runner kills it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <unistd.h>

#include "Runtime/Core/TestSupport/CommandRun.h"

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

TEST(CommandRun, KeepsTheOutputAndTheExitStatus)
{
    const CommandRun ran = RunShellCommand("printf 'one\\ntwo\\n'; exit 3");
    EXPECT_EQ(ran.output, "one\ntwo\n");
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(RunShellCommand("kill -9 $$").status, -1) << "a command ended by a signal";
}

// A command still running at its limit, and one whose shell has ended while a process it started
// still holds the output open (a crash handler's debugger would): both are ended at the limit, the
// output so far is kept, and the report names the process that was still there.
TEST(CommandRun, ACommandPastItsLimitIsKilledAndDescribed)
{
    // Sleeps of a length this process alone uses, so that no other program's sleep is counted.
    const std::string length = "60." + std::to_string(getpid());
    struct Case
    {
        std::string command;
        const char* what;
    } const cases[] = {
        {"echo started; exec sleep " + length, "the command itself"},
        {"echo started; sleep " + length + " & exit 0", "a process it left behind"},
    };
    for (const Case& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        const CommandRun ran = RunShellCommand(c.command, 1);
        EXPECT_LT(SecondsSince(start), 40.0) << c.what << ": ended at its limit, long before the sleep's end";
        EXPECT_EQ(ran.status, -1) << c.what;
        EXPECT_EQ(ran.output.rfind("started\n", 0), 0u) << c.what << ": " << ran.output;
        EXPECT_NE(ran.output.find("ran past its time limit"), std::string::npos) << c.what;
        EXPECT_NE(ran.output.find("sleep " + length), std::string::npos) << c.what << ": the process still running is named";
    }
    // Nothing of the group is left.
    EXPECT_EQ(RunShellCommand("pgrep -f 'sleep " + length + "$' || true").output, "");
}
