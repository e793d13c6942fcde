/*
 * Each call here turns a managed wrapper and a managed string into a native material and a
 * std::string, then hands over to ProceduralMaterial or, for the processing state, asks the
 * procedural system. Every call first passes through ProceduralMaterialOrRaise, so the material
 * methods run on a checked object. No state is kept here; the table at the end is what ties the
 * functions to their managed names.
 */
#include "Runtime/Textures/Procedural/ProceduralMaterialBindings.h"

#include <string>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Textures/Procedural/ProceduralMaterial.h"
#include "Runtime/Textures/Procedural/ProceduralSystem.h"

namespace
{
// The cast at the end relies on the raise not returning, for a null object as for one of another
// class.
ProceduralMaterial& ProceduralMaterialOrRaise(MonoObject* self)
{
    Object* object = WrapperToObject(self);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), ProceduralMaterial::kClassID))
        RaiseNullExceptionNoMessage();
    return *static_cast<ProceduralMaterial*>(object);
}

std::string InputName(MonoString* name) { return name != nullptr ? MonoStringToStdString(name) : std::string(); }

MonoBoolean ProceduralMaterial_HasProceduralProperty(MonoObject* self, MonoString* name)
{
    ProceduralMaterial& material = ProceduralMaterialOrRaise(self);
    return material.HasInput(InputName(name)) ? 1 : 0;
}

// The result of GetInputValue is ignored, so the zeros stand in as the answer if it writes
// nothing.
float ProceduralMaterial_GetProceduralFloat(MonoObject* self, MonoString* name)
{
    ProceduralMaterial& material = ProceduralMaterialOrRaise(self);
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    material.GetInputValue(InputName(name), values);
    return values[0];
}

// Works on the first component only: an input holding (0.1, 0.2, 0.3, 1) set to 0.5 is queued as
// (0.5, 0.2, 0.3, 1).
void ProceduralMaterial_SetProceduralFloat(MonoObject* self, MonoString* name, float value)
{
    ProceduralMaterial& material = ProceduralMaterialOrRaise(self);
    const std::string input = InputName(name);
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The other components keep their values.
    material.GetInputValue(input, values);
    values[0] = value;
    material.SetInputQueued(input, values);
}

void ProceduralMaterial_RebuildTextures(MonoObject* self) { ProceduralMaterialOrRaise(self).RebuildTextures(); }

// The answer covers the whole system: work queued for one material makes this true for every
// material that is not broken.
MonoBoolean ProceduralMaterial_get_isProcessing(MonoObject* self)
{
    ProceduralMaterial& material = ProceduralMaterialOrRaise(self);
    ProceduralSystem* system = GetProceduralSystem();
    return system != nullptr && !system->IsIdle() && !material.IsBroken() ? 1 : 0;
}

MonoBoolean ProceduralMaterial_get_isBroken(MonoObject* self) { return ProceduralMaterialOrRaise(self).IsBroken() ? 1 : 0; }

// The casts hide the signatures from the compiler, so each function must match its managed
// declaration by hand.
const ScriptingInternalCall kProceduralMaterialCalls[] = {
    {"OrvelEngine.ProceduralMaterial::HasProceduralProperty", reinterpret_cast<const void*>(&ProceduralMaterial_HasProceduralProperty)},
    {"OrvelEngine.ProceduralMaterial::GetProceduralFloat", reinterpret_cast<const void*>(&ProceduralMaterial_GetProceduralFloat)},
    {"OrvelEngine.ProceduralMaterial::SetProceduralFloat", reinterpret_cast<const void*>(&ProceduralMaterial_SetProceduralFloat)},
    {"OrvelEngine.ProceduralMaterial::RebuildTextures", reinterpret_cast<const void*>(&ProceduralMaterial_RebuildTextures)},
    {"OrvelEngine.ProceduralMaterial::get_isProcessing", reinterpret_cast<const void*>(&ProceduralMaterial_get_isProcessing)},
    {"OrvelEngine.ProceduralMaterial::get_isBroken", reinterpret_cast<const void*>(&ProceduralMaterial_get_isBroken)},
};
} // namespace

ScriptingInternalCallTable GetProceduralMaterialInternalCalls()
{
    return {kProceduralMaterialCalls, static_cast<int>(sizeof(kProceduralMaterialCalls) / sizeof(kProceduralMaterialCalls[0]))};
}
