#pragma once
// Behaviour (class id 8, base Component, abstract): a component that can be switched on and off
// and may take part in the per-frame updates of the behaviour managers (BehaviourManager.h).
//
// A behaviour is "added" while it is enabled and its game object is active in the hierarchy.
// Entering that state calls AddToManager and leaving it RemoveFromManager, each exactly once per
// change; the subclass registers itself wherever it needs to be called (usually one of the
// managers, through a BehaviourListNode it embeds). The state is re-evaluated when the behaviour
// is enabled or disabled, after it is loaded or added to a game object, when its game object
// becomes active (both through AwakeAfterLoad), and when its game object is deactivated or the
// behaviour is destroyed (Deactivate).
//
// Stored form, after the Component fields: "m_Enabled" (UInt8, meta flags 257), aligned to 4.
//
// The init callback of the class creates the four behaviour managers, its cleanup callback deletes
// them.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Objects/Scene/Component.h"

class Behaviour : public Component
{
public:
    // RegisterClass registers Component first when needed, then class 8 (abstract).
    // RegisterClassID, the registration stub: class 8 with its register, init and cleanup
    // callbacks.
    DECLARE_OBJECT_CLASS(Behaviour, Component)

    Behaviour(MemoryLabel label, ObjectCreationMode mode);

    // The Component part, then the added state follows m_Enabled and the game object's activity.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    DECLARE_OBJECT_SERIALIZE()
    // Leaves the added state (RemoveFromManager) when in it.
    void Deactivate(int deactivateMode) override;

    // The managers' operations; each does nothing by default.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    // Stores the flag when it changes and re-evaluates the added state; the same value does nothing.
    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled != 0; }
    // Whether AddToManager was the last of the two hooks called.
    bool IsAddedToManager() const { return m_IsAdded != 0; }

    // Create / delete the four behaviour managers.
    static void InitializeClass();
    static void CleanupClass();

protected:
    // The behaviour enters / leaves the added state.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // Wanted state: m_Enabled when active, false otherwise; calls the hook when the added flag
    // differs from it.
    void UpdateEnabledState(bool active);

private:
    // Whether the game object (resolved from a stored id when needed) is active in the hierarchy;
    // false without one.
    bool IsGameObjectActive() const;

    uint8_t m_Enabled = 1;
    uint8_t m_IsAdded = 0;
};
