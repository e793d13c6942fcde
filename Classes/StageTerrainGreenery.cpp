/*
 * Fills a terrain's detail and tree databases with grass and trees whose textures, mesh and
 * materials are made in code. AddStageGreenery places grass first and then trees, and both sample
 * the heightmap, so its heights and size must be set before the call. Scatter and mottling come
 * from GreeneryHash over grid indices, so the same terrain grows the same scenery on each run.
 * Makers append the instance ID of what they made to the caller's list. The wind is the one thing
 * held here: s_Wind lives from the first AddStageGreenery to StopStageGreenery.
 */
#include "Classes/StageTerrainGreenery.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/WindSources.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kGreeneryHideFlags = 13;
// The stage floor (x -5..5, z 0..10) with a margin: no grass grows through it.
constexpr float kFloorHalfWidth = 5.4f, kFloorNear = -0.4f, kFloorFar = 10.4f;
constexpr float kBackdropHalfWidth = 8.0f;
constexpr int kGrassPatchCount = 8, kGrassPatchSamples = 8;

// Holds the source and its node in one allocation, so that both stay at a fixed address for as
// long as the node is inserted.
struct StageWind
{
    WindSource source;
    WindSourceNode node;
};
StageWind* s_Wind = nullptr;

// Mixes two indices into a repeatable number; unsigned overflow simply wraps. The salt keeps uses
// apart: 1 for blade heights, 2 for bark, 3 for leaves, 7 for grass counts, 11 for tree offsets
// and 13 for tree sizes. A new use needs its own salt, or its pattern will match an existing one.
uint32_t GreeneryHash(uint32_t x, uint32_t y, uint32_t salt)
{
    uint32_t h = x * 73856093u ^ y * 19349663u ^ salt * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Calls pixel once for each texel, from the bottom row up. On failure it returns null and leaves
// objects as it was.
Texture2D* MakeGreeneryTexture(const char* name, int width, int height, std::vector<int>& objects, uint32_t (*pixel)(int x, int y))
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemTerrain, kCreationModeMainThread));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetName(name);
    texture->InitTexture(width, height, kTexFormatRGBA32, Texture2D::kMipMapFlag);
    texture->SetHideFlags(kGreeneryHideFlags);
    texture->SetWrapMode(1);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t rgba = pixel(x, y);
            uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // Takes the lowest byte first, whatever the machine's byte order, which matches the
            // order in Pack: Pack(30, 96, 28, 255) is stored as the bytes 30, 96, 28, 255.
            for (int c = 0; c < 4; ++c)
                p[c] = uint8_t(rgba >> (8 * c));
        }
    // The count is in pixels, not bytes: the 48 x 32 grass has 6144 bytes and passes 1536.
    texture->SetPixels32(0, pixels.data(), pixels.size() / 4);
    texture->UpdateImageData();
    objects.push_back(texture->GetInstanceID());
    return texture;
}

// Clamping keeps a bright value from spilling into the next channel. GrassPixel relies on it: from
// row 27 up its green is 90 + 168 = 258 or more and is held at 255.
uint32_t Pack(int r, int g, int b, int a)
{
    return uint32_t(std::clamp(r, 0, 255)) | uint32_t(std::clamp(g, 0, 255)) << 8 | uint32_t(std::clamp(b, 0, 255)) << 16 |
           uint32_t(std::clamp(a, 0, 255)) << 24;
}

// Blades of grass: each column a blade of its own height, darker at the root (row 0 is the bottom).
uint32_t GrassPixel(int x, int y)
{
    const int blade = x / 3;
    // Heights run from 14 to 31 rows, so row 31 of the 32-row texture stays clear above even the
    // tallest blade. Each blade is two opaque columns and one clear one, 16 blades over 48
    // columns.
    const int height = 14 + int(GreeneryHash(uint32_t(blade), 0, 1) % 18u);
    const bool inBlade = y < height && (x % 3) != 2;
    const int shade = 60 + y * 4;
    // Clear texels get the same green as the blade beside them, so filtering across an edge does
    // not mix in a foreign colour.
    return Pack(shade / 2, 90 + shade, shade / 3, inBlade ? 255 : 0);
}

