#pragma once
// BatchRenderer: the render loops hand every draw of a pass to it instead of drawing directly.
// Consecutive draws that share channel bindings and renderer kind are kept and handed, as one
// group, to the renderer kind's multi-draw routine (mesh, sprite, particle renderers), which
// merges their geometry through the device's dynamic-batching operations. A single draw, or one
// that cannot batch, is drawn at once with its own world matrix. A draw can batch while the device
// allows dynamic batching (GfxDevice::IsDynamicBatchingAllowed), its channel bindings feed the
// vertex-position input and its renderer is a mesh, sprite or particle system renderer. Channel bindings are
// compared by address: the render loops hand the same bindings object for one pass.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Services/BatchMultiDraw.h"

class BaseRenderer;
class VertexChannelBindings;

struct BatchItem
{
    Matrix4x4f worldMatrix;
    BaseRenderer* renderer = nullptr;
    int32_t subsetIndex = 0;
    int32_t matrixType = 0;
};

class BatchRenderer
{
public:
    // The queue's storage comes from one that an earlier batch renderer left (see the source).
    BatchRenderer();
    // Draws nothing: what is still queued is dropped (the loops flush before they end).
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Queues the draw when it can batch with the pending ones (flushing them first when the
    // channels or the renderer kind differ), or draws it at once.
    void Add(BaseRenderer* renderer, int subsetIndex, const VertexChannelBindings* channels, const Matrix4x4f& matrix,
             int matrixType);
    // Draws what is queued; called when the material pass changes and at the end of a loop.
    void Flush();

    int GetPendingCount() const { return static_cast<int>(m_Items.size()); }

private:
    std::vector<BatchItem> m_Items;
    const VertexChannelBindings* m_Channels = nullptr;
    uint8_t m_RendererKind = 0;
};
