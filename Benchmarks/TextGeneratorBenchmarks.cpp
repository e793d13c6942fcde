// TextGenerator.Generate with a cache hit, 100,000 calls from a managed loop (a GUI script asking
// for the same label every frame), against laying the same text out 100,000 times: the engine's
// native populate (Runtime/Fonts/TextGenerator.h) and a Pango layout (pango_layout_set_text and
// its pixel extents, the user-interface kit's text engine). The managed row pays the loop, the
// text and settings comparison and nothing else; the peers pay a layout per call.
#include <benchmark/benchmark.h>

#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/TextGenerator.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/Bindings/FontBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kTextCalls = 100000;
constexpr const char kText[] = "Tonight on the stage:\nthe dancers";
constexpr const char* kTextFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The null device while a text benchmark runs (the font's texture lives on it); the device that
// was set before comes back after.
class TextBenchmarkDevice
{
public:
    TextBenchmarkDevice() : m_Previous(IsGfxDevice() ? &GetGfxDevice() : nullptr) { SetGfxDevice(&Device()); }
    ~TextBenchmarkDevice() { SetGfxDevice(m_Previous); }

private:
    static GfxNullDevice& Device()
    {
        static GfxNullDevice s_Device;
        return s_Device;
    }
    GfxDevice* m_Previous;
};

// A dynamic Liberation Sans font at 16 pixels over the null device, made once per process.
Font& TextBenchmarkFont()
{
    static Font* s_Font = [] {
        EnsureEngineObjectsStarted();
        if (gGraphicsCaps.maxTextureSize < 4096)
            gGraphicsCaps.maxTextureSize = 4096;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ReadFileIntoArray(kTextFontFile, bytes);
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        font->Reset();
        font->m_ConvertCase = Font::kDynamicConvertCase;
        font->m_FontData.assign(bytes.begin(), bytes.end());
        font->m_FontSize = 16;
        font->m_Texture = PPtr<Texture>(texture);
        font->SetFontNames({"Liberation Sans"});
        font->AwakeAfterLoad(kAwakeMadeFromCode);
        return font;
    }();
    return *s_Font;
}

void BM_TextGenerator_GenerateCacheHit_100k(benchmark::State& state)
{
    TextBenchmarkDevice device;
    MonoManager& manager = EnsureScriptWorldForBenchmarks();
    static bool s_CallsAdded = false;
    if (!s_CallsAdded)
    {
        AddInternalCallTable(GetFontInternalCalls().calls, GetFontInternalCalls().count);
        s_CallsAdded = true;
    }
    MonoClass* targets = ToMonoClass(manager.GetMonoClass("TextGeneratorTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
    MonoMethod* make = targets != nullptr ? mono_class_get_method_from_name(targets, "Make", 0) : nullptr;
    MonoMethod* loop = targets != nullptr ? mono_class_get_method_from_name(targets, "GenerateMany", 3) : nullptr;
    MonoObject* font = ToMonoObject(GetOrCreateManagedWrapperDirect(&TextBenchmarkFont()));
    MonoObject* thrown = nullptr;
    MonoObject* generator = make != nullptr ? mono_runtime_invoke(make, nullptr, nullptr, &thrown) : nullptr;
    if (loop == nullptr || generator == nullptr || font == nullptr || thrown != nullptr)
    {
        state.SkipWithError("the text generator's targets are missing");
        return;
    }
    const uint32_t handle = mono_gchandle_new(generator, 1);
    int count = kTextCalls;
    void* arguments[] = {generator, font, &count};
    // Once outside the timing: the first call compiles the loop and makes the one layout.
    MonoObject* vertices = mono_runtime_invoke(loop, nullptr, arguments, &thrown);
    if (thrown != nullptr || vertices == nullptr || *static_cast<int*>(mono_object_unbox(vertices)) == 0)
    {
        state.SkipWithError("the managed loop laid nothing out");
        mono_gchandle_free(handle);
        return;
    }
    for (auto _ : state)
    {
        MonoObject* result = mono_runtime_invoke(loop, nullptr, arguments, &thrown);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * kTextCalls);
    state.counters["vertices"] = *static_cast<int*>(mono_object_unbox(vertices));
    mono_gchandle_free(handle);
}
BENCHMARK(BM_TextGenerator_GenerateCacheHit_100k)->Unit(benchmark::kMillisecond);

void BM_TextGeneratorPeer_NativePopulate_100k(benchmark::State& state)
{
    TextBenchmarkDevice device;
    Font& font = TextBenchmarkFont();
    TextGenerator generator;
    const std::string text = kText;
    for (auto _ : state)
    {
        for (int i = 0; i < kTextCalls; ++i)
            generator.Populate(text, &font, ColorRGBA32(255, 255, 255, 255), 16, 0, false, 0, 0, Vector2f(300.0f, 100.0f),
                               Vector2f(0.0f, 0.0f));
        benchmark::DoNotOptimize(generator.vertexCount);
    }
    state.SetItemsProcessed(state.iterations() * kTextCalls);
    state.counters["vertices"] = generator.vertexCount;
}
BENCHMARK(BM_TextGeneratorPeer_NativePopulate_100k)->Unit(benchmark::kMillisecond);

void BM_TextGeneratorPeer_PangoLayout_100k(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 100);
    cairo_t* cairo = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cairo);
    PangoFontDescription* description = pango_font_description_from_string("Liberation Sans 12");
    pango_font_description_set_absolute_size(description, 16 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_width(layout, 300 * PANGO_SCALE);
    PangoRectangle ink, logical;
    for (auto _ : state)
    {
        for (int i = 0; i < kTextCalls; ++i)
        {
            pango_layout_set_text(layout, kText, -1);
            pango_layout_get_pixel_extents(layout, &ink, &logical);
        }
        benchmark::DoNotOptimize(logical);
    }
    state.SetItemsProcessed(state.iterations() * kTextCalls);
    state.counters["width"] = logical.width;
    pango_font_description_free(description);
    g_object_unref(layout);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_TextGeneratorPeer_PangoLayout_100k)->Unit(benchmark::kMillisecond);
} // namespace
