/*
 * Turns the bytes of a web file into named entries backed by fixed-size memory blocks. ReadWebFile
 * drives the path: the header is parsed, the payload is copied plain or pushed through
 * WebFileLzmaDecoder into WebFileBlocks, the directory is read from the first block, and a CRC
 * over the entries is compared with the expected one. Entries own no payload bytes, only a range
 * and a pointer to the shared block table, so they depend on the blocks staying alive. Blocks are
 * created on first write, and a missing one stands for zeros. Block memory comes from
 * WebFileAllocate, where a process-wide filter can refuse it.
 */
#include "Runtime/Serialization/WebFile.h"

#include <array>
#include <atomic>
#include <cstring>

#include "LzmaDec.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// Floor applied when a stream's dictionary is lowered to its output size: a payload of 100 bytes
// still gets 4096.
constexpr uint32_t kLzmaMinDictionarySize = 4096;

// Atomic because the filter can be replaced while another thread is allocating.
std::atomic<WebFileAllocationFilter> s_AllocationFilter{nullptr};

// List node that keeps an outgrown block table alive until WebFileBlocks::Release, because table
// pointers handed out before a Grow may still be in use.
struct RetiredTable
{
    RetiredTable* next;
    uint8_t** table;
};

std::string PayloadLimitError(uint32_t claimed, uint32_t limit)
{
    return FormatString("Invalid Orvel Web File (payload of %u bytes is larger than the limit of %u bytes).", claimed, limit);
}

// The LZMA header stores its numbers low byte first, unlike the web file's own fields, which
// WebFileByteReader::ReadU32 takes high byte first. Bytes 00 00 80 00 give 0x00800000 here, or
// 8388608.
uint32_t ReadLittleEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void WriteLittleEndian32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

// Mirrors the lowest `bits` bits of value and drops those above: Reflect(0x01, 8) is 0x80.
constexpr uint32_t Reflect(uint32_t value, int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            result |= 1u << (bits - 1 - i);
    return result;
}

// Built the way the format describes it (reflected input byte in the top byte, eight MSB-first
// steps with the normal polynomial, reflected result), evaluated by the compiler.
constexpr std::array<uint32_t, 256> BuildCRC32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // For i = 1 the register starts as 0x80000000. The first step shifts that bit out and
        // leaves 0x04C11DB7, five plain shifts give 0x9823B6E0, the seventh step folds the
        // polynomial in again for 0x34867077, and the eighth gives 0x690CE0EE. Mirrored, that is
        // 0x77073096, the value asserted below.
        uint32_t value = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80000000u) ? (value << 1) ^ 0x04C11DB7u : (value << 1);
        table[i] = Reflect(value, 32);
    }
    return table;
}

constexpr std::array<uint32_t, 256> s_CRC32Table = BuildCRC32Table();
static_assert(s_CRC32Table[1] == 0x77073096u, "reflected CRC-32 table");
} // namespace

// ---------------------------------------------------------------------------------------------
// Byte reader and header parser

bool WebFileByteReader::ReadU32(uint32_t& value)
{
    // A failed read leaves both the cursor and value untouched, so the caller can report it as
    // missing data.
    if (GetRemaining() < 4)
        return false;
    // High byte first: 00 00 01 2C reads as 300.
    value = (static_cast<uint32_t>(m_Cursor[0]) << 24) | (static_cast<uint32_t>(m_Cursor[1]) << 16) |
            (static_cast<uint32_t>(m_Cursor[2]) << 8) | static_cast<uint32_t>(m_Cursor[3]);
    m_Cursor += 4;
    return true;
}

// Reads a zero-terminated string and moves past the terminator. Without a terminator in the
// remaining bytes nothing is consumed and text keeps its old value; a lone zero byte is a valid
// empty string.
bool WebFileByteReader::ReadText(std::string& text)
{
    size_t remaining = GetRemaining();
    if (remaining == 0)
        return false;
    const void* zero = memchr(m_Cursor, 0, remaining);
    if (zero == nullptr)
        return false;
    const uint8_t* stop = static_cast<const uint8_t*>(zero);
    text.assign(reinterpret_cast<const char*>(m_Cursor), static_cast<size_t>(stop - m_Cursor));
    m_Cursor = stop + 1;
    return true;
}

bool WebFileByteReader::Skip(size_t count)
{
    if (GetRemaining() < count)
        return false;
    m_Cursor += count;
    return true;
}

namespace
{
// Wraps the reason in the common wording and returns Invalid, so a check can refuse the header in
// a single return statement. A null errorText just drops the message.
WebFileParseResult RefuseHeader(std::string* errorText, std::string text)
{
    if (errorText != nullptr)
        *errorText = FormatString("Invalid Orvel Web File (%s).", text.c_str());
    return WebFileParseResult::Invalid;
}
} // namespace