uint32_t BarkPixel(int x, int y)
{
    // Dividing only y by 4 makes blocks one texel wide and four high, which gives streaks running
    // up the trunk.
    const int offset = int(GreeneryHash(uint32_t(x), uint32_t(y / 4), 2) % 30u);
    return Pack(92 + offset, 64 + offset / 2, 40, 255);
}

// Leaves: mottled greens with small gaps where the cut-off lets the light through.
uint32_t LeafPixel(int x, int y)
{
    // Halving both coordinates gives blocks of 2 x 2 texels, and about one block in nine gets
    // alpha 0, below the 0.3 cut-off of the leaf material.
    const uint32_t h = GreeneryHash(uint32_t(x / 2), uint32_t(y / 2), 3);
    const int offset = int(h % 50u);
    return Pack(30 + offset / 2, 96 + offset, 28, (h % 9u) == 0 ? 0 : 255);
}

// A tree: sub-mesh 0 the trunk (a six-sided prism), sub-mesh 1 the crown (two stacked cones).
Mesh* MakeTreeMesh(std::vector<int>& objects)
{
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemTerrain, kCreationModeMainThread));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    mesh->SetName("Stage Tree");
    mesh->SetHideFlags(kGreeneryHideFlags);
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> trunk, crown;
    // Trunk and cones both have eight sides. Their vertex loops run to i == kSides inclusive, so
    // the seam has two sets of vertices at one place and the texture can end there at its full u
    // instead of running backwards across the last side.
    constexpr int kSides = 8;
    constexpr float kTwoPi = 6.2831853f;
    // Trunk.
    for (int i = 0; i <= kSides; ++i)
    {
        const float a = kTwoPi * float(i) / kSides;
        const Vector3f n(std::cos(a), 0, std::sin(a));
        // Pushes bottom, then top, so side i has its bottom at 2i and its top at 2i + 1; the index
        // loop below depends on this order.
        for (float y : {0.0f, 1.2f})
        {
            vertices.push_back(Vector3f(n.x * 0.14f, y, n.z * 0.14f));
            normals.push_back(n);
            uvs.push_back(Vector2f(float(i) / kSides, y));
        }
    }
    for (int i = 0; i < kSides; ++i)
    {
        const uint16_t b = uint16_t(i * 2);
        // Two triangles with the same winding for each side: i = 0 gives 0, 1, 2 and 2, 1, 3. The
        // last side, i = 7, reaches vertex 17, the last of the trunk's 18.
        trunk.insert(trunk.end(), {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3)});
    }
    // Crown: two cones, each a ring and its apex.
    const float cones[2][3] = {{0.9f, 2.6f, 1.0f}, {1.9f, 3.6f, 0.7f}}; // base y, apex y, radius
    for (const auto& cone : cones)
    {
        // Cone indices start after the vertices already there: 18 for the lower cone, 36 for the
        // upper.
        const uint16_t first = uint16_t(vertices.size());
        // A cone's normal rises by radius over height for each unit outwards: 1.0 / 1.7, about
        // 0.59, for the lower cone and 0.7 / 1.7, about 0.41, for the upper.
        const float slope = cone[2] / (cone[1] - cone[0]);
        for (int i = 0; i <= kSides; ++i)
        {
            const float a = kTwoPi * float(i) / kSides;
            const Vector3f n = Normalize(Vector3f(std::cos(a), slope, std::sin(a)));
            vertices.push_back(Vector3f(std::cos(a) * cone[2], cone[0], std::sin(a) * cone[2]));
            normals.push_back(n);
            uvs.push_back(Vector2f(float(i) / kSides * 2.0f, 0));
            // The apex is repeated for each ring vertex, because each side needs its own normal
            // and u there.
            vertices.push_back(Vector3f(0, cone[1], 0));
            normals.push_back(n);
            uvs.push_back(Vector2f(float(i) / kSides * 2.0f + 0.1f, 1));
        }
        for (int i = 0; i < kSides; ++i)
        {
            const uint16_t b = uint16_t(first + i * 2);
            crown.insert(crown.end(), {b, uint16_t(b + 1), uint16_t(b + 2)});
        }
    }
    mesh->SetVertices(vertices);
    mesh->SetNormals(normals);
    mesh->SetUV(uvs);
    // Both sub-meshes must exist before their indices are set. Their order is tied to the material
    // slots in MakeTreePrefab: bark in 0, leaves in 1.
    mesh->SetSubMeshCount(2);
    mesh->SetIndices(0, trunk, kPrimitiveTriangles);
    mesh->SetIndices(1, crown, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    objects.push_back(mesh->GetInstanceID());
    return mesh;
}

