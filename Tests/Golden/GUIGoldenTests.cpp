// A camera's GUI layer over its scene on both OpenGL ES devices: GUI textures drawn with the
// built-in "Internal-GUITexture.shader" after the scene, compared with the reference beside this
// file.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/TestSupport/TemporaryFolder.h"
#include "Runtime/Core/Tests/CapturedReports.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GUILayer.h"
#include "Runtime/Rendering/GUITexture.h"
#include "Runtime/Serialization/Loading/ResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/BuiltinShaderSources.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Golden/GoldenImage.h"
#include "Tests/Golden/GoldenRender.h"

namespace
{
// Where the built-in resources keep the shaders the scene needs: the GUI texture shader, and the
// error shader that a new material looks for.
const struct
{
    // Must equal the file name of an embedded shader source exactly, since SetUp picks the source
    // by comparing the two.
    const char* fileName;
    int localID;
} kBuiltinShaders[] = {{"Internal-GUITexture.shader", 9002}, {"Internal-ErrorShader.shader", 17}};

// Builds a small engine around each test: the renderer, then the managers, then the built-in
// shaders. The test parameter is the device number handed to the renderer. Whatever a test creates
// through the helpers is recorded, and TearDown uses those records to empty the scene before it
// takes the managers and the renderer down.
class GUIGoldenSceneTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Counted before the renderer and the shaders exist, so the comparison at the end of
        // TearDown covers them as well as the scene.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        std::string error;
        ASSERT_TRUE(m_Renderer.Begin(GetParam(), &error)) << error;
        // The base folder is global, so the old value is kept for TearDown. The switch comes
        // before the managers are made, so they start with the temporary folder in place.
        m_SavedBaseFolder = GetBaseFolder();
        SetBaseFolder(m_Folder.Path());
        InitPathNamePersistentManager();
        InitializeResourceManager();
        for (const auto& builtin : kBuiltinShaders)
        {
            // The shader is produced under the instance ID that belongs to this path and local ID,
            // so a reference to the built-in resource leads to the object made here from the
            // embedded text.
            const int shaderID = GetPersistentManager()->GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, builtin.localID);
            for (const Quillan::BuiltinShaderSource& source : Quillan::GetBuiltinShaderSources())
                if (std::string_view(source.fileName) == builtin.fileName)
                {
                    auto* shader =
                        static_cast<Shader*>(Object::Produce(Shader::kClassID, shaderID, kMemBaseObject, kCreationModeMainThread));
                    shader->Reset();
                    shader->SetScript(std::string(source.text, source.length), false);
                    m_Assets.push_back(shader->GetInstanceID());
                }
        }
        // A name without an embedded source adds nothing in the loop above, so this count is what
        // catches it.
        ASSERT_EQ(m_Assets.size(), 2u);
    }
    void TearDown() override
    {
        // Objects are looked up again by ID, so one that is already gone gives null and is
        // skipped. Game objects go first because their components still refer to the textures and
        // shaders released below.
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        // This material is in none of the fixture's lists, so it needs its own step or it would
        // show up in the final object count.
        if (Material* material = GetGUITextureMaterial())
            Object::DestroySingleObject(material);
        // These are temporary buffers of the render buffer manager, so they are handed back to it
        // and not destroyed here.
        for (RenderTexture* texture : m_Textures)
            GetRenderBufferManager().ReleaseTempBuffer(texture);
        for (int id : m_Assets)
            if (Object* object = Object::IDToPointer(id))
                Object::DestroySingleObject(object);
        Shader::CleanupErrorShader();
        GetBuiltinResourceTable()->Clear();
        DeletePersistentManager();
        SetBaseFolder(m_SavedBaseFolder);
        m_Renderer.End();
        // Checked last, after the renderer has ended, so that its own objects are no longer
        // counted.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a scene left objects alive";
    }

    // A size x size texture of one colour with a frame of another, border pixels wide.
    RenderTexture* NewFramedTexture(int size, int border, const float frame[4], const float middle[4])
    {
        RenderTexture* texture = NewFramedRenderTexture(size, border, frame, middle);
        // A null texture is returned but not recorded, so TearDown releases only real buffers; the
        // caller has to check the result.
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    GUITexture& NewElement(Texture* texture, const Vector3f& position, const Rectf& inset)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("GUI", {GUITexture::kClassID});
        m_GameObjects.push_back(gameObject->GetInstanceID());
        gameObject->GetTransformPtr()->SetLocalPosition(position);
        // With a scale of zero the element's size comes from the pixel inset alone, whatever the
        // size of the screen.
        gameObject->GetTransformPtr()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
        auto& element = *static_cast<GUITexture*>(gameObject->GetComponentExactClassID(GUITexture::kClassID));
        element.SetPixelInset(inset);
        element.SetTexture(texture);
        // The reference is to a component of the game object, so it is good only until TearDown
        // destroys that object.
        return element;
    }

    GoldenRenderer m_Renderer;
    TemporaryFolder m_Folder;
    std::string m_SavedBaseFolder;
    std::vector<int> m_GameObjects;
    std::vector<int> m_Assets;
    std::vector<RenderTexture*> m_Textures;
    int m_ObjectCountAtStart = 0;
};

