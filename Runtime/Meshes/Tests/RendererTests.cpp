// Renderer components in the renderer scene (registered while enabled and active, handles kept
// right when nodes move, bounds following the transform, removal while a camera renders), the
// placement of the renderers the occlusion data names, and one-frame mesh draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Meshes/MeshRegistration.h"
#include "Runtime/Meshes/PrimitiveMeshes.h"
#include "Runtime/Meshes/Tests/MeshTestClasses.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/RendererScene.h"

namespace
{
class RendererTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureMeshTestClassesRegistered(); }

    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        InitializeRendererTestClasses({&MeshRenderer::InitializeClass});
        ASSERT_NE(GetRendererScene(), nullptr);
        m_Mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        ASSERT_TRUE(AssignPrimitiveMeshData(*m_Mesh, MakeQuadMeshData()));
    }

    void TearDown() override
    {
        SetRendererSceneOcclusionDataSource(nullptr);
        for (GameObject* gameObject : m_GameObjects)
        {
            if (gameObject != nullptr)
                DestroyObjectChecked(gameObject);
        }
        UnregisterMeshServices();
        Renderer::CleanupClass();
        Object::DestroySingleObject(m_Mesh);
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A game object with a mesh renderer drawing the quad, at x on the x axis.
    MeshRenderer& AddRenderer(float x)
    {
        GameObject* gameObject = CreateGameObjectWithComponents("Drawn", {"Transform", "MeshRenderer"});
        m_GameObjects.push_back(gameObject);
        gameObject->GetTransformPtr()->SetPosition(Vector3f(x, 0, 0));
        auto* renderer = static_cast<MeshRenderer*>(gameObject->GetComponentExactClassID(MeshRenderer::kClassID));
        renderer->SetSharedMesh(PPtr<Mesh>(m_Mesh));
        m_Renderers.push_back(renderer);
        // A new renderer waits in the pending list until the pass before rendering.
        EXPECT_TRUE(renderer->IsPendingSceneUpdate());
        Renderer::ProcessPendingSceneUpdates();
        return *renderer;
    }

    void DestroyGameObject(int index)
    {
        DestroyObjectChecked(m_GameObjects[index]);
        m_GameObjects[index] = nullptr;
        m_Renderers[index] = nullptr;
    }

    // Every registered renderer's node names it.
    void ExpectHandlesMatchNodes()
    {
        RendererScene& scene = *GetRendererScene();
        int registered = 0;
        for (MeshRenderer* renderer : m_Renderers)
        {
            if (renderer == nullptr || renderer->GetSceneHandle() == kInvalidSceneHandle)
                continue;
            ++registered;
            ASSERT_LT(renderer->GetSceneHandle(), scene.GetNodeCount());
            EXPECT_EQ(scene.GetNode(renderer->GetSceneHandle()).renderer, static_cast<BaseRenderer*>(renderer));
        }
        int withRenderer = 0;
        for (int i = 0; i < scene.GetNodeCount(); ++i)
            withRenderer += scene.GetNode(i).renderer != nullptr ? 1 : 0;
        EXPECT_EQ(withRenderer, registered);
    }

    size_t m_ObjectCountAtStart = 0;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<MeshRenderer*> m_Renderers;
};

