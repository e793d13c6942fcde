/*
 * Turns muscle values into skeleton transforms, then bends the skeleton toward look-at and goal
 * targets. HumanPoseToSkeletonPose sets each bone from its muscles, places the hips from the mass
 * centre and body rotation, and writes the root into node 0. It computes globalPose before the
 * hips and root are placed, so globals must be computed again from localPose before
 * HumanSolveGoalsAndLookAt, which reads them at once. That pass turns nodes in global space,
 * derives their local rotations and refreshes chains as it goes. HumanTwistSolve needs only local
 * rotations and uses scratchPose as working space.
 */
#include "Runtime/Animator/HumanSolver.h"

#include <cmath>

#include "Runtime/Animator/HandPose.h"
#include "Runtime/Animator/HumanPoseAlgebra.h"
#include "Runtime/Animator/SkeletonDoF.h"
#include "Runtime/Animator/SkeletonLimbSolver.h"
#include "Runtime/Core/ErrorReporting.h"

namespace tarvok::human
{
// Rows follow the bone index; columns 0, 1 and 2 feed the z, y and x lanes in HumanSetBoneMuscles,
// and -1 marks a lane without a muscle. Each of the 52 muscles appears once. A right limb's
// muscles lie a fixed step after the left's, 8 for a leg and 9 for an arm: the upper arms start at
// 36 and 45.
const int32_t kBoneMuscleIndex[kBodyBoneCount][3] = {
    {-1, -1, -1}, // Hips
    {18, 19, 20}, // LeftUpperLeg
    {26, 27, 28}, // RightUpperLeg
    {21, -1, 22}, // LeftLowerLeg
    {29, -1, 30}, // RightLowerLeg
    {23, 24, -1}, // LeftFoot
    {31, 32, -1}, // RightFoot
    {0, 1, 2},    // Spine
    {3, 4, 5},    // Chest
    {6, 7, 8},    // Neck
    {9, 10, 11},  // Head
    {34, 35, -1}, // LeftShoulder
    {43, 44, -1}, // RightShoulder
    {36, 37, 38}, // LeftUpperArm
    {45, 46, 47}, // RightUpperArm
    {39, -1, 40}, // LeftLowerArm
    {48, -1, 49}, // RightLowerArm
    {41, 42, -1}, // LeftHand
    {50, 51, -1}, // RightHand
    {25, -1, -1}, // LeftToes
    {33, -1, -1}, // RightToes
    {12, 13, -1}, // LeftEye
    {14, 15, -1}, // RightEye
    {16, 17, -1}, // Jaw
};

namespace
{
using skeleton::SkeletonPose;

// Which bones have an x (twist) and a y lane; every bone but the hips has a z lane.
constexpr uint32_t kSolverBonesWithX = 0x1E79E;
// Bit b stands for bone b, and both masks agree with the -1 entries of kBoneMuscleIndex. Bit 5,
// the left foot, is set here but not in the x mask, just as its row has a second muscle but no
// third.
constexpr uint32_t kSolverBonesWithY = 0xE67FE6;

// Per goal: the top, middle and end bones of its limb.
constexpr int kGoalBones[kLastGoal][3] = {
    {kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
    {kRightUpperLeg, kRightLowerLeg, kRightFoot},
    {kLeftUpperArm, kLeftLowerArm, kLeftHand},
    {kRightUpperArm, kRightLowerArm, kRightHand},
};

// A lane without a muscle reads as 0, and the table's -1 is never used as an index.
float SolverLane(const HumanPose& pose, int bone, int column, bool present)
{
    const int32_t muscle = kBoneMuscleIndex[bone][column];
    return present && muscle >= 0 ? pose.m_DoFArray[muscle] : 0.0f;
}

bool SolverNodeInPose(const SkeletonPose& pose, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < pose.m_Count;
}

// Moves muscles from (into) and clears them.
void SolverFold(HumanPose& pose, int into, int from, float share)
{
    // With 0.3 on the neck and 0.2 on the head, a share of 1 leaves the head at 0.5 and the neck
    // at 0. Because the source is cleared, folding the same pose again adds nothing.
    pose.m_DoFArray[into] += share * pose.m_DoFArray[from];
    pose.m_DoFArray[from] = 0.0f;
}

xform SolverScaledTranslation(xform x, float scale)
{
    x.t = x.t * scale;
    return x;
}

// A NaN fails the first comparison and comes out as 0, so a broken weight switches its effect off.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// A direction of unit length, or zero for a vector without one.
float4 UnitOrZero(const float4& v)
{
    // The limit applies to the squared length, so a vector shorter than about 1e-12 counts as
    // having no direction and is not divided by almost zero.
    const float length2 = math::dot3(v, v);
    return length2 > 1e-24f ? float4(v.x, v.y, v.z, 0.0f) * math::rsqrt_est(length2) : float4(0.0f);
}

float Length3(const float4& v) { return std::sqrt(math::dot3(v, v)); }

// Targets from scripts may hold anything: a NaN or infinite one is not solved for.
bool Finite3(const float4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool FiniteQ(const float4& q) { return Finite3(q) && std::isfinite(q.w); }

bool Has(const Human& human, int bone) { return human.m_HumanBoneIndex[bone] >= 0; }
int NodeOf(const Human& human, int bone) { return human.m_HumanBoneIndex[bone]; }
int ParentOf(const Human& human, int node) { return human.m_Skeleton->m_Node[node].m_ParentId; }

// Global translation of a bone's node (zero for an unbound bone; callers test presence first).
float4 P(const Human& human, const SkeletonPose& global, int bone)
{
    const int node = NodeOf(human, bone);
    return node >= 0 ? global.m_X[node].t : float4(0.0f);
}

// The poses a pass works on have a transform for every node of the human skeleton.
bool PosesFit(const Human& human, const SkeletonPose& a, const SkeletonPose& b)
{
    // A pose larger than the skeleton is accepted. A smaller one is refused because the passes
    // index m_X by node number without further checks.
    const uint32_t count = human.m_Skeleton->m_Count;
    return a.m_Count >= count && b.m_Count >= count && !a.m_X.IsNull() && !b.m_X.IsNull();
}

// What makes a human invalid, null when it is valid.
const char* HumanFault(const Human& human)
{
    // The skeleton is tested first because its node count bounds both the default pose and the
    // bone indices. An index of -1 means not bound and is a fault only for a required bone.
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0 || skeleton->m_Node.IsNull())
        return "it has no skeleton";
    const skeleton::SkeletonPose* defaults = human.m_SkeletonPose.Get();
    if (defaults == nullptr || defaults->m_Count < skeleton->m_Count || defaults->m_X.IsNull())
        return "its default pose does not cover its skeleton";
    for (int bone : kRequiredBones)
        if (human.m_HumanBoneIndex[bone] < 0)
            return "a required bone is not bound";
    for (int bone = 0; bone < kBodyBoneCount; ++bone)
        if (human.m_HumanBoneIndex[bone] < -1 || human.m_HumanBoneIndex[bone] >= static_cast<int32_t>(skeleton->m_Count))
            return "a bone index lies outside its skeleton";
    return nullptr;
}

// The point the look-at turns toward is seen from: between the eyes when both are there, else
// the head.
float4 LookAtOrigin(const Human& human, const SkeletonPose& global)
{
    const xform& head = global.m_X[NodeOf(human, kHead)];
    if (!Has(human, kLeftEye) || !Has(human, kRightEye))
        return head.t;
    // The eyes' local translations come from the default pose and are carried by the head's
    // current transform, which treats the eyes as direct children of the head. Turning the eyes
    // themselves does not move this point.
    const SkeletonPose& defaults = *human.m_SkeletonPose;
    const float4 eyes = (defaults.m_X[NodeOf(human, kLeftEye)].t + defaults.m_X[NodeOf(human, kRightEye)].t) * 0.5f;
    return head.t + math::quatMulVec(head.q, head.s * eyes);
}

void TurnNode(const Human& human, int node, const float4& rotation, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    // The turn is given in global space, so it multiplies from the left. Only this node's global
    // rotation changes; nodes below it are out of date until their chain is computed again.
    globalPose.m_X[node].q = math::normalizeSafe(math::quatMul(rotation, globalPose.m_X[node].q));
    skeleton::SkeletonPoseComputeLocalQ(*human.m_Skeleton, globalPose, localPose, node, node);
}

void ChainUpdate(const Human& human, const SkeletonPose& localPose, SkeletonPose& globalPose, int node, int stop)
{
    skeleton::SkeletonPoseComputeGlobalChain(*human.m_Skeleton, localPose, globalPose, node, stop);
}

// Clamps the look-at target to the cone the clamp weight allows around the head's look line.
float4 ClampLookAtTarget(const Human& human, const SkeletonPose& globalPose, const float4& target, float clamp)
{
    const float4 origin = LookAtOrigin(human, globalPose);
    const int head = NodeOf(human, kHead);
    const float4 r = NodeBoneAxisRotation(human, head, globalPose.m_X[head].q);
    const float4 d = target - origin;
    // The look line runs along −y of the head's bone axes and is stretched to the target's
    // distance, so f and d have the same length.
    const float4 f = math::quatMulVec(r, float4(0.0f, -Length3(d), 0.0f, 0.0f));
    float4 q = math::quatFromTo(f, d);
    // q and -q are the same turn. With w made positive, q.w is the cosine of a half angle of at
    // most 90° and can be compared with c.
    if (q.w < 0.0f)
        q = -q;
    // c is the cosine of half the allowed angle. A clamp of 0 gives about cos 90° = 0, which cuts
    // nothing; 0.5 gives cos 45° ≈ 0.707, so a target up to 90° off the look line is returned
    // unchanged.
    const float c = std::cos(0.5f * 180.0f * (1.0f - clamp) * 0.0174532924f);
    if (!(c > q.w))
        return target;
    const float t = (c - q.w) * math::rcp_est(c);
    const float4 v(q.x * (1.0f - t), q.y * (1.0f - t), q.z * (1.0f - t), 0.0f);
    const float w = c + (1.0f - c) * t;
    const float4 turned = f * (2.0f * w * w - 1.0f) + v * (2.0f * math::dot3(v, f)) + math::cross(v, f) * (2.0f * w);
    float4 out = origin + turned;
    out.w = 0.0f;
    return out;
}
} // namespace

bool HumanIsValid(const Human& human) { return HumanFault(human) == nullptr; }

// Returns true for a valid human and then logs nothing. A null name is printed as empty text.
bool ReportInvalidHuman(const Human& human, const char* avatarName)
{
    const char* fault = HumanFault(human);
    if (fault != nullptr)
        ORVEL_ERROR("Avatar '%s': its human cannot be posed (%s); the humanoid passes skip it", avatarName != nullptr ? avatarName : "",
                    fault);
    return fault == nullptr;
}

// Hands the muscles of an unbound bone to a neighbour: neck to head, chest to spine, shoulder to
// upper arm. It has to run before HumanMusclesToSkeletonPose, which skips unbound bones and would
// lose their values.
void HumanFixMissingBones(const Human& human, HumanPose& pose)
{
    if (human.m_HumanBoneIndex[kNeck] < 0)
        for (int i = 0; i < 3; ++i)
            SolverFold(pose, 9 + i, 6 + i, 1.0f);
    if (human.m_HumanBoneIndex[kChest] < 0)
        for (int i = 0; i < 3; ++i)
            SolverFold(pose, 0 + i, 3 + i, 1.0f);
    if (human.m_HumanBoneIndex[kLeftShoulder] < 0)
    {
        // Here the shares are not 1: a shoulder value of 1 in muscle 34 adds only 0.15 to muscle
        // 36.
        SolverFold(pose, 36, 34, 0.15f);
        SolverFold(pose, 37, 35, 0.28125f);
    }
    if (human.m_HumanBoneIndex[kRightShoulder] < 0)
    {
        SolverFold(pose, 45, 43, 0.15f);
        SolverFold(pose, 46, 44, 0.28125f);
    }
}

void HumanSetBoneMuscles(const Human& human, const HumanPose& pose, SkeletonPose& localPose, int bone)
{
    const int32_t node = human.m_HumanBoneIndex[bone];
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    // An unbound bone has node -1 and returns here, so the loop over all bones needs no test of
    // its own.
    if (skeleton == nullptr || !SolverNodeInPose(localPose, node) || static_cast<uint32_t>(node) >= skeleton->m_Count)
        return;
    // The lanes take the table's columns in reverse: for the left upper arm x, y and z read
    // muscles 38, 37 and 36.
    const float4 muscles(SolverLane(pose, bone, 2, (kSolverBonesWithX >> bone) & 1u),
                         SolverLane(pose, bone, 1, (kSolverBonesWithY >> bone) & 1u), SolverLane(pose, bone, 0, bone != 0),
                         0.0f);
    skeleton::SkeletonSetDoF(*skeleton, localPose, muscles, node);
}

void HumanMusclesToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& localPose)
{
    // Bone 0, the hips, is left out because it has no muscles; HumanPoseToSkeletonPose places it
    // from the mass centre and body rotation.
    for (int bone = 1; bone < kBodyBoneCount; ++bone)
        HumanSetBoneMuscles(human, pose, localPose, bone);
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    // A hand is posed only when its flag is set and its data is there. Otherwise its finger nodes
    // keep what localPose already holds.
    if (human.m_HasLeftHand && !human.m_LeftHand.IsNull())
        hand::HandPoseToSkeletonPose(*human.m_LeftHand, *skeleton, pose.m_LeftHandPose, localPose);
    if (human.m_HasRightHand && !human.m_RightHand.IsNull())
        hand::HandPoseToSkeletonPose(*human.m_RightHand, *skeleton, pose.m_RightHandPose, localPose);
}

// Estimates a bone's mass centre from joint positions: a thigh's lies halfway to the knee, and the
// hips' is the average of both upper legs and the spine. Bones without a case, such as the feet
// and the head, use their own joint.
float4 HumanBoneMassCenter(const Human& human, const SkeletonPose& globalPose, int bone)
{
    const auto p = [&](int b) { return P(human, globalPose, b); };
    const auto mid = [&](int a, int b) { return (p(a) + p(b)) * 0.5f; };
    switch (bone)
    {
    case kHips: return ((p(kLeftUpperLeg) + p(kRightUpperLeg)) + p(kSpine)) * 0.333333343f;
    case kLeftUpperLeg: return mid(kLeftUpperLeg, kLeftLowerLeg);
    case kRightUpperLeg: return mid(kRightUpperLeg, kRightLowerLeg);
    case kLeftLowerLeg: return mid(kLeftLowerLeg, kLeftFoot);
    case kRightLowerLeg: return mid(kRightLowerLeg, kRightFoot);
    case kLeftShoulder: return mid(kLeftShoulder, kLeftUpperArm);
    case kRightShoulder: return mid(kRightShoulder, kRightUpperArm);
    case kLeftUpperArm: return mid(kLeftUpperArm, kLeftLowerArm);
    case kRightUpperArm: return mid(kRightUpperArm, kRightLowerArm);
    case kLeftLowerArm: return mid(kLeftUpperArm, kLeftHand);
    case kRightLowerArm: return mid(kRightLowerArm, kRightHand);
    case kSpine:
        // Without a chest the spine stands for the whole trunk, so its point is drawn up toward
        // the upper arms. The shares 0.1 + 0.45 + 0.45 add up to 1, which keeps it an average.
        return Has(human, kChest) ? mid(kSpine, kChest) : p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
    case kChest:
        // P gives zero for an unbound bone, so averaging in a missing neck or shoulder would pull
        // the point toward the origin.
        if (Has(human, kNeck) && Has(human, kLeftShoulder) && Has(human, kRightShoulder))
            return (((p(kChest) + p(kNeck)) + p(kLeftShoulder)) + p(kRightShoulder)) * 0.25f;
        return ((p(kChest) + p(kLeftUpperArm)) + p(kRightUpperArm)) * 0.333333343f;
    case kNeck: return mid(kNeck, kHead);
    default: return p(bone);
    }
}

float4 HumanComputeMassCenter(const Human& human, const SkeletonPose& globalPose)
{
    float4 sum(0.0f);
    float mass = 0.0f;
    for (int bone = 0; bone < kBodyBoneCount; ++bone)
    {
        // A missing bone is left out of both the sum and the mass, so the result stays a true
        // average: masses 2 and 1 at heights 1 and 4 give 6 / 3 = 2.
        if (!Has(human, bone))
            continue;
        const float m = human.m_HumanBoneMass[bone];
        sum = sum + HumanBoneMassCenter(human, globalPose, bone) * m;
        mass += m;
    }
    if (!(mass > 0.0f))
        return float4(0.0f);
    const float largest = 3.40282347e38f;
    float inverse = math::rcp_est(mass);
    // The reciprocal of a tiny mass can be infinite, and infinity times a zero lane of the sum
    // would be NaN. Limiting it to the largest float prevents that.
    inverse = inverse > largest ? largest : (inverse < -largest ? -largest : inverse);
    float4 center = sum * inverse;
    center.w = 0.0f;
    return center;
}

float4 HumanComputeBodyRotation(const Human& human, const SkeletonPose& globalPose)
{
    const auto p = [&](int b) { return P(human, globalPose, b); };
    // Adding the hip line and the shoulder line, both from left to right, averages out a twist
    // between pelvis and shoulders.
    const float4 right =
        UnitOrZero((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)));
    const float4 up = UnitOrZero((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f - (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f);
    // right and up need not be perpendicular. Taking f from both and then x from up and f keeps up
    // as it is and bends the sideways axis to fit.
    const float4 f = math::cross(right, up);
    const float4 x = math::cross(up, f);
    const float4 q = math::quatFromFrame(x, up, f);
    // The human's own root rotation is taken off, so a body whose frame equals m_RootX.q has the
    // identity as its body rotation.
    return math::normalizeSafe(math::quatMul(q, math::quatConj(human.m_RootX.q)));
}

void HumanPoseToSkeletonPose(const Human& human, const HumanPose& pose, const HumanPose* finalPose, const xform& rootX,
                             HumanPose& outPose, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    CopyHumanPose(outPose, pose, false);
    // m_Scale applies to the pose's own translation only, before rootX is put in front, so the
    // translation of rootX is not scaled.
    outPose.m_RootX = math::xformMul(rootX, SolverScaledTranslation(outPose.m_RootX, human.m_Scale));

    // Goals follow finalPose when there is one, while the root always comes from pose.
    const HumanPose& goalSource = finalPose != nullptr ? *finalPose : pose;
    for (int goal = 0; goal < kLastGoal; ++goal)
    {
        xform x = math::xformMul(rootX, SolverScaledTranslation(goalSource.m_GoalArray[goal].m_X, human.m_Scale));
        if (goal == kLeftFootGoal || goal == kRightFootGoal)
        {
            // The goal solver brings the foot's node onto the goal, so the goal is shifted back
            // along its own x axis. With no rotation, scale 1 and a length of 0.1, t.x drops by
            // 0.1.
            const float length = GetHumanFootLength(human, goal == kLeftFootGoal ? 0 : 1);
            x.t = x.t - math::quatMulVec(x.q, float4(x.s.x * length, 0.0f, 0.0f, 0.0f));
        }
        outPose.m_GoalArray[goal].m_X = x;
    }

    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr)
        return;
    // Nodes that no muscle drives keep these default transforms.
    if (!human.m_SkeletonPose.IsNull())
        skeleton::CopySkeletonPose(*human.m_SkeletonPose, localPose);
    // An invalid human still gets its default pose, its globals and the root; only the muscles and
    // the placing of the hips are skipped.
    const bool valid = HumanIsValid(human) && PosesFit(human, localPose, globalPose);
    if (valid)
    {
        HumanFixMissingBones(human, outPose);
        HumanMusclesToSkeletonPose(human, outPose, localPose);
    }
    skeleton::SkeletonPoseComputeGlobal(*skeleton, localPose, globalPose);
    if (valid)
    {
        // The hips placed so that the body frame (mass centre, body rotation) sits at the root.
        const float4 center = HumanComputeMassCenter(human, globalPose);
        // The hips, the mass centre and the body rotation all carry the rotation and translation
        // of the nodes above the hips, so expressing the hips in the body frame cancels them.
        const float4 inverse = math::quatConj(HumanComputeBodyRotation(human, globalPose));
        const int hips = NodeOf(human, kHips);
        const xform& g = globalPose.m_X[hips];
        xform& hipsLocal = localPose.m_X[hips];
        hipsLocal.t = math::quatMulVec(inverse, g.t - center);
        hipsLocal.q = math::normalizeSafe(math::quatMul(inverse, g.q));
        hipsLocal.s = g.s;
        // The hips stay where pose put them while the muscles change to those of finalPose. The
        // muscles-only copy spares the composed root and goals, and the missing bones are folded
        // again because it brings in unfolded values.
        if (finalPose != nullptr)
        {
            CopyHumanPose(outPose, *finalPose, true);
            HumanFixMissingBones(human, outPose);
            HumanMusclesToSkeletonPose(human, outPose, localPose);
        }
    }
    // Written last, since the default pose filled node 0 earlier. globalPose is not updated for
    // this or for the new hips.
    if (localPose.m_Count > 0)
        localPose.m_X[0] = outPose.m_RootX;
}

float4 NodeBoneAxisRotation(const Human& human, int node, const float4& q)
{
    // Multiplying by m_PostQ on the right expresses the node's rotation in its bone axes, the
    // frame in which look directions and goal rotations are given. A node without axes keeps its
    // own frame.
    const skeleton::Axes* axes = human.m_Skeleton.IsNull() ? nullptr : skeleton::SkeletonNodeAxes(*human.m_Skeleton, node);
    return axes != nullptr ? math::normalizeSafe(math::quatMul(q, axes->m_PostQ)) : math::normalizeSafe(q);
}

// Undoes NodeBoneAxisRotation: the conjugate of m_PostQ cancels it as long as that is a unit
// quaternion.
float4 NodeFromBoneAxisRotation(const Human& human, int node, const float4& q)
{
    const skeleton::Axes* axes = human.m_Skeleton.IsNull() ? nullptr : skeleton::SkeletonNodeAxes(*human.m_Skeleton, node);
    return axes != nullptr ? math::normalizeSafe(math::quatMul(q, math::quatConj(axes->m_PostQ))) : math::normalizeSafe(q);
}

float4 LookAtRotation(const float4& pivot, const float4& origin, const float4& r, const float4& axis, const float4& target,
                      float weight)
{
    const float distance = Length3(target - origin);
    // This is the point now looked at, as far from origin as the target and along minus axis.
    // Comparing both points from the pivot lets a turn of the spine or neck aim the head.
    const float4 looked = origin - math::quatMulVec(r, axis * distance);
    const float4 turn = math::quatFromTo(looked - pivot, target - pivot);
    // The vector part alone is weighted, so a 90° turn at weight 0.25 becomes 2 · atan(0.25),
    // about 28°.
    return math::normalizeSafe(float4(turn.x * weight, turn.y * weight, turn.z * weight, turn.w));
}

// Derives the middle bone's rotation anew from that of the end, then corrects the end so that it
// keeps its rotation relative to the middle bone's parent. scratchPose is overwritten along the
// chain and must not be the same pose as localPose.
void HumanTransferEndTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int middle, int end)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton;
    const int b = NodeOf(human, middle);
    const int c = NodeOf(human, end);
    const int p = ParentOf(human, b);
    // With the parent set to identity, the rotations computed below it are relative to that
    // parent, so no real globals are needed.
    if (p >= 0)
        scratchPose.m_X[p].q = math::quatIdentity();
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, scratchPose, c, b);
    const float4 relative = scratchPose.m_X[c].q;
    // rest is the end's rotation with its values at 0. Taking it off relative leaves the rotation
    // the middle bone would need if the end stayed at rest.
    const float4 rest = skeleton::AxesValuesToRotation(skeleton::SkeletonNodeAxes(skeleton, c), float4(0.0f));
    float4 rotation = math::normalizeSafe(math::quatMul(relative, math::quatConj(rest)));
    skeleton::SkeletonAlign(skeleton, localPose.m_X[b].q, rotation, b);
    localPose.m_X[b].q = rotation;
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, scratchPose, c, b);
    // The recomputed rotation of the end includes the change to the middle bone. Putting the saved
    // one back before deriving the local makes the end absorb that change.
    scratchPose.m_X[c].q = relative;
    skeleton::SkeletonPoseComputeLocalQ(skeleton, scratchPose, localPose, c, c);
}

