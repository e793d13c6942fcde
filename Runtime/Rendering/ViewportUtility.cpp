/*
 * Turns pixel rects into device viewports and projections, maps points between world and screen,
 * and saves and restores matrices around temporary drawing. Float rects are rounded to integers,
 * flipped when the device's origin calls for it, and then sent as a viewport. The half-texel
 * offsets read the device's active render target, and the full-screen one its viewport too, so
 * both must be set beforehand. Restoring matrices ends by recomputing the world clip planes, which
 * derive from the device's current projection and view.
 */
#include "Runtime/Rendering/ViewportUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Rendering/RenderManager.h"

namespace
{
// floor(v + 0.5); below zero the truncation of (v + 0.5) - 0.99999994, so that -0.1 rounds to -1.
// The subtraction is done in double: in float, -1 - 0.99999994 rounds to -2 and an edge at exactly
// -1 would move a pixel down, leaving its neighbour's edge behind.
int32_t RoundEdge(float value)
{
    const float shifted = value + 0.5f;
    // The sign test is on the shifted value: -0.1 becomes 0.4 and truncates to 0, while -0.6
    // becomes about -0.1, then about -1.1, and gives -1.
    if (shifted >= 0.0f)
        return static_cast<int32_t>(shifted);
    return static_cast<int32_t>(static_cast<double>(shifted) - 0.99999994);
}

// Copies the floats out of the device's storage, so a saved matrix keeps its values when the
// device's matrix is set again.
Matrix4x4f MatrixFrom(const float* data)
{
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, data, sizeof(matrix.m_Data));
    return matrix;
}

void SetViewport(GfxDevice& device, const RectInt& rect) { device.SetViewport(rect.x, rect.y, rect.width, rect.height); }
} // namespace

RectInt RoundRectfToRectInt(const Rectf& rect)
{
    RectInt result;
    result.x = RoundEdge(rect.x);
    result.y = RoundEdge(rect.y);
    // The far edge is rounded and the size follows from it. With x 10.4 and width 5.2 the edges
    // are 10 and 16, so the width is 6, and a neighbour starting at 15.6 also begins at 16.
    result.width = static_cast<int32_t>(std::trunc(rect.x + rect.width + 0.5f)) - result.x;
    result.height = static_cast<int32_t>(std::trunc(rect.y + rect.height + 0.5f)) - result.y;
    return result;
}

void FlipScreenRectVertically(const GfxDevice& device, RectInt& rect)
{
    if (device.GetActiveRenderTexture() != nullptr)
        return;
    if (device.GetRenderTargetsBottomUp() && !device.GetInvertProjectionMatrix())
        return;
    const RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    const int32_t screenHeight = static_cast<int32_t>(manager->GetWindowRect().height);
    // On a 600 high screen, y 100 with height 200 gives a 500 and b 300, so y 300 and height 200.
    // With y 500 the rect overshoots: a is 100, b is -100, and it is cut to y 0 and height 100.
    // Taking min and max also turns a negative height into a positive one.
    const int32_t a = screenHeight - rect.y;
    const int32_t b = a - rect.height;
    const int32_t y = std::max(0, std::min(a, b));
    rect.height = std::max(a, b) - y;
    rect.y = y;
}

void SetViewportFromRectf(const Rectf& rect)
{
    GfxDevice& device = GetGfxDevice();
    // The size does not depend on the position here: a width of 5.2 at x 10.4 gives 5, where
    // RoundRectfToRectInt gives 6.
    RectInt viewport{RoundEdge(rect.x), RoundEdge(rect.y), RoundEdge(rect.width), RoundEdge(rect.height)};
    FlipScreenRectVertically(device, viewport);
    SetViewport(device, viewport);
}

Matrix4x4f CalculatePixelOrthoMatrix(const Rectf& rect)
{
    Matrix4x4f matrix;
    // An empty rect gives no finite matrix; SetOrtho then leaves the identity.
    matrix.SetOrtho(rect.x, rect.GetXMax(), rect.y, rect.GetYMax(), -1.0f, 100.0f);
    return matrix;
}

void ApplyHalfTexelOffset(bool flipY, Matrix4x4f& matrix) { ApplyHalfTexelOffset(GetGfxDevice(), flipY, matrix); }

void ApplyHalfTexelOffset(const GfxDevice& device, bool flipY, Matrix4x4f& matrix)
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (device.GetHalfTexelOffset())
    {
        offsetX = 0.5f;
        offsetY = device.GetActiveRenderTexture() != nullptr ? 0.5f : -0.5f;
        if (flipY)
            offsetY = -offsetY;
    }
    // The diagonal terms convert the offset from pixels to clip units: for a rect 800 wide m00 is
    // 0.0025, so half a pixel moves the translation by 0.00125. With zero offsets the matrix stays
    // as it was.
    matrix.Get(0, 3) -= matrix.Get(0, 0) * offsetX;
    matrix.Get(1, 3) -= matrix.Get(1, 1) * offsetY;
}

