/*
 * Copies, converts and scales pixel rectangles between surfaces whose formats are described by
 * channel masks. BlitSurfaces compares formats and sizes to derive flags, has BuildPlan choose a
 * row routine and its channel shifts, and then runs that routine once per destination row. Pairs
 * of standard formats get specialised routines; other formats up to 4 bytes per pixel use
 * templates driven by the shifts in the plan. Equal formats without scaling skip the plan and are
 * copied row by row, and BlitSurfaceAt clips to the destination before it enters the same path.
 */
#include "Runtime/Textures/ImageOps/Blitter.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Textures/ImageOps/BlitterSpans.h"
#include "Runtime/Textures/ImageOps/TextureFormat.h"

// The size in bits and the flags share one word. The added flag records that the format came from
// masks, and since equality compares that word, it also separates such a format from one filled in
// by hand.
BlitFormat::BlitFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t flags)
    : bitsAndFlags(bits | flags | kBlitFormatFromMasks), redMask(red), greenMask(green), blueMask(blue), alphaMask(alpha)
{
}

// Compares flags as well as masks, so two formats with the same layout but different flags count
// as different and cause a conversion.
bool BlitFormatsEqual(const BlitFormat& a, const BlitFormat& b)
{
    return a.bitsAndFlags == b.bitsAndFlags && a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask &&
           a.alphaMask == b.alphaMask;
}

// Masks apply to the pixel loaded as a little-endian number, so the first byte in memory is the
// lowest: RGBA32 has red in 0xFF, ARGB32 has alpha there.
void TextureFormatToBlitFormat(BlitFormat& out, int textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatAlpha8:
        // Built by hand, without the mask constructor's flag: a single alpha channel.
        out = BlitFormat();
        out.bitsAndFlags = 8u | kBlitFormatInteger | kBlitFormatSingleChannel;
        out.alphaMask = 0xFFu;
        return;
    case kTexFormatARGB4444:
        out = BlitFormat(16, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u, kBlitFormatInteger);
        return;
    case kTexFormatRGB24:
        out = BlitFormat(24, 0xFFu, 0xFF00u, 0xFF0000u, 0, kBlitFormatInteger);
        return;
    case kTexFormatRGBA32:
        out = BlitFormat(32, 0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u, kBlitFormatInteger);
        return;
    case kTexFormatARGB32:
        out = BlitFormat(32, 0xFF00u, 0xFF0000u, 0xFF000000u, 0xFFu, kBlitFormatInteger);
        return;
    case kTexFormatRGBAHalf:
        // Four half floats: the blitter copies them when nothing changes and refuses the rest.
        out = BlitFormat(64, 1, 2, 4, 8, kBlitFormatFloat);
        return;
    case kTexFormatRGB565:
        out = BlitFormat(16, 0xF800u, 0x07E0u, 0x001Fu, 0, kBlitFormatInteger);
        return;
    case kTexFormatBGR24:
        out = BlitFormat(24, 0xFF0000u, 0xFF00u, 0xFFu, 0, kBlitFormatInteger);
        return;
    case kTexFormatRGBA4444:
        out = BlitFormat(16, 0xF000u, 0x0F00u, 0x00F0u, 0x000Fu, kBlitFormatInteger);
        return;
    case kTexFormatBGRA32:
        out = BlitFormat(32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, kBlitFormatInteger);
        return;
    default:
        // An unknown format gives the default description and no error, so a caller has to examine
        // the result itself.
        out = BlitFormat();
        return;
    }
}

namespace BlitterInternal
{
// The position in this list is the index handed to SpecialisedConverter and
// SpecialisedBilinearFilter, so the order here must match their tables.
struct StandardFormats
{
    BlitFormat formats[kBlitStandardCount];
    StandardFormats()
        : formats{BlitFormat(8, 0xE0u, 0x1Cu, 0x03u, 0, kBlitFormatInteger),
                  BlitFormat(16, 0xF800u, 0x07E0u, 0x001Fu, 0, kBlitFormatInteger),
                  BlitFormat(24, 0xFF0000u, 0xFF00u, 0xFFu, 0, kBlitFormatInteger),
                  BlitFormat(16, 0x7C00u, 0x03E0u, 0x001Fu, 0x8000u, kBlitFormatInteger),
                  BlitFormat(16, 0x0F00u, 0x00F0u, 0x000Fu, 0xF000u, kBlitFormatInteger),
                  BlitFormat(32, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, kBlitFormatInteger)}
    {
    }
};

// Built once, on first use (a function-local static is initialised under the language's guard).
const StandardFormats& Standards()
{
    static const StandardFormats s_Formats;
    return s_Formats;
}
} // namespace BlitterInternal

