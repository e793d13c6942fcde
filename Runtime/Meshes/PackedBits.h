#pragma once
// The sequential bit reader and writer under the packed bit vectors (PackedBitVector.h): items of
// 0 to 32 bits, least significant bit first, in a byte array of known size. Away from the array's
// end an item is one unaligned 64-bit load (an item of up to 32 bits starting at any bit of a
// byte fits in the 8 bytes from that byte); near the end the bytes are taken one by one, and any
// bit past the end reads as 0 and is never written.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace PackedBits
{
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the 64-bit loads take bytes in little-endian order");

// 2^bits - 1, all ones for 32 bits.
inline uint32_t Mask(int bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

class Reader
{
public:
    Reader(const uint8_t* data, size_t size, int bits, uint64_t firstBit)
        : m_Data(data), m_Size(size), m_Bits(static_cast<uint32_t>(bits)), m_Mask(Mask(bits)), m_Position(firstBit)
    {
    }

    uint32_t Next()
    {
        const uint64_t byte = m_Position >> 3;
        const uint32_t shift = static_cast<uint32_t>(m_Position & 7);
        m_Position += m_Bits;
        if (byte + 8 <= m_Size)
        {
            uint64_t word;
            std::memcpy(&word, m_Data + byte, 8);
            return static_cast<uint32_t>(word >> shift) & m_Mask;
        }
        uint64_t word = 0;
        for (uint64_t i = byte, k = 0; i < m_Size && k < 8; ++i, ++k)
            word |= static_cast<uint64_t>(m_Data[i]) << (8 * k);
        return static_cast<uint32_t>(word >> shift) & m_Mask;
    }

    // The next count items, as count calls of Next give them; away from the array's end without a
    // test per item.
    void NextGroup(uint32_t* out, size_t count)
    {
        if ((m_Position + uint64_t(count) * m_Bits) / 8 + 8 > m_Size)
        {
            for (size_t k = 0; k < count; ++k)
                out[k] = Next();
            return;
        }
        uint64_t position = m_Position;
        for (size_t k = 0; k < count; ++k, position += m_Bits)
        {
            uint64_t word;
            std::memcpy(&word, m_Data + (position >> 3), 8);
            out[k] = static_cast<uint32_t>(word >> (position & 7)) & m_Mask;
        }
        m_Position = position;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    uint32_t m_Bits;
    uint32_t m_Mask;
    uint64_t m_Position;
};

// Appends into a cleared array (the bits are OR-ed in).
class Writer
{
public:
    Writer(uint8_t* data, size_t size, int bits)
        : m_Data(data), m_Size(size), m_Bits(static_cast<uint32_t>(bits)), m_Mask(Mask(bits))
    {
    }

    void Append(uint32_t value)
    {
        const uint64_t byte = m_Position >> 3;
        const uint32_t shift = static_cast<uint32_t>(m_Position & 7);
        m_Position += m_Bits;
        const uint64_t bits = static_cast<uint64_t>(value & m_Mask) << shift;
        if (byte + 8 <= m_Size)
        {
            uint64_t word;
            std::memcpy(&word, m_Data + byte, 8);
            word |= bits;
            std::memcpy(m_Data + byte, &word, 8);
            return;
        }
        for (uint64_t i = byte, k = 0; i < m_Size && k < 8; ++i, ++k)
            m_Data[i] |= static_cast<uint8_t>(bits >> (8 * k));
    }

private:
    uint8_t* m_Data;
    size_t m_Size;
    uint32_t m_Bits;
    uint32_t m_Mask;
    uint64_t m_Position = 0;
};
} // namespace PackedBits
