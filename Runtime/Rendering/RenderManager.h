#pragma once
// RenderManager: the one owner of the scene's camera list. Enabled cameras add themselves
// (Camera::AddToManager) and are kept in ascending depth order, cameras of equal depth in the
// order they were added; the list holds instance ids, so a camera destroyed meanwhile is skipped.
// The shell tells it the drawable window rect (SetWindowRect). Once per frame the player loop's
// render step calls RenderCameras.
//
// RenderCameras renders each enabled camera (Camera::Render: device viewport, matrices, the clear
// of its pixel rect by its clear flags). Culling, the render loops and the off-screen cameras
// (which need render textures) are not built yet; until then the per-camera render function
// (SetCameraRenderFunction) is where drawing after the clear is plugged in.
//
// Main thread only.

#include <vector>

#include "Runtime/Rendering/Rectf.h"

class Camera;

class RenderManager
{
public:
    // Called for each camera rendered, after its set-up and clear, with the device's matrices
    // loaded from the camera.
    using CameraRenderFunction = void (*)(Camera& camera, void* userData);

    // Renders every camera of the list in order (see the header comment). Cameras added or
    // removed meanwhile (by the render function) join or leave the list when the loop ends.
    // Nothing happens without a device.
    void RenderCameras();

    // Inserts the camera before the first one of greater depth (removing it first if listed).
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // Instance ids, in render order.
    const std::vector<int>& GetCameraIDs() const { return m_Cameras; }
    // The cameras of the list that still exist, in render order.
    std::vector<Camera*> GetCameras() const;
    // How many cameras GetAllCameras fills in.
    int GetAllCamerasCount() const;
    // Fills cameras with the existing cameras in render order and returns their count. A capacity
    // below GetAllCamerasCount is reported and fills nothing (-1).
    int GetAllCameras(Camera** cameras, int capacity) const;

    // The rect the screen covers, in pixels: the cameras' pixel rects lie on it and the viewport
    // helpers (ViewportUtility.h) take its height as the screen's when they flip rects.
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    // Stores the rect and recomputes the aspect of every listed camera whose aspect is implicit.
    void SetWindowRect(const Rectf& rect);
    // The last camera pixel rect set on the device, rounded.
    const RectInt& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectInt& rect) { m_CurrentViewport = rect; }
    // The camera being rendered (null outside RenderCameras).
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

    void SetCameraRenderFunction(CameraRenderFunction function, void* userData);
    // Calls the render function, when one is set, for the camera being rendered (Camera::Render).
    void InvokeCameraRenderFunction(Camera& camera);

private:
    void ApplyPendingCameraChanges();

    std::vector<int> m_Cameras;
    std::vector<int> m_PendingAdditions;
    std::vector<int> m_PendingRemovals;
    bool m_InsideCameraLoop = false;
    int m_CurrentCamera = 0;
    Rectf m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f};
    RectInt m_CurrentViewport{0, 0, 128, 128};
    CameraRenderFunction m_RenderFunction = nullptr;
    void* m_RenderFunctionUser = nullptr;
};

// Made by the camera class's set-up (Camera::InitializeClass) and destroyed by its clean-up.
void CreateRenderManager();
void DestroyRenderManager();
// The manager; none before creation and after destruction.
RenderManager* GetRenderManagerPtr();
// The manager, which must exist.
RenderManager& GetRenderManager();
