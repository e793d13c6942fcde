/*
 * Turns a list of bones into skeletons, poses and an avatar constant, and supplies a sample
 * humanoid and a one-line summary. BuildAvatar picks the generic or humanoid builder, lets it
 * carve from the avatar's allocator, and hands over the constant and path table only on success.
 * The humanoid builder checks the bindings, runs the generic builder, then adds the human record
 * and the tables between both skeletons. Parents must stand before their children in the list,
 * which lets single forward passes accumulate rotations. Bone i is avatar node i + 1; human nodes
 * are numbered separately.
 */
#include "Runtime/Animator/AvatarBuilder.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/Foundation/NamedConstantIDs.h"
#include "Runtime/Core/ErrorReporting.h"

namespace tarvok::animation
{
namespace
{
constexpr float kBuilderDegrees = 3.14159265358979f / 180.0f;

// Accepts parents from -1 to i - 1, so bone 0 must be a child of the root and no cycle can exist.
// BonePath's recursion ends, and forward passes find a parent's result ready, because of this.
bool HierarchyIsOrdered(const std::vector<BoneDescription>& bones)
{
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent < -1 || bones[i].parent >= static_cast<int>(i))
        {
            ORVEL_ERROR("Avatar builder: bone %zu (\"%s\") has parent %d, which does not come before it", i, bones[i].name.c_str(),
                        bones[i].parent);
            return false;
        }
    return true;
}

// The direction a bound bone points in its own frame: toward its first child bound to a human
// bone, else on from its parent (end bones such as the head), else x.
math::float4 BoneDirection(const std::vector<BoneDescription>& bones, int bone)
{
    // A child's local translation is already expressed in this bone's frame, so it needs no
    // rotation. The first bound child in list order wins: for the demo chest that is the neck, not
    // a shoulder.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent == bone && bones[i].humanBone >= 0)
            return bones[i].local.t;
    const math::xform& local = bones[bone].local;
    // The bone's own translation is in its parent's frame; the conjugate of its rotation brings it
    // into the bone's frame.
    const math::float4 onward = math::quatMulVec(math::quatConj(local.q), local.t);
    return math::dot3(onward, onward) > 1e-12f ? onward : math::float4(1.0f, 0.0f, 0.0f, 0.0f);
}

math::float4 Unit(const math::float4& v) { return v * math::rsqrt_est(math::dot3(v, v)); }

// The joint axes of a human bone: fingers spread a little and bend a lot without twisting, body
// bones turn up to 40 degrees about each axis, swing after twist (type 1). The bone frame (m_PostQ)
// has x along the bone and y backward (the body faces +z; up for bones that lie along the body's
// front-back line), so that a bone's z value bends it in its main plane, the head looks along the
// frame's −y and zero values give the bone's rest rotation (m_PreQ = rest · m_PostQ).
skeleton::Axes HumanBoneAxes(const std::vector<BoneDescription>& bones, int bone, const math::float4& restGlobalQ, float length)
{
    skeleton::Axes axes;
    if (bones[bone].humanBone >= human::kBodyBoneCount)
    {
        axes.m_Limit.m_Min = {0.0f, -20.0f * kBuilderDegrees, -50.0f * kBuilderDegrees, 0.0f};
        axes.m_Limit.m_Max = {0.0f, 20.0f * kBuilderDegrees, 50.0f * kBuilderDegrees, 0.0f};
    }
    else
    {
        axes.m_Limit.m_Min = {-40.0f * kBuilderDegrees, -40.0f * kBuilderDegrees, -40.0f * kBuilderDegrees, 0.0f};
        axes.m_Limit.m_Max = {40.0f * kBuilderDegrees, 40.0f * kBuilderDegrees, 40.0f * kBuilderDegrees, 0.0f};
    }
    axes.m_Type = 1;
    const math::float4 x = Unit(BoneDirection(bones, bone));
    const math::float4 toLocal = math::quatConj(restGlobalQ);
    math::float4 hint = math::quatMulVec(toLocal, math::float4(0.0f, 0.0f, -1.0f, 0.0f));
    // A hint nearly parallel to x would leave almost nothing once its x part is removed. Past a
    // cosine of 0.9, within about 26 degrees of the axis, up replaces backward. The demo foot
    // reaches 0.894 and still uses backward.
    if (std::fabs(math::dot3(hint, x)) > 0.9f)
        hint = math::quatMulVec(toLocal, math::float4(0.0f, 1.0f, 0.0f, 0.0f));
    // Removing the part along x makes y perpendicular to it. For the demo's left upper arm x is
    // (-1, 0, 0), the hint (0, 0, -1) and their dot product 0, so y is the hint itself and z
    // becomes (0, -1, 0).
    const math::float4 y = Unit(hint - x * math::dot3(hint, x));
    const math::float4 z = math::cross(x, y);
    axes.m_PostQ = math::quatFromFrame(x, y, z);
    axes.m_PreQ = math::normalizeSafe(math::quatMul(bones[bone].local.q, axes.m_PostQ));
    axes.m_Length = length;
    return axes;
}

// The distance from a bone to its first child, 0.05 for a bone without children.
float BoneLength(const std::vector<BoneDescription>& bones, int bone)
{
    // Takes the first child whether or not it is bound, unlike BoneDirection. The demo head is
    // measured to the unbound ponytail, about 0.112 away, while its direction follows its own
    // offset from the neck.
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent == bone)
        {
            const math::float4& t = bones[i].local.t;
            return std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
        }
    return 0.05f;
}

