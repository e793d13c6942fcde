/*
 * Wraps GL buffer objects and recycles them through a pool that counts frames. A buffer gets its
 * GL name at construction but its storage only at the first Allocate, Upload or Map. Acquire takes
 * a free buffer of a suitable size or makes a new one, and the caller owns it until Release. A
 * released buffer waits in m_InFlight while its last use is recent, then moves to the free list of
 * its kind, where Purge eventually deletes it. This relies on MarkUsed being called when a buffer
 * is used and on EndFrame advancing the frame.
 */
#include "Runtime/GraphicsDevice/GLES/DataBufferGLES30.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"
#include "Runtime/GraphicsDevice/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
// GL storage has no CPU address, so the memory records use a made-up one that is never
// dereferenced: buffer 5 becomes 0xC0000005.
const void* AllocationKey(GLuint buffer)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(buffer | 0xC0000000u));
}

// Deletes the object directly without going through the pool, so the buffer must already be out of
// the pool's lists or the caller must drop its entry.
void DestroyBuffer(DataBufferGLES30* buffer)
{
    ORVEL_DELETE(buffer, kMemGfxDevice);
}

bool IsValidKind(int kind)
{
    return kind >= 0 && kind < kDataBufferKindCount;
}
} // namespace

// An invalid kind falls to the default target, so the object can still be used.
GLenum DataBufferGLES30::TargetOfKind(int kind)
{
    switch (kind)
    {
    case kDataBufferVertexStatic:
    case kDataBufferVertexDynamic: return GL_ARRAY_BUFFER;
    case kDataBufferTransformFeedback: return GL_TRANSFORM_FEEDBACK_BUFFER;
    case kDataBufferIndexStatic:
    case kDataBufferIndexDynamic: return GL_ELEMENT_ARRAY_BUFFER;
    case kDataBufferUniformStatic:
    case kDataBufferUniformDynamic: return GL_UNIFORM_BUFFER;
    default: return GL_COPY_WRITE_BUFFER;
    }
}

GLenum DataBufferGLES30::UsageOfKind(int kind)
{
    switch (kind)
    {
    case kDataBufferVertexStatic:
    case kDataBufferIndexStatic:
    case kDataBufferUniformStatic: return GL_STATIC_DRAW;
    case kDataBufferTransformFeedback: return GL_STREAM_COPY;
    default: return GL_DYNAMIC_DRAW;
    }
}

// Only reports an invalid kind; such a buffer works, but the pool destroys it on release instead
// of keeping it. m_Size is the requested size until storage is allocated, and a negative request
// counts as 0.
DataBufferGLES30::DataBufferGLES30(DataBufferPoolGLES30* pool, int size, int kind)
    : m_Pool(pool), m_Size(std::max(size, 0)), m_Kind(kind), m_Target(TargetOfKind(kind)), m_Usage(UsageOfKind(kind))
{
    if (!IsValidKind(kind))
    {
        PrintToConsole("ERROR: Invalid DataBufferGLES30 binding: %d\n", kind);
        PrintToConsole("ERROR: Invalid DataBufferGLES30 usage: %d\n", kind);
    }
    g_GL.GenBuffers(1, &m_Buffer);
}

DataBufferGLES30::~DataBufferGLES30()
{
    // The record's key is computed from the GL name, so it is removed while m_Buffer still holds
    // it.
    if (m_Registered)
        UnregisterAllocation(AllocationKey(m_Buffer));
    if (m_Buffer != 0)
        g_GL.DeleteBuffers(1, &m_Buffer);
}

// For a lost context: with the name set to 0, the destructor makes no GL call.
void DataBufferGLES30::ForgetBuffer()
{
    if (m_Registered)
        UnregisterAllocation(AllocationKey(m_Buffer));
    m_Registered = false;
    m_Buffer = 0;
    m_StorageAllocated = false;
}

uint32_t DataBufferGLES30::PoolFrame() const
{
    return m_Pool != nullptr ? m_Pool->GetFrame() : 0;
}

void DataBufferGLES30::RegisterStorage()
{
    // Storage that is specified again keeps its GL name and so its key; the old record has to go
    // before the new size is entered.
    if (m_Registered)
        UnregisterAllocation(AllocationKey(m_Buffer));
    RegisterAllocation(AllocationKey(m_Buffer), static_cast<size_t>(m_Size), nullptr, __FILE__, __LINE__);
    m_Registered = true;
}

