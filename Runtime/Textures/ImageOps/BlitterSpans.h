#pragma once
// The blitter's span routines as the plan builder (Blitter.cpp) picks them: the tables of the
// specialised converters, nearest scalers and bilinear filters (BlitterSpans.cpp), the generic
// converters, and the pixel access and grey weights both share. Internal to the blitter.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Textures/ImageOps/Blitter.h"

namespace BlitterInternal
{
// A pixel of N bytes as a little-endian value; 3-byte pixels are byte 0 + byte 1 × 256 + byte 2 ×
// 65536 and are never read or written as a wider word (the last pixel of an image may end it).
template <int N>
inline uint32_t LoadPixel(const uint8_t* p)
{
    if constexpr (N == 1)
        return p[0];
    else if constexpr (N == 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else if constexpr (N == 3)
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <int N>
inline void StorePixel(uint8_t* p, uint32_t v)
{
    if constexpr (N == 1)
        p[0] = static_cast<uint8_t>(v);
    else if constexpr (N == 2)
    {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
    else if constexpr (N == 3)
    {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
    }
    else
        std::memcpy(p, &v, 4);
}

#if defined(__SSE2__)
// Four pixels of N bytes in the 32-bit lanes of a vector, and back. 3-byte pixels go lane by lane
// (SSE2 has no byte shuffle); the others widen and narrow with unpacks and packs.
template <int N>
inline __m128i LoadFour(const uint8_t* p)
{
    const __m128i zero = _mm_setzero_si128();
    if constexpr (N == 4)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    else if constexpr (N == 2)
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    else if constexpr (N == 1)
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(LoadPixel<4>(p))), zero), zero);
    else
        return _mm_setr_epi32(static_cast<int>(LoadPixel<3>(p)), static_cast<int>(LoadPixel<3>(p + 3)), static_cast<int>(LoadPixel<3>(p + 6)),
                              static_cast<int>(LoadPixel<3>(p + 9)));
}

template <int N>
inline void StoreFour(uint8_t* p, __m128i v)
{
    if constexpr (N == 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else if constexpr (N == 2)
    {
        // packs saturates signed values: sign-extend the low 16 bits first so that it keeps them.
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packs_epi32(low, low));
    }
    else if constexpr (N == 1)
    {
        const __m128i words = _mm_packs_epi32(v, v);
        StorePixel<4>(p, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))));
    }
    else
    {
        StorePixel<3>(p, static_cast<uint32_t>(_mm_cvtsi128_si32(v)));
        StorePixel<3>(p + 3, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 4))));
        StorePixel<3>(p + 6, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))));
        StorePixel<3>(p + 9, static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 12))));
    }
}

#endif

// ((value >> right) << left) & mask, where a shift of 32 or more gives 0.
inline uint32_t MoveChannel(uint32_t value, const BlitChannel& channel)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(value) >> channel.right) << channel.left) & channel.mask;
}

// The grey weights: floor(i × 0.299), floor(i × 0.587), floor(i × 0.114), built at compile time.
struct GreyWeights
{
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
};

constexpr GreyWeights MakeGreyWeights()
{
    GreyWeights weights{};
    for (int i = 0; i < 256; ++i)
    {
        weights.red[i] = static_cast<uint8_t>(i * 299 / 1000);
        weights.green[i] = static_cast<uint8_t>(i * 587 / 1000);
        weights.blue[i] = static_cast<uint8_t>(i * 114 / 1000);
    }
    return weights;
}

inline constexpr GreyWeights kGreyWeights = MakeGreyWeights();

// Whether the eight-pixel (AVX2) routines are chosen: the processor has them and they are not
// disabled. Tests disable them to run the four-pixel routines a processor without AVX2 runs.
bool WideRoutinesEnabled();
void DisableWideRoutines(bool disabled);

// Tables of routines; null where none exists. Bytes are 1 to 4.
BlitSpanRoutine SpecialisedConverter(int sourceIndex, int destinationIndex, bool nearestScaled);
BlitSpanRoutine NearestScaler(int bytesPerPixel);
BlitSpanRoutine SpecialisedBilinearFilter(int standardIndex);
BlitSpanRoutine GenericBilinearFilter(int bytesPerPixel, bool singleChannel);
BlitSpanRoutine GenericConverter(int sourceBytes, int destinationBytes, bool greyDestination, bool nearestScaled);
// The generic colour converter eight pixels a step where the processor has AVX2, else null.
BlitSpanRoutine GenericConverterAvx2(int sourceBytes, int destinationBytes);
// For a plan whose channels all move by whole bytes, 3- or 4-byte pixels into 4-byte ones by a
// byte shuffle, where the processor has AVX2; else null.
BlitSpanRoutine ByteShuffleConverterAvx2(const Blitter& plan, int sourceBytes, int destinationBytes);
} // namespace BlitterInternal