Material* MakeTreeMaterial(Shader* shader, Texture2D* texture, float cutoff, std::vector<int>& objects)
{
    Material* material = Material::CreateWithShader(shader, kGreeneryHideFlags);
    if (material == nullptr)
        return nullptr;
    static const FastPropertyName kMainTex("_MainTex"), kCutoff("_Cutoff");
    material->SetTexture(kMainTex.index, texture);
    material->SetFloat(kCutoff.index, cutoff);
    objects.push_back(material->GetInstanceID());
    return material;
}

// The mesh is made before the shader is checked, so a null result can still leave entries in
// objects; they belong to the caller's list like the rest.
GameObject* MakeTreePrefab(std::vector<int>& objects)
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Nature/Terrain Tree") : nullptr;
    Mesh* mesh = MakeTreeMesh(objects);
    if (shader == nullptr || mesh == nullptr)
        return nullptr;
    Texture2D* bark = MakeGreeneryTexture("Stage Tree Bark", 16, 16, objects, &BarkPixel);
    Texture2D* leaves = MakeGreeneryTexture("Stage Tree Leaves", 32, 32, objects, &LeafPixel);
    Material* barkMaterial = MakeTreeMaterial(shader, bark, 0.3f, objects);
    Material* leafMaterial = MakeTreeMaterial(shader, leaves, 0.3f, objects);
    GameObject* prefab =
        CreateGameObjectWithComponentIDs("Stage Tree", {Transform::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID});
    if (prefab == nullptr)
        return nullptr;
    objects.push_back(prefab->GetInstanceID());
    // The prefab itself is never drawn: only the terrain's trees show it.
    prefab->SetActive(false);
    prefab->SetHideFlags(kGreeneryHideFlags);
    static_cast<MeshFilter*>(prefab->GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(mesh));
    auto* renderer = static_cast<MeshRenderer*>(prefab->GetComponentExactClassID(MeshRenderer::kClassID));
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Material>(barkMaterial), 0);
    renderer->SetMaterial(PPtr<Material>(leafMaterial), 1);
    return prefab;
}

// Under the floor, or behind it in front of the backdrop (which stays in view down to its foot).
bool UnderFloor(float x, float z)
{
    // The first test ends just before kFloorFar and the second starts on it, so no strip of grass
    // is left between them. At x = 6 grass may grow beside the floor at z = 5, but not at z = 12,
    // where the wider backdrop limit applies.
    return (std::fabs(x) < kFloorHalfWidth && z > kFloorNear && z < kFloorFar) || (std::fabs(x) < kBackdropHalfWidth && z >= kFloorFar);
}

