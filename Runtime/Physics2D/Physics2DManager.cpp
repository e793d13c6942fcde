/*
 * Runs the 2D physics on one Box2D world kept in a file-wide state next to the manager, the ground
 * body and the contact listener. InitializePhysics2D builds that state and hooks two entry
 * functions into the module callback table; CleanupPhysics2D undoes this in a strict order. The
 * fixed-step entry steps the world, finds trigger pairs Box2D makes no contacts for, copies body
 * poses to transforms from parents to children, and dispatches contact events last. The frame
 * entry smooths poses between steps. Point and ray queries go through Box2D callbacks that share
 * one acceptance test, and the 3D ray query is built on the 2D one.
 */
#include "Runtime/Physics2D/Physics2DManager.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Collider2DShapes.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Contacts2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Player/ModuleInterfaces.h"

namespace
{
// A non-null world marks the module as initialized. Manager, world and ground body come and go
// together, while the listener lives as long as the process and is only cleared.
struct Physics2DModuleState
{
    std::unique_ptr<Physics2DManager> manager;
    std::unique_ptr<b2World> world;
    b2Body* groundBody = nullptr;
    CollisionListener2D listener;
};
Physics2DModuleState s_Physics2D;

// A plain function, as the callback table holds function pointers and not an object to call.
void Physics2DFixedStepEntry()
{
    if (s_Physics2D.manager != nullptr)
        s_Physics2D.manager->FixedUpdate();
}

void Physics2DFrameStepEntry()
{
    if (s_Physics2D.manager != nullptr)
        s_Physics2D.manager->DynamicUpdate();
}

// Compared with a squared length, so Raycast can reject a too short segment before taking a root.
// As a length the bound is about 1.19e-7.
constexpr float kEpsilonSquared2D = 1.4210855e-14f;

// Whether a query takes the fixture: triggers only when the settings say so, a live collider on a
// game object of the mask, its transform's z within the depth range.
Collider2D* AcceptQueryFixture2D(b2Fixture* fixture, uint32_t layerMask, float minDepth, float maxDepth)
{
    if (fixture->IsSensor())
    {
        // Without a settings object, triggers are accepted.
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (settings != nullptr && !settings->GetRaycastsHitTriggers())
            return nullptr;
    }
    // The fixture's user data carries its Collider2D. A fixture without one, or a collider without
    // a game object, is rejected, so callers may follow an accepted collider to its game object.
    auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
    GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    if (gameObject == nullptr)
        return nullptr;
    const int layer = gameObject->GetLayer();
    // The range is tested first because shifting by a negative count or by 32 or more is
    // undefined. Layer 5, for example, needs bit 0x20 in the mask.
    if (layer < 0 || layer > 31 || (layerMask & (1u << layer)) == 0)
        return nullptr;
    // The whole float range takes every depth: the transform's world position is not needed.
    if (minDepth > -std::numeric_limits<float>::max() || maxDepth < std::numeric_limits<float>::max())
    {
        // Both ends are inclusive: a collider exactly at minDepth or maxDepth is taken.
        const float z = gameObject->GetTransformPtr()->GetPosition().z;
        if (z < minDepth || z > maxDepth)
            return nullptr;
    }
    return collider;
}

void NormalizeDepthRange2D(float& minDepth, float& maxDepth)
{
    if (minDepth == -std::numeric_limits<float>::infinity())
        minDepth = -std::numeric_limits<float>::max();
    if (maxDepth == std::numeric_limits<float>::infinity())
        maxDepth = std::numeric_limits<float>::max();
    // The bounds may come in either order: (3, -2) becomes (-2, 3). GetRayIntersection relies on
    // this when its ray runs towards lower z.
    if (!(minDepth < maxDepth))
        std::swap(minDepth, maxDepth);
}

// Needs a collider that has a game object, which holds for those that passed AcceptQueryFixture2D.
float ColliderDepth2D(const Collider2D* collider) { return collider->GetGameObjectPtr()->GetTransformPtr()->GetPosition().z; }

// The world's box query only finds fixtures whose bounding boxes hold the point, so each candidate
// is then tested against its real shape.
class OverlapPointQuery2D final : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const b2Vec2& point, uint32_t mask, float minDepth, float maxDepth, std::vector<Collider2D*>& out)
        : m_Point(point), m_Mask(mask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Out(out)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        Collider2D* collider = AcceptQueryFixture2D(fixture, m_Mask, m_MinDepth, m_MaxDepth);
        // A collider may own several fixtures. Once one of them has put it in the list, the others
        // are skipped, so it appears once.
        if (collider == nullptr || std::find(m_Out.begin(), m_Out.end(), collider) != m_Out.end())
            return true;
        if (fixture->TestPoint(m_Point))
            m_Out.push_back(collider);
        // True tells Box2D to go on; false would end the query at the first collider.
        return true;
    }

