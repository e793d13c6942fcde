#pragma once
// The one reporter through which every subsystem prints errors, warnings and log lines.

#include <cstdarg>
#include <cstdint>

// Mode-flag bits of a report. Callers combine them; the reporter derives the log type and the
// console channel from them (see LogTypeFromMode and ConsoleTypeFromMode).
enum LogModeFlags : uint32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeCorruptedFile = 0x11,
    kLogModeScriptingError = 0x40,
    kLogModeWarning = 0x200,
    kLogModeScriptCompileLog = 0x400,
    kLogModeFatal = 0x8000,
    kLogModeFatalError = 0x8011,
    kLogModeException = 0x20000,
};

// Log types handed to the managed log callback.
enum LogType : int
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

// Console channels: 0 errors and plain reports, 1 asserts, 2 warnings, 3 logs, 5 PrintToConsole.
enum ConsoleType : int
{
    kConsoleTypeError = 0,
    kConsoleTypeAssert = 1,
    kConsoleTypeWarning = 2,
    kConsoleTypeLog = 3,
    kConsoleTypePlain = 5,
};

using ConsolePrintCallback = int (*)(int consoleType, const char* format, va_list args);
using ManagedLogCallback = void (*)(const char* message, const char* trace, int logType);

LogType LogTypeFromMode(uint32_t modeFlags);
int ConsoleTypeFromMode(uint32_t modeFlags);

// Reports one message. instanceID and identifier name the object concerned; they change nothing
// that is printed. A report made while this thread is already reporting is dropped.
void ReportLogMessage(const char* message, int errorNumber, const char* file, long line, uint32_t modeFlags,
                      int instanceID = 0, uint32_t identifier = 0);
void ReportLogMessageImpl(const char* message, const char* firstTrace, const char* secondTrace, int errorNumber,
                          const char* file, long line, uint32_t modeFlags, int instanceID, uint32_t identifier);

void PrintToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VPrintToConsole(int consoleType, const char* format, va_list args);
void PrintLongText(const char* text, int width);

// The console callback returns 1 to let the text also reach standard output; anything else
// means it consumed the text.
void SetConsolePrintCallback(ConsolePrintCallback callback);
void SetManagedLogCallback(ManagedLogCallback callback, bool allowOffMainThread);

// Shorthands for reports made by engine code without a source path of their own.
#define ErrorString(message) ReportLogMessage((message), 0, "", __LINE__, kLogModeError)
#define WarningString(message) ReportLogMessage((message), 0, "", __LINE__, kLogModeWarning)
#define LogString(message) ReportLogMessage((message), 0, "", __LINE__, kLogModeLog)
#define ErrorStringObject(message, instanceID) \
    ReportLogMessage((message), 0, "", __LINE__, kLogModeError, (instanceID))
