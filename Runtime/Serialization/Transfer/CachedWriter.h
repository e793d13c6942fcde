#pragma once
// CachedWriter: appends bytes to a block sink with a cursor inside the one block it holds locked.
// The fast path needs the bytes to end strictly before the block end, so the cursor never rests on
// a block end: a write that would end exactly there crosses over and leaves the next block locked.
// Used by one thread; owns nothing.

#include <cstddef>
#include <cstring>

class CacheWriterBase;

class CachedWriter
{
public:
    CachedWriter() = default;
    ~CachedWriter(); // unlocks a block still held when CompleteWriting was not called
    CachedWriter(const CachedWriter&) = delete;
    CachedWriter& operator=(const CachedWriter&) = delete;

    // Starts at position 0 of the sink.
    void InitWrite(CacheWriterBase& cacher);

    void Write(const void* source, size_t size)
    {
        if (size != 0 && size < static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            std::memcpy(m_Cursor, source, size);
            m_Cursor += size;
            return;
        }
        WriteSlow(source, size);
    }
    // Typed writes of 1, 2, 4 and 8 bytes, in the native byte order.
    template <class T>
    void Write(const T& value)
    {
        Write(&value, sizeof(T));
    }

    // The slow path: one piece of at most a block that may cross one block boundary.
    void WriteAcrossBlocks(const void* source, size_t size);

    void SetPosition(size_t position);
    size_t GetPosition() const;
    // Writes zero bytes until the position is a multiple of 4.
    void Align();
    // Unlocks the block and hands the final position to the sink as the stream's length. False
    // when the sink could not keep the bytes, a block could not be had, or the writer was never
    // bound.
    bool CompleteWriting();

    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    static constexpr size_t kNoBlock = static_cast<size_t>(-1);

    void WriteSlow(const void* source, size_t size);
    void LockBlock(size_t block);
    void UnlockActiveBlock();

    unsigned char* m_Cursor = nullptr;
    unsigned char* m_BlockStart = nullptr;
    unsigned char* m_BlockEnd = nullptr;
    size_t m_Block = kNoBlock;
    size_t m_BlockSize = 0;
    CacheWriterBase* m_Cacher = nullptr;
    bool m_Failed = false;
};
