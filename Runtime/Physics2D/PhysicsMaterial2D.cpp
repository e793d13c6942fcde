/*
 * Holds the friction and bounciness of a 2D surface, keeping both inside fixed ranges whether they
 * come from a setter or from a consistency check. Both paths use one clamp, so a checked value and
 * a set value obey the same limits. Nothing here reaches a Box2D fixture; the values are only
 * stored, streamed and handed out.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

namespace
{
// The low test comes first and the upper limit second: for bounciness 1.5 gives 1, -0.2 gives 0
// and 0.3 stays.
float ClampMaterial2DValue(float value, float low, float high)
{
    // NaN compares false both ways; it becomes the low end.
    return value >= low ? std::min(value, high) : low;
}
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterial2DValue(m_Friction, 0.0f, 100000.0f);
    m_Bounciness = ClampMaterial2DValue(m_Bounciness, 0.0f, 1.0f);
}

void PhysicsMaterial2D::SetFriction(float friction) { m_Friction = ClampMaterial2DValue(friction, 0.0f, 100000.0f); }
void PhysicsMaterial2D::SetBounciness(float bounciness) { m_Bounciness = ClampMaterial2DValue(bounciness, 0.0f, 1.0f); }

template <class TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    // The base part goes first and the order of the two values is the stored layout, so swapping
    // these lines would misread existing binary data.
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction", kMetaSimpleEditor);
    transfer.Transfer(m_Bounciness, "bounciness", kMetaSimpleEditor);
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

template void PhysicsMaterial2D::Transfer(BinaryWriteTransfer&);
template void PhysicsMaterial2D::Transfer(BinaryReadTransfer&);
template void PhysicsMaterial2D::Transfer(PPtrRemapTransfer&);
template void PhysicsMaterial2D::Transfer(TypeTreeBuildTransfer&);

void PhysicsMaterial2D::RegisterClass()
{
    // The base class record has to exist before a derived class can name it as its parent.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(PhysicsMaterial2D),
                              &ProduceObjectOfClass<PhysicsMaterial2D>, false);
}

void PhysicsMaterial2D::RegisterClassID() { RegisterClassCallbacks(kClassID, &PhysicsMaterial2D::RegisterClass, nullptr, nullptr, nullptr); }
