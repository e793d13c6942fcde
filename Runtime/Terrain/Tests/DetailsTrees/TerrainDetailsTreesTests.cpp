// Terrain details and trees without a device that draws: the patch mesh generator (determinism,
// density dither, the vertex budget, damaged patch grids through the real read path), the
// prototype refresh and its atlas, the tree database (instance check, prototype sizes, cutoffs),
// the imposter layout and angle factors, tree groups and billboard meshes, and the tree and detail
// renderers for a camera where render textures are unavailable (the null device).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/TestSupport/TestWorld.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRegistration.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeGroups.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Particles/WindSources.h"

namespace
{
// The suite shares one null device and one test world, while objects belong to a single test:
// whatever goes through Keep is destroyed in TearDown. A helper that makes an object has to hand
// it to Keep, or it stays in the shared world for the tests that follow.
class TerrainDetailsTreesTest : public ::testing::Test
{
protected:
    // Runs once, before the first test. The helpers make objects by class ID through
    // Object::Produce, so a class that a new test needs must be registered in this list first.
    static void SetUpTestSuite()
    {
        // Static because SetGfxDevice is given its address: the tests use the device long after
        // this function has returned.
        static GfxNullDevice device;
        SetGfxDevice(&device);
        StartTestWorld({[] {
            GameObject::RegisterClassID();
            Component::RegisterClassID();
            Transform::RegisterClassID();
            Behaviour::RegisterClassID();
            Texture2D::RegisterClassID();
            Mesh::RegisterClassID();
            MeshFilter::RegisterClassID();
            MeshRenderer::RegisterClassID();
            Shader::RegisterClassID();
            Material::RegisterClassID();
            TerrainData::RegisterClassID();
            Tree::RegisterClassID();
        }, &RegisterTerrainServices});
    }

    void TearDown() override
    {
        // Newest first, so a prefab goes before the mesh it shows. Going by instance ID rather
        // than by pointer lets an object that is already gone be skipped, since its ID then finds
        // nothing.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
            {
                // Components are not recorded in m_Objects, only their game object is, so game
                // objects take a destroy call of their own instead of the one for single objects.
                if (object->GetClassID() == GameObject::kClassID)
                    DestroyObjectChecked(object);
                else
                    Object::DestroySingleObject(object);
            }
        m_Objects.clear();
    }

    // Records the object for TearDown and returns it as a reference. The object is dereferenced at
    // once, so null must be ruled out before the call, as BuildPatch does.
    template <class T>
    T& Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return *object;
    }

