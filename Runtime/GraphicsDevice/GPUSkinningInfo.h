#pragma once
// GPUSkinningInfo: what a skinned-mesh renderer tells the device about one mesh it wants skinned
// on the GPU: the vertex count, the channels (bit 0 position, bit 1 normal, bit 5 tangent), the
// stride of its skinning source vertices, the vertex buffer whose stream 0 receives the result and
// the bones per vertex (1, 2 or 4). The device makes one with CreateGPUSkinningInfo (null when it
// cannot skin on the GPU: the renderer then skins on the CPU) and the renderer deletes it with
// DeleteGPUSkinningInfo. Main thread only.

#include <cstdint>

class VBO;

class GPUSkinningInfo
{
public:
    static constexpr uint32_t kChannelPosition = 1u << 0;
    static constexpr uint32_t kChannelNormal = 1u << 1;
    static constexpr uint32_t kChannelTangent = 1u << 5;

    virtual ~GPUSkinningInfo() = default;
    GPUSkinningInfo(const GPUSkinningInfo&) = delete;
    GPUSkinningInfo& operator=(const GPUSkinningInfo&) = delete;

    virtual int GetVertexCount() const { return m_VertexCount; }
    virtual uint32_t GetChannelMask() const { return m_ChannelMask; }
    virtual int GetSourceStride() const { return m_SourceStride; }
    virtual VBO* GetDestination() const { return m_Destination; }
    virtual int GetBonesPerVertex() const { return m_BonesPerVertex; }

    virtual void SetVertexCount(int count) { m_VertexCount = count; }
    virtual void SetChannelMask(uint32_t mask) { m_ChannelMask = mask; }
    // A multiple of 4 bytes.
    virtual void SetSourceStride(int stride) { m_SourceStride = stride; }
    virtual void SetDestination(VBO* destination) { m_Destination = destination; }
    virtual void SetBonesPerVertex(int bones) { m_BonesPerVertex = bones; }

protected:
    GPUSkinningInfo() = default;

    int32_t m_VertexCount = 0;
    uint32_t m_ChannelMask = 0;
    int32_t m_SourceStride = 0;
    VBO* m_Destination = nullptr;
    int32_t m_BonesPerVertex = 4;
};
