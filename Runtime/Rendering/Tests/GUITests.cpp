// The screen-space GUI: GUI textures (screen rect, rounding, the nine-slice grid, the property
// sheet and its padding correction, the stored form), the GUI layer's draw and hit test through a
// camera with the element registry's pending changes, the camera's render calling the layer, and
// the immediate DrawGUITexture.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/TestSupport/MemoryDynamicVBO.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GUIElement.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/TestClassRegistration.h"
#include "Runtime/Rendering/Tests/TestShaderAssets.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Quillan/PropertySheet.h"
#include "Runtime/Shaders/Quillan/QuillanRuntime.h"
#include "Runtime/Shaders/Quillan/Tests/QuillanTestDevice.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

namespace
{
// A 2D texture whose data and device sizes the test sets (the device copy may be padded). It
// stands under the id of a 2D texture kind that no other class of this program registers.
class GUITestTexture final : public Texture
{
public:
    static constexpr int kClassID = kWebCamTextureClassID;
    GUITestTexture(MemoryLabel label, ObjectCreationMode mode) : Texture(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    int GetDimension() const override { return 2; }
    bool HasMipMap() const override { return m_MipMap; }
    // As a 2D texture decides it: the device's support for such sizes.
    bool IsNonPowerOfTwoAllowed() const override { return IsNPOTTextureAllowed(m_MipMap); }
    void SetMipMap(bool mipMap) { m_MipMap = mipMap; }
    int GetDataWidth() const override { return m_DataWidth; }
    int GetDataHeight() const override { return m_DataHeight; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    void SetSizes(int dataWidth, int dataHeight, int glWidth, int glHeight)
    {
        m_DataWidth = dataWidth;
        m_DataHeight = dataHeight;
        m_GLWidth = glWidth;
        m_GLHeight = glHeight;
        UpdateTexelSize();
    }
    static void RegisterClass()
    {
        Object::RegisterClassInfo(kClassID, Texture::kClassID, "WebCamTexture", sizeof(GUITestTexture),
                                  &ProduceObjectOfClass<GUITestTexture>, false);
    }

private:
    int m_DataWidth = 16;
    int m_DataHeight = 16;
    int m_GLWidth = 16;
    int m_GLHeight = 16;
    bool m_MipMap = false;
};

// One chunk the device drew: the pass that drew it (the red of the pass colour, in tenths), its
// vertices and indices, and the projection it was drawn under.
struct GUIDraw
{
    int pass;
    std::vector<GUITextureVertex> vertices;
    std::vector<uint16_t> indices;
    Matrix4x4f projection;
};

class GUIRecordingDevice;

class GUIRecordingVBO final : public MemoryDynamicVBO
{
public:
    explicit GUIRecordingVBO(GUIRecordingDevice& device) : m_Device(device) {}
    void DrawChunk(const VertexChannelBindings&) override;

private:
    GUIRecordingDevice& m_Device;
};

class GUIRecordingDevice final : public QuillanTestDevice
{
public:
    // As the null renderer: the built-in textures are made without uploads.
    GUIRecordingDevice() : QuillanTestDevice(kGfxRendererNull), vbo(*this) {}
    DynamicVBO& GetDynamicVBO() override { return vbo; }
    int PassTenths() const
    {
        return colorCalls.empty() ? -1 : static_cast<int>(std::lround(colorCalls.back().color[0] * 10.0f));
    }

    std::vector<GUIDraw> draws;
    GUIRecordingVBO vbo;
};

void GUIRecordingVBO::DrawChunk(const VertexChannelBindings&)
{
    ASSERT_EQ(m_Stride, sizeof(GUITextureVertex)) << "position, colour, uv";
    GUIDraw draw{m_Device.PassTenths(), {}, {}, {}};
    draw.vertices.resize(m_VertexCount);
    std::memcpy(draw.vertices.data(), vertices.data(), m_VertexCount * sizeof(GUITextureVertex));
    draw.indices.assign(indices.begin(), indices.begin() + m_IndexCount);
    std::memcpy(draw.projection.m_Data, m_Device.GetProjectionMatrix(), sizeof(draw.projection.m_Data));
    m_Device.draws.push_back(draw);
}

// The built-in GUI texture shader's stand-in: two fixed-function passes, told apart by their
// colours (1 and 2 tenths of red).
constexpr const char* kGUIShaderSource =
    "Shader \"Hidden/Internal-GUITexture\" { Properties { _MainTex (\"Texture\", 2D) = \"white\" {} } SubShader { "
    "Pass { Color (0.1, 0, 0, 1) SetTexture [_MainTex] { combine texture } } "
    "Pass { Color (0.2, 0, 0, 1) SetTexture [_MainTex] { combine texture } } } }";
constexpr int kGUIShaderLocalID = 9002;

class GUITest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        EnsureCameraTestClassesRegistered();
        RegisterMissingTestClasses({{Material::kClassID, &Material::RegisterClass},
                                    {GUILayer::kClassID, &GUILayer::RegisterClass},
                                    {GUITexture::kClassID, &GUITexture::RegisterClass},
                                    {GUITestTexture::kClassID, &GUITestTexture::RegisterClass}});
    }
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        GameObject::InitializeClass();
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 320.0f, 480.0f));
        // The camera renders draw no scene: the render loop is not what these tests look at.
        GetRenderManager().SetCameraRenderFunction([](Camera&, const CullResults&, void*) {}, nullptr);
        GUILayer::InitializeClass();
        GUITexture::InitializeClass();
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        InitBuiltinTextures();
        // The built-in error shader (local id 17), which materials fall back to.
        NewTestShader(m_Objects, "Shader \"Hidden/TestError\" { SubShader { Pass { Color (1, 0, 1, 1) } } }",
                      GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 17));
        const int shaderID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, kGUIShaderLocalID);
        m_Shader = NewTestShader(m_Objects, kGUIShaderSource, shaderID);
        m_MainTex = FastPropertyName("_MainTex").index;
    }
    void TearDown() override
    {
        Texture::SetMasterTextureLimit(0, false);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        GUITexture::CleanupClass();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::DestroyByInstanceID(*it);
        Shader::CleanupErrorShader();
        CleanupBuiltinTextures();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        Quillan::CleanupQuillanRuntime();
        SetBaseFolder(m_SavedBaseFolder);
        GUILayer::CleanupClass();
        DestroyRenderManager();
        UnregisterRenderingServices();
        Camera::CleanupClass();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    GUITestTexture* NewTexture(int width, int height, int glWidth = -1, int glHeight = -1)
    {
        auto* texture =
            static_cast<GUITestTexture*>(Object::Produce(GUITestTexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->SetSizes(width, height, glWidth < 0 ? width : glWidth, glHeight < 0 ? height : glHeight);
        m_Objects.push_back(texture->GetInstanceID());
        return texture;
    }
    // A GUI texture on a game object of its own at the position (viewport units, z the draw order),
    // scale 0, covering the pixel inset.
    GUITexture* NewElement(Texture* texture, const Vector3f& position, const Rectf& inset, int layer = 0)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("GUI", {GUITexture::kClassID});
        m_GameObjects.push_back(gameObject);
        gameObject->SetLayer(layer);
        Transform* transform = gameObject->GetTransformPtr();
        transform->SetLocalPosition(position);
        transform->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
        auto* element = static_cast<GUITexture*>(gameObject->GetComponentExactClassID(GUITexture::kClassID));
        element->SetPixelInset(inset);
        element->SetTexture(texture);
        return element;
    }
    // A camera with a GUI layer over the normalized viewport rect.
    GUILayer* NewLayer(const Rectf& viewport = Rectf(0.0f, 0.0f, 1.0f, 1.0f))
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID, GUILayer::kClassID});
        m_GameObjects.push_back(gameObject);
        m_Camera = static_cast<Camera*>(gameObject->GetComponentExactClassID(Camera::kClassID));
        m_Camera->SetNormalizedViewportRect(viewport);
        return static_cast<GUILayer*>(gameObject->GetComponentExactClassID(GUILayer::kClassID));
    }
    // The element each draw came from, told by the x of its first vertex (the tests place them
    // apart), first pass only.
    std::vector<float> DrawnLefts() const
    {
        std::vector<float> lefts;
        for (const GUIDraw& draw : m_Device.draws)
            if (draw.pass == 1)
                lefts.push_back(draw.vertices[0].position.x);
        return lefts;
    }
    const float* MainTexST(const Quillan::PropertySheet* sheet) const
    {
        const Quillan::PropertySheet::TexEnvEntry* entry = sheet != nullptr ? sheet->GetTexEnvEntry(m_MainTex) : nullptr;
        return entry != nullptr ? entry->st : nullptr;
    }

    GUIRecordingDevice m_Device;
    ScopedQuillanTestDevice m_ScopedDevice{m_Device};
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    std::vector<int> m_Objects;
    std::vector<GameObject*> m_GameObjects;
    Shader* m_Shader = nullptr;
    Camera* m_Camera = nullptr;
    int m_MainTex = -1;
    int m_ObjectCountAtStart = 0;
};

