#pragma once
// Byte-level writer of web files for the tests. Unlike the data builder's writer (Tools/, which
// the runtime tests cannot link) it lets a test set every field on its own, including the wrong
// ones: signature, version, level table, file size, filler, gaps between files, hand-made
// directories. The LZMA stream is made with the SDK's encoder in the LZMA-alone layout.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "LzmaEnc.h"
#include "Runtime/Serialization/WebFile.h"

namespace webfiletest
{
inline void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void AppendText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

struct DirectoryRecord
{
    std::string name;
    uint32_t offset;
    uint32_t size;
};

inline std::vector<uint8_t> MakeDirectory(const std::vector<DirectoryRecord>& records)
{
    std::vector<uint8_t> out;
    AppendU32(out, static_cast<uint32_t>(records.size()));
    for (const DirectoryRecord& record : records)
    {
        AppendText(out, record.name);
        AppendU32(out, record.offset);
        AppendU32(out, record.size);
    }
    return out;
}

struct Entry
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Deterministic, mildly compressible bytes of the given size.
inline std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>((i % 64 < 40) ? ('a' + (i / 64) % 26) : (state >> 24));
    }
    return out;
}

// Incompressible bytes of the given size (a plain linear congruential sequence).
inline std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes)
    {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// A contained file's bytes read through its entry's block table.
inline std::vector<uint8_t> EntryBytes(const FileEntry& entry)
{
    std::vector<uint8_t> out;
    for (uint32_t i = entry.start; i < entry.end; ++i)
        out.push_back(entry.blocks[i / kWebFileBlockSize][i % kWebFileBlockSize]);
    return out;
}

// The CRC a web file of these entries expects (over the files' bytes in order).
inline uint32_t CRCOfEntries(const std::vector<Entry>& entries)
{
    uint32_t crc = CRC32Begin();
    for (const Entry& entry : entries)
        crc = CRC32Update(crc, entry.bytes.data(), entry.bytes.size());
    return CRC32End(crc);
}

// Payload data: the directory, then each file, with `gap` filler bytes (0xEE) between files.
// records receives the directory as written.
inline std::vector<uint8_t> MakePayloadData(const std::vector<Entry>& entries, uint32_t gap = 0,
                                            std::vector<DirectoryRecord>* records = nullptr)
{
    std::vector<DirectoryRecord> directory;
    for (const Entry& entry : entries)
        directory.push_back({entry.name, 0, static_cast<uint32_t>(entry.bytes.size())});
    uint32_t position = static_cast<uint32_t>(MakeDirectory(directory).size());
    for (DirectoryRecord& record : directory)
    {
        record.offset = position;
        position += record.size + gap;
    }
    std::vector<uint8_t> out = MakeDirectory(directory);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        out.insert(out.end(), entries[i].bytes.begin(), entries[i].bytes.end());
        if (i + 1 < entries.size())
            out.insert(out.end(), gap, 0xEE);
    }
    if (records != nullptr)
        *records = directory;
    return out;
}

inline void* TestLzmaAlloc(void*, size_t size) { return malloc(size); }
inline void TestLzmaFree(void*, void* address) { free(address); }

// LZMA-alone: 5 property bytes, the 8-byte little-endian size, the compressed data.
inline std::vector<uint8_t> CompressLzmaAlone(const std::vector<uint8_t>& data, uint32_t dictionarySize = 1u << 20)
{
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = 5;
    props.dictSize = dictionarySize;
    props.numThreads = 1;
    ISzAlloc alloc = {&TestLzmaAlloc, &TestLzmaFree};
    std::vector<uint8_t> out(13 + data.size() + data.size() / 3 + 256);
    SizeT destLength = out.size() - 13;
    SizeT propsSize = 5;
    SRes result = LzmaEncode(out.data() + 13, &destLength, data.data(), data.size(), &props, out.data(), &propsSize, 0,
                             nullptr, &alloc, &alloc);
    if (result != SZ_OK)
        return {};
    uint64_t size = data.size();
    for (int i = 0; i < 8; ++i)
        out[5 + i] = static_cast<uint8_t>(size >> (8 * i));
    out.resize(13 + destLength);
    return out;
}

