// The GLES device's vertex buffers, dynamic buffer, batching, CPU skinning pass and debug shapes.
#include "Runtime/GraphicsDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/GraphicsDevice/GLES/DynamicVBOGLES.h"
#include "Runtime/GraphicsDevice/GLES/VBOGLES.h"
#include "Runtime/GraphicsDevice/GfxDeviceBatching.h"
#include "Runtime/GraphicsDevice/SkinMesh.h"

// Helpers for buffers, batching and skinning, made together on first use and owned by the device
// through its holder. The batching object is built with a reference to the device, so this must
// not outlive it.
struct GfxDeviceGLES::BufferWork
{
    explicit BufferWork(GfxDevice& device) : batching(device) {}
    // The body runs before the members are destroyed, so the dynamic buffer goes first, then
    // skinning and batching.
    ~BufferWork() { delete dynamicVBO; }

    DynamicVBO* dynamicVBO = nullptr;
    GfxDeviceBatching batching;
    CpuSkinningPass skinning;
};

// A skinning pass that is still open is ended before its object is deleted. The batch index buffer
// is freed even if no helper was ever made.
GfxDeviceGLES::BufferWorkHolder::~BufferWorkHolder()
{
    if (work != nullptr)
    {
        if (work->skinning.IsOpen())
            work->skinning.End();
        delete work;
    }
    work = nullptr;
    FreeBatchIndexBuffer();
}

// Creates the helpers on the first call, so a device that never batches, skins or draws
// dynamically does not pay for them.
GfxDeviceGLES::BufferWork& GfxDeviceGLES::GetBufferWork()
{
    if (m_BufferWork.work == nullptr)
        m_BufferWork.work = new BufferWork(*this);
    return *m_BufferWork.work;
}

void GfxDeviceGLES::ResetVertexAttributeState()
{
    if (m_ES3)
        DisableAllVertexAttribArraysGLES3();
    else
        DisableAllVertexAttribArraysGLES2();
}

VBO* GfxDeviceGLES::CreateVBO()
{
    // The casts give both branches the common type that the conditional operator needs.
    VBO* vbo = m_ES3 ? static_cast<VBO*>(new GLES3VBO()) : static_cast<VBO*>(new GLES2VBO());
    RegisterVBO(*this, vbo);
    return vbo;
}

// Counterpart of CreateVBO. The buffer is unregistered before it is deleted, so the registry never
// holds a dangling pointer; null is accepted and ignored.
void GfxDeviceGLES::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    UnregisterVBO(vbo);
    delete vbo;
}

// The concrete class follows m_ES3, which is why ImmediateEnd can downcast the result to
// DynamicGLES2VBO on its ES 2.0 path.
DynamicVBO& GfxDeviceGLES::GetDynamicVBO()
{
    BufferWork& work = GetBufferWork();
    if (work.dynamicVBO == nullptr)
        work.dynamicVBO = m_ES3 ? static_cast<DynamicVBO*>(new DynamicGLES3VBO()) : static_cast<DynamicVBO*>(new DynamicGLES2VBO());
    return *work.dynamicVBO;
}

// Creates nothing, unlike GetDynamicVBO, and returns null while either the helpers or the dynamic
// buffer do not exist yet.
DynamicVBO* GfxDeviceGLES::GetDynamicVBOIfCreated() const
{
    return m_BufferWork.work != nullptr ? m_BufferWork.work->dynamicVBO : nullptr;
}

void GfxDeviceGLES::BeginSkinning(int expectedCount)
{
    GetBufferWork().skinning.Begin(expectedCount);
}

bool GfxDeviceGLES::SkinMesh(const SkinningWorkItem& item, VBO* vbo)
{
    return GetBufferWork().skinning.SkinMesh(item, vbo);
}

void GfxDeviceGLES::EndSkinning()
{
    GetBufferWork().skinning.End();
}

bool GfxDeviceGLES::BeginStaticBatching(const VertexChannelBindings& channels, int topology)
{
    return GetBufferWork().batching.BeginStaticBatching(channels, topology);
}

int GfxDeviceGLES::StaticBatchMesh(int firstVertex, int vertexCount, const void* const* indexSource, size_t indexByteOffset,
                                   int indexCount)
{
    // The batching code takes unsigned values, so a negative number must be stopped before the
    // casts: -1 would become 4294967295. The caller sees 0 for the refused mesh.
    if (firstVertex < 0 || vertexCount < 0 || indexCount < 0)
    {
        ORVEL_ERROR("StaticBatchMesh: negative vertex or index range");
        return 0;
    }
    return GetBufferWork().batching.StaticBatchMesh(static_cast<uint32_t>(firstVertex), static_cast<uint32_t>(vertexCount),
                                                   indexSource, indexByteOffset, static_cast<uint32_t>(indexCount));
}

void GfxDeviceGLES::EndStaticBatching(VBO& vbo, const float worldMatrix[16], int transformType)
{
    GetBufferWork().batching.EndStaticBatching(vbo, worldMatrix, transformType);
}

bool GfxDeviceGLES::BeginDynamicBatching(const VertexChannelBindings& channels, uint32_t channelMask, int maxVertices,
                                         int maxIndices, int topology)
{
    // Same guard as in StaticBatchMesh, but here the refusal is reported as false, so no batch has
    // been started.
    if (maxVertices < 0 || maxIndices < 0)
    {
        ORVEL_ERROR("BeginDynamicBatching: negative vertex or index capacity");
        return false;
    }
    return GetBufferWork().batching.BeginDynamicBatching(channels, channelMask, static_cast<uint32_t>(maxVertices),
                                                        static_cast<uint32_t>(maxIndices), topology);
}

int GfxDeviceGLES::DynamicBatchMesh(const BatchMeshSource& mesh, const float worldMatrix[16], int firstVertex, int vertexCount,
                                    const void* const* indexSource, size_t indexByteOffset, int indexCount)
{
    if (firstVertex < 0 || vertexCount < 0 || indexCount < 0)
    {
        ORVEL_ERROR("DynamicBatchMesh: negative vertex or index range");
        return 0;
    }
    return GetBufferWork().batching.DynamicBatchMesh(mesh, worldMatrix, static_cast<uint32_t>(firstVertex),
                                                    static_cast<uint32_t>(vertexCount), indexSource, indexByteOffset,
                                                    static_cast<uint32_t>(indexCount));
}

void GfxDeviceGLES::EndDynamicBatching(int transformType)
{
    GetBufferWork().batching.EndDynamicBatching(transformType);
}

int GfxDeviceGLES::DynamicBatchSprite(const BatchSpriteSource& sprite, const float worldMatrix[16], int vertexCount,
                                      const uint16_t* indices, int indexCount, uint32_t color)
{
    // Checked before the unsigned casts, as for the mesh variants; 0 is returned and the batch is
    // left as it was.
    if (vertexCount < 0 || indexCount < 0)
    {
        ORVEL_ERROR("DynamicBatchSprite: negative vertex or index count");
        return 0;
    }
    return GetBufferWork().batching.DynamicBatchSprite(sprite, worldMatrix, static_cast<uint32_t>(vertexCount), indices,
                                                      static_cast<uint32_t>(indexCount), color);
}

void GfxDeviceGLES::ImmediateShape(float x, float y, float z, float size, int shape)
{
    DrawImmediateShape(*this, x, y, z, size, shape);
}
