/*
 * Records the positions an object passes through and draws them as a strip. A transform message
 * only raises m_TransformChanged; UpdateInScene then expires old points, adds the current position
 * and widens m_TrailBounds. UpdateTransformInfo turns those bounds into the world and local boxes,
 * and Render builds the strip and replaces the bounds with those of what it drew. The bounds
 * therefore only grow between draws and can shrink again only through a draw or a change made
 * elsewhere.
 */
#include "Runtime/Particles/TrailRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Intersection.h"
#include "Runtime/Core/RotationMath.h"
#include "Runtime/GraphicsDevice/DynamicVBO.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Player/Behaviours/CallDelayed.h"
#include "Runtime/Player/Behaviours/TimeManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The five colours as their stored record.
struct StoredTrailColors
{
    // Borrowed, not owned: it points at an array of kTrailColorCount colours that must outlive
    // this record.
    ColorRGBA32* colors;

    static const char* GetTypeString() { return "Gradient"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The names are the keys the colours are stored under, so they have to stay as they are
        // for saved data to be found. A larger kTrailColorCount would leave null names at the end
        // of this table.
        static const char* const kNames[kTrailColorCount] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < kTrailColorCount; ++i)
        {
            StoredColor32 color {colors[i]};
            transfer.Transfer(color, kNames[i]);
        }
    }
};

// Passed for the time, the widths and the colours, but not for the minimum distance or the
// autodestruct flag.
constexpr int kTrailMetaFlag = 2048;

// The cast holds because InitializeClass registers this handler under TrailRenderer's own class
// ID.
void OnTrailTransformChanged(Object* receiver, int, MessageData&) { static_cast<TrailRenderer*>(receiver)->OnTransformChanged(); }

// With five colours, 0 to 3 become opaque white and 4 becomes white with alpha 0. Keeping the last
// one white means that only the opacity changes towards it.
void SetDefaultColors(ColorRGBA32 (&colors)[kTrailColorCount])
{
    for (int i = 0; i < kTrailColorCount - 1; ++i)
        colors[i] = ColorRGBA32(255, 255, 255, 255);
    colors[kTrailColorCount - 1] = ColorRGBA32(255, 255, 255, 0);
}
} // namespace

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererTrail)
{
    SetDefaultColors(m_Colors);
}

void TrailRenderer::Reset()
{
    Super::Reset();
    SetDefaultColors(m_Colors);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // Raised so that the next UpdateInScene adds a point even if the object has not moved.
    m_TransformChanged = true;
    m_Points.Clear();
}

// The larger width decides, so one margin covers both ends: widths of 1.0 and 0.2 give 0.5.
float TrailRenderer::HalfWidth() const { return std::max(m_StartWidth, m_EndWidth) * 0.5f; }

// No point is added here. Several moves within one frame raise the same flag and lead to a single
// Add, with the position held when UpdateInScene runs.
void TrailRenderer::OnTransformChanged()
{
    MarkTransformDirty();
    m_TransformChanged = true;
}

void TrailRenderer::UpdateInScene()
{
    Super::UpdateInScene();
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
    // Runs whether or not the object moved, so a trail also shortens behind an object at rest.
    m_Points.Expire(now, m_Time);
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    if (m_TransformChanged && transform != nullptr)
    {
        const Vector3f p = transform->GetPosition();
        m_Points.Add(p, now, m_MinVertexDistance);
        const float h = HalfWidth();
        // Index 0 is the newest point, the same order in which Render treats points[0] as the
        // head.
        const Vector3f& newest = m_Points.GetPoint(0);
        // A newest point of (2, 0, 0) with h = 0.5 stretches the box to take in (1.5, -0.5, -0.5)
        // to (2.5, 0.5, 0.5). Expired points are not taken out here.
        m_TrailBounds.Encapsulate(newest + Vector3f(h, h, h));
        m_TrailBounds.Encapsulate(newest - Vector3f(h, h, h));
        MarkSceneNodeDirty();
    }
    if (m_Points.GetCount() > 1)
    {
        // Remembers that there was once a strip, so an autodestruct object that has not moved yet
        // is not destroyed for having too few points.
        m_HadTrail = true;
    }
    else if (m_Autodestruct && m_HadTrail && IsWorldPlaying())
    {
        // Destroyed through a delayed call and not on the spot, because this renderer belongs to
        // that game object and is still in the middle of its update.
        if (GameObject* gameObject = GetGameObjectPtr())
            DestroyObjectDelayed(gameObject, -100.0f);
    }
    // Once a frame: the expiry goes on while the object stands still.
    SetPendingSceneUpdate(true);
    m_TransformChanged = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    m_TransformInfo.invScale = 1.0f;
    m_TransformInfo.worldMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity();
    m_TransformInfo.transformType = 0;
    // A box from (0, 0, 0) to (4, 2, 0) gives the centre (2, 1, 0) and the extent (2, 1, 0), which
    // is half the size.
    const Vector3f center = (m_TrailBounds.m_Min + m_TrailBounds.m_Max) * 0.5f;
    const Vector3f extent = (m_TrailBounds.m_Max - m_TrailBounds.m_Min) * 0.5f;
    m_TransformInfo.worldAABB = AABB(center, extent);
    // The local bounds: the world box taken back by the inverse of the position and rotation.
    Matrix4x4f worldToLocal = Matrix4x4f::identity();
    if (transform != nullptr)
    {
        Matrix4x4f tr;
        // Leaving the scale out keeps the matrix invertible even for an object scaled to zero.
        // Without a transform, worldToLocal stays the identity and the local box equals the world
        // box.
        tr.SetTR(transform->GetPosition(), transform->GetRotation());
        InvertMatrix4x4Affine(tr, worldToLocal);
    }
    TransformAABB(m_TransformInfo.worldAABB, worldToLocal, m_TransformInfo.localAABB);
}

void TrailRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    const size_t n = m_Points.GetCount();
    if (n < 2)
        return;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    // Works on a copy: the head is overwritten below while the stored points stay as recorded, and
    // the strip builder needs them in one contiguous array.
    std::vector<Vector3f> points(n);
    for (size_t i = 0; i < n; ++i)
        points[i] = m_Points.GetPoint(i);
    // The head sits exactly at the object.
    if (transform != nullptr)
        points[0] = transform->GetPosition();
    GfxDevice& device = GetGfxDevice();
    TrailStripSettings settings;
    settings.startWidth = m_StartWidth;
    settings.endWidth = m_EndWidth;
    std::copy(m_Colors, m_Colors + kTrailColorCount, settings.colors);
    std::memcpy(settings.worldToCamera.GetPtr(), device.GetViewMatrix(), sizeof(float) * 16);
    // The vertices are in camera space: the world matrix takes them back out of it.
    Matrix4x4f cameraToWorld;
    // The view matrix times its own inverse is the identity, so vertices already in camera space
    // pass through the device's world and view steps unchanged.
    InvertMatrix4x4Affine(settings.worldToCamera, cameraToWorld);
    device.SetWorldMatrix(cameraToWorld.GetPtr());
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        device.SetMaterialProperties(*block);
    MinMaxAABB built;
    // On failure the old bounds stay, since built may not hold a usable box.
    if (!DrawTrailStrip(device.GetDynamicVBO(), channels, points.data(), n, settings, built))
        return;
    // The same margin as in UpdateInScene, so that bounds from either place allow for the width.
    const float h = HalfWidth();
    built.m_Min -= Vector3f(h, h, h);
    built.m_Max += Vector3f(h, h, h);
    // The scene node is marked only when the box differs, so a trail at rest does not dirty it on
    // every draw.
    if (!(built.m_Min == m_TrailBounds.m_Min) || !(built.m_Max == m_TrailBounds.m_Max))
    {
        // Assigned, not encapsulated: this is where the box gets smaller after points have
        // expired.
        m_TrailBounds = built;
        MarkSceneNodeDirty();
    }
}

// One function serves every transfer direction, so the order of the calls is the stored layout and
// must not be rearranged. The closing Align pads after the flag, so what follows starts on an
// aligned position.
template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Time, "m_Time", kTrailMetaFlag);
    transfer.Transfer(m_StartWidth, "m_StartWidth", kTrailMetaFlag);
    transfer.Transfer(m_EndWidth, "m_EndWidth", kTrailMetaFlag);
    StoredTrailColors colors {m_Colors};
    transfer.Transfer(colors, "m_Colors", kTrailMetaFlag);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

void TrailRenderer::RegisterClass()
{
    // The base record is made on demand, so this works whichever of the two classes is registered
    // first.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(TrailRenderer), &ProduceObjectOfClass<TrailRenderer>,
                              false);
}

void TrailRenderer::InitializeClass()
{
    // Replaces the renderer's own handler for this class (which it runs first).
    RegisterMessageHandler(kClassID, kTransformChanged, &OnTrailTransformChanged, kMessageParameterInt);
}

void TrailRenderer::RegisterClassID()
{
    // Only hands over the callbacks; the class record and the message handler come when they are
    // run. The last two are null because this class supplies nothing for them.
    RegisterClassCallbacks(kClassID, &TrailRenderer::RegisterClass, &TrailRenderer::InitializeClass, nullptr, nullptr);
}
