// The shader language's front end on the engine's own shader sources (Resources/Shaders): scanning
// and parsing every built-in text 100 times per iteration, and the scanner alone against a
// flex-generated scanner of the same tokens (QuillanPeerScanner.l, full tables) in the same run.
// Bytes processed are the texts' bytes, so the rate is MB/s of shader text. Both scanners copy
// their text values onto a string stack of the parse's size and release them, as the parser does.
#include <benchmark/benchmark.h>

#include "Benchmarks/QuillanPeerScanner.h"
#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Quillan/QuillanParser.h"
#include "Runtime/Shaders/Quillan/QuillanScanner.h"
#include "Runtime/Shaders/Quillan/ShaderErrors.h"

namespace
{
constexpr int kRounds = 100;
constexpr int kOpenGLES30 = 11;

int64_t BuiltinBytes()
{
    int64_t bytes = 0;
    for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
        bytes += static_cast<int64_t>(source.length);
    return bytes;
}

bool IsText(int token)
{
    return token == Quillan::kTokenIdentifier || token == Quillan::kTokenString || token == Quillan::kTokenBracketName;
}

void BM_QuillanParse_BuiltinShaders(benchmark::State& state)
{
    int64_t passes = 0;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
            for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
            {
                Quillan::ShaderErrors errors;
                const auto shader = Quillan::ParseShader(source.text, source.length, kOpenGLES30, errors);
                if (shader == nullptr || !errors.IsEmpty())
                {
                    state.SkipWithError("a built-in shader did not parse");
                    return;
                }
                passes += static_cast<int64_t>(shader->subShaders.size());
                benchmark::DoNotOptimize(shader.get());
            }
    state.SetBytesProcessed(state.iterations() * kRounds * BuiltinBytes());
    state.counters["subshaders"] = static_cast<double>(passes) / static_cast<double>(state.iterations() * kRounds);
}
BENCHMARK(BM_QuillanParse_BuiltinShaders)->Unit(benchmark::kMicrosecond);

template <typename Begin, typename Next, typename Value, typename End>
void ScanAll(benchmark::State& state, Begin begin, Next next, Value value, End end)
{
    StackAllocator strings(0x8000, "ALLOC_TEMP_STRINGS");
    int64_t tokens = 0;
    for (auto _ : state)
        for (int round = 0; round < kRounds; ++round)
            for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
            {
                begin(source.text, source.length, &strings);
                for (int token = next(); token > 0; token = next())
                {
                    ++tokens;
                    if (IsText(token))
                        strings.Deallocate(const_cast<char*>(value().text));
                }
                end();
            }
    state.SetBytesProcessed(state.iterations() * kRounds * BuiltinBytes());
    state.counters["tokens"] = static_cast<double>(tokens) / static_cast<double>(state.iterations() * kRounds);
}

void BM_QuillanScan_BuiltinShaders(benchmark::State& state)
{
    ScanAll(
        state,
        [](const char* text, size_t length, StackAllocator* strings) {
            Quillan::SetScanStringStack(strings);
            Quillan::BeginScanBytes(text, length);
        },
        [] { return Quillan::ScanToken(); }, []() -> const Quillan::TokenValue& { return Quillan::GetTokenValue(); },
        [] {
            Quillan::EndScan();
            Quillan::SetScanStringStack(nullptr);
        });
}
BENCHMARK(BM_QuillanScan_BuiltinShaders)->Unit(benchmark::kMicrosecond);

void BM_QuillanScan_BuiltinShaders_FlexPeer(benchmark::State& state)
{
    ScanAll(
        state, [](const char* text, size_t length, StackAllocator* strings) { QuillanPeerBeginScan(text, length, strings); },
        [] { return QuillanPeerScanToken(); }, []() -> const Quillan::TokenValue& { return QuillanPeerTokenValue(); },
        [] { QuillanPeerEndScan(); });
}
BENCHMARK(BM_QuillanScan_BuiltinShaders_FlexPeer)->Unit(benchmark::kMicrosecond);
} // namespace