void FillPaths(const std::vector<BoneDescription>& bones, PathTable* paths)
{
    if (paths == nullptr)
        return;
    (*paths)[0] = "";
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const std::string path = BonePath(bones, static_cast<int>(i));
        // emplace keeps an entry already present, so when two bones share a path, or two paths
        // share a hash, the first stays.
        paths->emplace(CRC32(path), path);
    }
}

template <class T>
T* BuilderArray(memory::Allocator& allocator, uint32_t count)
{
    return count != 0 ? allocator.ConstructArray<T>(count, alignof(T) < 4 ? 4 : alignof(T)) : nullptr;
}
} // namespace

// Recurses up the parent links and joins the names on the way back. A parent of -1 is out of
// range, gives the empty path and ends the recursion: the demo's bone 2 visits 2, 1, 0, -1.
std::string BonePath(const std::vector<BoneDescription>& bones, int bone)
{
    if (bone < 0 || bone >= static_cast<int>(bones.size()))
        return "";
    const std::string parent = BonePath(bones, bones[bone].parent);
    return parent.empty() ? bones[bone].name : parent + "/" + bones[bone].name;
}

skeleton::Skeleton* BuildSkeletonFromHierarchy(const std::vector<BoneDescription>& bones, memory::Allocator& allocator)
{
    if (!HierarchyIsOrdered(bones))
        return nullptr;
    skeleton::Skeleton* result = skeleton::CreateSkeleton(static_cast<uint32_t>(bones.size() + 1), 0, allocator);
    result->m_Node[0] = {-1, -1};
    result->m_ID[0] = 0;
    for (size_t i = 0; i < bones.size(); ++i)
    {
        // Adding 1 turns list indices into node indices and maps a parent of -1 onto the root. The
        // demo's chest, bone 2 with parent 1, becomes node 3 with parent 2.
        result->m_Node[i + 1] = {bones[i].parent + 1, -1};
        result->m_ID[i + 1] = CRC32(BonePath(bones, static_cast<int>(i)));
    }
    return result;
}

// Leaves transform 0, the root's, as CreateSkeletonPose made it, so that pose and skeleton share
// one numbering. The bone order is not checked here.
skeleton::SkeletonPose* BuildHierarchyPose(const std::vector<BoneDescription>& bones, memory::Allocator& allocator)
{
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(static_cast<uint32_t>(bones.size() + 1), allocator);
    for (size_t i = 0; i < bones.size(); ++i)
        pose->m_X[i + 1] = bones[i].local;
    return pose;
}

AvatarConstant* BuildGenericAvatarConstant(const std::vector<BoneDescription>& bones, const char* rootName,
                                           memory::Allocator& allocator, PathTable* paths)
{
    // Comes first because its order check can refuse the list: on null, nothing has been carved
    // and paths is untouched.
    skeleton::Skeleton* avatarSkeleton = BuildSkeletonFromHierarchy(bones, allocator);
    if (avatarSkeleton == nullptr)
        return nullptr;
    AvatarConstant* constant = allocator.Construct<AvatarConstant>(16);
    constant->m_AvatarSkeleton = avatarSkeleton;
    constant->m_AvatarSkeletonPose = BuildHierarchyPose(bones, allocator);
    constant->m_DefaultPose = BuildHierarchyPose(bones, allocator);
    const uint32_t count = avatarSkeleton->m_Count;
    uint32_t* nameIDs = BuilderArray<uint32_t>(allocator, count);
    // The root makes count at least 1, so the array exists even for an empty bone list. Name ids
    // hash the bare name, so equally named bones under different parents share one.
    nameIDs[0] = CRC32(rootName != nullptr ? rootName : "");
    for (size_t i = 0; i < bones.size(); ++i)
        nameIDs[i + 1] = CRC32(bones[i].name);
    constant->m_SkeletonNameIDArray = nameIDs;
    constant->m_SkeletonNameIDCount = count;
    FillPaths(bones, paths);
    return constant;
}

