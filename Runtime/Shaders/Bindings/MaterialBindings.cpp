/*
 * Implements the material calls that managed code makes into the engine. Bodies that work on an
 * existing material resolve the managed wrapper to its Material, let that object do the work and
 * turn the answer into a managed value; the creation bodies run the other way, making a native
 * material and binding it to a wrapper that has none yet. Single keyword changes edit a copy of
 * the material's list and set it back whole. The runtime reaches the functions through the table
 * at the end, whose entry names are built from the function names.
 */
#include "Runtime/Shaders/Bindings/MaterialBindings.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Bindings/ShaderBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// A body that raises holds no owned resource at that point: the runtime unwinds past it without
// running destructors. So every body resolves its objects before it makes a temporary.
Material& MaterialOrRaise(MonoObject* self) { return ScriptingObjectToObjectOrRaise<Material>(self); }

MonoObject* Material_get_shader(MonoObject* self)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(MaterialOrRaise(self).GetShader()));
}

// Null clears the material's shader reference (it then draws with the error shader).
void Material_set_shader(MonoObject* self, MonoObject* shader)
{
    // Resolving the material in its own statement fixes the order. Nested in the call below, a
    // compiler before C++17 could convert the argument first.
    Material& material = MaterialOrRaise(self);
    material.SetShader(ScriptingObjectToObject<Shader>(shader));
}

void Material_INTERNAL_CALL_SetColor(MonoObject* self, int id, const ColorRGBAf* color)
{
    MaterialOrRaise(self).SetColor(id, *color);
}

ColorRGBAf Material_GetColor(MonoObject* self, int id) { return MaterialOrRaise(self).GetColor(id); }

void Material_SetTexture(MonoObject* self, int id, MonoObject* texture)
{
    // Only the material is required here; the texture goes through the lookup that does not raise.
    Material& material = MaterialOrRaise(self);
    material.SetTexture(id, ScriptingObjectToObject<Texture>(texture));
}

MonoObject* Material_GetTexture(MonoObject* self, int id)
{
    return ToMonoObject(GetOrCreateManagedWrapperDirect(MaterialOrRaise(self).GetTexture(id)));
}

// The sheet (built first when missing), else the saved entry, else offset (0, 0) / scale (1, 1).
void Material_Internal_GetTextureOffset(MonoObject* self, MonoString* name, Vector2f* output)
{
    // Output is written only after the material resolved, so a raise leaves the caller's vector
    // untouched. A null name is looked up as id -1.
    Material& material = MaterialOrRaise(self);
    *output = material.GetTextureOffset(ScriptingStringToShaderPropertyID(name));
}

void Material_Internal_GetTextureScale(MonoObject* self, MonoString* name, Vector2f* output)
{
    Material& material = MaterialOrRaise(self);
    *output = material.GetTextureScale(ScriptingStringToShaderPropertyID(name));
}

void Material_INTERNAL_CALL_SetTextureOffset(MonoObject* self, MonoString* name, const Vector2f* offset)
{
    // The texture itself is set by id, but its offset and scale arrive by name, so the name is
    // turned into an id on each call.
    Material& material = MaterialOrRaise(self);
    material.SetTextureOffset(ScriptingStringToShaderPropertyID(name), *offset);
}

void Material_INTERNAL_CALL_SetTextureScale(MonoObject* self, MonoString* name, const Vector2f* scale)
{
    Material& material = MaterialOrRaise(self);
    material.SetTextureScale(ScriptingStringToShaderPropertyID(name), *scale);
}

// The managed Matrix4x4 is column-major, as Matrix4x4f is: its sixteen floats as they are.
void Material_INTERNAL_CALL_SetMatrix(MonoObject* self, int id, const float* matrix)
{
    MaterialOrRaise(self).SetMatrix(id, matrix);
}

void Material_SetFloat(MonoObject* self, int id, float value) { MaterialOrRaise(self).SetFloat(id, value); }
float Material_GetFloat(MonoObject* self, int id) { return MaterialOrRaise(self).GetFloat(id); }
// MonoBoolean is the runtime's own integer type, so the C++ bool is turned into an explicit 1 or
// 0.
MonoBoolean Material_HasProperty(MonoObject* self, int id) { return MaterialOrRaise(self).HasProperty(id) ? 1 : 0; }

