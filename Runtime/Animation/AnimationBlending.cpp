/*
 * Evaluates the states of a legacy Animation component and writes the blended result straight into
 * the memory of its bound targets. SampleAndApply brings the bindings and the state order up to
 * date, then hands pointers to the component's own arrays to BlendAnimationStates, which picks the
 * masked or the general path. Both paths get their weights from ComputeLayerWeights and write
 * through BlendWriteTarget. The additive pass comes next because it builds on the values the
 * targets then hold, and the transforms are notified last. The contributor list and the target
 * masks persist between calls, so a steady set of states skips the mask rebuild.
 */
#include "Runtime/Animation/AnimationBlending.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/AnimationCurve.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// Shared by the whole process: while it is set, the blends of all components take the general
// path.
bool s_ForceGeneralBlendPath = false;
// The component's list of sampled states receives up to kMaxMaskedBlendStates pointers from the
// masked path, so the two limits have to agree.
static_assert(Animation::kMaxSampledStates == kMaxMaskedBlendStates);

// The change flag the physics list adds, so that bodies follow the animated transforms.
constexpr int kBlendTransformChangedByPhysicsAnimation = 16;

// n elements of T: on the stack while (4n + 15) / 16 ≤ 124 (up to 1984 bytes), else from the
// thread's temporary allocator.
template <class T>
class BlendScratch
{
public:
    // 496 elements still fit on the stack ((1984 + 15) / 16 = 124), while 497 give 125 blocks and
    // go to the allocator. The elements start uninitialised, so callers write each one before
    // reading it.
    explicit BlendScratch(int count)
    {
        // The block count above assumes 4-byte elements; byte arrays are therefore requested as
        // words and cast by the caller.
        static_assert(sizeof(T) == 4);
        if ((4 * count + 15) / 16 <= kStackBlocks)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
        {
            m_Data = static_cast<T*>(ORVEL_MALLOC(kMemTempAlloc, sizeof(T) * static_cast<size_t>(count)));
            m_OnHeap = true;
        }
    }
    ~BlendScratch()
    {
        if (m_OnHeap)
            ORVEL_FREE(kMemTempAlloc, m_Data);
    }
    // Not copyable: m_Data may point into the object's own m_Stack, and a copied heap pointer
    // would be freed twice.
    BlendScratch(const BlendScratch&) = delete;
    BlendScratch& operator=(const BlendScratch&) = delete;
    T* Get() { return m_Data; }
    T& operator[](int i) { return m_Data[i]; }

private:
    static constexpr int kStackBlocks = 124;
    alignas(16) unsigned char m_Stack[kStackBlocks * 16];
    T* m_Data = nullptr;
    bool m_OnHeap = false;
};

// The three casts below are unchecked. The curve type follows from the kind of the bound target,
// so a caller must choose the cast by GetBoundCurveKind.
inline const AnimationCurve& BlendFloatCurve(const void* curve) { return *static_cast<const AnimationCurve*>(curve); }
inline const Vector3KeyframeCurve& BlendVectorCurve(const void* curve)
{
    return *static_cast<const Vector3KeyframeCurve*>(curve);
}
inline const QuaternionKeyframeCurve& BlendRotationCurve(const void* curve)
{
    return *static_cast<const QuaternionKeyframeCurve*>(curve);
}

// A state's curve array runs parallel to the bound curves, so target is the index of the bound
// curve. Null means that the state does not animate this target, or has no curve array at all.
inline const void* BlendCurveOf(const AnimationState& state, int target)
{
    AnimationState::Curves curves = state.GetCurves();
    return curves != nullptr ? curves[target] : nullptr;
}

// Remembers the last object whose fields the blend wrote (kinds 5 and 6), so that each object is
// told once after its run of writes.
class BlendFieldNotifier
{
public:
    // Only a change of object triggers the notification, so writes in the order A, A, B, A notify
    // A, then B, then A again. Targets of one object should therefore lie next to each other.
    void Wrote(Object* object)
    {
        if (object == m_Object)
            return;
        Flush();
        m_Object = object;
    }
    // Has to be called once more after the last target, since no further Wrote follows to close
    // the final run. Calling it with nothing pending does nothing.
    void Flush()
    {
        if (m_Object != nullptr)
            m_Object->AwakeAfterLoad(kAwakeMadeFromCode);
        m_Object = nullptr;
    }

private:
    Object* m_Object = nullptr;
};

