// Fuzzes the web-file readers: the incremental header parser, the directory reader, the LZMA
// decoder and the whole-file read. The first input byte chooses how the rest is presented:
//   0: the bytes are the whole file;
//   1: the bytes are the payload data of a well-formed "OrvelRaw" header (drives the directory);
//   2: the bytes are the LZMA stream of a well-formed "OrvelWeb" header (drives the decoder);
// its high bits pick a cut for the incremental-parse check. Properties: the parser never reads past
// the bytes it is given (the sanitizer watches) and a parse that completes on a prefix gives the
// same fields as one over all of it, and every field of a complete header lies in the format's
// range; the directory reader never yields an entry whose end wraps; a successful read keeps every
// entry and level inside the payload it decoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/WebFile.h"

namespace
{
// Decoded payloads stay small, so a stream that claims gigabytes cannot stall the run.
constexpr uint32_t kMaxPayload = 64u << 10;

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> WrapInHeader(bool compressed, const uint8_t* payload, size_t size)
{
    std::vector<uint8_t> out;
    const char* signature = compressed ? kWebFileCompressedSignature : kWebFileRawSignature;
    out.insert(out.end(), signature, signature + 9);
    AppendU32(out, 3);
    const char texts[] = "web-3\0" "4.5.3f3";
    out.insert(out.end(), texts, texts + sizeof(texts));
    AppendU32(out, 0);
    const uint32_t headerSize = 9 + 4 + sizeof(texts) + 4 + 4 + 4 + 4 + 8 + 4 + 4;
    AppendU32(out, headerSize);
    AppendU32(out, 1);
    AppendU32(out, 1);
    AppendU32(out, 0);
    // A compressed payload's decoded size is not known here: a level ending at 0 always fits it.
    AppendU32(out, compressed ? 0u : static_cast<uint32_t>(size));
    AppendU32(out, static_cast<uint32_t>(headerSize + size));
    AppendU32(out, 0);
    out.insert(out.end(), payload, payload + size);
    return out;
}

bool SameHeader(const WebFileHeader& a, const WebFileHeader& b)
{
    if (a.formatVersion != b.formatVersion || a.headerText1 != b.headerText1 || a.headerText2 != b.headerText2 ||
        a.auxWord != b.auxWord || a.headerSize != b.headerSize || a.fileSize != b.fileSize ||
        a.readyLevelCount != b.readyLevelCount || a.compressed != b.compressed || a.levels.size() != b.levels.size())
        return false;
    for (size_t i = 0; i < a.levels.size(); ++i)
        if (a.levels[i].first != b.levels[i].first || a.levels[i].payloadEnd != b.levels[i].payloadEnd)
            return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartRuntimeForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] & 3;
    const uint8_t cutChoice = data[0] >> 2;
    ++data;
    --size;

    // Copies into exact-size heap blocks so the sanitizer sees every read past the end.
    std::vector<uint8_t> file;
    // Mode 2 keeps the literal-context settings small (see TameLzmaProperties).
    std::vector<uint8_t> stream;
    if (mode == 2 && size > 0 && data[0] < 225)
    {
        stream.assign(data, data + size);
        stream[0] = TameLzmaProperties(stream[0]);
        data = stream.data();
    }
    if (mode == 1 || mode == 2)
        file = WrapInHeader(mode == 2, data, size);
    else
        file.assign(data, data + size);
    const uint8_t* begin = file.data();
    const uint8_t* end = begin + file.size();

    WebFileHeader full;
    std::string headerError;
    WebFileParseResult fullResult = ParseWebFileHeader(full, begin, end, &headerError);
    if (fullResult == WebFileParseResult::Complete)
    {
        // Every field the parser accepts is inside what the format allows.
        FuzzCheck(full.headerSize <= file.size() && full.readyLevelCount <= full.levels.size() && full.complete);
        FuzzCheck(headerError.empty() && !full.levels.empty());
        FuzzCheck(full.formatVersion >= kWebFileMinFormatVersion && full.formatVersion <= kWebFileMaxFormatVersion);
        FuzzCheck(full.formatVersion < 2 || full.fileSize >= full.headerSize);
        for (size_t i = 1; i < full.levels.size(); ++i)
            FuzzCheck(full.levels[i - 1].payloadEnd <= full.levels[i].payloadEnd);
        if (!full.compressed && full.fileSize != 0)
            FuzzCheck(full.levels.back().payloadEnd <= full.fileSize - full.headerSize);
    }

    size_t cut = file.empty() ? 0 : (file.size() * cutChoice) / 63;
    std::vector<uint8_t> prefix(begin, begin + cut);
    WebFileHeader partial;
    WebFileParseResult partialResult = ParseWebFileHeader(partial, prefix.data(), prefix.data() + prefix.size());
    if (partialResult == WebFileParseResult::Complete)
        FuzzCheck(fullResult == WebFileParseResult::Complete && SameHeader(partial, full));
    if (partialResult == WebFileParseResult::Invalid)
        FuzzCheck(fullResult == WebFileParseResult::Invalid);

    // The directory reader straight over the bytes (as if they were payload data).
    dynamic_array<WebFileDirectoryEntry> directory;
    std::string error;
    ReadWebFileDirectory(data, size, directory, error);
    for (const WebFileDirectoryEntry& entry : directory)
        FuzzCheck(uint64_t(entry.offset) + entry.size <= 0xFFFFFFFFull);

    // The whole-file read, with a CRC taken from the input so both outcomes of the test occur.
    uint32_t expectedCRC = size >= 4 ? (uint32_t(data[size - 4]) << 24 | uint32_t(data[size - 3]) << 16 |
                                        uint32_t(data[size - 2]) << 8 | data[size - 1])
                                     : 0;
    WebFileContents contents;
    if (ReadWebFile(begin, file.size(), expectedCRC & 0xFF000000u ? expectedCRC : 0, contents, error, kMaxPayload))
    {
        FuzzCheck(contents.payloadSize <= kMaxPayload);
        FuzzCheck(contents.header.levels.back().payloadEnd <= contents.payloadSize);
        FuzzCheck(contents.header.fileSize == 0 || contents.header.fileSize == file.size());
        for (size_t i = 0; i < contents.entries.size(); ++i)
        {
            const FileEntry& entry = contents.entries[i];
            FuzzCheck(entry.start <= entry.end && entry.end <= contents.payloadSize);
            dynamic_array<uint8_t> bytes;
            FuzzCheck(contents.GetEntryData(i, bytes) && bytes.size() == entry.end - entry.start);
        }
    }
    else
        FuzzCheck(!error.empty());
    return 0;
}
