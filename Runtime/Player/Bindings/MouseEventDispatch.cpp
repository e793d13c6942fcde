/*
 * Links the player loop to a managed method: installing stores a function pointer in the loop's
 * services, and each call through it looks the method up again and passes two integers.
 */
#include "Runtime/Player/Bindings/MouseEventDispatch.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
void DispatchMouseEvents(int guiMouseUsed, int skipRenderTextureCameras)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    const ScriptingMethod* method = manager != nullptr ? manager->GetCommonClasses().doSendMouseEvents : nullptr;
    if (method == nullptr)
        return;
    ScriptingArguments arguments;
    arguments.AddInt(guiMouseUsed);
    arguments.AddInt(skipRenderTextureCameras);
    // Starts null, so a non-null value after the call means the script threw.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(method, nullptr, &arguments, &exception);
    if (exception != nullptr)
        LogManagedException(exception);
}
} // namespace

void InstallMouseEventDispatch() { GetPlayerLoopServices().sendMouseEvents = &DispatchMouseEvents; }
