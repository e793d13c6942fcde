#pragma once
// The animation binding of sprite renderers (class 212, custom type 23), registered with the
// animation binding cache while the sprite renderer class is set up: object-reference curves of
// "m_Sprite" switch the renderer's sprite (SpriteRenderer::SetSprite); the bound value's type is
// the Sprite class (213). No float properties.

#include <string>

#include "Runtime/Meshes/RendererAnimationBindings.h"

inline constexpr int kSpriteRendererBindingType = 23;

class SpriteRendererAnimationBinding final : public RendererBindingWithoutSerializedPaths
{
public:
    float GetFloatValue(const BoundValue&) const override { return 0.0f; }
    void SetFloatValue(const BoundValue&, float) const override {}
    void SetPPtrValue(const BoundValue& bound, int instanceID) const override;
    int GetPPtrValue(const BoundValue& bound) const override;
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve) const override;
    // Sets binding.attribute to 0 for "m_Sprite" on an object-reference curve.
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const;
    int BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const override;
};

// Makes the binding and registers it (again after an unregister); frees it.
void RegisterSpriteRendererAnimationBinding();
void UnregisterSpriteRendererAnimationBinding();
SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding();
