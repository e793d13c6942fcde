#include "Runtime/Meshes/Bindings/SkinnedMeshRendererBindings.h"

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/Transform.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
SkinnedMeshRenderer& SkinnedRendererOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<SkinnedMeshRenderer>(self); }

// A wrapper of anything else than a live transform (a destroyed one, null) is taken as none.
Transform* TransformOf(MonoObject* value)
{
    Object* object = WrapperToObject(value);
    return object != nullptr && IsDerivedFrom(object->GetClassID(), Transform::kClassID) ? static_cast<Transform*>(object)
                                                                                        : nullptr;
}

// A new Transform[] of the bones: the Transform class of the module that defines the renderer's
// managed class (the engine module), else the scripting manager's; null when neither has one
// (rather than writing into an array that was never made).
MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    const std::vector<PPtr<Transform>>& bones = SkinnedRendererOrRaise(self).GetBones();
    MonoClass* ownTransformClass =
        mono_class_from_name(mono_class_get_image(mono_object_get_class(self)), "OrvelEngine", "Transform");
    ScriptingClass* transformClass = ownTransformClass != nullptr ? FromMonoClass(ownTransformClass) : GetEngineClass("Transform");
    ScriptingArrayPtr array = transformClass != nullptr ? ScriptingArrayNew(transformClass, static_cast<int>(bones.size())) : nullptr;
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < bones.size(); ++i)
        ScriptingArraySetElement(array, static_cast<int>(i), GetOrCreateManagedWrapperDirect(bones[i].Get()));
    return reinterpret_cast<MonoArray*>(array);
}

// Each element's instance id as it is (0 for a null element; a null array is an empty list): a
// bone destroyed since, or an object that is no transform, reads as a null bone.
void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* value)
{
    SkinnedMeshRenderer& renderer = SkinnedRendererOrRaise(self);
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(value);
    const int count = ScriptingArrayLength(array);
    std::vector<PPtr<Transform>> bones(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bones[i] = PPtr<Transform>(ScriptingObjectToInstanceID(ScriptingArrayGetElement(array, i)));
    renderer.SetBones(bones);
}

MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(SkinnedRendererOrRaise(self).GetRootBone().Get()));
}
void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* value)
{
    SkinnedMeshRenderer& renderer = SkinnedRendererOrRaise(self);
    renderer.SetRootBone(PPtr<Transform>(TransformOf(value)));
}

int SkinnedMeshRenderer_get_quality(MonoObject* self) { return SkinnedRendererOrRaise(self).GetQuality(); }
void SkinnedMeshRenderer_set_quality(MonoObject* self, int value) { SkinnedRendererOrRaise(self).SetQuality(value); }

MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(SkinnedRendererOrRaise(self).GetMesh()));
}
void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    SkinnedMeshRenderer& renderer = SkinnedRendererOrRaise(self);
    Object* object = WrapperToObject(value);
    renderer.SetMesh(object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr);
}

bool SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self) { return SkinnedRendererOrRaise(self).GetUpdateWhenOffscreen(); }
void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, bool value) { SkinnedRendererOrRaise(self).SetUpdateWhenOffscreen(value); }

// The managed Bounds has the layout of AABB: centre then extents, three floats each.
void SkinnedMeshRenderer_INTERNAL_get_localBounds(MonoObject* self, AABB* value) { *value = SkinnedRendererOrRaise(self).GetLocalBounds(); }
void SkinnedMeshRenderer_INTERNAL_set_localBounds(MonoObject* self, const AABB* value) { SkinnedRendererOrRaise(self).SetLocalBounds(*value); }

float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int index) { return SkinnedRendererOrRaise(self).GetBlendShapeWeight(index); }
void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int index, float value)
{
    SkinnedRendererOrRaise(self).SetBlendShapeWeight(index, value);
}

// A null or destroyed mesh is a script error the runtime raises as a null reference.
void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    SkinnedMeshRenderer& renderer = SkinnedRendererOrRaise(self);
    renderer.BakeMesh(WrapperToObjectOrRaise<Mesh>(mesh));
}

#define SKINNED_CALL(name) {"OrvelEngine.SkinnedMeshRenderer::" #name, reinterpret_cast<const void*>(&SkinnedMeshRenderer_##name)}
const ScriptingInternalCall kSkinnedMeshRendererInternalCalls[] = {
    SKINNED_CALL(get_bones),
    SKINNED_CALL(set_bones),
    SKINNED_CALL(get_rootBone),
    SKINNED_CALL(set_rootBone),
    SKINNED_CALL(get_quality),
    SKINNED_CALL(set_quality),
    SKINNED_CALL(get_sharedMesh),
    SKINNED_CALL(set_sharedMesh),
    SKINNED_CALL(get_updateWhenOffscreen),
    SKINNED_CALL(set_updateWhenOffscreen),
    SKINNED_CALL(INTERNAL_get_localBounds),
    SKINNED_CALL(INTERNAL_set_localBounds),
    SKINNED_CALL(GetBlendShapeWeight),
    SKINNED_CALL(SetBlendShapeWeight),
    SKINNED_CALL(BakeMesh),
};
#undef SKINNED_CALL
} // namespace

ScriptingInternalCallTable GetSkinnedMeshRendererInternalCalls()
{
    return {kSkinnedMeshRendererInternalCalls,
            static_cast<int>(sizeof(kSkinnedMeshRendererInternalCalls) / sizeof(kSkinnedMeshRendererInternalCalls[0]))};
}
