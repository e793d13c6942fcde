#include "Runtime/Serialization/Transfer/CachedReader.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Serialization/Transfer/CacheReaderBase.h"
#include "Runtime/Serialization/Transfer/ResourceImage.h"

namespace
{
constexpr const char* kCorruptedFileFormat =
    "The file '%s' is corrupted! Remove it and launch orvel again!\n[Position out of bounds! %zu %s %zu]";
constexpr const char* kCorruptedCountFormat = "The file '%s' is corrupted! Remove it and launch orvel again!\n"
                                              "[Element count out of bounds! %d elements of at least %zu bytes, "
                                              "%zu bytes left]";
constexpr const char* kCorruptedEmptyCountFormat = "The file '%s' is corrupted! Remove it and launch orvel again!\n"
                                                   "[Element count out of bounds! %d elements of no bytes, at most %d]";

size_t SaturatingAdd(size_t a, size_t b) { return b > SIZE_MAX - a ? SIZE_MAX : a + b; }
}

CachedReader::~CachedReader()
{
    if (m_Cacher != nullptr)
        UnlockActiveBlock();
}

void CachedReader::LockBlock(size_t block)
{
    unsigned char* start = nullptr;
    unsigned char* end = nullptr;
    m_Cacher->LockCacheBlock(block, &start, &end);
    // A source that breaks its contract (a reversed or oversized block) is read as an empty block
    // rather than trusted with memory it does not have.
    if (start == nullptr || end < start || static_cast<size_t>(end - start) > m_BlockSize)
        end = start == nullptr || end < start ? start : start + m_BlockSize;
    m_Block = block;
    m_BlockStart = start;
    m_BlockEnd = end;
    m_Cursor = start;
}

void CachedReader::LeaveWindow()
{
    if (!m_InWindow)
        return;
    const size_t position = GetPosition();
    const size_t block = position / m_BlockSize;
    UnlockActiveBlock();
    LockBlock(block);
    m_Cursor = m_BlockStart + std::min(position - block * m_BlockSize, static_cast<size_t>(m_BlockEnd - m_BlockStart));
}

void CachedReader::UnlockActiveBlock()
{
    m_InWindow = false;
    if (m_Block != kNoBlock)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = kNoBlock;
    m_Cursor = m_BlockStart = m_BlockEnd = nullptr;
}

void CachedReader::InitRead(CacheReaderBase& cacher, size_t position, size_t size)
{
    if (m_Cacher != nullptr)
        UnlockActiveBlock();
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_BlocksInOneArea = cacher.GetBlocksInOneArea();
    m_RangeStart = position;
    m_RangeEnd = SaturatingAdd(position, size);
    m_ReadLimit = std::min(m_RangeEnd, cacher.GetFileLength());
    m_OutOfBounds = false;
    m_RangeReportsDeferred = false;
    m_ReportedUnbound = false;
    if (m_BlockSize == 0)
    {
        ORVEL_ERROR("CachedReader: '%s' has a block size of 0 and cannot be read", cacher.GetPathName().c_str());
        m_Cacher = nullptr;
        return;
    }

    LockBlock(position / m_BlockSize);
    // Only the first block is cut at the range end: the common small object then has every read
    // range-checked by the fast path's own comparison.
    const size_t blockBegin = m_Block * m_BlockSize;
    if (m_RangeEnd - blockBegin < static_cast<size_t>(m_BlockEnd - m_BlockStart))
        m_BlockEnd = m_BlockStart + (m_RangeEnd - blockBegin);
    SetPosition(position);
}

size_t CachedReader::GetPosition() const
{
    if (m_Block == kNoBlock)
        return 0;
    return static_cast<size_t>(m_Cursor - m_BlockStart) + m_Block * m_BlockSize;
}

void CachedReader::ReportOutOfBounds(size_t value, const char* relation, size_t limit)
{
    m_OutOfBounds = true;
    if (!m_RangeReportsDeferred)
        ORVEL_CORRUPTED_FILE(kCorruptedFileFormat, m_Cacher->GetPathName().c_str(), value, relation, limit);
}

void CachedReader::CheckRange(size_t position, size_t size)
{
    if (m_OutOfBounds || m_Cacher == nullptr)
        return;
    const size_t end = SaturatingAdd(position, size);
    const size_t fileLength = m_Cacher->GetFileLength();
    if (end > fileLength)
        ReportOutOfBounds(end, ">", fileLength);
    if (end > m_RangeEnd)
        ReportOutOfBounds(end, ">", m_RangeEnd);
    if (position < m_RangeStart)
        ReportOutOfBounds(position, "<", m_RangeStart);
}

void CachedReader::SetPosition(size_t position)
{
    if (m_Cacher == nullptr)
    {
        if (!m_ReportedUnbound)
            ORVEL_ERROR("CachedReader used without InitRead; nothing is read");
        m_ReportedUnbound = true;
        return;
    }
    CheckRange(position, 0);
    if (m_OutOfBounds)
        return;
    const size_t block = position / m_BlockSize;
    if (block != m_Block)
    {
        UnlockActiveBlock();
        LockBlock(block);
    }
    const size_t offset = std::min(position - block * m_BlockSize, static_cast<size_t>(m_BlockEnd - m_BlockStart));
    m_Cursor = m_BlockStart + offset;
}

