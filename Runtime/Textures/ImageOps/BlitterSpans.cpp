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

#include <atomic>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace BlitterInternal
{
std::atomic<bool> g_WideRoutinesDisabled{false};

#if defined(__x86_64__)
bool HasAvx2();
#endif

bool WideRoutinesEnabled()
{
#if defined(__x86_64__)
    return HasAvx2() && !g_WideRoutinesDisabled.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void DisableWideRoutines(bool disabled)
{
    g_WideRoutinesDisabled.store(disabled, std::memory_order_relaxed);
}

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

#if defined(__SSE2__)
template <int Bits, int Shift>
inline __m128i FieldFour(__m128i v)
{
    return _mm_and_si128(_mm_srli_epi32(v, Shift), _mm_set1_epi32(static_cast<int>(kMax<Bits>)));
}


// A colour channel on four pixels: the top bits aligned by one shift, the kept bits by one mask
// (the same result as taking the field, resizing it and placing it).
template <int SBits, int SShift, int DBits, int DShift>
inline __m128i MoveColourFour(__m128i v)
{
    constexpr int kKept = SBits < DBits ? SBits : DBits;
    constexpr int kShift = (DShift + DBits) - (SShift + SBits);
    constexpr uint32_t kMask = ((1u << kKept) - 1u) << (DShift + DBits - kKept);
    __m128i moved = v;
    if constexpr (kShift > 0)
        moved = _mm_slli_epi32(v, kShift);
    else if constexpr (kShift < 0)
        moved = _mm_srli_epi32(v, -kShift);
    return _mm_and_si128(moved, _mm_set1_epi32(static_cast<int>(kMask)));
}

// ConvertStandard on four pixels, lane by lane.
template <class S, class D>
inline __m128i ConvertStandardFour(__m128i v)
{
    __m128i out = _mm_or_si128(_mm_or_si128(MoveColourFour<S::kRBits, S::kRShift, D::kRBits, D::kRShift>(v),
                                            MoveColourFour<S::kGBits, S::kGShift, D::kGBits, D::kGShift>(v)),
                               MoveColourFour<S::kBBits, S::kBShift, D::kBBits, D::kBShift>(v));
    if constexpr (D::kABits != 0)
    {
        if constexpr (S::kABits == 0)
            out = _mm_or_si128(out, _mm_set1_epi32(static_cast<int>(kMax<D::kABits> << D::kAShift)));
        else if constexpr (S::kABits >= D::kABits)
            out = _mm_or_si128(out, MoveColourFour<S::kABits, S::kAShift, D::kABits, D::kAShift>(v));
        else // replicated: a product below 65536 in the low half of each lane
            out = _mm_or_si128(out, _mm_slli_epi32(_mm_mullo_epi16(FieldFour<S::kABits, S::kAShift>(v),
                                                                   _mm_set1_epi32(static_cast<int>(kMax<D::kABits> / kMax<S::kABits>))),
                                                   D::kAShift));
    }
    return out;
}
#endif

template <class S, class D>
void StandardConvertSpan(const Blitter&, const BlitSpan& span)
{
    const uint8_t* source = span.source;
    uint8_t* destination = span.destination;
    const int count = span.count;
    int i = 0;
#if defined(__SSE2__)
    // Four pixels a step (which subsumes moving two 16-bit pixels per word), the rest one by one.
    if constexpr (D::kBytes == 2)
    {
        // Eight 16-bit results a step: two vectors narrowed by one pack.
        for (; i + 8 <= count; i += 8)
        {
            const __m128i a = ConvertStandardFour<S, D>(LoadFour<S::kBytes>(source + i * S::kBytes));
            const __m128i b = ConvertStandardFour<S, D>(LoadFour<S::kBytes>(source + (i + 4) * S::kBytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i * 2),
                             _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
        }
    }
    for (; i + 4 <= count; i += 4)
        StoreFour<D::kBytes>(destination + i * D::kBytes, ConvertStandardFour<S, D>(LoadFour<S::kBytes>(source + i * S::kBytes)));
#endif
    for (; i < count; ++i)
        StorePixel<D::kBytes>(destination + i * D::kBytes, ConvertStandard<S, D>(LoadPixel<S::kBytes>(source + i * S::kBytes)));
}

#if defined(__x86_64__)
// Eight pixels a step for processors with AVX2, written with the compiler's vector types so that
// one text serves: the same shifts and masks as the four-pixel form, lane by lane. Chosen once at
// run time (HasAvx2); the tail of a span goes to the four-pixel routine.
bool HasAvx2()
{
    static const bool s_Has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return s_Has;
}

typedef uint32_t LanesU32x8 __attribute__((vector_size(32)));
typedef uint16_t LanesU16x8 __attribute__((vector_size(16)));
typedef uint8_t LanesU8x8 __attribute__((vector_size(8)));

template <int N>
__attribute__((target("avx2"))) inline LanesU32x8 LoadEight(const uint8_t* p)
{
    LanesU32x8 v;
    if constexpr (N == 4)
        std::memcpy(&v, p, 32);
    else if constexpr (N == 2)
    {
        LanesU16x8 h;
        std::memcpy(&h, p, 16);
        v = __builtin_convertvector(h, LanesU32x8);
    }
    else if constexpr (N == 1)
    {
        LanesU8x8 b;
        std::memcpy(&b, p, 8);
        v = __builtin_convertvector(b, LanesU32x8);
    }
    else
        for (int k = 0; k < 8; ++k)
            v[k] = LoadPixel<3>(p + 3 * k);
    return v;
}

template <int N>
__attribute__((target("avx2"))) inline void StoreEight(uint8_t* p, LanesU32x8 v)
{
    if constexpr (N == 4)
        std::memcpy(p, &v, 32);
    else if constexpr (N == 2)
    {
        const LanesU16x8 h = __builtin_convertvector(v, LanesU16x8);
        std::memcpy(p, &h, 16);
    }
    else if constexpr (N == 1)
    {
        const LanesU8x8 b = __builtin_convertvector(v, LanesU8x8);
        std::memcpy(p, &b, 8);
    }
    else
        for (int k = 0; k < 8; ++k)
            StorePixel<3>(p + 3 * k, v[k]);
}

template <int SBits, int SShift, int DBits, int DShift>
__attribute__((target("avx2"))) inline LanesU32x8 MoveColourEight(LanesU32x8 v)
{
    constexpr int kKept = SBits < DBits ? SBits : DBits;
    constexpr int kShift = (DShift + DBits) - (SShift + SBits);
    constexpr uint32_t kMask = ((1u << kKept) - 1u) << (DShift + DBits - kKept);
    if constexpr (kShift > 0)
        v = v << kShift;
    else if constexpr (kShift < 0)
        v = v >> -kShift;
    return v & kMask;
}

template <class S, class D>
__attribute__((target("avx2"))) inline LanesU32x8 ConvertStandardEight(LanesU32x8 v)
{
    LanesU32x8 out = MoveColourEight<S::kRBits, S::kRShift, D::kRBits, D::kRShift>(v) |
                     MoveColourEight<S::kGBits, S::kGShift, D::kGBits, D::kGShift>(v) |
                     MoveColourEight<S::kBBits, S::kBShift, D::kBBits, D::kBShift>(v);
    if constexpr (D::kABits != 0)
    {
        if constexpr (S::kABits == 0)
            out |= kMax<D::kABits> << D::kAShift;
        else if constexpr (S::kABits >= D::kABits)
            out |= MoveColourEight<S::kABits, S::kAShift, D::kABits, D::kAShift>(v);
        else
            out |= (((v >> S::kAShift) & kMax<S::kABits>) * (kMax<D::kABits> / kMax<S::kABits>)) << D::kAShift;
    }
    return out;
}

template <class S, class D>
__attribute__((target("avx2"))) void StandardConvertSpanAvx2(const Blitter& plan, const BlitSpan& span)
{
    int i = 0;
    if constexpr (D::kBytes == 2)
    {
        // Sixteen 16-bit results a step: one unsigned pack of two vectors (every value fits 16
        // bits), its 64-bit quarters put back in order.
        for (; i + 16 <= span.count; i += 16)
        {
            const LanesU32x8 a = ConvertStandardEight<S, D>(LoadEight<S::kBytes>(span.source + i * S::kBytes));
            const LanesU32x8 b = ConvertStandardEight<S, D>(LoadEight<S::kBytes>(span.source + (i + 8) * S::kBytes));
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(reinterpret_cast<const __m256i&>(a), reinterpret_cast<const __m256i&>(b)), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(span.destination + i * 2), packed);
        }
    }
    for (; i + 8 <= span.count; i += 8)
        StoreEight<D::kBytes>(span.destination + i * D::kBytes, ConvertStandardEight<S, D>(LoadEight<S::kBytes>(span.source + i * S::kBytes)));
    if (i < span.count)
    {
        BlitSpan rest = span;
        rest.source += i * S::kBytes;
        rest.destination += i * D::kBytes;
        rest.count = span.count - i;
        StandardConvertSpan<S, D>(plan, rest);
    }
}

// The generic converter's eight-pixel form (colour destinations).
template <int S, int D>
__attribute__((target("avx2"))) void GenericConvertSpanAvx2(const Blitter& plan, const BlitSpan& span)
{
    const uint32_t rr = plan.red.right, rl = plan.red.left, gr = plan.green.right, gl = plan.green.left;
    const uint32_t br = plan.blue.right, bl = plan.blue.left, ar = plan.alpha.right, al = plan.alpha.left;
    const uint32_t rm = plan.red.mask, gm = plan.green.mask, bm = plan.blue.mask, am = plan.alpha.mask, fill = plan.fillBits;
    int i = 0;
    for (; i + 8 <= span.count; i += 8)
    {
        const LanesU32x8 v = LoadEight<S>(span.source + i * S);
        const LanesU32x8 out = (((v >> rr) << rl) & rm) | (((v >> gr) << gl) & gm) | (((v >> br) << bl) & bm) | (((v >> ar) << al) & am) | fill;
        StoreEight<D>(span.destination + i * D, out);
    }
    if (i < span.count)
    {
        BlitSpan rest = span;
        rest.source += i * S;
        rest.destination += i * D;
        rest.count = span.count - i;
        GenericConverter(S, D, false, false)(plan, rest);
    }
}

// Where every channel of a generic conversion moves by whole bytes (RGBA32 and BGRA32, RGB24 into
// RGBA32 and the like), the conversion is a byte shuffle: each destination byte is a source byte
// or zero, plus the fill bits. The shuffle is read off the plan: false when a channel does not move
// by whole bytes.
bool ByteShuffleOf(const Blitter& plan, int sourceBytes, int8_t (&fromByte)[4])
{
    for (int8_t& b : fromByte)
        b = -1;
    for (const BlitChannel* channel : {&plan.red, &plan.green, &plan.blue, &plan.alpha})
    {
        if (channel->mask == 0)
            continue;
        if (channel->left % 8 != 0 || channel->right % 8 != 0)
            return false;
        for (int b = 0; b < 4; ++b)
        {
            const uint32_t byte = (channel->mask >> (8 * b)) & 0xFFu;
            if (byte == 0)
                continue;
            const int from = b - static_cast<int>(channel->left / 8) + static_cast<int>(channel->right / 8);
            if (byte != 0xFFu || from < 0 || from >= sourceBytes || fromByte[b] != -1)
                return false;
            fromByte[b] = static_cast<int8_t>(from);
        }
    }
    for (int b = 0; b < 4; ++b)
    {
        const uint32_t fill = (plan.fillBits >> (8 * b)) & 0xFFu;
        if (fill != 0 && (fill != 0xFFu || fromByte[b] != -1))
            return false;
    }
    return true;
}

// S-byte pixels (3 or 4) into 4-byte ones by one byte shuffle, four pixels per 128-bit half.
template <int S>
__attribute__((target("avx2"))) void ShuffleConvertSpanAvx2(const Blitter& plan, const BlitSpan& span)
{
    int8_t fromByte[4];
    ByteShuffleOf(plan, S, fromByte);
    alignas(32) int8_t control[32];
    for (int j = 0; j < 32; ++j)
    {
        const int pixel = (j % 16) / 4, byte = j % 4;
        control[j] = fromByte[byte] < 0 ? static_cast<int8_t>(-128) : static_cast<int8_t>(pixel * S + fromByte[byte]);
    }
    const __m256i shuffle = _mm256_load_si256(reinterpret_cast<const __m256i*>(control));
    const __m256i fill = _mm256_set1_epi32(static_cast<int>(plan.fillBits));
    // Each half loads 16 bytes from its four pixels' start: for 3-byte pixels 4 bytes beyond
    // them, so the loop stops while those bytes are still inside the span's pixels.
    constexpr int kSafe = S == 4 ? 8 : 10;
    int i = 0;
    for (; i + kSafe <= span.count; i += 8)
    {
        const uint8_t* from = span.source + i * S;
        __m256i v;
        if constexpr (S == 4)
            v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        else
            v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * S)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(span.destination + i * 4), _mm256_or_si256(_mm256_shuffle_epi8(v, shuffle), fill));
    }
    if (i < span.count)
    {
        BlitSpan rest = span;
        rest.source += i * S;
        rest.destination += i * 4;
        rest.count = span.count - i;
        GenericConverter(S, 4, false, false)(plan, rest);
    }
}

