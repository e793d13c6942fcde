// The forward loop over real materials of shaders built from Quillan text, on the recording device:
// the opaque and transparent orders, where batches are flushed, which light modes draw, the camera
// renderables at their queues, and the radix sort of the pass keys against a comparison sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardRenderSort.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// What was drawn, in order: "A:3" is renderer A drawn alone by a pass of colour red 0.3, "[A,C]:3"
// one multi-draw of A and C (under a scissor with its rect: "[A,C]:3@60,70,100,25"), "R2000" the camera renderable at queue 2000. A draw under a scissor
// adds the rect and the red of "_LightColor0" in hundredths: "A:3@60,70,100,25*40". A draw under a
// view other than the camera's ends in "~view".
std::vector<std::string> s_Log;

// The camera's view matrix in these tests: a translation by this along z.
constexpr float kCameraViewZ = -7.0f;

int PassColorTenths()
{
    auto& device = static_cast<QuillanTestDevice&>(GetGfxDevice());
    return device.colorCalls.empty() ? -1 : static_cast<int>(std::lround(device.colorCalls.back().color[0] * 10.0f));
}

// "@x,y,width,height" of the device's scissor when it is on, else "".
std::string ScissorSuffix()
{
    GfxDevice& device = GetGfxDevice();
    if (!device.IsScissorEnabled())
        return "";
    int rect[4];
    device.GetScissorRect(rect);
    return "@" + std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," + std::to_string(rect[2]) + "," +
           std::to_string(rect[3]);
}

class NamedRenderer final : public BaseRenderer
{
public:
    explicit NamedRenderer(std::string name) : BaseRenderer(kRendererMesh), m_Name(std::move(name)) {}
    void Render(int, const VertexChannelBindings&) override
    {
        std::string line = m_Name + ":" + std::to_string(PassColorTenths());
        GfxDevice& device = GetGfxDevice();
        if (device.IsScissorEnabled())
        {
            const float red = device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightColor0Forward).x;
            line += ScissorSuffix() + "*" + std::to_string(std::lround(red * 100.0f));
        }
        if (device.GetViewMatrix()[14] != kCameraViewZ)
            line += "~view";
        s_Log.push_back(line);
    }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }

    std::string m_Name;
};

void RecordMultiDraw(const BatchItem* items, int count, const VertexChannelBindings&)
{
    std::string names;
    for (int i = 0; i < count; ++i)
        names += (i == 0 ? "" : ",") + static_cast<NamedRenderer*>(items[i].renderer)->m_Name;
    s_Log.push_back("[" + names + "]:" + std::to_string(PassColorTenths()) + ScissorSuffix());
}

// A camera renderable; given a material, it draws as an effect would: its own pass and its own view.
class LoggedRenderable final : public Renderable
{
public:
    LoggedRenderable(int queue, Material* material) : m_Queue(queue), m_Material(material) {}
    void Render(const CullResults&) override
    {
        s_Log.push_back("R" + std::to_string(m_Queue));
        if (m_Material == nullptr)
            return;
        m_Material->SetPass(0);
        Matrix4x4f view = Matrix4x4f::identity();
        view.m_Data[14] = 42.0f;
        GetGfxDevice().SetViewMatrix(view.GetPtr());
    }
    int m_Queue;
    Material* m_Material;
};

// A shader whose every pass sets a colour whose red, in tenths, names it.
std::string ShaderText(const std::string& name, const std::string& subShaders)
{
    return "Shader \"" + name + "\" { " + subShaders + " }";
}
std::string PassText(int tenths, const std::string& tags = "")
{
    return "Pass { " + (tags.empty() ? "" : "Tags { " + tags + " } ") + "Color (" + std::to_string(tenths / 10.0f) +
           ", 0, 0, 1) }";
}

constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";

class ForwardRenderLoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        if (Object::ClassIDToClassRecord(Light::kClassID) == nullptr)
            Light::RegisterClassID();
        RegisterMissingTestClasses({std::pair{Shader::kClassID, &Shader::RegisterClass},
                                    std::pair{Material::kClassID, &Material::RegisterClass}}, true);
    }
    void SetUp() override
    {
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        m_SavedKeywords = GetGlobalShaderKeywords();
        const int errorID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
        NewShader(kErrorSource, errorID);
        m_SavedMultiDraw = GetBatchMultiDraw(kRendererMesh);
        SetBatchMultiDraw(kRendererMesh, &RecordMultiDraw);
        CreateRenderManager();
        s_Log.clear();
        m_Context.cullResults = &m_CullResults;
        m_Context.queueStart = 0;
        m_Context.queueEnd = 2501;
        m_Context.worldToCamera.m_Data[14] = kCameraViewZ;
    }
    void TearDown() override
    {
        for (LoggedRenderable& renderable : m_Renderables)
            GetRenderManager().RemoveCameraRenderable(&renderable);
        SetBatchMultiDraw(kRendererMesh, m_SavedMultiDraw);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        GetGlobalShaderKeywords() = m_SavedKeywords;
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        SetBaseFolder(m_SavedBaseFolder);
        s_Log.clear();
    }

    Shader* NewShader(const std::string& source, int instanceID = 0) { return NewTestShader(m_Objects, source, instanceID); }
    Material* NewMaterial(const std::string& source) { return NewTestMaterial(m_Objects, source); }
    // One entry of a new renderer; larger sort depth is nearer.
    RenderObjectData& Add(const std::string& name, Material* material, float sortDepth, int queue = 2000)
    {
        m_Renderers.emplace_back(name);
        VisibleNode& node = m_Nodes.emplace_back();
        node.renderer = &m_Renderers.back();
        RenderObjectData entry;
        entry.material = material;
        entry.shader = material->GetShader();
        entry.queue = static_cast<int16_t>(queue);
        entry.sortDepth = sortDepth;
        entry.visibleNode = &node;
        m_List.push_back(entry);
        return m_List.back();
    }
    // A point light of the camera's lights, at the screen rect (viewport 0..1).
    void AddPointLight(float intensity, const float rect[4])
    {
        Object* object = Object::Produce(Light::kClassID, 0, kMemBaseObject, kCreationModeMainThread);
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        Light& light = static_cast<Light&>(*object);
        light.SetType(kLightPoint);
        light.SetIntensity(intensity);
        ActiveLight& record = m_CullResults.activeLights.lights.emplace_back();
        record.light = &light;
        record.lightType = kLightPoint;
        record.cullingMask = 0xFFFFFFFFu;
        std::copy(rect, rect + 4, record.screenRect);
    }
    // Objects of the material that the culled nodes hold, so that they take the per-object light
    // lists of m_CullResults; a camera target rect of 200 x 100 at (x, y).
    void AddLitObjects(Material* material, const std::vector<std::string>& names, const std::vector<int>& queues,
                       const std::vector<float>& depths, float x, float y)
    {
        for (const std::string& name : names)
            m_Renderers.emplace_back(name);
        for (size_t i = 0; i < names.size(); ++i)
            m_CullResults.nodes.emplace_back().renderer = &m_Renderers[m_Renderers.size() - names.size() + i];
        for (size_t i = 0; i < names.size(); ++i)
        {
            RenderObjectData entry;
            entry.material = material;
            entry.shader = material->GetShader();
            entry.queue = static_cast<int16_t>(queues[i]);
            entry.sortDepth = depths[i];
            entry.visibleNode = &m_CullResults.nodes[m_CullResults.nodes.size() - names.size() + i];
            m_List.push_back(entry);
        }
        const float target[4] = {x, y, 200.0f, 100.0f};
        std::copy(target, target + 4, m_Context.cameraTargetRect);
    }
    void AddRenderable(int queue, Material* draws = nullptr)
    {
        m_Renderables.emplace_back(queue, draws);
        GetRenderManager().AddCameraRenderable(&m_Renderables.back(), queue);
    }
    void Run(bool opaque, bool noDynamicBatching = false)
    {
        DoForwardShaderRenderLoop(m_Context, m_List, opaque, noDynamicBatching, nullptr, false);
    }

    QuillanTestDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    ShaderKeywordSet m_SavedKeywords;
    BatchMultiDrawFunction m_SavedMultiDraw = nullptr;
    std::vector<int> m_Objects;
    std::deque<NamedRenderer> m_Renderers;
    std::deque<VisibleNode> m_Nodes;
    std::deque<LoggedRenderable> m_Renderables;
    RenderObjectDataList m_List;
    CullResults m_CullResults;
    RenderLoopContext m_Context;
};

