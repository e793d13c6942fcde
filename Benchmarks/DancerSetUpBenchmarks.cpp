// A formation of eight dancers set up from their content packages as the game's dance manager
// does it (DanceManager.OnSelectDancer from a managed call: the stage emptied, the dance's
// controller loaded from its package, eight copies of the preloaded model instantiated under the
// manager, each animator given the controller, the dancers laid out and announced), against the
// same engine work from C++ (the controller's package opened and its asset fetched, eight
// CloneObject copies of the model, each animator bound to the controller, the previous copies
// destroyed). Both rows stop once the animators are bound, before a frame plays: a bound of the
// set-up's cost. The packages are the data builder's (Tools/DancerPackagesBuild.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/ScriptWorldForBenchmarks.h"
#include "App/Selection/Resources00Accessor.h"
#include "Platform/Foundation/Bundle.h"
#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Mono/AssetBundleBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Bindings/PlayerPrefsBindings.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/Bindings/RandomBindings.h"
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"
#include "Runtime/Player/Bindings/TimeBindings.h"
#include "Runtime/Player/Bindings/TransformBindings.h"
#include "Runtime/Animator/AnimatorBindings.h"
#include "Runtime/Animator/AnimatorOverrideControllerBindings.h"
#include "Runtime/Meshes/Bindings/RendererBindings.h"
#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"
#include "Runtime/Serialization/Loading/CloneObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Benchmarks/ContentFolderScope.h"
#include "Tools/DancerPackagesBuild.h"

