/*
 * Draws each tree prototype as seen from the camera's direction into its own strip of one shared
 * texture. The constructor lays out the strips and makes the texture and a hidden orthographic
 * camera, both held by instance id and looked up again on use. UpdateImposters redraws all strips
 * when the camera's pitch or yaw has changed enough, and RenderPrototype places the hidden camera
 * and draws one tree. GetBillboardAngleFactors works from the pitch of the last redraw, so it
 * matches what the texture shows.
 */
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/GameObjectUtility.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
constexpr float kImposterRadToDeg = 57.2957764f;
constexpr float kImposterTwoPi = 6.28318530717958647f;
constexpr float kImposterPi = 3.14159265358979323f;
constexpr float kRerenderAngle = 0.0017453292f; // 0.1 degree
constexpr uint32_t kClearColorAndDepth = 2;
constexpr uint32_t kClearDepthOnly = 4;
constexpr uint32_t kStandaloneFlags = kCameraRenderSetupViewport | kCameraRenderDontRestoreState;

// Brings an angle difference into -pi..pi, so that headings on either side of a full turn count as
// close: 6.2 becomes about -0.083.
float WrapImposterAngle(float d)
{
    d = d - std::floor(d / kImposterTwoPi) * kImposterTwoPi;
    return d > kImposterPi ? d - kImposterTwoPi : d;
}
} // namespace

int ImposterRenderTexture::ComputeLayout(const std::vector<float>& aspectRatios, std::vector<Rectf>& areas)
{
    float sum = 0;
    for (float aspect : aspectRatios)
        sum += float(kTextureHeight) * std::min(aspect, 1.0f) + 1.0f;
    const int d = int(sum + 0.5f);
    // e becomes the smallest power of two not below d, then the nearer of e / 2 and e is taken,
    // the larger on a tie. 300 gives 256 and 400 gives 512. With no prototypes the choice is 0,
    // which the clamp raises to 1.
    int e = 1;
    while (e < d)
        e *= 2;
    int width = (d - e / 2 < e - d) ? e / 2 : e;
    width = std::clamp(width, 1, kMaxTextureWidth);
    areas.assign(aspectRatios.size(), Rectf());
    float offset = 0;
    for (size_t i = 0; i < aspectRatios.size(); ++i)
    {
        // Shares are fractions of the sum, not of the width, so the strips still fit when the
        // width was rounded down or clamped. Each area starts one texel in and is two texels
        // narrower than its share, leaving a gap on both sides against bleeding between
        // neighbouring trees.
        const float share = sum > 0.0f ? float(kTextureHeight) * std::min(aspectRatios[i], 1.0f) / sum : 0.0f;
        areas[i] = Rectf(1.0f / float(width) + offset, 0.0f, share - 2.0f / float(width), 1.0f);
        offset += share;
    }
    return width;
}

// Infinite angles mean that nothing has been drawn yet: they force the first redraw and make
// GetBillboardAngleFactors assume a level camera.
ImposterRenderTexture::ImposterRenderTexture(TreeDatabase& database)
    : m_Database(database), m_LastAngleX(std::numeric_limits<float>::infinity()), m_LastAngleY(std::numeric_limits<float>::infinity())
{
    if (!RenderTexture::IsEnabled())
        return;
    m_IsValid = true;
    std::vector<float> aspects;
    // Areas follow the order of the prototypes, and UpdateImposters pairs the two by index.
    for (const TreeDatabase::Prototype& prototype : database.runtimePrototypes)
        aspects.push_back(prototype.treeAspectRatio);
    m_TextureWidth = ComputeLayout(aspects, m_Areas);

    auto* texture = static_cast<RenderTexture*>(Object::Produce(RenderTexture::kClassID, 0, kMemTerrain, kCreationModeMainThread));
    if (texture != nullptr)
    {
        texture->Reset();
        texture->SetHideFlags(4);
        texture->SetWidth(m_TextureWidth);
        texture->SetHeight(kTextureHeight);
        texture->SetColorFormat(0);
        texture->SetDepthFormat(1);
        texture->SetMipMap(true);
        texture->SetMipMapBias(-1.0f);
        texture->SetName("Tree Imposter Texture");
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        m_TextureID = texture->GetInstanceID();
    }
    GameObject* object = CreateGameObjectWithComponentIDs("Imposter Camera", {Transform::kClassID, Camera::kClassID});
    if (object != nullptr)
    {
        object->SetHideFlags(13);
        m_CameraObjectID = object->GetInstanceID();
        if (Camera* camera = GetCamera())
        {
            camera->SetTargetTexture(PPtr<RenderTexture>(texture));
            camera->SetClearFlags(kClearColorAndDepth);
            camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
            camera->SetOrthographic(true);
            // No layer is drawn by this camera: its renders only clear and set up the view, and
            // RenderPrototype draws the meshes itself. It is disabled because UpdateImposters
            // renders it by hand.
            camera->SetCullingMask(0);
            camera->SetEnabled(false);
        }
    }
}

