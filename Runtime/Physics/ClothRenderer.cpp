/*
 * Draws a free cloth from the render view of the InteractiveCloth on the same game object and puts
 * that cloth to sleep while nothing sees it. A non-zero kit vertex count on the cloth signals new
 * simulation output: Render then pulls it, recomputes the bounds, refills the vertex and index
 * buffers and draws. The channel mask and vertex count of the last fill are remembered, so a draw
 * with no new data can reuse the buffers. Positions are treated as world space throughout, hence
 * the identity world matrix.
 */
#include "Runtime/Physics/ClothRenderer.h"

#include <cstring>

#include "Runtime/Core/Intersection.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/GraphicsDevice/VertexChannelBindings.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/Transform.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

using Orvel::InteractiveCloth;

ClothRenderer::ClothRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(label, mode, kRendererClothMesh) {}

ClothRenderer::~ClothRenderer()
{
    // The buffer can only be given back while a graphics device exists; without one the pointer is
    // just dropped.
    if (m_VBO != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
}

void ClothRenderer::Reset()
{
    Super::Reset();
    m_PauseWhenNotVisible = true;
}

template <class TransferFunction>
void ClothRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remap pass is concerned only with object references, so the flag is left out of it.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
        transfer.Transfer(m_PauseWhenNotVisible, "m_PauseWhenNotVisible");
}

IMPLEMENT_OBJECT_SERIALIZE(ClothRenderer)

InteractiveCloth* ClothRenderer::GetCloth()
{
    // Looked up on each call rather than cached, so callers must handle null when the object or
    // the cloth is absent.
    GameObject* gameObject = GetGameObjectPtr();
    Component* c = gameObject != nullptr ? gameObject->GetComponentDerivedFrom(InteractiveCloth::kClassID) : nullptr;
    return static_cast<InteractiveCloth*>(c);
}

void ClothRenderer::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // A repeated awake keeps the existing buffer. Without a device m_VBO stays null, and the fill
    // and draw methods return early.
    if (m_VBO == nullptr && IsGfxDevice())
    {
        m_VBO = GetGfxDevice().CreateVBO();
        if (m_VBO != nullptr)
        {
            m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
            m_VBO->SetIndicesDynamic(true);
        }
    }
    // Zero means nothing has been filled yet, so the next Render that gets past its early exits
    // uploads everything.
    m_BufferChannels = 0;
}

void ClothRenderer::UpdateClothData()
{
    InteractiveCloth* cloth = GetCloth();
    if (cloth == nullptr)
        return;
    cloth->UpdateRenderData();
    // Clearing the count marks this output as consumed; otherwise each Render would pull and
    // upload it again.
    cloth->ClearKitVertexCount();
    UpdateBounds();
}

void ClothRenderer::UpdateBounds()
{
    InteractiveCloth* cloth = GetCloth();
    const uint32_t count = cloth != nullptr ? cloth->GetRenderVertexCount() : 0;
    if (count == 0)
        m_ClothBounds = AABB(Vector3f::zero(), Vector3f::zero());
    else
    {
        const std::vector<Vector3f>& positions = cloth->GetRenderPositions();
        // Seeded from the first vertex, not from zero: x values 5 and 7 give 5 to 7, where a zero
        // start would give 0 to 7.
        MinMaxAABB box(positions[0], positions[0]);
        for (uint32_t i = 1; i < count && i < positions.size(); ++i)
            box.Encapsulate(positions[i]);
        m_ClothBounds = box.ToAABB();
    }
    SetTransformDirty();
    MarkSceneNodeDirty();
    m_ClothBoundsDirty = false;
}