private:
    b2Vec2 m_Point;
    uint32_t m_Mask;
    float m_MinDepth, m_MaxDepth;
    // The caller's list, filled in place; it must outlive the query.
    std::vector<Collider2D*>& m_Out;
};

// Collects one record for each collider the segment crosses. Box2D reports fixtures in no
// particular order, so the records are sorted by the caller. A circle or polygon that holds the
// start point is not reported by Box2D, which is why Raycast adds those itself beforehand.
class Raycast2DQuery final : public b2RayCastCallback
{
public:
    Raycast2DQuery(const b2Vec2& start, uint32_t mask, float minDepth, float maxDepth, std::vector<RaycastHit2DRecord>& hits)
        : m_Start(start), m_Mask(mask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Hits(hits)
    {
    }
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        Collider2D* collider = AcceptQueryFixture2D(fixture, m_Mask, m_MinDepth, m_MaxDepth);
        // For Box2D, -1 means to ignore this fixture and go on with the ray unchanged, while 0
        // would end the cast.
        if (collider == nullptr)
            return -1.0f;
        const float distance = fraction > 0.0f ? (point - m_Start).Length() : 0.0f;
        RaycastHit2DRecord hit;
        hit.centroid = hit.point = {point.x, point.y};
        hit.normal = {normal.x, normal.y};
        hit.distance = distance;
        hit.fraction = fraction;
        hit.collider = collider;
        // Only the nearest hit of a collider is kept. If two of its fixtures are hit at fractions
        // 0.6 and then 0.2, the second record replaces the first; in the other order the later one
        // is dropped.
        auto existing = std::find_if(m_Hits.begin(), m_Hits.end(), [&](const RaycastHit2DRecord& h) { return h.collider == collider; });
        if (existing == m_Hits.end())
            m_Hits.push_back(hit);
        else if (existing->fraction > fraction)
            *existing = hit;
        // Never shorten the ray: every collider along the whole segment is reported.
        return 1.0f;
    }

private:
    b2Vec2 m_Start;
    uint32_t m_Mask;
    float m_MinDepth, m_MaxDepth;
    std::vector<RaycastHit2DRecord>& m_Hits;
};

// Static and kinematic bodies both count.
bool IsNonDynamic2D(const b2Body* body) { return body->GetType() != b2_dynamicBody; }

// Box2D makes a contact only if at least one of the two bodies is dynamic, so a trigger on a
// static or kinematic body would never notice another such body. This query finds those overlaps
// for one sensor.
class NonDynamicSensorQuery2D final : public b2QueryCallback
{
public:
    NonDynamicSensorQuery2D(b2Fixture* sensor, std::vector<std::pair<b2Fixture*, b2Fixture*>>& found) : m_Sensor(sensor), m_Found(found) {}
    bool ReportFixture(b2Fixture* other) override
    {
        b2Body* a = m_Sensor->GetBody();
        b2Body* b = other->GetBody();
        // Pairs with a dynamic body are left to Box2D's own contacts, or they would be reported
        // twice. Two static bodies are skipped too, so at least one side is kinematic.
        if (a == b || !IsNonDynamic2D(b) || (a->GetType() == b2_staticBody && b->GetType() == b2_staticBody))
            return true;
        // The filter is the one the world uses for its contacts, so both sources of trigger pairs
        // follow the same rules.
        if (!GetContactFilter2D().ShouldCollide(m_Sensor, other))
            return true;
        // The query compared bounding boxes only; this tests the shapes themselves at their
        // bodies' current poses.
        if (!b2TestOverlap(m_Sensor->GetShape(), 0, other->GetShape(), 0, a->GetTransform(), b->GetTransform()))
            return true;
        // The lower address goes first. Two sensors that find each other thus give the same pair
        // twice, which the caller can then reduce to one.
        m_Found.emplace_back(std::min(m_Sensor, other), std::max(m_Sensor, other));
        return true;
    }

private:
    b2Fixture* m_Sensor;
    std::vector<std::pair<b2Fixture*, b2Fixture*>>& m_Found;
};
} // namespace

