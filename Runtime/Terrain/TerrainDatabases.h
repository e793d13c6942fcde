#pragma once
// The stored records of a terrain's detail (grass) and tree databases. Both are transferred
// inside the detail database's node of TerrainData. Their run-time halves: the detail database's
// prototype meshes, atlas and patch meshes (DetailDatabase.cpp, DetailPatchMesh.cpp) and the tree
// database's prototype records and instance check (TreeDatabase.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/AABB.h"
#include "Runtime/Core/ColorRGBA.h"
#include "Runtime/Core/Vector2f.h"
#include "Runtime/Core/Vector3f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathTransfer.h"

class GameObject;
class Material;
class Mesh;
class TerrainData;
class Texture2D;

// A rectangle in atlas texture coordinates.
struct AtlasRectf
{
    float x = 0, y = 0, width = 0, height = 0;
};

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

// The terrain's trees: the stored prototypes and instances, and per prototype a run-time record
// (copies of the prefab's materials, their billboard twins, derived sizes) that the tree renderer
// and the imposter texture read.
struct TreeDatabase
{
    TreeDatabase() = default;
    ~TreeDatabase() { DestroyPrototypes(); }
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    std::vector<TreeInstance> instances;
    std::vector<TreePrototype> prototypes;

    struct Prototype
    {
        PPtr<GameObject> prefab;
        PPtr<Mesh> mesh;
        std::vector<float> halfOverCutoff;
        std::vector<Material*> materials;
        std::vector<ColorRGBAf> originalColors;
        std::vector<Material*> imposterMaterials;
        float treeHeight = 1, treeVisibleHeight = 1, treeWidth = 1, treeAspectRatio = 1;
        AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        float bendFactor = 0;

        // Reads the prefab (its mesh filter, first renderer and materials); reports a missing
        // prefab (an error naming the asset) or an unusable one (a warning) and stays unusable.
        void Set(PPtr<GameObject> prefabReference, float bend, TerrainData* owner);
        // Copies the source into slot index; false when its shader has no "BillboardShader".
        bool SetMaterial(size_t index, Material& source);
        void Destroy();
        bool IsUsable() const { return !materials.empty(); }
    };
    std::vector<Prototype> runtimePrototypes;
    TerrainData* owner = nullptr;

    // Rebuilds every prototype record from the stored prototypes, then tells the asset's users.
    void RefreshPrototypes();
    // Clamps instance positions to 0..1 and removes instances naming no prototype, reporting
    // each such index once, in ascending order.
    void ValidateTrees();
    void DestroyPrototypes();
    // World position and box of instance t (terrain position + size x the normalized position).
    Vector3f GetWorldPosition(const TreeInstance& tree, const Vector3f& terrainPosition, const Vector3f& terrainSize) const;
    AABB GetTreeBounds(const TreeInstance& tree, const Vector3f& worldPosition) const;
};

// A seeded xorshift128 generator: the detail patches' per-cell random numbers.
struct DetailRand
{
    uint32_t x = 0, y = 0, z = 0, w = 0;
    explicit DetailRand(uint32_t seed = 0) { Seed(seed); }
    void Seed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float NextFloat() { return float(Next() & 0x7FFFFF) * (1.0f / 8388608.0f); }
};

// How a detail prototype is drawn (DetailPrototype::renderMode).
enum DetailRenderMode
{
    kDetailBillboardGrass = 0,
    kDetailVertexLitMesh = 1,
    kDetailWavingGrass = 2,
    kDetailRenderModeCount = 3,
};

// The detail database's stored fields (the tree database's two vectors travel inside its node)
// and its run-time half: per prototype a small mesh (a prefab's mesh or the built-in grass quad)
// with its UVs in the atlas of all prototype textures, and the patch meshes built on request.
struct DetailDatabase
{
    explicit DetailDatabase(TreeDatabase& trees) : treeDatabase(trees) {}
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    // The extracted geometry of one prototype (empty when it cannot be used).
    struct PrototypeMesh
    {
        std::vector<Vector3f> vertices;
        std::vector<Vector3f> normals;
        std::vector<Vector2f> uvs;
        std::vector<ColorRGBA32> colors;
        std::vector<uint16_t> triangles;
    };
    std::vector<PrototypeMesh> prototypeMeshes;
    std::vector<AtlasRectf> atlasRects;
    int atlasID = 0; // the atlas Texture2D (owned), by instance id
    Texture2D* threadedAtlas = nullptr; // packed on the loading thread, not yet registered
    bool isDirty = true;
    DetailRand random{0};
    TerrainData* owner = nullptr;
    // Patches whose stored arrays do not fit the patch grid; checked by UpdateIfDirty.
    std::vector<uint8_t> patchUsable;

    void SetDirty() { isDirty = true; }
    void PrepareAtlasThreaded();
    void UpdateIfDirty()
    {
        if (isDirty)
            RefreshPrototypesAndAtlas();
    }
    void RefreshPrototypesAndAtlas();
    bool IsPatchEmpty(int x, int z) const;
    Texture2D* GetAtlasTexture() const;

    // The patch mesh generator: vertex and index counts of patch p's instances of one mode at a
    // density (0..1), and the mesh itself (null when either count is 0; the caller owns it).
    void CountPatchGeometry(const DetailPatch& patch, int renderMode, float density, int& vertexCount, int& indexCount) const;
    Mesh* BuildPatchMesh(int x, int z, const Vector3f& terrainSize, int renderMode, float density);
    void GenerateMesh(Mesh& mesh, int x, int z, const Vector3f& terrainSize, int renderMode, float density, int vertexCount,
                      int indexCount);
    // Checks every patch against the grid (PC^2 patches, layers x PS^2 counts, layer indices below
    // the prototype count); bad ones are skipped with one warning. Returns the usable count.
    int ValidatePatches();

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
