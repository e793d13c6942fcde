// The mesh renderer's multi-draw through the real device batching: which consecutive items merge
// into one dynamic or static batch, where runs split, and what the merged buffers hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/TestSupport/BatchingTestDevice.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshLod.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Rendering/BatchRenderer.h"

namespace
{
RecordingBatchVBO* s_VBO = nullptr;
VBO* GetTestVBO(Mesh&, uint32_t) { return s_VBO; }

Matrix4x4f At(float x)
{
    Matrix4x4f m = Matrix4x4f::identity();
    m.m_Data[12] = x;
    return m;
}

class MeshBatchingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        InitializeRendererTestClasses({&MeshRenderer::InitializeClass});
        m_Previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
        SetGfxDevice(&m_Device);
        s_VBO = &m_VBO;
        SetMeshVertexBufferSource(&GetTestVBO);
    }

    void TearDown() override
    {
        SetMeshVertexBufferSource(nullptr);
        s_VBO = nullptr;
        SetGfxDevice(m_Previous);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Mesh* mesh : m_Meshes)
            Object::DestroySingleObject(mesh);
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A mesh of vertexCount vertices along x (with normals and texture coordinates) whose one
    // sub-mesh repeats the triangle (0, 1, last) until it has indexCount indices: its vertex range
    // is the whole mesh.
    Mesh& MakeMesh(uint32_t vertexCount, uint32_t indexCount)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> vertices;
        for (uint32_t v = 0; v < vertexCount; ++v)
            vertices.push_back(Vector3f(float(v), float(v % 2), 0));
        EXPECT_TRUE(mesh->SetVertices(vertices));
        EXPECT_TRUE(mesh->SetNormals(std::vector<Vector3f>(vertexCount, Vector3f(0, 0, 1))));
        EXPECT_TRUE(mesh->SetUV(std::vector<Vector2f>(vertexCount, Vector2f(0.5f, 0.5f))));
        std::vector<uint16_t> indices;
        for (uint32_t i = 0; i < indexCount; ++i)
            indices.push_back(static_cast<uint16_t>(i % 3 == 2 ? vertexCount - 1 : i % 3));
        EXPECT_TRUE(mesh->SetTriangles(indices));
        return *mesh;
    }

    MeshRenderer& AddRenderer(Mesh* mesh)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Drawn", {"Transform", "MeshRenderer"});
        m_GameObjects.push_back(gameObject);
        auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
        renderer->SetSharedMesh(PPtr<Mesh>(mesh));
        return *renderer;
    }

    static VertexChannelBindings Bindings(int channelCount)
    {
        const int channels[] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTexCoord0, kShaderChannelColor};
        const int inputs[] = {kVertexInputVertex, kVertexInputNormal, kVertexInputTexCoord0, kVertexInputColor};
        VertexChannelBindings bindings;
        for (int i = 0; i < channelCount; ++i)
            bindings.Bind(channels[i], inputs[i]);
        return bindings;
    }

    std::vector<uint32_t> ChunkVertexCounts() const
    {
        std::vector<uint32_t> counts;
        for (const auto& drawn : m_Device.dynamicVBO.drawn)
            counts.push_back(drawn.vertexCount);
        return counts;
    }

    size_t m_ObjectCountAtStart = 0;
    BatchingTestDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    RecordingBatchVBO m_VBO;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Mesh*> m_Meshes;
};

