#pragma once
// The animator's skeleton as skinning sees it: a pose is the world matrices of the skeleton's
// bones (in the order of the skeleton's bone-name hashes); a mesh reaches its bones through a
// mapping, one skeleton index per mesh bone.
//
// SkeletonPoseJob runs one SkeletonPoseJobRecord (IAnimation.h) on any thread: it reads the pose,
// the mapping and the bind poses and writes only the record's output matrices. A mapped index
// outside the pose gives the identity as the bone's world matrix.
//
// BindSkeletonBones fills the mapping from the mesh's bone-name hashes; a hash the skeleton does
// not have is reported ("The input bones do not match the skeleton of the Avatar(%s). ...") and
// the binding fails (the mapping is left as far as it got).

#include <cstdint>

#include "Runtime/Player/IAnimation.h"

struct Matrix4x4f;

struct SkeletonPose
{
    const Matrix4x4f* boneWorldMatrices = nullptr;
    int32_t boneCount = 0;
    const uint32_t* boneNameHashes = nullptr; // boneCount of them
};

// The job function of the scheduler: record is a SkeletonPoseJobRecord. Returns null.
void* SkeletonPoseJob(void* record);

// mapping receives count entries; avatarName names the skeleton's owner in the report.
bool BindSkeletonBones(const SkeletonPose& skeleton, const uint32_t* boneNameHashes, int count, uint16_t* mapping,
                       const char* avatarName);
