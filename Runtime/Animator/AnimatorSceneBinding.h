#pragma once
// How an animator's evaluated results reach the objects of the scene. Built once per set-up of
// the animator's memory, from the transforms below the animator's game object:
// - AvatarBinding: which Transform takes the pose of each avatar skeleton node (full hierarchy),
//   or which direct children follow which skeleton nodes (flattened hierarchy: exposed transforms);
// - SceneBinding: one BoundValue per transform, float and object-reference value of the
//   controller's AnimationSetBindings, the indices of the values that drive the animator's own
//   transform, and the AnimatorValueBinding that the evaluation reads (the value constant actually
//   evaluated, the scene's default values, the skeleton-node-to-value map, the root-motion layers).
//
// Transforms are found by path hash (AppendPathHash, the CRC-32 of the "/"-joined names below the
// animator's transform, 0 for that transform itself) in one preorder walk; the first transform in
// preorder wins for a path that several share. A path that names no transform leaves its record
// unbound (kind 0, null target): such values are evaluated but never written.
//
// Every bound object is watched: when it is destroyed, every record pointing at it is cleared
// (null transform; a float or object-reference BoundValue to all zeros; a transform value record
// keeps its kind, since values are found by counting records per kind), so the writers
// (AnimatorWriteBack.h) pass over it. Destroying a binding stops the watching.
//
// Records come from the given allocator (alignment 4, BoundValue arrays zero-filled); the walk
// list is temporary. Main thread only.

#include <cstdint>

#include "Runtime/Animator/AnimationSetBindings.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Mono/IAnimationBinding.h"

class Transform;

namespace tarvok::animation
{
// One transform met by the preorder walk: its path hash, the transform and the avatar skeleton
// node it stands for (by path with the full hierarchy, by name id when flattened; −1 for none).
struct TransformWalkEntry
{
    uint32_t m_PathHash = 0;
    Transform* m_Transform = nullptr;
    int32_t m_NodeIndex = -1;
};

using TransformWalkList = dynamic_array<TransformWalkEntry>;

// Appends transform (with the path state it is reached by) and then its children's hierarchies in
// child order. matchNodePaths: node index by the avatar skeleton's m_ID (path hashes); otherwise by
// the avatar's m_SkeletonNameIDArray. Children that do not resolve are skipped.
void CollectTransforms(Transform& transform, uint32_t state, TransformWalkList& list, const AvatarConstant* avatar,
                       bool matchNodePaths);

// The first entry with the path hash, −1 when none.
int FindWalkEntryByPath(const TransformWalkList& list, uint32_t pathHash);

struct ExposedTransform
{
    Transform* m_Transform = nullptr;
    int32_t m_SkeletonIndex = -1; // its own skeleton node, −1 when none
    int32_t m_PoseIndex = -1;     // the node whose pose it follows
};

struct AvatarBinding
{
    uint32_t m_NodeCount = 0;
    Transform** m_NodeTransforms = nullptr; // one per skeleton node, null when not bound
    int32_t m_TransformChangedMask = 0;     // 3 when a node transform is bound
    uint32_t m_ExposedCount = 0;
    ExposedTransform* m_ExposedTransforms = nullptr;
};

struct AnimatorValueBinding
{
    ValueArrayConstant* m_ValueConstant = nullptr; // the set's, less the dropped constant transforms
    ValueArray* m_DefaultValues = nullptr;
    uint32_t m_NodeCount = 0;
    int32_t* m_NodeValueMap = nullptr; // 3 per skeleton node (position, rotation, scale), −1 for none
    uint32_t m_LayerCount = 0;
    uint8_t* m_RootMotionLayers = nullptr; // 1 for a layer whose skeleton mask weighs the root-motion node
    const AvatarConstant* m_Avatar = nullptr;
    const ControllerConstant* m_Controller = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
};

struct SceneBinding
{
    uint32_t m_TransformValueCount = 0;
    BoundValue* m_TransformValues = nullptr; // kind 1, 2, 3; target the Transform or null
    uint32_t m_FloatValueCount = 0;
    BoundValue* m_FloatValues = nullptr;
    uint32_t m_ObjectReferenceCount = 0;
    BoundValue* m_ObjectReferenceValues = nullptr;
    // Transform-changed flags of the bound transform values: 3 per position or rotation, 11 per scale.
    int32_t m_TransformChangedMask = 0;
    AnimatorValueBinding* m_ValueBinding = nullptr;
    bool m_ConstantsMatch = false; // the optimisation is on and no constant value differs from the scene
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
};

AvatarBinding* CreateAvatarBinding(Transform& root, const AvatarConstant* avatar, memory::Allocator& allocator);
AvatarBinding* CreateFlattenedAvatarBinding(Transform& root, const AvatarConstant* avatar,
                                            memory::Allocator& allocator);
void DestroyAvatarBinding(AvatarBinding* binding, memory::Allocator& allocator);

SceneBinding* CreateSceneBinding(const AnimationSetBindings& bindings, Transform& root, const AvatarConstant* avatar,
                                 const ControllerConstant* controller, bool allowConstantOptimization,
                                 memory::Allocator& allocator);
SceneBinding* CreateFlattenedSceneBinding(const AnimationSetBindings& bindings, Transform& root,
                                          const AvatarConstant* avatar, const ControllerConstant* controller,
                                          bool allowConstantOptimization, memory::Allocator& allocator);
void DestroySceneBinding(SceneBinding* binding, memory::Allocator& allocator);

// How many transform bindings must stay bound: the animated ones and every constant one up to the
// last whose constant differs from the scene's current value by 1e-5 or more. transforms holds the
// bound transform of each transform binding (full hierarchy; null for none) or is null (flattened:
// the scene value is the avatar skeleton pose of the binding's node).
uint32_t CountNeededTransformBindings(const AnimationSetBindings& bindings, Transform* const* transforms,
                                      const AvatarConstant* avatar);

// Fills the value binding's default values from the scene (transforms, floats, object references)
// and the controller's parameter defaults.
void ReadSceneDefaults(const SceneBinding& binding, const AvatarConstant* avatar, bool fullHierarchy,
                       AnimatorValueBinding& valueBinding);
} // namespace tarvok::animation
