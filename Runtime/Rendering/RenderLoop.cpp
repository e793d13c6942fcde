#include "Runtime/Rendering/RenderLoop.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderManager.h"

void DoRenderLoop(GfxDevice& device, Camera& camera, const CullResults& results)
{
    const int renderingPath = results.sceneCullParameters.renderPath;
    // Forward and vertex-lit clear the target before their first draw; the deferred loop clears
    // colour only once its depth and normals buffers are drawn, which here is at once.
    camera.Clear(device, renderingPath == kRenderPathDeferredLighting);
    camera.RenderSkybox(device);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeCameraRenderFunction(camera, results);
}
