/*
 * Adds the weighted deltas of a mesh's blend-shape channels to a vertex buffer before skinning.
 * ApplyBlendShapes fills the buffer from the source, asks ComputeBlendShapeFrameWeights for up to
 * two frames per channel and passes each to ApplyBlendShapeFrame, which picks a kernel by the
 * attributes present. Channels accumulate in the same buffer, so the source copy must come first.
 * Nothing is kept between calls.
 */
#include "Runtime/Meshes/BlendShapes.h"

#include "Runtime/GraphicsDevice/SkinMesh.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>

namespace
{
// Used for both channel weights and frame weights, so the frame that gets weight 0 when a channel
// sits exactly on a full weight costs no pass over its deltas.
constexpr float kBlendShapeEpsilon = 0.0001f;

// The buffer holds float channels at 4-byte aligned offsets (strides are multiples of 4).
inline void AddScaled(uint8_t* at, const Vector3f& delta, float weight)
{
    float* value = reinterpret_cast<float*>(at);
    value[0] += delta.x * weight;
    value[1] += delta.y * weight;
    value[2] += delta.z * weight;
}

// The three frame kernels: positions, normals and tangents; positions and normals; positions.
template <bool kNormals, bool kTangents>
void ApplyBlendShapeKernel(const BlendShapeVertex* deltas, uint32_t count, float weight, const SkinningWorkItem& item,
                           uint8_t* buffer)
{
    const uint32_t vertexCount = static_cast<uint32_t>(item.vertexCount);
    const size_t stride = static_cast<size_t>(item.sourceStride);
    for (uint32_t i = 0; i < count; ++i)
    {
        const BlendShapeVertex& delta = deltas[i];
        // Stored data may name a vertex the mesh does not have: such a record is left out.
        if (delta.index >= vertexCount)
            continue;
        // The index is widened before the multiplication so that the byte offset of a large mesh
        // does not wrap at 32 bits. Positions sit at offset 0 of each vertex.
        uint8_t* vertex = buffer + static_cast<size_t>(delta.index) * stride;
        AddScaled(vertex, delta.vertex, weight);
        if constexpr (kNormals)
            AddScaled(vertex + item.normalOffset, delta.normal, weight);
        if constexpr (kTangents)
            AddScaled(vertex + item.tangentOffset, delta.tangent, weight);
    }
}
} // namespace

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, float weight, const SkinningWorkItem& item,
                          void* buffer)
{
    // Written as a negated comparison so that a NaN weight is skipped too.
    if (!(weight > kBlendShapeEpsilon))
        return;
    weight = std::min(weight, 1.0f);
    // The second test subtracts, which the first makes valid, because adding the two numbers could
    // wrap. With 10 records, firstVertex 8 and vertexCount 3, 3 exceeds the 2 left and the frame
    // is skipped.
    if (frame.firstVertex > data.vertices.size() || frame.vertexCount > data.vertices.size() - frame.firstVertex)
        return;
    const BlendShapeVertex* deltas = data.vertices.data() + frame.firstVertex;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // Tangents are applied together with normals or not at all: a frame with tangents but no
    // normals falls through to positions alone.
    if (item.skinNormals && item.skinTangents && frame.hasNormals && frame.hasTangents)
        ApplyBlendShapeKernel<true, true>(deltas, frame.vertexCount, weight, item, bytes);
    else if (item.skinNormals && frame.hasNormals)
        ApplyBlendShapeKernel<true, false>(deltas, frame.vertexCount, weight, item, bytes);
    else
        ApplyBlendShapeKernel<false, false>(deltas, frame.vertexCount, weight, item, bytes);
}

BlendShapeFrameWeights ComputeBlendShapeFrameWeights(const BlendShapeData& data, int channel, float weight)
{
    BlendShapeFrameWeights result;
    if (!(weight > kBlendShapeEpsilon) || channel < 0 || static_cast<size_t>(channel) >= data.channels.size())
        return result;
    const MeshBlendShapeChannel& record = data.channels[channel];
    // A frame needs both a shape and a full weight, so the shorter array sets the limit.
    const size_t shapeCount = std::min(data.shapes.size(), data.fullWeights.size());
    if (record.frameCount <= 0 || record.frameIndex < 0 || static_cast<size_t>(record.frameIndex) >= shapeCount ||
        static_cast<size_t>(record.frameCount) > shapeCount - static_cast<size_t>(record.frameIndex))
        return result;
    const float* fullWeights = data.fullWeights.data() + record.frameIndex;
    const int frames = record.frameCount;
    if (frames == 1 || weight < fullWeights[0])
    {
        result.frames[0] = record.frameIndex;
        // A first full weight of zero or less would divide by zero (or flip the sign): frame 0 is
        // then taken whole.
        result.weights[0] = fullWeights[0] > 0.0f ? weight / fullWeights[0] : 1.0f;
        return result;
    }
    // With full weights 30, 60, 100 and weight 80, k stops at 2 and t = 20 / 40, so the last two
    // frames get 0.5 each. With weight 130, t = 1.75: the earlier frame gets -0.75, which
    // ApplyBlendShapeFrame skips, and the last is clamped to 1.
    int k = 1;
    while (k < frames - 1 && fullWeights[k] < weight)
        ++k;
    const float span = fullWeights[k] - fullWeights[k - 1];
    // Two frames of one full weight: the later one is taken whole.
    const float t = span != 0.0f ? (weight - fullWeights[k - 1]) / span : 1.0f;
    result.frames[0] = record.frameIndex + k - 1;
    result.weights[0] = 1.0f - t;
    result.frames[1] = record.frameIndex + k;
    result.weights[1] = t;
    return result;
}

void ApplyBlendShapes(const SkinningWorkItem& item, void* buffer)
{
    const size_t bytes = static_cast<size_t>(item.vertexCount) * static_cast<size_t>(item.sourceStride);
    // The buffer may be the source itself; memcpy must not be given overlapping ranges, and the
    // data is already in place.
    if (buffer != item.sourceVertices)
        std::memcpy(buffer, item.sourceVertices, bytes);
    const auto* data = static_cast<const BlendShapeData*>(item.blendShapes);
    if (data == nullptr)
        return;
    for (int channel = 0; channel < item.BlendShapeCount(); ++channel)
    {
        const BlendShapeFrameWeights frames = ComputeBlendShapeFrameWeights(*data, channel, item.blendShapeWeights[channel]);
        // The frame index needs no further check against shapes, because
        // ComputeBlendShapeFrameWeights returns indices below its size or -1.
        for (int f = 0; f < 2; ++f)
            if (frames.frames[f] >= 0)
                ApplyBlendShapeFrame(data->shapes[frames.frames[f]], *data, frames.weights[f], item, buffer);
    }
}

int GetBlendShapeChannelIndex(const BlendShapeData& data, const std::string& name)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].name == name)
            return static_cast<int>(i);
    return -1;
}
