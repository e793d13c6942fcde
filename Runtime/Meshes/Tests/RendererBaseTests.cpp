// The renderer base's own state (sorting key, lightmap index, subset indices, material instances,
// the rendering transform) and the mesh renderer's bounds, scaled copy, mesh messages and dynamic
// batching eligibility; and a mesh filter stored under older layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/TagManager.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/StoredLayoutRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertyBlock.h"

namespace
{
class RendererBaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        InitializeRendererTestClasses({&MeshRenderer::InitializeClass});
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        for (Object* object : m_Objects)
            Object::DestroySingleObject(object);
        UnregisterMeshServices();
        Renderer::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    template <class T>
    T& Make(int classID)
    {
        auto* object = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kCreationModeMainThread));
        object->Reset();
        object->AwakeAfterLoad(kAwakeMadeFromCode);
        m_Objects.push_back(object);
        return *object;
    }

    Mesh& MakeQuadMesh()
    {
        Mesh& mesh = Make<Mesh>(Mesh::kClassID);
        EXPECT_TRUE(AssignPrimitiveMeshData(mesh, MakeQuadMeshData()));
        return mesh;
    }

    // A mesh of `count` sub-meshes; sub-mesh i is one triangle around x = 10 i.
    Mesh& MakeStripOfTriangles(int count)
    {
        Mesh& mesh = Make<Mesh>(Mesh::kClassID);
        std::vector<Vector3f> vertices;
        for (int i = 0; i < count; ++i)
        {
            const float x = 10.0f * static_cast<float>(i);
            vertices.insert(vertices.end(), {Vector3f(x - 1, 0, 0), Vector3f(x + 1, 0, 0), Vector3f(x, 1, 0)});
        }
        EXPECT_TRUE(mesh.SetVertices(vertices));
        mesh.SetSubMeshCount(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const uint16_t base = static_cast<uint16_t>(3 * i);
            EXPECT_TRUE(mesh.SetIndices(i, {base, uint16_t(base + 1), uint16_t(base + 2)}, kMeshTopologyTriangles));
        }
        return mesh;
    }

    MeshRenderer& AddRenderer(Mesh* mesh, int materialSlots = 1)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Drawn", {"Transform", "MeshFilter", "MeshRenderer"});
        m_GameObjects.push_back(gameObject);
        auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
        renderer->SetMaterialCount(materialSlots);
        static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID))->SetMesh(PPtr<Mesh>(mesh));
        Renderer::ProcessPendingSceneUpdates();
        return *renderer;
    }

    size_t m_ObjectCountAtStart = 0;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

TEST_F(RendererBaseTest, TheSortingKeyHoldsTheOrderHighAndTheLayerValueLow)
{
    EXPECT_EQ(BaseRenderer::MakeSortingKey(-1, 2), 0xFFFF0002u);
    EXPECT_EQ(BaseRenderer::MakeSortingKey(3, -2), 0x0003FFFEu);

    // Layer value: the position in the tag manager's list minus the default layer's.
    TagManager& tags = Make<TagManager>(TagManager::kClassID);
    SetManagerInContext(ManagerContext::kTagManager, &tags);
    SortingLayerEntry back{"Back", 1, 11}, base{"Default", 0, 0}, front{"Front", 2, 12}, top{"Top", 3, 13};
    tags.SetSortingLayers(TagManager::SortingLayers({back, base, front, top}));

    MeshRenderer& renderer = AddRenderer(&MakeQuadMesh());
    renderer.SetSortingLayerID(13);
    renderer.SetSortingOrder(-1);
    EXPECT_EQ(renderer.GetSortingLayerValue(), 2);
    EXPECT_EQ(renderer.GetSortingKey(), 0xFFFF0002u);
    EXPECT_EQ(renderer.GetSortingLayerValueFromKey(), 2);
    EXPECT_EQ(renderer.GetSortingOrderFromKey(), -1);

    // The stored form keeps the ID and the order; the copy derives the same key when it wakes.
    dynamic_array<uint8_t> bytes = WriteObjectBytes(renderer);
    MeshRenderer& copy = *static_cast<MeshRenderer*>(
        m_GameObjects.back()->GetComponentExactClassID(MeshRenderer::kClassID));
    copy.SetSortingLayerID(0);
    copy.SetSortingOrder(0);
    ReadObjectBytes(copy, bytes);
    copy.AwakeAfterLoad(kAwakeReadOnMainThread);
    EXPECT_EQ(copy.GetSortingKey(), 0xFFFF0002u);
    // An ID no layer has counts as the default layer.
    renderer.SetSortingLayerID(99);
    EXPECT_EQ(renderer.GetSortingKey(), 0xFFFF0000u);
    SetManagerInContext(ManagerContext::kTagManager, nullptr);
}

