#include "Runtime/Mono/MonoRuntime.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/ModuleInitializers.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Mono/AnimationCurveBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/GradientBindings.h"
#include "Runtime/Mono/GUIStyleBindings.h"
#include "Runtime/Mono/InternalCallNames.h"
#include "Runtime/Mono/ObjectBindings.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"

#ifndef ORVEL_MONO_CLASS_LIBRARY_DIR
#error "ORVEL_MONO_CLASS_LIBRARY_DIR (the class library folder) comes from the build (Runtime/Mono/CMakeLists.txt)"
#endif
const char* const kDefaultRuntimeClassLibraryFolder = ORVEL_MONO_CLASS_LIBRARY_DIR;

namespace
{
std::vector<std::string>* s_RuntimeFolders = nullptr;
const std::vector<std::string> s_NoFolders;
MonoDomain* s_RootDomain = nullptr;
// Set by CleanupMonoRuntime: the runtime starts once per process.
bool s_RuntimeEnded = false;
std::vector<ScriptingInternalCallTable> s_InternalCallTables;

// What each registered name is bound to (the runtime itself cannot be asked).
std::unordered_map<std::string, const void*>* s_RegisteredCalls = nullptr;

void RegisterCall(const char* name, const void* function)
{
    if (s_RegisteredCalls == nullptr)
        s_RegisteredCalls = new std::unordered_map<std::string, const void*>();
    (*s_RegisteredCalls)[name] = function;
    mono_add_internal_call(name, function);
}

void RegisterTable(const ScriptingInternalCallTable& table)
{
    for (int i = 0; i < table.count; ++i)
        RegisterCall(table.calls[i].name, table.calls[i].function);
}

// The body of a managed API call that no subsystem has built: it raises OrvelException naming
// the call. One function per name, so the stub knows which call it is; it never returns, so the
// arguments the call was given do not matter.
template <int Index>
void InternalCallStub()
{
    RaiseOrvelException("%s is not available in this player", GetEngineInternalCallNames()[Index]);
}

template <int... Index>
constexpr std::array<const void*, sizeof...(Index)> MakeStubs(std::integer_sequence<int, Index...>)
{
    return {reinterpret_cast<const void*>(&InternalCallStub<Index>)...};
}

const std::array<const void*, kEngineInternalCallCount>& InternalCallStubs()
{
    static const std::array<const void*, kEngineInternalCallCount> stubs =
        MakeStubs(std::make_integer_sequence<int, kEngineInternalCallCount>());
    return stubs;
}

mono_bool PlatformAssemblyCallback(const char* imageName) { return IsPlatformAssembly(imageName) ? 1 : 0; }

// The runtime ends the process when it cannot find its core library, so start-up looks for it
// first: in any folder of the search path, else under the assembly root's "mono/4.5".
bool CoreLibraryReachable(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders)
        if (FileExists(JoinPath(folder, "mscorlib.dll")))
            return true;
    return FileExists(JoinPath(JoinPath(folders.front(), "mono/4.5"), "mscorlib.dll"));
}
} // namespace

std::vector<std::string> GetDefaultRuntimeFolders(const std::string& managedFolder)
{
    return {kDefaultRuntimeAssemblyRoot, kDefaultRuntimeClassLibraryFolder, managedFolder};
}

bool InitializeMonoRuntime(const std::vector<std::string>& folders, const std::string& configFolder)
{
    if (s_RootDomain != nullptr)
    {
        ORVEL_ERROR("The scripting runtime is already running");
        return true;
    }
    if (s_RuntimeEnded)
    {
        ORVEL_ERROR("The scripting runtime was ended in this process and cannot be started again; scripts stay off");
        return false;
    }
    if (folders.empty())
    {
        ORVEL_ERROR("The scripting runtime needs at least one folder");
        return false;
    }

    // This subsystem's own calls join the tables the shell added.
    AddInternalCallTable(GetMonoInternalCalls().calls, GetMonoInternalCalls().count);
    AddInternalCallTable(GetObjectInternalCalls().calls, GetObjectInternalCalls().count);
    AddInternalCallTable(GetAnimationCurveInternalCalls().calls, GetAnimationCurveInternalCalls().count);
    // The script-field passes construct managed gradients: their calls are the runtime's own.
    AddInternalCallTable(GetGradientInternalCalls().calls, GetGradientInternalCalls().count);
    // ... and managed rect offsets and style states (the handles of a style's parts).
    AddInternalCallTable(GetGUIStyleHandleInternalCalls().calls, GetGUIStyleHandleInternalCalls().count);

    delete s_RuntimeFolders;
    s_RuntimeFolders = new std::vector<std::string>();
    for (size_t i = 0; i < folders.size(); ++i)
        PrintToConsoleAbout(kConsoleTopicStartup, "Mono path[%d] = '%s'\n", static_cast<int>(i), folders[i].c_str());
    PrintToConsoleAbout(kConsoleTopicStartup, "Mono config path = '%s'\n", configFolder.c_str());

    mono_set_dirs(folders.front().c_str(), configFolder.c_str());
    std::string searchPath;
    for (size_t i = 0; i < folders.size(); ++i)
    {
        if (i != 0)
            searchPath += ":";
        searchPath += folders[i];
    }
    mono_set_assemblies_path(searchPath.c_str());
    *s_RuntimeFolders = folders;

    if (!CoreLibraryReachable(folders))
    {
        ORVEL_ERROR(
            "The scripting runtime's core library (mscorlib.dll) was found in none of the folders, nor under '%s'",
            JoinPath(folders.front(), "mono/4.5").c_str());
        return false;
    }

    mono_config_parse(nullptr);
    // The runtime's defaults already are verbose level 0 and its default optimization set; it
    // has no public entry to set them again.

    // Under the runtime's default (hybrid) thread suspension, a collection started from native
    // code on the main thread right after start-up aborts ("Cannot transition thread ... from
    // STATE_BLOCKING with DO_BLOCKING"), because the embedding thread never enters the
    // cooperative state the hybrid mode expects. Preemptive suspension stops threads with
    // signals and has no such state. A value the user set is kept.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);

    s_RootDomain = mono_jit_init_version(kRootDomainName, kRootDomainRuntimeVersion);
    if (s_RootDomain == nullptr)
        return false;

    mono_thread_set_main(mono_thread_current());
    // The legacy unhandled-exception policy (an unhandled exception of a worker thread does not
    // end the process) has no public entry in this runtime; the engine starts no managed threads
    // of its own, and the managed UnhandledExceptionHandler logs what reaches the domain's event.

    RegisterAllInternalCalls();
    RunModuleInitializers();
    return true;
}

