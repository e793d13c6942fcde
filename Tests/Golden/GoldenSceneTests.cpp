// Small fixed scenes rendered headless through the engine's camera loop on the OpenGL ES 3.0 and
// 2.0 devices, each twice (the two frames must be the same to the byte), and compared with the
// reference of the scene and device kept beside this file.
#include <gtest/gtest.h>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Tests/Golden/GoldenImage.h"
#include "Tests/Golden/GoldenRender.h"

#include <string>
#include <vector>

namespace
{
class GoldenEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { StartGoldenEngineObjects(); }
    void TearDown() override { StopGoldenEngineObjects(); }
};
::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new GoldenEnvironment);

class GoldenSceneTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        std::string error;
        ASSERT_TRUE(m_Renderer.Begin(GetParam(), &error)) << error;
    }
    void TearDown() override
    {
        for (int id : m_GameObjects)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object);
        m_Renderer.End();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a scene left objects alive";
    }

    GameObject& NewGameObject(const char* name, std::initializer_list<int> componentClassIDs)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs(name, componentClassIDs);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    Camera& NewCamera(const ColorRGBAf& background, const Vector3f& position)
    {
        GameObject& gameObject = NewGameObject("Camera", {Camera::kClassID});
        gameObject.GetTransformPtr()->SetPosition(position);
        Camera& camera = *static_cast<Camera*>(gameObject.GetComponentAtIndex(1));
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(background);
        return camera;
    }

    // Renders the scene twice, requires the same pixels both times, and checks the frame against
    // the reference <scene>-<device>.png.
    void ExpectMatchesReference(const std::string& scene, const GoldenTolerance& tolerance)
    {
        const GoldenImage first = m_Renderer.RenderFrame();
        const GoldenImage second = m_Renderer.RenderFrame();
        ASSERT_FALSE(first.rgba.empty()) << "the frame could not be read back";
        EXPECT_TRUE(first.rgba == second.rgba) << scene << ": two renders of the same scene differ";
        EXPECT_TRUE(MatchesGoldenReference(scene + "-" + GoldenDeviceName(GetParam()), first, tolerance,
                                           DefaultGoldenFolders(), IsGoldenUpdateRequested()));
    }

    GoldenRenderer m_Renderer;
    std::vector<int> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};

TEST_P(GoldenSceneTest, ClearColour)
{
    NewCamera(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f), Vector3f(0.0f, 0.0f, -10.0f));
    ExpectMatchesReference("clear", {1, 0});
}

INSTANTIATE_TEST_SUITE_P(Devices, GoldenSceneTest, ::testing::Values(3, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return GoldenDeviceName(info.param); });
} // namespace
