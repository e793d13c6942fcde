#pragma once
// The lobby's humanoid dancer, made by the data builder for "mainData":
//  - two humanoid dances of muscle curves over the humanoid's body (AvatarBuilder.h's demo
//    humanoid): "Groove" (2 s: the spine and chest rock, the head nods, the arms swing against the
//    legs' steps) and "Reach" (2 s: the arms rise in turn over the head while the chest twists and
//    the knees bend); each holds its root at the body centre of the rest pose (the human's mass
//    centre, the clip's start too, so that the root keeps that height in the pose) and turns no
//    root, so the dancer stays on its spot, and carries the feet's goals at their rest places.
//    Under the avatar builder's swing-twist frames an arm's z axis points up: its Front-Back
//    muscle lowers it from the rest T. Listed under "demo dances/<name>".
//  - "Humanoid Controller": one layer with the IK pass, its state machine "Base" plays "Groove"
//    and "Reach" (looping states of the same names) one after the other, each handing over to the
//    other at exit time 0.9 in a cross-fade of a quarter of the state; a float "Speed" that nothing
//    reads (the dancers' script sets it on every animator). Listed under "demo controllers/<name>".
//  - "Dancer Humanoid", turned half round to face the PhotoBooth camera: the game object
//    hierarchy of the humanoid's bones, a blocky skinned body
//    over them (DemoMeshesBuild.h: MakeBlockFigure), the animator of that controller over the
//    "Dancer Humanoid" avatar (root motion not applied) and the game's DancerController script,
//    which in the IK pass plants both feet on the floor and turns the head toward the
//    "PhotoBooth" camera.

#include <vector>

class AnimationClip;
class AnimatorController;
class Avatar;
class Object;
class SerializedFileWriter;
class Shader;

// Null/empty (reported) when the classes are not registered.
std::vector<AnimationClip*> MakeHumanoidDances();
AnimatorController* MakeHumanoidController(const std::vector<AnimationClip*>& dances);

// Adds the humanoid dancer (its mesh, material, game objects, animator and script) to the file;
// what it makes goes into made for the caller to destroy after the write. False (reported) when
// the dancer could not be made.
bool AddHumanoidDancer(SerializedFileWriter& writer, Shader* diffuse, const std::vector<Object*>& madeObjects,
                       Avatar* avatar, AnimatorController* controller, std::vector<Object*>& made);

// A humanoid dancer model for a content package, as live objects: the hierarchy of the humanoid's
// bones under a root of the given name, a blocky skinned body over them (its segments' thickness
// scaled by bodyScale) in a diffuse material of the tint, and an animator over the avatar (no
// controller: the dance manager gives it the dance's). Everything made goes into made, root first,
// for the caller to destroy after the write; null (reported) when the classes are missing.
class GameObject;
struct ColorRGBAf;
GameObject* MakeHumanoidModel(const char* name, float bodyScale, const ColorRGBAf& tint, Shader* diffuse, Avatar* avatar,
                              std::vector<Object*>& made);
