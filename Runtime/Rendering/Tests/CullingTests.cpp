// Camera culling: the frustum and the per-layer distances, LOD selection, the static nodes with
// and without the occlusion kit, the will-render callbacks with the scene's removals deferred, and
// the cameras that are not culled.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Culling.h"
#include "Runtime/Rendering/IntermediateRenderer.h"
#include "Runtime/Rendering/LODGroupManager.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// A renderer whose bounds are set by the test; with no game object, it is placed straight into the
// renderer scene.
class BoxRenderer : public BaseRenderer
{
public:
    BoxRenderer() : BaseRenderer(kRendererMesh) {}
    void Render(int, const VertexChannelBindings&) override {}
    void UpdateTransformInfo() override
    {
        ++updates;
        m_TransformInfo.worldAABB = bounds;
        m_TransformInfo.worldMatrix = Matrix4x4f::identity();
        // Index 12 is the x translation of a column-major 4x4 matrix. It repeats the centre's x so
        // that a test can tell from a visible node's matrix which box it was copied from.
        m_TransformInfo.worldMatrix[12] = bounds.m_Center.x;
    }
    int GetLayer() const override { return layer; }
    // With no materials there is nothing that asks for a forward pass, which the light list test
    // relies on for its deferred case.
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }

    AABB bounds;
    int layer = 0;
    int updates = 0;
};

// The renderer component class (id 25) lives above this library; this stand-in takes its id so
// that the scene's occlusion placement finds it and "OnWillRenderObject" reaches its game object.
class ComponentRenderer : public Component, public BaseRenderer
{
public:
    static constexpr int kClassID = 25;
    ComponentRenderer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), BaseRenderer(kRendererMesh) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        // Registered as a child of Component, so a game object can be given one by class id and
        // the derived-from table places it under Component.
        Object::RegisterClassInfo(kClassID, Component::kClassID, "Renderer", sizeof(ComponentRenderer),
                                  &ProduceObjectOfClass<ComponentRenderer>, false);
    }

    void Render(int, const VertexChannelBindings&) override {}
    // Sets the bounds and leaves the matrix alone. A move made through bounds reaches a cull's
    // results only when this runs again, which SetTransformDirty asks for.
    void UpdateTransformInfo() override { m_TransformInfo.worldAABB = bounds; }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    // The handle is kept here because removal goes through it: the will-render handler passes it
    // to RemoveRenderer, and tests index the visibility bytes with it.
    SceneHandle GetSceneHandle() const override { return handle; }
    void SetSceneHandle(SceneHandle h) override { handle = h; }

    AABB bounds;
    SceneHandle handle = kInvalidSceneHandle;
};

// Concrete class with nothing to draw, for a renderer that belongs to one camera's list and not to
// the scene. It is made with new and handed to that list, and the test does not delete it.
class OwnIntermediateRenderer : public IntermediateRenderer
{
public:
    void Render(int, const VertexChannelBindings&) override {}
};

// What the message handlers of a test do.
struct HandlerActions
{
    // Compared with the receiver of "OnPreCull" and left set afterwards, so it acts on later
    // messages to the same camera too.
    Camera* disableInPreCull = nullptr;
    // Counts the "OnPreCull" messages delivered. A count of 0 after a cull shows that the camera
    // was refused before its handlers ran.
    int preCullCount = 0;
    // Each "OnWillRenderObject": removes this renderer from the scene (as a destroyed one leaves).
    ComponentRenderer* removeInWillRender = nullptr;
    // Each "OnWillRenderObject": moves this renderer (its bounds change, its transform is dirty).
    ComponentRenderer* moveInWillRender = nullptr;
    // Each "OnWillRenderObject": culls this camera again into reentrantResults.
    Camera* cullInWillRender = nullptr;
    // Has to be set whenever cullInWillRender is, since the handler dereferences it without a
    // check.
    CullResults* reentrantResults = nullptr;
    // Filled in step with preventedWhileSent, one entry per message, so the same index in both
    // describes the same message and the order is the order of sending.
    std::vector<int> willRenderReceivers;
    std::vector<bool> preventedWhileSent;
};
// Message handlers are plain functions with no test object to reach, so their instructions and
// records go through this global. SetUp replaces it, which drops pointers to objects of an earlier
// test.
HandlerActions g_Actions;

// Counts first and then disables the camera if it is the one named, so the camera's state changes
// in the middle of its own Cull, between the message and the culling of the scene.
void OnPreCullHandler(Object* receiver, int, MessageData&)
{
    ++g_Actions.preCullCount;
    if (g_Actions.disableInPreCull == receiver)
        g_Actions.disableInPreCull->SetEnabled(false);
}

// Records the message, then carries out at most one pending removal, move and nested cull. Each
// request is cleared before it is acted on, so it happens during the first message sent, whoever
// receives it, and a message sent from inside the action cannot start it again.
void OnWillRenderObjectHandler(Object* receiver, int, MessageData&)
{
    g_Actions.willRenderReceivers.push_back(receiver->GetInstanceID());
    RendererScene* scene = GetRendererScene();
    // Read while the message is being handled, because the state has changed back by the time Cull
    // returns to the test.
    g_Actions.preventedWhileSent.push_back(scene->IsPreventAddRemove());
    if (ComponentRenderer* removed = g_Actions.removeInWillRender)
    {
        g_Actions.removeInWillRender = nullptr;
        // While adding and removing are prevented this does not take the node out: the node stays
        // in place, marked pendingRemoval, so the indices the running cull holds remain good.
        scene->RemoveRenderer(removed->handle);
        // Whatever it holds now is not read again.
        removed->SetTransformDirty();
    }
    if (ComponentRenderer* moved = g_Actions.moveInWillRender)
    {
        g_Actions.moveInWillRender = nullptr;
        // A box centred at y 0 moves to y 3, and the dirty flag makes the cull refresh the copy it
        // took before the message. The test then looks for 3 in the visible node.
        moved->bounds.m_Center.y += 3.0f;
        moved->SetTransformDirty();
    }
    if (Camera* camera = g_Actions.cullInWillRender)
    {
        g_Actions.cullInWillRender = nullptr;
        camera->Cull(*g_Actions.reentrantResults);
    }
}

