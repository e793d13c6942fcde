#pragma once
// The demo controller: an animator controller of our own for the lobby's skinned dancer over the
// demo dances (DemoDancesBuild.h). "Dancer Controller" has one layer whose state machine "Base"
// has one state "Dance"; it plays a 1D blend tree on the float parameter "Speed" (default 0) over
// the dances in the order given, at thresholds 0, 1, 2, … (with the three demo dances: Sway at 0,
// Spin at 1, Bounce at 2). The layer's skeleton mask names every bone of the skinned dancer, so
// that the layer carries the root motion of the avatar's root-motion bone. Its table of strings holds every name it hashes. "mainData"'s resource
// manager lists it under "demo controllers/<name>".

#include <map>
#include <string>
#include <vector>

#include "Runtime/Animator/RuntimeAnimatorController.h"

class AnimationClip;
class AnimatorController;
namespace tarvok::builder
{
struct ControllerDesc;
}

inline constexpr const char* kDemoControllerResourceFolder = "demo controllers";

// Null (reported) when the AnimatorController class is not registered or there are no clips.
AnimatorController* MakeDemoController(const std::vector<AnimationClip*>& dances);
void DestroyDemoController(AnimatorController*& controller);

// An animator controller of that name over the description's constant, playing the clips, with
// the table of the names it hashes (id to name); null when it cannot be made.
AnimatorController* MakeAnimatorController(const char* name, const tarvok::builder::ControllerDesc& desc,
                                           const RuntimeAnimatorController::AnimationClipVector& clips,
                                           const std::map<uint32_t, std::string>& names);