TEST_F(RendererBaseTest, LightmapIndicesAbove255AreReportedAndStoredAsNone)
{
    MeshRenderer& renderer = AddRenderer(&MakeQuadMesh());
    const struct
    {
        int value;
        int readBack;
        bool reported;
    } cases[] = {{7, 7, false}, {255, -1, false}, {-1, -1, false}, {300, -1, true}, {256, -1, true}, {-5, -1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        renderer.SetLightmapIndex(3);
        CapturedReports reports;
        renderer.SetLightmapIndex(c.value);
        EXPECT_EQ(renderer.GetLightmapIndex(), c.readBack);
        EXPECT_EQ(reports.Contains("Lightmap index must be less than 256"), c.reported) << reports.Text();
        if (c.reported)
            EXPECT_EQ(renderer.GetLightmapIndexByte(), 255);
    }
}

TEST_F(RendererBaseTest, SubsetIndicesStayOnePerMaterialSlot)
{
    MeshRenderer& renderer = AddRenderer(&MakeStripOfTriangles(6), 3);
    renderer.SetSubsetIndex(1, 4);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 4, 2}));
    renderer.SetSubsetIndex(5, 9); // no slot 5: ignored
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{0, 4, 2}));

    renderer.SetMaterialCount(2);
    renderer.SetSubsetIndices({4, 7});
    renderer.SetMaterialCount(4);
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{4, 7, 2, 3}));
    EXPECT_EQ(renderer.GetSubsetIndex(1), 7);

    renderer.ClearSubsetIndices();
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
    EXPECT_EQ(renderer.GetSubsetIndex(3), 3);
}

TEST_F(RendererBaseTest, AStaticallyBatchedRendererDrawsWithItsRootOrTheSharedIdentity)
{
    MeshRenderer& renderer = AddRenderer(&MakeQuadMesh());
    Transform& own = *renderer.GetGameObjectPtr()->GetTransformPtr();
    own.SetPosition(Vector3f(5, 0, 0));
    GameObject* root = CreateGameObjectWithComponents("Root", {"Transform"});
    m_GameObjects.push_back(root);
    renderer.SetStaticBatchRoot(PPtr<Transform>(root->GetTransformPtr()));

    // Without subset indices the root is not used.
    EXPECT_EQ(renderer.GetRenderTransform(), &own);
    renderer.SetSubsetIndices({0});
    EXPECT_EQ(renderer.GetRenderTransform(), root->GetTransformPtr());
    root->GetTransformPtr()->SetPosition(Vector3f(0, 3, 0));
    EXPECT_EQ(renderer.GetTransformInfo().worldMatrix.GetPosition(), Vector3f(0, 3, 0));

    // A root that no longer exists: the shared identity transform (made by the class's post-init).
    Renderer::PostInitializeClass();
    Transform* shared = Renderer::GetSharedIdentityTransform();
    ASSERT_NE(shared, nullptr);
    renderer.SetStaticBatchRoot(PPtr<Transform>());
    EXPECT_EQ(renderer.GetRenderTransform(), shared);
    renderer.MarkTransformDirty();
    EXPECT_EQ(renderer.GetTransformInfo().worldMatrix.GetPosition(), Vector3f(0, 0, 0));
    m_GameObjects.push_back(shared->GetGameObjectPtr());
}