void HumanSolveEndRotation(const Human& human, const float4& q, int goal, SkeletonPose& localPose, SkeletonPose& globalPose,
                           SkeletonPose& scratchPose)
{
    if (goal < 0 || goal >= kLastGoal)
        return;
    const int end = NodeOf(human, kGoalBones[goal][2]);
    const int parent = ParentOf(human, end);
    // The requested rotation is global, so the parent's global rotation must be current. This
    // method writes localPose and scratchPose but leaves globalPose as it was.
    const float4 parentQ = parent >= 0 ? globalPose.m_X[parent].q : math::quatIdentity();
    localPose.m_X[end].q = math::normalizeSafe(math::quatMul(math::quatConj(parentQ), q));
    HumanTransferEndTwist(human, localPose, scratchPose, kGoalBones[goal][1], kGoalBones[goal][2]);
}

void HumanSolveGoalsAndLookAt(const Human& human, const HumanPose& pose, SkeletonPose& localPose, SkeletonPose& globalPose,
                              SkeletonPose& scratchPose)
{
    if (!HumanIsValid(human) || !PosesFit(human, localPose, globalPose) || !PosesFit(human, scratchPose, scratchPose))
        return;
    const skeleton::Skeleton& skeleton = *human.m_Skeleton;
    // The lanes act separately: x limits the target, y turns spine and chest, z neck and head, and
    // w the eyes.
    const float4 lookAtWeights(Clamp01(pose.m_LookAtWeight.x), Clamp01(pose.m_LookAtWeight.y), Clamp01(pose.m_LookAtWeight.z),
                               Clamp01(pose.m_LookAtWeight.w));
    const int head = NodeOf(human, kHead);
    const int spine = NodeOf(human, kSpine);
    const float4 yAxis(0.0f, 1.0f, 0.0f, 0.0f);
    float4 target = pose.m_LookAtPosition;
    target.w = 0.0f;
    // A target that is not finite turns off the whole look-at, but the goals below are still
    // solved.
    const float4 weights = Finite3(target) ? lookAtWeights : float4(0.0f);

    // The clamp reads the head's global transform as it was passed in, so globalPose has to be
    // current on entry.
    if (weights.x > 0.0f)
        target = ClampLookAtTarget(human, globalPose, target, weights.x);

    if (weights.y > 0.0f)
    {
        const bool chest = Has(human, kChest);
        float4 r = NodeBoneAxisRotation(human, head, globalPose.m_X[head].q);
        // With a chest the spine turns at half weight and leaves the rest to the chest, which then
        // turns at full weight from the new head position.
        float4 turn = LookAtRotation(globalPose.m_X[spine].t, globalPose.m_X[head].t, r, yAxis, target,
                                     chest ? weights.y * 0.5f : weights.y);
        TurnNode(human, spine, turn, localPose, globalPose);
        if (chest)
        {
            const int chestNode = NodeOf(human, kChest);
            // The spine's turn moved both chest and head; without this update the chest's turn
            // would be measured from their old places.
            ChainUpdate(human, localPose, globalPose, head, spine);
            r = NodeBoneAxisRotation(human, head, globalPose.m_X[head].q);
            turn = LookAtRotation(globalPose.m_X[chestNode].t, globalPose.m_X[head].t, r, yAxis, target, weights.y);
            TurnNode(human, chestNode, turn, localPose, globalPose);
        }
    }

    if (weights.z > 0.0f)
    {
        ChainUpdate(human, localPose, globalPose, head, spine);
        if (Has(human, kNeck))
        {
            const int neck = NodeOf(human, kNeck);
            const float4 r = NodeBoneAxisRotation(human, head, globalPose.m_X[head].q);
            const float4 turn = LookAtRotation(globalPose.m_X[neck].t, LookAtOrigin(human, globalPose), r, yAxis, target,
                                               0.5f * weights.z);
            TurnNode(human, neck, turn, localPose, globalPose);
        }
        // The point between the eyes moves as the head turns about its joint, so a single turn can
        // miss the target and is repeated. The turns add up, so the weight is squared: at 0.5 each
        // pass uses 0.25.
        for (int pass = 0; pass < 3; ++pass)
        {
            const float4 r = NodeBoneAxisRotation(human, head, globalPose.m_X[head].q);
            const float4 turn = LookAtRotation(globalPose.m_X[head].t, LookAtOrigin(human, globalPose), r, yAxis, target,
                                               weights.z * weights.z);
            TurnNode(human, head, turn, localPose, globalPose);
            ChainUpdate(human, localPose, globalPose, head, head);
        }
    }

    if (weights.w > 0.0f)
        for (int eyeBone : {kLeftEye, kRightEye})
        {
            if (!Has(human, eyeBone))
                continue;
            const int eye = NodeOf(human, eyeBone);
            // The eyes hang from everything turned above, so their chain is computed again from
            // the spine.
            ChainUpdate(human, localPose, globalPose, eye, spine);
            const float4 r = NodeBoneAxisRotation(human, eye, globalPose.m_X[eye].q);
            // Pivot and origin are both the eye, so only the direction counts. The −x axis passed
            // here means an eye looks along its +x, where the head looks along −y.
            const float4 turn =
                LookAtRotation(globalPose.m_X[eye].t, globalPose.m_X[eye].t, r, float4(-1.0f, 0.0f, 0.0f, 0.0f), target, weights.w);
            TurnNode(human, eye, turn, localPose, globalPose);
        }

    const int hips = NodeOf(human, kHips);
    // All positions are solved before any rotation, because bending a limb also turns its end and
    // would spoil a rotation set earlier.
    for (int goal = 0; goal < kLastGoal; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        // The negated test skips a NaN weight as well as zero and negative ones.
        if (!(g.m_WeightT > 0.0f) || !Finite3(g.m_X.t))
            continue;
        const float w = Clamp01(g.m_WeightT);
        const int top = NodeOf(human, kGoalBones[goal][0]);
        const int middle = NodeOf(human, kGoalBones[goal][1]);
        const int end = NodeOf(human, kGoalBones[goal][2]);
        // The look-at or an earlier goal may have changed local rotations, so the limb's globals
        // are refreshed from the hips down.
        ChainUpdate(human, localPose, globalPose, end, hips);
        const float4 e = globalPose.m_X[end].t;
        float4 goalT = g.m_X.t;
        goalT.w = 0.0f;
        // The stretch aims at the weighted point, so at w 0.5 the limb reaches for the halfway
        // mark. The two-bone solve takes the full goal together with w and needs no weighted
        // target.
        const float4 target = e + (goalT - e) * w;
        const float stretch = w * (goal < kLeftHandGoal ? human.m_LegStretch : human.m_ArmStretch);
        skeleton::SkeletonLimbStretch(skeleton, top, middle, end, target, float4(stretch), localPose, globalPose);
        // The solve below measures the limb from its global positions, which have to include the
        // stretch first.
        ChainUpdate(human, localPose, globalPose, end, top);
        skeleton::SkeletonTwoBoneSolve(skeleton, top, middle, end, goalT, w, localPose, globalPose);
    }

    for (int goal = 0; goal < kLastGoal; ++goal)
    {
        const HumanGoal& g = pose.m_GoalArray[goal];
        if (!(g.m_WeightR > 0.0f) || !FiniteQ(g.m_X.q))
            continue;
        const float w = Clamp01(g.m_WeightR);
        const int end = NodeOf(human, kGoalBones[goal][2]);
        ChainUpdate(human, localPose, globalPose, end, hips);
        // Goal rotations are given in bone axes, so the current rotation is brought into that
        // frame for the blend and the result is converted back to the node's.
        const float4 r = NodeBoneAxisRotation(human, end, globalPose.m_X[end].q);
        float4 goalQ = math::normalizeSafe(g.m_X.q);
        // Blending two quaternions of opposite sign would take the long way round or nearly cancel
        // at half weight.
        if (math::dot(goalQ, r) < 0.0f)
            goalQ = -goalQ;
        const float4 q = NodeFromBoneAxisRotation(human, end, math::normalizeSafe(r + (goalQ - r) * w));
        HumanSolveEndRotation(human, q, goal, localPose, globalPose, scratchPose);
    }
}

