// The game's scripts in a test world: the analyser's passes, the native bridge over stand-in
// natives exported by this program (the runtime binds "__Internal" to the program itself), the
// channels, the effect base, the script utilities, the stage props and the package loader. The
// cases are tables in Managed/*.cs; each answers the cases that failed, empty when all held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Mono/AssetBundleBindings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Particles/Bindings/ParticleEmitterBindings.h"
#include "Runtime/Particles/Bindings/ParticleSystemBindings.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Player/Bindings/InputBindings.h"
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"
#include "Runtime/Player/Bindings/PlayerPrefsBindings.h"
#include "Runtime/Player/Bindings/RandomBindings.h"
#include "Runtime/Player/Bindings/TimeBindings.h"
#include "Runtime/Player/Bindings/TransformBindings.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Serialization/Loading/AssetBundle.h"

namespace
{
// What the stand-in natives hand out and what they saw.
struct StandInNatives
{
    std::string titleAndArtist;
    std::string characterList;
    int blocksFreed = 0;
    std::vector<std::string> systemLog;
    int specialMark = -1;
    int appearancesCompleted = 0;
    int decalRequests = 0;
    // The folder the packages are looked for in, and the bundles the stand-in opened.
    std::string packagesFolder = "/nonexistent/orvel-packages";
    std::vector<int> openedBundles;
    std::string shellCalls;
    std::string loadedLevel;
};

StandInNatives& Natives()
{
    static StandInNatives natives;
    return natives;
}

char* Block(const std::string& bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

char* Text(const char* text) { return text != nullptr ? Block(std::string(text) + '\0') : nullptr; }

// The stand-in catalogue: (item key, field) to text.
const std::map<std::string, std::string>& Catalogue()
{
    static const std::map<std::string, std::string> fields = {
        {"Alpaca0000/Partner List", "---"},   {"Alpaca0000/Dancer Kind", "Humanoid"}, {"Alpaca0000/Dance Name", "Groove0000"},
        {"Alpaca0000/Model Name", "Dancer"},  {"Heron0000/Partner List", "Alpaca0000,,Marmot0000,"},
        {"Heron0000/Model Name", "Heron"},    {"Heron0000/Dance Name", "Groove0000"},
        {"Heron0000/Dancer Kind", "Dragon"},  {"Groove0000/Has Variation", "YES"},    {"Sway0000/Has Variation", "NO"},
        {"EqualizerW0000/Scene Name", "Stage"}};
    return fields;
}

char* Field(const char* key, const char* field)
{
    if (key == nullptr || field == nullptr)
        return nullptr;
    const auto found = Catalogue().find(std::string(key) + "/" + field);
    return found != Catalogue().end() ? Text(found->second.c_str()) : nullptr;
}
} // namespace

extern "C" {
// The test's own helpers.
__attribute__((visibility("default"))) char* TestNativeBlock(const char* bytes, int32_t length)
{
    return Block(std::string(bytes, static_cast<size_t>(length)));
}
__attribute__((visibility("default"))) int32_t TestNativeBlocksFreed() { return Natives().blocksFreed; }
__attribute__((visibility("default"))) void TestSetTitleAndArtist(const char* bytes, int32_t length)
{
    Natives().titleAndArtist.assign(bytes, static_cast<size_t>(length));
}
__attribute__((visibility("default"))) void TestSetCharacterList(const char* bytes, int32_t length)
{
    Natives().characterList.assign(bytes, static_cast<size_t>(length));
}

// The natives the scripts call, as the main screen's would answer.
__attribute__((visibility("default"))) void FreeIntPtr(void* pointer)
{
    ++Natives().blocksFreed;
    std::free(pointer);
}
__attribute__((visibility("default"))) void iOS_NSLog(const char* text) { Natives().systemLog.push_back(text != nullptr ? text : ""); }
__attribute__((visibility("default"))) void GetTitleAndArtist(char** buffer, int32_t* length)
{
    *buffer = Block(Natives().titleAndArtist);
    *length = static_cast<int32_t>(Natives().titleAndArtist.size());
}
__attribute__((visibility("default"))) void GetArrayFromCharacterResouces(const char*, char** buffer, int32_t* length)
{
    *buffer = Block(Natives().characterList);
    *length = static_cast<int32_t>(Natives().characterList.size());
}
__attribute__((visibility("default"))) char* GetFromCharacterResources(const char* key, const char* field) { return Field(key, field); }
__attribute__((visibility("default"))) char* GetFromDanceResources(const char* key, const char* field) { return Field(key, field); }
__attribute__((visibility("default"))) char* GetFromStageResources(const char* key, const char* field) { return Field(key, field); }
__attribute__((visibility("default"))) int32_t GetIntFromStageResources(const char* key, const char* field)
{
    return key != nullptr && std::strcmp(key, "EqualizerW0000") == 0 && std::strcmp(field, "IsUseOrientation") == 0 ? 1 : 0;
}
__attribute__((visibility("default"))) char* GetAssetBundlesFolder(const char*) { return Text(Natives().packagesFolder.c_str()); }
__attribute__((visibility("default"))) void setSpecailMark(int32_t mark) { Natives().specialMark = mark; }
__attribute__((visibility("default"))) void CompleteAppearance() { ++Natives().appearancesCompleted; }
__attribute__((visibility("default"))) int32_t TestSpecialMark() { return Natives().specialMark; }
__attribute__((visibility("default"))) int32_t TestAppearancesCompleted() { return Natives().appearancesCompleted; }
// As the shell answers: no decal, with both outputs written (stale values in them must not leak).
__attribute__((visibility("default"))) void GetPelloriDecalImage(int32_t, int32_t, char** buffer, int32_t* length)
{
    ++Natives().decalRequests;
    *buffer = nullptr;
    *length = 0;
}
__attribute__((visibility("default"))) int32_t TestDecalRequests() { return Natives().decalRequests; }
// The packages' folder (empty: the missing folder again), and how many opened bundles are open.
__attribute__((visibility("default"))) void TestSetPackagesFolder(const char* folder)
{
    Natives().packagesFolder = folder != nullptr && *folder != '\0' ? folder : "/nonexistent/orvel-packages";
}
__attribute__((visibility("default"))) int32_t TestOpenBundles()
{
    int32_t open = 0;
    for (int id : Natives().openedBundles)
        open += Object::IDToPointer(id) != nullptr ? 1 : 0;
    return open;
}
__attribute__((visibility("default"))) int32_t TestBundlesOpened() { return static_cast<int32_t>(Natives().openedBundles.size()); }

// The shell's side of the camera and scene scripts: the music's stop, the start report, the tips.
__attribute__((visibility("default"))) void StopMusic() { Natives().shellCalls += "StopMusic;"; }
__attribute__((visibility("default"))) void sendConversionWithStartPage(const char* page)
{
    Natives().shellCalls += std::string("Conversion ") + (page != nullptr ? page : "(none)") + ";";
}
__attribute__((visibility("default"))) int32_t isEnabledLtv() { return 1; }
__attribute__((visibility("default"))) void* artLtvInit() { return Block("reporter"); }
__attribute__((visibility("default"))) void sendLtv(int32_t event) { Natives().shellCalls += "Ltv " + std::to_string(event) + ";"; }
__attribute__((visibility("default"))) void ReleaseIntPtr(void* pointer)
{
    Natives().shellCalls += "Released;";
    std::free(pointer);
}
__attribute__((visibility("default"))) void DisplayDiscriptionTips(int32_t kind, int32_t visible, int32_t)
{
    Natives().shellCalls += "Tip " + std::to_string(kind) + (visible != 0 ? " on;" : " off;");
}
__attribute__((visibility("default"))) void ShowDiscription(int32_t page) { Natives().shellCalls += "Page " + std::to_string(page) + ";"; }
// What the shell was asked, and the level the scripts loaded; cleared by each read.
__attribute__((visibility("default"))) char* TestTakeShellCalls()
{
    char* text = Text(Natives().shellCalls.c_str());
    Natives().shellCalls.clear();
    return text;
}
// The time manager's scale, which scripts can only set.
__attribute__((visibility("default"))) float TestTimeScale() { return GetTimeManager() != nullptr ? GetTimeManager()->GetTimeScale() : -1.0f; }
__attribute__((visibility("default"))) void TestSetLoadedLevel(const char* name) { Natives().loadedLevel = name != nullptr ? name : ""; }
}

namespace
{
constexpr const char* kModule = "OrvelGameScriptTests.dll";

// Content packages for the streaming set-ups: a package file that holds the stand-in marker opens
// as a bundle made here, whose one asset (a game object of the file's stem with a child, or for a
// dance's package an animator controller) is made anew at each open, as each real open loads a new
// copy; any other file goes through the real open (a damaged file fails there).
constexpr const char kStandInPackage[] = "stand-in package";
using CreateFromFileCall = MonoObject* (*)(MonoString*);

// The dance's controller as the packages hold it: the animator library sits above this program, so
// a named object of the controller base class's id stands in (scripts see a
// RuntimeAnimatorController).
class StandInController : public NamedObject
{
public:
    static constexpr int kClassID = kRuntimeAnimatorControllerClassID;
    StandInController(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
};
CreateFromFileCall s_RealCreateFromFile = nullptr;

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MonoObject* StandInCreateFromFile(MonoString* managedPath)
{
    const std::string path = managedPath != nullptr ? ScriptingStringToStdString(managedPath) : std::string();
    if (FileText(path) != kStandInPackage)
        return s_RealCreateFromFile != nullptr ? s_RealCreateFromFile(managedPath) : nullptr;
    const std::string file = LastPathComponent(path);
    const std::string stem = file.substr(0, file.rfind('.'));
    Object* asset = nullptr;
    if (stem.find("0000") != std::string::npos)
    {
        asset = Object::Produce(StandInController::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        static_cast<NamedObject*>(asset)->SetName(stem.c_str());
    }
    else
    {
        GameObject* model = CreateGameObjectWithComponentIDs(stem.c_str(), {});
        CreateChildGameObject("Bone", model);
        asset = model;
    }
    auto* bundle = static_cast<AssetBundle*>(Object::Produce(AssetBundle::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    bundle->SetName(stem.c_str());
    bundle->AttachFileList(NewBundleFileList());
    std::string name = stem;
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bundle->m_Container.insert({name, AssetInfo{0, 0, PPtr<Object>(asset)}});
    Natives().openedBundles.push_back(bundle->GetInstanceID());
    return ToMonoObject(GetOrCreateManagedWrapperDirect(bundle));
}

void RegisterStandInController()
{
    Object::RegisterClassInfo(StandInController::kClassID, NamedObject::kClassID, "RuntimeAnimatorController", sizeof(StandInController),
                              &ProduceObjectOfClass<StandInController>, false);
}

void RegisterGameScriptWorldClasses()
{
    RegisterScriptWorldClasses();
    AssetBundle::RegisterClassID();
    // The effect lifetimes watch particle systems and legacy emitters (and what those require).
    QualitySettings::RegisterClassID();
    Shader::RegisterClassID();
    Material::RegisterClassID();
    Texture::RegisterClassID();
    Mesh::RegisterClassID();
    Renderer::RegisterClassID();
    ParticleSystem::RegisterClassID();
    ParticleSystemRenderer::RegisterClassID();
    ParticleEmitter::RegisterClassID();
    EllipsoidParticleEmitter::RegisterClassID();
    ParticleAnimator::RegisterClassID();
    ParticleRenderer::RegisterClassID();
    RegisterClassCallbacks(StandInController::kClassID, &RegisterStandInController, nullptr, nullptr, nullptr);
}

void StandInPackageOpens()
{
    const ScriptingInternalCallTable table = GetAssetBundleInternalCalls();
    for (int i = 0; i < table.count; ++i)
        if (std::strcmp(table.calls[i].name, "OrvelEngine.AssetBundle::CreateFromFile") == 0)
            s_RealCreateFromFile = reinterpret_cast<CreateFromFileCall>(const_cast<void*>(table.calls[i].function));
    mono_add_internal_call("OrvelEngine.AssetBundle::CreateFromFile", reinterpret_cast<const void*>(&StandInCreateFromFile));
}

// Player preferences in memory, as the shell's store keeps them.
std::map<std::string, std::string>& Preferences()
{
    static std::map<std::string, std::string> values;
    return values;
}

PlayerPrefsHooks MemoryPreferences()
{
    PlayerPrefsHooks hooks;
    hooks.getInt = [](const char* key, int& out) {
        const auto found = Preferences().find(std::string("i:") + key);
        return found != Preferences().end() ? (out = std::atoi(found->second.c_str()), true) : false;
    };
    hooks.getFloat = [](const char* key, float& out) {
        const auto found = Preferences().find(std::string("f:") + key);
        return found != Preferences().end() ? (out = std::strtof(found->second.c_str(), nullptr), true) : false;
    };
    hooks.getString = [](const char* key, std::string& out) {
        const auto found = Preferences().find(std::string("s:") + key);
        return found != Preferences().end() ? (out = found->second, true) : false;
    };
    hooks.setInt = [](const char* key, int value) { return Preferences()[std::string("i:") + key] = std::to_string(value), true; };
    hooks.setFloat = [](const char* key, float value) { return Preferences()[std::string("f:") + key] = std::to_string(value), true; };
    hooks.setString = [](const char* key, const char* value) { return Preferences()[std::string("s:") + key] = value, true; };
    hooks.hasKey = [](const char* key) {
        for (const char* kind : {"i:", "f:", "s:"})
            if (Preferences().count(kind + std::string(key)) != 0)
                return true;
        return false;
    };
    hooks.deleteKey = [](const char* key) {
        for (const char* kind : {"i:", "f:", "s:"})
            Preferences().erase(kind + std::string(key));
    };
    hooks.deleteAll = [] { Preferences().clear(); };
    hooks.sync = [] { return true; };
    return hooks;
}

// No camera exists in this world: the main camera is none.
MonoObject* NoMainCamera() { return nullptr; }

// Levels and the screen as the player would take them: the loaded level's name is the test's, a
// level load and an orientation request are written down with the shell's calls.
MonoString* LoadedLevelName() { return mono_string_new(mono_domain_get(), Natives().loadedLevel.c_str()); }
MonoObject* LoadLevelAsync(MonoString* name, int32_t, int32_t, int32_t)
{
    Natives().shellCalls += "Load " + (name != nullptr ? ScriptingStringToStdString(name) : std::string("(none)")) + ";";
    return nullptr;
}
void SetOrientation(int32_t orientation) { Natives().shellCalls += "Orientation " + std::to_string(orientation) + ";"; }
// The operations the dance manager's set-up starts (unloading unused assets) own nothing here.
void DestroyAsyncOperation(MonoObject*) {}

MonoManager* EnsureWorld()
{
    static MonoManager* s_Manager = nullptr;
    if (s_Manager != nullptr)
        return s_Manager;
    StartTestWorld({.registerClasses = &RegisterGameScriptWorldClasses, .beforeClassInit = &RegisterScriptWorldServices});
    for (const ScriptingInternalCallTable& table : {GetTransformInternalCalls(), GetMathInternalCalls(), GetRandomInternalCalls(),
                                                     GetPlayerPrefsInternalCalls(), GetInputInternalCalls(), GetTimeInternalCalls(),
                                                     GetParticleSystemInternalCalls(), GetParticleEmitterInternalCalls()})
        AddInternalCallTable(table.calls, table.count);
    AddInternalCallTable(GetAssetBundleInternalCalls().calls, GetAssetBundleInternalCalls().count);
    // The level calls hold AsyncOperation's: the collector finalizes the operations the scripts made
    // (an unload of unused assets) whenever it runs, and a finalizer without its call is fatal.
    AddInternalCallTable(GetPlayerLevelInternalCalls().calls, GetPlayerLevelInternalCalls().count);
    StandInPackageOpens();
    mono_add_internal_call("OrvelEngine.Camera::get_main", reinterpret_cast<const void*>(&NoMainCamera));
    mono_add_internal_call("OrvelEngine.Application::get_loadedLevelName", reinterpret_cast<const void*>(&LoadedLevelName));
    mono_add_internal_call("OrvelEngine.Application::LoadLevelAsync", reinterpret_cast<const void*>(&LoadLevelAsync));
    mono_add_internal_call("OrvelEngine.Screen::set_orientation", reinterpret_cast<const void*>(&SetOrientation));
    mono_add_internal_call("OrvelEngine.AsyncOperation::InternalDestroy", reinterpret_cast<const void*>(&DestroyAsyncOperation));
    const PlayerPrefsHooks preferences = MemoryPreferences();
    SetPlayerPrefsHooks(&preferences);
    RegisterDefaultTagsAndLayers();
    SetManagerInContext(ManagerContext::kTimeManager,
                        static_cast<GameManager*>(Object::Produce(TimeManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    SetManagerInContext(ManagerContext::kDelayedCallManager, static_cast<GameManager*>(Object::Produce(
                                                                 DelayedCallManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    s_Manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    s_Manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", "OrvelGameBase.dll", "OrvelGame.dll", kModule});
    CapturedReports quiet;
    s_Manager->AwakeAfterLoad(kAwakeMadeFromCode);
    // The stand-in controller's class learns its managed class.
    s_Manager->RebuildClassIDToScriptingClass();
    return s_Manager;
}

// The world starts before the first test: starting it replaces the report hooks, so a test's own
// captured reports would miss its lines if its first table started the world.
class GameScriptWorld : public ::testing::Environment
{
public:
    void SetUp() override { EnsureWorld(); }
};
::testing::Environment* const kGameScriptWorld = ::testing::AddGlobalTestEnvironment(new GameScriptWorld);

std::string Table(const char* className, const char* method)
{
    ScriptingClass* klass = EnsureWorld()->GetMonoClass(className, "GameScriptTests", kModule);
    if (klass == nullptr)
        return "the test module did not load";
    MonoMethod* runtimeMethod = mono_class_get_method_from_name(ToMonoClass(klass), method, 0);
    if (runtimeMethod == nullptr)
        return std::string("no method ") + method;
    MonoObject* thrown = nullptr;
    MonoObject* result = mono_runtime_invoke(runtimeMethod, nullptr, nullptr, &thrown);
    if (thrown != nullptr)
        return std::string(method) + " threw " + ScriptingStringToStdString(mono_object_to_string(thrown, nullptr));
    return result != nullptr ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)) : std::string("(no result)");
}

size_t CountLines(const CapturedReports& reports, const std::string& piece)
{
    size_t count = 0;
    for (const CapturedReports::ConsoleLine& line : reports.Console())
        count += line.text.find(piece) != std::string::npos ? 1 : 0;
    return count;
}

TEST(SpectrumAnalyser, BandsSpreadPeaksAndWindowIds)
{
    CapturedReports quiet;
    for (const char* table : {"Bands", "SpreadAndPeaks", "WindowIds"})
        EXPECT_EQ(Table("AnalyserCases", table), "") << table;
}

TEST(MediaPicker, ThePumpCopiesCapsAndClearsTheSpectrum)
{
    CapturedReports quiet;
    EXPECT_EQ(Table("AnalyserCases", "Pump"), "");
}

TEST(ScriptNativeBridge, StringListsTitlesCatalogueTipsAndSavedChoices)
{
    CapturedReports quiet;
    for (const char* table : {"StringLists", "TitleAndArtist", "Catalogue", "TipsAndSavedChoices"})
        EXPECT_EQ(Table("BridgeCases", table), "") << table;
}

TEST(AnalyserChannels, LevelsOfBandsWeightsAndTheAnalysersLevel)
{
    CapturedReports quiet;
    EXPECT_EQ(Table("ChannelCases", "BandChannels"), "");
}

// Each index outside the bands is one warning; a reversed range a second kind.
TEST(AnalyserChannels, BandRangesAreRepairedWithAWarningEach)
{
    CapturedReports reports;
    EXPECT_EQ(Table("ChannelCases", "BandRanges"), "");
    EXPECT_EQ(CountLines(reports, "a band index lies outside the analyser's bands"), 3u) << reports.Text();
    EXPECT_EQ(CountLines(reports, "the last band lies before the first"), 1u) << reports.Text();
}

TEST(ChannelEffect, ShapingTargetsLinksAndTriggers)
{
    CapturedReports reports;
    for (const char* table : {"Shaping", "TargetsAndLinks", "Triggers"})
        EXPECT_EQ(Table("ChannelCases", table), "") << table;
    EXPECT_EQ(CountLines(reports, "no analyser panel of the effect's panel name for Lost"), 1u) << reports.Text();
    EXPECT_EQ(CountLines(reports, "the panel has no channel of the effect's channel name"), 1u) << reports.Text();
}

TEST(StageProps, UtilitiesTimelineWandererAndDrop)
{
    CapturedReports quiet;
    for (const char* table : {"Utilities", "Timeline", "Wanderer", "DropWithoutTimers"})
        EXPECT_EQ(Table("PropCases", table), "") << table;
}

TEST(ContentPackages, AssetNamesAndAMissingPackage)
{
    CapturedReports quiet;
    Natives().systemLog.clear();
    EXPECT_EQ(Table("PropCases", "Packages"), "");
    ASSERT_EQ(Natives().systemLog.size(), 2u);
    EXPECT_EQ(Natives().systemLog[0], "No package file: /nonexistent/orvel-packages/NoSuchPackage.orvel3d.");
    EXPECT_EQ(Natives().systemLog[1], "No package file: /nonexistent/orvel-packages/Dancer.orvel3d.");
}

TEST(VisualEffects, NoiseChoicesAttractorsAndAtlasCells)
{
    CapturedReports quiet;
    for (const char* table : {"Noise", "Choices", "Attractors", "AtlasCells"})
        EXPECT_EQ(Table("VisualCases", table), "") << table;
}

TEST(VisualEffects, ReflectionTitleRingFollowersAndCameraFeed)
{
    CapturedReports quiet;
    for (const char* table : {"Reflection", "TitleRing", "Followers", "CameraFeed"})
        EXPECT_EQ(Table("VisualCases", table), "") << table;
}

TEST(Dancers, HubDrawsLayoutsCompanionsAndAnnouncements)
{
    CapturedReports quiet;
    for (const char* table : {"Hub", "RandomDraws", "Layouts", "Companions", "Announcements"})
        EXPECT_EQ(Table("DanceCases", table), "") << table;
}

// Sound numbers outside 1 to 12 are the sender's error: one warning each, nothing played.
TEST(Dancers, SoundNumbersOutsideTheTwelveAreIgnoredWithAWarning)
{
    CapturedReports reports;
    EXPECT_EQ(Table("DanceCases", "Sounds"), "");
    EXPECT_EQ(CountLines(reports, "there is no sound of number 13"), 1u) << reports.Text();
    EXPECT_EQ(CountLines(reports, "there is no sound of number 0"), 1u) << reports.Text();
}

// The streaming manager over packages in a folder of the test's: the stand-in packages of the
// dance, "Dancer" and "Heron", or a damaged "Heron" (a bundle's header cut off).
class StreamingPackages
{
public:
    explicit StreamingPackages(bool damagedHeron)
    {
        for (const char* file : {"Groove0000.orvel3d", "Dancer.orvel3d"})
            m_Folder.Write(file, kStandInPackage);
        m_Folder.Write("Heron.orvel3d", damagedHeron ? "OrvelWeb, cut off after its first word" : kStandInPackage);
        Natives().packagesFolder = m_Folder.Path();
    }
    ~StreamingPackages() { Natives().packagesFolder = "/nonexistent/orvel-packages"; }

private:
    TemporaryFolder m_Folder;
};

TEST(StreamingDancers, SetUpsStepTheirLoadsAndTheNewerRequestWins)
{
    CapturedReports quiet;
    StreamingPackages packages(false);
    Natives().systemLog.clear();
    for (const char* table : {"StreamedSetUps", "NewerRequestWins"})
        EXPECT_EQ(Table("StreamCases", table), "") << table;
    for (const std::string& line : Natives().systemLog)
        ADD_FAILURE() << line;
}

// The mirror hall's show cue: its swipe waits for the first set-up and the confirmation, goes
// through the main screen's channel (which the streaming manager took) and starts the next
// dancer's set-up behind the wait object, once.
TEST(StreamingDancers, TheHallsCuedSwipeStreamsTheNextDancerThroughTheChannel)
{
    CapturedReports quiet;
    StreamingPackages packages(false);
    EXPECT_EQ(Table("StreamCases", "CuedSwipe"), "");
}

// A package that does not open half-way through a set-up (the chosen dancer loaded, its companion
// not), a dancer without a model and a dance without its package: the stage stays empty, the
// wait object goes, no package stays open.
TEST(StreamingDancers, AFailedSetUpLeavesAnEmptyStageWithoutItsWaitObject)
{
    CapturedReports quiet;
    StreamingPackages packages(true);
    EXPECT_EQ(Table("StreamCases", "FailedSetUps"), "");
}

TEST(Dancers, SpeedSyncVariationAppearancesFormationsAndListeners)
{
    CapturedReports quiet;
    for (const char* table : {"SpeedAndVariation", "Appearances", "Formations", "Listeners"})
        EXPECT_EQ(Table("DanceCases", table), "") << table;
}

TEST(CharacterDetail, LooksFacesAndSwingBones)
{
    CapturedReports quiet;
    for (const char* table : {"Looks", "Faces", "SwingBones"})
        EXPECT_EQ(Table("DetailCases", table), "") << table;
}

// Effects that remove themselves when their particles are done: particle systems (below the
// object) and a legacy emitter, in each mode, with what is alive, past the duration or not.
TEST(EffectLifetimes, ParticleSystemsAndLegacyEmittersLetTheirObjectGoWhenDone)
{
    CapturedReports quiet;
    for (const char* table : {"ParticleSystems", "LegacyEmitters"})
        EXPECT_EQ(Table("LifetimeCases", table), "") << table;
}

TEST(CharacterDetail, BeatSwingChainsRingInputSettingsAndMask)
{
    CapturedReports quiet;
    for (const char* table : {"BeatAndChains", "RingAndInput", "SettingsAndMask"})
        EXPECT_EQ(Table("DetailCases", table), "") << table;
}
} // namespace

namespace
{
TEST(CameraWork, PathsAndRails)
{
    CapturedReports quiet;
    for (const char* table : {"Paths", "Rails", "Rig"})
        EXPECT_EQ(Table("CameraCases", table), "") << table;
}

TEST(SceneControl, StartRelayTipsTouchSceneBehavioursAndGaze)
{
    CapturedReports quiet;
    for (const char* table : {"Start", "Relay", "Tips", "Touch", "SceneBehaviours", "Gaze"})
        EXPECT_EQ(Table("SceneCases", table), "") << table;
}
} // namespace

namespace
{
TEST(StageEffects, PropertyNumbersEqualizersAndTheRing)
{
    CapturedReports quiet;
    for (const char* table : {"PropertyNumbers", "Equalizers", "Ring"})
        EXPECT_EQ(Table("EffectCases", table), "") << table;
}

TEST(StageEffects, ParticleSetsLatchTriggersStageBehavioursAndMicrophone)
{
    CapturedReports quiet;
    for (const char* table : {"ParticleSets", "LatchAndTriggers", "StageBehaviours", "Microphone"})
        EXPECT_EQ(Table("EffectCases", table), "") << table;
}
} // namespace
