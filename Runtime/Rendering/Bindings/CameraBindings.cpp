#include "Runtime/Rendering/Bindings/CameraBindings.h"

#include <vector>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
MonoObject* Camera_get_current()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    return ToMonoObject(GetOrCreateManagedWrapperDirect(camera));
}

int Camera_get_allCamerasCount()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetAllCamerasCount() : 0;
}

// Fills the array with the cameras, on-screen ones first, then off-screen ones; returns the
// count. A null array or one shorter than the count raises an ArgumentException, before any
// native object is alive here (the raise leaves the call without unwinding).
int Camera_GetAllCameras(MonoArray* cameras)
{
    RenderManager* manager = GetRenderManagerPtr();
    const int count = manager != nullptr ? manager->GetAllCamerasCount() : 0;
    if (cameras == nullptr)
        RaiseNullException("Passed in array to fill with cameras is null.");
    if (ScriptingArrayLength(cameras) < count)
        RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                               "Camera.allCamerasCount to get the needed size.");
    if (count == 0)
        return 0;
    int filled = 0;
    {
        std::vector<Camera*> all(static_cast<size_t>(count));
        filled = manager->GetAllCameras(all.data(), count);
        for (int i = 0; i < filled; ++i)
            ScriptingArraySetObjectElement(cameras, i, GetOrCreateManagedWrapperDirect(all[i]));
    }
    return filled;
}

const ScriptingInternalCall kCameraInternalCalls[] = {
    {"OrvelEngine.Camera::get_current", reinterpret_cast<const void*>(&Camera_get_current)},
    {"OrvelEngine.Camera::get_allCamerasCount", reinterpret_cast<const void*>(&Camera_get_allCamerasCount)},
    {"OrvelEngine.Camera::GetAllCameras", reinterpret_cast<const void*>(&Camera_GetAllCameras)},
};

// The script behaviours' "OnRenderImage" effects join and leave their camera's image filters.
class CameraImageFilterModule final : public IScriptCameraModule
{
public:
    void InsertImageFilter(Component& camera, const ScriptImageEffect& filter) override
    {
        if (IsDerivedFrom(camera.GetClassID(), Camera::kClassID))
            static_cast<Camera&>(camera).InsertImageFilter(filter.behaviour, filter.callback, filter.transformsToLDR != 0,
                                                           filter.afterOpaque != 0);
    }
    void EraseImageFilter(Component& camera, Object* behaviour, ImageFilterCallback callback) override
    {
        if (IsDerivedFrom(camera.GetClassID(), Camera::kClassID))
            static_cast<Camera&>(camera).RemoveImageFilter(behaviour, callback);
    }
};
CameraImageFilterModule s_ImageFilterModule;

BehaviourList* RenderObjectBehaviourList()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? &manager->GetOnRenderObjectBehaviours() : nullptr;
}

void CallOnRenderObject(Behaviour& behaviour)
{
    if (behaviour.GetClassID() == MonoBehaviour::kClassID)
        static_cast<MonoBehaviour&>(behaviour).CallOnRenderObject();
}
} // namespace

ScriptingInternalCallTable GetCameraInternalCalls()
{
    return {kCameraInternalCalls, static_cast<int>(sizeof(kCameraInternalCalls) / sizeof(kCameraInternalCalls[0]))};
}

void RegisterCameraScriptHooks()
{
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    hooks.getRenderObjectBehaviourList = &RenderObjectBehaviourList;
    SetMonoBehaviourHooks(&hooks);
    RenderManager::SetOnRenderObjectCall(&CallOnRenderObject);
    SetScriptCameraModule(&s_ImageFilterModule);
}

void UnregisterCameraScriptHooks()
{
    MonoBehaviourHooks hooks = GetMonoBehaviourHooks();
    hooks.getRenderObjectBehaviourList = nullptr;
    SetMonoBehaviourHooks(&hooks);
    RenderManager::SetOnRenderObjectCall(nullptr);
    if (GetScriptCameraModule() == &s_ImageFilterModule)
        SetScriptCameraModule(nullptr);
}
