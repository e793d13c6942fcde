#pragma once
// The image operations beneath the texture classes and the graphics device: decoding of the block
// formats into RGBA32 (DXT here, the others in TextureDecompression.h), half-float conversion, the pixel views and owned images with their
// blits through the pixel-format blitter (Blitter.h), mip-map generation and the helpers for
// block-compressed images.

#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/ImageOps/Blitter.h"

// Decodes one level of a block-compressed format (DXT1, DXT3, DXT5, and through
// TextureDecompression.h ETC1, ETC2, EAC, ATC, PVRTC and ASTC) of width × height pixels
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

// A view of pixel memory: format, size, row bytes and the pixels, which it does not own. It keeps
// its pixels only where the blitter can use them: width and height at least 1 and a blittable
// format (IsBlitFormat); otherwise its data is null and every operation on it does nothing.
class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* data) { Construct(width, height, rowBytes, format, data); }
    void Construct(int width, int height, int rowBytes, int format, void* data);

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetRowPtr(int y) const { return m_Data + static_cast<ptrdiff_t>(y) * m_RowBytes; }

    // Converts and scales source into this image through the blitter (Blitter.h): kBlitNoScaling
    // (0) copies or converts the overlapping top-left area, kBlitNearest (1) scales the whole
    // source onto the whole image by nearest sampling, kBlitBilinear (2) scales bilinearly (nearest
    // when the formats differ). Answers whether this image was written: false without data on
    // either side (no message) or when the blitter refuses (a float format that would need
    // converting or scaling, a scaled side of 32768 or more: reported), nothing written then.
    bool BlitImage(const ImageReference& source, int mode = 0) const;

    // Pastes source with its top-left pixel at (x, y) of this image, clipped, converting the
    // format, without scaling. False when nothing overlaps or either side has no data.
    bool BlitImageAt(int x, int y, const ImageReference& source) const;

    // The part of this image inside the rectangle: a negative x or y starts it at 0 without
    // shortening it; it ends at the image's edge. No data when it is empty or this image has none.
    ImageReference ClipImage(int x, int y, int width, int height) const;

    // Mirror the rows top to bottom, or each row left to right, in place.
    void FlipImageY();
    void FlipImageX();

protected:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Data = nullptr;
};

// An image that owns its pixels: rows of width × bytes per pixel, a buffer of row bytes × height +
// GetImageBufferSpareBytes() bytes (16-byte aligned, label NewDelete) when the format is blittable
// and the size positive, else no buffer.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    // Takes the new size and format. The buffer stays when it is at least as large as the new
    // one needs (exactly as large with exactSize); otherwise it is replaced by a new buffer, not
    // initialised. No pixel is converted.
    void Reset(int width, int height, int format, bool exactSize = false);

    // Becomes source converted and scaled (BlitImage's modes) to the size and format; the source
    // may be this image itself. Answers BlitImage's answer; the image takes its new size and
    // format either way.
    bool ReformatImage(const ImageReference& source, int width, int height, int format, int mode = 0);
    // The same from itself, only when the size or the format differs (true otherwise).
    bool ReformatImage(int width, int height, int format, int mode = 0);

private:
    void FreeBuffer();
};

// Whether images of this format keep their pixels: 1 to 8, 13 and 14. The half floats (6) are
// among them, though the blitter only copies them unchanged; LumAlpha16 (9) is not.
bool IsBlitFormat(int format);

// Converts width × height pixels of any uncompressed format, in rows of width × bytes per pixel,
// into destination (a blittable integer format, the same size): for the device's upload fallbacks.
// Half floats (clamped to 0..1 and rounded to bytes) and LumAlpha16 (its luminance into red, green
// and blue), which the blitter does not take, go through RGBA32 a row at a time.
bool ConvertImagePixels(const ImageReference& destination, int sourceFormat, const void* source, int width, int height);

// Repeats the edges of the image's top-left usedWidth × usedHeight pixels (its content) to its
// whole size: in each content row the pixels right of the content copy its last pixel, and every
// row below the content copies the last content row so extended. Any format with a pixel size;
// nothing for an image without data or a used size below 1 or beyond the image.
void ReplicateImageEdges(const ImageReference& image, int usedWidth, int usedHeight);

// Rebuilds levels 1 and up of a mip chain (levels one after another from data, level 0 first,
// each width × height × depth pixels) from level 0, each level from the one before, halved
// bilinearly by the blitter (a halving of an even size averages each 2x2 block, truncating after
// each direction; odd sizes sample between pixels). A volume (depth 2 or more) halves each pair
// of slices and averages the two byte by byte; with an odd depth the last slice is not used.
// False, and the levels unchanged, for a format the blitter cannot use; for the half floats the
// blitter's error is reported once for each level.
bool GenerateMipMaps(uint8_t* data, int width, int height, int depth, int format);

// Places a block-compressed image of width × height pixels at the start of a larger one of
// destWidth × destHeight (block rows of the destination's width); with zeroRest the remainder of
// each destination block row and the block rows below are zeroed. Blocks of 8 bytes for DXT1,
// ETC1, ATC RGB, EAC R and ETC2 RGB / RGB A1, else 16.
void CopyCompressedBlocks(int format, const uint8_t* source, int width, int height, uint8_t* destination, int destWidth,
                          int destHeight, bool zeroRest);

// DXT1 blocks of a width × height image into DXT5 blocks of a destWidth-wide image: each 16-byte
// block an opaque alpha block (eight bytes of all ones) followed by the colour block.
void ExpandColorBlocksWithOpaqueAlpha(const uint8_t* source, int width, int height, uint8_t* destination, int destWidth);
