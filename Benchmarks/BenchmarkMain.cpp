// The benchmark program starts the runtime the way the player does (main-thread id, the memory
// manager's main-thread set-up, the init callbacks), so the engine's allocators are the ones
// serving requests and the main thread has its scratch stack, then runs the benchmarks.
//
// With --orvel_order_seed=N the benchmarks the filter selects run one at a time in an order
// shuffled from N (--orvel_order_passes=P shuffles and runs them P times): a row that depends on
// what ran before it fails again in the same order. The library's own random interleaving draws
// its order from the system's random source, so a failure it shows cannot be repeated. The seed
// and the order are printed; the exit status is 1 when any row reported an error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "Benchmarks/PeerAllocators.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"
#include "Runtime/Core/Thread.h"

namespace
{
// Takes "--name=value" out of argv (so that the benchmark library does not refuse it); the value,
// or null when the option is absent.
const char* TakeOption(int& argc, char** argv, const char* name)
{
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
    {
        if (std::strncmp(argv[i], name, length) != 0 || argv[i][length] != '=')
            continue;
        const char* value = argv[i] + length + 1;
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        return value;
    }
    return nullptr;
}

// The names of the benchmarks the filter selects, in registration order, as this program lists
// them in a child process (the library prints its list and has no call that returns it).
std::vector<std::string> ListBenchmarks(const std::string& filter)
{
    std::vector<std::string> names;
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return names;
    auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    const std::string command = quoted(self) + " --benchmark_list_tests=true " + quoted("--benchmark_filter=" + filter) + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
    }
    pclose(pipe);
    return names;
}

// A filter that selects exactly the benchmark of that name.
std::string ExactFilter(const std::string& name)
{
    std::string filter = "^";
    for (char c : name)
    {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr)
            filter += '\\';
        filter += c;
    }
    return filter + "$";
}

// The console report with its context printed once, counting the rows that report an error.
class OrderReporter final : public benchmark::ConsoleReporter
{
public:
    OrderReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_Color : OO_None) {}
    bool ReportContext(const Context& context) override
    {
        if (m_ContextShown)
            return true;
        m_ContextShown = true;
        return ConsoleReporter::ReportContext(context);
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                m_Failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        ConsoleReporter::ReportRuns(runs);
        // Row by row, so that after a crash the row that follows the last one printed is the one
        // that crashed.
        GetOutputStream().flush();
    }
    const std::vector<std::string>& Failed() const { return m_Failed; }

private:
    bool m_ContextShown = false;
    std::vector<std::string> m_Failed;
};

int RunInShuffledOrder(uint32_t seed, int passes)
{
    const std::vector<std::string> names = ListBenchmarks(benchmark::GetBenchmarkFilter());
    if (names.empty())
    {
        std::fprintf(stderr, "order seed %u: no benchmark matches the filter\n", seed);
        return 1;
    }
    std::mt19937 random(seed);
    OrderReporter reporter;
    for (int pass = 0; pass < passes; ++pass)
    {
        // Fisher-Yates over the generator's own output, so that a seed gives the same order with
        // any standard library.
        std::vector<std::string> order = names;
        for (size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[random() % i]);
        std::printf("order seed %u, pass %d of %d:", seed, pass + 1, passes);
        for (const std::string& name : order)
            std::printf(" %s", name.c_str());
        std::printf("\n");
        std::fflush(stdout);
        for (const std::string& name : order)
            benchmark::RunSpecifiedBenchmarks(&reporter, ExactFilter(name));
    }
    std::fflush(stdout);
    std::fprintf(stderr, "order seed %u: %zu rows, %d passes, %zu errors\n", seed, names.size(), passes, reporter.Failed().size());
    for (const std::string& failure : reporter.Failed())
        std::fprintf(stderr, "  %s\n", failure.c_str());
    return reporter.Failed().empty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const char* orderSeed = TakeOption(argc, argv, "--orvel_order_seed");
    const char* orderPasses = TakeOption(argc, argv, "--orvel_order_passes");
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    LoadPeerAllocators();
    // The user's home, cache, config and data folders are a temporary folder of the run's while it
    // lasts: the devices' program-binary caches, the OpenGL driver's shader cache and anything else
    // the engine keeps in them never reach the user's (the variables go back and the folder goes
    // at the end).
    int status = 0;
    {
        const PrivateHomeFolders userFolders("orvel-benchmarks");
        // The rows' temporary folders (their worlds' packages and scene files) live in it too.
        const std::string temporary = (userFolders.Root() / "tmp").string();
        const char* savedTemporary = std::getenv("TMPDIR");
        const std::string savedTemporaryValue = savedTemporary != nullptr ? savedTemporary : "";
        if (userFolders.IsMade() && std::filesystem::create_directories(temporary))
            setenv("TMPDIR", temporary.c_str(), 1);

        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        if (orderSeed != nullptr)
            status = RunInShuffledOrder(static_cast<uint32_t>(std::strtoul(orderSeed, nullptr, 10)),
                                        orderPasses != nullptr ? std::max(1, std::atoi(orderPasses)) : 1);
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (savedTemporary != nullptr)
            setenv("TMPDIR", savedTemporaryValue.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // The process ends here, without the static objects' destructors: the rows' worlds (scenes of
    // objects made once and kept) hold objects that the engine may have destroyed already (an
    // unload of unused assets or a level load in a later row), and destroying them again at exit
    // crashed. The engine runs no clean-up of its own here (no CleanupMainThread: blocks of its
    // allocators freed once those allocators are gone would be lost); the private folders, with
    // the rows' temporary files, went with the block above.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
