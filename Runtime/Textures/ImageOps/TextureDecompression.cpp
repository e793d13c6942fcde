/*
 * Turns block-compressed texture data into 32-bit RGBA pixels on the CPU. DecompressTextureBlocks
 * checks its arguments and then takes one of two paths. PVRTC goes to PvrtcDecode as a whole
 * image, because its colours are interpolated between neighbouring blocks; the other formats are
 * decoded one block at a time into a small pixel buffer, which is copied, clipped, into the
 * destination. The ETC and EAC helpers cut their fields out of one big-endian 64-bit number, while
 * ATC and PVRTC read little-endian words. Where a format carries a separate alpha block, the
 * colour is decoded first, since that step sets alpha to 255, and the alpha block then overwrites
 * channel 3.
 */
#include "Runtime/Textures/ImageOps/TextureDecompression.h"

#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// ---------------------------------------------------------------------------------------------
// ETC2 colour blocks

inline uint64_t ReadBigEndian64(const uint8_t* p)
{
    // The first byte ends up in bits 63-56, so the bit numbers used by the ETC and EAC decoders
    // below count down from the start of the block.
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}

// Both bounds are inclusive: EtcBits(block, 63, 60) shifts right by 60 and masks with 15. The
// field must be narrower than 64 bits, as the mask is built by shifting a 64-bit 1 by the field's
// width.
inline int EtcBits(uint64_t block, int high, int low)
{
    return static_cast<int>((block >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}

inline int EtcBit(uint64_t block, int bit)
{
    return static_cast<int>((block >> bit) & 1);
}

inline uint8_t ClampToByte(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The Extend functions widen an n-bit value to 8 bits by repeating its top bits in the low ones,
// so that 0 stays 0 and the largest value becomes 255: Extend4(15) is 15 * 17 = 255, and
// Extend5(16) is 128 | 4 = 132. An input wider than n bits would give a result above 255.
inline int Extend4(int value) { return value * 17; }
inline int Extend5(int value) { return (value << 3) | (value >> 2); }
inline int Extend6(int value) { return (value << 2) | (value >> 4); }
inline int Extend7(int value) { return (value << 1) | (value >> 6); }

// Intensity modifiers a, b per table codeword: index 0 adds a, 1 adds b, 2 subtracts a, 3 b.
const int kEtcIntensity[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// The distances of the T and H modes.
const int kEtcDistance[8] = {3, 6, 11, 16, 23, 32, 41, 64};

// The 2-bit index of pixel (x, y): pixels are numbered down the columns, the index's low bit
// in bits 0-15, its high bit in bits 16-31.
inline int EtcPixelIndex(uint64_t block, int x, int y)
{
    // Pixel (1, 2) is number 6, so its index comes from bits 22 and 6. The output is in rows,
    // which is why StorePixel uses y * 4 + x instead.
    const int pixel = x * 4 + y;
    return (EtcBit(block, pixel + 16) << 1) | EtcBit(block, pixel);
}

// Colours may arrive outside 0-255 and are clamped here, which the sub-block and planar modes rely
// on. Alpha is only cast, so callers pass it already in range.
inline void StorePixel(uint8_t* out, int x, int y, int r, int g, int b, int a)
{
    uint8_t* p = out + (y * 4 + x) * 4;
    p[0] = ClampToByte(r);
    p[1] = ClampToByte(g);
    p[2] = ClampToByte(b);
    p[3] = static_cast<uint8_t>(a);
}

// Individual and differential modes: two sub-blocks (side by side, or stacked with the flip bit),
// each a base colour and an intensity table. punchThrough: the opaque bit is clear, so index 2 is
// transparent black and index 0 takes no modifier.
void EtcDecodeSubBlocks(uint64_t block, const int base[2][3], bool punchThrough, uint8_t* out)
{
    const bool flip = EtcBit(block, 32) != 0;
    const int tables[2] = {EtcBits(block, 39, 37), EtcBits(block, 36, 34)};
    for (int x = 0; x < 4; ++x)
    {
        for (int y = 0; y < 4; ++y)
        {
            // With the flip bit the split runs between rows 1 and 2, otherwise between columns 1
            // and 2. sub selects both the base colour and the intensity table.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int index = EtcPixelIndex(block, x, y);
            if (punchThrough && index == 2)
            {
                StorePixel(out, x, y, 0, 0, 0, 0);
                continue;
            }
            // The index's low bit picks a or b and its high bit the sign: with table 0, indices 0
            // to 3 give +2, +8, -2 and -8. The same modifier is added to red, green and blue.
            int modifier = kEtcIntensity[tables[sub]][index & 1];
            if (index & 2)
                modifier = -modifier;
            if (punchThrough && index == 0)
                modifier = 0;
            StorePixel(out, x, y, base[sub][0] + modifier, base[sub][1] + modifier, base[sub][2] + modifier, 255);
        }
    }
}

// T and H modes: four paint colours chosen by the pixel index.
void EtcDecodePaint(uint64_t block, const int paint[4][3], bool punchThrough, uint8_t* out)
{
    for (int x = 0; x < 4; ++x)
    {
        for (int y = 0; y < 4; ++y)
        {
            const int index = EtcPixelIndex(block, x, y);
            if (punchThrough && index == 2)
                StorePixel(out, x, y, 0, 0, 0, 0);
            else
                StorePixel(out, x, y, paint[index][0], paint[index][1], paint[index][2], 255);
        }
    }
}

void EtcDecodeT(uint64_t block, bool punchThrough, uint8_t* out)
{
    // Red is split around bit 58. Bits 63-61 and 58 carry no colour here: they belong to the red
    // base and delta whose sum has to leave 0-31 for EtcDecodeColour to choose this mode.
    const int c1[3] = {Extend4((EtcBits(block, 60, 59) << 2) | EtcBits(block, 57, 56)), Extend4(EtcBits(block, 55, 52)),
                       Extend4(EtcBits(block, 51, 48))};
    const int c2[3] = {Extend4(EtcBits(block, 47, 44)), Extend4(EtcBits(block, 43, 40)), Extend4(EtcBits(block, 39, 36))};
    // The three index bits skip bit 33, which is the differential (or opaque) bit. Bits 35-34
    // equal to 2 and bit 32 set give index 5, a distance of 32.
    const int d = kEtcDistance[(EtcBits(block, 35, 34) << 1) | EtcBit(block, 32)];
    int paint[4][3];
    for (int i = 0; i < 3; ++i)
    {
        paint[0][i] = c1[i];
        paint[1][i] = std::clamp(c2[i] + d, 0, 255);
        paint[2][i] = c2[i];
        paint[3][i] = std::clamp(c2[i] - d, 0, 255);
    }
    EtcDecodePaint(block, paint, punchThrough, out);
}

void EtcDecodeH(uint64_t block, bool punchThrough, uint8_t* out)
{
    const int r1 = EtcBits(block, 62, 59);
    const int g1 = (EtcBits(block, 58, 56) << 1) | EtcBit(block, 52);
    const int b1 = (EtcBit(block, 51) << 3) | EtcBits(block, 49, 47);
    const int r2 = EtcBits(block, 46, 43);
    const int g2 = EtcBits(block, 42, 39);
    const int b2 = EtcBits(block, 38, 35);
    // The order of the two colours carries the lowest bit of the distance index, so only two bits
    // are stored for it. The colours are compared as packed 12-bit numbers before widening, and
    // equal colours count as 1. With bit 34 set, bit 32 clear and the first colour larger, the
    // index is 4 + 0 + 1 = 5, a distance of 32.
    const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    const int d = kEtcDistance[(EtcBit(block, 34) << 2) | (EtcBit(block, 32) << 1) | order];
    const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
    int paint[4][3];
    for (int i = 0; i < 3; ++i)
    {
        paint[0][i] = std::clamp(c1[i] + d, 0, 255);
        paint[1][i] = std::clamp(c1[i] - d, 0, 255);
        paint[2][i] = std::clamp(c2[i] + d, 0, 255);
        paint[3][i] = std::clamp(c2[i] - d, 0, 255);
    }
    EtcDecodePaint(block, paint, punchThrough, out);
}

// Planar mode: three colours (origin, horizontal, vertical) spanning a plane; always opaque.
void EtcDecodePlanar(uint64_t block, uint8_t* out)
{
    // Each colour has 6 bits of red, 7 of green and 6 of blue. The origin's fields are broken up
    // around bits 63, 55, 47-45 and 42, which take part in the overflow test that selects this
    // mode; the horizontal red below skips bit 33 for the differential bit.
    const int origin[3] = {Extend6(EtcBits(block, 62, 57)), Extend7((EtcBit(block, 56) << 6) | EtcBits(block, 54, 49)),
                           Extend6((EtcBit(block, 48) << 5) | (EtcBits(block, 44, 43) << 3) | EtcBits(block, 41, 39))};
    const int horizontal[3] = {Extend6((EtcBits(block, 38, 34) << 1) | EtcBit(block, 32)), Extend7(EtcBits(block, 31, 25)),
                               Extend6(EtcBits(block, 24, 19))};
    const int vertical[3] = {Extend6(EtcBits(block, 18, 13)), Extend7(EtcBits(block, 12, 6)), Extend6(EtcBits(block, 5, 0))};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            int c[3];
            // The origin is the colour at (0, 0), while the horizontal and vertical colours belong
            // to x = 4 and y = 4, just outside the block. Working in quarters with + 2 rounds to
            // nearest: from 0 to 255 horizontally, x = 3 gives (765 + 2) >> 2 = 191. Far corners
            // can leave 0-255, as with an origin of 255 and both others 0, where (3, 3) gives
            // -127; StorePixel clamps them.
            for (int i = 0; i < 3; ++i)
                c[i] = (x * (horizontal[i] - origin[i]) + y * (vertical[i] - origin[i]) + 4 * origin[i] + 2) >> 2;
            StorePixel(out, x, y, c[0], c[1], c[2], 255);
        }
    }
}

// The colour block; punchThroughFormat: the differential bit is the opaque bit and the mode is
// always differential.
void EtcDecodeColour(const uint8_t* data, bool punchThroughFormat, uint8_t* out)
{
    const uint64_t block = ReadBigEndian64(data);
    const bool diffBit = EtcBit(block, 33) != 0;
    // A set opaque bit makes a punch-through block decode like an ordinary differential one.
    const bool punchThrough = punchThroughFormat && !diffBit;
    int base[2][3];
    // Individual mode exists only in the formats without punch-through: there a clear bit 33 means
    // two independent 4-bit colours, with the two values of each channel side by side in one byte.
    if (!diffBit && !punchThroughFormat)
    {
        base[0][0] = Extend4(EtcBits(block, 63, 60));
        base[1][0] = Extend4(EtcBits(block, 59, 56));
        base[0][1] = Extend4(EtcBits(block, 55, 52));
        base[1][1] = Extend4(EtcBits(block, 51, 48));
        base[0][2] = Extend4(EtcBits(block, 47, 44));
        base[1][2] = Extend4(EtcBits(block, 43, 40));
        EtcDecodeSubBlocks(block, base, false, out);
        return;
    }
    int first[3], second[3];
    for (int i = 0; i < 3; ++i)
    {
        // high is 63, 55 and 47 for red, green and blue. Each byte holds a 5-bit base in its upper
        // bits and a 3-bit signed delta in its lower ones.
        const int high = 63 - 8 * i;
        first[i] = EtcBits(block, high, high - 4);
        const int delta = EtcBits(block, high - 5, high - 7);
        // Flipping bit 2 and subtracting 4 sign-extends the delta: 3 becomes 7 - 4 = 3, and 5
        // becomes 1 - 4 = -3.
        second[i] = first[i] + ((delta ^ 4) - 4);
    }
    // A second colour outside 0-31 is not an error but the signal for another mode. The order of
    // the tests is part of the format: a red overflow means T even if green or blue overflow too,
    // and green is looked at before blue. Only past all three tests are the values fit for
    // Extend5.
    if (second[0] < 0 || second[0] > 31)
        return EtcDecodeT(block, punchThrough, out);
    if (second[1] < 0 || second[1] > 31)
        return EtcDecodeH(block, punchThrough, out);
    if (second[2] < 0 || second[2] > 31)
        return EtcDecodePlanar(block, out);
    for (int i = 0; i < 3; ++i)
    {
        base[0][i] = Extend5(first[i]);
        base[1][i] = Extend5(second[i]);
    }
    EtcDecodeSubBlocks(block, base, punchThrough, out);
}

// ---------------------------------------------------------------------------------------------
// EAC

const int kEacModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8},
};