namespace
{
// Read only by the native row. The managed SetUpOnce takes no arguments and so settles its own
// number of dancers, which means that changing this value alone makes the two rows do different
// amounts of work.
constexpr int kFormation = 8;

// The preferences of the run, in memory: the saved dancer's text, nothing else.
std::map<std::string, std::string>& SavedTexts()
{
    // One map for the whole process: the hooks capture nothing and reach it through this function,
    // so a text saved by one row is still there for the next.
    static std::map<std::string, std::string> texts;
    return texts;
}

PlayerPrefsHooks MemoryPreferences()
{
    PlayerPrefsHooks hooks;
    // A missing key returns false and leaves out as it was; a found one is copied into out before
    // the comma expression yields true.
    hooks.getString = [](const char* key, std::string& out) {
        const auto found = SavedTexts().find(key);
        return found != SavedTexts().end() ? (out = found->second, true) : false;
    };
    hooks.setString = [](const char* key, const char* value) { return SavedTexts()[key] = value, true; };
    // Whole numbers and floats are accepted but dropped, so hasKey stays false for a key that was
    // set only through these two.
    hooks.setInt = [](const char*, int) { return true; };
    hooks.setFloat = [](const char*, float) { return true; };
    hooks.hasKey = [](const char* key) { return SavedTexts().count(key) != 0; };
    hooks.sync = [] { return true; };
    return hooks;
}

// Filled once by GetFormationWorld and then reused by both rows. The three methods are invoked
// without a target object and without arguments, and packages is a path inside folder, so it is
// usable only as long as folder lives.
struct FormationWorld
{
    TemporaryFolder folder;
    std::string packages;
    MonoMethod* setUp = nullptr;
    MonoMethod* prepare = nullptr;
    MonoMethod* park = nullptr;
};

// The world's objects made active for the row and inactive again after it.
class ActiveFormationWorld
{
public:
    // Runs Prepare and keeps its boxed bool as the ready flag; an exception or a null result
    // counts as not ready, and only a real result is unboxed. The world is held by reference and
    // must outlive this object.
    explicit ActiveFormationWorld(const FormationWorld& world) : m_World(world)
    {
        MonoObject* thrown = nullptr;
        MonoObject* prepared = mono_runtime_invoke(world.prepare, nullptr, nullptr, &thrown);
        m_Ready = thrown == nullptr && prepared != nullptr && *static_cast<bool*>(mono_object_unbox(prepared));
    }
    // Park runs even when Prepare failed. The exception slot is passed so that a managed exception
    // ends up in thrown, which is then ignored, and does not leave the destructor.
    ~ActiveFormationWorld()
    {
        MonoObject* thrown = nullptr;
        mono_runtime_invoke(m_World.park, nullptr, nullptr, &thrown);
    }
    // A copy would run Park a second time, while the other object still counts on an active world.
    ActiveFormationWorld(const ActiveFormationWorld&) = delete;
    ActiveFormationWorld& operator=(const ActiveFormationWorld&) = delete;
    bool IsReady() const { return m_Ready; }

private:
    const FormationWorld& m_World;
    bool m_Ready = false;
};

// Builds the world on the first call and returns the same one afterwards. s_World is declared
// before s_Made so that it exists when the initialiser fills it, and the static bool makes that
// initialiser run just once.
FormationWorld& GetFormationWorld()
{
    static FormationWorld s_World;
    static const bool s_Made = [] {
        FormationWorld* world = &s_World;
        MonoManager& manager = EnsureScriptWorldForBenchmarks();
        // The internal calls have to be registered before Make is invoked below, since managed
        // code can only reach native functions that the runtime can already resolve.
        AddInternalCallTable(GetAssetBundleInternalCalls().calls, GetAssetBundleInternalCalls().count);
        const PlayerPrefsHooks preferences = MemoryPreferences();
        SetPlayerPrefsHooks(&preferences);
        for (const ScriptingInternalCallTable& table :
             {GetPlayerPrefsInternalCalls(), GetRandomInternalCalls(), GetPlayerLevelInternalCalls(), GetTransformInternalCalls(),
              GetRendererInternalCalls(), GetSkinnedMeshRendererInternalCalls(), GetAnimatorInternalCalls(),
              GetAnimatorOverrideControllerInternalCalls(), GetTimeInternalCalls(), GetMathInternalCalls()})
            AddInternalCallTable(table.calls, table.count);
        // Created only if nothing else in the process has set one up already.
        if (GetPersistentManager() == nullptr)
            InitPathNamePersistentManager();
        world->packages = world->folder / "DefaultAssetBundles.bundle";
        std::filesystem::create_directories(world->packages);
        // One character, Alpaca0000, ties the model Dancer to the dance Groove0000, which has no
        // variation. These names must match the packages Dancer.orvel3d and Groove0000.orvel3d
        // that the native row opens.
        world->folder.Write("Resource00-Res.plist",
                            "<plist><dict><key>Character Resource</key><dict><key>Alpaca0000</key><dict>"
                            "<key>Product ID</key><string>default</string><key>Model Name</key><string>Dancer</string>"
                            "<key>Dance Name</key><string>Groove0000</string><key>Partner List</key><string>---</string></dict></dict>"
                            "<key>Dance Resource</key><dict><key>Groove0000</key><dict><key>Product ID</key><string>default</string>"
                            "<key>Has Variation</key><string>NO</string></dict></dict></dict></plist>");
        const bool written = BuildDancerPackages(world->packages, nullptr);
        SetMainBundlePath(world->folder.Path());
        CResources00Accessor::sharedInstance().loadFromFile(world->folder / "Resource00-Res.plist");
        MonoClass* targets = ToMonoClass(manager.GetMonoClass("DancerSetUpTargets", "OrvelBenchmarks", kBenchmarkScriptModule));
        // A missing class turns every lookup into null instead of stopping here, so all the
        // failures meet in the single check below.
        MonoMethod* make = targets != nullptr ? mono_class_get_method_from_name(targets, "Make", 0) : nullptr;
        world->setUp = targets != nullptr ? mono_class_get_method_from_name(targets, "SetUpOnce", 0) : nullptr;
        world->prepare = targets != nullptr ? mono_class_get_method_from_name(targets, "Prepare", 0) : nullptr;
        world->park = targets != nullptr ? mono_class_get_method_from_name(targets, "Park", 0) : nullptr;
        MonoObject* thrown = nullptr;
        MonoObject* made = make != nullptr ? mono_runtime_invoke(make, nullptr, nullptr, &thrown) : nullptr;
        // The order matters: made is tested for null before it is unboxed.
        if (!written || world->setUp == nullptr || world->prepare == nullptr || world->park == nullptr || thrown != nullptr || made == nullptr || !*static_cast<bool*>(mono_object_unbox(made)))
        {
            std::fprintf(stderr, "The formation benchmark's packages or targets are missing%s%s\n", thrown != nullptr ? ": " : "",
                         thrown != nullptr ? ScriptingStringToStdString(mono_object_to_string(thrown, nullptr)).c_str() : "");
            // There is no benchmark state here to report an error to, and going on would leave the
            // rows invoking null methods.
            std::abort();
        }
        // Leaves the world parked, as ActiveFormationWorld does at its end, so the first row
        // starts from the same state as later ones.
        mono_runtime_invoke(world->park, nullptr, nullptr, &thrown);
        return true;
    }();
    (void)s_Made;
    return s_World;
}

// Times one managed SetUpOnce per iteration; its boxed bool is checked each time, so a failed
// set-up ends the row with an error instead of a timing.
void BM_DancerFormation_ScriptSetUp(benchmark::State& state)
{
    FormationWorld& world = GetFormationWorld();
    // Declared before active, so the content scope is in place while Prepare runs and is still
    // there when Park runs, as locals are destroyed in reverse order.
    const ContentFolderScope content(world.folder.Path(), world.folder / "Resource00-Res.plist");
    // Other rows may have set their own preference hooks since the world was made.
    const PlayerPrefsHooks preferences = MemoryPreferences();
    SetPlayerPrefsHooks(&preferences);
    const ActiveFormationWorld active(world);
    if (!active.IsReady())
    {
        state.SkipWithError("the formation's model could not be prepared");
        return;
    }
    for (auto _ : state)
    {
        MonoObject* thrown = nullptr;
        MonoObject* done = mono_runtime_invoke(world.setUp, nullptr, nullptr, &thrown);
        if (thrown != nullptr || done == nullptr || !*static_cast<bool*>(mono_object_unbox(done)))
        {
            state.SkipWithError("the set-up did not put eight bound dancers on stage");
            return;
        }
    }
}
BENCHMARK(BM_DancerFormation_ScriptSetUp)->Unit(benchmark::kMicrosecond);

// Does the set-up through engine calls alone. The model is loaded before the loop and stays out of
// the timing, while the controller's package is opened anew in each iteration.
void BM_DancerFormation_NativePeer(benchmark::State& state)
{
    FormationWorld& world = GetFormationWorld();
    const ContentFolderScope content(world.folder.Path(), world.folder / "Resource00-Res.plist");
    AssetBundle* models = LoadAssetBundleFromFile(world.packages + "/Dancer.orvel3d");
    Object* model = models != nullptr ? models->LoadAsset("Dancer", GameObject::kClassID) : nullptr;
    // With false the loaded objects outlive their package: the model is cloned throughout the loop
    // after this call.
    if (models != nullptr)
        UnloadAssetBundle(models, false);
    if (model == nullptr)
    {
        state.SkipWithError("the model's package has no model");
        return;
    }
    std::vector<GameObject*> copies;
    for (auto _ : state)
    {
        // The previous copies are destroyed inside the timing, as part of the set-up. The first
        // iteration finds none and the last eight go after the loop: 100 iterations make 800
        // copies, of which 792 are destroyed while timed.
        for (GameObject* copy : copies)
            DestroyObjectChecked(copy);
        copies.clear();
        AssetBundle* dances = LoadAssetBundleFromFile(world.packages + "/Groove0000.orvel3d");
        Object* controller = dances != nullptr ? dances->LoadAsset("Groove0000", RuntimeAnimatorController::kClassID) : nullptr;
        if (dances != nullptr)
            UnloadAssetBundle(dances, false);
        if (controller == nullptr)
        {
            state.SkipWithError("the dance's package has no controller");
            return;
        }
        for (int i = 0; i < kFormation; ++i)
        {
            auto* copy = static_cast<GameObject*>(CloneObject(model));
            // A copy without a component of exactly this class stays unbound but still joins
            // copies, so it is destroyed with the others.
            if (auto* animator = static_cast<Animator*>(copy->GetComponentExactClassID(Animator::kClassID)))
                animator->SetRuntimeAnimatorController(static_cast<RuntimeAnimatorController*>(controller));
            copies.push_back(copy);
        }
    }
    for (GameObject* copy : copies)
        DestroyObjectChecked(copy);
    DestroyObjectChecked(static_cast<GameObject*>(model));
}
BENCHMARK(BM_DancerFormation_NativePeer)->Unit(benchmark::kMicrosecond);
} // namespace
