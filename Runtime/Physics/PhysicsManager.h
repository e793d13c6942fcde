#pragma once
// The 3D physics module and its manager.
//
// Module level (once per process): InitializePhysics (the start-up of class 55) starts the
// physics kit (Platform/Physics), creates the main scene in which every active body, static
// collider and material lives and the inactive scene that holds the actors of bodies whose game
// objects are inactive (never stepped), registers the ray queries as the engine's IRaycast and
// the module as its IPhysics, and fills the 3D physics entries of the player loop's
// ModuleCallbackTable. A kit that fails to start logs "Couldn't load physics" and the engine runs
// without physics: steps, queries and components then do no kit work. CleanupPhysics undoes it.
//
// PhysicsManager (class id 55, a global manager, slot 9) holds the project's settings:
//   "m_Gravity" (Vector3f), "m_DefaultMaterial" (PPtr<PhysicMaterial>), "m_BounceThreshold",
//   "m_SleepVelocity", "m_SleepAngularVelocity", "m_MaxAngularVelocity",
//   "m_MinPenetrationForPenalty" (float; these five live in the kit's parameters and are read
//   back from it when written), "m_SolverIterationCount" (int, 1..100 once read),
//   "m_RaycastsHitTriggers" (bool), aligned, "m_LayerCollisionMatrix" (vector of UInt32: entry i
//   is the mask of the layers layer i meets; only row i's bits j >= i count for the pair).
// A stored matrix of another length is kept as read (so it is written back the same) and taken
// as 32 entries: missing rows meet every layer.
//
// It runs the simulation (the fixed step, the zero-time step, the reset of interpolated poses
// before the fixed steps and the per-frame interpolation), records the kit's contact and trigger
// reports and turns them into "OnCollisionEnter/Stay/Exit" and "OnTriggerEnter/Stay/Exit" after
// each step, and answers the ray queries.
//
// Main thread only, except PhysicsRaycaster::BatchedRaycast (any thread, not while the main
// scene steps).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameManager.h"

class Collider;
class PhysicMaterial;
class PhysicsSDK;
class PhysicsScene;
class PhysicsActor;
class Rigidbody;
class SkinnedMeshRenderer;

// One hit of a ray, in the layout of the managed RaycastHit: ten 32-bit words of hit data, then
// the collider (here the native collider; the bindings put its managed wrapper in its place).
struct ColliderRaycastHit
{
    Vector3f point;
    Vector3f normal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    Vector2f uv;
    Collider* collider = nullptr;
};
static_assert(offsetof(ColliderRaycastHit, collider) == 40, "the managed RaycastHit keeps its collider at byte 40");
static_assert(sizeof(ColliderRaycastHit) == 48, "the managed RaycastHit is 48 bytes on 64 bits");

// A ray with a direction of unit length.
struct PhysicsRay
{
    Vector3f origin;
    Vector3f direction;
};

// One point of a contact record: the two colliders of the shape pair (null for a released shape),
// the world point and the contact normal (pointing from the second collider towards the first).
struct ContactPointRecord
{
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    Vector3f point;
    Vector3f normal;
};

// One touching pair as the kit reported it in a step; "side" says which party a message goes to
// (0 the first, 1 the second) and is set while the message is sent. This is the argument of the
// collision messages (kind 100004).
struct ContactRecord
{
    enum Events : uint32_t
    {
        kTouchStart = 2,
        kTouchEnd = 4,
        kTouching = 8,
    };
    uint32_t events = 0;
    uint8_t side = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f normalForce;
    Vector3f frictionForce;
    // The first body's velocity minus the second's (a static party counts as still).
    Vector3f relativeVelocity;
    std::vector<ContactPointRecord> points;
};

struct TriggerRecord
{
    enum Status : int
    {
        kEnter = 1,
        kLeave = 2,
        kStay = 4,
    };
    int status = kEnter;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// A body with an interpolation mode keeps one of these in the manager's interpolation list.
// A broken joint: the kit's breaking impulse and the joint component's instance ID (0: none).
struct JointBreakRecord
{
    float breakForce = 0.0f;
    int jointInstanceID = 0;
};

struct InterpolationRecord
{
    Vector3f previousPosition;
    Quaternionf previousRotation = Quaternionf::identity();
    Rigidbody* body = nullptr;
    // Leave the body alone in the next interpolation (set for new bodies and bodies placed by code).
    bool skip = true;
};

class PhysicsManager : public GlobalGameManager
{
public:
    DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)