// A kit whose data is any non-null pointer: the portal query answers as set, writing the given
// static objects; the box test passes boxes that start left of a given x.
class TestOcclusionKit : public OcclusionKit
{
public:
    OcclusionData* LoadOcclusionData(const uint8_t*, size_t) override { return nullptr; }
    int GetOcclusionDataStatus(const OcclusionData*) const override { return 0; }
    const uint8_t* GetOcclusionDataBytes(const OcclusionData*) const override { return nullptr; }
    size_t GetOcclusionDataSize(const OcclusionData*) const override { return 0; }
    void ReleaseOcclusionData(OcclusionData*) override {}
    int GetObjectCount(const OcclusionData*) const override { return 0; }
    int GetObjectUserIndex(const OcclusionData*, int) const override { return 0; }
    int GetClusterCount(const OcclusionData*) const override { return 0; }
    // The query and buffer handles are addresses of members, cast to the opaque types and never
    // read through. They only have to be non-null and stay valid as long as the kit does.
    OcclusionQuery* CreateQuery() override { return reinterpret_cast<OcclusionQuery*>(&m_Query); }
    void ReleaseQuery(OcclusionQuery*) override {}
    OcclusionBuffer* CreateBuffer() override
    {
        // Counted against buffersReleased, so a test can show that no path, the failing query
        // included, keeps a buffer.
        ++buffersMade;
        return reinterpret_cast<OcclusionBuffer*>(&m_Buffer);
    }
    void ReleaseBuffer(OcclusionBuffer*) override { ++buffersReleased; }
    int QueryPortalVisibility(OcclusionQuery*, const OcclusionData*, uint32_t flags, OcclusionVisibility& visibility,
                              const OcclusionCamera&) override
    {
        // Flags and count are recorded before the answer is looked at, so a query that fails is
        // still seen to have been made.
        queryFlags = flags;
        ++queries;
        if (answer != kOcclusionQueryOK)
            return answer;
        // The list starts over and is filled up to its capacity in the order of visibleStatic.
        // That order shows up in the cull's results: {2, 1} gives node 2 before node 1.
        visibility.objects->count = 0;
        for (int index : visibleStatic)
        {
            if (visibility.objects->count < visibility.objects->capacity)
                visibility.objects->indices[visibility.objects->count++] = index;
        }
        return kOcclusionQueryOK;
    }
    // Looks at the left edge and not the centre. With the limit at 0, a box centred at x -2 with
    // half size 0.5 starts at -2.5 and passes, and one at x 2 starts at 1.5 and fails.
    bool IsBoxVisible(const OcclusionBuffer*, const OcclusionBox& box) const override { return box.min[0] < visibleLeftOf; }
    // Answers shadowStatic and shadowDynamic (indices in the combined numbering of the boxes).
    int QueryShadowCasters(OcclusionQuery*, const OcclusionData*, const OcclusionVisibility&, OcclusionShadowCasterQuery& query) override
    {
        // Input, work memory and light are recorded before the answer is given. The indices are
        // copied because the pointer belongs to the caller.
        shadowInput.assign(query.inputIndices, query.inputIndices + query.inputCount);
        // Holds when the work memory starts on a 16-byte boundary and has exactly this size.
        shadowWorkAligned = reinterpret_cast<uintptr_t>(query.workMemory) % 16 == 0 && query.workMemorySize == 40960;
        shadowLightX = query.lightDirection[0];
        if (answer != kOcclusionQueryOK)
            return answer;
        // Appends after the count each list already has, without resetting it. Indices are written
        // as given, valid or not, so a test can check what the culling code does with ones that
        // are out of range.
        for (int index : shadowStatic)
            query.staticCasters->indices[query.staticCasters->count++] = index;
        for (int index : shadowDynamic)
            query.dynamicCasters->indices[query.dynamicCasters->count++] = index;
        return kOcclusionQueryOK;
    }

    // The result code for both the portal query and the shadow query. Anything but
    // kOcclusionQueryOK is returned before a list is written.
    int answer = kOcclusionQueryOK;
    std::vector<int> visibleStatic;
    float visibleLeftOf = 0.0f;
    uint32_t queryFlags = 0;
    int queries = 0;
    std::vector<int> shadowStatic;
    std::vector<int> shadowDynamic;
    std::vector<int> shadowInput;
    bool shadowWorkAligned = false;
    float shadowLightX = 0.0f;
    int buffersMade = 0;
    int buffersReleased = 0;

private:
    int m_Query = 0;
    int m_Buffer = 0;
};

// These arrays live at file scope because s_OcclusionData points into them and the scene reads
// them through a plain function. MakeOcclusionScene fills the first three slots of each.
int32_t s_ObjectUserIndices[8];
int32_t s_PVSObjectIDs[8];
RendererSceneOcclusionData s_OcclusionData;
// The scene takes its occlusion data through a function pointer, which cannot carry a fixture, so
// this returns the address of the shared record.
const RendererSceneOcclusionData* GetTestOcclusionData() { return &s_OcclusionData; }

