#pragma once
// The physics kit's cloth over Bullet's soft bodies: a triangle mesh cooked into a cloth mesh,
// simulated as a btSoftBody in a scene's soft-rigid world.
//
// A cloth's particles are the mesh's vertices, its stretching constraints the triangles' edges
// (their rest lengths from the cooked mesh), its bending constraints the links across one more
// edge; thickness is the soft body's collision margin, density times area its mass, pressure a
// volume force of the closed mesh. Each cloth has its own soft-body world information, whose
// gravity is the scene's (when the gravity flag is on) plus the cloth's external acceleration,
// so the acceleration applies in every internal step. Our own code on top of Bullet, run after
// every internal step: tearing (a stretching constraint longer than tear factor times its rest
// length splits one of its particles into two, the faces on the far side taking the new one, as
// long as the receive buffers have room), the maximum-distance constraints of skinned cloth (a
// particle stays within maxDistance of its constrain position and outside its collision
// sphere), sleeping (a cloth whose particles all move slower than the sleep speed for its wake
// counter stops), and the hand-over of the simulated vertices into the receive buffers.
//
// Attachments: the particles inside a shape (its world bounds grown by the thickness) follow it;
// on a body they are anchored to it (two-way: the cloth pulls the body too; tearable: the anchor
// lets go when pulled further than attachment tear factor times thickness), on a static actor
// they are pinned. Releasing the actor drops its anchors.
//
// Main thread, except that a scene with cloths may be stepped on a worker as a whole.

#include <cstdint>
#include <vector>

#include "Platform/Physics/PhysicsSDK.h"

// Cloth flags.
enum PhysicsClothFlags : uint32_t
{
    kClothPressure = 1,
    kClothStatic = 2,
    kClothDisableCollision = 4,
    kClothSelfCollision = 8,
    kClothGravity = 0x20,
    kClothBending = 0x40,
    kClothDamping = 0x100,
    kClothTwoWayCollision = 0x200,
    kClothTearable = 0x1000,
};

enum PhysicsClothMeshFlags : uint32_t
{
    kClothMesh16BitIndices = 2,
    kClothMeshTearable = 0x100,
};

enum PhysicsClothAttachmentFlags : uint32_t
{
    kClothAttachmentTwoWay = 1,
    kClothAttachmentTearable = 2,
};

struct PhysicsClothMeshDesc
{
    int vertexCount = 0;
    int triangleCount = 0;
    const PhysicsVec3* points = nullptr;  // vertexCount
    const uint16_t* triangles = nullptr;  // 3 * triangleCount
    uint32_t flags = 0;
};

// The cooked form: vertices, triangles and flags; false for no triangle, an index out of range, a
// vertex that is not finite, or more than 65,535 vertices.
bool PhysicsCookClothMesh(const PhysicsClothMeshDesc& desc, std::vector<uint8_t>& out);

class PhysicsClothMesh
{
public:
    const std::vector<PhysicsVec3>& GetVertices() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; }
    uint32_t GetFlags() const { return m_Flags; }

private:
    friend PhysicsClothMesh* PhysicsCreateClothMesh(const uint8_t*, size_t);
    friend void PhysicsReleaseClothMesh(PhysicsClothMesh*);
    std::vector<PhysicsVec3> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Flags = 0;
};

// Null for data that is not a cooked cloth mesh. A released mesh still used by cloths lives on
// until the last of them goes.
PhysicsClothMesh* PhysicsCreateClothMesh(const uint8_t* data, size_t size);
void PhysicsReleaseClothMesh(PhysicsClothMesh* mesh);
int PhysicsClothMeshCount();

// Where the kit writes the simulated cloth after every step (16-bit indices).
struct PhysicsClothReceiveBuffers
{
    PhysicsVec3* positions = nullptr;
    PhysicsVec3* normals = nullptr; // may be null
    uint32_t maxVertices = 0;
    uint32_t* vertexCount = nullptr;
    uint16_t* indices = nullptr;
    uint32_t maxIndices = 0;
    uint32_t* indexCount = nullptr;
    uint16_t* parentIndices = nullptr; // the parent of every vertex made by tearing; may be null
    uint32_t maxParentIndices = 0;
    uint32_t* parentIndexCount = nullptr;
};

