/*
 * Packs named files into one web file: a big-endian header with a level table, then a payload made
 * of a directory and the files' bytes, stored raw or as one LZMA stream. AddFile and EndLevel
 * collect the contents in order, and nothing is laid out until a write. WriteToMemory then has
 * BuildPayloadData produce the payload and level ends, compresses it if asked, and builds the
 * header with placeholders that are patched once the sizes are known. WriteToFile puts that result
 * on disk. Refusals are reported and return false.
 */
#include "Tools/WebFileWriter.h"

#include <cstring>

#include "LzmaEnc.h"
#include "Runtime/Core/AtomicFileWriter.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/File.h"
#include "Runtime/Core/FormatString.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/WebFile.h"

namespace
{
// Writes the high byte first whatever the machine's own order: 0x01020304 becomes 01 02 03 04.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Overwrites four bytes that must already exist. The length does not change, so offsets noted
// earlier stay valid.
void PatchU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = static_cast<uint8_t>(value >> 24);
    out[at + 1] = static_cast<uint8_t>(value >> 16);
    out[at + 2] = static_cast<uint8_t>(value >> 8);
    out[at + 3] = static_cast<uint8_t>(value);
}

// The zero byte is the only end mark, so the text must not hold one; AddFile refuses such names
// and SetHeaderTexts cuts the header texts.
void AppendText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Asks for null when memory runs out, so that the encoder can return an error code, which
// CompressLzmaAlone reports.
void* EncoderAlloc(void*, size_t size)
{
    return MallocWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

// The encoder may pass a null address, which its allocator interface allows.
void EncoderFree(void*, void* address)
{
    if (address != nullptr)
        FreeWithLabel(address, kMemFile);
}
} // namespace

// Output is the encoder's properties, the uncompressed size in 8 bytes, then the stream. The data
// must not lie inside out, which is cleared and resized before encoding. On failure out is left
// empty.
bool CompressLzmaAlone(const uint8_t* data, size_t size, int level, uint32_t dictionarySize, std::vector<uint8_t>& out)
{
    out.clear();
    if ((data == nullptr && size != 0) || size > 0xFFFFFFFFu)
    {
        ORVEL_ERROR("CompressLzmaAlone: the data must be present and below 4 GiB");
        return false;
    }
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = level;
    props.dictSize = dictionarySize;
    props.numThreads = 1;
    // No end mark is written; a decoder knows where to stop from the size stored in the header.
    props.writeEndMark = 0;

    ISzAlloc alloc = {&EncoderAlloc, &EncoderFree};
    // LZMA grows incompressible data by a little over 1/256; a third more is a generous bound.
    out.resize(kWebFileLzmaHeaderSize + size + size / 3 + 256);
    // Goes in as the room available and comes back as the bytes written. For 3000 bytes of input
    // the room is 3000 + 1000 + 256 = 4256.
    SizeT destLength = out.size() - kWebFileLzmaHeaderSize;
    SizeT propsSize = kWebFileLzmaPropsSize;
    // Gives the encoder a valid address when there is no input, where data may be null.
    static const uint8_t kNothing = 0;
    SRes result = LzmaEncode(out.data() + kWebFileLzmaHeaderSize, &destLength, size != 0 ? data : &kNothing, size,
                             &props, out.data(), &propsSize, 0, nullptr, &alloc, &alloc);
    if (result != SZ_OK || propsSize != kWebFileLzmaPropsSize)
    {
        ORVEL_ERROR("LZMA compression failed (error %d)", static_cast<int>(result));
        out.clear();
        return false;
    }
    // This size is stored low byte first, unlike the web file's own fields: 1000 becomes E8 03 and
    // six zeros. The 64-bit type keeps the shifts of up to 56 bits defined where size_t has 32.
    uint64_t total = size;
    for (int i = 0; i < 8; ++i)
        out[kWebFileLzmaPropsSize + i] = static_cast<uint8_t>(total >> (8 * i));
    out.resize(kWebFileLzmaHeaderSize + destLength);
    return true;
}

