#pragma once
// CachedReader: walks the byte range [start, start + size) of a block source with a cursor inside
// the one block it holds locked. Reads that fit in the locked block are one comparison and one
// copy; everything else goes through the range-checked slow path.
//
// Range violations: the first read (or position change) that would leave the source or the range
// reports the corrupted-file message and sets the out-of-bounds flag. From then on nothing more is
// reported, and every read that cannot be served inside the locked block yields zeros without
// moving the cursor; the caller always gets defined bytes. Reads inside a block after the first are
// not checked against the range end on the fast path (they are real bytes of the source); End
// reports such an overrun.
//
// A source whose blocks lie back to back in one memory area lets the reader, once a read has
// crossed into a block, serve reads on the fast path through all the whole blocks that follow
// inside both the range and the source (a window; one block stays locked for it): exactly the
// reads the block-by-block walk would serve without a report, with the same bytes. Any read past
// the window goes back to the block that holds the cursor and the rules above.
//
// A reader owns nothing: the source and the resource images belong to the serialized file. It is
// used by one thread. Positions are absolute positions in the source.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CacheReaderBase;
class ResourceImage;
struct StreamedResourceInfo;

class CachedReader
{
public:
    CachedReader() = default;
    ~CachedReader(); // unlocks a block still held when End was not called
    CachedReader(const CachedReader&) = delete;
    CachedReader& operator=(const CachedReader&) = delete;

    // Binds the reader to [position, position + size) of the source and clears the out-of-bounds
    // flag. The first block's readable end is cut at the range end, so reads in it are range
    // checked on the fast path too.
    void InitRead(CacheReaderBase& cacher, size_t position, size_t size);