// --- The element -------------------------------------------------------------------------------

TEST(GUITextureRounding, HalvesRoundUpAndNegativeValuesFloorWithoutOverflow)
{
    const struct
    {
        float value;
        int rounded;
    } cases[] = {{10.5f, 11},  {10.49f, 10}, {-0.5f, 0},       {-1.5f, -1}, {-0.7f, -1},
                 {-1.0f, -1},  {0.0f, 0},     {-2.5f, -2},      {3.0f, 3},   {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundGUICoordinate(c.value), c.rounded) << c.value;
    EXPECT_GT(RoundGUICoordinate(1e30f), 2000000000) << "held at the edge of int";
    EXPECT_LT(RoundGUICoordinate(-1e30f), -2000000000);
}

TEST_F(GUITest, TheScreenRectIsTheTransformInViewportUnitsPlusTheInset)
{
    GUITexture* element = NewElement(NewTexture(64, 64), Vector3f(0.5f, 0.5f, 0.0f), Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    EXPECT_EQ(element->GetScreenRect(Rectf(7.0f, 9.0f, 320.0f, 480.0f)), Rectf(128.0f, 208.0f, 64.0f, 64.0f))
        << "the camera rect's own corner is not added";
    // The lossy scale is the size in viewport units, centred on the position.
    element->GetGameObjectPtr()->GetTransformPtr()->SetLocalScale(Vector3f(0.5f, 0.25f, 1.0f));
    EXPECT_EQ(element->GetScreenRect(Rectf(0.0f, 0.0f, 320.0f, 480.0f)), Rectf(48.0f, 148.0f, 224.0f, 184.0f));
}

// A 100 x 100 texture with borders of 10 drawn into 200 x 50: the corner cells stay 10 pixels and
// take a tenth of the texture, the middle stretches; every pass of the built-in shader draws the
// grid in a pixel projection of the camera rect, and the matrices come back.
TEST_F(GUITest, BordersKeepTheirPixelSizeWhileTheMiddleStretches)
{
    GUILayer* layer = NewLayer();
    GUITexture* element = NewElement(NewTexture(100, 100), Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 200.0f, 50.0f));
    element->SetLeftBorder(10);
    element->SetRightBorder(10);
    element->SetTopBorder(10);
    element->SetBottomBorder(10);
    const float before[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 5, 1};
    m_Device.SetProjectionMatrix(before);
    layer->Render();

    ASSERT_EQ(m_Device.draws.size(), 2u) << "once per pass";
    EXPECT_EQ(m_Device.draws[0].pass, 1);
    EXPECT_EQ(m_Device.draws[1].pass, 2);
    const GUIDraw& draw = m_Device.draws[0];
    ASSERT_EQ(draw.vertices.size(), 16u);
    EXPECT_EQ(draw.indices, std::vector<uint16_t>(kGUITextureGridIndices, kGUITextureGridIndices + 54));
    const float xs[4] = {0, 10, 190, 200}, ys[4] = {0, 10, 40, 50};
    const float us[4] = {0.0f, 0.1f, 0.9f, 1.0f};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& v = draw.vertices[static_cast<size_t>(row * 4 + column)];
            EXPECT_EQ(v.position.x, xs[column]) << row << "," << column;
            EXPECT_EQ(v.position.y, ys[row]) << row << "," << column;
            EXPECT_FLOAT_EQ(v.uv.x, us[column]);
            EXPECT_FLOAT_EQ(v.uv.y, us[row]);
            EXPECT_EQ(v.color, ColorRGBA32(127, 127, 127, 127)) << "0.5 grey, truncated";
        }
    }
    // The pixel projection of (0, 0, 320, 480): the rect's top right corner lands on (1, 1).
    const Vector3f corner = draw.projection.MultiplyPoint3(Vector3f(320.0f, 480.0f, 0.0f));
    EXPECT_NEAR(corner.x, 1.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-5f);
    EXPECT_EQ(std::vector<float>(m_Device.GetProjectionMatrix(), m_Device.GetProjectionMatrix() + 16),
              std::vector<float>(before, before + 16))
        << "restored";
}

