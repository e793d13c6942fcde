#pragma once
// Terrain (a Behaviour): places a TerrainData in the scene at its game object's position. While
// enabled its TerrainEntry is registered with the terrain manager (drawn for every camera whose
// mask holds the object's layer) and its game object is a user of the asset, told of changes
// ("OnTerrainChanged": a reload rebuilds its renderers).
//
// Stored form after the Behaviour part: m_TerrainData (PPtr<TerrainData>), m_PixelError,
// m_BasemapDistance (floats), m_CastShadows (byte, aligned), m_MaterialTemplate (PPtr<Material>).
//
// Main thread only.

#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"

class Material;

class Terrain : public Behaviour
{
public:
    DECLARE_OBJECT_CLASS(Terrain, Behaviour)

    Terrain(MemoryLabel label, ObjectCreationMode mode);
    ~Terrain() override;

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    static void InitializeClass();

    void SetTerrainData(TerrainData* data);
    TerrainData* GetTerrainData() const { return m_TerrainData; }
    void SetPixelError(float error);
    void SetBasemapDistance(float distance);
    void SetMaterialTemplate(Material* material);
    void SetCastShadows(bool cast);
    TerrainEntry& GetEntry() { return m_Entry; }
    // An "OnTerrainChanged" flag word reached the component.
    void TerrainChanged(int flags);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void ApplySettings();

    PPtr<TerrainData> m_TerrainData;
    float m_PixelError = 5.0f;
    float m_BasemapDistance = 1000.0f;
    bool m_CastShadows = true;
    PPtr<Material> m_MaterialTemplate;
    TerrainEntry m_Entry;
    bool m_Registered = false;
};
