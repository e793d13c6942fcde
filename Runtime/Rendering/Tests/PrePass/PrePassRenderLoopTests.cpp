// The deferred lighting loop on a recording device that makes plain surface records: the layer
// bits, the stencil classes of the base pass, which volume each light draws with and under which
// states, the passes of lightmapped lights, the light buffer's HDR and LDR forms, the entries
// handed back for the forward loop, and the camera's fall-back to forward. A process of its own:
// the other rendering tests register a stand-in under the render-texture class id.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/RenderSurface.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Keywords/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// What was drawn, in order: "A s=192" renderer A drawn under stencil reference 192; "quad" an
// immediate-mode quad; "mesh:icosphere.fbx" a light volume mesh.
std::vector<std::string> s_Log;

// The recording device that also makes surfaces, so that render textures can be created.
class PrePassTestDevice final : public QuillanTestDevice
{
public:
    // Both back surfaces are members and the base class gets pointers to them, so the device has
    // to stay at one address; the fixture keeps it behind a unique_ptr.
    PrePassTestDevice()
    {
        m_BackColor.backBuffer = 1;
        m_BackColor.colorSurface = 1;
        m_BackDepth.backBuffer = 1;
        m_BackBufferColor = &m_BackColor;
        m_BackBufferDepth = &m_BackDepth;
    }
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int, int, int, int,
                                                 uint32_t) override
    {
        return Make(texture, width, height, true);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int, int, int,
                                                 uint32_t) override
    {
        return Make(texture, width, height, false);
    }
    // Clears just the caller's handle. The surface object itself stays in m_Surfaces until the
    // device goes, so another handle to it does not dangle.
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override { surface = nullptr; }
    // Keeps the flags and colour for the tests and drops depth and stencil. It does not call the
    // base class, so a clear shows up in this list alone.
    void Clear(uint32_t flags, const float color[4], float, int) override
    {
        clears.push_back({flags, color[0], color[1], color[2], color[3]});
    }
    // Logged at the end of an immediate-mode batch, so one batch gives one "quad" line however
    // many vertices it had.
    void ImmediateEnd() override { s_Log.push_back("quad"); }
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override { ++depthCopies; }

    struct ClearCall
    {
        uint32_t flags;
        float r, g, b, a;
    };
    std::vector<ClearCall> clears;
    int depthCopies = 0;
    // The reference of the latest stencil set, or -1 when none has been made yet.
    int lastStencilRef() const { return stencilSets.empty() ? -1 : stencilSets.back().stencilRef; }
    // Null both when no stencil state was ever set and when the latest set passed a null state, so
    // callers need a single null check.
    const StencilStateDesc* lastStencil() const
    {
        return stencilSets.empty() || stencilSets.back().state == nullptr ? nullptr : &stencilSets.back().state->sourceState;
    }

private:
    // Size, texture and the colour flag are kept; format and sample arguments are dropped by the
    // callers. Each surface is its own heap object, so the raw pointer returned stays valid while
    // m_Surfaces grows. The device owns it.
    RenderSurfaceHandle Make(TextureID texture, int width, int height, bool color)
    {
        auto& surface = m_Surfaces.emplace_back(std::make_unique<RenderSurfaceBase>());
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        surface->colorSurface = color ? 1 : 0;
        return surface.get();
    }
    RenderSurfaceBase m_BackColor;
    RenderSurfaceBase m_BackDepth;
    std::vector<std::unique_ptr<RenderSurfaceBase>> m_Surfaces;
};

// The cast holds only while the fixture's device is the process's device, that is between SetUp
// and TearDown.
PrePassTestDevice& Device() { return static_cast<PrePassTestDevice&>(GetGfxDevice()); }

// Turns the stencil state in force at the moment of a draw into a log suffix: reference 192 with
// the stencil enabled gives " s=192". With no state, or a disabled one, it gives an empty string
// and the log line is the bare name.
std::string StencilNote()
{
    const StencilStateDesc* state = Device().lastStencil();
    return state != nullptr && state->stencilEnable ? " s=" + std::to_string(Device().lastStencilRef()) : "";
}

