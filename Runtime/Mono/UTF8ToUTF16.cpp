#include "Runtime/Mono/UTF8ToUTF16.h"

#include "Runtime/Core/dynamic_array.h"

int GetRuntimePlatform() { return kRuntimePlatformCode; }

bool IsPlatformCode3To5(int code) { return code >= 3 && code <= 5; }

namespace
{
// The number of bytes that follow a lead byte; -1 for a byte that cannot start a sequence
// (0x80..0xC1: trailing bytes and the overlong two-byte leads; 0xF5..0xFF: beyond U+10FFFF).
int TrailingByteCount(uint8_t lead)
{
    if (lead < 0x80)
        return 0;
    if (lead < 0xC2)
        return -1;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF5)
        return 3;
    return -1;
}

// The range the byte after the lead must lie in: narrower after 0xE0 (no overlong three-byte
// forms), 0xED (no surrogates), 0xF0 (no overlong four-byte forms) and 0xF4 (nothing above
// U+10FFFF). Every later trailing byte lies in 0x80..0xBF.
void SecondByteRange(uint8_t lead, uint8_t& low, uint8_t& high)
{
    low = 0x80;
    high = 0xBF;
    switch (lead)
    {
    case 0xE0: low = 0xA0; break;
    case 0xED: high = 0x9F; break;
    case 0xF0: low = 0x90; break;
    case 0xF4: high = 0x8F; break;
    default: break;
    }
}
} // namespace

ConversionResult ConvertUTF8toUTF16Core(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart,
                                        uint16_t* targetEnd)
{
    const uint8_t* source = *sourceStart;
    uint16_t* target = *targetStart;
    ConversionResult result = kConversionOK;
    while (source < sourceEnd)
    {
        const uint8_t lead = *source;
        const int trailing = TrailingByteCount(lead);
        if (trailing < 0)
        {
            result = kConversionSourceIllegal;
            break;
        }
        // The bytes that are present are checked first, so that a sequence that is already wrong
        // before the end of the input counts as illegal, not as cut off.
        const ptrdiff_t available = sourceEnd - source - 1;
        const int present = available < trailing ? static_cast<int>(available) : trailing;
        uint8_t low, high;
        SecondByteRange(lead, low, high);
        bool wellFormed = true;
        uint32_t code = trailing == 0 ? lead : (lead & (0x3Fu >> trailing));
        for (int k = 1; k <= present; ++k)
        {
            const uint8_t byte = source[k];
            if (byte < low || byte > high)
            {
                wellFormed = false;
                break;
            }
            code = (code << 6) | (byte & 0x3Fu);
            low = 0x80;
            high = 0xBF;
        }
        if (!wellFormed)
        {
            result = kConversionSourceIllegal;
            break;
        }
        if (present < trailing)
        {
            result = kConversionSourceExhausted;
            break;
        }
        if (code > 0xFFFF)
        {
            if (targetEnd - target < 2)
            {
                result = kConversionTargetExhausted;
                break;
            }
            code -= 0x10000;
            *target++ = static_cast<uint16_t>(0xD800 + (code >> 10));
            *target++ = static_cast<uint16_t>(0xDC00 + (code & 0x3FF));
        }
        else
        {
            if (target >= targetEnd)
            {
                result = kConversionTargetExhausted;
                break;
            }
            *target++ = static_cast<uint16_t>(code);
        }
        source += trailing + 1;
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool ConvertUTF8toUTF16(const char* text, size_t byteLength, uint16_t* output, int& outCount)
{
    outCount = 0;
    if (text == nullptr || byteLength == 0)
        return true;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text);
    uint16_t* target = output;
    const ConversionResult result = ConvertUTF8toUTF16Core(&source, source + byteLength, &target, output + byteLength);
    if (result == kConversionSourceIllegal)
        return false;
    outCount = static_cast<int>(target - output);
    return true;
}

bool ConvertUTF8StringToUTF16Array(const char* text, size_t byteLength, dynamic_array<uint16_t>& out)
{
    out.resize_uninitialized(byteLength);
    int count = 0;
    const bool converted = ConvertUTF8toUTF16(text, byteLength, out.data(), count);
    out.resize_uninitialized(static_cast<size_t>(count));
    return converted;
}
