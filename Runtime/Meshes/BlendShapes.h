#pragma once
// Blend shapes on the CPU: the weighted deltas of a mesh's active blend-shape channels added to a
// copy of its source vertices (the first step of a skinning work item, SkinMesh.h).
//
// A channel's weight w is in the units of its frames' full weights fw[0 .. n-1]:
//  - w at or below 0.0001 (negative included): the channel is skipped;
//  - a single frame, or w < fw[0]: frame 0 with weight w / fw[0] (weight 1 when fw[0] <= 0, so a
//    damaged full weight cannot divide by zero);
//  - otherwise the first k >= 1 with fw[k] >= w (the last frame when none), t = (w - fw[k-1]) /
//    (fw[k] - fw[k-1]) (t = 1 when the two are equal): frame k-1 with 1 - t and frame k with t.
// A frame weight is used only above 0.0001 and clamped to 1. A frame adds weight × its deltas:
// positions always, normals when the item carries normals and the frame has them, tangents
// (x, y, z; w kept) when both carry normals and tangents. A delta record whose vertex index is at
// or above the vertex count is skipped, and so is a channel or frame range outside the data.
//
// Runs on any thread; reads only the item's shape data and weights, writes only the buffer.

#include <cstdint>
#include <string>

struct BlendShapeData;
struct MeshBlendShape;
struct SkinningWorkItem;

// Up to two frames of a channel and their weights.
struct BlendShapeFrameWeights
{
    int frames[2] = {-1, -1}; // absolute frame (shape) indices, -1 for none
    float weights[2] = {0.0f, 0.0f};
};

// The frames a channel's weight applies (no frame for a skipped weight or a channel out of range).
BlendShapeFrameWeights ComputeBlendShapeFrameWeights(const BlendShapeData& data, int channel, float weight);

// The item's blendShapes is the mesh's BlendShapeData; buffer receives vertexCount × sourceStride
// bytes. The function SkinningWorkItem::applyBlendShapes points at.
void ApplyBlendShapes(const SkinningWorkItem& item, void* buffer);

// The index of the first channel with exactly that name, or -1.
int GetBlendShapeChannelIndex(const BlendShapeData& data, const std::string& name);
// One frame with one weight into a buffer laid out like the item's source.
void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, float weight, const SkinningWorkItem& item,
                          void* buffer);