TEST_F(RendererBaseTest, MaterialInstancesAreMadeOnceAndGrowTheSlots)
{
    MeshRenderer& renderer = AddRenderer(&MakeQuadMesh());
    Material& shared = Make<Material>(Material::kClassID);
    shared.SetName("Stage");
    renderer.SetMaterial(PPtr<Material>(&shared), 0);
    renderer.SetMaterial(PPtr<Material>(&shared), 0);

    Material* first = renderer.GetOrCreateMaterialInstance(0, true);
    ASSERT_NE(first, nullptr);
    m_Objects.push_back(first);
    EXPECT_STREQ(first->GetName(), "Stage (Instance)");
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(renderer.GetOrCreateMaterialInstance(0, true), first);

    // Each slot gets a copy of its own. A slot beyond the list takes a copy of the default
    // material; where there is none (no "Diffuse" shader here) nothing is made and the slots stay.
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(PPtr<Material>(&shared), 1);
    Material* second = renderer.GetOrCreateMaterialInstance(1, true);
    ASSERT_NE(second, nullptr);
    m_Objects.push_back(second);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_NE(second, first);
    EXPECT_EQ(renderer.GetOrCreateMaterialInstance(3, true), nullptr);
    EXPECT_EQ(renderer.GetMaterialCount(), 2);
    EXPECT_EQ(renderer.GetOrCreateMaterialInstance(-1, true), nullptr);
}

TEST_F(RendererBaseTest, SubsetBoundsEncloseTheNamedSubMeshesAndSkipMissingOnes)
{
    // Sub-meshes 3 and 5 of six: x from 29 to 51.
    MeshRenderer& renderer = AddRenderer(&MakeStripOfTriangles(6), 2);
    renderer.SetSubsetIndices({3, 5});
    const AABB& box = renderer.GetTransformInfo().localAABB;
    EXPECT_NEAR(box.GetMin().x, 29.0f, 1e-4f);
    EXPECT_NEAR(box.GetMax().x, 51.0f, 1e-4f);

    // Stored subset indices naming sub-meshes the mesh lacks (a changed index in the stored
    // renderer): those entries are left out of the bounds.
    renderer.SetSubsetIndices({1, 2});
    dynamic_array<uint8_t> bytes = WriteObjectBytes(renderer);
    const uint8_t* found = nullptr;
    for (size_t i = 0; i + 12 <= bytes.size(); ++i)
    {
        const uint32_t expected[3] = {2, 1, 2}; // count, then the entries
        if (std::memcmp(bytes.data() + i, expected, 12) == 0)
            found = bytes.data() + i;
    }
    ASSERT_NE(found, nullptr);
    const uint32_t damaged = 40;
    std::memcpy(bytes.data() + (found - bytes.data()) + 8, &damaged, 4);
    ReadObjectBytes(renderer, bytes);
    renderer.AwakeAfterLoad(kAwakeReadOnMainThread);
    renderer.MarkSceneNodeDirty();
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<uint32_t>{1, 40}));
    const AABB& kept = renderer.GetTransformInfo().localAABB;
    EXPECT_NEAR(kept.GetMin().x, 9.0f, 1e-4f);
    EXPECT_NEAR(kept.GetMax().x, 11.0f, 1e-4f);
    // Every entry out of range: an empty box at the origin.
    renderer.SetSubsetIndices({30, 40});
    EXPECT_EQ(renderer.GetTransformInfo().localAABB.m_Extent, Vector3f(0, 0, 0));
}

