// The player preferences: 10,000 integer keys written and read back through PlayerPrefs (the
// keys folded, the shell's store behind the hooks) and the store saved to its file, against the
// same keys in a plain nlohmann-json object dumped to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Preferences/ShellPreferences.h"
#include "Runtime/Core/TestSupport/PrivateHomeFolders.h"
#include "Runtime/Player/PlayerPrefs.h"

namespace
{
// Times setting, reading back and saving a set of integers as one iteration, so the result covers
// all three steps together. Both cases build their keys with the same helper before the timed loop
// and shift the values by a round number, so each iteration stores new data. One case goes through
// the started preference store and its Sync; the other updates a JSON object and rewrites its
// file.
constexpr int kPreferenceKeys = 10000;

std::filesystem::path PreferencesBenchmarkFolder()
{
    // The process id keeps two runs at the same time out of each other's folder.
    return std::filesystem::temp_directory_path() / ("orvel-prefs-bench-" + std::to_string(getpid()));
}

std::vector<std::string> PreferenceBenchmarkKeys()
{
    std::vector<std::string> keys;
    keys.reserve(kPreferenceKeys);
    for (int i = 0; i < kPreferenceKeys; ++i)
        keys.push_back("player@" + std::to_string(i) + ".score");
    return keys;
}

void BM_PlayerPrefs_10000KeysAndSave(benchmark::State& state)
{
    // The store's file goes into a config folder of this benchmark's own.
    const PrivateHomeFolders home("orvel-prefs-bench");
    if (!home.IsMade())
    {
        state.SkipWithError("no temporary folder for the store");
        return;
    }
    StartShellPreferences();
    const std::vector<std::string> keys = PreferenceBenchmarkKeys();
    int round = 0;
    for (auto _ : state)
    {
        // Key i holds i + round, so key 5 goes from 6 in the first round to 7 in the second, and
        // no write repeats the stored value.
        ++round;
        for (int i = 0; i < kPreferenceKeys; ++i)
            PlayerPrefs::SetInt(keys[static_cast<size_t>(i)].c_str(), i + round);
        // The first round sums to 49,995,000 + 10,000 = 50,005,000; each later round adds 10,000,
        // which would outgrow an int in a long run.
        long long sum = 0;
        for (const std::string& key : keys)
            sum += PlayerPrefs::GetInt(key.c_str(), 0);
        benchmark::DoNotOptimize(sum);
        if (!PlayerPrefs::Sync())
            state.SkipWithError("the store was not written");
    }
    // Must come before home leaves scope, while the store's private folder is still set up.
    StopShellPreferences();
    state.SetItemsProcessed(state.iterations() * kPreferenceKeys);
}
BENCHMARK(BM_PlayerPrefs_10000KeysAndSave)->Unit(benchmark::kMillisecond);

void BM_PlainJsonPeer_10000KeysAndSave(benchmark::State& state)
{
    const std::filesystem::path folder = PreferencesBenchmarkFolder();
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "preferences.json";
    const std::vector<std::string> keys = PreferenceBenchmarkKeys();
    nlohmann::json store = nlohmann::json::object();
    int round = 0;
    for (auto _ : state)
    {
        ++round;
        for (int i = 0; i < kPreferenceKeys; ++i)
            store[keys[static_cast<size_t>(i)]] = i + round;
        long long sum = 0;
        for (const std::string& key : keys)
        {
            // find leaves the object unchanged on a missing key, where operator[] would insert a
            // null. A missing or non-integer value counts as 0, matching the default passed to
            // GetInt.
            const auto found = store.find(key);
            sum += found != store.end() && found->is_number_integer() ? found->get<int>() : 0;
        }
        benchmark::DoNotOptimize(sum);
        // Opened anew and truncated in each iteration; the stream closes at the end of the loop
        // body, so opening and closing are timed too.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << store.dump();
        if (!out)
            state.SkipWithError("the file was not written");
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * kPreferenceKeys);
}
BENCHMARK(BM_PlainJsonPeer_10000KeysAndSave)->Unit(benchmark::kMillisecond);
} // namespace
