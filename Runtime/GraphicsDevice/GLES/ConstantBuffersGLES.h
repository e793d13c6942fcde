#pragma once
// ConstantBufferSet: the OpenGL ES 3.0 device's uniform-buffer objects, one per distinct
// (uniform block name, size) pair that a program declares. Values are written into a CPU copy
// (SetValue marks a buffer dirty only when the bytes change); Commit re-specifies the dirty
// buffers whole and binds every buffer that has a binding point.
//
// Buffers are found by the pair (name id, size): two blocks of one name but different sizes are
// two buffers. Main thread only.

#include <cstdint>
#include <vector>

class ConstantBufferSet
{
public:
    static constexpr int kMaxBindings = 16;

    ConstantBufferSet() = default;
    ~ConstantBufferSet();
    ConstantBufferSet(const ConstantBufferSet&) = delete;
    ConstantBufferSet& operator=(const ConstantBufferSet&) = delete;

    // Frees every CPU copy, deletes every GL buffer (unregistering its memory) and empties the set.
    void Clear();
    // Forgets every GL buffer without deleting it (the context is gone) and empties the set.
    void ForgetAll();
    // Makes a zeroed buffer for the pair when none exists (SetConstantBufferInfo). A size that is
    // not positive is refused (reported).
    void EnsureBuffer(int nameId, int size);
    // The index of the pair's buffer, or -1. When found and bindingIndex >= 0 the buffer takes
    // that binding point (a binding outside 0..15 is ignored).
    int FindBuffer(int nameId, int bindingIndex, int size);
    // Sets every buffer's binding to none.
    void ResetBindings();
    // Copies size bytes at offset into the buffer's CPU copy when they differ (a 4-byte value is
    // compared as one word); a write beyond the buffer's end is refused (reported).
    void SetValue(int bufferIndex, int offset, const void* data, int size);
    // Uploads every dirty buffer and binds every buffer that has a binding point.
    void Commit();

    int GetBufferCount() const { return int(m_Buffers.size()); }
    bool IsDirty(int bufferIndex) const { return m_Buffers[bufferIndex].dirty; }
    int GetBinding(int bufferIndex) const { return m_Buffers[bufferIndex].binding; }
    unsigned GetGLBuffer(int bufferIndex) const { return m_Buffers[bufferIndex].buffer; }
    const uint8_t* GetData(int bufferIndex) const { return m_Buffers[bufferIndex].data; }

private:
    struct Buffer
    {
        uint8_t* data = nullptr;
        unsigned buffer = 0;
        int16_t binding = -1;
        bool dirty = true;
    };
    struct Key
    {
        int32_t nameId;
        int32_t size;
    };

    unsigned m_Bound[kMaxBindings] = {}; // the GL buffer bound at each binding point
    std::vector<Buffer> m_Buffers;
    std::vector<Key> m_Keys;
};
