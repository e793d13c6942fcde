/*
 * Ties a game object's transform to a member of the navigation crowd. Settings are clamped, scaled
 * by the transform and pushed to the member; destinations are snapped to the mesh and become move
 * requests; the member's position and velocity are written back as the object's pose. Most calls
 * depend on m_Member, which is -1 while the agent is not on the crowd, and m_TargetPoly, where -1
 * forces the next SetDestination to ask for a new path. Changes made to the transform from outside
 * travel the other way and move the member, while the agent's own write-back is kept from doing so
 * by a shared flag.
 */
#include "Runtime/Navigation/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Components/NavMeshLayers.h"
#include "Runtime/Navigation/Components/NavMeshManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// Lower bound that keeps radius and height above zero, both as stored and after scaling.
constexpr float kAgentMinSize = 0.00001f;
constexpr float kAgentPi = 3.14159265358979f;
// While the agents write their own poses back, their transform handler ignores the echo.
bool s_AgentsWritingBack = false;

// The int carried by the message is the set of change bits that OnTransformChanged tests.
void OnAgentTransformChanged(Object* receiver, int, MessageData& data)
{
    if (!s_AgentsWritingBack)
        static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetInt());
}

Transform* AgentTransform(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->GetTransformPtr() : nullptr;
}

// Null when there is no manager or it has no crowd, so callers have to test the result each time.
dtCrowdSystem* AgentCrowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

// Stands for "not set": an infinite heading is taken anew from the transform at the next
// write-back, and an infinite remaining distance means that there is no member to measure.
constexpr float kInf = INFINITY;
} // namespace

NavMeshAgent::NavMeshAgent(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RequestedDestination(kInf, kInf, kInf), m_Destination(kInf, kInf, kInf), m_Heading(kInf)
{
}

// The order and the names are the stored layout, so neither can change without breaking existing
// data; note that "avoidancePriority" is stored without a prefix. The alignment after the three
// bools pads the stream before the next float.
template <class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

void NavMeshAgent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Clamps the values just loaded and, if the agent is already on the crowd, hands them to its
    // member.
    UpdateParams();
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    m_Speed = std::clamp(m_Speed, 0.0f, 1e15f);
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends up at the lower bound. The tests below work the same way.
    if (!(m_StoppingDistance > 0.0f))
        m_StoppingDistance = 0.0f;
    if (!(m_Acceleration > 0.0f))
        m_Acceleration = 0.0f;
    if (!(m_AngularSpeed > 0.0f))
        m_AngularSpeed = 0.0f;
    if (!(m_Height > kAgentMinSize))
        m_Height = kAgentMinSize;
    if (!(m_Radius > kAgentMinSize))
        m_Radius = kAgentMinSize;
    // Five avoidance presets exist: the type indexes them.
    m_ObstacleAvoidanceType = std::clamp(m_ObstacleAvoidanceType, 0, 4);
}

void NavMeshAgent::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Speed = 3.5f;
    m_Acceleration = 8.0f;
    m_AvoidancePriority = 50;
    m_AngularSpeed = 120.0f;
    m_StoppingDistance = 0.0f;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_WalkableMask = 0xFFFFFFFFu;
    m_ObstacleAvoidanceType = 4;
}

