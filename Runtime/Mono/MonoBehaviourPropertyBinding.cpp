#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"


#include "Runtime/Mono/AnimationBindingCache.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ScriptingBridge.h"
#include "Runtime/Player/Behaviours/Behaviour.h"

namespace
{
MonoBehaviourPropertyBinding* s_Binding = nullptr;

// The record's target as a behaviour; null for anything else, so that a record bound to the wrong
// object cannot be written through a wrong cast.
Behaviour* BoundBehaviour(const BoundValue& bound)
{
    Object* target = bound.target;
    if (target == nullptr || !IsDerivedFrom(target->GetClassID(), Behaviour::kClassID))
        return nullptr;
    return static_cast<Behaviour*>(target);
}
} // namespace

float MonoBehaviourPropertyBinding::GetFloatValue(const BoundValue& bound) const
{
    const Behaviour* behaviour = BoundBehaviour(bound);
    return behaviour != nullptr && behaviour->GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const BoundValue& bound, float value) const
{
    if (Behaviour* behaviour = BoundBehaviour(bound))
        behaviour->SetEnabled(value > 0.001f || value < -0.001f);
}

void MonoBehaviourPropertyBinding::SetPPtrValue(const BoundValue& /*bound*/, int /*instanceID*/) const {}

int MonoBehaviourPropertyBinding::GetPPtrValue(const BoundValue& /*bound*/) const { return 0; }

bool MonoBehaviourPropertyBinding::GenerateBinding(const std::string& attribute, bool isPPtrCurve) const
{
    return !isPPtrCurve && attribute == "m_Enabled";
}

int MonoBehaviourPropertyBinding::BindValue(Object& /*target*/, const GenericBinding& /*binding*/, BoundValue& /*bound*/) const
{
    return kBoundValueTypeBool;
}

void InitializeMonoBehaviourPropertyBinding()
{
    if (s_Binding != nullptr)
        return;
    s_Binding = new MonoBehaviourPropertyBinding();
    // A program that never started the runtime's init callbacks has no cache and animates nothing.
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->RegisterBinding(kMonoBehaviourClassID, kMonoBehaviourCustomBindingType, s_Binding);
}

void CleanupMonoBehaviourPropertyBinding()
{
    if (s_Binding == nullptr)
        return;
    if (AnimationBindingCache* cache = GetAnimationBindingCache())
        cache->UnregisterBinding(kMonoBehaviourCustomBindingType, s_Binding);
    delete s_Binding;
    s_Binding = nullptr;
}

MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding() { return s_Binding; }
