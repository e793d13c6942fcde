/*
 * Builds a static height-field shape from terrain data and, on request, a capsule actor for each
 * suitable tree. Create first clears earlier state, then makes the shape, enters the collider in
 * the terrain's list and adds the trees; Cleanup undoes all of this and may be repeated.
 * m_LinkedTo remembers which terrain data holds the entry, independently of the data currently
 * assigned. If the terrain manager, the data or its height field is absent, Create leaves the
 * collider without a shape.
 */
#include "Runtime/Physics/TerrainCollider.h"

#include <cmath>

#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Services/ITerrainManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
constexpr int kTerrainWillBeDestroyed = 256;
constexpr uint32_t kTerrainShapeFlags = 0x120008;

// Plain function for the message table; the cast relies on being registered for this class's id
// only.
void OnTerrainColliderTerrainChanged(Object* receiver, int, MessageData& data)
{
    static_cast<TerrainCollider*>(receiver)->TerrainChanged(data.GetInt());
}

// Bit 0 wins over bit 1: masks 1 and 3 give group 2, mask 2 gives 1, and mask 4 gives 0.
uint16_t TreeActorGroup(uint32_t mask) { return (mask & 1) != 0 ? 2 : (mask & 2) != 0 ? 1 : 0; }
} // namespace

static_assert(TerrainCollider::kClassID == 154);

TerrainCollider::TerrainCollider(MemoryLabel label, ObjectCreationMode mode) : Collider(label, mode) {}

// The terrain's list holds a pointer to this collider, which must not outlive it.
TerrainCollider::~TerrainCollider() { Unlink(); }

template <class TransferFunction>
void TerrainCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The base part may end off alignment, and the stored form continues aligned. The reference
    // goes before the remap exit because a remap pass has to see it; the bool does not matter
    // there.
    transfer.Align();
    transfer.Transfer(m_TerrainData, "m_TerrainData");
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_CreateTreeColliders, "m_CreateTreeColliders");
}

IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

Object* TerrainCollider::GetTerrainData() const
{
    // Resolved by id at each call, so an asset that is gone gives null, as does an object of
    // another class.
    Object* object = Object::IDToPointer(m_TerrainData.GetInstanceID());
    return object != nullptr && IsDerivedFrom(object->GetClassID(), kTerrainDataClassID) ? object : nullptr;
}

void TerrainCollider::SetTerrainData(Object* terrainData)
{
    m_TerrainData = PPtr<Object>(terrainData);
    // Clearing the data still has to remove an existing shape. Only null data without a shape
    // leaves nothing to do.
    if (GetShape() != nullptr || terrainData != nullptr)
    {
        Cleanup();
        EnsureCreated();
    }
}

// Uses the id stored when linking, not m_TerrainData: SetTerrainData has already assigned the new
// data when it calls Cleanup, and the entry to remove is in the old data's list. The 0 makes
// further calls return at once.
void TerrainCollider::Unlink()
{
    if (m_LinkedTo == 0)
        return;
    if (ITerrainManager* terrain = GetTerrainManager())
        terrain->RemoveTerrainCollider(Object::IDToPointer(m_LinkedTo), this);
    m_LinkedTo = 0;
}

void TerrainCollider::Create(const Rigidbody* excluded)
{
    Cleanup();
    Object* data = GetTerrainData();
    ITerrainManager* terrain = GetTerrainManager();
    if (data == nullptr || terrain == nullptr)
        return;
    auto* field = static_cast<const PhysicsHeightField*>(terrain->GetHeightField(data));
    if (field == nullptr)
        return;
    PhysicsShapeDesc desc;
    desc.kind = kPhysicsShapeHeightField;
    desc.heightField = field;
    desc.flags = 0;
    desc.meshFlags = 1;
    CreateShape(desc, excluded);
    if (GetShape() == nullptr)
        return;
    // Entered only once the shape exists, so a failed creation leaves no entry behind.
    terrain->AddTerrainCollider(data, this);
    m_LinkedTo = data->GetInstanceID();
    if (m_CreateTreeColliders)
        CreateTreeColliders();
}

