// The camera's projections (computed, explicit, reset), its pixel rect on the window, its stored
// form, and the render manager's depth-ordered camera list.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GraphicsDevice/GfxNullDevice.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/Component.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"

// CameraTestClasses.cpp: the scene classes and the camera, registered once per process (apart,
// because the scene's Transform header and the device's types cannot share a file).
void EnsureCameraTestClassesRegistered();

namespace
{
class CameraTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureCameraTestClassesRegistered(); }
    void SetUp() override
    {
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        InitializeMessageHandlers();
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        DestroyRenderManager();
        GameObject::CleanupClass();
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    Camera& NewCamera(float depth = 0.0f)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        Camera* camera = static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        camera->SetDepth(depth);
        return *camera;
    }

public:
    Camera& NewCameraFromLoop(float depth) { return NewCamera(depth); }

protected:
    static void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
    }

    std::vector<GameObject*> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};

TEST_F(CameraTest, ComputesPerspectiveAndOrthographicProjectionsAndGoesBackToThemAfterAnExplicitOne)
{
    Camera& camera = NewCamera();
    // Added to the manager: the aspect follows the 200 x 100 window.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), perspective);

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    Matrix4x4f ortho;
    ortho.SetOrtho(-6.0f, 6.0f, -3.0f, 3.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), ortho);

    Matrix4x4f shifted = camera.GetProjectionMatrix();
    shifted.Get(0, 3) -= 0.25f;
    camera.SetProjectionMatrix(shifted);
    EXPECT_FALSE(camera.IsImplicitProjection());
    camera.SetOrthographicSize(4.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), shifted);
    camera.ResetMatrices();
    EXPECT_TRUE(camera.IsImplicitProjection());
    ortho.SetOrtho(-8.0f, 8.0f, -4.0f, 4.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), ortho);
}

TEST_F(CameraTest, PixelRectIsTheViewportOnTheWindowClippedToIt)
{
    Camera& camera = NewCamera();
    GetRenderManager().SetWindowRect(Rectf(10.0f, 20.0f, 200.0f, 100.0f));
    struct Case
    {
        Rectf viewport;
        bool zeroOrigin;
        Rectf pixels;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, false, {10.0f, 20.0f, 200.0f, 100.0f}},
        {{0.0f, 0.0f, 1.0f, 1.0f}, true, {0.0f, 0.0f, 200.0f, 100.0f}},
        {{0.5f, 0.0f, 0.5f, 0.5f}, true, {100.0f, 0.0f, 100.0f, 50.0f}},
        {{0.75f, -0.5f, 0.5f, 1.0f}, true, {150.0f, 0.0f, 50.0f, 50.0f}},
        {{1.5f, 0.0f, 1.0f, 1.0f}, true, {200.0f, 0.0f, 0.0f, 100.0f}},
    };
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera.GetScreenViewportRect(c.zeroOrigin), c.pixels) << c.viewport.x << "," << c.viewport.y;
    }
    // The last rect has no width: such a camera is not rendered.
    EXPECT_FALSE(camera.IsValidToRender());
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 1.0f, 0.5f));
    EXPECT_TRUE(camera.IsValidToRender());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 4.0f) << "the implicit aspect follows the viewport";
    camera.SetFar(0.2f);
    EXPECT_FALSE(camera.IsValidToRender());
}

TEST_F(CameraTest, StoredFormRoundTripsEveryField)
{
    Camera& written = NewCamera();
    written.SetClearFlags(kCameraClearSolidColor);
    written.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    written.SetNormalizedViewportRect(Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    written.SetNear(2.0f);
    written.SetFar(50.0f);
    written.SetFieldOfView(45.0f);
    written.SetOrthographic(true);
    written.SetOrthographicSize(7.0f);
    written.SetDepth(3.0f);
    written.SetCullingMask(0x5u);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);

    auto* read = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    EXPECT_EQ(read->GetClearFlags(), static_cast<uint32_t>(kCameraClearSolidColor));
    EXPECT_EQ(read->GetBackgroundColor(), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(read->GetNormalizedViewportRect(), Rectf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(read->GetNear(), 2.0f);
    EXPECT_EQ(read->GetFar(), 50.0f);
    EXPECT_EQ(read->GetFieldOfView(), 45.0f);
    EXPECT_TRUE(read->GetOrthographic());
    EXPECT_EQ(read->GetOrthographicSize(), 7.0f);
    EXPECT_EQ(read->GetDepth(), 3.0f);
    EXPECT_EQ(read->GetCullingMask(), 0x5u);
    Object::DestroySingleObject(read);
}

TEST_F(CameraTest, ManagerKeepsEnabledCamerasInDepthOrderAndSkipsDestroyedOnes)
{
    Camera& back = NewCamera(1.0f);
    Camera& front = NewCamera(-1.0f);
    Camera& sameAsBack = NewCamera(1.0f);
    Camera& middle = NewCamera(0.0f);
    const auto ids = [] { return GetRenderManager().GetCameraIDs(); };
    EXPECT_EQ(ids(), (std::vector<int>{front.GetInstanceID(), middle.GetInstanceID(), back.GetInstanceID(),
                                       sameAsBack.GetInstanceID()}));
    middle.SetEnabled(false);
    EXPECT_EQ(ids().size(), 3u);
    middle.SetEnabled(true);
    middle.SetDepth(5.0f);
    EXPECT_EQ(ids().back(), middle.GetInstanceID());

    // A window of another shape changes the aspect of cameras that follow it only.
    front.SetAspect(1.0f);
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 300.0f, 100.0f));
    EXPECT_FLOAT_EQ(back.GetAspect(), 3.0f);
    EXPECT_FLOAT_EQ(front.GetAspect(), 1.0f);

    DestroyObjectChecked(sameAsBack.GetGameObjectPtr());
    m_GameObjects.erase(m_GameObjects.begin() + 2);
    EXPECT_EQ(GetRenderManager().GetCameras().size(), 3u);
}

