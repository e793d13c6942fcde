// The camera's projections (computed, explicit, reset, other near planes), its pixel rect on the
// window, its reset values, repairs and stored form, the conversions between world, screen and
// viewport points, copying, rendering, and the render manager's depth-ordered camera list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Quaternionf.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/Core/Tests/CapturedReports.h"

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
#include "Runtime/Serialization/ObjectTypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Rendering/RenderingRegistration.h"
#include "Runtime/Rendering/Tests/CameraTestClasses.h"

// CameraTestClasses.cpp: the scene classes and the camera, registered once per process (apart,
// because the scene's Transform header and the device's types cannot share a file).
// Culls the camera as a script's one-off render does (even when it is disabled), with the
// replacement shader when one is given, and renders it with those results.
// The pose of a component's Transform (world position and rotation, local scale).

namespace
{
// Each test gets its own message handlers, rendering services and render manager with a 200 x 100
// window, while class registration is shared by the process. Cameras made with NewCamera are
// destroyed by TearDown. An object a test produces itself, without a game object, has to be
// destroyed by that test, or the count check at the end fails.
class CameraTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureCameraTestClassesRegistered(); }
    void SetUp() override
    {
        // Taken before anything is created, so that whatever the set-up or the test leaves behind
        // shows as a difference in TearDown.
        m_ObjectCountAtStart = Object::GetLoadedObjectCount();
        CreateMessageHandlerRegistry();
        GameObject::InitializeClass();
        // The render manager and the camera's "OnTransformChanged" handler.
        Camera::InitializeClass();
        RegisterRenderingServices();
        CreateRenderManager();
        InitializeMessageHandlers();
        // Comes last because it needs the manager created above. The expected aspects and pixel
        // positions in the tests are worked out from this 200 x 100 size unless a test sets
        // another window.
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 200.0f, 100.0f));
    }
    void TearDown() override
    {
        // The cameras go first, while the manager whose list holds them still exists; the manager
        // then goes before the services registered ahead of it.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject);
        DestroyRenderManager();
        UnregisterRenderingServices();
        GameObject::CleanupClass();
        // Compared after all the cleanup, so the game objects destroyed above no longer count.
        EXPECT_EQ(Object::GetLoadedObjectCount(), m_ObjectCountAtStart) << "a test left objects alive";
    }

    // Makes a game object with an enabled camera that is already in the manager's list, and
    // remembers the game object for TearDown. The depth is set after the camera has joined, so a
    // depth other than the default also relies on the manager putting the list back in order.
    Camera& NewCamera(float depth = 0.0f)
    {
        GameObject* gameObject = CreateGameObjectWithComponentIDs("Camera", {Camera::kClassID});
        m_GameObjects.push_back(gameObject);
        // Index 1, because the Transform that the pose helpers use comes before the camera in the
        // component list.
        Camera* camera = static_cast<Camera*>(gameObject->GetComponentAtIndex(1));
        camera->SetDepth(depth);
        return *camera;
    }

public:
    // Public because the render callback reaches the fixture through a plain CameraTest pointer.
    // Protected access through a base class pointer is refused by C++, even inside a TEST_F body,
    // so the callback could not call NewCamera directly.
    Camera& NewCameraFromLoop(float depth) { return NewCamera(depth); }

protected:
    static void ExpectMatrixNear(const Matrix4x4f& actual, const Matrix4x4f& expected)
    {
        // The tolerance is absolute, not relative. From 16 upwards neighbouring floats lie further
        // apart than 1e-6, so larger elements have to match exactly; expected matrices should
        // therefore be built with the same kind of calls as the camera's own.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
    }

    // Holds the game objects that TearDown destroys. A test that destroys one itself must also
    // erase its entry, or it would be destroyed twice.
    std::vector<GameObject*> m_GameObjects;
    int m_ObjectCountAtStart = 0;
};

// Goes through the three sources of the projection in turn: perspective parameters, orthographic
// parameters and an explicit matrix. The explicit one has to win until ResetMatrices, after which
// the parameters count again with the values they have by then.
TEST_F(CameraTest, ComputesPerspectiveAndOrthographicProjectionsAndGoesBackToThemAfterAnExplicitOne)
{
    Camera& camera = NewCamera();
    // Added to the manager: the aspect follows the 200 x 100 window.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);
    Matrix4x4f perspective;
    // A new camera's parameters: 60 degrees, near 0.3 and far 1000, with the window's aspect of 2.
    perspective.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), perspective);

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    Matrix4x4f ortho;
    // The orthographic size is half the height. Size 3 gives -3 to 3 vertically, and times the
    // aspect of 2 gives -6 to 6 horizontally.
    ortho.SetOrtho(-6.0f, 6.0f, -3.0f, 3.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), ortho);

    Matrix4x4f shifted = camera.GetProjectionMatrix();
    // Any visible difference from the computed matrix will do. Without one, a camera that ignored
    // the explicit matrix would still pass.
    shifted.Get(0, 3) -= 0.25f;
    camera.SetProjectionMatrix(shifted);
    EXPECT_FALSE(camera.IsImplicitProjection());
    // Changed while the explicit matrix is in force, so it must not show yet. The value is kept
    // all the same: after the reset it gives a half height of 4 and a half width of 8.
    camera.SetOrthographicSize(4.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), shifted);
    camera.ResetMatrices();
    EXPECT_TRUE(camera.IsImplicitProjection());
    ortho.SetOrtho(-8.0f, 8.0f, -4.0f, 4.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera.GetProjectionMatrix(), ortho);
}

