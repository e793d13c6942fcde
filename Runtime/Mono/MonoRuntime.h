#pragma once
// The embedded runtime's life: InitializeMonoRuntime creates the root domain at launch, before any
// engine object exists; CleanupMonoRuntime ends the runtime when the player quits. Also the
// registry of internal calls (the native functions managed code calls) and the runtime's folder
// list.
//
// The folders on Linux (Debian's runtime): the runtime takes its first folder as the assembly root
// and finds its core library under <root>/mono/4.5, and it searches every folder for modules.
// The shell passes GetDefaultRuntimeFolders("<Data>/Managed") and kDefaultRuntimeConfigFolder:
//     {"/usr/lib", <class library folder>, "<Data>/Managed"}, "/etc"
// so that the core libraries (the class library folder, the build's ORVEL_MONO_CLASS_LIBRARY_DIR
// setting) and the engine's modules ("<Data>/Managed") count as platform modules
// (IsPlatformAssembly compares a module's folder with the list).

#include <string>
#include <vector>

#include "Runtime/Services/ScriptingTypes.h"

inline constexpr const char* kRootDomainName = "Orvel Root Domain";
// The runtime version of Debian's class library (the 4.5 profile serves "v4.0.30319").
inline constexpr const char* kRootDomainRuntimeVersion = "v4.0.30319";
inline constexpr const char* kDefaultRuntimeAssemblyRoot = "/usr/lib";
// The build's ORVEL_MONO_CLASS_LIBRARY_DIR setting (Debian's 4.5 profile by default).
extern const char* const kDefaultRuntimeClassLibraryFolder;
inline constexpr const char* kDefaultRuntimeConfigFolder = "/etc";

// {kDefaultRuntimeAssemblyRoot, kDefaultRuntimeClassLibraryFolder, managedFolder}.
std::vector<std::string> GetDefaultRuntimeFolders(const std::string& managedFolder);

// Starts the runtime with its root domain; true when the root domain exists. folders: at least one;
// the first is the assembly root, all of them are the module search path. Prints the folders,
// registers the calling thread as the runtime's main thread, registers every internal-call table
// and runs the engine's module initializers. Called once per process: after CleanupMonoRuntime it
// reports an error and returns false.
bool InitializeMonoRuntime(const std::vector<std::string>& folders, const std::string& configFolder);
// Ends the managed side of the runtime (waits for the scripts' foreground threads, raises the
// ProcessExit event, stops the background threads) and frees the
// folder list. The runtime's memory is left to the process's exit, so the call is quick and
// what the engine releases afterwards still finds valid runtime data. Once per process: the
// runtime cannot be started again afterwards.
void CleanupMonoRuntime();
// True between InitializeMonoRuntime and CleanupMonoRuntime.
bool IsMonoRuntimeInitialized();
// The root domain, or null.
ScriptingDomainPtr GetScriptingRootDomain();

// The folders given to InitializeMonoRuntime (empty when the runtime is not running).
const std::vector<std::string>& GetRuntimeFolderList();
// True when the folder of the path ("\\" read as "/") is one of the runtime folders; prints which.
bool IsPlatformAssembly(const char* path);
// The platform-module callback and the runtime's security switches (all off).
void InstallRuntimeSecuritySettings();

// ---------------------------------------------------------------------------------------------
// Internal calls. Every native function the managed side calls is listed in one table per
// subsystem ({"Namespace.Class::Method", function}, the runtime's internal-call names). This
// subsystem's table is GetMonoInternalCalls (MonoInternalCalls.cpp) and is added by
// InitializeMonoRuntime itself; a higher subsystem's table is added by the shell before start-up.
// A table added after start-up is registered at once.

struct ScriptingInternalCall
{
    const char* name;
    const void* function;
};

struct ScriptingInternalCallTable
{
    const ScriptingInternalCall* calls;
    int count;
};

// Adds a table (the array must outlive the runtime). Adding the same array twice adds it once.
void AddInternalCallTable(const ScriptingInternalCall* calls, int count);
template <int N>
void AddInternalCallTable(const ScriptingInternalCall (&calls)[N]) { AddInternalCallTable(calls, N); }
// The tables added so far, in order.
const std::vector<ScriptingInternalCallTable>& GetInternalCallTables();
// Registers with the runtime (step of InitializeMonoRuntime) each of the managed API's names
// (InternalCallNames.h) once, in its order: the body of the first table that has the name, else a
// stub that raises OrvelException "<name> is not available in this player"; then every other
// name of the tables (the player's own calls) once.
void RegisterAllInternalCalls();
// The function a name was registered with, or null.
const void* FindRegisteredInternalCall(const char* name);
// Whether the function is one of the raising stubs.
bool IsInternalCallStub(const void* function);

// This subsystem's own table.
ScriptingInternalCallTable GetMonoInternalCalls();

// How the unhandled-exception hook (UnhandledExceptionHandler.NativeUnhandledExceptionHandler)
// ends the process on the main thread: the shell installs its immediate termination; null (the
// default) ends it with _exit(1).
void SetUnhandledExceptionTerminator(void (*terminate)());
