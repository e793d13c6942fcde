/*
 * Copies an animator's evaluated poses and value arrays into the transforms and components that
 * its bindings point at. Local values are stored first and announced afterwards.
 * WriteTransformValues marks the hierarchies it touched and WriteRootTransformValues sends one
 * message, while WriteSkeletonPose announces nothing itself and relies on the masks that
 * NotifyBoundTransforms sends later. Records are matched to values purely by counting, so a record
 * without a target is passed over but still uses up its place.
 */
#include "Runtime/Animator/AnimatorWriteBack.h"

#include <algorithm>
#include <functional>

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

// With childrenOnly the root itself gets no message; each child that resolves gets the same flags
// instead.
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

// The most Transforms one transform write-back lists to mark each hierarchy once; those it writes
// beyond are marked each on its own.
constexpr uint32_t kWriteBackListedTargets = 256;

// Whether a parent, grand-parent, ... of the Transform is in the sorted list (the walk up is
// bounded, as a corrupt parent link may form a cycle).
bool WriteBackAncestorListed(Transform& transform, Transform* const* sorted, uint32_t count)
{
    // The step count is raised before it is compared, so exactly kMaxHierarchyDepth parents are
    // looked at before the walk gives up.
    int steps = 0;
    for (Transform* parent = transform.GetParent(); parent != nullptr && ++steps <= Transform::kMaxHierarchyDepth;
         parent = parent->GetParent())
        if (std::binary_search(sorted, sorted + count, parent, std::less<Transform*>()))
            return true;
    // Giving up also answers false, so the Transform is then marked on its own.
    return false;
}
} // namespace

void WriteSkeletonPose(const AvatarBinding& binding, const skeleton::SkeletonPose& pose)
{
    // The binding and the pose may differ in length; the smaller count keeps both arrays in range.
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
        // The sign is tested before the cast, since −1 as unsigned would be a huge index.
        if (exposed.m_Transform == nullptr || exposed.m_PoseIndex < 0 || uint32_t(exposed.m_PoseIndex) >= pose.m_Count)
            continue;
        const xform& x = pose.m_X[exposed.m_PoseIndex];
        exposed.m_Transform->SetPositionAndRotation(WriteBackVector(x.t), WriteBackRotation(x.q));
    }
}

void WriteTransformValues(const SceneBinding& binding, const ValueArray& values, Transform* skipped)
{
    // The values go in first, unmarked; then each written Transform's hierarchy is marked once,
    // and not at all where the mark of a written ancestor covers it. Marking after every value
    // walked each bone's whole subtree once per value, most of a skeleton's write-back.
    Transform* written[kWriteBackListedTargets];
    uint32_t writtenCount = 0;
    // The last Transform written, and whether it is past the list (then marked on its own once
    // its records are done).
    Transform* previous = nullptr;
    bool previousUnlisted = false;
    // One running index per kind. Each advances for every record of its kind, even when the target
    // is null or skipped; otherwise all later values would shift onto the wrong Transform. With
    // kinds 1, 2, 1 and the first target destroyed, the last record still reads position 1.
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (uint32_t i = 0; i < binding.m_TransformValueCount; ++i)
    {
        const BoundValue& record = binding.m_TransformValues[i];
        auto* transform = static_cast<Transform*>(record.target);
        bool write = transform != nullptr && transform != skipped;
        switch (record.kind)
        {
        case 1:
            write = write && positions < values.m_PositionCount;
            if (write)
            {
                const Vector3f position = WriteBackVector(values.m_PositionValues[positions]);
                transform->SetLocalValuesUnmarked(&position, nullptr, nullptr);
            }
            ++positions;
            break;
        case 2:
            write = write && rotations < values.m_QuaternionCount;
            if (write)
            {
                const Quaternionf rotation = WriteBackRotation(values.m_QuaternionValues[rotations]);
                transform->SetLocalValuesUnmarked(nullptr, &rotation, nullptr);
            }
            ++rotations;
            break;
        case 3:
            write = write && scales < values.m_ScaleCount;
            if (write)
            {
                const Vector3f scale = WriteBackVector(values.m_ScaleValues[scales]);
                transform->SetLocalValuesUnmarked(nullptr, nullptr, &scale);
                transform->UpdateScaleKind();
            }
            ++scales;
            break;
        // An unknown kind writes nothing and advances no index.
        default:
            write = false;
            break;
        }
        // The records of one Transform follow each other (the bindings are sorted by path).
        if (!write || transform == previous)
            continue;
        // A Transform past the list is marked only when the next one turns up, so its position,
        // rotation and scale are all stored by then.
        if (previousUnlisted)
            previous->MarkChangedRecursive();
        previous = transform;
        // The list never shrinks during the loop, so once 256 entries are in, every further
        // Transform is unlisted too.
        previousUnlisted = writtenCount == kWriteBackListedTargets;
        if (!previousUnlisted)
            written[writtenCount++] = transform;
    }
    // The last unlisted Transform has no successor to trigger its mark.
    if (previousUnlisted)
        previous->MarkChangedRecursive();

    // Sorting serves both the removal of duplicates and the binary search in
    // WriteBackAncestorListed. If A, its child B and an unrelated C were written, A and C are
    // marked and B is covered by A's recursive mark.
    std::sort(written, written + writtenCount, std::less<Transform*>());
    writtenCount = static_cast<uint32_t>(std::unique(written, written + writtenCount) - written);
    for (uint32_t i = 0; i < writtenCount; ++i)
        if (!WriteBackAncestorListed(*written[i], written, writtenCount))
            written[i]->MarkChangedRecursive();
}

bool HasRootTransformValues(const SceneBinding& binding)
{
    // Only tells whether an index is set; one beyond the value array still counts here, yet
    // WriteRootTransformValues leaves that part alone.
    return binding.m_RootPositionIndex != -1 || binding.m_RootRotationIndex != -1 || binding.m_RootScaleIndex != -1;
}

void WriteRootTransformValues(const SceneBinding& binding, const ValueArray& values, Transform& transform)
{
    // Gathers a flag only for parts really stored, so the single message at the end names no
    // untouched part.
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
    // The object whose in-place writes are still waiting for their notification.
    Object* group = nullptr;
    for (uint32_t i = 0; i < binding.m_FloatValueCount && i < values.m_FloatCount; ++i)
    {
        const BoundValue& record = binding.m_FloatValues[i];
        if (record.kind == kBoundKindUnbound)
            continue;
        if (IsFieldKind(record))
        {
            // Notifies the old object before the first write to a new one. Field records on A, A,
            // B give one call for A when B is met and one for B after the loop. Records of other
            // kinds neither join nor end a run.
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
    // Unbound records keep their index, so integer i stays with record i.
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
    // Passing ~mask drops the flags just sent. With a scene mask of 11 and an avatar mask of 3, 3
    // & ~11 is 0 and no second message goes out; with a scene mask of 0 the full 3 is sent.
    NotifyAvatarTransforms(root, avatarBinding, childrenOnly, ~mask);
}

// The excluded argument is ANDed in, so it holds the flags to keep: ~0 lets the whole avatar mask
// through and 0 suppresses the message.
void NotifyAvatarTransforms(Transform& root, const AvatarBinding* avatarBinding, bool childrenOnly, int excluded)
{
    const int mask = avatarBinding != nullptr ? (avatarBinding->m_TransformChangedMask & excluded) : 0;
    if (mask != 0)
        NotifyTransformOrChildren(root, mask, childrenOnly);
}
} // namespace tarvok::animation
