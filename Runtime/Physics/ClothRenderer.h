#pragma once
// ClothRenderer (class id 161, base Renderer, kind 3): draws the InteractiveCloth of its game
// object from a dynamic vertex buffer of its own. The cloth's vertices are in world space, so the
// drawing matrix is the identity. The buffer is refilled when the kit produced new vertices, when
// a pass needs channels the buffer lacks, or when the device lost its contents; the bounds follow
// each fresh result. With "m_PauseWhenNotVisible" (bool, stored after the Renderer fields, true
// after Reset) the cloth sleeps while the renderer is invisible.
//
// Buffer channels, in this order, tightly packed: position, normal, colour (white when the mesh
// has none), first UV, second UV, tangent (those the mesh has).
//
// Main thread only.

#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Meshes/Renderer.h"

class VBO;

namespace Orvel
{
class InteractiveCloth;
}

class ClothRenderer : public Renderer
{
public:
    DECLARE_OBJECT_CLASS(ClothRenderer, Renderer)

    ClothRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~ClothRenderer() override;
    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const VertexChannelBindings& channels) override;

    // Pulls the cloth's latest output into its render view and the bounds.
    void UpdateClothData();
    void UpdateBounds();
    void UpdateVertexBuffer(uint32_t requestedChannels);

    bool GetPauseWhenNotVisible() const { return m_PauseWhenNotVisible; }
    void SetPauseWhenNotVisible(bool value) { m_PauseWhenNotVisible = value; }
    bool IsPaused() const { return m_Paused; }
    const AABB& GetClothBounds() const { return m_ClothBounds; }
    uint32_t GetBufferChannels() const { return m_BufferChannels; }
    VBO* GetVBO() const { return m_VBO; }
    // The vertices of the last draw (for the run's summary and tests).
    uint32_t GetLastDrawnVertexCount() const { return m_LastDrawnVertices; }
    uint32_t GetLastDrawnIndexCount() const { return m_LastDrawnIndices; }

private:
    Orvel::InteractiveCloth* GetCloth();

    bool m_PauseWhenNotVisible = true;
    VBO* m_VBO = nullptr;
    uint32_t m_BufferChannels = 0;
    uint32_t m_AvailableChannels = 0;
    uint32_t m_BufferVertexCount = 0;
    AABB m_ClothBounds;
    bool m_Paused = false;
    bool m_ClothBoundsDirty = true;
    uint32_t m_LastDrawnVertices = 0, m_LastDrawnIndices = 0;
    std::vector<uint8_t> m_Staging;
};