// Checks that the view matrix tracks the Transform's position and rotation but not its scale, that
// an explicit view stops the tracking, and that ResetMatrices starts it again from the current
// pose.
TEST_F(CameraTest, ViewFollowsTheTransformUnlessSetExplicitly)
{
    Camera& camera = NewCamera();
    // The camera looks down its -z in camera space: the view flips z.
    Matrix4x4f flipZ = Matrix4x4f::identity();
    // Elements are stored column by column, so index 10 is the z entry of the diagonal and index
    // 12 the x translation used further down.
    flipZ.m_Data[10] = -1.0f;
    ExpectMatrixNear(camera.GetCameraToWorldMatrix(), flipZ);
    // A copy, not a reference, so that it keeps the values from before the move.
    const Matrix4x4f firstClip = camera.GetWorldToClipMatrix();
    // Moved and turned: the change message makes the view and the clip matrix follow.
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
    // The scale of 3 is there to be ignored: the expected matrix below is built from position and
    // rotation alone, with z flipped.
    SetTestPose(camera, Vector3f(1.0f, 2.0f, 3.0f), rotation, Vector3f(3.0f, 3.0f, 3.0f));
    Matrix4x4f expectedCameraToWorld;
    expectedCameraToWorld.SetTR(Vector3f(1.0f, 2.0f, 3.0f), rotation);
    expectedCameraToWorld.Scale(Vector3f(1.0f, 1.0f, -1.0f));
    ExpectMatrixNear(camera.GetCameraToWorldMatrix(), expectedCameraToWorld);
    ExpectMatrixNear(camera.GetWorldToClipMatrix(), camera.GetProjectionMatrix() * camera.GetWorldToCameraMatrix());
    // The product check above would also hold if all three matrices were stale. This one proves
    // that the clip matrix really changed.
    EXPECT_NE(camera.GetWorldToClipMatrix()[12], firstClip[12]);

    const Matrix4x4f explicitView = Matrix4x4f::identity();
    camera.SetWorldToCameraMatrix(explicitView);
    // Moves the Transform while the explicit view is set, and the view must stay as it was. The
    // move is not lost, though: the reset below picks up x = 5.
    SetTestPose(camera, Vector3f(5.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
    ExpectMatrixNear(camera.GetWorldToCameraMatrix(), explicitView);
    camera.ResetMatrices();
    Matrix4x4f moved = flipZ;
    // World-to-camera undoes the camera's position, so x = 5 appears as -5.
    moved.m_Data[12] = -5.0f;
    ExpectMatrixNear(camera.GetWorldToCameraMatrix(), moved);
}

// Takes the rect in pixels from the normalized viewport, with the window's origin or with zero as
// origin, and then checks which viewports and clip planes make a camera valid to render.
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
    // The viewport is scaled by the window and then cut to it. In the fourth case x runs from 150
    // to 250 and is cut at 200, leaving a width of 50; y runs from -50 to 50 and is cut at 0,
    // leaving a height of 50. In the last case x would start at 300, so the rect collapses onto
    // the right edge at 200 with no width.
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
    // The upper half of the window is 200 x 50 pixels, hence the aspect of 4 below.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.5f, 1.0f, 0.5f));
    EXPECT_TRUE(camera.IsValidToRender());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 4.0f) << "the implicit aspect follows the viewport";
    // 0.2 lies in front of the default near plane at 0.3, so the clip planes are the wrong way
    // round although the rect is good.
    camera.SetFar(0.2f);
    EXPECT_FALSE(camera.IsValidToRender());
}

// Sets fields away from their defaults, resets, and compares them through one table, so that a
// field Reset misses is reported by name.
TEST_F(CameraTest, ResetGivesTheDefaultsOfANewCamera)
{
    // Produced without a game object, so the window's shape does not reach it: the aspect expected
    // after Reset is 1 and not 2. The fixture does not know this camera, which is why the test
    // destroys it at the end.
    auto* camera = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    camera->SetNormalizedViewportRect(Rectf(0.2f, 0.2f, 0.1f, 0.1f));
    camera->SetBackgroundColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    camera->SetDepth(4.0f);
    camera->SetNear(7.0f);
    camera->SetFar(9.0f);
    camera->SetRenderingPath(2);
    camera->SetAspect(3.0f);
    camera->SetOrthographic(true);
    camera->SetHDR(true);
    camera->SetTransparencySortMode(2);
    camera->SetOrthographicSize(1.0f);
    camera->SetFieldOfView(10.0f);
    camera->SetClearFlags(kCameraClearNothing);
    camera->SetTargetDisplay(3);
    camera->Reset();

    // Everything is turned into a float to fit one table. The integers here are small and the
    // bools become 0 or 1, so nothing is lost in the conversion.
    const struct
    {
        const char* name;
        float actual;
        float expected;
    } values[] = {
        {"viewport x", camera->GetNormalizedViewportRect().x, 0.0f},
        {"viewport y", camera->GetNormalizedViewportRect().y, 0.0f},
        {"viewport width", camera->GetNormalizedViewportRect().width, 1.0f},
        {"viewport height", camera->GetNormalizedViewportRect().height, 1.0f},
        {"background red", camera->GetBackgroundColor().r, 49.0f / 255.0f},
        {"background green", camera->GetBackgroundColor().g, 77.0f / 255.0f},
        {"background blue", camera->GetBackgroundColor().b, 121.0f / 255.0f},
        {"background alpha", camera->GetBackgroundColor().a, 5.0f / 255.0f},
        {"depth", camera->GetDepth(), 0.0f},
        {"near", camera->GetNear(), 0.3f},
        {"far", camera->GetFar(), 1000.0f},
        {"rendering path", static_cast<float>(camera->GetStoredRenderingPath()), -1.0f},
        {"aspect", camera->GetAspect(), 1.0f},
        {"orthographic", camera->GetOrthographic() ? 1.0f : 0.0f, 0.0f},
        {"HDR", camera->GetHDR() ? 1.0f : 0.0f, 0.0f},
        {"transparency sort mode", static_cast<float>(camera->GetTransparencySortMode()), 0.0f},
        {"orthographic size", camera->GetOrthographicSize(), 5.0f},
        {"field of view", camera->GetFieldOfView(), 60.0f},
        {"clear flags", static_cast<float>(camera->GetClearFlags()), 1.0f},
        {"target display", static_cast<float>(camera->GetTargetDisplay()), 0.0f},
    };
    for (const auto& value : values)
        EXPECT_FLOAT_EQ(value.actual, value.expected) << value.name;
    // The reset parameters reach the computed projection.
    Matrix4x4f perspective;
    // Uses the same values the table expects, so a stale explicit or cached projection would show
    // here even if the fields were right.
    perspective.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    ExpectMatrixNear(camera->GetProjectionMatrix(), perspective);
    Object::DestroySingleObject(camera);
}

