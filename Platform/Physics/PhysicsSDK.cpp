#include "Platform/Physics/PhysicsSDK.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/MemoryManager.h"

namespace
{
// Bullet's memory goes to the engine allocator under the Physics label. The hooks are set before
// main, so no Bullet block is ever freed through another allocator than the one that made it.
void* PhysicsAlloc(size_t size, int alignment)
{
    return MallocWithLabel(size, std::max(alignment, 16), kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
}
void PhysicsFree(void* p)
{
    if (p)
        FreeWithLabel(p, kMemPhysics);
}
const bool g_AllocatorRouted = [] {
    btAlignedAllocSetCustomAligned(PhysicsAlloc, PhysicsFree);
    return true;
}();

constexpr float kMaxRayLength = 1e6f;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const PhysicsVec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(const PhysicsPose& p)
{
    const PhysicsQuat& q = p.rotation;
    return Finite(p.position) && Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w) &&
           (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) > 1e-12f;
}
bool Positive(float v) { return Finite(v) && v > 0; }

btVector3 ToBt(const PhysicsVec3& v) { return btVector3(v.x, v.y, v.z); }
PhysicsVec3 FromBt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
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
    PhysicsActor* actor = nullptr;
    PhysicsShape* trigger = nullptr;
};

btCollisionShape* MakeShape(const PhysicsShapeDesc& d)
{
    switch (d.kind)
    {
    case kPhysicsShapeBox: return new btBoxShape(ToBt(d.halfExtents));
    case kPhysicsShapeSphere: return new btSphereShape(d.radius);
    case kPhysicsShapeCapsule: return new btCapsuleShape(d.radius, d.height);
    }
    return nullptr;
}

float ShapeVolume(const PhysicsShapeDesc& d)
{
    switch (d.kind)
    {
    case kPhysicsShapeBox: return 8 * d.halfExtents.x * d.halfExtents.y * d.halfExtents.z;
    case kPhysicsShapeSphere: return 4.0f / 3.0f * float(M_PI) * d.radius * d.radius * d.radius;
    case kPhysicsShapeCapsule:
        return float(M_PI) * d.radius * d.radius * (d.height + 4.0f / 3.0f * d.radius);
    }
    return 0;
}

bool HasBody(const PhysicsActor* a) { return a && a->IsDynamic(); }
bool IsSimulated(const PhysicsActor* a) { return HasBody(a) && !(a->GetBodyFlags() & kBodyKinematic); }
} // namespace

bool PhysicsMaterialDesc::IsValid() const
{
    auto mode = [](PhysicsCombineMode m) { return m >= kCombineAverage && m <= kCombineMaximum; };
    return Finite(dynamicFriction) && dynamicFriction >= 0 && Finite(staticFriction) && staticFriction >= 0 &&
           Finite(restitution) && restitution >= 0 && mode(frictionCombine) && mode(restitutionCombine);
}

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
    if (!Finite(localPose) || group >= 32)
        return false;
    switch (kind)
    {
    case kPhysicsShapeBox: return Positive(halfExtents.x) && Positive(halfExtents.y) && Positive(halfExtents.z);
    case kPhysicsShapeSphere: return Positive(radius);
    case kPhysicsShapeCapsule: return Positive(radius) && Finite(height) && height >= 0;
    }
    return false;
}

bool PhysicsBodyDesc::IsValid() const
{
    return Positive(mass) && Finite(inertia) && inertia.x >= 0 && inertia.y >= 0 && inertia.z >= 0 &&
           Finite(linearDamping) && linearDamping >= 0 && Finite(angularDamping) && angularDamping >= 0 &&
           Finite(linearVelocity) && Finite(angularVelocity) && Finite(sleepLinearVelocity) &&
           Finite(sleepAngularVelocity);
}

