#pragma once
// FileCacherWrite: a file on disk as a sink of equal-size blocks, the writing counterpart of
// FileCacherRead. A block lives in memory (File label) while it is locked and is written to the
// file when its last lock goes, so a writer that moves back to an earlier block sees what it wrote
// there. CompleteWriting cuts the file to the final length.
//
// The file is created or emptied when the cacher is made. A failure to open or write is reported
// and makes CompleteWriting answer false; the writer above keeps working into memory meanwhile.

#include <cstddef>
#include <string>
#include <string_view>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

class File;

class FileCacherWrite : public CacheWriterBase
{
public:
    FileCacherWrite(std::string_view path, size_t blockSize);
    ~FileCacherWrite() override; // writes blocks still held, then closes the file
    FileCacherWrite(const FileCacherWrite&) = delete;
    FileCacherWrite& operator=(const FileCacherWrite&) = delete;

    bool CompleteWriting(size_t size) override;
    int LockCacheBlock(size_t block, unsigned char** start, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_Completed ? m_Size : m_Extent; }

private:
    struct HeldBlock
    {
        unsigned char* data;
        size_t index;
        int lockCount;
    };

    void WriteBlock(const HeldBlock& block);

    dynamic_array<HeldBlock> m_Held;
    size_t m_BlockSize;
    size_t m_Extent = 0; // bytes covered by the blocks written so far
    size_t m_Size = 0;
    bool m_Completed = false;
    bool m_Failed = false;
    std::string m_Path;
    File* m_File = nullptr;
};
