#pragma once
// The process's command line with its two mode flags, and the yes/no preferences kept as texts in
// the shell's preference store.
//
// An argument names a flag when it is "-" followed by the name, in any letter case:
// "-batchMode" sets batch mode. The first entry of the vector is the program itself and is never
// taken for an argument (a login shell's is "-bash", for one). The line is kept as copies, so the
// caller's vector need not outlive the call. Everything here is safe on any thread.

#include <string>
#include <vector>

// Keeps the arguments and sets batch mode from "-batchmode" and automated from "-automated". A
// negative count, or a null vector with a positive count, is reported and kept as an empty line;
// a null entry is reported and kept as an empty argument.
void ParseCommandLine(int argc, const char* const* argv);

// The arguments as last given to ParseCommandLine, the program first.
std::vector<std::string> GetCommandLineArguments();

// True when an argument equals "-" + name, letter case ignored. A null name is never present.
bool HasCommandLineArgument(const char* name);
// The arguments after the first "-" + name up to (not including) the next that begins with "-";
// empty when the name is absent.
std::vector<std::string> GetCommandLineValues(const char* name);
// The first of those values, or the empty text.
std::string GetFirstCommandLineValue(const char* name);

bool IsBatchMode();
bool IsAutomated();
// True when neither batch mode nor automated is set.
bool IsInteractiveMode();

// Text preferences: the stored text, or the empty text.
std::string GetPreferenceString(const char* key);
void SetPreferenceString(const char* key, const char* value);
// True when the stored text is exactly "yes", false when it is exactly "no", otherwise (nothing
// stored, or any other text) defaultValue.
bool GetPreferenceYesNo(const char* key, bool defaultValue);
// Stores "yes" or "no".
void SetPreferenceYesNo(const char* key, bool value);
