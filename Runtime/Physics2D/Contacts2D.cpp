/*
 * Collects touching collider pairs while the Box2D world steps and turns them into enter, stay and
 * exit messages afterwards. The filter decides whether two fixtures may meet; BeginFixtures,
 * PreSolve and EndFixtures then keep the pair's record in m_Table up to date, and the calls about
 * destroyed shapes, colliders and bodies mark or erase records. Dispatch copies the records that
 * are due into m_Pending, moves the table on to its next state and sends from the copies, so a
 * callback may change the table while messages go out. It has to run after the step.
 */
#include "Runtime/Physics2D/Contacts2D.h"

#include <algorithm>

#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// The user data is a plain integer, so the cast adjusts nothing: whoever fills it must store the
// address of a Collider2D. Zero gives null, which the callers test for.
Collider2D* FixtureCollider2D(b2Fixture* fixture) { return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer); }

// EndFixtures uses this to tell a real separation from fixtures that went away because the object
// was deactivated or the collider disabled.
bool IsColliderLive2D(Collider2D* collider)
{
    GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr && gameObject->IsActiveInHierarchy() && collider->GetEnabled();
}

// The pair key: the collider of the lower instance id first.
std::pair<Collider2D*, Collider2D*> ContactKey2D(Collider2D* a, Collider2D* b)
{
    // Both argument orders give the same key: ids 5 and 9 yield (5, 9) whichever fixture Box2D
    // names first.
    return a->GetInstanceID() <= b->GetInstanceID() ? std::make_pair(a, b) : std::make_pair(b, a);
}

// The body that moves a collider for relative velocity: its rigid body's, else the ground.
const b2Body* VelocityBody2D(const Rigidbody2D* rigidbody)
{
    const b2Body* body = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
    return body != nullptr ? body : GetPhysics2DGroundBody();
}

// Marks set from outside the normal enter, stay, exit cycle; EndFixtures must not overwrite them
// and Dispatch stops sending on them.
bool IsStaleRecord2D(const ContactRecord2D& record)
{
    return record.state == ContactRecord2D::kRemoved || record.state == ContactRecord2D::kExitRequested;
}

void SendContact2D(Object* target, const MessageIdentifier& message, MessageData& data)
{
    if (target == nullptr)
        return;
    GameObject* gameObject = static_cast<Component*>(target)->GetGameObjectPtr();
    if (gameObject != nullptr)
        gameObject->SendBuiltinMessage(message, data);
}
} // namespace

ContactFilter2D& GetContactFilter2D()
{
    // Made on the first call and alive until the program ends, so the world may keep a pointer to
    // it.
    static ContactFilter2D s_Filter;
    return s_Filter;
}

// The cheap body type test comes first, the lookup of ignored pairs last. A missing settings
// object or manager skips its own test and does not forbid the contact.
bool ContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    // Two static or kinematic bodies could not push each other anyway; the pair is kept only if a
    // sensor is involved, since a trigger still has to report the overlap.
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody && !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    Collider2D* colliderA = FixtureCollider2D(fixtureA);
    Collider2D* colliderB = FixtureCollider2D(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr || !colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    GameObject* objectA = colliderA->GetGameObjectPtr();
    GameObject* objectB = colliderB->GetGameObjectPtr();
    if (objectA == nullptr || objectB == nullptr)
        return false;
    if (const Physics2DSettings* settings = GetPhysics2DSettings())
        if (settings->GetIgnoreLayerCollision(objectA->GetLayer(), objectB->GetLayer()))
            return false;
    const Physics2DManager* manager = GetPhysics2DManager();
    return manager == nullptr || !manager->IsCollisionIgnored(colliderA, colliderB);
}

// Hashes instance ids read through the key's pointers, so both colliders must still exist whenever
// a key is looked up.
size_t CollisionListener2D::KeyHash::operator()(const std::pair<Collider2D*, Collider2D*>& key) const
{
    return HashCollider2DPair(key.first->GetInstanceID(), key.second->GetInstanceID());
}