// Can be called again with a longer range while a download grows: NeedMoreData means the bytes so
// far are too few, Invalid means that more of them will not help. Fields are written as they are
// read, so header may be partly filled after either result; header.complete is set only once the
// checks have passed.
WebFileParseResult ParseWebFileHeader(WebFileHeader& header, const uint8_t* begin, const uint8_t* end, std::string* errorText)
{
    header.complete = false;
    if (errorText != nullptr)
        errorText->clear();
    // An empty range, including two null pointers, is a download that has not started and so waits
    // for data. One null pointer or a reversed range is a caller error and is refused.
    if (begin == nullptr || end == nullptr || end < begin)
        return (begin == end) ? WebFileParseResult::NeedMoreData : WebFileParseResult::Invalid;

    WebFileByteReader reader(begin, end);
    std::string signature;
    if (!reader.ReadText(signature))
        return WebFileParseResult::NeedMoreData;
    // An unknown signature returns Invalid without a text, and ReadWebFile then supplies its
    // general header error.
    bool compressed = signature == kWebFileCompressedSignature;
    if (!compressed && signature != kWebFileRawSignature)
        return WebFileParseResult::Invalid;
    header.compressed = compressed;

    if (!reader.ReadU32(header.formatVersion))
        return WebFileParseResult::NeedMoreData;
    // Refused at once: the layout of everything after the version depends on it.
    if (header.formatVersion < kWebFileMinFormatVersion || header.formatVersion > kWebFileMaxFormatVersion)
        return RefuseHeader(errorText, FormatString("format version %u is not supported, only %u to %u are",
                                                    header.formatVersion, kWebFileMinFormatVersion,
                                                    kWebFileMaxFormatVersion));
    if (!reader.ReadText(header.headerText1) || !reader.ReadText(header.headerText2) || !reader.ReadU32(header.auxWord) ||
        !reader.ReadU32(header.headerSize))
        return WebFileParseResult::NeedMoreData;

    // Only a header that is there in full counts; a caller holding part of it waits for the rest.
    if (header.headerSize > static_cast<size_t>(end - begin))
        return WebFileParseResult::NeedMoreData;
    // From here on the whole header is present: a field that does not fit inside headerSize is a
    // header too small for its own fields, not a wait for more data.
    const size_t fixedEnd = reader.GetPosition();
    // The fixed fields were read against the end of the data, not against headerSize, so the
    // claimed size still has to be compared with the position they reached.
    if (header.headerSize < fixedEnd)
        return RefuseHeader(errorText, FormatString("header size %u is smaller than its first %u bytes of fields",
                                                    header.headerSize, static_cast<unsigned>(fixedEnd)));
    // A fresh reader bounded by headerSize replaces the one bounded by the data, so the reads
    // below cannot run on into the payload. The Skip cannot fail, since fixedEnd was just found to
    // be within headerSize.
    reader = WebFileByteReader(begin, begin + header.headerSize);
    reader.Skip(fixedEnd);
    auto tooSmall = [&](const char* field) {
        return RefuseHeader(errorText, FormatString("header size %u ends before its %s", header.headerSize, field));
    };

    uint32_t levelCount = 0;
    if (!reader.ReadU32(header.readyLevelCount) || !reader.ReadU32(levelCount))
        return tooSmall("level counts");
    if (levelCount == 0)
        return RefuseHeader(errorText, "level count 0; a web file holds at least one level");
    // Equal counts are allowed: then all levels are counted as ready.
    if (header.readyLevelCount > levelCount)
        return RefuseHeader(errorText, FormatString("ready level count %u is above the level count %u",
                                                    header.readyLevelCount, levelCount));

    // The count comes from the data: size the table only once the records are known to be there.
    if (levelCount > reader.GetRemaining() / 8)
        return tooSmall(FormatString("table of %u levels", levelCount).c_str());
    // The check above divides the remaining bytes instead of multiplying the count, because
    // levelCount * 8 would wrap in 32 bits: 0x20000000 levels would appear to need 0 bytes. It
    // also guarantees eight bytes for each record, which is why the reads in the loop ignore their
    // results.
    header.levels.clear();
    header.levels.resize_initialized(levelCount, WebFileLevel());
    for (WebFileLevel& level : header.levels)
    {
        reader.ReadU32(level.first);
        reader.ReadU32(level.payloadEnd);
    }

    // Reset because format 1 has neither field and header may hold values from an earlier parse.
    // From format 2 on, a file size below the header size is refused, so past this block a
    // fileSize of 0 can only mean format 1, and fileSize - headerSize cannot wrap.
    header.fileSize = 0;
    header.directorySize = 0;
    if (header.formatVersion >= 2)
    {
        if (!reader.ReadU32(header.fileSize))
            return tooSmall("file size");
        if (header.formatVersion >= 3 && !reader.ReadU32(header.directorySize))
            return tooSmall("directory size");
        if (header.fileSize < header.headerSize)
            return RefuseHeader(errorText, FormatString("file size %u is smaller than the header size %u",
                                                        header.fileSize, header.headerSize));
    }

    // Levels end in order, and where the file says how large it is, inside it: a level that ends
    // beyond the data would keep a download waiting for bytes that never come.
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        // Ends of 100, 250, 250 are accepted, as a level may add no bytes; 100 followed by 90 is
        // refused.
        const WebFileLevel& level = header.levels[i];
        if (i > 0 && level.payloadEnd < header.levels[i - 1].payloadEnd)
            return RefuseHeader(errorText, FormatString("level %u ends at payload byte %u, before level %u does at %u", i,
                                                        level.payloadEnd, i - 1, header.levels[i - 1].payloadEnd));
        // Without a file size only the order of the levels can be checked here. ReadWebFile
        // compares the ends with the real payload size later.
        if (header.fileSize == 0)
            continue;
        if (level.first > header.fileSize)
            return RefuseHeader(errorText, FormatString("level %u needs %u bytes of a file of %u bytes", i, level.first,
                                                        header.fileSize));
        // Only a plain payload's size follows from the file size; a compressed one is checked
        // against the size its stream names once it is decoded.
        if (!compressed && level.payloadEnd > header.fileSize - header.headerSize)
            return RefuseHeader(errorText, FormatString("level %u ends at payload byte %u, beyond the %u payload bytes "
                                                        "of the file",
                                                        i, level.payloadEnd, header.fileSize - header.headerSize));
    }
    if (!compressed && header.fileSize != 0 && header.directorySize > header.fileSize - header.headerSize)
        return RefuseHeader(errorText, FormatString("directory size %u is beyond the %u payload bytes of the file",
                                                    header.directorySize, header.fileSize - header.headerSize));

    header.complete = true;
    return WebFileParseResult::Complete;
}

