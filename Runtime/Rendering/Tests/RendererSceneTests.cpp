// The renderer base's lightmap index, the one-frame intermediate renderers and the renderer
// scene: handles kept right through swap-with-last removal, removals deferred while a camera
// renders, and the per-frame visibility notifications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

// CameraTestClasses.cpp: the scene classes and the camera, registered once per process.

namespace
{
// A renderer that stores its handle and records the visibility calls it receives. It can be told
// to try registering another renderer from its became-visible call, as a script might.
class TestRenderer : public BaseRenderer
{
public:
    // The scene is needed only by a renderer that adds another from its callback; the default null
    // suits the rest.
    explicit TestRenderer(RendererScene* scene = nullptr) : BaseRenderer(kRendererMesh), m_Scene(scene) {}

    void Render(int, const VertexChannelBindings&) override {}
    // A changed bounds field reaches the scene only when the transform info is computed again,
    // which is why the dirty-bounds test marks the renderer as well as the node.
    void UpdateTransformInfo() override { m_TransformInfo.worldAABB = bounds; }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    SceneHandle GetSceneHandle() const override { return handle; }
    // The scene calls this when it moves a node to another slot, so the stored handle changes
    // without the test writing it.
    void SetSceneHandle(SceneHandle h) override { handle = h; }
    void RendererBecameVisible() override
    {
        // The base call keeps the state behind IsVisibleInScene up to date; the counter only
        // records how often the scene called.
        BaseRenderer::RendererBecameVisible();
        ++becameVisible;
        if (addFromCallback != nullptr)
            handleAddedFromCallback = m_Scene->AddRenderer(addFromCallback);
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        ++becameInvisible;
    }

    SceneHandle handle = kInvalidSceneHandle;
    AABB bounds;
    int layer = 0;
    int becameVisible = 0;
    int becameInvisible = 0;
    TestRenderer* addFromCallback = nullptr;
    // Starts at 0, which is a real handle, so finding kInvalidSceneHandle here later proves that
    // the callback ran and was refused.
    SceneHandle handleAddedFromCallback = 0;

private:
    RendererScene* m_Scene;
};

TEST(BaseRenderer, LightmapIndexStoresNoneForValuesOutsideTheByte)
{
    struct Case
    {
        int set;
        int stored;
        bool reported;
        bool lightmapped;
        bool lightmappedForRendering;
    };
    // The index is kept in one byte, where 255 means none. -1 asks for none and is accepted
    // silently, while -2 and 256 are reported. 300 becomes 255 instead of wrapping to 44. 254
    // still counts as lightmapped, but not for rendering.
    const Case cases[] = {
        {-1, 255, false, false, false}, {-2, 255, true, false, false},   {0, 0, false, true, true},
        {253, 253, false, true, true},  {254, 254, false, true, false},  {255, 255, false, false, false},
        {256, 255, true, false, false}, {300, 255, true, false, false},
    };
    for (const Case& c : cases)
    {
        TestRenderer renderer;
        // Starting from 7 shows that a refused value replaces the earlier index with none rather
        // than leaving it. This call comes before the capture, so only the second call's reports
        // are examined.
        renderer.SetLightmapIndex(7);
        CapturedReports reports;
        renderer.SetLightmapIndex(c.set);
        EXPECT_EQ(renderer.GetLightmapIndexByte(), c.stored) << c.set;
        // Callers see -1 where the byte holds 255; other stored values come back as they are.
        EXPECT_EQ(renderer.GetLightmapIndex(), c.stored == 255 ? -1 : c.stored) << c.set;
        EXPECT_EQ(reports.Contains("Lightmap index must be less than 256"), c.reported) << c.set;
        EXPECT_EQ(renderer.IsLightmapped(), c.lightmapped) << c.set;
        EXPECT_EQ(renderer.IsLightmappedForRendering(), c.lightmappedForRendering) << c.set;
    }
}

TEST(BaseRenderer, CustomPropertiesAreCopiedAndHashedByValue)
{
    TestRenderer renderer;
    // 0 is the hash of a renderer without a block, and the last lines expect it again once the
    // block is taken away.
    EXPECT_EQ(renderer.ComputeCustomPropertiesHash(), 0u);
    MaterialPropertyRecord record;
    record.nameId = 3;
    record.columns = 4;
    float values[4] = {1, 2, 3, 4};
    // The view only points at the record and the values, with a count for each: one record and
    // four floats.
    MaterialPropertyBlockView view{&record, 1, values, 4};
    renderer.SetCustomProperties(&view);
    const uint32_t hash = renderer.GetCustomPropertiesHash();
    EXPECT_NE(hash, 0u);
    // The renderer keeps its own copy: the caller's buffers may change or go away.
    values[0] = 9;
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer.GetCustomProperties()->values[0], 1.0f);
    // Computing the hash again reads the kept copy, where the first value is still 1, so it
    // matches although the caller's array now holds 9.
    EXPECT_EQ(renderer.ComputeCustomPropertiesHash(), hash);
    // The same view now leads to 9, so setting it again must take a new copy and a new hash.
    renderer.SetCustomProperties(&view);
    EXPECT_NE(renderer.GetCustomPropertiesHash(), hash);

