#include "Runtime/Rendering/Bindings/CameraBindings.h"

#include <vector>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Services/ScriptCallModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptingObjectUtility.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Camera& CameraOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Camera>(self); }

MonoObject* WrapperOf(Object* object) { return ToMonoObject(GetOrCreateManagedWrapperDirect(object)); }

// ---- Projection and clear settings ------------------------------------------------------------

float Camera_get_fieldOfView(MonoObject* self) { return CameraOrRaise(self).GetFieldOfView(); }
void Camera_set_fieldOfView(MonoObject* self, float value) { CameraOrRaise(self).SetFieldOfView(value); }
float Camera_get_nearClipPlane(MonoObject* self) { return CameraOrRaise(self).GetNear(); }
void Camera_set_nearClipPlane(MonoObject* self, float value) { CameraOrRaise(self).SetNear(value); }
float Camera_get_farClipPlane(MonoObject* self) { return CameraOrRaise(self).GetFar(); }
void Camera_set_farClipPlane(MonoObject* self, float value) { CameraOrRaise(self).SetFar(value); }
float Camera_get_orthographicSize(MonoObject* self) { return CameraOrRaise(self).GetOrthographicSize(); }
void Camera_set_orthographicSize(MonoObject* self, float value) { CameraOrRaise(self).SetOrthographicSize(value); }
// The managed bool is one byte.
MonoBoolean Camera_get_orthographic(MonoObject* self) { return CameraOrRaise(self).GetOrthographic() ? 1 : 0; }
void Camera_set_orthographic(MonoObject* self, MonoBoolean value) { CameraOrRaise(self).SetOrthographic(value != 0); }
float Camera_get_aspect(MonoObject* self) { return CameraOrRaise(self).GetAspect(); }
// An explicit aspect: the camera no longer follows its target's shape.
void Camera_set_aspect(MonoObject* self, float value) { CameraOrRaise(self).SetAspect(value); }
int Camera_get_cullingMask(MonoObject* self) { return static_cast<int>(CameraOrRaise(self).GetCullingMask()); }
void Camera_set_cullingMask(MonoObject* self, int value) { CameraOrRaise(self).SetCullingMask(static_cast<uint32_t>(value)); }
int Camera_get_eventMask(MonoObject* self) { return static_cast<int>(CameraOrRaise(self).GetEventMask()); }
int Camera_get_clearFlags(MonoObject* self) { return static_cast<int>(CameraOrRaise(self).GetClearFlags()); }
void Camera_set_clearFlags(MonoObject* self, int value) { CameraOrRaise(self).SetClearFlags(static_cast<uint32_t>(value)); }

// The managed Color has the layout of ColorRGBAf. Stored as given: the next clear reads it.
void Camera_INTERNAL_get_backgroundColor(MonoObject* self, ColorRGBAf* value) { *value = CameraOrRaise(self).GetBackgroundColor(); }
void Camera_INTERNAL_set_backgroundColor(MonoObject* self, const ColorRGBAf* value)
{
    CameraOrRaise(self).SetBackgroundColor(*value);
}

// ---- Pixel rect and target --------------------------------------------------------------------

// The managed Rect has the layout of Rectf: x, y, width, height.
void Camera_INTERNAL_get_pixelRect(MonoObject* self, Rectf* value) { *value = CameraOrRaise(self).GetScreenViewportRect(); }
float Camera_get_pixelWidth(MonoObject* self) { return CameraOrRaise(self).GetScreenViewportRect().width; }
float Camera_get_pixelHeight(MonoObject* self) { return CameraOrRaise(self).GetScreenViewportRect().height; }

MonoObject* Camera_get_targetTexture(MonoObject* self) { return WrapperOf(CameraOrRaise(self).GetTargetTexture().Get()); }
// A null or destroyed texture (or one that is no render texture) renders to the back buffer.
void Camera_set_targetTexture(MonoObject* self, MonoObject* value)
{
    Camera& camera = CameraOrRaise(self);
    camera.SetTargetTexture(PPtr<RenderTexture>(ScriptingObjectToObject<RenderTexture>(value)));
}

// ---- Matrices (16 floats, column-major as Matrix4x4f) ----------------------------------------

void Camera_INTERNAL_get_worldToCameraMatrix(MonoObject* self, Matrix4x4f* value)
{
    *value = CameraOrRaise(self).GetWorldToCameraMatrix();
}
void Camera_INTERNAL_set_worldToCameraMatrix(MonoObject* self, const Matrix4x4f* value)
{
    CameraOrRaise(self).SetWorldToCameraMatrix(*value);
}
void Camera_INTERNAL_get_projectionMatrix(MonoObject* self, Matrix4x4f* value) { *value = CameraOrRaise(self).GetProjectionMatrix(); }
void Camera_INTERNAL_set_projectionMatrix(MonoObject* self, const Matrix4x4f* value)
{
    CameraOrRaise(self).SetProjectionMatrix(*value);
}

// ---- Point conversions ------------------------------------------------------------------------