BlitSpanRoutine ByteShuffleConverterAvx2(const Blitter& plan, int sourceBytes, int destinationBytes)
{
    int8_t fromByte[4];
    if (!WideRoutinesEnabled() || destinationBytes != 4 || (sourceBytes != 3 && sourceBytes != 4) || !ByteShuffleOf(plan, sourceBytes, fromByte))
        return nullptr;
    return sourceBytes == 4 ? &ShuffleConvertSpanAvx2<4> : &ShuffleConvertSpanAvx2<3>;
}

template <int S, int... D>
void FillGenericAvx2Row(BlitSpanRoutine (&row)[4], std::integer_sequence<int, D...>)
{
    ((row[D] = &GenericConvertSpanAvx2<S, D + 1>), ...);
}

BlitSpanRoutine GenericConverterAvx2(int sourceBytes, int destinationBytes)
{
    struct Table
    {
        BlitSpanRoutine routines[4][4] = {};
        Table()
        {
            FillGenericAvx2Row<1>(routines[0], std::make_integer_sequence<int, 4>());
            FillGenericAvx2Row<2>(routines[1], std::make_integer_sequence<int, 4>());
            FillGenericAvx2Row<3>(routines[2], std::make_integer_sequence<int, 4>());
            FillGenericAvx2Row<4>(routines[3], std::make_integer_sequence<int, 4>());
        }
    };
    static const Table s_Table;
    if (!WideRoutinesEnabled() || sourceBytes < 1 || sourceBytes > 4 || destinationBytes < 1 || destinationBytes > 4)
        return nullptr;
    return s_Table.routines[sourceBytes - 1][destinationBytes - 1];
}
#endif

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

