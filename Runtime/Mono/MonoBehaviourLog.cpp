#include "Runtime/Mono/MonoBehaviour.h"

#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/ConsoleTopic.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The report modes of a script's message: the kind's bit with the script-log bits (0x4400 log,
// 0x4200 warning, 0x4100 error).
constexpr uint32_t kScriptLogMode = 0x4400;
constexpr uint32_t kScriptWarningMode = 0x4200;
constexpr uint32_t kScriptErrorMode = 0x4100;
// Script messages name the Debug binding's source and line, not the script's.
constexpr const char* kDebugBindingSourceFile = "Runtime/Bindings/OrvelEngineDebug.cpp";
constexpr long kDebugBindingSourceLine = 49;
} // namespace

uint32_t DebugLogModeForLevel(int level)
{
    return level == 0 ? kScriptLogMode : level == 1 ? kScriptWarningMode : kScriptErrorMode;
}

void DebugLogFromScript(int level, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    const std::string text = ScriptingStringToStdString(message);
    // The context is named by its instance id and not resolved (it may be dead).
    const int instanceID = context != nullptr ? ScriptingObjectGetInstanceID(context) : 0;
    const ConsoleTopicScope fromScript(kConsoleTopicScript);
    ReportLogMessage(text.c_str(), 0, kDebugBindingSourceFile, kDebugBindingSourceLine, DebugLogModeForLevel(level),
                     instanceID);
}
