/*
 * Draws a material over scene geometry from a frustum of its own, as an extra pass on renderers
 * already culled for the camera. The component registers with the render manager at a queue taken
 * from its material, and the render loops' call lands in RenderRenderable. That builds the
 * projector's matrices once, tests each visible node against the frustum and the ignored layers,
 * and draws the accepted renderers again with object-space versions of those matrices in the
 * device's built-in parameters. The matrices divide by the clip-plane gap, so they count on the
 * limits that CheckConsistency puts on the frustum values.
 */
#include "Runtime/Rendering/Projector.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/Plane.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/BuiltinParamValues.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/ForwardLights.h"
#include "Runtime/Rendering/ViewportUtility.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Serialization/Transfer/TransferNameConversions.h"
#include "Runtime/Serialization/Transfer/BitField.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Quillan/ParsedShader.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
constexpr int kGeometryQueue = 2000;

Matrix4x4f ScaleMatrix(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(x, y, z));
    return matrix;
}

Matrix4x4f TranslateMatrix(float x, float y, float z)
{
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(x, y, z));
    return matrix;
}

// The identity with its first row (0, 0, 1, 0): x takes the view depth.
Matrix4x4f DepthToXMatrix()
{
    Matrix4x4f matrix = Matrix4x4f::identity();
    matrix.Get(0, 0) = 0.0f;
    matrix.Get(0, 2) = 1.0f;
    return matrix;
}

// At least kMinFrustumValue in magnitude, keeping the sign (0 becomes positive).
float AwayFromZero(float value)
{
    if (std::fabs(value) >= Projector::kMinFrustumValue)
        return value;
    // Negative zero is not below 0, so it gets the positive minimum just as 0 does; -1e-9 becomes
    // -1e-8.
    return value < 0.0f ? -Projector::kMinFrustumValue : Projector::kMinFrustumValue;
}

// A value that damaged data left as no finite number takes its reset value, reported.
void RepairNonFinite(float& value, float resetValue, const char* name, int instanceID)
{
    if (std::isfinite(value))
        return;
    ORVEL_WARNING_OBJECT(instanceID, "Projector: %s is not a finite number; it is set to %g", name, resetValue);
    value = resetValue;
}

// Whether the material's shader asks not to receive projectors (its active subshader's
// "IgnoreProjector" tag is true).
bool ShaderIgnoresProjector(Material* material)
{
    // An empty material slot has no shader to carry the tag, so it still receives the projection.
    if (material == nullptr)
        return false;
    Shader* shader = material->GetShader();
    const Quillan::ParsedShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    return parsed != nullptr && parsed->GetIgnoreProjector();
}
} // namespace

Projector::Projector(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}

Projector::~Projector()
{
    // The registration is by address, so it has to end before the memory does. The manager can be
    // absent here, hence the test.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCameraRenderable(this);
}

void Projector::Reset()
{
    Super::Reset();
    // The same numbers stand in the header's member initialisers and in the repair calls of
    // CheckConsistency; a changed default has to change in all three places.
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Super::CheckConsistency();
    const int id = GetInstanceID();
    // The repairs come before the limits below because comparisons with NaN are false: a NaN plane
    // would pass the gap tests untouched.
    RepairNonFinite(m_NearClipPlane, 0.1f, "the near clip plane", id);
    RepairNonFinite(m_FarClipPlane, 100.0f, "the far clip plane", id);
    RepairNonFinite(m_FieldOfView, 60.0f, "the field of view", id);
    RepairNonFinite(m_AspectRatio, 1.0f, "the aspect ratio", id);
    RepairNonFinite(m_OrthographicSize, 10.0f, "the orthographic size", id);
    if (m_Orthographic)
    {
        // An orthographic range may start behind the projector or run backwards, so only the gap
        // is enforced, on the side where far already lies. With near 5, a far of 5.004 becomes
        // 5.01 and a far of 4.996 becomes 4.99; equal planes push far upwards.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < kMinClipGap)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - kMinClipGap : m_NearClipPlane + kMinClipGap;
    }
    else
    {
        // Near is settled first because the far limit is measured from it: near -3 and far 0
        // become 0.01 and 0.02.
        if (m_NearClipPlane < kMinClipGap)
            m_NearClipPlane = kMinClipGap;
        if (m_FarClipPlane < m_NearClipPlane + kMinClipGap)
            m_FarClipPlane = m_NearClipPlane + kMinClipGap;
    }
    // A negative value is kept, so a mirrored projection stays mirrored; only values too close to
    // zero for the projection's divisions are moved.
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

template <class TransferFunction>
void Projector::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, base part first, so moving or inserting a
    // field changes how existing binary data is read.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Material, "m_Material", kMetaSimpleEditor);
    }
    else
    {
        transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", kMetaSimpleEditor);
        transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", kMetaSimpleEditor);
        transfer.Transfer(m_FieldOfView, "m_FieldOfView", kMetaSimpleEditor);
        transfer.Transfer(m_AspectRatio, "m_AspectRatio");
        transfer.Transfer(m_Orthographic, "m_Orthographic");
        // The bool leaves the stream off a four-byte boundary; the padding restores it for the
        // float that follows, and reading and writing must both have it at this spot.
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
        transfer.Transfer(m_Material, "m_Material", kMetaSimpleEditor);
        TransferBitField(transfer, m_IgnoreLayers, "m_IgnoreLayers");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Projector)

