#pragma once
// The 2D physics module: one Box2D world with a static ground body at the origin, the contact
// listener and filter (Contacts2D.h) and the Physics2DManager, which steps the world, writes the
// bodies' poses back to their transforms, interpolates them between fixed steps and answers the
// queries.
//
// InitializePhysics2D (the class initialisation of Physics2DSettings) makes the world and the
// manager, registers the manager as the IPhysics2D holder and fills the two 2D step entries of
// the module callback table; CleanupPhysics2D undoes it. Before start-up the accessors give null.
//
// The manager keeps the bodies in 64 lists by hierarchy depth (clamped to 63), so parents are
// written before children, and a list of the bodies that interpolate. While it writes poses, the
// bodies and colliders ignore their transforms' change messages (GetTransformMessagesEnabled).
//
// Box2D 2.4 never pairs two bodies of which none is dynamic; the manager pairs sensors on static
// and kinematic bodies with the other non-dynamic fixtures itself after each step (an overlap test
// over the broad phase), so such triggers report Enter, Stay and Exit like any other.
//
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Services/IPhysics2D.h"

class b2Body;
class b2Fixture;
class b2World;
class Collider2D;
class Rigidbody2D;
class CollisionListener2D;

// One hit of a 2D query, in the layout of the managed RaycastHit2D: eight 32-bit words of hit
// data, then the collider (the native one; the bindings put its managed wrapper in its place).
struct RaycastHit2DRecord
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};
static_assert(offsetof(RaycastHit2DRecord, collider) == 32, "the managed RaycastHit2D keeps its collider in its ninth word");

// An intrusive link of a body in one of the manager's lists.
struct Body2DLink
{
    Body2DLink* prev = nullptr;
    Body2DLink* next = nullptr;
    Rigidbody2D* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

struct Body2DList
{
    Body2DLink head;
    Body2DList() { head.prev = head.next = &head; }
    Body2DList(const Body2DList&) = delete;
    Body2DList& operator=(const Body2DList&) = delete;
    bool IsEmpty() const { return head.next == &head; }
    void PushBack(Body2DLink& link);
    void Clear();
};

class Physics2DManager final : public IPhysics2D
{
public:
    static constexpr int kDepthListCount = 64;

    Physics2DManager();
    ~Physics2DManager();

    // One fixed step: save interpolation poses, step the world, write the poses of the awake
    // bodies (depth order), then send the collected contact messages with immediate destruction
    // disabled.
    void FixedUpdate() override;
    // Per frame: interpolate or extrapolate the poses of the bodies that ask for it.
    void DynamicUpdate() override;

    // Links the body at the tail of the list of its hierarchy depth (relinks it when linked).
    void AddRigidbody(Rigidbody2D& body);
    void RemoveRigidbody(Rigidbody2D& body);
    int GetRigidbodyCount() const;

    // False when either is null or both are the same; else whether the pair is ignored.
    bool IsCollisionIgnored(const Collider2D* a, const Collider2D* b) const;
    // Adds or removes the pair; the fixtures of both are filtered anew.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    void RemoveIgnoredPairs(const Collider2D& collider);

    // False exactly while the manager writes poses into transforms.
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }

    // Forwarders to the contact listener.
    void OnColliderShapesDestroyed(Collider2D& collider, bool sendExits);
    void OnColliderDestroyed(Collider2D& collider);
    void OnRigidbodyDestroyed(Rigidbody2D& body);
    // A fixture is about to be destroyed: its pairs of the manager's own overlap pass end.
    void OnFixtureDestroyed(b2Fixture& fixture);
    // The number of touching collider pairs the listener holds.
    int GetContactCount() const;

    // --- Queries ---
    // The colliders whose shapes contain the point, of the layer mask and with their transform's
    // z within [minDepth, maxDepth], sorted by that z ascending; their number.
    int OverlapPoint(const Vector2f& point, uint32_t layerMask, float minDepth, float maxDepth, std::vector<Collider2D*>& colliders);
    // Every collider along the segment once, at its nearest hit, sorted by fraction; colliders
    // containing start come first with fraction 0. Their number.
    int Raycast(const Vector2f& start, const Vector2f& end, uint32_t layerMask, float minDepth, float maxDepth,
                std::vector<RaycastHit2DRecord>& hits);
    // The hits of a 3D ray with the 2D colliders at their depths, nearest along the ray first.
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                           std::vector<RaycastHit2DRecord>& hits);
    // As GetRayIntersection, copying the first min(count, capacity) hits into results; 0 for a
    // capacity of 0 or less. Allocates nothing once its scratch list has grown.
    int GetRayIntersectionNonAlloc(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                                   RaycastHit2DRecord* results, int capacity);
    // The copy step: the first min(found.size(), capacity) records to results; their number.
    static int CopyIntersections(const std::vector<RaycastHit2DRecord>& found, RaycastHit2DRecord* results, int capacity);

private:
    void UpdateNonDynamicSensorPairs();

    Body2DList m_DepthLists[kDepthListCount];
    Body2DList m_InterpolationList;
    bool m_TransformMessagesEnabled = true;
    bool m_ListsDirty = true;

    struct PairHash
    {
        size_t operator()(const std::pair<int, int>& pair) const;
        size_t operator()(const std::pair<b2Fixture*, b2Fixture*>& pair) const;
    };
    std::unordered_set<std::pair<int, int>, PairHash> m_IgnoredPairs; // instance ids, lower first
    std::unordered_set<std::pair<b2Fixture*, b2Fixture*>, PairHash> m_SensorPairs; // the own overlap pass
    std::vector<RaycastHit2DRecord> m_ScratchHits;
    std::vector<Collider2D*> m_ScratchColliders;
};

// The collider-pair hash of the ignored pairs and the contact table.
uint32_t HashCollider2DPair(int lowerInstanceID, int higherInstanceID);

// Enters the set-up callbacks of the module's classes: Physics2DSettings (whose class
// initialisation starts the module), Rigidbody2D, the colliders, PhysicsMaterial2D and the joints.
void RegisterPhysics2DClasses();

void InitializePhysics2D();
void CleanupPhysics2D();
b2World* GetPhysics2DWorld();
b2Body* GetPhysics2DGroundBody();
Physics2DManager* GetPhysics2DManager();
CollisionListener2D* GetCollisionListener2D();