void CachedReader::ReadRecordSlow(unsigned char* destination, size_t size, const size_t* sizes, size_t count)
{
    // Passing no bound, the pieces would give the same bytes, position and locks as this one read.
    if (ReadIntoNextBlock(destination, size))
        return;
    for (size_t i = 0; i < count; ++i)
    {
        Read(destination, sizes[i]);
        destination += sizes[i];
    }
}

bool CachedReader::ReadIntoNextBlock(unsigned char* destination, size_t size)
{
    LeaveWindow();
    if (size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
    {
        // Inside the block that holds the cursor once the window is left.
        std::memcpy(destination, m_Cursor, size);
        m_Cursor += size;
        return true;
    }
    // Only from a whole block (its bytes run on in the next block at offset 0), for a read shorter
    // than a block that passes no bound: then the general path would report nothing either, and
    // it would copy the same two pieces and leave the next block locked the same way.
    if (m_Cacher == nullptr || m_OutOfBounds || m_Block == kNoBlock || size >= m_BlockSize ||
        static_cast<size_t>(m_BlockEnd - m_BlockStart) != m_BlockSize)
        return false;
    const size_t position = GetPosition();
    const size_t end = position + size;
    if (position < m_RangeStart || end > m_RangeEnd || end > m_Cacher->GetFileLength())
        return false;
    const size_t head = static_cast<size_t>(m_BlockEnd - m_Cursor);
    std::memcpy(destination, m_Cursor, head);
    const size_t next = m_Block + 1;
    UnlockActiveBlock();
    LockBlock(next);
    const size_t tail = size - head;
    if (tail > static_cast<size_t>(m_BlockEnd - m_Cursor))
    {
        // A source that gives a short block inside its own length: the general path's handling.
        ReadAcrossBlocks(destination + head, tail);
        return true;
    }
    std::memcpy(destination + head, m_Cursor, tail);
    m_Cursor += tail;
    // Every read that ends at or before the last block boundary inside the range and the source
    // passes no bound, so the fast path may serve it straight from the area.
    if (m_BlocksInOneArea != nullptr && m_BlockStart == m_BlocksInOneArea + next * m_BlockSize)
    {
        const size_t safeEnd = std::min(m_RangeEnd, m_Cacher->GetFileLength());
        const size_t windowEnd = safeEnd / m_BlockSize * m_BlockSize;
        if (windowEnd > next * m_BlockSize + static_cast<size_t>(m_BlockEnd - m_BlockStart))
        {
            m_BlockEnd = m_BlockStart + (windowEnd - next * m_BlockSize);
            m_InWindow = true;
        }
    }
    return true;
}

void CachedReader::ReadSlow(void* destination, size_t size)
{
    if (size == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (ReadIntoNextBlock(out, size))
        return;
    if (m_Cacher == nullptr)
    {
        SetPosition(0); // reports the unbound use once
        std::memset(out, 0, size);
        return;
    }
    size_t position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }

    // Up to the next block boundary.
    const size_t offset = position % m_BlockSize;
    if (offset != 0)
    {
        const size_t piece = std::min(size, m_BlockSize - offset);
        ReadAcrossBlocks(out, piece);
        out += piece;
        size -= piece;
        position += piece;
    }

    // Whole blocks bypass the cache: one direct read instead of filling and dropping blocks.
    const size_t limit = std::min(m_Cacher->GetFileLength(), position + size);
    const size_t wholeBlocks = limit > position ? (limit - position) / m_BlockSize : 0;
    if (wholeBlocks > 0)
    {
        const size_t bytes = wholeBlocks * m_BlockSize;
        m_Cacher->DirectRead(out, position, bytes);
        out += bytes;
        size -= bytes;
        position += bytes;
        SetPosition(position);
    }

    while (size > 0)
    {
        const size_t piece = std::min(size, m_BlockSize);
        ReadAcrossBlocks(out, piece);
        out += piece;
        size -= piece;
    }
}

void CachedReader::ReadAcrossBlocks(void* destination, size_t size)
{
    if (size == 0)
        return;
    unsigned char* out = static_cast<unsigned char*>(destination);
    if (m_Cacher == nullptr)
    {
        SetPosition(0);
        std::memset(out, 0, size);
        return;
    }
    size_t position = GetPosition();
    CheckRange(position, size);
    if (m_OutOfBounds)
    {
        std::memset(out, 0, size);
        return;
    }
    SetPosition(position);
    while (size > 0)
    {
        const size_t available = static_cast<size_t>(m_BlockEnd - m_Cursor);
        if (available == 0)
        {
            // Only a source that gives short blocks inside its own length gets here.
            std::memset(out, 0, size);
            return;
        }
        const size_t piece = std::min(size, available);
        std::memcpy(out, m_Cursor, piece);
        m_Cursor += piece;
        out += piece;
        size -= piece;
        position += piece;
        if (size > 0)
            SetPosition(position);
    }
}

void CachedReader::SkipSlow(size_t size) { SetPosition(SaturatingAdd(GetPosition(), size)); }

void CachedReader::AlignSlow()
{
    // Measured from the start of the range, which is where the writer's stream began: a stored
    // object starts on a multiple of 8 within its file, but the file itself may start anywhere
    // inside a larger one (an entry of a bundle), so absolute positions would misalign.
    const size_t position = GetPosition();
    const size_t base = position >= m_RangeStart ? m_RangeStart : 0;
    const size_t aligned = base + (SaturatingAdd(position - base, 3) & ~size_t(3));
    Skip(aligned - position);
}

size_t CachedReader::End()
{
    if (m_Cacher == nullptr)
        return 0;
    const size_t position = GetPosition();
    CheckRange(position, 0);
    UnlockActiveBlock();
    m_Cacher = nullptr;
    return position;
}

size_t CachedReader::GetBytesLeftInRange() const
{
    if (m_Cacher == nullptr || m_OutOfBounds)
        return 0;
    const size_t position = GetPosition();
    const size_t limit = std::min(m_RangeEnd, m_Cacher->GetFileLength());
    return position < limit ? limit - position : 0;
}

bool CachedReader::ReadCheckedCountSlow(int32_t& count, size_t minimalElementSize)
{
    int32_t value = 0;
    Read(value);
    count = 0;
    if (m_Cacher == nullptr)
        return false;
    const size_t elementSize = std::max<size_t>(minimalElementSize, 1);
    const size_t left = GetBytesLeftInRange();
    if (value < 0 || static_cast<size_t>(value) > left / elementSize)
    {
        if (!m_OutOfBounds)
        {
            m_OutOfBounds = true;
            if (!m_RangeReportsDeferred)
                ORVEL_CORRUPTED_FILE(kCorruptedCountFormat, m_Cacher->GetPathName().c_str(), value, elementSize, left);
        }
        return false;
    }
    count = value;
    return true;
}

bool CachedReader::ReadCheckedCountOfEmptyElements(int32_t& count, int32_t maximalCount)
{
    int32_t value = 0;
    Read(value);
    count = 0;
    if (m_Cacher == nullptr || m_OutOfBounds)
        return m_Cacher != nullptr && value == 0;
    if (value < 0 || value > maximalCount)
    {
        m_OutOfBounds = true;
        if (!m_RangeReportsDeferred)
            ORVEL_CORRUPTED_FILE(kCorruptedEmptyCountFormat, m_Cacher->GetPathName().c_str(), value, maximalCount);
        return false;
    }
    count = value;
    return true;
}

void CachedReader::SetResourceImages(ResourceImage* const* images)
{
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
    m_ActiveResourceImage = nullptr;
}

void CachedReader::SetActiveResourceImage(int index)
{
    if (index < 0 || index >= kResourceImageCount)
    {
        ORVEL_ERROR("CachedReader: resource image index %d is not 0, 1 or 2", index);
        m_ActiveResourceImage = nullptr;
        return;
    }
    m_ActiveResourceImage = m_ResourceImages[index];
}

const uint8_t* CachedReader::GetResourceImageData(size_t offset, size_t size)
{
    const std::string path = m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
    if (m_ActiveResourceImage == nullptr)
    {
        ORVEL_ERROR("Resource image for '%s' couldn't be loaded!", path.c_str());
        return nullptr;
    }
    const size_t imageSize = m_ActiveResourceImage->GetSize();
    if (offset > imageSize || size > imageSize - offset)
    {
        ORVEL_ERROR(
            "Resource image data for '%s' is out of bounds! [%zu bytes at offset %zu, image '%s' holds %zu bytes]",
            path.c_str(), size, offset, m_ActiveResourceImage->GetPath().c_str(), imageSize);
        return nullptr;
    }
    return m_ActiveResourceImage->GetData() + offset;
}

const uint8_t* CachedReader::ReadResourceImageArray(size_t elementSize, uint32_t& count)
{
    uint32_t size = 0;
    uint32_t offset = 0;
    Read(size);
    Read(offset);
    const uint8_t* data = nullptr;
    if (elementSize != 0 && size > SIZE_MAX / elementSize)
        data = GetResourceImageData(SIZE_MAX, SIZE_MAX); // reports the overrun
    else
        data = GetResourceImageData(offset, size * elementSize);
    m_ActiveResourceImage = nullptr;
    count = data != nullptr ? size : 0;
    return data;
}

StreamedResourceInfo CachedReader::GetStreamedResourceInfo(uint32_t size, uint32_t offset)
{
    StreamedResourceInfo info;
    info.offset = offset;
    info.size = size;
    if (m_ActiveResourceImage != nullptr)
        info.path = m_ActiveResourceImage->GetPath();
    m_ActiveResourceImage = nullptr;
    return info;
}
