#include "Platform/Net/BitStream.h"

#include <cstring>

BitStream::BitStream(const uint8_t* data, size_t byteCount) : m_Data(data, data + byteCount), m_BitsWritten(byteCount * 8) {}

void BitStream::WriteBit(bool bit)
{
    const size_t byte = m_BitsWritten / 8;
    if (byte >= m_Data.size())
        m_Data.push_back(0);
    if (bit)
        m_Data[byte] = static_cast<uint8_t>(m_Data[byte] | (0x80u >> (m_BitsWritten % 8)));
    ++m_BitsWritten;
}

void BitStream::WriteBits(uint64_t value, int bitCount)
{
    // Whole bytes on a byte boundary go in at once; anything else bit by bit.
    if (m_BitsWritten % 8 == 0 && bitCount % 8 == 0)
    {
        for (int shift = bitCount - 8; shift >= 0; shift -= 8)
            m_Data.push_back(static_cast<uint8_t>(value >> shift));
        m_BitsWritten += static_cast<size_t>(bitCount);
        return;
    }
    for (int i = bitCount - 1; i >= 0; --i)
        WriteBit(((value >> i) & 1u) != 0);
}

void BitStream::WriteDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteBits(bits, 64);
}

void BitStream::WriteBytes(const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        WriteUInt8(data[i]);
}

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

bool BitStream::ReadBits(uint64_t& value, int bitCount)
{
    if (m_Failed || GetBitsLeft() < static_cast<size_t>(bitCount))
    {
        m_Failed = true;
        return false;
    }
    uint64_t result = 0;
    if (m_ReadBit % 8 == 0 && bitCount % 8 == 0)
    {
        for (int i = 0; i < bitCount / 8; ++i)
            result = (result << 8) | m_Data[m_ReadBit / 8 + static_cast<size_t>(i)];
        m_ReadBit += static_cast<size_t>(bitCount);
    }
    else
    {
        for (int i = 0; i < bitCount; ++i)
        {
            bool bit = false;
            ReadBit(bit);
            result = (result << 1) | (bit ? 1u : 0u);
        }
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
    if (m_Failed || GetBitsLeft() / 8 < count)
    {
        m_Failed = true;
        return false;
    }
    for (size_t i = 0; i < count; ++i)
        ReadUInt8(data[i]);
    return true;
}

bool BitStream::ReadString(std::string& text, size_t maxLength)
{
    uint16_t count = 0;
    if (!ReadUInt16(count))
        return false;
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
