/*
 * Keeps a mesh's geometry in CPU arrays and mirrors it into a vertex and index buffer on the
 * graphics device. Edits set dirty flags; GetDeviceBuffer checks them, the channels asked for and
 * the current device, and calls UpdateDeviceBuffer when something is out of date. That uploads
 * vertices, rebuilds the simplified index lists and then uploads indices, in that order.
 * UploadMeshData runs the same path on awakening and may then free the CPU copies. Skin data for
 * fewer bones and bone bounds are made on demand and stay valid until ClearSkinCaches. Components
 * that use the mesh sit in a linked list and are told when it changes or goes away.
 */
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/IndexFreeList.h"
#include "Runtime/GraphicsDevice/GfxDevice.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"
#include "Runtime/GraphicsDevice/VBO.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scene/GameObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/ObjectMemoryCopy.h"

namespace
{
// Mesh ids: 1, 2, ... with the last released reused first (0 is never handed out).
IndexFreeList& GetMeshIDs()
{
    static IndexFreeList s_IDs;
    return s_IDs;
}

// The meshes that hold a device buffer, so that every buffer can be deleted before its device goes.
std::unordered_set<Mesh*>& MeshesWithBuffers()
{
    static std::unordered_set<Mesh*> s_Meshes;
    return s_Meshes;
}

} // namespace

// Neither OpenGL ES device asks for vertex colours in another byte order; the conversion is then
// the identity.
bool Mesh::DeviceWantsAlternativeColorOrder() { return false; }

int GetMeshPrimitiveCount(int topology, int n)
{
    switch (topology)
    {
    case kMeshTopologyTriangles: return n / 3;
    case kMeshTopologyTriangleStrip: return n - 2;
    // A quad counts as two triangles and leftover indices are dropped: 10 indices give 4.
    case kMeshTopologyQuads: return (n / 4) * 2;
    case kMeshTopologyLines: return n / 2;
    case kMeshTopologyLineStrip: return n - 1;
    case kMeshTopologyPoints: return n;
    default: return 0;
    }
}

void BlendShapeData::Clear()
{
    vertices.clear();
    shapes.clear();
    channels.clear();
    fullWeights.clear();
}

// Checks loaded data before its ranges are used as array offsets: vertex deltas against the mesh,
// shapes against the deltas, channels against the shapes.
bool BlendShapeData::RangesValid(uint32_t vertexCount) const
{
    for (const BlendShapeVertex& vertex : vertices)
        if (vertex.index >= vertexCount)
            return false;
    // The sum is taken in 64 bits, since a large firstVertex plus a count could wrap in 32 bits
    // and pass the test.
    for (const MeshBlendShape& shape : shapes)
        if (uint64_t(shape.firstVertex) + shape.vertexCount > vertices.size())
            return false;
    for (const MeshBlendShapeChannel& channel : channels)
        if (channel.frameIndex < 0 || channel.frameCount < 0 || int64_t(channel.frameIndex) + channel.frameCount > int64_t(shapes.size()))
            return false;
    // Each shape is one frame and needs its own full weight, so the two arrays must run in
    // parallel.
    return fullWeights.size() == shapes.size();
}

// Works on a node that is in no list too, as both neighbours are then null, so it may be called
// twice.
void MeshUserNode::Unlink()
{
    if (previous != nullptr)
        previous->next = next;
    if (next != nullptr)
        next->previous = previous;
    previous = next = nullptr;
}

// ---- Lifecycle ------------------------------------------------------------------------------------

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_BindPose(label), m_BoneNameHashes(label),
    m_BoneBounds(label), m_Skin(label), m_Skin2(label), m_Skin1(label)
{
    m_SubMeshes.resize_initialized(1);
    // The list is a ring with m_Users as its fixed node: an empty list points at itself, and
    // inserting never meets a null neighbour.
    m_Users.previous = m_Users.next = &m_Users;
}

Mesh::~Mesh()
{
    // Comes first because it sends the deletion message, which needs the list still linked.
    ReleaseResources();
    // The components keep their nodes; they only leave the list.
    for (MeshUserNode* node = m_Users.next; node != &m_Users;)
    {
        MeshUserNode* next = node->next;
        // Cleared so that a component calling Unlink later doesn't write into the destroyed mesh.
        node->previous = node->next = nullptr;
        node = next;
    }
    m_Users.previous = m_Users.next = nullptr;
}