// Writes target j from the states of indexes[0..count) with their final weights; weights at or
// below the epsilon are not summed. False when nothing was summed.
bool BlendWriteTarget(const BoundCurve& bound, int j, AnimationState* const* states, const float* weights,
                      const int* indexes, int count, BlendFieldNotifier& notifier)
{
    const uint32_t kind = GetBoundCurveKind(bound.kind);
    int summed = 0;
    switch (kind)
    {
        case kBindTransformPosition:
        case kBindTransformScale:
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int n = 0; n < count; ++n)
            {
                const int k = indexes[n];
                const float w = weights[k];
                // Skips the curve evaluation of states that got no share, such as those on a layer
                // below one whose weights already sum to 1.
                if (w <= kBlendWeightEpsilon)
                    continue;
                const Vector3f v = BlendVectorCurve(BlendCurveOf(*states[k], j)).EvaluateClamp(states[k]->GetWrappedTime());
                sum.x += w * v.x;
                sum.y += w * v.y;
                sum.z += w * v.z;
                ++summed;
            }
            // Nothing summed leaves the target at its present value instead of overwriting it with
            // zero.
            if (summed == 0)
                return false;
            *reinterpret_cast<Vector3f*>(bound.target) = sum;
            // The scale was written directly into memory, so the transform has to work out its
            // scale kind again.
            if (kind == kBindTransformScale)
                static_cast<Transform*>(bound.object)->UpdateScaleKind();
            return true;
        }
        case kBindTransformRotation:
        {
            // Starts at zero and not at the identity, which would act as an extra rotation of
            // weight 1 in the sum.
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int n = 0; n < count; ++n)
            {
                const int k = indexes[n];
                const float w = weights[k];
                if (w <= kBlendWeightEpsilon)
                    continue;
                AccumulateBlendedRotation(sum, BlendRotationCurve(BlendCurveOf(*states[k], j)).EvaluateClamp(states[k]->GetWrappedTime()), w);
                ++summed;
            }
            if (summed == 0)
                return false;
            *reinterpret_cast<Quaternionf*>(bound.target) = NormalizeBlendedRotation(sum);
            return true;
        }
        // The remaining kinds are blended as single floats, and ApplyBoundFloat does the write
        // according to the kind.
        default:
        {
            float sum = 0.0f;
            for (int n = 0; n < count; ++n)
            {
                const int k = indexes[n];
                const float w = weights[k];
                if (w <= kBlendWeightEpsilon)
                    continue;
                sum += w * BlendFloatCurve(BlendCurveOf(*states[k], j)).EvaluateClamp(states[k]->GetWrappedTime());
                ++summed;
            }
            if (summed == 0)
                return false;
            ApplyBoundFloat(bound, sum);
            if (kind == kBindFloat || kind == kBindBool)
                notifier.Wrote(bound.object);
            return true;
        }
    }
}

// The masked path: the contributors in slots, one mask per target.
void BlendMasked(AnimationBlendTargets& targets, AnimationState* const* slots, int count)
{
    uint8_t participates[kMaxMaskedBlendStates];
    float weights[kMaxMaskedBlendStates];
    int indexes[kMaxMaskedBlendStates];
    int indexCount = 0;
    // 0 can stand for "none yet" because targets with an empty mask are skipped before the
    // comparison.
    uint32_t previousMask = 0;
    BlendFieldNotifier notifier;
    for (int j = 0; j < targets.boundCurveCount; ++j)
    {
        const BoundCurve& bound = targets.boundCurves[j];
        const uint32_t mask = bound.stateMask;
        if (mask == 0)
            continue;
        // Only the directly preceding mask is remembered, so the weights are shared by runs of
        // targets with equal masks. With three slots, mask 5 (binary 101) gives the indexes 0 and
        // 2.
        if (mask != previousMask)
        {
            indexCount = 0;
            for (int k = 0; k < count; ++k)
            {
                participates[k] = (mask >> k) & 1u;
                if (participates[k])
                    indexes[indexCount++] = k;
            }
            ComputeLayerWeights(slots, count, participates, weights);
            previousMask = mask;
        }
        BlendWriteTarget(bound, j, slots, weights, indexes, indexCount, notifier);
    }
    notifier.Flush();
}

