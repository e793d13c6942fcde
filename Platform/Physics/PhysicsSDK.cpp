/*
 * Runs rigid bodies, triggers, wheels, joints, ray queries and a capsule mover on a Bullet
 * soft-rigid world. Changes to an actor's shapes or mass pass through RebuildCollision, which
 * takes its Bullet objects out of the world and puts them back, so that pairs are filtered afresh.
 * During Simulate, BeforeStep adds wheel and joint forces ahead of the solver, and AfterStep
 * compares the touching pairs with those of the previous internal step and queues events.
 * FetchResults then hands the queued events to the reports. ObjectOwner, hung on a Bullet object's
 * user pointer, leads back to the actor or trigger.
 */
#include "Platform/Physics/PhysicsSDK.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btConvexHullComputer.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "Platform/Physics/PhysicsCloth.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// Bullet's memory goes to the engine allocator under the Physics label. The hooks are set before
// main, so no Bullet block is ever freed through another allocator than the one that made it.
void* PhysicsAlloc(size_t size, int alignment)
{
    // Alignments below 16 are raised to 16, which Bullet's SIMD vector types need; larger requests
    // pass unchanged.
    return MallocWithLabel(size, std::max(alignment, 16), kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
}
void PhysicsFree(void* p)
{
    if (p)
        FreeWithLabel(p, kMemPhysics);
}
// Zero-initialised to false and set true by the lambda during static initialisation.
// PhysicsSDK::Create reads it, so an SDK asked for before the hooks are in place is refused
// instead of allocating through Bullet's default allocator.
const bool g_AllocatorRouted = [] {
    btAlignedAllocSetCustomAligned(PhysicsAlloc, PhysicsFree);
    return true;
}();

constexpr float kMaxRayLength = 1e6f;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const PhysicsVec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
// The rotation need not be a unit quaternion, only one long enough to normalise: (0, 0, 0, 2)
// passes and ToBt scales it to (0, 0, 0, 1), while an all-zero rotation is refused because
// normalising it would divide by zero.
bool Finite(const PhysicsPose& p)
{
    const PhysicsQuat& q = p.rotation;
    return Finite(p.position) && Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w) &&
           (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-12f;
}
// NaN and infinity fail as well as zero and negatives, so a value that passes can be divided by.
bool Positive(float v) { return Finite(v) && v > 0; }

btVector3 ToBt(const PhysicsVec3& v) { return btVector3(v.x, v.y, v.z); }
PhysicsVec3 FromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
// Normalises the rotation, so callers may pass any quaternion that Finite accepted. A pose that
// has not been through Finite must not come here.
btTransform ToBt(const PhysicsPose& p)
{
    btQuaternion q(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w);
    q.normalize();
    return btTransform(q, ToBt(p.position));
}
PhysicsPose FromBt(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return {FromBt(t.getOrigin()), {float(q.x()), float(q.y()), float(q.z()), float(q.w())}};
}

// What a Bullet collision object stands for: an actor's solid shapes, or one trigger shape.
struct ObjectOwner
{
    // Set for both kinds of object. Two objects with the same actor are never paired with each
    // other.
    PhysicsActor* actor = nullptr;
    // Null on the actor's own object. When set, ShapeOf returns this shape at once and ignores the
    // child index.
    PhysicsShape* trigger = nullptr;
};

// Declared ahead of its body because MakeShape needs it here, while the body needs
// PhysicsMesh::Impl, which is defined much further down.
btCollisionShape* MakeMeshShape(const PhysicsShapeDesc& d, bool dynamic);
} // namespace
btCollisionShape* MakeHeightFieldShape(const PhysicsHeightField& field); // PhysicsHeightFieldShape.cpp
namespace
{

// Returns a new shape that the caller owns, or null for the kinds that have no Bullet volume: a
// wheel, and a height field on a dynamic actor. Callers have to accept null; RebuildCollision
// leaves such a shape out of the compound.
btCollisionShape* MakeShape(const PhysicsShapeDesc& d, bool dynamic)
{
    switch (d.kind)
    {
    case kPhysicsShapeBox: return new btBoxShape(ToBt(d.halfExtents));
    case kPhysicsShapeSphere: return new btSphereShape(d.radius);
    case kPhysicsShapeCapsule: return new btCapsuleShape(d.radius, d.height);
    case kPhysicsShapeConvex:
    case kPhysicsShapeTriangleMesh: return MakeMeshShape(d, dynamic);
    case kPhysicsShapeWheel: return nullptr;
    case kPhysicsShapeHeightField: return dynamic || d.heightField == nullptr ? nullptr : MakeHeightFieldShape(*d.heightField);
    }
    return nullptr;
}

// Volume of the vertices' axis-aligned bounding box, not of the mesh itself. It overstates
// anything that is not a box: a tetrahedron on the corners (0,0,0), (1,0,0), (0,1,0), (0,0,1)
// counts as 1 although it encloses 1/6.
float MeshBoxVolume(const PhysicsMesh* mesh)
{
    if (mesh == nullptr || mesh->GetVertices().empty())
        return 0;
    PhysicsVec3 lo = mesh->GetVertices()[0], hi = lo;
    for (const PhysicsVec3& v : mesh->GetVertices())
    {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
}

// Feeds UpdateMassFromShapes. Wheels and height fields count as 0, so they add nothing to a mass
// computed from a density.
float ShapeVolume(const PhysicsShapeDesc& d)
{
    switch (d.kind)
    {
    case kPhysicsShapeConvex:
    case kPhysicsShapeTriangleMesh: return MeshBoxVolume(d.mesh);
    case kPhysicsShapeWheel:
    case kPhysicsShapeHeightField: return 0;
    case kPhysicsShapeBox: return 8 * d.halfExtents.x * d.halfExtents.y * d.halfExtents.z;
    case kPhysicsShapeSphere: return 4.0f / 3.0f * float(M_PI) * d.radius * d.radius * d.radius;
    // The height is that of the cylinder between the caps, as in btCapsuleShape. Radius 1 and
    // height 3 give pi * (3 + 4/3), about 13.6: the cylinder plus one whole sphere.
    case kPhysicsShapeCapsule:
        return float(M_PI) * d.radius * d.radius * (d.height + 4.0f / 3.0f * d.radius);
    }
    return 0;
}

// Kinematic actors have a body too, so they count here but not in IsSimulated. The pair filter
// depends on that difference: a kinematic actor can set off a trigger, yet two kinematic actors do
// not collide.
bool HasBody(const PhysicsActor* a) { return a && a->IsDynamic(); }
bool IsSimulated(const PhysicsActor* a) { return HasBody(a) && !(a->GetBodyFlags() & kBodyKinematic); }
} // namespace

bool PhysicsMaterialDesc::IsValid() const
{
    auto mode = [](PhysicsCombineMode m) { return m >= kCombineAverage && m <= kCombineMaximum; };
    return Finite(dynamicFriction) && dynamicFriction >= 0 && Finite(staticFriction) && staticFriction >= 0 &&
           Finite(restitution) && restitution >= 0 && mode(frictionCombine) && mode(restitutionCombine);
}

// The two materials may ask for different modes; the one with the higher enum value decides,
// whichever side it is on, so the result does not depend on the order of the shapes. With one side
// at kCombineMaximum, 0.2 and 0.8 give 0.8 whatever valid mode the other side has.
float CombinePhysicsValues(float a, PhysicsCombineMode modeA, float b, PhysicsCombineMode modeB)
{
    switch (std::max(modeA, modeB))
    {
    case kCombineAverage: return (a + b) * 0.5f;
    case kCombineMinimum: return std::min(a, b);
    case kCombineMultiply: return a * b;
    case kCombineMaximum: return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

bool PhysicsShapeDesc::IsValid() const
{
    // Groups index the 32-entry group matrix and are used as shift counts in 32-bit masks, so 32
    // and above must never get into a shape. SetGroup keeps the same bound.
    if (!Finite(localPose) || group >= 32)
        return false;
    switch (kind)
    {
    case kPhysicsShapeBox: return Positive(halfExtents.x) && Positive(halfExtents.y) && Positive(halfExtents.z);
    case kPhysicsShapeSphere: return Positive(radius);
    case kPhysicsShapeCapsule: return Positive(radius) && Finite(height) && height >= 0;
    case kPhysicsShapeConvex: return mesh != nullptr && mesh->GetType() == kPhysicsMeshConvex;
    case kPhysicsShapeTriangleMesh: return mesh != nullptr && mesh->GetType() == kPhysicsMeshTriangles;
    case kPhysicsShapeWheel: return wheel.IsValid();
    case kPhysicsShapeHeightField: return heightField != nullptr && heightField->GetDesc().IsValid();
    }
    return false;
}

// Two fields have values with a special meaning that pass here: an inertia of all zeros asks for
// one computed from the shapes, and a negative sleep velocity takes the SDK's default.
bool PhysicsBodyDesc::IsValid() const
{
    return Positive(mass) && Finite(inertia) && inertia.x >= 0 && inertia.y >= 0 && inertia.z >= 0 &&
           Finite(linearDamping) && linearDamping >= 0 && Finite(angularDamping) && angularDamping >= 0 &&
           Finite(linearVelocity) && Finite(angularVelocity) && Finite(sleepLinearVelocity) &&
           Finite(sleepAngularVelocity);
}

bool PhysicsActorDesc::IsValid() const
{
    // The body description is checked only for a dynamic actor; a static one may carry any values
    // in it, since they are not read.
    if (!Finite(globalPose) || (dynamic && !body.IsValid()))
        return false;
    return std::all_of(shapes.begin(), shapes.end(), [](const PhysicsShapeDesc& s) { return s.IsValid(); });
}

bool PhysicsMaterial::SetDesc(const PhysicsMaterialDesc& desc)
{
    if (!desc.IsValid())
        return false;
    m_Desc = desc;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scene internals

// The scene's world: the cloths' own work of a step (their limits, tearing, sleeping and the
// hand-over of their vertices) runs once Bullet has solved and moved the soft bodies, which it
// does after the internal tick callback.
struct PhysicsSoftWorld : btSoftRigidDynamicsWorld
{
    using btSoftRigidDynamicsWorld::btSoftRigidDynamicsWorld;
    // Set by the PhysicsScene constructor. Until then a step skips the cloth work.
    PhysicsScene* scene = nullptr;
    // The base call comes first because the cloth hook works on the positions and velocities that
    // this step has just produced. It runs for each internal step, so a Simulate with three fixed
    // steps calls the hook three times.
    void internalSingleStepSimulation(btScalar timeStep) override
    {
        btSoftRigidDynamicsWorld::internalSingleStepSimulation(timeStep);
        if (scene != nullptr)
            PhysicsClothHooks::AfterStep(*scene, float(timeStep));
    }
};

// Holds the Bullet world with what it runs on, the pair tables that turn contacts into start, stay
// and end events, and the queues FetchResults empties. It is also the broadphase filter, so that
// the scene's groups and actor rules decide which objects can meet.
struct PhysicsScene::Impl : btOverlapFilterCallback
{
    PhysicsScene* scene = nullptr;
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // Declared after the configuration, dispatcher, broadphase and solver it points to. Members
    // are destroyed in reverse order, so the world goes first, while those are still alive. Keep
    // this order.
    PhysicsSoftWorld world{&dispatcher, &broadphase, &solver, &configuration};

    using ShapePair = std::pair<PhysicsShape*, PhysicsShape*>;
    // Sensitive to order: (a, b) and (b, a) are different keys. AfterStep therefore looks up both
    // orders before it starts a new entry.
    struct PairHash
    {
        size_t operator()(const ShapePair& p) const
        {
            return std::hash<const void*>()(p.first) * 31 ^ std::hash<const void*>()(p.second);
        }
    };
    // One pair's contacts gathered over all its manifold points of a step. The impulse is a vector
    // sum of normal impulses, so opposing contacts can cancel out.
    struct Touch
    {
        std::vector<PhysicsContactPoint> points;
        btVector3 impulse{0, 0, 0};
    };
    std::unordered_map<ShapePair, Touch, PairHash> touching;  // solid pairs touching after the last step
    std::unordered_map<ShapePair, bool, PairHash> triggering; // (trigger, other) pairs overlapping after the last step
    std::vector<PhysicsContactPair> pendingContacts;
    struct TriggerEvent
    {
        PhysicsShape* trigger;
        PhysicsShape* other;
        uint32_t event;
    };
    std::vector<TriggerEvent> pendingTriggers;
    // Events wanted for two actor groups, keyed with the smaller group first so that (3, 1) and
    // (1, 3) share one entry. A pair with no entry has flags 0 and reports nothing.
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> actorPairFlags;

    Impl()
    {
        // A custom filter replaces Bullet's own group and mask test, so the filter bits Bullet
        // assigns when an object is added have no effect on pairs here.
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(this);
        // Bullet has no default algorithm for GImpact shapes, which MakeMeshShapeImpl uses for
        // triangle meshes on bodies. Without this registration they would collide with nothing.
        btGImpactCollisionAlgorithm::registerAlgorithm(&dispatcher);
    }

    // Before every internal step: wheels, revolute springs and distance joints add their forces.
    void BeforeStep(float dt);
    void CheckJointBreaks(float dt);
    // Joints that broke during the steps, with the force at the break, waiting for FetchResults.
    // ReleaseJoint takes its joint out of this list so that no deleted joint is reported.
    std::vector<std::pair<PhysicsJoint*, float>> pendingBreaks;


    static PhysicsShape* ShapeOf(const btCollisionObject* obj, int childIndex);

    bool GroupsMeet(const PhysicsShape* a, const PhysicsShape* b) const
    {
        return scene->GetGroupCollisionFlag(a->GetGroup(), b->GetGroup());
    }

    // Works on whole objects, not on single shapes: one pair of shapes whose groups meet lets the
    // two objects through. Bullet keeps the answer as long as the pair overlaps, so a change of
    // group, trigger state or body kind has to be followed by RebuildCollision to be asked again.
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        auto* c0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* c1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        auto* o0 = static_cast<ObjectOwner*>(c0->getUserPointer());
        auto* o1 = static_cast<ObjectOwner*>(c1->getUserPointer());
        // Cloths (soft bodies) carry no owner: they meet actors' solid shapes and other cloths.
        const bool soft0 = c0->getInternalType() == btCollisionObject::CO_SOFT_BODY;
        const bool soft1 = c1->getInternalType() == btCollisionObject::CO_SOFT_BODY;
        if (soft0 || soft1)
        {
            if (soft0 && soft1)
                return c0 != c1 && PhysicsClothHooks::PairMeets(c0, nullptr, c1);
            // Cloth against actor: a cloth passes triggers by, and an object without an owner is
            // not something it can meet. Past this test the owner is known and its actor can be
            // handed to the cloth code.
            const ObjectOwner* other = soft0 ? o1 : o0;
            if (!other || other->trigger)
                return false;
            return PhysicsClothHooks::PairMeets(soft0 ? c0 : c1, other->actor, nullptr);
        }
        // Objects of one actor never meet, which keeps a trigger from reporting the solid shapes
        // of the actor it sits on.
        if (!o0 || !o1 || o0->actor == o1->actor)
            return false;
        if (o0->trigger && o1->trigger)
            return false;
        if (o0->trigger || o1->trigger)
        {
            // A trigger meets the other actor's solid shapes when one of the two has a body.
            const ObjectOwner* t = o0->trigger ? o0 : o1;
            const ObjectOwner* other = o0->trigger ? o1 : o0;
            // Two static actors cannot start or stop overlapping by simulation, so their pair is
            // dropped before the shapes are looked at. A kinematic actor has a body and does set
            // off triggers.
            if (!HasBody(t->actor) && !HasBody(other->actor))
                return false;
            for (PhysicsShape* s : other->actor->GetShapes())
                if (!s->IsTrigger() && GroupsMeet(t->trigger, s))
                    return true;
            return false;
        }
        // Stricter than for triggers: one side has to be moved by the solver. Static or kinematic
        // against kinematic gives no contacts, since neither could be pushed.
        if (!IsSimulated(o0->actor) && !IsSimulated(o1->actor))
            return false;
        for (PhysicsShape* a : o0->actor->GetShapes())
            for (PhysicsShape* b : o1->actor->GetShapes())
                if (!a->IsTrigger() && !b->IsTrigger() && GroupsMeet(a, b))
                    return true;
        return false;
    }

    // After every internal step: compare this step's touching pairs with the last step's.
    void AfterStep();
    void ClampAngularVelocities();

    // Drops the pairs that name a shape about to be released, ending their touches.
    void Forget(PhysicsShape* shape)
    {
        // Shapes in these tables are raw pointers, so this has to run while the shape and its
        // actor are still alive: PairFlags asks both shapes for their actors.
        for (auto it = touching.begin(); it != touching.end();)
        {
            if (it->first.first == shape || it->first.second == shape)
            {
                PhysicsContactPair pair;
                // The released side is passed as null so that the report cannot reach a deleted
                // shape; the surviving side stays in its own slot, 0 or 1.
                pair.shapes[0] = it->first.first == shape ? nullptr : it->first.first;
                pair.shapes[1] = it->first.second == shape ? nullptr : it->first.second;
                uint32_t flags = PairFlags(it->first.first, it->first.second);
                if (flags & kNotifyOnEndTouch)
                {
                    for (int i = 0; i < 2; ++i)
                        pair.actors[i] = pair.shapes[i] ? &pair.shapes[i]->GetActor() : nullptr;
                    pair.events = kNotifyOnEndTouch;
                    pendingContacts.push_back(pair);
                }
                it = touching.erase(it);
            }
            else
                ++it;
        }
        for (auto it = triggering.begin(); it != triggering.end();)
        {
            if (it->first.first == shape || it->first.second == shape)
            {
                // Only a surviving trigger is told that the other shape left, with null in its
                // place. When the trigger itself goes, no event is queued.
                if (it->first.first != shape)
                    pendingTriggers.push_back({it->first.first, nullptr, kNotifyOnEndTouch});
                it = triggering.erase(it);
            }
            else
                ++it;
        }
        // Events queued by earlier steps but not fetched yet may name the shape as well; they are
        // kept, with the slot emptied.
        for (auto& c : pendingContacts)
            for (auto& s : c.shapes)
                if (s == shape)
                    s = nullptr;
        for (auto& t : pendingTriggers)
        {
            if (t.other == shape)
                t.other = nullptr;
        }
        // A trigger event without its trigger has no subject, so these are removed, unlike the
        // ones above where only the other side is emptied.
        pendingTriggers.erase(std::remove_if(pendingTriggers.begin(), pendingTriggers.end(),
                                             [&](const TriggerEvent& t) { return t.trigger == shape; }),
                              pendingTriggers.end());
    }

    uint32_t PairFlags(const PhysicsShape* a, const PhysicsShape* b) const
    {
        return scene->GetActorGroupPairFlags(a->GetActor().GetGroup(), b->GetActor().GetGroup());
    }
};

struct PhysicsShape::Impl
{
    // Owned by the shape and null where MakeShape gave nothing. The actor's compound and the ghost
    // only point to it, so they have to let go before it is deleted.
    btCollisionShape* shape = nullptr;
    btGhostObject* ghost = nullptr; // triggers only
    // Its trigger field is set for every shape, solid ones too. Only a ghost or the probe in
    // PhysicsShape::Raycast carries this owner; solid shapes in the world are found through the
    // actor's owner and the child index.
    ObjectOwner owner;
    // Matches the shape's place in the compound, and is renumbered by every RebuildCollision. It
    // is -1 for triggers and for shapes without a Bullet shape, so ShapeOf never finds those by
    // index.
    int childIndex = -1; // in the actor's compound, solid shapes only
    // Wheels: the contact of the last step.
    bool wheelContact = false;
    btVector3 wheelPoint{0, 0, 0};
    float wheelForce = 0;
};

struct PhysicsActor::Impl
{
    // The compound and the empty shape are declared before the object that points to them, so the
    // object is destroyed first. The empty shape stands in while the actor has no solid shape,
    // because Bullet needs some shape on an object.
    btCompoundShape compound{false};
    btEmptyShape empty;
    std::unique_ptr<btCollisionObject> object; // a btRigidBody when dynamic
    ObjectOwner owner;
    bool inWorld = false;
    // The mass as asked for. It is kept while the body is kinematic and has Bullet mass 0, so that
    // leaving the kinematic state brings it back.
    float mass = 1;
    btVector3 inertia{0, 0, 0};
    // True when the inertia came from the user. RebuildCollision then keeps it; otherwise it works
    // the inertia out again from the present shapes.
    bool inertiaGiven = false;
    btRigidBody* Body() const { return btRigidBody::upcast(object.get()); }
};

// Turns a Bullet object and child index into the kit's shape, or null for an object without an
// owner, such as a cloth. Callers treat null as a contact to leave alone.
PhysicsShape* PhysicsScene::Impl::ShapeOf(const btCollisionObject* obj, int childIndex)
{
    auto* owner = static_cast<ObjectOwner*>(obj->getUserPointer());
    if (!owner)
        return nullptr;
    if (owner->trigger)
        return owner->trigger;
    // Bullet gives -1 for a plain shape that is not in a compound, and RebuildCollision hangs a
    // lone shape directly on the object with child index 0, so -1 is read as 0.
    for (PhysicsShape* s : owner->actor->GetShapes())
        if (s->m_Impl->childIndex == std::max(childIndex, 0))
            return s;
    return nullptr;
}

// Scales a spin that is too fast and keeps its axis: with a limit of 7, an angular velocity of
// length 14 is halved. The limit is above 0, so the length divided by cannot be 0.
void PhysicsScene::Impl::ClampAngularVelocities()
{
    const float maxAngular = scene->m_SDK->m_MaxAngularVelocity;
    for (PhysicsActor* a : scene->m_Actors)
        if (btRigidBody* body = a->m_Impl->Body())
        {
            const btVector3 w = body->getAngularVelocity();
            if (w.length() > maxAngular)
                body->setAngularVelocity(w * (maxAngular / w.length()));
        }
}

// Runs at the end of every internal step. It builds the tables of pairs touching now, compares
// them with those of the last step to tell start, stay and end apart, queues the events the actor
// groups asked for and then makes the new tables the old ones.
void PhysicsScene::Impl::AfterStep()
{
    ClampAngularVelocities();
    // Bullet stores the length of the step just made in its solver info; the break check needs it
    // to turn impulses back into forces.
    CheckJointBreaks(float(world.getSolverInfo().m_timeStep));
    const float skin = scene->m_SDK->m_SkinWidth;
    std::unordered_map<ShapePair, Touch, PairHash> nowTouching;
    std::unordered_map<ShapePair, bool, PairHash> nowTriggering;
    nowTouching.reserve(touching.size());
    const int count = dispatcher.getNumManifolds();
    for (int m = 0; m < count; ++m)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const btCollisionObject* b0 = manifold->getBody0();
        const btCollisionObject* b1 = manifold->getBody1();
        auto* o0 = static_cast<ObjectOwner*>(b0->getUserPointer());
        auto* o1 = static_cast<ObjectOwner*>(b1->getUserPointer());
        // Cloths have no owner, so their contacts are not reported as shape pairs.
        if (!o0 || !o1)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& pt = manifold->getContactPoint(p);
            const bool trigger = o0->trigger || o1->trigger;
            // Bullet keeps manifold points for shapes that are near but not touching. Solid shapes
            // count as touching within the skin width, triggers only from real contact on: with a
            // skin of 0.02, a gap of 0.01 is a touch for two solids but not for a trigger.
            if (pt.getDistance() > (trigger ? 0.0f : skin))
                continue;
            PhysicsShape* s0 = ShapeOf(b0, pt.m_index0);
            PhysicsShape* s1 = ShapeOf(b1, pt.m_index1);
            if (!s0 || !s1)
                continue;
            if (trigger)
            {
                // The trigger goes first in the key whichever body Bullet listed first; the event
                // code below and Forget rely on that. The pair filter lets no two triggers meet,
                // so one test is enough.
                if (o0->trigger)
                    nowTriggering[{s0, s1}] = true;
                else
                    nowTriggering[{s1, s0}] = true;
                continue;
            }
            // Keep the pair's order of the last step so the normals keep their sense.
            ShapePair key{s0, s1};
            // Bullet's normal points from the second body to the first and the point lies on the
            // second. The swapped branch negates the normal and takes the point on the other body,
            // so in both cases the stored normal runs from the key's second shape to its first and
            // the point lies on the second.
            btVector3 normal = pt.m_normalWorldOnB;
            btVector3 position = pt.getPositionWorldOnB();
            if (touching.count({s1, s0}) || nowTouching.count({s1, s0}))
            {
                key = {s1, s0};
                normal = -normal;
                position = pt.getPositionWorldOnA();
            }
            Touch& t = nowTouching[key];
            t.points.push_back({FromBt(position), FromBt(normal), float(pt.getDistance())});
            t.impulse += normal * pt.getAppliedImpulse();
        }
    }

    for (auto& [key, t] : nowTouching)
    {
        const uint32_t flags = PairFlags(key.first, key.second);
        // A pair that also touched after the last internal step is a stay, otherwise a start. Only
        // the event asked for is queued, yet the pair is kept in the table either way, so flags
        // changed later still see the true state.
        const uint32_t event = touching.count(key) ? kNotifyOnTouch : kNotifyOnStartTouch;
        if (!(flags & event))
            continue;
        PhysicsContactPair pair;
        pair.shapes[0] = key.first;
        pair.shapes[1] = key.second;
        pair.actors[0] = &key.first->GetActor();
        pair.actors[1] = &key.second->GetActor();
        pair.events = event;
        pair.points = t.points;
        pair.sumNormalImpulse = FromBt(t.impulse);
        pendingContacts.push_back(std::move(pair));
    }
    // Pairs that touched last step and no longer do. Their shapes are alive, because Forget takes
    // out pairs whose shape is released. The points are those of the last step they touched in.
    for (auto& [key, t] : touching)
    {
        if (nowTouching.count(key) || !(PairFlags(key.first, key.second) & kNotifyOnEndTouch))
            continue;
        PhysicsContactPair pair;
        pair.shapes[0] = key.first;
        pair.shapes[1] = key.second;
        pair.actors[0] = &key.first->GetActor();
        pair.actors[1] = &key.second->GetActor();
        pair.events = kNotifyOnEndTouch;
        pair.points = t.points;
        pendingContacts.push_back(std::move(pair));
    }
    // Trigger events are queued without looking at the actor groups' pair flags, which apply to
    // solid contacts only.
    for (auto& [key, on] : nowTriggering)
        pendingTriggers.push_back({key.first, key.second, triggering.count(key) ? kNotifyOnTouch : kNotifyOnStartTouch});
    for (auto& [key, on] : triggering)
        if (!nowTriggering.count(key))
            pendingTriggers.push_back({key.first, key.second, kNotifyOnEndTouch});
    // Has to come last: the loops above still compare against the previous tables. After this the
    // keys hold the pair order that the next step keeps.
    touching = std::move(nowTouching);
    triggering = std::move(nowTriggering);
}

namespace
{
void InternalTick(btDynamicsWorld* world, btScalar dt)
{
    auto* impl = static_cast<PhysicsScene::Impl*>(world->getWorldUserInfo());
    impl->AfterStep();
}
// Runs before Bullet predicts and solves the step, so forces and impulses added here already count
// in it. Registered as the pre-tick callback, while InternalTick is the one after the step.
void InternalPreTick(btDynamicsWorld* world, btScalar dt)
{
    auto* impl = static_cast<PhysicsScene::Impl*>(world->getWorldUserInfo());
    PhysicsClothHooks::BeforeStep(*impl->scene);
    impl->BeforeStep(float(dt));
}

// Friction and bounce of a new contact from the two shapes' materials; no bounce below the
// bounce threshold's speed.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1)
{
    PhysicsShape* s0 = PhysicsScene::Impl::ShapeOf(w0->getCollisionObject(), index0);
    PhysicsShape* s1 = PhysicsScene::Impl::ShapeOf(w1->getCollisionObject(), index1);
    // Without a shape on both sides there is no material to combine, so Bullet's own friction and
    // restitution stay.
    if (!s0 || !s1)
        return true;
    PhysicsScene& scene = s0->GetActor().GetScene();
    const PhysicsMaterialDesc& m0 = scene.GetMaterialFromIndex(s0->GetMaterial())->GetDesc();
    const PhysicsMaterialDesc& m1 = scene.GetMaterialFromIndex(s1->GetMaterial())->GetDesc();
    // Only the dynamic friction goes into the contact; Bullet's contact has a single sliding
    // friction value, and the material's static friction is not read here.
    cp.m_combinedFriction = CombinePhysicsValues(m0.dynamicFriction, m0.frictionCombine, m1.dynamicFriction, m1.frictionCombine);
    float restitution = CombinePhysicsValues(m0.restitution, m0.restitutionCombine, m1.restitution, m1.restitutionCombine);
    // Velocity of the object at a world point, including what its spin adds there. An object
    // without a body does not move and gives zero.
    auto velocityAt = [](const btCollisionObject* obj, const btVector3& point) {
        const btRigidBody* body = btRigidBody::upcast(obj);
        return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
    };
    const btVector3 relative = velocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                               velocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    // The normal points from the second object to the first, so two objects closing in have a
    // negative relative speed along it; the sign is turned to make the closing speed positive.
    const float approach = -float(relative.dot(cp.m_normalWorldOnB));
    // The threshold is stored as a value of 0 or below, hence the minus. With -2, a contact
    // closing at 1.5 is under 2 and does not bounce, while one closing at 3 keeps its restitution.
    if (approach < -scene.GetSDK().GetParameter(kPhysicsBounceThreshold))
        restitution = 0;
    cp.m_combinedRestitution = restitution;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// SDK

std::unique_ptr<PhysicsSDK> PhysicsSDK::Create()
{
    if (!g_AllocatorRouted)
        return nullptr;
    // A Bullet global, shared by all scenes. Bullet calls it only where an object carries the
    // custom material flag, which RebuildCollision sets.
    gContactAddedCallback = ContactAdded;
    return std::unique_ptr<PhysicsSDK>(new PhysicsSDK());
}

PhysicsSDK::~PhysicsSDK()
{
    // ReleaseScene takes the scene out of the list before deleting it, so the list shrinks each
    // time and the loop ends. Scenes go while the SDK is still whole, because shapes call DropMesh
    // on it as they are deleted.
    while (!m_Scenes.empty())
        ReleaseScene(m_Scenes.back());
}

// Refuses a value out of the parameter's range and leaves the old one in place. Most parameters
// are read when they are next needed; the continuous collision ones are baked into the bodies and
// so need a rebuild.
bool PhysicsSDK::SetParameter(PhysicsParameter parameter, float value)
{
    if (!Finite(value))
        return false;
    switch (parameter)
    {
    case kPhysicsSkinWidth: if (value < 0) return false; m_SkinWidth = value; return true;
    case kPhysicsDefaultSleepLinVelSquared: if (value < 0) return false; m_SleepLinVelSquared = value; return true;
    case kPhysicsDefaultSleepAngVelSquared: if (value < 0) return false; m_SleepAngVelSquared = value; return true;
    // The only parameter that must not be positive: it is the closing speed, with a minus sign,
    // under which a contact does not bounce.
    case kPhysicsBounceThreshold: if (value > 0) return false; m_BounceThreshold = value; return true;
    case kPhysicsMaxAngularVelocity: if (value <= 0) return false; m_MaxAngularVelocity = value; return true;
    case kPhysicsContinuousCD:
    case kPhysicsCCDEpsilon:
        if (parameter == kPhysicsCCDEpsilon && value < 0)
            return false;
        (parameter == kPhysicsContinuousCD ? m_ContinuousCD : m_CCDEpsilon) = value;
        // The bodies already made take the new setting at once.
        for (PhysicsScene* scene : m_Scenes)
            for (PhysicsActor* actor : scene->m_Actors)
                if (actor->IsDynamic())
                    actor->RebuildCollision();
        return true;
    }
    return false;
}

float PhysicsSDK::GetParameter(PhysicsParameter parameter) const
{
    switch (parameter)
    {
    case kPhysicsSkinWidth: return m_SkinWidth;
    case kPhysicsDefaultSleepLinVelSquared: return m_SleepLinVelSquared;
    case kPhysicsDefaultSleepAngVelSquared: return m_SleepAngVelSquared;
    case kPhysicsBounceThreshold: return m_BounceThreshold;
    case kPhysicsMaxAngularVelocity: return m_MaxAngularVelocity;
    case kPhysicsContinuousCD: return m_ContinuousCD;
    case kPhysicsCCDEpsilon: return m_CCDEpsilon;
    }
    return 0;
}

PhysicsScene* PhysicsSDK::CreateScene(const PhysicsSceneDesc& desc)
{
    // Positive also refuses NaN and infinity, and an iteration count under 1 would leave a
    // fixed-step scene with no steps to make.
    if (!Finite(desc.gravity) || !Positive(desc.maxTimestep) || desc.maxIterations < 1)
        return nullptr;
    auto* scene = new PhysicsScene(*this, desc);
    m_Scenes.push_back(scene);
    return scene;
}

void PhysicsSDK::ReleaseScene(PhysicsScene* scene)
{
    // A pointer that is not in the list is ignored, so releasing the same scene twice does nothing
    // the second time. The search compares addresses and does not read the object.
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    delete scene;
}

// ---------------------------------------------------------------------------------------------
// Scene

PhysicsScene::PhysicsScene(PhysicsSDK& sdk, const PhysicsSceneDesc& desc)
    : m_SDK(&sdk), m_Desc(desc), m_Impl(std::make_unique<Impl>())
{
    // All groups meet at the start: every bit of every row is set.
    std::fill(std::begin(m_GroupMask), std::end(m_GroupMask), 0xFFFFFFFFu);
    // Both back pointers are set before the callbacks are registered, since the filter, the tick
    // callbacks and the cloth hook all reach the scene through them.
    m_Impl->scene = this;
    m_Impl->world.scene = this;
    m_Impl->world.setGravity(ToBt(desc.gravity));
    m_Impl->world.setInternalTickCallback(InternalTick, m_Impl.get());
    // The final true registers the pre-tick callback; the call before sets the one after the step.
    // Both share one user pointer, which the tick functions cast back to Impl.
    m_Impl->world.setInternalTickCallback(InternalPreTick, m_Impl.get(), true);
    auto material = std::make_unique<PhysicsMaterial>();
    // Slot 0 holds the default material. It is never released, which lets GetMaterialFromIndex
    // always return a material.
    m_Materials.push_back(std::move(material));
}

PhysicsScene::~PhysicsScene()
{
    // The order matters. Cloths go first, then controllers, each of which releases its own actor,
    // then joints, whose constraints point to bodies, and the remaining actors last. A body must
    // not be deleted while a constraint still names it.
    PhysicsClothHooks::ReleaseAll(*this);
    while (!m_Controllers.empty())
        ReleaseController(m_Controllers.back());
    while (!m_Joints.empty())
        ReleaseJoint(m_Joints.back());
    while (!m_Actors.empty())
        ReleaseActor(m_Actors.back());
}

PhysicsVec3 PhysicsScene::GetGravity() const { return m_Desc.gravity; }

void PhysicsScene::SetGravity(const PhysicsVec3& gravity)
{
    if (!Finite(gravity))
        return;
    m_Desc.gravity = gravity;
    m_Impl->world.setGravity(ToBt(gravity));
    // Bullet's own setGravity passes sleeping bodies by, so each body is set here. Bodies that
    // opted out of gravity get zero instead.
    for (PhysicsActor* a : m_Actors)
        if (btRigidBody* body = a->m_Impl->Body())
            body->setGravity(a->m_BodyFlags & kBodyDisableGravity ? btVector3(0, 0, 0) : ToBt(gravity));
}

void PhysicsScene::SetSolverIterations(int iterations)
{
    m_Impl->world.getSolverInfo().m_numIterations = std::clamp(iterations, 1, 100);
}

int PhysicsScene::GetSolverIterations() const { return m_Impl->world.getSolverInfo().m_numIterations; }

void PhysicsScene::SetTiming(float maxTimestep, int maxIterations, bool fixed)
{
    // Bad values leave all three settings as they were. The new ones apply from the next Simulate.
    if (!Positive(maxTimestep) || maxIterations < 1)
        return;
    m_Desc.maxTimestep = maxTimestep;
    m_Desc.maxIterations = maxIterations;
    m_Desc.fixedTimestep = fixed;

}

PhysicsMaterial* PhysicsScene::CreateMaterial(const PhysicsMaterialDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    // Takes the lowest free slot, starting at 1 because 0 is the default. With slots 1 to 3 made
    // and 2 released, the next material gets 2, and shapes that still hold index 2 then use the
    // new material.
    size_t index = 1;
    while (index < m_Materials.size() && m_Materials[index])
        ++index;
    // Indices are stored in 16 bits, so 65535 is the last one that can be given out.
    if (index > 0xFFFF)
        return nullptr;
    if (index == m_Materials.size())
        m_Materials.emplace_back();
    m_Materials[index] = std::make_unique<PhysicsMaterial>();
    m_Materials[index]->m_Index = uint16_t(index);
    m_Materials[index]->m_Desc = desc;
    return m_Materials[index].get();
}

void PhysicsScene::ReleaseMaterial(PhysicsMaterial* material)
{
    // The pointer has to be the material that sits in its own slot, which keeps out materials of
    // another scene. The slot is emptied, not erased, so the indices of the other materials stay
    // valid.
    if (!material || material->m_Index == 0 || material->m_Index >= m_Materials.size() ||
        m_Materials[material->m_Index].get() != material)
        return;
    m_Materials[material->m_Index].reset();
}

// An index that is out of range or released falls back to the default material, so the result is
// never null and a shape may outlive its material.
PhysicsMaterial* PhysicsScene::GetMaterialFromIndex(uint16_t index) const
{
    if (index < m_Materials.size() && m_Materials[index])
        return m_Materials[index].get();
    return m_Materials[0].get();
}

void PhysicsScene::SetGroupCollisionFlag(uint16_t a, uint16_t b, bool collide)
{
    if (a >= 32 || b >= 32)
        return;
    if (collide)
    {
        // Both halves of the matrix are written so that it stays symmetric; the lookup reads only
        // the row of the first group. For groups 1 and 3, bit 3 of row 1 and bit 1 of row 3 change
        // together.
        m_GroupMask[a] |= 1u << b;
        m_GroupMask[b] |= 1u << a;
    }
    else
    {
        m_GroupMask[a] &= ~(1u << b);
        m_GroupMask[b] &= ~(1u << a);
    }
    // Pairs already found were let through under the old matrix: find them again.
    for (PhysicsActor* actor : m_Actors)
        actor->RebuildCollision();
}

bool PhysicsScene::GetGroupCollisionFlag(uint16_t a, uint16_t b) const
{
    // Tests the range first, since a group of 32 or more would index past the matrix and shift too
    // far. Such groups meet nothing.
    return a < 32 && b < 32 && (m_GroupMask[a] & (1u << b)) != 0;
}

void PhysicsScene::SetActorGroupPairFlags(uint16_t a, uint16_t b, uint32_t events)
{
    m_Impl->actorPairFlags[{std::min(a, b), std::max(a, b)}] = events;
}

uint32_t PhysicsScene::GetActorGroupPairFlags(uint16_t a, uint16_t b) const
{
    auto it = m_Impl->actorPairFlags.find({std::min(a, b), std::max(a, b)});
    return it == m_Impl->actorPairFlags.end() ? 0 : it->second;
}

PhysicsActor* PhysicsScene::CreateActor(const PhysicsActorDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    auto* actor = new PhysicsActor(*this, desc);
    // The actor has its shapes already but is not in the world; RebuildCollision puts it there.
    m_Actors.push_back(actor);
    actor->RebuildCollision();
    return actor;
}

void PhysicsScene::ReleaseActor(PhysicsActor* actor)
{
    auto it = std::find(m_Actors.begin(), m_Actors.end(), actor);
    if (it == m_Actors.end())
        return;
    // Cloths may hold on to the actor, so they let go of it before it is deleted. Its joints,
    // queued events and Bullet objects are dealt with by its destructor.
    PhysicsClothHooks::ForgetActor(*this, actor);
    m_Actors.erase(it);
    delete actor;
}

btSoftRigidDynamicsWorld& PhysicsScene::GetSoftWorld() const { return m_Impl->world; }

void PhysicsScene::ForgetShape(PhysicsShape* shape) { m_Impl->Forget(shape); }

void PhysicsScene::Simulate(float elapsed)
{
    if (!Finite(elapsed) || elapsed <= 0)
        return;
    // Triggers follow their actors before the step.
    for (PhysicsActor* a : m_Actors)
        for (PhysicsShape* s : a->m_Shapes)
            if (s->m_Impl->ghost)
                s->m_Impl->ghost->setWorldTransform(a->m_Impl->object->getWorldTransform() * ToBt(s->m_Desc.localPose));
    // With fixed steps Bullet keeps the remainder: 0.05 elapsed at a step of 0.02 makes two steps
    // and carries 0.01 over. Steps above maxIterations are dropped, not caught up later. Otherwise
    // one step covers the whole elapsed time. Triggers were placed once above, so all the internal
    // steps of a call see them in the same place.
    if (m_Desc.fixedTimestep)
        m_Impl->world.stepSimulation(elapsed, m_Desc.maxIterations, m_Desc.maxTimestep);
    else
        m_Impl->world.stepSimulation(elapsed, 0);
}

void PhysicsScene::FetchResults()
{
    // Reports may release shapes and actors; they work on lists taken out first.
    auto contacts = std::move(m_Impl->pendingContacts);
    auto triggers = std::move(m_Impl->pendingTriggers);
    // A moved-from vector holds unspecified contents, so both are cleared to be sure the next
    // steps queue into empty lists.
    m_Impl->pendingContacts.clear();
    m_Impl->pendingTriggers.clear();
    while (!m_Impl->pendingBreaks.empty())
    {
        // Taken one at a time: the report may release the joint (and ReleaseJoint drops it here).
        const auto [joint, force] = m_Impl->pendingBreaks.front();
        m_Impl->pendingBreaks.erase(m_Impl->pendingBreaks.begin());
        if (m_JointBreakReport)
            m_JointBreakReport->OnJointBreak(joint, force);
    }
    if (m_ContactReport)
        for (const PhysicsContactPair& pair : contacts)
            m_ContactReport->OnContact(pair);
    if (m_TriggerReport)
        for (const auto& t : triggers)
            m_TriggerReport->OnTrigger(t.trigger, t.other, t.event);
}

// Counts pairs of solid shapes after the last internal step, whether or not their groups asked for
// events.
int PhysicsScene::GetContactPairCount() const { return int(m_Impl->touching.size()); }

namespace
{
// Collects ray hits as the kit's shapes. In closest mode each accepted hit shortens the ray, so
// later ones must be nearer; in all mode the fraction stays at 1 and nothing is cut off.
struct RayCallback : btCollisionWorld::RayResultCallback
{
    const PhysicsRaycastQuery& query;
    btVector3 from, to;
    bool all;
    std::vector<PhysicsRaycastHit> hits;
    RayCallback(const PhysicsRaycastQuery& q, const btVector3& f, const btVector3& t, bool everyHit)
        : query(q), from(f), to(t), all(everyHit) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* owner = static_cast<ObjectOwner*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
        // Objects without an owner, such as cloths, are left out before any shape is tested, so
        // ShapeOf only meets owned objects.
        return owner && (query.hitTriggers || !owner->trigger);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        // Bullet sends no local shape info for a plain convex shape; 0 then names the lone shape
        // that RebuildCollision gave child index 0.
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        PhysicsShape* shape = PhysicsScene::Impl::ShapeOf(r.m_collisionObject, child);
        // Returning the fraction unchanged makes Bullet carry on as if nothing had been hit, so an
        // excluded shape does not hide what lies behind it. The shift is valid because a shape's
        // group is below 32.
        if (!shape || (shape->GetFlags() & kShapeDisableRaycasting) || !(query.groupsMask & (1u << shape->GetGroup())))
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        normal.normalize();
        PhysicsRaycastHit hit;
        hit.shape = shape;
        // The point lies at the hit fraction between the ends: a fraction of 0.25 on a ray of
        // length 8 gives a distance of 2.
        hit.point = FromBt(from.lerp(to, r.m_hitFraction));
        hit.normal = FromBt(normal);
        hit.distance = float(r.m_hitFraction * (to - from).length());
        m_collisionObject = r.m_collisionObject;
        if (all)
        {
            hits.push_back(hit);
            return m_closestHitFraction;
        }
        // Replaces the earlier hit. The shortened fraction tells Bullet to look for nearer hits
        // only, so the one left at the end is the closest.
        hits.assign(1, hit);
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

// Checks a query and turns it into the two end points. The direction may have any length that is
// not almost zero; maxDistance is measured along the normalised direction.
bool RayEnds(const PhysicsRaycastQuery& q, btVector3& from, btVector3& to)
{
    // Written as a negated comparison so that NaN is refused too. Infinity passes and is cut to
    // kMaxRayLength below.
    if (!Finite(q.origin) || !Finite(q.direction) || !(q.maxDistance > 0))
        return false;
    btVector3 dir = ToBt(q.direction);
    if (dir.length2() < 1e-12f)
        return false;
    dir.normalize();
    from = ToBt(q.origin);
    to = from + dir * std::min(q.maxDistance, kMaxRayLength);
    return true;
}
} // namespace

bool PhysicsScene::RaycastClosest(const PhysicsRaycastQuery& query, PhysicsRaycastHit& hit) const
{
    btVector3 from, to;
    if (!RayEnds(query, from, to))
        return false;
    RayCallback callback(query, from, to, false);
    m_Impl->world.rayTest(from, to, callback);
    if (callback.hits.empty())
        return false;
    hit = callback.hits[0];
    return true;
}

std::vector<PhysicsRaycastHit> PhysicsScene::RaycastAll(const PhysicsRaycastQuery& query) const
{
    btVector3 from, to;
    if (!RayEnds(query, from, to))
        return {};
    RayCallback callback(query, from, to, true);
    m_Impl->world.rayTest(from, to, callback);
    // Bullet reports hits in the order it visits the objects, so they are sorted by distance here.
    std::sort(callback.hits.begin(), callback.hits.end(),
              [](const PhysicsRaycastHit& a, const PhysicsRaycastHit& b) { return a.distance < b.distance; });
    return callback.hits;
}

std::vector<PhysicsShape*> PhysicsScene::OverlapBox(const PhysicsPose& pose, const PhysicsVec3& halfExtents,
                                                    uint32_t groupsMask) const
{
    // Zero half extents are allowed, so a flat or point-like box may be asked for; negative ones
    // return an empty list.
    if (!Finite(pose) || !Finite(halfExtents) || halfExtents.x < 0 || halfExtents.y < 0 || halfExtents.z < 0)
        return {};
    btBoxShape box(ToBt(halfExtents));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(ToBt(pose));
    // Bullet calls this for single contact points, so one shape may come up several times; the
    // search before adding lists it once. The probe may be on either side of the pair, and its
    // side decides which index names the shape.
    struct Callback : btCollisionWorld::ContactResultCallback
    {
        uint32_t mask;
        const btCollisionObject* probe;
        std::vector<PhysicsShape*> shapes;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override
        {
            // Bullet also offers points where the two are only near each other; a positive
            // distance is a gap and not an overlap.
            if (cp.getDistance() > 0)
                return 0;
            const bool probeFirst = w0->getCollisionObject() == probe;
            PhysicsShape* s = PhysicsScene::Impl::ShapeOf(probeFirst ? w1->getCollisionObject() : w0->getCollisionObject(),
                                                          probeFirst ? i1 : i0);
            if (s && (mask & (1u << s->GetGroup())) && std::find(shapes.begin(), shapes.end(), s) == shapes.end())
                shapes.push_back(s);
            return 0;
        }
    } callback;
    callback.mask = groupsMask;
    callback.probe = &probe;
    m_Impl->world.contactTest(&probe, callback);
    return callback.shapes;
}

// ---------------------------------------------------------------------------------------------
// Actor

PhysicsActor::PhysicsActor(PhysicsScene& scene, const PhysicsActorDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_Dynamic(desc.dynamic), m_Group(desc.group),
      m_Impl(std::make_unique<Impl>())
{
    // The owner lives in the Impl, which is allocated once, so its address stays valid for as long
    // as the Bullet object carries it.
    m_Impl->owner.actor = this;
    if (m_Dynamic)
    {
        const PhysicsSDK& sdk = *scene.m_SDK;
        m_Impl->mass = desc.body.mass;
        // One positive component is enough to take the description's inertia as given. With all
        // three at 0 it is computed from the shapes.
        m_Impl->inertiaGiven = desc.body.inertia.x > 0 || desc.body.inertia.y > 0 || desc.body.inertia.z > 0;
        m_Impl->inertia = ToBt(desc.body.inertia);
        // The body starts with the empty shape and no motion state; RebuildCollision gives it the
        // real shape and inertia. Without a motion state its pose is the world transform, read and
        // written directly.
        btRigidBody::btRigidBodyConstructionInfo info(desc.body.mass, nullptr, &m_Impl->empty);
        auto body = std::make_unique<btRigidBody>(info);
        body->setDamping(desc.body.linearDamping, desc.body.angularDamping);
        body->setLinearVelocity(ToBt(desc.body.linearVelocity));
        body->setAngularVelocity(ToBt(desc.body.angularVelocity));
        // A negative value asks for the SDK's default, which is stored squared: 0.04 becomes a
        // threshold of 0.2. Bullet wants plain speeds, hence the square root.
        body->setSleepingThresholds(
            desc.body.sleepLinearVelocity >= 0 ? desc.body.sleepLinearVelocity : std::sqrt(sdk.m_SleepLinVelSquared),
            desc.body.sleepAngularVelocity >= 0 ? desc.body.sleepAngularVelocity : std::sqrt(sdk.m_SleepAngVelSquared));
        m_Impl->object = std::move(body);
        m_BodyFlags = desc.body.flags;
    }
    else
        m_Impl->object = std::make_unique<btCollisionObject>();
    m_Impl->object->setUserPointer(&m_Impl->owner);
    m_Impl->object->setWorldTransform(ToBt(desc.globalPose));
    // Set together with the world transform, so that Bullet does not read the placing as a
    // movement from the origin.
    m_Impl->object->setInterpolationWorldTransform(ToBt(desc.globalPose));
    for (const PhysicsShapeDesc& s : desc.shapes)
        m_Shapes.push_back(new PhysicsShape(*this, s));
}

PhysicsActor::~PhysicsActor()
{
    // Joints on this actor stop constraining; their owners release them.
    for (PhysicsJoint* joint : m_Scene->m_Joints)
        if (joint->m_Desc.actors[0] == this || joint->m_Desc.actors[1] == this)
        {
            // Bullet's constraint names the body, so it is removed before the body goes. The
            // pointers to this actor are cleared as well, so that a joint that lives on does not
            // lead to a deleted actor.
            joint->Detach();
            for (PhysicsActor*& a : joint->m_Desc.actors)
                if (a == this)
                    a = nullptr;
        }
    btSoftRigidDynamicsWorld& world = m_Scene->m_Impl->world;
    for (PhysicsShape* s : m_Shapes)
    {
        // While the shapes and the actor are still whole: ending a touch looks up the actor groups
        // of both shapes. The Bullet objects leave the world after this, and the shapes they use
        // are deleted last.
        m_Scene->ForgetShape(s);
        if (s->m_Impl->ghost && s->m_Impl->ghost->getBroadphaseHandle())
            world.removeCollisionObject(s->m_Impl->ghost);
    }
    if (m_Impl->inWorld)
        world.removeCollisionObject(m_Impl->object.get());
    for (PhysicsShape* s : m_Shapes)
        delete s;
}

// Puts the actor's objects into the world afresh: the compound of its solid shapes, its trigger
// ghosts, the mass and the body flags. Pairs are then found again under the present filter.
void PhysicsActor::RebuildCollision()
{
    // The steps must keep this order: out of the world, empty the compound, refill it, set mass
    // and flags, back in. Bullet works out an object's broadphase box and pairs as it is added, so
    // what changes afterwards would not be filtered again.
    btSoftRigidDynamicsWorld& world = m_Scene->m_Impl->world;
    if (m_Impl->inWorld)
        world.removeCollisionObject(m_Impl->object.get());
    // Emptied from the end, because removing a child swaps the last one into its place; this way
    // no child moves.
    while (m_Impl->compound.getNumChildShapes() > 0)
        m_Impl->compound.removeChildShapeByIndex(m_Impl->compound.getNumChildShapes() - 1);
    int child = 0;
    for (PhysicsShape* s : m_Shapes)
    {
        PhysicsShape::Impl& si = *s->m_Impl;
        // A ghost with a broadphase handle is in the world. This also takes out the ghost of a
        // shape that has just stopped being a trigger; the ghost itself is kept for later use.
        if (si.ghost && si.ghost->getBroadphaseHandle())
            world.removeCollisionObject(si.ghost);
        if (si.shape == nullptr)
        {
            si.childIndex = -1; // a wheel: its ray is cast in the step, it has no volume
            continue;
        }
        if (s->IsTrigger())
        {
            si.childIndex = -1;
            if (!si.ghost)
            {
                si.ghost = new btGhostObject();
                si.ghost->setUserPointer(&si.owner);
            }
            si.ghost->setCollisionShape(si.shape);
            // Contacts are still found and give AfterStep its trigger pairs, but the solver does
            // not push anything apart.
            si.ghost->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            si.ghost->forceActivationState(DISABLE_DEACTIVATION);
            si.ghost->setWorldTransform(m_Impl->object->getWorldTransform() * ToBt(s->m_Desc.localPose));
            world.addCollisionObject(si.ghost);
        }
        else
        {
            // Counts solid shapes only, in the order they join the compound, so the index equals
            // Bullet's child index, by which ShapeOf finds the shape again.
            si.childIndex = child++;
            m_Impl->compound.addChildShape(ToBt(s->m_Desc.localPose), si.shape);
        }
    }
    btCollisionShape* shape = child > 0 ? static_cast<btCollisionShape*>(&m_Impl->compound) : &m_Impl->empty;
    // One solid shape at the actor's origin needs no compound: Bullet's pair algorithms for plain
    // shapes are several times faster than those of compounds. Its contacts and hits name child 0.
    if (child == 1 && m_Impl->compound.getChildTransform(0) == btTransform::getIdentity())
        shape = m_Impl->compound.getChildShape(0);
    m_Impl->object->setCollisionShape(shape);
    // Makes Bullet call ContactAdded for this object's contacts; without it the materials would
    // have no effect.
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (btRigidBody* body = m_Impl->Body())
    {
        btVector3 inertia = m_Impl->inertia;
        // The inertia stays zero if there are no solid shapes and none was given; Bullet reads
        // zero as a body that torques cannot turn.
        if (!m_Impl->inertiaGiven && child > 0)
        {
            const bool allMassive = std::none_of(m_Shapes.begin(), m_Shapes.end(), [](const PhysicsShape* s) {
                return !s->IsTrigger() && s->m_Impl->shape != nullptr && (s->m_Desc.flags & kShapeNoMass) != 0;
            });
            if (allMassive)
                shape->calculateLocalInertia(m_Impl->mass, inertia);
            else
            {
                // The inertia of the shapes that carry mass alone.
                btCompoundShape massive(false);
                for (PhysicsShape* s : m_Shapes)
                    if (!s->IsTrigger() && s->m_Impl->shape != nullptr && (s->m_Desc.flags & kShapeNoMass) == 0)
                        massive.addChildShape(ToBt(s->m_Desc.localPose), s->m_Impl->shape);
                if (massive.getNumChildShapes() > 0)
                    massive.calculateLocalInertia(m_Impl->mass, inertia);
                else
                    inertia = btVector3(1, 1, 1) * m_Impl->mass;
            }
        }
        if (m_BodyFlags & kBodyKinematic)
        {
            // Bullet wants mass 0 for a kinematic body and marks it static as a side effect. The
            // call to setCollisionFlags below overwrites the flags and so clears that mark; it
            // must stay after setMassProps.
            body->setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        }
        else
            body->setMassProps(m_Impl->mass, inertia);
        // Recomputes the world-space tensor from the new values and the present rotation, so that
        // AddTorque reads a current one even before the next step.
        body->updateInertiaTensor();
        body->setCollisionFlags(flags);
        // Continuous collision for bodies with a shape that asks for it while the SDK allows it:
        // a body moving further in a step than half its smallest shape is swept as a sphere.
        float smallest = 0;
        for (PhysicsShape* s : m_Shapes)
            if (!s->IsTrigger() && (s->m_Desc.flags & kShapeDynamicCCD))
            {
                const PhysicsShapeDesc& d = s->m_Desc;
                const float size = d.kind == kPhysicsShapeBox ? std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z}) : d.radius;
                smallest = smallest == 0 ? size : std::min(smallest, size);
            }
        // A box with half extents 0.1, 0.2 and 0.5 has smallest 0.1: it is swept once it moves
        // more than 0.05 in a step, or the epsilon if that is larger, with a sphere of radius
        // 0.08. The sphere is smaller than the shape so that it does not touch the surface the
        // body rests on. Zero turns the sweep off.
        const bool ccd = smallest > 0 && m_Scene->m_SDK->m_ContinuousCD != 0;
        body->setCcdMotionThreshold(ccd ? std::max(smallest * 0.5f, m_Scene->m_SDK->m_CCDEpsilon) : 0);
        body->setCcdSweptSphereRadius(ccd ? smallest * 0.8f : 0);
        world.addRigidBody(body);
        // After addRigidBody, because adding a body gives it the world's gravity; the actor's own
        // flags have to have the last word.
        ApplyBodyFlags();
    }
    else
    {
        m_Impl->object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(m_Impl->object.get());
    }
    m_Impl->inWorld = true;
}

// Copies the flags that need no new mass or pairs into the body: frozen axes, gravity and whether
// it may sleep. It can be called at any time; a static actor has no body and is skipped.
void PhysicsActor::ApplyBodyFlags()
{
    btRigidBody* body = m_Impl->Body();
    if (!body)
        return;
    // Bullet multiplies velocity changes by this factor per axis: a frozen axis gets 0 and the
    // others 1. Freezing only Y of the position gives (1, 0, 1).
    auto factor = [&](uint32_t x, uint32_t y, uint32_t z) {
        return btVector3(m_BodyFlags & x ? 0 : 1, m_BodyFlags & y ? 0 : 1, m_BodyFlags & z ? 0 : 1);
    };
    body->setLinearFactor(factor(kBodyFrozenPosX, kBodyFrozenPosY, kBodyFrozenPosZ));
    body->setAngularFactor(factor(kBodyFrozenRotX, kBodyFrozenRotY, kBodyFrozenRotZ));
    if (m_BodyFlags & kBodyDisableGravity)
    {
        // The flag keeps Bullet from handing the world's gravity back when the body is added again
        // or the world's gravity changes; the gravity already in the body is cleared separately.
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(ToBt(m_Scene->m_Desc.gravity));
    }
    // A kinematic body has to stay awake for Bullet to follow its movement. On the way back the
    // state is forced, because the ordinary setter refuses to leave DISABLE_DEACTIVATION.
    if (m_BodyFlags & kBodyKinematic)
        body->forceActivationState(DISABLE_DEACTIVATION);
    else if (body->getActivationState() == DISABLE_DEACTIVATION)
        body->forceActivationState(ACTIVE_TAG);
}

void PhysicsActor::SetBodyFlag(uint32_t flag, bool on)
{
    if (!m_Dynamic)
        return;
    const uint32_t before = m_BodyFlags;
    m_BodyFlags = on ? (m_BodyFlags | flag) : (m_BodyFlags & ~flag);
    // Only a real change of the kinematic bit, found by the exclusive or, is worth a rebuild;
    // setting it twice is cheap.
    if ((before ^ m_BodyFlags) & kBodyKinematic)
        RebuildCollision(); // the body's mass and its pairs change
    else
        ApplyBodyFlags();
}

PhysicsShape* PhysicsActor::CreateShape(const PhysicsShapeDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    // The constructor makes the Bullet shape; the rebuild puts it into the compound or makes its
    // ghost, and works out the inertia again unless one was given.
    auto* shape = new PhysicsShape(*this, desc);
    m_Shapes.push_back(shape);
    RebuildCollision();
    return shape;
}

void PhysicsActor::ReleaseShape(PhysicsShape* shape)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), shape);
    if (it == m_Shapes.end())
        return;
    // Ends the shape's touches and its queued events while it can still be asked for its actor.
    // The ghost is taken out here, because the rebuild below no longer sees a shape that has left
    // the list.
    m_Scene->ForgetShape(shape);
    if (shape->m_Impl->ghost && shape->m_Impl->ghost->getBroadphaseHandle())
        m_Scene->m_Impl->world.removeCollisionObject(shape->m_Impl->ghost);
    m_Shapes.erase(it);
    // The compound must drop the shape before it is deleted.
    RebuildCollision();
    delete shape;
}

