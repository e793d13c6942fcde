// Fuzzes the TerrainData asset's load: the read pass over its stored record (a real record with a
// 33 x 33 heightmap of one level, two splat layers and a detail patch and tree, overlaid with the
// fuzzed bytes from the first byte's offset on, or the fuzzed bytes alone), the after-load check
// of the heightmap, then every query a terrain makes of what loaded: heights and normals across
// and beyond the grid, patch bounds and vertices of every patch, the base map from the layers, and
// the level-of-detail selection, the detail patch meshes and the tree check and groups. The
// sanitizers watch every read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/ClassFuzzSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "Runtime/Terrain/TreeGroups.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const dynamic_array<uint8_t>& RealRecord()
{
    static dynamic_array<uint8_t> s_Record = [] {
        auto* data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        data->SetName("Fuzz");
        std::vector<int16_t> heights(33 * 33);
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = int16_t((i * 977) % 32767);
        data->GetHeightmap().SetHeights(1, Vector3f(1, 20, 1), heights);
        data->GetSplatDatabase().GetSplatPrototypes().resize(2);
        data->GetSplatDatabase().SetAlphamapResolution(8);
        data->GetSplatDatabase().SetBaseMapResolution(8);
        DetailPatch patch;
        patch.layerIndices = {0, 1, 2};
        patch.numberOfObjects = {3};
        data->GetDetailDatabase().patches.push_back(patch);
        data->GetTreeDatabase().instances.push_back(TreeInstance{});
        dynamic_array<uint8_t> bytes = WriteObjectForFuzzing(*data);
        Object::DestroySingleObject(data);
        return bytes;
    }();
    return s_Record;
}

void QueryEverything(TerrainData& data)
{
    const Heightmap& heightmap = data.GetHeightmap();
    // Kept well inside int so that the probes around the grid's edges do not overflow.
    const int w = std::clamp(heightmap.GetWidth(), -1000000, 1000000), h = std::clamp(heightmap.GetHeight(), -1000000, 1000000);
    for (int x : {-3, 0, 1, w / 2, w - 1, w, w + 7})
        for (int z : {-3, 0, h / 2, h - 1, h + 5})
        {
            (void)heightmap.GetHeightAt(x, z);
            (void)heightmap.SampleNormal(x, z);
        }
    for (float u : {-0.5f, 0.0f, 0.37f, 1.0f, 1.5f})
    {
        (void)heightmap.InterpolateHeight(u, 1.0f - u);
        (void)heightmap.InterpolateNormal(u, u);
    }
    if (heightmap.IsValid() && heightmap.GetLevels() <= 3)
    {
        std::vector<float> streams(289 * 8);
        for (int level = 0; level <= heightmap.GetLevels(); ++level)
            for (int pz = 0; pz < (1 << (heightmap.GetLevels() - level)); ++pz)
                for (int px = 0; px < (1 << (heightmap.GetLevels() - level)); ++px)
                {
                    (void)heightmap.GetPatchBounds(px, pz, level);
                    heightmap.FillPatchVertices(px, pz, level, streams.data(), 32, streams.data() + 3, 32, streams.data() + 6, 32,
                                                nullptr);
                }
        TerrainQuadTreeRenderer renderer(&data, Vector3f(0, 0, 0), -1);
        renderer.SelectLOD(Vector3f(float(w) / 2, 5, float(h) / 2), 60, 0.3f, 480, 0, 5, 100);
        renderer.EnforceNeighborLevels();
    }
    SplatDatabase& splats = data.GetSplatDatabase();
    if (splats.GetBaseMapResolution() > 0 && splats.GetBaseMapResolution() <= 64 && splats.GetAlphamapResolution() <= 64 &&
        splats.GetLayerCount() <= 8)
        splats.ComputeBaseMap(false);
    // The details and trees of what loaded: the patch grid's check and every patch's mesh of every
    // mode (small grids), the instance check, and the tree groups with their billboard quads.
    DetailDatabase& details = data.GetDetailDatabase();
    details.UpdateIfDirty();
    if (details.patchCount > 0 && details.patchCount <= 4)
        for (int z = 0; z < details.patchCount; ++z)
            for (int x = 0; x < details.patchCount; ++x)
                for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
                    if (Mesh* mesh = details.BuildPatchMesh(x, z, heightmap.GetSize(), mode, 0.7f))
                        Object::DestroySingleObject(mesh);
    TreeDatabase& trees = data.GetTreeDatabase();
    trees.ValidateTrees();
    trees.RefreshPrototypes();
    if (trees.instances.size() <= 4096)
    {
        TreeGroupNode* root = BuildTreeGroups(trees, Vector3f(0, 0, 0), heightmap.GetSize(), 500);
        int leaves = 0, largest = 0;
        CountTreeGroupLeaves(root, leaves, largest);
        delete root;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartRuntimeWithClassesForFuzzing({&Texture2D::RegisterClassID, &Mesh::RegisterClassID, &TerrainData::RegisterClassID});
    if (size < 1)
        return 0;
    auto* asset = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ReadObjectForFuzzing(*asset, StoredBytesFromFuzzInput(data, size, RealRecord()));
    // The after-load step without making alpha textures (mode bit 2): the check and the users.
    asset->GetHeightmap().Validate(asset->GetInstanceID());
    QueryEverything(*asset);
    Object::DestroySingleObject(asset);
    return 0;
}
