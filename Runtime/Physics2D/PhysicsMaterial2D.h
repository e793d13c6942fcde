#pragma once
// PhysicsMaterial2D (class id 62, base NamedObject): the friction and bounciness a 2D collider
// gives its fixtures. Colliders read the values when they make their fixtures; changing a material
// does not touch fixtures that exist.
//
// Stored form, after the NamedObject part: "friction" (float, 0x800), "bounciness" (float, 0x800).
// Reset: friction 0.4, bounciness 0; CheckConsistency clamps friction to [0, 100000] and
// bounciness to [0, 1].
//
// Main thread only.

#include "Runtime/Objects/Scene/NamedObject.h"
#include "Runtime/Physics2D/Physics2DClassIDs.h"

class PhysicsMaterial2D : public NamedObject
{
public:
    DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)

    PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    // Store the value clamped as CheckConsistency does.
    void SetFriction(float friction);
    void SetBounciness(float bounciness);

private:
    float m_Friction = 0.4f;
    float m_Bounciness = 0.0f;
};