// Fixture that brings up the registries, services, managers and an empty renderer scene for each
// test and takes them down again. Its helpers add cameras and renderers, and the fixture owns what
// they make. The scene refers to renderers by raw pointer, so it has to go before they do.
class CullingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        // The derived-from table again, with the stand-in in it.
        RegisterClassCallbacks(ComponentRenderer::kClassID, &ComponentRenderer::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
        // The clean-up follows the initialisation at once. SetUp initialises GameObject and Camera
        // itself for each test.
        Object::CallClassCleanupFunctions();
    }
    void SetUp() override
    {
        // Taken before anything is created, so the comparison at the end of TearDown covers
        // whatever the test and the fixture made.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        g_Actions = HandlerActions();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        // The two handlers are registered after the registry exists and before
        // InitializeMessageHandlers runs.
        RegisterMessageHandler(Camera::kClassID, kPreCull, &OnPreCullHandler, kMessageParameterNone);
        RegisterMessageHandler(ComponentRenderer::kClassID, kWillRenderObject, &OnWillRenderObjectHandler, kMessageParameterNone);
        InitializeMessageHandlers();
        // A window of 200 by 100 is what gives a full-viewport camera its aspect of 2, and with it
        // the side planes that the box positions of the tests count on.
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
        CreateRendererScene();
        CreateLODGroupManager();
    }
    void TearDown() override
    {
        // The scene goes first, while its renderers and the kit are still alive. Only then are the
        // data source and the kit unset and the game objects destroyed. The plain boxes live until
        // the fixture itself is destroyed.
        DestroyRendererScene();
        SetRendererSceneOcclusionDataSource(nullptr);
        SetOcclusionKit(nullptr);
        DestroyLODGroupManager();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        DestroyRenderManager();
        UnregisterRenderingServices();
        GameObject::CleanupClass();
        // Comes last, after every owner has let go. Components count as objects too, so a game
        // object missing from m_GameObjects shows up here.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // A camera at the origin looking along +z, near 1, far 100, 60 degrees, aspect 2.
    Camera& NewCamera()
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        // Index 1, because the component that was asked for is not the first one on the new game
        // object.
        Camera& camera = *static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        camera.SetNear(1.0f);
        camera.SetFar(100.0f);
        return camera;
    }

    BoxRenderer& AddBox(const Vector3f& center, const Vector3f& extent, int layer = 0)
    {
        // Held by unique_ptr so that a box keeps its address when the vector grows. The scene
        // stores that address.
        m_Boxes.push_back(std::make_unique<BoxRenderer>());
        BoxRenderer& box = *m_Boxes.back();
        box.bounds = AABB(center, extent);
        box.layer = layer;
        // Handles run parallel to m_Boxes, so m_Handles[i] is the node of m_Boxes[i]. Code that
        // empties one vector has to empty the other.
        m_Handles.push_back(GetRendererScene()->AddRenderer(&box));
        return box;
    }

    ComponentRenderer& AddComponentRenderer(const Vector3f& center, bool wantsWillRender)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Renderer", {ComponentRenderer::kClassID});
        m_GameObjects.push_back(gameObject);
        ComponentRenderer& renderer = *static_cast<ComponentRenderer*>(gameObject->GetComponentAtIndex(1));
        renderer.bounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        renderer.handle = GetRendererScene()->AddRenderer(&renderer);
        // The flag sits on the scene's node and not on the renderer. It decides whether a visible
        // renderer is sent "OnWillRenderObject".
        GetRendererScene()->GetNode(renderer.handle).needsCullCallback = wantsWillRender;
        return renderer;
    }

    // Static: 0 and 1 in view, 2 out of view. Dynamic: 3 in view at x -2, 4 in view at x 2. The kit
    // sees static 2 (out of the frustum: the kit decides) and 1, and boxes that start left of x 0.
    void MakeOcclusionScene(ComponentRenderer* renderers[5])
    {
        SetOcclusionKit(&m_Kit);
        const Vector3f centers[5] = {{-1.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -10.0f}, {-2.0f, 0.0f, 10.0f}, {2.0f, 0.0f, 10.0f}};
        for (int i = 0; i < 5; ++i)
            renderers[i] = &AddComponentRenderer(centers[i], false);
        // Object i has user index i, and slot i of the ID table names renderer i. The kit's static
        // numbers 0 to 2 therefore mean renderers[0] to renderers[2] in the tests.
        for (int i = 0; i < 3; ++i)
        {
            s_ObjectUserIndices[i] = i;
            s_PVSObjectIDs[i] = renderers[i]->GetInstanceID();
        }
        s_OcclusionData = RendererSceneOcclusionData();
        s_OcclusionData.kitData = reinterpret_cast<OcclusionData*>(&m_DataWord);
        s_OcclusionData.clusterCount = 4;
        s_OcclusionData.objectUserIndices = s_ObjectUserIndices;
        s_OcclusionData.objectCount = 3;
        s_OcclusionData.pvsObjectIDs = s_PVSObjectIDs;
        s_OcclusionData.pvsObjectCount = 3;
        SetRendererSceneOcclusionDataSource(&GetTestOcclusionData);
        // Needs the renderers, the kit and the data source in place. It is the step that turns the
        // first three nodes into static ones; the other two stay dynamic.
        GetRendererScene()->RebuildOcclusionNodes();
        // Listed out of scene order on purpose of the check: the expected results also start with
        // 2 and then 1, so the kit's order has to survive the cull.
        m_Kit.visibleStatic = {2, 1};
        m_Kit.visibleLeftOf = 0.0f;
    }

    // Keeps the order of the nodes, so comparing the result with a list checks order and
    // duplicates as well as membership.
    static std::vector<BaseRenderer*> VisibleRenderers(const CullResults& results)
    {
        std::vector<BaseRenderer*> out;
        for (const VisibleNode& node : results.nodes)
            out.push_back(node.renderer);
        return out;
    }

    // Outlives the renderer scene, which gives its query back to the kit that made it.
    TestOcclusionKit m_Kit;
    // Its address stands for the kit's data, which the test kit never reads.
    int m_DataWord = 0;
    std::vector<GameObject*> m_GameObjects;
    std::vector<std::unique_ptr<BoxRenderer>> m_Boxes;
    std::vector<SceneHandle> m_Handles;
    int m_ObjectCountAtStart = 0;
};

