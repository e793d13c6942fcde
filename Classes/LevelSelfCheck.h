#pragma once
// The player's level self-check, on the data folder's files: level 2 (the props, no scripts)
// loaded through the preload thread, then loaded once more additively, the "dancers" bundle opened and its prefab fetched by name,
// the bundle unloaded, then the unused assets unloaded; the counts are printed at each step.
// Runs after the global managers are loaded (the build settings list the levels).

#include <string>

// True when every step succeeded; failures are reported through the error reporter.
bool RunLevelSelfCheck(const std::string& dataFolder);
