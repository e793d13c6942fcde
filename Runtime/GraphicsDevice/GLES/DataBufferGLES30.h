#pragma once
// DataBufferGLES30: one GL buffer object with a fixed role (its kind), and DataBufferPoolGLES30,
// the process-wide pool that recycles such buffers by size so that per-frame streaming data
// (immediate mode, dynamic vertex and index buffers, skinning output, uniform data) does not make
// and delete GL buffers every frame. OpenGL ES 3.0 device only.
//
// Ownership: a pooled buffer is its user's between Acquire and Release, the in-flight list's while
// the GPU may still read it (it was drawn in this or the previous frame), and a free list's until
// it is reused or purged. A reused buffer is at least the requested size and less than twice it.
//
// Frames: the pool's frame counter advances in EndFrame (called at the device's frame end). Every
// tenth frame the free lists are purged of buffers idle long enough: a buffer goes when
// (frame - used frame) + min(size / 6000, 50) >= 59, so small ones after 59 idle frames and large
// ones (300,000 bytes and more) after 9.
//
// GPU memory is registered under the key (buffer name | 0xC0000000). Main thread only, no locks.

#include <GLES3/gl3.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class DataBufferPoolGLES30;

enum DataBufferKindGLES30 : int32_t
{
    kDataBufferVertexStatic = 0,
    kDataBufferVertexDynamic = 1,
    kDataBufferTransformFeedback = 2,
    kDataBufferIndexStatic = 3,
    kDataBufferIndexDynamic = 4,
    kDataBufferUniformStatic = 5,
    kDataBufferUniformDynamic = 6,
    kDataBufferKindCount = 7
};

class alignas(16) DataBufferGLES30
{
public:
    // Makes the GL buffer (no storage yet). A kind outside 0..6 is reported ("ERROR: Invalid
    // DataBufferGLES30 binding: %d" and "... usage: %d") and the buffer uses GL_COPY_WRITE_BUFFER
    // with GL_DYNAMIC_DRAW.
    DataBufferGLES30(DataBufferPoolGLES30* pool, int size, int kind);
    // Deletes the GL buffer unless its name was forgotten (lost context).
    ~DataBufferGLES30();
    DataBufferGLES30(const DataBufferGLES30&) = delete;
    DataBufferGLES30& operator=(const DataBufferGLES30&) = delete;

    // After a lost context: the name is gone with the context, so forget it without a GL call.
    void ForgetBuffer();

    // New storage of size bytes with data (or undefined contents for null).
    void Allocate(int size, const void* data);
    // Allocates (no data) when there is no storage or it is smaller than size.
    void EnsureStorage(int size);
    // Writes size bytes at offset. Without storage, an upload of the whole buffer becomes its
    // allocation; any other first allocates the whole size. A range outside the storage is
    // refused (error) and writes nothing.
    void Upload(int offset, int size, const void* data);
    // Maps a range (allocating first when there is no storage); null when mapping is not possible
    // or the range is outside the storage.
    void* Map(int offset, int size, GLbitfield access);
    void FlushMapped(int offset, int size);
    void Unmap();

    void MarkUploaded();
    // Every draw that reads the buffer marks it, so Release knows whether the GPU may still read it.
    void MarkUsed();

    // Hands the buffer back to its pool. A buffer without a pool is destroyed; such a buffer must
    // have been made with ORVEL_NEW(kMemGfxDevice, DataBufferGLES30), as the pool makes its own.
    static void Release(DataBufferGLES30* buffer);

    DataBufferPoolGLES30* GetPool() const { return m_Pool; }
    GLuint GetBuffer() const { return m_Buffer; }
    int GetSize() const { return m_Size; }
    int GetKind() const { return m_Kind; }
    GLenum GetTarget() const { return m_Target; }
    GLenum GetUsage() const { return m_Usage; }
    bool IsStorageAllocated() const { return m_StorageAllocated; }
    uint32_t GetAllocatedFrame() const { return m_AllocatedFrame; }
    uint32_t GetUploadedFrame() const { return m_UploadedFrame; }
    uint32_t GetUsedFrame() const { return m_UsedFrame; }

    // The GL target and usage of a kind (GL_COPY_WRITE_BUFFER / GL_DYNAMIC_DRAW outside 0..6).
    static GLenum TargetOfKind(int kind);
    static GLenum UsageOfKind(int kind);

private:
    uint32_t PoolFrame() const;
    void RegisterStorage();

    DataBufferPoolGLES30* m_Pool;
    GLuint m_Buffer = 0;
    int32_t m_Size;
    int32_t m_Kind;
    GLenum m_Target;
    GLenum m_Usage;
    bool m_StorageAllocated = false;
    bool m_Registered = false;
    uint32_t m_AllocatedFrame = 0;
    uint32_t m_UploadedFrame = 0;
    uint32_t m_UsedFrame = 0;
};

class DataBufferPoolGLES30
{
public:
    DataBufferPoolGLES30() = default;
    // Deletes every buffer it holds (GL buffers included).
    ~DataBufferPoolGLES30();
    DataBufferPoolGLES30(const DataBufferPoolGLES30&) = delete;
    DataBufferPoolGLES30& operator=(const DataBufferPoolGLES30&) = delete;

    // The smallest free buffer of the kind that is at least size and less than twice it, taken
    // out of its list with its storage and contents as they were; otherwise a new buffer. A kind
    // outside 0..6 always makes a new buffer (reported by its constructor).
    DataBufferGLES30* Acquire(int size, int kind);
    // The buffer goes to the in-flight list when used in this or the previous frame, else to its
    // kind's free list.
    void Release(DataBufferGLES30* buffer);
    // Advances the frame, moves buffers no longer in flight to their free lists, and purges every
    // tenth frame.
    void EndFrame();
    // After a lost context: frees every held buffer without a GL call.
    void ForgetAll();

    uint32_t GetFrame() const { return m_Frame; }
    size_t GetInFlightCount() const { return m_InFlight.size(); }
    size_t GetFreeCount(int kind) const;
    size_t GetFreeCount() const;

private:
    void Purge();
    void InsertFree(DataBufferGLES30* buffer);

    uint32_t m_Frame = 0;
    std::vector<DataBufferGLES30*> m_InFlight;
    std::multimap<int, DataBufferGLES30*> m_Free[kDataBufferKindCount];
};

// The process-wide pool (made on first call).
DataBufferPoolGLES30& GetDataBufferPool();