void CollisionListener2D::BeginContact(b2Contact* contact) { BeginFixtures(contact->GetFixtureA(), contact->GetFixtureB()); }
void CollisionListener2D::EndContact(b2Contact* contact) { EndFixtures(contact->GetFixtureA(), contact->GetFixtureB()); }

// Counts touching fixture pairs per collider pair. A collider made of three pieces that all touch
// the same partner calls this three times and leaves touchCount at 3, but only the first call sets
// the state.
void CollisionListener2D::BeginFixtures(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* colliderA = FixtureCollider2D(fixtureA);
    Collider2D* colliderB = FixtureCollider2D(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return;
    auto [it, created] = m_Table.try_emplace(ContactKey2D(colliderA, colliderB));
    ContactRecord2D& record = it->second;
    if (!created && (record.state == ContactRecord2D::kEnter || record.state == ContactRecord2D::kStay))
    {
        ++record.touchCount;
        return;
    }
    // The fixtures were re-made and touch again before Dispatch sent the exit: the pair goes on as
    // Stay and keeps its reported flag. A record left in kExit or kRemoved starts over as Enter.
    const bool revived = !created && record.state == ContactRecord2D::kExitRequested;
    record.colliderA = colliderA;
    record.colliderB = colliderB;
    record.rigidbodyA = colliderA->GetAttachedRigidbody();
    record.rigidbodyB = colliderB->GetAttachedRigidbody();
    // Starts from 1 again, because the fixtures counted before are gone or already ended.
    record.touchCount = 1;
    record.flipped = false;
    record.trigger = fixtureA->IsSensor() || fixtureB->IsSensor();
    record.pointCount = 0;
    record.relativeVelocity = {};
    record.state = revived ? ContactRecord2D::kStay : ContactRecord2D::kEnter;
    if (!revived)
        record.reported = false;
}

void CollisionListener2D::EndFixtures(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* colliderA = FixtureCollider2D(fixtureA);
    Collider2D* colliderB = FixtureCollider2D(fixtureB);
    if (colliderA == nullptr || colliderB == nullptr || colliderA == colliderB)
        return;
    auto it = m_Table.find(ContactKey2D(colliderA, colliderB));
    if (it == m_Table.end())
        return;
    ContactRecord2D& record = it->second;
    // Other fixture pairs of the same colliders still touch, so the contact goes on: a count of 3
    // needs three calls to reach 0.
    if (--record.touchCount > 0)
        return;
    record.touchCount = 0;
    if (IsColliderLive2D(colliderA) && IsColliderLive2D(colliderB))
    {
        // OnColliderShapesDestroyed has marked the record already. The mark must stay, so that
        // BeginFixtures can revive the pair or Dispatch can turn it into an exit.
        if (IsStaleRecord2D(record))
            return;
        if (!record.reported)
        {
            // Began and ended within one step: nothing to say.
            m_Table.erase(it);
            return;
        }
        // Dispatch has announced this pair before, so its exit has to follow. When one side is no
        // longer live, the branch below drops the record silently.
        record.state = ContactRecord2D::kExit;
    }
    else
        record.state = ContactRecord2D::kRemoved;
}

// Copies the contact geometry into the record, since Box2D's manifold does not outlive the
// contact. Box2D skips this call for sensors, so trigger records keep a pointCount of 0. With
// several fixture pairs the last call wins.
void CollisionListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    Collider2D* colliderA = FixtureCollider2D(contact->GetFixtureA());
    Collider2D* colliderB = FixtureCollider2D(contact->GetFixtureB());
    if (colliderA == nullptr || colliderB == nullptr)
        return;
    auto it = m_Table.find(ContactKey2D(colliderA, colliderB));
    if (it == m_Table.end())
        return;
    ContactRecord2D& record = it->second;
    if (record.state != ContactRecord2D::kEnter && record.state != ContactRecord2D::kStay && record.state != ContactRecord2D::kExitRequested)
        return;
    // The record's A is the fixture A of the contact that made it; a later contact of the same
    // pair may hold the colliders the other way round.
    const bool swapped = record.colliderA != colliderA;
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    record.pointCount = contact->GetManifold()->pointCount;
    // Box2D's normal points from fixture A to fixture B; when the record holds the colliders the
    // other way round it is negated to keep pointing from the record's A to its B.
    const float sign = swapped ? -1.0f : 1.0f;
    record.normal = {world.normal.x * sign, world.normal.y * sign};
    for (int i = 0; i < record.pointCount && i < 2; ++i)
    {
        record.points[i] = {world.points[i].x, world.points[i].y};
        record.separations[i] = world.separations[i];
    }
    if (record.pointCount > 0)
    {
        const b2Body* a = VelocityBody2D(record.rigidbodyA);
        const b2Body* b = VelocityBody2D(record.rigidbodyB);
        const b2Vec2 p = world.points[0];
        const b2Vec2 vA = a->GetLinearVelocity(), vB = b->GetLinearVelocity();
        const b2Vec2 cA = a->GetWorldCenter(), cB = b->GetWorldCenter();
        const float wA = a->GetAngularVelocity(), wB = b->GetAngularVelocity();
        // Velocity of a point on a turning body is v + w x (p - c). With A at rest and B spinning
        // at 2 rad/s about (0, 0), the point (1, 0) gives (0, 2).
        record.relativeVelocity = {(vB.x - (p.y - cB.y) * wB) - (vA.x - (p.y - cA.y) * wA),
                                   (vB.y + (p.x - cB.x) * wB) - (vA.y + (p.x - cA.x) * wA)};
    }
}

