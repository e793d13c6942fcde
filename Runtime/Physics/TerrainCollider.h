#pragma once
// TerrainCollider (class id 154, a Collider): a kit height-field shape over the heightmap of its
// TerrainData, at the game object's world position without rotation or scale, and (with
// m_CreateTreeColliders) one static upright capsule actor per placed tree whose prototype prefab
// carries a CapsuleCollider. It reaches the terrain only through ITerrainManager, so a scene that
// holds it loads and runs without the terrain module (no shape then). The heightmap keeps it in
// its collider list and re-creates it after the heights change.
//
// Stored form after the Collider part, aligned: m_TerrainData (PPtr<Object>, the TerrainData),
// m_CreateTreeColliders (bool).
//
// Main thread only.

#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/Collider.h"

class PhysicsShape;

class TerrainCollider : public Collider
{
public:
    DECLARE_OBJECT_CLASS(TerrainCollider, Collider)

    TerrainCollider(MemoryLabel label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    DECLARE_OBJECT_SERIALIZE()
    // Registers "OnTerrainChanged": the asset going away drops the shape.
    static void InitializeClass();

    bool SupportsMaterial() const override { return false; }
    void Create(const Rigidbody* excluded) override;
    void Cleanup() override;
    void TransformChanged(int flags) override;

    void SetTerrainData(Object* terrainData);
    Object* GetTerrainData() const;
    void SetCreateTreeColliders(bool create) { m_CreateTreeColliders = create; }
    bool GetCreateTreeColliders() const { return m_CreateTreeColliders; }
    const std::vector<PhysicsShape*>& GetTreeShapes() const { return m_TreeShapes; }
    void TerrainChanged(int flags);

protected:
    bool GetShapeWorldPose(PhysicsPose& outPose) override;

private:
    void CreateTreeColliders();
    void ReleaseTreeColliders();
    void Unlink();

    PPtr<Object> m_TerrainData;
    bool m_CreateTreeColliders = true;
    std::vector<PhysicsShape*> m_TreeShapes;
    int m_LinkedTo = 0; // the terrain data whose collider list holds this one
};
