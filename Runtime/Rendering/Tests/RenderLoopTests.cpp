// The render loops' shared part: the render entries built from culling results (queue split, one
// entry per material slot, replacement shaders chosen by tag, skipped degenerate nodes, sort depth
// by view axis or distance), replacement-item order, and the frame's temporary textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/MatrixRecordingDevice.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/ShaderTagIDs.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// A renderer whose materials, sub-meshes and sort values the test sets; draws are recorded.
class TestRenderer final : public BaseRenderer
{
public:
    TestRenderer() : BaseRenderer(kRendererMesh) {}
    // Notes the call and draws nothing. The index recorded is the sub-mesh the loop passes in, so
    // a slot's draw shows up as slot + 10. The vector behind draws is used unchecked, so it must
    // be set before a loop runs; AddNode does that.
    void Render(int subsetIndex, const VertexChannelBindings&) override { draws->push_back({this, subsetIndex}); }
    // Nothing to refresh: AddNode writes bounds and inverse scale straight into the VisibleNode.
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    float GetSortingFudge() const override { return fudge; }
    int GetMaterialCount() const override { return static_cast<int>(materials.size()); }
    // No range check: index must be below GetMaterialCount().
    PPtr<Material> GetMaterial(int index) const override { return materials[index]; }
    // The offset keeps sub-mesh indices apart from slot numbers: slot 0 gives 10 and slot 2 gives
    // 12, so an entry that stored the slot number by mistake would fail the tests.
    int GetSubsetIndex(int index) const override { return index + 10; }
    int GetStaticBatchIndex() const override { return staticBatchIndex; }

    // One record per Render call, in call order. A slot drawn with two passes leaves two equal
    // records.
    struct Draw
    {
        const TestRenderer* renderer;
        int subset;
    };
    // One element per slot. A PPtr with instance ID 0 is an empty slot, which still counts in
    // GetMaterialCount().
    std::vector<PPtr<Material>> materials;
    // Taken off the sort depth: with 0.25 here, a depth of -4 becomes -4.25.
    float fudge = 0.0f;
    int staticBatchIndex = 0;
    // Not owned. Every renderer made by AddNode points at the fixture's one list, so the order of
    // draws across renderers can be checked.
    std::vector<Draw>* draws = nullptr;
};