void AddGrass(TerrainData& data, const Vector3f& origin, std::vector<int>& objects)
{
    Texture2D* grass = MakeGreeneryTexture("Stage Grass", 48, 32, objects, &GrassPixel);
    if (grass == nullptr)
        return;
    DetailDatabase& details = data.GetDetailDatabase();
    DetailPrototype waving;
    waving.prototypeTexture = PPtr<Texture2D>(grass);
    waving.renderMode = kDetailWavingGrass;
    waving.minWidth = 0.35f;
    waving.maxWidth = 0.6f;
    waving.minHeight = 0.25f;
    waving.maxHeight = 0.5f;
    waving.noiseSpread = 0.3f;
    DetailPrototype billboard = waving;
    billboard.renderMode = kDetailBillboardGrass;
    billboard.minHeight = 0.3f;
    billboard.maxHeight = 0.6f;
    // The order sets the layer numbers that each patch's layerIndices refer to: 0 is waving, 1 is
    // billboard.
    details.prototypes = {waving, billboard};
    details.patchCount = kGrassPatchCount;
    details.patchSamples = kGrassPatchSamples;
    details.wavingGrassStrength = 2.0f;
    details.wavingGrassSpeed = 0.6f;
    details.wavingGrassAmount = 0.6f;
    const Vector3f size = data.GetHeightmap().GetSize();
    const int cellsAcross = kGrassPatchCount * kGrassPatchSamples;
    const size_t cells = size_t(kGrassPatchSamples) * kGrassPatchSamples;
    details.patches.assign(size_t(kGrassPatchCount) * kGrassPatchCount, DetailPatch());
    for (int pz = 0; pz < kGrassPatchCount; ++pz)
        for (int px = 0; px < kGrassPatchCount; ++px)
        {
            DetailPatch& patch = details.patches[size_t(px + pz * kGrassPatchCount)];
            patch.layerIndices = {0, 1};
            // One array holds both layers in turn: 64 counts for waving grass, then 64 for
            // billboards, hence the offset by cells below.
            patch.numberOfObjects.assign(2 * cells, 0);
            bool any = false;
            for (int row = 0; row < kGrassPatchSamples; ++row)
                for (int col = 0; col < kGrassPatchSamples; ++col)
                {
                    // Samples the middle of a cell in terrain-wide fractions: patch 3, column 2
                    // gives (24 + 2 + 0.5) / 64, about 0.414.
                    const float u = (float(px * kGrassPatchSamples + col) + 0.5f) / float(cellsAcross);
                    const float v = (float(pz * kGrassPatchSamples + row) + 0.5f) / float(cellsAcross);
                    const float x = origin.x + u * size.x, z = origin.z + v * size.z;
                    // A normal with y below 0.93 means a slope steeper than about 21.6 degrees,
                    // which stays bare.
                    if (UnderFloor(x, z) || data.GetHeightmap().InterpolateNormal(u, v).y < 0.93f)
                        continue;
                    const uint32_t h = GreeneryHash(uint32_t(px * 8 + col), uint32_t(pz * 8 + row), 7);
                    // Two to four waving tufts for each cell, and a billboard in about one cell of
                    // four. A hash of 12 gives 2 and 1.
                    patch.numberOfObjects[size_t(row * kGrassPatchSamples + col)] = uint8_t(2 + h % 3u);
                    patch.numberOfObjects[cells + size_t(row * kGrassPatchSamples + col)] = uint8_t(h % 4u == 0 ? 1 : 0);
                    any = true;
                }
            if (!any)
            {
                // Indices and counts are cleared together, since the counts are laid out by layer.
                patch.layerIndices.clear();
                patch.numberOfObjects.clear();
            }
        }
}