// The sheet holds the texture on "_MainTex"; a new colour builds it again (with the colour in the
// vertices), and a texture whose size changed is noticed by the next draw.
TEST_F(GUITest, SettingTheColourOrResizingTheTextureRebuildsTheSheet)
{
    GUILayer* layer = NewLayer();
    GUITestTexture* texture = NewTexture(32, 32);
    GUITexture* element = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 32.0f, 32.0f));
    const int builds = element->GetPropertySheetBuildCount();
    ASSERT_GE(builds, 1);
    const Quillan::TexEnv* binding = element->GetPropertySheet()->GetTexEnv(m_MainTex);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->GetTexture(), texture);

    element->SetColor(ColorRGBAf(0.25f, 1.5f, -1.0f, 1.0f));
    EXPECT_EQ(element->GetPropertySheetBuildCount(), builds + 1);
    layer->Render();
    EXPECT_EQ(element->GetPropertySheetBuildCount(), builds + 1) << "nothing changed since";
    ASSERT_FALSE(m_Device.draws.empty());
    EXPECT_EQ(m_Device.draws[0].vertices[0].color, ColorRGBA32(63, 255, 0, 255)) << "clamped, times 255, truncated";

    texture->SetSizes(64, 32, 64, 32);
    layer->Render();
    EXPECT_EQ(element->GetPropertySheetBuildCount(), builds + 2);

    // The shader runtime's clean-up of the property names gives "_MainTex" a new id: the next sheet
    // binds the texture under that one.
    Quillan::CleanupQuillanRuntime();
    const int renamed = FastPropertyName("_MainTex").index;
    ASSERT_NE(renamed, m_MainTex);
    element->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    ASSERT_NE(element->GetPropertySheet()->GetTexEnv(renamed), nullptr);
    EXPECT_EQ(element->GetPropertySheet()->GetTexEnv(renamed)->GetTexture(), texture);

    // Without a texture a new colour keeps the old sheet.
    const Quillan::PropertySheet* sheet = element->GetPropertySheet();
    element->SetTexture(nullptr);
    element->SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(element->GetPropertySheet(), sheet);
}