TEST_F(RendererBaseTest, NonUniformScaleDrawsAPrivateScaledCopy)
{
    Mesh& quad = MakeQuadMesh();
    MeshRenderer& renderer = AddRenderer(&quad);
    Transform& transform = *renderer.GetGameObjectPtr()->GetTransformPtr();
    EXPECT_EQ(renderer.GetMeshForRendering(), &quad);

    transform.SetLocalScale(Vector3f(1, 2, 1));
    Mesh* copy = renderer.GetMeshForRendering();
    ASSERT_NE(copy, &quad);
    ASSERT_NE(copy, nullptr);
    const std::vector<Vector3f> source = quad.GetVertices(), scaled = copy->GetVertices();
    ASSERT_EQ(source.size(), scaled.size());
    for (size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(scaled[i], Vector3f(source[i].x, source[i].y * 2, source[i].z));
    // The drawing matrix lost the scale; the bounds took it.
    const RendererTransformInfo& info = renderer.GetTransformInfo();
    EXPECT_NEAR(Magnitude(info.worldMatrix.GetAxisY()), 1.0f, 1e-5f);
    EXPECT_NEAR(info.localAABB.m_Extent.y, quad.GetLocalAABB().m_Extent.y * 2, 1e-5f);
    EXPECT_NEAR(info.worldAABB.m_Extent.y, quad.GetLocalAABB().m_Extent.y * 2, 1e-5f);

    // A change below the tolerance keeps the copy as it is; a mesh change rebuilds it.
    transform.SetLocalScale(Vector3f(1, 2.000001f, 1));
    EXPECT_EQ(renderer.GetMeshForRendering(), copy);
    EXPECT_EQ(copy->GetVertices(), scaled);
    std::vector<Vector3f> moved = source;
    moved[0] = Vector3f(0, 5, 0);
    ASSERT_TRUE(quad.SetVertices(moved));
    EXPECT_EQ(renderer.GetMeshForRendering(), copy);
    EXPECT_NEAR(copy->GetVertices()[0].y, 10.0f, 1e-4f);

    // A static batch draws the shared mesh: setting a subset index drops the copy.
    renderer.SetSubsetIndex(0, 0);
    EXPECT_EQ(renderer.GetScaledMesh(), nullptr);
    EXPECT_EQ(renderer.GetMeshForRendering(), &quad);
    renderer.ClearSubsetIndices();
    // Back to a uniform scale: no copy.
    transform.SetLocalScale(Vector3f(3, 3, 3));
    EXPECT_EQ(renderer.GetMeshForRendering(), &quad);
    EXPECT_EQ(renderer.GetScaledMesh(), nullptr);

    // A copy destroyed by someone else first (as the object model's shut-down may): the renderer
    // neither draws nor frees it, and a later scale change makes a new one.
    transform.SetLocalScale(Vector3f(1, 3, 1));
    Mesh* second = renderer.GetMeshForRendering();
    ASSERT_NE(second, &quad);
    Object::DestroySingleObject(second);
    EXPECT_EQ(renderer.GetScaledMesh(), nullptr);
    EXPECT_EQ(renderer.GetMeshForRendering(), &quad);
    transform.SetLocalScale(Vector3f(1, 4, 1));
    Mesh* third = renderer.GetMeshForRendering();
    ASSERT_NE(third, &quad);
    EXPECT_NEAR(third->GetVertices()[0].y, quad.GetVertices()[0].y * 4, 1e-4f);
}

TEST_F(RendererBaseTest, MeshMessagesKeepTheRendererCurrent)
{
    Mesh& quad = MakeQuadMesh();
    MeshRenderer& renderer = AddRenderer(&quad);
    RendererScene& scene = *GetRendererScene();
    ASSERT_NE(renderer.GetSceneHandle(), kInvalidSceneHandle);
    const float before = renderer.GetWorldAABB().m_Extent.x;

    AABB bigger = quad.GetLocalAABB();
    bigger.m_Extent = Vector3f(7, 7, 7);
    quad.SetBounds(bigger);
    EXPECT_TRUE(scene.GetNode(renderer.GetSceneHandle()).dirtyAABB);
    scene.UpdateDirtyBounds();
    EXPECT_NEAR(scene.GetBounds()[renderer.GetSceneHandle()].m_Extent.x, 7.0f, 1e-5f);
    EXPECT_NE(before, 7.0f);

    // Another mesh through the filter drops the subset indices of the old one.
    renderer.SetSubsetIndices({0});
    Mesh& other = MakeQuadMesh();
    static_cast<MeshFilter*>(renderer.GetGameObjectPtr()->GetComponentExactClassID(MeshFilter::kClassID))
        ->SetMesh(PPtr<Mesh>(&other));
    EXPECT_EQ(renderer.GetCachedMesh(), &other);
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());

    // The mesh releasing its resources: the renderer forgets it.
    other.ReleaseResources();
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetMeshForRendering(), nullptr);
    EXPECT_EQ(renderer.GetMeshID(), 0u);
}

