#pragma once
// The world of the script-behaviour benchmarks, made once per process by whichever benchmark needs
// it first: the managed runtime on the build's Data/Managed folder, the script bridge, the object
// model as the player starts it, a time manager and a delayed-call manager, and a MonoManager whose
// one reload has loaded the engine module and the benchmarks' module ("OrvelBenchmarks.dll", whose
// script classes live in the namespace OrvelBenchmarks). Never torn down.

#include <cstdio>
#include <cstdlib>

#include "Benchmarks/EngineObjectsForBenchmarks.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"

inline constexpr const char* kBenchmarkScriptModule = "OrvelBenchmarks.dll";

inline MonoManager& EnsureScriptWorldForBenchmarks()
{
    static MonoManager* s_Manager = [] {
        if (!IsMonoRuntimeInitialized() &&
            !InitializeMonoRuntime(GetDefaultRuntimeFolders(ORVEL_BENCHMARK_MANAGED_FOLDER), kDefaultRuntimeConfigFolder))
        {
            std::fprintf(stderr, "The managed runtime did not start\n");
            std::abort();
        }
        // Before the engine objects start: their registration step adds the script behaviours' entries to it.
        if (GetScriptingBridge() == nullptr)
            RegisterMonoScriptingBridge();
        EnsureEngineObjectsStarted();
        // A benchmark that ran before may have started the object model without a bridge; the
        // managed runtime's registration then found none to add its entries to.
        if (GetScriptingBridge()->behaviourSetScript == nullptr)
            RegisterMonoBehaviourBridgeEntries();
        if (GetTimeManager() == nullptr)
            SetManagerInContext(ManagerContext::kTimeManager,
                                static_cast<GameManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject,
                                                                          kCreationModeMainThread)));
        if (GetDelayedCallManager() == nullptr)
            SetManagerInContext(ManagerContext::kDelayedCallManager,
                                static_cast<GameManager*>(Object::Produce(DelayedCallManager::kClassID, 0,
                                                                          kMemBaseObject, kCreationModeMainThread)));
        if (MonoManager* existing = GetMonoManagerPtr())
            return existing;
        SetBaseFolder(ParentDirectory(ORVEL_BENCHMARK_MANAGED_FOLDER));
        auto* manager = static_cast<MonoManager*>(
            Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Slot 1 is the editor module's, absent in a player.
        // The game's modules after it: their behaviours (the dance manager's) are scripts of the world.
        manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kBenchmarkScriptModule, "OrvelGameBase.dll", "OrvelGame.dll"});
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
        if (manager->GetLastReloadResult() != 0)
        {
            std::fprintf(stderr, "The benchmarks' script modules did not load\n");
            std::abort();
        }
        return manager;
    }();
    return *s_Manager;
}