    // A later block replaces the kept one whole, shorter or empty; the renderer's own view keeps it.
    MaterialPropertyRecord one;
    one.nameId = 5;
    one.columns = 1;
    const float shine = 0.5f;
    const MaterialPropertyBlockView shorter{&one, 1, &shine, 1};
    renderer.SetCustomProperties(&shorter);
    const MaterialPropertyBlockView* kept = renderer.GetCustomProperties();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->recordCount, 1);
    EXPECT_EQ(kept->records[0].nameId, 5);
    ASSERT_EQ(kept->valueCount, 1);
    EXPECT_EQ(kept->values[0], 0.5f);
    const uint32_t shorterHash = renderer.GetCustomPropertiesHash();
    // Copying the view copies its pointers, not the data, so own still refers to the renderer's
    // storage. Setting it makes source and destination the same memory, and clearing the storage
    // before reading it would lose the block.
    const MaterialPropertyBlockView own = *kept;
    renderer.SetCustomProperties(&own);
    ASSERT_EQ(renderer.GetCustomProperties()->valueCount, 1);
    EXPECT_EQ(renderer.GetCustomProperties()->values[0], 0.5f);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), shorterHash);
    const MaterialPropertyBlockView empty;
    // An empty block is not the same as none: the renderer still returns a view, with both counts
    // 0. Only a null argument makes GetCustomProperties return null.
    renderer.SetCustomProperties(&empty);
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(renderer.GetCustomProperties()->recordCount, 0);
    EXPECT_EQ(renderer.GetCustomProperties()->valueCount, 0);
    renderer.SetCustomProperties(nullptr);
    EXPECT_EQ(renderer.GetCustomPropertiesHash(), 0u);
    EXPECT_EQ(renderer.GetCustomProperties(), nullptr);
}

// Counts destructor calls in an integer owned by the test, since the renderers themselves are gone
// when the count is read.
class CountingIntermediateRenderer : public IntermediateRenderer
{
public:
    explicit CountingIntermediateRenderer(int& destroyed) : m_Destroyed(destroyed) {}
    ~CountingIntermediateRenderer() override { ++m_Destroyed; }
    void Render(int, const VertexChannelBindings&) override {}

private:
    int& m_Destroyed;
};

TEST(IntermediateRenderers, InitializeSetsBoundsAndLayerAndClearDestroysTheTail)
{
    // Declared before the list, so the counter outlives any renderer that the list still destroys
    // at the end of the scope.
    int destroyed = 0;
    IntermediateRenderers list;
    // Scales by 2 and moves by 10 along x. The local centre (1, 0, 0) becomes 2 * 1 + 10 = 12 on
    // x, the extent 1 becomes 2, and the inverse scale is 0.5.
    Matrix4x4f matrix = Matrix4x4f::identity();
    matrix.Get(0, 0) = 2.0f;
    matrix.Get(1, 1) = 2.0f;
    matrix.Get(2, 2) = 2.0f;
    matrix.Get(0, 3) = 10.0f;
    const AABB local(Vector3f(1, 0, 0), Vector3f(1, 1, 1));
    // Layers run from 0 to 31, one bit each in the layer mask. 32 and -1 lie just outside and fall
    // back to layer 0.
    for (int layer : {5, 32, -1})
    {
        auto* renderer = new CountingIntermediateRenderer(destroyed);
        renderer->Initialize(matrix, local, PPtr<Material>(), layer, false, true);
        // The list takes over the renderer, so the test never deletes it; Clear does.
        list.Add(renderer, renderer->GetLayer());
    }
    ASSERT_EQ(list.size(), 3u);
    const SceneNode* nodes = list.GetSceneNodes();
    EXPECT_EQ(nodes[0].layer, 5);
    EXPECT_EQ(nodes[1].layer, 0);
    EXPECT_EQ(nodes[2].layer, 0);
    EXPECT_EQ(nodes[0].occlusionIndex, -1);
    auto* first = static_cast<IntermediateRenderer*>(nodes[0].renderer);
    EXPECT_EQ(first->GetLayerMask(), 1u << 5);
    EXPECT_TRUE(first->IsVisibleInScene());
    EXPECT_FALSE(first->GetCastShadows());
    // Initialize fills in the transform info itself, so nothing is left to recompute before the
    // bounds are read.
    EXPECT_FALSE(first->IsTransformDirty());
    EXPECT_EQ(first->GetTransformInfo().transformType, 1);
    EXPECT_FLOAT_EQ(first->GetTransformInfo().invScale, 0.5f);
    EXPECT_EQ(list.GetBoundingBoxes()[0].m_Center, Vector3f(12, 0, 0));
    EXPECT_EQ(list.GetBoundingBoxes()[0].m_Extent, Vector3f(2, 2, 2));

    // The argument is the number of renderers to keep: index 0 stays, while 1 and 2 are destroyed.
    // Without an argument the whole list goes.
    list.Clear(1);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.size(), 1u);
    list.Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(list.size(), 0u);
}

