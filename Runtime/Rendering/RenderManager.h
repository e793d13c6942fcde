#pragma once
// RenderManager: the one owner of the scene's camera lists. Enabled cameras add themselves
// (Camera::AddToManager) into one of two lists, each in ascending depth order (cameras of equal
// depth in the order they were added): the off-screen list when the camera's target texture
// dereferences to a render texture, the on-screen list otherwise. The lists hold instance ids,
// so a camera destroyed meanwhile is skipped. The shell tells it the drawable window rect
// (SetWindowRect). Once per frame the player loop's render step calls RenderOffscreenCameras,
// then RenderCameras.
//
// It also keeps what the render loops draw besides renderers: the camera renderables (objects
// drawn at a render-queue position, by queue), and the list of script behaviours with an
// "OnRenderObject" handler, which the script behaviours link themselves into
// (GetOnRenderObjectBehaviours) and which each camera render calls after its render loop
// (InvokeOnRenderObjectCallbacks).
//
// Culling is not part of the camera loop yet: an enabled camera goes straight to Camera::Render,
// whose render loop step (DoRenderLoop, RenderLoop.h) is where drawing is plugged in.
//
// Main thread only.

#include <map>
#include <vector>

#include "Runtime/Core/Rectf.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Services/PendingSceneUpdateFunction.h"

class Behaviour;
class Camera;
struct CullResults;

// An object the render loops draw when its render-queue position is reached (halos, projectors).
class Renderable
{
public:
    virtual void Render(const CullResults& cullResults) = 0;

protected:
    ~Renderable() = default;
};

class RenderManager
{
public:
    // Drawing a camera render runs after its render loop's parts (RenderLoop.h), with the
    // device's matrices loaded from the camera.
    using CameraRenderFunction = void (*)(Camera& camera, const CullResults& results, void* userData);
    // Calls a behaviour's "OnRenderObject" (its start methods first when it has not started).
    using OnRenderObjectCall = void (*)(Behaviour& behaviour);
    using CameraRenderables = std::multimap<int, Renderable*>;

    RenderManager() = default;
    RenderManager(const RenderManager&) = delete;
    RenderManager& operator=(const RenderManager&) = delete;

    // Renders every on-screen camera in order: the renderer scene is told a camera starts, an
    // enabled camera renders (as a stereo pair when Camera::GetStereoEnabled holds), the scene is
    // told it ended. Cameras added or removed meanwhile join or leave the lists when the loop ends.
    // Nothing happens without a device.
    void RenderCameras();
    // The same over the off-screen cameras, without stereo and without the renderer scene's
    // framing; the current viewport is put back afterwards. First, when turned on
    // (SetShadowMapsAhead), the shadow maps of every camera of the frame, off-screen and on-screen
    // (DrawShadowMapsAhead); RenderCameras gives back at its end the maps no camera took. Off by
    // default: in the demo's lobby only two of the frame's four maps can be drawn ahead (the
    // reflection is a script's render during a cull, the deferred inset draws its map inside its
    // loop), and the second cull of those cameras cost more main-thread time than the waits saved.
    void RenderOffscreenCameras();
    // Each enabled forward camera (off-screen ones first, then on-screen, stereo ones left out)
    // culled quietly (kCullFlagQuiet) and its opaque part's shadow maps drawn and kept for its
    // render (SetDrawingShadowMapsAhead): the frame then draws all its shadow maps before the
    // first camera that samples one. Maps kept from before are given back first. Nothing for a
    // frame of fewer than two enabled cameras.
    void DrawShadowMapsAhead();
    void SetShadowMapsAhead(bool ahead) { m_ShadowMapsAhead = ahead; }
    bool GetShadowMapsAhead() const { return m_ShadowMapsAhead; }