struct PhysicsClothDesc
{
    PhysicsClothMesh* mesh = nullptr;
    PhysicsPose globalPose;
    float thickness = 0.01f;
    float selfCollisionThickness = 0.2f;
    float density = 1.0f;
    float bendingStiffness = 1.0f;
    float stretchingStiffness = 1.0f;
    float dampingCoefficient = 0.5f;
    float friction = 0.5f;
    float pressure = 1.0f;
    float tearFactor = 1.5f;
    float collisionResponseCoefficient = 0.2f;
    float attachmentTearFactor = 1.5f;
    float attachmentResponseCoefficient = 0.2f;
    float sleepLinearVelocity = 0.15f;
    uint32_t flags = kClothGravity;
    uint16_t collisionGroup = 0;
    PhysicsVec3 externalAcceleration;
    PhysicsClothReceiveBuffers receiveBuffers;
    void* userData = nullptr;
    // A mesh; thickness, density and stretching stiffness positive; the coefficients in [0, 1];
    // tear factors above 1 (when tearable); the mesh tearable when the cloth is.
    bool IsValid() const;
};

// One particle's freedom around its constrain position (skinned cloth).
struct PhysicsClothConstrainCoefficients
{
    float maxDistance = 0.05f, maxDistanceBias = 0, collisionSphereRadius = 0.5f, collisionSphereDistance = 0;
};

class PhysicsCloth
{
public:
    PhysicsScene& GetScene() const { return *m_Scene; }
    PhysicsClothMesh* GetClothMesh() const { return m_Desc.mesh; }
    void* userData = nullptr;

    uint32_t GetFlags() const { return m_Desc.flags; }
    void SetFlags(uint32_t flags);
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetDampingCoefficient(float value);
    void SetThickness(float value);
    void SetSelfCollisionThickness(float value);
    void SetFriction(float value);
    void SetPressure(float value);
    void SetTearFactor(float value);
    void SetAttachmentTearFactor(float value);
    void SetCollisionResponseCoefficient(float value);
    void SetAttachmentResponseCoefficient(float value);
    const PhysicsClothDesc& GetDesc() const { return m_Desc; }
    float GetDensity() const { return m_Desc.density; }
    void SetExternalAcceleration(const PhysicsVec3& acceleration);
    PhysicsVec3 GetExternalAcceleration() const { return m_Desc.externalAcceleration; }

    bool IsSleeping() const;
    void WakeUp(float wakeCounter = 0.4f);
    void PutToSleep();

    // Attaches the particles inside the shape; false when the shape is of another scene or holds
    // none of them.
    bool AttachToShape(PhysicsShape* shape, uint32_t attachmentFlags);
    int GetAttachmentCount() const;

    int GetParticleCount() const;
    // Places the particles (velocities cleared); the buffer has one entry per particle.
    void SetPositions(const void* positions, int stride);
    void GetPositions(std::vector<PhysicsVec3>& out) const;
    // Skinned cloth: where each particle is tied, its normal and its freedom (one per particle).
    void SetConstrainPositions(const void* positions, int stride);
    void SetConstrainNormals(const void* normals, int stride);
    void SetConstrainCoefficients(const PhysicsClothConstrainCoefficients* coefficients, int count);

    struct Impl;

private:
    friend PhysicsCloth* PhysicsCreateCloth(PhysicsScene& scene, const PhysicsClothDesc& desc);
    friend void PhysicsReleaseCloth(PhysicsCloth* cloth);
    friend struct PhysicsClothHooks;
    PhysicsCloth(PhysicsScene& scene, const PhysicsClothDesc& desc);
    ~PhysicsCloth();
    PhysicsScene* m_Scene;
    PhysicsClothDesc m_Desc;
    Impl* m_Impl;
};

// Null for an illegal description.
PhysicsCloth* PhysicsCreateCloth(PhysicsScene& scene, const PhysicsClothDesc& desc);
// Unknown cloths (and null) are ignored.
void PhysicsReleaseCloth(PhysicsCloth* cloth);
// The scene's cloths, in creation order.
const std::vector<PhysicsCloth*>& PhysicsGetCloths(const PhysicsScene& scene);

// Called by the scene (Platform/Physics only).
struct PhysicsClothHooks
{
    static void BeforeStep(PhysicsScene& scene);
    static void AfterStep(PhysicsScene& scene, float dt);
    static void ForgetActor(PhysicsScene& scene, PhysicsActor* actor);
    static void ReleaseAll(PhysicsScene& scene);
    // Whether a cloth's soft body meets an actor (its solid shapes) or another cloth's soft body.
    static bool PairMeets(const class btCollisionObject* cloth, const PhysicsActor* actor, const class btCollisionObject* otherCloth);
};