class RendererSceneTest : public ::testing::Test
{
protected:
    // Registers n renderers, each with a box centred at its index on x.
    void AddRenderers(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            // The scene keeps raw pointers, so each renderer has its own allocation and stays put
            // when the vector grows.
            m_Renderers.push_back(std::make_unique<TestRenderer>(&m_Scene));
            TestRenderer& renderer = *m_Renderers.back();
            renderer.bounds = AABB(Vector3f(static_cast<float>(i), 0, 0), Vector3f(1, 1, 1));
            renderer.layer = i;
            renderer.handle = m_Scene.AddRenderer(&renderer);
            // Handles are given out in order from 0, so index, layer, box centre and handle agree
            // until the first removal. A failed ASSERT leaves only this helper, not the calling
            // test.
            ASSERT_EQ(renderer.handle, i);
        }
    }
    // Every registered renderer's node names it, with its own box.
    void ExpectHandlesMatchNodes()
    {
        for (const auto& renderer : m_Renderers)
        {
            // Renderers already removed through Remove have no node to compare.
            if (renderer->handle == kInvalidSceneHandle)
                continue;
            ASSERT_LT(renderer->handle, m_Scene.GetNodeCount());
            EXPECT_EQ(m_Scene.GetNode(renderer->handle).renderer, renderer.get());
            // Each box has a different centre, so a node moved without its bounds shows up here.
            EXPECT_EQ(m_Scene.GetBounds()[renderer->handle].m_Center, renderer->bounds.m_Center);
        }
    }
    void Remove(int index)
    {
        // RemoveRenderer returns the renderer whether the node goes at once or only becomes
        // pending, so this helper serves both cases.
        EXPECT_EQ(m_Scene.RemoveRenderer(m_Renderers[index]->handle), m_Renderers[index].get());
        // The scene may still hold the node when its removal is pending; clearing the handle here
        // just keeps ExpectHandlesMatchNodes from looking it up.
        m_Renderers[index]->handle = kInvalidSceneHandle;
    }
    void MarkDynamicVisible(std::vector<int> indices)
    {
        // The first pair is the static index list, left empty because these tests have only
        // dynamic nodes. An index given here is therefore also the renderer's handle.
        m_Scene.MarkVisible(nullptr, 0, indices.data(), static_cast<int>(indices.size()));
    }

    RendererScene m_Scene;
    std::vector<std::unique_ptr<TestRenderer>> m_Renderers;
};

TEST_F(RendererSceneTest, RemovalMovesTheLastNodeIntoTheSlotAndTellsItsRenderer)
{
    AddRenderers(4);
    EXPECT_EQ(m_Scene.GetNode(2).layer, 2);
    // Visible this frame and the last: the moved node arrives as plain "visible".
    MarkDynamicVisible({3});
    // Starts a new frame, turning the first mark into last frame's visibility. The second mark
    // adds this frame's, which gives the byte 3.
    m_Scene.NotifyVisibilityChanges();
    MarkDynamicVisible({3});
    ASSERT_EQ(m_Scene.GetVisibilityBytes()[3], 3);

    // With four nodes, node 3 moves into slot 1 and its renderer is told the new handle. Its
    // visibility byte drops from 3 to 1: this frame's mark is kept, last frame's is not.
    Remove(1);
    EXPECT_EQ(m_Scene.GetNodeCount(), 3);
    EXPECT_EQ(m_Renderers[3]->handle, 1);
    EXPECT_EQ(m_Scene.GetVisibilityBytes()[1], 1);
    ExpectHandlesMatchNodes();

    // The last node goes without moving anything.
    Remove(2);
    EXPECT_EQ(m_Scene.GetNodeCount(), 2);
    EXPECT_EQ(m_Renderers[0]->handle, 0);
    EXPECT_EQ(m_Renderers[3]->handle, 1);
    ExpectHandlesMatchNodes();
    EXPECT_EQ(m_Scene.GetStaticNodeCount(), 0);
    EXPECT_EQ(m_Scene.GetDynamicNodeCount(), 2);
}

