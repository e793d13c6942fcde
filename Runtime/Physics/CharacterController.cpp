/*
 * Moves a game object by sweeping a capsule with the physics kit's controller and writing the
 * result back to the transform. Create builds the kit controller from the settings and the
 * transform, Cleanup gives it back, and the code between them does little while m_Controller is
 * null. SimpleMove and the root motion handler both work out a displacement and pass it to Move.
 * The kit's hits gather in the shared s_HitReport during the sweep, and Move delivers them as
 * messages before it stores the flags, velocity and new position. m_MovingTransform marks the
 * class's own transform writes, so that TransformChanged does not answer them.
 */
#include "Runtime/Physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/AnimatorMovePayload.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Lower bound for the kit's radius and height, so that a zero radius or a height used up by the
// caps still gives a size above 0.
constexpr float kControllerMinSize = 0.00001f;
// While this is null the hit message still goes out with its record, but with a null scripting
// object.
ControllerHitObjectMaker s_HitObjectMaker = nullptr;

// The kit's reports of one move, gathered while it runs and delivered once it is over.
struct ControllerHitReport final : PhysicsControllerHitReport
{
    // Holds raw pointers to controllers and colliders, so Move empties it right after the sweep
    // that filled it.
    std::vector<ControllerColliderHitRecord> pending;
    void OnShapeHit(const PhysicsControllerHit& hit) override
    {
        auto* controller = static_cast<CharacterController*>(hit.controller->userData);
        auto* collider = static_cast<Collider*>(hit.shape->userData);
        // Both userData pointers are set by the components themselves (Create does it for
        // controllers), so a null one means a shape with no component to report.
        if (controller == nullptr || collider == nullptr || collider->GetClassID() == CharacterController::kClassID)
            return; // hits on other controllers are not reported
        GameObject* gameObject = controller->GetGameObjectPtr();
        if (gameObject == nullptr)
            return;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager != nullptr)
            manager->CountControllerHit();
        // A hit is queued when a component handles the message or when the event log is on. Move
        // therefore asks about the handler again before it sends anything.
        const bool handled = gameObject->WillHandleMessage(kControllerColliderHit);
        if (!handled && (manager == nullptr || !manager->HasEventLog()))
            return;
        ControllerColliderHitRecord record;
        record.controller = controller;
        record.collider = collider;
        record.point = FromKitVec(hit.point);
        record.normal = FromKitVec(hit.normal);
        record.moveDirection = FromKitVec(hit.direction);
        record.moveLength = hit.length;
        pending.push_back(record);
    }
};
// One object serves every controller: Create stores its address in each kit controller, so it must
// outlive them all, and static storage sees to that.
ControllerHitReport s_HitReport;

void OnCharacterControllerAnimatorMove(Object* receiver, int, MessageData& data)
{
    // Without a time manager the delta is 0: the vertical speed gains nothing and the falling part
    // of the move is 0.
    AnimatorMovePayload* payload = GetAnimatorMovePayload(data);
    if (payload == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    static_cast<CharacterController*>(receiver)->OnAnimatorMove(*payload, time != nullptr ? time->GetDeltaTime() : 0.0f);
}

// Gives null when the component has no game object, so callers test one pointer instead of two.
Transform* ControllerTransformOf(const Component& c)
{
    GameObject* gameObject = c.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}
} // namespace

void SetControllerHitObjectMaker(ControllerHitObjectMaker maker) { s_HitObjectMaker = maker; }

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

// Cleanup is virtual, and once the base destructor runs a virtual call no longer reaches this
// class, so the kit controller has to be released here.
CharacterController::~CharacterController() { CharacterController::Cleanup(); }

void CharacterController::Reset()
{
    // The fields are written directly, without ScaleChanged, so a live kit controller keeps its
    // sizes until ScaleChanged or Create next runs.
    Super::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.0f;
    m_Center = Vector3f::zero();
}

