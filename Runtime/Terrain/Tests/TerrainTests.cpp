// The terrain module without a device: the stored form of TerrainData (round trip, padding,
// damaged heightmaps through the real read path), heightmap queries, patch index patterns, the
// base map, the terrain manager's height query and registration, and the quad tree's level of
// detail with the one-level rule across two terrains.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Meshes/TriStripper.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TerrainPatchMesh.h"
#include "Runtime/Terrain/TerrainQuadTreeRenderer.h"
#include "Runtime/Terrain/TerrainRegistration.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// One null device and one test world serve the whole suite, while the objects a test makes belong
// to the fixture and go away after that test. Object pointers must therefore not be kept from one
// test to the next.
class TerrainTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The device is a function-local static because
    // SetGfxDevice gets its address, which has to stay good after this function returns.
    static void SetUpTestSuite()
    {
        static GfxNullDevice device;
        SetGfxDevice(&device);
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Behaviour::RegisterClassID();
            Texture2D::RegisterClassID();
            TerrainData::RegisterClassID();
            Terrain::RegisterClassID();
        }, &RegisterTerrainServices});
    }

    // Destroys what the test registered in m_Objects, in the order of creation. An object must be
    // listed there once only, or it would be destroyed twice.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        m_Objects.clear();
    }

    // The fixture owns the new object. The reference stays good while m_Objects grows, since the
    // vector holds pointers and not the objects themselves.
    TerrainData& NewTerrainData()
    {
        auto* data = static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Objects.push_back(data);
        return *data;
    }

    // A (16 * 2^levels + 1)^2 heightmap whose sample (x, z) is height(x, z).
    template <class Height>
    TerrainData& NewTerrain(int levels, const Vector3f& scale, Height height)
    {
        TerrainData& data = NewTerrainData();
        // Each level doubles the 16 quads of a patch side, and the last row of samples adds one:
        // levels 0, 1, 2 and 3 give 17, 33, 65 and 129.
        const int width = 16 * (1 << levels) + 1;
        std::vector<int16_t> heights(size_t(width) * size_t(width));
        // The x coordinate is the major one: in a 17-wide map, sample (2, 3) lands at 2 * 17 + 3 =
        // 37. Tests that compare raw samples or patch vertices rely on the same order.
        for (int x = 0; x < width; ++x)
            for (int z = 0; z < width; ++z)
                heights[size_t(x) * size_t(width) + size_t(z)] = int16_t(height(x, z));
        // An EXPECT is used because gtest's ASSERT macros only work in functions returning void.
        // After a failure the caller still gets the object and the test goes on.
        EXPECT_TRUE(data.GetHeightmap().SetHeights(levels, scale, heights));
        return data;
    }

    // Gives a square RGBA32 texture of one colour, so that a blend result doesn't depend on which
    // texel gets sampled.
    Texture2D& NewTexture(int size, const uint8_t rgba[4])
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->Reset();
        texture->InitTexture(size, size, kTexFormatRGBA32, 0);
        std::vector<uint8_t> pixels;
        // Appends the same four bytes once per pixel; a size of 8 gives 64 pixels and 256 bytes.
        for (int i = 0; i < size * size; ++i)
            pixels.insert(pixels.end(), rgba, rgba + 4);
        texture->SetPixels32(0, pixels.data(), size_t(size) * size_t(size));
        m_Objects.push_back(texture);
        return *texture;
    }

    // Objects to destroy in TearDown. Besides the helpers, tests add the alpha textures that
    // CreateMissingAlphaTextures makes, as those don't come from a helper.
    std::vector<Object*> m_Objects;
};

