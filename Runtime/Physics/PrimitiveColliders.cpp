#include "Runtime/Physics/PrimitiveColliders.h"

#include <algorithm>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The sizes Reset gives, and that fitting falls back to when there is no mesh to fit.
constexpr float kDefaultRadius = 0.5f;
constexpr float kDefaultCapsuleHeight = 1.0f;
} // namespace

// ---------------------------------------------------------------------------------------------
// BoxCollider

BoxCollider::BoxCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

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
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f::one());
        SetCenter(Vector3f::zero());
    }
}

// With no kit shape there is nothing to resize or re-pose: the setters store.
void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    UpdateRigidbodyMass();
}

void BoxCollider::SetCenter(const Vector3f& center) { m_Center = center; }

template <class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

void BoxCollider::RegisterClass()
{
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
    UpdateRigidbodyMass();
}

void SphereCollider::SetCenter(const Vector3f& center) { m_Center = center; }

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

void CapsuleCollider::SetRadius(float radius)
{
    m_Radius = radius;
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    m_Height = height;
    UpdateRigidbodyMass();
}

void CapsuleCollider::SetCenter(const Vector3f& center) { m_Center = center; }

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
    outBounds = AABB(m_Center, extent);
    return true;
}