// --- Lists --------------------------------------------------------------------------------------

void Body2DLink::Unlink()
{
    // A null next means the link is in no list, so unlinking twice, or a link that was never
    // added, does nothing.
    if (next == nullptr)
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

// The list is a ring closed by its head, so no end needs a special case: in an empty list
// head.prev is the head itself, and the new link gets the head on both sides.
void Body2DList::PushBack(Body2DLink& link)
{
    // A link sits in one list at most; adding it again moves it to the end.
    link.Unlink();
    link.prev = head.prev;
    link.next = &head;
    head.prev->next = &link;
    head.prev = &link;
}

// Every link is unlinked one by one, not just dropped with the head, so that no body keeps
// pointers into this list.
void Body2DList::Clear()
{
    while (!IsEmpty())
        head.next->Unlink();
}

// The result depends on the order of the two IDs, so callers pass the lower one first. All
// arithmetic is unsigned and wraps modulo 2^32, which also makes negative IDs usable.
uint32_t HashCollider2DPair(int lowerInstanceID, int higherInstanceID)
{
    const uint32_t idA = static_cast<uint32_t>(lowerInstanceID);
    const uint32_t idB = static_cast<uint32_t>(higherInstanceID);
    uint32_t a = idA * 4097u + 0x7ed55d16u;
    a = a ^ idB ^ (a >> 19) ^ 0xc761c23cu;
    a = a * 33u;
    return (a + 0xe9f8cc1du) ^ ((a + 0x165667b1u) << 9);
}

size_t Physics2DManager::PairHash::operator()(const std::pair<int, int>& pair) const { return HashCollider2DPair(pair.first, pair.second); }

size_t Physics2DManager::PairHash::operator()(const std::pair<b2Fixture*, b2Fixture*>& pair) const
{
    // The product is formed before the XOR. It makes the two places count differently; a plain XOR
    // would give 0 for any pair of equal pointers.
    return std::hash<const void*>()(pair.first) * 31u ^ std::hash<const void*>()(pair.second);
}

Physics2DManager::Physics2DManager() = default;

// The links live inside the bodies, which can outlive the manager. Without this, a body unlinking
// itself later would write to the freed list heads.
Physics2DManager::~Physics2DManager()
{
    for (Body2DList& list : m_DepthLists)
        list.Clear();
    m_InterpolationList.Clear();
}

void Physics2DManager::AddRigidbody(Rigidbody2D& body)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
    // Bodies are sorted by how deep their transform lies, as FixedUpdate walks the lists from 0 up
    // and must write a parent before its children. Deeper levels share the last list; a body
    // without a transform goes into list 0.
    const int depth = transform != nullptr ? std::clamp(transform->GetHierarchyDepth(), 0, kDepthListCount - 1) : 0;
    body.GetDepthLink().owner = &body;
    m_DepthLists[depth].PushBack(body.GetDepthLink());
    // Makes the next fixed step rebuild the interpolation list; until then DynamicUpdate does not
    // see a new body.
    m_ListsDirty = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    body.GetDepthLink().Unlink();
    // Does nothing for a body that is not interpolated, as its link is in no list.
    body.GetInterpolationLink().Unlink();
    m_ListsDirty = true;
}

int Physics2DManager::GetRigidbodyCount() const
{
    // Counted by walking every list, so the cost grows with the number of bodies.
    int count = 0;
    for (const Body2DList& list : m_DepthLists)
        for (const Body2DLink* link = list.head.next; link != &list.head; link = link->next)
            ++count;
    return count;
}

bool Physics2DManager::IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    const int idA = a->GetInstanceID(), idB = b->GetInstanceID();
    // The key must be ordered just as IgnoreCollision orders it, lower ID first, or the pair would
    // not be found.
    return m_IgnoredPairs.count({std::min(idA, idB), std::max(idA, idB)}) != 0;
}