// Runs the real loop on hand-made culling results. A test adds nodes with AddNode, calls
// RenderLoopOnce, then reads either the entries the camera's loop built (List) or the Render calls
// the renderers recorded (m_Draws). Whatever NewShader and NewMaterial create is remembered and
// destroyed in TearDown.
class RenderLoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        // Class records outlive a suite, so Material may already have one from another suite in
        // the same program; it is registered only when it has none.
        if (Object::ClassIDToClassRecord(Material::kClassID) == nullptr)
            RegisterClassCallbacks(Material::kClassID, &Material::RegisterClass, nullptr, nullptr, nullptr);
        // Comes after the registrations, so that Material's record exists when the classes are
        // initialised.
        Object::InitializeAllClasses();
    }
    // The camera is created last, once the class set-ups, the render manager and the device are in
    // place.
    void SetUp() override
    {
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        SetGfxDevice(&m_Device);
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        // Camera is the only class asked for, yet it is read at index 1, because index 0 holds
        // another component.
        m_Camera = static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        m_Results.sceneCullParameters.renderPath = kRenderPathForward;
        // No culling runs in these tests, so the results are marked valid by hand.
        m_Results.isValid = true;
    }
    // Undoes SetUp with the objects first: the camera's game object, then shaders and materials,
    // go while the device, the rendering services and the managers still exist. The renderers are
    // fixture members and live until after this.
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        // IDs are kept instead of pointers, so the list never holds a dangling pointer.
        for (int id : m_Objects)
            Object::DestroyByInstanceID(id);
        // The device is a member of the fixture, so the global pointer to it has to be dropped
        // before the fixture is destroyed.
        SetGfxDevice(nullptr);
        UnregisterRenderingServices();
        Camera::CleanupClass();
        DestroyRenderManager();
        GameObject::CleanupClass();
        Quillan::CleanupQuillanRuntime();
    }

    // Parses the source into a new shader. No instance ID is chosen (0 is passed), so it is read
    // back from the object; it goes on the list before the script is set, and TearDown then
    // destroys the shader however the test ends.
    Shader* NewShader(const std::string& source)
    {
        Object* object = Object::Produce(Shader::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        Shader* shader = static_cast<Shader*>(object);
        shader->SetScript(source, false);
        return shader;
    }
    // A customQueue of -1 leaves the queue to the shader. Any other value used here replaces it,
    // and 0 is a real queue, not "none".
    Material* NewMaterial(Shader* shader, int customQueue = -1)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Objects.push_back(material->GetInstanceID());
        material->SetCustomRenderQueue(customQueue);
        return material;
    }
    // A renderer at the bounds centre with the materials, as culling hands it over.
    TestRenderer& AddNode(const Vector3f& center, std::initializer_list<Material*> materials, float invScale = 1.0f)
    {
        // Held by unique_ptr so that a renderer's address survives growth of the vector; the
        // nodes, the recorded draws and the returned references all depend on it.
        m_Renderers.push_back(std::make_unique<TestRenderer>());
        TestRenderer& renderer = *m_Renderers.back();
        renderer.draws = &m_Draws;
        for (Material* material : materials)
        {
            PPtr<Material> slot;
            // A null material becomes instance ID 0, which is how a test asks for an empty slot.
            slot.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
            renderer.materials.push_back(slot);
        }
        VisibleNode& node = m_Results.nodes.emplace_back();
        // The depths the tests expect are measured to the centre; every node has the same extents.
        node.worldAABB = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
        node.invScale = invScale;
        node.renderer = &renderer;
        return renderer;
    }
    // Builds the entries and draws both parts in one call. The entries stay readable through List
    // afterwards and are replaced by the next call, while m_Draws keeps growing until a test
    // clears it.
    void RenderLoopOnce() { DoRenderLoop(m_Device, *m_Camera, m_Results); }
    // List 0 holds the entries with queues up to 2500, list 1 those above.
    const RenderObjectDataList& List(int index) { return m_Camera->GetRenderLoop().GetObjects(index); }

    MatrixRecordingDevice m_Device;
    Camera* m_Camera = nullptr;
    CullResults m_Results;
    // Nodes hold raw pointers to these. Clearing m_Results.nodes between two renders leaves the
    // renderers alive, so references taken earlier stay usable.
    std::vector<std::unique_ptr<TestRenderer>> m_Renderers;
    std::vector<TestRenderer::Draw> m_Draws;
    std::vector<GameObject*> m_GameObjects;
    std::vector<int> m_Objects;
};

// Has no Queue tag, so its entries get the default queue, 2000.
constexpr const char* kOpaqueShader =
    "Shader \"Test/Opaque\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Color (1, 1, 1, 1) } } }";
// Its queue is 3000, which puts it in list 1 unless the material sets a custom queue.
constexpr const char* kTransparentShader = "Shader \"Test/Transparent\" { SubShader { Tags { \"Queue\" = \"Transparent\" "
                                           "\"RenderType\" = \"Transparent\" } Pass { Color (1, 1, 1, 1) } } }";
// Without a RenderType tag, choosing a replacement by that tag finds nothing to match and skips
// the slot.
constexpr const char* kUntaggedShader = "Shader \"Test/Untagged\" { SubShader { Pass { Color (1, 1, 1, 1) } } }";
// Subshader 0 "Transparent" (queue 3000), 1 "Opaque" (own queue 2100), 2 "Opaque" again.
constexpr const char* kReplacementShader =
    "Shader \"Test/Replacement\" { "
    "SubShader { Tags { \"RenderType\" = \"Transparent\" \"Queue\" = \"Transparent\" } Pass { Color (0, 0, 1, 1) } } "
    "SubShader { Tags { \"RenderType\" = \"Opaque\" \"Queue\" = \"Geometry+100\" } Pass { Color (0, 1, 0, 1) } } "
    "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Color (1, 0, 0, 1) } } }";

