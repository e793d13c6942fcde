#pragma once
// The animation bindings of renderers, registered with the animation binding cache
// (Runtime/Mono/AnimationBindingCache.h) while the skinned mesh renderer class is set up:
//  - BlendshapePropertyBinding (class 137, custom type 20): "blendShape.<channel name>", bound by
//    the standard CRC-32 of the name (zlib's) to the channel whose name hash it is; the value is the
//    renderer's blend-shape weight.
//  - RendererAnimationBinding (class 25, type 21): object-reference curves of
//    "m_Materials.Array.data[<slot>]": the material in that slot. A slot index that is negative or
//    not a plain decimal number does not bind.
//  - RendererMaterialAnimationBinding (class 25, type 22): "material.<name>" (a float) or
//    "material.<name>.<r|g|b|a|x|y|z|w>" (a colour or vector component), written into the
//    renderer's own property block so that the shared material stays untouched, read back from
//    the block or else from the first material slot that has the property.
// The material-property attribute word: bits 0-27 the property-name hash (after binding, the
// property id), bits 28-29 the component, bits 30-31 the kind (0 vector, 1 colour, 2 float).

#include <cstdint>
#include <string>

#include "Runtime/Mono/IAnimationBinding.h"

inline constexpr int kBlendShapeBindingType = 20;
inline constexpr int kRendererMaterialSlotBindingType = 21;
inline constexpr int kRendererMaterialPropertyBindingType = 22;
inline constexpr int kBoundValueTypeMaterial = 21;

// The standard CRC-32 (zlib's) of the text's bytes.
uint32_t ComputeBlendShapeNameHash(const std::string& name);

class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundValue& bound) const override;
    void SetFloatValue(const BoundValue& bound, float value) const override;
    void SetPPtrValue(const BoundValue&, int) const override {}
    int GetPPtrValue(const BoundValue&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve) const override;
    // The custom attribute into binding.attribute.
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const;
    int BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const override;
    // "m_BlendShapeWeights.Array.data[i]" of a renderer whose mesh has channel i: "blendShape." and
    // the channel's name; else empty.
    std::string PathToAttribute(Object& target, const std::string& path) const;
    std::string AttributeToPath(uint32_t index) const;
    bool SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath, std::string& outAttribute) const override;
    bool CurveAttributeToSerializedPath(const BoundValue& bound, const std::string& attribute, std::string& outPath) const override;
};

// The renderer bindings that have no serialized property behind their curves: no path maps to a
// curve attribute or back.
class RendererBindingWithoutSerializedPaths : public IAnimationBinding
{
public:
    bool SerializedPropertyPathToCurveAttribute(Object&, const char*, std::string& outAttribute) const override
    {
        outAttribute.clear();
        return false;
    }
    bool CurveAttributeToSerializedPath(const BoundValue&, const std::string&, std::string& outPath) const override
    {
        outPath.clear();
        return false;
    }
};

class RendererAnimationBinding final : public RendererBindingWithoutSerializedPaths
{
public:
    float GetFloatValue(const BoundValue&) const override { return 0.0f; }
    void SetFloatValue(const BoundValue&, float) const override {}
    void SetPPtrValue(const BoundValue& bound, int instanceID) const override;
    int GetPPtrValue(const BoundValue& bound) const override;
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve) const override;
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const;
    int BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const override;
};

class RendererMaterialAnimationBinding final : public RendererBindingWithoutSerializedPaths
{
public:
    enum Kind : uint32_t
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kFloat = 2,
    };
    static uint32_t MakeWord(uint32_t hashOrID, uint32_t component, uint32_t kind)
    {
        return (hashOrID & 0x0FFFFFFFu) | ((component & 3u) << 28) | ((kind & 3u) << 30);
    }

    float GetFloatValue(const BoundValue& bound) const override;
    void SetFloatValue(const BoundValue& bound, float value) const override;
    void SetPPtrValue(const BoundValue&, int) const override {}
    int GetPPtrValue(const BoundValue&) const override { return 0; }
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve) const override;
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const;
    int BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const override;
};

// Makes the three bindings and registers them (again after an unregister); frees them.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
BlendshapePropertyBinding* GetBlendshapePropertyBinding();
RendererAnimationBinding* GetRendererAnimationBinding();
RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding();