TEST_F(TerrainTest, FreshAssetRoundTripsByteForByteWithItsDefaults)
{
    TerrainData& stored = NewTerrainData();
    TypeTree tree;
    BuildTypeTree(stored, tree, 0);
    std::vector<std::string> fields;
    for (const TypeTree& child : tree.m_Children)
        fields.push_back(child.m_FieldName.c_str());
    // Both the names and their order are compared, since the order of the fields is the order of
    // the stored data.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_SplatDatabase", "m_DetailDatabase", "m_Heightmap"}));

    // Writing, reading into a second object and writing that one again must give the same bytes. A
    // field that is written but not read back would show up here if its value differed from the
    // default.
    dynamic_array<uint8_t> bytes;
    WriteObjectToBuffer(stored, bytes, 0);
    TerrainData& read = NewTerrainData();
    ReadObjectFromBuffer(read, bytes, 0);
    dynamic_array<uint8_t> again;
    WriteObjectToBuffer(read, again, 0);
    // The sizes are asserted first, because memcmp below reads bytes.size() bytes from both
    // buffers.
    ASSERT_EQ(again.size(), bytes.size());
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);

    EXPECT_EQ(read.GetSplatDatabase().GetAlphamapResolution(), 512);
    EXPECT_EQ(read.GetSplatDatabase().GetBaseMapResolution(), 512);
    EXPECT_EQ(read.GetDetailDatabase().patchSamples, 8);
    EXPECT_FLOAT_EQ(read.GetDetailDatabase().wavingGrassTint.r, 0.7f);
    EXPECT_EQ(read.GetHeightmap().GetWidth(), 0);
    EXPECT_EQ(read.GetHeightmap().GetScale().y, 1.0f);
    // The tail: m_DefaultPhysicMaterial (8), width, height, levels 0, scale (1, 1, 1).
    const float one = 1.0f;
    // Only the last four bytes are compared: they are the z of the scale, so any field added after
    // the heightmap's scale breaks this check.
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 4, &one, 4), 0);
}

TEST_F(TerrainTest, OddSampleCountsAndDetailPatchesArePaddedAndReadBack)
{
    // 17 x 17 samples: 578 bytes of heights, two bytes of padding before the errors.
    TerrainData& stored = NewTerrain(0, Vector3f(2, 100, 3), [](int x, int z) { return x * 100 + z; });
    DetailPatch patch;
    // Lengths of three and one are chosen because neither is a multiple of four, so the lists by
    // themselves would leave the following data unaligned.
    patch.layerIndices = {1, 2, 3};
    patch.numberOfObjects = {7};
    stored.GetDetailDatabase().patches.push_back(patch);
    // The last member, 0, is the prototype index. Width and height scale differ, as do the two
    // colours, so that swapped fields would be noticed.
    stored.GetTreeDatabase().instances.push_back(TreeInstance{Vector3f(0.5f, 0, 0.25f), 2, 3, {1, 2, 3, 4}, {5, 6, 7, 8}, 0});
    dynamic_array<uint8_t> bytes;
    WriteObjectToBuffer(stored, bytes, 0);
    EXPECT_EQ(bytes.size() % 4, 0u);

    TerrainData& read = NewTerrainData();
    ReadObjectFromBuffer(read, bytes, 0);
    // The tree instance has to be checked before AwakeAfterLoad, which removes it. The assert
    // guards the indexing of element 0 below.
    ASSERT_EQ(read.GetTreeDatabase().instances.size(), 1u);
    EXPECT_EQ(read.GetTreeDatabase().instances[0].color, (ColorRGBA32{1, 2, 3, 4}));
    EXPECT_EQ(read.GetTreeDatabase().instances[0].lightmapColor, (ColorRGBA32{5, 6, 7, 8}));
    // The asset has no tree prototypes: the after-load check drops the instance that names one.
    read.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    EXPECT_TRUE(read.GetTreeDatabase().instances.empty());
    const Heightmap& heightmap = read.GetHeightmap();
    EXPECT_TRUE(heightmap.IsValid());
    // Compared after the after-load step, so a valid heightmap has to come through both the read
    // and that step with its samples, errors and patch ranges unchanged.
    EXPECT_EQ(heightmap.GetHeights(), stored.GetHeightmap().GetHeights());
    EXPECT_EQ(heightmap.GetPrecomputedErrors(), stored.GetHeightmap().GetPrecomputedErrors());
    EXPECT_EQ(heightmap.GetMinMaxPatchHeights(), stored.GetHeightmap().GetMinMaxPatchHeights());
    ASSERT_EQ(read.GetDetailDatabase().patches.size(), 1u);
    EXPECT_EQ(read.GetDetailDatabase().patches[0].numberOfObjects, std::vector<uint8_t>{7});
}