void CharacterController::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    AABB bounds;
    if (GetLocalBoundsForFitting(bounds))
    {
        // Measured from the local origin to the far side of the bounds: centre x 0.5 with extent 1
        // gives 1.5, if z gives no more. The height below doubles the top edge in the same way:
        // centre y 0 with extent 1 gives 2.
        SetRadius(std::max(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.z + bounds.m_Extent.z));
        SetHeight(2.0f * (bounds.m_Center.y + bounds.m_Extent.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

template <class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    // Calls Component's part and passes over Collider's, so no field that Collider would store
    // belongs to this stored form.
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass deals with object references, and the fields below hold none.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

void CharacterController::GetKitRadiusAndHeight(float& radius, float& height) const
{
    Transform* transform = ControllerTransformOf(*this);
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f::one();
    // The capsule is round, so one factor has to serve both x and z; the larger magnitude wins and
    // mirrored scales count as positive.
    const float m = std::max(std::fabs(s.x), std::fabs(s.z));
    radius = std::max(kControllerMinSize, m_Radius * m);
    // The kit's height runs between the cap centres, so both caps come off. Height 2 and radius
    // 0.3 at scale 1 give 2 - 0.6 = 1.4; height 0.5 would give -0.1 and is raised to the minimum,
    // which leaves nearly a sphere.
    height = std::max(kControllerMinSize, std::max(kControllerMinSize, std::fabs(m_Height * s.y)) - 2.0f * m_Radius * m);
}

void CharacterController::SetRadius(float radius)
{
    // Stored as given; the lower bound is applied in GetKitRadiusAndHeight, on the way to the kit.
    m_Radius = radius;
    ScaleChanged();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ScaleChanged();
}

void CharacterController::ScaleChanged()
{
    // Without a kit controller the new size waits in the fields until Create reads it.
    if (m_Controller == nullptr)
        return;
    float radius, height;
    GetKitRadiusAndHeight(radius, height);
    m_Controller->SetRadius(radius);
    m_Controller->SetHeight(height);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    // A request for a trigger is logged, and false is stored whatever was asked.
    if (trigger)
        ORVEL_ERROR_OBJECT(GetInstanceID(), "A Character Controller cannot be a trigger.");
    Collider::SetIsTrigger(false);
}

void CharacterController::Create(const Rigidbody*)
{
    PhysicsScene* scene = GetMainScene();
    Transform* transform = ControllerTransformOf(*this);
    if (scene == nullptr || transform == nullptr || GetGameObjectPtr() == nullptr)
        return;
    PhysicsControllerDesc desc;
    desc.position = ToKitVec(transform->TransformPoint(m_Center));
    // The kit takes the cosine of the steepest slope: 45 degrees gives about 0.707. Angles past 90
    // have a negative cosine and are held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit * 2.0f * 3.14159265f / 360.0f));
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.hitReport = &s_HitReport;
    desc.userData = this;
    GetKitRadiusAndHeight(desc.radius, desc.height);
    // Releases the controller of an earlier Create first, so a repeated call leaves one kit
    // controller and not two.
    CharacterController::Cleanup();
    m_Controller = scene->CreateController(desc);
    if (m_Controller == nullptr)
    {
        // The kit refuses a negative skin width or step offset: no shape, and Move does nothing.
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "The Character Controller on \"%s\" could not be created: its skin width (%g) and step offset (%g) "
                           "must not be negative",
                           GetGameObjectPtr()->GetName(), m_SkinWidth, m_StepOffset);
        return;
    }
    m_Controller->SetCollision(m_CollisionSwitch);
    PhysicsShape* shape = m_Controller->GetActor()->GetShapes().empty() ? nullptr : m_Controller->GetActor()->GetShapes()[0];
    if (shape != nullptr)
    {
        // OnShapeHit reads this pointer to find the collider, and so recognises and skips hits on
        // other controllers.
        shape->userData = this;
        shape->SetGroup(static_cast<uint16_t>(GetGameObjectPtr()->GetLayer()));
    }
    AdoptShape(shape);
}

void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
        return;
    // The shape belongs to the kit controller, so the collider lets go of it before the controller
    // is released.
    AdoptShape(nullptr);
    if (PhysicsScene* scene = &m_Controller->GetActor()->GetScene())
        scene->ReleaseController(m_Controller);
    m_Controller = nullptr;
}

void CharacterController::TransformChanged(int flags)
{
    // Changes made by Move and OnAnimatorMove themselves stop here. Without this test each move
    // would set the kit position again and clear the vertical speed, and a fall could not build
    // up.
    if (m_Controller == nullptr || m_MovingTransform)
        return;
    Transform* transform = ControllerTransformOf(*this);
    if (transform == nullptr)
        return;
    if ((flags & 8) != 0)
        ScaleChanged();
    if ((flags & 1) != 0)
    {
        // A position change from outside counts as a teleport: the capsule is placed without a
        // sweep, and the fall starts over from 0.
        m_Controller->SetPosition(ToKitVec(transform->TransformPoint(m_Center)));
        m_VerticalSpeed = 0.0f;
    }
}

bool CharacterController::GetLocalShapeBounds(AABB& outBounds) const
{
    // A capsule is never lower than its two caps: height 0.4 with radius 0.3 gives a half height
    // of 0.3, not 0.2. The values are local, without the transform's scale.
    outBounds = AABB(m_Center, Vector3f(m_Radius, std::max(m_Height * 0.5f, m_Radius), m_Radius));
    return true;
}

int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    // Kept for the velocity, which comes from the distance really covered and not from the
    // displacement asked for.
    const PhysicsVec3 before = m_Controller->GetPosition();
    m_Controller->ReportSceneChanged();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    uint32_t mask = 0xFFFFFFFFu;
    if (manager != nullptr && gameObject != nullptr)
    {
        // Bit n is set when this object's layer collides with layer n: layers 0 and 3 alone give
        // 9. Without a manager or a game object the mask keeps all 32 bits.
        mask = 0;
        for (int layer = 0; layer < 32; ++layer)
            if (manager->GetLayerCollision(gameObject->GetLayer(), layer))
                mask |= 1u << layer;
    }
    const int flags = int(m_Controller->Move(ToKitVec(displacement), mask, m_MinMoveDistance));

    const bool wasDisabled = Object::GetDisableImmediateDestroy();
    // Handlers run below while later records still hold raw collider pointers, so immediate
    // destruction is switched off, and the old setting is put back on both ways out.
    Object::SetDisableImmediateDestroy(true);
    // Taken out first: a move made from a handler gathers and delivers its own hits.
    std::vector<ControllerColliderHitRecord> hits;
    hits.swap(s_HitReport.pending);
    // Taken before any handler runs, so that the check after each message can look the object up
    // without reading a member of this first.
    const int id = GetInstanceID();
    for (const ControllerColliderHitRecord& record : hits)
    {
        if (manager != nullptr && manager->HasEventLog())
        {
            GameObject* hitObject = record.collider->GetGameObjectPtr();
            manager->LogEvent(FormatString("controller hit: \"%s\" touched \"%s\" at (%.2f, %.2f, %.2f)",
                                           gameObject != nullptr ? gameObject->GetName() : "", hitObject != nullptr ? hitObject->GetName() : "",
                                           record.point.x, record.point.y, record.point.z));
        }
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kControllerColliderHit))
            continue;
        MessageData data;
        // The message carries the address of a record in the local list, so it is good only while
        // the message is being sent.
        data.SetPointer(&record, kMessageParameterControllerColliderHit);
        data.m_ScriptingObject = s_HitObjectMaker != nullptr ? s_HitObjectMaker(record) : nullptr;
        gameObject->SendBuiltinMessage(kControllerColliderHit, data);
        // A handler that disabled or destroyed the controller ends the move here.
        if (Object::IDToPointer(id) == nullptr || m_Controller == nullptr)
        {
            // Leaves the stored flags, velocity and transform as they were before the move, since
            // the component may no longer exist.
            Object::SetDisableImmediateDestroy(wasDisabled);
            return flags;
        }
    }
    Object::SetDisableImmediateDestroy(wasDisabled);

    m_CollisionFlags = flags;
    // Landing ends the fall, while an upward speed is kept.
    if ((flags & kCollidedBelow) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const PhysicsVec3 after = m_Controller->GetPosition();
    TimeManager* time = GetTimeManager();
    const float inverse = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
    // The guarded inverse: a paused frame (delta time ~0) gives no infinite velocity.
    const float safeInverse = std::isfinite(inverse) && inverse > 0.0f && (time == nullptr || time->GetDeltaTime() > 0.00001f) ? inverse : 1.0f;
    // At a delta time of 0.02 the inverse is 50, so 0.1 units covered give a velocity of 5. With
    // the fallback of 1 the velocity is simply the distance covered.
    m_Velocity = (FromKitVec(after) - FromKitVec(before)) * safeInverse;
    if (Transform* transform = ControllerTransformOf(*this))
    {
        m_MovingTransform = true;
        transform->MoveLocalPointTo(FromKitVec(after), m_Center);
        m_MovingTransform = false;
    }
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed, float deltaTime)
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const float gravity = manager != nullptr ? manager->GetGravity().y : PhysicsManager::kDefaultGravity.y;
    m_VerticalSpeed += gravity * deltaTime;
    // IsGrounded tells of the previous move. On the ground the fall is limited to one frame's
    // gravity: at -9.81 and 0.02 s a speed of -5 becomes -0.196, which still presses the capsule
    // down so that the next move can meet the ground again.
    if (IsGrounded() && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = std::max(m_VerticalSpeed, gravity * deltaTime);
    // speed.y is ignored; the vertical part comes from the gathered fall.
    const int flags = Move(Vector3f(speed.x * deltaTime, m_VerticalSpeed * deltaTime, speed.z * deltaTime));
    return (flags & kCollidedBelow) != 0;
}

