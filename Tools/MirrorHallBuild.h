#pragma once
// The mirror hall's own content (the second stage's scene, written into its level file): an
// orbiting lantern that circles the dancer's place and faces it, two follow cameras drawn as
// insets of the frame (a FollowCamera behind the lantern, drifting on noise, and a ChaseCamera
// above and behind it), a few gravity-free prop balls with rigid bodies held by a plane attractor
// and a point attractor, the song title ring round the dancer's feet (the built-in dynamic font
// "Arial.ttf" and its material), and the camera backdrop: a quad that shows the device camera's
// picture behind the stage and disables itself without a device. The chase camera's inset glows
// through the replacement mask effect (the built-in "Hidden/Mask Replacement" and "Hidden/Mask
// Composite" shaders); a gesture cue swipes to the next dancer a second after the hall's streaming
// manager set up its first.
//
// Its behaviours are the game's scripts, whose assets "mainData" holds: each is referred to across
// the files by its local ID there; the built-in meshes, shaders and font by theirs in the built-in
// resource file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GameObject;
class Object;
class SerializedFileWriter;
struct DefaultResources;

// The local IDs in "mainData" of the game's script assets, by class name.
using ScriptAssetLocalIDs = std::map<std::string, int32_t>;

// The names the player's scripts look the hall's objects up by.
inline constexpr const char* kHallFollowCameraName = "Hall Follow Camera";
inline constexpr const char* kHallChaseCameraName = "Hall Chase Camera";
inline constexpr const char* kHallLanternName = "Hall Lantern";
inline constexpr const char* kHallPropName = "Hall Prop"; // "Hall Prop 0", "Hall Prop 1", ...
inline constexpr const char* kHallTitleRingName = "Hall Title Ring";
inline constexpr const char* kHallBackdropName = "Hall Camera Backdrop";
inline constexpr const char* kHallGestureCueName = "Hall Gesture Cue";
inline constexpr int kHallPropCount = 5;

// Adds the hall's content to the level's writer under ascending local IDs from nextLocalID
// (advanced). The made game objects go to roots and the other made objects (materials, the script
// stand-ins) to assets, for the caller to destroy after the write. Nothing (and true) when a class
// the hall's objects are made of is not registered; false (reported) when a script asset or a
// built-in object is missing, and what was made is still handed back.
bool AddMirrorHallContent(SerializedFileWriter& writer, int32_t& nextLocalID, const DefaultResources& resources,
                          const ScriptAssetLocalIDs& scripts, std::vector<GameObject*>& roots, std::vector<Object*>& assets);