// A renderer that draws nothing and logs its name with the stencil note instead. The note is read
// inside Render, so it shows the state the loop had set for that very draw.
class NamedRenderer final : public BaseRenderer
{
public:
    NamedRenderer(std::string name, int layer) : BaseRenderer(kRendererMesh), m_Name(std::move(name)), m_Layer(layer) {}
    void Render(int, const VertexChannelBindings&) override { s_Log.push_back(m_Name + StencilNote()); }
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    // Wraps whatever m_Material holds at the time of the call, so a test can set the material
    // after the renderer is already in a node.
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(m_Material); }
    std::string m_Name;
    int m_Layer;
    // What replacement-shader draws find on the renderer (none unless a test sets it).
    Material* m_Material = nullptr;
};

// A mesh stand-in: any object will do, the draw call records its name.
class VolumeMesh final : public Object
{
public:
    static constexpr int kClassID = 43; // the mesh class id: meshes live above this layer
    VolumeMesh(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, 0, "TestVolumeMesh", sizeof(VolumeMesh), &ProduceObjectOfClass<VolumeMesh>,
                                  false);
    }
    std::string m_Name;
};

// The cast relies on the fixture handing the loop VolumeMesh objects and no others as light
// volumes.
void RecordMeshDraw(Object& mesh, const VertexChannelBindings&, const Matrix4x4f&)
{
    s_Log.push_back("mesh:" + static_cast<VolumeMesh&>(mesh).m_Name);
}

constexpr const char* kErrorSource = "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }";
// One pass for each of the loop's two geometry steps, so an object with this shader is drawn by
// the loop and is not handed back.
constexpr const char* kDeferredSource =
    "Shader \"Test/Deferred\" { SubShader { "
    "Pass { Tags { \"LightMode\" = \"PrePassBase\" } Color (0.1, 0, 0, 1) } "
    "Pass { Tags { \"LightMode\" = \"PrePassFinal\" } Color (0.2, 0, 0, 1) } } }";
// Has no PrePassBase or PrePassFinal pass, which is what makes the loop hand such an entry back
// for forward rendering.
constexpr const char* kForwardSource =
    "Shader \"Test/Forward\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (0.3, 0, 0, 1) } } }";
constexpr const char* kLightingSource =
    "Shader \"Hidden/Internal-PrePassLighting\" { SubShader { Pass { Color (0.5, 0, 0, 1) } Pass { Color (0.6, 0, 0, 1) } } }";

class PrePassRenderLoopTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Class registration lasts for the whole process, while this function runs again when the
        // suite is repeated, as with --gtest_repeat. The flag keeps the classes from being
        // registered twice.
        static bool s_Registered = false;
        if (s_Registered)
            return;
        s_Registered = true;
        GameObject::RegisterClassID();
        Component::RegisterClassID();
        Transform::RegisterClassID();
        Behaviour::RegisterClassID();
        Camera::RegisterClassID();
        Light::RegisterClassID();
        Shader::RegisterClassID();
        Material::RegisterClassID();
        ScriptMapper::RegisterClassID();
        RenderTexture::RegisterClassID();
        RegisterClassCallbacks(VolumeMesh::kClassID, &VolumeMesh::RegisterClass, nullptr, nullptr, nullptr);
        Object::InitializeAllClasses();
    }

    void SetUp() override
    {
        // The capabilities are a process-wide global which SetUp and some tests overwrite;
        // TearDown puts this copy back, even after a test that stopped halfway through its
        // changes.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.renderTextures = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.maxRenderTextureSize = 2048;
        gGraphicsCaps.depthTextures = true;
        gGraphicsCaps.packedDepthStencil = true;
        gGraphicsCaps.deferredLighting = true;
        gGraphicsCaps.shaderLevel = 30;
        for (int i = 0; i < GraphicsCaps::kRenderTextureFormatCount; ++i)
            gGraphicsCaps.renderTextureFormats[i] = true;
        // The device is installed before the managers, shaders and textures below are made, and
        // TearDown removes it after they are gone.
        m_Device = std::make_unique<PrePassTestDevice>();
        SetGfxDevice(m_Device.get());

        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        m_SavedKeywords = GetGlobalShaderKeywords();
        // The error shader is created under the instance ID that belongs to file ID 17 of the
        // default resources, so a lookup of that ID finds this object in memory. The persistent
        // manager has to exist by now, since it supplies the ID.
        const int errorID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17);
        NewShader(kErrorSource, errorID);
        // Not added to m_Objects: TearDown destroys the mapper by itself, after first taking it
        // out of the manager context.
        m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        SetManagerInContext(ManagerContext::kScriptMapper, m_Mapper);
        // Registered under the name the loop asks for; the tests that need further hidden shaders
        // add them to the same mapper later.
        m_Mapper->AddShader(NewShader(kLightingSource), "Hidden/Internal-PrePassLighting");
        CreateRenderManager();
        CreateLightManager();
        GameObject::InitializeClass();
        InitRenderBufferManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 32.0f));
        // Temporary textures of the camera's size: the camera's 64 x 32 pixels.
        RenderTextureCalls textureCalls;
        textureCalls.getCurrentCameraPixelRect = [](int rect[4]) {
            rect[0] = rect[1] = 0;
            rect[2] = 64;
            rect[3] = 32;
            return true;
        };
        SetRenderTextureCalls(&textureCalls);

        GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(cameraObject);
        // The requested component sits at index 1 of the new game object, not at 0; NewLight
        // relies on the same layout.
        m_Camera = static_cast<Camera*>(cameraObject->GetComponentAtIndex(1));
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Context.camera = m_Camera;
        m_Context.cullResults = &m_CullResults;
        m_Context.renderLoop = &m_Camera->GetRenderLoop();
        // Without a shadow-culling state the shadow distance is 0, which the base pass test uses
        // to put objects in or out of range by their view distance alone.
        m_Context.shadowCullState = nullptr;

        for (int i = 0; i < kLightVolumeMeshCount; ++i)
        {
            auto* mesh = static_cast<VolumeMesh*>(Object::Produce(VolumeMesh::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
            mesh->m_Name = kLightVolumeMeshNames[i];
            m_Objects.push_back(mesh->GetInstanceID());
            SetLightVolumeMeshForTests(i, mesh);
        }
        PrePassMeshCalls calls;
        calls.drawMesh = &RecordMeshDraw;
        SetPrePassMeshCalls(&calls);
        // The log is shared by the whole file, so lines written during setup or by an earlier test
        // must not reach this one.
        s_Log.clear();
    }

    // Undoes SetUp from the users down to what they use. The camera's buffers are released while
    // the camera and the render buffer manager still exist, objects go before the managers, and
    // the device goes last.
    void TearDown() override
    {
        m_Camera->GetRenderLoop().ReleaseTempBuffers();
        SetPrePassMeshCalls(nullptr);
        CleanupPrePassRenderLoop();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        CleanupRenderBufferManager();
        // Newest first, so an object goes before the older ones it may refer to, such as a
        // material before its shader.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
        Object::DestroySingleObject(m_Mapper);
        GameObject::CleanupClass();
        DestroyLightManager();
        DestroyRenderManager();
        GetGlobalShaderKeywords() = m_SavedKeywords;
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        SetBaseFolder(m_SavedBaseFolder);
        SetRenderTextureCalls(nullptr);
        // The global pointer is cleared before the device is freed, so it never points at a dead
        // object.
        SetGfxDevice(nullptr);
        m_Device.reset();
        gGraphicsCaps = m_SavedCaps;
        s_Log.clear();
    }

    Shader* NewShader(const std::string& source, int instanceID = 0) { return NewTestShader(m_Objects, source, instanceID); }
    Material* NewMaterial(const std::string& source) { return NewTestMaterial(m_Objects, source); }
    // Builds the chain the loop follows: list entry to visible node to renderer. The object sits
    // at z = -viewDistance with half extents of 0.5, so at 0.2 its box spans z from -0.7 to 0.3
    // and reaches the camera, while at 5 it lies well in front. The entry is returned so that a
    // test can adjust further fields.
    RenderObjectData& Add(const std::string& name, Material* material, float viewDistance = 5.0f, int layer = 0)
    {
        m_Renderers.emplace_back(name, layer);
        VisibleNode& node = m_Nodes.emplace_back();
        node.renderer = &m_Renderers.back();
        node.worldAABB = AABB(Vector3f(0, 0, -viewDistance), Vector3f(0.5f, 0.5f, 0.5f));
        RenderObjectData entry;
        entry.material = material;
        entry.shader = material->GetShader();
        entry.queue = 2000;
        entry.sortDepth = -viewDistance;
        entry.viewDistance = viewDistance;
        entry.visibleNode = &node;
        m_List.push_back(entry);
        return m_List.back();
    }
    Light& NewLight(LightType type)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Light", {Light::kClassID});
        m_GameObjects.push_back(gameObject);
        Light& light = *static_cast<Light*>(gameObject->GetComponentAtIndex(1));
        light.SetType(type);
        // The type was changed just above, so the data derived from it is brought up to date
        // before the light is used.
        light.RecalculateDerivedData();
        return light;
    }
    // Fills in by hand what light culling would have supplied. The width stays at 0.2 and a test
    // varies the height, so the height alone decides the choice of mesh.
    ActiveLight& AddActiveLight(Light& light, float rectHeight = 0.2f)
    {
        ActiveLight& active = m_Lights.lights.emplace_back();
        active.light = &light;
        active.lightType = light.GetType();
        active.screenRect[2] = 0.2f;
        active.screenRect[3] = rectHeight;
        return active;
    }
    // Sets up the camera, then runs the loop once over the current list and lights. The list and
    // the lights carry over to the next run and the leftovers start empty, so their size counts
    // this run alone. The depth pointers and m_OwnDepth are passed on as the last run left them.
    void Run()
    {
        m_Camera->SetupRender(GetGfxDevice(), 0);
        m_Leftovers.clear();
        DoPrePassRenderLoop(m_Context, m_List, m_Leftovers, m_Depth, m_DepthNormals, m_MainShadow, m_Lights, m_OwnDepth);
    }

    std::unique_ptr<PrePassTestDevice> m_Device;
    GraphicsCaps m_SavedCaps;
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    ShaderKeywordSet m_SavedKeywords;
    ScriptMapper* m_Mapper = nullptr;
    // Instance IDs in order of creation, which TearDown walks backwards.
    std::vector<int> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    Camera* m_Camera = nullptr;
    // Deques, because nodes and list entries hold pointers to these elements and appending to a
    // deque does not move the existing ones. A vector would leave those pointers dangling when it
    // grows.
    std::deque<NamedRenderer> m_Renderers;
    std::deque<VisibleNode> m_Nodes;
    RenderObjectDataList m_List;
    RenderObjectDataList m_Leftovers;
    CullResults m_CullResults;
    ActiveLights m_Lights;
    RenderLoopContext m_Context;
    RenderTexture* m_Depth = nullptr;
    RenderTexture* m_DepthNormals = nullptr;
    RenderTexture* m_MainShadow = nullptr;
    bool m_OwnDepth = false;
};