// Both sides of the boundary are tried: 2500 still belongs to list 0 and 2501 to list 1. A custom
// queue wins over the shader's in either direction, so the transparent shader lands in list 0 with
// 2500, and with -1 its own 3000 puts it in list 1.
TEST_F(RenderLoopTest, EntriesSplitAtQueue2500ByCustomQueueElseByTheShadersQueue)
{
    Shader* opaque = NewShader(kOpaqueShader);
    Shader* transparent = NewShader(kTransparentShader);
    struct Case
    {
        Shader* shader;
        int customQueue;
        int list;
        int queue;
    };
    const Case cases[] = {
        {opaque, 2500, 0, 2500},      {opaque, 2501, 1, 2501}, {transparent, 2500, 0, 2500},
        {transparent, -1, 1, 3000},   {opaque, -1, 0, 2000},   {transparent, 0, 0, 0},
    };
    // One node with one slot per case, so case i is m_Results.nodes[i].
    for (const Case& c : cases)
        AddNode(Vector3f(0, 0, 5), {NewMaterial(c.shader, c.customQueue)});
    RenderLoopOnce();
    // These point into the camera's lists and are good only until the next render.
    std::vector<const RenderObjectData*> seen[2];
    for (int list = 0; list < 2; ++list)
        for (const RenderObjectData& entry : List(list))
            seen[list].push_back(&entry);
    // Rules out lost and doubled entries before the walk below indexes the lists.
    ASSERT_EQ(seen[0].size() + seen[1].size(), std::size(cases));
    // One cursor per list. Entries keep node order within their list, so each case must be the
    // next unread entry of its own: case 1 (queue 2501) is the first of list 1, and case 2 (queue
    // 2500) is the second of list 0.
    int next[2] = {0, 0};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        ASSERT_LT(next[c.list], static_cast<int>(seen[c.list].size())) << "case " << i;
        const RenderObjectData& entry = *seen[c.list][next[c.list]++];
        EXPECT_EQ(entry.visibleNode, &m_Results.nodes[i]) << "case " << i << " in list " << c.list;
        EXPECT_EQ(entry.queue, c.queue) << "case " << i;
        // With no replacement shader in the results no subshader is picked, which is stored as -1.
        EXPECT_EQ(entry.subShaderIndex, -1) << "case " << i;
    }
    EXPECT_EQ(m_Camera->GetRenderLoop().GetContext().cullResults, nullptr) << "the results are held only during the render";
}

// The same material in slots 0 and 2 still gives two entries: they are made per slot and never
// merged by material.
TEST_F(RenderLoopTest, EachMaterialSlotIsOneEntrySharingNodeDepthAndRendererValues)
{
    Shader* shader = NewShader(kOpaqueShader);
    Material* a = NewMaterial(shader);
    Material* b = NewMaterial(shader);
    TestRenderer& renderer = AddNode(Vector3f(1, 2, 6), {a, b, a});
    // Set after AddNode but before the render, which is early enough because the loop asks the
    // renderer while it builds the entries.
    renderer.staticBatchIndex = 7;
    renderer.SetLightmapIndex(3);
    RenderLoopOnce();
    const RenderObjectDataList& list = List(0);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(List(1).empty());
    const Material* expected[] = {a, b, a};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(list[i].materialIndex, i);
        EXPECT_EQ(list[i].material, expected[i]);
        EXPECT_EQ(list[i].shader, shader);
        EXPECT_EQ(list[i].subMeshIndex, 10 + i) << "the renderer's sub-mesh of the slot";
        EXPECT_EQ(list[i].visibleNode, &m_Results.nodes[0]);
        // Only equality among the slots matters here; the values themselves are checked in the
        // sort depth test.
        EXPECT_EQ(list[i].sortDepth, list[0].sortDepth);
        EXPECT_EQ(list[i].staticBatchIndex, 7);
        EXPECT_EQ(list[i].lightmapIndex, 3);
    }
}