// Takes the size from the object's local bounds, measured from the pivot to the positive side. For
// bounds centred on the pivot with extents (0.5, 1, 0.5) the radius is 0.5, the height 2 and the
// base offset 1, which puts the feet at local y -1. Without bounds it uses the same sizes as
// Reset.
void NavMeshAgent::ResetFittedToObject()
{
    AABB bounds;
    if (CalculateLocalAABB(GetGameObjectPtr(), bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        m_Radius = std::max(std::max(c.x + e.x, c.z + e.z), kAgentMinSize);
        m_Height = std::max(2.0f * (c.y + e.y), kAgentMinSize);
        UpdateParams();
        SetBaseOffset(c.y + e.y);
    }
    else
    {
        m_Radius = 0.5f;
        m_Height = 2.0f;
        UpdateParams();
        SetBaseOffset(0.0f);
    }
}

// Null means that the agent is not on the crowd. The other methods use this as their test before
// they index the crowd's arrays with m_Member.
const dtCrowdMember* NavMeshAgent::Member() const
{
    dtCrowdSystem* crowd = AgentCrowd();
    return crowd != nullptr && m_Member >= 0 ? crowdMember(*crowd, m_Member) : nullptr;
}

// The offset is applied in local space, so the transform's scale and rotation act on it. An
// unscaled, upright agent at y 5 with a base offset of 1 has its feet at y 4. Without a transform
// the world origin is returned.
Vector3f NavMeshAgent::FeetPoint()
{
    Transform* t = AgentTransform(*this);
    return t != nullptr ? t->TransformPoint(Vector3f(0.0f, -m_BaseOffset, 0.0f)) : Vector3f(0.0f, 0.0f, 0.0f);
}

dtCrowdMemberParams NavMeshAgent::BuildParams()
{
    Vector3f scale(1.0f, 1.0f, 1.0f);
    if (Transform* t = AgentTransform(*this))
        scale = t->GetLossyScale();
    // The crowd's agents are upright cylinders with one radius, so the larger horizontal scale
    // counts; with scale (2, 1, 3) a radius of 0.5 becomes 1.5. Absolute values keep mirrored
    // objects positive.
    const float horizontal = std::max(std::fabs(scale.x), std::fabs(scale.z));
    dtCrowdMemberParams p;
    p.radius = std::max(m_Radius * horizontal, kAgentMinSize);
    p.height = std::max(m_Height * std::fabs(scale.y), kAgentMinSize);
    p.maxAcceleration = m_Acceleration;
    p.maxSpeed = m_Speed;
    // The scale is turned round for the crowd: a setting of 0 becomes 99, 50 becomes 49 and 99
    // becomes 0.
    p.priority = 99 - m_AvoidancePriority;
    // Type 0 switches avoidance off altogether. Automatic re-pathing has no flag here because
    // UpdateState and Replace deal with it.
    p.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? kCrowdAvoidance : 0) | (m_AutoTraverseOffMeshLink ? kCrowdTraverseLinks : 0) |
                            (m_AutoBraking ? kCrowdBrake : 0));
    // Clamped again because CreateOnCrowd calls this without running CheckConsistency first.
    p.avoidancePreset = uint8_t(std::clamp(m_ObstacleAvoidanceType, 0, 4));
    p.includeMask = m_WalkableMask;
    return p;
}

// May be called at any time: without a crowd member it only clamps the settings, and CreateOnCrowd
// builds the parameters afresh later.
void NavMeshAgent::UpdateParams()
{
    CheckConsistency();
    dtCrowdSystem* crowd = AgentCrowd();
    if (crowd != nullptr && m_Member >= 0)
        setMemberParams(*crowd, m_Member, BuildParams());
}

// The agent stays registered with the manager even if it can't be placed on the crowd;
// OnNavMeshChanged tries again for an agent without a member.
void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(*this, m_ManagerIndex);
    CreateOnCrowd();
}

void NavMeshAgent::RemoveFromManager()
{
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
}

