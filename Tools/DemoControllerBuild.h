#pragma once
// The demo controller: an animator controller of our own for the lobby's skinned dancer over the
// demo dances (DemoDancesBuild.h). "Dancer Controller" has one layer whose state machine "Base"
// has one state "Dance"; it plays a 1D blend tree on the float parameter "Speed" (default 0) over
// the dances in the order given, at thresholds 0, 1, 2, … (with the three demo dances: Sway at 0,
// Spin at 1, Bounce at 2). The layer's skeleton mask names every bone of the skinned dancer, so
// that the layer carries the root motion of the avatar's root-motion bone. Its table of strings holds every name it hashes. "mainData"'s resource
// manager lists it under "demo controllers/<name>".

#include <vector>

class AnimationClip;
class AnimatorController;

inline constexpr const char* kDemoControllerResourceFolder = "demo controllers";

// Null (reported) when the AnimatorController class is not registered or there are no clips.
AnimatorController* MakeDemoController(const std::vector<AnimationClip*>& dances);
void DestroyDemoController(AnimatorController*& controller);
