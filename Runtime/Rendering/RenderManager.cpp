/*
 * Draws the registered cameras in depth order, first those with a target texture and then those on
 * the screen, and holds the renderables, behaviours and render function that are called along with
 * them. Cameras are kept as instance IDs in two lists and resolved at each use, so a destroyed
 * camera simply drops out. While a camera loop runs, additions and removals wait in pending lists
 * and are replayed after it. RenderOffscreenCameras may draw shadow maps ahead for both lists and
 * RenderCameras releases them, so the off-screen call has to come first in a frame.
 */
#include "Runtime/Rendering/RenderManager.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderTextureServices.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowMap.h"

namespace
{
RenderManager* s_RenderManager = nullptr;
RenderManager::OnRenderObjectCall s_OnRenderObjectCall = nullptr;

Camera* ResolveCamera(int instanceID)
{
    // The ID may belong to nothing or to an object of another class; the class check is what makes
    // the static_cast valid.
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == Camera::kClassID ? static_cast<Camera*>(object) : nullptr;
}

// Removes every occurrence and does nothing when the ID is absent, so callers need not look first.
void EraseID(std::vector<int>& list, int instanceID) { list.erase(std::remove(list.begin(), list.end(), instanceID), list.end()); }

// Keeps the order of the IDs but leaves out those without a camera, so the result can be shorter
// than the list.
std::vector<Camera*> ResolveCameras(const std::vector<int>& ids)
{
    std::vector<Camera*> cameras;
    for (int id : ids)
        if (Camera* camera = ResolveCamera(id))
            cameras.push_back(camera);
    return cameras;
}
} // namespace

void RenderManager::RenderCameraList(const std::vector<int>& list, bool onScreen)
{
    GfxDevice& device = GetGfxDevice();
    m_InsideCameraLoop = true;
    // By index: the list does not change inside the loop (changes wait in the pending lists).
    for (size_t i = 0; i < list.size(); ++i)
    {
        Camera* camera = ResolveCamera(list[i]);
        RendererScene* scene = onScreen ? GetRendererScene() : nullptr;
        // The renderer scene places its static nodes before the camera and applies the removals
        // deferred during its culling and rendering after it.
        if (scene != nullptr)
            scene->BeginCameraRender();
        // An ID whose camera is gone sets the current camera to none; the scene's begin and end
        // calls still run as a pair.
        m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
        if (camera != nullptr && camera->GetEnabled() && onScreen && camera->GetStereoEnabled())
            camera->RenderStereo(device, kCameraRenderSetupViewport);
        else if (camera != nullptr)
        {
            // An "OnPreCull" handler may disable (or destroy) the camera: it renders only when it
            // is still there and enabled after its cull.
            const int id = camera->GetInstanceID();
            CullResults results;
            if (camera->GetEnabled())
                camera->Cull(results);
            // The ID lookup has to come first: the pointer may be used again only if the ID still
            // resolves to it.
            if (ResolveCamera(id) == camera && camera->GetEnabled())
                camera->Render(device, results, kCameraRenderSetupViewport);
        }
        if (scene != nullptr)
            scene->EndCameraRender();
    }
    // The flag must drop before the pending changes are applied, or AddCamera and RemoveCamera
    // would only queue them again.
    m_InsideCameraLoop = false;
    ApplyPendingCameraChanges();
}

void RenderManager::RenderCameras()
{
    if (!IsGfxDevice())
        return;
    RenderCameraList(m_OnScreenCameras, true);
    // The maps drawn ahead cover both lists, so they can go only after the on-screen cameras, the
    // last to draw.
    ReleaseShadowMapsDrawnAhead();
}

void RenderManager::RenderOffscreenCameras()
{
    if (!IsGfxDevice())
        return;
    // Off-screen cameras may leave another viewport behind; the saved one is put back at the end.
    const RectInt viewport = m_CurrentViewport;
    if (m_ShadowMapsAhead)
        DrawShadowMapsAhead();
    RenderCameraList(m_OffscreenCameras, false);
    m_CurrentViewport = viewport;
}