const BlitFormat& GetStandardBlitFormat(int index)
{
    // The index is clamped, not refused: -1, which FindStandardBlitFormat returns for no match,
    // would give the first format.
    return BlitterInternal::Standards().formats[std::clamp(index, 0, kBlitStandardCount - 1)];
}

// Needs an exact match, flags included. The BGRA32 texture format matches the last entry, while
// RGBA32 with its swapped masks matches none and goes to the generic routines.
int FindStandardBlitFormat(const BlitFormat& format)
{
    const BlitterInternal::StandardFormats& standards = BlitterInternal::Standards();
    for (int i = 0; i < kBlitStandardCount; ++i)
        if (BlitFormatsEqual(standards.formats[i], format))
            return i;
    return -1;
}

int BlitGreyValue(int red, int green, int blue)
{
    const BlitterInternal::GreyWeights& weights = BlitterInternal::kGreyWeights;
    // Inputs are masked to a byte before they index the tables, so a value above 255 wraps instead
    // of being clamped: 256 counts as 0.
    return weights.red[red & 0xFF] + weights.green[green & 0xFF] + weights.blue[blue & 0xFF];
}

// ---------------------------------------------------------------------------------------------
// Channel parameters

namespace BlitterInternal
{
// The position of the highest set bit plus 1 (0 for 0).
inline int BitLength(uint32_t mask)
{
    // The zero test is required, as __builtin_clz is undefined for 0. For 0x07E0 the result is 11.
    return mask == 0 ? 0 : 32 - __builtin_clz(mask);
}

// A shift amount s as left = s, right = 0 (s ≥ 1) or left = 0, right = -s.
inline void SetShift(BlitChannel& channel, int shift)
{
    // At most one of the two counts is nonzero, so a routine can apply both without a branch: -5
    // gives left 0, right 5.
    channel.left = shift >= 1 ? static_cast<uint32_t>(shift) : 0u;
    channel.right = shift >= 1 ? 0u : static_cast<uint32_t>(-shift);
}

// A source channel S into a destination channel D, keeping the top bits.
BlitChannel ColourChannel(uint32_t sourceMask, uint32_t destinationMask)
{
    // Aligns the highest bits of the two masks. Green 0xFF00 into 0x07E0 has lengths 16 and 11, so
    // it shifts right by 5, and 0xFF00 >> 5 = 0x7F8 leaves the mask 0x07E0.
    BlitChannel channel;
    if (sourceMask == 0 || destinationMask == 0)
        return channel;
    SetShift(channel, BitLength(destinationMask) - BitLength(sourceMask));
    // The mask applies after the shifts, in destination position. Widening does not fill the low
    // bits: 0x1F into 0xFF shifts left by 3 with mask 0xF8, so 31 becomes 248, not 255.
    channel.mask = destinationMask & static_cast<uint32_t>((static_cast<uint64_t>(sourceMask) >> channel.right) << channel.left);
    return channel;
}

// A source channel to 8 bits (for the grey weights).
BlitChannel ToEightBits(uint32_t sourceMask)
{
    BlitChannel channel;
    if (sourceMask == 0)
        return channel;
    SetShift(channel, 8 - BitLength(sourceMask));
    // Keeps the channel within 0..255, the index range of the grey tables. A mask of 0xF800 gives
    // a right shift of 8 and the mask 0xF8.
    channel.mask = static_cast<uint32_t>((static_cast<uint64_t>(sourceMask) >> channel.right) << channel.left) & 0xFFu;
    return channel;
}

// A channel of a filtered format: normalised to 8 bits and back. An absent channel reads 0.
BlitChannel FilterChannel(uint32_t mask)
{
    BlitChannel channel;
    if (mask == 0)
    {
        channel.right = 32;
        return channel;
    }
    SetShift(channel, 8 - BitLength(mask));
    // Unlike in ColourChannel, this mask lies at the channel's place in the pixel, so the shifts
    // are undone here. For 0xF800 the channel is 8 bits up and the mask stays 0xF800; for 0x1F the
    // left shift is 3, and 0xFF >> 3 again gives 0x1F.
    channel.mask = mask & static_cast<uint32_t>((static_cast<uint64_t>(0xFFu) >> channel.left) << channel.right);
    return channel;
}

// Fills the plan's shifts for ConvertGeneric. A colour destination gets direct moves, while a
// single-channel one first needs 8-bit red, green and blue for the weighted sum.
void ComputeConverterParameters(Blitter& plan, const BlitFormat& destination, const BlitFormat& source)
{
    const bool singleSource = source.IsSingleChannel();
    // A single-channel source keeps its value under blueMask, so red and green read from there too
    // and the result is a neutral grey.
    const uint32_t sourceRed = singleSource ? source.blueMask : source.redMask;
    const uint32_t sourceGreen = singleSource ? source.blueMask : source.greenMask;
    if (!destination.IsSingleChannel())
    {
        plan.red = ColourChannel(sourceRed, destination.redMask);
        plan.green = ColourChannel(sourceGreen, destination.greenMask);
        plan.blue = ColourChannel(source.blueMask, destination.blueMask);
        plan.grey = BlitChannel();
    }
    else
    {
        plan.red = ToEightBits(sourceRed);
        plan.green = ToEightBits(sourceGreen);
        plan.blue = ToEightBits(source.blueMask);
        plan.grey = BlitChannel();
        if (destination.blueMask != 0)
        {
            // The weighted sum is an 8-bit value, so it moves from bit length 8 to that of the
            // destination channel.
            SetShift(plan.grey, BitLength(destination.blueMask) - 8);
            plan.grey.mask =
                destination.blueMask & static_cast<uint32_t>((static_cast<uint64_t>(0xFFu) >> plan.grey.right) << plan.grey.left);
        }
    }
    plan.alpha = ColourChannel(source.alphaMask, destination.alphaMask);
    // A source without alpha becomes opaque: the whole alpha mask is ORed into each pixel. BGR24
    // to BGRA32 gives 0xFF000000.
    plan.fillBits = source.alphaMask != 0 ? 0u : destination.alphaMask;
}

// Filtering keeps the format, so one description serves for reading and writing. Alpha is
// interpolated like the other channels, which is why no fill bits are needed.
void ComputeFilterParameters(Blitter& plan, const BlitFormat& format)
{
    plan.red = FilterChannel(format.redMask);
    plan.green = FilterChannel(format.greenMask);
    plan.blue = FilterChannel(format.blueMask);
    plan.alpha = FilterChannel(format.alphaMask);
    plan.grey = FilterChannel(format.blueMask);
    plan.fillBits = 0;
}

// ---------------------------------------------------------------------------------------------
// Generic converters: any pixel size 1 to 4 bytes into any other, the shifts from the plan.

template <int S, int D, bool Grey>
inline uint32_t ConvertGeneric(const Blitter& plan, uint32_t value)
{
    // The branch is settled at compile time, so the inner loops carry no test for grey. The
    // channels occupy separate bits of the destination and can simply be ORed together.
    if constexpr (!Grey)
        return plan.fillBits | MoveChannel(value, plan.red) | MoveChannel(value, plan.green) | MoveChannel(value, plan.blue) |
               MoveChannel(value, plan.alpha);
    else
    {
        // The three moves give table indices here, not destination bits, as
        // ComputeConverterParameters set them up with ToEightBits for a single-channel
        // destination.
        const uint32_t grey = kGreyWeights.red[MoveChannel(value, plan.red)] + kGreyWeights.green[MoveChannel(value, plan.green)] +
                              kGreyWeights.blue[MoveChannel(value, plan.blue)];
        return plan.fillBits | MoveChannel(value, plan.alpha) | MoveChannel(grey, plan.grey);
    }
}

#if defined(__SSE2__)
// A channel's move on four pixels: the shift counts in registers (a count of 32 gives 0, as the
// scalar form does).
struct ChannelFour
{
    // The shift counts are in the low part of a register because they are known only at run time;
    // the same count applies to all four pixels.
    __m128i right, left, mask;
    explicit ChannelFour(const BlitChannel& channel)
        : right(_mm_cvtsi32_si128(static_cast<int>(channel.right))), left(_mm_cvtsi32_si128(static_cast<int>(channel.left))),
          mask(_mm_set1_epi32(static_cast<int>(channel.mask)))
    {
    }
    __m128i Move(__m128i v) const { return _mm_and_si128(_mm_sll_epi32(_mm_srl_epi32(v, right), left), mask); }
};
#endif

template <int S, int D, bool Grey>
void GenericConvertSpan(const Blitter& plan, const BlitSpan& span)
{
    const uint8_t* source = span.source;
    uint8_t* destination = span.destination;
    int i = 0;
#if defined(__SSE2__)
    // Colour conversion runs four pixels at a time. The grey form needs a table lookup per channel
    // and stays with the scalar loop.
    if constexpr (!Grey)
    {
        const ChannelFour red(plan.red), green(plan.green), blue(plan.blue), alpha(plan.alpha);
        const __m128i fill = _mm_set1_epi32(static_cast<int>(plan.fillBits));
        // Runs while four whole pixels remain and advances the pointers with the index, so the
        // scalar loop continues where this one stops: with 10 pixels it takes over at pixel 8.
        for (; i + 4 <= span.count; i += 4, source += 4 * S, destination += 4 * D)
        {
            const __m128i v = LoadFour<S>(source);
            StoreFour<D>(destination, _mm_or_si128(_mm_or_si128(_mm_or_si128(fill, red.Move(v)), _mm_or_si128(green.Move(v), blue.Move(v))),
                                                   alpha.Move(v)));
        }
    }
#endif
    for (; i < span.count; ++i, source += S, destination += D)
        StorePixel<D>(destination, ConvertGeneric<S, D, Grey>(plan, LoadPixel<S>(source)));
}

template <int S, int D, bool Grey>
void GenericConvertNearestSpan(const Blitter& plan, const BlitSpan& span)
{
    // x is a 16.16 source column, and its upper half selects the pixel. Shrinking 3 pixels to 2
    // has the step 0x18000 and the start 0xC000, so it reads columns 0 and 2.
    uint32_t x = span.sourceX;
    uint8_t* destination = span.destination;
    for (int i = 0; i < span.count; ++i, x += span.xStep, destination += D)
        StorePixel<D>(destination, ConvertGeneric<S, D, Grey>(plan, LoadPixel<S>(span.source + static_cast<size_t>(x >> 16) * S)));
}

template <bool Grey, bool Nearest, int S, int... D>
constexpr void FillGenericRow(BlitSpanRoutine (&row)[4], std::integer_sequence<int, D...>)
{
    ((row[D] = Nearest ? &GenericConvertNearestSpan<S, D + 1, Grey> : &GenericConvertSpan<S, D + 1, Grey>), ...);
}

template <bool Grey, bool Nearest>
struct GenericConverterTable
{
    // Indexed by source bytes minus 1, then destination bytes minus 1. The rows are filled at
    // compile time by a fold over D, which counts from 0 and so is raised by one in
    // FillGenericRow.
    BlitSpanRoutine routines[4][4] = {};
    constexpr GenericConverterTable()
    {
        FillGenericRow<Grey, Nearest, 1>(routines[0], std::make_integer_sequence<int, 4>());
        FillGenericRow<Grey, Nearest, 2>(routines[1], std::make_integer_sequence<int, 4>());
        FillGenericRow<Grey, Nearest, 3>(routines[2], std::make_integer_sequence<int, 4>());
        FillGenericRow<Grey, Nearest, 4>(routines[3], std::make_integer_sequence<int, 4>());
    }
};

BlitSpanRoutine GenericConverter(int sourceBytes, int destinationBytes, bool greyDestination, bool nearestScaled)
{
    static constexpr GenericConverterTable<false, false> kColour;
    static constexpr GenericConverterTable<true, false> kGrey;
    static constexpr GenericConverterTable<false, true> kColourNearest;
    static constexpr GenericConverterTable<true, true> kGreyNearest;
    // Sizes outside 1 to 4 have no entry; the null result ends up in plan.span, which BlitSurfaces
    // treats as failure.
    if (sourceBytes < 1 || sourceBytes > 4 || destinationBytes < 1 || destinationBytes > 4)
        return nullptr;
    const BlitSpanRoutine(*routines)[4] = nearestScaled ? (greyDestination ? kGreyNearest.routines : kColourNearest.routines)
                                                        : (greyDestination ? kGrey.routines : kColour.routines);
    return routines[sourceBytes - 1][destinationBytes - 1];
}

// The plan builder; allowSpecialised false passes over the standard formats' routines.
void BuildPlan(Blitter& plan, const BlitFormat& destination, const BlitFormat& source, uint32_t planFlags, bool allowSpecialised)
{
    // Cleared first, so that every early return below leaves a plan without a routine. Callers
    // must test span before they use the plan.
    plan.span = nullptr;
    // Wider pixels, such as the 64-bit half-float format, have no row routine.
    if ((destination.Bits() & ~7u) > 32 || (source.Bits() & ~7u) > 32)
        return;
    plan.flags = planFlags;
    // An index of -1 sends the format down the generic path, and that is also how the generic-only
    // builder gets there.
    const int sourceIndex = allowSpecialised ? FindStandardBlitFormat(source) : -1;
    const int destinationIndex = allowSpecialised ? FindStandardBlitFormat(destination) : -1;
    const int sourceBytes = source.BytesPerPixel();
    const int destinationBytes = destination.BytesPerPixel();
    // The combinations are matched exactly. Convert together with filter is not among them and
    // leaves span null, so the filter flag has to be removed before a converting plan is built.
    switch (planFlags)
    {
    case kBlitScale:
        // The formats are equal here, so whole pixels are picked and moved; their size is all that
        // matters and no channel shifts are computed.
        plan.span = NearestScaler(sourceBytes);
        return;
    case kBlitConvert:
    case kBlitConvert | kBlitScale:
    {
        const bool nearest = planFlags & kBlitScale;
        // Both formats must be standard. One standard format paired with another kind falls
        // through to the generic converter.
        if (sourceIndex >= 0 && destinationIndex >= 0)
        {
            plan.span = SpecialisedConverter(sourceIndex, destinationIndex, nearest);
            return;
        }
        // Must come before the routine is chosen: the generic routines read these shifts from the
        // plan, and ByteShuffleConverterAvx2 is given the plan to choose by.
        ComputeConverterParameters(plan, destination, source);
        plan.span = GenericConverter(sourceBytes, destinationBytes, destination.IsSingleChannel(), nearest);
#if defined(__x86_64__)
        if (!nearest && !destination.IsSingleChannel())
        {
            // Each lookup may return null, in which case the earlier choice stands. The shuffle is
            // asked last, so it takes precedence over the wide converter where both exist.
            if (BlitSpanRoutine wide = GenericConverterAvx2(sourceBytes, destinationBytes))
                plan.span = wide;
            if (BlitSpanRoutine shuffle = ByteShuffleConverterAvx2(plan, sourceBytes, destinationBytes))
                plan.span = shuffle;
        }
#endif
        return;
    }
    case kBlitScale | kBlitFilter:
        // Filtering takes place within one format, so the source index alone decides.
        if (sourceIndex >= 0)
            if (BlitSpanRoutine filter = SpecialisedBilinearFilter(sourceIndex))
            {
                plan.span = filter;
                return;
            }
        ComputeFilterParameters(plan, source);
        plan.span = GenericBilinearFilter(sourceBytes, source.IsSingleChannel());
        return;
    default:
        return;
    }
}
} // namespace BlitterInternal