TEST_F(ForwardRenderLoopTest, OpaqueGroupsByMaterialFrontToBackAndTransparentDrawsBackToFront)
{
    Material* red = NewMaterial(ShaderText("Test/Red", "SubShader { " + PassText(1) + " }"));
    Material* green = NewMaterial(ShaderText("Test/Green", "SubShader { " + PassText(2) + " }"));
    // In list order: far red, green, near red; the reds share a material and so one batch.
    Add("FarRed", red, -9.0f);
    Add("Green", green, -5.0f);
    Add("NearRed", red, -1.0f);
    Run(true);
    const std::string reds = "[NearRed,FarRed]:1";
    const std::vector<std::string> expected = red->GetShader()->GetInstanceID() < green->GetShader()->GetInstanceID()
                                                  ? std::vector<std::string>{reds, "Green:2"}
                                                  : std::vector<std::string>{"Green:2", reds};
    EXPECT_EQ(s_Log, expected);
    EXPECT_EQ(m_Device.GetViewMatrix()[14], kCameraViewZ);

    s_Log.clear();
    m_List.clear();
    Material* glass = NewMaterial(ShaderText("Test/Glass", "SubShader { " + PassText(3) + " }"));
    Add("NearGlass", glass, -1.0f, 3000);
    Add("FarGlass", glass, -9.0f, 3000);
    Add("MidGlass", glass, -4.0f, 3000);
    m_Context.queueStart = 2501;
    m_Context.queueEnd = 5000;
    Run(false);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"[FarGlass,MidGlass,NearGlass]:3"}));
}

