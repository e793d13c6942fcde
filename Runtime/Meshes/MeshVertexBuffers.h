#pragma once
// The meshes' vertex buffers on the process's device, the source that the mesh draws take their
// buffers from (MeshDrawing.h): one static buffer per mesh, holding the mesh's interleaved
// vertices (GetInterleavedVertexData) and its 16-bit indices, made on the mesh's first draw and
// uploaded again when the mesh's content version (Mesh::GetContentVersion) has moved on since. A
// mesh's buffer is deleted when the mesh is destroyed.
//
// Main thread only.

class Mesh;

// Registers the source (SetMeshVertexBufferSource) and the meshes' destroyed function; calling it
// again changes nothing.
void InstallMeshVertexBuffers();
// Deletes every buffer on the device they were made on and unregisters the source; called while
// that device still exists, before it goes.
void ReleaseMeshVertexBuffers();
// Deletes the buffer of a mesh (installed as the meshes' destroyed function); nothing when it
// has none.
void ForgetMeshVertexBuffer(const Mesh& mesh);
// The number of buffers held (for tests).
int GetMeshVertexBufferCount();
