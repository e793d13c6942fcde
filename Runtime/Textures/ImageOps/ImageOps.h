#pragma once
// The image helpers the graphics device needs beneath the texture classes: decoding of the DXT
// block formats into RGBA32, half-float conversion, and the format-converting blit of one pixel
// view into another (ImageReference).

#include <cstddef>
#include <cstdint>

// Decodes one level of a block-compressed format (DXT1, DXT3, DXT5, and through
// TextureDecompression.h ETC1, ETC2, EAC, ATC and PVRTC) of width × height pixels
// into 32-bit RGBA pixels (bytes R, G, B, A) in a destination of destWidth × destHeight pixels,
// rows of destWidth pixels. Pixels of the blocks that fall outside the destination are dropped,
// so the destination may be smaller than the blocks (a 2x2 level decodes into 2x2) or larger (the
// rest is left untouched). Reads at most ComputeTextureSize(width, height, format) bytes and
// refuses (false) a source shorter than that (sourceSize), a format it cannot decode, a size
// below 1, or a PVRTC size that is not a power of two; nothing is written then.
bool DecompressNativeTextureFormat(int format, int width, int height, const void* source, size_t sourceSize, int destWidth,
                                   int destHeight, uint8_t* destination);

// Decodes one 4x4 block into 16 RGBA pixels, rows of 4: DXT1 (8 bytes: colour block with the
// three-colour mode and its transparent black), DXT3 (16 bytes: explicit 4-bit alpha, then a
// four-colour block), DXT5 (16 bytes: interpolated alpha, then a four-colour block).
void DecodeDXT1Block(const uint8_t* block, uint8_t outPixels[64]);
void DecodeDXT3Block(const uint8_t* block, uint8_t outPixels[64]);
void DecodeDXT5Block(const uint8_t* block, uint8_t outPixels[64]);

// IEEE-754 half precision (binary16) conversions: rounding to nearest even, infinities and NaN
// kept, subnormals kept.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);

// A view of pixel memory: format, size, row bytes and the data (not owned).
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* data)
        : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes), m_Data(static_cast<uint8_t*>(data))
    {
    }

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetRowPtr(int y) const { return m_Data + static_cast<ptrdiff_t>(y) * m_RowBytes; }

    // Converts the source's pixels into this image's format and size (nearest pixel when the sizes
    // differ; mode 0 is the only mode). Formats: 1, 2, 3, 4, 5, 6, 7, 8, 9, 13 and 14. False (and
    // nothing written) when either format is not one of them or either view has no pixels.
    bool BlitImage(const ImageReference& source, int mode = 0);

private:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// Whether ImageReference::BlitImage reads and writes this format.
bool IsBlitFormat(int format);

// Repeats the edges of the image's top-left usedWidth × usedHeight pixels (its content) to its
// whole size: in each content row the pixels right of the content copy its last pixel, and every
// row below the content copies the last content row so extended. Any format with a pixel size;
// nothing for an image without data or a used size below 1 or beyond the image.
void ReplicateImageEdges(const ImageReference& image, int usedWidth, int usedHeight);

// Rebuilds levels 1 and up of a mip chain (levels one after another from data, level 0 first)
// from level 0, each level from the one before, scaled bilinearly: the sample of destination pixel
// x lies at (x + 0.5) × source / destination - 0.5 in 16.16 fixed point, interpolated and
// truncated first along the row, then between the rows (a halving of an even size so averages each
// 2x2 block). Depth 1 and the formats whose every channel is one byte (1, 3, 4, 5, 8, 14) only;
// false, and the levels unchanged, for the others.
bool GenerateMipMaps(uint8_t* data, int width, int height, int depth, int format);