void RenderManager::DrawShadowMapsAhead()
{
    // Comes before the early returns, so maps left over from an earlier call are dropped even when
    // none are drawn now.
    ReleaseShadowMapsDrawnAhead();
    if (!IsGfxDevice())
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetCurrent().shadows == 0 || quality->GetCurrent().shadowDistance <= 0.0f)
        return;
    // One camera waits once for its maps whenever they are drawn: the look ahead would only add
    // a cull.
    int enabledCameras = 0;
    for (const std::vector<int>* list : {&m_OffscreenCameras, &m_OnScreenCameras})
        for (int id : *list)
            if (Camera* camera = ResolveCamera(id); camera != nullptr && camera->GetEnabled())
                ++enabledCameras;
    if (enabledCameras < 2)
        return;
    const RectInt viewport = m_CurrentViewport;
    // The walk below makes each camera current in turn, so the value is kept and put back
    // afterwards.
    const int current = m_CurrentCamera;
    m_InsideCameraLoop = true;
    for (const bool onScreen : {false, true})
    {
        const std::vector<int>& list = onScreen ? m_OnScreenCameras : m_OffscreenCameras;
        for (size_t i = 0; i < list.size(); ++i)
        {
            Camera* camera = ResolveCamera(list[i]);
            if (camera == nullptr || !camera->GetEnabled() || (onScreen && camera->GetStereoEnabled()))
                continue;
            RendererScene* scene = onScreen ? GetRendererScene() : nullptr;
            if (scene != nullptr)
                scene->BeginCameraRender();
            m_CurrentCamera = camera->GetInstanceID();
            CullArgs args;
            args.camera = camera;
            args.cullFlags = kCullFlagNeedsLighting | kCullFlagQuiet;
            // The terrains' patches this cull adds to the camera's one-frame renderers go again
            // after it: the camera's own cull adds them anew.
            const size_t oneFrameCount = camera->GetIntermediateRenderers().size();
            {
                // The inner block ends the life of the results before the one-frame renderers they
                // may refer to are cleared.
                CullResults results;
                camera->CustomCull(args, results);
                if (results.isValid)
                    DrawShadowMapsAheadOfRender(*camera, results);
            }
            // With 2 one-frame renderers before the cull and 5 after it, the count kept is 2 and
            // the last three go. The camera is touched only if its ID still resolves to it.
            if (ResolveCamera(list[i]) == camera)
                camera->GetIntermediateRenderers().Clear(oneFrameCount);
            if (scene != nullptr)
                scene->EndCameraRender();
        }
    }
    m_InsideCameraLoop = false;
    // Put back before the pending changes are applied: if this camera is among those removed,
    // RemoveCamera can then choose another.
    m_CurrentCamera = current;
    m_CurrentViewport = viewport;
    ApplyPendingCameraChanges();
}