void Physics2DManager::IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const int idA = a->GetInstanceID(), idB = b->GetInstanceID();
    // Ordered, so that (a, b) and (b, a) are one entry: IDs 9 and 4 are stored as {4, 9}.
    const std::pair<int, int> key{std::min(idA, idB), std::max(idA, idB)};
    if (ignore)
        m_IgnoredPairs.insert(key);
    else
        m_IgnoredPairs.erase(key);
    // Both colliders are told after the set has changed, so that what they look up here is the new
    // state. This also runs when the pair was already in the wanted state.
    a->OnLayersChanged();
    b->OnLayersChanged();
}

void Physics2DManager::RemoveIgnoredPairs(const Collider2D& collider)
{
    const int id = collider.GetInstanceID();
    // The set is keyed by whole pairs, so finding one collider takes a full scan. erase returns
    // the next entry, which keeps the iterator valid.
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
        it = (it->first == id || it->second == id) ? m_IgnoredPairs.erase(it) : std::next(it);
}

// The listener belongs to the module state and not to the manager, so these calls only pass
// through.
void Physics2DManager::OnColliderShapesDestroyed(Collider2D& collider, bool sendExits) { s_Physics2D.listener.OnColliderShapesDestroyed(collider, sendExits); }
void Physics2DManager::OnColliderDestroyed(Collider2D& collider) { s_Physics2D.listener.OnColliderDestroyed(collider); }
void Physics2DManager::OnRigidbodyDestroyed(Rigidbody2D& body) { s_Physics2D.listener.OnRigidbodyDestroyed(body); }
int Physics2DManager::GetContactCount() const { return s_Physics2D.listener.GetRecordCount(); }

// The sensor pairs hold raw fixture pointers, so this must run while the fixture still exists: the
// listener gets both fixtures for the end event, and a pair left behind would dangle.
void Physics2DManager::OnFixtureDestroyed(b2Fixture& fixture)
{
    for (auto it = m_SensorPairs.begin(); it != m_SensorPairs.end();)
    {
        if (it->first == &fixture || it->second == &fixture)
        {
            s_Physics2D.listener.EndFixtures(it->first, it->second);
            it = m_SensorPairs.erase(it);
        }
        else
            ++it;
    }
}

// Collects all current overlaps afresh and compares them with the pairs of the last step. If A and
// B were overlapping and now B and C are, A ends, C begins and B raises nothing.
void Physics2DManager::UpdateNonDynamicSensorPairs()
{
    b2World* world = s_Physics2D.world.get();
    std::vector<std::pair<b2Fixture*, b2Fixture*>> found;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (!IsNonDynamic2D(body) || !body->IsEnabled())
            continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        {
            if (!fixture->IsSensor())
                continue;
            NonDynamicSensorQuery2D query(fixture, found);
            world->QueryAABB(&query, fixture->GetAABB(0));
        }
    }
    // Sorting brings equal pairs together for unique and is also what the binary search below
    // needs.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // Pairs that stopped overlapping end first, then the new ones begin.
    for (auto it = m_SensorPairs.begin(); it != m_SensorPairs.end();)
    {
        if (!std::binary_search(found.begin(), found.end(), *it))
        {
            // The event is sent before the erase, which would make the iterator invalid.
            s_Physics2D.listener.EndFixtures(it->first, it->second);
            it = m_SensorPairs.erase(it);
        }
        else
            ++it;
    }
    for (const auto& pair : found)
        if (m_SensorPairs.insert(pair).second)
            s_Physics2D.listener.BeginFixtures(pair.first, pair.second);
}

