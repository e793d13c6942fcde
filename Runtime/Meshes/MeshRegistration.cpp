/*
 * Hooks the renderers' scene updates, skinning and mesh drawing into the engine's services; the
 * first two are removed in the reverse order of their installation, device hooks being separate.
 */
#include "Runtime/Meshes/MeshRegistration.h"

#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshVertexBuffers.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

void RegisterMeshServices()
{
    Renderer::InstallPendingSceneUpdates();
    SkinnedMeshRenderer::InstallPlayerLoopSkinning();
}

void UnregisterMeshServices()
{
    SkinnedMeshRenderer::RemovePlayerLoopSkinning();
    Renderer::RemovePendingSceneUpdates();
}

void RegisterMeshDeviceServices()
{
    InstallMeshVertexBuffers();
    RegisterLightVolumeMeshDrawing();
}