bool PhysicsActor::SetGlobalPose(const PhysicsPose& pose)
{
    if (!Finite(pose))
        return false;
    const btTransform t = ToBt(pose);
    m_Impl->object->setWorldTransform(t);
    // Moving both transforms makes this a jump: Bullet derives a kinematic body's velocity from
    // their difference, which stays zero here. MoveGlobalPose leaves this one behind on purpose.
    m_Impl->object->setInterpolationWorldTransform(t);
    for (PhysicsShape* s : m_Shapes)
        if (s->m_Impl->ghost)
            s->m_Impl->ghost->setWorldTransform(t * ToBt(s->m_Desc.localPose));
    // Brings the broadphase box up to date at once, so that a ray or overlap query made before the
    // next step finds the object at its new place.
    if (m_Impl->inWorld)
        m_Scene->m_Impl->world.updateSingleAabb(m_Impl->object.get());
    if (btRigidBody* body = m_Impl->Body())
        body->activate(true);
    return true;
}

PhysicsPose PhysicsActor::GetGlobalPose() const { return FromBt(m_Impl->object->getWorldTransform()); }

bool PhysicsActor::MoveGlobalPose(const PhysicsPose& pose)
{
    if (!Finite(pose) || !m_Impl->Body() || !(m_BodyFlags & kBodyKinematic))
        return false;
    // Only the world transform moves. At the next step Bullet takes the way from the old
    // interpolation transform as the body's velocity, and so it pushes and drags what it touches
    // instead of appearing inside it.
    m_Impl->object->setWorldTransform(ToBt(pose));
    return true;
}