TEST_F(MeshBatchingTest, SmallMeshesDrawnTogetherBecomeOneBatchInWorldSpace)
{
    Mesh& triangle = MakeMesh(3, 3);
    MeshRenderer& a = AddRenderer(&triangle);
    MeshRenderer& b = AddRenderer(&triangle);
    const VertexChannelBindings channels = Bindings(2);

    // Through the batch renderer: the mesh renderers' multi-draw is registered with their class.
    BatchRenderer batch;
    batch.Add(&a, 0, &channels, At(10), kUniformScaleTransform);
    batch.Add(&b, 0, &channels, At(20), kUniformScaleTransform);
    batch.Add(&a, 0, &channels, At(30), kUniformScaleTransform);
    batch.Flush();

    ASSERT_EQ(m_Device.dynamicVBO.drawn.size(), 1u);
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].vertexCount, 9u);
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].indexCount, 9u);
    EXPECT_TRUE(m_VBO.rangeDraws.empty());
    const std::vector<uint16_t> indices(m_Device.dynamicVBO.indices.begin(), m_Device.dynamicVBO.indices.begin() + 9);
    EXPECT_EQ(indices, (std::vector<uint16_t> {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Item 2's vertex 1 is (1, 1, 0) moved by its matrix; normals and texture coordinates follow
    // the positions in the chunk (the bindings ask for position and normal only).
    EXPECT_EQ(m_Device.dynamicVBO.stride, 24u);
    EXPECT_EQ(m_Device.dynamicVBO.Position(4)[0], 21.0f);
    EXPECT_EQ(m_Device.dynamicVBO.Position(4)[1], 1.0f);
    // Drawn with the identity as world matrix; a uniformly scaled batch is drawn as non-uniform.
    EXPECT_EQ(m_Device.GetWorldMatrix()[12], 0.0f);
    EXPECT_EQ(m_Device.endedTypes, std::vector<int> {kNonUniformScaleTransform});
}

TEST_F(MeshBatchingTest, RunsSplitAtTheBatchLimitsAndLargeMeshesAreDrawnAlone)
{
    const struct
    {
        const char* what;
        uint32_t vertices, indices;
        int channels, items;
        std::vector<uint32_t> chunkVertices;
        size_t drawnAlone;
    } cases[] = {
        // 218 x 300 = 65,400 vertices; a 219th would reach 65,700.
        {"runs stay below 65,536 vertices", 300, 3, 3, 219, {65400}, 1},
        // 10 x 3,000 = 30,000 indices; an 11th would reach 33,000.
        {"runs hold at most 32,000 indices", 3, 3000, 1, 11, {30}, 1},
        {"300 vertices with 3 channels (900 values) batch", 300, 3, 3, 2, {600}, 0},
        {"300 vertices with 4 channels (1,200 values) do not", 300, 3, 4, 2, {}, 2},
        {"301 vertices never batch", 301, 3, 1, 2, {}, 2},
        {"a sub-mesh of 32,001 indices never batches", 3, 32001, 1, 2, {}, 2},
    };
    for (const auto& c : cases)
    {
        m_Device.dynamicVBO.drawn.clear();
        m_VBO.rangeDraws.clear();
        MeshRenderer& renderer = AddRenderer(&MakeMesh(c.vertices, c.indices));
        std::vector<BatchItem> items(c.items);
        for (int i = 0; i < c.items; ++i)
            items[i] = BatchItem {At(float(i)), &renderer, 0, 0};
        MeshRenderer::RenderMultiple(items.data(), c.items, Bindings(c.channels));
        EXPECT_EQ(ChunkVertexCounts(), c.chunkVertices) << c.what;
        EXPECT_EQ(m_VBO.rangeDraws.size(), c.drawnAlone) << c.what;
        // Every merged index names a vertex of its batch.
        if (!m_Device.dynamicVBO.drawn.empty())
        {
            const auto& last = m_Device.dynamicVBO.drawn.back();
            const auto begin = m_Device.dynamicVBO.indices.begin();
            EXPECT_LT(*std::max_element(begin, begin + last.indexCount), last.vertexCount) << c.what;
        }
    }
}

TEST_F(MeshBatchingTest, RunsKeepOneMatrixTypeAndItemsWithoutAMeshAreSkipped)
{
    Mesh& triangle = MakeMesh(3, 3);
    MeshRenderer& drawn = AddRenderer(&triangle);
    MeshRenderer& empty = AddRenderer(nullptr);
    const BatchItem items[] = {
        {At(0), &drawn, 0, 0}, {At(1), &drawn, 0, 0}, {At(2), &empty, 0, 0},
        {At(3), &drawn, 0, kOddNegativeScaleTransform}, {At(4), &drawn, 0, kOddNegativeScaleTransform}, {At(5), &drawn, 0, 0},
    };
    MeshRenderer::RenderMultiple(items, 6, Bindings(1));
    // The mesh-less item draws nothing; the mirrored pair is a run of its own and the last item,
    // alone, is drawn directly with its matrix.
    EXPECT_EQ(ChunkVertexCounts(), (std::vector<uint32_t> {6, 6}));
    EXPECT_EQ(m_Device.endedTypes, (std::vector<int> {0, kOddNegativeScaleTransform}));
    ASSERT_EQ(m_VBO.rangeDraws.size(), 1u);
    EXPECT_EQ(m_Device.GetWorldMatrix()[12], 5.0f);
}

// A renderer of another class that gives the mesh kind (a stand-in of the tests, a class of a
// module): it draws itself, between runs of the mesh renderers around it.
class OtherMeshKindRenderer : public BaseRenderer
{
public:
    OtherMeshKindRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int subsetIndex, const VertexChannelBindings&) override { rendered.push_back(subsetIndex); }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    std::vector<int> rendered;
};

TEST_F(MeshBatchingTest, ARendererOfAnotherClassInARunDrawsItselfAlone)
{
    Mesh& triangle = MakeMesh(3, 3);
    MeshRenderer& drawn = AddRenderer(&triangle);
    OtherMeshKindRenderer other;
    const BatchItem items[] = {
        {At(0), &drawn, 0, 0}, {At(1), &drawn, 0, 0}, {At(2), &other, 7, 0}, {At(3), &drawn, 0, 0}, {At(4), &drawn, 0, 0},
    };
    MeshRenderer::RenderMultiple(items, 5, Bindings(1));
    EXPECT_EQ(other.rendered, std::vector<int> {7});
    EXPECT_EQ(ChunkVertexCounts(), (std::vector<uint32_t> {6, 6}));
    EXPECT_TRUE(m_VBO.rangeDraws.empty());
}

TEST_F(MeshBatchingTest, WithDynamicBatchingOffInTheBuildSettingsEveryItemIsDrawnAlone)
{
    Mesh& triangle = MakeMesh(3, 3);
    MeshRenderer& renderer = AddRenderer(&triangle);
    auto* settings =
        static_cast<BuildSettings*>(Object::Produce(BuildSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    settings->SetEnableDynamicBatching(false);
    SetManagerInContext(ManagerContext::kBuildSettings, settings);
    const BatchItem items[] = {{At(1), &renderer, 0, 0}, {At(2), &renderer, 0, 0}};
    MeshRenderer::RenderMultiple(items, 2, Bindings(1));
    EXPECT_TRUE(m_Device.dynamicVBO.drawn.empty());
    EXPECT_EQ(m_VBO.rangeDraws.size(), 2u);

    settings->SetEnableDynamicBatching(true);
    MeshRenderer::RenderMultiple(items, 2, Bindings(1));
    EXPECT_EQ(m_Device.dynamicVBO.drawn.size(), 1u);
    SetManagerInContext(ManagerContext::kBuildSettings, nullptr);
    Object::DestroySingleObject(settings);
}

TEST_F(MeshBatchingTest, StaticBatchesMergeIndicesUpToTheDeviceLimit)
{
    // 6,667 triangles: two sub-meshes (40,002 indices) fit the 49,152 limit, a third does not.
    Mesh& combined = MakeMesh(3, 20001);
    MeshRenderer& renderer = AddRenderer(&combined);
    renderer.SetSubsetIndices({0});
    ASSERT_EQ(renderer.GetStaticBatchIndex(), combined.GetInstanceID());
    std::vector<BatchItem> items(5, BatchItem {At(7), &renderer, 0, 0});
    items[4].worldMatrix = At(9);
    MeshRenderer::RenderMultiple(items.data(), 5, Bindings(1));

    ASSERT_EQ(m_VBO.customDraws.size(), 2u);
    EXPECT_EQ(m_VBO.customDraws[0].size(), 40002u);
    EXPECT_EQ(m_VBO.customDraws[1].size(), 40002u);
    EXPECT_TRUE(m_Device.dynamicVBO.drawn.empty()) << "statically batched items never join a dynamic batch";
    // The fifth, alone, is drawn from its own range with its own matrix.
    ASSERT_EQ(m_VBO.rangeDraws.size(), 1u);
    EXPECT_EQ(m_Device.GetWorldMatrix()[12], 9.0f);
}
} // namespace

namespace
{
TEST_F(MeshBatchingTest, TriangleStripsJoinIntoOneRunWithTheirJoiningIndices)
{
    // A strip of 30 indices over 12 vertices (the zig-zag 0, 1, 2, ... repeated).
    Mesh& strip = MakeMesh(12, 3);
    std::vector<uint16_t> indices;
    for (int i = 0; i < 30; ++i)
        indices.push_back(static_cast<uint16_t>(i % 12));
    ASSERT_TRUE(strip.SetIndices(0, indices, kMeshTopologyTriangleStrip));
    MeshRenderer& renderer = AddRenderer(&strip);
    std::vector<BatchItem> items(10);
    for (int i = 0; i < 10; ++i)
        items[i] = BatchItem {At(float(i)), &renderer, 0, 0};
    MeshRenderer::RenderMultiple(items.data(), 10, Bindings(1));
    // One run, reserved as 30 + 1 + 9 x 33 indices; the device joins each further strip of even
    // length with two repeated indices, so 30 + 9 x 32 are drawn.
    ASSERT_EQ(m_Device.dynamicVBO.drawn.size(), 1u);
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].vertexCount, 120u);
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].indexCount, 30u + 9u * 32u);
    EXPECT_TRUE(m_VBO.rangeDraws.empty());
}
} // namespace

