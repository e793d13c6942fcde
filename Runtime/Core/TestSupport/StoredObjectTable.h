#pragma once
// The object table of a stored file as the data builder writes it (format 9: a big-endian header,
// the engine version, the build target, the type-tree flag, then the table of 20-byte rows, each a
// little-endian local id, data start, data size, type and class id), read straight from the bytes
// so that the player tests can damage one row through the real load path.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline uint32_t StoredBig32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

inline uint32_t StoredLittle32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

struct StoredObjectRow
{
    size_t offset; // of the row in the file
    uint32_t start;
    uint32_t size;
    uint16_t classID;
};

struct StoredObjectTable
{
    size_t dataOffset = 0;
    std::vector<StoredObjectRow> rows; // empty when the file is not of that layout
};

inline StoredObjectTable ReadStoredObjectTable(const std::string& bytes)
{
    StoredObjectTable table;
    if (bytes.size() < 20 || StoredBig32(bytes, 8) != 9)
        return table;
    table.dataOffset = StoredBig32(bytes, 12);
    size_t at = bytes.find('\0', 20); // the engine version
    if (at == std::string::npos || at + 17 > bytes.size())
        return table;
    at += 1 + 4 + 4 + 4; // build target, type-tree flag, 32-bit ids
    const uint32_t count = StoredLittle32(bytes, at);
    at += 4;
    for (uint32_t row = 0; row < count && at + 20 <= bytes.size(); ++row, at += 20)
        table.rows.push_back({at, StoredLittle32(bytes, at + 4), StoredLittle32(bytes, at + 8),
                              static_cast<uint16_t>(StoredLittle32(bytes, at + 16) & 0xFFFF)});
    return table;
}
