#pragma once
// Deterministic damage to a real built managed module, for the tests of the module check and of
// the start-up: the places a damaged module typically breaks (a table's row count, a heap's size,
// an index in a row), found by walking the file's headers the way any reader does.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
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

// The layout of the tables Module to MethodDef (0x00 to 0x06), as the row counts and the
// heap-size flags make it.
struct TableLayout
{
    size_t firstRow = 0; // the file offset of the Module row
    uint32_t rows[64] = {};
    size_t strings = 2, guids = 2, blobs = 2;

    size_t Index(int target) const { return rows[target] < 0x10000 ? 2 : 4; }
    size_t Coded(std::initializer_list<int> targets, int tagBits) const
    {
        uint32_t largest = 0;
        for (int target : targets)
            largest = std::max(largest, rows[target]);
        return largest < (1u << (16 - tagBits)) ? 2 : 4;
    }
    size_t TypeDefOrRef() const { return Coded({0x02, 0x01, 0x1B}, 2); }
    size_t RowSize(int table) const
    {
        switch (table)
        {
        case 0x00: return 2 + strings + 3 * guids;
        case 0x01: return Coded({0x00, 0x1A, 0x23, 0x01}, 2) + 2 * strings;
        case 0x02: return 4 + 2 * strings + TypeDefOrRef() + Index(0x04) + Index(0x06);
        case 0x03: return Index(0x04);
        case 0x04: return 2 + strings + blobs;
        case 0x05: return Index(0x06);
        default: return 4 + 2 + 2 + strings + blobs + Index(0x08);
        }
    }
    // The file offset of a row (from 1).
    size_t Row(int table, uint32_t row) const
    {
        size_t at = firstRow;
        for (int i = 0; i < table; ++i)
            at += RowSize(i) * rows[i];
        return at + RowSize(table) * (row - 1);
    }
};

