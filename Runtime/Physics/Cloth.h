#pragma once
// Cloth (class id 183, base Behaviour, abstract): what InteractiveCloth (a free cloth in the main
// scene) and SkinnedCloth (cloth that follows a skinned mesh) share: the common settings and their
// kit mapping, the mesh data (the welded simulation mesh, the receive buffers the kit writes, the
// render view), the cooking of the kit cloth mesh, the per-fixed-step external and random
// acceleration, and sleeping while disabled or invisible (a count of reasons).
//
// Stored form after the Behaviour part: "m_BendingStiffness", "m_StretchingStiffness",
// "m_Damping", "m_Thickness" (float), "m_UseGravity", "m_SelfCollision" (bool), aligned,
// "m_ExternalAcceleration", "m_RandomAcceleration" (Vector3f).
//
// Setters validate (errors "value must be greater than 0", "value must be greater than or equal
// to 0", "value must be smaller than or equal to 1"), store the clamped value, mark a wake for the
// next fixed step when it changed and apply it to the kit cloth. Thickness and stretching
// stiffness must stay positive for the kit to take the cloth: a value <= 0 is stored as 0.00001.
//
// The mesh data: the mesh's triangles (strips expanded, degenerate triangles after welding
// dropped) on its welded positions are the simulation mesh. A separate render view (the mesh's own
// vertices, each showing its simulation vertex through the remap) is kept when the welded
// duplicates differ from their first occurrence in a UV set or colour; otherwise the simulation
// arrays are drawn. Vertices made by tearing take the attributes of their parent's render vertex,
// and the render triangles follow the kit's (corners the kit moved to new vertices go to those
// vertices' render copies). A cloth's capacity (vertices or indices times the tear capacity) must
// fit 16-bit indices.
//
// The random acceleration draws from one generator shared by all cloths (xorshift128), seeded with
// 1 at start-up and after every level load.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/Behaviours/BehaviourManager.h"

class PhysicsCloth;
class PhysicsClothMesh;
class PhysicsScene;
struct PhysicsClothDesc;
struct PhysicsClothReceiveBuffers;