// A 100 x 60 texture padded to 128 x 64 is drawn at the part its data covers on a device that
// cannot draw it at its own size, by the element and by DrawGUITexture alike; a device that can
// draws it whole, and a power-of-two texture is never corrected.
TEST_F(GUITest, APaddedTextureOnADeviceWithoutNonPowerOfTwoSizesGetsTheCoveredScale)
{
    ScopedGraphicsCaps caps;
    struct Case
    {
        int npot, width, height, glWidth, glHeight;
        bool mipMap;
        int masterLimit;
        float scaleX, scaleY;
    };
    const Case cases[] = {{0, 100, 60, 128, 64, false, 0, 100.0f / 128.0f, 60.0f / 64.0f},
                          {2, 100, 60, 128, 64, false, 0, 1.0f, 1.0f},
                          {1, 100, 60, 128, 64, false, 0, 1.0f, 1.0f},
                          // Restricted support takes no mip maps; the limit's top levels are skipped.
                          {1, 101, 61, 128, 64, true, 1, 50.0f / 64.0f, 30.0f / 32.0f},
                          {1, 101, 61, 128, 64, false, 1, 1.0f, 1.0f},
                          {0, 128, 64, 256, 128, false, 0, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.npot) + " " + std::to_string(c.width) + (c.mipMap ? " mip" : ""));
        caps->npotTextures = c.npot;
        Texture::SetMasterTextureLimit(c.masterLimit, false);
        GUITestTexture* texture = NewTexture(c.width, c.height, c.glWidth, c.glHeight);
        texture->SetMipMap(c.mipMap);
        GUITexture* element = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 8.0f, 8.0f));
        const float* st = MainTexST(element->GetPropertySheet());
        ASSERT_NE(st, nullptr);
        EXPECT_FLOAT_EQ(st[0], c.scaleX);
        EXPECT_FLOAT_EQ(st[1], c.scaleY);
        EXPECT_EQ(st[2], 0.0f);
        EXPECT_EQ(st[3], 0.0f);

        DrawGUITexture(Rectf(0.0f, 0.0f, 8.0f, 8.0f), texture, ColorRGBA32(255, 255, 255, 255), nullptr);
        const float* immediate = MainTexST(GetGUITextureMaterial()->GetProperties());
        ASSERT_NE(immediate, nullptr);
        EXPECT_FLOAT_EQ(immediate[0], c.scaleX);
        EXPECT_FLOAT_EQ(immediate[1], c.scaleY);
    }
}