TEST_F(CullingTest, VisibleBoxesAreExactlyThoseThePlaneTestPassesInSceneOrderWithTransformsCopied)
{
    Camera& camera = NewCamera();
    // With near 1 and far 100 the view now runs from z 6 to z 105, and the edge boxes below are
    // placed around those two depths.
    camera.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(3.0f, -2.0f, 5.0f));
    // The fixed seed gives the same generator sequence on each run. How a distribution maps it to
    // floats is up to the standard library, so the number of visible boxes is checked only against
    // wide limits.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-120.0f, 120.0f);
    std::uniform_real_distribution<float> size(0.01f, 6.0f);
    for (int i = 0; i < 1000; ++i)
        AddBox(Vector3f(position(random), position(random), position(random) + 60.0f), Vector3f(size(random), size(random), size(random)));
    // Boxes on the planes' edges: straddling the near and far planes, and just beyond them.
    AddBox(Vector3f(3.0f, -2.0f, 5.5f), Vector3f(0.6f, 0.6f, 0.6f));
    // The first edge box spans z 4.9 to 6.1 and crosses the near plane at 6. This one starts at
    // 104.9, just inside the far plane at 105, the next starts at 105.1, just beyond it, and the
    // last ends at 5.7, short of the near plane.
    AddBox(Vector3f(3.0f, -2.0f, 105.4f), Vector3f(0.5f, 0.5f, 0.5f));
    AddBox(Vector3f(3.0f, -2.0f, 105.6f), Vector3f(0.5f, 0.5f, 0.5f));
    AddBox(Vector3f(3.0f, -2.0f, 5.4f), Vector3f(0.3f, 0.3f, 0.3f));

    Plane planes[kFrustumPlaneCount];
    // The expected list comes from the plain test of one box against six planes, made from the
    // same matrix the camera uses. Nothing has been removed from the scene, so the order of
    // m_Boxes is the scene's order.
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    std::vector<BaseRenderer*> expected;
    for (auto& box : m_Boxes)
    {
        if (IntersectAABBFrustumFull(box->bounds, planes))
            expected.push_back(box.get());
    }
    // Guards the comparison itself: with nearly nothing or nearly everything visible, equal lists
    // would prove little.
    ASSERT_GT(expected.size(), 50u);
    ASSERT_LT(expected.size(), 900u);

    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isValid);
    EXPECT_EQ(VisibleRenderers(results), expected);
    // No occlusion data was given, so there are no static nodes and all the visible boxes come
    // from the dynamic list.
    EXPECT_EQ(results.visibleLists[kDynamicRenderers].size, static_cast<int>(expected.size()));
    EXPECT_EQ(results.sceneCullParameters.cullingPlaneCount, 6);
    // Each visible node carries its renderer's transform info, refreshed once.
    for (const VisibleNode& node : results.nodes)
    {
        const BoxRenderer& box = static_cast<const BoxRenderer&>(*node.renderer);
        EXPECT_EQ(node.worldAABB.m_Center, box.bounds.m_Center);
        EXPECT_EQ(node.worldMatrix[12], box.bounds.m_Center.x);
        EXPECT_EQ(node.lodFade, 0.0f);
    }
    // Per-object light lists over no lights: one zero offset per node and one past the last.
    EXPECT_EQ(results.objectLightOffsets.size(), expected.size() + 1);
    EXPECT_TRUE(std::all_of(results.objectLightOffsets.begin(), results.objectLightOffsets.end(), [](int v) { return v == 0; }));
    // The scene marks what the camera saw.
    for (size_t i = 0; i < m_Boxes.size(); ++i)
    {
        // Bit 0 of a node's byte says that it was seen. The other bits are masked off, and the
        // handle serves directly as the index.
        const bool seen = std::find(expected.begin(), expected.end(), m_Boxes[i].get()) != expected.end();
        EXPECT_EQ(GetRendererScene()->GetVisibilityBytes()[m_Handles[i]] & 1, seen ? 1 : 0) << i;
    }

    // The same record culls again after the camera turned round: nothing is kept from before.
    camera.GetGameObjectPtr()->GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, 400.0f));
    // The camera keeps its direction and moves to z 400, so its view starts at z 401. The boxes
    // reach at most 120 + 60 + 6 = 186, so the count is 0 and any node left from the first cull
    // would show.
    camera.Cull(results);
    ASSERT_TRUE(results.isValid);
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    size_t count = 0;
    for (auto& box : m_Boxes)
        count += IntersectAABBFrustumFull(box->bounds, planes) ? 1 : 0;
    EXPECT_EQ(results.nodes.size(), count);
}

