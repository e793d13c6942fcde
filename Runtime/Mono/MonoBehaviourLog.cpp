#include "Runtime/Mono/MonoBehaviour.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The managed LogType values that choose the report mode.
constexpr int kManagedLogTypeError = 0;
constexpr int kManagedLogTypeWarning = 2;
} // namespace

void DebugLogFromScript(int logType, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    const std::string text = ScriptingStringToStdString(message);
    const uint32_t mode = logType == kManagedLogTypeError     ? kLogModeError
                          : logType == kManagedLogTypeWarning ? kLogModeWarning
                                                              : kLogModeLog;
    const int instanceID = context != nullptr ? ScriptingObjectGetInstanceID(context) : 0;
    const ConsoleTopicScope fromScript(kConsoleTopicScript);
    ORVEL_REPORT(mode, instanceID, "%s", text.c_str());
}