void Physics2DManager::FixedUpdate()
{
    b2World* world = s_Physics2D.world.get();
    if (world == nullptr)
        return;

    // The poses must be saved before the step overwrites them, as DynamicUpdate blends from them.
    // A body switched to no interpolation loses its saved pose and is then skipped there.
    for (Body2DLink* link = m_InterpolationList.head.next; link != &m_InterpolationList.head; link = link->next)
    {
        Rigidbody2D& body = *link->owner;
        if (!body.IsBodyActive())
            continue;
        if (body.GetInterpolate() != Rigidbody2D::kNoInterpolation)
            body.SavePreviousPose();
        else
            body.InvalidatePreviousPose();
    }

    const TimeManager* time = GetTimeManager();
    // Without a time manager the step is 0.02 seconds, that is 50 steps per second.
    const float fixedDeltaTime = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const int velocityIterations = settings != nullptr ? settings->GetVelocityIterations() : 8;
    const int positionIterations = settings != nullptr ? settings->GetPositionIterations() : 3;
    world->Step(fixedDeltaTime, velocityIterations, positionIterations);
    // Runs after the step, to test the new poses, and before Dispatch, so that these events go out
    // with those of the step.
    UpdateNonDynamicSensorPairs();

    // Off while physics writes the transforms, so these writes send no change messages. Every path
    // below must reach the call that turns them on again.
    SetTransformMessagesEnabled(false);
    // The list is emptied here and filled again in the loop below, which gives it the same
    // parent-first order as the depth lists.
    if (m_ListsDirty)
        m_InterpolationList.Clear();
    for (Body2DList& list : m_DepthLists)
    {
        for (Body2DLink* link = list.head.next; link != &list.head;)
        {
            Rigidbody2D& body = *link->owner;
            // The next link is read before the body is handled, so the walk goes on even if this
            // body gets unlinked.
            link = link->next;
            if (!body.IsBodyActive())
                continue;
            body.ApplyOverrides(true, true);
            // Comes before the sleep test, so a sleeping body also joins the list and is smoothed
            // once it wakes.
            if (m_ListsDirty && body.GetInterpolate() != Rigidbody2D::kNoInterpolation)
            {
                body.GetInterpolationLink().owner = &body;
                m_InterpolationList.PushBack(body.GetInterpolationLink());
            }
            if (body.IsSleeping())
                continue;
            const b2Body* b2 = body.GetBody();
            // A pose that has become NaN or infinite is reset here, before it is copied to the
            // transform.
            if (!std::isfinite(b2->GetPosition().x) || !std::isfinite(b2->GetPosition().y) || !std::isfinite(b2->GetAngle()))
                body.ResetBody();
            GameObject* gameObject = body.GetGameObjectPtr();
            Transform* transform = gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
            if (transform == nullptr)
                continue;
            // The world rotation with its z angle replaced by the body's; a rotation about z alone
            // (the usual 2D case) is the body's angle directly, without the Euler round trip.
            const Quaternionf world = transform->GetRotation();
            // Read through GetBody again instead of b2, since ResetBody may have run in between.
            const float angle = body.GetBody()->GetAngle();
            Quaternionf rotation;
            // A quaternion holds half the angle: pi/2 gives (0, 0, 0.7071, 0.7071).
            if (world.x == 0.0f && world.y == 0.0f)
                rotation = Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
            else
            {
                // The transform's tilt about x and y is kept, as the body knows only its angle
                // about z.
                Vector3f euler = QuaternionToEuler(world);
                euler.z = angle;
                rotation = EulerToQuaternion(euler);
            }
            body.WritePoseToTransform(body.GetBodyPosition(), rotation);
        }
    }
    // Cleared only after the last list, because the loop tests it for every body.
    m_ListsDirty = false;
    // Back on before Dispatch, so that transforms moved by event handlers send their messages as
    // usual.
    SetTransformMessagesEnabled(true);

    // The old value is saved and put back, not simply set to false, so a caller that had already
    // disabled immediate destruction keeps its setting.
    const bool disableImmediateDestroy = Object::GetDisableImmediateDestroy();
    Object::SetDisableImmediateDestroy(true);
    s_Physics2D.listener.Dispatch();
    Object::SetDisableImmediateDestroy(disableImmediateDestroy);
}

