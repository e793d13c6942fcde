/*
 * Converts numbers, raw bytes, version texts and UTF-16 to and from the engine's byte strings, and
 * compares and folds text independently of the C locale. The small helpers in the unnamed
 * namespace do the per-character work, and the public functions add null handling, bounds and
 * buffers around them. The file holds only constants, so no call depends on an earlier one. The
 * UTF-16 conversion is the one path here that may take scratch memory and report an error.
 */
#include "Runtime/Core/StringUtility.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
const char kLowerHexDigits[] = "0123456789abcdef";

inline bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }


// Working on unsigned char lets bytes of 0x80 and above pass through unchanged, so UTF-8 sequences
// survive. 'Q' (81) becomes 81 + 32 = 113, 'q'.
inline unsigned char FoldAsciiCapital(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The zero that stands for "past the end" in VersionStringToNumber is no digit either, so missing
// fields also come out as 0.
inline uint32_t DigitOrZero(char c) { return IsDecimalDigit(c) ? static_cast<uint32_t>(c - '0') : 0u; }

// The values rise in the order d, a, b, f/r, so versions with equal number fields compare as
// integers in that order. Bit 12 stays clear in each of them.
uint32_t ReleaseTypeBits(char type)
{
    switch (type)
    {
    case 'a':
    case 'A':
        return 0x4000;
    case 'b':
    case 'B':
        return 0x6000;
    case 'd':
    case 'D':
        return 0x2000;
    case 'f':
    case 'F':
    case 'r':
    case 'R':
        return 0x8000;
    default:
        return 0;
    }
}

// Stack buffer used for conversions whose buffer stays below the scratch threshold.
constexpr size_t kCFStringStackLimit = 2000;

// Writes no terminating zero and checks no bounds: out must have room for 3 bytes per unit.
// Returns the bytes written, which the caller needs as the string's length.
size_t EncodeUtf8(const char16_t* chars, size_t length, char* out)
{
    size_t written = 0;
    for (size_t i = 0; i < length; ++i)
    {
        uint32_t code = chars[i];
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            if (i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
            {
                // Each half of the pair carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600, written below as F0 9F 98 80. The extra increment of i keeps
                // the low half from being read again as an unpaired one.
                code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(chars[i + 1]) - 0xDC00);
                ++i;
            }
            else
            {
                code = 0xFFFD;
            }
        }
        else if (code >= 0xDC00 && code <= 0xDFFF)
        {
            code = 0xFFFD;
        }

        if (code < 0x80)
        {
            out[written++] = static_cast<char>(code);
        }
        else if (code < 0x800)
        {
            out[written++] = static_cast<char>(0xC0 | (code >> 6));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out[written++] = static_cast<char>(0xE0 | (code >> 12));
            out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out[written++] = static_cast<char>(0xF0 | (code >> 18));
            out[written++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out[written++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out[written++] = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return written;
}
} // namespace

std::string IntToString(int value)
{
    // The longest 32-bit value, "-2147483648", needs 12 bytes with its terminating zero.
    char buffer[16];
    const int written = snprintf(buffer, sizeof(buffer), "%i", value);
    return std::string(buffer, written > 0 ? static_cast<size_t>(written) : 0);
}

long StringToInt(const char* text)
{
    return text != nullptr ? atol(text) : 0;
}

// Gathers the integer part and the fraction separately as doubles and narrows once at the end.
// "-12.5x" gives integerPart 12, fraction 5 and scale 10, so -12.5 with 5 characters consumed.
float StringToFloat(const char* text, size_t* outConsumed)
{
    if (outConsumed != nullptr)
        *outConsumed = 0;
    if (text == nullptr)
        return 0.0f;

    size_t position = 0;
    bool negative = false;
    if (text[position] == '-' || text[position] == '+')
    {
        negative = text[position] == '-';
        ++position;
    }

    bool anyDigit = false;
    double integerPart = 0.0;
    while (IsDecimalDigit(text[position]))
    {
        integerPart = integerPart * 10.0 + (text[position] - '0');
        anyDigit = true;
        ++position;
    }

    // The fraction is gathered as an integer over a power of ten; digits past the 18th cannot
    // change a float and are skipped so the integer cannot overflow.
    double fraction = 0.0;
    double scale = 1.0;
    // Looking one character ahead is within the text, because the current one is a "." and not the
    // terminating zero.
    if (text[position] == '.' && IsDecimalDigit(text[position + 1]))
    {
        ++position;
        while (IsDecimalDigit(text[position]))
        {
            if (scale < 1e18)
            {
                fraction = fraction * 10.0 + (text[position] - '0');
                scale *= 10.0;
            }
            // Digits too small to count are still consumed, so the caller resumes after the whole
            // number.
            anyDigit = true;
            ++position;
        }
    }

    if (!anyDigit)
        return 0.0f;
    // Set only once a digit was found, so a lone sign leaves the count at 0.
    if (outConsumed != nullptr)
        *outConsumed = position;

    double value = integerPart + fraction / scale;
    if (negative)
        value = -value;
    // Converting an out-of-range double to float is undefined; saturate to infinity explicitly.
    if (value > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (value < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // The terminating zero also ends up here, which is what stops HexToBytes at the end of a text.
    return -1;
}

size_t HexToBytes(const char* text, size_t byteCount, void* outBytes)
{
    if (text == nullptr || outBytes == nullptr)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(outBytes);
    for (size_t i = 0; i < byteCount; ++i)
    {
        // The high digit is checked before the low one is read, so a text ending on a pair
        // boundary stops at its terminating zero.
        const int high = HexDigitValue(text[2 * i]);
        if (high < 0)
            return i;
        const int low = HexDigitValue(text[2 * i + 1]);
        if (low < 0)
            return i;
        out[i] = static_cast<unsigned char>((high << 4) | low);
    }
    return byteCount;
}

// outCharacters must have room for 2 * count characters. The byte 0xA5 becomes "a5".
void BytesToHex(const void* bytes, size_t count, char* outCharacters)
{
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
    {
        outCharacters[2 * i] = kLowerHexDigits[in[i] >> 4];
        outCharacters[2 * i + 1] = kLowerHexDigits[in[i] & 0xF];
    }
}

std::string BytesToHexString(const void* bytes, size_t count)
{
    std::string text(count * 2, '\0');
    BytesToHex(bytes, count, text.data());
    return text;
}

std::string ConcatCStrings(const char* a, const char* b)
{
    // Building a std::string from a null pointer is undefined, hence the substitution.
    std::string result(a != nullptr ? a : "");
    if (b != nullptr)
        result += b;
    return result;
}

std::string ConcatCStrings(const std::string& a, const char* b)
{
    std::string result(a);
    if (b != nullptr)
        result += b;
    return result;
}

int StrCmp(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    // Testing only a for its end is enough: if b ends first, its zero differs from a's byte and
    // the loop stops. Neither text may be null.
    while (*pa != 0 && *pa == *pb)
    {
        ++pa;
        ++pb;
    }
    return static_cast<int>(*pa) - static_cast<int>(*pb);
}

// Folding to lower case also decides the order against punctuation: "_" against "A" gives 95 - 97
// = -2, while StrCmp gives 95 - 65 = 30.
int StrICmp(const char* a, const char* b)
{
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    while (*pa != 0 && FoldAsciiCapital(*pa) == FoldAsciiCapital(*pb))
    {
        ++pa;
        ++pb;
    }
    return static_cast<int>(FoldAsciiCapital(*pa)) - static_cast<int>(FoldAsciiCapital(*pb));
}

std::string ToLower(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = static_cast<char>(FoldAsciiCapital(static_cast<unsigned char>(c)));
    return lowered;
}

bool TextBoolValue(std::string_view text)
{
    size_t at = 0;
    // The cast matters because isspace is undefined for negative values, which a signed char holds
    // for bytes of 0x80 and above.
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    while (at < text.size() && text[at] == '0')
        ++at;
    // Reached by texts such as "-0" or "000", where nothing is left after the skipping.
    if (at >= text.size())
        return false;
    const char c = text[at];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool BeginsWith(const char* text, const char* prefix)
{
    // strncmp stops at the end of a text shorter than the prefix, so that case is false without
    // reading further.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

uint32_t VersionStringToNumber(const char* text, size_t length)
{
    if (text == nullptr || length == 0)
        return 0;

    // Every read goes through here, so nothing past length is touched.
    auto at = [text, length](size_t i) -> char { return i < length ? text[i] : '\0'; };

    size_t position = 0;
    uint32_t majorTens = 0;
    uint32_t majorUnits = DigitOrZero(at(position++));
    if (IsDecimalDigit(at(position)))
    {
        // The first digit turns out to be the tens: "10" moves 1 to majorTens and reads 0 as the
        // units. A third digit is not taken as part of major.
        majorTens = majorUnits;
        majorUnits = DigitOrZero(at(position++));
    }

    uint32_t minor = 0;
    uint32_t revision = 0;
    // When the "." is the last character it is not consumed and becomes the release type below,
    // which adds no type bits.
    if (at(position) == '.' && position + 1 < length)
    {
        minor = DigitOrZero(at(position + 1));
        position += 2;
        if (at(position) == '.' && position + 1 < length)
        {
            revision = DigitOrZero(at(position + 1));
            position += 2;
        }
    }

    const char type = position < length ? text[position++] : 'r';

    uint32_t build = 0;
    // Three digits at most keep build at 999 or less, so each of its digits fits its 4 bits; later
    // characters are ignored.
    for (int digits = 0; digits < 3 && position < length && IsDecimalDigit(text[position]); ++digits, ++position)
        build = build * 10 + static_cast<uint32_t>(text[position] - '0');

    // Build is stored digit by digit, not in binary: 12 becomes 0x012.
    return (majorTens << 28) | (majorUnits << 24) | (minor << 20) | (revision << 16) | ReleaseTypeBits(type) |
           ((build / 100) << 8) | (((build / 10) % 10) << 4) | (build % 10);
}

uint32_t VersionStringToNumber(const char* text)
{
    return text != nullptr ? VersionStringToNumber(text, strlen(text)) : 0;
}

std::string CFStringToString(const char16_t* chars, size_t length)
{
    if (chars == nullptr || length == 0)
        return std::string();

    // One UTF-16 unit never needs more than 3 UTF-8 bytes (a surrogate pair: 2 units, 4 bytes).
    constexpr size_t kMaxBytesPerUnit = 3;
    // Keeps the size computed below from wrapping around to a buffer that is too small.
    if (length > (SIZE_MAX - 16) / kMaxBytesPerUnit)
    {
        ORVEL_ERROR("CFStringToString: string of %zu characters is too long to convert", length);
        return std::string();
    }
    const size_t bufferSize = length * kMaxBytesPerUnit + 16;

    alignas(16) char stackBuffer[kCFStringStackLimit];
    char* buffer = stackBuffer;
    // Up to 661 units stay on the stack (661 * 3 + 16 = 1999); 662 units need 2002 bytes and go to
    // scratch memory.
    const bool useScratch = bufferSize >= kCFStringStackLimit;
    if (useScratch)
        buffer = static_cast<char*>(MallocWithLabel(bufferSize, 16, kMemTempAlloc, kAllocateOptionNone, "", 510));

    const size_t written = EncodeUtf8(chars, length, buffer);
    // The text is copied out before the scratch buffer is released.
    std::string result(buffer, written);

    // Only the scratch buffer is released, under the label it was allocated with; the stack buffer
    // must never be passed here.
    if (useScratch)
        FreeWithLabel(buffer, kMemTempAlloc);
    return result;
}
