#pragma once
// The demo dances: animation clips the data builder makes from motion of its own, for the lobby's
// skinned dancer (bones "Hips", "Hips/Head", "Hips/Left Arm", "Hips/Right Arm"; its renderer's
// blend shapes "Face.Puff" and "Face.Stretch"):
//   "Sway"    2 s: the hips sway from side to side and lean with it, the arms swing against them,
//             the face puffs on every beat; events "Step" ("left", "right") on the beats
//   "Spin"    3 s: one whole turn of the hips with the arms out and the head spotting; its rotation
//             curves are stored compressed; events "Spin" at the start and "Land" at the end
//   "Bounce"  1.5 s: the hips drop and spring up three times, squashing and stretching, the head
//             nodding; an event "Clap" (int 1 to 3) at each landing
// Each keeps its keyframe curves and events and carries animator data made from them by the clip
// builder (ClipBuilder.h: the transform curves streamed, the blend-shape curves sampled into
// dense rows, a generic binding per value), so it is a generic animator clip. The animator data
// also holds the body's motion over the floor in the built-in motion slots ("MotionT.x" and
// "MotionT.z", streamed after the transforms, bound as muscle curves of the animator): Sway steps
// sideways, Spin travels a small circle, Bounce hops forwards and back, each back at its start by
// the clip's end, so the dancer's root motion never drifts away. They are listed by
// "mainData"'s resource manager under "demo dances/<name>".

#include <vector>

class AnimationClip;

inline constexpr const char* kDemoDanceResourceFolder = "demo dances";

// Gives a clip of transform keyframe curves its animator data the same way (the curves streamed,
// a generic binding per transform), so that an animator plays it; false (reported) when it could
// not be made, the clip then staying a legacy one.
bool AttachTransformAnimatorData(AnimationClip& clip);

// The three clips, made fresh; empty (reported) when the AnimationClip class is not registered.
std::vector<AnimationClip*> MakeDemoDances();
void DestroyDemoDances(std::vector<AnimationClip*>& clips);
