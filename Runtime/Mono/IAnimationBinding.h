#pragma once
// The custom animation binding interface: how an animation curve reaches a property that is not a
// plain serialized field. The animation system owns the bound records and calls these operations;
// subsystems below it implement bindings and register them with the AnimationBindingCache
// (AnimationBindingCache.h). Only what the registered bindings and their callers need is here: the
// bound record, the curve's binding key, and the eight operations in their fixed order.

#include <cstdint>
#include <string>

class Object;
class IAnimationBinding;

// Value type ids that BindValue answers.
inline constexpr int kBoundValueTypeBool = 100001;
inline constexpr int kBoundValueTypeFloat = 100002;
inline constexpr int kBoundValueUnbound = -1;

// What names a curve's target: path hash of the transform, attribute hash, script (instance id),
// class id, custom binding type (0 for none) and whether the curve holds object references.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0;
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
};

// One bound curve's target: for a custom binding, the value word holds whatever its BindValue
// stored, kind is the custom binding type and target the animated object.
struct BoundValue
{
    void* value = nullptr;
    int32_t kind = 0;
    IAnimationBinding* binding = nullptr;
    Object* target = nullptr;
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;

    virtual float GetFloatValue(const BoundValue& bound) const = 0;
    virtual void SetFloatValue(const BoundValue& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundValue& bound, int instanceID) const = 0;
    virtual int GetPPtrValue(const BoundValue& bound) const = 0;
    // Whether the binding serves a curve of that attribute, of object references or of floats.
    virtual bool GenerateBinding(const std::string& attribute, bool isPPtrCurve) const = 0;
    // Prepares bound for the target; the value type id, or kBoundValueUnbound.
    virtual int BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const = 0;

    // The conversions between a property path and a curve attribute that the custom bindings share:
    // a custom property is animated under its own path, so both are the text unchanged.
    virtual bool SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath, std::string& outAttribute) const;
    virtual bool CurveAttributeToSerializedPath(const BoundValue& bound, const std::string& attribute, std::string& outPath) const;
};
