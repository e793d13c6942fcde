/*
 * Simulates a mesh as a kit cloth in the main scene, with attachments to collider shapes, pressure
 * and tearing. Create builds the kit cloth from the stored fields; the setters store a value, note
 * in m_WakePending that it changed, and push it to the live cloth, rebuilding through Create where
 * the kit cannot change it in place. Each fixed step and render update compares the particle count
 * with the cooked one to detect tearing, which ends pressure until the next Create.
 */
#include "Runtime/Physics/InteractiveCloth.h"

#include <algorithm>

#include "Platform/Physics/PhysicsCloth.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace Orvel
{
namespace
{
// Used both in SetDensity and in Create, because a density that comes from loading has not passed
// through the setter.
constexpr float kMinClothDensity = 0.00001f;

// Tells whether the value really changed, so that writing the same number again does not ask for a
// wake-up.
bool StoreInteractiveValue(float& field, float value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

template <class TransferFunction>
void ClothAttachment::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Collider, "m_Collider");
    transfer.Transfer(m_TwoWayInteraction, "m_TwoWayInteraction");
    transfer.Transfer(m_Tearable, "m_Tearable");
}

InteractiveCloth::InteractiveCloth(MemoryLabel label, ObjectCreationMode mode) : Cloth(label, mode) {}

// Unlinks the member node before its memory goes, so the manager's list keeps no dangling entry.
InteractiveCloth::~InteractiveCloth() { BaseBehaviourManager::RemoveBehaviour(m_FixedNode); }

void InteractiveCloth::Reset()
{
    Super::Reset();
    m_Friction = 0.5f;
    m_Density = 1.0f;
    m_Pressure = 0;
    m_CollisionResponse = 0;
    m_AttachmentTearFactor = 0.5f;
    m_AttachmentResponse = 0.2f;
    m_TearFactor = 0;
}

template <class TransferFunction>
void InteractiveCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The mesh and the attached colliders stay outside the guard because they hold references a
    // remap pass must see; the plain numbers between them are skipped. The call order is the
    // stored layout.
    transfer.Transfer(m_Mesh, "m_Mesh");
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Friction, "m_Friction");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_Pressure, "m_Pressure");
        transfer.Transfer(m_CollisionResponse, "m_CollisionResponse");
        transfer.Transfer(m_AttachmentTearFactor, "m_AttachmentTearFactor");
        transfer.Transfer(m_AttachmentResponse, "m_AttachmentResponse");
        transfer.Transfer(m_TearFactor, "m_TearFactor");
    }
    transfer.Transfer(m_AttachedColliders, "m_AttachedColliders");
}

IMPLEMENT_OBJECT_SERIALIZE(InteractiveCloth)

void InteractiveCloth::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedNode, -1); }

void InteractiveCloth::RemoveFromManager() { BaseBehaviourManager::RemoveBehaviour(m_FixedNode); }