void BuildBlitter(Blitter& plan, const BlitFormat& destination, const BlitFormat& source, uint32_t planFlags)
{
    BlitterInternal::BuildPlan(plan, destination, source, planFlags, true);
}

// Builds the same kind of plan but passes over the specialised routines even for standard formats,
// so the result always depends on the computed shifts.
void BuildGenericBlitter(Blitter& plan, const BlitFormat& destination, const BlitFormat& source, uint32_t planFlags)
{
    BlitterInternal::BuildPlan(plan, destination, source, planFlags, false);
}

// ---------------------------------------------------------------------------------------------
// The entry

namespace BlitterInternal
{
// 16.16 start and step of one axis of a scaling blit.
void ScaleAxis(bool bilinear, int sourceSize, int destinationSize, uint32_t& first, uint32_t& step)
{
    // Shrinking lines up pixel centres: half a step less half a pixel. For 4 to 2 the step is 2.0
    // and the start 0.5, so samples fall at 0.5 and 2.5, each between two source pixels.
    if (bilinear && destinationSize < sourceSize)
    {
        step = static_cast<uint32_t>((static_cast<int64_t>(sourceSize) * 65536) / destinationSize);
        first = (step >> 1) - 32768u;
    }
    else if (bilinear)
    {
        // Enlarging pins the first and last pixels to each other: 2 to 3 gives a step of 0.5 and
        // positions 0, 0.5 and 1. The max avoids dividing by zero for a destination of one pixel.
        step = static_cast<uint32_t>((static_cast<int64_t>(sourceSize - 1) * 65536) / std::max(destinationSize - 1, 1));
        first = 0;
    }
    else
    {
        // Nearest samples at the middle of each destination pixel: 2 to 4 gives a step of 0.5 from
        // 0.25, so columns 0, 0, 1, 1. The step is rounded down, so the last position stays inside
        // the source.
        step = static_cast<uint32_t>((static_cast<int64_t>(sourceSize) * 65536) / destinationSize);
        first = step >> 1;
    }
}
} // namespace BlitterInternal