// CheckConsistency brings the rendering path and the clip planes back into range and leaves good
// values alone.
TEST_F(CameraTest, CheckConsistencyRepairsPathAndClipPlanes)
{
    // The path is limited to -1 up to 2. A perspective near below 0.01 is raised to 0.01, while an
    // orthographic near may be negative. A far plane at or before the near plane is moved to 0.01
    // beyond it, so near 5 and far 1 become 5 and 5.01.
    const struct
    {
        bool orthographic;
        float nearClip, farClip;
        int path;
        float expectedNear, expectedFar;
        int expectedPath;
    } cases[] = {
        {false, 0.3f, 1000.0f, 1, 0.3f, 1000.0f, 1},  // nothing to repair
        {false, 0.3f, 1000.0f, 7, 0.3f, 1000.0f, 2},  // path above deferred
        {false, 0.3f, 1000.0f, -5, 0.3f, 1000.0f, -1}, // path below "use the player's"
        {false, 0.001f, 50.0f, 0, 0.01f, 50.0f, 0},   // perspective near too small
        {false, -2.0f, 50.0f, 0, 0.01f, 50.0f, 0},    // perspective near negative
        {false, 5.0f, 5.0f, 0, 5.0f, 5.01f, 0},       // far not beyond near
        {false, 5.0f, 1.0f, 0, 5.0f, 5.01f, 0},       // far before near
        {true, -3.0f, 10.0f, 0, -3.0f, 10.0f, 0},     // orthographic keeps a negative near
        {true, 2.0f, -4.0f, 0, 2.0f, 2.01f, 0},       // orthographic far still follows near
    };
    for (const auto& c : cases)
    {
        Camera& camera = NewCamera();
        camera.SetOrthographic(c.orthographic);
        // The setters take bad planes as they are, which other tests here depend on to get cameras
        // that are invalid to render. The repair comes with the explicit call below.
        camera.SetNear(c.nearClip);
        camera.SetFar(c.farClip);
        camera.SetRenderingPath(c.path);
        camera.CheckConsistency();
        EXPECT_FLOAT_EQ(camera.GetNear(), c.expectedNear) << c.orthographic << " " << c.nearClip << " " << c.farClip;
        EXPECT_FLOAT_EQ(camera.GetFar(), c.expectedFar) << c.orthographic << " " << c.nearClip << " " << c.farClip;
        EXPECT_EQ(camera.GetStoredRenderingPath(), c.expectedPath) << c.path;
    }
}

// Pins the serialized layout in three ways: the raw bytes at fixed offsets, a read back into a
// second camera, and the names and versions in the type tree. Moving, adding or resizing a field
// breaks at least one of them.
TEST_F(CameraTest, StoredFormRoundTripsEveryFieldInItsOrderAndVersion)
{
    Camera& written = NewCamera();
    // Neighbouring fields get different values, so that two swapped fields of the same type would
    // be noticed.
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
    written.SetRenderingPath(1);
    written.SetTargetDisplay(6);
    written.SetHDR(true);
    written.SetOcclusionCulling(false);
    written.SetStereoConvergence(12.5f);
    written.SetStereoSeparation(0.5f);
    const dynamic_array<uint8_t> bytes = WriteObjectBytes(written);

    // The camera's part closes the stream: 92 bytes, the bools padded to 4.
    constexpr size_t kCameraPartSize = 92;
    // An assertion that stops the test, because the pointer below would otherwise start before the
    // buffer.
    ASSERT_GE(bytes.size(), kCameraPartSize);
    // Counted from the end, so the offsets below do not depend on how many bytes the base classes
    // write first.
    const uint8_t* part = bytes.data() + bytes.size() - kCameraPartSize;
    const auto floatAt = [&](size_t offset) {
        float value;
        // Copied byte by byte because reading a float through a byte pointer would break the
        // aliasing rules.
        std::memcpy(&value, part + offset, 4);
        return value;
    };
    const auto uintAt = [&](size_t offset) {
        uint32_t value;
        std::memcpy(&value, part + offset, 4);
        return value;
    };
    EXPECT_EQ(uintAt(0), static_cast<uint32_t>(kCameraClearSolidColor));
    // Exact comparison is right even for values such as 0.1 that have no exact binary form: the
    // same float is stored and read, with no arithmetic in between.
    EXPECT_EQ(floatAt(4), 0.25f);      // background r, g, b, a
    EXPECT_EQ(floatAt(16), 1.0f);
    EXPECT_EQ(floatAt(20), 0.1f);      // viewport x, y, width, height
    EXPECT_EQ(floatAt(32), 0.4f);
    EXPECT_EQ(floatAt(36), 2.0f);      // near
    EXPECT_EQ(floatAt(40), 50.0f);     // far
    EXPECT_EQ(floatAt(44), 45.0f);     // field of view
    EXPECT_EQ(part[48], 1u);           // orthographic, then 3 bytes of padding
    EXPECT_EQ(floatAt(52), 7.0f);      // orthographic size
    EXPECT_EQ(floatAt(56), 3.0f);      // depth
    EXPECT_EQ(uintAt(60), 0x5u);       // culling mask
    EXPECT_EQ(uintAt(64), 1u);         // rendering path
    // No target texture is set, so both halves of the reference are zero. They take 8 bytes, which
    // puts the target display at 76.
    EXPECT_EQ(uintAt(68), 0u);         // target texture: file id, path id
    EXPECT_EQ(uintAt(72), 0u);
    EXPECT_EQ(uintAt(76), 6u);         // target display
    EXPECT_EQ(part[80], 1u);           // HDR
    EXPECT_EQ(part[81], 0u);           // occlusion culling, then 2 bytes of padding
    EXPECT_EQ(floatAt(84), 12.5f);     // stereo convergence
    EXPECT_EQ(floatAt(88), 0.5f);      // stereo separation

    auto* read = static_cast<Camera*>(Object::Produce(Camera::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    // The reader has to use up exactly what was written. A smaller count would mean it skipped or
    // misjudged a field, even if the values below happened to agree.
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
    EXPECT_EQ(read->GetStoredRenderingPath(), 1);
    EXPECT_EQ(read->GetTargetDisplay(), 6u);
    EXPECT_TRUE(read->GetHDR());
    EXPECT_FALSE(read->GetOcclusionCulling());
    EXPECT_EQ(read->GetStereoConvergence(), 12.5f);
    EXPECT_EQ(read->GetStereoSeparation(), 0.5f);

    TypeTree tree;
    BuildTypeTree(*read, tree, 0);
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.emplace_back(child.m_FieldName.c_str());
    // The tree lists the base classes' fields first, so only its last 17 names are compared.
    // Spelling, capitals and spaces all count, as these are the stored names.
    const std::vector<std::string> cameraFields = {"m_ClearFlags", "m_BackGroundColor", "m_NormalizedViewPortRect",
                                                   "near clip plane", "far clip plane", "field of view", "orthographic",
                                                   "orthographic size", "m_Depth", "m_CullingMask", "m_RenderingPath",
                                                   "m_TargetTexture", "m_TargetDisplay", "m_HDR", "m_OcclusionCulling",
                                                   "m_StereoConvergence", "m_StereoSeparation"};
    ASSERT_GE(names.size(), cameraFields.size());
    // The cast to a signed type lets the size be subtracted from the iterator without a sign
    // conversion.
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(cameraFields.size()), names.end()), cameraFields);
    for (const char* path : {"m_ClearFlags", "m_BackGroundColor", "field of view"})
    {
        const TypeTree* field = FindTypeTreeByPath(tree, path);
        ASSERT_NE(field, nullptr) << path;
        EXPECT_NE(field->m_MetaFlags & 0x800u, 0u) << path;
    }
    const TypeTree* viewport = FindTypeTreeByPath(tree, "m_NormalizedViewPortRect");
    ASSERT_NE(viewport, nullptr);
    // The rect carries a version of its own, apart from the camera's version checked above.
    EXPECT_EQ(viewport->m_Version, 2);
    Object::DestroySingleObject(read);
}