ImposterRenderTexture::~ImposterRenderTexture()
{
    // Looked up by id, so an object that is already gone is skipped. The camera goes before the
    // texture it targets.
    if (Object* object = m_CameraObjectID != 0 ? Object::IDToPointer(m_CameraObjectID) : nullptr)
        DestroyObjectChecked(object);
    if (RenderTexture* texture = GetTexture())
        Object::DestroySingleObject(texture);
}

RenderTexture* ImposterRenderTexture::GetTexture() const
{
    Object* object = m_TextureID != 0 ? Object::IDToPointer(m_TextureID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), RenderTexture::kClassID) ? static_cast<RenderTexture*>(object) : nullptr;
}

Camera* ImposterRenderTexture::GetCamera() const
{
    Object* object = m_CameraObjectID != 0 ? Object::IDToPointer(m_CameraObjectID) : nullptr;
    if (object == nullptr || object->GetClassID() != GameObject::kClassID)
        return nullptr;
    return static_cast<Camera*>(static_cast<GameObject*>(object)->GetComponentExactClassID(Camera::kClassID));
}

void ImposterRenderTexture::UpdateImposters(Camera& camera)
{
    Camera* imposterCamera = GetCamera();
    RenderTexture* texture = GetTexture();
    GameObject* cameraObject = camera.GetGameObjectPtr();
    Transform* cameraTransform = cameraObject != nullptr ? cameraObject->GetTransformPtr() : nullptr;
    if (!m_IsValid || imposterCamera == nullptr || texture == nullptr || cameraTransform == nullptr)
        return;
    const Vector3f angles = QuaternionToEuler(cameraTransform->GetRotation());
    // A texture that is not created has no picture to keep and is redrawn whatever the angles.
    // Roll is not compared, and the hidden camera is always given a roll of 0.
    if (texture->IsCreated() && std::isfinite(m_LastAngleX) && std::isfinite(m_LastAngleY) &&
        std::fabs(WrapImposterAngle(angles.x - m_LastAngleX)) < kRerenderAngle && std::fabs(WrapImposterAngle(angles.y - m_LastAngleY)) < kRerenderAngle)
        return;
    m_LastAngleX = angles.x;
    m_LastAngleY = angles.y;
    Transform* imposterTransform = imposterCamera->GetGameObjectPtr()->GetTransformPtr();
    imposterTransform->SetLocalEulerAngles(Vector3f(angles.x * kImposterRadToDeg, angles.y * kImposterRadToDeg, 0));
    // Read after the rotation is set and before RenderPrototype moves the camera from tree to
    // tree; those moves leave the rotation as it is.
    m_CameraToWorld = imposterCamera->GetCameraToWorldMatrix();

    RenderManager& renderManager = GetRenderManager();
    // The standalone renders replace the current camera without restoring state, so the caller's
    // camera is put back at the end.
    Camera* previous = renderManager.GetCurrentCamera();
    // RenderPrototype leaves the viewport on the last strip and the clear flags changed. Both are
    // reset so that this first render clears the whole texture.
    imposterCamera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    imposterCamera->SetClearFlags(kClearColorAndDepth);
    imposterCamera->StandaloneRender(GetGfxDevice(), kStandaloneFlags, nullptr, "");
    // Prototypes beyond the laid out areas have no strip and are left out.
    for (size_t i = 0; i < m_Database.runtimePrototypes.size() && i < m_Areas.size(); ++i)
        RenderPrototype(m_Areas[i], m_Database.runtimePrototypes[i]);
    renderManager.SetCurrentCamera(previous);
    ++m_RenderCount;
}