    static constexpr Vector3f kDefaultGravity{0.0f, -9.81f, 0.0f};
    static constexpr int kDepthListCount = 64;

    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    // Stores the gravity, sets it in the main scene and wakes every dynamic actor when it differs
    // from the stored one; an unchanged value does nothing.
    void SetGravity(const Vector3f& gravity);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool value) { m_RaycastsHitTriggers = value; }
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    // Clamped to 1..100.
    void SetSolverIterationCount(int count);
    // The resolved default material (null: the built-in one).
    PhysicMaterial* GetDefaultMaterial() const { return m_ResolvedDefaultMaterial; }
    void SetDefaultMaterial(PhysicMaterial* material);
    // The layer matrix as stored (32 entries unless data stored another length).
    const std::vector<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    // Whether layers a and b (0..31) meet: row min(a, b), bit max(a, b).
    bool GetLayerCollision(int a, int b) const;
    void SetLayerCollision(int a, int b, bool collide);

    // --- The simulation (the player loop's five entries) ---
    void FixedUpdate();
    void SimulateZeroTime();
    void ResetInterpolatedPoses();
    void UpdateInterpolation();
    // The skinned cloth's frame step: BeginClothStep skins the renderers that drive skinned cloth,
    // hands their vertices over and starts one job per cloth scene holding cloths (releasing the
    // empty ones); EndClothStep waits for the jobs and uploads the written-back vertices.
    void ClothStep();
    // One cloth scene's job: its scene, the fixed-to-frame ratio, the step's length, the gravity.
    struct ClothJob
    {
        PhysicsScene* scene = nullptr;
        float ratio = 1.0f;
        float elapsed = 0.0f;
        Vector3f gravity;
    };
    void BeginClothStep();
    void EndClothStep();
    float GetSmoothedFrameTime() const { return m_SmoothedFrameTime; }

    // While off (the pose write-back), colliders ignore "OnTransformChanged".
    void SetTransformMessagesEnabled(bool enabled) { m_TransformMessagesEnabled = enabled; }
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    // While off (the interpolation), bodies ignore "OnTransformChanged" too.
    bool GetBodyTransformMessagesEnabled() const { return m_BodyTransformMessagesEnabled; }

    // Files the body under its hierarchy depth (63 and deeper share the last list; logged once per
    // filing when the depth is 63 or more); RemoveFromDepthList takes it out of any list.
    void AddToDepthList(int depth, Rigidbody& body);
    void RemoveFromDepthList(Rigidbody& body);
    void AddInterpolation(InterpolationRecord& record);
    void RemoveInterpolation(InterpolationRecord& record);

    // --- Reports ---
    // Sends the recorded triggers and contacts as messages (immediate destruction forbidden
    // meanwhile), then empties the records.
    void ProcessReports();
    std::vector<ContactRecord>& GetContactRecords() { return m_Contacts; }
    std::vector<TriggerRecord>& GetTriggerRecords() { return m_Triggers; }
    // Called by the kit's joint-break notify (the joint has already cleared its kit joint):
    // the next ProcessReports sends "OnJointBreak" with the force and destroys the component.
    void RecordJointBreak(float breakForce, int jointInstanceID) { m_JointBreaks.push_back({breakForce, jointInstanceID}); }
    // Called with every contact record before it is dispatched (the run's physics report). While
    // one is set, every pair of touching shapes is reported, scripts or not.
    using ContactLogFunction = std::function<void(const ContactRecord&)>;
    void SetContactLog(ContactLogFunction log);
    // Called with a line for every joint break and controller hit (the run's physics report).
    using EventLogFunction = std::function<void(const std::string&)>;
    void SetEventLog(EventLogFunction log) { m_EventLog = std::move(log); }
    bool HasEventLog() const { return m_EventLog != nullptr; }
    void LogEvent(const std::string& line);
    void CountControllerHit() { ++m_Counts.controllerHits; }

    // --- Ray queries of the main scene ---
    // The closest hit within distance (an infinite distance reaches any distance) against the
    // colliders of the layer mask; false, hit untouched, without one.
    bool Raycast(const PhysicsRay& ray, float distance, uint32_t layerMask, ColliderRaycastHit& outHit);
    // Every hit of the ray, nearest first, in the manager's one list (emptied at each call).
    const std::vector<ColliderRaycastHit>& RaycastAll(const PhysicsRay& ray, float distance, uint32_t layerMask);

    // --- Counts for the run's summary ---
    struct Counts
    {
        int fixedSteps = 0;
        int bodies = 0;          // dynamic actors in the main scene now
        int peakBodies = 0;      // the most dynamic actors any fixed step simulated
        long contacts = 0;       // touching pairs summed over the steps
        long contactReports = 0; // contact records dispatched
        long raycasts = 0;       // single and all-hit rays
        long batchedRays = 0;    // rays of batched queries
        int joints = 0;          // kit joints in the main scene now
        int controllers = 0;     // character controllers in the main scene now
        int peakJoints = 0;
        int peakControllers = 0;
        long jointBreaks = 0;
        long controllerHits = 0; // surfaces character controllers touched
        int peakSkinnedCloths = 0;          // the most skinned cloths any frame simulated
        float largestSkinnedClothSwing = 0; // the farthest a skinned cloth hung from its skinning
    };
    Counts GetCounts() const;
    void CountBatchedRays(int count) { m_Counts.batchedRays += count; }

    // Sends the layer matrix, gravity and default material to the main scene (after a renewal).
    void ApplySettingsToScene();