AvatarConstant* BuildHumanoidAvatarConstant(const std::vector<BoneDescription>& bones, const char* rootName,
                                            memory::Allocator& allocator, PathTable* paths)
{
    // Needed here although the generic builder repeats it, since the walk up the parents below
    // indexes the list with these links. The refusals in this function come before its first
    // allocation, so a failed build carves nothing.
    if (!HierarchyIsOrdered(bones))
        return nullptr;
    // Which bones the human skeleton keeps: the bound ones and their ancestors.
    std::vector<int> boundTo(human::kHumanBoneCount, -1);
    std::vector<bool> kept(bones.size(), false);
    bool anyBody = false;
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const int humanBone = bones[i].humanBone;
        if (humanBone < 0)
            continue;
        if (humanBone >= human::kHumanBoneCount || boundTo[humanBone] >= 0)
        {
            ORVEL_ERROR("Avatar builder: bone \"%s\" cannot be bound to human bone %d (outside 0 to 53, or bound twice)",
                        bones[i].name.c_str(), humanBone);
            return nullptr;
        }
        boundTo[humanBone] = static_cast<int>(i);
        anyBody |= humanBone < human::kBodyBoneCount;
        // Stops at the first bone already kept, whose ancestors were marked when it was. Binding
        // only the demo's left foot would keep bones 15, 14, 13 and 0.
        for (int b = static_cast<int>(i); b >= 0 && !kept[b]; b = bones[b].parent)
            kept[b] = true;
    }
    if (!anyBody)
    {
        ORVEL_ERROR("Avatar builder: a humanoid avatar needs at least one bound body bone");
        return nullptr;
    }

    // The result needs no null test, because the order check it could fail on has passed.
    AvatarConstant* constant = BuildGenericAvatarConstant(bones, rootName, allocator, paths);
    skeleton::Skeleton& avatarSkeleton = *constant->m_AvatarSkeleton;

    // The human skeleton: the root, then the kept bones in hierarchy order, axes on the bound ones.
    std::vector<int> humanNodeOfBone(bones.size(), -1);
    uint32_t humanCount = 1;
    uint32_t axesCount = 0;
    // Counts first, because CreateSkeleton needs both sizes up front. Numbering skips dropped
    // bones: in the demo the ponytail, bone 21, gets no node, so bone 22 becomes human node 22 but
    // avatar node 23. The totals there are 34 nodes and 33 axes.
    for (size_t i = 0; i < bones.size(); ++i)
        if (kept[i])
        {
            humanNodeOfBone[i] = static_cast<int>(humanCount++);
            axesCount += bones[i].humanBone >= 0 ? 1 : 0;
        }
    skeleton::Skeleton* humanSkeleton = skeleton::CreateSkeleton(humanCount, axesCount, allocator);
    skeleton::SkeletonPose* humanPose = skeleton::CreateSkeletonPose(humanCount, allocator);
    humanSkeleton->m_ID[0] = 0;
    uint32_t nextAxes = 0;
    std::vector<math::float4> restGlobalQ(bones.size());
    // Composes rotations from the root down; a parent's entry is ready because it stands earlier.
    // Normalizing keeps rounding errors from growing along a chain.
    for (size_t i = 0; i < bones.size(); ++i)
        restGlobalQ[i] = bones[i].parent < 0 ? bones[i].local.q
                                             : math::normalizeSafe(math::quatMul(restGlobalQ[bones[i].parent], bones[i].local.q));
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const int node = humanNodeOfBone[i];
        if (node < 0)
            continue;
        // A kept bone's parent is kept too, so this lookup never yields -1.
        const int parent = bones[i].parent < 0 ? 0 : humanNodeOfBone[bones[i].parent];
        int axes = -1;
        // Ancestors kept only as links to the root stay at -1. The test matches the one that
        // counted axesCount, so nextAxes cannot run past the array.
        if (bones[i].humanBone >= 0)
        {
            axes = static_cast<int>(nextAxes++);
            humanSkeleton->m_AxesArray[axes] =
                HumanBoneAxes(bones, static_cast<int>(i), restGlobalQ[i], BoneLength(bones, static_cast<int>(i)));
        }
        humanSkeleton->m_Node[node] = {parent, axes};
        humanSkeleton->m_ID[node] = avatarSkeleton.m_ID[i + 1];
        humanPose->m_X[node] = bones[i].local;
    }

    human::Human* humanRecord = human::CreateHuman(allocator);
    humanRecord->m_Skeleton = humanSkeleton;
    humanRecord->m_SkeletonPose = humanPose;
    // Both hand records exist even when no finger is bound; the m_HasLeftHand and m_HasRightHand
    // flags tell them apart.
    hand::Hand* hands[2] = {allocator.Construct<hand::Hand>(4), allocator.Construct<hand::Hand>(4)};
    for (int bone = 0; bone < human::kHumanBoneCount; ++bone)
    {
        // Goes from human bone number to list index to human skeleton node. An unbound slot gets
        // -1, which is written like any other value.
        const int node = boundTo[bone] >= 0 ? humanNodeOfBone[boundTo[bone]] : -1;
        if (bone < human::kBodyBoneCount)
        {
            humanRecord->m_HumanBoneIndex[bone] = node;
            continue;
        }
        const bool left = bone < human::kRightHandBoneStart;
        hands[left ? 0 : 1]->m_HandBoneIndex[bone - (left ? human::kLeftHandBoneStart : human::kRightHandBoneStart)] = node;
        if (node >= 0)
            (left ? humanRecord->m_HasLeftHand : humanRecord->m_HasRightHand) = true;
    }
    humanRecord->m_LeftHand = hands[0];
    humanRecord->m_RightHand = hands[1];
    constant->m_Human = humanRecord;

    // The tables between the two skeletons.
    int32_t* indices = BuilderArray<int32_t>(allocator, humanCount);
    skeleton::BuildSkeletonIndexArray(indices, *humanSkeleton, avatarSkeleton);
    int32_t* reverse = BuilderArray<int32_t>(allocator, avatarSkeleton.m_Count);
    // Takes the forward table just filled, so it has to come second. It has one entry per avatar
    // node, the forward table one per human node: 35 and 34 in the demo.
    skeleton::BuildSkeletonReverseIndexArray(reverse, indices, *humanSkeleton, avatarSkeleton);
    constant->m_HumanSkeletonIndexArray = indices;
    constant->m_HumanSkeletonIndexCount = humanCount;
    constant->m_HumanSkeletonReverseIndexArray = reverse;
    constant->m_HumanSkeletonReverseIndexCount = avatarSkeleton.m_Count;
    return constant;
}

