/*
 * Chooses and draws the patches of one terrain with a quad tree of level-of-detail nodes.
 * SelectLOD marks nodes as split or drawn, EnforceNeighborLevels splits further where drawn
 * neighbours differ by more than one level, and Render compares the result with the last render,
 * recycles buffers and queues patch renderers. Those fill the buffers when they are drawn, guided
 * by each node's dirty flags. Renderers linked by SetNeighbors read and change each other's nodes,
 * so SelectLOD must be done on all linked terrains before the rule is enforced on one, and the
 * rule on all before Render.
 */
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Meshes/IntermediateRendererPool.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainPatchMesh.h"

namespace
{
// Backs operator new and delete of QuadTreeNodeRenderer, as every render makes one for each
// material of each drawn patch.
IntermediateRendererPool s_NodeRendererPool("QuadTreeNodeRenderer", int(sizeof(QuadTreeNodeRenderer)));
constexpr int kPatchVertexCount = Heightmap::kPatchVertices * Heightmap::kPatchVertices;
constexpr float kQuadTreePi = 3.14159265358979323846f;
} // namespace

// --- The patch renderer ---

void* QuadTreeNodeRenderer::operator new(size_t size) noexcept { return s_NodeRendererPool.Allocate(size); }
void QuadTreeNodeRenderer::operator delete(void* block) noexcept { s_NodeRendererPool.Deallocate(block); }

// Does the buffer work at draw time, so a patch that is queued but never drawn costs none. A near
// patch can have several renderers on one node: the first to run fills the buffer and clears the
// flags, the others just draw it. The owner and node are raw pointers, so neither may be destroyed
// or rebuilt while a renderer is still to be drawn.
void QuadTreeNodeRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    if (m_Owner == nullptr || m_Node == nullptr)
        return;
    TerrainData* terrainData = m_Owner->GetTerrainData();
    if (terrainData == nullptr)
        return;
    QuadTreeNode& node = *m_Node;
    if (node.vbo == nullptr)
    {
        node.vbo = m_Owner->TakeBuffer();
        if (node.vbo == nullptr)
            return;
    }
    if ((node.flags & QuadTreeNode::kVerticesDirty) != 0)
    {
        const Heightmap* neighbours[4];
        m_Owner->GetNeighborHeightmaps(neighbours);
        FillPatchVertexBuffer(terrainData->GetHeightmap(), node.x, node.z, node.level, neighbours, *node.vbo);
        // Read again together with the vertices, so that both come from the same heights.
        node.localBounds = terrainData->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
        node.flags &= uint8_t(~QuadTreeNode::kVerticesDirty);
    }
    if ((node.flags & QuadTreeNode::kIndicesDirty) != 0)
    {
        // RenderNode sets edgeMask. When only the mask changes, only this part runs and the
        // vertices in the buffer stay.
        const std::vector<uint16_t>& strip = GetPatchIndexStrip(node.edgeMask);
        IndexBufferData indices;
        indices.indices = strip.data();
        indices.count = int(strip.size());
        indices.topologyMask = 1u << kPrimitiveTriangleStrip;
        node.vbo->UpdateIndexData(indices);
        node.indexCount = uint32_t(strip.size());
        node.flags &= uint8_t(~QuadTreeNode::kIndicesDirty);
    }
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    node.vbo->DrawVBO(channels, 0, node.indexCount, kPrimitiveTriangleStrip, 0, kPatchVertexCount);
}

// Queues the renderer on the camera's own list, or on the scene's when no camera is given. Returns
// null when there is no scene or no memory for the renderer.
QuadTreeNodeRenderer* CreateQuadTreeNodeRenderer(const Matrix4x4f& matrix, const AABB& bounds, PPtr<Material> material, int layer,
                                                 bool castShadows, bool receiveShadows, Camera* camera)
{
    IntermediateRenderers* list = camera != nullptr ? &camera->GetIntermediateRenderers() : nullptr;
    if (list == nullptr)
    {
        RendererScene* scene = GetRendererScene();
        if (scene == nullptr)
            return nullptr;
        list = &scene->GetIntermediateRenderers();
    }
    // The class's operator new is noexcept, so when the pool returns null the constructor is
    // skipped and the result is null instead of an exception.
    auto* renderer = new QuadTreeNodeRenderer();
    if (renderer == nullptr)
        return nullptr;
    renderer->Initialize(matrix, nullptr, bounds, material, layer, castShadows, receiveShadows, 0);
    list->Add(renderer, renderer->GetLayer());
    return renderer;
}