// Works only on bodies in the interpolation list and changes transforms, not bodies, so the
// simulation does not depend on the frame rate.
void Physics2DManager::DynamicUpdate()
{
    if (m_InterpolationList.IsEmpty())
        return;
    const TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    SetTransformMessagesEnabled(false);
    const float elapsed = static_cast<float>(time->GetCurTime()) - static_cast<float>(time->GetFixedTime().curFrameTime);
    const float fixedDeltaTime = time->GetFixedDeltaTime();
    // The share of a fixed step that has passed: 0.005 seconds into a step of 0.02 gives 0.25.
    // With no step length it is 1, which shows the current pose.
    const float t = fixedDeltaTime > 0.0f ? elapsed / fixedDeltaTime : 1.0f;
    for (Body2DLink* link = m_InterpolationList.head.next; link != &m_InterpolationList.head; link = link->next)
    {
        Rigidbody2D& body = *link->owner;
        if (!body.IsBodyActive() || body.IsSleeping() || !body.IsPreviousPoseValid())
            continue;
        const Vector3f current = body.GetBodyPosition();
        const Quaternionf currentRotation = body.GetBodyRotation();
        if (body.GetInterpolate() == Rigidbody2D::kInterpolate)
        {
            // Clamped, so the result never leaves the stretch between the two poses. With w =
            // 0.25, x going from 2 to 4 shows as 2.5; an interpolated body therefore trails the
            // simulation by up to one step.
            const float w = t < 0.0f ? 0.0f : std::min(1.0f, t);
            const Vector3f& previous = body.GetPreviousPosition();
            const Vector3f position{previous.x * (1.0f - w) + current.x * w, previous.y * (1.0f - w) + current.y * w,
                                    previous.z * (1.0f - w) + current.z * w};
            body.WritePoseToTransform(position, Slerp(body.GetPreviousRotation(), currentRotation, w));
        }
        else if (body.GetInterpolate() == Rigidbody2D::kExtrapolate)
        {
            // Goes ahead from the current pose by the time in seconds, not by t: a speed of 3 over
            // 0.01 seconds adds 0.03. z is left alone.
            const Vector2f velocity = body.GetVelocity();
            const Vector3f position{current.x + velocity.x * elapsed, current.y + velocity.y * elapsed, current.z};
            // The rotation is advanced by the angular velocity as well (radians per second).
            const float turn = body.GetAngularVelocity() * 0.017453292f * elapsed;
            Quaternionf rotation = currentRotation;
            // A negligible turn keeps the body's rotation as it is. Otherwise the turn is
            // multiplied from the left, so it is about the world's z axis.
            if (std::fabs(turn) > 0.00001f)
                rotation = Quaternionf(0.0f, 0.0f, std::sin(turn * 0.5f), std::cos(turn * 0.5f)) * currentRotation;
            body.WritePoseToTransform(position, rotation);
        }
    }
    SetTransformMessagesEnabled(true);
}

// --- Queries ------------------------------------------------------------------------------------

int Physics2DManager::OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth, std::vector<Collider2D*>& colliders)
{
    // Emptied before the world is checked, so the caller never sees old results.
    colliders.clear();
    b2World* world = s_Physics2D.world.get();
    if (world == nullptr)
        return 0;
    NormalizeDepthRange2D(minDepth, maxDepth);
    const b2Vec2 p(point.x, point.y);
    OverlapPointQuery2D query(p, layerMask, minDepth, maxDepth, colliders);
    b2AABB box;
    // A box of zero size, so only fixtures whose bounding box holds the point are reported.
    box.lowerBound = box.upperBound = p;
    world->QueryAABB(&query, box);
    // Lowest z first; colliders at the same depth come in no fixed order.
    std::sort(colliders.begin(), colliders.end(), [](const Collider2D* a, const Collider2D* b) { return ColliderDepth2D(a) < ColliderDepth2D(b); });
    return static_cast<int>(colliders.size());
}