bool Mesh::ReleaseResources()
{
    ReleaseDeviceDrawHandle();
    SendMessageToUsers(kDidDeleteMesh);
    NotifyObjectUsers(m_ObjectUsers, kObjectUserDeleted);
    m_PhysicsCache.Release();
    ForgetDeviceBuffer(true);
    // The id is zeroed after its release, so a second call, such as the destructor's, can't
    // release it twice.
    if (m_MeshID != 0)
        GetMeshIDs().Release(m_MeshID);
    m_MeshID = 0;
    return true;
}

void Mesh::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_PhysicsCache.FinishOnMainThread(mode);
    // This may free the CPU vertices and indices, so a step that reads them has to come before it.
    UploadMeshData(!m_IsReadable);
    // A mesh that is awakened again keeps the id it has.
    if (m_MeshID == 0)
        m_MeshID = GetMeshIDs().Allocate();
}

void Mesh::AwakeAfterLoadThreaded() { PrepareLoadedData(); }

void Mesh::PrepareLoadedData() { m_PhysicsCache.PrepareOnLoadingThread(*this, m_MeshUsageFlags); }

PhysicsMeshHandle Mesh::GetSharedTriangleShape() { return m_PhysicsCache.GetSharedTriangleMesh(*this); }

PhysicsMeshHandle Mesh::GetSharedConvexShape() { return m_PhysicsCache.GetSharedConvexMesh(*this); }