// The order of the checks matters: the plain copy comes before the test for float formats, so
// half-float surfaces can be copied although they can be neither converted nor scaled.
bool BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode)
{
    if (destination.width <= 0 || destination.height <= 0 || destination.pixels == nullptr || source.width <= 0 || source.height <= 0 ||
        source.pixels == nullptr)
        return false;
    const bool formatsEqual = BlitFormatsEqual(destination.format, source.format);
    const bool sizesDiffer = destination.width != source.width || destination.height != source.height;
    // Flags are derived from the actual differences. A scaling mode has no effect on equal sizes,
    // and without one, surfaces of different size share their top-left common area.
    uint32_t flags = formatsEqual ? 0u : static_cast<uint32_t>(kBlitConvert);
    if (sizesDiffer && mode == kBlitBilinear)
        flags |= kBlitScale | kBlitFilter;
    else if (sizesDiffer && mode == kBlitNearest)
        flags |= kBlitScale;

    if (flags == 0)
    {
        // The smaller of the two sizes is copied and any remaining destination pixels are left
        // alone. Rows are stepped by pitch, so padding at their ends is not touched.
        const int rows = std::min(destination.height, source.height);
        const size_t rowBytes = static_cast<size_t>(std::min(destination.width, source.width)) *
                                static_cast<size_t>(destination.format.BytesPerPixel());
        uint8_t* to = destination.pixels;
        const uint8_t* from = source.pixels;
        for (int y = 0; y < rows; ++y, to += destination.pitch, from += source.pitch)
            std::memmove(to, from, rowBytes);
        return true;
    }
    if (!destination.format.IsInteger() || !source.format.IsInteger())
    {
        ORVEL_ERROR("Float blitting is not supported in the standalone player");
        return false;
    }
    // Scaled positions are 16.16 numbers in 32 bits, so the sides have to be limited. A blit
    // without scaling has no such limit.
    if ((flags & kBlitScale) && (std::max({destination.width, destination.height, source.width, source.height}) > kBlitMaxScaledSide))
    {
        ORVEL_ERROR("Scaling a %dx%d image to %dx%d is not supported: the sides of a scaled image must be below 32768", source.width,
                    source.height, destination.width, destination.height);
        return false;
    }
    // There is no routine that converts and filters together, so a bilinear request between
    // different formats is carried out as nearest.
    if (flags & kBlitConvert)
        flags &= ~static_cast<uint32_t>(kBlitFilter);

    Blitter plan;
    BuildBlitter(plan, destination.format, source.format, flags);
    if (plan.span == nullptr)
        return false;

    BlitSpan span;
    // One destination pixel per source pixel: sourceX and xStep are not needed, and both pointers
    // move down by their own pitch.
    if (!(flags & kBlitScale))
    {
        span.count = std::min(destination.width, source.width);
        const int rows = std::min(destination.height, source.height);
        span.destination = destination.pixels;
        span.source = source.pixels;
        for (int y = 0; y < rows; ++y, span.destination += destination.pitch, span.source += source.pitch)
            plan.span(plan, span);
        return true;
    }

    // Read after the filter flag may have been dropped, so the start and step suit the routine
    // that was chosen. A converting blit gets the nearest positions even if bilinear was asked
    // for.
    const bool bilinear = flags & kBlitFilter;
    uint32_t firstX = 0, firstY = 0, stepY = 0;
    BlitterInternal::ScaleAxis(bilinear, source.width, destination.width, firstX, span.xStep);
    BlitterInternal::ScaleAxis(bilinear, source.height, destination.height, firstY, stepY);
    span.count = destination.width;
    // Every row starts at the same column. The routines take the span as const and keep their own
    // position, so this need not be set again in the loop.
    span.sourceX = firstX;
    span.destination = destination.pixels;
    const uint8_t* lastRow = source.pixels + static_cast<ptrdiff_t>(source.pitch) * (source.height - 1);
    uint32_t y = firstY;
    for (int row = 0; row < destination.height; ++row, y += stepY, span.destination += destination.pitch)
    {
        // The upper half of y picks the source row from the top, so rows may be repeated or
        // skipped: y = 0x28000 is row 2 with the fraction 0x8000, halfway to row 3.
        span.source = source.pixels + static_cast<ptrdiff_t>(source.pitch) * (y >> 16);
        span.nextSource = span.source + source.pitch;
        // The last row has no row below it, so it is blended with itself and nothing past the
        // surface is read.
        if (span.source >= lastRow)
            span.nextSource = span.source;
        span.rowFraction = y & 0xFFFFu;
        plan.span(plan, span);
    }
    return true;
}

