// The viewport and projection helpers: rounding and flipping rects, pixel and full-screen
// projections with their half-texel offsets, projecting between world and screen, frustum planes,
// and saving and restoring the device matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/BuiltinShaderParams.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/Tests/MatrixRecordingDevice.h"
#include "Runtime/Rendering/ViewportUtility.h"

namespace
{
// Puts the four fields into a vector because vectors compare and print as a whole in EXPECT_EQ.
// The order x, y, width, height matches DeviceViewport, so results of the two can be compared with
// the same expected lists.
std::vector<int> RectValues(const RectInt& r) { return {r.x, r.y, r.width, r.height}; }

std::vector<int> DeviceViewport(const GfxDevice& device)
{
    int viewport[4] = {};
    device.GetViewport(viewport);
    return {viewport, viewport + 4};
}

// Copies the sixteen floats, so the result keeps its values when the device's matrix is set again
// later. The pointer must lead to at least sixteen floats. The order is kept as it is, with the
// translation in elements 12 to 14.
Matrix4x4f MatrixFrom(const float* data)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = data[i];
    return m;
}

// Clip x and y of a point through a matrix (the pixel projections are affine).
Vector3f Project(const Matrix4x4f& m, float x, float y, float z = 0.0f) { return m.MultiplyPoint3(Vector3f(x, y, z)); }

// Checks each component on its own, so one failure shows every component that is off. The checks
// do not stop the test, and the text in what tells the caller's cases apart.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The screen is the render manager's window rect; a test gives it a 640 x 480 one.
class ViewportUtilityTest : public ::testing::Test
{
protected:
    // The manager has to exist before its window rect can be set. Tests that need another screen
    // size set the rect again themselves.
    void SetUp() override
    {
        CreateRenderManager();
        GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    }
    // Also runs after the flip test, which has already destroyed the manager, so destroying has to
    // be harmless when none is left.
    void TearDown() override { DestroyRenderManager(); }
};

// The near and far edges are rounded separately and the size is their difference. For the first
// row 0.4 becomes 0 and 0.4 + 10.2 = 10.6 becomes 11, so the width is 11 although 10.2 alone would
// round to 10.
TEST(ViewportRounding, RoundsEdgesSoThatNeighboursKeepSharingThem)
{
    struct Case
    {
        Rectf rect;
        RectInt rounded;
    };
    // Halves round up, towards positive infinity. In the third row the near edges -1.5 and 2.5
    // become -1 and 3, the far edges 0.5 and 3.5 become 1 and 4, which leaves a size of 2 by 1.
    const Case cases[] = {
        {{0.4f, 0.4f, 10.2f, 10.2f}, {0, 0, 11, 11}}, // the far edge 10.6 rounds up on its own
        {{-0.6f, 0.0f, 1.0f, 1.0f}, {-1, 0, 1, 1}}, // -0.1 rounds down to -1, not towards 0
        {{-1.5f, 2.5f, 2.0f, 1.0f}, {-1, 3, 2, 1}}, // exact halves: -1.0 stays -1, 3.0 stays 3
        {{0.0f, 0.0f, 99.5f, 10.0f}, {0, 0, 100, 10}},
        {{99.5f, 0.0f, 100.5f, 10.0f}, {100, 0, 100, 10}}, // shares the edge at 100 with the row above
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectValues(RoundRectfToRectInt(c.rect)), RectValues(c.rounded)) << c.rect.x << ", " << c.rect.y;
}