Vector3f Camera_INTERNAL_CALL_WorldToViewportPoint(MonoObject* self, const Vector3f* position)
{
    return CameraOrRaise(self).WorldToViewportPoint(*position);
}
Vector3f Camera_INTERNAL_CALL_ViewportToWorldPoint(MonoObject* self, const Vector3f* position)
{
    return CameraOrRaise(self).ViewportToWorldPoint(*position);
}
// The managed Ray has the layout of CameraRay: origin, then direction, returned by value. Only x
// and y of the point count: a ray starts on the near plane whatever depth the point names.
static_assert(sizeof(CameraRay) == 24, "the managed Ray takes 24 bytes");
CameraRay Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector3f* position)
{
    return CameraOrRaise(self).ViewportPointToRay(Vector3f(position->x, position->y, 0.0f));
}
CameraRay Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f* position)
{
    return CameraOrRaise(self).ScreenPointToRay(Vector3f(position->x, position->y, 0.0f));
}

// ---- Finding cameras, rendering on demand -----------------------------------------------------

MonoObject* Camera_get_main() { return WrapperOf(FindMainCamera()); }

// Outside the per-frame loop: flags 0x02 (set up the viewport), the camera's own replacement
// shader when none is given.
void Camera_Render(MonoObject* self) { CameraOrRaise(self).StandaloneRender(GetGfxDevice(), kCameraRenderSetupViewport, nullptr, ""); }

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* replacementTag)
{
    Camera& camera = CameraOrRaise(self);
    Shader* replacement = ScriptingObjectToObject<Shader>(shader);
    const std::string tag = replacementTag != nullptr ? MonoStringToStdString(replacementTag) : std::string();
    camera.StandaloneRender(GetGfxDevice(), kCameraRenderSetupViewport, replacement, tag.c_str());
}

// The other camera is tested first: a null or destroyed one is reported and changes nothing, and
// self is resolved only after that.
void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    Camera* source = ScriptingObjectToObject<Camera>(other);
    if (source == nullptr)
    {
        ORVEL_ERROR("Camera to copy from must not be null");
        return;
    }
    CameraOrRaise(self).CopyFrom(source);
}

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
// count and leaves a longer array's tail as it was. A null array raises a NullReferenceException
// "(null)", one shorter than the count an ArgumentException, both before anything is written and
// before any native object is alive here (the raise leaves the call without unwinding).
int Camera_GetAllCameras(MonoArray* cameras)
{
    RenderManager* manager = GetRenderManagerPtr();
    const int count = manager != nullptr ? manager->GetAllCamerasCount() : 0;
    CheckNullPtrOrRaise(cameras);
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

#define CAMERA_CALL(name) {"OrvelEngine.Camera::" #name, reinterpret_cast<const void*>(&Camera_##name)}
const ScriptingInternalCall kCameraInternalCalls[] = {
    CAMERA_CALL(get_fieldOfView),
    CAMERA_CALL(set_fieldOfView),
    CAMERA_CALL(get_nearClipPlane),
    CAMERA_CALL(set_nearClipPlane),
    CAMERA_CALL(get_farClipPlane),
    CAMERA_CALL(set_farClipPlane),
    CAMERA_CALL(get_orthographicSize),
    CAMERA_CALL(set_orthographicSize),
    CAMERA_CALL(get_orthographic),
    CAMERA_CALL(set_orthographic),
    CAMERA_CALL(get_aspect),
    CAMERA_CALL(set_aspect),
    CAMERA_CALL(get_cullingMask),
    CAMERA_CALL(set_cullingMask),
    CAMERA_CALL(get_eventMask),
    CAMERA_CALL(INTERNAL_get_backgroundColor),
    CAMERA_CALL(INTERNAL_set_backgroundColor),
    CAMERA_CALL(INTERNAL_get_pixelRect),
    CAMERA_CALL(get_targetTexture),
    CAMERA_CALL(set_targetTexture),
    CAMERA_CALL(get_pixelWidth),
    CAMERA_CALL(get_pixelHeight),
    CAMERA_CALL(INTERNAL_get_worldToCameraMatrix),
    CAMERA_CALL(INTERNAL_set_worldToCameraMatrix),
    CAMERA_CALL(INTERNAL_get_projectionMatrix),
    CAMERA_CALL(INTERNAL_set_projectionMatrix),
    CAMERA_CALL(get_clearFlags),
    CAMERA_CALL(set_clearFlags),
    CAMERA_CALL(INTERNAL_CALL_WorldToViewportPoint),
    CAMERA_CALL(INTERNAL_CALL_ViewportToWorldPoint),
    CAMERA_CALL(INTERNAL_CALL_ViewportPointToRay),
    CAMERA_CALL(INTERNAL_CALL_ScreenPointToRay),
    CAMERA_CALL(get_main),
    CAMERA_CALL(get_current),
    CAMERA_CALL(get_allCamerasCount),
    CAMERA_CALL(GetAllCameras),
    CAMERA_CALL(Render),
    CAMERA_CALL(RenderWithShader),
    CAMERA_CALL(CopyFrom),
};
#undef CAMERA_CALL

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
