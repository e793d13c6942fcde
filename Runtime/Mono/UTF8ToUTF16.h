#pragma once
// The conversion of UTF-8 text into UTF-16 code units that the GUI text handling, the audio
// module's file access and the graphics start-up share, and the code of the platform the player
// runs on.
//
// The decoder accepts exactly the well-formed byte sequences of the Unicode standard (Unicode 4.0
// table 3-7): overlong forms, encoded surrogates (0xED 0xA0..0xBF ..) and values above U+10FFFF are
// refused, never replaced. A sequence cut off by the end of the input is not an error of the text
// itself: the core stops before it, and the whole-text conversions drop it.

#include <cstddef>
#include <cstdint>

template <class T> class dynamic_array;

// This player's platform code.
inline constexpr int kRuntimePlatformCode = 8;
int GetRuntimePlatform();
// True for the codes 3, 4 and 5 (the web-player platforms are 3 and 5).
bool IsPlatformCode3To5(int code);

enum ConversionResult
{
    kConversionOK = 0,
    // The input ends inside a multi-byte sequence.
    kConversionSourceExhausted = 1,
    // No room left in the target for the next unit or surrogate pair.
    kConversionTargetExhausted = 2,
    // A byte sequence that is not well-formed UTF-8.
    kConversionSourceIllegal = 3,
};

// Converts from *sourceStart up to sourceEnd into *targetStart up to targetEnd and advances both
// cursors past what was converted. On any result but kConversionOK the source cursor is left at the
// lead byte of the sequence that stopped the conversion. Every unit written is checked against
// targetEnd, single units included, so a short target gives kConversionTargetExhausted and never
// a write past its end.
ConversionResult ConvertUTF8toUTF16Core(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart,
                                        uint16_t* targetEnd);

// Converts the byteLength bytes of text into output, which has room for at least byteLength units
// (always enough: no sequence gives more units than it has bytes). False, with outCount 0, when the
// text is not well-formed; otherwise true with outCount the units written, a sequence cut off by
// the end of the text being dropped. Null text converts as empty.
bool ConvertUTF8toUTF16(const char* text, size_t byteLength, uint16_t* output, int& outCount);
// The same into a growable array, sized to the units written (0 when false).
bool ConvertUTF8StringToUTF16Array(const char* text, size_t byteLength, dynamic_array<uint16_t>& out);