// Follows which matrix the near-plane variants start from: the parameters at first, then the last
// explicit projection that was not oblique, and the parameters again after a reset.
TEST_F(CameraTest, NearAndFarOfExplicitProjectionsAndTheirNearPlaneVariants)
{
    Camera& camera = NewCamera();
    camera.SetFar(100.0f);
    // Computed: the stored planes; the variants follow the parameters.
    Matrix4x4f expected;
    // Only the near plane is replaced by the argument. Field of view, aspect and the far plane of
    // 100 come from the camera.
    expected.SetPerspective(60.0f, 2.0f, 2.0f, 100.0f);
    ExpectMatrixNear(camera.CalculateProjectionWithNearPlane(2.0f), expected);
    expected.SetPerspective(60.0f, 2.0f, 1.0f, 10.0f);
    ExpectMatrixNear(camera.CalculateProjectionWithClipPlanes(1.0f, 10.0f), expected);

    // An oblique projection set before any other leaves the variants on the parameters.
    Matrix4x4f oblique;
    oblique.SetPerspective(90.0f, 1.0f, 1.0f, 20.0f);
    // Index 2 is the third row of the first column, which is zero in an ordinary perspective
    // matrix. A value there makes the depth depend on x, which tilts the near plane.
    oblique.m_Data[2] = 0.3f;
    camera.SetProjectionMatrix(oblique);
    expected.SetPerspective(60.0f, 2.0f, 2.0f, 100.0f);
    ExpectMatrixNear(camera.CalculateProjectionWithNearPlane(2.0f), expected);

    // A non-oblique one: its planes are read from it and it is the variants' base, also after an
    // oblique one follows.
    Matrix4x4f explicitProjection;
    explicitProjection.SetPerspective(40.0f, 1.5f, 0.5f, 80.0f);
    camera.SetProjectionMatrix(explicitProjection);
    // The planes are worked back out of the matrix, which loses precision, most of all for the far
    // one. That is why its tolerance is a hundred times wider.
    EXPECT_NEAR(camera.GetProjectionNear(), 0.5f, 1e-4f);
    EXPECT_NEAR(camera.GetProjectionFar(), 80.0f, 1e-2f);
    camera.SetProjectionMatrix(oblique);
    // A mix of sources: 40 degrees and aspect 1.5 come from the remembered matrix, near 2 is the
    // argument, and far 100 is the camera's own setting, not the matrix's 80.
    expected.SetPerspective(40.0f, 1.5f, 2.0f, 100.0f);
    ExpectMatrixNear(camera.CalculateProjectionWithNearPlane(2.0f), expected);
    // The clip-plane form ignores explicit matrices.
    expected.SetPerspective(60.0f, 2.0f, 1.0f, 10.0f);
    ExpectMatrixNear(camera.CalculateProjectionWithClipPlanes(1.0f, 10.0f), expected);
    // Back to the parameters.
    camera.ResetMatrices();
    // The reset also drops the remembered base, so 60 degrees and aspect 2 are back.
    expected.SetPerspective(60.0f, 2.0f, 2.0f, 100.0f);
    ExpectMatrixNear(camera.CalculateProjectionWithNearPlane(2.0f), expected);
}