// The mass as set, also while the body is kinematic and Bullet holds 0 for it.
float PhysicsActor::GetMass() const { return m_Dynamic ? m_Impl->mass : 0; }

bool PhysicsActor::SetMass(float mass)
{
    if (!m_Dynamic || !Positive(mass))
        return false;
    m_Impl->mass = mass;
    RebuildCollision();
    return true;
}

// Read back from Bullet's inverse, where 0 stands for an axis that cannot be turned; that comes
// out as 0 here. A kinematic body therefore gives all zeros.
PhysicsVec3 PhysicsActor::GetInertia() const
{
    btRigidBody* body = m_Impl->Body();
    if (!body)
        return {};
    const btVector3 inv = body->getInvInertiaDiagLocal();
    auto invert = [](btScalar v) { return v != 0 ? float(1 / v) : 0.0f; };
    return {invert(inv.x()), invert(inv.y()), invert(inv.z())};
}

// From here on the inertia is fixed and no longer follows the shapes, until UpdateMassFromShapes
// clears the mark. Unlike in the description, zeros are taken as given here, which leaves the body
// unable to turn about those axes.
bool PhysicsActor::SetInertia(const PhysicsVec3& inertia)
{
    if (!m_Dynamic || !Finite(inertia) || inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
        return false;
    m_Impl->inertia = ToBt(inertia);
    m_Impl->inertiaGiven = true;
    RebuildCollision();
    return true;
}

// A positive totalMass wins; otherwise the mass is density times the summed volume, with overlaps
// counted twice. A box with half extents 0.5, 1 and 0.5 has volume 2, so density 500 gives a mass
// of 1000. A result that is not positive changes nothing.
bool PhysicsActor::UpdateMassFromShapes(float density, float totalMass)
{
    if (!m_Dynamic)
        return false;
    float volume = 0;
    for (PhysicsShape* s : m_Shapes)
        if (!s->IsTrigger() && (s->m_Desc.flags & kShapeNoMass) == 0)
            volume += ShapeVolume(s->m_Desc);
    const float mass = totalMass > 0 ? totalMass : density * volume;
    if (!Positive(mass))
        return false;
    m_Impl->mass = mass;
    // Drops an inertia given earlier, so that the rebuild works it out from the shapes and the new
    // mass.
    m_Impl->inertiaGiven = false;
    RebuildCollision();
    return true;
}

void PhysicsActor::SetDamping(float linear, float angular)
{
    if (btRigidBody* body = m_Impl->Body())
        if (Finite(linear) && linear >= 0 && Finite(angular) && angular >= 0)
            body->setDamping(linear, angular);
}

float PhysicsActor::GetLinearDamping() const { return m_Impl->Body() ? float(m_Impl->Body()->getLinearDamping()) : 0; }
float PhysicsActor::GetAngularDamping() const { return m_Impl->Body() ? float(m_Impl->Body()->getAngularDamping()) : 0; }
PhysicsVec3 PhysicsActor::GetLinearVelocity() const { return m_Impl->Body() ? FromBt(m_Impl->Body()->getLinearVelocity()) : PhysicsVec3{}; }
PhysicsVec3 PhysicsActor::GetAngularVelocity() const { return m_Impl->Body() ? FromBt(m_Impl->Body()->getAngularVelocity()) : PhysicsVec3{}; }

bool PhysicsActor::SetLinearVelocity(const PhysicsVec3& v)
{
    btRigidBody* body = m_Impl->Body();
    if (!body || !Finite(v))
        return false;
    body->setLinearVelocity(ToBt(v));
    body->activate(true);
    return true;
}

bool PhysicsActor::SetAngularVelocity(const PhysicsVec3& v)
{
    btRigidBody* body = m_Impl->Body();
    if (!body || !Finite(v))
        return false;
    body->setAngularVelocity(ToBt(v));
    body->activate(true);
    return true;
}

namespace
{
// An impulse mode as its impulse: a velocity change ignores the mass.
btVector3 AsImpulse(const btVector3& v, PhysicsForceMode mode, float mass, float step)
{
    switch (mode)
    {
    case kPhysicsForce:
    case kPhysicsSmoothImpulse: return v * step;
    case kPhysicsImpulse: return v;
    case kPhysicsVelocityChange: return v * mass;
    case kPhysicsSmoothVelocityChange:
    case kPhysicsAcceleration: return v * mass * step;
    }
    return v;
}
} // namespace

bool PhysicsActor::AddForce(const PhysicsVec3& force, PhysicsForceMode mode, bool wake)
{
    // The object's origin is the body's centre of mass, so the lever arm is zero and the force
    // turns nothing.
    return AddForceAtPos(force, FromBt(m_Impl->object->getWorldTransform().getOrigin()), mode, wake);
}

bool PhysicsActor::AddForceAtPos(const PhysicsVec3& force, const PhysicsVec3& position, PhysicsForceMode mode, bool wake)
{
    btRigidBody* body = m_Impl->Body();
    if (!body || (m_BodyFlags & kBodyKinematic) || !Finite(force) || !Finite(position))
        return false;
    // Bullet wants the offset from the centre of mass in world axes, not a world point. The centre
    // of mass is always the actor's origin, wherever its shapes sit.
    const btVector3 at = ToBt(position) - body->getCenterOfMassPosition();
    // Forces and accelerations go to Bullet's accumulator, which the next step integrates over its
    // own length; impulses and velocity changes act at once.
    if (mode == kPhysicsImpulse || mode == kPhysicsVelocityChange)
        body->applyImpulse(AsImpulse(ToBt(force), mode, m_Impl->mass, 0.0f), at);
    else
        body->applyForce(mode == kPhysicsForce || mode == kPhysicsSmoothImpulse ? ToBt(force) : ToBt(force) * m_Impl->mass, at);
    if (wake)
        body->activate(true);
    return true;
}

bool PhysicsActor::AddTorque(const PhysicsVec3& torque, PhysicsForceMode mode, bool wake)
{
    btRigidBody* body = m_Impl->Body();
    if (!body || (m_BodyFlags & kBodyKinematic) || !Finite(torque))
        return false;
    btVector3 t = ToBt(torque);
    // Applied without the inertia, so Bullet's own handling of the frozen axes is bypassed;
    // multiplying by the angular factor keeps them still.
    if (mode == kPhysicsVelocityChange)
        body->setAngularVelocity(body->getAngularVelocity() + t * body->getAngularFactor());
    else if (mode == kPhysicsImpulse)
        body->applyTorqueImpulse(t);
    else if (mode == kPhysicsSmoothVelocityChange || mode == kPhysicsAcceleration)
    {
        // An angular acceleration: the torque that gives it, integrated over the next step.
        const btMatrix3x3& inverseInertia = body->getInvInertiaTensorWorld();
        // Torque is inertia times angular acceleration, so the inverse tensor is inverted again. A
        // body with a zero inertia component has a singular tensor that cannot be inverted; then
        // no torque is added.
        if (std::fabs(inverseInertia.determinant()) > 1e-20)
            body->applyTorque(inverseInertia.inverse() * t);
    }
    else
        body->applyTorque(t); // integrated over the next step
    if (wake)
        body->activate(true);
    return true;
}

void PhysicsActor::SetSleepThresholds(float linearVelocity, float angularVelocity)
{
    if (btRigidBody* body = m_Impl->Body())
        if (Finite(linearVelocity) && linearVelocity >= 0 && Finite(angularVelocity) && angularVelocity >= 0)
            body->setSleepingThresholds(linearVelocity, angularVelocity);
}

float PhysicsActor::GetSleepLinearVelocity() const { return m_Impl->Body() ? float(m_Impl->Body()->getLinearSleepingThreshold()) : 0; }
float PhysicsActor::GetSleepAngularVelocity() const { return m_Impl->Body() ? float(m_Impl->Body()->getAngularSleepingThreshold()) : 0; }

void PhysicsActor::WakeUp(float wakeCounter)
{
    btRigidBody* body = m_Impl->Body();
    if (!body || (m_BodyFlags & kBodyKinematic))
        return;
    body->forceActivationState(ACTIVE_TAG);
    // Bullet puts a body to sleep once it has been slow for its deactivation time; starting the
    // clock that far behind keeps it awake at least wakeCounter seconds.
    const float keep = Finite(wakeCounter) ? std::max(wakeCounter, 0.0f) : 0.4f;
    // With Bullet's usual limit of 2 seconds and a wakeCounter of 0.5, the clock starts at 1.5 and
    // the slow body can sleep half a second later. A counter of 5 starts it at -3. Fast movement
    // sets the clock back to 0 as usual.
    body->setDeactivationTime(float(gDeactivationTime) - keep);
}

void PhysicsActor::PutToSleep()
{
    btRigidBody* body = m_Impl->Body();
    if (!body || (m_BodyFlags & kBodyKinematic))
        return;
    // The velocities are cleared so that the body does not carry on with its old motion when
    // something wakes it.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->forceActivationState(ISLAND_SLEEPING);
}

bool PhysicsActor::IsSleeping() const
{
    btRigidBody* body = m_Impl->Body();
    return body && body->getActivationState() == ISLAND_SLEEPING;
}

btCollisionObject* PhysicsActor::GetCollisionObject() const { return m_Impl->object.get(); }

// Fills a description from which the body can be made again. It leaves desc alone and returns
// false for a static actor.
bool PhysicsActor::SaveBodyToDesc(PhysicsBodyDesc& desc) const
{
    btRigidBody* body = m_Impl->Body();
    if (!body)
        return false;
    desc.mass = m_Impl->mass;
    // A computed inertia is saved as plain numbers, so an actor made from this description treats
    // it as given. For a kinematic body GetInertia gives zeros, which a new actor reads as a
    // request to compute it.
    desc.inertia = m_Impl->inertiaGiven ? FromBt(m_Impl->inertia) : GetInertia();
    desc.linearDamping = GetLinearDamping();
    desc.angularDamping = GetAngularDamping();
    desc.linearVelocity = GetLinearVelocity();
    desc.angularVelocity = GetAngularVelocity();
    desc.sleepLinearVelocity = GetSleepLinearVelocity();
    desc.sleepAngularVelocity = GetSleepAngularVelocity();
    desc.flags = m_BodyFlags;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Shape

PhysicsShape::PhysicsShape(PhysicsActor& actor, const PhysicsShapeDesc& desc)
    : userData(desc.userData), m_Actor(&actor), m_Desc(desc), m_Impl(std::make_unique<Impl>())
{
    // May be null, which the rest of the code accepts as a shape without volume. The caller adds
    // the shape to the actor's list and rebuilds.
    m_Impl->shape = MakeShape(desc, actor.IsDynamic());
    m_Impl->owner.actor = &actor;
    m_Impl->owner.trigger = this;
    // Counts the shapes on the mesh, since their Bullet shapes read its data in place; the mesh is
    // kept until the last of them is gone.
    if (desc.mesh != nullptr)
        ++desc.mesh->m_Uses;
}

PhysicsShape::~PhysicsShape()
{
    // The ghost has been taken out of the world by the caller at this point. It goes before the
    // shape it points to.
    delete m_Impl->ghost;
    m_Impl->ghost = nullptr;
    delete m_Impl->shape;
    m_Impl->shape = nullptr;
    // The last shape of a mesh whose release was already asked for deletes the mesh. This comes
    // after the Bullet shape is deleted, because that one points into the mesh.
    if (PhysicsMesh* mesh = m_Desc.mesh)
        if (--mesh->m_Uses == 0 && mesh->m_Released)
            m_Actor->m_Scene->m_SDK->DropMesh(mesh);
}

void PhysicsShape::SetGroup(uint16_t group)
{
    // Groups of 32 and above are refused because they would index past the group matrix. An
    // unchanged group returns early and saves the rebuild.
    if (group >= 32 || group == m_Desc.group)
        return;
    m_Desc.group = group;
    m_Actor->RebuildCollision();
}

void PhysicsShape::SetFlag(uint32_t flag, bool on)
{
    const uint32_t before = m_Desc.flags;
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
    // Only a change between solid and trigger ends the touches and rebuilds. The raycast flag is
    // read during each query, while the continuous collision and massless flags are taken up by
    // the actor's next rebuild.
    if (((before ^ m_Desc.flags) & kShapeTrigger) && (IsTrigger() != ((before & kShapeTrigger) != 0)))
    {
        m_Actor->m_Scene->ForgetShape(this);
        m_Actor->RebuildCollision();
    }
}

bool PhysicsShape::SetLocalPose(const PhysicsPose& pose)
{
    if (!Finite(pose))
        return false;
    m_Desc.localPose = pose;
    m_Actor->RebuildCollision();
    return true;
}

PhysicsPose PhysicsShape::GetGlobalPose() const
{
    // The shape's pose in the world is the actor's transform times its local pose; it does not
    // rely on the Bullet shape, so it works for wheels.
    return FromBt(m_Actor->m_Impl->object->getWorldTransform() * ToBt(m_Desc.localPose));
}

PhysicsBounds PhysicsShape::GetWorldBounds() const
{
    if (m_Impl->shape == nullptr)
    {
        const PhysicsPose pose = GetGlobalPose();
        const float r = m_Desc.wheel.radius;
        // A wheel has no Bullet shape to ask, so its box is made from the radius, with the
        // suspension travel added downwards. Radius 0.3 and travel 0.2 at y = 1 reach from 0.5 to
        // 1.3. Rotation is left out: the box is aligned with the world.
        return {{pose.position.x - r, pose.position.y - r - m_Desc.wheel.suspensionTravel, pose.position.z - r},
                {pose.position.x + r, pose.position.y + r, pose.position.z + r}};
    }
    btVector3 min, max;
    m_Impl->shape->getAabb(m_Actor->m_Impl->object->getWorldTransform() * ToBt(m_Desc.localPose), min, max);
    return {FromBt(min), FromBt(max)};
}

bool PhysicsShape::Resize(const PhysicsShapeDesc& desc)
{
    // The mesh has to stay the same because its use count is taken in the constructor and given
    // back in the destructor only.
    if (!desc.IsValid() || desc.mesh != m_Desc.mesh)
        return false;
    // The old shape stays in use until the rebuild has hung the new one on the Bullet objects.
    // Deleting it earlier would leave the compound or the ghost with a dangling pointer.
    btCollisionShape* replacement = MakeShape(desc, m_Actor->IsDynamic());
    m_Desc = desc;
    btCollisionShape* old = m_Impl->shape;
    m_Impl->shape = replacement;
    m_Actor->RebuildCollision(); // no Bullet object names the old shape any more
    delete old;
    return true;
}

bool PhysicsShape::SetHalfExtents(const PhysicsVec3& halfExtents)
{
    PhysicsShapeDesc d = m_Desc;
    d.halfExtents = halfExtents;
    // Works on a copy, so a refused size leaves the shape as it was; Resize checks the values. The
    // kind is tested first, so a shape of another kind is not rebuilt.
    return m_Desc.kind == kPhysicsShapeBox && Resize(d);
}

bool PhysicsShape::SetRadius(float radius)
{
    PhysicsShapeDesc d = m_Desc;
    d.radius = radius;
    return m_Desc.kind != kPhysicsShapeBox && Resize(d);
}

bool PhysicsShape::SetHeight(float height)
{
    PhysicsShapeDesc d = m_Desc;
    d.height = height;
    return m_Desc.kind == kPhysicsShapeCapsule && Resize(d);
}

bool PhysicsShape::Raycast(const PhysicsRaycastQuery& query, PhysicsRaycastHit& hit) const
{
    btVector3 from, to;
    if (m_Impl->shape == nullptr || !RayEnds(query, from, to))
        return false;
    // Casts against this shape alone. Group and trigger limits are lifted on a copy of the query,
    // since the caller named the shape; a shape with raycasting disabled is still not hit.
    PhysicsRaycastQuery own = query;
    own.groupsMask = 0xFFFFFFFF;
    own.hitTriggers = true;
    RayCallback callback(own, from, to, false);
    const btTransform pose = m_Actor->m_Impl->object->getWorldTransform() * ToBt(m_Desc.localPose);
    btCollisionObject probe;
    probe.setCollisionShape(m_Impl->shape);
    probe.setWorldTransform(pose);
    // The shape's own owner carries it in the trigger field, so ShapeOf returns this shape
    // whatever child index the hit names, even for a solid shape. The probe never enters the
    // world.
    probe.setUserPointer(const_cast<ObjectOwner*>(&m_Impl->owner));
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &probe, m_Impl->shape, pose, callback);
    if (callback.hits.empty())
        return false;
    hit = callback.hits[0];
    return true;
}

// ---------------------------------------------------------------------------------------------
// Meshes and their cooked form
//
// Cooked data: "OKM1", a type byte (0 triangles, 1 convex), three zero bytes, the vertex count
// (uint32), the index count (uint32, 0 for convex), the vertices (three floats each), the 16-bit
// indices; all little-endian as written on this machine.

struct PhysicsMesh::Impl
{
    std::vector<btVector3> points;                        // convex: the hull's points
    // Points into the mesh's own vertex and index vectors, as CreateMesh sets it up; those must
    // not be resized while the mesh lives.
    std::unique_ptr<btTriangleIndexVertexArray> triangles; // triangle meshes
    std::unique_ptr<btBvhTriangleMeshShape> tree;          // built once, shared by the static shapes
};

PhysicsMesh::PhysicsMesh() : m_Impl(std::make_unique<Impl>()) {}
PhysicsMesh::~PhysicsMesh() = default;

namespace
{
constexpr char kCookedMagic[4] = {'O', 'K', 'M', '1'};

// Writes the 16-byte header and then the two arrays without gaps. Four vertices and six indices
// take 16 + 48 + 12 = 76 bytes. CreateMesh demands exactly this size, so the two have to change
// together.
void WriteCooked(uint8_t type, const std::vector<PhysicsVec3>& vertices, const uint16_t* indices, size_t indexCount,
                 std::vector<uint8_t>& out)
{
    const size_t vertexBytes = vertices.size() * sizeof(PhysicsVec3);
    out.assign(16 + vertexBytes + indexCount * sizeof(uint16_t), 0);
    std::memcpy(out.data(), kCookedMagic, 4);
    out[4] = type;
    const uint32_t counts[2] = {uint32_t(vertices.size()), uint32_t(indexCount)};
    std::memcpy(out.data() + 8, counts, sizeof(counts));
    // An empty array may have a null pointer, which memcpy must not be given even for zero bytes.
    if (vertexBytes > 0)
        std::memcpy(out.data() + 16, vertices.data(), vertexBytes);
    if (indexCount > 0)
        std::memcpy(out.data() + 16 + vertexBytes, indices, indexCount * sizeof(uint16_t));
}

// A mesh's Bullet shape: a hull of the points; a GImpact mesh on a body; the shared tree wrapped
// at scale 1 on a static actor (scaled meshes are cooked with the scale in their vertices).
btCollisionShape* MakeMeshShapeImpl(const PhysicsShapeDesc& d, bool dynamic)
{
    PhysicsMesh::Impl& m = d.mesh->GetImpl();
    if (d.kind == kPhysicsShapeConvex)
    {
        // Bullet copies the points into the hull. They are read with the stride of btVector3,
        // which has four components where PhysicsVec3 has three.
        auto* hull = new btConvexHullShape(&m.points[0].x(), int(m.points.size()), sizeof(btVector3));
        hull->setMargin(0.01f);
        return hull;
    }
    // Bullet's tree mesh works for objects that do not move, so a body gets a GImpact shape
    // instead. It reads the mesh's triangles in place and needs updateBound before its first use.
    if (dynamic)
    {
        auto* gimpact = new btGImpactMeshShape(m.triangles.get());
        gimpact->updateBound();
        return gimpact;
    }
    // Building the tree is the costly part, so it waits for the first static shape and is then
    // kept in the mesh. Deleting a shape deletes only its wrapper; the tree goes with the mesh.
    if (!m.tree)
        m.tree = std::make_unique<btBvhTriangleMeshShape>(m.triangles.get(), true);
    return new btScaledBvhTriangleMeshShape(m.tree.get(), btVector3(1, 1, 1));
}
} // namespace

namespace
{
// Links the declaration near the top, which MakeShape calls, to the body above.
btCollisionShape* MakeMeshShape(const PhysicsShapeDesc& d, bool dynamic) { return MakeMeshShapeImpl(d, dynamic); }
} // namespace

bool PhysicsCookConvexMesh(const PhysicsVec3* points, int count, std::vector<uint8_t>& out)
{
    // Cleared first, so that every failure leaves the output empty and no old data can be taken
    // for the result.
    out.clear();
    if (points == nullptr || count < 3)
        return false;
    for (int i = 0; i < count; ++i)
        if (!Finite(points[i]))
            return false;
    btConvexHullComputer hull;
    // A flat set makes a flat hull (its thickness is Bullet's margin).
    if (hull.compute(&points[0].x, sizeof(PhysicsVec3), count, 0, 0) < 0 || hull.vertices.size() < 3)
        return false;
    std::vector<PhysicsVec3> vertices;
    // Only the corners of the hull are kept; points inside it are dropped, so the cooked mesh can
    // have fewer vertices than were passed in.
    vertices.reserve(hull.vertices.size());
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices.push_back(FromBt(hull.vertices[i]));
    WriteCooked(kPhysicsMeshConvex, vertices, nullptr, 0, out);
    return true;
}

bool PhysicsCookTriangleMesh(const PhysicsVec3* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                             bool flipNormals, std::vector<uint8_t>& out)
{
    out.clear();
    // Indices are 16 bits wide and reach vertex 65535 at most, hence the limit of 65536 vertices.
    // The index count has to make whole triangles.
    if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || vertexCount > 65536 || indexCount < 3 ||
        indexCount % 3 != 0)
        return false;
    std::vector<PhysicsVec3> v(vertices, vertices + vertexCount);
    for (const PhysicsVec3& p : v)
        if (!Finite(p))
            return false;
    std::vector<uint16_t> ix(indices, indices + indexCount);
    // An index past the vertices would make Bullet read outside the array, so the whole mesh is
    // refused.
    for (uint16_t i : ix)
        if (i >= vertexCount)
            return false;
    // Swapping two corners turns the winding round and with it the normal: (0, 1, 2) becomes (0,
    // 2, 1). It works on a copy, so the caller's indices stay as they are.
    if (flipNormals)
        for (size_t t = 0; t + 2 < ix.size(); t += 3)
            std::swap(ix[t + 1], ix[t + 2]);
    WriteCooked(kPhysicsMeshTriangles, v, ix.data(), ix.size(), out);
    return true;
}

