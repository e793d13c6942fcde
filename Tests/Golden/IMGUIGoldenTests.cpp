// The immediate-mode GUI's drawing over a camera's scene on both OpenGL ES devices: nine-sliced
// style backgrounds through the GUI clip shaders, a container that cuts what lies outside it (its
// scroll offset shifting its contents left), a scaled GUI matrix, and rich text from a dynamic
// font, compared with the reference beside this file. A wrong clip rect, GUI matrix or texture
// coordinate moves or cuts whole boxes, not single pixels.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Fonts/Font.h"
#include "Runtime/Fonts/FontRasterizer.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/IMGUI/Drawing/GUIDrawing.h"
#include "Runtime/IMGUI/State/GUIState.h"
#include "Runtime/IMGUI/Style/GUIStyle.h"
#include "Runtime/IMGUI/Text/TextMeshGenerator.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Golden/GoldenImage.h"
#include "Tests/Golden/GoldenRender.h"

namespace
{
// Pairs the name of a builtin shader source with the local ID its object is to have in the default
// resources file. SetUp makes one shader for each entry and then checks for exactly four, so an
// entry added here needs that number changed too.
const struct
{
    const char* fileName;
    int localID;
} kGUIShaders[] = {{"Internal-GUITextureClip.shader", 9000},
                   {"Internal-GUITextureClipText.shader", 9001},
                   {"Internal-GUITexture.shader", 9002},
                   {"Internal-ErrorShader.shader", 17}};

// What one frame draws, handed to DrawGUIScene through an untyped pointer. The font is only
// borrowed: the fixture's asset list destroys it, so the struct must not.
struct GUIScene
{
    GUIStyle box;
    GUIStyle text;
    Font* font = nullptr;
};

// The scene's GUI, drawn as a repaint pass after the cameras.
void DrawGUIScene(void* data)
{
    // The cast holds only because RenderFrame is given the address of a GUIScene together with
    // this function.
    GUIScene& scene = *static_cast<GUIScene*>(data);
    GUIState& state = GetGUIState();
    InputEvent repaint;
    repaint.type = InputEvent::kRepaint;
    // Far outside all three boxes, also after the container's offset and the half-size matrix are
    // undone (at half size, x = -100 becomes -320), so no box lies under the pointer.
    repaint.mousePosition[0] = repaint.mousePosition[1] = -100.0f;
    InputEvent* saved = state.m_CurrentEvent;
    // The event lives in this call's stack frame, so the state may point at it only until the
    // function returns; the saved pointer goes back at the end.
    state.m_CurrentEvent = &repaint;
    GUIClipState& clip = state.m_CanvasGUIState;
    // Opens the clip state for this event. The Push and Pop below must balance before EndOnGUI
    // closes it.
    clip.BeginOnGUI(repaint);
    GUIContent none;
    GUIContent title;
    title.text = u"<color=#ff3030>GUI</color> ok";
    DrawGUIStyle(scene.box, Rectf(8, 6, 112, 36), title, false, false, false, false);
    // A container whose scroll offset moves its contents 16 pixels left: the box is cut at the
    // container's four edges.
    clip.Push(&repaint, Rectf(24, 50, 80, 36), Vector2f(-16, 0), Vector2f(), false);
    // On screen the box starts at x = 24 - 16 + 0 = 8 and y = 50 - 10 = 40, and so covers 8 to 128
    // by 40 to 120. The container shows 24 to 104 by 50 to 86, which leaves only the middle
    // colour: the 4-pixel frame falls outside on all sides.
    DrawGUIStyle(scene.box, Rectf(0, -10, 120, 80), none, false, false, false, false);
    clip.Pop(&repaint);
    // Half size, moved to the lower right.
    Matrix4x4f half = Matrix4x4f::identity();
    // Scale sits on the diagonal and the shift in the fourth column, so a point becomes 0.5 * p +
    // shift. The 112 x 48 box below lands on x 60 to 116 and y 96 to 120.
    half.Get(0, 0) = half.Get(1, 1) = 0.5f;
    half.Get(0, 3) = 60.0f;
    half.Get(1, 3) = 96.0f;
    // Set after the Pop, so that the container's clip rect plays no part in the scaled box.
    clip.SetMatrix(&repaint, half);
    DrawGUIStyle(scene.box, Rectf(0, 0, 112, 48), none, false, false, false, false);
    clip.EndOnGUI(repaint);
    state.m_CurrentEvent = saved;
}

// Gives each test a device, chosen by the parameter, and the managers, shaders and font rasterizer
// that GUI drawing needs. What a test makes is recorded in the lists below, and TearDown frees it
// from there, because a failed ASSERT leaves the test body early.
class IMGUIGoldenSceneTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Counted before the renderer starts, so that the renderer's own objects must be gone as
        // well when TearDown compares.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        std::string error;
        ASSERT_TRUE(m_Renderer.Begin(GetParam(), &error)) << error;
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        for (const auto& builtin : kGUIShaders)
        {
            // The shader is produced under the very instance ID that the persistent manager gives
            // for this path and local ID. With any other ID, a lookup by path and local ID would
            // not lead to the object made here.
            const int shaderID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, builtin.localID);
            for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
                if (std::string_view(source.fileName) == builtin.fileName)
                {
                    auto* shader = static_cast<Shader*>(Object::Produce(Shader::kClassID, shaderID, kMemBaseObject, kCreationModeMainThread));
                    shader->Reset();
                    shader->SetScript(std::string(source.text, source.length), false);
                    m_Assets.push_back(shader->GetInstanceID());
                }
        }
        // A source name that matches nothing is passed over silently in the loop; this count is
        // what catches it.
        ASSERT_EQ(m_Assets.size(), 4u);
        // Class registration outlives a single test, so the second device's run finds Font already
        // registered and must not register it again.
        if (Object::ClassIDToClassRecord(Font::kClassID) == nullptr)
        {
            RegisterClassCallbacks(Font::kClassID, &Font::RegisterClass, nullptr, nullptr, nullptr);
            Object::InitializeAllClasses();
        }
        InitializeFontRasterizer();
        StartGUIDrawing();
    }
    // Users go before what they use: text meshes and GUI drawing first, then the material, scene
    // objects, textures and assets, then the rasterizer and managers, and the device last. The
    // object count means something only after all of that.
    void TearDown() override
    {
        TextMeshGenerator::FlushAll();
        StopGUIDrawing();
        if (Material* material = GetGUITextureMaterial())
            Object::DestroySingleObject(material);
        // IDs are kept instead of pointers, so an object that has already been destroyed resolves
        // to null and is skipped.
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        // These textures are handed back to the render buffer manager, not destroyed as objects.
        for (RenderTexture* texture : m_Textures)
            GetRenderBufferManager().ReleaseTempBuffer(texture);
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        CleanupFontRasterizer();
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        SetBaseFolder(m_SavedBaseFolder);
        m_Renderer.End();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a scene left objects alive";
    }

    // A size x size texture of one colour with a frame of another, border pixels wide.
    RenderTexture* NewFramedTexture(int size, int border, const float frame[4], const float middle[4])
    {
        RenderTexture* texture = NewFramedRenderTexture(size, border, frame, middle);
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    // Builds a dynamic font of the given pixel size from a system font file, with an empty texture
    // for its glyphs. Returns null when the file cannot be read or measured.
    Font* NewFont(int size)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!ReadFileIntoArray("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf", bytes))
            return nullptr;
        auto* texture = static_cast<Texture2D*>(Object::Produce(Texture2D::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        texture->Reset();
        auto* font = static_cast<Font*>(Object::Produce(Font::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        font->Reset();
        // Recorded before anything below can fail, so a font that cannot be measured is still
        // destroyed in TearDown.
        m_Assets.push_back(texture->GetInstanceID());
        m_Assets.push_back(font->GetInstanceID());
        font->m_ConvertCase = Font::kDynamicConvertCase;
        // The font keeps its own copy, since the temporary array is freed on return.
        font->m_FontData.assign(bytes.begin(), bytes.end());
        font->m_FontSize = size;
        // The line spacing and ascent as the data builder stores them for a font asset.
        if (!MeasureFontFace(bytes.data(), bytes.size(), size, font->m_LineSpacing, font->m_Ascent))
            return nullptr;
        font->m_Texture = PPtr<Texture>(texture);
        font->SetFontNames({"Liberation Sans"});
        // Comes last, once the data, size, metrics, texture and names are all in place.
        font->AwakeAfterLoad(kAwakeMadeFromCode);
        return font;
    }

    GoldenRenderer m_Renderer;
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    std::vector<int> m_GameObjects;
    std::vector<int> m_Assets;
    std::vector<RenderTexture*> m_Textures;
    int m_ObjectCountAtStart = 0;
};

TEST_P(IMGUIGoldenSceneTest, StylesDrawClippedToTheirContainerUnderTheGUIMatrixWithRichText)
{
    GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
    m_GameObjects.push_back(cameraObject->GetInstanceID());
    auto* camera = static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.15f, 0.18f, 0.25f, 1.0f));

    const float yellow[4] = {1.0f, 0.85f, 0.1f, 1.0f};
    const float blue[4] = {0.1f, 0.35f, 0.9f, 0.8f};
    RenderTexture* framed = NewFramedTexture(16, 4, yellow, blue);
    ASSERT_NE(framed, nullptr);
    GUIScene scene;
    scene.font = NewFont(16);
    ASSERT_NE(scene.font, nullptr) << "scripts/deps.sh installs fonts-liberation2";
    scene.box.m_Normal.m_Background = PPtr<GUIStyleTextureClass>(framed->GetInstanceID());
    scene.box.m_Normal.m_TextColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Equal to the texture's frame: of its 16 pixels, 4 on each side stay unstretched and the 8 x
    // 8 middle fills the rest of a box of any size.
    scene.box.m_Border = RectOffset(4, 4, 4, 4);
    scene.box.m_Padding = RectOffset(6, 6, 4, 4);
    scene.box.m_Alignment = 4;
    scene.box.m_Font = PPtr<GUIStyleFontClass>(scene.font->GetInstanceID());

    CapturedReports reports;
    const GoldenImage first = m_Renderer.RenderFrame(&DrawGUIScene, &scene);
    // The same scene again: a clip, matrix or current event left over from the first frame would
    // show up as a difference between the two.
    const GoldenImage second = m_Renderer.RenderFrame(&DrawGUIScene, &scene);
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
    EXPECT_TRUE(first.rgba == second.rgba) << "two renders of the same scene differ";
    // Each device has a reference of its own, named after it, and the first frame is the one
    // compared.
    EXPECT_TRUE(MatchesGoldenReference("imgui-styles-" + GoldenDeviceName(GetParam()), first, {2, 8}, DefaultGoldenFolders(),
                                       IsGoldenUpdateRequested()));
}

INSTANTIATE_TEST_SUITE_P(Devices, IMGUIGoldenSceneTest, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return GoldenDeviceName(info.param); });
} // namespace
