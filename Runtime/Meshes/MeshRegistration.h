#pragma once
// The meshes' registration with the services below them (Runtime/Services), called by the
// start-up (Classes/EngineRegistration.cpp) right before the class init callbacks, and undone
// right after the class cleanup callbacks:
// - SetPendingSceneUpdateFunction: the renderers' pending changes move into the renderer scene
//   before each camera render;
// - PlayerLoopServices::updateAllSkinning: the skinned renderers' frame step.
// The renderers' animation bindings stay with the skinned renderer's class init, beside the other
// classes' bindings in the binding cache's lists.

void RegisterMeshServices();
void UnregisterMeshServices();

// The meshes' device step, once the graphics device exists (the shader runtime's start-up):
// - SetMeshVertexBufferSource: the mesh renderers draw from the meshes' buffers on the device
//   (InstallMeshVertexBuffers; ReleaseMeshVertexBuffers takes it out with the buffers);
// - PrePassMeshCalls: the deferred loop draws its light volumes through the meshes.
void RegisterMeshDeviceServices();
