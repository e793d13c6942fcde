#pragma once
// The meshes' vertex buffers on the process's device, the source that the mesh draws take their
// buffers from (MeshDrawing.h): one static buffer per mesh, holding the mesh's interleaved
// vertices (GetInterleavedVertexData) and its 16-bit indices, made on the mesh's first draw. A
// mesh keeps no change counter, so each request compares a digest of the mesh's vertex and index
// bytes with the one uploaded and uploads again when they differ. A buffer of a mesh that no
// longer exists is deleted at the next request of any mesh.
//
// Main thread only.

// Registers the source (SetMeshVertexBufferSource); calling it again changes nothing.
void InstallMeshVertexBuffers();
// Deletes every buffer on the device they were made on and unregisters the source; called while
// that device still exists, before it goes.
void ReleaseMeshVertexBuffers();
// The number of buffers held (for tests).
int GetMeshVertexBufferCount();
