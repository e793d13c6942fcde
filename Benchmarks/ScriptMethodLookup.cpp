// Finding a managed method by class and name: the scripting manager's method registry after its
// first look-up (two ordered-map searches and a short list, no call into the runtime) against the
// runtime's own mono_class_get_method_from_name, which walks the class's methods every time, in the
// same run. The class is the engine module's StackTraceUtility; "first" and "last" name a method
// declared near the start and at the end of it. The base-walk pair looks up a method that
// MonoBehaviour inherits from Object (three classes up), as script look-ups of engine methods do:
// the runtime's call is made per class until one answers. The managed runtime starts on first use
// with the build's Data/Managed folder and is never cleaned up.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingMethodFactory.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"

namespace
{
struct LookupTargets
{
    MonoClass* klass = nullptr;
    MonoClass* behaviour = nullptr;
    int methodCount = 0;
    std::string firstName;
    std::string lastName;
};

const LookupTargets& Targets()
{
    static LookupTargets s_Targets = [] {
        LookupTargets targets;
        if (!IsMonoRuntimeInitialized() &&
            !InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_BENCHMARK_MANAGED_FOLDER), kDefaultRuntimeConfigFolder))
        {
            std::fprintf(stderr, "The managed runtime did not start\n");
            std::abort();
        }
        const std::string path = std::string(ORVEL_BENCHMARK_MANAGED_FOLDER) + "/OrvelEngine.dll";
        MonoImageOpenStatus status = MONO_IMAGE_OK;
        MonoAssembly* assembly = mono_assembly_open(path.c_str(), &status);
        if (assembly == nullptr)
        {
            std::fprintf(stderr, "%s could not be loaded\n", path.c_str());
            std::abort();
        }
        targets.klass = mono_class_from_name(mono_assembly_get_image(assembly), "OrvelEngine", "StackTraceUtility");
        targets.behaviour = mono_class_from_name(mono_assembly_get_image(assembly), "OrvelEngine", "MonoBehaviour");
        void* iterator = nullptr;
        int count = 0;
        while (MonoMethod* method = mono_class_get_methods(targets.klass, &iterator))
        {
            if (count++ == 1)
                targets.firstName = mono_method_get_name(method);
            targets.lastName = mono_method_get_name(method);
        }
        targets.methodCount = count;
        return targets;
    }();
    return s_Targets;
}

// A registry of its own (no scripting manager needed), warmed by one look-up.
struct WarmRegistry
{
    ScriptingTypeRegistry types {nullptr};
    ScriptingMethodFactory_Mono factory;
    ScriptingMethodRegistry registry {&factory, &types};
};

const std::string& NameOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Targets().firstName : Targets().lastName;
}

void BM_ScriptMethodLookup_Registry(benchmark::State& state)
{
    const LookupTargets& targets = Targets();
    const std::string name = NameOf(state);
    WarmRegistry warm;
    ScriptingClass* klass = FromMonoClass(targets.klass);
    if (warm.registry.GetMethod(klass, name.c_str(), 0) == nullptr)
        state.SkipWithError("method not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(warm.registry.GetMethod(klass, name.c_str(), 0));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(name + " of " + std::to_string(targets.methodCount));
}
BENCHMARK(BM_ScriptMethodLookup_Registry)->Arg(0)->Arg(1);

void BM_ScriptMethodLookup_MonoClassGetMethodFromName(benchmark::State& state)
{
    const LookupTargets& targets = Targets();
    const std::string name = NameOf(state);
    if (mono_class_get_method_from_name(targets.klass, name.c_str(), -1) == nullptr)
        state.SkipWithError("method not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(mono_class_get_method_from_name(targets.klass, name.c_str(), -1));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(name + " of " + std::to_string(targets.methodCount));
}
BENCHMARK(BM_ScriptMethodLookup_MonoClassGetMethodFromName)->Arg(0)->Arg(1);

void BM_ScriptMethodLookup_Registry_BaseWalk(benchmark::State& state)
{
    WarmRegistry warm;
    ScriptingClass* klass = FromMonoClass(Targets().behaviour);
    if (warm.registry.GetMethod(klass, "GetInstanceID", 0) == nullptr)
        state.SkipWithError("method not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(warm.registry.GetMethod(klass, "GetInstanceID", 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptMethodLookup_Registry_BaseWalk);

void BM_ScriptMethodLookup_MonoClassGetMethodFromName_BaseWalk(benchmark::State& state)
{
    MonoClass* behaviour = Targets().behaviour;
    for (auto _ : state)
    {
        MonoMethod* method = nullptr;
        for (MonoClass* klass = behaviour; klass != nullptr && method == nullptr; klass = mono_class_get_parent(klass))
            method = mono_class_get_method_from_name(klass, "GetInstanceID", -1);
        benchmark::DoNotOptimize(method);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptMethodLookup_MonoClassGetMethodFromName_BaseWalk);
} // namespace
