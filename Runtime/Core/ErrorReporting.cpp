#include "Runtime/Core/ErrorReporting.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Thread.h"

namespace
{
// Plain data only: the reporter must work from the first static initialiser to the last
// destructor, so nothing here may need construction or destruction (the atomics are constant-
// initialised and trivially destroyed). Any thread reads the callbacks while the shell or the
// bindings may install them, hence atomics.
std::atomic<ConsolePrintCallback> s_ConsolePrintCallback {nullptr};
std::atomic<ManagedLogCallback> s_ManagedLogCallback {nullptr};
std::atomic<bool> s_ManagedLogOffMainThread {false};
thread_local bool t_IsReporting = false;

void PrintToConsoleType(int consoleType, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintToConsoleType(int consoleType, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintToConsole(consoleType, format, args);
    va_end(args);
}
} // namespace

LogType LogTypeFromMode(uint32_t mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & (0x1 | 0x10 | 0x40 | 0x100 | 0x800 | 0x2000 | 0x100000))
        return kLogTypeError;
    if (mode & 0x2)
        return kLogTypeAssert;
    if (mode & (0x80 | 0x200 | 0x1000))
        return kLogTypeWarning;
    return kLogTypeLog;
}

int ConsoleTypeFromMode(uint32_t mode)
{
    if (mode & (0x4 | 0x400))
        return kConsoleTypeLog;
    if (mode & (0x80 | 0x200))
        return kConsoleTypeWarning;
    if (mode & 0x2)
        return kConsoleTypeAssert;
    return kConsoleTypeError;
}

void ReportLogMessage(const char* message, int errorNumber, const char* file, long line, uint32_t modeFlags,
                      int instanceID, uint32_t identifier)
{
    ReportLogMessageImpl(message, nullptr, nullptr, errorNumber, file, line, modeFlags, instanceID, identifier);
}

void ReportFormattedMessage(const char* file, long line, uint32_t modeFlags, int instanceID, const char* format, ...)
{
    if (format == nullptr || std::strchr(format, '%') == nullptr)
    {
        ReportLogMessage(format, 0, file, line, modeFlags, instanceID);
        return;
    }
    va_list args;
    va_start(args, format);
    if (std::strcmp(format, "%s") == 0)
    {
        const char* text = va_arg(args, const char*);
        va_end(args);
        ReportLogMessage(text, 0, file, line, modeFlags, instanceID);
        return;
    }
    const std::string message = VFormatString(format, args);
    va_end(args);
    ReportLogMessage(message.c_str(), 0, file, line, modeFlags, instanceID);
}

void ReportLogMessageImpl(const char* message, const char* firstTrace, const char* secondTrace, int errorNumber,
                          const char* file, long line, uint32_t modeFlags, int /*instanceID*/, uint32_t /*identifier*/)
{
    const LogType logType = LogTypeFromMode(modeFlags);

    // A report raised from a log callback (or from the allocation made while printing) on this
    // thread would recurse without end.
    if (t_IsReporting)
        return;
    t_IsReporting = true;

    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";

    const ManagedLogCallback managedCallback = s_ManagedLogCallback.load(std::memory_order_acquire);
    if (managedCallback != nullptr &&
        (s_ManagedLogOffMainThread.load(std::memory_order_acquire) || Thread::CurrentThreadIsMainThread()))
        managedCallback(message, firstTrace != nullptr ? firstTrace : "", logType);

    // Only a second trace needs a joined copy; the common report touches no heap, which matters
    // when the report is about the heap running out.
    std::string joined;
    const char* text = message;
    if (secondTrace != nullptr)
    {
        joined.reserve(std::strlen(message) + 1 + std::strlen(secondTrace));
        joined += message;
        joined += "\n";
        joined += secondTrace;
        text = joined.c_str();
    }

    const int consoleType = ConsoleTypeFromMode(modeFlags);
    const bool multiLine = std::strchr(text, '\n') != nullptr;
    if (multiLine)
    {
        if (errorNumber != 0)
            PrintToConsoleType(consoleType, "%s \n(Error: %li Filename: %s Line: %li)\n\n", text,
                               static_cast<long>(errorNumber), file, line);
        else
            PrintToConsoleType(consoleType, "%s \n(Filename: %s Line: %li)\n\n", text, file, line);
    }
    else
    {
        if (errorNumber != 0)
            PrintToConsoleType(consoleType, "%s (Error: %li Filename: %s Line: %li)\n", text,
                               static_cast<long>(errorNumber), file, line);
        else
            PrintToConsoleType(consoleType, "%s (Filename: %s Line: %li)\n", text, file, line);
    }

    t_IsReporting = false;
}

void VPrintToConsole(int consoleType, const char* format, va_list args)
{
    const ConsolePrintCallback callback = s_ConsolePrintCallback.load(std::memory_order_acquire);
    if (callback != nullptr)
    {
        va_list copy;
        va_copy(copy, args);
        const int result = callback(consoleType, format, copy);
        va_end(copy);
        if (result != 1)
            return;
    }
    FILE* console = stdout;
    if (console == nullptr)
        return;
    vfprintf(console, format, args);
    fflush(console);
}

void PrintToConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VPrintToConsole(kConsoleTypePlain, format, args);
    va_end(args);
}

void PrintLongText(const char* text, int width)
{
    if (text == nullptr)
        return;
    const size_t limit = width < 0 ? 1023 : static_cast<size_t>(width);
    auto isBreak = [](char c) { return c == '\r' || c == '\n'; };

    const char* p = text;
    while (isBreak(*p))
        ++p;
    std::string piece;
    while (*p != '\0')
    {
        const char* end = p;
        while (*end != '\0' && !isBreak(*end) && static_cast<size_t>(end - p) < limit)
            ++end;
        piece.assign(p, end);
        PrintToConsole("%s\n", piece.c_str());
        p = end;
        while (isBreak(*p))
            ++p;
        if (limit == 0 && !isBreak(*p) && *p != '\0')
            ++p; // a zero width can print nothing; never loop on the same character
    }
}

void SetConsolePrintCallback(ConsolePrintCallback callback)
{
    s_ConsolePrintCallback.store(callback, std::memory_order_release);
}

void SetManagedLogCallback(ManagedLogCallback callback, bool allowOffMainThread)
{
    // The flag first: a reader that sees the new callback also sees the flag it came with.
    s_ManagedLogOffMainThread.store(allowOffMainThread, std::memory_order_release);
    s_ManagedLogCallback.store(callback, std::memory_order_release);
}