TEST_F(CullingTest, LayerDistancesCullAlongTheViewAxisOrBySphereAndZeroMeansTheFarPlaneOrNever)
{
    struct Case
    {
        bool spherical;
        // Zero sets no limit for the layer, which leaves the far plane at 100 to decide.
        float distance;
        Vector3f center;
        bool visible;
    };
    // The boxes have half size 0.5. At z 41 the near face is at 40.5, beyond a distance of 40; at
    // z 39 it is at 38.5. The box at x 25, z 35 has a depth of 34.5 and passes the planar test,
    // but its centre is about 43 from the camera, so the spherical test drops it. At z 100.6 the
    // near face is at 100.1, past the far plane, and a layer distance of 150 does not extend the
    // view.
    const Case cases[] = {
        {false, 0.0f, {0.0f, 0.0f, 99.0f}, true},    {false, 0.0f, {0.0f, 0.0f, 100.6f}, false},
        {false, 40.0f, {0.0f, 0.0f, 39.0f}, true},   {false, 40.0f, {0.0f, 0.0f, 41.0f}, false},
        {false, 40.0f, {25.0f, 0.0f, 35.0f}, true},  {true, 40.0f, {25.0f, 0.0f, 35.0f}, false},
        {true, 40.0f, {0.0f, 0.0f, 39.0f}, true},    {true, 0.0f, {0.0f, 0.0f, 99.0f}, true},
        {true, 0.0f, {0.0f, 0.0f, 100.6f}, false},   {false, 150.0f, {0.0f, 0.0f, 100.6f}, false},
    };
    Camera& camera = NewCamera();
    for (const Case& c : cases)
    {
        // The scene is destroyed before the boxes are cleared because it still points at them.
        // Starting over also leaves just the two boxes of the current case.
        DestroyRendererScene();
        CreateRendererScene();
        m_Boxes.clear();
        m_Handles.clear();
        // The same box on layer 5, which has the distance, and on layer 6, which has none.
        BoxRenderer& onLayer = AddBox(c.center, Vector3f(0.5f, 0.5f, 0.5f), 5);
        // At z 50 this box would be lost if the distance of 40 leaked from layer 5 to its
        // neighbour, so it has to be visible in each case.
        BoxRenderer& other = AddBox(Vector3f(0.0f, 0.0f, 50.0f), Vector3f(0.5f, 0.5f, 0.5f), 6);
        float distances[Camera::kLayerCount] = {};
        distances[5] = c.distance;
        camera.SetLayerCullDistances(distances);
        camera.SetLayerCullSpherical(c.spherical);
        CullResults results;
        camera.Cull(results);
        ASSERT_TRUE(results.isValid);
        const std::vector<BaseRenderer*> visible = VisibleRenderers(results);
        // Compares with exactly 1, so a box listed twice counts as wrong as well.
        EXPECT_EQ(std::count(visible.begin(), visible.end(), &onLayer) == 1, c.visible)
            << (c.spherical ? "spherical " : "planar ") << c.distance << " at z " << c.center.z << " x " << c.center.x;
        EXPECT_EQ(std::count(visible.begin(), visible.end(), &other), 1);
    }
}

TEST_F(CullingTest, BoxesWhoseBoundsAreNotFiniteAreNeverVisible)
{
    Camera& camera = NewCamera();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    BoxRenderer& finite = AddBox(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // One bad value per box: a NaN centre, an infinite extent, a NaN extent and an infinite
    // centre. Comparisons with NaN are false, so a test that only rejects what is measurably
    // outside would let such a box through, and an infinite extent reaches across planes.
    for (const AABB& bounds : {AABB(Vector3f(nan, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f)),
                               AABB(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(inf, 1.0f, 1.0f)),
                               AABB(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(1.0f, nan, 1.0f)),
                               AABB(Vector3f(0.0f, -inf, 20.0f), Vector3f(1.0f, 1.0f, 1.0f))})
        AddBox(bounds.m_Center, bounds.m_Extent);
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isValid);
    EXPECT_EQ(VisibleRenderers(results), std::vector<BaseRenderer*>{&finite});
}

TEST_F(CullingTest, CullingMaskAndLODSelectionDecideWhichBoxesInTheFrustumAreVisible)
{
    Camera& camera = NewCamera();
    // Clears bit 3 only, so the box on layer 3 is the one that the mask hides.
    camera.SetCullingMask(~(1u << 3));
    LODGroupManager& groups = *GetLODGroupManager();
    const float heights[] = {0.5f, 0.1f};
    // Near the camera: level 0. Beyond the last level's distance: nothing. In the band below the
    // first level's height: both levels, cross-fading.
    const int nearGroup = groups.AddLODGroup(nullptr, {heights, 2, 0.0f}, Vector3f(0.0f, 0.0f, 1.0f), 1.0f);
    // The value returned by AddLODGroup is the group's index, used below both for a node's
    // lodGroup and to look up its fade.
    const int farGroup = groups.AddLODGroup(nullptr, {heights, 2, 0.0f}, Vector3f(0.0f, 0.0f, 60.0f), 1.0f);
    const int fadingGroup = groups.AddLODGroup(nullptr, {heights, 2, 0.45f}, Vector3f(0.0f, 0.0f, 1.0f), 1.0f);

    struct Case
    {
        const char* what;
        int layer;
        uint32_t group;
        // Bit n stands for level n. Group 0 with mask 0 means no LOD at all, while group 0 with a
        // mask set goes to the reserved record and is not drawn.
        uint32_t levelMask;
        bool visible;
    };
    // The near group selects level 0, so mask 1 passes and mask 2 does not. Mask 3 covers both
    // levels of the far group and still fails, as none is selected. Group 99 lies past the four
    // records and hides the box instead of being read.
    const Case cases[] = {
        {"no LOD group", 0, 0, 0, true},
        {"layer outside the mask", 3, 0, 0, false},
        {"selected level", 0, static_cast<uint32_t>(nearGroup), 1, true},
        {"level not selected", 0, static_cast<uint32_t>(nearGroup), 2, false},
        {"group beyond its last level", 0, static_cast<uint32_t>(farGroup), 3, false},
        {"the reserved record", 0, 0, 1, false},
        {"a group the table lacks", 0, 99, 1, false},
        {"cross-fading group, finer level", 0, static_cast<uint32_t>(fadingGroup), 1, true},
    };
    RendererScene& scene = *GetRendererScene();
    std::vector<BoxRenderer*> boxes;
    for (const Case& c : cases)
    {
        // All the boxes share one place well inside the frustum, so the planes pass each of them
        // and only the mask and the LOD choice tell them apart.
        BoxRenderer& box = AddBox(Vector3f(0.0f, 0.0f, 20.0f), Vector3f(1.0f, 1.0f, 1.0f), c.layer);
        SceneNode& node = scene.GetNode(m_Handles.back());
        node.lodGroup = c.group;
        node.lodIndexMask = c.levelMask;
        boxes.push_back(&box);
    }
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isValid);
    // One fade per record: the reserved one at index 0 and the three groups added above.
    ASSERT_EQ(results.lodFades.size(), 4u);
    const float fade = results.lodFades[fadingGroup];
    ASSERT_GT(fade, 0.0f);
    ASSERT_LT(fade, 1.0f);
    const std::vector<BaseRenderer*> visible = VisibleRenderers(results);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(std::count(visible.begin(), visible.end(), boxes[i]) == 1, cases[i].visible) << cases[i].what;
    // Only the cross-fading group's node carries a fade; the near group (fade 1) gives 0.
    for (const VisibleNode& node : results.nodes)
        EXPECT_EQ(node.lodFade, node.renderer == boxes[7] ? fade : 0.0f);

    // The keyword follows the fade of the draw.
    const int keyword = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    // A copy, put back at the end, because the keyword set is global and would carry over into
    // other tests.
    const ShaderKeywordSet saved = GetGlobalShaderKeywords();
    // Both ends switch the keyword off: 0 means no fade and 1 a level that is fully shown. Only a
    // value strictly between them turns it on.
    for (float f : {fade, 0.0f, 1.0f})
    {
        BaseRenderer::SetupObjectLODFade(f);
        EXPECT_EQ(GetGlobalShaderKeywords().IsEnabled(keyword), f > 0.0f && f < 1.0f) << f;
    }
    GetGlobalShaderKeywords() = saved;
}

