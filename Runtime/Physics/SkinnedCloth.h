#pragma once
// SkinnedCloth (class id 163, base Cloth): cloth made of the mesh of the skinned mesh renderer on
// its game object. Every rendered frame the renderer skins its vertices on the CPU and hands them
// over (IPhysics::SetUpSkinnedCloth); each simulation particle is tied to its skinned position by
// its constrain coefficients (how far it may leave it, and a collision sphere behind the skinned
// surface), the cloth is simulated once per frame in one of the physics manager's cloth scenes by
// a worker job, and the simulated vertices are written back into the renderer's skinned buffer
// before it draws.
//
// The renderer skins the cloth pass relative to its root bone's position only (world
// orientation), so the cloth is simulated in a frame that moves with the root: the root's motion
// is added back as external acceleration, a drag term from its velocity (weight
// m_WorldVelocityScale) and an inertial term from its acceleration (m_WorldAccelerationScale).
// The write-back turns the vertices into the root's own orientation, which the renderer draws in.
//
// Stored form after the Cloth fields: "m_WorldVelocityScale", "m_WorldAccelerationScale" (float),
// "m_Coefficients" (vector of ClothConstrainCoefficients: "maxDistance", "maxDistanceBias",
// "collisionSphereRadius", "collisionSphereDistance", 16 bytes each). The coefficients are one per
// simulation vertex: resizing adds (0.05, 0, 0.5, 0).
//
// Enabling fades the constraint freedom in: every maxDistance sent to the kit is scaled by a
// weight that moves from 0 to 1 in 0.1 s. The cloth does not collide with the scene's shapes and
// does not fall asleep by itself (its ties move with the skinning every frame). When the kit
// refuses the cloth, the renderer draws its plain skinned vertices.
//
// Main thread, except WriteBack, which the cloth job of the cloth's scene runs.

#include <vector>

#include "Runtime/Core/Matrix3x3f.h"
#include "Runtime/Physics/Cloth.h"

class SkinnedMeshRenderer;
class Transform;

namespace Orvel
{
struct ClothConstrainCoefficients
{
    float maxDistance = 0.05f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.5f;
    float collisionSphereDistance = 0.0f;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(maxDistanceBias, "maxDistanceBias");
        transfer.Transfer(collisionSphereRadius, "collisionSphereRadius");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

class SkinnedCloth : public Cloth
{
public:
    DECLARE_OBJECT_CLASS(SkinnedCloth, Cloth)

    SkinnedCloth(MemoryLabel label, ObjectCreationMode mode);
    ~SkinnedCloth() override;
    DECLARE_OBJECT_SERIALIZE()
    void Reset() override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void Create() override;
    void DestroyKitCloth() override;

    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldVelocityScale(float value) { m_WorldVelocityScale = value; }
    void SetWorldAccelerationScale(float value) { m_WorldAccelerationScale = value; }
    std::vector<ClothConstrainCoefficients>& GetCoefficients() { return m_Coefficients; }
    // Resizes the coefficients to the simulation vertex count and sends them to the kit, every
    // maxDistance scaled by the fade weight.
    void ApplyCoefficients();
    float GetConstraintWeight() const { return m_Weight; }

    // The renderer's skinned vertices (element i at byte i * stride of each buffer; normals and
    // tangents may be null): they become the particles' ties; the first hand-over after creation
    // or enabling also places the particles there.
    void ReceiveSkinnedVertices(void* positions, void* normals, void* tangents, int stride);
    // After the cloth's scene was simulated: the simulated vertices into the hand-over buffers, in
    // the root's orientation.
    void WriteBack();

    // The skinned cloths that have a kit cloth now, and the farthest any particle hangs from its
    // skinned position, for the run's summary.
    static int CountKitCloths();
    static float LargestSwing();
    float GetLargestSwing() const { return m_LargestSwing; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    SkinnedMeshRenderer* GetRenderer() const;
    Transform* GetRoot() const;
    void LinkRenderer(bool link);
    // Rotates the hand-over buffers' vertices by the inverse root rotation (the simulation arrays
    // through the remap when simulated is true, the buffers' own skinned vertices otherwise).
    void RotateIntoRoot(bool simulated);

    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1.0f;
    std::vector<ClothConstrainCoefficients> m_Coefficients;

    float m_Weight = 0.0f;
    float m_TargetWeight = 1.0f;
    float m_FadeTime = 0.1f;
    bool m_FirstHandOver = true;
    uint8_t* m_HandOverPositions = nullptr;
    uint8_t* m_HandOverNormals = nullptr;
    uint8_t* m_HandOverTangents = nullptr;
    int m_HandOverStride = 0;
    Matrix3x3f m_InverseRootRotation = Matrix3x3f::identity();
    Vector3f m_LastRootPosition = Vector3f::zero();
    Vector3f m_LastRelativeVelocity = Vector3f::zero();
    float m_LargestSwing = 0.0f;
    int m_RefusedMeshID = 0; // the mesh (and its vertex count) that made no simulation mesh
    size_t m_RefusedVertexCount = 0;
    BehaviourListNode m_LateNode{this};
};
} // namespace Orvel
