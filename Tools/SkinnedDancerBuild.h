#pragma once
// The lobby's skinned dancer: the dancer stand-in (DemoMeshesBuild.h) as a skinned mesh with a
// small skeleton (hips, head, left and right arm; bone names hashed by the standard CRC-32) and two
// blend shapes on its head ("Face.Puff" swells it, "Face.Stretch" draws it up), drawn by a
// SkinnedMeshRenderer whose bones are child game objects. The game's DancerController script on it
// turns the bones and changes the face every frame, until an animator dances them
// (DemoAnimatorBuild.h: the script then sets the animator's "Speed").

#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"

class GameObject;
class Mesh;
class Object;
class SerializedFileWriter;
class SkinnedMeshRenderer;
class Shader;

// The skeleton: name, parent (-1 the dancer's root), the bone's place in the mesh.
struct DancerBone
{
    const char* name;
    int parent;
    Vector3f position;
};
// Hips, Head, Left Arm, Right Arm (the demo avatars take their generic skeleton from these).
std::span<const DancerBone> SkinnedDancerBones();

// Null (reported) when the Mesh class is not registered.
Mesh* MakeSkinnedDancerStandIn();

// Adds the mesh, a material of the shader (none without one), the dancer's game object with its
// renderer and script (the script asset among madeObjects) and the bone game objects to the file.
// The made objects (the mesh, the material, the root game object) go into made, for the caller to
// destroy after the write; false (reported) when the dancer could not be made.
bool AddSkinnedDancer(SerializedFileWriter& writer, Shader* diffuse, const std::vector<Object*>& madeObjects,
                      std::vector<Object*>& made);

// Gives a dancer's skinned renderer its mesh and its render settings (best quality, updated off
// screen, no shadows received) and, with a shader, a material of that shader named and tinted as
// given on every sub-mesh, the material added to the file at nextLocalID (which it advances) and to
// made.
void SetUpDancerRenderer(SerializedFileWriter& writer, SkinnedMeshRenderer& renderer, Mesh* mesh, Shader* diffuse,
                         const char* materialName, const ColorRGBAf& tint, std::vector<Object*>& made,
                         int32_t& nextLocalID);

// Adds the game's DancerController behaviour (its script asset among madeObjects; none without
// one) to a dancer's game object, with tempo 1 and the dancer's number in its "danceIndex" field;
// with a stage mark, the script places the dancer there and turns it by stageTurn degrees about the
// vertical axis when it starts. False (reported) when the behaviour cannot be made.
bool AddDancerControllerScript(GameObject& dancer, const std::vector<Object*>& madeObjects, int danceIndex = 0,
                               const Vector3f* stageMark = nullptr, float stageTurn = 0.0f);