void InteractiveCloth::SetFriction(float value)
{
    value = ValidateClothValue(value, false, true);
    m_WakePending |= StoreInteractiveValue(m_Friction, value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFriction(value);
}

void InteractiveCloth::SetDensity(float value)
{
    value = ValidateClothValue(value, true, false);
    // A density of 0 becomes 0.00001, so the kit is not given a massless cloth.
    if (value <= 0)
        value = kMinClothDensity;
    m_WakePending |= StoreInteractiveValue(m_Density, value);
    // The kit cannot change a live cloth's density: it is made anew.
    if (m_KitCloth != nullptr && m_KitCloth->GetDensity() != m_Density)
        Create();
}

void InteractiveCloth::SetPressure(float value)
{
    value = ValidateClothValue(value, false, false);
    m_WakePending |= StoreInteractiveValue(m_Pressure, value);
    if (m_KitCloth == nullptr)
        return;
    // A torn cloth stores the new pressure but does not apply it. Create resets m_Torn, so the
    // stored value takes effect on the rebuilt cloth.
    if (value > 0 && !m_Torn)
    {
        m_KitCloth->SetPressure(value);
        // The current flags are read and written back, so the other flags stay as they are.
        m_KitCloth->SetFlags(m_KitCloth->GetFlags() | kClothPressure);
    }
    else
        m_KitCloth->SetFlags(m_KitCloth->GetFlags() & ~kClothPressure);
}

void InteractiveCloth::SetCollisionResponse(float value)
{
    value = ValidateClothValue(value, false, false);
    m_WakePending |= StoreInteractiveValue(m_CollisionResponse, value);
    if (m_KitCloth == nullptr)
        return;
    if (value > 0)
    {
        m_KitCloth->SetCollisionResponseCoefficient(value);
        m_KitCloth->SetFlags(m_KitCloth->GetFlags() | kClothTwoWayCollision);
    }
    else
        m_KitCloth->SetFlags(m_KitCloth->GetFlags() & ~kClothTwoWayCollision);
}

void InteractiveCloth::SetTearFactor(float value)
{
    value = ValidateClothValue(value, false, false);
    m_WakePending |= StoreInteractiveValue(m_TearFactor, value);
    if (m_KitCloth == nullptr)
        return;
    // Rebuilds only when tearing switches on or off. Going from 0 to 0.5 calls Create; going from
    // 0.5 to 0.75 keeps the cloth and passes 1.75 to the kit.
    if (((m_KitCloth->GetFlags() & kClothTearable) != 0) != (value > 0))
        Create(); // the tear capacity changes: the cloth is made anew
    else if (value > 0)
        m_KitCloth->SetTearFactor(value + 1);
}

void InteractiveCloth::SetAttachmentTearFactor(float value)
{
    value = ValidateClothValue(value, false, false);
    m_WakePending |= StoreInteractiveValue(m_AttachmentTearFactor, value);
    // The kit's factor is the stored one plus 1, as in Create: 0.5 becomes 1.5.
    if (m_KitCloth != nullptr && value > 0)
        m_KitCloth->SetAttachmentTearFactor(value + 1);
}

void InteractiveCloth::SetAttachmentResponse(float value)
{
    value = ValidateClothValue(value, false, true);
    m_WakePending |= StoreInteractiveValue(m_AttachmentResponse, value);
    if (m_KitCloth != nullptr)
        m_KitCloth->SetAttachmentResponseCoefficient(value);
}

bool InteractiveCloth::AttachToCollider(Collider* collider, bool tearable, bool twoWay)
{
    // An empty slot in the attachment list does not count as a failure.
    if (collider == nullptr)
        return true;
    // The collider may not have made its shape yet, so it is asked to before GetShape is read. It
    // can still be without one, for example when disabled, and the attachment then fails.
    collider->EnsureCreated();
    PhysicsShape* shape = collider->GetShape();
    if (shape == nullptr || m_KitCloth == nullptr)
        return false;
    if (!m_KitCloth->AttachToShape(shape, (twoWay ? kClothAttachmentTwoWay : 0) | (tearable ? kClothAttachmentTearable : 0)))
        return false;
    m_WakePending = true;
    return true;
}

void InteractiveCloth::Create()
{
    // The old cloth goes first, so every early return below leaves the component without a kit
    // cloth.
    DestroyKitCloth();
    Mesh* mesh = m_Mesh;
    m_MeshInUse = mesh;
    // Recorded before the early return, so AwakeAfterLoad can tell by ID whether loading brought a
    // different mesh.
    m_MeshInUseID = m_Mesh.GetInstanceID();
    PhysicsScene* scene = GetMainScene();
    if (mesh == nullptr || scene == nullptr)
        return;
    m_Torn = false;
    const bool tearable = m_TearFactor > 0;
    // The last argument depends on whether the cloth can tear, which is why SetTearFactor has to
    // rebuild when that changes.
    if (!SetupMeshData(true, false, tearable ? 2 : 1))
        return;
    PhysicsClothDesc desc;
    // The default pose is used because the cloth's vertices are already in world space.
    desc.globalPose = PhysicsPose();
    const bool cooked = SetupClothDesc(desc, true);
    desc.density = std::max(m_Density, kMinClothDensity);
    desc.pressure = m_Pressure;
    desc.friction = m_Friction;
    if (tearable)
        desc.tearFactor = m_TearFactor + 1;
    desc.collisionResponseCoefficient = m_CollisionResponse;
    desc.attachmentTearFactor = m_AttachmentTearFactor + 1;
    desc.attachmentResponseCoefficient = m_AttachmentResponse;
    if (m_Pressure > 0)
        desc.flags |= kClothPressure;
    if (m_CollisionResponse > 0)
        desc.flags |= kClothTwoWayCollision;
    if (tearable)
        desc.flags |= kClothTearable;
    if (!cooked)
        return;
    m_KitCloth = PhysicsCreateCloth(*scene, desc);
    if (m_KitCloth == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "The physics kit refused the cloth of \"%s\"", GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : "");
        // No cloth took over the cooked mesh, so it has to be released here or it would leak.
        PhysicsReleaseClothMesh(desc.mesh);
        return;
    }
    m_KitScene = scene;
    // Keeps the starting place of the simulated vertices only, as the baseline for
    // GetLargestDisplacement; the peak starts again from 0 with it.
    m_StartPositions.assign(m_Positions.begin(), m_Positions.begin() + m_SimVertexCount);
    m_PeakDisplacement = 0;
    // Comes last because AttachToCollider needs m_KitCloth. Its result is ignored, so one failed
    // attachment does not stop the others.
    for (const ClothAttachment& attachment : m_AttachedColliders)
        AttachToCollider(attachment.m_Collider, attachment.m_Tearable, attachment.m_TwoWayInteraction);
}

