#pragma once
// What the script runtime's test programs share: the folder of the built managed modules, and a
// loader that puts a module into the root domain through the runtime itself, so that tests need no
// scripting manager. The test main (MonoTestMain.cpp) has started the runtime before any test runs
// and ends the process without the runtime's cleanup (it waits two seconds).

#include <string>

#include "Runtime/Services/ScriptingTypes.h"

// The build's Data/Managed folder, where OrvelEngine.dll and the test modules are.
const char* GetTestManagedFolder();
// GetTestManagedFolder() joined with the file name.
std::string GetTestManagedModulePath(const char* fileName);

// Loads the module at path (absolute, or relative to the managed folder) into the root domain and
// returns its image; the same path twice gives the loaded image again. A file that is missing,
// unreadable or not a valid module is reported (error) and gives null.
ScriptingImagePtr LoadTestModule(const char* path);
// The engine module, loaded on first use (null when it is not built).
ScriptingImagePtr LoadEngineModuleForTests();
// A class of a loaded image; null when absent.
ScriptingClass* GetTestClass(ScriptingImagePtr image, const char* nameSpace, const char* className);
// A class of the namespace OrvelMonoTests in the test module "OrvelMonoTests.dll" (loaded on first
// use); null when absent.
ScriptingClass* GetMonoTestsClass(const char* className);
