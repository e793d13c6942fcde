// The vertex-lit loop over real materials of shaders built from Quillan text, on the recording
// device: which subshader and passes draw (by light mode and by whether the object's lightmap
// exists), the runs that share one set-up, the two orders, the camera renderables at their queues,
// and the render-state key's tolerances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Rendering/VertexLitRenderLoop.h"
#include "Runtime/Rendering/VertexLitRenderSort.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// What happened, in order: "A:3" is renderer A drawn alone by a pass of colour red 0.3, "[A,C]:3"
// one multi-draw of A and C, "R2000" the camera renderable at queue 2000, "lights" one vertex-light
// set-up (it ends by turning the unused light slots off), "L0=10" light slot 0 loaded with a light
// whose red, in tenths, is 10.
std::vector<std::string> s_Log;

// The recording device that also logs the vertex-light set-ups.
class VertexLitTestDevice final : public QuillanTestDevice
{
public:
    void DisableLights(int startIndex) override
    {
        s_Log.push_back("lights");
        QuillanTestDevice::DisableLights(startIndex);
    }
    void SetLight(int index, const VertexLightDesc& light) override
    {
        s_Log.push_back("L" + std::to_string(index) + "=" + std::to_string(std::lround(light.color[0] * 10.0f)));
        QuillanTestDevice::SetLight(index, light);
    }
};

int PassColorTenths()
{
    auto& device = static_cast<QuillanTestDevice&>(GetGfxDevice());
    return device.colorCalls.empty() ? -1 : static_cast<int>(std::lround(device.colorCalls.back().color[0] * 10.0f));
}

class NamedRenderer final : public BaseRenderer
{
public:
    explicit NamedRenderer(std::string name) : BaseRenderer(kRendererMesh), m_Name(std::move(name)) {}
    void Render(int, const VertexChannelBindings&) override
    {
        s_Log.push_back(m_Name + ":" + std::to_string(PassColorTenths()));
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
    s_Log.push_back("[" + names + "]:" + std::to_string(PassColorTenths()));
}

class LoggedRenderable final : public Renderable
{
public:
    explicit LoggedRenderable(int queue) : m_Queue(queue) {}
    void Render(const CullResults&) override { s_Log.push_back("R" + std::to_string(m_Queue)); }
    int m_Queue;
};

// A shader whose every pass sets a colour whose red, in tenths, names it.
std::string ShaderText(const std::string& name, const std::string& subShaders)
{
    return "Shader \"" + name + "\" { " + subShaders + " }";
}
std::string PassText(int tenths, const std::string& lightMode = "Vertex", const std::string& moreTags = "")
{
    return "Pass { Tags { \"LightMode\" = \"" + lightMode + "\" " + moreTags + " } Color (" +
           std::to_string(tenths / 10.0f) + ", 0, 0, 1) }";
}
std::string SubShaderText(const std::vector<std::string>& passes)
{
    std::string text = "SubShader { ";
    for (const std::string& pass : passes)
        text += pass + " ";
    return text + "}";
}

constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";

class VertexLitRenderLoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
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
        m_Context.worldToCamera.m_Data[14] = -7.0f;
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
    void AddRenderable(int queue)
    {
        m_Renderables.emplace_back(queue);
        GetRenderManager().AddCameraRenderable(&m_Renderables.back(), queue);
    }
    void Run(bool opaque) { DoVertexLitRenderLoop(m_Context, m_List, opaque, m_CullResults.activeLights, false); }
    void Restart()
    {
        s_Log.clear();
        m_List.clear();
    }

