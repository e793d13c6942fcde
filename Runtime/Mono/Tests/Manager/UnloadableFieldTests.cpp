#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/File.h"

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoLiveness.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Tests/Manager/MonoManagerTestSupport.h"

namespace
{
MonoScript* MakeScript(const char* className)
{
    auto* script = static_cast<MonoScript*>(Object::Produce(MonoScript::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    script->Init("", className, "ManagerTests", "ManagerTestNeedsHelper.dll", false);
    return script;
}
} // namespace

// ManagerTestNeedsHelper.dll was compiled against ManagerTestHelper.dll, which the data folder
// lacks: the runtime finds CostumedDancer but cannot set it up, so the script binds no class and
// the report names the fields whose types are missing. Its neighbour in the module binds as usual.
TEST_F(MonoManagerReloadTest, AFieldTypeFromAnAbsentModuleLeavesTheScriptWithoutClass)
{
    CopyEngineModule();
    CopyModule(GetManagerTestModulePath("ManagerTestNeedsHelper.dll"), "ManagerTestNeedsHelper.dll");
    ASSERT_FALSE(FileExists(ManagedPath("ManagerTestHelper.dll")));
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "ManagerTestNeedsHelper.dll"});
    manager.AwakeAfterLoad(kAwakeMadeFromCode);
    ASSERT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadSucceeded);
    ASSERT_NE(manager.GetMonoClass("CostumedDancer", "ManagerTests", "ManagerTestNeedsHelper.dll"), nullptr)
        << "the look-up finds the class; only setting it up fails";

    CapturedReports reports;
    MonoScript* costumed = MakeScript("CostumedDancer");
    MonoScript* barefoot = MakeScript("BarefootDancer");
    costumed->Rebuild();
    barefoot->Rebuild();

    EXPECT_EQ(costumed->GetClass(), nullptr);
    EXPECT_EQ(costumed->GetScriptType(), kScriptTypeScriptMissing);
    EXPECT_NE(barefoot->GetClass(), nullptr);
    EXPECT_EQ(barefoot->GetScriptType(), kScriptTypeMonoBehaviourDerived);
    const std::string expected =
        "The script class 'ManagerTests.CostumedDancer' cannot be loaded: the types of its fields 'costume' "
        "(ManagerTestHelper.Costume from the module 'ManagerTestHelper') and 'beats' (ManagerTestHelper.Beat from the "
        "module 'ManagerTestHelper') cannot be loaded; its scripts are treated as missing";
    EXPECT_TRUE(reports.Contains(expected)) << reports.Text();
    EXPECT_FALSE(reports.Contains("BarefootDancer")) << reports.Text();

    // A second binding of the class says nothing new.
    CapturedReports again;
    costumed->Rebuild();
    EXPECT_EQ(costumed->GetClass(), nullptr);
    EXPECT_FALSE(again.Contains("cannot be loaded")) << again.Text();

    Object::DestroySingleObject(costumed);
    Object::DestroySingleObject(barefoot);
}

// A class of the module whose base type lies in the absent module cannot be set up by the runtime
// at all; the heap walk over every module's statics passes it by instead of aborting the process
// in the runtime's look-up by token.
TEST_F(MonoManagerReloadTest, AWalkOverStaticsPassesClassesThatCannotBeSetUp)
{
    CopyEngineModule();
    // Besides EncoreCostume (its base in the absent module), the base type reference of the
    // module's behaviours is damaged to name a type the engine module does not hold: a module
    // whose structure is sound, so the module check lets it through.
    std::string bytes;
    ASSERT_TRUE(ReadTextFile(GetManagerTestModulePath("ManagerTestNeedsHelper.dll"), bytes));
    const std::string name("MonoBehaviour\0", 14);
    const size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 12] = 'X';
    WriteModuleBytes("ManagerTestNeedsHelper.dll", bytes);
    MonoManager& manager = MakeManager({"OrvelEngine.dll", "OrvelEditor.dll", "ManagerTestNeedsHelper.dll"});
    manager.AwakeAfterLoad(kAwakeMadeFromCode);
    ASSERT_EQ(manager.GetLastReloadResult(), MonoManager::kReloadSucceeded);

    orvel_liveness* walk = orvel_liveness_new(nullptr, 1000, [](void* const*, int, void*) {}, nullptr);
    ASSERT_NE(walk, nullptr);
    orvel_liveness_from_statics(walk);
    EXPECT_GT(orvel_liveness_visited_count(walk), 0) << "the statics of the classes that load are still walked";
    orvel_liveness_free(walk);
}
