// Fuzzes the memory file streams as a download drives them: fuzzed payload bytes written in fuzzed
// pieces, the directory read while they arrive and at the end. Input layout:
//   byte 0: bit 0 picks the kind (1 LZMA, 0 plain), the other bits seed the piece sizes;
//   bytes 1-2 (plain only): the expected size, big-endian (0: unknown, the storage grows);
//   the rest: the payload. LZMA headers are tamed so that a run stays small: the claimed size
//   keeps only its low 20 bits and the literal-context settings stay small (see below).
// Properties: nothing is read or written outside the storage (the sanitizer watches), the
// processed size of an LZMA stream never passes its total, and every listed entry is complete
// (its end within the data held) and readable through its block table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzSupport.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/WebFile.h"

namespace
{
void CheckEntries(const FileStream& stream, uint32_t held)
{
    dynamic_array<FileEntry> entries(kMemFile);
    stream.CopyEntries(entries);
    for (const FileEntry& entry : entries)
    {
        FuzzCheck(entry.start <= entry.end && entry.end <= held && entry.blocks != nullptr);
        // A complete file has every block it spans; touch bytes through the table, the way the
        // CRC test and the bundle reader do.
        volatile uint8_t sink = 0;
        for (uint32_t i = entry.start; i < entry.end; i = (i + 997 < entry.end || i + 1 == entry.end) ? i + 997 : entry.end - 1)
        {
            const uint8_t* block = entry.blocks[i / kWebFileBlockSize];
            FuzzCheck(block != nullptr);
            sink = sink + block[i % kWebFileBlockSize];
        }
    }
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
    const bool compressed = (data[0] & 1) != 0;
    uint32_t random = data[0] * 2654435761u + 1;
    ++data;
    --size;

    CompressedFileStreamMemory compressedStream;
    UncompressedFileStream plainStream;
    FileStream* stream = &plainStream;
    std::vector<uint8_t> payload;
    if (compressed)
    {
        payload.assign(data, data + size);
        if (payload.size() >= kWebFileLzmaHeaderSize)
        {
            payload[7] &= 0x0F;
            payload[8] = 0;
            payload[0] = TameLzmaProperties(payload[0]);
        }
        stream = &compressedStream;
    }
    else
    {
        if (size < 2)
            return 0;
        plainStream.SetExpectedSize((uint32_t(data[0]) << 8 | data[1]) * 37u);
        payload.assign(data + 2, data + size);
    }

    size_t at = 0;
    int writes = 0;
    while (at < payload.size())
    {
        random = random * 1103515245u + 12345u;
        size_t piece = (random >> 16) % 4096 + 1;
        if (at == 0 && compressed && piece < kWebFileLzmaHeaderSize && (random & 0x100) != 0)
            piece = kWebFileLzmaHeaderSize;
        if (piece > payload.size() - at)
            piece = payload.size() - at;
        // An exact-size copy, so the sanitizer sees any read past the piece.
        std::vector<uint8_t> bytes(payload.begin() + at, payload.begin() + at + piece);
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        at += piece;
        if (compressed)
            FuzzCheck(stream->GetProcessedSize() <= stream->GetTotalSize());
        if (++writes % 3 == 0)
        {
            bool hadError = stream->HasError();
            stream->TryReadDirectory(true);
            FuzzCheck(stream->HasError() == hadError); // a read during the download sets no error
            CheckEntries(*stream, compressed ? stream->GetProcessedSize() : plainStream.GetBlocks().GetTotalSize());
        }
    }
    stream->Finish();
    uint32_t held = compressed ? stream->GetProcessedSize() : plainStream.GetBlocks().GetTotalSize();
    CheckEntries(*stream, held);
    return 0;
}