bool IntersectBlitRects(BlitRect& result, const BlitRect& a, const BlitRect& b)
{
    // The edges are inclusive and held in 64 bits, so a rectangle near the int limit does not
    // overflow. Columns 0..9 and 8..12 give x = 8, right = 9 and width = 2.
    const int64_t aRight = static_cast<int64_t>(a.x) + a.width - 1;
    const int64_t aBottom = static_cast<int64_t>(a.y) + a.height - 1;
    const int64_t bRight = static_cast<int64_t>(b.x) + b.width - 1;
    const int64_t bBottom = static_cast<int64_t>(b.y) + b.height - 1;
    if (aRight < b.x || aBottom < b.y || bRight < a.x || bBottom < a.y)
        return false;
    const int64_t x = std::max(a.x, b.x);
    const int64_t y = std::max(a.y, b.y);
    const int64_t right = std::min(aRight, bRight);
    const int64_t bottom = std::min(aBottom, bBottom);
    // Catches empty rectangles that pass the first test: width 0 at x = 3 has its right edge at 2,
    // which lies inside a rectangle over 0..9 but left of the start.
    if (right < x || bottom < y)
        return false;
    // result is written after all inputs have been read, so it may be the same object as a or b;
    // on false it is left unchanged.
    result.x = static_cast<int>(x);
    result.y = static_cast<int>(y);
    result.width = static_cast<int>(right - x + 1);
    result.height = static_cast<int>(bottom - y + 1);
    return true;
}

