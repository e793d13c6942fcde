#pragma once
// Simplified index lists of a mesh and the choice of the list a view draws.
//
// A static mesh (no skin, no blend shapes, not dynamic) gets, for each triangle-list sub-mesh of at
// least kMeshLodMinTriangles triangles, up to kMaxMeshLodLevels coarser index lists over the same
// vertices (so normals, texture coordinates and seams stay exact): each aims at half the indices
// of the one before and records its geometric error in object space (the largest distance the
// simplified surface moves from the full one, as the simplifier estimates it). A level is kept
// only when it has at most 3/4 of the indices of the finer one.
//
// The choice: the error times the drawing matrix's largest scale, projected at the point of the
// sub-mesh's bounds nearest the view (the smallest view depth of the box) into pixels of the
// current viewport; the coarsest level under kMeshLodPixelThreshold is drawn. An orthographic view
// has one pixel size everywhere (a sun's shadow map: its texel size). A box that reaches the
// camera plane, a projection of neither kind, an empty viewport or values that are not finite
// draw the full mesh (level 0).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/Vector3f.h"

class Mesh;

inline constexpr int kMaxMeshLodLevels = 3;
inline constexpr uint32_t kMeshLodMinTriangles = 256;
// A mesh whose vertices went to the device more often than this (the first upload and two edits)
// is edited as it runs: it gets no simplified lists, whose making would come with every edit.
inline constexpr int kMeshLodMaxVertexUploads = 3;
// Half a pixel (or shadow-map texel) of geometric error: the silhouette and the depth move by less
// than the distance to the nearest pixel centre they could cross.
inline constexpr float kMeshLodPixelThreshold = 0.5f;
// A shaded view also bounds the list's longest edge to one pixel: shaders that light per vertex
// interpolate over the triangles, and a coarser list's larger triangles change the interior's
// shading long before its silhouette moves (a 24-pixel sphere darkened by up to 30 of 255 at
// 0.4 pixels of error). Sub-pixel triangles sample the same lighting as the full list's. Depth-only
// views (shadow maps) leave it out.
inline constexpr float kMeshLodShadedEdgePixels = 1.0f;

struct MeshLodLevel
{
    uint32_t firstByte = 0;   // in the mesh's device index buffer (after the sub-meshes' indices)
    uint32_t indexCount = 0;
    float error = 0.0f;       // object space
    float longestEdge = 0.0f; // object space
};

// The coarser lists of one sub-mesh, finest first.
struct SubMeshLods
{
    MeshLodLevel levels[kMaxMeshLodLevels];
    int count = 0;
};

// Appends the coarser lists of one triangle list to `out` (16-bit indices, their first byte at
// baseByte + 2 × the indices already in out) and describes them; nothing for fewer than
// kMeshLodMinTriangles triangles or indices naming no vertex.
SubMeshLods BuildSubMeshLods(const Vector3f* positions, size_t vertexCount, const uint16_t* indices, size_t indexCount,
                             uint32_t baseByte, std::vector<uint16_t>& out);

// The view of a draw: world-view and projection matrices (column-major, OpenGL conventions) and the
// viewport's size in pixels.
struct MeshLodView
{
    const float* worldView = nullptr;
    const float* projection = nullptr;
    int viewportWidth = 0;
    int viewportHeight = 0;
};

// How many pixels one object-space unit at the box's nearest point spans in the view (the drawing
// matrix's largest scale included); 0 when the full mesh must be drawn whatever the error.
float MeshLodPixelsPerUnit(const MeshLodView& view, const AABB& localBounds);
// The level to draw (0 the full mesh, k the list levels[k - 1]): the coarsest whose error is under
// thresholdPixels and, unless edgePixels is 0, whose longest edge is at most edgePixels.
int ChooseMeshLodLevel(const MeshLodView& view, const AABB& localBounds, const SubMeshLods& lods,
                       float thresholdPixels = kMeshLodPixelThreshold, float edgePixels = kMeshLodShadedEdgePixels);
// Whether draws take the simplified lists at all (on by default; off, every draw takes the full
// mesh: the reference a comparison of the two needs).
void SetMeshLodEnabled(bool enabled);
bool IsMeshLodEnabled();
// The same for the device's current view, projection and viewport, with the device's world matrix
// or, when given, this one (a batched item's, which the device does not hold); the edge bound
// applies but while shadow casters are drawn. 0 while the lists are switched off.
int ChooseMeshLodLevelForCurrentView(const Mesh& mesh, size_t subMesh, const float* worldMatrix = nullptr);
