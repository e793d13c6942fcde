#pragma once
// InteractiveCloth (class id 160, base Cloth): a free cloth mesh simulated in world space in the
// main scene. It collides with the scene's colliders, can be attached to colliders, can hold an
// inner pressure and can tear; ClothRenderer on the same game object draws it.
//
// Stored form after the Cloth fields: "m_Mesh" (PPtr<Mesh>), "m_Friction", "m_Density",
// "m_Pressure", "m_CollisionResponse", "m_AttachmentTearFactor", "m_AttachmentResponse",
// "m_TearFactor" (float), "m_AttachedColliders" (vector of ClothAttachment: "m_Collider"
// PPtr<Collider>, "m_TwoWayInteraction", "m_Tearable" bool; no alignment between entries). The
// remap pass visits m_Mesh and every collider.
//
// The kit cloth is made when an active object wakes, anew when the mesh, the tearability or the
// density changes on a live cloth, and released on deactivation and destruction. Attachments are
// made at creation only; a missing collider or one without a kit shape is skipped. A torn cloth
// loses its pressure until it is made anew. Density must stay positive for the kit: a value <= 0
// is stored as 0.00001.
//
// Main thread only.

#include <vector>

#include "Runtime/Physics/Cloth.h"

class Collider;

namespace Orvel
{
struct ClothAttachment
{
    PPtr<Collider> m_Collider;
    bool m_TwoWayInteraction = false;
    bool m_Tearable = false;

    static const char* GetTypeString() { return "ClothAttachment"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class InteractiveCloth : public Cloth
{
public:
    DECLARE_OBJECT_CLASS(InteractiveCloth, Cloth)

    InteractiveCloth(MemoryLabel label, ObjectCreationMode mode);
    ~InteractiveCloth() override;
    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void FixedUpdate() override;

    void UpdateRenderData() override;
    void Suspend() override;
    void Resume() override;
    void Create() override;

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    float GetFriction() const { return m_Friction; }
    float GetDensity() const { return m_Density; }
    float GetPressure() const { return m_Pressure; }
    float GetCollisionResponse() const { return m_CollisionResponse; }
    float GetAttachmentTearFactor() const { return m_AttachmentTearFactor; }
    float GetAttachmentResponse() const { return m_AttachmentResponse; }
    float GetTearFactor() const { return m_TearFactor; }
    bool IsTorn() const { return m_Torn; }
    // The farthest a particle is now from where it was when the kit cloth was made, and the most
    // that has been at any fixed step since.
    float GetLargestDisplacement() const;
    float GetPeakDisplacement() const { return m_PeakDisplacement; }
    void SetFriction(float value);
    void SetDensity(float value);
    void SetPressure(float value);
    void SetCollisionResponse(float value);
    void SetTearFactor(float value);
    void SetAttachmentTearFactor(float value);
    void SetAttachmentResponse(float value);
    // Pins the cloth to the collider's shape (made when the collider is active and enabled); true
    // without a collider, false when it has no shape.
    bool AttachToCollider(Collider* collider, bool tearable, bool twoWay);

    std::vector<ClothAttachment> m_AttachedColliders;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void CheckTearing();

    float m_Friction = 0.5f;
    float m_Density = 1.0f;
    float m_Pressure = 0.0f;
    float m_CollisionResponse = 0.0f;
    float m_AttachmentTearFactor = 0.5f;
    float m_AttachmentResponse = 0.2f;
    float m_TearFactor = 0.0f;
    Mesh* m_MeshInUse = nullptr;
    int m_MeshInUseID = 0;
    bool m_Torn = false;
    std::vector<Vector3f> m_StartPositions;
    float m_PeakDisplacement = 0.0f;
    BehaviourListNode m_FixedNode{this};
};

// Kit cloths in the main scene now, and the farthest any of their particles has moved from where
// it was when its cloth was made (at any fixed step), for the run's summary.
int CountInteractiveCloths();
float LargestInteractiveClothDisplacement();
} // namespace Orvel