// The three tables of the specialised converters.
enum ConverterKind
{
    kConvertUnscaled,
    kConvertNearest,
    kConvertWide, // unscaled, eight pixels a step (AVX2)
};

template <class S, class D, int Kind>
BlitSpanRoutine ConverterOfKind()
{
    if constexpr (std::is_same_v<S, D>)
        return nullptr;
    else if constexpr (Kind == kConvertNearest)
        return &StandardConvertNearestSpan<S, D>;
#if defined(__x86_64__)
    else if constexpr (Kind == kConvertWide)
        return &StandardConvertSpanAvx2<S, D>;
#endif
    else
        return &StandardConvertSpan<S, D>;
}

template <class S, int Kind, class... D>
void FillConverterRow(BlitSpanRoutine* row, LayoutList<D...>)
{
    int column = 0;
    ((row[column++] = ConverterOfKind<S, D, Kind>()), ...);
}

template <int Kind, class... S>
void FillConverterTable(BlitSpanRoutine (&table)[kBlitStandardCount][kBlitStandardCount], LayoutList<S...>)
{
    int row = 0;
    ((FillConverterRow<S, Kind>(table[row++], StandardLayouts())), ...);
}

struct ConverterTables
{
    BlitSpanRoutine unscaled[kBlitStandardCount][kBlitStandardCount] = {};
    BlitSpanRoutine nearest[kBlitStandardCount][kBlitStandardCount] = {};
    BlitSpanRoutine wide[kBlitStandardCount][kBlitStandardCount] = {};
    ConverterTables()
    {
        FillConverterTable<kConvertUnscaled>(unscaled, StandardLayouts());
        FillConverterTable<kConvertNearest>(nearest, StandardLayouts());
        FillConverterTable<kConvertWide>(wide, StandardLayouts());
    }
};