void TerrainCollider::CreateTreeColliders()
{
    ITerrainManager* terrain = GetTerrainManager();
    PhysicsScene* scene = GetMainScene();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = GetColliderTransform();
    if (terrain == nullptr || scene == nullptr || gameObject == nullptr || transform == nullptr)
        return;
    std::vector<TerrainTreePlacement> trees;
    terrain->GetTreePlacements(GetTerrainData(), trees);
    const Vector3f origin = transform->GetPosition();
    for (const TerrainTreePlacement& tree : trees)
    {
        auto* prefab = dynamic_cast<GameObject*>(Object::IDToPointer(tree.prefabInstanceID));
        auto* capsule = prefab != nullptr ? static_cast<CapsuleCollider*>(prefab->GetComponentDerivedFrom(CapsuleCollider::kClassID)) : nullptr;
        // Trees whose prefab is gone or has no capsule are skipped without an error.
        if (capsule == nullptr)
            continue;
        PhysicsShapeDesc shape;
        shape.kind = kPhysicsShapeCapsule;
        shape.flags = 0;
        // The shape's group comes from the tree prefab's layer, while the actor's group comes from
        // the messages this collider's game object supports.
        shape.group = uint16_t(prefab->GetLayer());
        shape.materialIndex = uint16_t(GetMaterialIndex());
        shape.userData = this;
        const float radius = std::fabs(tree.widthScale) * capsule->GetRadius();
        shape.radius = std::max(1e-5f, radius);
        // The collider's height includes both round caps, the shape's does not. Radius 0.4 at
        // width scale 1.5 gives 0.6; height 3 at height scale 2 gives 6 - 1.2 = 4.8. A capsule
        // shorter than its two caps would go negative and is held at 1e-5.
        shape.height = std::max(1e-5f, std::max(1e-5f, std::fabs(tree.heightScale * capsule->GetHeight())) - 2.0f * radius);
        const Vector3f centre = capsule->GetCenter();
        PhysicsActorDesc actor;
        // The offset is added without rotation, matching the unrotated height field. The capsule's
        // centre is scaled like the tree, x and z by width and y by height, so a centre at y = 1.5
        // with height scale 2 sits 3 above the tree's foot.
        actor.globalPose.position = ToKitVec(Vector3f(origin.x + tree.offset.x + tree.widthScale * centre.x,
                                                      origin.y + tree.offset.y + tree.heightScale * centre.y,
                                                      origin.z + tree.offset.z + tree.widthScale * centre.z));
        actor.group = TreeActorGroup(gameObject->GetSupportedMessages());
        actor.shapes.push_back(shape);
        PhysicsActor* created = scene->CreateActor(actor);
        // All or nothing: one failure removes the tree capsules recorded so far and stops. The
        // height-field shape stays.
        if (created == nullptr || created->GetShapes().empty())
        {
            ORVEL_ERROR_OBJECT(GetInstanceID(), "Could not create tree colliders. Maybe there are more Trees then PhysX can handle?");
            ReleaseTreeColliders();
            return;
        }
        // A tree shape leads back to this collider through its userData; its actor carries none.
        created->userData = nullptr;
        created->GetShapes()[0]->userData = this;
        m_TreeShapes.push_back(created->GetShapes()[0]);
    }
}

void TerrainCollider::ReleaseTreeColliders()
{
    // Each tree actor was made with a single shape, so releasing the actor per shape frees each
    // one once. The stored pointers are dead afterwards, hence the clear.
    for (PhysicsShape* shape : m_TreeShapes)
        shape->GetActor().GetScene().ReleaseActor(&shape->GetActor());
    m_TreeShapes.clear();
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTreeColliders();
    Unlink();
}

bool TerrainCollider::GetShapeWorldPose(PhysicsPose& outPose)
{
    Transform* transform = GetColliderTransform();
    if (transform == nullptr)
        return false;
    const Vector3f position = transform->GetPosition();
    // A NaN or infinite coordinate is refused here, before it can reach the kit as a pose.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    // Starts from a default pose and sets only the position, so the transform's rotation is
    // ignored.
    outPose = PhysicsPose();
    outPose.position = ToKitVec(position);
    return true;
}

void TerrainCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    if (GetShape() != nullptr)
        UpdateStaticPose();
}

void TerrainCollider::TerrainChanged(int flags)
{
    // An exact comparison, not a bit test: 256 alone drops the shape, any other value is ignored
    // here.
    if (flags == kTerrainWillBeDestroyed)
        Cleanup();
}

void TerrainCollider::InitializeClass()
{
    // The int parameter type has to agree with the GetInt call in the handler.
    RegisterMessageHandler(kClassID, kTerrainChanged, &OnTerrainColliderTerrainChanged, kMessageParameterInt);
}

void TerrainCollider::RegisterClass()
{
    if (Object::ClassIDToClassRecord(Collider::kClassID) == nullptr)
        Collider::RegisterClass();
    Object::RegisterClassInfo(kClassID, Collider::kClassID, kClassName, sizeof(TerrainCollider), &ProduceObjectOfClass<TerrainCollider>,
                              false);
}

void TerrainCollider::RegisterClassID()
{
    // Unlike a class without messages, this one passes InitializeClass along, which installs the
    // terrain handler.
    RegisterClassCallbacks(kClassID, &TerrainCollider::RegisterClass, &TerrainCollider::InitializeClass, nullptr, nullptr);
}