private:
    void ApplyDefaultMaterial();
    void ApplyLayerMatrix();
    void InstallReportObjects();
    void RemoveReportObjects();
    void UpdateGroupPairFlags();
    void WriteBackPoses();

    Vector3f m_Gravity = kDefaultGravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_ResolvedDefaultMaterial = nullptr;
    int m_SolverIterationCount = 6;
    bool m_RaycastsHitTriggers = true;
    std::vector<uint32_t> m_LayerCollisionMatrix;

    bool m_TransformMessagesEnabled = true;
    bool m_BodyTransformMessagesEnabled = true;
    std::vector<Rigidbody*> m_DepthLists[kDepthListCount];
    std::vector<InterpolationRecord*> m_Interpolation;
    std::vector<TriggerRecord> m_Triggers;
    std::vector<ContactRecord> m_Contacts;
    std::vector<JointBreakRecord> m_JointBreaks;
    std::vector<ColliderRaycastHit> m_Hits;
    ContactLogFunction m_ContactLog;
    EventLogFunction m_EventLog;
    float m_SmoothedFrameTime = 0.0f;
    std::vector<SkinnedMeshRenderer*> m_ClothRenderers;
    std::vector<ClothJob> m_ClothJobs;
    int m_ClothJobCount = 0;
    int m_ClothJobGroup = -1;
    Counts m_Counts;

    struct Reports;
    std::unique_ptr<Reports> m_Reports;
};

// The manager of slot 9, or null.
PhysicsManager* GetPhysicsManagerPtr();
// The kit, the main scene and the inactive scene; null before start-up, after shut-down and when
// the kit failed to start.
PhysicsSDK* GetPhysicsSDK();
PhysicsScene* GetMainScene();
PhysicsScene* GetInactiveScene();
// The cloth scenes of skinned cloth: one slot on a single processor, else four per processor up
// to 32; empty slots are null.
const std::vector<PhysicsScene*>& GetClothScenes();
// The cloth scene for a new skinned cloth: the first empty slot gets a scene, a scene without
// particles is taken at once, else the one with the fewest (ties keep the earlier); null without
// a kit.
PhysicsScene* ChooseClothScene();
// Releases the cloth scenes without cloths (all of them, their cloths' components forgetting
// their kit cloths, with withCloths).
void ReleaseClothScenes(bool withCloths);

// The start-up and shut-down of the module (the class start-up and cleanup of PhysicsManager).
void InitializePhysics();
void CleanupPhysics();
// Scene renewal after a level unload: when the main scene holds no actor any more, it is made
// anew and the loaded materials and the manager's settings are applied to it.
void RenewPhysicsScene();
// Objects woken from a file may be placed before their parents are linked: each loaded body and
// collider is queued and takes its pose from its Transform again before the next step.
void QueuePhysicsPoseSync(int instanceID);
void SyncQueuedPhysicsPoses();
// Tests only: the function that starts the kit (null restores the real one).
void SetPhysicsKitFactoryForTests(std::unique_ptr<PhysicsSDK> (*factory)());