namespace
{
// Makes the buffers the batching device does not (the buffer's upload makes a mesh's lists).
class BufferMakingDevice : public GfxNullDevice
{
public:
    VBO* CreateVBO() override { return new RecordingBatchVBO(); }
    void DeleteVBO(VBO* vbo) override { delete vbo; }
};

// A sphere small enough to batch (289 vertices) with enough triangles (480) for simplified lists,
// seen far down a 60-degree view: each item of the batch takes the list the view chooses for it
// alone, and one near the camera keeps its full indices.
TEST_F(MeshBatchingTest, BatchedItemsTakeTheSimplifiedListTheirViewChooses)
{
    Mesh* sphere = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Meshes.push_back(sphere);
    ASSERT_TRUE(AssignPrimitiveMeshData(*sphere, MakeSphereMeshData(16, 16)));
    BufferMakingDevice maker;
    SetGfxDevice(&maker);
    const bool made = sphere->GetDeviceBuffer(0) != nullptr;
    SetGfxDevice(&m_Device);
    ASSERT_TRUE(made);
    const SubMeshLods* lods = sphere->GetSubMeshLods(0);
    ASSERT_NE(lods, nullptr);
    MeshRenderer& far = AddRenderer(sphere);
    MeshRenderer& near = AddRenderer(sphere);
    const VertexChannelBindings channels = Bindings(2);

    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float projection[16] = {1.299f, 0, 0, 0, 0, 1.732f, 0, 0, 0, 0, -1.002f, -1, 0, 0, -0.2f, 0};
    m_Device.SetViewMatrix(view);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewport(0, 0, 640, 480);
    Matrix4x4f farAway = Matrix4x4f::identity(), close = Matrix4x4f::identity();
    farAway.m_Data[14] = -2000.0f;
    close.m_Data[14] = -2.0f;
    MeshLodView farView{nullptr, projection, 640, 480};
    float farWorldView[16];
    std::copy(farAway.m_Data, farAway.m_Data + 16, farWorldView);
    farView.worldView = farWorldView;
    const int farLevel = ChooseMeshLodLevel(farView, sphere->GetSubMesh(0).localAABB, *lods);
    ASSERT_GT(farLevel, 0);

    BatchRenderer batch;
    batch.Add(&far, 0, &channels, farAway, 0);
    batch.Add(&near, 0, &channels, close, 0);
    batch.Flush();
    ASSERT_EQ(m_Device.dynamicVBO.drawn.size(), 1u);
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].vertexCount, 2 * sphere->GetVertexCount());
    EXPECT_EQ(m_Device.dynamicVBO.drawn[0].indexCount, lods->levels[farLevel - 1].indexCount + sphere->GetSubMesh(0).indexCount);
    // The far item's indices are its list's, in the batch's first vertices.
    const uint16_t* list = reinterpret_cast<const uint16_t*>(sphere->GetDeviceIndexData() + lods->levels[farLevel - 1].firstByte);
    EXPECT_TRUE(std::equal(list, list + lods->levels[farLevel - 1].indexCount, m_Device.dynamicVBO.indices.begin()));

    // The buffer goes on the device that made it.
    SetGfxDevice(&maker);
    Object::DestroySingleObject(sphere);
    m_Meshes.pop_back();
    SetGfxDevice(&m_Device);
}
} // namespace
