/*
 * Holds the body bone and muscle tables, builds the full name lists, and resolves human bones to
 * skeleton nodes. Body names are constant text, while finger names are composed from the hand
 * module's tables and stay on the heap between BuildHumanTraitNames and ReleaseHumanTraitNames. A
 * bone number is resolved either through the human's own index array or, for fingers, through the
 * linked hand record. The rest sets up a human's defaults, reads foot length from the bound node's
 * axes, and forwards muscle values to the skeleton code.
 */
#include "Runtime/Animator/Human.h"

#include "Runtime/Animator/SkeletonDoF.h"

namespace tarvok::human
{
const float kDefaultBoneMass[kBodyBoneCount] = {
    12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
    0.5f,  2.0f,  2.0f,  1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f,  0.0f, 0.0f, 0.0f,
};

// Position is the bone number, so the order must match the BodyBone enum and the mass table above.
const char* const kBodyBoneNames[kBodyBoneCount] = {
    "Hips",         "LeftUpperLeg",  "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
    "RightFoot",    "Spine",         "Chest",         "Neck",         "Head",          "LeftShoulder",
    "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand",
    "RightHand",    "LeftToes",      "RightToes",     "LeftEye",      "RightEye",      "Jaw",
};

const char* const kBodyMuscleNames[kBodyMuscleCount] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};

// Both arrays are owned by this module: allocated in BuildHumanTraitNames and freed in
// ReleaseHumanTraitNames. Null doubles as the not-built state that the lookups test.
std::string* HumanBoneNames = nullptr;
std::string* MuscleNames = nullptr;

// Division picks the finger and the remainder the phalanx: k = 7 on the left gives 7 / 3 = 2 and 7
// % 3 = 1, hence "Left Middle Intermediate".
std::string FingerBoneName(int k, bool left)
{
    std::string name = left ? "Left " : "Right ";
    if (k >= 0 && k < hand::kBoneCount)
    {
        name += hand::GetFingerName(k / hand::kPhalanxCount);
        name += ' ';
        name += hand::GetPhalanxName(k % hand::kPhalanxCount);
    }
    return name;
}

// Here the divisor is the four motions: m = 13 on the right gives finger 3 and motion 1, hence
// "Right Ring Spread".
std::string FingerMuscleName(int m, bool left)
{
    std::string name = left ? "Left " : "Right ";
    if (m >= 0 && m < hand::kMuscleCount)
    {
        name += hand::GetFingerName(m / hand::kMotionCount);
        name += ' ';
        name += hand::GetFingerMotionName(m % hand::kMotionCount);
    }
    return name;
}

// Each list is built only while its pointer is null, so a repeated call keeps the existing strings
// and the pointers already handed out. Nothing here locks, so building must not overlap with
// lookups on other threads.
void BuildHumanTraitNames()
{
    if (HumanBoneNames == nullptr)
    {
        HumanBoneNames = new std::string[kHumanBoneCount];
        for (int bone = 0; bone < kBodyBoneCount; ++bone)
            HumanBoneNames[bone] = kBodyBoneNames[bone];
        for (int k = 0; k < hand::kBoneCount; ++k)
        {
            // One pass fills both hands: k = 0 writes entries 24 and 39, and k = 14 writes 38 and
            // 53, which completes the 54 names.
            HumanBoneNames[kLeftHandBoneStart + k] = FingerBoneName(k, true);
            HumanBoneNames[kRightHandBoneStart + k] = FingerBoneName(k, false);
        }
    }
    if (MuscleNames == nullptr)
    {
        MuscleNames = new std::string[kMuscleCount];
        for (int muscle = 0; muscle < kBodyMuscleCount; ++muscle)
            MuscleNames[muscle] = kBodyMuscleNames[muscle];
        for (int m = 0; m < hand::kMuscleCount; ++m)
        {
            // Likewise m = 0 writes entries 52 and 72, and m = 19 ends at 71 and 91.
            MuscleNames[kLeftHandMuscleStart + m] = FingerMuscleName(m, true);
            MuscleNames[kRightHandMuscleStart + m] = FingerMuscleName(m, false);
        }
    }
}

// Finger names obtained earlier from HumanBoneName or MuscleName point into these strings and
// dangle after this call. Resetting the pointers makes later finger lookups return the empty
// string, allows a new build, and makes a second release harmless.
void ReleaseHumanTraitNames()
{
    delete[] HumanBoneNames;
    HumanBoneNames = nullptr;
    delete[] MuscleNames;
    MuscleNames = nullptr;
}