// A flipped rect starts at the screen height minus its old far edge: 480 - (0 + 20) = 460. If that
// is negative, the start moves to 0 and the height shrinks by the same amount: 480 - (470 + 30) =
// -20 turns a height of 30 into 10.
TEST_F(ViewportUtilityTest, FlipsOnlyOnDevicesWhoseRowsCountFromTheTopAndClipsAtTheScreenEdge)
{
    // Only the address of this variable matters: it gives the device a non-null active render
    // texture.
    int renderTexture = 0;
    struct Case
    {
        const char* what;
        bool bottomUp, inverted, renderTextureActive;
        RectInt rect, flipped;
    };
    const Case cases[] = {
        {"a strip at the bottom goes to the top", false, false, false, {0, 0, 100, 20}, {0, 460, 100, 20}},
        {"and back", false, false, false, {0, 460, 100, 20}, {0, 0, 100, 20}},
        {"taller than the screen: clipped at 0", false, false, false, {0, 0, 100, 600}, {0, 0, 100, 480}},
        {"reaching below the screen: clipped at 0", false, false, false, {5, 470, 10, 30}, {5, 0, 10, 10}},
        {"bottom-up targets: unchanged", true, false, false, {0, 0, 100, 20}, {0, 0, 100, 20}},
        {"bottom-up, projection inverted: flipped", true, true, false, {0, 0, 100, 20}, {0, 460, 100, 20}},
        {"render texture active: unchanged", false, false, true, {0, 0, 100, 20}, {0, 0, 100, 20}},
    };
    for (const Case& c : cases)
    {
        // A new device for each case keeps the flags of one row from reaching the next.
        MatrixRecordingDevice device(c.bottomUp);
        device.SetProjectionInverted(c.inverted);
        device.SetActiveRenderTexture(c.renderTextureActive ? &renderTexture : nullptr);
        RectInt rect = c.rect;
        FlipScreenRectVertically(device, rect);
        EXPECT_EQ(RectValues(rect), RectValues(c.flipped)) << c.what;
    }

    // Without a render manager there is no screen to flip on.
    DestroyRenderManager();
    // This device would flip the strip to y = 460 on a 480 high screen, so an unchanged rect can
    // only come from the absent render manager.
    MatrixRecordingDevice device(false);
    RectInt rect{0, 0, 100, 20};
    FlipScreenRectVertically(device, rect);
    EXPECT_EQ(RectValues(rect), (std::vector<int>{0, 0, 100, 20}));
}

TEST_F(ViewportUtilityTest, ViewportFromRectfRoundsTheSizeOnItsOwnAndTheFullscreenViewportCoversTheWindow)
{
    MatrixRecordingDevice device(false);
    // SetViewportFromRectf and SetupFullscreenPixelViewport take no device argument. They reach
    // the recording device because it is installed as the process device for this scope.
    ScopedProcessDevice scoped(device);
    // The edge rule would give 11 x 11; the size rounds on its own to 10 x 10, then flips.
    SetViewportFromRectf(Rectf(0.4f, 0.4f, 10.2f, 10.2f));
    // The origin 0.4 rounds to 0 and the size 10.2 to 10, so the flip gives 480 - 10 = 470. With a
    // height of 11 it would have been 469.
    EXPECT_EQ(DeviceViewport(device), (std::vector<int>{0, 470, 10, 10}));

    // Changing the window after the first viewport shows that the full-screen size is read from
    // the manager at the time of the call. The rect is as high as the screen, so flipping leaves
    // it at 200 - 200 = 0.
    GetRenderManager().SetWindowRect(Rectf(0.0f, 0.0f, 320.0f, 200.0f));
    // Fills the view with values far from identity, so that the identity check at the end proves
    // the set-up replaced it.
    float view[16] = {};
    for (int i = 0; i < 16; ++i)
        view[i] = static_cast<float>(i + 1);
    device.SetViewMatrix(view);
    SetupFullscreenPixelViewport();
    EXPECT_EQ(DeviceViewport(device), (std::vector<int>{0, 0, 320, 200}));
    const Matrix4x4f projection = MatrixFrom(device.GetProjectionMatrix());
    // The expected z is the matrix's own translation, which is what an affine projection gives for
    // z = 0. That leaves x and y as the values really tested here.
    ExpectNear(Project(projection, 0.0f, 0.0f), Vector3f(-1.0f, -1.0f, projection[14]), 1e-6f, "lower-left pixel corner");
    ExpectNear(Project(projection, 320.0f, 200.0f), Vector3f(1.0f, 1.0f, projection[14]), 1e-6f, "upper-right corner");
    EXPECT_TRUE(CompareApproximately(MatrixFrom(device.GetViewMatrix()), Matrix4x4f::identity(), 1e-6f));
}

