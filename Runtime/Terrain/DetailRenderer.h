#pragma once
// DetailRenderer: one terrain's grass and detail meshes drawn for one camera. Each render picks
// the detail patches within the detail distance, has the detail database build a mesh per patch
// and render mode on first use, keeps those meshes while the patch stays in range, culls them by
// distance and frustum and hands the visible ones to the camera as one-frame mesh renderers with
// the values that wave and fade the grass in the detail shaders. Meshes of patches that left the
// range are destroyed at the end of the same render.
//
// Main thread only.

#include <map>

#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class Camera;
class Material;
class Mesh;
class TerrainData;

struct DetailPatchEntry
{
    int meshID = 0; // the patch mesh (owned), by instance id; 0 when the patch has none for the mode
    bool visible = false;
    bool isEmpty = false;
    bool isInitialized = false;
    int lastUsedFrame = 0;
    int x = 0, z = 0;
};

class DetailRenderer
{
public:
    DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position, int lightmapIndex);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    // Destroys every cached patch mesh (the heights changed).
    void ClearPatchCaches();
    // Draws the patches within distance for the camera; density is clamped to 0..1. Returns the
    // number of patch meshes handed to the camera.
    int Render(Camera* camera, float distance, int layer, float density);
    DetailPatchEntry& GetPatch(int x, int z, int renderMode, float density);
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    Material* GetMaterial(int renderMode) const;
    size_t GetCachedPatchCount(int renderMode) const { return m_PatchCaches[renderMode].size(); }
    float GetWaveTime() const { return m_WaveTime; }

private:
    int m_MaterialIDs[kDetailRenderModeCount] = {};
    PPtr<TerrainData> m_TerrainData;
    Vector3f m_TerrainSize{0, 0, 0};
    int m_LightmapIndex = -1;
    std::map<int, DetailPatchEntry> m_PatchCaches[kDetailRenderModeCount];
    Vector3f m_TerrainPosition;
    int m_FrameCounter = 0;
    float m_WaveTime = 0;
};