void SetOrthoProjectionForRect(const Rectf& rect, GfxDevice& device, bool setIdentityView, bool flipY)
{
    Matrix4x4f projection = CalculatePixelOrthoMatrix(rect);
    ApplyHalfTexelOffset(device, flipY, projection);
    // The projection first: setting the view derives the view-projection from it.
    device.SetProjectionMatrix(projection.GetPtr());
    if (setIdentityView)
        device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
}

void LoadFullScreenOrthoMatrix(float nearPlane, float farPlane, bool noHalfTexel, GfxDevice& device)
{
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    if (device.GetHalfTexelOffset() && !noHalfTexel)
    {
        int viewport[4] = {};
        device.GetViewport(viewport);
        // An empty viewport has no pixel to offset by.
        if (viewport[2] > 0 && viewport[3] > 0)
        {
            // The projection spans one unit across the viewport, so half a pixel is 0.5 / width:
            // 0.000625 for 800 pixels. Moving both bounds by it shifts clip x by -0.00125, the
            // same as ApplyHalfTexelOffset does for a rect of that width.
            offsetX = 0.5f / static_cast<float>(viewport[2]);
            offsetY = 0.5f / static_cast<float>(viewport[3]);
            if (device.GetActiveRenderTexture() == nullptr)
                offsetY = -offsetY;
        }
    }
    Matrix4x4f projection;
    projection.SetOrtho(offsetX, offsetX + 1.0f, offsetY, offsetY + 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(Matrix4x4f::identity().GetPtr());
}

void SetupFullscreenPixelViewport()
{
    GfxDevice& device = GetGfxDevice();
    const Rectf window = GetRenderManager().GetWindowRect();
    RectInt viewport = RoundRectfToRectInt(window);
    FlipScreenRectVertically(device, viewport);
    SetViewport(device, viewport);
    // The projection takes the unrounded, unflipped window rect, so drawing coordinates stay in
    // window pixels whatever happened to the viewport.
    SetOrthoProjectionForRect(window, device, true, false);
}

bool WorldToScreen(const Vector3f& point, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip,
                   const RectInt& viewport, Vector3f& outScreen)
{
    const Matrix4x4f& m = worldToClip;
    const float w = m.Get(3, 0) * point.x + m.Get(3, 1) * point.y + m.Get(3, 2) * point.z + m.Get(3, 3);
    // Only a w near 0 is refused, since the divisions below would blow up. A point behind a
    // perspective camera has a negative w, passes and returns true, so callers must check
    // outScreen.z for a negative distance.
    if (std::fabs(w) <= 1e-7f)
    {
        outScreen = Vector3f::zero();
        return false;
    }
    const float clipX = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 2) * point.z + m.Get(0, 3);
    const float clipY = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 2) * point.z + m.Get(1, 3);
    // Maps -1..1 to the viewport: with x 100 and width 800, a clipX / w of 0.5 gives 100 + 800 *
    // 1.5 * 0.5 = 700.
    outScreen.x = static_cast<float>(viewport.x) + static_cast<float>(viewport.width) * (clipX / w + 1.0f) * 0.5f;
    outScreen.y = static_cast<float>(viewport.y) + static_cast<float>(viewport.height) * (clipY / w + 1.0f) * 0.5f;
    // The camera looks down -k, its transform's third column.
    outScreen.z = -Dot(point - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    return true;
}

bool ScreenToWorld(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                   const RectInt& viewport, Vector3f& outWorld)
{
    // Set first, so that each early return below leaves zero in the output.
    outWorld = Vector3f::zero();
    if (viewport.width <= 0 || viewport.height <= 0)
        return false;
    // The inverse of WorldToScreen's mapping: 700 in a viewport at x 100 and 800 wide gives 600 *
    // 2 / 800 - 1 = 0.5.
    const float nx = (screen.x - static_cast<float>(viewport.x)) * 2.0f / static_cast<float>(viewport.width) - 1.0f;
    const float ny = (screen.y - static_cast<float>(viewport.y)) * 2.0f / static_cast<float>(viewport.height) - 1.0f;
    // A point deep in the clip volume; only its direction from the camera (or, orthographic, its
    // place on the view plane) matters.
    const float nz = 0.95f;
    const Matrix4x4f& m = clipToWorld;
    const float qw = m.Get(3, 0) * nx + m.Get(3, 1) * ny + m.Get(3, 2) * nz + m.Get(3, 3);
    if (std::fabs(qw) <= 1e-7f)
        return false;
    const Vector3f q(m.Get(0, 0) * nx + m.Get(0, 1) * ny + m.Get(0, 2) * nz + m.Get(0, 3),
                     m.Get(1, 0) * nx + m.Get(1, 1) * ny + m.Get(1, 2) * nz + m.Get(1, 3),
                     m.Get(2, 0) * nx + m.Get(2, 1) * ny + m.Get(2, 2) * nz + m.Get(2, 3));
    const Vector3f point = q / qw;
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f axis = cameraToWorld.GetAxisZ();
    const Vector3f direction = point - cameraPosition;
    // Measured as WorldToScreen measures z, so it can be compared with screen.z directly.
    const float depth = -Dot(axis, direction);
    if (std::fabs(depth) < 1e-6f)
        return false;
    // An orthographic inverse keeps w at 1, which shows as a bottom row of exactly (0, 0, 0, 1);
    // any other row takes the perspective branch.
    const bool orthographic = m.Get(3, 0) == 0.0f && m.Get(3, 1) == 0.0f && m.Get(3, 2) == 0.0f && m.Get(3, 3) == 1.0f;
    // Both branches move the point to distance screen.z. For depth 50 and screen.z 10,
    // orthographic slides it 40 back along the view axis, while perspective scales its offset from
    // the camera by 0.2.
    if (orthographic)
        outWorld = point + (-axis) * (screen.z - depth);
    else
        outWorld = cameraPosition + direction * (screen.z / depth);
    return true;
}

