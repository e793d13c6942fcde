#include "Runtime/Rendering/RenderManager.h"

#include <algorithm>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RendererScene.h"

namespace
{
RenderManager* s_RenderManager = nullptr;

Camera* ResolveCamera(int instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == Camera::kClassID ? static_cast<Camera*>(object) : nullptr;
}

void EraseID(std::vector<int>& list, int instanceID) { list.erase(std::remove(list.begin(), list.end(), instanceID), list.end()); }
} // namespace

void RenderManager::RenderCameras()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    m_InsideCameraLoop = true;
    // By index: the list does not change inside the loop (changes wait in the pending lists).
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        Camera* camera = ResolveCamera(m_Cameras[i]);
        m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
        // Culling is not part of the loop yet: an enabled camera goes straight to its render,
        // which skips a camera that is not valid to render. The renderer scene places its static
        // nodes before the camera and applies the removals deferred during its culling and
        // rendering after it.
        if (camera == nullptr || !camera->GetEnabled() || !camera->IsValidToRender())
            continue;
        RendererScene* scene = GetRendererScene();
        if (scene != nullptr)
            scene->BeginCameraRender();
        camera->Render(device, kCameraRenderSetupViewport);
        if (scene != nullptr)
            scene->EndCameraRender();
    }
    m_CurrentCamera = 0;
    m_InsideCameraLoop = false;
    ApplyPendingCameraChanges();
}

void RenderManager::AddCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    if (m_InsideCameraLoop)
    {
        EraseID(m_PendingRemovals, id);
        m_PendingAdditions.push_back(id);
        return;
    }
    EraseID(m_PendingAdditions, id);
    EraseID(m_PendingRemovals, id);
    EraseID(m_Cameras, id);
    // Before the first camera of greater depth: equal depths keep the order of adding.
    auto position = std::find_if(m_Cameras.begin(), m_Cameras.end(), [&](int other) {
        const Camera* listed = ResolveCamera(other);
        return listed != nullptr && listed->GetDepth() > camera.GetDepth();
    });
    m_Cameras.insert(position, id);
}

void RenderManager::RemoveCamera(Camera& camera)
{
    const int id = camera.GetInstanceID();
    EraseID(m_PendingAdditions, id);
    EraseID(m_PendingRemovals, id);
    if (m_InsideCameraLoop)
        m_PendingRemovals.push_back(id);
    else
        EraseID(m_Cameras, id);
}

void RenderManager::ApplyPendingCameraChanges()
{
    const std::vector<int> removals = std::move(m_PendingRemovals);
    m_PendingRemovals.clear();
    for (int id : removals)
        EraseID(m_Cameras, id);
    const std::vector<int> additions = std::move(m_PendingAdditions);
    m_PendingAdditions.clear();
    for (int id : additions)
        if (Camera* camera = ResolveCamera(id))
            AddCamera(*camera);
}

std::vector<Camera*> RenderManager::GetCameras() const
{
    std::vector<Camera*> cameras;
    for (int id : m_Cameras)
        if (Camera* camera = ResolveCamera(id))
            cameras.push_back(camera);
    return cameras;
}

void RenderManager::SetWindowRect(const Rectf& rect)
{
    m_WindowRect = rect;
    for (Camera* camera : GetCameras())
        if (camera->IsImplicitAspect())
            camera->UpdateAspect();
}

int RenderManager::GetAllCamerasCount() const { return static_cast<int>(GetCameras().size()); }

int RenderManager::GetAllCameras(Camera** cameras, int capacity) const
{
    const std::vector<Camera*> all = GetCameras();
    if (capacity < 0 || static_cast<size_t>(capacity) < all.size())
    {
        ORVEL_ERROR("Passed in array to fill with cameras is to small to hold the number of cameras. Use Camera.allCamerasCount to get the needed size.");
        return -1;
    }
    std::copy(all.begin(), all.end(), cameras);
    return static_cast<int>(all.size());
}

void RenderManager::SetCurrentCamera(Camera* camera) { m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0; }

void RenderManager::InvokeCameraRenderFunction(Camera& camera)
{
    if (m_RenderFunction != nullptr)
        m_RenderFunction(camera, m_RenderFunctionUser);
}

Camera* RenderManager::GetCurrentCamera() const { return m_CurrentCamera != 0 ? ResolveCamera(m_CurrentCamera) : nullptr; }

void RenderManager::SetCameraRenderFunction(CameraRenderFunction function, void* userData)
{
    m_RenderFunction = function;
    m_RenderFunctionUser = userData;
}

void CreateRenderManager()
{
    if (s_RenderManager == nullptr)
        s_RenderManager = new RenderManager();
}

void DestroyRenderManager()
{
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