template void Projector::Transfer(BinaryWriteTransfer&);
template void Projector::Transfer(BinaryReadTransfer&);
template void Projector::Transfer(PPtrRemapTransfer&);
template void Projector::Transfer(TypeTreeBuildTransfer&);

Material* Projector::GetMaterial() const { return m_Material; }

void Projector::SetMaterial(Material* material)
{
    m_Material.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

int Projector::GetRenderQueueForMaterial(Material* material)
{
    if (material == nullptr)
        return kDefaultQueue;
    const int queue = material->GetActualRenderQueue();
    // Only exactly 2000 is moved: a material at 2000 registers at 2501, while one at 2001 or 2450
    // keeps its own number.
    return queue == kGeometryQueue ? kDefaultQueue : queue;
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // A projector is registered once: a second add (a material change followed by a re-enable)
    // moves it to the new queue.
    manager->RemoveCameraRenderable(this);
    manager->AddCameraRenderable(this, GetRenderQueueForMaterial(GetMaterial()));
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCameraRenderable(this);
}

// --- Matrices ------------------------------------------------------------------------------------

void Projector::CalculateProjectionMatrix(Matrix4x4f& outMatrix) const
{
    if (m_Orthographic)
    {
        // The size is a half height, so size 10 with aspect 1.5 gives a box 20 high and 30 wide.
        const float halfWidth = m_OrthographicSize * m_AspectRatio;
        outMatrix.SetOrtho(-halfWidth, halfWidth, -m_OrthographicSize, m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    }
    else
    {
        outMatrix.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    }
}

// The products read from right to left: world to projector space first, then the scaling or
// projection, then the final shift or row swap. Everything here is in world space and independent
// of the receiver, which is why RenderRenderable can call it once and multiply by each renderer's
// world matrix later.
void Projector::SetupProjectorMatrices(Material* material, ProjectorMatrices& out) const
{
    Matrix4x4f projection;
    CalculateProjectionMatrix(projection);
    // Stays the identity without a game object or transform, which puts the projector at the world
    // origin looking along +z. The version without scale is used so that scaling the object does
    // not resize the frustum.
    Matrix4x4f worldToLocal = Matrix4x4f::identity();
    if (GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformPtr())
            worldToLocal = transform->GetWorldToLocalMatrixNoScale();
    // The projector looks down its +z; the projection looks down -z.
    const Matrix4x4f flipZ = ScaleMatrix(1.0f, 1.0f, -1.0f);
    // The two depth matrices deliver their result in x, so a shader can use it directly as a
    // texture coordinate for a falloff ramp.
    const Matrix4x4f depthToX = DepthToXMatrix();
    const float far = m_FarClipPlane;
    const float near = m_NearClipPlane;

    // Scaling x and y by a half before the (symmetric) projection and adding half of w afterwards
    // maps the frustum's -1..1 onto 0..1 once divided by w.
    out.textureMatrix = TranslateMatrix(0.5f, 0.5f, 0.0f) * projection * flipZ * ScaleMatrix(0.5f, 0.5f, 1.0f) * worldToLocal;
    // Depth over far: with far 100, a point 25 units ahead gets x = 0.25.
    out.distanceMatrix = depthToX * ScaleMatrix(1.0f / far, 1.0f / far, 1.0f / far) * worldToLocal;
    // Needs far and near to differ. A backwards orthographic range still runs from 0 at near to 1
    // at far: near 5 and far 4 give -1 here, and depth 4 becomes (4 - 5) * -1 = 1.
    const float invRange = 1.0f / (far - near);
    out.clipMatrix = depthToX * ScaleMatrix(invRange, invRange, invRange) * TranslateMatrix(-near, -near, -near) * worldToLocal;
    // The plain projection without the 0..1 mapping; the frustum planes and the frustum's world
    // box are both taken from it.
    out.worldToClip = projection * flipZ * worldToLocal;

    out.material = material;
    out.shader = material != nullptr ? material->GetShader() : nullptr;
    out.reserved = 0;
    // Stays 0 without a usable shader, and the pass loop in RenderRenderable then draws nothing.
    out.passCount = 0;
    if (out.shader != nullptr)
    {
        const Quillan::ParsedShader* parsed = out.shader->GetParsedShader();
        // The count is checked first because a shader without subshaders has no active one to ask.
        if (parsed != nullptr && parsed->GetSubShaderCount() > 0)
            out.passCount = parsed->GetActiveSubShader().GetPassCount();
    }
}

// --- Drawing -------------------------------------------------------------------------------------

bool Projector::ProjectsOnto(const VisibleNode& node, const Plane frustum[6]) const
{
    // The box test is conservative: a box can meet the frustum while the geometry inside it does
    // not.
    if (node.renderer == nullptr || !IntersectAABBFrustumFull(node.worldAABB, frustum))
        return false;
    const int rendererLayer = node.renderer->GetLayer();
    // The mask has 32 bits and a shift by 32 or more is undefined, so a layer outside 0..31 skips
    // the mask and counts as not ignored. With m_IgnoreLayers 0x100, only layer 8 is left out.
    return rendererLayer < 0 || rendererLayer >= 32 || (m_IgnoreLayers & (1u << rendererLayer)) == 0;
}

// Takes the eight corners of the clip cube back to world space and grows a box around them. On
// failure the outputs may be half filled, so a caller must not read them after false.
bool GetProjectorFrustumBounds(const Matrix4x4f& worldToClip, Vector3f& outMin, Vector3f& outMax)
{
    Matrix4x4f clipToWorld;
    if (!InvertMatrix4x4Full(worldToClip, clipToWorld))
        return false;
    // An inside-out box: the first corner replaces both ends, and no starting point leaks into the
    // result.
    outMin = Vector3f(INFINITY, INFINITY, INFINITY);
    outMax = Vector3f(-INFINITY, -INFINITY, -INFINITY);
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three low bits of the counter pick the signs of x, y and z: corner 5 (binary 101) is
        // (1, -1, 1). Depth runs from -1 to 1, as OpenGL clip space does.
        const float clip[3] = {(corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f};
        float world[4];
        for (int row = 0; row < 4; ++row)
            world[row] = clipToWorld.Get(row, 0) * clip[0] + clipToWorld.Get(row, 1) * clip[1] + clipToWorld.Get(row, 2) * clip[2] +
                         clipToWorld.Get(row, 3);
        // Written as a negated comparison so that a NaN w fails as well as one near zero.
        if (!(std::fabs(world[3]) > 1e-7f))
            return false;
        const Vector3f point(world[0] / world[3], world[1] / world[3], world[2] / world[3]);
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            return false;
        outMin = Vector3f(std::min(outMin.x, point.x), std::min(outMin.y, point.y), std::min(outMin.z, point.z));
        outMax = Vector3f(std::max(outMax.x, point.x), std::max(outMax.y, point.y), std::max(outMax.z, point.z));
    }
    return true;
}

// The early returns sit ahead of the first device change, so they have nothing to restore. From
// the scissor and matrix changes on, control has to reach the end of the function.
void Projector::RenderRenderable(const CullResults& cullResults)
{
    Material* material = GetMaterial();
    // Depth textures and other replacement renders draw no projections.
    if (material == nullptr || cullResults.replacementShader != nullptr)
        return;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    GameObject* gameObject = GetGameObjectPtr();
    if (camera == nullptr || gameObject == nullptr)
        return;
    // The projector's own layer is tested against the camera's mask here; the receivers' layers
    // are tested in ProjectsOnto. A layer outside 0..31 draws nothing, unlike a receiver's, which
    // is accepted.
    const int layer = gameObject->GetLayer();
    if (layer < 0 || layer >= 32 || (camera->GetCullingMask() & (1u << layer)) == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    Matrix4x4f savedView;
    Matrix4x4f savedWorld;
    // Copies of the sixteen values, not the pointers: drawing the receivers replaces the device's
    // matrices.
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, savedView.m_Data);
    std::copy(device.GetWorldMatrix(), device.GetWorldMatrix() + 16, savedWorld.m_Data);

    ProjectorMatrices matrices;
    SetupProjectorMatrices(material, matrices);
    Plane frustum[kFrustumPlaneCount];
    ExtractProjectionPlanes(matrices.worldToClip, frustum);
    const Quillan::ParsedShader* parsed = matrices.shader != nullptr ? matrices.shader->GetParsedShader() : nullptr;
    // Must name the same subshader that passCount was counted from, the active one; otherwise the
    // pass numbers below would not match.
    const int subShader = parsed != nullptr ? parsed->GetActiveSubShaderIndex() : 0;
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();

    // Outside its frustum the projection leaves the colour as it is (the pass multiplies by
    // white there), so each receiver is drawn under a scissor around the part of it inside the
    // frustum's box: a floor the projector marks in one spot is not shaded whole. Not under a
    // scissor someone else set.
    Vector3f reachMin, reachMax;
    const bool scissorWasEnabled = device.IsScissorEnabled();
    // The order of the operands matters: the bounds are computed only when no scissor is active,
    // and reachMin and reachMax hold usable values only when narrows is true.
    const bool narrows = !scissorWasEnabled && GetProjectorFrustumBounds(matrices.worldToClip, reachMin, reachMax);
    const Rectf targetRect = camera->GetCameraTargetRect();
    const Matrix4x4f cameraWorldToClip = camera->GetWorldToClipMatrix();
    const float wholeViewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int savedScissor[4] = {0, 0, 0, 0};
    device.GetScissorRect(savedScissor);

    for (const VisibleNode& node : cullResults.nodes)
    {
        if (!ProjectsOnto(node, frustum))
            continue;
        float scissorRect[4];
        if (narrows)
        {
            // False means that no part of the receiver's box inside the frustum's box shows on the
            // target, so the receiver is skipped before a pass is set up.
            if (!NarrowLightRectToObject(wholeViewport, cameraWorldToClip.GetPtr(), node.worldAABB.GetMin(),
                                         node.worldAABB.GetMax(), reachMin, reachMax, targetRect.width, targetRect.height,
                                         scissorRect))
                continue;
            // Each receiver replaces the scissor of the one before it; the state from before the
            // loop returns only after the last.
            SetLightScissorRect(device, scissorRect, targetRect.x, targetRect.y, targetRect.width, targetRect.height, false);
        }
        BaseRenderer* renderer = node.renderer;
        // Refreshed when dirty: the projection follows where the renderer is now.
        const RendererTransformInfo& info = renderer->GetTransformInfo();
        // The world-space matrix times the receiver's world matrix takes object-space positions,
        // which is what the vertex data holds. They are set before the passes so that each pass of
        // this receiver sees them.
        builtins.SetMatrixParam(kShaderMatProjector, (matrices.textureMatrix * info.worldMatrix).GetPtr());
        builtins.SetMatrixParam(kShaderMatProjectorDistance, (matrices.distanceMatrix * info.worldMatrix).GetPtr());
        builtins.SetMatrixParam(kShaderMatProjectorClip, (matrices.clipMatrix * info.worldMatrix).GetPtr());
        SetWorldMatrixAndType(info.worldMatrix, info.transformType);

        const int slotCount = renderer->GetMaterialCount();
        for (int pass = 0; pass < matrices.passCount; ++pass)
        {
            // The projector's material is set once per pass and then serves the receiver's slots
            // in turn; the receiver's own materials are only asked for their IgnoreProjector tag.
            const VertexChannelBindings* channels = material->SetPass(pass, subShader);
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < slotCount; ++slot)
            {
                if (ShaderIgnoresProjector(renderer->GetMaterial(slot)))
                    continue;
                renderer->Render(renderer->GetSubsetIndex(slot), *channels);
            }
        }
    }

    // Only a scissor set by this function is undone. narrows implies that none was enabled on
    // entry, so scissorWasEnabled is false here.
    if (narrows)
        SetOrDisableScissor(device, scissorWasEnabled, savedScissor);
    device.SetViewMatrix(savedView.GetPtr());
    device.SetWorldMatrix(savedWorld.GetPtr());
}

// --- Class ---------------------------------------------------------------------------------------

void Projector::RegisterClass()
{
    // The base record has to exist before this class names it as its parent, whichever class is
    // registered first.
    if (Object::ClassIDToClassRecord(Behaviour::kClassID) == nullptr)
        Behaviour::RegisterClass();
    Object::RegisterClassInfo(kClassID, Behaviour::kClassID, kClassName, sizeof(Projector), &ProduceObjectOfClass<Projector>,
                              false);
    RegisterFieldNameConversion(kClassName, "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldNameConversion(kClassName, "m_OrthoGraphicSize", "m_OrthographicSize");
}

void Projector::RegisterClassID() { RegisterClassCallbacks(kClassID, &Projector::RegisterClass, nullptr, nullptr, nullptr); }
