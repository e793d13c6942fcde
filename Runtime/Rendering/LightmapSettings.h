#pragma once
// LightmapSettings (class id 157, a level manager in context slot 20): the baked lighting of a
// scene: the lightmap textures that renderers index with their lightmap index, the lightmaps mode
// (0 "Single Lightmaps", 1 "Dual Lightmaps", 2 "Directional Lightmaps"), the colour space the maps
// were baked in, and the scene's light probes. A cache keeps the device texture ids of every
// entry's three maps (0 where a reference does not resolve), rebuilt after every load and append.
//
// Stored form, after the level-manager part: m_LightProbes (PPtr<LightProbes>, kept as read), m_Lightmaps
// (vector of LightmapData: m_Lightmap, m_IndirectLightmap, both PPtr<Texture2D>), m_LightmapsMode
// (int), m_BakedColorSpace (int), m_UseDualLightmapsInForward (bool), align.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scene/GameManager.h"

class LightProbes;
class Texture2D;
class BaseRenderer;

enum LightmapsMode : int32_t
{
    kSingleLightmapsMode = 0,
    kDualLightmapsMode = 1,
    kDirectionalLightmapsMode = 2,
};

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;
    // Not stored.
    PPtr<Texture2D> m_ThirdLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LightmapSettings : public LevelGameManager
{
public:
    static constexpr int kMaxLightmaps = 254;

    DECLARE_OBJECT_CLASS(LightmapSettings, LevelGameManager)

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);

    DECLARE_OBJECT_SERIALIZE()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // Appends at most up to the 254-entry limit ("Can't append %i lightmaps, since that would
    // exceed the %i lightmaps limit. ..." when cut), then rebuilds the cache. The level loader
    // calls it for a level loaded additively.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void RebuildTextureIDs();

    // The cache: three device texture ids per entry (far, near/indirect, third), 0 where none.
    int GetTextureIDCount() const { return m_TextureIDCount; }
    const int32_t* GetTextureIDs(int entry) const { return &m_TextureIDs[static_cast<size_t>(entry) * 3]; }

    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetBakedColorSpace() const { return m_BakedColorSpace; }
    bool UseDualLightmapsInForward() const;
    void SetUseDualLightmapsInForward(bool use) { m_UseDualLightmapsInForward = use; }

    // The scene's light probes, or null. No object class stands behind the stored reference, so
    // its id is kept and written back as read, and the probes sampled are the ones handed in here
    // (not owned; the caller keeps them alive while they are set).
    LightProbes* GetLightProbes() const { return m_Probes; }
    void SetLightProbes(LightProbes* probes) { m_Probes = probes; }
    int32_t GetStoredLightProbesID() const { return m_LightProbesID; }

private:
    dynamic_array<int32_t> m_TextureIDs;
    int m_TextureIDCount = 0;
    int32_t m_LightProbesID = 0; // the stored PPtr<LightProbes>, as an instance id
    LightProbes* m_Probes = nullptr;
    std::vector<LightmapData> m_Lightmaps;
    int32_t m_LightmapsMode = kDualLightmapsMode;
    int32_t m_BakedColorSpace = 0;
    bool m_UseDualLightmapsInForward = false;
};

// The lightmap settings of context slot 20, or null.
LightmapSettings* GetLightmapSettings();
// The probes of the lightmap settings, or null.
LightProbes* GetSceneLightProbes();
// Whether the scene's light probes hold at least one cell.
bool SceneHasLightProbeCells();

// The per-object lightmap keywords and textures ("LIGHTMAP_ON"/"LIGHTMAP_OFF",
// "DIRLIGHTMAP_ON"/"DIRLIGHTMAP_OFF"; orvel_Lightmap, orvel_LightmapInd, orvel_LightmapThird,
// orvel_LightmapST and, with setMatrix, orvel_LightmapMatrix). True when the object is drawn
// lightmapped (its index names an entry with a far texture).
struct LightmapTilingOffset;
bool SetupObjectLightmaps(const LightmapSettings* settings, int lightmapIndex, const LightmapTilingOffset& tilingOffset,
                          bool setMatrix);

// The level loader's lightmap hooks (class 157): whether loaded settings carry lightmaps, their mode
// and its name (0 "Single Lightmaps", 1 "Dual Lightmaps", 2 "Directional Lightmaps", 3 "RNM"), and
// the merge of an additive level's lightmaps: the lightmap indices of the level's queued renderers
// are shifted by the scene's lightmap count (an index that would pass the last one the scene can
// hold becomes 255, none), then its lightmaps are appended to the scene's settings.
struct PlayerLevelServices;
void FillLightmapLevelServices(PlayerLevelServices& services);
