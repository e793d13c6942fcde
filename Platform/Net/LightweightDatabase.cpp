/*
 * Turns table cells and whole tables into a bit stream and back. The writing and reading functions
 * mirror each other field by field, so a change to one side needs the same change on the other. A
 * cell carries no type of its own: its column's type decides how it is decoded, which is why the
 * columns come before the rows. Readers return false at the first field that does not fit, and the
 * caller then has to discard the result.
 */
#include "Platform/Net/LightweightDatabase.h"

#include "Platform/Net/BitStream.h"

namespace LightweightDatabase
{
void WriteCell(BitStream& out, DatabaseColumnType type, const DatabaseCell& cell)
{
    switch (type)
    {
    case DatabaseColumnType::kNumeric: out.WriteDouble(cell.numeric); break;
    case DatabaseColumnType::kString: out.WriteString(cell.text, kMaxCellText); break;
    case DatabaseColumnType::kBinary:
    {
        // Clipped to the same limit that ReadCell enforces, so a longer value arrives shortened
        // instead of making the reader refuse it.
        const size_t count = cell.binary.size() < kMaxCellBinary ? cell.binary.size() : kMaxCellBinary;
        out.WriteUInt32(static_cast<uint32_t>(count));
        out.WriteBytes(cell.binary.data(), count);
        break;
    }
    }
}

bool ReadCell(BitStream& in, DatabaseColumnType type, DatabaseCell& cell)
{
    cell = DatabaseCell{};
    switch (type)
    {
    case DatabaseColumnType::kNumeric:
        if (!in.ReadDouble(cell.numeric))
            return false;
        break;
    case DatabaseColumnType::kString:
        if (!in.ReadString(cell.text, kMaxCellText))
            return false;
        break;
    case DatabaseColumnType::kBinary:
    {
        uint32_t count = 0;
        // The count is checked before the resize, so a damaged one cannot cause a large
        // allocation: 70000 exceeds 65536 and is refused, and so is 500 with 20 bytes left.
        if (!in.ReadUInt32(count) || count > kMaxCellBinary || in.GetBitsLeft() / 8 < count)
            return false;
        cell.binary.resize(count);
        if (!in.ReadBytes(cell.binary.data(), count))
            return false;
        break;
    }
    default: return false;
    }
    // Reached after a complete read, so a cell whose value failed stays marked empty.
    cell.isEmpty = false;
    return true;
}

void WriteTable(BitStream& out, const DatabaseTable& table)
{
    out.WriteUInt8(static_cast<uint8_t>(table.columns.size()));
    for (const DatabaseColumn& column : table.columns)
    {
        out.WriteString(column.name, kMaxColumnName);
        out.WriteUInt8(static_cast<uint8_t>(column.type));
    }
    out.WriteUInt32(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        out.WriteUInt32(row.rowID);
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            // A row with fewer cells than the table has columns is written as if the rest were
            // empty.
            const bool present = i < row.cells.size() && !row.cells[i].isEmpty;
            out.WriteBit(present);
            if (present)
                WriteCell(out, table.columns[i].type, row.cells[i]);
        }
    }
}

bool ReadTable(BitStream& in, DatabaseTable& table)
{
    table = DatabaseTable{};
    uint8_t columnCount = 0;
    if (!in.ReadUInt8(columnCount))
        return false;
    table.columns.resize(columnCount);
    for (DatabaseColumn& column : table.columns)
    {
        uint8_t type = 0;
        // The range check comes before the cast below, so the column type is one of the three
        // enumerators.
        if (!in.ReadString(column.name, kMaxColumnName) || !in.ReadUInt8(type) || type > 2)
            return false;
        column.type = static_cast<DatabaseColumnType>(type);
    }
    uint32_t rowCount = 0;
    if (!in.ReadUInt32(rowCount))
        return false;
    // Every row takes at least its identifier and a bit per column: a count the bytes left cannot
    // hold is damage, not a reason to reserve.
    const size_t leastRowBits = 32 + columnCount;
    // With 3 columns a row takes at least 35 bits, so 350 bits left admit at most 10 rows.
    if (rowCount > in.GetBitsLeft() / leastRowBits)
        return false;
    table.rows.resize(rowCount);
    for (DatabaseRow& row : table.rows)
    {
        if (!in.ReadUInt32(row.rowID))
            return false;
        row.cells.resize(columnCount);
        for (size_t i = 0; i < columnCount; ++i)
        {
            bool present = false;
            if (!in.ReadBit(present))
                return false;
            if (present && !ReadCell(in, table.columns[i].type, row.cells[i]))
                return false;
        }
    }
    return true;
}
} // namespace LightweightDatabase