// Damaged but readable assets: each is reported at load, draws no patch and reads heights safely.
TEST_F(TerrainTest, InconsistentHeightmapsAreReportedAndDrawNothing)
{
    // One level means 33 x 33, or 1089 samples. The damaged values below are chosen against these
    // numbers: two levels would need a width of 65, and 4097 goes far past the samples stored.
    TerrainData& stored = NewTerrain(1, Vector3f(1, 50, 1), [](int x, int) { return x * 10; });
    dynamic_array<uint8_t> bytes;
    WriteObjectToBuffer(stored, bytes, 0);
    // From the end: scale (12 bytes), levels, height, width.
    struct Damage
    {
        // The label shown when a row fails. Each row overwrites one int32, found by its distance
        // from the end of the buffer: levels at 16, height at 20 and width at 24.
        const char* what;
        size_t offsetFromEnd;
        int32_t value;
    } damages[] = {
        {"levels inconsistent with the width", 16, 2},
        {"width and height beyond the samples", 20, 4097},
        {"width beyond the samples", 24, 4097},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        // Starts again from the undamaged bytes, so that each row tests its own damage and not the
        // sum of those before it.
        dynamic_array<uint8_t> damaged = bytes;
        std::memcpy(damaged.data() + damaged.size() - damage.offsetFromEnd, &damage.value, 4);
        TerrainData& read = NewTerrainData();
        ReadObjectFromBuffer(read, damaged, 0);
        // Capturing starts after the read, so the message has to come from AwakeAfterLoad.
        CapturedReports reports;
        read.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        EXPECT_TRUE(reports.Contains("cannot be used"));
        EXPECT_FALSE(read.GetHeightmap().IsValid());
        // Index 4000 lies inside a claimed width of 4097 but outside the real samples, so clamping
        // to the stored width alone wouldn't keep the read in range. An unusable map has to answer
        // 0.
        EXPECT_EQ(read.GetHeightmap().GetHeightAt(4000, 4000), 0.0f);
        TerrainQuadTreeRenderer renderer(&read, Vector3f(0, 0, 0), -1);
        renderer.SelectLOD(Vector3f(0, 0, 0), 60, 0.3f, 600, 0, 5, 1000);
        EXPECT_EQ(renderer.CountDrawnNodes(), 0);
    }
    // An empty heightmap is no fault: heights are 0.
    TerrainData& empty = NewTerrainData();
    CapturedReports reports;
    empty.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    EXPECT_FALSE(reports.Contains("cannot be used"));
    EXPECT_EQ(empty.GetHeightmap().GetHeightAt(-1, -1), 0.0f);
}

TEST_F(TerrainTest, HeightsClampInterpolateAndGiveNormals)
{
    // The corner sample holds 32766, the raw value that stands for the full scale height, here
    // 600. The other samples rise by 100 per step in x and by 1 per step in z, which makes the
    // axes easy to tell apart.
    TerrainData& data = NewTerrain(0, Vector3f(2, 600, 2), [](int x, int z) { return x == 16 && z == 16 ? 32766 : x * 100 + z; });
    const Heightmap& h = data.GetHeightmap();
    EXPECT_EQ(h.GetHeightAt(16, 16), 600.0f);
    // Indices outside the map take the nearest border sample: -5 reads as 0, and 26 in the next
    // check reads as 16.
    EXPECT_EQ(h.GetHeightAt(-5, 3), h.GetHeightAt(0, 3));
    EXPECT_EQ(h.GetHeightAt(16 + 10, 4), h.GetHeightAt(16, 4));
    // InterpolateHeight takes coordinates from 0 to 1 across the terrain. At exactly 1 the
    // position is the last sample, with no further cell behind it to read from.
    EXPECT_FLOAT_EQ(h.InterpolateHeight(1, 1), 600.0f);
    // Inside a cell, the two triangles of its (0,0)-(1,1) diagonal.
    const float unit = 600.0f / 32766.0f;
    // Dividing by the 16 quads places the point in the first cell, at (0.75, 0.25). The cell's
    // corners are 0, 1, 100 and 101, so the raw height is 75 + 0.25 = 75.25; the mirrored point
    // below gives 25.75.
    EXPECT_NEAR(h.InterpolateHeight(0.75f / 16, 0.25f / 16), unit * (0.75f * 100 + 0.25f * 1), 1e-4f);
    EXPECT_NEAR(h.InterpolateHeight(0.25f / 16, 0.75f / 16), unit * (0.75f * 1 + 0.25f * 100), 1e-4f);
    // The size counts quads and not samples: 16 * 2 = 32 units, although there are 17 samples.
    EXPECT_EQ(h.GetSize().x, 32.0f);

    TerrainData& flat = NewTerrain(0, Vector3f(1, 10, 1), [](int, int) { return 500; });
    // Positions 0 and 16 are on the border, where a neighbour is lacking on one side. The normal
    // has to stay exactly upright there too.
    for (int at : {0, 8, 16})
    {
        const Vector3f n = flat.GetHeightmap().SampleNormal(at, 0);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 1.0f);
        EXPECT_EQ(n.z, 0.0f);
    }
    // A slope rising along +X leans the normal towards -X.
    const Vector3f slope = h.SampleNormal(5, 5);
    EXPECT_LT(slope.x, 0.0f);
    EXPECT_GT(slope.y, 0.0f);
}