// Draws the source unscaled with its top-left corner at (x, y), which may be negative. The part
// outside the destination is cut off, and false is returned if nothing is left.
bool BlitSurfaceAt(const BlitSurface& destination, int x, int y, const BlitSurface& source)
{
    BlitRect overlap;
    if (!IntersectBlitRects(overlap, BlitRect{0, 0, destination.width, destination.height}, BlitRect{x, y, source.width, source.height}))
        return false;
    // Copies of the surface descriptions are narrowed to the overlap; the pixel memory is shared,
    // so the blit writes into the caller's destination. A null pointer is kept null for
    // BlitSurfaces to refuse.
    BlitSurface to = destination;
    to.width = overlap.width;
    to.height = overlap.height;
    to.pixels = destination.pixels == nullptr ? nullptr
                                              : destination.pixels + static_cast<ptrdiff_t>(overlap.x) * destination.format.BytesPerPixel() +
                                                    static_cast<ptrdiff_t>(overlap.y) * destination.pitch;
    BlitSurface from = source;
    from.width = overlap.width;
    from.height = overlap.height;
    // The source starts as far in as it was cut off: at x = -3 a source 8 wide overlaps from
    // destination column 0 with width 5, and reading starts at its pixel 3.
    from.pixels = source.pixels == nullptr ? nullptr
                                           : source.pixels + static_cast<ptrdiff_t>(overlap.x - x) * source.format.BytesPerPixel() +
                                                 static_cast<ptrdiff_t>(overlap.y - y) * source.pitch;
    return BlitSurfaces(to, from, kBlitNoScaling);
}
