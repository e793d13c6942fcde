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
class PhysicsMesh;
class PhysicsJoint;
class PhysicsController;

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
    kPhysicsShapeConvex,  // a convex mesh (PhysicsShapeDesc::mesh)
    kPhysicsShapeTriangleMesh, // a triangle mesh: a bounding-volume tree on a static actor, a GImpact mesh on a body
    kPhysicsShapeWheel,   // no collision volume: a ray down the local -Y axis with a suspension (PhysicsWheelDesc)
    kPhysicsShapeHeightField, // a terrain's height field (PhysicsShapeDesc::heightField) from the shape's origin; static actors only
};

// A tire's force against its slip: rising from 0 to (extremumSlip, extremumValue), then falling
// to (asymptoteSlip, asymptoteValue) and flat beyond; the result is scaled by stiffnessFactor.
struct PhysicsTireFunction
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;
    bool IsValid() const;
    float Evaluate(float slip) const;
};

struct PhysicsSpring
{
    float spring = 0, damper = 0, targetValue = 0;
};

// A wheel: a ray from the shape's pose along its local -Y axis, radius plus suspension travel
// long. Where it meets the ground a spring and damper push the body up along the ray, and the
// tire functions give the forces along and across the wheel's rolling direction (the local Z
// axis turned by the steer angle about Y).
struct PhysicsWheelDesc
{
    float radius = 1.0f;
    float suspensionTravel = 1.0f;
    PhysicsSpring suspension;
    PhysicsTireFunction longitudinal, lateral;
    float inverseWheelMass = 1.0f;
    float motorTorque = 0, brakeTorque = 0, steerAngle = 0;
    uint32_t wheelFlags = 0;
    bool IsValid() const;
};

enum PhysicsShapeFlags : uint32_t
{
    kShapeTrigger = 1 | 2 | 4, // any of the three trigger bits makes a trigger
    kShapeDisableRaycasting = 0x40,
    kShapeDynamicCCD = 0x2000,
    kShapeNoMass = 0x4000, // takes no part in the body's inertia (ray-like shapes)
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
    PhysicsMesh* mesh = nullptr; // convex and triangle-mesh shapes: of the kind's mesh type
    uint32_t meshFlags = 0;      // 1: smooth sphere collisions (kept; Bullet has no such mode)
    PhysicsWheelDesc wheel;      // wheel shapes
    const class PhysicsHeightField* heightField = nullptr; // height-field shapes (the shape keeps its own copy of the samples)
    // Sizes finite and positive, the pose finite, the group below 32, a mesh of the right type.
    bool IsValid() const;
};

// The kit's meshes, made from cooked data of its own format (PhysicsCookConvexMesh,
// PhysicsCookTriangleMesh). A mesh released while shapes still use it lives on until the last
// of them goes.
enum PhysicsMeshType
{
    kPhysicsMeshTriangles = 0,
    kPhysicsMeshConvex = 1,
};

// The convex hull of the points (btConvexHullComputer) as cooked data; false for fewer than 4
// points or a flat or non-finite set.
bool PhysicsCookConvexMesh(const PhysicsVec3* points, int count, std::vector<uint8_t>& out);
// Triangles with 16-bit indices as cooked data; flipNormals reverses each triangle's winding.
// False for an index out of range, no triangle, or a vertex that is not finite.
bool PhysicsCookTriangleMesh(const PhysicsVec3* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                             bool flipNormals, std::vector<uint8_t>& out);

class PhysicsMesh
{
public:
    PhysicsMeshType GetType() const { return m_Type; }
    const std::vector<PhysicsVec3>& GetVertices() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; } // triangle meshes
    int GetShapeCount() const { return m_Uses; }
    struct Impl;
    Impl& GetImpl() const { return *m_Impl; }

private:
    friend class PhysicsSDK;
    friend class PhysicsShape;
    PhysicsMesh();
    ~PhysicsMesh();
    PhysicsMeshType m_Type = kPhysicsMeshTriangles;
    std::vector<PhysicsVec3> m_Vertices;
    std::vector<uint16_t> m_Indices;
    int m_Uses = 0;
    bool m_Released = false;
    std::unique_ptr<Impl> m_Impl;
};

