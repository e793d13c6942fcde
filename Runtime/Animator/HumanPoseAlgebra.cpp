/*
 * Combines human poses part by part: muscles and finger values are plain numbers that are added
 * and scaled, while the root and goal transforms go through helpers that blend rotations as
 * quaternions and scales as products. SubtractHumanPose makes a difference pose, which
 * WeightHumanPose can scale and ComposeHumanPoses or AddHumanPoseLayer can put back on a base
 * pose. BlendHumanPoses sums many poses at once, and the two layer functions change a destination
 * in place where a mask bit is set. The bit and index constants at the top must agree with
 * HumanPoseMask and with the order of the muscle array.
 */
#include "Runtime/Animator/HumanPoseAlgebra.h"

#include <cmath>

namespace tarvok::human
{
using math::float4;
using math::xform;

namespace
{
// Muscle i is tested at kPoseMaskMuscleBit + i and goal g at kPoseMaskGoalBit + g, so 52 muscles
// fill bits 1 to 52 and the goals begin right after. A change in the muscle count would move every
// bit from the goals on.
constexpr int kPoseMaskRootBit = 0;
constexpr int kPoseMaskMuscleBit = 1;
constexpr int kPoseMaskGoalBit = 53;
constexpr int kPoseMaskLeftFingersBit = 57;
constexpr int kPoseMaskRightFingersBit = 58;

// Sign of each centre muscle (0 to 17) in the mirror: front-back, nod, down-up and jaw-close keep
// theirs, the left-right and twist ones flip. The eye muscles stay on their own side.
constexpr float kPoseMirrorCentreSigns[18] = {+1, -1, -1, +1, -1, -1, +1, -1, -1,
                                              +1, -1, -1, +1, -1, +1, -1, +1, -1};
// The ranges tile the muscle array: 18 centre muscles, two legs of 8 and two arms of 9 make 52.
// The mirror fills its temporary array through them, so a gap would leave a slot unset.
constexpr int kPoseMirrorCentreCount = 18;
constexpr int kPoseLeftLegBegin = 18;
constexpr int kPoseRightLegBegin = 26;
constexpr int kPoseLegCount = 8;
constexpr int kPoseLeftArmBegin = 34;
constexpr int kPoseRightArmBegin = 43;
constexpr int kPoseArmCount = 9;

// Compares both words exactly, so a mask that also has one of bits 59 to 63 set takes the
// part-by-part path of CopyHumanPoseMasked, which copies the same parts.
bool IsFullPoseMask(const HumanPoseMask& mask)
{
    HumanPoseMask full;
    InitFullBodyMask(full);
    return mask.word0 == full.word0 && mask.word1 == full.word1;
}

// sign(x)·|x|^w per lane (+0 counts as positive).
float SignedPow(float x, float w)
{
    // The power is taken of the magnitude because a negative base with a fractional exponent gives
    // NaN. With w at 0.5, -4 becomes -2; with w at 0 the magnitude is 1 and the sign stays.
    const float p = std::pow(std::fabs(x), w);
    return x < 0.0f ? -p : p;
}

float4 SignedPow4(const float4& x, float w)
{
    return {SignedPow(x.x, w), SignedPow(x.y, w), SignedPow(x.z, w), SignedPow(x.w, w)};
}

// a relative to b, without the scale: (conj(b.q) rotating (a.t − b.t), normalise(conj(b.q)·a.q), 1).
xform PoseDifferenceXform(const xform& a, const xform& b)
{
    // The conjugate is the inverse only for a unit quaternion, so b.q has to be normalised.
    const float4 inverse = math::quatConj(b.q);
    xform r;
    r.t = math::quatMulVec(inverse, a.t - b.t);
    r.q = math::normalizeSafe(math::quatMul(inverse, a.q));
    // Scale takes no part in the difference. 1 raised to a weight is still 1, so WeightXform keeps
    // it neutral.
    r.s = float4(1.0f);
    return r;
}

// (1 − w)·a + w·b for a weight in (0, 1): rotations in one hemisphere, scales by powers of their
// magnitudes with the sign of the heavier side.
xform PoseLerpXform(const xform& a, const xform& b, float w)
{
    const float v = 1.0f - w;
    xform r;
    r.t = a.t * v + b.t * w;
    // q and -q are the same rotation, so b is added negatively when the dot product is below zero.
    // Otherwise the two could nearly cancel, or the blend would take the long way round.
    const float side = math::dot(a.q, b.q) < 0.0f ? -w : w;
    r.q = math::normalizeSafe(a.q * v + b.q * side);
    // At exactly 0.5 the signs come from a.
    const float4& signs = w > 0.5f ? b.s : a.s;
    for (int i = 0; i < 4; ++i)
    {
        // This is a geometric blend: scales 1 and 4 at w 0.5 give 1 · 2 = 2, not 2.5. With
        // opposite signs the result does not pass through zero but switches sign once w goes above
        // 0.5.
        const float magnitude = std::pow(std::fabs(a.s[i]), v) * std::pow(std::fabs(b.s[i]), w);
        r.s[i] = signs[i] < 0.0f ? -magnitude : magnitude;
    }
    return r;
}

void ClearPoseXform(xform& x)
{
    x = xform();
}

} // namespace

xform WeightXform(const xform& x, float weight)
{
    xform r;
    r.t = x.t * weight;
    // Only the vector part is scaled before normalising, so it is the tangent of the half angle
    // that follows the weight. A 90° turn has a tangent of 1; weight 0.5 makes it 0.5, a turn of
    // about 53° and not 45°.
    r.q = math::normalizeSafe(float4(x.q.x * weight, x.q.y * weight, x.q.z * weight, x.q.w));
    r.s = SignedPow4(x.s, weight);
    return r;
}

xform MirrorXform(const xform& x)
{
    xform r;
    r.t = float4(-x.t.x, x.t.y, x.t.z, x.t.w);
    // A reflection across x = 0 flips the x of a position, but a rotation axis behaves the other
    // way round: its x stays while y and z flip.
    r.q = float4(x.q.x, -x.q.y, -x.q.z, x.q.w);
    r.s = x.s;
    return r;
}

void CopyHumanPose(HumanPose& destination, const HumanPose& source, bool musclesOnly)
{
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = source.m_LeftHandPose.m_DoFArray[i];
        destination.m_RightHandPose.m_DoFArray[i] = source.m_RightHandPose.m_DoFArray[i];
    }
    // The destination's root and goals stay as they were, which HumanPoseToSkeletonPose needs when
    // it swaps in other muscles after composing those transforms.
    if (musclesOnly)
        return;
    destination.m_RootX = source.m_RootX;
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
}

void CopyHumanPoseMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask)
{
    if (IsFullPoseMask(mask))
    {
        CopyHumanPose(destination, source, false);
        return;
    }
    // Values outside the mask are overwritten with zero, not left alone. To change only the
    // selected parts of a pose, use BlendHumanPoseLayer with a weight of 1.
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = mask.test(kPoseMaskMuscleBit + static_cast<int>(i)) ? source.m_DoFArray[i] : 0.0f;
    const bool left = mask.test(kPoseMaskLeftFingersBit);
    const bool right = mask.test(kPoseMaskRightFingersBit);
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = left ? source.m_LeftHandPose.m_DoFArray[i] : 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = right ? source.m_RightHandPose.m_DoFArray[i] : 0.0f;
    }
    for (int g = 0; g < kLastGoal; ++g)
    {
        if (mask.test(kPoseMaskGoalBit + g))
            destination.m_GoalArray[g].m_X = source.m_GoalArray[g].m_X;
        else
            ClearPoseXform(destination.m_GoalArray[g].m_X);
    }
    if (mask.test(kPoseMaskRootBit))
        destination.m_RootX = source.m_RootX;
    else
        ClearPoseXform(destination.m_RootX);
}

// Each result is built from the same part of pose and reference before it is stored, so writing
// over either of them does not disturb later parts.
void SubtractHumanPose(HumanPose& destination, const HumanPose& pose, const HumanPose& reference)
{
    destination.m_RootX = PoseDifferenceXform(pose.m_RootX, reference.m_RootX);
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = PoseDifferenceXform(pose.m_GoalArray[g].m_X, reference.m_GoalArray[g].m_X);
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = pose.m_DoFArray[i] - reference.m_DoFArray[i];
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = pose.m_LeftHandPose.m_DoFArray[i] - reference.m_LeftHandPose.m_DoFArray[i];
        destination.m_RightHandPose.m_DoFArray[i] =
            pose.m_RightHandPose.m_DoFArray[i] - reference.m_RightHandPose.m_DoFArray[i];
    }
}

