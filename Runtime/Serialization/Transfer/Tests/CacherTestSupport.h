/*
 * Test bytes depend only on their index, so content and expectation can be produced separately and
 * still agree. In the formula, i * 131 alone would repeat every 256 bytes; i / 251 shifts later
 * stretches, which makes byte 0 equal 7 and byte 256 equal 8. The wrappers sit between a reader or
 * writer and a real source or sink, note each lock and unlock, and forward the call with its
 * result.
 */
#pragma once
// Shared pieces of the serialization tests: a byte pattern that shows any misplaced byte, and
// counting wrappers around a source or sink that record how a reader or writer drives it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

// Byte i of every test source: not periodic in any small block size.
inline uint8_t PatternByte(size_t i) { return static_cast<uint8_t>((i * 131 + i / 251 + 7) & 0xFF); }

inline dynamic_array<uint8_t> MakePattern(size_t size)
{
    dynamic_array<uint8_t> bytes(kMemDynamicArray);
    // The contents can start uninitialized because the loop sets every byte.
    bytes.resize_uninitialized(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(i);
    return bytes;
}

inline std::string PatternString(size_t size)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(PatternByte(i));
    return text;
}

// Logs a read or lock before forwarding it, so the request is recorded whatever the inner reader
// does. The inner reader is held by reference and must outlive this object.
class CountingReader : public CacheReaderBase
{
public:
    explicit CountingReader(CacheReaderBase& inner) : m_Inner(inner) {}

    void DirectRead(void* destination, size_t position, size_t size) override
    {
        directReads.push_back({position, size});
        m_Inner.DirectRead(destination, position, size);
    }
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override
    {
        locks.push_back(block);
        ++held;
        return m_Inner.LockCacheBlock(block, start, end);
    }
    void UnlockCacheBlock(size_t block) override
    {
        --held;
        m_Inner.UnlockCacheBlock(block);
    }
    size_t GetCacheSize() const override { return m_Inner.GetCacheSize(); }
    std::string GetPathName() const override { return m_Inner.GetPathName(); }
    size_t GetFileLength() const override { return m_Inner.GetFileLength(); }

    struct Range
    {
        size_t position;
        size_t size;
    };
    std::vector<Range> directReads;
    std::vector<size_t> locks;
    // Locks minus unlocks, so 0 means balanced; it does not tell which blocks were involved.
    int held = 0;

private:
    CacheReaderBase& m_Inner;
};

class CountingWriter : public CacheWriterBase
{
public:
    explicit CountingWriter(CacheWriterBase& inner) : m_Inner(inner) {}

    bool CompleteWriting(size_t size) override { return m_Inner.CompleteWriting(size); }
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override
    {
        locks.push_back(block);
        ++held;
        return m_Inner.LockCacheBlock(block, start, end);
    }
    void UnlockCacheBlock(size_t block) override
    {
        --held;
        m_Inner.UnlockCacheBlock(block);
    }
    size_t GetCacheSize() const override { return m_Inner.GetCacheSize(); }
    std::string GetPathName() const override { return m_Inner.GetPathName(); }
    size_t GetFileLength() const override { return m_Inner.GetFileLength(); }

    // Block numbers in the order they were locked, repeats included: {0, 1} means block 0 once,
    // then block 1 once.
    std::vector<size_t> locks;
    int held = 0;

private:
    CacheWriterBase& m_Inner;
};