void ClothRenderer::UpdateVertexBuffer(uint32_t requestedChannels)
{
    InteractiveCloth* cloth = GetCloth();
    if (cloth == nullptr || m_VBO == nullptr)
        return;
    const std::vector<Vector3f>& positions = cloth->GetRenderPositions();
    const std::vector<Vector3f>& normals = cloth->GetRenderNormals();
    const size_t n = positions.size();
    std::vector<ColorRGBA32>& colors = cloth->GetColors();
    // A colour array of another length is resized in the cloth itself, new entries white, so
    // colour can always be offered. UV and tangent arrays of another length are simply not
    // offered.
    if (colors.size() != n)
        colors.resize(n, ColorRGBA32(255, 255, 255, 255));
    uint32_t available = kVertexMaskPosition | kVertexMaskNormal | kVertexMaskColor;
    if (cloth->GetUV().size() == n)
        available |= kVertexMaskTexCoord0;
    if (cloth->GetUV2().size() == n)
        available |= kVertexMaskTexCoord1;
    if (cloth->GetTangents().size() == n)
        available |= kVertexMaskTangent;
    m_AvailableChannels = available;
    // Position is always included, and channels the cloth lacks are dropped: a request for normal
    // and tangent on a cloth without tangents yields position and normal.
    const uint32_t channels = (requestedChannels | kVertexMaskPosition) & available;

    // The position array may be longer than the part in use, since it has room for vertices made
    // by tearing; only the used part is uploaded.
    const uint32_t vertexCount = std::min<uint32_t>(cloth->GetRenderVertexCount(), uint32_t(n));
    VertexBufferData buffer;
    uint32_t stride = 0;
    // Offsets run in ascending channel order on one interleaved stream. Position, normal and first
    // UV take 12, 12 and 8 bytes, so the offsets are 0, 12 and 24 and the stride 32. Offset and
    // stride are stored in 8 bits and must stay below 256.
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        const VertexChannelsLayout::Channel& layout = kFloatChannelsLayout.channels[c];
        buffer.channels[c].stream = 0;
        buffer.channels[c].offset = uint8_t(stride);
        buffer.channels[c].format = layout.format;
        buffer.channels[c].dimension = layout.dimension;
        stride += uint32_t(GetChannelFormatSize(layout.format)) * layout.dimension;
    }
    buffer.streams[0].channelMask = channels;
    buffer.streams[0].stride = uint8_t(stride);
    buffer.currentChannels = channels;
    buffer.vertexCount = vertexCount;
    buffer.dataSize = size_t(stride) * vertexCount;
    m_Staging.resize(buffer.dataSize);
    uint8_t* out = m_Staging.data();
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        // Copies one value and advances the write position. The calls below must follow the
        // channel order and sizes used for the offsets above, or the attributes are read from the
        // wrong bytes.
        auto put = [&](const void* value, size_t size) {
            std::memcpy(out, value, size);
            out += size;
        };
        put(&positions[i], sizeof(Vector3f));
        if (channels & kVertexMaskNormal)
            put(&normals[i], sizeof(Vector3f));
        if (channels & kVertexMaskColor)
            put(&colors[i], sizeof(ColorRGBA32));
        if (channels & kVertexMaskTexCoord0)
            put(&cloth->GetUV()[i], sizeof(Vector2f));
        if (channels & kVertexMaskTexCoord1)
            put(&cloth->GetUV2()[i], sizeof(Vector2f));
        if (channels & kVertexMaskTangent)
            put(&cloth->GetTangents()[i], sizeof(MeshTangent));
    }
    // The same layout is written in place through a mapping; a new one is handed over whole.
    bool written = false;
    if (channels == m_BufferChannels && vertexCount == m_BufferVertexCount && !m_VBO->IsVertexBufferLost())
    {
        VertexStreamData mapped;
        if (m_VBO->MapVertexStream(mapped, 0))
        {
            // A mapping too small for the data is left untouched, and the full upload below takes
            // over.
            if (size_t(mapped.stride) * mapped.vertexCount >= buffer.dataSize)
            {
                std::memcpy(mapped.buffer, m_Staging.data(), buffer.dataSize);
                written = true;
            }
            m_VBO->UnmapVertexStream(0);
        }
    }
    if (!written)
    {
        buffer.data = m_Staging.data();
        m_VBO->UpdateVertexData(buffer);
    }
    m_BufferChannels = channels;
    m_BufferVertexCount = vertexCount;
    // Indices are sent on every fill, because tearing can change the triangles as well as the
    // vertices.
    IndexBufferData indices;
    indices.indices = cloth->GetRenderIndices().data();
    indices.count = int(cloth->GetRenderIndexCount());
    indices.topologyMask = 1u << kPrimitiveTriangles;
    m_VBO->UpdateIndexData(indices);
}

