/*
 * Holds the finger, phalanx and motion name tables and applies a hand pose to a skeleton pose. The
 * conversion walks the fingers, gathers each one's four values into one muscle vector per phalanx,
 * and passes each bound bone to human::SetBoneMuscleRotation. Names, bone map and finger values
 * share the same finger-major numbering, so the enum order and the tables must change together.
 */
#include "Runtime/Animator/HandPose.h"

#include "Runtime/Animator/Human.h"

namespace tarvok::hand
{
namespace
{
const char* const kHandFingerNames[kFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kHandPhalanxNames[kPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
const char* const kHandMotionNames[kMotionCount] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
} // namespace

// The index goes straight into the table, so the caller must keep it in range;
// human::FingerBoneName and FingerMuscleName check theirs first.
const char* GetFingerName(int finger)
{
    return kHandFingerNames[finger];
}

const char* GetPhalanxName(int phalanx)
{
    return kHandPhalanxNames[phalanx];
}

const char* GetFingerMotionName(int motion)
{
    return kHandMotionNames[motion];
}

void InitHandPose(HandPose& pose)
{
    pose.m_GrabX = math::xformIdentity();
    for (float& value : pose.m_DoFArray)
        value = 0.0f;
    pose.m_Override = 0.0f;
    pose.m_CloseOpen = 0.0f;
    pose.m_InOut = 0.0f;
    pose.m_Grab = 0.0f;
}

void CopyHandPoseDoF(const HandPose& source, HandPose& destination)
{
    for (size_t i = 0; i < kHandDoFCount; ++i)
        destination.m_DoFArray[i] = source.m_DoFArray[i];
}

void HandPoseToSkeletonPose(const Hand& hand, const skeleton::Skeleton& skeleton, const HandPose& pose,
                            skeleton::SkeletonPose& skeletonPose)
{
    const uint32_t nodes = skeleton.m_Count < skeletonPose.m_Count ? skeleton.m_Count : skeletonPose.m_Count;
    for (int finger = 0; finger < kFingerCount; ++finger)
    {
        // Finger 2, for example, reads values 8 to 11, with its spread in 9, and drives bone map
        // entries 6 to 8.
        const float* dof = pose.m_DoFArray + kMotionCount * finger;
        const math::float4 muscles[kPhalanxCount] = {
            {0.0f, dof[kSpread], dof[kStretched1], 0.0f},
            {0.0f, 0.0f, dof[kStretched2], 0.0f},
            {0.0f, 0.0f, dof[kStretched3], 0.0f},
        };
        for (int phalanx = 0; phalanx < kPhalanxCount; ++phalanx)
        {
            const int node = hand.m_HandBoneIndex[kPhalanxCount * finger + phalanx];
            if (node < 0 || static_cast<uint32_t>(node) >= nodes)
                continue;
            human::SetBoneMuscleRotation(skeleton, skeletonPose, muscles[phalanx], node);
        }
    }
}
} // namespace tarvok::hand
