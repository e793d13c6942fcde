/*
 * Keeps a copy of the process arguments with two mode flags worked out from them, and reads and
 * writes yes/no preferences through the shell. ParseCommandLine replaces the whole state at once,
 * and the query functions read it under the same mutex. Before the first parse the argument list
 * is empty and both flags are false, so the process counts as interactive. The preference
 * functions do not touch that state.
 */
#include "Runtime/Core/CommandLine.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Core/StringUtility.h"

namespace
{
struct CommandLineState
{
    Mutex mutex;
    std::vector<std::string> arguments;
    bool batchMode = false;
    bool automated = false;
};

// Never destroyed: late clean-up code may still ask for the mode flags.
CommandLineState& GetCommandLineState()
{
    static CommandLineState* s_State = new CommandLineState();
    return *s_State;
}

// The name comes without its dash: "-batchMode" matches "batchmode", but "--batchmode" does not,
// because only one dash is skipped. The size test keeps empty arguments out.
bool IsFlag(const std::string& argument, const char* name)
{
    return argument.size() >= 1 && argument[0] == '-' && StrICmp(argument.c_str() + 1, name) == 0;
}

// Index of the first argument naming the flag, or arguments.size(). Index 0, the program, is
// never one.
size_t FindFlag(const std::vector<std::string>& arguments, const char* name)
{
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        if (IsFlag(arguments[i], name))
            return i;
    }
    return arguments.size();
}
} // namespace

void ParseCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    // A count of 0 with a null vector is accepted and gives an empty line without a report.
    if (argc < 0 || (argc > 0 && argv == nullptr))
    {
        ORVEL_ERROR("ParseCommandLine: %d arguments with %s vector; keeping an empty command line", argc,
                    argv == nullptr ? "a null" : "a");
    }
    else
    {
        arguments.reserve(static_cast<size_t>(argc));
        for (int i = 0; i < argc; ++i)
        {
            if (argv[i] == nullptr)
            {
                ORVEL_ERROR("ParseCommandLine: argument %d is null; kept as an empty argument", i);
                // The empty entry keeps later arguments at their original index.
                arguments.emplace_back();
            }
            else
            {
                arguments.emplace_back(argv[i]);
            }
        }
    }

    // Parsing and the flag search work on the local vector, so the lock is held only for the
    // exchange below.
    const bool batchMode = FindFlag(arguments, "batchmode") < arguments.size();
    const bool automated = FindFlag(arguments, "automated") < arguments.size();
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    // The previous arguments end up in the local vector and are freed after the lock is released.
    state.arguments.swap(arguments);
    state.batchMode = batchMode;
    state.automated = automated;
}

std::vector<std::string> GetCommandLineArguments()
{
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    // The copy is made while the lock is held, so a later parse cannot change what the caller got.
    return state.arguments;
}

bool HasCommandLineArgument(const char* name)
{
    if (name == nullptr)
        return false;
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    return FindFlag(state.arguments, name) < state.arguments.size();
}

std::vector<std::string> GetCommandLineValues(const char* name)
{
    std::vector<std::string> values;
    if (name == nullptr)
        return values;
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    // For "app -scenes a b -log c", the name "scenes" gives a and b. When the flag is absent,
    // FindFlag returns the size, so the loop starts past the end and does not run.
    for (size_t i = FindFlag(state.arguments, name) + 1; i < state.arguments.size(); ++i)
    {
        // A negative number such as "-5" also ends the list.
        if (BeginsWith(state.arguments[i], "-"))
            break;
        values.push_back(state.arguments[i]);
    }
    return values;
}

std::string GetFirstCommandLineValue(const char* name)
{
    std::vector<std::string> values = GetCommandLineValues(name);
    return values.empty() ? std::string() : std::move(values.front());
}

bool IsBatchMode()
{
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    return state.batchMode;
}

bool IsAutomated()
{
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    return state.automated;
}

bool IsInteractiveMode()
{
    CommandLineState& state = GetCommandLineState();
    Mutex::AutoLock lock(state.mutex);
    // Both flags are read under one lock, so they come from the same parse; calling the two
    // getters in turn could mix two.
    return !state.batchMode && !state.automated;
}

std::string GetPreferenceString(const char* key)
{
    return GetPreferenceStringFromShell(key, "");
}

void SetPreferenceString(const char* key, const char* value)
{
    SetPreferenceStringInShell(key, value);
}

bool GetPreferenceYesNo(const char* key, bool defaultValue)
{
    // Case matters here, unlike for arguments: a stored "Yes" gives defaultValue.
    const std::string stored = GetPreferenceString(key);
    if (stored == "yes")
        return true;
    if (stored == "no")
        return false;
    return defaultValue;
}

void SetPreferenceYesNo(const char* key, bool value)
{
    SetPreferenceString(key, value ? "yes" : "no");
}