// The 3-bit index of pixel (x, y), pixels numbered down the columns from bit 47.
inline int EacPixelIndex(uint64_t block, int x, int y)
{
    // Pixel 0 uses bits 47-45 and pixel 15 bits 2-0, so the 48 index bits fill the lower six bytes
    // of the block.
    const int pixel = x * 4 + y;
    return EtcBits(block, 47 - 3 * pixel, 45 - 3 * pixel);
}

// The 8-bit alpha of ETC2_RGBA into channel 3 of the sixteen pixels.
void EacDecodeAlpha(const uint8_t* data, uint8_t* out)
{
    const uint64_t block = ReadBigEndian64(data);
    // The result is base + multiplier * modifier, clamped. With base 100, multiplier 3 and
    // modifier -15 it is 55. Here a multiplier of 0 leaves the base alone, unlike in
    // EacDecodeChannel.
    const int base = EtcBits(block, 63, 56);
    const int multiplier = EtcBits(block, 55, 52);
    const int* modifiers = kEacModifiers[EtcBits(block, 51, 48)];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out[(y * 4 + x) * 4 + 3] = ClampToByte(base + multiplier * modifiers[EacPixelIndex(block, x, y)]);
}

// An 11-bit channel into channel `channel` of the sixteen pixels, as an 8-bit value.
void EacDecodeChannel(const uint8_t* data, bool isSigned, int channel, uint8_t* out)
{
    const uint64_t block = ReadBigEndian64(data);
    const int multiplier = EtcBits(block, 55, 52);
    const int* modifiers = kEacModifiers[EtcBits(block, 51, 48)];
    int base = EtcBits(block, 63, 56);
    if (isSigned)
    {
        // The byte is reinterpreted as two's complement, so 0xFF means -1. Raising -128 to -127
        // keeps the range symmetric about 0.
        base = static_cast<int8_t>(static_cast<uint8_t>(base));
        base = std::max(base, -127);
    }
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const int modifier = modifiers[EacPixelIndex(block, x, y)];
            // A multiplier of 0 scales the modifier by 1/8.
            const int step = multiplier != 0 ? modifier * multiplier * 8 : modifier;
            int value8;
            if (isSigned)
            {
                // The signed range is -1023 to 1023, and unlike the unsigned branch there is no +
                // 4 added to the base. Negative values become 0, and the rest are scaled with
                // rounding: 1023 gives 255 and 512 gives 128.
                const int value = std::clamp(base * 8 + step, -1023, 1023);
                value8 = value <= 0 ? 0 : (value * 255 + 511) / 1023;
            }
            else
            {
                // The 8-bit base is scaled to 11 bits, and + 4 puts it in the middle of its step
                // of eight. Base 128 with multiplier 0 and modifier -3 gives 1028 - 3 = 1025,
                // which rounds to 128 in 8 bits.
                const int value = std::clamp(base * 8 + 4 + step, 0, 2047);
                value8 = (value * 255 + 1023) / 2047;
            }
            out[(y * 4 + x) * 4 + channel] = static_cast<uint8_t>(value8);
        }
    }
}