// Touches the avatar's constant and table of strings only after a successful build; on failure it
// returns false and both stay as they were.
bool BuildAvatar(Avatar& avatar, const std::vector<BoneDescription>& bones, bool humanoid)
{
    PathTable paths;
    AvatarConstant* constant = humanoid ? BuildHumanoidAvatarConstant(bones, avatar.GetName(), avatar.GetAllocator(), &paths)
                                        : BuildGenericAvatarConstant(bones, avatar.GetName(), avatar.GetAllocator(), &paths);
    if (constant == nullptr)
        return false;
    avatar.SetAsset(constant);
    avatar.SetTOS(paths);
    return true;
}

std::vector<BoneDescription> DemoHumanoidHierarchy()
{
    using namespace human;
    auto at = [](float x, float y, float z) {
        math::xform local;
        local.t = {x, y, z, 0.0f};
        return local;
    };
    // The number after each row is its list index, which the parent column and the hand indices 8
    // and 12 below use, so inserting a row shifts them. Left lies at negative x, right at positive
    // x.
    std::vector<BoneDescription> bones = {
        {"Hips", -1, at(0.0f, 1.0f, 0.0f), kHips},                    // 0
        {"Spine", 0, at(0.0f, 0.1f, 0.0f), kSpine},                   // 1
        {"Chest", 1, at(0.0f, 0.2f, 0.0f), kChest},                   // 2
        {"Neck", 2, at(0.0f, 0.2f, 0.0f), kNeck},                     // 3
        {"Head", 3, at(0.0f, 0.1f, 0.0f), kHead},                     // 4
        {"LeftShoulder", 2, at(-0.05f, 0.15f, 0.0f), kLeftShoulder},  // 5
        {"LeftUpperArm", 5, at(-0.12f, 0.0f, 0.0f), kLeftUpperArm},   // 6
        {"LeftLowerArm", 6, at(-0.28f, 0.0f, 0.0f), kLeftLowerArm},   // 7
        {"LeftHand", 7, at(-0.25f, 0.0f, 0.0f), kLeftHand},           // 8
        {"RightShoulder", 2, at(0.05f, 0.15f, 0.0f), kRightShoulder}, // 9
        {"RightUpperArm", 9, at(0.12f, 0.0f, 0.0f), kRightUpperArm},  // 10
        {"RightLowerArm", 10, at(0.28f, 0.0f, 0.0f), kRightLowerArm}, // 11
        {"RightHand", 11, at(0.25f, 0.0f, 0.0f), kRightHand},         // 12
        {"LeftUpperLeg", 0, at(-0.1f, -0.05f, 0.0f), kLeftUpperLeg},  // 13
        {"LeftLowerLeg", 13, at(0.0f, -0.43f, 0.0f), kLeftLowerLeg},  // 14
        {"LeftFoot", 14, at(0.0f, -0.42f, 0.0f), kLeftFoot},          // 15
        {"LeftToes", 15, at(0.0f, -0.07f, 0.14f), kLeftToes},         // 16
        {"RightUpperLeg", 0, at(0.1f, -0.05f, 0.0f), kRightUpperLeg}, // 17
        {"RightLowerLeg", 17, at(0.0f, -0.43f, 0.0f), kRightLowerLeg}, // 18
        {"RightFoot", 18, at(0.0f, -0.42f, 0.0f), kRightFoot},        // 19
        {"RightToes", 19, at(0.0f, -0.07f, 0.14f), kRightToes},       // 20
        {"Ponytail", 4, at(0.0f, 0.05f, -0.1f), -1},                  // 21
    };
    // Thumb and index finger of each hand, three phalanges each.
    for (int side = 0; side < 2; ++side)
    {
        const bool left = side == 0;
        const int handBone = left ? 8 : 12;
        const float sign = left ? -1.0f : 1.0f;
        const int first = left ? kLeftHandBoneStart : kRightHandBoneStart;
        for (int finger : {hand::kThumb, hand::kIndex})
        {
            int parent = handBone;
            for (int phalanx = 0; phalanx < hand::kPhalanxCount; ++phalanx)
            {
                const int k = finger * hand::kPhalanxCount + phalanx;
                const float x = phalanx == 0 ? 0.04f : 0.025f;
                const float z = finger == hand::kThumb && phalanx == 0 ? 0.03f : 0.0f;
                bones.push_back({FingerBoneName(k, left), parent, at(sign * x, 0.0f, z), first + k});
                // Chains the phalanges, each the parent of the next. An index is held rather than
                // a reference, since push_back may move the list.
                parent = static_cast<int>(bones.size()) - 1;
            }
        }
    }
    return bones;
}