// A device that records every clear with the scissor rect it was limited to.
class ClearRecordingDevice : public GfxNullDevice
{
public:
    struct Cleared
    {
        uint32_t flags;
        float red;
        int scissor[4];
    };
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        Cleared cleared{clearFlags, color[0], {}};
        GetScissorRect(cleared.scissor);
        EXPECT_TRUE(IsScissorEnabled()) << "a clear ignores the viewport: only the scissor keeps it in the rect";
        m_Cleared.push_back(cleared);
    }
    std::vector<Cleared> m_Cleared;
};

struct LoopRecord
{
    std::vector<int> rendered;
    CameraTest* test = nullptr;
    bool addCamera = true;
    int added = 0;
};

TEST_F(CameraTest, RenderCamerasClearsEachCamerasRectByItsFlagsAndDefersListChangesToTheEndOfTheLoop)
{
    ClearRecordingDevice device;
    SetGfxDevice(&device);
    Camera& solid = NewCamera(0.0f);
    solid.SetClearFlags(kCameraClearSolidColor);
    solid.SetBackgroundColor(ColorRGBAf(0.5f, 0.0f, 0.0f, 1.0f));
    solid.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    Camera& depthOnly = NewCamera(1.0f);
    depthOnly.SetClearFlags(kCameraClearDepth);
    depthOnly.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 0.5f, 0.5f));
    Camera& nothing = NewCamera(2.0f);
    nothing.SetClearFlags(kCameraClearNothing);
    Camera& disabled = NewCamera(3.0f);
    disabled.SetEnabled(false);
    Camera& empty = NewCamera(4.0f);
    empty.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f));

    LoopRecord record;
    record.test = this;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& camera, void* user) {
            LoopRecord& r = *static_cast<LoopRecord*>(user);
            r.rendered.push_back(camera.GetInstanceID());
            // A camera enabled inside the loop waits for the next one.
            if (r.addCamera)
            {
                r.addCamera = false;
                r.added = r.test->NewCameraFromLoop(-1.0f).GetInstanceID();
            }
        },
        &record);
    GetRenderManager().RenderCameras();

    EXPECT_EQ(record.rendered, (std::vector<int>{solid.GetInstanceID(), depthOnly.GetInstanceID(), nothing.GetInstanceID()}));
    ASSERT_EQ(device.m_Cleared.size(), 2u);
    EXPECT_EQ(device.m_Cleared[0].flags, static_cast<uint32_t>(kGfxClearColor | kGfxClearDepth));
    EXPECT_FLOAT_EQ(device.m_Cleared[0].red, 0.5f);
    EXPECT_EQ(std::vector<int>(device.m_Cleared[0].scissor, device.m_Cleared[0].scissor + 4), (std::vector<int>{0, 0, 100, 100}));
    EXPECT_EQ(device.m_Cleared[1].flags, static_cast<uint32_t>(kGfxClearDepth));
    // The null device counts rows from the top (its render targets are not bottom-up): the upper
    // right quarter's scissor is flipped onto rows 0 to 50.
    EXPECT_EQ(std::vector<int>(device.m_Cleared[1].scissor, device.m_Cleared[1].scissor + 4), (std::vector<int>{100, 0, 100, 50}));
    EXPECT_FALSE(device.IsScissorEnabled());
    // The last camera set up was the full-window one, with its projection loaded.
    int viewport[4] = {};
    device.GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 200, 100}));
    EXPECT_TRUE(std::equal(nothing.GetProjectionMatrix().m_Data, nothing.GetProjectionMatrix().m_Data + 16,
                           device.GetProjectionMatrix()));
    // The world clip planes follow its matrices: the camera at the origin looks along +z.
    for (int i = 0; i < 6; ++i)
    {
        const BuiltinVector& plane = device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i);
        EXPECT_GT(plane.z * 10.0f + plane.w, 0.0f) << "plane " << i << " of a point 10 ahead";
        EXPECT_NE(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z, 0.0f) << "plane " << i << " was set";
    }
    ASSERT_NE(record.added, 0);
    EXPECT_EQ(GetRenderManager().GetCameraIDs().front(), record.added);
    record.rendered.clear();
    GetRenderManager().RenderCameras();
    EXPECT_EQ(record.rendered.front(), record.added);
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
    SetGfxDevice(nullptr);
}
} // namespace
