#pragma once
// CharacterController (class id 143, base Collider): the walking body of 3D physics, without a
// simulation.
//
// There is no physics kit in this build, so the controller neither collides nor slides nor keeps a
// ground contact: what it does is take the animator's root motion. On "OnAnimatorMoveBuiltin"
// (AnimatorMovePayload) it moves its transform by the delta position, whose vertical part is
// blended with the fall under gravity by the payload's gravity weight
// (y = delta.y + (gravity.y · dt − delta.y) · weight), then sets the world rotation, and sets
// handled. The fall of one step is gravity × dt (gravity is kDefaultGravity: this build has no
// physics settings asset to change it): a steady fall, since without a ground nothing would ever stop a fall speed
// that grows. dt is the time manager's delta time (0 without a time manager). A move that another
// body on the game object already took is not applied a second time.
//
// Stored form: the Collider part (no material).
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Physics/Collider.h"

struct AnimatorMovePayload;

class CharacterController : public Collider
{
public:
    DECLARE_OBJECT_CLASS(CharacterController, Collider)

    static constexpr Vector3f kDefaultGravity{0.0f, -9.81f, 0.0f};

    CharacterController(MemoryLabel label, ObjectCreationMode mode);

    bool SupportsMaterial() const override { return false; }

    DECLARE_OBJECT_SERIALIZE()
    // Registers the "OnAnimatorMoveBuiltin" handler.
    static void InitializeClass();

    // The handler's work with the step's delta time: moves the transform and sets handled;
    // nothing when the payload was already handled or the controller has no transform.
    void OnAnimatorMove(AnimatorMovePayload& payload, float deltaTime);
};
