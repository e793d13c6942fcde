/*
 * Hands skinned renderers the bone matrices of the animator that drives them. BuildSkinBoneIndices
 * maps bone name hashes to skeleton nodes; those indices can then go to CalculateSkinMatrices,
 * which falls back to the avatar's default pose when there is no evaluated one, or with a pose to
 * the job, which also applies root and bind poses. Both ways end in CalculateGlobalBoneMatrices.
 * The one shared variable is the registered instance, set and cleared by the register pair.
 */
#include "Runtime/Animator/TarvokAnimation.h"

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/Avatar.h"
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Animator/Foundation/TarvokMemory.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MatrixKernels.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/ModuleInterfaces.h"

using tarvok::math::float4;
using tarvok::math::xform;
using tarvok::skeleton::SkeletonPose;

namespace
{
// The animator behind the interface's object; null for anything else.
Animator* TarvokAnimatorOf(Object& object)
{
    // The class ID is compared before the cast because static_cast checks nothing at run time.
    return object.GetClassID() == kAnimatorClassID ? static_cast<Animator*>(&object) : nullptr;
}

Matrix4x4f TarvokBoneMatrix(const xform& x)
{
    const float4 q = tarvok::math::normalize(x.q);
    Matrix4x4f m;
    m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(q.x, q.y, q.z, q.w), Vector3f(x.s.x, x.s.y, x.s.z));
    return m;
}

// The avatar's default pose placed at the animator's world transform, in global space.
bool TarvokDefaultPoseMatrices(Animator& animator, const tarvok::animation::AvatarConstant& constant,
                               const uint16_t* indices, int boneCount, Matrix4x4f* output)
{
    // A constant without nodes (the animator's own when it has no avatar) has no pose to give.
    const tarvok::skeleton::Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return false;
    tarvok::memory::TarvokAllocator allocator(kMemTempAlloc);
    SkeletonPose* local = tarvok::skeleton::CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* global = tarvok::skeleton::CreateSkeletonPose(*skeleton, allocator);
    if (local == nullptr || global == nullptr)
    {
        tarvok::skeleton::DestroySkeletonPose(local, allocator);
        tarvok::skeleton::DestroySkeletonPose(global, allocator);
        return false;
    }
    if (const SkeletonPose* defaultPose = constant.m_DefaultPose.Get())
        tarvok::skeleton::CopySkeletonPose(*defaultPose, *local);
    GameObject* gameObject = animator.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // Node 0 is overwritten, not multiplied, with the object's world transform, so its
    // default-pose value is dropped and the nodes below it come out in world space. Without a game
    // object or transform the pose's own root stays.
    if (transform != nullptr && local->m_Count > 0)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        const Vector3f scale = transform->GetLossyScale();
        xform& root = local->m_X.Get()[0];
        root.t = float4(position.x, position.y, position.z, 0.0f);
        root.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
        root.s = float4(scale.x, scale.y, scale.z, 1.0f);
    }
    // Has to run after the root is replaced, since the children's global transforms build on it.
    tarvok::skeleton::SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    CalculateGlobalBoneMatrices(*global, indices, boneCount, output);
    tarvok::skeleton::DestroySkeletonPose(global, allocator);
    tarvok::skeleton::DestroySkeletonPose(local, allocator);
    return true;
}

TarvokAnimation* s_TarvokAnimation = nullptr;
} // namespace

// Neither indices nor output is tested for null: with a positive boneCount each must hold that
// many entries. A zero or negative boneCount writes nothing.
void CalculateGlobalBoneMatrices(const SkeletonPose& pose, const uint16_t* indices, int boneCount, Matrix4x4f* output)
{
    const xform* nodes = pose.m_X.Get();
    for (int i = 0; i < boneCount; ++i)
        output[i] = indices[i] < pose.m_Count ? TarvokBoneMatrix(nodes[indices[i]]) : Matrix4x4f::identity();
}

void* CalculateSkinMatricesJob(void* userData)
{
    const auto& data = *static_cast<const SkinMatricesJobData*>(userData);
    if (data.pose == nullptr || data.indices == nullptr || data.bindPoses == nullptr || data.output == nullptr ||
        data.boneCount <= 0)
        return nullptr;
    // The output array first receives the plain bone matrices and is then both an input and the
    // result of the multiplication, so no scratch array is needed and the two calls cannot be
    // swapped.
    CalculateGlobalBoneMatrices(*data.pose, data.indices, data.boneCount, data.output);
    MultiplyMatrixArrayWithBase4x4(&data.root, data.output, data.bindPoses, data.output, static_cast<size_t>(data.boneCount));
    return nullptr;
}

