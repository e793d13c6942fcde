#pragma once
// The data builder: makes the player's data files from objects built in code and written with
// SerializedFileWriter.
//   "mainData"  the global managers (BuildMainData)
//   "level0"    level 1's scene, "level1" level 2's (BuildLevelFile); level 0 is "mainData" itself
//   "dancers.bundle"  an asset bundle with a dancer prefab (BuildDancerBundle)
// The engine classes the files hold must be registered first (StartDataBuildClasses), and are
// torn down again by StopDataBuildClasses.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"

class GameObject;
class Object;
class SerializedFileWriter;
struct DefaultResources;

// The scene-wide look of a level, written as its RenderSettings (the class's reset values by
// default).
struct LevelRenderSettings
{
    ColorRGBAf ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
    bool fog = false;
    int fogMode = 3; // 1 linear, 2 exponential, 3 exponential squared
    ColorRGBAf fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.01f;
    float linearFogStart = 0.0f;
    float linearFogEnd = 300.0f;
    float haloStrength = 0.5f;
    float flareStrength = 1.0f;
};

// A light of a level: a root game object of that name with a Transform and a Light.
struct LevelLight
{
    std::string name = "Light";
    int type = 2; // 0 spot, 1 directional, 2 point
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    int renderMode = 0; // 0 auto, 1 important (per pixel), 2 not important (per vertex)
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool drawHalo = false;
    int shadows = 0; // 0 none, 1 hard, 2 soft
    float shadowStrength = 1.0f;
    Vector3f position;
    Vector3f eulerDegrees; // the light shines along its local +Z
};

// Adds a RenderSettings with those values under nextLocalID (then advanced) and returns it for the
// caller to destroy after the write; null when the program's class 104 is not the engine's render
// settings (the data builder's tests register a stand-in) or it could not be added (reported).
Object* AddRenderSettings(SerializedFileWriter& writer, int32_t& nextLocalID, const LevelRenderSettings& settings);
// Adds a light's game object with its Transform and Light under ascending local IDs from
// nextLocalID and returns the game object for the caller to destroy after the write; null
// (reported) when the light class is missing or the type is not 0..3.
GameObject* AddLightObject(SerializedFileWriter& writer, int32_t& nextLocalID, const LevelLight& light);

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
    // When set, the level's RenderSettings, written before its game objects.
    const LevelRenderSettings* renderSettings = nullptr;
    // Light objects, written after the dancers.
    std::vector<LevelLight> lights;
    // When set, the demo meshes (DemoMeshesBuild.h) are written as assets of the level, after
    // everything else.
    bool demoMeshes = false;
    // When set (with mainDataScripts, holding the scripts), the level's own "Streaming Dance Manager" with
    // its wait object "Dancer Loading" (an inactive light the manager's copies show while loading).
    bool streamingDanceManager = false;
    // When set, the mirror hall's own content (MirrorHallBuild.h) is written after the entrance:
    // it refers to these built-in resources and to the game's script assets in "mainData" by
    // these local IDs (class name to local ID).
    const DefaultResources* mirrorHallResources = nullptr;
    const std::map<std::string, int32_t>* mainDataScripts = nullptr;
    // When set (with mainDataScripts), the stage's music-driven effects (StageEffectsBuild.h),
    // referring to these built-in resources: the whole set, or the smaller one.
    const DefaultResources* stageEffectsResources = nullptr;
    bool wholeStageEffects = true;
    // When set (with mainDataScripts), the dance scene's bootstrap, camera rig and rails
    // (StageCameraBuild.h), written last; with hallCameraRails the mirror hall's own rails.
    bool cameraWork = false;
    bool hallCameraRails = false;
    // When set (with cameraWork), the stage's marker, its camera and a touchable prop
    // (StageCameraBuild.h), referring to these built-in resources, written after the camera work.
    const DefaultResources* touchWorkResources = nullptr;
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
// editor module's slot (index 1, never loaded by the player), the game's shared module and its
// script module.
std::vector<std::string> GetMainDataAssemblyNames();

// Writes "mainData" at path with the global managers, which are destroyed again afterwards, level
// 0's render settings (the defaults, with the built-in resources a sky material of the
// "Skybox/Gradient" shader; where the program's class 104 is the engine's) and the first level's
// scene; with the built-in resources (and the mesh classes) that scene holds seven mesh renderers
// of the built-in meshes, five of them in the PhotoBooth camera's view, and three cameras
// (PhotoBooth, StageMonitor, StageDeferred). With
// outEntranceScriptLocalID, the local ID of the StageEntrance script asset in it (0 when none).
// With outScriptLocalIDs, the local IDs of every game script asset in it by class name.
bool BuildMainData(std::string_view path, const DefaultResources* resources = nullptr,
                   int32_t* outEntranceScriptLocalID = nullptr,
                   std::map<std::string, int32_t>* outScriptLocalIDs = nullptr);

// Builds the level's scene from code (game objects with transforms: one "Stage" root per root, its
// dancers as children, each dancer's bones as a chain below it, then the lights), writes the
// render settings when given, then every game object and component under ascending local IDs in
// creation order, destroys the scene and returns whether the
// file was written. Counts below 0 are reported and refused.
bool BuildLevelFile(std::string_view path, const LevelDescription& description);

// Writes an uncompressed bundle "dancers" whose main asset is the prefab "Dancer" (a game object
// with a chain of four bones).
bool BuildDancerBundle(std::string_view path);

// The whole build into outputFolder (created when missing): the built-in resource file
// "Library/orvel default resources" (DefaultResourcesBuild.h), "mainData" (tag manager, script
// mapper, build settings listing the levels "Lobby" (level 0, "mainData" itself), "Stage" and "Props",
// resource manager), "level0" (level 1: a stage of dancers and the StageEntrance script object),
// "level1" (level 2: props, loaded by the player's level self-check), each level with its render
// settings, and "dancers.bundle". Every file is written atomically (a link or FIFO at its name is
// replaced, and a build that fails or is killed leaves each earlier file whole). False (reported)
// when a file could not be written.
bool BuildPlayerData(const std::string& outputFolder);