// Marks table records instead of erasing them, so that re-made fixtures can revive the pair before
// the next Dispatch. Copies already pending are marked removed in either case.
void CollisionListener2D::OnColliderShapesDestroyed(Collider2D& collider, bool sendExits)
{
    for (auto& [key, record] : m_Table)
        if ((key.first == &collider || key.second == &collider) && record.state != ContactRecord2D::kRemoved)
            record.state = sendExits ? ContactRecord2D::kExitRequested : ContactRecord2D::kRemoved;
    for (ContactRecord2D& record : m_Pending)
        if (record.colliderA == &collider || record.colliderB == &collider)
            record.state = ContactRecord2D::kRemoved;
}

// Erases at once, because the keys hold raw pointers that a later lookup would read. The copies in
// m_Pending are only marked, as Dispatch may be walking that vector by index.
void CollisionListener2D::OnColliderDestroyed(Collider2D& collider)
{
    for (auto it = m_Table.begin(); it != m_Table.end();)
        it = (it->first.first == &collider || it->first.second == &collider) ? m_Table.erase(it) : std::next(it);
    for (ContactRecord2D& record : m_Pending)
        if (record.colliderA == &collider || record.colliderB == &collider)
            record.state = ContactRecord2D::kRemoved;
}

void CollisionListener2D::OnRigidbodyDestroyed(Rigidbody2D& body)
{
    // The key holds colliders only, so the bodies are searched for in the records. The pair gets
    // no exit message, and a later touch begins as Enter.
    for (auto it = m_Table.begin(); it != m_Table.end();)
        it = (it->second.rigidbodyA == &body || it->second.rigidbodyB == &body) ? m_Table.erase(it) : std::next(it);
    for (ContactRecord2D& record : m_Pending)
        if (record.rigidbodyA == &body || record.rigidbodyB == &body)
            record.state = ContactRecord2D::kRemoved;
}

const ContactRecord2D* CollisionListener2D::Find(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    auto it = m_Table.find(ContactKey2D(const_cast<Collider2D*>(a), const_cast<Collider2D*>(b)));
    return it != m_Table.end() ? &it->second : nullptr;
}

void CollisionListener2D::Clear()
{
    m_Table.clear();
    m_Pending.clear();
}