// Keeps the given share of a bone's twist and moves the rest to its child, whose rotation relative
// to the bone's parent stays the same. Only local rotations are read, and scratchPose must be a
// separate pose because it is overwritten.
void HumanTwistSegment(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int bone, int child, float share)
{
    const skeleton::Skeleton& skeleton = *human.m_Skeleton;
    const int b = NodeOf(human, bone);
    const int c = NodeOf(human, child);
    const int p = ParentOf(human, b);
    if (p >= 0)
        scratchPose.m_X[p].q = math::quatIdentity();
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, scratchPose, c, b);
    const float4 relative = scratchPose.m_X[c].q;
    const float4 q0 = localPose.m_X[b].q;
    const skeleton::Axes* axes = skeleton::SkeletonNodeAxes(skeleton, b);
    float4 values = skeleton::SkeletonGetDoF(skeleton, localPose, b);
    // x is the twist lane. A twist of 0.8 with a share of 0.25 leaves 0.2 here, and the child
    // takes up the remainder when its local rotation is derived below.
    values.x = values.x * share;
    float4 q1 = skeleton::AxesValuesToRotation(axes, skeleton::AxesValuesForSet(axes, values));
    skeleton::SkeletonAlign(skeleton, q0, q1, b);
    localPose.m_X[b].q = q1;
    skeleton::SkeletonPoseComputeGlobalQ(skeleton, localPose, scratchPose, c, b);
    // Restoring the saved rotation is what hands over the twist; without it the child would lose
    // the part taken from the bone.
    scratchPose.m_X[c].q = relative;
    skeleton::SkeletonPoseComputeLocalQ(skeleton, scratchPose, localPose, c, c);
}

void HumanTwistSolve(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose)
{
    if (!HumanIsValid(human) || !PosesFit(human, localPose, scratchPose))
        return;
    // In each limb the lower segment goes first. Twist that the upper segment then hands down
    // stays in the lower bone; in the other order part of it would be passed on to the hand or
    // foot.
    HumanTwistSegment(human, localPose, scratchPose, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    HumanTwistSegment(human, localPose, scratchPose, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    HumanTwistSegment(human, localPose, scratchPose, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    HumanTwistSegment(human, localPose, scratchPose, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    HumanTwistSegment(human, localPose, scratchPose, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    HumanTwistSegment(human, localPose, scratchPose, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    HumanTwistSegment(human, localPose, scratchPose, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    HumanTwistSegment(human, localPose, scratchPose, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}
} // namespace tarvok::human