TEST_F(ViewportUtilityTest, PixelProjectionsShiftByHalfATexelOnlyWhereTheDeviceNeedsIt)
{
    int renderTexture = 0;
    struct Case
    {
        bool halfTexel, renderTextureActive, flipY;
        // With the half-texel flag on, x shifts by +0.5 in each row. The sign of y depends on the
        // other two flags: +0.5 when exactly one of them is set, -0.5 when both or neither are,
        // because the two flips cancel out.
        float offsetX, offsetY; // the pixel that lands on the rect's lower-left corner
    };
    const Case cases[] = {
        {false, false, false, 0.0f, 0.0f},
        {false, true, true, 0.0f, 0.0f},
        {true, false, false, 0.5f, -0.5f},
        {true, true, false, 0.5f, 0.5f},
        {true, false, true, 0.5f, 0.5f},
        {true, true, true, 0.5f, -0.5f},
    };
    const Rectf rect(10.0f, 20.0f, 200.0f, 100.0f);
    for (const Case& c : cases)
    {
        MatrixRecordingDevice device(true);
        device.SetHalfTexelOffset(c.halfTexel);
        device.SetActiveRenderTexture(c.renderTextureActive ? &renderTexture : nullptr);
        const std::string what = std::string("half texel ") + (c.halfTexel ? "on" : "off") + ", render texture " +
                                 (c.renderTextureActive ? "on" : "off") + ", flipY " + (c.flipY ? "on" : "off");
        // The third argument chooses whether the view matrix is set too. It is false here and true
        // in the last check of this test.
        SetOrthoProjectionForRect(rect, device, false, c.flipY);
        const Matrix4x4f projection = MatrixFrom(device.GetProjectionMatrix());
        // The shift is tested backwards, by asking which pixel lands on the clip corner. In the
        // third row that is (10 + 0.5, 20 - 0.5) = (10.5, 19.5).
        const Vector3f corner = Project(projection, rect.x + c.offsetX, rect.y + c.offsetY);
        EXPECT_NEAR(corner.x, -1.0f, 1e-6f) << what;
        EXPECT_NEAR(corner.y, -1.0f, 1e-6f) << what;
        // The device logs the name of each matrix setter in call order, so comparing the whole
        // list also catches extra calls.
        EXPECT_EQ(device.calls, (std::vector<std::string>{"projection"})) << what << ": the view is left alone";
    }

    // The pixel projection itself: the rect's corners on the clip square, z from -1 to 100.
    const Matrix4x4f pixel = CalculatePixelOrthoMatrix(rect);
    // The projection looks down negative z, so the far distance 100 lies at z = -100 and the near
    // distance -1 at z = 1. The corner is the rect's origin plus its size: 10 + 200 and 20 + 100.
    ExpectNear(Project(pixel, 210.0f, 120.0f, -100.0f), Vector3f(1.0f, 1.0f, 1.0f), 1e-6f, "far upper-right corner");
    ExpectNear(Project(pixel, 10.0f, 20.0f, 1.0f), Vector3f(-1.0f, -1.0f, -1.0f), 1e-6f, "near lower-left corner");
    // A width of 0 would mean dividing by zero in the x scale. The result for such a rect is the
    // identity, which a caller can still load.
    EXPECT_TRUE(CompareApproximately(CalculatePixelOrthoMatrix(Rectf(5.0f, 5.0f, 0.0f, 10.0f)), Matrix4x4f::identity(), 1e-6f))
        << "an empty rect has no projection";

    MatrixRecordingDevice device(true);
    SetOrthoProjectionForRect(rect, device, true, false);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"projection", "view"}));
}

TEST_F(ViewportUtilityTest, FullScreenProjectionMapsTheUnitSquareWithHalfAPixelOfTheViewport)
{
    int renderTexture = 0;
    struct Case
    {
        bool halfTexel, noHalfTexel, renderTextureActive;
        // Here half a pixel is measured in units of the whole square: 0.5 / 200 = 0.0025 across
        // and 0.5 / 100 = 0.005 up. The second row shows that the noHalfTexel argument overrides a
        // device that asks for the shift.
        float c, d; // the point that lands on the clip square's lower-left corner
    };
    const Case cases[] = {
        {false, false, false, 0.0f, 0.0f},
        {true, true, false, 0.0f, 0.0f},
        {true, false, false, 0.5f / 200.0f, -0.5f / 100.0f},
        {true, false, true, 0.5f / 200.0f, 0.5f / 100.0f},
    };
    for (const Case& c : cases)
    {
        MatrixRecordingDevice device(true);
        device.SetHalfTexelOffset(c.halfTexel);
        device.SetActiveRenderTexture(c.renderTextureActive ? &renderTexture : nullptr);
        // Has to come before the projection is loaded, because the shift is worked out from the
        // viewport's size.
        device.SetViewport(0, 0, 200, 100);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, c.noHalfTexel, device);
        const Matrix4x4f projection = MatrixFrom(device.GetProjectionMatrix());
        ExpectNear(Project(projection, c.c, c.d, 1.0f), Vector3f(-1.0f, -1.0f, -1.0f), 1e-6f, "near lower-left");
        ExpectNear(Project(projection, c.c + 1.0f, c.d + 1.0f, -100.0f), Vector3f(1.0f, 1.0f, 1.0f), 1e-6f, "far upper-right");
        EXPECT_TRUE(CompareApproximately(MatrixFrom(device.GetViewMatrix()), Matrix4x4f::identity(), 1e-6f));
    }
}

