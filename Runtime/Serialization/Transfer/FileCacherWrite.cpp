/*
 * Collects written blocks in memory and puts them into a file. LockCacheBlock hands out a
 * zero-padded block, read back from the file when it starts below m_Extent; the last
 * UnlockCacheBlock writes it out and frees it. CompleteWriting then sets the exact length, cutting
 * the padding off. Nothing clears m_Failed, so CompleteWriting also answers for failures that came
 * before it.
 */
#include "Runtime/Serialization/Transfer/FileCacherWrite.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FileSystem.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
constexpr int kBlockAlignment = 16;
}

FileCacherWrite::FileCacherWrite(std::string_view path, size_t blockSize)
    : m_Held(kMemFile), m_BlockSize(blockSize), m_Path(MakeAbsolutePath(path))
{
    if (m_BlockSize == 0 || m_BlockSize % 4 != 0)
    {
        // The rounded size, 4100 for 4099, is what GetCacheSize answers, so callers must compute
        // positions from that.
        const size_t rounded = std::max<size_t>((m_BlockSize + 3) & ~size_t(3), 4);
        ORVEL_ERROR("FileCacherWrite: block size %zu is not a positive multiple of 4; using %zu", m_BlockSize, rounded);
        m_BlockSize = rounded;
    }
    m_File = ORVEL_NEW(kMemFile, File)();
    // Created or emptied first, then reopened for reading too: a block locked again after it was
    // written must come back with its bytes.
    const bool opened = m_File->Open(m_Path, kWritePermission, kSilentReturnOnOpenFail) &&
                        m_File->Open(m_Path, kReadWritePermission, kSilentReturnOnOpenFail);
    if (!opened)
    {
        ORVEL_ERROR("Could not open file %s for write", m_Path.c_str());
        m_Failed = true;
    }
}

FileCacherWrite::~FileCacherWrite()
{
    for (const HeldBlock& block : m_Held)
    {
        // A block still locked here is saved as well; after CompleteWriting it is clipped to the
        // final length.
        WriteBlock(block);
        ORVEL_FREE(kMemFile, block.data);
    }
    m_Held.clear();
    ORVEL_DELETE(m_File, kMemFile);
}

void FileCacherWrite::WriteBlock(const HeldBlock& block)
{
    // Needs no new report, as the constructor has already set m_Failed.
    if (!m_File->IsOpen())
        return;
    // Once the length is final, a block written later must not grow the file past it.
    const size_t begin = block.index * m_BlockSize;
    // Before completion the whole block goes out, padding included. With blocks of 4096 and a
    // final length of 5000, block 1 is cut to 904 bytes and block 2 to none.
    const size_t count = !m_Completed ? m_BlockSize : (begin < m_Size ? std::min(m_BlockSize, m_Size - begin) : 0);
    if (count == 0)
        return;
    if (!m_File->Write(static_cast<int64_t>(begin), block.data, count))
        m_Failed = true; // File reported the platform's reason
    else
        m_Extent = std::max(m_Extent, begin + count);
}

int FileCacherWrite::LockCacheBlock(size_t block, unsigned char** start, unsigned char** end)
{
    HeldBlock* held = std::find_if(m_Held.begin(), m_Held.end(), [block](const HeldBlock& b) { return b.index == block; });
    if (held == m_Held.end())
    {
        HeldBlock fresh{static_cast<unsigned char*>(ORVEL_MALLOC_ALIGNED(kMemFile, m_BlockSize, kBlockAlignment)), block, 0};
        size_t got = 0;
        if (m_File->IsOpen() && block * m_BlockSize < m_Extent)
            got = m_File->Read(static_cast<int64_t>(block * m_BlockSize), fresh.data, m_BlockSize);
        // Bytes the writer skips thus reach the file as zeros, not as leftover memory.
        std::memset(fresh.data + got, 0, m_BlockSize - got);
        m_Held.push_back(fresh);
        // Taken anew because push_back may move the entries; the data buffers stay where they are,
        // so earlier start pointers hold.
        held = &m_Held.back();
    }
    ++held->lockCount;
    *start = held->data;
    *end = held->data + m_BlockSize;
    return held->lockCount;
}

void FileCacherWrite::UnlockCacheBlock(size_t block)
{
    HeldBlock* held = std::find_if(m_Held.begin(), m_Held.end(), [block](const HeldBlock& b) { return b.index == block; });
    if (held == m_Held.end() || held->lockCount <= 0)
    {
        ORVEL_ERROR("FileCacherWrite: block %zu of '%s' unlocked but not locked", block, m_Path.c_str());
        return;
    }
    if (--held->lockCount > 0)
        return;
    // Pointers from the lock die with the free below, and the next lock of this block reads it
    // back from the file.
    WriteBlock(*held);
    ORVEL_FREE(kMemFile, held->data);
    m_Held.erase(held);
}

bool FileCacherWrite::CompleteWriting(size_t size)
{
    for (const HeldBlock& block : m_Held)
        WriteBlock(block); // still locked by someone: keep them, but make the file whole now
    m_Size = size;
    m_Completed = true;
    // Comes after the writes above, which go out as whole blocks: 5000 bytes in blocks of 4096
    // occupy 8192 until this cut. A size beyond the written blocks extends the file with zeros.
    if (m_File->IsOpen() && ftruncate(m_File->GetDescriptor(), static_cast<off_t>(size)) != 0)
    {
        ORVEL_ERROR("Could not set the length of file %s to %zu: %s", m_Path.c_str(), size, std::strerror(errno));
        m_Failed = true;
    }
    return !m_Failed;
}
