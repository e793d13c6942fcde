#pragma once
// The networking kit's lightweight database as its clients see it: a table service on a remote
// peer. Each table has columns (name, type) and rows of cells; clients update one row at a time
// and query whole tables. This file holds the cell values, the update-row and query-table
// requests and the table form in which query results come back.
//
// Cell encoding in a bit stream, by column type: numeric a 64-bit double; string a string (at
// most kMaxCellText bytes); binary a 32-bit byte count and the bytes (at most kMaxCellBinary).
// Table form: column count (8 bits), per column its name (at most kMaxColumnName) and type (8
// bits); row count (32 bits), per row its identifier (32 bits) and per column a has-value bit
// followed by the value. ReadTable checks every count against the bytes left, so a damaged table
// is refused whole rather than read past its end.

#include <cstdint>
#include <string>
#include <vector>

class BitStream;

enum class DatabaseColumnType : uint8_t
{
    kNumeric = 0,
    kString = 1,
    kBinary = 2,
};

struct DatabaseCell
{
    bool isEmpty = true;
    double numeric = 0.0;
    std::string text;
    std::vector<uint8_t> binary;
};

// One cell of an update-row request: the value, its column's type and name.
struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseColumnType type = DatabaseColumnType::kNumeric;
    DatabaseCell value;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseColumnType type = DatabaseColumnType::kNumeric;
};

struct DatabaseRow
{
    uint32_t rowID = 0;
    std::vector<DatabaseCell> cells; // one per column
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
};

namespace LightweightDatabase
{
inline constexpr uint8_t kUpdateRowMessage = 76;
inline constexpr uint8_t kQueryTableMessage = 75;
inline constexpr uint8_t kQueryResultMessage = 78;
inline constexpr uint8_t kUnknownTableMessage = 79;
inline constexpr uint8_t kIncorrectPasswordMessage = 80;
inline constexpr size_t kMaxTableName = 32;
inline constexpr size_t kMaxPassword = 32;
inline constexpr size_t kMaxColumnName = 64;
inline constexpr size_t kMaxQueryColumnName = 256;
inline constexpr size_t kMaxCellText = 4096;
inline constexpr size_t kMaxCellBinary = 65536;

void WriteCell(BitStream& out, DatabaseColumnType type, const DatabaseCell& cell);
bool ReadCell(BitStream& in, DatabaseColumnType type, DatabaseCell& cell);
void WriteTable(BitStream& out, const DatabaseTable& table);
// False, and the table left in a partial state, for a damaged or truncated table.
bool ReadTable(BitStream& in, DatabaseTable& table);
} // namespace LightweightDatabase
