#pragma once
// Viewport and projection helpers shared by the camera and everything that draws outside the
// camera loop (GUI, image effects, screen-space shadows, the sky, scripted immediate drawing):
// float pixel rects to integer viewports, flips between top-left and bottom-left origin, pixel and
// full-screen orthographic projections, projecting points between world and screen, the frustum
// planes of a matrix, and saving and restoring the device matrices around temporary drawing.
//
// Pixel rects count rows from the bottom, as the device's viewports do on the OpenGL ES devices
// (which keep render targets bottom-up, so no flip ever happens on them). The "screen" is the
// render manager's window rect, the drawable the shell tells it about.
//
// Main thread only (the device is).

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Core/Vector3f.h"

class GfxDevice;

// The order of a frustum's planes.
enum FrustumPlaneIndex
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight,
    kFrustumPlaneBottom,
    kFrustumPlaneTop,
    kFrustumPlaneNear,
    kFrustumPlaneFar,
    kFrustumPlaneCount
};

// Rounds the edges, so that two rects sharing an edge round to rects sharing it too:
// x0 = floor(x + 0.5) (for negative values trunc((x + 0.5) - 0.99999994)), y0 likewise;
// width = trunc(x + width + 0.5) - x0, height likewise.
RectInt RoundRectfToRectInt(const Rectf& rect);

// Converts rect between top-left and bottom-left origin on the screen's height H: with
// a = H - y and b = a - height, y becomes max(0, min(a, b)) and height max(a, b) - y, so a rect
// reaching past the screen's edge is clipped at 0. Nothing changes while a render texture is the
// device's active target, or when the device keeps render targets bottom-up and its projection is
// not inverted (the OpenGL ES devices), or without a render manager (no screen known).
void FlipScreenRectVertically(const GfxDevice& device, RectInt& rect);

// The process device's viewport from a float pixel rect: x and y rounded by the edge rule, width
// and height rounded on their own, then flipped (FlipScreenRectVertically).
void SetViewportFromRectf(const Rectf& rect);

// The orthographic projection (x, x + width, y, y + height, -1, 100) of a pixel rect; the identity
// for an empty rect.
Matrix4x4f CalculatePixelOrthoMatrix(const Rectf& rect);

// Shifts a pixel projection by half a pixel on devices that need half-texel offsets (none of the
// OpenGL ES devices): x by +0.5, y by +0.5 while a render texture is active and -0.5 otherwise,
// y negated again when flipY. m03 -= m00 * x, m13 -= m11 * y. The first form asks the process
// device.
void ApplyHalfTexelOffset(bool flipY, Matrix4x4f& matrix);
void ApplyHalfTexelOffset(const GfxDevice& device, bool flipY, Matrix4x4f& matrix);

// Loads the pixel projection of rect (with the half-texel offset) and, when setIdentityView, an
// identity view.
void SetOrthoProjectionForRect(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipY);

// Loads the 0..1 orthographic projection for full-screen quads, (c, c + 1, d, d + 1, near, far),
// and an identity view. c and d are half a pixel of the device's current viewport when the device
// needs half-texel offsets and noHalfTexel is false (d negated unless a render texture is
// active), else 0.
void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noHalfTexel, GfxDevice& device);

// The process device's viewport becomes the whole window rect of the render manager (rounded and
// flipped), with its pixel projection and an identity view.
void SetupFullscreenPixelViewport();

// Projects a world point into the viewport: x, y in pixels, z the distance in front of the camera
// along its view axis. False, with (0, 0, 0), when the point's clip w is within 1e-7 of 0 (on the
// camera plane of a perspective projection).
bool WorldToScreen(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& outScreen);

// Unprojects a screen point (pixels, z the distance in front of the camera) through the inverse
// of the world-to-clip matrix. False, with (0, 0, 0), for an empty viewport, when the inverse
// gives a w within 1e-7 of 0, or when the unprojected point lies on the camera plane.
bool ScreenToWorld(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                   const RectInt& viewport, Vector3f& outWorld);

// The six planes of a projection (or projection x view) matrix, in FrustumPlaneIndex order, with
// unit normals pointing inwards. A plane whose normal has no length is left as it comes.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane outPlanes[kFrustumPlaneCount]);

// The planes of the device's projection x view into the built-in vectors
// orvel_CameraWorldClipPlanes0..5 (normal in xyz, distance in w).
void SetCameraWorldClipPlanes(GfxDevice& device);

// The device's world, view and projection matrices, put back by Restore in the order view (which
// resets the world matrix), world, projection, followed by the camera world clip planes.
class SavedDeviceMatrices
{
public:
    SavedDeviceMatrices() = default;
    explicit SavedDeviceMatrices(GfxDevice& device) { Save(device); }

    void Save(GfxDevice& device);
    // Nothing before Save.
    void Restore();

private:
    GfxDevice* m_Device = nullptr;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The device's view and projection matrices only, put back by Restore in that order, followed by
// the camera world clip planes.
class SavedViewProjection
{
public:
    SavedViewProjection() = default;
    explicit SavedViewProjection(GfxDevice& device) { Save(device); }

    void Save(GfxDevice& device);
    // Nothing before Save.
    void Restore();

private:
    GfxDevice* m_Device = nullptr;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
