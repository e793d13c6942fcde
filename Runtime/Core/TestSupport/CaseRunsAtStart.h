#pragma once
// The commands of a test program's cases (runs of a built program, mostly the player), started
// side by side at the program's start rather than one case after another.
//
// A case registers a plan under its full name ("Suite.Name"): the plan makes what the commands
// need in a folder of the case's own (its data, its home folder) and gives the commands, which must
// not depend on one another. Before the first case runs, the plans of every case that the filter
// selected are made and all their commands run, a few at once (CaseRunsAtOnce()); each case then
// takes its runs' results with TakeCaseRuns() and checks them, and may run further commands of
// its own afterwards (a run that reads back what an earlier one left). A program run whole then
// waits about as long as its slowest cases rather than for their sum, and a case run alone (CTest's
// process per case) waits for its own commands only, side by side as well.
//
// A case that is taken again (--gtest_repeat) makes its plan afresh in a new folder and runs it
// then.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/TestSupport/CommandRun.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"

// What a plan made: its commands, or what stopped it (the case fails with that).
struct CasePlan
{
    std::vector<std::string> commands;
    std::string error;
};

// A case's folder (removed when the program ends or the case is planned again), its plan's
// commands and their runs, in the commands' order.
struct CaseRuns
{
    std::string folder;
    std::string error;
    std::vector<std::string> commands;
    std::vector<CommandRun> runs;
    std::string operator/(const std::string& relative) const { return folder + "/" + relative; }
};

namespace case_runs_at_start
{
using Plan = std::function<CasePlan(const std::string& folder)>;

struct Entry
{
    Plan plan;
    CaseRuns made;
    bool ready = false;
};

// The folders go when the program ends.
struct Registry
{
    std::map<std::string, Entry> entries;
    ~Registry()
    {
        std::error_code ignored;
        for (auto& [name, entry] : entries)
            if (!entry.made.folder.empty())
                std::filesystem::remove_all(entry.made.folder, ignored);
    }
};

inline Registry& Cases()
{
    static Registry registry;
    return registry;
}

// Players draw with llvmpipe and run the managed runtime: a third of the cores at once (two at
// least, six at most) keeps a program's runs from starving one another, and the memory they take
// (some 350 MB a player) within reach of a shared machine. Under the sanitizers, whose players take
// several times that and whose test programs all run whole at once, two.
inline size_t AtOnce()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return 2;
#else
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<size_t>(cores / 3, 2, 6);
#endif
}

// Makes each entry's plan in a fresh folder, then runs all their commands together.
inline void MakeAndRun(const std::vector<Entry*>& entries)
{
    std::vector<std::string> commands;
    for (Entry* entry : entries)
    {
        std::error_code ignored;
        if (!entry->made.folder.empty())
            std::filesystem::remove_all(entry->made.folder, ignored);
        entry->made = CaseRuns();
        entry->made.folder = MakeTemporaryFolder("orvel-case");
        CasePlan planned = entry->made.folder.empty() ? CasePlan{{}, "no temporary folder could be made under " + TemporaryFolderBase()}
                                                       : entry->plan(entry->made.folder);
        entry->made.error = planned.error;
        if (planned.error.empty())
        {
            commands.insert(commands.end(), planned.commands.begin(), planned.commands.end());
            entry->made.commands = planned.commands;
        }
        entry->made.runs.resize(planned.error.empty() ? planned.commands.size() : 0);
        entry->ready = true;
    }
    std::vector<CommandRun> runs = RunShellCommandsAtMost(commands, AtOnce());
    size_t next = 0;
    for (Entry* entry : entries)
        for (CommandRun& run : entry->made.runs)
            run = std::move(runs[next++]);
}

inline std::string FullName(const ::testing::TestInfo& info) { return std::string(info.test_suite_name()) + "." + info.name(); }

// Before the first case: every selected case's plan made and run.
class StartTogether : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::vector<Entry*> selected;
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s)
        {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t)
            {
                const ::testing::TestInfo& info = *suite.GetTestInfo(t);
                const auto found = Cases().entries.find(FullName(info));
                if (info.should_run() && found != Cases().entries.end() && !found->second.ready)
                    selected.push_back(&found->second);
            }
        }
        MakeAndRun(selected);
    }
};
} // namespace case_runs_at_start

// Registers the case's plan (at static initialisation, before the program's main runs the tests):
//     const bool kRegistered = RegisterCaseRuns("Suite.Name", [](const std::string& folder) { ... });
inline bool RegisterCaseRuns(const std::string& fullName, case_runs_at_start::Plan plan)
{
    using namespace case_runs_at_start;
    if (Cases().entries.empty())
        ::testing::AddGlobalTestEnvironment(new StartTogether());
    Cases().entries[fullName].plan = std::move(plan);
    return true;
}

// The running case's runs: those started at the program's start, or its plan made and run now
// when it was not (a case taken again).
inline const CaseRuns& TakeCaseRuns()
{
    using namespace case_runs_at_start;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    static const CaseRuns kNone{"", "TakeCaseRuns() outside a test case", {}, {}};
    if (info == nullptr)
        return kNone;
    const auto found = Cases().entries.find(FullName(*info));
    if (found == Cases().entries.end())
    {
        static CaseRuns unregistered;
        unregistered = CaseRuns{"", "no plan registered for " + FullName(*info), {}, {}};
        return unregistered;
    }
    Entry& entry = found->second;
    if (!entry.ready)
        MakeAndRun({&entry});
    entry.ready = false;
    return entry.made;
}
