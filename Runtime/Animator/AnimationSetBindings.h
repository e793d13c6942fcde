#pragma once
// The layout of every animated value of a controller's clips, built once per controller:
// - AnimationSetBindings: the union of the clips' GenericBindings split into transform values
//   (path, property) with the animated ones first and the constant ones after them (their values
//   kept here), float values and object-reference values, each in binding order;
// - AnimationSet: per clip the remap tables from value index to clip curve (16-bit, −1 for a value
//   the clip does not animate), the value constant of all animated values, one value mask per
//   layer (its skeleton mask), the controller parameters that float curves drive, the gravity
//   weight value and the largest number of blend states.
//
// Binding order (GenericBindingLess): transform bindings first, by property then path; the others
// by class id, then object-reference flag, custom type, path, script and attribute. Values of one
// kind are contiguous, and the constant transform values trail the animated ones, so the scene
// binding can drop a run of constant values the scene already holds and a clip then samples only
// its first m_NeededCurveCount curves.
//
// Value kinds: class 4 (Transform) property 1 position (3 curves), 2 rotation (4), 3 scale (3);
// an object-reference curve an integer (1); an animator muscle curve (class 95, custom type 8)
// takes a curve number and makes no value; anything else a float (1). A Transform binding with
// any other property takes one curve and is laid out as an animated float (it sorts with the
// transform bindings but is not in the transform list).
//
// Damaged clips are laid out safely: a binding whose curve lies past the clip's curves, or past
// what a 16-bit remap entry holds, leaves its remap entry −1, and a transform binding whose constant
// values the clip does not hold counts as animated. Every record comes from the caller's
// allocator; the scratch of the build comes from TempAlloc.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animator/ControllerConstant.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Foundation/ValueArray.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/PPtr.h"

namespace tarvok::animation
{
constexpr uint8_t kMuscleCurveCustomType = 8;
constexpr uint32_t kTransformPosition = 1;
constexpr uint32_t kTransformRotation = 2;
constexpr uint32_t kTransformScale = 3;

// A strict weak order on bindings; two bindings are the same binding when neither is less.
struct GenericBindingLess
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const;
};

// The value kind a binding gets (kPositionType, kQuaternionType, kScaleType, kIntType, kFloatType,
// or kLastType for a muscle curve) and its number of curves.
uint32_t GetBindingValueType(const GenericBinding& binding);
uint32_t GetBindingCurveCount(const GenericBinding& binding);

enum AnimationSetRemapKind : uint32_t
{
    kRemapPosition = 0,
    kRemapRotation,
    kRemapScale,
    kRemapFloat,
    kRemapInteger,
    kRemapKindCount,
};

struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip = nullptr; // null for a missing clip or one without muscle data
    int32_t m_ClipIndex = -1;                   // the clip's position in the list
    uint32_t m_NeededCurveCount = 0;            // leading curves that must be sampled
    // One table per kind (AnimationSetRemapKind), one entry per value of that kind: the clip curve
    // feeding the value (its first curve for a transform value), or −1. Null for a kind without values.
    int16_t* m_RemapTables[kRemapKindCount] = {};
    // The clip's object-reference table (instance ids, m_IntegerRemapStride bytes apart), or null.
    const int32_t* m_ObjectReferenceTable = nullptr;
    uint32_t m_ObjectReferenceCount = 0;
};

struct AnimationSet
{
    uint32_t m_MaxBlendState = 2; // twice the most leaves that carry weight at once, 2 for none
    uint32_t m_LayerCount = 0;
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_ClipArray = nullptr;
    uint32_t m_ParameterCount = 0;
    int32_t* m_ParameterLinks = nullptr; // per controller value: the float binding animating it, −1
    ValueArrayConstant* m_ValueConstant = nullptr;
    ValueArrayMask** m_LayerMasks = nullptr; // one per layer
    int32_t m_GravityWeightIndex = -1;       // the float index of "GravityWeight", −1
    int32_t m_IntegerRemapStride = -1;       // byte distance of object-reference table entries
};

struct TransformBinding
{
    uint32_t m_Path = 0;
    uint32_t m_Attribute = 0; // 1 position, 2 rotation, 3 scale
};

struct AnimationSetBindings
{
    uint32_t m_FloatBindingCount = 0;
    GenericBinding* m_FloatBindings = nullptr;
    uint32_t m_ObjectReferenceBindingCount = 0;
    GenericBinding* m_ObjectReferenceBindings = nullptr;
    uint32_t m_AnimatedTransformCount = 0; // leading transform bindings whose values vary
    uint32_t m_TransformBindingCount = 0;
    TransformBinding* m_TransformBindings = nullptr;
    uint32_t m_ConstantValueCount = 0;
    float* m_ConstantValues = nullptr; // the constant transforms' values: 3, 4 or 3 floats each
    AnimationSet* m_AnimationSet = nullptr;
};

// One clip of the controller's list: its muscle constant (null when the clip is missing or has no
// muscle data) and its binding constant (null for none).
struct AnimationSetClipSource
{
    const ClipMuscleConstant* muscleConstant = nullptr;
    const AnimationClipBindingConstant* bindings = nullptr;
};

// Null when controller is null. clipCount entries of clips (null for 0).
AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant* controller,
                                                 const AnimationSetClipSource* clips, uint32_t clipCount,
                                                 memory::Allocator& allocator);

// The same for the controller's clip references: each clip resolved (null when missing) and read
// through its GetMuscleClip() and GetClipBindingConstant().
template <class ClipType>
AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant* controller, const PPtr<ClipType>* clips,
                                                 uint32_t clipCount, memory::Allocator& allocator)
{
    std::vector<AnimationSetClipSource> sources(clipCount);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        if (const ClipType* clip = clips[i].Get())
        {
            sources[i].muscleConstant = clip->GetMuscleClip();
            sources[i].bindings = &clip->GetClipBindingConstant();
        }
    }
    return CreateAnimationSetBindings(controller, sources.data(), clipCount, allocator);
}

// The distinct bindings of the clips with a muscle constant, in binding order: the union the
// layout is built from (through the same ordered set).
std::vector<GenericBinding> CollectAnimationSetBindingOrder(const AnimationSetClipSource* clips, uint32_t clipCount);

// Frees the binding lists and the constant values, destroys the set, frees the record; null is allowed.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator);

// A set with every field at its initial value: clip entries {null, −1, 0, null…}, parameter links
// −1, no value constant, null layer masks, gravity weight index and remap stride −1; the blend
// state count and the layer and parameter counts come from the controller (which may be null).
AnimationSet* CreateAnimationSet(const ControllerConstant* controller, uint32_t clipCount,
                                 memory::Allocator& allocator);
void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator);
} // namespace tarvok::animation
