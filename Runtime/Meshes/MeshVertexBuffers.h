#pragma once
// The meshes' vertex buffers on the process's device, the source that the mesh draws take their
// buffers from (MeshDrawing.h): each mesh owns its buffer (Mesh::GetDeviceBuffer), made on its
// first draw and uploaded again only when the mesh's vertices or indices changed or more channels
// are asked for. A mesh's buffer goes with the mesh.
//
// Main thread only.

class Mesh;

// Registers the source (SetMeshVertexBufferSource); calling it again changes nothing.
void InstallMeshVertexBuffers();
// Deletes every mesh's buffer on the device they were made on and unregisters the source; called
// while that device still exists, before it goes.
void ReleaseMeshVertexBuffers();
// The number of meshes holding a buffer (for tests).
int GetMeshVertexBufferCount();
