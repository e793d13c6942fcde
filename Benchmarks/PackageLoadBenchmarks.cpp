// A dancer model loaded from its content package as the game's scripts load it
// (LoadAssetFromAssetBundle.LoadAsset<GameObject> from a managed call: the package folder asked of
// the natives, the file tested, the bundle opened, the asset fetched by name, the bundle unloaded
// keeping the object), against the same steps from C++ (LoadAssetBundleFromFile, LoadAsset,
// UnloadAssetBundle). Each iteration then destroys the loaded copy, in both rows. The
// package: a root game object with 16 children, each with its Transform, written once by the data
// builder's bundle writer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "App/Selection/Resources00Accessor.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Mono/AssetBundleBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Benchmarks/BenchmarkPersistentManager.h"
#include "Benchmarks/ContentFolderScope.h"
#include "Tools/AssetBundleWriter.h"

namespace
{
constexpr int kPackageChildren = 16;

struct PackageWorld
{
    TemporaryFolder folder;
    std::string path;
    MonoMethod* load = nullptr;
};

PackageWorld& GetPackageWorld()
{
    // Its folder (and the package in it) goes at the program's exit.
    static PackageWorld s_World;
    static const bool s_Made = [] {
        PackageWorld* world = &s_World;
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        AddInternalCallTable(GetAssetBundleInternalCalls().calls, GetAssetBundleInternalCalls().count);
        if (GetPersistentManager() == nullptr)
            InitPathNamePersistentManager();
        std::filesystem::create_directories(world->folder / "DefaultAssetBundles.bundle");
        world->path = world->folder / "DefaultAssetBundles.bundle/Dancer.orvel3d";
        world->folder.Write("Resource00-Res.plist", "<plist><dict><key>Character Resource</key><dict><key>Alpaca0000</key><dict>"
                                                    "<key>Product ID</key><string>default</string></dict></dict></dict></plist>");
        GameObject* root = CreateGameObjectWithComponentIDs("Dancer", {});
        for (int i = 0; i < kPackageChildren; ++i)
            CreateChildGameObject(("Bone" + std::to_string(i)).c_str(), root);
        AssetBundleWriter writer("CAB-dancer");
        writer.AddAsset("Dancer", root);
        writer.SetMainAsset(root);
        const bool written = writer.WriteToFile(WebFileWriter::kRaw, world->path);
        DestroyObjectChecked(root);
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("PackageTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        MonoMethod* make = targets != nullptr ? mono_class_get_method_from_name(targets, "Make", 0) : nullptr;
        world->load = targets != nullptr ? mono_class_get_method_from_name(targets, "LoadOnce", 0) : nullptr;
        MonoObject* thrown = nullptr;
        if (make != nullptr)
            mono_runtime_invoke(make, nullptr, nullptr, &thrown);
        if (!written || world->load == nullptr || thrown != nullptr)
        {
            std::fprintf(stderr, "The package benchmark's package or targets are missing\n");
            std::abort();
        }
        return true;
    }();
    (void)s_Made;
    return s_World;
}

} // namespace

namespace
{
void BM_PackageLoad_ScriptLoadAsset(benchmark::State& state)
{
    PackageWorld& world = GetPackageWorld();
    const PersistentManagerScope persistentManager;
    const ContentFolderScope content(world.folder.Path(), world.folder / "Resource00-Res.plist");
    for (auto _ : state)
    {
        MonoObject* thrown = nullptr;
        MonoObject* loaded = mono_runtime_invoke(world.load, nullptr, nullptr, &thrown);
        if (thrown != nullptr || loaded == nullptr || !*static_cast<bool*>(mono_object_unbox(loaded)))
        {
            state.SkipWithError("the script's load found no asset");
            return;
        }
    }
}
BENCHMARK(BM_PackageLoad_ScriptLoadAsset)->Unit(benchmark::kMicrosecond);

void BM_PackageLoad_NativePeer(benchmark::State& state)
{
    PackageWorld& world = GetPackageWorld();
    const PersistentManagerScope persistentManager;
    for (auto _ : state)
    {
        AssetBundle* bundle = LoadAssetBundleFromFile(world.path);
        Object* asset = bundle != nullptr ? bundle->LoadAsset("Dancer", GameObject::kClassID) : nullptr;
        if (bundle != nullptr)
            UnloadAssetBundle(bundle, false);
        if (asset == nullptr)
        {
            state.SkipWithError("the bundle has no asset");
            return;
        }
        DestroyObjectChecked(asset);
    }
}
BENCHMARK(BM_PackageLoad_NativePeer)->Unit(benchmark::kMicrosecond);
} // namespace