// Replaces the whole storage, larger or smaller, and drops the old contents. Null data leaves the
// new contents undefined.
void DataBufferGLES30::Allocate(int size, const void* data)
{
    if (size < 0)
    {
        ORVEL_ERROR("DataBufferGLES30: negative buffer size");
        return;
    }
    g_GL.BindBuffer(m_Target, m_Buffer);
    g_GL.BufferData(m_Target, size, data, m_Usage);
    g_GL.BindBuffer(m_Target, 0);
    m_Size = size;
    m_AllocatedFrame = PoolFrame();
    m_StorageAllocated = true;
    RegisterStorage();
}

// Never shrinks the buffer. Growing it discards the contents, so callers have to write them again.
void DataBufferGLES30::EnsureStorage(int size)
{
    if (!m_StorageAllocated || m_Size < size)
        Allocate(size, nullptr);
}

void DataBufferGLES30::Upload(int offset, int size, const void* data)
{
    if (!m_StorageAllocated)
    {
        // A first upload that covers the whole buffer allocates and fills it in one call; a
        // partial one needs the full storage made first.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            return;
        }
        Allocate(m_Size, nullptr);
    }
    // GL would raise GL_INVALID_VALUE and write nothing; say why instead.
    if (offset < 0 || size < 0 || static_cast<int64_t>(offset) + size > m_Size || (data == nullptr && size > 0))
    {
        ORVEL_ERROR("DataBufferGLES30: upload outside the buffer's storage or without data");
        return;
    }
    g_GL.BindBuffer(m_Target, m_Buffer);
    if (gGraphicsCaps.alternateBufferUpload)
    {
        // Drivers that stall on glBufferSubData of a buffer in use take a mapped write instead.
        void* pointer = g_GL.MapBufferRange(m_Target, offset, size, GL_MAP_WRITE_BIT);
        if (pointer != nullptr)
        {
            std::memcpy(pointer, data, static_cast<size_t>(size));
            g_GL.UnmapBuffer(m_Target);
        }
        else
            g_GL.BufferSubData(m_Target, offset, size, data);
    }
    else
        g_GL.BufferSubData(m_Target, offset, size, data);
    g_GL.BindBuffer(m_Target, 0);
    m_UploadedFrame = PoolFrame();
}

void* DataBufferGLES30::Map(int offset, int size, GLbitfield access)
{
    if (!m_StorageAllocated)
        Allocate(m_Size, nullptr);
    // An empty range is refused as well, because GL raises an error for a mapping of length zero.
    if (offset < 0 || size <= 0 || static_cast<int64_t>(offset) + size > m_Size)
    {
        ORVEL_ERROR("DataBufferGLES30: mapped range outside the buffer's storage");
        return nullptr;
    }
    g_GL.BindBuffer(m_Target, m_Buffer);
    void* pointer = g_GL.MapBufferRange(m_Target, offset, size, access);
    // The mapping belongs to the buffer object, not to the binding point, so the pointer stays
    // valid after unbinding.
    g_GL.BindBuffer(m_Target, 0);
    return pointer;
}

// GL takes this offset relative to the start of the mapped range, not of the buffer, and requires
// the range to be mapped with GL_MAP_FLUSH_EXPLICIT_BIT.
void DataBufferGLES30::FlushMapped(int offset, int size)
{
    g_GL.BindBuffer(m_Target, m_Buffer);
    g_GL.FlushMappedBufferRange(m_Target, offset, size);
    g_GL.BindBuffer(m_Target, 0);
}

void DataBufferGLES30::Unmap()
{
    g_GL.BindBuffer(m_Target, m_Buffer);
    g_GL.UnmapBuffer(m_Target);
    g_GL.BindBuffer(m_Target, 0);
    m_UploadedFrame = PoolFrame();
}

void DataBufferGLES30::MarkUploaded() { m_UploadedFrame = PoolFrame(); }
// The pool measures both its waiting time and its idle time from this frame.
void DataBufferGLES30::MarkUsed() { m_UsedFrame = PoolFrame(); }

// Accepts null. A buffer with a pool goes back to it; one without is deleted at once.
void DataBufferGLES30::Release(DataBufferGLES30* buffer)
{
    if (buffer == nullptr)
        return;
    if (buffer->m_Pool != nullptr)
        buffer->m_Pool->Release(buffer);
    else
        DestroyBuffer(buffer);
}

// --- The pool ---
DataBufferPoolGLES30::~DataBufferPoolGLES30()
{
    // The pool owns only released buffers; those still handed out are in neither container and are
    // not touched here.
    for (DataBufferGLES30* buffer : m_InFlight)
        DestroyBuffer(buffer);
    for (auto& list : m_Free)
        for (auto& entry : list)
            DestroyBuffer(entry.second);
}

