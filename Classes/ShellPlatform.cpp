#include "Classes/ShellPlatform.h"

#include <execinfo.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <mono/metadata/loader.h>
#include <mono/utils/mono-dl-fallback.h>

#include "App/Main/ScriptNatives.h"
#include "Classes/InputFeed/InputFeed.h"
#include "Classes/PlayerOptions/PlayerOptions.h"
#include "Runtime/Core/CommandLine.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Player/PlayerStartup.h"

namespace
{
ShellSystemVersionFlags s_VersionFlags;
std::string s_SystemVersion;
bool s_GyroscopeEnabled = false;
bool s_ConsoleInSystemLog = false;
std::terminate_handler s_PreviousTerminate = nullptr;
struct sigaction s_PreviousSignals[32];
PlayerOptions s_Options;
std::string s_InputText;

// The library name "__Internal" is mapped to: no file of that name exists, so the runtime asks its
// fallbacks, and only ours answers.
constexpr const char kInternalLibrary[] = "orvel-internal-natives";
int s_InternalHandle = 0;

void WriteLog(const char* text)
{
    syslog(LOG_ERR, "%s", text);
    std::fputs(text, stderr);
}

void UncaughtExceptionHandler()
{
    // The exception's type and text, and the call stack where the terminate came from.
    std::string name = "unknown";
    std::string reason;
    if (std::exception_ptr current = std::current_exception())
    {
        if (const std::type_info* type = abi::__cxa_current_exception_type())
        {
            int status = 0;
            char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            name = status == 0 && demangled != nullptr ? demangled : type->name();
            std::free(demangled);
        }
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& exception)
        {
            reason = exception.what();
        }
        catch (...)
        {
        }
    }
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::string stack;
    if (char** symbols = backtrace_symbols(frames, count))
    {
        for (int i = 0; i < count; ++i)
            stack += std::string(symbols[i]) + "\n";
        std::free(symbols);
    }
    const std::string text = "Uncaught exception: " + name + ": " + reason + "\n" + stack;
    WriteLog(text.c_str());
    if (s_PreviousTerminate != nullptr)
        s_PreviousTerminate();
    std::abort();
}

void FatalSignalHandler(int signal)
{
    char line[96];
    std::snprintf(line, sizeof(line), "Orvel player: fatal signal %d (%s)\n", signal, strsignal(signal));
    WriteLog(line);
    // The handler that was there before (the default one, or a sanitizer's) takes it from here.
    if (signal > 0 && signal < 32)
        sigaction(signal, &s_PreviousSignals[signal], nullptr);
    raise(signal);
}

void* InternalLoad(const char* name, int, char** error, void*)
{
    if (name != nullptr && std::strstr(name, kInternalLibrary) != nullptr)
        return &s_InternalHandle;
    if (error != nullptr)
        *error = nullptr;
    return nullptr;
}

void* InternalSymbol(void* handle, const char* name, char** error, void*)
{
    if (handle != &s_InternalHandle)
        return nullptr;
    void* function = ResolveInternalNativeFunction(name);
    if (function == nullptr && error != nullptr)
        *error = strdup("no such native function of the scripts");
    return function;
}

void* InternalClose(void*, void*) { return nullptr; }
} // namespace

int CompareVersionNumbers(const std::string& a, const std::string& b)
{
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    while (*pa != '\0' || *pb != '\0')
    {
        char* endA = nullptr;
        char* endB = nullptr;
        const long na = std::strtol(pa, &endA, 10);
        const long nb = std::strtol(pb, &endB, 10);
        if (na != nb)
            return na < nb ? -1 : 1;
        pa = endA;
        pb = endB;
        // To the next component: past the dot, or the end (a suffix such as "-amd64" ends it).
        pa = *pa == '.' ? pa + 1 : pa + std::strlen(pa);
        pb = *pb == '.' ? pb + 1 : pb + std::strlen(pb);
    }
    return 0;
}

ShellSystemVersionFlags SystemVersionFlagsFor(const std::string& version)
{
    ShellSystemVersionFlags flags;
    flags.atLeast5 = CompareVersionNumbers(version, "5.0") >= 0;
    flags.atLeast6 = CompareVersionNumbers(version, "6.0") >= 0;
    flags.atLeast7 = CompareVersionNumbers(version, "7.0") >= 0;
    flags.atLeast8 = CompareVersionNumbers(version, "8.0") >= 0;
    return flags;
}

