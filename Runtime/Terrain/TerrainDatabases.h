#pragma once
// The stored records of a terrain's detail (grass) and tree databases. Both are transferred
// inside the detail database's node of TerrainData; this build keeps their fields and reads tree
// instances for the terrain collider's tree capsules, but draws no details or trees.

#include <cstdint>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"

class GameObject;
class Texture2D;

struct DetailPatch
{
    AABB bounds;
    std::vector<uint8_t> layerIndices;
    std::vector<uint8_t> numberOfObjects;

    static const char* GetTypeString() { return "DetailPatch"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Align();
        transfer.Transfer(numberOfObjects, "numberOfObjects");
        transfer.Align();
    }
};

struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1, maxWidth = 2, minHeight = 1, maxHeight = 2;
    float noiseSpread = 10, bendFactor = 1;
    ColorRGBAf healthyColor{67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1.0f};
    ColorRGBAf dryColor{205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1.0f};
    float lightmapFactor = 1;
    int32_t renderMode = 2;
    int32_t usePrototypeMesh = 0;

    static const char* GetTypeString() { return "DetailPrototype"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(prototype, "prototype");
        transfer.Transfer(prototypeTexture, "prototypeTexture");
        transfer.Transfer(minWidth, "minWidth");
        transfer.Transfer(maxWidth, "maxWidth");
        transfer.Transfer(minHeight, "minHeight");
        transfer.Transfer(maxHeight, "maxHeight");
        transfer.Transfer(noiseSpread, "noiseSpread");
        transfer.Transfer(bendFactor, "bendFactor");
        transfer.Transfer(healthyColor, "healthyColor");
        transfer.Transfer(dryColor, "dryColor");
        transfer.Transfer(lightmapFactor, "lightmapFactor");
        transfer.Transfer(renderMode, "renderMode");
        transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    }
};

// A tree colour stored as one packed value (r in the low byte).
struct PackedTreeColor
{
    ColorRGBA32& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = uint32_t(color.r) | (uint32_t(color.g) << 8) | (uint32_t(color.b) << 16) | (uint32_t(color.a) << 24);
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::IsReading())
            color = ColorRGBA32(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24);
    }
};

// One placed tree; position normalized to the terrain (0..1 of its size on each axis).
struct TreeInstance
{
    Vector3f position{0, 0, 0};
    float widthScale = 1, heightScale = 1;
    ColorRGBA32 color{255, 255, 255, 255};
    ColorRGBA32 lightmapColor{255, 255, 255, 255};
    int32_t index = 0;

    static const char* GetTypeString() { return "TreeInstance"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(position, "position", 0x200000);
        transfer.Transfer(widthScale, "widthScale");
        transfer.Transfer(heightScale, "heightScale");
        PackedTreeColor packedColor{color};
        transfer.Transfer(packedColor, "color");
        PackedTreeColor packedLightmap{lightmapColor};
        transfer.Transfer(packedLightmap, "lightmapColor");
        transfer.Transfer(index, "index");
    }
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1;

    static const char* GetTypeString() { return "TreePrototype"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(prefab, "prefab");
        transfer.Transfer(bendFactor, "bendFactor");
    }
};

struct TreeDatabase
{
    std::vector<TreeInstance> instances;
    std::vector<TreePrototype> prototypes;
};

// The detail database's stored fields; the tree database's two vectors travel inside its node.
struct DetailDatabase
{
    explicit DetailDatabase(TreeDatabase& trees) : treeDatabase(trees) {}

    std::vector<DetailPatch> patches;
    std::vector<DetailPrototype> prototypes;
    int32_t patchCount = 0;
    int32_t patchSamples = 8;
    std::vector<Vector3f> randomRotations;
    ColorRGBAf wavingGrassTint{0.7f, 0.6f, 0.5f, 0.0f};
    float wavingGrassStrength = 0.5f, wavingGrassAmount = 0.5f, wavingGrassSpeed = 0.5f;
    TreeDatabase& treeDatabase;
    std::vector<PPtr<Texture2D>> preloadTextureAtlasData;

    static const char* GetTypeString() { return "DetailDatabase"; }
    static constexpr bool kMightContainPPtr = true;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(patches, "m_Patches");
        transfer.Transfer(prototypes, "m_DetailPrototypes");
        transfer.Transfer(patchCount, "m_PatchCount");
        transfer.Transfer(patchSamples, "m_PatchSamples");
        transfer.Transfer(randomRotations, "m_RandomRotations", 0x200000);
        transfer.Transfer(wavingGrassTint, "WavingGrassTint");
        transfer.Transfer(wavingGrassStrength, "m_WavingGrassStrength");
        transfer.Transfer(wavingGrassAmount, "m_WavingGrassAmount");
        transfer.Transfer(wavingGrassSpeed, "m_WavingGrassSpeed");
        transfer.Transfer(treeDatabase.instances, "m_TreeInstances");
        transfer.Transfer(treeDatabase.prototypes, "m_TreePrototypes");
        transfer.Transfer(preloadTextureAtlasData, "m_PreloadTextureAtlasData");
    }
};
