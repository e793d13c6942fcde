/*
 * Copies a byte stream into a sink's fixed-size blocks, holding one block locked at a time.
 * InitWrite binds the sink and locks block 0; a write that does not fit under the cursor goes
 * through WriteSlow and WriteAcrossBlocks, which move on with SetPosition. CompleteWriting
 * releases the last block and passes on the length. A missing block sets m_Failed, which lasts
 * until the next InitWrite and turns the final answer to false.
 */
#include "Runtime/Serialization/Transfer/CachedWriter.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Serialization/Transfer/CacheWriterBase.h"

CachedWriter::~CachedWriter()
{
    // CompleteWriting clears m_Cacher, so this runs for an unfinished stream; the sink must still
    // be alive then and is not told a length.
    if (m_Cacher != nullptr)
        UnlockActiveBlock();
}

void CachedWriter::LockBlock(size_t block)
{
    unsigned char* start = nullptr;
    unsigned char* end = nullptr;
    m_Cacher->LockCacheBlock(block, &start, &end);
    // Recorded even when the sink gave no memory, so that UnlockActiveBlock still pairs this lock
    // with an unlock.
    m_Block = block;
    if (start == nullptr || end < start)
    {
        if (!m_Failed)
            ORVEL_ERROR("CachedWriter: '%s' gave no block %zu; what is written there is lost",
                        m_Cacher->GetPathName().c_str(), block);
        m_Failed = true;
        start = end = nullptr;
    }
    m_BlockStart = start;
    // A range longer than m_BlockSize is clipped, because GetPosition and SetPosition count in
    // units of m_BlockSize.
    m_BlockEnd = start == nullptr ? nullptr : start + std::min(static_cast<size_t>(end - start), m_BlockSize);
    m_Cursor = start;
}

void CachedWriter::UnlockActiveBlock()
{
    if (m_Block != kNoBlock)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = kNoBlock;
    m_Cursor = m_BlockStart = m_BlockEnd = nullptr;
}

void CachedWriter::InitWrite(CacheWriterBase& cacher)
{
    // Must come before m_Cacher changes: the held block belongs to the old sink, which gets no
    // CompleteWriting call.
    if (m_Cacher != nullptr)
        UnlockActiveBlock();
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_Failed = false;
    // SetPosition divides by the block size, so a zero must not get through.
    if (m_BlockSize == 0)
    {
        ORVEL_ERROR("CachedWriter: '%s' has a block size of 0 and cannot be written", cacher.GetPathName().c_str());
        m_Cacher = nullptr;
        m_Failed = true;
        return;
    }
    LockBlock(0);
}

size_t CachedWriter::GetPosition() const
{
    if (m_Block == kNoBlock)
        return 0;
    return static_cast<size_t>(m_Cursor - m_BlockStart) + m_Block * m_BlockSize;
}

void CachedWriter::SetPosition(size_t position)
{
    if (m_Cacher == nullptr)
    {
        if (!m_Failed)
            ORVEL_ERROR("CachedWriter used without InitWrite; nothing is written");
        m_Failed = true;
        return;
    }
    // With 8-byte blocks, position 19 is block 2, offset 3.
    const size_t block = position / m_BlockSize;
    if (block != m_Block)
    {
        UnlockActiveBlock();
        LockBlock(block);
    }
    m_Cursor = m_BlockStart + std::min(position - block * m_BlockSize, static_cast<size_t>(m_BlockEnd - m_BlockStart));
}

void CachedWriter::WriteSlow(const void* source, size_t size)
{
    if (size == 0)
        return;
    if (m_Cacher == nullptr)
    {
        SetPosition(0); // reports the unbound use once
        return;
    }
    const unsigned char* in = static_cast<const unsigned char*>(source);
    while (size > 0)
    {
        // With 8-byte blocks and the cursor at 5, 20 bytes go as pieces of 8, 8 and 4 and end at
        // position 25.
        const size_t piece = std::min(size, m_BlockSize);
        WriteAcrossBlocks(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedWriter::WriteAcrossBlocks(const void* source, size_t size)
{
    if (m_Cacher == nullptr)
    {
        SetPosition(0);
        return;
    }
    const unsigned char* in = static_cast<const unsigned char*>(source);
    size_t position = GetPosition();
    while (size > 0)
    {
        const size_t available = static_cast<size_t>(m_BlockEnd - m_Cursor);
        size_t piece;
        if (available == 0)
        {
            // The sink gave no (or an empty) block: drop the bytes up to the next block boundary,
            // still advancing the position, so that later positions stay right.
            m_Failed = true;
            piece = std::min(size, m_BlockSize - position % m_BlockSize);
        }
        else
        {
            piece = std::min(size, available);
            std::memcpy(m_Cursor, in, piece);
        }
        in += piece;
        size -= piece;
        position += piece;
        // Also when the piece ended exactly at the block end: the next block is locked now, so the
        // cursor never rests on a block end.
        SetPosition(position);
    }
}

void CachedWriter::Align()
{
    static const unsigned char kZero = 0;
    // From position 5 this writes three bytes and stops at 8.
    while (GetPosition() % 4 != 0 && m_Cacher != nullptr)
        Write(&kZero, 1);
}

bool CachedWriter::CompleteWriting()
{
    if (m_Cacher == nullptr)
        return false;
    // Read before the unlock, which resets GetPosition to 0. The cursor's place becomes the
    // length, not the furthest byte written, so a caller that moved back must return to the end
    // first.
    const size_t position = GetPosition();
    UnlockActiveBlock();
    CacheWriterBase* cacher = m_Cacher;
    m_Cacher = nullptr;
    const bool kept = cacher->CompleteWriting(position);
    return kept && !m_Failed;
}