TEST_F(RendererTest, ARendererIsInTheSceneWhileEnabledAndActive)
{
    RendererScene& scene = *GetRendererScene();
    MeshRenderer& first = AddRenderer(0);
    AddRenderer(10);
    MeshRenderer& third = AddRenderer(20);
    ASSERT_EQ(scene.GetNodeCount(), 3);
    EXPECT_EQ(third.GetSceneHandle(), 2);
    EXPECT_EQ(scene.GetBounds()[2].m_Center, Vector3f(20, 0, 0));

    // Disabling the first moves the last node into its slot; the moved renderer learns it.
    first.SetEnabled(false);
    EXPECT_EQ(first.GetSceneHandle(), kInvalidSceneHandle);
    EXPECT_EQ(third.GetSceneHandle(), 0);
    EXPECT_EQ(scene.GetNodeCount(), 2);
    ExpectHandlesMatchNodes();

    // Deactivating a game object removes its renderer; activating it again adds it at the end.
    m_GameObjects[1]->SetActive(false);
    EXPECT_EQ(m_Renderers[1]->GetSceneHandle(), kInvalidSceneHandle);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    // Re-entering waits for the pending pass, which takes the most recently queued first.
    m_GameObjects[1]->SetActive(true);
    first.SetEnabled(true);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    EXPECT_TRUE(first.IsPendingSceneUpdate());
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_FALSE(first.IsPendingSceneUpdate());
    EXPECT_EQ(scene.GetNodeCount(), 3);
    EXPECT_EQ(first.GetSceneHandle(), 1);
    EXPECT_EQ(m_Renderers[1]->GetSceneHandle(), 2);
    ExpectHandlesMatchNodes();

    // Disabled and enabled again within one frame: one node after the pass, the same as before.
    first.SetEnabled(false);
    first.SetEnabled(true);
    first.SetEnabled(false);
    first.SetEnabled(true);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(scene.GetNodeCount(), 3);
    ExpectHandlesMatchNodes();
    // The renderer's own visibility wish takes it out as well.
    first.SetVisible(false);
    EXPECT_EQ(first.GetSceneHandle(), kInvalidSceneHandle);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(scene.GetNodeCount(), 2);
    first.SetVisible(true);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(scene.GetNodeCount(), 3);

    // A destroyed renderer leaves the scene.
    DestroyGameObject(2);
    EXPECT_EQ(scene.GetNodeCount(), 2);
    ExpectHandlesMatchNodes();
}

TEST_F(RendererTest, NodesFollowTheTransformAndTheLayer)
{
    RendererScene& scene = *GetRendererScene();
    MeshRenderer& renderer = AddRenderer(0);
    const SceneHandle handle = renderer.GetSceneHandle();
    ASSERT_EQ(handle, 0);
    m_GameObjects[0]->GetTransformPtr()->SetPosition(Vector3f(0, 7, 0));
    EXPECT_TRUE(scene.GetNode(handle).dirtyAABB);
    EXPECT_EQ(scene.GetBounds()[handle].m_Center, Vector3f(0, 0, 0));
    scene.UpdateDirtyBounds();
    EXPECT_FALSE(scene.GetNode(handle).dirtyAABB);
    EXPECT_EQ(scene.GetBounds()[handle].m_Center, Vector3f(0, 7, 0));

    m_GameObjects[0]->SetLayer(9);
    EXPECT_EQ(scene.GetNode(handle).layer, 9);
}

