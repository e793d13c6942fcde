#pragma once
// The small draw operations through which the shader runtime sets fixed-function render state on
// the device: blend state with its alpha reference, the fixed-function material, the constant
// colour and fog. Each takes property references, a literal value with a property id (-1: the
// literal is the value; any other id is looked up in the given property sheet, the literal
// standing in when the sheet does not have it). A device that is recording gets the references
// and the sheet unresolved, through its recording operations; any other device gets the resolved
// values. (Clearing the active target is ClearActiveRenderTarget, RenderTexture.h.)
//
// Main thread only.

#include <cstdint>

class ShaderPropertySheet;
struct DeviceBlendState;

struct FloatPropertyRef
{
    float value = 0.0f;
    int32_t id = -1;
};

struct VectorPropertyRef
{
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t id = -1;
};

// The value a reference stands for (the literal for id -1, for a missing sheet or property).
float ResolveFloatProperty(const FloatPropertyRef& ref, const ShaderPropertySheet* sheet);
void ResolveVectorProperty(const VectorPropertyRef& ref, const ShaderPropertySheet* sheet, float out[4]);

void ApplyBlendStateFromProperties(const DeviceBlendState* state, const FloatPropertyRef& alphaRef, const ShaderPropertySheet* sheet);
void ApplyMaterialFromProperties(const VectorPropertyRef& ambient, const VectorPropertyRef& diffuse, const VectorPropertyRef& specular,
                                 const VectorPropertyRef& emission, const FloatPropertyRef& shininess, const ShaderPropertySheet* sheet);
void ApplyColorFromProperties(const VectorPropertyRef& color, const ShaderPropertySheet* sheet);
void ApplyFogFromProperties(int fogMode, const VectorPropertyRef& color, const FloatPropertyRef& density, const FloatPropertyRef& start,
                            const FloatPropertyRef& end, const ShaderPropertySheet* sheet);
