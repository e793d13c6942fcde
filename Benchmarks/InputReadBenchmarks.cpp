// A script's per-frame input reads through the internal calls: Input.GetTouch for the ten touches
// of the snapshot and Input.GetAxis for the fifteen default axes, 100,000 frames from one managed
// loop; against the same 25 reads made natively on the touch snapshot and the input manager, and
// against 25 internal calls to an empty body (the floor of any internal call), in the same run.
// Items are the single reads (calls).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Bindings/InputBindings.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/TouchInput.h"

namespace
{
constexpr int kInputReadFrames = 100000;
constexpr int kInputReadTouches = 10;
constexpr int kInputReadsPerFrame = 25;

int InputReadTargets_Empty(int value) { return value; }

struct InputReadWorld
{
    MonoClass* targets = nullptr;
    InputManager* input = nullptr;
};

// Ten fingers down on the view and the default axes, as after the frame's input processing.
const InputReadWorld& InputWorld()
{
    static InputReadWorld s_World = [] {
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        static const ScriptingInternalCall calls[] = {
            {"OrvelBenchmarks.InputReadTargets::Empty", reinterpret_cast<const void*>(&InputReadTargets_Empty)},
        };
        AddInternalCallTable(calls);
        const ScriptingInternalCallTable input = GetInputInternalCalls();
        AddInternalCallTable(input.calls, input.count);
        InputReadWorld world;
        world.targets = ToMonoClass(manager.GetMonoClass("InputReadTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        world.input = GetInputManager();
        if (world.input == nullptr)
        {
            world.input = static_cast<InputManager*>(Object::Produce(InputManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            SetManagerInContext(ManagerContext::kInputManager, world.input);
        }
        if (world.targets == nullptr || world.input == nullptr)
        {
            std::fprintf(stderr, "The input benchmark's targets or input manager are missing\n");
            std::abort();
        }
        InputInit();
        PlatformTouch touches[kInputReadTouches];
        intptr_t all[kInputReadTouches];
        for (int i = 0; i < kInputReadTouches; ++i)
        {
            touches[i].identity = all[i] = i + 1;
            touches[i].location[0] = touches[i].previousLocation[0] = 10.0F * static_cast<float>(i);
            touches[i].location[1] = touches[i].previousLocation[1] = 20.0F;
        }
        UpdateTouches(touches, kInputReadTouches, all, kInputReadTouches);
        InputProcess();
        world.input->ProcessFrameStart();
        if (GetTouchCount() != kInputReadTouches)
        {
            std::fprintf(stderr, "The input benchmark's snapshot holds %d touches, not %d\n", GetTouchCount(), kInputReadTouches);
            std::abort();
        }
        return world;
    }();
    return s_World;
}

void RunInputLoop(benchmark::State& state, const char* method)
{
    const InputReadWorld& world = InputWorld();
    MonoMethod* loop = mono_class_get_method_from_name(world.targets, method, 1);
    int frames = kInputReadFrames;
    void* arguments[] = {&frames};
    // Once outside the timing: the first call compiles the loop and binds its callees.
    MonoObject* thrown = nullptr;
    mono_runtime_invoke(loop, nullptr, arguments, &thrown);
    if (thrown != nullptr)
    {
        state.SkipWithError("the managed loop threw");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_runtime_invoke(loop, nullptr, arguments, &thrown));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kInputReadFrames) * kInputReadsPerFrame);
}

void BM_InputReads_TouchesAndAxesThroughInternalCalls(benchmark::State& state) { RunInputLoop(state, "TouchesAndAxes"); }
BENCHMARK(BM_InputReads_TouchesAndAxesThroughInternalCalls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InputReads_EmptyInternalCallPeer(benchmark::State& state) { RunInputLoop(state, "EmptyCalls"); }
BENCHMARK(BM_InputReads_EmptyInternalCallPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same reads made by native code: the snapshot's touches and the manager's axes by name.
void BM_InputReads_NativePeer(benchmark::State& state)
{
    const InputReadWorld& world = InputWorld();
    static const char* const kAxes[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                                        "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump"};
    const InputManager& input = *world.input;
    for (auto _ : state)
    {
        float sum = 0.0F;
        for (int frame = 0; frame < kInputReadFrames; ++frame)
        {
            for (int i = 0; i < kInputReadTouches; ++i)
            {
                Touch touch;
                GetTouch(i, touch);
                sum += touch.position[0];
            }
            for (const char* axis : kAxes)
                sum += input.GetAxis(axis);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kInputReadFrames) * kInputReadsPerFrame);
}
BENCHMARK(BM_InputReads_NativePeer)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