int Physics2DManager::Raycast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                              std::vector<RaycastHit2DRecord>& hits)
{
    hits.clear();
    b2World* world = s_Physics2D.world.get();
    if (world == nullptr)
        return 0;
    NormalizeDepthRange2D(minDepth, maxDepth);
    const float dx = start.x - end.x, dy = start.y - end.y;
    const float lengthSquared = dx * dx + dy * dy;
    // Written as a negated comparison so that NaN coordinates also count as degenerate.
    const bool degenerate = !(lengthSquared > kEpsilonSquared2D);
    Vector2f backwards;
    if (!degenerate)
    {
        const float length = std::sqrt(lengthSquared);
        // The unit vector from end to start, used as the normal where the ray begins inside a
        // collider and meets no edge. From (0, 0) to (3, 4) it is (-0.6, -0.8).
        backwards = {dx / length, dy / length};
    }
    // Overwrites the shared scratch list, so Raycast must not be entered again while the loop
    // below reads it.
    OverlapPoint(start, layerMask, minDepth, maxDepth, m_ScratchColliders);
    for (Collider2D* collider : m_ScratchColliders)
    {
        RaycastHit2DRecord hit;
        hit.centroid = hit.point = start;
        hit.normal = backwards;
        hit.collider = collider;
        hits.push_back(hit);
    }
    // Box2D needs a ray of some length, so a segment this short ends as a point query.
    if (degenerate)
        return static_cast<int>(hits.size());
    Raycast2DQuery query(b2Vec2(start.x, start.y), layerMask, minDepth, maxDepth, hits);
    world->RayCast(&query, b2Vec2(start.x, start.y), b2Vec2(end.x, end.y));
    std::sort(hits.begin(), hits.end(), [](const RaycastHit2DRecord& a, const RaycastHit2DRecord& b) { return a.fraction < b.fraction; });
    return static_cast<int>(hits.size());
}

int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& rayDirection, float distance, uint32_t layerMask,
                                         std::vector<RaycastHit2DRecord>& hits)
{
    hits.clear();
    // Treats each collider as a flat shape in the plane of its own z. The ray's projection on x
    // and y first gives the candidates through Raycast, then each one is tested where the ray
    // crosses its plane.
    const float length = std::sqrt(rayDirection.x * rayDirection.x + rayDirection.y * rayDirection.y + rayDirection.z * rayDirection.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return 0;
    const Vector3f direction{rayDirection.x / length, rayDirection.y / length, rayDirection.z / length};
    float inverseDistance;
    if (distance == std::numeric_limits<float>::infinity())
    {
        // An infinite ray is cut off here to keep its end point finite. The factor of 1 then
        // reports t itself and not a share of the length.
        distance = 100000.0f;
        inverseDistance = 1.0f;
    }
    else
        inverseDistance = 1.0f / distance;
    const Vector3f end{origin.x + direction.x * distance, origin.y + direction.y * distance, origin.z + direction.z * distance};
    // A ray that gains no depth runs parallel to the planes of the colliders and crosses none.
    if (!(std::fabs(origin.z - end.z) >= 0.000001f))
        return 0;
    std::vector<RaycastHit2DRecord> found;
    // The ray's own z span is the depth range. For a ray straight along z both points coincide,
    // and Raycast returns just the colliders under that point.
    Raycast({origin.x, origin.y}, {end.x, end.y}, layerMask, origin.z, end.z, found);
    const bool forwards = end.z > origin.z;
    // Replaces Raycast's order with the order in which the ray reaches the planes: rising z when
    // it runs forwards, falling z otherwise.
    std::sort(found.begin(), found.end(), [forwards](const RaycastHit2DRecord& a, const RaycastHit2DRecord& b) {
        return forwards ? ColliderDepth2D(a.collider) < ColliderDepth2D(b.collider) : ColliderDepth2D(a.collider) > ColliderDepth2D(b.collider);
    });
    for (RaycastHit2DRecord& hit : found)
    {
        if (std::fabs(direction.z) < 0.000001f)
            continue;
        // The distance along the ray to the collider's plane: from z = -10 with direction.z = 1, a
        // collider at z = 2 gives 12. One at the origin's own depth gives 0 and is skipped.
        const float t = (ColliderDepth2D(hit.collider) - origin.z) / direction.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f point{origin.x + direction.x * t, origin.y + direction.y * t};
        // The projection may touch the collider somewhere else than at the crossing, so only this
        // test decides the hit.
        if (!hit.collider->OverlapPoint(point))
            continue;
        hit.point = point;
        hit.distance = hit.fraction = t * inverseDistance;
        hits.push_back(hit);
    }
    return static_cast<int>(hits.size());
}

int Physics2DManager::GetRayIntersectionNonAlloc(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                                                 RaycastHit2DRecord* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    // The scratch list keeps its memory between calls, so repeated queries need fewer allocations.
    GetRayIntersection(origin, direction, distance, layerMask, m_ScratchHits);
    return CopyIntersections(m_ScratchHits, results, capacity);
}

int Physics2DManager::CopyIntersections(const std::vector<RaycastHit2DRecord>& found, RaycastHit2DRecord* results, int capacity)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    // The result is the number copied, not the number found. With 7 hits and room for 4, the first
    // 4 are kept, which are the nearest when the list comes from GetRayIntersection.
    const int count = std::min(static_cast<int>(found.size()), capacity);
    std::copy(found.begin(), found.begin() + count, results);
    return count;
}

