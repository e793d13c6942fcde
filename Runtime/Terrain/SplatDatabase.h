#pragma once
// SplatDatabase: a terrain's texture layers (splats), the alpha textures that weigh them (layer i
// in channel i % 4 of alpha texture i / 4) and the base map: one low-resolution texture blended
// from the layers on the CPU, drawn on far patches. The base map is computed with 16.16 fixed-point
// steps over each layer's mip level chosen so that about one texel lands on one base-map pixel;
// each channel's weighted sum saturates at 255.
//
// Main thread, except ComputeBaseMap(false), which the loading thread may run before the texture
// is registered.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Vector2f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"

class TerrainData;
class Texture2D;

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15.0f, 15.0f};
    Vector2f tileOffset{0.0f, 0.0f};

    static const char* GetTypeString() { return "SplatPrototype"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(normalMap, "normalMap");
        transfer.Transfer(tileSize, "tileSize", 0x200000);
        transfer.Transfer(tileOffset, "tileOffset", 0x200000);
    }
};

class SplatDatabase
{
public:
    // Layers beyond this many (32 passes of four) are not drawn.
    static constexpr int kMaxLayers = 128;

    explicit SplatDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    static const char* GetTypeString() { return "SplatDatabase"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Splats, "m_Splats");
        transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
        transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
        transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
    }

    std::vector<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    std::vector<PPtr<Texture2D>>& GetAlphaTextureRefs() { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    void SetAlphamapResolution(int resolution) { m_AlphamapResolution = resolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetBaseMapResolution(int resolution) { m_BaseMapResolution = resolution; }
    int GetLayerCount() const { return int(m_Splats.size()); }
    // Alpha textures n layers need: ceil(n / 4).
    static int AlphaTextureCount(int layers) { return (layers + 3) / 4; }

    Texture2D* GetAlphaTexture(int index) const;
    Texture2D* GetBaseMap() const { return m_BaseMap; }
    bool IsBaseMapDirty() const { return m_BaseMapDirty; }
    void SetBaseMapDirty() { m_BaseMapDirty = true; }

    // Unless mode bit 2 is set: grows the alpha list to the layers' need and makes every entry
    // that does not resolve (alpha 0 covered by layer 0, the others empty); marks the base map
    // dirty.
    void CreateMissingAlphaTextures(int mode);
    // The alpha layers interleaved (pixel p, layer l at p * layers + l), R x R pixels; reports
    // missing or mis-sized alpha textures, whose layers read 0.
    void ReadAlphaLayers(std::vector<uint8_t>& out);
    // Blends the base map (see the file comment); register gives it an instance id.
    void ComputeBaseMap(bool registerTexture);
    void ComputeBaseMapIfDirty()
    {
        if (m_BaseMapDirty)
            ComputeBaseMap(true);
    }
    void RegisterBaseMap();

    int GetOwnerInstanceID() const;

private:
    // Named "SplatAlpha <index>".
    Texture2D* CreateAlphaTexture(int index, float r, float g, float b, float a);

    TerrainData* m_Owner;
    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    int32_t m_AlphamapResolution = 512;
    int32_t m_BaseMapResolution = 512;
    Texture2D* m_BaseMap = nullptr;
    bool m_BaseMapDirty = true;
};