// A tolerance of 0 asks for equal values, which the fallback checks use. A NaN fails with any
// tolerance.
void ExpectVectorNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Sends each point through all the conversions and back. Screen and viewport points carry the
// distance in front of the camera in z, which is what makes the way back to a world point
// possible.
TEST_F(CameraTest, ConvertsBetweenWorldScreenAndViewportPoints)
{
    // A 200 x 100 window; the camera stands at z = -10 looking along +z.
    const float halfHeightAt10 = 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    // At distance 10 half the view is 10 * tan(30 degrees), about 5.77 high, so that height lands
    // on the top row, 100, and twice it to the left lands on column 0. The orthographic half size
    // is 5 by 10 at any distance: x = -5 is halfway from the centre to the left edge, column 50,
    // and z = 7 is 17 from the camera.
    const struct
    {
        bool orthographic;
        Vector3f world;
        Vector3f screen;
    } cases[] = {
        {false, {0.0f, 0.0f, 0.0f}, {100.0f, 50.0f, 10.0f}},
        {false, {0.0f, halfHeightAt10, 0.0f}, {100.0f, 100.0f, 10.0f}},
        {false, {-2.0f * halfHeightAt10, -halfHeightAt10, 0.0f}, {0.0f, 0.0f, 10.0f}},
        {true, {0.0f, 0.0f, 0.0f}, {100.0f, 50.0f, 10.0f}},
        {true, {10.0f, 5.0f, 0.0f}, {200.0f, 100.0f, 10.0f}},
        {true, {-5.0f, 0.0f, 7.0f}, {50.0f, 50.0f, 17.0f}},
    };
    for (const auto& c : cases)
    {
        Camera& camera = NewCamera();
        SetTestPose(camera, Vector3f(0.0f, 0.0f, -10.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
        camera.SetOrthographic(c.orthographic);
        const std::string what = std::string(c.orthographic ? "orthographic " : "perspective ") +
                                 std::to_string(c.world.x) + "," + std::to_string(c.world.y) + "," + std::to_string(c.world.z);
        // Starts out false, so the check below passes only if the call sets it.
        bool ok = false;
        ExpectVectorNear(camera.WorldToScreenPoint(c.world, &ok), c.screen, 1e-3f, what);
        EXPECT_TRUE(ok) << what;
        ExpectVectorNear(camera.ScreenToWorldPoint(c.screen), c.world, 1e-3f, what);
        // Divides by the window size to get 0 to 1 across; the distance in z stays in world units.
        const Vector3f viewport(c.screen.x / 200.0f, c.screen.y / 100.0f, c.screen.z);
        ExpectVectorNear(camera.WorldToViewportPoint(c.world), viewport, 1e-5f, what);
        ExpectVectorNear(camera.ViewportToWorldPoint(viewport), c.world, 1e-3f, what);
        // In camera space the camera looks down -z; x and y come from the inverse projection.
        ExpectVectorNear(camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 4.0f)), Vector3f(0.0f, 0.0f, 4.0f), 1e-5f, what);
        // A ray through the point starts on the near plane and runs along the view or towards it.
        const CameraRay ray = camera.ScreenPointToRay(c.screen);
        // The camera is not turned, so its near plane has one z everywhere: -10 + 0.3 = -9.7.
        EXPECT_NEAR(ray.origin.z, -10.0f + camera.GetNear(), 1e-4f) << what;
        // The direction must be of unit length and point from the ray's start to the world point.
        // For the orthographic cases this comes out as straight along +z, as the start shares the
        // point's x and y.
        const Vector3f toPoint = c.world - ray.origin;
        ExpectVectorNear(ray.direction, toPoint / Magnitude(toPoint), 1e-4f, what);
        const CameraRay viewportRay = camera.ViewportPointToRay(viewport);
        ExpectVectorNear(viewportRay.direction, ray.direction, 1e-5f, what);
    }

    Camera& orthographic = NewCamera();
    orthographic.SetOrthographic(true);
    // Twice the size of 5 times the aspect of 2 gives 20, whatever the far distance.
    EXPECT_NEAR(orthographic.GetFarPlaneWorldWidth(), 20.0f, 1e-3f);
    // Viewport (1, 0) is the lower right corner: half the width to the right and half the height
    // down, with z passed through.
    ExpectVectorNear(orthographic.ViewportToCameraPoint(Vector3f(1.0f, 0.0f, 3.0f)), Vector3f(10.0f, -5.0f, 3.0f), 1e-4f,
                     "orthographic camera point");
    Camera& perspective = NewCamera();
    // Twice the far distance times the tangent of half the angle, times the aspect of 2: about
    // 2309. The wide tolerance allows for float error at this size.
    EXPECT_NEAR(perspective.GetFarPlaneWorldWidth(), 4.0f * 1000.0f * std::tan(30.0f * 3.14159265f / 180.0f), 0.5f);

    // Screen to viewport keeps the window's origin: the GUI's hit tests give window pixels.
    GetRenderManager().SetWindowRect(Rectf(10.0f, 20.0f, 200.0f, 100.0f));
    // The right half of this window covers columns 110 to 210 and rows 20 to 120, so pixel (160,
    // 70) is its middle. Leaving out the window's origin would give x = 0.6 instead.
    perspective.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    ExpectVectorNear(perspective.ScreenToViewportPoint(Vector3f(160.0f, 70.0f, 3.0f)), Vector3f(0.5f, 0.5f, 3.0f), 1e-5f,
                     "screen to viewport");
}