TEST_F(RenderLoopTest, AnEmptyMaterialSlotDrawsWithTheDefaultMaterialAndTheErrorShader)
{
    // The error shader where the built-in resources hold it; all of it undone however the test ends.
    struct Resources
    {
        // Declared first, so it is destroyed last, after the destructor body has already put the
        // old base folder back.
        TemporaryFolder folder;
        // Member initialisers run before the constructor body, so this still reads the old base
        // folder.
        std::string savedBaseFolder = GetBaseFolder();
        Resources()
        {
            // The base folder is switched before the persistent manager is made, and switched back
            // only after that manager is gone.
            SetBaseFolder(folder.Path());
            InitPathNamePersistentManager();
            InitializeResourceManager();
        }
        // Runs when the test body ends, also after a failed ASSERT, and before TearDown. The error
        // shader was never put in m_Objects, so it must be destroyed here, and it is looked up
        // while the persistent manager still exists.
        ~Resources()
        {
            if (Material* shared = Material::GetDefault())
                Object::DestroySingleObject(shared);
            if (Shader* shader = Shader::GetErrorShader())
                Object::DestroySingleObject(shader);
            Shader::CleanupErrorShader();
            GetBuiltinResourceTable()->Clear();
            DeletePersistentManager();
            SetBaseFolder(savedBaseFolder);
        }
    } resources;
    // The shader is produced under the instance ID that belongs to file ID 17 of the default
    // resources, so the lookup finds this object instead of loading one. The assertion below
    // confirms it before the test relies on it.
    const int errorID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
    Object* error = Object::Produce(Shader::kClassID, errorID, kMemBaseObject, kCreationModeMainThread);
    error->Reset();
    // The overlay queue lies above 2500, so the empty slot ends up in list 1, apart from the
    // ordinary opaque slot in list 0.
    static_cast<Shader*>(error)->SetScript(
        "Shader \"Hidden/TestError\" { SubShader { Tags { \"Queue\" = \"Overlay\" } Pass { Color (1, 0, 1, 1) } } }", false);
    ASSERT_EQ(Shader::GetErrorShader(), error);

    Material* material = NewMaterial(NewShader(kOpaqueShader));
    AddNode(Vector3f(0, 0, 5), {nullptr, material});
    RenderLoopOnce();
    ASSERT_EQ(List(0).size(), 1u);
    EXPECT_EQ(List(0)[0].materialIndex, 1);
    ASSERT_EQ(List(1).size(), 1u) << "the error shader's queue (overlay) decides the list";
    EXPECT_EQ(List(1)[0].materialIndex, 0);
    EXPECT_EQ(List(1)[0].material, Material::GetDefault());
    EXPECT_EQ(List(1)[0].shader, error);
}

// The value comes from the tag in the object's own shader and is matched against the replacement's
// subshaders in order: transparent gives 0, opaque gives 1 (subshader 2 matches too but comes
// later), and the untagged slot gives none.
TEST_F(RenderLoopTest, ReplacementShaderPicksTheFirstSubShaderWithTheObjectsTagValue)
{
    Shader* replacement = NewShader(kReplacementShader);
    Material* opaque = NewMaterial(NewShader(kOpaqueShader));
    Material* transparent = NewMaterial(NewShader(kTransparentShader));
    Material* untagged = NewMaterial(NewShader(kUntaggedShader));
    AddNode(Vector3f(0, 0, 5), {opaque, untagged, transparent});
    m_Results.replacementShader = replacement;
    m_Results.replacementTagID = ShaderTagIDFromName("RenderType");
    m_Results.replacementTagSet = true;
    RenderLoopOnce();

    ASSERT_EQ(List(0).size(), 1u) << "the untagged slot has no entry";
    EXPECT_EQ(List(0)[0].materialIndex, 0);
    EXPECT_EQ(List(0)[0].subShaderIndex, 1) << "the first \"Opaque\" subshader";
    // Geometry is 2000, so Geometry+100 is 2100. The object's own shader would have given 2000.
    EXPECT_EQ(List(0)[0].queue, 2100) << "the chosen subshader's own queue";
    EXPECT_EQ(List(0)[0].shader, replacement);
    EXPECT_EQ(List(0)[0].material, opaque);
    ASSERT_EQ(List(1).size(), 1u);
    EXPECT_EQ(List(1)[0].materialIndex, 2);
    EXPECT_EQ(List(1)[0].subShaderIndex, 0);
    EXPECT_EQ(List(1)[0].queue, 3000);

    // The tag is looked for in the active subshader first, then in any other.
    Material* later = NewMaterial(NewShader("Shader \"Test/LaterTag\" { SubShader { Pass { Color (1, 1, 1, 1) } } "
                                            "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Color (1, 1, 1, 1) } } }"));
    // Only the nodes are cleared; the replacement shader and its tag stay set for the next render.
    m_Results.nodes.clear();
    AddNode(Vector3f(0, 0, 5), {later});
    RenderLoopOnce();
    ASSERT_EQ(List(0).size(), 1u);
    // An index into the replacement's subshaders, not into those of the object's shader.
    EXPECT_EQ(List(0)[0].subShaderIndex, 1);

    // A tag that no subshader of the replacement carries with the object's value draws nothing.
    Material* other = NewMaterial(NewShader(
        "Shader \"Test/Cutout\" { SubShader { Tags { \"RenderType\" = \"Cutout\" } Pass { Color (1, 1, 1, 1) } } }"));
    m_Results.nodes.clear();
    AddNode(Vector3f(0, 0, 5), {other});
    RenderLoopOnce();
    EXPECT_TRUE(List(0).empty() && List(1).empty());

    // Without a tag every slot draws with subshader 0 and its queue.
    m_Results.nodes.clear();
    AddNode(Vector3f(0, 0, 5), {opaque, untagged});
    // The replacement shader and the tag ID stay in place; this flag alone decides whether the tag
    // is compared.
    m_Results.replacementTagSet = false;
    RenderLoopOnce();
    // Subshader 0 of the replacement has queue 3000, so even the opaque object moves to list 1.
    EXPECT_TRUE(List(0).empty());
    ASSERT_EQ(List(1).size(), 2u);
    for (const RenderObjectData& entry : List(1))
    {
        EXPECT_EQ(entry.subShaderIndex, 0);
        EXPECT_EQ(entry.queue, 3000);
        EXPECT_EQ(entry.shader, replacement);
    }
}