TEST_F(ForwardRenderLoopTest, BatchesBreakWherePassesOrBatchingRulesSayso)
{
    struct Case
    {
        const char* what;
        std::string subShader;
        bool noDynamicBatching;
        int staticBatchIndex;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one pass merges", "SubShader { " + PassText(1) + " }", false, 0, {"[Near,Far]:1"}},
        {"no dynamic batching draws each", "SubShader { " + PassText(1) + " }", true, 0, {"Near:1", "Far:1"}},
        {"static batches still merge", "SubShader { " + PassText(1) + " }", true, 7, {"[Near,Far]:1"}},
        // Two passes per object: every first pass, then every second one, each drawn alone.
        {"two passes never merge", "SubShader { " + PassText(1) + " " + PassText(2) + " }", false, 0,
         {"Near:1", "Far:1", "Near:2", "Far:2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Log.clear();
        m_List.clear();
        Material* material = NewMaterial(ShaderText("Test/Batch", c.subShader));
        Add("Far", material, -9.0f).staticBatchIndex = c.staticBatchIndex;
        Add("Near", material, -1.0f).staticBatchIndex = c.staticBatchIndex;
        Run(true, c.noDynamicBatching);
        EXPECT_EQ(s_Log, c.expected);
    }
}

TEST_F(ForwardRenderLoopTest, DrawsOnlyThePassesOfForwardLightModes)
{
    struct Case
    {
        const char* what;
        std::string subShaders;
        int lightmapIndex;
        std::vector<std::string> expected;
    };
    const std::string forwardSubShader =
        "SubShader { " + PassText(1, "\"LightMode\" = \"ShadowCaster\"") + " " + PassText(2, "\"LightMode\" = \"Always\"") +
        " " + PassText(3, "\"LightMode\" = \"PrePassBase\"") + " " + PassText(4, "\"LightMode\" = \"ForwardBase\"") +
        " " + PassText(5, "\"LightMode\" = \"ForwardAdd\"") + " " + PassText(6, "\"LightMode\" = \"Vertex\"") + " " +
        PassText(7, "\"LightMode\" = \"ForwardBase\" \"RequireOptions\" = \"SoftVegetation\"") + " }";
    const std::string vertexSubShader = "SubShader { " + PassText(1, "\"LightMode\" = \"Vertex\"") + " " +
                                        PassText(2, "\"LightMode\" = \"VertexLM\"") + " " +
                                        PassText(3, "\"LightMode\" = \"VertexLMRGBM\"") + " }";
    const Case cases[] = {
        // ALWAYS and FORWARDBASE; no additional light for FORWARDADD; soft vegetation is off.
        {"forward subshader", forwardSubShader, 255, {"Obj:2", "Obj:4"}},
        // Only vertex-lit passes: drawn through the vertex fallback, the lightmapped form for a
        // lightmapped object and never the RGBM one on these devices.
        {"vertex fallback", vertexSubShader, 255, {"Obj:1"}},
        {"vertex fallback, lightmapped", vertexSubShader, 0, {"Obj:2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Log.clear();
        m_List.clear();
        Material* material = NewMaterial(ShaderText("Test/Modes", c.subShaders));
        Add("Obj", material, -1.0f).lightmapIndex = static_cast<uint16_t>(c.lightmapIndex);
        Run(true);
        EXPECT_EQ(s_Log, c.expected);
    }
}

TEST_F(ForwardRenderLoopTest, InvokesCameraRenderablesOnceAtTheirQueueWithinTheRange)
{
    Material* plain = NewMaterial(ShaderText("Test/Plain", "SubShader { " + PassText(1) + " }"));
    AddRenderable(2450);
    AddRenderable(1000);
    AddRenderable(3000);
    AddRenderable(2000);
    AddRenderable(2100);
    Add("Geometry", plain, -1.0f, 2000);
    Add("AlphaTest", plain, -1.0f, 2450);
    Run(true);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"R1000", "R2000", "Geometry:1", "R2100", "R2450", "AlphaTest:1"}));

    // The same camera render: nothing is invoked twice; the transparent range, with an empty list,
    // still invokes its own.
    s_Log.clear();
    Run(true);
    m_List.clear();
    m_Context.queueStart = 2501;
    m_Context.queueEnd = 5000;
    Run(false);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Geometry:1", "AlphaTest:1", "R3000"}));
}

// A renderable that draws between two queues leaves its pass and view on the device: the item after
// it, of the same state as the one before, sets its pass again and draws under the camera's view,
// and the camera's view is back after the renderables at the end of the range.
TEST_F(ForwardRenderLoopTest, CameraRenderableDrawnMidRunEndsTheRun)
{
    Material* plain = NewMaterial(ShaderText("Test/Plain", "SubShader { " + PassText(1) + " }"));
    Material* effect = NewMaterial(ShaderText("Test/Effect", "SubShader { " + PassText(9) + " }"));
    AddRenderable(2100, effect);
    AddRenderable(2500, effect);
    Add("Geometry", plain, -1.0f, 2000);
    Add("AlphaTest", plain, -1.0f, 2450);
    Run(true);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Geometry:1", "R2100", "AlphaTest:1", "R2500"}));
    EXPECT_EQ(m_Device.GetViewMatrix()[14], kCameraViewZ);
}

TEST_F(ForwardRenderLoopTest, AdditivePassDrawsOncePerAdditionalLightUnderItsScissor)
{
    Material* lit = NewMaterial(ShaderText("Test/Lit", "SubShader { " + PassText(1, "\"LightMode\" = \"ForwardBase\"") + " " +
                                                           PassText(2, "\"LightMode\" = \"ForwardAdd\"") + " }"));
    // Five point lights at the object's centre, of falling intensity: with the budget of four
    // (no quality settings), four draw per pixel and the fifth per vertex; the fourth fades.
    const float intensities[5] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f};
    for (int i = 0; i < 5; ++i)
    {
        const float rect[4] = {0.1f * static_cast<float>(i), 0.5f, 0.25f, 0.25f};
        AddPointLight(intensities[i], rect);
    }
    // Listed weakest first: the block orders them by importance. A second object, of a later queue,
    // has no lights: its base pass draws under the camera's scissor (none), not the last light's.
    m_CullResults.objectLightIndices = {4, 3, 2, 1, 0};
    m_CullResults.objectLightOffsets = {0, 5, 5};
    AddLitObjects(lit, {"Obj", "Later"}, {2000, 2450}, {0.0f, 0.0f}, 10.0f, 20.0f);

    Run(true);
    // pixelFade = (0.4 - 0.2) / (0.6 - 0.2 + 0.001): the last additional light at 0.4 x 0.4988.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Obj:1", "Obj:2@10,70,50,25*100", "Obj:2@30,70,50,25*80",
                                               "Obj:2@50,70,50,25*60", "Obj:2@70,70,50,25*20", "Later:1"}));
    EXPECT_FALSE(m_Device.IsScissorEnabled()) << "the scissor as it was before the loop";
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordPoint));
    EXPECT_TRUE(GetGlobalShaderKeywords().IsEnabled(kKeywordLightmapOff)) << "the base pass set the object's lightmaps: none";

    // Without per-object light lists the object has no additional lights: the base pass only.
    s_Log.clear();
    m_CullResults.objectLightOffsets.clear();
    Run(true);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Obj:1", "Later:1"}));
}

