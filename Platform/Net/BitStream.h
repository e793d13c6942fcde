#pragma once
// BitStream: the networking kit's message body, written and read bit by bit.
//
// Single bits and whole values are packed with no padding between them; a value of more than 8
// bits is written in network byte order (most significant byte first); a value of 8 bits or
// fewer is its bits, most significant first. Strings are written as a 16-bit byte count and their
// bytes, cut to the maximum length the message gives. Reads never go past the end: a read that
// would returns false and leaves the value as it was, and every later read fails as well.
//
//     BitStream out;
//     out.WriteUInt8(76); out.WriteBit(false); out.WriteString("Dance", 32);
//     BitStream in(out.GetData(), out.GetByteCount());
//     uint8_t id; bool flag; std::string name;
//     if (!in.ReadUInt8(id) || !in.ReadBit(flag) || !in.ReadString(name, 32)) ... damaged ...

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class BitStream
{
public:
    BitStream() = default;
    // A stream to read: the bytes are copied.
    BitStream(const uint8_t* data, size_t byteCount);

    void WriteBit(bool bit);
    // The low bitCount bits of value (1 to 64), most significant first.
    void WriteBits(uint64_t value, int bitCount);
    void WriteUInt8(uint8_t value) { WriteBits(value, 8); }
    void WriteUInt16(uint16_t value) { WriteBits(value, 16); }
    void WriteUInt32(uint32_t value) { WriteBits(value, 32); }
    void WriteDouble(double value);
    void WriteBytes(const uint8_t* data, size_t count);
    // At most maxLength bytes of the text.
    void WriteString(std::string_view text, size_t maxLength);

    bool ReadBit(bool& bit);
    bool ReadBits(uint64_t& value, int bitCount);
    bool ReadUInt8(uint8_t& value);
    bool ReadUInt16(uint16_t& value);
    bool ReadUInt32(uint32_t& value);
    bool ReadDouble(double& value);
    bool ReadBytes(uint8_t* data, size_t count);
    // Fails for a count beyond maxLength as well as for a stream that ends too soon.
    bool ReadString(std::string& text, size_t maxLength);

    // Skips whole bytes (the message identifier, say); false past the end.
    bool SkipBytes(size_t count);

    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetByteCount() const { return (m_BitsWritten + 7) / 8; }
    size_t GetBitsWritten() const { return m_BitsWritten; }
    size_t GetBitsLeft() const { return m_BitsWritten > m_ReadBit ? m_BitsWritten - m_ReadBit : 0; }
    // Whether a read ran past the end.
    bool HasFailed() const { return m_Failed; }

private:
    std::vector<uint8_t> m_Data;
    size_t m_BitsWritten = 0;
    size_t m_ReadBit = 0;
    bool m_Failed = false;
};
