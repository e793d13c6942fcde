/*
 * Links a skinned mesh to the animator's skeleton in two steps. Binding turns the mesh's bone-name
 * hashes into skeleton indices; the job later uses such a mapping to pick each bone's world matrix
 * and combine it with the root and bind pose. The job reads through the record's pointers, so what
 * they refer to must outlive its run.
 */
#include "Runtime/Animator/Foundation/SkeletonPose.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Matrix4x4f.h"

#include <cstring>

void* SkeletonPoseJob(void* userData)
{
    const auto& record = *static_cast<const SkeletonPoseJobRecord*>(userData);
    if (record.pose == nullptr || record.outputMatrices == nullptr || record.boneCount <= 0)
        return nullptr;
    Matrix4x4f root;
    std::memcpy(root.m_Data, record.rootMatrix, sizeof(root.m_Data));
    const SkeletonPose& pose = *record.pose;
    for (int i = 0; i < record.boneCount; ++i)
    {
        // Without a mapping, mesh bone i uses skeleton bone i.
        const int index = record.skeletonMapping != nullptr ? record.skeletonMapping[i] : i;
        const Matrix4x4f world = index < pose.boneCount && pose.boneWorldMatrices != nullptr ? pose.boneWorldMatrices[index]
                                                                                            : Matrix4x4f::identity();
        const Matrix4x4f bind = record.bindPoses != nullptr ? record.bindPoses[i] : Matrix4x4f::identity();
        record.outputMatrices[i] = root * world * bind;
    }
    return nullptr;
}

bool BindSkeletonBones(const SkeletonPose& skeleton, const uint32_t* boneNameHashes, int count, uint16_t* mapping,
                       const char* avatarName)
{
    for (int i = 0; i < count; ++i)
    {
        int found = -1;
        // The first match wins if a hash repeats, and a skeleton without hashes matches nothing.
        for (int s = 0; s < skeleton.boneCount && found < 0 && skeleton.boneNameHashes != nullptr; ++s)
            if (skeleton.boneNameHashes[s] == boneNameHashes[i])
                found = s;
        // Mapping entries are 16 bits wide: index 65536 would be stored as 0, so it fails instead.
        if (found < 0 || found > 0xFFFF)
        {
            ORVEL_ERROR("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                        avatarName != nullptr ? avatarName : "");
            return false;
        }
        mapping[i] = static_cast<uint16_t>(found);
    }
    return true;
}
