/*
 * Keeps a kit material in step with the stored friction and bounce values. AwakeAfterLoad does the
 * work: it turns the fields into a description with BuildDesc, creates the kit material the first
 * time and updates it in place afterwards, then derives the anisotropy values. If this is the
 * manager's default material, its description is also copied to the scene's material 0. The kit
 * material is given back in the destructor through ReleaseKitMaterial.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <cmath>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The kit's combine modes are 0..3; another stored value is taken as the average.
PhysicsCombineMode PhysicMaterialCombineMode(int value)
{
    // The range test comes before the cast, so a stored 7 or -1 becomes kCombineAverage instead of
    // an enum value the kit does not know.
    return value >= kCombineAverage && value <= kCombineMaximum ? static_cast<PhysicsCombineMode>(value) : kCombineAverage;
}
} // namespace

PhysicMaterial::PhysicMaterial(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

PhysicMaterial::~PhysicMaterial() { ReleaseKitMaterial(); }

void PhysicMaterial::Reset()
{
    Super::Reset();
    // Only the fields change here; an existing kit material keeps its old values until
    // AwakeAfterLoad sends the new ones.
    m_DynamicFriction = 0.4f;
    m_StaticFriction = 0.4f;
    m_Bounciness = 0.0f;
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_FrictionDirection2 = Vector3f::zero();
    m_DynamicFriction2 = 0.0f;
    m_StaticFriction2 = 0.0f;
}

PhysicsMaterialDesc PhysicMaterial::BuildDesc() const
{
    PhysicsMaterialDesc desc;
    // Friction goes out as stored, unlike the restitution and combine modes, which are brought
    // into range here.
    desc.dynamicFriction = m_DynamicFriction;
    desc.staticFriction = m_StaticFriction;
    // Restitution lives in 0..1; a negative value or one that is not a number bounces nothing.
    desc.restitution = m_Bounciness > 0.0f ? std::fmin(m_Bounciness, 1.0f) : 0.0f;
    desc.frictionCombine = PhysicMaterialCombineMode(m_FrictionCombine);
    desc.restitutionCombine = PhysicMaterialCombineMode(m_BounceCombine);
    return desc;
}

void PhysicMaterial::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Without a scene nothing below runs, so the kit material and the anisotropy values stay as
    // they were.
    PhysicsScene* scene = GetMainScene();
    if (scene == nullptr)
        return;
    const PhysicsMaterialDesc desc = BuildDesc();
    if (m_Material == nullptr)
    {
        m_Material = scene->CreateMaterial(desc);
        if (m_Material == nullptr)
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid physics material %s", GetName());
            // A refused creation leaves index 0, the slot ApplyToDefaultMaterial writes to, while
            // ForgetKitMaterial leaves -1. m_Material stays null, so the next load tries to create
            // it again.
            m_MaterialIndex = 0;
            return;
        }
        m_MaterialIndex = m_Material->GetIndex();
    }
    else if (!m_Material->SetDesc(desc))
        ORVEL_ERROR_OBJECT(GetInstanceID(), "Invalid physics material %s", GetName());

    const float length = Magnitude(m_FrictionDirection2);
    // A direction shorter than 0.1 counts as none, which also keeps the division below away from
    // zero. (0.3, 0, 0.4) has length 0.5 and becomes (0.6, 0, 0.8); (0.05, 0, 0) gives a zero
    // direction and no anisotropy.
    m_Anisotropic = length >= 0.1f;
    m_AnisotropyDirection = m_Anisotropic ? m_FrictionDirection2 / length : Vector3f::zero();

    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetDefaultMaterial() == this)
        ApplyToDefaultMaterial();
}

void PhysicMaterial::ApplyToDefaultMaterial()
{
    PhysicsScene* scene = GetMainScene();
    if (scene == nullptr || m_Material == nullptr)
        return;
    // Material 0 is a separate kit object, so it receives a copy of the description and must be
    // written again after each change to this one.
    scene->GetMaterialFromIndex(0)->SetDesc(m_Material->GetDesc());
}

// Drops the pointer without releasing anything, for use once the kit material is already gone or
// given back.
void PhysicMaterial::ForgetKitMaterial()
{
    m_Material = nullptr;
    m_MaterialIndex = -1;
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_Material != nullptr)
    {
        // With no scene left there is nothing to hand the material back to, so the pointer is only
        // forgotten.
        if (PhysicsScene* scene = GetMainScene())
            scene->ReleaseMaterial(m_Material);
    }
    ForgetKitMaterial();
}

template <class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // No field of this class refers to another object, so the remap pass has nothing more to
    // visit.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // The stored names lack the m_ prefix and belong to the data format. The index and the
    // anisotropy values are not stored, since AwakeAfterLoad works them out again.
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
    transfer.Transfer(m_FrictionDirection2, "frictionDirection2");
    transfer.Transfer(m_DynamicFriction2, "dynamicFriction2");
    transfer.Transfer(m_StaticFriction2, "staticFriction2");
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

void PhysicMaterial::RegisterClass()
{
    // The base class is registered first if it has no record yet, so the order in which the
    // classes are registered does not matter here.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(PhysicMaterial),
                              &ProduceObjectOfClass<PhysicMaterial>, false);
}

void PhysicMaterial::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &PhysicMaterial::RegisterClass, nullptr, nullptr, nullptr);
}
