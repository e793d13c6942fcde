#pragma once
// Web files: several engine files packed behind one big-endian header, the payload either one
// LZMA stream ("OrvelWeb") or stored plain ("OrvelRaw"). The payload data starts with a directory
// (count, then name / offset / size per contained file) followed by the file bytes.
//
// This header holds the pieces every reader of the format shares: the incremental header parser
// (run over whatever bytes have arrived so far), a bounded big-endian cursor, the directory
// reader, the CRC-32 over the contained files, payload storage in 102,400-byte blocks, the
// incremental LZMA decoder, and ReadWebFile, which turns a complete web file held in memory into
// its contained files. None of it reports through the error reporter: failures are error texts
// that the owner of the data (a download, a bundle load) turns into its own failure.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

inline constexpr const char* kWebFileCompressedSignature = "OrvelWeb";
inline constexpr const char* kWebFileRawSignature = "OrvelRaw";

// Payload data lives in blocks of this size; a directory read by a memory stream must fit the
// first one.
inline constexpr uint32_t kWebFileBlockSize = 102400;
// The decoder produces at most this many bytes per step, so storage fills progressively.
inline constexpr uint32_t kWebFileDecodeStepSize = 262144;
// LZMA-alone header: 5 property bytes, then the 8-byte little-endian uncompressed size.
inline constexpr uint32_t kWebFileLzmaPropsSize = 5;
inline constexpr uint32_t kWebFileLzmaHeaderSize = 13;

// Error texts shared by the readers of the format.
inline constexpr const char* kWebFileCantReadDirectoryError = "Invalid Orvel Web File (Can't read Directory).";
inline constexpr const char* kWebFileCantParseHeaderError = "Invalid Orvel Web File (Can't parse header).";
inline constexpr const char* kWebFileDecompressionFailureError = "Invalid Orvel Web File (Decompression Failure).";
inline constexpr const char* kWebFileBadFileLengthError = "Bad file length.";
// The LZMA header names a 64-bit size; only sizes below 4 GiB (and no unknown size) are accepted.
inline constexpr const char* kWebFileLzmaSizeError = "Invalid Orvel Web File (LZMA size above 4 GiB or unknown).";
// The header format versions there are: 1 (no file size), 2 (file size), 3 (and directory size).
inline constexpr uint32_t kWebFileMinFormatVersion = 1;
inline constexpr uint32_t kWebFileMaxFormatVersion = 3;
// The largest dictionary an LZMA encoder writes (1 GiB); a header naming more is not an encoder's.
inline constexpr uint32_t kWebFileLzmaMaxDictionarySize = 1u << 30;

enum class WebFileParseResult : int
{
    Complete = 0,
    NeedMoreData = 1,
    Invalid = 2,
};

// One level record: the first value is stored but not consulted; payloadEnd is the count of
// (decompressed) payload bytes at which the level's data is complete.
struct WebFileLevel
{
    uint32_t first = 0;
    uint32_t payloadEnd = 0;
};

struct WebFileHeader
{
    uint32_t formatVersion = 0;
    std::string headerText1;
    std::string headerText2;
    uint32_t auxWord = 0;
    uint32_t headerSize = 0;
    uint32_t fileSize = 0;      // 0 when formatVersion is below 2
    uint32_t directorySize = 0; // 0 when formatVersion is below 3
    uint32_t readyLevelCount = 0;
    dynamic_array<WebFileLevel> levels{kMemFile};
    bool complete = false;   // set by a parse that returned Complete
    bool compressed = false; // "OrvelWeb"
};

// Parses the header from the bytes [begin, end) received so far; never reads at or past end.
// Each call starts again from begin, so it can be repeated as more data arrives:
// NeedMoreData while the header (all headerSize bytes of it) is not yet there, Invalid when the
// bytes are no web file, Complete otherwise. Invalid covers a wrong signature and every field
// outside what the format allows: a format version outside 1 to 3, a header size too small for
// its own fields, a level count of 0, more ready levels than levels, levels ending out of order,
// a file size below the header size, and, where the file size is given, a level or (plain
// payload) a directory reaching beyond it. For all but the signature, errorText (when given)
// receives "Invalid Orvel Web File (...)." naming the field and its value; it is cleared
// otherwise.
WebFileParseResult ParseWebFileHeader(WebFileHeader& header, const uint8_t* begin, const uint8_t* end,
                                      std::string* errorText = nullptr);

// Big-endian cursor over [begin, end). Every read fails, leaving the cursor where it was, when the
// value does not lie wholly before end; a text needs its zero byte before end.
class WebFileByteReader
{
public:
    WebFileByteReader(const uint8_t* begin, const uint8_t* end) : m_Begin(begin), m_Cursor(begin), m_End(end) {}

    bool ReadU32(uint32_t& value);
    bool ReadText(std::string& text);
    bool Skip(size_t count);