TEST_F(TerrainTest, PatchPyramidIndexingErrorsAndBounds)
{
    // A checkerboard of 0 and 3276, where 3276 * 100 / 32766 is just under 10 units. All samples
    // with both coordinates even are 0, so a level that takes every second sample is flat.
    TerrainData& data = NewTerrain(2, Vector3f(1, 100, 1), [](int x, int z) { return (x + z) % 2 == 0 ? 0 : 3276; });
    const Heightmap& h = data.GetHeightmap();
    EXPECT_EQ(Heightmap::PatchCountForLevels(0), 1);
    // Three levels of patches: 16 at level 0, 4 at level 1 and the root, 21 in all.
    EXPECT_EQ(Heightmap::PatchCountForLevels(2), 21);
    // Finer levels come first in the index: level 1 starts after the 16 finest patches, and patch
    // (1, 1) adds 1 * 2 + 1, giving 19. The root is last, at 20.
    EXPECT_EQ(h.GetPatchIndex(1, 1, 1), 19);
    EXPECT_EQ(h.GetPatchIndex(0, 0, 2), 20);
    // Level 0 shows every sample; coarser levels skip the zig-zag and carry its height as error.
    EXPECT_EQ(h.GetPrecomputedError(0, 0, 0), 0.0f);
    EXPECT_NEAR(h.GetPrecomputedError(0, 0, 1), 10.0f, 0.01f);
    // A level 1 patch spans 32 quads, so x patch 1 runs from 32 to 64, with centre 48 and extent
    // 16. The heights run from 0 to about 10, hence a centre of 5.
    const AABB bounds = h.GetPatchBounds(1, 0, 1);
    EXPECT_EQ(bounds.m_Center.x, 48.0f);
    EXPECT_EQ(bounds.m_Extent.x, 16.0f);
    EXPECT_NEAR(bounds.m_Center.y, 5.0f, 0.01f);

    const PhysicsHeightFieldDescription desc = h.BuildHeightFieldDescription();
    EXPECT_EQ(desc.rows, 65);
    EXPECT_EQ(desc.columns, 65);
    EXPECT_FLOAT_EQ(desc.heightScale, 100.0f / 32766.0f);
    EXPECT_EQ(desc.samples, h.GetHeights());
    // No physics module in this program: no kit height field, and nothing breaks.
    EXPECT_EQ(data.GetHeightmap().GetNxHeightField(), nullptr);
}

