#pragma once
// Deterministic damage to a real built managed module, for the tests of the module check and of
// the start-up: the places a damaged module typically breaks (a table's row count, a heap's size,
// an index in a row), found by walking the file's headers the way any reader does.

#include <cstdint>
#include <cstring>
#include <string>

namespace damaged_modules
{
inline uint32_t Read32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
inline void Write32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }
inline void Write16(std::string& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }

// The file offsets of the metadata root, of a stream's header (its offset and size fields) and of
// the table stream; 0 when the module has none.
inline size_t MetadataRoot(const std::string& bytes)
{
    const size_t at = bytes.find("BSJB");
    return at == std::string::npos ? 0 : at;
}
inline size_t StreamHeader(const std::string& bytes, const char* name)
{
    const size_t root = MetadataRoot(bytes);
    const size_t versionLength = Read32(bytes, root + 12);
    size_t at = root + 16 + versionLength + 4;
    const size_t nameLength = std::strlen(name);
    while (at + 8 < bytes.size())
    {
        if (bytes.compare(at + 8, nameLength + 1, std::string(name, nameLength + 1)) == 0)
            return at;
        at = (at + 8 + std::strlen(bytes.data() + at + 8) + 4) & ~size_t(3);
    }
    return 0;
}
inline size_t TableStream(const std::string& bytes)
{
    return MetadataRoot(bytes) + Read32(bytes, StreamHeader(bytes, "#~"));
}
// Where the row count of a present table is stored.
inline size_t RowCountOffset(const std::string& bytes, int table)
{
    const size_t tables = TableStream(bytes);
    uint64_t valid = 0;
    std::memcpy(&valid, bytes.data() + tables + 8, 8);
    int before = 0;
    for (int i = 0; i < table; ++i)
        before += (valid >> i) & 1 ? 1 : 0;
    return tables + 24 + 4 * static_cast<size_t>(before);
}
// The first row of the first table (the Module table), right after the row counts.
inline size_t FirstRow(const std::string& bytes)
{
    const size_t tables = TableStream(bytes);
    uint64_t valid = 0;
    std::memcpy(&valid, bytes.data() + tables + 8, 8);
    int present = 0;
    for (int i = 0; i < 64; ++i)
        present += (valid >> i) & 1 ? 1 : 0;
    return tables + 24 + 4 * static_cast<size_t>(present);
}

// The file offset of the first two-byte field signature in #Blob (0x06 and a primitive type), the
// kind the fields of primitive types share; 0 when there is none.
inline size_t FirstFieldSignature(const std::string& bytes)
{
    const size_t blob = MetadataRoot(bytes) + Read32(bytes, StreamHeader(bytes, "#Blob"));
    const size_t end = blob + Read32(bytes, StreamHeader(bytes, "#Blob") + 4);
    for (size_t at = blob + 1; at < end && (static_cast<uint8_t>(bytes[at]) & 0x80) == 0; at += 1 + static_cast<uint8_t>(bytes[at]))
    {
        if (bytes[at] == 2 && bytes[at + 1] == 0x06 && bytes[at + 2] >= 0x02 && bytes[at + 2] <= 0x0E)
            return at + 1;
    }
    return 0;
}

// The damages. Each keeps the file readable and every other byte as built.
inline std::string WithRowCount(std::string bytes, int table, uint32_t rows)
{
    Write32(bytes, RowCountOffset(bytes, table), rows);
    return bytes;
}
inline std::string WithStreamSize(std::string bytes, const char* stream, uint32_t size)
{
    Write32(bytes, StreamHeader(bytes, stream) + 4, size);
    return bytes;
}
inline std::string WithStreamOffset(std::string bytes, const char* stream, uint32_t offset)
{
    Write32(bytes, StreamHeader(bytes, stream), offset);
    return bytes;
}
// The Module row's name (a #Strings index, 2 bytes in a small module) set past the heap.
inline std::string WithModuleNameIndex(std::string bytes, uint16_t index)
{
    Write16(bytes, FirstRow(bytes) + 2, index);
    return bytes;
}
// A byte of the first field signature changed (0: its kind, 1: its type).
inline std::string WithFieldSignatureByte(std::string bytes, size_t index, uint8_t value)
{
    bytes[FirstFieldSignature(bytes) + index] = static_cast<char>(value);
    return bytes;
}
} // namespace damaged_modules
