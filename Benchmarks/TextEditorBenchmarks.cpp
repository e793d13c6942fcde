// The managed text editor: a multi-line text area of 5,000 characters takes 10,000 key events
// from its start (nine typed characters, then a move by one word, in turn), each through the
// editor as the area hands it over, against Dear ImGui's multi-line text input fed the same
// characters through io.AddInputCharacter and the same word moves (control and an arrow) on its
// null back end. Items are key events.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Bindings/ApplicationBindings.h"

namespace
{
constexpr int kTextEditorBenchEvents = 10000;
constexpr int kTextEditorBenchInitialLength = 5000;
// Every tenth event moves by a word; the others type.
constexpr int kTextEditorBenchEventsPerMove = 10;

MonoMethod* TextEditorTyping()
{
    static MonoMethod* s_Type = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        for (const ScriptingInternalCallTable& table :
             {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls(), GetApplicationInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("TextEditorTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        MonoMethod* type = targets != nullptr ? mono_class_get_method_from_name(targets, "Type", 1) : nullptr;
        if (type == nullptr)
        {
            std::fprintf(stderr, "The text editor benchmark's targets are missing\n");
            std::abort();
        }
        return type;
    }();
    return s_Type;
}

void BM_TextEditor_Type10000Into5000(benchmark::State& state)
{
    MonoMethod* type = TextEditorTyping();
    int events = kTextEditorBenchEvents;
    void* arguments[] = {&events};
    // Once outside the timing: the first call compiles the code and builds the key bindings.
    MonoObject* thrown = nullptr;
    MonoObject* length = mono_runtime_invoke(type, nullptr, arguments, &thrown);
    if (thrown != nullptr || length == nullptr)
    {
        if (thrown != nullptr)
            LogManagedException(thrown);
        state.SkipWithError("the text editor threw");
        return;
    }
    const int expected = kTextEditorBenchInitialLength + kTextEditorBenchEvents - kTextEditorBenchEvents / kTextEditorBenchEventsPerMove;
    if (*static_cast<int*>(mono_object_unbox(length)) != expected)
    {
        state.SkipWithError("the text editor's text has the wrong length");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(type, nullptr, arguments, &thrown));
    state.SetItemsProcessed(state.iterations() * kTextEditorBenchEvents);
}
BENCHMARK(BM_TextEditor_Type10000Into5000)->Unit(benchmark::kMillisecond);

// The same text of words and lines as the managed target's.
std::string TextEditorBenchInitialText()
{
    const char* words[] = {"the", "dancer", "moves", "across", "a", "bright", "stage", "tonight"};
    std::string text;
    for (int i = 0; text.size() < static_cast<size_t>(kTextEditorBenchInitialLength); ++i)
    {
        text += words[i % 8];
        text += i % 10 == 9 ? '\n' : ' ';
    }
    text.resize(kTextEditorBenchInitialLength);
    return text;
}

// One frame of the peer's text area (its keys and characters already given to io).
void DearImGuiTextFrame(ImGuiIO& io, std::vector<char>& buffer, int run)
{
    io.DisplaySize = ImVec2(800, 600);
    io.DeltaTime = 1.0F / 60.0F;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("text", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushID(run);
    ImGui::InputTextMultiline("##area", buffer.data(), buffer.size(), ImVec2(600, 400));
    ImGui::PopID();
    ImGui::End();
    ImGui::Render();
}

void BM_DearImGuiPeer_Type10000Into5000(benchmark::State& state)
{
    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    constexpr int kLeft = 1, kRight = 2;
    io.KeyMap[ImGuiKey_LeftArrow] = kLeft;
    io.KeyMap[ImGuiKey_RightArrow] = kRight;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    const std::string initial = TextEditorBenchInitialText();
    std::vector<char> buffer(kTextEditorBenchInitialLength + kTextEditorBenchEvents + 1024);
    int run = 0;
    size_t finalLength = 0;
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), initial.c_str(), initial.size() + 1);
        ++run;
        // A fresh area under an id of its own, shown once (the pointer finds it only then), then
        // activated by a click at its start.
        io.MousePos = ImVec2(12, 10);
        DearImGuiTextFrame(io, buffer, run);
        io.MouseDown[0] = true;
        DearImGuiTextFrame(io, buffer, run);
        io.MouseDown[0] = false;
        DearImGuiTextFrame(io, buffer, run);
        int moves = 0;
        for (int i = 0; i < kTextEditorBenchEvents; i += kTextEditorBenchEventsPerMove)
        {
            // The peer ignores typing while control is held and reads a key once a frame: nine
            // characters in one frame (the last move's arrow and control released), then the press
            // of control and an arrow in the next.
            io.KeysDown[kLeft] = io.KeysDown[kRight] = false;
            io.KeyCtrl = false;
            for (int k = 0; k < kTextEditorBenchEventsPerMove - 1; ++k)
                io.AddInputCharacter(static_cast<unsigned int>('a' + (i + k) % 26));
            DearImGuiTextFrame(io, buffer, run);
            io.KeyCtrl = true;
            io.KeysDown[moves++ % 2 == 0 ? kLeft : kRight] = true;
            DearImGuiTextFrame(io, buffer, run);
        }
        io.KeysDown[kLeft] = io.KeysDown[kRight] = false;
        io.KeyCtrl = false;
        finalLength = std::strlen(buffer.data());
        benchmark::DoNotOptimize(finalLength);
    }
    state.counters["length"] = static_cast<double>(finalLength);
    ImGui::DestroyContext(context);
    state.SetItemsProcessed(state.iterations() * kTextEditorBenchEvents);
}
BENCHMARK(BM_DearImGuiPeer_Type10000Into5000)->Unit(benchmark::kMillisecond);
} // namespace
