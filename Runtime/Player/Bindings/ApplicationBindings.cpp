/*
 * Gives managed scripts their Application calls, plus the console writer's one call, by pairing
 * managed method names with plain native functions in a single table that
 * GetApplicationInternalCalls hands out. The functions keep no state of their own: they convert
 * between Mono and native types and forward to the player, the settings objects, the preload
 * manager or the authorization manager, or answer with a constant where this player has nothing to
 * report. Log messages also travel the other way: once a script turns the callback on,
 * ApplicationLogCallbackTrampoline is installed as the log callback and passes each message it
 * receives to the managed CallLogCallback.
 */
#include "Runtime/Player/Bindings/ApplicationBindings.h"

#include <cstdlib>
#include <string>

#include "Runtime/Core/Authorization/UserAuthorization.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/StringUtility.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/UTF8ToUTF16.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Player/Bindings/PlayerLevelBindings.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLevels.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialization/PreloadManager.h"

namespace
{
// Shared by the getters that return text. It builds a managed string from the native one, so an
// empty std::string reaches the script as a string made from empty text, not as a null passed by
// hand.
MonoString* NewApplicationString(const std::string& text) { return static_cast<MonoString*>(ScriptingStringNew(text)); }

// --- Levels and streaming: every level of the build is in the player's data, fully streamed ---
float Application_GetStreamProgressForLevelByName(MonoString* /*levelName*/) { return 1.0F; }

// Valid indices run from 0 to the level count minus 1. With 3 levels, index 2 gives 1.0, while 3
// and -1 give 0.0. Unlike the by-name variant, which ignores its argument, this one tells a level
// that exists from one that does not.
float Application_GetStreamProgressForLevel(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < GetLevelCount() ? 1.0F : 0.0F;
}

// A constant, whatever has been loaded; scripts cannot use it to measure progress.
int Application_get_streamedBytes() { return 0; }

// Two sources are asked in order: the level list of the build settings, then IsLevelStreamLoaded.
// The second also decides when there are no build settings yet, so a missing settings object alone
// does not make the answer false.
MonoBoolean Application_CanStreamedLevelBeLoadedByName(MonoString* levelName)
{
    const std::string name = ManagedStringArgToStdString(levelName);
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->GetLevelIndex(name) >= 0)
        return 1;
    return IsLevelStreamLoaded(name) ? 1 : 0;
}

// The same range test as GetStreamProgressForLevel, so for any index a progress of 1.0 and a true
// answer here go together. Change both tests together.
MonoBoolean Application_CanStreamedLevelBeLoaded(int levelIndex)
{
    return levelIndex >= 0 && levelIndex < GetLevelCount() ? 1 : 0;
}

// --- The player ---
MonoBoolean Application_get_isPlaying() { return IsWorldPlaying() ? 1 : 0; }
MonoBoolean Application_get_isEditor() { return 0; }
MonoBoolean Application_get_isWebPlayer() { return 0; }
int Application_get_platform() { return GetRuntimePlatform(); }

MonoBoolean Application_get_runInBackground() { return GetRunInBackground() ? 1 : 0; }
// Any nonzero byte counts as true. The getters do the reverse and return exactly 1 or 0.
void Application_set_runInBackground(MonoBoolean value) { SetRunInBackground(value != 0); }

// --- Folders and the player settings' web texts ---
MonoString* Application_get_dataPath() { return NewApplicationString(GetDataFolderPath()); }
MonoString* Application_get_streamingAssetsPath() { return NewApplicationString(GetStreamingAssetsPath()); }
MonoString* Application_get_persistentDataPath() { return NewApplicationString(GetPersistentDataPath()); }
MonoString* Application_get_temporaryCachePath() { return NewApplicationString(GetTemporaryCachePath()); }

// The settings object may be absent; the script then gets empty text, so it need not handle a
// missing object. get_absoluteURL follows the same rule.
MonoString* Application_get_srcValue()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return NewApplicationString(settings != nullptr ? settings->GetSrcValue() : std::string());
}

