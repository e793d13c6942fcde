/*
 * Lets object-reference curves animate the sprite of a sprite renderer. GenerateBinding accepts
 * the one supported attribute, BindValue records the target and this binding, and the value calls
 * then go through SpriteRenderer's own accessors. A single shared binding object is made on
 * registration and freed on unregistration.
 */
#include "Runtime/Meshes/SpriteRendererAnimationBinding.h"

#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Mono/AnimationBindingCache.h"

namespace
{
SpriteRendererAnimationBinding* s_SpriteBinding = nullptr;

// The class id must match exactly, which is what makes the unchecked cast valid; other objects
// give null.
SpriteRenderer* AsSpriteRenderer(Object* target)
{
    return target != nullptr && target->GetClassIDVirtual() == SpriteRenderer::kClassID ? static_cast<SpriteRenderer*>(target)
                                                                                         : nullptr;
}
} // namespace

bool SpriteRendererAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve) const
{
    // Shares the rule of the overload below and throws the filled binding away.
    GenericBinding scratch;
    return GenerateBinding(attribute, isPPtrCurve, scratch);
}

bool SpriteRendererAnimationBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve, GenericBinding& binding) const
{
    if (!isPPtrCurve || attribute != "m_Sprite")
        return false;
    binding.attribute = 0;
    return true;
}

int SpriteRendererAnimationBinding::BindValue(Object& target, const GenericBinding&, BoundValue& bound) const
{
    // There is no address to write to: the sprite must change through SetSprite, so that the
    // texture properties follow it.
    bound.value = nullptr;
    bound.target = &target;
    bound.kind = kSpriteRendererBindingType;
    bound.binding = const_cast<SpriteRendererAnimationBinding*>(this);
    return Sprite::kClassID;
}

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundValue& bound, int instanceID) const
{
    if (SpriteRenderer* renderer = AsSpriteRenderer(bound.target))
        renderer->SetSprite(PPtr<Sprite>(instanceID));
}

int SpriteRendererAnimationBinding::GetPPtrValue(const BoundValue& bound) const
{
    const SpriteRenderer* renderer = AsSpriteRenderer(bound.target);
    // An id of 0 stands for no sprite as well as for a target of another class.
    return renderer != nullptr ? renderer->GetSprite().GetInstanceID() : 0;
}

void RegisterSpriteRendererAnimationBinding()
{
    // An existing object is kept, so registering twice does not leak the first.
    if (s_SpriteBinding == nullptr)
        s_SpriteBinding = new SpriteRendererAnimationBinding();
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->RegisterBinding(kSpriteRendererClassID, kSpriteRendererBindingType, s_SpriteBinding);
}

void UnregisterSpriteRendererAnimationBinding()
{
    // Taken out of the cache before the delete, so that the cache is not left with a dangling
    // pointer.
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->UnregisterBinding(kSpriteRendererBindingType, s_SpriteBinding);
    delete s_SpriteBinding;
    s_SpriteBinding = nullptr;
}

SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding() { return s_SpriteBinding; }
