#include "Runtime/Animator/ClipMotion.h"

#include <cmath>

#include "Runtime/Animator/ClipCurveSlots.h"
#include "Runtime/Animator/CurveSlots.h"
#include "Runtime/Animator/HumanPoseAlgebra.h"

namespace tarvok::animation
{
using math::float4;
using math::xform;

namespace
{
// A half turn about y (feet) and about z (hands): what a mirrored goal is turned by on the right.
constexpr float4 kMirrorFootTurn{0.0f, 1.0f, 0.0f, 0.0f};
constexpr float4 kMirrorHandTurn{0.0f, 0.0f, 1.0f, 0.0f};
// The largest half angle of the orientation offset: just short of a quarter turn, where the
// tangent is still finite (so offsets beyond ±180 degrees act as ±180 degrees).
constexpr float kMotionOffsetHalfAngleLimit = 1.5707954f;
constexpr float kMotionDegreesToRadians = 0.017453292f;

float ReadMotionSlot(const Clip* curves, const ClipMuscleConstant& clip, ClipReadState& state, float time, int slot,
                     float missing)
{
    const int32_t curve = clip.m_IndexArray[slot];
    if (curve < 0 || curves == nullptr)
        return missing;
    return ReadClipCurve(*curves, time, state, static_cast<uint32_t>(curve));
}

// Seven slots from first: translation x, y, z, then rotation x, y, z, w.
void ReadClipSlotXform(xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time, int first)
{
    const Clip* curves = clip.m_Clip.Get();
    float v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = ReadMotionSlot(curves, clip, state, time, first + i, i == 6 ? 1.0f : 0.0f);
    out.t = float4(v[0], v[1], v[2], 0.0f);
    out.q = math::normalize(float4(v[3], v[4], v[5], v[6]));
    out.s = float4(1.0f);
}

struct ClipMotionTime
{
    float normalized;
    float time;
};

ClipMotionTime ClipMotionTimeAt(const ClipMuscleConstant& clip, const ClipMotionInput& input, float normalizedTime)
{
    ClipMotionTime result;
    float cycle = 0.0f;
    result.time = ClipTimeFromNormalized(normalizedTime, clip.m_StartTime, clip.m_StopTime,
                                         clip.m_CycleOffset + input.m_CycleOffset, clip.m_LoopTime,
                                         input.m_Reverse != 0, result.normalized, cycle);
    return result;
}

// The turn about the vertical axis alone. A rotation without one (a half turn about a horizontal
// axis, whose y and w are both 0) keeps no turn: the identity, not a zero quaternion.
float4 VerticalTurnOf(const float4& q)
{
    if (q.y == 0.0f && q.w == 0.0f)
        return math::quatIdentity();
    return math::normalize(float4(0.0f, q.y, 0.0f, q.w));
}

float4 OrientationOffsetTurn(float degrees)
{
    float half = degrees * kMotionDegreesToRadians / 2.0f;
    half = half < -kMotionOffsetHalfAngleLimit ? -kMotionOffsetHalfAngleLimit
                                               : (half > kMotionOffsetHalfAngleLimit ? kMotionOffsetHalfAngleLimit : half);
    return math::normalize(float4(0.0f, std::tan(half), 0.0f, 1.0f));
}

// The clip's root-motion options, fixed by the start transform: the start as it was before the
// options (what the keep options measure from) and after them (what baking copies), and the turn
// of the orientation offset.
struct MotionOptionFrame
{
    xform startBefore;
    xform startAfter;
    float4 offset;
};

// Keeping the start's height, horizontal position and orientation, the level, the orientation offset.
void AdjustMotionX(const ClipMuscleConstant& clip, const MotionOptionFrame& frame, xform& x)
{
    const xform& start = frame.startBefore;
    if (clip.m_KeepOriginalPositionY)
        x.t.y = x.t.y - start.t.y;
    if (clip.m_KeepOriginalPositionXZ)
    {
        x.t.x = x.t.x - start.t.x;
        x.t.z = x.t.z - start.t.z;
    }
    if (clip.m_KeepOriginalOrientation)
        x.q = math::quatMul(math::quatConj(start.q), x.q);
    x.t.y = x.t.y + clip.m_Level;
    x.q = math::quatMul(x.q, frame.offset);
}

// Baking the start's orientation, height or horizontal position into the pose.
void BakeMotionX(const ClipMuscleConstant& clip, const MotionOptionFrame& frame, xform& x)
{
    const xform& start = frame.startAfter;
    if (clip.m_LoopBlendOrientation)
        x.q = start.q;
    if (clip.m_LoopBlendPositionY)
        x.t.y = start.t.y;
    if (clip.m_LoopBlendPositionXZ)
    {
        x.t.x = start.t.x;
        x.t.z = start.t.z;
    }
}

// A motion transform the way the options see it: the options of the clip applied on one more
// transform (a target) exactly as on the previous and current ones.
void AdjustAndBakeMotionX(const ClipMuscleConstant& clip, const MotionOptionFrame& frame, xform& x)
{
    AdjustMotionX(clip, frame, x);
    BakeMotionX(clip, frame, x);
}

// The options on start, stop, previous and current (already reduced to their vertical turns).
MotionOptionFrame ApplyMotionOptions(const ClipMuscleConstant& clip, xform& start, xform& stop, xform& previous,
                                     xform& current)
{
    MotionOptionFrame frame;
    frame.startBefore = start;
    frame.offset = OrientationOffsetTurn(clip.m_OrientationOffsetY);
    AdjustMotionX(clip, frame, start);
    frame.startAfter = start;
    AdjustAndBakeMotionX(clip, frame, stop);
    AdjustAndBakeMotionX(clip, frame, previous);
    AdjustAndBakeMotionX(clip, frame, current);
    return frame;
}

// The delta from previous to current; a looping clip that stepped by more than half a cycle
// wrapped through the stop and the start (forwards) or the start and the stop (backwards).
xform MotionDeltaX(const ClipMuscleConstant& clip, float previousNormalized, float currentNormalized,
                   const xform& previous, const xform& current, const xform& start, const xform& stop)
{
    const xform previousInverse = math::xformInvRigid(previous);
    xform delta;
    if (clip.m_LoopTime && std::fabs(currentNormalized - previousNormalized) > 0.5f)
    {
        if (currentNormalized < previousNormalized)
            delta = math::xformMul(math::xformMul(previousInverse, stop),
                                   math::xformMul(math::xformInvRigid(start), current));
        else
            delta = math::xformMul(math::xformMul(previousInverse, start),
                                   math::xformMul(math::xformInvRigid(stop), current));
    }
    else
        delta = math::xformMul(previousInverse, current);
    delta.s = float4(1.0f);
    if (delta.q.w < 0.0f)
        delta.q = -delta.q;
    return delta;
}

// The lowest of a root's height and its two feet's (root · foot).
float LowestOfRootAndFeet(const xform& root, const xform& leftFoot, const xform& rightFoot)
{
    const float left = math::xformMul(root, leftFoot).t.y;
    const float right = math::xformMul(root, rightFoot).t.y;
    float lowest = root.t.y;
    lowest = left < lowest ? left : lowest;
    lowest = right < lowest ? right : lowest;
    return lowest;
}

// The goal of the other side under mirroring (left and right feet, left and right hands).
int MirroredSideGoal(int goal, bool mirror)
{
    return mirror ? goal ^ 1 : goal;
}

// The mirror of a goal transform: mirrored, then turned half about y (feet) or z (hands).
xform MirrorGoalX(const xform& x, bool hand)
{
    xform r = human::MirrorXform(x);
    r.q = math::quatMul(r.q, hand ? kMirrorHandTurn : kMirrorFootTurn);
    return r;
}
} // namespace

void ReadClipMotionX(xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time)
{
    ReadClipSlotXform(out, clip, state, time, kMotionSlotBegin);
}

void ReadClipRootX(xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time)
{
    ReadClipSlotXform(out, clip, state, time, kRootSlotBegin);
}

void ReadClipGoalX(xform& out, const ClipMuscleConstant& clip, ClipReadState& state, float time, int goal)
{
    if (goal < 0 || goal >= human::kLastGoal)
    {
        out = xform();
        return;
    }
    ReadClipSlotXform(out, clip, state, time, kGoalSlotBegin + 7 * goal);
}

void EvaluateGenericClipMotion(const ClipMuscleConstant& clip, const ClipMotionInput& input, MotionOutput& motion,
                               ClipReadState& state)
{
    motion.m_DX = xform();
    motion.m_MotionX = xform();
    if (clip.m_IndexArray[kMotionSlotBegin] == -1)
        return;

    const ClipMotionTime previousTime = ClipMotionTimeAt(clip, input, input.m_PreviousNormalizedTime);
    const ClipMotionTime currentTime = ClipMotionTimeAt(clip, input, input.m_NormalizedTime);
    xform previous, current;
    ReadClipMotionX(previous, clip, state, previousTime.time);
    ReadClipMotionX(current, clip, state, currentTime.time);
    xform start = clip.m_MotionStartX;
    xform stop = clip.m_MotionStopX;
    for (xform* x : {&start, &stop, &previous, &current})
        x->q = VerticalTurnOf(x->q);
    ApplyMotionOptions(clip, start, stop, previous, current);

    motion.m_DX = MotionDeltaX(clip, previousTime.normalized, currentTime.normalized, previous, current, start, stop);
    motion.m_MotionX = current;
    motion.m_MotionStartX = start;
    motion.m_MotionStopX = stop;
}

void StoreClipPreviousRootAndFeet(const ClipMuscleConstant& clip, const ClipMotionInput& input, MotionOutput& motion,
                                  ClipReadState& state)
{
    const ClipMotionTime previousTime = ClipMotionTimeAt(clip, input, input.m_PreviousNormalizedTime);
    ReadClipRootX(motion.m_PrevRootX, clip, state, previousTime.time);
    ReadClipGoalX(motion.m_PrevLeftFootX, clip, state, previousTime.time, human::kLeftFootGoal);
    ReadClipGoalX(motion.m_PrevRightFootX, clip, state, previousTime.time, human::kRightFootGoal);
}

void EvaluateHumanClipMotion(const ClipMuscleConstant& clip, const ClipMotionInput& input, const ClipValueBuffer& values,
                             MotionOutput& motion, human::HumanPose& pose, ClipReadState& state)
{
    const ClipMotionTime previousTime = ClipMotionTimeAt(clip, input, input.m_PreviousNormalizedTime);
    const ClipMotionTime currentTime = ClipMotionTimeAt(clip, input, input.m_NormalizedTime);
    const bool mirror = (input.m_Mirror != 0) != clip.m_Mirror;
    const bool hasMotionCurves = ClipHasMotionCurves(clip);
    const human::HumanPose& delta = clip.m_DeltaPose;

    // The root at the clip's stop: the start without the clip's loop error.
    const xform stopRoot = XformMulInverse(clip.m_StartX, delta.m_RootX);

    HumanPoseFromClipValues(clip, values.values, values.count, pose);
    const xform root = pose.m_RootX;
    xform goals[human::kLastGoal];
    for (int g = 0; g < human::kLastGoal; ++g)
        goals[g] = pose.m_GoalArray[g].m_X;
    const xform previousRoot = motion.m_PrevRootX;
    const xform previousLeftFoot = motion.m_PrevLeftFootX;
    const xform previousRightFoot = motion.m_PrevRightFootX;

    // The motion transforms: the clip's motion curves as they are, or the root's vertical turn and
    // position with the clip's options.
    xform previous, current, start, stop;
    MotionOptionFrame frame;
    if (hasMotionCurves)
    {
        ReadClipMotionX(previous, clip, state, previousTime.time);
        ReadClipMotionX(current, clip, state, currentTime.time);
        start = clip.m_MotionStartX;
        stop = clip.m_MotionStopX;
    }
    else
    {
        current = root;
        previous = previousRoot;
        start = clip.m_StartX;
        stop = stopRoot;
        for (xform* x : {&start, &stop, &previous, &current})
            x->q = VerticalTurnOf(x->q);
        if (clip.m_HeightFromFeet)
        {
            current.t.y = LowestOfRootAndFeet(root, goals[human::kLeftFootGoal], goals[human::kRightFootGoal]);
            previous.t.y = LowestOfRootAndFeet(previousRoot, previousLeftFoot, previousRightFoot);
            start.t.y = LowestOfRootAndFeet(clip.m_StartX, clip.m_LeftFootStartX, clip.m_RightFootStartX);
            stop.t.y = LowestOfRootAndFeet(
                stopRoot, XformMulInverse(clip.m_LeftFootStartX, delta.m_GoalArray[human::kLeftFootGoal].m_X),
                XformMulInverse(clip.m_RightFootStartX, delta.m_GoalArray[human::kRightFootGoal].m_X));
        }
        frame = ApplyMotionOptions(clip, start, stop, previous, current);
    }

    motion.m_DX = MotionDeltaX(clip, previousTime.normalized, currentTime.normalized, previous, current, start, stop);
    motion.m_MotionX = current;

    // The pose in the motion frame, the previous feet in the previous motion frame.
    const xform currentInverse = math::xformInvRigid(current);
    const xform previousInverse = math::xformInvRigid(previous);
    pose.m_RootX = math::xformMul(currentInverse, root);
    for (int g = 0; g < human::kLastGoal; ++g)
        pose.m_GoalArray[g].m_X = math::xformMul(pose.m_RootX, goals[g]);
    motion.m_PrevLeftFootX = math::xformMul(previousInverse, math::xformMul(previousRoot, previousLeftFoot));
    motion.m_PrevRightFootX = math::xformMul(previousInverse, math::xformMul(previousRoot, previousRightFoot));

    // The match target, in the current motion frame.
    int target = input.m_TargetIndex;
    target = target < 0 ? 0 : (target > 5 ? 5 : target);
    const int targetGoal = target >= 2 ? MirroredSideGoal(target - 2, mirror) : 0;
    if (input.m_TargetNormalizedTime == 1.0f)
    {
        xform x;
        if (target == 0)
            x = stop;
        else if (target == 1)
            x = stopRoot;
        else
        {
            xform goal;
            ReadClipGoalX(goal, clip, state, clip.m_StopTime, targetGoal);
            x = math::xformMul(stopRoot, goal);
        }
        motion.m_TargetX = math::xformMul(currentInverse, x);
    }
    else if (input.m_TargetNormalizedTime == input.m_NormalizedTime)
    {
        if (target == 0)
            motion.m_TargetX = xform();
        else if (target == 1)
            motion.m_TargetX = pose.m_RootX;
        else
            motion.m_TargetX = pose.m_GoalArray[targetGoal].m_X;
    }
    else
    {
        const ClipMotionTime targetTime = ClipMotionTimeAt(clip, input, input.m_TargetNormalizedTime);
        xform x;
        if (target == 0 && hasMotionCurves)
            ReadClipMotionX(x, clip, state, targetTime.time);
        else
        {
            xform targetRoot;
            ReadClipRootX(targetRoot, clip, state, targetTime.time);
            if (target == 0)
            {
                x = targetRoot;
                x.q = VerticalTurnOf(x.q);
                if (clip.m_HeightFromFeet)
                {
                    xform left, right;
                    ReadClipGoalX(left, clip, state, targetTime.time, human::kLeftFootGoal);
                    ReadClipGoalX(right, clip, state, targetTime.time, human::kRightFootGoal);
                    x.t.y = LowestOfRootAndFeet(targetRoot, left, right);
                }
                AdjustAndBakeMotionX(clip, frame, x);
            }
            else if (target == 1)
                x = targetRoot;
            else
            {
                xform goal;
                ReadClipGoalX(goal, clip, state, targetTime.time, targetGoal);
                x = math::xformMul(targetRoot, goal);
            }
        }
        motion.m_TargetX = math::xformMul(currentInverse, x);
    }

    // The loop pose: the pose and the previous feet drift by the clip's loop error over the cycle,
    // so that its stop meets its start.
    if (clip.m_LoopTime && clip.m_LoopBlend)
    {
        const float nc = currentTime.normalized;
        const float np = previousTime.normalized;
        const xform loopError = math::xformMul(
            math::xformMul(math::xformMul(math::xformInvRigid(stopRoot), stop), math::xformInvRigid(start)),
            clip.m_StartX);
        for (size_t i = 0; i < human::kHumanDoFCount; ++i)
            pose.m_DoFArray[i] = pose.m_DoFArray[i] + delta.m_DoFArray[i] * nc;
        for (size_t i = 0; i < hand::kHandDoFCount; ++i)
        {
            pose.m_LeftHandPose.m_DoFArray[i] = pose.m_LeftHandPose.m_DoFArray[i] + delta.m_LeftHandPose.m_DoFArray[i] * nc;
            pose.m_RightHandPose.m_DoFArray[i] =
                pose.m_RightHandPose.m_DoFArray[i] + delta.m_RightHandPose.m_DoFArray[i] * nc;
        }
        pose.m_RootX = math::xformMul(pose.m_RootX, human::WeightXform(loopError, nc));
        for (int g = 0; g < human::kLastGoal; ++g)
            pose.m_GoalArray[g].m_X = math::xformMul(
                math::xformMul(pose.m_RootX, goals[g]), human::WeightXform(delta.m_GoalArray[g].m_X, nc));

        const xform previousRootFixed = math::xformMul(previousRoot, human::WeightXform(loopError, np));
        const xform previousLeftFixed =
            math::xformMul(previousLeftFoot, human::WeightXform(delta.m_GoalArray[human::kLeftFootGoal].m_X, np));
        const xform previousRightFixed =
            math::xformMul(previousRightFoot, human::WeightXform(delta.m_GoalArray[human::kRightFootGoal].m_X, np));
        motion.m_PrevLeftFootX = math::xformMul(previousInverse, math::xformMul(previousRootFixed, previousLeftFixed));
        motion.m_PrevRightFootX = math::xformMul(previousInverse, math::xformMul(previousRootFixed, previousRightFixed));
    }

    if (mirror)
    {
        human::MirrorHumanPose(pose, pose);
        motion.m_DX = human::MirrorXform(motion.m_DX);
        const xform left = motion.m_PrevLeftFootX;
        motion.m_PrevLeftFootX = MirrorGoalX(motion.m_PrevRightFootX, false);
        motion.m_PrevRightFootX = MirrorGoalX(left, false);
        if (target <= 1)
            motion.m_TargetX = human::MirrorXform(motion.m_TargetX);
        else
            motion.m_TargetX = MirrorGoalX(motion.m_TargetX, target >= 4);
    }
}
} // namespace tarvok::animation