TEST_F(RendererBaseTest, ARendererAddedAfterItsFilterReceivesTheMesh)
{
    Mesh& quad = MakeQuadMesh();
    GameObject* gameObject = CreateGameObjectWithComponents("Late", {"Transform", "MeshFilter"});
    m_GameObjects.push_back(gameObject);
    static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID))->SetMesh(PPtr<Mesh>(&quad));
    ASSERT_NE(AddComponentByName(*gameObject, "MeshRenderer"), nullptr);
    auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
    EXPECT_EQ(renderer->GetCachedMesh(), &quad);
    EXPECT_EQ(renderer->GetMeshID(), quad.GetMeshID());
}

// A filter stored by an older version, read through its stored layout: the mesh field under its
// old name and type is the mesh; a field of a type that cannot be read as a mesh reference leaves
// the filter's mesh, and a field the class no longer has is stepped over.
TEST_F(RendererBaseTest, AFilterStoredUnderOlderLayoutsIsReadThroughItsStoredTypeTree)
{
    Mesh& quad = MakeQuadMesh();
    Mesh& kept = MakeQuadMesh();
    GameObject* gameObject = CreateGameObjectWithComponents("Stored", {"Transform", "MeshFilter", "MeshRenderer"});
    m_GameObjects.push_back(gameObject);
    auto& filter = *static_cast<MeshFilter*>(gameObject->GetComponentExactClassID(MeshFilter::kClassID));
    auto& renderer = *static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));

    // The stored form: today's bytes of the filter showing the quad, described by its layout with
    // the mesh field renamed and retyped (and, for one case, a retired field before it).
    filter.SetMesh(PPtr<Mesh>(&quad));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(filter, bytes, 0);
    TypeTree layout;
    BuildTypeTree(filter, layout, 0);
    ASSERT_EQ(layout.m_Children.size(), 2u) << "m_GameObject, m_Mesh";

    const struct
    {
        const char* name;
        const char* fieldName;
        const char* typeName;
        bool retiredField;
        Mesh* expected;
    } cases[] = {
        {"the old names", "m_LodMesh", "PPtr<LodMesh>", false, &quad},
        {"the old field name with today's type", "m_LodMesh", "PPtr<Mesh>", false, &quad},
        {"today's names after a retired field", "m_Mesh", "PPtr<Mesh>", true, &quad},
        {"a reference of another type", "m_LodMesh", "PPtr<Texture2D>", false, &kept},
        {"an unknown field", "m_Shape", "PPtr<Mesh>", false, &kept},
    };
    for (const auto& c : cases)
    {
        TypeTree stored = layout;
        TypeTree& mesh = stored.m_Children.back();
        mesh.m_FieldName = c.fieldName;
        mesh.m_TypeName = c.typeName;
        dynamic_array<uint8_t> storedBytes = bytes;
        if (c.retiredField)
        {
            TypeTree retired;
            retired.m_FieldName = "m_Retired";
            retired.m_TypeName = "int";
            retired.m_ByteSize = 4;
            stored.m_Children.insert(std::prev(stored.m_Children.end()), retired);
            for (uint8_t byte : {0, 0, 0, 0x2A}) // 42, little-endian, inserted back to front
                storedBytes.insert(storedBytes.begin() + 8, byte);
        }
        filter.SetMesh(PPtr<Mesh>(&kept));
        CapturedReports reports;
        ASSERT_TRUE(ReadObjectWithStoredLayout(filter, stored, storedBytes, 0)) << c.name << reports.Text();
        filter.AwakeAfterLoad(kAwakeReadOnMainThread);
        EXPECT_EQ(filter.GetSharedMesh(), c.expected) << c.name;
        EXPECT_EQ(renderer.GetCachedMesh(), c.expected) << c.name;
        EXPECT_EQ(filter.GetGameObjectPtr(), gameObject) << c.name;
        EXPECT_TRUE(reports.Empty()) << c.name << reports.Text();
    }

    // Stored bytes that end before their layout does: nothing is read, and it is said.
    TypeTree stored = layout;
    stored.m_Children.back().m_FieldName = "m_LodMesh";
    dynamic_array<uint8_t> cut = bytes;
    cut.resize_uninitialized(cut.size() - 4);
    filter.SetMesh(PPtr<Mesh>(&kept));
    CapturedReports reports;
    EXPECT_FALSE(ReadObjectWithStoredLayout(filter, stored, cut, 0));
    EXPECT_TRUE(reports.Contains("The stored data of a 'MeshFilter' does not hold what its stored layout describes"))
        << reports.Text();
    EXPECT_EQ(filter.GetSharedMesh(), &kept);
}

