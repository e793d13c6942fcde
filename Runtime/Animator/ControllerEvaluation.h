#pragma once
// One frame of a controller: every state machine steps (EvaluateStateMachines), then every layer
// plays its current and next state's leaves into slots, blends them into the layer's values,
// motion and human pose and lays them over the layers below (EvaluateController); for humanoid
// avatars the feet pivot and the body transform follow. Nothing here allocates: every buffer comes
// from the animator's memory and workspace.

#include <cstdint>

#include "Runtime/Animator/AnimatorMemory.h"
#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/StateLeaves.h"
#include "Runtime/Animator/StateMachineEvaluation.h"

namespace tarvok::animation
{
// What the controller evaluation reads of the animator's binding: the leaves' context (avatar,
// animation set with its read states, defaults, node value map), the controller constant and, per
// layer, whether it carries the root motion (null: no layer does).
struct ControllerEvaluationContext
{
    StateLeavesContext m_Leaves;
    const ControllerConstant* m_Controller = nullptr;
    const uint8_t* m_RootMotionLayers = nullptr;
};

// The context of an animator's scene binding: its value binding record (avatar, controller,
// animation set, scene defaults, node value map, root-motion layers) with the animator's per-clip
// read states.
ControllerEvaluationContext ControllerEvaluationContextOf(const AnimatorValueBinding& binding,
                                                          AnimationSetMemory* readStates);

// The lengths of the animation set's clips (stop − start time), for the blend trees' durations.
BlendTreeClipLengths AnimationSetClipLengths(const AnimationSet* set);

// Steps every state machine once. Motion-set weights no layer sets are 0; a machine that no layer
// plays with motion set 0 gets no goto-state record.
void EvaluateStateMachines(const ControllerEvaluationContext& context, const AvatarInput& input, AvatarMemory& memory,
                           AvatarWorkspace& workspace);

// Plays one layer; output is the output values for layer 0 (its first full-weight leaf writes
// straight into them, reported through done), null for the others. Returns the slots used.
uint32_t EvaluateLayer(const ControllerEvaluationContext& context, const AvatarInput& input, uint32_t layerIndex,
                       AvatarMemory& memory, AvatarWorkspace& workspace, ValueArray* output, bool& done);

// Lays a layer's motion over the output motion: layer 0 copies it, later layers of weight above 0
// blend (override) or add (additive) the parts the flags and mask select.
void LayerBlendMotion(const MotionOutput& layerMotion, uint32_t layerIndex, float weight, bool additive,
                      MotionOutput& output, bool rootMotion, bool human, const human::HumanPoseMask& mask);
// Lays a layer's human pose over the full pose (and the base pose when the mask has the root):
// layer 0 copies it through its mask into both; fingers only for the hands the human has.
void LayerBlendHumanPose(const human::Human& human, const human::HumanPose& layerPose,
                         const human::HumanPoseMask& mask, uint32_t layerIndex, float weight, bool additive,
                         human::HumanPose& fullPose, human::HumanPose& basePose);

// The feet pivot weight from the feet speeds: towards the slower foot, 0.5 for equal speeds.
float FeetPivotWeight(float leftSpeed, float rightSpeed);

// All layers, then the body step.
void EvaluateController(const ControllerEvaluationContext& context, const AvatarInput& input, AvatarOutput& output,
                        AvatarMemory& memory, AvatarWorkspace& workspace);

// The same two steps over an animator's scene binding (ControllerEvaluationContextOf).
void EvaluateStateMachines(const AnimatorValueBinding& binding, AnimationSetMemory* readStates, const AvatarInput& input,
                           AvatarMemory& memory, AvatarWorkspace& workspace);
void EvaluateController(const AnimatorValueBinding& binding, AnimationSetMemory* readStates, const AvatarInput& input,
                        AvatarOutput& output, AvatarMemory& memory, AvatarWorkspace& workspace);
} // namespace tarvok::animation
