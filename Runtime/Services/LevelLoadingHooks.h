#pragma once
// LevelLoadingHooks: held and called by orvel_loading (LevelLoading.cpp (the level steps, level
// look-ups)); docs/upcalls.md lists who fills it and when.

#include <string>
#include <string_view>

class AwakeAfterLoadQueue;

// The player's level steps and the build's level list, registered by the player (Runtime/Player).
// Each step registers the queued objects' instance ids, closes the level file unless it is held in
// memory and wakes the queue with mode 3, among its other work.
struct LevelLoadingHooks
{
    // A level that replaces the scene (mode 0).
    void (*switchLevel)(int levelIndex, const std::string& levelPath, AwakeAfterLoadQueue& queue) = nullptr;
    // A level added to the scene (modes 1 and 5).
    void (*loadLevelAdditive)(const std::string& levelPath, AwakeAfterLoadQueue& queue) = nullptr;
    // The first level, "mainData", at start-up (mode 2).
    void (*loadMainDataLevel)(AwakeAfterLoadQueue& queue) = nullptr;

    // Finds the files of a level requested by name (levelIndex -1) or build index: the level file,
    // its shared assets and the build index (-1 for a downloaded level). A level the build does
    // not have is reported by it and gives false. When registered, the script-facing loads below
    // go through it alone.
    bool (*resolveLevelPaths)(const std::string& levelName, int levelIndex, std::string& outLevelPath,
                              std::string& outSharedAssetsPath, int& outLevelIndex) = nullptr;

    // Without resolveLevelPaths: the number of levels in the build. Without it too every
    // non-negative index is taken, and the level's file decides whether anything loads.
    int (*getLevelCount)() = nullptr;
    // The index of the level of that name (the scene's name, or its path in the build), -1 when
    // the build has none.
    int (*getLevelIndexByName)(std::string_view levelName) = nullptr;
};
// Registers the table (copied); null removes it.
void SetLevelLoadingHooks(const LevelLoadingHooks* hooks);
// The registered table, or null.
const LevelLoadingHooks* GetLevelLoadingHooks();