    // A flat 33 x 33 terrain of 32 x 10 x 32 m.
    TerrainData& NewTerrain()
    {
        // Level 1 stands for 33 samples a side. With samples 1 m apart that makes 32 m, so a
        // normalised tree position of 0.5 lies at 16 m.
        auto& data = Keep(static_cast<TerrainData*>(Object::Produce(TerrainData::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
        std::vector<int16_t> heights(33 * 33, 0);
        EXPECT_TRUE(data.GetHeightmap().SetHeights(1, Vector3f(1, 10, 1), heights));
        return data;
    }

    // The colour space is stored on the texture so that a test can follow it into the detail
    // atlas.
    Texture2D& NewTexture(int colorSpace = 0)
    {
        auto& texture = Keep(static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
        texture.Reset();
        texture.InitTexture(8, 8, kTexFormatRGBA32, 0);
        texture.SetStoredColorSpace(colorSpace);
        return texture;
    }

    // A grass layer of one texture prototype in the given mode over a PC x PC grid of PS x PS
    // cells, every cell holding count.
    void FillGrass(TerrainData& data, int patchCount, int patchSamples, int count, int mode)
    {
        // Replaces the prototypes and the whole patch grid, so a test can call it again on the
        // same terrain for its next case. The count ends up in a byte, which makes 255 the largest
        // usable value.
        DetailDatabase& details = data.GetDetailDatabase();
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(&NewTexture());
        prototype.renderMode = mode;
        details.prototypes = {prototype};
        details.patchCount = patchCount;
        details.patchSamples = patchSamples;
        details.patches.assign(size_t(patchCount * patchCount), DetailPatch());
        for (DetailPatch& patch : details.patches)
        {
            // One layer that names prototype 0, with one count per cell. The counts must number
            // layers times cells, or the patch is taken as damaged.
            patch.layerIndices = {0};
            patch.numberOfObjects.assign(size_t(patchSamples * patchSamples), uint8_t(count));
        }
        // The fields above are written directly, so the database has to be marked dirty before
        // UpdateIfDirty will take them in.
        details.SetDirty();
        details.UpdateIfDirty();
    }

    Mesh* BuildPatch(TerrainData& data, int x, int z, int mode, float density)
    {
        // A patch with nothing to draw in this mode gives null, which is a valid result for the
        // tests and must not reach Keep.
        Mesh* mesh = data.GetDetailDatabase().BuildPatchMesh(x, z, data.GetHeightmap().GetSize(), mode, density);
        if (mesh != nullptr)
            Keep(mesh);
        return mesh;
    }

    // A tree prefab: a mesh whose bounds are centre c, extent e, with sub-meshes materials.
    GameObject& NewTreePrefab(const Vector3f& c, const Vector3f& e, const std::vector<Material*>& materials)
    {
        // Builds the smallest prefab the tree code accepts: a mesh filter and a mesh renderer on
        // one object, with one sub-mesh per material so that both counts agree.
        auto& mesh = Keep(static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
        mesh.Reset();
        mesh.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        // The first two vertices are opposite corners of the box, so RecalculateBounds gives back
        // exactly c and e. The third lies within the box and only completes the triangle. An e
        // with y = 0 makes a flat tree.
        mesh.SetVertices(std::vector<Vector3f>{c - e, c + e, Vector3f(c.x - e.x, c.y + e.y, c.z)});
        mesh.SetSubMeshCount(materials.size());
        for (size_t i = 0; i < materials.size(); ++i)
            mesh.SetIndices(int(i), std::vector<uint16_t>{0, 1, 2}, kPrimitiveTriangles);
        mesh.RecalculateBounds();
        GameObject& prefab =
            Keep(CreateGameObjectWithComponentIDs("Tree Prefab", {Transform::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID}));
        static_cast<MeshFilter*>(prefab.GetComponentExactClassID(MeshFilter::kClassID))->SetSharedMesh(PPtr<Mesh>(&mesh));
        auto* renderer = static_cast<MeshRenderer*>(prefab.GetComponentExactClassID(MeshRenderer::kClassID));
        renderer->SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer->SetMaterial(PPtr<Material>(materials[i]), int(i));
        return prefab;
    }

    // The text is pasted into the shader's Properties block, so it decides which properties the
    // material has at all. An absent property, such as _Cutoff, is a case of its own in the tests.
    Material& NewMaterial(const char* properties)
    {
        const std::string text = std::string("Shader \"Test/Tree\" { Properties { ") + properties + " } SubShader { Pass { } } }";
        Material& material = Keep(Material::CreateWithString(text, 0));
        // The shader is made along with the material and is an object of its own, so its ID is
        // recorded too.
        m_Objects.push_back(material.GetShader()->GetInstanceID());
        return material;
    }

    std::vector<int> m_Objects;
};

// A copy of a mesh's arrays that can be compared in one step. Tangents are not among them, so two
// meshes that differ only there compare equal.
struct MeshBytes
{
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv0, uv1;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> indices;
    bool operator==(const MeshBytes&) const = default;
};

MeshBytes Read(const Mesh& mesh)
{
    // Filled by position: the order here must follow the order of the members, and swapping the
    // two UV sets or vertices and normals would still compile.
    return MeshBytes{mesh.GetVertices(), mesh.GetNormals(), mesh.GetUV(0), mesh.GetUV(1), mesh.GetColors32(), mesh.GetIndices()};
}

TEST_F(TerrainDetailsTreesTest, PatchMeshesAreDeterministicAndFollowTheDitheredDensity)
{
    TerrainData& data = NewTerrain();
    // Four patches of 8 x 8 cells, three objects a cell. The density of 0.7 below gives 2.1 a
    // cell, so the dither takes part in the comparison too.
    FillGrass(data, 2, 8, 3, kDetailWavingGrass);
    Mesh* first = BuildPatch(data, 1, 0, kDetailWavingGrass, 0.7f);
    Mesh* again = BuildPatch(data, 1, 0, kDetailWavingGrass, 0.7f);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Read(*first) == Read(*again)) << "same patch, mode and density: the same mesh";
    Mesh* other = BuildPatch(data, 0, 1, kDetailWavingGrass, 0.7f);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(Read(*first).vertices == Read(*other).vertices) << "another patch scatters elsewhere";
    // FillGrass made a waving grass prototype only, so asking for billboards finds no layer to
    // build from, even at full density.
    EXPECT_EQ(BuildPatch(data, 1, 0, kDetailBillboardGrass, 1.0f), nullptr) << "no prototype of that mode";

    // Instances per 8 x 8 block of cells: count c at density d gives trunc(c d + (dither - 0.5) / 64).
    struct Case
    {
        // Worked for count 1 at density 0.5: 0.5 + (dither - 0.5) / 64 reaches 1 once the dither
        // is 33 or more. With dither values from 1 to 64 that is 32 of the 64 cells, hence 32
        // instances. At density 1 even the lowest dither keeps the sum at 1 or above, so all 64
        // cells grow one.
        int count;
        float density;
        int instances;
    };
    for (const Case& c : {Case{1, 0.0f, 0}, Case{1, 1.0f, 64}, Case{1, 0.5f, 32}, Case{3, 1.0f, 192}, Case{2, 0.25f, 32}})
    {
        FillGrass(data, 2, 8, c.count, kDetailWavingGrass);
        int vertices = 0, indices = 0;
        // The counting pass and the mesh builder are checked against the same number, because they
        // have to agree on the dither cell by cell. Each instance is a quad of 4 vertices and 6
        // indices.
        data.GetDetailDatabase().CountPatchGeometry(data.GetDetailDatabase().patches[0], kDetailWavingGrass, c.density, vertices, indices);
        EXPECT_EQ(vertices, c.instances * 4) << c.count << " at " << c.density;
        EXPECT_EQ(indices, c.instances * 6);
        Mesh* mesh = BuildPatch(data, 0, 0, kDetailWavingGrass, c.density);
        // At density 0 there is no mesh at all, which counts as 0 vertices here.
        EXPECT_EQ(mesh != nullptr ? int(mesh->GetVertexCount()) : 0, c.instances * 4);
    }
}

TEST_F(TerrainDetailsTreesTest, PatchMeshesStopAtTheVertexBudgetAndBillboardsOpenTheirBounds)
{
    TerrainData& data = NewTerrain();
    FillGrass(data, 1, 8, 255, kDetailBillboardGrass); // 16,320 four-vertex instances asked for
    Mesh* mesh = BuildPatch(data, 0, 0, kDetailBillboardGrass, 1.0f);
    ASSERT_NE(mesh, nullptr);
    // 8 x 8 cells times 255 would be 16,320 quads or 65,280 vertices. The builder stops at 50,000,
    // which is 12,500 whole quads and 75,000 indices, so no quad is cut in half.
    EXPECT_EQ(mesh->GetVertexCount(), 50000u) << "12,500 instances";
    EXPECT_EQ(mesh->GetIndices().size(), 75000u);
    const std::vector<MeshTangent> tangents = mesh->GetTangents();
    ASSERT_EQ(tangents.size(), 50000u);
    // A billboard's corner offsets travel in the tangents. Corner 0 is on the left at height 0,
    // corner 2 diagonally opposite on the right and above, so their signs show that the quad opens
    // the right way.
    EXPECT_LT(tangents[0].x, 0.0f) << "corner 0 opens to the left";
    EXPECT_EQ(tangents[0].y, 0.0f);
    EXPECT_GT(tangents[2].x, 0.0f);
    EXPECT_GT(tangents[2].y, 0.0f);
    // The quads open in the shader: the bounds hold the largest half width and height (2 and 2).
    EXPECT_GE(mesh->GetLocalAABB().m_Extent.y, 0.5f);
    // The only patch covers the whole 32 m, so half its width is 16 m. The bounds have to reach at
    // least 0.5 m past that to take in the quads that open at the border.
    EXPECT_GE(mesh->GetLocalAABB().m_Extent.x, 16.0f + 0.5f);
}

// Damaged patch grids read through the stored form: the bad patches are skipped with one warning,
// the good ones still draw, nothing is read out of range.
TEST_F(TerrainDetailsTreesTest, DamagedPatchGridsAreSkippedWithOneWarning)
{
    TerrainData& stored = NewTerrain();
    FillGrass(stored, 2, 4, 2, kDetailWavingGrass);
    DetailDatabase& details = stored.GetDetailDatabase();
    // The damage is done after FillGrass has updated the database, so it goes into the stored form
    // unchecked. One layer over 4 x 4 cells needs 16 counts and this patch keeps 5.
    details.patches[1].numberOfObjects.resize(5);  // fewer counts than layers x cells
    details.patches[2].layerIndices = {7};         // no such prototype
    dynamic_array<uint8_t> bytes;
    WriteObjectToBuffer(stored, bytes, 0);
    TerrainData& read = NewTerrain();
    // Goes through the real serialisation into a second terrain, so the damaged grid arrives the
    // way a loaded asset would bring it.
    ReadObjectFromBuffer(read, bytes, 0);
    {
        // The capture has its own scope so that the second one further down sees only the reports
        // of the second update, whose text is partly the same.
        CapturedReports reports;
        read.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        read.GetDetailDatabase().UpdateIfDirty();
        EXPECT_TRUE(reports.Contains("2 detail patches do not fit the patch grid"));
    }
    EXPECT_NE(BuildPatch(read, 0, 0, kDetailWavingGrass, 1.0f), nullptr);
    // Patches 1 and 2 of the 2 x 2 grid are the ones at (1, 0) and (0, 1). Patch (0, 0) still
    // builds, so damage stays with the patch that has it.
    EXPECT_EQ(BuildPatch(read, 1, 0, kDetailWavingGrass, 1.0f), nullptr);
    EXPECT_EQ(BuildPatch(read, 0, 1, kDetailWavingGrass, 1.0f), nullptr);
    EXPECT_TRUE(read.GetDetailDatabase().IsPatchEmpty(5, 5)) << "outside the grid";

    // A grid whose patch list does not hold PC^2 patches draws nothing at all.
    read.GetDetailDatabase().patchCount = 3;
    // Nine patches are now expected while the list still holds four. As patchCount was written
    // directly, the check only runs again once the database is marked dirty.
    read.GetDetailDatabase().SetDirty();
    CapturedReports reports;
    read.GetDetailDatabase().UpdateIfDirty();
    EXPECT_TRUE(reports.Contains("do not fit the patch grid"));
    // Even (0, 0), which drew a moment ago, is empty now: with the wrong number of patches the
    // whole grid is refused, not just its tail.
    for (int z = 0; z < 3; ++z)
        for (int x = 0; x < 3; ++x)
            EXPECT_TRUE(read.GetDetailDatabase().IsPatchEmpty(x, z));
}

TEST_F(TerrainDetailsTreesTest, PrototypesGetTheGrassQuadOrTheirMeshAndShareAtlasRects)
{
    TerrainData& data = NewTerrain();
    DetailDatabase& details = data.GetDetailDatabase();
    // Colour space 1 instead of the helper's default 0, so the atlas check at the end can tell a
    // copied value from a default.
    Texture2D& shared = NewTexture(1);
    DetailPrototype a, b, twoMaterials;
    a.prototypeTexture = b.prototypeTexture = PPtr<Texture2D>(&shared);
    Material& material = NewMaterial("_MainTex (\"t\", 2D) = \"white\" {}");
    // Two sub-meshes with the same material twice: it is the number of materials that rules the
    // prototype out, not what they are.
    twoMaterials.prototype = PPtr<GameObject>(&NewTreePrefab(Vector3f(0, 1, 0), Vector3f(1, 1, 1), {&material, &material}));
    twoMaterials.usePrototypeMesh = 1;
    details.prototypes = {a, b, twoMaterials};
    details.SetDirty();
    details.UpdateIfDirty();
    // The refused prototype keeps an empty entry. Layers name prototypes by index, so dropping the
    // entry would shift the ones behind it.
    ASSERT_EQ(details.prototypeMeshes.size(), 3u);
    const DetailDatabase::PrototypeMesh& quad = details.prototypeMeshes[0];
    ASSERT_EQ(quad.vertices.size(), 4u);
    EXPECT_EQ(quad.colors[0], ColorRGBA32(160, 160, 160, 0));
    EXPECT_EQ(quad.colors[1], ColorRGBA32(255, 255, 255, 255));
    // Two triangles that share the diagonal from corner 0 to corner 2. This is where the 4
    // vertices and 6 indices per grass instance come from.
    EXPECT_EQ(quad.triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(details.prototypeMeshes[2].vertices.empty()) << "a renderer with two materials contributes nothing";
    ASSERT_EQ(details.atlasRects.size(), 3u);
    EXPECT_EQ(details.atlasRects[0].x, details.atlasRects[1].x);
    EXPECT_EQ(details.atlasRects[0].width, details.atlasRects[1].width);
    // Both prototypes name the same texture, so they share one atlas rectangle, and with it the
    // UVs, instead of storing the image twice.
    EXPECT_EQ(quad.uvs, details.prototypeMeshes[1].uvs);
    ASSERT_NE(details.GetAtlasTexture(), nullptr);
    EXPECT_EQ(details.GetAtlasTexture()->GetColorSpace(), 1);
}

TEST_F(TerrainDetailsTreesTest, TreeInstancesNamingNoPrototypeAreRemovedAndReportedOncePerIndex)
{
    TerrainData& data = NewTerrain();
    TreeDatabase& trees = data.GetTreeDatabase();
    // Three empty prototypes are enough: the valid indices are then 0 to 2, and the instance check
    // does not need their prefabs.
    trees.prototypes.resize(3);
    auto tree = [](int index, const Vector3f& position) {
        TreeInstance t;
        t.index = index;
        t.position = position;
        return t;
    };
    // Bad and good entries alternate, with index 5 twice. Entries 1 and 2 must survive in their
    // old order, and the position outside 0 to 1 is clamped on each axis, so (1.2, -0.1, 0.5)
    // becomes (1, 0, 0.5).
    trees.instances = {tree(5, {0, 0, 0}), tree(1, {1.2f, -0.1f, 0.5f}), tree(-1, {0, 0, 0}), tree(5, {0, 0, 0}), tree(2, {0, 0, 0})};
    CapturedReports reports;
    trees.ValidateTrees();
    ASSERT_EQ(trees.instances.size(), 2u);
    EXPECT_EQ(trees.instances[0].index, 1);
    EXPECT_EQ(trees.instances[0].position, Vector3f(1, 0, 0.5f));
    EXPECT_EQ(trees.instances[1].index, 2);
    std::vector<std::string> removed;
    for (const auto& line : reports.Console())
        if (line.text.find("Tree removed: invalid prototype index") != std::string::npos)
            removed.push_back(line.text.substr(0, line.text.find(" (")));
    // Index 5 was removed twice but is reported once, and the indices come in ascending order, not
    // in the order of the instances.
    EXPECT_EQ(removed, (std::vector<std::string>{"Tree removed: invalid prototype index -1", "Tree removed: invalid prototype index 5"}));
}

TEST_F(TerrainDetailsTreesTest, TreePrototypesTakeTheirSizesCutoffsAndReportBadPrefabs)
{
    TerrainData& data = NewTerrain();
    data.SetName("Hills");
    // The materials cover the cutoff cases: a usable value, a zero that must not be divided by,
    // and no property at all.
    Material& cut = NewMaterial("_Cutoff (\"c\", float) = 0.25 _Color (\"c\", Color) = (1, 0, 0, 1)");
    Material& zeroCut = NewMaterial("_Cutoff (\"c\", float) = 0");
    Material& plain = NewMaterial("_MainTex (\"t\", 2D) = \"white\" {}");
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype sized, flat, missing, bare;
    sized.prefab = PPtr<GameObject>(&NewTreePrefab(Vector3f(0, 2, 0), Vector3f(1, 2, 3), {&cut, &zeroCut, &plain}));
    flat.prefab = PPtr<GameObject>(&NewTreePrefab(Vector3f(0, 0, 0), Vector3f(1, 0, 1), {&plain}));
    GameObject& noRenderer = Keep(CreateGameObjectWithComponentIDs("Bare", {Transform::kClassID}));
    bare.prefab = PPtr<GameObject>(&noRenderer);
    // The results below are looked up by position, so this order matters. The prototype named
    // missing has no prefab set.
    trees.prototypes = {sized, flat, missing, bare};
    CapturedReports reports;
    trees.RefreshPrototypes();
    // Unusable prototypes keep their place in the list, because tree instances refer to prototypes
    // by index.
    ASSERT_EQ(trees.runtimePrototypes.size(), 4u);
    const TreeDatabase::Prototype& p = trees.runtimePrototypes[0];
    // The bounds run from y = 0 to y = 4, centre 2 plus and minus 2. The aspect ratio is width
    // over height, 5.7 / 4 = 1.425.
    EXPECT_FLOAT_EQ(p.treeHeight, 4.0f);
    EXPECT_FLOAT_EQ(p.treeVisibleHeight, 4.0f);
    EXPECT_FLOAT_EQ(p.treeWidth, 5.7f);
    EXPECT_FLOAT_EQ(p.treeAspectRatio, 1.425f);
    ASSERT_EQ(p.halfOverCutoff.size(), 3u);
    // 0.5 / 0.25 = 2. Without a usable cutoff the factor is 1.
    EXPECT_FLOAT_EQ(p.halfOverCutoff[0], 2.0f);
    EXPECT_FLOAT_EQ(p.halfOverCutoff[1], 1.0f) << "a cutoff of 0 would divide by zero";
    EXPECT_FLOAT_EQ(p.halfOverCutoff[2], 1.0f) << "no cutoff";
    // The colour comes from the material's _Color, and a material without that property counts as
    // white.
    EXPECT_EQ(p.originalColors[0], ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(p.originalColors[2], ColorRGBAf(1, 1, 1, 1));
    // The runtime list holds its own materials, so changing one of them leaves the prefab's
    // material as it was.
    EXPECT_NE(p.materials[0], &cut) << "copies";
    EXPECT_FLOAT_EQ(trees.runtimePrototypes[1].treeAspectRatio, 1.0f) << "a flat tree has no height to divide by";
    EXPECT_TRUE(std::isfinite(trees.runtimePrototypes[1].treeAspectRatio));
    EXPECT_FALSE(trees.runtimePrototypes[2].IsUsable());
    EXPECT_FALSE(trees.runtimePrototypes[3].IsUsable());
    EXPECT_TRUE(reports.Contains("A tree couldn't be loaded because the prefab is missing.\nPlease select any instance of the Hills asset"));
    EXPECT_TRUE(reports.Contains("The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer"));
    // NewMaterial's shader is called Test/Tree, so its trees draw this report. That is why other
    // tests catch the reports around RefreshPrototypes.
    EXPECT_TRUE(reports.Contains("The tree Tree Prefab must use the Nature/Soft Occlusion shader."));
}

TEST_F(TerrainDetailsTreesTest, ImposterLayoutAndAngleFactors)
{
    std::vector<Rectf> areas;
    EXPECT_EQ(ImposterRenderTexture::ComputeLayout({0.5f, 1.0f, 2.0f}, areas), 512);
    ASSERT_EQ(areas.size(), 3u);
    // The numbers fit shares of 128, 256 and 256 pixels, the ratio of 2 stopping at 1, plus one
    // pixel per prototype: 640 + 3 = 643. Each rectangle is then inset by one texel on both sides,
    // which takes 2 / 512 off its width and moves its start by 1 / 512.
    EXPECT_NEAR(areas[0].width, 128.0f / 643.0f - 2.0f / 512.0f, 1e-6f);
    EXPECT_NEAR(areas[1].width, 256.0f / 643.0f - 2.0f / 512.0f, 1e-6f);
    EXPECT_NEAR(areas[1].x, 1.0f / 512.0f + 128.0f / 643.0f, 1e-6f);
    EXPECT_NEAR(areas[2].x, 1.0f / 512.0f + 384.0f / 643.0f, 1e-6f);
    // Sums of 384 (halfway between 256 and 512: the larger) and 383 (nearer 256).
    EXPECT_EQ(ImposterRenderTexture::ComputeLayout({1.0f, 126.0f / 256.0f}, areas), 512);
    // Counted the same way, 256 + 125 + 2 = 383, which is 127 away from 256 and 129 away from 512.
    // One pixel more is the tie that goes to 512.
    EXPECT_EQ(ImposterRenderTexture::ComputeLayout({1.0f, 125.0f / 256.0f}, areas), 256);
    EXPECT_EQ(ImposterRenderTexture::ComputeLayout(std::vector<float>(40, 3.0f), areas), 2048) << "the width stops at 2048";

    // Without render textures (the null device) the imposter is not valid and has no texture.
    TerrainData& data = NewTerrain();
    // The checks after this hold only without render textures, so the test stops here if the
    // device offers them.
    ASSERT_FALSE(RenderTexture::IsEnabled());
    ImposterRenderTexture imposter(data.GetTreeDatabase());
    EXPECT_FALSE(imposter.IsValid());
    EXPECT_EQ(imposter.GetTexture(), nullptr);
    // Started at values that the call does not return, so the checks prove that both were written.
    float up = -1, squash = -1;
    imposter.GetBillboardAngleFactors(up, squash);
    EXPECT_FLOAT_EQ(up, 0.0f) << "no angle yet: level";
    EXPECT_FLOAT_EQ(squash, 0.1f);
}

TEST_F(TerrainDetailsTreesTest, TreeGroupsSplitToLeavesAndOrderBillboardsBySector)
{
    TerrainData& data = NewTerrain();
    Material& material = NewMaterial("_MainTex (\"t\", 2D) = \"white\" {}");
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&NewTreePrefab(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f), {&material}));
    trees.prototypes = {prototype};
    {
        CapturedReports quiet;
        trees.RefreshPrototypes();
    }
    const Vector3f size = data.GetHeightmap().GetSize();
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0, 0.5f);
    trees.instances.assign(1000, tree);
    // Twice the limit of 500, yet no plane can part trees that stand on one spot. The builder has
    // to give up with an oversized leaf instead of splitting without end.
    TreeGroupNode* together = BuildTreeGroups(trees, Vector3f(0, 0, 0), size, 500);
    EXPECT_TRUE(together->IsLeaf()) << "1000 trees at one place cannot be separated";
    EXPECT_EQ(together->trees.size(), 1000u);
    // BuildTreeGroups hands its root to the caller, who has to delete it.
    delete together;

    trees.instances.clear();
    for (int i = 0; i < 1200; ++i)
    {
        // An even row from x = 0 to x = 32 m, so halving works along x only.
        tree.position = Vector3f(float(i) / 1199.0f, 0, 0.5f);
        trees.instances.push_back(tree);
    }
    TreeGroupNode* root = BuildTreeGroups(trees, Vector3f(0, 0, 0), size, 500);
    ASSERT_FALSE(root->IsLeaf());
    EXPECT_EQ(root->splitNormal, Vector3f(1, 0, 0));
    // The plane is x - 16 = 0, the middle of the terrain. Halving twice takes 1200 to 600 and then
    // to 300 trees, which is below 500, so there are four leaves.
    EXPECT_FLOAT_EQ(root->splitDistance, -16.0f);
    int leaves = 0, largest = 0;
    // Both results are gathered across the whole tree, so they start at 0.
    CountTreeGroupLeaves(root, leaves, largest);
    EXPECT_EQ(leaves, 4);
    EXPECT_LE(largest, 500);

    // A leaf's billboard mesh: four vertices a tree; quads ordered far to near per sector, once.
    TreeGroupNode& leaf = *root->positiveChild->positiveChild;
    auto* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    mesh->Reset();
    mesh->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    // OrderGroupBillboards is given the group and no mesh, so this ID is how it gets to the
    // indices it rewrites.
    leaf.billboardMeshID = mesh->GetInstanceID();
    TreeBillboardContext context;
    context.database = &trees;
    context.terrainSize = size;
    // The last argument is false here, where OrderGroupBillboards writes the indices afterwards.
    // The sixteen-bit test passes true and reads the indices straight away.
    GenerateBillboardMesh(context, *mesh, leaf.trees.data(), leaf.trees.size(), false);
    EXPECT_EQ(mesh->GetVertexCount(), leaf.trees.size() * 4);
    const Vector3f centre = leaf.bounds.m_Center;
    OrderGroupBillboards(leaf, context, centre);
    // Seen from the group's own centre the sector is 4. Moving the camera 100 m towards -x lowers
    // it by one.
    EXPECT_EQ(leaf.viewSector, 4);
    const std::vector<uint16_t> inOrder = mesh->GetIndices();
    ASSERT_GE(inOrder.size(), 12u);
    // Six indices make a quad, so entry 6 opens the second one. Its first vertex is 4, which means
    // slot 1 follows slot 0.
    EXPECT_EQ(inOrder[6], 4) << "sector 4 keeps the quads in order";
    OrderGroupBillboards(leaf, context, Vector3f(centre.x - 100, 0, centre.z));
    EXPECT_EQ(leaf.viewSector, 3);
    const std::vector<uint16_t> fromLeft = mesh->GetIndices();
    // The camera at -x: the tree with the largest x (the last slot) is drawn first.
    EXPECT_EQ(fromLeft[0], uint16_t((leaf.trees.size() - 1) * 4));
    EXPECT_EQ(leaf.lastViewSector, 3);
    delete root;
}

TEST_F(TerrainDetailsTreesTest, BillboardMeshesStayWithinSixteenBitIndices)
{
    TerrainData& data = NewTerrain();
    Material& material = NewMaterial("_MainTex (\"t\", 2D) = \"white\" {}");
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&NewTreePrefab(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f), {&material}));
    trees.prototypes = {prototype};
    {
        CapturedReports quiet;
        trees.RefreshPrototypes();
    }
    TreeInstance tree;
    // 20,000 quads would need 80,000 vertices, more than the 65,536 a 16-bit index can name.
    trees.instances.assign(20000, tree);
    std::vector<int> indices(20000);
    for (int i = 0; i < 20000; ++i)
        indices[size_t(i)] = i;
    auto& mesh = Keep(static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread)));
    mesh.Reset();
    mesh.AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    GenerateBillboardMesh(TreeBillboardContext{&trees, {}, data.GetHeightmap().GetSize(), nullptr}, mesh, indices.data(), indices.size(), true);
    // The trees beyond the limit are left out. Whoever raises kMaxBillboardQuads has to keep four
    // times its value at or below 65,536, which allows 16,384 at most.
    EXPECT_EQ(mesh.GetVertexCount(), kMaxBillboardQuads * 4);
    const std::vector<uint16_t> written = mesh.GetIndices();
    ASSERT_EQ(written.size(), kMaxBillboardQuads * 6);
    // The last index is the highest vertex of all, so a wrapped index would show here. Billboard
    // quads end on their corner 3, unlike the grass quad, which ends on corner 0.
    EXPECT_EQ(written.back(), uint16_t(kMaxBillboardQuads * 4 - 1));
}
} // namespace

