#pragma once
// CacheWriterBase: a byte sink seen as a sequence of equal-size blocks that a writer locks one at
// a time. Locking a block makes all GetCacheSize() bytes of it writable, creating the block when it
// does not exist yet; bytes never written read back as zeros.

#include <cstddef>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    // The writer is done and size is the stream's final length. False when the bytes could not be
    // kept (a failed file write, for example).
    virtual bool CompleteWriting(size_t size) = 0;
    // Returns the block's lock count after locking (informational). A sink that cannot provide the
    // block gives null for both pointers; the writer then drops what it would have written there.
    virtual int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) = 0;
    virtual void UnlockCacheBlock(size_t block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    // Bytes written so far (in whole blocks until CompleteWriting gives the final length).
    virtual size_t GetFileLength() const = 0;
    // The whole sink when it is one memory area. Sinks that are not report an error and give null.
    virtual void* GetAddressOfMemory();
};