// The general path: every state of the array weighed per target.
void BlendGeneral(AnimationBlendTargets& targets)
{
    // The arrays are indexed by position in the full state list. States that do not contribute
    // stay in it with weight 0; a layer made up only of them takes nothing, so the result agrees
    // with that of the masked path.
    const int n = targets.stateCount;
    BlendScratch<float> weights(n);
    BlendScratch<int> indexes(n);
    // One byte per state, in a scratch of 4-byte words.
    BlendScratch<uint32_t> participatesWords((n + 3) / 4);
    uint8_t* participates = reinterpret_cast<uint8_t*>(participatesWords.Get());
    BlendScratch<uint32_t> contributorWords((n + 3) / 4);
    uint8_t* contributor = reinterpret_cast<uint8_t*>(contributorWords.Get());
    // Whether a state contributes does not depend on the target, so it is worked out once here and
    // combined with the curve test for each target below.
    for (int i = 0; i < n; ++i)
        contributor[i] = IsBlendContributor(*targets.states[i]) ? 1 : 0;

    BlendFieldNotifier notifier;
    for (int j = 0; j < targets.boundCurveCount; ++j)
    {
        int indexCount = 0;
        for (int i = 0; i < n; ++i)
        {
            participates[i] = contributor[i] && BlendCurveOf(*targets.states[i], j) != nullptr ? 1 : 0;
            if (participates[i])
                indexes[indexCount++] = i;
        }
        if (indexCount == 0)
            continue;
        ComputeLayerWeights(targets.states, n, participates, weights.Get());
        BlendWriteTarget(targets.boundCurves[j], j, targets.states, weights.Get(), indexes.Get(), indexCount, notifier);
    }
    notifier.Flush();
}

// Calls add(state, curve) for each additive state (the indexes in additive) with a curve on the
// bound target j; whether any call added (add returns false for an empty curve).
template <class AddFunction>
bool ForEachAdditiveBlendCurve(const AnimationBlendTargets& targets, const int* additive, int additiveCount, int j,
                               AddFunction&& add)
{
    // Lets the callers leave a target unwritten, and its scale kind untouched, when no additive
    // curve applied to it.
    bool any = false;
    for (int n2 = 0; n2 < additiveCount; ++n2)
    {
        const AnimationState& state = *targets.states[additive[n2]];
        const void* curve = BlendCurveOf(state, j);
        if (curve != nullptr && add(state, curve))
            any = true;
    }
    return any;
}

// Adds to what the targets hold, so it has to follow the blend pass. Layers play no part: each
// additive state counts with its own weight clamped to [0, 1]. Only positions, scales and
// rotations are handled; targets of other kinds keep their value.
void BlendAdditive(AnimationBlendTargets& targets)
{
    const int n = targets.stateCount;
    BlendScratch<int> additive(n);
    int additiveCount = 0;
    for (int i = 0; i < n; ++i)
        if (IsAdditiveContributor(*targets.states[i]))
            additive[additiveCount++] = i;
    if (additiveCount == 0)
        return;

    for (int j = 0; j < targets.boundCurveCount; ++j)
    {
        const BoundCurve& bound = targets.boundCurves[j];
        const uint32_t kind = GetBoundCurveKind(bound.kind);
        if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            Vector3f value = *reinterpret_cast<const Vector3f*>(bound.target);
            const auto addVector = [&](const AnimationState& state, const void* curve) {
                const Vector3KeyframeCurve& vectors = BlendVectorCurve(curve);
                // An empty curve has no first key to serve as the reference, so it is left out.
                if (vectors.GetKeyCount() == 0)
                    return false;
                const float a = std::clamp(state.GetWeight(), 0.0f, 1.0f);
                const Vector3f v = vectors.EvaluateClamp(state.GetWrappedTime());
                const Vector3f& first = vectors.GetKey(0).value;
                // Only the movement away from the first key is added: with a first key of 2, a
                // sample of 5 and weight 0.5, the value grows by 1.5.
                value.x += a * (v.x - first.x);
                value.y += a * (v.y - first.y);
                value.z += a * (v.z - first.z);
                return true;
            };
            if (!ForEachAdditiveBlendCurve(targets, additive.Get(), additiveCount, j, addVector))
                continue;
            *reinterpret_cast<Vector3f*>(bound.target) = value;
            if (kind == kBindTransformScale)
                static_cast<Transform*>(bound.object)->UpdateScaleKind();
        }
        else if (kind == kBindTransformRotation)
        {
            Quaternionf value = *reinterpret_cast<const Quaternionf*>(bound.target);
            const auto addRotation = [&](const AnimationState& state, const void* curve) {
                const QuaternionKeyframeCurve& rotations = BlendRotationCurve(curve);
                if (rotations.GetKeyCount() == 0)
                    return false;
                // Each state turns the result of the one before it. Rotations do not commute, so
                // the order of the states matters here, unlike for the vector sums above.
                value = ApplyAdditiveRotation(value, rotations.GetKey(0).value, rotations.EvaluateClamp(state.GetWrappedTime()),
                                              state.GetWeight());
                return true;
            };
            if (!ForEachAdditiveBlendCurve(targets, additive.Get(), additiveCount, j, addRotation))
                continue;
            *reinterpret_cast<Quaternionf*>(bound.target) = NormalizeBlendedRotation(value);
        }
    }
}
} // namespace

