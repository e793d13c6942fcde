/*
 * Ties a scene object to navigation in two ways: as a cylinder in the crowd that agents steer
 * around, or as a box that carving cuts out of the mesh. UpdateCarveState moves it between the two
 * according to m_Carve. Transform messages push position and shape to the crowd at once, but for
 * carving they only collect dirty bits. The carving side is expected to ask NeedsRecarve, which
 * weighs those bits against the pose saved by TakeCarveShape, the call that also clears them.
 */
#include "Runtime/Navigation/Components/NavMeshObstacle.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Navigation/Components/NavMeshCarving.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
constexpr float kObstacleMinSize = 0.00001f;

Transform* ObstacleTransform(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->GetTransformPtr() : nullptr;
}

dtCrowdSystem* ObstacleCrowd()
{
    // GetCrowdQuery is also null when there is no crowd, so this one test covers both cases.
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->GetCrowdQuery() != nullptr ? manager->GetCrowd() : nullptr;
}

void OnObstacleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetInt());
}

void OnObstacleVelocityChanged(Object* receiver, int, MessageData& data)
{
    if (const Vector3f* velocity = data.GetPointer<const Vector3f>())
        static_cast<NavMeshObstacle*>(receiver)->OnVelocityChanged(*velocity);
}
} // namespace

bool CalculateLocalAABB(GameObject* gameObject, AABB& out)
{
    // Returns false and leaves the output untouched when the object, its mesh filter or the mesh
    // is absent.
    if (gameObject == nullptr)
        return false;
    MeshFilter* filter = static_cast<MeshFilter*>(gameObject->GetComponentDerivedFrom(MeshFilter::kClassID));
    Mesh* mesh = filter != nullptr ? filter->GetSharedMesh() : nullptr;
    if (mesh == nullptr)
        return false;
    out = mesh->GetLocalAABB();
    return true;
}

NavMeshObstacle::NavMeshObstacle(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction>
void NavMeshObstacle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MoveThreshold, "m_MoveThreshold");
    transfer.Transfer(m_Carve, "m_Carve");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

void NavMeshObstacle::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparisons also catch NaN, for which every ordered comparison is false, so a
    // damaged stored value ends up at the minimum.
    if (!(m_Radius >= kObstacleMinSize))
        m_Radius = kObstacleMinSize;
    if (!(m_Height >= kObstacleMinSize))
        m_Height = kObstacleMinSize;
    if (!(m_MoveThreshold > 0.0f))
        m_MoveThreshold = 0.0f;
}

void NavMeshObstacle::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_MoveThreshold = 0.0f;
    m_Carve = false;
}