// Objects of one material lit by the same light share its additive draw (their base passes, of
// objects with two passes, draw alone); without dynamic batching each draws its own under the
// light's rect.
TEST_F(ForwardRenderLoopTest, AdditiveDrawsOfTheSameLightAndPassShareABatch)
{
    Material* lit = NewMaterial(ShaderText("Test/Lit", "SubShader { " + PassText(1, "\"LightMode\" = \"ForwardBase\"") + " " +
                                                           PassText(2, "\"LightMode\" = \"ForwardAdd\"") + " }"));
    const float rect[4] = {0.25f, 0.5f, 0.25f, 0.25f};
    AddPointLight(1.0f, rect);
    m_CullResults.objectLightIndices = {0, 0};
    m_CullResults.objectLightOffsets = {0, 1, 2};
    AddLitObjects(lit, {"Near", "Far"}, {2000, 2000}, {-1.0f, -9.0f}, 0.0f, 0.0f);

    Run(true);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Near:1", "Far:1", "[Near,Far]:2@50,50,50,25"}));
    EXPECT_FALSE(m_Device.IsScissorEnabled());
    s_Log.clear();
    Run(true, true);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"Near:1", "Far:1", "Near:2@50,50,50,25*100", "Far:2@50,50,50,25*100"}));
}

