#pragma once
// A byte-level writer of serialized files for the reader's tests: every header and metadata field
// is set by hand, so that a test can lay out any version and byte order and break any field on
// purpose. Object bytes are given ready-made (the tests make them with the write pass).
//
// Versions 0 and 2 to 8 put the metadata (endianness byte first) at the end; version 9 puts it
// behind the header and the object data at dataOffset. Row byte starts are given relative to the
// data area; Build() lays the data out and fills them unless a row sets its own.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

struct TestFileRow
{
    int32_t localID = 0;
    std::vector<uint8_t> bytes; // the object's data (placed by Build)
    int16_t classID = 0;
    int32_t typeID = -1;        // -1: the class ID
    int16_t isDestroyed = 0;
    std::optional<int32_t> byteStart; // overrides the placed start (relative to the data area)
    std::optional<int32_t> byteSize;  // overrides the byte count
    uint32_t highWord = 0;            // the other half of a 64-bit local ID
};

struct TestFileExternal
{
    std::string path;
    uint32_t guid[4] = {0, 0, 0, 0};
    int32_t type = 0;
};

struct TestFileLayout
{
    uint32_t version = 9;
    uint8_t endianness = 0;
    std::string engineVersion = "4.5.3f3";
    int32_t buildTarget = 9;
    int32_t typeTreeFlag = 0;
    int32_t bigIDFlag = 0;
    std::vector<TestFileRow> rows;
    std::vector<TestFileExternal> externals;
    std::string userInformation;
    // Breakage: counts written instead of the real ones, header words replaced, metadata cut.
    std::optional<int32_t> objectCount;
    std::optional<int32_t> externalCount;
    std::optional<uint32_t> metadataSize;
    std::optional<uint32_t> fileSize;
    std::optional<uint32_t> dataOffset;
    size_t metadataCut = 0; // bytes dropped from the end of the metadata
};

class TestFileBytes
{
public:
    explicit TestFileBytes(bool bigEndian) : m_BigEndian(bigEndian) {}
    void U8(uint8_t v) { m_Bytes.push_back(v); }
    void U16(uint16_t v)
    {
        if (m_BigEndian)
            v = __builtin_bswap16(v);
        Raw(&v, 2);
    }
    void U32(uint32_t v)
    {
        if (m_BigEndian)
            v = __builtin_bswap32(v);
        Raw(&v, 4);
    }
    void String(const std::string& s) { Raw(s.c_str(), s.size() + 1); }
    void Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), p, p + size);
    }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    bool m_BigEndian;
    std::vector<uint8_t> m_Bytes;
};

inline void PutBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value >> 24);
    bytes[at + 1] = uint8_t(value >> 16);
    bytes[at + 2] = uint8_t(value >> 8);
    bytes[at + 3] = uint8_t(value);
}

inline std::vector<uint8_t> BuildTestFile(const TestFileLayout& layout)
{
    const bool big = layout.endianness == 1;
    // Object data, each object 8-byte aligned inside the data area.
    std::vector<uint8_t> data;
    std::vector<int32_t> starts;
    for (const TestFileRow& row : layout.rows)
    {
        data.resize((data.size() + 7) / 8 * 8, 0);
        starts.push_back(static_cast<int32_t>(data.size()));
        data.insert(data.end(), row.bytes.begin(), row.bytes.end());
    }

    TestFileBytes md(big);
    const uint32_t v = layout.version;
    if (v >= 7)
        md.String(layout.engineVersion);
    if (v >= 8)
        md.U32(static_cast<uint32_t>(layout.buildTarget));
    md.U32(static_cast<uint32_t>(layout.typeTreeFlag));
    if (v >= 7)
        md.U32(static_cast<uint32_t>(layout.bigIDFlag));
    md.U32(static_cast<uint32_t>(layout.objectCount.value_or(static_cast<int32_t>(layout.rows.size()))));
    // Old layouts count object positions from the file start, behind the 20-byte header.
    const int32_t base = v == 9 ? 0 : 20;
    for (size_t i = 0; i < layout.rows.size(); ++i)
    {
        const TestFileRow& row = layout.rows[i];
        if (layout.bigIDFlag != 0)
        {
            // The low word comes first in a little-endian file, second in a big-endian one.
            md.U32(big ? row.highWord : static_cast<uint32_t>(row.localID));
            md.U32(big ? static_cast<uint32_t>(row.localID) : row.highWord);
        }
        else
        {
            md.U32(static_cast<uint32_t>(row.localID));
        }
        md.U32(static_cast<uint32_t>(row.byteStart.value_or(starts[i]) + (row.byteStart ? 0 : base)));
        md.U32(static_cast<uint32_t>(row.byteSize.value_or(static_cast<int32_t>(row.bytes.size()))));
        md.U32(static_cast<uint32_t>(row.typeID == -1 ? row.classID : row.typeID));
        md.U16(static_cast<uint16_t>(row.classID));
        md.U16(static_cast<uint16_t>(row.isDestroyed));
    }
    md.U32(static_cast<uint32_t>(layout.externalCount.value_or(static_cast<int32_t>(layout.externals.size()))));
    for (const TestFileExternal& external : layout.externals)
    {
        if (v >= 5)
        {
            if (v >= 6)
                md.String("");
            for (uint32_t word : external.guid)
                md.U32(word);
            md.U32(static_cast<uint32_t>(external.type));
        }
        md.String(external.path);
    }
    if (v >= 5)
        md.String(layout.userInformation);
    std::vector<uint8_t> metadata = md.Bytes();
    metadata.resize(metadata.size() - std::min(layout.metadataCut, metadata.size()));

    std::vector<uint8_t> file(20, 0);
    uint32_t metadataSize = 0;
    uint32_t dataOffset = 0;
    if (v == 9)
    {
        metadataSize = static_cast<uint32_t>(metadata.size());
        file.insert(file.end(), metadata.begin(), metadata.end());
        file.resize((file.size() + 15) / 16 * 16, 0);
        dataOffset = static_cast<uint32_t>(file.size());
        file.insert(file.end(), data.begin(), data.end());
        file[16] = layout.endianness;
    }
    else
    {
        file.insert(file.end(), data.begin(), data.end());
        metadataSize = static_cast<uint32_t>(metadata.size() + 1);
        file.push_back(layout.endianness);
        file.insert(file.end(), metadata.begin(), metadata.end());
    }
    PutBigEndian32(file, 0, layout.metadataSize.value_or(metadataSize));
    PutBigEndian32(file, 4, layout.fileSize.value_or(static_cast<uint32_t>(file.size())));
    PutBigEndian32(file, 8, layout.version);
    PutBigEndian32(file, 12, layout.dataOffset.value_or(dataOffset));
    return file;
}
