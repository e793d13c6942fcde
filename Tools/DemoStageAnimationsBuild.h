#pragma once
// The lobby's legacy stage animations: two looping legacy clips of our own, each played by an
// Animation component (class 111) on the object it animates, automatically from the first frame.
//   "Lamp Pulse" on "Red Lamp"  2 s: the lamp's colour (the Light's "m_Color", its green) warms
//                               from its stored red (green 0.1) to orange (0.45) and back, a
//                               cosine at one beat a second;
//   "Lamp Flicker" on "Red Lamp" 2 s: the second clip of the red lamp's Animation (not played
//                               automatically; a script may cross-fade between the
//                               two): its green flickers between 0.1 and 0.3, four beats a second;
//   "Floor Glow" on "Floor"     4 s: the floor material's "_Color" glows cool: green rises to 1.12
//                               and blue to 1.2 above white and fall back, a quarter turn apart,
//                               written into the floor renderer's own material instance.
// Both clips keep only keyframe curves (legacy, wrap mode loop); "mainData"'s resource manager
// lists them under "stage animations/<name>" so that the player can report them.

#include <vector>

class AnimationClip;
class GameObject;
class SerializedFileWriter;

inline constexpr const char* kStageAnimationResourceFolder = "stage animations";
inline constexpr const char* kLampPulseClipName = "Lamp Pulse";
inline constexpr const char* kFloorGlowClipName = "Floor Glow";
inline constexpr const char* kLampFlickerClipName = "Lamp Flicker";

struct StageAnimationClips
{
    AnimationClip* lampPulse = nullptr;
    AnimationClip* floorGlow = nullptr;
    AnimationClip* lampFlicker = nullptr;
};

// The clips, made fresh; all null (reported) when the AnimationClip class is not registered.
StageAnimationClips MakeStageAnimationClips();
void DestroyStageAnimationClips(StageAnimationClips& clips);

// Adds an Animation component that plays the clip automatically (looping) to the game object and
// the component to the file; the further clips join its clip list without playing. False
// (reported) when the Animation class is not registered, or the clip or component cannot be added.
bool AddStageAnimation(SerializedFileWriter& writer, GameObject& gameObject, AnimationClip& clip,
                       const std::vector<AnimationClip*>& furtherClips = {});
