#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"

#include <algorithm>

#include "Runtime/Core/dynamic_array.h"

size_t MemoryCacheWriter::GetFileLength() const { return m_Buffer->size(); }

int MemoryCacheWriter::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    const size_t needed = block * kBlockSize + kBlockSize;
    if (m_Buffer->size() < needed)
    {
        // Doubling keeps a long stream of block locks linear in the bytes written.
        if (m_Buffer->capacity() < needed)
            m_Buffer->reserve(std::max(needed, m_Buffer->capacity() * 2));
        // Zeroed, so that a position skipped over by the writer reads back as 0, not as old heap.
        m_Buffer->resize_initialized(needed, 0);
    }
    *start = m_Buffer->data() + block * kBlockSize;
    *end = *start + kBlockSize;
    return ++m_LockCount;
}

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Buffer->resize_initialized(size, 0);
    m_Buffer->shrink_to_fit();
    return true;
}
