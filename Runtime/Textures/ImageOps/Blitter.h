#pragma once
// The pixel-format blitter: copies one image into another, converting between pixel formats and,
// when asked, scaling to the destination's size by nearest sampling or bilinear filtering.
//
// A pixel format is known only by its bits per pixel and its channel masks (BlitFormat), so any
// integer format of up to 32 bits per pixel converts into any other without a routine written for
// the pair. Each blit builds a plan (Blitter): the span routine to run once per destination row
// and the shifts and masks it needs. Six standard formats have specialised routines (constant
// shifts, two 16-bit pixels per word, lane-packed filters); everything else goes through the
// generic converters and filters, which read their shifts from the plan.
//
// The blitter allocates nothing and keeps no mutable state: blits may run on any thread at once as
// long as they write different destinations. Positions are 16.16 fixed point, pixel arithmetic is
// integer and truncating.

#include <cstdint>

// Flag bits of BlitFormat::bitsAndFlags (the high half; the low half holds the bits per pixel).
enum BlitFormatFlags : uint32_t
{
    kBlitFormatInteger = 1u << 31, // integer channels: every format the blitter converts
    kBlitFormatFloat = 1u << 29, // float channels: copied when nothing changes, else refused
    kBlitFormatFromMasks = 1u << 28, // set by the mask constructor on every format it makes
    kBlitFormatSingleChannel = 1u << 27, // one grey channel (kept in the blue mask), maybe alpha
};

// A pixel format. The pixel value is the pixel's 1 to 4 bytes read as a little-endian unsigned
// integer, so a mask of 0xFF names the pixel's first byte in memory.
struct BlitFormat
{
    uint32_t bitsAndFlags = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0; // the grey channel of a single-channel format
    uint32_t alphaMask = 0;

    BlitFormat() = default;
    // bits | flags | kBlitFormatFromMasks, and the four masks.
    BlitFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t flags);

    uint32_t Bits() const { return bitsAndFlags & 0xFFFFu; }
    // Bytes per pixel: the bits over 8, the lowest three bits ignored.
    int BytesPerPixel() const { return static_cast<int>((bitsAndFlags & 0xFFF8u) >> 3); }
    uint32_t Flags() const { return bitsAndFlags & 0xFFFF0000u; }
    bool IsInteger() const { return (bitsAndFlags & kBlitFormatInteger) != 0; }
    bool IsSingleChannel() const { return (bitsAndFlags & kBlitFormatSingleChannel) != 0; }
};

// Same first word (bits and flags) and same four masks.
bool BlitFormatsEqual(const BlitFormat& a, const BlitFormat& b);

// Describes a texture format (TextureFormat.h) to the blitter; all zero for a format it does not
// know (block-compressed, LumAlpha16, invalid). The half-float format is a float format of 64 bits.
void TextureFormatToBlitFormat(BlitFormat& out, int textureFormat);

// The six formats with specialised routines, in index order (bits and masks of the pixel value).
enum BlitStandardFormat : int
{
    kBlitStandard332 = 0, // 8 bits: red 0xE0, green 0x1C, blue 0x03
    kBlitStandard565 = 1, // 16 bits: RGB565
    kBlitStandard888 = 2, // 24 bits: bytes blue, green, red (BGR24)
    kBlitStandard1555 = 3, // 16 bits: alpha 0x8000, red 0x7C00, green 0x03E0, blue 0x001F
    kBlitStandard4444 = 4, // 16 bits: alpha 0xF000, red 0x0F00, green 0x00F0, blue 0x000F (ARGB4444)
    kBlitStandard8888 = 5, // 32 bits: bytes blue, green, red, alpha (BGRA32)
    kBlitStandardCount = 6,
};
const BlitFormat& GetStandardBlitFormat(int index);
// The index of the first standard format equal to this one, or -1.
int FindStandardBlitFormat(const BlitFormat& format);

// An image a blit reads or writes. pixels null means no image.
struct BlitSurface
{
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from the start of one row to the start of the next
    BlitFormat format;
    uint8_t* pixels = nullptr;
};

// What the caller asks for.
enum BlitMode : int
{
    kBlitNoScaling = 0, // copy or convert the overlapping top-left area
    kBlitNearest = 1, // sizes differ: scale the whole source onto the whole destination, nearest
    kBlitBilinear = 2, // sizes differ: bilinear between equal formats, nearest between different ones
};

// Plan flags.
enum BlitPlanFlags : uint32_t
{
    kBlitScale = 1,
    kBlitConvert = 2,
    kBlitFilter = 4,
};

// How one channel moves: value = ((value >> right) << left) & mask (shifts of 32 give 0).
struct BlitChannel
{
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t mask = 0;
};

// One destination row's job.
struct BlitSpan
{
    uint8_t* destination = nullptr;
    const uint8_t* source = nullptr; // the row to read (scaling: the row above the sample)
    const uint8_t* nextSource = nullptr; // the row below (bilinear filters only)
    int count = 0; // destination pixels
    uint32_t sourceX = 0; // 16.16 source column of the first pixel (scaling)
    uint32_t xStep = 0; // 16.16 source columns per destination pixel (scaling)
    uint32_t rowFraction = 0; // low 16 bits: position between source and next source (filters)
};

struct Blitter;
using BlitSpanRoutine = void (*)(const Blitter& plan, const BlitSpan& span);

// The plan of one blit.
struct Blitter
{
    BlitChannel red;
    BlitChannel green;
    BlitChannel blue;
    BlitChannel alpha;
    BlitChannel grey; // an 8-bit grey into a single-channel destination; the grey channel of filters
    uint32_t fillBits = 0; // ORed into every destination pixel: its alpha when the source has none
    uint32_t flags = 0; // BlitPlanFlags
    BlitSpanRoutine span = nullptr; // null when no routine fits
};

struct BlitRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest side a scaling blit takes: 16.16 positions of wider images overflow 32 bits.
inline constexpr int kBlitMaxScaledSide = 32767;

// The entry. Copies, converts and scales source into destination by the mode. Answers whether the
// destination was written: false for a surface without pixels or size (no message), a float
// format in a blit that converts or scales ("Float blitting is not supported in the standalone
// player"), a scaling blit with a side above kBlitMaxScaledSide (an error), or a format the
// blitter has no routine for; the destination is untouched then.
bool BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode);

// Pastes source with its top-left pixel at (x, y) of destination, clipped to it, without scaling.
// False when nothing overlaps or the blit is refused.
bool BlitSurfaceAt(const BlitSurface& destination, int x, int y, const BlitSurface& source);

// Fills the plan for the flags; its span routine stays null when no routine fits.
void BuildBlitter(Blitter& plan, const BlitFormat& destination, const BlitFormat& source, uint32_t planFlags);

// The plan the generic converters and filters would use for these flags, the specialised routines
// of the standard formats passed over: the reference the specialised routines are measured by.
void BuildGenericBlitter(Blitter& plan, const BlitFormat& destination, const BlitFormat& source, uint32_t planFlags);

// The overlap of two rectangles; false when they do not overlap (result unchanged then).
bool IntersectBlitRects(BlitRect& result, const BlitRect& a, const BlitRect& b);

// The grey of 8-bit red, green and blue: the truncated 0.299, 0.587 and 0.114 weights summed
// (254 at most).
int BlitGreyValue(int red, int green, int blue);