MonoString* Application_get_absoluteURL()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return NewApplicationString(settings != nullptr ? settings->GetAbsoluteURL() : std::string());
}

// A web page's script: there is no page here, so the call is only logged; nothing is executed.
void Application_Internal_ExternalCall(MonoString* script)
{
    // The text is held in a local so that the pointer from c_str() stays valid for the whole log
    // call.
    const std::string text = "External Call: " + ManagedStringArgToStdString(script);
    ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeLog);
}

// --- Versions ---
MonoString* Application_get_orvelVersion() { return NewApplicationString(kOrvelVersion); }

// This number comes from the build settings, whereas get_orvelVersion returns a constant of the
// player itself, so the two have different sources. 0 means that no build settings are present.
int Application_GetBuildOrvelVersion()
{
    const BuildSettings* build = GetBuildSettingsPtr();
    return build != nullptr ? build->GetVersionNumber() : 0;
}

// Converts the text the script passes in, not the running player's version. The result is narrowed
// to int, the type the managed side receives.
int Application_GetNumericOrvelVersion(MonoString* version)
{
    return static_cast<int>(VersionStringToNumber(ManagedStringArgToStdString(version)));
}

MonoBoolean Application_get_webSecurityEnabled() { return 0; }
MonoString* Application_get_webSecurityHostUrl() { return NewApplicationString(std::string()); }