    VertexLitTestDevice m_Device;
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

TEST_F(VertexLitRenderLoopTest, DrawsOnlyVertexLitLightModesOfTheVertexLitSubShader)
{
    struct Case
    {
        const char* what;
        std::string subShaders;
        std::vector<std::string> expected;
    };
    const std::string mixed =
        SubShaderText({PassText(1, "ForwardBase"), PassText(2, "Vertex"), PassText(3, "ForwardAdd"),
                       PassText(4, "ShadowCaster"), PassText(5, "Always"), PassText(6, "VertexLM"),
                       PassText(7, "VertexLMRGBM"), PassText(8, "PrePassBase"),
                       PassText(9, "Vertex", "\"RequireOptions\" = \"SoftVegetation\"")});
    const Case cases[] = {
        // VERTEX and ALWAYS; never the forward, lightmapped, shadow, pre-pass or soft-vegetation ones.
        {"mixed light modes", mixed, {"lights", "Obj:2", "lights", "Obj:5"}},
        // The first subshader draws forward only: the vertex-lit one is the second.
        {"vertex-lit subshader chosen", SubShaderText({PassText(1, "ForwardBase")}) + SubShaderText({PassText(2)}),
         {"lights", "Obj:2"}},
        // No subshader of the shader draws vertex-lit without a lightmap: nothing at all.
        {"forward only", SubShaderText({PassText(1, "ForwardBase"), PassText(2, "ForwardAdd")}), {}},
        {"lightmapped only", SubShaderText({PassText(1, "VertexLM")}), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        Add("Obj", NewMaterial(ShaderText("Test/Modes", c.subShaders)), -1.0f);
        Run(true);
        EXPECT_EQ(s_Log, c.expected);
    }
}

// The scene's lightmaps: entry 0 has its far lightmap, entry 1 none (its reference does not
// resolve). Only an index naming entry 0 draws lightmapped; the rest draw their VERTEX passes.
TEST_F(VertexLitRenderLoopTest, OnlyAnExistingLightmapDrawsTheLightmappedPass)
{
    if (Object::ClassIDToClassRecord(LightmapSettings::kClassID) == nullptr)
    {
        RegisterClassCallbacks(LightmapSettings::kClassID, &LightmapSettings::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
    }
    TestTexture* lightmap = TestTexture::Make();
    m_Objects.push_back(lightmap->GetInstanceID());
    ASSERT_NE(lightmap->GetTextureID(), 0);
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(LightmapSettings::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(settings->GetInstanceID());
    LightmapData withMap, withoutMap;
    withMap.m_Lightmap.SetInstanceID(lightmap->GetInstanceID());
    withoutMap.m_Lightmap.SetInstanceID(settings->GetInstanceID()); // not a texture
    settings->SetLightmaps({withMap, withoutMap});
    struct RestoreContext
    {
        ~RestoreContext() { SetManagerInContext(ManagerContext::kLightmapSettings, nullptr); }
    } restore;

    const std::string twoForms = SubShaderText({PassText(1, "Vertex"), PassText(2, "VertexLM")});
    const std::string unlitOnly = SubShaderText({PassText(1, "Vertex")});
    struct Case
    {
        const char* what;
        const std::string& subShaders;
        bool settingsSet;
        int lightmapIndex;
        int staticBatchIndex;
        std::vector<std::string> expected;
        bool lightmapOn;
    };
    const Case cases[] = {
        {"no lightmap", twoForms, true, 255, 0, {"lights", "Obj:1"}, false},
        {"existing lightmap", twoForms, true, 0, 0, {"lights", "Obj:2"}, true},
        {"existing lightmap, static batch", twoForms, true, 0, 4, {"lights", "Obj:2"}, true},
        {"entry without texture", twoForms, true, 1, 0, {"lights", "Obj:1"}, false},
        {"index past the list", twoForms, true, 2, 0, {"lights", "Obj:1"}, false},
        {"no lightmap settings", twoForms, false, 0, 0, {"lights", "Obj:1"}, false},
        // A lightmapped object whose shader has no lightmapped vertex-lit subshader draws nothing.
        {"existing lightmap, no lightmapped subshader", unlitOnly, true, 0, 0, {}, true},
    };
    const LightmapTilingOffset tiling{0.5f, 0.25f, 0.125f, 0.75f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        SetManagerInContext(ManagerContext::kLightmapSettings, c.settingsSet ? settings : nullptr);
        RenderObjectData& entry = Add("Obj", NewMaterial(ShaderText("Test/Lightmapped", c.subShaders)), -1.0f);
        entry.lightmapIndex = static_cast<uint16_t>(c.lightmapIndex);
        entry.staticBatchIndex = c.staticBatchIndex;
        m_Renderers.back().SetLightmapTilingOffset(tiling);
        Run(true);
        EXPECT_EQ(s_Log, c.expected);
        if (s_Log.empty())
            continue;
        EXPECT_EQ(GetGlobalShaderKeywords().IsEnabled(kKeywordLightmapOn), c.lightmapOn);
        if (c.lightmapOn)
        {
            // The renderer's tiling and offset, or none for a static batch (its coordinates are baked).
            const BuiltinVector& st = m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLightmapST);
            const LightmapTilingOffset expectedST = c.staticBatchIndex != 0 ? LightmapTilingOffset() : tiling;
            EXPECT_EQ(st.x, expectedST.x);
            EXPECT_EQ(st.y, expectedST.y);
            EXPECT_EQ(st.z, expectedST.z);
            EXPECT_EQ(st.w, expectedST.w);
        }
    }
}

TEST_F(VertexLitRenderLoopTest, EqualStateFormsOneRunAndMultiPassObjectsDrawAlone)
{
    struct Case
    {
        const char* what;
        std::string subShader;
        int staticBatchIndex;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // One light set-up, one pass set-up, three draws in one batch.
        {"one pass: one run", SubShaderText({PassText(1)}), 0, {"lights", "[Near,Mid,Far]:1"}},
        // Two rendering passes: every object's passes on their own, first passes first.
        {"two passes: one run each", SubShaderText({PassText(1), PassText(2, "Always")}), 0,
         {"lights", "Near:1", "lights", "Mid:1", "lights", "Far:1", "lights", "Near:2", "lights", "Mid:2", "lights",
          "Far:2"}},
        // Statically batched objects of two passes still share their runs.
        {"two passes, static batch", SubShaderText({PassText(1), PassText(2, "Always")}), 3,
         {"lights", "[Near,Mid,Far]:1", "lights", "[Near,Mid,Far]:2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Restart();
        Material* material = NewMaterial(ShaderText("Test/Runs", c.subShader));
        Add("Far", material, -9.0f).staticBatchIndex = c.staticBatchIndex;
        Add("Near", material, -1.0f).staticBatchIndex = c.staticBatchIndex;
        Add("Mid", material, -4.0f).staticBatchIndex = c.staticBatchIndex;
        m_Device.colorCalls.clear();
        Run(true);
        EXPECT_EQ(s_Log, c.expected);
    }
    // The one-pass case set its pass once for the three objects.
    Restart();
    Material* material = NewMaterial(ShaderText("Test/Once", SubShaderText({PassText(1)})));
    for (const char* name : {"A", "B", "C"})
        Add(name, material, -1.0f);
    m_Device.colorCalls.clear();
    Run(true);
    EXPECT_EQ(m_Device.colorCalls.size(), 1u);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"lights", "[A,B,C]:1"}));
}

TEST_F(VertexLitRenderLoopTest, OpaqueGroupsByMaterialFrontToBackAndTransparentDrawsBackToFront)
{
    Material* red = NewMaterial(ShaderText("Test/Red", SubShaderText({PassText(1)})));
    Material* green = NewMaterial(ShaderText("Test/Green", SubShaderText({PassText(2)})));
    Add("FarRed", red, -9.0f);
    Add("Green", green, -5.0f);
    Add("NearRed", red, -1.0f);
    Run(true);
    const std::vector<std::string> reds = {"lights", "[NearRed,FarRed]:1"};
    const std::vector<std::string> greens = {"lights", "Green:2"};
    std::vector<std::string> expected = red->GetInstanceID() < green->GetInstanceID() ? reds : greens;
    const std::vector<std::string>& second = red->GetInstanceID() < green->GetInstanceID() ? greens : reds;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(s_Log, expected);
    EXPECT_EQ(m_Device.GetViewMatrix()[14], -7.0f);

    // Back to front across materials: the far red, the green, then the near red, each its own run.
    Restart();
    m_Context.queueStart = 2501;
    m_Context.queueEnd = 5000;
    Add("NearRed", red, -1.0f, 3000);
    Add("FarRed", red, -9.0f, 3000);
    Add("Green", green, -5.0f, 3000);
    Run(false);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"lights", "FarRed:1", "lights", "Green:2", "lights", "NearRed:1"}));
}