bool IsBlendContributor(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kBlendWeightEpsilon &&
           state.GetBlendMode() == AnimationState::kBlend;
}

bool IsAdditiveContributor(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > kBlendWeightEpsilon &&
           state.GetBlendMode() == AnimationState::kAdditive;
}

// Example: a state of weight 0.25 lies on the upper layer, two of weight 1 on the lower. The upper
// layer has scale 1 and leaves 0.75; the lower sums to 2 and gets the scale 0.75 / 2 = 0.375. The
// final weights are 0.25, 0.375 and 0.375.
void ComputeLayerWeights(const AnimationState* const* states, int count, const uint8_t* participates, float* outWeights)
{
    if (count <= 0)
        return;
    BlendScratch<int> groups(count);
    BlendScratch<float> groupScale(count);
    int group = 0;
    groupScale[0] = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        // Groups are found by comparing neighbours, so states of one layer must be adjacent; an
        // unsorted list would split a layer into several groups.
        if (i > 0 && states[i]->GetLayer() != states[i - 1]->GetLayer())
        {
            ++group;
            groupScale[group] = 0.0f;
        }
        groups[i] = group;
        const float raw = participates[i] ? states[i]->GetWeight() : 0.0f;
        outWeights[i] = raw;
        groupScale[group] += raw;
    }
    // Each group takes what the groups above it left, a sum above 1 scaled down to 1.
    float remaining = 1.0f;
    for (int g = 0; g <= group; ++g)
    {
        const float sum = groupScale[g];
        groupScale[g] = remaining / std::max(sum, 1.0f);
        // A layer summing to more than 1 would push this below zero; the clamp leaves exactly
        // nothing for the layers below it.
        remaining = std::max(0.0f, remaining - remaining * sum);
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        outWeights[i] *= groupScale[groups[i]];
        total += outWeights[i];
    }
    // The division makes a lone state of weight 0.3 count fully, as 0.3 / 0.3 = 1. Without
    // participants the total is 0, and zeros are written instead of dividing by it.
    if (total > kBlendWeightEpsilon)
    {
        for (int i = 0; i < count; ++i)
            outWeights[i] /= total;
    }
    else
        std::fill(outWeights, outWeights + count, 0.0f);
}

void AccumulateBlendedRotation(Quaternionf& sum, const Quaternionf& r, float weight)
{
    // q and -q are the same rotation but would cancel in a sum: adding (0, 0, 0, -1) with weight
    // 0.5 to (0, 0, 0, 0.5) gives w = 1 with the flip and 0 without. The first rotation meets a
    // zero sum, has dot 0 and keeps its sign.
    const float s = Dot(sum, r) < 0.0f ? -1.0f : 1.0f;
    const float f = s * weight;
    sum.x += f * r.x;
    sum.y += f * r.y;
    sum.z += f * r.z;
    sum.w += f * r.w;
}

Quaternionf NormalizeBlendedRotation(const Quaternionf& sum)
{
    return NormalizeSafe(sum);
}

