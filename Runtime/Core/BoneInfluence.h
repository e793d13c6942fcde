#pragma once
// The two-bone influence record of a vertex: read by the skinning kernels and cached by meshes
// (from their stored four-bone records). 16 bytes, packed, 8-byte aligned.

#include <cstdint>

struct alignas(8) BoneInfluence2
{
    float weight[2] = {};
    int32_t boneIndex[2] = {};
};
static_assert(sizeof(BoneInfluence2) == 16, "the two-bone influence record is packed");
