#pragma once
// The physics kit: the SDK, its scenes, actors, shapes and materials, the numbered parameters, the
// contact and trigger reports and the raycasts the 3D physics module calls, over Bullet 3.
//
// One btSoftRigidDynamicsWorld per scene (soft bodies can join it later). An actor is one Bullet
// collision object holding its solid shapes in a compound shape; each trigger shape is a ghost
// object of its own (no contact response) that follows its actor. The scene's 32x32 group matrix
// decides in the broad phase which pairs may meet. Touches are found by comparing the contact
// manifolds after each internal step with those of the step before: a pair that gains points
// starts touching, keeps them stays, loses them ends. Friction and bounce of a contact are
// combined from the two shapes' materials in Bullet's contact-added callback.
//
// Everything runs on the calling thread: Simulate steps the world at once and FetchResults hands
// the reports of that step to the report objects. Creation calls return null on bad descriptors.
// Bullet's memory comes from the engine allocator under the "Physics" label.

#include <cstdint>
#include <memory>
#include <vector>

struct PhysicsVec3
{
    float x = 0, y = 0, z = 0;
};

struct PhysicsQuat
{
    float x = 0, y = 0, z = 0, w = 1;
};

struct PhysicsPose
{
    PhysicsVec3 position;
    PhysicsQuat rotation;
};

struct PhysicsBounds
{
    PhysicsVec3 min, max;
};

class PhysicsScene;
class PhysicsActor;
class PhysicsShape;

// The SDK's numbered parameters.
enum PhysicsParameter
{
    kPhysicsSkinWidth = 1,
    kPhysicsDefaultSleepLinVelSquared = 2,
    kPhysicsDefaultSleepAngVelSquared = 3,
    kPhysicsBounceThreshold = 4, // negative: slower approaches do not bounce
    kPhysicsMaxAngularVelocity = 7,
    kPhysicsContinuousCD = 8,
    kPhysicsCCDEpsilon = 73,
};

// How two materials' values combine; of two different modes the larger one applies.
enum PhysicsCombineMode
{
    kCombineAverage = 0,
    kCombineMinimum = 1,
    kCombineMultiply = 2,
    kCombineMaximum = 3,
};

struct PhysicsMaterialDesc
{
    float dynamicFriction = 0.5f;
    float staticFriction = 0.5f;
    float restitution = 0.0f;
    PhysicsCombineMode frictionCombine = kCombineAverage;
    PhysicsCombineMode restitutionCombine = kCombineAverage;
    bool IsValid() const;
};

// Combines two values under two modes (the larger mode wins).
float CombinePhysicsValues(float a, PhysicsCombineMode modeA, float b, PhysicsCombineMode modeB);

enum PhysicsShapeKind
{
    kPhysicsShapeBox,
    kPhysicsShapeSphere,
    kPhysicsShapeCapsule, // along the local Y axis; height is the length of the cylinder between the caps
};

enum PhysicsShapeFlags : uint32_t
{
    kShapeTrigger = 1 | 2 | 4, // any of the three trigger bits makes a trigger
    kShapeDisableRaycasting = 0x40,
    kShapeDynamicCCD = 0x2000,
};

struct PhysicsShapeDesc
{
    PhysicsShapeKind kind = kPhysicsShapeBox;
    PhysicsVec3 halfExtents{0.5f, 0.5f, 0.5f}; // box
    float radius = 0.5f;                        // sphere, capsule
    float height = 1.0f;                        // capsule
    PhysicsPose localPose;
    uint16_t group = 0; // 0..31
    uint32_t flags = 0;
    uint16_t materialIndex = 0;
    void* userData = nullptr;
    // Sizes finite and positive, the pose finite, the group below 32.
    bool IsValid() const;
};

enum PhysicsBodyFlags : uint32_t
{
    kBodyDisableGravity = 1,
    kBodyFrozenPosX = 2,
    kBodyFrozenPosY = 4,
    kBodyFrozenPosZ = 8,
    kBodyFrozenRotX = 16,
    kBodyFrozenRotY = 32,
    kBodyFrozenRotZ = 64,
    kBodyKinematic = 128,
};

enum PhysicsForceMode
{
    kPhysicsForce,
    kPhysicsImpulse,
    kPhysicsVelocityChange,
    kPhysicsSmoothImpulse,
    kPhysicsSmoothVelocityChange,
    kPhysicsAcceleration,
};