// Reads what WriteCooked wrote. The data is checked in full before the mesh joins the SDK's list,
// and null is returned for anything that does not fit: a wrong type, size, count or index, or a
// vertex that is not finite.
PhysicsMesh* PhysicsSDK::CreateMesh(PhysicsMeshType type, const uint8_t* data, size_t size)
{
    constexpr size_t kHeader = 16;
    if (data == nullptr || size < kHeader || std::memcmp(data, kCookedMagic, 4) != 0 || data[4] != uint8_t(type))
        return nullptr;
    uint32_t counts[2];
    std::memcpy(counts, data + 8, sizeof(counts));
    // Worked out in 64 bits, so that large 32-bit counts cannot wrap round to a small size that
    // happens to match. Nothing is allocated until the size agrees with the data.
    const uint64_t need = kHeader + uint64_t(counts[0]) * sizeof(PhysicsVec3) + uint64_t(counts[1]) * sizeof(uint16_t);
    if (need != size || counts[0] == 0 || counts[0] > 65536)
        return nullptr;
    if (type == kPhysicsMeshConvex ? (counts[1] != 0 || counts[0] < 3) : (counts[1] < 3 || counts[1] % 3 != 0 || counts[0] < 1))
        return nullptr;
    auto* mesh = new PhysicsMesh();
    mesh->m_Type = type;
    mesh->m_Vertices.resize(counts[0]);
    std::memcpy(mesh->m_Vertices.data(), data + kHeader, counts[0] * sizeof(PhysicsVec3));
    mesh->m_Indices.resize(counts[1]);
    // A convex mesh stores no indices (and an empty vector may have no storage to copy into).
    if (counts[1] != 0)
        std::memcpy(mesh->m_Indices.data(), data + kHeader + counts[0] * sizeof(PhysicsVec3), counts[1] * sizeof(uint16_t));
    // Even data with the right size may hold NaN or an index out of range, which would upset
    // Bullet's bounds and reads, so both are looked at here.
    bool ok = std::all_of(mesh->m_Vertices.begin(), mesh->m_Vertices.end(), [](const PhysicsVec3& v) { return Finite(v); });
    for (uint16_t i : mesh->m_Indices)
        ok &= i < counts[0];
    if (!ok)
    {
        delete mesh;
        return nullptr;
    }
    PhysicsMesh::Impl& impl = mesh->GetImpl();
    if (type == kPhysicsMeshConvex)
        for (const PhysicsVec3& v : mesh->m_Vertices)
            impl.points.push_back(ToBt(v));
    else
    {
        btIndexedMesh part;
        part.m_numTriangles = int(counts[1] / 3);
        // These are pointers into the mesh's vectors, not copies. The mesh is allocated once and
        // its vectors keep their size, so the addresses hold as long as it lives.
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->m_Indices.data());
        part.m_triangleIndexStride = 3 * sizeof(uint16_t);
        part.m_numVertices = int(counts[0]);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->m_Vertices.data());
        part.m_vertexStride = sizeof(PhysicsVec3);
        part.m_vertexType = PHY_FLOAT;
        impl.triangles = std::make_unique<btTriangleIndexVertexArray>();
        // Bullet reads PHY_SHORT indices as unsigned, so vertices above 32767 can be reached too.
        impl.triangles->addIndexedMesh(part, PHY_SHORT);
    }
    m_Meshes.push_back(mesh);
    return mesh;
}

