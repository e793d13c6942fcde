#pragma once
// dynamic_bitset: a growable set of bits kept in 32-bit words. Resizing keeps the existing bits
// and fills the new ones with the given value; the bits of the last word beyond the size stay 0,
// so whole-word comparisons and counts never see stray bits.

#include <cstddef>
#include <cstdint>
#include <vector>

class dynamic_bitset
{
public:
    using block_type = uint32_t;
    static constexpr size_t kBitsPerBlock = 32;

    dynamic_bitset() = default;
    explicit dynamic_bitset(size_t size, bool value = false) { resize(size, value); }

    size_t size() const { return m_Size; }
    size_t num_blocks() const { return m_Blocks.size(); }
    const std::vector<block_type>& blocks() const { return m_Blocks; }

    void resize(size_t size, bool value = false)
    {
        const size_t oldSize = m_Size;
        m_Blocks.resize((size + kBitsPerBlock - 1) / kBitsPerBlock, value ? ~block_type(0) : block_type(0));
        m_Size = size;
        // Bits of the old last word beyond the old size were 0; give them the fill value.
        if (value)
        {
            for (size_t i = oldSize; i < size && i % kBitsPerBlock != 0; ++i)
                set(i, true);
        }
        ClearUnusedBits();
    }

    // Out-of-range positions read as 0 and ignore writes.
    bool test(size_t pos) const
    {
        return pos < m_Size && (m_Blocks[pos / kBitsPerBlock] >> (pos % kBitsPerBlock) & 1U) != 0;
    }
    bool operator[](size_t pos) const { return test(pos); }
    void set(size_t pos, bool value = true)
    {
        if (pos >= m_Size)
            return;
        const block_type mask = block_type(1) << (pos % kBitsPerBlock);
        if (value)
            m_Blocks[pos / kBitsPerBlock] |= mask;
        else
            m_Blocks[pos / kBitsPerBlock] &= ~mask;
    }
    // Every bit to 0 (the size stays).
    void reset()
    {
        for (block_type& block : m_Blocks)
            block = 0;
    }
    bool any() const
    {
        for (block_type block : m_Blocks)
            if (block != 0)
                return true;
        return false;
    }

private:
    void ClearUnusedBits()
    {
        const size_t used = m_Size % kBitsPerBlock;
        if (used != 0 && !m_Blocks.empty())
            m_Blocks.back() &= (block_type(1) << used) - 1;
    }

    std::vector<block_type> m_Blocks;
    size_t m_Size = 0;
};