TEST_F(GUITest, AGUITextureWithoutATextureDrawsNothingAndSaysNothing)
{
    GUILayer* layer = NewLayer();
    NewElement(nullptr, Vector3f(0.5f, 0.5f, 0.0f), Rectf(-10.0f, -10.0f, 20.0f, 20.0f));
    CapturedReports reports;
    layer->Render();
    EXPECT_TRUE(m_Device.draws.empty());
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
}

// The stored form round trips in its order with its flags; a stored element whose texture link
// names a material, whose colour is not a number and whose borders are at the end of int loads
// through the read pass and draws nothing (no texture) or finite vertices (borders), silently.
TEST_F(GUITest, TheStoredFormRoundTripsAndDamagedFieldsLoadHarmlessly)
{
    GUITestTexture* texture = NewTexture(100, 100);
    GUITexture* written = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(1.0f, 2.0f, 300.0f, 400.0f));
    written->SetColor(ColorRGBAf(0.125f, 0.25f, 0.375f, 0.625f));
    written->SetLeftBorder(11);
    written->SetRightBorder(12);
    written->SetTopBorder(13);
    written->SetBottomBorder(14);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(*written);

    auto* read = static_cast<GUITexture*>(Object::Produce(GUITexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(read->GetInstanceID());
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetTexture(), texture);
    EXPECT_EQ(read->GetColor(), written->GetColor());
    EXPECT_EQ(read->GetPixelInset(), written->GetPixelInset());
    EXPECT_EQ(read->GetLeftBorder(), 11);
    EXPECT_EQ(read->GetBottomBorder(), 14);

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_STREQ(tree.m_TypeName.c_str(), "GUITexture");
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_FieldName.c_str());
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(names.end() - 7, names.end()),
              (std::vector<std::string>{"m_Texture", "m_Color", "m_PixelInset", "m_LeftBorder", "m_RightBorder",
                                        "m_TopBorder", "m_BottomBorder"}));
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Texture")->m_MetaFlags & 0x800u, 0x800u);
    EXPECT_EQ(FindTypeTreeByPath(tree, "m_Color")->m_MetaFlags & 0x800u, 0x800u);
    EXPECT_STREQ(FindTypeTreeByPath(tree, "m_Texture")->m_TypeName.c_str(), "PPtr<Texture>");
    EXPECT_STREQ(FindTypeTreeByPath(tree, "m_PixelInset")->m_TypeName.c_str(), "Rectf");

    // The damage: each value replaced where it stands (the test picked values found once).
    auto replace = [](dynamic_array<uint8_t>& data, const void* from, const void* to) {
        size_t found = data.size();
        for (size_t at = 0; at + 4 <= data.size(); ++at)
            if (std::memcmp(data.data() + at, from, 4) == 0)
            {
                EXPECT_EQ(found, data.size()) << "a value stands twice";
                found = at;
            }
        ASSERT_LT(found, data.size());
        std::memcpy(data.data() + found, to, 4);
    };
    const int textureID = texture->GetInstanceID();
    const int materialID = GetGUITextureMaterial()->GetInstanceID();
    const float blue = 0.375f, nan = std::numeric_limits<float>::quiet_NaN();
    const int left = 11, hugeBorder = std::numeric_limits<int>::max();
    const int bottom = 14, hugeNegative = std::numeric_limits<int>::min();

    dynamic_array<uint8_t> relinked = bytes;
    replace(relinked, &textureID, &materialID);
    auto* noTexture = static_cast<GUITexture*>(Object::Produce(GUITexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(noTexture->GetInstanceID());
    CapturedReports reports;
    EXPECT_EQ(ReadObjectBytes(*noTexture, relinked), relinked.size());
    noTexture->AwakeAfterLoad(kAwakeMadeFromCode);
    EXPECT_EQ(noTexture->GetTexture(), nullptr) << "a material is no texture";
    noTexture->RenderGUIElement(Rectf(0.0f, 0.0f, 320.0f, 480.0f));
    EXPECT_TRUE(m_Device.draws.empty());

    dynamic_array<uint8_t> odd = bytes;
    replace(odd, &blue, &nan);
    replace(odd, &left, &hugeBorder);
    replace(odd, &bottom, &hugeNegative);
    auto* damaged = static_cast<GUITexture*>(Object::Produce(GUITexture::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    m_Objects.push_back(damaged->GetInstanceID());
    EXPECT_EQ(ReadObjectBytes(*damaged, odd), odd.size());
    damaged->AwakeAfterLoad(kAwakeMadeFromCode);
    damaged->RenderGUIElement(Rectf(0.0f, 0.0f, 320.0f, 480.0f));
    ASSERT_EQ(m_Device.draws.size(), 2u);
    for (const GUITextureVertex& v : m_Device.draws[0].vertices)
    {
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
        EXPECT_EQ(v.color.b, 0) << "not a number as 0";
    }
    EXPECT_EQ(m_Device.draws[0].vertices[1].position.x, static_cast<float>(1.0 + hugeBorder));
    EXPECT_TRUE(reports.Console().empty()) << reports.Text();
    // The read copies took the written element's game object link from its bytes, though the game
    // object does not list them: they go before it does, while the link still names it.
    for (GUITexture* copy : {read, noTexture, damaged})
    {
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), copy->GetInstanceID()));
        Object::DestroySingleObject(copy);
    }
}