TEST_F(VertexLitRenderLoopTest, InvokesCameraRenderablesOnceBetweenTheQueuesTheyLieBetween)
{
    Material* plain = NewMaterial(ShaderText("Test/Plain", SubShaderText({PassText(1)})));
    AddRenderable(2450);
    AddRenderable(1000);
    AddRenderable(3000);
    AddRenderable(2100);
    Add("Geometry", plain, -1.0f, 2000);
    Add("AlphaTest", plain, -1.0f, 2450);
    Run(true);
    // The two objects' state is equal, but the renderables drew in between with their own: the
    // second object sets its lights and pass again rather than continuing the first one's run.
    EXPECT_EQ(s_Log, (std::vector<std::string>{"R1000", "lights", "Geometry:1", "R2100", "R2450", "lights", "AlphaTest:1"}));

    // The same camera render: nothing is invoked twice; the transparent range, with an empty list,
    // still invokes its own.
    Restart();
    m_Context.queueStart = 2501;
    m_Context.queueEnd = 5000;
    Run(false);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"R3000"}));
}

// The loop over culling results with lights: each object's vertex lights come from its run of the
// per-object light lists, objects with the same lights share a run, and a damaged run (offsets past
// the index array) or an entry whose node the results do not hold draws unlit.
class VertexLitLightsTest : public VertexLitRenderLoopTest
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        if (Object::ClassIDToClassRecord(Light::kClassID) == nullptr)
            Light::RegisterClassID();
        VertexLitRenderLoopTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        VertexLitRenderLoopTest::SetUp();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        Light::InitializeClass();
        InitializeMessageHandlers();
        m_OwnLightManager = GetLightManagerPtr() == nullptr;
        if (m_OwnLightManager)
            CreateLightManager();
        m_Caps->maxLights = 4;
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        if (m_OwnLightManager)
            DestroyLightManager();
        Light::CleanupClass();
        GameObject::CleanupClass();
        VertexLitRenderLoopTest::TearDown();
    }
    void AddPointLight(float red, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
        m_GameObjects.push_back(gameObject);
        Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
        light.SetType(kLightPoint);
        light.SetColor(ColorRGBAf(red, 0.0f, 0.0f, 1.0f));
        light.SetRange(10.0f);
        gameObject->GetTransformPtr()->SetPosition(position);
        ActiveLight& record = m_CullResults.activeLights.lights.emplace_back();
        record.light = &light;
        record.lightType = kLightPoint;
        record.cullingMask = 0xFFFFFFFFu;
    }
    // A node of the culling results with one entry in the list; nodes must all be added before the
    // entries' pointers are taken, so the list is filled at the end (Finish).
    void AddNode(const std::string& name, float sortDepth)
    {
        m_Renderers.emplace_back(name);
        VisibleNode& node = m_CullResults.nodes.emplace_back();
        node.renderer = &m_Renderers.back();
        node.worldAABB = AABB(Vector3f::zero(), Vector3f(0.5f, 0.5f, 0.5f));
        m_Depths.push_back(sortDepth);
    }
    void Finish(Material* material)
    {
        for (size_t i = 0; i < m_CullResults.nodes.size(); ++i)
        {
            RenderObjectData entry;
            entry.material = material;
            entry.shader = material->GetShader();
            entry.queue = 2000;
            entry.sortDepth = m_Depths[i];
            entry.visibleNode = &m_CullResults.nodes[i];
            m_List.push_back(entry);
        }
    }

    ScopedGraphicsCaps m_Caps;
    std::vector<GameObject*> m_GameObjects;
    std::vector<float> m_Depths;
    bool m_OwnLightManager = false;
};

