/*
 * Native bodies behind the managed Light's properties. Each one resolves the wrapper to its native
 * light, raising a managed exception if that fails, and then makes a single read or write on it.
 * Colour, intensity, range and spot angle go through the light's own accessors, while the shadow
 * values are read and written as fields of its settings struct. A table built by macro ties the
 * bodies to their managed names.
 */
#include "Runtime/Rendering/Bindings/LightBindings.h"

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/Light.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors.
Light& LightOrRaise(MonoObject* self) { return WrapperToObjectOrRaise<Light>(self); }

// The managed Color has the layout of ColorRGBAf: four floats r, g, b, a.
void Light_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = LightOrRaise(self).GetColor(); }
// The colour comes by pointer rather than by value, so the managed declaration has to pass it by
// reference.
void Light_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value) { LightOrRaise(self).SetColor(*value); }

// The light's type can only be read from scripts through this table; there is no matching setter
// row.
int Light_get_type(MonoObject* self) { return LightOrRaise(self).GetType(); }
float Light_get_intensity(MonoObject* self) { return LightOrRaise(self).GetIntensity(); }
void Light_set_intensity(MonoObject* self, float value) { LightOrRaise(self).SetIntensity(value); }
float Light_get_range(MonoObject* self) { return LightOrRaise(self).GetRange(); }
void Light_set_range(MonoObject* self, float value) { LightOrRaise(self).SetRange(value); }
float Light_get_spotAngle(MonoObject* self) { return LightOrRaise(self).GetSpotAngle(); }
void Light_set_spotAngle(MonoObject* self, float value) { LightOrRaise(self).SetSpotAngle(value); }

// The shadow values are stored as given: nothing is derived from them and no clamp applies.
float Light_get_shadowStrength(MonoObject* self) { return LightOrRaise(self).GetShadowSettings().m_Strength; }
// Writes need the writable accessor, since the getters use a separate one for reading.
void Light_set_shadowStrength(MonoObject* self, float value) { LightOrRaise(self).GetWritableShadowSettings().m_Strength = value; }
float Light_get_shadowBias(MonoObject* self) { return LightOrRaise(self).GetShadowSettings().m_Bias; }
void Light_set_shadowBias(MonoObject* self, float value) { LightOrRaise(self).GetWritableShadowSettings().m_Bias = value; }
float Light_get_shadowSoftness(MonoObject* self) { return LightOrRaise(self).GetShadowSettings().m_Softness; }
void Light_set_shadowSoftness(MonoObject* self, float value) { LightOrRaise(self).GetWritableShadowSettings().m_Softness = value; }
float Light_get_shadowSoftnessFade(MonoObject* self) { return LightOrRaise(self).GetShadowSettings().m_SoftnessFade; }
void Light_set_shadowSoftnessFade(MonoObject* self, float value)
{
    LightOrRaise(self).GetWritableShadowSettings().m_SoftnessFade = value;
}

// Builds the managed name and the function address from one token, so the two cannot drift apart:
// get_range gives "OrvelEngine.Light::get_range" and &Light_get_range. A body must therefore be
// named Light_ plus the managed method's exact name.
#define LIGHT_CALL(name) {"OrvelEngine.Light::" #name, reinterpret_cast<const void*>(&Light_##name)}
const ScriptingInternalCall kLightInternalCalls[] = {
    LIGHT_CALL(INTERNAL_get_color),  LIGHT_CALL(INTERNAL_set_color),  LIGHT_CALL(get_type),
    LIGHT_CALL(get_intensity),       LIGHT_CALL(set_intensity),       LIGHT_CALL(get_range),
    LIGHT_CALL(set_range),           LIGHT_CALL(get_spotAngle),       LIGHT_CALL(set_spotAngle),
    LIGHT_CALL(get_shadowStrength),  LIGHT_CALL(set_shadowStrength),  LIGHT_CALL(get_shadowBias),
    LIGHT_CALL(set_shadowBias),      LIGHT_CALL(get_shadowSoftness),  LIGHT_CALL(set_shadowSoftness),
    LIGHT_CALL(get_shadowSoftnessFade), LIGHT_CALL(set_shadowSoftnessFade),
};
#undef LIGHT_CALL
} // namespace

ScriptingInternalCallTable GetLightInternalCalls()
{
    // The size is computed from the array, 17 rows now, so it follows when rows are added or
    // removed.
    return {kLightInternalCalls, static_cast<int>(sizeof(kLightInternalCalls) / sizeof(kLightInternalCalls[0]))};
}