void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    // All three materials must resolve before anything changes: a missing start or end raises with
    // the target still as it was.
    Material& material = MaterialOrRaise(self);
    Material& from = MaterialOrRaise(start);
    Material& to = MaterialOrRaise(end);
    // Below 0 gives 0, above 1 gives 1; a NaN is passed on.
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    // With t = 1.5 the blend gets 1, with t = -0.25 it gets 0. A NaN gets this far because both
    // comparisons are false for it.
    material.LerpProperties(from, to, t);
}

void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* source)
{
    // The receiver is the destination and the argument the source; both are resolved before the
    // first write.
    Material& material = MaterialOrRaise(self);
    Material& other = MaterialOrRaise(source);
    material.CopyPropertiesFromMaterial(other);
}

int Material_get_passCount(MonoObject* self) { return MaterialOrRaise(self).GetPassCount(); }

MonoBoolean Material_SetPass(MonoObject* self, int pass) { return MaterialOrRaise(self).SetPassFromScript(pass) ? 1 : 0; }

// --- Keywords ---

MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    // A reference, not a copy: the allocations below may raise, and a local vector would then
    // never be freed. Nothing in the loop may change the material's keywords while it is held.
    const std::vector<std::string>& keywords = MaterialOrRaise(self).GetShaderKeywords();
    // An empty list gives an array of length 0, not null. Element i is keyword i, in the
    // material's order.
    MonoArray* array = static_cast<MonoArray*>(
        ScriptingArrayNew(FromMonoClass(mono_get_string_class()), static_cast<int>(keywords.size())));
    for (size_t i = 0; i < keywords.size(); ++i)
        ScriptingArraySetElement(array, static_cast<int>(i), ScriptingStringNew(keywords[i]));
    return array;
}

// Null clears the keywords; a null element names no keyword and is left out.
void Material_set_shaderKeywords(MonoObject* self, MonoArray* array)
{
    Material& material = MaterialOrRaise(self);
    std::vector<std::string> keywords;
    // Clearing on null relies on the length of a null array being 0: the loop is skipped and the
    // empty list is set.
    const int count = ScriptingArrayLength(array);
    // {"A", null, "B", "A"} becomes A, B, A: order and duplicates are kept.
    for (int i = 0; i < count; ++i)
        if (ScriptingObjectPtr element = ScriptingArrayGetElement(array, i))
            keywords.push_back(ScriptingStringToStdString(static_cast<MonoString*>(element)));
    material.SetShaderKeywords(keywords);
}

void Material_EnableKeyword(MonoObject* self, MonoString* keyword)
{
    Material& material = MaterialOrRaise(self);
    // Checked after the material is resolved, so a bad material raises even when the keyword is
    // null.
    if (keyword == nullptr)
        return;
    const std::string name = ScriptingStringToStdString(keyword);
    // The getter gives a const list and the setter takes a complete one, so the change is made on
    // a copy. With {A, B}, enabling B returns early without calling the setter; enabling C sets
    // {A, B, C}.
    std::vector<std::string> keywords = material.GetShaderKeywords();
    if (std::find(keywords.begin(), keywords.end(), name) != keywords.end())
        return;
    keywords.push_back(name);
    material.SetShaderKeywords(keywords);
}

void Material_DisableKeyword(MonoObject* self, MonoString* keyword)
{
    Material& material = MaterialOrRaise(self);
    if (keyword == nullptr)
        return;
    const std::string name = ScriptingStringToStdString(keyword);
    std::vector<std::string> keywords = material.GetShaderKeywords();
    // Removal moves the kept names forward and returns their new end; if that is the old end,
    // nothing matched and the setter is not called. Disabling A in {A, B, A, C} leaves {B, C}, so
    // duplicates go together.
    const auto kept = std::remove(keywords.begin(), keywords.end(), name);
    if (kept == keywords.end())
        return;
    keywords.erase(kept, keywords.end());
    material.SetShaderKeywords(keywords);
}