// The weight is not clamped: 0.5 turns a muscle of 0.4 into 0.2, and 2 turns it into 0.8.
void WeightHumanPose(HumanPose& destination, const HumanPose& pose, float weight)
{
    destination.m_RootX = WeightXform(pose.m_RootX, weight);
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = WeightXform(pose.m_GoalArray[g].m_X, weight);
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = pose.m_DoFArray[i] * weight;
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = pose.m_LeftHandPose.m_DoFArray[i] * weight;
        destination.m_RightHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] * weight;
    }
}

// The order matters for transforms, since b is applied in the frame of a. With a as the reference
// and b as its difference, the muscles return to the original pose, as r + (p − r) = p apart from
// rounding.
void ComposeHumanPoses(HumanPose& destination, const HumanPose& a, const HumanPose& b)
{
    destination.m_RootX = math::xformMul(a.m_RootX, b.m_RootX);
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = math::xformMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = a.m_DoFArray[i] + b.m_DoFArray[i];
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = a.m_LeftHandPose.m_DoFArray[i] + b.m_LeftHandPose.m_DoFArray[i];
        destination.m_RightHandPose.m_DoFArray[i] = a.m_RightHandPose.m_DoFArray[i] + b.m_RightHandPose.m_DoFArray[i];
    }
}

// Mirroring twice gives back the starting pose apart from rounding: the signs multiply to 1, the
// sides swap back and the goal rotations undo themselves.
void MirrorHumanPose(HumanPose& destination, const HumanPose& source)
{
    // Read every part before writing: destination may be source.
    float dof[kHumanDoFCount];
    for (int i = 0; i < kPoseMirrorCentreCount; ++i)
        dof[i] = source.m_DoFArray[i] * kPoseMirrorCentreSigns[i];
    // Limb muscles swap without a change of sign, so slot 18 takes the value of slot 26 and the
    // other way round. Equal values on both sides therefore stand for a symmetric pose.
    for (int i = 0; i < kPoseLegCount; ++i)
    {
        dof[kPoseLeftLegBegin + i] = source.m_DoFArray[kPoseRightLegBegin + i];
        dof[kPoseRightLegBegin + i] = source.m_DoFArray[kPoseLeftLegBegin + i];
    }
    for (int i = 0; i < kPoseArmCount; ++i)
    {
        dof[kPoseLeftArmBegin + i] = source.m_DoFArray[kPoseRightArmBegin + i];
        dof[kPoseRightArmBegin + i] = source.m_DoFArray[kPoseLeftArmBegin + i];
    }

    // A goal's mirror is the mirrored transform turned half about y (feet) or z (hands):
    // (x, y, z, w) becomes (z, w, x, y) for a foot and (−y, −x, w, z) for a hand.
    xform goals[kLastGoal];
    for (int g = 0; g < kLastGoal; ++g)
    {
        // Flipping the lowest bit pairs goal 0 with 1 and 2 with 3, so left and right must stay
        // neighbours in the goal order.
        const xform& from = source.m_GoalArray[g ^ 1].m_X;
        xform& to = goals[g];
        to.t = float4(-from.t.x, from.t.y, from.t.z, from.t.w);
        // Both forms are products written out: the mirrored rotation (x, −y, −z, w) times the half
        // turn (0, 1, 0, 0) gives the foot's, and times (0, 0, 1, 0) the hand's.
        const float4& q = from.q;
        to.q = g < kLeftHandGoal ? math::normalizeSafe(float4(q.z, q.w, q.x, q.y))
                                 : math::normalizeSafe(float4(-q.y, -q.x, q.w, q.z));
        to.s = from.s;
    }
    const xform root = MirrorXform(source.m_RootX);

    // One temporary is enough for the hands: the new left values are saved first, the right hand
    // is then overwritten from the left, and the left is written last.
    float leftFingers[hand::kHandDoFCount];
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
        leftFingers[i] = source.m_RightHandPose.m_DoFArray[i];
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
        destination.m_RightHandPose.m_DoFArray[i] = source.m_LeftHandPose.m_DoFArray[i];
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
        destination.m_LeftHandPose.m_DoFArray[i] = leftFingers[i];

    for (size_t i = 0; i < kHumanDoFCount; ++i)
        destination.m_DoFArray[i] = dof[i];
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = goals[g];
    destination.m_RootX = root;
}