// Prototypes are replaced but instances are appended, so the data should arrive without trees.
// Without a prefab nothing is added.
void AddTrees(TerrainData& data, const Vector3f& origin, std::vector<int>& objects)
{
    GameObject* prefab = MakeTreePrefab(objects);
    if (prefab == nullptr)
        return;
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    prototype.bendFactor = 1.0f;
    trees.prototypes = {prototype};
    const Vector3f size = data.GetHeightmap().GetSize();
    // Two rows up each side slope, from the front of the stage to the back of the terrain; the
    // right's back half stays open, so that the sky shows behind the stage dressing's logo.
    std::vector<std::pair<float, float>> places;
    for (int i = 0; i < 11; ++i)
    {
        const float z = 1.0f + float(i) * 1.45f;
        // The left rows take all eleven steps, z 1.0 to 15.5, and the right ones stop at z 6.8,
        // which makes 22 + 10 = 32 places. Adding 20 to x keeps it positive for the unsigned
        // conversion, and the hash shifts each tree by up to half a unit sideways.
        for (float x : {-8.0f, -10.2f, 8.0f, 10.2f})
            if (x < 0.0f || z < 7.5f)
                places.emplace_back(x + (float(GreeneryHash(uint32_t(i), uint32_t(x + 20), 11) % 100u) / 100.0f - 0.5f), z);
    }
    for (size_t i = 0; i < places.size(); ++i)
    {
        const float u = (places[i].first - origin.x) / size.x, v = (places[i].second - origin.z) / size.z;
        if (u < 0 || u > 1 || v < 0 || v > 1)
            continue;
        TreeInstance tree;
        // Positions are fractions of the terrain's size, height included, hence the division by
        // size.y.
        tree.position = Vector3f(u, data.GetHeightmap().InterpolateHeight(u, v) / size.y, v);
        // One hash serves three values from different bits: height scale 0.85 to 1.24, width scale
        // 0.85 to 1.14 and shade 215 to 254.
        const uint32_t h = GreeneryHash(uint32_t(i), 5, 13);
        tree.heightScale = 0.85f + float(h % 40u) / 100.0f;
        tree.widthScale = 0.85f + float((h >> 8) % 30u) / 100.0f;
        const uint8_t shade = uint8_t(215 + (h >> 16) % 40u);
        tree.color = ColorRGBA32(shade, 255, shade, 255);
        tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
        tree.index = 0;
        trees.instances.push_back(tree);
    }
}
} // namespace

void AddStageGreenery(TerrainData& data, const Vector3f& terrainOrigin, std::vector<int>& objects)
{
    AddGrass(data, terrainOrigin, objects);
    AddTrees(data, terrainOrigin, objects);
    // A repeated call, for new terrain data, keeps the running wind instead of inserting a second
    // source.
    if (s_Wind == nullptr)
    {
        // A steady breeze from the left, gusting.
        s_Wind = new StageWind();
        s_Wind->source.mode = 0;
        s_Wind->source.strength = 1.5f;
        s_Wind->source.turbulence = 2.0f;
        s_Wind->source.pulseMagnitude = 0.5f;
        s_Wind->source.pulseFrequency = 0.05f;
        // Taken as radians, 1.3 about the y axis turns the z axis to about (0.96, 0, 0.27), mostly
        // towards +x.
        s_Wind->source.localToWorld.SetTRS(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.3f), Vector3f(1, 1, 1));
        InsertWindSource(s_Wind->node, s_Wind->source);
    }
}

void ApplyStageGreeneryDistances(TerrainEntry& entry)
{
    entry.treeBillboardDistance = 10.0f;
    entry.treeCrossFadeLength = 2.0f;
    entry.treeDistance = 200.0f;
    entry.detailDistance = 30.0f;
    entry.detailDensity = 1.0f;
}

void StopStageGreenery()
{
    if (s_Wind == nullptr)
        return;
    // The node must leave the wind list before its memory is freed. Clearing s_Wind afterwards
    // makes a second stop harmless and lets a later AddStageGreenery start the wind again.
    RemoveWindSource(s_Wind->node);
    delete s_Wind;
    s_Wind = nullptr;
}

std::string DescribeStageGreenery(int trees, int meshTrees, int billboardTrees, int detailPatches)
{
    return FormatString("; %d trees (%d as meshes, %d as billboards), %d detail patches", trees, meshTrees, billboardTrees, detailPatches);
}
