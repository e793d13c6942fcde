// The managed GUI's automatic layout: a script's 500 labels and buttons in 25 rows of 20, laid
// out and drawn once per frame (a layout event that builds and resolves the tree, a repaint event
// in which every widget fetches its rectangle and draws through the engine's GUI), against Dear
// ImGui laying out and drawing the same 500 widgets in rows in one frame of its own (its null
// back end: a frame built to draw lists, no device). Items are the widgets of a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <imgui.h>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/Textures/ScreenManager.h"

namespace
{
constexpr int kGUIBenchRows = 25;
constexpr int kGUIBenchColumns = 20;
constexpr int kGUIBenchWidgets = kGUIBenchRows * kGUIBenchColumns;
constexpr float kGUIBenchScreenWidth = 1920.0F;
constexpr float kGUIBenchScreenHeight = 1080.0F;

MonoMethod* GUILayoutFrames()
{
    static MonoMethod* s_Frames = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        for (const ScriptingInternalCallTable& table :
             {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls(), GetGraphicsInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("GUILayoutTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        MonoMethod* frames = targets != nullptr ? mono_class_get_method_from_name(targets, "Frames", 1) : nullptr;
        if (frames == nullptr)
        {
            std::fprintf(stderr, "The GUI layout benchmark's targets are missing\n");
            std::abort();
        }
        return frames;
    }();
    return s_Frames;
}

// The screen the root is laid out in, and a GUI pass running, for the benchmark's duration.
class GUIBenchPass
{
public:
    GUIBenchPass()
    {
        if (GetScreenManagerPtr() == nullptr)
        {
            InitScreenManager();
            m_MadeScreen = true;
        }
        m_Width = static_cast<float>(GetScreenManager().GetWidth());
        m_Height = static_cast<float>(GetScreenManager().GetHeight());
        GetScreenManager().SetScreenSize(kGUIBenchScreenWidth, kGUIBenchScreenHeight);
        GetGUIState().m_OnGUIDepth = 1;
    }
    ~GUIBenchPass()
    {
        GetGUIState().m_OnGUIDepth = 0;
        if (m_MadeScreen)
            ReleaseScreenManager();
        else
            GetScreenManager().SetScreenSize(m_Width, m_Height);
    }
    GUIBenchPass(const GUIBenchPass&) = delete;
    GUIBenchPass& operator=(const GUIBenchPass&) = delete;

private:
    bool m_MadeScreen = false;
    float m_Width = 0.0F;
    float m_Height = 0.0F;
};

void BM_GUIAutoLayout_500LabelsAndButtons(benchmark::State& state)
{
    MonoMethod* frames = GUILayoutFrames();
    const GUIBenchPass pass;
    int count = 1;
    void* arguments[] = {&count};
    // Once outside the timing: the first call compiles the code and binds its internal calls.
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(frames, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        LogManagedException(thrown);
        state.SkipWithError("the managed GUI threw");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(frames, nullptr, arguments, &thrown));
    state.SetItemsProcessed(state.iterations() * kGUIBenchWidgets);
    state.counters["events"] = 2;
}
BENCHMARK(BM_GUIAutoLayout_500LabelsAndButtons)->Unit(benchmark::kMicrosecond);

void BM_DearImGuiPeer_500LabelsAndButtons(benchmark::State& state)
{
    IMGUI_CHECKVERSION();
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::vector<std::string> texts;
    texts.reserve(kGUIBenchWidgets);
    for (int i = 0; i < kGUIBenchWidgets; ++i)
        texts.push_back((i % 2 == 0 ? "Label " : "Button ") + std::to_string(i));
    int clicks = 0;
    for (auto _ : state)
    {
        io.DisplaySize = ImVec2(kGUIBenchScreenWidth, kGUIBenchScreenHeight);
        io.DeltaTime = 1.0F / 60.0F;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("widgets", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        for (int row = 0; row < kGUIBenchRows; ++row)
            for (int column = 0; column < kGUIBenchColumns; ++column)
            {
                if (column > 0)
                    ImGui::SameLine();
                const std::string& text = texts[static_cast<size_t>(row * kGUIBenchColumns + column)];
                if (column % 2 == 0)
                    ImGui::TextUnformatted(text.c_str());
                else if (ImGui::Button(text.c_str()))
                    ++clicks;
            }
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    benchmark::DoNotOptimize(clicks);
    ImGui::DestroyContext(context);
    state.SetItemsProcessed(state.iterations() * kGUIBenchWidgets);
}
BENCHMARK(BM_DearImGuiPeer_500LabelsAndButtons)->Unit(benchmark::kMicrosecond);
} // namespace
