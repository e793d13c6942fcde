#pragma once
// The parts of a human pose a layer touches: 64 bits in two words (bit b is bit b mod 32 of word
// b / 32). Bit 0 is the root, bits 1 to 52 the muscles (muscle m at bit m + 1), bits 53 to 56 the
// goals (left foot, right foot, left hand, right hand), bits 57 and 58 the left and right hand's
// fingers; bits 59 to 63 are unused and clear in a full mask.

#include <cstdint>

namespace tarvok::human
{
struct HumanPoseMask
{
    uint32_t word0 = 0; // bits 0 to 31
    uint32_t word1 = 0; // bits 32 to 63

    bool test(int bit) const { return bit < 32 ? ((word0 >> bit) & 1u) != 0 : ((word1 >> (bit - 32)) & 1u) != 0; }
    void set(int bit, bool on = true)
    {
        uint32_t& word = bit < 32 ? word0 : word1;
        const uint32_t flag = 1u << (bit & 31);
        word = on ? (word | flag) : (word & ~flag);
    }
};

// Bits 0 to 58 set, 59 to 63 clear: everything a human pose holds.
inline void InitFullBodyMask(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = (1u << 27) - 1u;
}

// True when bits 19 to 34 are all set: the muscles of both legs, whose poses the previous root and
// feet of a motion follow.
inline bool MaskIncludesPreviousRootAndFeet(const HumanPoseMask& mask)
{
    constexpr uint32_t low = 0xFFFFFFFFu << 19; // bits 19 to 31
    constexpr uint32_t high = 0x7u;             // bits 32 to 34
    return (mask.word0 & low) == low && (mask.word1 & high) == high;
}
} // namespace tarvok::human