// Marks the mesh and deletes it at once only if no shape uses it; otherwise the destructor of its
// last shape does so. A second release, or a pointer the SDK does not know, does nothing.
void PhysicsSDK::ReleaseMesh(PhysicsMesh* mesh)
{
    if (mesh == nullptr || mesh->m_Released || std::find(m_Meshes.begin(), m_Meshes.end(), mesh) == m_Meshes.end())
        return;
    mesh->m_Released = true;
    if (mesh->m_Uses == 0)
        DropMesh(mesh);
}

// Deletes without looking at the use count, so a caller has to know it is 0. ReleaseMesh and the
// shape destructor both check that.
void PhysicsSDK::DropMesh(PhysicsMesh* mesh)
{
    auto it = std::find(m_Meshes.begin(), m_Meshes.end(), mesh);
    if (it == m_Meshes.end())
        return;
    m_Meshes.erase(it);
    delete mesh;
}

bool PhysicsHeightFieldDesc::IsValid() const
{
    // Two rows and two columns make the smallest field with a cell in it. The height scale only
    // has to be finite, so it may be negative or zero; the spacings have to be positive.
    return rows >= 2 && columns >= 2 && samples.size() == size_t(rows) * size_t(columns) && Finite(heightScale) &&
           Positive(rowScale) && Positive(columnScale);
}

