// The blitter's span routines: the specialised converters between the six standard formats
// (unscaled and nearest-scaled), the nearest scalers of equal formats, and the bilinear filters
// (specialised for five standard formats, generic for any format of 1 to 4 bytes per pixel).
//
// The specialised routines are templates over a description of each standard format, so every
// shift and mask is a constant the compiler folds; the filters keep the channels of a pixel in
// separate 16-bit lanes of one 64-bit integer and interpolate all of them with one multiply per
// neighbour. Every product of a lane stays below 65536 (a channel of at most 8 bits times a weight
// of at most 256), so no carry crosses into the next lane and each lane holds exactly the
// per-channel result of the formula.
#include "Runtime/Textures/ImageOps/BlitterSpans.h"

#include <utility>

namespace BlitterInternal
{
// A standard format: its pixel size and, per channel, the width and position in the pixel value.
template <int Bytes, int RBits, int RShift, int GBits, int GShift, int BBits, int BShift, int ABits, int AShift>
struct StandardLayout
{
    static constexpr int kBytes = Bytes;
    static constexpr int kRBits = RBits, kRShift = RShift;
    static constexpr int kGBits = GBits, kGShift = GShift;
    static constexpr int kBBits = BBits, kBShift = BShift;
    static constexpr int kABits = ABits, kAShift = AShift;
};

using Layout332 = StandardLayout<1, 3, 5, 3, 2, 2, 0, 0, 0>;
using Layout565 = StandardLayout<2, 5, 11, 6, 5, 5, 0, 0, 0>;
using Layout888 = StandardLayout<3, 8, 16, 8, 8, 8, 0, 0, 0>;
using Layout1555 = StandardLayout<2, 5, 10, 5, 5, 5, 0, 1, 15>;
using Layout4444 = StandardLayout<2, 4, 8, 4, 4, 4, 0, 4, 12>;
using Layout8888 = StandardLayout<4, 8, 16, 8, 8, 8, 0, 8, 24>;

template <int Bits>
constexpr uint32_t kMax = (1u << Bits) - 1u;

template <int Bits, int Shift>
inline uint32_t Field(uint32_t value)
{
    return (value >> Shift) & kMax<Bits>;
}

// A colour channel keeps its top bits: narrower loses the low bits, wider gets zeros below.
template <int From, int To>
inline uint32_t ResizeColour(uint32_t v)
{
    if constexpr (From >= To)
        return v >> (From - To);
    else
        return v << (To - From);
}

// Alpha: none becomes opaque; narrower keeps the top bits; wider replicates (1 bit to all ones or
// zero, 4 bits times 17).
template <int From, int To>
inline uint32_t ResizeAlpha(uint32_t v)
{
    if constexpr (To == 0)
        return 0;
    else if constexpr (From == 0)
        return kMax<To>;
    else if constexpr (From >= To)
        return v >> (From - To);
    else
        return v * (kMax<To> / kMax<From>);
}

template <class S, class D>
inline uint32_t ConvertStandard(uint32_t v)
{
    uint32_t out = (ResizeColour<S::kRBits, D::kRBits>(Field<S::kRBits, S::kRShift>(v)) << D::kRShift) |
                   (ResizeColour<S::kGBits, D::kGBits>(Field<S::kGBits, S::kGShift>(v)) << D::kGShift) |
                   (ResizeColour<S::kBBits, D::kBBits>(Field<S::kBBits, S::kBShift>(v)) << D::kBShift);
    if constexpr (D::kABits != 0)
    {
        const uint32_t alpha = S::kABits != 0 ? Field<S::kABits, S::kAShift>(v) : 0u;
        out |= ResizeAlpha<S::kABits, D::kABits>(alpha) << D::kAShift;
    }
    return out;
}

template <class S, class D>
void StandardConvertSpan(const Blitter&, const BlitSpan& span)
{
    const uint8_t* source = span.source;
    uint8_t* destination = span.destination;
    const int count = span.count;
    // Plain per-pixel code with constant shifts: the compiler turns the 16-bit pairs into wide
    // vector loops, which is what moving two pixels per word would be for.
    for (int i = 0; i < count; ++i)
        StorePixel<D::kBytes>(destination + i * D::kBytes, ConvertStandard<S, D>(LoadPixel<S::kBytes>(source + i * S::kBytes)));
}

template <class S, class D>
void StandardConvertNearestSpan(const Blitter&, const BlitSpan& span)
{
    uint32_t x = span.sourceX;
    uint8_t* destination = span.destination;
    for (int i = 0; i < span.count; ++i, x += span.xStep, destination += D::kBytes)
        StorePixel<D::kBytes>(destination, ConvertStandard<S, D>(LoadPixel<S::kBytes>(span.source + static_cast<size_t>(x >> 16) * S::kBytes)));
}

template <class... L>
struct LayoutList
{
};
using StandardLayouts = LayoutList<Layout332, Layout565, Layout888, Layout1555, Layout4444, Layout8888>;

template <class S, bool Nearest, class... D>
void FillConverterRow(BlitSpanRoutine* row, LayoutList<D...>)
{
    int column = 0;
    ((row[column++] = std::is_same_v<S, D> ? nullptr : (Nearest ? &StandardConvertNearestSpan<S, D> : &StandardConvertSpan<S, D>)),
     ...);
}

template <bool Nearest, class... S>
void FillConverterTable(BlitSpanRoutine (&table)[kBlitStandardCount][kBlitStandardCount], LayoutList<S...>)
{
    int row = 0;
    ((FillConverterRow<S, Nearest>(table[row++], StandardLayouts())), ...);
}

struct ConverterTables
{
    BlitSpanRoutine unscaled[kBlitStandardCount][kBlitStandardCount] = {};
    BlitSpanRoutine nearest[kBlitStandardCount][kBlitStandardCount] = {};
    ConverterTables()
    {
        FillConverterTable<false>(unscaled, StandardLayouts());
        FillConverterTable<true>(nearest, StandardLayouts());
    }
};

BlitSpanRoutine SpecialisedConverter(int sourceIndex, int destinationIndex, bool nearestScaled)
{
    static const ConverterTables s_Tables;
    if (sourceIndex < 0 || sourceIndex >= kBlitStandardCount || destinationIndex < 0 || destinationIndex >= kBlitStandardCount)
        return nullptr;
    return nearestScaled ? s_Tables.nearest[sourceIndex][destinationIndex] : s_Tables.unscaled[sourceIndex][destinationIndex];
}

// ---------------------------------------------------------------------------------------------
// Nearest scalers: equal formats, the sampled pixel's bytes copied.

template <int N>
void NearestScaleSpan(const Blitter&, const BlitSpan& span)
{
    uint32_t x = span.sourceX;
    uint8_t* destination = span.destination;
    for (int i = 0; i < span.count; ++i, x += span.xStep, destination += N)
        std::memcpy(destination, span.source + static_cast<size_t>(x >> 16) * N, N);
}

BlitSpanRoutine NearestScaler(int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
    case 1:
        return &NearestScaleSpan<1>;
    case 2:
        return &NearestScaleSpan<2>;
    case 3:
        return &NearestScaleSpan<3>;
    case 4:
        return &NearestScaleSpan<4>;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Bilinear filters

// The lanes of a pixel: channel i of a standard layout in bits 16i to 16i + 7 of a 64-bit value
// (blue, green, red, alpha). Alpha is a lane only where the filter interpolates it.
template <class L, bool WithAlpha>
inline uint64_t Spread(uint32_t v)
{
    uint64_t lanes = static_cast<uint64_t>(Field<L::kBBits, L::kBShift>(v)) | (static_cast<uint64_t>(Field<L::kGBits, L::kGShift>(v)) << 16) |
                     (static_cast<uint64_t>(Field<L::kRBits, L::kRShift>(v)) << 32);
    if constexpr (WithAlpha)
        lanes |= static_cast<uint64_t>(Field<L::kABits, L::kAShift>(v)) << 48;
    return lanes;
}

template <class L, bool WithAlpha>
inline uint32_t Gather(uint64_t lanes)
{
    uint32_t v = (static_cast<uint32_t>(lanes & 0xFFu) << L::kBShift) | (static_cast<uint32_t>((lanes >> 16) & 0xFFu) << L::kGShift) |
                 (static_cast<uint32_t>((lanes >> 32) & 0xFFu) << L::kRShift);
    if constexpr (WithAlpha)
        v |= static_cast<uint32_t>((lanes >> 48) & 0xFFu) << L::kAShift;
    return v;
}

// The 8:8:8:8 spread with two masks and one shift: lanes (blue, red, green, alpha).
inline uint64_t Spread8888(uint32_t v)
{
    return static_cast<uint64_t>(v & 0x00FF00FFu) | (static_cast<uint64_t>(v & 0xFF00FF00u) << 24);
}

inline uint32_t Gather8888(uint64_t lanes)
{
    return static_cast<uint32_t>(lanes & 0x00FF00FFu) | static_cast<uint32_t>((lanes >> 24) & 0xFF00FF00u);
}

constexpr uint64_t kLaneMask = 0x00FF00FF00FF00FFull;

// (a × (W − w) + b × w) >> k in every lane.
template <int K>
inline uint64_t LerpLanes(uint64_t a, uint64_t b, uint32_t w)
{
    return ((a * ((1u << K) - w) + b * w) >> K) & kLaneMask;
}

// One specialised filter: F spreads and gathers, K = log2 of the weight steps; TopLeftAlpha
// copies the top-left neighbour's alpha bits unfiltered (1:5:5:5).
template <class F, int K, bool TopLeftAlpha>
void StandardBilinearSpan(const Blitter&, const BlitSpan& span)
{
    constexpr int N = F::kBytes;
    const uint32_t wy = (span.rowFraction & 0xFFFFu) >> (16 - K);
    const uint8_t* top = span.source;
    const uint8_t* bottom = span.nextSource;
    uint8_t* destination = span.destination;
    uint32_t p = span.sourceX;
    for (int i = 0; i < span.count; ++i, p += span.xStep, destination += N)
    {
        const size_t c = static_cast<size_t>(p >> 16) * N;
        const uint32_t wx = (p >> (16 - K)) & ((1u << K) - 1u);
        // A zero weight leaves the right neighbour out; the last column always has one, so no
        // pixel beyond the row is read.
        const size_t right = c + (wx != 0 ? N : 0);
        const uint32_t tl = LoadPixel<N>(top + c);
        const uint64_t upper = LerpLanes<K>(F::Spread(tl), F::Spread(LoadPixel<N>(top + right)), wx);
        const uint64_t lower = LerpLanes<K>(F::Spread(LoadPixel<N>(bottom + c)), F::Spread(LoadPixel<N>(bottom + right)), wx);
        uint32_t out = F::Gather(LerpLanes<K>(upper, lower, wy));
        if constexpr (TopLeftAlpha)
            out |= tl & F::kAlphaBits;
        StorePixel<N>(destination, out);
    }
}

template <class L, bool WithAlpha>
struct LaneFilter
{
    static constexpr int kBytes = L::kBytes;
    static constexpr uint32_t kAlphaBits = L::kABits != 0 ? kMax<L::kABits> << L::kAShift : 0u;
    static uint64_t Spread(uint32_t v) { return BlitterInternal::Spread<L, WithAlpha>(v); }
    static uint32_t Gather(uint64_t lanes) { return BlitterInternal::Gather<L, WithAlpha>(lanes); }
};

struct Filter8888
{
    static constexpr int kBytes = 4;
    static constexpr uint32_t kAlphaBits = 0xFF000000u;
    static uint64_t Spread(uint32_t v) { return Spread8888(v); }
    static uint32_t Gather(uint64_t lanes) { return Gather8888(lanes); }
};

BlitSpanRoutine SpecialisedBilinearFilter(int standardIndex)
{
    switch (standardIndex)
    {
    case kBlitStandard565:
        return &StandardBilinearSpan<LaneFilter<Layout565, false>, 5, false>;
    case kBlitStandard888:
        return &StandardBilinearSpan<LaneFilter<Layout888, false>, 8, false>;
    case kBlitStandard1555:
        return &StandardBilinearSpan<LaneFilter<Layout1555, false>, 5, true>;
    case kBlitStandard4444:
        return &StandardBilinearSpan<LaneFilter<Layout4444, true>, 4, false>;
    case kBlitStandard8888:
        return &StandardBilinearSpan<Filter8888, 8, false>;
    default:
        return nullptr;
    }
}

// Generic filters: each channel normalised to 8 bits by the plan, 65536 weight steps.
inline uint32_t Normalise(uint32_t value, const BlitChannel& channel)
{
    return MoveChannel(value, BlitChannel{channel.left, channel.right, 0xFFu});
}

inline uint32_t Denormalise(uint32_t value, const BlitChannel& channel)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(value) >> channel.left) << channel.right) & channel.mask;
}

