/*
 * Packs values into a byte vector without padding, filling each byte from its top bit, and reads
 * them back in the same order. Writing and reading have separate bit positions, so one stream can
 * do both, and the reader has to ask for the same widths in the same order as the writer. Reads
 * check the bits left before they move, and a failure sets a flag that makes later reads fail, so
 * a caller can test the last result alone.
 */
#include "Platform/Net/BitStream.h"

#include <cstring>

// All the bytes given count as written, so reading starts at the first bit and later writes are
// added behind them.
BitStream::BitStream(const uint8_t* data, size_t byteCount) : m_Data(data, data + byteCount), m_BitsWritten(byteCount * 8) {}

void BitStream::WriteBit(bool bit)
{
    const size_t byte = m_BitsWritten / 8;
    if (byte >= m_Data.size())
        m_Data.push_back(0);
    // Bit 10 lands in byte 1 under mask 0x80 >> 2 = 0x20. A zero bit needs no store, because new
    // bytes are added as 0.
    if (bit)
        m_Data[byte] = static_cast<uint8_t>(m_Data[byte] | (0x80u >> (m_BitsWritten % 8)));
    ++m_BitsWritten;
}

// Example: the 5 bits 10110 written at bit 6. The current byte has room for 2 and takes 10 in its
// lowest bits; the next byte takes 110 shifted up by 5, which is 0xC0. A count of 0 writes
// nothing.
void BitStream::WriteBits(uint64_t value, int bitCount)
{
    // A byte at a time: as many of the value's next bits as the current byte has room for.
    int remaining = bitCount;
    while (remaining > 0)
    {
        const size_t byte = m_BitsWritten / 8;
        if (byte >= m_Data.size())
            m_Data.push_back(0);
        const int room = 8 - static_cast<int>(m_BitsWritten % 8);
        const int take = remaining < room ? remaining : room;
        const unsigned bits = static_cast<unsigned>((value >> (remaining - take)) & ((1u << take) - 1u));
        m_Data[byte] = static_cast<uint8_t>(m_Data[byte] | (bits << (room - take)));
        remaining -= take;
        m_BitsWritten += static_cast<size_t>(take);
    }
}

// The double's bit pattern is copied as it is, so the value comes back exactly.
void BitStream::WriteDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteBits(bits, 64);
}

void BitStream::WriteBytes(const uint8_t* data, size_t count)
{
    // On a byte boundary the vector holds exactly m_BitsWritten / 8 bytes, so a block can be
    // appended at its end. Otherwise each byte is split across two.
    if (m_BitsWritten % 8 == 0)
    {
        m_Data.insert(m_Data.end(), data, data + count);
        m_BitsWritten += count * 8;
        return;
    }
    for (size_t i = 0; i < count; ++i)
        WriteBits(data[i], 8);
}

// The text is cut to maxLength and then to 65535, the most the 16-bit count can hold. The cut is
// made by bytes and may split a multi-byte character.
void BitStream::WriteString(std::string_view text, size_t maxLength)
{
    const size_t count = text.size() < maxLength ? text.size() : maxLength;
    WriteUInt16(static_cast<uint16_t>(count > 0xFFFFu ? 0xFFFFu : count));
    WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), count > 0xFFFFu ? 0xFFFFu : count);
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_Failed || m_ReadBit >= m_BitsWritten)
    {
        m_Failed = true;
        return false;
    }
    bit = (m_Data[m_ReadBit / 8] & (0x80u >> (m_ReadBit % 8))) != 0;
    ++m_ReadBit;
    return true;
}

// The length is checked first, so a failed read takes no bits and leaves value unchanged.
bool BitStream::ReadBits(uint64_t& value, int bitCount)
{
    if (m_Failed || GetBitsLeft() < static_cast<size_t>(bitCount))
    {
        m_Failed = true;
        return false;
    }
    // A byte at a time: as many of the wanted bits as the current byte still holds.
    uint64_t result = 0;
    int remaining = bitCount;
    while (remaining > 0)
    {
        const int left = 8 - static_cast<int>(m_ReadBit % 8);
        const int take = remaining < left ? remaining : left;
        const unsigned bits = (static_cast<unsigned>(m_Data[m_ReadBit / 8]) >> (left - take)) & ((1u << take) - 1u);
        // Earlier bits move up to make room: reading 10 and then 110 gives 10 << 3 | 110 = 10110.
        result = (result << take) | bits;
        remaining -= take;
        m_ReadBit += static_cast<size_t>(take);
    }
    value = result;
    return true;
}

bool BitStream::ReadUInt8(uint8_t& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 8))
        return false;
    value = static_cast<uint8_t>(bits);
    return true;
}

bool BitStream::ReadUInt16(uint16_t& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 16))
        return false;
    value = static_cast<uint16_t>(bits);
    return true;
}

bool BitStream::ReadUInt32(uint32_t& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 32))
        return false;
    value = static_cast<uint32_t>(bits);
    return true;
}

bool BitStream::ReadDouble(double& value)
{
    uint64_t bits = 0;
    if (!ReadBits(bits, 64))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool BitStream::ReadBytes(uint8_t* data, size_t count)
{
    // Dividing the bits left, rather than multiplying count by 8, keeps a huge count from
    // overflowing the check.
    if (m_Failed || GetBitsLeft() / 8 < count)
    {
        m_Failed = true;
        return false;
    }
    const size_t first = m_ReadBit / 8;
    // With a shift of 3, each output byte is the low 5 bits of one stored byte followed by the top
    // 3 of the next. The check above guarantees that the extra byte at the end exists.
    const unsigned shift = static_cast<unsigned>(m_ReadBit % 8);
    if (shift == 0)
        std::memcpy(data, m_Data.data() + first, count);
    else
        // Each byte straddles two stored ones.
        for (size_t i = 0; i < count; ++i)
            data[i] = static_cast<uint8_t>((m_Data[first + i] << shift) | (m_Data[first + i + 1] >> (8 - shift)));
    m_ReadBit += count * 8;
    return true;
}

bool BitStream::ReadString(std::string& text, size_t maxLength)
{
    uint16_t count = 0;
    if (!ReadUInt16(count))
        return false;
    // Checked before the buffer is allocated, so a damaged count reserves no memory. The 16 count
    // bits have been consumed by then, but text is untouched.
    if (count > maxLength || GetBitsLeft() / 8 < count)
    {
        m_Failed = true;
        return false;
    }
    std::string read(count, '\0');
    ReadBytes(reinterpret_cast<uint8_t*>(read.data()), count);
    text = std::move(read);
    return true;
}

// Counts from the current bit, so the position need not be on a byte boundary.
bool BitStream::SkipBytes(size_t count)
{
    if (m_Failed || GetBitsLeft() / 8 < count)
    {
        m_Failed = true;
        return false;
    }
    m_ReadBit += count * 8;
    return true;
}