void EacFillConstant(uint8_t* out, int channel, uint8_t value)
{
    for (int i = 0; i < 16; ++i)
        out[i * 4 + channel] = value;
}

// ---------------------------------------------------------------------------------------------
// ATC

inline uint16_t ReadLittle16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t ReadLittle32(const uint8_t* p)
{
    // Each byte is widened before its shift, because a byte of 128 or more shifted left by 24
    // would not fit a signed int. Building the word from bytes also makes the result independent
    // of the host's byte order and of the alignment of p.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The colour block into channels 0-2 (alpha 255).
void AtcDecodeColour(const uint8_t* data, uint8_t* out)
{
    const uint32_t c0 = ReadLittle16(data);
    const uint32_t c1 = ReadLittle16(data + 2);
    // Colour 0 is 5-5-5 (red on top) under the mode bit; colour 1 is 5-6-5.
    const int first[3] = {Extend5((c0 >> 10) & 31), Extend5((c0 >> 5) & 31), Extend5(c0 & 31)};
    const int last[3] = {Extend5((c1 >> 11) & 31), Extend6((c1 >> 5) & 63), Extend5(c1 & 31)};
    int colours[4][3];
    for (int i = 0; i < 3; ++i)
    {
        // The mode bit chooses the palette. When clear, the two middle colours lie 3/8 and 5/8 of
        // the way from first to last: from 0 to 255 they are 95 and 159. When set, index 0 is
        // black, index 2 is the first colour, and index 1 is the first colour darkened by a
        // quarter of the last: 100 and 200 give 50. Index 3 is the last colour in both cases.
        if ((c0 & 0x8000u) == 0)
        {
            colours[0][i] = first[i];
            colours[1][i] = (5 * first[i] + 3 * last[i]) / 8;
            colours[2][i] = (3 * first[i] + 5 * last[i]) / 8;
        }
        else
        {
            colours[0][i] = 0;
            colours[1][i] = std::max(0, first[i] - last[i] / 4);
            colours[2][i] = first[i];
        }
        colours[3][i] = last[i];
    }
    // Indices run along the rows from the lowest bits, unlike the column order of ETC, so the
    // pixel number is also the position in the output.
    uint32_t indices = ReadLittle32(data + 4);
    for (int pixel = 0; pixel < 16; ++pixel, indices >>= 2)
    {
        const int* c = colours[indices & 3];
        out[pixel * 4 + 0] = static_cast<uint8_t>(c[0]);
        out[pixel * 4 + 1] = static_cast<uint8_t>(c[1]);
        out[pixel * 4 + 2] = static_cast<uint8_t>(c[2]);
        out[pixel * 4 + 3] = 255;
    }
}

// An interpolated alpha block (two end points, 3-bit indices, as DXT5's) into channel 3.
void AtcDecodeAlpha(const uint8_t* data, uint8_t* out)
{
    const int a0 = data[0];
    const int a1 = data[1];
    int values[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    // The order of the end points selects the palette. With a0 above a1, six values are
    // interpolated in sevenths: 255 and 0 give 1530 / 7 = 218 for index 2. Otherwise, equal end
    // points included, four are interpolated in fifths and indices 6 and 7 are fixed at 0 and 255.
    // Divisions truncate.
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        values[6] = 0;
        values[7] = 255;
    }
    // The sixteen 3-bit indices cross byte boundaries, so the six bytes are first joined into one
    // 48-bit little-endian number.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= static_cast<uint64_t>(data[2 + i]) << (8 * i);
    for (int pixel = 0; pixel < 16; ++pixel, indices >>= 3)
        out[pixel * 4 + 3] = static_cast<uint8_t>(values[indices & 7]);
}

// ---------------------------------------------------------------------------------------------
// PVRTC

struct PvrtcColour
{
    int r, g, b, a; // 5-bit colour, 4-bit alpha
};

// Colour A: bits 1-15 of the colour word; opaque 5-5-4, translucent 3-bit alpha with 4-4-3.
PvrtcColour PvrtcColourA(uint32_t word)
{
    // Bit 15 marks the opaque layout. Blue has only 4 bits, in bits 4-1, and its top bit is
    // repeated at the bottom: 0x1E becomes 30 | 1 = 31. Bit 0 is left out because PvrtcDecode
    // reads it as the block's mode.
    if (word & 0x8000u)
        return {static_cast<int>((word >> 10) & 31), static_cast<int>((word >> 5) & 31),
                static_cast<int>((word & 0x1Eu) | ((word & 0x1Eu) >> 4)), 15};
    // Red and green go from 4 to 5 bits, and blue from 3 to 5, by repeating their top bits. The
    // 3-bit alpha is only shifted up to an even 4-bit value, so its maximum is 14, while opaque
    // blocks have 15.
    return {static_cast<int>(((word & 0xF00u) >> 7) | ((word & 0xF00u) >> 11)), static_cast<int>(((word & 0xF0u) >> 3) | ((word & 0xF0u) >> 7)),
            static_cast<int>(((word & 0xEu) << 1) | ((word & 0xEu) >> 2)), static_cast<int>((word & 0x7000u) >> 11)};
}

// Colour B: bits 16-31; opaque 5-5-5, translucent 3-bit alpha with 4-4-4.
PvrtcColour PvrtcColourB(uint32_t word)
{
    // The opaque flag of colour B is bit 31 and independent of colour A's, so one block can blend
    // an opaque colour with a translucent one.
    if (word & 0x80000000u)
        return {static_cast<int>((word >> 26) & 31), static_cast<int>((word >> 21) & 31), static_cast<int>((word >> 16) & 31), 15};
    return {static_cast<int>(((word & 0xF000000u) >> 23) | ((word & 0xF000000u) >> 27)),
            static_cast<int>(((word & 0xF00000u) >> 19) | ((word & 0xF00000u) >> 23)),
            static_cast<int>(((word & 0xF0000u) >> 15) | ((word & 0xF0000u) >> 19)), static_cast<int>((word & 0x70000000u) >> 27)};
}

// The block number of block (x, y): Morton order over the shorter side's bits, the longer side's
// remaining bits above.
uint32_t PvrtcTwiddle(uint32_t blocksX, uint32_t blocksY, uint32_t x, uint32_t y)
{
    // Bits of y go to the even positions and bits of x to the odd ones. With 4 by 2 blocks, block
    // (3, 1) interleaves one bit of each into 3, and the remaining bit of x adds 4, giving 7. On a
    // square grid nothing remains above. The numbers are distinct and without gaps only when both
    // counts are powers of two.
    const uint32_t shorter = std::min(blocksX, blocksY);
    uint32_t rest = blocksY < blocksX ? x : y;
    uint32_t twiddled = 0;
    int shift = 0;
    for (uint32_t bit = 1, out = 1; bit < shorter; bit <<= 1, out <<= 2, ++shift)
    {
        if (y & bit)
            twiddled |= out;
        if (x & bit)
            twiddled |= out << 1;
    }
    return twiddled | ((rest >> shift) << (2 * shift));
}

bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

bool PvrtcDecode(bool twoBpp, int width, int height, const uint8_t* source, int destWidth, int destHeight, uint8_t* destination)
{
    const int blockWidth = twoBpp ? 8 : 4;
    // At least two blocks are used each way, so a small image is padded: 4 x 4 pixels at 2 bits
    // per pixel become 16 x 8. The source must hold blocksX * blocksY blocks of 8 bytes, 32 bytes
    // at the least.
    const int blocksX = std::max(width / blockWidth, 2);
    const int blocksY = std::max(height / 4, 2);
    const int fullWidth = blocksX * blockWidth;
    const int fullHeight = blocksY * 4;
    const size_t blockCount = static_cast<size_t>(blocksX) * static_cast<size_t>(blocksY);

    // Unpack every block: its colours and the stored modulation of its pixels (values 0-3 over the
    // whole padded image; direct 2-bit-per-pixel blocks store 0 or 3) with each pixel's mode
    // (4 bits: 0 plain, 1 punch-through; 2 bits: 0 direct, 1 both neighbours' average,
    // 2 horizontal, 3 vertical).
    std::vector<PvrtcColour> colourA(blockCount), colourB(blockCount);
    std::vector<uint8_t> values(static_cast<size_t>(fullWidth) * fullHeight), modes(values.size());
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const size_t number = PvrtcTwiddle(static_cast<uint32_t>(blocksX), static_cast<uint32_t>(blocksY), static_cast<uint32_t>(bx),
                                               static_cast<uint32_t>(by));
            const uint8_t* block = source + number * 8;
            uint32_t modulation = ReadLittle32(block);
            const uint32_t colour = ReadLittle32(block + 4);
            // The source is read in Morton order, but the colours are stored row by row, so that
            // the second pass can reach neighbours by simple arithmetic.
            const size_t at = static_cast<size_t>(by) * blocksX + bx;
            colourA[at] = PvrtcColourA(colour);
            colourB[at] = PvrtcColourB(colour);
            int mode = static_cast<int>(colour & 1);
            for (int y = 0; y < 4; ++y)
            {
                const size_t row = static_cast<size_t>(by * 4 + y) * fullWidth + static_cast<size_t>(bx) * blockWidth;
                if (!twoBpp)
                {
                    // modulation is not reset between rows: each row uses up 8 of its 32 bits,
                    // starting from the lowest.
                    for (int x = 0; x < 4; ++x, modulation >>= 2)
                    {
                        values[row + x] = static_cast<uint8_t>(modulation & 3);
                        modes[row + x] = static_cast<uint8_t>(mode);
                    }
                }
                else if (mode == 0)
                {
                    for (int x = 0; x < 8; ++x, modulation >>= 1)
                    {
                        // A single bit can only choose colour A or colour B, so it is stored as 0
                        // or 3, whose weights in kWeights are 0 and 8.
                        values[row + x] = (modulation & 1) ? 3 : 0;
                        modes[row + x] = 0;
                    }
                }
            }
            if (twoBpp && mode != 0)
            {
                // Interpolated 2-bit-per-pixel block: the first stored value's low bit says
                // whether one direction is used, and the value at (4, 2) whose (bit 20) direction;
                // those two values keep one bit each.
                if (modulation & 1)
                {
                    // Only the pixels with x + y even are stored, so (4, 2) is value number 10, in
                    // bits 20-21. Bit 20 has to be read as the direction before the next lines
                    // copy bit 21 over it, which turns that value into a plain 0 or 3.
                    mode = (modulation & (1u << 20)) ? 3 : 2;
                    if (modulation & (1u << 21))
                        modulation |= 1u << 20;
                    else
                        modulation &= ~(1u << 20);
                }
                // The first value gives up its low bit in every interpolated block, as that bit
                // was the flag tested above. Copying bit 1 into it makes the value 0 or 3, and
                // this must come after the test.
                if (modulation & 2)
                    modulation |= 1;
                else
                    modulation &= ~1u;
                for (int y = 0; y < 4; ++y)
                {
                    const size_t row = static_cast<size_t>(by * 4 + y) * fullWidth + static_cast<size_t>(bx) * 8;
                    for (int x = 0; x < 8; ++x)
                    {
                        modes[row + x] = static_cast<uint8_t>(mode);
                        // Sixteen 2-bit values cover the 32 pixels in a checkerboard. The other
                        // pixels keep 0 in values; the second pass does not use that 0 but
                        // averages their neighbours.
                        if (((x ^ y) & 1) == 0)
                        {
                            values[row + x] = static_cast<uint8_t>(modulation & 3);
                            modulation >>= 2;
                        }
                    }
                }
            }
        }
    }

    // The weights are eighths of colour B, with colour A taking the rest.
    static const int kWeights[4] = {0, 3, 5, 8};
    // Returns a neighbour's weight, wrapping around the padded image. The size is added before the
    // remainder because -1 % n is negative. Both sizes are even, so wrapping keeps the
    // checkerboard, and the direct neighbours of a missing pixel are all stored ones.
    auto valueAt = [&](int x, int y) {
        x = (x + fullWidth) % fullWidth;
        y = (y + fullHeight) % fullHeight;
        return kWeights[values[static_cast<size_t>(y) * fullWidth + x]];
    };

    // Pixels of the padding, and those outside the destination, are skipped below, but the padded
    // blocks still take part in the interpolation.
    const int outWidth = std::min(width, destWidth);
    const int outHeight = std::min(height, destHeight);
    // Each pass covers the pixels between the centres of four neighbouring blocks P (x, y),
    // Q (x + 1, y), R (x, y + 1) and S (x + 1, y + 1), which share their interpolated colours.
    const int halfWidth = blockWidth / 2;
    const int scaleShift = twoBpp ? 5 : 4; // the interpolation's units: 1 / (block width × 4)
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const int x1 = (bx + 1) % blocksX;
            const int y1 = (by + 1) % blocksY;
            const size_t p = static_cast<size_t>(by) * blocksX + bx, q = static_cast<size_t>(by) * blocksX + x1;
            const size_t r = static_cast<size_t>(y1) * blocksX + bx, s = static_cast<size_t>(y1) * blocksX + x1;
            for (int j = 0; j < 4; ++j)
            {
                // Each pass starts at the centre of P, so the passes of the last row and column
                // wrap to the top and left edges of the image. Together they visit every pixel of
                // the padded image once.
                const int py = (by * 4 + 2 + j) % fullHeight;
                if (py >= outHeight)
                    continue;
                for (int i = 0; i < blockWidth; ++i)
                {
                    const int px = (bx * blockWidth + halfWidth + i) % fullWidth;
                    if (px >= outWidth)
                        continue;
                    // The bilinear weights add up to blockWidth * 4, that is 16 or 32, which is
                    // the scale undone by scaleShift. At i = j = 0 only P counts.
                    const int wp = (blockWidth - i) * (4 - j), wq = i * (4 - j), wr = (blockWidth - i) * j, ws = i * j;
                    auto mix = [&](const std::vector<PvrtcColour>& c, int PvrtcColour::*channel) {
                        return c[p].*channel * wp + c[q].*channel * wq + c[r].*channel * wr + c[s].*channel * ws;
                    };
                    // Interpolated 5-bit colours and 4-bit alphas, expanded to 8 bits.
                    auto expand5 = [&](int v) { return (v >> (scaleShift - 3)) + (v >> (scaleShift + 2)); };
                    // Both expansions combine the division by the interpolation's scale with the
                    // widening to 8 bits, keeping the fraction that rounding first would lose. At
                    // 4 bits per pixel a full alpha is 15 * 16 = 240, giving 15 + 240 = 255; a
                    // full colour is 31 * 16 = 496, giving 248 + 7 = 255.
                    auto expand4 = [&](int v) { return (v >> scaleShift) + (v >> (scaleShift - 4)); };
                    const int a[4] = {expand5(mix(colourA, &PvrtcColour::r)), expand5(mix(colourA, &PvrtcColour::g)),
                                      expand5(mix(colourA, &PvrtcColour::b)), expand4(mix(colourA, &PvrtcColour::a))};
                    const int b[4] = {expand5(mix(colourB, &PvrtcColour::r)), expand5(mix(colourB, &PvrtcColour::g)),
                                      expand5(mix(colourB, &PvrtcColour::b)), expand4(mix(colourB, &PvrtcColour::a))};

                    const size_t at = static_cast<size_t>(py) * fullWidth + px;
                    const int mode = modes[at];
                    int weight = 0;
                    bool transparent = false;
                    if (!twoBpp)
                    {
                        // In punch-through blocks values 1 and 2 both mix the colours half and
                        // half. Value 2 also clears the alpha after the blend, while its red,
                        // green and blue stay as mixed.
                        static const int kPunchWeights[4] = {0, 4, 4, 8};
                        weight = mode ? kPunchWeights[values[at]] : kWeights[values[at]];
                        transparent = mode && values[at] == 2;
                    }
                    else if (mode == 0 || ((px ^ py) & 1) == 0)
                        weight = kWeights[values[at]];
                    else if (mode == 1)
                        weight = (valueAt(px, py - 1) + valueAt(px, py + 1) + valueAt(px - 1, py) + valueAt(px + 1, py) + 2) / 4;
                    else if (mode == 2)
                        weight = (valueAt(px - 1, py) + valueAt(px + 1, py) + 1) / 2;
                    else
                        weight = (valueAt(px, py - 1) + valueAt(px, py + 1) + 1) / 2;

                    uint8_t* out = destination + (static_cast<size_t>(py) * destWidth + px) * 4;
                    // The weight stays within 0-8 even when averaged, since four neighbours of 8
                    // give (32 + 2) / 4 = 8, so the blend needs no clamp. Weight 3 between 0 and
                    // 255 gives 765 / 8 = 95.
                    for (int c = 0; c < 4; ++c)
                        out[c] = static_cast<uint8_t>((a[c] * (8 - weight) + b[c] * weight) / 8);
                    if (transparent)
                        out[3] = 0;
                }
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The 4x4 block formats

using BlockDecoder = void (*)(const uint8_t*, uint8_t*);

// These wrappers share the signature of BlockDecoder and fix isSigned for the EAC pairs, so that
// the image loop can call any of them through one pointer.
void DecodeETC2BlockInto(const uint8_t* block, uint8_t* out) { DecodeETC2Block(block, out); }
void DecodeETC2PunchThroughBlockInto(const uint8_t* block, uint8_t* out) { DecodeETC2PunchThroughBlock(block, out); }
void DecodeETC2AlphaBlockInto(const uint8_t* block, uint8_t* out) { DecodeETC2AlphaBlock(block, out); }
void DecodeEACR11Into(const uint8_t* block, uint8_t* out) { DecodeEACR11Block(block, false, out); }
void DecodeEACR11SignedInto(const uint8_t* block, uint8_t* out) { DecodeEACR11Block(block, true, out); }
void DecodeEACRG11Into(const uint8_t* block, uint8_t* out) { DecodeEACRG11Block(block, false, out); }
void DecodeEACRG11SignedInto(const uint8_t* block, uint8_t* out) { DecodeEACRG11Block(block, true, out); }
void DecodeATCBlockInto(const uint8_t* block, uint8_t* out) { DecodeATCBlock(block, out); }
void DecodeATCAlphaBlockInto(const uint8_t* block, uint8_t* out) { DecodeATCAlphaBlock(block, out); }

// Fills in the decoder and the size of its blocks. For a format without a case it returns false
// and leaves both outputs as they were.
bool BlockDecoderOf(int format, BlockDecoder& decoder, size_t& blockBytes)
{
    switch (format)
    {
    case kTexFormatETC_RGB4:
    case kTexFormatETC2_RGB:
        decoder = &DecodeETC2BlockInto;
        blockBytes = 8;
        return true;
    case kTexFormatETC2_RGBA1:
        decoder = &DecodeETC2PunchThroughBlockInto;
        blockBytes = 8;
        return true;
    case kTexFormatETC2_RGBA8:
        decoder = &DecodeETC2AlphaBlockInto;
        blockBytes = 16;
        return true;
    case kTexFormatEAC_R:
        decoder = &DecodeEACR11Into;
        blockBytes = 8;
        return true;
    case kTexFormatEAC_R_SIGNED:
        decoder = &DecodeEACR11SignedInto;
        blockBytes = 8;
        return true;
    case kTexFormatEAC_RG:
        decoder = &DecodeEACRG11Into;
        blockBytes = 16;
        return true;
    case kTexFormatEAC_RG_SIGNED:
        decoder = &DecodeEACRG11SignedInto;
        blockBytes = 16;
        return true;
    case kTexFormatATC_RGB4:
        decoder = &DecodeATCBlockInto;
        blockBytes = 8;
        return true;
    case kTexFormatATC_RGBA8:
        decoder = &DecodeATCAlphaBlockInto;
        blockBytes = 16;
        return true;
    default:
        return false;
    }
}
} // namespace

