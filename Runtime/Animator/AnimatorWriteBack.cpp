#include "Runtime/Animator/AnimatorWriteBack.h"

#include "Runtime/Animator/Foundation/TarvokMath.h"
#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace tarvok::animation
{
namespace
{
Vector3f WriteBackVector(const math::float4& v) { return Vector3f(v.x, v.y, v.z); }

Quaternionf WriteBackRotation(const math::float4& q)
{
    const math::float4 n = math::normalize(q);
    return Quaternionf(n.x, n.y, n.z, n.w);
}

void NotifyTransformOrChildren(Transform& root, int flags, bool childrenOnly)
{
    if (!childrenOnly)
    {
        root.SendTransformChanged(flags);
        return;
    }
    const int count = root.GetChildrenCount();
    for (int i = 0; i < count; ++i)
        if (Transform* child = root.GetChild(i))
            child->SendTransformChanged(flags);
}
} // namespace

void WriteSkeletonPose(const AvatarBinding& binding, const skeleton::SkeletonPose& pose)
{
    const uint32_t count = binding.m_NodeCount < pose.m_Count ? binding.m_NodeCount : pose.m_Count;
    for (uint32_t i = 1; i < count; ++i)
    {
        Transform* transform = binding.m_NodeTransforms[i];
        if (transform == nullptr)
            continue;
        transform->SetLocalPositionSilent(WriteBackVector(pose.m_X[i].t));
        transform->SetLocalRotationSilent(WriteBackRotation(pose.m_X[i].q));
    }
}

void WriteExposedTransforms(const AvatarBinding& binding, const skeleton::SkeletonPose& pose)
{
    for (uint32_t i = 0; i < binding.m_ExposedCount; ++i)
    {
        const ExposedTransform& exposed = binding.m_ExposedTransforms[i];
        if (exposed.m_Transform == nullptr || exposed.m_PoseIndex < 0 || uint32_t(exposed.m_PoseIndex) >= pose.m_Count)
            continue;
        const xform& x = pose.m_X[exposed.m_PoseIndex];
        exposed.m_Transform->SetPositionAndRotation(WriteBackVector(x.t), WriteBackRotation(x.q));
    }
}

void WriteTransformValues(const SceneBinding& binding, const ValueArray& values, Transform* skipped)
{
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (uint32_t i = 0; i < binding.m_TransformValueCount; ++i)
    {
        const BoundValue& record = binding.m_TransformValues[i];
        auto* transform = static_cast<Transform*>(record.target);
        const bool write = transform != nullptr && transform != skipped;
        switch (record.kind)
        {
        case 1:
            if (write && positions < values.m_PositionCount)
                transform->SetLocalPositionSilent(WriteBackVector(values.m_PositionValues[positions]));
            ++positions;
            break;
        case 2:
            if (write && rotations < values.m_QuaternionCount)
                transform->SetLocalRotationSilent(WriteBackRotation(values.m_QuaternionValues[rotations]));
            ++rotations;
            break;
        case 3:
            if (write && scales < values.m_ScaleCount)
            {
                transform->SetLocalScaleSilent(WriteBackVector(values.m_ScaleValues[scales]));
                transform->UpdateScaleKind();
            }
            ++scales;
            break;
        default:
            break;
        }
    }
}

bool HasRootTransformValues(const SceneBinding& binding)
{
    return binding.m_RootPositionIndex != -1 || binding.m_RootRotationIndex != -1 || binding.m_RootScaleIndex != -1;
}

void WriteRootTransformValues(const SceneBinding& binding, const ValueArray& values, Transform& transform)
{
    int flags = 0;
    const int32_t p = binding.m_RootPositionIndex;
    if (p >= 0 && uint32_t(p) < values.m_PositionCount)
    {
        transform.SetLocalPositionSilent(WriteBackVector(values.m_PositionValues[p]));
        flags |= TransformChangedPosition;
    }
    const int32_t r = binding.m_RootRotationIndex;
    if (r >= 0 && uint32_t(r) < values.m_QuaternionCount)
    {
        transform.SetLocalRotationSilent(WriteBackRotation(values.m_QuaternionValues[r]));
        flags |= TransformChangedRotation;
    }
    const int32_t s = binding.m_RootScaleIndex;
    if (s >= 0 && uint32_t(s) < values.m_ScaleCount)
    {
        transform.SetLocalScaleSilent(WriteBackVector(values.m_ScaleValues[s]));
        transform.UpdateScaleKind();
        flags |= TransformChangedScale;
    }
    transform.SendTransformChanged(flags);
}

void WriteFloatValues(const SceneBinding& binding, const ValueArray& values)
{
    WriteFloatValues(binding, values, &NotifyAnimatedObject);
}

void WriteFloatValues(const SceneBinding& binding, const ValueArray& values, void (*notify)(Object&))
{
    Object* group = nullptr;
    for (uint32_t i = 0; i < binding.m_FloatValueCount && i < values.m_FloatCount; ++i)
    {
        const BoundValue& record = binding.m_FloatValues[i];
        if (record.kind == kBoundKindUnbound)
            continue;
        if (IsFieldKind(record))
        {
            if (group != nullptr && record.target != group)
                notify(*group);
            group = record.target;
        }
        SetBoundFloat(record, values.m_FloatValues[i]);
    }
    if (group != nullptr)
        notify(*group);
}

void WritePPtrValues(const SceneBinding& binding, const ValueArray& values)
{
    for (uint32_t i = 0; i < binding.m_ObjectReferenceCount && i < values.m_IntCount; ++i)
        if (binding.m_ObjectReferenceValues[i].kind != kBoundKindUnbound)
            SetBoundPPtr(binding.m_ObjectReferenceValues[i], values.m_IntValues[i]);
}

void NotifyBoundTransforms(Transform& root, const SceneBinding* sceneBinding, const AvatarBinding* avatarBinding,
                           bool childrenOnly)
{
    const int mask = sceneBinding != nullptr ? sceneBinding->m_TransformChangedMask : 0;
    if (mask != 0)
        NotifyTransformOrChildren(root, mask, childrenOnly);
    NotifyAvatarTransforms(root, avatarBinding, childrenOnly, ~mask);
}

void NotifyAvatarTransforms(Transform& root, const AvatarBinding* avatarBinding, bool childrenOnly, int excluded)
{
    const int mask = avatarBinding != nullptr ? (avatarBinding->m_TransformChangedMask & excluded) : 0;
    if (mask != 0)
        NotifyTransformOrChildren(root, mask, childrenOnly);
}
} // namespace tarvok::animation
