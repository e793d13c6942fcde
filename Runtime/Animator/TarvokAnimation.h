#pragma once
// TarvokAnimation: the animator module's one implementation of the core's IAnimation, through
// which skinned renderers without bone transforms of their own take their bone matrices from the
// animator that drives them (Runtime/Services/IAnimation.h describes the renderer's side).
//
// The object holds no state. RegisterTarvokAnimation (called by the animator's registration,
// AnimatorRegistration.h) creates the instance and puts it in the player's holder;
// UnregisterTarvokAnimation (its undoing) deletes the registered instance and clears the holder. Registering twice keeps
// the first instance.
//
// Bone matrix of a skeleton node: translation, rotation and scale of its global xform, the
// rotation first normalised through the reciprocal-square-root estimate, so that a pose rotation
// that drifted from unit length gives no scale error.
//
// Threads: CalculateSkinMatricesJob runs on the workers, one call per renderer, reading the pose,
// indices and bind poses and writing only its own output; the pose must not change meanwhile (the
// animator passes end before skinning). Everything else runs on the main thread.

#include <cstdint>

#include "Runtime/Services/IAnimation.h"

struct Matrix4x4f;

namespace tarvok::skeleton
{
struct SkeletonPose;
}

class TarvokAnimation final : public IAnimation
{
public:
    const tarvok::skeleton::SkeletonPose* GetGlobalSpaceSkeletonPose(Object& animator) override;
    bool CalculateSkinMatrices(Object& animator, const uint16_t* indices, int boneCount, Matrix4x4f* output) override;
    SkinMatricesJobFunction GetSkinMatricesJobFunction() override;
    bool BuildSkinBoneIndices(Object& animator, const uint32_t* boneNameHashes, int boneCount, uint16_t* indices) override;
};

// The job function: data is a SkinMatricesJobData; output[i] = root × bone matrix × bindPoses[i].
// Returns null.
void* CalculateSkinMatricesJob(void* data);

// output[i] = the bone matrix of pose node indices[i], for i below boneCount. An index outside the
// pose (0xFFFF among them) gives the identity.
void CalculateGlobalBoneMatrices(const tarvok::skeleton::SkeletonPose& pose, const uint16_t* indices, int boneCount,
                                 Matrix4x4f* output);

void RegisterTarvokAnimation();
void UnregisterTarvokAnimation();
