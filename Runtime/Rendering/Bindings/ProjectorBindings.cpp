#include "Runtime/Rendering/Bindings/ProjectorBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Projector& ProjectorOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<Projector>(self); }

// The values are stored as given, as the stored form holds them; the consistency check of a load
// does not run on them.
float Projector_get_nearClipPlane(MonoObject* self) { return ProjectorOrRaise(self).GetNearClipPlane(); }
void Projector_set_nearClipPlane(MonoObject* self, float value) { ProjectorOrRaise(self).SetNearClipPlane(value); }
float Projector_get_farClipPlane(MonoObject* self) { return ProjectorOrRaise(self).GetFarClipPlane(); }
void Projector_set_farClipPlane(MonoObject* self, float value) { ProjectorOrRaise(self).SetFarClipPlane(value); }
float Projector_get_fieldOfView(MonoObject* self) { return ProjectorOrRaise(self).GetFieldOfView(); }
void Projector_set_fieldOfView(MonoObject* self, float value) { ProjectorOrRaise(self).SetFieldOfView(value); }
float Projector_get_aspectRatio(MonoObject* self) { return ProjectorOrRaise(self).GetAspectRatio(); }
void Projector_set_aspectRatio(MonoObject* self, float value) { ProjectorOrRaise(self).SetAspectRatio(value); }
// The managed bool is one byte.
MonoBoolean Projector_get_orthographic(MonoObject* self) { return ProjectorOrRaise(self).GetOrthographic() ? 1 : 0; }
void Projector_set_orthographic(MonoObject* self, MonoBoolean value) { ProjectorOrRaise(self).SetOrthographic(value != 0); }
float Projector_get_orthographicSize(MonoObject* self) { return ProjectorOrRaise(self).GetOrthographicSize(); }
void Projector_set_orthographicSize(MonoObject* self, float value) { ProjectorOrRaise(self).SetOrthographicSize(value); }
int Projector_get_ignoreLayers(MonoObject* self) { return static_cast<int>(ProjectorOrRaise(self).GetIgnoreLayers()); }
void Projector_set_ignoreLayers(MonoObject* self, int value)
{
    ProjectorOrRaise(self).SetIgnoreLayers(static_cast<uint32_t>(value));
}

MonoObject* Projector_get_material(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(ProjectorOrRaise(self).GetMaterial()));
}

// The wrapper's instance id is stored as it is, without looking the object up (0 for null): a
// destroyed material's id stays and names nothing, and anything that is no material reads as none
// (the reference checks the class when it is followed). The queue the projector is registered at
// stays until it is added again.
void Projector_set_material(MonoObject* self, MonoObject* value)
{
    Projector& projector = ProjectorOrRaise(self);
    projector.SetMaterial(PPtr<Material>(ScriptingObjectToInstanceID(value)));
}

#define PROJECTOR_CALL(name) {"OrvelEngine.Projector::" #name, reinterpret_cast<const void*>(&Projector_##name)}
const ScriptingInternalCall kProjectorInternalCalls[] = {
    PROJECTOR_CALL(get_nearClipPlane),    PROJECTOR_CALL(set_nearClipPlane),    PROJECTOR_CALL(get_farClipPlane),
    PROJECTOR_CALL(set_farClipPlane),     PROJECTOR_CALL(get_fieldOfView),      PROJECTOR_CALL(set_fieldOfView),
    PROJECTOR_CALL(get_aspectRatio),      PROJECTOR_CALL(set_aspectRatio),      PROJECTOR_CALL(get_orthographic),
    PROJECTOR_CALL(set_orthographic),     PROJECTOR_CALL(get_orthographicSize), PROJECTOR_CALL(set_orthographicSize),
    PROJECTOR_CALL(get_ignoreLayers),     PROJECTOR_CALL(set_ignoreLayers),     PROJECTOR_CALL(get_material),
    PROJECTOR_CALL(set_material),
};
#undef PROJECTOR_CALL
} // namespace

ScriptingInternalCallTable GetProjectorInternalCalls()
{
    return {kProjectorInternalCalls, static_cast<int>(sizeof(kProjectorInternalCalls) / sizeof(kProjectorInternalCalls[0]))};
}
