#pragma once
// The shell's part of the script runtime's start-up: the managed runtime with its root domain over
// the data folder's "Managed" modules, the object model's bridge to it, and the calls the runtime
// makes into the player (enabling behaviours, delayed destruction). The modules themselves load
// with the global managers (the MonoManager in "mainData").
#include <string>

// Starts the runtime for the data folder and loads the engine module ("Managed/OrvelEngine.dll").
// False, after an error that names the folder or module and why, when the data folder has no
// "Managed" folder, the runtime cannot start, or the engine module is missing, damaged or refused
// by the runtime; the caller ends the process.
bool StartScriptingRuntime(const std::string& dataFolder);
// Prints how many script assets were bound to a class of the loaded modules.
void PrintScriptClassesFound();
