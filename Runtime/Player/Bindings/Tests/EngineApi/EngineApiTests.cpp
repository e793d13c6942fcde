// The managed API's foundation seen from scripts: the value types and Mathf (case tables in
// Managed/ValueTypeCases.cs) and the engine objects, transforms and random numbers in a test world
// (Managed/WorldCases.cs). Each table answers the cases that failed, empty when all held.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MathBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Player/Bindings/PlayerPrefsBindings.h"
#include "Runtime/Player/Bindings/RandomBindings.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr const char* kModule = "OrvelEngineApiTests.dll";

// A recording stand-in for the physics' ray queries: it keeps the distance and mask it was given
// and hits nothing.
float s_LastRayDistance = 0.0f;
int s_LastRayMask = 0;
MonoBoolean RecordRaycast(const void*, const void*, void*, float distance, int layerMask)
{
    s_LastRayDistance = distance;
    s_LastRayMask = layerMask;
    return 0;
}
MonoArray* RecordRaycastAll(const void*, const void*, float distance, int layerMask)
{
    s_LastRayDistance = distance;
    s_LastRayMask = layerMask;
    return nullptr;
}
float LastRayDistance() { return s_LastRayDistance; }
int LastRayMask() { return s_LastRayMask; }

// An in-memory preference store for PlayerPrefs; it refuses every write while s_RefuseWrites.
struct PeripheryStore
{
    std::map<std::string, int> ints;
    std::map<std::string, std::string> texts;
};
PeripheryStore s_Store;
bool s_RefuseWrites = false;
void RefuseWrites(MonoBoolean refuse) { s_RefuseWrites = refuse != 0; }
PlayerPrefsHooks PeripheryStoreHooks()
{
    PlayerPrefsHooks hooks;
    hooks.getInt = [](const char* key, int& value) {
        auto found = s_Store.ints.find(key);
        return found != s_Store.ints.end() && (value = found->second, true);
    };
    hooks.getString = [](const char* key, std::string& value) {
        auto found = s_Store.texts.find(key);
        return found != s_Store.texts.end() && (value = found->second, true);
    };
    hooks.setInt = [](const char* key, int value) { return !s_RefuseWrites && (s_Store.texts.erase(key), s_Store.ints[key] = value, true); };
    hooks.setFloat = [](const char*, float) { return !s_RefuseWrites; };
    hooks.setString = [](const char* key, const char* value) {
        return !s_RefuseWrites && (s_Store.ints.erase(key), s_Store.texts[key] = value, true);
    };
    hooks.hasKey = [](const char* key) { return s_Store.ints.count(key) + s_Store.texts.count(key) > 0; };
    return hooks;
}

// Textures are not made in this world: the stand-in keeps the size the script asked for.
int s_LastTextureWidth = 0, s_LastTextureHeight = 0;
void RecordTextureCreate(MonoObject*, int width, int height, int, MonoBoolean, MonoBoolean, void*)
{
    s_LastTextureWidth = width;
    s_LastTextureHeight = height;
}
MonoString* LastTextureSize()
{
    return ScriptingStringNew((std::to_string(s_LastTextureWidth) + "x" + std::to_string(s_LastTextureHeight)).c_str());
}

// The game service: signed out, with every request counted.
int s_ServiceRequests = 0;
MonoBoolean SignedOut() { return 0; }
void CountServiceRequest() { ++s_ServiceRequests; }
void CountServiceRequestWith(void*, ...) { ++s_ServiceRequests; }
int ServiceRequests() { return s_ServiceRequests; }
MonoString* NoText() { return ScriptingStringNew(""); }
MonoObject* NoImage() { return nullptr; }

#define STAND_IN_GAME_SERVICE(name, function) \
    {"OrvelEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name, reinterpret_cast<const void*>(function)}

const ScriptingInternalCall kPeripheryCalls[] = {
    STAND_IN_GAME_SERVICE("Internal_Authenticated", &SignedOut),
    STAND_IN_GAME_SERVICE("Internal_Underage", &SignedOut),
    STAND_IN_GAME_SERVICE("Internal_UserName", &NoText),
    STAND_IN_GAME_SERVICE("Internal_UserID", &NoText),
    STAND_IN_GAME_SERVICE("Internal_UserImage", &NoImage),
    STAND_IN_GAME_SERVICE("Internal_Authenticate", &CountServiceRequest),
    STAND_IN_GAME_SERVICE("Internal_LoadAchievements", &CountServiceRequest),
    STAND_IN_GAME_SERVICE("Internal_ReportProgress", &CountServiceRequestWith),
    {"EngineApiTests.PeripheryProbe::ServiceRequests", reinterpret_cast<const void*>(&ServiceRequests)},
    {"OrvelEngine.Texture2D::Internal_Create", reinterpret_cast<const void*>(&RecordTextureCreate)},
    {"EngineApiTests.PeripheryProbe::LastTextureSize", reinterpret_cast<const void*>(&LastTextureSize)},
    {"OrvelEngine.Physics::INTERNAL_CALL_Internal_Raycast", reinterpret_cast<const void*>(&RecordRaycast)},
    {"OrvelEngine.Physics::INTERNAL_CALL_RaycastAll", reinterpret_cast<const void*>(&RecordRaycastAll)},
    {"EngineApiTests.PeripheryProbe::LastDistance", reinterpret_cast<const void*>(&LastRayDistance)},
    {"EngineApiTests.PeripheryProbe::LastMask", reinterpret_cast<const void*>(&LastRayMask)},
    {"EngineApiTests.PeripheryProbe::Refuse", reinterpret_cast<const void*>(&RefuseWrites)},
};

MonoManager* EnsureWorld()
{
    static MonoManager* s_Manager = nullptr;
    if (s_Manager != nullptr)
        return s_Manager;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterScriptWorldServices});
    AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
    AddInternalCallTable(GetMathInternalCalls().calls, GetMathInternalCalls().count);
    AddInternalCallTable(GetRandomInternalCalls().calls, GetRandomInternalCalls().count);
    AddInternalCallTable(GetPlayerPrefsInternalCalls().calls, GetPlayerPrefsInternalCalls().count);
    AddInternalCallTable(kPeripheryCalls, static_cast<int>(sizeof(kPeripheryCalls) / sizeof(kPeripheryCalls[0])));
    RegisterDefaultTagsAndLayers();
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    s_Manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    s_Manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kModule});
    CapturedReports quiet;
    s_Manager->AwakeAfterLoad(kAwakeMadeFromCode);
    return s_Manager;
}