struct PhysicsBodyDesc
{
    float mass = 1.0f;
    PhysicsVec3 inertia{0, 0, 0}; // zero: computed from the shapes
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    PhysicsVec3 linearVelocity, angularVelocity;
    float sleepLinearVelocity = -1; // negative: the SDK's default
    float sleepAngularVelocity = -1;
    uint32_t flags = 0;
    bool IsValid() const;
};

struct PhysicsActorDesc
{
    PhysicsPose globalPose;
    std::vector<PhysicsShapeDesc> shapes;
    bool dynamic = false; // false: a static actor, no body
    PhysicsBodyDesc body;
    uint16_t group = 0; // the actor group of contact reports
    void* userData = nullptr;
    bool IsValid() const;
};

struct PhysicsSceneDesc
{
    PhysicsVec3 gravity{0, -9.81f, 0};
    float maxTimestep = 0.02f;
    int maxIterations = 8;
    bool fixedTimestep = true;
};

enum PhysicsTouchEvent : uint32_t
{
    kNotifyOnStartTouch = 2,
    kNotifyOnEndTouch = 4,
    kNotifyOnTouch = 8,
};

struct PhysicsContactPoint
{
    PhysicsVec3 position;
    PhysicsVec3 normal; // from the second shape towards the first
    float separation = 0;
};

// One shape pair of a contact report; a shape released since the last step is null.
struct PhysicsContactPair
{
    PhysicsShape* shapes[2] = {nullptr, nullptr};
    PhysicsActor* actors[2] = {nullptr, nullptr};
    uint32_t events = 0; // one of PhysicsTouchEvent
    std::vector<PhysicsContactPoint> points;
    PhysicsVec3 sumNormalImpulse;
};

class PhysicsContactReport
{
public:
    virtual ~PhysicsContactReport() = default;
    virtual void OnContact(const PhysicsContactPair& pair) = 0;
};

class PhysicsTriggerReport
{
public:
    virtual ~PhysicsTriggerReport() = default;
    // event: kNotifyOnStartTouch, kNotifyOnTouch (stay) or kNotifyOnEndTouch. otherShape is null
    // when it was released.
    virtual void OnTrigger(PhysicsShape* triggerShape, PhysicsShape* otherShape, uint32_t event) = 0;
};

struct PhysicsRaycastHit
{
    PhysicsShape* shape = nullptr;
    PhysicsVec3 point;
    PhysicsVec3 normal;
    float distance = 0;
};

struct PhysicsRaycastQuery
{
    PhysicsVec3 origin;
    PhysicsVec3 direction;           // need not be normalised; zero finds nothing
    float maxDistance = 1e30f;       // clamped to 1e6 so that hit fractions keep their precision
    uint32_t groupsMask = 0xFFFFFFFF; // the shape groups that can be hit
    bool hitTriggers = true;
};

class PhysicsMaterial
{
public:
    uint16_t GetIndex() const { return m_Index; }
    const PhysicsMaterialDesc& GetDesc() const { return m_Desc; }
    bool SetDesc(const PhysicsMaterialDesc& desc);

private:
    friend class PhysicsScene;
    uint16_t m_Index = 0;
    PhysicsMaterialDesc m_Desc;
};

class PhysicsShape
{
public:
    PhysicsShapeKind GetKind() const { return m_Desc.kind; }
    PhysicsActor& GetActor() const { return *m_Actor; }
    void* userData = nullptr;

    uint16_t GetGroup() const { return m_Desc.group; }
    void SetGroup(uint16_t group);
    uint32_t GetFlags() const { return m_Desc.flags; }
    void SetFlag(uint32_t flag, bool on);
    bool IsTrigger() const { return (m_Desc.flags & kShapeTrigger) != 0; }
    uint16_t GetMaterial() const { return m_Desc.materialIndex; }
    void SetMaterial(uint16_t index) { m_Desc.materialIndex = index; }

    PhysicsPose GetLocalPose() const { return m_Desc.localPose; }
    bool SetLocalPose(const PhysicsPose& pose);
    PhysicsPose GetGlobalPose() const;
    PhysicsBounds GetWorldBounds() const;