// Height fields (terrain): rows x columns samples, each a height scaled by heightScale, spaced by
// rowScale and columnScale; the field's origin is its first sample.
struct PhysicsHeightFieldDesc
{
    int rows = 0, columns = 0;
    std::vector<int16_t> samples; // rows * columns, row-major
    float heightScale = 1, rowScale = 1, columnScale = 1;
    bool IsValid() const;
};

class PhysicsHeightField
{
public:
    const PhysicsHeightFieldDesc& GetDesc() const { return m_Desc; }
    float GetHeight(int row, int column) const;

private:
    friend class PhysicsSDK;
    PhysicsHeightFieldDesc m_Desc;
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

// Joints. Each side's frame is an anchor point, a primary axis and a normal perpendicular to it,
// in its actor's space (or in world space for a side without an actor). The revolute joint turns
// about the axis (btHingeConstraint); the six-degree-of-freedom joint (btGeneric6DofSpring2Constraint)
// moves along the axis, the normal and their cross product and twists about the axis, with
// swing 1 about the normal and swing 2 about the cross product; the distance joint keeps its two
// anchors between a minimum and a maximum distance, pulled by a spring.
enum PhysicsJointKind
{
    kPhysicsJointRevolute,
    kPhysicsJointD6,
    kPhysicsJointDistance,
};

struct PhysicsJointLimit
{
    float value = 0, restitution = 0, hardness = 1;
};

struct PhysicsSoftLimit
{
    float value = 0, restitution = 0, spring = 0, damping = 0;
};

struct PhysicsMotor
{
    float velTarget = 3.4028235e38f, maxForce = 0;
    int freeSpin = 0;
};

enum PhysicsD6Motion
{
    kPhysicsMotionLocked = 0,
    kPhysicsMotionLimited = 1,
    kPhysicsMotionFree = 2,
};

// driveType bits: 1 position (a spring towards the target), 2 velocity (a motor).
struct PhysicsDrive
{
    int driveType = 0;
    float spring = 0, damping = 0, forceLimit = 3.4028235e38f;
};

enum PhysicsJointFlags : uint32_t
{
    kJointCollisionEnabled = 1,
};

enum PhysicsRevoluteFlags : uint32_t
{
    kRevoluteLimitEnabled = 1,
    kRevoluteMotorEnabled = 2,
    kRevoluteSpringEnabled = 4,
};

enum PhysicsDistanceFlags : uint32_t
{
    kDistanceMaxEnabled = 1,
    kDistanceMinEnabled = 2,
    kDistanceSpringEnabled = 4,
};

struct PhysicsJointDesc
{
    PhysicsJointKind kind = kPhysicsJointRevolute;
    PhysicsActor* actors[2] = {nullptr, nullptr};
    PhysicsVec3 localAnchor[2];
    PhysicsVec3 localAxis[2] = {{1, 0, 0}, {1, 0, 0}};
    PhysicsVec3 localNormal[2] = {{0, 1, 0}, {0, 1, 0}};
    float maxForce = 3.4028235e38f, maxTorque = 3.4028235e38f;
    uint32_t jointFlags = 0;
    void* userData = nullptr;
    int projectionMode = 0;
    float projectionDistance = 1.0f, projectionAngle = 0.0872f;

    // Revolute.
    PhysicsJointLimit limitLow, limitHigh; // radians
    PhysicsMotor motor;                    // radians per second
    PhysicsSpring spring;                  // revolute: target in radians; distance: the spring
    uint32_t revoluteFlags = 0;

    // Six degrees of freedom.
    int xMotion = kPhysicsMotionFree, yMotion = kPhysicsMotionFree, zMotion = kPhysicsMotionFree;
    int swing1Motion = kPhysicsMotionFree, swing2Motion = kPhysicsMotionFree, twistMotion = kPhysicsMotionFree;
    PhysicsSoftLimit linearLimit, swing1Limit, swing2Limit, twistLimitLow, twistLimitHigh;
    PhysicsDrive xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
    PhysicsVec3 drivePosition;
    PhysicsQuat driveOrientation;
    PhysicsVec3 driveLinearVelocity, driveAngularVelocity;
    uint32_t d6Flags = 0; // 1: the slerp drive instead of swing and twist

    // Distance.
    float minDistance = 0, maxDistance = 0;
    uint32_t distanceFlags = 0;