// A camera at position, looking along forward (its transform's z), with up as its y; the view is
// Scale(1, 1, -1) times the transform's inverse, so the camera-to-world matrix has -forward as its
// third column.
struct TestCamera
{
    Matrix4x4f cameraToWorld, worldToClip, clipToWorld;
    Vector3f position, forward, right, up;
};

// Builds all three matrices from one pose, so worldToClip and clipToWorld are inverses of each
// other. The camera is turned by 0.6 radians and moved off the origin, so mixed-up axes or a
// forgotten translation change the results.
TestCamera MakeCamera(bool orthographic)
{
    TestCamera camera;
    const float angle = 0.6f;
    camera.position = Vector3f(3.0f, 2.0f, -4.0f);
    camera.forward = Vector3f(std::sin(angle), 0.0f, std::cos(angle));
    camera.up = Vector3f(0.0f, 1.0f, 0.0f);
    camera.right = Cross(camera.up, camera.forward);
    camera.cameraToWorld.SetBasisTransform(camera.right, camera.up, -camera.forward, camera.position);
    Matrix4x4f view;
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros return without a value and
    // so cannot stand in a function that returns a camera.
    EXPECT_TRUE(InvertMatrix4x4Full(camera.cameraToWorld, view));
    Matrix4x4f projection;
    // Both projections have an aspect of 2 (20 by 10 units here), which matches the 200 by 100
    // viewport of the round-trip test.
    if (orthographic)
        EXPECT_TRUE(projection.SetOrtho(-10.0f, 10.0f, -5.0f, 5.0f, 0.3f, 1000.0f));
    else
        EXPECT_TRUE(projection.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f));
    // The view stands on the right because it acts first: world to camera, then camera to clip.
    camera.worldToClip = projection * view;
    EXPECT_TRUE(InvertMatrix4x4Full(camera.worldToClip, camera.clipToWorld));
    return camera;
}

TEST(ViewportProjection, WorldToScreenAndBackRoundTripsForPerspectiveAndOrthographicCameras)
{
    // The origin is not zero, so a conversion that leaves it out fails. The centre is 10 + 200 / 2
    // = 110 across and 20 + 100 / 2 = 70 up, and the right edge is 10 + 200 = 210.
    const RectInt viewport{10, 20, 200, 100};
    for (bool orthographic : {false, true})
    {
        const TestCamera camera = MakeCamera(orthographic);
        const std::string kind = orthographic ? "orthographic" : "perspective";
        // Straight ahead: the viewport's centre, at its distance.
        Vector3f screen;
        ASSERT_TRUE(WorldToScreen(camera.position + camera.forward * 10.0f, camera.cameraToWorld, camera.worldToClip,
                                  viewport, screen));
        ExpectNear(screen, Vector3f(110.0f, 70.0f, 10.0f), 1e-3f, kind + ": straight ahead");
        // The right edge of the view at that distance (perspective: tan 30 * 10 * aspect 2).
        const float halfWidth = orthographic ? 10.0f : 2.0f * 10.0f * std::tan(30.0f * 3.14159265f / 180.0f);
        ASSERT_TRUE(WorldToScreen(camera.position + camera.forward * 10.0f + camera.right * halfWidth, camera.cameraToWorld,
                                  camera.worldToClip, viewport, screen));
        ExpectNear(screen, Vector3f(210.0f, 70.0f, 10.0f), 1e-2f, kind + ": right edge");

        // The points lie at depths 5, 40 and 0.5, the last just beyond the near plane at 0.3. The
        // screen z is the distance along forward, and ScreenToWorld needs it to find the depth
        // again.
        const Vector3f points[] = {
            camera.position + camera.forward * 5.0f + camera.right * 1.5f - camera.up * 0.5f,
            camera.position + camera.forward * 40.0f - camera.right * 7.0f + camera.up * 3.0f,
            camera.position + camera.forward * 0.5f + camera.up * 0.1f,
        };
        for (const Vector3f& point : points)
        {
            ASSERT_TRUE(WorldToScreen(point, camera.cameraToWorld, camera.worldToClip, viewport, screen)) << kind;
            Vector3f back;
            ASSERT_TRUE(ScreenToWorld(screen, camera.cameraToWorld, camera.clipToWorld, viewport, back)) << kind;
            ExpectNear(back, point, 1e-2f, kind + ": round trip");
        }
    }
}