void ClothRenderer::Render(int /*subsetIndex*/, const VertexChannelBindings& channels)
{
    InteractiveCloth* cloth = GetCloth();
    if (cloth == nullptr || m_VBO == nullptr || (cloth->GetSimulationVertexCount() == 0 && cloth->GetKitVertexCount() == 0))
        return;
    // A refill happens for a missing but available channel, new kit output, a lost buffer or a
    // first fill. A mask of 0 can stand for "never filled" because a real fill always contains
    // position.
    const uint32_t requested = channels.GetChannelMask();
    // Channels the cloth cannot give do not force a refill.
    if ((requested & m_AvailableChannels & ~m_BufferChannels) != 0 || cloth->GetKitVertexCount() != 0 || m_VBO->IsVertexBufferLost() || m_BufferChannels == 0)
    {
        // Pulling comes first, so that the buffer is built from the new positions and counts.
        if (cloth->GetKitVertexCount() != 0)
            UpdateClothData();
        UpdateVertexBuffer(requested);
    }
    if (cloth->GetRenderIndexCount() == 0)
        return;
    if (const MaterialPropertyBlockView* block = GetCustomProperties())
        GetGfxDevice().SetMaterialProperties(*block);
    m_LastDrawnVertices = cloth->GetRenderVertexCount();
    m_LastDrawnIndices = cloth->GetRenderIndexCount();
    m_VBO->DrawVBO(channels, 0, cloth->GetRenderIndexCount(), kPrimitiveTriangles, 0, cloth->GetRenderVertexCount());
}

void ClothRenderer::UpdateTransformInfo()
{
    m_TransformInfo.worldMatrix = Matrix4x4f::identity();
    m_TransformInfo.invScale = 1.0f;
    m_TransformInfo.transformType = 0;
    // Without a cloth the update returns before clearing the dirty flag, so the previous bounds
    // are used and the next call tries again.
    if (m_ClothBoundsDirty)
        UpdateClothData();
    m_TransformInfo.worldAABB = m_ClothBounds;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    // The bounds are already in world space, so the local box is derived from them by the inverse
    // transform, the reverse of the usual direction.
    if (transform != nullptr)
        TransformAABB(m_ClothBounds, transform->GetWorldToLocalMatrixNoScale(), m_TransformInfo.localAABB);
    else
        m_TransformInfo.localAABB = m_ClothBounds;
}

void ClothRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    // Only a pause made by this renderer is undone, which keeps the cloth's count of sleep reasons
    // balanced. The pause setting is not consulted, so switching it off while hidden still lets
    // the cloth wake.
    if (!m_Paused)
        return;
    m_Paused = false;
    if (InteractiveCloth* cloth = GetCloth())
        cloth->ChangeSuspendCount(false);
}

void ClothRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    InteractiveCloth* cloth = GetCloth();
    // m_Paused limits this renderer to one sleep reason at a time, even if it is told twice that
    // it is invisible.
    if (!m_PauseWhenNotVisible || m_Paused || cloth == nullptr)
        return;
    m_Paused = true;
    cloth->ChangeSuspendCount(true);
}

void ClothRenderer::RegisterClass()
{
    // The base class record must exist before a class naming it as parent is registered, whatever
    // order the classes are registered in.
    if (Object::ClassIDToClassRecord(Renderer::kClassID) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClassInfo(kClassID, Renderer::kClassID, kClassName, sizeof(ClothRenderer), &ProduceObjectOfClass<ClothRenderer>,
                              false);
}

void ClothRenderer::RegisterClassID() { RegisterClassCallbacks(kClassID, &ClothRenderer::RegisterClass, nullptr, nullptr, nullptr); }
