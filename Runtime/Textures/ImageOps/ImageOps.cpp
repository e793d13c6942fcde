/*
 * Decodes compressed texture blocks into RGBA bytes, converts half floats, and implements the
 * pixel views and owning images that copy, clip, flip and resize through the blitter. DXT blocks
 * are decoded here, while other compressed formats are handed to DecompressTextureBlocks. A view
 * holds a size, row stride, format and borrowed pointer, and a null pointer marks it unusable, so
 * operations test that before touching pixels. An owning image adds allocation and release of the
 * buffer behind the same fields. Format conversion, edge filling and mip generation build
 * temporary views over caller memory and send them through the same blit path.
 */
#include "Runtime/Textures/ImageOps/ImageOps.h"

#include "Runtime/Textures/ImageOps/TextureDecompression.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Textures/ImageOps/Blitter.h"

// ---------------------------------------------------------------------------------------------
// DXT blocks

namespace
{
inline uint16_t ReadU16(const uint8_t* p)
{
    // Assembling the value from bytes reads it as little-endian on any host and needs no alignment
    // of p.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Widens 5- and 6-bit channels to 8 by repeating their top bits at the bottom, so that full scale
// stays full: red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 = 132, and 0 stays 0.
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
    // The order of the two packed values selects the form, so equal endpoints in a DXT1 block also
    // take the three-colour branch. Divisions round down: endpoints 255 and 0 give 170 and 85
    // here, or 127 in the other branch.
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
    // Copying bytes rather than shifting them together keeps R, G, B, A in memory order whatever
    // the host's byte order.
    std::memcpy(palette, colours, sizeof(colours));
}

// The sixteen alphas of a DXT3 or DXT5 block, row by row.
void BlockAlphas(int format, const uint8_t* block, uint8_t alphas[16])
{
    if (format == kTexFormatDXT3)
    {
        // Two pixels share a byte, the even one in the low four bits. Multiplying by 17 spreads
        // 0..15 over 0..255 exactly: 8 becomes 136 and 15 becomes 255.
        for (int pixel = 0; pixel < 16; ++pixel)
            alphas[pixel] = static_cast<uint8_t>(((block[pixel / 2] >> ((pixel & 1) * 4)) & 15) * 17);
        return;
    }
    const int a0 = block[0];
    const int a1 = block[1];
    uint8_t values[8];
    values[0] = static_cast<uint8_t>(a0);
    values[1] = static_cast<uint8_t>(a1);
    // With a0 > a1 the six remaining entries are blends; otherwise only four are, and the last two
    // are fixed at 0 and 255. For a0 = 255 and a1 = 0, entry 2 is 6 × 255 / 7 = 218; for a0 = 0
    // and a1 = 255 it is 255 / 5 = 51.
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
    // The sixteen 3-bit indices fill 48 bits and cross byte boundaries, so the six bytes are
    // joined into one integer first. Pixel 0 then sits in the lowest three bits and each step
    // shifts the next one down.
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
            // One byte holds a row of four 2-bit indices, the leftmost pixel in the lowest bits.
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
    // The alpha byte is last in memory, which makes it the top byte of a word on a little-endian
    // host and the bottom byte on a big-endian one.
    constexpr uint32_t kColourMask = kLittle ? 0x00FFFFFFu : 0xFFFFFF00u;
    constexpr int kAlphaShift = kLittle ? 24 : 0;
    // ColourPalette set these alphas to 255. They must be cleared, since the block's alpha is
    // merged with OR below and would otherwise stay 255.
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

// The row distance of 4 pixels packs the block tightly: 16 bytes a row, 64 in all. The DXT3 and
// DXT5 versions below use the same layout.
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

// Decodes a width x height image into a destination of destWidth x destHeight RGBA pixels with no
// row padding. The two sizes may differ: blocks are cropped at the destination's edges, and
// destination pixels that no source block covers are left as they were.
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
    // Partial blocks at the right and bottom are stored whole, so sizes round up: a 5x5 DXT1 image
    // has 2 x 2 blocks and needs 32 bytes.
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    // Dividing the size, instead of multiplying the block count by blockBytes, keeps that product
    // from overflowing. Short input is refused before anything is written.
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
            // A block wholly outside is not decoded, but the loop header still moves the source
            // pointer past it, which keeps later blocks aligned with their positions.
            if (x0 >= destWidth || y0 >= destHeight)
                continue;
            if (x0 + 4 <= destWidth && y0 + 4 <= destHeight)
            {
                // The whole block fits: straight into the destination.
                DecodeBlockInto(format, block, destination + (static_cast<size_t>(y0) * static_cast<size_t>(destWidth) + x0) * 4,
                                static_cast<size_t>(destWidth));
                continue;
            }
            // A block that crosses an edge is decoded to the side and only its visible part
            // copied. With destWidth 6, the block at x0 = 4 contributes 2 columns.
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
    // Moves the exponent from a bias of 127 to one of 15. A result of 31 or more means a magnitude
    // of at least 65536, beyond the finite half range.
    const int halfExponent = static_cast<int>(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    if (halfExponent <= 0)
    {
        // Below 2^-25 a value is less than half of the smallest subnormal, 2^-24, so it rounds to
        // zero. Subnormal input floats end here too, so the hidden bit added next is right for
        // what remains.
        if (halfExponent < -10)
            return static_cast<uint16_t>(sign);
        mantissa |= 0x800000u;
        // Subnormal halves count units of 2^-24, and this shift, between 14 and 24, turns the
        // 24-bit mantissa into that count. For 2^-15 halfExponent is 0, and 0x800000 >> 14 gives
        // 0x200. Rounding up to 0x400 yields the smallest normal half, which is already its
        // correct encoding.
        const int shift = 14 - halfExponent;
        uint32_t half = mantissa >> shift;
        const uint32_t remainder = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (remainder > halfway || (remainder == halfway && (half & 1)))
            ++half;
        return static_cast<uint16_t>(sign | half);
    }
    // Exponent and mantissa are joined before rounding so that a carry passes between them. 1.0
    // gives 15 << 10 = 0x3C00; 65520 lies halfway above 0x7BFF, which is odd, and so rounds up to
    // 0x7C00, infinity.
    uint32_t half = (static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    const uint32_t remainder = mantissa & 0x1FFFu;
    if (remainder > 0x1000u || (remainder == 0x1000u && (half & 1)))
        ++half; // may carry into the exponent, up to infinity, which is the right rounding
    return static_cast<uint16_t>(sign | half);
}

// The reverse of FloatToHalf, and exact, because a 32-bit float can hold each finite half value,
// subnormals included.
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
            // A subnormal half is a normal float, so the mantissa is shifted until its leading bit
            // reaches bit 10, and e lowers the exponent to match. 0x0001 takes ten shifts, leaving
            // e = 9 and a float exponent of 103, which is 2^-24.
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
// Pixel views and images

namespace ImageOpsInternal
{
// Describes an image to the blitter by its size, stride, channel layout and pixel address. Both
// callers have already checked that the image has pixels.
BlitSurface SurfaceOf(const ImageReference& image)
{
    BlitSurface surface;
    surface.width = image.GetWidth();
    surface.height = image.GetHeight();
    surface.pitch = image.GetRowBytes();
    TextureFormatToBlitFormat(surface.format, image.GetFormat());
    surface.pixels = image.GetImageData();
    return surface;
}

// Returns null for an empty size or a format the blitter cannot handle. The buffer has spare bytes
// after its last row, and whoever takes it must release it under the same memory label, as
// Image::FreeBuffer does.
uint8_t* AllocateImageBuffer(int width, int height, int format)
{
    if (width <= 0 || height <= 0 || !IsBlitFormat(format))
        return nullptr;
    const size_t bytes = static_cast<size_t>(GetRowBytesFromWidthAndFormat(width, format)) * static_cast<size_t>(height) +
                         static_cast<size_t>(GetImageBufferSpareBytes());
    return static_cast<uint8_t*>(MallocWithLabel(bytes, 16, kMemNewDelete, kAllocateOptionNone, __FILE__, __LINE__));
}

// Half floats clamped to 0..1 and rounded to the nearest byte (NaN reads 0).
uint8_t HalfToUnitByte(uint16_t half)
{
    const float v = HalfToFloat(half);
    // Written as a negated comparison so that NaN, for which each ordered comparison is false,
    // also returns 0. Above this, 0.5 becomes 127.5 and rounds to 128.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}
} // namespace ImageOpsInternal

bool IsBlitFormat(int format)
{
    // The first test is a range over the constants' numeric values, so a format numbered between
    // those two is accepted. Allocation, views and mip generation all rely on this answer.
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) || format == kTexFormatRGBA4444 || format == kTexFormatBGRA32;
}

void ImageReference::Construct(int width, int height, int rowBytes, int format, void* data)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    // Rejected input still leaves its size and format in the fields; only the null pointer shows
    // that there are no usable pixels. The row stride is stored unchecked.
    m_Data = data != nullptr && width >= 1 && height >= 1 && IsBlitFormat(format) ? static_cast<uint8_t*>(data) : nullptr;
}

// This view is the destination. The method is const because it changes the pixels pointed at and
// not the view itself.
bool ImageReference::BlitImage(const ImageReference& source, int mode) const
{
    if (m_Data == nullptr || source.m_Data == nullptr)
        return false;
    return BlitSurfaces(ImageOpsInternal::SurfaceOf(*this), ImageOpsInternal::SurfaceOf(source), mode);
}

bool ImageReference::BlitImageAt(int x, int y, const ImageReference& source) const
{
    if (m_Data == nullptr || source.m_Data == nullptr)
        return false;
    return BlitSurfaceAt(ImageOpsInternal::SurfaceOf(*this), x, y, ImageOpsInternal::SurfaceOf(source));
}

// Returns a view of part of the same pixels, without copying. It keeps the full image's row
// stride, so its rows are not contiguous, and it must not outlive the buffer.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Data == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int left = x < 0 ? 0 : std::min(x, m_Width);
    const int top = y < 0 ? 0 : std::min(y, m_Height);
    // The sum is made in 64 bits so that a huge width, used to mean up to the edge, cannot
    // overflow. In an image 100 wide, x = 90 and width = 50 leave 10 columns; a negative width
    // leaves 0.
    const int clippedWidth = static_cast<int>(std::max<int64_t>(std::min<int64_t>(static_cast<int64_t>(left) + width, m_Width) - left, 0));
    const int clippedHeight = static_cast<int>(std::max<int64_t>(std::min<int64_t>(static_cast<int64_t>(top) + height, m_Height) - top, 0));
    uint8_t* start = m_Data + static_cast<ptrdiff_t>(left) * GetBytesFromTextureFormat(m_Format) + static_cast<ptrdiff_t>(top) * m_RowBytes;
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, start);
}