// The keyword map starts over after a clean-up, and a name made before the fade keyword there
// takes the fade keyword's old index: the fade still switches its own keyword, never that one.
TEST(LODFadeKeyword, FollowsItsNameWhenTheKeywordMapStartsOver)
{
    const ShaderKeywordSet saved = GetGlobalShaderKeywords();
    ShaderKeywordMap::Cleanup();
    const int before = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    BaseRenderer::SetupObjectLODFade(0.5f);
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(before));
    ShaderKeywordMap::Cleanup();
    // The bit of the old index is still on from the first fade. Left there, it would make the
    // other keyword look enabled once that takes the index.
    GetGlobalShaderKeywords().Reset();
    const int other = ShaderKeywordMap::Create("SOME_OTHER_KEYWORD");
    ASSERT_EQ(other, before) << "the other name takes the old index";
    // Has to find the keyword by name again. An index remembered from the first call would now
    // switch SOME_OTHER_KEYWORD.
    BaseRenderer::SetupObjectLODFade(0.5f);
    const int after = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(after));
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(other));
    // A full fade clears the bit at the new index, so switching off follows the name as well.
    BaseRenderer::SetupObjectLODFade(1.0f);
    EXPECT_FALSE(GetGlobalShaderKeywords().IsEnabled(after));
    GetGlobalShaderKeywords() = saved;
}

TEST_F(CullingTest, StaticNodesAreCulledByTheKitsAnswerOrByPlanesWhenOffOrWhenTheQueryFails)
{
    TestOcclusionKit& kit = m_Kit;
    Camera& camera = NewCamera();
    ComponentRenderer* renderers[5];
    MakeOcclusionScene(renderers);
    RendererScene& scene = *GetRendererScene();
    // The kit's numbers are checked against the scene's before they are used: three static nodes,
    // with node 1 holding renderer 1.
    ASSERT_EQ(scene.GetStaticNodeCount(), 3);
    ASSERT_EQ(scene.GetNode(1).renderer, renderers[1]);
    struct Case
    {
        const char* what;
        bool occlusionCulling;
        int answer;
        std::vector<int> visible;
        int queries;
    };
    // By planes, renderer 2 is out, as it lies behind the camera at z -10. By the kit, it is in
    // because the portal query names it, renderer 0 is out because the query does not, and of the
    // dynamic ones only 3 starts left of x 0. A failed query gives the plane result but still
    // counts as one query.
    const Case cases[] = {
        {"occlusion culling off: planes everywhere", false, kOcclusionQueryOK, {0, 1, 3, 4}, 0},
        {"the kit's answer", true, kOcclusionQueryOK, {2, 1, 3}, 1},
        {"the query fails: planes", true, kOcclusionQueryFailed, {0, 1, 3, 4}, 1},
    };
    for (const Case& c : cases)
    {
        kit.queries = 0;
        kit.answer = c.answer;
        camera.SetOcclusionCulling(c.occlusionCulling);
        CullResults results;
        camera.Cull(results);
        ASSERT_TRUE(results.isValid) << c.what;
        std::vector<BaseRenderer*> expected;
        for (int index : c.visible)
            expected.push_back(renderers[index]);
        EXPECT_EQ(VisibleRenderers(results), expected) << c.what;
        EXPECT_EQ(kit.queries, c.queries) << c.what;
        // The flag in the results tells what the cull really used and not what the camera asked
        // for, so it is off again after a failed query.
        EXPECT_EQ(results.sceneCullParameters.useOcclusionCulling, c.occlusionCulling && c.answer == kOcclusionQueryOK) << c.what;
        if (c.queries > 0)
        {
            EXPECT_EQ(kit.queryFlags & 2u, 2u) << c.what;
        }
        // The scene's visibility bytes name the same nodes, whichever numbering the sources used.
        for (int i = 0; i < 5; ++i)
        {
            const bool seen = std::find(c.visible.begin(), c.visible.end(), i) != c.visible.end();
            EXPECT_EQ(scene.GetVisibilityBytes()[renderers[i]->handle] & 1, seen ? 1 : 0) << c.what << " renderer " << i;
        }
        // Runs between the cases, since a renderer seen in this one may have to read as unseen in
        // the next: renderer 0 is visible by planes and hidden by the kit.
        scene.NotifyVisibilityChanges();
        scene.NotifyVisibilityChanges();
    }
    // Compared after all the cases, so the failed query has to return its buffer too.
    EXPECT_EQ(kit.buffersMade, kit.buffersReleased);
}