namespace
{
void AccumulatePoseXform(xform& sum, const xform& x, float weight)
{
    sum.t = sum.t + x.t * weight;
    // The test is against the running sum. While that is still zero the dot product is 0 and the
    // weight keeps its sign, so the first pose that counts decides the hemisphere.
    const float side = math::dot(sum.q, x.q) < 0.0f ? -weight : weight;
    sum.q = sum.q + x.q * side;
    // Scales of 2 and 8 at weights of 0.5 each give √2 · √8 = 4.
    sum.s = sum.s * SignedPow4(x.s, weight);
}

void FinishPoseXform(xform& sum, float fill)
{
    // Normalising happens once, after the last pose, because doing it in between would change how
    // much the earlier poses count.
    sum.q = math::normalizeSafe(sum.q + float4(0.0f, 0.0f, 0.0f, fill));
}
} // namespace

void BlendHumanPoses(HumanPose& destination, const HumanPose* const* poses, const float* weights, int count)
{
    // The rotation starts at zero because an identity start would act as an extra pose of weight
    // 1. Translation 0 and scale 1 are already neutral for a sum and a product.
    xform cleared;
    cleared.q = float4(0.0f);
    destination.m_RootX = cleared;
    for (int g = 0; g < kLastGoal; ++g)
        destination.m_GoalArray[g].m_X = cleared;
    for (float& value : destination.m_DoFArray)
        value = 0.0f;
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        destination.m_LeftHandPose.m_DoFArray[i] = 0.0f;
        destination.m_RightHandPose.m_DoFArray[i] = 0.0f;
    }

    float total = 0.0f;
    for (int p = 0; p < count; ++p)
    {
        const HumanPose& pose = *poses[p];
        const float w = weights[p];
        total += w;
        AccumulatePoseXform(destination.m_RootX, pose.m_RootX, w);
        for (int g = 0; g < kLastGoal; ++g)
            AccumulatePoseXform(destination.m_GoalArray[g].m_X, pose.m_GoalArray[g].m_X, w);
        for (size_t i = 0; i < kHumanDoFCount; ++i)
            destination.m_DoFArray[i] += pose.m_DoFArray[i] * w;
        for (size_t i = 0; i < hand::kHandDoFCount; ++i)
        {
            destination.m_LeftHandPose.m_DoFArray[i] += pose.m_LeftHandPose.m_DoFArray[i] * w;
            destination.m_RightHandPose.m_DoFArray[i] += pose.m_RightHandPose.m_DoFArray[i] * w;
        }
    }

    // Weights of 0.3 and 0.3 leave 0.4 for the identity, and a total above 1 leaves nothing.
    // Values are not divided by the total, so a muscle at 1 in both of those poses comes out at
    // 0.6.
    float fill = 1.0f - total;
    fill = fill < 0.0f ? 0.0f : (fill > 1.0f ? 1.0f : fill);
    FinishPoseXform(destination.m_RootX, fill);
    for (int g = 0; g < kLastGoal; ++g)
        FinishPoseXform(destination.m_GoalArray[g].m_X, fill);
}

