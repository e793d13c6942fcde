// Terrain (Runtime/Terrain): the height query over 1,000,000 points against a plain bilinear sample
// of the same array, the quad-tree selection of a 1025 x 1025 terrain for a camera moving across
// it, and the base map of 4 layers at 512 x 512 against pixman compositing the same layers through
// their alpha maps (each layer scaled to its tiling, added under its alpha).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <pixman.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Times terrain code next to simpler peers that work on the same input, so their rates can be
// compared. One height terrain, built by BenchTerrain, serves both height rows and the quad-tree
// row, while Layers gives the same pixels and weights to the base map and to pixman. Each row
// prepares its data ahead of its timed loop. The shared objects are function statics filled on
// first use, so the rows can run in any order or be filtered.
constexpr int kLevels = 6; // 1025 samples
constexpr int kSamples = 16 * (1 << kLevels) + 1;
constexpr int kPoints = 1000000;
constexpr int kLayerSize = 256;
constexpr int kBaseMap = 512;
constexpr int kLayers = 4;

// The benchmark program's runtime registers its own classes; the terrain's and the texture's join
// them on first use.
void EnsureTerrainClasses()
{
    // Set when this call registers a class, so that InitializeAllClasses runs only if there is
    // something new to set up. A null class record is the sign that a class is not registered yet.
    bool added = false;
    if (Object::ClassIDToClassRecord(Texture2D::kClassID) == nullptr)
    {
        RegisterClassCallbacks(Texture2D::kClassID, &Texture2D::RegisterClass, nullptr, nullptr, nullptr);
        added = true;
    }
    if (Object::ClassIDToClassRecord(TerrainData::kClassID) == nullptr)
    {
        RegisterClassCallbacks(TerrainData::kClassID, &TerrainData::RegisterClass, nullptr, nullptr, nullptr);
        added = true;
    }
    if (added)
        Object::InitializeAllClasses();
}

TerrainData& BenchTerrain()
{
    EnsureTerrainClasses();
    // The initialiser runs once per process, however often the benchmark library calls a row again
    // to settle its iteration count. Rows must leave this terrain unchanged, since the others read
    // it too.
    static TerrainData* s_Data = [] {
        auto* data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        std::vector<int16_t> heights(size_t(kSamples) * kSamples);
        // x picks the row, so samples that differ by one in z are adjacent and those that differ
        // by one in x are kSamples apart; the bilinear peer indexes by this layout. The values
        // stay within 16000 plus or minus 11000, so 5000 to 27000, which fits int16_t.
        for (int x = 0; x < kSamples; ++x)
            for (int z = 0; z < kSamples; ++z)
                heights[size_t(x) * kSamples + size_t(z)] =
                    int16_t(16000 + 8000 * std::sin(x * 0.013) * std::cos(z * 0.017) + 3000 * std::sin(x * 0.11 + z * 0.07));
        data->GetHeightmap().SetHeights(kLevels, Vector3f(1, 200, 1), heights);
        return data;
    }();
    return *s_Data;
}

// The seed is fixed, so both height rows visit the same points in the same order. The unsigned
// multiplication wraps modulo 2^32 by design.
std::vector<Vector3f> BenchPoints()
{
    std::vector<Vector3f> points(kPoints);
    uint32_t state = 12345;
    for (Vector3f& p : points)
    {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly, so u is at least 0 and
        // always below 1. Scaled by 1024, a point never reaches the last sample's coordinate.
        const float u = float(state >> 8) / float(1 << 24);
        state = state * 1664525u + 1013904223u;
        const float v = float(state >> 8) / float(1 << 24);
        p = Vector3f(u * (kSamples - 1), 0, v * (kSamples - 1));
    }
    return points;
}