// A 32-pixel texture with a yellow 8-pixel frame around a blue middle, drawn wide with borders of 8
// (the frame keeps its width, the middle stretches) and drawn small without borders over its
// corner at a higher z, half transparent and tinted red; the camera's backdrop is dark grey.
TEST_P(GUIGoldenSceneTest, GUITexturesDrawOverTheSceneWithTheirBordersAndInZOrder)
{
    GameObject* cameraObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID, GUILayer::kClassID});
    m_GameObjects.push_back(cameraObject->GetInstanceID());
    auto* camera = static_cast<Camera*>(cameraObject->GetComponentExactClassID(Camera::kClassID));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));

    const float yellow[4] = {1.0f, 0.9f, 0.1f, 1.0f};
    const float blue[4] = {0.1f, 0.3f, 0.9f, 1.0f};
    RenderTexture* texture = NewFramedTexture(32, 8, yellow, blue);
    ASSERT_NE(texture, nullptr);
    // The inset runs from -56 to 56 and from -24 to 24 around the screen's centre. With borders of
    // 8, the 16 x 16 middle of the texture stretches to 96 x 32.
    GUITexture& wide = NewElement(texture, Vector3f(0.5f, 0.5f, 0.0f), Rectf(-56.0f, -24.0f, 112.0f, 48.0f));
    wide.SetLeftBorder(8);
    wide.SetRightBorder(8);
    wide.SetTopBorder(8);
    wide.SetBottomBorder(8);
    // Covers 20 to 60 across and 4 to 44 up from the same centre, so it overlaps the wide element
    // in a 36 x 20 area where a wrong z order would show.
    GUITexture& small = NewElement(texture, Vector3f(0.5f, 0.5f, 1.0f), Rectf(20.0f, 4.0f, 40.0f, 40.0f));
    small.SetColor(ColorRGBAf(0.5f, 0.2f, 0.2f, 0.25f));

    CapturedReports reports;
    const GoldenImage first = m_Renderer.RenderFrame();
    // The second render of the unchanged scene shows whether the first one left state behind that
    // alters a later frame.
    const GoldenImage second = m_Renderer.RenderFrame();
    EXPECT_TRUE(reports.Empty()) << reports.Text();
    // Stops here on a failed read-back, since two empty images would pass the equality check
    // below.
    ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
    EXPECT_TRUE(first.rgba == second.rgba) << "two renders of the same scene differ";
    // The device name is part of the reference's name, so each device is compared with its own
    // image.
    EXPECT_TRUE(MatchesGoldenReference("gui-textures-" + GoldenDeviceName(GetParam()), first, {2, 8},
                                       DefaultGoldenFolders(), IsGoldenUpdateRequested()));
}

// The device name replaces the parameter's index in the test's name; gtest needs these suffixes to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Devices, GUIGoldenSceneTest, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return GoldenDeviceName(info.param); });
} // namespace