// Overwrites m_Member without removing an earlier member, so it is meant for an agent that has
// none. When the placement fails, m_Member is left as it was.
void NavMeshAgent::CreateOnCrowd()
{
    if (!IsWorldPlaying())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    dtCrowdSystem* crowd = AgentCrowd();
    if (manager == nullptr || crowd == nullptr || manager->GetCrowdQuery() == nullptr)
    {
        ORVEL_WARNING("Failed to create agent because there is no valid NavMesh");
        return;
    }
    const dtCrowdMemberParams params = BuildParams();
    const Vector3f feet = FeetPoint();
    const float at[3] = {feet.x, feet.y, feet.z};
    int index = -1;
    if (!addMember(*crowd, at, params, &index))
    {
        ORVEL_WARNING_OBJECT(GetInstanceID(), "Failed to create agent because it is not close enough to the NavMesh");
        return;
    }
    m_Member = index;
    const dtCrowdMember* m = crowdMember(*crowd, index);
    m_TargetPoly = m->corridor.first();
    // The member may have been placed a little away from the feet point, so both destinations
    // start at the position its corridor reports.
    m_Destination = m_RequestedDestination = Vector3f(m->corridor.position[0], m->corridor.position[1], m->corridor.position[2]);
    m_Heading = kInf;
    // Costs are held for each member, so a new one has to be given the current layer costs.
    float costs[NavMeshLayers::kLayerCount];
    GetNavMeshLayerCosts(costs);
    setMemberCosts(*crowd, index, costs, NavMeshLayers::kLayerCount);
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (m_Member < 0)
        return;
    if (dtCrowdSystem* crowd = AgentCrowd())
        removeMember(*crowd, &m_Member);
    // Set here as well, so that the index is also dropped when the crowd no longer exists.
    m_Member = -1;
    m_TargetPoly = dtPolyHandle(-1);
}

void NavMeshAgent::OnNavMeshChanged()
{
    if (m_Member < 0)
        CreateOnCrowd();
    else
        Replace();
}

void NavMeshAgent::Replace()
{
    // Cleared before anything else because the old polygon can't be relied on after the mesh has
    // changed. It also makes the SetDestination below request a full path instead of adjusting the
    // old one.
    m_TargetPoly = dtPolyHandle(-1);
    dtCrowdSystem* crowd = AgentCrowd();
    if (crowd == nullptr || !replaceMember(*crowd, m_Member))
    {
        // No place was found on the changed mesh, so the agent leaves the crowd; a later
        // OnNavMeshChanged then goes through CreateOnCrowd.
        RemoveFromCrowd();
        return;
    }
    if (m_AutoRepath && m_HasDestination)
        SetDestination(m_RequestedDestination);
}

// Returns true once the crowd has accepted the move, which does not mean that a path is ready. On
// failure m_Destination and m_TargetPoly keep their old values.
bool NavMeshAgent::SetDestination(const Vector3f& point)
{
    dtCrowdSystem* crowd = AgentCrowd();
    if (crowd == nullptr || Member() == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(), "\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh.");
        return false;
    }
    // Kept before the search and as the caller gave it, so that a failed attempt can be repeated
    // later by UpdateState or Replace from the original point.
    m_RequestedDestination = point;
    m_HasDestination = true;
    const float p[3] = {point.x, point.y, point.z};
    dtPolyHandle found = 0;
    float nearest[3];
    if (navFailed(crowd->query->findNearestPoly(p, crowd->halfExtents, crowd->filters[m_Member], &found, nearest)) || found == 0)
        return false;
    // A new path is requested when there is no target yet, the target lies on another polygon or
    // the path is stale. Otherwise only the end point moves within the same polygon, which keeps
    // the present path.
    if (m_TargetPoly == dtPolyHandle(-1) || m_TargetPoly == 0 || found != m_TargetPoly || IsPathStale())
    {
        if (!requestMove(*crowd, m_Member, found, nearest))
            return false;
        m_TargetPoly = found;
    }
    else if (!adjustMove(*crowd, m_Member, m_TargetPoly, nearest))
        return false;
    m_Destination = Vector3f(nearest[0], nearest[1], nearest[2]);
    return true;
}

float NavMeshAgent::GetRemainingDistance()
{
    dtCrowdSystem* crowd = AgentCrowd();
    if (crowd == nullptr || Member() == nullptr)
    {
        ORVEL_ERROR_OBJECT(GetInstanceID(),
                           "\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh.");
        return kInf;
    }
    return remainingDistance(*crowd, m_Member);
}