TEST_F(RendererBaseTest, DynamicBatchingEligibilityFollowsTheVertexAndChannelLimits)
{
    Mesh& mesh = Make<Mesh>(Mesh::kClassID);
    std::vector<Vector3f> vertices(301, Vector3f(0, 0, 0));
    ASSERT_TRUE(mesh.SetVertices(vertices));
    ASSERT_TRUE(mesh.SetIndices(0, {0, 1, 2}, kMeshTopologyTriangles));
    const uint32_t three = kVertexMaskPosition | kVertexMaskNormal | kVertexMaskTexCoord0;
    const uint32_t four = three | kVertexMaskColor;
    EXPECT_TRUE(MeshRenderer::CanDynamicBatch(mesh, three, 300));  // 900 attributes
    EXPECT_FALSE(MeshRenderer::CanDynamicBatch(mesh, four, 300));  // 1200 attributes
    EXPECT_TRUE(MeshRenderer::CanDynamicBatch(mesh, four, 225));   // 900 attributes
    EXPECT_FALSE(MeshRenderer::CanDynamicBatch(mesh, kVertexMaskPosition, 301));
    mesh.SetStreamCompression(1);
    EXPECT_FALSE(MeshRenderer::CanDynamicBatch(mesh, three, 300));
    mesh.SetStreamCompression(0);
    mesh.SetSubMeshCount(0); // no indices
    EXPECT_FALSE(MeshRenderer::CanDynamicBatch(mesh, three, 300));
}
} // namespace

namespace
{
TEST_F(RendererBaseTest, APropertyBlockIsCopiedWithTheHashOfItsValues)
{
    MeshRenderer& renderer = AddRenderer(&MakeQuadMesh());
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), 0u);

    ShaderPropertyBlock block;
    block.AddPropertyFloat(7, 0.25f);
    const float tint[4] = {1, 0.5f, 0, 1};
    block.AddPropertyVector(9, tint);
    block.AddPropertyTexture(11, 2, 1234);
    renderer.SetPropertyBlock(&block);
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    const uint32_t hash = renderer.GetCustomPropertiesHash();
    EXPECT_NE(hash, 0u);
    // The renderer keeps its own copy: a later change of the block is not seen.
    block.ReplacePropertyFloat(7, 0.75f);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), hash);

    ShaderPropertyBlock back;
    renderer.GetPropertyBlock(back);
    ASSERT_NE(back.GetFloat(7), nullptr);
    EXPECT_EQ(*back.GetFloat(7), 0.25f);
    ASSERT_NE(back.GetVector(9), nullptr);
    EXPECT_EQ(back.GetVector(9)[1], 0.5f);
    ASSERT_EQ(back.GetRecords().size(), 3u);
    EXPECT_EQ(back.GetRecords()[2].texDimension, 2);

    renderer.SetPropertyBlock(&block);
    EXPECT_NE(renderer.GetCustomPropertiesHash(), hash);
    // An empty block (or none) removes the renderer's values.
    ShaderPropertyBlock empty;
    renderer.SetPropertyBlock(&empty);
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), 0u);
    renderer.GetPropertyBlock(back);
    EXPECT_TRUE(back.IsEmpty());
}
} // namespace

namespace
{
TEST_F(RendererBaseTest, TheFiltersOwnMeshIsACopyMadeOnceAndDrawn)
{
    Mesh& quad = MakeQuadMesh();
    quad.SetName("Quad");
    MeshRenderer& renderer = AddRenderer(&quad);
    auto& filter = *static_cast<MeshFilter*>(renderer.GetGameObjectPtr()->GetComponentExactClassID(MeshFilter::kClassID));
    Mesh* own = filter.GetMeshInstance();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, &quad);
    m_Objects.push_back(own);
    EXPECT_STREQ(own->GetName(), "Quad Instance");
    EXPECT_EQ(own->GetVertices(), quad.GetVertices());
    EXPECT_EQ(filter.GetSharedMesh(), own);
    EXPECT_EQ(renderer.GetCachedMesh(), own);
    EXPECT_EQ(filter.GetMeshInstance(), own);
}
} // namespace