    // The kit's defaults of a kind (the D6 projection distance is 0.1, the others' 1).
    static PhysicsJointDesc Defaults(PhysicsJointKind kind);
    // The common rules (two different actors, at least one; unit axes and normals within 0.1,
    // perpendicular within 0.1; positive break limits) and the kind's own.
    bool IsValid() const;
};

class PhysicsJoint
{
public:
    PhysicsJointKind GetKind() const { return m_Desc.kind; }
    PhysicsScene& GetScene() const { return *m_Scene; }
    void* userData = nullptr;
    // The description it was made or last loaded with (the actors of a side whose actor was
    // released since read as none).
    void SaveToDesc(PhysicsJointDesc& desc) const { desc = m_Desc; }
    // False, nothing changes, for an illegal description or one of another kind.
    bool LoadFromDesc(const PhysicsJointDesc& desc);
    // Broken by the kit or left without its actors: it constrains nothing any more.
    bool IsBroken() const { return m_Broken; }
    bool IsSimulating() const { return !m_Broken && m_Attached; }
    void SetDriveOrientation(const PhysicsQuat& orientation);
    // The revolute joint's angle about its axis in radians (0 for other kinds).
    float GetAngle() const;
    // The force the joint applied in the last step.
    float GetLastForce() const { return m_LastForce; }

private:
    friend class PhysicsScene;
    friend class PhysicsActor;
    struct Impl;
    PhysicsJoint(PhysicsScene& scene, const PhysicsJointDesc& desc);
    ~PhysicsJoint();
    void Build();
    void Detach();
    PhysicsScene* m_Scene;
    PhysicsJointDesc m_Desc;
    bool m_Broken = false;
    bool m_Attached = false;
    float m_LastForce = 0;
    class btTypedConstraint* m_Constraint = nullptr;
    std::unique_ptr<Impl> m_Impl;
};

class PhysicsJointBreakReport
{
public:
    virtual ~PhysicsJointBreakReport() = default;
    // The joint broke in the last step (it stays allocated until released); force is what it bore.
    virtual void OnJointBreak(PhysicsJoint* joint, float force) = 0;
};

// Character controllers: an upright capsule on a kinematic actor of its own (its one shape),
// moved by sweeps of the capsule through the scene that slide along what they meet, climb steps
// up to stepOffset and do not climb slopes steeper than the slope limit.
enum PhysicsControllerFlags : uint32_t
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    kControllerCollisionDown = 4,
};

struct PhysicsControllerHit
{
    PhysicsController* controller = nullptr;
    PhysicsShape* shape = nullptr;
    PhysicsVec3 point, normal, direction;
    float length = 0;
};

class PhysicsControllerHitReport
{
public:
    virtual ~PhysicsControllerHitReport() = default;
    virtual void OnShapeHit(const PhysicsControllerHit& hit) = 0;
};

struct PhysicsControllerDesc
{
    PhysicsVec3 position;     // the capsule's centre
    float radius = 0.5f;
    float height = 1.0f;      // between the centres of the caps
    float slopeLimit = 0.707f; // the cosine of the steepest walkable slope
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    PhysicsControllerHitReport* hitReport = nullptr;
    void* userData = nullptr;
    // Sizes finite and positive, slope limit, skin width and step offset finite and not negative.
    bool IsValid() const;
};

class PhysicsController
{
public:
    void* userData = nullptr;
    PhysicsActor* GetActor() const { return m_Actor; }
    // Moves by the displacement, meeting the shape groups of groupsMask; a move shorter than
    // minDistance is not made. Answers the collision flags of the move.
    uint32_t Move(const PhysicsVec3& displacement, uint32_t groupsMask, float minDistance);
    bool SetPosition(const PhysicsVec3& position);
    PhysicsVec3 GetPosition() const { return m_Position; }
    bool SetRadius(float radius);
    bool SetHeight(float height);
    float GetRadius() const { return m_Desc.radius; }
    float GetHeight() const { return m_Desc.height; }
    // Off: moves pass through everything.
    void SetCollision(bool on) { m_Collision = on; }
    // Nothing cached between moves; kept for callers that tell the controller the scene changed.
    void ReportSceneChanged() {}

private:
    friend class PhysicsScene;
    PhysicsController(PhysicsScene& scene, const PhysicsControllerDesc& desc, PhysicsActor* actor);
    bool Sweep(const PhysicsVec3& from, const PhysicsVec3& to, uint32_t groupsMask, float& fraction, PhysicsVec3& normal,
               PhysicsVec3& point, PhysicsShape*& shape) const;
    PhysicsScene* m_Scene;
    PhysicsControllerDesc m_Desc;
    PhysicsActor* m_Actor;
    PhysicsVec3 m_Position;
    bool m_Collision = true;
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

