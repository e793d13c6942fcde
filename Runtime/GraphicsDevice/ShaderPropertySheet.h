#pragma once
// What the device needs of the shader language's property sheets and texture environments. Those
// live above the device (materials and shaders); the shader side implements these interfaces and
// the device, its programs and the fixed-function code read values only through them.

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

// Where a property's value came from.
enum ShaderPropertySource : int32_t
{
    kPropertyFromSheet = 0,
    kPropertyFromGlobalSheet = 1,
    kPropertyFromBuiltin = 2, // the device's built-in values (ids from 0x40000000 up)
    kPropertyFromDefault = 3, // the default for id -1
    kPropertyNotFound = 4
};

class ShaderPropertySheet
{
public:
    virtual ~ShaderPropertySheet() = default;

    // A float property, or null when not found (source is set either way).
    virtual const float* GetValueProp(int nameId, ShaderPropertySource* source) const = 0;
    // A vector property: four floats, or null when not found.
    virtual const float* GetVectorValueProp(int nameId, ShaderPropertySource* source) const = 0;
    // Up to requestedCount floats of an array or matrix property; count receives how many the
    // returned pointer holds (at most 16 for built-in and default values). Null when not found.
    virtual const float* GetFloatArrayProp(int nameId, int requestedCount, int* count, ShaderPropertySource* source) const = 0;
    // The texture environment of a texture property (for built-in texture ids the device's
    // built-in slot), prepared into a unit binding. False, binding untouched, when not found.
    virtual bool GetTexEnvProp(int nameId, int dimension, TextureUnitBinding& binding, ShaderPropertySource* source) const = 0;
    // A buffer property (the sheet, then the global sheet), or null.
    virtual const int32_t* GetBufferProp(int nameId, ShaderPropertySource* source) const = 0;
};

// One fixed-function texture stage of a pass: its texture environment and its two combiner words
// (colour and alpha; their encoding belongs to the fixed-function program generator).
class TextureCombinerStage
{
public:
    virtual ~TextureCombinerStage() = default;
    // Fills the device-ready binding of the stage's texture from the sheet.
    virtual void PrepareData(const ShaderPropertySheet* sheet, TextureUnitBinding& binding) const = 0;
    // The stage's constant colour: a whole-vector property, or four literals or float properties.
    virtual void ResolveConstantColor(const ShaderPropertySheet* sheet, float color[4]) const = 0;

    uint32_t colorCombiner = 0;
    uint32_t alphaCombiner = 0;
};

// What CreateTextureCombiners hands out: the stage count and the device's own copy of the
// caller's list of stages. The list the caller passed may go once the record is made; the stages
// it names belong to the caller and must outlive the record.
struct TextureCombiners
{
    int count = 0;
    std::vector<const TextureCombinerStage*> stages;
};