// When a matrix cannot be inverted or the pixel rect is empty, points come back as zero and rays
// fall back to the camera's position and forward direction, so that no infinity or NaN reaches the
// caller.
TEST_F(CameraTest, DegenerateProjectionsAndEmptyViewportsGiveZeroAndTheFallbackRay)
{
    const Vector3f position(1.0f, 2.0f, 3.0f);
    const struct
    {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing. Each spoils one
        // thing on a fresh camera, so the causes are tested apart.
        void (*spoil)(Camera&);
    } cases[] = {
        {"zero projection", [](Camera& c) {
             Matrix4x4f zero;
             std::fill(zero.m_Data, zero.m_Data + 16, 0.0f);
             c.SetProjectionMatrix(zero);
         }},
        {"zero view", [](Camera& c) {
             Matrix4x4f zero;
             std::fill(zero.m_Data, zero.m_Data + 16, 0.0f);
             c.SetWorldToCameraMatrix(zero);
         }},
        {"viewport of no width", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f)); }},
        {"viewport outside the window", [](Camera& c) { c.SetNormalizedViewportRect(Rectf(2.0f, 0.0f, 1.0f, 1.0f)); }},
    };
    for (const auto& c : cases)
    {
        Camera& camera = NewCamera();
        SetTestPose(camera, position, Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
        c.spoil(camera);
        const CameraRay ray = camera.ScreenPointToRay(Vector3f(10.0f, 10.0f, 0.0f));
        // Exact, because the fallback is the position itself and not the result of an
        // unprojection.
        ExpectVectorNear(ray.origin, position, 0.0f, c.what);
        ExpectVectorNear(ray.direction, Vector3f(0.0f, 0.0f, 1.0f), 0.0f, c.what);
        ExpectVectorNear(camera.ViewportPointToRay(Vector3f(0.5f, 0.5f, 0.0f)).direction, Vector3f(0.0f, 0.0f, 1.0f), 0.0f, c.what);
        ExpectVectorNear(camera.ScreenToWorldPoint(Vector3f(10.0f, 10.0f, 5.0f)), Vector3f::zero(), 0.0f, c.what);
        ExpectVectorNear(camera.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 5.0f)), Vector3f::zero(), 0.0f, c.what);
        // For the way from world to screen no particular result is asked for, just finite numbers.
        const Vector3f screen = camera.WorldToScreenPoint(Vector3f(0.0f, 0.0f, 10.0f));
        const Vector3f viewport = camera.WorldToViewportPoint(Vector3f(0.0f, 0.0f, 10.0f));
        EXPECT_TRUE(std::isfinite(screen.x) && std::isfinite(screen.y) && std::isfinite(screen.z)) << c.what;
        EXPECT_TRUE(std::isfinite(viewport.x) && std::isfinite(viewport.y) && std::isfinite(viewport.z)) << c.what;
        EXPECT_TRUE(std::isfinite(camera.GetFarPlaneWorldWidth())) << c.what;
    }
    // A point on the camera plane cannot be projected.
    Camera& camera = NewCamera();
    // Starts out true, so the call has to clear it. The camera is at the origin, so the point at z
    // = 0 has no distance in front of it and the perspective divide has nothing to divide by.
    bool ok = true;
    ExpectVectorNear(camera.WorldToScreenPoint(Vector3f(1.0f, 1.0f, 0.0f), &ok), Vector3f::zero(), 0.0f, "camera plane");
    EXPECT_FALSE(ok);
    Matrix4x4f zero;
    std::fill(zero.m_Data, zero.m_Data + 16, 0.0f);
    camera.SetProjectionMatrix(zero);
    // With no usable inverse, x and y are zero while the given distance is still passed through.
    ExpectVectorNear(camera.ViewportToCameraPoint(Vector3f(0.5f, 0.5f, 4.0f)), Vector3f(0.0f, 0.0f, 4.0f), 0.0f, "camera point");
}

