#pragma once
// Writing an animator's evaluated results into the scene through its AvatarBinding and
// SceneBinding (AnimatorSceneBinding.h): the skeleton pose onto bone transforms, the exposed
// transforms of a flattened hierarchy, the generic transform values, the animator's own transform,
// float and bool values of components, scripts and game objects, object references, and the
// combined transform-changed notifications.
//
// Value k of a position, rotation or scale record is element k (counted within its kind over all
// records) of the ValueArray's position, quaternion or scale values; float record i is float i and
// object-reference record i is integer i (an instance id). Rotations are normalised (reciprocal
// square root estimate with two Newton steps) before they are stored. Records cleared because
// their object was destroyed (kind 0, null target) are skipped; an index outside the array is
// skipped too.
//
// WriteSkeletonPose and WriteTransformValues store local values without any message, so that
// they may run in the animator's final-pose job; everything else runs on the main thread.

#include "Runtime/Animator/AnimatorSceneBinding.h"
#include "Runtime/Animator/Skeleton.h"

class Object;
class Transform;

namespace tarvok::animation
{
// Nodes 1 to count − 1 with a bound transform: local position and rotation (node 0 never).
void WriteSkeletonPose(const AvatarBinding& binding, const skeleton::SkeletonPose& pose);
// Each exposed transform takes its pose node's translation and rotation as world position and rotation.
void WriteExposedTransforms(const AvatarBinding& binding, const skeleton::SkeletonPose& pose);
// Every transform value record except those of skipped (null: none skipped).
void WriteTransformValues(const SceneBinding& binding, const ValueArray& values, Transform* skipped);
bool HasRootTransformValues(const SceneBinding& binding);
// The animator's own transform from the root indices, then one notification with what was written.
void WriteRootTransformValues(const SceneBinding& binding, const ValueArray& values, Transform& transform);
// Floats and bools; each run of in-place writes (kinds 5 and 6) on one object is followed by one
// after-load notification of that object (notify, NotifyAnimatedObject by default).
void WriteFloatValues(const SceneBinding& binding, const ValueArray& values);
void WriteFloatValues(const SceneBinding& binding, const ValueArray& values, void (*notify)(Object&));
void WritePPtrValues(const SceneBinding& binding, const ValueArray& values);
// The scene binding's mask to the root (or each of its children), then the avatar binding's
// mask less those flags.
void NotifyBoundTransforms(Transform& root, const SceneBinding* sceneBinding, const AvatarBinding* avatarBinding,
                           bool childrenOnly);
void NotifyAvatarTransforms(Transform& root, const AvatarBinding* avatarBinding, bool childrenOnly, int excluded);
} // namespace tarvok::animation