TEST_F(VertexLitLightsTest, ObjectsTakeTheirOwnLightsAndShareRunsOnlyWithTheSameOnes)
{
    AddPointLight(1.0f, Vector3f(0.0f, 1.0f, 0.0f));
    AddPointLight(0.5f, Vector3f(0.0f, -1.0f, 0.0f));
    AddNode("A", -1.0f);
    AddNode("B", -2.0f);
    AddNode("C", -3.0f);
    AddNode("Damaged", -4.0f);
    // A and B see light 0, C light 1; the damaged node's run ends past the three indices.
    m_CullResults.objectLightIndices = {0, 0, 1};
    m_CullResults.objectLightOffsets = {0, 1, 2, 3, 99};
    Material* material = NewMaterial(ShaderText("Test/Lit", SubShaderText({PassText(1)})));
    Finish(material);
    // An entry of a node the results do not hold draws unlit as well.
    Add("Stray", material, -5.0f);
    Run(true);
    EXPECT_EQ(s_Log, (std::vector<std::string>{"L0=10", "lights", "[A,B]:1", "L0=5", "lights", "C:1", "lights",
                                               "[Damaged,Stray]:1"}));
}

// Only passes that read the vertex lights split their runs by the objects' lights: an unlit pass
// (no lighting, no program reading a vertex-light value) draws the three objects in one run under
// one set-up of no lights, whatever lights each object has.
TEST_F(VertexLitLightsTest, PassesThatReadNoVertexLightShareRunsAcrossLights)
{
    AddPointLight(1.0f, Vector3f(0.0f, 1.0f, 0.0f));
    AddPointLight(0.5f, Vector3f(0.0f, -1.0f, 0.0f));
    AddNode("A", -1.0f);
    AddNode("B", -2.0f);
    AddNode("C", -3.0f);
    m_CullResults.objectLightIndices = {0, 0, 1};
    m_CullResults.objectLightOffsets = {0, 1, 2, 3};
    const auto program = [](const char* vector) {
        return std::string("Program \"vp\" { SubProgram \"gles \" { Vector 0 [") + vector + "] \"vertex text\" } } ";
    };
    const std::vector<std::string> split = {"L0=10", "lights", "[A,B]:1", "L0=5", "lights", "C:1"};
    const std::vector<std::string> shared = {"lights", "[A,B,C]:1"};
    struct Case
    {
        const char* what;
        std::string pass;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a VERTEX pass", PassText(1), split},
        {"an unlit pass", PassText(1, "Always"), shared},
        // Tagged ALWAYS: untagged, fixed-function lighting makes a VERTEX pass.
        {"fixed-function lighting", "Pass { Tags { \"LightMode\" = \"Always\" } Lighting On Color (0.1, 0, 0, 1) }", split},
        {"a program of other values", "Pass { " + program("_Tint") + "Color (0.1, 0, 0, 1) }", shared},
        {"a program reading a light's position", "Pass { " + program("orvel_LightPosition1") + "Color (0.1, 0, 0, 1) }", split},
        {"a program reading a light's attenuation", "Pass { " + program("orvel_LightAtten0") + "Color (0.1, 0, 0, 1) }", split},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Log.clear();
        m_List.clear();
        Finish(NewMaterial(ShaderText("Test/Unlit", SubShaderText({c.pass}))));
        Run(true);
        EXPECT_EQ(s_Log, c.expected);
    }
}