void ImageReference::FlipImageY()
{
    if (m_Data == nullptr)
        return;
    // Only the visible pixels of a row are swapped, not its stride, so flipping a clipped view
    // leaves the surrounding image alone.
    const size_t rowBytes = static_cast<size_t>(m_Width) * static_cast<size_t>(GetBytesFromTextureFormat(m_Format));
    uint8_t scratch[256];
    // The two rows move towards each other and the middle row of an odd height stays in place.
    // Swapping in 256-byte pieces avoids a heap allocation for wide rows.
    for (int top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = GetRowPtr(top);
        uint8_t* b = GetRowPtr(bottom);
        for (size_t done = 0; done < rowBytes; done += sizeof(scratch))
        {
            const size_t n = std::min(sizeof(scratch), rowBytes - done);
            std::memcpy(scratch, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, scratch, n);
        }
    }
}

void ImageReference::FlipImageX()
{
    if (m_Data == nullptr)
        return;
    const size_t bytes = static_cast<size_t>(GetBytesFromTextureFormat(m_Format));
    for (int y = 0; y < m_Height; ++y)
    {
        uint8_t* row = GetRowPtr(y);
        // Whole pixels change places, which keeps the channel order inside each one.
        for (int left = 0, right = m_Width - 1; left < right; ++left, --right)
            std::swap_ranges(row + left * bytes, row + (left + 1) * bytes, row + right * bytes);
    }
}