void DecodeETC2Block(const uint8_t* block, uint8_t outPixels[64])
{
    EtcDecodeColour(block, false, outPixels);
}

void DecodeETC2PunchThroughBlock(const uint8_t* block, uint8_t outPixels[64])
{
    EtcDecodeColour(block, true, outPixels);
}

void DecodeETC2AlphaBlock(const uint8_t* block, uint8_t outPixels[64])
{
    // The colour block is the second half of the 16 bytes but must be decoded first: it writes 255
    // into every alpha, which would wipe out the values from EacDecodeAlpha.
    EtcDecodeColour(block + 8, false, outPixels);
    EacDecodeAlpha(block, outPixels);
}

void DecodeEACR11Block(const uint8_t* block, bool isSigned, uint8_t outPixels[64])
{
    // EacDecodeChannel touches one channel only, so the other three have to be filled in
    // explicitly.
    EacDecodeChannel(block, isSigned, 0, outPixels);
    EacFillConstant(outPixels, 1, 0);
    EacFillConstant(outPixels, 2, 0);
    EacFillConstant(outPixels, 3, 255);
}

void DecodeEACRG11Block(const uint8_t* block, bool isSigned, uint8_t outPixels[64])
{
    EacDecodeChannel(block, isSigned, 0, outPixels);
    EacDecodeChannel(block + 8, isSigned, 1, outPixels);
    EacFillConstant(outPixels, 2, 0);
    EacFillConstant(outPixels, 3, 255);
}