    size_t GetPosition() const { return static_cast<size_t>(m_Cursor - m_Begin); }
    size_t GetRemaining() const { return static_cast<size_t>(m_End - m_Cursor); }

private:
    const uint8_t* m_Begin;
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
};

// A directory entry as stored: offset and size count from the first byte of the payload data.
struct WebFileDirectoryEntry
{
    std::string name;
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Reads the directory from the first `length` bytes of the payload data into `entries` (cleared
// first). Returns true when the whole directory lay within those bytes (a count of 0 is a valid,
// empty directory). On failure sets errorText to kWebFileCantReadDirectoryError; the entries read
// before the failure stay in the array. An entry whose offset + size does not fit 32 bits is such
// a failure too: its end could not be named.
bool ReadWebFileDirectory(const uint8_t* data, size_t length, dynamic_array<WebFileDirectoryEntry>& entries,
                          std::string& errorText);

// CRC-32 of ISO-HDLC / zlib (reflected 0x04C11DB7, start 0xFFFFFFFF, complemented at the end).
// The table is built at compile time, so concurrent first users never race over it.
uint32_t CRC32Begin();
uint32_t CRC32Update(uint32_t crc, const void* data, size_t length);
uint32_t CRC32End(uint32_t crc);

// Test hook over the allocations of the web-file storage and decoder (block tables, blocks, the
// decoder's output buffer and its default allocator, the file streams' dictionary cache): when a
// filter is set, each such allocation first asks it, and false makes the allocation fail as if
// memory were exhausted. Null (the default) lets everything through.
using WebFileAllocationFilter = bool (*)(size_t size);
void SetWebFileAllocationFilter(WebFileAllocationFilter filter);
// Allocates with alignment 16 under the label, or returns null (out of memory or refused by the
// filter); never reports.
void* WebFileAllocate(size_t size, MemoryLabel label);

// A contained file as a stream keeps it: [start, end) in the payload data; blocks is the table of
// kWebFileBlockSize storage blocks holding that data (byte i in blocks[i / size][i % size]), or
// null when the data is not kept in memory.
struct FileEntry
{
    std::string name;
    uint32_t end = 0;
    uint8_t** blocks = nullptr;
    uint32_t start = 0;
};

// CRC over the entries in order, skipping those without blocks or with start >= end; the directory
// and gaps between entries are not covered. The entries must lie within their block tables.
uint32_t ComputeWebFileEntriesCRC(const FileEntry* entries, size_t count);
// With expectedCRC 0 there is no test. On a mismatch sets errorText to "CRC Mismatch. Provided %x,
// calculated %x from downloaded data. Will not load AssetBundle" and returns false.
bool CheckWebFileCRC(const FileEntry* entries, size_t count, uint32_t expectedCRC, std::string& errorText);

// Payload data in kWebFileBlockSize blocks: a table of totalSize / kWebFileBlockSize + 1 entries
// (so an exact multiple still gets one empty block at the end). Blocks are allocated as writes
// reach them, so a size claimed by corrupt data costs only the table until data really arrives.
class WebFileBlocks
{
public:
    explicit WebFileBlocks(MemoryLabel label = kMemFile) : m_Label(label) {}
    ~WebFileBlocks();
    WebFileBlocks(const WebFileBlocks&) = delete;
    WebFileBlocks& operator=(const WebFileBlocks&) = delete;

    // Sets up the table for totalSize bytes, dropping any previous data. On an allocation failure
    // prints "Could not allocate decompress buffer blocks array (size %d)\n" and returns false.
    bool Allocate(uint32_t totalSize);
    void Release();

    // Copies size bytes to [position, position + size), crossing block boundaries. Fails (writing
    // nothing) when that range is not inside the total size, or, after printing "Could not allocate
    // small decompress buffer block (size %d)\n", when a block cannot be allocated.
    bool Write(uint32_t position, const void* data, size_t size);
    // Copies out [position, position + size); fails when that range was not inside the total size.
    // Bytes of blocks never written read as zero.
    bool Read(uint32_t position, void* out, size_t size) const;

    // Enlarges the total size to at least totalSize (the table grows geometrically), keeping every
    // block. The previous table stays allocated until Release, so a table pointer taken earlier
    // (FileEntry::blocks) still reaches the data that existed when it was taken. False, with the
    // table message printed, on an allocation failure; the storage is unchanged then.
    bool Grow(uint32_t totalSize);

    bool IsAllocated() const { return m_Table != nullptr; }
    uint32_t GetTotalSize() const { return m_TotalSize; }
    uint32_t GetBlockCount() const { return m_BlockCount; }
    // The block table as FileEntry::blocks expects it. Every block that a written range touches is
    // present; blocks never written are null.
    uint8_t** GetTable() const { return m_Table; }

private:
    uint8_t* EnsureBlock(uint32_t index);

    MemoryLabel m_Label;
    uint8_t** m_Table = nullptr;
    uint32_t m_BlockCount = 0;
    uint32_t m_TotalSize = 0;
    // Tables replaced by Grow, in a chain of small nodes, freed by Release.
    void* m_RetiredTables = nullptr;
};

// Incremental decoder of an LZMA-alone payload. The first Write must bring the 13 header bytes
// (5 property bytes, then the 8-byte size); a size of 4 GiB or more, or the unknown size (all
// ones), is refused with kWebFileLzmaSizeError, a dictionary size above
// kWebFileLzmaMaxDictionarySize with a text naming it. Every later Write continues the stream. Output is handed to the sink in steps of at most kWebFileDecodeStepSize
// bytes, in order. The first error stops the decoder: later writes do nothing.
class WebFileLzmaDecoder
{
public:
    // Receives `size` decoded bytes that belong at payload `position`; returns false to stop the
    // decoder (the sink then sets the error text through SetError, or leaves the decoder's own).
    using OutputFunction = bool (*)(void* userData, uint32_t position, const uint8_t* data, size_t size);

    explicit WebFileLzmaDecoder(OutputFunction output, void* userData, MemoryLabel label = kMemFile);
    ~WebFileLzmaDecoder();
    WebFileLzmaDecoder(const WebFileLzmaDecoder&) = delete;
    WebFileLzmaDecoder& operator=(const WebFileLzmaDecoder&) = delete;

    // Returns false once an error text is set (by this call or an earlier one).
    bool Write(const uint8_t* data, size_t size);
    // Frees the decoder's buffers; the sizes and the error text stay readable.
    void Finish();

    // Refuses, before allocating anything, a stream whose header claims more output than this (a
    // header may claim up to 4 GiB, and the dictionary is sized from the claim).
    void SetMaxTotalSize(uint32_t maxTotalSize) { m_MaxTotalSize = maxTotalSize; }

    // Where the SDK's buffers (probabilities and dictionary) come from; by default the heap under
    // the decoder's label. A dictionary larger than the output needs is lowered to the output
    // size, except one of exactly sharedDictionarySize (non-zero), which is requested as stated:
    // an allocator that shares one buffer of that size between decoders serves it without a new
    // allocation. Set before the first Write.
    using AllocateFunction = void* (*)(size_t size);
    using FreeFunction = void (*)(void* p);
    void SetAllocator(AllocateFunction allocate, FreeFunction free, uint32_t sharedDictionarySize = 0);

    bool IsReady() const { return m_Ready; }
    uint32_t GetTotalSize() const { return m_TotalSize; }
    uint32_t GetDecodedSize() const { return m_DecodedSize; }
    const std::string& GetError() const { return m_Error; }
    void SetError(const std::string& error) { m_Error = error; }

private:
    struct State; // the LZMA SDK's decoder record and its allocator, kept out of this header
    bool ReadLzmaHeader(const uint8_t* data, size_t size);

    OutputFunction m_Output;
    void* m_UserData;
    MemoryLabel m_Label;
    State* m_State = nullptr;
    uint8_t* m_OutputBuffer = nullptr;
    uint32_t m_TotalSize = 0;
    uint32_t m_DecodedSize = 0;
    uint32_t m_MaxTotalSize = 0xFFFFFFFFu;
    AllocateFunction m_Allocate = nullptr;
    FreeFunction m_Free = nullptr;
    uint32_t m_SharedDictionarySize = 0;
    bool m_Ready = false;
    std::string m_Error;
};

// A complete web file, decoded.
struct WebFileContents
{
    WebFileHeader header;
    WebFileBlocks payload;                   // the payload data, directory included
    uint32_t payloadSize = 0;                // bytes of payload data present
    dynamic_array<FileEntry> entries{kMemFile}; // blocks point into `payload`

    // Copies the bytes of entry `index` into `out`; false for an index out of range.
    bool GetEntryData(size_t index, dynamic_array<uint8_t>& out) const;
    // Index of the entry with this name, or -1.
    int FindEntry(const char* name) const;
};

// Reads a whole web file from memory the way a download of it is read: parse the header (the
// parser's text for a field out of range, else kWebFileCantParseHeaderError unless Complete),
// refuse a file whose size is not the one its header gives (kWebFileBadFileLengthError), decode
// or copy the payload, compare the payload size with what the file claims
// (kWebFileBadFileLengthError; for a plain file the claim is fileSize - headerSize when fileSize
// is given, else whatever follows the header), refuse a level that ends beyond the payload, read the
// directory from the first block, refuse an entry that reaches past the payload data
// (kWebFileCantReadDirectoryError), then test the CRC when expectedCRC is not 0. maxPayloadSize
// bounds the decoded size a file may claim (corrupt or hostile files claim up to 4 GiB). Returns
// false with errorText set on the first failure; `out` then holds what was read so far.
bool ReadWebFile(const uint8_t* data, size_t size, uint32_t expectedCRC, WebFileContents& out, std::string& errorText,
                 uint32_t maxPayloadSize = 0xFFFFFFFFu);