void NavMeshObstacle::ResetFittedToObject()
{
    AABB bounds;
    if (CalculateLocalAABB(GetGameObjectPtr(), bounds))
    {
        // Sizes are measured from the object's origin to the upper side of its bounds. Center
        // (0.1, 0, 0) with extent (0.5, 1, 0.25) gives radius max(0.6, 0.25) = 0.6 and height 2.
        // Going through the setters applies the minimum size and updates a live crowd entry.
        SetRadius(std::max(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.z + bounds.m_Extent.z));
        SetHeight(2.0f * (bounds.m_Center.y + bounds.m_Extent.y));
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

Vector3f NavMeshObstacle::GetScaledExtents()
{
    Vector3f s(1.0f, 1.0f, 1.0f);
    if (Transform* t = ObstacleTransform(*this))
        s = t->GetLossyScale();
    // The cylinder stays round, so the larger horizontal scale wins, and fabs keeps mirrored
    // objects positive. Scale (2, 3, -4) with radius 0.5 and height 2 gives (2, 6, 2).
    const float horizontal = std::max(std::fabs(s.x), std::fabs(s.z)) * m_Radius;
    return Vector3f(horizontal, std::fabs(s.y) * m_Height, horizontal);
}

void NavMeshObstacle::SetRadius(float r)
{
    m_Radius = std::max(r, kObstacleMinSize);
    if (dtCrowdSystem* crowd = ObstacleCrowd(); crowd != nullptr && m_CrowdObstacle >= 0)
    {
        // The crowd takes the scaled shape, so it is recomputed from the member just stored
        // instead of passing the argument on.
        const Vector3f e = GetScaledExtents();
        setObstacleShape(*crowd, m_CrowdObstacle, e.x, e.y);
    }
}

void NavMeshObstacle::SetHeight(float h)
{
    m_Height = std::max(h, kObstacleMinSize);
    if (dtCrowdSystem* crowd = ObstacleCrowd(); crowd != nullptr && m_CrowdObstacle >= 0)
    {
        const Vector3f e = GetScaledExtents();
        setObstacleShape(*crowd, m_CrowdObstacle, e.x, e.y);
    }
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
    // Crowd first, then carving: for a carving obstacle, UpdateCarveState takes the crowd entry
    // away again once the carving manager exists.
    AddToCrowd();
    UpdateCarveState();
}

void NavMeshObstacle::RemoveFromManager()
{
    RemoveFromCrowd();
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    manager->UnregisterObstacle(m_ManagerIndex);
    if (m_CarveIndex >= 0 && manager->GetCarving() != nullptr)
        manager->GetCarving()->RemoveObstacle(m_CarveIndex);
}

void NavMeshObstacle::AddToCrowd()
{
    dtCrowdSystem* crowd = ObstacleCrowd();
    // Only a playing world has crowd obstacles. The index test makes repeated calls harmless, so
    // callers need not check whether the obstacle is already in.
    if (!IsWorldPlaying() || crowd == nullptr || m_CrowdObstacle >= 0)
        return;
    const int index = addObstacle(*crowd);
    // When the crowd hands out no entry, m_CrowdObstacle stays -1 and a later call can try again.
    if (index < 0)
        return;
    m_CrowdObstacle = index;
    if (Transform* t = ObstacleTransform(*this))
    {
        const Vector3f p = t->GetPosition();
        const float at[3] = {p.x, p.y, p.z};
        setObstaclePosition(*crowd, index, at);
    }
    const Vector3f e = GetScaledExtents();
    setObstacleShape(*crowd, index, e.x, e.y);
}

void NavMeshObstacle::RemoveFromCrowd()
{
    if (m_CrowdObstacle < 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && manager->GetCrowd() != nullptr)
        removeObstacle(*manager->GetCrowd(), &m_CrowdObstacle);
    // Cleared even when the crowd is already gone, since AddToCrowd refuses to work while an index
    // is held.
    m_CrowdObstacle = -1;
}

void NavMeshObstacle::UpdateCarveState()
{
    NavMeshManager* manager = GetNavMeshManager();
    NavMeshCarving* carving = manager != nullptr ? manager->GetCarving() : nullptr;
    if (carving == nullptr)
        return;
    // SetCarving only stores the flag; this call acts on it. Comparing the flag with the held
    // index means that only a real change adds or removes anything, while the forced bit below is
    // set either way, so edited values also reach the next carve.
    if (m_Carve && m_CarveIndex < 0)
    {
        carving->AddObstacle(*this, m_CarveIndex);
        RemoveFromCrowd();
    }
    else if (!m_Carve && m_CarveIndex >= 0)
    {
        carving->RemoveObstacle(m_CarveIndex);
        AddToCrowd();
    }
    m_Dirty |= kForced;
}

void NavMeshObstacle::Reseat()
{
    if (m_CrowdObstacle < 0)
        AddToCrowd();
    m_Dirty |= kForced;
}

void NavMeshObstacle::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // An obstacle that is not registered yet is skipped here, because AddToManager calls
    // UpdateCarveState itself.
    if (m_ManagerIndex >= 0)
        UpdateCarveState();
    dtCrowdSystem* crowd = ObstacleCrowd();
    Transform* t = ObstacleTransform(*this);
    if (crowd != nullptr && m_CrowdObstacle >= 0 && t != nullptr)
    {
        const Vector3f p = t->GetPosition();
        const float at[3] = {p.x, p.y, p.z};
        setObstaclePosition(*crowd, m_CrowdObstacle, at);
        const Vector3f e = GetScaledExtents();
        setObstacleShape(*crowd, m_CrowdObstacle, e.x, e.y);
    }
}

void NavMeshObstacle::OnTransformChanged(int flags)
{
    // Message flags and dirty bits are numbered differently: scale arrives as 8 but is kept as
    // kScaled (4), since 8 here means kForced. Flags 9 therefore become dirty bits 5. The bits are
    // recorded before the crowd test, so an obstacle outside the crowd still collects them.
    if (flags & 1)
        m_Dirty |= kMoved;
    if (flags & 2)
        m_Dirty |= kRotated;
    if (flags & 8)
        m_Dirty |= kScaled;
    dtCrowdSystem* crowd = ObstacleCrowd();
    Transform* t = ObstacleTransform(*this);
    if (crowd == nullptr || m_CrowdObstacle < 0 || t == nullptr)
        return;
    if (flags & 1)
    {
        const Vector3f p = t->GetPosition();
        const float at[3] = {p.x, p.y, p.z};
        setObstaclePosition(*crowd, m_CrowdObstacle, at);
    }
    // Rotation alone sends nothing to the crowd, whose obstacle is described only by a radius and
    // a height.
    if (flags & 8)
    {
        const Vector3f e = GetScaledExtents();
        setObstacleShape(*crowd, m_CrowdObstacle, e.x, e.y);
    }
}

void NavMeshObstacle::OnVelocityChanged(const Vector3f& velocity)
{
    m_Velocity = velocity;
    if (dtCrowdSystem* crowd = ObstacleCrowd(); crowd != nullptr && m_CrowdObstacle >= 0)
    {
        const float v[3] = {velocity.x, velocity.y, velocity.z};
        setObstacleVelocity(*crowd, m_CrowdObstacle, v);
    }
}

bool NavMeshObstacle::NeedsRecarve()
{
    if (m_Dirty == 0)
        return false;
    if (m_Dirty & kForced)
        return true;
    Transform* t = ObstacleTransform(*this);
    if (t == nullptr)
        return false;
    // Distances are compared squared, and against the last carve instead of the last frame, so
    // small moves add up. With threshold 0.5 the limit is 0.25: a move of 0.3 gives 0.09 and
    // waits, a second one the same way gives 0.36 and triggers.
    const float limit = m_MoveThreshold * m_MoveThreshold;
    if ((m_Dirty & kMoved) && SqrMagnitude(m_LastPosition - t->GetPosition()) > limit)
        return true;
    if (m_Dirty & kRotated)
    {
        const Quaternionf q = t->GetRotation();
        // Angle between the two rotations. The absolute value treats q and -q as the same
        // rotation, and the cap at 1 keeps rounding from pushing acos out of its domain.
        const float a = 2.0f * std::acos(std::min(std::fabs(Dot(m_LastRotation, q)), 1.0f));
        // Angle times box size estimates how far a corner swings, erring on the large side. A
        // quarter turn with extents (0.5, 1, 0.5) and scale 1 gives about 2.47 * 1.5 * 3 = 11.1,
        // far above a limit of 0.25.
        if (a * a * m_LastExtentsSq * SqrMagnitude(m_LastScale) > limit)
            return true;
    }
    // Growth works the same way: with those extents, scale 1 to 1.1 on each axis gives 1.5 * 0.03
    // = 0.045 and waits, while 1 to 1.5 gives 1.125 and triggers.
    if ((m_Dirty & kScaled) && m_LastExtentsSq * SqrMagnitude(m_LastScale - t->GetLossyScale()) > limit)
        return true;
    return false;
}

void NavMeshObstacle::GetCarveShape(Matrix4x4f& matrix, Vector3f& extents)
{
    Transform* t = ObstacleTransform(*this);
    matrix = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity();
    AABB bounds;
    // Extents are left unscaled because the matrix already carries the object's scale.
    extents = CalculateLocalAABB(GetGameObjectPtr(), bounds) ? bounds.m_Extent : Vector3f(m_Radius, m_Height, m_Radius);
}

void NavMeshObstacle::TakeCarveShape(Matrix4x4f& matrix, Vector3f& extents)
{
    // Call this only when the shape is really going to be carved: it makes the current pose the
    // new reference for NeedsRecarve and drops the pending bits, including kForced. GetCarveShape
    // reads the same shape without touching that state.
    GetCarveShape(matrix, extents);
    if (Transform* t = ObstacleTransform(*this))
    {
        m_LastPosition = t->GetPosition();
        m_LastRotation = t->GetRotation();
        m_LastScale = t->GetLossyScale();
    }
    m_LastExtentsSq = SqrMagnitude(extents);
    m_Dirty = 0;
}

void NavMeshObstacle::InitializeClass()
{
    // The declared parameter types must match how the handlers unpack the message, GetInt for the
    // first and a Vector3f pointer for the second.
    RegisterMessageHandler(kClassID, kTransformChanged, &OnObstacleTransformChanged, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kDidVelocityChange, &OnObstacleVelocityChanged, kMessageParameterVector3fPointer);
}

void NavMeshObstacle::RegisterClass()
{
    // The base class needs its record first, and the test avoids registering it again if another
    // class has already done so.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(NavMeshObstacle), &ProduceObjectOfClass<NavMeshObstacle>,
                              false);
}

void NavMeshObstacle::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &NavMeshObstacle::RegisterClass, &NavMeshObstacle::InitializeClass, nullptr, nullptr);
}