// Fills a source camera with settings, tries a copy from null, then a real one, and finally
// compares the clip matrices, which sum up pose, viewport and projection.
TEST_F(CameraTest, CopyFromTakesPoseLayerAndSettingsButNotHDRAndRefusesNull)
{
    Camera& source = NewCamera(2.0f);
    const Quaternionf rotation = AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    SetTestPose(source, Vector3f(4.0f, 5.0f, 6.0f), rotation, Vector3f(2.0f, 2.0f, 2.0f));
    source.GetGameObjectPtr()->SetLayer(4);
    source.SetClearFlags(kCameraClearDepth);
    source.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    source.SetOrthographic(true);
    source.SetOrthographicSize(2.5f);
    source.SetNear(-1.0f);
    source.SetFar(30.0f);
    source.SetCullingMask(0x10u);
    source.SetEventMask(0x20u);
    source.SetTargetDisplay(0);
    source.SetRenderingPath(0);
    source.SetStereoSeparation(0.1f);
    float distances[Camera::kLayerCount] = {};
    // One distance per layer. A single entry that is not zero shows whether the array itself is
    // copied.
    distances[4] = 15.0f;
    source.SetLayerCullDistances(distances);
    source.SetLayerCullSpherical(true);
    // Set on the source so that the false expected on the copy proves HDR is left out; with both
    // false the check would say nothing.
    source.SetHDR(true);

    Camera& copy = NewCamera();
    {
        // Reports are captured for the refused copy alone; the scope ends before the real copy is
        // made.
        CapturedReports reports;
        copy.CopyFrom(nullptr);
        EXPECT_TRUE(reports.Contains("Camera to copy from must not be null")) << reports.Text();
    }
    EXPECT_EQ(copy.GetClearFlags(), static_cast<uint32_t>(kCameraClearSkybox)) << "a refused copy changes nothing";

    copy.CopyFrom(&source);
    Vector3f position, scale;
    Quaternionf copiedRotation;
    GetTestPose(copy, position, copiedRotation, scale);
    ExpectVectorNear(position, Vector3f(4.0f, 5.0f, 6.0f), 1e-5f, "position");
    ExpectVectorNear(scale, Vector3f(2.0f, 2.0f, 2.0f), 0.0f, "scale");
    // A quaternion and its negative are the same rotation, so the absolute value of the dot
    // product is compared with 1.
    EXPECT_NEAR(std::fabs(Dot(copiedRotation, rotation)), 1.0f, 1e-5f);
    EXPECT_EQ(copy.GetGameObjectPtr()->GetLayer(), 4);
    EXPECT_EQ(copy.GetClearFlags(), static_cast<uint32_t>(kCameraClearDepth));
    EXPECT_EQ(copy.GetNormalizedViewportRect(), Rectf(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_TRUE(copy.GetOrthographic());
    EXPECT_EQ(copy.GetOrthographicSize(), 2.5f);
    EXPECT_EQ(copy.GetNear(), -1.0f);
    EXPECT_EQ(copy.GetFar(), 30.0f);
    EXPECT_EQ(copy.GetDepth(), 2.0f);
    EXPECT_EQ(copy.GetCullingMask(), 0x10u);
    EXPECT_EQ(copy.GetEventMask(), 0x20u);
    EXPECT_EQ(copy.GetStoredRenderingPath(), 0);
    EXPECT_EQ(copy.GetStereoSeparation(), 0.1f);
    EXPECT_EQ(copy.GetLayerCullDistances()[4], 15.0f);
    EXPECT_TRUE(copy.GetLayerCullSpherical());
    EXPECT_FALSE(copy.GetHDR());
    // This can hold because both cameras use the same quarter of the same window and so have the
    // same aspect.
    ExpectMatrixNear(copy.GetWorldToClipMatrix(), source.GetWorldToClipMatrix());
}

TEST_F(CameraTest, ACameraForADisplayThePlatformLacksDisablesItselfWhenAdded)
{
    Camera& camera = NewCamera();
    // Switched off first because the display is checked when a camera is added to the manager.
    // Switching it on again below goes through that check with the new display.
    camera.SetEnabled(false);
    // Displays count from 0, so the count itself is the first index that is out of range.
    camera.SetTargetDisplay(Camera::kDisplayCount);
    camera.SetEnabled(true);
    EXPECT_FALSE(camera.GetEnabled());
    EXPECT_TRUE(GetRenderManager().GetCameraIDs().empty());
    // The refusal is not permanent: with a valid display the camera can be enabled again.
    camera.SetTargetDisplay(0);
    camera.SetEnabled(true);
    EXPECT_TRUE(camera.GetEnabled());
}

// The size is checked before anything is written: a short array gives -1, a report and no entries.
TEST_F(CameraTest, GetAllCamerasRefusesAnArrayTooShort)
{
    Camera& first = NewCamera(1.0f);
    Camera& second = NewCamera(0.0f);
    EXPECT_EQ(GetRenderManager().GetAllCamerasCount(), 2);
    Camera* cameras[2] = {nullptr, nullptr};
    {
        CapturedReports reports;
        EXPECT_EQ(GetRenderManager().GetAllCameras(cameras, 1), -1);
        // Matched word for word, so a change to the message has to be made here too.
        EXPECT_TRUE(reports.Contains("Passed in array to fill with cameras is to small to hold the number of cameras. "
                                     "Use Camera.allCamerasCount to get the needed size."))
            << reports.Text();
    }
    EXPECT_EQ(cameras[0], nullptr) << "nothing is filled in";
    EXPECT_EQ(GetRenderManager().GetAllCameras(cameras, 2), 2);
    // The array is in depth order, not in order of creation: the second camera has depth 0 and the
    // first has depth 1.
    EXPECT_EQ(cameras[0], &second);
    EXPECT_EQ(cameras[1], &first);
}

// Follows the list through adding, disabling, enabling, a change of depth and destruction.
TEST_F(CameraTest, ManagerKeepsEnabledCamerasInDepthOrderAndSkipsDestroyedOnes)
{
    Camera& back = NewCamera(1.0f);
    Camera& front = NewCamera(-1.0f);
    Camera& sameAsBack = NewCamera(1.0f);
    Camera& middle = NewCamera(0.0f);
    const auto ids = [] { return GetRenderManager().GetCameraIDs(); };
    // Ordered by rising depth. The two cameras at depth 1 stay in the order they were added.
    EXPECT_EQ(ids(), (std::vector<int>{front.GetInstanceID(), middle.GetInstanceID(), back.GetInstanceID(),
                                       sameAsBack.GetInstanceID()}));
    middle.SetEnabled(false);
    EXPECT_EQ(ids().size(), 3u);
    middle.SetEnabled(true);
    // The camera is in the list at this point, so the change has to move it from between the
    // others to the end.
    middle.SetDepth(5.0f);
    EXPECT_EQ(ids().back(), middle.GetInstanceID());

    // A window of another shape changes the aspect of cameras that follow it only.
    front.SetAspect(1.0f);
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 300.0f, 100.0f));
    EXPECT_FLOAT_EQ(back.GetAspect(), 3.0f);
    EXPECT_FLOAT_EQ(front.GetAspect(), 1.0f);

    DestroyObjectChecked(sameAsBack.GetGameObjectPtr());
    // The test has destroyed the third game object itself, so index 2 is taken out to keep
    // TearDown from destroying it again.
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
    // Notes the scissor at the moment of the clear, since the render loop switches it off again
    // before it returns and it could not be read afterwards.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        // The red channel is enough to recognize the background colour used in the test.
        Cleared cleared{clearFlags, color[0], {}};
        GetScissorRect(cleared.scissor);
        EXPECT_TRUE(IsScissorEnabled()) << "a clear ignores the viewport: only the scissor keeps it in the rect";
        m_Cleared.push_back(cleared);
    }
    std::vector<Cleared> m_Cleared;
};

// Passed to the render function as its user pointer, because a lambda without captures cannot see
// the test's variables. The flag makes the callback add a camera once, not on each call, and the
// added camera's ID is kept so that the test can find it afterwards.
struct LoopRecord
{
    std::vector<int> rendered;
    CameraTest* test = nullptr;
    bool addCamera = true;
    int added = 0;
};