TEST_F(CullingTest, ShadowCastersFromTheKitReturnToTheSourcesTheyFallIn)
{
    Camera& camera = NewCamera();
    ComponentRenderer* renderers[5];
    MakeOcclusionScene(renderers);
    // A one-frame renderer of the camera's own, in view left of x 0.
    auto* own = new OwnIntermediateRenderer();
    // The box starts at x -3.5, so the kit's box test passes it, and at z 10 it is well within the
    // frustum.
    own->Initialize(Matrix4x4f::identity(), AABB(Vector3f(-3.0f, 0.0f, 10.0f), Vector3f(0.5f, 0.5f, 0.5f)), PPtr<Material>(), 0, true, true);
    // From here the camera's list holds the renderer; the test keeps the pointer only to compare
    // it.
    camera.GetIntermediateRenderers().Add(own, 0);
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isValid);
    // Static nodes come first in the kit's order, then the dynamic ones, then the camera's own
    // renderer.
    ASSERT_EQ(VisibleRenderers(results), (std::vector<BaseRenderer*>{renderers[2], renderers[1], renderers[3], static_cast<BaseRenderer*>(own)}));

    // The boxes of sources 1 to 4 in one numbering: dynamic 0-1, the camera's renderer 2.
    CullingParameters params = results.sceneCullParameters;
    // A unit vector, whose x is read back from the kit below. It is set on a copy of the
    // parameters, so the results keep their own.
    params.lightDir = Vector3f(0.6f, -0.8f, 0.0f);
    // Static 5 and dynamic 7 are beyond the three static nodes and the three boxes, and have to be
    // dropped.
    m_Kit.shadowStatic = {0, 5};
    m_Kit.shadowDynamic = {2, 1, 0, 7};
    IndexList lists[kVisibleListCount];
    AllocateVisibleLists(params.sources, lists);
    ASSERT_TRUE(OcclusionCullShadowCasters(params, lists));
    // The visible boxes in the combined numbering: 0 is renderer 3 and 2 is the camera's own.
    // Number 1, renderer 4, was hidden by the kit.
    EXPECT_EQ(m_Kit.shadowInput, (std::vector<int>{0, 2}));
    EXPECT_TRUE(m_Kit.shadowWorkAligned);
    EXPECT_EQ(m_Kit.shadowLightX, 0.6f);
    // Dynamic numbers 1 and 0 fall in source 1 and keep their order. Number 2 comes after the two
    // boxes of source 1, and source 2 is empty, so it becomes index 2 - 2 = 0 in source 3.
    const std::vector<int> expected[kVisibleListCount] = {{0}, {1, 0}, {}, {0}, {}};
    for (int s = 0; s < kVisibleListCount; ++s)
        EXPECT_EQ(std::vector<int>(lists[s].indices, lists[s].indices + lists[s].size), expected[s]) << "source " << s;

    // A kit that cannot answer leaves every list empty for the caller's planes.
    m_Kit.answer = kOcclusionQueryFailed;
    // The lists still hold the first answer at this point, so the sizes of 0 below show that the
    // call empties them itself.
    EXPECT_FALSE(OcclusionCullShadowCasters(params, lists));
    for (int s = 0; s < kVisibleListCount; ++s)
        EXPECT_EQ(lists[s].size, 0) << s;
    // Pairs with AllocateVisibleLists; the lists do not free their memory by themselves here.
    FreeVisibleLists(lists);
}

