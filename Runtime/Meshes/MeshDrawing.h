#pragma once
// Immediate mesh draws for the renderers: one sub-mesh of a mesh through a vertex buffer.
//
// The mesh hands out its shared vertex buffer for a set of source channels through a source that
// the mesh's vertex-buffer code registers (SetMeshVertexBufferSource); without a source, or when
// the source has no buffer for the mesh, nothing is drawn.
//
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "Runtime/Services/MeshVertexBufferSource.h"

struct Matrix4x4f;
class Mesh;
class Object;
struct Quaternionf;
struct Vector3f;
class VBO;
class VertexChannelBindings;

// Draws one sub-mesh's range through the buffer; the index is clamped to the last sub-mesh (0 for
// a negative one). A mesh without sub-meshes draws nothing. A lodLevel above 0 draws that
// simplified list of the sub-mesh instead (Mesh::GetSubMeshLods; clamped to the coarsest it has,
// the full range when it has none).
void DrawVBOSubMesh(VBO& vbo, const Mesh& mesh, const VertexChannelBindings& channels, int subMeshIndex, int lodLevel = 0);
// The mesh's shared buffer for the bindings' source channels, then DrawVBOSubMesh; nothing
// without a buffer.
void DrawMeshWithChannelBindings(const VertexChannelBindings& channels, Mesh& mesh, int subMeshIndex, int lodLevel = 0);
// The sub-mesh's index range a draw at the level reads: (first byte, count) of the full range or
// of the simplified list.
void GetSubMeshDrawRange(const Mesh& mesh, size_t subMesh, int lodLevel, uint32_t& firstByte, uint32_t& indexCount);

// Draws the mesh now with the matrix as its world matrix: the device's view and world matrices are
// saved, the current camera's world-to-camera matrix (when a camera renders) becomes the view,
// the given sub-mesh (every sub-mesh in order for -1) is drawn, and both matrices are put back.
void DrawMeshNow(const VertexChannelBindings& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex,
                 int transformType);
// The same with the matrix built from the rotation and position, transform type 0.
void DrawMeshNowPositionRotation(const VertexChannelBindings& channels, Mesh& mesh, const Vector3f& position,
                                 const Quaternionf& rotation, int subMeshIndex);

// The radius of the largest sphere around a mesh's origin that its triangles enclose (0 for an
// object that is no mesh, a mesh of other primitives, or one that encloses no such sphere): what
// the deferred lighting loop scales a point light's volume mesh by.
float LightVolumeMeshEnclosedRadius(Object& mesh);

// Registers mesh drawing with the deferred lighting loop (its light volumes are meshes), once Mesh
// is registered.
void RegisterLightVolumeMeshDrawing();