// --- The layer ---------------------------------------------------------------------------------

// Two overlapping textures at local z 1 and 0: the lower z is drawn first, the higher one is hit.
// An element on layer 2 is drawn but never hit; one outside the culling mask is neither.
TEST_F(GUITest, TheLayerDrawsByLocalZAndHitsTheHighestZInItsMask)
{
    GUILayer* layer = NewLayer();
    m_Camera->SetCullingMask(~(1u << 5));
    Texture* texture = NewTexture(16, 16);
    GUITexture* front = NewElement(texture, Vector3f(0.0f, 0.0f, 1.0f), Rectf(10.0f, 0.0f, 100.0f, 100.0f));
    GUITexture* back = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(20.0f, 0.0f, 100.0f, 100.0f));
    GUITexture* ignored = NewElement(texture, Vector3f(0.0f, 0.0f, 5.0f), Rectf(30.0f, 0.0f, 100.0f, 100.0f), 2);
    GUITexture* masked = NewElement(texture, Vector3f(0.0f, 0.0f, 9.0f), Rectf(40.0f, 0.0f, 100.0f, 100.0f), 5);
    (void)back;
    (void)ignored;
    (void)masked;
    layer->Render();
    EXPECT_EQ(DrawnLefts(), (std::vector<float>{20.0f, 10.0f, 30.0f})) << "back, front, the layer-2 one; not the masked one";

    EXPECT_EQ(layer->HitTest(60.0f, 50.0f), front) << "over all four";
    EXPECT_EQ(layer->HitTest(115.0f, 50.0f), back) << "past front's right edge (exclusive)";
    EXPECT_EQ(layer->HitTest(10.0f, 0.0f), front) << "left and bottom edges inclusive";
    EXPECT_EQ(layer->HitTest(135.0f, 50.0f), nullptr) << "only the layer-2 and masked ones there";
    EXPECT_EQ(layer->HitTest(60.0f, 100.0f), nullptr) << "top edge exclusive";
}

// Two elements at equal z: the lower instance id wins.
TEST_F(GUITest, OnEqualZTheLowestInstanceIDWins)
{
    GUILayer* layer = NewLayer();
    Texture* texture = NewTexture(16, 16);
    GUITexture* first = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 50.0f, 50.0f));
    GUITexture* second = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 50.0f, 50.0f));
    layer->Render();
    GUITexture* lower = first->GetInstanceID() < second->GetInstanceID() ? first : second;
    EXPECT_EQ(layer->HitTest(25.0f, 25.0f), lower);
}

