/*
 * Fills one-frame renderers with their draw state and keeps them in an owning list. A renderer has
 * to be initialized before it is added, because Add copies its world bounds once into an array
 * parallel to the scene nodes. Clear deletes from a given index to the end, and the list's
 * destructor uses it to delete whatever is left.
 */
#include "Runtime/Rendering/IntermediateRenderer.h"

#include "Runtime/Core/Intersection.h"

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate) {}

IntermediateRenderer::~IntermediateRenderer() { m_IsVisibleInScene = false; }

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material,
                                      int layer, bool castShadows, bool receiveShadows)
{
    m_Material = material;
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;

    m_TransformInfo.worldMatrix = matrix;
    float scale = 1.0f;
    m_TransformInfo.transformType = ComputeTransformTypeAndScale(matrix, scale);
    // A zero scale keeps the inverse at 1 instead of dividing by zero; a scale of 2 gives 0.5.
    m_TransformInfo.invScale = scale != 0.0f ? 1.0f / scale : 1.0f;
    m_TransformInfo.localAABB = localBounds;
    TransformAABB(localBounds, matrix, m_TransformInfo.worldAABB);

    RendererBecameVisible();
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

IntermediateRenderers::IntermediateRenderers() = default;

IntermediateRenderers::~IntermediateRenderers() { Clear(0); }

void IntermediateRenderers::Add(IntermediateRenderer* renderer, int layer)
{
    if (renderer == nullptr)
        return;
    m_SceneNodes.push_back(SceneNode(renderer, layer));
    m_BoundingBoxes.push_back(renderer->GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t n)
{
    // Stopping here also keeps the resizes below from growing the arrays with uninitialized
    // entries.
    if (n >= m_SceneNodes.size())
        return;
    for (size_t i = n; i < m_SceneNodes.size(); ++i)
        delete static_cast<IntermediateRenderer*>(m_SceneNodes[i].renderer);
    m_SceneNodes.resize_uninitialized(n);
    m_BoundingBoxes.resize_uninitialized(n);
}
