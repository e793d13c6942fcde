#include "Runtime/Textures/ImageOps/ImageOps.h"

#include "Runtime/Textures/ImageOps/TextureDecompression.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------------
// DXT blocks

namespace
{
inline uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void Expand565(uint16_t c, uint8_t out[3])
{
    const int r = (c >> 11) & 31;
    const int g = (c >> 5) & 63;
    const int b = c & 31;
    out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
    out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
    out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

// The four colours of a block as RGBA words (bytes R, G, B, A in memory). threeColourMode allows
// DXT1's c0 <= c1 form (the third colour the mean, the fourth transparent black); DXT3 and DXT5
// always use four colours.
void ColourPalette(const uint8_t* block, bool threeColourMode, uint32_t palette[4])
{
    const uint16_t c0 = ReadU16(block);
    const uint16_t c1 = ReadU16(block + 2);
    uint8_t colours[4][4];
    Expand565(c0, colours[0]);
    Expand565(c1, colours[1]);
    colours[0][3] = colours[1][3] = 255;
    if (c0 > c1 || !threeColourMode)
    {
        for (int i = 0; i < 3; ++i)
        {
            colours[2][i] = static_cast<uint8_t>((2 * colours[0][i] + colours[1][i]) / 3);
            colours[3][i] = static_cast<uint8_t>((colours[0][i] + 2 * colours[1][i]) / 3);
        }
        colours[2][3] = colours[3][3] = 255;
    }
    else
    {
        for (int i = 0; i < 3; ++i)
        {
            colours[2][i] = static_cast<uint8_t>((colours[0][i] + colours[1][i]) / 2);
            colours[3][i] = 0;
        }
        colours[2][3] = 255;
        colours[3][3] = 0;
    }
    std::memcpy(palette, colours, sizeof(colours));
}

// The sixteen alphas of a DXT3 or DXT5 block, row by row.
void BlockAlphas(int format, const uint8_t* block, uint8_t alphas[16])
{
    if (format == kTexFormatDXT3)
    {
        for (int pixel = 0; pixel < 16; ++pixel)
            alphas[pixel] = static_cast<uint8_t>(((block[pixel / 2] >> ((pixel & 1) * 4)) & 15) * 17);
        return;
    }
    const int a0 = block[0];
    const int a1 = block[1];
    uint8_t values[8];
    values[0] = static_cast<uint8_t>(a0);
    values[1] = static_cast<uint8_t>(a1);
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
    }
    else
    {
        for (int i = 1; i < 5; ++i)
            values[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int pixel = 0; pixel < 16; ++pixel, indices >>= 3)
        alphas[pixel] = values[indices & 7];
}

// One block of a format into 4x4 pixels at out, rows rowPixels apart.
void DecodeBlockInto(int format, const uint8_t* block, uint8_t* out, size_t rowPixels)
{
    uint32_t palette[4];
    const uint8_t* colourBlock = format == kTexFormatDXT1 ? block : block + 8;
    ColourPalette(colourBlock, format == kTexFormatDXT1, palette);
    if (format == kTexFormatDXT1)
    {
        for (int row = 0; row < 4; ++row)
        {
            unsigned indices = colourBlock[4 + row];
            uint32_t words[4];
            for (int column = 0; column < 4; ++column, indices >>= 2)
                words[column] = palette[indices & 3];
            std::memcpy(out + row * rowPixels * 4, words, sizeof(words));
        }
        return;
    }
    uint8_t alphas[16];
    BlockAlphas(format, block, alphas);
    // Whole words per pixel (no byte stores into a word about to be copied, which stalls).
    constexpr bool kLittle = std::endian::native == std::endian::little;
    constexpr uint32_t kColourMask = kLittle ? 0x00FFFFFFu : 0xFFFFFF00u;
    constexpr int kAlphaShift = kLittle ? 24 : 0;
    for (uint32_t& word : palette)
        word &= kColourMask;
    for (int row = 0; row < 4; ++row)
    {
        unsigned indices = colourBlock[4 + row];
        uint32_t words[4];
        for (int column = 0; column < 4; ++column, indices >>= 2)
            words[column] = palette[indices & 3] | (static_cast<uint32_t>(alphas[row * 4 + column]) << kAlphaShift);
        std::memcpy(out + row * rowPixels * 4, words, sizeof(words));
    }
}
} // namespace

void DecodeDXT1Block(const uint8_t* block, uint8_t outPixels[64])
{
    DecodeBlockInto(kTexFormatDXT1, block, outPixels, 4);
}

void DecodeDXT3Block(const uint8_t* block, uint8_t outPixels[64])
{
    DecodeBlockInto(kTexFormatDXT3, block, outPixels, 4);
}

void DecodeDXT5Block(const uint8_t* block, uint8_t outPixels[64])
{
    DecodeBlockInto(kTexFormatDXT5, block, outPixels, 4);
}

bool DecompressNativeTextureFormat(int format, int width, int height, const void* source, size_t sourceSize, int destWidth,
                                   int destHeight, uint8_t* destination)
{
    void (*decode)(const uint8_t*, uint8_t*) = nullptr;
    size_t blockBytes = 0;
    switch (format)
    {
    case kTexFormatDXT1:
        decode = &DecodeDXT1Block;
        blockBytes = 8;
        break;
    case kTexFormatDXT3:
        decode = &DecodeDXT3Block;
        blockBytes = 16;
        break;
    case kTexFormatDXT5:
        decode = &DecodeDXT5Block;
        blockBytes = 16;
        break;
    default:
        // ETC, EAC, ATC and PVRTC; false for the other formats.
        return DecompressTextureBlocks(format, width, height, source, sourceSize, destWidth, destHeight, destination);
    }
    if (width < 1 || height < 1 || destWidth < 1 || destHeight < 1 || source == nullptr || destination == nullptr)
        return false;
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    if (sourceSize / blockBytes < static_cast<size_t>(blocksWide) * static_cast<size_t>(blocksHigh))
        return false;

    const uint8_t* block = static_cast<const uint8_t*>(source);
    uint8_t pixels[64];
    for (int by = 0; by < blocksHigh; ++by)
    {
        for (int bx = 0; bx < blocksWide; ++bx, block += blockBytes)
        {
            const int x0 = bx * 4;
            const int y0 = by * 4;
            if (x0 >= destWidth || y0 >= destHeight)
                continue;
            if (x0 + 4 <= destWidth && y0 + 4 <= destHeight)
            {
                // The whole block fits: straight into the destination.
                DecodeBlockInto(format, block, destination + (static_cast<size_t>(y0) * static_cast<size_t>(destWidth) + x0) * 4,
                                static_cast<size_t>(destWidth));
                continue;
            }
            decode(block, pixels);
            const int columns = std::min(4, destWidth - x0);
            const int rows = std::min(4, destHeight - y0);
            for (int row = 0; row < rows; ++row)
            {
                uint8_t* out = destination + (static_cast<size_t>(y0 + row) * static_cast<size_t>(destWidth) + x0) * 4;
                std::memcpy(out, pixels + row * 16, static_cast<size_t>(columns) * 4);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Half floats

uint16_t FloatToHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF) // infinity or NaN (a quiet NaN stays a NaN)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0));
    const int halfExponent = static_cast<int>(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    if (halfExponent <= 0)
    {
        if (halfExponent < -10)
            return static_cast<uint16_t>(sign);
        mantissa |= 0x800000u;
        const int shift = 14 - halfExponent;
        uint32_t half = mantissa >> shift;
        const uint32_t remainder = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (remainder > halfway || (remainder == halfway && (half & 1)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    uint32_t half = (static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    const uint32_t remainder = mantissa & 0x1FFFu;
    if (remainder > 0x1000u || (remainder == 0x1000u && (half & 1)))
        ++half; // may carry into the exponent, up to infinity, which is the right rounding
    return static_cast<uint16_t>(sign | half);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 31u;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits = 0;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            int e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// ---------------------------------------------------------------------------------------------
// Format-converting blit, through one RGBA32 pixel

namespace
{
inline uint8_t Expand4(int v) { return static_cast<uint8_t>(v * 17); }
inline int Reduce(int v, int maxValue) { return (v * maxValue + 127) / 255; }

inline uint16_t LoadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void StoreU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline uint8_t UnitToByte(float v)
{
    if (!(v > 0.0f)) // also NaN
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

void ReadPixel(int format, const uint8_t* p, uint8_t rgba[4])
{
    switch (format)
    {
    case kTexFormatAlpha8:
        rgba[0] = rgba[1] = rgba[2] = 255;
        rgba[3] = p[0];
        break;
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
    {
        const uint16_t v = LoadU16(p);
        rgba[0] = Expand4((v >> 12) & 15);
        rgba[1] = Expand4((v >> 8) & 15);
        rgba[2] = Expand4((v >> 4) & 15);
        rgba[3] = Expand4(v & 15);
        break;
    }
    case kTexFormatRGB24:
        rgba[0] = p[0];
        rgba[1] = p[1];
        rgba[2] = p[2];
        rgba[3] = 255;
        break;
    case kTexFormatRGBA32:
        std::memcpy(rgba, p, 4);
        break;
    case kTexFormatARGB32:
        rgba[0] = p[1];
        rgba[1] = p[2];
        rgba[2] = p[3];
        rgba[3] = p[0];
        break;
    case kTexFormatRGBAHalf:
        for (int i = 0; i < 4; ++i)
            rgba[i] = UnitToByte(HalfToFloat(LoadU16(p + 2 * i)));
        break;
    case kTexFormatRGB565:
    {
        Expand565(LoadU16(p), rgba);
        rgba[3] = 255;
        break;
    }
    case kTexFormatBGR24:
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = 255;
        break;
    case kTexFormatAlphaLum16:
        rgba[0] = rgba[1] = rgba[2] = p[0];
        rgba[3] = p[1];
        break;
    case kTexFormatBGRA32:
        rgba[0] = p[2];
        rgba[1] = p[1];
        rgba[2] = p[0];
        rgba[3] = p[3];
        break;
    default:
        break;
    }
}

void WritePixel(int format, const uint8_t rgba[4], uint8_t* p)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = rgba[3];
        break;
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444:
        StoreU16(p, static_cast<uint16_t>((Reduce(rgba[0], 15) << 12) | (Reduce(rgba[1], 15) << 8) | (Reduce(rgba[2], 15) << 4) |
                                          Reduce(rgba[3], 15)));
        break;
    case kTexFormatRGB24:
        p[0] = rgba[0];
        p[1] = rgba[1];
        p[2] = rgba[2];
        break;
    case kTexFormatRGBA32:
        std::memcpy(p, rgba, 4);
        break;
    case kTexFormatARGB32:
        p[0] = rgba[3];
        p[1] = rgba[0];
        p[2] = rgba[1];
        p[3] = rgba[2];
        break;
    case kTexFormatRGBAHalf:
        for (int i = 0; i < 4; ++i)
            StoreU16(p + 2 * i, FloatToHalf(rgba[i] / 255.0f));
        break;
    case kTexFormatRGB565:
        StoreU16(p, static_cast<uint16_t>((Reduce(rgba[0], 31) << 11) | (Reduce(rgba[1], 63) << 5) | Reduce(rgba[2], 31)));
        break;
    case kTexFormatBGR24:
        p[0] = rgba[2];
        p[1] = rgba[1];
        p[2] = rgba[0];
        break;
    case kTexFormatAlphaLum16:
        p[0] = rgba[0];
        p[1] = rgba[3];
        break;
    case kTexFormatBGRA32:
        p[0] = rgba[2];
        p[1] = rgba[1];
        p[2] = rgba[0];
        p[3] = rgba[3];
        break;
    default:
        break;
    }
}
} // namespace

bool IsBlitFormat(int format)
{
    return format >= kTexFormatAlpha8 && format <= kTexFormatBGRA32 && !IsCompressedTextureFormat(format);
}

bool ImageReference::BlitImage(const ImageReference& source, int mode)
{
    (void)mode;
    if (!IsBlitFormat(m_Format) || !IsBlitFormat(source.m_Format))
        return false;
    if (m_Data == nullptr || source.m_Data == nullptr || m_Width < 1 || m_Height < 1 || source.m_Width < 1 || source.m_Height < 1)
        return false;
    const int sourceBytes = GetBytesFromTextureFormat(source.m_Format);
    const int destBytes = GetBytesFromTextureFormat(m_Format);
    const bool sameSize = m_Width == source.m_Width && m_Height == source.m_Height;
    for (int y = 0; y < m_Height; ++y)
    {
        const int sy = sameSize ? y : static_cast<int>(static_cast<int64_t>(y) * source.m_Height / m_Height);
        const uint8_t* sourceRow = source.GetRowPtr(sy);
        uint8_t* destRow = GetRowPtr(y);
        if (sameSize && source.m_Format == m_Format)
        {
            std::memmove(destRow, sourceRow, static_cast<size_t>(m_Width) * destBytes);
            continue;
        }
        for (int x = 0; x < m_Width; ++x)
        {
            const int sx = sameSize ? x : static_cast<int>(static_cast<int64_t>(x) * source.m_Width / m_Width);
            uint8_t rgba[4];
            ReadPixel(source.m_Format, sourceRow + static_cast<size_t>(sx) * sourceBytes, rgba);
            WritePixel(m_Format, rgba, destRow + static_cast<size_t>(x) * destBytes);
        }
    }
    return true;
}

void ReplicateImageEdges(const ImageReference& image, int usedWidth, int usedHeight)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const int bytes = GetBytesFromTextureFormat(image.GetFormat());
    if (image.GetImageData() == nullptr || bytes == 0 || usedWidth < 1 || usedHeight < 1 || usedWidth > width || usedHeight > height)
        return;
    const size_t pixelBytes = static_cast<size_t>(bytes);
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + static_cast<size_t>(usedWidth - 1) * pixelBytes;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + static_cast<size_t>(x) * pixelBytes, last, pixelBytes);
    }
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, static_cast<size_t>(width) * pixelBytes);
}

namespace
{
bool HasByteChannels(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
        return true;
    default:
        return false;
    }
}

// The 16.16 sample positions of a bilinear scale from source to destination pixels, clamped into
// the source.
void BilinearPositions(int source, int destination, std::vector<int32_t>& outIndex, std::vector<int32_t>& outFraction)
{
    outIndex.resize(static_cast<size_t>(destination));
    outFraction.resize(static_cast<size_t>(destination));
    const int64_t step = (static_cast<int64_t>(source) << 16) / destination;
    int64_t position = step / 2 - 32768;
    for (int i = 0; i < destination; ++i, position += step)
    {
        int64_t clamped = std::clamp<int64_t>(position, 0, static_cast<int64_t>(source - 1) << 16);
        outIndex[static_cast<size_t>(i)] = static_cast<int32_t>(clamped >> 16);
        outFraction[static_cast<size_t>(i)] = static_cast<int32_t>(clamped & 0xFFFF);
    }
}

inline int Lerp16(int a, int b, int fraction) { return (a * (65536 - fraction) + b * fraction) >> 16; }
} // namespace

bool GenerateMipMaps(uint8_t* data, int width, int height, int depth, int format)
{
    if (data == nullptr || width < 1 || height < 1 || depth != 1 || !HasByteChannels(format))
        return false;
    const int channels = GetBytesFromTextureFormat(format);
    const int levels = CalculateMipMapCount(width, height, 1);
    std::vector<int32_t> xIndex, xFraction, yIndex, yFraction;
    uint8_t* source = data;
    for (int level = 1; level < levels; ++level)
    {
        const int nextWidth = std::max(width / 2, 1);
        const int nextHeight = std::max(height / 2, 1);
        uint8_t* destination = source + static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels);
        BilinearPositions(width, nextWidth, xIndex, xFraction);
        BilinearPositions(height, nextHeight, yIndex, yFraction);
        const size_t sourceRow = static_cast<size_t>(width) * static_cast<size_t>(channels);
        for (int y = 0; y < nextHeight; ++y)
        {
            const int y0 = yIndex[static_cast<size_t>(y)];
            const int y1 = std::min(y0 + 1, height - 1);
            const uint8_t* row0 = source + static_cast<size_t>(y0) * sourceRow;
            const uint8_t* row1 = source + static_cast<size_t>(y1) * sourceRow;
            uint8_t* out = destination + static_cast<size_t>(y) * static_cast<size_t>(nextWidth) * static_cast<size_t>(channels);
            for (int x = 0; x < nextWidth; ++x)
            {
                const size_t x0 = static_cast<size_t>(xIndex[static_cast<size_t>(x)]) * static_cast<size_t>(channels);
                const size_t x1 = static_cast<size_t>(std::min(xIndex[static_cast<size_t>(x)] + 1, width - 1)) * static_cast<size_t>(channels);
                const int fx = xFraction[static_cast<size_t>(x)];
                for (int c = 0; c < channels; ++c)
                {
                    const int top = Lerp16(row0[x0 + c], row0[x1 + c], fx);
                    const int bottom = Lerp16(row1[x0 + c], row1[x1 + c], fx);
                    out[static_cast<size_t>(x) * channels + c] = static_cast<uint8_t>(Lerp16(top, bottom, yFraction[static_cast<size_t>(y)]));
                }
            }
        }
        source = destination;
        width = nextWidth;
        height = nextHeight;
    }
    return true;
}
