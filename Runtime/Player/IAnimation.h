#pragma once
// IAnimation: what skinning asks of the animator module (the skeleton pose of an animator and its
// bone matrices). The animator module registers its implementation at start-up
// (SetTarvokAnimation, ModuleInterfaces.h); while none is registered, GetTarvokAnimation answers
// null and skinned renderers use their own bone transforms.
//
// A skinned renderer without bone transforms of its own binds to the nearest animator: it hands
// the mesh's bone-name hashes to BindSkeleton, which fills one skeleton index per mesh bone (and
// reports the bones the skeleton lacks); each frame it asks for the animator's pose and leaves its
// skinning matrices to the pose job (one job per SkeletonPoseJobRecord, on the workers), or asks
// for the mapped bones' world matrices at once. An animator that drops its skeleton calls the
// event callbacks with kind kAnimatorEventUnbind. The defaults answer "none" and fail, which is
// what the renderers do without an animator module.

#include <cstdint>

class Object;
struct Matrix4x4f;
struct SkeletonPose;

// One pose job: for every mesh bone i, output[i] = root × world(pose, skeletonMapping[i]) ×
// bindPoses[i] (Runtime/Animator/Foundation/SkeletonPose.h holds the job).
struct SkeletonPoseJobRecord
{
    const SkeletonPose* pose = nullptr;
    const uint16_t* skeletonMapping = nullptr;
    float rootMatrix[16] = {};
    int32_t boneCount = 0;
    const Matrix4x4f* bindPoses = nullptr;
    Matrix4x4f* outputMatrices = nullptr;
};

inline constexpr int kAnimatorEventUnbind = 3;
using AnimatorEventCallback = void (*)(void* userData, Object& animator, int kind);
using SkeletonPoseJobFunction = void* (*)(void* record);

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

    // The animator's current skeleton pose, or null.
    virtual const SkeletonPose* GetSkeletonPose(Object& /*animator*/) { return nullptr; }
    // The world matrices of the mapped skeleton bones, count of them.
    virtual bool GetBoneWorldMatrices(Object& /*animator*/, const uint16_t* /*mapping*/, int /*count*/,
                                      Matrix4x4f* /*destination*/)
    {
        return false;
    }
    // The job that runs one SkeletonPoseJobRecord; null when the module has none.
    virtual SkeletonPoseJobFunction GetPoseJobFunction() { return nullptr; }
    // One skeleton index per hash; false (reported) when a hash is not in the skeleton.
    virtual bool BindSkeleton(Object& /*animator*/, const uint32_t* /*boneNameHashes*/, int /*count*/,
                              uint16_t* /*mappingOut*/)
    {
        return false;
    }
    virtual void AddEventCallback(Object& /*animator*/, AnimatorEventCallback /*callback*/, void* /*userData*/) {}
    virtual void RemoveEventCallback(Object& /*animator*/, AnimatorEventCallback /*callback*/, void* /*userData*/) {}

protected:
    ~IAnimation() = default;
};