// Gives the owner a mesh of its own. One it already owns comes back as it is, one with vertex data
// is copied, and one without is reset and taken over in place; a null mesh gives a new empty one.
// Setting m_Owner is what makes the next call return at the first test.
Mesh* Mesh::GetInstanceForOwner(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->m_Owner == owner.GetInstanceID())
        return mesh;
    if (!IsWorldPlaying())
        ORVEL_ERROR_OBJECT(owner.GetInstanceID(), "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak "
                                                  "meshes. Please use MeshFilter.sharedMesh instead.");
    if (mesh != nullptr && mesh->m_VertexData.GetDataPtr() != nullptr)
    {
        Mesh* copy = static_cast<Mesh*>(Object::Produce(kClassID, 0, kMemBaseObject, kCreationModeMainThread));
        CopySerializedState(mesh, copy);
        // The name and owner are set after the state copy, so that it can't overwrite them, and
        // before awakening.
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->m_Owner = owner.GetInstanceID();
        copy->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
        return copy;
    }
    Mesh* target = mesh != nullptr ? mesh : static_cast<Mesh*>(Object::Produce(kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    target->Reset();
    target->SetName(owner.GetName());
    target->m_Owner = owner.GetInstanceID();
    target->AwakeAfterLoad(kAwakeClonedOrAddedFromCode);
    return target;
}

// ---- Users ----------------------------------------------------------------------------------------

void Mesh::AddUserNode(MeshUserNode& node)
{
    // The node may still be in another mesh's list; leaving it first keeps that ring whole. The
    // node then goes in at the tail, so users are told in the order they joined.
    node.Unlink();
    node.previous = m_Users.previous;
    node.next = &m_Users;
    m_Users.previous->next = &node;
    m_Users.previous = &node;
}

void Mesh::SendMessageToUsers(const MessageIdentifier& message)
{
    // The destructor nulls these links, so nothing is walked after that.
    if (m_Users.next == nullptr)
        return;
    MessageData data;
    data.SetPointer(this, kClassID);
    // The next node is taken first: a receiver may unlink itself.
    for (MeshUserNode* node = m_Users.next; node != &m_Users;)
    {
        // A receiver may remove only its own node: the one saved here has to stay linked until the
        // loop reaches it.
        MeshUserNode* next = node->next;
        if (node->owner != nullptr)
            SendBuiltinMessageToObject(*node->owner, message, data);
        node = next;
    }
}

void Mesh::NotifyBoundsChanged()
{
    SendMessageToUsers(kDidModifyBounds);
    NotifyObjectUsers(m_ObjectUsers, kObjectUserChanged);
}

// ---- Layout ---------------------------------------------------------------------------------------

VertexStreamsLayout Mesh::GetStreamsLayout() const
{
    return !m_Skin.empty() || !m_Shapes.channels.empty() ? kSkinnedStreamsLayout : kDefaultStreamsLayout;
}

VertexChannelsLayout Mesh::GetChannelsLayout() const
{
    // Half floats are needed by the compressed layouts, so without them the mesh's compression
    // setting is ignored.
    if (!gGraphicsCaps.halfFloatVertexData)
        return kFloatChannelsLayout;
    switch (m_StreamCompression)
    {
    case 1: return kHalfChannelsLayout;
    case 2: return kByteNormalChannelsLayout;
    default: return kFloatChannelsLayout;
    }
}

void Mesh::ClearGeometry()
{
    ReleaseDeviceDrawHandle();
    m_VertexData.Clear();
    m_IndexBuffer.clear();
    m_SubMeshes.resize_initialized(1);
    // The resize can leave the old first range in place, so it is overwritten; otherwise it would
    // point into the emptied index buffer.
    m_SubMeshes[0] = SubMesh();
    m_Skin.clear();
    m_BindPose.clear();
    m_Shapes.Clear();
    m_LocalAABB = AABB();
    ClearSkinCaches();
    // On a readable mesh the next GetDeviceBuffer sees these flags, finds no indices in
    // UpdateDeviceBuffer and drops the old buffer.
    m_VerticesDirty = m_IndicesDirty = true;
}

// ---- Queries --------------------------------------------------------------------------------------

const uint16_t* Mesh::GetSubMeshBuffer16(size_t index) const
{
    // Null also when the CPU indices were freed after an upload, so callers must test the result
    // even for a valid sub-mesh. firstByte counts bytes, two to an index.
    if (m_IndexBuffer.empty() || index >= m_SubMeshes.size() || m_SubMeshes[index].firstByte >= m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data() + m_SubMeshes[index].firstByte);
}

uint16_t* Mesh::GetSubMeshBuffer16(size_t index)
{
    return const_cast<uint16_t*>(static_cast<const Mesh&>(*this).GetSubMeshBuffer16(index));
}

std::vector<uint16_t> Mesh::GetIndices() const
{
    // Covers the indices of the whole mesh in buffer order, not one sub-mesh; empty once the CPU
    // copy is freed.
    std::vector<uint16_t> indices(m_IndexBuffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), m_IndexBuffer.data(), indices.size() * 2);
    return indices;
}

int Mesh::GetPrimitiveCount() const
{
    int total = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
        total += GetMeshPrimitiveCount(subMesh.topology, static_cast<int>(subMesh.indexCount));
    return total;
}

// ---- Device buffer --------------------------------------------------------------------------------

void Mesh::ForgetDeviceBuffer(bool deleteIt)
{
    if (m_VBO != nullptr)
    {
        // A buffer of another device can be neither drawn nor deleted here: that device made it.
        if (deleteIt && m_VBODevice != nullptr && IsGfxDevice() && &GetGfxDevice() == m_VBODevice)
            m_VBODevice->DeleteVBO(m_VBO);
        MeshesWithBuffers().erase(this);
    }
    m_VBO = nullptr;
    m_VBODevice = nullptr;
    m_UploadedChannels = 0;
    // With no uploaded channels and both flags set, the next update fills a new buffer completely.
    m_VerticesDirty = m_IndicesDirty = true;
}

void Mesh::DeleteAllDeviceBuffers()
{
    // Works from a copy because ForgetDeviceBuffer erases each mesh from the set, which would
    // break an iteration over the set itself.
    const std::vector<Mesh*> meshes(MeshesWithBuffers().begin(), MeshesWithBuffers().end());
    for (Mesh* mesh : meshes)
        mesh->ForgetDeviceBuffer(true);
    MeshesWithBuffers().clear();
}

int Mesh::GetDeviceBufferCount() { return static_cast<int>(MeshesWithBuffers().size()); }

