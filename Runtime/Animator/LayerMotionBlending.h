#pragma once
// Laying one controller layer's motion record over the result of the layers before it.
//
// The record's fields fall in four groups, each processed only under its condition:
//   1. m_DX and m_GravityWeight: root motion, or a human with the mask's root bit (bit 0);
//   2. m_MotionX, m_MotionStartX, m_MotionStopX: root motion;
//   3. m_PrevRootX, m_PrevLeftFootX, m_PrevRightFootX: a human whose mask holds both legs' muscles
//      (bits 19 to 34, MaskIncludesPreviousRootAndFeet);
//   4. m_TargetX: a human with the mask's root bit.
// Without root motion and without a human nothing changes. The caller calls these only for layer
// weights above 0.
//
// Override (BlendMotionOutputLayer) moves each selected transform of the accumulated record towards
// the layer's by the weight: translations linearly, rotations by normalised linear blending along
// the short arc, scales geometrically per lane (the sign of the layer's scale above weight 0.5, the
// accumulated one's otherwise). At weight 1 or more, or a weight that is not a number, the selected
// groups are copied instead, so the layer's values arrive unchanged.
//
// Additive (AddMotionOutputLayer) composes the layer's transform scaled down by the weight onto the
// accumulated one: translation × w, rotation (w·x, w·y, w·z, w) normalised (the tangent of the half
// angle scales with the weight), scale sign(s)·|s|^w per lane; the gravity weight adds w times the
// layer's. There is no shortcut for weight 1.

#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/HumanPoseMask.h"
#include "Runtime/Animator/MotionOutput.h"

namespace tarvok::animation
{
void BlendMotionOutputLayer(MotionOutput& accumulated, const MotionOutput& layer, float weight, bool rootMotion,
                            bool human, const human::HumanPoseMask& mask);
void AddMotionOutputLayer(MotionOutput& accumulated, const MotionOutput& layer, float weight, bool rootMotion,
                          bool human, const human::HumanPoseMask& mask);


// One transform of each operation, for the groups above.
math::xform BlendMotionLayerX(const math::xform& accumulated, const math::xform& layer, float weight);
math::xform AddMotionLayerX(const math::xform& accumulated, const math::xform& layer, float weight);
} // namespace tarvok::animation
