// The procedural system generating a 1024 x 1024 noise-and-blend texture on its worker thread: a
// new input value, a rebuild, and the main thread's per-frame step (ProceduralSystem::Update)
// called as the player loop calls it until the generated image is uploaded. Reported: the time per
// generated output, and the main thread's mean cost of one Update while the worker renders (the
// frames that upload nothing) and of the Update that uploads the result. The device takes the
// upload and does nothing with it, so the upload's cost is the engine's side of it only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Platform/Procedural/ProceduralGraph.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"
#include "Runtime/Textures/Procedural/ProceduralTexture.h"
#include "Runtime/Textures/Procedural/SubstanceArchive.h"
#include "Runtime/Textures/Procedural/SubstanceLinker.h"

namespace
{
std::vector<uint8_t> NoiseAndBlendAssembly()
{
    SubstanceAssemblyWriter writer;
    writer.AddInput(1, "$outputsize", 8, 10, 10);
    writer.AddInput(2, "Blend", 0, 0.5f);
    const uint32_t ground = writer.AddConstant(0.9f, 0.85f, 0.7f, 1.0f);
    const uint32_t noise = writer.AddNoise(8.0f, 4, 0.0f);
    writer.AddOutput(10, writer.AddBlend(ground, noise, 0.5f, 2));
    return writer.Write();
}

using BenchClock = std::chrono::steady_clock;

// Takes the uploads and does nothing with them: the engine's side of the upload is measured.
class ProceduralBenchDevice : public GfxNullDevice
{
public:
    void UploadTexture2D(TextureID, int, const uint8_t*, int, int, int, int, int, uint32_t, int, int, int) override {}
    void DeleteTexture(TextureID) override {}
};

void BM_ProceduralWorkerNoiseBlend1024(benchmark::State& state)
{
    EnsureEngineObjectsStarted();
    ProceduralBenchDevice device;
    SetGfxDevice(&device);
    if (!CreateProceduralSystem())
    {
        SetGfxDevice(nullptr);
        state.SkipWithError("the kit could not make its engine context");
        return;
    }
    ProceduralSystem& system = *GetProceduralSystem();

    auto* package = static_cast<SubstanceArchive*>(Object::Produce(SubstanceArchive::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    package->SetData(NoiseAndBlendAssembly());
    auto* texture = static_cast<ProceduralTexture*>(Object::Produce(ProceduralTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    texture->SetSubstanceTextureUIDs(uint64_t(10) << 32 | 10);
    texture->SetFormatSelector(1);
    auto* material = static_cast<ProceduralMaterial*>(Object::Produce(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    material->SetName("Bench Floor");
    material->SetSubstancePackage(package);
    material->SetLoadingBehavior(ProceduralMaterial::kDoNothing);
    material->SetTextureReferences({PPtr<ProceduralTexture>(texture)});
    const char* names[2] = {"$outputsize", "Blend"};
    for (uint32_t i = 0; i < 2; ++i)
    {
        SubstanceInput input;
        input.name = names[i];
        input.internalType = i == 0 ? 8 : 0;
        input.internalIndex = i;
        input.internalIdentifier = i + 1;
        input.value.scalar[0] = input.value.scalar[1] = i == 0 ? 10.0f : 0.5f;
        material->GetInputs().push_back(input);
    }
    material->AwakeAfterLoad(kAwakeReadOnMainThread);
    {
        std::vector<ProceduralMaterial*> alone{material};
        PackSubstances(alone);
    }

    double waitingSeconds = 0.0, uploadSeconds = 0.0;
    int64_t waitingFrames = 0, uploads = 0;
    float blend = 0.0f;
    for (auto _ : state)
    {
        blend = blend > 0.5f ? 0.1f : 0.9f;
        const float values[4] = {blend, 0, 0, 0};
        material->SetInputQueued("Blend", values);
        material->RebuildTextures();
        for (;;)
        {
            const bool finished = system.GetFinishedCount() != 0;
            const auto start = BenchClock::now();
            system.Update(0);
            const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
            if (finished)
            {
                uploadSeconds += seconds;
                ++uploads;
                break;
            }
            waitingSeconds += seconds;
            ++waitingFrames;
            // A frame's worth of other main-thread work, shortened: the worker runs meanwhile.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    state.counters["main_us_per_waiting_frame"] = waitingFrames > 0 ? waitingSeconds * 1e6 / double(waitingFrames) : 0.0;
    state.counters["main_us_upload_frame"] = uploads > 0 ? uploadSeconds * 1e6 / double(uploads) : 0.0;
    state.SetItemsProcessed(state.iterations());
    Object::DestroySingleObject(material);
    Object::DestroySingleObject(texture);
    Object::DestroySingleObject(package);
    DestroyProceduralSystem();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_ProceduralWorkerNoiseBlend1024)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