void BlendHumanPoseLayer(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask)
{
    // The negated test also returns for a NaN weight, which would otherwise spread into the pose.
    if (!(weight > 0.0f))
        return;
    // PoseLerpXform needs a weight below 1, so from 1 upward the source is taken whole and nothing
    // is extrapolated.
    const bool whole = weight >= 1.0f;
    const float keep = 1.0f - weight;
    // With 0.2 in the destination, 1 in the source and a weight of 0.25, the result is 0.15 + 0.25
    // = 0.4.
    auto value = [&](float a, float b) { return whole ? b : a * keep + b * weight; };
    auto transform = [&](const xform& a, const xform& b) { return whole ? b : PoseLerpXform(a, b, weight); };

    if (mask.test(kPoseMaskRootBit))
        destination.m_RootX = transform(destination.m_RootX, source.m_RootX);
    for (int g = 0; g < kLastGoal; ++g)
        if (mask.test(kPoseMaskGoalBit + g))
            destination.m_GoalArray[g].m_X = transform(destination.m_GoalArray[g].m_X, source.m_GoalArray[g].m_X);
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        if (mask.test(kPoseMaskMuscleBit + static_cast<int>(i)))
            destination.m_DoFArray[i] = value(destination.m_DoFArray[i], source.m_DoFArray[i]);
    const bool left = mask.test(kPoseMaskLeftFingersBit);
    const bool right = mask.test(kPoseMaskRightFingersBit);
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        if (left)
            destination.m_LeftHandPose.m_DoFArray[i] =
                value(destination.m_LeftHandPose.m_DoFArray[i], source.m_LeftHandPose.m_DoFArray[i]);
        if (right)
            destination.m_RightHandPose.m_DoFArray[i] =
                value(destination.m_RightHandPose.m_DoFArray[i], source.m_RightHandPose.m_DoFArray[i]);
    }
}

// Unlike BlendHumanPoseLayer, a weight above 1 is used as it is and adds more than the whole
// source.
void AddHumanPoseLayer(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask)
{
    if (!(weight > 0.0f))
        return;
    // The weighted source stands on the right, so its movement is applied along the axes of the
    // destination's root.
    if (mask.test(kPoseMaskRootBit))
        destination.m_RootX = math::xformMul(destination.m_RootX, WeightXform(source.m_RootX, weight));
    for (int g = 0; g < kLastGoal; ++g)
        if (mask.test(kPoseMaskGoalBit + g))
            destination.m_GoalArray[g].m_X =
                math::xformMul(destination.m_GoalArray[g].m_X, WeightXform(source.m_GoalArray[g].m_X, weight));
    for (size_t i = 0; i < kHumanDoFCount; ++i)
        if (mask.test(kPoseMaskMuscleBit + static_cast<int>(i)))
            destination.m_DoFArray[i] += source.m_DoFArray[i] * weight;
    // One bit selects all the finger values of a hand, so single fingers cannot be masked.
    const bool left = mask.test(kPoseMaskLeftFingersBit);
    const bool right = mask.test(kPoseMaskRightFingersBit);
    for (size_t i = 0; i < hand::kHandDoFCount; ++i)
    {
        if (left)
            destination.m_LeftHandPose.m_DoFArray[i] += source.m_LeftHandPose.m_DoFArray[i] * weight;
        if (right)
            destination.m_RightHandPose.m_DoFArray[i] += source.m_RightHandPose.m_DoFArray[i] * weight;
    }
}
} // namespace tarvok::human
