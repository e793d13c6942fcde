#include "Runtime/Rendering/Bindings/SkyboxBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// The engine object behind a wrapper: its cached pointer, else its instance id; null for none.
Object* WrappedObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    auto* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(wrapper));
    return object != nullptr ? object : PPtr<Object>::Dereference(ScriptingObjectGetInstanceID(wrapper));
}

// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Skybox& SkyboxOrRaise(MonoObject* self)
{
    Object* object = WrappedObject(self);
    if (object == nullptr || object->GetClassID() != Skybox::kClassID)
        RaiseNullException("The Skybox has been destroyed but you are still trying to access it.");
    return static_cast<Skybox&>(*object);
}

MonoObject* Skybox_get_material(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(SkyboxOrRaise(self).GetMaterial()));
}

// A destroyed material (or anything that is no material) is stored as none.
void Skybox_set_material(MonoObject* self, MonoObject* value)
{
    Skybox& skybox = SkyboxOrRaise(self);
    Object* object = WrappedObject(value);
    skybox.SetMaterial(object != nullptr && object->GetClassID() == Material::kClassID ? static_cast<Material*>(object)
                                                                                      : nullptr);
}

const ScriptingInternalCall kSkyboxInternalCalls[] = {
    {"OrvelEngine.Skybox::get_material", reinterpret_cast<const void*>(&Skybox_get_material)},
    {"OrvelEngine.Skybox::set_material", reinterpret_cast<const void*>(&Skybox_set_material)},
};
} // namespace

ScriptingInternalCallTable GetSkyboxInternalCalls()
{
    return {kSkyboxInternalCalls, static_cast<int>(sizeof(kSkyboxInternalCalls) / sizeof(kSkyboxInternalCalls[0]))};
}
