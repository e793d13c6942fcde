#pragma once
// The dancers' content packages and the stage's dance manager, made by the data builder:
//  - "Dancer.orvel3d" and "Heron.orvel3d" (the built-in packages' folder): per dancer model a
//    humanoid prefab over the "Dancer Humanoid" avatar (DemoHumanoidBuild.h: MakeHumanoidModel;
//    Heron another body on the same skeleton) with the dancers' behaviours: the event hub, the
//    dancer state, the bounce appearance (a tenth of its size until it bounces in) and the speed
//    sync driven by the analyser's "Dancer Beat" channel;
//  - per dance its controller package ("Groove0000.orvel3d", "Sway0000.orvel3d"): the dance state
//    "Dance" (tagged "Dance"), the states "Falling" and "Confirmation", the integer "Variant";
//    "Sway0000" is an override controller over the groove's controller with its dance clip swapped,
//    so every dance fits every humanoid dancer;
//  - the "Dance Manager" object of "mainData" (AddDanceManagerObject): DanceManager,
//    LoadAssetFromAssetBundle, DanceVariationEffect, TouchLookController, SoundEffectPlayer and
//    MessageRouter, with the analyser's two dancer channels ("Dancer Beat", "Dancer Treble") on
//    the analyser's object;
//  - the second stage's "Streaming Dance Manager" (AddStreamingDanceManagerObject), which loads its
//    dancers' packages when a set-up needs them, behind its wait object, and carries the stage's
//    own introduction and touch and look-at controller.
#include <cstdint>
#include <string>
#include <vector>

class GameObject;
class MonoScript;
class Object;
class SerializedFileWriter;
class Shader;

// The script assets the second stage's manager object is made of.
struct StreamingManagerScripts
{
    MonoScript* loader = nullptr;       // LoadAssetFromAssetBundle
    MonoScript* manager = nullptr;      // StreamingDanceManager
    MonoScript* introduction = nullptr; // IntroductionSequence
    MonoScript* touchLook = nullptr;    // TouchLookController
};

// The second stage's "Streaming Dance Manager" (LoadAssetFromAssetBundle, StreamingDanceManager,
// IntroductionSequence and TouchLookController over the given script assets, the waitObject as its
// wait object), added to the writer under local IDs from nextLocalID; the caller destroys it after
// the write (null, reported, when it could not be made).
GameObject* AddStreamingDanceManagerObject(SerializedFileWriter& writer, int32_t& nextLocalID, const StreamingManagerScripts& scripts,
                                           GameObject& waitObject);

// Writes the four packages into the folder; false (reported) when one could not be written.
bool BuildDancerPackages(const std::string& folder, Shader* diffuse);

// Adds the manager object to the file and the dancer channels to the analyser's object (both need
// the script assets among madeObjects); the returned object is the caller's to destroy after the
// write (null, reported, when it could not be made).
GameObject* AddDanceManagerObject(SerializedFileWriter& writer, const std::vector<Object*>& madeObjects, GameObject* analyserObject);