// The inverse scale becomes infinite when an object is scaled to zero. Such nodes are dropped
// whatever the sign, and so is NaN.
TEST_F(RenderLoopTest, NodesWithAnInfiniteOrNaNInverseScaleHaveNoEntry)
{
    Material* material = NewMaterial(NewShader(kOpaqueShader));
    AddNode(Vector3f(0, 0, 5), {material}, std::numeric_limits<float>::infinity());
    AddNode(Vector3f(0, 0, 5), {material}, -std::numeric_limits<float>::infinity());
    AddNode(Vector3f(0, 0, 5), {material}, std::numeric_limits<float>::quiet_NaN());
    // Huge but still finite (a float reaches about 3.4e38), so this node must be kept.
    AddNode(Vector3f(0, 0, 5), {material}, 1.0e30f);
    RenderLoopOnce();
    ASSERT_EQ(List(0).size(), 1u);
    EXPECT_EQ(List(0)[0].visibleNode, &m_Results.nodes[3]);
}

TEST_F(RenderLoopTest, SortDepthIsViewAxisDepthOrMinusSquaredDistanceByTransparencySortMode)
{
    // The camera sits at the origin looking along +z. Near is larger: along the view axis A (z 4)
    // is nearer than B (z 4.5); by distance B (4.5) is nearer than A (5).
    Material* material = NewMaterial(NewShader(kOpaqueShader));
    // A's squared distance is 3*3 + 4*4 = 25, B's is 4.5*4.5 = 20.25.
    TestRenderer& a = AddNode(Vector3f(3, 0, 4), {material});
    AddNode(Vector3f(0, 0, 4.5f), {material});
    // Given to A only, so that B shows the plain depth. It is subtracted in both kinds of depth:
    // -4 becomes -4.25 and -25 becomes -25.25.
    a.fudge = 0.25f;
    struct Case
    {
        int mode;
        bool orthographic;
        float depthA;
        float depthB;
    };
    // Mode 0 follows the camera: axis depth when orthographic, squared distance in perspective.
    // Mode 1 takes the distance even for an orthographic camera, and mode 2 takes the axis depth
    // even in perspective.
    const Case cases[] = {
        {0, true, -4.0f, -4.5f},    {0, false, -25.0f, -20.25f}, {2, false, -4.0f, -4.5f},
        {1, true, -25.0f, -20.25f}, {2, true, -4.0f, -4.5f},
    };
    for (const Case& c : cases)
    {
        m_Camera->SetTransparencySortMode(c.mode);
        m_Camera->SetOrthographic(c.orthographic);
        RenderLoopOnce();
        // The list is not sorted by depth, so A stays entry 0 and B entry 1 in every case.
        ASSERT_EQ(List(0).size(), 2u);
        EXPECT_FLOAT_EQ(List(0)[0].sortDepth, c.depthA - 0.25f) << "mode " << c.mode << " ortho " << c.orthographic;
        EXPECT_FLOAT_EQ(List(0)[1].sortDepth, c.depthB) << "mode " << c.mode << " ortho " << c.orthographic;
        // The view distance is the positive depth along the axis in every mode, without the fudge.
        EXPECT_FLOAT_EQ(List(0)[0].viewDistance, 4.0f);
        EXPECT_FLOAT_EQ(List(0)[1].viewDistance, 4.5f);
    }
}

