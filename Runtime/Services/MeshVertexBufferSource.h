#pragma once
// SetMeshVertexBufferSource: held and called by orvel_meshes (MeshDrawing.cpp); docs/upcalls.md
// lists who fills it and when.

#include <cstdint>

class Mesh;
class VBO;

// The mesh's shared vertex buffer holding the given source channels, or null.
using MeshVertexBufferSource = VBO* (*)(Mesh& mesh, uint32_t channelMask);
void SetMeshVertexBufferSource(MeshVertexBufferSource source);
MeshVertexBufferSource GetMeshVertexBufferSource();