// Every pattern covers the 16 x 16 quads once with upward triangles, and a stitched edge uses only
// its even vertices.
TEST_F(TerrainTest, PatchIndexPatternsStitchAndCoverThePatch)
{
    // The mask has one bit per edge: 1 for -X, 2 for +X, 4 for +Z and 8 for -Z. A set bit keeps
    // the edge at full detail; a clear bit stitches it to a coarser neighbour.
    for (int mask = 0; mask < 16; ++mask)
    {
        SCOPED_TRACE(mask);
        std::vector<uint32_t> triangles;
        BuildPatchTriangles(mask, triangles);
        int stitched = 0;
        for (int b = 0; b < 4; ++b)
            stitched += (mask & (1 << b)) == 0 ? 1 : 0;
        // The full patch has 16 * 16 * 2 = 512 triangles. A stitched edge merges its 16 segments
        // into 8 and so saves 8 triangles; mask 0 with four stitched edges leaves 480.
        EXPECT_EQ(triangles.size() / 3, size_t(512 - 8 * stitched));
        double area = 0.0;
        std::set<uint32_t> used;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            // Undoes the vertex numbering x * 17 + z: vertex 37 is at x = 2, z = 3.
            const auto px = [](uint32_t v) { return float(v / 17); };
            const auto pz = [](uint32_t v) { return float(v % 17); };
            const float ax = px(triangles[t + 1]) - px(triangles[t]), az = pz(triangles[t + 1]) - pz(triangles[t]);
            const float bx = px(triangles[t + 2]) - px(triangles[t]), bz = pz(triangles[t + 2]) - pz(triangles[t]);
            // (b - a) x (c - a) along +Y: az * bx - ax * bz.
            const float up = az * bx - ax * bz;
            // A positive value means the triangle faces up and has an area. It is twice that area,
            // hence the factor 0.5 in the sum.
            EXPECT_GT(up, 0.0f) << "triangle " << t / 3;
            area += up * 0.5;
            used.insert(triangles.begin() + long(t), triangles.begin() + long(t) + 3);
        }
        // With every triangle facing up, an overlap would push the sum above 256 and a hole would
        // pull it below. The areas are multiples of a half, so the double sum is exact.
        EXPECT_DOUBLE_EQ(area, 256.0);
        // Walks the odd vertices of each edge, leaving out the corners. They must be used exactly
        // when the edge's bit is set, or a crack would open against a neighbour without them.
        for (int k = 1; k < 16; k += 2)
        {
            EXPECT_EQ(used.count(uint32_t(k)) != 0, (mask & 1) != 0) << "-X edge vertex " << k;
            EXPECT_EQ(used.count(uint32_t(17 * 16 + k)) != 0, (mask & 2) != 0) << "+X edge vertex " << k;
            EXPECT_EQ(used.count(uint32_t(17 * k + 16)) != 0, (mask & 4) != 0) << "+Z edge vertex " << k;
            EXPECT_EQ(used.count(uint32_t(17 * k)) != 0, (mask & 8) != 0) << "-Z edge vertex " << k;
        }
    }
    // Strips are stored with 16-bit indices, but CountTrianglesInStrip takes 32-bit ones, so they
    // are copied first. The counts must match those of the triangle lists: 512 and 480.
    const std::vector<uint16_t>& full = GetPatchIndexStrip(15);
    std::vector<uint32_t> strip(full.begin(), full.end());
    EXPECT_EQ(CountTrianglesInStrip(strip.data(), strip.size()), 512u);
    const std::vector<uint16_t>& none = GetPatchIndexStrip(0);
    strip.assign(none.begin(), none.end());
    EXPECT_EQ(CountTrianglesInStrip(strip.data(), strip.size()), 480u);
    // Only the low four bits of the mask count, so 17 selects the pattern of 1. Comparing
    // addresses shows that both calls return the same stored strip.
    EXPECT_EQ(&GetPatchIndexStrip(17), &GetPatchIndexStrip(1));
}