Quaternionf ApplyAdditiveRotation(const Quaternionf& value, const Quaternionf& first, const Quaternionf& sample, float weight)
{
    const float a = std::clamp(weight, 0.0f, 1.0f);
    // For a unit quaternion the conjugate is the inverse, so d is the turn that leads from first
    // to sample.
    Quaternionf d = Conjugate(first) * sample;
    if (d.w < 0.0f)
        d = -d;
    // Interpolates from the identity (0, 0, 0, 1) to d. Half of a 90 degree turn about z gives (0,
    // 0, 0.354, 0.854), which normalises to a 45 degree turn; other weights only approximate their
    // share of the angle.
    const Quaternionf scaled(a * d.x, a * d.y, a * d.z, a * (d.w - 1.0f) + 1.0f);
    return value * NormalizeBlendedRotation(scaled);
}

void BlendAnimationStates(AnimationBlendTargets& targets)
{
    if (targets.boundCurveCount == 0)
        return;

    AnimationState* slots[kMaxMaskedBlendStates];
    int count = 0;
    bool general = s_ForceGeneralBlendPath;
    for (int i = 0; i < targets.stateCount && !general; ++i)
    {
        AnimationState* state = targets.states[i];
        if (!IsBlendContributor(*state))
            continue;
        // The 33rd contributor no longer fits a 32-bit mask, which ends the loop and discards the
        // slots gathered so far.
        if (count == kMaxMaskedBlendStates)
            general = true;
        else
            slots[count++] = state;
    }

    // The general path touches neither the sampled list nor the masks, so the two still match each
    // other when a later blend returns to the masked path.
    if (general)
        BlendGeneral(targets);
    else
    {
        // Order counts as well as membership, since bit k of each mask stands for slot k. The
        // counts are compared first, so std::equal reads only entries that were stored.
        const bool same = count == *targets.sampledCount &&
                          std::equal(slots, slots + count, targets.sampledStates);
        if (!same)
        {
            *targets.sampledCount = count;
            std::copy(slots, slots + count, targets.sampledStates);
            for (int j = 0; j < targets.boundCurveCount; ++j)
            {
                uint32_t mask = 0;
                for (int k = 0; k < count; ++k)
                    if (BlendCurveOf(*slots[k], j) != nullptr)
                        mask |= 1u << k;
                targets.boundCurves[j].stateMask = mask;
            }
        }
        if (count > 0)
            BlendMasked(targets, slots, count);
    }

    BlendAdditive(targets);

    // Sent after all writes, once per list entry, so that a transform with several animated
    // properties is not notified for each of them.
    const int flags = static_cast<int>(targets.transformChangeMask) |
                      (targets.animatePhysics ? kBlendTransformChangedByPhysicsAnimation : 0);
    for (int i = 0; i < targets.animatedTransformCount; ++i)
        targets.animatedTransforms[i]->SendTransformChanged(flags);
}

void Animation::SampleAndApply()
{
    // Comes before the dirty flags are read, so that a rebuild flagged during validation takes
    // effect in this same call.
    ValidateBoundCurves();
    if ((m_DirtyFlags & kRebuildBindings) != 0)
        RebuildBoundCurves();
    if ((m_DirtyFlags & kSortStates) != 0)
    {
        SortStates();
        // A count of 0 never matches a non-empty set of contributors, so the next masked blend
        // with contributors rebuilds the masks.
        m_SampledCount = 0;
        m_DirtyFlags &= ~static_cast<uint32_t>(kSortStates);
    }
    if (m_BoundCurves.empty())
        return;

    AnimationBlendTargets targets;
    targets.states = m_States.data();
    targets.stateCount = static_cast<int>(m_States.size());
    targets.boundCurves = m_BoundCurves.data();
    targets.boundCurveCount = static_cast<int>(m_BoundCurves.size());
    // These point at the component's own members, which is how the contributors of this blend are
    // still known at the next one.
    targets.sampledStates = m_SampledStates;
    targets.sampledCount = &m_SampledCount;
    targets.animatedTransforms = m_AnimatedTransforms.data();
    targets.animatedTransformCount = static_cast<int>(m_AnimatedTransforms.size());
    targets.transformChangeMask = m_TransformChangeMask;
    targets.animatePhysics = m_AnimatePhysics;
    BlendAnimationStates(targets);
}

void SetForceGeneralBlendPath(bool force) { s_ForceGeneralBlendPath = force; }
bool GetForceGeneralBlendPath() { return s_ForceGeneralBlendPath; }