// ---------------------------------------------------------------------------------------------
// Directory

bool ReadWebFileDirectory(const uint8_t* data, size_t length, dynamic_array<WebFileDirectoryEntry>& entries,
                          std::string& errorText)
{
    // Reads a count, then for each entry a zero-terminated name, an offset and a size. When it
    // returns false, entries may still hold those read before the bad one, so the caller has to go
    // by the result.
    entries.clear();
    // Null data becomes an empty range, which fails at the count and yields the ordinary directory
    // error.
    if (data == nullptr)
        length = 0;
    WebFileByteReader reader(data, data + length);
    uint32_t count = 0;
    if (!reader.ReadU32(count))
    {
        errorText = kWebFileCantReadDirectoryError;
        return false;
    }
    // Each entry takes at least 9 bytes (an empty name, offset, size): never reserve for more
    // entries than the bytes could hold, whatever the count claims.
    entries.reserve(count < reader.GetRemaining() / 9 ? count : reader.GetRemaining() / 9);
    // The loop follows the claimed count, not the reserved one, so a count too high for the data
    // ends in an error at the first entry that is cut off. With 90 bytes left and a count of a
    // billion, room for 10 entries is reserved.
    for (uint32_t i = 0; i < count; ++i)
    {
        WebFileDirectoryEntry entry;
        // The sum is made in 64 bits and must fit in 32: offset 0xFFFFFFF0 with size 0x20 gives
        // 0x100000010 and is refused. Callers rely on this when they compute offset + size in 32
        // bits.
        if (!reader.ReadText(entry.name) || !reader.ReadU32(entry.offset) || !reader.ReadU32(entry.size) ||
            static_cast<uint64_t>(entry.offset) + entry.size > 0xFFFFFFFFull)
        {
            errorText = kWebFileCantReadDirectoryError;
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// CRC

uint32_t CRC32Begin() { return 0xFFFFFFFFu; }

// Takes and returns the running register, not a finished CRC, so data can be fed in pieces of any
// length with the same result. Start with the value of CRC32Begin and pass the last one through
// CRC32End.
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = s_CRC32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t CRC32End(uint32_t crc) { return ~crc; }

// Computes one CRC over the contents of the entries in array order, as if they were joined
// together. Names, the directory and payload bytes outside the entries do not count, while the
// order of the entries does. Entries without blocks or with an empty range are passed over.
uint32_t ComputeWebFileEntriesCRC(const FileEntry* entries, size_t count)
{
    static const uint8_t kZeroBlock[1024] = {};
    uint32_t crc = CRC32Begin();
    for (size_t e = 0; e < count; ++e)
    {
        const FileEntry& entry = entries[e];
        if (entry.blocks == nullptr || entry.start >= entry.end)
            continue;
        uint32_t position = entry.start;
        while (position < entry.end)
        {
            uint32_t blockIndex = position / kWebFileBlockSize;
            uint32_t inBlock = position % kWebFileBlockSize;
            // A run stops at the end of the block or of the entry, whichever is nearer. An entry
            // that starts 10 bytes before a block boundary and ends 5 bytes after it is handled as
            // runs of 10 and 5.
            uint32_t run = kWebFileBlockSize - inBlock;
            if (run > entry.end - position)
                run = entry.end - position;
            const uint8_t* block = entry.blocks[blockIndex];
            if (block != nullptr)
                crc = CRC32Update(crc, block + inBlock, run);
            else
            {
                // A block never written holds zeros (see WebFileBlocks::Read).
                for (uint32_t done = 0; done < run;)
                {
                    // A missing block is fed in pieces of the zero buffer: a run of 2500 bytes
                    // goes in as 1024, 1024 and 452.
                    uint32_t step = run - done < sizeof(kZeroBlock) ? run - done : static_cast<uint32_t>(sizeof(kZeroBlock));
                    crc = CRC32Update(crc, kZeroBlock, step);
                    done += step;
                }
            }
            position += run;
        }
    }
    return CRC32End(crc);
}

// An expected CRC of 0 means none was given: the check passes without reading the entries.
bool CheckWebFileCRC(const FileEntry* entries, size_t count, uint32_t expectedCRC, std::string& errorText)
{
    if (expectedCRC == 0)
        return true;
    uint32_t computed = ComputeWebFileEntriesCRC(entries, count);
    if (computed == expectedCRC)
        return true;
    errorText = FormatString("CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                             expectedCRC, computed);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Allocation

void SetWebFileAllocationFilter(WebFileAllocationFilter filter) { s_AllocationFilter.store(filter); }

void* WebFileAllocate(size_t size, MemoryLabel label)
{
    // Loaded once into a local, so the pointer tested for null is the one called even if the
    // filter changes in between. Relaxed order is enough because only the pointer itself is used.
    WebFileAllocationFilter filter = s_AllocationFilter.load(std::memory_order_relaxed);
    if (filter != nullptr && !filter(size))
        return nullptr;
    // A refusal by the filter and a failed allocation both reach the caller as null, so one check
    // covers the two.
    return MallocWithLabel(size, 16, label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

// ---------------------------------------------------------------------------------------------
// Block storage

WebFileBlocks::~WebFileBlocks() { Release(); }

// Frees the blocks through the current table before the table itself, which holds the only
// complete set of pointers to them. Table pointers taken earlier, such as FileEntry::blocks, are
// dangling afterwards. The fields are reset, so a second call does nothing and Allocate can start
// over.
void WebFileBlocks::Release()
{
    if (m_Table != nullptr)
    {
        for (uint32_t i = 0; i < m_BlockCount; ++i)
            if (m_Table[i] != nullptr)
                FreeWithLabel(m_Table[i], m_Label);
        FreeWithLabel(m_Table, m_Label);
    }
    // The retired tables only point at blocks the current table holds too (freed above).
    RetiredTable* retired = static_cast<RetiredTable*>(m_RetiredTables);
    while (retired != nullptr)
    {
        // Read before the node is freed, as the link lies inside it.
        RetiredTable* next = retired->next;
        FreeWithLabel(retired->table, m_Label);
        FreeWithLabel(retired, m_Label);
        retired = next;
    }
    m_RetiredTables = nullptr;
    m_Table = nullptr;
    m_BlockCount = 0;
    m_TotalSize = 0;
}

// Raises the size while keeping the stored bytes, and never lowers it: a smaller or equal size
// succeeds unchanged. On failure the old table, blocks and size all stay as they were.
bool WebFileBlocks::Grow(uint32_t totalSize)
{
    if (m_Table == nullptr)
        return Allocate(totalSize);
    if (totalSize <= m_TotalSize)
        return true;
    uint32_t newCount = totalSize / kWebFileBlockSize + 1;
    // Earlier doubling may have left spare slots. They are already null, so moving the size limit
    // is enough.
    if (newCount <= m_BlockCount)
    {
        m_TotalSize = totalSize;
        return true;
    }
    // Doubling keeps the copies (and the retired tables) to a small multiple of the final table.
    uint64_t doubled = uint64_t(m_BlockCount) * 2;
    // The number of slots for the largest 32-bit size, which caps the doubling. With 3 slots and a
    // need for 4 the new table gets 6; a need for 9 gets 9.
    uint32_t maxCount = 0xFFFFFFFFu / kWebFileBlockSize + 1;
    if (newCount < doubled)
        newCount = doubled < maxCount ? static_cast<uint32_t>(doubled) : maxCount;
    uint8_t** table = static_cast<uint8_t**>(WebFileAllocate(sizeof(uint8_t*) * newCount, m_Label));
    // The list node is allocated up front, before anything is changed, so that running out of
    // memory here needs no undoing.
    RetiredTable* retired = static_cast<RetiredTable*>(table != nullptr ? WebFileAllocate(sizeof(RetiredTable), m_Label)
                                                                        : nullptr);
    if (table == nullptr || retired == nullptr)
    {
        if (table != nullptr)
            FreeWithLabel(table, m_Label);
        PrintToConsole("Could not allocate decompress buffer blocks array (size %d)\n", static_cast<int>(totalSize));
        return false;
    }
    // Only the pointers are copied; both tables now refer to the same blocks. A block created
    // later appears in the new table alone, so a holder of the old pointer sees the blocks that
    // existed at this moment.
    memcpy(table, m_Table, sizeof(uint8_t*) * m_BlockCount);
    memset(table + m_BlockCount, 0, sizeof(uint8_t*) * (newCount - m_BlockCount));
    retired->table = m_Table;
    retired->next = static_cast<RetiredTable*>(m_RetiredTables);
    m_RetiredTables = retired;
    m_Table = table;
    m_BlockCount = newCount;
    m_TotalSize = totalSize;
    return true;
}

// Discards earlier contents and sets up a table of empty slots; the blocks themselves are
// allocated by EnsureBlock when first written. The + 1 gives even a size of 0 one slot, so entry 0
// of an allocated table can be read without a further check.
bool WebFileBlocks::Allocate(uint32_t totalSize)
{
    Release();
    uint32_t count = totalSize / kWebFileBlockSize + 1;
    m_Table = static_cast<uint8_t**>(WebFileAllocate(sizeof(uint8_t*) * count, m_Label));
    if (m_Table == nullptr)
    {
        PrintToConsole("Could not allocate decompress buffer blocks array (size %d)\n", static_cast<int>(totalSize));
        return false;
    }
    // A null slot means a block not yet written, which Read and the CRC treat as zeros. The table
    // therefore has to be cleared before use.
    memset(m_Table, 0, sizeof(uint8_t*) * count);
    m_BlockCount = count;
    m_TotalSize = totalSize;
    return true;
}

// Returns the block at index, creating it when missing, or null when memory runs out. The table
// must exist and index must be below m_BlockCount; Write ensures both through its range check.
uint8_t* WebFileBlocks::EnsureBlock(uint32_t index)
{
    if (m_Table[index] == nullptr)
    {
        uint8_t* block = static_cast<uint8_t*>(WebFileAllocate(kWebFileBlockSize, m_Label));
        if (block == nullptr)
        {
            PrintToConsole("Could not allocate small decompress buffer block (size %d)\n",
                           static_cast<int>(kWebFileBlockSize));
            return nullptr;
        }
        // Zeroed so that a partly written block never exposes stale heap bytes to a reader.
        memset(block, 0, kWebFileBlockSize);
        // Stored only after it has been cleared, so the slot goes straight from null to a fully
        // initialised block.
        m_Table[index] = block;
    }
    return m_Table[index];
}

// Copies data into the blocks at position. The range must lie inside the size given to Allocate or
// Grow; Write does not enlarge the storage. Blocks created before a failed allocation stay in the
// table, still zeroed, and are freed by Release.
bool WebFileBlocks::Write(uint32_t position, const void* data, size_t size)
{
    if (m_Table == nullptr || static_cast<uint64_t>(position) + size > m_TotalSize || (data == nullptr && size != 0))
        return false;
    // Allocate every block the range touches before copying, so a failure writes nothing.
    if (size != 0)
    {
        // The index of the last byte's block, not of the byte after it, so a write ending exactly
        // on a boundary does not create the next block. This needs size to be non-zero: for an
        // empty write at position 0 the subtraction would wrap.
        uint32_t last = static_cast<uint32_t>((position + size - 1) / kWebFileBlockSize);
        for (uint32_t i = position / kWebFileBlockSize; i <= last; ++i)
            if (EnsureBlock(i) == nullptr)
                return false;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    while (size != 0)
    {
        uint32_t inBlock = position % kWebFileBlockSize;
        size_t run = kWebFileBlockSize - inBlock;
        if (run > size)
            run = size;
        memcpy(m_Table[position / kWebFileBlockSize] + inBlock, source, run);
        source += run;
        position += static_cast<uint32_t>(run);
        size -= run;
    }
    return true;
}

// Copies a range out under the same bounds as Write. A range may cross blocks that were never
// written; those parts come back as zeros, and nothing is allocated.
bool WebFileBlocks::Read(uint32_t position, void* out, size_t size) const
{
    if (m_Table == nullptr || static_cast<uint64_t>(position) + size > m_TotalSize || (out == nullptr && size != 0))
        return false;
    uint8_t* dest = static_cast<uint8_t*>(out);
    while (size != 0)
    {
        uint32_t inBlock = position % kWebFileBlockSize;
        size_t run = kWebFileBlockSize - inBlock;
        if (run > size)
            run = size;
        const uint8_t* block = m_Table[position / kWebFileBlockSize];
        if (block != nullptr)
            memcpy(dest, block + inBlock, run);
        else
            memset(dest, 0, run);
        dest += run;
        position += static_cast<uint32_t>(run);
        size -= run;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// LZMA decoder

// The allocator record handed to the SDK comes first, so the SDK's `void* p` is the whole state.
struct WebFileLzmaDecoder::State
{
    ISzAlloc alloc;
    MemoryLabel label;
    // Copies of the decoder's function pair, taken when the stream header is read. A later
    // SetAllocator therefore does not change which function frees buffers that already exist.
    AllocateFunction allocate;
    FreeFunction free;
    CLzmaDec decoder;

    // Called by the SDK for its decoding tables and dictionary. A custom allocator replaces
    // WebFileAllocate entirely, so the allocation filter is not asked for those requests.
    static void* Alloc(void* p, size_t size)
    {
        State* state = static_cast<State*>(p);
        if (state->allocate != nullptr)
            return state->allocate(size);
        return WebFileAllocate(size, state->label);
    }
    static void Free(void* p, void* address)
    {
        // The SDK may free a pointer that was never allocated; stopping here means a custom free
        // function is not handed null.
        if (address == nullptr)
            return;
        State* state = static_cast<State*>(p);
        if (state->free != nullptr)
            state->free(address);
        else
            FreeWithLabel(address, state->label);
    }
};

// Allocates nothing: the SDK state and output buffer are created by the first Write, once the
// stream header gives the sizes.
WebFileLzmaDecoder::WebFileLzmaDecoder(OutputFunction output, void* userData, MemoryLabel label)
    : m_Output(output), m_UserData(userData), m_Label(label)
{
}

WebFileLzmaDecoder::~WebFileLzmaDecoder() { Finish(); }

// Has an effect on a stream only when called before its first Write, which is when the functions
// are copied. A header dictionary of exactly sharedDictionarySize is passed to the allocator at
// full size instead of being lowered; 0 turns that exception off.
void WebFileLzmaDecoder::SetAllocator(AllocateFunction allocate, FreeFunction free, uint32_t sharedDictionarySize)
{
    // Both or neither: a buffer must go back to the allocator it came from.
    if (allocate == nullptr || free == nullptr)
        allocate = nullptr, free = nullptr;
    m_Allocate = allocate;
    m_Free = free;
    m_SharedDictionarySize = sharedDictionarySize;
}

// Frees the working memory but keeps the error text and the size counters, which ReadWebFile reads
// afterwards. Repeated calls do nothing, and the destructor calls it too.
void WebFileLzmaDecoder::Finish()
{
    if (m_State != nullptr)
    {
        // Has to come before m_State is deleted, since the SDK frees through State::Free, which
        // reads the label and function from that object. m_Ready tells whether the SDK still holds
        // buffers to give back.
        if (m_Ready)
            LzmaDec_Free(&m_State->decoder, &m_State->alloc);
        ORVEL_DELETE(m_State, m_Label);
        m_State = nullptr;
    }
    if (m_OutputBuffer != nullptr)
    {
        FreeWithLabel(m_OutputBuffer, m_Label);
        m_OutputBuffer = nullptr;
    }
    m_Ready = false;
}

// Checks the stream header and prepares the SDK decoder. The offsets used are byte 0 for the
// coding properties, 1 to 4 for the dictionary size and 5 to 12 for the output size. The header
// must arrive whole in the first Write, as a shorter piece is an error and is not kept for later.
// Each failure sets m_Error, which makes later writes fail as well.
bool WebFileLzmaDecoder::ReadLzmaHeader(const uint8_t* data, size_t size)
{
    if (size < kWebFileLzmaHeaderSize)
    {
        m_Error = FormatString("Invalid Orvel Web File (LZMA header to short, got %d, needed %d).", static_cast<int>(size),
                               static_cast<int>(kWebFileLzmaHeaderSize));
        return false;
    }
    // The size field is 64 bits wide. A high word (or the unknown size, all ones) would be cut to
    // a wrong 32-bit size: the stream would be decoded short and reported as complete.
    if (ReadLittleEndian32(data + 9) != 0)
    {
        m_Error = kWebFileLzmaSizeError;
        return false;
    }
    // No encoder writes a dictionary above 1 GiB: a larger one is damage, not a setting.
    const uint32_t storedDictionarySize = ReadLittleEndian32(data + 1);
    if (storedDictionarySize > kWebFileLzmaMaxDictionarySize)
    {
        m_Error = FormatString("Invalid Orvel Web File (LZMA dictionary size %u is above the largest of %u an encoder "
                               "writes).",
                               storedDictionarySize, kWebFileLzmaMaxDictionarySize);
        return false;
    }
    uint32_t totalSize = ReadLittleEndian32(data + 5);
    // Refused before anything is allocated, so an oversized claim costs no memory.
    if (totalSize > m_MaxTotalSize)
    {
        m_Error = PayloadLimitError(totalSize, m_MaxTotalSize);
        return false;
    }

    // The dictionary never has to hold more than the whole output, so a dictionary size above the
    // output size (a header may claim up to 4 GiB) is lowered to it before the SDK allocates.
    uint8_t props[kWebFileLzmaPropsSize];
    memcpy(props, data, kWebFileLzmaPropsSize);
    uint32_t dictionarySize = ReadLittleEndian32(props + 1);
    // With an output of 100000 bytes, a stored dictionary of 8388608 is lowered to 100000, while
    // one of 65536 stays. If 8388608 is also the shared size, it is left alone.
    uint32_t needed = totalSize < kLzmaMinDictionarySize ? kLzmaMinDictionarySize : totalSize;
    if (dictionarySize > needed && (m_SharedDictionarySize == 0 || dictionarySize != m_SharedDictionarySize))
        WriteLittleEndian32(props + 1, needed);

    if (m_State == nullptr)
        m_State = ORVEL_NEW(m_Label, State)();
    // The functions, label and pair have to be in place before LzmaDec_Allocate, which already
    // calls State::Alloc.
    m_State->alloc.Alloc = &State::Alloc;
    m_State->alloc.Free = &State::Free;
    m_State->label = m_Label;
    m_State->allocate = m_Allocate;
    m_State->free = m_Free;
    // Clears the SDK's buffer pointers; without it LzmaDec_Allocate would take leftover values for
    // old buffers and try to free them.
    LzmaDec_Construct(&m_State->decoder);
    SRes result = LzmaDec_Allocate(&m_State->decoder, props, kWebFileLzmaPropsSize, &m_State->alloc);
    if (result != SZ_OK)
    {
        // Prints the bytes as they stand in the stream, not props, whose dictionary size may have
        // been lowered.
        m_Error = FormatString("Invalid Orvel Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)",
                               static_cast<int>(result), data[0], data[1], data[2], data[3], data[4]);
        return false;
    }
    LzmaDec_Init(&m_State->decoder);
    m_TotalSize = totalSize;
    m_DecodedSize = 0;

    m_OutputBuffer = static_cast<uint8_t*>(WebFileAllocate(kWebFileDecodeStepSize, m_Label));
    if (m_OutputBuffer == nullptr)
    {
        // Without the buffer the stream cannot go on; later writes would be read as a new header.
        LzmaDec_Free(&m_State->decoder, &m_State->alloc);
        // m_Ready is still false here, so Finish will not free the SDK buffers a second time.
        m_Error = "Invalid Orvel Web File (Could not allocate the decompression buffer).";
        return false;
    }
    m_Ready = true;
    return true;
}

// Accepts the stream in pieces of any size after the header and passes decoded bytes on to the
// output function. True means no error so far, not that the stream is complete: the caller learns
// that by comparing the decoded size with the total size. The first error is kept and fails later
// calls.
bool WebFileLzmaDecoder::Write(const uint8_t* data, size_t size)
{
    if (!m_Error.empty())
        return false;
    if (data == nullptr && size != 0)
    {
        m_Error = kWebFileDecompressionFailureError;
        return false;
    }
    if (!m_Ready)
    {
        if (!ReadLzmaHeader(data, size))
            return false;
        data += kWebFileLzmaHeaderSize;
        size -= kWebFileLzmaHeaderSize;
    }

    size_t consumed = 0;
    for (;;)
    {
        uint32_t request = kWebFileDecodeStepSize;
        ELzmaFinishMode finishMode = LZMA_FINISH_ANY;
        // The last request is cut to what is still due, and LZMA_FINISH_END tells the SDK that the
        // stream has to end there. If the step were 65536 and the total 100000, the first request
        // would be 65536 with LZMA_FINISH_ANY and the second 34464 with LZMA_FINISH_END.
        if (static_cast<uint64_t>(m_DecodedSize) + kWebFileDecodeStepSize > m_TotalSize)
        {
            request = m_TotalSize - m_DecodedSize;
            finishMode = LZMA_FINISH_END;
        }
        // Both values go in as limits and come back as the amounts written and consumed.
        SizeT produced = request;
        SizeT taken = size - consumed;
        ELzmaStatus status;
        SRes result = LzmaDec_DecodeToBuf(&m_State->decoder, m_OutputBuffer, &produced, data + consumed, &taken,
                                          finishMode, &status);
        if (result != SZ_OK)
        {
            m_Error = kWebFileDecompressionFailureError;
            return false;
        }
        if (produced == 0)
            return true; // any partial input waits inside the decoder for the next write
        // m_DecodedSize is still the count before this piece and so serves as its position; the
        // pieces reach the output function in order and without gaps.
        if (m_Output != nullptr && !m_Output(m_UserData, m_DecodedSize, m_OutputBuffer, produced))
        {
            // The output function may have set a more exact error through SetError; only an empty
            // one gets the general text.
            if (m_Error.empty())
                m_Error = kWebFileDecompressionFailureError;
            return false;
        }
        m_DecodedSize += static_cast<uint32_t>(produced);
        consumed += taken;
    }
}

// ---------------------------------------------------------------------------------------------
// Whole files

bool WebFileContents::GetEntryData(size_t index, dynamic_array<uint8_t>& out) const
{
    if (index >= entries.size())
        return false;
    const FileEntry& entry = entries[index];
    // Any earlier contents of out are replaced, and an empty entry gives an empty array.
    // ReadWebFile builds entries with end not below start, so the difference does not wrap.
    out.resize_uninitialized(entry.end - entry.start);
    return payload.Read(entry.start, out.data(), out.size());
}

// Compares names exactly, in directory order, and returns the first match when a name occurs
// twice; -1 stands for a null or unknown name.
int WebFileContents::FindEntry(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].name == name)
            return static_cast<int>(i);
    return -1;
}

namespace
{
struct DecodeTarget
{
    WebFileLzmaDecoder* decoder;
    WebFileBlocks* blocks;
};

// Output function for ReadWebFile. The table is allocated on the first piece because the total
// size is known only once the decoder has read the stream header, which happens inside the same
// Write call. Returning false stops the decoding.
bool StoreDecoded(void* userData, uint32_t position, const uint8_t* data, size_t size)
{
    DecodeTarget* target = static_cast<DecodeTarget*>(userData);
    if (!target->blocks->IsAllocated())
    {
        if (!target->blocks->Allocate(target->decoder->GetTotalSize()))
        {
            target->decoder->SetError(kWebFileDecompressionFailureError);
            return false;
        }
    }
    return target->blocks->Write(position, data, size);
}
} // namespace

// Reads a complete file held in memory; data is needed only during the call, since the payload is
// copied or decoded into out. After a false result out may be partly filled, so only a true result
// makes its contents usable.
bool ReadWebFile(const uint8_t* data, size_t size, uint32_t expectedCRC, WebFileContents& out, std::string& errorText,
                 uint32_t maxPayloadSize)
{
    out.payload.Release();
    // Entries are dropped together with the payload, as their block pointers refer to the table
    // just released.
    out.payloadSize = 0;
    out.entries.clear();
    errorText.clear();

    std::string headerError;
    if ((data == nullptr && size != 0) ||
        ParseWebFileHeader(out.header, data, data + size, &headerError) != WebFileParseResult::Complete)
    {
        // No more bytes will come here, so NeedMoreData counts as a failure. It carries no text of
        // its own and gets the general one.
        errorText = headerError.empty() ? kWebFileCantParseHeaderError : headerError;
        return false;
    }
    // The parser reports Complete only when headerSize fits in the data, so neither the pointer
    // nor the difference below can go out of range.
    const uint8_t* payloadBegin = data + out.header.headerSize;
    size_t payloadBytes = size - out.header.headerSize;

    if (out.header.compressed)
    {
        DecodeTarget target = {nullptr, &out.payload};
        WebFileLzmaDecoder decoder(&StoreDecoded, &target);
        // Set afterwards because the two refer to each other: the decoder takes the target's
        // address, and the target needs the decoder for its total size and error.
        target.decoder = &decoder;
        decoder.SetMaxTotalSize(maxPayloadSize);
        if (!decoder.Write(payloadBegin, payloadBytes))
        {
            errorText = decoder.GetError();
            return false;
        }
        // Gives back the dictionary and step buffer before the entries are built. The sizes
        // compared next survive it; they are what reveals a stream that was cut short, as Write
        // merely waits for more input in that case.
        decoder.Finish();
        // The whole file is here, so the size its header gives must be its size.
        if (decoder.GetDecodedSize() != decoder.GetTotalSize() ||
            (out.header.fileSize != 0 && out.header.fileSize != size))
        {
            errorText = kWebFileBadFileLengthError;
            return false;
        }
        // A stream of no bytes produces no output, so nothing allocated the table yet.
        if (!out.payload.IsAllocated() && !out.payload.Allocate(decoder.GetTotalSize()))
        {
            errorText = kWebFileDecompressionFailureError;
            return false;
        }
        out.payloadSize = decoder.GetDecodedSize();
    }
    else
    {
        // The claim is the file size less the header; a file without a size field (format 1)
        // claims whatever follows its header rather than a wrapped-around difference.
        uint64_t expected = payloadBytes;
        // A file size of 1000 with a header of 60 claims 940 payload bytes; if 900 follow the
        // header, the file is refused as having the wrong length.
        if (out.header.fileSize != 0)
        {
            if (out.header.fileSize < out.header.headerSize)
            {
                errorText = kWebFileBadFileLengthError;
                return false;
            }
            expected = out.header.fileSize - out.header.headerSize;
        }
        // Comes before the allocation, and because the limit is a 32-bit value, the casts of
        // expected further down lose nothing.
        if (expected > maxPayloadSize)
        {
            errorText = PayloadLimitError(static_cast<uint32_t>(expected), maxPayloadSize);
            return false;
        }
        if (expected != payloadBytes)
        {
            errorText = kWebFileBadFileLengthError;
            return false;
        }
        if (!out.payload.Allocate(static_cast<uint32_t>(expected)) || !out.payload.Write(0, payloadBegin, payloadBytes))
        {
            errorText = kWebFileDecompressionFailureError;
            return false;
        }
        out.payloadSize = static_cast<uint32_t>(expected);
    }

    // Repeated against the real payload size because the header parser could not do it for a
    // compressed payload or for a file without a size field.
    for (size_t i = 0; i < out.header.levels.size(); ++i)
    {
        if (out.header.levels[i].payloadEnd > out.payloadSize)
        {
            errorText = FormatString("Invalid Orvel Web File (level %u ends at payload byte %u, beyond the %u bytes of "
                                     "payload data).",
                                     static_cast<unsigned>(i), out.header.levels[i].payloadEnd, out.payloadSize);
            return false;
        }
    }

    // The directory has to lie in the first block, as for a download kept in memory.
    uint32_t directoryLength = out.payloadSize < kWebFileBlockSize ? out.payloadSize : kWebFileBlockSize;
    // An empty payload leaves the first slot null. The directory reader then gets a length of 0
    // and reports its usual error, so a file without a directory is refused.
    const uint8_t* firstBlock = out.payload.GetBlockCount() != 0 ? out.payload.GetTable()[0] : nullptr;
    dynamic_array<WebFileDirectoryEntry> directory(kMemFile);
    if (!ReadWebFileDirectory(firstBlock, firstBlock != nullptr ? directoryLength : 0, directory, errorText))
        return false;

    out.entries.reserve(directory.size());
    for (const WebFileDirectoryEntry& entry : directory)
    {
        uint32_t end = entry.offset + entry.size; // cannot wrap: the directory reader refused that
        // The directory reader only ensures that the end fits in 32 bits; whether it lies inside
        // the payload is checked here. One bad entry discards the whole list.
        if (end > out.payloadSize)
        {
            errorText = kWebFileCantReadDirectoryError;
            out.entries.clear();
            return false;
        }
        FileEntry& kept = out.entries.emplace_back();
        kept.name = entry.name;
        kept.start = entry.offset;
        kept.end = end;
        // All entries borrow the same table. The pointer is owned by out.payload and is valid
        // until that is released.
        kept.blocks = out.payload.GetTable();
    }

    // Runs last because the CRC covers the entries' bytes and so needs the finished list.
    return CheckWebFileCRC(out.entries.data(), out.entries.size(), expectedCRC, errorText);
}
