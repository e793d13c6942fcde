// The level calls of the managed API: every entry of the table names an internal call that the
// engine module declares, and the managed properties and loads reach the player's level state.
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/Tests/InternalCallTableCheck.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Serialization/Loading/LevelLoading.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
MonoClass* EngineClass(const char* className)
{
    ScriptingImagePtr image = LoadEngineModuleForTests();
    return image != nullptr ? ToMonoClass(GetTestClass(image, "OrvelEngine", className)) : nullptr;
}

// Runs a static method of an engine class; the exception (if any) lands in *exception.
MonoObject* InvokeStatic(const char* className, const char* methodName, int argumentCount, void** arguments,
                         MonoObject** exception)
{
    MonoClass* klass = EngineClass(className);
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, argumentCount) : nullptr;
    EXPECT_NE(method, nullptr) << className << "." << methodName;
    if (method == nullptr)
        return nullptr;
    *exception = nullptr;
    return mono_runtime_invoke(method, nullptr, arguments, exception);
}

TEST(PlayerLevelBindingsTest, EveryCallNamesAnInternalCallOfTheEngineModule)
{
    ExpectEngineInternalCalls(GetPlayerLevelInternalCalls());
}

TEST(PlayerLevelBindingsTest, ScriptsSeeTheLevelStateAndTheirLoadsAreResolved)
{
    AddInternalCallTable(GetPlayerLevelInternalCalls().calls, GetPlayerLevelInternalCalls().count);
    InitializePlayerLevels();
    MonoObject* exception = nullptr;

    // No level switched yet, no build settings: index -1, no name, no levels.
    MonoObject* loaded = InvokeStatic("Application", "get_loadedLevel", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(loaded)), -1);
    MonoObject* name = InvokeStatic("Application", "get_loadedLevelName", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(mono_string_length(reinterpret_cast<MonoString*>(name)), 0);
    MonoObject* count = InvokeStatic("Application", "get_levelCount", 0, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(count)), 0);

    // A level the build does not have: the resolution's refusal, no exception, nothing queued.
    CapturedReports reports;
    int index = 4;
    void* indexArgument[] = {&index};
    InvokeStatic("Application", "LoadLevel", 1, indexArgument, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(reports.Contains("Level '' (4) couldn't be loaded because it has not been added to the build settings."))
        << reports.Text();
    void* nameArgument[] = {mono_string_new(mono_domain_get(), "Finale")};
    // The name overload of LoadLevelAsync (the index one takes an int: pick by parameter type).
    MonoClass* application = EngineClass("Application");
    MonoMethod* byName = nullptr;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(application, &iterator))
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        if (std::string(mono_method_get_name(method)) != "LoadLevelAsync" || mono_signature_get_param_count(signature) != 1)
            continue;
        void* parameters = nullptr;
        if (mono_type_get_type(mono_signature_get_params(signature, &parameters)) == MONO_TYPE_STRING)
            byName = method;
    }
    ASSERT_NE(byName, nullptr);
    MonoObject* operation = mono_runtime_invoke(byName, nullptr, nameArgument, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(operation, nullptr) << "a refused level gives no operation";
    EXPECT_TRUE(reports.Contains("Level 'Finale' (-1) couldn't be loaded")) << reports.Text();

    // DontDestroyOnLoad of null is reported and lists nothing.
    void* nullArgument[] = {nullptr};
    InvokeStatic("Object", "DontDestroyOnLoad", 1, nullArgument, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_TRUE(reports.Contains("DontDestroyOnLoad was given no object.")) << reports.Text();
    EXPECT_TRUE(GetDontDestroyOnLoadList().empty());
    CleanupPlayerLevels();
}
TEST(PlayerLevelBindingsTest, LoadLevelAsyncGivesAnOperationThatHoldsItsOwnReference)
{
    AddInternalCallTable(GetPlayerLevelInternalCalls().calls, GetPlayerLevelInternalCalls().count);
    // A level that resolves to a file no persistent manager can read: queued, then done and failed.
    LevelLoadingHooks hooks;
    hooks.resolveLevelPaths = [](const std::string&, int index, std::string& levelPath, std::string& sharedPath,
                                 int& outIndex) {
        levelPath = "level0";
        sharedPath = "sharedassets1.assets";
        outIndex = index;
        return true;
    };
    SetLevelLoadingHooks(&hooks);

    int index = 1;
    void* arguments[] = {&index};
    MonoObject* exception = nullptr;
    MonoClass* application = EngineClass("Application");
    MonoMethod* byIndex = nullptr;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(application, &iterator))
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        void* parameters = nullptr;
        if (std::string(mono_method_get_name(method)) == "LoadLevelAsync" && mono_signature_get_param_count(signature) == 1 &&
            mono_type_get_type(mono_signature_get_params(signature, &parameters)) == MONO_TYPE_I4)
            byIndex = method;
    }
    ASSERT_NE(byIndex, nullptr);
    CapturedReports reports;
    MonoObject* managed = mono_runtime_invoke(byIndex, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    ASSERT_NE(managed, nullptr);
    // The native operation sits in the managed object's first field, where a yielding coroutine
    // looks for it.
    auto* operation = *reinterpret_cast<AsyncOperation**>(reinterpret_cast<char*>(managed) + sizeof(MonoObject));
    ASSERT_NE(operation, nullptr);
    operation->Retain();
    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_TRUE(operation->HasFailed());
    // This test's, the managed object's, and the preload queue's until its completion step.
    const int references = operation->GetRetainCount();
    EXPECT_GE(references, 2);

    MonoClass* klass = mono_object_get_class(managed);
    MonoMethod* getIsDone = mono_class_get_method_from_name(klass, "get_isDone", 0);
    ASSERT_NE(getIsDone, nullptr);
    MonoObject* isDone = mono_runtime_invoke(getIsDone, managed, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(isDone)));
    // What the finalizer runs: the managed reference is dropped once; a second run finds no
    // operation, raises NullReferenceException "GetRef" and drops nothing.
    MonoMethod* destroy = mono_class_get_method_from_name(klass, "InternalDestroy", 0);
    ASSERT_NE(destroy, nullptr);
    mono_runtime_invoke(destroy, managed, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    mono_runtime_invoke(destroy, managed, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(exception)), "NullReferenceException");
    exception = nullptr;
    EXPECT_EQ(operation->GetRetainCount(), references - 1);
    isDone = mono_runtime_invoke(getIsDone, managed, nullptr, &exception);
    EXPECT_TRUE(*static_cast<MonoBoolean*>(mono_object_unbox(isDone))) << "an object without a record counts as done";
    operation->Release();
    SetLevelLoadingHooks(nullptr);
    DeletePreloadManager();
}
} // namespace