void CharacterController::OnAnimatorMove(AnimatorMovePayload& payload, float deltaTime)
{
    if (!GetEnabled() || payload.m_Handled)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const Vector3f gravity = manager != nullptr ? manager->GetGravity() : PhysicsManager::kDefaultGravity;
    m_VerticalSpeed += gravity.y * deltaTime;
    const float weight = std::clamp(payload.m_GravityWeight, 0.0f, 1.0f);
    Vector3f move = payload.m_DeltaPosition;
    // With weight 0.25, a fall of -0.04 and an animated rise of 0.08 the result is -0.01 + 0.06 =
    // 0.05. Weight 1 takes the fall alone, weight 0 the animation alone.
    move.y = (deltaTime * m_VerticalSpeed) * weight + move.y * (1.0f - weight);
    Move(move);
    if (Transform* transform = ControllerTransformOf(*this))
    {
        // The same guard as in Move: a change notice from the rotation must not clear the vertical
        // speed.
        m_MovingTransform = true;
        transform->SetRotationUnnormalized(payload.m_Rotation);
        m_MovingTransform = false;
    }
    payload.m_Handled = true;
}

void CharacterController::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GameObject* gameObject = GetGameObjectPtr();
    // Runs on each awake of an active object; Create drops the earlier kit controller itself.
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Create(nullptr);
    Super::AwakeAfterLoad(mode);
}

void CharacterController::RegisterClass()
{
    // Collider is registered first if it is missing, so the order in which the classes are
    // registered does not matter.
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(CharacterController),
                              &ProduceObjectOfClass<CharacterController>, false);
}

void CharacterController::InitializeClass()
{
    RegisterMessageHandler(kClassID, kAnimatorMoveBuiltin, &OnCharacterControllerAnimatorMove, kMessageParameterRootMotion);
}

void CharacterController::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &CharacterController::RegisterClass, &CharacterController::InitializeClass, nullptr,
                           nullptr);
}
