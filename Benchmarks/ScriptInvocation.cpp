// Calling managed code from native code: an empty method through the engine's invocation records
// (ScriptingInvocationNoArgs / ScriptingInvocation: check, argument block, exception slot and
// result handling) against a bare mono_runtime_invoke of the same method in the same run. The
// managed runtime starts on first use with the build's Data/Managed folder and is never cleaned
// up (its cleanup waits two seconds).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Times three managed methods (a static one, an instance one and one taking two ints), each once
// through the engine's invocation records and once through the plain runtime call. Every benchmark
// takes its method handles from Targets(), whose first call starts the runtime if needed, loads
// the benchmark assembly and looks the methods up. That call stands before the timed loop, so the
// set-up is not counted. The loops share the one cached set of handles and the one managed
// instance, and differ only in how the call is made.
struct InvocationTargets
{
    MonoClass* klass = nullptr;
    ScriptingMethod emptyStatic;
    ScriptingMethod update;
    ScriptingMethod add;
    MonoObject* instance = nullptr;
};

// Returns a reference to a function-local static, so the look-ups run once per process and the
// addresses taken of its ScriptingMethod members stay valid for the invocation records.
const InvocationTargets& Targets()
{
    static InvocationTargets s_Targets = [] {
        InvocationTargets targets;
        // Another benchmark in the same process may have started the runtime already. Mono is
        // started once per process, so that case goes straight on to loading the assembly.
        if (!IsMonoRuntimeInitialized() &&
            !InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_BENCHMARK_MANAGED_FOLDER), kDefaultRuntimeConfigFolder))
        {
            std::fprintf(stderr, "The managed runtime did not start\n");
            std::abort();
        }
        const std::string path = std::string(ORVEL_BENCHMARK_MANAGED_FOLDER) + "/OrvelBenchmarks.dll";
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoAssembly* assembly = mono_assembly_open(path.c_str(), &status);
        if (assembly == nullptr)
        {
            std::fprintf(stderr, "%s could not be loaded\n", path.c_str());
            std::abort();
        }
        targets.klass = mono_class_from_name(mono_assembly_get_image(assembly), "OrvelBenchmarks", "ScriptInvocationTargets");
        // The last argument is the parameter count, which is part of the match: 0 here and for
        // Update, 2 for Add.
        targets.emptyStatic = MakeScriptingMethod(mono_class_get_method_from_name(targets.klass, "EmptyStatic", 0));
        targets.update = MakeScriptingMethod(mono_class_get_method_from_name(targets.klass, "Update", 0));
        targets.add = MakeScriptingMethod(mono_class_get_method_from_name(targets.klass, "Add", 2));
        // mono_object_new only allocates the object; its default constructor runs in
        // mono_runtime_object_init, so both calls are needed before the instance is used.
        targets.instance = mono_object_new(mono_domain_get(), targets.klass);
        mono_runtime_object_init(targets.instance);
        // Held for the whole run.
        mono_gchandle_new(targets.instance, 1);
        return targets;
    }();
    return s_Targets;
}

void BM_ScriptInvocation_StaticNoArgs(benchmark::State& state)
{
    const InvocationTargets& targets = Targets();
    for (auto _ : state)
    {
        // Built inside the loop on purpose: the cost of setting up the record belongs to the
        // measured call.
        ScriptingInvocationNoArgs invocation(&targets.emptyStatic);
        benchmark::DoNotOptimize(invocation.InvokeChecked());
    }
    // One call per iteration, so the items rate reads as calls per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptInvocation_StaticNoArgs);

void BM_ScriptInvocation_InstanceNoArgs(benchmark::State& state)
{
    const InvocationTargets& targets = Targets();
    for (auto _ : state)
    {
        ScriptingInvocationNoArgs invocation(&targets.update);
        // An instance method needs its target, and the record is new each time round, so the
        // object is set again before every invoke.
        invocation.object = targets.instance;
        benchmark::DoNotOptimize(invocation.InvokeChecked());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptInvocation_InstanceNoArgs);

void BM_ScriptInvocation_TwoIntArgs(benchmark::State& state)
{
    const InvocationTargets& targets = Targets();
    for (auto _ : state)
    {
        ScriptingInvocation invocation(&targets.add);
        // Arguments go in by position, and a new record is filled each iteration, so the time
        // covers building the argument block as well as the call.
        invocation.arguments.AddInt(1);
        invocation.arguments.AddInt(2);
        benchmark::DoNotOptimize(invocation.InvokeChecked());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptInvocation_TwoIntArgs);

// The peers: the runtime's invoke alone, with its exception slot.
void BM_MonoRuntimeInvokePeer_StaticNoArgs(benchmark::State& state)
{
    const InvocationTargets& targets = Targets();
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        // A static method has no target and this one has no parameters, hence the two nulls. An
        // exception thrown by the method would land in the slot instead of going unhandled.
        benchmark::DoNotOptimize(mono_runtime_invoke(targets.emptyStatic.runtimeMethod, nullptr, nullptr, &exception));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonoRuntimeInvokePeer_StaticNoArgs);

void BM_MonoRuntimeInvokePeer_InstanceNoArgs(benchmark::State& state)
{
    const InvocationTargets& targets = Targets();
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(targets.update.runtimeMethod, targets.instance, nullptr, &exception));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonoRuntimeInvokePeer_InstanceNoArgs);

void BM_MonoRuntimeInvokePeer_TwoIntArgs(benchmark::State& state)
{
    const InvocationTargets& targets = Targets();
    for (auto _ : state)
    {
        int a = 1;
        int b = 2;
        // The runtime takes value-type arguments as pointers to the values, so a and b have to
        // outlive the call. The null target passed below shows that Add is called as a static
        // method.
        void* arguments[2] = {&a, &b};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(mono_runtime_invoke(targets.add.runtimeMethod, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonoRuntimeInvokePeer_TwoIntArgs);
} // namespace
