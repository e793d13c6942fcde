#pragma once
// DoRenderLoop: the one entry of the render loops, called by Camera::DoRender with the camera's
// resolved rendering path (CameraRenderingPath). The loops that build render entries from the
// culling results and draw them by path (forward, vertex-lit, deferred lighting) are not built
// yet. Until they are, the loop does the steps that do not need them: the clear of the camera
// target (Camera::Clear; the deferred path clears it later, colour only, after its own buffers),
// the sky for clear flag Skybox (Camera::RenderSkybox), then the render manager's camera render
// function (RenderManager::SetCameraRenderFunction), which is where drawing is plugged in.
//
// Main thread only.

class Camera;
class GfxDevice;
struct CullResults;

// The path is the one recorded in the culling results.
void DoRenderLoop(GfxDevice& device, Camera& camera, const CullResults& results);