    // Inserts the camera into its list (by its target) before the first one of greater depth,
    // taking it out of both lists first. Inside a camera loop it waits for the loop's end.
    void AddCamera(Camera& camera);
    // Takes the camera out of both lists (inside a camera loop: at the loop's end). When it was
    // the current camera, the first on-screen camera becomes current (none when there is none).
    void RemoveCamera(Camera& camera);
    // Applies the changes made during a camera loop: removals first, then additions.
    void ApplyPendingCameraChanges();
    // Instance ids, in render order.
    const std::vector<int>& GetCameraIDs() const { return m_OnScreenCameras; }
    const std::vector<int>& GetOffscreenCameraIDs() const { return m_OffscreenCameras; }
    // The on-screen cameras that still exist, in render order.
    std::vector<Camera*> GetCameras() const;
    std::vector<Camera*> GetOffscreenCameras() const;
    // On-screen plus off-screen cameras that exist.
    int GetAllCamerasCount() const;
    // Fills cameras with the existing cameras, on-screen first, then off-screen, and returns
    // their count. A capacity below GetAllCamerasCount is reported and fills nothing (-1).
    int GetAllCameras(Camera** cameras, int capacity) const;

    // The rect the screen covers, in pixels: the cameras' pixel rects lie on it and the viewport
    // helpers (ViewportUtility.h) take its height as the screen's when they flip rects.
    const Rectf& GetWindowRect() const { return m_WindowRect; }
    // Stores the rect and recomputes the aspect of every on-screen camera whose aspect is implicit.
    void SetWindowRect(const Rectf& rect);
    // The last camera pixel rect set on the device, rounded.
    const RectInt& GetCurrentViewport() const { return m_CurrentViewport; }
    void SetCurrentViewport(const RectInt& rect) { m_CurrentViewport = rect; }
    // The camera being culled or rendered; none outside a camera render.
    Camera* GetCurrentCamera() const;
    void SetCurrentCamera(Camera* camera);

    // Camera renderables: several entries per renderable are allowed; removing takes all of its.
    void AddCameraRenderable(Renderable* renderable, int queue);
    void RemoveCameraRenderable(Renderable* renderable);
    const CameraRenderables& GetCameraRenderables() const { return m_CameraRenderables; }

    // The behaviours with an "OnRenderObject" handler (they link and unlink themselves).
    BehaviourList& GetOnRenderObjectBehaviours() { return m_OnRenderObjectBehaviours; }
    // Registered by the script layer; without one the callbacks are skipped.
    static void SetOnRenderObjectCall(OnRenderObjectCall call);
    // Calls every listed behaviour once, in list order. A handler may unlink itself or any other
    // behaviour (one not yet called is then skipped); a behaviour linked meanwhile waits for the
    // next call.
    void InvokeOnRenderObjectCallbacks();

    void SetCameraRenderFunction(CameraRenderFunction function, void* userData);
    // Calls the render function, when one is set, for the camera being rendered.
    void InvokeCameraRenderFunction(Camera& camera, const CullResults& results);

private:
    void RenderCameraList(const std::vector<int>& list, bool onScreen);

    std::vector<int> m_OnScreenCameras;
    std::vector<int> m_OffscreenCameras;
    std::vector<int> m_PendingAdditions;
    std::vector<int> m_PendingRemovals;
    bool m_InsideCameraLoop = false;
    bool m_ShadowMapsAhead = false;
    int m_CurrentCamera = 0;
    Rectf m_WindowRect{0.0f, 0.0f, 128.0f, 128.0f};
    RectInt m_CurrentViewport{0, 0, 128, 128};
    CameraRenderables m_CameraRenderables;
    BehaviourList m_OnRenderObjectBehaviours;
    CameraRenderFunction m_RenderFunction = nullptr;
    void* m_RenderFunctionUser = nullptr;
};

// Made by the graphics settings' class set-up (GraphicsSettings::InitializeClass) and destroyed by
// its clean-up; code that renders without the classes set up makes its own.
void CreateRenderManager();
void DestroyRenderManager();
// The manager; none before creation and after destruction.
RenderManager* GetRenderManagerPtr();
// The manager, which must exist.
RenderManager& GetRenderManager();

// Brings the renderer scene's queued updates in before rendering: first the renderers' jobs are
// waited for (the job-sync function, when one is set: the particle systems' update jobs, whose
// systems then hand their bounds to their renderers), then the renderers waiting to enter the
// scene (the pending-update function, when one is set), then the bounds of the renderers that
// moved. Called by the player loop before rendering and by Camera::StandaloneRender.
void UpdatePendingRenderers();
// The function that waits for jobs writing renderer data (set by the particle systems' class
// set-up; null clears it).
void SetRendererJobSyncFunction(void (*function)());