    // Kind-specific sizes; false (nothing changes) for a size that is not finite and positive.
    PhysicsVec3 GetHalfExtents() const { return m_Desc.halfExtents; }
    bool SetHalfExtents(const PhysicsVec3& halfExtents);
    float GetRadius() const { return m_Desc.radius; }
    bool SetRadius(float radius);
    float GetHeight() const { return m_Desc.height; }
    bool SetHeight(float height);

    // This shape alone, triggers and groups aside.
    bool Raycast(const PhysicsRaycastQuery& query, PhysicsRaycastHit& hit) const;

private:
    friend class PhysicsActor;
    friend class PhysicsScene;
    struct Impl;
    PhysicsShape(PhysicsActor& actor, const PhysicsShapeDesc& desc);
    ~PhysicsShape();
    bool Resize(const PhysicsShapeDesc& desc);
    PhysicsActor* m_Actor;
    PhysicsShapeDesc m_Desc;
    std::unique_ptr<Impl> m_Impl;
};

class PhysicsActor
{
public:
    void* userData = nullptr;
    PhysicsScene& GetScene() const { return *m_Scene; }
    bool IsDynamic() const { return m_Dynamic; }

    const std::vector<PhysicsShape*>& GetShapes() const { return m_Shapes; }
    PhysicsShape* CreateShape(const PhysicsShapeDesc& desc);
    void ReleaseShape(PhysicsShape* shape);

    uint16_t GetGroup() const { return m_Group; }
    void SetGroup(uint16_t group) { m_Group = group; }

    // False for a pose that is not finite (nothing changes).
    bool SetGlobalPose(const PhysicsPose& pose);
    PhysicsPose GetGlobalPose() const;
    // A kinematic body reaches the pose over the next step (its velocity follows).
    bool MoveGlobalPose(const PhysicsPose& pose);

    // The body calls below do nothing (or return zero) on a static actor.
    float GetMass() const;
    bool SetMass(float mass);
    PhysicsVec3 GetInertia() const;
    bool SetInertia(const PhysicsVec3& inertia);
    // Mass from the shapes' volumes times density, or totalMass spread over them when positive.
    bool UpdateMassFromShapes(float density, float totalMass);
    void SetDamping(float linear, float angular);
    float GetLinearDamping() const;
    float GetAngularDamping() const;
    PhysicsVec3 GetLinearVelocity() const;
    bool SetLinearVelocity(const PhysicsVec3& v);
    PhysicsVec3 GetAngularVelocity() const;
    bool SetAngularVelocity(const PhysicsVec3& v);
    bool AddForce(const PhysicsVec3& force, PhysicsForceMode mode, bool wake = true);
    bool AddTorque(const PhysicsVec3& torque, PhysicsForceMode mode, bool wake = true);
    bool AddForceAtPos(const PhysicsVec3& force, const PhysicsVec3& position, PhysicsForceMode mode, bool wake = true);
    void SetSleepThresholds(float linearVelocity, float angularVelocity);
    float GetSleepLinearVelocity() const;
    float GetSleepAngularVelocity() const;
    void WakeUp(float wakeCounter = 0.4f);
    void PutToSleep();
    bool IsSleeping() const;
    uint32_t GetBodyFlags() const { return m_BodyFlags; }
    void SetBodyFlag(uint32_t flag, bool on);
    // The body's present state as a descriptor (false on a static actor).
    bool SaveBodyToDesc(PhysicsBodyDesc& desc) const;

private:
    friend class PhysicsSDK;
    friend class PhysicsScene;
    friend class PhysicsShape;
    struct Impl;
    PhysicsActor(PhysicsScene& scene, const PhysicsActorDesc& desc);
    ~PhysicsActor();
    void RebuildCollision();
    void ApplyBodyFlags();
    PhysicsScene* m_Scene;
    bool m_Dynamic;
    uint16_t m_Group;
    uint32_t m_BodyFlags = 0;
    std::vector<PhysicsShape*> m_Shapes;
    std::unique_ptr<Impl> m_Impl;
};

class PhysicsScene
{
public:
    class PhysicsSDK& GetSDK() const { return *m_SDK; }
    PhysicsVec3 GetGravity() const;
    void SetGravity(const PhysicsVec3& gravity);
    void SetTiming(float maxTimestep, int maxIterations, bool fixed);
    float GetMaxTimestep() const { return m_Desc.maxTimestep; }
    // The constraint solver's iterations per step, clamped to 1..100.
    void SetSolverIterations(int iterations);
    int GetSolverIterations() const;
    int GetMaxIterations() const { return m_Desc.maxIterations; }