Image::Image(int width, int height, int format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    m_Data = ImageOpsInternal::AllocateImageBuffer(width, height, format);
}

Image::~Image()
{
    FreeBuffer();
}

Image::Image(Image&& other) noexcept : ImageReference(other)
{
    // The base copy above duplicated the pointer, so the source must give it up, or both
    // destructors would free the same buffer. The source keeps its size fields but has no pixels.
    other.m_Data = nullptr;
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other)
    {
        // The old buffer must go before the copy overwrites the only pointer to it; the
        // self-assignment test keeps that from freeing the pixels about to be taken.
        FreeBuffer();
        static_cast<ImageReference&>(*this) = other;
        other.m_Data = nullptr;
    }
    return *this;
}

void Image::FreeBuffer()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemNewDelete);
    m_Data = nullptr;
}

void Image::Reset(int width, int height, int format, bool exactSize)
{
    // Must be worked out before the fields change. It follows the current size, not the original
    // allocation, so an image shrunk in place and then grown back gets a new buffer.
    const int64_t oldSize = static_cast<int64_t>(m_RowBytes) * m_Height + GetBytesFromTextureFormat(m_Format);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t newSize = static_cast<int64_t>(m_RowBytes) * m_Height + GetBytesFromTextureFormat(m_Format);
    const bool wanted = width > 0 && height > 0 && IsBlitFormat(format);
    // A buffer that is there and large enough stays (an image that had none gets one).
    const bool keep = m_Data != nullptr && wanted && (exactSize ? oldSize == newSize : oldSize >= newSize);
    // A kept buffer still holds the old bytes, now read with the new size and format; nothing is
    // converted or cleared.
    if (keep)
        return;
    FreeBuffer();
    m_Data = ImageOpsInternal::AllocateImageBuffer(width, height, format);
}