// Returns the buffer with at least the channels asked for, uploading first if needed. The result
// is null without a device, without indices or when the device makes no buffer.
VBO* Mesh::GetDeviceBuffer(uint32_t channels)
{
    if (channels == 0)
        channels = kVertexMaskPosition;
    if (!IsGfxDevice())
        return nullptr;
    // Forgotten without deletion, since the buffer belongs to another device; a new one is made
    // below if the CPU data is still there.
    if (m_VBO != nullptr && m_VBODevice != &GetGfxDevice())
        ForgetDeviceBuffer(false);
    // Its CPU data may be gone: the buffer is all there is.
    if (!m_IsReadable && !m_KeepVertices && m_VBO != nullptr)
        return m_VBO;
    // The device can lose a dynamic buffer's contents, so they are sent again from the CPU copy.
    if (m_Dynamic && m_VBO != nullptr && m_VBO->IsVertexBufferLost())
        m_VerticesDirty = true;
    // The first test is true when a channel asked for is not uploaded yet: with 0011 uploaded and
    // 0101 asked for, the union 0111 differs from 0011.
    if ((m_UploadedChannels | channels) != m_UploadedChannels || m_VerticesDirty || m_IndicesDirty || m_VBO == nullptr)
        UpdateDeviceBuffer(channels);
    return m_VBO;
}