// Bits are given out in order of layer number: layers 2, 5, 9 and 20 get 3, 2, 1 and 0. Layer 31
// is the fifth and gets -1, yet the count is 5, so the count covers the layers in the mask and not
// just those with a bit.
TEST(LightLayerStencilBits, TheFirstFourLayersOfTheMaskGetBitsThreeToZeroAndTheRestNone)
{
    LightLayerStencilBits bits;
    BuildLightLayerStencilBits((1u << 2) | (1u << 5) | (1u << 9) | (1u << 20) | (1u << 31), bits);
    EXPECT_EQ(bits.count, 5);
    EXPECT_EQ(bits.bits[2], 3);
    EXPECT_EQ(bits.bits[5], 2);
    EXPECT_EQ(bits.bits[9], 1);
    EXPECT_EQ(bits.bits[20], 0);
    EXPECT_EQ(bits.bits[31], -1);
    EXPECT_EQ(bits.bits[0], -1);

    // The same struct is used again, so this also shows that a call overwrites old results:
    // bits[2] was 3 and has to become -1.
    BuildLightLayerStencilBits(0, bits);
    EXPECT_EQ(bits.count, 0);
    for (int bit : bits.bits)
        EXPECT_EQ(bit, -1);
}

// The expected values are built from separate bits: 0x80 is in each, 0x40 is added for realtime
// lit objects and 0x20 for those beyond the shadow range. A realtime object in range gives 0xC0,
// logged as "D s=192"; a lightmapped one out of range gives 0x80 + 0x20 = 0xA0, logged as "D
// s=160".
TEST_F(PrePassRenderLoopTest, BasePassMarksEachObjectsLightingClassAndHandsBackForwardOnlyEntries)
{
    Material* deferred = NewMaterial(kDeferredSource);
    Material* forward = NewMaterial(kForwardSource);
    struct Case
    {
        const char* what;
        int lightmapIndex;
        float viewDistance;
        int expectedStencil;
    };
    // The camera's shadow distance is 0 without a shadow-culling state: any object beyond its own
    // extent is out of range.
    const Case cases[] = {
        {"realtime lit, inside the shadow range", 255, 0.2f, 0xC0},
        {"lightmapped, inside the shadow range", 3, 0.2f, 0x80},
        {"realtime lit, beyond the shadow range", 255, 5.0f, 0xE0},
        {"lightmapped, beyond the shadow range", 3, 5.0f, 0xA0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Log.clear();
        // Empties the list alone; renderers and nodes of earlier cases stay in their deques,
        // unreferenced, until the test ends.
        m_List.clear();
        Add("D", deferred, c.viewDistance).lightmapIndex = static_cast<uint16_t>(c.lightmapIndex);
        Add("F", forward, c.viewDistance);
        Run();
        ASSERT_FALSE(s_Log.empty());
        // The first line of the log is the base pass draw of D. Had F been drawn in that pass
        // ahead of D, or D under another class, this would fail.
        EXPECT_EQ(s_Log.front(), "D s=" + std::to_string(c.expectedStencil));
        ASSERT_EQ(m_Leftovers.size(), 1u);
        EXPECT_EQ(m_Leftovers[0].material, forward);
        m_Camera->GetRenderLoop().ReleaseTempBuffers();
    }
}

// Heights of 0.3 and 0.2 lie on either side of the point where the loop changes from the finer
// sphere to the coarser one. When the light encloses the near plane its front faces may be clipped
// away, so the back faces are drawn with a greater-than depth test.
TEST_F(PrePassRenderLoopTest, PointLightsPickTheirSphereByScreenHeightAndEnclosingTheNearPlaneFlipsCullAndDepthTest)
{
    Material* deferred = NewMaterial(kDeferredSource);
    Add("D", deferred, 0.2f);
    Light& light = NewLight(kLightPoint);
    struct Case
    {
        const char* what;
        float rectHeight;
        bool intersectsNear;
        const char* mesh;
        int cull;
        int depthFunc;
    };
    const Case cases[] = {
        {"0.3 of the screen", 0.3f, false, "mesh:icosphere.fbx", kCullBack, kFuncLEqual},
        {"0.2 of the screen", 0.2f, false, "mesh:icosahedron.fbx", kCullBack, kFuncLEqual},
        {"around the near plane", 0.9f, true, "mesh:icosphere.fbx", kCullFront, kFuncGreater},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Lights.Reset();
        ActiveLight& active = AddActiveLight(light, c.rectHeight);
        // Set directly, as no light culling runs here; the light's real position and range have no
        // say in it.
        active.intersectsNear = c.intersectsNear;
        s_Log.clear();
        m_Device->depthSets.clear();
        m_Device->rasterSets.clear();
        Run();
        // The realtime light away from the clip planes marks its volume first, then lights it.
        std::vector<std::string> meshes;
        for (const std::string& line : s_Log)
            if (line.rfind("mesh:", 0) == 0)
                meshes.push_back(line);
        ASSERT_FALSE(meshes.empty());
        // The lighting draw follows the marking draw, so the last mesh is the one that lights.
        EXPECT_EQ(meshes.back(), c.mesh);
        EXPECT_EQ(meshes.size(), c.intersectsNear ? 1u : 2u);
        // The light pass's states are the last set before the final pass's first draw.
        bool found = false;
        // The last raster set is left out, and a match at any earlier one is enough. Writing i + 1
        // < size() instead of i < size() - 1 avoids the unsigned wrap-around when nothing was set.
        for (size_t i = 0; i + 1 < m_Device->rasterSets.size(); ++i)
            if (m_Device->rasterSets[i]->sourceState.cullMode == c.cull)
                found = true;
        EXPECT_TRUE(found);
        found = false;
        for (const DeviceDepthState* depth : m_Device->depthSets)
            if (depth->sourceState.depthFunc == c.depthFunc && !depth->sourceState.depthWrite)
                found = true;
        EXPECT_TRUE(found);
        m_Camera->GetRenderLoop().ReleaseTempBuffers();
    }
}

// A directional light has no volume mesh and is drawn as a quad, so the number of "quad" lines is
// the number of its passes. Any other full-screen quad in the loop would be counted too and change
// the expected numbers.
TEST_F(PrePassRenderLoopTest, LightmappedLightsDrawOnePassOrTwoWithDualLightmaps)
{
    Material* deferred = NewMaterial(kDeferredSource);
    Add("D", deferred, 0.2f);
    Light& light = NewLight(kLightDirectional);
    struct Case
    {
        const char* what;
        int kind;
        int expectedQuads;
    };
    // The settings' lightmaps mode is single without lightmap settings.
    const Case cases[] = {
        {"realtime only", kLightmappingRealtimeOnly, 1},
        {"auto with single lightmaps", kLightmappingAuto, 1},
        {"baked only", kLightmappingBakedOnly, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Lights.Reset();
        // The kind is set on the active light, the copy made for this frame, and not on the Light
        // component.
        AddActiveLight(light).lightmappingKind = c.kind;
        s_Log.clear();
        Run();
        int quads = 0;
        for (const std::string& line : s_Log)
            quads += line == "quad" ? 1 : 0;
        EXPECT_EQ(quads, c.expectedQuads);
        m_Camera->GetRenderLoop().ReleaseTempBuffers();
    }
}

// With no lights the loop still has to supply a light buffer, cleared to the value that means no
// light for the blending in use. The expectations follow GetUsingHDR and not the requested
// setting, so they hold even if the camera declines HDR.
TEST_F(PrePassRenderLoopTest, WithoutLightsTheLightBufferHoldsNoLightForHDRAndLDR)
{
    Material* deferred = NewMaterial(kDeferredSource);
    Add("D", deferred, 0.2f);
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        m_Camera->SetHDR(hdr);
        // Drops the clears of the previous round, which could otherwise satisfy the search below.
        m_Device->clears.clear();
        Run();
        const bool usingHDR = m_Camera->GetUsingHDR();
        // The fallback light buffer's clear: black with HDR (lights add), white without (lights
        // multiply).
        bool found = false;
        for (const PrePassTestDevice::ClearCall& clear : m_Device->clears)
            if (clear.flags == kGfxClearColor && clear.r == (usingHDR ? 0.0f : 1.0f) && clear.a == (usingHDR ? 0.0f : 1.0f))
                found = true;
        EXPECT_TRUE(found);
        EXPECT_EQ(GetGlobalShaderKeywords().IsEnabled(kKeywordHDRLightPrepassOn), usingHDR);
        m_Camera->GetRenderLoop().ReleaseTempBuffers();
    }
}

// Each condition is switched off alone and restored before the next, so a fall-back has one
// possible cause. The requested path is set once and never changed; GetRenderingPath works out the
// usable path from the capabilities at each call.
TEST_F(PrePassRenderLoopTest, ADeferredCameraFallsBackToForwardWithoutRenderTexturesOrDeviceSupport)
{
    m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
    EXPECT_EQ(m_Camera->GetRenderingPath(), kRenderPathDeferredLighting);
    gGraphicsCaps.renderTextures = false;
    EXPECT_EQ(m_Camera->GetRenderingPath(), kRenderPathForward);
    gGraphicsCaps.renderTextures = true;
    gGraphicsCaps.deferredLighting = false;
    EXPECT_EQ(m_Camera->GetRenderingPath(), kRenderPathForward);
    gGraphicsCaps.deferredLighting = true;
    // The capabilities are back on by now, so the orthographic projection alone causes this
    // fall-back.
    m_Camera->SetOrthographic(true);
    EXPECT_EQ(m_Camera->GetRenderingPath(), kRenderPathForward);
}

TEST_F(PrePassRenderLoopTest, ADeferredCameraAskedForDepthNormalsMakesThemFromTheBuffersWithoutASeparatePass)
{
    Material* deferred = NewMaterial(kDeferredSource);
    Add("D", deferred, 0.2f);
    m_Camera->SetDepthTextureMode(kDepthTexDepthNormalsBit);
    // The bit is dropped from the effective mode for this path, which is what keeps the camera
    // from drawing a separate pass.
    EXPECT_EQ(m_Camera->GetEffectiveDepthTextureMode(kRenderPathDeferredLighting) & kDepthTexDepthNormalsBit, 0u);
    // Without the combine shader the step is skipped, silently: no depth-normals texture.
    {
        CapturedReports reports;
        Run();
        EXPECT_EQ(m_DepthNormals, nullptr);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
    }
    // Added after a run without it, so the second run also shows that the loop looks the shader up
    // again after failing to find it.
    m_Mapper->AddShader(NewShader("Shader \"Hidden/Internal-CombineDepthNormals\" { SubShader { Pass { Color (0.7, 0, 0, 1) } } }"),
                        "Hidden/Internal-CombineDepthNormals");
    // The counter runs on across runs and the first run may have raised it, so the check below
    // compares with this value and not with 0.
    const int depthCopies = m_Device->depthCopies;
    Run();
    ASSERT_NE(m_DepthNormals, nullptr);
    EXPECT_EQ(m_Device->depthCopies, depthCopies + 1);
    EXPECT_NE(m_Depth, nullptr);
    EXPECT_TRUE(m_OwnDepth);
}

// The forward entries' depth joins the depth texture through "Hidden/Camera-DepthTexture"; without
// that shader the step is skipped, silently, and the entries are still handed back.
TEST_F(PrePassRenderLoopTest, WithoutTheDepthShaderTheForwardEntriesSkipTheDepthTexture)
{
    Add("D", NewMaterial(kDeferredSource), 0.2f);
    // A source of its own, because kForwardSource has no RenderType tag and the replacement shader
    // below selects its subshader by that tag.
    Material* forward = NewMaterial("Shader \"Test/ForwardOpaque\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } "
                                    "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (0.3, 0, 0, 1) } } }");
    Add("F", forward, 0.3f);
    // Add has just appended F, so back() is its renderer. The replacement draw takes the material
    // from the renderer and not from the list entry, so it has to be set here as well.
    m_Renderers.back().m_Material = forward;
    m_Camera->SetDepthTextureMode(kDepthTexDepthBit);
    const auto forwardDraws = [] {
        // A prefix test, so F is counted with or without a stencil note after its name.
        return std::count_if(s_Log.begin(), s_Log.end(), [](const std::string& line) { return line.rfind("F", 0) == 0; });
    };
    {
        CapturedReports reports;
        Run();
        EXPECT_EQ(forwardDraws(), 0);
        EXPECT_TRUE(reports.Empty()) << reports.Text();
        ASSERT_EQ(m_Leftovers.size(), 1u);
    }
    m_Mapper->AddShader(NewShader("Shader \"Hidden/Camera-DepthTexture\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } "
                                  "Pass { Color (0.9, 0, 0, 1) } } }"),
                        "Hidden/Camera-DepthTexture");
    // Leaves the draws of the second run alone in the log, so the count of 1 below is for that
    // run.
    s_Log.clear();
    Run();
    EXPECT_EQ(forwardDraws(), 1) << "the forward entry drawn into the depth once";
    EXPECT_EQ(m_Leftovers.size(), 1u);
}

// A forward camera asked for the depth-normals texture draws its visible objects once more with
// "Hidden/Camera-DepthNormalTexture" into a texture of its own; a deferred camera asked for it
// draws no such pass (its loop makes the texture from its buffers).
TEST_F(PrePassRenderLoopTest, OnlyAForwardCameraDrawsASeparateDepthNormalsPass)
{
    Material* opaque = NewMaterial("Shader \"Test/ForwardOpaque\" { SubShader { Tags { \"RenderType\" = \"Opaque\" } "
                                   "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (0.3, 0, 0, 1) } } }");
    m_Mapper->AddShader(NewShader("Shader \"Hidden/Camera-DepthNormalTexture\" { SubShader { Tags { \"RenderType\" = "
                                  "\"Opaque\" } Pass { Color (0.5, 0.5, 1, 1) } } }"),
                        "Hidden/Camera-DepthNormalTexture");
    // Built by hand and not with Add, since UpdateDepthTextures takes culling results and not the
    // sorted list.
    NamedRenderer& renderer = m_Renderers.emplace_back("F", 0);
    renderer.m_Material = opaque;
    CullResults results;
    VisibleNode& node = results.nodes.emplace_back();
    node.renderer = &renderer;
    node.worldAABB = AABB(Vector3f(0, 0, -5), Vector3f(0.5f, 0.5f, 0.5f));
    m_Camera->SetDepthTextureMode(kDepthTexDepthNormalsBit);
    const auto draws = [] {
        return std::count_if(s_Log.begin(), s_Log.end(), [](const std::string& line) { return line.rfind("F", 0) == 0; });
    };

    m_Camera->SetRenderingPath(kRenderPathForward);
    m_Camera->UpdateDepthTextures(GetGfxDevice(), results);
    EXPECT_EQ(draws(), 1);
    RenderTexture* depthNormals = m_Camera->GetDepthNormalsTexture();
    ASSERT_NE(depthNormals, nullptr);
    EXPECT_EQ(depthNormals->GetColorFormat(), kRTFormatARGB32);
    EXPECT_EQ(m_Camera->GetDepthTexture(), nullptr) << "not asked for";
    ASSERT_FALSE(Device().clears.empty());
    EXPECT_EQ(Device().clears.back().b, 1.0f) << "cleared to (0.5, 0.5, 1, 1)";
    EXPECT_EQ(Device().clears.back().r, 0.5f);
    m_Camera->ReleaseDepthTextures();
    EXPECT_EQ(m_Camera->GetDepthNormalsTexture(), nullptr);
    // A count of 0 shows that the release gave the temporary texture back to the manager and did
    // not just forget the pointer.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);

    s_Log.clear();
    m_Camera->SetRenderingPath(kRenderPathDeferredLighting);
    // Makes sure the camera has not fallen back to forward; the checks below would then be testing
    // the wrong path.
    ASSERT_EQ(m_Camera->GetRenderingPath(), kRenderPathDeferredLighting);
    m_Camera->UpdateDepthTextures(GetGfxDevice(), results);
    EXPECT_EQ(draws(), 0);
    EXPECT_EQ(m_Camera->GetDepthNormalsTexture(), nullptr);
    // The deferred call must not take a buffer either, not even one it leaves unused.
    EXPECT_EQ(GetRenderBufferManager().GetTakenCount(), 0);
}
} // namespace
