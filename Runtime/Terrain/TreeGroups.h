#pragma once
// Tree groups: a two-way split hierarchy of a terrain's trees (leaves of at most 500 trees unless
// they cannot be separated), culled and classified as a whole by the tree renderer. A leaf lying
// wholly beyond the mesh-and-fade distance draws with one prebuilt billboard mesh whose quads are
// ordered back to front again only when the camera moves into another of the nine sectors around
// the group. The billboard quad layout here is shared with the renderer's per-frame far mesh.
//
// Main thread only.

#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class ImposterRenderTexture;
class Mesh;

struct TreeGroupNode
{
    explicit TreeGroupNode(TreeDatabase& database) : treeDatabase(database) {}
    ~TreeGroupNode();
    TreeGroupNode(const TreeGroupNode&) = delete;
    TreeGroupNode& operator=(const TreeGroupNode&) = delete;

    TreeDatabase& treeDatabase;
    std::vector<int> trees;
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    int billboardMeshID = 0; // owned, by instance id
    int lastViewSector = -1;
    int viewSector = 0;
    int meshState = 0; // 0 no mesh; 1 in use this render; -1 used in the previous render
    Vector3f splitNormal{0, 0, 0};
    float splitDistance = 0;
    TreeGroupNode* positiveChild = nullptr;
    TreeGroupNode* negativeChild = nullptr;

    bool IsLeaf() const { return positiveChild == nullptr && negativeChild == nullptr; }
    Mesh* GetBillboardMesh() const;
    void DestroyBillboardMesh();
};

// The camera's sector around a box in X and Z: 0..8, 4 inside.
int TreeViewSector(const AABB& bounds, const Vector3f& camera);
extern const Vector3f kTreeSectorDirections[9];

// Everything the billboard mesh of a list of trees needs of the terrain.
struct TreeBillboardContext
{
    const TreeDatabase* database = nullptr;
    Vector3f terrainPosition{0, 0, 0};
    Vector3f terrainSize{0, 0, 0};
    const ImposterRenderTexture* imposter = nullptr;
};

TreeGroupNode* BuildTreeGroups(TreeDatabase& database, const Vector3f& terrainPosition, const Vector3f& terrainSize, int maxTreesPerLeaf);
// Fills the mesh with four billboard vertices per listed tree; a dynamic mesh also gets its
// indices in list order. At most kMaxBillboardQuads trees (16-bit indices).
void GenerateBillboardMesh(const TreeBillboardContext& context, Mesh& mesh, const int* indices, size_t count, bool isDynamic);
// The triangle list of quads in the given order.
void SetBillboardIndices(Mesh& mesh, const std::vector<int>& quadOrder);
// 16,383: a mesh holds fewer than 65,536 vertices (Mesh::kMaxVertexCount), four per quad.
constexpr size_t kMaxBillboardQuads = 16383;
// Orders a used leaf's quads far to near for the camera's sector (a new sector only).
void OrderGroupBillboards(TreeGroupNode& node, const TreeBillboardContext& context, const Vector3f& camera);
// Counts the leaves and the trees in them.
void CountTreeGroupLeaves(const TreeGroupNode* node, int& leaves, int& maxTreesInLeaf);