TEST_F(RendererSceneTest, AnInvalidHandleIsReportedAndChangesNothing)
{
    AddRenderers(2);
    // Two nodes make 0 and 1 the valid handles, so 2 tests the upper edge and -1 the lower.
    for (SceneHandle bad : {-1, 2, 100})
    {
        CapturedReports reports;
        EXPECT_EQ(m_Scene.RemoveRenderer(bad), nullptr);
        EXPECT_TRUE(reports.Contains("Invalid SceneHandle")) << bad;
        EXPECT_EQ(m_Scene.GetNodeCount(), 2);
    }
    ExpectHandlesMatchNodes();
}

TEST_F(RendererSceneTest, RemovalsWhileACameraRendersWaitForItsEnd)
{
    AddRenderers(5);
    m_Scene.BeginCameraRender();
    // While this is set, a removal only marks its node as pending and an addition is refused.
    m_Scene.SetPreventAddRemove(true);
    // The last node is pending too: removals run from the highest handle down, so it is never
    // moved into slot 1 before its own removal.
    Remove(1);
    Remove(4);
    EXPECT_EQ(m_Scene.GetNodeCount(), 5);
    EXPECT_TRUE(m_Scene.GetNode(1).pendingRemoval);
    // A pending node keeps its renderer pointer and slot, so indices that the camera already holds
    // stay right.
    EXPECT_EQ(m_Scene.GetNode(4).renderer, m_Renderers[4].get());
    // An addition is refused outright and not queued: the count after the camera ends is 3,
    // without this renderer.
    TestRenderer late;
    EXPECT_EQ(m_Scene.AddRenderer(&late), kInvalidSceneHandle);
    // Cleared before EndCameraRender, the call that carries out the pending removals.
    m_Scene.SetPreventAddRemove(false);
    m_Scene.EndCameraRender();

    // Handle 4 goes first and is last, so nothing moves. Then slot 1 is filled by node 3, leaving
    // renderers 0, 3 and 2. In the other order node 4 would move into slot 1, and handle 4 would
    // no longer exist.
    EXPECT_EQ(m_Scene.GetNodeCount(), 3);
    for (int i = 0; i < m_Scene.GetNodeCount(); ++i)
    {
        EXPECT_FALSE(m_Scene.GetNode(i).pendingRemoval);
        EXPECT_NE(m_Scene.GetNode(i).renderer, m_Renderers[1].get());
        EXPECT_NE(m_Scene.GetNode(i).renderer, m_Renderers[4].get());
    }
    ExpectHandlesMatchNodes();
    // Nothing left pending.
    m_Scene.EndCameraRender();
    EXPECT_EQ(m_Scene.GetNodeCount(), 3);
}

TEST_F(RendererSceneTest, BecameVisibleOncePerFrameAndInvisibleAtTheNextFrameStart)
{
    AddRenderers(3);
    // Frame 1: two cameras see renderer 0, one sees renderer 1.
    m_Scene.NotifyVisibilityChanges();
    MarkDynamicVisible({0, 1});
    MarkDynamicVisible({0});
    // Both cameras marked renderer 0 in the same frame, but the call comes only with the first
    // mark.
    EXPECT_EQ(m_Renderers[0]->becameVisible, 1);
    EXPECT_EQ(m_Renderers[1]->becameVisible, 1);
    EXPECT_EQ(m_Renderers[2]->becameVisible, 0);
    // Frame 2: renderer 0 stays visible, renderer 1 is seen by no camera.
    m_Scene.NotifyVisibilityChanges();
    MarkDynamicVisible({0});
    EXPECT_EQ(m_Renderers[0]->becameVisible, 1);
    // A later camera could still see renderer 1 in this frame, so it cannot be told yet that it
    // went out of sight.
    EXPECT_EQ(m_Renderers[1]->becameInvisible, 0);
    // Frame 3 starts: renderer 1 learns it went out of sight.
    m_Scene.NotifyVisibilityChanges();
    EXPECT_EQ(m_Renderers[1]->becameInvisible, 1);
    EXPECT_FALSE(m_Renderers[1]->IsVisibleInScene());
    EXPECT_EQ(m_Renderers[0]->becameInvisible, 0);
}

