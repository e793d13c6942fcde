#pragma once
// What runs before the application loop takes over: the platform set-up (crash handlers, the
// system-version flags, the console's destination), the command-line pass, and the registration
// of the scripts' 33 native functions with the managed runtime.
//
// Main thread only, before any other thread of the player exists.

#include <cstdarg>
#include <cstddef>
#include <string>

struct PlayerOptions;

// System-version flags: true when the system's version is at least 5.0, 6.0, 7.0, 8.0 (numeric
// comparison, component by component). Set once by InitShellPlatform from the kernel's release.
struct ShellSystemVersionFlags
{
    bool atLeast5 = false;
    bool atLeast6 = false;
    bool atLeast7 = false;
    bool atLeast8 = false;
};
const ShellSystemVersionFlags& GetShellSystemVersionFlags();
// The version text the flags were read from.
const std::string& GetShellSystemVersion();
// -1, 0 or 1 as a orders before, equal to or after b, comparing dot-separated numbers (a missing
// component counts as 0; "10.0" is after "7.1").
int CompareVersionNumbers(const std::string& a, const std::string& b);
ShellSystemVersionFlags SystemVersionFlagsFor(const std::string& version);

// The gyroscope-enabled flag (set by RegisterMonoModules).
bool IsGyroscopeEnabled();

// glibc's heap set so that the blocks a frame frees stay in the heap for the next frame: no trim
// of its top below 256 MB free, growth by 64 MB, blocks up to 32 MB from the heap (not mapped one
// by one). Called by InitShellPlatform.
void KeepHeapPagesAcrossFrames();
// Platform set-up, first thing in main: the crash handlers, the heap settings, the version flags, the console (to the
// system log when standard output cannot be written), the game controllers.
void InitShellPlatform();
// The uncaught-exception handler (std::set_terminate) and the fatal-signal handlers; the ones they
// replace are kept and called after the report.
void InstallCrashHandler();
// Ends the process at once with an abnormal termination.
[[noreturn]] void TerminateProcessNow();
// The console print callback that writes an engine console line to the system log; always 1.
int ConsoleToSystemLog(int logType, const char* format, va_list arguments);
// The same for the player's log (Classes/PlayerLog), which writes a line it formatted itself.
void WriteConsoleToSystemLog(const char* text, size_t length);
// Whether console output goes to the system log (standard output was closed or not writable).
bool IsConsoleInSystemLog();

// The engine's one-time process initialisation and the command line: the player's options
// (Classes/PlayerOptions) and the engine's own flags. 1 on success; any other value means the
// command line was refused (reported on standard error with the usage) and main returns -1.
// A --help request is kHelpShown: the usage was printed and main returns 0.
inline constexpr int kCommandLineHelpShown = 2;
int OrvelParseCommandLine(int argc, char** argv);
// The options read by the last successful OrvelParseCommandLine, and the --input file's text.
const PlayerOptions& GetShellPlayerOptions();
const std::string& GetShellInputText();

// Makes the scripts' 33 native functions known to the managed runtime for
// [DllImport("__Internal")]: "__Internal" is mapped to a library name that only the shell's
// fallback answers, from the table of App/Main, so exactly those 33 names resolve. Debian's Mono
// runs the modules by JIT from Data/Managed: there are no ahead-of-time module records to register.
void RegisterMonoModules();
// What the fallback answers for a symbol of the "__Internal" library (null for any other name).
void* ResolveInternalNativeFunction(const char* name);