const SkeletonPose* TarvokAnimation::GetGlobalSpaceSkeletonPose(Object& object)
{
    Animator* animator = TarvokAnimatorOf(object);
    return animator != nullptr ? animator->GetSkeletonPoseOutput() : nullptr;
}

bool TarvokAnimation::CalculateSkinMatrices(Object& object, const uint16_t* indices, int boneCount, Matrix4x4f* output)
{
    Animator* animator = TarvokAnimatorOf(object);
    if (animator == nullptr)
        return false;
    // The evaluated pose wins. Its matrices, like those of the fallback, carry no root or bind
    // pose: only the job multiplies those in.
    if (const SkeletonPose* pose = animator->GetSkeletonPoseOutput())
    {
        CalculateGlobalBoneMatrices(*pose, indices, boneCount, output);
        return true;
    }
    // Without an evaluated pose the skeleton comes from the animator's own constant or, failing
    // that, from its avatar's asset. With neither, output is left untouched and the answer is
    // false.
    const tarvok::animation::AvatarConstant* constant = animator->GetAvatarConstant();
    if (constant == nullptr)
        if (Avatar* avatar = animator->GetAvatar())
            constant = avatar->GetAsset();
    if (constant == nullptr)
        return false;
    return TarvokDefaultPoseMatrices(*animator, *constant, indices, boneCount, output);
}

SkinMatricesJobFunction TarvokAnimation::GetSkinMatricesJobFunction() { return &CalculateSkinMatricesJob; }

bool TarvokAnimation::BuildSkinBoneIndices(Object& object, const uint32_t* boneNameHashes, int boneCount, uint16_t* indices)
{
    Animator* animator = TarvokAnimatorOf(object);
    // An animator over the full hierarchy leaves the renderer to its own bone transforms.
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    // An animator without an avatar binds an empty constant of its own: no skeleton to map onto,
    // and no avatar to name in a report.
    const tarvok::animation::AvatarConstant* constant = animator->GetAvatarConstant();
    const tarvok::skeleton::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return false;
    // No bones to map counts as success, but only once a skeleton has been found.
    if (boneCount <= 0)
        return true;
    for (int i = 0; i < boneCount; ++i)
    {
        // Node 65534 is the last that can be stored: 65535 equals the 0xFFFF marker and is refused
        // like the larger ones.
        const int node = tarvok::skeleton::FindSkeletonNodeByID(*skeleton, boneNameHashes[i]);
        // A node index that 16 bits cannot hold is as unusable as a missing one.
        indices[i] = node >= 0 && node < 0xFFFF ? static_cast<uint16_t>(node) : uint16_t(0xFFFF);
        // The first bone without a usable node ends the mapping. With a miss at bone 2, entries 0
        // and 1 are filled, entry 2 is 0xFFFF and the rest are untouched, so the array is
        // incomplete after false.
        if (indices[i] == 0xFFFF)
        {
            Avatar* avatar = animator->GetAvatar();
            ORVEL_ERROR_OBJECT(avatar != nullptr ? avatar->GetInstanceID() : 0,
                               "The input bones do not match the skeleton of the Avatar(%s).\n"
                               "Please check if the Avatar is generated in optimized mode, or if the Avatar is valid "
                               "for the attached SkinnedMeshRenderer.",
                               avatar != nullptr ? avatar->GetName() : "");
            return false;
        }
    }
    return true;
}

void RegisterTarvokAnimation()
{
    if (s_TarvokAnimation != nullptr)
        return;
    s_TarvokAnimation = ORVEL_NEW(kMemAnimation, TarvokAnimation)();
    SetTarvokAnimation(s_TarvokAnimation);
}

void UnregisterTarvokAnimation()
{
    if (s_TarvokAnimation == nullptr)
        return;
    // The holder is cleared before the delete so that it does not point at a freed object, and
    // only while it still holds this instance, so that another implementation set since stays in
    // place.
    if (GetTarvokAnimation() == s_TarvokAnimation)
        SetTarvokAnimation(nullptr);
    ORVEL_DELETE(s_TarvokAnimation, kMemAnimation);
    // Null again, so that a later registration creates a new instance.
    s_TarvokAnimation = nullptr;
}