TEST_F(RendererTest, BoundsThatAreNotFiniteAreReportedOnceEachTimeTheyBecomeSo)
{
    RendererScene& scene = *GetRendererScene();
    MeshRenderer& renderer = AddRenderer(0);
    Transform& transform = *m_GameObjects[0]->GetTransformPtr();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CapturedReports reports;
    // Twice non-finite (NaN scale, then an infinite one), finite again, then non-finite again: two
    // reports, and the node's bounds follow each time.
    const struct
    {
        Vector3f scale;
        bool finite;
    } steps[] = {{Vector3f(nan, 1, 1), false}, {Vector3f(inf, inf, inf), false}, {Vector3f(2, 2, 2), true}, {Vector3f(1, nan, 1), false}};
    for (const auto& step : steps)
    {
        transform.SetLocalScale(step.scale);
        scene.UpdateDirtyBounds();
        EXPECT_EQ(IsFinite(scene.GetBounds()[renderer.GetSceneHandle()]), step.finite);
    }
    const std::string text = reports.Text();
    size_t count = 0;
    for (size_t at = text.find("has bounds that are not finite"); at != std::string::npos; at = text.find("has bounds that are not finite", at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << text;
}

TEST_F(RendererTest, ARendererDestroyedWhileACameraRendersLeavesAtItsEnd)
{
    RendererScene& scene = *GetRendererScene();
    for (int i = 0; i < 4; ++i)
        AddRenderer(static_cast<float>(i));
    scene.BeginCameraRender();
    scene.SetPreventAddRemove(true);
    // As a script's OnWillRenderObject might: destroy two renderers, add one.
    DestroyGameObject(3);
    DestroyGameObject(0);
    EXPECT_EQ(scene.GetNodeCount(), 4);
    EXPECT_TRUE(scene.GetNode(0).pendingRemoval);
    MeshRenderer& late = AddRenderer(9);
    EXPECT_EQ(late.GetSceneHandle(), kInvalidSceneHandle);
    EXPECT_FALSE(late.IsPendingSceneUpdate());
    scene.SetPreventAddRemove(false);
    // Culling output that still names the pending nodes never reaches the destroyed renderers.
    const int visible[] = {0, 1, 2, 3};
    scene.MarkVisible(nullptr, 0, visible, 4);
    scene.EndCameraRender();

    EXPECT_EQ(scene.GetNodeCount(), 2);
    ExpectHandlesMatchNodes();
    // The refused renderer is not retried by a later pass, only when queued again.
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(late.GetSceneHandle(), kInvalidSceneHandle);
    late.SetEnabled(false);
    late.SetEnabled(true);
    Renderer::ProcessPendingSceneUpdates();
    EXPECT_EQ(late.GetSceneHandle(), 2);
}

int32_t s_ObjectUserIndices[8];
int32_t s_PVSObjectIDs[8];
RendererSceneOcclusionData s_OcclusionData;
const RendererSceneOcclusionData* GetTestOcclusionData() { return &s_OcclusionData; }

TEST_F(RendererTest, OcclusionDataPlacesItsRenderersAtTheFrontWithPlaceholders)
{
    constexpr int kNotLoaded = -1; // an entry naming an object that is not loaded
    constexpr int kPlaceholder = -1;
    struct Case
    {
        const char* what;
        std::vector<int32_t> userIndices; // per occlusion object
        std::vector<int> pvsRenderers;    // renderer index per object-list entry, or kNotLoaded
        std::vector<int> staticNodes;     // expected renderer index per static node, or kPlaceholder
    };
    const Case cases[] = {
        {"one renderer not loaded", {2, 1, 0}, {0, kNotLoaded, 1}, {1, kPlaceholder, 0}},
        {"an object list entry named twice", {0, 0, 1}, {0, 1}, {0, kPlaceholder, 1}},
        {"a user index beyond the object list", {5, 0}, {2}, {kPlaceholder, 2}},
        {"the same renderer twice in the list", {0, 1, 2}, {2, 2, 1}, {2, kPlaceholder, 1}},
    };
    RendererScene& scene = *GetRendererScene();
    for (int i = 0; i < 3; ++i)
        AddRenderer(static_cast<float>(i));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (size_t i = 0; i < c.userIndices.size(); ++i)
            s_ObjectUserIndices[i] = c.userIndices[i];
        for (size_t i = 0; i < c.pvsRenderers.size(); ++i)
            s_PVSObjectIDs[i] = c.pvsRenderers[i] == kNotLoaded ? 0x7ffffff0 : m_Renderers[c.pvsRenderers[i]]->GetInstanceID();
        s_OcclusionData = {.objectUserIndices = s_ObjectUserIndices,
                           .objectCount = static_cast<int>(c.userIndices.size()),
                           .pvsObjectIDs = s_PVSObjectIDs,
                           .pvsObjectCount = static_cast<int>(c.pvsRenderers.size())};
        SetRendererSceneOcclusionDataSource(&GetTestOcclusionData);
        scene.RequestOcclusionRebuild();
        scene.BeginCameraRender();

        const int staticCount = static_cast<int>(c.staticNodes.size());
        ASSERT_EQ(scene.GetStaticNodeCount(), staticCount);
        const int placeholders = static_cast<int>(std::count(c.staticNodes.begin(), c.staticNodes.end(), kPlaceholder));
        EXPECT_EQ(scene.GetNodeCount(), 3 + placeholders);
        for (int i = 0; i < staticCount; ++i)
        {
            const BaseRenderer* expected = c.staticNodes[i] == kPlaceholder ? nullptr : m_Renderers[c.staticNodes[i]];
            EXPECT_EQ(scene.GetNode(i).renderer, expected) << "static node " << i;
            EXPECT_EQ(scene.GetNode(i).occlusionIndex, i);
        }
        for (int i = staticCount; i < scene.GetNodeCount(); ++i)
        {
            EXPECT_NE(scene.GetNode(i).renderer, nullptr) << "dynamic node " << i;
            EXPECT_EQ(scene.GetNode(i).occlusionIndex, -1);
        }
        ExpectHandlesMatchNodes();

        // Removing a static renderer leaves a placeholder in its slot.
        const int staticRenderer = c.staticNodes.back();
        m_Renderers[staticRenderer]->SetEnabled(false);
        EXPECT_EQ(scene.GetNode(staticCount - 1).renderer, nullptr);
        EXPECT_EQ(scene.GetStaticNodeCount(), staticCount);
        m_Renderers[staticRenderer]->SetEnabled(true);
        Renderer::ProcessPendingSceneUpdates();
        ExpectHandlesMatchNodes();

        // Without occlusion data the placeholders go and every node is dynamic.
        SetRendererSceneOcclusionDataSource(nullptr);
        scene.RequestOcclusionRebuild();
        scene.BeginCameraRender();
        EXPECT_EQ(scene.GetStaticNodeCount(), 0);
        EXPECT_EQ(scene.GetNodeCount(), 3);
        ExpectHandlesMatchNodes();
    }
}

// A vertex buffer that records the index ranges it is asked to draw.
class RecordingVBO : public VBO
{
public:
    void DrawVBO(const VertexChannelBindings&, size_t firstIndexByte, uint32_t indexCount, int, uint32_t, uint32_t) override
    {
        draws.push_back({firstIndexByte, indexCount});
    }
    std::vector<std::pair<size_t, uint32_t>> draws;
};

RecordingVBO* s_VBO = nullptr;
VBO* GetRecordingVBO(Mesh&, uint32_t) { return s_VBO; }

class PropertiesRecordingDevice : public GfxNullDevice
{
public:
    void SetMaterialProperties(const MaterialPropertyBlockView& block) override { propertyCounts.push_back(block.recordCount); }
    std::vector<int> propertyCounts;
};

// The quad's stored form with its index range cut into two sub-meshes of one triangle each.
void MakeTwoSubMeshes(Mesh& mesh, Mesh& quad)
{
    dynamic_array<uint8_t> bytes = WriteObjectBytes(quad);
    // The empty name (4 bytes), the sub-mesh count (4), then the first sub-mesh: firstByte,
    // indexCount, topology, firstVertex, vertexCount (4 bytes each) and its box (24).
    constexpr size_t kCount = 4, kFirst = 8, kSubMeshSize = 44;
    uint32_t value = 2;
    std::memcpy(bytes.data() + kCount, &value, 4);
    value = 3;
    std::memcpy(bytes.data() + kFirst + 4, &value, 4);
    std::vector<uint8_t> second(bytes.data() + kFirst, bytes.data() + kFirst + kSubMeshSize);
    value = 6;
    std::memcpy(second.data(), &value, 4);
    dynamic_array<uint8_t> spliced;
    spliced.assign(bytes.data(), bytes.data() + kFirst + kSubMeshSize);
    for (uint8_t b : second)
        spliced.push_back(b);
    for (size_t i = kFirst + kSubMeshSize; i < bytes.size(); ++i)
        spliced.push_back(bytes[i]);
    ReadObjectBytes(mesh, spliced);
}

TEST_F(RendererTest, MeshDrawRequestsDrawTheirSubMeshForOneFrame)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    MakeTwoSubMeshes(*mesh, *m_Mesh);
    ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
    ASSERT_EQ(mesh->GetSubMesh(1).firstByte, 6u);

    PropertiesRecordingDevice device;
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    RecordingVBO vbo;
    s_VBO = &vbo;
    SetMeshVertexBufferSource(&GetRecordingVBO);
    const VertexChannelBindings channels;

    // A request beyond the sub-meshes draws sub-mesh 0; a direct draw clamps to the last one.
    struct Case
    {
        int requested;
        int drawnSubMesh;
    };
    RendererScene& scene = *GetRendererScene();
    for (const Case& c : {Case{7, 0}, Case{-3, 0}, Case{1, 1}})
    {
        MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(Matrix4x4f::identity(), mesh, PPtr<Material>(),
                                                                         4, true, true, c.requested);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetSubMeshIndex(), c.drawnSubMesh) << c.requested;
        vbo.draws.clear();
        renderer->Render(0, channels);
        ASSERT_EQ(vbo.draws.size(), 1u);
        EXPECT_EQ(vbo.draws[0].first, mesh->GetSubMesh(c.drawnSubMesh).firstByte) << c.requested;
        EXPECT_EQ(vbo.draws[0].second, 3u);
    }
    vbo.draws.clear();
    DrawVBOSubMesh(vbo, *mesh, channels, 7);
    ASSERT_EQ(vbo.draws.size(), 1u);
    EXPECT_EQ(vbo.draws[0].first, 6u);
    EXPECT_EQ(scene.GetIntermediateRenderers().size(), 3u);
    EXPECT_EQ(scene.GetIntermediateRenderers().GetSceneNodes()[0].layer, 4);

    // A custom property block reaches the device before the draw.
    MeshIntermediateRenderer* withBlock =
        AddMeshIntermediateRenderer(Matrix4x4f::identity(), mesh, PPtr<Material>(), 0, true, true, 0);
    MaterialPropertyRecord record;
    float values[1] = {0.5f};
    MaterialPropertyBlockView block{&record, 1, values, 1};
    withBlock->SetCustomProperties(&block);
    vbo.draws.clear();
    withBlock->Render(0, channels);
    EXPECT_EQ(device.propertyCounts, std::vector<int>{1});
    EXPECT_EQ(vbo.draws.size(), 1u);

    // A mesh destroyed within the frame is forgotten: its requests draw nothing.
    Object::DestroySingleObject(mesh);
    vbo.draws.clear();
    withBlock->Render(0, channels);
    EXPECT_TRUE(vbo.draws.empty());
    EXPECT_EQ(withBlock->GetMesh(), nullptr);

    scene.ClearIntermediateRenderers();
    EXPECT_EQ(scene.GetIntermediateRenderers().size(), 0u);
    SetMeshVertexBufferSource(nullptr);
    s_VBO = nullptr;
    SetGfxDevice(previous);
}