TEST_F(TerrainTest, BaseMapBlendsLayersAndSaturates)
{
    TerrainData& data = NewTerrain(0, Vector3f(1, 10, 1), [](int, int) { return 0; });
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetBaseMapResolution(16);
    splats.SetAlphamapResolution(16);
    splats.ComputeBaseMap(false);
    ASSERT_NE(splats.GetBaseMap(), nullptr);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(splats.GetBaseMap()->GetPixels32(0, pixels));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint8_t(255)), long(pixels.size())) << "no layers: all 255";

    // Two white layers both fully weighted (a damaged alpha map): each channel saturates.
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int i = 0; i < 2; ++i)
    {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(&NewTexture(8, white));
        splats.GetSplatPrototypes().push_back(layer);
    }
    splats.CreateMissingAlphaTextures(0);
    ASSERT_NE(splats.GetAlphaTexture(0), nullptr);
    // This alpha texture was made by the database and not by NewTexture, so it is handed to the
    // fixture to be destroyed.
    m_Objects.push_back(splats.GetAlphaTexture(0));
    EXPECT_STREQ(splats.GetAlphaTexture(0)->GetName(), "SplatAlpha 0");
    std::vector<uint8_t> both(16 * 16 * 4, 0);
    // Red is the weight of layer 0 and green that of layer 1. One fully weighted white layer
    // yields 254, so two reach 508, which must clamp to 255; a byte that wrapped would show 252.
    for (size_t p = 0; p < 16 * 16; ++p)
        both[p * 4] = both[p * 4 + 1] = 255;
    splats.GetAlphaTexture(0)->SetPixels32(0, both.data(), 16 * 16);
    splats.ComputeBaseMap(false);
    ASSERT_TRUE(splats.GetBaseMap()->GetPixels32(0, pixels));
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_EQ(pixels[3], 0) << "the base map's alpha stays 0";

    // Layer 0 alone (the new alpha map's colour) over a red texture; a zero tile size is warned
    // about and still blends.
    const uint8_t red[4] = {200, 0, 0, 255};
    splats.GetSplatPrototypes().resize(1);
    splats.GetSplatPrototypes()[0].texture = PPtr<Texture2D>(&NewTexture(8, red));
    splats.GetSplatPrototypes()[0].tileSize = Vector2f(0, 15);
    std::vector<uint8_t> first(16 * 16 * 4, 0);
    for (size_t p = 0; p < 16 * 16; ++p)
        first[p * 4] = 255;
    splats.GetAlphaTexture(0)->SetPixels32(0, first.data(), 16 * 16);
    {
        CapturedReports reports;
        splats.ComputeBaseMap(false);
        EXPECT_TRUE(reports.Contains("tile size of zero or less"));
    }
    ASSERT_TRUE(splats.GetBaseMap()->GetPixels32(0, pixels));
    // Weighting multiplies by the alpha value and shifts by eight, so full weight loses a little:
    // 200 * 255 = 51000, and 51000 >> 8 = 199.
    EXPECT_EQ(pixels[0], (200 * 255) >> 8);
    EXPECT_EQ(pixels[1], 0);

    // A layer whose texture is gone blends as white, reported.
    splats.GetSplatPrototypes()[0].texture = PPtr<Texture2D>();
    CapturedReports reports;
    splats.ComputeBaseMap(false);
    EXPECT_TRUE(reports.Contains("Terrain splat 0 is null."));
    ASSERT_TRUE(splats.GetBaseMap()->GetPixels32(0, pixels));
    // White at full weight: 255 * 255 >> 8 = 254. Green is checked because the red texture used
    // before left it at 0.
    EXPECT_EQ(pixels[1], 254);
}

TEST_F(TerrainTest, AlphaTexturesAreCheckedAgainstTheResolution)
{
    TerrainData& data = NewTerrain(0, Vector3f(1, 10, 1), [](int, int) { return 0; });
    SplatDatabase& splats = data.GetSplatDatabase();
    // The stored resolution of 8 is deliberately at odds with the 16-wide first alpha map added
    // below, while the map created later follows the setting.
    splats.SetAlphamapResolution(8);
    const uint8_t white[4] = {255, 255, 255, 255};
    // An alpha map carries four layers, one per channel, so a fifth layer forces a second map.
    for (int i = 0; i < 5; ++i)
    {
        SplatPrototype layer;
        layer.texture = PPtr<Texture2D>(&NewTexture(4, white));
        splats.GetSplatPrototypes().push_back(layer);
    }
    // A stored list shorter than the layers need grows.
    splats.GetAlphaTextureRefs().push_back(PPtr<Texture2D>(&NewTexture(16, white)));
    splats.CreateMissingAlphaTextures(0);
    ASSERT_EQ(splats.GetAlphaTextureRefs().size(), 2u);
    // Only the second map is added, since the first came from NewTexture and is already in
    // m_Objects.
    m_Objects.push_back(splats.GetAlphaTexture(1));
    std::vector<uint8_t> alpha;
    CapturedReports reports;
    splats.ReadAlphaLayers(alpha);
    // The first map's width wins over the stored resolution; the second no longer matches.
    EXPECT_TRUE(reports.Contains("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting"));
    EXPECT_TRUE(reports.Contains("splatdatabase alphamap 1 texture size doesn't match to other alphamap textures."));
    EXPECT_TRUE(reports.Contains("splatdatabase alphamap 1 is invalid"));
    EXPECT_EQ(splats.GetAlphamapResolution(), 16);
    // One byte per layer and pixel: 16 * 16 * 5 = 1280. The layers of a pixel lie together, so
    // index 4 is layer 4 of the first pixel.
    EXPECT_EQ(alpha.size(), size_t(16 * 16 * 5));
    EXPECT_EQ(alpha[4], 0) << "layer 4 of the invalid map reads 0";
}

