#pragma once
// Projector (class id 119, base Behaviour, a camera Renderable): projects its material onto the
// objects inside its own frustum, like a slide projector. While added (enabled on an active game
// object) it registers with the render manager as a camera renderable at its material's render
// queue, and the render loops call it when that queue is reached: it draws every visible renderer
// of the camera that its frustum touches once more with its own material, giving the material the
// matrices that map object positions into the projector's texture space (the device built-ins
// _Projector, _ProjectorDistance and _ProjectorClip).
//
// The projector looks along its transform's +z. Its frustum is a perspective one (vertical field
// of view in degrees, aspect, near and far) or, when orthographic, a box of half height
// m_OrthographicSize and half width size x aspect.
//
// Stored form (version 2), after the Behaviour part: m_NearClipPlane, m_FarClipPlane,
// m_FieldOfView (floats, meta flag 0x800), m_AspectRatio (float), m_Orthographic (bool, then
// alignment), m_OrthographicSize (float), m_Material (PPtr<Material>, 0x800), m_IgnoreLayers
// (BitField). Data stored under the older names "m_IsOrthoGraphic" and "m_OrthoGraphicSize"
// loads into m_Orthographic and m_OrthographicSize (registered with the class). The remap pass
// visits m_Material.
//
// Main thread only.

#include <cstdint>

#include "Runtime/Core/Matrix4x4f.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/Behaviours/Behaviour.h"
#include "Runtime/Rendering/RenderManager.h"

class Material;
class Shader;
struct Plane;
struct VisibleNode;
struct CullResults;

// What one projector render hands its material: the matrices from world space into the
// projector's texture space (x, y in 0..1 over the frustum after the divide by w), into its view
// depth over far (x), into its depth between near and far mapped to 0..1 (x), and into its clip
// space; and the material with its shader and the pass count of the shader's active subshader.
// The world box of the frustum a projector's world-to-clip matrix sees; false when the matrix
// cannot be inverted or a corner lies at infinity.
bool GetProjectorFrustumBounds(const Matrix4x4f& worldToClip, Vector3f& outMin, Vector3f& outMax);

struct ProjectorMatrices
{
    Matrix4x4f textureMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f worldToClip;
    Material* material = nullptr;
    Shader* shader = nullptr;
    int32_t reserved = 0;
    int32_t passCount = 0;
};

class Projector : public Behaviour, public Renderable
{
public:
    DECLARE_OBJECT_CLASS(Projector, Behaviour)
    // The render queue a projector takes when it has no material, and instead of the opaque
    // geometry queue (2000): just after the opaque part, so that it lands on drawn geometry.
    static constexpr int kDefaultQueue = 2501;
    // The smallest clip-plane gap (and near plane of a perspective projector).
    static constexpr float kMinClipGap = 0.01f;
    // The smallest magnitude of the field of view, aspect and orthographic size.
    static constexpr float kMinFrustumValue = 1e-8f;

    Projector(MemoryLabel label, ObjectCreationMode mode);
    // Leaves the render manager's camera renderables when still registered there.
    ~Projector() override;

    DECLARE_OBJECT_SERIALIZE()
    // Near 0.1, far 100, field of view 60, aspect 1, perspective, orthographic size 10, no ignored
    // layers; the material is left as it is (none for a new projector).
    void Reset() override;
    // Keeps the frustum drawable: a clip-plane gap of at least 0.01 (a perspective near plane of at
    // least 0.01), and a field of view, aspect and orthographic size of magnitude at least 1e-8
    // with their sign. A value that is not a finite number (damaged data) takes its reset value
    // first, with a warning naming the field.
    void CheckConsistency() override;

    // The perspective or orthographic projection of the frustum (OpenGL conventions, looking down
    // -z); the identity when the values give no finite matrix.
    void CalculateProjectionMatrix(Matrix4x4f& outMatrix) const;
    // The matrices of a render with the material (see ProjectorMatrices), from the projection and
    // the transform's world-to-local matrix without scale (the identity without a transform).
    void SetupProjectorMatrices(Material* material, ProjectorMatrices& out) const;
    // Draws the projection over the culling results (see the file comment); nothing without a
    // material, for a replacement-shader render, or when the current camera does not see the
    // projector's layer. The device's view and world matrices are put back afterwards.
    void RenderRenderable(const CullResults& cullResults);
    // Renderable: the render loops' call.
    void Render(const CullResults& cullResults) override { RenderRenderable(cullResults); }
    // Whether the projection falls on a visible node: its world bounds meet the projector's
    // frustum (the planes of its world-to-clip matrix) and its renderer's layer is not ignored.
    bool ProjectsOnto(const VisibleNode& node, const Plane frustum[6]) const;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }

    // The material m_Material names, or null.
    Material* GetMaterial() const;
    PPtr<Material> GetMaterialPPtr() const { return m_Material; }
    // Stores the material's instance id (0 for null). The registered queue is not recomputed: it
    // follows the new material the next time the projector is added.
    void SetMaterial(Material* material);
    // Stores the reference as it is, resolved or not (a script's material by its instance id).
    void SetMaterial(PPtr<Material> material) { m_Material = material; }

    // The queue the projector registers at for the material: its actual render queue, 2501 for
    // none and instead of 2000.
    static int GetRenderQueueForMaterial(Material* material);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    uint32_t m_IgnoreLayers = 0;
    PPtr<Material> m_Material;
};
