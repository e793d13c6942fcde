// The whole immediate-mode GUI per event: a behaviour's 500 labels and buttons (25 rows of 20, at
// fixed places) dispatched by the GUI manager, managed and native: the event made current, the
// behaviour's layout pass, its event pass with control ids, the controls' logic, and in the repaint
// the styles' drawing (state choice, text laid out through the text cache with a dynamic font) up
// to the device, which is absent here (no GPU time). Against Dear ImGui building the draw lists of
// the same 500 widgets in one frame (GUILayoutBenchmarks.cpp's peer row). Items are widgets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/FontRasterizer.h"
#include "Runtime/IMGUI/Bindings/EventBindings.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/IMGUI/Bindings/GUIDrawBindings.h"
#include "Runtime/IMGUI/Bindings/GUIStateBindings.h"
#include "Runtime/IMGUI/Drawing/GUIDrawing.h"
#include "Runtime/IMGUI/Events/InputEvent.h"
#include "Runtime/IMGUI/Passes/GUIPasses.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/Textures/ScreenManager.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kGUIManagerBenchWidgets = 500;
int s_BenchmarkFontID = 0;

// The behaviour, the GUI manager started with the drawing layer's hooks, and a dynamic default
// font; made once, kept for the process (other benchmarks may unload scenes, so the behaviour is
// looked up by id each time).
struct GUIManagerWorld
{
    int behaviourID = 0;

    GUIManagerWorld()
    {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        for (const ScriptingInternalCallTable& table :
             {GetEventInternalCalls(), GetGUIStateInternalCalls(), GetFontInternalCalls(), GetGUIDrawInternalCalls(), GetGraphicsInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        if (Object::ClassIDToClassRecord(Font::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
        }
        InitializeFontRasterizer();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!ReadFileIntoArray("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", bytes))
        {
            std::fprintf(stderr, "The GUI manager benchmark needs fonts-liberation2 (scripts/deps.sh)\n");
            std::abort();
        }
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->Reset();
        auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        font->Reset();
        font->m_ConvertCase = Font::kDynamicConvertCase;
        font->m_FontData.assign(bytes.begin(), bytes.end());
        font->m_FontSize = 14;
        MeasureFontFace(bytes.data(), bytes.size(), 14, font->m_LineSpacing, font->m_Ascent);
        font->m_Texture = PPtr<Texture>(texture);
        font->SetFontNames({"Liberation Sans"});
        font->AwakeAfterLoad(kAwakeMadeFromCode);
        // The styles' default font: the skin of each pass sets it to the built-in font, which is
        // this one here.
        s_BenchmarkFontID = font->GetInstanceID();
        GUIStyle::SetBuiltinFontFinder([](const char*) { return s_BenchmarkFontID; });
        GUIStyle::SetDefaultFont(PPtr<GUIStyleFontClass>(font->GetInstanceID()));
        if (GetScreenManagerPtr() == nullptr)
            InitScreenManager();
        GetScreenManager().SetScreenSize(1920, 1080);
        GUIPasses::Start([] { return Rectf(0, 0, 1920, 1080); });
        StartGUIDrawing();
        ScriptingClass* klass = manager.GetMonoClass("GUIManagerTargets", "OrvelBenchmarks", kBenchmarkScriptModule);
        GameObject* gameObject = CreateGameObjectWithComponentIDs("GUI", {});
        std::string error;
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::kClassID, klass, &error));
        if (klass == nullptr || behaviour == nullptr || behaviour->GetInstance() == nullptr)
        {
            std::fprintf(stderr, "The GUI manager benchmark's behaviour could not be made: %s\n", error.c_str());
            std::abort();
        }
        behaviourID = behaviour->GetInstanceID();
    }
};

GUIManagerWorld& World()
{
    static GUIManagerWorld s_World;
    return s_World;
}

// A mouse-down on none of the widgets: every button looks at it, none takes it.
void BM_GUIManager_500LabelsAndButtons_InputEvent(benchmark::State& state)
{
    World();
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    down.mousePosition[0] = 1900.0f;
    down.mousePosition[1] = 1000.0f;
    GUIPasses::DispatchEvent(down);
    for (auto _ : state)
        benchmark::DoNotOptimize(GUIPasses::DispatchEvent(down));
    state.SetItemsProcessed(state.iterations() * kGUIManagerBenchWidgets);
}
BENCHMARK(BM_GUIManager_500LabelsAndButtons_InputEvent)->Unit(benchmark::kMicrosecond);

// The frame's repaint: every widget chooses its state and lays its text out through the cache.
void BM_GUIManager_500LabelsAndButtons_RepaintEvent(benchmark::State& state)
{
    World();
    GUIPasses::Repaint();
    for (auto _ : state)
        GUIPasses::Repaint();
    state.SetItemsProcessed(state.iterations() * kGUIManagerBenchWidgets);
    state.counters["text meshes"] = static_cast<double>(TextMeshGenerator::GetCacheSize());
}
BENCHMARK(BM_GUIManager_500LabelsAndButtons_RepaintEvent)->Unit(benchmark::kMicrosecond);
} // namespace