TEST(ViewportProjection, DegenerateInputsFailWithZero)
{
    const RectInt viewport{0, 0, 200, 100};
    // The value 9 is a marker: finding zero afterwards proves that the failing call wrote the
    // result instead of leaving it alone.
    Vector3f result(9.0f, 9.0f, 9.0f);
    // On the camera plane a perspective projection has w = 0: a camera at the origin looking
    // along +z, and a point beside it.
    Matrix4x4f flipZ = Matrix4x4f::identity();
    // Turns z around. This matrix is its own inverse, so it serves below both as camera-to-world
    // and as the view inside perspective * flipZ.
    flipZ.m_Data[10] = -1.0f;
    Matrix4x4f perspective;
    ASSERT_TRUE(perspective.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f));
    EXPECT_FALSE(WorldToScreen(Vector3f(2.0f, 1.0f, 0.0f), flipZ, perspective * flipZ, viewport, result));
    EXPECT_EQ(result, Vector3f::zero());

    const TestCamera camera = MakeCamera(false);

    struct Case
    {
        const char* what;
        Matrix4x4f clipToWorld;
        RectInt viewport;
    };
    Matrix4x4f onCameraPlane = Matrix4x4f::identity(); // every point comes out at the camera
    // With the scale gone only the translation is left, so each unprojected point is the camera
    // position itself. Its distance along forward is 0, and no scaling can bring that to the
    // requested depth of 10.
    onCameraPlane.m_Data[0] = onCameraPlane.m_Data[5] = onCameraPlane.m_Data[10] = 0.0f;
    onCameraPlane.SetPosition(camera.position);
    const Case cases[] = {
        {"a degenerate inverse", Matrix4x4f(), viewport},
        {"a point on the camera plane", onCameraPlane, viewport},
        {"an empty viewport", camera.clipToWorld, RectInt{0, 0, 0, 100}},
    };
    for (const Case& c : cases)
    {
        // Puts the marker back for each row, since the row before has left zero in the result.
        result = Vector3f(9.0f, 9.0f, 9.0f);
        EXPECT_FALSE(ScreenToWorld(Vector3f(50.0f, 50.0f, 10.0f), camera.cameraToWorld, c.clipToWorld, c.viewport, result))
            << c.what;
        EXPECT_EQ(result, Vector3f::zero()) << c.what;
    }
}

TEST(ViewportProjection, ProjectionPlanesBoundTheFrustumInTheirOrderWithUnitNormals)
{
    Matrix4x4f projection;
    ASSERT_TRUE(projection.SetPerspective(60.0f, 2.0f, 1.0f, 100.0f));
    Plane planes[kFrustumPlaneCount];
    // Only a projection goes in, without a view, so the planes are in camera space. The camera
    // looks down negative z there, which is why the points ahead have a negative z.
    ExtractProjectionPlanes(projection, planes);
    for (const Plane& plane : planes)
        EXPECT_NEAR(Magnitude(plane.normal), 1.0f, 1e-6f);

    // At depth 10 the view is 10 tan 30 = 5.77 high and twice as wide either side of the axis.
    struct Case
    {
        Vector3f point;
        int outsidePlane; // -1: inside all six
    };
    // At depth 10 the half width is 11.55 and the half height 5.77, so (11, -5.5) is just inside
    // while 15 across or 8 up is outside. Each outside point breaks one plane only, so a swapped
    // order or a reversed normal is caught.
    const Case cases[] = {
        {{0.0f, 0.0f, -50.0f}, -1},
        {{11.0f, -5.5f, -10.0f}, -1},
        {{-15.0f, 0.0f, -10.0f}, kFrustumPlaneLeft},
        {{15.0f, 0.0f, -10.0f}, kFrustumPlaneRight},
        {{0.0f, -8.0f, -10.0f}, kFrustumPlaneBottom},
        {{0.0f, 8.0f, -10.0f}, kFrustumPlaneTop},
        {{0.0f, 0.0f, -0.5f}, kFrustumPlaneNear},
        {{0.0f, 0.0f, -150.0f}, kFrustumPlaneFar},
    };
    for (const Case& c : cases)
        for (int i = 0; i < kFrustumPlaneCount; ++i)
        {
            const float distance = planes[i].GetDistanceToPoint(c.point);
            if (i == c.outsidePlane)
                EXPECT_LT(distance, 0.0f) << "plane " << i << ", point z " << c.point.z;
            else
                EXPECT_GE(distance, 0.0f) << "plane " << i << ", point z " << c.point.z;
        }
    // Normalized: the distances are true distances.
    EXPECT_NEAR(planes[kFrustumPlaneNear].GetDistanceToPoint(Vector3f(0.0f, 0.0f, -50.0f)), 49.0f, 1e-3f);
    EXPECT_NEAR(planes[kFrustumPlaneFar].GetDistanceToPoint(Vector3f(0.0f, 0.0f, -50.0f)), 50.0f, 1e-3f);
}