TEST_F(RendererTest, DrawingAMeshNowDrawsEverySubMeshAndRestoresTheDeviceMatrices)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    MakeTwoSubMeshes(*mesh, *m_Mesh);
    PropertiesRecordingDevice device;
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    RecordingVBO vbo;
    s_VBO = &vbo;
    SetMeshVertexBufferSource(&GetRecordingVBO);

    Matrix4x4f view = Matrix4x4f::identity();
    view.Get(2, 3) = -5.0f;
    Matrix4x4f world = Matrix4x4f::identity();
    world.Get(0, 3) = 3.0f;
    device.SetViewMatrix(view.GetPtr());
    device.SetWorldMatrix(world.GetPtr());
    Matrix4x4f drawn = Matrix4x4f::identity();
    drawn.Get(1, 3) = 8.0f;
    DrawMeshNow(VertexChannelBindings(), *mesh, drawn, -1, 0);
    ASSERT_EQ(vbo.draws.size(), 2u);
    EXPECT_EQ(vbo.draws[0].first, 0u);
    EXPECT_EQ(vbo.draws[1].first, 6u);
    EXPECT_EQ(std::memcmp(device.GetViewMatrix(), view.GetPtr(), sizeof(float) * 16), 0);
    EXPECT_EQ(std::memcmp(device.GetWorldMatrix(), world.GetPtr(), sizeof(float) * 16), 0);

    vbo.draws.clear();
    DrawMeshNow(VertexChannelBindings(), *mesh, drawn, 1, 0);
    ASSERT_EQ(vbo.draws.size(), 1u);
    EXPECT_EQ(vbo.draws[0].first, 6u);

    SetMeshVertexBufferSource(nullptr);
    s_VBO = nullptr;
    SetGfxDevice(previous);
    Object::DestroySingleObject(mesh);
}
} // namespace