// --- The quad tree ---

TerrainQuadTreeRenderer::TerrainQuadTreeRenderer(TerrainData* terrainData, const Vector3f& position, int lightmapIndex)
    : m_Position(position), m_TerrainData(terrainData), m_LightmapIndex(lightmapIndex)
{
    m_SplatMaterials = new SplatMaterials(terrainData);
    BuildNodes();
}

TerrainQuadTreeRenderer::~TerrainQuadTreeRenderer()
{
    delete m_SplatMaterials;
    // Buffers held by nodes go to the pool first, so the loop after this one deletes them all.
    for (QuadTreeNode& node : m_Nodes)
        if (node.vbo != nullptr)
            ReleaseBuffer(node);
    for (VBO* vbo : m_Pool)
        GetGfxDevice().DeleteVBO(vbo);
    m_Pool.clear();
}

TerrainData* TerrainQuadTreeRenderer::GetTerrainData() const { return m_TerrainData; }

// Lays the nodes out level by level, finest first, so the root is the last element and
// m_Nodes.back() reaches it. The old nodes are thrown away: their buffers must be released before
// the call, and pointers to them do not survive it.
void TerrainQuadTreeRenderer::BuildNodes()
{
    m_Nodes.clear();
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    m_Scale = heightmap.GetScale();
    m_Levels = heightmap.GetLevels();
    // An unusable heightmap draws nothing: no nodes.
    if (!heightmap.IsValid() || heightmap.GetHeights().empty())
    {
        m_Levels = 0;
        return;
    }
    m_Nodes.resize(size_t(Heightmap::PatchCountForLevels(m_Levels)));
    for (int level = 0; level <= m_Levels; ++level)
    {
        // With m_Levels 2 the sides are 4, 2 and 1, which gives 16 + 4 + 1 = 21 nodes.
        const int side = 1 << (m_Levels - level);
        for (int z = 0; z < side; ++z)
            for (int x = 0; x < side; ++x)
            {
                QuadTreeNode& node = m_Nodes[size_t(NodeIndex(x, z, level))];
                node = QuadTreeNode();
                node.x = x;
                node.z = z;
                node.level = level;
                node.error = heightmap.GetPrecomputedError(x, z, level);
                node.localBounds = heightmap.GetPatchBounds(x, z, level);
                // The terrain is only moved, never rotated or scaled here, so the extent carries
                // over unchanged.
                node.worldBounds = AABB(node.localBounds.m_Center + m_Position, node.localBounds.m_Extent);
            }
    }
}

// Skips the finer levels, then counts row by row. With m_Levels 2, node (1, 1) of level 1 is at 16
// + 1 + 1 * 2 = 19.
int TerrainQuadTreeRenderer::NodeIndex(int x, int z, int level) const
{
    int index = 0;
    for (int i = 0; i < level; ++i)
        index += 1 << (2 * (m_Levels - i));
    return index + x + z * (1 << (m_Levels - level));
}

// Bit 0 of c picks the x half and bit 1 the z half: child 3 of node (1, 0) is (3, 1) one level
// down. Null at level 0.
QuadTreeNode* TerrainQuadTreeRenderer::Child(const QuadTreeNode& node, int c)
{
    if (node.level == 0)
        return nullptr;
    return &m_Nodes[size_t(NodeIndex(node.x * 2 + (c & 1), node.z * 2 + (c >> 1), node.level - 1))];
}

// The reverse of Child, by integer halving: (3, 1) goes back to (1, 0). Null for the root.
QuadTreeNode* TerrainQuadTreeRenderer::Parent(const QuadTreeNode& node)
{
    if (node.level >= m_Levels)
        return nullptr;
    return &m_Nodes[size_t(NodeIndex(node.x / 2, node.z / 2, node.level + 1))];
}