void BM_Terrain_SampleHeight(benchmark::State& state)
{
    TerrainData& data = BenchTerrain();
    StartTerrainModule();
    ITerrainManager* manager = GetTerrainManager();
    const std::vector<Vector3f> points = BenchPoints();
    for (auto _ : state)
    {
        float sum = 0;
        for (const Vector3f& p : points)
        {
            // Reset for each point, so a query that does not write a height adds 0 and not the
            // previous point's value.
            float h = 0;
            manager->SampleHeight(&data, Vector3f(0, 0, 0), p, h);
            sum += h;
        }
        // The sum is handed out so that the compiler cannot drop the loop that computes it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Terrain_SampleHeight)->Unit(benchmark::kMillisecond);

// The peer: a bilinear sample of the same 16-bit array, no checks beyond the cell's clamp.
void BM_Terrain_PlainBilinearPeer(benchmark::State& state)
{
    const std::vector<int16_t>& heights = BenchTerrain().GetHeightmap().GetHeights();
    const std::vector<Vector3f> points = BenchPoints();
    // Height in metres of one step of the 16-bit sample: 16000 becomes about 97.7 m.
    const float unit = 200.0f / 32766.0f;
    for (auto _ : state)
    {
        float sum = 0;
        for (const Vector3f& p : points)
        {
            // The clamp keeps ix + 1 and iz + 1 inside the array: at x = 1024 the cell would be
            // 1023 with tx = 1, which gives the last sample. The int conversion truncates, which
            // equals floor only because the points are never negative.
            const int ix = std::min(int(p.x), kSamples - 2), iz = std::min(int(p.z), kSamples - 2);
            const float tx = p.x - float(ix), tz = p.z - float(iz);
            // For x = 2.25 and z = 3.5 the cell is (2, 3), so row0 starts at 2 * 1025 + 3 = 2053
            // and row1 at 3078. The code below blends along z in both rows, then along x between
            // them.
            const int16_t* row0 = heights.data() + size_t(ix) * kSamples + size_t(iz);
            const int16_t* row1 = row0 + kSamples;
            const float a = row0[0] + tz * float(row0[1] - row0[0]);
            const float b = row1[0] + tz * float(row1[1] - row1[0]);
            sum += (a + tx * (b - a)) * unit;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Terrain_PlainBilinearPeer)->Unit(benchmark::kMillisecond);

// Selection and the one-level rule of a 1025 x 1025 terrain (5,461 patches) for a camera flying
// across it, one position a frame.
void BM_Terrain_QuadTreeSelection(benchmark::State& state)
{
    TerrainData& data = BenchTerrain();
    // Built outside the loop, so the cost of construction is not timed and one renderer carries
    // through the whole flight.
    TerrainQuadTreeRenderer renderer(&data, Vector3f(0, 0, 0), -1);
    int frame = 0;
    int drawn = 0;
    for (auto _ : state)
    {
        // Wraps after 600 frames: the camera goes from x = 100, z = 200 to just short of x = 900,
        // z = 800, then starts over.
        const float t = float(frame++ % 600) / 600.0f;
        renderer.SelectLOD(Vector3f(100 + t * 800, 150, 200 + t * 600), 60, 0.3f, 1080, 0, 5, 300);
        renderer.EnforceNeighborLevels();
        drawn = renderer.CountDrawnNodes();
        benchmark::DoNotOptimize(drawn);
    }
    // The count from the last iteration, so it depends on where in the flight the run stopped.
    state.counters["patches"] = drawn;
}
BENCHMARK(BM_Terrain_QuadTreeSelection)->Unit(benchmark::kMicrosecond);

struct BaseMapLayers
{
    std::vector<std::vector<uint32_t>> pixels; // kLayers x kLayerSize^2, RGBA bytes
    std::vector<std::vector<uint8_t>> alpha;   // kLayers x kBaseMap^2 weights
};

const BaseMapLayers& Layers()
{
    static BaseMapLayers s_Layers = [] {
        BaseMapLayers layers;
        for (int l = 0; l < kLayers; ++l)
        {
            std::vector<uint32_t> pixels(size_t(kLayerSize) * kLayerSize);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = 0xFF000000u | uint32_t((i * (l + 3) * 2654435761u) & 0x00FFFFFFu);
            layers.pixels.push_back(std::move(pixels));
            std::vector<uint8_t> weights(size_t(kBaseMap) * kBaseMap);
            for (int y = 0; y < kBaseMap; ++y)
                for (int x = 0; x < kBaseMap; ++x)
                    weights[size_t(y) * kBaseMap + size_t(x)] = uint8_t(((x / 64 + y / 64 + l) % kLayers) == 0 ? 255 : 0);
            layers.alpha.push_back(std::move(weights));
        }
        return layers;
    }();
    return s_Layers;
}

void BM_Terrain_BaseMap4Layers512(benchmark::State& state)
{
    EnsureTerrainClasses();
    static TerrainData* s_Data = [] {
        auto* data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        // Level 0 has 17 x 17 samples, 32 m apart, which makes a flat terrain 512 m wide.
        data->GetHeightmap().SetHeights(0, Vector3f(512.0f / 16, 10, 512.0f / 16), std::vector<int16_t>(17 * 17, 0));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetBaseMapResolution(kBaseMap);
        splats.SetAlphamapResolution(kBaseMap);
        const BaseMapLayers& layers = Layers();
        for (int l = 0; l < kLayers; ++l)
        {
            auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            texture->Reset();
            texture->InitTexture(kLayerSize, kLayerSize, kTexFormatRGBA32, 0);
            texture->SetPixels32(0, reinterpret_cast<const uint8_t*>(layers.pixels[size_t(l)].data()), size_t(kLayerSize) * kLayerSize);
            SplatPrototype layer;
            layer.texture = PPtr<Texture2D>(texture);
            layer.tileSize = Vector2f(128, 128); // 4 tiles across the 512 m terrain
            splats.GetSplatPrototypes().push_back(layer);
        }
        splats.CreateMissingAlphaTextures(0);
        std::vector<uint8_t> rgba(size_t(kBaseMap) * kBaseMap * 4);
        // Each layer's weight goes to one channel of the pixel, layer 0 in the first byte. This
        // holds for up to four layers; a fifth would write into the next pixel and, at the end,
        // past the buffer.
        for (size_t p = 0; p < size_t(kBaseMap) * kBaseMap; ++p)
            for (int l = 0; l < kLayers; ++l)
                rgba[p * 4 + size_t(l)] = layers.alpha[size_t(l)][p];
        splats.GetAlphaTexture(0)->SetPixels32(0, rgba.data(), size_t(kBaseMap) * kBaseMap);
        return data;
    }();
    for (auto _ : state)
        s_Data->GetSplatDatabase().ComputeBaseMap(false);
}
BENCHMARK(BM_Terrain_BaseMap4Layers512)->Unit(benchmark::kMillisecond);

// The peer: pixman adds each layer, repeated and scaled to its tiling, under its alpha mask.
void BM_Terrain_PixmanCompositePeer(benchmark::State& state)
{
    const BaseMapLayers& layers = Layers();
    std::vector<uint32_t> output(size_t(kBaseMap) * kBaseMap);
    // pixman draws straight into the vector's memory and does not own it, so output must not be
    // resized or freed while the image exists. The stride is in bytes.
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8b8g8r8, kBaseMap, kBaseMap, output.data(), kBaseMap * 4);
    std::vector<pixman_image_t*> sources, masks;
    for (int l = 0; l < kLayers; ++l)
    {
        pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8b8g8r8, kLayerSize, kLayerSize,
                                                          const_cast<uint32_t*>(layers.pixels[size_t(l)].data()), kLayerSize * 4);
        // The scaled source coordinates run to 1024 over a 256-texel image; without the repeat,
        // everything past the first tile would read as transparent.
        pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
        pixman_transform_t scale;
        // 4 tiles across the base map: a base-map pixel steps kLayerSize * 4 / kBaseMap texels.
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(kLayerSize) * 4 / kBaseMap),
                                    pixman_double_to_fixed(double(kLayerSize) * 4 / kBaseMap));
        // pixman keeps its own copy of the transform, so the local may go out of scope.
        pixman_image_set_transform(source, &scale);
        pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
        sources.push_back(source);
        masks.push_back(pixman_image_create_bits(PIXMAN_a8, kBaseMap, kBaseMap,
                                                 reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(layers.alpha[size_t(l)].data())),
                                                 kBaseMap));
    }
    for (auto _ : state)
    {
        // PIXMAN_OP_ADD accumulates, so without the clear each frame would add to the last until
        // the channels saturate. The clear is part of the measured time.
        std::memset(output.data(), 0, output.size() * 4);
        for (int l = 0; l < kLayers; ++l)
            pixman_image_composite32(PIXMAN_OP_ADD, sources[size_t(l)], masks[size_t(l)], destination, 0, 0, 0, 0, 0, 0, kBaseMap, kBaseMap);
        benchmark::DoNotOptimize(output.data());
    }
    for (pixman_image_t* image : sources)
        pixman_image_unref(image);
    for (pixman_image_t* image : masks)
        pixman_image_unref(image);
    pixman_image_unref(destination);
}
BENCHMARK(BM_Terrain_PixmanCompositePeer)->Unit(benchmark::kMillisecond);
} // namespace