// Builds the new pixels in a separate buffer, then replaces this image's own. On failure the image
// still takes the new size and format and has lost its old pixels, so a false result means that
// the contents cannot be used.
bool Image::ReformatImage(const ImageReference& source, int width, int height, int format, int mode)
{
    uint8_t* buffer = ImageOpsInternal::AllocateImageBuffer(width, height, format);
    ImageReference target(width, height, GetRowBytesFromWidthAndFormat(width, format), format, buffer);
    const bool blitted = target.BlitImage(source, mode);
    // The source may be this image: its pixels are read before its buffer goes.
    FreeBuffer();
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = target.GetRowBytes();
    m_Data = buffer;
    return blitted;
}

bool Image::ReformatImage(int width, int height, int format, int mode)
{
    // An image that already has this size and format is left untouched, whether or not it has
    // pixels.
    if (width == m_Width && height == m_Height && format == m_Format)
        return true;
    return ReformatImage(*this, width, height, format, mode);
}

// Copies pixels without row padding into a destination of exactly the same size, converting the
// format. Two formats the blitter does not take directly pass through a temporary RGBA32 row.
bool ConvertImagePixels(const ImageReference& destination, int sourceFormat, const void* source, int width, int height)
{
    if (source == nullptr || destination.GetImageData() == nullptr || width != destination.GetWidth() || height != destination.GetHeight())
        return false;
    const int sourceRowBytes = GetRowBytesFromWidthAndFormat(width, sourceFormat);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (sourceFormat != kTexFormatRGBAHalf && sourceFormat != kTexFormatAlphaLum16)
        return destination.BlitImage(ImageReference(width, height, sourceRowBytes, sourceFormat, const_cast<uint8_t*>(from)));

    std::vector<uint8_t> rgba(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y, from += sourceRowBytes)
    {
        for (int x = 0; x < width; ++x)
        {
            uint8_t* out = rgba.data() + static_cast<size_t>(x) * 4;
            if (sourceFormat == kTexFormatAlphaLum16)
            {
                // The first byte of each pair is the luminance, repeated over red, green and blue,
                // and the second is the alpha.
                out[0] = out[1] = out[2] = from[x * 2];
                out[3] = from[x * 2 + 1];
                continue;
            }
            for (int channel = 0; channel < 4; ++channel)
            {
                uint16_t half;
                std::memcpy(&half, from + x * 8 + channel * 2, 2);
                out[channel] = ImageOpsInternal::HalfToUnitByte(half);
            }
        }
        // Both views are one row high, so each blit converts a single line and the temporary
        // buffer can be reused. If a row fails, those before it have already been written.
        ImageReference row(width, 1, width * 4, kTexFormatRGBA32, rgba.data());
        ImageReference target(width, 1, destination.GetRowBytes(), destination.GetFormat(), destination.GetRowPtr(y));
        if (!target.BlitImage(row))
            return false;
    }
    return true;
}

