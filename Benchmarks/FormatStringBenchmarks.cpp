// FormatString against what a caller would otherwise write: snprintf into a stack buffer of a
// size that fits the result, then a std::string of the same text. Both produce an identical
// string per iteration, so the difference is FormatString's own cost (its 10,240-byte buffer and
// the va_list hop through VFormatString).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Runtime/Core/FormatString.h"

namespace
{
// A result of about 25 characters (past the small-string buffer, so both sides allocate) and one
// of about 125.
const char kShortText[] = "Pirouette";
const char kMediumText[] = "Second movement: the corps enters from stage left and crosses slowly towards the light";

constexpr size_t kPeerBufferSize = 512;

// The integer and the double change every iteration so that no call can be folded.
void BM_FormatString(benchmark::State& state, const char* text)
{
    int count = 0;
    double phase = 0.25;
    size_t length = 0;
    for (auto _ : state)
    {
        std::string result = FormatString("%s %d %f", text, count, phase);
        benchmark::DoNotOptimize(result.data());
        length = result.size();
        ++count;
        phase += 0.5;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("FormatString -> std::string, " + std::to_string(length) + " chars");
}

void BM_SnprintfString(benchmark::State& state, const char* text)
{
    int count = 0;
    double phase = 0.25;
    size_t length = 0;
    for (auto _ : state)
    {
        char buffer[kPeerBufferSize];
        const int written = std::snprintf(buffer, sizeof(buffer), "%s %d %f", text, count, phase);
        const size_t wanted = written < 0 ? 0 : static_cast<size_t>(written);
        const size_t used = wanted < sizeof(buffer) ? wanted : sizeof(buffer) - 1;
        std::string result(buffer, used);
        benchmark::DoNotOptimize(result.data());
        length = result.size();
        ++count;
        phase += 0.5;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("snprintf(char[512]) -> std::string, " + std::to_string(length) + " chars");
}
} // namespace

BENCHMARK_CAPTURE(BM_FormatString, short_text, kShortText);
BENCHMARK_CAPTURE(BM_SnprintfString, short_text, kShortText);
BENCHMARK_CAPTURE(BM_FormatString, medium_text, kMediumText);
BENCHMARK_CAPTURE(BM_SnprintfString, medium_text, kMediumText);
