#include "Runtime/Animator/Avatar.h"

#include "Runtime/Animator/Foundation/TarvokTransfer.h"
#include "Runtime/Animator/HumanSolver.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Serialization/Transfer/AssociativeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

using tarvok::animation::AvatarConstant;

namespace
{
// How many bytes of memory one stream byte of an avatar constant can stand for at most: links
// take no stream bytes of their own and empty arrays 4, against 8 to 16 and 12 in memory.
constexpr size_t kAvatarMemoryPerStreamByte = 4;
} // namespace

Avatar::Avatar(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Allocator(kAllocatorBlockSize), m_Users(this)
{
}

Avatar::~Avatar()
{
    // Users drop what they built on the constant before its memory goes.
    m_Users.SendBuiltinMessageToAll(kDidModifyAvatar);
    m_Users.Clear();
    m_TOS.clear();
    m_Avatar = nullptr;
    m_Allocator.Reset();
}

AvatarConstant& Avatar::EnsureConstant()
{
    if (m_Avatar == nullptr)
        m_Avatar = m_Allocator.Construct<AvatarConstant>(16);
    return *m_Avatar;
}

void Avatar::SetAsset(AvatarConstant* constant)
{
    m_Avatar = constant;
    m_AvatarSize = constant != nullptr ? static_cast<uint32_t>(tarvok::animation::MeasureAvatarConstant(*constant)) : 0;
}

template <class TransferFunction>
void Avatar::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AvatarSize, "m_AvatarSize");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // The constant and the table of strings hold no object references.
        return;
    }
    else if constexpr (TransferFunction::IsBuildingTypeTree())
    {
        AvatarConstant sample;
        transfer.Transfer(m_Avatar != nullptr ? *m_Avatar : sample, "m_Avatar");
    }
    else
    {
        if constexpr (TransferFunction::IsReading())
        {
            const size_t bytesLeft = transfer.GetCachedReader().GetBytesLeftInRange();
            if (m_Avatar == nullptr && m_AvatarSize <= bytesLeft * kAvatarMemoryPerStreamByte + kAllocatorBlockSize)
                m_Allocator.Reserve(m_AvatarSize);
        }
        // The constant's records and arrays are carved from the avatar's own allocator.
        tarvok::TransferAllocatorScope scope(transfer, m_Allocator);
        transfer.Transfer(EnsureConstant(), "m_Avatar");
    }
    transfer.Transfer(m_TOS, "m_TOS");
}

IMPLEMENT_OBJECT_SERIALIZE(Avatar)

template void Avatar::Transfer(BinaryWriteTransfer&);
template void Avatar::Transfer(BinaryReadTransfer&);
template void Avatar::Transfer(PPtrRemapTransfer&);
template void Avatar::Transfer(TypeTreeBuildTransfer&);

void Avatar::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A human that cannot be posed is reported once here; the humanoid passes skip it.
    if (m_Avatar != nullptr && tarvok::animation::AvatarConstantIsHuman(*m_Avatar))
        tarvok::human::ReportInvalidHuman(*m_Avatar->m_Human, GetName());
    m_Users.SendBuiltinMessageToAll(kDidModifyAvatar);
}

void Avatar::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Avatar == nullptr || !tarvok::animation::AvatarConstantIsHuman(*m_Avatar))
        return;
    const tarvok::skeleton::Skeleton& humanSkeleton = *m_Avatar->m_Human->m_Skeleton;
    const uint32_t count = humanSkeleton.m_Count;
    if (m_Avatar->m_HumanSkeletonIndexCount == count && !m_Avatar->m_HumanSkeletonIndexArray.IsNull())
        return;
    int32_t* indices = static_cast<int32_t*>(m_Allocator.Allocate(count * sizeof(int32_t), 4));
    const tarvok::skeleton::Skeleton* avatarSkeleton = m_Avatar->m_AvatarSkeleton.Get();
    for (uint32_t i = 0; i < count; ++i)
        indices[i] = avatarSkeleton != nullptr ? tarvok::skeleton::FindSkeletonNodeByID(*avatarSkeleton, humanSkeleton.m_ID[i]) : -1;
    m_Avatar->m_HumanSkeletonIndexArray = indices;
    m_Avatar->m_HumanSkeletonIndexCount = count;
}

bool Avatar::IsHuman() const
{
    return m_Avatar != nullptr && tarvok::animation::AvatarConstantIsHuman(*m_Avatar);
}

float Avatar::GetLeftFeetBottomHeight() const
{
    if (!IsHuman())
        return 0.0f;
    return tarvok::human::GetHumanFootLength(*m_Avatar->m_Human, 0);
}

int Avatar::GetSkeletonIndexFromHumanBone(int bone) const
{
    if (m_Avatar == nullptr || m_Avatar->m_Human.IsNull())
        return -1;
    return tarvok::human::HumanBoneToSkeletonIndex(*m_Avatar->m_Human, bone);
}

void Avatar::RegisterClass()
{
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Avatar), &ProduceObjectOfClass<Avatar>, false);
}

void Avatar::RegisterClassID()
{
    // The human bone and muscle names are built with the class and freed with it.
    RegisterClassCallbacks(kClassID, &Avatar::RegisterClass, &tarvok::human::BuildHumanTraitNames, nullptr,
                           &tarvok::human::ReleaseHumanTraitNames);
}
