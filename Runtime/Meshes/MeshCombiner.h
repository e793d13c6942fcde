#pragma once
// Mesh combining: one mesh made of several. Each input names a source mesh, one of its sub-meshes
// and a transform. The target is cleared and receives the concatenated vertices of the used inputs
// (positions, and normals and tangents, transformed by each input's matrix when useMatrices is
// set; channels a source lacks get defaults: normal (0, 1, 0), tangent (1, 0, 0, 1), texture
// coordinates (0, 0), colour opaque white), the triangles of each input's sub-mesh shifted to the
// input's vertex range (reversed for a mirroring transform), merged into one sub-mesh or one
// sub-mesh per input, and, when an input is skinned, the concatenated bind poses, bone-name hashes
// and bone weights with re-based bone indices.
//
// An input is used when its mesh exists, has vertex data and 0 <= subMeshIndex < its sub-mesh
// count. Checks, in order (Mesh::CombineMeshes): a target that is not readable is an error ("Cannot
// combine into mesh that does not allow access: %s"); per input, a null mesh is a warning
// ("Combine mesh instance %zu is null.") and the input is left out, an invalid sub-mesh index a
// warning ("Submesh index %d is invalid for mesh %s.") that leaves it out too, a source that is
// not readable an error ("Cannot combine mesh that does not allow access: %s"), the target among
// the inputs an error ("Cannot combine into a mesh that is also in the CombineInstances input:
// %s"). Indices are 16-bit: a combination of more than 65,535 vertices is an error too. Every
// error stops before the target is touched.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Matrix4x4f.h"

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity();
    // Applied to the second texture coordinates: u x scale u + offset u, v x scale v + offset v;
    // (1, 1, 0, 0) means none.
    float lightmapScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    // Not used by combining.
    int vertexOffset = 0;
};

// The most vertices a combination may hold (16-bit indices).
constexpr uint32_t kMaxCombinedVertexCount = 65535;

// The vertex stage: clears the target and fills its vertex channels and skin from the used inputs.
void CombineMeshVertices(const CombineInstance* instances, size_t count, const char* name, Mesh& target,
                         bool useMatrices);
// The index stage: the sub-meshes of the target from the used inputs' triangles.
void CombineMeshIndices(const CombineInstance* instances, size_t count, Mesh& target, bool mergeSubMeshes);
// Appends the input's triangles, each index plus the running vertex offset (which then grows by
// the input's vertex count), the whole list reversed when the transform mirrors; nothing for an
// input that is not used.
void AppendInstanceTriangles(const CombineInstance& instance, uint32_t& vertexOffset, std::vector<uint16_t>& output);
// Whether the input takes part (mesh, vertex data, a valid sub-mesh index).
bool IsCombineInstanceUsed(const CombineInstance& instance);