// A point is inside the clip volume when -w <= x, y, z <= w. Each half of that, such as x + w >=
// 0, is a plane whose coefficients are the sum or difference of two matrix rows.
void ExtractProjectionPlanes(const Matrix4x4f& matrix, Plane outPlanes[kFrustumPlaneCount])
{
    float rows[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r][c] = matrix.Get(r, c);
    // left = r3 + r0, right = r3 - r0, bottom = r3 + r1, top = r3 - r1, near = r3 + r2,
    // far = r3 - r2.
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        // The planes come in pairs: i / 2 picks the row and the parity picks the sign, so i = 3
        // takes row 1 with a minus, the top plane.
        const float* row = rows[i / 2];
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        Plane& plane = outPlanes[i];
        plane.normal = Vector3f(rows[3][0] + sign * row[0], rows[3][1] + sign * row[1], rows[3][2] + sign * row[2]);
        plane.distance = rows[3][3] + sign * row[3];
        const float length = Magnitude(plane.normal);
        if (length > 0.0f)
        {
            plane.normal /= length;
            // Scaling the distance along with the normal keeps the plane where it was.
            plane.distance /= length;
        }
    }
}

void SetCameraWorldClipPlanes(GfxDevice& device)
{
    // With the view included, the extracted planes are in world space; the projection alone would
    // give them in view space.
    const Matrix4x4f worldToClip = MatrixFrom(device.GetProjectionMatrix()) * MatrixFrom(device.GetViewMatrix());
    Plane planes[kFrustumPlaneCount];
    ExtractProjectionPlanes(worldToClip, planes);
    BuiltinParamValues& values = device.GetBuiltinParamValues();
    // Relies on the six parameter ids being consecutive and in FrustumPlaneIndex order.
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        values.SetVectorParam(kShaderVecCameraWorldClipPlanes0 + i, planes[i].normal.x, planes[i].normal.y,
                              planes[i].normal.z, planes[i].distance);
}

void SavedDeviceMatrices::Save(GfxDevice& device)
{
    // Kept as a plain pointer and used again by Restore, so the device must outlive that call.
    // Another Save overwrites the stored state.
    m_Device = &device;
    m_World = MatrixFrom(device.GetWorldMatrix());
    m_View = MatrixFrom(device.GetViewMatrix());
    m_Projection = MatrixFrom(device.GetProjectionMatrix());
}

void SavedDeviceMatrices::Restore()
{
    if (m_Device == nullptr)
        return;
    // The view first: setting it resets the world matrix.
    m_Device->SetViewMatrix(m_View.GetPtr());
    m_Device->SetWorldMatrix(m_World.GetPtr());
    m_Device->SetProjectionMatrix(m_Projection.GetPtr());
    // Comes last because it reads the view and projection back from the device; any earlier it
    // would use the temporary matrices.
    SetCameraWorldClipPlanes(*m_Device);
}

void SavedViewProjection::Save(GfxDevice& device)
{
    m_Device = &device;
    m_View = MatrixFrom(device.GetViewMatrix());
    m_Projection = MatrixFrom(device.GetProjectionMatrix());
}

void SavedViewProjection::Restore()
{
    if (m_Device == nullptr)
        return;
    // Setting the view resets the world matrix, which this class does not save: code that still
    // needs its world matrix must set it again or use SavedDeviceMatrices.
    m_Device->SetViewMatrix(m_View.GetPtr());
    m_Device->SetProjectionMatrix(m_Projection.GetPtr());
    SetCameraWorldClipPlanes(*m_Device);
}