// Positions outside the field take the nearest edge sample: row 7 in a field of 5 rows reads row
// 4. Samples lie row by row, so with 4 columns row 2, column 1 is sample 9.
float PhysicsHeightField::GetHeight(int row, int column) const
{
    row = std::clamp(row, 0, m_Desc.rows - 1);
    column = std::clamp(column, 0, m_Desc.columns - 1);
    return m_Desc.samples[size_t(row) * m_Desc.columns + column] * m_Desc.heightScale;
}

PhysicsHeightField* PhysicsSDK::CreateHeightField(const PhysicsHeightFieldDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    auto field = std::make_unique<PhysicsHeightField>();
    // The field keeps its own copy of the description, samples included, so the caller's may go.
    field->m_Desc = desc;
    m_HeightFields.push_back(std::move(field));
    return m_HeightFields.back().get();
}

void PhysicsSDK::ReleaseHeightField(PhysicsHeightField* field)
{
    m_HeightFields.erase(std::remove_if(m_HeightFields.begin(), m_HeightFields.end(),
                                        [&](const std::unique_ptr<PhysicsHeightField>& f) { return f.get() == field; }),
                         m_HeightFields.end());
}

// ---------------------------------------------------------------------------------------------
// Wheels

bool PhysicsTireFunction::IsValid() const
{
    // The slips have to be in strictly rising order, because Evaluate divides by the first and by
    // the difference of the two.
    return Finite(extremumSlip) && Finite(asymptoteSlip) && 0 < extremumSlip && extremumSlip < asymptoteSlip &&
           Positive(extremumValue) && Positive(asymptoteValue) && Finite(stiffnessFactor) && stiffnessFactor >= 0;
}

// Rises to the extremum, eases down to the asymptote and stays there. With extremum 2 at slip 1,
// asymptote 1 at slip 2 and stiffness 1: slip 0.5 gives 2 * 0.5 * 1.5 = 1.5, slip 1.5 is halfway
// down at 1.5, and slip 3 gives 1. The sign of the slip is put back at the end, so -0.5 gives
// -1.5.
float PhysicsTireFunction::Evaluate(float slip) const
{
    const float s = std::fabs(slip);
    float value;
    if (s < extremumSlip)
    {
        // A smooth rise with zero slope at the extremum.
        const float t = s / extremumSlip;
        value = extremumValue * t * (2 - t);
    }
    else if (s < asymptoteSlip)
    {
        const float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        const float smooth = t * t * (3 - 2 * t);
        value = extremumValue + (asymptoteValue - extremumValue) * smooth;
    }
    else
        value = asymptoteValue;
    return std::copysign(value * stiffnessFactor, slip);
}

bool PhysicsWheelDesc::IsValid() const
{
    // Radius and travel end up in divisions and ray lengths in BeforeStep, so they are checked
    // here once; motor torque and steer angle may have either sign.
    return Positive(radius) && Finite(suspensionTravel) && suspensionTravel >= 0 && Finite(suspension.spring) &&
           suspension.spring >= 0 && Finite(suspension.damper) && suspension.damper >= 0 && Finite(suspension.targetValue) &&
           Positive(inverseWheelMass) && Finite(brakeTorque) && brakeTorque >= 0 && Finite(motorTorque) &&
           Finite(steerAngle) && longitudinal.IsValid() && lateral.IsValid();
}

bool PhysicsShape::SetWheel(const PhysicsWheelDesc& wheel)
{
    if (m_Desc.kind != kPhysicsShapeWheel || !wheel.IsValid())
        return false;
    // No rebuild is needed: the wheel has no Bullet object, and BeforeStep reads these values
    // afresh at every step.
    m_Desc.wheel = wheel;
    return true;
}

// Gives the contact found at the start of the last internal step. Without one it returns false and
// leaves the outputs alone.
bool PhysicsShape::GetWheelContact(PhysicsVec3& point, float& suspensionForce) const
{
    if (m_Desc.kind != kPhysicsShapeWheel || !m_Impl->wheelContact)
        return false;
    point = FromBt(m_Impl->wheelPoint);
    suspensionForce = m_Impl->wheelForce;
    return true;
}

namespace
{
// The nearest solid shape along a segment, other than those of one collision object.
struct ExcludingRayCallback : btCollisionWorld::ClosestRayResultCallback
{
    // The wheel's own body. The ray starts at the wheel's place on it, often inside the chassis,
    // and would otherwise hit that first.
    const btCollisionObject* excluded;
    uint32_t groupsMask;
    ExcludingRayCallback(const btVector3& from, const btVector3& to, const btCollisionObject* skip, uint32_t mask)
        : ClosestRayResultCallback(from, to), excluded(skip), groupsMask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* owner = static_cast<ObjectOwner*>(obj->getUserPointer());
        // Leaves out the vehicle itself, cloths, which have no owner, and triggers, which a wheel
        // must roll through.
        return obj != excluded && owner != nullptr && owner->trigger == nullptr;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        PhysicsShape* shape = PhysicsScene::Impl::ShapeOf(r.m_collisionObject, child);
        if (shape == nullptr || !(groupsMask & (1u << shape->GetGroup())))
            return m_closestHitFraction;
        // The base keeps the hit and shortens the ray, so the closest shape in an accepted group
        // is the one left.
        return ClosestRayResultCallback::addSingleResult(r, normalInWorldSpace);
    }
};
} // namespace

