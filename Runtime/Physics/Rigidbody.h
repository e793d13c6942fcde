#pragma once
// Rigidbody (class id 54, base Component): the body of 3D physics, without a simulation.
//
// There is no physics kit in this build, so the body simulates nothing (no mass, no forces, no
// collisions): what it does is take the animator's root motion. When the animator sends
// "OnAnimatorMoveBuiltin" (AnimatorMovePayload), the body moves its transform by the delta
// position and sets its world rotation to the payload's rotation, in one call, and sets handled,
// so the animator leaves the transform alone. A move that another body on the game object already
// took is not applied a second time.
//
// Stored form: the Component part alone.
//
// Main thread only.

#include "Runtime/Objects/Scene/Component.h"

struct AnimatorMovePayload;

class Rigidbody : public Component
{
public:
    DECLARE_OBJECT_CLASS(Rigidbody, Component)

    Rigidbody(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    // Registers the "OnAnimatorMoveBuiltin" handler.
    static void InitializeClass();

    // The handler's work: moves the transform and sets handled; nothing when the payload was
    // already handled or the body has no transform.
    void OnAnimatorMove(AnimatorMovePayload& payload);
};
