#pragma once
// The data builder: makes the player's data files from objects built in code and written with
// SerializedFileWriter.
//   "mainData"  the global managers (BuildMainData)
//   "level0"    level 1's scene, "level1" level 2's (BuildLevelFile); level 0 is "mainData" itself
//   "dancers.bundle"  an asset bundle with a dancer prefab (BuildDancerBundle)
// The engine classes the files hold must be registered first (StartDataBuildClasses), and are
// torn down again by StopDataBuildClasses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Object;
class SerializedFileWriter;
struct DefaultResources;

// The scene of a level: roots, each with a line of dancers, each dancer a chain of bones.
struct LevelDescription
{
    const char* rootName = "Stage"; // roots are named rootName0, rootName1, ...
    int roots = 1;
    int dancersPerRoot = 4;
    int bonesPerDancer = 3;
    // When positive: the local ID in "mainData" of the StageEntrance script asset, and the level
    // gets a game object "StageEntrance" with a behaviour of that script.
    int32_t entranceScriptLocalID = 0;
};

// The engine's object start-up and shut-down (the shell's StartEngineObjects: every class the
// player has); the runtime itself (memory manager, init callbacks) must already be started.
void StartDataBuildClasses();
void StopDataBuildClasses();

// Makes the global managers that "mainData" holds (those whose classes exist: the tag manager,
// with the app's tags and layers; the script manager with its module list, listing the script
// assets of the game's module, which follow the managers in the file) and adds them under ascending local IDs from 1, in the order of
// their manager-context slots. The made objects are appended to madeObjects; the caller destroys
// them once written. With the built-in resources, the script mapper naming their shaders is among
// them (slot 4, after the tag manager).
void AddGlobalManagers(SerializedFileWriter& writer, std::vector<Object*>& madeObjects,
                       const DefaultResources* resources = nullptr);

// The module list of the script manager that "mainData" holds: the engine's managed module, the
// editor module's slot (index 1, never loaded by the player) and the game's script module.
std::vector<std::string> GetMainDataAssemblyNames();

// Writes "mainData" at path with the global managers, which are destroyed again afterwards, and
// the first level's scene; with the built-in resources (and the mesh classes) that scene holds six
// mesh renderers of the built-in meshes, four of them in the PhotoBooth camera's view. With
// outEntranceScriptLocalID, the local ID of the StageEntrance script asset in it (0 when none).
bool BuildMainData(std::string_view path, const DefaultResources* resources = nullptr,
                   int32_t* outEntranceScriptLocalID = nullptr);

// Builds the level's scene from code (game objects with transforms: one "Stage" root per root, its
// dancers as children, each dancer's bones as a chain below it), writes every game object and
// transform under local IDs from 1 in creation order, destroys the scene and returns whether the
// file was written. Counts below 0 are reported and refused.
bool BuildLevelFile(std::string_view path, const LevelDescription& description);

// Writes an uncompressed bundle "dancers" whose main asset is the prefab "Dancer" (a game object
// with a chain of four bones).
bool BuildDancerBundle(std::string_view path);

// The whole build into outputFolder (created when missing): the built-in resource file
// "Library/orvel default resources" (DefaultResourcesBuild.h), "mainData" (tag manager, script
// mapper, build settings listing the levels "Lobby" (level 0, "mainData" itself), "Stage" and "Props",
// resource manager), "level0" (level 1: a stage of dancers and the StageEntrance script object),
// "level1" (level 2: props, loaded by the player's level self-check) and "dancers.bundle". False
// (reported) when a file could not be written.
bool BuildPlayerData(const std::string& outputFolder);
