/*
 * Implements the shader calls that managed code makes: queries and detail limits on one shader,
 * lookup by name, and state shared by all shaders. That shared state is the global keyword set and
 * the global property sheet, both owned elsewhere and fetched anew on each call. It also holds the
 * name-to-id conversion that the material calls use for texture offsets and scales, which is why
 * that function stands outside the unnamed namespace.
 */
#include "Runtime/Shaders/Bindings/ShaderBindings.h"

#include <string>

#include "Classes/Primitives/Primitives.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
Shader& ShaderOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Shader>(self); }

MonoObject* Shader_Find(MonoString* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    // Without a name or a script mapper the script gets null instead of an exception.
    if (name == nullptr || mapper == nullptr)
        return nullptr;
    return ToMonoObject(GetOrCreateManagedWrapperDirect(mapper->FindShader(ScriptingStringToStdString(name))));
}

MonoBoolean Shader_get_isSupported(MonoObject* self) { return ShaderOrRaise(self).IsSupported() ? 1 : 0; }

int Shader_PropertyToID(MonoString* name) { return ScriptingStringToShaderPropertyID(name); }

int Shader_get_maximumLOD(MonoObject* self) { return ShaderOrRaise(self).GetMaximumLOD(); }
void Shader_set_maximumLOD(MonoObject* self, int lod) { ShaderOrRaise(self).SetMaximumLOD(lod); }
int Shader_get_globalMaximumLOD() { return Shader::GetGlobalMaximumLOD(); }
void Shader_set_globalMaximumLOD(int lod) { Shader::SetGlobalMaximumLOD(lod); }

// A null keyword names nothing: enabling or disabling it changes nothing.
void Shader_EnableKeyword(MonoString* keyword)
{
    // The temporary string lives until the end of the whole statement, so the pointer from c_str()
    // stays valid throughout Create.
    if (keyword != nullptr)
        GetGlobalShaderKeywords().Enable(ShaderKeywordMap::Create(ScriptingStringToStdString(keyword).c_str()));
}

void Shader_DisableKeyword(MonoString* keyword)
{
    if (keyword != nullptr)
        GetGlobalShaderKeywords().Disable(ShaderKeywordMap::Create(ScriptingStringToStdString(keyword).c_str()));
}

MonoBoolean Shader_IsKeywordEnabled(MonoString* keyword)
{
    if (keyword == nullptr)
        return 0;
    // The name goes through the same Create call as in enabling and disabling, so all three arrive
    // at the same keyword.
    return GetGlobalShaderKeywords().IsEnabled(ShaderKeywordMap::Create(ScriptingStringToStdString(keyword).c_str())) ? 1 : 0;
}

// The global sheet exists once the shader runtime started; before that the values have nowhere to
// go and are dropped.
void Shader_INTERNAL_CALL_SetGlobalColor(int id, const ColorRGBAf* color)
{
    Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal();
    if (global == nullptr)
        return;
    // Colours are given in gamma space, as a material's are; the sheet holds linear values then.
    ColorRGBAf c = *color;
    // Alpha is coverage, not light, and is left alone: (0.5, 0.5, 0.5, 0.5) has three channels
    // converted and keeps alpha 0.5.
    if (IsLinearColorSpaceActive())
        c = ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    const float values[4] = {c.r, c.g, c.b, c.a};
    global->SetVector(id, values);
    // The mark records that this id holds a colour.
    global->MarkColorProperty(id);
}

void Shader_INTERNAL_CALL_SetGlobalVector(int id, const float* vector)
{
    // Unlike the colour call, this neither converts nor marks the id, so the same four numbers can
    // end up stored differently by the two calls.
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetVector(id, vector);
}

void Shader_SetGlobalFloat(int id, float value)
{
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetFloat(id, value);
}

void Shader_SetGlobalTexture(int id, MonoObject* texture)
{
    if (Quillan::PropertySheet* global = Quillan::PropertySheet::GetGlobal())
        global->SetTexture(id, ScriptingObjectToObject<Texture>(texture));
}

// Each entry ties a managed name to the function with the same suffix; the cast hides the
// signature, so a parameter change must be matched by hand on the managed side.
#define SHADER_CALL(name) {"OrvelEngine.Shader::" #name, reinterpret_cast<const void*>(&Shader_##name)}
const ScriptingInternalCall kShaderInternalCalls[] = {
    SHADER_CALL(get_isSupported),
    SHADER_CALL(PropertyToID),
    SHADER_CALL(Find),
    SHADER_CALL(get_maximumLOD),
    SHADER_CALL(set_maximumLOD),
    SHADER_CALL(get_globalMaximumLOD),
    SHADER_CALL(set_globalMaximumLOD),
    SHADER_CALL(EnableKeyword),
    SHADER_CALL(DisableKeyword),
    SHADER_CALL(IsKeywordEnabled),
    SHADER_CALL(INTERNAL_CALL_SetGlobalColor),
    SHADER_CALL(INTERNAL_CALL_SetGlobalVector),
    SHADER_CALL(SetGlobalFloat),
    SHADER_CALL(SetGlobalTexture),
};
#undef SHADER_CALL
} // namespace

ScriptingInternalCallTable GetShaderInternalCalls()
{
    return {kShaderInternalCalls, static_cast<int>(sizeof(kShaderInternalCalls) / sizeof(kShaderInternalCalls[0]))};
}

int ScriptingStringToShaderPropertyID(ScriptingStringPtr name)
{
    // -1 stands for "no name", both for scripts asking for an id and for the material calls that
    // take names.
    if (name == nullptr)
        return -1;
    MonoString* string = static_cast<MonoString*>(name);
    // The UTF-16 text is read in place, without an owned copy. The length counts 16-bit units, not
    // bytes: "_MainTex" gives 8.
    return ScriptingStringToPropertyID(reinterpret_cast<const char16_t*>(mono_string_chars(string)),
                                       static_cast<size_t>(mono_string_length(string)));
}