TEST_F(CullingTest, PerObjectLightListsAreBuiltExceptInTheDeferredPathWithoutForwardOnlyMaterials)
{
    Camera& camera = NewCamera();
    AddBox(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    AddBox(Vector3f(1.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    // The boxes have no materials, so none of them needs a forward pass in the deferred path.
    const struct
    {
        int path;
        bool lists;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    // The scene's cull for each path as the camera resolved it (a camera resolves deferred to
    // forward while render textures are not usable, so the path is handed in directly).
    for (const auto& c : cases)
    {
        CullArgs args;
        args.camera = &camera;
        // Asks for lighting, without which the absence of light lists would say nothing about the
        // path.
        args.cullFlags = kCullFlagNeedsLighting;
        CullResults results;
        // Fills the parameters inside the results, which CullScene then reads from that same
        // record, so the two calls have to come in this order.
        PrepareSceneCulling(args, c.path, results);
        CullScene(results.sceneCullParameters, results);
        EXPECT_EQ(results.sceneCullParameters.renderPath, c.path);
        EXPECT_EQ(results.sceneCullParameters.needsPerObjectLightLists, c.lists) << c.path;
        // Two visible boxes give two offsets and one past the last, 3 in all. Without lists the
        // array stays empty.
        EXPECT_EQ(results.objectLightOffsets.size(), c.lists ? 3u : 0u) << c.path;
        EXPECT_EQ(results.sceneCullParameters.lightmappedObjectsCastNoShadows, c.path == 1) << c.path;
    }
}

TEST_F(CullingTest, RendererRemovedByAWillRenderHandlerStaysUntilTheCameraRenderEnds)
{
    Camera& camera = NewCamera();
    ComponentRenderer& first = AddComponentRenderer(Vector3f(0.0f, 0.0f, 10.0f), true);
    ComponentRenderer& second = AddComponentRenderer(Vector3f(1.0f, 0.0f, 10.0f), true);
    ComponentRenderer& quiet = AddComponentRenderer(Vector3f(2.0f, 0.0f, 10.0f), false);
    AddComponentRenderer(Vector3f(0.0f, 0.0f, -10.0f), true); // behind the camera: never told
    RendererScene& scene = *GetRendererScene();
    // Both actions run during the message to the first renderer. The second is thus removed before
    // its own message is due and is still told, and the quiet one is moved without receiving
    // anything.
    g_Actions.removeInWillRender = &second;
    g_Actions.moveInWillRender = &quiet;

    // Opens the span in which removals are held back. It has to be closed by EndCameraRender,
    // which takes the pending nodes out.
    scene.BeginCameraRender();
    CullResults results;
    camera.Cull(results);
    ASSERT_TRUE(results.isValid);
    EXPECT_EQ(g_Actions.willRenderReceivers, (std::vector<int>{first.GetInstanceID(), second.GetInstanceID()}));
    EXPECT_EQ(g_Actions.preventedWhileSent, (std::vector<bool>{true, true}));
    // The ban on adding and removing ends with the messages, but the removal made under it stays
    // pending, as the node count of 4 shows.
    EXPECT_FALSE(scene.IsPreventAddRemove());
    EXPECT_EQ(VisibleRenderers(results), (std::vector<BaseRenderer*>{&first, &second, &quiet}));
    // The transforms a handler changed are copied again, except the removed renderer's.
    EXPECT_EQ(results.nodes[2].worldAABB.m_Center.y, 3.0f);
    // A clear flag shows that the moved renderer was refreshed. The removed one stays dirty, so
    // its transform info was not asked for after it had left.
    EXPECT_FALSE(quiet.IsTransformDirty());
    EXPECT_TRUE(second.IsTransformDirty());
    EXPECT_EQ(scene.GetNodeCount(), 4);
    EXPECT_TRUE(scene.GetNode(second.handle).pendingRemoval);
    scene.EndCameraRender();
    // The node marked pendingRemoval goes now, which takes the count from 4 to 3.
    EXPECT_EQ(scene.GetNodeCount(), 3);
}

TEST_F(CullingTest, CamerasThatCannotOrMayNotBeCulledGiveInvalidResults)
{
    Camera& camera = NewCamera();
    BoxRenderer& box = AddBox(Vector3f(0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    struct Case
    {
        const char* what;
        Rectf viewport;
        float nearClip;
        float farClip;
    };
    const Case cases[] = {
        {"viewport width 0", Rectf(0.2f, 0.0f, 0.0f, 1.0f), 1.0f, 100.0f},
        {"near at far", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 5.0f, 5.0f},
        {"near beyond far", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 8.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetFar(c.farClip);
        camera.SetNear(c.nearClip);
        g_Actions.preCullCount = 0;
        CullResults results;
        // Set beforehand so that a Cull that returns early without touching the record would be
        // noticed.
        results.isValid = true;
        camera.Cull(results);
        EXPECT_FALSE(results.isValid) << c.what;
        EXPECT_TRUE(results.nodes.empty()) << c.what;
        // The camera is refused before "OnPreCull" is sent, so scripts do not hear of a cull that
        // will not take place.
        EXPECT_EQ(g_Actions.preCullCount, 0) << c.what;
    }
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    camera.SetNear(1.0f);
    camera.SetFar(100.0f);

    // Disabled by its own "OnPreCull": culling stops right after the handler, unless standalone.
    g_Actions.disableInPreCull = &camera;
    CullResults disabled;
    camera.Cull(disabled);
    EXPECT_EQ(g_Actions.preCullCount, 1);
    EXPECT_FALSE(disabled.isValid);
    EXPECT_TRUE(disabled.nodes.empty());
    // The whole byte is 0, so neither the refused culls above nor this one reached the step that
    // marks visible nodes.
    EXPECT_EQ(GetRendererScene()->GetVisibilityBytes()[m_Handles[0]], 0);
    // The early exit also has to drop the camera's culling state, or later culls would be refused
    // as recursive.
    EXPECT_FALSE(camera.IsCulling());
    CullResults standalone;
    // The camera is still disabled here and is culled all the same. With a null shader the tag is
    // ignored, so the results carry neither a replacement shader nor a tag.
    camera.CullWithShaderReplacement(nullptr, "RenderType", standalone);
    EXPECT_TRUE(standalone.isValid);
    EXPECT_EQ(VisibleRenderers(standalone), std::vector<BaseRenderer*>{&box});
    EXPECT_EQ(standalone.replacementShader, nullptr);
    EXPECT_FALSE(standalone.replacementTagSet);
}

TEST_F(CullingTest, CullingTheSameCameraFromItsOwnCullIsRefusedAndTheOuterCullCompletes)
{
    Camera& camera = NewCamera();
    AddComponentRenderer(Vector3f(0.0f, 0.0f, 10.0f), true);
    CullResults inner;
    // Starts out valid, so the later check proves that the refused inner call marked its results
    // invalid.
    inner.isValid = true;
    g_Actions.cullInWillRender = &camera;
    g_Actions.reentrantResults = &inner;
    CullResults outer;
    {
        // Collects what is reported while it is in scope. The scope covers just the outer cull,
        // during which the nested one is attempted.
        CapturedReports reports;
        camera.Cull(outer);
        EXPECT_TRUE(reports.Contains("Recursive culling with the same camera is not possible.")) << reports.Text();
    }
    EXPECT_TRUE(outer.isValid);
    EXPECT_EQ(outer.nodes.size(), 1u);
    EXPECT_FALSE(inner.isValid);
    // The refused inner call must not end the outer one's culling state early, and the outer one
    // has to end it when it finishes.
    EXPECT_FALSE(camera.IsCulling());
    // Once done, the camera culls again.
    CullResults again;
    camera.Cull(again);
    EXPECT_TRUE(again.isValid);
}
} // namespace