    // Materials; index 0 is the default and always exists.
    PhysicsMaterial* CreateMaterial(const PhysicsMaterialDesc& desc);
    void ReleaseMaterial(PhysicsMaterial* material); // the default is never released
    PhysicsMaterial* GetMaterialFromIndex(uint16_t index) const; // unknown: the default

    // Whether shapes of two groups (0..31) meet; all pairs do at first.
    void SetGroupCollisionFlag(uint16_t a, uint16_t b, bool collide);
    bool GetGroupCollisionFlag(uint16_t a, uint16_t b) const;
    // Which touch events of two actor groups are reported (none at first).
    void SetActorGroupPairFlags(uint16_t a, uint16_t b, uint32_t events);
    uint32_t GetActorGroupPairFlags(uint16_t a, uint16_t b) const;

    PhysicsActor* CreateActor(const PhysicsActorDesc& desc);
    void ReleaseActor(PhysicsActor* actor);
    const std::vector<PhysicsActor*>& GetActors() const { return m_Actors; }

    // Advances by elapsed seconds (fixed timing: whole steps of the maximum time step, at most the
    // maximum iterations of them). The reports wait for FetchResults.
    void Simulate(float elapsed);
    void FetchResults();
    int GetContactPairCount() const;

    void SetContactReport(PhysicsContactReport* report) { m_ContactReport = report; }
    void SetTriggerReport(PhysicsTriggerReport* report) { m_TriggerReport = report; }

    // The closest hit; false for a zero or non-finite direction (no query is made).
    bool RaycastClosest(const PhysicsRaycastQuery& query, PhysicsRaycastHit& hit) const;
    // Every hit along the ray, nearest first.
    std::vector<PhysicsRaycastHit> RaycastAll(const PhysicsRaycastQuery& query) const;
    // Every shape of the groups overlapping the box, none left out.
    std::vector<PhysicsShape*> OverlapBox(const PhysicsPose& pose, const PhysicsVec3& halfExtents,
                                          uint32_t groupsMask = 0xFFFFFFFF) const;

    struct Impl;
    Impl& GetImpl() const { return *m_Impl; }

private:
    friend class PhysicsSDK;
    friend class PhysicsActor;
    friend class PhysicsShape;
    PhysicsScene(class PhysicsSDK& sdk, const PhysicsSceneDesc& desc);
    ~PhysicsScene();
    void ForgetShape(PhysicsShape* shape);
    class PhysicsSDK* m_SDK;
    PhysicsSceneDesc m_Desc;
    std::vector<PhysicsActor*> m_Actors;
    std::vector<std::unique_ptr<PhysicsMaterial>> m_Materials;
    uint32_t m_GroupMask[32];
    PhysicsContactReport* m_ContactReport = nullptr;
    PhysicsTriggerReport* m_TriggerReport = nullptr;
    std::unique_ptr<Impl> m_Impl;
};

class PhysicsSDK
{
public:
    // Null when the kit cannot start.
    static std::unique_ptr<PhysicsSDK> Create();
    ~PhysicsSDK();

    // False for an unknown parameter or a value out of its range.
    bool SetParameter(PhysicsParameter parameter, float value);
    float GetParameter(PhysicsParameter parameter) const;

    PhysicsScene* CreateScene(const PhysicsSceneDesc& desc);
    void ReleaseScene(PhysicsScene* scene);
    const std::vector<PhysicsScene*>& GetScenes() const { return m_Scenes; }

private:
    PhysicsSDK() = default;
    friend class PhysicsScene;
    friend class PhysicsActor;
    float m_SkinWidth = 0.025f;
    float m_SleepLinVelSquared = 0.15f * 0.15f;
    float m_SleepAngVelSquared = 0.14f * 0.14f;
    float m_BounceThreshold = -2.0f;
    float m_MaxAngularVelocity = 7.0f;
    float m_ContinuousCD = 0.0f;
    float m_CCDEpsilon = 0.01f;
    std::vector<PhysicsScene*> m_Scenes;
};