// The deliberate failures that crash reporters are tried with. Kind 0 announces itself and then
// ends the process as a null dereference would, without performing one (that would be undefined
// behaviour, which the compiler may drop); kind 2 ends it the same way silently.
void Application_CommitSuicide(int kind)
{
    // The abort cases need no break because std::abort never returns. An unknown kind does
    // nothing.
    switch (kind)
    {
    case 0:
        PrintToConsole("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
        std::abort();
    case 1:
        // This kind goes through the log reporter in fatal-error mode and has no abort of its own;
        // whatever ends the process has to happen inside the reporter, otherwise control returns
        // to the script.
        ReportLogMessage("Intentionally caused fatal error", 0, __FILE__, __LINE__, kLogModeFatalError);
        return;
    case 2:
        std::abort();
    default:
        return;
    }
}

// --- Frame rate ---
int Application_get_targetFrameRate() { return GetTargetFrameRate(); }
// The shell is told every time, the same value again included.
void Application_set_targetFrameRate(int frameRate) { SetTargetFrameRate(frameRate); }

// --- Log callback ---
void Application_SetLogCallbackDefined(MonoBoolean defined, MonoBoolean threaded)
{
    // Undefining passes null, which takes the trampoline out of use. The threaded flag is
    // forwarded in both cases.
    SetManagedLogCallback(defined != 0 ? &ApplicationLogCallbackTrampoline : nullptr, threaded != 0);
}

// --- Background loading ---
int Application_get_backgroundLoadingPriority() { return GetPreloadManager().GetLoadingThreadPriority(); }
void Application_set_backgroundLoadingPriority(int priority) { GetPreloadManager().SetLoadingThreadPriority(priority); }

// --- User authorization ---
MonoObject* Application_RequestUserAuthorization(int mode)
{
    AsyncOperation* operation = GetUserAuthorizationManager().RequestUserAuthorization(mode);
    // With no operation there is nothing to wrap or release, and the script receives null.
    if (operation == nullptr)
        return nullptr;
    // The managed handle takes a reference of its own; the request's reference is ours to drop.
    MonoObject* managed = WrapAsyncOperation(operation);
    // Must come after the wrapping: dropping our reference first could destroy the operation
    // before the managed handle holds its own.
    operation->Release();
    return managed;
}

MonoBoolean Application_HasUserAuthorization(int mode)
{
    return GetUserAuthorizationManager().HasUserAuthorization(mode) ? 1 : 0;
}

void Application_ReplyToUserAuthorizationRequest(MonoBoolean granted, MonoBoolean remember)
{
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(granted != 0, remember != 0);
}

int Application_GetUserAuthorizationRequestMode_Internal()
{
    return GetUserAuthorizationManager().GetUserAuthorizationRequestMode();
}

// --- The scripts' console ---
void OrvelLogWriter_WriteStringToOrvelLog(MonoString* text)
{
    // A null string prints nothing, not even an empty line.
    if (text == nullptr)
        return;
    const std::string value = ManagedStringArgToStdString(text);
    // The script's text is passed as an argument and never as the format, so a text such as
    // "100%s" is printed as it stands instead of making the printer read an argument that was not
    // given.
    PrintToConsole("%s", value.c_str());
}

// Erases the function's type so that differing signatures fit in one table. The compiler therefore
// cannot check an entry against its managed declaration: parameter order, types and return type
// must be kept equal by hand.
template <class Function>
const void* ApplicationEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

// Each key is namespace, class and method, with property accessors under their get_ or set_ names.
// The keys carry no parameter list, so overloads could not be told apart here; the by-name and
// by-index level calls have distinct method names. A key must match the managed declaration
// exactly, so rename both sides together.
const ScriptingInternalCall kApplicationInternalCalls[] = {
    {"OrvelEngine.Application::GetStreamProgressForLevelByName", ApplicationEntry(&Application_GetStreamProgressForLevelByName)},
    {"OrvelEngine.Application::GetStreamProgressForLevel", ApplicationEntry(&Application_GetStreamProgressForLevel)},
    {"OrvelEngine.Application::get_streamedBytes", ApplicationEntry(&Application_get_streamedBytes)},
    {"OrvelEngine.Application::CanStreamedLevelBeLoadedByName", ApplicationEntry(&Application_CanStreamedLevelBeLoadedByName)},
    {"OrvelEngine.Application::CanStreamedLevelBeLoaded", ApplicationEntry(&Application_CanStreamedLevelBeLoaded)},
    {"OrvelEngine.Application::get_isPlaying", ApplicationEntry(&Application_get_isPlaying)},
    {"OrvelEngine.Application::get_isEditor", ApplicationEntry(&Application_get_isEditor)},
    {"OrvelEngine.Application::get_isWebPlayer", ApplicationEntry(&Application_get_isWebPlayer)},
    {"OrvelEngine.Application::get_platform", ApplicationEntry(&Application_get_platform)},
    {"OrvelEngine.Application::get_runInBackground", ApplicationEntry(&Application_get_runInBackground)},
    {"OrvelEngine.Application::set_runInBackground", ApplicationEntry(&Application_set_runInBackground)},
    {"OrvelEngine.Application::get_dataPath", ApplicationEntry(&Application_get_dataPath)},
    {"OrvelEngine.Application::get_streamingAssetsPath", ApplicationEntry(&Application_get_streamingAssetsPath)},
    {"OrvelEngine.Application::get_persistentDataPath", ApplicationEntry(&Application_get_persistentDataPath)},
    {"OrvelEngine.Application::get_temporaryCachePath", ApplicationEntry(&Application_get_temporaryCachePath)},
    {"OrvelEngine.Application::get_srcValue", ApplicationEntry(&Application_get_srcValue)},
    {"OrvelEngine.Application::get_absoluteURL", ApplicationEntry(&Application_get_absoluteURL)},
    {"OrvelEngine.Application::Internal_ExternalCall", ApplicationEntry(&Application_Internal_ExternalCall)},
    {"OrvelEngine.Application::get_orvelVersion", ApplicationEntry(&Application_get_orvelVersion)},
    {"OrvelEngine.Application::GetBuildOrvelVersion", ApplicationEntry(&Application_GetBuildOrvelVersion)},
    {"OrvelEngine.Application::GetNumericOrvelVersion", ApplicationEntry(&Application_GetNumericOrvelVersion)},
    {"OrvelEngine.Application::get_webSecurityEnabled", ApplicationEntry(&Application_get_webSecurityEnabled)},
    {"OrvelEngine.Application::get_webSecurityHostUrl", ApplicationEntry(&Application_get_webSecurityHostUrl)},
    {"OrvelEngine.Application::CommitSuicide", ApplicationEntry(&Application_CommitSuicide)},
    {"OrvelEngine.Application::get_targetFrameRate", ApplicationEntry(&Application_get_targetFrameRate)},
    {"OrvelEngine.Application::set_targetFrameRate", ApplicationEntry(&Application_set_targetFrameRate)},
    {"OrvelEngine.Application::SetLogCallbackDefined", ApplicationEntry(&Application_SetLogCallbackDefined)},
    {"OrvelEngine.Application::get_backgroundLoadingPriority", ApplicationEntry(&Application_get_backgroundLoadingPriority)},
    {"OrvelEngine.Application::set_backgroundLoadingPriority", ApplicationEntry(&Application_set_backgroundLoadingPriority)},
    {"OrvelEngine.Application::RequestUserAuthorization", ApplicationEntry(&Application_RequestUserAuthorization)},
    {"OrvelEngine.Application::HasUserAuthorization", ApplicationEntry(&Application_HasUserAuthorization)},
    {"OrvelEngine.Application::ReplyToUserAuthorizationRequest", ApplicationEntry(&Application_ReplyToUserAuthorizationRequest)},
    {"OrvelEngine.Application::GetUserAuthorizationRequestMode_Internal",
     ApplicationEntry(&Application_GetUserAuthorizationRequestMode_Internal)},
    {"OrvelEngine.OrvelLogWriter::WriteStringToOrvelLog", ApplicationEntry(&OrvelLogWriter_WriteStringToOrvelLog)},
};
} // namespace

