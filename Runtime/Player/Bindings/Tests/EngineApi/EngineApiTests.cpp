// The managed API's foundation seen from scripts: the value types and Mathf (case tables in
// Managed/ValueTypeCases.cs) and the engine objects, transforms and random numbers in a test world
// (Managed/WorldCases.cs). Each table answers the cases that failed, empty when all held.
#include <gtest/gtest.h>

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
#include "Runtime/Player/Bindings/RandomBindings.h"
#include "Runtime/Player/Bindings/TransformBindings.h"

namespace
{
constexpr const char* kModule = "OrvelEngineApiTests.dll";

MonoManager* EnsureWorld()
{
    static MonoManager* s_Manager = nullptr;
    if (s_Manager != nullptr)
        return s_Manager;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterMonoScriptingBridge});
    AddInternalCallTable(GetTransformInternalCalls().calls, GetTransformInternalCalls().count);
    AddInternalCallTable(GetMathInternalCalls().calls, GetMathInternalCalls().count);
    AddInternalCallTable(GetRandomInternalCalls().calls, GetRandomInternalCalls().count);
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
} // namespace
