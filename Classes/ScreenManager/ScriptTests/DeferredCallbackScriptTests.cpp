// The deferred script callbacks through the script runtime: a flag raised between two player-loop
// passes, however often, reaches the scripts' Display.onDisplaysUpdated once, in the pass.
#include <gtest/gtest.h>

#include "Classes/ScreenManager/ScreenManagerLinux.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Mono/Tests/ScriptWorldTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"

namespace
{
constexpr const char* kCallbackModule = "OrvelScreenCallbackTests.dll";

// Built on the first call and kept for the whole process, so the tests share one script world and
// its state.
MonoManager* CallbackManager()
{
    static MonoManager* s_CallbackManager = nullptr;
    if (s_CallbackManager != nullptr)
        return s_CallbackManager;
    StartTestWorld({.registerClasses = &RegisterScriptWorldClasses, .beforeClassInit = &RegisterScriptWorldServices});
    SetBaseFolder(ParentDirectory(GetTestManagedFolder()));
    auto* manager = static_cast<MonoManager*>(Object::Produce(MonoManager::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    manager->SetAssemblyNames({"OrvelEngine.dll", "OrvelEditor.dll", kCallbackModule});
    {
        // The capture lasts only for this block, so reports made later by the tests themselves are
        // not swallowed.
        CapturedReports quiet;
        manager->AwakeAfterLoad(kAwakeMadeFromCode);
    }
    s_CallbackManager = manager;
    return manager;
}

// Calls a method of the test module's DisplayListener class by name. Whatever it returns is
// unboxed as an int, so a method that returns a value must return an int. No result gives -1,
// which cannot be mistaken for a count of 0.
int CallListener(const char* method)
{
    ScriptingInvocation invocation(CallbackManager()->GetMonoClass("DisplayListener", "ScreenCallbackTests", kCallbackModule), method);
    ScriptingObjectPtr result = invocation.InvokeChecked();
    return result != nullptr ? *static_cast<int*>(mono_object_unbox(static_cast<MonoObject*>(result))) : -1;
}

TEST(DeferredScriptCallbacks, ARaisedFlagCallsTheScriptsOncePerPass)
{
    // Checked first because a missing handler is skipped silently, and the later counts would then
    // fail without showing why.
    ASSERT_NE(CallbackManager()->GetCommonClasses().fireDisplaysUpdated, nullptr);
    CallListener("Listen");
    DeliverDeferredScriptCallbacks();
    EXPECT_EQ(CallListener("Calls"), 0) << "nothing raised";
    // Raised twice to show that the count rises by one per pass, not per request.
    RequestDisplaysUpdatedCallback();
    RequestDisplaysUpdatedCallback();
    RequestBannerLoadedCallback(); // no such handler in the engine module: skipped
    EXPECT_EQ(CallListener("Calls"), 0) << "raised, not yet delivered";
    DeliverDeferredScriptCallbacks();
    EXPECT_EQ(CallListener("Calls"), 1);
    DeliverDeferredScriptCallbacks();
    EXPECT_EQ(CallListener("Calls"), 1) << "the flag was cleared";

    // The count is cumulative, so after the listener is removed it has to stay at 1 although the
    // flag is raised and delivered again.
    CallListener("StopListening");
    RequestDisplaysUpdatedCallback();
    DeliverDeferredScriptCallbacks();
    EXPECT_EQ(CallListener("Calls"), 1) << "a removed handler is not called";
}
} // namespace