// On a link or waiting for one counts as having a path; a moving member needs at least one corner
// ahead of it.
bool NavMeshAgent::HasPath() const
{
    const dtCrowdMember* m = Member();
    if (m == nullptr || m_TargetPoly == dtPolyHandle(-1))
        return false;
    return m->state == kMemberOnLink || m->state == kMemberWaitingForLink || (m->state == kMemberMoving && m->cornerCount > 0);
}

// Stricter than HasPath about unfinished plans, yet it accepts a member that has used up its
// corners at the end. UpdateState relies on it to decide arrival.
bool NavMeshAgent::HasLivePath() const
{
    const dtCrowdMember* m = Member();
    if (m == nullptr || m_TargetPoly == dtPolyHandle(-1))
        return false;
    // A re-plan still waiting for its path, or the fragment a re-placement keeps (partial and
    // stale until the new path comes), ends somewhere short of the destination: no arrival there.
    if (m->requestPending != 0 || (IsPathPartial() && IsPathStale()))
        return false;
    // An agent braked onto its path's end has no corner left: its corridor is the one polygon it
    // stands on and the remaining distance is the distance to the corridor's target.
    if (m->state == kMemberMoving && m->cornerCount == 0 && m->corridor.count == 1)
        return true;
    return HasPath();
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const dtCrowdMember* m = Member();
    return m != nullptr && m->state == kMemberOnLink;
}
bool NavMeshAgent::IsPathValid() const
{
    const dtCrowdMember* m = Member();
    return m != nullptr && corridorValid(m->corridor);
}
bool NavMeshAgent::IsPathPartial() const
{
    const dtCrowdMember* m = Member();
    return m != nullptr && corridorPartial(m->corridor);
}
bool NavMeshAgent::IsPathStale() const
{
    const dtCrowdMember* m = Member();
    return m != nullptr && corridorStale(m->corridor);
}

// 0 means that no link is being traversed, and is also the answer for an agent that is not on the
// crowd.
dtPolyHandle NavMeshAgent::GetTraversedLinkHandle() const
{
    dtCrowdSystem* crowd = AgentCrowd();
    return crowd != nullptr && Member() != nullptr ? crowd->traversals[m_Member].link : 0;
}

void NavMeshAgent::SetTraversedLinkHandle(dtPolyHandle handle)
{
    dtCrowdSystem* crowd = AgentCrowd();
    if (crowd != nullptr && Member() != nullptr)
        crowd->traversals[m_Member].link = handle;
}

void NavMeshAgent::UpdateState()
{
    dtCrowdSystem* crowd = AgentCrowd();
    const dtCrowdMember* m = Member();
    if (crowd == nullptr || m == nullptr)
        return;
    const float remaining = remainingDistance(*crowd, m_Member);
    // The comparison is strict: with a stopping distance of 2, an agent with 1.5 left has arrived
    // and one with exactly 2 left has not. The result is sent on each update, so the member is
    // released again once it no longer holds.
    m_Arrived = m_StoppingDistance > remaining && HasLivePath();
    setMemberStop(*crowd, m_Member, m_Arrived);
    if (!m_AutoRepath || !m_HasDestination)
        return;
    const bool invalid = !IsPathValid();
    // The agent has come within its own radius of the end of a partial, stale path and is not
    // crossing a link, so that path can take it no further.
    const bool stranded = GetTraversedLinkHandle() == 0 && IsPathPartial() && IsPathStale() && remaining <= m->params.radius;
    if (invalid || stranded)
    {
        // Without this, SetDestination could find the same polygon and merely adjust the path that
        // has just been judged unusable.
        m_TargetPoly = dtPolyHandle(-1);
        SetDestination(m_RequestedDestination);
    }
}