// Works in two passes: the first settles the state of each table record and copies what is due,
// the second sends. No callback runs during the first pass, so its iterators stay valid.
void CollisionListener2D::Dispatch()
{
    m_Pending.clear();
    for (auto it = m_Table.begin(); it != m_Table.end();)
    {
        ContactRecord2D& record = it->second;
        switch (record.state)
        {
            case ContactRecord2D::kRemoved:
                it = m_Table.erase(it);
                continue;
            case ContactRecord2D::kExitRequested:
                record.state = ContactRecord2D::kExit;
                [[fallthrough]];
            case ContactRecord2D::kExit:
                m_Pending.push_back(record);
                it = m_Table.erase(it);
                continue;
            default:
            {
                // From here on the pair is known to receivers, so EndFixtures will produce an exit
                // and not forget it.
                record.reported = true;
                // Only a Stay is held back, and only when both sides have a sleeping rigid body. A
                // pair in which one side has no rigid body goes on sending Stay.
                const bool bothAsleep = record.rigidbodyA != nullptr && record.rigidbodyB != nullptr && record.rigidbodyA->IsSleeping() &&
                                        record.rigidbodyB->IsSleeping();
                if (!(record.state == ContactRecord2D::kStay && bothAsleep))
                    m_Pending.push_back(record);
                record.state = ContactRecord2D::kStay;
                ++it;
            }
        }
    }

    const Physics2DSettings* settings = GetPhysics2DSettings();
    const bool deleteStops = settings == nullptr || settings->GetDeleteStopsCallbacks();
    // Callbacks may destroy colliders and bodies: the listener then marks the pending copies
    // removed (destruction is deferred while this runs, so the pointers stay valid).
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        const int state = m_Pending[i].state;
        const MessageIdentifier* message;
        if (m_Pending[i].trigger)
            message = state == ContactRecord2D::kEnter ? &kEnterTrigger2D : state == ContactRecord2D::kExit ? &kExitTrigger2D : &kStayTrigger2D;
        else
            message = state == ContactRecord2D::kEnter ? &kEnterCollision2D : state == ContactRecord2D::kExit ? &kExitCollision2D : &kStayCollision2D;
        // Each side has up to two receivers, the rigid body's object and the collider's. Where
        // both are the same object the collider's entry is cleared, or it would get the message
        // twice.
        Object* targets[4] = {m_Pending[i].rigidbodyA, m_Pending[i].colliderA, m_Pending[i].rigidbodyB, m_Pending[i].colliderB};
        if (m_Pending[i].rigidbodyA != nullptr && m_Pending[i].colliderA->GetGameObjectPtr() == m_Pending[i].rigidbodyA->GetGameObjectPtr())
            targets[1] = nullptr;
        if (m_Pending[i].rigidbodyB != nullptr && m_Pending[i].colliderB->GetGameObjectPtr() == m_Pending[i].rigidbodyB->GetGameObjectPtr())
            targets[3] = nullptr;
        for (int t = 0; t < 4; ++t)
        {
            // A callback of an earlier target may have destroyed one side. With the setting on, or
            // without settings, the remaining targets of this record are skipped.
            if (t > 0 && deleteStops && IsStaleRecord2D(m_Pending[i]))
                break;
            if (targets[t] == nullptr)
                continue;
            ContactRecord2D& record = m_Pending[i];
            const bool sideA = t < 2;
            MessageData data;
            // A trigger message carries the other side's collider, a collision message the whole
            // record.
            if (record.trigger)
                data.SetPointer(sideA ? record.colliderB : record.colliderA, Collider2D::kClassID);
            else
            {
                // Set anew for each target, since both sides share one record. The pointer is good
                // only during the call: m_Pending is emptied at the end.
                record.flipped = sideA;
                data.SetPointer(&record, kMessageParameterCollision2D);
            }
            SendContact2D(targets[t], *message, data);
        }
    }
    m_Pending.clear();
}