const ShellSystemVersionFlags& GetShellSystemVersionFlags() { return s_VersionFlags; }
const std::string& GetShellSystemVersion() { return s_SystemVersion; }
bool IsGyroscopeEnabled() { return s_GyroscopeEnabled; }
bool IsConsoleInSystemLog() { return s_ConsoleInSystemLog; }

void InstallCrashHandler()
{
    s_PreviousTerminate = std::set_terminate(&UncaughtExceptionHandler);
    struct sigaction action {};
    action.sa_handler = &FatalSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        sigaction(signal, &action, &s_PreviousSignals[signal]);
}

void TerminateProcessNow() { std::abort(); }

int ConsoleToSystemLog(int, const char* format, va_list arguments)
{
    vsyslog(LOG_NOTICE, format, arguments);
    return 1;
}

void WriteConsoleToSystemLog(const char* text, size_t length)
{
    syslog(LOG_NOTICE, "%.*s", static_cast<int>(length), text);
}

// A frame frees and takes again megabytes of short-lived blocks: the software renderer's vertex
// and binning buffers for every draw, orphaned dynamic buffers, uniform and staging data. With
// glibc's defaults the free top of the heap goes back to the kernel (brk) as soon as 128 kB lie
// there and blocks above the moving mmap threshold are mapped and unmapped one by one, so the next
// frame faults the same pages in again, zeroed: a hundred thousand minor faults and seconds of
// system time in a two-minute run. The heap's top stays put instead (trimmed only past 256 MB free,
// grown 64 MB at a time) and blocks up to 32 MB (the most glibc accepts) come from the heap, so a
// frame reuses the pages the last one freed. The process holds its peak heap; it peaks at load.
void KeepHeapPagesAcrossFrames()
{
    constexpr int kMegabyte = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
    mallopt(M_TRIM_THRESHOLD, 256 * kMegabyte);
    mallopt(M_TOP_PAD, 64 * kMegabyte);
}

void InitShellPlatform()
{
    InstallCrashHandler();
    KeepHeapPagesAcrossFrames();
    utsname name {};
    s_SystemVersion = uname(&name) == 0 ? name.release : "0";
    s_VersionFlags = SystemVersionFlagsFor(s_SystemVersion);
    // Console output stays on standard output when that can be written (a terminal, a pipe, a
    // file); only a process without one (closed, or not open for writing) logs to the system log.
    struct stat status {};
    const bool writable = fstat(STDOUT_FILENO, &status) == 0 && (fcntl(STDOUT_FILENO, F_GETFL) & O_ACCMODE) != O_RDONLY;
    s_ConsoleInSystemLog = !writable;
    if (s_ConsoleInSystemLog)
    {
        openlog("orvel-player", LOG_PID, LOG_USER);
        SetConsolePrintCallback(&ConsoleToSystemLog);
    }
    // Game controllers: joysticks reach the input manager through the input feed (--input) and the
    // window (--window); there is nothing to set up before the loop.
}

int OrvelParseCommandLine(int argc, char** argv)
{
    PlayerStaticInitialize();
    const PlayerOptionsResult parsed = ParsePlayerOptions(argc, argv);
    if (parsed.command == PlayerCommand::kHelp)
    {
        std::fputs(GetPlayerUsage(), stdout);
        return kCommandLineHelpShown;
    }
    if (parsed.command == PlayerCommand::kError)
    {
        std::fprintf(stderr, "orvel-player: %s\n", parsed.error.c_str());
        std::fputs(GetPlayerUsage(), stderr);
        return 0;
    }
    // The input file is read now: one that cannot be read is an error of the command line's, and
    // one read here cannot change or block the run later.
    s_InputText.clear();
    if (!parsed.options.inputFile.empty())
    {
        std::string error;
        if (!ReadInputFeedFile(parsed.options.inputFile, s_InputText, error))
        {
            std::fprintf(stderr, "orvel-player: --input: %s; the player does not start\n", error.c_str());
            return 0;
        }
    }
    s_Options = parsed.options;
    ParseCommandLine(argc, argv);
    return 1;
}

const PlayerOptions& GetShellPlayerOptions() { return s_Options; }
const std::string& GetShellInputText() { return s_InputText; }

void* ResolveInternalNativeFunction(const char* name)
{
    return name != nullptr ? FindScriptNativeFunction(name) : nullptr;
}

void RegisterMonoModules()
{
    s_GyroscopeEnabled = true;
    // The runtime runs JIT from the data folder's modules: no ahead-of-time switches or records.
    mono_dllmap_insert(nullptr, "__Internal", nullptr, kInternalLibrary, nullptr);
    mono_dl_fallback_register(&InternalLoad, &InternalSymbol, &InternalClose, nullptr);
}
