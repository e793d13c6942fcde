#pragma once
// Rigidbody2D (class id 50, base Component): the body of 2D physics, without a simulation.
//
// There is no 2D physics kit in this build, so the body simulates nothing: what it does is take
// the animator's root motion in its plane (x, y). On "OnAnimatorMoveBuiltin" (AnimatorMovePayload)
// it moves its transform by the x and y of the delta position (z stays), turns it to the part of
// the payload's rotation about the z axis (a 2D body turns about z only; a rotation with no such
// part, a half turn about an axis in the plane, gives no turn), and sets handled. A move that
// another body on the game object already took is not applied a second time.
//
// Stored form: the Component part alone.
//
// Main thread only.

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Objects/Scene/Component.h"

struct AnimatorMovePayload;

class Rigidbody2D : public Component
{
public:
    DECLARE_OBJECT_CLASS(Rigidbody2D, Component)

    Rigidbody2D(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Registers the "OnAnimatorMoveBuiltin" handler.
    static void InitializeClass();

    // The handler's work: moves the transform in the plane and sets handled; nothing when the
    // payload was already handled or the body has no transform.
    void OnAnimatorMove(AnimatorMovePayload& payload);
};

// The part of a rotation about the z axis, normalised: identity when it has none.
Quaternionf RotationAboutZ(const Quaternionf& rotation);
