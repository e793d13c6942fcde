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

// Formats a printf-style message and reports it with the given source position, mode and object.
// A format without conversions, or exactly "%s", is reported as it is: such a report needs no
// heap (it may be about the heap running out) and is never cut at the formatter's buffer size.
void ReportFormattedMessage(const char* file, long line, uint32_t modeFlags, int instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// The engine's reports. Each takes a printf-style format and its arguments (a text that may
// contain '%' is passed as "%s", text) and names the caller's own file and line; the build maps
// __FILE__ to a path relative to the project root. The _OBJECT forms name the object concerned
// by its instance id.
#define ORVEL_ERROR(...) ReportFormattedMessage(__FILE__, __LINE__, kLogModeError, 0, __VA_ARGS__)
#define ORVEL_WARNING(...) ReportFormattedMessage(__FILE__, __LINE__, kLogModeWarning, 0, __VA_ARGS__)
#define ORVEL_LOG(...) ReportFormattedMessage(__FILE__, __LINE__, kLogModeLog, 0, __VA_ARGS__)
#define ORVEL_ERROR_OBJECT(instanceID, ...)                                                                            \
    ReportFormattedMessage(__FILE__, __LINE__, kLogModeError, (instanceID), __VA_ARGS__)
#define ORVEL_WARNING_OBJECT(instanceID, ...)                                                                          \
    ReportFormattedMessage(__FILE__, __LINE__, kLogModeWarning, (instanceID), __VA_ARGS__)
#define ORVEL_LOG_OBJECT(instanceID, ...)                                                                              \
    ReportFormattedMessage(__FILE__, __LINE__, kLogModeLog, (instanceID), __VA_ARGS__)
// A failed internal check, a damaged data file, and an error the engine cannot go on from.
#define ORVEL_ASSERT_FAILED(...) ReportFormattedMessage(__FILE__, __LINE__, kLogModeAssert, 0, __VA_ARGS__)
#define ORVEL_CORRUPTED_FILE(...) ReportFormattedMessage(__FILE__, __LINE__, kLogModeCorruptedFile, 0, __VA_ARGS__)
#define ORVEL_FATAL_ERROR(...) ReportFormattedMessage(__FILE__, __LINE__, kLogModeFatalError, 0, __VA_ARGS__)
// An error whose line number the engine fixes (a named constant next to the code that reports it)
// in place of the caller's own line.
#define ORVEL_ERROR_AT_LINE(line, ...) ReportFormattedMessage(__FILE__, (line), kLogModeError, 0, __VA_ARGS__)
// A report whose mode the caller chooses at run time.
#define ORVEL_REPORT(modeFlags, instanceID, ...)                                                                       \
    ReportFormattedMessage(__FILE__, __LINE__, (modeFlags), (instanceID), __VA_ARGS__)