MonoBoolean Material_IsKeywordEnabled(MonoObject* self, MonoString* keyword)
{
    Material& material = MaterialOrRaise(self);
    if (keyword == nullptr)
        return 0;
    const std::vector<std::string>& keywords = material.GetShaderKeywords();
    // An exact, case-sensitive match against this material's own list; keywords enabled globally
    // are not consulted.
    return std::find(keywords.begin(), keywords.end(), ScriptingStringToStdString(keyword)) != keywords.end() ? 1 : 0;
}

// --- Creation: the new material is bound to the wrapper the managed constructor made ---

void Material_Internal_CreateWithString(MonoObject* wrapper, MonoString* source)
{
    // The wrapper is not resolved as in the calls above, because no native object stands behind it
    // until it is bound.
    const std::string text = ScriptingStringToStdString(source);
    Material* material = Material::CreateWithString(text, 0);
    // When no material could be made, the wrapper stays unbound and nothing is raised here.
    if (material != nullptr)
        BindManagedWrapper(wrapper, material);
}

void Material_Internal_CreateWithShader(MonoObject* wrapper, MonoObject* shaderWrapper)
{
    // The shader is required, and is checked before creation so that a raise cannot leave behind a
    // material without a wrapper.
    Shader& shader = ScriptingObjectToObjectOrRaise<Shader>(shaderWrapper);
    if (Material* material = Material::CreateWithShader(&shader, 0))
        BindManagedWrapper(wrapper, material);
}

void Material_Internal_CreateWithMaterial(MonoObject* wrapper, MonoObject* sourceWrapper)
{
    // As with the shader, a missing source raises before anything is made.
    Material& source = MaterialOrRaise(sourceWrapper);
    if (Material* material = Material::CreateWithMaterial(source, 0))
        BindManagedWrapper(wrapper, material);
}

// Lerp, for example, gives the name "OrvelEngine.Material::Lerp" and the address of Material_Lerp,
// so renaming a function also changes the name managed code must use. The cast drops the
// signature: the compiler cannot check parameters against the managed declaration, and both must
// be changed together.
#define MATERIAL_CALL(name) {"OrvelEngine.Material::" #name, reinterpret_cast<const void*>(&Material_##name)}
const ScriptingInternalCall kMaterialInternalCalls[] = {
    MATERIAL_CALL(get_shader),
    MATERIAL_CALL(INTERNAL_CALL_SetColor),
    MATERIAL_CALL(GetColor),
    MATERIAL_CALL(SetTexture),
    MATERIAL_CALL(Internal_GetTextureOffset),
    MATERIAL_CALL(Internal_GetTextureScale),
    MATERIAL_CALL(INTERNAL_CALL_SetTextureOffset),
    MATERIAL_CALL(INTERNAL_CALL_SetTextureScale),
    MATERIAL_CALL(INTERNAL_CALL_SetMatrix),
    MATERIAL_CALL(SetFloat),
    MATERIAL_CALL(GetFloat),
    MATERIAL_CALL(HasProperty),
    MATERIAL_CALL(Lerp),
    MATERIAL_CALL(get_passCount),
    MATERIAL_CALL(SetPass),
    MATERIAL_CALL(Internal_CreateWithString),
    MATERIAL_CALL(Internal_CreateWithShader),
    MATERIAL_CALL(Internal_CreateWithMaterial),
    // The player's own calls beyond the managed API's list.
    MATERIAL_CALL(set_shader),
    MATERIAL_CALL(GetTexture),
    MATERIAL_CALL(CopyPropertiesFromMaterial),
    MATERIAL_CALL(get_shaderKeywords),
    MATERIAL_CALL(set_shaderKeywords),
    MATERIAL_CALL(EnableKeyword),
    MATERIAL_CALL(DisableKeyword),
    MATERIAL_CALL(IsKeywordEnabled),
};
#undef MATERIAL_CALL
} // namespace

ScriptingInternalCallTable GetMaterialInternalCalls()
{
    // The count comes from the array's size, so a new entry needs no other change.
    return {kMaterialInternalCalls, static_cast<int>(sizeof(kMaterialInternalCalls) / sizeof(kMaterialInternalCalls[0]))};
}