void InteractiveCloth::CheckTearing()
{
    // Tearing splits vertices and adds particles. With 100 cooked vertices, 100 particles mean an
    // intact cloth and 101 a torn one.
    if (m_KitCloth == nullptr || m_KitCloth->GetParticleCount() <= int(m_CookedVertexCount))
        return;
    m_Torn = true;
    // Pressure needs a closed cloth; m_Torn keeps SetPressure from switching it on again.
    m_KitCloth->SetFlags(m_KitCloth->GetFlags() & ~kClothPressure);
}

void InteractiveCloth::FixedUpdate()
{
    Super::FixedUpdate();
    if (m_KitCloth != nullptr)
    {
        CheckTearing();
        m_PeakDisplacement = std::max(m_PeakDisplacement, GetLargestDisplacement());
    }
}

void InteractiveCloth::UpdateRenderData()
{
    // Checked before the base fills the render data, so m_Torn is up to date by then.
    CheckTearing();
    Super::UpdateRenderData();
}

void InteractiveCloth::Suspend()
{
    Super::Suspend();
    // The cloth is kept and held still without collisions; Resume clears exactly these two flags.
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFlags(m_KitCloth->GetFlags() | kClothStatic | kClothDisableCollision);
}

void InteractiveCloth::Resume()
{
    Super::Resume();
    if (m_KitCloth != nullptr)
        m_KitCloth->SetFlags(m_KitCloth->GetFlags() & ~(kClothStatic | kClothDisableCollision));
}

void InteractiveCloth::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if (m_KitCloth != nullptr)
    {
        // Compares IDs, not pointers, against the mesh the live cloth was built from.
        if (m_Mesh.GetInstanceID() != m_MeshInUseID)
            Create();
        // Loading wrote the fields directly, so the values go through the setters to be validated
        // and pushed to the kit. The tear factor and density come last because either may rebuild
        // the cloth. If Create above left no cloth, the setters only store.
        const float friction = m_Friction, pressure = m_Pressure, response = m_CollisionResponse, attachmentTear = m_AttachmentTearFactor,
                    attachmentResponse = m_AttachmentResponse, tear = m_TearFactor, density = m_Density;
        SetFriction(friction);
        SetPressure(pressure);
        SetCollisionResponse(response);
        SetAttachmentTearFactor(attachmentTear);
        SetAttachmentResponse(attachmentResponse);
        SetTearFactor(tear);
        SetDensity(density);
    }
    Super::AwakeAfterLoad(mode);
}

float InteractiveCloth::GetLargestDisplacement() const
{
    float largest = 0;
    // Stops at the shorter list, as the two can differ in length. Without start positions the
    // result is 0; moves of 0.2 and 0.5 give 0.5.
    for (size_t i = 0; i < m_StartPositions.size() && i < m_Positions.size(); ++i)
        largest = std::max(largest, Magnitude(m_Positions[i] - m_StartPositions[i]));
    return largest;
}

// Takes the largest peak of the cloths in the main scene, 0 without a scene. A peak is kept from
// step to step, so a cloth that has swung back still counts. The userData is cast to Cloth first
// and then down to InteractiveCloth, since a void pointer must return to the type it was stored
// as.
float LargestInteractiveClothDisplacement()
{
    PhysicsScene* scene = GetMainScene();
    float largest = 0;
    if (scene != nullptr)
        for (PhysicsCloth* cloth : PhysicsGetCloths(*scene))
            if (auto* component = static_cast<InteractiveCloth*>(static_cast<Cloth*>(cloth->userData)))
                largest = std::max(largest, component->GetPeakDisplacement());
    return largest;
}

// Counts kit cloths, so a component whose Create failed is not included.
int CountInteractiveCloths()
{
    PhysicsScene* scene = GetMainScene();
    return scene != nullptr ? int(PhysicsGetCloths(*scene).size()) : 0;
}

void InteractiveCloth::RegisterClass()
{
    // The parent record has to exist before this class is registered under it.
    if (Object::ClassIDToClassRecord(Cloth::kClassID) == nullptr)
        Cloth::RegisterClass();
    Object::RegisterClassInfo(kClassID, Cloth::kClassID, kClassName, sizeof(InteractiveCloth), &ProduceObjectOfClass<InteractiveCloth>,
                              false);
}

void InteractiveCloth::RegisterClassID() { RegisterClassCallbacks(kClassID, &InteractiveCloth::RegisterClass, nullptr, nullptr, nullptr); }
} // namespace Orvel
