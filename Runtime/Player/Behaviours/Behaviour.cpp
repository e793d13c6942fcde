/*
 * Keeps a component's membership in the update managers in line with two conditions: its own
 * enabled flag and the activity of its game object. Enabling and loading both go through
 * UpdateEnabledState, which compares the wanted state with m_IsAdded and calls a hook only on a
 * difference. Deactivation leaves the managers directly, whatever the flag says. The class
 * callbacks tie the managers' lifetime to that of the class.
 */
#include "Runtime/Player/Behaviours/Behaviour.h"

#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The enabled flag is hidden in the inspector's field list (0x1) and drawn as the component's
// check box (0x100).
constexpr uint32_t kEnabledMetaFlags = 0x101;
} // namespace

Behaviour::Behaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Nothing here is a reference.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Enabled, "m_Enabled", kEnabledMetaFlags);
    transfer.Align();
}

// The template is defined in this source file, so a further transfer type needs its own
// instantiation here.
template void Behaviour::Transfer(BinaryWriteTransfer&);
template void Behaviour::Transfer(BinaryReadTransfer&);
template void Behaviour::Transfer(PPtrRemapTransfer&);
template void Behaviour::Transfer(TypeTreeBuildTransfer&);

IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

bool Behaviour::IsGameObjectActive() const
{
    // Resolving stores the game object's address in the link when it still held an id.
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void Behaviour::UpdateEnabledState(bool active)
{
    const bool wanted = active && m_Enabled != 0;
    if ((m_IsAdded != 0) == wanted)
        return;
    // Stored before the hook runs, so a hook that leads back here finds the state already reached
    // and is not called twice.
    m_IsAdded = wanted ? 1 : 0;
    if (wanted)
        AddToManager();
    else
        RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (m_IsAdded == 0)
        return;
    // m_Enabled stays as it is, so the next AwakeAfterLoad on an active game object adds the
    // behaviour again.
    m_IsAdded = 0;
    RemoveFromManager();
}

void Behaviour::RegisterClass()
{
    // The base record must exist before this class names it as its parent; the check avoids
    // registering Component twice.
    if (Object::ClassIDToClassRecord(Component::kClassID) == nullptr)
        Component::RegisterClass();
    Object::RegisterClassInfo(kClassID, Component::kClassID, kClassName, sizeof(Behaviour), &ProduceNothing, true);
}

void Behaviour::InitializeClass() { CreateBehaviourManagers(); }

void Behaviour::CleanupClass() { DestroyBehaviourManagers(); }

void Behaviour::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &Behaviour::RegisterClass, &Behaviour::InitializeClass, nullptr,
                           &Behaviour::CleanupClass);
}
