#pragma once
// The process-wide table of custom animation bindings: which IAnimationBinding serves the curves
// of a custom binding type, and on components of which class. The animation system reads it when it
// binds curves; the subsystems that implement bindings register them here at start-up. This layer
// holds only the registrations; the animation system's field tables live with that system.
//
// Main thread only.

#include <vector>

class IAnimationBinding;

class AnimationBindingCache
{
public:
    // Custom binding types 0 to 24 (0 means none).
    static constexpr int kCustomBindingTypeCount = 25;

    struct Registration
    {
        int classID;
        int customType;
    };

    // Appends (classID, customType) to the registrations and stores the binding in its slot; a later
    // registration of the same type replaces the earlier binding. A type outside 1..24 is reported
    // and ignored.
    void RegisterBinding(int classID, int customType, IAnimationBinding* binding);
    // Clears the type's slot when it still holds this binding (the registration record stays).
    void UnregisterBinding(int customType, IAnimationBinding* binding);

    // The binding of the type, or null.
    IAnimationBinding* GetCustomBinding(int customType) const;
    const std::vector<Registration>& GetRegistrations() const { return m_Registrations; }

private:
    std::vector<Registration> m_Registrations;
    IAnimationBinding* m_CustomBindings[kCustomBindingTypeCount] = {};
};

// The cache, made on first use; it lives until the process ends.
AnimationBindingCache& GetAnimationBindingCache();
