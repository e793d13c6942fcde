#include "Classes/ScriptingStartup.h"

#include "Classes/ScreenshotBindings/ScreenshotBindings.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptingBridge.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Bindings/InputBindings.h"
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"

bool StartScriptingRuntime(const std::string& dataFolder)
{
    // The player's own internal calls are added before the runtime registers the tables.
    RegisterInputInternalCalls();
    AddInternalCallTable(GetPlayerLevelInternalCalls().calls, GetPlayerLevelInternalCalls().count);
    AddInternalCallTable(GetScreenshotInternalCalls().calls, GetScreenshotInternalCalls().count);
    if (!InitializeMonoRuntime(GetDefaultRuntimeFolders(JoinPath(dataFolder, "Managed")), kDefaultRuntimeConfigFolder))
    {
        PrintToConsole("mono intialization failed\n");
        return false;
    }
    RegisterMonoScriptingBridge();
    ScriptingObjectHooks hooks;
    hooks.setBehaviourEnabled = [](Component* behaviour, bool enabled) {
        static_cast<Behaviour*>(behaviour)->SetEnabled(enabled);
    };
    hooks.destroyObjectDelayed = [](Object* object, float delay) { DestroyObjectDelayed(object, delay); };
    SetScriptingObjectHooks(&hooks);
    return true;
}

void PrintScriptClassesFound()
{
    PrintToConsole("Orvel player: %d script classes found\n", CountMonoScriptsWithClass());
}