void TerrainQuadTreeRenderer::SelectLOD(const Vector3f& cameraPosition, float fieldOfViewDegrees, float nearClip, float screenHeight,
                                        int maximumLOD, float pixelError, float baseMapDistance)
{
    if (m_Nodes.empty())
        return;
    // The finest level that Mark may reach. A negative maximumLOD counts as 0, full detail; one at
    // or above m_Levels leaves the root as the only patch.
    m_LevelLimit = maximumLOD >= 0 ? std::min(m_Levels, maximumLOD) : 0;
    const float halfAngle = fieldOfViewDegrees * 0.5f / 360.0f * 2.0f * kQuadTreePi;
    const float tangent = std::fabs(nearClip * std::tan(halfAngle));
    const float perPixel = 2.0f * pixelError / std::max(screenHeight, 1.0f);
    // Turns a node's height error into the distance within which it must split. With a 90 degree
    // view, 1000 pixels of height and a pixel error of 5, perPixel is 0.01 and the factor 100, so
    // an error of 2 splits up to 200 units away. A zero tangent or pixel error gives the largest
    // factor instead of a division by zero.
    m_LODFactor = tangent > 0.0f && perPixel > 0.0f ? (nearClip / tangent) / perPixel : std::numeric_limits<float>::max();
    m_CameraPosition = cameraPosition;
    // Squaring a larger distance would overflow a float, so it is capped.
    m_SqrBaseMapDistance = baseMapDistance >= std::sqrt(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::max()
                                                                                            : baseMapDistance * baseMapDistance;
    Mark(m_Nodes.back(), m_LevelLimit);
}

// Makes this node the one patch for its area. Everything below it is cleared, which keeps the rule
// that a path from root to leaf holds at most one drawn node, with split nodes above it and
// undrawn ones below.
void TerrainQuadTreeRenderer::SetDrawn(QuadTreeNode& node)
{
    node.state = QuadTreeNode::kDrawn;
    const float r2 = node.worldBounds.SqrDistanceToPoint(m_CameraPosition);
    // Replaces only the near bit; the dirty bits belong to the buffer and must survive a new
    // selection.
    node.flags = uint8_t((node.flags & ~QuadTreeNode::kNear) | (r2 < m_SqrBaseMapDistance ? QuadTreeNode::kNear : 0));
    for (int c = 0; c < 4; ++c)
        if (QuadTreeNode* child = Child(node, c))
            ClearSubtree(*child);
}

void TerrainQuadTreeRenderer::ClearSubtree(QuadTreeNode& node)
{
    node.state = QuadTreeNode::kNotDrawn;
    for (int c = 0; c < 4; ++c)
        if (QuadTreeNode* child = Child(node, c))
            ClearSubtree(*child);
}

// Walks down from the root and stops at the first node whose error is small enough for its
// distance. An infinite error never passes the distance test, so such nodes split down to the
// limit.
void TerrainQuadTreeRenderer::Mark(QuadTreeNode& node, int levelLimit)
{
    const float r2 = node.worldBounds.SqrDistanceToPoint(m_CameraPosition);
    const float reach = node.error * m_LODFactor;
    if (r2 > reach * reach || node.level <= levelLimit)
    {
        SetDrawn(node);
        return;
    }
    node.state = QuadTreeNode::kSplit;
    // Child cannot be null here: the limit is at least 0, so a level 0 node was drawn above.
    for (int c = 0; c < 4; ++c)
        Mark(*Child(node, c), levelLimit);
}

// The order is -X, +X, -Z, +Z, whereas the offset tables and edge mask bits below use -X, +X, +Z,
// -Z. Mixing the two swaps the Z sides.
void TerrainQuadTreeRenderer::SetNeighbors(TerrainQuadTreeRenderer* minusX, TerrainQuadTreeRenderer* plusX, TerrainQuadTreeRenderer* minusZ,
                                           TerrainQuadTreeRenderer* plusZ)
{
    m_Neighbors[0] = minusX;
    m_Neighbors[1] = plusX;
    m_Neighbors[2] = minusZ;
    m_Neighbors[3] = plusZ;
}

// Finds a node of the given level even when the coordinates lie one step outside this terrain, by
// crossing to the linked one. With a side of 4, x = -1 becomes x = 3 on the -X neighbour. Null
// when nothing is linked there or that terrain has too few levels.
QuadTreeNode* TerrainQuadTreeRenderer::FindNode(int x, int z, int level, TerrainQuadTreeRenderer** outOwner)
{
    TerrainQuadTreeRenderer* renderer = this;
    // Each hop corrects one axis, so a diagonal step takes two; the limit ends the walk in any
    // case.
    for (int hops = 0; renderer != nullptr && renderer->m_Levels >= level && !renderer->m_Nodes.empty() && hops < 4; ++hops)
    {
        const int side = 1 << (renderer->m_Levels - level);
        if (x >= 0 && x < side && z >= 0 && z < side)
        {
            if (outOwner != nullptr)
                *outOwner = renderer;
            return &renderer->m_Nodes[size_t(renderer->NodeIndex(x, z, level))];
        }
        if (x == -1)
        {
            renderer = renderer->m_Neighbors[0];
            x = side - 1;
        }
        else if (x == side)
        {
            renderer = renderer->m_Neighbors[1];
            x = 0;
        }
        else if (z == side)
        {
            renderer = renderer->m_Neighbors[3];
            z = 0;
        }
        else if (z == -1)
        {
            renderer = renderer->m_Neighbors[2];
            z = side - 1;
        }
        else
            return nullptr;
    }
    return nullptr;
}

void TerrainQuadTreeRenderer::EnforceNeighborLevels()
{
    if (!m_Nodes.empty())
        EnforceFrom(m_Nodes.back());
}

// Nodes split after the walk has passed them need no second visit, because ForceSplit applies the
// rule to the children it makes.
void TerrainQuadTreeRenderer::EnforceFrom(QuadTreeNode& node)
{
    if (node.state == QuadTreeNode::kSplit)
    {
        for (int c = 0; c < 4; ++c)
            EnforceFrom(*Child(node, c));
        return;
    }
    if (node.state == QuadTreeNode::kDrawn)
        ApplyOneLevelRule(node);
}

void TerrainQuadTreeRenderer::ApplyOneLevelRule(QuadTreeNode& node)
{
    static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    for (const auto& offset : kOffsets)
    {
        TerrainQuadTreeRenderer* owner = nullptr;
        QuadTreeNode* neighbour = FindNode(node.x + offset[0], node.z + offset[1], node.level, &owner);
        // An undrawn neighbour is covered by a coarser patch. A split one is finer, and its own
        // drawn nodes check this side.
        if (neighbour == nullptr || neighbour->state != QuadTreeNode::kNotDrawn || neighbour->level >= owner->m_Levels)
            continue;
        QuadTreeNode* parent = owner->Parent(*neighbour);
        // If the parent is drawn, the difference is one level, which stitching handles. If it is
        // undrawn too, the covering patch is at least two levels coarser and must be split.
        if (parent != nullptr && parent->state == QuadTreeNode::kNotDrawn)
            owner->ForceSplit(*parent);
    }
}

// Makes an undrawn node drawn by splitting the patch above it. If a level 0 node touches a level 3
// patch, this is called for the level 1 node: it first recurses to split level 3 into level 2
// patches, then splits the level 2 one.
void TerrainQuadTreeRenderer::ForceSplit(QuadTreeNode& node)
{
    QuadTreeNode* parent = Parent(node);
    if (parent == nullptr)
        return;
    if (parent->state == QuadTreeNode::kNotDrawn)
        ForceSplit(*parent);
    if (parent->state != QuadTreeNode::kDrawn)
        return;
    for (int c = 0; c < 4; ++c)
        SetDrawn(*Child(*parent, c));
    // Set before the rule runs on the children, so that the recursion sees the finished split. The
    // new patches can in turn be too fine for their other neighbours, so splits spread outwards.
    parent->state = QuadTreeNode::kSplit;
    for (int c = 0; c < 4; ++c)
        ApplyOneLevelRule(*Child(*parent, c));
}

// Leaves a bit clear only where a coarser patch covers the neighbour, so the finer side does the
// stitching. A missing, drawn or split neighbour sets the bit; a patch with no neighbours at all
// gets 15. The result is valid only after the one-level rule has been applied.
int TerrainQuadTreeRenderer::ComputeEdgeMask(const QuadTreeNode& node)
{
    static const int kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    int mask = 0;
    for (int b = 0; b < 4; ++b)
    {
        const QuadTreeNode* neighbour = FindNode(node.x + kOffsets[b][0], node.z + kOffsets[b][1], node.level);
        if (neighbour == nullptr || neighbour->state != QuadTreeNode::kNotDrawn)
            mask |= 1 << b;
    }
    return mask;
}

// A pooled buffer still holds another patch's data, so the node taking it must have both dirty
// flags set. Null when the device makes no buffer; the patch is then skipped for that draw.
VBO* TerrainQuadTreeRenderer::TakeBuffer()
{
    if (!m_Pool.empty())
    {
        VBO* vbo = m_Pool.back();
        m_Pool.pop_back();
        return vbo;
    }
    VBO* vbo = GetGfxDevice().CreateVBO();
    if (vbo != nullptr)
        vbo->SetVertexStreamMode(0, kStreamModeStatic);
    return vbo;
}

// Clears the dirty flags too, so a caller that will draw the node again has to set them after this
// call, not before.
void TerrainQuadTreeRenderer::ReleaseBuffer(QuadTreeNode& node)
{
    if (node.vbo != nullptr)
        m_Pool.push_back(node.vbo);
    node.vbo = nullptr;
    node.flags &= uint8_t(~(QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty));
}

void TerrainQuadTreeRenderer::GetNeighborHeightmaps(const Heightmap* out[4]) const
{
    for (int i = 0; i < 4; ++i)
    {
        TerrainData* data = m_Neighbors[i] != nullptr ? m_Neighbors[i]->GetTerrainData() : nullptr;
        out[i] = data != nullptr ? &data->GetHeightmap() : nullptr;
    }
}

// Returns the number of patches, not of renderers: a near patch queues one renderer per splat pass
// but counts once.
int TerrainQuadTreeRenderer::Render(Camera* camera, int layer, bool castShadows, Material* templateMaterial)
{
    m_Layer = layer;
    m_Camera = camera;
    m_CastShadows = castShadows;
    if (m_Nodes.empty() || m_TerrainData.Get() == nullptr)
        return 0;
    m_PassMaterials = m_SplatMaterials->GetSplatMaterials(templateMaterial, m_PassCount);
    m_BaseMapMaterial = m_SplatMaterials->GetBaseMapMaterial(templateMaterial);
    int drawn = 0;
    RenderNode(m_Nodes.back(), drawn);
    return drawn;
}

// Follows previousState, not state, because the buffers sit where the last render drew, wherever
// the new selection has moved to.
void TerrainQuadTreeRenderer::ReleaseSubtree(QuadTreeNode& node)
{
    if (node.previousState == QuadTreeNode::kSplit)
        for (int c = 0; c < 4; ++c)
            ReleaseSubtree(*Child(node, c));
    else if (node.previousState == QuadTreeNode::kDrawn)
        ReleaseBuffer(node);
    node.previousState = QuadTreeNode::kNotDrawn;
}

// Compares the new state with the last render's to decide what can be kept. A patch drawn both
// times keeps its buffer; one that has split or merged gives buffers back to the pool, where
// patches drawn later can pick them up.
void TerrainQuadTreeRenderer::RenderNode(QuadTreeNode& node, int& drawn)
{
    if (node.state == QuadTreeNode::kDrawn)
    {
        const int mask = ComputeEdgeMask(node);
        if (node.previousState != QuadTreeNode::kDrawn)
        {
            if (node.vbo != nullptr)
                ReleaseBuffer(node);
            node.localBounds = m_TerrainData->GetHeightmap().GetPatchBounds(node.x, node.z, node.level);
            node.flags |= QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty;
            node.edgeMask = mask;
        }
        else if (std::isinf(node.error) && node.error > 0.0f)
        {
            // A patch with an infinite error gets its vertices filled again at each render, even
            // when its state and mask are the same.
            node.flags |= QuadTreeNode::kVerticesDirty;
            if (mask != node.edgeMask)
                node.flags |= QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty;
            node.edgeMask = mask;
        }
        else if (mask != node.edgeMask)
        {
            node.flags |= QuadTreeNode::kIndicesDirty;
            node.edgeMask = mask;
        }
        EmitRenderers(node);
        ++drawn;
        if (node.previousState == QuadTreeNode::kSplit)
            for (int c = 0; c < 4; ++c)
                ReleaseSubtree(*Child(node, c));
    }
    else if (node.state == QuadTreeNode::kSplit)
    {
        if (node.previousState == QuadTreeNode::kDrawn)
            ReleaseBuffer(node);
        for (int c = 0; c < 4; ++c)
            RenderNode(*Child(node, c), drawn);
    }
    else
    {
        // Mark and ForceSplit leave the children of a split node drawn or split, so this is for a
        // root that has not been selected.
        if (node.previousState == QuadTreeNode::kDrawn)
            ReleaseBuffer(node);
        else if (node.previousState == QuadTreeNode::kSplit)
            for (int c = 0; c < 4; ++c)
                ReleaseSubtree(*Child(node, c));
    }
    // Must come last, since the branches above still need the old value.
    node.previousState = node.state;
}

void TerrainQuadTreeRenderer::EmitRenderers(QuadTreeNode& node)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    auto emit = [&](Material* material) {
        QuadTreeNodeRenderer* renderer =
            CreateQuadTreeNodeRenderer(matrix, node.localBounds, PPtr<Material>(material), m_Layer, m_CastShadows, true, m_Camera);
        if (renderer == nullptr)
            return;
        renderer->SetOwner(this, &node);
        renderer->SetLightmapIndex(m_LightmapIndex);
    };
    // Near patches are drawn once per splat pass over the same buffer, far ones once with the base
    // map.
    if ((node.flags & QuadTreeNode::kNear) != 0)
        for (int pass = 0; pass < m_PassCount; ++pass)
            emit(m_PassMaterials[pass]);
    else
        emit(m_BaseMapMaterial);
}

