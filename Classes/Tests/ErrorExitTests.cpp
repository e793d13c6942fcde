#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/TestSupport/BuiltDemoData.h"
#include "Runtime/Core/TestSupport/CaseRunsAtStart.h"
#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/StoredObjectTable.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

// The built player ending on an error: the runtime's clean-up then runs from the exit handlers,
// after the process's own statics began to go, and must reach none of them (the memory manager
// would report a block freed twice, the sanitizer build a use after free). Under the sanitizer
// build the player runs with the leak check on (and the suppressions of what the embedded runtime
// keeps, scripts/lsan.supp): an exit, normal or on an error, that leaves a block of the engine's
// allocated fails.

namespace
{
namespace fs = std::filesystem;

using ProcessRun = CommandRun;

// What a clean exit never prints: the memory manager's report of a block freed twice or never its
// own, the sanitizers' reports of a bad access, undefined behaviour or a leak, and the runtime's
// report of an engine thread left running into the exit handlers (the procedural worker of a
// start-up that stopped on its data raced them and reached a memory manager already taken down),
// and the leak check's own failure (its tracer stopped by a signal while it walked the threads) in
// the run that counts: ErrorExitRuns runs a player once more after the first such failure.
void ExpectNoMemoryFault(const ProcessRun& run, const char* what)
{
    for (const char* report : {"Freeing a pointer that no allocator owns", "ERROR: AddressSanitizer", "runtime error:",
                               "ERROR: LeakSanitizer", "LeakSanitizer has encountered a fatal error", "Tracer caught signal",
                               "still running at exit"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << what << ": " << report << "\n" << run.output;
}

// The sanitizer build's player checks for leaks at its exit (the test programs themselves run
// without).
std::string LeakCheckEnvironment()
{
#if defined(__SANITIZE_ADDRESS__)
    return std::string("ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 LSAN_OPTIONS=suppressions='") +
           ORVEL_LSAN_SUPPRESSIONS + "':print_suppressions=0 ";
#else
    return "";
#endif
}

// The offset of the class id in the object table row of the file's only object of classID, or 0
// when there is not exactly one.
size_t RowClassIDOffset(const std::string& bytes, uint16_t classID)
{
    size_t found = 0;
    int matches = 0;
    for (const StoredObjectRow& row : ReadStoredObjectTable(bytes).rows)
        if (row.classID == classID)
        {
            found = row.offset + 16;
            ++matches;
        }
    return matches == 1 ? found : 0;
}

// The player on the data folder with the home folder given, without the start-up self-checks
// unless selfChecks: with them the player loads the levels on the preload thread, the second one
// added, before its first level. Every console line is printed (--report log): the checks read the
// shut-down line and every report. A small surface: nothing here is about the pixels.
std::string ErrorExitCommand(const std::string& user, const std::string& data, const std::string& arguments = "", bool selfChecks = false)
{
    return LeakCheckEnvironment() + "HOME='" + user + "' XDG_CACHE_HOME='" + user + "/cache' XDG_CONFIG_HOME='" + user +
           "/config' XDG_DATA_HOME='" + user + "/share' '" + ORVEL_PLAYER_EXECUTABLE +
           "' --frames 2 --width 64 --height 48 --frame-rate 60 --report log" + (selfChecks ? " --self-check" : "") + " --data '" + data +
           "'" + arguments + " 2>&1";
}

// A case's plan of one run on the built data (with the managed modules, so that the player gets as
// far as its first data file) in its folder's "name", which damage changes first ("" when it did,
// else why it could not).
CasePlan ErrorExitRun(const std::string& folder, const std::string& name, const std::string& arguments = "", bool selfChecks = false,
                      const std::function<std::string(const std::string& data)>& damage = nullptr)
{
    CasePlan plan;
    const std::string data = folder + "/" + name;
    plan.error = MakeDemoDataFolder(data);
    if (plan.error.empty() && damage)
        plan.error = damage(data);
    plan.commands.push_back(ErrorExitCommand(folder + "/user-" + name, data, arguments, selfChecks));
    return plan;
}

// The build settings' row of "mainData" made to name the input manager's class.
std::string BuildSettingsRowNamingTheInputManager(const std::string& data)
{
    const std::string mainData = data + "/mainData";
    std::string bytes;
    {
        std::ifstream in(mainData, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    constexpr uint16_t kBuildSettingsClassID = 141;
    constexpr uint16_t kInputManagerClassID = 13;
    const size_t at = RowClassIDOffset(bytes, kBuildSettingsClassID);
    if (at == 0)
        return "the build settings' row was not found in " + mainData;
    bytes[at] = char(kInputManagerClassID);
    bytes[at + 1] = 0;
    std::ofstream out(mainData, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return "";
}

const bool kErrorExitRunsPlanned = [] {
    // An empty "mainData", and one cut after its header.
    RegisterCaseRuns("ErrorExit.ThePlayerStoppedByItsDataExitsCleanly", [](const std::string& folder) {
        CasePlan plan;
        for (const bool empty : {true, false})
        {
            const CasePlan one = ErrorExitRun(folder, empty ? "Empty" : "Cut", "", false, [empty](const std::string& data) {
                fs::resize_file(data + "/mainData", empty ? 0 : 64);
                return std::string();
            });
            plan.commands.push_back(one.commands[0]);
            plan.error += one.error;
        }
        return plan;
    });
    RegisterCaseRuns("ErrorExit.ThePlayerEndingNormallyExitsCleanly",
                     [](const std::string& folder) { return ErrorExitRun(folder, "Demo", " --input '" + folder + "/Demo/demo.input'"); });
    RegisterCaseRuns("ErrorExit.ThePlayerWhoseAddedLevelIsDamagedExitsCleanly", [](const std::string& folder) {
        return ErrorExitRun(folder, "CutLevel", "", true, [](const std::string& data) {
            const fs::path level = data + "/level1";
            fs::resize_file(level, fs::file_size(level) - 1);
            return std::string();
        });
    });
    RegisterCaseRuns("ErrorExit.ThePlayerWhoseBuildSettingsRowNamesAnotherManagerExitsCleanly", [](const std::string& folder) {
        return ErrorExitRun(folder, "TwoInputManagers", "", false, BuildSettingsRowNamingTheInputManager);
    });
    return true;
}();

// True when the only sanitizer output of a run is the leak checker's own fatal error: its tracer
// caught a signal while it stopped the threads at exit (it can meet the managed runtime's guard
// page in a thread's stack), which reports nothing about the player.
bool LeakCheckerItselfFailed(const std::string& output)
{
    if (output.find("LeakSanitizer has encountered a fatal error") == std::string::npos ||
        output.find("Tracer caught signal") == std::string::npos)
        return false;
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (output.find(report) != std::string::npos)
            return false;
    return true;
}

// The case's runs, each a failed run that says why when its plan failed. A run whose leak checker
// itself failed runs once more (said on the output): a second such failure stays a failure.
std::vector<ProcessRun> ErrorExitRuns(size_t count)
{
    const CaseRuns& made = TakeCaseRuns();
    if (!made.error.empty() || made.runs.size() != count || made.commands.size() != count)
        return std::vector<ProcessRun>(count, ProcessRun{-1, "the case's plan failed: " + made.error});
    std::vector<ProcessRun> runs = made.runs;
    for (size_t i = 0; i < count; ++i)
        if (LeakCheckerItselfFailed(runs[i].output))
        {
            std::printf("the leak checker's tracer failed at the player's exit (nothing reported about the player): "
                        "the run goes once more\n");
            runs[i] = RunShellCommand(made.commands[i]);
        }
    return runs;
}
} // namespace

// Only the leak checker's own failure, with no report of the player's memory, runs the player again.
TEST(ErrorExit, OnlyTheLeakCheckersOwnFailureRunsThePlayerAgain)
{
    const std::string fatal = "Tracer caught signal 11: addr=0x4648\n==1==LeakSanitizer has encountered a fatal error.\n";
    const struct
    {
        std::string output;
        bool again;
    } cases[] = {
        {fatal, true},
        {"Orvel player: shutting down\n", false},
        {"==1==LeakSanitizer has encountered a fatal error.\n", false},
        {"==1==ERROR: LeakSanitizer: detected memory leaks\n" + fatal, false},
        {"==1==ERROR: AddressSanitizer: heap-use-after-free\n" + fatal, false},
        {"Foo.cpp:3: runtime error: signed integer overflow\n" + fatal, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeakCheckerItselfFailed(c.output), c.again) << c.output;
}

// A "mainData" that is empty, or cut after its header, stops the start-up with status 1; the exit
// that follows touches no freed memory.
TEST(ErrorExit, ThePlayerStoppedByItsDataExitsCleanly)
{
    const std::vector<ProcessRun> runs = ErrorExitRuns(2);
    for (const bool empty : {true, false})
    {
        SCOPED_TRACE(empty ? "empty" : "cut");
        const ProcessRun& run = runs[empty ? 0 : 1];
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("engine intialization failed"), std::string::npos) << run.output;
        ExpectNoMemoryFault(run, "player");
    }
}

// The normal end of a run on the demo data with its input (scripts, coroutines, styles, the
// device): status 0, and no block of the engine's left at exit.
TEST(ErrorExit, ThePlayerEndingNormallyExitsCleanly)
{
    const ProcessRun run = ErrorExitRuns(1)[0];
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Orvel player: shutting down"), std::string::npos) << run.output;
    ExpectNoMemoryFault(run, "player");
}

// A "level1" cut by its last byte no longer opens: the level self-check's additive load fails on the
// preload thread, the run goes on through its frames on the first level and ends with status 1.
// That late error exit, with the managed runtime's threads still there, must pass the leak check
// as the normal end does.
TEST(ErrorExit, ThePlayerWhoseAddedLevelIsDamagedExitsCleanly)
{
    const ProcessRun run = ErrorExitRuns(1)[0];
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Level self-check: level 2 did not load additively"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Orvel player: shutting down"), std::string::npos) << run.output;
    ExpectNoMemoryFault(run, "player");
}

// A "mainData" whose build settings' row names the input manager's class instead: the start-up
// loads both input managers, finds no build settings and stops with status 1; the second input
// manager, which no slot holds, is destroyed before the exit and the leak check finds nothing.
TEST(ErrorExit, ThePlayerWhoseBuildSettingsRowNamesAnotherManagerExitsCleanly)
{
    const ProcessRun run = ErrorExitRuns(1)[0];
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Could..... not preload global game manager #"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("engine intialization failed"), std::string::npos) << run.output;
    ExpectNoMemoryFault(run, "player");
}