// A point outside the camera's viewport hits nothing, even where an element's rect reaches.
TEST_F(GUITest, APointOutsideTheViewportHitsNothing)
{
    GUILayer* layer = NewLayer(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    NewElement(NewTexture(16, 16), Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 320.0f, 480.0f));
    layer->Render();
    EXPECT_NE(layer->HitTest(100.0f, 100.0f), nullptr);
    EXPECT_EQ(layer->HitTest(200.0f, 100.0f), nullptr) << "right of the half-window viewport";
    EXPECT_EQ(layer->HitTest(-1.0f, 100.0f), nullptr);
    EXPECT_EQ(layer->HitTest(100.0f, 480.0f), nullptr);
}

// The registry changes at draws only: an element enabled after the last draw is found once a layer
// drew; one added and removed between two draws is never there.
TEST_F(GUITest, AnElementEnabledAfterTheLastDrawIsFoundOnlyAfterTheNextDraw)
{
    GUILayer* layer = NewLayer();
    Texture* texture = NewTexture(16, 16);
    GUITexture* element = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 50.0f, 50.0f));
    element->SetEnabled(false);
    layer->Render();
    element->SetEnabled(true);
    EXPECT_EQ(layer->HitTest(25.0f, 25.0f), nullptr) << "not drawn since it was enabled";
    layer->Render();
    EXPECT_EQ(layer->HitTest(25.0f, 25.0f), element);

    GUITexture* passing = NewElement(texture, Vector3f(0.0f, 0.0f, 3.0f), Rectf(0.0f, 0.0f, 50.0f, 50.0f));
    passing->SetEnabled(false);
    element->SetEnabled(false);
    element->SetEnabled(true);
    layer->Render();
    EXPECT_EQ(GetGUIElementRegistry()->GetElements().count(passing->GetInstanceID()), 0u);
    EXPECT_EQ(GetGUIElementRegistry()->GetElements().count(element->GetInstanceID()), 1u) << "removed and added again";
    EXPECT_TRUE(GetGUIElementRegistry()->GetPendingChanges().empty());
    ASSERT_NE(GetGUIElementRegistry()->GetNodePool(), nullptr);
    EXPECT_EQ(GetGUIElementRegistry()->GetNodePool()->GetBubbleSize(), 32768);
}

// A camera over the left half of the window: its pixel rect is 160 wide, and the elements lie in
// it. The point at three quarters of the viewport's width is over the right-hand element, which
// scaling by the window's width (to 240) would miss.
TEST_F(GUITest, AHalfWindowCameraHitsTheElementUnderThePoint)
{
    GUILayer* layer = NewLayer(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    Texture* texture = NewTexture(16, 16);
    GUITexture* left = NewElement(texture, Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 80.0f, 480.0f));
    GUITexture* right = NewElement(texture, Vector3f(0.5f, 0.0f, 1.0f), Rectf(0.0f, 0.0f, 80.0f, 480.0f));
    layer->Render();
    EXPECT_EQ(DrawnLefts(), (std::vector<float>{0.0f, 80.0f})) << "placed in the 160-pixel camera rect";
    EXPECT_EQ(layer->HitTest(120.0f, 240.0f), right);
    EXPECT_EQ(layer->HitTest(40.0f, 240.0f), left);
}

// The camera's render draws the layer last: for an enabled layer only, and never for a render
// with a replacement shader.
TEST_F(GUITest, TheCameraRenderDrawsAnEnabledLayerUnlessAReplacementShaderIsUsed)
{
    GUILayer* layer = NewLayer();
    NewElement(NewTexture(16, 16), Vector3f(0.0f, 0.0f, 0.0f), Rectf(0.0f, 0.0f, 50.0f, 50.0f));
    CullAndRender(*m_Camera, m_Device, 0, nullptr);
    EXPECT_EQ(m_Device.draws.size(), 2u);

    m_Device.draws.clear();
    CullAndRender(*m_Camera, m_Device, kCameraRenderStandalone | kCameraRenderReplacementShader, m_Shader);
    EXPECT_TRUE(m_Device.draws.empty()) << "replacement shader";

    layer->SetEnabled(false);
    CullAndRender(*m_Camera, m_Device, 0, nullptr);
    EXPECT_TRUE(m_Device.draws.empty()) << "disabled layer";
}

