/*
 * Runs the engine's physics on top of the kit: it owns the kit object, the main, inactive and
 * cloth scenes, and the manager that holds the project's physics settings. InitializePhysics
 * creates these and puts plain entry functions into the module callback table, and each entry
 * looks up the current manager and runs one of its steps. A fixed step pushes queued transform
 * changes into the kit, simulates, writes the poses back to the transforms, and then sends the
 * contact, trigger and joint messages recorded meanwhile. Between fixed steps the transforms are
 * smoothed for display, and skinned cloth is stepped by jobs, one per cloth scene. The scene
 * pointers are file-wide and can be null or replaced, so code here checks them before use.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "Platform/Physics/PhysicsCloth.h"
#include "Platform/Physics/PhysicsSDK.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsKitConversions.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SkinnedCloth.h"
#include "Runtime/Core/JobScheduler.h"
#include "Runtime/Core/ShellServices.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Services/IRaycast.h"
#include "Runtime/Services/ModuleCallbackTable.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The value of a layer row that collides with everything. New rows and rows missing from the
// stored matrix take it.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// Equal to the bit count of a uint32_t, because a row of the collision matrix keeps one bit per
// layer.
constexpr int kLayerCount = 32;
constexpr float kSceneWakeCounter = 0.4f;

// When set, InitializePhysics calls this in place of PhysicsSDK::Create.
std::unique_ptr<PhysicsSDK> (*s_KitFactory)() = nullptr;
// Null before InitializePhysics, after CleanupPhysics, and when the kit could not be created. The
// manager still exists and keeps its settings in that state.
std::unique_ptr<PhysicsSDK> s_SDK;
// Freed and replaced by RenewPhysicsScene, so a caller must fetch it anew and not keep it across a
// renewal.
PhysicsScene* s_MainScene = nullptr;
// Made once together with the first main scene and kept when the main scene is renewed.
PhysicsScene* s_InactiveScene = nullptr;
// The skinned cloths' scenes, filled on demand (ChooseClothScene); null slots are empty.
std::vector<PhysicsScene*> s_ClothScenes;

// The distance the kit takes: an infinite one (or one past the kit's range) reaches any distance.
float PhysicsQueryDistance(float distance)
{
    return std::isinf(distance) ? std::numeric_limits<float>::max() : distance;
}

// The cast is right only if userData was set from a Collider pointer, so whoever creates a shape
// must store exactly that type, or null.
Collider* ColliderOfShape(const PhysicsShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// Every loaded physic material, in instance-id order.
std::vector<PhysicMaterial*> LoadedPhysicMaterials()
{
    dynamic_array<Object*> objects;
    Object::FindAllDerivedObjectPtrs(PhysicMaterial::kClassID, &objects, true);
    std::vector<PhysicMaterial*> materials;
    for (Object* object : objects)
        materials.push_back(static_cast<PhysicMaterial*>(object));
    return materials;
}

Vector3f PhysicsMinOf(const Vector3f& a, const Vector3f& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3f PhysicsMaxOf(const Vector3f& a, const Vector3f& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// Null when the component has no game object, so callers have to test the result.
Transform* PhysicsTransformOf(Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransformPtr() : nullptr;
}

// Returns a new main scene and, on the first call only, also fills s_InactiveScene. Returns null
// if the main scene can't be made, and the cloth slots are then left as they were.
PhysicsScene* CreatePhysicsScenePair()
{
    PhysicsSceneDesc desc;
    desc.maxTimestep = 1.0f / 60.0f;
    desc.maxIterations = 8;
    desc.fixedTimestep = true;
    if (s_InactiveScene == nullptr)
        s_InactiveScene = s_SDK->CreateScene(desc);
    PhysicsScene* scene = s_SDK->CreateScene(desc);
    if (scene == nullptr)
        return nullptr;
    scene->SetGravity({0.0f, -9.81f, 0.0f});
    // One simulate call advances by exactly the time it is given (the fixed step's length).
    scene->SetTiming(1.0f, 8, false);
    // Actor groups 0, 1 and 2: no reports; start and end; start, end and touching.
    const uint32_t groupFlags[3] = {0, kNotifyOnStartTouch | kNotifyOnEndTouch,
                                    kNotifyOnStartTouch | kNotifyOnEndTouch | kNotifyOnTouch};
    // A pair reports what either of its groups asks for. Group 0 with group 0 gives no reports, 0
    // with 1 gives start and end, and 0 with 2 gives start, end and touching.
    for (uint16_t i = 0; i < 3; ++i)
        for (uint16_t j = 0; j < 3; ++j)
            scene->SetActorGroupPairFlags(i, j, groupFlags[i] | groupFlags[j]);
    // This holds until ApplyLayerMatrix runs, which sets each pair of layers from the matrix, 3
    // with 3 included.
    scene->SetGroupCollisionFlag(3, 3, false);
    // Materials 1 and 2: frictionless (the kit has no friction-disabled flag; both are without friction).
    PhysicsMaterialDesc frictionless;
    frictionless.dynamicFriction = 0.0f;
    frictionless.staticFriction = 0.0f;
    // The indices follow from the order of creation. These two must come straight after the scene
    // is made and before a PhysicMaterial builds its own kit material, or they would not get 1 and
    // 2.
    scene->CreateMaterial(frictionless);
    scene->CreateMaterial(frictionless);
    // The cloth-scene slots: one on a single processor, else four per processor up to 32.
    const int processors = GetProcessorCount();
    // One processor gives 1 slot, two give 8, eight give 32, and sixteen are held at 32 as well.
    // On a renewal resize leaves the existing slots alone, so cloth scenes still in use survive.
    s_ClothScenes.resize(processors >= 2 ? size_t(std::min(4 * processors, 32)) : 1, nullptr);
    return scene;
}

// The callback table takes plain function pointers, so this and the entries below look the manager
// up at each call. A step with no manager does nothing, and a replaced manager needs no new
// registration.
void PhysicsFixedStepEntry()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->FixedUpdate();
}
void PhysicsFrameStepEntry()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->UpdateInterpolation();
}
void PhysicsZeroTimeEntry()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SimulateZeroTime();
}
void PhysicsClothEntry()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ClothStep();
}
void PhysicsBeforeFixedEntry()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ResetInterpolatedPoses();
}

// The engine's ray queries (IRaycast) over the main scene.
class PhysicsRaycaster final : public IRaycast
{
public:
    // Asks for the closest hit only. If that shape has no collider the answer is false, with no
    // search for a further hit behind it, and outHit is left untouched.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                 RaycastHit& outHit) override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        ColliderRaycastHit hit;
        if (manager == nullptr || !manager->Raycast({origin, direction}, maxDistance, layerMask, hit) || hit.collider == nullptr)
            return false;
        outHit.point = hit.point;
        outHit.normal = hit.normal;
        outHit.distance = hit.distance;
        outHit.colliderInstanceID = hit.collider->GetInstanceID();
        return true;
    }

    // Tests many segments with a single scene query: one box around the whole batch collects
    // candidate shapes, then each segment is tested against the candidates whose bounds it
    // touches. The array hits needs room for rayCount entries. Entries are packed, at most one per
    // ray, so rayIndex and not the position tells which ray was hit. Returns the number written.
    int BatchedRaycast(const BatchedRay* rays, int rayCount, BatchedRaycastHit* hits, uint32_t layerMask,
                       bool staticOnly) override
    {
        PhysicsScene* scene = GetMainScene();
        if (scene == nullptr || rays == nullptr || hits == nullptr || rayCount <= 0)
            return 0;
        // Padding for the boxes. A batch that runs along one axis would otherwise give a box with
        // no thickness on the other two.
        constexpr float kGrow = 0.00001f;
        // Started from the first ray and not from zero, which would stretch the box to the world
        // origin.
        Vector3f lo = rays[0].from, hi = rays[0].from;
        for (int i = 0; i < rayCount; ++i)
        {
            lo = PhysicsMinOf(lo, PhysicsMinOf(rays[i].from, rays[i].to));
            hi = PhysicsMaxOf(hi, PhysicsMaxOf(rays[i].from, rays[i].to));
        }
        lo -= Vector3f(kGrow, kGrow, kGrow);
        hi += Vector3f(kGrow, kGrow, kGrow);
        PhysicsPose box;
        // The kit takes a centre and half extents. Without the padding, corners (0, 0, 0) and (10,
        // 2, 4) give centre (5, 1, 2) and half extents (5, 1, 2).
        box.position = ToKitVec((lo + hi) * 0.5f);
        // Every shape overlapping the batch's box is a candidate: the query returns them all.
        std::vector<PhysicsShape*> candidates = scene->OverlapBox(box, ToKitVec((hi - lo) * 0.5f), layerMask);
        struct Candidate
        {
            PhysicsShape* shape;
            Vector3f lo, hi;
        };
        std::vector<Candidate> boxes;
        boxes.reserve(candidates.size());
        for (PhysicsShape* shape : candidates)
        {
            if (staticOnly && shape->GetActor().IsDynamic())
                continue;
            Collider* collider = ColliderOfShape(shape);
            // Triggers never block a batched ray. Dropping shapes without a collider here is also
            // what lets the result code below use the collider without a test.
            if (collider == nullptr || shape->IsTrigger())
                continue;
            // Read once per shape and kept, so the loop over rays compares stored boxes and does
            // not ask the kit again for each ray.
            const PhysicsBounds b = shape->GetWorldBounds();
            boxes.push_back({shape, FromKitVec(b.min) - Vector3f(kGrow, kGrow, kGrow), FromKitVec(b.max) + Vector3f(kGrow, kGrow, kGrow)});
        }
        auto overlaps = [](const Vector3f& aLo, const Vector3f& aHi, const Vector3f& bLo, const Vector3f& bHi) {
            // Boxes that merely touch count as overlapping, and they must meet on all three axes.
            return aLo.x <= bHi.x && aHi.x >= bLo.x && aLo.y <= bHi.y && aHi.y >= bLo.y && aLo.z <= bHi.z && aHi.z >= bLo.z;
        };
        int written = 0;
        for (int i = 0; i < rayCount && written < rayCount; ++i)
        {
            const Vector3f from = rays[i].from, to = rays[i].to;
            const Vector3f delta = to - from;
            const float length = Magnitude(delta);
            // Skips segments too short to give a direction, which would divide by about zero
            // below. Written as a negation so that a length that is not a number is skipped too.
            if (!(length > 0.000001f))
                continue;
            const Vector3f rayLo = PhysicsMinOf(from, to) - Vector3f(kGrow, kGrow, kGrow);
            const Vector3f rayHi = PhysicsMaxOf(from, to) + Vector3f(kGrow, kGrow, kGrow);
            PhysicsRaycastQuery query;
            query.origin = ToKitVec(from);
            query.direction = ToKitVec(delta / length);
            // The ray ends at the segment's end, so a shape beyond it is not reported.
            query.maxDistance = length;
            float best = std::numeric_limits<float>::max();
            PhysicsRaycastHit bestHit;
            for (const Candidate& candidate : boxes)
            {
                if (!overlaps(rayLo, rayHi, candidate.lo, candidate.hi))
                    continue;
                PhysicsRaycastHit hit;
                bool found;
                {
                    // Held for one shape test at a time, so batches running on several threads
                    // take turns at the kit's shape ray test instead of waiting for whole batches.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    found = candidate.shape->Raycast(query, hit);
                }
                // The comparison is strict, so of two shapes hit at the same distance the earlier
                // candidate wins.
                if (found && hit.distance < best)
                {
                    best = hit.distance;
                    bestHit = hit;
                }
            }
            // Still null when no candidate was hit. The ray then gets no entry in the output.
            if (bestHit.shape == nullptr)
                continue;
            Collider* collider = ColliderOfShape(bestHit.shape);
            // Null for an actor without a rigidbody, in which case the collider's id is reported
            // in the body's place.
            Rigidbody* body = static_cast<Rigidbody*>(bestHit.shape->GetActor().userData);
            BatchedRaycastHit& out = hits[written++];
            out.rayIndex = i;
            out.point = FromKitVec(bestHit.point);
            out.normal = FromKitVec(bestHit.normal);
            out.colliderInstanceID = collider->GetInstanceID();
            out.rigidbodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
        }
        // Counts the whole batch, rays that were skipped or hit nothing included. The lock is
        // needed because the counter is shared by concurrent batches.
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            manager->CountBatchedRays(rayCount);
        }
        return written;
    }

private:
    // Guards both the shape ray tests and the manager's ray counter in BatchedRaycast. The
    // single-ray path does not take it.
    std::mutex m_Mutex;
};

// Owned here: created by InitializePhysics and deleted by CleanupPhysics. The raycast interface
// only points to it.
PhysicsRaycaster* s_Raycaster = nullptr;
// Instance ids and not pointers, so that an object destroyed before the next step simply fails its
// lookup. An id queued twice is synced twice.
std::vector<int> s_PendingPoseSyncs;
} // namespace

// Queues nothing without a main scene: the steps that empty the queue return early in that case,
// and it would only grow.
void QueuePhysicsPoseSync(int instanceID)
{
    if (s_MainScene != nullptr)
        s_PendingPoseSyncs.push_back(instanceID);
}

// Moves changed transforms into the kit, in the order they were queued. Must run before a
// simulation, which would otherwise start from outdated poses.
void SyncQueuedPhysicsPoses()
{
    std::vector<int> pending;
    // Swapped out first, so an id queued while the loop runs waits for the next call and does not
    // disturb the iteration.
    pending.swap(s_PendingPoseSyncs);
    for (int id : pending)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        // A rigidbody moves its whole actor, while a collider only repositions its own shape.
        if (object->GetClassID() == Rigidbody::kClassID)
            static_cast<Rigidbody*>(object)->SyncActorPoseFromTransform();
        else if (IsDerivedFrom(object->GetClassID(), Collider::kClassID))
            static_cast<Collider*>(object)->RepositionShape(1 | 2);
    }
}

// --- The kit's reports, recorded during the step ------------------------------------------------

struct PhysicsManager::Reports final : PhysicsContactReport, PhysicsTriggerReport, PhysicsJointBreakReport
{
    explicit Reports(PhysicsManager& owner) : manager(owner) {}

    // The kit broke a joint: the component lets its kit joint go, and the break is sent after the step.
    void OnJointBreak(PhysicsJoint* kitJoint, float force) override
    {
        auto* joint = static_cast<Orvel::Joint*>(kitJoint->userData);
        if (joint == nullptr)
            return;
        // The record keeps the id because the component can be destroyed before ProcessReports
        // gets to it.
        const int id = joint->GetInstanceID();
        GameObject* gameObject = joint->GetGameObjectPtr();
        manager.LogEvent(FormatString("joint break: the %s of \"%s\" broke bearing %.1f N", Object::GetClassName(joint),
                                      gameObject != nullptr ? gameObject->GetName() : "(none)", force));
        ++manager.m_Counts.jointBreaks;
        // Called after the log line has read the component, and before the record is queued for
        // the message that follows the step.
        joint->OnKitJointBroken();
        manager.RecordJointBreak(force, id);
    }

    // Runs inside the simulation, so it sends no message. It copies the pair into the engine's
    // types for ProcessReports to send once the results are fetched.
    void OnContact(const PhysicsContactPair& pair) override
    {
        ContactRecord record;
        record.events = pair.events;
        for (int side = 0; side < 2; ++side)
        {
            PhysicsActor* actor = pair.actors[side];
            record.bodies[side] = actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
            record.colliders[side] = ColliderOfShape(pair.shapes[side]);
            // Where the pair names no shape for this side, the collider of the actor's first shape
            // stands in, so that a message has a target.
            if (record.colliders[side] == nullptr && actor != nullptr && !actor->GetShapes().empty())
                record.colliders[side] = ColliderOfShape(actor->GetShapes()[0]);
        }
        // Taken over as the kit gives it, a summed impulse that is not divided by the step's
        // length.
        record.normalForce = FromKitVec(pair.sumNormalImpulse);
        // A missing or non-dynamic actor counts as standing still.
        auto velocity = [](PhysicsActor* actor) {
            return actor != nullptr && actor->IsDynamic() ? FromKitVec(actor->GetLinearVelocity()) : Vector3f::zero();
        };
        // The velocity of side 0 as seen from side 1. A body moving at (3, 0, 0) into a static
        // wall on side 1 gives (3, 0, 0).
        record.relativeVelocity = velocity(pair.actors[0]) - velocity(pair.actors[1]);
        record.points.reserve(pair.points.size());
        for (const PhysicsContactPoint& point : pair.points)
            record.points.push_back({ColliderOfShape(pair.shapes[0]), ColliderOfShape(pair.shapes[1]), FromKitVec(point.position),
                                     FromKitVec(point.normal)});
        manager.m_Contacts.push_back(std::move(record));
    }

    // The event is compared as a whole value and not bit by bit, so whatever is not exactly start
    // or end is recorded as staying.
    void OnTrigger(PhysicsShape* triggerShape, PhysicsShape* otherShape, uint32_t event) override
    {
        TriggerRecord record;
        record.status = event == kNotifyOnStartTouch ? TriggerRecord::kEnter
                        : event == kNotifyOnEndTouch ? TriggerRecord::kLeave
                                                     : TriggerRecord::kStay;
        record.trigger = ColliderOfShape(triggerShape);
        record.other = ColliderOfShape(otherShape);
        // ProcessReports uses both colliders without a test, so a record lacking either must not
        // get in.
        if (record.trigger != nullptr && record.other != nullptr)
            manager.m_Triggers.push_back(record);
    }

    // A plain reference, so the manager has to outlive this object. It owns it through m_Reports
    // and detaches it from the scene before freeing it.
    PhysicsManager& manager;
};

// --- Module ---------------------------------------------------------------------------------------

PhysicsSDK* GetPhysicsSDK() { return s_SDK.get(); }
PhysicsScene* GetMainScene() { return s_MainScene; }
const std::vector<PhysicsScene*>& GetClothScenes() { return s_ClothScenes; }

// Empties slots but keeps their number, so ChooseClothScene can fill them again. Without
// withCloths, scenes that still hold cloths stay.
void ReleaseClothScenes(bool withCloths)
{
    for (PhysicsScene*& scene : s_ClothScenes)
    {
        if (scene == nullptr || s_SDK == nullptr)
            continue;
        if (!PhysicsGetCloths(*scene).empty())
        {
            // A cloth scene that still holds cloths goes only at shut-down; its cloths' components
            // forget their kit cloths first.
            if (!withCloths)
                continue;
            // Copied, because the components destroy their kit cloths in the loop, which can
            // change the scene's own list.
            const std::vector<PhysicsCloth*> cloths = PhysicsGetCloths(*scene);
            for (PhysicsCloth* cloth : cloths)
                if (auto* component = static_cast<Orvel::Cloth*>(cloth->userData))
                    component->DestroyKitCloth();
        }
        s_SDK->ReleaseScene(scene);
        scene = nullptr;
    }
}

// Picks the scene for a new cloth so that the load spreads over the slots, as each scene becomes
// one job. The first scene without particles is taken at once. If all are in use, the one with the
// fewest particles wins: 500, 200 and 200 give the second slot.
PhysicsScene* ChooseClothScene()
{
    if (s_SDK == nullptr)
        return nullptr;
    PhysicsScene* chosen = nullptr;
    long least = 0;
    for (PhysicsScene*& slot : s_ClothScenes)
    {
        if (slot == nullptr)
        {
            PhysicsSceneDesc desc;
            desc.maxTimestep = 1.0f / 60.0f;
            desc.maxIterations = 8;
            desc.fixedTimestep = true;
            slot = s_SDK->CreateScene(desc);
            // A scene that can't be created is passed over. Null is returned only if no slot
            // yields a scene.
            if (slot == nullptr)
                continue;
            slot->SetGravity({0.0f, -9.81f, 0.0f});
            slot->SetTiming(1.0f, 8, false);
        }
        const std::vector<PhysicsCloth*>& cloths = PhysicsGetCloths(*slot);
        long particles = 0;
        for (PhysicsCloth* cloth : cloths)
            particles += cloth->GetParticleCount();
        // A scene created just above has no cloths and is returned here, so a call makes no more
        // scenes than it needs.
        if (cloths.empty() || particles == 0)
            return slot;
        if (chosen == nullptr || particles < least)
            chosen = slot, least = particles;
    }
    return chosen;
}
PhysicsScene* GetInactiveScene() { return s_InactiveScene; }

// Takes effect only when InitializePhysics next creates the kit. Setting it while a kit exists
// changes nothing until CleanupPhysics has run.
void SetPhysicsKitFactoryForTests(std::unique_ptr<PhysicsSDK> (*factory)()) { s_KitFactory = factory; }

// Checks the class id before the cast, so a different manager in the slot gives null and not a
// wrongly typed pointer.
PhysicsManager* GetPhysicsManagerPtr()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kPhysicsManager);
    return manager != nullptr && manager->GetClassID() == PhysicsManager::kClassID ? static_cast<PhysicsManager*>(manager) : nullptr;
}

// Can be called again: an existing ray caster and kit are kept. The ray caster is installed even
// if the kit fails to load, and its queries then find nothing because there is no main scene.
void InitializePhysics()
{
    if (s_Raycaster == nullptr)
    {
        s_Raycaster = new PhysicsRaycaster();
        SetRaycastInterface(s_Raycaster);
    }
    CreatePhysicsModule();
    if (s_SDK != nullptr)
        return;
    s_SDK = s_KitFactory != nullptr ? s_KitFactory() : PhysicsSDK::Create();
    // Returning here leaves the step callbacks unset, so no physics step is entered without a kit.
    if (s_SDK == nullptr)
    {
        ORVEL_ERROR("Couldn't load physics");
        return;
    }
    // The scene comes before the callbacks, so that a step called through the table finds it.
    s_MainScene = CreatePhysicsScenePair();
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.physicsFixedStep = &PhysicsFixedStepEntry;
    table.physicsFrameStep = &PhysicsFrameStepEntry;
    table.physicsZeroTimeScaleStep = &PhysicsZeroTimeEntry;
    table.physicsClothStep = &PhysicsClothEntry;
    table.physicsBeforeFixedSteps = &PhysicsBeforeFixedEntry;
}

// Takes everything down in the reverse sense: first the ways in from outside, then the users of
// the scenes, then the scenes, and the kit last.
void CleanupPhysics()
{
    if (s_Raycaster != nullptr)
    {
        // Cleared only if it is still ours, so an interface installed by someone else stays.
        if (GetRaycastInterface() == s_Raycaster)
            SetRaycastInterface(nullptr);
        delete s_Raycaster;
        s_Raycaster = nullptr;
    }
    DestroyPhysicsModule();
    ModuleCallbackTable& table = GetModuleCallbackTable();
    table.physicsFixedStep = nullptr;
    table.physicsFrameStep = nullptr;
    table.physicsZeroTimeScaleStep = nullptr;
    table.physicsClothStep = nullptr;
    table.physicsBeforeFixedSteps = nullptr;
    if (s_SDK == nullptr)
        return;
    // Each kit material is released from the main scene, which therefore has to exist still.
    for (PhysicMaterial* material : LoadedPhysicMaterials())
        material->ReleaseKitMaterial();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        // Clearing the contact log also rewrites the pair flags in the main scene, so it has to
        // happen before that scene is released.
        manager->SetContactLog(nullptr);
        manager->SetEventLog(nullptr);
    }
    // True makes the cloth components drop their kit cloths, which would otherwise point into
    // released scenes.
    ReleaseClothScenes(true);
    s_ClothScenes.clear();
    s_SDK->ReleaseScene(s_MainScene);
    s_SDK->ReleaseScene(s_InactiveScene);
    // Cleared so that later callers see there is no scene. A manager destroyed after this point
    // then skips detaching its reports.
    s_MainScene = nullptr;
    s_InactiveScene = nullptr;
    s_SDK.reset();
}

// Replaces the main scene with a new one and carries the materials and settings over. It does
// nothing while the scene still has actors, since their shapes would go with the old scene and
// their material indices belong to it.
void RenewPhysicsScene()
{
    if (s_SDK == nullptr || s_MainScene == nullptr || !s_MainScene->GetActors().empty())
        return;
    std::vector<PhysicMaterial*> materials = LoadedPhysicMaterials();
    // Must run while the old scene exists, since the kit materials are released from it.
    for (PhysicMaterial* material : materials)
        material->ReleaseKitMaterial();
    ReleaseClothScenes(false);
    s_SDK->ReleaseScene(s_MainScene);
    // Also creates the two frictionless materials, before the loop below rebuilds the others, so
    // indices 1 and 2 stay theirs.
    s_MainScene = CreatePhysicsScenePair();
    for (PhysicMaterial* material : materials)
        material->AwakeAfterLoad(kAwakeMadeFromCode);
    // The new scene has only its creation defaults. This gives it the manager's reports, pair
    // flags, gravity, solver iterations, layer matrix and default material.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ApplySettingsToScene();
}

// --- PhysicsManager --------------------------------------------------------------------------------

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kLayerCount, kAllLayers)
{
    // Without a kit the manager still works as a holder of settings, but no reports are installed.
    if (s_SDK == nullptr)
        return;
    s_SDK->SetParameter(kPhysicsSkinWidth, 0.01f);
    s_SDK->SetParameter(kPhysicsContinuousCD, 1.0f);
    s_SDK->SetParameter(kPhysicsCCDEpsilon, 0.01f);
    InstallReportObjects();
}

PhysicsManager::~PhysicsManager()
{
    // The scene must let go of the report object before it is freed along with this manager.
    RemoveReportObjects();
    // The records are not owned here. With the body cleared, a record no longer leads from the
    // interpolation list to a rigidbody.
    for (InterpolationRecord* record : m_Interpolation)
        record->body = nullptr;
}

void PhysicsManager::InstallReportObjects()
{
    if (s_MainScene == nullptr)
        return;
    // Made once and reused, so the call after a scene renewal only attaches the same object to the
    // new scene.
    if (m_Reports == nullptr)
        m_Reports = std::make_unique<Reports>(*this);
    s_MainScene->SetContactReport(m_Reports.get());
    s_MainScene->SetTriggerReport(m_Reports.get());
    s_MainScene->SetJointBreakReport(m_Reports.get());
}

void PhysicsManager::RemoveReportObjects()
{
    if (s_MainScene != nullptr && m_Reports != nullptr)
    {
        s_MainScene->SetContactReport(nullptr);
        s_MainScene->SetTriggerReport(nullptr);
        s_MainScene->SetJointBreakReport(nullptr);
    }
    m_Reports.reset();
}

// The value is stored even without a scene, and AwakeAfterLoad hands it over later. Setting the
// current gravity again returns early and so wakes no bodies.
void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    if (gravity == m_Gravity)
        return;
    m_Gravity = gravity;
    if (s_MainScene == nullptr)
        return;
    s_MainScene->SetGravity(ToKitVec(gravity));
    // Sleeping bodies are not moved by the simulation, so without this a resting body would ignore
    // the new gravity until something else woke it.
    for (PhysicsActor* actor : s_MainScene->GetActors())
        if (actor->IsDynamic())
            actor->WakeUp(kSceneWakeCounter);
}

// Changes the stored value only, and the scene takes it at the next AwakeAfterLoad. 0 becomes 1
// and 250 becomes 100.
void PhysicsManager::SetSolverIterationCount(int count) { m_SolverIterationCount = std::clamp(count, 1, 100); }

void PhysicsManager::SetDefaultMaterial(PhysicMaterial* material)
{
    m_DefaultMaterial = material;
    ApplyDefaultMaterial();
}

// Reads just one half of the matrix, the row of the lower layer, so the order of the arguments
// does not matter: layers 5 and 2 are looked up as bit 5 of row 2. A layer outside 0 to 31
// collides with nothing, while a row the matrix lacks collides with everything.
bool PhysicsManager::GetLayerCollision(int a, int b) const
{
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount)
        return false;
    const int row = std::min(a, b), bit = std::max(a, b);
    const uint32_t mask = static_cast<size_t>(row) < m_LayerCollisionMatrix.size() ? m_LayerCollisionMatrix[static_cast<size_t>(row)] : kAllLayers;
    return (mask & (1u << bit)) != 0;
}

void PhysicsManager::SetLayerCollision(int a, int b, bool collide)
{
    if (a < 0 || b < 0 || a >= kLayerCount || b >= kLayerCount)
        return;
    // A matrix read from stored data can be shorter than 32 rows. The added rows collide with
    // everything, which matches how GetLayerCollision treats missing ones.
    if (m_LayerCollisionMatrix.size() < kLayerCount)
        m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
    // Writes both halves so that the stored matrix stays symmetric. Turning off 2 and 5 clears bit
    // 5 of row 2 and bit 2 of row 5.
    for (auto [row, bit] : {std::pair{a, b}, std::pair{b, a}})
    {
        uint32_t& mask = m_LayerCollisionMatrix[static_cast<size_t>(row)];
        mask = collide ? (mask | (1u << bit)) : (mask & ~(1u << bit));
    }
    if (s_MainScene != nullptr)
        s_MainScene->SetGroupCollisionFlag(static_cast<uint16_t>(a), static_cast<uint16_t>(b), collide);
}

void PhysicsManager::ApplyLayerMatrix()
{
    if (s_MainScene == nullptr)
        return;
    // Starts the inner loop at i because a pair needs setting only once, which makes 528 calls for
    // 32 layers, each layer with itself included.
    for (int i = 0; i < kLayerCount; ++i)
        for (int j = i; j < kLayerCount; ++j)
            s_MainScene->SetGroupCollisionFlag(static_cast<uint16_t>(i), static_cast<uint16_t>(j), GetLayerCollision(i, j));
}

// Fills the scene's material index 0. Needed again whenever the default material or the scene
// changes.
void PhysicsManager::ApplyDefaultMaterial()
{
    m_ResolvedDefaultMaterial = m_DefaultMaterial;
    if (s_MainScene == nullptr)
        return;
    // A default material that has no kit material yet is passed over and the built-in values below
    // are used. It copies itself into index 0 when it awakes.
    if (m_ResolvedDefaultMaterial != nullptr && m_ResolvedDefaultMaterial->HasKitMaterial())
    {
        m_ResolvedDefaultMaterial->ApplyToDefaultMaterial();
        return;
    }
    // The values for a project without a default material. They are not those of a freshly reset
    // PhysicMaterial, which has frictions of 0.4.
    PhysicsMaterialDesc desc;
    desc.dynamicFriction = 0.6f;
    desc.staticFriction = 0.6f;
    desc.restitution = 0.0f;
    s_MainScene->GetMaterialFromIndex(0)->SetDesc(desc);
}

// Sets the same table as CreatePhysicsScenePair, so a change to the groups must be made in both.
// With a contact log set, start and end are added to each pair, so two actors of group 0 are
// reported as well.
void PhysicsManager::UpdateGroupPairFlags()
{
    if (s_MainScene == nullptr)
        return;
    const uint32_t groupFlags[3] = {0, kNotifyOnStartTouch | kNotifyOnEndTouch, kNotifyOnStartTouch | kNotifyOnEndTouch | kNotifyOnTouch};
    // While a contact log listens, every touching pair is reported (start and end at least).
    const uint32_t logged = m_ContactLog ? (kNotifyOnStartTouch | kNotifyOnEndTouch) : 0;
    for (uint16_t i = 0; i < 3; ++i)
        for (uint16_t j = 0; j < 3; ++j)
            s_MainScene->SetActorGroupPairFlags(i, j, groupFlags[i] | groupFlags[j] | logged);
}

void PhysicsManager::LogEvent(const std::string& line)
{
    if (m_EventLog)
        m_EventLog(line);
}

void PhysicsManager::SetContactLog(ContactLogFunction log)
{
    // Stored before the flags are updated, since UpdateGroupPairFlags looks at whether a log is
    // set. Passing an empty function brings the normal flags back.
    m_ContactLog = std::move(log);
    UpdateGroupPairFlags();
}

// For a scene that was just created: attaches the reports, then the pair flags, then the settings
// through AwakeAfterLoad.
void PhysicsManager::ApplySettingsToScene()
{
    InstallReportObjects();
    UpdateGroupPairFlags();
    AwakeAfterLoad(kAwakeMadeFromCode);
}

void PhysicsManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (s_SDK == nullptr || s_MainScene == nullptr)
        return;
    s_MainScene->SetGravity(ToKitVec(m_Gravity));
    s_MainScene->SetSolverIterations(m_SolverIterationCount);
    ApplyLayerMatrix();
    // Only the manager that is in use may write material index 0. Another instance being loaded
    // would overwrite the active default.
    if (GetPhysicsManagerPtr() == this)
        ApplyDefaultMaterial();
}

// Without a kit this stops after the base class and the fields keep their values. The scene is not
// touched here either; AwakeAfterLoad passes the values on.
void PhysicsManager::Reset()
{
    Super::Reset();
    if (s_SDK == nullptr)
        return;
    m_Gravity = kDefaultGravity;
    m_SolverIterationCount = 6;
    m_LayerCollisionMatrix.assign(kLayerCount, kAllLayers);
    s_SDK->SetParameter(kPhysicsSkinWidth, 0.01f);
}

// The order of the calls is the stored layout, so a new field can't be slipped in between without
// changing the format. The same code serves reading, writing and the remapping of references,
// chosen at compile time.
template <class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A remap pass only deals with object references, and the default material is the only one
    // added here.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    // Five settings live in the kit: written from it, read into it.
    float bounce = 2.0f, sleepVelocity = 0.15f, sleepAngular = 0.14f, maxAngular = 7.0f, minPenetration = 1.0f;
    // The locals start with default values, which are written when there is no kit to ask.
    if constexpr (TransferFunction::IsWriting())
    {
        if (s_SDK != nullptr)
        {
            // The kit holds the threshold with the opposite sign: a kit value of -2 is stored as
            // 2, and reading negates it again.
            bounce = -s_SDK->GetParameter(kPhysicsBounceThreshold);
            // The kit keeps squared velocities while the stored form has plain ones: 0.15 is
            // stored for a kit value of 0.0225, and reading squares it again.
            sleepVelocity = std::sqrt(s_SDK->GetParameter(kPhysicsDefaultSleepLinVelSquared));
            sleepAngular = std::sqrt(s_SDK->GetParameter(kPhysicsDefaultSleepAngVelSquared));
            maxAngular = s_SDK->GetParameter(kPhysicsMaxAngularVelocity);
            minPenetration = s_SDK->GetParameter(kPhysicsSkinWidth);
        }
    }
    transfer.Transfer(bounce, "m_BounceThreshold");
    transfer.Transfer(sleepVelocity, "m_SleepVelocity");
    transfer.Transfer(sleepAngular, "m_SleepAngularVelocity");
    transfer.Transfer(maxAngular, "m_MaxAngularVelocity");
    transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_SolverIterationCount, "m_SolverIterationCount");
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    // Brings the position back to alignment after the preceding field, before the matrix. Reading
    // and writing both go through it, so the layouts agree.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    if constexpr (TransferFunction::IsReading())
    {
        if (s_SDK != nullptr)
        {
            // A value the kit refuses (out of its range) leaves the kit's own.
            s_SDK->SetParameter(kPhysicsBounceThreshold, -bounce);
            s_SDK->SetParameter(kPhysicsDefaultSleepLinVelSquared, sleepVelocity * sleepVelocity);
            s_SDK->SetParameter(kPhysicsDefaultSleepAngVelSquared, sleepAngular * sleepAngular);
            s_SDK->SetParameter(kPhysicsMaxAngularVelocity, maxAngular);
            s_SDK->SetParameter(kPhysicsSkinWidth, minPenetration);
            // Stored data can hold any number, so the range that SetSolverIterationCount keeps is
            // enforced here too.
            m_SolverIterationCount = std::clamp(m_SolverIterationCount, 1, 100);
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

void PhysicsManager::RegisterClass()
{
    // The base class record has to exist before a class that names it as its base is registered.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(PhysicsManager),
                              &ProduceObjectOfClass<PhysicsManager>, false);
}

// Hands InitializePhysics and CleanupPhysics over along with the class registration, so that the
// kit's lifetime follows that of the class.
void PhysicsManager::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &PhysicsManager::RegisterClass, &InitializePhysics, nullptr, &CleanupPhysics);
}

// --- Lists ---------------------------------------------------------------------------------------

void PhysicsManager::AddToDepthList(int depth, Rigidbody& body)
{
    // The last list takes all deeper bodies. A depth equal to the last index is accepted silently,
    // a greater one is reported and then put in the same list, and a negative one goes to list 0.
    if (depth >= kDepthListCount - 1)
    {
        if (depth >= kDepthListCount)
            ORVEL_ERROR_OBJECT(body.GetInstanceID(), "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthListCount - 1;
    }
    depth = std::max(depth, 0);
    // A body is in one list at most, so it leaves its old list before joining the new one.
    // Otherwise its pose would be written back twice.
    RemoveFromDepthList(body);
    m_DepthLists[depth].push_back(&body);
    body.m_DepthListIndex = depth;
}

// An index of -1 marks a body that is in no list, so a second removal does nothing.
void PhysicsManager::RemoveFromDepthList(Rigidbody& body)
{
    if (body.m_DepthListIndex < 0)
        return;
    std::vector<Rigidbody*>& list = m_DepthLists[body.m_DepthListIndex];
    list.erase(std::remove(list.begin(), list.end(), &body), list.end());
    body.m_DepthListIndex = -1;
}

// Keeps a pointer to the caller's record, which must therefore be removed before it is freed.
// Duplicates are not checked for, though RemoveInterpolation takes out each copy.
void PhysicsManager::AddInterpolation(InterpolationRecord& record) { m_Interpolation.push_back(&record); }

void PhysicsManager::RemoveInterpolation(InterpolationRecord& record)
{
    m_Interpolation.erase(std::remove(m_Interpolation.begin(), m_Interpolation.end(), &record), m_Interpolation.end());
}

// --- The steps -----------------------------------------------------------------------------------

void PhysicsManager::FixedUpdate()
{
    if (s_SDK == nullptr || s_MainScene == nullptr)
        return;
    // Has to come before the step. Otherwise the step would start from the actors' old poses and
    // write them over transforms that were moved meanwhile.
    SyncQueuedPhysicsPoses();
    for (InterpolationRecord* record : m_Interpolation)
    {
        record->skip = false;
        // Mode 1 blends between the last two poses, so the pose before the step is saved here, as
        // it is lost once Simulate runs. Mode 2 looks ahead from the current pose and needs no
        // saved one.
        if (record->body != nullptr && record->body->GetInterpolation() == 1 && record->body->GetActor() != nullptr)
        {
            const PhysicsPose pose = record->body->GetActor()->GetGlobalPose();
            record->previousPosition = FromKitVec(pose.position);
            record->previousRotation = FromKitQuat(pose.rotation);
        }
    }
    TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    int dynamicActors = 0;
    // Actors without userData are left out, because controllers also have dynamic actors that are
    // not bodies.
    for (PhysicsActor* actor : s_MainScene->GetActors())
        dynamicActors += actor->IsDynamic() && actor->userData != nullptr ? 1 : 0;
    m_Counts.peakBodies = std::max(m_Counts.peakBodies, dynamicActors);
    s_MainScene->Simulate(dt);
    // The poses, contact counts and joints read below are those of this step only after its
    // results are fetched.
    s_MainScene->FetchResults();
    ++m_Counts.fixedSteps;
    m_Counts.contacts += s_MainScene->GetContactPairCount();
    m_Counts.peakJoints = std::max(m_Counts.peakJoints, int(s_MainScene->GetJoints().size()));
    m_Counts.peakControllers = std::max(m_Counts.peakControllers, int(s_MainScene->GetControllers().size()));
    // The poses are written before the messages are sent, so a collision or trigger handler sees
    // the transforms as they are after the step.
    WriteBackPoses();
    ProcessReports();
}

void PhysicsManager::WriteBackPoses()
{
    // Transform messages stay off during the loop, so that writing the kit's own poses is not
    // announced as transform changes. They must be switched on again on leaving.
    SetTransformMessagesEnabled(false);
    // Lower depths go first. Poses are set in world space, so writing a parent after its child
    // would carry the child away from the pose just set.
    for (std::vector<Rigidbody*>& list : m_DepthLists)
    {
        // Copied: a message handler may move a body between lists.
        const std::vector<Rigidbody*> bodies = list;
        for (Rigidbody* body : bodies)
        {
            PhysicsActor* actor = body->GetActor();
            // A sleeping actor has no new pose, and for a transform-driven body the transform is
            // the source and must not be overwritten.
            if (actor == nullptr || actor->IsSleeping() || body->IsTransformDriven())
                continue;
            Transform* transform = PhysicsTransformOf(*body);
            if (transform == nullptr)
                continue;
            const PhysicsPose pose = actor->GetGlobalPose();
            transform->SetPositionAndRotation(FromKitVec(pose.position), FromKitQuat(pose.rotation));
            GameObject* gameObject = body->GetGameObjectPtr();
            // The bit is tested first, so the velocity is read and sent only for game objects that
            // have it set.
            if (gameObject != nullptr && (gameObject->GetSupportedMessages() & 0x20) != 0)
            {
                // The message carries a pointer to this local, so a receiver has to copy the value
                // if it wants to keep it.
                Vector3f velocity = FromKitVec(actor->GetLinearVelocity());
                MessageData data;
                data.SetPointer(&velocity, kMessageParameterVector3fPointer);
                gameObject->SendBuiltinMessage(kDidVelocityChange, data);
            }
        }
    }
    SetTransformMessagesEnabled(true);
}

void PhysicsManager::SimulateZeroTime()
{
    if (s_SDK == nullptr || s_MainScene == nullptr)
        return;
    SyncQueuedPhysicsPoses();
    // A step of no length lets the kit update its contacts and triggers without moving anything.
    // Hence no poses are written back, and the step is not counted among the fixed steps.
    s_MainScene->Simulate(0.0f);
    s_MainScene->FetchResults();
    ProcessReports();
}

// Undoes the smoothing of UpdateInterpolation before the fixed steps run, so that they and the
// code around them see the kit's real poses and not the ones made up for display.
void PhysicsManager::ResetInterpolatedPoses()
{
    for (InterpolationRecord* record : m_Interpolation)
    {
        PhysicsActor* actor = record->body != nullptr ? record->body->GetActor() : nullptr;
        Transform* transform = record->body != nullptr ? PhysicsTransformOf(*record->body) : nullptr;
        if (actor == nullptr || transform == nullptr || actor->IsSleeping())
            continue;
        const PhysicsPose pose = actor->GetGlobalPose();
        // Set silently, since this only restores the actor's own pose and must not come back as a
        // transform change.
        transform->SetPositionAndRotationSilent(FromKitVec(pose.position), FromKitQuat(pose.rotation));
    }
}

void PhysicsManager::UpdateInterpolation()
{
    if (m_Interpolation.empty())
        return;
    TimeManager* time = GetTimeManager();
    if (time == nullptr)
        return;
    SetTransformMessagesEnabled(false);
    m_BodyTransformMessagesEnabled = false;
    // The time that has passed since the last fixed step.
    const float dt = static_cast<float>(time->GetCurTime()) - static_cast<float>(time->GetFixedTime().curFrameTime);
    const float fixed = time->GetFixedDeltaTime();
    // The share of the way from the previous pose to the current one. With a fixed step of 0.02
    // and 0.015 elapsed, t is 0.75, so the pose is a quarter previous and three quarters current.
    float t = fixed > 0.0f ? dt / fixed : 0.0f;
    t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f; // negative or not a number: the previous pose
    // Copied, so that a change to the list of records while the transforms are being set can't
    // upset the loop.
    const std::vector<InterpolationRecord*> records = m_Interpolation;
    for (InterpolationRecord* record : records)
    {
        Rigidbody* body = record->body;
        PhysicsActor* actor = body != nullptr ? body->GetActor() : nullptr;
        Transform* transform = body != nullptr ? PhysicsTransformOf(*body) : nullptr;
        // The skip mark leaves a record alone until the next FixedUpdate clears it.
        if (record->skip || actor == nullptr || transform == nullptr || actor->IsSleeping())
            continue;
        const PhysicsPose pose = actor->GetGlobalPose();
        const Vector3f position = FromKitVec(pose.position);
        const Quaternionf rotation = FromKitQuat(pose.rotation);
        // Mode 2 extrapolates: it carries the current pose on by the velocities for the elapsed
        // time. It uses dt itself and not the clamped t, so a late frame looks further ahead.
        if (body->GetInterpolation() == 2)
        {
            const Vector3f w = FromKitVec(actor->GetAngularVelocity());
            const float length = Magnitude(w);
            Quaternionf increment = Quaternionf::identity();
            // Below this the axis can't be had by division, and the turn would be negligible
            // anyway.
            if (length > 0.00001f)
            {
                // A quaternion takes half the angle. An angular velocity of (0, 2, 0) over 0.01
                // seconds turns by 0.02 radians about y, so half is 0.01.
                const float half = dt * length * 0.5f;
                const float s = std::sin(half);
                increment = NormalizeSafe(Quaternionf{w.x / length * s, w.y / length * s, w.z / length * s, std::cos(half)});
            }
            // The increment stands on the left of the rotation, so the turn is made about the
            // world's axes and not the body's own.
            transform->SetPositionAndRotation(position + FromKitVec(actor->GetLinearVelocity()) * dt, increment * rotation);
        }
        else
            transform->SetPositionAndRotation(position * t + record->previousPosition * (1.0f - t),
                                              Slerp(record->previousRotation, rotation, t));
    }
    SetTransformMessagesEnabled(true);
    m_BodyTransformMessagesEnabled = true;
}

// Starts the cloth jobs and waits for them at once, so the cloths are finished when it returns.
void PhysicsManager::ClothStep()
{
    BeginClothStep();
    EndClothStep();
}

namespace
{
using ClothJob = PhysicsManager::ClothJob;

// One cloth scene, on a worker: gravity and the cloths' accelerations scaled from the fixed step
// to the frame, one step of the smoothed frame time, then each cloth's write-back.
void* RunClothJob(void* userData)
{
    const ClothJob& job = *static_cast<const ClothJob*>(userData);
    PhysicsScene& scene = *job.scene;
    // The ratio is the fixed step divided by the frame time. With 0.02 and 0.01 it is 2, so
    // gravity of -9.81 becomes -19.62 for that step.
    const Vector3f gravity = job.gravity * job.ratio;
    scene.SetGravity({gravity.x, gravity.y, gravity.z});
    for (PhysicsCloth* cloth : PhysicsGetCloths(scene))
    {
        const PhysicsVec3 a = cloth->GetExternalAcceleration();
        // The cloth keeps the scaled value, and the next step scales whatever the cloth holds
        // then.
        cloth->SetExternalAcceleration({a.x * job.ratio, a.y * job.ratio, a.z * job.ratio});
    }
    scene.Simulate(job.elapsed);
    scene.FetchResults();
    // Write-back needs fetched results. Only skinned cloths do it here; other cloth components are
    // passed over.
    for (PhysicsCloth* cloth : PhysicsGetCloths(scene))
        if (auto* component = static_cast<Orvel::Cloth*>(cloth->userData))
            if (component->GetClassID() == Orvel::SkinnedCloth::kClassID)
                static_cast<Orvel::SkinnedCloth*>(component)->WriteBack();
    return nullptr;
}
} // namespace

void PhysicsManager::BeginClothStep()
{
    TimeManager* time = GetTimeManager();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    // A running average that moves one hundredth of the way to each new frame time, so a single
    // slow frame hardly shows. The first frame is taken whole. From 0.010 with a new frame of
    // 0.020 it goes to 0.0101.
    m_SmoothedFrameTime = m_SmoothedFrameTime == 0.0f ? delta : 0.99f * m_SmoothedFrameTime + 0.01f * delta;
    m_ClothRenderers.clear();
    m_ClothJobCount = 0;
    if (s_ClothScenes.empty())
        return;
    // The renderers that drive skinned cloth skin into their CPU copies and hand them over.
    SkinnedMeshRenderer::UpdateAllSkinning(0, &m_ClothRenderers);
    const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    // Sized before the first job is handed out. The workers get pointers into this array, so it
    // must not be resized until EndClothStep has waited for them.
    m_ClothJobs.resize(s_ClothScenes.size());
    for (PhysicsScene*& slot : s_ClothScenes)
    {
        if (slot == nullptr)
            continue;
        // A scene whose last cloth has gone is released here, and ChooseClothScene makes a new one
        // in the slot when it is needed.
        if (PhysicsGetCloths(*slot).empty())
        {
            s_SDK->ReleaseScene(slot);
            slot = nullptr;
            continue;
        }
        // The ratio below divides by this time, so nothing is simulated while it is zero.
        if (m_SmoothedFrameTime <= 0.0f)
            continue;
        // Jobs are packed at the front of the array, so the first m_ClothJobCount entries are the
        // valid ones whichever slots are empty.
        ClothJob& job = m_ClothJobs[size_t(m_ClothJobCount++)];
        job.scene = slot;
        job.ratio = fixedDelta / m_SmoothedFrameTime;
        job.elapsed = m_SmoothedFrameTime;
        // Taken from the manager, so each step overrides the gravity the cloth scene was created
        // with.
        job.gravity = m_Gravity;
    }
    if (m_ClothJobCount == 0)
        return;
    JobScheduler& scheduler = GetJobScheduler();
    m_ClothJobGroup = scheduler.BeginGroup(m_ClothJobCount);
    // A job that can't be given to the scheduler runs right here on the calling thread.
    for (int i = 0; i < m_ClothJobCount; ++i)
        if (m_ClothJobGroup == kInvalidJobGroup || !scheduler.SubmitJob(m_ClothJobGroup, &RunClothJob, &m_ClothJobs[size_t(i)], nullptr))
            RunClothJob(&m_ClothJobs[size_t(i)]);
}

void PhysicsManager::EndClothStep()
{
    // Nothing the jobs write may be read before this wait, which covers the statistics and the
    // vertex copies below.
    if (m_ClothJobCount > 0 && m_ClothJobGroup != kInvalidJobGroup)
        GetJobScheduler().WaitForGroup(m_ClothJobGroup);
    if (m_ClothJobCount > 0)
    {
        m_Counts.peakSkinnedCloths = std::max(m_Counts.peakSkinnedCloths, Orvel::SkinnedCloth::CountKitCloths());
        m_Counts.largestSkinnedClothSwing = std::max(m_Counts.largestSkinnedClothSwing, Orvel::SkinnedCloth::LargestSwing());
    }
    // Cleared so that another call without a new BeginClothStep neither waits nor counts again.
    m_ClothJobGroup = kInvalidJobGroup;
    m_ClothJobCount = 0;
    // The written-back vertices go to the renderers' buffers.
    if (!m_ClothRenderers.empty())
        SkinnedMeshRenderer::CopyClothSkinningToVBOs(m_ClothRenderers);
    m_ClothRenderers.clear();
}

// --- Reports -------------------------------------------------------------------------------------

namespace
{
// A missing target or one without a game object is skipped, so the callers need not check.
void SendPhysicsMessage(Component* target, const MessageIdentifier& message, MessageData& data)
{
    if (target == nullptr)
        return;
    if (GameObject* gameObject = target->GetGameObjectPtr())
        gameObject->SendBuiltinMessage(message, data);
}

// Finds who answers for a collider: its rigidbody if it is attached to one, else the collider
// itself.
Component* BodyOrCollider(Collider* collider)
{
    if (collider == nullptr)
        return nullptr;
    Rigidbody* body = collider->GetAttachedRigidbody();
    return body != nullptr ? static_cast<Component*>(body) : collider;
}
} // namespace

namespace
{
// Turns a recorded id back into a component, or null if the object has gone or the id now belongs
// to something that is no component.
Component* BrokenJoint(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), Component::kClassID))
        return nullptr;
    return static_cast<Component*>(object);
}
} // namespace

// Sends what the step recorded: triggers first, then contacts, then joint breaks. Called after the
// results are fetched, so the handlers run outside the simulation.
void PhysicsManager::ProcessReports()
{
    // The records hold bare collider and body pointers, so an object destroyed by a handler must
    // stay in memory until the records are done. The earlier setting is put back at the end.
    const bool wasDisabled = Object::GetDisableImmediateDestroy();
    Object::SetDisableImmediateDestroy(true);
    // Taken out first: a message may step nothing, but may record nothing new either.
    std::vector<TriggerRecord> triggers;
    triggers.swap(m_Triggers);
    for (const TriggerRecord& record : triggers)
    {
        const MessageIdentifier& message = record.status == TriggerRecord::kLeave   ? kExitTrigger
                                           : record.status == TriggerRecord::kEnter ? kEnterTrigger
                                                                                    : kStayTrigger;
        Collider* t = record.trigger;
        Collider* o = record.other;
        Component* bo = BodyOrCollider(o);
        Component* bt = BodyOrCollider(t);
        MessageData withOther, withTrigger;
        withOther.SetPointer(o, Collider::kClassID);
        withTrigger.SetPointer(t, Collider::kClassID);
        // Each side is told of the opposite collider. For a trigger on a child of a body and a
        // lone collider entering it, the trigger gets the collider, the collider gets the trigger,
        // and the body gets the collider as well.
        SendPhysicsMessage(t, message, withOther);
        SendPhysicsMessage(bo, message, withTrigger);
        // The extra messages go out only if the body sits on another game object than its
        // collider. On the same one they would arrive twice.
        if (bo != nullptr && bo->GetGameObjectPtr() != o->GetGameObjectPtr() && o->GetIsTrigger())
            SendPhysicsMessage(o, message, withTrigger);
        if (bt != nullptr && bt->GetGameObjectPtr() != t->GetGameObjectPtr())
            SendPhysicsMessage(bt, message, withOther);
    }

    std::vector<ContactRecord> contacts;
    contacts.swap(m_Contacts);
    for (ContactRecord& record : contacts)
    {
        ++m_Counts.contactReports;
        // The log sees each record once, before it is sent to either side.
        if (m_ContactLog)
            m_ContactLog(record);
        // The order matters when a record has several bits set: enter is sent before exit, and
        // exit before stay.
        const std::pair<uint32_t, const MessageIdentifier*> events[] = {
            {ContactRecord::kTouchStart, &kEnterCollision}, {ContactRecord::kTouchEnd, &kExitCollision}, {ContactRecord::kTouching, &kStayCollision}};
        for (const auto& [bit, message] : events)
        {
            if ((record.events & bit) == 0)
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                // Both sides receive the same record, and this field tells the receiver which side
                // it is on. It changes between the two sends, so a receiver must not hold on to
                // the record.
                record.side = side;
                // The body stands for its colliders. A side without one is reached through its
                // collider.
                Component* target = record.bodies[side] != nullptr ? static_cast<Component*>(record.bodies[side]) : record.colliders[side];
                MessageData data;
                data.SetPointer(&record, kMessageParameterCollision);
                SendPhysicsMessage(target, *message, data);
            }
        }
    }

    std::vector<JointBreakRecord> breaks;
    breaks.swap(m_JointBreaks);
    for (const JointBreakRecord& record : breaks)
    {
        Component* joint = BrokenJoint(record.jointInstanceID);
        if (joint == nullptr)
            continue; // the component is gone already
        GameObject* gameObject = joint->GetGameObjectPtr();
        // An inactive game object gets no message, but its broken joint is still removed below.
        if (gameObject != nullptr && gameObject->IsActive())
        {
            MessageData data;
            data.SetFloat(record.breakForce);
            gameObject->SendBuiltinMessage(kJointBreak, data);
        }
        // Looked up again: the message may have destroyed it (deferred) or its game object.
        joint = BrokenJoint(record.jointInstanceID);
        if (joint != nullptr && joint->GetGameObjectPtr() != nullptr)
        {
            // Immediate destruction is allowed just for this call, so that the joint goes now, and
            // is blocked again for the records that follow.
            Object::SetDisableImmediateDestroy(false);
            DestroyObjectChecked(joint);
            Object::SetDisableImmediateDestroy(true);
        }
    }
    Object::SetDisableImmediateDestroy(wasDisabled);
}

// --- Ray queries ---------------------------------------------------------------------------------

bool PhysicsManager::Raycast(const PhysicsRay& ray, float distance, uint32_t layerMask, ColliderRaycastHit& outHit)
{
    if (s_MainScene == nullptr)
        return false;
    // Counts queries and not hits, so a miss counts too.
    ++m_Counts.raycasts;
    PhysicsRaycastQuery query;
    query.origin = ToKitVec(ray.origin);
    // Passed on as given, without normalising it here.
    query.direction = ToKitVec(ray.direction);
    query.maxDistance = PhysicsQueryDistance(distance);
    query.groupsMask = layerMask;
    PhysicsRaycastHit hit;
    if (!s_MainScene->RaycastClosest(query, hit))
        return false;
    // Reached only on a hit. After a miss the caller's value is unchanged.
    outHit = ColliderRaycastHit{};
    outHit.point = FromKitVec(hit.point);
    outHit.normal = FromKitVec(hit.normal);
    outHit.distance = hit.distance;
    // Can be null for a shape without a collider even though the call returns true, so callers
    // must test it.
    outHit.collider = ColliderOfShape(hit.shape);
    return true;
}

// The returned list is a member that the next call clears and refills, so a caller that needs the
// hits for longer must copy them. Hits keep the order in which the kit returns them.
const std::vector<ColliderRaycastHit>& PhysicsManager::RaycastAll(const PhysicsRay& ray, float distance, uint32_t layerMask)
{
    m_Hits.clear();
    if (s_MainScene == nullptr)
        return m_Hits;
    ++m_Counts.raycasts;
    PhysicsRaycastQuery query;
    query.origin = ToKitVec(ray.origin);
    query.direction = ToKitVec(ray.direction);
    query.maxDistance = PhysicsQueryDistance(distance);
    query.groupsMask = layerMask;
    for (const PhysicsRaycastHit& hit : s_MainScene->RaycastAll(query))
    {
        ColliderRaycastHit& out = m_Hits.emplace_back();
        out.point = FromKitVec(hit.point);
        out.normal = FromKitVec(hit.normal);
        out.distance = hit.distance;
        out.collider = ColliderOfShape(hit.shape);
    }
    return m_Hits;
}

// Returns a copy in which the current numbers are freshly counted. Without a scene the number of
// bodies is zero.
PhysicsManager::Counts PhysicsManager::GetCounts() const
{
    Counts counts = m_Counts;
    counts.bodies = 0;
    if (s_MainScene != nullptr)
    {
        // Controllers' capsules ride on actors of their own, which are no bodies.
        for (PhysicsActor* actor : s_MainScene->GetActors())
            counts.bodies += actor->IsDynamic() && actor->userData != nullptr ? 1 : 0;
        counts.joints = int(s_MainScene->GetJoints().size());
        counts.controllers = int(s_MainScene->GetControllers().size());
    }
    // The stored peaks grow only in FixedUpdate. A joint added since then could make the current
    // count exceed the peak, so a stored peak of 3 with 4 joints now is returned as 4.
    counts.peakJoints = std::max(counts.peakJoints, counts.joints);
    counts.peakControllers = std::max(counts.peakControllers, counts.controllers);
    return counts;
}
