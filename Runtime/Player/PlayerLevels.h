#pragma once
// The player's levels: the level state (which level is loaded, the objects kept across loads) and
// the three main-thread level steps that a level load's operation runs once its objects are read
// (LevelLoading.h): the switch to a level that replaces the scene, the additive step and the
// start-up step of "mainData".
//
// InitializePlayerLevels enters these steps, the level path resolution (ResolveLevelPaths), the
// build's level list and the DontDestroyOnLoad roots in the loading layer's hook tables;
// CleanupPlayerLevels removes them and forgets the state.
//
// Steps of subsystems that sit above the player or that this engine does not have (the on-screen
// keyboard, text and render-texture caches, the managed runtime's collection, particles,
// renderers, delayed calls, physics, quality settings, lightmaps, the time manager) go through
// PlayerLevelServices, which the subsystems present fill in; an entry left null is skipped.
//
// Main thread only.

#include <string>
#include <vector>

#include "Runtime/Services/PlayerLevelServices.h"

class Object;
class AwakeAfterLoadQueue;
struct CallbackList;

// Enters the level steps in the loading layer (level loads, the unused-asset collector's roots).
void InitializePlayerLevels();
// Removes them and resets the level state.
void CleanupPlayerLevels();

// --- Level state ---
// The build index of the loaded level: 0 once the start-up level ("mainData") is in, -1 before it
// and for a downloaded level loaded by name.
int GetLoadedLevelIndex();
// The loaded level's name: the build's name for its index, or for a downloaded level loaded by
// name ("BuildPlayer-<name>", index -1) that name; empty before the first level switch.
const std::string& GetLoadedLevelName();
// Keeps the object's game object (for a component) or the object itself, with every loaded object
// it references (directly or through other objects), across level switches. Null is reported; an object already
// listed is listed once.
void DontDestroyOnLoad(Object* object);
// The listed instance ids, in the order listed (entries of destroyed objects are dropped at the
// next level switch).
const std::vector<int>& GetDontDestroyOnLoadList();

// The number of levels of the build settings (0 without build settings).
int GetLevelCount();
// Whether the level of that name is held as a downloaded memory stream ("BuildPlayer-<name>").
bool IsLevelStreamLoaded(const std::string& levelName);
// Whether the preload manager is loading or has operations queued.
bool IsLoadingLevel();
// Finds the files of a level: by name as a downloaded stream when levelIndex is -1 and the stream
// is loaded ("BuildPlayer-<name>", "BuildPlayer-<name>.sharedAssets", out index -1, the name
// remembered until that load completes); else by build index (looked up by name when -1): the
// build's data file of the level ("mainData" for 0, "level<i-1>" after it) when that file exists,
// with "sharedassets<i>.assets". A level the build settings do not list, or whose file is not
// there, is reported ("Level '<name>' (<index>) couldn't be loaded because it has not been added
// to the build settings. ...") and gives false with empty paths and index -1. The loading layer's
// LoadLevel and LoadLevelAsync come here through its hook table.
bool ResolveLevelPaths(const std::string& levelName, int levelIndex, std::string& outLevelPath,
                       std::string& outSharedAssetsPath, int& outLevelIndex);

// Invoked by DestroyWorld after the scene and its level managers are gone.
CallbackList& GetSceneUnloadedCallbacks();

// --- Level steps ---
// Replaces the scene with the queued level (see the .cpp for the order of its steps).
void PlayerSwitchLevel(int levelIndex, const std::string& levelPath, AwakeAfterLoadQueue& queue);
// Adds the queued level to the scene; of its level managers only the lightmaps are kept (merged
// into the current ones).
void PlayerLoadLevelAdditive(const std::string& levelPath, AwakeAfterLoadQueue& queue);
// The first level at start-up: the level managers of "mainData" replace the current ones.
void PlayerLoadMainDataLevel(AwakeAfterLoadQueue& queue);

// Destroys every game object that is neither persistent nor carries hide flag DontSave (4) (roots
// with their hierarchies first), then the level managers, then runs the scene-unloaded callbacks
// and prints "UnloadTime: <ms> ms". A replacing level switch unloads the old level with it.
void DestroyWorld();