// --- Immediate drawing -------------------------------------------------------------------------

TEST_F(GUITest, DrawGUITextureOfANullTextureReportsItAndDrawsNothing)
{
    CapturedReports reports;
    DrawGUITexture(Rectf(0.0f, 0.0f, 10.0f, 10.0f), nullptr, ColorRGBA32(255, 255, 255, 255), nullptr);
    EXPECT_TRUE(reports.Contains("DrawGUITexture: texture is null")) << reports.Text();
    EXPECT_TRUE(m_Device.draws.empty());
}

// Without borders one quad, rows from the top in GUI space with the source rect's v at the bottom;
// with borders the grid, its bottom border at the bottom of the rect; with the caller's material.
TEST_F(GUITest, DrawGUITextureDrawsAQuadOrTheGridInGUISpace)
{
    GUITestTexture* texture = NewTexture(100, 50);
    const ColorRGBA32 color(10, 20, 30, 40);
    DrawGUITexture(Rectf(10.4f, 20.6f, 30.0f, 40.0f), texture, Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0, 0, 0, color, nullptr);
    ASSERT_EQ(m_Device.draws.size(), 2u) << "each pass of the built-in material";
    const GUIDraw& quad = m_Device.draws[0];
    EXPECT_EQ(quad.indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    ASSERT_EQ(quad.vertices.size(), 4u);
    const float expected[4][4] = {{10, 61, 0.25f, 0.5f}, {40, 61, 0.75f, 0.5f}, {10, 21, 0.25f, 0.75f}, {40, 21, 0.75f, 0.75f}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(quad.vertices[i].position.x, expected[i][0]) << i;
        EXPECT_EQ(quad.vertices[i].position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(quad.vertices[i].uv.x, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(quad.vertices[i].uv.y, expected[i][3]) << i;
        EXPECT_EQ(quad.vertices[i].color, color);
    }

    m_Device.draws.clear();
    Material* own = NewTestMaterial(m_Objects, "Shader \"Test/Own\" { SubShader { Pass { Color (0.7, 0, 0, 1) } } }");
    DrawGUITexture(Rectf(0.0f, 0.0f, 200.0f, 100.0f), texture, 10, 20, 5, 15, color, own);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].pass, 7) << "the caller's material";
    const GUIDraw& grid = m_Device.draws[0];
    ASSERT_EQ(grid.vertices.size(), 16u);
    EXPECT_EQ(grid.indices.size(), 54u);
    const float xs[4] = {0, 10, 180, 200}, ys[4] = {100, 85, 5, 0};
    const float us[4] = {0.0f, 0.1f, 0.8f, 1.0f}, vs[4] = {0.0f, 0.3f, 0.9f, 1.0f};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& v = grid.vertices[static_cast<size_t>(row * 4 + column)];
            EXPECT_EQ(v.position.x, xs[column]);
            EXPECT_EQ(v.position.y, ys[row]) << "bottom border (15) at the bottom of the rect";
            EXPECT_FLOAT_EQ(v.uv.x, us[column]);
            EXPECT_FLOAT_EQ(v.uv.y, vs[row]);
        }
    EXPECT_EQ(own->GetProperties()->GetTexEnv(m_MainTex)->GetTexture(), texture);

    // A dynamic buffer without room draws nothing.
    m_Device.draws.clear();
    m_Device.vbo.failChunks = true;
    DrawGUITexture(Rectf(0.0f, 0.0f, 20.0f, 20.0f), texture, color, nullptr);
    m_Device.vbo.failChunks = false;
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(GUITest, TheBuiltInMaterialIsMadeOnceFromTheBuiltInShaderAndHidden)
{
    Material* material = GetGUITextureMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(GetGUITextureShader(), m_Shader);
    EXPECT_EQ(material->GetShader(), m_Shader);
    EXPECT_EQ(material->GetHideFlags(), Material::kHideFlagsEngineObject);
    EXPECT_EQ(GetGUITextureMaterial(), material);
}
} // namespace