// Changes only the errors; the new values take effect at the next SelectLOD.
void TerrainQuadTreeRenderer::RefreshErrors()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    for (QuadTreeNode& node : m_Nodes)
        node.error = data->GetHeightmap().GetPrecomputedError(node.x, node.z, node.level);
}

// Starts over from the terrain data's current heightmap. Buffers are released first because
// BuildNodes drops the nodes that point to them; they stay in the pool for the new nodes.
void TerrainQuadTreeRenderer::Rebuild()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.vbo != nullptr)
            ReleaseBuffer(node);
        node.state = node.previousState = QuadTreeNode::kNotDrawn;
    }
    m_SplatMaterials->Cleanup();
    delete m_SplatMaterials;
    m_SplatMaterials = new SplatMaterials(m_TerrainData);
    BuildNodes();
}

void TerrainQuadTreeRenderer::UnloadBuffers()
{
    for (QuadTreeNode& node : m_Nodes)
    {
        if (node.vbo != nullptr)
            ReleaseBuffer(node);
        // States are kept, so the next RenderNode sees these patches as already drawn and would
        // not mark them dirty. Without the flags they would draw from new, unfilled buffers.
        node.flags |= QuadTreeNode::kVerticesDirty | QuadTreeNode::kIndicesDirty;
    }
    for (VBO* vbo : m_Pool)
        GetGfxDevice().DeleteVBO(vbo);
    m_Pool.clear();
}

// Counts the current selection, so it is up to date after SelectLOD and the one-level rule, before
// Render.
int TerrainQuadTreeRenderer::CountDrawnNodes() const
{
    int count = 0;
    for (const QuadTreeNode& node : m_Nodes)
        count += node.state == QuadTreeNode::kDrawn ? 1 : 0;
    return count;
}

int TerrainQuadTreeRenderer::CountDrawnNodesAtLevel(int level) const
{
    int count = 0;
    for (const QuadTreeNode& node : m_Nodes)
        count += node.state == QuadTreeNode::kDrawn && node.level == level ? 1 : 0;
    return count;
}
