#pragma once
// The custom animation binding interface: how an animation curve reaches a property that is not a
// plain serialized field. The animation system owns the bound records and calls these operations;
// subsystems below it implement bindings and register them with the AnimationBindingCache
// (AnimationBindingCache.h). Only what the registered bindings and their callers need is here: the
// bound record, the curve's binding key, and the eight operations in their fixed order.

#include <cstdint>
#include <string>

class Object;
struct GenericBinding;
class IAnimationBinding;

// Value type ids that BindValue answers.
inline constexpr int kBoundValueTypeBool = 100001;
inline constexpr int kBoundValueTypeFloat = 100002;
inline constexpr int kBoundValueUnbound = -1;

// One bound curve's target. kind: 0 unbound; 1, 2, 3 a transform's position, rotation, scale
// (bound by the animator's scene binding); 5 a float field and 6 a bool field (a bool, or a UInt8
// treated as one) written in place at value; 7 a game object's active state; any other value is the
// custom binding type of a custom binding, whose value word holds whatever its BindValue stored.
// target is the animated object (transform, component, script behaviour, game object, or what a
// custom binding chose); binding serves the custom kinds (null otherwise).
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