void NavMeshAgent::WriteBackTransform(float dt)
{
    const dtCrowdMember* m = Member();
    Transform* t = AgentTransform(*this);
    if (m == nullptr || t == nullptr)
        return;
    // Solves for the pivot position that puts the local feet point onto the member's position, the
    // reverse of FeetPoint.
    const Vector3f position =
        t->GetPositionMovingLocalPointTo(Vector3f(m->position[0], m->position[1], m->position[2]), Vector3f(0.0f, -m_BaseOffset, 0.0f));
    // First write-back since the heading was reset: the yaw is read from the current rotation so
    // that the turn starts from where the object faces.
    if (std::isinf(m_Heading))
    {
        const Quaternionf q = t->GetRotation();
        m_Heading = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    }
    const float vx = m->velocity[0], vz = m->velocity[2];
    const float speedSq = vx * vx + vz * vz;
    // Below a speed of about 0.03 the direction of the velocity says little, so the heading is
    // kept.
    if (speedSq > 0.001f)
    {
        const float twoPi = 2.0f * kAgentPi;
        float delta = std::atan2(vx, vz) - m_Heading;
        // Wraps the difference so that the turn takes the shorter way. From heading 170 degrees to
        // direction -170 the raw difference is -340; adding one full turn gives +20.
        delta -= std::floor(delta / twoPi) * twoPi;
        if (delta > kAgentPi)
            delta -= twoPi;
        const float speed = std::sqrt(speedSq);
        // The turn rate is the smaller of the angular speed and a rate that shrinks with the angle
        // left, and one step can't overshoot. With 120 degrees per second, speed 3.5 and dt 0.02,
        // a difference of 90 degrees turns by 2.4, while one of 10 degrees turns by 10 * 4.5 *
        // 0.02 = 0.9.
        const float turn = std::min(dt * std::min(m_AngularSpeed * kAgentPi / 180.0f, std::fabs(delta) * (speed + 1.0f)), std::fabs(delta));
        m_Heading += delta >= 0.0f ? turn : -turn;
    }
    // Built from the yaw alone, so any pitch or roll of the object is replaced.
    const Quaternionf rotation(0.0f, std::sin(m_Heading * 0.5f), 0.0f, std::cos(m_Heading * 0.5f));
    t->SetPositionAndRotationSilent(position, rotation);
    // Other receivers still get the message. Without the flag, the agent's own handler would place
    // the member again and reset the heading on each write-back.
    s_AgentsWritingBack = true;
    t->SendTransformChanged(1 | 2);
    s_AgentsWritingBack = false;
}

// Bit 1 moves the member to the new feet point, bit 2 makes the next write-back read the yaw
// again, and bit 8 rebuilds the parameters, which depend on the transform's scale.
void NavMeshAgent::OnTransformChanged(int flags)
{
    dtCrowdSystem* crowd = AgentCrowd();
    if (crowd == nullptr || Member() == nullptr)
        return;
    if (flags & 1)
    {
        const Vector3f feet = FeetPoint();
        const float at[3] = {feet.x, feet.y, feet.z};
        placeMember(*crowd, m_Member, at);
    }
    if (flags & 2)
        m_Heading = kInf;
    if (flags & 8)
        UpdateParams();
}

// Moves the object and not the member: the feet stay at the member's position while the pivot
// shifts. Without a member only the value is stored.
void NavMeshAgent::SetBaseOffset(float value)
{
    m_BaseOffset = value;
    const dtCrowdMember* m = Member();
    Transform* t = AgentTransform(*this);
    if (m != nullptr && t != nullptr)
        t->MoveLocalPointTo(Vector3f(m->position[0], m->position[1], m->position[2]), Vector3f(0.0f, -m_BaseOffset, 0.0f));
}

void NavMeshAgent::InitializeClass()
{
    // The parameter type has to match the handler, which reads the message data as an int.
    RegisterMessageHandler(kClassID, kTransformChanged, &OnAgentTransformChanged, kMessageParameterInt);
}

void NavMeshAgent::RegisterClass()
{
    // The base class must have its record before this class can name it as its parent.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(NavMeshAgent), &ProduceObjectOfClass<NavMeshAgent>, false);
}

void NavMeshAgent::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &NavMeshAgent::RegisterClass, &NavMeshAgent::InitializeClass, nullptr, nullptr);
}