std::string DescribeAvatar(const Avatar& avatar)
{
    const AvatarConstant* constant = avatar.GetAsset();
    if (constant == nullptr)
        return "no avatar constant";
    const uint32_t nodes = AvatarSkeletonNodeCount(*constant);
    // The root is not counted. The test keeps a constant without a skeleton from wrapping 0 - 1 to
    // a huge unsigned number.
    const uint32_t bones = nodes > 0 ? nodes - 1 : 0;
    char line[256];
    // Past this branch m_Human is set, as IsHuman requires, so it can be dereferenced below.
    if (!avatar.IsHuman())
    {
        std::snprintf(line, sizeof(line), "%u bones, generic", bones);
        return line;
    }
    int bound = 0;
    for (int bone = 0; bone < human::kHumanBoneCount; ++bone)
        bound += avatar.GetSkeletonIndexFromHumanBone(bone) >= 0 ? 1 : 0;
    const human::Human& humanRecord = *constant->m_Human;
    const char* hands = humanRecord.m_HasLeftHand ? (humanRecord.m_HasRightHand ? "left, right" : "left")
                                                  : (humanRecord.m_HasRightHand ? "right" : "none");
    std::snprintf(line, sizeof(line), "%u bones, human with %d bone slots (%d bound, hands: %s), %d muscles", bones,
                  human::kHumanBoneCount, bound, hands, human::kMuscleCount);
    return line;
}
} // namespace tarvok::animation
