#include "Runtime/Rendering/Bindings/SkyboxBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Skybox& SkyboxOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<Skybox>(self); }

MonoObject* Skybox_get_material(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(SkyboxOrRaise(self).GetMaterial()));
}

// A destroyed material (or anything that is no material) is stored as none.
void Skybox_set_material(MonoObject* self, MonoObject* value)
{
    Skybox& skybox = SkyboxOrRaise(self);
    Object* object = WrapperToObject(value);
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