namespace
{
// The planes of a camera at position looking along +z (60 degrees, 16:9, 0.3 to 1000).
void CameraPlanes(const Vector3f& position, Plane planes[6])
{
    // The camera looks along its own +z while the projection expects to look along -z, hence the
    // mirrored z between the two. Without it the planes would enclose what lies behind the camera.
    Matrix4x4f view;
    view.SetTRInverse(position, Quaternionf::identity());
    Matrix4x4f flip = Matrix4x4f::identity();
    flip.Get(2, 2) = -1.0f;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    ExtractProjectionPlanes(projection * (flip * view), planes);
}

TEST_F(TerrainDetailsTreesTest, TreeRendererSortsTreesIntoMeshesFadeAndBillboards)
{
    TerrainData& data = NewTerrain(); // 32 x 32 m
    Material& material = NewMaterial("_MainTex (\"t\", 2D) = \"white\" {}");
    TreeDatabase& trees = data.GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&NewTreePrefab(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f), {&material}));
    trees.prototypes = {prototype};
    // A row of trees along +z at x = 16, one a metre, and a far block of 600 at the back corner.
    TreeInstance tree;
    for (int i = 0; i < 32; ++i)
    {
        // One terrain length is 32 m, so tree i stands at z = i metres.
        tree.position = Vector3f(0.5f, 0, float(i) / 32.0f);
        trees.instances.push_back(tree);
    }
    for (int i = 0; i < 600; ++i)
    {
        // The block fills x from 28.8 to about 31.6 m and z from 31 to 32 m, so a group of these
        // trees lies wholly beyond the fade and can be drawn as one billboard mesh.
        tree.position = Vector3f(0.9f + float(i % 30) * 0.003f, 0, 0.97f + float(i / 30) * 0.0015f);
        trees.instances.push_back(tree);
    }
    {
        CapturedReports quiet;
        trees.RefreshPrototypes();
    }
    TreeRenderer renderer(trees, Vector3f(0, 0, 0), -1);
    ASSERT_NE(renderer.GetRootGroup(), nullptr);
    EXPECT_EQ(renderer.GetInstanceRenderers(0), std::make_pair(0, 1));
    Plane planes[6];
    // One metre in front of the terrain and in line with the row, so tree i is i + 1 metres ahead.
    const Vector3f camera(16, 2, -1);
    CameraPlanes(camera, planes);
    // Cull has to empty this list itself: the last check finds it empty although an earlier call
    // has filled it.
    std::vector<int> far;

    // Without render textures: no billboards, trees end at the billboard distance (10 m).
    renderer.SetDistances(10, 100, 4, false);
    renderer.Cull(camera, planes, far);
    EXPECT_TRUE(far.empty());
    EXPECT_EQ(renderer.GetBillboardGroupCount(), 0);
    for (int t : renderer.GetMeshTrees())
        EXPECT_LT(renderer.GetSqrDistances()[size_t(t)], 100.0f) << t;
    // Trees 0 to 8 are 1 to 9 m ahead. Tree 9 is at 10 m, and the distance itself is already
    // outside.
    EXPECT_EQ(renderer.GetMeshTrees().size(), 9u) << "the trees up to 9 m ahead (1 to 9 m away)";

    // With billboards: meshes up to 14 m (10 + a fade of 4); every other tree is a billboard,
    // one by one (the far trees of near groups) or in the mesh of a group wholly beyond the fade.
    renderer.SetDistances(10, 100, 4, true);
    renderer.Cull(camera, planes, far);
    // Trees 0 to 13 are up to 14 m ahead. The count fits distances measured along the ground: with
    // the camera's 2 m of height the last one would come to 14 x 14 + 2 x 2 = 200, over the limit
    // of 196.
    EXPECT_EQ(renderer.GetMeshTrees().size(), 14u);
    EXPECT_FALSE(far.empty());
    for (int t : far)
        EXPECT_GT(renderer.GetSqrDistances()[size_t(t)], 14.0f * 14.0f);
    for (size_t i = 1; i < far.size(); ++i)
        EXPECT_GE(renderer.GetSqrDistances()[size_t(far[i - 1])], renderer.GetSqrDistances()[size_t(far[i])]) << "far to near";
    EXPECT_GE(renderer.GetBillboardGroupCount(), 1);
    dynamic_array<SceneNode> nodes;
    dynamic_array<AABB> bounds;
    renderer.CollectTreeRenderers(nodes, bounds);
    // The prefab has one renderer, so each mesh tree gives one node, and the bounds list runs
    // parallel to the nodes.
    EXPECT_EQ(nodes.size(), 14u);
    EXPECT_EQ(bounds.size(), 14u);

    // A fade longer than the gap to the tree distance is clamped to it; a negative one becomes 0.
    renderer.SetDistances(10, 12, 50, true);
    EXPECT_FLOAT_EQ(renderer.GetCrossFadeLength(), 2.0f);
    renderer.SetDistances(10, 12, -3, true);
    EXPECT_FLOAT_EQ(renderer.GetCrossFadeLength(), 0.0f);
    // Looking away (the camera behind the row, facing +z from beyond it): culled groups still hand
    // their trees to the camera's own cull as meshes.
    renderer.SetDistances(10, 100, 4, true);
    const Vector3f behind(16, 2, 40);
    CameraPlanes(behind, planes);
    renderer.Cull(behind, planes, far);
    EXPECT_TRUE(far.empty());
    // All 632 trees come back as meshes, those past the 14 m included: distance sorts only the
    // groups that are in view.
    EXPECT_EQ(renderer.GetMeshTrees().size(), trees.instances.size());
}
} // namespace

