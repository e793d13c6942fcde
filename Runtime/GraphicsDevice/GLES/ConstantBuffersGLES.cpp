/*
 * Keeps uniform blocks as CPU copies and sends them to GL in one pass. EnsureBuffer creates a
 * buffer, FindBuffer turns its name and size into an index and may assign a binding point,
 * SetValue edits the copy through that index, and Commit uploads and binds. m_Buffers and m_Keys
 * run in parallel and are only appended to or emptied whole, so an index stays valid until Clear
 * or ForgetAll.
 */
#include "Runtime/GraphicsDevice/GLES/ConstantBuffersGLES.h"

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GraphicsDevice/GLES/GLESFunctions.h"

#include <cstring>

ConstantBufferSet::~ConstantBufferSet()
{
    // The device clears the set while its context lives; what is left here has lost its context.
    ForgetAll();
}

void ConstantBufferSet::Clear()
{
    for (unsigned& bound : m_Bound)
        bound = 0;
    for (Buffer& buffer : m_Buffers)
    {
        // The allocation record is keyed by the address of the CPU copy, so it is removed before
        // that memory is freed.
        UnregisterAllocation(buffer.data);
        if (buffer.buffer != 0)
            g_GL.DeleteBuffers(1, &buffer.buffer);
        delete[] buffer.data;
    }
    m_Buffers.clear();
    m_Keys.clear();
}

void ConstantBufferSet::ForgetAll()
{
    for (unsigned& bound : m_Bound)
        bound = 0;
    for (Buffer& buffer : m_Buffers)
    {
        UnregisterAllocation(buffer.data);
        delete[] buffer.data;
    }
    m_Buffers.clear();
    m_Keys.clear();
}

void ConstantBufferSet::EnsureBuffer(int nameId, int size)
{
    if (size <= 0)
    {
        ORVEL_ERROR("Uniform buffer of size %d refused", size);
        return;
    }
    // An existing pair keeps its contents and binding.
    for (const Key& key : m_Keys)
        if (key.nameId == nameId && key.size == size)
            return;

    Buffer buffer;
    buffer.data = new uint8_t[size_t(size)];
    std::memset(buffer.data, 0, size_t(size));
    g_GL.GenBuffers(1, &buffer.buffer);
    g_GL.BindBuffer(GL_UNIFORM_BUFFER, buffer.buffer);
    g_GL.BufferData(GL_UNIFORM_BUFFER, size, nullptr, GL_DYNAMIC_DRAW);
    g_GL.BindBuffer(GL_UNIFORM_BUFFER, 0);
    RegisterAllocation(buffer.data, size_t(size), nullptr, __FILE__, __LINE__);
    buffer.binding = -1;
    // BufferData without a source leaves the GL contents undefined; starting dirty makes the first
    // Commit upload the zeros.
    buffer.dirty = true;
    m_Buffers.push_back(buffer);
    m_Keys.push_back({nameId, size});
}

int ConstantBufferSet::FindBuffer(int nameId, int bindingIndex, int size)
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i].nameId != nameId || m_Keys[i].size != size)
            continue;
        // A negative or too large index leaves the present binding point in place, and the buffer
        // is still returned.
        if (bindingIndex >= 0 && bindingIndex < kMaxBindings)
            m_Buffers[i].binding = int16_t(bindingIndex);
        return int(i);
    }
    return -1;
}

void ConstantBufferSet::ResetBindings()
{
    for (Buffer& buffer : m_Buffers)
        buffer.binding = -1;
}

void ConstantBufferSet::SetValue(int bufferIndex, int offset, const void* data, int size)
{
    if (bufferIndex < 0 || bufferIndex >= int(m_Buffers.size()) || size <= 0)
        return;
    const int capacity = m_Keys[bufferIndex].size;
    // Subtracting avoids overflow in offset + size. With a capacity of 64 and 16 bytes to write,
    // 48 is the last valid offset; a size above the capacity makes the limit negative and is
    // refused too.
    if (offset < 0 || offset > capacity - size)
    {
        ORVEL_ERROR("Uniform buffer write of %d bytes at %d outside its %d bytes", size, offset, capacity);
        return;
    }
    Buffer& buffer = m_Buffers[bufferIndex];
    uint8_t* target = buffer.data + offset;
    if (size == 4)
    {
        // memcpy reads the words without requiring either pointer to be aligned.
        uint32_t current, incoming;
        std::memcpy(&current, target, 4);
        std::memcpy(&incoming, data, 4);
        if (current == incoming)
            return;
    }
    else if (std::memcmp(target, data, size_t(size)) == 0)
    {
        return;
    }
    std::memcpy(target, data, size_t(size));
    buffer.dirty = true;
}

void ConstantBufferSet::Commit()
{
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        Buffer& buffer = m_Buffers[i];
        if (buffer.dirty)
        {
            g_GL.BindBuffer(GL_UNIFORM_BUFFER, buffer.buffer);
            // Respecifying the whole store lets the driver keep the old contents for draws still
            // pending.
            g_GL.BufferData(GL_UNIFORM_BUFFER, m_Keys[i].size, buffer.data, GL_DYNAMIC_DRAW);
            buffer.dirty = false;
        }
        if (buffer.binding >= 0)
        {
            // Bound every time: other code may have bound its own buffers to the same points.
            g_GL.BindBufferBase(GL_UNIFORM_BUFFER, GLuint(buffer.binding), buffer.buffer);
            // If two buffers have the same binding point, the one with the higher index ends up
            // bound.
            m_Bound[buffer.binding] = buffer.buffer;
        }
    }
}