// Fills the unused right and bottom parts of an image by repeating the last used column and row,
// so that filtering near the edge meets matching colours. Used sizes outside the image are
// refused.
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
    // This row already had its right side filled, so copying its full width also fills the corner.
    // Running the two passes the other way round would copy unfilled pixels there.
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, static_cast<size_t>(width) * pixelBytes);
}

// Expects level 0 at data and room for the whole chain behind it, each level packed directly after
// the previous one. Each level is made from the one before, so they must be built in order.
bool GenerateMipMaps(uint8_t* data, int width, int height, int depth, int format)
{
    const int bytes = GetBytesFromTextureFormat(format);
    if (data == nullptr || width < 1 || height < 1 || depth < 1 || !IsBlitFormat(format))
        return false;
    const int levels = CalculateMipMapCount(width, height, depth);
    uint8_t* current = data;
    uint8_t* scratch = nullptr;
    bool allLevels = true;
    for (int level = 1; level < levels; ++level)
    {
        const int nextWidth = std::max(width / 2, 1);
        const int nextHeight = std::max(height / 2, 1);
        const int nextDepth = std::max(depth / 2, 1);
        const size_t slice = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytes);
        const size_t nextSlice = static_cast<size_t>(nextWidth) * static_cast<size_t>(nextHeight) * static_cast<size_t>(bytes);
        // Skips all slices of the current level. A 4x4x4 volume of 4-byte pixels has 64-byte
        // slices, so level 1 starts at byte 256 and, taking 32 bytes itself, puts level 2 at 288.
        uint8_t* next = current + slice * static_cast<size_t>(depth);
        if (depth < 2)
        {
            ImageReference to(nextWidth, nextHeight, nextWidth * bytes, format, next);
            allLevels &= to.BlitImage(ImageReference(width, height, width * bytes, format, current), kBlitBilinear);
        }
        else
        {
            // Allocated once at the size of the first reduced slice; later levels are no larger,
            // so they can share it. Flat textures never need it.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(
                    MallocWithLabel(nextSlice + static_cast<size_t>(bytes), 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            bool levelDone = true;
            // Slice s comes from slices 2s and 2s + 1 of the level above. With an odd depth the
            // last one is not used: depth 3 gives a single slice made from 0 and 1.
            for (int s = 0; s < nextDepth && levelDone; ++s)
            {
                uint8_t* out = next + nextSlice * static_cast<size_t>(s);
                ImageReference first(nextWidth, nextHeight, nextWidth * bytes, format, out);
                ImageReference second(nextWidth, nextHeight, nextWidth * bytes, format, scratch);
                levelDone = first.BlitImage(ImageReference(width, height, width * bytes, format, current + slice * (2 * s)), kBlitBilinear) &&
                            second.BlitImage(ImageReference(width, height, width * bytes, format, current + slice * (2 * s + 1)), kBlitBilinear);
                if (levelDone)
                    for (size_t i = 0; i < nextSlice; ++i)
                        out[i] = static_cast<uint8_t>((out[i] + scratch[i]) >> 1);
            }
            // A failed level does not end the chain, since the positions of later levels do not
            // depend on its contents, but the final result is false.
            allLevels &= levelDone;
        }
        current = next;
        width = nextWidth;
        height = nextHeight;
        depth = nextDepth;
    }
    if (scratch != nullptr)
        FreeWithLabel(scratch, kMemTempAlloc);
    return allLevels;
}

