#include "Runtime/Rendering/BatchRenderer.h"

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Rendering/BaseRenderer.h"

namespace
{
constexpr int kRendererKindCount = 256;
BatchMultiDrawFunction s_MultiDraw[kRendererKindCount] = {};

constexpr uint32_t kPositionInputBit = 1u << kVertexInputVertex;

// Kinds whose renderers merge their draws. Every other kind draws one by one. The particle
// systems' multi-draw draws their mesh-mode renderers on their own.
bool IsBatchingKind(int kind)
{
    return kind == kRendererMesh || kind == kRendererSprite || kind == kRendererParticleSystem;
}

void DrawItemAlone(const BatchItem& item, const VertexChannelBindings& channels)
{
    SetWorldMatrixAndType(item.worldMatrix, item.matrixType);
    item.renderer->Render(item.subsetIndex, channels);
}
} // namespace

void SetBatchMultiDraw(int rendererKind, BatchMultiDrawFunction function)
{
    if (rendererKind >= 0 && rendererKind < kRendererKindCount)
        s_MultiDraw[rendererKind] = function;
}

BatchMultiDrawFunction GetBatchMultiDraw(int rendererKind)
{
    return rendererKind >= 0 && rendererKind < kRendererKindCount ? s_MultiDraw[rendererKind] : nullptr;
}

namespace
{
// Queues of batch renderers that ended, for the next ones: the render loops make one each time
// they run (a shadow map or a deferred pass inside one makes another), several a frame, and each
// allocated its queue anew. A few are kept; queues past that are freed.
constexpr size_t kSpareQueues = 8;
std::vector<std::vector<BatchItem>>& SpareQueues()
{
    static std::vector<std::vector<BatchItem>> spare;
    return spare;
}
} // namespace

BatchRenderer::BatchRenderer()
{
    std::vector<std::vector<BatchItem>>& spare = SpareQueues();
    if (!spare.empty())
    {
        m_Items = std::move(spare.back());
        spare.pop_back();
        return;
    }
    m_Items.reserve(128);
}

BatchRenderer::~BatchRenderer()
{
    std::vector<std::vector<BatchItem>>& spare = SpareQueues();
    if (m_Items.capacity() == 0 || spare.size() >= kSpareQueues)
        return;
    m_Items.clear();
    if (spare.capacity() < kSpareQueues)
        spare.reserve(kSpareQueues);
    spare.push_back(std::move(m_Items));
}

void BatchRenderer::Add(BaseRenderer* renderer, int subsetIndex, const VertexChannelBindings* channels, const Matrix4x4f& matrix,
                        int matrixType)
{
    if (renderer == nullptr)
        return;
    const uint8_t kind = renderer->GetRendererKind();
    if (channels != m_Channels || kind != m_RendererKind)
        Flush();
    m_Channels = channels;
    m_RendererKind = kind;

    // A pass that binds no channels draws nothing.
    if (channels == nullptr)
        return;
    const bool batchable = GetGfxDevice().IsDynamicBatchingAllowed() && (channels->GetInputMask() & kPositionInputBit) != 0 &&
                           IsBatchingKind(kind);
    if (batchable)
    {
        m_Items.push_back(BatchItem {matrix, renderer, subsetIndex, matrixType});
        return;
    }
    SetWorldMatrixAndType(matrix, matrixType);
    renderer->Render(subsetIndex, *channels);
}

void BatchRenderer::Flush()
{
    const int count = static_cast<int>(m_Items.size());
    if (count == 1)
    {
        DrawItemAlone(m_Items[0], *m_Channels);
    }
    else if (count > 1)
    {
        if (BatchMultiDrawFunction multiDraw = GetBatchMultiDraw(m_RendererKind))
            multiDraw(m_Items.data(), count, *m_Channels);
        else
            for (const BatchItem& item : m_Items)
                DrawItemAlone(item, *m_Channels);
    }
    m_Items.clear();
    m_Channels = nullptr;
    m_RendererKind = 0;
}
