#pragma once
// Blending the states of a legacy Animation component into its bound targets.
//
// Every blend contributor (a state with a clip, enabled, weight above 0.0001, blend mode blend) is
// evaluated at its wrapped time; the states are weighed by layer (ComputeLayerWeights): the list
// runs from the highest layer down, each layer takes up to all of what the layers above left, a
// layer whose weights sum to more than 1 is scaled down to 1, and the weights of the states
// animating one target are normalised to sum to 1. Positions, scales and floats are weighted sums;
// rotations are summed in the hemisphere of the sum so far and normalised. Additive states are
// then added on top, relative to their curve's first key. Finally the animated transforms are told
// that they changed.
//
// Up to 32 contributors take the masked path: the contributors sit in slots 0..31, every bound
// target keeps a 32-bit mask of the slots whose state has a curve for it, masks are rebuilt only
// when the set of contributors changes, and targets animated by the same states share one weight
// computation. More contributors take the general path, which weighs all states per target.

#include <cstdint>

#include "Runtime/Core/Quaternionf.h"

class AnimationState;
class Transform;
struct BoundCurve;

constexpr int kMaxMaskedBlendStates = 32;
// Weights at or below this take no part in sampling, and final weights at or below it are not
// summed.
constexpr float kBlendWeightEpsilon = 0.0001f;

bool IsBlendContributor(const AnimationState& state);
bool IsAdditiveContributor(const AnimationState& state);

// One final weight per state of states (in array order, highest layer first). participates[i] not
// 0 makes state i count with its weight; the others count 0 but still separate the layer groups.
// Scratch memory for many states comes from the thread's temporary allocator.
void ComputeLayerWeights(const AnimationState* const* states, int count, const uint8_t* participates, float* outWeights);

// Adds weight × r to the running rotation sum, flipping r into the hemisphere of the sum.
void AccumulateBlendedRotation(Quaternionf& sum, const Quaternionf& r, float weight);
// The sum normalised; a sum of magnitude below 0.00001 gives the identity.
Quaternionf NormalizeBlendedRotation(const Quaternionf& sum);
// value followed by weight (clamped to [0, 1]) of the difference from first to sample, taken the
// short way round. Not normalised.
Quaternionf ApplyAdditiveRotation(const Quaternionf& value, const Quaternionf& first, const Quaternionf& sample, float weight);

// What the blend reads and writes of one component.
struct AnimationBlendTargets
{
    // The states in array order (sorted by layer, highest first).
    AnimationState* const* states = nullptr;
    int stateCount = 0;
    BoundCurve* boundCurves = nullptr;
    int boundCurveCount = 0;
    // kMaxMaskedBlendStates slots and their count: the contributors of the previous masked blend.
    AnimationState** sampledStates = nullptr;
    int* sampledCount = nullptr;
    Transform* const* animatedTransforms = nullptr;
    int animatedTransformCount = 0;
    uint32_t transformChangeMask = 0;
    bool animatePhysics = false;
};

// Blends, adds the additive states and notifies the animated transforms (steps after the bindings
// are valid and the states sorted).
void BlendAnimationStates(AnimationBlendTargets& targets);

// A test and benchmark hook: every blend takes the general path, whatever its contributor count.
void SetForceGeneralBlendPath(bool force);
bool GetForceGeneralBlendPath();
