#pragma once
// The camera work and scene wiring of a stage level (written into each dance scene's level file):
// the scene's bootstrap ("Scene Bootstrap", a SceneBootstrap that finds the lobby's persistent
// bridge and dance manager and re-attaches the bridge), the camera rig ("Camera Rig", a CameraRig
// whose three presets chain the level's rails) and the rails themselves ("Camera Rail 1" ... 3,
// each a CameraRail that moves the lobby's main camera "PhotoBooth" along a position path while it
// looks at a look path's point; the paths are LinePath and CirclePath objects found by name).
//
// The lobby's stage: the first rail is a short push in towards the dancer, the second a slow drift
// across the stage and the third an arc round the dancer's place. The mirror hall has rails of its
// own (their objects and paths named with "Hall " before the lobby's names): a glide down towards
// its mirror floor, a slow dolly low along it and an arc at the lantern's height. Each preset ends
// when its position path ended, and after the third the rig goes round to the first again.
//
// The touch work of a stage level (AddStageTouchWork): the marker "Touch Marker" (a
// ViewportMarker with an Animator whose controller shows its picture, the child "Marker Picture",
// while the bool "Marker" is set and hides it, at scale 0, while it is clear), the camera it is
// placed by ("Marker Camera", orthographic, drawn over the stage, seeing the marker's layer alone)
// and a touchable prop, "Speaker Box" (our own mesh, a box collider round its cabinet, and a
// TouchableProp, which joins the dance manager's set when the scene comes in).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameObject;
class Object;
class SerializedFileWriter;
struct DefaultResources;

// The names the player's scripts and reports look the objects up by.
inline constexpr const char* kStageCameraRigName = "Camera Rig";
inline constexpr const char* kStageBootstrapName = "Scene Bootstrap";
inline constexpr const char* kStageRailCameraName = "PhotoBooth";
inline constexpr int kStageRailCount = 3;
inline constexpr const char* kHallRailPrefix = "Hall ";

// Whose rails: the lobby's stage or the mirror hall.
enum class StageCameraRails
{
    kLobby,
    kHall,
};

inline constexpr const char* kStageMarkerName = "Touch Marker";
inline constexpr const char* kStageMarkerPictureName = "Marker Picture";
inline constexpr const char* kStageMarkerCameraName = "Marker Camera";
inline constexpr const char* kStageMarkerShownBool = "Marker";
inline constexpr const char* kStageTouchPropName = "Speaker Box";

// Adds the objects under ascending local IDs from nextLocalID (advanced), referring to the game's
// script assets in "mainData" by their local IDs there (class name to local ID). Made game objects
// go to roots, the script stand-ins to assets, for the caller to destroy after the write. False
// (reported) when a script asset is missing; what was made is still handed back.
bool AddStageCameraWork(SerializedFileWriter& writer, int32_t& nextLocalID, const std::map<std::string, int32_t>& scripts,
                        std::vector<GameObject*>& roots, std::vector<Object*>& assets, StageCameraRails rails);

// Adds the marker, its camera and the touchable prop the same way, with their meshes, materials,
// clips and controller as assets of the level (the built-in sphere and shaders referred to in the
// built-in resource file). Nothing (and true) when a class they are made of is not registered;
// false (reported) when a script asset or a built-in object is missing.
bool AddStageTouchWork(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                       const std::map<std::string, int32_t>& scripts, std::vector<GameObject*>& roots, std::vector<Object*>& assets);
