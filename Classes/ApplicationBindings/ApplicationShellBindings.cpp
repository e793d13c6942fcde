/*
 * Binds three managed calls to native functions through a table of names and untyped function
 * pointers. Each function's parameters and result have to match the managed declaration, since
 * Entry drops the type and the compiler can't check it.
 */
#include "Classes/ApplicationBindings/ApplicationShellBindings.h"

#include <string>

#include "Classes/Device/SystemInfo.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
void Application_OpenURL(MonoString* url)
{
    if (url == nullptr)
    {
        ORVEL_ERROR("Application.OpenURL: the URL is null");
        return;
    }
    OpenURL(MonoStringToStdString(url));
}

int Application_get_systemLanguage() { return GetSystemLanguage(); }

int Application_get_internetReachability() { return GetInternetReachability(); }

template <class Function>
const void* Entry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

const ScriptingInternalCall kApplicationShellInternalCalls[] = {
    {"OrvelEngine.Application::OpenURL", Entry(&Application_OpenURL)},
    {"OrvelEngine.Application::get_systemLanguage", Entry(&Application_get_systemLanguage)},
    {"OrvelEngine.Application::get_internetReachability", Entry(&Application_get_internetReachability)},
};
} // namespace

ScriptingInternalCallTable GetApplicationShellInternalCalls()
{
    // The count follows from the array, so a new row needs no second edit; the array is static and
    // outlives the call.
    return {kApplicationShellInternalCalls,
            static_cast<int>(sizeof(kApplicationShellInternalCalls) / sizeof(kApplicationShellInternalCalls[0]))};
}