bool PhysicsActorDesc::IsValid() const
{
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

struct PhysicsScene::Impl : btOverlapFilterCallback
{
    PhysicsScene* scene = nullptr;
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    using ShapePair = std::pair<PhysicsShape*, PhysicsShape*>;
    struct PairHash
    {
        size_t operator()(const ShapePair& p) const
        {
            return std::hash<const void*>()(p.first) * 31 ^ std::hash<const void*>()(p.second);
        }
    };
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
    std::map<std::pair<uint16_t, uint16_t>, uint32_t> actorPairFlags;

    Impl() { broadphase.getOverlappingPairCache()->setOverlapFilterCallback(this); }

    static PhysicsShape* ShapeOf(const btCollisionObject* obj, int childIndex);

    bool GroupsMeet(const PhysicsShape* a, const PhysicsShape* b) const
    {
        return scene->GetGroupCollisionFlag(a->GetGroup(), b->GetGroup());
    }

    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override
    {
        auto* o0 = static_cast<ObjectOwner*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
        auto* o1 = static_cast<ObjectOwner*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
        if (!o0 || !o1 || o0->actor == o1->actor)
            return false;
        if (o0->trigger && o1->trigger)
            return false;
        if (o0->trigger || o1->trigger)
        {
            // A trigger meets the other actor's solid shapes when one of the two has a body.
            const ObjectOwner* t = o0->trigger ? o0 : o1;
            const ObjectOwner* other = o0->trigger ? o1 : o0;
            if (!HasBody(t->actor) && !HasBody(other->actor))
                return false;
            for (PhysicsShape* s : other->actor->GetShapes())
                if (!s->IsTrigger() && GroupsMeet(t->trigger, s))
                    return true;
            return false;
        }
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
        for (auto it = touching.begin(); it != touching.end();)
        {
            if (it->first.first == shape || it->first.second == shape)
            {
                PhysicsContactPair pair;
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
                if (it->first.first != shape)
                    pendingTriggers.push_back({it->first.first, nullptr, kNotifyOnEndTouch});
                it = triggering.erase(it);
            }
            else
                ++it;
        }
        for (auto& c : pendingContacts)
            for (auto& s : c.shapes)
                if (s == shape)
                    s = nullptr;
        for (auto& t : pendingTriggers)
        {
            if (t.other == shape)
                t.other = nullptr;
        }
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
    btCollisionShape* shape = nullptr;
    btGhostObject* ghost = nullptr; // triggers only
    ObjectOwner owner;
    int childIndex = -1; // in the actor's compound, solid shapes only
    ~Impl()
    {
        delete ghost;
        delete shape;
    }
};

struct PhysicsActor::Impl
{
    btCompoundShape compound{false};
    btEmptyShape empty;
    std::unique_ptr<btCollisionObject> object; // a btRigidBody when dynamic
    ObjectOwner owner;
    bool inWorld = false;
    float mass = 1;
    btVector3 inertia{0, 0, 0};
    bool inertiaGiven = false;
    btRigidBody* Body() const { return btRigidBody::upcast(object.get()); }
};

PhysicsShape* PhysicsScene::Impl::ShapeOf(const btCollisionObject* obj, int childIndex)
{
    auto* owner = static_cast<ObjectOwner*>(obj->getUserPointer());
    if (!owner)
        return nullptr;
    if (owner->trigger)
        return owner->trigger;
    for (PhysicsShape* s : owner->actor->GetShapes())
        if (s->m_Impl->childIndex == std::max(childIndex, 0))
            return s;
    return nullptr;
}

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

void PhysicsScene::Impl::AfterStep()
{
    ClampAngularVelocities();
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
        if (!o0 || !o1)
            continue;
        for (int p = 0; p < manifold->getNumContacts(); ++p)
        {
            const btManifoldPoint& pt = manifold->getContactPoint(p);
            const bool trigger = o0->trigger || o1->trigger;
            if (pt.getDistance() > (trigger ? 0.0f : skin))
                continue;
            PhysicsShape* s0 = ShapeOf(b0, pt.m_index0);
            PhysicsShape* s1 = ShapeOf(b1, pt.m_index1);
            if (!s0 || !s1)
                continue;
            if (trigger)
            {
                if (o0->trigger)
                    nowTriggering[{s0, s1}] = true;
                else
                    nowTriggering[{s1, s0}] = true;
                continue;
            }
            // Keep the pair's order of the last step so the normals keep their sense.
            ShapePair key{s0, s1};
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
    for (auto& [key, on] : nowTriggering)
        pendingTriggers.push_back({key.first, key.second, triggering.count(key) ? kNotifyOnTouch : kNotifyOnStartTouch});
    for (auto& [key, on] : triggering)
        if (!nowTriggering.count(key))
            pendingTriggers.push_back({key.first, key.second, kNotifyOnEndTouch});
    touching = std::move(nowTouching);
    triggering = std::move(nowTriggering);
}

namespace
{
void InternalTick(btDynamicsWorld* world, btScalar)
{
    static_cast<PhysicsScene::Impl*>(world->getWorldUserInfo())->AfterStep();
}

// Friction and bounce of a new contact from the two shapes' materials; no bounce below the
// bounce threshold's speed.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1)
{
    PhysicsShape* s0 = PhysicsScene::Impl::ShapeOf(w0->getCollisionObject(), index0);
    PhysicsShape* s1 = PhysicsScene::Impl::ShapeOf(w1->getCollisionObject(), index1);
    if (!s0 || !s1)
        return true;
    PhysicsScene& scene = s0->GetActor().GetScene();
    const PhysicsMaterialDesc& m0 = scene.GetMaterialFromIndex(s0->GetMaterial())->GetDesc();
    const PhysicsMaterialDesc& m1 = scene.GetMaterialFromIndex(s1->GetMaterial())->GetDesc();
    cp.m_combinedFriction = CombinePhysicsValues(m0.dynamicFriction, m0.frictionCombine, m1.dynamicFriction, m1.frictionCombine);
    float restitution = CombinePhysicsValues(m0.restitution, m0.restitutionCombine, m1.restitution, m1.restitutionCombine);
    auto velocityAt = [](const btCollisionObject* obj, const btVector3& point) {
        const btRigidBody* body = btRigidBody::upcast(obj);
        return body ? body->getVelocityInLocalPoint(point - body->getCenterOfMassPosition()) : btVector3(0, 0, 0);
    };
    const btVector3 relative = velocityAt(w0->getCollisionObject(), cp.getPositionWorldOnA()) -
                               velocityAt(w1->getCollisionObject(), cp.getPositionWorldOnB());
    const float approach = -float(relative.dot(cp.m_normalWorldOnB));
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
    gContactAddedCallback = ContactAdded;
    return std::unique_ptr<PhysicsSDK>(new PhysicsSDK());
}

PhysicsSDK::~PhysicsSDK()
{
    while (!m_Scenes.empty())
        ReleaseScene(m_Scenes.back());
}

bool PhysicsSDK::SetParameter(PhysicsParameter parameter, float value)
{
    if (!Finite(value))
        return false;
    switch (parameter)
    {
    case kPhysicsSkinWidth: if (value < 0) return false; m_SkinWidth = value; return true;
    case kPhysicsDefaultSleepLinVelSquared: if (value < 0) return false; m_SleepLinVelSquared = value; return true;
    case kPhysicsDefaultSleepAngVelSquared: if (value < 0) return false; m_SleepAngVelSquared = value; return true;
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
    if (!Finite(desc.gravity) || !Positive(desc.maxTimestep) || desc.maxIterations < 1)
        return nullptr;
    auto* scene = new PhysicsScene(*this, desc);
    m_Scenes.push_back(scene);
    return scene;
}

void PhysicsSDK::ReleaseScene(PhysicsScene* scene)
{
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
    std::fill(std::begin(m_GroupMask), std::end(m_GroupMask), 0xFFFFFFFFu);
    m_Impl->scene = this;
    m_Impl->world.setGravity(ToBt(desc.gravity));
    m_Impl->world.setInternalTickCallback(InternalTick, m_Impl.get());
    auto material = std::make_unique<PhysicsMaterial>();
    m_Materials.push_back(std::move(material));
}

PhysicsScene::~PhysicsScene()
{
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
    size_t index = 1;
    while (index < m_Materials.size() && m_Materials[index])
        ++index;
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
    if (!material || material->m_Index == 0 || material->m_Index >= m_Materials.size() ||
        m_Materials[material->m_Index].get() != material)
        return;
    m_Materials[material->m_Index].reset();
}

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
    m_Actors.push_back(actor);
    actor->RebuildCollision();
    return actor;
}

void PhysicsScene::ReleaseActor(PhysicsActor* actor)
{
    auto it = std::find(m_Actors.begin(), m_Actors.end(), actor);
    if (it == m_Actors.end())
        return;
    m_Actors.erase(it);
    delete actor;
}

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
    m_Impl->pendingContacts.clear();
    m_Impl->pendingTriggers.clear();
    if (m_ContactReport)
        for (const PhysicsContactPair& pair : contacts)
            m_ContactReport->OnContact(pair);
    if (m_TriggerReport)
        for (const auto& t : triggers)
            m_TriggerReport->OnTrigger(t.trigger, t.other, t.event);
}

int PhysicsScene::GetContactPairCount() const { return int(m_Impl->touching.size()); }

namespace
{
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
        return owner && (query.hitTriggers || !owner->trigger);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override
    {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
        PhysicsShape* shape = PhysicsScene::Impl::ShapeOf(r.m_collisionObject, child);
        if (!shape || (shape->GetFlags() & kShapeDisableRaycasting) || !(query.groupsMask & (1u << shape->GetGroup())))
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal
                                              : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        normal.normalize();
        PhysicsRaycastHit hit;
        hit.shape = shape;
        hit.point = FromBt(from.lerp(to, r.m_hitFraction));
        hit.normal = FromBt(normal);
        hit.distance = float(r.m_hitFraction * (to - from).length());
        m_collisionObject = r.m_collisionObject;
        if (all)
        {
            hits.push_back(hit);
            return m_closestHitFraction;
        }
        hits.assign(1, hit);
        m_closestHitFraction = r.m_hitFraction;
        return r.m_hitFraction;
    }
};

bool RayEnds(const PhysicsRaycastQuery& q, btVector3& from, btVector3& to)
{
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
    std::sort(callback.hits.begin(), callback.hits.end(),
              [](const PhysicsRaycastHit& a, const PhysicsRaycastHit& b) { return a.distance < b.distance; });
    return callback.hits;
}

std::vector<PhysicsShape*> PhysicsScene::OverlapBox(const PhysicsPose& pose, const PhysicsVec3& halfExtents,
                                                    uint32_t groupsMask) const
{
    if (!Finite(pose) || !Finite(halfExtents) || halfExtents.x < 0 || halfExtents.y < 0 || halfExtents.z < 0)
        return {};
    btBoxShape box(ToBt(halfExtents));
    btCollisionObject probe;
    probe.setCollisionShape(&box);
    probe.setWorldTransform(ToBt(pose));
    struct Callback : btCollisionWorld::ContactResultCallback
    {
        uint32_t mask;
        const btCollisionObject* probe;
        std::vector<PhysicsShape*> shapes;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                 const btCollisionObjectWrapper* w1, int, int i1) override
        {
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
    m_Impl->owner.actor = this;
    if (m_Dynamic)
    {
        const PhysicsSDK& sdk = *scene.m_SDK;
        m_Impl->mass = desc.body.mass;
        m_Impl->inertiaGiven = desc.body.inertia.x > 0 || desc.body.inertia.y > 0 || desc.body.inertia.z > 0;
        m_Impl->inertia = ToBt(desc.body.inertia);
        btRigidBody::btRigidBodyConstructionInfo info(desc.body.mass, nullptr, &m_Impl->empty);
        auto body = std::make_unique<btRigidBody>(info);
        body->setDamping(desc.body.linearDamping, desc.body.angularDamping);
        body->setLinearVelocity(ToBt(desc.body.linearVelocity));
        body->setAngularVelocity(ToBt(desc.body.angularVelocity));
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
    m_Impl->object->setInterpolationWorldTransform(ToBt(desc.globalPose));
    for (const PhysicsShapeDesc& s : desc.shapes)
        m_Shapes.push_back(new PhysicsShape(*this, s));
}

PhysicsActor::~PhysicsActor()
{
    btSoftRigidDynamicsWorld& world = m_Scene->m_Impl->world;
    for (PhysicsShape* s : m_Shapes)
    {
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
    btSoftRigidDynamicsWorld& world = m_Scene->m_Impl->world;
    if (m_Impl->inWorld)
        world.removeCollisionObject(m_Impl->object.get());
    while (m_Impl->compound.getNumChildShapes() > 0)
        m_Impl->compound.removeChildShapeByIndex(m_Impl->compound.getNumChildShapes() - 1);
    int child = 0;
    for (PhysicsShape* s : m_Shapes)
    {
        PhysicsShape::Impl& si = *s->m_Impl;
        if (si.ghost && si.ghost->getBroadphaseHandle())
            world.removeCollisionObject(si.ghost);
        if (s->IsTrigger())
        {
            si.childIndex = -1;
            if (!si.ghost)
            {
                si.ghost = new btGhostObject();
                si.ghost->setUserPointer(&si.owner);
            }
            si.ghost->setCollisionShape(si.shape);
            si.ghost->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            si.ghost->forceActivationState(DISABLE_DEACTIVATION);
            si.ghost->setWorldTransform(m_Impl->object->getWorldTransform() * ToBt(s->m_Desc.localPose));
            world.addCollisionObject(si.ghost);
        }
        else
        {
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
    int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (btRigidBody* body = m_Impl->Body())
    {
        btVector3 inertia = m_Impl->inertia;
        if (!m_Impl->inertiaGiven && child > 0)
            shape->calculateLocalInertia(m_Impl->mass, inertia);
        if (m_BodyFlags & kBodyKinematic)
        {
            body->setMassProps(0, btVector3(0, 0, 0));
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        }
        else
            body->setMassProps(m_Impl->mass, inertia);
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
        const bool ccd = smallest > 0 && m_Scene->m_SDK->m_ContinuousCD != 0;
        body->setCcdMotionThreshold(ccd ? std::max(smallest * 0.5f, m_Scene->m_SDK->m_CCDEpsilon) : 0);
        body->setCcdSweptSphereRadius(ccd ? smallest * 0.8f : 0);
        world.addRigidBody(body);
        ApplyBodyFlags();
    }
    else
    {
        m_Impl->object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
        world.addCollisionObject(m_Impl->object.get());
    }
    m_Impl->inWorld = true;
}

void PhysicsActor::ApplyBodyFlags()
{
    btRigidBody* body = m_Impl->Body();
    if (!body)
        return;
    auto factor = [&](uint32_t x, uint32_t y, uint32_t z) {
        return btVector3(m_BodyFlags & x ? 0 : 1, m_BodyFlags & y ? 0 : 1, m_BodyFlags & z ? 0 : 1);
    };
    body->setLinearFactor(factor(kBodyFrozenPosX, kBodyFrozenPosY, kBodyFrozenPosZ));
    body->setAngularFactor(factor(kBodyFrozenRotX, kBodyFrozenRotY, kBodyFrozenRotZ));
    if (m_BodyFlags & kBodyDisableGravity)
    {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(ToBt(m_Scene->m_Desc.gravity));
    }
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
    if ((before ^ m_BodyFlags) & kBodyKinematic)
        RebuildCollision(); // the body's mass and its pairs change
    else
        ApplyBodyFlags();
}

PhysicsShape* PhysicsActor::CreateShape(const PhysicsShapeDesc& desc)
{
    if (!desc.IsValid())
        return nullptr;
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
    m_Impl->object->setInterpolationWorldTransform(t);
    for (PhysicsShape* s : m_Shapes)
        if (s->m_Impl->ghost)
            s->m_Impl->ghost->setWorldTransform(t * ToBt(s->m_Desc.localPose));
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
    m_Impl->object->setWorldTransform(ToBt(pose));
    return true;
}

float PhysicsActor::GetMass() const { return m_Dynamic ? m_Impl->mass : 0; }

bool PhysicsActor::SetMass(float mass)
{
    if (!m_Dynamic || !Positive(mass))
        return false;
    m_Impl->mass = mass;
    RebuildCollision();
    return true;
}

PhysicsVec3 PhysicsActor::GetInertia() const
{
    btRigidBody* body = m_Impl->Body();
    if (!body)
        return {};
    const btVector3 inv = body->getInvInertiaDiagLocal();
    auto invert = [](btScalar v) { return v != 0 ? float(1 / v) : 0.0f; };
    return {invert(inv.x()), invert(inv.y()), invert(inv.z())};
}

bool PhysicsActor::SetInertia(const PhysicsVec3& inertia)
{
    if (!m_Dynamic || !Finite(inertia) || inertia.x < 0 || inertia.y < 0 || inertia.z < 0)
        return false;
    m_Impl->inertia = ToBt(inertia);
    m_Impl->inertiaGiven = true;
    RebuildCollision();
    return true;
}

bool PhysicsActor::UpdateMassFromShapes(float density, float totalMass)
{
    if (!m_Dynamic)
        return false;
    float volume = 0;
    for (PhysicsShape* s : m_Shapes)
        if (!s->IsTrigger())
            volume += ShapeVolume(s->m_Desc);
    const float mass = totalMass > 0 ? totalMass : density * volume;
    if (!Positive(mass))
        return false;
    m_Impl->mass = mass;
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
// A force mode as the impulse of one step: forces act over the step, impulses at once, velocity
// changes and accelerations ignore the mass.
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
    return AddForceAtPos(force, FromBt(m_Impl->object->getWorldTransform().getOrigin()), mode, wake);
}

bool PhysicsActor::AddForceAtPos(const PhysicsVec3& force, const PhysicsVec3& position, PhysicsForceMode mode, bool wake)
{
    btRigidBody* body = m_Impl->Body();
    if (!body || (m_BodyFlags & kBodyKinematic) || !Finite(force) || !Finite(position))
        return false;
    const btVector3 impulse = AsImpulse(ToBt(force), mode, m_Impl->mass, m_Scene->m_Desc.maxTimestep);
    body->applyImpulse(impulse, ToBt(position) - body->getCenterOfMassPosition());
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
    const float step = m_Scene->m_Desc.maxTimestep;
    if (mode == kPhysicsVelocityChange || mode == kPhysicsSmoothVelocityChange || mode == kPhysicsAcceleration)
    {
        // Mass-free modes: change the angular velocity directly.
        const btVector3 dw = mode == kPhysicsVelocityChange ? t : t * step;
        body->setAngularVelocity(body->getAngularVelocity() + dw * body->getAngularFactor());
    }
    else
        body->applyTorqueImpulse(mode == kPhysicsImpulse ? t : t * step);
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
    body->setDeactivationTime(float(gDeactivationTime) - keep);
}

void PhysicsActor::PutToSleep()
{
    btRigidBody* body = m_Impl->Body();
    if (!body || (m_BodyFlags & kBodyKinematic))
        return;
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->forceActivationState(ISLAND_SLEEPING);
}

bool PhysicsActor::IsSleeping() const
{
    btRigidBody* body = m_Impl->Body();
    return body && body->getActivationState() == ISLAND_SLEEPING;
}

bool PhysicsActor::SaveBodyToDesc(PhysicsBodyDesc& desc) const
{
    btRigidBody* body = m_Impl->Body();
    if (!body)
        return false;
    desc.mass = m_Impl->mass;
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
    m_Impl->shape = MakeShape(desc);
    m_Impl->owner.actor = &actor;
    m_Impl->owner.trigger = this;
}

PhysicsShape::~PhysicsShape() = default;

void PhysicsShape::SetGroup(uint16_t group)
{
    if (group >= 32 || group == m_Desc.group)
        return;
    m_Desc.group = group;
    m_Actor->RebuildCollision();
}

void PhysicsShape::SetFlag(uint32_t flag, bool on)
{
    const uint32_t before = m_Desc.flags;
    m_Desc.flags = on ? (m_Desc.flags | flag) : (m_Desc.flags & ~flag);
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
    return FromBt(m_Actor->m_Impl->object->getWorldTransform() * ToBt(m_Desc.localPose));
}

PhysicsBounds PhysicsShape::GetWorldBounds() const
{
    btVector3 min, max;
    m_Impl->shape->getAabb(m_Actor->m_Impl->object->getWorldTransform() * ToBt(m_Desc.localPose), min, max);
    return {FromBt(min), FromBt(max)};
}

bool PhysicsShape::Resize(const PhysicsShapeDesc& desc)
{
    if (!desc.IsValid())
        return false;
    btCollisionShape* replacement = MakeShape(desc);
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
    if (!RayEnds(query, from, to))
        return false;
    PhysicsRaycastQuery own = query;
    own.groupsMask = 0xFFFFFFFF;
    own.hitTriggers = true;
    RayCallback callback(own, from, to, false);
    const btTransform pose = m_Actor->m_Impl->object->getWorldTransform() * ToBt(m_Desc.localPose);
    btCollisionObject probe;
    probe.setCollisionShape(m_Impl->shape);
    probe.setWorldTransform(pose);
    probe.setUserPointer(const_cast<ObjectOwner*>(&m_Impl->owner));
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &probe, m_Impl->shape, pose, callback);
    if (callback.hits.empty())
        return false;
    hit = callback.hits[0];
    return true;
}