// The failures a table reports, or what went wrong calling it.
std::string Table(const char* className, const char* method)
{
    ScriptingClass* klass = EnsureWorld()->GetMonoClass(className, "EngineApiTests", kModule);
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

TEST(EngineApiValueTypes, CaseTablesHold)
{
    for (const char* table : {"MathfRoundingAndLimits", "MathfInterpolation", "DoubleIntermediates", "Vectors", "HashesAndText",
                              "Quaternions", "AngleConstants", "Matrices", "Colours", "BoundsAndBoneWeights"})
        EXPECT_EQ(Table("ValueTypeCases", table), "") << table;
}

TEST(EngineApiWorld, RandomRangesKeepTheirBounds) { EXPECT_EQ(Table("WorldCases", "RandomRanges"), ""); }

TEST(EngineApiWorld, LivenessIsTheEnginesAndInstantiateRefusesNull) { EXPECT_EQ(Table("WorldCases", "ObjectLiveness"), ""); }

TEST(EngineApiWorld, FindFirstAnswersNullWhereTheEngineRefusesTheType)
{
    CapturedReports reports;
    EXPECT_EQ(Table("WorldCases", "FindFirst"), "");
    EXPECT_TRUE(reports.Contains("FindAllObjectsOfType")) << reports.Text();
}

TEST(EngineApiWorld, TransformFaceMovesTurnsAndWalksTheChildren)
{
    CapturedReports quiet;
    EXPECT_EQ(Table("WorldCases", "TransformFace"), "");
}
TEST(EngineApiWorld, ComponentSearchesWalkActiveObjectsInOrder)
{
    CapturedReports quiet;
    EXPECT_EQ(Table("WorldCases", "ComponentSearches"), "");
}

// A zero native pointer is null; the records the engine fills keep their sizes (Touch 40,
// CharacterInfo 52, the keyboard's arguments 20); the font's vertex bound is four a character plus four.
TEST(EngineApiSmallClasses, NativeReferencesRecordSizesAndFontVertexCounts)
{
    for (const char* table : {"NativeReferences", "RecordSizes", "FontVertexCounts"})
        EXPECT_EQ(Table("SmallClassCases", table), "") << table;
}
// Ray queries fill in an unbounded distance and every layer but layer 2 (checked against a
// recording binding).
TEST(EngineApiPeriphery, RayQueriesDefaultToAnUnboundedDistanceAndEveryLayerButTheSecond)
{
    EXPECT_EQ(Table("PeripheryCases", "RaycastDefaults"), "");
}

TEST(EngineApiPeriphery, PreferencesReadDefaultsFoldAtSignsAndRaiseOnARefusedWrite)
{
    const PlayerPrefsHooks hooks = PeripheryStoreHooks();
    SetPlayerPrefsHooks(&hooks);
    EXPECT_EQ(Table("PeripheryCases", "Preferences"), "");
    SetPlayerPrefsHooks(nullptr);
    s_Store = PeripheryStore();
}
// A new leaderboard asks for ranks 1 to 10 of all players over all time; a new score is unranked;
// a new profile carries a 32 x 32 image; an achievement made from an id and a percentage has the
// minimum date and is neither completed nor hidden.
TEST(EngineApiPeriphery, SocialRecordsStartFromTheirDefaults) { EXPECT_EQ(Table("SocialRecordCases", "Defaults"), ""); }
// Signed out, the platform answers at once and asks the engine nothing; the engine's entry points
// keep an array of the same length, convert scores with an unsigned low half and friends only for
// 1, and log (never throw) an index outside their arrays.
TEST(EngineApiPeriphery, TheGameServicePlatformAnswersSignedOutAtOnceAndConvertsTheEnginesRecords)
{
    CapturedReports reports;
    EXPECT_EQ(Table("GameServiceCases", "SignedOutAndEntryPoints"), "");
    EXPECT_TRUE(reports.Contains("The player isn't known.")) << reports.Text();
    EXPECT_TRUE(reports.Contains("Stored no achievement description: the index is outside the cache.")) << reports.Text();
}
} // namespace
