#pragma once
// The custom animation binding of script behaviours: animation curves of the attribute "m_Enabled"
// switch a script behaviour on and off (custom binding type 24 on class 114). The binding holds no
// state; one instance exists while the script behaviour class is initialised: its class init calls
// InitializeMonoBehaviourPropertyBinding and its cleanup CleanupMonoBehaviourPropertyBinding.

#include "Runtime/Mono/IAnimationBinding.h"

inline constexpr int kMonoBehaviourCustomBindingType = 24;

class MonoBehaviourPropertyBinding : public IAnimationBinding
{
public:
    // 1 when the bound behaviour is enabled, else 0 (0 for a target that is no behaviour).
    float GetFloatValue(const BoundValue& bound) const override;
    // Enables the behaviour when the value is above 0.001 or below -0.001, else disables it.
    void SetFloatValue(const BoundValue& bound, float value) const override;
    void SetPPtrValue(const BoundValue& bound, int instanceID) const override;
    int GetPPtrValue(const BoundValue& bound) const override;
    // True only for "m_Enabled" on a float curve.
    bool GenerateBinding(const std::string& attribute, bool isPPtrCurve) const override;
    // kBoundValueTypeBool.
    int BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const override;
};

// Makes the instance and registers it for class 114 with custom type 24; a second call does nothing.
void InitializeMonoBehaviourPropertyBinding();
// Unregisters and deletes the instance.
void CleanupMonoBehaviourPropertyBinding();
// The registered instance, or null.
MonoBehaviourPropertyBinding* GetMonoBehaviourPropertyBinding();