// Five cameras cover the cases: one clears colour, one clears depth, one clears nothing, one is
// disabled and one has an empty rect. The first three must be rendered, in depth order.
TEST_F(CameraTest, RenderCamerasClearsEachCamerasRectByItsFlagsAndDefersListChangesToTheEndOfTheLoop)
{
    ClearRecordingDevice device;
    // The device lives on the stack, so it has to be unset before the test returns.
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
        [](Camera& camera, const CullResults&, void* user) {
            LoopRecord& r = *static_cast<LoopRecord*>(user);
            r.rendered.push_back(camera.GetInstanceID());
            // A camera enabled inside the loop waits for the next one.
            if (r.addCamera)
            {
                r.addCamera = false;
                // Depth -1 puts it before all the others. It must still be missing from this
                // loop's record and come first in the next.
                r.added = r.test->NewCameraFromLoop(-1.0f).GetInstanceID();
            }
        },
        &record);
    GetRenderManager().RenderCameras();

    EXPECT_EQ(record.rendered, (std::vector<int>{solid.GetInstanceID(), depthOnly.GetInstanceID(), nothing.GetInstanceID()}));
    // Three cameras were rendered but there are two clears, as the third one's flags ask for none.
    ASSERT_EQ(device.m_Cleared.size(), 2u);
    EXPECT_EQ(device.m_Cleared[0].flags, static_cast<uint32_t>(kGfxClearColor | kGfxClearDepth | kGfxClearStencil));
    EXPECT_FLOAT_EQ(device.m_Cleared[0].red, 0.5f);
    // Half of 200 columns and all 100 rows.
    EXPECT_EQ(std::vector<int>(device.m_Cleared[0].scissor, device.m_Cleared[0].scissor + 4), (std::vector<int>{0, 0, 100, 100}));
    EXPECT_EQ(device.m_Cleared[1].flags, static_cast<uint32_t>(kGfxClearDepth | kGfxClearStencil));
    // The null device counts rows from the top (its render targets are not bottom-up): the upper
    // right quarter's scissor is flipped onto rows 0 to 50.
    EXPECT_EQ(std::vector<int>(device.m_Cleared[1].scissor, device.m_Cleared[1].scissor + 4), (std::vector<int>{100, 0, 100, 50}));
    EXPECT_FALSE(device.IsScissorEnabled());
    // The last camera set up was the full-window one, with its projection loaded.
    int viewport[4] = {};
    device.GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{0, 0, 200, 100}));
    // Compared bit for bit in effect: the matrix is handed to the device unchanged, so no
    // tolerance is needed.
    EXPECT_TRUE(std::equal(nothing.GetProjectionMatrix().m_Data, nothing.GetProjectionMatrix().m_Data + 16,
                           device.GetProjectionMatrix()));
    // The world clip planes follow its matrices: the camera at the origin looks along +z.
    for (int i = 0; i < 6; ++i)
    {
        // A plane's value at the point (0, 0, 10) is z * 10 + w, and a positive result means the
        // inner side. The second check asks for a real normal, as a plane holding just a positive
        // w would pass the first.
        const BuiltinVector& plane = device.GetBuiltinParamValues().GetVectorParam(kShaderVecCameraWorldClipPlanes0 + i);
        EXPECT_GT(plane.z * 10.0f + plane.w, 0.0f) << "plane " << i << " of a point 10 ahead";
        EXPECT_NE(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z, 0.0f) << "plane " << i << " was set";
    }
    // Still zero if the callback never ran, in which case the checks below would have no camera to
    // look for.
    ASSERT_NE(record.added, 0);
    EXPECT_EQ(GetRenderManager().GetCameraIDs().front(), record.added);
    record.rendered.clear();
    GetRenderManager().RenderCameras();
    EXPECT_EQ(record.rendered.front(), record.added);
    // The record and the device end with this function while the manager lives on until TearDown,
    // so both pointers are taken back here.
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);
    SetGfxDevice(nullptr);
}
// Covers the guard against a camera rendering inside its own render, the cameras that must not
// draw either in the loop or on their own, and what the viewport flag controls.
TEST_F(CameraTest, RenderingACameraFromItsOwnRenderIsWarnedAboutAndInvalidCamerasNeverRender)
{
    GfxNullDevice device;
    SetGfxDevice(&device);
    Camera& valid = NewCamera(0.0f);
    Camera& noWidth = NewCamera(1.0f);
    noWidth.SetNormalizedViewportRect(Rectf(0.3f, 0.0f, 0.0f, 1.0f));
    Camera& nearAtFar = NewCamera(2.0f);
    nearAtFar.SetNear(5.0f);
    nearAtFar.SetFar(5.0f);
    Camera& nearBeyondFar = NewCamera(3.0f);
    nearBeyondFar.SetOrthographic(true);
    // Orthographic, as that mode also allows unusual near planes; near beyond far must be refused
    // there too.
    nearBeyondFar.SetNear(8.0f);
    nearBeyondFar.SetFar(2.0f);

    struct Record
    {
        GfxDevice* device = nullptr;
        std::vector<int> rendered;
        std::vector<int> currentCameras;
    } record;
    record.device = &device;
    GetRenderManager().SetCameraRenderFunction(
        [](Camera& camera, const CullResults&, void* user) {
            Record& r = *static_cast<Record*>(user);
            r.rendered.push_back(camera.GetInstanceID());
            Camera* current = GetRenderManager().GetCurrentCamera();
            // An ID of 0 stands for no current camera, so a missing one shows up as a mismatch
            // below.
            r.currentCameras.push_back(current != nullptr ? current->GetInstanceID() : 0);
            // Rendering the camera again from inside its own render.
            CullAndRender(camera, *r.device, kCameraRenderSetupViewport);
        },
        &record);
    {
        CapturedReports reports;
        GetRenderManager().RenderCameras();
        EXPECT_EQ(record.rendered, std::vector<int>{valid.GetInstanceID()});
        EXPECT_EQ(record.currentCameras, std::vector<int>{valid.GetInstanceID()});
        EXPECT_TRUE(reports.Contains("Attempting to render from a camera that is currently rendering. Create a copy of "
                                     "the camera (Camear.CopyFrom) if you wish to do this."))
            << reports.Text();
    }
    EXPECT_FALSE(valid.IsRendering()) << "the guard is lifted after the render";

    // Rendered on their own (a script's render), the invalid cameras draw nothing either.
    record.rendered.clear();
    // These calls bypass the manager's loop, so the validity check has to be made in the camera's
    // own cull and render as well.
    for (Camera* camera : {&noWidth, &nearAtFar, &nearBeyondFar})
        CullAndRender(*camera, device, kCameraRenderStandalone | kCameraRenderSetupViewport);
    EXPECT_TRUE(record.rendered.empty());
    // Removed because the record is local; the render below then runs without a callback.
    GetRenderManager().SetCameraRenderFunction(nullptr, nullptr);

    // Without the viewport bit the device viewport stays; the matrices are loaded all the same.
    device.SetViewport(1, 2, 3, 4);
    // Changes the projection since the last render, so a matrix left on the device from before
    // would not match.
    valid.SetOrthographic(true);
    CullAndRender(valid, device, kCameraRenderStandalone);
    int viewport[4] = {};
    device.GetViewport(viewport);
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(std::equal(valid.GetProjectionMatrix().m_Data, valid.GetProjectionMatrix().m_Data + 16,
                           device.GetProjectionMatrix()));
    SetGfxDevice(nullptr);
}
} // namespace