TEST_F(RendererSceneTest, AddingFromAVisibilityCallbackIsRefused)
{
    AddRenderers(1);
    TestRenderer other;
    m_Renderers[0]->addFromCallback = &other;
    // The callback runs inside this call, while the scene is going through its nodes; an addition
    // at that point could change the arrays being walked.
    MarkDynamicVisible({0});
    EXPECT_EQ(m_Renderers[0]->handleAddedFromCallback, kInvalidSceneHandle);
    EXPECT_EQ(m_Scene.GetNodeCount(), 1);
    // The refusal covers only the callbacks, so additions are possible again once marking is done.
    EXPECT_FALSE(m_Scene.IsPreventAddRemove());
}

TEST_F(RendererSceneTest, DirtyBoundsAreRecomputedOnceFromTheList)
{
    AddRenderers(3);
    m_Renderers[2]->bounds = AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1));
    m_Renderers[2]->SetBoundsDirty();
    m_Scene.SetDirtyAABB(2);
    // Marking a node that is already dirty must do no harm.
    m_Scene.SetDirtyAABB(2);
    EXPECT_TRUE(m_Scene.GetNode(2).dirtyAABB);
    // The dirty node moves into slot 0: its new slot is queued as well.
    Remove(0);
    ASSERT_EQ(m_Renderers[2]->handle, 0);
    // Two nodes remain after the removal, so handle 2, queued earlier, is now past the end. The
    // update has to pass over it and still reach the moved node through slot 0.
    m_Scene.UpdateDirtyBounds();
    EXPECT_FALSE(m_Scene.GetNode(0).dirtyAABB);
    EXPECT_EQ(m_Scene.GetBounds()[0].m_Center, Vector3f(50, 0, 0));
    ExpectHandlesMatchNodes();
}
// The render manager brackets every camera with the renderer scene's camera calls: a removal
// requested while the camera renders is applied when that camera ends.
TEST(RendererSceneCameraLoop, RemovalsRequestedDuringACameraAreAppliedAfterIt)
{
    EnsureCameraTestClassesRegistered();
    // Taken before the test creates its camera object, as the baseline for the leak check at the
    // end.
    const int objectCountAtStart = Object::GetLoadedObjectCount();
    CreateMessageHandlerRegistry();
    GameObject::InitializeClass();
    InitializeMessageHandlers();
    CreateRenderManager();
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));
    CreateRendererScene();
    GfxNullDevice device;
    // GetGfxDevice is called only when a device is set; otherwise null is remembered and put back
    // later.
    GfxDevice* previous = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    // Created once the render manager exists, so that RenderCameras has a camera to run the
    // callback for.
    GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});

    RendererScene& scene = *GetRendererScene();
    TestRenderer renderer(&scene);
    renderer.handle = scene.AddRenderer(&renderer);
    ASSERT_EQ(renderer.handle, 0);
    struct Seen
    {
        TestRenderer* renderer;
        // -1 can't be a node count, so it would show that the callback never ran.
        int nodesDuringRender = -1;
    } seen{&renderer};
    // The callback captures nothing and reaches the test's data through the user pointer.
    GetRenderManager().SetCameraRenderFunction(
        [](Camera&, const CullResults&, void* user) {
            auto* s = static_cast<Seen*>(user);
            RendererScene& inner = *GetRendererScene();
            // Setting the flag makes the removal pending. It is cleared before the callback
            // returns, so the end of this camera can apply it.
            inner.SetPreventAddRemove(true);
            inner.RemoveRenderer(s->renderer->handle);
            inner.SetPreventAddRemove(false);
            s->nodesDuringRender = inner.GetNodeCount();
        },
        &seen);
    GetRenderManager().RenderCameras();
    // One node while the camera renders and none after it: the removal waited for the camera's end
    // but not for another camera.
    EXPECT_EQ(seen.nodesDuringRender, 1);
    EXPECT_EQ(scene.GetNodeCount(), 0);

    // The manager still holds a pointer to seen, a local variable, so the callback is taken off
    // before the test returns.
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
    // The camera goes while the render manager and the scene still exist, since both are destroyed
    // below.
    DestroyObjectChecked(cameraObject);
    // The null device is a local variable too, so the previous device is put back before it goes
    // out of scope.
    SetGfxDevice(previous);
    DestroyRendererScene();
    DestroyRenderManager();
    GameObject::CleanupClass();
    EXPECT_EQ(Object::GetLoadedObjectCount(), objectCountAtStart);
}
} // namespace