// List and position follow the target texture and depth the camera has at this moment. Adding a
// listed camera again moves it, because its old entries are erased first.
void RenderManager::AddCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    if (m_InsideCameraLoop)
    {
        // The latest request wins: adding cancels a waiting removal, and RemoveCamera cancels a
        // waiting addition, so an ID never waits in both lists. Repeated additions are harmless,
        // as each replay erases the entry before it.
        EraseID(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    EraseID(m_PendingAdditions, id);
    EraseID(m_PendingRemovals, id);
    EraseID(m_OnScreenCameras, id);
    EraseID(m_OffscreenCameras, id);
    std::vector<int>& list = camera.GetTargetTextureObject() != nullptr ? m_OffscreenCameras : m_OnScreenCameras;
    // Before the first camera of greater depth: equal depths keep the order of adding.
    auto position = std::find_if(list.begin(), list.end(), [&](int other) {
        const Camera* listed = ResolveCamera(other);
        return listed != nullptr && listed->GetDepth() > camera.GetDepth();
    });
    // With depths -1, 0, 0, 5 a new camera of depth 0 goes in at index 3. If none is greater, the
    // position is the end and the ID is appended.
    list.insert(position, id);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    EraseID(m_PendingAdditions, id);
    EraseID(m_PendingRemovals, id);
    if (m_InsideCameraLoop)
    {
        m_PendingRemovals.push_back(id);
    }
    else
    {
        EraseID(m_OnScreenCameras, id);
        EraseID(m_OffscreenCameras, id);
    }
    // Follows the erasing so that, outside a camera loop, the replacement is a different camera; 0
    // means none.
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnScreenCameras.empty() ? 0 : m_OnScreenCameras.front();
}

void RenderManager::ApplyPendingCameraChanges()
{
    // Moved into a local because RemoveCamera erases from m_PendingRemovals, which would otherwise
    // change the list being walked.
    const std::vector<int> removals = std::move(m_PendingRemovals);
    m_PendingRemovals.clear();
    for (int id : removals)
    {
        if (Camera* camera = ResolveCamera(id))
        {
            RemoveCamera(*camera);
        }
        else
        {
            // Destroyed meanwhile: only its entries go.
            EraseID(m_OnScreenCameras, id);
            EraseID(m_OffscreenCameras, id);
        }
    }
    // Replayed through AddCamera, so the depth and target texture of now decide the place, not
    // those at the time of the request. A camera destroyed while waiting is dropped.
    const std::vector<int> additions = std::move(m_PendingAdditions);
    m_PendingAdditions.clear();
    for (int id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

std::vector<Camera*> RenderManager::GetCameras() const { return ResolveCameras(m_OnScreenCameras); }

std::vector<Camera*> RenderManager::GetOffscreenCameras() const { return ResolveCameras(m_OffscreenCameras); }

void RenderManager::SetWindowRect(const Rectf& rect)
{
    // Stored before the loop, so that an aspect update that asks for the window rect sees the new
    // one. Off-screen cameras are not updated.
    m_WindowRect = rect;
    for (Camera* camera : GetCameras())
        if (camera->IsImplicitAspect())
            camera->UpdateAspect();
}

int RenderManager::GetAllCamerasCount() const
{
    return static_cast<int>(GetCameras().size() + GetOffscreenCameras().size());
}

// On-screen cameras come first, then off-screen ones. It is all or nothing: with 4 cameras and a
// capacity of 3 nothing is written and the answer is -1.
int RenderManager::GetAllCameras(Camera** cameras, int capacity) const
{
    std::vector<Camera*> all = GetCameras();
    const std::vector<Camera*> offscreen = GetOffscreenCameras();
    all.insert(all.end(), offscreen.begin(), offscreen.end());
    // The negative test comes first because the cast would turn -1 into a huge size.
    if (capacity < 0 || static_cast<size_t>(capacity) < all.size())
    {
        ORVEL_ERROR("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
        return -1;
    }
    std::copy(all.begin(), all.end(), cameras);
    return static_cast<int>(all.size());
}

void RenderManager::SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0; }

// Since only the ID is stored, a current camera destroyed meanwhile gives null instead of a
// dangling pointer.
Camera* RenderManager::GetCurrentCamera() const { return m_CurrentCamera != 0 ? ResolveCamera(m_CurrentCamera) : nullptr; }

// One renderable may be registered at several queues; RemoveCameraRenderable takes out all its
// entries at once.
void RenderManager::AddCameraRenderable(Renderable* renderable, int queue)
{
    if (renderable != nullptr)
        m_CameraRenderables.emplace(queue, renderable);
}

void RenderManager::RemoveCameraRenderable(Renderable* renderable)
{
    for (auto it = m_CameraRenderables.begin(); it != m_CameraRenderables.end();)
        it = it->second == renderable ? m_CameraRenderables.erase(it) : std::next(it);
}

// Kept outside the manager, so the callback survives DestroyRenderManager and serves the next
// manager too.
void RenderManager::SetOnRenderObjectCall(OnRenderObjectCall call) { s_OnRenderObjectCall = call; }

void RenderManager::InvokeOnRenderObjectCallbacks()
{
    if (m_OnRenderObjectBehaviours.IsEmpty())
        return;
    // The walk runs over a list of its own; each behaviour moves to a second one just before it
    // is called, so a handler that unlinks itself or another behaviour (called or not) only takes
    // that node out of whichever list holds it. Afterwards the called behaviours are the
    // manager's list again, in their order, followed by any linked meanwhile (not called this time).
    BehaviourList walk;
    BehaviourList called;
    walk.SpliceBack(m_OnRenderObjectBehaviours);
    while (BehaviourListNode* node = walk.Front())
    {
        // Moving the node out of walk is what ends the loop. It happens before the call because
        // the handler may unlink or destroy the node, which is not touched afterwards.
        called.PushBack(*node);
        Behaviour* behaviour = node->GetOwner();
        if (behaviour != nullptr && s_OnRenderObjectCall != nullptr)
            s_OnRenderObjectCall(*behaviour);
    }
    // If A, B and C were called and B linked D, the manager's list holds only D here. D is put
    // behind the three, then A, B, C, D move back together.
    called.SpliceBack(m_OnRenderObjectBehaviours);
    m_OnRenderObjectBehaviours.SpliceBack(called);
}

// There is one slot: a new function replaces the old one, and null turns the call off. userData is
// handed back unchanged at each call.
void RenderManager::SetCameraRenderFunction(CameraRenderFunction function, void* userData)
{
    m_RenderFunction = function;
    m_RenderFunctionUser = userData;
}

void RenderManager::InvokeCameraRenderFunction(Camera& camera, const CullResults& results)
{
    if (m_RenderFunction != nullptr)
        m_RenderFunction(camera, results, m_RenderFunctionUser);
}

void CreateRenderManager()
{
    // A second call keeps the existing manager, but the texture services are installed each time.
    if (s_RenderManager == nullptr)
        s_RenderManager = new RenderManager();
    InstallRenderTextureServices();
}

void DestroyRenderManager()
{
    // The services go while the manager still exists. Clearing the pointer after the delete lets a
    // later CreateRenderManager start anew.
    RemoveRenderTextureServices();
    delete s_RenderManager;
    s_RenderManager = nullptr;
}

RenderManager* GetRenderManagerPtr() { return s_RenderManager; }

RenderManager& GetRenderManager()
{
    if (s_RenderManager == nullptr)
    {
        // A programmer's mistake (the camera class was not set up): report it once and go on
        // with a manager made now.
        ORVEL_ERROR("GetRenderManager: the render manager does not exist yet (the Camera class was not set up)");
        CreateRenderManager();
    }
    return *s_RenderManager;
}

namespace
{
void (*s_PendingSceneUpdateFunction)() = nullptr;
void (*s_RendererJobSyncFunction)() = nullptr;
} // namespace

void SetPendingSceneUpdateFunction(void (*function)()) { s_PendingSceneUpdateFunction = function; }
void SetRendererJobSyncFunction(void (*function)()) { s_RendererJobSyncFunction = function; }

// The order matters: bounds are updated last, so they take in whatever the two hooks changed. The
// scene is looked up only then, and a hook that is not set is skipped.
void UpdatePendingRenderers()
{
    if (s_RendererJobSyncFunction != nullptr)
        s_RendererJobSyncFunction();
    if (s_PendingSceneUpdateFunction != nullptr)
        s_PendingSceneUpdateFunction();
    if (RendererScene* scene = GetRendererScene())
        scene->UpdateDirtyBounds();
}