// Runs on whichever thread calls the log callback. It gives up silently when the thread has no
// Mono domain or no target method is found, since reporting a failure from here would feed the
// reporter again.
void ApplicationLogCallbackTrampoline(const char* message, const char* trace, int logType)
{
    // A thread the runtime does not know cannot call into it.
    if (mono_domain_get() == nullptr)
        return;
    // The scripting manager's method; a runtime without a manager (as in the script tests) finds
    // it in the loaded engine module.
    ScriptingMethod found;
    // Points either into the scripting manager's class table or at the local above, which is
    // declared outside the branches so that it still exists at the invoke. The pointer must not be
    // kept beyond this call. When a manager exists but has no such method, the engine module is
    // not searched.
    const ScriptingMethod* method = nullptr;
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        method = manager->GetCommonClasses().callLogCallback;
    else if (MonoImage* engine = static_cast<MonoImage*>(GetLoadedEngineModuleImage()))
    {
        MonoClass* application = mono_class_from_name(engine, "OrvelEngine", "Application");
        // A parameter count of -1 tells Mono to match the name with any number of parameters, so
        // the lookup does not depend on the managed signature.
        MonoMethod* runtimeMethod =
            application != nullptr ? mono_class_get_method_from_name(application, "CallLogCallback", -1) : nullptr;
        if (runtimeMethod != nullptr)
        {
            found = MakeScriptingMethod(runtimeMethod);
            method = &found;
        }
    }
    if (method == nullptr)
        return;
    // The order is fixed: message, stack trace, log type, then whether this is the main thread.
    // The list is fitted to the method found before the invoke, so the adjustment has to follow
    // the last Add call.
    ScriptingArguments arguments;
    arguments.AddString(message);
    arguments.AddString(trace);
    arguments.AddInt(logType);
    arguments.AddBoolean(Thread::CurrentThreadIsMainThread());
    arguments.AdjustArgumentsToMatchMethod(method);
    // The reporter is still reporting: whatever the handlers throw or log is dropped, not looped.
    ScriptingExceptionPtr exception = nullptr;
    // No target object is passed, so the managed method has to be static. The exception variable
    // exists only to receive what a handler throws and is not read afterwards.
    ScriptingMethodInvoke(method, nullptr, &arguments, &exception);
}

// The count is computed from the array, so adding a row is enough to publish a new call. The table
// has static lifetime, and the returned pointer stays valid while the program runs.
ScriptingInternalCallTable GetApplicationInternalCalls()
{
    return {kApplicationInternalCalls,
            static_cast<int>(sizeof(kApplicationInternalCalls) / sizeof(kApplicationInternalCalls[0]))};
}