// --- Module -------------------------------------------------------------------------------------

void RegisterPhysics2DClasses()
{
    Physics2DSettings::RegisterClassID();
    Rigidbody2D::RegisterClassID();
    Collider2D::RegisterClassID();
    CircleCollider2D::RegisterClassID();
    PolygonCollider2D::RegisterClassID();
    BoxCollider2D::RegisterClassID();
    EdgeCollider2D::RegisterClassID();
    PhysicsMaterial2D::RegisterClassID();
    SpringJoint2D::RegisterClassID();
    DistanceJoint2D::RegisterClassID();
    HingeJoint2D::RegisterClassID();
    SliderJoint2D::RegisterClassID();
    WheelJoint2D::RegisterClassID();
}

void InitializePhysics2D()
{
    // A second call changes nothing while a world exists; after CleanupPhysics2D the module can be
    // built again.
    if (s_Physics2D.world != nullptr)
        return;
    s_Physics2D.manager = std::make_unique<Physics2DManager>();
    SetPhysics2DModule(s_Physics2D.manager.get());
    s_Physics2D.world = std::make_unique<b2World>(b2Vec2(0.0f, -9.81f));
    s_Physics2D.world->SetContactListener(&s_Physics2D.listener);
    s_Physics2D.world->SetContactFilter(&GetContactFilter2D());
    b2BodyDef ground;
    // A default body definition is static and has no user data, so the ground never moves and
    // CleanupPhysics2D finds no component to tell for it.
    s_Physics2D.groundBody = s_Physics2D.world->CreateBody(&ground);
    ModuleCallbackTable& table = GetModuleCallbackTable();
    // Hooked in last, when everything the steps use exists.
    table.physics2DFrameStep = &Physics2DFrameStepEntry;
    table.physics2DFixedStep = &Physics2DFixedStepEntry;
}

void CleanupPhysics2D()
{
    if (s_Physics2D.world == nullptr)
        return;
    // Unhooked first, so that no step can start while the world is taken down.
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.physics2DFrameStep = nullptr;
    table.physics2DFixedStep = nullptr;
    // Components still alive forget their pointers into the world; no contact messages follow.
    s_Physics2D.world->SetContactListener(nullptr);
    // These walks must come before the world is deleted, which frees every joint, body and fixture
    // they read.
    for (b2Joint* joint = s_Physics2D.world->GetJointList(); joint != nullptr; joint = joint->GetNext())
        if (auto* component = reinterpret_cast<Joint2D*>(joint->GetUserData().pointer))
            component->OnWorldDestroyed();
    for (b2Body* body = s_Physics2D.world->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            if (auto* collider = reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer))
                collider->OnWorldDestroyed();
        if (auto* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer))
            rigidbody->OnWorldDestroyed();
    }
    s_Physics2D.world.reset();
    // The ground body went with the world, so its pointer would dangle.
    s_Physics2D.groundBody = nullptr;
    s_Physics2D.listener.Clear();
    // Another module set in the meantime is left in place.
    if (GetPhysics2DModule() == s_Physics2D.manager.get())
        SetPhysics2DModule(nullptr);
    // Goes last; its destructor unlinks the bodies still alive from the lists.
    s_Physics2D.manager.reset();
}

b2World* GetPhysics2DWorld() { return s_Physics2D.world.get(); }
b2Body* GetPhysics2DGroundBody() { return s_Physics2D.groundBody; }
Physics2DManager* GetPhysics2DManager() { return s_Physics2D.manager.get(); }
// The listener object always exists, so the world decides whether it may be used.
CollisionListener2D* GetCollisionListener2D() { return s_Physics2D.world != nullptr ? &s_Physics2D.listener : nullptr; }