struct Layout
{
    bool compressed = true;
    std::string signature; // empty: "OrvelWeb" or "OrvelRaw" after `compressed`
    uint32_t formatVersion = 3;
    std::string text1 = "web-3";
    std::string text2 = "4.5.3f3";
    uint32_t auxWord = 0;
    uint32_t readyLevelCount = 1;
    std::vector<std::pair<uint32_t, uint32_t>> levels; // empty: one level ending at the payload size
    uint32_t filler = 0;                               // extra bytes between the last field and headerSize
    bool overrideFileSize = false;
    uint32_t fileSize = 0;
    bool overrideDirectorySize = false;
    uint32_t directorySize = 0;
};

// Byte length of the directory at the start of payload data, as far as the bytes hold it.
inline uint32_t MeasureDirectory(const std::vector<uint8_t>& payloadData)
{
    auto readU32 = [&payloadData](size_t at) {
        return (uint32_t(payloadData[at]) << 24) | (uint32_t(payloadData[at + 1]) << 16) |
               (uint32_t(payloadData[at + 2]) << 8) | uint32_t(payloadData[at + 3]);
    };
    if (payloadData.size() < 4)
        return static_cast<uint32_t>(payloadData.size());
    uint32_t count = readU32(0);
    size_t at = 4;
    for (uint32_t i = 0; i < count && at < payloadData.size(); ++i)
    {
        while (at < payloadData.size() && payloadData[at] != 0)
            ++at;
        at += 9;
    }
    return static_cast<uint32_t>(at < payloadData.size() ? at : payloadData.size());
}

// The whole file around payload data (compressed first when the layout says so).
inline std::vector<uint8_t> MakeWebFile(const Layout& layout, const std::vector<uint8_t>& payloadData)
{
    std::vector<uint8_t> payload = layout.compressed ? CompressLzmaAlone(payloadData) : payloadData;
    std::vector<std::pair<uint32_t, uint32_t>> levels = layout.levels;
    if (levels.empty())
        levels.push_back({0, static_cast<uint32_t>(payloadData.size())});

    std::vector<uint8_t> header;
    AppendText(header, layout.signature.empty() ? (layout.compressed ? "OrvelWeb" : "OrvelRaw") : layout.signature);
    AppendU32(header, layout.formatVersion);
    AppendText(header, layout.text1);
    AppendText(header, layout.text2);
    AppendU32(header, layout.auxWord);
    size_t headerSizeAt = header.size();
    AppendU32(header, 0);
    AppendU32(header, layout.readyLevelCount);
    AppendU32(header, static_cast<uint32_t>(levels.size()));
    for (const auto& level : levels)
    {
        AppendU32(header, level.first);
        AppendU32(header, level.second);
    }
    size_t fileSizeAt = header.size();
    if (layout.formatVersion >= 2)
        AppendU32(header, 0);
    if (layout.formatVersion >= 3)
        AppendU32(header, layout.overrideDirectorySize ? layout.directorySize : MeasureDirectory(payloadData));
    header.insert(header.end(), layout.filler, 0);

    uint32_t headerSize = static_cast<uint32_t>(header.size());
    uint32_t fileSize = layout.overrideFileSize ? layout.fileSize : static_cast<uint32_t>(header.size() + payload.size());
    auto patch = [&header](size_t at, uint32_t value) {
        header[at] = static_cast<uint8_t>(value >> 24);
        header[at + 1] = static_cast<uint8_t>(value >> 16);
        header[at + 2] = static_cast<uint8_t>(value >> 8);
        header[at + 3] = static_cast<uint8_t>(value);
    };
    patch(headerSizeAt, headerSize);
    if (layout.formatVersion >= 2)
        patch(fileSizeAt, fileSize);
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
}
} // namespace webfiletest
