#pragma once
// CharacterController (class id 143, base Collider): moves its game object as an upright capsule
// through the physics kit's character controller (a sweep-and-slide of the capsule, Platform/
// Physics) instead of by dynamics. Move sweeps the capsule along a displacement, slides along what
// it meets, climbs steps up to m_StepOffset and refuses slopes steeper than m_SlopeLimit, keeps
// m_SkinWidth away from surfaces, then puts the transform's local point m_Center where the capsule
// ended (without the move coming back to the controller as a transform change). Every surface it
// touched is sent to the game object as "OnControllerColliderHit" (argument kind 100003: a
// ControllerColliderHitRecord with the managed ControllerColliderHit the bindings make of it) when
// a component there handles that message. The collision flags of a move: 1 sides, 2 above,
// 4 below.
//
// Root motion ("OnAnimatorMoveBuiltin"): the vertical speed gathers the physics manager's gravity
// over the frame, the vertical delta is blended with the fall by the gravity weight (clamped to
// [0, 1]), Move runs and the rotation is taken as given. The vertical speed returns to 0 after a
// move that ends on the ground and whenever the transform is moved from outside.
//
// Kit sizes under the lossy scale s, m = max(|s.x|, |s.z|): radius max(0.00001, m_Radius m);
// height between the cap centres max(0.00001, max(0.00001, |m_Height s.y|) - 2 m_Radius m). The
// capsule always stands along world Y. A controller never is a trigger ("A Character Controller
// cannot be a trigger."). A controller the kit refuses (a negative skin width or step offset) is
// logged and leaves the component without a shape; Move then answers 0 and changes nothing.
//
// Stored form (version 2): the Component part, "m_Height", "m_Radius", "m_SlopeLimit",
// "m_StepOffset", "m_SkinWidth", "m_MinMoveDistance" (float), "m_Center" (Vector3f).
//
// Main thread only.

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Physics/Collider.h"

struct AnimatorMovePayload;
class PhysicsController;
class CharacterController;

// One surface a move touched: the argument of "OnControllerColliderHit".
struct ControllerColliderHitRecord
{
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength = 0.0f;
};

// The maker of the managed ControllerColliderHit (the bindings register it; null: none is made).
using ControllerHitObjectMaker = void* (*)(const ControllerColliderHitRecord& record);
void SetControllerHitObjectMaker(ControllerHitObjectMaker maker);

class CharacterController : public Collider
{
public:
    DECLARE_OBJECT_CLASS(CharacterController, Collider)

    enum CollisionFlags : int
    {
        kCollidedSides = 1,
        kCollidedAbove = 2,
        kCollidedBelow = 4,
    };

    CharacterController(MemoryLabel label, ObjectCreationMode mode);
    ~CharacterController() override;

    bool SupportsMaterial() const override { return false; }

    DECLARE_OBJECT_SERIALIZE()
    // Registers the "OnAnimatorMoveBuiltin" handler.
    static void InitializeClass();
    void Reset() override;
    void ResetFittedToObject() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The handler's work: moves by the root motion and sets handled; nothing when the payload was
    // already handled or the controller is disabled.
    void OnAnimatorMove(AnimatorMovePayload& payload, float deltaTime);

    // Moves the capsule; the collision flags of this move (0 without a kit controller).
    int Move(const Vector3f& displacement);
    // Moves at speed (world units per second) over the frame with gravity of its own, sideways
    // only; true when the move ends on the ground.
    bool SimpleMove(const Vector3f& speed, float deltaTime);

    void SetIsTrigger(bool trigger) override;
    void Create(const Rigidbody* excluded) override;
    void Cleanup() override;
    void TransformChanged(int flags) override;
    void ScaleChanged() override;
    bool GetLocalShapeBounds(AABB& outBounds) const override;

    void SetRadius(float radius);
    void SetHeight(float height);
    void GetKitRadiusAndHeight(float& radius, float& height) const;
    float GetRadius() const { return m_Radius; }
    float GetHeight() const { return m_Height; }
    float m_SlopeLimit = 45.0f;
    float m_StepOffset = 0.3f;
    float m_SkinWidth = 0.08f;
    float m_MinMoveDistance = 0.0f;
    Vector3f m_Center = Vector3f::zero();

    PhysicsController* GetKitController() const { return m_Controller; }
    int GetCollisionFlags() const { return m_CollisionFlags; }
    bool IsGrounded() const { return (m_CollisionFlags & kCollidedBelow) != 0; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

private:
    float m_Height = 2.0f;
    float m_Radius = 0.3f;
    PhysicsController* m_Controller = nullptr;
    bool m_CollisionSwitch = true;
    bool m_MovingTransform = false;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity = Vector3f::zero();
    int m_CollisionFlags = 0;
};