inline TableLayout LayoutOf(const std::string& bytes)
{
    TableLayout layout;
    const size_t tables = TableStream(bytes);
    const uint8_t heapSizes = static_cast<uint8_t>(bytes[tables + 6]);
    layout.strings = (heapSizes & 1) != 0 ? 4 : 2;
    layout.guids = (heapSizes & 2) != 0 ? 4 : 2;
    layout.blobs = (heapSizes & 4) != 0 ? 4 : 2;
    uint64_t valid = 0;
    std::memcpy(&valid, bytes.data() + tables + 8, 8);
    size_t at = tables + 24;
    for (int i = 0; i < 64; ++i)
    {
        if ((valid >> i) & 1)
        {
            layout.rows[i] = Read32(bytes, at);
            at += 4;
        }
    }
    layout.firstRow = at;
    return layout;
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
// The Extends column of a TypeDef row (a TypeDefOrRef coded index, its 2 low bits the table: 0
// TypeDef, 1 TypeRef, 2 TypeSpec) set to value; it is the fourth column, behind the flags and the
// two names.
inline std::string WithTypeDefExtends(std::string bytes, uint32_t row, uint32_t value)
{
    const TableLayout layout = LayoutOf(bytes);
    const size_t at = layout.Row(0x02, row) + 4 + 2 * layout.strings;
    if (layout.TypeDefOrRef() == 2)
        Write16(bytes, at, static_cast<uint16_t>(value));
    else
        Write32(bytes, at, value);
    return bytes;
}
// The flags of a TypeDef row (its first column, 4 bytes).
inline uint32_t TypeDefFlags(const std::string& bytes, uint32_t row) { return Read32(bytes, LayoutOf(bytes).Row(0x02, row)); }
inline std::string WithTypeDefFlags(std::string bytes, uint32_t row, uint32_t flags)
{
    Write32(bytes, LayoutOf(bytes).Row(0x02, row), flags);
    return bytes;
}
// The flags of a Field row (its first column), or of a MethodDef row (its third, behind the RVA
// and the implementation flags).
inline uint16_t FieldFlags(const std::string& bytes, uint32_t row)
{
    uint16_t flags = 0;
    std::memcpy(&flags, bytes.data() + LayoutOf(bytes).Row(0x04, row), 2);
    return flags;
}
inline std::string WithFieldFlags(std::string bytes, uint32_t row, uint16_t flags)
{
    Write16(bytes, LayoutOf(bytes).Row(0x04, row), flags);
    return bytes;
}
inline uint16_t MethodFlags(const std::string& bytes, uint32_t row)
{
    uint16_t flags = 0;
    std::memcpy(&flags, bytes.data() + LayoutOf(bytes).Row(0x06, row) + 6, 2);
    return flags;
}
inline std::string WithMethodFlags(std::string bytes, uint32_t row, uint16_t flags)
{
    Write16(bytes, LayoutOf(bytes).Row(0x06, row) + 6, flags);
    return bytes;
}

// A byte of the first field signature changed (0: its kind, 1: its type).
inline std::string WithFieldSignatureByte(std::string bytes, size_t index, uint8_t value)
{
    bytes[FirstFieldSignature(bytes) + index] = static_cast<char>(value);
    return bytes;
}

// The file offset of the token of the first instruction with this one-byte opcode whose token names
// the table (0x70 for a string of #US) in the method bodies, which the compiler writes between the
// CLI header and the metadata; 0 when there is none. The first byte pattern found is taken to be
// that instruction, which holds for the opcodes of calls and string loads in the modules we build.
inline size_t CodeTokenOffset(const std::string& bytes, uint8_t opcode, uint8_t table)
{
    const size_t metadata = MetadataRoot(bytes);
    // The first section's raw data, where the import address table and the CLI header come first.
    const size_t pe = Read32(bytes, 0x3C);
    const size_t sectionTable = pe + 24 + (static_cast<uint8_t>(bytes[pe + 20]) | static_cast<uint8_t>(bytes[pe + 21]) << 8);
    const size_t firstBody = Read32(bytes, sectionTable + 20) + 8 + 72;
    for (size_t at = firstBody; at + 5 <= metadata; ++at)
        if (static_cast<uint8_t>(bytes[at]) == opcode && static_cast<uint8_t>(bytes[at + 4]) == table)
            return at + 1;
    return 0;
}
// The file offset of a row (from 1) of any table in a small module, one whose heap and table
// indices are all two bytes wide (no heap-size flag, every table below 2048 rows); 0 otherwise.
inline size_t SmallModuleRow(const std::string& bytes, int table, uint32_t row)
{
    // Each table's row size in such a module (ECMA-335 II.22), tables 0x00 to 0x2A.
    static constexpr uint8_t kRowSizes[] = {10, 6, 14, 2, 6, 2, 14, 2, 6, 4, 6, 6, 6, 4, 6, 8, 6, 2, 4, 2, 6, 4,
                                            2, 6, 6, 6, 2, 2, 8, 6, 8, 4, 22, 4, 12, 20, 6, 14, 8, 14, 12, 4, 8};
    const TableLayout layout = LayoutOf(bytes);
    if (bytes[TableStream(bytes) + 6] != 0 || table >= static_cast<int>(sizeof(kRowSizes)))
        return 0;
    size_t at = layout.firstRow;
    for (int i = 0; i < 64; ++i)
    {
        if (layout.rows[i] >= 0x800)
            return 0;
        if (i < table)
            at += static_cast<size_t>(kRowSizes[i]) * layout.rows[i];
    }
    return at + static_cast<size_t>(kRowSizes[table]) * (row - 1);
}
// The owner of a GenericParam row (its third column, a TypeOrMethodDef coded index: the row
// shifted left once, tag 0 TypeDef, 1 MethodDef) in a small module.
inline uint16_t GenericParamOwner(const std::string& bytes, uint32_t row)
{
    uint16_t owner = 0;
    std::memcpy(&owner, bytes.data() + SmallModuleRow(bytes, 0x2A, row) + 4, 2);
    return owner;
}
inline std::string WithGenericParamOwner(std::string bytes, uint32_t row, uint16_t owner)
{
    Write16(bytes, SmallModuleRow(bytes, 0x2A, row) + 4, owner);
    return bytes;
}
// The first GenericParam row that a method owns (the module's generic types may come first); 0
// when no method has one.
inline uint32_t FirstMethodGenericParamRow(const std::string& bytes)
{
    const uint32_t rows = Read32(bytes, RowCountOffset(bytes, 0x2A));
    for (uint32_t row = 1; row <= rows; ++row)
        if ((GenericParamOwner(bytes, row) & 1) != 0)
            return row;
    return 0;
}
// A type owner for the row that keeps the table sorted by owner: the TypeDef after the previous
// row's owner (TypeDef row 1 for the first row).
inline uint16_t TypeOwnerAfterPrevious(const std::string& bytes, uint32_t row)
{
    return static_cast<uint16_t>((row > 1 ? GenericParamOwner(bytes, row - 1) | 1 : 1) + 1);
}
inline std::string WithGenericParamNumber(std::string bytes, uint32_t row, uint16_t number)
{
    Write16(bytes, SmallModuleRow(bytes, 0x2A, row), number);
    return bytes;
}

// The token of that instruction set to another.
inline std::string WithCodeToken(std::string bytes, uint8_t opcode, uint8_t table, uint32_t token)
{
    Write32(bytes, CodeTokenOffset(bytes, opcode, table), token);
    return bytes;
}
} // namespace damaged_modules