TEST(ViewportDeviceMatrices, RestoreSetsViewThenWorldThenProjectionAndTheClipPlanesThatFollow)
{
    MatrixRecordingDevice device(true);
    const TestCamera camera = MakeCamera(false);
    Matrix4x4f projection;
    ASSERT_TRUE(projection.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f));
    Matrix4x4f view;
    ASSERT_TRUE(InvertMatrix4x4Full(camera.cameraToWorld, view));
    Matrix4x4f world = Matrix4x4f::identity();
    world.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // The world matrix is set last because setting the view resets it.
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(view.GetPtr());
    device.SetWorldMatrix(world.GetPtr());

    // Both objects take their copy of the matrices here, before the pixel drawing below replaces
    // the view and the projection.
    SavedDeviceMatrices saved(device);
    SavedViewProjection savedViewProjection(device);
    // Temporary drawing in pixels.
    SetOrthoProjectionForRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f), device, true, false);
    // Makes the device's clip planes those of the pixel projection, so the plane checks further
    // down fail unless Restore works them out again.
    SetCameraWorldClipPlanes(device);
    // Drops the calls logged so far, so that the list compared next holds only what Restore does.
    device.calls.clear();
    saved.Restore();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"view", "world", "projection"}));
    EXPECT_TRUE(CompareApproximately(MatrixFrom(device.GetWorldMatrix()), world, 1e-6f))
        << "the world matrix survives the view's reset";
    EXPECT_TRUE(CompareApproximately(MatrixFrom(device.GetViewMatrix()), view, 1e-6f));
    EXPECT_TRUE(CompareApproximately(MatrixFrom(device.GetProjectionMatrix()), projection, 1e-6f));

    // The clip planes are the restored camera's again: a point ahead is inside all six, one behind
    // is outside the near plane.
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    // Reads a plane from the built-in vectors, which lie one after another in the order of the
    // frustum plane constants. The normal is in x, y and z and the offset in w, and a result of 0
    // or more means inside.
    const auto distance = [&](int plane, const Vector3f& p) {
        const BuiltinVector& v = values.GetVectorParam(kShaderVecCameraWorldClipPlanes0 + plane);
        return v.x * p.x + v.y * p.y + v.z * p.z + v.w;
    };
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        EXPECT_GE(distance(i, camera.position + camera.forward * 20.0f), 0.0f) << "plane " << i;
    // The point is 1 behind the camera and the near plane 0.3 ahead of it, so the distance is
    // negative, about -1.3.
    EXPECT_LT(distance(kFrustumPlaneNear, camera.position - camera.forward * 1.0f), 0.0f);

    // Spoils the projection once more, so that the check after the second Restore cannot pass on
    // what the first one left behind.
    device.SetProjectionMatrix(Matrix4x4f::identity().GetPtr());
    device.calls.clear();
    savedViewProjection.Restore();
    EXPECT_EQ(device.calls, (std::vector<std::string>{"view", "projection"}));
    EXPECT_TRUE(CompareApproximately(MatrixFrom(device.GetProjectionMatrix()), projection, 1e-6f));

    // Restoring what was never saved changes nothing.
    device.calls.clear();
    // Default-constructed objects hold no saved matrices, so their Restore must make no device
    // call at all. Loading empty matrices instead would show up in the log.
    SavedDeviceMatrices().Restore();
    SavedViewProjection().Restore();
    EXPECT_TRUE(device.calls.empty());
}
} // namespace
