#pragma once
// Opening managed module files in the root domain. Every module the engine loads goes through
// here: the file is read whole, its structure checked (ManagedModuleCheck.h) before the runtime sees
// a byte of it, then opened as an image (the runtime keeps its own copy of the bytes) and loaded
// as an assembly. A module whose assembly is already loaded under its name gives that assembly.

#include <string>

#include "Runtime/Services/ScriptingTypes.h"

// Loads the module file; its image, or null with the reason ("the file cannot be read", the
// structural fault, the runtime's open or load status). relativePath names the module in the
// lines printed ("Failed loading assembly <relativePath>", "Loading <absolutePath> into Orvel
// Child Domain").
ScriptingImagePtr LoadManagedModuleFile(const std::string& relativePath, const std::string& absolutePath,
                                        std::string& reason);