void CleanupMonoRuntime()
{
    if (s_RootDomain == nullptr)
        return;
    // The core's reporter has no log pre-process hook, so there is none to clear here.
    // mono_thread_manage is the managed side's end: it waits for the scripts' foreground threads,
    // raises the domain's ProcessExit event, marks the runtime as shutting down (no new managed
    // thread starts) and stops the background threads. The rest of mono_jit_cleanup (freeing the
    // root domain, the code and the metadata) is left to the process's exit: the runtime cannot
    // be started again in the process anyway, and that part begins with a wait of two seconds
    // for the runtime's own threads to park that this build never satisfies. So the runtime's
    // data stays valid for what the engine still releases after this (handles, wrappers).
    mono_thread_manage();
    // No managed code runs from here on, and no finalizer that would free the native parts
    // managed objects still hold: the engine frees those itself.
    FreeCoroutineRecordsKeptForScripts();
    FreeScriptGUIStylesHeldByWrappers();
    FreeScriptAnimationCurvesHeldByWrappers();
    FreeScriptGradientsHeldByWrappers();
    s_RootDomain = nullptr;
    s_RuntimeEnded = true;
    delete s_RuntimeFolders;
    s_RuntimeFolders = nullptr;
}

bool IsMonoRuntimeInitialized() { return s_RootDomain != nullptr; }

ScriptingDomainPtr GetScriptingRootDomain() { return s_RootDomain; }

const std::vector<std::string>& GetRuntimeFolderList() { return s_RuntimeFolders != nullptr ? *s_RuntimeFolders : s_NoFolders; }

bool IsPlatformAssembly(const char* path)
{
    std::string normalized = path != nullptr ? path : "";
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    const std::string folder = ParentDirectory(normalized);
    const std::vector<std::string>& folders = GetRuntimeFolderList();
    const bool found = std::find(folders.begin(), folders.end(), folder) != folders.end();
    if (found)
        PrintToConsole("Platform assembly: %s (this message is harmless)\n", normalized.c_str());
    else
        PrintToConsole("Non platform assembly: %s (this message is harmless)\n", normalized.c_str());
    return found;
}

void InstallRuntimeSecuritySettings()
{
    mono_security_set_core_clr_platform_callback(PlatformAssemblyCallback);
    // Security mode 0 (no checks) is the runtime's state as long as its core-CLR security is not
    // enabled, which the engine never does. The security level and the socket security the
    // engine's own runtime build added do not exist in this runtime: nothing to turn off.
}

// --- Internal calls ------------------------------------------------------------------------------------

void AddInternalCallTable(const ScriptingInternalCall* calls, int count)
{
    for (const ScriptingInternalCallTable& table : s_InternalCallTables)
        if (table.calls == calls)
            return;
    s_InternalCallTables.push_back({calls, count});
    if (s_RootDomain != nullptr)
        RegisterTable(s_InternalCallTables.back());
}

const std::vector<ScriptingInternalCallTable>& GetInternalCallTables() { return s_InternalCallTables; }

void RegisterAllInternalCalls()
{
    // The first table that names a call gives its body.
    std::unordered_map<std::string_view, const void*> bodies;
    for (const ScriptingInternalCallTable& table : s_InternalCallTables)
        for (int i = 0; i < table.count; ++i)
            bodies.emplace(table.calls[i].name, table.calls[i].function);
    const char* const* names = GetEngineInternalCallNames();
    for (int i = 0; i < kEngineInternalCallCount; ++i)
    {
        const auto found = bodies.find(names[i]);
        RegisterCall(names[i], found != bodies.end() ? found->second : InternalCallStubs()[i]);
        if (found != bodies.end())
            bodies.erase(found);
    }
    // The player's own calls beyond the managed API's list, in table order.
    for (const ScriptingInternalCallTable& table : s_InternalCallTables)
        for (int i = 0; i < table.count; ++i)
        {
            const auto found = bodies.find(table.calls[i].name);
            if (found == bodies.end())
                continue;
            RegisterCall(table.calls[i].name, found->second);
            bodies.erase(found);
        }
}

const void* FindRegisteredInternalCall(const char* name)
{
    if (s_RegisteredCalls == nullptr || name == nullptr)
        return nullptr;
    const auto found = s_RegisteredCalls->find(name);
    return found != s_RegisteredCalls->end() ? found->second : nullptr;
}

bool IsInternalCallStub(const void* function)
{
    const auto& stubs = InternalCallStubs();
    return std::find(stubs.begin(), stubs.end(), function) != stubs.end();
}