namespace ImageOpsInternal
{
int CompressedBlockBytes(int format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return 8;
    // Formats not listed, DXT3 and DXT5 among them, count as 16 bytes, so a new 8-byte format must
    // be added above or its rows will be stepped over wrongly.
    default:
        return 16;
    }
}
} // namespace ImageOpsInternal

// Copies blocks undecoded between images of different widths. Each source block row is copied, so
// the destination needs room for (height + 3) / 4 rows of its own width; destHeight only decides
// how much is cleared after them.
void CopyCompressedBlocks(int format, const uint8_t* source, int width, int height, uint8_t* destination, int destWidth,
                          int destHeight, bool zeroRest)
{
    if (source == nullptr || destination == nullptr || height < 1)
        return;
    const size_t block = static_cast<size_t>(ImageOpsInternal::CompressedBlockBytes(format));
    const size_t sourceRow = block * static_cast<size_t>((std::max(width, 0) + 3) / 4);
    const size_t destinationRow = block * static_cast<size_t>((std::max(destWidth, 0) + 3) / 4);
    // A wider source loses its right-hand blocks and a wider destination has blocks left over.
    // Going from 8 to 16 pixels in DXT1 copies 16 bytes a row and, with zeroRest, clears the other
    // 16.
    const size_t copied = std::min(sourceRow, destinationRow);
    const int rows = (height + 3) / 4;
    for (int row = 0; row < rows; ++row, source += sourceRow, destination += destinationRow)
    {
        std::memcpy(destination, source, copied);
        if (zeroRest)
            std::memset(destination + copied, 0, destinationRow - copied);
    }
    if (zeroRest)
    {
        // The loop has left the destination pointer just after the last copied row, where the
        // clearing starts. A negative count means that there is nothing below it.
        const int remaining = (std::max(destHeight, 0) + 3) / 4 - rows;
        if (remaining > 0)
            std::memset(destination, 0, destinationRow * static_cast<size_t>(remaining));
    }
}

// Turns 8-byte colour blocks into 16-byte blocks with an alpha half in front. The destination must
// be at least as many blocks wide as the source, since its row step comes from destWidth; extra
// blocks on the right are not written.
void ExpandColorBlocksWithOpaqueAlpha(const uint8_t* source, int width, int height, uint8_t* destination, int destWidth)
{
    if (source == nullptr || destination == nullptr || width < 1 || height < 1)
        return;
    const int blocksWide = (width + 3) / 4;
    const int blocksHigh = (height + 3) / 4;
    const size_t destinationRow = static_cast<size_t>((std::max(destWidth, 0) + 3) / 4) * 16;
    for (int by = 0; by < blocksHigh; ++by)
    {
        uint8_t* out = destination + destinationRow * static_cast<size_t>(by);
        for (int bx = 0; bx < blocksWide; ++bx, source += 8, out += 16)
        {
            // All bits set reads as full opacity in both layouts decoded above: each DXT3 value is
            // 15, and in DXT5 both end values are 255 and index 7 selects 255.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
}
