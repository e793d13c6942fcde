/*
 * Keeps a link's connection in step with its component, either by switching the baked one through
 * the NavMeshSettings or by holding a run-time link in the current mesh. AwakeAfterLoad picks the
 * course: a baked link with fixed ends is stamped and priced there, while the others are flagged
 * and listed with the NavMeshManager. FrameUpdate then decides whether a rebuild is due, and
 * Rebuild drops the old link before making the new one. A zero m_RuntimeLink means that none is
 * held.
 */
#include "Runtime/Navigation/Components/OffMeshLink.h"

#include "Runtime/Navigation/Core/NavMesh.h"
#include "Runtime/Navigation/Components/NavMeshAsset.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
dtNavMesh* LinkMesh()
{
    NavMeshSettings* settings = GetNavMeshSettings();
    return settings != nullptr ? settings->GetNavMeshData() : nullptr;
}

Transform* LinkEnd(const PPtr<Transform>& end)
{
    // An id that finds no object, or one of another class, gives null, which the callers treat as
    // a missing end.
    Object* object = Object::IDToPointer(end.GetInstanceID());
    return object != nullptr && object->GetClassID() == Transform::kClassID ? static_cast<Transform*>(object) : nullptr;
}

float LinkDistanceSq(const Vector3f& a, const float* b)
{
    const float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

OffMeshLink::OffMeshLink(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

OffMeshLink::~OffMeshLink() { RemoveRuntimeLink(true); }

template <class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMeshLayer, "m_NavMeshLayer");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_DtPolyRef, "m_DtPolyRef", 1u);
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
}

IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

void OffMeshLink::RemoveRuntimeLink(bool unregister)
{
    // Rebuild passes false, so the link keeps its place in the manager's list while its mesh link
    // is swapped.
    if (unregister && m_ManagerIndex >= 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->UnregisterLink(m_ManagerIndex);
    if (m_RuntimeLink != 0)
    {
        if (dtNavMesh* mesh = LinkMesh())
            mesh->removeRuntimeLink(m_RuntimeLink);
        // Cleared even without a mesh, because CreateRuntimeLink makes nothing while a handle is
        // held.
        m_RuntimeLink = 0;
    }
}

void OffMeshLink::CreateRuntimeLink()
{
    NavMeshManager* manager = GetNavMeshManager();
    // Registering comes before the tests below, so a link that cannot be built now stays listed
    // and can be tried again.
    if (m_ManagerIndex < 0 && manager != nullptr)
        manager->RegisterLink(*this, m_ManagerIndex);
    Transform* start = LinkEnd(m_Start);
    Transform* end = LinkEnd(m_End);
    if (m_RuntimeLink != 0 || !m_Activated || start == nullptr || end == nullptr || m_NavMeshLayer == 1)
        return;
    dtNavMesh* mesh = LinkMesh();
    if (mesh == nullptr)
        return;
    const Vector3f a = start->GetPosition(), b = end->GetPosition();
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    const dtPolyHandle handle = mesh->addRuntimeLink(from, to, uint32_t(GetInstanceID()), m_BiDirectional, int(m_NavMeshLayer & 0xFF));
    if (handle == 0)
        return;
    m_RuntimeLink = handle;
    if (NavMeshSettings* settings = GetNavMeshSettings())
        settings->SetOffMeshCostOverride(handle, m_CostOverride);
}

void OffMeshLink::Rebuild()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActiveInHierarchy())
        return;
    // The baked connection is switched off first, so that it does not join the points beside the
    // run-time link.
    if (NavMeshSettings* settings = GetNavMeshSettings())
        settings->SetOffMeshActivated(m_DtPolyRef, false);
    RemoveRuntimeLink(false);
    CreateRuntimeLink();
    m_NeedsUpdate = false;
}

bool OffMeshLink::EndpointsMoved()
{
    Transform* start = LinkEnd(m_Start);
    Transform* end = LinkEnd(m_End);
    if (start == nullptr || end == nullptr)
        return false;
    // With m_AutoUpdatePositions, a link that could not be made is tried at each update, so
    // m_Activated switched on later takes effect by itself.
    if (m_RuntimeLink == 0)
        return true;
    dtNavMesh* mesh = LinkMesh();
    if (mesh == nullptr)
        return false;
    const dtDynamicLink* record = mesh->runtimeLinkOfHandle(m_RuntimeLink);
    if (record == nullptr)
        return true;
    // Squares are compared: with a radius of 0.5 the limit is 0.25, so a move of 0.3 (0.09) keeps
    // the link and one of 0.6 (0.36) rebuilds it. The distance runs from the point requested when
    // the link was made, so small moves add up.
    const float limit = record->radius * record->radius;
    return LinkDistanceSq(start->GetPosition(), record->requestedStart) >= limit ||
           LinkDistanceSq(end->GetPosition(), record->requestedEnd) >= limit;
}

void OffMeshLink::FrameUpdate()
{
    if (!m_NeedsUpdate)
    {
        if (!m_AutoUpdatePositions)
            return;
        m_NeedsUpdate = EndpointsMoved();
        if (!m_NeedsUpdate)
            return;
    }
    // m_NeedsUpdate stays set if Rebuild turns back at an inactive object, so the next update
    // tries again.
    Rebuild();
}

void OffMeshLink::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    NavMeshManager* manager = GetNavMeshManager();
    if (m_DtPolyRef == 0 || m_AutoUpdatePositions)
    {
        m_NeedsUpdate = true;
        if (m_ManagerIndex < 0 && manager != nullptr)
            manager->RegisterLink(*this, m_ManagerIndex);
        return;
    }
    RemoveRuntimeLink(true);
    NavMeshSettings* settings = GetNavMeshSettings();
    // Cost and switch are set only if the settings accept the instance id for this baked
    // connection.
    if (settings != nullptr && settings->SetOffMeshUserID(m_DtPolyRef, GetInstanceID()))
    {
        settings->SetOffMeshCostOverride(m_DtPolyRef, m_CostOverride);
        settings->SetOffMeshActivated(m_DtPolyRef, m_Activated);
    }
}

void OffMeshLink::AddToManager()
{
    if (m_DtPolyRef == 0)
        Rebuild();
    else if (NavMeshSettings* settings = GetNavMeshSettings())
        settings->SetOffMeshActivated(m_DtPolyRef, m_Activated);
}

void OffMeshLink::RemoveFromManager()
{
    if (m_DtPolyRef != 0)
        if (NavMeshSettings* settings = GetNavMeshSettings())
            settings->SetOffMeshActivated(m_DtPolyRef, m_Activated);
    RemoveRuntimeLink(true);
}

void OffMeshLink::RegisterClass()
{
    // The new record names Behaviour as its base, so Behaviour is registered first, unless it
    // already has a record.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(OffMeshLink), &ProduceObjectOfClass<OffMeshLink>, false);
}

void OffMeshLink::RegisterClassID() { RegisterClassCallbacks(kClassID, &OffMeshLink::RegisterClass, nullptr, nullptr, nullptr); }