// Copies the bytes, so the caller's buffer may go away afterwards. All checks come before the file
// is stored, and a refused call changes nothing.
bool WebFileWriter::AddFile(std::string_view name, const void* data, size_t size)
{
    if (name.empty() || name.find('\0') != std::string_view::npos)
    {
        ORVEL_ERROR("WebFileWriter: a contained file needs a name without zero bytes");
        return false;
    }
    if (data == nullptr && size != 0)
    {
        ORVEL_ERROR("WebFileWriter: null data for a non-empty file");
        return false;
    }
    for (const File& file : m_Files)
        if (file.name == name)
        {
            ORVEL_ERROR("WebFileWriter: the file '%.*s' was added already", static_cast<int>(name.size()), name.data());
            return false;
        }
    File& file = m_Files.emplace_back();
    file.name.assign(name.data(), name.size());
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    file.data.assign(bytes, bytes + size);
    return true;
}

// Stores the running total of files, not the level's own count: two levels of two files each give
// 2 and 4. Every stored total is therefore at least 1 and larger than the one before.
bool WebFileWriter::EndLevel()
{
    size_t previous = m_LevelFileCounts.empty() ? 0 : m_LevelFileCounts.back();
    if (m_Files.size() == previous)
    {
        ORVEL_ERROR("WebFileWriter: a level needs at least one file of its own");
        return false;
    }
    m_LevelFileCounts.push_back(m_Files.size());
    return true;
}

void WebFileWriter::SetHeaderTexts(std::string_view text1, std::string_view text2)
{
    // A zero byte would end the text early and shift every later field.
    m_HeaderText1.assign(text1.data(), text1.size());
    // Assigning from the C string keeps only what precedes the first zero byte.
    m_HeaderText1 = m_HeaderText1.c_str();
    m_HeaderText2.assign(text2.data(), text2.size());
    m_HeaderText2 = m_HeaderText2.c_str();
}

void WebFileWriter::SetCompression(int level, uint32_t dictionarySize)
{
    m_CompressionLevel = level;
    m_DictionarySize = dictionarySize;
}

// Lays out the file count, one entry per file (name, offset, size) and then the data in the same
// order. Offsets count from the start of the uncompressed payload. For files the level ends are
// taken from the same running offset, so they agree with the entries.
bool WebFileWriter::BuildPayloadData(std::vector<uint8_t>& payload, std::vector<uint32_t>& levelEnds,
                                     uint32_t& directorySize) const
{
    // Starts with the 4 bytes of the count; an entry adds its name, a zero byte and two 32-bit
    // fields, so "CAB-a" takes 14. The sums are 64-bit so that they cannot wrap before the limits
    // are tested.
    uint64_t directoryBytes = 4;
    uint64_t total = 0;
    for (const File& file : m_Files)
    {
        directoryBytes += file.name.size() + 1 + 8;
        total += file.data.size();
    }
    if (directoryBytes > kWebFileBlockSize)
    {
        ORVEL_ERROR("WebFileWriter: the directory takes %llu bytes; readers take it from the first %u",
                    static_cast<unsigned long long>(directoryBytes), kWebFileBlockSize);
        return false;
    }
    total += directoryBytes;
    // Keeps the 32-bit offsets below from overflowing and leaves some room for the header;
    // WriteToMemory checks the final size exactly.
    if (total > 0xFFFFFFFFull - 1024)
    {
        ORVEL_ERROR("WebFileWriter: the contained files exceed the format's 4 GiB");
        return false;
    }

    payload.clear();
    payload.reserve(static_cast<size_t>(total));
    AppendU32(payload, static_cast<uint32_t>(m_Files.size()));
    // The first file starts right behind the directory, which is why its size had to be known
    // before any entry is written.
    uint32_t offset = static_cast<uint32_t>(directoryBytes);
    std::vector<uint32_t> fileEnds;
    for (const File& file : m_Files)
    {
        AppendText(payload, file.name);
        AppendU32(payload, offset);
        AppendU32(payload, static_cast<uint32_t>(file.data.size()));
        offset += static_cast<uint32_t>(file.data.size());
        fileEnds.push_back(offset);
    }
    for (const File& file : m_Files)
        payload.insert(payload.end(), file.data.begin(), file.data.end());

    directorySize = static_cast<uint32_t>(directoryBytes);
    // A stored count of n means the level ends with file n - 1, a valid index because EndLevel
    // refuses empty levels. With no levels closed the list stays empty, and the test below then
    // skips back(), which needs an element.
    levelEnds.clear();
    for (size_t count : m_LevelFileCounts)
        levelEnds.push_back(fileEnds[count - 1]);
    // Files added after the last EndLevel (or all of them, without one) form the last level.
    if (levelEnds.empty() || (m_LevelFileCounts.back() < m_Files.size()))
        levelEnds.push_back(static_cast<uint32_t>(payload.size()));
    return true;
}