TEST_F(TerrainTest, ManagerSamplesHeightsAndKeepsItsTerrainList)
{
    StartTerrainModule();
    ITerrainManager* manager = GetTerrainManager();
    ASSERT_NE(manager, nullptr);
    // 16383 is half of 32766, so the flat terrain stands at 50 of its 100 units.
    TerrainData& data = NewTerrain(0, Vector3f(2, 100, 2), [](int, int) { return 16383; });
    const Vector3f at(10, 5, 20);
    float height = 0;
    // The far corner, exactly 32 units from the origin on both axes, still belongs to the terrain;
    // 32.01 in the next query doesn't. The result is a world height and includes the terrain's own
    // y of 5.
    EXPECT_TRUE(manager->SampleHeight(&data, at, Vector3f(10 + 32, 0, 20 + 32), height));
    EXPECT_NEAR(height, 5 + 50.0f, 0.01f);
    EXPECT_FALSE(manager->SampleHeight(&data, at, Vector3f(10 + 32.01f, 0, 20), height));
    EXPECT_FALSE(manager->SampleHeight(&data, at, Vector3f(9.99f, 0, 20), height));
    Texture2D& notTerrain = NewTexture(1, reinterpret_cast<const uint8_t*>("\1\1\1\1"));
    // The terrain data is passed as a general object, so one of another class has to be refused,
    // just like null.
    EXPECT_FALSE(manager->SampleHeight(&notTerrain, at, at, height));
    EXPECT_FALSE(manager->SampleHeight(nullptr, at, at, height));
    EXPECT_EQ(manager->GetTerrainSize(&data).x, 32.0f);

    TerrainEntry a, b;
    manager->AddTerrain(&a);
    // Adding an entry twice keeps one, and removing one that isn't listed changes nothing. The
    // entries are locals of this test, so each is removed before it goes out of scope.
    manager->AddTerrain(&a);
    EXPECT_EQ(manager->GetActiveTerrains().size(), 1u);
    EXPECT_EQ(manager->GetActiveTerrain(), &a);
    manager->RemoveTerrain(&a);
    manager->RemoveTerrain(&a);
    EXPECT_TRUE(manager->GetActiveTerrains().empty());
    EXPECT_EQ(manager->GetActiveTerrain(), nullptr);
    manager->AddTerrain(&b);
    manager->RemoveTerrain(&a);
    EXPECT_EQ(manager->GetActiveTerrain(), &b);
    manager->RemoveTerrain(&b);

    // Tree instances naming no prototype are skipped.
    data.GetTreeDatabase().prototypes.resize(1);
    // With a single prototype only index 0 is valid; 1 is just past the end and -1 is below the
    // range. The one placement left is at 0.5 * 32 = 16 units.
    data.GetTreeDatabase().instances = {TreeInstance{Vector3f(0.5f, 0, 0.5f), 1, 1, {}, {}, 0},
                                        TreeInstance{Vector3f(0.5f, 0, 0.5f), 1, 1, {}, {}, 1},
                                        TreeInstance{Vector3f(0.5f, 0, 0.5f), 1, 1, {}, {}, -1}};
    std::vector<TerrainTreePlacement> trees;
    manager->GetTreePlacements(&data, trees);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0].offset.x, 16.0f);
    StopTerrainModule();
    EXPECT_EQ(GetTerrainManager(), nullptr);
}

// Small views draw details and trees to a share of the distances set, their height over the
// window's; full-height and taller views, and sizes not known, use the distances as set.
TEST_F(TerrainTest, DetailDistancesShrinkWithTheViewsPixelHeight)
{
    struct Case
    {
        float view, window, scale;
    };
    // The scale is view over window, limited to 1: 144 / 480 = 0.3, while 720 / 480 = 1.5 becomes
    // 1. Zero or negative sizes also give 1, which keeps a window of 0 out of the division.
    for (const Case& c : {Case{144, 480, 0.3f}, Case{240, 480, 0.5f}, Case{480, 480, 1}, Case{720, 480, 1}, Case{0, 480, 1},
                          Case{144, 0, 1}, Case{-5, 480, 1}})
        EXPECT_FLOAT_EQ(TerrainDetailDistanceScale(c.view, c.window), c.scale) << c.view << " in " << c.window;
}

