/*
 * Turns property references, each a fixed value with an optional property id, into device state.
 * The Resolve functions pick the value from the sheet or fall back to the fixed one. The Apply
 * functions do nothing without a device; on a recording device they pass on ids and sheet
 * unresolved, otherwise they resolve now and set the state at once.
 */
#include "Runtime/Textures/DrawHelpers.h"

#include <cstring>

#include "Runtime/GraphicsDevice/GfxDevice.h"

float ResolveFloatProperty(const FloatPropertyRef& ref, const ShaderPropertySheet* sheet)
{
    // An id of -1 marks a reference that names no property, so the sheet is not asked.
    if (ref.id == -1 || sheet == nullptr)
        return ref.value;
    ShaderPropertySource source = kPropertyNotFound;
    const float* value = sheet->GetValueProp(ref.id, &source);
    // A property the sheet does not have also falls back to the fixed value.
    return value != nullptr ? *value : ref.value;
}

void ResolveVectorProperty(const VectorPropertyRef& ref, const ShaderPropertySheet* sheet, float out[4])
{
    const float* value = nullptr;
    if (ref.id != -1 && sheet != nullptr)
    {
        ShaderPropertySource source = kPropertyNotFound;
        value = sheet->GetVectorValueProp(ref.id, &source);
    }
    // Copies four floats, so out must have room for them and does not point into the sheet.
    std::memcpy(out, value != nullptr ? value : ref.value, 4 * sizeof(float));
}

void ApplyBlendStateFromProperties(const DeviceBlendState* state, const FloatPropertyRef& alphaRef, const ShaderPropertySheet* sheet)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
        device.RecordSetBlendState(state, alphaRef.id, sheet);
    else
        device.SetBlendState(state, ResolveFloatProperty(alphaRef, sheet));
}

void ApplyMaterialFromProperties(const VectorPropertyRef& ambient, const VectorPropertyRef& diffuse, const VectorPropertyRef& specular,
                                 const VectorPropertyRef& emission, const FloatPropertyRef& shininess, const ShaderPropertySheet* sheet)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
    {
        // The array carries the meaning by position, in the same order as the SetMaterial
        // arguments below.
        const int ids[5] = {ambient.id, diffuse.id, specular.id, emission.id, shininess.id};
        device.RecordSetMaterial(ids, sheet);
        return;
    }
    float values[4][4];
    ResolveVectorProperty(ambient, sheet, values[0]);
    ResolveVectorProperty(diffuse, sheet, values[1]);
    ResolveVectorProperty(specular, sheet, values[2]);
    ResolveVectorProperty(emission, sheet, values[3]);
    device.SetMaterial(values[0], values[1], values[2], values[3], ResolveFloatProperty(shininess, sheet));
}

void ApplyColorFromProperties(const VectorPropertyRef& color, const ShaderPropertySheet* sheet)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
    {
        device.RecordSetColor(color.id, sheet);
        return;
    }
    float value[4];
    ResolveVectorProperty(color, sheet, value);
    device.SetColor(value);
}

void ApplyFogFromProperties(int fogMode, const VectorPropertyRef& color, const FloatPropertyRef& density, const FloatPropertyRef& start,
                            const FloatPropertyRef& end, const ShaderPropertySheet* sheet)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.IsRecording())
    {
        // The order here is start, end, density, colour, unlike this function's own parameters.
        // All are plain ids, so the compiler would not notice a swap.
        device.RecordEnableFog(fogMode, start.id, end.id, density.id, color.id, sheet);
        return;
    }
    // Filled completely from the references before the device sees it, so each value is the
    // sheet's current one or the fallback.
    FogParams fog;
    fog.mode = fogMode;
    ResolveVectorProperty(color, sheet, fog.color);
    fog.density = ResolveFloatProperty(density, sheet);
    fog.start = ResolveFloatProperty(start, sheet);
    fog.end = ResolveFloatProperty(end, sheet);
    device.EnableFog(fog);
}
