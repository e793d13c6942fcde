#pragma once
// ImposterRenderTexture: the picture of every tree prototype side by side in one render texture,
// drawn orthographically by a hidden, disabled camera as seen from the current camera's
// orientation. Far trees are billboards that show their prototype's area of it. The texture is
// drawn again only when the camera's pitch or yaw moved by 0.1 degree or more. Where the device
// has no render textures the object is not valid (no texture, no camera) and no billboards draw.
//
// Main thread only.

#include <vector>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Core/Rectf.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class Camera;
class RenderTexture;

class ImposterRenderTexture
{
public:
    static constexpr int kTextureHeight = 256;
    static constexpr int kMaxTextureWidth = 2048;

    explicit ImposterRenderTexture(TreeDatabase& database);
    ~ImposterRenderTexture();
    ImposterRenderTexture(const ImposterRenderTexture&) = delete;
    ImposterRenderTexture& operator=(const ImposterRenderTexture&) = delete;

    // Draws the prototypes again when the camera turned (see above).
    void UpdateImposters(Camera& camera);
    void RenderPrototype(const Rectf& area, const TreeDatabase::Prototype& prototype);
    // (1 - cos pitch, the squash factor at steep pitches: at least 0.1).
    void GetBillboardAngleFactors(float& upFactor, float& squashFactor) const;

    bool IsValid() const { return m_IsValid; }
    RenderTexture* GetTexture() const;
    Camera* GetCamera() const;
    const std::vector<Rectf>& GetAreas() const { return m_Areas; }
    int GetTextureWidth() const { return m_TextureWidth; }
    Vector3f GetCameraRight() const { return m_CameraToWorld.GetAxisX(); }
    Vector3f GetCameraUp() const { return m_CameraToWorld.GetAxisY(); }
    Vector3f GetCameraFront() const { return m_CameraToWorld.GetAxisZ(); }
    int GetRenderCount() const { return m_RenderCount; }

    // The texture width for the prototypes' aspect ratios: the power of two nearest to the sum of
    // their shares (ties to the larger), at most kMaxTextureWidth; and their areas.
    static int ComputeLayout(const std::vector<float>& aspectRatios, std::vector<Rectf>& areas);

private:
    TreeDatabase& m_Database;
    std::vector<Rectf> m_Areas;
    int m_CameraObjectID = 0;
    int m_TextureID = 0;
    bool m_IsValid = false;
    float m_LastAngleX, m_LastAngleY;
    int m_TextureWidth = 0;
    int m_RenderCount = 0;
    Matrix4x4f m_CameraToWorld = Matrix4x4f::identity();
};