// The radix sort of the packed keys gives exactly the order of the keys' comparison, for keys in
// and out of item order and for lists on both sides of the small-list cut-over.
TEST(ForwardRenderSortTest, RadixSortMatchesComparisonSort)
{
    std::mt19937 random(7);
    for (int count : {5, 3000})
        for (bool shuffled : {false, true})
        {
            std::vector<ForwardSortKey> keys(count);
            for (int i = 0; i < count; ++i)
            {
                // Few values per word, so that equal words leave the decision to later ones.
                for (uint64_t& word : keys[i].words)
                    word = (random() % 4) << (random() % 60) | (random() % 3);
                keys[i].item = static_cast<uint32_t>(i);
            }
            if (shuffled)
                std::shuffle(keys.begin(), keys.end(), random);
            std::vector<ForwardSortKey> expected = keys;
            std::sort(expected.begin(), expected.end());
            SortForwardKeys(keys.data(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(keys[i].item, expected[i].item) << "count " << count << " shuffled " << shuffled << " at " << i;
        }
}

// The packed keys order the entry fields as the loop needs: each row's first entry sorts before
// its second.
TEST(ForwardRenderSortTest, KeysOrderEntriesByTheirFields)
{
    struct Case
    {
        const char* what;
        bool opaque;
        RenderObjectData first, second;
        uint32_t firstPass = kForwardPassFirst, secondPass = kForwardPassFirst;
        // The later-pass values of the first and the second entry's items (none: 0, 0).
        uint32_t firstLater = 0, secondLater = 0;
    };
    auto entry = [](int16_t layer, int16_t order, int16_t queue, float depth, int32_t staticBatch, uint16_t materialIndex) {
        RenderObjectData e;
        e.sortingLayerValue = layer;
        e.sortingOrder = order;
        e.queue = queue;
        e.sortDepth = depth;
        e.staticBatchIndex = staticBatch;
        e.materialIndex = materialIndex;
        return e;
    };
    const Case cases[] = {
        {"negative sorting layer first", true, entry(-2, 0, 2000, 0, 0, 0), entry(1, 0, 2000, 0, 0, 0)},
        {"sorting order before queue", true, entry(0, -1, 2450, 0, 0, 0), entry(0, 3, 1000, 0, 0, 0)},
        {"opaque near first", true, entry(0, 0, 2000, -1.0f, 0, 0), entry(0, 0, 2000, -8.0f, 0, 0)},
        {"opaque first passes first", true, entry(0, 0, 2000, -8.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 0),
         kForwardPassFirst | 1u, 0u},
        {"transparent far first", false, entry(0, 0, 3000, -8.0f, 0, 0), entry(0, 0, 3000, -1.0f, 0, 0)},
        {"transparent depth before first pass", false, entry(0, 0, 3000, -8.0f, 0, 0), entry(0, 0, 3000, -1.0f, 0, 0),
         1u, kForwardPassFirst},
        {"larger static batch first", true, entry(0, 0, 2000, 0, 9, 1), entry(0, 0, 2000, 0, 3, 0)},
        {"material index when not static", true, entry(0, 0, 2000, -8.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 1)},
        // Within one static batch the material index does not count: front to back decides.
        {"material index ignored in a static batch", true, entry(0, 0, 2000, -1.0f, 5, 1), entry(0, 0, 2000, -8.0f, 5, 0)},
        // Later passes with a value sort by it, whatever their depth; first passes and values of 0
        // keep front to back.
        {"later pass by its value", true, entry(0, 0, 2000, -8.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 0), 0u, 0u, 1u, 2u},
        {"first pass by depth", true, entry(0, 0, 2000, -1.0f, 0, 0), entry(0, 0, 2000, -8.0f, 0, 0), kForwardPassFirst,
         kForwardPassFirst, 2u, 1u},
        {"later pass of value 0 by depth", true, entry(0, 0, 2000, -1.0f, 0, 0), entry(0, 0, 2000, -8.0f, 0, 0), 0u, 0u,
         0u, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The second entry is listed first, so that only the key can put it after the first.
        const RenderObjectDataList list = {c.second, c.first};
        const ForwardPassItem items[] = {{0, c.secondPass}, {1, c.firstPass}};
        std::vector<ForwardSortKey> keys;
        const uint32_t later[] = {c.secondLater, c.firstLater};
        BuildForwardSortKeys(list, items, 2, c.opaque, keys, later);
        EXPECT_TRUE(keys[1] < keys[0]);
    }
}
} // namespace