// The orders: each row's first entry sorts before its second, in the row's part.
TEST(VertexLitRenderSortTest, OrdersEntriesByTheirFields)
{
    struct Case
    {
        const char* what;
        bool opaque;
        RenderObjectData first, second;
        uint32_t firstPass = kVertexLitPassFirst, secondPass = kVertexLitPassFirst;
    };
    auto entry = [](int16_t layer, int16_t order, int16_t queue, float depth, int32_t staticBatch, uint16_t materialIndex,
                    uint16_t lightmap = 255) {
        RenderObjectData e;
        e.sortingLayerValue = layer;
        e.sortingOrder = order;
        e.queue = queue;
        e.sortDepth = depth;
        e.staticBatchIndex = staticBatch;
        e.materialIndex = materialIndex;
        e.lightmapIndex = lightmap;
        return e;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"negative sorting layer first", true, entry(-2, 0, 2000, 0, 0, 0), entry(1, 0, 2000, 0, 0, 0)},
        {"sorting order before queue", false, entry(0, -1, 3500, 0, 0, 0), entry(0, 3, 3000, 0, 0, 0)},
        {"queue before depth", true, entry(0, 0, 1000, -9.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 0)},
        {"opaque near first", true, entry(0, 0, 2000, -1.0f, 0, 0), entry(0, 0, 2000, -8.0f, 0, 0)},
        {"opaque first passes before depth", true, entry(0, 0, 2000, -8.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 0),
         kVertexLitPassFirst | 1u, 0u},
        {"opaque lightmap before depth", true, entry(0, 0, 2000, -8.0f, 0, 0, 0), entry(0, 0, 2000, -1.0f, 0, 0, 1)},
        {"opaque smaller static batch first", true, entry(0, 0, 2000, 0, 3, 1), entry(0, 0, 2000, 0, 9, 0)},
        {"opaque material index when not static", true, entry(0, 0, 2000, -8.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 1)},
        // Within one static batch the material index does not count: front to back decides.
        {"material index ignored in a static batch", true, entry(0, 0, 2000, -1.0f, 5, 1), entry(0, 0, 2000, -8.0f, 5, 0)},
        {"opaque pass index before depth", true, entry(0, 0, 2000, -8.0f, 0, 0), entry(0, 0, 2000, -1.0f, 0, 0), 0u, 1u},
        {"transparent far first", false, entry(0, 0, 3000, -8.0f, 0, 0), entry(0, 0, 3000, -1.0f, 0, 0)},
        {"transparent depth before first pass", false, entry(0, 0, 3000, -8.0f, 0, 0), entry(0, 0, 3000, -1.0f, 0, 0),
         1u, kVertexLitPassFirst},
        {"transparent depth before static batch", false, entry(0, 0, 3000, -8.0f, 9, 0), entry(0, 0, 3000, -1.0f, 1, 0)},
        {"transparent static batch after depth", false, entry(0, 0, 3000, -1.0f, 1, 0), entry(0, 0, 3000, -1.0f, 2, 0)},
        // A broken depth still sorts to one place: a NaN orders as the nearest of all.
        {"opaque depth NaN first", true, entry(0, 0, 2000, nan, 0, 0), entry(0, 0, 2000, 1e30f, 0, 0)},
        {"transparent depth NaN last", false, entry(0, 0, 3000, 1e30f, 0, 0), entry(0, 0, 3000, nan, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The second entry is listed first, so that only the order can put it after the first.
        const RenderObjectDataList list = {c.second, c.first};
        const VertexLitPassItem items[] = {{0, c.secondPass}, {1, c.firstPass}};
        std::vector<VertexLitSortRecord> records;
        BuildVertexLitSortRecords(list, items, 2, records);
        SortVertexLitRecords(records, c.opaque);
        EXPECT_EQ(records[0].objectIndex, 1);
        EXPECT_EQ(records[1].objectIndex, 0);
        // Strict: never both ways.
        const bool firstLess = c.opaque ? VertexLitOpaqueLess()(records[0], records[1])
                                        : VertexLitTransparentLess()(records[0], records[1]);
        const bool secondLess = c.opaque ? VertexLitOpaqueLess()(records[1], records[0])
                                         : VertexLitTransparentLess()(records[1], records[0]);
        EXPECT_TRUE(firstLess && !secondLess);
    }
}

// A vertex-light list as the loop builds it: the count, then the light references.
std::vector<uint8_t> LightList(std::initializer_list<const ActiveLight*> lights)
{
    std::vector<uint8_t> bytes(kVertexLitLightListHeaderSize + sizeof(const ActiveLight*) * lights.size(), 0);
    const int32_t count = static_cast<int32_t>(lights.size());
    std::memcpy(bytes.data(), &count, sizeof(count));
    size_t offset = kVertexLitLightListHeaderSize;
    for (const ActiveLight* light : lights)
    {
        std::memcpy(bytes.data() + offset, &light, sizeof(light));
        offset += sizeof(light);
    }
    return bytes;
}

TEST(VertexLitRenderStateTest, KeysEqualWithinTheirTolerances)
{
    const ActiveLight lights[2];
    const std::vector<uint8_t> listA = LightList({&lights[0], &lights[1]});
    const std::vector<uint8_t> sameAsA = LightList({&lights[0], &lights[1]});
    const std::vector<uint8_t> swapped = LightList({&lights[1], &lights[0]});
    const std::vector<uint8_t> shorter = LightList({&lights[0]});
    const std::vector<uint8_t> none = LightList({});
    const int material = 0, shader = 0;
    VertexLitRenderStateKey base;
    base.rendererKind = kRendererMesh;
    base.transformType = 0;
    base.invScale = 0.5f;
    base.lodFade = 0.0f;
    base.material = reinterpret_cast<const Material*>(&material);
    base.shader = reinterpret_cast<const Shader*>(&shader);
    base.subShaderIndex = 0;
    base.passIndex = 0;
    base.vertexLights = listA.data();
    base.lightmapIndex = 255;
    const float unit[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(base.lightmapTilingOffset, unit, sizeof(unit));

    struct Case
    {
        const char* what;
        void (*change)(VertexLitRenderStateKey&, const uint8_t* other);
        const std::vector<uint8_t>* otherList;
        bool equal;
    };
    const Case cases[] = {
        {"identical", [](VertexLitRenderStateKey&, const uint8_t*) {}, nullptr, true},
        {"another list with the same lights", [](VertexLitRenderStateKey& k, const uint8_t* l) { k.vertexLights = l; },
         &sameAsA, true},
        {"the same lights in another order", [](VertexLitRenderStateKey& k, const uint8_t* l) { k.vertexLights = l; },
         &swapped, false},
        {"fewer lights", [](VertexLitRenderStateKey& k, const uint8_t* l) { k.vertexLights = l; }, &shorter, false},
        {"no lights against two", [](VertexLitRenderStateKey& k, const uint8_t* l) { k.vertexLights = l; }, &none, false},
        {"no list", [](VertexLitRenderStateKey& k, const uint8_t*) { k.vertexLights = nullptr; }, nullptr, false},
        {"inverse scale within 1e-6", [](VertexLitRenderStateKey& k, const uint8_t*) { k.invScale += 0.5e-6f; }, nullptr, true},
        {"inverse scale beyond 1e-6", [](VertexLitRenderStateKey& k, const uint8_t*) { k.invScale += 4e-6f; }, nullptr, false},
        {"LOD fade within 0.0625", [](VertexLitRenderStateKey& k, const uint8_t*) { k.lodFade = 0.06f; }, nullptr, true},
        {"LOD fade beyond 0.0625", [](VertexLitRenderStateKey& k, const uint8_t*) { k.lodFade = 0.07f; }, nullptr, false},
        {"renderer kind", [](VertexLitRenderStateKey& k, const uint8_t*) { k.rendererKind = kRendererSkinnedMesh; }, nullptr, false},
        {"transform type", [](VertexLitRenderStateKey& k, const uint8_t*) { k.transformType = 4; }, nullptr, false},
        {"material", [](VertexLitRenderStateKey& k, const uint8_t*) { k.material = nullptr; }, nullptr, false},
        {"pass index", [](VertexLitRenderStateKey& k, const uint8_t*) { k.passIndex = 1; }, nullptr, false},
        {"subshader index", [](VertexLitRenderStateKey& k, const uint8_t*) { k.subShaderIndex = 1; }, nullptr, false},
        {"lightmap index", [](VertexLitRenderStateKey& k, const uint8_t*) { k.lightmapIndex = 0; }, nullptr, false},
        // Compared as words: minus zero is another offset.
        {"tiling offset word", [](VertexLitRenderStateKey& k, const uint8_t*) { k.lightmapTilingOffset[2] = -0.0f; }, nullptr, false},
        {"custom properties", [](VertexLitRenderStateKey& k, const uint8_t*) { k.customPropertiesHash = 9; }, nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VertexLitRenderStateKey other = base;
        c.change(other, c.otherList != nullptr ? c.otherList->data() : nullptr);
        EXPECT_EQ(VertexLitRenderStateEquals(base, other), c.equal);
        EXPECT_EQ(VertexLitRenderStateEquals(other, base), c.equal);
    }
    // The key before the first item equals no item's key, only itself.
    const VertexLitRenderStateKey initial;
    EXPECT_FALSE(VertexLitRenderStateEquals(initial, base));
    EXPECT_TRUE(VertexLitRenderStateEquals(initial, initial));
}
} // namespace