inline uint32_t FilterChannel16(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, uint32_t wx, uint32_t wy, const BlitChannel& channel)
{
    const uint32_t a = Normalise(tl, channel), b = Normalise(tr, channel), c = Normalise(bl, channel), d = Normalise(br, channel);
    const uint32_t upper = (a * (65536u - wx) + b * wx) >> 16;
    const uint32_t lower = (c * (65536u - wx) + d * wx) >> 16;
    return Denormalise((upper * (65536u - wy) + lower * wy) >> 16, channel);
}

template <int N, bool SingleChannel>
void GenericBilinearSpan(const Blitter& plan, const BlitSpan& span)
{
    const uint32_t wy = span.rowFraction & 0xFFFFu;
    uint8_t* destination = span.destination;
    uint32_t p = span.sourceX;
    for (int i = 0; i < span.count; ++i, p += span.xStep, destination += N)
    {
        const size_t c = static_cast<size_t>(p >> 16) * N;
        const uint32_t wx = p & 0xFFFFu;
        const size_t right = c + (wx != 0 ? N : 0);
        const uint32_t tl = LoadPixel<N>(span.source + c), tr = LoadPixel<N>(span.source + right);
        const uint32_t bl = LoadPixel<N>(span.nextSource + c), br = LoadPixel<N>(span.nextSource + right);
        uint32_t out = FilterChannel16(tl, tr, bl, br, wx, wy, plan.alpha);
        if constexpr (SingleChannel)
            out |= FilterChannel16(tl, tr, bl, br, wx, wy, plan.grey);
        else
            out |= FilterChannel16(tl, tr, bl, br, wx, wy, plan.red) | FilterChannel16(tl, tr, bl, br, wx, wy, plan.green) |
                   FilterChannel16(tl, tr, bl, br, wx, wy, plan.blue);
        StorePixel<N>(destination, out);
    }
}

BlitSpanRoutine GenericBilinearFilter(int bytesPerPixel, bool singleChannel)
{
    static constexpr BlitSpanRoutine kColour[4] = {&GenericBilinearSpan<1, false>, &GenericBilinearSpan<2, false>,
                                                    &GenericBilinearSpan<3, false>, &GenericBilinearSpan<4, false>};
    static constexpr BlitSpanRoutine kSingle[4] = {&GenericBilinearSpan<1, true>, &GenericBilinearSpan<2, true>,
                                                    &GenericBilinearSpan<3, true>, &GenericBilinearSpan<4, true>};
    if (bytesPerPixel < 1 || bytesPerPixel > 4)
        return nullptr;
    return singleChannel ? kSingle[bytesPerPixel - 1] : kColour[bytesPerPixel - 1];
}
} // namespace BlitterInternal