// Clears out first, so a failure leaves it empty, and sets outCRC only on success. The writer
// itself is not changed, so the same contents can be written in both formats.
bool WebFileWriter::WriteToMemory(Format format, dynamic_array<uint8_t>& out, uint32_t* outCRC) const
{
    out.clear();
    std::vector<uint8_t> payloadData;
    std::vector<uint32_t> levelEnds;
    uint32_t directorySize = 0;
    if (!BuildPayloadData(payloadData, levelEnds, directorySize))
        return false;
    if (m_ReadyLevelCount > levelEnds.size())
    {
        ORVEL_ERROR("WebFileWriter: %u ready levels asked for, but the file has %u levels", m_ReadyLevelCount,
                    static_cast<uint32_t>(levelEnds.size()));
        return false;
    }

    std::vector<uint8_t> compressed;
    const bool isCompressed = format == kCompressed;
    if (isCompressed &&
        !CompressLzmaAlone(payloadData.data(), payloadData.size(), m_CompressionLevel, m_DictionarySize, compressed))
        return false;
    const std::vector<uint8_t>& payload = isCompressed ? compressed : payloadData;

    std::vector<uint8_t> header;
    AppendText(header, isCompressed ? kWebFileCompressedSignature : kWebFileRawSignature);
    AppendU32(header, kFormatVersion);
    AppendText(header, m_HeaderText1);
    AppendText(header, m_HeaderText2);
    AppendU32(header, 0); // auxWord: not consulted by readers
    // Positions are kept as offsets, since later appends may move the vector's storage.
    size_t headerSizeAt = header.size();
    AppendU32(header, 0);
    AppendU32(header, m_ReadyLevelCount);
    AppendU32(header, static_cast<uint32_t>(levelEnds.size()));
    size_t levelsAt = header.size();
    for (uint32_t end : levelEnds)
    {
        AppendU32(header, 0); // patched once the header size is known
        AppendU32(header, end);
    }
    size_t fileSizeAt = header.size();
    AppendU32(header, 0);
    AppendU32(header, directorySize);
    // Pads to a multiple of 4: a header of 67 bytes becomes (67 + 3) & ~3 = 68. The padding counts
    // as part of the header size, so the payload starts right after it.
    header.resize((header.size() + 3) & ~size_t(3), 0);

    uint64_t fileSize = header.size() + payload.size();
    if (fileSize > 0xFFFFFFFFull)
    {
        ORVEL_ERROR("WebFileWriter: the web file exceeds the format's 4 GiB");
        return false;
    }
    const uint32_t headerSize = static_cast<uint32_t>(header.size());
    PatchU32(header, headerSizeAt, headerSize);
    PatchU32(header, fileSizeAt, static_cast<uint32_t>(fileSize));
    // The first number of a level is how much of the file it needs. Raw, that is the header plus
    // the payload end, such as 68 + 1068 = 1136. Compressed, payload ends do not map to places in
    // the stream, so every level asks for the whole file.
    for (size_t i = 0; i < levelEnds.size(); ++i)
        PatchU32(header, levelsAt + 8 * i, isCompressed ? static_cast<uint32_t>(fileSize) : headerSize + levelEnds[i]);

    // The two copies below fill exactly this many bytes, so nothing stays uninitialized.
    out.resize_uninitialized(static_cast<size_t>(fileSize));
    memcpy(out.data(), header.data(), header.size());
    if (!payload.empty())
        memcpy(out.data() + header.size(), payload.data(), payload.size());

    if (outCRC != nullptr)
    {
        // Covers only the contained files' bytes in the order added, not the names, directory or
        // header, so both formats give the same value.
        uint32_t crc = CRC32Begin();
        for (const File& file : m_Files)
            crc = CRC32Update(crc, file.data.data(), file.data.size());
        *outCRC = CRC32End(crc);
    }
    return true;
}

// Builds the whole file in memory first, so a refused layout never touches the disk. If only the
// disk write fails, outCRC has already been set.
bool WebFileWriter::WriteToFile(Format format, std::string_view path, uint32_t* outCRC) const
{
    dynamic_array<uint8_t> bytes(kMemFile);
    if (!WriteToMemory(format, bytes, outCRC))
        return false;
    std::string error;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error))
    {
        ORVEL_ERROR("WebFileWriter: could not write '%.*s' (%s)", static_cast<int>(path.size()), path.data(),
                    error.c_str());
        return false;
    }
    return true;
}