namespace Orvel
{
// The shared generator of the cloths' random acceleration.
struct ClothRandom
{
    uint32_t x = 0, y = 0, z = 0, w = 0;
    void Seed(uint32_t seed);
    uint32_t Next();
    // (w & 0x7FFFFF) times 2^-23 (the float with bits 0x34000001, as stored): may round up to 1.
    float NextFloat();
};
ClothRandom& GetClothRandom();

class Cloth : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Cloth, Behaviour)

    Cloth(MemoryLabel label, ObjectCreationMode mode);
    ~Cloth() override;
    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    void FixedUpdate() override;
    void SetEnabled(bool enabled) override;

    static void InitializeClass();
    static void CleanupClass();

    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetDamping() const { return m_Damping; }
    float GetThickness() const { return m_Thickness; }
    bool GetUseGravity() const { return m_UseGravity; }
    bool GetSelfCollision() const { return m_SelfCollision; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetThickness(float value);
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetDamping(float value);
    void SetUseGravity(bool value);
    void SetSelfCollision(bool value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);

    // One more (up) or one fewer reason to keep the cloth asleep.
    void ChangeSuspendCount(bool up);
    int GetSuspendCount() const { return m_SuspendCount; }
    bool GetWakePending() const { return m_WakePending; }

    // The renderer pulls the kit's latest output into the render view (torn vertices included).
    virtual void UpdateRenderData();
    virtual void Suspend();
    virtual void Resume();
    virtual void Create() = 0;
    virtual void DestroyKitCloth();

    PhysicsCloth* GetKitCloth() const { return m_KitCloth; }

    // --- The mesh data ---
    const std::vector<Vector3f>& GetRenderPositions() const { return m_RemapForRender ? m_RenderPositions : m_Positions; }
    const std::vector<Vector3f>& GetRenderNormals() const { return m_RemapForRender ? m_RenderNormals : m_Normals; }
    const std::vector<uint16_t>& GetRenderIndices() const { return m_RemapForRender ? m_RenderIndices : m_Indices; }
    std::vector<Vector2f>& GetUV() { return m_UV; }
    std::vector<Vector2f>& GetUV2() { return m_UV2; }
    std::vector<ColorRGBA32>& GetColors() { return m_Colors; }
    std::vector<MeshTangent>& GetTangents() { return m_Tangents; }
    const std::vector<uint16_t>& GetRemap() const { return m_Remap; }
    bool UsesRemapForRender() const { return m_RemapForRender; }
    uint32_t GetSimulationVertexCount() const { return m_SimVertexCount; }
    uint32_t GetSimulationIndexCount() const { return m_SimIndexCount; }
    uint32_t GetRenderVertexCount() const { return m_RenderVertexCount; }
    uint32_t GetRenderIndexCount() const { return m_RenderIndexCount; }
    // The kit's vertex count; non-zero marks fresh simulation data (the renderer clears it).
    uint32_t GetKitVertexCount() const { return m_KitVertexCount; }
    void ClearKitVertexCount() { m_KitVertexCount = 0; }
    const std::vector<Vector3f>& GetSimulationPositions() const { return m_Positions; }

protected:
    // Fills the mesh data from m_Mesh (see above); false, nothing changed, when it has none.
    bool SetupMeshData(bool worldSpace, bool simulationOnly, int tearCapacity);
    PhysicsClothMesh* CookClothMesh(bool tearable);
    void FillReceiveBuffers(PhysicsClothReceiveBuffers& buffers);
    // The common part of the kit description; false when the mesh could not be cooked.
    bool SetupClothDesc(PhysicsClothDesc& desc, bool tearable);
    // Releases the kit cloth and its mesh.
    void ReleaseKitCloth();

    void AddToManager() override;
    void RemoveFromManager() override;

    float m_BendingStiffness = 0.0f;
    float m_StretchingStiffness = 1.0f;
    float m_Damping = 0.0f;
    float m_Thickness = 0.2f;
    bool m_UseGravity = true;
    bool m_SelfCollision = false;
    Vector3f m_ExternalAcceleration = Vector3f::zero();
    Vector3f m_RandomAcceleration = Vector3f::zero();
    PPtr<Mesh> m_Mesh;

    PhysicsCloth* m_KitCloth = nullptr;
    PhysicsScene* m_KitScene = nullptr;
    int m_SuspendCount = 0;
    bool m_PutToSleep = false;
    bool m_WakePending = false;

    // Simulation arrays (the kit's receive buffers, sized for the tear capacity).
    std::vector<Vector3f> m_Positions, m_Normals;
    std::vector<uint16_t> m_Indices, m_ParentIndices;
    std::vector<uint16_t> m_Remap;            // mesh vertex -> simulation vertex
    std::vector<uint16_t> m_SimToRender;      // simulation vertex -> one render vertex showing it
    std::vector<uint16_t> m_CookedIndices;    // the simulation triangles as cooked
    std::vector<uint16_t> m_MeshRenderIndices; // the mesh's own triangles, as cooked
    bool m_RemapForRender = false;
    std::vector<Vector3f> m_RenderPositions, m_RenderNormals;
    std::vector<uint16_t> m_RenderIndices;
    std::vector<Vector2f> m_UV, m_UV2;
    std::vector<ColorRGBA32> m_Colors;
    std::vector<MeshTangent> m_Tangents;
    uint32_t m_CookedVertexCount = 0;
    uint32_t m_SimVertexCount = 0, m_SimIndexCount = 0;
    uint32_t m_KitVertexCount = 0, m_KitIndexCount = 0, m_KitParentIndexCount = 0;
    uint32_t m_RenderVertexCount = 0, m_RenderIndexCount = 0;

private:
    BehaviourListNode m_FixedNode{this};
};

// Applies a setter's range rule: the value clamped and the messages logged.
float ValidateClothValue(float value, bool positive, bool atMostOne);

// The largest external or random acceleration a cloth takes (a thousand times gravity): beyond
// it a few of the solver's steps would carry the particles past the float range.
constexpr double kMaxClothAcceleration = 1e4;
// An acceleration's rule: a value that is not finite gives zero, a longer one is shortened to
// the largest; the messages logged.
Vector3f ValidateClothAcceleration(const Vector3f& value);
} // namespace Orvel
