/*
 * Carries a frame's root delta and human poses through to the avatar skeleton's output pose.
 * IntegrateRootMotion moves memory.m_AvatarX, which the later steps read as the body transform for
 * the human solver, as the scale of the foot offsets and as node 0 of the avatar pose.
 * m_BodySkeletonPoseWs carries the human's local pose from the evaluation through the IK step to
 * the retargeting, while the A and B workspace poses are scratch that successive steps overwrite.
 * The steps therefore build on each other in the order integrate, evaluate, prepare IK, retarget.
 * The two value conversions at the end work on their arguments alone.
 */
#include "Runtime/Animator/RootMotionIntegration.h"

#include "Runtime/Animator/HumanSolver.h"

namespace tarvok::animation
{
namespace
{
using human::HumanPose;
using math::float4;
using math::xform;
using skeleton::SkeletonPose;

// The human of an avatar that has one (a linked human whose skeleton has nodes), else null.
const human::Human* RootMotionHumanOf(const AvatarConstant& avatar)
{
    return AvatarHasHuman(avatar) ? avatar.m_Human.Get() : nullptr;
}

bool RootMotionNodeIn(const SkeletonPose& pose, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < pose.m_Count;
}
} // namespace

void IntegrateRootMotion(const AvatarConstant& avatar, const AvatarOutput& output, AvatarMemory& memory)
{
    const human::Human* human = RootMotionHumanOf(avatar);
    if ((human == nullptr && !AvatarHasRootMotion(avatar)) || output.m_MotionOutput == nullptr)
        return;
    // The delta is scaled in a copy, so the record in the output keeps its unscaled value. Only
    // the translation takes the human's scale: with m_Scale 0.9 a step of 1 becomes 0.9, while
    // rotation and scale stay as they are.
    xform dX = output.m_MotionOutput->m_DX;
    if (human != nullptr)
        dX.t = dX.t * human->m_Scale;
    xform& x = memory.m_AvatarX;
    // The delta is in the body's own frame, so it is scaled and turned by the body before it is
    // added. This must come before x.q and x.s change, or the step would use the new rotation and
    // scale. With the body turned 90 degrees about y and scale 2, a delta of (0, 0, 1) moves it by
    // (2, 0, 0).
    x.t = x.t + math::quatMulVec(x.q, x.s * dX.t);
    // The rotation is multiplied again on every call, so it is normalised each time to keep
    // rounding errors from building up.
    x.q = math::normalize(math::quatMul(x.q, dX.q));
    x.s = x.s * dX.s;
}

void EvaluateHumanSkeletonPose(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output,
                               AvatarMemory& memory, AvatarWorkspace& workspace, const ControllerConstant& controller)
{
    const human::Human* human = RootMotionHumanOf(avatar);
    if (human == nullptr || output.m_HumanPoseBaseOutput == nullptr || output.m_HumanPoseOutput == nullptr ||
        workspace.m_BodySkeletonPoseWs == nullptr || workspace.m_BodySkeletonPoseWsA == nullptr)
        return;

    // The solver writes the full pose while it reads the second pose: it gets a copy.
    const HumanPose* secondPose = nullptr;
    // With fewer than two layers, or without a workspace pose to copy into, the solver gets null
    // and only the base pose.
    if (controller.m_LayerCount >= 2 && workspace.m_HumanPoseWs != nullptr)
    {
        *workspace.m_HumanPoseWs = *output.m_HumanPoseOutput;
        secondPose = workspace.m_HumanPoseWs;
    }
    const xform bodyX = memory.m_AvatarX;
    human::HumanPoseToSkeletonPose(*human, *output.m_HumanPoseBaseOutput, secondPose, bodyX, *output.m_HumanPoseOutput,
                                   *workspace.m_BodySkeletonPoseWs, *workspace.m_BodySkeletonPoseWsA);

    // This comes after the solver has written m_HumanPoseOutput, because the foot goals are
    // adjusted in place and an earlier adjustment would be overwritten.
    if (workspace.m_IKOnFeet != 0)
    {
        PrepareFootGoal(true, avatar, input, memory, workspace, output);
        PrepareFootGoal(false, avatar, input, memory, workspace, output);
    }
}

// Changes the goal in place by adding an offset to its position, so it must run once per evaluated
// pose: a second call would spread the foot twice as far.
void PrepareFootGoal(bool left, const AvatarConstant& avatar, const AvatarInput&, AvatarMemory& memory, AvatarWorkspace&,
                     AvatarOutput& output)
{
    const human::Human* human = RootMotionHumanOf(avatar);
    if (human == nullptr || output.m_HumanPoseOutput == nullptr)
        return;
    human::HumanGoal& goal = output.m_HumanPoseOutput->m_GoalArray[left ? human::kLeftFootGoal : human::kRightFootGoal];
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    const float side = human->m_Scale * human->m_FeetSpacing;
    // The offset lies along the goal's own z axis, negative for the left foot and positive for the
    // right. With m_Scale 1, m_FeetSpacing 0.1, an unrotated goal and body scale 1, the left foot
    // moves by -0.1 in z and the right by +0.1.
    float4 offset = math::quatMulVec(goal.m_X.q, float4(0.0f, 0.0f, left ? -side : side, 0.0f));
    // Dropping y after the rotation keeps the foot's height. A tilted foot gets a shorter sideways
    // offset, since the length is not restored.
    offset.y = 0.0f;
    offset = offset * memory.m_AvatarX.s;
    offset.w = 0.0f;
    goal.m_X.t = goal.m_X.t + offset;
}

bool HumanPoseHasIKWeights(const HumanPose& pose)
{
    const float4& lookAt = pose.m_LookAtWeight;
    if (lookAt.x > 0.0f || lookAt.y > 0.0f || lookAt.z > 0.0f || lookAt.w > 0.0f)
        return true;
    for (const human::HumanGoal& goal : pose.m_GoalArray)
        if (goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f)
            return true;
    return false;
}

void PrepareHumanIK(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                    AvatarWorkspace& workspace, const ControllerConstant&)
{
    const human::Human* human = RootMotionHumanOf(avatar);
    if (human == nullptr || output.m_HumanPoseOutput == nullptr || workspace.m_BodySkeletonPoseWs == nullptr)
        return;
    HumanPose& pose = *output.m_HumanPoseOutput;
    // Read before the weights are cleared at the end of the method, as it decides whether the
    // solver runs.
    const bool active = HumanPoseHasIKWeights(pose);

    SkeletonPose& localPose = *workspace.m_BodySkeletonPoseWs;
    // The root is set even when no weight is active, because RetargetHumanToAvatarSkeleton reads
    // this local pose either way. It must precede the global pose below, which is built from it.
    if (localPose.m_Count > 0)
        localPose.m_X[0] = pose.m_RootX;
    if (active && workspace.m_BodySkeletonPoseWsA != nullptr && workspace.m_BodySkeletonPoseWsB != nullptr)
    {
        skeleton::SkeletonPoseComputeGlobal(*human->m_Skeleton, localPose, *workspace.m_BodySkeletonPoseWsA);
        human::HumanSolveGoalsAndLookAt(*human, pose, localPose, *workspace.m_BodySkeletonPoseWsA, *workspace.m_BodySkeletonPoseWsB);
    }

    // Stored after the solver and also when it did not run, so the memory follows the pose's feet
    // on evaluations without IK too.
    memory.m_LeftFootX = pose.m_GoalArray[human::kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[human::kRightFootGoal].m_X;
    // IK weights last one evaluation.
    pose.m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (human::HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
    }
}

void RetargetHumanToAvatarSkeleton(const AvatarConstant& avatar, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                                   AvatarWorkspace& workspace, const ControllerConstant&)
{
    const human::Human* human = RootMotionHumanOf(avatar);
    if (human == nullptr || avatar.m_AvatarSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull() ||
        output.m_SkeletonPoseOutput == nullptr || workspace.m_BodySkeletonPoseWs == nullptr ||
        workspace.m_BodySkeletonPoseWsA == nullptr || workspace.m_BodySkeletonPoseWsB == nullptr ||
        avatar.m_HumanSkeletonIndexCount == 0)
        return;
    const skeleton::Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton;
    const skeleton::Skeleton& humanSkeleton = *human->m_Skeleton;
    SkeletonPose& humanPose = *workspace.m_BodySkeletonPoseWsA;
    SkeletonPose& avatarPose = *output.m_SkeletonPoseOutput;
    const int32_t* humanToAvatar = avatar.m_HumanSkeletonIndexArray.Get();
    // The avatar node matching the human's node 0. The entry can be read because an index count of
    // 0 has already returned, but its value may be negative, so it is checked before use.
    const int32_t r = humanToAvatar[0];

    // The twist is solved on a copy, which leaves the local pose in m_BodySkeletonPoseWs as the IK
    // step left it.
    skeleton::CopySkeletonPose(*workspace.m_BodySkeletonPoseWs, humanPose);
    human::HumanTwistSolve(*human, humanPose, *workspace.m_BodySkeletonPoseWsB);

    // Starting from the avatar's stored pose gives every node without a human counterpart a
    // defined transform; the copy by index at the end replaces only mapped nodes.
    skeleton::CopySkeletonPose(*avatar.m_AvatarSkeletonPose, avatarPose);
    if (avatarPose.m_Count > 0)
        avatarPose.m_X[0] = memory.m_AvatarX;
    if (RootMotionNodeIn(avatarPose, r) && static_cast<uint32_t>(r) < avatarSkeleton.m_Count && humanPose.m_Count > 1)
    {
        // The hips keep their place while the human root follows the avatar's node r.
        skeleton::SkeletonPoseComputeGlobalChain(avatarSkeleton, avatarPose, avatarPose, r, 0);
        // Human nodes 0 and 1 become global while the root is still the old one, which fixes where
        // the hips are. If the root is at 3 and the hips at 4, moving the root to 2 makes the
        // hips' local offset 2 instead of 1, and they stay at 4.
        skeleton::SkeletonPoseComputeGlobalChain(humanSkeleton, humanPose, humanPose, 1, 0);
        humanPose.m_X[0] = avatarPose.m_X[r];
        skeleton::SkeletonPoseComputeLocalChain(avatarSkeleton, avatarPose, avatarPose, r, 0);
        // Stopping at node 1 converts the hips alone. Node 0 must still hold the global transform
        // of r here, since the hips are made relative to it.
        skeleton::SkeletonPoseComputeLocalChain(humanSkeleton, humanPose, humanPose, 1, 1);
        // Only now, with the avatar chain local again, does the human root take r's local
        // transform. The copy below then writes r's own value back to it.
        humanPose.m_X[0] = avatarPose.m_X[r];
    }
    const uint32_t count = avatar.m_HumanSkeletonIndexCount < humanPose.m_Count ? avatar.m_HumanSkeletonIndexCount : humanPose.m_Count;
    skeleton::CopySkeletonPoseByIndex(humanPose, avatarPose, count, humanToAvatar);
}

void SkeletonPoseFromValues(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& defaultPose,
                            const ValueArray& values, const int32_t* triples, skeleton::SkeletonPose& destination,
                            const int32_t* nodeFilter, int firstNode)
{
    const uint32_t count = skeleton.m_Count < destination.m_Count ? skeleton.m_Count : destination.m_Count;
    // A negative firstNode starts at node 0; cast directly it would become a huge index and skip
    // every node.
    for (uint32_t n = firstNode < 0 ? 0u : static_cast<uint32_t>(firstNode); n < count; ++n)
    {
        if (nodeFilter != nullptr && nodeFilter[n] != -1)
            continue;
        xform& x = destination.m_X[n];
        const bool hasDefault = n < defaultPose.m_Count;
        const int32_t position = triples[3 * n];
        const int32_t rotation = triples[3 * n + 1];
        const int32_t scale = triples[3 * n + 2];
        // Each part picks its source separately. A triple of (4, -1, -1) takes the position from
        // entry 4 of the positions, and the rotation and scale from the default pose.
        if (position >= 0 && static_cast<uint32_t>(position) < values.m_PositionCount)
            x.t = values.m_PositionValues[position];
        else if (hasDefault)
            x.t = defaultPose.m_X[n].t;
        if (rotation >= 0 && static_cast<uint32_t>(rotation) < values.m_QuaternionCount)
            x.q = values.m_QuaternionValues[rotation];
        else if (hasDefault)
            x.q = defaultPose.m_X[n].q;
        if (scale >= 0 && static_cast<uint32_t>(scale) < values.m_ScaleCount)
            x.s = values.m_ScaleValues[scale];
        else if (hasDefault)
            x.s = defaultPose.m_X[n].s;
    }
}

void ValuesFromSkeletonPose(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose, const int32_t* triples,
                            ValueArray& values)
{
    const uint32_t count = skeleton.m_Count < pose.m_Count ? skeleton.m_Count : pose.m_Count;
    for (uint32_t n = 0; n < count; ++n)
    {
        const xform& x = pose.m_X[n];
        const int32_t position = triples[3 * n];
        const int32_t rotation = triples[3 * n + 1];
        const int32_t scale = triples[3 * n + 2];
        // Nodes are written in ascending order, so if two triples share an index the later node's
        // value stays.
        if (position >= 0 && static_cast<uint32_t>(position) < values.m_PositionCount)
            values.m_PositionValues[position] = x.t;
        if (rotation >= 0 && static_cast<uint32_t>(rotation) < values.m_QuaternionCount)
            values.m_QuaternionValues[rotation] = x.q;
        if (scale >= 0 && static_cast<uint32_t>(scale) < values.m_ScaleCount)
            values.m_ScaleValues[scale] = x.s;
    }
}
} // namespace tarvok::animation
