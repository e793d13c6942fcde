#include "Runtime/Player/Bindings/TransformBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Transform& TransformOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<Transform>(self); }

// The managed Vector3 and Quaternion have the layouts of Vector3f and Quaternionf.
void Transform_INTERNAL_get_position(MonoObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetPosition(); }
void Transform_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetLocalPosition(); }
void Transform_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value) { TransformOrRaise(self).SetLocalPosition(*value); }
void Transform_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value) { *value = TransformOrRaise(self).GetLocalRotation(); }
void Transform_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value) { TransformOrRaise(self).SetLocalRotation(*value); }
void Transform_INTERNAL_get_localEulerAngles(MonoObject* self, Vector3f* value) { *value = TransformOrRaise(self).GetLocalEulerAngles(); }
void Transform_INTERNAL_set_localEulerAngles(MonoObject* self, const Vector3f* value)
{
    TransformOrRaise(self).SetLocalEulerAngles(*value);
}

MonoObject* Transform_GetChild(MonoObject* self, int index)
{
    Transform& transform = TransformOrRaise(self);
    if (index < 0 || index >= transform.GetChildrenCount())
        return nullptr;
    return ToMonoObject(GetOrCreateManagedWrapperDirect(transform.GetChild(index)));
}

int Transform_get_childCount(MonoObject* self) { return TransformOrRaise(self).GetChildrenCount(); }

#define TRANSFORM_CALL(name) {"OrvelEngine.Transform::" #name, reinterpret_cast<const void*>(&Transform_##name)}
const ScriptingInternalCall kTransformInternalCalls[] = {
    TRANSFORM_CALL(INTERNAL_get_localPosition),    TRANSFORM_CALL(INTERNAL_set_localPosition),
    TRANSFORM_CALL(INTERNAL_get_localRotation),    TRANSFORM_CALL(INTERNAL_set_localRotation),
    TRANSFORM_CALL(INTERNAL_get_localEulerAngles), TRANSFORM_CALL(INTERNAL_set_localEulerAngles),
    TRANSFORM_CALL(GetChild),                      TRANSFORM_CALL(get_childCount),
    TRANSFORM_CALL(INTERNAL_get_position),
};
#undef TRANSFORM_CALL
} // namespace

ScriptingInternalCallTable GetTransformInternalCalls()
{
    return {kTransformInternalCalls, static_cast<int>(sizeof(kTransformInternalCalls) / sizeof(kTransformInternalCalls[0]))};
}