BlitSpanRoutine SpecialisedConverter(int sourceIndex, int destinationIndex, bool nearestScaled)
{
    static const ConverterTables s_Tables;
    if (sourceIndex < 0 || sourceIndex >= kBlitStandardCount || destinationIndex < 0 || destinationIndex >= kBlitStandardCount)
        return nullptr;
    if (nearestScaled)
        return s_Tables.nearest[sourceIndex][destinationIndex];
    return WideRoutinesEnabled() ? s_Tables.wide[sourceIndex][destinationIndex] : s_Tables.unscaled[sourceIndex][destinationIndex];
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

#if defined(__SSE2__)
// The 8:8:8:8 filter two pixels a step: the four channels of both pixels in the eight 16-bit lanes
// of a vector, the same products and shifts as the lane-packed form (no sum exceeds 65280).
void Bilinear8888Span(const Blitter& plan, const BlitSpan& span)
{
    const uint32_t wy = (span.rowFraction & 0xFFFFu) >> 8;
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightY = _mm_set1_epi16(static_cast<short>(wy));
    const __m128i inverseY = _mm_set1_epi16(static_cast<short>(256 - wy));
    const __m128i full = _mm_set1_epi16(256);
    const uint8_t* top = span.source;
    const uint8_t* bottom = span.nextSource;
    auto pair = [zero](const uint8_t* row, size_t a, size_t b) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(LoadPixel<4>(row + a))),
                                                    _mm_cvtsi32_si128(static_cast<int>(LoadPixel<4>(row + b)))),
                                 zero);
    };
    uint32_t p = span.sourceX;
    int i = 0;
    if (span.xStep == 0x20000u && (p & 0xFFFFu) == 0x8000u && (span.rowFraction & 0xFFFFu) == 0x8000u)
    {
        // An exact halving (even sizes, the mip-map case): every weight is 128 of 256, so each
        // step is a truncating average, (a & b) + ((a ^ b) >> 1), taken on 16 bytes at once.
        const __m128i low7 = _mm_set1_epi8(0x7F);
        auto average = [low7](__m128i a, __m128i b) {
            return _mm_add_epi8(_mm_and_si128(a, b), _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), low7));
        };
        auto pairs = [&](const uint8_t* row) {
            const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
            const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 16)));
            return average(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                           _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
        };
        for (; i + 4 <= span.count; i += 4, p += 4 * 0x20000u)
        {
            const size_t c = static_cast<size_t>(p >> 16) * 4;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(span.destination + static_cast<size_t>(i) * 4),
                             average(pairs(top + c), pairs(bottom + c)));
        }
    }
    for (; i + 2 <= span.count; i += 2)
    {
        const uint32_t p0 = p, p1 = p + span.xStep;
        p = p1 + span.xStep;
        const uint32_t wx0 = (p0 >> 8) & 255u, wx1 = (p1 >> 8) & 255u;
        const size_t c0 = static_cast<size_t>(p0 >> 16) * 4, c1 = static_cast<size_t>(p1 >> 16) * 4;
        const size_t r0 = c0 + (wx0 != 0 ? 4 : 0), r1 = c1 + (wx1 != 0 ? 4 : 0);
        const __m128i weightX = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(wx0)), _mm_set1_epi16(static_cast<short>(wx1)));
        const __m128i inverseX = _mm_sub_epi16(full, weightX);
        const __m128i upper =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(pair(top, c0, c1), inverseX), _mm_mullo_epi16(pair(top, r0, r1), weightX)), 8);
        const __m128i lower = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(pair(bottom, c0, c1), inverseX), _mm_mullo_epi16(pair(bottom, r0, r1), weightX)), 8);
        const __m128i result = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(upper, inverseY), _mm_mullo_epi16(lower, weightY)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(span.destination + static_cast<size_t>(i) * 4), _mm_packus_epi16(result, result));
    }
    if (i < span.count)
    {
        BlitSpan rest = span;
        rest.destination += static_cast<size_t>(i) * 4;
        rest.sourceX = p;
        rest.count = span.count - i;
        StandardBilinearSpan<Filter8888, 8, false>(plan, rest);
    }
}
#endif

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
#if defined(__SSE2__)
        return &Bilinear8888Span;
#else
        return &StandardBilinearSpan<Filter8888, 8, false>;
#endif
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
