// ASTC (LDR profile) block decoding: block modes, integer sequence encoding, colour endpoint
// modes, the partition hash, the weight grid infill and dual planes. Blocks the LDR profile cannot
// decode (reserved modes, sizes that do not fit) give the error colour, magenta; so do the texels
// of a partition with HDR endpoints.
#include "Runtime/Textures/ImageOps/TextureDecompression.h"

#include <algorithm>
#include <cstring>

namespace
{
// The 128 bits of a block, read little-endian from bit 0, with reads past a limit giving zeros.
struct AstcBits
{
    // Byte 0 holds block bits 0 to 7, so bit p sits in byte p / 8 at shift p % 8.
    uint8_t bytes[16];

    // A position outside 0..127 reads as 0 instead of touching memory around the array, so a
    // caller may pass a computed position that has run off the block.
    int Bit(int position) const { return position < 0 || position > 127 ? 0 : (bytes[position >> 3] >> (position & 7)) & 1; }
    int Bits(int position, int count) const
    {
        // The bit at the given position becomes the lowest bit of the value. AstcDecode uses this
        // for the fixed fields; the packed sequences go through AstcBitReader.
        int value = 0;
        for (int i = 0; i < count; ++i)
            value |= Bit(position + i) << i;
        return value;
    }
};

struct AstcBitReader
{
    // Held by reference, so the bits must outlive the reader.
    const AstcBits& bits;
    int position;
    int end; // bits at and past end read as 0
    int Read(int count)
    {
        // The position moves on for every bit asked for, even past end, so a read that crosses the
        // limit keeps its real bits in the low places and gets zeros above them.
        int value = 0;
        for (int i = 0; i < count; ++i, ++position)
            if (position < end)
                value |= bits.Bit(position) << i;
        return value;
    }
};

// The quantization levels of the integer sequences: trits, quints and plain bits per value.
struct AstcQuant
{
    // levels is 2^bits, times 3 with a trit or times 5 with a quint, and no entry has both: 24
    // levels is 3 * 2^3, so {24, 1, 0, 3}.
    int levels, trits, quints, bits;
};
// The order by rising level count matters. The block mode indexes the first twelve entries
// directly for the weights, and AstcDecode walks down from entry 20 to find the finest colour
// quantization that fits.
const AstcQuant kAstcQuants[21] = {
    {2, 0, 0, 1},   {3, 1, 0, 0},   {4, 0, 0, 2},   {5, 0, 1, 0},   {6, 1, 0, 1},   {8, 0, 0, 3},   {10, 0, 1, 1},
    {12, 1, 0, 2},  {16, 0, 0, 4},  {20, 0, 1, 2},  {24, 1, 0, 3},  {32, 0, 0, 5},  {40, 0, 1, 3},  {48, 1, 0, 4},
    {64, 0, 0, 6},  {80, 0, 1, 4},  {96, 1, 0, 5},  {128, 0, 0, 7}, {160, 0, 1, 5}, {192, 1, 0, 6}, {256, 0, 0, 8},
};

// The exact length in bits of a packed sequence. AstcDecode uses it to find where the weights end
// and to pick the colour levels, so it must agree with what AstcReadSequence consumes.
int AstcSequenceBits(int count, const AstcQuant& quant)
{
    int bits = count * quant.bits;
    // Five trits share 8 bits, and a shorter last group takes its share rounded up: 4 trits need
    // (32 + 4) / 5 = 7 bits, the 2 + 2 + 1 + 2 that the reader takes.
    if (quant.trits)
        bits += (8 * count + 4) / 5;
    // Three quints share 7 bits; 2 quints need (14 + 2) / 3 = 5 bits, read as 3 + 2.
    if (quant.quints)
        bits += (7 * count + 2) / 3;
    return bits;
}

struct AstcValue
{
    int bits;  // the low bits
    int digit; // the trit or quint (0 without)
};

// Unpacks 8 bits into five trits. 3^5 = 243 combinations fit in 256 codes, so there is no plain
// division: certain bit patterns mark a trit as 2 and free their bits for the others. The upper
// part settles out[4] and out[3] and leaves five bits in c for the lower three. For t = 0x1C bits
// 2 to 4 are all set, so out[4] and out[3] are 2, c is 0 and the rest are 0.
void AstcDecodeTrits(int t, int out[5])
{
    int c;
    if (((t >> 2) & 7) == 7)
    {
        c = ((t >> 5) & 7) << 2 | (t & 3);
        out[4] = 2;
        out[3] = 2;
    }
    else
    {
        c = t & 0x1F;
        if (((t >> 5) & 3) == 3)
        {
            out[4] = 2;
            out[3] = (t >> 7) & 1;
        }
        else
        {
            out[4] = (t >> 7) & 1;
            out[3] = (t >> 5) & 3;
        }
    }
    if ((c & 3) == 3)
    {
        out[2] = 2;
        out[1] = (c >> 4) & 1;
        // The high bit masks out the low one, so the pair yields 0, 1 or 2 and never 3.
        out[0] = ((c >> 3) & 1) << 1 | (((c >> 2) & 1) & ~((c >> 3) & 1) & 1);
    }
    else if (((c >> 2) & 3) == 3)
    {
        out[2] = 2;
        out[1] = 2;
        out[0] = c & 3;
    }
    else
    {
        out[2] = (c >> 4) & 1;
        out[1] = (c >> 2) & 3;
        out[0] = ((c >> 1) & 1) << 1 | ((c & 1) & ~((c >> 1) & 1) & 1);
    }
}

// Unpacks 7 bits into three quints, 5^3 = 125 combinations in 128 codes, again with marker
// patterns. For q = 6 bits 1 and 2 are set and bits 5 and 6 are clear, the pattern for two fours:
// out[0] and out[1] are 4 and out[2] comes from the remaining bits, here 0.
void AstcDecodeQuints(int q, int out[3])
{
    if (((q >> 1) & 3) == 3 && ((q >> 5) & 3) == 0)
    {
        const int q0 = q & 1;
        out[2] = q0 << 2 | ((((q >> 4) & 1) & ~q0 & 1) << 1) | (((q >> 3) & 1) & ~q0 & 1);
        out[1] = 4;
        out[0] = 4;
        return;
    }
    int c;
    if (((q >> 1) & 3) == 3)
    {
        out[2] = 4;
        // Bits 5 and 6 are inverted on their way into c. They are not both 0 here, as the branch
        // above took that case, so the inverted pair is never 3.
        c = ((q >> 3) & 3) << 3 | ((~(q >> 5)) & 3) << 1 | (q & 1);
    }
    else
    {
        out[2] = (q >> 5) & 3;
        c = q & 0x1F;
    }
    if ((c & 7) == 5)
    {
        out[1] = 4;
        out[0] = (c >> 3) & 3;
    }
    else
    {
        out[1] = (c >> 3) & 3;
        out[0] = c & 7;
    }
}

// count values of the sequence from the reader.
void AstcReadSequence(AstcBitReader& reader, const AstcQuant& quant, int count, AstcValue* out)
{
    // The packed digit bits are interleaved with the plain bits: after the low bits of a value
    // come the 1 to 3 bits of its share of the group's code. The code is therefore gathered over
    // the whole group first, and the digits are filled in once it is complete.
    if (quant.trits)
    {
        static const int kTritBitsAfter[5] = {2, 2, 1, 2, 1};
        for (int group = 0; group < count; group += 5)
        {
            int packed = 0;
            int shift = 0;
            // The last group may be short. Code bits of the absent values are not stored, and
            // packed keeps them as 0, which the decoder needs to give the right digits for the
            // values present.
            const int inGroup = std::min(5, count - group);
            for (int i = 0; i < inGroup; ++i)
            {
                out[group + i].bits = reader.Read(quant.bits);
                packed |= reader.Read(kTritBitsAfter[i]) << shift;
                shift += kTritBitsAfter[i];
            }
            // The decoder writes all five, so it fills a local array; a short group must not write
            // past count in out.
            int trits[5];
            AstcDecodeTrits(packed, trits);
            for (int i = 0; i < inGroup; ++i)
                out[group + i].digit = trits[i];
        }
        return;
    }
    if (quant.quints)
    {
        static const int kQuintBitsAfter[3] = {3, 2, 2};
        for (int group = 0; group < count; group += 3)
        {
            int packed = 0;
            int shift = 0;
            const int inGroup = std::min(3, count - group);
            for (int i = 0; i < inGroup; ++i)
            {
                out[group + i].bits = reader.Read(quant.bits);
                packed |= reader.Read(kQuintBitsAfter[i]) << shift;
                shift += kQuintBitsAfter[i];
            }
            int quints[3];
            AstcDecodeQuints(packed, quints);
            for (int i = 0; i < inGroup; ++i)
                out[group + i].digit = quints[i];
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        out[i] = {reader.Read(quant.bits), 0};
}

// value of `from` bits repeated to fill `to` bits.
int AstcReplicate(int value, int from, int to)
{
    // An early return is needed, since a width of 0 would never advance the loop below.
    if (from == 0)
        return 0;
    // Copies are appended until the target width is reached, then the surplus low bits are
    // dropped. The 3-bit value 101 to 8 bits gives 101101101, and one shift leaves 10110110 = 182;
    // all ones stay all ones, so the top level reaches the full range.
    int result = 0;
    int filled = 0;
    while (filled < to)
    {
        result = (result << from) | value;
        filled += from;
    }
    return result >> (filled - to);
}

// A colour endpoint value into 0..255.
int AstcUnquantizeColour(const AstcQuant& quant, const AstcValue& v)
{
    if (!quant.trits && !quant.quints)
        return AstcReplicate(v.bits, quant.bits, 8);
    // Values with a trit or quint are scaled by bit arithmetic. The lowest bit selects the
    // mirrored upper half through the XOR with a; the other bits form bValue, and c is the step
    // for one digit.
    const int a = (v.bits & 1) ? 0x1FF : 0;
    const int b1 = (v.bits >> 1) & 1, c1 = (v.bits >> 2) & 1, d1 = (v.bits >> 3) & 1, e1 = (v.bits >> 4) & 1, f1 = (v.bits >> 5) & 1;
    int bValue = 0;
    int c = 0;
    if (quant.trits)
    {
        switch (quant.bits)
        {
        case 1: c = 204; break;
        case 2: c = 93; bValue = b1 << 8 | b1 << 4 | b1 << 2 | b1 << 1; break;
        case 3: c = 44; bValue = c1 << 8 | b1 << 7 | c1 << 3 | b1 << 2 | c1 << 1 | b1; break;
        case 4: c = 22; bValue = d1 << 8 | c1 << 7 | b1 << 6 | d1 << 2 | c1 << 1 | b1; break;
        case 5: c = 11; bValue = e1 << 8 | d1 << 7 | c1 << 6 | b1 << 5 | e1 << 1 | d1; break;
        // The defaults stand for 6 bits with a trit and 5 bits with a quint. The caller uses no
        // quantization below 6 levels, so a digit without plain bits does not arrive here.
        default: c = 5; bValue = f1 << 8 | e1 << 7 | d1 << 6 | c1 << 5 | b1 << 4 | f1; break;
        }
    }
    else
    {
        switch (quant.bits)
        {
        case 1: c = 113; break;
        case 2: c = 54; bValue = b1 << 8 | b1 << 3 | b1 << 2; break;
        case 3: c = 26; bValue = c1 << 8 | b1 << 7 | c1 << 2 | b1 << 1 | c1; break;
        case 4: c = 13; bValue = d1 << 8 | c1 << 7 | b1 << 6 | d1 << 1 | c1; break;
        default: c = 6; bValue = e1 << 8 | d1 << 7 | c1 << 6 | b1 << 5 | e1; break;
        }
    }
    // With 6 levels (trit, 1 bit, c = 204) digit 1 and bit 0 give 204 >> 2 = 51. Digit 2 and bit 1
    // give 408 ^ 511 = 103, then 128 | 25 = 153. The six levels come out as 0, 51, 102, 153, 204
    // and 255, though not in the order of the codes.
    int t = v.digit * c + bValue;
    t ^= a;
    return (a & 0x80) | (t >> 2);
}

// A weight into 0..64.
int AstcUnquantizeWeight(const AstcQuant& quant, const AstcValue& v)
{
    int result;
    if (!quant.trits && !quant.quints)
        result = AstcReplicate(v.bits, quant.bits, 6);
    else if (quant.bits == 0)
    {
        static const int kTritWeights[3] = {0, 32, 63};
        static const int kQuintWeights[5] = {0, 16, 32, 47, 63};
        // With no plain bits there is no mirror bit to work from, so the 3 and 5 levels come from
        // tables.
        result = quant.trits ? kTritWeights[std::min(v.digit, 2)] : kQuintWeights[std::min(v.digit, 4)];
    }
    else
    {
        // The same mirror scheme as for colours, on 7 bits. With 6 levels, digit 1 and bit 0 give
        // 50 >> 2 = 12; with bit 1 they give 50 ^ 127 = 77, then 32 | 19 = 51.
        const int a = (v.bits & 1) ? 0x7F : 0;
        const int b1 = (v.bits >> 1) & 1, c1 = (v.bits >> 2) & 1;
        int bValue = 0;
        int c = 0;
        if (quant.trits)
        {
            switch (quant.bits)
            {
            case 1: c = 50; break;
            case 2: c = 23; bValue = b1 << 6 | b1 << 2 | b1; break;
            default: c = 11; bValue = c1 << 6 | b1 << 5 | c1 << 1 | b1; break;
            }
        }
        else
        {
            switch (quant.bits)
            {
            case 1: c = 28; break;
            default: c = 13; bValue = b1 << 6 | b1 << 1; break;
            }
        }
        int t = v.digit * c + bValue;
        t ^= a;
        result = (a & 0x20) | (t >> 2);
    }
    // Stretches 0..63 to 0..64, so that the top weight selects the second endpoint entirely in the
    // division by 64; 32 stays and 63 becomes 64.
    return result > 32 ? result + 1 : result;
}

// The weight grid may be smaller than the block; AstcDecode then interpolates between its points.
struct AstcBlockMode
{
    int weightsWide = 0, weightsHigh = 0;
    bool dualPlane = false;
    int quant = 0; // index into kAstcQuants
};

// Splits the 11-bit mode into grid size, plane count and weight quantization; false for reserved
// layouts. For 0x53 the low two bits are 3 and bit 4 is set, so r = 7; a = 2 and b = 0 give a 4x4
// grid, and with h = 0 the quantization is index 5, 8 levels.
bool AstcDecodeBlockMode(int mode, AstcBlockMode& out)
{
    int r = (mode >> 4) & 1;
    int h = (mode >> 9) & 1;
    int d = (mode >> 10) & 1;
    const int a = (mode >> 5) & 3;
    int x = 0, y = 0;
    if ((mode & 3) != 0)
    {
        r |= (mode & 3) << 1;
        int b = (mode >> 7) & 3;
        switch ((mode >> 2) & 3)
        {
        case 0: x = b + 4; y = a + 2; break;
        case 1: x = b + 8; y = a + 2; break;
        case 2: x = a + 2; y = b + 8; break;
        default:
            // Bit 8 chooses between two layouts here, which leaves one bit for b.
            b &= 1;
            if (mode & 0x100)
            {
                x = b + 2;
                y = a + 2;
            }
            else
            {
                x = a + 2;
                y = b + 6;
            }
            break;
        }
    }
    else
    {
        r |= ((mode >> 2) & 3) << 1;
        // With these bits also clear r would be below 2, and the level index would be negative.
        if (((mode >> 2) & 3) == 0)
            return false;
        const int b = (mode >> 9) & 3;
        switch ((mode >> 7) & 3)
        {
        case 0: x = 12; y = a + 2; break;
        case 1: x = a + 2; y = 12; break;
        case 2:
            x = a + 6;
            y = b + 6;
            // This layout spends bits 9 and 10 on the height, so they can no longer mean the
            // second plane and the finer weight levels.
            d = 0;
            h = 0;
            break;
        default:
            switch ((mode >> 5) & 3)
            {
            case 0: x = 6; y = 10; break;
            case 1: x = 10; y = 6; break;
            default: return false;
            }
            break;
        }
    }
    out.weightsWide = x;
    out.weightsHigh = y;
    out.dualPlane = d != 0;
    // r is 2..7: the weight levels run from 2 (index 0) to 32 (index 11) of the level table.
    out.quant = (r - 2) + 6 * h;
    return true;
}

// Mixes the seed into 32 pseudo-random bits with unsigned wraparound. An encoder relies on the
// same pattern, so the constants, shifts and their order are fixed by the format.
uint32_t AstcHash52(uint32_t p)
{
    p ^= p >> 15;
    p *= 0xEEDE0891u;
    p ^= p >> 5;
    p += p << 16;
    p ^= p >> 7;
    p ^= p >> 3;
    p ^= p << 6;
    p ^= p >> 17;
    return p;
}

// Finds the partition of a texel without a stored map: the seed yields a linear function of x and
// y for each partition, taken modulo 64, and the largest value wins.
int AstcSelectPartition(int seed, int x, int y, int partitionCount, bool smallBlock)
{
    // Small blocks sample the pattern at double spacing, so that partitions still vary over the
    // few texels.
    if (smallBlock)
    {
        x <<= 1;
        y <<= 1;
    }
    // Gives each partition count its own seed range, as the stored seed has 10 bits. The low bits
    // tested below stay as stored, because the offset is a multiple of 1024.
    seed += (partitionCount - 1) * 1024;
    const uint32_t rnum = AstcHash52(static_cast<uint32_t>(seed));
    uint8_t s[13];
    s[1] = rnum & 0xF;
    s[2] = (rnum >> 4) & 0xF;
    s[3] = (rnum >> 8) & 0xF;
    s[4] = (rnum >> 12) & 0xF;
    s[5] = (rnum >> 16) & 0xF;
    s[6] = (rnum >> 20) & 0xF;
    s[7] = (rnum >> 24) & 0xF;
    s[8] = (rnum >> 28) & 0xF;
    s[9] = (rnum >> 18) & 0xF;
    s[10] = (rnum >> 22) & 0xF;
    s[11] = (rnum >> 26) & 0xF;
    s[12] = ((rnum >> 30) | (rnum << 2)) & 0xF;
    // The square of a 4-bit number is at most 225, so it still fits the byte.
    for (int i = 1; i <= 12; ++i)
        s[i] = static_cast<uint8_t>(s[i] * s[i]);
    int sh1, sh2;
    if (seed & 1)
    {
        sh1 = (seed & 2) ? 4 : 5;
        sh2 = partitionCount == 3 ? 6 : 5;
    }
    else
    {
        sh1 = partitionCount == 3 ? 6 : 5;
        sh2 = (seed & 2) ? 4 : 5;
    }
    const int sh3 = (seed & 0x10) ? sh1 : sh2;
    for (int i = 1; i <= 8; ++i)
        s[i] = static_cast<uint8_t>(s[i] >> ((i & 1) ? sh1 : sh2));
    for (int i = 9; i <= 12; ++i)
        s[i] = static_cast<uint8_t>(s[i] >> sh3);
    int a = (s[1] * x + s[2] * y + static_cast<int>(rnum >> 14)) & 0x3F;
    int b = (s[3] * x + s[4] * y + static_cast<int>(rnum >> 10)) & 0x3F;
    int c = (s[5] * x + s[6] * y + static_cast<int>(rnum >> 6)) & 0x3F;
    int d = (s[7] * x + s[8] * y + static_cast<int>(rnum >> 2)) & 0x3F;
    // Zeroing the unused functions keeps the result below partitionCount. With two partitions, b
    // wins only if it exceeds a and is thus at least c and d, so 2 and 3 cannot be returned. Ties
    // go to the lower index.
    if (partitionCount < 4)
        d = 0;
    if (partitionCount < 3)
        c = 0;
    if (a >= b && a >= c && a >= d)
        return 0;
    if (b >= c && b >= d)
        return 1;
    if (c >= d)
        return 2;
    return 3;
}

int AstcClamp8(int v) { return std::clamp(v, 0, 255); }

// Turns a stored pair into a signed offset a in -32..31 and a base b whose top bit is borrowed
// from a. b must be built first, since a loses that bit afterwards. With a = 0xC0 and b = 0x40, b
// becomes 0x20 | 0x80 = 160 and a becomes -32.
void AstcBitTransferSigned(int& a, int& b)
{
    b >>= 1;
    b |= a & 0x80;
    a >>= 1;
    a &= 0x3F;
    if (a & 0x20)
        a -= 0x40;
}

// Moves red and green halfway to blue; the caller applies it when the order of the endpoint values
// signals it. Blue and alpha stay.
void AstcBlueContract(int c[4])
{
    c[0] = (c[0] + c[2]) >> 1;
    c[1] = (c[1] + c[2]) >> 1;
}

// The two endpoints of a colour endpoint mode from its values; false for the HDR modes.
bool AstcDecodeEndpoints(int mode, int* v, int e0[4], int e1[4])
{
    auto set = [](int e[4], int r, int g, int b, int a) {
        e[0] = r;
        e[1] = g;
        e[2] = b;
        e[3] = a;
    };
    // The mode's upper two bits fix how many values it reads, 2 to 8, and v must hold that many.
    // The modes with offsets also rewrite v in place.
    switch (mode)
    {
    case 0:
        set(e0, v[0], v[0], v[0], 255);
        set(e1, v[1], v[1], v[1], 255);
        return true;
    case 1:
    {
        // v[1] gives the base its top two bits and the offset its low six: v = {100, 0x45} gives
        // l0 = 25 | 64 = 89 and l1 = 89 + 5 = 94.
        const int l0 = (v[0] >> 2) | (v[1] & 0xC0);
        const int l1 = std::min(l0 + (v[1] & 0x3F), 255);
        set(e0, l0, l0, l0, 255);
        set(e1, l1, l1, l1, 255);
        return true;
    }
    case 4:
        set(e0, v[0], v[0], v[0], v[2]);
        set(e1, v[1], v[1], v[1], v[3]);
        return true;
    case 5:
        AstcBitTransferSigned(v[1], v[0]);
        AstcBitTransferSigned(v[3], v[2]);
        set(e0, v[0], v[0], v[0], v[2]);
        set(e1, AstcClamp8(v[0] + v[1]), AstcClamp8(v[0] + v[1]), AstcClamp8(v[0] + v[1]), AstcClamp8(v[2] + v[3]));
        return true;
    // One colour and a scale: the first endpoint is the second times v[3] / 256, so it is never
    // the brighter one.
    case 6:
        set(e0, (v[0] * v[3]) >> 8, (v[1] * v[3]) >> 8, (v[2] * v[3]) >> 8, 255);
        set(e1, v[0], v[1], v[2], 255);
        return true;
    case 8:
    case 12:
    {
        const int a0 = mode == 12 ? v[6] : 255;
        const int a1 = mode == 12 ? v[7] : 255;
        // The order of the two colours carries a flag. If the second sums to less than the first,
        // the endpoints are swapped, alpha included, and blue contraction is applied.
        if (v[1] + v[3] + v[5] >= v[0] + v[2] + v[4])
        {
            set(e0, v[0], v[2], v[4], a0);
            set(e1, v[1], v[3], v[5], a1);
        }
        else
        {
            set(e0, v[1], v[3], v[5], a1);
            set(e1, v[0], v[2], v[4], a0);
            AstcBlueContract(e0);
            AstcBlueContract(e1);
        }
        return true;
    }
    case 9:
    case 13:
    {
        AstcBitTransferSigned(v[1], v[0]);
        AstcBitTransferSigned(v[3], v[2]);
        AstcBitTransferSigned(v[5], v[4]);
        int a0 = 255, a1 = 255;
        if (mode == 13)
        {
            AstcBitTransferSigned(v[7], v[6]);
            a0 = v[6];
            a1 = v[6] + v[7];
        }
        // Here the sum of the signed offsets is the flag: a negative one means swapped and
        // contracted endpoints.
        if (v[1] + v[3] + v[5] >= 0)
        {
            set(e0, v[0], v[2], v[4], a0);
            set(e1, v[0] + v[1], v[2] + v[3], v[4] + v[5], a1);
        }
        else
        {
            set(e0, v[0] + v[1], v[2] + v[3], v[4] + v[5], a1);
            set(e1, v[0], v[2], v[4], a0);
            AstcBlueContract(e0);
            AstcBlueContract(e1);
        }
        // Clamping waits until after the contraction, which works on the unclamped sums; clamping
        // earlier would change the averages.
        for (int c = 0; c < 4; ++c)
        {
            e0[c] = AstcClamp8(e0[c]);
            e1[c] = AstcClamp8(e1[c]);
        }
        return true;
    }
    case 10:
        set(e0, (v[0] * v[3]) >> 8, (v[1] * v[3]) >> 8, (v[2] * v[3]) >> 8, v[4]);
        set(e1, v[0], v[1], v[2], v[5]);
        return true;
    default:
        return false; // HDR modes
    }
}

// Writes opaque magenta; used for a whole failed block and for single texels of an HDR partition.
void AstcFillError(uint8_t* out, int texels)
{
    for (int i = 0; i < texels; ++i)
    {
        out[i * 4 + 0] = 255;
        out[i * 4 + 1] = 0;
        out[i * 4 + 2] = 255;
        out[i * 4 + 3] = 255;
    }
}

// The 16-bit interpolation of two 8-bit endpoints by a weight of 0..64, as 8 bits.
inline uint8_t AstcInterpolate(int e0, int e1, int weight)
{
    // Multiplying by 257 widens 8 bits to 16, so 255 becomes 65535. Halfway from 0 to 255, at
    // weight 32, gives (65535 * 32 + 32) >> 6 = 32768, then 128.
    const int c0 = e0 << 8 | e0;
    const int c1 = e1 << 8 | e1;
    return static_cast<uint8_t>(((c0 * (64 - weight) + c1 * weight + 32) >> 6) >> 8);
}

// Decodes one 16-byte block into tightly packed RGBA rows. Every failing return comes before the
// first write to out, and the caller then fills the block with the error colour.
bool AstcDecode(const uint8_t* data, int blockWidth, int blockHeight, uint8_t* out)
{
    AstcBits bits;
    std::memcpy(bits.bytes, data, 16);
    const int texels = blockWidth * blockHeight;

    // Void-extent blocks: one colour for the whole block.
    if (bits.Bits(0, 9) == 0x1FC)
    {
        if (bits.Bit(9))
            return false; // HDR
        // Four 13-bit texture coordinates bound the area of constant colour. They do not affect
        // the result, but a reversed or empty range makes the block invalid; all ones means no
        // extent is given.
        const int s0 = bits.Bits(12, 13), s1 = bits.Bits(25, 13), t0 = bits.Bits(38, 13), t1 = bits.Bits(51, 13);
        const bool allOnes = s0 == 0x1FFF && s1 == 0x1FFF && t0 == 0x1FFF && t1 == 0x1FFF;
        if (!allOnes && (s0 >= s1 || t0 >= t1))
            return false;
        // The colour is stored as four 16-bit values from bit 64 on; the top byte of each is kept.
        for (int i = 0; i < texels; ++i)
            for (int c = 0; c < 4; ++c)
                out[i * 4 + c] = static_cast<uint8_t>(bits.Bits(64 + 16 * c, 16) >> 8);
        return true;
    }

    AstcBlockMode mode;
    if (!AstcDecodeBlockMode(bits.Bits(0, 11), mode))
        return false;
    if (mode.weightsWide > blockWidth || mode.weightsHigh > blockHeight)
        return false;
    const int weightCount = mode.weightsWide * mode.weightsHigh * (mode.dualPlane ? 2 : 1);
    const AstcQuant& weightQuant = kAstcQuants[mode.quant];
    const int weightBits = AstcSequenceBits(weightCount, weightQuant);
    // This bounds weightCount before the 64-entry arrays below are filled, and keeps at least 32
    // bits free of weights.
    if (weightCount > 64 || weightBits < 24 || weightBits > 96)
        return false;
    const int partitions = bits.Bits(11, 2) + 1;
    if (mode.dualPlane && partitions == 4)
        return false;

    // Fields are laid down from both ends: weights from the top bit downwards, the header from bit
    // 0. belowWeights is the first bit above the remaining room and drops as further fields are
    // taken from under the weights.
    int belowWeights = 128 - weightBits;
    int modes[4] = {};
    // 11 mode bits, 2 for the partition count and 4 for the endpoint mode; with several partitions
    // it is 11 + 2 + 10 seed bits + 6 = 29.
    int colourStart = 17;
    if (partitions == 1)
        modes[0] = bits.Bits(13, 4);
    else
    {
        colourStart = 29;
        const int field = bits.Bits(23, 6);
        // Low bits of 0 mean that one endpoint mode serves all partitions.
        if ((field & 3) == 0)
        {
            for (int p = 0; p < partitions; ++p)
                modes[p] = field >> 2;
        }
        else
        {
            // Otherwise each partition takes three bits, one for its class and two within it. Four
            // of them fit the header field and the other 3 * partitions - 4 lie just under the
            // weights.
            const int extraBits = 3 * partitions - 4;
            belowWeights -= extraBits;
            const int encoded = (field | bits.Bits(belowWeights, extraBits) << 6) >> 2;
            // A partition's class is this base or one more. With two partitions, a base of 1 and
            // encoded = 1, the modes are (1 + 1) << 2 = 8 and 1 << 2 = 4.
            const int baseClass = (field & 3) - 1;
            for (int p = 0; p < partitions; ++p)
                modes[p] = (((encoded >> p) & 1) + baseClass) << 2 | ((encoded >> (partitions + 2 * p)) & 3);
        }
    }
    // Stays -1 with a single plane, so no channel matches it in the texel loop.
    int planeComponent = -1;
    if (mode.dualPlane)
    {
        // These two bits lie under the extra mode bits, so this must follow the partition section.
        belowWeights -= 2;
        planeComponent = bits.Bits(belowWeights, 2);
    }

    int colourCount = 0;
    for (int p = 0; p < partitions; ++p)
        colourCount += 2 * ((modes[p] >> 2) + 1);
    const int colourBits = belowWeights - colourStart;
    // The count limit also protects colourValues: four partitions of 8 values would ask for 32.
    if (colourCount > 18 || colourBits < 0)
        return false;
    int colourQuant = -1;
    // The colour quantization is not stored; it is the finest one whose sequence fits the room
    // left. Six values in 63 bits can have all 256 levels, which take 48.
    for (int q = 20; q >= 0; --q)
        if (AstcSequenceBits(colourCount, kAstcQuants[q]) <= colourBits)
        {
            colourQuant = q;
            break;
        }
    if (colourQuant < 4) // fewer than 6 levels
        return false;

    AstcValue colourValues[18] = {};
    AstcBitReader colourReader{bits, colourStart, colourStart + AstcSequenceBits(colourCount, kAstcQuants[colourQuant])};
    AstcReadSequence(colourReader, kAstcQuants[colourQuant], colourCount, colourValues);
    // A partition of HDR endpoints gives its own texels the error colour (the others decode).
    int endpoints[4][2][4];
    // Endpoints of a failed partition stay unset, so the texel loop has to test this flag before
    // it reads them.
    bool partitionError[4] = {};
    int at = 0;
    for (int p = 0; p < partitions; ++p)
    {
        int values[8] = {};
        const int count = 2 * ((modes[p] >> 2) + 1);
        for (int i = 0; i < count; ++i)
            values[i] = AstcUnquantizeColour(kAstcQuants[colourQuant], colourValues[at + i]);
        at += count;
        partitionError[p] = !AstcDecodeEndpoints(modes[p], values, endpoints[p][0], endpoints[p][1]);
    }

    // The weights, read from the top of the block down (the block's bits reversed).
    AstcBits reversed;
    // Bit i of reversed is bit 127 - i of the block: the byte order and the bits within each byte
    // are both turned round, which lets the ordinary reader walk the weights upwards.
    for (int i = 0; i < 16; ++i)
    {
        uint8_t b = data[15 - i];
        b = static_cast<uint8_t>((b * 0x0202020202ULL & 0x010884422010ULL) % 1023); // reverse the byte's bits
        reversed.bytes[i] = b;
    }
    AstcValue weightValues[64] = {};
    AstcBitReader weightReader{reversed, 0, weightBits};
    AstcReadSequence(weightReader, weightQuant, weightCount, weightValues);
    int weights[64];
    for (int i = 0; i < weightCount; ++i)
        weights[i] = AstcUnquantizeWeight(weightQuant, weightValues[i]);

    const int planes = mode.dualPlane ? 2 : 1;
    // Scales a texel position to about 0..1024 across the block. The side less one is the divisor,
    // so both sides must be at least 2.
    const int ds = (1024 + blockWidth / 2) / (blockWidth - 1);
    const int dt = (1024 + blockHeight / 2) / (blockHeight - 1);
    const int gridWidth = mode.weightsWide;
    const int gridHeight = mode.weightsHigh;
    const bool smallBlock = texels < 31;
    const int partitionSeed = bits.Bits(13, 10);
    for (int t = 0; t < blockHeight; ++t)
    {
        for (int s = 0; s < blockWidth; ++s)
        {
            // The texel's weight from the grid: bilinear between the four grid points around it.
            const int gs = (ds * s * (gridWidth - 1) + 32) >> 6;
            const int gt = (dt * t * (gridHeight - 1) + 32) >> 6;
            // Grid positions have 4 fraction bits. In a block 4 wide with a grid 4 wide, ds is
            // 342, and s = 1 gives (342 * 3 + 32) >> 6 = 16: grid column 1, fraction 0.
            const int js = gs >> 4, fs = gs & 0xF, jt = gt >> 4, ft = gt & 0xF;
            // The four factors sum to 16 for any fractions; fs = ft = 8 gives 4 to each.
            const int w11 = (fs * ft + 8) >> 4;
            const int w10 = ft - w11;
            const int w01 = fs - w11;
            const int w00 = 16 - fs - ft + w11;
            int texelWeights[2];
            for (int plane = 0; plane < planes; ++plane)
            {
                auto w = [&](int x, int y) {
                    // At the last column or row the neighbour one further on would lie outside the
                    // grid.
                    x = std::min(x, gridWidth - 1);
                    y = std::min(y, gridHeight - 1);
                    // With two planes the weights alternate, first plane then second, for each
                    // grid point.
                    return weights[(y * gridWidth + x) * planes + plane];
                };
                texelWeights[plane] = (w(js, jt) * w00 + w(js + 1, jt) * w01 + w(js, jt + 1) * w10 + w(js + 1, jt + 1) * w11 + 8) >> 4;
            }
            const int partition = partitions > 1 ? AstcSelectPartition(partitionSeed, s, t, partitions, smallBlock) : 0;
            uint8_t* texel = out + (t * blockWidth + s) * 4;
            if (partitionError[partition])
            {
                AstcFillError(texel, 1);
                continue;
            }
            for (int c = 0; c < 4; ++c)
            {
                // One channel follows the second plane, the other three the first.
                const int weight = c == planeComponent ? texelWeights[1] : texelWeights[0];
                texel[c] = AstcInterpolate(endpoints[partition][0][c], endpoints[partition][1][c], weight);
            }
        }
    }
    return true;
}
} // namespace

// block must hold 16 bytes and outPixels blockWidth * blockHeight * 4. A block that cannot be
// decoded is not reported; it shows as magenta.
void DecodeASTCBlock(const uint8_t* block, int blockWidth, int blockHeight, uint8_t* outPixels)
{
    if (!AstcDecode(block, blockWidth, blockHeight, outPixels))
        AstcFillError(outPixels, blockWidth * blockHeight);
}