void DecodeATCBlock(const uint8_t* block, uint8_t outPixels[64])
{
    AtcDecodeColour(block, outPixels);
}

void DecodeATCAlphaBlock(const uint8_t* block, uint8_t outPixels[64])
{
    // As with ETC2, the colour goes first because it sets alpha to 255.
    AtcDecodeColour(block + 8, outPixels);
    AtcDecodeAlpha(block, outPixels);
}

bool IsSoftwareDecodedBlockFormat(int format)
{
    // The test relies on the format numbers being contiguous within each range. A format accepted
    // here that is neither PVRTC nor ASTC needs a case in BlockDecoderOf, because the image loop
    // calls the pointer filled in there.
    return (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) || (format >= kTexFormatEAC_R && format <= kTexFormatASTC_RGBA_12x12);
}

bool DecompressTextureBlocks(int format, int width, int height, const void* source, size_t sourceSize, int destWidth,
                             int destHeight, uint8_t* destination)
{
    if (!IsSoftwareDecodedBlockFormat(format))
        return false;
    if (width < 1 || height < 1 || destWidth < 1 || destHeight < 1 || source == nullptr || destination == nullptr)
        return false;
    if (sourceSize < ComputeTextureSize(width, height, format))
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(source);

    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
    {
        // PvrtcTwiddle needs power-of-two block counts to give each block its own number.
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
            return false;
        // The two 2-bit formats come before the two 4-bit ones in the numbering, so one comparison
        // tells them apart.
        return PvrtcDecode(format <= kTexFormatPVRTC_RGBA2, width, height, data, destWidth, destHeight, destination);
    }

    BlockDecoder decode = nullptr;
    // ASTC keeps this value, as its blocks are 16 bytes whatever their size in pixels; the other
    // formats have it set by BlockDecoderOf.
    size_t blockBytes = 16;
    int blockSize = 4;
    const bool astc = format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
    if (astc)
    {
        static const int kAstcBlockSizes[6] = {4, 5, 6, 8, 10, 12};
        // The RGB and RGBA sets list the same six sizes in the same order, so the remainder maps
        // both to one table: offsets 2 and 8 both give 6.
        blockSize = kAstcBlockSizes[(format - kTexFormatASTC_RGB_4x4) % 6];
    }
    else
        BlockDecoderOf(format, decode, blockBytes);
    // Rounds up, so that a partial block at the edge counts as a whole one: 10 pixels with 4-pixel
    // blocks need 13 / 4 = 3 blocks.
    const int blocksWide = (width + blockSize - 1) / blockSize;
    const int blocksHigh = (height + blockSize - 1) / blockSize;
    // Large enough for the biggest block, 12 x 12 pixels of 4 bytes. Smaller blocks are packed at
    // its start in rows of blockSize pixels.
    uint8_t pixels[12 * 12 * 4];
    for (int by = 0; by < blocksHigh; ++by)
    {
        const int y0 = by * blockSize;
        // Nothing after this row can reach the destination either, so the rest of the source need
        // not be read.
        if (y0 >= destHeight)
            break;
        const int rows = std::min(blockSize, destHeight - y0);
        // data advances in the loop header, so the continue below still steps over a skipped
        // block. A break there would leave data in the middle of the row and shift every following
        // row.
        for (int bx = 0; bx < blocksWide; ++bx, data += blockBytes)
        {
            const int x0 = bx * blockSize;
            if (x0 >= destWidth)
                continue;
            if (astc)
                DecodeASTCBlock(data, blockSize, blockSize, pixels);
            else
                decode(data, pixels);
            // The copy is clipped to the destination and not to the image. With 4-pixel blocks and
            // a destination 6 wide, the second block copies 2 pixels, 8 bytes, from each row.
            const size_t columnBytes = static_cast<size_t>(std::min(blockSize, destWidth - x0)) * 4;
            for (int row = 0; row < rows; ++row)
                std::memcpy(destination + (static_cast<size_t>(y0 + row) * static_cast<size_t>(destWidth) + x0) * 4,
                            pixels + static_cast<size_t>(row) * blockSize * 4, columnBytes);
        }
    }
    return true;
}
