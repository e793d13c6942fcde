/*
 * Keeps a thin capsule shape in step with a centre, a length and the object's Transform. The
 * setters store their field first and then push the derived height or pose to the shape; without a
 * shape the value waits in the field for Create. Heights come from GetGlobalLength, while
 * GetShapeWorldPose turns the local centre and length into a pose. TransformChanged and
 * ScaleChanged repeat that work when the object moves or is scaled.
 */
#include "Runtime/Physics/RaycastCollider.h"

#include <algorithm>
#include <cmath>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/AABB.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

RaycastCollider::RaycastCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

void RaycastCollider::Reset()
{
    Super::Reset();
    m_Length = 1.0f;
}

void RaycastCollider::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    AABB bounds;
    if (GetLocalBoundsForFitting(bounds))
    {
        // The extent is half the size, so the ray runs from the middle of the bounds to their
        // bottom: bounds from y 0 to 2 give centre 1 and length 1.
        SetLength(bounds.m_Extent.y);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetLength(1.0f);
        SetCenter(Vector3f::zero());
    }
}

template <class TransferFunction>
void RaycastCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Length, "m_Length");
}

IMPLEMENT_OBJECT_SERIALIZE(RaycastCollider)

float RaycastCollider::GetGlobalLength() const
{
    Transform* transform = GetColliderTransform();
    const float scale = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    // A mirrored object still gets a positive height: length 2 at scale -3 gives 6. A zero scale
    // gives the lower limit, so the capsule never has zero height.
    return std::max(0.00001f, std::fabs(m_Length * scale));
}

void RaycastCollider::SetLength(float length)
{
    m_Length = length;
    if (GetShape() != nullptr)
        GetShape()->SetHeight(GetGlobalLength());
}

void RaycastCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    // Bits 1 and 2 renew only the pose, since the centre has no effect on the height.
    if (GetShape() != nullptr)
        TransformChanged(1 | 2);
}

// The middle is found in local space with the unscaled length, because TransformPoint applies the
// scale: centre y 1 and length 2 give a local middle of y 0. A middle that is not finite returns
// false, though outPose has been written by then.
bool RaycastCollider::GetShapeWorldPose(PhysicsPose& outPose)
{
    Transform* transform = GetColliderTransform();
    if (transform == nullptr)
        return false;
    // The kit capsule lies along its own Y axis about its middle: half a turn about X keeps it on
    // the ray and its middle goes half the length below the centre.
    const Vector3f middle = transform->TransformPoint(Vector3f(m_Center.x, m_Center.y - 0.5f * m_Length, m_Center.z));
    const Quaternionf rotation = transform->GetRotation() * Quaternionf{1.0f, 0.0f, 0.0f, -4.371139e-8f};
    outPose = ToKitPose(middle, rotation);
    return std::isfinite(middle.x) && std::isfinite(middle.y) && std::isfinite(middle.z);
}

void RaycastCollider::Create(const Rigidbody* excluded)
{
    Cleanup();
    PhysicsShapeDesc desc;
    desc.kind = kPhysicsShapeCapsule;
    desc.radius = GetIsTrigger() ? 0.05f : 0.00001f;
    desc.height = GetGlobalLength();
    desc.flags |= kShapeNoMass; // a ray carries no mass: the body's inertia comes from its other shapes
    CreateShape(desc, excluded);
}

void RaycastCollider::TransformChanged(int flags)
{
    if (GetShape() == nullptr)
        return;
    // Rigidbody::CreateActor stores the body in userData, so null here means the shape's actor
    // belongs to no body and its pose is set in the world instead.
    if (Rigidbody* body = static_cast<Rigidbody*>(GetShape()->GetActor().userData))
    {
        PhysicsPose pose;
        if (Transform* bodyTransform = body->GetGameObjectPtr() != nullptr ? body->GetGameObjectPtr()->GetTransformPtr() : nullptr)
            if (GetRelativePose(*bodyTransform, pose))
                GetShape()->SetLocalPose(pose);
    }
    else
        UpdateStaticPose();
    if ((flags & 8) != 0)
        ScaleChanged();
}

void RaycastCollider::ScaleChanged()
{
    if (GetShape() != nullptr)
        GetShape()->SetHeight(GetGlobalLength());
}

void RaycastCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (GetShape() != nullptr)
    {
        // Loading can overwrite the fields while a shape exists, so both go through their setters
        // to renew its height and pose.
        SetLength(m_Length);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

void RaycastCollider::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(RaycastCollider),
                              &ProduceObjectOfClass<RaycastCollider>, false);
}

void RaycastCollider::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &RaycastCollider::RegisterClass, nullptr, nullptr, nullptr);
}
