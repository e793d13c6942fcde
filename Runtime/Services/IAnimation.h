#pragma once
// IAnimation: what skinning asks of the animator module (an animator's evaluated skeleton pose and
// the bone matrices taken from it). The animator module's registration puts its one implementation in
// the holder (SetTarvokAnimation, below) and its undoing removes it; while
// none is registered, GetTarvokAnimation answers null and callers do without.
//
// A skinned renderer whose mesh has bones but no bone transforms of its own (the hierarchy was
// flattened, the bones exist only in the animator's skeleton) maps its mesh bones onto the avatar
// skeleton once (BuildSkinBoneIndices, one 16-bit skeleton node index per mesh bone) and listens
// to the animator's object events (destroyed, bindings dropped) to drop that mapping. Each frame it
// asks for the animator's global-space pose: with one it fills a SkinMatricesJobData and hands it
// to the job returned by GetSkinMatricesJobFunction (on the workers, one record per renderer);
// without one it calls CalculateSkinMatrices, which falls back to the avatar's default pose, and
// applies its root matrix and bind poses itself.

#include <cstdint>

#include "Runtime/Core/Matrix4x4f.h"

class Object;
namespace tarvok::skeleton
{
struct SkeletonPose;
}

// One renderer's skin-matrices job: for every mesh bone i,
// output[i] = root × bone matrix(pose.m_X[indices[i]]) × bindPoses[i].
struct SkinMatricesJobData
{
    const tarvok::skeleton::SkeletonPose* pose = nullptr; // the animator's global-space pose
    const uint16_t* indices = nullptr;                   // per mesh bone, its skeleton node
    Matrix4x4f root = Matrix4x4f::identity();            // applied in front of every bone matrix
    int32_t boneCount = 0;
    const Matrix4x4f* bindPoses = nullptr; // boneCount of them
    Matrix4x4f* output = nullptr;          // receives boneCount matrices
};

// The job scheduler's function type: data is a SkinMatricesJobData. Returns null.
using SkinMatricesJobFunction = void* (*)(void* data);

class IAnimation
{
public:
    IAnimation() = default;
    IAnimation(const IAnimation&) = delete;
    IAnimation& operator=(const IAnimation&) = delete;

    // The animator's evaluated global-space skeleton pose (one xform per avatar skeleton node), or
    // null when it has no avatar constant bound or has not evaluated a pose yet.
    virtual const tarvok::skeleton::SkeletonPose* GetGlobalSpaceSkeletonPose(Object& animator) = 0;
    // One global bone matrix per mesh bone into output, from the evaluated pose or else the
    // avatar's default pose placed at the animator's world transform. False (output untouched)
    // only when the animator has no avatar constant.
    virtual bool CalculateSkinMatrices(Object& animator, const uint16_t* indices, int boneCount, Matrix4x4f* output) = 0;
    virtual SkinMatricesJobFunction GetSkinMatricesJobFunction() = 0;
    // One skeleton node index per mesh bone hash into indices. False when the animator keeps its
    // transform hierarchy, has no avatar constant, or a hash is not in the skeleton (that one is
    // written as 0xFFFF, the rest not, and the mismatch is reported).
    virtual bool BuildSkinBoneIndices(Object& animator, const uint32_t* boneNameHashes, int boneCount,
                                      uint16_t* indices) = 0;
    virtual ~IAnimation() = default;
};

// The holder (Runtime/Player/ModuleInterfaces.cpp): the animator stores its instance at start-up
// (not owned; null clears); null while none is stored.
IAnimation* GetTarvokAnimation();
void SetTarvokAnimation(IAnimation* animation);