void Mesh::UpdateDeviceBuffer(uint32_t channels)
{
    // Without indices there is nothing to draw, so an existing buffer is deleted instead of kept
    // with old contents.
    if (m_IndexBuffer.empty())
    {
        if (m_VBO != nullptr)
            ForgetDeviceBuffer(true);
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Checked here as well because UploadMeshData calls this method without going through
    // GetDeviceBuffer.
    if (m_VBO != nullptr && m_VBODevice != &device)
        ForgetDeviceBuffer(false);
    if (m_VBO == nullptr)
    {
        // If this fails the dirty flags stay set, and a later call tries again.
        m_VBO = device.CreateVBO();
        if (m_VBO == nullptr)
            return;
        m_VBODevice = &device;
        m_VBO->SetCreatorFlag(m_BufferFlag);
        MeshesWithBuffers().insert(this);
        m_UploadedChannels = 0;
        m_VerticesDirty = m_IndicesDirty = true;
    }
    // Channels only accumulate, so two users with different needs don't make the buffer switch
    // back and forth between them.
    const uint32_t wanted = m_UploadedChannels | channels;
    if (m_VerticesDirty || wanted != m_UploadedChannels)
    {
        if (m_Dynamic)
            m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
        m_VBO->UpdateVertexData(GetVertexBufferDescription(wanted));
    }
    // The simplified lists follow the positions and the indices. A mesh whose vertices keep
    // changing (a script editing it every frame without marking it dynamic) gets none after its
    // first few uploads of new vertices: each set of lists costs a simplification of every sub-mesh.
    if (m_VerticesDirty && m_VertexUploads < 255)
        ++m_VertexUploads;
    if (m_VerticesDirty || m_IndicesDirty)
    {
        // The simplified lists are part of the index data. If there were lists before or there are
        // now, the indices must go up again even when only vertices changed.
        const bool hadLods = !m_SubMeshLods.empty();
        RebuildLods();
        m_IndicesDirty = m_IndicesDirty || hadLods || !m_SubMeshLods.empty();
    }
    if (m_IndicesDirty)
    {
        if (m_Dynamic)
            m_VBO->SetIndicesDynamic(true);
        m_VBO->UpdateIndexData(GetIndexBufferDescription());
    }
    // Cleared only at the end, because the steps above still read both flags.
    m_VerticesDirty = m_IndicesDirty = false;
    m_UploadedChannels = wanted;
}

// Fills a buffer the caller owns and leaves the mesh's own buffer, channel record and dirty flags
// alone. Without indices it returns false and doesn't touch the buffer.
bool Mesh::FillDeviceBuffer(uint32_t channels, VBO& vbo)
{
    if (m_IndexBuffer.empty())
        return false;
    vbo.UpdateVertexData(GetVertexBufferDescription(channels));
    vbo.UpdateIndexData(GetIndexBufferDescription());
    return true;
}

VertexBufferData Mesh::GetVertexBufferDescription(uint32_t channels)
{
    // Must precede the description: adding colours resizes the vertex data, and a description
    // taken earlier could point at the old memory.
    EnsureColorChannel(channels);
    VertexBufferData out = m_VertexData.GetBufferDescription();
    const ChannelInfo& uv = out.channels[kVertexChannelTexCoord0];
    if (!out.channels[kVertexChannelTexCoord1].IsValid() && uv.IsValid())
    {
        // The device reads the second texture coordinate from the first.
        out.channels[kVertexChannelTexCoord1] = uv;
        // The stream has to list the extra channel too; & 3 keeps the index within four streams.
        out.streams[uv.stream & 3].channelMask |= kVertexMaskTexCoord1;
    }
    return out;
}

void Mesh::RebuildLods()
{
    m_SubMeshLods.clear();
    m_DeviceIndexBuffer.clear();
    // Skinning and blend shapes move vertices away from the positions a simplification would be
    // based on, so such meshes get no lists. The upload count stops at 255 and so can't wrap round
    // to a low value.
    if (m_Dynamic || m_VertexUploads > kMeshLodMaxVertexUploads || !m_Skin.empty() || !m_Shapes.shapes.empty() ||
        m_IndexBuffer.empty() || GetVertexCount() == 0)
        return;
    // Looks for one large enough triangle sub-mesh before paying for a copy of all positions.
    bool any = false;
    for (const SubMesh& subMesh : m_SubMeshes)
        any = any || (subMesh.topology == kMeshTopologyTriangles && subMesh.indexCount / 3 >= kMeshLodMinTriangles);
    if (!any)
        return;
    const std::vector<Vector3f> positions = GetVertices();
    if (positions.size() != GetVertexCount())
        return;
    std::vector<uint16_t> lists;
    bool built = false;
    // One entry per sub-mesh, at the same index; those without lists keep a count of 0, which
    // GetSubMeshLods turns into null.
    m_SubMeshLods.resize_initialized(m_SubMeshes.size());
    for (size_t i = 0; i < m_SubMeshes.size(); ++i)
    {
        const SubMesh& subMesh = m_SubMeshes[i];
        const uint16_t* first = nullptr;
        const size_t count = subMesh.topology == kMeshTopologyTriangles ? GetSubMeshIndexRange(subMesh, first) : 0;
        if (count == 0)
            continue;
        m_SubMeshLods[i] = BuildSubMeshLods(positions.data(), positions.size(), first, count,
                                            static_cast<uint32_t>(m_IndexBuffer.size()), lists);
        built = built || m_SubMeshLods[i].count > 0;
    }
    // An empty m_SubMeshLods is the sign to use the plain index buffer, so entries without lists
    // must not stay behind.
    if (!built)
    {
        m_SubMeshLods.clear();
        return;
    }
    // The original indices come first, so sub-mesh offsets stay valid, and the lists follow. With
    // 6000 bytes of indices and 900 list entries the buffer takes 7800 bytes and the lists start
    // at byte 6000.
    m_DeviceIndexBuffer.resize_uninitialized(m_IndexBuffer.size() + lists.size() * 2);
    std::memcpy(m_DeviceIndexBuffer.data(), m_IndexBuffer.data(), m_IndexBuffer.size());
    std::memcpy(m_DeviceIndexBuffer.data() + m_IndexBuffer.size(), lists.data(), lists.size() * 2);
}

const SubMeshLods* Mesh::GetSubMeshLods(size_t subMesh) const
{
    return subMesh < m_SubMeshLods.size() && m_SubMeshLods[subMesh].count > 0 ? &m_SubMeshLods[subMesh] : nullptr;
}

const uint8_t* Mesh::GetDeviceIndexData() const
{
    return !m_SubMeshLods.empty() ? m_DeviceIndexBuffer.data() : m_IndexBuffer.data();
}

IndexBufferData Mesh::GetIndexBufferDescription() const
{
    IndexBufferData out;
    // Must make the same choice as GetDeviceIndexData, or the ranges of the simplified lists would
    // not match the data.
    const dynamic_array<uint8_t>& bytes = !m_SubMeshLods.empty() ? m_DeviceIndexBuffer : m_IndexBuffer;
    out.indices = bytes.empty() ? nullptr : bytes.data();
    out.count = static_cast<int>(bytes.size() / 2);
    // The range test keeps the shift defined for odd topology values. Sub-meshes of topologies 0
    // and 2 give the mask 5.
    for (const SubMesh& subMesh : m_SubMeshes)
        if (subMesh.topology >= 0 && subMesh.topology < 32)
            out.topologyMask |= 1u << subMesh.topology;
    return out;
}

// Gives a mesh without vertex colours white ones when the device buffer is to hold colours. White
// leaves whatever is multiplied by it unchanged.
void Mesh::EnsureColorChannel(uint32_t channels)
{
    if (m_VertexData.GetDataPtr() == nullptr || (channels & kVertexMaskColor) == 0 || m_VertexData.HasChannel(kVertexChannelColor))
        return;
    if (!ResizeVertices(GetVertexCount(), GetAvailableChannels() | kVertexMaskColor))
        return;
    // Fetched after the resize, which may have moved the data.
    uint8_t* p = m_VertexData.GetChannelPointer(kVertexChannelColor);
    const uint32_t stride = m_VertexData.GetChannelStride(kVertexChannelColor);
    const uint8_t white[4] = {255, 255, 255, 255};
    for (uint32_t v = 0; p != nullptr && v < GetVertexCount(); ++v)
        std::memcpy(p + size_t(v) * stride, white, 4);
    // White has the same bytes in either order, so the colours can be marked as already converted.
    m_ColorsInDeviceOrder = DeviceWantsAlternativeColorOrder();
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    // Works one way only: passing false does not make a mesh readable again.
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCaches();
    if (m_VertexData.GetDataPtr() != nullptr)
        ResizeVertices(GetVertexCount(), GetAvailableChannels());
    MatchDeviceColorOrder();
    // Skinned meshes get no buffer of their own: their renderers fill theirs.
    if (!m_Skin.empty())
        return;
    // A readable mesh keeps its CPU data, so channels missing now can still be added by a later
    // GetDeviceBuffer.
    if (m_IsReadable)
    {
        UpdateDeviceBuffer(GetAvailableChannels());
        return;
    }
    // Colours are included at once when the vertices are about to be freed, since the white
    // default can't be added afterwards.
    UpdateDeviceBuffer(GetAvailableChannels() | (m_KeepVertices ? 0u : uint32_t(kVertexMaskColor)));
    // Freed only when a buffer exists and doesn't draw from the CPU copy; without a device the
    // data stays for a later upload.
    if (!m_KeepVertices && m_VBO != nullptr && !m_VBO->IsUsingSourceVertices())
    {
        m_VertexData.Deallocate();
        m_VBO->UnloadSourceVertices();
    }
    if (!m_KeepIndices && m_VBO != nullptr && !m_VBO->IsUsingSourceIndices())
    {
        // The simplified lists' ranges stay: the device buffer holds them.
        m_IndexBuffer = dynamic_array<uint8_t>(kMemVertexData);
        // Assigning a new array gives the memory back, whereas clearing may keep it reserved.
        m_DeviceIndexBuffer = dynamic_array<uint8_t>(kMemVertexData);
    }
}

void Mesh::MatchDeviceColorOrder()
{
    const bool wish = DeviceWantsAlternativeColorOrder();
    if (m_ColorsInDeviceOrder == wish)
        return;
    // The conversion of both OpenGL ES devices leaves each colour as it is.
    m_ColorsInDeviceOrder = wish;
}

void Mesh::SetDeviceDrawHandle(uintptr_t handle)
{
    ReleaseDeviceDrawHandle();
    m_DrawHandle = handle;
    // A separate flag records that a handle is set, so the value 0 can be a handle like any other.
    m_DrawHandleSet = true;
}

void Mesh::ReleaseDeviceDrawHandle()
{
    if (!m_DrawHandleSet)
        return;
    // With the device gone there is nobody to release the handle to, and it is just dropped.
    if (IsGfxDevice())
        GetGfxDevice().ReleaseDrawHandle(m_DrawHandle);
    m_DrawHandle = 0;
    m_DrawHandleSet = false;
}

// ---- Skin -----------------------------------------------------------------------------------------

void Mesh::ClearSkinCaches()
{
    // The getters recognise a stale cache by its size alone, so this must run after any change to
    // the skin, bind poses or positions, even one that keeps the counts. For the highest bone
    // index -1 means not known.
    m_BoneBounds.clear();
    m_Skin2.clear();
    m_Skin1.clear();
    m_HighestBoneIndex = -1;
}

const void* Mesh::GetSkinForBonesPerVertex(int bones)
{
    if (m_Skin.empty())
        return nullptr;
    if (bones == 4)
        return m_Skin.data();
    if (bones == 2)
    {
        if (m_Skin2.size() != m_Skin.size())
        {
            m_Skin2.resize_uninitialized(m_Skin.size());
            for (size_t v = 0; v < m_Skin.size(); ++v)
            {
                const BoneInfluence& in = m_Skin[v];
                // Takes the first two influences as they stand, without looking for the heaviest,
                // and scales them to a sum of 1: weights 0.5 and 0.3 become 0.625 and 0.375.
                const float sum = in.weight[0] + in.weight[1];
                // Two zero weights: the first bone alone, rather than a division by zero.
                m_Skin2[v].weight[0] = sum > 0.0f ? in.weight[0] / sum : 1.0f;
                m_Skin2[v].weight[1] = sum > 0.0f ? in.weight[1] / sum : 0.0f;
                m_Skin2[v].boneIndex[0] = in.boneIndex[0];
                m_Skin2[v].boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_Skin2.data();
    }
    if (bones == 1)
    {
        if (m_Skin1.size() != m_Skin.size())
        {
            m_Skin1.resize_uninitialized(m_Skin.size());
            // One bone always carries the full weight, so only its index is stored.
            for (size_t v = 0; v < m_Skin.size(); ++v)
                m_Skin1[v] = m_Skin[v].boneIndex[0];
        }
        return m_Skin1.data();
    }
    // Other bone counts have no skin format here.
    return nullptr;
}

int Mesh::GetHighestBoneIndex()
{
    if (m_HighestBoneIndex != -1)
        return m_HighestBoneIndex;
    // Starts at 0, so a mesh without skin gives 0. Indices with zero weight count too.
    int highest = 0;
    for (const BoneInfluence& influence : m_Skin)
        for (int k = 0; k < 4; ++k)
            highest = std::max(highest, influence.boneIndex[k]);
    m_HighestBoneIndex = highest;
    return highest;
}

// Builds a box for each bone around the vertices it influences, in the bone's space. A bone that
// moves no vertex keeps its initial box.
const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    if (m_BoneBounds.size() == m_BindPose.size())
        return m_BoneBounds;
    m_BoneBounds.resize_initialized(m_BindPose.size(), MinMaxAABB());
    const std::vector<Vector3f> positions = GetVertices();
    // Positions and skin can differ in length, for instance when the CPU vertices were freed; only
    // vertices that have both are used.
    const size_t count = std::min(positions.size(), m_Skin.size());
    std::vector<Vector3f> low(positions.begin(), positions.begin() + count);
    std::vector<Vector3f> high = low;
    for (const BlendShapeVertex& delta : m_Shapes.vertices)
    {
        if (delta.index >= count)
            continue;
        const Vector3f moved = positions[delta.index] + delta.vertex;
        for (int k = 0; k < 3; ++k)
        {
            // Each delta is applied on its own to the rest position: x = 1 with deltas 0.5 and
            // -0.2 gives low 0.8 and high 1.5.
            low[delta.index][k] = std::min(low[delta.index][k], moved[k]);
            high[delta.index][k] = std::max(high[delta.index][k], moved[k]);
        }
    }
    const bool withShapes = !m_Shapes.vertices.empty();
    for (size_t v = 0; v < count; ++v)
    {
        const BoneInfluence& influence = m_Skin[v];
        for (int k = 0; k < 4; ++k)
        {
            const int bone = influence.boneIndex[k];
            // Skips unused influences, and bones without a bind pose, which would index past both
            // arrays.
            if (influence.weight[k] <= 0.0f || bone < 0 || static_cast<size_t>(bone) >= m_BindPose.size())
                continue;
            m_BoneBounds[bone].Encapsulate(m_BindPose[bone].MultiplyPoint3(low[v]));
            if (withShapes)
                m_BoneBounds[bone].Encapsulate(m_BindPose[bone].MultiplyPoint3(high[v]));
        }
    }
    return m_BoneBounds;
}

// ---- Transformed copy -----------------------------------------------------------------------------

void Mesh::AssignTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    const uint32_t channels = source.GetAvailableChannels();
    ResizeVertices(source.GetVertexCount(), channels);
    const uint32_t count = source.GetVertexCount();
    // Uv, uv2 and colours unchanged, then positions, normals and tangents transformed.
    CopyVertexDataChannels(count, channels, source.m_VertexData, m_VertexData);
    if (uint8_t* p = m_VertexData.GetChannelPointer(kVertexChannelPosition))
    {
        const uint32_t stride = m_VertexData.GetChannelStride(kVertexChannelPosition);
        for (uint32_t v = 0; v < count; ++v)
        {
            Vector3f point;
            // Copied through a local because a vertex's bytes need not be aligned for a Vector3f.
            std::memcpy(&point, p + size_t(v) * stride, 12);
            point = matrix.MultiplyPoint3(point);
            std::memcpy(p + size_t(v) * stride, &point, 12);
        }
    }
    // N: the inverse transpose of the upper 3 × 3.
    const float a = matrix.Get(0, 0), b = matrix.Get(0, 1), c = matrix.Get(0, 2);
    // The inverse transpose keeps normals at right angles to a surface scaled unevenly. Scaling x
    // by 2 turns the normal (1, 1, 0) into (0.5, 1, 0), then about (0.447, 0.894, 0) at unit
    // length.
    const float d = matrix.Get(1, 0), e = matrix.Get(1, 1), f = matrix.Get(1, 2);
    const float g = matrix.Get(2, 0), h = matrix.Get(2, 1), i = matrix.Get(2, 2);
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A matrix that flattens space has no inverse; 0 here makes the results zero vectors instead
    // of infinities.
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // Rows of the inverse transpose = the cofactors / det.
    const float n[3][3] = {{(e * i - f * h) * inv, -(d * i - f * g) * inv, (d * h - e * g) * inv},
                           {-(b * i - c * h) * inv, (a * i - c * g) * inv, -(a * h - b * g) * inv},
                           {(b * f - c * e) * inv, -(a * f - c * d) * inv, (a * e - b * d) * inv}};
    for (int channel : {kVertexChannelNormal, kVertexChannelTangent})
    {
        uint8_t* p = m_VertexData.GetChannelPointer(channel);
        if (p == nullptr || m_VertexData.GetChannel(channel).format != kChannelFormatFloat)
            continue;
        const uint32_t stride = m_VertexData.GetChannelStride(channel);
        for (uint32_t v = 0; v < count; ++v)
        {
            float in[3];
            std::memcpy(in, p + size_t(v) * stride, 12);
            float out[3];
            for (int r = 0; r < 3; ++r)
                out[r] = n[r][0] * in[0] + n[r][1] * in[1] + n[r][2] * in[2];
            const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
            for (float& component : out)
                component = length > 1e-5f ? component / length : 0.0f;
            // Only 12 bytes go back, so a tangent's fourth component keeps its copied value.
            std::memcpy(p + size_t(v) * stride, out, 12);
        }
    }
    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_Skin = source.m_Skin;
    m_ColorsInDeviceOrder = source.m_ColorsInDeviceOrder;
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(channels, true);
    // The new skin may have as many entries as the old one, and the size tests would then accept
    // the old caches.
    ClearSkinCaches();
}

// ---- Registration ---------------------------------------------------------------------------------

void Mesh::RegisterClass()
{
    // The base class must have its record before this class names it as parent; the test avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(NamedObject::kClassID) == nullptr)
        NamedObject::RegisterClass();
    Object::RegisterClassInfo(kClassID, NamedObject::kClassID, kClassName, sizeof(Mesh), &ProduceObjectOfClass<Mesh>, false);
}

void Mesh::RegisterClassID() { RegisterClassCallbacks(kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr); }
