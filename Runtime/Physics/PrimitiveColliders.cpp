/*
 * Keeps the size and centre of box, sphere and capsule colliders and carries them to their kit
 * shapes. The fields hold unscaled local values, which the GetGlobal methods turn into kit sizes
 * with the transform's lossy scale when asked. With a shape present, a size setter goes through
 * ScaleChanged and then updates the body's mass, while a centre or direction setter goes through
 * TransformChanged, which re-poses the shape. Without a shape the setters just store the field,
 * and Create reads it later.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The sizes Reset gives, and that fitting falls back to when there is no mesh to fit.
constexpr float kDefaultRadius = 0.5f;
// With the default radius of 0.5 this height leaves no straight part: at unit scale 1 - 2 * 0.5 is
// 0, raised to kPrimitiveMinSize, so a capsule with these defaults is practically a sphere.
constexpr float kDefaultCapsuleHeight = 1.0f;
// The least kit size of spheres and capsules, so that zero or negative fields stay legal.
constexpr float kPrimitiveMinSize = 0.00001f;
// The flags of a centre change: position | rotation | shape changed.
constexpr int kPrimitiveCenterChanged = static_cast<int>(0x80000003u);

Vector3f PrimitiveLossyScale(const Collider& collider)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    return transform != nullptr ? transform->GetLossyScale() : Vector3f::one();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// BoxCollider

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

// Writes the fields directly, not through the setters as ResetFittedToObject does, so these
// assignments do not update an existing shape.
void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f::zero();
    m_Size = Vector3f::one();
}

void BoxCollider::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    AABB bounds;
    if (GetLocalBoundsForFitting(bounds))
    {
        // Extents are half sizes: extents (1, 2, 0.5) give size (2, 4, 1).
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f::one());
        SetCenter(Vector3f::zero());
    }
}

void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    if (GetShape() == nullptr)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (GetShape() != nullptr)
        TransformChanged(kPrimitiveCenterChanged);
}

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A remap pass ends after the base part: the size and centre are plain numbers, with no object
    // references to remap. The other two colliders do the same.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

void BoxCollider::RegisterClass()
{
    // The base class has to be known before a class that names it as parent. Whichever collider
    // registers first brings Collider in, and the test keeps the others from registering it again.
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(BoxCollider), &ProduceObjectOfClass<BoxCollider>,
                              false);
}

void BoxCollider::RegisterClassID() { RegisterClassCallbacks(kClassID, &BoxCollider::RegisterClass, nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------------------------
// SphereCollider

SphereCollider::SphereCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = kDefaultRadius;
    m_Center = Vector3f::zero();
}

void SphereCollider::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    AABB bounds;
    if (GetLocalBoundsForFitting(bounds))
    {
        // The sphere reaches the farthest face, not the corners: extents (1, 2, 0.5) give radius
        // 2, while a corner lies about 2.29 from the centre.
        SetRadius(std::max({bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z}));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(kDefaultRadius);
        SetCenter(Vector3f::zero());
    }
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (GetShape() == nullptr)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (GetShape() != nullptr)
        TransformChanged(kPrimitiveCenterChanged);
}

template <class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

void SphereCollider::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(SphereCollider),
                              &ProduceObjectOfClass<SphereCollider>, false);
}

void SphereCollider::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &SphereCollider::RegisterClass, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// CapsuleCollider

CapsuleCollider::CapsuleCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = kDefaultRadius;
    m_Height = kDefaultCapsuleHeight;
    m_Direction = 1;
    m_Center = Vector3f::zero();
}

void CapsuleCollider::ResetFittedToObject()
{
    Super::ResetFittedToObject();
    AABB bounds;
    if (GetLocalBoundsForFitting(bounds))
    {
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(bounds.m_Extent.y * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(kDefaultRadius);
        SetHeight(kDefaultCapsuleHeight);
        SetCenter(Vector3f::zero());
    }
}

// Radius and height are pushed together, because the kit's height is the part between the caps and
// shrinks as the radius grows: at unit scale and height 4, going from radius 0.5 to 1 takes it
// from 3 to 2.
void CapsuleCollider::ApplySizeToShape()
{
    if (GetShape() == nullptr)
        return;
    ScaleChanged();
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    ApplySizeToShape();
}

void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    ApplySizeToShape();
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (GetShape() != nullptr)
        TransformChanged(kPrimitiveCenterChanged);
}

void CapsuleCollider::SetDirection(int direction)
{
    // Stored unchecked, since the code that reads it treats anything but 0 and 2 as 1. A new
    // direction changes only the pose, as GetGlobalExtents does not read it, so no size is
    // re-applied.
    m_Direction = direction;
    if (GetShape() != nullptr)
        TransformChanged(kPrimitiveCenterChanged);
}

template <class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

void CapsuleCollider::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(CapsuleCollider),
                              &ProduceObjectOfClass<CapsuleCollider>, false);
}

void CapsuleCollider::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &CapsuleCollider::RegisterClass, nullptr, nullptr, nullptr);
}

bool BoxCollider::GetLocalShapeBounds(AABB& outBounds) const
{
    outBounds = AABB(m_Center, m_Size * 0.5f);
    return true;
}

bool SphereCollider::GetLocalShapeBounds(AABB& outBounds) const
{
    outBounds = AABB(m_Center, Vector3f(m_Radius, m_Radius, m_Radius));
    return true;
}

bool CapsuleCollider::GetLocalShapeBounds(AABB& outBounds) const
{
    // Along the capsule's axis it reaches half its height, but never less than its radius.
    Vector3f extent(m_Radius, m_Radius, m_Radius);
    const int axis = (m_Direction == 0 || m_Direction == 2) ? m_Direction : 1;
    const float along = std::max(m_Height * 0.5f, m_Radius);
    (axis == 0 ? extent.x : axis == 1 ? extent.y : extent.z) = along;
    // Direction 0 with radius 0.5 and height 4 gives extents (2, 0.5, 0.5).
    outBounds = AABB(m_Center, extent);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The kit shapes

Vector3f BoxCollider::GetGlobalExtents() const
{
    // Taking absolute values keeps mirrored scales positive: size (1, 2, 3) under scale (-2, 1,
    // 0.5) gives (1, 1, 0.75). There is no minimum as for the sphere and capsule, so a zero size
    // stays zero.
    const Vector3f scale = PrimitiveLossyScale(*this);
    return {std::fabs(m_Size.x * scale.x * 0.5f), std::fabs(m_Size.y * scale.y * 0.5f), std::fabs(m_Size.z * scale.z * 0.5f)};
}

float SphereCollider::GetGlobalRadius() const
{
    const Vector3f scale = PrimitiveLossyScale(*this);
    // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 under scale (1, -3,
    // 2) gives 1.5.
    const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    return std::max(kPrimitiveMinSize, std::fabs(m_Radius * largest));
}

void CapsuleCollider::GetGlobalExtents(float& radius, float& height) const
{
    const Vector3f scale = PrimitiveLossyScale(*this);
    // The larger of the x and z scales applies to the radius and the y scale to the height: radius
    // 0.5 and height 2 under scale (1, 3, 2) give rs 1 and hs 6, so the height between the caps is
    // 6 - 2 = 4.
    const float rs = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
    const float hs = std::max(kPrimitiveMinSize, std::fabs(m_Height * scale.y));
    radius = std::max(kPrimitiveMinSize, rs);
    // When the caps use up the whole height, the difference is zero or below: rs 1 and hs 1 give
    // -1, which the minimum lifts to 0.00001.
    height = std::max(kPrimitiveMinSize, hs - 2.0f * rs);
}

bool CapsuleCollider::GetGlobalPose(PhysicsPose& outPose) const
{
    Transform* transform = GetColliderTransform();
    if (transform == nullptr)
        return false;
    Quaternionf rotation = transform->GetRotation();
    // Sine and cosine of 45 degrees, since a quaternion holds half the angle of its 90 degree
    // turn. The turn is multiplied on the right so that it acts in the capsule's own space, before
    // the transform's rotation. The turn about Z takes Y to minus X, which is just as good for a
    // shape with two equal ends.
    constexpr float kHalfRoot = 0.70710678f;
    if (m_Direction == 0)
        rotation = rotation * Quaternionf{0.0f, 0.0f, kHalfRoot, kHalfRoot}; // a quarter turn about Z: Y onto X
    else if (m_Direction == 2)
        rotation = rotation * Quaternionf{kHalfRoot, 0.0f, 0.0f, kHalfRoot}; // a quarter turn about X: Y onto Z
    outPose = ToKitPose(transform->TransformPoint(m_Center), rotation);
    return true;
}

void BoxCollider::Create(const Rigidbody* excluded)
{
    // Drops any previous shape first, so creating again does not leave two. The description is
    // given the scaled size only; the pose is the business of GetShapeWorldPose.
    Cleanup();
    PhysicsShapeDesc desc;
    desc.kind = kPhysicsShapeBox;
    desc.halfExtents = ToKitVec(GetGlobalExtents());
    CreateShape(desc, excluded);
}

void SphereCollider::Create(const Rigidbody* excluded)
{
    Cleanup();
    PhysicsShapeDesc desc;
    desc.kind = kPhysicsShapeSphere;
    desc.radius = GetGlobalRadius();
    CreateShape(desc, excluded);
}

void CapsuleCollider::Create(const Rigidbody* excluded)
{
    Cleanup();
    PhysicsShapeDesc desc;
    desc.kind = kPhysicsShapeCapsule;
    GetGlobalExtents(desc.radius, desc.height);
    CreateShape(desc, excluded);
}

bool BoxCollider::GetShapeWorldPose(PhysicsPose& outPose) { return GetWorldPoseAtPoint(m_Center, outPose); }

bool SphereCollider::GetShapeWorldPose(PhysicsPose& outPose) { return GetWorldPoseAtPoint(m_Center, outPose); }

bool CapsuleCollider::GetShapeWorldPose(PhysicsPose& outPose)
{
    if (!GetGlobalPose(outPose))
        return false;
    // Refuses a pose with an infinite or not-a-number component. outPose is already overwritten by
    // then, so callers must go by the result.
    const float v[7] = {outPose.position.x, outPose.position.y, outPose.position.z, outPose.rotation.x,
                        outPose.rotation.y, outPose.rotation.z, outPose.rotation.w};
    for (float f : v)
        if (!std::isfinite(f))
            return false;
    return true;
}

void BoxCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    RepositionShape(flags);
}

void SphereCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    RepositionShape(flags);
}

void CapsuleCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    RepositionShape(flags);
}

void BoxCollider::ScaleChanged()
{
    // The kit's answer is checked here because box extents have no minimum that would keep them
    // legal.
    if (GetShape() != nullptr && !GetShape()->SetHalfExtents(ToKitVec(GetGlobalExtents())))
        ORVEL_ERROR_OBJECT(GetInstanceID(), "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.");
}

void SphereCollider::ScaleChanged()
{
    if (GetShape() != nullptr)
        GetShape()->SetRadius(GetGlobalRadius());
}

void CapsuleCollider::ScaleChanged()
{
    if (GetShape() == nullptr)
        return;
    float radius = 0.0f, height = 0.0f;
    GetGlobalExtents(radius, height);
    GetShape()->SetRadius(radius);
    GetShape()->SetHeight(height);
}

void BoxCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Transfer writes the fields directly, past the setters, so each setter is called with its own
    // field to bring an existing shape into line. Without a shape there is nothing to update.
    if (GetShape() != nullptr)
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

void SphereCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (GetShape() != nullptr)
    {
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

void CapsuleCollider::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (GetShape() != nullptr)
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        // m_Direction gets no setter call of its own here; it reaches the shape through the pose
        // that GetGlobalPose computes.
        TransformChanged(static_cast<int>(0x80000000u));
    }
    Super::AwakeAfterLoad(mode);
}
