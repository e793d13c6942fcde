#pragma once
// PrePassMeshCalls: held and called by orvel_rendering (PrePassRenderLoop.cpp (light volumes));
// docs/upcalls.md lists who fills it and when.

#include "Runtime/Core/Matrix4x4f.h"

class Object;
class VertexChannelBindings;

// What the loop needs of meshes, which live above this layer: Runtime/Meshes registers the call.
// Without it light volumes that are meshes are not drawn.
struct PrePassMeshCalls
{
    // Draws every sub-mesh of the mesh object with the bindings, the matrix as its world matrix.
    void (*drawMesh)(Object& mesh, const VertexChannelBindings& channels, const Matrix4x4f& matrix) = nullptr;
    // The radius of the largest sphere around the mesh's origin that its faces enclose (0 when
    // none). A point light's mesh is scaled by the range over this, so that its flat faces still
    // hold the light's whole sphere. Without it the mesh is scaled by the range alone.
    float (*enclosedRadius)(Object& mesh) = nullptr;
};
// Null restores the default (no call).
void SetPrePassMeshCalls(const PrePassMeshCalls* calls);