    PhysicsMesh* GetMesh() const { return m_Desc.mesh; }
    uint32_t GetMeshFlags() const { return m_Desc.meshFlags; }
    // Wheel shapes: the description (false, nothing changes, for an illegal one) and the contact
    // of the last step.
    const PhysicsWheelDesc& GetWheel() const { return m_Desc.wheel; }
    bool SetWheel(const PhysicsWheelDesc& wheel);
    bool GetWheelContact(PhysicsVec3& point, float& suspensionForce) const;

private:
    friend class PhysicsActor;
    friend class PhysicsScene;
    friend class PhysicsController;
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
    // Bullet's object of the actor (a btRigidBody when dynamic), for the kit's cloth.
    class btCollisionObject* GetCollisionObject() const;

private:
    friend class PhysicsSDK;
    friend class PhysicsScene;
    friend class PhysicsShape;
    friend class PhysicsJoint;
    friend class PhysicsController;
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
    void SetJointBreakReport(PhysicsJointBreakReport* report) { m_JointBreakReport = report; }

    // Null for an illegal description (the kit's rules) or actors of another scene.
    PhysicsJoint* CreateJoint(const PhysicsJointDesc& desc);
    // Unknown joints (and null) are ignored.
    void ReleaseJoint(PhysicsJoint* joint);
    const std::vector<PhysicsJoint*>& GetJoints() const { return m_Joints; }

    // Null for an illegal description.
    PhysicsController* CreateController(const PhysicsControllerDesc& desc);
    void ReleaseController(PhysicsController* controller);
    const std::vector<PhysicsController*>& GetControllers() const { return m_Controllers; }

    // The closest hit; false for a zero or non-finite direction (no query is made).
    bool RaycastClosest(const PhysicsRaycastQuery& query, PhysicsRaycastHit& hit) const;
    // Every hit along the ray, nearest first.
    std::vector<PhysicsRaycastHit> RaycastAll(const PhysicsRaycastQuery& query) const;
    // Every shape of the groups overlapping the box, none left out.
    std::vector<PhysicsShape*> OverlapBox(const PhysicsPose& pose, const PhysicsVec3& halfExtents,
                                          uint32_t groupsMask = 0xFFFFFFFF) const;

    struct Impl;
    Impl& GetImpl() const { return *m_Impl; }
    // Bullet's world of the scene, for the kit's cloth (PhysicsCloth.h).
    class btSoftRigidDynamicsWorld& GetSoftWorld() const;

private:
    friend class PhysicsSDK;
    friend class PhysicsActor;
    friend class PhysicsShape;
    friend class PhysicsJoint;
    friend class PhysicsController;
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
    PhysicsJointBreakReport* m_JointBreakReport = nullptr;
    std::vector<PhysicsJoint*> m_Joints;
    std::vector<PhysicsController*> m_Controllers;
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

    // A mesh of the cooked data of the type; null for data that is not such a mesh.
    PhysicsMesh* CreateMesh(PhysicsMeshType type, const uint8_t* data, size_t size);
    // Unknown meshes and null are ignored; one still used by shapes goes with the last of them.
    void ReleaseMesh(PhysicsMesh* mesh);
    int GetMeshCount() const { return int(m_Meshes.size()); }
    PhysicsHeightField* CreateHeightField(const PhysicsHeightFieldDesc& desc);
    void ReleaseHeightField(PhysicsHeightField* field);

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
    std::vector<PhysicsMesh*> m_Meshes;
    std::vector<std::unique_ptr<PhysicsHeightField>> m_HeightFields;
    friend class PhysicsMesh;
    friend class PhysicsShape;
    void DropMesh(PhysicsMesh* mesh);
};