// Adds the kit's own forces before Bullet solves the step: first the wheels of every actor, then
// the joints. They go in as impulses, force times dt, so they act within this one step and are not
// left in Bullet's force accumulator.
void PhysicsScene::Impl::BeforeStep(float dt)
{
    if (!(dt > 0))
        return;
    for (PhysicsActor* actor : scene->m_Actors)
    {
        btRigidBody* body = actor->m_Impl->Body();
        // Every wheel's contact is found from the body's motion at the start of the step; the
        // impulses go on afterwards, each limited to what its share of the body's effective mass
        // at the contact can take in one step (an explicit damper or tire would overshoot).
        struct Contact
        {
            PhysicsShape* shape;
            btVector3 rel, velocity, up, forward, side;
            float compression;
        };
        std::vector<Contact> contacts;
        for (PhysicsShape* s : actor->m_Shapes)
        {
            if (s->m_Desc.kind != kPhysicsShapeWheel)
                continue;
            PhysicsShape::Impl& si = *s->m_Impl;
            // Cleared before any test, so that a wheel that has lost the ground, or sits on a
            // static or kinematic actor, does not keep an old contact.
            si.wheelContact = false;
            si.wheelForce = 0;
            if (!body || (actor->m_BodyFlags & kBodyKinematic))
                continue;
            const PhysicsWheelDesc& w = s->m_Desc.wheel;
            const btTransform pose = body->getWorldTransform() * ToBt(s->m_Desc.localPose);
            const btVector3 down = -pose.getBasis().getColumn(1);
            const btVector3 from = pose.getOrigin();
            const float reach = w.radius + w.suspensionTravel;
            const btVector3 to = from + down * reach;
            // The ray takes the row of the wheel's group in the group matrix as its mask, so a
            // wheel rolls only on shapes its group collides with.
            ExcludingRayCallback ray(from, to, body, scene->m_GroupMask[s->GetGroup()]);
            world.rayTest(from, to, ray);
            if (!ray.hasHit())
                continue;
            // Compression: 0 with the wheel hanging at full travel, travel with it at the top.
            const float distance = float(ray.m_closestHitFraction) * reach;
            Contact c;
            c.shape = s;
            // With radius 0.35 and travel 0.2 the ray reaches 0.55; ground at 0.45 gives a
            // compression of 0.1. Ground nearer than the radius would give more than the travel
            // and is cut to it, so the spring force has an upper bound.
            c.compression = std::clamp(reach - distance, 0.0f, std::max(w.suspensionTravel, 1e-5f));
            c.rel = ray.m_hitPointWorld - body->getCenterOfMassPosition();
            c.velocity = body->getVelocityInLocalPoint(c.rel);
            c.up = -down;
            // The rolling direction is local Z turned by the steer angle about local Y.
            btVector3 forward = pose.getBasis() * btVector3(std::sin(w.steerAngle), 0, std::cos(w.steerAngle));
            // The part along the ground normal is taken out, so driving and braking push along the
            // surface and not into it or off it.
            c.forward = (forward - ray.m_hitNormalWorld * forward.dot(ray.m_hitNormalWorld)).normalized();
            c.side = c.up.cross(c.forward).normalized();
            si.wheelContact = true;
            si.wheelPoint = ray.m_hitPointWorld;
            contacts.push_back(c);
        }
        // Wheels on the ground divide the body's mass between them: with four of them, each may
        // use a quarter of the impulse that would stop the motion. Otherwise all four together
        // would stop it four times over and throw it back.
        const float share = contacts.empty() ? 1.0f : 1.0f / float(contacts.size());
        for (const Contact& c : contacts)
        {
            const PhysicsWheelDesc& w = c.shape->m_Desc.wheel;
            const btVector3 contact = c.rel + body->getCenterOfMassPosition();
            // The impulse that would stop the point's motion along a direction, for this wheel's share.
            auto stopping = [&](const btVector3& direction, float speed) {
                // The denominator is the speed that a unit impulse gives the point along the
                // direction, spin included. For a denominator of 0.001, a speed of 2 and a share
                // of 1/4 the limit is 2 / 0.001 * 0.25 = 500.
                const btScalar denominator = body->computeImpulseDenominator(contact, direction);
                return denominator > 0 ? std::fabs(speed) / float(denominator) * share : 0.0f;
            };
            // The spring rests at targetValue of the travel (0: with the wheel hanging at full travel).
            const float rest = w.suspension.targetValue * w.suspensionTravel;
            // Positive while the wheel's contact moves against the ground, which compresses the
            // suspension.
            const float closing = -float(c.velocity.dot(c.up));
            // Pushes only beyond the rest compression. With travel 0.2, target 0.5 and spring
            // 20000, rest is 0.1; a compression of 0.15 gives a force of 1000, and an impulse of
            // 20 at dt 0.02. Below rest it is 0.
            const float springImpulse = std::max(0.0f, w.suspension.spring * (c.compression - rest)) * dt;
            // The damper works against the motion both ways but may at most bring this wheel's
            // share of it to rest; a stiff damper at a long step would otherwise reverse the
            // motion and build up.
            const float damperImpulse = std::copysign(std::min(std::fabs(w.suspension.damper * closing * dt), stopping(c.up, closing)), closing);
            // Spring and damper together never pull the body down, since a wheel can only push off
            // the ground. Divided by dt, this is the force GetWheelContact reports.
            const float load = std::max(0.0f, springImpulse + damperImpulse) / dt;
            c.shape->m_Impl->wheelForce = load;
            btVector3 impulse = c.up * load * dt;
            const float lateralSpeed = float(c.velocity.dot(c.side));
            // The sideways speed is what the lateral curve takes as its slip, and its value is
            // used as a force. The limit makes it stop the sliding at most, never turn it round;
            // the sign then works against the movement.
            const float lateral = std::min(std::fabs(w.lateral.Evaluate(lateralSpeed)) * dt, stopping(c.side, lateralSpeed));
            impulse -= c.side * std::copysign(lateral, lateralSpeed);
            // The motor's torque acts as a force at the rim, torque over radius: 300 at a radius
            // of 0.3 gives 1000. The brake is capped at what stops the wheel's share of the
            // motion, so it does not push backwards at rest.
            float longitudinal = w.motorTorque / w.radius * dt;
            const float forwardSpeed = float(c.velocity.dot(c.forward));
            if (w.brakeTorque > 0)
                longitudinal -= std::copysign(std::min(w.brakeTorque / w.radius * dt, stopping(c.forward, forwardSpeed)), forwardSpeed);
            // The longitudinal curve at its own extremum is its peak, extremumValue times the
            // stiffness. Motor and brake together cannot put more than this on the ground.
            const float grip = std::fabs(w.longitudinal.Evaluate(w.longitudinal.extremumSlip)) * dt;
            impulse += c.forward * std::clamp(longitudinal, -grip, grip);
            body->applyImpulse(impulse, c.rel);
            // A body with a wheel on the ground is woken in every step, so it does not fall asleep
            // on its suspension.
            body->activate(true);
        }
    }
    // Break limits and motors are impulses of this step; revolute springs and distance joints act
    // as forces on their bodies.
    for (PhysicsJoint* joint : scene->m_Joints)
    {
        if (!joint->IsSimulating())
            continue;
        const PhysicsJointDesc& d = joint->m_Desc;
        if (joint->m_Constraint != nullptr)
        {
            // Bullet compares impulses, so the force limit is scaled by the step: 1000 at 0.02
            // gives 20. It has to be set again for each step because dt may change. Limits at the
            // top of the float range mean unbreakable.
            joint->m_Constraint->setBreakingImpulseThreshold(d.maxForce < 3.4e38f ? d.maxForce * dt : SIMD_INFINITY);
            if (d.kind == kPhysicsJointRevolute && (d.revoluteFlags & kRevoluteMotorEnabled))
                static_cast<btHingeConstraint*>(joint->m_Constraint)->setMaxMotorImpulse(d.motor.maxForce * dt);
        }
        btRigidBody* a = d.actors[0] ? d.actors[0]->m_Impl->Body() : nullptr;
        btRigidBody* b = d.actors[1] ? d.actors[1]->m_Impl->Body() : nullptr;
        // The anchor of one side in world space. A side without an actor has its anchor in world
        // space already.
        auto pointOf = [&](int side) {
            const PhysicsActor* actor = d.actors[side];
            return actor ? actor->m_Impl->object->getWorldTransform() * ToBt(d.localAnchor[side]) : ToBt(d.localAnchor[side]);
        };
        auto velocityAt = [](btRigidBody* body, const btVector3& p) {
            return body ? body->getVelocityInLocalPoint(p - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
        };
        if (d.kind == kPhysicsJointRevolute && (d.revoluteFlags & kRevoluteSpringEnabled) && joint->m_Constraint)
        {
            auto* hinge = static_cast<btHingeConstraint*>(joint->m_Constraint);
            const btVector3 axis = (a ? a->getWorldTransform().getBasis() : btMatrix3x3::getIdentity()) * ToBt(d.localAxis[0]);
            const btVector3 wa = a ? a->getAngularVelocity() : btVector3(0, 0, 0);
            const btVector3 wb = b ? b->getAngularVelocity() : btVector3(0, 0, 0);
            const float angle = float(hinge->getHingeAngle());
            // A spring about the hinge towards the target angle, with a damper on the relative
            // spin along the axis. Spring 10, target 0 and an angle of 0.5 give -5 without spin.
            // The first body gets this and the second its opposite, so the pair as a whole gains
            // no spin.
            const float torque = -d.spring.spring * (angle - d.spring.targetValue) - d.spring.damper * float((wa - wb).dot(axis));
            if (a)
                a->applyTorqueImpulse(axis * torque * dt), a->activate(true);
            if (b)
                b->applyTorqueImpulse(-axis * torque * dt), b->activate(true);
        }
        else if (d.kind == kPhysicsJointDistance)
        {
            const btVector3 pa = pointOf(0), pb = pointOf(1);
            btVector3 delta = pb - pa;
            const float distance = float(delta.length());
            // With the anchors in one place there is no direction to push along, and dividing by
            // the distance would fail.
            if (distance < 1e-6f)
                continue;
            delta /= distance;
            // Positive when too far apart, negative when too near: a maximum of 2 and a distance
            // of 2.5 give 0.5, a minimum of 1 and a distance of 0.75 give -0.25. Between the
            // limits it is 0 and the joint does nothing.
            float stretch = 0;
            if ((d.distanceFlags & kDistanceMaxEnabled) && distance > d.maxDistance)
                stretch = distance - d.maxDistance;
            else if ((d.distanceFlags & kDistanceMinEnabled) && distance < d.minDistance)
                stretch = distance - d.minDistance;
            if (stretch == 0)
                continue;
            // Speed at which the anchors move apart along the line between them; positive while
            // the distance grows.
            const float closing = float((velocityAt(b, pb) - velocityAt(a, pa)).dot(delta));
            const float spring = (d.distanceFlags & kDistanceSpringEnabled) ? d.spring.spring : 0.0f;
            // Acts from the first anchor towards the second, so a positive force pulls the two
            // together and a negative one pushes them apart. Without the spring flag only the
            // damper works.
            const float force = spring * stretch + d.spring.damper * closing;
            joint->m_LastForce = std::fabs(force);
            // There is no Bullet constraint for this kind, so its break limit is checked here. The
            // joint is taken out before the force is applied, and the report waits for
            // FetchResults.
            if (joint->m_LastForce > d.maxForce)
            {
                joint->Detach();
                joint->m_Broken = true;
                pendingBreaks.emplace_back(joint, joint->m_LastForce);
                continue;
            }
            if (a)
                a->applyImpulse(delta * force * dt, pa - a->getCenterOfMassPosition()), a->activate(true);
            if (b)
                b->applyImpulse(-delta * force * dt, pb - b->getCenterOfMassPosition()), b->activate(true);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Joints

struct PhysicsJoint::Impl
{
    // The solver writes the constraint's force and torque here through a pointer, so it has to
    // live as long as the constraint; the joint's destructor detaches first.
    btJointFeedback feedback;
};

PhysicsJointDesc PhysicsJointDesc::Defaults(PhysicsJointKind kind)
{
    PhysicsJointDesc d;
    d.kind = kind;
    if (kind == kPhysicsJointD6)
        d.projectionDistance = 0.1f;
    return d;
}

namespace
{
float Length2(const PhysicsVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float Dot(const PhysicsVec3& a, const PhysicsVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Negative limit values pass, since a twist limit may lie below zero; the swing limits get their
// own range check in IsValid.
bool SoftLimitOk(const PhysicsSoftLimit& l)
{
    return Finite(l.value) && Finite(l.restitution) && l.restitution >= 0 && l.restitution <= 1 && Finite(l.spring) &&
           l.spring >= 0 && Finite(l.damping) && l.damping >= 0;
}
bool DriveOk(const PhysicsDrive& d)
{
    // The force limit is only tested for not being negative, so infinity is allowed; ApplyDrive
    // cuts it to a finite value.
    return Finite(d.spring) && d.spring >= 0 && Finite(d.damping) && d.damping >= 0 && d.forceLimit >= 0;
}
} // namespace

// Wants two different actors, of which one may be null for the world. Whether they belong to the
// right scene is checked where the scene is known, in CreateJoint and LoadFromDesc.
bool PhysicsJointDesc::IsValid() const
{
    if (actors[0] == actors[1] || (actors[0] == nullptr && actors[1] == nullptr))
        return false;
    for (int i = 0; i < 2; ++i)
    {
        if (!Finite(localAnchor[i]) || !Finite(localAxis[i]) || !Finite(localNormal[i]))
            return false;
        // Axis and normal need only be roughly unit length and at right angles, as JointFrame
        // straightens them. The squared length may be off by 0.1: a length of 1.04 gives 1.08 and
        // passes, 1.06 gives 1.12 and fails.
        if (std::fabs(Length2(localAxis[i]) - 1) > 0.1f || std::fabs(Length2(localNormal[i]) - 1) > 0.1f ||
            std::fabs(Dot(localAxis[i], localNormal[i])) > 0.1f)
            return false;
    }
    // Infinity is allowed and means that the joint does not break; NaN fails the comparison.
    if (!(maxForce > 0) || !(maxTorque > 0))
        return false;
    constexpr float kPi = float(M_PI);
    switch (kind)
    {
    case kPhysicsJointRevolute:
    {
        auto limitOk = [](const PhysicsJointLimit& l) {
            return Finite(l.value) && l.restitution >= 0 && l.restitution <= 1 && l.hardness >= 0 && l.hardness <= 1;
        };
        return projectionDistance >= 0 && projectionAngle >= 0.02f && limitOk(limitLow) && limitOk(limitHigh) &&
               limitLow.value <= limitHigh.value && motor.maxForce >= 0 && spring.spring >= 0 && spring.damper >= 0 &&
               Finite(spring.targetValue);
    }
    case kPhysicsJointD6:
    {
        const int motions[6] = {xMotion, yMotion, zMotion, swing1Motion, swing2Motion, twistMotion};
        for (int m : motions)
            if (m < kPhysicsMotionLocked || m > kPhysicsMotionFree)
                return false;
        // Bit 0 chooses the slerp drive, which turns all three angular axes together, so none of
        // them may be locked.
        if ((d6Flags & 1) && (swing1Motion == kPhysicsMotionLocked || swing2Motion == kPhysicsMotionLocked ||
                              twistMotion == kPhysicsMotionLocked))
            return false;
        for (const PhysicsSoftLimit* l : {&linearLimit, &swing1Limit, &swing2Limit, &twistLimitLow, &twistLimitHigh})
            if (!SoftLimitOk(*l))
                return false;
        for (const PhysicsDrive* dr : {&xDrive, &yDrive, &zDrive, &swingDrive, &twistDrive, &slerpDrive})
            if (!DriveOk(*dr))
                return false;
        auto swingOk = [&](int motion, const PhysicsSoftLimit& l) {
            return motion != kPhysicsMotionLimited || (l.value >= 0 && l.value <= kPi);
        };
        if (!swingOk(swing1Motion, swing1Limit) || !swingOk(swing2Motion, swing2Limit))
            return false;
        if (twistMotion == kPhysicsMotionLimited &&
            (twistLimitLow.value < -kPi || twistLimitHigh.value > kPi || twistLimitLow.value > twistLimitHigh.value))
            return false;
        // A swing limit beyond a quarter turn is refused while the other swing is free.
        if ((swing1Motion == kPhysicsMotionLimited && swing1Limit.value > kPi / 2 && swing2Motion == kPhysicsMotionFree) ||
            (swing2Motion == kPhysicsMotionLimited && swing2Limit.value > kPi / 2 && swing1Motion == kPhysicsMotionFree))
            return false;
        return Finite(drivePosition) && Finite(driveLinearVelocity) && Finite(driveAngularVelocity) &&
               projectionDistance >= 0 && Finite(projectionAngle);
    }
    case kPhysicsJointDistance:
        return Finite(minDistance) && minDistance >= 0 && Finite(maxDistance) && maxDistance >= 0 && Finite(spring.spring) &&
               spring.spring >= 0 && Finite(spring.damper) && spring.damper >= 0;
    }
    return false;
}

PhysicsJoint::PhysicsJoint(PhysicsScene& scene, const PhysicsJointDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_Desc(desc), m_Impl(std::make_unique<Impl>())
{
}

PhysicsJoint::~PhysicsJoint() { Detach(); }

// Takes the constraint out of the world and deletes it; calling it again is harmless. Rebuilding,
// breaking, releasing and the end of an actor all go through here, because a constraint must be
// gone before its bodies are.
void PhysicsJoint::Detach()
{
    m_Attached = false;
    if (m_Constraint == nullptr)
        return;
    m_Scene->m_Impl->world.removeConstraint(m_Constraint);
    delete m_Constraint;
    m_Constraint = nullptr;
}

namespace
{
// A joint side's frame: the anchor with the axis and the normal as two of its basis columns.
btTransform JointFrame(const PhysicsVec3& anchor, const PhysicsVec3& axisIn, const PhysicsVec3& normalIn, bool axisIsZ)
{
    btVector3 axis = ToBt(axisIn).normalized();
    btVector3 normal = ToBt(normalIn);
    // Takes the part along the axis out of the normal, so that a slightly skewed pair still gives
    // a right-angled basis. This needs a normal that is not parallel to the axis, which IsValid
    // makes sure of.
    normal = (normal - axis * axis.dot(normal)).normalized();
    const btVector3 third = axis.cross(normal);
    btMatrix3x3 basis;
    if (axisIsZ) // hinges turn about their frame's Z axis: X normal, Y = Z x X
    {
        const btVector3 y = axis.cross(normal);
        // setValue takes its numbers row by row, so the vectors stand in the columns: here normal,
        // y, axis. The other branch gives axis, normal, third. Both are right-handed.
        basis.setValue(normal.x(), y.x(), axis.x(), normal.y(), y.y(), axis.y(), normal.z(), y.z(), axis.z());
    }
    else
        basis.setValue(axis.x(), normal.x(), third.x(), axis.y(), normal.y(), third.y(), axis.z(), normal.z(), third.z());
    return btTransform(basis, ToBt(anchor));
}

// Bullet's constraints need two bodies; a side without one gets Bullet's shared fixed body, which
// does not move. Its frame then has to be in world space.
btRigidBody& BodyOrWorld(PhysicsActor* actor, btRigidBody* body) { return body ? *body : btTypedConstraint::getFixedBody(); }

// Sets one of the six axes, 0 to 2 linear and 3 to 5 angular. Bit 0 of the drive type asks for a
// spring to the target, bit 1 for a motor to the velocity; both may be on together, and a part not
// asked for is switched off.
void ApplyDrive(btGeneric6DofSpring2Constraint& c, int index, const PhysicsDrive& drive, float target, float velocity)
{
    const bool position = (drive.driveType & 1) != 0;
    const bool motor = (drive.driveType & 2) != 0;
    c.enableSpring(index, position);
    if (position)
    {
        c.setStiffness(index, drive.spring);
        c.setDamping(index, drive.damping);
        c.setEquilibriumPoint(index, target);
    }
    c.enableMotor(index, motor);
    if (motor)
    {
        c.setTargetVelocity(index, velocity);
        // The cap at 1e30 turns an unlimited force into a finite number that Bullet can still
        // multiply by the step. It limits the motor, not the spring.
        c.setMaxMotorForce(index, std::min(drive.forceLimit, 1e30f));
    }
}
} // namespace

// Makes the Bullet constraint from the description. It can be called again at any time, as
// LoadFromDesc and SetDriveOrientation do: the old constraint goes first, and a broken joint holds
// again afterwards.
void PhysicsJoint::Build()
{
    Detach();
    m_Broken = false;
    PhysicsJointDesc& d = m_Desc;
    m_Attached = true;
    if (d.kind == kPhysicsJointDistance)
        return; // its forces are added before every step
    btRigidBody* a = d.actors[0] ? d.actors[0]->m_Impl->Body() : nullptr;
    btRigidBody* b = d.actors[1] ? d.actors[1]->m_Impl->Body() : nullptr;
    // A side without a body holds its frame in world space; a static actor's frame is turned into it.
    btTransform frames[2];
    for (int i = 0; i < 2; ++i)
    {
        frames[i] = JointFrame(d.localAnchor[i], d.localAxis[i], d.localNormal[i], d.kind == kPhysicsJointRevolute);
        // BodyOrWorld uses the fixed body for a static actor too, so its local frame is moved into
        // world space here. This is done once, so moving the static actor later does not move the
        // joint until it is built again.
        if (d.actors[i] && !d.actors[i]->m_Impl->Body())
            frames[i] = d.actors[i]->m_Impl->object->getWorldTransform() * frames[i];
    }
    if (d.kind == kPhysicsJointRevolute)
    {
        // Measured from the second frame, so that the first body turning about the axis by the right
        // hand makes the angle grow.
        auto* hinge = new btHingeConstraint(BodyOrWorld(d.actors[0], a), BodyOrWorld(d.actors[1], b), frames[0], frames[1], false);
        if (d.revoluteFlags & kRevoluteLimitEnabled)
            hinge->setLimit(d.limitLow.value, d.limitHigh.value, 0.9f, 0.3f,
                            1.0f - 0.5f * std::max(d.limitLow.restitution, d.limitHigh.restitution));
        else
            hinge->setLimit(1, -1); // free
        // The motor's impulse limit follows each step's length (BeforeStep).
        if (d.revoluteFlags & kRevoluteMotorEnabled)
            hinge->enableAngularMotor(true, std::clamp(d.motor.velTarget, -1e6f, 1e6f), 0);
        m_Constraint = hinge;
    }
    else
    {
        auto* c = new btGeneric6DofSpring2Constraint(BodyOrWorld(d.actors[0], a), BodyOrWorld(d.actors[1], b), frames[0],
                                                     frames[1], RO_XYZ);
        const int linear[3] = {d.xMotion, d.yMotion, d.zMotion};
        for (int i = 0; i < 3; ++i)
        {
            // Bullet reads a pair of limits by its order: equal ones lock the axis, low below high
            // limits it, and low above high, as in (1, -1), leaves it free.
            if (linear[i] == kPhysicsMotionLocked)
                c->setLimit(i, 0, 0);
            else if (linear[i] == kPhysicsMotionLimited)
                c->setLimit(i, -d.linearLimit.value, d.linearLimit.value);
            else
                c->setLimit(i, 1, -1);
            if (linear[i] == kPhysicsMotionLimited)
                c->setBounce(i, d.linearLimit.restitution);
        }
        // Angular X twists, Y is swing 1, Z swing 2 (Bullet keeps the middle axis within 90 degrees).
        auto angular = [&](int index, int motion, float low, float high, float restitution) {
            if (motion == kPhysicsMotionLocked)
                c->setLimit(index, 0, 0);
            else if (motion == kPhysicsMotionLimited)
            {
                c->setLimit(index, low, high);
                c->setBounce(index, restitution);
            }
            else
                c->setLimit(index, 1, -1);
        };
        constexpr float kHalfPi = float(M_PI) * 0.5f - 0.001f;
        angular(3, d.twistMotion, d.twistLimitLow.value, d.twistLimitHigh.value, d.twistLimitLow.restitution);
        // The limit of the middle axis is held just under a quarter turn: a swing 1 limit of 2.0
        // becomes about 1.5698. The other two axes take their limits as they are.
        angular(4, d.swing1Motion, -std::min(d.swing1Limit.value, kHalfPi), std::min(d.swing1Limit.value, kHalfPi),
                d.swing1Limit.restitution);
        angular(5, d.swing2Motion, -d.swing2Limit.value, d.swing2Limit.value, d.swing2Limit.restitution);
        const float position[3] = {d.drivePosition.x, d.drivePosition.y, d.drivePosition.z};
        const float velocity[3] = {d.driveLinearVelocity.x, d.driveLinearVelocity.y, d.driveLinearVelocity.z};
        const PhysicsDrive* drives[3] = {&d.xDrive, &d.yDrive, &d.zDrive};
        for (int i = 0; i < 3; ++i)
            ApplyDrive(*c, i, *drives[i], position[i], velocity[i]);
        btScalar yaw, pitch, roll;
        btQuaternion(d.driveOrientation.x, d.driveOrientation.y, d.driveOrientation.z, d.driveOrientation.w)
            .normalized()
            .getEulerZYX(yaw, pitch, roll);
        // getEulerZYX gives yaw, pitch and roll about Z, Y and X; they are put in the order X, Y,
        // Z to match the axes 3, 4 and 5.
        const float angles[3] = {float(roll), float(pitch), float(yaw)};
        const float spins[3] = {d.driveAngularVelocity.x, d.driveAngularVelocity.y, d.driveAngularVelocity.z};
        for (int i = 0; i < 3; ++i)
        {
            // Without the slerp bit, X takes the twist drive and both swing axes share one. With
            // it a single drive serves all three.
            const PhysicsDrive& drive = (d.d6Flags & 1) ? d.slerpDrive : (i == 0 ? d.twistDrive : d.swingDrive);
            ApplyDrive(*c, 3 + i, drive, angles[i], spins[i]);
        }
        m_Constraint = c;
    }
    m_Constraint->setJointFeedback(&m_Impl->feedback);
    // CheckJointBreaks needs the forces for the torque limit and the last force; Bullet writes
    // them only when this is on.
    m_Constraint->enableFeedback(true);
    // The second argument asks Bullet to keep the linked bodies from colliding with each other, so
    // the flag is turned round.
    m_Scene->m_Impl->world.addConstraint(m_Constraint, (d.jointFlags & kJointCollisionEnabled) == 0);
    // Sleeping bodies would otherwise not react to the new constraint until something else woke
    // them.
    for (btRigidBody* body : {a, b})
        if (body)
            body->activate(true);
}

bool PhysicsJoint::LoadFromDesc(const PhysicsJointDesc& desc)
{
    // The kind cannot change. All checks come before the first write, so a refused description
    // leaves the joint working as before.
    if (desc.kind != m_Desc.kind || !desc.IsValid())
        return false;
    for (PhysicsActor* actor : desc.actors)
        if (actor && &actor->GetScene() != m_Scene)
            return false;
    m_Desc = desc;
    userData = desc.userData;
    Build();
    return true;
}

void PhysicsJoint::SetDriveOrientation(const PhysicsQuat& orientation)
{
    // Wrapped in a pose to use the pose check, which also refuses a zero rotation that could not
    // be normalised.
    if (m_Desc.kind != kPhysicsJointD6 || !Finite({{}, orientation}))
        return;
    m_Desc.driveOrientation = orientation;
    // The drive's target angles are worked out in Build, so the constraint is made again. A broken
    // or detached joint only stores the value, and this does not bring it back.
    if (IsSimulating())
        Build();
}

float PhysicsJoint::GetAngle() const
{
    // A hinge that is detached or broken has no constraint to ask and gives 0.
    if (m_Desc.kind != kPhysicsJointRevolute || m_Constraint == nullptr)
        return 0;
    return float(static_cast<btHingeConstraint*>(m_Constraint)->getHingeAngle());
}

// Runs after each step, when the solver has written its forces. Bullet's own limit covers the
// force; the torque limit is checked here. The distance joints have no constraint and were handled
// in BeforeStep.
void PhysicsScene::Impl::CheckJointBreaks(float dt)
{
    if (!(dt > 0))
        return;
    for (PhysicsJoint* joint : scene->m_Joints)
    {
        if (!joint->IsSimulating() || joint->m_Constraint == nullptr)
            continue;
        const btJointFeedback& fb = joint->m_Impl->feedback;
        const float force = float(fb.m_appliedForceBodyA.length());
        const float torque = float(fb.m_appliedTorqueBodyA.length());
        joint->m_LastForce = force;
        // Bullet disables a constraint whose impulse went past the threshold set in BeforeStep;
        // that is how a break by force shows here.
        const bool brokenByKit = !joint->m_Constraint->isEnabled();
        if (brokenByKit || torque > joint->m_Desc.maxTorque)
        {
            // The applied impulse divided by dt is a force again: 30 at 0.02 gives 1500. The
            // larger of it and the fed-back force is reported, so a break by force does not show
            // less than what the solver measured.
            const float bore = brokenByKit ? std::max(force, float(std::fabs(joint->m_Constraint->getAppliedImpulse())) / dt) : force;
            joint->Detach();
            joint->m_Broken = true;
            pendingBreaks.emplace_back(joint, bore);
        }
    }
}

PhysicsJoint* PhysicsScene::CreateJoint(const PhysicsJointDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    // Actors of another scene are refused, because a constraint can only join bodies of one Bullet
    // world.
    for (PhysicsActor* actor : desc.actors)
        if (actor && &actor->GetScene() != this)
            return nullptr;
    auto* joint = new PhysicsJoint(*this, desc);
    // Listed before Build, so that BeforeStep and the destructors of its actors find the joint as
    // soon as it has a constraint.
    m_Joints.push_back(joint);
    joint->Build();
    return joint;
}

void PhysicsScene::ReleaseJoint(PhysicsJoint* joint)
{
    auto it = std::find(m_Joints.begin(), m_Joints.end(), joint);
    if (it == m_Joints.end())
        return;
    m_Joints.erase(it);
    // The joint may have broken without having been reported yet; its entry goes too, or
    // FetchResults would hand out a deleted joint.
    auto& breaks = m_Impl->pendingBreaks;
    breaks.erase(std::remove_if(breaks.begin(), breaks.end(), [&](const auto& b) { return b.first == joint; }), breaks.end());
    delete joint;
}

// ---------------------------------------------------------------------------------------------
// Character controllers

bool PhysicsControllerDesc::IsValid() const
{
    // Radius and height both have to be positive here, while a plain capsule shape may have height
    // 0.
    return Finite(position) && Positive(radius) && Positive(height) && Finite(slopeLimit) && slopeLimit >= 0 &&
           Finite(skinWidth) && skinWidth >= 0 && Finite(stepOffset) && stepOffset >= 0;
}

PhysicsController::PhysicsController(PhysicsScene& scene, const PhysicsControllerDesc& desc, PhysicsActor* actor)
    : userData(desc.userData), m_Scene(&scene), m_Desc(desc), m_Actor(actor), m_Position(desc.position)
{
}

// The controller is a kinematic capsule actor moved by Move. Being kinematic it pushes bodies and
// sets off triggers, but the solver does not move it.
PhysicsController* PhysicsScene::CreateController(const PhysicsControllerDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
    PhysicsActorDesc actorDesc;
    actorDesc.globalPose.position = desc.position;
    actorDesc.dynamic = true;
    actorDesc.body.flags = kBodyKinematic;
    PhysicsShapeDesc capsule;
    capsule.kind = kPhysicsShapeCapsule;
    capsule.radius = desc.radius;
    // The length of the cylinder without its caps: radius 0.5 and height 1 stand 2 tall, with the
    // position in the middle.
    capsule.height = desc.height;
    actorDesc.shapes.push_back(capsule);
    PhysicsActor* actor = CreateActor(actorDesc);
    if (actor == nullptr)
        return nullptr;
    auto* controller = new PhysicsController(*this, desc, actor);
    m_Controllers.push_back(controller);
    return controller;
}

void PhysicsScene::ReleaseController(PhysicsController* controller)
{
    auto it = std::find(m_Controllers.begin(), m_Controllers.end(), controller);
    if (it == m_Controllers.end())
        return;
    m_Controllers.erase(it);
    // The actor belongs to the controller, so it goes with it, which also ends its touches.
    ReleaseActor(controller->m_Actor);
    delete controller;
}

bool PhysicsController::SetPosition(const PhysicsVec3& position)
{
    if (!Finite(position))
        return false;
    // A jump without any sweep; Move calls it too, with the place it has worked out. The
    // controller's own position and the actor's pose must always change together, as Move starts
    // from the former.
    m_Position = position;
    PhysicsPose pose;
    pose.position = position;
    m_Actor->SetGlobalPose(pose);
    return true;
}

bool PhysicsController::SetRadius(float radius)
{
    // The capsule is the actor's first shape. The description is updated only once the shape has
    // taken the value, because Sweep builds its capsule from the description and the two have to
    // agree.
    if (!Positive(radius) || m_Actor->GetShapes().empty() || !m_Actor->GetShapes()[0]->SetRadius(radius))
        return false;
    m_Desc.radius = radius;
    return true;
}

bool PhysicsController::SetHeight(float height)
{
    if (!Positive(height) || m_Actor->GetShapes().empty() || !m_Actor->GetShapes()[0]->SetHeight(height))
        return false;
    m_Desc.height = height;
    return true;
}

namespace
{
// The first solid shape a swept capsule meets, leaving out its own actor, triggers and the
// shape groups outside the mask.
struct ControllerSweepCallback : btCollisionWorld::ClosestConvexResultCallback
{
    // The controller's own capsule sits at the start of the sweep and would stop it at once.
    const btCollisionObject* self;
    uint32_t groupsMask;
    PhysicsShape* shape = nullptr;
    ControllerSweepCallback(const btVector3& from, const btVector3& to, const btCollisionObject* own, uint32_t mask)
        : ClosestConvexResultCallback(from, to), self(own), groupsMask(mask) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        auto* owner = static_cast<ObjectOwner*>(obj->getUserPointer());
        return obj != self && owner != nullptr && owner->trigger == nullptr;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override
    {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        // Triangle meshes name the triangle, not the compound child: their actor's first solid shape.
        PhysicsShape* s = PhysicsScene::Impl::ShapeOf(r.m_hitCollisionObject,
                                                       r.m_hitCollisionObject->getCollisionShape()->isCompound() ? child : 0);
        if (s == nullptr || !(groupsMask & (1u << s->GetGroup())))
            return m_closestHitFraction;
        const btScalar fraction = ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
        // Bullet offers only hits no further than the best one so far, so the shape noted last
        // belongs to the hit the base has kept.
        shape = s;
        return fraction;
    }
};

PhysicsVec3 Add(const PhysicsVec3& a, const PhysicsVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
PhysicsVec3 Scale(const PhysicsVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
} // namespace

// Moves a copy of the capsule from one place to the other, upright, and reports the first hit with
// its fraction of the way, 0 to 1. It changes nothing in the world and leaves the outputs alone
// when nothing is met.
bool PhysicsController::Sweep(const PhysicsVec3& from, const PhysicsVec3& to, uint32_t groupsMask, float& fraction,
                              PhysicsVec3& normal, PhysicsVec3& point, PhysicsShape*& shape) const
{
    btCapsuleShape capsule(m_Desc.radius, m_Desc.height);
    const btTransform start(btQuaternion::getIdentity(), ToBt(from));
    const btTransform end(btQuaternion::getIdentity(), ToBt(to));
    ControllerSweepCallback callback(start.getOrigin(), end.getOrigin(), m_Actor->m_Impl->object.get(), groupsMask);
    m_Scene->m_Impl->world.convexSweepTest(&capsule, start, end, callback, 0);
    if (!callback.hasHit() || callback.shape == nullptr)
        return false;
    fraction = float(callback.m_closestHitFraction);
    normal = FromBt(callback.m_hitNormalWorld.normalized());
    point = FromBt(callback.m_hitPointWorld);
    shape = callback.shape;
    return true;
}

// The move in three passes: up by the step offset (when moving sideways), the sideways part
// sliding along what it meets, then the vertical part with the step taken back down. Each pass
// sweeps the capsule up to four times, stopping the skin width short of a hit and going on
// along the hit surface; slopes steeper than the limit are slid along without climbing them, and
// a step that lands on such a slope is not taken (the move is made again without it). The hits of
// the move that stands are reported once it is over.
uint32_t PhysicsController::Move(const PhysicsVec3& displacement, uint32_t groupsMask, float minDistance)
{
    if (!Finite(displacement))
        return 0;
    const float length = std::sqrt(Length2(displacement));
    // Too short a move returns 0 without testing anything, so the flags then say nothing about
    // standing on ground. The test for 0 covers a minDistance of 0 or less.
    if (length < minDistance || length == 0)
        return 0;
    const float skin = m_Desc.skinWidth;
    const float slopeLimit = m_Desc.slopeLimit;
    // The outcome of one try, kept apart from the controller, so that a try can be thrown away
    // without leaving a trace.
    struct Attempt
    {
        PhysicsVec3 position;
        uint32_t flags = 0;
        bool steepLanding = false;
        std::vector<PhysicsControllerHit> hits;
    };
    auto attempt = [&](bool useStep) {
        Attempt result;
        PhysicsVec3& position = result.position;
        // Every try starts at the controller's present position, which does not change until
        // SetPosition at the end.
        position = m_Position;
        // With collision switched off this is always false, and the passes then move the full way.
        auto sweep = [&](const PhysicsVec3& from, const PhysicsVec3& to, float& fraction, PhysicsVec3& normal, PhysicsVec3& point,
                         PhysicsShape*& shape) { return m_Collision && Sweep(from, to, groupsMask, fraction, normal, point, shape); };
        auto pass = [&](PhysicsVec3 move, bool sideways) {
            for (int iteration = 0; iteration < 4 && Length2(move) > 1e-12f; ++iteration)
            {
                const PhysicsVec3 target = Add(position, move);
                float fraction;
                PhysicsVec3 normal, point;
                PhysicsShape* shape = nullptr;
                // An open way ends the pass with the whole move made.
                if (!sweep(position, target, fraction, normal, point, shape))
                {
                    position = target;
                    return;
                }
                const float moveLength = std::sqrt(Length2(move));
                const PhysicsVec3 direction = Scale(move, 1 / moveLength);
                // Stops the skin width before the hit: a move of 1 that hits at 0.6 with a skin of
                // 0.1 travels 0.5. Closer than the skin it stays put and does not step back.
                const float travel = std::max(0.0f, fraction * moveLength - skin);
                position = Add(position, Scale(direction, travel));
                PhysicsControllerHit hit;
                hit.controller = this;
                hit.shape = shape;
                hit.point = point;
                hit.normal = normal;
                hit.direction = direction;
                hit.length = moveLength;
                result.hits.push_back(hit);
                // The slope limit is compared with the normal's upward part, so it is the cosine
                // of the steepest slope: with 0.707, about 45 degrees, a normal with y 0.8 can be
                // walked on and one with 0.6 cannot.
                const bool walkable = normal.y > 0 && normal.y >= slopeLimit;
                // A surface facing clearly downwards is a ceiling. Ground counts as such only in
                // the vertical pass; a walkable slope met sideways sets no flag, and the rest are
                // sides.
                if (normal.y < -0.5f)
                    result.flags |= kControllerCollisionUp;
                else if (!sideways && normal.y > 0)
                    result.flags |= kControllerCollisionDown;
                else if (!walkable)
                    result.flags |= kControllerCollisionSides;
                if (!sideways && walkable)
                    return; // standing on walkable ground
                if (!sideways && normal.y > 0)
                    result.steepLanding = true;
                // The rest of the move along the surface.
                PhysicsVec3 rest = Scale(move, 1 - travel / moveLength);
                // Takes out the part that points into the surface: a rest of (1, -1, 0) on flat
                // ground, normal (0, 1, 0), becomes (1, 0, 0). The next round goes on with it, up
                // to four in all.
                rest = Add(rest, Scale(normal, -Dot(rest, normal)));
                if (!walkable && rest.y > 0 && move.y <= 0)
                    rest.y = 0; // too steep to climb
                move = rest;
            }
        };
        const PhysicsVec3 horizontal{displacement.x, 0, displacement.z};
        float lifted = 0;
        if (useStep)
        {
            const PhysicsVec3 up{0, m_Desc.stepOffset, 0};
            // The lift is a single sweep straight up. Under a low ceiling it is shorter: hit at
            // half of an offset of 0.3 with a skin of 0.02, it is 0.13. The hit is not reported
            // and sets no flag.
            float fraction;
            PhysicsVec3 normal, point;
            PhysicsShape* shape = nullptr;
            if (sweep(position, Add(position, up), fraction, normal, point, shape))
                lifted = std::max(0.0f, fraction * m_Desc.stepOffset - skin);
            else
                lifted = m_Desc.stepOffset;
            position.y += lifted;
        }
        pass(horizontal, true);
        // Takes the lift back together with the vertical move: lifted 0.3 and moving down 0.05, it
        // goes down 0.35. On a step met on the way it stops earlier, and that is how the capsule
        // climbs.
        pass({0, displacement.y - lifted, 0}, false);
        // A rising move that met no ceiling does not count as standing on the ground, so a jump is
        // not ended by a surface it brushes.
        if (displacement.y > 0 && (result.flags & kControllerCollisionUp) == 0)
            result.flags &= ~kControllerCollisionDown;
        return result;
    };
    // Steps are only climbed while moving sideways and not rising; a jump would otherwise gain the
    // step offset as well.
    const bool stepping = Length2({displacement.x, 0, displacement.z}) > 1e-12f && m_Desc.stepOffset > 0 && displacement.y <= 0;
    Attempt chosen = attempt(stepping);
    // The lift carried the capsule onto ground too steep to walk on. The second try without it
    // stops at the slope or slides along it, and replaces the first one with its flags and hits.
    if (stepping && chosen.steepLanding)
        chosen = attempt(false);
    // The actor is moved before the reports go out, so they see the controller where it ended up.
    SetPosition(chosen.position);
    if (m_Desc.hitReport)
        for (const PhysicsControllerHit& hit : chosen.hits)
            m_Desc.hitReport->OnShapeHit(hit);
    return chosen.flags;
}