namespace
{
TEST_F(TerrainDetailsTreesTest, SceneTreesTakeTheWindInTheirOwnSpace)
{
    WindSource source;
    source.mode = 0; // along its forward axis (+z) everywhere
    source.strength = 2.0f;
    // Without a pulse the wind keeps its plain strength, so the result can be compared with
    // exactly 2.
    source.pulseMagnitude = 0.0f;
    // The node links the local source into the list of wind sources, so it must be taken out again
    // before either of them goes out of scope.
    WindSourceNode node;
    InsertWindSource(node, source);
    GameObject& lone = Keep(CreateGameObjectWithComponentIDs("Lone Tree", {Transform::kClassID}));
    auto* bare = static_cast<Tree*>(AddComponent(lone, Tree::kClassID));
    ASSERT_NE(bare, nullptr);
    // The component can sit on an object without a mesh renderer, so the missing renderer must be
    // tolerated.
    bare->OnWillRenderObject(); // no mesh renderer: nothing happens

    GameObject& object = Keep(CreateGameObjectWithComponentIDs("Tree", {Transform::kClassID, MeshRenderer::kClassID}));
    // A quarter turn about y separates world space from object space: with no rotation, a wind
    // left in world space would pass the test as well.
    object.GetTransformPtr()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707963f));
    auto* tree = static_cast<Tree*>(AddComponent(object, Tree::kClassID));
    ASSERT_NE(tree, nullptr);
    auto* renderer = static_cast<MeshRenderer*>(object.GetComponentExactClassID(MeshRenderer::kClassID));
    tree->OnWillRenderObject();
    // Taken out as soon as the wind has been read and before the first assertion, because a failed
    // ASSERT returns from the test and would leave the list pointing at dead locals.
    RemoveWindSource(node);
    const MaterialPropertyBlockView* block = renderer->GetCustomProperties();
    ASSERT_NE(block, nullptr);
    const int wind = FastPropertyName("_Wind").index;
    const float* value = nullptr;
    // The block is a flat list of records, each with a property's name index and the place where
    // its floats start in the shared value array.
    for (int i = 0; i < block->recordCount; ++i)
        if (block->records[i].nameId == wind)
            value = block->values + block->records[i].offset;
    ASSERT_NE(value, nullptr);
    // The world's +z wind seen from a tree turned a quarter about y lies along its -x.
    EXPECT_NEAR(value[0], -2.0f, 1e-3f);
    EXPECT_NEAR(value[2], 0.0f, 1e-3f);
    EXPECT_NE(renderer->GetCustomPropertiesHash(), 0u);
}
} // namespace