// Body names come from the constant table, so they work before the build and outlive the release.
// Only finger names depend on the heap list. The result is never null.
const char* HumanBoneName(int index)
{
    if (index >= 0 && index < kBodyBoneCount)
        return kBodyBoneNames[index];
    if (index >= kBodyBoneCount && index < kHumanBoneCount && HumanBoneNames != nullptr)
        return HumanBoneNames[index].c_str();
    return "";
}

const char* MuscleName(int index)
{
    if (index >= 0 && index < kBodyMuscleCount)
        return kBodyMuscleNames[index];
    if (index >= kBodyMuscleCount && index < kMuscleCount && MuscleNames != nullptr)
        return MuscleNames[index].c_str();
    return "";
}

// Quaternions are stored x, y, z, w. Both feet share one offset, while the two hands differ.
float4 HumanGoalRotationOffset(int goal)
{
    // 0.707107 as the goal data has always used it, not sqrt(1/2) to full precision.
    static const float4 kOffsets[4] = {
        float4(0.5f, -0.5f, 0.5f, 0.5f),
        float4(0.5f, -0.5f, 0.5f, 0.5f),
        float4(0.707107f, 0.0f, 0.707107f, 0.0f),
        float4(0.0f, 0.707107f, 0.0f, 0.707107f),
    };
    return goal >= 0 && goal < 4 ? kOffsets[goal] : math::quatIdentity();
}

// Dividing by the sum taken from the table keeps the shares adding up to 1, within rounding, even
// if a default is edited. The hips get 12 / 82.5, about 0.145; the eyes and jaw get 0.
Human::Human()
{
    float total = 0.0f;
    for (float mass : kDefaultBoneMass)
        total += mass;
    for (int bone = 0; bone < kBodyBoneCount; ++bone)
    {
        m_HumanBoneIndex[bone] = -1;
        m_HumanBoneMass[bone] = kDefaultBoneMass[bone] / total;
        m_ColliderIndex[bone] = -1;
    }
}

Human* CreateHuman(memory::Allocator& allocator)
{
    // The 16 matches the alignas(16) of Human and has to follow it if that changes.
    return allocator.Construct<Human>(16);
}

void DestroyHuman(Human* human, memory::Allocator& allocator)
{
    if (human != nullptr)
        allocator.Deallocate(human);
}

uint32_t HumanSkeletonNodeCount(const Human& human)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

// Without skeleton nodes every bone resolves to -1, even if an index is stored. Otherwise the
// stored index is returned as it is, without comparing it to the node count, so a caller that
// indexes nodes with it must check the range, as GetHumanFootLength does for its own lookup.
int HumanBoneToSkeletonIndex(const Human& human, int bone)
{
    if (bone < 0 || bone >= kHumanBoneCount || HumanSkeletonNodeCount(human) == 0)
        return -1;
    if (bone < kBodyBoneCount)
        return human.m_HumanBoneIndex[bone];
    // Body bones have already returned, so anything below 39 is a left finger. Bone 41, for
    // example, is right-hand entry 41 - 39 = 2, the distal thumb.
    const bool left = bone < kRightHandBoneStart;
    const hand::Hand* handRecord = left ? human.m_LeftHand.Get() : human.m_RightHand.Get();
    const bool hasHand = left ? human.m_HasLeftHand : human.m_HasRightHand;
    // Both the record and its flag are required: a linked hand whose flag is off counts as absent.
    if (handRecord == nullptr || !hasHand)
        return -1;
    return handRecord->m_HandBoneIndex[bone - (left ? kLeftHandBoneStart : kRightHandBoneStart)];
}

// The length is reached in two steps, from the foot's bone index to a node and from the node's
// m_AxesId to the axes entry. Each index is checked against its own count before use, and a
// failure at either step gives 0, which callers cannot tell from a stored length of 0.
float GetHumanFootLength(const Human& human, int foot)
{
    const skeleton::Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || (foot != 0 && foot != 1))
        return 0.0f;
    // A stored binding or axes index may lie outside the arrays of a damaged file.
    const int node = human.m_HumanBoneIndex[foot == 0 ? kLeftFoot : kRightFoot];
    if (node < 0 || static_cast<uint32_t>(node) >= skeleton->m_Count || skeleton->m_Node.IsNull())
        return 0.0f;
    const int axes = skeleton->m_Node[node].m_AxesId;
    if (axes < 0 || static_cast<uint32_t>(axes) >= skeleton->m_AxesCount || skeleton->m_AxesArray.IsNull())
        return 0.0f;
    return skeleton->m_AxesArray[axes].m_Length;
}

// Hand poses reach the skeleton through this call, once per bound finger bone.
void SetBoneMuscleRotation(const skeleton::Skeleton& skeleton, skeleton::SkeletonPose& pose, const float4& muscles, int node)
{
    skeleton::SkeletonSetDoF(skeleton, pose, muscles, node);
}
} // namespace tarvok::human