// A 3-level terrain (129 samples, 8 x 8 finest patches): distance decides the levels, the limit
// caps them, and a far terrain beside a near one is forced to within one level along the border.
TEST_F(TerrainTest, QuadTreeSelectsLevelsAndStitchesAcrossTerrains)
{
    // Gives raw heights from 0 to 3200, just under 5 units at a scale of 50. The roughness
    // matters: a flat terrain has no error and would give no reason to draw finer patches.
    auto bumpy = [](int x, int z) { return ((x * 7 + z * 13) % 17) * 200; };
    TerrainData& data = NewTerrain(3, Vector3f(1, 50, 1), bumpy);
    TerrainQuadTreeRenderer near(&data, Vector3f(0, 0, 0), -1);
    // The camera is 10000 units up, far beyond the base map distance of 1000 in the last argument.
    near.SelectLOD(Vector3f(64, 10000, 64), 60, 0.3f, 600, 0, 5, 1000);
    EXPECT_EQ(near.CountDrawnNodes(), 1) << "far away: the root only";
    EXPECT_EQ(near.CountDrawnNodesAtLevel(3), 1);
    EXPECT_EQ(near.GetNodes().back().flags & QuadTreeNode::kNear, 0) << "beyond the base map distance";

    near.SelectLOD(Vector3f(64, 10, 64), 60, 0.3f, 600, 3, 5, 1000);
    EXPECT_EQ(near.CountDrawnNodes(), 1) << "maximum LOD = levels: the root whatever the distance";
    near.SelectLOD(Vector3f(1, 10, 1), 60, 0.3f, 600, 1, 5, 1000);
    EXPECT_EQ(near.CountDrawnNodesAtLevel(0), 0) << "the limit stops at level 1";
    EXPECT_GT(near.CountDrawnNodesAtLevel(1), 0);
    near.SelectLOD(Vector3f(127, 5, 64), 60, 0.3f, 600, -1, 5, 1000);
    EXPECT_GT(near.CountDrawnNodesAtLevel(0), 0) << "a negative limit allows level 0";

    // The far terrain lies at +X; the camera sits at the near terrain's +X border.
    TerrainData& farData = NewTerrain(3, Vector3f(1, 50, 1), bumpy);
    TerrainQuadTreeRenderer far(&farData, Vector3f(128, 0, 0), -1);
    // The two selections differ only in the sixth argument, 200 here against 5 for the near
    // terrain, so that the levels along the border can drift apart before they are enforced.
    far.SelectLOD(Vector3f(127, 5, 64), 60, 0.3f, 600, 0, 200, 1000);
    near.SelectLOD(Vector3f(127, 5, 64), 60, 0.3f, 600, 0, 5, 1000);
    // The first two arguments are the -X and +X neighbours. The link is set in both directions,
    // and levels are already selected on both sides when enforcement starts.
    near.SetNeighbors(nullptr, &far, nullptr, nullptr);
    far.SetNeighbors(&near, nullptr, nullptr, nullptr);
    near.EnforceNeighborLevels();
    far.EnforceNeighborLevels();
    // Finds the level that draws a finest patch by going up through its ancestors, halving the
    // coordinates at each level: x = 7 becomes 3, 1 and 0. The result is -1 if none of them is
    // drawn.
    auto levelAt = [](TerrainQuadTreeRenderer& r, int x, int z) {
        for (int level = 0; level <= r.GetLevels(); ++level)
            if (const QuadTreeNode* node = r.FindNode(x >> level, z >> level, level); node && node->state == QuadTreeNode::kDrawn)
                return level;
        return -1;
    };
    for (int z = 0; z < 8; ++z)
    {
        // Column 7 of the near terrain touches column 0 of the far one. Both must be drawn before
        // their levels are compared, since -1 would make the difference meaningless.
        const int inner = levelAt(near, 7, z), outer = levelAt(far, 0, z);
        ASSERT_GE(inner, 0);
        ASSERT_GE(outer, 0);
        EXPECT_LE(std::abs(inner - outer), 1) << "row " << z;
        // Every finest patch of either terrain is drawn by exactly one level.
        for (int x = 0; x < 8; ++x)
        {
            EXPECT_GE(levelAt(near, x, z), 0);
            EXPECT_GE(levelAt(far, x, z), 0);
        }
    }
    // The near side's border patch sees a coarser neighbour only where the far side is coarser.
    const QuadTreeNode* border = near.FindNode(7, 0, 0);
    // The check applies only if the finest corner patch is itself drawn. Bit 2 is the +X edge, and
    // it must be clear exactly when the far side draws above level 0.
    if (border != nullptr && border->state == QuadTreeNode::kDrawn)
        EXPECT_EQ((near.ComputeEdgeMask(*border) & 2) == 0, levelAt(far, 0, 0) > 0);
}
} // namespace