    void Read(void* destination, size_t size)
    {
        if (size != 0 && size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            std::memcpy(destination, m_Cursor, size);
            m_Cursor += size;
            return;
        }
        ReadSlow(destination, size);
    }
    // Typed reads of 1, 2, 4 and 8 bytes, in the native byte order. A number is copied out through
    // a local and stored as its own type, so the store cannot alias the reader's cursor and the
    // reads of one object's fields keep the cursor in a register.
    template <class T>
    void Read(T& value)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        {
            if (sizeof(T) <= static_cast<size_t>(m_BlockEnd - m_Cursor))
            {
                T read;
                std::memcpy(&read, m_Cursor, sizeof(T));
                m_Cursor += sizeof(T);
                value = read;
                return;
            }
            ReadSlow(&value, sizeof(T));
        }
        else
        {
            Read(&value, sizeof(T));
        }
    }

    // A record of fields stored back to back (as a class transfer writes them, without alignment
    // between them): when the whole record lies in the locked block it is reserved with one
    // comparison and its fields are copied out; otherwise each field is read as Read does, so the
    // bytes, the position and any report are the same as reading the fields one by one.
    template <class... T>
    void ReadFields(T&... fields)
    {
        constexpr size_t size = (sizeof(T) + ... + 0);
        const unsigned char* at = m_Cursor;
        // The slow path fills a staging copy, so the fields' own addresses never leave this
        // function and they can stay in registers.
        unsigned char staged[size != 0 ? size : 1];
        if (size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            m_Cursor += size;
        }
        else
        {
            static constexpr size_t kSizes[] = {sizeof(T)..., 0};
            ReadRecordSlow(staged, size, kSizes, sizeof...(T));
            at = staged;
        }
        ((std::memcpy(&fields, at, sizeof(T)), at += sizeof(T)), ...);
    }
    // The record that is not wholly in the locked block: one crossing into the next block when
    // it passes no bound, else its count pieces of the given sizes one by one, each as Read does.
    void ReadRecordSlow(unsigned char* destination, size_t size, const size_t* sizes, size_t count);

    // The slow path of every read: one piece that may cross one block boundary (at most a block).
    void ReadAcrossBlocks(void* destination, size_t size);

    // The next size bytes where they lie, when they all lie in the locked block: the cursor moves
    // past them. Null (nothing done) otherwise; the caller then reads them with Read.
    const unsigned char* ReadInPlace(size_t size)
    {
        if (size > static_cast<size_t>(m_BlockEnd - m_Cursor))
            return nullptr;
        const unsigned char* at = m_Cursor;
        m_Cursor += size;
        return at;
    }

    size_t GetPosition() const;
    void SetPosition(size_t position);
    void Skip(size_t size)
    {
        if (size <= static_cast<size_t>(m_BlockEnd - m_Cursor))
        {
            m_Cursor += size;
            return;
        }
        SkipSlow(size);
    }
    // Rounds the position up to a multiple of 4 counted from the range start, where the stream
    // that was written began (the range need not start on a multiple of 4 in the source). The
    // padding inside the locked block is one step here; the rest goes through AlignSlow.
    void Align()
    {
        if (m_Cursor != nullptr)
        {
            const size_t position = static_cast<size_t>(m_Cursor - m_BlockStart) + m_Block * m_BlockSize;
            const size_t padding = (m_RangeStart - position) & 3;
            if (position >= m_RangeStart && padding <= static_cast<size_t>(m_BlockEnd - m_Cursor))
            {
                m_Cursor += padding;
                return;
            }
        }
        AlignSlow();
    }
    // Checks the position reached, unlocks the block and returns the position.
    size_t End();
    // Reports and sets the out-of-bounds flag when [position, position + size) leaves the source
    // (end > length), passes the range end, or starts before the range start; each test that fails
    // reports. Does nothing once the flag is set.
    void CheckRange(size_t position, size_t size);

    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // While deferred, a range violation (a read past the range or the source, a count that cannot
    // fit) sets the out-of-bounds flag without the corrupted-file message: the caller, which knows
    // what it was reading, reports it in its own words. InitRead clears it.
    void SetRangeReportsDeferred(bool deferred) { m_RangeReportsDeferred = deferred; }
    bool AreRangeReportsDeferred() const { return m_RangeReportsDeferred; }
    size_t GetRangeStart() const { return m_RangeStart; }
    size_t GetRangeEnd() const { return m_RangeEnd; }
    // Bytes that can still be read inside both the range and the source; 0 once out of bounds.
    size_t GetBytesLeftInRange() const;

    // Reads a signed 32-bit element count for a field whose elements take at least
    // minimalElementSize bytes each in the stream (0 counts as 1). A count below 0, or one whose
    // elements could not fit in the bytes left in the range, reports the corrupted-file message,
    // sets the out-of-bounds flag and gives 0: the field stays empty instead of allocating what the
    // data says. Once the reader is out of bounds no byte is left, so every count but 0 gives 0
    // (without a further report). True when the count is usable. A count in the locked block whose
    // elements fit in what is left is taken here; every other case goes through the slow path,
    // which decides and reports.
    bool ReadCheckedCount(int32_t& count, size_t minimalElementSize)
    {
        if (sizeof(int32_t) <= static_cast<size_t>(m_BlockEnd - m_Cursor) && !m_OutOfBounds)
        {
            int32_t value = 0;
            std::memcpy(&value, m_Cursor, sizeof(value));
            const size_t after = static_cast<size_t>(m_Cursor - m_BlockStart) + m_Block * m_BlockSize + sizeof(value);
            const size_t elementSize = minimalElementSize != 0 ? minimalElementSize : 1;
            // value <= left / elementSize, without the division (value is below 2^31).
            if (value >= 0 && after <= m_ReadLimit &&
                static_cast<uint64_t>(value) * elementSize <= static_cast<uint64_t>(m_ReadLimit - after))
            {
                m_Cursor += sizeof(value);
                count = value;
                return true;
            }
        }
        return ReadCheckedCountSlow(count, minimalElementSize);
    }
    // The same for a field whose elements may take no bytes at all (a class without serialized
    // fields), where the bytes left bound nothing: a count below 0 or above maximalCount is
    // reported and flagged alike and gives 0; once out of bounds every count gives 0.
    bool ReadCheckedCountOfEmptyElements(int32_t& count, int32_t maximalCount);

    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // Resource images of the file being read: three pointers (index 0 "resG", 1 "res", 2 "resS"),
    // any of them null; a null array clears all three. Clears the active image.
    void SetResourceImages(ResourceImage* const* images);
    // Makes image 0..2 the active one (null when the file has none at that index); the next array
    // read then takes its bytes from it.
    void SetActiveResourceImage(int index);
    void ClearActiveResourceImage() { m_ActiveResourceImage = nullptr; }
    ResourceImage* GetActiveResourceImage() const { return m_ActiveResourceImage; }
    // data + offset of the active image. Null, reported, without an active image or when
    // [offset, offset + size) is not inside the image's bytes.
    const uint8_t* GetResourceImageData(size_t offset, size_t size);
    // An array whose bytes lie in the active image: reads the 32-bit element count and the 32-bit
    // byte offset from the stream, resolves them (count × elementSize bytes) and clears the active
    // image. count receives the element count, or 0 when the data is null.
    const uint8_t* ReadResourceImageArray(size_t elementSize, uint32_t& count);
    // A streamed array: {offset, size, path of the active image} (empty path without one); clears
    // the active image.
    StreamedResourceInfo GetStreamedResourceInfo(uint32_t size, uint32_t offset);

private:
    static constexpr size_t kNoBlock = SIZE_MAX;

    void ReadSlow(void* destination, size_t size);
    void SkipSlow(size_t size);
    void AlignSlow();
    bool ReadCheckedCountSlow(int32_t& count, size_t minimalElementSize);
    // The common crossing of a small read from the locked block into the next one, inside the
    // range and the source; false (nothing done) when the read needs the general path.
    bool ReadIntoNextBlock(unsigned char* destination, size_t size);
    // Leaves a window: the block that holds the cursor is locked in its place (the block-by-block
    // state the rules speak of).
    void LeaveWindow();
    void LockBlock(size_t block);
    void UnlockActiveBlock();
    void ReportOutOfBounds(size_t value, const char* relation, size_t limit);

    unsigned char* m_Cursor = nullptr;
    unsigned char* m_BlockStart = nullptr;
    unsigned char* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    size_t m_Block = kNoBlock;
    size_t m_BlockSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    // The end of the bytes that can be read: the range end or the source's end, the nearer (the
    // source's length is read when the range is bound; a source keeps it while it is read).
    size_t m_ReadLimit = 0;
    // The source's blocks in one area (null when they are not), and whether m_BlockEnd reaches
    // past the locked block into a window.
    const unsigned char* m_BlocksInOneArea = nullptr;
    bool m_InWindow = false;
    bool m_OutOfBounds = false;
    bool m_RangeReportsDeferred = false;
    bool m_ReportedUnbound = false;
    ResourceImage* m_ActiveResourceImage = nullptr;
    ResourceImage* m_ResourceImages[3] = {};
};
