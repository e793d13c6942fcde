/*
 * Splits a terrain's trees into a binary hierarchy and writes the billboard meshes for lists of
 * trees. BuildTreeGroups puts all instance indices into a root and SplitTreeGroup hands them down,
 * so that in the end only leaves hold trees. For a distant leaf, GenerateBillboardMesh writes the
 * vertices once and OrderGroupBillboards then supplies the index order for the camera's sector.
 * Both take quad q to be the leaf's tree q, so the tree list must not change while a mesh exists.
 */
#include "Runtime/Terrain/TreeGroups.h"

#include <algorithm>
#include <numeric>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"

// Indexed by the result of TreeViewSector, so the two must change together: each entry points from
// the box towards the camera's sector, and entry 4, inside, is zero. The extern declaration in the
// header is what gives this const array external linkage.
const Vector3f kTreeSectorDirections[9] = {
    {-1, 0, 1}, {0, 0, 1}, {1, 0, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {-1, 0, -1}, {0, 0, -1}, {1, 0, -1},
};

// Deleting the root frees the whole hierarchy and each node's billboard mesh, so pointers to nodes
// kept elsewhere must be dropped as well.
TreeGroupNode::~TreeGroupNode()
{
    DestroyBillboardMesh();
    delete positiveChild;
    delete negativeChild;
}

// The mesh is looked up by id each time, so one that was destroyed elsewhere gives null instead of
// a dangling pointer.
Mesh* TreeGroupNode::GetBillboardMesh() const
{
    Object* object = billboardMeshID != 0 ? Object::IDToPointer(billboardMeshID) : nullptr;
    return object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr;
}

void TreeGroupNode::DestroyBillboardMesh()
{
    if (Mesh* mesh = GetBillboardMesh())
        Object::DestroySingleObject(mesh);
    billboardMeshID = 0;
}

namespace
{
struct GroupBuild
{
    TreeDatabase& database;
    Vector3f terrainPosition, terrainSize;
    int maxTrees;
};

// Computes the node's bounds, then halves it along the longer side until a node has at most
// maxTrees trees. The bounds enclose whole tree boxes, but the split looks at positions alone. An
// empty node returns at once and keeps its zero bounds.
void SplitTreeGroup(TreeGroupNode& node, const GroupBuild& build)
{
    if (node.trees.empty())
        return;
    const std::vector<TreeInstance>& instances = build.database.instances;
    std::vector<Vector3f> positions(node.trees.size());
    for (size_t i = 0; i < node.trees.size(); ++i)
        positions[i] = build.database.GetWorldPosition(instances[size_t(node.trees[i])], build.terrainPosition, build.terrainSize);
    node.bounds = AABB(positions[0], Vector3f(0, 0, 0));
    MinMaxAABB points;
    for (size_t i = 0; i < node.trees.size(); ++i)
    {
        const AABB box = build.database.GetTreeBounds(instances[size_t(node.trees[i])], positions[i]);
        node.bounds.Encapsulate(box.GetMin());
        node.bounds.Encapsulate(box.GetMax());
        points.Encapsulate(positions[i]);
    }
    if (int(node.trees.size()) <= build.maxTrees)
        return;
    const Vector3f extent = (points.m_Max - points.m_Min) * 0.5f;
    // Trees standing on practically the same spot cannot be separated, so the node stays a leaf
    // above the limit; without this the recursion would not end.
    if (extent.x < 1e-6f && extent.z < 1e-6f)
        return;
    node.splitNormal = extent.x > extent.z ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    // Puts the plane through the middle of the positions. For x from 0 to 10 and z from 0 to 4 the
    // normal is X and the distance -5; a tree at x 7 gives 2 and goes to the positive child, one
    // at exactly 5 gives 0 and goes to the negative.
    node.splitDistance = -Dot(node.splitNormal, (points.m_Min + points.m_Max) * 0.5f);
    std::vector<int> positive, negative;
    for (size_t i = 0; i < node.trees.size(); ++i)
        (Dot(node.splitNormal, positions[i]) + node.splitDistance > 0 ? positive : negative).push_back(node.trees[i]);
    if (positive.empty() || negative.empty())
        return;
    // An inner node gives up its list, so each tree is held by exactly one leaf and a walk over
    // all nodes meets it once.
    node.trees.clear();
    node.trees.shrink_to_fit();
    node.positiveChild = new TreeGroupNode(build.database);
    node.positiveChild->trees = std::move(positive);
    node.negativeChild = new TreeGroupNode(build.database);
    node.negativeChild->trees = std::move(negative);
    SplitTreeGroup(*node.positiveChild, build);
    SplitTreeGroup(*node.negativeChild, build);
}

// Multiplies two bytes as fractions of 255 and rounds: 255 and 128 give 128, so white leaves the
// other colour unchanged.
uint8_t MultiplyTreeColorBytes(uint8_t a, uint8_t b) { return uint8_t(std::clamp(int(float(a) / 255.0f * (float(b) / 255.0f) * 255.0f + 0.5f), 0, 255)); }
} // namespace

// The caller owns the returned root. Nodes hold indices into database.instances, so the groups
// must be built again when instances are added, removed or moved. Without instances the root is an
// empty leaf.
TreeGroupNode* BuildTreeGroups(TreeDatabase& database, const Vector3f& terrainPosition, const Vector3f& terrainSize, int maxTreesPerLeaf)
{
    auto* root = new TreeGroupNode(database);
    root->trees.resize(database.instances.size());
    std::iota(root->trees.begin(), root->trees.end(), 0);
    SplitTreeGroup(*root, GroupBuild{database, terrainPosition, terrainSize, maxTreesPerLeaf});
    return root;
}

// Column 0..2 from X plus row 0, 3 or 6 from Z, where row 0 is the side of larger Z. For a box
// from 0 to 10 on both axes, a camera at x 15, z 5 gives 2 + 3 = 5, whose direction is (1, 0, 0).
int TreeViewSector(const AABB& bounds, const Vector3f& camera)
{
    const Vector3f lo = bounds.GetMin(), hi = bounds.GetMax();
    const int sx = camera.x > hi.x ? 2 : camera.x > lo.x ? 1 : 0;
    const int sz = camera.z > hi.z ? 0 : camera.z > lo.z ? 3 : 6;
    return sx + sz;
}

void SetBillboardIndices(Mesh& mesh, const std::vector<int>& quadOrder)
{
    std::vector<uint16_t> indices;
    indices.reserve(quadOrder.size() * 6);
    for (int q : quadOrder)
    {
        // Fits 16 bits thanks to the quad limit: the last quad, 16382, starts at vertex 65528 and
        // ends at 65531.
        const uint16_t base = uint16_t(q * 4);
        for (uint16_t offset : {0, 1, 2, 2, 1, 3})
            indices.push_back(uint16_t(base + offset));
    }
    if (mesh.GetSubMeshCount() == 0)
        mesh.SetSubMeshCount(1);
    mesh.SetIndicesWithFlags(indices.data(), indices.size(), 0, kPrimitiveTriangles,
                             Mesh::kIndicesAre16Bit | Mesh::kIndicesWholeMeshRange);
}

// Every listed tree must have a valid prototype index, as it is used unchecked here. Trees beyond
// the quad limit are left out. Without isDynamic the mesh gets no indices, and the caller must set
// them before it can draw.
void GenerateBillboardMesh(const TreeBillboardContext& context, Mesh& mesh, const int* indices, size_t count, bool isDynamic)
{
    count = std::min(count, kMaxBillboardQuads);
    const TreeDatabase& database = *context.database;
    std::vector<Vector3f> positions(count * 4);
    std::vector<ColorRGBA32> colors(count * 4);
    std::vector<Vector2f> uv0(count * 4), uv1(count * 4);
    MinMaxAABB bounds;
    for (size_t q = 0; q < count; ++q)
    {
        const TreeInstance& tree = database.instances[size_t(indices[q])];
        const TreeDatabase::Prototype& p = database.runtimePrototypes[size_t(tree.index)];
        const Vector3f position = database.GetWorldPosition(tree, context.terrainPosition, context.terrainSize);
        // The quad is a square of the larger side, with the spare height shared between top and
        // bottom. For height 4, visible height 3, width 6 and scale 1 the bottom is -(1 + 1) = -2
        // and the top 3 + 1 = 4, which is 6 in all.
        const float s = std::max(p.treeHeight, p.treeWidth);
        const Rectf area = context.imposter != nullptr && size_t(tree.index) < context.imposter->GetAreas().size()
                               ? context.imposter->GetAreas()[size_t(tree.index)]
                               : Rectf(0, 0, 1, 1);
        const float wS = tree.widthScale, hS = tree.heightScale;
        const ColorRGBA32 color(MultiplyTreeColorBytes(tree.color.r, tree.lightmapColor.r), MultiplyTreeColorBytes(tree.color.g, tree.lightmapColor.g),
                                MultiplyTreeColorBytes(tree.color.b, tree.lightmapColor.b), MultiplyTreeColorBytes(tree.color.a, tree.lightmapColor.a));
        const float bottom = -hS * ((p.treeHeight - p.treeVisibleHeight) + (s - p.treeHeight) / 2);
        const float top = hS * (p.treeVisibleHeight + (s - p.treeHeight) / 2);
        const float halfWidth = 0.5f * wS * p.treeWidth;
        const Vector2f u0[4] = {{area.x, -0.5f * wS * s}, {area.x + area.width, -0.5f * wS * s}, {area.x, 0.5f * wS * s},
                                {area.x + area.width, 0.5f * wS * s}};
        const Vector2f u1[4] = {{-halfWidth, bottom}, {halfWidth, bottom}, {-halfWidth, top}, {halfWidth, top}};
        for (size_t j = 0; j < 4; ++j)
        {
            // All four corners share the tree's position and carry their offsets in the two UV
            // sets. Bounds taken from the vertices alone would have no size, hence the boxes
            // gathered below.
            positions[q * 4 + j] = position;
            colors[q * 4 + j] = color;
            uv0[q * 4 + j] = u0[j];
            uv1[q * 4 + j] = u1[j];
        }
        const AABB box(position + Vector3f(0, hS * (p.treeVisibleHeight - p.treeHeight / 2), 0),
                       Vector3f(halfWidth, 0.5f * hS * p.treeHeight, halfWidth));
        bounds.Encapsulate(box.GetMin());
        bounds.Encapsulate(box.GetMax());
    }
    // A shrinking mesh drops its indices first, so that no index names a vertex that goes.
    if (mesh.GetVertexCount() > count * 4)
        mesh.Clear(true);
    mesh.SetVertices(positions);
    mesh.SetColors32(colors);
    mesh.SetUV(uv0);
    mesh.SetUV2(uv1);
    mesh.SetBounds(count > 0 ? AABB((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f)
                             : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    if (isDynamic)
    {
        std::vector<int> order(count);
        std::iota(order.begin(), order.end(), 0);
        SetBillboardIndices(mesh, order);
    }
}

void OrderGroupBillboards(TreeGroupNode& node, const TreeBillboardContext& context, const Vector3f& camera)
{
    Mesh* mesh = node.GetBillboardMesh();
    if (mesh == nullptr)
        return;
    node.viewSector = TreeViewSector(node.bounds, camera);
    // Within one sector the order stands, so the sort is saved. A value of -1 in lastViewSector
    // matches no sector and forces the indices to be written.
    if (node.viewSector == node.lastViewSector)
        return;
    node.lastViewSector = node.viewSector;
    const size_t count = std::min(node.trees.size(), kMaxBillboardQuads);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    if (node.viewSector != 4)
    {
        const Vector3f direction = kTreeSectorDirections[node.viewSector];
        std::vector<float> keys(count);
        for (size_t s = 0; s < count; ++s)
            keys[s] = Dot(direction, context.database->GetWorldPosition(context.database->instances[size_t(node.trees[s])],
                                                                         context.terrainPosition, context.terrainSize));
        // The direction points at the camera, so the smallest projection is the farthest tree and
        // is drawn first. In sector 4 there is no such direction and the quads keep list order.
        std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    SetBillboardIndices(*mesh, order);
}

// Adds to the caller's totals, which must therefore be initialised before the first call.
void CountTreeGroupLeaves(const TreeGroupNode* node, int& leaves, int& maxTreesInLeaf)
{
    if (node == nullptr)
        return;
    if (node->IsLeaf())
    {
        ++leaves;
        maxTreesInLeaf = std::max(maxTreesInLeaf, int(node->trees.size()));
        return;
    }
    CountTreeGroupLeaves(node->positiveChild, leaves, maxTreesInLeaf);
    CountTreeGroupLeaves(node->negativeChild, leaves, maxTreesInLeaf);
}