TEST_F(RenderLoopTest, ReplacementItemsOrderByLayerOrderSubShaderThenFrontToBack)
{
    Material* material = NewMaterial(NewShader(kOpaqueShader));
    AddNode(Vector3f(0, 0, 5), {material});
    ReplacementItems items;
    Shader* replacement = NewShader(kReplacementShader);
    const int tag = ShaderTagIDFromName("RenderType");
    struct Item
    {
        int16_t layer;
        int16_t order;
        float depth;
    };
    // Expected order: layer 0 order 0 front to back (-1, -3, -5), then order 1, then layer 1.
    const Item given[] = {{1, 0, -0.5f}, {0, 0, -5.0f}, {0, 1, -0.1f}, {0, 0, -1.0f}, {0, 0, -3.0f}};
    // All five share one node and one material, so only layer, order and depth can tell them apart
    // in the sort.
    for (int i = 0; i < 5; ++i)
        AddReplacementItem(items, material, replacement, true, tag, m_Results.nodes[0], i, given[i].layer,
                           given[i].order, given[i].depth);
    ASSERT_EQ(items.size(), 5u);
    for (const ReplacementItem& item : items)
        EXPECT_EQ(item.subShaderIndex, 1) << "the first \"Opaque\" subshader";
    std::vector<float> depths;
    // Depths are negative and the greater comes first, so -1 goes before -5. Every item picked
    // subshader 1, so that key is equal throughout and decides nothing here.
    std::sort(items.begin(), items.end(), ReplacementItemLess);
    for (const ReplacementItem& item : items)
        depths.push_back(item.depth);
    // -0.1 is nearest within layer 0 but follows -5 because its order is 1; -0.5 comes last
    // because its layer is 1.
    EXPECT_EQ(depths, (std::vector<float>{-1.0f, -3.0f, -5.0f, -0.1f, -0.5f}));
}

TEST_F(RenderLoopTest, ObjectsDrawnWithAReplacementShaderGoBySubShaderThenFrontToBackWithEveryPass)
{
    Shader* replacement = NewShader(
        "Shader \"Test/TwoPassReplacement\" { "
        "SubShader { Tags { \"RenderType\" = \"Transparent\" } Pass { Color (0, 0, 1, 1) } } "
        "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Color (0, 1, 0, 1) } Pass { Color (1, 0, 0, 1) } } }");
    Material* opaque = NewMaterial(NewShader(kOpaqueShader));
    // The custom queue of 2000 puts the transparent object in list 0, so that the one list handed
    // over below holds objects for both subshaders.
    Material* transparent = NewMaterial(NewShader(kTransparentShader), 2000);
    Material* untagged = NewMaterial(NewShader(kUntaggedShader));
    const TestRenderer& far = AddNode(Vector3f(0, 0, 5), {opaque});
    const TestRenderer& near = AddNode(Vector3f(0, 0, 1), {opaque});
    const TestRenderer& middle = AddNode(Vector3f(0, 0, 3), {opaque, untagged});
    const TestRenderer& farthest = AddNode(Vector3f(0, 0, 9), {transparent});
    // Run only to fill List(0). Its ordinary draws are recorded as well, which is why m_Draws is
    // cleared before the replacement pass.
    RenderLoopOnce();
    ASSERT_EQ(List(0).size(), 5u);
    m_Draws.clear();
    // Set just around the call and taken out again, so the manager keeps no pointer to a camera
    // that TearDown destroys.
    GetRenderManager().SetCurrentCamera(m_Camera);
    RenderObjectsShaderReplacement(List(0), replacement, "RenderType");
    GetRenderManager().SetCurrentCamera(nullptr);

    // Subshader 0 (the transparent object) first; then the opaque ones front to back, each with
    // both passes; the untagged slot not at all.
    std::vector<const TestRenderer*> order;
    for (const TestRenderer::Draw& draw : m_Draws)
    {
        order.push_back(draw.renderer);
        // The untagged material is slot 1 of its renderer and would have been recorded as 11.
        EXPECT_EQ(draw.subset, 10) << "slot 0's sub-mesh";
    }
    // The farthest object leads because subshader order outranks depth. Each opaque renderer
    // appears twice in a row: an object's passes run together, not one pass over all objects and
    // then the next.
    EXPECT_EQ(order, (std::vector<const TestRenderer*>{&farthest, &near, &near, &middle, &middle, &far, &far}));
}