DataBufferGLES30* DataBufferPoolGLES30::Acquire(int size, int kind)
{
    if (IsValidKind(kind))
    {
        auto& list = m_Free[kind];
        // The list is ordered by size, so this is the smallest buffer that fits. For a request of
        // 1000 bytes, one of 1999 is reused and one of 2000 is not. The buffer keeps its own size
        // and old contents.
        auto found = list.lower_bound(size);
        // Reuse only a buffer less than twice the request, so that a small request does not pin
        // a large buffer.
        if (found != list.end() && static_cast<int64_t>(found->first) < 2 * static_cast<int64_t>(size))
        {
            DataBufferGLES30* buffer = found->second;
            list.erase(found);
            return buffer;
        }
    }
    return ORVEL_NEW(kMemGfxDevice, DataBufferGLES30)(this, size, kind);
}

void DataBufferPoolGLES30::InsertFree(DataBufferGLES30* buffer)
{
    if (!IsValidKind(buffer->GetKind()))
    {
        // A buffer of no valid kind has no free list to wait in.
        DestroyBuffer(buffer);
        return;
    }
    // Filed under its current size, which Allocate may have changed since it was acquired.
    m_Free[buffer->GetKind()].emplace(buffer->GetSize(), buffer);
}

void DataBufferPoolGLES30::Release(DataBufferGLES30* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer of another pool, or of none, is passed to the static Release, which finds its real
    // owner.
    if (buffer->GetPool() != this)
    {
        DataBufferGLES30::Release(buffer);
        return;
    }
    // The GPU may still be reading a buffer used in this frame or the one before. One used in
    // frame 10 and released in 11 waits, and becomes free when EndFrame reaches 12.
    if (m_Frame - buffer->GetUsedFrame() < 2)
        m_InFlight.push_back(buffer);
    else
        InsertFree(buffer);
}

void DataBufferPoolGLES30::EndFrame()
{
    ++m_Frame;
    for (size_t i = 0; i < m_InFlight.size();)
    {
        DataBufferGLES30* buffer = m_InFlight[i];
        if (m_Frame - buffer->GetUsedFrame() > 1)
        {
            // The last entry fills the gap, so i stays put to check the entry moved in. Order in
            // this list doesn't matter.
            m_InFlight[i] = m_InFlight.back();
            m_InFlight.pop_back();
            InsertFree(buffer);
        }
        else
            ++i;
    }
    if (m_Frame % 10 == 0)
        Purge();
}

void DataBufferPoolGLES30::Purge()
{
    for (auto& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES30* buffer = it->second;
            const uint32_t idle = m_Frame - buffer->GetUsedFrame();
            // Larger buffers are dropped sooner. Below 6000 bytes one goes after 59 idle frames,
            // at 60000 bytes (term 10) after 49, and from 300000 bytes (term capped at 50) after
            // 9. Purge runs on every tenth frame, so the deletion can come a few frames later.
            const uint32_t sizeTerm = std::min<uint32_t>(static_cast<uint32_t>(std::max(buffer->GetSize(), 0)) / 6000u, 50u);
            if (static_cast<uint64_t>(idle) + sizeTerm >= 59)
            {
                DestroyBuffer(buffer);
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}

// Forgets each buffer before destroying it, so no GL call is made on names of the lost context.
// Buffers still handed out are not reached and must be forgotten by their holders.
void DataBufferPoolGLES30::ForgetAll()
{
    auto forget = [](DataBufferGLES30* buffer) {
        buffer->ForgetBuffer();
        DestroyBuffer(buffer);
    };
    for (DataBufferGLES30* buffer : m_InFlight)
        forget(buffer);
    m_InFlight.clear();
    for (auto& list : m_Free)
    {
        for (auto& entry : list)
            forget(entry.second);
        list.clear();
    }
}

size_t DataBufferPoolGLES30::GetFreeCount(int kind) const
{
    return IsValidKind(kind) ? m_Free[kind].size() : 0;
}

// Buffers still waiting in m_InFlight are not counted.
size_t DataBufferPoolGLES30::GetFreeCount() const
{
    size_t count = 0;
    for (const auto& list : m_Free)
        count += list.size();
    return count;
}

DataBufferPoolGLES30& GetDataBufferPool()
{
    // Lives for the rest of the process once made; its buffers die with the GL context or are
    // forgotten by the device after a lost one.
    static DataBufferPoolGLES30* s_Pool = new DataBufferPoolGLES30();
    return *s_Pool;
}
