// Fuzzes the Avatar read pass on the stored bytes of an Avatar (a real humanoid avatar's record,
// overlaid with the fuzzed bytes from the first byte's offset on, or the fuzzed bytes alone). The
// read must stay inside the stream and leave a constant whose arrays have the counts they claim,
// whose skeleton nodes name parents before them and axes inside the axes array, and whose human
// bone look-ups, foot height and consistency repair stay inside the skeletons; the bytes it writes
// back read into an avatar that writes the same bytes.
#include <cstddef>
#include <cstdint>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarBuilder.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"

namespace
{
const dynamic_array<uint8_t>& RealAvatarRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        auto* avatar = static_cast<Avatar*>(Object::Produce(Avatar::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        avatar->SetName("Dancer");
        tarvok::animation::BuildAvatar(*avatar, tarvok::animation::DemoHumanoidHierarchy(), true);
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*avatar);
        Object::DestroySingleObject(avatar);
        return bytes;
    }();
    return s_Record;
}

void CheckSkeleton(const tarvok::skeleton::Skeleton* skeleton)
{
    FuzzCheck(skeleton != nullptr);
    FuzzCheck(skeleton->m_Count == 0 || (!skeleton->m_Node.IsNull() && !skeleton->m_ID.IsNull()));
    FuzzCheck(skeleton->m_AxesCount == 0 || !skeleton->m_AxesArray.IsNull());
    for (uint32_t i = 0; i < skeleton->m_Count; ++i)
    {
        const tarvok::skeleton::Node& node = skeleton->m_Node[i];
        FuzzCheck(node.m_ParentId >= -1 && node.m_ParentId < static_cast<int32_t>(i));
        FuzzCheck(node.m_AxesId >= -1 && node.m_AxesId < static_cast<int32_t>(skeleton->m_AxesCount));
    }
}

void CheckSafe(Avatar& avatar)
{
    const tarvok::animation::AvatarConstant* constant = avatar.GetAsset();
    FuzzCheck(constant != nullptr);
    CheckSkeleton(constant->m_AvatarSkeleton.Get());
    CheckSkeleton(constant->m_RootMotionSkeleton.Get());
    FuzzCheck(!constant->m_Human.IsNull());
    CheckSkeleton(constant->m_Human->m_Skeleton.Get());
    FuzzCheck(constant->m_SkeletonNameIDCount == 0 || !constant->m_SkeletonNameIDArray.IsNull());
    for (int bone = -1; bone <= 54; ++bone)
        avatar.GetSkeletonIndexFromHumanBone(bone);
    avatar.GetLeftFeetBottomHeight();
    avatar.CheckConsistency();
    if (avatar.IsHuman())
        FuzzCheck(avatar.GetAsset()->m_HumanSkeletonIndexCount == avatar.GetAsset()->m_Human->m_Skeleton->m_Count);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Avatar::RegisterClassID});
    if (size < 1)
        return 0;
    FuzzStoredFormRoundTrip<Avatar>(StoredBytesFromFuzzInput(data, size, RealAvatarRecord()), CheckSafe);
    return 0;
}