TEST_F(RenderLoopTest, TemporaryTexturesBeyondEightAreAllLetGoAtTheEndOfTheCameraRender)
{
    // Stand-ins for textures (only their addresses travel), taken during the render as a loop
    // takes them. Without a render buffer manager (none exists in this process) they are only
    // forgotten; the give-back to the pool is the pool's own test.
    ASSERT_EQ(GetRenderBufferManagerPtr(), nullptr);
    static int s_Storage[12] = {};
    // Statics, because the render callback has no captures and so can reach neither locals nor the
    // fixture.
    static std::vector<RenderTexture*> s_Textures;
    // The vector outlives the test body, so a repeated run in the same process would otherwise
    // start with twelve entries.
    s_Textures.clear();
    for (int& slot : s_Storage)
        s_Textures.push_back(reinterpret_cast<RenderTexture*>(&slot));
    static int s_CountDuringRender = 0;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& camera, const CullResults&, void*) {
            for (RenderTexture* texture : s_Textures)
                AddTempBuffer(camera.GetRenderLoop(), texture);
            // Has to be read inside the render, since the count is back to 0 once Render returns.
            s_CountDuringRender = camera.GetRenderLoop().GetTempBufferCount();
        },
        nullptr);
    m_Camera->Render(m_Device, m_Results, 0);
    // The function is set on the shared manager, so it is removed before the test ends.
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
    EXPECT_EQ(s_CountDuringRender, 12);
    EXPECT_EQ(m_Camera->GetRenderLoop().GetTempBufferCount(), 0);
}
} // namespace

// The loop of each rendering path, told apart by a shader with forward passes only: the forward
// loop draws them in both parts, the vertex-lit loop never does. The deferred lighting path hands
// these shaders (no deferred subshader) back to the forward loop, so it draws what forward draws.
TEST_F(RenderLoopTest, EachRenderingPathDrawsBothPartsWithItsLoop)
{
    const std::string forwardOnly = "Shader \"Test/ForwardOnly\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } "
                                    "Color (1, 1, 1, 1) } } }";
    const std::string vertexOnly = "Shader \"Test/VertexOnly\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } "
                                   "Color (1, 1, 1, 1) } } }";
    Shader* forward = NewShader(forwardOnly);
    Shader* vertex = NewShader(vertexOnly);
    TestRenderer& forwardOpaque = AddNode(Vector3f(0, 0, 5), {NewMaterial(forward)});
    // The same shader with custom queue 3000 supplies the transparent part, so what is drawn
    // depends only on the pass's LightMode.
    TestRenderer& forwardTransparent = AddNode(Vector3f(0, 0, 6), {NewMaterial(forward, 3000)});
    TestRenderer& vertexOpaque = AddNode(Vector3f(0, 0, 7), {NewMaterial(vertex)});
    TestRenderer& vertexTransparent = AddNode(Vector3f(0, 0, 8), {NewMaterial(vertex, 3000)});
    struct Case
    {
        int path;
        std::vector<const TestRenderer*> drawn;
    };
    // The order within each expected list means nothing, because both sides are sorted before they
    // are compared.
    const Case cases[] = {
        {kRenderPathForward, {&forwardOpaque, &vertexOpaque, &forwardTransparent, &vertexTransparent}},
        {kRenderPathDeferredLighting, {&forwardOpaque, &vertexOpaque, &forwardTransparent, &vertexTransparent}},
        {kRenderPathVertexLit, {&vertexOpaque, &vertexTransparent}},
    };
    for (const Case& c : cases)
    {
        // Recorded draws pile up over renders, so each path starts from an empty list.
        m_Draws.clear();
        m_Results.sceneCullParameters.renderPath = c.path;
        RenderLoopOnce();
        std::vector<const TestRenderer*> drawn;
        for (const TestRenderer::Draw& draw : m_Draws)
            drawn.push_back(draw.renderer);
        // Within a part the order is the loop's; across parts opaque comes first.
        auto opaqueFirst = [&](const TestRenderer* r) { return r == &forwardOpaque || r == &vertexOpaque; };
        // Has to come before the sort below, which orders by address and loses the order of
        // drawing.
        EXPECT_TRUE(std::is_partitioned(drawn.begin(), drawn.end(), opaqueFirst)) << "path " << c.path;
        std::vector<const TestRenderer*> expected = c.drawn;
        // Sorting both sides compares them regardless of order within a part, yet an object drawn
        // twice still fails, since duplicates are kept.
        std::sort(drawn.begin(), drawn.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(drawn, expected) << "path " << c.path;
    }
}
