#pragma once
// 2D contacts. During a world step Box2D reports touching fixture pairs to the CollisionListener2D,
// which only records them in a table keyed by collider pair (however many fixture pairs touch,
// one record). After the step Dispatch turns the table into "OnCollisionEnter2D/Stay2D/Exit2D"
// and "OnTriggerEnter2D/Stay2D/Exit2D" on the game objects of both sides; messages are never sent
// from inside the step. A pair that starts and stops touching within one step sends nothing; a
// collider whose fixtures are re-made and touch the same partner again continues with Stay.
//
// ContactFilter2D decides which fixture pairs may touch: not when neither body is dynamic and
// neither fixture is a sensor, not when a collider is disabled, not when the layer matrix or the
// manager's ignored pairs say so. The fixtures' own category and mask bits are not used.
//
// Main thread only.

#include <box2d/box2d.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/Core/Vector2f.h"

class Collider2D;
class Rigidbody2D;

// One touching collider pair; also the argument of the collision messages (type 100007).
struct ContactRecord2D
{
    enum State : int { kRemoved = 0, kEnter = 1, kExit = 2, kStay = 3, kExitRequested = 4 };

    Rigidbody2D* rigidbodyA = nullptr;
    Rigidbody2D* rigidbodyB = nullptr;
    Collider2D* colliderA = nullptr;
    Collider2D* colliderB = nullptr;
    int pointCount = 0;
    int touchCount = 0;
    Vector2f normal; // from A towards B
    Vector2f points[2];
    float separations[2] = {0.0f, 0.0f};
    Vector2f relativeVelocity; // of B relative to A at the first point
    int state = kRemoved;
    bool flipped = false; // set while the record is sent to the A side
    bool trigger = false;
    bool reported = false;
};

class ContactFilter2D final : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

class CollisionListener2D final : public b2ContactListener
{
public:
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact*, const b2ContactImpulse*) override {}

    // The same for a fixture pair that Box2D does not pair (the manager's own overlap pass).
    void BeginFixtures(b2Fixture* fixtureA, b2Fixture* fixtureB);
    void EndFixtures(b2Fixture* fixtureA, b2Fixture* fixtureB);

    void OnColliderShapesDestroyed(Collider2D& collider, bool sendExits);
    void OnColliderDestroyed(Collider2D& collider);
    void OnRigidbodyDestroyed(Rigidbody2D& body);
    // Sends the messages of the table (see above), then empties the pending list.
    void Dispatch();

    int GetRecordCount() const { return static_cast<int>(m_Table.size()); }
    // The record of the pair, or null.
    const ContactRecord2D* Find(const Collider2D* a, const Collider2D* b) const;
    // Forgets every record (the world is going).
    void Clear();

private:
    struct KeyHash
    {
        size_t operator()(const std::pair<Collider2D*, Collider2D*>& key) const;
    };
    using Table = std::unordered_map<std::pair<Collider2D*, Collider2D*>, ContactRecord2D, KeyHash>;
    Table m_Table;
    std::vector<ContactRecord2D> m_Pending;
};

ContactFilter2D& GetContactFilter2D();
