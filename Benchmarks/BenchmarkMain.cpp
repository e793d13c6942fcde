// The benchmark program starts the runtime the way the player does (main-thread id, the memory
// manager's main-thread set-up, the init callbacks), so the engine's allocators are the ones
// serving requests and the main thread has its scratch stack, then runs the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Benchmarks/PeerAllocators.h"
#include "Runtime/Core/InitCleanupCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Thread.h"

namespace
{
// The user's cache, config and data folders are a temporary folder of the run's while it lasts:
// the devices' program-binary caches, the OpenGL driver's shader cache and anything else the
// engine keeps in them never reach the user's (the variables go back and the folder goes at the
// end).
class PrivateUserFolders
{
public:
    PrivateUserFolders() : m_Root(MakeTemporaryFolder("orvel-benchmarks"))
    {
        if (m_Root.empty())
            return;
        for (const auto& [name, folder] : {std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_CONFIG_HOME", "config"},
                                           std::pair{"XDG_DATA_HOME", "data"}})
        {
            const char* value = std::getenv(name);
            m_Saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, (m_Root + "/" + folder).c_str(), 1);
        }
    }
    ~PrivateUserFolders()
    {
        for (const auto& [name, value] : m_Saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ignored;
        if (!m_Root.empty())
            std::filesystem::remove_all(m_Root, ignored);
    }
    PrivateUserFolders(const PrivateUserFolders&) = delete;
    PrivateUserFolders& operator=(const PrivateUserFolders&) = delete;

private:
    std::string m_Root;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Saved;
};
} // namespace

int main(int argc, char** argv)
{
    Thread::InitializeMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunInitCallbacks();
    LoadPeerAllocators();
    const PrivateUserFolders userFolders;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // No CleanupMainThread: the benchmark library's static objects are released after main, and
    // blocks of the engine's allocators freed once those allocators are gone would be lost.
    return 0;
}