void ImposterRenderTexture::RenderPrototype(const Rectf& area, const TreeDatabase::Prototype& prototype)
{
    Mesh* mesh = prototype.mesh;
    Camera* camera = GetCamera();
    if (prototype.imposterMaterials.empty() || mesh == nullptr || camera == nullptr)
        return;
    Transform* transform = camera->GetGameObjectPtr()->GetTransformPtr();
    // Centres the view so that its top meets the visible height when the camera is level. With a
    // visible height of 10 and a tree height of 12 the centre is at 4, and the view reaches from
    // -2 to 10.
    const Vector3f centre(0, prototype.treeVisibleHeight - prototype.treeHeight * 0.5f, 0);
    const Vector3f forward = transform->TransformDirection(Vector3f(0, 0, 1));
    // Backs away along the view direction by twice height plus width, 40 units for a 12 by 8 tree,
    // so that the whole tree lies in front of the camera.
    transform->SetPosition(centre - forward * (2.0f * (prototype.treeHeight + prototype.treeWidth)));
    // Replaces the full clear, which would wipe the strips already drawn.
    camera->SetClearFlags(kClearDepthOnly);
    camera->SetNormalizedViewportRect(area);
    // Capped at 1 as in ComputeLayout, so the view has the shape of the strip. For a tree wider
    // than high the view is a square as wide as the tree.
    camera->SetAspect(std::min(prototype.treeAspectRatio, 1.0f));
    camera->SetOrthographicSize(std::max(prototype.treeHeight, prototype.treeWidth) * 0.5f);
    // Applies the position, viewport and projection set above; the draws below rely on that state
    // staying in place.
    camera->StandaloneRender(GetGfxDevice(), kStandaloneFlags, nullptr, "");

    const FastPropertyName kColor("_Color"), kHalfOverCutoff("_HalfOverCutoff"), kBendTree("_TerrainEngineBendTree");
    const Matrix4x4f identity = Matrix4x4f::identity();
    // The index ties a material to its part of the mesh, its original colour and its cutoff, so an
    // unusable material is skipped without shifting the others.
    for (size_t i = 0; i < prototype.imposterMaterials.size(); ++i)
    {
        Material* material = prototype.imposterMaterials[i];
        if (material == nullptr || Object::IDToPointer(material->GetInstanceID()) != material)
            continue;
        // The values must be on the material before SetPass applies it. The identity matrix draws
        // the tree unbent.
        material->SetColor(kColor.index, prototype.originalColors[i]);
        material->SetFloat(kHalfOverCutoff.index, prototype.halfOverCutoff[i]);
        material->SetMatrix(kBendTree.index, identity.GetPtr());
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            if (!material->IsPassAllowedByQuality(pass))
                continue;
            if (const VertexChannelBindings* channels = material->SetPass(pass))
                DrawMeshNow(*channels, *mesh, identity, int(i), 0);
        }
    }
}

void ImposterRenderTexture::GetBillboardAngleFactors(float& upFactor, float& squashFactor) const
{
    // Before the first rendering there is no angle: the camera is taken as level.
    float a = std::isfinite(m_LastAngleX) ? m_LastAngleX * 180.0f / kImposterPi : 0.0f;
    // Pitch may come as 0..360 degrees: 350 becomes -10, a camera looking slightly up.
    if (a > 90.0f)
        a -= 360.0f;
    // 0 for a level camera, 0.5 at 60 degrees and 1 when looking straight down or up.
    upFactor = 1.0f - std::cos(a * kImposterPi / 180.0f);
    float squash = 0.0f;
    if (std::fabs(a) >= 40.0f)
    {
        // A smooth step from 40 to 90 degrees: 65 gives g = 0.5 and a squash of 0.5. The floor of
        // 0.1 below still decides until just under 50 degrees, where the curve reaches 0.104.
        const float g = std::clamp((std::fabs(a) - 40.0f) / 50.0f, 0.0f, 1.0f);
        squash = 3 * g * g - 2 * g * g * g;
    }
    squashFactor = std::max(squash, 0.1f);
}
